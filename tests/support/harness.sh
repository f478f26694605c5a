# Sourced by the shell tests: how each says what held, and how it ends.
#   ok WHAT         it held
#   bad WHAT        it did not; the test fails at its end
#   expect WHAT S   ok where the status S is 0, bad otherwise
#   headless CMD... runs a command with no display to reach
#   finish          ends the test: 1 after any bad, else 0
fail=0
ok() { echo "ok: $1"; }
bad() { echo "FAILED: $1"; fail=1; }
expect() { if [ "$2" -eq 0 ]; then ok "$1"; else bad "$1"; fi; }
headless() { env -u DISPLAY -u WAYLAND_DISPLAY "$@"; }
finish() { exit "$fail"; }
