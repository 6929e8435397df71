# The many-frame rows of peerbench.sh (sourced by it): a file of many frames read and written
# back as the same kind of file, whole process against whole process. Ours is the
# command-line program `rastrum convert IN OUT` (built beside rastrum_peerbench), which reads
# the frames one at a time and writes each unchanged frame back as the bytes it was read from.
#
# Operations (named on peerbench.sh's command line, or all of them as "frames"):
#   gif-frames   a 300-frame 640 x 480 animated GIF (made by Pillow: a gradient with a moving
#                box, each frame quantised to 256 colours with a local table, 40 ms a frame,
#                looping) to GIF: gifsicle IN -o OUT (one thread; it has no thread setting)
#                and ImageMagick (MAGICK_THREAD_LIMIT=N)
#   tiff-pages   a 100-page 640 x 480 RGB TIFF, LZW with the horizontal predictor in
#                libtiff's default strips (Pillow's pages through tiffcp -c lzw:2), to TIFF:
#                tiffcp -c lzw:2 IN OUT (one thread) and ImageMagick (-compress LZW
#                -define tiff:predictor=2)
# The check compares every frame (page) of each output with ours, both decoded and composed
# by Pillow as RGBA: "exact 300f" when every frame is equal, else the first frame that
# differs; "frames N" when the counts differ.

FRAMES_ALL_OPS=(gif-frames tiff-pages)
FRAMES_OPS=()

# Moves the many-frame operations out of OPS (peerbench's own loop does not know them).
frames_take_ops() {
  local -a rest=()
  local op
  for op in "${OPS[@]}"; do
    case $op in
      frames) FRAMES_OPS+=("${FRAMES_ALL_OPS[@]}") ;;
      gif-frames | tiff-pages) FRAMES_OPS+=("$op") ;;
      *) rest+=("$op") ;;
    esac
  done
  OPS=("${rest[@]}")
}

# Makes the two inputs in $DIR (Pillow, and tiffcp for the TIFF's coding).
frames_inputs() {
  "$PY" - "$DIR/frames.gif" "$DIR/pages_plain.tif" <<'PYEOF'
import sys
from PIL import Image, ImageDraw
gif, tif = sys.argv[1], sys.argv[2]
base = Image.new("RGB", (640, 480))
px = base.load()
for y in range(480):
    for x in range(640):
        px[x, y] = (x * 255 // 639, y * 255 // 479, (x + y) * 255 // 1118)
frames = []
for i in range(300):
    f = base.copy()
    ImageDraw.Draw(f).rectangle([i * 2 % 560, i % 400, i * 2 % 560 + 80, i % 400 + 80],
                                fill=(255, 255 - i % 256, 0))
    frames.append(f)
p = [f.quantize(256) for f in frames]
p[0].save(gif, save_all=True, append_images=p[1:], duration=40, loop=0)
frames[0].save(tif, save_all=True, append_images=frames[1:100])
PYEOF
  "$TIFFCP" -c lzw:2 "$DIR/pages_plain.tif" "$DIR/pages.tif"
  rm -f "$DIR/pages_plain.tif"
}

# Fills LABELS and CMDS for a many-frame operation at N threads.
frames_commands() {
  local op=$1 n=$2 in ext
  LABELS=()
  CMDS=()
  add() { LABELS+=("$1"); shift; CMDS+=("$*"); }
  case $op in
    gif-frames) in=$DIR/frames.gif ext=gif ;;
    tiff-pages) in=$DIR/pages.tif ext=tif ;;
  esac
  add rastrum "$RASTRUM_TOOL" --threads "$n" convert "$in" "$DIR/out_${op}_rastrum.$ext"
  [ -n "${BEFORE_CLI:-}" ] && [ -x "$BEFORE_CLI" ] &&
    add rastrum_before "$BEFORE_CLI" --threads "$n" convert "$in" "$DIR/out_${op}_rastrum_before.$ext"
  case $op in
    gif-frames)
      command -v gifsicle >/dev/null && add gifsicle "$(command -v gifsicle)" "$in" -o "$DIR/out_${op}_gifsicle.gif"
      [ -n "$MAGICK" ] && add magick env "MAGICK_THREAD_LIMIT=$n" "$MAGICK" "$in" "$DIR/out_${op}_magick.gif" ;;
    tiff-pages)
      [ -n "$TIFFCP" ] && add tiffcp "$TIFFCP" -c lzw:2 "$in" "$DIR/out_${op}_tiffcp.tif"
      [ -n "$MAGICK" ] && add magick env "MAGICK_THREAD_LIMIT=$n" "$MAGICK" "$in" -compress LZW \
        -define tiff:predictor=2 "$DIR/out_${op}_magick.tif" ;;
  esac
  return 0
}

