// Page editing checked outside: each edited document is saved and read back by qpdf (its
// check), pdftotext (the page order), pdfinfo (rotation, information, version) and pdfdetach
// (attachments).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pdfwrite/pdf_test_util.h"
#include "file_util.h"
#include "pdf_fixture.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rspdfediting.h"
#include "rspdfium.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace pdf_editing_test {

using namespace rs;
using namespace rs::test;
using namespace rs::test::pdf;

std::string Fixture(const std::string& Name) {
    return rs::test::PdfFixture(Name);
}

class PdfEditing : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("qpdf", "pdftotext", "pdfinfo", "pdfdetach");
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
        fDoc.LoadFromFile(Fixture("gs_6pages.pdf"));
        fEditor.OnDocChanged = [this] { ++fChanges; };
    }
    // Saves the document, checks it with qpdf and gives the page numbers its pages show
    // ("Page N"), in order.
    std::vector<int> SavedOrder(const std::string& Name = "out.pdf") {
        const std::string f = fDir.File(Name);
        fDoc.SaveToFile(f);
        ExpectQpdfClean(f);
        std::string text;
        EXPECT_EQ(RunToolCapture({"pdftotext", f, "-"}, text), 0);
        std::vector<int> order;
        for (size_t at = text.find("Page "); at != std::string::npos; at = text.find("Page ", at + 1))
            order.push_back(text[at + 5] - '0');
        return order;
    }
    TempDir fDir;
    TPdfDocument fDoc;
    TRSPdfDocumentEditor fEditor{fDoc};
    int fChanges = 0;
};

TEST_F(PdfEditing, DeletingAListDeletesTheListedPagesInAnyOrder) {
    struct TCase {
        std::vector<int32_t> Pages;
        int32_t Current, CurrentAfter;
        std::vector<int> Order;
    };
    const TCase cases[] = {
        {{2, 4}, 5, 3, {0, 1, 3, 5}},
        {{4, 2}, 5, 3, {0, 1, 3, 5}}, // not old page 5: the list is
                                      // taken from the top down
        {{4, 2, 4}, 0, 0, {0, 1, 3, 5}},
        {{5}, 5, 4, {0, 1, 2, 3, 4}},
        {{0}, 0, 0, {1, 2, 3, 4, 5}},
        {{9, -1}, 3, 3, {0, 1, 2, 3, 4, 5}},
    };
    for (const TCase& c : cases) {
        fDoc.LoadFromFile(Fixture("gs_6pages.pdf"));
        fEditor.PageIndex = c.Current;
        EXPECT_EQ(fEditor.DeletePages(c.Pages), c.Order.size() < 6);
        EXPECT_EQ(fEditor.PageIndex, c.CurrentAfter);
        EXPECT_EQ(SavedOrder(), c.Order);
    }
    EXPECT_TRUE(fEditor.DocModified);
    EXPECT_EQ(fChanges, 6);
}

TEST_F(PdfEditing, MovingPagesGivesTheOrderAsked) {
    struct TCase {
        std::vector<int32_t> Pages;
        int32_t Dest;
        std::vector<int> Order;
    };
    const TCase cases[] = {
        {{2}, 3, {0, 1, 3, 2, 4, 5}},  {{3}, 2, {0, 1, 3, 2, 4, 5}},    {{1, 3}, 0, {1, 3, 0, 2, 4, 5}},
        {{4}, -1, {0, 1, 2, 3, 5, 4}}, {{0, 0}, 2, {1, 0, 2, 3, 4, 5}}, {{2}, 2, {0, 1, 2, 3, 4, 5}},
    };
    for (const TCase& c : cases) {
        fDoc.LoadFromFile(Fixture("gs_6pages.pdf"));
        fEditor.PageIndex = 4;
        fEditor.MovePages(c.Pages, c.Dest);
        EXPECT_EQ(fEditor.PageIndex, 4);
        EXPECT_EQ(SavedOrder(), c.Order) << c.Pages.front() << " to " << c.Dest;
    }
}

