#!/usr/bin/env bash
# Sets up, builds and runs every test: a release build; the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer (the end-to-end tests, which run the
# program as a whole, only in the release build); the tests of the threaded layers
# under ThreadSanitizer; a short run of each fuzz target; the layout of every C++
# file against .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=${VL_JOBS:-$(nproc)}  # a shared machine sets fewer

# Warnings fail the build here, not in a user's build with another compiler. The
# benchmarks are compiled so that they cannot rot, but not run.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVL_WERROR=ON -DVL_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

# A sanitizer's start-up costs about half a second a process: each test executable
# runs as a few shards rather than one process per test case. Line tables alone are
# debug information enough for a sanitizer's report, and compile faster than full;
# so do each layer's files compiled together.
sanitized=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVL_UNITY_LAYERS=ON -DVL_E2E_TESTS=OFF
           -DVL_TEST_SHARDS=8 -DVL_WERROR=ON)

cmake -S . -B build-asan "${sanitized[@]}" -DVL_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600

threaded=(client cli commands_sync)
cmake -S . -B build-tsan "${sanitized[@]}" -DVL_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target "${threaded[@]/%/_tests}"
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 600 -L "^($(IFS='|'; echo "${threaded[*]}"))\$"

# A short run of each fuzz target (where clang is installed).
./scripts/fuzz.sh 15

# Every C++ file as .clang-format lays it out (`clang-format -i FILE...` rewrites
# those it names).
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
