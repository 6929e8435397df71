# The formats library's rows of peerbench.sh (sourced by it): DICOM beside dcmdjpeg and
# dcmdrle, camera RAW beside dcraw_emu, a video frame beside ffmpeg. Whole process against
# whole process, like the other rows; ours is the command-line program `rastrum` (built
# beside rastrum_peerbench), since these are reads of whole files.
#
# Operations (named on peerbench.sh's command line, or all of them as "formats"):
#   dicom-jpeg-lossless  a WxH grey picture of 12 bits in 16 (made by dump2dcm, coded by
#                        dcmcjpeg +el +sv 1) to native explicit little endian: dcmdjpeg,
#                        ours `rastrum convert in.dcm out.dcm`
#   dicom-rle            the same picture coded by dcmcrle: dcmdrle, ours the same
#   raw-decode           a WxH RGGB DNG of 12 bits (16-bit samples, made here) to an 8-bit
#                        PPM with linear interpolation, the 2.222/4.5 curve and no turning:
#                        dcraw_emu -q 0 -g 2.222 4.5 -t 0 -Z out, ours `rastrum convert`
#                        (the same settings: the parameters' defaults)
#   video-frame          frame 200 of 250 of an H.264 1920x1080 testsrc2 (one key frame,
#                        so both decode 200 frames) to a PPM: ffmpeg -threads N with
#                        trim=start_frame=200, ours `rastrum --threads N frame in 200 out`
# Ours is given N (`rastrum --threads N`: the camera RAW decoder's parallel steps and the video
# decoder's threads follow it; the DICOM reads decode on one thread); the peers are given N where they take it
# (dcraw_emu through OMP_NUM_THREADS).

FORMATS_ALL_OPS=(dicom-jpeg-lossless dicom-rle raw-decode video-frame)
FORMATS_OPS=()

# Moves the formats operations out of OPS (peerbench's own loop does not know them).
formats_take_ops() {
  local -a rest=()
  local op
  for op in "${OPS[@]}"; do
    case $op in
      formats) FORMATS_OPS+=("${FORMATS_ALL_OPS[@]}") ;;
      dicom-jpeg-lossless | dicom-rle | raw-decode | video-frame) FORMATS_OPS+=("$op") ;;
      *) rest+=("$op") ;;
    esac
  done
  OPS=("${rest[@]}")
}

