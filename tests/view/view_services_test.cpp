// Services of the image view around its interaction: zoom clicks that zoom smoothly, the
// background painted on another canvas, the back buffer as a class-library bitmap, the undo
// events of the processing component set on the view, black and white adjusted by dragging,
// and a navigator that follows the zoom of its source.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graphics.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "xvfb_rerun.h"

namespace rs {
namespace view_services_test {

using enum TRSMouseInteractItems;
using enum TRSMouseInteractLayerItems;

const TShiftState kLeft{TShiftStateItem::ssLeft};

class ViewServices : public test::TLayerStackTest {
  protected:
    // A 200 x 160 client whose top-left W x H pixels are the image at zoom 100.
    static std::unique_ptr<TRastrumView> MakeView(int32_t W = 160, int32_t H = 120,
                                                  TRSPixelFormat Format = TRSPixelFormat::rs24RGB) {
        auto v = test::TopLeftView(200, 160);
        TRSDisplayOptions o = v->DisplayOptions();
        o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
        v->SetDisplayOptions(o);
        v->RSBitmap()->Allocate(W, H, Format);
        v->Update();
        return v;
    }
    static void Click(TRastrumView& v, TPoint P) {
        v.MouseDown(TMouseButton::mbLeft, kLeft, P.X, P.Y);
        v.MouseUp(TMouseButton::mbLeft, {}, P.X, P.Y);
    }
    static void Drag(TRastrumView& v, TPoint From, TPoint To) {
        v.MouseDown(TMouseButton::mbLeft, kLeft, From.X, From.Y);
        v.MouseMove(kLeft, To.X, To.Y);
        v.MouseUp(TMouseButton::mbLeft, {}, To.X, To.Y);
    }
};

// ---------------------------------------------------------------------------------------
// Zoom clicks

TEST_F(ViewServices, AZoomClickZoomsSmoothlyOnlyWithSmoothZooming) {
    struct TCase {
        const char* Name;
        TRSMouseInteract Modes;
        bool Smooth;
    } cases[] = {
        {"smooth", {miSmoothZoom}, true},
        {"at once", {miZoom}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = MakeView(800, 600);
        v->SetMouseInteractGeneral(c.Modes);
        std::vector<TRSSmoothTask> finished;
        v->OnFinishSmoothTask = [&](TObject*, TRSSmoothTask T) { finished.push_back(T); };
        const TPoint at{100, 80};
        const int32_t bx = v->XScr2Bmp(at.X), by = v->YScr2Bmp(at.Y);
        Click(*v, at);
        if (c.Smooth) {
            // The first step of eight is taken at once; the rest on the timer.
            EXPECT_TRUE(v->SmoothZooming());
            EXPECT_GT(v->Zoom(), 100);
            EXPECT_LT(v->Zoom(), 150);
            for (int i = 0; i < 200 && v->SmoothZooming(); ++i)
                ProcessGuiEvents(10);
            ASSERT_FALSE(v->SmoothZooming());
            EXPECT_EQ(finished, std::vector<TRSSmoothTask>{TRSSmoothTask::rsstZoom});
        } else {
            EXPECT_FALSE(v->SmoothZooming());
            EXPECT_TRUE(finished.empty());
        }
        EXPECT_DOUBLE_EQ(v->Zoom(), 150);
        // The bitmap point clicked stays under the pointer (within the rounding of the
        // origin at each step: a pixel or so per step of the glide).
        EXPECT_NEAR(v->XScr2Bmp(at.X), bx, c.Smooth ? 4 : 1);
        EXPECT_NEAR(v->YScr2Bmp(at.Y), by, c.Smooth ? 4 : 1);
    }
}

// A real click of the X server's pointer: the glide runs to its end after the release.
TEST(ViewServicesX, RealClickUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool");
    test::RerunUnderXvfb("ViewServicesXChild.*", "RS_VIEW_SERVICES_X_CHILD", "-screen 0 1280x1024x24");
}

RS_XVFB_CHILD_TEST_F(ViewServices, ARealZoomClickGlidesToTheNextStep, "RS_VIEW_SERVICES_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    auto v = test::TopLeftView(200, 160);
    v->RSBitmap()->Allocate(800, 600, TRSPixelFormat::rs24RGB);
    v->Show();
    v->Update();
    ProcessGuiEvents(200);
    v->SetMouseInteractGeneral({miSmoothZoom});
    std::vector<TRSSmoothTask> finished;
    v->OnFinishSmoothTask = [&](TObject*, TRSSmoothTask T) { finished.push_back(T); };
    const std::string win = std::to_string(v->WindowId());
    ASSERT_NE(v->WindowId(), 0u);
    test::Xdo({"mousemove", "--window", win, "100", "80"}, 100);
    test::Xdo({"click", "1"}, 0);
    for (int i = 0; i < 300 && finished.empty(); ++i)
        ProcessGuiEvents(10);
    EXPECT_EQ(finished, std::vector<TRSSmoothTask>{TRSSmoothTask::rsstZoom});
    EXPECT_DOUBLE_EQ(v->Zoom(), 150);
}

// ---------------------------------------------------------------------------------------
// Background on another canvas and the back buffer

uint32_t Bgr(const TBitmap& B, int32_t X, int32_t Y) {
    const uint8_t* p = B.ScanLine(Y) + 3 * X;
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16; // as TColor $00BBGGRR
}

TEST_F(ViewServices, DrawBackgroundToCanvasPaintsTheViewsBackground) {
    auto v = MakeView();
    v->SetBackground(TColor(0x00336699));
    v->SetBackgroundColor2(TColor(0x00CCBBAA));
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(300, 200);
    b.Canvas()->Brush().SetColor(clBlack);
    b.Canvas()->FillRect(TRect{0, 0, 300, 200});

    // Solid: the first colour over the size asked for, nothing beyond it.
    v->DrawBackgroundToCanvas(*b.Canvas(), 50, 40);
    EXPECT_EQ(Bgr(b, 0, 0), 0x336699u);
    EXPECT_EQ(Bgr(b, 49, 39), 0x336699u);
    EXPECT_EQ(Bgr(b, 50, 0), 0u);
    EXPECT_EQ(Bgr(b, 0, 40), 0u);

    // A chessboard of 8-pixel cells in the two colours; (-1, -1) is the control's size.
    v->SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard);
    v->SetChessboardStyle(8, TBrushStyle::bsSolid, TColor(0x00336699), TColor(0x00CCBBAA));
    v->DrawBackgroundToCanvas(*b.Canvas(), -1, -1);
    const uint32_t a = Bgr(b, 0, 0), c = Bgr(b, 8, 0);
    EXPECT_NE(a, c);
    EXPECT_TRUE((a == 0x336699u && c == 0xCCBBAAu) || (a == 0xCCBBAAu && c == 0x336699u));
    EXPECT_EQ(Bgr(b, 0, 8), c);
    EXPECT_EQ(Bgr(b, 8, 8), a);
    EXPECT_EQ(Bgr(b, 199, 159), Bgr(b, 199 % 16, 159 % 16));
    EXPECT_EQ(Bgr(b, 200, 0), 0u);
    EXPECT_EQ(Bgr(b, 0, 160), 0u);

    // Nothing for an empty size.
    b.Canvas()->FillRect(TRect{0, 0, 300, 200});
    v->DrawBackgroundToCanvas(*b.Canvas(), 0, 40);
    EXPECT_EQ(Bgr(b, 0, 0), 0u);
}

TEST_F(ViewServices, BackBufferIsTheComposedImageAsAClassLibraryBitmap) {
    auto v = test::TopLeftView(200, 160);
    v->Show();
    v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(0x00102030));
    v->Update();
    ProcessGuiEvents(50);
    TBitmap* b = v->BackBuffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, v->BackBufferRS().VclBitmap());
    EXPECT_EQ(b->Width(), 200);
    EXPECT_EQ(b->Height(), 160);
    EXPECT_EQ(b->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Bgr(*b, 10, 10), 0x102030u);
    EXPECT_EQ(Bgr(*b, 99, 79), 0x102030u);
    EXPECT_EQ(Bgr(*b, 150, 10), 0xFFFFFFu);
    // It follows the client's size.
    v->SetBounds(0, 0, 120, 90);
    ProcessGuiEvents(50);
    EXPECT_EQ(v->BackBuffer()->Width(), 120);
    EXPECT_EQ(v->BackBuffer()->Height(), 90);
}

