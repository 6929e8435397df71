#!/usr/bin/env bash
# The installed painter driven with real X input (run under xvfb-run, 1280 x 1024 x 24):
#   painter_e2e.sh <painter program> <work folder>
# Opens a photo through the real file dialog, zooms to 100 % and fits, saves a portable
# pixmap through the real save dialog and exits; screenshots after each step go to
# <work>/shots/<step>.png. Settings start empty (XDG_CONFIG_HOME in the work folder).
set -euo pipefail
PAINTER=$1
WORK=$2
mkdir -p "$WORK/shots" "$WORK/config" "$WORK/files"
export XDG_CONFIG_HOME="$WORK/config"
export QT_QPA_PLATFORM=xcb
export QT_STYLE_OVERRIDE=Fusion
export QT_AUTO_SCREEN_SCALE_FACTOR=0
export QT_SCALE_FACTOR=1

# The photo: a deterministic picture of 320 x 240.
convert -size 320x240 gradient:'#3060c0'-'#f0d020' -fill '#c03020' -draw 'circle 160,120 200,150' \
  -fill white -draw 'rectangle 20,20 80,60' "$WORK/files/photo.png"

"$PAINTER" >"$WORK/painter.log" 2>&1 &
PID=$!
trap 'kill $PID 2>/dev/null || true' EXIT

WIN=$(xdotool search --sync --onlyvisible --name '^Rastrum Painter$' | head -1)
settle() { sleep "${1:-1}"; }
shot() { settle 1; import -window root "$WORK/shots/$1.png"; }
click() { xdotool mousemove "$1" "$2"; settle 0.3; xdotool click 1; }
# Types a path into the file dialog that has the focus and confirms it. A dialog that is still
# filling its folder view under a loaded machine can lose the first keys: the answer is typed
# again (it replaces the whole name) until the dialog closes, three times at most.
answer_file_dialog() {
  local dlg attempt
  dlg=$(xdotool search --sync --onlyvisible --name "$1" | head -1)
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$dlg" 2>/dev/null || true
    settle "$attempt"
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
    xdotool key Return
    # The dialog closes.
    for _ in $(seq 1 60); do
      xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
      sleep 0.25
    done
    echo "dialog $1 still open after answer $attempt" >&2
  done
  echo "dialog $1 did not close" >&2
  return 1
}

shot 01-started

# Open through the quick-access bar's open button.
click "$X_OPEN" "$Y_QUICK"
answer_file_dialog '^Open$' "$WORK/files/photo.png"
shot 02-opened

# View page: 100 %, then Fit.
click "$X_TAB_VIEW" "$Y_TABS"
click "$X_RIBBON_1" "$Y_RIBBON"
shot 03-zoom100
click "$X_RIBBON_2" "$Y_RIBBON"
shot 04-fit

# Save As a portable pixmap (a format without a parameters page).
click "$X_SAVEAS" "$Y_QUICK"
answer_file_dialog '^Save As$' "$WORK/files/saved.ppm"
shot 05-saved

# Exit through the quick-access bar: the settings are written.
click "$X_EXIT" "$Y_QUICK"
for _ in $(seq 1 40); do
  kill -0 $PID 2>/dev/null || break
  sleep 0.25
done
wait $PID
trap - EXIT
echo "painter exited"
