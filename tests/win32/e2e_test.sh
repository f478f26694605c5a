#!/usr/bin/env bash
# Installs the Windows program silently into a fresh wine prefix, puts the recording
# 8255.dll beside it, starts it on Xvfb and drives the typical use as a user would:
# clicks at the designed places and typed keys. Checks every call that reaches the DLL
# against the steps' calls, which the Linux program's end-to-end test checks too, and reads
# the windows' controls back with the read-back tool. Then the practice entry on the simulated
# card, and the console program: its exit codes, its JSON, Ctrl+C.
#
#   e2e_test.sh INSTALLER TESTS_BUILD_DIR PREFIX ARTIFACTS_DIR
#
# TESTS_BUILD_DIR holds readback.exe and recording_driver/8255.dll. Under wine, not
# Windows: wine's window manager is none, its fonts stand in for the designed faces.
# The program takes each click and key in its own time, later under load, and under wine
# without a window manager hiding a window keeps it busy for two seconds. So after each
# step the test waits for what that step does to show (readback wait: a control's state,
# a window shown or gone, read once the program is taking input again), or for the calls
# it makes to reach the DLL; never for a fixed time alone.
set -euo pipefail
installer=$(realpath "$1") tests=$(realpath "$2") prefix=$(realpath -m "$3") artifacts=$(realpath -m "$4")
mkdir -p "$artifacts"
here=$(dirname "$0")
# shellcheck source=tests/support/display.sh
source "$here/../support/display.sh"
# shellcheck source=tests/e2e/typical_use.sh
source "$here/../e2e/typical_use.sh"
# Neither wine's .NET nor its HTML engine is needed; unasked for, a fresh prefix would ask
# about them in a window.
export WINEDEBUG=-all WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { wineserver -k 2>/dev/null || true; }
trap 'stop_wine; cleanup' EXIT

fail=0
ok() { echo "ok: $1"; }
failed() { echo "FAILED: $1"; fail=1; }
expect() { # what, wanted, got
    if [ "$2" = "$3" ]; then ok "$1"; else
        failed "$1"; echo "  wanted: $(echo "$2" | tr '\n' ' ')"; echo "  got:    $(echo "$3" | tr '\n' ' ')"
    fi
}

rm -rf "$prefix"
wineboot -i >/dev/null 2>&1
wine "$(winepath -w "$installer")" /S
wineserver -w
folder="$prefix/drive_c/Program Files/Korvix Card Tester"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Korvix Card Tester"
for file in "$folder/korvix-card-tester.exe" "$folder/korvix-card-tester.com" "$folder/Uninstall.exe" \
    "$menu/Korvix Card Tester.lnk" "$menu/Korvix Card Tester (practise on the simulated card).lnk"; do
    if [ -f "$file" ]; then ok "installed: ${file#"$prefix/drive_c/"}"; else failed "not installed: $file"; fi
done
# Nothing beyond what Windows ships: the runtime is linked in.
for program in korvix-card-tester.exe korvix-card-tester.com; do
    others=$(i686-w64-mingw32-objdump -p "$folder/$program" | sed -n 's/^\tDLL Name: //p' |
        tr '[:upper:]' '[:lower:]' | grep -vxE 'kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|msvcrt.dll|winmm.dll' || true)
    if [ -z "$others" ]; then ok "$program loads only Windows' own DLLs"; else
        failed "$program needs $(echo "$others" | tr '\n' ' ')"; fi
done
cp "$tests/recording_driver/8255.dll" "$folder/"
readback_exe=$(winepath -w "$tests/readback.exe")
readback() { wine "$readback_exe" "$@" | tr -d '\r'; }
# Waits until a control reads a value or a window is shown or gone (readback wait's
# arguments after the seconds); when it never does, says so with what it last read and
# ends the test, whose later steps would only fail after it.
await() { # what title (main|dialog name field value | shown|gone)
    local what=$1
    shift
    if ! readback wait 30 "$@" 2>"$work/wait.err"; then
        failed "$what: $(cat "$work/wait.err")"
        exit 1
    fi
}

