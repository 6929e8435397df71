#!/usr/bin/env bash
# Loads every file of the hostile set (bench/hostile_files.py, built afresh in a private
# folder) with our command-line tool (a video's first frame through its frame command), with
# Pillow, with ffmpeg (its first frame decoded to RGB and dropped) and with the format's own
# tool where there is one (wmf2gd for Windows metafiles, pdftoppm for the first page of a PDF
# at 72 dots an inch, as we draw it, opj_decompress for JPEG 2000), one process per load, and
# prints the input size, the peak resident memory (/usr/bin/time %M) and the wall time of
# each, with the outcome: "ok WxH" for a decoded image ("ok" alone for the tools), "refused"
# for a clean failure, "killed" past the time cap, "crash" for anything else.
#
# usage: bench/hostile.sh [--program PATH] [--timeout S] [--keep] [--tsv FILE] [--only REGEX]
#   --program PATH  the rastrum tool to run (default: build/release/tools/rastrum, built
#                   Release without sanitizers on first use; RS_HOSTILE_BUILD_DIR changes
#                   the folder)
#   --timeout S     a load taking longer is killed (default 60)
#   --keep          keep the folder with the files
#   --tsv FILE      also write the figures as tab-separated values
#   --only REGEX    only the files whose names match (grep -E)
#
# The goals at the default limits: no file under 1 KB holds more than 64 MiB, no file
# makes us commit memory for pixels its data do not hold, no load runs over 2 s.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
program=""
timeout_s=60
keep=0
tsv=""
only=""
while [ $# -gt 0 ]; do
    case "$1" in
    --program) program=$2; shift 2 ;;
    --timeout) timeout_s=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --tsv) tsv=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: $0 [--program PATH] [--timeout S] [--keep] [--tsv FILE] [--only REGEX]" >&2; exit 2 ;;
    esac
done

if [ -z "$program" ]; then
    build=${RS_HOSTILE_BUILD_DIR:-$root/build/release}
    if [ ! -x "$build/tools/rastrum" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRS_BUILD_BENCH=ON >/dev/null
        cmake --build "$build" --target rastrum >/dev/null
    fi
    program=$build/tools/rastrum
fi
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }
pillow=/usr/bin/python3
"$pillow" -c "import PIL" 2>/dev/null || { echo "needs Pillow (Debian package python3-pil)" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "needs ffmpeg (Debian package ffmpeg)" >&2; exit 2; }
command -v wmf2gd >/dev/null || { echo "needs wmf2gd (Debian package libwmf-bin)" >&2; exit 2; }
command -v pdftoppm >/dev/null || { echo "needs pdftoppm (Debian package poppler-utils)" >&2; exit 2; }
command -v opj_decompress >/dev/null || { echo "needs opj_decompress (Debian package libopenjp2-tools)" >&2; exit 2; }

work=$(mktemp -d /dev/shm/rs-hostile.XXXXXX 2>/dev/null || mktemp -d)
if [ $keep = 0 ]; then trap 'rm -rf "$work"' EXIT; else echo "files in $work"; fi
"$pillow" "$here/hostile_files.py" "$work/files" >"$work/list"

# run NAME CMD...: prints "RSS_KIB SECONDS OUTCOME" of one process.
run() {
    local out rc stats
    set +e
    out=$(/usr/bin/time -f "%M %e" -o "$work/time" timeout -k 5 "$timeout_s" "$@" 2>"$work/err")
    rc=$?
    set -e
    stats=$(tail -1 "$work/time")
    # Any other failure exit (ours gives 1, ffmpeg 1 or 69) is a clean refusal; a signal is not.
    case $rc in
    0) echo "$stats ok:${out}" ;;
    124 | 137) echo "$stats killed" ;;
    [1-9] | [1-9][0-9] | 1[01][0-9] | 12[0-7]) echo "$stats refused" ;;
    *) echo "$stats crash($rc)" ;;
    esac
}

pillow_load='
import sys, warnings
from PIL import Image
warnings.simplefilter("error", Image.DecompressionBombWarning)
try:
    im = Image.open(sys.argv[1])
    im.load()
    frames = getattr(im, "n_frames", 1)
    for i in range(1, frames):
        im.seek(i)
        im.load()
except Exception:
    sys.exit(1)
print("%dx%d" % im.size, end="")
'

printf "%-40s %9s | %9s %7s %-18s | %9s %7s %-12s | %9s %7s %-8s | %-14s %9s %7s %-8s\n" file bytes "ours KiB" "s" \
    outcome "Pillow KiB" "s" outcome "ffmpeg KiB" "s" outcome tool "KiB" "s" outcome
[ -z "$tsv" ] ||
    printf "file\tbytes\tours_kib\tours_s\tours\tpillow_kib\tpillow_s\tpillow\tffmpeg_kib\tffmpeg_s\tffmpeg\ttool\ttool_kib\ttool_s\ttool_out\n" >"$tsv"
while IFS=$'\t' read -r name size what; do
    [ -z "$only" ] || echo "$name" | grep -Eq "$only" || continue
    f=$work/files/$name
    case $name in
    *.avi) read -r ok_kib ok_s ok_out < <(run "$program" frame "$f" 0 "$work/frame.bmp") ;;
    *) read -r ok_kib ok_s ok_out < <(run "$program" load "$f") ;;
    esac
    ok_out=${ok_out/: /}
    ok_out=${ok_out/ bits per pixel/bpp}
    ok_out=${ok_out#ok:$f}
    read -r pl_kib pl_s pl_out < <(run "$pillow" -c "$pillow_load" "$f")
    read -r ff_kib ff_s ff_out < <(run ffmpeg -nostdin -v quiet -i "$f" -frames:v 1 -pix_fmt rgb24 -f null -)
    ff_out=${ff_out%:}
    tool=-
    tl_kib=- tl_s=- tl_out=-
    case $name in
    *.wmf) tool=wmf2gd; read -r tl_kib tl_s tl_out < <(run wmf2gd -o "$work/tool.png" "$f") ;;
    *.pdf) tool=pdftoppm; read -r tl_kib tl_s tl_out < <(run pdftoppm -r 72 -f 1 -l 1 "$f" "$work/tool") ;;
    *.j2k | *.jp2) tool=opj_decompress
        read -r tl_kib tl_s tl_out < <(run opj_decompress -i "$f" -o "$work/tool.pgm") ;;
    esac
    tl_out=${tl_out%%:*}
    rm -f "$work"/tool*
    printf "%-40s %9s | %9s %7s %-18s | %9s %7s %-12s | %9s %7s %-8s | %-14s %9s %7s %-8s\n" "$name" "$size" \
        "$ok_kib" "$ok_s" "$ok_out" "$pl_kib" "$pl_s" "$pl_out" "$ff_kib" "$ff_s" "$ff_out" "$tool" "$tl_kib" \
        "$tl_s" "$tl_out"
    [ -z "$tsv" ] || printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$name" "$size" \
        "$ok_kib" "$ok_s" "$ok_out" "$pl_kib" "$pl_s" "$pl_out" "$ff_kib" "$ff_s" "$ff_out" "$tool" "$tl_kib" \
        "$tl_s" "$tl_out" >>"$tsv"
done <"$work/list"
