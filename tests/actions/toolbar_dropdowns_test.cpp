// The button parts of a view toolbar's drop-down buttons run their commands on the attached
// view and tell the view (its OnActionExecute with the button's ID): the colour adjustments
// open the effects dialog with the colour pages, the new-layer button adds the image file
// chosen in the open dialog on top, the PDF rotation button steps through the four rotations.
// The PDF buttons are enabled only while a document is shown, and the "Add Layers" modes and
// "Edit Layers" are made with their companions (AllowEditing).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "forms.h"
#include "offscreen_view.h"
#include "pdf_viewer_kind.h"
#include "qtapp.h"
#include "rastrumproc.h"
#include "required_tool.h"
#include "richedit.h"
#include "rscommands.h"
#include "rspdfium.h"
#include "rspdfviewer.h"
#include "rsproc_register.h"
#include "rssettings.h"
#include "rsviewtools_register.h"
#include "rsxactions.h"
#include "rsxactions_modes.h"
#include "rsxactionslayers.h"
#include "rsxtoolbars.h"
#include "scripted_file_dialog.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "toolbar_button_of.h"

namespace toolbar_dropdowns_test {

using namespace rs;
using B = TRastrumViewButton;

constexpr TRSInteractionTool kViewerKey{63};

// A shown form with a 320 x 200 view showing a white picture and a toolbar of Buttons for it.
struct Window {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    std::unique_ptr<TRastrumView> View = test::OffscreenView(320, 200);
    std::unique_ptr<TRastrumViewToolbar> Bar;
    std::vector<int32_t> Told; // the IDs the view's OnActionExecute heard

    explicit Window(const TRastrumViewButtons& Buttons) {
        Form->SetBounds(0, 0, 900, 300);
        View->SetParent(Form.get());
        View->RSBitmap()->Allocate(320, 200, clWhite, 255);
        View->Update();
        View->OnActionExecute = [this](TObject*, TObject*, int32_t ID) { Told.push_back(ID); };
        Form->Show();
        Bar = std::make_unique<TRastrumViewToolbar>(Form.get());
        Bar->SetParent(Form.get());
        Bar->SetAttachedRastrumView(View.get());
        Bar->SetButtons(Buttons);
    }
    ~Window() {
        Bar.reset();
        View.reset();
    }
    TToolButton* Button(int32_t ID) const { return test::ToolbarButtonOf(*Bar, ID); }
};

// The components started (the codecs, the processing component and its rows) for each test.
class ToolbarDropDowns : public test::CodecsStarted {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        RegisterViewTools(); // the layer commands and the layer-creation tools
        test::CodecsStarted::SetUp();
    }
};

// Adjust Colors: the effects dialog with the colour pages, resizable, at its own size and
// place; the view hears of it whether the dialog was confirmed or not.
TEST_F(ToolbarDropDowns, AdjustColorsOpensTheEffectsDialogWithTheColourPages) {
    Window w({B::ivbImageEditColors});
    TToolButton* adjust = w.Button(1031);
    ASSERT_NE(adjust, nullptr);
    EXPECT_TRUE(adjust->Enabled());
    std::vector<TProcPreviewsRequest> asked;
    const TProcPreviewsDialog before = SetProcPreviewsDialog([&](TRastrumProc&, TProcPreviewsRequest& R) {
        asked.push_back(R);
        return false;
    });
    adjust->Click();
    SetProcPreviewsDialog(before);
    ASSERT_EQ(asked.size(), 1u);
    using enum TPreviewEffect;
    EXPECT_EQ(asked[0].Effects, (TPreviewEffects{peContrast, peHSV, peHSL, peRGB, peEqualize, peFFT, peGamma,
                                                 peAutoEnhance, peColorCurve, peLevels}));
    EXPECT_TRUE(asked[0].IsResizeable);
    EXPECT_EQ(
        std::vector<int32_t>({asked[0].FormWidth, asked[0].FormHeight, asked[0].FormLeft, asked[0].FormTop}),
        std::vector<int32_t>({-1, -1, -1, -1}));
    EXPECT_EQ(w.Told, std::vector<int32_t>{1031});
}

// New Layer: the file chosen in the I/O component's open dialog becomes a new image layer on
// top, at the picture's size; cancelled, nothing is added. A disabled view disables it.
TEST_F(ToolbarDropDowns, NewLayerAddsTheChosenFileOnTop) {
    RS_REQUIRE_TOOLS("convert");
    test::TempDir dir;
    const std::string picture = dir.File("patch.png");
    ASSERT_EQ(test::RunTool({"convert", "-size", "40x30", "xc:#20c040", picture}), 0);
    Window w({B::ivbLayersEdit});
    w.View->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
    TToolButton* add = w.Button(2003);
    ASSERT_NE(add, nullptr);
    test::ScriptedFileDialog dialog;
    const int32_t layers = w.View->LayersCount();

    add->Click(); // cancelled
    EXPECT_EQ(w.View->LayersCount(), layers);
    ASSERT_EQ(dialog.Requests.size(), 1u);
    EXPECT_FALSE(dialog.Requests[0].Save);
    dialog.Answers = {picture};
    add->Click();
    ASSERT_EQ(w.View->LayersCount(), layers + 1);
    TRSLayer* top = w.View->GetLayer(layers);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsImage());
    EXPECT_EQ(top->OriginalWidth(), 40);
    EXPECT_EQ(top->OriginalHeight(), 30);
    EXPECT_EQ(w.Told, (std::vector<int32_t>{2003, 2003}));

    w.View->SetEnabled(false);
    w.Bar->RefreshButtons(false);
    EXPECT_FALSE(add->Enabled());
}

