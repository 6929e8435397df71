# The PDF page rows of peerbench.sh (sourced by it): a page of a PDF document drawn to a PPM
# by `rastrum convert` beside poppler's own pdftoppm (the engine our module draws with).
# Whole process against whole process, like the other rows; one drawing thread each.
#
# Operations (named on peerbench.sh's command line, or all of them as "pdf"):
#   pdf-text72    page 1 of a 3-page text document (Helvetica and Times, not embedded: both
#                 take the same substitutes from fontconfig), 72 dots an inch:
#                 `rastrum convert --page 1 in.pdf out.ppm` (--dpi D at other resolutions) beside
#                 `pdftoppm -r 72 -f 1 -l 1 -singlefile in.pdf out`
#   pdf-photo72   an A4 page holding one photograph (2480 x 3508, JPEG quality 90, made by
#                 Pillow from the bench's picture), 72 dots an inch, the same commands
#   pdf-text150, pdf-photo150  the same pages at 150 dots an inch
# The check compares each output with ours over the pixels both hold (pdftoppm rounds a
# side up where we round it to the nearest: a page side may differ by one pixel): "exact",
# or the PSNR.

PDF_ALL_OPS=(pdf-text72 pdf-photo72 pdf-text150 pdf-photo150)
PDF_OPS=()

# Moves the PDF operations out of OPS (peerbench's own loop does not know them).
pdf_take_ops() {
  local -a rest=()
  local op
  for op in "${OPS[@]}"; do
    case $op in
      pdf) PDF_OPS+=("${PDF_ALL_OPS[@]}") ;;
      pdf-text72 | pdf-photo72 | pdf-text150 | pdf-photo150) PDF_OPS+=("$op") ;;
      *) rest+=("$op") ;;
    esac
  done
  OPS=("${rest[@]}")
}

# Makes the two documents into $DIR (Pillow writes the photograph's page).
pdf_inputs() {
  "$SUMMARY_PY" - "$DIR/text.pdf" <<'PYEOF'
import sys, zlib
words = ("raster image component library painter pixel format colour profile layer undo "
         "selection brush resample rotate convert page document engine module stream").split()
objs = []
def add(b):
    objs.append(b)
    return len(objs)
pages_id = 2
add(b"<< /Type /Catalog /Pages 2 0 R >>")
add(b"")  # the page tree, filled below
f1 = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
f2 = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>")
kids = []
n = 0
for p in range(3):
    lines = [b"BT /F2 18 Tf 56 790 Td (Chapter %d: the raster pipeline) Tj ET" % (p + 1)]
    lines.append(b"BT /F1 10 Tf 12 TL 56 760 Td")
    for l in range(58):
        text = " ".join(words[(n + i * 7) % len(words)] for i in range(14))
        n += 3
        lines.append(b"(" + text.encode() + b") '")
    lines.append(b"ET 0.2 0.3 0.8 RG 2 w 56 60 m 539 60 l S")
    data = zlib.compress(b"\n".join(lines))
    c = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
    kids.append(add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                    b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> >>" % (c, f1, f2)))
objs[1] = b"<< /Type /Pages /Count 3 /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] >>"
out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
offsets = []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for o in offsets:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(bytes(out))
PYEOF
  if [ -n "$PY" ]; then
    "$PY" - "$DIR/src.ppm" "$DIR/photo.pdf" <<'PYEOF'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
# Portrait A4 at 300 dots an inch, from the middle of the picture.
w, h = 2480, 3508
s = max(w / im.width, h / im.height)
im = im.resize((max(w, round(im.width * s)), max(h, round(im.height * s))))
l, t = (im.width - w) // 2, (im.height - h) // 2
im.crop((l, t, l + w, t + h)).save(sys.argv[2], "PDF", resolution=300.0, quality=90)
PYEOF
  fi
}

# Fills LABELS and CMDS for a PDF operation at N threads.
pdf_commands() {
  local op=$1 n=$2 doc dpi
  case $op in
    pdf-text*) doc=$DIR/text.pdf ;;
    *) doc=$DIR/photo.pdf ;;
  esac
  dpi=${op##*[a-z]}
  LABELS=()
  CMDS=()
  add() { LABELS+=("$1"); shift; CMDS+=("$*"); }
  [ -f "$doc" ] || return 0
  # 72 is the default resolution: said only otherwise, so a build before --dpi runs the 72 rows.
  local res=""
  [ "$dpi" = 72 ] || res="--dpi $dpi"
  add rastrum "$RASTRUM_TOOL" --threads "$n" convert --page 1 $res "$doc" "$DIR/out_${op}_rastrum.ppm"
  [ -n "${BEFORE_CLI:-}" ] && [ -x "$BEFORE_CLI" ] &&
    add rastrum_before "$BEFORE_CLI" --threads "$n" convert --page 1 $res "$doc" "$DIR/out_${op}_rastrum_before.ppm"
  command -v pdftoppm >/dev/null && add pdftoppm "$(command -v pdftoppm)" -r "$dpi" -f 1 -l 1 -singlefile \
    "$doc" "$DIR/out_${op}_pdftoppm"
  return 0
}

# Every output of OP against ours over the pixels both hold, into $2 ("label<TAB>check").
pdf_check() {
  local op=$1 checks=$2
  : >"$checks"
  [ -n "$PY" ] || return 0
  "$PY" - "$DIR" "$op" "$checks" <<'PYEOF' || true
import glob, math, sys
from PIL import Image, ImageChops
d, op, checks = sys.argv[1:4]
ref = Image.open("%s/out_%s_rastrum.ppm" % (d, op)).convert("RGB")
with open(checks, "w") as f:
    f.write("rastrum\tref\n")
    for path in sorted(glob.glob("%s/out_%s_*.ppm" % (d, op))):
        label = path[len("%s/out_%s_" % (d, op)):-4]
        if label == "rastrum":
            continue
        im = Image.open(path).convert("RGB")
        w, h = min(im.width, ref.width), min(im.height, ref.height)
        hist = ImageChops.difference(im.crop((0, 0, w, h)), ref.crop((0, 0, w, h))).histogram()
        mse = sum((i % 256) ** 2 * c for i, c in enumerate(hist)) / (w * h * 3)
        res = "exact" if mse == 0 else "%.1fdB" % (10 * math.log10(255 * 255 / mse))
        if im.size != ref.size:
            res += "(%dx%d)" % im.size
        f.write("%s\t%s\n" % (label, res))
PYEOF
}

# Times the PDF operations named (none: nothing).
pdf_rows() {
  [ ${#PDF_OPS[@]} -eq 0 ] && return 0
  rastrum_tool_ready || return 0
  echo
  echo "== PDF rows: rastrum $RASTRUM_TOOL beside pdftoppm; load: $(uptime | sed 's/.*load average: //')"
  pdf_inputs
  local n op
  IFS=, read -r -a PDF_THREADS <<<"$THREADS"
  for n in "${PDF_THREADS[@]}"; do
    echo
    echo "== PDF, threads $n: rastrum --threads $n; pdftoppm 1"
    printf '%-26s %-22s %9s %9s %5s %8s %8s  %s\n' operation program median min runs ratio peakMiB check
    for op in "${PDF_OPS[@]}"; do
      time_op_rows pdf_commands pdf_check "$op" "$n"
    done
  done
}
