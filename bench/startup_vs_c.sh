#!/usr/bin/env bash
# Start-up of the program with every command registered, against a minimal
# dynamically linked C program (int main(){puts("x");}).
#
# Usage: bench/startup_vs_c.sh [BUILD_DIR]   (default: build, a Release build)
#
# Runs `--version` (the root alone is built), `channel --json` (a hidden group's
# handler: the root and that group are built, and it exits 2) and the baseline
# one after the other, run by run, so that drift of the machine hits all three
# alike, and reports the median wall time of each (spawn to exit, output to
# /dev/null) and its ratio to the baseline (target: within 1.8x). Needs a C
# compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin="$build/velmora-il-cli"
[ -x "$bin" ] || { echo "startup_vs_c: $bin not found; build it first (Release)" >&2; exit 1; }
runs=${RUNS:-2000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
printf '#include <stdio.h>\nint main(void) { puts("x"); return 0; }\n' >"$work/minimal.c"
"${CC:-cc}" -O2 -o "$work/minimal" "$work/minimal.c"

# The driver: each round spawns every command once, in turn, after 20 rounds of warm-up.
cat >"$work/interleave.c" <<'C'
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static int byValue(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  /* runs, then a label and a command line (words split at blanks) per command */
  int runs = atoi(argv[1]), count = (argc - 2) / 2;
  char* labels[8];
  char* args[8][8];
  for (int c = 0; c < count && c < 8; ++c) {
    labels[c] = argv[2 + 2 * c];
    int n = 0;
    for (char* word = strtok(argv[3 + 2 * c], " "); word && n < 7; word = strtok(NULL, " ")) args[c][n++] = word;
    args[c][n] = NULL;
  }
  double* times = calloc((size_t)runs * count, sizeof(double));
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (int r = -20; r < runs; ++r) {
    for (int c = 0; c < count; ++c) {
      struct timespec a, b;
      pid_t pid;
      int status;
      clock_gettime(CLOCK_MONOTONIC, &a);
      if (posix_spawn(&pid, args[c][0], &quiet, NULL, args[c], environ) != 0) return 1;
      waitpid(pid, &status, 0);
      clock_gettime(CLOCK_MONOTONIC, &b);
      if (r >= 0) times[(size_t)c * runs + r] = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
    }
  }
  double base = 0;
  for (int c = 0; c < count; ++c) {
    qsort(times + (size_t)c * runs, runs, sizeof(double), byValue);
    double median = times[(size_t)c * runs + runs / 2];
    if (c == 0) {
      base = median;
      printf("baseline (minimal C program): median %.3f ms\n", median);
    } else {
      printf("velmora-il-cli %s: median %.3f ms, %.2fx baseline (%s, target <= 1.8x)\n", labels[c], median,
             median / base, median <= 1.8 * base ? "ok" : "OVER TARGET");
    }
  }
  return 0;
}
C
"${CC:-cc}" -O2 -o "$work/interleave" "$work/interleave.c"

HOME="$work/home" "$work/interleave" "$runs" \
  baseline "$work/minimal" \
  --version "$bin --version" \
  "channel --json" "$bin channel --json"
