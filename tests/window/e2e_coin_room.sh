#!/usr/bin/env bash
# A coin-room match in the real window against a second device (coin-room-peer, the tests'
# headless app) through a game service the test starts with short turns: the player registers,
# picks the two-seat room of 100 coins, waits in the search, and the match starts; the window
# taps its die, the other device chats, and after a while the window's player leaves through
# the exit dialog: the loss panel with the dice check, and the other device's win. Screenshots
# of the search, the running match and the result are kept in the build directory as
# coin-room-search.png, coin-room-match-N.png and coin-room-result.png.
# Arguments: path to velmora, the build directory (for png-probe, velmora-server and the peer).
window_tools=(xdotool import)
. "$(dirname "$0")/lib.sh"

peer="$build/tests/coin-room-peer"
[ -x "$peer" ] || { echo "SKIP: $peer is not built"; exit 77; }

# The service, with turns of eight seconds so that a turn left alone runs out soon.
start_server --turn-ms 8000 --start-ms 2000

start_menu() { amber 750 985 70 30; }
start_app --data-dir "$tmp/data" --service "$service" --seed 5 --mute
register_in_window "Rosa" "rosa_window" "correct horse 9"
wait_for 15 "the daily bonus" green 350 1280 30 20
click 540 1290  # Collect
wait_for 8 "the start menu" start_menu
enter_two_seat_room
sleep 1
shot
cp "$tmp/shot.png" "$build/coin-room-search.png"
echo "ok: the search ($((SECONDS - started)) s)"

# The other device joins the same room and says "Play Fast!" on its first turn.
"$peer" --server "$service" --data "$tmp/peer" --user peer_window --password "peer password 1" --chat 3 \
  --limit 200 >"$tmp/peer.out" 2>"$tmp/peer.err" &
peer_pid=$!

# Tap the die now and then from the start (a turn left alone runs out and costs a point); keep
# pictures of the running match with its bar and messages.
n=0
until=$((SECONDS + 200))
result=""
while [ $SECONDS -lt $until ]; do
  click 105 1602
  sleep 0.5
  shot
  if [ $n -lt 40 ]; then
    n=$((n + 1))
    [ $((n % 4)) -eq 0 ] && cp "$tmp/shot.png" "$build/coin-room-match-$((n / 4)).png"
  elif [ $n -eq 40 ]; then
    # Enough of the match: leave it through the exit dialog, which forfeits it.
    n=41
    click 87 90
    wait_for 5 "exit dialog of the match" near 220 1110 40 30 230 66 77 30
    click 350 1128
  fi
  # Once the other device is done, a result panel covers the middle with its white card.
  if ! kill -0 "$peer_pid" 2>/dev/null && near 540 1000 200 60 255 255 255 30; then
    result=yes
    break
  fi
done
[ -n "$result" ] || fail "no result panel within the time; peer: $(cat "$tmp/peer.out" "$tmp/peer.err" | tail -5)"
sleep 1
shot
cp "$tmp/shot.png" "$build/coin-room-result.png"
wait "$peer_pid" 2>/dev/null || true
grep -q '"result":"won"' "$tmp/peer.out" || fail "the other device did not win: $(cat "$tmp/peer.out")"
echo "ok: the match ended on both devices; the other device: $(cat "$tmp/peer.out")"
