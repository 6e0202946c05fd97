#!/usr/bin/env bash
# `search` of a rare word as a whole process against the sqlite3 shell running the
# same full-text query on the same mirror (target: within 1.2x), the two taking
# turns so that the machine's load falls on both alike.
#
# Usage: bench/search_vs_sqlite3.sh MIRROR [WORD [ROUNDS]]
#   MIRROR: a mirror of 1,000,000 rows, as store_search_bench builds it in $VL_BENCH_DB
#   WORD:   default kakadox (562 matches in that mirror)
# Needs sqlite3; the program is build/velmora-il-cli or $VL_BENCH_BINARY.
set -euo pipefail
db=$1
word=${2:-kakadox}
rounds=${3:-20}
cli=${VL_BENCH_BINARY:-$(dirname "$0")/../build/velmora-il-cli}
sql="SELECT r.data FROM resources r JOIN resources_fts f ON r.id = f.id AND r.resource_type = f.resource_type
WHERE resources_fts MATCH '\"$word\"' ORDER BY f.rank LIMIT 50;"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
now() { date +%s%N; }
program=() shell=()
for ((i = 0; i < rounds; i++)); do
  t0=$(now)
  HOME=$home VELMORA_BASE_URL=http://127.0.0.1:9 "$cli" search "$word" --db "$db" --data-source local >/dev/null 2>&1
  t1=$(now)
  sqlite3 "$db" "$sql" >/dev/null
  t2=$(now)
  program+=($(((t1 - t0) / 1000))) shell+=($(((t2 - t1) / 1000)))
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
p=$(median "${program[@]}") s=$(median "${shell[@]}")
awk -v p="$p" -v s="$s" 'BEGIN { printf "search %.1f ms, sqlite3 shell %.1f ms: %.2fx (target <= 1.20)\n", p / 1000, s / 1000, p / s }'
