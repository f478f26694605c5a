#!/usr/bin/env bash
# The headless Input Monitor: on the simulated card's square wave, the edges it prints at
# the right times within one sampling period; the VCD read back by a small reader of our
# own (below, in Python) and by sigrok-cli; the CSV; files written as the run goes and
# ended cleanly on every signal and on a closed pipe, and valid up to the last flush when
# killed outright; outputs checked before anything is sampled; the trigger; through a
# driver library that records every call, the calls it makes; exit codes. No display.
#
#   monitor_command_test.sh PROGRAM RECORDING_DRIVER_DIR
set -uo pipefail
program=$1
recording=$2
work=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=tests/support/harness.sh
source "$(dirname "$0")/../support/harness.sh"
run() { headless "$program" monitor "$@"; }
export KORVIX_CARD_LOCK=${KORVIX_CARD_LOCK:-$work/card.lock}
has_sigrok() { command -v sigrok-cli >/dev/null; }

# 0.6 s for some 60 edges, where the checks below ask for 18: a sanitized build on a loaded
# machine loses beats to gaps, and changes inside a gap are not edges.
run --simulated --square B2:20000 --period-us 1000 --duration 0.6 --inputs A,B \
    --vcd "$work/m.vcd" --csv "$work/m.csv" >"$work/edges" 2>"$work/stderr"
code=$?
[ $code -eq 0 ] && ok "a run of 0.6 s ends by itself (exit 0)" || bad "exit $code: $(cat "$work/stderr")"

overruns=$(sed -n 's/.* \([0-9]*\) overruns$/\1/p' "$work/stderr")
python3 - "$work/edges" "$work/m.vcd" "$work/m.csv" "${overruns:-0}" <<'PY' || fail=1
import re, sys
printed = [l.split() for l in open(sys.argv[1])]
ok = True
def check(what, cond, detail=""):
    global ok
    print(("ok: " if cond else "FAILED: ") + what + ("" if cond else " " + str(detail)))
    ok = ok and cond
# Edges, and gaps (a beat the loaded machine could not keep) with the levels found at
# their ends, which are not edges.
edges = [p for p in printed if p[2] in ("rising", "falling")]
gaps = [(round(float(p[0]) * 1e6), round(float(p[2]) * 1e6)) for p in printed if p[1] == "gap"]
gap_ends = {to for _, to in gaps}
check("printed lines as '<seconds> <line> rising|falling', or a gap and the levels after it",
      all(re.fullmatch(r"\d+\.\d{6}", p[0]) and len(p) == 3 and
          ((p[1] == "B2" and p[2] in ("rising", "falling", "high", "low")) or
           (p[1] == "gap" and re.fullmatch(r"\d+\.\d{6}", p[2]))) for p in printed), printed[:3])
times = [round(float(t) * 1e6) for t, _, _ in edges]
def across_gap(a, b):
    return any(a <= f and t <= b for f, t in gaps)
spacings = [b - a for a, b in zip(times, times[1:]) if not across_gap(a, b)]
# Each edge is stamped at the first sample that sees it: within a period of its time, and
# another where the loaded machine woke the sampler late by less than a beat (no overrun).
check("edges every 10 ms, within a 1 ms period of it", len(edges) >= 18 and all(abs(g - 10000) <= 2001 for g in spacings), spacings)
check("edges alternate", all(a[2] != b[2] for a, b, ta, tb in zip(edges, edges[1:], times, times[1:])
                             if not across_gap(ta, tb)))

# A small VCD reader: header, variables, value changes.
text = open(sys.argv[2]).read()
header, _, body = text.partition("$enddefinitions $end")
check("VCD timescale 1 us", re.search(r"\$timescale\s+1us\s+\$end", header) is not None)
ids = dict(re.findall(r"\$var\s+wire\s+1\s+(\S+)\s+(\S+)\s+\$end", header))
check("VCD: a one-bit wire for each line sampled, A0..B7, and none for port C",
      sorted(ids.values()) == sorted(f"{p}{b}" for p in "AB" for b in range(8)), ids)
now, changes, initial, stamps = 0, [], {}, []
in_dump = False
for token in body.split():
    if token.startswith("#"):
        now = int(token[1:])
        stamps.append(now)
    elif token == "$dumpvars":
        in_dump = True
    elif token == "$end":
        in_dump = False
    elif token[0] in "01x":
        name = ids[token[1:]]
        if in_dump:
            initial[name] = token[0]
        elif token[0] != "x" and now not in gap_ends:
            changes.append((now, name, token[0]))
