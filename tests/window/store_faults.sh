#!/usr/bin/env bash
# The real game on a full disk and with a second copy on its data folder:
# - a sound store on a full disk is played on, the notice reaches the screen, and the file
#   is left exactly as it was (never set aside, never emptied);
# - a screenshot that cannot be written, or output that cannot be printed, ends with a
#   message and a non-zero exit, leaving no empty picture;
# - a second copy on a data folder in use says so on its standard error and in a dialog,
#   changes nothing and exits with code 1.
# Arguments: path to velmora, the build directory (for png-probe).
set -euo pipefail

# A mount namespace of our own, so the small disk disappears with the test; an ordinary user
# gets a user namespace to mount it in.
if [ "${VELMORA_FAULTS_NS:-}" != 1 ]; then
  export VELMORA_FAULTS_NS=1
  if [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
    exec unshare -m --propagation private bash "$0" "$@"
  elif unshare -rm true 2>/dev/null; then
    exec unshare -rm bash "$0" "$@"
  fi
  echo "SKIP: no mount namespace can be made here to mount a small disk"
  exit 77
fi
if [ "${1:-}" != "--in-display" ]; then
  for tool in xvfb-run xdotool xwininfo import sqlite3 flock; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; tools/install-deps.sh installs it"; exit 1; }
  done
  # -noreset: the app is started again and again, and a server resetting as its last client
  # leaves would refuse the next one.
  exec xvfb-run -a -s "-screen 0 1080x1920x24 -noreset" bash "$0" --in-display "$@"
fi
shift
velmora=$1
build=$2
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  umount "$tmp/disk" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$tmp"/*.err; do [ -s "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}
probe() { "$build/png-probe" "$@"; }
field() { echo "$1" | awk -v k="$2" '{for (i = 1; i < NF; i++) if ($i == k) print $(i + 1)}'; }
export SDL_AUDIODRIVER=dummy
# The top-level windows named Velmora, as X window ids.
velmora_windows() { xwininfo -root -children 2>/dev/null | awk '/"Velmora"/ {print $1}'; }

# --- A full disk at start ---
mkdir "$tmp/disk"
mount -t tmpfs -o size=8m tmpfs "$tmp/disk"
data="$tmp/disk/data"
"$velmora" --data-dir "$data" --frames 10 --mute 2>"$tmp/first.err" || fail "the first run failed"
sqlite3 "$data/preferences.db" "INSERT OR REPLACE INTO preferences VALUES ('coins', 2, NULL, 1234)"
cp "$data/preferences.db" "$tmp/good.db"
dd if=/dev/zero of="$tmp/disk/filler" bs=4k 2>/dev/null || true
head -c 4096 /dev/zero >>"$tmp/disk/filler" 2>/dev/null || true

"$velmora" --data-dir "$data" --frames 60 --mute --screenshot "$tmp/full.png" 2>"$tmp/full.err" ||
  fail "the game did not play on from a full disk"
cmp -s "$data/preferences.db" "$tmp/good.db" || fail "the store changed on a full disk"
ls "$data" | grep -q corrupt && fail "a sound store was set aside: $(ls "$data")"
# The next start with room again finds the store whole, coins and all, and says nothing.
rm -f "$tmp/disk/filler"
"$velmora" --data-dir "$data" --frames 60 --mute --screenshot "$tmp/room.png" 2>"$tmp/again.err" ||
  fail "the run after the full disk failed"
[ "$(sqlite3 "$data/preferences.db" "SELECT int_value FROM preferences WHERE key = 'coins'")" = 1234 ] ||
  fail "the coins did not survive the full disk"
# The notice sits near the bottom of the screen: light letters on a dark plate, where the
# splash alone has none.
notice=$(probe "$tmp/full.png" 200 1650 680 80)
plain=$(probe "$tmp/room.png" 200 1650 680 80)
echo "notice band: $notice"
echo "same band without a notice: $plain"
awk -v b="$(field "$notice" bright)" -v p="$(field "$plain" bright)" 'BEGIN {
  if (b < 0.02) { print "FAIL: no light letters where the notice belongs"; exit 1 }
  if (p > 0.005) { print "FAIL: the band is bright without a notice too"; exit 1 }
}'

