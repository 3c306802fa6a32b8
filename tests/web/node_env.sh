# Sourced by the scripts that drive the browser: puppeteer-core (which never downloads a
# browser) from npm into the web cache outside the clone, once per version of
# tests/web/package-lock.json; exports NODE_PATH to it.
CACHE="${VELMORA_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-web}"
_lock="$(dirname "${BASH_SOURCE[0]}")/package-lock.json"
NODE_DIR="$CACHE/node-$(sha256sum "$_lock" | cut -c1-12)"
if [ ! -f "$NODE_DIR/.ready" ]; then
  rm -rf "$NODE_DIR"
  mkdir -p "$NODE_DIR"
  cp "$(dirname "$_lock")/package.json" "$_lock" "$NODE_DIR/"
  (cd "$NODE_DIR" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  touch "$NODE_DIR/.ready"
fi
export NODE_PATH="$NODE_DIR/node_modules"
