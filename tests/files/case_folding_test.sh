#!/usr/bin/env bash
# Two outputs whose names differ only in case, on a FAT file system (a USB stick, here a
# FAT image mounted with fusefat), are one file there: the headless commands refuse them
# as a usage error (exit 2) before the card is touched, leaving nothing behind, where the
# second file put in place replaced the first. Names that are two files there, and the
# same names on a file system that tells case apart, are written as asked. Needs root,
# fusefat and mkfs.fat; skipped (77) elsewhere. No display is used.
set -uo pipefail
program=$1
[ "$(id -u)" -eq 0 ] || { echo "needs root to mount a FAT image"; exit 77; }
if ! command -v fusefat >/dev/null || ! command -v mkfs.fat >/dev/null; then
    echo "needs fusefat and mkfs.fat (Debian: fusefat, dosfstools)"
    exit 77
fi
work=$(mktemp -d); stick=$work/stick
fuse_pid=""
cleanup() {
    umount "$stick" 2>/dev/null
    [ -n "$fuse_pid" ] && wait "$fuse_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$stick"
mkfs.fat -C "$work/stick.img" 8192 >/dev/null || { echo "mkfs.fat failed"; exit 77; }
# In the foreground, in the background here: as a daemon it does not stay mounted in
# every container.
fusefat -f -o rw+ "$work/stick.img" "$stick" >/dev/null 2>&1 &
fuse_pid=$!
for _ in $(seq 100); do
    mountpoint -q "$stick" && break
    sleep 0.05
done
mountpoint -q "$stick" || { echo "this machine cannot mount a FAT image with fusefat"; exit 77; }
# shellcheck source=tests/support/harness.sh
source "$(dirname "$0")/../support/harness.sh"
run() { headless "$program" "$@"; }

# The mount folds case, or this test shows nothing.
echo x >"$stick/Probe.txt"
[ -e "$stick/probe.TXT" ] && ok "the FAT image takes names that differ in case for one" ||
    bad "the FAT image tells case apart"
rm -f "$stick/Probe.txt"

expect_refused() { # name, what the error must say, arguments...
    local name=$1 says=$2; shift 2
    run "$@" >/dev/null 2>"$work/err"; local code=$?
    if [ $code -eq 2 ] && grep -qF -- "$says" "$work/err" && [ -z "$(ls -A "$stick")" ]; then
        ok "$name: exit 2, said so, nothing left on the stick"
    else
        bad "$name: exit $code, $(ls -A "$stick"): $(cat "$work/err")"
    fi
}
expect_refused "check --json R.json --junit r.json" \
    "--json $stick/R.json and --junit $stick/r.json name the same file" \
    check --simulated --json "$stick/R.json" --junit "$stick/r.json"
expect_refused "check --json R.HTML --report r.html" \
    "--json $stick/R.HTML and --report $stick/r.html name the same file" \
    check --simulated --json "$stick/R.HTML" --report "$stick/r.html"
expect_refused "check --junit k.PDF --report K.pdf" \
    "--junit $stick/k.PDF and --report $stick/K.pdf name the same file" \
    check --simulated --junit "$stick/k.PDF" --report "$stick/K.pdf"
expect_refused "monitor --vcd M.vcd --csv m.VCD" \
    "--vcd $stick/M.vcd and --csv $stick/m.VCD name the same file" \
    monitor --simulated --duration 0.05 --vcd "$stick/M.vcd" --csv "$stick/m.VCD"

# Two names that are two files there are written, each whole.
run check --simulated --json "$stick/R.json" --junit "$stick/R.xml" >/dev/null 2>&1; code=$?
[ $code -eq 0 ] && python3 -c "import json,sys; json.load(open(sys.argv[1]))" "$stick/R.json" &&
    python3 -c "import sys,xml.etree.ElementTree as E; E.parse(sys.argv[1])" "$stick/R.xml" &&
    ok "R.json and R.xml on the stick: both written" || bad "R.json and R.xml: exit $code, $(ls -A "$stick")"

# Where the file system tells case apart, R.json and r.json are two files, as asked.
run check --simulated --json "$work/R.json" --junit "$work/r.json" >/dev/null 2>&1; code=$?
[ $code -eq 0 ] && python3 -c "import json,sys; json.load(open(sys.argv[1]))" "$work/R.json" &&
    python3 -c "import sys,xml.etree.ElementTree as E; E.parse(sys.argv[1])" "$work/r.json" &&
    ok "R.json and r.json where case is told apart: both written" ||
    bad "R.json and r.json on $(stat -f -c %T "$work"): exit $code"
finish