# --- A disk that fills up during play ---
# The onboarding screen writes the sound switch when it opens, three seconds in; the disk is
# full by then. The notice must reach the window, and the switch the file once there is room.
# The notice's dark plate spans the screen's width near the bottom: both its ends are dark.
plate_shown() {
  local l r m
  l=$(probe "$1" 60 1665 40 50)
  r=$(probe "$1" 980 1665 40 50)
  # and light letters between them (a screen darkened for a change of scene has none)
  m=$(probe "$1" 200 1665 680 50)
  awk -v b="$(field "$m" bright)" 'BEGIN { exit !(b > 0.02) }' || return 1
  # navy, not black (a window not drawn yet is black)
  echo "$l $r" | awk '{ if ($2 < 60 && $4 > 25 && $4 < 75 && $12 < 60 && $14 > 25 && $14 < 75) exit 0; exit 1 }'
}
rm -rf "$data"
live="$tmp/disk/live"
# The picture cache would hand room back to the disk each time a picture fails to fit; a file
# where its folder belongs keeps it out of the way.
mkdir -p "$live"
echo "no cache here" >"$live/cache"
"$velmora" --data-dir "$live" --mute >/dev/null 2>"$tmp/live.err" &
livepid=$!
pids+=("$livepid")
wid=""
for _ in $(seq 200); do
  wid=$(velmora_windows | head -1)
  [ -n "$wid" ] && break
  sleep 0.05
done
[ -n "$wid" ] || fail "no window for the game that fills its disk"
[ -s "$live/preferences.db" ] || fail "the store was not made before the disk filled"
# Whatever room the game's own files give back (a picture it could not cache) is taken
# again at once, so the disk stays full until the test frees it.
fill() {
  dd if=/dev/zero of="$tmp/disk/filler" bs=1M oflag=append conv=notrunc 2>/dev/null || true
  for n in 4096 512 64 1; do
    while head -c "$n" /dev/zero >>"$tmp/disk/filler" 2>/dev/null; do :; done
  done
}
fill
started=$SECONDS
(
  while [ ! -e "$tmp/stop-filling" ]; do
    fill
    sleep 0.02
  done
) &
filler=$!
pids+=("$filler")
seen=""
# Screens are taken as fast as they come for twelve seconds and looked at afterwards, so a
# busy machine still catches the two seconds of the notice.
shots=0
until [ "$SECONDS" -ge $((started + 12)) ]; do
  shots=$((shots + 1))
  import -window "$wid" "$tmp/live-$shots.png" 2>/dev/null || true
done
for i in $(seq "$shots"); do
  if [ -s "$tmp/live-$i.png" ] && plate_shown "$tmp/live-$i.png"; then
    seen=1
    break
  fi
done
[ -n "$seen" ] || fail "the failed write was not told on the screen in $shots screens (sound switch in the file:" \
  "$(sqlite3 "$live/preferences.db" "SELECT text_value FROM preferences WHERE key = 'velmoraSoundStatus'" 2>&1))"
# The filler stops by itself, so nothing of it still holds room when it is removed.
touch "$tmp/stop-filling"
wait "$filler" 2>/dev/null || true
rm -f "$tmp/disk/filler"
kill -TERM "$livepid"
for _ in $(seq 100); do kill -0 "$livepid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$livepid" 2>/dev/null && fail "the game did not close"
[ "$(sqlite3 "$live/preferences.db" "SELECT text_value FROM preferences WHERE key = 'velmoraSoundStatus'")" = \
  SoundPlayingTrue ] || fail "the sound switch set on a full disk never reached the file"

