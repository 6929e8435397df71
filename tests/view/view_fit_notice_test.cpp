// Fitting to one side and the ideal sizes, the first selected layer and the selection's grip
// style, the image-change notice reaching every enabled tool, the blurred live background,
// gathered invalidation, seeking frames and layers, the grid switch and the paint hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "forms.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsblur.h"
#include "rsproc_register.h"
#include "rsutils_fit.h"
#include "rsviewlutinfo.h"
#include "rsviewtools_keys.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "rsxuserinteractions.h"
#include "syscolors.h"

namespace rs {
namespace view_fit_notice_test {

// The codecs and the processing library started, as a program with views starts them.
class ViewStarted : public test::CodecsStarted {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        CodecsStarted::SetUp();
    }
};

using ViewFit = ViewStarted;
using ViewLiveBackground = ViewStarted;
using ViewNoticeRects = ViewStarted;
using ViewSeek = ViewStarted;
using ViewGrid = ViewStarted;
using ViewPaintHooks = ViewStarted;
using ViewCursor = ViewStarted;

// A view W x H without border over a 3000 x 2000 image; with Bars it is shown (the bars
// take room from the client), without it has no bars.
std::unique_ptr<TRastrumView> FitView(int32_t W, int32_t H, int32_t ImgW, int32_t ImgH, bool Bars) {
    if (!Bars) {
        auto v = test::OffscreenView(W, H);
        v->RSBitmap()->Allocate(ImgW, ImgH, TRSPixelFormat::rs24RGB);
        v->Update();
        return v;
    }
    auto v = TRastrumView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssBoth);
    v->SetBounds(0, 0, W, H);
    v->Show();
    ProcessGuiEvents(20);
    v->RSBitmap()->Allocate(ImgW, ImgH, TRSPixelFormat::rs24RGB);
    v->Update();
    ProcessGuiEvents(20);
    return v;
}

// The table of fitting to the width and to the height. Without bars the zoom is the client
// side over the image side; with bars, fitting to the height of a wide image brings up the
// horizontal bar, and the second step fits the image area left above it.
TEST_F(ViewFit, FitToWidthAndHeightTable) {
    const int32_t t = TRastrumView::ScrollBarThickness();
    struct TCase {
        int32_t W, H, ImgW, ImgH;
        bool Bars, ToHeight;
        double Zoom;
        bool HBar, VBar; // bars shown afterwards
    } cases[] = {
        {800, 600, 3000, 2000, false, false, 800.0 / 30, false, false},
        {800, 600, 3000, 2000, false, true, 600.0 / 20, false, false},
        {800, 600, 3000, 2000, true, false, 800.0 / 30, false, false},
        {800, 600, 3000, 2000, true, true, (600.0 - t) / 20, true, false},
        // A tall image: fitting to the width brings up the vertical bar.
        {800, 600, 2000, 3000, true, false, (800.0 - t) / 20, false, true},
        {800, 600, 2000, 3000, false, false, 800.0 / 20, false, false},
        {800, 600, 2000, 3000, false, true, 600.0 / 30, false, false},
    };
    std::printf("fit table (control W x H, image, bars, side): zoom, origin, offset, ideal sizes\n");
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.ImgW << "x" << c.ImgH << " bars " << c.Bars << " height " << c.ToHeight);
        auto v = FitView(c.W, c.H, c.ImgW, c.ImgH, c.Bars);
        if (c.ToHeight)
            v->FitToHeight();
        else
            v->FitToWidth();
        ProcessGuiEvents(20);
        EXPECT_DOUBLE_EQ(v->ZoomX(), c.Zoom);
        EXPECT_DOUBLE_EQ(v->ZoomY(), c.Zoom);
        if (c.Bars) {
            EXPECT_EQ(v->ScrollBarShown(TScrollBarKind::sbHorizontal), c.HBar);
            EXPECT_EQ(v->ScrollBarShown(TScrollBarKind::sbVertical), c.VBar);
        }
        // The fitted side fills the image area; the other is centred or scrolls from 0.
        const int32_t aw = v->ImageAreaWidth(), ah = v->ImageAreaHeight();
        const int32_t zw = RoundToInt32(c.ImgW * c.Zoom / 100), zh = RoundToInt32(c.ImgH * c.Zoom / 100);
        EXPECT_EQ(v->OffsetX(), zw < aw ? (aw - zw) / 2 : 0);
        EXPECT_EQ(v->OffsetY(), zh < ah ? (ah - zh) / 2 : 0);
        int32_t mx, my;
        v->GetMaxViewXY(mx, my);
        EXPECT_GE(v->ViewX(), 0);
        EXPECT_LE(v->ViewX(), mx);
        EXPECT_GE(v->ViewY(), 0);
        EXPECT_LE(v->ViewY(), my);
        // Ideal sizes: the zoomed layers plus one, plus the bars' room; the room fitting leaves.
        const int32_t icw = TruncToInt32(c.ImgW * c.Zoom / 100) + 1 + (c.Bars ? c.W - aw : 0);
        const int32_t ich = TruncToInt32(c.ImgH * c.Zoom / 100) + 1 + (c.Bars ? c.H - ah : 0);
        EXPECT_EQ(v->IdealComponentWidth(), icw);
        EXPECT_EQ(v->IdealComponentHeight(), ich);
        EXPECT_EQ(v->IdealImageWidth(), c.W);
        EXPECT_EQ(v->IdealImageHeight(), c.H);
        std::printf("  %dx%d %dx%d bars=%d %s: zoom %.4f view (%d,%d) offset (%d,%d) area %dx%d "
                    "ideal component %dx%d image %dx%d\n",
                    c.W, c.H, c.ImgW, c.ImgH, c.Bars, c.ToHeight ? "height" : "width", v->ZoomX(), v->ViewX(),
                    v->ViewY(), v->OffsetX(), v->OffsetY(), aw, ah, v->IdealComponentWidth(),
                    v->IdealComponentHeight(), v->IdealImageWidth(), v->IdealImageHeight());
    }
    // Layers below 2 pixels are not fitted.
    auto v = FitView(800, 600, 1, 1, false);
    v->FitToWidth();
    v->FitToHeight();
    EXPECT_EQ(v->ZoomX(), 100);
}

