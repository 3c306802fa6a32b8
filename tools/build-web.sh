#!/usr/bin/env bash
# Builds the game for phone and desktop browsers into build-web/: the page, the WebAssembly
# module and the packed pictures, font and country data, with the web app manifest and the
# service worker that keeps it playable offline.
#
# Emscripten's own library ports download from the internet, so SDL2, SDL2_image, SDL2_ttf,
# SDL2_mixer, FreeType, SQLite, libsodium, zlib, libpng and libjpeg-turbo are built here from
# Debian's source packages.
# They are fetched with a private apt configuration (the system's sources stay untouched)
# and kept outside the clone, keyed by their versions, so later runs reuse them:
#   ${VELMORA_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-web}
#
#   bash tools/build-web.sh [--libs-only] [--bare]
#     --libs-only  stop once the libraries are built (CI warms its cache with this)
#     --bare       also build build-web/bare/: an empty SDL2 page built the same way, the
#                  yardstick the start-up figures are measured against
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

LIBS_ONLY=0
BARE=0
for a in "$@"; do
  case "$a" in
    --libs-only) LIBS_ONLY=1 ;;
    --bare) BARE=1 ;;
    *) echo "build-web.sh: unknown option $a" >&2; exit 2 ;;
  esac
done

bash tools/install-deps.sh

JOBS=$(nproc)
[ "$JOBS" -gt 4 ] && JOBS=4
CACHE="${VELMORA_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-web}"
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9  # two builds at once share one cache, one after the other

# ------------------------------------------------------------------ emscripten's setting

export NODE_PATH=/usr/share/nodejs
# Node 20's built-in fetch breaks emscripten's tools.
if node --no-experimental-fetch -e 0 2>/dev/null; then
  export NODE_OPTIONS="${NODE_OPTIONS:+$NODE_OPTIONS }--no-experimental-fetch"
fi
EMVER=$(dpkg-query -W -f='${Version}' emscripten)
# Debian's cache is read-only and frozen; emscripten gets its own copy it may add to. The
# libraries are linked in as symbolic links, so the copy costs next to nothing.
export EM_CACHE="$CACHE/em-cache-$EMVER"
export EM_FROZEN_CACHE=
if [ ! -f "$EM_CACHE/.ready" ]; then
  rm -rf "$EM_CACHE"
  mkdir -p "$EM_CACHE"
  cp -as /usr/share/emscripten/cache/. "$EM_CACHE/"
  rm -f "$EM_CACHE/cache.lock" "$EM_CACHE/sysroot_install.stamp"
  cp /usr/share/emscripten/cache/sysroot_install.stamp "$EM_CACHE/"
  touch "$EM_CACHE/.ready"
fi
# ------------------------------------------------------------------ Debian sources

APT="$CACHE/apt"
mkdir -p "$APT/lists/partial" "$APT/archives/partial"
cat > "$APT/sources.list" <<'EOF'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
EOF
APT_OPTS=(-o "Dir::Etc::SourceList=$APT/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
  -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT" -o "Debug::NoLocking=1")
[ "$(id -u)" -eq 0 ] && APT_OPTS+=(-o "APT::Sandbox::User=root")

SOURCES=(libsdl2 libsdl2-image libsdl2-ttf libsdl2-mixer freetype sqlite3 libsodium zlib libpng1.6 libjpeg-turbo)
# The source of the version the desktop build uses, so both builds run the same library code.
declare -A BINARY_OF=([libsdl2]=libsdl2-dev [libsdl2-image]=libsdl2-image-dev [libsdl2-ttf]=libsdl2-ttf-dev
  [libsdl2-mixer]=libsdl2-mixer-dev [freetype]=libfreetype-dev [sqlite3]=libsqlite3-dev [libsodium]=libsodium-dev
  [zlib]=zlib1g-dev [libpng1.6]=libpng-dev [libjpeg-turbo]=libturbojpeg0-dev)
declare -A VERSION
for s in "${SOURCES[@]}"; do
  VERSION[$s]=$(dpkg-query -W -f='${Version}' "${BINARY_OF[$s]}" 2>/dev/null || true)
done

fetch_sources() {
  local need=()
  for s in "${SOURCES[@]}"; do
    [ -f "$CACHE/src/$s-${VERSION[$s]}/.unpacked" ] || need+=("$s")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  # Lists older than a day are fetched anew; they are small.
  if [ -z "$(find "$APT/lists" -maxdepth 1 -name '*Sources*' -mtime -1 2>/dev/null | head -1)" ]; then
    echo "build-web: reading Debian's source lists"
    apt-get "${APT_OPTS[@]}" -qq update
  fi
  for s in "${need[@]}"; do
    local v="${VERSION[$s]}" dir="$CACHE/src/$s-${VERSION[$s]}"
    echo "build-web: fetching the source of $s $v"
    rm -rf "$dir" && mkdir -p "$dir"
    if ! (cd "$dir" && apt-get "${APT_OPTS[@]}" -qq source "$s${v:+=$v}" >/dev/null 2>"$dir.err"); then
      # A mirror may lack the exact version of a security update: take the newest it has.
      local got="" other
      for other in $(apt-cache "${APT_OPTS[@]}" showsrc "$s" | sed -n 's/^Version: //p' | sort -u -V -r); do
        [ "$other" = "$v" ] && continue
        rm -rf "$dir" && mkdir -p "$dir"
        if (cd "$dir" && apt-get "${APT_OPTS[@]}" -qq source "$s=$other" >/dev/null 2>>"$dir.err"); then
          got=$other
          break
        fi
      done
      [ -n "$got" ] || { cat "$dir.err" >&2; exit 1; }
      echo "build-web: $s $v is not on the mirror; built from $got"
    fi
    rm -f "$dir.err"
    local top
    top=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1)
    [ -n "$top" ] || { echo "build-web: apt-get source $s gave no folder" >&2; exit 1; }
    mv "$top" "$dir/tree"
    find "$dir" -maxdepth 1 -type f -delete
    touch "$dir/.unpacked"
  done
}
fetch_sources
src_of() { echo "$CACHE/src/$1-${VERSION[$1]}/tree"; }

