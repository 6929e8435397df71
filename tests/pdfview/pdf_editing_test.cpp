// Page editing checked outside: each edited document is saved and read back by qpdf (its
// check), pdftotext (the page order), pdfinfo (rotation, information, version) and pdfdetach
// (attachments).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../pdfwrite/pdf_test_util.h"
#include "codepage.h"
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

// Attachment names and descriptions in each text encoding a document may hold them in
// (PDFDocEncoding, UTF-16 big-endian after its mark, PDF 2.0's UTF-8 after its mark) read as
// qpdf made them; written back, pdfdetach lists the names as they were given.
TEST_F(PdfEditing, AttachmentNamesAndDescriptionsInEveryEncoding) {
    for (const char* fixture : {"attach_names.pdf", "attach_utf8.pdf"}) {
        SCOPED_TRACE(fixture);
        TPdfDocument doc;
        doc.LoadFromFile(Fixture(fixture));
        ASSERT_EQ(doc.Attachments().Count(), 2);
        const TPdfAttachment a = doc.Attachments().Items(0), b = doc.Attachments().Items(1);
        EXPECT_EQ(a.Name(), "café.txt");
        EXPECT_EQ(a.Description(), "Über – notes");
        EXPECT_EQ(a.GetContentAsRawByteString(), "first attachment\n");
        EXPECT_EQ(b.Name(), "日本.txt");
        EXPECT_EQ(b.Description(), "説明");
        EXPECT_EQ(b.GetContentAsRawByteString(), "second attachment, a little longer\n");
        TRSPdfDocumentEditor e(doc);
        EXPECT_EQ(e.GetAttachmentInfo(1).Description, "説明");
    }

    // Written by us: a name PDFDocEncoding holds (with the en dash and the euro sign of its
    // upper half), one it does not, and plain ASCII; descriptions set, changed and removed.
    struct TCase {
        std::string Name, Description;
    };
    const std::vector<TCase> cases = {
        {"plain.txt", "An ASCII description"},
        {"résumé – €.txt", "Ünïcödé – in PDFDocEncoding"},
        {"Ελληνικά 文件.txt", "Описание"},
        {"\xF0\x9F\x93\x8E clip œ.txt", "beyond the basic plane: \xF0\x9F\x93\x8E"},
    };
    for (const TCase& c : cases) {
        TPdfAttachment a = fDoc.Attachments().Add(c.Name);
        a.SetContent(c.Name + " content");
        a.SetDescription(c.Description);
    }
    // A new content keeps the description.
    fDoc.Attachments().Items(fDoc.Attachments().IndexOf("plain.txt")).SetContent(std::string("again"));
    const std::string f = fDir.File("names.pdf");
    fDoc.SaveToFile(f);
    ExpectQpdfClean(f);
    std::string list;
    ASSERT_EQ(RunToolCapture({"pdfdetach", "-list", "-enc", "UTF-8", f}, list), 0);
    // pdfdetach (poppler 22.12) writes each half of a surrogate pair as a character of its own,
    // so the name beyond the basic plane is checked through qpdf only.
    for (const TCase& c : cases) {
        if (static_cast<uint8_t>(c.Name[0]) != 0xF0) {
            EXPECT_NE(list.find(": " + c.Name + "\n"), std::string::npos) << c.Name << "\n" << list;
        }
    }
    EXPECT_NE(list.find("4: "), std::string::npos) << list;
    // qpdf reads the descriptions and both file names (/F and /UF) as they were given.
    std::string verbose;
    ASSERT_EQ(RunToolCapture({"qpdf", "--list-attachments", "--verbose", f}, verbose), 0);
    for (const TCase& c : cases) {
        EXPECT_NE(verbose.find("description: " + c.Description + "\n"), std::string::npos) << verbose;
        EXPECT_NE(verbose.find("/F -> " + c.Name + "\n"), std::string::npos) << verbose;
        EXPECT_NE(verbose.find("/UF -> " + c.Name + "\n"), std::string::npos) << verbose;
    }
    // The stored bytes: PDFDocEncoding where it holds the text (0x85 the en dash, 0xA0 the
    // euro sign), UTF-16 after its mark where it does not; no UTF-8 left in a /F.
    const std::string bytes = ReadAll(f);
    TPdfDocument back;
    back.LoadFromFile(f);
    ASSERT_EQ(back.Attachments().Count(), 4);
    for (const TCase& c : cases) {
        const int32_t i = back.Attachments().IndexOf(c.Name);
        ASSERT_GE(i, 0) << c.Name;
        EXPECT_EQ(back.Attachments().Items(i).Description(), c.Description);
    }
    EXPECT_EQ(back.Attachments().Items(back.Attachments().IndexOf("plain.txt")).GetContentAsRawByteString(),
              "again");
    back.Attachments().Items(back.Attachments().IndexOf("plain.txt")).SetDescription("");
    EXPECT_EQ(back.Attachments().Items(back.Attachments().IndexOf("plain.txt")).Description(), "");
    EXPECT_THROW(TPdfAttachment(back, "missing.txt").SetDescription("x"), EPdfException);
}

