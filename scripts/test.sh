#!/usr/bin/env bash
# Install what is missing, build, and run the whole test suite under a
# display (Xvfb when none is set). TARVO_SANITIZE=1 builds and tests the
# AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --if-needed
if [ "${TARVO_SANITIZE:-0}" = 1 ]; then
  # A sanitizer report ends the run with a status no test expects.
  export BUILD_DIR=build-asan ASAN_OPTIONS=detect_leaks=1:exitcode=86 UBSAN_OPTIONS=print_stacktrace=1:exitcode=87
  # Mesa and X libraries keep memory to the end; report only our own leaks.
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
  scripts/build.sh -DTARVO_SANITIZE=ON
else
  export BUILD_DIR=build
  scripts/build.sh -DTARVO_SANITIZE=OFF
fi
scripts/with-display.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
