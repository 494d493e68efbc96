#!/usr/bin/env bash
# Run the benchmarks and print a table of figures, ratios and PASS/MISS.
#
#   bench/run.sh [--quick] [bit] [startup] [buf] [zlib]
#
# Uses the build in $BUILD_DIR (default: build), made by scripts/build.sh;
# brings tarvo and bench_startup_ref up to date there and compiles
# bench_zlib_ref beside them. Without a display, an Xvfb is started (scripts/with-display.sh). Nothing
# here runs as part of the tests: the figures depend on the machine and its
# load, so every comparison is interleaved and repeated.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
BUILD_DIR=$(cd "$build" 2>/dev/null && pwd) || {
    echo "no build directory $build: run scripts/build.sh first" >&2
    exit 1
}

log="$BUILD_DIR/bench-build.log"
cmake --build "$BUILD_DIR" --target tarvo bench_startup_ref >"$log" 2>&1 || {
    cat "$log" >&2
    exit 1
}
${CC:-cc} -O2 -Wall -Wextra -o "$BUILD_DIR/bench_zlib_ref" bench/zlib_ref.c -lz

export SDL_AUDIODRIVER=dummy
exec scripts/with-display.sh python3 bench/bench.py --build "$BUILD_DIR" "$@"
