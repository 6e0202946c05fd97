#!/usr/bin/env bash
# Writes src/startup_order.ld: the functions that a start of the program runs, which
# the program's link places side by side at the head of its code, so that a short
# run maps a few pages of code instead of one page here and there in megabytes.
#
# Usage: scripts/startup_order.sh [BUILD_DIR]   (default: build, a Release build)
#
# Runs the program under callgrind for command lines that go through the start-up
# path alone (the root command, the global flags, a group built, an error written)
# and lists every function of the program they reach. Needs valgrind. A function
# renamed since the list was written is simply not placed; run this again after
# changing what a start does.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin="$build/velmora-il-cli"
[ -x "$bin" ] || { echo "startup_order: $bin not found; build it first (Release)" >&2; exit 1; }
bin=$(realpath "$bin")
command -v valgrind >/dev/null || { echo "startup_order: valgrind is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

runs=("--version" "channel --json" "agent --json")
for i in "${!runs[@]}"; do
  # shellcheck disable=SC2086 # each entry is a command line of words
  env -i HOME="$work/home" PATH="$PATH" valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/run.$i" \
    "$bin" ${runs[$i]} >/dev/null 2>&1 || true
done

# callgrind_annotate's lines end in "file:function [object]"; the program's functions are
# those its symbol table defines (callgrind does not always name the program's object).
# A function's section is .text.<name>; a name with "'" is a recursion level of one
# already listed. A constructor or destructor is one function under two names (C1 and
# C2, D1 and D2), in the section of either: both are listed.
nm --defined-only "$bin" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | LC_ALL=C sort -u >"$work/defined"
functions=$(for out in "$work"/run.*; do
  callgrind_annotate --threshold=100 --inclusive=no "$out" 2>/dev/null | sed -nE 's/^.*[ :]([^ :]+) \[[^]]*\]$/\1/p'
done | sed "s/'[0-9]*$//" | LC_ALL=C sort -u | LC_ALL=C comm -12 - "$work/defined" | grep -v '^main$' |
  sed -E 'p; /C[12]E/ { s/C1E/C2E/; t; s/C2E/C1E/ }; /D[12]E/ { s/D1E/D2E/; t; s/D2E/D1E/ }' | LC_ALL=C sort -u)

{
  echo "/* The functions a start of the program runs, placed first in its code: written by"
  echo "   scripts/startup_order.sh from runs of: ${runs[*]}. */"
  echo "SECTIONS"
  echo "{"
  echo "  .text.startup_path :"
  echo "  {"
  echo "    *(.text.startup .text.startup.*)"
  sed 's/.*/    *(.text.&)/' <<<"$functions"
  echo "  }"
  echo "}"
  echo "INSERT BEFORE .text;"
} >src/startup_order.ld
echo "startup_order: $(wc -l <<<"$functions") functions in src/startup_order.ld"
