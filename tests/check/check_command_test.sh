#!/usr/bin/env bash
# The headless Card Check as a shell user and a production line meet it: exit codes, the
# JSON (read back by Python's json), the PDF (by poppler's pdftotext), the JUnit XML (by
# junit2json where it is installed), the card left all-input, the lock refusing a second
# tester, and SIGTERM. No display is used. Arguments: the program, the folder of the
# recording lib8255.so, and the junit2json command or "none".
set -uo pipefail
program=$1 recording=$2 junit2json=${3:-none}
work=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=tests/support/harness.sh
source "$(dirname "$0")/../support/harness.sh"
run() { headless "$program" check "$@"; }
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
fields='{"schema","tester","started","duration_ms","base","wiring","wiring_auto","plug_found","serial","operator","driver","verdict","settle_us","margin_settle_us","repeat","vectors","probe_vectors","margin_vectors","pins"}'
json_has "JSON: exactly the fields" "$work/pass.json" "set(j) == $fields"
json_has "JSON: the values" "$work/pass.json" \
    "j['verdict']=='pass' and j['base']=='300' and j['wiring']==['A-B','CL-CH'] and j['serial']=='SN-1' and j['operator']==\"Ann O'Neil\" and j['driver']=='simulated' and j['tester'].startswith('korvix-card-tester ') and len(j['pins'])==24 and all(p['result']=='pass' for p in j['pins']) and j['vectors']==16"
json_has "JSON: schema 2, the probe's and the margin pass's figures" "$work/pass.json" \
    "j['schema']==2 and j['wiring_auto'] is False and j['plug_found']==['A-B','CL-CH'] and j['settle_us']==100 and j['margin_settle_us']==1000 and j['repeat']==1 and j['probe_vectors']==8 and j['margin_vectors']==8"
json_has "JSON: started is ISO 8601 with its zone" "$work/pass.json" \
    "__import__('re').fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d', j['started'])"

expect_exit "faults fail" 1 --simulated --base 31F --wiring A-B --fault short:A1,A2 --fault stuck-low:B5 \
    --json "$work/fail.json" --junit "$work/fail.xml" --report "$work/fail.pdf"
json_has "JSON: the faulty pins named" "$work/fail.json" \
    "j['verdict']=='fail' and j['base']=='31F' and {p['pin']:(p['result'],p.get('with')) for p in j['pins'] if p['result']!='pass'} == {'A1':('short',['A2','B2']),'B1':('short',['A2','B2']),'A2':('short',['A1','B1']),'B2':('short',['A1','B1']),'A5':('stuck-low',None),'B5':('stuck-low',None), **{'C%d'%i:('unused',None) for i in range(8)}}"
if command -v pdftotext >/dev/null; then
    text=$(pdftotext "$work/fail.pdf" - 2>/dev/null)
    if grep -q "Korvix Card Check" <<<"$text" && grep -q "FAIL" <<<"$text" && grep -q "Base: 31F hex" <<<"$text" &&
        grep -q "stuck-low" <<<"$text" && grep -q "Settle: 100 us, margin pass 1000 us" <<<"$text" &&
        grep -q "Plug found: A-B" <<<"$text" && grep -q "stuck-low: stays low" <<<"$text"; then
        ok "PDF: pdftotext reads the report, the settle, the plug found and the legend"
    else bad "PDF text: $text"; fi
else
    bad "pdftotext is missing"
fi
# JUnit read by a real XML parser: a failing card's suite counts its failures.
python3 - "$work/fail.xml" <<'PY' && ok "JUnit: <testsuite failures=\"6\"> and a <failure> per faulty pin" || bad "JUnit failures: $(cat "$work/fail.xml")"
import sys, xml.etree.ElementTree as ET
suite = ET.parse(sys.argv[1]).getroot().find("testsuite")
cases = suite.findall("testcase")
failed = [c.get("name") for c in cases if c.find("failure") is not None]
sys.exit(0 if suite.get("failures") == "6" and suite.get("errors") == "0" and len(cases) == 16
         and sorted(failed) == ["A1", "A2", "A5", "B1", "B2", "B5"] else 1)
PY

