import sys
def pdf(objs, root=1):
    out = b"%PDF-1.7\n"
    offs = []
    for i, o in enumerate(objs, 1):
        offs.append(len(out))
        out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offs:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, root, x)
    return out
content = b"BT /F1 12 Tf 72 72 Td (Huge) Tj ET"
# A page of 14,400 inches square.
huge = pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1036800 1036800] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
            b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])
open("huge_page.pdf", "wb").write(huge)
# An outline nested N deep.
def deep(n):
    objs = [b"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
            b"<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count %d >>" % n]
    for i in range(n):
        me = 5 + i
        parent = 4 if i == 0 else me - 1
        kid = b" /First %d 0 R /Last %d 0 R /Count 1" % (me + 1, me + 1) if i + 1 < n else b""
        objs.append(b"<< /Title (Level %d) /Parent %d 0 R /Dest [3 0 R /Fit]%s >>" % (i, parent, kid))
    return pdf(objs)
open("deep_outline.pdf", "wb").write(deep(int(sys.argv[1]) if len(sys.argv) > 1 and sys.argv[1].isdigit() else 300))
# A page tree that claims 100,000 pages and holds one.
lie = pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
           b"<< /Type /Pages /Kids [3 0 R] /Count 100000 >>",
           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"])
open("count_lie.pdf", "wb").write(lie)
# With --seeds (run in tests/fuzz/corpus/pdfdocument): seeds of the document harness whose
# pages the module refuses before drawing: an image written inline declaring 80000 x 80000
# pixels, the same drawn by a Type 3 glyph, and a page tree naming its page twice.
if "--seeds" in sys.argv:
    def stream(data, entries=b""):
        return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
    inline = b"BI /IM true /W 80000 /H 80000 /D [1 0] ID \x00\x00\x00\x00\nEI"
    open("inline_image_80000sq.pdf", "wb").write(pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        stream(b"q 200 0 0 200 0 0 cm " + inline + b" Q")]))
    open("type3_glyph_inline_image.pdf", "wb").write(pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /T 5 0 R >> >> >>",
        stream(b"BT /T 200 Tf 0 0 Td (a) Tj ET"),
        b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 6 0 R >>"
        b" /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] >>",
        stream(b"1 0 0 0 1 1 d1 " + inline)]))
    open("page_named_twice.pdf", "wb").write(pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"]))
# With --bombs (run in tests/fuzz/corpus/pdfdocument, then copy what applies to ../pdfpage):
# documents holding a stream of 2 GiB of zeros behind two Flate filters (about 4 KB stored).
# The zeros are compressed once without compressing them all: after a full flush the
# compressor starts afresh, so every further megabyte of zeros compresses to the same bytes.
if "--bombs" in sys.argv:
    import zlib

    def zeros_deflated(n):
        mib = 1 << 20
        c = zlib.compressobj(9)
        first = c.compress(bytes(mib)) + c.flush(zlib.Z_FULL_FLUSH)
        again = c.compress(bytes(mib)) + c.flush(zlib.Z_FULL_FLUSH)
        assert first[2:] == again
        out = first + again * (n // mib - 1) + b"\x03\x00"
        return out + (((n % 65521) << 16) | 1).to_bytes(4, "big")

    bomb = zlib.compress(zeros_deflated(2 << 30), 9)
    def bomb_stream(entries):
        return (b"<< %s /Length %d /Filter [/FlateDecode /FlateDecode] >>\nstream\n" % (entries, len(bomb))
                + bomb + b"\nendstream")
    # The page tree's node cut short: qpdf finds no page, the engine reads past the damage and
    # draws the page; the attachment beside it is the file's largest stream.
    open("damaged-tree-attachment-of-2-GiB-in-4-KB.pdf", "wb").write(pdf([
        b"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(zeros.bin) 5 0 R] >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 ",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        bomb_stream(b"/Type /EmbeddedFile"),
        b"<< /Type /Filespec /F (zeros.bin) /EF << /F 4 0 R >> >>"]))
    # A page whose content is the 2 GiB of zeros (whitespace to the engine's lexer).
    open("page-content-of-2-GiB-in-4-KB.pdf", "wb").write(pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        bomb_stream(b"")]))
