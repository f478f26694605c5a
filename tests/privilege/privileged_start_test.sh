#!/usr/bin/env bash
# The program given the port capability (cap_sys_rawio+p, as the README grants it), run
# as nobody with a Qt plugin named through the environment that tries to take the
# capability, a stand-in lib8255.so that asks for the card's ports as it loads and starts
# a helper program at its first call, and another lib8255.so waiting in the current folder:
#   - the card's lock is taken before the library is loaded, and the library is loaded with
#     the capability in force, before the toolkit; a tester the lock refuses loads nothing;
#   - the toolkit's plugin variables are gone before it starts (the plugin is never
#     loaded, where a program without the capability does load it), and no session bus is
#     started;
#   - after start-up no thread holds any capability, and no-new-privileges is set;
#   - the ports are given back in the helper before it runs, and when the check ends;
#   - the library in the current folder is never loaded;
#   - KORVIX_CARD_LOCK does not move the card's lock.
# Needs root, setcap, setpriv and patchelf; skipped (77) otherwise. The port give-backs are
# read from strace where it is installed. Runs on Xvfb where there is one (the xcb
# platform starts threads of its own), else offscreen.
set -euo pipefail
program=$1 plugins=$2 probe=$3
# The program's modules (its windows): where it is installed, as built, and where a copy of
# the program one folder down finds them outside secure mode.
installed_modules=$4 built_modules=$5 module_dir=$6
for tool in setcap setpriv patchelf; do
    command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "needs root to grant the capability"; exit 77; }
if readelf -d "$program" | grep -q 'libasan'; then
    echo "not meaningful in a sanitizer build: ASan's dlopen makes libasan the caller"; exit 77
fi

