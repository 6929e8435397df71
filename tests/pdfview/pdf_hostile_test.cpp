// Hostile documents: huge pages, a page tree of 100,000 pages, a claimed count the tree does
// not hold, a deep outline, and the fuzzing corpus; each is opened, counted, rendered, read
// and walked in a child that must stay within its memory bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file_util.h"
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

TEST_F(PdfHostile, EveryInputStaysWithinItsMemoryBound) {
    std::vector<TNamedInput> inputs = CorpusInputs("pdfdocument");
    inputs.push_back({"100000 pages", ManyPages(100000)});
    ExpectEachInputWithinItsMemoryBound("PDF document", inputs, Exercise, [](const TNamedInput& In) {
        return std::max<int64_t>(int64_t{256} << 20, 64 * static_cast<int64_t>(In.Bytes.size()));
    });
}

} // namespace pdf_hostile_test
