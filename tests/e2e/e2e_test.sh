#!/usr/bin/env bash
# Drives an installed korvix-card-tester on a real X server (Xvfb) as a user would,
# clicking at the laid-out positions with xdotool, and checks every call that reaches
# the card through a recording driver library put on LD_LIBRARY_PATH.
#
#   e2e_test.sh PROGRAM RECORDING_LIBRARY_DIR ARTIFACTS_DIR
#
# As root the program runs as nobody: without the port capability no driver could
# reach a real port even if the recording library were not the one found.
set -euo pipefail
program=$1 recorder=$2 artifacts=$3
mkdir -p "$artifacts"
# shellcheck source=tests/support/display.sh
source "$(dirname "$0")/../support/display.sh"
# shellcheck source=tests/e2e/typical_use.sh
source "$(dirname "$0")/typical_use.sh"
calls=$work/calls.log
: >"$calls"
chmod 666 "$calls"
"${run_as[@]}" env HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb \
    LD_LIBRARY_PATH="$recorder" KORVIX_RECORD_FILE="$calls" "$program" >"$work/program.log" 2>&1 &
tester=$!
pids+=($tester)

window_origin() { # name -> "x y" of the window's client area
    local id; id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1 || true)
    if [ -z "$id" ]; then # the program ended early, or never showed it: say so, with its output
        echo "FAILED: no window '$1' within 20 s" >&2; sed 's/^/    /' "$work/program.log" >&2; exit 1
    fi
    xdotool getwindowgeometry "$id" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'
}
# Clicks the centre of a control given in twips (left top width height) inside a window.
click() { # origin_x origin_y left top width height
    local x=$(( $1 + ($3 + $5 / 2) / 15 )) y=$(( $2 + ($4 + $6 / 2) / 15 ))
    xdotool mousemove "$x" "$y" click 1
    sleep 0.3
}
shot() { import -window "$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)" "$artifacts/$2"; }
fail=0
expect_calls() { # what, expected lines (one string), actual lines
    if [ "$2" = "$3" ]; then echo "ok: $1"; else
        echo "FAILED: $1"; echo "  wanted: $(echo "$2" | tr '\n' ' ')"; echo "  got:    $(echo "$3" | tr '\n' ' ')"; fail=1
    fi
}
seen=0
fresh=""
take_calls() { # the calls since the last look, into $fresh
    fresh=$(tail -n +"$((seen + 1))" "$calls")
    seen=$(wc -l <"$calls")
}

read -r mx my < <(window_origin "Korvix Card Tester \(Alpha Version\)")
echo "main window at $mx,$my"

