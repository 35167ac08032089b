#!/usr/bin/env bash
# Runs the headless Chromium walk through the demo shop against a built
# kovhost. Usage: tests/browser/run.sh [BUILD_DIR [TEST_FILE...]]
# (default: build and demo_basket.test.mjs)
# Needs Node.js 20 or later, npm and a chromium on PATH (or CHROMIUM_PATH);
# the browser is never downloaded.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
cd "$here"
if [ ! -d node_modules/playwright-core ] || [ ! -d node_modules/axe-core ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
shift || true
[ $# -gt 0 ] || set -- demo_basket.test.mjs
KOV_BUILD_DIR="$build" exec node --test --test-timeout=180000 "$@"
