#!/usr/bin/env bash
# Installs what is missing, builds a release and starts the painter, Rastrum Painter.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the painter starts under a virtual X
# server (Xvfb, 1280 x 1024 x 24); a screenshot of the started window is saved and its path
# printed, then the painter is closed. RS_RUN_PROGRAM=rastrum starts the command-line program
# instead (its arguments follow).
source "$(dirname "$0")/common.sh"
rs_install_deps
BUILD=${RS_RUN_BUILD_DIR:-$ROOT/build/release}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRS_BUILD_TESTS=OFF -DRS_BUILD_BENCH=OFF
if [ "${RS_RUN_PROGRAM:-}" = rastrum ]; then
  cmake --build "$BUILD" -j "$JOBS" --target rastrum
  exec "$BUILD/tools/rastrum" "$@"
fi
# Everything the install puts in place (the library's archive, our modules, both programs),
# so that `cmake --install` works right after this script.
cmake --build "$BUILD" -j "$JOBS"
PAINTER="$BUILD/painter/rastrum-painter"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$PAINTER" "$@"
fi
SHOT=${RS_RUN_SCREENSHOT:-$BUILD/rastrum-painter-started.png}
export QT_STYLE_OVERRIDE=Fusion
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1" & pid=$!
  # Wait for the main window to be mapped (at most 30 s).
  for _ in $(seq 1 60); do
    xdotool search --name "Rastrum Painter" >/dev/null 2>&1 && break
    sleep 0.5
  done
  sleep 1
  import -window root "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$PAINTER" "$SHOT"
echo "No display: the painter ran under Xvfb; screenshot of the started window: $SHOT"
