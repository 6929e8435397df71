// The image view's layer keys where another part of the view owns the key, met through real
// key events: with a document shown in the PDF viewer and its text selected, Ctrl+C leaves the
// text on the clipboard (offscreen through Qt's test input, and under a virtual X display with
// xdotool, read back by another program with xclip); Delete while the layer points tool holds a
// polyline's point removes that point and no layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "clipboard.h"
#include "codecs_started.h"
#include "file_util.h"
#include "forms.h"
#include "offscreen_view.h"
#include "qt_input.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rspdfium.h"
#include "rspdfviewer.h"
#include "rspdfwrite_register.h"
#include "rsproc_register.h"
#include "rsviewtools_keys.h"
#include "rsviewtools_register.h"
#include "rsxlayerpoints.h"
#include "rsxlayers.h"
#include "rsxlayers_polyline.h"
#include "run_serving.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs::layer_key_guards_test {

using enum TRSMouseInteractLayerItems;

std::string ThreePages() {
    return std::string(RS_TEST_DATA) + "/pdf/gs_3pages.pdf";
}

// The clipboard's text, "" without any.
std::string ClipboardText() {
    TClipboard& board = Clipboard();
    if (!board.Open())
        return {};
    std::vector<uint8_t> data;
    if (!board.GetData(CF_UNICODETEXT, data))
        board.GetData(CF_TEXT, data);
    board.Close();
    return std::string(data.begin(), data.end());
}

bool ClipboardHoldsAPicture() {
    return Clipboard().HasFormat(CF_DIB) || Clipboard().HasFormat(CF_BITMAP);
}

class LayerKeyGuards : public test::CodecsStarted {
  protected:
    void SetUp() override {
        EnsureGuiApplication();
        RegisterProcessingUnit();
        RegisterPDFWriteUnit(); // PDF files through the I/O component
        CodecsStarted::SetUp();
        RegisterViewTools();
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
        RegisterPdfViewer(rsitPdfViewer);
        form = std::make_unique<TForm>();
        form->SetCaption("Layer keys under test");
        form->SetBounds(0, 0, 400, 300);
        v = TRastrumView::Create().release();
        form->InsertComponent(v);
        v->SetParent(form.get());
        v->SetBorderStyle(TBorderStyle::bsNone);
        v->SetScrollBars(TScrollStyle::ssNone);
        v->SetImageHorizAlignment(TRSHAlign::rshLeft);
        v->SetImageVertAlignment(TRSVAlign::rsvTop);
        v->SetBounds(0, 0, 400, 300);
        TRSLayerOptions o = v->LayerOptions();
        o.Include(TRSLayerOption::loKeyboardShortcuts);
        v->SetLayerOptions(o);
    }
    void TearDown() override {
        form.reset();
        for (const TRSInteractionToolKind* k : InteractionToolKinds())
            RegisterUserInteraction(k->Tool, nullptr);
        CodecsStarted::TearDown();
    }
    // The three-page document opened in the switched-on viewer, all of its first page's text
    // selected.
    TRSPdfViewerInteraction& ShowDocumentWithTextSelected() {
        TRSPdfViewerInteraction* pdf = PdfViewerOf(*v, rsitPdfViewer);
        EXPECT_NE(pdf, nullptr);
        pdf->SetEnabled(true);
        EXPECT_TRUE(v->IO().LoadFromFile(ThreePages(), false));
        EXPECT_EQ(pdf->PageCount(), 3);
        // The shown page as the view's picture too, as the I/O component's load leaves it.
        v->SyncPdfViewerToBitmap(72, 72);
        EXPECT_GT(v->RSBitmap()->Width(), 1);
        pdf->SelectAll();
        EXPECT_TRUE(v->MouseInteractGeneral().Contains(TRSMouseInteractItems::miPdfSelectText));
        return *pdf;
    }

    std::unique_ptr<TForm> form;
    TRastrumView* v = nullptr; // the form's
};

// Ctrl+C typed on the view with the document's text selected: the clipboard holds that text,
// not the page as a picture. Without the viewer the same key copies the image, as before.
TEST_F(LayerKeyGuards, CtrlCWithTheViewerOnLeavesTheSelectedText) {
    form->Show();
    ProcessGuiEvents(50);
    ShowDocumentWithTextSelected();
    ASSERT_TRUE(Clipboard().Open());
    Clipboard().Clear();
    Clipboard().Close();
    test::QtKeyChord(*v, vkC, true);
    ProcessGuiEvents(20);
    const std::string text = ClipboardText();
    EXPECT_NE(text.find("The quick brown fox"), std::string::npos) << text;
    EXPECT_FALSE(ClipboardHoldsAPicture());

    // The viewer off, the view's own picture: the layer key copies the image.
    PdfViewerOf(*v, rsitPdfViewer)->SetEnabled(false);
    v->RSBitmap()->Allocate(60, 40, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(0x0000FF00));
    v->Update();
    test::QtKeyChord(*v, vkC, true);
    ProcessGuiEvents(20);
    EXPECT_TRUE(ClipboardHoldsAPicture());
}

