// The PDF viewer's actions on an image view offscreen: constructor values from the one table,
// the state table checked in beside the tests, and the page commands on a three-page document
// written by Qt's PDF writer, with the files they lead to checked by poppler's tools and qpdf.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "offscreen_view.h"
#include "pdf_viewer_kind.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "richedit.h"
#include "richpdf_states.h"
#include "rscodecs_register.h"
#include "rscommands.h"
#include "rslayercommands.h"
#include "rspdfium.h"
#include "rspdfviewer.h"
#include "rspdfwrite_register.h"
#include "rsstartup.h"
#include "rsxactions_pdf.h"
#include "rsxactionslayers.h"
#include "scripted_file_dialog.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace actions_pdf_test {

using test::RunToolCapture;
using test::TempDir;

constexpr TRSInteractionTool kViewerKey{61};

// A document of one page per letter, written by Qt's PDF writer: each page shows its letter
// alone, so big that no two fit on one page.
void WriteLetterPages(const std::string& FileName, const std::string& Letters) {
    TRichEditBox box;
    std::string text;
    for (char c : Letters)
        text += std::string(text.empty() ? "" : "\r\n") + c;
    box.SetText(text);
    box.SelectAll();
    TRichCharFormat f;
    f.SizeTwips = 400 * 20;
    box.SetCharFormat(TRichScope::rsSelection, f, richcf::Size);
    ASSERT_TRUE(box.WritePDF(FileName));
}

