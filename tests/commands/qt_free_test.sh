#!/usr/bin/env bash
# The headless commands start without the toolkit: check and monitor load no Qt library,
# unless a PDF is asked for, and then Qt Gui alone, not Widgets; --help and --version load
# none. What the loader loads is read from its own account (LD_DEBUG=files).
set -uo pipefail
program=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/support/harness.sh
source "$(dirname "$0")/../support/harness.sh"
loaded() { # the Qt libraries the program loads when run with these arguments
    env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=files "$program" "$@" 2>&1 >/dev/null |
        sed -n 's/.*file=\([^ ]*libQt6[A-Za-z]*\)\.so.*/\1/p' | sed 's/.*lib//' | sort -u | tr '\n' ' '
}
expect_none() { # name, arguments...
    local name=$1; shift
    local qt; qt=$(loaded "$@")
    [ -z "$qt" ] && ok "$name: no Qt library" || bad "$name loads $qt"
}
expect_none "--version" --version
expect_none "--help" --help
expect_none "check --simulated" check --simulated --json "$work/c.json" --junit "$work/c.xml" --report "$work/c.html"
expect_none "monitor --simulated" monitor --simulated --duration 0.05 --vcd "$work/m.vcd"
qt=$(loaded check --simulated --report "$work/c.pdf")
if grep -q "Qt6Gui" <<<"$qt" && ! grep -q "Qt6Widgets" <<<"$qt"; then
    ok "check --report c.pdf: Qt Gui only ($qt)"
else
    bad "check --report c.pdf loads: $qt"
fi
[ -s "$work/c.pdf" ] && ok "and the PDF is written" || bad "no PDF"
# A headless command prints only its own messages: none of the toolkit's, without a
# session (no XDG_RUNTIME_DIR), and nothing of the command line is read as a Qt option.
said=$(env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY "$program" check --simulated \
    --serial -platform --operator x --report "$work/q.pdf" 2>&1 >/dev/null); code=$?
[ $code -eq 0 ] && [ -z "$said" ] && [ -s "$work/q.pdf" ] &&
    ok "check --report q.pdf without a session: the PDF, and not a word from Qt" ||
    bad "check --report without a session: exit $code, said: $said"
finish
