#!/usr/bin/env bash
# Coin-room matches played through one velmora-server by velmora-load bots, all at once, to
# their end. Prints the bots' figures (JSON) and what the server spent: CPU time and resident
# memory per match and per connection, counted from the moment every bot has signed in (the
# password hashing of the sign-ins is shown apart).
#
#   bash tools/bench/load_bench.sh [BUILD_DIR] [MATCHES] [GAME] [more velmora-load options...]
#   bash tools/bench/load_bench.sh build 200 ludo
#   bash tools/bench/load_bench.sh build 200 snakes --pace 1000-2000 --time-limit 1800
#
# Everything stays on loopback; the server's store lives in a temporary folder.
set -euo pipefail
build=${1:-build}
matches=${2:-200}
game=${3:-ludo}
shift $(($# < 3 ? $# : 3))

for p in "$build/velmora-server" "$build/velmora-load"; do
  [ -x "$p" ] || { echo "no $p: build it first (cmake --build $build)" >&2; exit 2; }
done

dir=$(mktemp -d)
server=""
sampler=""
cleanup() {
  [ -n "$sampler" ] && kill "$sampler" 2>/dev/null || true
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
    kill -TERM "$server"; wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

"$build/velmora-server" --data "$dir/store" --listen 127.0.0.1:0 >"$dir/server.out" 2>"$dir/server.err" &
server=$!
port=""
for _ in $(seq 1 200); do
  port=$(sed -n 's|.*listening on ws://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$dir/server.out" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "velmora-server did not start:" >&2; cat "$dir/server.err" >&2; exit 1; }

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$server/stat"; }  # user + system
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$server/status"; }

idle_rss=$(rss_kib)
start_ticks=$(cpu_ticks)

timer=()
[ -x /usr/bin/time ] && timer=(/usr/bin/time -o "$dir/load.time" -f "%U %S %M")
"${timer[@]}" "$build/velmora-load" --server "ws://127.0.0.1:$port" --matches "$matches" --concurrency "$matches" --seats 4 \
  --game "$game" --json --ready-file "$dir/ready" --time-limit 900 --threads 4 "$@" >"$dir/load.json" &
load=$!

# From the moment play begins: the server's CPU time, and its resident memory sampled
# every 50 ms (its peak over the sign-ins would be the password hashing's, not the matches').
while [ ! -e "$dir/ready" ] && kill -0 "$load" 2>/dev/null; do sleep 0.02; done
ready_ticks=$(cpu_ticks)
ready_rss=$(rss_kib)
(
  peak=$ready_rss
  while kill -0 "$load" 2>/dev/null; do
    r=$(rss_kib 2>/dev/null || echo 0)
    [ "$r" -gt "$peak" ] && peak=$r && echo "$peak" >"$dir/peak"
    sleep 0.05
  done
) &
sampler=$!
code=0
wait "$load" || code=$?
end_ticks=$(cpu_ticks)
wait "$sampler" 2>/dev/null || true
sampler=""
peak_rss=$(cat "$dir/peak" 2>/dev/null || echo "$ready_rss")

cat "$dir/load.json"
connections=$(sed -n 's/.*"connections": \([0-9]*\).*/\1/p' "$dir/load.json" | head -n 1)
finished=$(sed -n 's/.*"matches_finished": \([0-9]*\).*/\1/p' "$dir/load.json" | head -n 1)
play_s=$(sed -n 's/.*"play_s": \([0-9.]*\).*/\1/p' "$dir/load.json" | head -n 1)
connections=${connections:-0}
finished=${finished:-0}

awk -v t="$ticks" -v s0="$start_ticks" -v s1="$ready_ticks" -v s2="$end_ticks" -v idle="$idle_rss" \
    -v ready="$ready_rss" -v peak="$peak_rss" -v m="$finished" -v c="$connections" -v p="${play_s:-0}" 'BEGIN {
  signin = (s1 - s0) / t; play = (s2 - s1) / t
  printf "server: sign-ins %.2f s CPU for %d connections (%.1f ms each)\n", signin, c, c ? signin * 1000 / c : 0
  printf "server: play %.2f s CPU over %.1f s (%.0f%% of one core)\n", play, p, p ? play * 100 / p : 0
  if (m) printf "server: %.1f ms CPU per match\n", play * 1000 / m
  if (c) printf "server: %.2f ms CPU per connection\n", play * 1000 / c
  printf "server: resident %.1f MiB idle, %.1f MiB with every bot signed in, %.1f MiB at the peak of play\n", idle / 1024, ready / 1024, peak / 1024
  if (c) printf "server: %.1f KiB per connection (signed in, idle)\n", (ready - idle) / c
  if (m) printf "server: %.1f KiB per match (peak of play over signed-in)\n", (peak - ready) / m
}'
if [ -s "$dir/load.time" ]; then
  awk '{ printf "bots: %.2f s CPU in all, %.1f MiB resident at the peak\n", $1 + $2, $3 / 1024 }' "$dir/load.time"
fi
exit "$code"
