#!/usr/bin/env bash
# Times rastrum_peerbench beside other programs doing the same job on the same input:
# libvips (vips), ImageMagick (magick, else convert), Pillow (python3), libjpeg-turbo's
# djpeg and cjpeg, netpbm's pamflip, ppmtopgm and pamtopnm, and the format libraries' own tools:
# dwebp, heif-convert, JxrDecApp and opj_compress. Whole process against whole process:
# every figure is one program run from start to exit, reading its input from and writing
# its output to a private folder in /dev/shm. A program that is not installed is left out
# with a note.
#
# usage: bench/peerbench.sh [options] [OP ...]
#   --program PATH   the rastrum_peerbench to time (default: built in build/peerbench,
#                    Release, on first use; RS_PEERBENCH_BUILD_DIR changes the folder)
#   --threads LIST   thread counts, comma-separated (default "1,<nproc>"): our band threads
#                    (--threads N, never more than the physical cores), VIPS_CONCURRENCY and
#                    MAGICK_THREAD_LIMIT; Pillow, djpeg and cjpeg always run on one thread
#   --rounds K       rounds of runs (default 3); --runs M  runs per program a round (default 3)
#   --size WxH       the colour input made at run time (default 6000x4000, 24 MP); the
#                    resizes go to a third of it (2000x1333) and to twice it (12000x8000)
#   --keep           keep the folder with the inputs, the outputs (out_<op>_<program>.<ext>,
#                    for comparing them) and the raw times
#   --no-hyperfine   time with the simple loop even when hyperfine is installed
#   --magick PATH    the ImageMagick program (default: RS_MAGICK, else magick, else convert)
#   --through-convert  the plain conversions (start, ppm-copy, jpeg-decode, png-decode,
#                    bmp-copy) time the product's own `rastrum convert IN OUT` as ours (row
#                    "rastrum"), the driver beside it (row "rastrum_peerbench"); tiff-lzw-png
#                    always goes through `rastrum convert` (the rastrum program next to the
#                    driver's folder: ../tools/rastrum)
#   --before PATH    another build's rastrum_peerbench (its ../tools/rastrum beside it) timed
#                    in the same rounds as ours, row "rastrum_before" (and
#                    "rastrum_peerbench_before" beside a `rastrum convert` row): the build
#                    before a change against the build after it, run in turn with the peers;
#                    its output is checked against ours, and the summary gives its median and
#                    its ratio to ours. An operation that build does not know is left out of
#                    its row.
# OP: the operations to time (default all; see rastrum_peerbench's usage, and wmf-raster below;
#   the formats rows of bench/peerbench_formats.sh and the PDF page rows of
#   bench/peerbench_pdf.sh are named alone or as "formats" and "pdf"). The many-frame rows
#   gif-frames and tiff-pages (bench/peerbench_frames.sh, all of them as "frames") run only
#   when named.
#
# With hyperfine each round is one hyperfine call over every program of the operation
# (one warm-up run each), so the programs take turns round by round; without it a simple
# loop runs them in turn, one run each, rounds x runs times. The table gives the median
# and the fastest run of each program and the ratio of its median to ours: above 1 we are
# faster. Operations our program answers with "not built yet" (exit 3) are listed as such
# with the reason it gave, and their peers are not timed.
#
# Each program first runs once untimed under /usr/bin/time -f %M: that run gives its peak
# resident memory and the output the check column compares with ours (Pillow decodes both:
# exact, the PSNR in dB, or the size when it differs; the lossy quantise256 and jpeg-encode
# rows compare every output with the input instead). A summary at the end puts ours beside
# the fastest peer of every row, with both peaks and checks, and the load (uptime) before
# and after. Our saves end with fsync, the peers' do not: that is what makes a saved file
# survive a power cut, and it is kept (on /dev/shm it costs next to nothing).
#
# The processing rows, and where a peer's rule is not ours (a peer without the operation is
# left out of its row):
#   median3, median5  ours: the window pixel nearest in colour to the mean of the others
#                     (threshold 0); vips rank W W (W*W)/2, ImageMagick -statistic median,
#                     Pillow MedianFilter: the median of each channel on its own
#   conv3x3           the kernel 0 -1 0 / -1 5 -1 / 0 -1 0, scale 1, edges repeated: the same
#                     result everywhere (vips conv --precision integer with a matrix file,
#                     ImageMagick -morphology Convolve, Pillow ImageFilter.Kernel)
#   unsharp-s2        v + (v - Gaussian sigma 2) x 1, threshold 0: ImageMagick -unsharp
#                     0x2+1+0, Pillow UnsharpMask(2, 100, 0); vips sharpen works on L* of
#                     LabS with its own curve: sigma 2, x1 0 (no threshold), m1 = m2 = 1
#                     (amount 1), y2 = y3 = 1000 (no limit)
#   hist-equalise     ours: the automatic equalisation (grey histogram, each pixel through
#                     its level's range and the 3 x 3 mean); the peers equalise each channel
#                     by its own histogram (vips hist_equal, ImageMagick -equalize, Pillow
#                     ImageOps.equalize)
#   gamma2.2          255 (v/255)^(1/2.2) on each channel (vips gamma --exponent 2.2,
#                     ImageMagick -gamma 2.2, Pillow a point table)
#   levels            (v - 20) x 255 / 215, limited (vips linear --uchar, ImageMagick -level
#                     in per cent of its range: 20/255 .. 235/255, Pillow a point table)
#   negate            255 - v (vips invert, ImageMagick -negate, Pillow ImageOps.invert)
#   sobel             the grey input (src.pgm): ours sqrt(gx^2 + gy^2) / 4, border 0; vips
#                     sobel: the same magnitude unscaled (x 4), limited to 255; ImageMagick
#                     has no magnitude operator: the four Sobel directions (scale 0.25, each
#                     limited at 0), squared, added, square root (-evaluate); no Pillow
#   perspective       the quadrilateral at fractions (0.06, 0.08) (0.95, 0.03) (0.97, 0.94)
#                     (0.03, 0.97) of the input made an upright rectangle of the size ours
#                     chooses (read from our output), bilinear: ImageMagick -distort
#                     Perspective (-filter point -interpolate bilinear), Pillow transform
#                     PERSPECTIVE; vips mapim needs its map built by other commands first,
#                     not one process, so it is left out
#   autocrop          the input inside a white frame a tenth of its shorter side wide (400
#                     pixels at 6000x4000; src_border.ppm), cropped to
#                     what is not white (tolerance 0): ImageMagick -trim (the corner colour),
#                     Pillow getbbox of the difference to white
#   psnr              src.ppm against its JPEG quality 75 (src_q75.ppm): ours prints the
#                     per-channel PSNR, ImageMagick (convert -metric PSNR -compare, the
#                     routine of compare -metric PSNR) and Pillow (from the histogram of the
#                     differences) the PSNR over all channels; no vips
#   bw-threshold      grey (0.299, 0.587, 0.114; ours in whole per cent) >= 128 white, to PBM:
#                     ImageMagick -grayscale Rec601Luma -threshold 50%, Pillow a point table
#   webp-decode       cwebp -q 90 of the input to PPM: dwebp -ppm (-mt above one thread)
#   heif-decode       heif-enc -q 90 of the input to PNG (zlib level 6): heif-convert (it has
#                     no thread setting: libheif and its decoder choose)
#   jxr-decode        JxrEncApp -q 0.9 of the BMP input to BMP: JxrDecApp (one thread)
#   j2k-encode        the input to lossless JP2 (reversible 5/3, the library's defaults
#                     otherwise): opj_compress -threads N
#   quantise256       256 colours with Floyd-Steinberg error diffusion to a palette PNG
#                     without compression: ours the quantiser's palette, left to right on
#                     every row; vips (libimagequant, dither 1) and Pillow quantize (its
#                     median cut, then Floyd-Steinberg to that palette: quantize(256) alone
#                     does not dither); the check is the PSNR against the input
#   quantise256-nodither  the same palettes without dithering, every pixel its nearest
#                     entry (ours the quantiser's mapping, vips dither=0, Pillow
#                     Dither.NONE, ImageMagick +dither): the palette's own share of the error
#   start, grey, pbm-rotate90 also beside netpbm: pamtopnm (a copy), ppmtopgm (0.299/0.587/0.114)
#                     and pamflip -cw; ours grey by the settings' weights (21/71/8), as
#                     `rastrum convert x.ppm x.pgm` does: the check gives the PSNR
#   tiff-lzw-png      the LZW TIFF with the predictor (src_lzw.tif) to PNG: ours `rastrum
#                     convert` (rows straight from reader to writer), vips copy, ImageMagick
#                     and Pillow with their defaults
#   bw-floyd          Floyd-Steinberg to PBM: ours serpentine, ImageMagick -dither
#                     FloydSteinberg -monochrome after -grayscale Rec601Luma, Pillow
#                     convert("1") (left to right on every row)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

