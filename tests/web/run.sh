#!/usr/bin/env bash
# Runs the browser test on build-web/ (built by tools/build-web.sh) with the system's
# Chromium. Screens of the way through go to build-web/screens/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/web/node_env.sh
rm -rf build-web/screens
node tests/web/browser_test.js build-web --shots build-web/screens
# The same build against a game service on loopback (build/velmora-server, from the desktop build).
node tests/web/account_test.js build-web build/velmora-server --shots build-web/screens
# The same against two instances sharing their store and state, the page given both: the first
# stops in the middle of the visit, and the app goes on with the second.
node tests/web/account_test.js build-web build/velmora-server --failover --shots build-web/screens
