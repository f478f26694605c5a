#!/usr/bin/env bash
# Every catchable ending signal, in every mode, ends a run the same way: the card left
# all-input (the last write is control word 9B at base + 3), the files whole, and the exit
# status the mode documents (the headless check: 3, not tested; the headless monitor: 0
# for Ctrl+C and SIGTERM, which is how it is stopped, 128+n for the others; the windows:
# 128+n). A long settle is cut short at once; two signals at once are one request; a
# second signal a second later ends a program whose driver call hangs; losing the X
# server in the middle of a check still leaves the card all-input. Read from a recording driver
# library that touches no port; as root the program runs as nobody.
#
#   signals_test.sh PROGRAM RECORDING_LIBRARY_DIR
set -uo pipefail
program=$1 recorder=$2
for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }
done
# shellcheck source=tests/support/display.sh
source "$(dirname "$0")/../support/display.sh"
set +e
out=$work/out # what the program writes, as nobody when the test runs as root
mkdir -p "$out" && chmod 1777 "$out"

signals=(HUP INT QUIT PIPE TERM USR1 USR2 ALRM VTALRM PROF XCPU XFSZ IO PWR STKFLT)
number() { kill -l "$1"; }

row=0
start() { # mode-specific arguments...: starts the program on a fresh recording, in $pid
    row=$((row + 1))
    calls=$out/calls-$row log=$work/log-$row
    : >"$calls"; chmod 666 "$calls"
    "${run_as[@]}" env HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb \
        KORVIX_CARD_LOCK="$out/lock-$row" LD_LIBRARY_PATH="$recorder" KORVIX_RECORD_FILE="$calls" \
        LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
        "${pace[@]}" "$program" "$@" >"$log" 2>&1 &
    pid=$!
    pids+=("$pid")
}
wait_for() { # pattern: the recording has a line matching it, within 10 s
    for _ in $(seq 100); do grep -q "$1" "$calls" && return 0; sleep 0.1; done
    return 1
}
ended() { # seconds: the program ended within them; its status in $status
    for _ in $(seq $(($1 * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; return 0; fi
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; status=killed
    return 1
}
last_out() { grep '^out' "$calls" | tail -n 1; }
window() { # name: its id once shown, within 10 s
    timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
origin() { xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'; }
click_twips() { # window id, left top width height of a control in twips: clicks its centre
    local x y; read -r x y < <(origin "$1")
    xdotool mousemove $((x + ($2 + $4 / 2) / 15)) $((y + ($3 + $5 / 2) / 15)) click 1
}
judge() { # what, expected status: the status, the card all-input, and the output so far
    local what=$1 expected=$2
    if [ "$status" = "$expected" ] && [ "$(last_out)" = "out 0x303 155" ]; then
        ok "$what: exit $status, the card left all-input"
    else
        bad "$what: exit $status (wanted $expected), last write '$(last_out)'"
        sed 's/^/    /' "$log" | tail -n 5
    fi
}

# Each mode brought to the middle of its run, ready for the signal.
ready_check() {
    start check --settle-us 200000 --json "$out/check-$((row + 1)).json"
    wait_for '^out 0x300'
}
ready_monitor() {
    start monitor --period-us 1000 --vcd "$out/monitor-$((row + 1)).vcd"
    wait_for '^in 0x30'
}
ready_check_window() {
    start --check
    local id; id=$(window "Korvix Card Check") || return 1
    xdotool windowfocus --sync "$id" && xdotool key Return # Return starts it from anywhere
    wait_for '^out 0x300'
}
ready_monitor_window() {
    start --monitor
    local id; id=$(window "Korvix Input Monitor") || return 1
    xdotool windowfocus --sync "$id" && xdotool key Tab space # from the period to Start
    wait_for '^in 0x30'
}
ready_main_window() { # locks 300 and presses OK in the settings dialog: every port driven
    start
    local id dialog; id=$(window "Korvix Card Tester \\(Alpha Version\\)") || return 1
    xdotool windowfocus --sync "$id" && xdotool type --delay 30 300 && xdotool key Return
    dialog=$(window "Korvix Card Setting") || return 1
    sleep 0.3
    click_twips "$dialog" 120 3720 2775 495 # OK
    wait_for '^out 0x303 128'
}

main_focus() { xdotool windowfocus --sync "$(window "Korvix Card Tester \\(Alpha Version\\)")"; }

expected_status() { # mode, signal
    case $1 in
    check) echo 3 ;;
    monitor) if [ "$2" = INT ] || [ "$2" = TERM ]; then echo 0; else echo $((128 + $(number "$2"))); fi ;;
    *) echo $((128 + $(number "$2"))) ;;
    esac
}

pace=()
for mode in check monitor check_window monitor_window main_window; do
    # A slow card, so that a window's run is still going when the signal comes.
    case $mode in *window) pace=(KORVIX_RECORD_DELAY_US=20000) ;; *) pace=() ;; esac
    [ "$mode" = main_window ] && pace=()
    for signal in "${signals[@]}"; do
        if ! "ready_$mode"; then
            bad "$mode, SIG$signal: never got under way"; sed 's/^/    /' "$log" | tail -n 5
            kill -KILL "$pid" 2>/dev/null; continue
        fi
        kill -"$signal" "$pid"
        ended 10 || { bad "$mode, SIG$signal: still running 10 s after the signal"; continue; }
        judge "$mode, SIG$signal" "$(expected_status "$mode" "$signal")"
        case $mode in
        check) python3 - "$out/check-$row.json" "SIG$signal" <<'EOF' && ok "check, SIG$signal: the JSON whole, not tested, saying why" || bad "check, SIG$signal: the JSON"
