#!/usr/bin/env bash
# The whole way through the real window, with the mouse: from the splash through the
# onboarding screen (as a guest), the start menu and the main menu into a Ludo match against
# the computer; the die is tapped until a token leaves the yard; the match is left through its
# exit dialog, and the app through the start menu's. Pixels are checked at chosen points.
# Arguments: path to velmora, the build directory (for png-probe).
window_tools=(xdotool import)
. "$(dirname "$0")/lib.sh"

start_app --data-dir "$tmp/data" --seed 3 --mute
echo "window $wid: ${WIDTH}x${HEIGHT}, scale $scale"

# Splash, then the onboarding screen with its amber "PLAY AS GUEST" bar.
wait_for 15 "onboarding screen" amber 850 1470 40 30
# The screen takes taps once it has faded in, which a loaded machine draws slowly: a tap that
# brings no guest panel within a few seconds is made again.
for try in 1 2 3; do
  click 540 1488
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    shot
    amber 260 1335 60 30 && break 2
    sleep 0.3
  done
done
# The guest panel's amber "CONTINUE".
wait_for 5 "guest panel" amber 260 1335 60 30
click 540 1355
# The start menu's amber "PLAY" (right of its caption).
wait_for 8 "start menu" amber 750 985 70 30
click 540 920
# The main menu: amber "Vs Computer" above green "Pass & Play".
wait_for 8 "main menu" amber 800 895 50 30
green 800 1085 50 30 || fail "no green pass-and-play button under the computer button"
click 540 910
# The player-count panel's amber "2 Players".
wait_for 5 "player count" amber 700 835 60 30
click 540 850
# The colour panel's green "PLAY", under the computer's level.
wait_for 5 "colour panel" green 700 1405 60 30
click 540 1420

# The match: seat 0 plays red at the bottom left; its four tokens wait in the yard.
wait_for 10 "Ludo board" near 60 1100 40 40 246 100 91 40
# Brightness of each yard spot: a token on it darkens it; an empty spot is light.
spots() {
  local s
  for s in "135 1140" "277 1140" "135 1282" "277 1282"; do
    # shellcheck disable=SC2086
    "$build/png-probe" "$tmp/shot.png" $s 60 60 | awk '{ printf "%d ", $2 + $3 + $4 }'
  done
}
before=$(spots)
echo "yard spots before: $before"
awk -v s="$before" 'BEGIN { n = split(s, v, " "); for (i = 1; i <= n; i++) if (v[i] > 440) exit 1 }' ||
  fail "a yard spot is empty before the first roll ($before)"
moved=""
until_move=$((SECONDS + 30))
while [ $SECONDS -lt $until_move ]; do
  click 105 1602  # seat 0's die; taps while the computer plays are not taken
  sleep 1.2
  shot
  now=$(spots)
  if awk -v s="$now" 'BEGIN { n = split(s, v, " "); for (i = 1; i <= n; i++) if (v[i] > 440) exit 0; exit 1 }'; then
    moved=yes
    echo "ok: a token left the yard ($((SECONDS - started)) s; spots $now)"
    break
  fi
done
[ -n "$moved" ] || fail "no token of seat 0 left the yard in 30 s of tapping the die"

# Leave the match through its exit dialog (red "YES", green "NO").
click 87 90
wait_for 5 "exit dialog of the match" near 220 1110 40 30 230 66 77 30
green 620 1110 40 30 || fail "no green NO beside the red YES"
click 350 1128
# A match left early may show its result first; its button leads on to the start menu.
until_menu=$((SECONDS + 10))
while :; do
  shot
  if amber 750 985 70 30; then
    echo "ok: back in the start menu ($((SECONDS - started)) s)"
    break
  fi
  [ $SECONDS -lt $until_menu ] || fail "the start menu did not come back after leaving the match"
  if near 350 1315 40 25 107 77 219 30; then click 540 1328; fi
  sleep 0.4
done

# And leave the app through the start menu's exit dialog (red "Yes", green "No").
click 885 1610
wait_for 5 "exit dialog of the start menu" near 230 1100 50 20 230 66 77 30
green 800 1100 50 20 || fail "no green No beside the red Yes"
click 350 1110
wait_app_end 5 || fail "the app did not end after Yes"
[ "$app_status" -eq 0 ] || fail "the app ended with status $app_status"
if grep -q "missing picture" "$tmp/stderr"; then fail "pictures are missing"; fi
echo "PASS ($((SECONDS - started)) s)"
