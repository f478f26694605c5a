#!/usr/bin/env bash
# The installed program under a real window manager (openbox on Xvfb), on its simulated
# card, every window read back with xwininfo. At 1024x768: the settings dialog kept out of
# the task bar; the main window and the dialog centred frame and all; the simulated card's
# window off the main window's address box and lock toggle and stacked below it; the Input
# Monitor and the Card Check opened from the main window, every window's frame on the
# screen, and the Input Monitor beside the main window, covering none of it. At 1920x1080,
# where there is room for all four: the simulated card's window right of the main window,
# level with it, and no window covering another. The main window keeps
# the focus with the simulated card's window open; the designed frames' hints; the dialog
# as asked over many locks, with a window manager and without.
#
#   window_manager_test.sh PROGRAM ARTIFACTS_DIR
set -euo pipefail
program=$1 artifacts=$2
mkdir -p "$artifacts"
command -v openbox >/dev/null || { echo "openbox is needed"; exit 1; }
# shellcheck source=tests/support/display.sh
source "$(dirname "$0")/../support/display.sh"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
"${run_as[@]}" env HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb "$program" --simulated \
    >"$work/log" 2>&1 &
pids+=($!)

main=$(timeout 20 xdotool search --sync --onlyvisible --name "^Korvix Card Tester \(Alpha Version\)\$" | head -n 1)
sleep 1
client() { # window id -> "left top width height" of its client area, as X has it
    # (xwininfo: xdotool adds the frame's offset once more under a reparenting manager)
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                             /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
frame() { # window id -> "left top width height" of its frame
    local id=$1
    read -r x y w h < <(client "$id")
    local e; e=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= \(.*\)/\1/p' | tr -d ' ')
    local l r t b; IFS=, read -r l r t b <<<"${e:-0,0,0,0}"
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
read -r fx fy fw fh < <(frame "$main")
cx=$((fx + fw / 2)) cy=$((fy + fh / 2))
if [ $((cx - 512)) -ge -1 ] && [ $((cx - 512)) -le 1 ] && [ $((cy - 384)) -ge -1 ] && [ $((cy - 384)) -le 1 ]; then
    ok "the main window's frame is centred ($fx,$fy ${fw}x$fh)"
else
    bad "main window frame at $fx,$fy ${fw}x$fh: centre $cx,$cy, not 512,384"
fi

card_window=$(timeout 20 xdotool search --sync --onlyvisible --name "^Korvix Simulated Card\$" | head -n 1)
sleep 0.5
read -r bx by bw bh < <(frame "$card_window")
read -r mx my _ _ < <(client "$main")
# The address box and the lock toggle, in the main window's client area (twips / 15).
covered=0
for point in "$((mx + 16 + 40)) $((my + 72 + 12))" "$((mx + 112 + 28)) $((my + 72 + 12))"; do
    read -r px py <<<"$point"
    if [ "$px" -ge "$bx" ] && [ "$px" -lt $((bx + bw)) ] && [ "$py" -ge "$by" ] && [ "$py" -lt $((by + bh)) ]; then
        covered=1
    fi
done
[ $covered -eq 0 ] && ok "the simulated card's window leaves the address box and the lock toggle free" ||
    bad "the simulated card's window ($bx,$by ${bw}x$bh) covers the address row"
import -window root "$artifacts/window-manager.png"

# The main window keeps the focus with the simulated card's window open beside it: the
# address is typed at once, without a click, and the first lock opens the dialog.
active=$(xdotool getactivewindow 2>/dev/null || true)
[ "$active" = "$main" ] && ok "the main window has the focus" ||
    bad "the focus is on $(xdotool getwindowname "$active" 2>/dev/null || echo nothing)"
xdotool type --delay 50 31F
xdotool key Return
dialog=$(timeout 5 xdotool search --sync --onlyvisible --name "^Korvix Card Setting\$" 2>/dev/null | head -n 1 || true)
if [ -z "$dialog" ]; then
    import -window root "$artifacts/window-manager-no-dialog.png"
    bad "the settings dialog did not open (the screen is in window-manager-no-dialog.png)"
    sed 's/^/    /' "$work/log"
    exit 1
fi
sleep 0.5
if xprop -id "$dialog" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR; then
    ok "the settings dialog stays out of the task bar"
else
    bad "dialog state: $(xprop -id "$dialog" _NET_WM_STATE)"
fi
read -r dx dy dw dh < <(frame "$dialog")
dcx=$((dx + dw / 2)) dcy=$((dy + dh / 2))
if [ $((dcx - 512)) -ge -1 ] && [ $((dcx - 512)) -le 1 ] && [ $((dcy - 384)) -ge -1 ] && [ $((dcy - 384)) -le 1 ]; then
    ok "the dialog's frame is centred ($dx,$dy ${dw}x$dh)"
else
    bad "dialog frame at $dx,$dy ${dw}x$dh: centre $dcx,$dcy"
fi
import -window root "$artifacts/window-manager-dialog.png"

# What the designed frames ask of the window manager (Motif hints: flags, functions,
# decorations): the dialog a title and a border, moved and nothing else; the main window
# no maximise and no resizing. The dialog is a dialog, transient for the main window.
motif() { xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ' '; }
[ "$(motif "$dialog")" = "0x3,0x4,0xa,0x0,0x0" ] && ok "the dialog asks for a title and a border only" ||
    bad "the dialog's Motif hints: $(motif "$dialog")"
[ "$(motif "$main")" = "0x3,0x2c,0x3a,0x0,0x0" ] && ok "the main window asks for no maximise button" ||
    bad "the main window's Motif hints: $(motif "$main")"
xprop -id "$dialog" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG &&
    ok "the settings dialog is a dialog" || bad "dialog type: $(xprop -id "$dialog" _NET_WM_WINDOW_TYPE)"
transient=$(xprop -id "$dialog" WM_TRANSIENT_FOR | sed -n 's/.*# //p')
[ "$((transient))" = "$main" ] && ok "the dialog is transient for the main window" ||
    bad "the dialog is transient for ${transient:-nothing}, not $main"

# Many locks, with the dialog left open and after its OK: each lock leaves the dialog
# mapped, and each OK unmapped, as the toolkit has it (the dialog is moved off the
# address row first, so the clicks reach the main window).
map_state() { xwininfo -id "$1" | sed -n 's/.*Map State: //p'; }
reaches() { # window id, map state: 0 once the window is in it, within 3 s
    for _ in $(seq 30); do
        [ "$(map_state "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
lock_rounds() { # main id, dialog id, rounds -> how many times the dialog was not as asked
    local mx my ox oy missed=0
    read -r mx my _ _ < <(client "$1")
    read -r ox oy _ _ < <(client "$2")
    for round in $(seq "$3"); do
        if [ $((round % 2)) -eq 0 ]; then
            xdotool mousemove $((ox + 100)) $((oy + 264)) click 1 # OK
            reaches "$2" IsUnMapped || missed=$((missed + 1))
        fi
        xdotool mousemove $((mx + 140)) $((my + 84)) click 1 # the lock toggle: unlock
        sleep 0.2
        xdotool mousemove $((mx + 56)) $((my + 84)) click 1 # the address box
        xdotool key Return
        reaches "$2" IsViewable || missed=$((missed + 1))
    done
    echo "$missed"
}
xdotool windowmove "$dialog" 700 440
sleep 0.5
missed=$(lock_rounds "$main" "$dialog" 30)
[ "$missed" -eq 0 ] && ok "30 locks, 15 after OK: the dialog mapped every time and unmapped at each OK" ||
    { bad "the dialog was not as asked $missed times in 30 locks"; import -window root "$artifacts/window-manager-locks.png"; }
read -r ox oy _ _ < <(client "$dialog")
xdotool mousemove $((ox + (120 + 2775 / 2) / 15)) $((oy + (3720 + 495 / 2) / 15)) click 1 # OK
sleep 0.5

# The window the main window opens for a shortcut, once it shows.
open_from_main() { # main window id, keys, window name -> the new window's id
    local id=""
    for _ in 1 2 3; do
        xdotool windowactivate --sync "$1" 2>/dev/null || true
        xdotool key "$2"
        id=$(timeout 5 xdotool search --sync --onlyvisible --name "^$3\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
    done
    return 1
}
on_screen() { # what, window id, screen width, screen height
    local x y w h
    read -r x y w h < <(frame "$2")
    if [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$3" ] && [ $((y + h)) -le "$4" ]; then
        ok "$1 is on the ${3}x$4 screen ($x,$y ${w}x$h)"
    else
        bad "$1 runs off the ${3}x$4 screen: frame at $x,$y ${w}x$h"
    fi
}
stacking_index() { # window id -> its place in the window manager's stacking, bottom first
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr ',' '\n' | tr -d ' ' |
        grep -n -x "$(printf '0x%x' "$1")" | cut -d: -f1
}

monitor=$(open_from_main "$main" ctrl+shift+m "Korvix Input Monitor") ||
    { bad "Ctrl+Shift+M opened no Input Monitor"; exit 1; }
check=$(open_from_main "$main" ctrl+shift+k "Korvix Card Check") ||
    { bad "Ctrl+Shift+K opened no Card Check"; exit 1; }
sleep 1
on_screen "the main window" "$main" 1024 768
on_screen "the simulated card's window" "$card_window" 1024 768
on_screen "the Input Monitor" "$monitor" 1024 768
on_screen "the Card Check" "$check" 1024 768
# The Input Monitor, narrow enough at its least size, goes beside the main window here.
read -r mx my mw mh < <(frame "$main")
read -r ix iy iw ih < <(frame "$monitor")
if [ "$ix" -ge $((mx + mw)) ] || [ $((ix + iw)) -le "$mx" ] || [ "$iy" -ge $((my + mh)) ] ||
    [ $((iy + ih)) -le "$my" ]; then
    ok "the Input Monitor ($ix,$iy ${iw}x$ih) covers none of the main window ($mx,$my ${mw}x$mh)"
else
    bad "the Input Monitor ($ix,$iy ${iw}x$ih) covers the main window ($mx,$my ${mw}x$mh)"
fi
below=$(stacking_index "$card_window") above=$(stacking_index "$main")
if [ -n "$below" ] && [ -n "$above" ] && [ "$below" -lt "$above" ]; then
    ok "the simulated card's window, which covers some of the main window here, is below it"
else
    bad "stacking: the simulated card's window at ${below:-?}, the main window at ${above:-?}"
fi
import -window root "$artifacts/window-manager-all.png"

# 1920x1080: room for every window without covering another.
mkdir -p "$work/wide"
start_xvfb "$work/wide" 1920x1080 || { bad "no 1920x1080 X server"; exit 1; }
pids+=("$xvfb_pid")
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
"${run_as[@]}" env HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb "$program" --simulated \
    >"$work/wide.log" 2>&1 &
pids+=($!)
main=$(timeout 20 xdotool search --sync --onlyvisible --name "^Korvix Card Tester \(Alpha Version\)\$" | head -n 1)
card_window=$(timeout 20 xdotool search --sync --onlyvisible --name "^Korvix Simulated Card\$" | head -n 1)
sleep 1
monitor=$(open_from_main "$main" ctrl+shift+m "Korvix Input Monitor") ||
    { bad "Ctrl+Shift+M opened no Input Monitor at 1920x1080"; exit 1; }
check=$(open_from_main "$main" ctrl+shift+k "Korvix Card Check") ||
    { bad "Ctrl+Shift+K opened no Card Check at 1920x1080"; exit 1; }
sleep 1
names=("the main window" "the simulated card's window" "the Input Monitor" "the Card Check")
ids=("$main" "$card_window" "$monitor" "$check")
frames=()
for i in 0 1 2 3; do
    on_screen "${names[$i]}" "${ids[$i]}" 1920 1080
    frames+=("$(frame "${ids[$i]}")")
done
read -r mx my mw _ <<<"${frames[0]}"
read -r bx by _ _ <<<"${frames[1]}"
if [ "$bx" -eq $((mx + mw + 8)) ] && [ "$by" -eq "$my" ]; then
    ok "the simulated card's window is right of the main window, level with it"
else
    bad "the simulated card's window at $bx,$by; the main window's frame at $mx,$my, ${mw} wide"
fi
apart=1
for a in 0 1 2; do
    for b in $(seq $((a + 1)) 3); do
        read -r ax ay aw ah <<<"${frames[$a]}"
        read -r cx cy cw ch <<<"${frames[$b]}"
        if [ "$ax" -lt $((cx + cw)) ] && [ "$cx" -lt $((ax + aw)) ] && [ "$ay" -lt $((cy + ch)) ] &&
            [ "$cy" -lt $((ay + ah)) ]; then
            bad "${names[$a]} (${frames[$a]}) and ${names[$b]} (${frames[$b]}) overlap"
            apart=0
        fi
    done
done
if [ $apart -eq 1 ]; then ok "at 1920x1080 no window covers another"; fi
import -window root "$artifacts/window-manager-1920x1080.png"

# Without a window manager nobody clears a hidden window's state: locked again and
# again, the dialog still says "skip taskbar" once.
mkdir -p "$work/bare"
start_xvfb "$work/bare" || { bad "no bare X server"; exit 1; }
pids+=("$xvfb_pid")
"${run_as[@]}" env HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb "$program" --simulated \
    >"$work/bare.log" 2>&1 &
pids+=($!)
main=$(timeout 20 xdotool search --sync --onlyvisible --name "^Korvix Card Tester \(Alpha Version\)\$" | head -n 1)
sleep 1
read -r mx my _ _ < <(client "$main")
xdotool mousemove $((mx + 56)) $((my + 84)) click 1
xdotool type --delay 50 300
xdotool key Return
dialog=$(timeout 5 xdotool search --sync --onlyvisible --name "^Korvix Card Setting\$" 2>/dev/null | head -n 1 || true)
if [ -z "$dialog" ]; then
    bad "without a window manager the settings dialog did not open"
else
    xdotool windowmove "$dialog" 700 440
    sleep 0.3
    missed=$(lock_rounds "$main" "$dialog" 10)
    skips=$(xprop -id "$dialog" _NET_WM_STATE | grep -o _NET_WM_STATE_SKIP_TASKBAR | wc -l)
    [ "$missed" -eq 0 ] && [ "$skips" -eq 1 ] &&
        ok "without a window manager, after 10 locks: the dialog as asked each time, skip taskbar once" ||
        bad "without a window manager: $missed locks missed, skip taskbar $skips times"
fi
finish