check("VCD: every sampled line's level at 0", len(initial) == 16)
# The level at the start is the one before the first edge, unless a gap came first: B2
# may have changed inside it, and the level after it is not an edge.
first_gap = min((f for f, _ in gaps), default=float("inf"))
before_first_edge = ("1" if edges[0][2] == "falling" else "0") if times[0] < first_gap else initial.get("B2")
check("VCD: $dumpvars has B2's level at the start, before its first edge",
      initial.get("B2") in ("0", "1") and initial.get("B2") == before_first_edge,
      (initial.get("B2"), edges[0], gaps[:1]))
check("VCD: the same edges as printed",
      [(round(t / 1e6, 6), n, "rising" if v == "1" else "falling") for t, n, v in changes] ==
      [(float(t), l, d) for t, l, d in edges], (changes[:3], edges[:3]))
check("VCD: times only grow", stamps == sorted(stamps) and len(set(stamps)) == len(stamps))
check("VCD: it ends with a time after the last change", stamps[-1] > changes[-1][0], stamps[-3:])
csv = [l.strip().split(",") for l in open(sys.argv[3])]
rows = [r for r in csv[1:] if r[1] != "gap" and round(float(r[0]) * 1e6) not in gap_ends]
check("CSV: the edges, time, line, level", csv[0] == ["time_s", "line", "level"] and len(rows) == len(edges)
      and all(r[1] == "B2" and r[2] in "01" for r in rows))
check("CSV: a row for each gap", len([r for r in csv if r[1:] == ["gap", "x"]]) == len(gaps))
sys.exit(0 if ok else 1)
PY

# sigrok's own reader: one row per microsecond, a column per line declared; B2 is the 11th.
sigrok_runs() { sigrok-cli -I vcd -i "$1" -O csv 2>/dev/null | grep -v '^;' | tail -n +3 | cut -d, -f"$2" | uniq -c | wc -l; }
if has_sigrok; then
    rows=$(sigrok_runs "$work/m.vcd" 11)
    [ "$rows" -ge 21 ] && ok "sigrok-cli reads the VCD: B2 changes $((rows - 1)) times" || bad "sigrok-cli: $rows runs"
fi

run --simulated --duration 0.001 >/dev/null 2>"$work/short"
samples=$(sed -n 's/^\([0-9]*\) samples.*/\1/p' "$work/short")
late=$(sed -n 's/.* \([0-9]*\) overruns$/\1/p' "$work/short")
# Two samples, 0 and 1 ms; one if the loaded machine let the beat at 1 ms go by.
[ "${samples:-0}" -eq 2 ] || { [ "${samples:-0}" -eq 1 ] && [ "${late:-0}" -gt 0 ]; } &&
    ok "--duration 0.001 at 1 ms: samples at 0 and 1 ms, no more" || bad "--duration 0.001: $(cat "$work/short")"