ALL_OPS=(start ppm-read ppm-copy jpeg-decode-only jpeg-decode jpeg-encode png-decode-only png-decode
  png-encode resize-lanczos3-down resize-lanczos3-up resize-bilinear-down rotate30-bilinear flip-h rotate90
  blur-gauss3 grey quantise256 quantise256-nodither pbm-rotate90 pgm-resize-lanczos3-down bmp-read bmp-copy gif-encode
  tiff-encode-none tiff-encode-lzw tiff-encode-zip tiff-decode-none tiff-decode-lzw tiff-decode-zip psd-decode-only
  webp-decode heif-decode jxr-decode j2k-encode
  median3 median5 conv3x3 unsharp-s2 hist-equalise gamma2.2 levels negate sobel perspective autocrop
  psnr bw-threshold bw-floyd wmf-raster tiff-lzw-png)
# The format libraries' own rows (format_peer_commands below).
ALL_OPS+=(j2k-decode jxr-encode)

PROGRAM=""
THREADS="1,$(nproc 2>/dev/null || echo 1)"
ROUNDS=3
RUNS=3
SIZE=6000x4000
KEEP=0
NO_HYPERFINE=0
MAGICK=${RS_MAGICK:-}
THROUGH_CONVERT=0
BEFORE=""
OPS=()
while [ $# -gt 0 ]; do
  case $1 in
    --program) PROGRAM=$2; shift 2 ;;
    --threads) THREADS=$2; shift 2 ;;
    --rounds) ROUNDS=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --size) SIZE=$2; shift 2 ;;
    --keep) KEEP=1; shift ;;
    --no-hyperfine) NO_HYPERFINE=1; shift ;;
    --magick) MAGICK=$2; shift 2 ;;
    --through-convert) THROUGH_CONVERT=1; shift ;;
    --before) BEFORE=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "peerbench: unknown option $1" >&2; exit 2 ;;
    *) OPS+=("$1"); shift ;;
  esac
