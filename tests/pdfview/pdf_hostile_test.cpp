// Hostile documents: huge pages, a page tree of 100,000 pages, a claimed count the tree does
// not hold, a deep outline, attachments that decode to gigabytes, and the fuzzing corpus; each is opened,
// counted, rendered, read and walked in a child that must stay within its memory bound.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "file_util.h"
#include "forked_child.h"
#include "input_memory_bound.h"
#include "pdf_fixture.h"
#include "rspdfdocument.h"
#include "rspdfium.h"
#include "rspdfrender.h"
#include "rsxbitmaps.h"

namespace pdf_hostile_test {

using namespace rs;
using namespace rs::test;

std::vector<uint8_t> Fixture(const std::string& Name) {
    return ReadBytes(PdfFixture(Name));
}

// A document of Pages pages of 200 x 200 points, a page tree of one level.
std::vector<uint8_t> ManyPages(int32_t Pages) {
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    auto object = [&](const std::string& Body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + Body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int32_t i = 0; i < Pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Pages) + " >>");
    for (int32_t i = 0; i < Pages; ++i)
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return std::vector<uint8_t>(out.begin(), out.end());
}

// A deflate (zlib) stream of Bytes zeros, built without compressing them all: after a full
// flush a compressor starts afresh, so every further megabyte of zeros compresses to the same
// bytes; the stream ends with an empty final block and the zeros' Adler-32 (1 and the count
// modulo 65521).
std::string ZerosDeflated(uint64_t Bytes) {
    const size_t chunk = size_t{1} << 20;
    const std::vector<uint8_t> zeros(chunk, 0);
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    auto flushed = [&](bool& Ok) {
        std::string out(chunk, '\0');
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(chunk);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        Ok = deflate(&z, Z_FULL_FLUSH) == Z_OK && z.avail_in == 0;
        out.resize(out.size() - z.avail_out);
        return out;
    };
    bool ok1 = false, ok2 = false;
    const std::string first = flushed(ok1), again = flushed(ok2);
    deflateEnd(&z);
    EXPECT_TRUE(ok1 && ok2);
    EXPECT_EQ(first.substr(2), again) << "a full flush did not start the compressor afresh";
    std::string out = first;
    for (uint64_t done = 2 * chunk; done < Bytes; done += chunk)
        out += again;
    const uint32_t adler = static_cast<uint32_t>(Bytes % 65521) << 16 | 1;
    out += std::string("\x03\x00", 2);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((adler >> shift) & 0xFF);
    return out;
}

