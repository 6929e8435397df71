#!/usr/bin/env bash
# The installed painter driven with real X input (on a virtual X display, 1280 x 1024 x 24):
#   painter_e2e.sh <painter program> <work folder> [editing | document | opening | files | all]
# Each of the four parts below starts the painter afresh and needs nothing another part left,
# so each can run on a display and in a work folder of its own, beside the others ("all", the
# default, runs them one after another).
#
# Editing:
# Opens a photo through the real file dialog, zooms to 100 % and fits, saves a portable
# pixmap; selects a rectangle, crops (saved as cropped.ppm), undoes and redoes the crop; draws a filled ellipse and a
# pen line, paints three brush stamps and undoes the last; resamples to half size; shows the
# Flip dialog and cancels it; saves as
# PNG and as JPEG at quality 50 through the save-parameters dialog, then cancels that dialog
# once; copies the picture for another program (xclip reads it into <work>/files/copied.png)
# and pastes a picture xclip offers, saved as <work>/files/pasted.ppm; presses the keys of the
# commands (zoom, select all, delete, undo, redo, cut, copy, paste, open, save, save as) and
# checks what each did; exits.
# Document: the document's safety, each start with a file on the command line: the file is shown;
# a change to it, then Open asks Save / Discard / Cancel (Discard), and the file opened next
# has no history of the first (Undo changes nothing, Save writes its own pixels); Open, New,
# Save asks for a name (cancelled: the opened file is untouched); a change, then the window's
# close button asks (Cancel keeps the window, Discard quits and the file is untouched); a
# change, then Exit asks (Save writes the file and quits).
# Opening: what opening does: an opaque
# RGBA PNG saved again as opaque-again.png without an edit; a GIF, then a PDF page saved as
# doc-after-gif.png (and as doc-first.png from a start with it on the command line); a JPEG
# with a camera's tags, New, a pen line saved as new.tif; one brush stroke against one pen dot
# in the status bar's undo count.
# Files: what a file holds: Ctrl+S on a TIFF of three pages and a GIF of three frames writes
# them again (their pages counted by the test); on a 16-bit PNG it asks first (Cancel leaves
# the file); a rectangle on one file, then the next file opens with no selection and Crop
# disabled; a photo with an orientation tag is shown; a pen line undone leaves no "*" and the
# close button asks nothing. A screenshot after each step goes
# to <work>/shots/<step>.png. Settings, data and cache folders start empty in the work
# folder; the style is Fusion and the only fonts are DejaVu.
#
# Every wait is for something the window system or the file system shows (a window mapped
# under its title, a window gone, a file written, a still screen), polled until it comes or
# until RS_E2E_WAIT_LIMIT seconds (180 by default) have passed: a loaded machine may take long
# to start the program or to load a file, and an idle one goes on at once.
set -Eeuo pipefail
# A command that fails outside a check names itself (else the script ends without a word).
trap 'echo "the script stopped at line $LINENO: $BASH_COMMAND"' ERR
PAINTER=$1
WORK=$2
PHASE=${3:-all}
FILES="$WORK/files"
WAIT_LIMIT=${RS_E2E_WAIT_LIMIT:-180}

# Where the controls are on the 800 x 600 window at (0, 0) (Fusion style, DejaVu fonts): the
# quick-access bar, the ribbon's tabs and buttons, the option pages; in dialogs, places from
# the dialog's top-left corner. PHOTO_ and CROP_ are the screen places of the top-left pixel
# of the 320 x 240 photo and of its 200 x 160 crop shown at 100 %.
Y_QUICK=12 X_UNDO=14 X_OPEN=64 X_SAVE=89 X_SAVEAS=114 X_EXIT=139
Y_TABS=37 X_TAB_DRAW=72 X_TAB_PAINT=128 X_TAB_EDIT=178 X_TAB_SELECT=233 X_TAB_VIEW=361
Y_RIBBON=80 X_VIEW_100=29 X_VIEW_FIT=75 X_SELECT_NONE=28 X_SELECT_RECT=91
X_EDIT_UNDO=28 X_EDIT_REDO=76 X_EDIT_COPY=165 X_EDIT_PASTE=214 X_EDIT_CROP=270 X_EDIT_RESAMPLE=387
X_EDIT_FLIP=502
X_DRAW_PEN=28 X_DRAW_ELLIPSE=199 X_PAINT_CIRCLE=164
Y_OPTIONS=130 X_OPTIONS_DRAW=99 X_CHECK=20 Y_FILLED=281 X_OPACITY=155 Y_OPACITY=333
PHOTO_X=349 PHOTO_Y=219 CROP_X=409 CROP_Y=259
X_RESAMPLE_EDIT=147 Y_RESAMPLE_WIDTH=114 Y_RESAMPLE_HEIGHT=140 X_DIALOG_OK=673 Y_RESAMPLE_OK=298
X_PARAMS_BUTTON=531 Y_PARAMS_OK=222 Y_PARAMS_CANCEL=254 X_PARAMS_QUALITY=147 Y_PARAMS_QUALITY=250
X_PASTE_OPTION=28 Y_PASTE_ONE_TO_ONE=105 X_PASTE_OK=224 Y_PASTE_OK=164
X_FLIP_CANCEL=227 Y_FLIP_CANCEL=302
X_TAB_FILE=21 X_FILE_NEW=25
# The Save / Discard / Cancel question: its buttons from the dialog's top-left corner.
Y_QUESTION=60 X_QUESTION_SAVE=204 X_QUESTION_DISCARD=290 X_QUESTION_CANCEL=377
# The titles of the dialogs more than one part meets.
QUESTION='^Unsaved Changes$'
PARAMS='^Parameters Preview$'
mkdir -p "$WORK/shots" "$WORK/config" "$WORK/data" "$WORK/cache" "$WORK/fontcache" "$FILES"
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache"
export QT_QPA_PLATFORM=xcb
export QT_STYLE_OVERRIDE=Fusion
export QT_AUTO_SCREEN_SCALE_FACTOR=0
export QT_SCALE_FACTOR=1
# Only the DejaVu fonts, with the system's rendering rules and family names.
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