done
[ ${#OPS[@]} -eq 0 ] && OPS=("${ALL_OPS[@]}")
# --- Formats rows (DICOM, camera RAW, video frames): bench/peerbench_formats.sh ----------
source "$ROOT/bench/peerbench_formats.sh"
formats_take_ops
# --- end of the formats rows' block ---------------------------------------------------------
# --- PDF page rows (pdftoppm): bench/peerbench_pdf.sh ----------------------------------------
source "$ROOT/bench/peerbench_pdf.sh"
pdf_take_ops
# --- end of the PDF page rows' block ----------------------------------------------------------
# --- Many-frame rows (GIF frames, TIFF pages): bench/peerbench_frames.sh -------------------
source "$ROOT/bench/peerbench_frames.sh"
frames_take_ops
# --- end of the many-frame rows' block ------------------------------------------------------
W=${SIZE%x*}
H=${SIZE#*x}
if ! [[ $W =~ ^[0-9]+$ && $H =~ ^[0-9]+$ && $W -ge 3 && $H -ge 3 ]]; then
  echo "peerbench: --size wants WxH, each at least 3" >&2
  exit 2
fi

# ---------------------------------------------------------------------------
# The programs

if [ -z "$PROGRAM" ]; then
  BUILD=${RS_PEERBENCH_BUILD_DIR:-$ROOT/build/peerbench}
  if [ ! -x "$BUILD/bench/rastrum_peerbench" ]; then
    echo "Building rastrum_peerbench in $BUILD ..."
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRS_SANITIZE=OFF -DRS_BUILD_TESTS=OFF \
      -DRS_BUILD_BENCH=ON >/dev/null
  fi
  cmake --build "$BUILD" --target rastrum_peerbench rastrum >/dev/null
  PROGRAM=$BUILD/bench/rastrum_peerbench
fi
[ -x "$PROGRAM" ] || { echo "peerbench: $PROGRAM is not a program" >&2; exit 2; }
# The product's command-line program, for the rows timed through `rastrum convert`.
RASTRUM_CLI=$(cd "$(dirname "$PROGRAM")/.." && pwd)/tools/rastrum
BEFORE_CLI=""
if [ -n "$BEFORE" ]; then
  [ -x "$BEFORE" ] || { echo "peerbench: $BEFORE is not a program" >&2; exit 2; }
  BEFORE_CLI=$(cd "$(dirname "$BEFORE")/.." && pwd)/tools/rastrum
fi

VIPS=$(command -v vips || true)
[ -n "$MAGICK" ] || MAGICK=$(command -v magick || command -v convert || true)
DJPEG=$(command -v djpeg || true)
CJPEG=$(command -v cjpeg || true)
TIFFCP=$(command -v tiffcp || true)
CWEBP=$(command -v cwebp || true)
DWEBP=$(command -v dwebp || true)
HEIFENC=$(command -v heif-enc || true)
HEIFCONVERT=$(command -v heif-convert || true)
JXRENC=$(command -v JxrEncApp || true)
JXRDEC=$(command -v JxrDecApp || true)
OPJCOMPRESS=$(command -v opj_compress || true)
OPJDECOMPRESS=$(command -v opj_decompress || true)
HYPERFINE=$(command -v hyperfine || true)
PAMFLIP=$(command -v pamflip || true)
PPMTOPGM=$(command -v ppmtopgm || true)
PAMTOPNM=$(command -v pamtopnm || true)
TIME=""
[ -x /usr/bin/time ] && TIME=/usr/bin/time
[ "$NO_HYPERFINE" = 1 ] && HYPERFINE=""
PY=""
for cand in python3 /usr/bin/python3; do
  if command -v "$cand" >/dev/null && "$cand" -c "import PIL.Image" 2>/dev/null; then
    PY=$(command -v "$cand")
    break
  fi
done
SUMMARY_PY=$(command -v python3 || command -v /usr/bin/python3 || true)
[ -n "$SUMMARY_PY" ] || { echo "peerbench: python3 is needed for the summary" >&2; exit 2; }
[ -n "$PY" ] || [ -n "$MAGICK" ] || { echo "peerbench: Pillow or ImageMagick is needed to make the input" >&2; exit 2; }

DIR=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/rs_peerbench_XXXXXX")
if [ "$KEEP" = 1 ]; then
  echo "Working folder (kept): $DIR"
else
  trap 'rm -rf "$DIR"' EXIT
fi

# Pillow's side: the operations, and the making of the inputs.
cat >"$DIR/pil_op.py" <<'EOF'
import sys

from PIL import Image, ImageFilter

R = getattr(Image, "Resampling", Image)
T = getattr(Image, "Transpose", Image)
D = getattr(Image, "Dither", Image)


# The corners of the perspective row, as fractions of the input's width and height.
QUAD = [(0.06, 0.08), (0.95, 0.03), (0.97, 0.94), (0.03, 0.97)]


def solve(a, b):
    # Gaussian elimination with partial pivoting (no numpy needed).
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [m[i][n] / m[i][i] for i in range(n)]


def third(im):
    return (max(1, round(im.width / 3)), max(1, round(im.height / 3)))


def main():
    op, src, out = sys.argv[1], sys.argv[2], sys.argv[3]
    if op == "make":
        # A colour picture of WxH: smooth gradients with a little noise, as the benchmarks'.
        w, h = (int(v) for v in sys.argv[4].split("x"))
        from PIL import ImageChops
        gx = Image.linear_gradient("L").rotate(90).resize((w, h), R.BILINEAR)
        gy = Image.linear_gradient("L").resize((w, h), R.BILINEAR)
        noise = lambda: Image.effect_noise((w, h), 4)
        r = ImageChops.add(gx, noise(), 1.0, -128)
        g = ImageChops.add(gy, noise(), 1.0, -128)
        b = ImageChops.add(ImageChops.add(gx, gy, 2.0), noise(), 1.0, -128)
        Image.merge("RGB", (r, g, b)).save(out)
        return
    im = Image.open(src)
    if op in ("ppm-read", "jpeg-decode-only", "png-decode-only", "bmp-read", "psd-decode-only") or op.startswith("tiff-decode-"):
        im.load()
        return
    if op in ("start", "ppm-copy", "jpeg-decode", "png-decode", "bmp-copy", "webp-decode", "j2k-decode", "tiff-lzw-png"):
        im.save(out)
    elif op == "j2k-encode":
        im.save(out, irreversible=False)  # lossless 5/3, as opj_compress
    elif op == "jpeg-encode":
        im.save(out, quality=90, subsampling=2, optimize=False, progressive=False)
    elif op == "png-encode":
        im.convert("RGB").save(out, compress_level=6)
    elif op in ("resize-lanczos3-down", "pgm-resize-lanczos3-down"):
        im.resize(third(im), R.LANCZOS).save(out)
    elif op == "resize-lanczos3-up":
        im.resize((im.width * 2, im.height * 2), R.LANCZOS).save(out)
    elif op == "resize-bilinear-down":
        im.resize(third(im), R.BILINEAR).save(out)
    elif op == "rotate30-bilinear":
        im.rotate(30, resample=R.BILINEAR, expand=True).save(out)
    elif op == "flip-h":
        im.transpose(T.FLIP_LEFT_RIGHT).save(out)
    elif op in ("rotate90", "pbm-rotate90"):
        im.transpose(T.ROTATE_270).save(out)
    elif op == "blur-gauss3":
        im.filter(ImageFilter.GaussianBlur(3)).save(out)
    elif op == "grey":
        im.convert("L").save(out)
    elif op == "quantise256":
        # quantize(256) alone never dithers (with no palette given its dither argument is
        # not used: the output equals Dither.NONE's); mapping the image to that palette
        # with a palette given does.
        pal = im.quantize(256, dither=D.NONE)
        im.quantize(palette=pal, dither=D.FLOYDSTEINBERG).save(out, compress_level=0)
    elif op == "quantise256-nodither":
        im.quantize(256, dither=D.NONE).save(out, compress_level=0)
    elif op == "gif-encode":
        im.save(out)
    elif op.startswith("tiff-encode-"):
        im.save(out, compression={"none": None, "lzw": "tiff_lzw", "zip": "tiff_adobe_deflate"}[op[12:]])
    elif op in ("median3", "median5"):
        im.filter(ImageFilter.MedianFilter(int(op[6:]))).save(out)
    elif op == "conv3x3":
        im.filter(ImageFilter.Kernel((3, 3), [0, -1, 0, -1, 5, -1, 0, -1, 0], scale=1, offset=0)).save(out)
    elif op == "unsharp-s2":
        im.filter(ImageFilter.UnsharpMask(radius=2, percent=100, threshold=0)).save(out)
    elif op == "hist-equalise":
        from PIL import ImageOps
        ImageOps.equalize(im).save(out)
    elif op in ("gamma2.2", "levels"):
        if op == "gamma2.2":
            lut = [round(255 * (i / 255) ** (1 / 2.2)) for i in range(256)]
        else:
            lut = [min(255, max(0, round((i - 20) * 255 / 215))) for i in range(256)]
        im.point(lut * len(im.getbands())).save(out)
    elif op == "negate":
        from PIL import ImageOps
        ImageOps.invert(im).save(out)
    elif op == "perspective":
        # Output (u, v) to input: the projective map of the output rectangle onto the quad.
        ow, oh = (int(v) for v in sys.argv[4].split("x"))
        quad = [(fx * im.width, fy * im.height) for fx, fy in QUAD]
        rect = [(0, 0), (ow, 0), (ow, oh), (0, oh)]
        rows, rhs = [], []
        for (u, v), (x, y) in zip(rect, quad):
            rows.append([u, v, 1, 0, 0, 0, -u * x, -v * x])
            rhs.append(x)
            rows.append([0, 0, 0, u, v, 1, -u * y, -v * y])
            rhs.append(y)
        im.transform((ow, oh), getattr(Image, "Transform", Image).PERSPECTIVE, solve(rows, rhs), R.BILINEAR).save(out)
    elif op == "autocrop":
        from PIL import ImageChops
        box = ImageChops.difference(im, Image.new(im.mode, im.size, (255,) * len(im.getbands()))).getbbox()
        (im.crop(box) if box else im).save(out)
    elif op == "psnr":
        # The mean squared difference over all samples from the histogram of the differences.
        from PIL import ImageChops
        import math
        h = ImageChops.difference(im, Image.open(out)).histogram()
        n = im.width * im.height * len(im.getbands())
        mse = sum((i % 256) ** 2 * c for i, c in enumerate(h)) / n
        print("PSNR %.4f dB" % (10 * math.log10(255 * 255 / mse) if mse else float("inf")))
    elif op == "bw-threshold":
        im.convert("L").point(lambda v: 255 if v >= 128 else 0).convert("1", dither=D.NONE).save(out)
    elif op == "bw-floyd":
        im.convert("L").convert("1").save(out)
    else:
        sys.exit("pil_op: unknown operation " + op)


main()
EOF

# The inputs, made once.
echo "Making the ${W}x${H} input in $DIR ..."
if [ -n "$PY" ]; then
  "$PY" "$DIR/pil_op.py" make - "$DIR/src.ppm" "${W}x${H}"
  "$PY" - "$DIR" <<'EOF'
import sys
from PIL import Image
d = sys.argv[1]
im = Image.open(d + "/src.ppm")
im.save(d + "/src.jpg", quality=90, subsampling=2)
im.save(d + "/src.png", compress_level=6)
im.save(d + "/src.bmp")
grey = im.convert("L")
grey.save(d + "/src.pgm")
grey.convert("1").save(d + "/src.pbm")
Image.new("RGB", (3, 2), (200, 100, 50)).save(d + "/tiny.ppm")
im.quantize(256, dither=Image.Dither.NONE if hasattr(Image, "Dither") else 0).convert("RGB").save(d + "/src256.ppm")
# The auto-crop input: the picture inside a white frame a tenth of the shorter side wide
# (same size).
f = max(1, min(im.size) // 10)
framed = Image.new("RGB", im.size, (255, 255, 255))
framed.paste(im.crop((f, f, im.width - f, im.height - f)), (f, f))
framed.save(d + "/src_border.ppm")
# The second image of the PSNR row: the picture through JPEG quality 75.
im.save(d + "/q75.jpg", quality=75)
Image.open(d + "/q75.jpg").save(d + "/src_q75.ppm")
EOF
else
  "$MAGICK" -size "${W}x${H}" xc: -sparse-color bilinear \
    "0,0 rgb(0,0,0) $((W - 1)),0 rgb(255,0,128) 0,$((H - 1)) rgb(0,255,128) $((W - 1)),$((H - 1)) rgb(255,255,255)" \
    -attenuate 0.05 +noise Gaussian -depth 8 "$DIR/src.ppm"
  "$MAGICK" "$DIR/src.ppm" -quality 90 -sampling-factor 2x2 "$DIR/src.jpg"
  "$MAGICK" "$DIR/src.ppm" -define png:compression-level=6 "PNG24:$DIR/src.png"
  "$MAGICK" "$DIR/src.ppm" "BMP3:$DIR/src.bmp"
  "$MAGICK" "$DIR/src.ppm" -colorspace gray "$DIR/src.pgm"
  "$MAGICK" "$DIR/src.pgm" -dither FloydSteinberg -monochrome "$DIR/src.pbm"
  "$MAGICK" -size 3x2 "xc:rgb(200,100,50)" -depth 8 "$DIR/tiny.ppm"
  "$MAGICK" "$DIR/src.ppm" +dither -colors 256 -depth 8 "$DIR/src256.ppm"
  f=$(((W < H ? W : H) / 10))
  "$MAGICK" "$DIR/src.ppm" -shave "${f}x$f" -bordercolor white -border "${f}x$f" "$DIR/src_border.ppm"
  "$MAGICK" "$DIR/src.ppm" -quality 75 "$DIR/q75.jpg"
  "$MAGICK" "$DIR/q75.jpg" "$DIR/src_q75.ppm"
fi
# The kernel of the conv3x3 row for vips: width height scale offset, then the rows.
printf '3 3 1 0\n0 -1 0\n-1 5 -1\n0 -1 0\n' >"$DIR/conv3x3.mat"
# The layered document of the PSD decode: ImageMagick's, PackBits-coded (one layer and the
# merged picture); without ImageMagick the row is left out.
# The inputs only some rows read are made only when one of those rows runs.
wanted() { [[ " ${OPS[*]} " == *" $1 "* ]]; }
if [ -n "$MAGICK" ] && wanted psd-decode-only; then
  "$MAGICK" "$DIR/src.ppm" -depth 8 -compress RLE "$DIR/src.psd"
fi
# The inputs of the format libraries' decodes, made by their own encoders.
[ -n "$CWEBP" ] && wanted webp-decode && "$CWEBP" -quiet -q 90 "$DIR/src.png" -o "$DIR/src.webp"
[ -n "$HEIFENC" ] && wanted heif-decode && "$HEIFENC" -q 90 "$DIR/src.png" -o "$DIR/src.heic" >/dev/null
[ -n "$JXRENC" ] && wanted jxr-decode && "$JXRENC" -i "$DIR/src.bmp" -o "$DIR/src.jxr" -q 0.9 >/dev/null
# The JPEG 2000 decode's input: opj_compress's lossless JP2 of the picture.
[ -n "$OPJCOMPRESS" ] && wanted j2k-decode && "$OPJCOMPRESS" -i "$DIR/src.ppm" -o "$DIR/src.jp2" >/dev/null
# The uncompressed TIFF that tiffcp reads (it takes no other input).
if [ -n "$TIFFCP" ]; then
  if [ -n "$PY" ]; then
    "$PY" -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' "$DIR/src.ppm" "$DIR/src.tif"
  else
    "$MAGICK" "$DIR/src.ppm" -compress None "$DIR/src.tif"
  fi
  # The inputs of the TIFF decodes: libtiff's default strips, the predictor with LZW.
  "$TIFFCP" -c none "$DIR/src.tif" "$DIR/src_none.tif"
  "$TIFFCP" -c lzw:2 "$DIR/src.tif" "$DIR/src_lzw.tif"
  "$TIFFCP" -c zip "$DIR/src.tif" "$DIR/src_zip.tif"
fi

# ---------------------------------------------------------------------------
# The commands of one operation

# The input and the output extension of OP.
op_input() {
  case $1 in
    start) echo "$DIR/tiny.ppm" ;;
    jpeg-decode-only | jpeg-decode) echo "$DIR/src.jpg" ;;
    png-decode-only | png-decode) echo "$DIR/src.png" ;;
    pbm-rotate90) echo "$DIR/src.pbm" ;;
    pgm-resize-lanczos3-down) echo "$DIR/src.pgm" ;;
    bmp-read | bmp-copy) echo "$DIR/src.bmp" ;;
    gif-encode) echo "$DIR/src256.ppm" ;;
    tiff-decode-*) echo "$DIR/src_${1#tiff-decode-}.tif" ;;
    tiff-lzw-png) echo "$DIR/src_lzw.tif" ;;
    psd-decode-only) echo "$DIR/src.psd" ;;
    webp-decode) echo "$DIR/src.webp" ;;
    heif-decode) echo "$DIR/src.heic" ;;
    jxr-decode) echo "$DIR/src.jxr" ;;
    j2k-decode) echo "$DIR/src.jp2" ;;
    jxr-encode) echo "$DIR/src.bmp" ;;
    sobel) echo "$DIR/src.pgm" ;;
    autocrop) echo "$DIR/src_border.ppm" ;;
    *) echo "$DIR/src.ppm" ;;
  esac
}
op_ext() {
  case $1 in
    ppm-read | jpeg-decode-only | png-decode-only | bmp-read | tiff-decode-* | psd-decode-only | psnr) echo "" ;;
    bmp-copy | jxr-decode) echo bmp ;;
    heif-decode) echo png ;;
    j2k-encode) echo jp2 ;;
    jxr-encode) echo jxr ;;
    jpeg-encode) echo jpg ;;
    png-encode | quantise256 | quantise256-nodither | tiff-lzw-png) echo png ;;
    grey | pgm-resize-lanczos3-down | sobel) echo pgm ;;
    pbm-rotate90 | bw-threshold | bw-floyd) echo pbm ;;
    gif-encode) echo gif ;;
    tiff-encode-*) echo tif ;;
    *) echo ppm ;;
  esac
}

