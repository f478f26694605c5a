#!/usr/bin/env bash
# The program's command line, as a shell user meets it; none of it needs a display.
set -uo pipefail
program=$1
fail=0
check() { # name, wanted exit code, wanted text (a grep pattern), command...
    local name=$1 code=$2 pattern=$3; shift 3
    local out; out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" 2>&1); local got=$?
    if [ "$got" -ne "$code" ] || ! grep -qE "$pattern" <<<"$out"; then
        echo "FAILED: $name: exit $got, output: $out"; fail=1
    else
        echo "ok: $name"
    fi
}
check "--help" 0 '^Usage: korvix-card-tester \[--simulated\]' "$program" --help
check "--version" 0 '^korvix-card-tester [0-9]+\.[0-9]+\.[0-9]+$' "$program" --version
check "check --help: the check's own" 0 '^Usage: korvix-card-tester check \[--base HEX\]' "$program" check --help
check "monitor --help: the monitor's own" 0 '^Usage: korvix-card-tester monitor \[--base HEX\]' "$program" monitor --help
check "--check and --monitor exclude each other" 2 "cannot be given together" "$program" --check --monitor
check "unknown option" 2 "^korvix-card-tester: unknown option '--bogus'" "$program" --bogus
check "stray argument" 2 "unexpected argument '300'" "$program" 300
# Only the program's own words reach the terminal: with no display to connect to, one
# line that says so (where the toolkit aborted with a page of its own); running, none of
# the toolkit's warnings (XDG_RUNTIME_DIR not set, the offscreen platform's remarks).
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" --check --simulated 2>&1); code=$?
if [ $code -eq 1 ] && [ "$(wc -l <<<"$out")" -eq 1 ] &&
    grep -qE '^korvix-card-tester: the windows cannot go on: could not connect to display' <<<"$out"; then
    echo "ok: no display: one line of the program's own, exit 1"
else
    echo "FAILED: no display: exit $code, output: $out"; fail=1
fi
runtime=$(mktemp -d)
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR HOME="$runtime" QT_QPA_PLATFORM=offscreen \
    "$program" --check --simulated >"$runtime/out" 2>&1 &
window=$!
sleep 2
kill -TERM $window 2>/dev/null; wait $window; code=$?
if [ $code -eq 143 ] && [ ! -s "$runtime/out" ]; then
    echo "ok: the Card Check window prints none of the toolkit's warnings"
else
    echo "FAILED: the window printed (exit $code): $(cat "$runtime/out")"; fail=1
fi
rm -rf "$runtime"
exit $fail