# --- Output that cannot be written ---
dd if=/dev/zero of="$tmp/disk/filler" bs=4k 2>/dev/null || true
head -c 4096 /dev/zero >>"$tmp/disk/filler" 2>/dev/null || true
set +e
"$velmora" --data-dir "$tmp/shots" --frames 5 --mute --screenshot "$tmp/disk/shot.png" 2>"$tmp/shot.err"
code=$?
set -e
[ "$code" -ne 0 ] || fail "a screenshot onto a full disk reported success"
grep -q "could not save the screenshot" "$tmp/shot.err" || fail "no message for the lost screenshot"
ls "$tmp/disk" | grep -q shot && fail "a partial screenshot was left behind: $(ls "$tmp/disk")"
if "$velmora" --help >/dev/full 2>"$tmp/help.err"; then fail "--help onto a full device reported success"; fi
grep -q "could not write" "$tmp/help.err" || fail "no message for the lost output"
if [ -x "$build/velmora-sim" ]; then
  if "$build/velmora-sim" --game ludo --mode computer --players 2 --matches 1 --seed 1 >/dev/full 2>"$tmp/sim.err"; then
    fail "velmora-sim onto a full device reported success"
  fi
  grep -q "could not write" "$tmp/sim.err" || fail "no message for the simulator's lost figures"
fi

# --- A second copy on a data folder in use ---
second_copy() {  # data folder, stderr file; closes the dialog and echoes the exit code
  "$velmora" --data-dir "$1" --mute >/dev/null 2>"$2" &
  local pid=$! wid="" code
  pids+=("$pid")
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    for w in $(velmora_windows); do
      [ "$w" != "${first_wid:-}" ] && wid=$w
    done
    [ -n "$wid" ] && break
    sleep 0.1
  done
  if [ -z "$wid" ]; then
    kill "$pid" 2>/dev/null || true
    echo "no dialog"
    return 0
  fi
  sleep 0.3
  import -window "$wid" "$tmp/dialog.png" 2>/dev/null || true
  timeout 5 xdotool windowfocus "$wid" >/dev/null 2>&1 || true
  timeout 5 xdotool key Return >/dev/null 2>&1 || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    echo "still running"
    return 0
  fi
  code=0
  wait "$pid" || code=$?
  echo "$code"
}

# Held by another process: nothing in the folder may change.
held="$tmp/held"
"$velmora" --data-dir "$held" --frames 5 --mute 2>"$tmp/held-first.err" || fail "could not make a data folder"
snapshot() { (cd "$held" && find . -printf '%p %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort); }
exec 9>>"$held/velmora.lock"
flock -n 9 || fail "could not hold the lock"
before=$(snapshot)
code=$(second_copy "$held" "$tmp/held.err")
[ "$code" = 1 ] || fail "the second copy did not leave with code 1 (got: $code)"
grep -qx "Velmora is already running with this data folder" "$tmp/held.err" || fail "no message on standard error"
[ "$(snapshot)" = "$before" ] || fail "the second copy changed the data folder"
exec 9>&-
[ -s "$tmp/dialog.png" ] || fail "no dialog was shown"
dialog=$(probe "$tmp/dialog.png")
echo "dialog: $dialog"
[ "$(field "$dialog" colours)" -gt 2 ] || fail "the dialog is blank"

# Two real copies of the game: the first plays on, the second leaves.
"$velmora" --data-dir "$tmp/two" --mute >/dev/null 2>"$tmp/two-first.err" &
first=$!
pids+=("$first")
first_wid=""
for _ in $(seq 200); do
  first_wid=$(velmora_windows | head -1)
  [ -n "$first_wid" ] && break
  sleep 0.1
done
[ -n "$first_wid" ] || fail "no first window"
code=$(second_copy "$tmp/two" "$tmp/two.err")
[ "$code" = 1 ] || fail "the second game did not leave with code 1 (got: $code)"
grep -qx "Velmora is already running with this data folder" "$tmp/two.err" || fail "no message from the second game"
kill -0 "$first" 2>/dev/null || fail "the first game did not play on"
kill "$first"
echo "PASS"