# The size our perspective crop chooses for the input, "WxH" (made once, by one run of ours;
# the peers are asked for the same size).
PERSPECTIVE_SIZE=""
perspective_size() {
  if [ -z "$PERSPECTIVE_SIZE" ]; then
    "$PROGRAM" perspective "$DIR/src.ppm" "$DIR/perspective_size.ppm" >/dev/null 2>&1 || true
    PERSPECTIVE_SIZE=$("$SUMMARY_PY" -c '
import sys
try:
    t = open(sys.argv[1], "rb").read(64).split()
    print("%dx%d" % (int(t[1]), int(t[2])))
except Exception:
    print("")' "$DIR/perspective_size.ppm")
    rm -f "$DIR/perspective_size.ppm"
  fi
  echo "$PERSPECTIVE_SIZE"
}

# Fills LABELS and CMDS (each command one line, words separated by blanks, no shell) with
# our program and the peers of OP at N threads.
op_commands() {
  local op=$1 n=$2 in ext
  in=$(op_input "$op")
  ext=$(op_ext "$op")
  LABELS=()
  CMDS=()
  add() { LABELS+=("$1"); shift; CMDS+=("$*"); }
  o() { [ -n "$ext" ] && echo "$DIR/out_${op}_$1.$ext" || echo "-"; }

  # Ours, then the same commands of the build before (--before) under labels ending in
  # "_before".
  local prog cli sfx
  for sfx in "" _before; do
    prog=$PROGRAM
    cli=$RASTRUM_CLI
    if [ -n "$sfx" ]; then
      [ -n "$BEFORE" ] || continue
      prog=$BEFORE
      cli=$BEFORE_CLI
    fi
    if [ "$op" = psnr ]; then
      add "rastrum$sfx" "$prog" --threads "$n" psnr "$in" "$DIR/src_q75.ppm"
    elif [ "$op" = tiff-lzw-png ] || { [ "$THROUGH_CONVERT" = 1 ] && [[ $op =~ ^(start|ppm-copy|jpeg-decode|png-decode|bmp-copy)$ ]]; }; then
      # The product's own conversion is ours; the driver (which knows no tiff-lzw-png) beside it.
      add "rastrum$sfx" "$cli" --threads "$n" convert "$in" "$(o "rastrum$sfx")"
      [ "$op" = tiff-lzw-png ] ||
        add "rastrum_peerbench$sfx" "$prog" --threads "$n" "$op" "$in" "$(o "rastrum_peerbench$sfx")"
    else
      add "rastrum$sfx" "$prog" --threads "$n" "$op" "$in" "$(o "rastrum$sfx")"
    fi
  done
  local pw="" ph="" quad=""
  if [ "$op" = perspective ]; then
    local ps
    ps=$(perspective_size)
    if [ -n "$ps" ]; then
      pw=${ps%x*}
      ph=${ps#*x}
      # The corners as ImageMagick's source,destination pairs (commas only: no blanks).
      quad=$(awk -v w="$W" -v h="$H" -v ow="$pw" -v oh="$ph" 'BEGIN {
        printf "%.3f,%.3f,0,0,%.3f,%.3f,%d,0,%.3f,%.3f,%d,%d,%.3f,%.3f,0,%d",
          0.06 * w, 0.08 * h, 0.95 * w, 0.03 * h, ow, 0.97 * w, 0.94 * h, ow, oh, 0.03 * w, 0.97 * h, oh }')
    fi
  fi

  if [ -n "$VIPS" ]; then
    local v="env VIPS_CONCURRENCY=$n $VIPS" vo
    vo=$(o vips)
    case $op in
      ppm-read | jpeg-decode-only | png-decode-only | bmp-read | tiff-decode-*) add vips "$v" avg "$in" ;;
      start | ppm-copy | jpeg-decode | png-decode | bmp-copy | tiff-lzw-png) add vips "$v" copy "$in" "$vo" ;;
      jpeg-encode) add vips "$v" copy "$in" "${vo}[Q=90,subsample-mode=on,optimize-coding=false,interlace=false]" ;;
      png-encode) add vips "$v" copy "$in" "${vo}[compression=6,filter=all]" ;;
      resize-lanczos3-down | pgm-resize-lanczos3-down) add vips "$v" resize "$in" "$vo" 0.333333333333 --kernel lanczos3 ;;
      resize-lanczos3-up) add vips "$v" resize "$in" "$vo" 2 --kernel lanczos3 ;;
      resize-bilinear-down) add vips "$v" resize "$in" "$vo" 0.333333333333 --kernel linear ;;
      # vips turns clockwise: 330 is our 30 degrees anticlockwise.
      rotate30-bilinear) add vips "$v" rotate "$in" "$vo" 330 --interpolate bilinear ;;
      flip-h) add vips "$v" flip "$in" "$vo" horizontal ;;
      rotate90 | pbm-rotate90) add vips "$v" rot "$in" "$vo" d90 ;;
      blur-gauss3)
        # vips cuts its kernel at 0.2 of the peak by default (about 1.8 sigma); 0.001 is the
        # lowest cut it takes (about 3.7 sigma). Ours runs on to about 4.5 sigma.
        add vips-minampl0.2 "$v" gaussblur "$in" "$vo" 3
        add vips-minampl0.001 "$v" gaussblur "$in" "$(o vipsminampl)" 3 --min-ampl 0.001 ;;
      grey) add "vips(own weights)" "$v" colourspace "$in" "$vo" b-w ;;
      quantise256) add vips "$v" copy "$in" "${vo}[palette,Q=100,dither=1,compression=0]" ;;
      quantise256-nodither) add vips "$v" copy "$in" "${vo}[palette,Q=100,dither=0,compression=0]" ;;
      tiff-encode-none) add vips "$v" copy "$in" "${vo}[compression=none]" ;;
      tiff-encode-lzw) add vips "$v" copy "$in" "${vo}[compression=lzw,predictor=horizontal]" ;;
      tiff-encode-zip) add vips "$v" copy "$in" "${vo}[compression=deflate,predictor=none,level=6]" ;;
      median3) add "vips(per channel)" "$v" rank "$in" "$vo" 3 3 4 ;;
      median5) add "vips(per channel)" "$v" rank "$in" "$vo" 5 5 12 ;;
      conv3x3) add vips "$v" conv "$in" "$vo" "$DIR/conv3x3.mat" --precision integer ;;
      unsharp-s2) add "vips(L* only)" "$v" sharpen "$in" "$vo" --sigma 2 --x1 0 --m1 1 --m2 1 --y2 1000 --y3 1000 ;;
      hist-equalise) add "vips(per channel)" "$v" hist_equal "$in" "$vo" ;;
      gamma2.2) add vips "$v" gamma "$in" "$vo" --exponent 2.2 ;;
      levels) add vips "$v" linear --uchar -- "$in" "$vo" 1.186046511627907 -23.72093023255814 ;;
      negate) add vips "$v" invert "$in" "$vo" ;;
      sobel) add "vips(x4)" "$v" sobel "$in" "$vo" ;;
    esac
  fi

  if [ -n "$MAGICK" ]; then
    local m="env MAGICK_THREAD_LIMIT=$n $MAGICK" mo
    mo=$(o magick)
    case $op in
      ppm-read | jpeg-decode-only | png-decode-only | bmp-read | tiff-decode-*) add magick "$m" "$in" null: ;;
      # The merged picture alone (frame 0: ImageMagick then skips the layers).
      psd-decode-only) add magick "$m" "${in}[0]" null: ;;
      start | ppm-copy | jpeg-decode | png-decode | tiff-lzw-png) add magick "$m" "$in" "$mo" ;;
      bmp-copy) add magick "$m" "$in" "BMP3:$mo" ;;
      jpeg-encode) add magick "$m" "$in" -quality 90 -sampling-factor 2x2 -interlace none \
        -define jpeg:optimize-coding=false "$mo" ;;
      png-encode) add magick "$m" "$in" -define png:compression-level=6 -define png:compression-filter=5 "PNG24:$mo" ;;
      resize-lanczos3-down | pgm-resize-lanczos3-down)
        add magick "$m" "$in" -filter Lanczos -resize "$(((W + 1) / 3))x$(((H + 1) / 3))!" "$mo" ;;
      resize-lanczos3-up) add magick "$m" "$in" -filter Lanczos -resize "$((W * 2))x$((H * 2))!" "$mo" ;;
      resize-bilinear-down) add magick "$m" "$in" -filter Triangle -resize "$(((W + 1) / 3))x$(((H + 1) / 3))!" "$mo" ;;
      rotate30-bilinear) add magick "$m" "$in" -background black -virtual-pixel background -filter point \
        -interpolate bilinear +distort SRT -30 +repage "$mo" ;;
      flip-h) add magick "$m" "$in" -flop "$mo" ;;
      rotate90 | pbm-rotate90) add magick "$m" "$in" -rotate 90 "$mo" ;;
      blur-gauss3) add magick "$m" "$in" -gaussian-blur 0x3 "$mo" ;;
      grey) add magick "$m" "$in" -grayscale Rec601Luma "$mo" ;;
      quantise256) add magick "$m" "$in" -dither FloydSteinberg -colors 256 -define png:compression-level=0 "PNG8:$mo" ;;
      quantise256-nodither) add magick "$m" "$in" +dither -colors 256 -define png:compression-level=0 "PNG8:$mo" ;;
      gif-encode) add magick "$m" "$in" "$mo" ;;
      tiff-encode-none) add magick "$m" "$in" -compress None "$mo" ;;
      tiff-encode-lzw) add magick "$m" "$in" -compress LZW -define tiff:predictor=2 "$mo" ;;
      tiff-encode-zip) add magick "$m" "$in" -compress Zip -quality 60 "$mo" ;;
      median3) add "magick(per channel)" "$m" "$in" -statistic median 3x3 "$mo" ;;
      median5) add "magick(per channel)" "$m" "$in" -statistic median 5x5 "$mo" ;;
      conv3x3) add magick "$m" "$in" -morphology Convolve 3x3:0,-1,0,-1,5,-1,0,-1,0 "$mo" ;;
      unsharp-s2) add magick "$m" "$in" -unsharp 0x2+1+0 "$mo" ;;
      hist-equalise) add "magick(per channel)" "$m" "$in" -equalize "$mo" ;;
      gamma2.2) add magick "$m" "$in" -gamma 2.2 "$mo" ;;
      levels) add magick "$m" "$in" -level 7.8431372549%,92.1568627451% "$mo" ;;
      negate) add magick "$m" "$in" -negate "$mo" ;;
      sobel) add "magick(4 directions)" "$m" "$in" -define convolve:scale=0.25 \
        "(" -clone 0 -morphology Convolve Sobel:0 ")" "(" -clone 0 -morphology Convolve Sobel:90 ")" \
        "(" -clone 0 -morphology Convolve Sobel:180 ")" "(" -clone 0 -morphology Convolve Sobel:270 ")" \
        -delete 0 -evaluate pow 2 -evaluate-sequence add -evaluate pow 0.5 "$mo" ;;
      perspective) [ -n "$quad" ] && add magick "$m" "$in" -virtual-pixel black -filter point -interpolate bilinear \
        -define "distort:viewport=${pw}x${ph}+0+0" -distort Perspective "$quad" +repage "$mo" ;;
      autocrop) add magick "$m" "$in" -trim +repage "$mo" ;;
      # compare -metric PSNR's routine; compare itself exits 1 when the images differ, so
      # the same comparison is asked of convert, which answers 0.
      psnr) add "magick(all channels)" "$m" "$in" "$DIR/src_q75.ppm" -metric PSNR -compare -format "%[distortion]" info: ;;
      bw-threshold) add magick "$m" "$in" -grayscale Rec601Luma -threshold 50% "$mo" ;;
      bw-floyd) add magick "$m" "$in" -grayscale Rec601Luma -dither FloydSteinberg -monochrome "$mo" ;;
    esac
  fi

  if [ -n "$PY" ]; then
    case $op in
      sobel) ;; # Pillow has no gradient magnitude
      heif-decode | jxr-decode | jxr-encode) ;; # no reader (writer) in Pillow
      perspective) [ -n "$pw" ] && add pillow "$PY" "$DIR/pil_op.py" "$op" "$in" "$(o pillow)" "${pw}x${ph}" ;;
      psnr) add pillow "$PY" "$DIR/pil_op.py" "$op" "$in" "$DIR/src_q75.ppm" ;;
      *) add pillow "$PY" "$DIR/pil_op.py" "$op" "$in" "$(o pillow)" ;;
    esac
  fi

  case $op in
    jpeg-decode-only) [ -n "$DJPEG" ] && add djpeg "$DJPEG" -outfile /dev/null "$in" ;;
    jpeg-decode) [ -n "$DJPEG" ] && add djpeg "$DJPEG" -pnm -outfile "$(o djpeg)" "$in" ;;
    jpeg-encode) [ -n "$CJPEG" ] && add cjpeg "$CJPEG" -quality 90 -sample 2x2 -outfile "$(o cjpeg)" "$in" ;;
    # libtiff's own figure: tiffcp reads the uncompressed TIFF of the input and writes it again.
    tiff-encode-none) [ -n "$TIFFCP" ] && add "tiffcp(from tif)" "$TIFFCP" -c none "$DIR/src.tif" "$(o tiffcp)" ;;
    tiff-encode-lzw) [ -n "$TIFFCP" ] && add "tiffcp(from tif)" "$TIFFCP" -c lzw:2 "$DIR/src.tif" "$(o tiffcp)" ;;
    tiff-encode-zip) [ -n "$TIFFCP" ] && add "tiffcp(from tif)" "$TIFFCP" -c zip "$DIR/src.tif" "$(o tiffcp)" ;;
    # libtiff's decode figure: tiffcp decodes the page and writes it uncompressed.
    tiff-decode-*) [ -n "$TIFFCP" ] && add "tiffcp(to none)" "$TIFFCP" -c none "$in" "$DIR/out_${op}_tiffcp.tif" ;;
    webp-decode) [ -n "$DWEBP" ] && if [ "$n" -gt 1 ]; then
      add dwebp "$DWEBP" -quiet -mt -ppm "$in" -o "$(o dwebp)"
    else
      add dwebp "$DWEBP" -quiet -ppm "$in" -o "$(o dwebp)"
    fi ;;
    heif-decode) [ -n "$HEIFCONVERT" ] && add heif-convert "$HEIFCONVERT" --quiet "$in" "$(o heifconvert)" ;;
    jxr-decode) [ -n "$JXRDEC" ] && add JxrDecApp "$JXRDEC" -i "$in" -o "$(o jxrdecapp)" ;;
    # netpbm's tools write their image on standard output (">FILE", see run_once).
    # netpbm's start: pamtopnm reads the tiny PPM and writes it again.
    start) [ -n "$PAMTOPNM" ] && add pamtopnm "$PAMTOPNM" "$in" ">$(o pamtopnm)" ;;
    grey) [ -n "$PPMTOPGM" ] && add ppmtopgm "$PPMTOPGM" "$in" ">$(o ppmtopgm)" ;;
    pbm-rotate90) [ -n "$PAMFLIP" ] && add pamflip "$PAMFLIP" -cw "$in" ">$(o pamflip)" ;;
    j2k-encode) [ -n "$OPJCOMPRESS" ] && add opj_compress "$OPJCOMPRESS" -threads "$n" -i "$in" -o "$(o opjcompress)" ;;
  esac
  format_peer_commands "$op" "$n" "$in"
  return 0
}