# Makes the inputs the operations need into $DIR; fills FORMATS_SKIP with what cannot be made.
formats_inputs() {
  local py=$SUMMARY_PY
  if command -v dump2dcm >/dev/null; then
    "$py" - "$DIR" "$W" "$H" <<'PYEOF'
import array, sys
d, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
row = array.array("H", bytes(2 * w))
with open(d + "/grey12.raw", "wb") as f:
    for y in range(h):
        for x in range(w):
            row[x] = (x * 4095 // max(1, w - 1) + y * 7 + (x * y) % 13) & 4095
        if sys.byteorder != "little":
            row.byteswap()
        f.write(row.tobytes())
open(d + "/grey12.dump", "w").write(
    "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [1.2.826.0.1.3680043.2.1143.5]\n"
    "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0010) US %d\n(0028,0011) US %d\n"
    "(0028,0100) US 16\n(0028,0101) US 12\n(0028,0102) US 11\n(0028,0103) US 0\n"
    "(7fe0,0010) OW =%s/grey12.raw\n" % (h, w, d))
PYEOF
    dump2dcm -q +te "$DIR/grey12.dump" "$DIR/grey12.dcm"
    dcmcjpeg -q +el +sv 1 "$DIR/grey12.dcm" "$DIR/grey12_lossless.dcm"
    dcmcrle -q "$DIR/grey12.dcm" "$DIR/grey12_rle.dcm"
    rm -f "$DIR/grey12.raw"
  fi
  "$py" - "$DIR/rggb12.dng" "$W" "$H" <<'PYEOF'
import array, struct, sys
out, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
entries = []  # (tag, type, count, value bytes)
def e(tag, typ, vals, fmt):
    entries.append((tag, typ, len(vals), b"".join(struct.pack("<" + fmt, v) for v in vals)))
data_at = 8
raw = array.array("H", bytes(2 * w))
with open(out, "wb") as f:
    f.write(b"II*\0" + struct.pack("<I", 0))
    for y in range(h):
        for x in range(w):
            raw[x] = (x * 3 + y * 5 + ((x ^ y) & 63) * 17) & 4095
        f.write(raw.tobytes())
    extra_at = f.tell()
    e(254, 4, [0], "I"); e(256, 4, [w], "I"); e(257, 4, [h], "I"); e(258, 3, [16], "H")
    e(259, 3, [1], "H"); e(262, 3, [32803], "H"); e(271, 2, list(b"PeerMake\0"), "B")
    e(272, 2, list(b"PeerBayer\0"), "B"); e(273, 4, [data_at], "I"); e(277, 3, [1], "H")
    e(278, 4, [h], "I"); e(279, 4, [2 * w * h], "I"); e(284, 3, [1], "H")
    e(33421, 3, [2, 2], "H"); e(33422, 1, [0, 1, 1, 2], "B"); e(50706, 1, [1, 4, 0, 0], "B")
    e(50708, 2, list(b"Peer Camera\0"), "B"); e(50714, 4, [0], "I"); e(50717, 4, [4095], "I")
    e(50721, 10, [10000, 10000, 0, 10000, 0, 10000, 0, 10000, 10000, 10000, 0, 10000, 0, 10000, 0, 10000,
                  10000, 10000], "i")
    entries[-1] = (50721, 10, 9, entries[-1][3])
    e(50728, 5, [1, 1, 1, 1, 1, 1], "I")
    entries[-1] = (50728, 5, 3, entries[-1][3])
    e(50778, 3, [21], "H")
    entries.sort()
    # Values longer than four bytes after the strip, then the directory.
    fields = []
    for tag, typ, count, b in entries:
        if len(b) > 4:
            if f.tell() % 2:
                f.write(b"\0")
            fields.append((tag, typ, count, struct.pack("<I", f.tell())))
            f.write(b)
        else:
            fields.append((tag, typ, count, b.ljust(4, b"\0")))
    if f.tell() % 2:
        f.write(b"\0")
    ifd = f.tell()
    f.write(struct.pack("<H", len(fields)))
    for tag, typ, count, v in fields:
        f.write(struct.pack("<HHI", tag, typ, count) + v)
    f.write(struct.pack("<I", 0))
    f.seek(4)
    f.write(struct.pack("<I", ifd))
PYEOF
  if command -v ffmpeg >/dev/null; then
    ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=10 -c:v libx264 -g 250 -pix_fmt yuv420p \
      "$DIR/clip.mkv"
  fi
}

# Fills LABELS and CMDS for a formats operation at N threads (peer commands only when the
# tool is installed and its input was made).
formats_commands() {
  local op=$1 n=$2
  LABELS=()
  CMDS=()
  add() { LABELS+=("$1"); shift; CMDS+=("$*"); }
  # The build before (peerbench.sh --before) beside ours, in the same rounds.
  local btool=""
  [ -n "${BEFORE_CLI:-}" ] && [ -x "$BEFORE_CLI" ] && btool=$BEFORE_CLI
  case $op in
    dicom-jpeg-lossless)
      add rastrum "$RASTRUM_TOOL" convert "$DIR/grey12_lossless.dcm" "$DIR/out_${op}_rastrum.dcm"
      [ -n "$btool" ] && add rastrum_before "$btool" convert "$DIR/grey12_lossless.dcm" "$DIR/out_${op}_rastrum_before.dcm"
      command -v dcmdjpeg >/dev/null && add dcmdjpeg "$(command -v dcmdjpeg)" "$DIR/grey12_lossless.dcm" \
        "$DIR/out_${op}_dcmdjpeg.dcm" ;;
    dicom-rle)
      add rastrum "$RASTRUM_TOOL" convert "$DIR/grey12_rle.dcm" "$DIR/out_${op}_rastrum.dcm"
      [ -n "$btool" ] && add rastrum_before "$btool" convert "$DIR/grey12_rle.dcm" "$DIR/out_${op}_rastrum_before.dcm"
      command -v dcmdrle >/dev/null && add dcmdrle "$(command -v dcmdrle)" "$DIR/grey12_rle.dcm" \
        "$DIR/out_${op}_dcmdrle.dcm" ;;
    raw-decode)
      add rastrum "$RASTRUM_TOOL" --threads "$n" convert "$DIR/rggb12.dng" "$DIR/out_${op}_rastrum.ppm"
      [ -n "$btool" ] && add rastrum_before "$btool" --threads "$n" convert "$DIR/rggb12.dng" \
        "$DIR/out_${op}_rastrum_before.ppm"
      command -v dcraw_emu >/dev/null && add dcraw_emu env "OMP_NUM_THREADS=$n" "$(command -v dcraw_emu)" -q 0 \
        -g 2.222 4.5 -t 0 -Z "$DIR/out_${op}_dcrawemu.ppm" "$DIR/rggb12.dng" ;;
    video-frame)
      add rastrum "$RASTRUM_TOOL" --threads "$n" frame "$DIR/clip.mkv" 200 "$DIR/out_${op}_rastrum.ppm"
      [ -n "$btool" ] && add rastrum_before "$btool" --threads "$n" frame "$DIR/clip.mkv" 200 \
        "$DIR/out_${op}_rastrum_before.ppm"
      command -v ffmpeg >/dev/null && add ffmpeg "$(command -v ffmpeg)" -v error -y -threads "$n" -i \
        "$DIR/clip.mkv" -vf trim=start_frame=200 -frames:v 1 -pix_fmt rgb24 "$DIR/out_${op}_ffmpeg.ppm" ;;
  esac
  return 0
}

