#!/usr/bin/env bash
# Runs the headless Chromium walks through the demo shop against a built
# kovhost. Usage: tests/browser/run.sh [BUILD_DIR [TEST_FILE...]]
# (default: build and demo_basket.test.mjs)
# Needs Node.js 20 or later, npm and a chromium on PATH (or CHROMIUM_PATH);
# the browser is never downloaded. The npm packages are installed from
# package-lock.json into BUILD_DIR/browser-tests, never into the source tree.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
shift || true
packages="$build/browser-tests"
mkdir -p "$packages"
(
  # Browser tests started side by side install the packages once.
  flock 9
  if ! cmp -s "$here/package-lock.json" "$packages/package-lock.json" ||
     [ ! -f "$packages/node_modules/.package-lock.json" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$packages/"
    (cd "$packages" && npm ci --no-audit --no-fund --loglevel=error)
  fi
) 9> "$packages/.install-lock"
cd "$here"
[ $# -gt 0 ] || set -- demo_basket.test.mjs
# NODE_PATH for require(), the resolve hook for import.
KOV_BUILD_DIR="$build" KOV_NODE_MODULES="$packages/node_modules" NODE_PATH="$packages/node_modules" \
  exec node --import ./resolve_from_build.mjs --test --test-timeout=180000 "$@"