calls=$work/calls.log
: >"$calls"
KORVIX_RECORD_FILE=$(winepath -w "$calls") wine "C:\\Program Files\\Korvix Card Tester\\korvix-card-tester.exe" \
    >"$work/program.log" 2>&1 &
pids+=($!)

main_title="Korvix Card Tester (Alpha Version)"
dialog_title="Korvix Card Setting"
origin() { # title -> "x y" of its client area on the screen, once it is shown and taking input
    readback wait 30 "$1" shown 2>/dev/null || return 1
    readback windows | awk -F'\t' -v t="$1" '$1 == t { print $3, $4; exit }'
}
# Clicks the centre of a control given in twips (left top width height) inside a window.
click() { # origin_x origin_y left top width height
    xdotool mousemove $(( $1 + ($3 + $5 / 2) / 15 )) $(( $2 + ($4 + $6 / 2) / 15 )) click 1
}
shot() { # title file: the window's client area
    local x y w h
    read -r x y w h < <(readback windows | awk -F'\t' -v t="$1" '$1 == t { print $3, $4, $5, $6; exit }')
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$artifacts/$2"
}
control() { # title main|dialog name -> its readback line without the name
    readback controls "$1" "$2" | awk -F'\t' -v n="$3" '$1 == n { sub(/^[^\t]*\t/, ""); print; exit }'
}
seen=0
fresh=""
# The calls since the last look, into $fresh, once at least N have come (wine may take a
# while to hand a click on) and no more come for a moment.
take_calls() { # N
    local count=-1 deadline=$((SECONDS + 30))
    while [ "$(( $(wc -l <"$calls") - seen ))" -lt "${1:-0}" ] && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.1
    done
    while [ "$count" != "$(wc -l <"$calls")" ]; do count=$(wc -l <"$calls"); sleep 0.3; done
    fresh=$(tail -n +"$((seen + 1))" "$calls")
    seen=$count
}

read -r mx my < <(origin "$main_title") || { failed "the main window never showed"; cat "$work/program.log"; exit 1; }
echo "main window at $mx,$my"
# The program's icon, as wine hands it to the X server for a desktop to show.
if xprop -id "$(xdotool search --name "^Korvix Card Tester \(Alpha Version\)\$" | head -n 1)" _NET_WM_ICON |
    grep -q "Icon (32 x 32)"; then ok "the main window has the program's icon"; else
    failed "the main window has no icon"; fi
shot "$main_title" win32-main-window.png

# The designed controls at their places, 15 twips a pixel at wine's 96 DPI, in their fonts.
tab=$'\t'
expect "Text1 as designed" "Edit${tab}${tab}16${tab}72${tab}81${tab}24${tab}1${tab}1${tab}-1${tab}MS Sans Serif|9.75|bold|upright" \
    "$(control "$main_title" main Text1 | cut -f1-10)"
expect "Check1 as designed" "Button${tab}Lock${tab}112${tab}72${tab}57${tab}25${tab}1${tab}1${tab}0${tab}MS Sans Serif|8.25|regular|upright" \
    "$(control "$main_title" main Check1 | cut -f1-10)"
expect "Label1 in its face" "Monotype Corsiva|20.25|bold|italic" "$(control "$main_title" main Label1 | cut -f10)"
expect "Command25 hidden and disabled at start" "0 0" "$(control "$main_title" main Command25 | cut -f7,8 | tr '\t' ' ')"
expect "the port panels hidden at start" "0 0 0 0 0 0" \
    "$(for f in Frame1 Frame2 Frame3 Frame4 Frame5 Frame6; do control "$main_title" main $f | cut -f7; done | tr '\n' ' ' | sed 's/ $//')"