# The photo: a deterministic picture of 320 x 240, 8 bits a sample (as the painter keeps it);
# the patch another program offers.
convert -size 320x240 gradient:'#3060c0'-'#f0d020' -fill '#c03020' -draw 'circle 160,120 200,150' \
  -fill white -draw 'rectangle 20,20 80,60' -depth 8 "$FILES/photo.png"
convert -size 40x30 xc:'#20c040' -fill '#8020a0' -draw 'rectangle 0,0 19,14' -depth 8 "$FILES/patch.png"

PID=
XCLIP_PID=
trap '[ -z "$PID" ] || kill $PID 2>/dev/null || true; [ -z "$XCLIP_PID" ] || kill $XCLIP_PID 2>/dev/null || true' EXIT


fail() {
  echo "$*" >&2
  # What the screen held then: the titles of the windows shown, and a screenshot.
  local w titles=""
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
    titles="$titles [$(xdotool getwindowname "$w" 2>/dev/null || true)]"
  done
  echo "windows shown:${titles:- none}" >&2
  import -window root "$WORK/shots/failed.png" 2>/dev/null || true
  exit 1
}
# Runs Command until it succeeds, a quarter of a second apart, for at most WAIT_LIMIT seconds;
# fails when it never did.
wait_for() {
  local deadline=$((SECONDS + WAIT_LIMIT))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.25
  done
}
# True while the painter's process runs.
running() {
  kill -0 "$PID" 2>/dev/null
}
# Starts the painter with the arguments given and waits for its main window, named Title.
start_painter() {
  local title=$1
  shift
  "$PAINTER" "$@" >>"$WORK/painter.log" 2>&1 &
  PID=$!
  wait_dialog "$title" >/dev/null
}
# Waits until the painter has ended; fails when it has not.
wait_exit() {
  wait_for eval '! running' || fail "the painter did not end"
  wait $PID
}
# True while the painter runs and shows a window named Title.
shows_window() {
  kill -0 $PID 2>/dev/null && xdotool search --onlyvisible --pid $PID --name "$1" >/dev/null 2>&1
}
# The window system's close request for the painter's main window, as its title bar's close
# button sends it (WM_DELETE_WINDOW; the virtual display runs no window manager to draw one).
close_main_window() {
  local win
  win=$(xdotool search --onlyvisible --pid $PID --name 'Rastrum Painter$' | head -1)
  python3 - "$win" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
e = XEvent()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
PY
}
# A file's bytes and modification time, to tell that it was left alone.
file_state() {
  echo "$(md5sum <"$1") $(stat -c %Y.%y "$1")"
}
# The number of windows the painter shows. A search that finds no window fails (a window being
# mapped or unmapped): that is "not yet", not the end of the script.
window_count() {
  (xdotool search --onlyvisible --pid $PID 2>/dev/null || true) | wc -l
}
# Waits until the painter shows its main window alone: dialogs and the busy window are gone.
wait_alone() {
  wait_for eval '[ "$(window_count)" -eq 1 ]' || fail "the painter still shows $(window_count) windows"
}
# A checksum of what the screen shows: the virtual server's frame buffer file when it keeps one
# (RS_XVFB_FRAMEBUFFER, Xvfb -fbdir: a read of 5 MB), else a screenshot through the server (an
# ImageMagick start each time, seven times the work).
screen_sum() {
  if [ -n "${RS_XVFB_FRAMEBUFFER:-}" ] && [ -r "$RS_XVFB_FRAMEBUFFER" ]; then
    md5sum <"$RS_XVFB_FRAMEBUFFER"
  else
    import -window root rgb:- | md5sum
  fi
}
# Waits until the screen stops changing (two equal pictures 0.4 s apart), at most Tries
# pictures (25 by default: about 10 s; a blinking text cursor never settles, and the comparison
# with the goldens allows for it).
settle() {
  local previous="" now
  sleep 0.3
  for _ in $(seq 1 "${1:-25}"); do
    now=$(screen_sum)
    [ "$now" = "$previous" ] && return 0
    previous=$now
    sleep 0.4
  done
}
# True when the file's state is no longer State (file_state).
changed_state() {
  [ "$(file_state "$1")" != "$2" ]
}
# Waits until the file's state is no longer State: a save of a file that exists has put the
# new one in place.
rewritten() {
  wait_for changed_state "$1" "$2"
}
# Waits until the file exists (a save puts it in place whole, at its end): the screen may
# stand still for a moment while a loaded machine is still saving, and a shot taken then
# shows the closed dialog's ghost.
saved() {
  wait_for test -e "$1" || fail "$1 was not saved"
}
shot() {
  wait_alone
  settle
  import -window root "$WORK/shots/$1.png"
}
# True when two pictures have the same pixels.
same_picture() {
  [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]
}
# A dialog's screenshot while it is open.
dialog_shot() {
  settle
  import -window root "$WORK/shots/$1.png"
}
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool click 1
}
# A ribbon button: its page's tab, then the button.
ribbon() {
  click "$1" "$Y_TABS"
  settle
  click "$2" "$Y_RIBBON"
}
# A left-button drag from (x0, y0) to (x1, y1) in Steps moves.
drag() {
  local x0=$1 y0=$2 x1=$3 y1=$4 steps=${5:-8} i
  xdotool mousemove "$x0" "$y0"
  sleep 0.2
  xdotool mousedown 1
  for i in $(seq 1 "$steps"); do
    xdotool mousemove $((x0 + (x1 - x0) * i / steps)) $((y0 + (y1 - y0) * i / steps))
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1
}
# A click on a canvas point of the picture shown at 100 % with its top-left at (OX, OY).
canvas() {
  echo $((OX + $1)) $((OY + $2))
}
# The id of a mapped window named Name; fails when there is none. A window that goes away
# during the search (a dialog just closed) makes the search fail: that is "none".
find_window() {
  local id
  id=$( (xdotool search --onlyvisible --name "$1" 2>/dev/null || true) | head -1)
  [ -n "$id" ] && echo "$id"
}
# The window named Name once it is mapped with that title.
wait_dialog() {
  local deadline=$((SECONDS + WAIT_LIMIT))
  until find_window "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no window named $1 after $WAIT_LIMIT s"
    sleep 0.25
  done
}
# Clicks (X, Y) in the dialog named Name.
click_in_dialog() {
  local dlg
  dlg=$(wait_dialog "$1")
  xdotool mousemove --window "$dlg" "$2" "$3"
  sleep 0.2
  xdotool click 1
}
# True when no window named Name is mapped.
no_window() {
  ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}
