#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs each for SECONDS, seeded with
# the JSON test suite's documents. What a run adds to its corpus stays in a scratch
# directory of the build (tests/data is only read); an input that makes a target
# fail (a crash, a disagreement, a timeout) is kept in build-fuzz/artifacts, and the
# script exits non-zero. Without clang++ (libFuzzer is clang's) it says so and
# exits 0.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS}
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is not installed; the fuzz targets were not run"
  exit 0
fi
jobs=${VL_JOBS:-$(nproc)}  # a shared machine sets fewer
# An input that takes this long is a fault: the largest seed takes about two seconds.
timeout=20

CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVL_FUZZ=ON -DVL_UNITY_LAYERS=ON -DVL_TESTS=OFF -DVL_WERROR=ON >/dev/null
targets=(json_parse_fuzz json_paths_fuzz)
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"

seeds=(tests/data/json-test-suite/test_parsing tests/data/json-test-suite/test_transform)
# The targets are single-threaded: both run at once.
pids=()
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout="$timeout" -artifact_prefix="$artifacts/" \
    "$corpus" "${seeds[@]}" >"build-fuzz/$target.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed+=("${targets[$i]}")
    tail -n 40 "build-fuzz/${targets[$i]}.log" >&2
  fi
done
if ((${#failed[@]})); then
  echo "fuzz.sh: a fault found by ${failed[*]}; the inputs are in build-fuzz/artifacts" >&2
  exit 1
fi
echo "fuzz.sh: each target ran ${seconds} s without a fault"
