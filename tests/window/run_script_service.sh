#!/usr/bin/env bash
# tools/run.sh for a newcomer whose service setting points at this machine: the first run
# finds nothing listening there, starts a local velmora-server with its store under the
# player's data folder and the game after it, and the game registers on it through the real
# window; the server stays up when the game ends, and the next run uses it instead of
# starting another, signed in from the splash. HOME and the XDG folders are temporary.
# Arguments: path to velmora, the build directory (with velmora and velmora-server).
window_tools=(xdotool import sqlite3)
. "$(dirname "$0")/lib.sh"
repo=$(cd "$(dirname "$0")/../.." && pwd)

export HOME="$tmp/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
port=$(free_port)
service="ws://127.0.0.1:$port/"
service_db="$XDG_DATA_HOME/velmora-server/velmora-server.db"
server_log="$XDG_DATA_HOME/velmora-server/server.log"
app=(env VELMORA_PREBUILT="$build" bash "$repo/tools/run.sh")
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

start_app --service "$service" --seed 6 --mute
server_pid=$(sed -n 's/^Game service: started a local velmora-server (process \([0-9]*\)).*/\1/p' "$tmp/stdout")
[ -n "$server_pid" ] || fail "run.sh did not start a game service"
[ "$(cat "/proc/$server_pid/comm" 2>/dev/null)" = velmora-server ] || fail "process $server_pid is not velmora-server"
listening || fail "nothing listens at $service after run.sh started the game"
echo "ok: run.sh started velmora-server (process $server_pid) at $service"

register_in_window "Noor" "noor_new" "correct horse 9"
wait_for 15 "the daily bonus of a signed-in start menu" green 350 1280 30 20
[ "$(service_query "SELECT count(*) FROM accounts WHERE username_folded = 'noor_new'")" = 1 ] ||
  fail "the account is not in the store under the player's data folder"
echo "ok: the account is in the store under the player's data folder"
click 540 1290  # Collect
wait_for 8 "the start menu" amber 750 985 70 30
click 885 1610  # Exit, then the dialog's red Yes
wait_for 5 "exit dialog of the start menu" near 230 1100 50 20 230 66 77 30
click 350 1110
wait_app_end 5 || fail "the game did not end after Yes"
sleep 0.5
kill -0 "$server_pid" 2>/dev/null && listening || fail "the game service did not outlive the game"

# The second run finds the service up and starts none of its own.
: >"$tmp/stdout"
start_app --service "$service" --seed 7 --mute
grep -q "using the one already running" "$tmp/stdout" || fail "the second run did not take the running service"
grep -q "started a local velmora-server" "$tmp/stdout" && fail "the second run started another service"
wait_for 15 "the start menu, signed in, from the splash" near 535 152 28 28 248 198 82 40
stop_app

stop_server
listening && fail "the game service still listens after it was stopped"
echo "PASS ($((SECONDS - started)) s)"