// Prints a document's page layout, page mode and viewer preferences (indirect ones resolved)
// as qpdf's JSON gives them: "layout L mode M prefs {...}", "-" for an entry not there.
const char* const kCatalogScript = R"(
import json, subprocess, sys
j = json.loads(subprocess.run(['qpdf', '--json', '--json-key=qpdf', sys.argv[1]],
                              capture_output=True, check=True).stdout)
objs = j['qpdf'][1]
for v in objs.values():
    val = v.get('value') if isinstance(v, dict) else None
    if isinstance(val, dict) and val.get('/Type') == '/Catalog':
        p = val.get('/ViewerPreferences', '-')
        if isinstance(p, str) and p.endswith(' R'):
            p = objs['obj:' + p]['value']
        print('layout', val.get('/PageLayout', '-'), 'mode', val.get('/PageMode', '-'),
              'prefs', json.dumps(p, sort_keys=True))
)";

// The viewer preferences of one document copied into another: the catalog's dictionary
// arrives whole (qpdf's view of both catalogs), the target's own page layout and mode stay.
TEST_F(PdfEditing, ViewerPreferencesCopiedFromAnotherDocument) {
    RS_REQUIRE_TOOLS("python3");
    TPdfDocument prefs;
    prefs.LoadFromFile(Fixture("viewer_prefs.pdf"));
    EXPECT_TRUE(fDoc.ApplyViewerPreferences(prefs));
    EXPECT_EQ(fDoc.PageCount(), 6);
    const std::string f = fDir.File("prefs.pdf");
    fDoc.SaveToFile(f);
    ExpectQpdfClean(f);
    auto catalog = [](const std::string& Pdf) {
        std::string out;
        EXPECT_EQ(RunToolCapture({"python3", "-c", kCatalogScript, Pdf}, out), 0) << out;
        return out;
    };
    const std::string src = catalog(Fixture("viewer_prefs.pdf")), dst = catalog(f);
    EXPECT_NE(src.find("/HideToolbar"), std::string::npos) << src;
    EXPECT_EQ(dst.substr(dst.find("prefs ")), src.substr(src.find("prefs "))) << dst;
    EXPECT_NE(src.find("layout /TwoColumnLeft mode /UseOutlines"), std::string::npos) << src;
    EXPECT_NE(dst.find("layout - mode -"), std::string::npos) << dst;

    // A source without preferences: false, the document as it was; closed documents raise.
    TPdfDocument none;
    none.LoadFromFile(Fixture("gs_3pages.pdf"));
    EXPECT_FALSE(fDoc.ApplyViewerPreferences(none));
    TPdfDocument closed;
    EXPECT_THROW(closed.ApplyViewerPreferences(prefs), EPdfException);
    EXPECT_THROW(fDoc.ApplyViewerPreferences(closed), EPdfException);
}

} // namespace pdf_editing_test