// ---------------------------------------------------------------------------------------
// Undo events

TEST_F(ViewServices, UndoEventsSetOnTheViewFireForItsEditsBeforeAndAfterTheComponentExists) {
    for (const bool setBefore : {true, false}) {
        SCOPED_TRACE(setBefore ? "set before the component was made" : "set after");
        auto v = test::ViewOverBackground(300, 240, 200, 160, 0x306090);
        v->SetMouseInteractLayers({mlMoveLayers});
        auto bmp = test::SolidBitmap(60, 40, 0x00FF00);
        const int32_t i = v->LayersAdd(bmp.get(), 70, 60, true);
        v->SetLayersCurrent(i);
        v->Update();
        std::vector<TRSUndoSource> saved;
        struct TRestore {
            bool IsUndo;
            TRSUndoSource Source;
            TObject* Sender;
        };
        std::vector<TRestore> restored;
        bool handle = false;
        auto install = [&] {
            v->OnSaveUndo = [&](TObject*, TRSUndoSource S) { saved.push_back(S); };
            v->OnUndoRedo = [&](TObject* Sender, bool IsUndo, TRSUndoSource S, TObject*, int32_t,
                                bool& Handled) {
                restored.push_back({IsUndo, S, Sender});
                Handled = handle;
            };
        };
        if (setBefore)
            install();
        auto& proc = ProcOf(*v);
        proc.ClearAllUndo();
        if (!setBefore)
            install();

        const auto records = test::StackRecords(*v);
        Drag(*v, TPoint{100, 80}, TPoint{130, 100});
        ASSERT_EQ(v->GetLayer(i)->PosX(), 100);
        ASSERT_EQ(proc.UndoCount(), 1);
        EXPECT_EQ(saved, std::vector<TRSUndoSource>{TRSUndoSource::rsuLayer});
        const auto moved = test::StackRecords(*v);

        // Undo through the component: the view's handler hears it first.
        proc.Undo(true);
        ASSERT_EQ(restored.size(), 1u);
        EXPECT_TRUE(restored[0].IsUndo);
        EXPECT_EQ(restored[0].Source, TRSUndoSource::rsuLayer);
        EXPECT_EQ(restored[0].Sender, &proc);
        EXPECT_TRUE(test::SameStack(test::StackRecords(*v), records));
        proc.Redo(true);
        ASSERT_EQ(restored.size(), 2u);
        EXPECT_FALSE(restored[1].IsUndo);
        EXPECT_TRUE(test::SameStack(test::StackRecords(*v), moved));
        // A handler that takes the restore over leaves the stack to it.
        handle = true;
        proc.Undo(true);
        ASSERT_EQ(restored.size(), 3u);
        EXPECT_TRUE(test::SameStack(test::StackRecords(*v), moved));
        handle = false;

        // Taken away, they fire no more.
        v->OnSaveUndo = nullptr;
        v->OnUndoRedo = nullptr;
        const size_t n = saved.size();
        Drag(*v, TPoint{100, 80}, TPoint{110, 90});
        proc.Undo(true);
        EXPECT_EQ(saved.size(), n);
        EXPECT_EQ(restored.size(), 3u);
    }
}