work=$(mktemp -d); xvfb="" holder=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/driver" "$work/cwd" "$work/plugins/generic" "$work/report" "$work/logs"
cp "$probe" "$work/driver/lib8255.so"
cp "$probe" "$work/cwd/lib8255.so"
cp "$plugins"/generic/*.so "$work/plugins/generic/"
mkdir -p "$work/bin" "$work/$module_dir"
cp "$built_modules"/*.so "$work/$module_dir/"
cp "$program" "$work/bin/with-driver"; cp "$program" "$work/bin/as-built"; cp "$program" "$work/bin/unprivileged"
patchelf --set-rpath "$work/driver" "$work/bin/with-driver"
chmod -R a+rX "$work"; chmod 1777 "$work/report"
if ! setcap cap_sys_rawio+p "$work/bin/with-driver" 2>/dev/null; then
    echo "this file system does not keep file capabilities"; exit 77
fi
setcap cap_sys_rawio+p "$work/bin/as-built"

platform=offscreen display=""
if command -v Xvfb >/dev/null; then
    # shellcheck source=tests/support/xvfb.sh
    source "$(dirname "$0")/../support/xvfb.sh"
    if start_xvfb "$work"; then platform=xcb display=$DISPLAY xvfb=$xvfb_pid; fi
fi
echo "platform: $platform"

fail=0
expect() { # what, condition status
    if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi
}

# In secure mode the windows' module is loaded only from the folder it is installed in:
# there, in a mount namespace of the run's own, the build's modules are shown.
installed=("$(dirname "$0")/../support/with_installed_modules.sh" "$installed_modules" "$built_modules")
if ! "${installed[@]}" true; then
    echo "the modules cannot be shown at $installed_modules here: the windows run without them"
    installed=()
fi
as_nobody() { # becomes a command run in the current folder as nobody, with a cleared environment
    cd "$work/cwd" && exec "${installed[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin "$@"
}

run() { # name, plugin expected (loaded/never), program, arguments...
    local name=$1 plugin=$2 prog=$3; shift 3
    local report="$work/report/$name" log="$work/logs/$name"
    : >"$report"; chmod 666 "$report"
    (as_nobody DISPLAY="$display" QT_QPA_PLATFORM="$platform" \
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
    [ -s "$log" ] && { echo "  its output:"; sed 's/^/    /' "$log"; }
    expect "$name: still running after start-up" "$([ "$threads" -ge 1 ]; echo $?)"
    expect "$name: no thread holds any capability" "$([ "$held" -eq 0 ]; echo $?)"
    expect "$name: no-new-privileges on every thread" "$([ "$nnp" -eq 0 ]; echo $?)"
    if [ "$plugin" = loaded ]; then
        expect "$name: outside secure mode the plugin is loaded (and gets nothing)" \
            "$(grep -q '^plugin load: refused' "$report" && ! grep -q 'got CAP' "$report"; echo $?)"
    else
        expect "$name: the plugin variables were removed: the plugin was never loaded" \
            "$(! grep -q '^plugin' "$report"; echo $?)"
    fi
    expect "$name: nothing loaded from the current folder" \
        "$(! grep -q "$work/cwd" "$report"; echo $?)"
}

# In secure mode the card's lock is the machine's own. A tester elsewhere on this machine
# (another test run) may hold it for a while: wait for it, rather than fail for that.
lock=/run/lock/korvix-card-tester.lock
[ -d /run/lock ] || lock=/tmp/korvix-card-tester.lock
lock_free() {
    for _ in $(seq 200); do
        [ -e "$lock" ] || return 0
        (as_nobody flock -n "$lock" true) 2>/dev/null && return 0
        sleep 0.1
    done
    echo "the card's lock $lock stayed held: $(grep FLOCK /proc/locks || true)"
}

lock_free
run with-driver never "$work/bin/with-driver"
expect "with-driver: the library loaded first, with the capability in force" \
    "$(grep -q "^driver loaded from $work/driver/lib8255.so: effective=1" "$work/report/with-driver"; echo $?)"
run as-built never "$work/bin/as-built"
run simulated never "$work/bin/with-driver" --simulated
expect "simulated: no driver library loaded" "$(! grep -q '^driver' "$work/report/simulated"; echo $?)"
# The same plugin, named the same way, for a program without the capability: it is
# loaded, so "never loaded" above is the variables' removal, not a plugin that cannot load.
run unprivileged loaded "$work/bin/unprivileged"

# In secure mode the modules beside the program are never taken, though they are there.
if [ ! -e "$installed_modules/libkorvix_window_module.so" ]; then
    status=0
    out=$(cd "$work/cwd" && setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin \
        QT_QPA_PLATFORM=offscreen "$work/bin/as-built" --simulated 2>&1) || status=$?
    expect "secure mode: the windows come only from $installed_modules, not from beside the program" \
        "$([ "$status" -eq 1 ] && grep -q "$installed_modules/libkorvix_window_module.so could not be loaded" <<<"$out"; echo $?)"
fi

# The headless check, traced where strace is installed.
trace=()
if command -v strace >/dev/null; then
    trace=(strace -f -qq -e trace=ioperm,iopl,execve -o "$work/logs/trace")
else
    echo "strace is not installed: the ports given back are not traced"
fi
# Another tester holds the card: the check is refused, and no library is loaded.
: >"$work/report/refused"; chmod 666 "$work/report/refused"
# flock -o: the lock stays with flock itself, and goes when it is ended.
lock_free
(as_nobody flock -o "$lock" sleep 30) >/dev/null 2>&1 &
holder=$!
for _ in $(seq 50); do [ -n "$(pgrep -P "$holder" sleep)" ] && break; sleep 0.1; done
status=0
(as_nobody KORVIX_PROBE_REPORT="$work/report/refused" "$work/bin/with-driver" check) \
    >"$work/logs/refused" 2>&1 || status=$?
pkill -P "$holder" sleep 2>/dev/null || true; wait "$holder" 2>/dev/null || true; holder=""
expect "lock held elsewhere: not tested (exit 3), the holder named" \
    "$([ "$status" -eq 3 ] && grep -q 'in use by flock (process' "$work/logs/refused"; echo $?)"
expect "lock held elsewhere: the driver library was never loaded" \
    "$(! grep -q '^driver' "$work/report/refused"; echo $?)"
sed 's/^/    /' "$work/logs/refused"

# The card free: the check runs; KORVIX_CARD_LOCK cannot move the card's lock elsewhere.
lock_free
: >"$work/report/check"; chmod 666 "$work/report/check"
status=0
"${trace[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin \
    KORVIX_CARD_LOCK="$work/report/chosen.lock" KORVIX_PROBE_REPORT="$work/report/check" \
    QT_PLUGIN_PATH="$work/plugins" \
    "$work/bin/with-driver" check --json "$work/report/check.json" >"$work/logs/check" 2>&1 || status=$?
echo "check: exit $status; report:"; sed 's/^/    /' "$work/report/check"
expect "secure mode: the check ran and KORVIX_CARD_LOCK was not read" \
    "$([ -s "$work/report/check.json" ] && [ ! -e "$work/report/chosen.lock" ]; echo $?)"
# A kernel built without ioperm (CONFIG_X86_IOPL_IOPERM unset) refuses every grant.
expect "check: the record says the kernel's claims could not be read (hidden from nobody)" \
    "$(python3 -c "import json,sys; j=json.load(open(sys.argv[1])); sys.exit(0 if j['note'].startswith('kernel claims could not be read') else 1)" "$work/report/check.json"; echo $?)"
expect "check: the library asked for its ports with the capability in force" \
    "$(grep -q '^driver loaded from .*: effective=1' "$work/report/check" &&
       grep -Eq '^ports asked for at load: (granted|Function not implemented)$' "$work/report/check"; echo $?)"
expect "check: the toolkit's plugin path was removed before the first card call" \
    "$(grep -q '^environment QT_PLUGIN_PATH: (unset)' "$work/report/check"; echo $?)"
expect "check: no session bus can be started (DBUS_SESSION_BUS_ADDRESS=disabled:)" \
    "$(grep -q '^environment DBUS_SESSION_BUS_ADDRESS: disabled:$' "$work/report/check"; echo $?)"
expect "check: the library's helper was started" "$(grep -q '^helper started: yes' "$work/report/check"; echo $?)"
if [ ${#trace[@]} -gt 0 ]; then
    # The program is the process that executed with-driver; the helper, the one that
    # executed /bin/true. In each, the calls in order.
    main=$(awk -v p="$work/bin/with-driver" 'index($0, "execve(\"" p "\"") && / = 0$/ {print $1; exit}' "$work/logs/trace")
    helper=$(awk 'index($0, "execve(\"/bin/true\"") {print $1; exit}' "$work/logs/trace")
    calls() { awk -v p="$1" '$1 == p {sub(/^[0-9]+ +/, ""); sub(/ *= .*/, ""); print}' "$work/logs/trace" |
        grep -E '^(ioperm|iopl|execve)'; }
    main_calls=$(calls "$main" | grep -v '^execve' | tr '\n' ';')
    helper_calls=$(calls "$helper" | sed 's/^\(execve("[^"]*"\).*/\1/' | tr '\n' ';')
    echo "traced: the program $main_calls the helper $helper_calls"
    expect "check: the ports granted at load, and given back when the card was let go" \
        "$(grep -Eq '^ioperm\(0x300, 0x23, 1\);(.*;)?ioperm\(0, 0x10000, 0\);iopl\(0\);$' <<<"$main_calls"; echo $?)"
    expect "check: the helper gave the ports back before it ran another program" \
        "$(grep -Eq '^ioperm\(0, 0x10000, 0\);iopl\(0\);execve\("/bin/true";$' <<<"$helper_calls"; echo $?)"
fi
exit $fail