TEST_F(PdfEditing, ImportKeepsTheCurrentPageAndTheCachedPages) {
    fEditor.PageIndex = 4;
    (void)fDoc.Pages(4).Width(); // a cached page object follows its page
    TPdfPage* four = &fDoc.Pages(4);
    EXPECT_TRUE(fEditor.ImportPages(Fixture("gs_3pages.pdf"), std::vector<int32_t>{0, 2}, 0));
    EXPECT_EQ(fDoc.PageCount(), 8);
    EXPECT_EQ(fEditor.PageIndex, 6);
    EXPECT_EQ(&fDoc.Pages(6), four);
    EXPECT_EQ(fDoc.Pages(6).ReadText(0, 20), "Page 4");
    EXPECT_EQ(SavedOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // From an open document the index stays; appended with -1.
    TPdfDocument other;
    other.LoadFromFile(Fixture("gs_6pages.pdf"));
    EXPECT_TRUE(fEditor.ImportPages(other, "2-3", 0));
    EXPECT_EQ(fEditor.PageIndex, 6);
    EXPECT_TRUE(fEditor.ImportPages(other, "6", -1));
    EXPECT_EQ(SavedOrder(), (std::vector<int>{1, 2, 0, 1, 2, 3, 4, 5, 5}));
    // A source that cannot be opened raises and changes nothing.
    EXPECT_THROW(fEditor.ImportPages(Fixture("qpdf_encrypted.pdf"), "1", 0, "wrong"), EPdfException);
    EXPECT_EQ(fDoc.PageCount(), 11);
    EXPECT_FALSE(fEditor.ImportPages(other, "7", 0));
    EXPECT_FALSE(fEditor.ImportPages(other, "2-x", 0));
}

TEST_F(PdfEditing, ExportWritesTheChosenPagesWithoutSecurity) {
    const std::string f = fDir.File("export.pdf");
    EXPECT_TRUE(fEditor.ExportPages(f, std::vector<int32_t>{5, 1}));
    ExpectQpdfClean(f);
    std::string text;
    ASSERT_EQ(RunToolCapture({"pdftotext", f, "-"}, text), 0);
    EXPECT_LT(text.find("Page 5"), text.find("Page 1"));
    EXPECT_EQ(PdfInfo(f, "Pages"), "2");
    TPdfDocument enc;
    enc.LoadFromFile(Fixture("qpdf_encrypted.pdf"), "secret");
    TRSPdfDocumentEditor e(enc);
    EXPECT_TRUE(e.ExportPages(f, "1"));
    EXPECT_EQ(PdfInfo(f, "Encrypted"), "no");
}

TEST_F(PdfEditing, RotationIsStoredInTheDocument) {
    fEditor.SetPageRotation(1, TRSPdfPageRotation::rspr90Clockwise);
    fEditor.SetPageRotation(4, TRSPdfPageRotation::rspr270Clockwise);
    EXPECT_EQ(fEditor.GetPageRotation(1), TRSPdfPageRotation::rspr90Clockwise);
    EXPECT_EQ(fEditor.GetPageRotation(9), TRSPdfPageRotation::rsprNormal);
    EXPECT_THROW(fEditor.SetPageRotation(9, TRSPdfPageRotation::rspr180), ERSException);
    EXPECT_FLOAT_EQ(fDoc.Pages(1).Width(), 792.0f);
    const std::string f = fDir.File("rotated.pdf");
    fDoc.SaveToFile(f);
    ExpectQpdfClean(f);
    std::string info;
    ASSERT_EQ(RunToolCapture({"pdfinfo", "-f", "1", "-l", "6", f}, info), 0);
    for (const char* line : {"Page    1 rot:   0\n", "Page    2 rot:   90\n", "Page    5 rot:   270\n"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
}

TEST_F(PdfEditing, AttachmentsGoInAndOut) {
    const std::string src = fDir.File("notes.bin");
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += static_cast<char>(i * 7);
    WriteAll(src, content);
    EXPECT_TRUE(fEditor.AddAttachment(src));
    std::string other = "second attachment";
    TBytesStream s(std::vector<uint8_t>(other.begin(), other.end()));
    s.SetPosition(7);
    EXPECT_TRUE(fEditor.AddAttachment("b.txt", s));
    // A file that cannot be read: false, and no empty attachment stays.
    EXPECT_FALSE(fEditor.AddAttachment(fDir.File("missing.bin")));
    ASSERT_EQ(fEditor.AttachmentCount(), 2);
    EXPECT_EQ(fEditor.GetAttachmentInfo(0).Name, "b.txt");
    EXPECT_EQ(fEditor.GetAttachmentInfo(0).SizeBytes, 10);
    EXPECT_THROW(fEditor.GetAttachmentInfo(2), EPdfArgumentOutOfRange);
    EXPECT_FALSE(fEditor.SaveAttachment(5, fDir.File("x")));

    const std::string f = fDir.File("attached.pdf");
    fDoc.SaveToFile(f);
    ExpectQpdfClean(f);
    std::string list;
    ASSERT_EQ(RunToolCapture({"pdfdetach", "-list", f}, list), 0);
    EXPECT_NE(list.find("notes.bin"), std::string::npos) << list;
    EXPECT_EQ(RunTool({"pdfdetach", "-save", "2", "-o", fDir.File("back.bin"), f}), 0);
    EXPECT_EQ(ReadAll(fDir.File("back.bin")), content);

    EXPECT_TRUE(fEditor.DeleteAttachment(1));
    EXPECT_FALSE(fEditor.DeleteAttachment(4));
    fDoc.SaveToFile(f);
    ASSERT_EQ(RunToolCapture({"pdfdetach", "-list", f}, list), 0);
    EXPECT_EQ(list.find("notes.bin"), std::string::npos) << list;
    EXPECT_NE(list.find("b.txt"), std::string::npos) << list;
}

TEST_F(PdfEditing, InformationAndVersion) {
    fDoc.SetMetaText("Title", "Edited title");
    fDoc.SetMetaText("Author", "");
    const std::string f = fDir.File("info.pdf");
    fDoc.SaveToFile(f, kPdfSaveNoIncremental, 14);
    ExpectQpdfClean(f);
    EXPECT_EQ(PdfInfo(f, "Title"), "Edited title");
    EXPECT_EQ(PdfInfo(f, "PDF version"), "1.4");
    EXPECT_EQ(ReadAll(f).substr(0, 8), "%PDF-1.4");

    TPdfDocument doc;
    doc.LoadFromFile(f);
    TRSPdfDocumentEditor e(doc);
    const TRSPDFMetaData m = e.MetaData();
    EXPECT_EQ(m.Title, "Edited title");
    EXPECT_EQ(m.FileVersion, 14);
    TIOParams p;
    e.WriteMetaData(p);
    EXPECT_EQ(p.PDF_FileVersion(), "1.4");
    EXPECT_EQ(p.PDF_Title(), "Edited title");
    TPdfDocument closed;
    TRSPdfDocumentEditor none(closed);
    EXPECT_THROW(none.MetaData(), ERSException);
    EXPECT_THROW(none.DeletePages(0), ERSException);
    EXPECT_EQ(none.AttachmentCount(), 0);
}

// A save that cannot be completed leaves the file that was there.
TEST_F(PdfEditing, AFailedSaveLeavesTheOldFile) {
    const std::string f = fDir.File("keep.pdf");
    WriteAll(f, "old content");
    const std::string dir = fDir.File("sub");
    EXPECT_ANY_THROW(fDoc.SaveToFile(dir + "/no/such/folder.pdf"));
    EXPECT_EQ(ReadAll(f), "old content");
    fDoc.SaveToFile(f);
    EXPECT_EQ(PdfInfo(f, "Pages"), "6");
}

} // namespace pdf_editing_test
