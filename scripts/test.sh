#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs all tests.
source "$(dirname "$0")/common.sh"
rs_install_deps
BUILD=${RS_TEST_BUILD_DIR:-$ROOT/build/test}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRS_SANITIZE=ON -DRS_BUILD_TESTS=ON -DRS_BUILD_BENCH=ON
cmake --build "$BUILD" -j "$JOBS"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" "$@"
