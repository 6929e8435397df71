#!/usr/bin/env bash
# The layer-properties dialog as a person meets it, with real X input (on a virtual X display,
# 1280 x 1024 x 24):  layers_e2e.sh <dialog_probe program> <work folder>
# The probe's "Layers probe" window holds an image view with one red shape layer (an ellipse); a double
# click on it opens "Layer Properties" on its Style page. There the fill colour is typed into
# the colour dialog (#1e90c8) and the opacity bar taken from 100 to 75 with the keyboard; a
# screenshot of the dialog goes to <work>/shots/layer-properties.png; OK. "Done" closes the
# window: the probe makes the same change in code and writes both merged pictures into
# <work>/files. The log is <work>/layers.log.
set -euo pipefail
PROBE=$1
WORK=$2
# shellcheck source=tests/dialogs/e2e_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

LOG="$WORK/layers.log"
DIALOG="Layer Properties"
start_probe layers "Layers probe"

# A double click in the middle of the layer (60..200 x 40..130 of the view).
read -r VX VY < <(control_origin "$LOG" "Layers probe|View")
xdotool mousemove $((VX + 130)) $((VY + 85))
sleep 0.3
xdotool click --repeat 2 --delay 80 1

wait_line "$LOG" "window $DIALOG" >/dev/null
focus_window "$DIALOG"
# The fill colour, typed as HTML into the colour dialog.
colour btnFillColor "#1e90c8"
focus_window "$DIALOG"
wait_state "$LOG" "fill C8901E"
# The opacity: a click on the bar's handle (at its right end, 100) gives it the focus, then
# End and 25 steps to the left.
read -r X Y < <(control_origin "$LOG" "$DIALOG|trkOpacity")
W=$(wait_line "$LOG" "control $DIALOG|trkOpacity " | awk '{ print $(NF - 1) }')
click $((X + W - 6)) $((Y + 13))
xdotool key End
for _ in $(seq 1 25); do
  xdotool key Left
  sleep 0.02
done
wait_state "$LOG" "opacity 0.75"
# The pointer off the dialog, then its picture.
xdotool mousemove 5 5
focus_window "$DIALOG"
import -window "$WIN" "$WORK/shots/layer-properties.png"
read -r X Y < <(control_at "$LOG" "$DIALOG|btnOK")
click "$X" "$Y"
wait_gone "$DIALOG"

focus_window "Layers probe"
shot layers-after
read -r X Y < <(control_at "$LOG" "Layers probe|btnDone")
click "$X" "$Y"
wait_line "$LOG" "code " >/dev/null
wait_exit