# A crossed pair (A4's and A5's wires swapped at the far end): each pin's "with" names whose
# signal it carries, in the JSON and the PDF's With column.
expect_exit "crossed wires fail" 1 --simulated --fault crossed:A4,A5 --json "$work/crossed.json" \
    --report "$work/crossed.pdf"
json_has "JSON: a crossed pin's with" "$work/crossed.json" \
    "{p['pin']:p.get('with') for p in j['pins'] if p['result']=='crossed'} == {'A4':['B5'],'A5':['B4'],'B4':['A5'],'B5':['A4']}"
if pdftotext -layout "$work/crossed.pdf" - 2>/dev/null | grep -Eq '^ *A4 +crossed +B5 '; then
    ok "PDF: the With column drawn (A4 crossed B5)"
else
    bad "PDF With column: $(pdftotext -layout "$work/crossed.pdf" - 2>&1 | grep -E 'A4|A5')"
fi
# The legend's entries each whole, none cut at the next one or run past the right margin
# (595 points, less 40 each side): every word inside the margins, each meaning followed by
# space, never glued to the next entry's swatch.
python3 - "$work/fail.pdf" <<'PY' && ok "PDF: the legend whole, every word within the margins" || bad "PDF legend: $(pdftotext -layout "$work/fail.pdf" - 2>&1 | grep -E 'pass:|dead-port:|latch-not')"
import re, subprocess, sys
boxes = subprocess.run(["pdftotext", "-bbox", sys.argv[1], "-"], capture_output=True, text=True).stdout
words = re.findall(r'<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"', boxes)
layout = subprocess.run(["pdftotext", "-layout", sys.argv[1], "-"], capture_output=True, text=True).stdout
legend = ["pass: reads what its wire carries", "stuck-high: stays high (or its wire is open)",
          "stuck-low: stays low", "short: shorted to the pins named",
          "crossed: carries another pin's signal", "marginal: reads otherwise at a longer settle",
          "intermittent: reads otherwise from run to run",
          "dead-port: its port does not answer as written",
          "latch-not-cleared: a mode set left its latch set",
          "not-tested: the check did not finish it", "unused: in no cable of the plug"]
whole = all(re.search(re.escape(entry) + r"( |$)", layout, re.M) for entry in legend)
inside = words and all(39.5 <= float(a) and float(b) <= 555.5 for a, b in words)
sys.exit(0 if whole and inside else 1)
PY
# A long detail wraps instead of running off the page: its last words are on the page.
if pdftotext "$work/fail.pdf" - 2>/dev/null | tr '\n' ' ' | grep -q "floats high)"; then
    ok "PDF: the stuck-high detail is wrapped, not cut"
else
    expect_exit "a stuck-high card" 1 --simulated --fault stuck-high:A0 --report "$work/high.pdf"
    pdftotext "$work/high.pdf" - 2>/dev/null | tr '\n' ' ' | grep -q "floats high)" &&
        ok "PDF: the stuck-high detail is wrapped, not cut" || bad "PDF: the stuck-high detail is cut"
fi

# duration_ms is milliseconds: a check asking for about 200 ms of settles takes about that.
expect_exit "a slower settle" 0 --simulated --settle-us 2000 --json "$work/slowish.json"
json_has "JSON: duration_ms in milliseconds" "$work/slowish.json" \
    "200 <= j['duration_ms'] < 20000 and j['settle_us']==2000 and j['margin_settle_us']==20000"

# Text from the command line is escaped in the HTML: parsed, it is text, not markup.
expect_exit "markup in the serial and operator" 0 --simulated --serial '<b>SN&1</b>' --operator 'A<i>&amp;' \
    --report "$work/marked.html"
python3 - "$work/marked.html" <<'PY' && ok "HTML: < and & in serial and operator are text" || bad "HTML escaping: $(grep -n 'SN' "$work/marked.html")"
import sys, html.parser
class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.text = [], []
    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
    def handle_data(self, data):
        self.text.append(data)
