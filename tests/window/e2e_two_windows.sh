#!/usr/bin/env bash
# Two players, each in a real window of their own (own process, data folder, home and XDG
# folders), play a two-seat coin-room match of Snakes and Ladders against each other through
# a game service the test starts with short turns: each registers through the account form of
# its window, switches to Snakes and Ladders and picks the room of 100 coins; the match is
# played to its end by clicks on each window's die when its turn comes (the app's coin-room
# trace on standard error tells when). At the end one window shows the win panel and the other
# the loss panel, both with the dice check; the details of the check open from the win panel;
# the service's store has moved the stake from the loser to the winner, once. Screenshots of
# both windows side by side are kept in the build directory as two-windows-match-N.png,
# two-windows-result.png and two-windows-dice-details.png.
# With two_windows_game=ludo in the environment the same two windows play Ludo instead, taking
# the first token a roll offers where the board shows it; a Ludo match runs longer than the
# test's time, so that run ends by the exit dialog (see below).
# Arguments: path to velmora, the build directory (for png-probe and velmora-server).
window_tools=(xdotool import sqlite3)
# Room for two upright windows side by side.
window_screen=1600x1440x24
. "$(dirname "$0")/lib.sh"

game=${two_windows_game:-snakes}
stake=100

start_server --turn-ms 9000 --start-ms 2000 --grace-ms 30000

# --- Two windows. Each one's process, window and canvas placement; `use K` makes window K the
# one that lib.sh's click, shot and wait_for work on.
declare -A w_pid w_wid w_scale w_offy
users=(a b)
declare -A w_user=([a]=rosa_left [b]=tomas_right) w_name=([a]=Rosa [b]=Tomas)
use() {
  pid=${w_pid[$1]} wid=${w_wid[$1]} scale=${w_scale[$1]} offy=${w_offy[$1]}
}
window_cleanup_both() {
  local k
  for k in "${users[@]}"; do
    if [ -n "${w_pid[$k]:-}" ] && kill -0 "${w_pid[$k]}" 2>/dev/null; then kill "${w_pid[$k]}" 2>/dev/null || true; fi
  done
  pid=""
  window_cleanup
}
trap window_cleanup_both EXIT
fail() {
  local k
  echo "FAIL: $*"
  for k in "${users[@]}"; do
    echo "--- window $k (last lines)"
    tail -n 25 "$tmp/$k.err" 2>/dev/null || true
  done
  echo "--- game service (last lines)"
  tail -n 25 "$tmp/server.log" 2>/dev/null || true
  side_by_side "$build/two-windows-fail.png" 2>/dev/null && echo "both windows kept as $build/two-windows-fail.png"
  exit 1
}
# Both windows in one picture, as they stand side by side on the display.
side_by_side() {
  import -window root -crop "$((2 * WIDTH))x${HEIGHT}+0+0" "$1" 2>/dev/null
}

launch() {  # key, x of the window on the display, seed
  local k=$1 dir=$tmp/$1
  mkdir -p "$dir/home" "$dir/data" "$dir/xdg/data" "$dir/xdg/config" "$dir/xdg/cache" "$dir/xdg/state"
  HOME=$dir/home XDG_DATA_HOME=$dir/xdg/data XDG_CONFIG_HOME=$dir/xdg/config XDG_CACHE_HOME=$dir/xdg/cache \
    XDG_STATE_HOME=$dir/xdg/state VELMORA_TRACE_COIN_ROOM=1 \
    "$velmora" --data-dir "$dir/data" --service "$service" --seed "$3" --mute >"$tmp/$k.out" 2>"$tmp/$k.err" &
  pid=$!
  find_new_window
  xdotool windowmove --sync "$wid" "$2" 0 2>/dev/null || xdotool windowmove "$wid" "$2" 0
  window_geometry
  w_pid[$k]=$pid w_wid[$k]=$wid w_scale[$k]=$scale w_offy[$k]=$offy
}

