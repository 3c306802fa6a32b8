# What the window tests share: the display, a network of their own, the app's window, taps
# and typing by canvas position, and pixel checks on screenshots. Sourced by a test script
# with its own arguments; `window_tools` names the programs it needs beyond xvfb-run.
#
#   window_tools=(xdotool import)
#   . "$(dirname "$0")/lib.sh"
#
# `window_screen` (WIDTHxHEIGHTxDEPTH, set before the sourcing) gives the display another size
# than an upright phone's, for a test that puts windows side by side.
#
# The script runs three times: first it checks its tools and starts itself again under Xvfb;
# there it starts itself once more in a private network namespace that has only a loopback
# (no network: the app shows no adverts that could cover the screens; a game service started
# by the test is still reachable on 127.0.0.1). What follows the sourcing runs in that last
# one, with the arguments "velmora build-dir" in $velmora and $build.
set -euo pipefail

case "${1:-}" in
  --in-netns)
    shift
    # A new namespace's loopback starts down.
    ip link set lo up 2>/dev/null || echo "note: the private loopback cannot be brought up"
    ;;
  --in-display)
    shift
    if unshare -n true 2>/dev/null; then
      exec unshare -n bash "$0" --in-netns "$@"
    elif unshare -rn true 2>/dev/null; then  # an ordinary user: a user namespace of its own
      exec unshare -rn bash "$0" --in-netns "$@"
    fi
    echo "note: no private network namespace here; adverts may cover the screens on the way"
    ;;
  *)
    for tool in xvfb-run unshare "${window_tools[@]}"; do
      command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; tools/install-deps.sh installs it"; exit 1; }
    done
    # -noreset: an X server resets when its last client leaves, and an app started again in
    # that moment finds no display to open.
    exec xvfb-run -a -s "-screen 0 ${window_screen:-1080x1920x24} -noreset" bash "$0" --in-display "$@"
    ;;
esac

velmora=$1
build=$2
window_test=$(basename "$0" .sh)
tmp=$(mktemp -d)
pid=""
server_pid=""
server_child=""  # the game service that this shell started itself, and may wait for
server_log="$tmp/server.log"
started=$SECONDS
export SDL_AUDIODRIVER=dummy

# The game service still running at the end is stopped and judged like one the test stops; a
# fault of it fails the test even when all else passed.
window_cleanup() {
  local server_fault=""
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  end_server || server_fault=1
  wait 2>/dev/null || true
  rm -rf "$tmp"
  [ -z "$server_fault" ] || exit 1
}
trap window_cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$tmp/stdout" ] && cat "$tmp/stdout"
  [ -s "$tmp/stderr" ] && cat "$tmp/stderr"
  [ -s "$server_log" ] && { echo "--- game service"; cat "$server_log"; }
  exit 1
}

