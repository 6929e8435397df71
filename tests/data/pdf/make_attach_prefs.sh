#!/bin/sh
# Makes attach_names.pdf, attach_utf8.pdf and viewer_prefs.pdf from gs_6pages.pdf (see
# README.md). Needs qpdf, fix-qdf, ghostscript and python3.
set -e
cd "$(dirname "$0")"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
printf 'first attachment\n' > "$t/a.txt"
printf 'second attachment, a little longer\n' > "$t/b.txt"
# qpdf stores "café.txt" and its description in PDFDocEncoding (the en dash is byte 0x85) and
# "日本.txt" with its description in UTF-16 big-endian after the byte-order mark.
qpdf --deterministic-id gs_6pages.pdf \
    --add-attachment "$t/a.txt" --key="café.txt" --filename="café.txt" --description="Über – notes" \
    --mimetype=text/plain --creationdate=D:20260101000000Z --moddate=D:20260101000000Z -- \
    --add-attachment "$t/b.txt" --key="日本.txt" --filename="日本.txt" --description="説明" \
    --mimetype=text/plain --creationdate=D:20260101000000Z --moddate=D:20260101000000Z -- \
    attach_names.pdf
# The same with the second name and description as PDF 2.0's UTF-8 after its mark.
qpdf --qdf --object-streams=disable attach_names.pdf "$t/a.qdf"
python3 - "$t/a.qdf" "$t/u.qdf" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
for text in ('日本.txt', '説明'):
    u16 = ('<feff' + text.encode('utf-16-be').hex() + '>').encode()
    u8 = ('<' + (b'\xef\xbb\xbf' + text.encode()).hex() + '>').encode()
    assert u16 in d, text
    d = d.replace(u16, u8)
assert d.startswith(b'%PDF-1.')
open(sys.argv[2], 'wb').write(b'%PDF-2.0' + d[8:])
PY
fix-qdf "$t/u.qdf" > "$t/u.pdf"
qpdf --deterministic-id "$t/u.pdf" attach_utf8.pdf
# Viewer preferences, page layout and page mode in the catalog, through ghostscript's pdfmark.
cat > "$t/prefs.ps" <<'PS'
[ /PageMode /UseOutlines /PageLayout /TwoColumnLeft /DOCVIEW pdfmark
[ {Catalog} << /ViewerPreferences << /HideToolbar true /FitWindow true /Direction /R2L
  /PrintScaling /None /NumCopies 2 /PrintPageRange [0 1 3 4] >> >> /PUT pdfmark
/Helvetica 24 selectfont 72 700 moveto (Preferences) show showpage
PS
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=viewer_prefs.pdf "$t/prefs.ps"