start_menu() { amber 750 985 70 30; }
# The wide title "SNAKES & LADDERS" reaches a point left of the middle that "LUDO" leaves to the
# plain background: a good share of its light letters there.
snakes_title() {
  start_menu && "$build/png-probe" "$tmp/shot.png" 200 806 60 40 | awk '{ exit !($6 > 0.1) }'
}
coins_of() { service_query "SELECT coins FROM accounts WHERE username_folded = '${w_user[$1]}'"; }

launch a 0 5
launch b "$WIDTH" 6
[ $((2 * WIDTH)) -le 1600 ] || fail "two windows of ${WIDTH} pixels do not fit side by side"
[ "$(xdotool getwindowgeometry "${w_wid[a]}" | grep -o 'Position: [0-9]*' )" != \
  "$(xdotool getwindowgeometry "${w_wid[b]}" | grep -o 'Position: [0-9]*')" ] || fail "the windows lie on each other"
echo "windows ${w_wid[a]} and ${w_wid[b]}: ${WIDTH}x${HEIGHT} each, scale $scale"

for k in "${users[@]}"; do
  use "$k"
  register_in_window "${w_name[$k]}" "${w_user[$k]}" "correct horse 9$k"
done
for k in "${users[@]}"; do
  use "$k"
  wait_for 20 "window $k: the daily bonus" green 350 1280 30 20
  click 540 1290  # Collect
  wait_for 8 "window $k: the start menu" start_menu
done
declare -A before
for k in "${users[@]}"; do
  before[$k]=$(coins_of "$k")
  [ -n "${before[$k]}" ] && [ "${before[$k]}" -ge "$stake" ] || fail "account ${w_user[$k]} has '${before[$k]}' coins"
done
echo "ok: both registered (${before[a]} and ${before[b]} coins) ($((SECONDS - started)) s)"

# Each window into the search of the two-seat room of 100 coins, one after the other.
for k in "${users[@]}"; do
  use "$k"
  if [ "$game" = snakes ]; then
    click 540 1200  # the start menu's switch to Snakes and Ladders
    wait_for 8 "window $k: the start menu of Snakes and Ladders" snakes_title
    sleep 0.5
  fi
  enter_two_seat_room "window $k"
done

# --- The match. What a window's trace says of its match: the seat it sits in, and the last of
# the service's messages about turns.
seat_of() { grep -o 'this device sits in seat [0-9]*' "$tmp/$1.err" | tail -1 | grep -o '[0-9]*$' || true; }
last_event() {
  tail -n 40 "$tmp/$1.err" | grep -E '^coin room <- \{' | grep -E '"type":"(turn|rolled|moved|expired|match_end|match_start|match_resume)"' |
    tail -1 || true
}
# The trace's own line at the end of the match: "the match ended (REASON), seat N won; dice: LINE".
end_of() { grep -E '^coin room: the match ended' "$tmp/$1.err" | tail -1 || true; }
field() { { grep -o "\"$1\":[^,}]*" <<<"$2" || true; } | head -1 | cut -d: -f2 | tr -d '"'; }

until=$((SECONDS + 30))
while [ -z "$(seat_of a)" ] || [ -z "$(seat_of b)" ]; do
  [ $SECONDS -lt $until ] || fail "no match was made for the two windows"
  sleep 0.3
done
[ "$(seat_of a)" != "$(seat_of b)" ] || fail "both windows sit in seat $(seat_of a)"
echo "ok: the match is made: window a in seat $(seat_of a), window b in seat $(seat_of b) ($((SECONDS - started)) s)"