# True when the dialog named Name has closed within about 15 s (a click a loaded machine lost
# is made again by the callers).
dialog_closed() {
  local deadline=$((SECONDS + 15))
  until no_window "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.25
  done
}
# Clicks (X, Y) in the dialog named Name until it closes (a click a loaded machine lost is
# made again), three times at most.
close_dialog_with() {
  local attempt
  for attempt in 1 2 3; do
    click_in_dialog "$@"
    dialog_closed "$1" && return 0
    echo "dialog $1 still open after click $attempt" >&2
  done
  fail "dialog $1 did not close"
}
# Replaces the text of the edit at (X, Y) of the dialog named Name.
type_into() {
  click_in_dialog "$1" "$2" "$3"
  sleep 0.2
  xdotool key ctrl+a
  xdotool type --delay 30 "$4"
  xdotool key Tab
}
# Types a path into the file dialog that has the focus and confirms it. A dialog that is still
# filling its folder view under a loaded machine can lose the first keys: the answer is typed
# again (it replaces the whole name) until the dialog closes, three times at most.
answer_file_dialog() {
  local dlg attempt
  dlg=$(wait_dialog "$1")
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$dlg" 2>/dev/null || true
    settle
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
    xdotool key Return
    dialog_closed "$1" && return 0
    echo "dialog $1 still open after answer $attempt" >&2
  done
  fail "dialog $1 did not close"
}
# Save As through the real file dialog and the save-parameters dialog's OK.
save_as_with_parameters() {
  click "$X_SAVEAS" "$Y_QUICK"
  answer_file_dialog '^Save As$' "$1"
  wait_dialog "$PARAMS" >/dev/null
}

