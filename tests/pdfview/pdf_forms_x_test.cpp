// The PDF viewer's form fields as a person fills them: a child run under a virtual X display
// where xdotool clicks and types into a shown view (Fusion style, 1280 x 1024 screen). The
// text field is typed into its edit box, whose caret the X server's screenshot shows; a check
// box and a radio button are clicked, a combo box's entry is chosen from its list and a list
// box stepped with the arrow keys; the saved document holds the values qpdf reads back. The
// layouts' pictures are checked on the X server's screenshots too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bitmap_test_util.h"
#include "clipboard.h"
#include "controls.h"
#include "golden_png.h"
#include "menus.h"
#include "minimal_pdf.h"
#include "offscreen_view.h"
#include "pdf_viewer_kind.h"
#include "qpdf_fields.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rspdfium.h"
#include "rspdfviewer.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace pdf_forms_x_test {

using namespace rs;
using namespace rs::test;

constexpr TRSInteractionTool kViewerKey{61};
constexpr const char* kChildVar = "RS_PDF_FORMS_X_CHILD";

// A page with a text field, a check box, a radio group of two buttons, a combo box and a list
// box, written by hand (widgets with their own appearances where the engine draws them).
std::vector<uint8_t> FieldsPdf() {
    const std::string on = "q 0 g 4 4 12 12 re f Q";
    const std::string da = "/DA (/Helv 12 Tf 0 g) /P 3 0 R /F 4";
    return MakePdfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] "
        "/DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 11 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 9 0 R 10 0 R 7 0 R 8 0 R] "
        ">>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 250 220 272] /V () " + da + " >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [20 210 40 230] /V /Off /AS /Off "
        "/AP << /N << /Yes 12 0 R /Off 13 0 R >> >> /P 3 0 R /F 4 >>",
        "<< /FT /Btn /Ff 49152 /T (size) /V /Off /Kids [9 0 R 10 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (colour) /Opt [(Red) (Green) (Blue)] /V "
        "(Red) "
        "/Rect [20 130 160 150] " +
            da + " >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /T (fruit) /Opt [(Apple) (Pear) (Plum)] /V (Apple) "
        "/Rect [180 90 280 150] " +
            da + " >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [20 170 40 190] /AS /Off "
        "/AP << /N << /S 12 0 R /Off 13 0 R >> >> /P 3 0 R /F 4 >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [60 170 80 190] /AS /Off "
        "/AP << /N << /L 12 0 R /Off 13 0 R >> >> /P 3 0 R /F 4 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length " + std::to_string(on.size()) +
            " >>\nstream\n" + on + "\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
    });
}

class PdfFormsX : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
        RegisterPdfViewerKind(kViewerKey);
        v = TopLeftView(400, 320);
        v->SetBackground(ToColor(0x404040));
        v->OnUserInteraction = [this](TObject*, TRSUserInteractionEvent E, int32_t) { Events.push_back(E); };
        pdf = PdfViewerOf(*v, kViewerKey);
        ASSERT_NE(pdf, nullptr);
        pdf->SetEnabled(true);
        const std::vector<uint8_t> bytes = FieldsPdf();
        TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(0);
        pdf->LoadFromStream(s);
        pdf->SetAllowFormEditing(true);
        v->SetZoom(100);
        v->SetViewXY(0, 0);
    }
    void TearDown() override {
        v.reset();
        UnregisterInteractionToolKind(kViewerKey);
    }
    int Count(TRSUserInteractionEvent E) const {
        int n = 0;
        for (auto e : Events)
            n += e == E;
        return n;
    }
    // The client point of a page point (y upwards on the page).
    TPoint At(double X, double Y) {
        const TRect r = pdf->PageToScrRect(TDRect{X, Y, X, Y});
        return TPoint{r.Left, r.Top};
    }
    std::unique_ptr<TRastrumView> v;
    TRSPdfViewerInteraction* pdf = nullptr;
    std::vector<TRSUserInteractionEvent> Events;
};

