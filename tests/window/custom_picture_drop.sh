#!/usr/bin/env bash
# A picture of one's own through the real window: a player registers on a game service the
# test starts, opens the edit-profile dialog, drops a PNG file on the window with the
# desktop's drag and drop, sees it at once, saves, finds it on the account in the service's
# store and, after a restart, in the start menu's profile box, checked by pixels.
# Arguments: path to velmora, the build directory (for png-probe, xdnd-drop, velmora-server).
window_tools=(xdotool import convert sqlite3 base64)
. "$(dirname "$0")/lib.sh"
[ -x "$build/xdnd-drop" ] || fail "$build/xdnd-drop was not built (libx11-dev missing?)"

# The photo: magenta in its middle square, black at the sides the square cuts off.
convert -size 300x200 xc:black -fill 'rgb(230,20,200)' -draw 'rectangle 50,0 249,199' "$tmp/photo.png"

start_server
start() { start_app --data-dir "$tmp/data" --service "$service" --seed 4 --mute; }
magenta() { near "$1" "$2" "$3" "$4" 230 20 200 45; }

start
register_in_window "Mira" "mira_pix" "correct horse 9"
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
# The account on the service holds it too, as the picture every other device is given.
account_picture() {
  service_query "SELECT picture FROM accounts WHERE username_folded = 'mira_pix'" | base64 -d >"$tmp/account.png" 2>/dev/null
  [ -s "$tmp/account.png" ] || return 1
  # The middle of the stored picture, averaged to one pixel: "R,G,B".
  convert "$tmp/account.png" -gravity center -crop 40%x40%+0+0 -resize 1x1! -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info: 2>/dev/null
}
upload_seen=""
for _ in $(seq 1 50); do
  rgb=$(account_picture || true)
  if [ -n "$rgb" ] && echo "$rgb" | awk -F, '{ exit !($1 > 185 && $2 < 65 && $3 > 155) }'; then
    upload_seen=yes
    break
  fi
  sleep 0.2
done
[ -n "$upload_seen" ] || fail "the account on the service did not get the picture (its middle: ${rgb:-none})"
echo "ok: the account's picture on the service is the dropped one (middle $rgb)"
stop_app

start
wait_for 15 "the picture in the profile box after a restart" magenta 115 110 40 40
stop_app
if grep -q "missing picture" "$tmp/stderr"; then fail "pictures are missing"; fi
echo "PASS"