# --- Editing: the photo through every page of the ribbon, the dialogs, the clipboard and the keys --
phase_editing() {
  start_painter '^Rastrum Painter$'
  shot 01-started

  # Open through the quick-access bar's open button.
  click "$X_OPEN" "$Y_QUICK"
  answer_file_dialog '^Open$' "$FILES/photo.png"
  shot 02-opened

  # View page: 100 %, then Fit.
  ribbon "$X_TAB_VIEW" "$X_VIEW_100"
  shot 03-zoom100
  click "$X_VIEW_FIT" "$Y_RIBBON"
  shot 04-fit

  # Save As a portable pixmap (a format without a parameters page).
  click "$X_SAVEAS" "$Y_QUICK"
  answer_file_dialog '^Save As$' "$FILES/saved.ppm"
  saved "$FILES/saved.ppm"
  shot 05-saved

  # Back to 100 % (the photo's top-left at OX, OY); a rectangle from (60, 40) to (260, 200).
  click "$X_VIEW_100" "$Y_RIBBON"
  OX=$PHOTO_X OY=$PHOTO_Y
  ribbon "$X_TAB_SELECT" "$X_SELECT_RECT"
  settle
  drag $(canvas 60 40) $(canvas 260 200) 10
  shot 06-selected

  # Crop (saved as a portable pixmap), undo, redo (which fits the picture).
  ribbon "$X_TAB_EDIT" "$X_EDIT_CROP"
  shot 07-cropped
  click "$X_SAVEAS" "$Y_QUICK"
  answer_file_dialog '^Save As$' "$FILES/cropped.ppm"
  saved "$FILES/cropped.ppm"
  shot 08-crop-saved
  click "$X_EDIT_UNDO" "$Y_RIBBON"
  shot 09-crop-undone
  click "$X_EDIT_REDO" "$Y_RIBBON"
  shot 10-crop-redone

  # No selection mode; Fit, then 100 % (the 200 x 160 crop's top-left at OX, OY).
  ribbon "$X_TAB_SELECT" "$X_SELECT_NONE"
  ribbon "$X_TAB_VIEW" "$X_VIEW_FIT"
  click "$X_VIEW_100" "$Y_RIBBON"
  OX=$CROP_X OY=$CROP_Y

  # Filled shapes, opacity 50 (the outline stays opaque), then a filled ellipse from
  # (10, 90) to (70, 150).
  click "$X_OPTIONS_DRAW" "$Y_OPTIONS"
  settle
  click "$X_CHECK" "$Y_FILLED"
  click "$X_OPACITY" "$Y_OPACITY"
  xdotool key ctrl+a
  xdotool type --delay 30 50
  xdotool key Tab
  ribbon "$X_TAB_DRAW" "$X_DRAW_ELLIPSE"
  settle
  drag $(canvas 10 90) $(canvas 70 150) 6
  shot 11-ellipse

  # A pen line on row 144 from column 100 to column 180.
  click "$X_DRAW_PEN" "$Y_RIBBON"
  settle
  drag $(canvas 100 144) $(canvas 180 144) 8
  shot 12-pen-line

  # Three stamps of the round brush (20 pixels, red) centred on row 14, the last one undone.
  ribbon "$X_TAB_PAINT" "$X_PAINT_CIRCLE"
  settle
  for x in 120 150 180; do
    click $(canvas $x 14)
    settle
  done
  xdotool mousemove $(canvas 100 230)
  shot 13-stamps
  click "$X_UNDO" "$Y_QUICK"
  shot 14-stamp-undone

  # Resample to 100 x 80 (filter None).
  ribbon "$X_TAB_EDIT" "$X_EDIT_RESAMPLE"
  RESAMPLE='^Resample Image'
  wait_dialog "$RESAMPLE" >/dev/null
  type_into "$RESAMPLE" "$X_RESAMPLE_EDIT" "$Y_RESAMPLE_WIDTH" 100
  type_into "$RESAMPLE" "$X_RESAMPLE_EDIT" "$Y_RESAMPLE_HEIGHT" 80
  dialog_shot 15-resample-dialog
  close_dialog_with "$RESAMPLE" "$X_DIALOG_OK" "$Y_RESAMPLE_OK"
  shot 16-resampled

  # The Flip dialog: its two choices side by side, whole; cancelled, nothing flips.
  ribbon "$X_TAB_EDIT" "$X_EDIT_FLIP"
  FLIP='^Flip$'
  wait_dialog "$FLIP" >/dev/null
  dialog_shot 16-flip-dialog
  close_dialog_with "$FLIP" "$X_FLIP_CANCEL" "$Y_FLIP_CANCEL"
  wait_alone

  # PNG and JPEG through the save-parameters dialog; the JPEG at quality 50.
  save_as_with_parameters "$FILES/result.png"
  dialog_shot 17-png-parameters
  close_dialog_with "$PARAMS" "$X_PARAMS_BUTTON" "$Y_PARAMS_OK"
  saved "$FILES/result.png"
  shot 18-png-saved
  save_as_with_parameters "$FILES/result.jpg"
  type_into "$PARAMS" "$X_PARAMS_QUALITY" "$Y_PARAMS_QUALITY" 50
  dialog_shot 19-jpeg-parameters
  close_dialog_with "$PARAMS" "$X_PARAMS_BUTTON" "$Y_PARAMS_OK"
  saved "$FILES/result.jpg"
  shot 20-jpeg-saved

  # Save again with another quality, cancelled: the file stays as it was.
  cp -p "$FILES/result.jpg" "$FILES/result-before-cancel.jpg"
  click "$X_SAVE" "$Y_QUICK"
  type_into "$PARAMS" "$X_PARAMS_QUALITY" "$Y_PARAMS_QUALITY" 90
  close_dialog_with "$PARAMS" "$X_PARAMS_BUTTON" "$Y_PARAMS_CANCEL"
  shot 21-save-cancelled

  # Copy: another program reads our picture from the desktop clipboard.
  ribbon "$X_TAB_EDIT" "$X_EDIT_COPY"
  wait_alone
  settle
  for attempt in 1 2 3; do
    timeout 20 xclip -selection clipboard -t image/png -o >"$FILES/copied.png" && [ -s "$FILES/copied.png" ] && break
    echo "clipboard read $attempt failed" >&2
    sleep "$attempt"
  done
  [ -s "$FILES/copied.png" ] || fail "no picture on the clipboard"

  # Paste what another program offers, at a scale of 1 : 1 (it becomes the picture), and save
  # the result as a portable pixmap.
  # -quiet keeps it in the foreground (its own process id) until it is ended.
  xclip -quiet -selection clipboard -t image/png -i "$FILES/patch.png" >/dev/null 2>&1 &
  XCLIP_PID=$!
  wait_for eval 'xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q image/png' ||
    fail "xclip offers no picture"
  # The Paste button comes up enabled once the painter has seen the new clipboard.
  settle
  click "$X_EDIT_PASTE" "$Y_RIBBON"
  PASTE='^Paste \.\.\.$'
  wait_dialog "$PASTE" >/dev/null
  click_in_dialog "$PASTE" "$X_PASTE_OPTION" "$Y_PASTE_ONE_TO_ONE"
  dialog_shot 22-paste-dialog
  close_dialog_with "$PASTE" "$X_PASTE_OK" "$Y_PASTE_OK"
  shot 23-pasted
  click "$X_SAVEAS" "$Y_QUICK"
  answer_file_dialog '^Save As$' "$FILES/pasted.ppm"
  saved "$FILES/pasted.ppm"
  wait_alone

  # The keys, pressed on the main window (the canvas view has the focus; a focused edit would
  # keep the editing keys). Each one's effect is checked here: the status bar's strip for the
  # zoom keys, the saved files for the others.
  MAIN=$(xdotool search --onlyvisible --pid $PID | head -1)
  # Once a selection shows, its outline moves and the screen never settles: a key's wait is
  # about 3 s at most. What a key saves is waited for by the file (save_by_key).
  press() {
    wait_alone
    xdotool windowfocus --sync "$MAIN" 2>/dev/null || true
    xdotool key --clearmodifiers "$1"
    settle 8
  }
  # Ctrl+S, then waits (about 15 s at most) until keys.ppm has been written again.
  save_by_key() {
    local before
    before=$(file_state "$FILES/keys.ppm")
    press ctrl+s
    rewritten "$FILES/keys.ppm" "$before" || fail "Ctrl+S did not write keys.ppm"
  }
  status_strip() {
    wait_alone
    settle
    import -window root -crop 800x20+0+580 +repage "$WORK/shots/status-$1.png"
  }
  colours() {
    identify -format %k "$1"
  }
  # Zoom: 100 %, a step in, a step out (100 % again), fit, 100 %, Ctrl with the wheel.
  press ctrl+1
  status_strip zoom100
  press plus
  status_strip zoomin
  same_picture "$WORK/shots/status-zoom100.png" "$WORK/shots/status-zoomin.png" && fail "+ did not zoom"
  press minus
  status_strip zoomout
  same_picture "$WORK/shots/status-zoom100.png" "$WORK/shots/status-zoomout.png" || fail "- did not zoom back"
  press ctrl+0
  status_strip fit
  same_picture "$WORK/shots/status-zoom100.png" "$WORK/shots/status-fit.png" && fail "Ctrl+0 did not fit"
  press ctrl+1
  status_strip zoom100-again
  same_picture "$WORK/shots/status-zoom100.png" "$WORK/shots/status-zoom100-again.png" || fail "Ctrl+1 is not 100 %"
  xdotool mousemove $((PHOTO_X + 10)) $((PHOTO_Y + 10))
  # A notch towards the user zooms in, with Ctrl as without it (the view's wheel settings).
  xdotool keydown ctrl click 5 keyup ctrl
  status_strip wheel
  same_picture "$WORK/shots/status-zoomin.png" "$WORK/shots/status-wheel.png" || fail "Ctrl+wheel did not zoom in"
  press ctrl+1

  # Select all and delete; Save As by its key.
  press ctrl+a
  press Delete
  xdotool key --clearmodifiers ctrl+shift+s
  answer_file_dialog '^Save As$' "$FILES/keys.ppm"
  # The main window is alone as soon as the dialog has gone, while the save may still run.
  saved "$FILES/keys.ppm"
  wait_alone
  [ "$(colours "$FILES/keys.ppm")" = 1 ] || fail "Ctrl+A, Delete did not clear the picture: $(colours "$FILES/keys.ppm") colours"
  # Undo and save by their keys: the pasted picture again.
  press ctrl+z
  save_by_key
  same_picture "$FILES/keys.ppm" "$FILES/pasted.ppm" || fail "Ctrl+Z, Ctrl+S did not save the undone picture"
  # Redo by either key.
  press ctrl+y
  save_by_key
  [ "$(colours "$FILES/keys.ppm")" = 1 ] || fail "Ctrl+Y did not redo"
  press ctrl+z
  press ctrl+shift+z
  save_by_key
  [ "$(colours "$FILES/keys.ppm")" = 1 ] || fail "Ctrl+Shift+Z did not redo"
  press ctrl+z
  # Copy for another program, cut, paste back at 1 : 1.
  press ctrl+a
  press ctrl+c
  for attempt in 1 2 3; do
    timeout 20 xclip -selection clipboard -t image/png -o >"$FILES/keys-copied.png" && [ -s "$FILES/keys-copied.png" ] && break
    sleep "$attempt"
  done
  same_picture "$FILES/keys-copied.png" "$FILES/pasted.ppm" || fail "Ctrl+C did not copy the picture"
  press ctrl+x
  save_by_key
  [ "$(colours "$FILES/keys.ppm")" = 1 ] || fail "Ctrl+X did not cut"
  xdotool windowfocus --sync "$MAIN" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+v
  wait_dialog "$PASTE" >/dev/null
  click_in_dialog "$PASTE" "$X_PASTE_OPTION" "$Y_PASTE_ONE_TO_ONE"
  close_dialog_with "$PASTE" "$X_PASTE_OK" "$Y_PASTE_OK"
  save_by_key
  same_picture "$FILES/keys.ppm" "$FILES/pasted.ppm" || fail "Ctrl+V did not paste the copied picture"
  # Open by its key: the dialog comes; cancelled, it leaves the recent files alone.
  xdotool windowfocus --sync "$MAIN" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+o
  OPEN_DLG=$(wait_dialog '^Open$')
  settle
  xdotool windowactivate --sync "$OPEN_DLG" 2>/dev/null || true
  xdotool key --clearmodifiers Escape
  dialog_closed '^Open$' || fail "the Open dialog of Ctrl+O did not close"
  echo "keys done"

  # Exit through the quick-access bar: the settings are written.
  click "$X_EXIT" "$Y_QUICK"
  wait_exit
  [ -z "$XCLIP_PID" ] || kill $XCLIP_PID 2>/dev/null || true
  XCLIP_PID=
  echo "painter exited"
}

