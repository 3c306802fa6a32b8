#!/usr/bin/env bash
# A picture of one's own through the real window: a signed-in player opens the edit-profile
# dialog, drops a PNG file on the window with the desktop's drag and drop, sees it at once,
# saves, and after a restart finds it in the start menu's profile box, checked by pixels.
# Arguments: path to velmora, the build directory (for png-probe and xdnd-drop).
set -euo pipefail

if [ "${1:-}" != "--in-display" ]; then
  for tool in xvfb-run xdotool import convert unshare; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; tools/install-deps.sh installs it"; exit 1; }
  done
  exec xvfb-run -a -s "-screen 0 1080x1920x24" bash "$0" --in-display "$@"
fi
shift
velmora=$1
build=$2
[ -x "$build/xdnd-drop" ] || { echo "FAIL: $build/xdnd-drop was not built (libx11-dev missing?)"; exit 1; }
tmp=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -s "$tmp/stderr" ] && cat "$tmp/stderr"
  exit 1
}

# No network, so that no advert covers the screens.
offline=()
if unshare -n true 2>/dev/null; then
  offline=(unshare -n)
elif unshare -rn true 2>/dev/null; then
  offline=(unshare -rn)
fi

# The photo: magenta in its middle square, black at the sides the square cuts off.
convert -size 300x200 xc:black -fill 'rgb(230,20,200)' -draw 'rectangle 50,0 249,199' "$tmp/photo.png"

start() {
  SDL_AUDIODRIVER=dummy "${offline[@]}" "$velmora" --data-dir "$tmp/data" --scene "Start Menu" --seed 4 --mute \
    2>>"$tmp/stderr" &
  pid=$!
  started=$SECONDS
  wid=$(timeout 20 xdotool search --sync --name '^Velmora$' | head -1) || fail "no Velmora window appeared"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  scale=$(awk -v w="$WIDTH" 'BEGIN { print w / 1080 }')
  offy=$(awk -v h="$HEIGHT" -v k="$scale" 'BEGIN { print (h - 1920 * k) / 2 }')
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}
click() {  # canvas x, canvas y
  local x y
  x=$(awk -v c="$1" -v k="$scale" 'BEGIN { printf "%d", c * k }')
  y=$(awk -v c="$2" -v k="$scale" -v o="$offy" 'BEGIN { printf "%d", c * k + o }')
  xdotool mousemove --window "$wid" "$x" "$y" click 1
}
shot() { import -window "$wid" "$tmp/shot.png" 2>/dev/null; }
near() {  # x y w h r g b tolerance, on the last shot
  local m
  m=$("$build/png-probe" "$tmp/shot.png" "$1" "$2" "$3" "$4" | awk '{ print $2, $3, $4 }')
  awk -v m="$m" -v r="$5" -v g="$6" -v b="$7" -v t="$8" 'BEGIN {
    split(m, c, " "); d1 = c[1] - r; d2 = c[2] - g; d3 = c[3] - b;
    exit !(d1 * d1 < t * t && d2 * d2 < t * t && d3 * d3 < t * t) }'
}
wait_for() {  # seconds, what, check...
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
  cp "$tmp/shot.png" "$build/custom_picture_drop-last.png" 2>/dev/null || true
  fail "$what (last shot kept as $build/custom_picture_drop-last.png)"
}
magenta() { near "$1" "$2" "$3" "$4" 230 20 200 45; }

start
# The first start of a signed-in player offers the daily bonus: its green Collect.
wait_for 15 "daily bonus" near 350 1280 30 20 51 184 97 45
click 540 1290
sleep 0.5
click 980 130   # settings
sleep 0.5
click 540 900   # edit profile
wait_for 5 "edit-profile dialog" near 330 1390 30 20 51 184 97 45
magenta 510 530 60 60 && fail "the picture is magenta before anything was dropped"
"$build/xdnd-drop" "$wid" "$tmp/photo.png" || fail "the window did not take the dropped file"
wait_for 5 "the dropped picture in the dialog" magenta 510 530 60 60
click 540 1400  # Save
wait_for 5 "the picture in the profile box" magenta 115 110 40 40
stop

start
wait_for 15 "the picture in the profile box after a restart" magenta 115 110 40 40
stop
if grep -q "missing picture" "$tmp/stderr"; then fail "pictures are missing"; fi
echo "PASS"