TEST_F(ViewFit, FirstSelectedLayerAndSelectionGripStyle) {
    auto v = test::ViewWithLayerBoxes({{10, 10, 30, 30}, {40, 10, 60, 30}, {10, 40, 30, 60}});
    // Nothing selected: the current layer.
    v->LayersDeselectAll();
    v->SetLayersCurrentEx(2, false, false, true);
    v->GetLayer(2)->SetSelected(false);
    EXPECT_EQ(v->FirstSelectedLayer(), v->GetLayer(2));
    // The first selected one from the bottom when the current one is not selected.
    v->GetLayer(1)->SetSelected(true);
    v->GetLayer(3)->SetSelected(true);
    EXPECT_EQ(v->FirstSelectedLayer(), v->GetLayer(1));
    // The current one wins when it is selected.
    v->GetLayer(2)->SetSelected(true);
    EXPECT_EQ(v->FirstSelectedLayer(), v->GetLayer(2));

    // The selection's grips, not the layers'.
    const TRSGripStyle layers = v->GetLayersGripStyle();
    v->SetSelectionGripStyle(clRed, clBlue, TBrushStyle::bsClear, 7, false, TRSGripShape::rsgsBox);
    TColor c1, c2;
    TBrushStyle bs;
    int32_t size;
    bool extended;
    TRSGripShape shape;
    v->GetSelectionGripStyle(c1, c2, bs, size, extended, shape);
    EXPECT_EQ(c1, clRed);
    EXPECT_EQ(c2, clBlue);
    EXPECT_EQ(bs, TBrushStyle::bsClear);
    EXPECT_EQ(size, 7);
    EXPECT_FALSE(extended);
    EXPECT_EQ(shape, TRSGripShape::rsgsBox);
    EXPECT_EQ(v->GetLayersGripStyle().Size, layers.Size);
    EXPECT_EQ(v->GetLayersGripStyle().Color, layers.Color);
    // The record form leaves ExtendedGrips alone.
    TRSGripStyle s;
    s.Size = 3;
    v->SetExtendedGrips(true);
    v->SetSelectionGripStyle(s);
    v->GetSelectionGripStyle(c1, c2, bs, size, extended, shape);
    EXPECT_EQ(size, 3);
    EXPECT_TRUE(extended);
}

// A tool that keeps image-derived state and counts the image-change notices it gets; it is
// registered through the tool registry as any tool above the view is.
class TImageStateTool : public TRSUserInteraction {
  public:
    TImageStateTool(TRastrumView* V, int32_t* Count) : TRSUserInteraction(V), fCount(Count) {}
    void ImageChanged() override {
        ++*fCount;
        TRSUserInteraction::ImageChanged();
    }
    bool HoldsLayerChanges() const override { return Holding; }
    bool Holding = false;