# --- The document's safety ------------------------------------------------------------
phase_document() {
  # The files: the photo again under other names, and a second picture to open after it.
  cp "$FILES/photo.png" "$FILES/cmdline.png"
  cp "$FILES/photo.png" "$FILES/target.png"
  convert -size 160x120 gradient:'#20a040'-'#e0e0e0' -fill '#4040c0' -draw 'rectangle 30,30 90,70' -depth 8 \
    "$FILES/victim.png"
  cp -p "$FILES/victim.png" "$FILES/victim-before.png"
  convert "$FILES/photo.png" -quality 90 "$FILES/big.jpg"
  cp -p "$FILES/big.jpg" "$FILES/big-before.jpg"
  STATE_BIG=$(file_state "$FILES/big.jpg")
  STATE_TARGET=$(file_state "$FILES/target.png")

  # A file named on the command line is shown (fitted to the window).
  start_painter '^cmdline.png - Rastrum Painter$' "$FILES/cmdline.png"
  shot 24-command-line

  # A pen line on the photo at 100 %: the caption marks the change.
  ribbon "$X_TAB_VIEW" "$X_VIEW_100"
  OX=$PHOTO_X OY=$PHOTO_Y
  ribbon "$X_TAB_DRAW" "$X_DRAW_PEN"
  settle
  drag $(canvas 20 100) $(canvas 120 100) 8
  wait_dialog '^\*cmdline.png - Rastrum Painter$' >/dev/null
  shot 25-drawn
  # Open asks first: Discard, then the other picture.
  click "$X_OPEN" "$Y_QUICK"
  wait_dialog "$QUESTION" >/dev/null
  dialog_shot 25-question
  close_dialog_with "$QUESTION" "$X_QUESTION_DISCARD" "$Y_QUESTION"
  answer_file_dialog '^Open$' "$FILES/victim.png"
  wait_dialog '^victim.png - Rastrum Painter$' >/dev/null
  # Undo has nothing of the photo to bring back; Save writes the picture's own pixels.
  click "$X_UNDO" "$Y_QUICK"
  shot 26-victim-undo
  STATE_VICTIM=$(file_state "$FILES/victim.png")
  click "$X_SAVE" "$Y_QUICK"
  wait_dialog "$PARAMS" >/dev/null
  close_dialog_with "$PARAMS" "$X_PARAMS_BUTTON" "$Y_PARAMS_OK"
  rewritten "$FILES/victim.png" "$STATE_VICTIM" || fail "Save did not write victim.png"
  wait_alone

  # Open a JPEG, New, Save: a name is asked for (the dialog cancelled), the JPEG is untouched.
  click "$X_OPEN" "$Y_QUICK"
  answer_file_dialog '^Open$' "$FILES/big.jpg"
  wait_dialog '^big.jpg - Rastrum Painter$' >/dev/null
  ribbon "$X_TAB_FILE" "$X_FILE_NEW"
  wait_dialog '^Rastrum Painter$' >/dev/null
  click "$X_SAVE" "$Y_QUICK"
  wait_dialog '^Save As$' >/dev/null
  dialog_shot 27-new-save-asks-a-name
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$(wait_dialog '^Save As$')" 2>/dev/null || true
    xdotool key Escape
    dialog_closed '^Save As$' && break
  done
  wait_alone
  [ "$(file_state "$FILES/big.jpg")" = "$STATE_BIG" ] || fail "big.jpg changed after New and Save"
  click "$X_EXIT" "$Y_QUICK"
  wait_exit

  # Starts the painter with target.png and draws a pen line on row 100 from column 20 to 120
  # at 100 %; the caption then marks the change.
  draw_on_target() {
    start_painter '^target.png - Rastrum Painter$' "$FILES/target.png"
    ribbon "$X_TAB_VIEW" "$X_VIEW_100"
    ribbon "$X_TAB_DRAW" "$X_DRAW_PEN"
    settle
    drag $(canvas 20 100) $(canvas 120 100) 8
    wait_dialog '^\*target.png - Rastrum Painter$' >/dev/null
  }

  # A change, then the window's close button: Cancel keeps the window, Discard quits and the
  # file is untouched.
  draw_on_target
  shot 27-before-close
  close_main_window
  wait_dialog "$QUESTION" >/dev/null
  close_dialog_with "$QUESTION" "$X_QUESTION_CANCEL" "$Y_QUESTION"
  settle
  shot 28-close-cancelled
  shows_window '^\*target.png - Rastrum Painter$' || fail "Cancel did not keep the window"
  close_main_window
  wait_dialog "$QUESTION" >/dev/null
  close_dialog_with "$QUESTION" "$X_QUESTION_DISCARD" "$Y_QUESTION"
  wait_exit
  [ "$(file_state "$FILES/target.png")" = "$STATE_TARGET" ] || fail "target.png changed after Discard"

  # A change, then Exit: Save writes the file (through its parameters dialog) and quits.
  draw_on_target
  click "$X_EXIT" "$Y_QUICK"
  wait_dialog "$QUESTION" >/dev/null
  close_dialog_with "$QUESTION" "$X_QUESTION_SAVE" "$Y_QUESTION"
  wait_dialog "$PARAMS" >/dev/null
  close_dialog_with "$PARAMS" "$X_PARAMS_BUTTON" "$Y_PARAMS_OK"
  wait_exit
  echo "document checks done"
}

