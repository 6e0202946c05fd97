#!/usr/bin/env bash
# Sets up, builds and runs every test: a release build, then the unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer (the end-to-end tests, which
# run the program as a whole, only in the release build).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=${VL_JOBS:-$(nproc)}  # a shared machine sets fewer

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVL_SANITIZE=ON -DVL_E2E_TESTS=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
