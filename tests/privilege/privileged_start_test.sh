#!/usr/bin/env bash
# The program given the port capability (cap_sys_rawio+p, as the README grants it), run
# as nobody with a Qt plugin injected through the environment that tries to take the
# capability, and a lib8255.so waiting in the current folder:
#   - the driver library is loaded with the capability in force, before the toolkit;
#   - the plugin never gets it;
#   - after start-up no thread holds any capability, and no-new-privileges is set;
#   - the library in the current folder is never loaded;
#   - KORVIX_CARD_LOCK does not move the card's lock.
# Needs root, setcap, setpriv and patchelf; skipped (77) otherwise. Runs on Xvfb where
# there is one (the xcb platform starts threads of its own), else offscreen.
set -euo pipefail
program=$1 plugins=$2 probe=$3
for tool in setcap setpriv patchelf; do
    command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "needs root to grant the capability"; exit 77; }
if readelf -d "$program" | grep -q 'libasan'; then
    echo "not meaningful in a sanitizer build: ASan's dlopen makes libasan the caller"; exit 77
fi

work=$(mktemp -d); xvfb=""
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/driver" "$work/cwd" "$work/plugins/generic" "$work/report" "$work/logs"
cp "$probe" "$work/driver/lib8255.so"
cp "$probe" "$work/cwd/lib8255.so"
cp "$plugins"/generic/*.so "$work/plugins/generic/"
cp "$program" "$work/with-driver"; cp "$program" "$work/as-built"
patchelf --set-rpath "$work/driver" "$work/with-driver"
chmod -R a+rX "$work"; chmod 1777 "$work/report"
if ! setcap cap_sys_rawio+p "$work/with-driver" 2>/dev/null; then
    echo "this file system does not keep file capabilities"; exit 77
fi
setcap cap_sys_rawio+p "$work/as-built"

platform=offscreen display=""
if command -v Xvfb >/dev/null; then
    # shellcheck source=tests/e2e/xvfb.sh
    source "$(dirname "$0")/../e2e/xvfb.sh"
    if start_xvfb "$work"; then platform=xcb display=$DISPLAY xvfb=$xvfb_pid; fi
fi
echo "platform: $platform"

fail=0
expect() { # what, condition status
    if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi
}

run() { # name, program, arguments...
    local name=$1 prog=$2; shift 2
    local report="$work/report/$name" log="$work/logs/$name"
    : >"$report"; chmod 666 "$report"
    (cd "$work/cwd" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH=/usr/bin:/bin DISPLAY="$display" QT_QPA_PLATFORM="$platform" \
        XDG_RUNTIME_DIR="$work/report" QT_PLUGIN_PATH="$work/plugins" \
        QT_QPA_GENERIC_PLUGINS=capgrab KORVIX_PROBE_REPORT="$report" "$prog" "$@") \
        >"$log" 2>&1 &
    local pid=$!
    sleep 3
    if ! kill -0 "$pid" 2>/dev/null; then
        # It ended on its own during start-up: say how, with what it said, and go on.
        local status=0
        wait "$pid" || status=$?
        expect "$name: still running after start-up (it ended with status $status)" 1
        echo "  its output:"; sed 's/^/    /' "$log"
        echo "  report:"; sed 's/^/    /' "$report"
        return
    fi
    local threads; threads=$(find "/proc/$pid/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l || true)
    local held; held=$(cat /proc/"$pid"/task/*/status 2>/dev/null |
        grep -E '^Cap(Inh|Prm|Eff|Amb):' | grep -v -c ':\s*0000000000000000$' || true)
    local nnp; nnp=$(cat /proc/"$pid"/task/*/status 2>/dev/null | grep -c '^NoNewPrivs:\s*0$' || true)
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
    echo "$name: $threads threads; report:"; sed 's/^/    /' "$report"
    expect "$name: still running after start-up" "$([ "$threads" -ge 1 ]; echo $?)"
    expect "$name: no thread holds any capability" "$([ "$held" -eq 0 ]; echo $?)"
    expect "$name: no-new-privileges on every thread" "$([ "$nnp" -eq 0 ]; echo $?)"
    expect "$name: the plugin was loaded and refused" \
        "$(grep -q '^plugin load: refused' "$report" && ! grep -q 'got CAP' "$report"; echo $?)"
    expect "$name: nothing loaded from the current folder" \
        "$(! grep -q "$work/cwd" "$report"; echo $?)"
}

run with-driver "$work/with-driver"
expect "with-driver: the library loaded first, with the capability in force" \
    "$(grep -q "^driver loaded from $work/driver/lib8255.so: effective=1" "$work/report/with-driver"; echo $?)"
run as-built "$work/as-built"
run simulated "$work/with-driver" --simulated
expect "simulated: no driver library loaded" "$(! grep -q '^driver' "$work/report/simulated"; echo $?)"

# With the capability the environment cannot move the card's lock elsewhere.
(cd "$work/cwd" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH=/usr/bin:/bin KORVIX_CARD_LOCK="$work/report/chosen.lock" \
    "$work/with-driver" check --json "$work/report/check.json") >/dev/null 2>&1 || true
expect "secure mode: the check ran and KORVIX_CARD_LOCK was not read" \
    "$([ -s "$work/report/check.json" ] && [ ! -e "$work/report/chosen.lock" ]; echo $?)"
exit $fail
