#!/bin/bash
# Compares a one-request process (client_oneshot_bench, or the program itself with
# --binary "CMD ARGS") with `curl -s` fetching the same URL from a local server.
# Usage: bench/client_oneshot.sh BUILD_DIR [RUNS] [--binary "command words"]
set -euo pipefail
build=${1:?build directory}
runs=${2:-300}
binary_cmd=${4:-}
tmp=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/www/v2/agent" "$tmp/home"
echo '{"id":"a1","name":"Agent","active":true}' > "$tmp/www/v2/agent/a1"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 "$port" --directory "$tmp/www" >/dev/null 2>&1 &
server_pid=$!
until curl -s -o /dev/null "http://127.0.0.1:$port/v2/agent/a1"; do sleep 0.05; done

export HOME="$tmp/home" VELMORA_BASE_URL="http://127.0.0.1:$port" VELMORA_API_TOKEN=bench-token-123456
url="$VELMORA_BASE_URL/v2/agent/a1"
ours=("$build/bench/client_oneshot_bench" /v2/agent/a1)
[ -n "$binary_cmd" ] && read -r -a ours <<< "$binary_cmd"

# Runs alternate, so that machine load affects both sides alike.
t_curl=0 t_ours=0
for ((i = 0; i < runs; i++)); do
  s=$(date +%s%N); curl -s -H "Authorization: Bearer $VELMORA_API_TOKEN" "$url" >/dev/null; e=$(date +%s%N)
  t_curl=$((t_curl + e - s))
  s=$(date +%s%N); "${ours[@]}" >/dev/null; e=$(date +%s%N)
  t_ours=$((t_ours + e - s))
done
awk -v c="$t_curl" -v o="$t_ours" -v n="$runs" 'BEGIN {
  printf "curl -s: %.2f ms/run  ours: %.2f ms/run  ratio: %.2f\n", c/n/1e6, o/n/1e6, o/c }'
