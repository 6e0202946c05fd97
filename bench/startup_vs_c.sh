#!/usr/bin/env bash
# Start-up of the program with every command registered, against a minimal
# dynamically linked C program (int main(){puts("x");}).
#
# Usage: bench/startup_vs_c.sh [BUILD_DIR]   (default: build, a Release build)
#
# Runs `--version` (the root alone is built), `channel --json` (a hidden group's
# handler: the root and that group are built, and it exits 2) and the baseline in
# interleaved rounds, so that drift of the
# machine hits all three alike, and reports the median wall time of each and its
# ratio to the baseline (target: within 1.5x). Needs hyperfine and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin="$build/velmora-il-cli"
[ -x "$bin" ] || { echo "startup_vs_c: $bin not found; build it first (Release)" >&2; exit 1; }
rounds=${ROUNDS:-10}
runs=${RUNS:-100}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
printf '#include <stdio.h>\nint main(void) { puts("x"); return 0; }\n' >"$work/minimal.c"
"${CC:-cc}" -O2 -o "$work/minimal" "$work/minimal.c"

names=(baseline version channel-json)
cmds=("$work/minimal" "$bin --version" "$bin channel --json")
for ((r = 0; r < rounds; r++)); do
  for i in "${!cmds[@]}"; do
    HOME="$work/home" hyperfine -N -i --warmup 10 --runs "$runs" --style none \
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
print(f"baseline (minimal C program): median {base:.3f} ms")
for name, label in (("version", "--version"), ("channel-json", "channel --json")):
    t = median_ms(name)
    verdict = "ok" if t <= 1.5 * base else "OVER TARGET"
    print(f"velmora-il-cli {label}: median {t:.3f} ms, {t / base:.2f}x baseline ({verdict}, target <= 1.5x)")
PY
