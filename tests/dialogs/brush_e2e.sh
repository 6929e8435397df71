#!/usr/bin/env bash
# The brush-properties dialog as a person meets it, with real X input (on a virtual X display,
# 1280 x 1024 x 24):  brush_e2e.sh <dialog_probe program> <work folder>
# The probe's "Brush probe" window holds an image view in brush mode; its "Brush..." button
# opens the dialog for the brush tool (a solid black circle of 10 x 20). There the lock is
# checked, the width typed as 40 (the height follows), the rounded rectangle and gradient 2
# chosen and the two colours typed into the colour dialog (#c81e1e and #1e3cc8); a screenshot
# of the dialog goes to <work>/shots/brush-dialog.png (and one of each open list to
# brush-<list>-open.png); OK. Then one stroke is dragged across
# the view and "Done" closes the window: the probe makes the same strokes with a tool set in
# code and writes both pictures into <work>/files. The log is <work>/brush.log.
set -euo pipefail
PROBE=$1
WORK=$2
# shellcheck source=tests/dialogs/e2e_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

# Picks the Nth entry (from 0) of a drop-down list of the dialog.
choose() {
  local x y
  read -r x y < <(control_at "$LOG" "$DIALOG|$1")
  click "$x" "$y"
  sleep 0.5
  shot "brush-$1-open"
  xdotool key Home
  for _ in $(seq 1 "$2"); do xdotool key Down; done
  xdotool key Return
  sleep 0.3
}

LOG="$WORK/brush.log"
DIALOG="Brush Properties"
start_probe brush "Brush probe"
read -r X Y < <(control_at "$LOG" "Brush probe|btnBrush")
click "$X" "$Y"

wait_line "$LOG" "window $DIALOG" >/dev/null
focus_window "$DIALOG"
read -r X Y < <(control_at "$LOG" "$DIALOG|chkLink")
click "$X" "$Y"
read -r X Y < <(control_at "$LOG" "$DIALOG|edtBrushWidth")
click "$X" "$Y"
xdotool key ctrl+a
xdotool type --delay 60 40
xdotool key Tab
choose cmbBrushShape 2
choose cmbGradient 2
colour btnBrushColor "#c81e1e"
colour btnBrushColor2 "#1e3cc8"
focus_window "$DIALOG"
import -window "$WIN" "$WORK/shots/brush-dialog.png"
read -r X Y < <(control_at "$LOG" "$DIALOG|btnOK")
click "$X" "$Y"
wait_line "$LOG" "props " >/dev/null

# One stroke across the view, in steps, then Done.
read -r VX VY < <(control_origin "$LOG" "Brush probe|View")
xdotool mousemove $((VX + 60)) $((VY + 70))
sleep 0.2
xdotool mousedown 1
for step in $(seq 1 12); do
  xdotool mousemove $((VX + 60 + 15 * step)) $((VY + 70 + 5 * step))
  sleep 0.05
done
xdotool mouseup 1
wait_state "$LOG" "stroke"
settle
shot brush-stroke
read -r X Y < <(control_at "$LOG" "Brush probe|btnDone")
click "$X" "$Y"
wait_line "$LOG" "strokes " >/dev/null
wait_exit
