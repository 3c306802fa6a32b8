#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: the unit and
# scene tests, the tests that start the real program in a window under Xvfb, a short
# simulator soak, and the game service's tests against its embedded store and a private
# PostgreSQL cluster. A second pass runs the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer. Then the desktop package is checked, and the web build is made
# and driven through in a headless browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 900 -E '^window\.')

# A short run of the fuzz target over the profile picture's decoder (clang's libFuzzer); the
# long runs happen outside CI.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz-base64-texture
corpus=$(mktemp -d)
cp tests/fuzz/corpus/* "$corpus"/
./build-fuzz/fuzz-base64-texture -max_total_time=60 -rss_limit_mb=2048 -max_len=65536 "$corpus"
rm -rf "$corpus"

# The desktop package from the Release build: packed, unpacked and checked.
bash tests/package/deb_test.sh build

# The game in the browser: the web build (its libraries are built once from Debian's sources
# and kept outside the clone) and the browser test on it in the system's Chromium.
bash tools/build-web.sh
bash tests/web/run.sh
