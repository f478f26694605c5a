#!/usr/bin/env bash
# The headless Card Check as a shell user and a production line meet it: exit codes, the
# JSON (read back by Python's json), the PDF (by poppler's pdftotext), the JUnit XML (by
# junit2json where it is installed), the card left all-input, the lock refusing a second
# tester, and SIGTERM. No display is used. Arguments: the program, the folder of the
# recording lib8255.so, and the junit2json command or "none".
set -uo pipefail
program=$1 recording=$2 junit2json=${3:-none}
work=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
fail=0
ok() { echo "ok: $1"; }
bad() { echo "FAILED: $1"; fail=1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY "$program" check "$@"; }
expect_exit() { # name, code, arguments...
    local name=$1 code=$2; shift 2
    local out; out=$(run "$@" 2>&1); local got=$?
    if [ "$got" -eq "$code" ]; then ok "$name (exit $got)"; else bad "$name: exit $got, wanted $code: $out"; fi
}
json_has() { # name, file, python expression over j
    if python3 -c "import json,sys; j=json.load(open(sys.argv[1])); sys.exit(0 if ($3) else 1)" "$2"; then
        ok "$1"
    else
        bad "$1: $(cat "$2")"
    fi
}

expect_exit "a good simulated card passes" 0 --simulated --json "$work/pass.json" --serial SN-1 --operator "Ann O'Neil"
fields='{"tester","started","duration_ms","base","wiring","serial","operator","driver","verdict","vectors","pins"}'
json_has "JSON: exactly the fields" "$work/pass.json" "set(j) == $fields"
json_has "JSON: the values" "$work/pass.json" \
    "j['verdict']=='pass' and j['base']=='300' and j['wiring']==['A-B','CL-CH'] and j['serial']=='SN-1' and j['operator']==\"Ann O'Neil\" and j['driver']=='simulated' and j['tester'].startswith('korvix-card-tester ') and len(j['pins'])==24 and all(p['result']=='pass' for p in j['pins']) and j['vectors']==16"
json_has "JSON: started is ISO 8601 with its zone" "$work/pass.json" \
    "__import__('re').fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d', j['started'])"

expect_exit "faults fail" 1 --simulated --base 31F --wiring A-B --fault short:A1,A2 --fault stuck-low:B5 \
    --json "$work/fail.json" --junit "$work/fail.xml" --report "$work/fail.pdf"
json_has "JSON: the faulty pins named" "$work/fail.json" \
    "j['verdict']=='fail' and j['base']=='31F' and {p['pin']:(p['result'],p.get('with')) for p in j['pins'] if p['result']!='pass'} == {'A1':('short',['A2','B2']),'B1':('short',['A2','B2']),'A2':('short',['A1','B1']),'B2':('short',['A1','B1']),'A5':('stuck-low',None),'B5':('stuck-low',None), **{'C%d'%i:('unused',None) for i in range(8)}}"
if command -v pdftotext >/dev/null; then
    text=$(pdftotext "$work/fail.pdf" - 2>/dev/null)
    if grep -q "Korvix Card Check" <<<"$text" && grep -q "FAIL" <<<"$text" && grep -q "Base: 31F hex" <<<"$text" &&
        grep -q "stuck-low" <<<"$text"; then ok "PDF: pdftotext reads the report"; else bad "PDF text: $text"; fi
else
    bad "pdftotext is missing"
fi
if [ "$junit2json" != none ]; then
    if "$junit2json" "$work/fail.xml" | python3 -c "import json,sys; j=json.load(sys.stdin); s=j['testsuite'][0]; sys.exit(0 if j['tests']==16 and j['failures']==6 and len(s['testcase'])==16 and sum(1 for c in s['testcase'] if 'failure' in c)==6 else 1)"; then
        ok "JUnit: junit2json reads 16 wired pins, 6 failures"
    else
        bad "JUnit: $("$junit2json" "$work/fail.xml")"
    fi
fi

expect_exit "no card answers" 3 --simulated --fault no-card --json "$work/none.json"
json_has "JSON: not tested, with the reason" "$work/none.json" \
    "j['verdict']=='not-tested' and 'no card answers at 300 hex' in j['reason']"
expect_exit "the JSON to standard output" 0 --simulated --json - --report "$work/pass.html"
if run --simulated --json - 2>/dev/null | python3 -c "import json,sys; sys.exit(0 if json.load(sys.stdin)['verdict']=='pass' else 1)"; then
    ok "JSON on standard output alone (the table goes to standard error)"
else
    bad "JSON on standard output"
fi
if grep -q "<svg" "$work/pass.html" && ! grep -Eq "(src|href)=" "$work/pass.html" &&
    python3 -c "import html.parser,sys; html.parser.HTMLParser().feed(open(sys.argv[1]).read())" "$work/pass.html"; then
    ok "HTML: self-contained"
else
    bad "HTML report"
fi

for usage in "--bogus" "--base 320" "--base 30" "--wiring A-B,B-C" "--wiring A-D" "--fault stuck-low:A3" \
    "--simulated --fault stuck-low:A9" "--simulated --fault short:A1" "--report out.txt" "--settle-us -1" "--json" \
    "--base 3100" "--json=" "--json - --junit -" "--json $work/x --junit $work/./x" "--simulated --fault short:A1,A1"; do
    # shellcheck disable=SC2086
    expect_exit "usage error: $usage" 2 $usage