# The format libraries' rows beside ImageMagick and the libraries' own tools (Pillow's rows
# come from pil_op.py above):
#   webp-decode   ImageMagick to PPM
#   heif-decode   ImageMagick to PNG (zlib level 6, every filter), as ours
#   j2k-encode    ImageMagick's lossless JP2 (-quality 100: reversible 5/3)
#   j2k-decode    opj_compress's lossless JP2 of the input to PPM: opj_decompress -threads N,
#                 ImageMagick, Pillow
#   jxr-encode    the BMP input to lossless JPEG XR: JxrEncApp -q 1 (one thread)
# ImageMagick runs under MAGICK_THREAD_LIMIT=N and passes it on to OpenJPEG.
format_peer_commands() {
  local op=$1 n=$2 in=$3
  if [ -n "$MAGICK" ]; then
    local m="env MAGICK_THREAD_LIMIT=$n $MAGICK"
    case $op in
      webp-decode | j2k-decode) add magick "$m" "$in" "$(o magick)" ;;
      heif-decode) add magick "$m" "$in" -define png:compression-level=6 -define png:compression-filter=5 \
        "PNG24:$(o magick)" ;;
      j2k-encode) add magick "$m" "$in" -quality 100 "$(o magick)" ;;
    esac
  fi
  case $op in
    j2k-decode) [ -n "$OPJDECOMPRESS" ] && add opj_decompress "$OPJDECOMPRESS" -threads "$n" -i "$in" \
      -o "$(o opjdecompress)" ;;
    jxr-encode) [ -n "$JXRENC" ] && add JxrEncApp "$JXRENC" -i "$in" -o "$(o jxrencapp)" -q 1 ;;
  esac
  return 0
}

