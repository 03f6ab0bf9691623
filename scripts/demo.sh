#!/usr/bin/env bash
# The demo: installs what is missing, builds, and starts the bridge. Open the printed URL in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/bin/corvalink-bridge
