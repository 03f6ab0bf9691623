#!/usr/bin/env bash
# Runs the browser tests: the web app in Debian's Chromium as a phone and as a tablet, against the
# bridge and simulator of the build (CORVALINK_BUILD_DIR, default build/). Extra arguments go to
# `playwright test` (a file name, --project phone, -g pattern ...).
set -euo pipefail
cd "$(dirname "$0")"
./install.sh
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
exec npx --no-install playwright test --config playwright.config.mjs "$@"
