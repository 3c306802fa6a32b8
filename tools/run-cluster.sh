#!/usr/bin/env bash
# Starts a local cluster of the game service for trying it out: PostgreSQL, Redis and two
# velmora-server instances, each in a temporary folder and on a loopback port, until Ctrl-C,
# which stops them all and removes the folders.
#
#   bash tools/run-cluster.sh [--base PORT] [--instances N]
#
# Ports: PostgreSQL on BASE, Redis on BASE+1, the instances on BASE+2, BASE+3, … (BASE is
# 7470 unless told). Point the app's service setting at any instance (ws://127.0.0.1:BASE+2/);
# players on different instances meet in the same coin rooms.
set -euo pipefail
cd "$(dirname "$0")/.."

base=7470
count=2
while [ $# -gt 0 ]; do
  case "$1" in
    --base) base=$2; shift 2 ;;
    --instances) count=$2; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-cluster: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
if ! [[ "$base" =~ ^[0-9]+$ ]] || [ "$base" -lt 1024 ] || [ "$((base + 1 + count))" -gt 65535 ]; then
  echo "run-cluster: --base needs a port from 1024 up, with room for $((count + 2)) ports" >&2
  exit 2
fi
if ! [[ "$count" =~ ^[0-9]+$ ]] || [ "$count" -lt 1 ] || [ "$count" -gt 16 ]; then
  echo "run-cluster: --instances needs a number from 1 to 16" >&2
  exit 2
fi

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target velmora-server

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$pg_bin/initdb" ] || { echo "run-cluster: PostgreSQL is not installed" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/velmora-cluster-XXXXXX")
pids=()
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

stop() {
  trap - INT TERM EXIT
  echo
  echo "Stopping the cluster …"
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -f "$dir/pg/data/postmaster.pid" ]; then
    as_owner "$pg_bin/pg_ctl" -D "$dir/pg/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  echo "Stopped; the temporary folder is gone."
  exit "${1:-0}"
}
trap stop INT TERM
trap "stop 1" EXIT

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for port in $(seq "$base" "$((base + 1 + count))"); do
  port_free "$port" || { echo "run-cluster: port $port is taken; choose another --base" >&2; exit 1; }
done

# PostgreSQL: the folder belongs to whoever runs the cluster (postgres, when that is root).
chmod 711 "$dir"  # the postgres user passes through to its own folder
mkdir -p "$dir/pg"
[ "$(id -u)" -eq 0 ] && chown postgres "$dir/pg"
as_owner "$pg_bin/initdb" -D "$dir/pg/data" -A trust -U postgres -E UTF8 --no-sync >"$dir/initdb.log" 2>&1
as_owner "$pg_bin/pg_ctl" -D "$dir/pg/data" -l "$dir/pg/server.log" \
  -o "-p $base -k $dir/pg -c listen_addresses=127.0.0.1 -c max_connections=200" -w start >/dev/null
as_owner "$pg_bin/psql" -h 127.0.0.1 -p "$base" -U postgres -qc "CREATE DATABASE velmora" >/dev/null
postgres="postgresql://postgres@127.0.0.1:$base/velmora"

# Redis with a password of its own, from a file only this user reads (not the command line).
mkdir -p "$dir/redis"
password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
umask 077
cat >"$dir/redis/redis.conf" <<EOF
port $((base + 1))
bind 127.0.0.1
dir $dir/redis
save ""
appendonly no
requirepass $password
EOF
umask 022
redis-server "$dir/redis/redis.conf" >"$dir/redis/redis.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do port_free "$((base + 1))" || break; sleep 0.1; done
redis="redis://127.0.0.1:$((base + 1))"

export VELMORA_REDIS_PASSWORD=$password
for i in $(seq 1 "$count"); do
  port=$((base + 1 + i))
  ./build/velmora-server --postgres "$postgres" --redis "$redis" --instance "instance-$i" \
    --listen "127.0.0.1:$port" >"$dir/instance-$i.log" 2>&1 &
  pids+=($!)
done
for i in $(seq 1 "$count"); do
  port=$((base + 1 + i))
  for _ in $(seq 1 100); do port_free "$port" || break; sleep 0.1; done
  port_free "$port" && { echo "run-cluster: instance $i did not start:"; cat "$dir/instance-$i.log"; exit 1; }
done

echo
echo "A cluster of $count instances is running:"
echo "  PostgreSQL  $postgres"
echo "  Redis       $redis (its password is in VELMORA_REDIS_PASSWORD of the instances)"
for i in $(seq 1 "$count"); do
  echo "  instance-$i  ws://127.0.0.1:$((base + 1 + i))/   log: $dir/instance-$i.log"
done
echo "Ctrl-C stops it all."
# Any instance that ends by itself ends the cluster.
wait -n "${pids[@]}" || true
echo "run-cluster: a process of the cluster ended by itself; see the logs above" >&2
tail -n 5 "$dir"/instance-*.log "$dir/redis/redis.log" >&2 || true