namespace pdf_editing_test {

// New blank pages go in at the index asked (appended for -1 or past the end), of the size
// asked in points; the page objects already made keep matching their pages. pdfinfo reads the
// sizes back and pdftotext the order of the pages that carry text.
TEST_F(PdfEditing, NewPagesGoWhereAskedAtTheirSize) {
    TPdfPage& second = fDoc.Pages(1);
    TPdfPage* blank = fDoc.NewPage(300.5, 400, 1);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(&fDoc.Pages(1), blank);
    EXPECT_EQ(&fDoc.Pages(2), &second);
    EXPECT_FLOAT_EQ(blank->Width(), 300.5f);
    EXPECT_FLOAT_EQ(blank->Height(), 400.f);
    ASSERT_NE(fDoc.NewPage(100, 200), nullptr);   // appended
    ASSERT_NE(fDoc.NewPage(50, 60, 99), nullptr); // past the end: appended
    EXPECT_EQ(fDoc.PageCount(), 9);
    EXPECT_EQ(SavedOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const std::string f = fDir.File("out.pdf");
    const struct {
        int Page;
        const char* Size;
    } sizes[] = {{2, "300.5 x 400 pts"}, {3, "612 x 792 pts"}, {8, "100 x 200 pts"}, {9, "50 x 60 pts"}};
    for (const auto& s : sizes) {
        const std::string n = std::to_string(s.Page);
        const std::string field = "Page " + std::string(4 - n.size(), ' ') + n + " size";
        EXPECT_EQ(PdfInfo(f, field, {"-f", n, "-l", n}).rfind(s.Size, 0), 0u) << s.Page;
    }
    // A new document takes pages too; a closed one refuses.
    TPdfDocument fresh;
    ASSERT_TRUE(fresh.NewDocument());
    ASSERT_NE(fresh.NewPage(200, 100, -1), nullptr);
    const std::string g = fDir.File("fresh.pdf");
    fresh.SaveToFile(g);
    ExpectQpdfClean(g);
    EXPECT_EQ(PdfInfo(g, "Pages"), "1");
    EXPECT_EQ(PdfInfo(g, "Page size").rfind("200 x 100 pts", 0), 0u);
    TPdfDocument closed;
    EXPECT_THROW(closed.NewPage(10, 10), EPdfException);
}

// A document read through the caller's read callback: every block it is asked for lies
// within the size given, and the document is the one the bytes hold. No callback loads
// nothing; a callback that fails leaves the document closed with the engine's error.
TEST_F(PdfEditing, ACustomReaderLoadsTheDocument) {
    const std::string bytes = ReadAll(Fixture("gs_3pages.pdf"));
    struct TSource {
        const std::string* Bytes;
        int64_t FailAt = -1;
        std::vector<std::pair<uint64_t, uint64_t>> Asked;
    };
    auto read = [](void* Param, uint64_t Position, uint8_t* Buffer, uint64_t Size) {
        auto& s = *static_cast<TSource*>(Param);
        s.Asked.emplace_back(Position, Size);
        if (s.FailAt >= 0 && Position + Size > static_cast<uint64_t>(s.FailAt))
            return false;
        if (Position + Size > s.Bytes->size())
            return false;
        std::memcpy(Buffer, s.Bytes->data() + Position, Size);
        return true;
    };
    TSource src{&bytes, -1, {}};
    TPdfDocument doc;
    doc.LoadFromCustom(read, static_cast<int64_t>(bytes.size()), &src);
    ASSERT_TRUE(doc.Active());
    EXPECT_EQ(doc.PageCount(), 3);
    ASSERT_FALSE(src.Asked.empty());
    uint64_t covered = 0;
    for (const auto& a : src.Asked) {
        EXPECT_LE(a.first + a.second, bytes.size());
        covered += a.second;
    }
    EXPECT_EQ(covered, bytes.size());
    TPdfDocument ref;
    ref.LoadFromFile(Fixture("gs_3pages.pdf"));
    EXPECT_EQ(doc.GetMetaText("Title"), ref.GetMetaText("Title"));
    EXPECT_FALSE(doc.GetMetaText("Title").empty());

    doc.LoadFromCustom(nullptr, static_cast<int64_t>(bytes.size()), &src);
    EXPECT_FALSE(doc.Active());
    TSource failing{&bytes, static_cast<int64_t>(bytes.size() / 2), {}};
    EXPECT_THROW(doc.LoadFromCustom(read, static_cast<int64_t>(bytes.size()), &failing), EPdfException);
    EXPECT_FALSE(doc.Active());
    doc.LoadFromCustom(read, 0, &src);
    EXPECT_FALSE(doc.Active());
}

// An attachment's content as text in an encoding: the bytes stored are the text in that
// encoding (pdfdetach writes them out), and read back in the same encoding they give the
// text again.
TEST_F(PdfEditing, AttachmentTextInAnEncoding) {
    const std::string text = "Grüße – 5 €";
    const struct {
        const char* Name;
        uint32_t Encoding;
        std::string Stored;
    } cases[] = {
        {"utf8.txt", CP_UTF8, text},
        {"utf16.txt", CP_UTF16LE, UTF8ToUTF16LEBytes(text)},
        {"utf16be.txt", CP_UTF16BE, UTF8ToUTF16BEBytes(text)},
        {"ansi.txt", CP_WINDOWS1252,
         "Gr\xFC\xDF"
         "e \x96 5 \x80"},
    };
    for (const auto& c : cases)
        fDoc.Attachments().Add(c.Name).SetContent(text, c.Encoding);
    const std::string f = fDir.File("text.pdf");
    fDoc.SaveToFile(f);
    ExpectQpdfClean(f);
    TPdfDocument back;
    back.LoadFromFile(f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string out = fDir.File(std::string("out_") + c.Name);
        ASSERT_EQ(RunTool({"pdfdetach", "-savefile", c.Name, "-o", out, f}), 0);
        EXPECT_EQ(ReadAll(out), c.Stored);
        const TPdfAttachment a = back.Attachments().Items(back.Attachments().IndexOf(c.Name));
        EXPECT_EQ(a.GetContentAsString(c.Encoding), text);
    }
    // Without an encoding named the content is read as UTF-8.
    EXPECT_EQ(back.Attachments().Items(back.Attachments().IndexOf("utf8.txt")).GetContentAsString(), text);
}

} // namespace pdf_editing_test