r = Reader()
r.feed(open(sys.argv[1], encoding="utf-8").read())
text = "".join(r.text)
sys.exit(0 if "<b>SN&1</b>" in text and "A<i>&amp;" in text and "b" not in r.tags and "i" not in r.tags else 1)
PY
if [ "$junit2json" != none ]; then
    if "$junit2json" "$work/fail.xml" | python3 -c "import json,sys; j=json.load(sys.stdin); s=j['testsuite'][0]; sys.exit(0 if j['tests']==16 and j['failures']==6 and len(s['testcase'])==16 and sum(1 for c in s['testcase'] if 'failure' in c)==6 else 1)"; then
        ok "JUnit: junit2json reads 16 wired pins, 6 failures"
    else
        bad "JUnit: $("$junit2json" "$work/fail.xml")"
    fi
fi

expect_exit "no card answers" 3 --simulated --fault no-card --json "$work/none.json" --junit "$work/none.xml"
json_has "JSON: not tested, with the reason" "$work/none.json" \
    "j['verdict']=='not-tested' and 'no card answers at 300 hex' in j['reason']"
json_has "JSON: not tested is never pass nor unused" "$work/none.json" \
    "all(p['result']=='not-tested' for p in j['pins']) and j['plug_found'] is None"
python3 - "$work/none.xml" <<'PY' && ok "JUnit: a card not tested is an error per wired pin, never a green suite" || bad "JUnit not tested: $(cat "$work/none.xml")"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
suite = root.find("testsuite")
cases = suite.findall("testcase")
sys.exit(0 if root.get("errors") == "24" and suite.get("errors") == "24" and suite.get("failures") == "0"
         and suite.get("tests") == "24" and len(cases) == 24
         and all(c.find("error") is not None and c.find("error").get("type") == "not-tested" for c in cases) else 1)
PY

# Setup mistakes told as setup mistakes, and a bad card failed.
expect_exit "no plug fitted" 3 --simulated --fitted none --json "$work/noplug.json"
json_has "JSON: no loopback plug found" "$work/noplug.json" \
    "'no loopback plug found' in j['reason'] and j['plug_found']==[]"
expect_exit "the wrong plug fitted" 3 --simulated --fitted A-C --wiring A-B --json "$work/wrong.json"
json_has "JSON: the plug fitted is named" "$work/wrong.json" \
    "j['reason']=='the plug fitted joins A-C, not A-B as chosen' and j['plug_found']==['A-C'] and all(p['result'] in ('not-tested','unused') for p in j['pins'])"
expect_exit "the plug taken as found" 0 --simulated --wiring auto --fitted B-C --json "$work/auto.json"
json_has "JSON: wiring auto, the plug found" "$work/auto.json" \
    "j['wiring']==['B-C'] and j['wiring_auto'] is True and j['plug_found']==['B-C']"
expect_exit "a dead port fails" 1 --simulated --fault dead-port:B --json "$work/dead.json"
json_has "JSON: port B dead, the rest not tested" "$work/dead.json" \
    "{p['pin'][0] for p in j['pins'] if p['result']=='dead-port'}=={'B'} and all(p['result']=='not-tested' for p in j['pins'] if p['pin'][0]!='B')"
expect_exit "an echoing bus is no card" 3 --simulated --fault echoing-bus --json "$work/echo.json"
json_has "JSON: the echo said" "$work/echo.json" "'gives back the last byte written' in j['reason']"
expect_exit "one side of a net" 1 --simulated --fault output-stuck-low:A3 --fault short:C0,C5 \
    --json "$work/side.json" --report "$work/side.html"
json_has "JSON: both pins named as suspects" "$work/side.json" \
    "{p['pin']:p.get('suspects') for p in j['pins'] if p['result']=='stuck-low'}=={'A3':['A3','B3'],'B3':['A3','B3']}"
# The HTML says the failing pins in words under the verdict, as the PDF and the window do.
python3 - "$work/side.html" <<'PY' && ok "HTML: the failing pins in words under FAIL" || bad "HTML failing pins: $(grep -n 'FAIL\|<li' "$work/side.html")"
import sys, html.parser
class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.items, self.verdict_seen = [], [], False
    def handle_starttag(self, tag, attrs):
        self.open.append((tag, dict(attrs)))
        if tag == "li" and any(t == "ul" and a.get("class") == "failing" for t, a in self.open):
            self.items.append("")
    def handle_endtag(self, tag):
        while self.open and self.open.pop()[0] != tag:
            pass
    def handle_data(self, data):
        if data.strip() == "FAIL":
            self.verdict_seen = True
        elif self.open and self.open[-1][0] == "li" and self.items:
            self.items[-1] += data