# Type the address and press Enter: the settings dialog opens, nothing is written.
click "$mx" "$my" 240 1080 1215 360
xdotool type --delay 80 300
await "300 typed into the address box" "$main_title" main Text1 text 300
xdotool key Return
read -r dx dy < <(origin "$dialog_title") || { failed "the settings dialog never showed"; exit 1; }
sleep 0.3 # for the picture only: the dialog painted
shot "$dialog_title" win32-settings-dialog.png
take_calls
expect "locking writes nothing" "$calls_lock" "$fresh"
expect "the toggle reads Unlocked, pressed" "Unlocked 1" "$(control "$main_title" main Check1 | cut -f2,9 | tr '\t' ' ')"
expect "Option6 as designed" "Button${tab}Input${tab}112${tab}195${tab}65${tab}25${tab}1${tab}1${tab}0${tab}MS Sans Serif|8.25|regular|upright" \
    "$(control "$dialog_title" dialog Option6 | cut -f1-10)"
expect "the dialog's title font" "Tahoma|12|bold|italic" "$(control "$dialog_title" dialog Label1 | cut -f10)"

# Port C input, OK: the control word, then the outputs' LEDs written back.
click "$dx" "$dy" $((120 + 1560)) $((2640 + 280)) 975 375
await "port C's Input chosen" "$dialog_title" dialog Option6 checked 1
click "$dx" "$dy" 120 3720 2775 495
take_calls 3
await "the dialog closed by OK" "$dialog_title" gone
await "the Auto Test button shown by OK" "$main_title" main Command25 visible 1
expect "OK programs 137 at 303" "$calls_ok" "$fresh"
expect "A and B show their bits, C its display, the credits gone" "1 1 0 0 0 1 0" \
    "$(for f in Frame1 Frame2 Frame3 Frame4 Frame5 Frame6 Label3; do control "$main_title" main $f | cut -f7; done | tr '\n' ' ' | sed 's/ $//')"

# Bit 0 of port A, then bit 7 of port B (Command9).
click "$mx" "$my" $((240 + 240)) $((1560 + 600)) 495 165
await "bit 0 of port A lit" "$main_title" main Shape1 text 0
click "$mx" "$my" $((240 + 240 + 4200)) $((2760 + 600)) 495 165
await "bit 7 of port B lit" "$main_title" main Shape9 text 0
take_calls 2
expect "bit buttons write their port" "$calls_bits" "$fresh"
expect "their LEDs lit (fill style 0), the others dark" "0 1 0" \
    "$(for s in Shape1 Shape2 Shape9; do control "$main_title" main $s | cut -f2; done | tr '\n' ' ' | sed 's/ $//')"
shot "$main_title" win32-main-window-bits.png

# Auto Test from its first tick for two seconds more, then stop: at 500 ms a beat, four
# ticks at least by then.
click "$mx" "$my" 240 5040 5175 375
await "the Auto Test's first tick" "$main_title" main Command25 text "Stop (*"
expect "the display of C shows 255 - 0F" "240" "$(control "$main_title" main Text4 | cut -f2)"
sleep 2 # the time the ticks are counted over, not a wait for the program
shot "$main_title" win32-main-window-auto-test.png
click "$mx" "$my" 240 5040 5175 375
await "the button reads Auto Test again" "$main_title" main Command25 text "Auto Test"
take_calls 15
ticks=$(( $(echo "$fresh" | wc -l) / 3 - 1 ))
[ "$ticks" -ge 4 ] || failed "only $ticks Auto Test ticks in the two seconds after the first"
expect "Auto Test: $ticks ticks, then the reset" "$(calls_auto_test "$ticks")" "$fresh"

# Unlock: the reset once more, and the box is editable again.
click "$mx" "$my" 1680 1080 855 375
take_calls 3
await "the toggle reads Locked after unlocking" "$main_title" main Check1 text Locked
expect "unlock resets" "$calls_reset" "$fresh"
expect "Text1 enabled again, the toggle Locked" "1 Locked" \
    "$(echo "$(control "$main_title" main Text1 | cut -f8) $(control "$main_title" main Check1 | cut -f2)")"
shot "$main_title" win32-main-window-unlocked.png
if grep -qi "simulated" <(readback controls "$main_title" main); then failed "fell back to the simulated card"; fi