# A match of Snakes and Ladders takes some 54 rolls at the median and 140 in a hundred's
# longest, at about two seconds a roll of the board's own pace: played by the rules for as long
# as the test's time allows, after which the first window's player leaves through the exit
# dialog, which ends the match at once with the same panels and payment.
match_from=$SECONDS
rules_until=$((started + ${two_windows_rules_seconds:-165}))
declare -A you=([a]=$(seat_of a) [b]=$(seat_of b))
declare -A rolls=([a]=0 [b]=0) tokens=([a]=0 [b]=0) last_click=([a]=0 [b]=0)
picture=0
next_picture=$SECONDS
until=$((rules_until + 15))
ended=""
left=""
while [ $SECONDS -lt $until ]; do
  if [ -z "$left" ] && [ $SECONDS -ge $rules_until ]; then
    left=a
    use a
    echo "note: the match is still on after $((SECONDS - match_from)) s; window a leaves it"
    click 87 90  # the back button
    wait_for 5 "window a: the exit dialog of the match" near 220 1110 40 30 230 66 77 30
    click 350 1128  # Yes
  fi
  ended=yes
  for k in "${users[@]}"; do
    use "$k"
    kill -0 "$pid" 2>/dev/null || fail "window $k ended during the match"
    [ -n "$(end_of "$k")" ] && continue
    ended=""
    [ -z "$left" ] || continue
    ev=$(last_event "$k")
    type=$(field type "$ev")
    [ "$(field seat "$ev")" = "${you[$k]}" ] || continue
    now=$(date +%s%N)
    # A click at most every 0.3 s: taps while the board still plays out the move before are
    # not taken, and the next one comes soon.
    [ $(((now - last_click[$k]) / 1000000)) -ge 300 ] || continue
    if [ "$type" = turn ]; then
      click 105 1602  # this window's die, at the bottom left
      last_click[$k]=$now
      rolls[$k]=$((rolls[$k] + 1))
    elif [ "$type" = rolled ] && [ "$(field auto "$ev")" = false ]; then
      # A choice of tokens: the first one the board offers, where it stands.
      offer=$(grep -E "^coin room: turn $(field turn "$ev") offers tokens" "$tmp/$k.err" | tail -1 || true)
      [ -n "$offer" ] || continue
      place=$(awk '{ split($7, t, "@"); split(t[2], p, ","); print p[1], p[2] }' <<<"$offer")
      # shellcheck disable=SC2086
      click $place
      last_click[$k]=$now
      tokens[$k]=$((tokens[$k] + 1))
    fi
  done
  [ -n "$ended" ] && break
  if [ $SECONDS -ge "$next_picture" ] && [ $picture -lt 6 ]; then
    picture=$((picture + 1))
    next_picture=$((SECONDS + 12))
    side_by_side "$build/two-windows-match-$picture.png"
  fi
  sleep 0.1
done
[ -n "$ended" ] || fail "the match did not end in time (clicks on the die: a ${rolls[a]}, b ${rolls[b]})"
played=$((SECONDS - match_from))
end=$(end_of a)
reason=$(sed -E 's/.*ended \(([a-z_]*)\).*/\1/' <<<"$end")
winner=$(sed -E 's/.*seat (-?[0-9]+) won.*/\1/' <<<"$end")
if [ -z "$left" ]; then
  [ "$reason" = rules ] || fail "the match ended by '$reason', not by the rules: $end"
else
  [ "$reason" = last_seat ] && [ "$winner" = "${you[b]}" ] || fail "window a left, and the match ended so: $end"
fi
[ "$(end_of b)" = "$end" ] || fail "the windows were told of different ends: '$end' and '$(end_of b)'"
if [ "$winner" = "${you[a]}" ]; then won=a lost=b; else won=b lost=a; fi
# Each window checked every roll of the match, as many as it was told of while it ran.
rolled=$(grep -cE '^coin room <- \{.*"type":"rolled"' "$tmp/a.err" || true)
grep -q "dice: Dice check: all $rolled rolls verified\$" <<<"$end" ||
  fail "the dice check is not of all $rolled rolls: $end"
echo "ok: the match of $rolled rolls ended by ${reason/last_seat/a forfeit} in $played s; window $won won (die clicks: a ${rolls[a]}," \
  "b ${rolls[b]}; token clicks: a ${tokens[a]}, b ${tokens[b]}) ($((SECONDS - started)) s)"