# ---------------------------------------------------------------------------
# Timing

# Runs command line $1 once, its messages into $2; its status. A last word ">FILE" sends
# the program's standard output to FILE (the netpbm tools write their image there);
# otherwise it is thrown away. With $3 the run's peak resident memory (KiB) goes into that
# file (/usr/bin/time -f %M), when /usr/bin/time is there.
run_once() {
  local -a words
  local out=/dev/null
  read -r -a words <<<"$1"
  if [ "${words[-1]:0:1}" = ">" ]; then
    out=${words[-1]:1}
    unset 'words[-1]'
  fi
  if [ -n "${3:-}" ] && [ -n "$TIME" ]; then
    "$TIME" -f %M -o "$3" "${words[@]}" >"$out" 2>"$2"
  else
    [ -n "${3:-}" ] && echo - >"$3"
    "${words[@]}" >"$out" 2>"$2"
  fi
}

# Runs each command of the arrays LABELS and CMDS of OP ($1) at N threads ($2) once,
# untimed, from index $3 on (0 when not given; those before it count as run): the ones that
# ran go into L and C with their peak memory in $DIR/mem_OP_N.tsv (the last run's, left in
# $DIR/mem.txt, for those before the first), a failing one into FAILED.
probe_commands() {
  local op=$1 n=$2 first=${3:-0} i
  L=()
  C=()
  : >"$DIR/mem_${op}_$n.tsv"
  for i in "${!CMDS[@]}"; do
    if [ "$i" -lt "$first" ] || run_once "${CMDS[$i]}" "$DIR/err.txt" "$DIR/mem.txt"; then
      L+=("${LABELS[$i]}")
      C+=("${CMDS[$i]}")
      printf '%s\t%s\n' "${LABELS[$i]}" "$(tail -n 1 "$DIR/mem.txt")" >>"$DIR/mem_${op}_$n.tsv"
    else
      FAILED+=("${LABELS[$i]} $op (threads $n): $(head -c 300 "$DIR/err.txt")")
    fi
  done
}