// The child run itself (registered only under the virtual display).
TEST(PdfFormsXRun, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool", "import", "qpdf");
    RerunUnderXvfb("PdfFormsXXChild.*", kChildVar, "-screen 0 1280x1024x24",
                   {{"QT_STYLE_OVERRIDE", "Fusion"}, {"QT_SCALE_FACTOR", "1"}});
}

// The longest run of dark pixels down column X of Shot between rows Top and Bottom.
int DarkRun(TRSBitmap& Shot, int32_t X, int32_t Top, int32_t Bottom) {
    int best = 0, run = 0;
    for (int32_t y = Top; y < Bottom; ++y) {
        const auto* p = static_cast<const uint8_t*>(Shot.GetScanLine(y)) + 3 * X;
        run = p[0] < 96 && p[1] < 96 && p[2] < 96 ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

RS_XVFB_CHILD_TEST_F(PdfFormsX, TypeClickChooseAndSave, "RS_PDF_FORMS_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import", "qpdf");
    // A caret that does not blink is in every screenshot.
    SetCaretBlinkTime(0);
    EXPECT_EQ(GetCaretBlinkTime(), 0u);
    auto oldBoard = SetClipboard(CreateQtClipboard());
    v->Show();
    v->Update();
    ProcessGuiEvents(200);
    ASSERT_NE(v->WindowId(), 0u);
    const std::string win = std::to_string(v->WindowId());
    const auto xdo = [](std::vector<std::string> Args) { Xdo(std::move(Args), 150); };
    const auto click = [&](TPoint P) {
        xdo({"mousemove", "--window", win, std::to_string(P.X), std::to_string(P.Y)});
        xdo({"click", "1"});
    };
    TempDir dir;
    const auto shot = [&](const std::string& Name, TRSBitmap& B) {
        ProcessGuiEvents(150);
        const std::string file = dir.File(Name + ".ppm");
        ASSERT_EQ(RunTool({"import", "-window", win, "-depth", "8", "PPM:" + file}), 0);
        ASSERT_TRUE(ReadPPM(file, B));
    };
    xdo({"windowfocus", "--sync", win});

    // The text field: a click puts its edit box over it, with the focus.
    click(At(30, 260));
    ASSERT_TRUE(pdf->FormFieldFocused());
    TEdit* ed = pdf->FieldEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->Visible());
    EXPECT_TRUE(ed->Focused());
    const TPoint tl = At(20, 272), br = At(220, 250);
    EXPECT_EQ(ed->BoundsRect(), (TRect{tl.X, tl.Y, br.X, br.Y}));
    xdo({"type", "--delay", "30", "Ann"});
    EXPECT_EQ(ed->Text(), "Ann");
    // A space is an action only; a letter changes the field too.
    Events.clear();
    xdo({"type", " "});
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfAction), 1);
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfFieldChanged), 0);
    Events.clear();
    xdo({"type", "L"});
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfAction), 1);
    EXPECT_EQ(Count(TRSUserInteractionEvent::rsiPdfFieldChanged), 1);
    xdo({"type", "--delay", "30", "ee"});
    EXPECT_EQ(ed->Text(), "Ann Lee");

    // The caret stands right of the text: a dark stroke most of the box high there, which
    // the field drawn by the engine (after Escape) does not have.
    TRSBitmap typing, done;
    shot("typing", typing);
    const int32_t end = ed->Left() + ed->TextWidth("Ann Lee");
    const int32_t height = ed->Height();
    auto caretRun = [&](TRSBitmap& B) {
        int best = 0;
        for (int32_t x = end - 1; x <= end + 8; ++x)
            best = std::max(best, DarkRun(B, x, ed->Top(), ed->Top() + height));
        return best;
    };
    EXPECT_GE(caretRun(typing), height / 2);
    ExpectFileMatchesGolden(dir.File("typing.ppm"), "pdf/viewer_form_typing_x.png");

    // Ctrl+C copies nothing with the view's shortcuts off, the field's text with them on.
    {
        ASSERT_TRUE(Clipboard().Open());
        TClipboardCloser c(Clipboard());
        Clipboard().Clear();
        Clipboard().SetData(CF_UNICODETEXT, {'o', 'l', 'd'});
    }
    const auto board = [] {
        std::vector<uint8_t> d;
        if (!Clipboard().Open())
            return std::string("(clipboard busy)");
        TClipboardCloser c(Clipboard());
        Clipboard().GetData(CF_UNICODETEXT, d);
        return std::string(d.begin(), d.end());
    };
    v->SetKeyboardShortcuts(false);
    xdo({"key", "ctrl+a"});
    xdo({"key", "ctrl+c"});
    EXPECT_EQ(board(), "old");
    v->SetKeyboardShortcuts(true);
    xdo({"key", "ctrl+c"});
    EXPECT_EQ(board(), "Ann Lee");
    EXPECT_EQ(ed->Text(), "Ann Lee");

    // Escape ends the edit: the box goes, the engine draws the value.
    xdo({"key", "Escape"});
    EXPECT_FALSE(ed->Visible());
    EXPECT_EQ(pdf->FieldEditor(), nullptr);
    EXPECT_FALSE(pdf->FormFieldFocused());
    shot("done", done);
    EXPECT_LT(caretRun(done), height / 2);

    // The check box and the second radio button are clicked.
    click(At(30, 220));
    click(At(70, 180));
    // The combo box's list opens below it; the second entry is chosen with the keys.
    click(At(30, 140));
    ASSERT_NE(pdf->ChoicePopup(), nullptr);
    ProcessGuiEvents(200);
    EXPECT_TRUE(pdf->ChoicePopup()->IsShowing());
    xdo({"key", "Down"});
    xdo({"key", "Down"});
    xdo({"key", "Return"});
    EXPECT_FALSE(pdf->ChoicePopup()->IsShowing());
    // The list box steps down to its last entry with the arrow keys.
    click(At(200, 140));
    xdo({"key", "Down"});
    xdo({"key", "Down"});

    const std::string file = dir.File("filled.pdf");
    pdf->SaveToFile(file);
    EXPECT_EQ(QpdfFieldValues(file),
              "name=\"u:Ann "
              "Lee\"\nagree=\"/Yes\"\nsize=\"/L\"\nsize=\"/L\"\ncolour=\"u:Green\"\nfruit=\"u:Plum\"\n");
    ASSERT_EQ(RunTool({"qpdf", "--check", file}), 0);
    SetClipboard(std::move(oldBoard));
}

