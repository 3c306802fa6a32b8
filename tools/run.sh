#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. Extra arguments go to the game.
# When the game service setting (assets/settings/service.ini, or --service URL; of a list of
# instances, the first) points at this machine and nothing listens there yet, a local velmora-server with its embedded store is
# started in the background first, so that accounts and rewards work at once.
# VELMORA_PREBUILT=DIR runs the game (and server) already built in DIR, installing and
# building nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELMORA_PREBUILT:-build}
if [ -z "${VELMORA_PREBUILT:-}" ]; then
  bash tools/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  targets=(velmora)
  if [ -f server/CMakeLists.txt ] || grep -q "velmora-server" CMakeLists.txt 2>/dev/null; then targets+=(velmora-server); fi
  cmake --build build --target "${targets[@]}"
fi

# The service address: the last --service on the command line, else the setting.
url=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[$i]}" = "--service" ] && [ $((i + 1)) -lt ${#args[@]} ]; then url=${args[$((i + 1))]}; fi
done
if [ -z "$url" ] && [ -f assets/settings/service.ini ]; then
  url=$(sed -n 's/^[[:space:]]*url[[:space:]]*=[[:space:]]*\([^[:space:]]*\).*/\1/p' assets/settings/service.ini | tail -1)
fi
# Of a list of instances, the first: the one the game connects to first.
url=${url%%,*}
url=${url%% *}

# ws://HOST[:PORT][/...] on this machine, plain (a local server speaks no TLS unless set up for it).
if [[ "$url" =~ ^ws://(127\.[0-9.]+|localhost|\[::1\])(:([0-9]+))?(/.*)?$ ]]; then
  host=${BASH_REMATCH[1]}
  port=${BASH_REMATCH[3]:-80}
  [ "$host" = "localhost" ] && host=127.0.0.1
  [ "$host" = "[::1]" ] && host=::1
  listening() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }
  if listening; then
    echo "Game service: using the one already running at $url"
  elif [ -x "$build/velmora-server" ]; then
    data="${XDG_DATA_HOME:-$HOME/.local/share}/velmora-server"
    mkdir -p "$data"
    listen=$host
    [[ "$host" == *:* ]] && listen="[$host]"
    nohup "$build/velmora-server" --data "$data" --listen "$listen:$port" >>"$data/server.log" 2>&1 &
    echo "Game service: started a local velmora-server (process $!) at $url; its store and log are in $data"
    for _ in $(seq 1 50); do
      listening && break
      sleep 0.1
    done
    listening || echo "Game service: the local server did not come up; see $data/server.log (the game runs without it)"
  else
    echo "Game service: nothing listens at $url and there is no $build/velmora-server; the game runs without it"
  fi
fi

exec "$build/velmora" "$@"
