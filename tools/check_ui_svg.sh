#!/usr/bin/env bash
# Checks the interface art in assets/images/{ui,icons,avatars,ads}:
#   1. every expected file is present;
#   2. every SVG keeps to what SDL_image's nanosvg can draw (width/height/viewBox
#      present; no <text>, <use>, filters, masks, clip paths, <style> or <image>;
#      gradients in userSpaceOnUse or percentage coordinates);
#   3. every SVG renders with rsvg-convert (PNG files go to a temporary directory);
#   4. if a C compiler and SDL2_image are available, every SVG also loads through
#      SDL_image itself (IMG_LoadSizedSVG_RW, i.e. nanosvg, the renderer the app uses).
# Usage: tools/check_ui_svg.sh [--keep]   (--keep leaves the PNG directory and prints it)
set -u
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
IMG="$ROOT/assets/images"
KEEP=0
[ "${1:-}" = "--keep" ] && KEEP=1

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "rsvg-convert not found (Debian/Ubuntu: apt-get install librsvg2-bin)" >&2
  exit 2
fi

TMP="$(mktemp -d "${TMPDIR:-/tmp}/velmora-svg.XXXXXX")"
if [ "$KEEP" -eq 0 ]; then trap 'rm -rf "$TMP"' EXIT; fi

fail=0
err() { echo "FAIL: $*" >&2; fail=1; }

# ---- 1. expected files -------------------------------------------------------
ui="background splash_logo coin trophy congratulations lose check checkbox_off star
    spin_wheel spin_pointer chat_bubble timer_ring profile_frame"
icons="settings sound_on sound_off music_on music_off back share rate like exit chat rules
       more_games spin video_ad play computer people online profile eye eye_off edit plus
       close swap ludo snakes"
ads="house_banner house_interstitial_1 house_interstitial_2"
for n in $ui; do [ -f "$IMG/ui/$n.svg" ] || err "missing ui/$n.svg"; done
for n in $icons; do [ -f "$IMG/icons/$n.svg" ] || err "missing icons/$n.svg"; done
for i in $(seq -w 1 12); do [ -f "$IMG/avatars/avatar$i.svg" ] || err "missing avatars/avatar$i.svg"; done
for n in $ads; do [ -f "$IMG/ads/$n.svg" ] || err "missing ads/$n.svg"; done

shopt -s nullglob
files=("$IMG"/ui/*.svg "$IMG"/icons/*.svg "$IMG"/avatars/*.svg "$IMG"/ads/*.svg)
if [ "${#files[@]}" -eq 0 ]; then err "no SVG files found under $IMG"; exit 1; fi

# ---- 2. nanosvg-safe subset ---------------------------------------------------
for f in "${files[@]}"; do
  rel="${f#"$IMG"/}"
  head=$(tr '\n' ' ' < "$f" | grep -o '<svg[^>]*>' | head -n 1)
  for a in width height viewBox; do
    echo "$head" | grep -q " $a=\"" || err "$rel: <svg> lacks $a"
  done
  if grep -Eq '<(text|tspan|use|filter|mask|clipPath|style|image|symbol|pattern|foreignObject)[ >/]' "$f"; then
    err "$rel: uses an element nanosvg cannot draw"
  fi
  grep -Eq '(filter|mask|clip-path)="' "$f" && err "$rel: uses a filter/mask/clip-path attribute"
  grep -q 'rgba(' "$f" && err "$rel: uses rgba() colours"
  # each gradient must be userSpaceOnUse, or use percentage coordinates
  tr '\n' ' ' < "$f" | grep -oE '<(linear|radial)Gradient[^>]*>' | while read -r g; do
    if ! echo "$g" | grep -q 'gradientUnits="userSpaceOnUse"'; then
      if echo "$g" | grep -Eq '(x1|y1|x2|y2|cx|cy|r|fx|fy)="[0-9.]+"'; then
        echo "FAIL: $rel: gradient in unitless bounding-box coordinates: $g" >&2
        echo x >> "$TMP/.gradfail"
      fi
    fi
  done
done
[ -f "$TMP/.gradfail" ] && fail=1

# ---- 3. rsvg-convert -----------------------------------------------------------
n=0
for f in "${files[@]}"; do
  rel="${f#"$IMG"/}"
  out="$TMP/${rel%.svg}.png"; mkdir -p "$(dirname "$out")"
  if rsvg-convert "$f" -o "$out" 2> "$TMP/.rsvg.err" && [ -s "$out" ]; then
    n=$((n+1))
  else
    err "$rel: rsvg-convert failed: $(cat "$TMP/.rsvg.err")"
  fi
done
echo "rsvg-convert: $n of ${#files[@]} SVG files rendered"

# ---- 4. SDL_image / nanosvg (optional) ---------------------------------------
if command -v cc >/dev/null 2>&1 && pkg-config --exists SDL2_image sdl2 2>/dev/null; then
  cat > "$TMP/nsvg_load.c" <<'EOF'
#include <SDL.h>
#include <SDL_image.h>
#include <stdio.h>
int main(int argc, char **argv) {
  int bad = 0;
  SDL_Init(0);
  for (int i = 1; i < argc; ++i) {
    SDL_RWops *rw = SDL_RWFromFile(argv[i], "rb");
    SDL_Surface *s = rw ? IMG_LoadSizedSVG_RW(rw, 0, 0) : NULL;
    if (!s || s->w <= 0 || s->h <= 0) { fprintf(stderr, "FAIL: %s: SDL_image: %s\n", argv[i], IMG_GetError()); bad = 1; }
    if (s) SDL_FreeSurface(s);
    if (rw) SDL_RWclose(rw);
  }
  SDL_Quit();
  return bad;
}
EOF
  # shellcheck disable=SC2046
  if cc "$TMP/nsvg_load.c" -o "$TMP/nsvg_load" $(pkg-config --cflags --libs sdl2 SDL2_image) 2> "$TMP/.cc.err"; then
    if "$TMP/nsvg_load" "${files[@]}"; then
      echo "SDL_image (nanosvg): ${#files[@]} SVG files loaded"
    else
      fail=1
    fi
  else
    echo "note: could not build the SDL_image loader; skipped the nanosvg check" >&2
  fi
else
  echo "note: no C compiler or SDL2_image; skipped the nanosvg check"
fi

[ "$KEEP" -eq 1 ] && echo "PNG files kept in $TMP"
if [ "$fail" -ne 0 ]; then echo "check_ui_svg: FAILED" >&2; exit 1; fi
echo "check_ui_svg: OK"