r = Reader()
r.feed(open(sys.argv[1], encoding="utf-8").read())
sys.exit(0 if r.verdict_seen and r.items == [
    "A3, B3: stuck low (suspects: the fault is in one of A3, B3)",
    "C0, C1, C4, C5: shorted together"] else 1)
PY
expect_exit "an intermittent pin, the vectors repeated" 1 --simulated --repeat 20 --fault intermittent:B4 \
    --json "$work/flaky.json"
json_has "JSON: B4 intermittent" "$work/flaky.json" \
    "[p['pin'] for p in j['pins'] if p['result']!='pass']==['B4'] and j['pins'][12]['result']=='intermittent' and j['repeat']==20"
expect_exit "a slow line" 1 --simulated --fault slow:C2 --json "$work/slow-line.json"
json_has "JSON: C2 marginal, both readings" "$work/slow-line.json" \
    "j['pins'][18]['result']=='marginal' and ' at 100 us and ' in j['pins'][18]['detail']"
# A short that takes 500 us to act, never within a settle of 20 us, always within the
# margin pass's 1 ms: both nets marginal, each naming the other's pins.
expect_exit "a slow short" 1 --simulated --settle-us 20 --fault slow-short:A1,A2 --json "$work/slow-short.json"
json_has "JSON: both nets of a slow short marginal, with each other" "$work/slow-short.json" \
    "[(p['pin'], p['result'], p.get('with')) for p in j['pins'] if p['result']!='pass'] == [
        ('A1','marginal',['A2','B2']), ('A2','marginal',['A1','B1']),
        ('B1','marginal',['A2','B2']), ('B2','marginal',['A1','B1'])]"

# Every run filed in a folder, under the serial, the time and the verdict, never replaced.
mkdir "$work/cards"
for verdict_args in "--serial K-7" "--serial K-7" "--serial K-8 --fault no-card"; do
    # shellcheck disable=SC2086
    run --simulated $verdict_args --report-dir "$work/cards" >/dev/null 2>&1
done
files=$(ls "$work/cards")
if [ "$(ls "$work/cards" | wc -l)" -eq 6 ] && [ "$(ls "$work/cards" | grep -Ec '^K-7_.*_pass(-2)?\.(pdf|json)$')" -eq 4 ] &&
    ls "$work/cards" | grep -Eq '^K-8_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}_not-tested\.json$'; then
    ok "--report-dir: every run's PDF and JSON, none replaced"
else
    bad "--report-dir: $files"
fi
expect_exit "--report-dir that cannot take a file: refused before the card" 3 --simulated \
    --report-dir "$work/no-such-folder"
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
    "--base 3100" "--json=" "--json - --junit -" "--json $work/x --junit $work/./x" "--simulated --fault short:A1,A1" \
    "--simulated --fault crossed:A0,B0" "--simulated --wiring A-B --fault crossed:C4,C5"; do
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

expect_exit "never the simulated card unasked" 3 --json "$work/nolib.json" --settle-us 250 --repeat 3
json_has "JSON: no library, in words" "$work/nolib.json" \
    "j['verdict']=='not-tested' and 'no card driver library' in j['reason'] and '--simulated' in j['reason']"
json_has "JSON: never run, still the settle and the runs it would have used" "$work/nolib.json" \
    "j['settle_us']==250 and j['margin_settle_us']==2500 and j['repeat']==3 and j['plug_found'] is None and all(p['result']=='not-tested' for p in j['pins'])"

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
(exec env -u DISPLAY "$program" check --settle-us 1000000 --json "$work/slow.json" --junit "$work/slow.xml" >/dev/null 2>&1) &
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
json_has "SIGTERM: every pin not tested" "$work/slow.json" "all(p['result']=='not-tested' for p in j['pins'])"
python3 -c "import sys,xml.etree.ElementTree as E; s=E.parse(sys.argv[1]).getroot().find('testsuite'); sys.exit(0 if s.get('errors')=='24' and len(s.findall('testcase/error'))==24 else 1)" "$work/slow.xml" &&
    ok "SIGTERM: the JUnit XML has an error for each of the 24 pins" || bad "SIGTERM JUnit: $(cat "$work/slow.xml")"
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
finish
