#!/usr/bin/env bash
# Starts the real game in a window under Xvfb, saves the splash frame and checks that it is
# not blank and shows the loading text.
# Arguments: path to velmora, the build directory (for png-probe).
set -euo pipefail
velmora=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1080x1920x24" \
  "$velmora" --data-dir "$tmp/data" --frames 45 --screenshot "$tmp/splash.png" 2>"$tmp/stderr" || {
  cat "$tmp/stderr"
  echo "FAIL: the game did not run to its last frame"
  exit 1
}
[ -s "$tmp/splash.png" ] || { echo "FAIL: no screenshot"; exit 1; }

probe() { "$build/png-probe" "$tmp/splash.png" "$@"; }
field() { echo "$1" | awk -v k="$2" '{for (i = 1; i < NF; i++) if ($i == k) print $(i + 1)}'; }

whole=$(probe)
echo "whole frame: $whole"
colours=$(field "$whole" colours)
[ "$colours" -gt 500 ] || { echo "FAIL: the frame is nearly blank ($colours colours)"; exit 1; }

# The loading text: white letters in a band below the logo; a band of plain backdrop beside it
# has next to none.
text=$(probe 390 1330 600 100)
beside=$(probe 60 1580 300 100)
echo "loading text band: $text"
echo "plain backdrop band: $beside"
awk -v t="$(field "$text" bright)" -v b="$(field "$beside" bright)" 'BEGIN {
  if (t < 0.04) { print "FAIL: no light text where the loading text belongs"; exit 1 }
  if (b > 0.01) { print "FAIL: the backdrop band is unexpectedly bright"; exit 1 }
}'
if grep -q "missing picture" "$tmp/stderr"; then
  cat "$tmp/stderr"
  echo "FAIL: pictures are missing"
  exit 1
fi
echo "PASS"
