#!/usr/bin/env bash
# Start-up of the web build in headless Chromium next to an empty SDL2 page built the same
# way, and what a first visit transfers. Not part of the test suite.
#   bash tools/bench/web_startup.sh [RUNS]      (builds build-web/ with the bare page first)
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/build-web.sh --bare >/dev/null
source tests/web/node_env.sh
node tools/bench/web_startup.js build-web "${1:-15}"
