#!/usr/bin/env bash
# The sound library is not part of the program's start: the loader maps it only once the first
# frame is drawn, by its name, and the effects find every call they use in it.
# Arguments: path to velmora, the build directory.
set -euo pipefail
velmora=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The loader says how each library came in: "needed by" a program or library it starts with,
# or "dynamically loaded by" the program while it runs.
LD_DEBUG=files SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1080x1920x24" \
  "$velmora" --data-dir "$tmp/data" --frames 30 2>"$tmp/stderr" || {
  grep -v "^ *[0-9]*:" "$tmp/stderr" || true
  echo "FAIL: the game did not run to its last frame"
  exit 1
}
lines=$(grep -E "file=libSDL2_mixer[^ ]* \[0\];" "$tmp/stderr" || true)
echo "${lines:-the loader never named the sound library}"
if echo "$lines" | grep -q "needed by"; then
  echo "FAIL: the sound library is loaded with the program, before its first frame"
  exit 1
fi
echo "$lines" | grep -q "dynamically loaded by" || { echo "FAIL: the sound library was never opened"; exit 1; }
if grep -q "sound library .* cannot be used" "$tmp/stderr"; then
  grep "sound library" "$tmp/stderr"
  echo "FAIL: the sound library lacks a call the effects use"
  exit 1
fi
echo "ok: the sound library came in after the start, with every call the effects use"