std::string ReadBytes(const std::string& FileName) {
    std::ifstream f(FileName, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each page of a file drawn by pdftoppm (small, grey): one picture per page.
std::vector<std::string> PageImages(const std::string& FileName, TempDir& Dir, const std::string& Stem) {
    const std::string prefix = Dir.File(Stem);
    std::string out;
    EXPECT_EQ(RunToolCapture({"pdftoppm", "-r", "12", "-gray", FileName, prefix}, out), 0) << out;
    std::vector<std::string> pages;
    for (int i = 1;; ++i) {
        const std::string page = prefix + "-" + std::to_string(i) + ".pgm";
        if (!std::filesystem::exists(page))
            break;
        pages.push_back(ReadBytes(page));
    }
    return pages;
}

int32_t PdfInfoPages(const std::string& FileName) {
    std::string info;
    if (RunToolCapture({"pdfinfo", FileName}, info) != 0)
        return -1;
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

void ExpectQpdfAccepts(const std::string& FileName) {
    std::string out;
    EXPECT_EQ(RunToolCapture({"qpdf", "--check", FileName}, out), 0) << FileName << "\n" << out;
}

class PdfActions : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
        test::RegisterPdfViewerKind(kViewerKey);
        RegisterPdfViewerCommands();
        v = test::TopLeftView(300, 400);
        pdf = PdfViewerOf(*v, kViewerKey);
        ASSERT_NE(pdf, nullptr);
    }
    void TearDown() override {
        v.reset();
        UnregisterInteractionToolKind(kViewerKey);
    }
    std::unique_ptr<TBaseRastrumViewAction> Make(const char* ClassName) {
        auto a = CreatePdfViewerAction(ClassName);
        if (!a)
            throw std::runtime_error(std::string("no action ") + ClassName);
        return a;
    }
    // The three-page document ABC opened in the switched-on viewer.
    std::string OpenThreePages() {
        const std::string file = dir.File("abc.pdf");
        WriteLetterPages(file, "ABC");
        pdf->SetEnabled(true);
        pdf->LoadFromFile(file);
        return file;
    }

    TempDir dir;
    std::unique_ptr<TRastrumView> v;
    TRSPdfViewerInteraction* pdf = nullptr;
};

// Each class takes its caption, hint, picture, type and properties from its table entry.
TEST_F(PdfActions, ConstructorValuesComeFromTheTable) {
    ASSERT_EQ(PdfViewerActionDefs().size(), 10u);
    for (const TRSActionDef& d : PdfViewerActionDefs()) {
        SCOPED_TRACE(d.ClassName);
        auto a = Make(d.ClassName);
        EXPECT_EQ(a->Caption(), GetMsgWord(d.Caption) + (d.Dots ? "..." : ""));
        EXPECT_EQ(a->Hint(), GetMsgWord(d.Hint));
        EXPECT_EQ(a->ImageIndex(), d.ImageIndex);
        EXPECT_EQ(a->ActionType(), d.Type);
        EXPECT_EQ(a->ActionProperties(), TRSActionProperties{TRSActionProperty::iapRequiresPdfViewer});
        EXPECT_EQ(a->ShortCut(), 0);
        EXPECT_NE(a->CommandRow(), nullptr) << d.Command;
    }
}

// Every action in every state against the checked-in table.
TEST_F(PdfActions, StatesMatchTheCheckedInTable) {
    RS_REQUIRE_TOOLS("pdfinfo");
    const test::TStateTable want = test::ReadStateTable(test::RichPdfStatesFile());
    ASSERT_FALSE(want.empty()) << test::RichPdfStatesFile();
    const std::string file = dir.File("abc.pdf");
    WriteLetterPages(file, "ABC");
    ASSERT_EQ(PdfInfoPages(file), 3);
    const struct {
        const char* Name;
        std::function<void()> Make;
    } states[] = {
        {"viewer off", [&] { pdf->SetEnabled(false); }},
        {"no document", [&] { pdf->SetEnabled(true); }},
        {"page 1 of 3",
         [&] {
             pdf->SetEnabled(true);
             pdf->LoadFromFile(file);
         }},
        {"page 3 of 3",
         [&] {
             pdf->SetEnabled(true);
             pdf->LoadFromFile(file);
             pdf->SetPageIndex(2);
         }},
        {"text selected",
         [&] {
             pdf->SetEnabled(true);
             pdf->LoadFromFile(file);
             pdf->SelectAll();
         }},
        // The view disabled while the viewer shows the document: the viewer still reports
        // pages.
        {"view disabled",
         [&] {
             pdf->SetEnabled(true);
             pdf->LoadFromFile(file);
             v->SetEnabled(false);
         }},
        // A document shown, then the viewer switched off: it lets the document go.
        {"viewer switched off",
         [&] {
             pdf->SetEnabled(true);
             pdf->LoadFromFile(file);
             pdf->SetEnabled(false);
         }},
    };
    std::string live;
    int mismatches = 0;
    for (const auto& s : states) {
        v = test::TopLeftView(300, 400);
        pdf = PdfViewerOf(*v, kViewerKey);
        s.Make();
        for (const TRSActionDef& d : PdfViewerActionDefs()) {
            auto a = Make(d.ClassName);
            ASSERT_TRUE(a->HandlesTarget(v.get()));
            a->UpdateTarget(v.get());
            const test::TStateKey key{"pdf", s.Name, d.ClassName};
            const test::TActionState got = test::StateOf(*a);
            live += test::StateLine(key, got);
            const auto it = want.find(key);
            if (it == want.end() || !(it->second == got)) {
                ++mismatches;
                ADD_FAILURE() << "differs: " << test::StateLine(key, got);
            }
        }
    }
    if (mismatches > 0)
        ADD_FAILURE() << "live table:\n" << live;
}

// On the three-page document: the layout switch gives a view without mouse modes text and
// region selection; Move Page Forward on page 2 and a save give the order 2, 1, 3;
// Move Page Back moves it on again; exactly one rotation is checked; Delete Page leaves two
// pages; Import Pages with a range goes in at the current page, with AppendToEnd after the
// last; qpdf accepts every file written; none fires OnActionExecute. Pages are told apart by
// their pictures.
TEST_F(PdfActions, PageCommandsGiveTheFilesOrder) {
    RS_REQUIRE_TOOLS("pdftoppm", "pdfinfo", "qpdf");
    const std::string original = OpenThreePages();
    ASSERT_EQ(pdf->PageCount(), 3);
    ExpectQpdfAccepts(original);
    const std::vector<std::string> abc = PageImages(original, dir, "abc");
    ASSERT_EQ(abc.size(), 3u);
    ASSERT_NE(abc[0], abc[1]);
    ASSERT_NE(abc[1], abc[2]);
    const auto order = [&](const std::string& File, const std::string& Stem) {
        std::string letters;
        for (const std::string& page : PageImages(File, dir, Stem)) {
            char c = '?';
            for (size_t i = 0; i < abc.size(); ++i)
                if (page == abc[i])
                    c = static_cast<char>('A' + i);
            letters += c;
        }
        return letters;
    };
    const auto saved = [&](const char* Name) {
        const std::string f = dir.File(Name);
        pdf->SaveToFile(f);
        ExpectQpdfAccepts(f);
        return f;
    };

    // None of the PDF commands tells the application through the view's OnActionExecute.
    int fired = 0;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t) { ++fired; };
    // Continuous layout switched on over a view without mouse modes gives it text and region
    // selection; off again, the modes stay.
    auto layout = Make("TRSPdfViewerShowAllPages");
    v->SetMouseInteractGeneral(TRSMouseInteract{});
    layout->ExecuteTarget(v.get());
    layout->UpdateTarget(v.get());
    EXPECT_TRUE(layout->Checked());
    EXPECT_TRUE(v->MouseInteractGeneral().Contains(TRSMouseInteractItems::miPdfSelectText));
    EXPECT_TRUE(v->MouseInteractGeneral().Contains(TRSMouseInteractItems::miPdfSelectRgn));
    layout->ExecuteTarget(v.get());
    layout->UpdateTarget(v.get());
    EXPECT_FALSE(layout->Checked());

    auto forward = Make("TRSPdfViewerPromotePage");
    auto back = Make("TRSPdfViewerDemotePage");
    pdf->SetPageIndex(1);
    forward->UpdateTarget(v.get());
    ASSERT_TRUE(forward->Enabled());
    forward->ExecuteTarget(v.get());
    EXPECT_EQ(pdf->PageIndex(), 0);
    EXPECT_EQ(order(saved("forward.pdf"), "forward"), "BAC");
    forward->UpdateTarget(v.get());
    EXPECT_FALSE(forward->Enabled()) << "on the first page";
    back->UpdateTarget(v.get());
    ASSERT_TRUE(back->Enabled());
    back->ExecuteTarget(v.get());
    EXPECT_EQ(pdf->PageIndex(), 1);
    EXPECT_EQ(order(saved("back.pdf"), "back"), "ABC");

    std::vector<std::unique_ptr<TBaseRastrumViewAction>> rotations;
    for (const char* c : {"TRSPdfViewerRotateViewNormal", "TRSPdfViewerRotateView90",
                          "TRSPdfViewerRotateView180", "TRSPdfViewerRotateView270"})
        rotations.push_back(Make(c));
    for (auto& r : rotations) {
        r->ExecuteTarget(v.get());
        int checked = 0;
        for (auto& o : rotations) {
            o->UpdateTarget(v.get());
            checked += o->Checked();
        }
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(r->Checked()) << r->Caption();
    }

    // Import: the view's open dialog (limited to PDF files) names a copy of the original;
    // pages 2-3 go in at the current page (2), then page 1 after the last; a cancelled dialog
    // changes nothing.
    const std::string source = dir.File("source.pdf");
    std::filesystem::copy_file(original, source);
    std::string picked;
    std::vector<TIOFileDialogRequest> asked;
    const TIOFileDialog previous =
        SetIOFileDialog([&](TRastrumIO&, const TIOFileDialogRequest& R, int32_t& Frame) {
            asked.push_back(R);
            Frame = 0;
            return picked;
        });
    auto import = Make("TRSPdfViewerImportPages");
    auto& imp = static_cast<TRSPdfViewerImportPages&>(*import);
    import->UpdateTarget(v.get());
    ASSERT_TRUE(import->Enabled());
    import->ExecuteTarget(v.get());
    EXPECT_EQ(pdf->PageCount(), 3) << "a cancelled dialog changes nothing";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].Save);
    EXPECT_EQ(asked[0].LimitToFileType, 18);
    EXPECT_EQ(asked[0].ShowFormats, TRSShowFormats::rssfImagesOnly);
    picked = source;
    imp.PageRange = "2-3";
    pdf->SetPageIndex(1);
    ASSERT_EQ(pdf->PageIndex(), 1);
    import->ExecuteTarget(v.get());
    ASSERT_EQ(pdf->PageCount(), 5);
    EXPECT_EQ(order(saved("import.pdf"), "import"), "ABCBC");
    imp.PageRange = "1";
    imp.AppendToEnd = true;
    import->ExecuteTarget(v.get());
    ASSERT_EQ(pdf->PageCount(), 6);
    EXPECT_EQ(order(saved("append.pdf"), "append"), "ABCBCA");
    SetIOFileDialog(previous);

    // Delete on a fresh copy of the three pages: pdfinfo reports two.
    pdf->LoadFromFile(original);
    pdf->SetPageIndex(1);
    auto del = Make("TRSPdfViewerDeletePage");
    del->UpdateTarget(v.get());
    ASSERT_TRUE(del->Enabled());
    del->ExecuteTarget(v.get());
    const std::string two = saved("two.pdf");
    EXPECT_EQ(PdfInfoPages(two), 2);
    EXPECT_EQ(order(two, "two"), "AC");
    EXPECT_EQ(fired, 0);
}

