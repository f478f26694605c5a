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

# The designed message boxes, each found by its title, and what reaches the card around
# them. The main window's carry the information icon (its blue in the box's top left);
# the dialog's has no icon and no title of its own, so the program's name shows.
main_box='^Error !@#[$]%$'
dialog_box='^Korvix Card Tester$'
dialog_name='^Korvix Card Setting$'
check_box() { # what, title, icon wanted (1 or 0), screenshot
    local id blue
    id=$(timeout 10 xdotool search --sync --onlyvisible --name "$2" | head -n 1 || true)
    if [ -z "$id" ]; then echo "FAILED: $1: no box"; fail=1; return; fi
    import -window "$id" "$artifacts/$4"
    blue=$(import -window "$id" -crop 48x60+0+0 -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 && $5 > $3 + 40 { n++ } END { print n + 0 }')
    if [ "$3" = 1 ] && [ "$blue" -gt 20 ]; then echo "ok: $1: its box, with the information icon"
    elif [ "$3" = 0 ] && [ "$blue" -eq 0 ]; then echo "ok: $1: its box, without an icon"
    else echo "FAILED: $1: $blue pixels of the information icon's blue"; fail=1; fi
}
shown() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
dismiss() { xdotool key Return; sleep 0.5; }
retype() { # address: into the emptied box, with the focus put there as a user would
    click "$mx" "$my" 240 1080 1215 360
    xdotool key ctrl+a BackSpace
    [ -z "$1" ] || xdotool type --delay 50 "$1"
}
dialog_aside() { # the dialog off the lock toggle, which it covers centred on this screen
    xdotool windowmove "$(xdotool search --onlyvisible --name "$dialog_name" | head -n 1)" 0 0
    sleep 0.3
    read -r dx dy < <(window_origin "Korvix Card Setting")
}
twice=$calls_reset$'\n'$calls_reset

# Enter in an empty box: the toggle set from code runs the lock handler nested, whose
# unlock runs it nested again; the prompt comes at the end of that innermost run, after
# its reset, and the two outer runs reset after it is dismissed.
retype ""
xdotool key Return
check_box "Enter in an empty box" "$main_box" 1 empty-address-prompt.png
take_calls
expect_calls "the prompt follows the innermost run's reset" "$calls_reset" "$fresh"
dismiss
take_calls
expect_calls "the outer runs reset once the prompt is dismissed" "$twice" "$fresh"
if shown "$main_box"; then echo "FAILED: a second prompt"; fail=1; else echo "ok: one prompt"; fi
sleep 1 # a clock tick allows the prompt again
xdotool key Return
check_box "Enter in an empty box after a clock tick" "$main_box" 1 empty-address-prompt-again.png
dismiss
take_calls

# 400: the range message before any unlock, then the nested unlock and Enter's own; no
# prompt follows, and the box is left empty (300 typed into it then locks).
xdotool type --delay 50 400
xdotool key Return
check_box "400" "$main_box" 1 range-message.png
take_calls
expect_calls "nothing reaches the card before the range message" "" "$fresh"
dismiss
take_calls
expect_calls "400: both unlocks reset after it" "$twice" "$fresh"
if shown "$main_box"; then echo "FAILED: a prompt after the range message"; fail=1; else
    echo "ok: no prompt after the range message"; fi
retype 300
xdotool key Return
dialog_aside

# The dialog's OK with the address unlocked and emptied: its own range message, nothing
# written, the dialog hidden.
click "$mx" "$my" 1680 1080 855 375
take_calls
expect_calls "unlock with the dialog open resets" "$calls_reset" "$fresh"
retype ""
click "$dx" "$dy" 120 3720 2775 495
check_box "OK with the address emptied" "$dialog_box" 0 dialog-range-message.png
dismiss
take_calls
expect_calls "OK with the address emptied writes nothing" "" "$fresh"
if shown "$dialog_name"; then echo "FAILED: the dialog stayed open"; fail=1; else
    echo "ok: the dialog hidden after its range message"; fi

# OK after typing another valid address without locking: the control word goes to that
# base + 3, and nothing else, since the main window's ports stay at 300.
retype 300
xdotool key Return
dialog_aside
click "$mx" "$my" 1680 1080 855 375
take_calls
retype 31A
click "$dx" "$dy" 120 3720 2775 495
take_calls
expect_calls "OK after retyping 31A writes the control word at 31D only" "out 0x31D 137" "$fresh"
if shown "$dialog_box"; then echo "FAILED: a box after a valid address"; fail=1; fi

# Back as before: 300 locked and confirmed, then unlocked.
retype 300
xdotool key Return
dialog_aside
click "$dx" "$dy" 120 3720 2775 495
take_calls
expect_calls "OK at 300 again" "$calls_ok" "$fresh"
click "$mx" "$my" 1680 1080 855 375
take_calls
expect_calls "unlock resets again" "$calls_reset" "$fresh"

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