import json, sys
record = json.load(open(sys.argv[1]))
name = {"SIGIO": "SIGPOLL"}.get(sys.argv[2], sys.argv[2])  # one signal, two names
expected = "interrupted (Ctrl+C)" if name == "SIGINT" else "stopped (%s)" % name
sys.exit(0 if record["verdict"] == "not-tested" and record["reason"] == expected else 1)
EOF
            ;;
        monitor)
            vcd=$out/monitor-$row.vcd
            if grep -q '^\$enddefinitions' "$vcd" && tail -n 1 "$vcd" | grep -q '^#[0-9][0-9]*$'; then
                ok "monitor, SIG$signal: the VCD whole"
            else
                bad "monitor, SIG$signal: the VCD: $(tail -n 2 "$vcd" 2>&1 | tr '\n' ' ')"
            fi
            ;;
        esac
    done
done

# A Card Check opened from the main window, under way when the signal comes: the check
# winds up, the main window's state goes back, then every port is made an input.
for signal in TERM HUP; do
    pace=(KORVIX_RECORD_DELAY_US=20000)
    if ready_main_window && main_focus && xdotool key ctrl+shift+k && window "Korvix Card Check" >/dev/null &&
        sleep 0.3 && xdotool key Return && wait_for '^out 0x303 139'; then
        kill -"$signal" "$pid"
        ended 20 && judge "Card Check from the main window, SIG$signal" $((128 + $(number "$signal")))
    else
        bad "Card Check from the main window: never got under way"; kill -KILL "$pid" 2>/dev/null
    fi
done

# A long settle ended by a signal: the wait wakes at once and the check winds up as its own
# (every port an input, the JSON not tested, exit 3), where it slept out the rest of the
# margin pass's settle, ten times the 1 s asked. On the recording card with a loopback plug,
# so that the check gets that far. Two signals at once (Ctrl+C and SIGTERM, a service
# manager's SIGTERM and SIGHUP) are one request: the second must not end the program while
# the card still drives lines. The three run side by side.
pace=(KORVIX_RECORD_LOOPBACK=1)
long_cases=("INT" "INT TERM" "TERM HUP")
long_pids=() long_calls=() long_logs=() long_json=()
for _ in "${long_cases[@]}"; do
    start check --settle-us 1000000 --json "$out/long-$((row + 1)).json"
    long_pids+=("$pid") long_calls+=("$calls") long_logs+=("$log") long_json+=("$out/long-$row.json")
