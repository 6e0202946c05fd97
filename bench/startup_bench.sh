#!/usr/bin/env bash
# Start-up cost of the program against a minimal C++ program that prints one line.
#
# Usage: bench/startup_bench.sh [BUILD_DIR]   (default: build, a Release build)
#
# Runs `--version` and `--help` and the baseline in interleaved rounds (so drift of
# the machine hits all three alike), reports the median wall time of each and the
# ratio to the baseline (target: within 2x), then the peak resident memory of each
# program (target: under 8 MiB). Needs hyperfine, /usr/bin/time and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin="$build/velmora-il-cli"
[ -x "$bin" ] || { echo "startup_bench: $bin not found; build it first (Release)" >&2; exit 1; }
rounds=${ROUNDS:-8}
runs=${RUNS:-50}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home"

cat >"$work/minimal.cpp" <<'CPP'
#include <cstdio>
int main() { std::puts("velmora-il-cli 1.0.0"); }
CPP
"${CXX:-c++}" -O2 -o "$work/minimal" "$work/minimal.cpp"

names=(baseline version help)
cmds=("$work/minimal" "$bin --version" "$bin --help")
for ((r = 0; r < rounds; r++)); do
  for i in "${!cmds[@]}"; do
    HOME="$home" hyperfine -N --warmup 20 --runs "$runs" --style none \
      --export-json "$work/${names[$i]}-$r.json" "${cmds[$i]}" >/dev/null 2>&1
  done
done

python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
def median_ms(name):
    times = []
    for r in range(rounds):
        with open(f"{work}/{name}-{r}.json") as f:
            times += json.load(f)["results"][0]["times"]
    return statistics.median(times) * 1000
base = median_ms("baseline")
print(f"baseline (minimal C++ program): median {base:.3f} ms")
for name in ("version", "help"):
    t = median_ms(name)
    verdict = "ok" if t <= 2 * base else "OVER TARGET"
    print(f"velmora-il-cli --{name}: median {t:.3f} ms, {t / base:.2f}x baseline ({verdict}, target <= 2x)")
PY

peak_kib() { HOME="$home" /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }
limit=8192
for args in "--version" "--help"; do
  kib=$(peak_kib "$bin" $args)
  verdict=ok
  [ "$kib" -lt "$limit" ] || verdict="OVER TARGET"
  echo "velmora-il-cli $args: peak RSS $kib KiB ($verdict, target < $limit KiB)"
done
echo "baseline: peak RSS $(peak_kib "$work/minimal") KiB"
