// Layers through the clipboard between two views: copied from one, pasted as layers into
// the other, pasted twice, cut with and without the option that prevents removing layers.
// The same runs again under a virtual X display through the desktop's clipboard.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "clipboard.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsclipimage.h"
#include "rscodecs_register.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "xvfb_rerun.h"

namespace rs {
namespace layer_clipboard_test {

constexpr TRGB kRed{.b = 0, .g = 0, .r = 255};
constexpr TRGB kBlue{.b = 255, .g = 0, .r = 0};

class LayerClipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
        EnsureGuiApplication();
        previous = SetClipboard(CreateQtClipboard());
    }
    void TearDown() override { SetClipboard(std::move(previous)); }
    static std::unique_ptr<TRastrumView> View() {
        auto v = test::OffscreenView(120, 100);
        v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(clWhite));
        v->SetImageHorizAlignment(TRSHAlign::rshLeft);
        v->SetImageVertAlignment(TRSVAlign::rsvTop);
        v->Update();
        return v;
    }
    // A view with two selected image layers: red 30 x 20 at (10, 10) and a half-transparent
    // blue 20 x 20 at (50, 30), the blue one current.
    static std::unique_ptr<TRastrumView> Source() {
        auto v = View();
        for (int32_t k = 0; k < 2; ++k) {
            auto l = std::make_unique<TRSImageLayer>(v.get(), k == 0 ? 30 : 20, 20);
            TRSBitmap* b = l->Bitmap();
            for (int32_t y = 0; y < b->Height(); ++y)
                for (int32_t x = 0; x < b->Width(); ++x)
                    b->SetPixels(x, y, k == 0 ? kRed : kBlue);
            if (k == 1)
                b->AlphaFill(128, false);
            l->SetPosX(k == 0 ? 10 : 50);
            l->SetPosY(k == 0 ? 10 : 30);
            l->SetRS_SelectedEx(true);
            v->LayersAdd(std::move(l));
        }
        v->SetLayersCurrentEx(2, false, false, true);
        return v;
    }
    static TRastrumProc& Proc(TRastrumView& V) { return dynamic_cast<TRastrumProc&>(V.Proc()); }
    static std::vector<uint8_t> Shown(TRastrumView& V) {
        TRSBitmap b = test::ComposeView(V, 120, 100);
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x) {
                const TRGB c = b.GetPixels(x, y);
                out.insert(out.end(), {c.r, c.g, c.b});
            }
        return out;
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    std::unique_ptr<TClipboard> previous;
};

TEST_F(LayerClipboard, CopiedLayersPasteAsLayersIntoAnotherView) {
    auto a = Source();
    ASSERT_TRUE(Proc(*a).CanCopyToClipboard(TRSCopyPasteType::rscpLayer));
    ASSERT_TRUE(Proc(*a).CopyToClipboard(TRSCopyPasteType::rscpLayer));
    ProcessGuiEvents(50);
    // Other programs get the current layer's picture beside the layers.
    EXPECT_TRUE(Clipboard().HasFormat(CF_DIB));
    EXPECT_TRUE(Clipboard().HasFormat(RastrumLayerClipboardFormat()));

    auto b = View();
    ASSERT_TRUE(Proc(*b).CanPasteFromClipboard(TRSCopyPasteType::rscpLayer, false));
    ASSERT_TRUE(Proc(*b).PasteFromClipboard(TRSCopyPasteType::rscpLayer, false, false, false));
    ASSERT_EQ(b->LayersCount(), 3);
    EXPECT_EQ(b->LayersCurrent(), 2);
    for (int32_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        TRSLayer* x = a->GetLayer(i);
        TRSLayer* y = b->GetLayer(i);
        EXPECT_EQ(y->PosX(), x->PosX());
        EXPECT_EQ(y->PosY(), x->PosY());
        EXPECT_EQ(y->Width(), x->Width());
        EXPECT_EQ(y->Height(), x->Height());
    }
    EXPECT_EQ(b->GetLayer(2)->Bitmap()->GetAlpha(3, 3), 128);
    EXPECT_EQ(Shown(*b), Shown(*a));

    // Pasted again through the automatic scope (layers come first): two more layers, every
    // layer with its own identity.
    ASSERT_TRUE(Proc(*b).PasteFromClipboard(TRSCopyPasteType::rscpAuto, false, false, false));
    ASSERT_EQ(b->LayersCount(), 5);
    std::set<uint64_t> ids;
    for (int32_t i = 0; i < b->LayersCount(); ++i)
        ids.insert(b->LayerIdentity(i));
    EXPECT_EQ(ids.size(), 5u);
}

TEST_F(LayerClipboard, CutRemovesTheLayersUnlessPrevented) {
    for (const bool prevent : {true, false}) {
        SCOPED_TRACE(prevent);
        auto a = Source();
        TRSLayerOptions o = a->LayerOptions();
        if (prevent)
            o.Include(TRSLayerOption::loPreventLayerDelete);
        a->SetLayerOptions(o);
        const std::vector<uint8_t> before = Shown(*a);
        ASSERT_TRUE(Proc(*a).CutToClipboard(TRSCopyPasteType::rscpLayer, false, false));
        EXPECT_EQ(a->LayersCount(), prevent ? 3 : 1);
        if (prevent) {
            EXPECT_EQ(Shown(*a), before);
        }
        // The copy happened either way.
        auto b = View();
        EXPECT_EQ(Proc(*b).PasteFromClipboard_Layer(), 2);
        EXPECT_EQ(Shown(*b), before);
    }
}

