#!/usr/bin/env bash
# Install what is missing, build, and run the game in data/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --if-needed
scripts/build.sh
exec scripts/with-display.sh build/tarvo "$@"