// A page of a three-page document opened as a picture (the viewer off), changed and saved
// with the layer Save: the document is not written over with that one page; Save asks for a
// name, as Save As does, and the original keeps its three pages byte for byte.
TEST_F(PdfActions, LayerSaveOfAPageAsksForANameAndKeepsTheDocument) {
    RS_REQUIRE_TOOLS("pdfinfo");
    RegisterCodecsUnits();
    RegisterPDFWriteUnit(); // PDF pages through the I/O component
    TRSStaticUnitsScope units;
    RegisterLayerCommands();
    v = test::TopLeftView(300, 400);
    const std::string original = dir.File("three.pdf");
    std::filesystem::copy_file(std::string(RS_TEST_DATA) + "/pdf/gs_3pages.pdf", original);
    ASSERT_EQ(PdfInfoPages(original), 3);
    const std::string bytes = ReadBytes(original);
    ASSERT_TRUE(v->IO().LoadFromFile(original, false));
    ASSERT_FALSE(v->IsPdfViewerEnabled());
    ASSERT_EQ(v->IO().Params().FileName(), original);
    ASSERT_GT(v->RSBitmap()->Width(), 1);
    v->LayersAdd(TRSShape::rssEllipse, 10, 10, 40, 30);
    v->SetModified(true);

    test::ScriptedFileDialog dialog;
    const std::string chosen = dir.File("page.png");
    dialog.Answers = {chosen};
    TRastrumViewLayersSave save;
    save.UpdateTarget(v.get());
    ASSERT_TRUE(save.Enabled());
    save.ExecuteTarget(v.get());
    EXPECT_EQ(PdfInfoPages(original), 3);
    ASSERT_EQ(dialog.Requests.size(), 1u) << "Save asks for a name";
    EXPECT_TRUE(dialog.Requests[0].Save);
    EXPECT_EQ(ReadBytes(original), bytes);
    EXPECT_TRUE(std::filesystem::exists(chosen));
    EXPECT_EQ(save.Filename(), chosen);
    EXPECT_FALSE(v->Modified());
    v.reset();
    UnregisterLayerCommands();
}

} // namespace actions_pdf_test
} // namespace rs