# Times the commands of the arrays L and C (same order) into $1 as "label<TAB>seconds" lines.
time_commands() {
  local tsv=$1 i r k
  : >"$tsv"
  if [ -n "$HYPERFINE" ]; then
    # hyperfine sends every program's standard output to one place: the file of the one
    # program that writes its image there, if any (the others write nothing on it).
    local -a outopt=()
    for i in "${!C[@]}"; do
      [[ ${C[$i]} == *" >"* ]] && outopt=(--output "${C[$i]##* >}")
    done
    for ((r = 1; r <= ROUNDS; r++)); do
      local -a args=()
      for i in "${!C[@]}"; do args+=(-n "${L[$i]}" "${C[$i]% >*}"); done
      "$HYPERFINE" -N --style none --warmup 1 --runs "$RUNS" "${outopt[@]}" --export-json "$DIR/hf.json" \
        "${args[@]}" >/dev/null
      "$SUMMARY_PY" -c '
import json, sys
for res in json.load(open(sys.argv[1]))["results"]:
    for t in res["times"]:
        print("%s\t%.6f" % (res["command"], t))' "$DIR/hf.json" >>"$tsv"
    done
  else
    local t0 t1
    for ((r = 1; r <= ROUNDS * RUNS; r++)); do
      for i in "${!C[@]}"; do
        t0=$EPOCHREALTIME
        run_once "${C[$i]}" /dev/null || true
        t1=$EPOCHREALTIME
        k=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
        printf '%s\t%s\n' "${L[$i]}" "$k" >>"$tsv"
      done
    done
  fi
}

# The output check of every program of the arrays L and C into $2 as "label<TAB>check"
# lines: its output file (the command's word naming $DIR/out_...) against ours, both
# decoded by Pillow: "exact", the PSNR over all samples ("41.3dB") or "size WxH" (its size)
# when the sizes differ; ours is "ref". The lossy rows where each program makes its own
# choices (quantise256, quantise256-nodither, jpeg-encode) are checked against the input instead, ours too
# ("in:41.3dB"; the quantise256 rows add the PSNR after a 5 x 5 mean of both, "5x5:46.9dB").
# "-" where there is no output file or no reader of it.
check_outputs() {
  local op=$1 checks=$2 i
  : >"$checks"
  [ -n "$PY" ] || return 0
  local -a pairs=()
  for i in "${!L[@]}"; do pairs+=("${L[$i]}" "${C[$i]}"); done
  "$PY" - "$op" "$(op_input "$op")" "$checks" "$DIR" "${pairs[@]}" <<'EOF' || true
import math, sys
from PIL import Image
op, src, checks, folder = sys.argv[1:5]
args = sys.argv[5:]
try:
    import numpy as np
except ImportError:
    np = None
Image.MAX_IMAGE_PIXELS = None


def out_file(cmd):
    for w in cmd.split():
        w = w.lstrip(">")
        for pre in ("PNG24:", "PNG8:", "BMP3:"):
            if w.startswith(pre):
                w = w[len(pre):]
        if w.startswith(folder + "/out_"):
            return w.split("[")[0]
    return None


def pixels(path):
    im = Image.open(path)
    im.load()
    return im


def compare(a, b):
    if a.size != b.size:
        return "size %dx%d" % b.size
    grey = {"1", "L"}
    mode = "L" if a.mode in grey and b.mode in grey else "RGB"
    a, b = a.convert(mode), b.convert(mode)
    if np is not None:
        x = np.asarray(a, dtype=np.int32)
        y = np.asarray(b, dtype=np.int32)
        mse = float(np.mean((x - y) ** 2))
    else:
        from PIL import ImageChops
        h = ImageChops.difference(a, b).histogram()
        n = a.size[0] * a.size[1] * len(a.getbands())
        mse = sum((i % 256) ** 2 * c for i, c in enumerate(h)) / n
    res = "exact" if mse == 0 else "%.1fdB" % (10 * math.log10(255 * 255 / mse))
    if op.startswith("quantise256") and np is not None and mse != 0:
        # Dithering trades plain PSNR for the local means: also the PSNR after a 5 x 5
        # mean of both images (what the eye averages).
        def box(v):
            c = np.cumsum(np.cumsum(np.pad(v.astype(np.float64), ((3, 2), (3, 2), (0, 0)), mode="edge"), 0), 1)
            return (c[5:, 5:] - c[:-5, 5:] - c[5:, :-5] + c[:-5, :-5]) / 25
        m = float(np.mean((box(x) - box(y)) ** 2))
        res += ",5x5:%.1fdB" % (10 * math.log10(255 * 255 / m)) if m else ",5x5:exact"
    return res


against_input = op in ("quantise256", "quantise256-nodither", "jpeg-encode")
files = {args[i]: out_file(args[i + 1]) for i in range(0, len(args), 2)}
try:
    ref = pixels(src) if against_input else pixels(files["rastrum"])
except Exception:
    ref = None
with open(checks, "w") as f:
    for label, path in files.items():
        res = "-"
        if ref is not None and path:
            try:
                res = ("in:" if against_input else "") + compare(ref, pixels(path))
            except Exception:
                res = "-"
        if label == "rastrum" and res == "exact":
            res = "ref"
        f.write("%s\t%s\n" % (label, res))
EOF
}

# The table of one operation from its times ($2), peak memory ($3) and checks ($4) at $5
# threads; its line of the summary (ours, the fastest peer by name, the ratio, the peaks and
# that peer's check) goes into $DIR/summary.tsv.
summarise() {
  "$SUMMARY_PY" - "$1" "$2" "$3" "$4" "$5" "$DIR/summary.tsv" <<'EOF'
import statistics, sys
op, tsv, mem, checks, threads, summary = sys.argv[1:7]


def table(path):
    d = {}
    try:
        for line in open(path):
            k, _, v = line.rstrip("\n").partition("\t")
            d[k] = v
    except OSError:
        pass
    return d


times = {}
for line in open(tsv):
    label, t = line.rstrip("\n").split("\t")
    times.setdefault(label, []).append(float(t))
peaks, check = table(mem), table(checks)


def peak(label):
    v = peaks.get(label, "")
    return "%.0f" % (int(v) / 1024) if v.isdigit() else "-"


ours = statistics.median(times["rastrum"]) if "rastrum" in times else None
best = None
for i, (label, ts) in enumerate(times.items()):
    med = statistics.median(ts)
    ratio = "%.2f" % (med / ours) if ours else "-"
    print("%-26s %-22s %9.4f %9.4f %5d %8s %8s  %s" % (op if i == 0 else "", label, med, min(ts), len(ts), ratio,
                                                     peak(label), check.get(label, "-")))
    if not label.startswith("rastrum") and (best is None or med < best[1]):
        best = (label, med)
if ours is not None:
    row = [op, threads, "%.4f" % ours, peak("rastrum"), check.get("rastrum", "-")]
    if best:
        row += [best[0], "%.4f" % best[1], "%.2f" % (best[1] / ours), peak(best[0]), check.get(best[0], "-")]
    else:
        row += ["(no peer)", "-", "-", "-", "-"]
    if "rastrum_before" in times:
        before = statistics.median(times["rastrum_before"])
        row += ["%.4f" % before, "%.2f" % (before / ours), check.get("rastrum_before", "-")]
    with open(summary, "a") as f:
        f.write("\t".join(row) + "\n")
EOF
}

echo
echo "rastrum_peerbench: $PROGRAM"
echo "peers: vips ${VIPS:-(not installed)}, ImageMagick ${MAGICK:-(not installed)}, Pillow ${PY:-(not installed)}," \
  "djpeg ${DJPEG:-(not installed)}, cjpeg ${CJPEG:-(not installed)}, dwebp ${DWEBP:-(not installed)}," \
  "heif-convert ${HEIFCONVERT:-(not installed)}, JxrDecApp ${JXRDEC:-(not installed)}, opj_compress ${OPJCOMPRESS:-(not installed)}," \
  "pamflip ${PAMFLIP:-(not installed)}, ppmtopgm ${PPMTOPGM:-(not installed)}, pamtopnm ${PAMTOPNM:-(not installed)}"
echo "timing: ${HYPERFINE:+hyperfine, }$ROUNDS rounds x $RUNS runs per program; input ${W}x${H}; seconds per whole run"
echo "ratio: the program's median over ours (above 1: we are faster); peakMiB: the peak resident memory of" \
  "one run (/usr/bin/time -f %M); check: its output against ours (ref), or against the input (in:)"
echo "load before the runs: $(uptime)"

