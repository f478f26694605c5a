#!/usr/bin/env bash
# The headless Input Monitor on the simulated card's square wave: the edges it prints, at
# the right times within one sampling period; the VCD read back by a small reader of our
# own (below, in Python) and by sigrok-cli where it is installed; the CSV; SIGTERM with
# the files complete; exit codes. No display is used.
set -uo pipefail
program=$1
work=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=tests/support/harness.sh
source "$(dirname "$0")/../support/harness.sh"
run() { headless "$program" monitor "$@"; }

run --simulated --square B2:20000 --period-us 1000 --duration 0.25 --inputs A,B \
    --vcd "$work/m.vcd" --csv "$work/m.csv" >"$work/edges" 2>"$work/stderr"
code=$?
[ $code -eq 0 ] && ok "a run of 0.25 s ends by itself (exit 0)" || bad "exit $code: $(cat "$work/stderr")"

overruns=$(sed -n 's/.* \([0-9]*\) overruns$/\1/p' "$work/stderr")
python3 - "$work/edges" "$work/m.vcd" "$work/m.csv" "${overruns:-0}" <<'PY' || fail=1
import re, sys
edges = [l.split() for l in open(sys.argv[1])]
ok = True
def check(what, cond, detail=""):
    global ok
    print(("ok: " if cond else "FAILED: ") + what + ("" if cond else " " + str(detail)))
    ok = ok and cond
check("edge lines as '<seconds> <line> rising|falling'",
      all(re.fullmatch(r"\d+\.\d{6}", t) and l == "B2" and d in ("rising", "falling") for t, l, d in edges), edges[:3])
times = [float(t) for t, _, _ in edges]
gaps = [b - a for a, b in zip(times, times[1:])]
# Within one sampling period; each beat the machine could not keep (counted) adds one.
slack = 0.0011 * (1 + int(sys.argv[4]))
check("edges every 10 ms, within one 1 ms period", len(edges) >= 20 and all(abs(g - 0.010) <= slack for g in gaps), gaps)
check("edges alternate", all(a[2] != b[2] for a, b in zip(edges, edges[1:])))

# A small VCD reader: header, variables, value changes.
text = open(sys.argv[2]).read()
header, _, body = text.partition("$enddefinitions $end")
check("VCD timescale 1 us", re.search(r"\$timescale\s+1us\s+\$end", header) is not None)
ids = dict(re.findall(r"\$var\s+wire\s+1\s+(\S+)\s+(\S+)\s+\$end", header))
check("VCD: 24 one-bit wires A0..C7", sorted(ids.values()) == sorted(f"{p}{b}" for p in "ABC" for b in range(8)), ids)
now, changes, initial = 0, [], {}
in_dump = False
for token in body.split():
    if token.startswith("#"):
        now = int(token[1:])
    elif token == "$dumpvars":
        in_dump = True
    elif token == "$end":
        in_dump = False
    elif token[0] in "01":
        name = ids[token[1:]]
        if in_dump:
            initial[name] = token[0]
        else:
            changes.append((now, name, token[0]))
check("VCD: every line's value at 0", len(initial) == 24)
check("VCD: the same edges as printed",
      [(round(t / 1e6, 6), n, "rising" if v == "1" else "falling") for t, n, v in changes] ==
      [(float(t), l, d) for t, l, d in edges], (changes[:3], edges[:3]))
csv = [l.strip().split(",") for l in open(sys.argv[3])]
check("CSV: edges only, time, line, level", csv[0] == ["time_s", "line", "level"] and len(csv) - 1 == len(edges)
      and all(r[1] == "B2" and r[2] in "01" for r in csv[1:]))
sys.exit(0 if ok else 1)
PY

if command -v sigrok-cli >/dev/null; then
    # sigrok's own VCD reader: one row per microsecond; B2 is the 11th channel.
    rows=$(sigrok-cli -I vcd -i "$work/m.vcd" -O csv 2>/dev/null | grep -v '^;' | tail -n +3 | cut -d, -f11 | uniq -c | wc -l)
    [ "$rows" -ge 20 ] && ok "sigrok-cli reads the VCD: B2 changes $((rows - 1)) times" || bad "sigrok-cli: $rows runs"
fi

(exec env -u DISPLAY "$program" monitor --simulated --square A0:4000 --vcd "$work/t.vcd" >/dev/null 2>&1) &
pid=$!
sleep 0.5
kill -TERM $pid; wait $pid; code=$?
[ $code -eq 0 ] && grep -q "^#[0-9]" "$work/t.vcd" && grep -q '\$enddefinitions' "$work/t.vcd" &&
    ok "SIGTERM: ends with exit 0 and the VCD complete" || bad "SIGTERM: exit $code"

for usage in "--bogus" "--period-us 50" "--period-us 600000" "--inputs A,D" "--duration 0" \
    "--square A0:1000" "--simulated --square Z9:100" "--base 2FF"; do
    # shellcheck disable=SC2086
    run $usage >/dev/null 2>&1; code=$?
    [ $code -eq 2 ] && ok "usage error: $usage" || bad "usage error: $usage: exit $code"
done
run --simulated --duration 0.1 --vcd "$work/no-such-folder/t.vcd" >/dev/null 2>"$work/unwritable"; code=$?
[ $code -eq 3 ] && grep -q "cannot write $work/no-such-folder/t.vcd: " "$work/unwritable" &&
    ok "a VCD that cannot be written: exit 3, with the reason" || bad "unwritable VCD: exit $code: $(cat "$work/unwritable")"
run --duration 0.1 >/dev/null 2>"$work/nolib"; code=$?
[ $code -eq 3 ] && grep -q "could not be reached" "$work/nolib" && ok "no library: exit 3" || bad "no library: exit $code"
finish