# The designed message boxes. A box's OK, by its place within the box.
dismiss() { # title
    local x y bx by bw bh
    read -r x y < <(origin "$1")
    read -r bx by bw bh < <(readback controls "$1" dialog | awk -F'\t' '$2 == "Button" && $3 == "OK" { print $4, $5, $6, $7; exit }')
    xdotool mousemove $((x + bx + bw / 2)) $((y + by + bh / 2)) click 1
    await "the box '$1' closed by its OK" "$1" gone
}
box_text() { readback controls "$1" dialog | awk -F'\t' '$2 == "Static" && $3 != "" { print $3; exit }'; }
box_icon() { readback controls "$1" dialog | awk -F'\t' '$12 == "icon" && $8 == 1 { n++ } END { print n + 0 }'; }
clear_address() {
    click "$mx" "$my" 240 1080 1215 360
    xdotool key End BackSpace BackSpace BackSpace
    await "the address box emptied" "$main_title" main Text1 text ""
}
# The main window's: a range failure, titled "Error !@#$%" with the information icon.
main_box='Error !@#$%'
clear_address
xdotool type --delay 80 400
await "400 typed into the address box" "$main_title" main Text1 text 400
xdotool key Return
if origin "$main_box" >/dev/null; then
    expect "the range message's text" 'Port out of range !@#$%\nRange: 300 - 31F' "$(box_text "$main_box")"
    expect "the main window's box has its icon" "1" "$(box_icon "$main_box")"
    shot "$main_box" win32-range-message.png
    dismiss "$main_box"
    await "the toggle reads Locked after the range message" "$main_title" main Check1 text Locked
    expect "after the range message the box is empty, the toggle Locked" " Locked" \
        "$(echo "$(control "$main_title" main Text1 | cut -f2) $(control "$main_title" main Check1 | cut -f2)")"
else
    failed "no range message for 400"
fi
# The dialog's: OK after unlocking and emptying the address, untitled (the program's name
# shows) and with no icon; nothing is written.
click "$mx" "$my" 240 1080 1215 360
xdotool type --delay 80 300
await "300 typed into the address box" "$main_title" main Text1 text 300
xdotool key Return
read -r dx dy < <(origin "$dialog_title") || failed "the settings dialog did not show again"
take_calls
# Unlock; the dialog stays open. It covers the toggle, and wine has no window manager to
# move it aside as a user would, so the toggle is clicked by message.
readback click "$main_title" main Check1
take_calls 3
clear_address
click "$dx" "$dy" 120 3720 2775 495
dialog_box="Korvix Card Tester"
if origin "$dialog_box" >/dev/null; then
    expect "the dialog's range message" 'Port out of range !@#$%\nRange: 300 - 31F' "$(box_text "$dialog_box")"
    expect "the dialog's box has no icon" "0" "$(box_icon "$dialog_box")"
    shot "$dialog_box" win32-dialog-range-message.png
    dismiss "$dialog_box"
    take_calls
    expect "an empty address at OK writes nothing" "" "$fresh"
else
    failed "no untitled range message from the dialog"
fi
stop_wine

# The practice entry's command through the console program, which hands it to the windows:
# the simulated card, said in red on the window, and the plug fitted (A's outputs read
# back on B).
com="C:\\Program Files\\Korvix Card Tester\\korvix-card-tester.com"
wine "$com" --simulated
read -r mx my < <(origin "$main_title") || failed "the console program did not start the windows"
expect "the simulated card's notice" "Simulated card (--simulated) 1" \
    "$(control "$main_title" main CardNotice | cut -f2,7 | tr '\t' ' ')"