// The single and the continuous layout on a shown window: the X server's screenshots are
// the pictures looked at for the view's own drawing.
RS_XVFB_CHILD_TEST_F(PdfFormsX, LayoutsOnTheXServer, "RS_PDF_FORMS_X_CHILD") {
    RS_REQUIRE_TOOLS("import");
    v->SetBounds(0, 0, 300, 400);
    v->Show();
    TempDir dir;
    const auto shotMatches = [&](const std::string& Golden) {
        v->InvalidateClient();
        ProcessGuiEvents(300);
        const std::string file = dir.File("shot.ppm");
        ASSERT_EQ(RunTool({"import", "-window", std::to_string(v->WindowId()), "-depth", "8", "PPM:" + file}),
                  0);
        ExpectFileMatchesGolden(file, Golden);
    };
    pdf->LoadFromFile(std::string(RS_TEST_DATA) + "/pdf/gs_3pages.pdf");
    v->SetImageHorizAlignment(TRSHAlign::rshCenter);
    v->SetImageVertAlignment(TRSVAlign::rsvCenter);
    v->SetZoom(40);
    shotMatches("pdf/viewer_single.png");
    pdf->LoadFromFile(std::string(RS_TEST_DATA) + "/pdf/gs_6pages.pdf");
    pdf->SetShowAllPages(true);
    pdf->SetPageFrameColor(ToColor(0xC0C0C0));
    v->SetZoom(30);
    v->SetViewXY(0, 200);
    shotMatches("pdf/viewer_continuous.png");
}

} // namespace pdf_forms_x_test
