# What the scripts that drive the dialog probe with real X input share (sourced; PROBE and WORK
# set by the caller): the work folders (files, shots, config), Fusion style and DejaVu fonts
# only, and the helpers that wait for what the probe logs, find its windows and controls,
# click, take screenshots and wait for its end. PID is the running probe's.
FILES="$WORK/files"
mkdir -p "$WORK/shots" "$WORK/config" "$WORK/fontcache" "$FILES"
export XDG_CONFIG_HOME="$WORK/config"
export QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Fusion QT_AUTO_SCREEN_SCALE_FACTOR=0 QT_SCALE_FACTOR=1
cat >"$WORK/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$WORK/fontcache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF
export FONTCONFIG_FILE="$WORK/fonts.conf"

PID=
trap '[ -z "$PID" ] || kill $PID 2>/dev/null || true' EXIT
fail() {
  echo "$*" >&2
  exit 1
}
# Waits (about 30 s at most) until the log's last "state" line holds Text.
wait_state() {
  for _ in $(seq 1 120); do
    grep '^state ' "$1" 2>/dev/null | tail -1 | grep -qF -- "$2" && return 0
    sleep 0.25
  done
  fail "$1: no state with \"$2\" (last: $(grep '^state ' "$1" | tail -1))"
}
# Waits until the log holds a line beginning with Text; prints that line.
wait_line() {
  for _ in $(seq 1 120); do
    if grep -q -- "^$2" "$1" 2>/dev/null; then
      grep -- "^$2" "$1" | tail -1
      return 0
    fi
    sleep 0.25
  done
  fail "$1: no line \"$2\""
}
# The screen place of the middle of a control the probe named ("Window|Name"), the last
# showing's.
control_at() {
  wait_line "$1" "control $2 " | awk '{ print $(NF - 3) + int($(NF - 1) / 2), $(NF - 2) + int($NF / 2) }'
}
# The number of lines of the log that begin with Text.
count_lines() {
  local n
  n=$(grep -c -- "^$2" "$1" 2>/dev/null) || true
  echo "${n:-0}"
}
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool click 1
}
# The probe's window once shown (about 30 s), focused; sets WX, WY to its client origin.
probe_window() {
  local win=""
  for _ in $(seq 1 120); do
    win=$(xdotool search --onlyvisible --pid "$PID" 2>/dev/null | tail -1) || true
    [ -n "$win" ] && break
    sleep 0.25
  done
  [ -n "$win" ] || fail "the probe shows no window"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  eval "$(xdotool getwindowgeometry --shell "$win")"
  WX=$X WY=$Y
}
settle() {
  local previous="" now
  sleep 0.3
  for _ in $(seq 1 25); do
    now=$(import -window root rgb:- | md5sum)
    [ "$now" = "$previous" ] && return 0
    previous=$now
    sleep 0.4
  done
}
shot() {
  settle
  import -window root "$WORK/shots/$1.png"
}
# Waits (about 30 s) until the probe has ended.
wait_exit() {
  for _ in $(seq 1 120); do
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.25
  done
  kill -0 "$PID" 2>/dev/null && fail "the probe did not end"
  wait "$PID" || fail "the probe failed"
  PID=
}
# The screen place of the top left of a control's client area ("Window|Name").
control_origin() {
  wait_line "$1" "control $2 " | awk '{ print $(NF - 3), $(NF - 2) }'
}
# The visible window of the probe whose title is Name (about 30 s), printed.
named_window() {
  local win=""
  for _ in $(seq 1 120); do
    win=$(xdotool search --all --onlyvisible --pid "$PID" --name "^$1\$" 2>/dev/null | tail -1) || true
    [ -n "$win" ] && break
    sleep 0.25
  done
  [ -n "$win" ] || fail "no window \"$1\""
  echo "$win"
}
# Focuses the probe's window titled Name once it shows and the screen has settled; sets WIN.
focus_window() {
  WIN=$(named_window "$1")
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
  settle
}
# Waits (about 30 s) until no window of the probe is titled Name.
wait_gone() {
  for _ in $(seq 1 120); do
    xdotool search --all --onlyvisible --pid "$PID" --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.25
  done
  fail "the window \"$1\" did not close"
}
# Opens the colour dialog of the colour button Name of the window DIALOG (its controls logged
# in LOG), types the colour as HTML and waits until the colour dialog has closed.
colour() {
  local x y
  read -r x y < <(control_at "$LOG" "$DIALOG|$1")
  click "$x" "$y"
  local win
  win=$(named_window "Select Color")
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 0.5
  xdotool key alt+h ctrl+a
  xdotool type --delay 40 "$2"
  xdotool key Return
  wait_gone "Select Color"
}
# Starts the probe in Mode (its log LOG) and focuses its window titled Caption; sets PID.
start_probe() {
  "$PROBE" "$1" "$FILES" "$LOG" >>"$WORK/probe.out" 2>&1 &
  PID=$!
  wait_line "$LOG" "window $2" >/dev/null
  focus_window "$2"
}
