#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Velmora need.
# Only what is missing is installed; runs apt-get through sudo when not root.
set -euo pipefail

PACKAGES=(
  cmake g++ pkg-config ninja-build
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libsqlite3-dev sqlite3 libsodium-dev libgtest-dev libfontconfig-dev
  libpng-dev libturbojpeg0-dev libx11-dev clang libclang-rt-14-dev
  fonts-comfortaa fonts-quicksand fontconfig
  iso-codes iso-flags-svg librsvg2-bin
  xvfb xauth xdotool libgl1-mesa-dri libegl1 xfonts-base x11-utils
  imagemagick iproute2
  libboost1.81-dev nlohmann-json3-dev libpqxx-dev libssl-dev openssl libjpeg-dev libpng-dev
  postgresql
  # Several instances of the game service share their queues, match logs and leases in Redis.
  redis-server libhiredis-dev
  # The web build: the compiler, what fetches and unpacks Debian's sources of its libraries,
  # and the browser its test drives.
  emscripten dpkg-dev xz-utils tcl chromium
  # Desktop packages and their checks.
  appstream desktop-file-utils file
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# npm drives the browser test; a Node.js from elsewhere may bring its own.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
