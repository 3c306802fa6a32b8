#!/usr/bin/env bash
# The game service as several instances under load: one private PostgreSQL, one redis-server
# and two velmora-server instances, each in a temporary folder on a loopback port, played by
# velmora-load bots spread over both instances. Prints, for every run, the bots' figures and
# what each part spent: the instances' CPU and memory per match and per connection (from
# /proc), Redis's memory and operations a second (INFO), PostgreSQL's ledger writes and
# transactions a second, and the coins of every account before and after (from PostgreSQL).
#
#   bash tools/bench/cluster_bench.sh [options] SCENARIO...
#
# Scenarios, run one after the other on the same cluster and the same bots:
#   paced    MATCHES four-seat matches at once, at a person's pace, every one to its end
#   knee     no pacing; concurrency stepped through STEPS until the roll's p99 passes 100 ms
#   drops    paced play while one bot's connection is cut every DROP_MS milliseconds
#   redis    paced play; Redis is stopped a while in the middle and started again
#   kill     paced play; one instance is SIGKILLed in the middle and stays down
#   soak     MATCHES matches at PACE with every fault in one run: a connection cut every
#            DROP_MS, Redis away at REDIS_AT s of play, instance 2 SIGKILLed at KILL_AT s
#
# Options:
#   --build DIR        where velmora-server and velmora-load are (default build)
#   --base PORT        PostgreSQL on PORT, Redis on PORT+1, the instances on PORT+2, PORT+3
#                      (default 26400: below the ports the system hands out for outgoing
#                      connections, which ten thousand bots would otherwise collide with)
#   --matches N        matches of paced (default 2500)
#   --pace MIN-MAX     the bots' pace in ms there (default 1000-2000)
#   --game ludo|snakes (default ludo)
#   --steps "C1 C2 …"  the knee's concurrencies (default "50 100 200 400 800 1600")
#   --fault-matches N  matches of drops, redis and kill (default 1000)
#   --fault-pace MIN-MAX  their pace in ms (default 300-600)
#   --drop-ms MS       drops: one connection cut this often (default 200)
#   --fault-after S    redis, kill: seconds of play before the fault (default 60)
#   --redis-down S     redis, soak: seconds Redis stays away (default 5)
#   --redis-at S, --kill-at S  soak: seconds of play before those faults (default 240, 600)
#   --time-limit S     each velmora-load run ends by then (default 2100)
#   --threads T        velmora-load's network threads (default 4)
#
# Everything runs under `nice -n 10`, stays on 127.0.0.1 and is stopped and removed at the
# end, however the script ends. The open-file limit is raised to the hard limit for the
# instances and the bots (each bot is one connection).
set -euo pipefail
# The whole cluster and the bots run niced: the machine is shared.
if [ -z "${VELMORA_BENCH_NICED:-}" ]; then
  VELMORA_BENCH_NICED=1 exec nice -n 10 bash "$0" "$@"
fi
cd "$(dirname "$0")/../.."

build=build
base=26400
matches=2500
pace=1000-2000
game=ludo
steps="50 100 200 400 800 1600"
drop_ms=200
fault_matches=1000
fault_pace=300-600
fault_after=60
redis_down=5
redis_at=240
kill_at=600
time_limit=2100
threads=4
scenarios=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --base) base=$2; shift 2 ;;
    --matches) matches=$2; shift 2 ;;
    --pace) pace=$2; shift 2 ;;
    --game) game=$2; shift 2 ;;
    --steps) steps=$2; shift 2 ;;
    --drop-ms) drop_ms=$2; shift 2 ;;
    --fault-matches) fault_matches=$2; shift 2 ;;
    --fault-pace) fault_pace=$2; shift 2 ;;
    --fault-after) fault_after=$2; shift 2 ;;
    --redis-down) redis_down=$2; shift 2 ;;
    --redis-at) redis_at=$2; shift 2 ;;
    --kill-at) kill_at=$2; shift 2 ;;
    --time-limit) time_limit=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    -h|--help) sed -n '2,38p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    paced|knee|drops|redis|kill|soak) scenarios+=("$1"); shift ;;
    *) echo "cluster_bench: unknown option or scenario $1 (see --help)" >&2; exit 2 ;;
  esac
