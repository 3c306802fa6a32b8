#!/usr/bin/env bash
# A new player's way through the real window against a game service the test starts: the
# account form filled in with the keyboard, REGISTER, the daily bonus collected, the app left
# through its exit dialog; the next start goes from the splash straight to the start menu,
# still signed in, with the bonus on the account's balance, on screen and in both stores. A
# start menu opened directly without a session is a guest's.
# Arguments: path to velmora, the build directory (for png-probe and velmora-server).
window_tools=(xdotool import sqlite3)
. "$(dirname "$0")/lib.sh"

start_server
start() { start_app --data-dir "$tmp/data" --service "$service" --seed 5 --mute; }
app_query() { sqlite3 "$tmp/data/preferences.db" "$1"; }
# The coin beside the balance in the start menu's profile box, which a guest's box lacks.
balance_shown() { near 535 152 28 28 248 198 82 40; }
start_menu() { amber 750 985 70 30; }
onboarding() { amber 850 1470 40 30; }

# A start menu opened straight from the command line, with no session kept, is a guest's.
"$velmora" --data-dir "$tmp/direct" --service "$service" --scene "Start Menu" --frames 40 --mute \
  --screenshot "$tmp/shot.png" 2>>"$tmp/stderr" || fail "the start menu opened directly did not run"
start_menu || fail "no start menu from --scene"
balance_shown && fail "a start menu opened directly without a session shows a balance"
echo "ok: a start menu opened directly is a guest's"

start
register_in_window "Mira" "mira_e2e" "correct horse 9"
wait_for 15 "the daily bonus of a signed-in start menu" green 350 1280 30 20
click 540 1290  # Collect
wait_for 8 "the start menu with the bonus collected" start_menu
balance_shown || fail "the signed-in start menu shows no balance"
id=$(service_query "SELECT id FROM accounts WHERE username_folded = 'mira_e2e'")
[ -n "$id" ] || fail "the service has no account mira_e2e"
coins=""
for _ in $(seq 1 40); do
  coins=$(service_query "SELECT coins FROM accounts WHERE id = '$id'")
  [ "$coins" -gt 5000 ] && break
  sleep 0.2
done
[ "$coins" -gt 5000 ] || fail "the account's balance is still $coins after the bonus"
echo "ok: the account has $coins coins after the daily bonus"

# Leave through the exit dialog (red "Yes").
click 885 1610
wait_for 5 "exit dialog of the start menu" near 230 1100 50 20 230 66 77 30
click 350 1110
wait_app_end 5 || fail "the app did not end after Yes"
[ "$app_status" -eq 0 ] || fail "the app ended with status $app_status"
[ "$(app_query "SELECT text_value FROM preferences WHERE key = 'velmoraAccountId'")" = "$id" ] ||
  fail "the device does not keep the account"
[ "$(app_query "SELECT int_value FROM preferences WHERE key = '${id}coins'")" = "$coins" ] ||
  fail "the device's copy of the balance is not the account's $coins"
if grep -rqa "correct horse 9" "$tmp/data"; then fail "the password is on the device's disk in clear"; fi

# The next start: the splash, then the start menu, with no onboarding screen between.
start
until=$((SECONDS + 20))
while :; do
  shot
  onboarding && fail "the onboarding screen came up for a player with a kept session"
  if start_menu; then
    echo "ok: straight from the splash to the start menu ($((SECONDS - started)) s)"
    break
  fi
  [ $SECONDS -lt $until ] || fail "the start menu did not come after the splash"
  kill -0 "$pid" 2>/dev/null || fail "the app ended before the start menu"
  sleep 0.2
done
sleep 1
shot
balance_shown || fail "the start menu after the restart is a guest's"
green 350 1280 30 20 && fail "the daily bonus is offered again on the same day"
stop_app
[ "$(service_query "SELECT coins FROM accounts WHERE id = '$id'")" = "$coins" ] || fail "the balance changed by the restart"
if grep -q "missing picture" "$tmp/stderr"; then fail "pictures are missing"; fi
echo "PASS ($((SECONDS - started)) s)"