// A cut removes the selected layers as removing layers does: a selected background goes
// too unless it is protected (cleared to 1 x 1 white, having no image layer above it), and
// one undo step brings every layer back.
TEST_F(LayerClipboard, CutRemovesAsTheLayerRemovalDoes) {
    struct TCase {
        const char* Name;
        bool BackgroundSelected, Protect;
        int32_t BackgroundWidth; // afterwards
    } cases[] = {
        {"background not selected", false, false, 100},
        {"background protected", true, true, 100},
        {"background selected", true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto a = Source();
        TRSLayerOptions o = a->LayerOptions();
        if (c.Protect)
            o.Include(TRSLayerOption::loProtectBackground);
        a->SetLayerOptions(o);
        a->GetLayer(0)->SetRS_SelectedEx(c.BackgroundSelected);
        auto& proc = Proc(*a);
        proc.ClearAllUndo();
        const std::vector<uint8_t> before = Shown(*a);
        int32_t removed = 0;
        a->OnLayerNotifyEx = [&removed](TObject*, int32_t, TRSLayerEvent E) {
            if (E == TRSLayerEvent::rslRemoved)
                ++removed;
        };
        ASSERT_TRUE(proc.CutToClipboard(TRSCopyPasteType::rscpLayer, false, false));
        a->OnLayerNotifyEx = nullptr;
        EXPECT_EQ(a->LayersCount(), 1);
        EXPECT_EQ(a->GetLayer(0)->Bitmap()->Width(), c.BackgroundWidth);
        EXPECT_EQ(a->LayersCurrent(), 0);
        EXPECT_EQ(removed, 1);
        EXPECT_EQ(proc.UndoCount(), 1);
        proc.Undo(true);
        EXPECT_EQ(a->LayersCount(), 3);
        EXPECT_EQ(Shown(*a), before);
    }
}

// A delete-only cut copies nothing and removes the selected layers under one undo entry
// captioned "Cut" (for a cut that copies as well as for one that only deletes), which brings
// every layer back.
TEST_F(LayerClipboard, DeleteOnlyCutRecordsItsUndoAsCut) {
    for (const bool deleteOnly : {true, false}) {
        SCOPED_TRACE(deleteOnly);
        TRSBitmap img;
        img.Allocate(4, 3, TRSPixelFormat::rs24RGB);
        ASSERT_TRUE(TRastrumProc::CreateFromBitmap(&img)->CopyToClipboard(TRSCopyPasteType::rscpFullImage));
        auto a = Source();
        auto& proc = Proc(*a);
        proc.ClearAllUndo();
        const std::vector<uint8_t> before = Shown(*a);
        ASSERT_TRUE(proc.CutToClipboard(TRSCopyPasteType::rscpLayer, false, deleteOnly));
        EXPECT_EQ(a->LayersCount(), 1);
        ASSERT_EQ(proc.UndoCount(), 1);
        EXPECT_EQ(proc.UndoCaptions(0), "Cut");
        // Only the cut that copies leaves layers on the clipboard.
        EXPECT_EQ(Proc(*View()).CanPasteFromClipboard(TRSCopyPasteType::rscpLayer, false), !deleteOnly);
        proc.Undo(true);
        EXPECT_EQ(a->LayersCount(), 3);
        EXPECT_EQ(Shown(*a), before);
    }
}

TEST_F(LayerClipboard, AnImageOnTheClipboardBecomesOneNewLayer) {
    TRSBitmap img;
    img.Allocate(7, 5, TRSPixelFormat::rs24RGB);
    img.Fill(static_cast<double>(ToColor(0x0000FF)));
    ASSERT_TRUE(TRastrumProc::CreateFromBitmap(&img)->CopyToClipboard(TRSCopyPasteType::rscpFullImage));
    auto b = View();
    EXPECT_FALSE(Proc(*b).CanPasteFromClipboard(TRSCopyPasteType::rscpLayer, false));
    EXPECT_EQ(b->LayersCreateFromClipboard(), 1);
    ASSERT_EQ(b->LayersCount(), 2);
    EXPECT_EQ(b->GetLayer(1)->Bitmap()->Width(), 7);
    EXPECT_EQ(b->GetLayer(1)->Bitmap()->GetPixels(2, 2), kRed);
    // A view without selected layers copies no layers.
    EXPECT_FALSE(Proc(*View()).CopyToClipboard(TRSCopyPasteType::rscpLayer));
}

// The image's resolution as the view contract gives it, which the copy to the clipboard
// carries: the view's own, not the settings' default.
TEST_F(LayerClipboard, TheCopyCarriesTheImagesResolution) {
    auto v = View();
    v->IO().Params().SetDpiX(240);
    v->IO().Params().SetDpiY(120);
    const IRSView& contract = *v;
    EXPECT_EQ(contract.DpiX(), 240);
    EXPECT_EQ(contract.DpiY(), 120);
    EXPECT_EQ(Proc(*v).ClipboardDpiX(), 240);
    EXPECT_EQ(Proc(*v).ClipboardDpiY(), 120);
}

TEST(LayerClipboardOnX, UnderAVirtualDisplay) {
    test::RerunUnderXvfb("LayerClipboard.*", "RS_LAYERCLIP_CHILD_RUN", "-screen 0 640x480x24");
}

} // namespace layer_clipboard_test
} // namespace rs