// A polyline's point held down by the layer points tool (a real press on it), then Delete:
// the point goes and every layer stays. Without the tool busy, Delete removes the selected
// layer.
TEST_F(LayerKeyGuards, DeleteWhileThePointsToolHoldsAPointKeepsTheLayers) {
    v->RSBitmap()->Allocate(360, 240, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(0.0);
    const int32_t index = v->LayersAdd(TRSLayerKind::rslkPolyline, 20, 20, 200, 150);
    auto* poly = dynamic_cast<TRSPolylineLayer*>(v->GetLayer(index));
    ASSERT_NE(poly, nullptr);
    poly->SetPoints(std::vector<TPoint>{{30, 30}, {150, 40}, {170, 150}, {60, 120}},
                    TRSPointBase::rspbBitmap);
    v->LayersDeselectAll();
    v->SetLayersCurrentEx(index, false, true, false);
    v->GetLayer(index)->SetSelected(true);
    v->SetMouseInteractLayers({mlEditLayerPoints});
    form->Show();
    ProcessGuiEvents(50);
    test::ComposeView(*v, 400, 300);
    ASSERT_EQ(v->LayersCount(), 2);
    ASSERT_EQ(poly->PointCount(), 4);

    const TPoint at = poly->GetPoint(1, TRSPointBase::rspbClientArea);
    test::QtMousePress(*v, TMouseButton::mbLeft, at);
    auto* tool = dynamic_cast<TRSLayerPointsInteraction*>(v->FindUserInteraction(rsitLayerPoints));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->Active()) << "the press did not reach the point at " << at.X << ", " << at.Y;
    test::QtKeyChord(*v, vkDelete, false);
    test::QtMouseRelease(*v, TMouseButton::mbLeft, at);
    ProcessGuiEvents(20);
    EXPECT_EQ(v->LayersCount(), 2);
    ASSERT_EQ(v->GetLayer(index), static_cast<TRSLayer*>(poly));
    EXPECT_EQ(poly->PointCount(), 3);

    // Nothing held: the same key removes the selected layer.
    ASSERT_FALSE(tool->Active());
    v->GetLayer(index)->SetSelected(true);
    test::QtKeyChord(*v, vkDelete, false);
    ProcessGuiEvents(20);
    EXPECT_EQ(v->LayersCount(), 1);
}

// ---- under a virtual X display, with the desktop's clipboard

TEST(LayerKeyGuardsXRun, CtrlCUnderXvfb) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "xclip", "timeout");
    test::RerunUnderXvfb("LayerKeyGuardsXXChild.*", "RS_LAYER_KEY_GUARDS_X_CHILD", "-screen 0 1024x768x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

class LayerKeyGuardsX : public LayerKeyGuards {
  protected:
    void SetUp() override {
        LayerKeyGuards::SetUp();
        fPrevious = SetClipboard(CreateQtClipboard());
    }
    void TearDown() override {
        SetClipboard(std::move(fPrevious));
        LayerKeyGuards::TearDown();
    }

  private:
    std::unique_ptr<TClipboard> fPrevious;
};

// Ctrl+C typed on the real keyboard: another program reads the selected text from the
// desktop's clipboard.
RS_XVFB_CHILD_TEST_F(LayerKeyGuardsX, CtrlCLeavesTheTextForOtherPrograms, "RS_LAYER_KEY_GUARDS_X_CHILD") {
    test::TempDir dir;
    form->Show();
    ProcessGuiEvents(300);
    ShowDocumentWithTextSelected();
    std::string out;
    ASSERT_EQ(test::RunToolCapture({"xdotool", "search", "--sync", "--name", "^Layer keys under test$"}, out),
              0);
    test::Xdo({"windowfocus", "--sync", out.substr(0, out.find('\n'))}, 200);
    v->SetFocus();
    ProcessGuiEvents(100);
    ASSERT_TRUE(v->Focused());
    test::Xdo({"key", "ctrl+c"}, 300);
    const std::string file = dir.File("clipboard.txt");
    ASSERT_EQ(test::RunServing({"xclip", "-selection", "clipboard", "-o"}, file), 0);
    const std::string text = test::ReadAll(file);
    EXPECT_NE(text.find("The quick brown fox"), std::string::npos) << text;
}

} // namespace rs::layer_key_guards_test
