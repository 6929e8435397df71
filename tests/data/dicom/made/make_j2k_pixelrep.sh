#!/bin/sh
# Writes two JPEG 2000 (lossless) DICOM files whose Pixel Representation (0028,0103)
# disagrees with the code stream's signedness, as some writers leave them: a 16 x 16 ramp of
# 12-bit values (700 x + 30 y mod 4096) from a PGM through GDCM's gdcmimg and gdcmconv, the
# tag then changed with DCMTK's dcmodify.
#   j2k_unsigned_stream_pixelrep1.dcm: unsigned code stream, the tag says signed
#   j2k_signed_stream_pixelrep0.dcm:   signed code stream, the tag says unsigned
# Run in this folder: sh make_j2k_pixelrep.sh
set -e
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/ramp.pgm" <<'PY'
import sys
d = b"".join(((x * 700 + y * 30) % 4096).to_bytes(2, "big") for y in range(16) for x in range(16))
open(sys.argv[1], "wb").write(b"P5\n16 16\n4095\n" + d)
PY
gdcmimg -i "$tmp/ramp.pgm" -o "$tmp/u.dcm"
gdcmconv --j2k "$tmp/u.dcm" j2k_unsigned_stream_pixelrep1.dcm
dcmodify -nb -m "(0028,0103)=1" j2k_unsigned_stream_pixelrep1.dcm
cp "$tmp/u.dcm" "$tmp/s.dcm"
dcmodify -nb -m "(0028,0103)=1" "$tmp/s.dcm"
gdcmconv --j2k "$tmp/s.dcm" j2k_signed_stream_pixelrep0.dcm
dcmodify -nb -m "(0028,0103)=0" j2k_signed_stream_pixelrep0.dcm