// "Add Layers" and "Edit Layers" come with their companions: choosing shape layers from the
// drop-down, or Edit Layers, also turns on moving and resizing.
TEST_F(ToolbarDropDowns, LayerModesAreMadeWithTheirCompanions) {
    using ML = TRSMouseInteractLayerItems;
    Window w({B::ivbMouseLayerEditing});
    Application().SetMainForm(w.Form.get()); // the dispatch finds the view through the main window
    struct Reset {
        ~Reset() { Application().SetMainForm(nullptr); }
    } reset;
    TPopupMenu* menu = w.Bar->DropDownMenu(1019);
    ASSERT_NE(menu, nullptr);
    menu->OnPopup(menu);
    ASSERT_EQ(menu->Items().Count(), 6);
    // Second in the group: shape layers.
    w.View->SetMouseInteractLayers({});
    menu->Items().Items(1)->Click();
    ProcessGuiEvents(50);
    EXPECT_TRUE(w.View->MouseInteractLayers().Contains(ML::mlCreateShapeLayers));
    EXPECT_TRUE(w.View->MouseInteractLayers().Contains(ML::mlMoveLayers));
    EXPECT_TRUE(w.View->MouseInteractLayers().Contains(ML::mlResizeLayers));

    TToolButton* edit = w.Button(1018);
    ASSERT_NE(edit, nullptr);
    auto* action = dynamic_cast<TRastrumViewMouseInteractLayers*>(edit->Action());
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->AllowEditing());
}

// The retouch drop-down is down for the retouch tools and for the background eraser (the
// brush with the smart eraser fill), not for the plain brush.
TEST_F(ToolbarDropDowns, RetouchIsDownForTheBackgroundEraser) {
    Window w({B::ivbImageEditTools});
    TToolButton* retouch = w.Button(1041);
    ASSERT_NE(retouch, nullptr);
    for (const auto& [tool, down] :
         {std::pair{"TRastrumViewBackgroundEraserTool", true}, std::pair{"TRastrumViewBrushTool", false},
          std::pair{"TRastrumViewSmudgeTool", true}}) {
        auto action = NewModeAction(tool, nullptr);
        ASSERT_NE(action, nullptr) << tool;
        action->ExecuteTarget(w.View.get());
        w.Bar->RefreshButtons(false);
        EXPECT_EQ(retouch->Down(), down) << tool;
    }
}

// The PDF drop-downs: enabled with the viewer's document on an enabled view; the rotation
// button steps the view's rotation through its four values and back to the first (a disabled
// view turns nothing); the selection drop-down is down in the PDF selection modes.
TEST_F(ToolbarDropDowns, PdfRotationStepsThroughTheFourAndWraps) {
    using MI = TRSMouseInteractItems;
    using R = TRSPdfPageRotation;
    RegisterPdfEngine();
    ASSERT_TRUE(CheckPdfiumAvailable(true));
    test::RegisterPdfViewerKind(kViewerKey);
    struct Unregister {
        ~Unregister() { UnregisterInteractionToolKind(kViewerKey); }
    } unregister;
    test::TempDir dir;
    const std::string file = dir.File("one.pdf");
    {
        TRichEditBox box;
        box.SetText("A");
        ASSERT_TRUE(box.WritePDF(file));
    }
    Window w({B::ivbImageZoom, B::ivbMouseSelect});
    TRSPdfViewerInteraction* pdf = PdfViewerOf(*w.View, kViewerKey);
    ASSERT_NE(pdf, nullptr);
    pdf->SetEnabled(true);
    pdf->LoadFromFile(file);
    ASSERT_TRUE(pdf->DocValid());
    w.Bar->RefreshButtons(true);
    TToolButton* rotate = w.Button(1502);
    TToolButton* select = w.Button(1500);
    ASSERT_NE(rotate, nullptr);
    ASSERT_NE(select, nullptr);
    EXPECT_TRUE(rotate->Enabled());
    EXPECT_TRUE(select->Enabled());
    std::vector<R> seen;
    for (int i = 0; i < 4; ++i) {
        rotate->Click();
        seen.push_back(pdf->ViewRotation());
    }
    EXPECT_EQ(seen, (std::vector<R>{R::rspr90Clockwise, R::rspr180, R::rspr270Clockwise, R::rsprNormal}));
    EXPECT_EQ(w.Told, (std::vector<int32_t>{1502, 1502, 1502, 1502}));

    for (const auto& [mode, down] : {std::pair{MI::miPdfSelectRgn, true}, std::pair{MI::miSelectZoom, true},
                                     std::pair{MI::miZoom, false}}) {
        w.View->SetMouseInteractGeneral(TRSMouseInteract{mode});
        w.Bar->RefreshButtons(false);
        EXPECT_EQ(select->Down(), down) << static_cast<int>(mode);
    }
    // A disabled view disables both and turns nothing.
    w.View->SetEnabled(false);
    w.Bar->RefreshButtons(false);
    EXPECT_FALSE(rotate->Enabled());
    EXPECT_FALSE(select->Enabled());
    rotate->Click();
    EXPECT_EQ(pdf->ViewRotation(), R::rsprNormal);
}

} // namespace toolbar_dropdowns_test
