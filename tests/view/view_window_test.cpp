// The view in a real window: a PNG made by ImageMagick is loaded through the view's own I/O
// component into a 300 x 200 view without border and bars; the window shows the image
// pixels exactly, centred, and the chessboard around them. Checked with the widget's own
// rendering (offscreen), and once more as a real X client on a virtual display, where the X
// server's screenshot of the window must hold the same pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bitmap_test_util.h"
#include "file_util.h"
#include "graphics.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "scoped_env.h"
#include "syscolors.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs {
namespace view_window_test {

class ViewWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    // A view W x H shown as a window, without border and bars, chessboard background.
    std::unique_ptr<TRastrumView> ShowView(int32_t W, int32_t H) {
        auto v = TRastrumView::Create();
        v->SetBorderStyle(TBorderStyle::bsNone);
        v->SetScrollBars(TScrollStyle::ssNone);
        v->SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard);
        v->SetBounds(0, 0, W, H);
        v->Show();
        ProcessGuiEvents(50);
        return v;
    }
    // An opaque W x H PNG made by ImageMagick, and ImageMagick's own decoding of it.
    void MakePNG(int W, int H, std::string& Png, TRSBitmap& Pixels) {
        RS_REQUIRE_TOOLS("convert");
        Png = tmp.File("img" + std::to_string(W) + ".png");
        const std::string ppm = tmp.File("img" + std::to_string(W) + ".ppm");
        const std::string size = std::to_string(W) + "x" + std::to_string(H);
        ASSERT_EQ(test::RunTool(
                      {"convert", "-seed", "3", "-size", size, "plasma:", "-alpha", "off", "PNG24:" + Png}),
                  0);
        ASSERT_EQ(test::RunTool({"convert", Png, ppm}), 0);
        ASSERT_TRUE(test::ReadPPM(ppm, Pixels));
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    test::TempDir tmp;
};

uint32_t Px(const TRSBitmap& B, int X, int Y) {
    const auto* p = static_cast<const uint8_t*>(const_cast<TRSBitmap&>(B).GetScanLine(Y)) + 3 * X;
    return p[0] | p[1] << 8 | p[2] << 16;
}
uint32_t Px(const TBitmap& B, int X, int Y) {
    const uint8_t* p = B.ScanLine(Y) + 3 * X;
    return p[0] | p[1] << 8 | p[2] << 16;
}

// The image at (130, 85)-(169, 114), the chessboard of 16-pixel cells elsewhere (white in
// the top-left cell, the button face next to it). Returns the number of wrong pixels.
template <class B> int CountWrong(const B& Shot, const TRSBitmap& Img) {
    const uint32_t face = static_cast<uint32_t>(ColorToRGB(clBtnFace));
    const uint32_t faceBgr = (face >> 16 & 0xFF) | (face & 0xFF00) | (face & 0xFF) << 16;
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            uint32_t want;
            if (x >= 130 && x < 170 && y >= 85 && y < 115)
                want = Px(Img, x - 130, y - 85);
            else
                want = ((x / 16 + y / 16) % 2 == 0) ? 0xFFFFFF : faceBgr;
            wrong += Px(Shot, x, y) != want;
        }
    return wrong;
}

TEST_F(ViewWindow, LoadedPngShownCentredOverTheChessboard) {
    std::string png;
    TRSBitmap img;
    MakePNG(40, 30, png, img);
    auto v = ShowView(300, 200);
    int backgrounds = 0;
    v->OnDrawBackground = [&](TObject*, TCanvas&, const TRect&, bool&) { ++backgrounds; };
    ASSERT_TRUE(v->IO().LoadFromFile(png, false));
    ProcessGuiEvents(50);
    ASSERT_EQ(v->RSBitmap()->Width(), 40);
    EXPECT_EQ(v->OffsetX(), 130);
    EXPECT_EQ(v->OffsetY(), 85);

    TBitmap grab;
    v->GrabClient(grab);
    ASSERT_EQ(grab.Width(), 300);
    ASSERT_EQ(grab.Height(), 200);
    EXPECT_EQ(CountWrong(grab, img), 0);
    EXPECT_GT(backgrounds, 0);

    // On an X display: the server's own picture of the window.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "xcb")
        return;
    RS_REQUIRE_TOOLS("import");
    ProcessGuiEvents(200);
    const uint64_t id = v->WindowId();
    ASSERT_NE(id, 0u);
    const std::string shot = tmp.File("shot.ppm");
    ASSERT_EQ(test::RunTool({"import", "-window", std::to_string(id), "-depth", "8", "PPM:" + shot}), 0);
    TRSBitmap x;
    ASSERT_TRUE(test::ReadPPM(shot, x));
    ASSERT_EQ(x.Width(), 300);
    ASSERT_EQ(x.Height(), 200);
    EXPECT_EQ(CountWrong(x, img), 0);
}

