# Sourced by the end-to-end tests: the shell harness (harness.sh), a work folder with a card
# lock of its own, a fresh Xvfb at 1024x768 as DISPLAY, the processes started (in pids)
# ended and the folder removed on exit, and run_as, which runs a command as nobody when the
# tests run as root.
# shellcheck source=tests/support/harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
work=$(mktemp -d)
chmod 755 "$work"
# A card lock of the test's own, in a folder the program run as nobody can write: a tester
# open on this machine, or another test beside, then never holds the one this test needs.
mkdir -m 1777 "$work/lock"
export KORVIX_CARD_LOCK="$work/lock/card.lock"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=tests/support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb "$work" || { echo "FAILED: no X server for the test"; exit 1; }
pids+=("$xvfb_pid")
run_as=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || { echo "FAILED: setpriv is needed to run as nobody"; exit 1; }
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