done
expect_exit "a passing card whose record cannot be filed is not certified" 3 --simulated \
    --json "$work/no-such-folder/pass.json"
# Every file whole or not at all, every write to standard output checked: exit 3 with why.
expect_exit "--json /dev/full is not a regular file" 3 --simulated --json /dev/full
out=$(run --simulated --json - 2>&1 >/dev/full); code=$?
[ $code -eq 3 ] && grep -q "cannot write to standard output: No space left on device" <<<"$out" &&
    ok "--json - onto a full device: exit 3, said why" || bad "--json - >/dev/full: exit $code: $out"
out=$(run --simulated --json - 2>&1 >&-); code=$?
[ $code -eq 3 ] && grep -q "cannot write to standard output: it is closed" <<<"$out" &&
    ok "--json - with standard output closed: exit 3, said why" || bad "--json - >&-: exit $code: $out"
mkfifo "$work/fifo"
out=$(timeout 10 env -u DISPLAY "$program" check --simulated --json "$work/fifo" 2>&1); code=$?
[ $code -eq 3 ] && grep -q "it is a FIFO" <<<"$out" && [ -p "$work/fifo" ] &&
    ok "a FIFO is refused, never opened" || bad "FIFO: exit $code: $out"
echo "someone else's" >"$work/victim"; ln -s "$work/victim" "$work/link.json"
expect_exit "a link is replaced" 0 --simulated --json "$work/link.json"
[ ! -L "$work/link.json" ] && [ "$(cat "$work/victim")" = "someone else's" ] && json_has "the link's place holds the JSON" "$work/link.json" "j['verdict']=='pass'" ||
    bad "the link was written through"
expect_exit "a name in the local encoding" 0 --simulated --json "$work/r"$'\xff'".json"
[ -f "$work/r"$'\xff'".json" ] && ok "a name with byte FF is kept as it is" || bad "r\\xff.json: $(ls "$work")"

expect_exit "never the simulated card unasked" 3 --json "$work/nolib.json"
json_has "JSON: no library, in words" "$work/nolib.json" \
    "j['verdict']=='not-tested' and 'no card driver library' in j['reason'] and '--simulated' in j['reason']"

# Through a driver library that records every call and touches no port.
export LD_LIBRARY_PATH=$recording KORVIX_RECORD_FILE=$work/calls
: >"$work/calls"
run --json "$work/lib.json" >/dev/null 2>&1
json_has "through a library: its path is the driver" "$work/lib.json" "j['driver']=='$recording/lib8255.so'"
# /proc/ioports shows every range as 0000-0000 to a reader without CAP_SYS_ADMIN: then,
# and only then, the record says the kernel's claims on the card's ports were not read.
if grep -Eq '^ *[0-9a-f]*[1-9a-f][0-9a-f]*-' /proc/ioports; then
    json_has "through a library, claims readable: no note" "$work/lib.json" "'note' not in j"
else
    json_has "through a library, claims hidden: the note says so" "$work/lib.json" \
        "j['note'].startswith('kernel claims could not be read')"
fi
[ "$(tail -n 1 "$work/calls")" = "out 0x303 155" ] && ok "the card is left all-input (9B)" ||
    bad "last call: $(tail -n 1 "$work/calls")"

: >"$work/calls"
(exec env -u DISPLAY "$program" check --settle-us 200000 --json "$work/slow.json" >/dev/null 2>&1) &
first=$!
for _ in $(seq 50); do grep -q "^out 0x300" "$work/calls" && break; sleep 0.1; done
out=$(run --json "$work/second.json" 2>&1); code=$?
calls_before=$(wc -l <"$work/calls")
if [ $code -eq 3 ] && grep -q "in use by korvix-card-tester (process $first)" <<<"$out"; then
    ok "a second tester is refused, naming the one that holds the card"
else
    bad "second tester: exit $code: $out"
fi
kill -TERM "$first"; wait "$first"; code=$?
[ $code -eq 3 ] && ok "SIGTERM: not tested (exit 3)" || bad "SIGTERM: exit $code"
json_has "SIGTERM: said so" "$work/slow.json" "j['verdict']=='not-tested' and 'SIGTERM' in j['reason']"
[ "$(tail -n 1 "$work/calls")" = "out 0x303 155" ] && ok "SIGTERM: the card is left all-input" ||
    bad "after SIGTERM the last call was: $(tail -n 1 "$work/calls")"
[ "$calls_before" -ge 1 ] || bad "the first check made no call"

# KORVIX_CARD_LOCK names the lock outside secure mode: held there by another program, the
# card is refused without a call.
export KORVIX_CARD_LOCK=$work/chosen.lock
: >"$work/calls"
out=$(flock -o "$KORVIX_CARD_LOCK" env -u DISPLAY "$program" check --json "$work/held.json" 2>&1); code=$?
if [ $code -eq 3 ] && grep -q "in use by flock (process" <<<"$out" && [ ! -s "$work/calls" ]; then
    ok "the lock named by KORVIX_CARD_LOCK is the one kept"
else
    bad "lock held through KORVIX_CARD_LOCK: exit $code, $(wc -l <"$work/calls") calls: $out"
fi
exit $fail
