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
exit $fail
