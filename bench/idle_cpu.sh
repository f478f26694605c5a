#!/usr/bin/env bash
# CPU the tester uses while idle (only its clock ticking), over a span of seconds, from
# the kernel's own account of the process's time on a CPU: every thread's, not only the
# main one's (the toolkit has worker threads of its own).
#
#   idle_cpu.sh PROGRAM [seconds]      (default 20; QT_QPA_PLATFORM and DISPLAY as set)
set -euo pipefail
program=$1 span=${2:-20}
"$program" --simulated >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 3 # past start-up
on_cpu() { cat "/proc/$pid"/task/*/schedstat | awk '{ ns += $1 } END { printf "%d", ns }'; }
before=$(on_cpu)
sleep "$span"
after=$(on_cpu)
awk -v ns=$((after - before)) -v s="$span" -v p="${QT_QPA_PLATFORM:-default}" \
    'BEGIN { printf "idle on %s: %.3f ms of CPU in %d s = %.4f%% of one core\n", p, ns / 1e6, s, ns / 1e7 / s }'
