#!/usr/bin/env bash
# Checks the game art SVGs under assets/images/{ludo,snakes,dice}:
#  - each renders with rsvg-convert (to PNGs in a temp dir, which is removed afterwards;
#    pass -k to keep it and print its path);
#  - each has width, height and viewBox on its <svg> element;
#  - none uses what SDL_image's nanosvg renderer cannot draw: <text>, <use>, <image>,
#    filters, masks, clip paths, <style>/CSS, or gradients without gradientUnits="userSpaceOnUse".
# Usage: tools/check_svg.sh [-k]      (exit status 0 = all good)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KEEP=0
[ "${1:-}" = "-k" ] && KEEP=1

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "check_svg: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
  exit 2
fi

OUT="$(mktemp -d "${TMPDIR:-/tmp}/check_svg.XXXXXX")"
if [ "$KEEP" -eq 0 ]; then
  trap 'rm -rf "$OUT"' EXIT
fi

fail=0
count=0
while IFS= read -r -d '' f; do
  rel="${f#"$ROOT"/}"
  count=$((count + 1))
  png="$OUT/$(echo "$rel" | tr '/' '_').png"
  if ! rsvg-convert -w 256 "$f" -o "$png" 2>"$OUT/err.txt"; then
    echo "FAIL render: $rel: $(cat "$OUT/err.txt")"
    fail=1
    continue
  fi
  head="$(tr '\n' ' ' <"$f" | grep -o '<svg[^>]*>' | head -n1 || true)"
  for attr in width height viewBox; do
    if ! grep -q " $attr=\"" <<<"$head"; then
      echo "FAIL attr: $rel: <svg> has no $attr"
      fail=1
    fi
  done
  # strip comments before looking for forbidden constructs
  body="$(perl -0pe 's/<!--.*?-->//gs; s/\n/ /g' "$f")"
  for bad in '<text' '<use' '<image' '<filter' 'filter=' '<mask' 'mask=' '<clipPath' 'clip-path=' '<style' 'class='; do
    if grep -qF -- "$bad" <<<"$body"; then
      echo "FAIL nanosvg: $rel uses '$bad'"
      fail=1
    fi
  done
  ngrad="$( (grep -o '<\(linear\|radial\)Gradient[^>]*>' <<<"$body" || true) | wc -l)"
  nuser="$( (grep -o '<\(linear\|radial\)Gradient[^>]*gradientUnits="userSpaceOnUse"[^>]*>' <<<"$body" || true) | wc -l)"
  if [ "$ngrad" != "$nuser" ]; then
    echo "FAIL gradient: $rel has $((ngrad - nuser)) gradient(s) without gradientUnits=\"userSpaceOnUse\""
    fail=1
  fi
done < <(find "$ROOT/assets/images/ludo" "$ROOT/assets/images/snakes" "$ROOT/assets/images/dice" \
              -name '*.svg' -print0 2>/dev/null | sort -z)

if [ "$count" -eq 0 ]; then
  echo "check_svg: no SVG files found" >&2
  exit 1
fi
[ "$KEEP" -eq 1 ] && echo "check_svg: PNGs kept in $OUT"
if [ "$fail" -ne 0 ]; then
  echo "check_svg: problems found"
  exit 1
fi
echo "check_svg: $count SVG files OK"
