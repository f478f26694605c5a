#!/usr/bin/env bash
# The README and the man page say what the program does: every way of running it that
# --help names (its options and its subcommands) is named on the README's "Command line:"
# line and in the man page's synopsis, and the man page has the sections a user looks
# for, with the card lock's variable and files in them.
#
#   docs_test.sh PROGRAM README MAN_PAGE
set -uo pipefail
program=$1 readme=$2 manpage=$3
# shellcheck source=tests/support/harness.sh
source "$(dirname "$0")/../support/harness.sh"

help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help) || { bad "--help failed"; exit 1; }
# The usage block: its first line and the lines that start a new way of running it.
usage=$(sed -n '/^Usage:/,/^[^ U]/p' <<<"$help" | sed '$d')
starts=$(grep -E '^(Usage:)? *korvix-card-tester ' <<<"$usage")
modes=()
while read -r line; do
    rest=${line#*korvix-card-tester }
    word=${rest%% *}
    if [[ $word != -* && $word != \[* ]]; then
        modes+=("korvix-card-tester $word") # a subcommand; its own options are its own
    else
        while read -r option; do modes+=("$option"); done < <(grep -oE -- '--[a-z][a-z-]*' <<<"$rest")
    fi
done <<<"$starts"
[ ${#modes[@]} -ge 7 ] || bad "read only ${#modes[@]} ways of running it from --help: ${modes[*]}"

# The README's paragraph that begins "Command line:".
line=$(awk '/^Command line:/ {on=1} on && /^$/ {exit} on' "$readme")
[ -n "$line" ] || bad "the README has no \"Command line:\" paragraph"
synopsis=$(awk '/^\.SH SYNOPSIS/ {on=1; next} on && /^\.SH/ {exit} on' "$manpage" |
    sed -e 's/\\-/-/g' -e 's/^\.[A-Z]* *//' -e 's/"//g' | tr '\n' ' ')
for mode in "${modes[@]}"; do
    if grep -qF -- "$mode" <<<"$line"; then ok "README's command line names $mode"; else
        bad "README's command line leaves out $mode"
    fi
    if grep -qF -- "$mode" <<<"$synopsis"; then
        ok "the man page's synopsis names $mode"
    else
        bad "the man page's synopsis leaves out $mode"
    fi
done

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES "SEE ALSO"; do
    if grep -qxE "\.SH \"?$section\"?" "$manpage"; then ok "the man page has $section"; else
        bad "the man page has no $section section"
    fi
done
section() { awk -v s="$1" '$0 == ".SH " s {on=1; next} on && /^\.SH/ {exit} on' "$manpage"; }
if grep -q 'KORVIX_CARD_LOCK' <(section ENVIRONMENT); then ok "ENVIRONMENT names KORVIX_CARD_LOCK"; else
    bad "ENVIRONMENT does not name KORVIX_CARD_LOCK"
fi
for file in /run/lock/korvix-card-tester.lock /korvix-card-tester/lib8255.so; do
    if grep -qF "$file" <(section FILES); then ok "FILES names $file"; else
        bad "FILES does not name $file"
    fi
done
finish
