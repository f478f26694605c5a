#!/usr/bin/env bash
# Builds the 32-bit Windows program and its installer on Debian, and tests them under wine:
#   1. installs what it needs with apt-get (the i686 mingw-w64 toolchain, wine, NSIS, Xvfb);
#   2. cross-builds, optimised and without frame pointers (a caller and a library that
#      disagree on who pops the arguments then crash at once instead of being repaired by
#      the frame pointer), warnings as errors, the C++ runtime linked in statically;
#   3. runs the Windows tests under wine, on an Xvfb of their own for those with windows,
#      and the Windows benchmarks once each, briefly;
#   4. packs the installer with CPack's NSIS generator and leaves it in build/;
#   5. installs it silently into a fresh wine prefix and drives the installed program end
#      to end on Xvfb (tests/win32/e2e_test.sh), screenshots into build/e2e-artifacts/.
# Wine keeps one prefix per purpose under build/ (the first start of a prefix is slow), and
# is told not to look for its .NET and HTML engines, which nothing here uses and whose
# absence it would otherwise ask about in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDLLOVERRIDES="mscoree,mshtml="
scripts/setup.sh g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 wine wine32:i386 nsis \
    xvfb xdotool x11-utils imagemagick icoutils
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
tree=build/win32

cmake -S . -B "$tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-fomit-frame-pointer \
    -DKORVIX_GTEST_FROM_SOURCE=ON -DKORVIX_WERROR=ON
cmake --build "$tree" -j "$jobs"

# shellcheck source=tests/support/xvfb.sh
source tests/support/xvfb.sh
display_dir=$(mktemp -d)
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$display_dir"; }
trap cleanup EXIT
start_xvfb "$display_dir"
(
    export WINEDEBUG=-all WINEPREFIX="$PWD/build/wine-prefix"
    ctest --test-dir "$tree" --output-on-failure
    # The Windows benchmarks, once each and briefly, so they cannot rot
    # (docs/performance.md has their figures).
    wine "$tree/bench/win32/win32_beat_bench.exe" 3
    wine "$tree/bench/win32/start_bench.exe" "$(winepath -w "$tree/src/win32_app/korvix-card-tester.exe")" \
        "$(winepath -w "$tree/bench/win32/minimal_window.exe")" 1
)

rm -f "$tree"/korvix-card-tester-*-win32.exe
(cd "$tree" && cpack -G NSIS >/dev/null)
installer=$(ls "$tree"/korvix-card-tester-*-win32.exe)
cp "$installer" build/
echo "installer: build/$(basename "$installer") ($(stat -c %s "$installer") bytes)"

tests/win32/e2e_test.sh "build/$(basename "$installer")" "$tree/tests" build/wine-e2e build/e2e-artifacts