has_icon() { # window name: the program's 64x64 icon has reached the window's property
    local id; id=$(xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
    for _ in $(seq 30); do
        xprop -id "$id" _NET_WM_ICON >"$work/icon" 2>&1 || true
        grep -q 'Icon (64 x 64)' "$work/icon" && return 0
        sleep 0.1
    done
    return 1
}
if has_icon "Korvix Card Tester \(Alpha Version\)"; then echo "ok: the main window has its icon"; else
    echo "FAILED: the main window has no icon"; fail=1
fi

# Type the address and press Enter: the settings dialog opens, nothing is written.
click "$mx" "$my" 240 1080 1215 360
xdotool type --delay 50 300
xdotool key Return
read -r dx dy < <(window_origin "Korvix Card Setting")
sleep 0.3
shot "Korvix Card Setting" settings-dialog.png
take_calls
expect_calls "locking writes nothing" "$calls_lock" "$fresh"

# Port C input, OK: the control word, then the outputs' LEDs written back.
click "$dx" "$dy" $((120 + 1560)) $((2640 + 280)) 975 375
click "$dx" "$dy" 120 3720 2775 495
take_calls
expect_calls "OK programs 137 at 303" "$calls_ok" "$fresh"

# Bit 0 of port A, then bit 7 of port B (Command9).
click "$mx" "$my" $((240 + 240)) $((1560 + 600)) 495 165
click "$mx" "$my" $((240 + 240 + 4200)) $((2760 + 600)) 495 165
take_calls
expect_calls "bit buttons write their port" "$calls_bits" "$fresh"
shot "Korvix Card Tester \(Alpha Version\)" main-window-bits.png

# Auto Test for a little over two seconds: whole ticks counting 1, 2, ... on A and B,
# port C read; then the stop's reset.
click "$mx" "$my" 240 5040 5175 375
sleep 2.2
shot "Korvix Card Tester \(Alpha Version\)" main-window-auto-test.png
click "$mx" "$my" 240 5040 5175 375
take_calls
test_calls=$fresh
ticks=$(( $(echo "$test_calls" | wc -l) / 3 - 1 ))
wanted=$(calls_auto_test "$ticks")
[ "$ticks" -ge 3 ] || { echo "FAILED: only $ticks Auto Test ticks in 2.2 s"; fail=1; }
expect_calls "Auto Test: $ticks ticks, then the reset" "$wanted" "$test_calls"

# Unlock: the reset once more, and the box is editable again.
click "$mx" "$my" 1680 1080 855 375
take_calls
expect_calls "unlock resets" "$calls_reset" "$fresh"
shot "Korvix Card Tester \(Alpha Version\)" main-window-unlocked.png

# A second tester, headless, while this one holds the card: refused, and nothing sent.
set +e
second=$("${run_as[@]}" env LD_LIBRARY_PATH="$recorder" KORVIX_RECORD_FILE="$calls" \
    "$program" check 2>&1)
code=$?
set -e
take_calls
if [ $code -eq 3 ] && grep -q "in use by korvix-card-tester (process $tester)" <<<"$second" && [ -z "$fresh" ]; then
    echo "ok: a second tester is refused (exit 3), naming the first, and sends nothing"
else
    echo "FAILED: second tester: exit $code, calls '$fresh': $second"; fail=1
fi

# The Card Check from the main window (Ctrl+Shift+K), started from the keyboard: no plug
# on the recording card, so it fails; every port is left an input, and the main
# window's control word and outputs are then written back.
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name "^Korvix Card Tester \(Alpha Version\)\$" | head -n 1)"
xdotool key ctrl+shift+k
xdotool search --sync --onlyvisible --name "^Korvix Card Check\$" >/dev/null
sleep 0.5
xdotool key Return # starts the check from anywhere in its window
sleep 1.5
shot "Korvix Card Check" card-check.png
take_calls
last_three=$(echo "$fresh" | tail -n 3)
expect_calls "Card Check: all-input at the end, then the main window's state back" \
    $'out 0x303 155\nout 0x303 137\nout 0x300 0\nout 0x301 0' "$(echo "$fresh" | tail -n 4)"
first_call=$(echo "$fresh" | head -n 1)
expect_calls "Card Check: the presence probe first" "out 0x303 139" "$first_call"

outside=0
while read -r _ port value; do
    if (( 16#${port#0x} < 0x300 || 16#${port#0x} > 0x322 || value < 0 || value > 255 )); then
        outside=$((outside + 1))
    fi
done <"$calls"
if [ "$outside" -ne 0 ]; then
    echo "FAILED: $outside calls outside the card's window or not a byte"; fail=1
else
    echo "ok: every one of $(wc -l <"$calls") calls within 300-322 hex, bytes only"
fi
if grep -qi "simulated" "$work/program.log"; then echo "FAILED: fell back to the simulated card"; fail=1; fi
kill "$tester" 2>/dev/null || true
wait "$tester" 2>/dev/null || true # its windows gone before the next ones are looked for

# The Card Check and the Input Monitor opened on their own have the icon too.
for window in "--check:Korvix Card Check" "--monitor:Korvix Input Monitor"; do
    "${run_as[@]}" env HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb \
        "$program" "${window%%:*}" --simulated >/dev/null 2>&1 &
    alone=$!
    pids+=($alone)
    if has_icon "${window#*:}"; then echo "ok: ${window%%:*} has its icon"; else
        echo "FAILED: ${window%%:*}: no icon"; fail=1
    fi
    kill "$alone" 2>/dev/null || true
    wait "$alone" 2>/dev/null || true
done

# The headless check of the installed program, on its simulated card.
set +e
"$program" check --simulated --serial E2E-1 --json "$work/check.json" --report "$work/check.pdf" >/dev/null
code_pass=$?
"$program" check --simulated --fault crossed:A4,A5 >/dev/null
code_fail=$?
"$program" check --bogus 2>/dev/null
code_usage=$?
set -e
expect_calls "check exit codes: pass, fail, usage" "0 1 2" "$code_pass $code_fail $code_usage"
if python3 -c "import json,sys; j=json.load(open(sys.argv[1])); sys.exit(0 if j['verdict']=='pass' and j['serial']=='E2E-1' else 1)" "$work/check.json" &&
    pdftotext "$work/check.pdf" - | grep -q "Serial: E2E-1"; then
    echo "ok: the check's JSON and PDF read back"
    cp "$work/check.pdf" "$artifacts/card-check-report.pdf"
else
    echo "FAILED: the check's JSON or PDF"; fail=1
fi
echo "screenshots in $artifacts"
exit $fail