  private:
    int32_t* fCount;
};

class ViewNotice : public ViewStarted {
  protected:
    void SetUp() override {
        ViewStarted::SetUp();
        TRSInteractionToolKind kind;
        kind.Tool = kKey;
        kind.Name = "image state tool";
        kind.On = [](const TRSMouseModes& M) {
            return M.General.Contains(TRSMouseInteractItems::miAdjustBlackWhite);
        };
        RegisterInteractionToolKind(kind);
        RegisterUserInteraction(
            kKey, [this](TRastrumView* v) { return std::make_unique<TImageStateTool>(v, &fCount); });
    }
    void TearDown() override {
        UnregisterInteractionToolKind(kKey);
        ViewStarted::TearDown();
    }
    static constexpr TRSInteractionTool kKey{kFirstFreeToolKey + 7};
    int32_t fCount = 0;
};

TEST_F(ViewNotice, EveryImageChangeTellsEachEnabledToolOnce) {
    auto v = test::ViewWithLayerBoxes({{10, 10, 30, 30}});
    v->SetMouseInteractGeneral({TRSMouseInteractItems::miAdjustBlackWhite});
    auto* tool = static_cast<TImageStateTool*>(v->FindUserInteraction(kKey));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->Enabled());
    int32_t changes = 0;
    v->OnImageChange = [&](TObject*) { ++changes; };
    struct TStep {
        const char* Name;
        std::function<void(TRastrumView&)> Run;
    } steps[] = {
        {"the I/O source", [](TRastrumView& w) { w.ImageChange(0); }},
        {"the processing source", [](TRastrumView& w) { w.ImageChange(1); }},
        {"the view's own pixels", [](TRastrumView& w) { w.Clear(); }},
        {"a layer change", [](TRastrumView& w) { w.ImageChange(3); }},
        {"sizing all layers", [](TRastrumView& w) { w.LayersSizeAll(0.5, 0.5, false, false, false); }},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Name);
        fCount = changes = 0;
        s.Run(*v);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(fCount, changes);
    }
    // A disabled tool is not told.
    tool->SetEnabled(false);
    fCount = 0;
    v->ImageChange(2);
    EXPECT_EQ(fCount, 0);
    // A tool dragging out a layer holds the layer notices back (and only those).
    tool->SetEnabled(true);
    tool->Holding = true;
    fCount = changes = 0;
    v->ImageChange(3);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(fCount, 0);
    v->ImageChange(2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fCount, 1);
}

// A picture of flat blocks (sampling differences stay at their edges).
void PaintBlocks(TRSBitmap& B, int32_t W, int32_t H) {
    B.Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y) {
        auto* p = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            p[3 * x] = static_cast<uint8_t>(x < W / 2 ? 200 : 20);
            p[3 * x + 1] = static_cast<uint8_t>(y < H / 2 ? 40 : 180);
            p[3 * x + 2] = static_cast<uint8_t>((x / 40 + y / 40) % 2 ? 250 : 60);
        }
    }
}