// A view given its size and image before its window shows lays itself out when it shows:
// with no update of the caller's, the image is placed and the whole client is painted.
TEST_F(ViewWindow, AViewSizedAndFilledBeforeItShowsIsLaidOutWhenItShows) {
    std::string png;
    TRSBitmap img;
    MakePNG(40, 30, png, img);
    auto v = TRastrumView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard);
    v->SetBounds(0, 0, 300, 200);
    ASSERT_TRUE(v->IO().LoadFromFile(png, false));
    v->Show();
    ProcessGuiEvents(50);
    EXPECT_EQ(v->OffsetX(), 130);
    EXPECT_EQ(v->OffsetY(), 85);
    TBitmap grab;
    v->GrabClient(grab);
    ASSERT_EQ(grab.Width(), 300);
    ASSERT_EQ(grab.Height(), 200);
    EXPECT_EQ(CountWrong(grab, img), 0);
}

TEST_F(ViewWindow, OpaqueImageFillingTheClientPaintsNoBackground) {
    std::string png;
    TRSBitmap img;
    MakePNG(300, 200, png, img);
    auto v = ShowView(300, 200);
    int backgrounds = 0;
    v->OnDrawBackground = [&](TObject*, TCanvas&, const TRect&, bool&) { ++backgrounds; };
    ASSERT_TRUE(v->IO().LoadFromFile(png, false));
    ProcessGuiEvents(50);
    TBitmap grab;
    v->GrabClient(grab);
    EXPECT_EQ(backgrounds, 0);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            wrong += Px(grab, x, y) != Px(img, x, y);
    EXPECT_EQ(wrong, 0);
}

// The same tests once more as a real X client on a virtual display (Fusion style).
// A view that records its double clicks.
class TDblClickView : public TRastrumView {
  public:
    using TRastrumView::TRastrumView;
    void ViewDblClick(int32_t X, int32_t Y, bool ShiftHeld) override { Clicks.push_back({X, Y, ShiftHeld}); }
    struct TClick {
        int32_t X, Y;
        bool Shift;
    };
    std::vector<TClick> Clicks;
};

TEST_F(ViewWindow, HorizontalWheelIsNoWheelActionAndDoubleClicksReachTheView) {
    auto v = TRastrumView::Create<TDblClickView>();
    v->SetBorderStyle(TBorderStyle::bsSingle); // client points differ from widget points
    v->SetBounds(0, 0, 200, 150);
    v->RSBitmap()->Allocate(800, 600, TRSPixelFormat::rs24RGB);
    v->Update();
    v->Show();
    ProcessGuiEvents(30);
    std::vector<int32_t> deltas;
    v->OnMouseWheel = [&](TObject*, const TShiftState&, int32_t Delta, const TPoint&, bool& Handled) {
        deltas.push_back(Delta);
        Handled = true;
    };
    v->SendWheel(120, TPoint{50, 50}, true);
    EXPECT_TRUE(deltas.empty());
    v->SendWheel(-120, TPoint{50, 50});
    EXPECT_EQ(deltas, std::vector<int32_t>{-120});

    v->SendDoubleClick(TPoint{30, 40});
    v->SendDoubleClick(TPoint{7, 9}, TShiftState{TShiftStateItem::ssShift});
    ASSERT_EQ(v->Clicks.size(), 2u);
    EXPECT_EQ(v->Clicks[0].X, 30);
    EXPECT_EQ(v->Clicks[0].Y, 40);
    EXPECT_FALSE(v->Clicks[0].Shift);
    EXPECT_EQ(v->Clicks[1].X, 7);
    EXPECT_EQ(v->Clicks[1].Y, 9);
    EXPECT_TRUE(v->Clicks[1].Shift);
}

TEST(ViewWindowOnX, UnderAVirtualDisplay) {
    RS_REQUIRE_TOOLS("import");
    test::RerunUnderXvfb("ViewWindow.*", "RS_VIEW_CHILD_RUN", "-screen 0 1280x1024x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

} // namespace view_window_test
} // namespace rs