# --- Opening changes nothing; a PDF at its own size; New starts clean; a stroke is a step --
phase_opening() {
  # The files: an opaque RGBA picture that is mostly its bottom-left colour (white), a small
  # GIF, a PDF page of 300 x 200 points, a JPEG with a camera's tags.
  /usr/bin/python3 - "$FILES" <<'PY'
import sys
from PIL import Image
d = sys.argv[1]
im = Image.new('RGBA', (320, 240), (255, 255, 255, 255))
for y in range(60, 120):
    for x in range(40, 200):
        im.putpixel((x, y), (30 + x % 200, 90, 200 - y, 255))
im.save(d + '/opaque.png')
Image.new('P', (50, 40), 3).save(d + '/small.gif')
Image.new('RGB', (300, 200), (40, 120, 200)).save(d + '/doc.pdf', resolution=72)
Image.new('RGB', (320, 240), (90, 120, 150)).save(d + '/camera.jpg', quality=95)
PY
  exiftool -q -overwrite_original -Make=TestCam -Model=X1000 '-DateTimeOriginal=2021:02:03 04:05:06' \
    -GPSLatitude=48.5 -GPSLatitudeRef=N "$FILES/camera.jpg"
  # The status bar's Undo Count panel (the seventh: 585 to 695 on the 800-pixel window).
  undo_panel() {
    wait_alone
    settle
    import -window root -crop 110x20+585+580 +repage "$WORK/shots/undo-$1.png"
  }
  start_painter '^Rastrum Painter$'
  # An opaque RGBA PNG opened and saved again as PNG without an edit.
  click "$X_OPEN" "$Y_QUICK"
  answer_file_dialog '^Open$' "$FILES/opaque.png"
  wait_dialog '^opaque.png - Rastrum Painter$' >/dev/null
  save_as_with_parameters "$FILES/opaque-again.png"
  close_dialog_with "$PARAMS" "$X_PARAMS_BUTTON" "$Y_PARAMS_OK"
  saved "$FILES/opaque-again.png"
  # A GIF, then the PDF page: the page comes at its own size, saved as PNG.
  click "$X_OPEN" "$Y_QUICK"
  answer_file_dialog '^Open$' "$FILES/small.gif"
  wait_dialog '^small.gif - Rastrum Painter$' >/dev/null
  click "$X_OPEN" "$Y_QUICK"
  answer_file_dialog '^Open$' "$FILES/doc.pdf"
  wait_dialog '^doc.pdf - Rastrum Painter$' >/dev/null
  shot 29-pdf-after-gif
  save_as_with_parameters "$FILES/doc-after-gif.png"
  close_dialog_with "$PARAMS" "$X_PARAMS_BUTTON" "$Y_PARAMS_OK"
  saved "$FILES/doc-after-gif.png"
  # The JPEG with the camera's tags, then New: a pen line, saved as TIFF.
  click "$X_OPEN" "$Y_QUICK"
  answer_file_dialog '^Open$' "$FILES/camera.jpg"
  wait_dialog '^camera.jpg - Rastrum Painter$' >/dev/null
  ribbon "$X_TAB_FILE" "$X_FILE_NEW"
  wait_dialog '^Rastrum Painter$' >/dev/null
  shot 30-new
  ribbon "$X_TAB_DRAW" "$X_DRAW_PEN"
  settle
  drag 460 339 560 339 8
  wait_dialog '^\*Rastrum Painter$' >/dev/null
  save_as_with_parameters "$FILES/new.tif"
  close_dialog_with "$PARAMS" "$X_PARAMS_BUTTON" "$Y_PARAMS_OK"
  saved "$FILES/new.tif"
  # One stroke of the round brush over eight moves is one step: its count is that of one pen
  # dot from the same state, and one Undo brings the count back.
  undo_panel before-stroke
  ribbon "$X_TAB_PAINT" "$X_PAINT_CIRCLE"
  settle
  drag 440 300 580 380 8
  undo_panel after-stroke
  click "$X_UNDO" "$Y_QUICK"
  undo_panel stroke-undone
  # The pen is still down on the Draw page (a click on its button would put it up).
  click "$X_TAB_DRAW" "$Y_TABS"
  settle
  click 509 420
  undo_panel after-dot
  same_picture "$WORK/shots/undo-before-stroke.png" "$WORK/shots/undo-after-stroke.png" &&
    fail "the stroke recorded no step"
  same_picture "$WORK/shots/undo-before-stroke.png" "$WORK/shots/undo-stroke-undone.png" ||
    fail "one Undo did not take the whole stroke back"
  same_picture "$WORK/shots/undo-after-stroke.png" "$WORK/shots/undo-after-dot.png" ||
    fail "the stroke recorded more than one step"
  click "$X_EXIT" "$Y_QUICK"
  wait_dialog "$QUESTION" >/dev/null
  close_dialog_with "$QUESTION" "$X_QUESTION_DISCARD" "$Y_QUESTION"
  wait_exit
  # The PDF as the first file of a start: the same size as after the GIF.
  start_painter '^doc.pdf - Rastrum Painter$' "$FILES/doc.pdf"
  save_as_with_parameters "$FILES/doc-first.png"
  close_dialog_with "$PARAMS" "$X_PARAMS_BUTTON" "$Y_PARAMS_OK"
  saved "$FILES/doc-first.png"
  click "$X_EXIT" "$Y_QUICK"
  wait_exit
  echo "opening checks done"
}

