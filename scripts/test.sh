#!/usr/bin/env bash
# Sets everything up and runs the whole test suite:
#   1. the build with warnings as errors, and every test;
#   2. the same suite built again with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. memcheck of the card logic and driver binding tests;
#   4. the address parser's fuzzer for a minute from its seed corpus;
#   5. the benchmarks, each run once briefly so they cannot rot;
#   6. the source formatting.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang libclang-rt-14-dev valgrind clang-format
jobs=$(nproc)
step() { printf '\n=== %s\n' "$*"; }

step "build and test"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVIX_WERROR=ON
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
    -artifact_prefix=build/fuzz/ build/fuzz/corpus tests/fuzz/corpus 2>&1 | tail -n 4

step "benchmarks, once each"
QT_QPA_PLATFORM=offscreen build/test/bench/beat_bench 3

step "formatting"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

step "all passed"
