#!/usr/bin/env bash
# The components' own dialogs as real windows, driven with real X input (on a virtual X display,
# 1280 x 1024 x 24):  dialogs_e2e.sh <dialog_probe program> <work folder>
# Open: in a folder of a 640 x 480 JPEG, a 640 x 480 PNG and a two-frame GIF, the JPEG is
# clicked (its preview stays reduced at Fit), the zoom list's "100%" reloads it at full size,
# the PNG and the GIF are chosen by typing in the list, Enter opens the GIF.
# Save (twice, its default entry JPEG): "photo" typed, "Advanced..." sets quality 50 in the
# parameters dialog, OK there; the first showing is cancelled, the second accepted.
# Print (twice): the units switched to centimetres, then Cancel; then Print, which writes the
# PDF. The probe logs what each window showed (<work>/*.log); screenshots go to
# <work>/shots/<step>.png. The style is Fusion and the only fonts are DejaVu.
set -euo pipefail
PROBE=$1
WORK=$2
# shellcheck source=tests/dialogs/e2e_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

convert -size 640x480 gradient:'#3060c0'-'#f0d020' -depth 8 "$FILES/shot.png"
convert -size 640x480 gradient:'#20a040'-'#f0f0f0' -quality 90 "$FILES/big.jpg"
convert -size 20x10 xc:red xc:green -loop 0 "$FILES/two.gif"

# ---- Open ----
LOG="$WORK/open.log"
"$PROBE" open "$FILES" "$LOG" >>"$WORK/probe.out" 2>&1 &
PID=$!
wait_line "$LOG" "state " >/dev/null
probe_window
# The list's first row (big.jpg): the file list starts 53 pixels below the window's top.
click $((WX + 160)) $((WY + 53))
wait_state "$LOG" "640 x 480"
shot 01-open-jpeg-fit
read -r ZX ZY < <(control_at "$LOG" "|ZoomCombo")
click "$ZX" "$ZY"
sleep 0.5
# The list holds Fit first and "100%" fifth.
xdotool key Home Down Down Down Down Return
wait_state "$LOG" "| width 640 | full 1"
shot 02-open-jpeg-100
# Back in the list: the type-ahead choice of the PNG, then of the GIF.
click $((WX + 160)) $((WY + 53))
sleep 0.5
xdotool type --delay 60 shot
wait_state "$LOG" "Portable Network Graphics"
shot 03-open-png
sleep 1.2
xdotool type --delay 60 two
wait_state "$LOG" "Frames"
shot 04-open-gif
xdotool key Return
wait_line "$LOG" "result " >/dev/null
wait_exit

# ---- Save, twice ----
LOG="$WORK/save.log"
"$PROBE" save "$FILES" "$LOG" >>"$WORK/probe.out" 2>&1 &
PID=$!
for showing in 1 2; do
  for _ in $(seq 1 120); do
    [ "$(count_lines "$LOG" 'window $')" -ge "$showing" ] && break
    sleep 0.25
  done
  probe_window
  settle
  # The name box has the focus.
  xdotool key ctrl+a
  xdotool type --delay 40 photo
  sleep 1
  read -r AX AY < <(control_at "$LOG" "|AdvancedButton")
  click "$AX" "$AY"
  # The parameters dialog: its quality edit and OK.
  PARAMS=$(wait_line "$LOG" "window [^ ]" | cut -d' ' -f2-)
  read -r QX QY < <(control_at "$LOG" "$PARAMS|edJPEGQuality")
  shot "0$((4 + showing))-save-advanced-$showing"
  click "$QX" "$QY"
  xdotool key ctrl+a
  xdotool type --delay 40 50
  xdotool key Tab
  read -r OX OY < <(control_at "$LOG" "$PARAMS|btnOK")
  click "$OX" "$OY"
  sleep 1
  probe_window
  if [ "$showing" = 1 ]; then
    xdotool key Escape
  else
    xdotool key Return
  fi
  for _ in $(seq 1 120); do
    [ "$(count_lines "$LOG" 'result ')" -ge "$showing" ] && break
    sleep 0.25
  done
done
wait_exit

# ---- Print, twice ----
LOG="$WORK/print.log"
"$PROBE" print "$FILES" "$LOG" >>"$WORK/probe.out" 2>&1 &
PID=$!
PRINT=$(wait_line "$LOG" "window " | cut -d' ' -f2-)
probe_window
wait_state "$LOG" "Edit1="
shot 07-print
read -r MX MY < <(control_at "$LOG" "$PRINT|cmbMeasurement")
click "$MX" "$MY"
sleep 0.5
xdotool key Down Return
wait_state "$LOG" "cmbMeasurement=1"
shot 08-print-cm
read -r CX CY < <(control_at "$LOG" "$PRINT|btnCancel")
click "$CX" "$CY"
wait_line "$LOG" "result " >/dev/null
for _ in $(seq 1 120); do
  [ "$(count_lines "$LOG" 'window ')" -ge 2 ] && break
  sleep 0.25
done
probe_window
settle
read -r PX PY < <(control_at "$LOG" "$PRINT|btnOK")
click "$PX" "$PY"
wait_exit
