#!/usr/bin/env bash
# The headless commands on a full disk (a small tmpfs, filled): every file asked for is
# written whole or not at all, a failure is exit 3 with the reason, and an earlier good
# file is kept. Needs root to mount the tmpfs; skipped (77) elsewhere. No display is used.
set -uo pipefail
program=$1
[ "$(id -u)" -eq 0 ] || { echo "needs root to mount a tmpfs"; exit 77; }
work=$(mktemp -d); full=$work/full
cleanup() { umount "$full" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$full"
mount -t tmpfs -o size=256k tmpfs "$full" 2>/dev/null || { echo "this machine cannot mount a tmpfs"; exit 77; }
# shellcheck source=tests/support/harness.sh
source "$(dirname "$0")/../support/harness.sh"
run() { headless "$program" "$@"; }

echo '{"verdict": "the earlier good one"}' >"$full/p.json"
dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null # fills it

run check --simulated --json "$full/p.json" --report "$full/p.pdf" >/dev/null 2>"$work/err"; code=$?
[ $code -eq 3 ] && grep -q "No space left on device" "$work/err" &&
    ok "check --json --report on a full disk: exit 3, said why" || bad "full disk: exit $code: $(cat "$work/err")"
grep -q "the earlier good one" "$full/p.json" && ok "the earlier good JSON is kept" || bad "p.json: $(cat "$full/p.json")"
[ ! -e "$full/p.pdf" ] && ok "no PDF, not an empty one" || bad "a PDF of $(stat -c %s "$full/p.pdf") bytes"

run check --simulated --fault stuck-low:A3 --junit "$full/f.xml" --report "$full/f.html" >/dev/null 2>"$work/err"; code=$?
[ $code -eq 3 ] && [ ! -e "$full/f.xml" ] && [ ! -e "$full/f.html" ] &&
    ok "a failing card's JUnit and HTML on a full disk: exit 3, no files" || bad "failing card: exit $code"

run monitor --simulated --square A0:2000 --duration 0.1 --vcd "$full/m.vcd" --csv "$full/m.csv" \
    >/dev/null 2>"$work/err"; code=$?
[ $code -eq 3 ] && [ ! -e "$full/m.vcd" ] && [ ! -e "$full/m.csv" ] && grep -q "No space left" "$work/err" &&
    ok "monitor --vcd --csv on a full disk: exit 3, no files" || bad "monitor: exit $code: $(cat "$work/err")"

# Room for the JSON but not the PDF: neither is put in place, nor the JSON on standard
# output; a passing JSON beside no report would pass for a certificate.
rm -f "$full"/*
avail=$(df --output=avail -B 4096 "$full" | tail -n 1)
dd if=/dev/zero of="$full/filler" bs=4k count=$((avail - 3)) 2>/dev/null
run check --simulated --json "$full/p.json" --junit - --report "$full/p.pdf" >"$work/out" 2>"$work/err"; code=$?
[ $code -eq 3 ] && [ ! -e "$full/p.json" ] && [ ! -e "$full/p.pdf" ] && ! grep -q "<testsuite" "$work/out" &&
    grep -q "cannot write $full/p.pdf: No space left on device" "$work/err" &&
    ok "room for the JSON alone: exit 3, no file of the set, nothing on standard output" ||
    bad "room for the JSON alone: exit $code, $(ls "$full"): $(cat "$work/err")"
mkdir "$full/cards" 2>/dev/null
run check --simulated --serial K-1 --report-dir "$full/cards" >/dev/null 2>"$work/err"; code=$?
[ $code -eq 3 ] && [ -z "$(ls -A "$full/cards")" ] && grep -q "No space left on device" "$work/err" &&
    ok "--report-dir with room for the JSON alone: exit 3, neither filed" ||
    bad "--report-dir on a nearly full disk: exit $code, $(ls -A "$full/cards"): $(cat "$work/err")"

left=$(find "$full" -name '*.part' | wc -l)
[ "$left" -eq 0 ] && ok "no temporary file is left behind" || bad "$left temporary files left"
finish