# Whether process $1 still runs: one that has ended and waits to be reaped does not.
running() {
  local state
  state=$(sed -n 's/^[0-9]* (.*) \(.\) .*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
# How a process ended, from the status that `wait` gives for it.
status_text() {
  if [ "$1" -gt 128 ]; then
    echo "status $1, signal $(kill -l $(($1 - 128)) 2>/dev/null || echo $(($1 - 128)))"
  else
    echo "exit status $1"
  fi
}

# Starts velmora-server with its embedded store in the temporary folder on a port it picks,
# with any further options given (shorter coin-room turns, say); $service is then its address.
start_server() {
  "$build/velmora-server" --data "$tmp/service" --listen 127.0.0.1:0 "$@" >"$server_log" 2>&1 &
  server_pid=$!
  server_child=$server_pid
  local until=$((SECONDS + 15))
  service=""
  while [ $SECONDS -lt $until ]; do
    service=$(grep -o 'ws://127\.0\.0\.1:[0-9]*/' "$server_log" | head -1 || true)
    [ -n "$service" ] && break
    running "$server_pid" || fail "velmora-server ended at start"
    sleep 0.1
  done
  [ -n "$service" ] || fail "velmora-server did not say where it listens"
  echo "game service at $service"
}
# Stops the game service ($server_pid, whose output is in $server_log) and fails the test
# when it did not end well.
stop_server() { end_server || exit 1; }
# Stops the game service and judges its end: it must still run when it is stopped, end within
# 10 s of SIGTERM (it is killed otherwise) with exit status 0, and print no report of
# AddressSanitizer, UndefinedBehaviorSanitizer or LeakSanitizer. A server this shell did not
# start itself (tools/run.sh did) cannot be waited for: its status is not known, the rest is
# judged. Says what went wrong, with what the server printed, and returns 1 on a fault.
end_server() {
  [ -n "$server_pid" ] || return 0
  local spid=$server_pid own="" status=0 fault="" i
  [ "$spid" = "$server_child" ] && own=1
  server_pid=""
  server_child=""
  if ! running "$spid"; then
    [ -z "$own" ] || wait "$spid" 2>/dev/null || status=$?
    fault="the game service ended by itself before the test stopped it${own:+ ($(status_text "$status"))}"
  else
    kill -TERM "$spid" 2>/dev/null || true
    for ((i = 0; i < 200; i++)); do
      running "$spid" || break
      sleep 0.05
    done
    if running "$spid"; then
      kill -KILL "$spid" 2>/dev/null || true
      fault="the game service did not end within 10 s of SIGTERM"
    fi
    if [ -n "$own" ]; then
      wait "$spid" 2>/dev/null || status=$?
      [ -n "$fault" ] || [ "$status" -eq 0 ] || fault="the game service ended with $(status_text "$status") on SIGTERM"
    elif [ -n "$fault" ]; then
      for ((i = 0; i < 40; i++)); do  # killed: gone a moment later
        running "$spid" || break
        sleep 0.05
      done
    fi
  fi
  local report=""
  [ -f "$server_log" ] &&
    report=$(grep -n -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:' \
      "$server_log" | cut -d: -f1 || true)
  # A sanitizer's report is the fault, whatever status it ended the server with.
  [ -z "$report" ] || fault="the game service printed a sanitizer report"
  [ -n "$fault" ] || return 0
  echo "FAIL: $fault (process $spid)"
  if [ -n "$report" ]; then
    echo "--- game service, from the report on ($server_log)"
    tail -n "+$report" "$server_log" | head -n 200
  elif [ -s "$server_log" ]; then
    echo "--- game service, last lines ($server_log)"
    tail -n 40 "$server_log"
  fi
  return 1
}
# What the service's store holds: one SQL query on its file.
service_db="$tmp/service/velmora-server.db"
service_query() { sqlite3 "$service_db" "$1"; }
# A loopback port nothing listens on.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}

# Starts the app (the command in `app`, velmora itself unless set) with the given arguments
# and waits for its window: $wid, and the canvas's $scale and vertical offset $offy in the
# window. Its standard output goes to $tmp/stdout, its standard error to $tmp/stderr.
app=()
start_app() {
  [ ${#app[@]} -gt 0 ] || app=("$velmora")
  "${app[@]}" "$@" >>"$tmp/stdout" 2>>"$tmp/stderr" &
  pid=$!
  started=$SECONDS
  find_new_window
}
# Waits for a Velmora window that is not one of those found before ($window_ids): $wid, and
# the canvas's $scale and vertical offset $offy in the window.
window_ids=""
find_new_window() {
  local until=$((SECONDS + 20)) w
  wid=""
  while [ -z "$wid" ] && [ $SECONDS -lt $until ]; do
    for w in $(xdotool search --name '^Velmora$' 2>/dev/null); do
      case " $window_ids " in *" $w "*) ;; *) wid=$w; break ;; esac
    done
    [ -n "$wid" ] || sleep 0.1
  done
  [ -n "$wid" ] || fail "no Velmora window appeared"
  window_ids="$window_ids $wid"
  window_geometry
}
# The canvas (1080 x 1920) fills the window's width and sits in the middle of its height.
window_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  scale=$(awk -v w="$WIDTH" 'BEGIN { print w / 1080 }')
  offy=$(awk -v h="$HEIGHT" -v k="$scale" 'BEGIN { print (h - 1920 * k) / 2 }')
}
stop_app() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  window_ids=${window_ids/ $wid/}
}
# Waits up to $1 seconds for the app to end by itself; its exit code is then in $app_status.
wait_app_end() {
  local until=$((SECONDS + $1))
  while [ $SECONDS -lt $until ] && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && return 1
  app_status=0
  wait "$pid" || app_status=$?
  pid=""
  window_ids=${window_ids/ $wid/}
}

click() {  # canvas x, canvas y
  local x y
  x=$(awk -v c="$1" -v k="$scale" 'BEGIN { printf "%d", c * k }')
  y=$(awk -v c="$2" -v k="$scale" -v o="$offy" 'BEGIN { printf "%d", c * k + o }')
  xdotool mousemove --window "$wid" "$x" "$y" click 1
}
# Types text with the keyboard into whatever has the focus (a field tapped before).
type_text() {
  xdotool windowfocus --sync "$wid"
  xdotool type --delay 30 "$1"
}
shot() { import -window "$wid" "$tmp/shot.png" 2>/dev/null; }
# Mean colour of a canvas region of the last shot: "R G B".
mean() { "$build/png-probe" "$tmp/shot.png" "$@" | awk '{ print $2, $3, $4 }'; }
# Whether the region's mean colour is near an RGB colour (each channel within a tolerance).
near() {  # x y w h r g b tolerance
  local m
  m=$(mean "$1" "$2" "$3" "$4")
  awk -v m="$m" -v r="$5" -v g="$6" -v b="$7" -v t="$8" 'BEGIN {
    split(m, c, " ");
    d1 = c[1] - r; d2 = c[2] - g; d3 = c[3] - b;
    exit !(d1 * d1 < t * t && d2 * d2 < t * t && d3 * d3 < t * t) }'
}
# Waits up to $1 seconds for a check to hold, taking a fresh shot each time; the last shot of
# a check that never held is kept in the build directory.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local until=$((SECONDS + limit))
  while [ $SECONDS -lt $until ]; do
    shot
    if "$@"; then
      echo "ok: $what ($((SECONDS - started)) s)"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || fail "the app ended while waiting for: $what"
    sleep 0.3
  done
  cp "$tmp/shot.png" "$build/$window_test-last.png" 2>/dev/null || true
  fail "$what (last shot kept as $build/$window_test-last.png)"
}

# The app's amber and green buttons.
amber() { near "$1" "$2" "$3" "$4" 255 179 26 40; }
green() { near "$1" "$2" "$3" "$4" 51 184 97 40; }

# On the onboarding screen: fills the account form and presses REGISTER.
register_in_window() {  # name, user name, password
  wait_for 15 "onboarding screen" amber 850 1470 40 30
  # The screen takes taps once it has faded in; a loaded machine draws that more slowly.
  sleep 1
  local field
  for field in "540 667 $1" "540 795 $2" "400 922 $3"; do
    read -r x y text <<<"$field"
    click "$x" "$y"
    sleep 0.3
    type_text "$text"
  done
  sleep 0.3
  click 540 1190
}

# From the start menu into the search of the two-seat coin room of 100 coins: Play, then on the
# main menu Coin Rooms, 2 Players and the room. $1, when given, names the window in the
# messages ("window a").
enter_two_seat_room() {
  click 540 920  # Play
  wait_for 8 "${1:+$1: }main menu" amber 800 895 50 30
  click 540 1290  # Coin Rooms
  sleep 0.5
  click 540 910  # 2 Players
  sleep 0.5
  click 250 630  # the room of 100 coins
  sleep 0.5
}
