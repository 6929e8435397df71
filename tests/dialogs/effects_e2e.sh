#!/usr/bin/env bash
# The effects dialog with one page as a person meets it, with real X input (on a
# virtual X display, 1280 x 1024 x 24):  effects_e2e.sh <dialog_probe program> <work folder>
# The probe's "Effects probe" window holds an image view with a colour pattern; "Effects..."
# opens the dialog with the contrast page only (no tabs; the window takes the page's caption).
# There the contrast is typed as 40 and Preview pressed; a screenshot of the dialog goes to
# <work>/shots/effects-dialog.png; OK. "Done" closes the window: the probe applies the
# same contrast directly to the pattern and writes both pictures into <work>/files. The log is
# <work>/effects.log.
set -euo pipefail
PROBE=$1
WORK=$2
# shellcheck source=tests/dialogs/e2e_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

LOG="$WORK/effects.log"
start_probe effects "Effects probe"
read -r X Y < <(control_at "$LOG" "Effects probe|btnEffects")
click "$X" "$Y"

# The dialog is the second window the probe shows.
DIALOG=
for _ in $(seq 1 120); do
  DIALOG=$(grep '^window ' "$LOG" | sed -n 2p | cut -c8-)
  [ -n "$DIALOG" ] && break
  sleep 0.25
done
[ -n "$DIALOG" ] || fail "the effects dialog did not show"
focus_window "$DIALOG"
read -r X Y < <(control_at "$LOG" "$DIALOG|Edit1")
click "$X" "$Y"
xdotool key ctrl+a
xdotool type --delay 60 40
xdotool key Tab
# The preview lock is off: Preview shows the result; the pointer off the dialog, then its
# picture.
read -r X Y < <(control_at "$LOG" "$DIALOG|PreviewButton")
click "$X" "$Y"
xdotool mousemove 5 5
focus_window "$DIALOG"
import -window "$WIN" "$WORK/shots/effects-dialog.png"
read -r X Y < <(control_at "$LOG" "$DIALOG|OkButton")
click "$X" "$Y"
wait_gone "$DIALOG"
wait_line "$LOG" "result " >/dev/null

focus_window "Effects probe"
read -r X Y < <(control_at "$LOG" "Effects probe|btnDone")
click "$X" "$Y"
wait_line "$LOG" "done" >/dev/null
wait_exit
