#!/usr/bin/env bash
# Sets everything up, builds, and starts the tester. Without a card driver library it
# runs on its built-in simulated card.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVIX_BUILD_TESTS=OFF
cmake --build build/release
exec build/release/bin/korvix-card-tester "$@"
