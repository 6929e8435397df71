#!/usr/bin/env bash
# Installs what is missing, builds a release and starts the main program.
source "$(dirname "$0")/common.sh"
rs_install_deps
BUILD=${RS_RUN_BUILD_DIR:-$ROOT/build/release}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRS_BUILD_TESTS=OFF -DRS_BUILD_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"
exec "$BUILD/tools/rastrum" "$@"