# --- The result panels: the win panel's green title and green CONTINUE on the winner's window,
# the loss panel's red title and violet CONTINUE on the loser's; on each, the line of the dice
# check in dark text on the white card under the scores, and the button to its details.
mean_is() {  # x y w h, then an awk condition on r, g, b
  local m
  m=$(mean "$1" "$2" "$3" "$4")
  awk -v m="$m" "BEGIN { split(m, c, \" \"); r = c[1]; g = c[2]; b = c[3]; exit !($5) }"
}
won_panel() { mean_is 340 800 400 70 'g > r + 15 && b < g' && mean_is 300 1310 480 80 'g > r + 60 && g > b + 40'; }
lost_panel() { mean_is 340 800 400 70 'r > g + 25' && mean_is 300 1310 480 80 'b > g + 60 && b > r + 40'; }
bright_share() { "$build/png-probe" "$tmp/shot.png" "$@" | awk '{ print $6 }'; }
dice_line() {
  awk -v line="$(bright_share 240 1175 600 40)" -v card="$(bright_share 240 1135 600 30)" \
    'BEGIN { exit !(card > 0.97 && line < card - 0.06) }'
}
# The violet DICE DETAILS button under the line, once the rolls were checked.
dice_checked() { dice_line && mean_is 400 1232 280 24 'b > g + 60 && b > 150'; }
for k in "$won" "$lost"; do
  use "$k"
  if [ "$k" = "$won" ]; then wait_for 10 "window $k: the win panel" won_panel; else wait_for 10 "window $k: the loss panel" lost_panel; fi
  # The dice check and the button to its details come with the service's last word.
  wait_for 5 "window $k: the dice check with its details button" dice_checked
  if [ "$k" = "$won" ]; then lost_panel && fail "the winner's window shows the loss panel too"; fi
  if [ "$k" = "$lost" ]; then won_panel && fail "the loser's window shows the win panel too"; fi
done
side_by_side "$build/two-windows-result.png"

# --- The store: the stake moved from the loser to the winner, the pot paid once.
for _ in $(seq 1 30); do
  [ "$(coins_of "$won")" = "$((before[$won] + stake))" ] && break
  sleep 0.2
done
[ "$(coins_of "$won")" = "$((before[$won] + stake))" ] ||
  fail "the winner has $(coins_of "$won") coins, not ${before[$won]} + $stake"
[ "$(coins_of "$lost")" = "$((before[$lost] - stake))" ] ||
  fail "the loser has $(coins_of "$lost") coins, not ${before[$lost]} - $stake"
[ "$(service_query "SELECT COUNT(*) || ' ' || SUM(delta) FROM ledger WHERE reason = 'prize'")" = "1 $((2 * stake))" ] ||
  fail "the pot was not paid once: $(service_query "SELECT account_id, delta FROM ledger WHERE reason = 'prize'")"
[ "$(service_query "SELECT COUNT(*) || ' ' || SUM(delta) FROM ledger WHERE reason = 'stake'")" = "2 -$((2 * stake))" ] ||
  fail "the stakes were not taken once each: $(service_query "SELECT account_id, delta FROM ledger WHERE reason = 'stake'")"
echo "ok: the store moved $stake coins from ${w_user[$lost]} to ${w_user[$won]}, the pot paid once"

# --- The dice check's details, from the win panel: a card that covers the result's title.
use "$won"
click 540 1243
wait_for 5 "window $won: the dice details" mean_is 340 800 400 70 'r > 200 && g > 200 && b > 200 && (r - g) < 12 && (g - r) < 12'
side_by_side "$build/two-windows-dice-details.png"
for k in "${users[@]}"; do
  if grep -q "missing picture" "$tmp/$k.err"; then fail "window $k: pictures are missing"; fi
done
echo "PASS ($((SECONDS - started)) s)"