# Every output's frames against ours, into $2 ("label<TAB>check").
frames_check() {
  local op=$1 checks=$2
  : >"$checks"
  "$PY" - "$DIR" "$op" "$checks" "${LABELS[@]}" <<'PYEOF' || true
import glob, sys
from PIL import Image, ImageSequence
folder, op, checks = sys.argv[1:4]
labels = sys.argv[4:]


def frames(path):
    with Image.open(path) as im:
        return [f.convert("RGBA").tobytes() for f in ImageSequence.Iterator(im)]


def out(label):
    found = glob.glob("%s/out_%s_%s.*" % (folder, op, label))
    return found[0] if found else None


try:
    ref = frames(out("rastrum"))
except Exception:
    ref = None
with open(checks, "w") as f:
    for label in labels:
        res = "-"
        try:
            got = frames(out(label))
            if ref is None:
                res = "-"
            elif label == "rastrum":
                res = "ref %df" % len(ref)
            elif len(got) != len(ref):
                res = "frames %d" % len(got)
            else:
                bad = [i for i, (a, b) in enumerate(zip(ref, got)) if a != b]
                res = "exact %df" % len(ref) if not bad else "frame %d differs" % bad[0]
        except Exception:
            res = "-"
        f.write("%s\t%s\n" % (label, res))
PYEOF
}

# Times the many-frame operations named (none: nothing).
frames_rows() {
  [ ${#FRAMES_OPS[@]} -eq 0 ] && return 0
  if [ -z "${RASTRUM_TOOL:-}" ]; then
    RASTRUM_TOOL=$(dirname "$PROGRAM")/../tools/rastrum
    if [ -n "${BUILD:-}" ] && [ ! -x "$RASTRUM_TOOL" ]; then
      cmake --build "$BUILD" --target rastrum >/dev/null
    fi
  fi
  [ -x "$RASTRUM_TOOL" ] || { echo "peerbench: no rastrum program at $RASTRUM_TOOL (set RASTRUM_TOOL)" >&2; return 0; }
  [ -n "$PY" ] || { echo "peerbench: the many-frame rows need Pillow to make their inputs" >&2; return 0; }
  [ -n "$TIFFCP" ] || { echo "peerbench: the many-frame rows need tiffcp to make the TIFF" >&2; return 0; }
  echo
  echo "== many-frame rows: rastrum $RASTRUM_TOOL; load: $(uptime | sed 's/.*load average: //')"
  frames_inputs
  local n op
  IFS=, read -r -a FRAMES_THREADS <<<"$THREADS"
  for n in "${FRAMES_THREADS[@]}"; do
    echo
    echo "== many frames, threads $n: rastrum --threads $n, MAGICK_THREAD_LIMIT=$n; gifsicle, tiffcp 1"
    printf '%-26s %-22s %9s %9s %5s %8s %8s  %s\n' operation program median min runs ratio peakMiB check
    for op in "${FRAMES_OPS[@]}"; do
      frames_commands "$op" "$n"
      probe_commands "$op" "$n"
      [ ${#C[@]} -eq 0 ] && continue
      LABELS=("${L[@]}")
      frames_check "$op" "$DIR/check_${op}_$n.tsv"
      time_commands "$DIR/times_${op}_$n.tsv"
      summarise "$op" "$DIR/times_${op}_$n.tsv" "$DIR/mem_${op}_$n.tsv" "$DIR/check_${op}_$n.tsv" "$n"
    done
  done
}