done
[ ${#scenarios[@]} -gt 0 ] || { echo "cluster_bench: name at least one scenario (see --help)" >&2; exit 2; }
for p in "$build/velmora-server" "$build/velmora-load"; do
  [ -x "$p" ] || { echo "cluster_bench: no $p: build it first (cmake --build $build)" >&2; exit 2; }
done
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$pg_bin/initdb" ] || { echo "cluster_bench: PostgreSQL is not installed" >&2; exit 1; }
command -v redis-server >/dev/null || { echo "cluster_bench: redis-server is not installed" >&2; exit 1; }

# Every bot is a connection; so is every connection an instance accepts.
ulimit -n "$(ulimit -Hn)"
ticks=$(getconf CLK_TCK)

dir=$(mktemp -d "${TMPDIR:-/tmp}/velmora-cluster-bench-XXXXXX")
chmod 711 "$dir"
declare -A pid=()
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
stop_all() {
  [ -s "$dir/redis.pid" ] && pid[redis]=$(cat "$dir/redis.pid")
  for name in "${!pid[@]}"; do kill -TERM "${pid[$name]}" 2>/dev/null || true; done
  for name in "${!pid[@]}"; do
    for _ in $(seq 1 100); do kill -0 "${pid[$name]}" 2>/dev/null || break; sleep 0.1; done
  done
  if [ -f "$dir/pg/data/postmaster.pid" ]; then
    as_owner "$pg_bin/pg_ctl" -D "$dir/pg/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Free means no socket at all on the port: the bots' own connections take ports of the
# ephemeral range, where a --base may lie.
port_free() { [ -z "$(ss -tanH "( sport = :$1 )" 2>/dev/null)" ]; }
for port in $(seq "$base" "$((base + 3))"); do
  port_free "$port" || { echo "cluster_bench: port $port is taken; choose another --base" >&2; exit 1; }
done

# --- the cluster ---

mkdir -p "$dir/pg"
[ "$(id -u)" -eq 0 ] && chown postgres "$dir/pg"
as_owner "$pg_bin/initdb" -D "$dir/pg/data" -A trust -U postgres -E UTF8 --no-sync >"$dir/initdb.log" 2>&1
as_owner "$pg_bin/pg_ctl" -D "$dir/pg/data" -l "$dir/pg/server.log" \
  -o "-p $base -k $dir/pg -c listen_addresses=127.0.0.1 -c max_connections=200" -w start >/dev/null
psql_q() { as_owner "$pg_bin/psql" -h 127.0.0.1 -p "$base" -U postgres -d velmora -Atqc "$1"; }
as_owner "$pg_bin/psql" -h 127.0.0.1 -p "$base" -U postgres -qc "CREATE DATABASE velmora" >/dev/null
postgres="postgresql://postgres@127.0.0.1:$base/velmora"

# Redis as the deployment notes set it up: a password, no eviction, an append-only file.
mkdir -p "$dir/redis"
redis_port=$((base + 1))
password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
(
  umask 077
  cat >"$dir/redis/redis.conf" <<EOF
port $redis_port
bind 127.0.0.1
dir $dir/redis
save ""
appendonly yes
appendfsync everysec
maxmemory-policy noeviction
requirepass $password
EOF
)
export REDISCLI_AUTH=$password
rcli() { redis-cli -h 127.0.0.1 -p "$redis_port" --no-auth-warning "$@"; }
# Redis may be restarted by a fault in a subshell: its pid lives in a file.
start_redis() {
  redis-server "$dir/redis/redis.conf" >>"$dir/redis/redis.log" 2>&1 &
  echo $! >"$dir/redis.pid"
  for _ in $(seq 1 100); do rcli ping >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "cluster_bench: redis-server did not start:" >&2; tail -n 20 "$dir/redis/redis.log" >&2; exit 1
}
start_redis

export VELMORA_REDIS_PASSWORD=$password
for i in 1 2; do
  "$build/velmora-server" --postgres "$postgres" --redis "redis://127.0.0.1:$redis_port" --instance "bench-$i" \
    --listen "127.0.0.1:$((base + 1 + i))" >"$dir/instance-$i.out" 2>"$dir/instance-$i.err" &
  pid[instance-$i]=$!
done
for i in 1 2; do
  for _ in $(seq 1 200); do grep -q "listening on" "$dir/instance-$i.out" 2>/dev/null && break; sleep 0.05; done
  grep -q "listening on" "$dir/instance-$i.out" ||
    { echo "cluster_bench: instance $i did not start:" >&2; cat "$dir/instance-$i.err" >&2; exit 1; }
done
servers=(--server "ws://127.0.0.1:$((base + 2))" --server "ws://127.0.0.1:$((base + 3))")
head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$dir/bots.password"
chmod 600 "$dir/bots.password"

echo "cluster: PostgreSQL $("$pg_bin/postgres" --version | awk '{print $NF}'), $(redis-server --version | awk '{print $1, $2, $3}'),"
echo "         two instances (8 workers each), $(nproc) cores, open files $(ulimit -n)"

# --- what the parts spent ---

cpu_ticks() { [ -r "/proc/$1/stat" ] && awk '{ print $14 + $15 }' "/proc/$1/stat" || echo 0; }
rss_kib() { [ -r "/proc/$1/status" ] && awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" || echo 0; }
# Established connections an instance holds on its port (the bots' only; Redis and
# PostgreSQL are on other ports).
conns_of() { ss -Htn state established "( sport = :$1 )" 2>/dev/null | wc -l; }
redis_info() { { rcli info "$1" 2>/dev/null || true; } | tr -d '\r' | awk -F: -v k="$2" '$1 == k { print $2 }'; }
# Nanoseconds the threads of a process have waited for a CPU while runnable (a starved
# process answers late however little work it has).
cpu_wait_ns() { { cat /proc/"$1"/task/*/schedstat 2>/dev/null || true; } | awk '{ s += $2 } END { printf "%.0f", s }'; }
redis_pid() { cat "$dir/redis.pid" 2>/dev/null || echo 0; }
alive() { [ -n "${pid[$1]:-}" ] && kill -0 "${pid[$1]}" 2>/dev/null; }
declare -A idle_rss=()
for i in 1 2; do idle_rss[$i]=$(rss_kib "${pid[instance-$i]}"); done

# The sums PostgreSQL holds: every account's coins, and the ledger's size.
pg_coins() { psql_q "SELECT COALESCE(SUM(coins), 0) FROM accounts" || echo 0; }
pg_seq() { psql_q "SELECT COALESCE(MAX(seq), 0) FROM ledger" || echo 0; }
pg_commits() { psql_q "SELECT xact_commit FROM pg_stat_database WHERE datname = 'velmora'" || echo 0; }
# Coins opened with accounts (and chat fees, negative) in the ledger after entry SEQ.
pg_sum_reason() { psql_q "SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE seq > $1 AND reason = '$2'" || echo 0; }

# run_load NAME FAULT [velmora-load options…]: one run of the bots, with FAULT (a function
# name, or "none") started once play begins.
run_load() {
  local name=$1 fault=$2
  shift 2
  local out="$dir/$name.json" ready="$dir/$name.ready"
  rm -f "$ready"
  local load0 load1 coins0 seq0
  coins0=$(pg_coins)
  seq0=$(pg_seq)
  load0=$(cut -d' ' -f1-3 /proc/loadavg)
  "$build/velmora-load" "${servers[@]}" --seats 4 --game "$game" --json --threads "$threads" \
    --run bench --password-file "$dir/bots.password" --sessions "$dir/bots.sessions" --sign-in-parallel 16 \
    --ready-file "$ready" --time-limit "$time_limit" "$@" >"$out" 2>"$dir/$name.err" &
  local load=$!
  while [ ! -e "$ready" ] && kill -0 "$load" 2>/dev/null; do sleep 0.05; done

  # From the start of play.
  local -A cpu_a=() rss_a=() conns_a=() peak=() wait_a=()
  wait_a[redis]=$(cpu_wait_ns "$(redis_pid)")
  for i in 1 2; do
    wait_a[$i]=$(cpu_wait_ns "${pid[instance-$i]}")
    cpu_a[$i]=$(cpu_ticks "${pid[instance-$i]}")
    rss_a[$i]=$(rss_kib "${pid[instance-$i]}")
    conns_a[$i]=$(conns_of $((base + 1 + i)))
    peak[$i]=${rss_a[$i]}
  done
  local seq_a commits_a cmds_a rmem_a rpeak t_a
  seq_a=$(pg_seq)
  commits_a=$(pg_commits)
  cmds_a=$(redis_info stats total_commands_processed)
  rmem_a=$(redis_info memory used_memory)
  rpeak=$rmem_a
  t_a=$(date +%s.%N)
  local fault_pid=""
  if [ "$fault" != none ]; then
    "$fault" &
    fault_pid=$!
  fi
  local max_matches=0
  while kill -0 "$load" 2>/dev/null; do
    for i in 1 2; do
      if alive "instance-$i"; then
        local r
        r=$(rss_kib "${pid[instance-$i]}")
        [ "$r" -gt "${peak[$i]}" ] && peak[$i]=$r
      fi
    done
    local m
    m=$(redis_info memory used_memory)
    [ -n "$m" ] && [ "$m" -gt "$rpeak" ] && rpeak=$m
    m=$(rcli hlen velmora:matches 2>/dev/null || echo 0)
    [[ "$m" =~ ^[0-9]+$ ]] && [ "$m" -gt "$max_matches" ] && max_matches=$m
    sleep 1
  done
  local code=0
  wait "$load" || code=$?
  [ -n "$fault_pid" ] && { wait "$fault_pid" 2>/dev/null || true; }
  load1=$(cut -d' ' -f1-3 /proc/loadavg)
  local -A cpu_b=() wait_b=()
  wait_b[redis]=$(cpu_wait_ns "$(redis_pid)")
  for i in 1 2; do
    cpu_b[$i]=$(cpu_ticks "${pid[instance-$i]:-0}")
    wait_b[$i]=$(cpu_wait_ns "${pid[instance-$i]:-0}")
  done
  local usec
  usec=$({ rcli info commandstats 2>/dev/null || true; } | tr -d '\r' |
    awk -F'[=,:]' '/^cmdstat_/ { n += $3; u += $5 } END { if (n) printf "%.1f", u / n; else print "?" }')
  # The commands behind the operations, busiest first (calls since the last restart of Redis).
  local top
  top=$({ rcli info commandstats 2>/dev/null || true; } | tr -d '\r' |
    awk -F'[=,:]' '/^cmdstat_/ { sub("cmdstat_", "", $1); print $3, $1 }' | sort -rn |
    awk 'NR <= 8 { printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }')
  local seq_b commits_b cmds_b coins1 fees opened
  seq_b=$(pg_seq)
  commits_b=$(pg_commits)
  cmds_b=$(redis_info stats total_commands_processed)
  coins1=$(pg_coins)
  fees=$((-$(pg_sum_reason "$seq0" chat)))
  opened=$(pg_sum_reason "$seq0" opening)
  local unbalanced
  unbalanced=$(psql_q "SELECT COUNT(*) FROM accounts a WHERE coins <> (SELECT COALESCE(SUM(delta), 0) FROM ledger l WHERE l.account_id = a.id)" || echo "?")

  echo
  echo "== $name: velmora-load $* (load average $load0 before, $load1 after)"
  if [ ! -s "$out" ]; then
    echo "velmora-load printed nothing (exit $code):"; tail -n 20 "$dir/$name.err"; return 0
  fi
  local j
  j=$(tr -d '\n ' <"$out")
  field() { sed -n "s/.*\"$1\":\([^,}]*\).*/\1/p" <<<"$j" | head -n 1 | tr -d '"'; }
  local play_s finished
  play_s=$(field play_s)
  finished=$(field matches_finished)
  printf '  matches %s of %s finished, %s lost %s, ok %s (end: %s)\n' "$finished" "$(field matches_requested)" \
    "$(field matches_lost)" "$(sed -n 's/.*"lost_by":\({[^}]*}\).*/\1/p' <<<"$j")" "$(field ok)" "$(field end)"
  printf '  rolls %s, %s a second over %s s of play; roll round trip p50 %s ms, p90 %s, p99 %s, max %s\n' \
    "$(field rolls)" "$(field rolls_per_s)" "$play_s" "$(field roll_rtt_ms_p50)" "$(field roll_rtt_ms_p90)" \
    "$(field roll_rtt_ms_p99)" "$(field roll_rtt_ms_max)"
  printf '  move round trip p50 %s ms, p99 %s; bots %s, connections at most %s, reconnections %s\n' \
    "$(field move_rtt_ms_p50)" "$(field move_rtt_ms_p99)" "$(field bots)" "$(field connections)" "$(field reconnects)"
  if grep -q '"cuts"' <<<"$j"; then
    printf '  cut connections %s, resumed %s; cut to match state back p50 %s ms, p99 %s, max %s\n' "$(field cuts)" \
      "$(field cuts_resumed)" "$(field resume_ms_p50)" "$(field resume_ms_p99)" "$(field resume_ms_max)"
  fi
  printf '  refusals %s, notices %s\n' "$(sed -n 's/.*"errors":\({[^}]*}\).*/\1/p' <<<"$j")" \
    "$(sed -n 's/.*"notices":\({[^}]*}\).*/\1/p' <<<"$j")"
  printf '  bots'"'"' coins: before %s, after %s, chat fees %s, balanced %s\n' "$(field coins_before)" \
    "$(field coins_after)" "$(field chat_fees)" "$(field ledger_balanced)"
  # Stakes and prizes only move coins between accounts; a match given up gives its stakes back.
  echo "  PostgreSQL: all accounts' coins before $((coins0 + opened)) (of them $opened opened in this run)," \
    "after $coins1, chat fees $fees:" \
    "$([ $((coins0 + opened)) -eq $((coins1 + fees)) ] && echo balanced || echo NOT balanced);" \
    "accounts whose coins differ from their ledger: $unbalanced"
  awk -v t="$ticks" -v p="${play_s:-0}" -v m="${finished:-0}" -v mm="$max_matches" \
      -v c1="${cpu_a[1]}" -v c2="${cpu_a[2]}" -v d1="${cpu_b[1]}" -v d2="${cpu_b[2]}" \
      -v r1="${rss_a[1]}" -v r2="${rss_a[2]}" -v k1="${peak[1]}" -v k2="${peak[2]}" \
      -v n1="${conns_a[1]}" -v n2="${conns_a[2]}" -v i1="${idle_rss[1]}" -v i2="${idle_rss[2]}" \
      -v sa="$seq_a" -v sb="$seq_b" -v xa="$commits_a" -v xb="$commits_b" \
      -v qa="$cmds_a" -v qb="$cmds_b" -v ma="$rmem_a" -v mp="$rpeak" \
      -v w1a="${wait_a[1]}" -v w1b="${wait_b[1]}" -v w2a="${wait_a[2]}" -v w2b="${wait_b[2]}" \
      -v wra="${wait_a[redis]}" -v wrb="${wait_b[redis]}" -v usec="$usec" 'BEGIN {
    cpu = 0
    for (i = 1; i <= 2; ++i) {
      c = (i == 1 ? d1 - c1 : d2 - c2) / t; if (c < 0) c = 0; cpu += c
      r = (i == 1 ? r1 : r2); k = (i == 1 ? k1 : k2); n = (i == 1 ? n1 : n2)
      printf "  instance %d: %d connections at the start of play, %.1f s CPU (%.0f%% of a core), resident %.0f MiB then, %.0f MiB at the peak\n", i, n, c, p ? c * 100 / p : 0, r / 1024, k / 1024
    }
    conns = n1 + n2; rss = r1 + r2; idle = i1 + i2
    if (m) printf "  instances: %.1f ms CPU per match finished", cpu * 1000 / m
    if (conns && p) printf ", %.2f%% of a core per 100 connections", cpu * 100 / p / conns * 100
    if (conns) printf ", %.0f KiB resident per connection over the idle instances (%.0f MiB)", (rss - idle) / conns, idle / 1024
    if (mm) printf ", %.0f KiB of growth over play per running match (%d at most)", (k1 + k2 - rss) / mm, mm
    printf "\n"
    if (p) printf "  Redis: %.0f operations a second; memory %.1f MiB at the start of play, %.1f MiB at the peak", (qb - qa) / p, ma / 1048576, mp / 1048576
    if (mm) printf " (%.1f KiB per running match)", (mp - ma) / mm / 1024
    printf "\n"
    if (p) printf "  waited for a CPU while runnable: instance 1 %.0f ms, instance 2 %.0f ms, Redis %.0f ms per second of play; Redis spends %s us per command\n", (w1b - w1a) / 1e6 / p, (w2b - w2a) / 1e6 / p, (wrb - wra) / 1e6 / p, usec
    if (p) printf "  PostgreSQL: %.1f ledger writes a second; %.0f transactions a second, the sessions read by every request included\n", (sb - sa) / p, (xb - xa) / p
  }'
  [ -n "$top" ] && echo "  Redis's busiest commands (calls): $top"
  for i in 1 2; do
    if ! alive "instance-$i" && [ "$fault" != kill_instance ] && [ "$fault" != every_fault ]; then echo "  instance $i ENDED:"; tail -n 5 "$dir/instance-$i.err"; fi
  done
  LAST_P99=$(field roll_rtt_ms_p99)
  LAST_OK=$(field ok)
  return 0
}

# --- faults, started once play begins ---

stop_redis_a_while() {
  sleep "${1:-$fault_after}"
  echo "  [$(date -u +%T)] stopping Redis for $redis_down s" >&2
  local old
  old=$(cat "$dir/redis.pid")
  kill -TERM "$old" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$old" 2>/dev/null || break; sleep 0.1; done
  sleep "$redis_down"
  start_redis
  echo "  [$(date -u +%T)] Redis is back" >&2
}
kill_instance() {
  sleep "${1:-$fault_after}"
  echo "  [$(date -u +%T)] SIGKILL of instance 2 (it held $(rcli hvals velmora:matches 2>/dev/null | grep -c bench-2) matches)" >&2
  kill -KILL "${pid[instance-2]}" 2>/dev/null || true
}

every_fault() {
  stop_redis_a_while "$redis_at"
  local left=$((kill_at - redis_at - redis_down))
  kill_instance "$((left > 0 ? left : 1))"
}

for s in "${scenarios[@]}"; do
  case "$s" in
    paced)
      run_load paced none --matches "$matches" --concurrency "$matches" --pace "$pace" --chat-every 25
      ;;
    knee)
      echo
      echo "== knee: no pacing, two matches per concurrent slot, until the roll's p99 passes 100 ms"
      knee=""
      for c in $steps; do
        run_load "knee-$c" none --matches $((2 * c)) --concurrency "$c"
        if [ -n "${LAST_P99:-}" ] && awk -v p="$LAST_P99" 'BEGIN { exit !(p > 100) }'; then
          knee=$c
          break
        fi
      done
      echo
      echo "knee: ${knee:-not reached up to the last step} concurrent matches"
      ;;
    drops)
      run_load drops none --matches "$fault_matches" --concurrency "$fault_matches" --pace "$fault_pace" --drop-every "$drop_ms"
      ;;
    redis)
      run_load redis stop_redis_a_while --matches "$fault_matches" --concurrency "$fault_matches" --pace "$fault_pace"
      grep -h "notice\|Redis" "$dir"/instance-*.err 2>/dev/null | sort | uniq -c | sort -rn | head -n 5 | sed 's/^/  instance log: /'
      ;;
    soak)
      run_load soak every_fault --matches "$matches" --concurrency "$matches" --pace "$pace" --drop-every "$drop_ms"
      grep -h "notice\|Redis" "$dir"/instance-*.err 2>/dev/null | sed 's/match [0-9a-f]*/match …/' | sort | uniq -c |
        sort -rn | head -n 8 | sed 's/^/  instance log: /'
      ;;
    kill)
      alive instance-2 || { echo "kill: instance 2 is already down" >&2; continue; }
      run_load kill kill_instance --matches "$fault_matches" --concurrency "$fault_matches" --pace "$fault_pace"
      ;;
  esac
done