click "$mx" "$my" 240 1080 1215 360
xdotool type --delay 80 300
await "300 typed into the address box" "$main_title" main Text1 text 300
xdotool key Return
read -r dx dy < <(origin "$dialog_title") || { failed "the settings dialog did not show"; exit 1; }
click "$dx" "$dy" $((120 + 1560)) $((1680 + 280)) 975 375 # B input
await "port B's Input chosen" "$dialog_title" dialog Option4 checked 1
click "$dx" "$dy" 120 3720 2775 495
await "the dialog closed by OK" "$dialog_title" gone
await "the Auto Test button shown by OK" "$main_title" main Command25 visible 1
click "$mx" "$my" 240 5040 5175 375 # the Auto Test counts on A and reads B
await "the Auto Test's first tick" "$main_title" main Command25 text "Stop (*"
# A's count from the button's caption, read before and after B's display: a tick between
# the reads changes the caption, and the look is taken again. One tick writes A, then
# reads B and shows it, so one look between two ticks sees both of the same tick.
step="" shown=""
for _ in $(seq 20); do
    mapfile -t texts < <(readback texts "$main_title" main Command25 Text3 Command25)
    if [ "${#texts[@]}" -eq 3 ] && [ "${texts[0]}" = "${texts[2]}" ]; then
        step=$(sed -n 's/^Stop (\([0-9]*\) of 255)$/\1/p' <<<"${texts[0]}")
        shown=${texts[1]}
        break
    fi
done
if [[ $step =~ ^[0-9]+$ && $shown =~ ^[0-9]+$ ]] && [ "$step" -ge 1 ] && [ "$((step + shown))" -eq 255 ]; then
    ok "B reads A's count $step through the loopback plug, shown as 255 minus it ($shown)"
else
    failed "B through the plug: the Auto Test at '$step', B shows '$shown'"
fi
shot "$main_title" win32-simulated-card.png
stop_wine

# The console program's headless commands.
set +e
wine "$com" check --simulated --json "$(winepath -w "$work/check.json")" >"$work/check.out" 2>&1
code_pass=$?
wine "$com" check --simulated --fault stuck-low:A3 >/dev/null 2>&1
code_fail=$?
wine "$com" check --bogus >/dev/null 2>&1
code_usage=$?
wine "$com" check --simulated --report "$(winepath -w "$work/r.pdf")" >/dev/null 2>&1
code_pdf=$?
# Windows takes R.json and r.json for one file: refused, nothing written.
wine "$com" check --simulated --json "$(winepath -w "$work/R.json")" \
    --junit "$(winepath -w "$work/r.json")" >/dev/null 2>&1
code_case=$?
[ -e "$work/R.json" ] || [ -e "$work/r.json" ] && code_case="$code_case, written"
set -e
expect "console check exit codes: pass, fail, usage, PDF on Windows, R.json with r.json" "0 1 2 2 2" \
    "$code_pass $code_fail $code_usage $code_pdf $code_case"
if python3 - "$work/check.json" <<'PY'; then
import json, re, sys
j = json.load(open(sys.argv[1]))
ok = j["verdict"] == "pass" and len(j["pins"]) == 24 and j["driver"] == "simulated"
ok = ok and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d", j["started"])
sys.exit(0 if ok else 1)
PY
    ok "the console check's JSON reads back: pass, 24 pins, an ISO 8601 start with its zone"
else
    failed "the console check's JSON"; cat "$work/check.out" "$work/check.json"
fi
if wine "$com" --help | grep -q "PDF reports are not built yet"; then ok "--help says PDF is not built on Windows"; else
    failed "--help does not say PDF is not built on Windows"; fi

# Ctrl+C ends the monitor cleanly on the recording card: every port an input from its
# start, its totals, exit 0.
: >"$calls"
seen=0
KORVIX_RECORD_FILE=$(winepath -w "$calls") wine "$com" monitor --period-us 100000 \
    >"$work/monitor.out" 2>"$work/monitor.err" &
monitor=$!
# Ctrl+C once it samples (its handlers are in place before its first call), and after a
# few samples.
deadline=$((SECONDS + 30))
while [ "$(wc -l <"$calls")" -lt 4 ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
kill -INT "$monitor"
set +e
wait "$monitor"
code_monitor=$?
set -e
expect "the monitor ends on Ctrl+C with 0" "0" "$code_monitor"
expect "the monitor's first call makes every port an input" "out 0x303 155" "$(head -n 1 "$calls")"
if grep -q "samples every 100000 us" "$work/monitor.err"; then ok "the monitor's totals"; else
    failed "no totals from the monitor: $(cat "$work/monitor.err")"; fi
echo "screenshots in $artifacts"
exit $fail
