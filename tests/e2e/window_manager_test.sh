#!/usr/bin/env bash
# The installed program under a real window manager (openbox on Xvfb, 1024x768), on its
# simulated card: the settings dialog kept out of the task bar, and the simulated card's
# window off the main window's address box and lock toggle, and the main window and the
# dialog centred frame and all.
#
#   window_manager_test.sh PROGRAM ARTIFACTS_DIR
set -euo pipefail
program=$1 artifacts=$2
mkdir -p "$artifacts"
command -v openbox >/dev/null || { echo "openbox is needed"; exit 1; }
# shellcheck source=tests/e2e/display.sh
source "$(dirname "$0")/display.sh"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
"${run_as[@]}" env HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb "$program" --simulated \
    >"$work/log" 2>&1 &
pids+=($!)
fail=0
ok() { echo "ok: $1"; }
bad() { echo "FAILED: $1"; fail=1; }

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

bench=$(timeout 20 xdotool search --sync --onlyvisible --name "^Korvix Simulated Card\$" | head -n 1)
sleep 0.5
read -r bx by bw bh < <(frame "$bench")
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

dialog=""
for _ in 1 2 3; do
    xdotool mousemove $((mx + 56)) $((my + 84)) click 1
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    sleep 0.3
    xdotool key ctrl+a BackSpace
    xdotool type --delay 50 31F
    xdotool key Return
    for _ in $(seq 30); do
        dialog=$(xdotool search --onlyvisible --name "^Korvix Card Setting\$" 2>/dev/null | head -n 1 || true)
        [ -n "$dialog" ] && break 2
        sleep 0.1
    done
done
[ -n "$dialog" ] || { bad "the settings dialog did not open"; exit 1; }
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
exit $fail