# The build before's output (--before) against ours, byte for byte, into $2 ("label<TAB>check").
formats_check() {
  local op=$1 checks=$2 ours before
  : >"$checks"
  ours=$(ls "$DIR"/out_"${op}"_rastrum.* 2>/dev/null | head -n 1)
  before=$(ls "$DIR"/out_"${op}"_rastrum_before.* 2>/dev/null | head -n 1)
  [ -n "$ours" ] && printf 'rastrum\tref\n' >>"$checks"
  if [ -n "$ours" ] && [ -n "$before" ]; then
    if cmp -s "$ours" "$before"; then
      printf 'rastrum_before\tsame bytes\n' >>"$checks"
    else
      printf 'rastrum_before\tbytes differ\n' >>"$checks"
    fi
  fi
  return 0
}
# Times the formats operations named (none: nothing).
formats_rows() {
  [ ${#FORMATS_OPS[@]} -eq 0 ] && return 0
  rastrum_tool_ready || return 0
  echo
  echo "== formats rows: rastrum $RASTRUM_TOOL; load: $(uptime | sed 's/.*load average: //')"
  formats_inputs
  local n op
  IFS=, read -r -a FORMATS_THREADS <<<"$THREADS"
  for n in "${FORMATS_THREADS[@]}"; do
    echo
    echo "== formats, threads $n: rastrum --threads $n; dcraw_emu OMP_NUM_THREADS=$n, ffmpeg -threads $n;" \
      "dcmdjpeg, dcmdrle 1"
    printf '%-26s %-22s %9s %9s %5s %8s %8s  %s\n' operation program median min runs ratio peakMiB check
    for op in "${FORMATS_OPS[@]}"; do
      time_op_rows formats_commands formats_check "$op" "$n"
    done
  done
}

# The product's command-line program the blocks of rows time (RASTRUM_TOOL, else the one
# built beside the driver); false after saying why there is none.
rastrum_tool_ready() {
  if [ -z "${RASTRUM_TOOL:-}" ]; then
    RASTRUM_TOOL=$(dirname "$PROGRAM")/../tools/rastrum
    if [ -n "${BUILD:-}" ] && [ ! -x "$RASTRUM_TOOL" ]; then
      cmake --build "$BUILD" --target rastrum >/dev/null
    fi
  fi
  [ -x "$RASTRUM_TOOL" ] || { echo "peerbench: no rastrum program at $RASTRUM_TOOL (set RASTRUM_TOOL)" >&2; return 1; }
}

# One operation of a block of rows sourced by peerbench.sh at N threads: COMMANDS fills
# LABELS and CMDS, each program runs once for its peak memory (one that fails is left out),
# CHECK compares the outputs, then the programs are timed and the row summarised.
# usage: time_op_rows COMMANDS CHECK OP N
time_op_rows() {
  local commands=$1 check=$2 op=$3 n=$4
  "$commands" "$op" "$n"
  probe_commands "$op" "$n"
  [ ${#C[@]} -eq 0 ] && return 0
  "$check" "$op" "$DIR/check_${op}_$n.tsv"
  time_commands "$DIR/times_${op}_$n.tsv"
  summarise "$op" "$DIR/times_${op}_$n.tsv" "$DIR/mem_${op}_$n.tsv" "$DIR/check_${op}_$n.tsv" "$n"
}
