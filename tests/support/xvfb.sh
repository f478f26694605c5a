# Sourced by every test that needs an X server. start_xvfb FOLDER [WIDTHxHEIGHT] starts a
# fresh Xvfb, at 1024x768 unless told, on a display number the server picks itself
# (-displayfd), so that tests run side by side never take the same one; it exports
# DISPLAY, leaves the server's process in xvfb_pid, and returns 1, saying why, when no
# server came up.
start_xvfb() {
    local folder=$1 size=${2:-1024x768} number=""
    # Its output apart from the test's: a server left behind must not hold the test's pipe.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -ac \
        3>"$folder/xvfb-display" >"$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        read -r number <"$folder/xvfb-display" || true
        [ -n "$number" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$number" ]; then
        echo "Xvfb did not start:"; sed 's/^/    /' "$folder/xvfb.log"
        kill "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
        return 1
    fi
    export DISPLAY=:$number
}