// Bytes compressed once more (one zlib stream).
std::string Deflated(const std::string& Bytes) {
    uLongf size = compressBound(static_cast<uLong>(Bytes.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(Bytes.data()), static_cast<uLong>(Bytes.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
}

// A one-page document with Files attachments named "f0000", "f0001" ... holding Content (its
// bytes as stored, with Filter), and one named "note.txt" holding "a small note". The
// attachments all refer to one stream: the file stays small however many there are.
std::vector<uint8_t> WithAttachments(int32_t Files, const std::string& Content, const std::string& Filter) {
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    auto object = [&](const std::string& Body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + Body + "\nendobj\n";
        return std::to_string(offsets.size()) + " 0 R";
    };
    const int32_t first = 6; // the first file specification's object number
    std::string names;
    char name[16];
    for (int32_t i = 0; i < Files; ++i) {
        std::snprintf(name, sizeof name, "f%04d", static_cast<int>(i));
        names += "(" + std::string(name) + ") " + std::to_string(first + i) + " 0 R ";
    }
    names += "(note.txt) " + std::to_string(first + Files) + " 0 R";
    object("<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" + names + "] >> >> >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    const std::string content = object("<< /Type /EmbeddedFile /Length " + std::to_string(Content.size()) +
                                       " /Filter " + Filter + " >>\nstream\n" + Content + "\nendstream");
    const std::string note = object("<< /Type /EmbeddedFile /Length 12 >>\nstream\na small note\nendstream");
    for (int32_t i = 0; i < Files; ++i) {
        std::snprintf(name, sizeof name, "f%04d", static_cast<int>(i));
        object("<< /Type /Filespec /F (" + std::string(name) + ") /EF << /F " + content + " >> >>");
    }
    object("<< /Type /Filespec /F (note.txt) /EF << /F " + note + " >> >>");
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return std::vector<uint8_t>(out.begin(), out.end());
}

// 2 GiB of zeros compressed twice: about 4 KB.
const std::string& TwoGiBBomb() {
    static const std::string bomb = Deflated(ZerosDeflated(uint64_t{2} << 30));
    return bomb;
}

// What a viewer does first with a document.
void Exercise(const std::vector<uint8_t>& Bytes) {
    TPdfDocument doc;
    try {
        doc.LoadFromBytes(Bytes);
        if (!doc.Active())
            return;
        (void)doc.GetBookmarks();
        (void)doc.Attachments().Count();
        if (doc.PageCount() == 0)
            return;
        TRSBitmap b;
        TRSPdfRenderInfo info;
        RenderPdfPage(&b, doc, 0, kPdfRenderAnnotations, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 64,
                      64);
        try {
            RenderPdfPage(&b, doc, doc.PageCount() - 1, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info);
        } catch (const EPdfException&) {
        }
        (void)doc.Pages(0).ReadText(0, doc.Pages(0).GetCharCount());
    } catch (const EPdfException&) {
    }
}

class PdfHostile : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
    }
};

TEST_F(PdfHostile, HugePagesAreRefusedBeforeAnythingIsDrawn) {
    TPdfDocument doc;
    doc.LoadFromBytes(Fixture("huge_page.pdf"));
    ASSERT_EQ(doc.PageCount(), 1);
    EXPECT_FLOAT_EQ(doc.Pages(0).Width(), 1036800.0f);
    TRSBitmap b;
    b.Allocate(3, 2, TRSPixelFormat::rs24RGB);
    TRSPdfRenderInfo info;
    EXPECT_THROW(RenderPdfPage(&b, doc, 0, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info), EPdfException);
    EXPECT_EQ(b.Width(), 3);
    // Fitted into a box it is a thumbnail like any other page.
    ASSERT_TRUE(RenderPdfPage(&b, doc, 0, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 64, 64));
    EXPECT_EQ(b.Width(), 64);
    EXPECT_EQ(info.Width, 1036800);
}

TEST_F(PdfHostile, PageTreesAndOutlinesAreReadAsTheyStand) {
    TPdfDocument doc;
    doc.LoadFromBytes(ManyPages(100000));
    EXPECT_EQ(doc.PageCount(), 100000);
    EXPECT_FALSE(doc.IsPageLoaded(99999));
    EXPECT_FLOAT_EQ(doc.Pages(99999).Height(), 200.0f);
    // A claimed count the tree does not hold: a damaged document, refused.
    EXPECT_THROW(doc.LoadFromBytes(Fixture("count_lie.pdf")), EPdfException);
    EXPECT_FALSE(doc.Active());
    // An outline 300 deep: the tree stops below depth 128.
    doc.LoadFromBytes(Fixture("deep_outline.pdf"));
    std::vector<TRSPdfBookmark> level = doc.GetBookmarks();
    int depth = 0;
    while (!level.empty()) {
        ++depth;
        EXPECT_EQ(level.size(), 1u);
        level = std::vector<TRSPdfBookmark>(level.front().Children);
    }
    EXPECT_EQ(depth, 129);
}

// Attachments are listed from the document's name tree; a content is decoded only when it is
// asked for, and refused past its budget (max(64 MiB, 1032 x its stored bytes)). Here 50
// attachments each hold 2 GiB of zeros compressed twice into about 4 KB (the whole file is
// 8 KB): counting them commits next to nothing, and asking for the content of one fails with
// a clear error, its size is 0; the small attachment beside them reads as ever.
TEST_F(PdfHostile, AttachmentsAreCountedWithoutDecodingThem) {
    const std::string& bomb = TwoGiBBomb();
    EXPECT_LT(bomb.size(), 8000u);
    const std::vector<uint8_t> file = WithAttachments(50, bomb, "[/FlateDecode /FlateDecode]");
    const int64_t bound = int64_t{256} << 20;
    const ChildOutcome o = RunInChild(
        [&] {
            TPdfDocument doc;
            doc.LoadFromBytes(file);
            int code = 0;
            if (doc.Attachments().Count() != 51)
                code |= 1;
            const TPdfAttachment note = doc.Attachments().Items(doc.Attachments().IndexOf("note.txt"));
            if (note.GetContentAsRawByteString() != "a small note" || note.ContentSize() != 12)
                code |= 2;
            const TPdfAttachment big = doc.Attachments().Items(0);
            if (big.Name() != "f0000" || big.ContentSize() != 0)
                code |= 4;
            try {
                (void)big.GetContentAsBytes();
                code |= 8;
            } catch (const EPdfException& e) {
                if (std::string(e.what()).find("f0000") == std::string::npos)
                    code |= 16;
            }
            return code;
        },
        4 * bound);
    ASSERT_TRUE(o.Exited) << "killed by signal " << o.Signal;
    EXPECT_EQ(o.ExitCode, 0) << (o.ExitCode == kRssCapExit
                                     ? "grew past four times its bound"
                                     : "1 count, 2 small content, 4 size, 8 no error, 16 text");
    EXPECT_LE(o.PeakGrowth, bound);
    // A thousand attachments count a thousand, at once.
    const auto start = std::chrono::steady_clock::now();
    TPdfDocument many;
    many.LoadFromBytes(WithAttachments(999, "some content", "[]"));
    EXPECT_EQ(many.Attachments().Count(), 1000);
    EXPECT_EQ(many.Attachments().Items(998).Name(), "f0998");
    EXPECT_EQ(many.Attachments().Items(998).GetContentAsRawByteString(), "some content");
    EXPECT_EQ(many.Attachments().Items(999).Name(), "note.txt");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(PdfHostile, EveryInputStaysWithinItsMemoryBound) {
    std::vector<TNamedInput> inputs = CorpusInputs("pdfdocument");
    inputs.push_back({"100000 pages", ManyPages(100000)});
    ExpectEachInputWithinItsMemoryBound("PDF document", inputs, Exercise, [](const TNamedInput& In) {
        return std::max<int64_t>(int64_t{256} << 20, 64 * static_cast<int64_t>(In.Bytes.size()));
    });
}

} // namespace pdf_hostile_test
