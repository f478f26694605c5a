#!/usr/bin/env bash
# Reruns every benchmark and prints its figures. --quick runs each once, briefly, as CI
# does so they cannot rot; nothing here fails on a time.
#
#   bench/run_all.sh [--quick] [BUILD_DIR]      (default build/release, Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
if [ "${1:-}" = "--quick" ]; then quick=true; shift; fi
build=${1:-build/release}
if [ ! -x "$build/bench/startup_probe" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVIX_BUILD_BENCH=ON
    cmake --build "$build"
fi
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
xdisplay=:$(cat "$work/display")

if $quick; then
    runs=1 ticks=3 clicks=5 autoticks=3 idle=2 min_time=0.01 monitor=1 monitor_memory=1
    settle_rounds=1 headless_runs=1 headless_seconds=0.1 sampler=0.5 sampler_rounds=1
    autotest=1 autotest_rounds=1
else
    runs=21 ticks=200 clicks=500 autoticks=100 idle=20 min_time=0.5 monitor=10 monitor_memory=600
    settle_rounds=21 headless_runs=101 headless_seconds=2 sampler=10 sampler_rounds=5
    autotest=20 autotest_rounds=5
fi

echo "== start-up, exec to the main window's first paint done"
QT_QPA_PLATFORM=offscreen "$build/bench/startup_bench" "$build/bench/startup_probe" "$runs"
# With a session bus, as on a desktop: without one every Qt program spends time trying to
# reach one.
if command -v dbus-run-session >/dev/null; then bus=(dbus-run-session --); else bus=(); fi
DISPLAY=$xdisplay QT_QPA_PLATFORM=xcb "${bus[@]}" "$build/bench/startup_bench" "$build/bench/startup_probe" "$runs"
echo "== the headless commands, against C programs doing as much"
export KORVIX_CARD_LOCK=$work/card.lock
"$build/bench/headless_bench" check "$build/bin/korvix-card-tester" "$build/bench/hello_line" "$headless_runs"
"$build/bench/headless_bench" monitor "$build/bin/korvix-card-tester" "$build/bench/read_loop" \
    "$build/tests/fake_drivers" "$headless_seconds" "$(( (headless_runs + 9) / 10 ))"
unset KORVIX_CARD_LOCK
echo "== idle, only the clock ticking"
QT_QPA_PLATFORM=offscreen bench/idle_cpu.sh "$build/bin/korvix-card-tester" "$idle"
DISPLAY=$xdisplay QT_QPA_PLATFORM=xcb bench/idle_cpu.sh "$build/bin/korvix-card-tester" "$idle"
echo "== the Auto Test with the simulated card's window and without"
QT_QPA_PLATFORM=offscreen bench/autotest_cpu.sh "$build" "$autotest" "$autotest_rounds"
DISPLAY=$xdisplay QT_QPA_PLATFORM=xcb bench/autotest_cpu.sh "$build" "$autotest" "$autotest_rounds"
echo "== the beat, on the driver's call times"
QT_QPA_PLATFORM=offscreen "$build/bench/beat_bench" "$ticks"
echo "== click and tick to card, real input on Xvfb"
DISPLAY=$xdisplay QT_QPA_PLATFORM=xcb "$build/bench/latency_bench" "$clicks" "$autoticks"
echo "== the binding"
"$build/bench/binding_bench" --benchmark_min_time="$min_time"
echo "== the Input Monitor's beat, drawing, window CPU and Pause"
QT_QPA_PLATFORM=offscreen "$build/bench/monitor_bench" "$monitor"
echo "== the Input Monitor's sampler against a loop sleeping to its deadline, interleaved; memory"
"$build/bench/sampler_bench" "$sampler" "$sampler_rounds" "$monitor_memory"
echo "== the Card Check: vectors, driver calls, duration on the simulated card"
"$build/bench/check_bench" --benchmark_min_time="$min_time" --settle-rounds="$settle_rounds"
echo "== the parser and the encodings"
"$build/bench/logic_bench" --benchmark_min_time="$min_time"