# --- What a file holds: its pages, its depth, no selection of the file before; a photo's
# orientation tag; undo back to the opened picture ------------------------------------------
phase_files() {
  # The files: a TIFF of three pages and a GIF of three frames (each a colour with a bar of
  # its own), a 16-bit RGB PNG, and a JPEG of 320 x 240 whose tag says to turn it a quarter
  # clockwise (Orientation 6): a red block in its stored top-left corner, a blue bar along its
  # stored bottom.
  convert -size 96x64 -fill white \( xc:'#c03020' -draw 'rectangle 0,0 31,15' \) \
    \( xc:'#30a050' -draw 'rectangle 32,0 63,15' \) \
    \( xc:'#3050c0' -draw 'rectangle 64,0 95,15' \) -depth 8 "$FILES/pages.tif"
  convert -delay 20 "$FILES/pages.tif" "$FILES/anim.gif"
  cp -p "$FILES/pages.tif" "$FILES/pages-before.tif"
  cp -p "$FILES/anim.gif" "$FILES/anim-before.gif"
  convert -size 320x240 gradient:'#102030'-'#f0e0d0' -depth 16 "PNG48:$FILES/deep.png"
  cp -p "$FILES/deep.png" "$FILES/deep-before.png"
  /usr/bin/python3 - "$FILES" <<'PY'
import sys
from PIL import Image, ImageDraw
im = Image.new('RGB', (320, 240), (230, 230, 210))
d = ImageDraw.Draw(im)
d.rectangle((0, 0, 79, 59), fill=(200, 30, 30))
d.rectangle((0, 200, 319, 239), fill=(30, 60, 200))
im.save(sys.argv[1] + '/o6.jpg', quality=95)
PY
  exiftool -q -overwrite_original -n -Orientation=6 "$FILES/o6.jpg"
  cp -p "$FILES/o6.jpg" "$FILES/o6-before.jpg"
  STATE_DEEP=$(file_state "$FILES/deep.png")
  STATE_O6=$(file_state "$FILES/o6.jpg")

  # Ctrl+S on the main window; the save-parameters dialog, where the format has one, is
  # answered with OK. Waits until File has been written again.
  save_by_key() {
    local file=$1 before
    before=$(file_state "$file")
    wait_alone
    xdotool windowfocus --sync "$(xdotool search --onlyvisible --pid $PID | head -1)" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+s
    wait_for eval 'find_window "$PARAMS" >/dev/null || changed_state "$file" "$before"' ||
      fail "Ctrl+S neither asked for parameters nor wrote $file"
    if find_window "$PARAMS" >/dev/null; then
      close_dialog_with "$PARAMS" "$X_PARAMS_BUTTON" "$Y_PARAMS_OK"
    fi
    rewritten "$file" "$before" || fail "Ctrl+S did not write $file"
    wait_alone
  }
  # The ribbon's buttons of the page shown (the quick-access bar and the tabs above them),
  # with the pointer on the status bar (no button drawn as hovered).
  ribbon_strip() {
    wait_alone
    xdotool mousemove 400 590
    settle 8
    import -window root -crop 800x110+0+0 +repage "$WORK/shots/ribbon-$1.png"
  }
  # True when the screen shows the same picture three times, 0.3 s apart: no selection
  # outline moves.
  still() {
    local a
    a=$(screen_sum)
    sleep 0.3
    [ "$(screen_sum)" = "$a" ] || return 1
    sleep 0.3
    [ "$(screen_sum)" = "$a" ]
  }
  open_file() {
    click "$X_OPEN" "$Y_QUICK"
    answer_file_dialog '^Open$' "$FILES/$1"
    wait_dialog "^$1 - Rastrum Painter\$" >/dev/null
  }

  # The pages and the frames: Ctrl+S without an edit writes the file again with all three.
  start_painter '^pages.tif - Rastrum Painter$' "$FILES/pages.tif"
  save_by_key "$FILES/pages.tif"
  open_file anim.gif
  save_by_key "$FILES/anim.gif"

  # The 16-bit PNG: Ctrl+S asks before losing the depth; Cancel (Escape) leaves the file.
  open_file deep.png
  wait_alone
  xdotool windowfocus --sync "$(xdotool search --onlyvisible --pid $PID | head -1)" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+s
  wait_dialog '^Less Depth$' >/dev/null
  dialog_shot 31-less-depth
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$(wait_dialog '^Less Depth$')" 2>/dev/null || true
    xdotool key Escape
    dialog_closed '^Less Depth$' && break
  done
  dialog_closed '^Less Depth$' || fail "the Less Depth question did not close"
  wait_alone
  [ "$(file_state "$FILES/deep.png")" = "$STATE_DEEP" ] || fail "deep.png changed after Cancel"

  # A rectangle on the PNG enables Crop; the next file opens with no selection (the screen
  # stands still: no outline moves) and Crop disabled, as before the rectangle.
  click "$X_TAB_EDIT" "$Y_TABS"
  ribbon_strip no-selection
  ribbon "$X_TAB_SELECT" "$X_SELECT_RECT"
  settle
  drag $((PHOTO_X + 60)) $((PHOTO_Y + 40)) $((PHOTO_X + 200)) $((PHOTO_Y + 160)) 10
  click "$X_TAB_EDIT" "$Y_TABS"
  ribbon_strip selection
  same_picture "$WORK/shots/ribbon-no-selection.png" "$WORK/shots/ribbon-selection.png" &&
    fail "the rectangle did not enable Crop"
  wait_for eval '! still' || fail "no selection outline moves after the rectangle"
  open_file o6.jpg
  ribbon_strip next-file
  same_picture "$WORK/shots/ribbon-no-selection.png" "$WORK/shots/ribbon-next-file.png" ||
    fail "the ribbon of the file opened next is not that of no selection"
  wait_for still || fail "a selection outline still moves on the file opened next"

  # The photo as the painter shows it, fitted.
  shot 32-orientation-6

  # A pen line, then Undo: back at the opened picture the caption has no "*", and the close
  # button ends the painter without a question; the file is untouched.
  ribbon "$X_TAB_DRAW" "$X_DRAW_PEN"
  settle
  drag 440 340 580 340 8
  wait_dialog '^\*o6.jpg - Rastrum Painter$' >/dev/null
  click "$X_UNDO" "$Y_QUICK"
  wait_dialog '^o6.jpg - Rastrum Painter$' >/dev/null
  wait_alone
  close_main_window
  wait_for eval '! running || find_window "$QUESTION" >/dev/null' || fail "the painter did not end"
  find_window "$QUESTION" >/dev/null && fail "Close asked to save the unchanged picture"
  wait_exit
  [ "$(file_state "$FILES/o6.jpg")" = "$STATE_O6" ] || fail "o6.jpg changed"
  echo "file checks done"
}

case $PHASE in
editing | document | opening | files) "phase_$PHASE" ;;
all)
  phase_editing
  phase_document
  phase_opening
  phase_files
  ;;
*) fail "unknown part $PHASE (editing, document, opening, files or all)" ;;
esac
trap - EXIT