// ---------------------------------------------------------------------------------------
// Black and white by the mouse

TEST_F(ViewServices, DraggingAdjustsTheDisplayBlackAndWhite) {
    // The client is 200 x 160: an eighth of its width doubles the range, a 160th of its
    // height moves the centre by a 160th of the format's span.
    struct TCase {
        const char* Name;
        TRSPixelFormat Format;
        double Rate;
        TPoint By;
        double Black, White;
    } cases[] = {
        {"right by an eighth doubles the range", TRSPixelFormat::rs24RGB, 1, {25, 0}, -128, 383},
        {"the rate divides the width's effect", TRSPixelFormat::rs24RGB, 2, {50, 0}, -128, 383},
        {"down by a tenth lowers the centre", TRSPixelFormat::rs24RGB, 1, {0, 16}, -25.5, 229.5},
        {"up by a tenth raises it", TRSPixelFormat::rs24RGB, 1, {0, -16}, 25.5, 280.5},
        {"narrowed to one level: white one above black", TRSPixelFormat::rs24RGB, 1, {-200, 0}, 127.5, 128.5},
        {"16-bit grey", TRSPixelFormat::rs16g, 1, {0, 16}, -273.0625, 65261.9375},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = MakeView(160, 120, c.Format);
        v->SetAutoCursors(true);
        v->SetMouseInteractGeneral({miAdjustBlackWhite});
        v->SetMouseScrollRate(c.Rate);
        int32_t changes = 0;
        v->OnViewChange = [&](TObject*, int32_t Change) { changes += Change == 3; };
        const TPoint from{100, 80};
        v->MouseDown(TMouseButton::mbLeft, kLeft, from.X, from.Y);
        v->MouseMove(kLeft, from.X + c.By.X, from.Y + c.By.Y);
        EXPECT_EQ(v->CurrentCursor(), 1817);
        EXPECT_DOUBLE_EQ(v->RSBitmap()->BlackValue(), c.Black);
        EXPECT_DOUBLE_EQ(v->RSBitmap()->WhiteValue(), c.White);
        EXPECT_EQ(changes, 1);
        // Each move counts from the press, not from the previous move.
        v->MouseMove(kLeft, from.X + c.By.X, from.Y + c.By.Y);
        EXPECT_DOUBLE_EQ(v->RSBitmap()->BlackValue(), c.Black);
        v->MouseUp(TMouseButton::mbLeft, {}, from.X + c.By.X, from.Y + c.By.Y);
        EXPECT_DOUBLE_EQ(v->RSBitmap()->WhiteValue(), c.White);
    }
}