NOT_BUILT=()
FAILED=()
IFS=, read -r -a THREAD_LIST <<<"$THREADS"
for n in "${THREAD_LIST[@]}"; do
  echo
  echo "== threads $n: rastrum --threads $n (band threads, at most the physical cores), VIPS_CONCURRENCY=$n," \
    "MAGICK_THREAD_LIMIT=$n, opj_compress -threads $n, dwebp -mt above 1; Pillow, djpeg, cjpeg, JxrDecApp 1"
  printf '%-26s %-22s %9s %9s %5s %8s %8s  %s\n' operation program median min runs ratio peakMiB check
  for op in "${OPS[@]}"; do
    [ "$op" = wmf-raster ] && continue # its own block below
    op_commands "$op" "$n"
    # One probe run each: ours decides whether the operation is timed at all; a peer that
    # fails is left out.
    status=0
    run_once "${CMDS[0]}" "$DIR/err.txt" "$DIR/mem.txt" || status=$?
    if [ "$status" -eq 3 ]; then
      [ "$n" = "${THREAD_LIST[0]}" ] && NOT_BUILT+=("$op: $(sed 's/^rastrum_peerbench: not built yet: //' "$DIR/err.txt")")
      printf '%-26s not built yet\n' "$op"
      continue
    elif [ "$status" -ne 0 ]; then
      FAILED+=("$op (threads $n): exit $status: $(head -c 300 "$DIR/err.txt")")
      printf '%-26s rastrum failed (exit %s)\n' "$op" "$status"
      continue
    fi
    probe_commands "$op" "$n" 1
    check_outputs "$op" "$DIR/check_${op}_$n.tsv"
    time_commands "$DIR/times_${op}_$n.tsv"
    summarise "$op" "$DIR/times_${op}_$n.tsv" "$DIR/mem_${op}_$n.tsv" "$DIR/check_${op}_$n.tsv" "$n"
  done
done

# ---------------------------------------------------------------------------
# wmf-raster: a Windows metafile drawn to PNG at 2400 x 1600 pixels (its placeable box at 72
# units an inch, 1,600 filled and outlined shapes made at run time) by our player
# (rastrum_wmfraster, built beside the peer benchmark program; it starts the GUI part, as it
# draws through our antialiased canvas) and by libwmf's own wmf2gd (its GD rasteriser, no
# antialiasing). Both whole processes, one drawing thread each, PNG written by each program's
# own encoder; ours saves through the safe save (a temporary file, synced, renamed).
if [[ " ${OPS[*]} " == *" wmf-raster "* ]]; then
  WMFRASTER=$(dirname "$PROGRAM")/rastrum_wmfraster
  if [ ! -x "$WMFRASTER" ] && [ -n "${BUILD:-}" ]; then
    cmake --build "$BUILD" --target rastrum_wmfraster >/dev/null || true
  fi
  WMF2GD=$(command -v wmf2gd || true)
  echo
  echo "== wmf-raster: one drawing thread each (rastrum_wmfraster, wmf2gd)"
  if [ ! -x "$WMFRASTER" ]; then
    echo "wmf-raster: $WMFRASTER is not built"
  elif [ -z "$WMF2GD" ]; then
    echo "wmf-raster: wmf2gd is not installed (libwmf-bin)"
  else
    "$SUMMARY_PY" - "$DIR/src.wmf" <<'PYWMF'
import random, struct, sys
W, H = 2400, 1600
rec = []
def r(fn, *words):
    rec.append(struct.pack("<IH", 3 + len(words), fn) + b"".join(struct.pack("<H", w & 0xFFFF) for w in words))
r(0x020B, 0, 0); r(0x020C, H, W)
rnd = random.Random(36)
r(0x02FA, 5, 0, 0, 0, 0); r(0x012D, 0)        # slot 0: no pen
r(0x02FC, 0, 0xFFFF, 0xFF, 0); r(0x012D, 1)   # slot 1: white brush
r(0x041B, H, W, 0, 0)
for i in range(1600):
    c = rnd.randrange(1 << 24)
    r(0x02FC, 0, c & 0xFFFF, c >> 16, 0); r(0x012D, 2)  # slot 2: this shape's brush
    p = rnd.randrange(1 << 24)
    r(0x02FA, 0, rnd.randrange(1, 5), 0, p & 0xFFFF, p >> 16); r(0x012D, 3)  # slot 3: its pen
    x, y = rnd.randrange(W - 200), rnd.randrange(H - 200)
    w, h = rnd.randrange(20, 200), rnd.randrange(20, 200)
    k = i % 3
    if k == 0:
        r(0x0418, y + h, x + w, y, x)
    elif k == 1:
        r(0x041B, y + h, x + w, y, x)
    else:
        pts = [(x + rnd.randrange(w), y + rnd.randrange(h)) for _ in range(6)]
        r(0x0324, len(pts), *[v for pt in pts for v in pt])
    r(0x012D, 0); r(0x012D, 1)
    r(0x01F0, 3); r(0x01F0, 2)
r(0x0000)
body = b"".join(rec)
hdr = struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + len(body) // 2, 4, max(len(x) for x in rec) // 2, 0)
pl = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, W, H, 72, 0)
s = 0
for i in range(0, len(pl), 2):
    s ^= struct.unpack_from("<H", pl, i)[0]
open(sys.argv[1], "wb").write(pl + struct.pack("<H", s) + hdr + body)
PYWMF
    printf '%-26s %-22s %9s %9s %5s %8s %8s  %s\n' operation program median min runs ratio peakMiB check
    L=(rastrum wmf2gd)
    # Both are told the size: left to themselves, ours draws the placeable box at its own
    # units (2400 x 1600 here, the same) and wmf2gd at most 768 pixels wide.
    C=("$WMFRASTER $DIR/src.wmf $DIR/out_wmf-raster_rastrum.png 2400 1600"
      "$WMF2GD -t png --maxwidth=2400 --maxheight=1600 --maxsize -o $DIR/out_wmf-raster_wmf2gd.png $DIR/src.wmf")
    if run_once "${C[0]}" "$DIR/err.txt" "$DIR/peak_rastrum.txt" &&
      run_once "${C[1]}" "$DIR/err.txt" "$DIR/peak_wmf2gd.txt"; then
      printf 'rastrum\t%s\nwmf2gd\t%s\n' "$(tail -n1 "$DIR/peak_rastrum.txt")" \
        "$(tail -n1 "$DIR/peak_wmf2gd.txt")" >"$DIR/mem_wmf-raster.tsv"
      time_commands "$DIR/times_wmf-raster.tsv"
      summarise wmf-raster "$DIR/times_wmf-raster.tsv" "$DIR/mem_wmf-raster.tsv" "$DIR/check_wmf-raster.tsv" 1
    else
      FAILED+=("wmf-raster: $(head -c 300 "$DIR/err.txt")")
    fi
  fi
fi

# --- Formats rows (bench/peerbench_formats.sh) ---------------------------------------------
formats_rows
# --- end of the formats rows' block ---------------------------------------------------------
# --- PDF page rows (bench/peerbench_pdf.sh) --------------------------------------------------
pdf_rows
# --- end of the PDF page rows' block ----------------------------------------------------------
# --- Many-frame rows (bench/peerbench_frames.sh) -------------------------------------------
frames_rows
# --- end of the many-frame rows' block ------------------------------------------------------

echo
echo "load after the runs: $(uptime)"
if [ -s "$DIR/summary.tsv" ]; then
  echo
  echo "summary: ours beside the fastest peer of each row (ratio: its median over ours)"
  "$SUMMARY_PY" - "$DIR/summary.tsv" <<'EOF'
import sys
head = ["operation", "thr", "ours s", "MiB", "check", "fastest peer", "peer s", "ratio", "MiB", "check"]
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
if any(len(r) > len(head) for r in rows):
    # --before: that build's median, its ratio to ours and its output against ours.
    head += ["before s", "ratio", "check"]
    rows = [r + ["-"] * (len(head) - len(r)) for r in rows]
w = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
for r in [head] + rows:
    print("  ".join(c.ljust(w[i]) if i in (0, 4, 5, 9, 12) else c.rjust(w[i]) for i, c in enumerate(r)))
EOF
fi
if [ ${#NOT_BUILT[@]} -gt 0 ]; then
  echo
  echo "not built yet:"
  printf '  %s\n' "${NOT_BUILT[@]}"
fi
if [ ${#FAILED[@]} -gt 0 ]; then
  echo
  echo "failed (left out):"
  printf '  %s\n' "${FAILED[@]}"
fi
