#!/usr/bin/env bash
# Runs the browser test on build-web/ (built by tools/build-web.sh) with the system's Chromium.
# puppeteer-core, which never downloads a browser, comes from npm into the web cache outside
# the clone, once per version of tests/web/package-lock.json. Screens go to build-web/screens/.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$ROOT"
CACHE="${VELMORA_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-web}"
NODE_DIR="$CACHE/node-$(sha256sum tests/web/package-lock.json | cut -c1-12)"
if [ ! -f "$NODE_DIR/.ready" ]; then
  rm -rf "$NODE_DIR"
  mkdir -p "$NODE_DIR"
  cp tests/web/package.json tests/web/package-lock.json "$NODE_DIR/"
  (cd "$NODE_DIR" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  touch "$NODE_DIR/.ready"
fi
rm -rf build-web/screens
NODE_PATH="$NODE_DIR/node_modules" node tests/web/browser_test.js build-web --shots build-web/screens