# Waits, up to 30 s, until the file holds at least count lines matching pattern: the monitor
# flushes at least once a second, so this waits on what was recorded, not on how fast this
# (perhaps loaded, perhaps sanitized) machine started the program.
wait_for_lines() {
    local file=$1 pattern=$2 count=$3 pid=$4
    for _ in $(seq 300); do
        local found
        found=$(grep -c -- "$pattern" "$file" 2>/dev/null)
        [ "${found:-0}" -ge "$count" ] && return 0 # no file yet: none found
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Without --duration it samples until a signal comes; each catchable signal ends it with
# the files complete, SIGINT and SIGTERM as done (0), the others as the signal (128+n).
for signal in INT TERM HUP QUIT USR1 ALRM; do
    (exec env -u DISPLAY -u WAYLAND_DISPLAY "$program" monitor --simulated --square A0:4000 --vcd "$work/$signal.vcd" \
        --csv "$work/$signal.csv" >/dev/null 2>&1) &
    pid=$!
    if ! wait_for_lines "$work/$signal.csv" ',A0,' 100 $pid; then
        bad "SIG$signal: the monitor had ended, or recorded no 100 edges in 30 s"
        kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null
        continue
    fi
    kill -"$signal" $pid; wait $pid; code=$?
    number=$(kill -l "$signal")
    case $signal in INT | TERM) want=0 ;; *) want=$((128 + number)) ;; esac
    last=$(tail -n 1 "$work/$signal.vcd")
    if [ $code -eq $want ] && grep -q '\$enddefinitions' "$work/$signal.vcd" && [[ $last == \#* ]] &&
        [ "$(grep -c ',A0,' "$work/$signal.csv")" -ge 100 ]; then
        ok "SIG$signal: exit $want, the VCD and the CSV complete"
    else
        bad "SIG$signal: exit $code (want $want), VCD ends '$last'"
    fi
done

# The reader of the edges goes away: the files end cleanly, and the exit is the pipe's.
env -u DISPLAY "$program" monitor --simulated --square A0:2000 --vcd "$work/pipe.vcd" 2>"$work/pipe.err" | head -n 3 >"$work/head"
code=${PIPESTATUS[0]}
if [ "$code" -eq 141 ] && [ "$(wc -l <"$work/head")" -eq 3 ] && [[ $(tail -n 1 "$work/pipe.vcd") == \#* ]]; then
    ok "a closed pipe: exit 141, the VCD complete"
else
    bad "a closed pipe: exit $code, VCD ends '$(tail -n 1 "$work/pipe.vcd")': $(cat "$work/pipe.err")"
fi
if has_sigrok; then
    rows=$(sigrok_runs "$work/pipe.vcd" 1)
    [ "$rows" -ge 3 ] && ok "sigrok-cli reads the VCD left by a closed pipe" || bad "pipe VCD: $rows runs"
fi

# Killed outright: what was flushed (at least once a second) is a dump sigrok reads. It is
# killed once 150 changes of A0 are in the file, so that the 100 asked of sigrok's reading
# stand though a loaded machine's gaps join a few of them (a level after a gap may be the
# one before it) and sigrok drops the changes at the dump's last time.
(exec env -u DISPLAY "$program" monitor --simulated --square A0:20000 --vcd "$work/killed.vcd" >/dev/null 2>&1) &
pid=$!
wait_for_lines "$work/killed.vcd" '^[01]!$' 150 $pid
kill -KILL $pid; wait $pid 2>/dev/null
if [ -s "$work/killed.vcd" ] && [ "$(tail -c 1 "$work/killed.vcd" | od -An -c | tr -d ' ')" = '\n' ] &&
    [ "$(grep -c '^[01]!$' "$work/killed.vcd")" -ge 100 ]; then
    ok "SIGKILL: the VCD holds whole lines and the changes of the first seconds"
else
    bad "SIGKILL: $(wc -c <"$work/killed.vcd") bytes, ends '$(tail -n 1 "$work/killed.vcd")'"
fi
if has_sigrok; then
    rows=$(sigrok_runs "$work/killed.vcd" 1)
    [ "$rows" -ge 100 ] && ok "sigrok-cli reads the VCD cut by SIGKILL: A0 changes $((rows - 1)) times" ||
        bad "killed VCD: $rows runs"
fi

# Outputs are checked before anything is sampled: a typo fails at once.
start=$(date +%s%N)
run --simulated --vcd "$work/no-such-folder/t.vcd" >/dev/null 2>"$work/unwritable"; code=$?
took=$((($(date +%s%N) - start) / 1000000))
[ $code -eq 3 ] && grep -q "cannot write $work/no-such-folder/t.vcd: No such file" "$work/unwritable" &&
    ! grep -q "samples every" "$work/unwritable" && [ "$took" -lt 2000 ] &&
    ok "a VCD that cannot be written: exit 3 at once ($took ms), with the reason, nothing sampled" ||
    bad "unwritable VCD: exit $code in $took ms: $(cat "$work/unwritable")"
mkfifo "$work/fifo"
timeout 10 env -u DISPLAY "$program" monitor --simulated --csv "$work/fifo" >/dev/null 2>"$work/fifo.err"; code=$?
[ $code -eq 3 ] && grep -q "not a regular file" "$work/fifo.err" && ok "a FIFO as the CSV: refused, exit 3" ||
    bad "FIFO: exit $code: $(cat "$work/fifo.err")"
echo "earlier" >"$work/kept.csv"
run --simulated --duration 0.1 --vcd "$work/no-such-folder/x.vcd" --csv "$work/kept.csv" >/dev/null 2>&1
[ "$(cat "$work/kept.csv")" = earlier ] && ok "a run refused at its outputs leaves an earlier file as it was" ||
    bad "the earlier CSV was replaced"
run --simulated --duration 0.2 --square A0:2000 >/dev/full 2>"$work/full"; code=$?
[ $code -eq 3 ] && grep -q "cannot write to standard output" "$work/full" && ok "standard output full: exit 3" ||
    bad "standard output full: exit $code: $(cat "$work/full")"

# Capture around a trigger: A3 rises at 20 ms (high, then low from 10 ms); 5 ms kept
# before it, 50 ms after, then done.
run --simulated --square A3:20000 --trigger A3:rising --pre 5 --duration 0.05 --single \
    --vcd "$work/trig.vcd" >"$work/trig.edges" 2>"$work/trig.err"; code=$?
python3 - "$work/trig.edges" "$work/trig.vcd" "$code" "$work/trig.err" <<'PY' || fail=1
import re, sys
printed = [l.split() for l in open(sys.argv[1])]
edges = [p for p in printed if p[2] in ("rising", "falling")]
found = [p for p in printed if p[2] in ("high", "low")] # changed within a gap
stamps = [int(l[1:]) for l in open(sys.argv[2]) if l.startswith("#")]
err = open(sys.argv[4]).read()
ok = True
def check(what, cond, detail=""):
    global ok
    print(("ok: " if cond else "FAILED: ") + what + ("" if cond else " " + str(detail)))
    ok = ok and cond
check("--single: one capture, then exit 0", sys.argv[3] == "0" and "triggered at" in err, err)
trigger = float(edges[0][0]) if edges else -1
check("the capture's first edge is the trigger, A3 rising", edges and edges[0][1:] == ["A3", "rising"], edges[:2])
# (No earlier than sampling began: a slow start can leave less than 5 ms before the trigger.)
check("the dump begins --pre (5 ms) before the trigger", stamps and stamps[0] == max(0, round(trigger * 1e6) - 5000), stamps[:2])
# (Or at the last sample before a gap the loaded machine left there: an overrun.)
late = int(re.search(r"(\d+) overruns", err).group(1))
check("it ends 50 ms after the trigger (and one period)", stamps and (stamps[-1] == round(trigger * 1e6) + 50000 + 1000
      or (late > 0 and stamps[-1] - 1000 <= round(trigger * 1e6) + 50000)), (trigger, stamps[-2:], late))
check("edges every 10 ms, all within the capture",
      len(edges) + len(found) in (5, 6) and all(round(trigger * 1e6) <= round(float(t) * 1e6) <= round(trigger * 1e6) + 50000 for t, _, _ in edges), edges)
sys.exit(0 if ok else 1)
PY

run --simulated --duration 0.2 --realtime >/dev/null 2>"$work/realtime"; code=$?
if [ $code -eq 0 ] && { ! grep -q "refused" "$work/realtime" || grep -q "sampling goes on at the normal priority" "$work/realtime"; }; then
    ok "--realtime: granted, or refused in words, and sampling goes on"
else
    bad "--realtime: exit $code: $(cat "$work/realtime")"
fi

for usage in "--bogus" "--period-us 50" "--period-us 600000" "--inputs A,D" "--duration 0" \
    "--square A0:1000" "--simulated --square Z9:100" "--base 2FF" "--pre 5" "--single" \
    "--trigger A9:rising" "--trigger B3:up" "--trigger A0=1,A0=0" "--trigger B3:rising --single" \
    "--trigger B3:rising --pre -1"; do
    # shellcheck disable=SC2086
    run $usage >/dev/null 2>&1; code=$?
    [ $code -eq 2 ] && ok "usage error: $usage" || bad "usage error: $usage: exit $code"
done
run --duration 0.1 >/dev/null 2>"$work/nolib"; code=$?
[ $code -eq 3 ] && grep -q "could not be reached" "$work/nolib" && ok "no library: exit 3" || bad "no library: exit $code"

# Through a library that records every call: the first programs 9B, only the ports asked
# for are read, and a base where no card answers is refused in words.
export LD_LIBRARY_PATH=$recording KORVIX_RECORD_FILE=$work/calls
: >"$work/calls"
run --inputs A --duration 0.05 >/dev/null 2>"$work/lib.err"; code=$?
[ $code -eq 0 ] && [ "$(head -n 1 "$work/calls")" = "out 0x303 155" ] &&
    ok "through a library: the first call makes every port an input (9B)" ||
    bad "first call: $(head -n 1 "$work/calls"), exit $code: $(cat "$work/lib.err")"
reads=$(grep '^in ' "$work/calls" | cut -d' ' -f2 | sort -u | tr '\n' ' ')
[ "$reads" = "0x300 " ] && [ "$(grep -c '^in 0x300' "$work/calls")" -ge 40 ] &&
    ok "--inputs A reads port A and no other" || bad "--inputs A read: $reads"
: >"$work/calls"
run --base 310 --duration 0.05 >/dev/null 2>"$work/absent"; code=$?
[ $code -eq 3 ] && grep -q "no card answers at 310 hex" "$work/absent" && [ "$(tail -n 1 "$work/calls")" = "out 0x313 155" ] &&
    ok "no card at 310: exit 3, 'no card answers at 310 hex', every port left an input" ||
    bad "no card at 310: exit $code: $(cat "$work/absent"); last call $(tail -n 1 "$work/calls")"
unset LD_LIBRARY_PATH KORVIX_RECORD_FILE
finish