// The live background is the image covering the control, centred, at three quarters over
// the background colour, blurred with radius 8: made here by the processing component's
// resampling and blur and compared.
TEST_F(ViewLiveBackground, EqualsTheImageCoveringTheControlBlurred) {
    auto v = test::OffscreenView(400, 300);
    v->SetBackground(static_cast<TColor>(0x306090));
    // Twice the size each way covers the control exactly, so both ways of sampling agree.
    PaintBlocks(*v->RSBitmap(), 200, 150);
    v->SetBackgroundStyle(TRSBackgroundStyle::rsbsBlurredImage);
    v->ImageChange(2);
    v->Update();
    const TRSBitmap* live = v->LiveBackground();
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(live->Width(), 400);
    ASSERT_EQ(live->Height(), 300);

    // Covering keeps the aspect and crops: 240 x 200 becomes 400 x 333, 16 rows cut at the top.
    const TRect crop = CalcFitImageRect(240, 200, 400, 300, 0, 0, true, true, true, true, 0, true);
    EXPECT_EQ(crop.Right - crop.Left, 400);
    EXPECT_EQ(crop.Bottom - crop.Top, 333);
    EXPECT_EQ(crop.Top, -16);
    // The same steps: cover 400 x 300, mix at 0.75 over the colour, blur.
    const TRect r = CalcFitImageRect(200, 150, 400, 300, 0, 0, true, true, true, true, 0, true);
    TRSBitmap big;
    PaintBlocks(big, 200, 150);
    auto proc = TRastrumProc::CreateFromBitmap(&big);
    proc->Resample(r.Right - r.Left, r.Bottom - r.Top, TResampleFilter::rfNone, false);
    TRSBitmap expected;
    expected.Allocate(400, 300, TRSPixelFormat::rs24RGB);
    const int32_t bg[3] = {0x30, 0x60, 0x90}; // the row order B, G, R of $306090 (R $90)
    for (int32_t y = 0; y < 300; ++y) {
        auto* d = static_cast<uint8_t*>(expected.GetScanLine(y));
        const auto* s = static_cast<const uint8_t*>(big.GetScanLine(y - r.Top));
        for (int32_t x = 0; x < 400; ++x)
            for (int c = 0; c < 3; ++c)
                // Three quarters of 255 is the weight 191; the mix rounds down.
                d[3 * x + c] = static_cast<uint8_t>(
                    bg[c] +
                    static_cast<int32_t>(std::floor((s[3 * (x - r.Left) + c] - bg[c]) * 191 / 256.0)));
    }
    auto blur = TRastrumProc::CreateFromBitmap(&expected);
    blur->Blur(8);
    int32_t worst = 0;
    int64_t off = 0;
    for (int32_t y = 0; y < 300; ++y) {
        const auto* a = static_cast<const uint8_t*>(const_cast<TRSBitmap*>(live)->GetScanLine(y));
        const auto* b = static_cast<const uint8_t*>(expected.GetScanLine(y));
        for (int32_t i = 0; i < 1200; ++i) {
            const int32_t d = std::abs(a[i] - b[i]);
            worst = std::max(worst, d);
            off += d > 1;
        }
    }
    std::printf("live background against the processing component: largest difference %d, "
                "%lld of 360000 samples differ by more than 1\n",
                worst, static_cast<long long>(off));
    EXPECT_LE(worst, 1);

    // The back buffer shows it around the image, and a new image makes it again.
    v->SetCenter(true);
    v->RSBitmap()->Allocate(100, 100, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(0.0);
    v->ImageChange(2);
    v->Update();
    v->PaintToEx(v->BackBufferRS(), nullptr, true, false);
    const auto* corner = static_cast<const uint8_t*>(v->BackBufferRS().GetScanLine(0));
    const auto* liveCorner =
        static_cast<const uint8_t*>(const_cast<TRSBitmap*>(v->LiveBackground())->GetScanLine(0));
    EXPECT_EQ(corner[0], liveCorner[0]);
    EXPECT_EQ(corner[2], liveCorner[2]);
    // A black image over the colour is darker than the colour itself.
    EXPECT_LT(liveCorner[2], 0x90);
    // No image: it stays empty.
    v->UpdateLiveBackground(nullptr);
    EXPECT_TRUE(v->LiveBackground()->IsEmpty());
}

TEST_F(ViewNoticeRects, PendingInvalidationIsGatheredAndEmptied) {
    auto v = test::OffscreenView(200, 100);
    struct TStep {
        TRect Rect;
        bool Reset;
        TRect After;
    } steps[] = {
        {{0, 5, 0, 9}, false, {0, 0, 0, 0}},         // left and right 0: ignored
        {{10, 20, 30, 40}, false, {10, 20, 30, 40}}, // the first is kept
        {{5, 30, 20, 60}, false, {5, 20, 30, 60}},   // united
        {{0, 0, 50, 10}, false, {0, 0, 50, 60}},     // a left of 0 with a right is taken
        {{1, 1, 2, 2}, true, {0, 0, 0, 0}},          // reset
        {{7, 8, 9, 10}, false, {7, 8, 9, 10}},
    };
    for (const TStep& s : steps) {
        v->AddToPendingInvalidateRect(s.Rect, s.Reset);
        const TRect p = v->PendingInvalidateRect();
        EXPECT_EQ(p.Left, s.After.Left);
        EXPECT_EQ(p.Top, s.After.Top);
        EXPECT_EQ(p.Right, s.After.Right);
        EXPECT_EQ(p.Bottom, s.After.Bottom);
    }
    v->InvalidatePendingRect();
    EXPECT_EQ(v->PendingInvalidateRect().Right, 0);
    v->InvalidatePendingRect(); // nothing gathered: nothing happens
}

TEST_F(ViewSeek, FramesOfAGifAndLayersOfAView) {
    auto v = test::OffscreenView(100, 100);
    ASSERT_TRUE(v->IO().LoadFromFile(std::string(RS_TEST_DATA) + "/gif/any-disposal.gif", false));
    ASSERT_EQ(v->IO().Params().ImageCount(), 5);
    std::vector<std::string> seeks;
    v->OnImageSeek = [&](TObject* Sender, TRSIOSeekDestination D, const std::string&, int32_t& NewIndex) {
        EXPECT_EQ(Sender, v.get());
        seeks.push_back(std::to_string(static_cast<int>(D)) + ">" + std::to_string(NewIndex));
    };
    using enum TRSIOSeekDestination;
    EXPECT_FALSE(v->CanSeek(rsioSeekFirst));
    EXPECT_FALSE(v->CanSeek(rsioSeekPrior));
    EXPECT_TRUE(v->CanSeek(rsioSeekNext));
    EXPECT_TRUE(v->CanSeek(rsioSeekLast));
    struct TStep {
        TRSIOSeekDestination D;
        int32_t Index;
    } steps[] = {{rsioSeekNext, 1},  {rsioSeekNext, 2},  {rsioSeekLast, 4}, {rsioSeekNext, 4},
                 {rsioSeekPrior, 3}, {rsioSeekFirst, 0}, {rsioSeekPrior, 0}};
    std::printf("seek over a 5-frame GIF:");
    for (const TStep& s : steps) {
        v->Seek(s.D);
        EXPECT_EQ(v->IO().Params().ImageIndex(), s.Index);
        std::printf(" %d", v->IO().Params().ImageIndex());
    }
    std::printf("\n");
    EXPECT_EQ(seeks.size(), std::size(steps));
    EXPECT_EQ(seeks.front(), "2>1");
    // The handler may change the index.
    v->OnImageSeek = [](TObject*, TRSIOSeekDestination, const std::string&, int32_t& NewIndex) {
        NewIndex = 3;
    };
    v->Seek(rsioSeekNext);
    EXPECT_EQ(v->IO().Params().ImageIndex(), 3);
    v->OnImageSeek = nullptr;
    v->Seek(rsioSeekLast);
    EXPECT_TRUE(v->CanSeek(rsioSeekFirst));
    EXPECT_TRUE(v->CanSeek(rsioSeekPrior));
    EXPECT_FALSE(v->CanSeek(rsioSeekNext));
    EXPECT_FALSE(v->CanSeek(rsioSeekLast));
    // A single image: no way either side.
    auto one = test::OffscreenView(100, 100);
    EXPECT_FALSE(one->CanSeek(rsioSeekPrior));
    EXPECT_FALSE(one->CanSeek(rsioSeekNext));

    // Four layers: the previous and next selectable layer, wrapping; always possible.
    auto w = test::ViewWithLayerBoxes({{10, 10, 30, 30}, {40, 10, 60, 30}, {10, 40, 30, 60}});
    w->SetLayersCurrent(0);
    const struct {
        TRSIOSeekDestination D;
        int32_t Current;
    } layerSteps[] = {{rsioSeekNext, 1}, {rsioSeekNext, 2},  {rsioSeekLast, 3},
                      {rsioSeekNext, 0}, {rsioSeekPrior, 3}, {rsioSeekFirst, 2}};
    std::printf("seek over a 4-layer view:");
    for (const auto& s : layerSteps) {
        EXPECT_TRUE(w->CanSeek(s.D, true));
        w->Seek(s.D, true);
        EXPECT_EQ(w->LayersCurrent(), s.Current);
        std::printf(" %d", w->LayersCurrent());
    }
    std::printf("\n");
    // The wheel's navigation seeks the layers too.
    w->MouseWheelParams().SetAction(TRSMouseWheelParamsAction::rsmwNavigate);
    w->MouseWheelAction(1, 5, 5);
    EXPECT_EQ(w->LayersCurrent(), 3);
}

TEST_F(ViewGrid, DisplayGridSwitch) {
    auto v = test::OffscreenView(100, 100);
    using enum TRSGridKind;
    struct TCase {
        TRSGridKind Before;
        bool Write;
        TRSGridKind After;
    } cases[] = {
        {rsdgNone, true, rsdgPixelGrid}, {rsdgGuideLines, true, rsdgGuideLines},
        {rsdgAuto, true, rsdgAuto},      {rsdgGuideLines, false, rsdgNone},
        {rsdgNone, false, rsdgNone},     {rsdgSnapPoints, false, rsdgNone},
    };
    for (const TCase& c : cases) {
        v->SetDisplayGridKind(c.Before);
        EXPECT_EQ(v->DisplayGrid(), c.Before != rsdgNone);
        v->SetDisplayGrid(c.Write);
        EXPECT_EQ(v->DisplayGridKind(), c.After);
    }
}

// A view that records the layers its paint hook sees.
class THookedView : public TRastrumView {
  public:
    using TRastrumView::TRastrumView;
    void DoAfterPaintLayer(int32_t LayerIndex, TRSBitmap& Dest, const TRect* UpdRect) override {
        (void)UpdRect;
        Seen.push_back(LayerIndex);
        EXPECT_EQ(&Dest, &BackBufferRS());
    }
    std::vector<int32_t> Seen;
};

TEST_F(ViewPaintHooks, RenderRectanglesAfterPaintLayerAndDrawCanvas) {
    auto v = test::ViewWithLayerBoxes<THookedView>({{10, 10, 30, 30}, {40, 10, 60, 30}});
    v->GetLayer(1)->SetVisible(false);
    v->SetZoom(200);
    int32_t xd, yd, dxd, dyd, xs, ys, dxs, dys;
    v->GetRenderRectangles(xd, yd, dxd, dyd, xs, ys, dxs, dys);
    const TRastrumView::TLutInfo lut = v->LutInfo();
    EXPECT_EQ(xd, v->OffsetX());
    EXPECT_EQ(yd, v->OffsetY());
    EXPECT_EQ(dxd, lut.rx);
    EXPECT_EQ(dyd, lut.ry);
    EXPECT_EQ(xs, lut.o1x);
    EXPECT_EQ(ys, lut.o1y);
    EXPECT_EQ(dxs, lut.o2x);
    EXPECT_EQ(dys, lut.o2y);
    EXPECT_EQ(dxs, 100); // 200 client pixels over 100 bitmap columns
    v->PaintToEx(v->BackBufferRS(), nullptr, true, true);
    // Every drawn layer, in order; the hidden one is not drawn.
    EXPECT_EQ(v->Seen, (std::vector<int32_t>{0, 2}));

    // OnDrawCanvas runs on the window after the image, with the client rectangle.
    v->SetLayersRotationUseFilterOnPreview(true);
    EXPECT_TRUE(v->LayersRotationUseFilterOnPreview());
    TRect got{-1, -1, -1, -1};
    v->OnDrawCanvas = [&](TObject* Sender, TCanvas& C, const TRect& R) {
        EXPECT_EQ(Sender, v.get());
        got = R;
        C.Brush().SetColor(clRed);
        C.FillRect(TRect{0, 0, 5, 5});
    };
    v->Show();
    ProcessGuiEvents(20);
    v->RepaintNow();
    ProcessGuiEvents(20);
    EXPECT_EQ(got.Right, v->ClientWidth());
    EXPECT_EQ(got.Bottom, v->ClientHeight());
    TBitmap shot;
    v->GrabClient(shot);
    const uint8_t* px = shot.ScanLine(2) + 3 * 2;
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[1], 0);
}

TEST_F(ViewCursor, PressSetsTheProgramCursorAndRestoreBringsItBack) {
    auto v = test::OffscreenView(100, 100);
    v->SetAutoCursors(true);
    Screen().SetCursor(crDefault);
    v->SetTempCursor(1790, true);
    EXPECT_EQ(Screen().Cursor(), 1790);
    EXPECT_EQ(v->ControlCursor(), 1790);
    // A second press keeps what was there before the first.
    v->SetTempCursor(1786, true);
    EXPECT_EQ(Screen().Cursor(), 1786);
    v->RestoreCursor();
    EXPECT_EQ(Screen().Cursor(), crDefault);
    // Without a press the program's cursor is not touched.
    v->SetTempCursor(1786, false);
    EXPECT_EQ(Screen().Cursor(), crDefault);
    v->RestoreCursor();
    EXPECT_EQ(Screen().Cursor(), crDefault);
}

} // namespace view_fit_notice_test
} // namespace rs