# ------------------------------------------------------------------ the libraries

# One folder per emscripten version and recipe (bump RECIPE when the flags below change);
# inside it each library is marked built for its own source version, so a new version of
# one library rebuilds that one alone.
RECIPE=1
PREFIX="$CACHE/libs-em$EMVER-r$RECIPE"
mkdir -p "$PREFIX/lib" "$PREFIX/include/SDL2" "$PREFIX/work"
LIBCFLAGS=(-O2)

declare -A SOURCE_OF=([sdl2]=libsdl2 [sdl2_image]=libsdl2-image [sdl2_ttf]=libsdl2-ttf [sdl2_mixer]=libsdl2-mixer
  [freetype-zlib]=freetype [sqlite]=sqlite3 [sodium]=libsodium [zlib]=zlib [png]=libpng1.6 [turbojpeg]=libjpeg-turbo)
built() { [ -f "$PREFIX/.$1-${VERSION[${SOURCE_OF[$1]}]}" ]; }
done_with() { touch "$PREFIX/.$1-${VERSION[${SOURCE_OF[$1]}]}"; }

# Compiles C files with emcc into one archive, $JOBS at a time.
archive() {
  local out="$1"; shift
  local objdir="$PREFIX/work/$(basename "$out" .a)"
  local -a flags=() files=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  files=("$@")
  rm -rf "$objdir" && mkdir -p "$objdir"
  printf '%s\n' "${files[@]}" | xargs -P "$JOBS" -I{} sh -c \
    'o="$0/$(echo "{}" | md5sum | cut -c1-12)-$(basename "{}" .c).o"; emcc "$@" -c "{}" -o "$o"' \
    "$objdir" "${flags[@]}"
  rm -f "$out"
  emar rcs "$out" "$objdir"/*.o
}

build_sdl2() {
  built sdl2 && return 0
  echo "build-web: building SDL2 ${VERSION[libsdl2]}"
  local b="$PREFIX/work/sdl2"
  rm -rf "$b"
  # Video, rendering through WebGL, audio, events and timers; no threads (the page has one),
  # joysticks, haptics or sensors.
  emcmake cmake -S "$(src_of libsdl2)" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_DISKAUDIO=OFF -DSDL_OPENGL=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DCMAKE_C_FLAGS="${LIBCFLAGS[*]}" >"$b.log" 2>&1 || { tail -30 "$b.log"; exit 1; }
  cmake --build "$b" -j "$JOBS" >>"$b.log" 2>&1 || { tail -30 "$b.log"; exit 1; }
  cmake --install "$b" >>"$b.log" 2>&1
  done_with sdl2
}

build_freetype() {
  built freetype-zlib && return 0
  echo "build-web: building FreeType ${VERSION[freetype]}"
  local b="$PREFIX/work/freetype"
  rm -rf "$b"
  # With the zlib built here (the one the PNG library links too), and no other compressors.
  emcmake cmake -S "$(src_of freetype)" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$PREFIX/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$PREFIX/include" -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DCMAKE_C_FLAGS="${LIBCFLAGS[*]}" >"$b.log" 2>&1 || { tail -30 "$b.log"; exit 1; }
  cmake --build "$b" -j "$JOBS" >>"$b.log" 2>&1 || { tail -30 "$b.log"; exit 1; }
  cmake --install "$b" >>"$b.log" 2>&1
  done_with freetype-zlib
}

build_sdl2_image() {
  built sdl2_image && return 0
  echo "build-web: building SDL2_image ${VERSION[libsdl2-image]}"
  local s
  s=$(src_of libsdl2-image)
  # Vector pictures through its own SVG rasterizer, PNG read and written without libpng.
  local files=()
  for f in "$s"/IMG*.c; do
    case "$(basename "$f")" in IMG_WIC.c) continue ;; esac
    files+=("$f")
  done
  archive "$PREFIX/lib/libSDL2_image.a" "${LIBCFLAGS[@]}" -I"$PREFIX/include/SDL2" \
    -DLOAD_SVG -DLOAD_PNG -DUSE_STBIMAGE -DSDL_IMAGE_SAVE_PNG=1 -- "${files[@]}"
  cp "$s/SDL_image.h" "$PREFIX/include/SDL2/"
  done_with sdl2_image
}

build_sdl2_ttf() {
  built sdl2_ttf && return 0
  echo "build-web: building SDL2_ttf ${VERSION[libsdl2-ttf]}"
  local s
  s=$(src_of libsdl2-ttf)
  archive "$PREFIX/lib/libSDL2_ttf.a" "${LIBCFLAGS[@]}" -I"$PREFIX/include/SDL2" -I"$PREFIX/include/freetype2" \
    -DTTF_USE_HARFBUZZ=0 -- "$s/SDL_ttf.c"
  cp "$s/SDL_ttf.h" "$PREFIX/include/SDL2/"
  done_with sdl2_ttf
}

build_sdl2_mixer() {
  built sdl2_mixer && return 0
  echo "build-web: building SDL2_mixer ${VERSION[libsdl2-mixer]}"
  local s
  s=$(src_of libsdl2-mixer)
  # The game's sounds are synthesized into WAV: that is the one decoder it needs.
  archive "$PREFIX/lib/libSDL2_mixer.a" "${LIBCFLAGS[@]}" -I"$PREFIX/include/SDL2" -I"$s/src" -I"$s/src/codecs" \
    -I"$s/include" -DMUSIC_WAV -- "$s"/src/*.c "$s"/src/codecs/load_*.c "$s"/src/codecs/music_wav.c \
    "$s"/src/codecs/music_cmd.c "$s"/src/codecs/mp3utils.c
  cp "$s"/include/SDL_mixer.h "$PREFIX/include/SDL2/"
  done_with sdl2_mixer
}

build_sqlite() {
  built sqlite && return 0
  echo "build-web: building SQLite ${VERSION[sqlite3]}"
  local s b="$PREFIX/work/sqlite-amalgamation"
  s=$(src_of sqlite3)
  # The single-file form is generated from the source tree with the host's compiler and tclsh.
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$s/configure" --disable-tcl --disable-readline >"$b.log" 2>&1 &&
    make sqlite3.c >>"$b.log" 2>&1) || { tail -30 "$b.log"; exit 1; }
  # One thread, no extensions loaded from files, no write-ahead log (it needs shared memory a
  # browser does not have; the store falls back to a rollback journal).
  archive "$PREFIX/lib/libsqlite3.a" "${LIBCFLAGS[@]}" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_OMIT_WAL -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DQS=0 -DHAVE_USLEEP=1 -- "$b/sqlite3.c"
  cp "$b/sqlite3.h" "$s/src/sqlite3ext.h" "$PREFIX/include/" 2>/dev/null || cp "$b/sqlite3.h" "$PREFIX/include/"
  done_with sqlite
}

build_sodium() {
  built sodium && return 0
  echo "build-web: building libsodium ${VERSION[libsodium]}"
  local s inc="$PREFIX/include"
  s=$(src_of libsodium)
  # Debian's tree has no configure script; the sources build as they are. Only the calls
  # the game makes (secret boxes, random bytes, Base64) end up in the page.
  local ac="$s/configure.ac" ver major minor
  ver=$(sed -n 's/^AC_INIT(\[libsodium\],\[\([0-9.]*\)\].*/\1/p' "$ac")
  major=$(sed -n 's/^SODIUM_LIBRARY_VERSION_MAJOR=//p' "$ac")
  minor=$(sed -n 's/^SODIUM_LIBRARY_VERSION_MINOR=//p' "$ac")
  mkdir -p "$inc/sodium"
  cp "$s"/src/libsodium/include/sodium.h "$inc/"
  cp "$s"/src/libsodium/include/sodium/*.h "$inc/sodium/"
  sed -e "s/@VERSION@/$ver/" -e "s/@SODIUM_LIBRARY_VERSION_MAJOR@/$major/" \
    -e "s/@SODIUM_LIBRARY_VERSION_MINOR@/$minor/" -e "s/@SODIUM_LIBRARY_MINIMAL_DEF@//" \
    "$s/src/libsodium/include/sodium/version.h.in" > "$inc/sodium/version.h"
  local files=()
  mapfile -t files < <(find "$s/src/libsodium" -name '*.c' | sort)
  archive "$PREFIX/lib/libsodium.a" "${LIBCFLAGS[@]}" -I"$inc" -I"$inc/sodium" -I"$s/src/libsodium/include/sodium" \
    -DNATIVE_LITTLE_ENDIAN=1 -DHAVE_WEAK_SYMBOLS=1 -Wno-unknown-pragmas -- "${files[@]}"
  done_with sodium
}

build_zlib() {
  built zlib && return 0
  echo "build-web: building zlib ${VERSION[zlib]}"
  local s
  s=$(src_of zlib)
  archive "$PREFIX/lib/libz.a" "${LIBCFLAGS[@]}" -DHAVE_UNISTD_H -DHAVE_STDARG_H -- \
    "$s"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
  cp "$s/zlib.h" "$s/zconf.h" "$PREFIX/include/"
  done_with zlib
}

build_png() {
  built png && return 0
  echo "build-web: building libpng ${VERSION[libpng1.6]}"
  local s
  s=$(src_of libpng1.6)
  # The library's own default configuration; no processor-specific code.
  cp "$s/scripts/pnglibconf.h.prebuilt" "$PREFIX/include/pnglibconf.h"
  cp "$s/png.h" "$s/pngconf.h" "$PREFIX/include/"
  archive "$PREFIX/lib/libpng16.a" "${LIBCFLAGS[@]}" -I"$PREFIX/include" -DPNG_ARM_NEON_OPT=0 -DPNG_INTEL_SSE_OPT=0 -- \
    "$s"/{png,pngerror,pngget,pngmem,pngpread,pngread,pngrio,pngrtran,pngrutil,pngset,pngtrans,pngwio,pngwrite,pngwtran,pngwutil}.c
  done_with png
}

build_turbojpeg() {
  built turbojpeg && return 0
  echo "build-web: building libjpeg-turbo ${VERSION[libjpeg-turbo]}"
  local b="$PREFIX/work/turbojpeg" s
  s=$(src_of libjpeg-turbo)
  rm -rf "$b"
  # The TurboJPEG calls in portable C: no SIMD, no programs, no shared library. (CMake's
  # type-size probe misreads emscripten's output, so the 32-bit sizes are given.)
  emcmake cmake -S "$s" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_SIMD=OFF -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF -DCMAKE_C_FLAGS="${LIBCFLAGS[*]}" \
    -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4 >"$b.log" 2>&1 ||
    { tail -30 "$b.log"; exit 1; }
  cmake --build "$b" -j "$JOBS" --target turbojpeg-static >>"$b.log" 2>&1 || { tail -30 "$b.log"; exit 1; }
  cp "$b/libturbojpeg.a" "$PREFIX/lib/"
  cp "$s/turbojpeg.h" "$PREFIX/include/"
  done_with turbojpeg
}

build_zlib
build_sdl2
build_freetype
build_sdl2_image
build_sdl2_ttf
build_sdl2_mixer
build_sqlite
build_sodium
build_png
build_turbojpeg
rm -rf "$PREFIX/work"
echo "build-web: libraries ready in $PREFIX"
[ "$LIBS_ONLY" -eq 1 ] && exit 0

# ------------------------------------------------------------------ the game

OUT="$ROOT/build-web"
mkdir -p "$OUT/icons"
emcmake cmake -S web -B "$OUT/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_WEB_LIBS="$PREFIX" -DVELMORA_WEB_OUT="$OUT" -DVELMORA_WEB_BARE="$BARE" >/dev/null
cmake --build "$OUT/cmake" -j "$JOBS"

# The page, the manifest and the icons drawn from our own art.
cp web/index.html web/manifest.webmanifest "$OUT/"
[ "$BARE" -eq 1 ] && cp web/bare/index.html "$OUT/bare/"
cp assets/app/velmora.svg "$OUT/icons/velmora.svg"
for size in 192 512; do
  rsvg-convert -w $size -h $size assets/app/velmora.svg -o "$OUT/icons/velmora-$size.png"
done

# The service worker keeps exactly these files; their fingerprint names its cache.
FILES=(./ index.html manifest.webmanifest velmora.js velmora.wasm velmora.data
  icons/velmora.svg icons/velmora-192.png icons/velmora-512.png)
FINGERPRINT=$(cd "$OUT" && cat "${FILES[@]:1}" | sha256sum | cut -c1-16)
LIST=$(printf "'%s', " "${FILES[@]}")
sed -e "s|@FINGERPRINT@|$FINGERPRINT|" -e "s|@FILES@|${LIST%, }|" web/sw.js > "$OUT/sw.js"

echo "build-web: the game is in build-web/ (serve that folder over HTTP; offline copy $FINGERPRINT)"
