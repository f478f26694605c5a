#!/usr/bin/env bash
# What the package and its documents tell a user agrees:
# - the project has chosen no licence yet: the copyright file, the AppStream metadata and
#   the README say the same, all rights reserved, and the package carries the copyright
#   file where Debian looks for it;
# - port access is granted as permitted only, cap_sys_rawio+p, in the README, the man page,
#   the package's description and the driver library's own message; never +ep.
#
#   package_notes_test.sh SOURCE_DIR PACKAGE.deb
set -euo pipefail
src=$1 deb=$2
# shellcheck source=tests/support/harness.sh
source "$(dirname "$0")/../support/harness.sh"
grep -q '^License: LicenseRef-proprietary$' "$src/docs/copyright" && ok "copyright: LicenseRef-proprietary" ||
    bad "copyright file licence"
grep -q 'All rights reserved by the Korvix Card Tester developers' "$src/docs/copyright" &&
    ok "copyright: all rights reserved" || bad "copyright file text"
grep -q '<project_license>LicenseRef-proprietary</project_license>' "$src/data/com.korvix.CardTester.metainfo.xml" &&
    ok "AppStream: LicenseRef-proprietary" || bad "AppStream licence"
grep -q 'All rights reserved by the Korvix Card Tester developers' "$src/README.md" &&
    ok "README: all rights reserved" || bad "README licence"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work"
cmp -s "$src/docs/copyright" "$work/usr/share/doc/korvix-card-tester/copyright" &&
    ok "the package carries the copyright file" || bad "copyright file not in the package"
zcat "$work/usr/share/doc/korvix-card-tester/changelog.gz" | head -n 1 |
    grep -q "^korvix-card-tester ($(dpkg-deb -f "$deb" Version)) " &&
    ok "the changelog names the package's version" || bad "changelog version"
for place in "$src/README.md" "$src/docs/korvix-card-tester.1" "$src/drivers/lib8255/card_ports.cpp"; do
    grep -q 'cap_sys_rawio+p' "$place" && ! grep -q 'cap_sys_rawio+ep' "$place" &&
        ok "$(basename "$place"): setcap cap_sys_rawio+p" || bad "$(basename "$place") grants something else"
done
description=$(dpkg-deb -f "$deb" Description)
grep -q 'cap_sys_rawio+p' <<<"$description" && ok "the package's description: cap_sys_rawio+p" ||
    bad "package description: $description"
finish