// ---------------------------------------------------------------------------------------
// The navigator and the zoom of its source

// A shown view W x H without border and bars on a white background.
std::unique_ptr<TRastrumView> Shown(int32_t W, int32_t H) {
    auto v = TRastrumView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBackground(clWhite);
    v->SetBounds(0, 0, W, H);
    v->Show();
    ProcessGuiEvents(30);
    return v;
}

TEST_F(ViewServices, TheNavigatorFrameFollowsFitAndFullSize) {
    // With scroll bars, which come and go with the zoom and change the client.
    auto src = Shown(200, 150);
    src->SetScrollBars(TScrollStyle::ssBoth);
    src->RSBitmap()->Allocate(400, 300, TRSPixelFormat::rs24RGB);
    src->RSBitmap()->Fill(static_cast<double>(0x00808080));
    src->Update();
    auto nav = Shown(100, 75);
    src->SetNavigator(nav.get(), {});
    ProcessGuiEvents(30);
    ASSERT_EQ(src->Zoom(), 100);

    struct TStep {
        const char* Name;
        std::function<void(TRastrumView&)> Do;
        double Zoom;
    } steps[] = {
        {"fit", [](TRastrumView& v) { v.Fit(true, 0); }, 50},
        {"100 %", [](TRastrumView& v) { v.SetZoom(100); }, 100},
        {"fit again", [](TRastrumView& v) { v.Fit(true, 0); }, 50},
        {"200 %", [](TRastrumView& v) { v.SetZoom(200); }, 200},
        {"100 % from 200", [](TRastrumView& v) { v.SetZoom(100); }, 100},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Name);
        s.Do(*src);
        ProcessGuiEvents(30);
        EXPECT_DOUBLE_EQ(src->Zoom(), s.Zoom);
        // The frame is the part the source shows (the frame's right and bottom exclusive).
        const TRect shown = src->VisibleBitmapRect();
        EXPECT_EQ(nav->NavigatorFrame(), (TRect{shown.Left, shown.Top, shown.Right + 1, shown.Bottom + 1}));
        if (s.Zoom == 50) {
            EXPECT_EQ(nav->NavigatorFrame(), (TRect{0, 0, 400, 300}));
        }
    }
}

TEST_F(ViewServices, TheNavigatorPlacesTheSourcesNewPictureAgain) {
    auto src = Shown(200, 150);
    src->RSBitmap()->Allocate(400, 300, TRSPixelFormat::rs24RGB);
    src->Update();
    auto nav = Shown(100, 75);
    src->SetNavigator(nav.get(), {});
    ProcessGuiEvents(30);
    ASSERT_DOUBLE_EQ(nav->Zoom(), 25);
    struct TCase {
        int32_t W, H;
        double NavZoom;
    } cases[] = {{800, 600, 12.5}, {200, 150, 50}, {400, 300, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.W);
        // The picture changes in place (the navigator shows the very bitmap).
        src->RSBitmap()->Allocate(c.W, c.H, TRSPixelFormat::rs24RGB);
        src->Update();
        src->Fit(true, 0);
        ProcessGuiEvents(30);
        EXPECT_DOUBLE_EQ(nav->Zoom(), c.NavZoom);
        // The whole picture in the navigator, the frame around what the source shows.
        EXPECT_EQ(nav->VisibleBitmapRect(), (TRect{0, 0, c.W - 1, c.H - 1}));
        const TRect shown = src->VisibleBitmapRect();
        EXPECT_EQ(nav->NavigatorFrame(), (TRect{shown.Left, shown.Top, shown.Right + 1, shown.Bottom + 1}));
        src->SetZoom(100);
        ProcessGuiEvents(30);
        EXPECT_DOUBLE_EQ(nav->Zoom(), c.NavZoom);
        EXPECT_EQ(nav->NavigatorFrame().Right - nav->NavigatorFrame().Left, std::min(c.W, 200));
    }
}

} // namespace view_services_test
} // namespace rs
