#!/usr/bin/env bash
# Run a command with an X display: the current one, or a fresh Xvfb.
# -noreset: by default Xvfb resets when its last client leaves and drops
# connections that arrive meanwhile, which parallel tests hit.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" "$@"
