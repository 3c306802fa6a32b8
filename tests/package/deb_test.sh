#!/usr/bin/env bash
# Packs the desktop game with `cpack -G DEB` and checks the package: its dependencies resolve
# on this system (apt-get's simulation), the menu entry and the AppStream metadata validate,
# `velmora --version` runs from the installed path, and the program started the way the menu
# entry says draws its screen from the installed pictures. With VELMORA_DEB_INSTALL=1 the
# package is really installed with apt-get, checked in place and removed again.
#   tests/package/deb_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: deb_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
id=app.velmora.Velmora
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

rm -f "$build"/velmora_*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack -G DEB failed"; }
deb=$(ls "$build"/velmora_*.deb)
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) kB)"
echo "depends: $(dpkg-deb -f "$deb" Depends)"

apt-get install -s -qq "$deb" >"$tmp/sim.log" 2>&1 || { cat "$tmp/sim.log"; fail "its dependencies do not resolve"; }
echo "ok: apt-get resolves its dependencies"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/velmora usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/icons/hicolor/256x256/apps/$id.png \
  usr/share/velmora/assets/images/ui/splash_logo.svg; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >"$tmp/as.log" 2>&1 ||
  { cat "$tmp/as.log"; fail "appstreamcli validate"; }
echo "ok: the menu entry and the AppStream metadata validate"

want=$("$build/velmora" --version)
got=$("$root/usr/bin/velmora" --version)
[ "$got" = "$want" ] || fail "the packed program says '$got', the build says '$want'"
echo "ok: $got"

# Started as the menu entry says, from the unpacked tree, with the source tree's pictures
# hidden where that can be done (a private mount namespace as root), so only the installed
# ones can be drawn.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$id.desktop")
hide=()
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  mkdir "$tmp/empty"
  hide=(unshare -m sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$tmp/empty" "$src/assets")
fi
# shellcheck disable=SC2086
PATH="$root/usr/bin:$PATH" SDL_AUDIODRIVER=dummy "${hide[@]}" xvfb-run -a -s "-screen 0 1080x1920x24" \
  $exec_line --data-dir "$tmp/data" --frames 90 --screenshot "$tmp/menu.png" --mute 2>"$tmp/run.log" ||
  { cat "$tmp/run.log"; fail "the program from the menu entry did not run"; }
if grep -q "missing picture" "$tmp/run.log"; then cat "$tmp/run.log"; fail "pictures are missing in the package"; fi
colours=$("$build/png-probe" "$tmp/menu.png" | awk '{ for (i = 1; i <= NF; i++) if ($i == "colours") print $(i + 1) }')
[ "${colours:-0}" -gt 200 ] || fail "the first screen is nearly blank ($colours colours)"
echo "ok: started from the menu entry's command, drew $colours colours${hide:+ with the source pictures hidden}"

if [ "${VELMORA_DEB_INSTALL:-0}" = 1 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get install -y -qq "$deb" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "apt-get install"; }
  /usr/bin/velmora --version
  desktop-file-validate /usr/share/applications/$id.desktop
  appstreamcli validate --no-net /usr/share/metainfo/$id.metainfo.xml >/dev/null
  $SUDO apt-get remove -y -qq velmora >/dev/null
  echo "ok: installed with apt-get, checked in place and removed"
fi
echo PASS
