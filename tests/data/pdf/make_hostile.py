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
open("deep_outline.pdf", "wb").write(deep(int(sys.argv[1]) if len(sys.argv) > 1 else 300))
# A page tree that claims 100,000 pages and holds one.
lie = pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
           b"<< /Type /Pages /Kids [3 0 R] /Count 100000 >>",
           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"])
open("count_lie.pdf", "wb").write(lie)