done
for i in "${!long_cases[@]}"; do
    pid=${long_pids[$i]} calls=${long_calls[$i]} log=${long_logs[$i]}
    read -ra sent <<<"${long_cases[$i]}"
    what="check, SIG${long_cases[$i]// / and SIG} in the margin pass's 10 s settle"
    # The margin pass begins with the first direction's control word (8A hex) again, after
    # 24 settles of 1 s.
    for _ in $(seq 900); do
        [ "$(grep -c '^out 0x303 138$' "$calls")" -ge 2 ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ "$(grep -c '^out 0x303 138$' "$calls")" -lt 2 ]; then
        bad "$what: never reached the margin pass"; sed 's/^/    /' "$log" | tail -n 5
        kill -KILL "$pid" 2>/dev/null; continue
    fi
    for signal in "${sent[@]}"; do kill -"$signal" "$pid"; done
    # Generous for a loaded machine; the settle it interrupts has about 9 s left.
    ended 5 || { bad "$what: still running 5 s after the signal"; continue; }
    judge "$what" 3
    # Signals pending together are taken lowest number first: the reason names one of them.
    reasons=()
    for signal in "${sent[@]}"; do
        [ "$signal" = INT ] && reasons+=("interrupted (Ctrl+C)") || reasons+=("stopped (SIG$signal)")
    done
    if python3 -c 'import json, sys; r = json.load(open(sys.argv[1]))
sys.exit(0 if r["verdict"] == "not-tested" and r["reason"] in sys.argv[2:] else 1)' \
        "${long_json[$i]}" "${reasons[@]}" 2>/dev/null; then
        ok "$what: the JSON whole, not tested, saying why"
    else
        bad "$what: the JSON: $(grep -E '"(verdict|reason)"' "${long_json[$i]}" 2>&1 | tr -d '\n')"
    fi
done

# A driver call that never returns: the first signal is recorded and waits for it; a
# second, a second later, has the default action and ends the program.
hung() { # what
    if kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"; sleep 1
        if kill -0 "$pid" 2>/dev/null; then
            kill -TERM "$pid"
            if ended 5; then ok "$1: the second SIGTERM ended it (status $status)"; else
                bad "$1: still running after a second SIGTERM"; fi
        else
            bad "$1: ended at the first signal while its driver call hung"; wait "$pid"
        fi
    else
        bad "$1: ended before the signals"
    fi
}
pace=(KORVIX_RECORD_HANG="out 0x300")
start check --json "$out/hung.json"
wait_for '^hang' && hung "headless check, driver call hung" || bad "the headless check never hung"
pace=(KORVIX_RECORD_HANG="out 0x303")
start
if id=$(window "Korvix Card Tester \\(Alpha Version\\)") && xdotool windowfocus --sync "$id" &&
    xdotool type --delay 30 300 && xdotool key Return && dialog=$(window "Korvix Card Setting"); then
    sleep 0.3; click_twips "$dialog" 120 3720 2775 495
    wait_for '^hang' && hung "main window, driver call hung" || bad "the main window never hung"
else
    bad "main window for the hung call: no window"; kill -KILL "$pid" 2>/dev/null
fi

# The X server lost in the middle of a check: Qt ends the program with exit(1); the card
# is still left all-input. On an X server of its own.
mkdir -p "$work/lost"
saved_display=$DISPLAY
if start_xvfb "$work/lost"; then
    lost=$xvfb_pid
    pids+=("$lost")
    pace=(KORVIX_RECORD_DELAY_US=20000)
    if ready_check_window; then
        kill "$lost"
        ended 10 && judge "Card Check window, X server lost" 1
    else
        bad "Card Check window for the lost X server: never got under way"; kill -KILL "$pid" 2>/dev/null
    fi
    if start_xvfb "$work/lost" && lost=$xvfb_pid && pids+=("$lost") && ready_main_window && main_focus && xdotool key ctrl+shift+k &&
        window "Korvix Card Check" >/dev/null && sleep 0.3 && xdotool key Return &&
        wait_for '^out 0x303 139'; then
        kill "$lost"
        ended 10 && judge "Card Check from the main window, X server lost" 1
    else
        bad "Card Check from the main window for the lost X server: never got under way"
        kill -KILL "$pid" 2>/dev/null; kill "$lost" 2>/dev/null
    fi
else
    bad "no second X server for the lost-connection case"
fi
export DISPLAY=$saved_display
finish
