#!/usr/bin/env bash
# Sets everything up and runs the whole test suite:
#   1. the build with warnings as errors, and every test;
#   2. the same suite built again with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. memcheck of the card logic and driver binding tests;
#   4. the address parser's fuzzer for a minute from its seed corpus;
#   5. the 32-bit Windows program and its installer (scripts/build-windows.sh), tested
#      under wine;
#   6. the Debian package: built, checked, installed (with apt on CI, staged in the build
#      tree elsewhere) and driven end to end on Xvfb with xdotool;
#   7. the benchmarks, each run once briefly so they cannot rot;
#   8. the source formatting.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang libclang-rt-14-dev valgrind clang-format libcap2-bin binutils \
    xvfb xdotool imagemagick appstream desktop-file-utils dpkg-dev libxtst-dev poppler-utils \
    sigrok-cli dbus-daemon openbox x11-utils lintian strace fusefat dosfstools
jobs=$(nproc)
step() { printf '\n=== %s\n' "$*"; }

step "build and test"
# A real JUnit reader for the Card Check's XML, from the npm registry where npm is here.
if command -v npm >/dev/null && [ ! -x build/test/node/node_modules/.bin/junit2json ]; then
    npm install --silent --no-audit --no-fund --prefix build/test/node junit2json@4.0.0 ||
        echo "junit2json could not be installed; the JUnit XML is then checked without it"
fi
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVIX_WERROR=ON -DKORVIX_BUILD_BENCH=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test -j "$jobs" --output-on-failure

step "AddressSanitizer and UndefinedBehaviorSanitizer"
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVIX_WERROR=ON \
    -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san"
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build/sanitize -j "$jobs" --output-on-failure

step "memcheck"
memcheck() { valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect "$@"; }
memcheck build/test/tests/card_tests --gtest_brief=1
LD_LIBRARY_PATH=build/test/tests/fake_drivers memcheck build/test/tests/binding_tests --gtest_brief=1

step "fuzzing the address parser for 60 s"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVIX_BUILD_GUI=OFF -DKORVIX_FUZZ=ON -DKORVIX_WERROR=ON
cmake --build build/fuzz -j "$jobs" --target address_fuzz
rm -rf build/fuzz/corpus && mkdir -p build/fuzz/corpus
build/fuzz/tests/address_fuzz -max_total_time=60 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ build/fuzz/corpus tests/fuzz/corpus 2>&1 | tail -n 8

step "32-bit Windows program, tested under wine"
scripts/build-windows.sh

step "Debian package, installed and driven end to end"
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKORVIX_BUILD_TESTS=OFF -DKORVIX_WERROR=ON
cmake --build build/package -j "$jobs"
(cd build/package && cpack)
# Debian's own checker: no error and no warning (informational and pedantic tags are
# shown; the README names any that stay).
lintian --info --pedantic --fail-on error,warning build/package/korvix-card-tester_*.deb
tests/install/package_notes_test.sh . build/package/korvix-card-tester_*.deb
appstreamcli validate --no-net data/com.korvix.CardTester.metainfo.xml
desktop-file-validate data/com.korvix.CardTester.desktop
deb=$(ls "$PWD"/build/package/korvix-card-tester_*.deb)
dpkg-deb -f "$deb" Depends
if [ "${CI:-}" = true ]; then
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --reinstall "$deb"
    program=/usr/bin/korvix-card-tester
else
    rm -rf build/stage && DESTDIR="$PWD/build/stage" cmake --install build/package >/dev/null
    program=$PWD/build/stage/usr/bin/korvix-card-tester
fi
"$program" --version
tests/e2e/e2e_test.sh "$program" "$PWD/build/test/tests/recording_driver" "$PWD/build/e2e-artifacts"
tests/e2e/window_manager_test.sh "$program" "$PWD/build/e2e-artifacts"

step "benchmarks, once each"
bench/run_all.sh --quick build/test

step "formatting"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

step "all passed"
