// Frame playback in a shown view: an animated GIF and a multi-page TIFF made by ImageMagick
// are played step by step; every frame the window shows equals ImageMagick's coalesced
// frame over the view's background. Timer intervals follow the frame delays and the speed;
// frame loads report no progress; a single image sets no timer; a frame that fails to load
// stops playback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "bitmap_test_util.h"
#include "graphics.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsioview.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "x_window_shot.h"

namespace rs {
namespace view_play_test {

constexpr int kW = 40, kH = 30;
// The view's solid background, and the same colour for ImageMagick.
constexpr TColor kBack = static_cast<TColor>(0x00804020);
const char* const kBackIM = "#204080";

uint32_t Px(const TBitmap& B, int X, int Y) {
    const uint8_t* p = B.ScanLine(Y) + 3 * X;
    return p[0] | p[1] << 8 | p[2] << 16;
}
uint32_t Px(const TRSBitmap& B, int X, int Y) {
    const auto* p = static_cast<const uint8_t*>(const_cast<TRSBitmap&>(B).GetScanLine(Y)) + 3 * X;
    return p[0] | p[1] << 8 | p[2] << 16;
}

class ViewPlayback : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    // A view exactly the image's size, without border and bars, on the solid background.
    std::unique_ptr<TRastrumView> ShowView() {
        auto v = TRastrumView::Create();
        v->SetBorderStyle(TBorderStyle::bsNone);
        v->SetScrollBars(TScrollStyle::ssNone);
        v->SetBackgroundStyle(TRSBackgroundStyle::rsbsSolid);
        v->SetBackground(kBack);
        v->SetBounds(0, 0, kW, kH);
        v->Show();
        ProcessGuiEvents(50);
        return v;
    }
    // Three frames: an opaque noise picture (delay 0, kept), a blue block (20 hundredths,
    // cleared to the background afterwards, which leaves a hole) and a green block (50
    // hundredths, restored to the previous picture afterwards).
    void MakeGif(std::string& Path) {
        RS_REQUIRE_TOOLS("convert");
        const std::string gif = tmp.File("anim.gif");
        Path = gif;
        const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
        EXPECT_EQ(
            test::RunTool(
                {"convert",  "-seed",    "7",       "-size",    size,         "-dispose", "none",
                 "-delay",   "0",        "plasma:", "-dispose", "background", "-delay",   "20",
                 "(",        "-size",    "20x15",   "xc:blue",  "-repage",    "+5+5",     ")",
                 "-dispose", "previous", "-delay",  "50",       "(",          "-size",    "10x10",
                 "xc:lime",  "-repage",  "+22+12",  ")",        "-set",       "page",     size + "+%X+%Y",
                 gif}),
            0);
    }
    void MakeTiff(std::string& Path) {
        RS_REQUIRE_TOOLS("convert");
        const std::string tif = tmp.File("pages.tif");
        Path = tif;
        const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
        EXPECT_EQ(test::RunTool({"convert", "-seed", "11", "-size", size, "plasma:", "-size", size,
                                 "gradient:red-yellow", "-size", size, "pattern:checkerboard", "-alpha",
                                 "off", "-depth", "8", "-compress", "none", tif}),
                  0);
    }
    // ImageMagick's coalesced frames over the view's background.
    std::vector<TRSBitmap> Reference(const std::string& File, size_t Count) {
        const std::string pattern = tmp.File("ref-%d.ppm");
        EXPECT_EQ(test::RunTool({"convert", File, "-coalesce", "-background", kBackIM, "-alpha", "remove",
                                 "-alpha", "off", "-depth", "8", pattern}),
                  0);
        std::vector<TRSBitmap> frames(Count);
        for (size_t i = 0; i < Count; ++i)
            EXPECT_TRUE(test::ReadPPM(tmp.File("ref-" + std::to_string(i) + ".ppm"), frames[i])) << i;
        return frames;
    }
    // Pixels of the window that differ from the reference frame by more than Tol in a
    // channel. A frame with transparent holes is drawn through the renderer's alpha mix, which
    // stops one level short of an opaque pixel: such frames are compared within 1.
    static int Wrong(TRastrumView& V, const TRSBitmap& Ref, int Tol = 0) {
        ProcessGuiEvents(20);
        TBitmap shot;
        V.GrabClient(shot);
        test::ExpectXShotEquals(V.WindowId(), shot);
        if (shot.Width() != kW || shot.Height() != kH || Ref.Width() != kW || Ref.Height() != kH)
            return -1;
        if (const char* dump = std::getenv("RS_DUMP_GRAB"))
            test::WriteTBitmapPPM(shot, dump);
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t a = Px(shot, x, y), b = Px(Ref, x, y);
                for (int sh = 0; sh < 24; sh += 8)
                    if (std::abs(static_cast<int>(a >> sh & 0xFF) - static_cast<int>(b >> sh & 0xFF)) > Tol) {
                        ++wrong;
                        break;
                    }
            }
        return wrong;
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    test::TempDir tmp;
};

TEST_F(ViewPlayback, GifFramesShownAsCoalescedWithTheirDelays) {
    std::string gif;
    ASSERT_NO_FATAL_FAILURE(MakeGif(gif));
    const std::vector<TRSBitmap> ref = Reference(gif, 3);
    auto v = ShowView();
    ASSERT_TRUE(v->IO().LoadFromFile(gif, false));
    ASSERT_EQ(v->IO().Params().ImageCount(), 3);
    EXPECT_EQ(Wrong(*v, ref[0]), 0);

    v->SetPlaying(true);
    EXPECT_TRUE(v->Playing());
    // Delay 0: 100 ms; then 20 and 50 hundredths.
    EXPECT_EQ(v->PlayInterval(), 100);
    // Stepped by hand, slowed down a hundred times so that the timer does not step too
    // while the window is grabbed.
    v->SetPlaySpeed(0.01);
    const int32_t intervals[] = {20000, 50000, 10000};
    const int frames[] = {1, 2, 0};
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        v->PlayFrame();
        EXPECT_TRUE(v->Playing());
        EXPECT_EQ(v->IO().Params().ImageIndex(), frames[step]);
        EXPECT_EQ(v->PlayInterval(), intervals[step]);
        EXPECT_EQ(Wrong(*v, ref[static_cast<size_t>(frames[step])], frames[step] == 2 ? 1 : 0), 0);
    }
    // The hole the second frame left shows the background exactly.
    ASSERT_EQ(v->IO().Params().ImageIndex(), 0);
    v->PlayFrame();
    v->PlayFrame();
    TBitmap shot;
    v->GrabClient(shot);
    EXPECT_EQ(Px(shot, 6, 6), Px(ref[2], 6, 6));
    EXPECT_EQ(Px(shot, 6, 6), 0x204080u);
    // Twice the speed halves every interval.
    v->SetPlaySpeed(2);
    v->PlayFrame();
    EXPECT_EQ(v->PlayInterval(), 50);
    v->PlayFrame();
    EXPECT_EQ(v->PlayInterval(), 100);
    v->PlayFrame();
    EXPECT_EQ(v->PlayInterval(), 250);
    // Speed 0 is taken as 1.
    v->SetPlaySpeed(0);
    v->PlayFrame();
    EXPECT_EQ(v->PlaySpeed(), 1.0);
    EXPECT_EQ(v->PlayInterval(), 100);

    v->SetPlaying(false);
    EXPECT_EQ(v->PlayInterval(), 0);
}

TEST_F(ViewPlayback, TheTimerItselfAdvancesTheFrames) {
    std::string gif;
    ASSERT_NO_FATAL_FAILURE(MakeGif(gif));
    auto v = ShowView();
    ASSERT_TRUE(v->IO().LoadFromFile(gif, false));
    v->SetPlaySpeed(10); // 10, 20 and 50 ms
    v->SetPlaying(true);
    std::vector<int> seen;
    v->OnImageChange = [&](TObject*) { seen.push_back(v->IO().Params().ImageIndex()); };
    for (int i = 0; i < 100 && seen.size() < 4; ++i)
        ProcessGuiEvents(10);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 4), (std::vector<int>{1, 2, 0, 1}));
    v->SetPlaying(false);
}

// Blank and ClearAll during playback stop it: the image change they make does not restart the
// timer, so no frame is loaded over the blank view afterwards. ClearAll also removes every
// layer above the background.
TEST_F(ViewPlayback, BlankAndClearAllStopPlayback) {
    std::string gif;
    ASSERT_NO_FATAL_FAILURE(MakeGif(gif));
    auto v = ShowView();
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "ClearAll" : "Blank");
        ASSERT_TRUE(v->IO().LoadFromFile(gif, false));
        if (all) {
            v->LayersAdd(TRSShape::rssRectangle, TRect(4, 4, 20, 20), clBlue, 1, clNone);
            ASSERT_EQ(v->LayersCount(), 2);
        }
        v->SetPlaySpeed(10);
        v->SetPlaying(true);
        ASSERT_GT(v->PlayInterval(), 0);
        int changes = 0;
        v->OnImageChange = [&](TObject*) { ++changes; };
        if (all)
            v->ClearAll();
        else
            v->Blank();
        EXPECT_FALSE(v->Playing());
        EXPECT_EQ(v->PlayInterval(), 0);
        const int afterClear = changes;
        for (int i = 0; i < 20; ++i)
            ProcessGuiEvents(10);
        EXPECT_EQ(changes, afterClear) << "a frame was loaded after the view was emptied";
        EXPECT_TRUE(v->IsEmpty(false));
        EXPECT_EQ(v->LayersCount(), 1);
        EXPECT_EQ(v->LayersCurrent(), 0);
        v->OnImageChange = nullptr;
    }
}

TEST_F(ViewPlayback, AFrameChosenByTheProgramKeepsItsOwnDelay) {
    std::string gif;
    ASSERT_NO_FATAL_FAILURE(MakeGif(gif));
    auto v = ShowView();
    ASSERT_TRUE(v->IO().LoadFromFile(gif, false));
    v->SetPlaySpeed(0.1);
    v->SetPlaying(true);
    EXPECT_EQ(v->PlayInterval(), 1000);
    ASSERT_EQ(v->IO().Seek(TRSIOSeekDestination::rsioSeekLast, ""), 2);
    EXPECT_EQ(v->PlayInterval(), 5000);
    ASSERT_EQ(v->IO().Seek(TRSIOSeekDestination::rsioSeekPrior, ""), 1);
    EXPECT_EQ(v->PlayInterval(), 2000);
}

TEST_F(ViewPlayback, WithoutLoopTheLastFrameStopsPlayback) {
    std::string gif;
    ASSERT_NO_FATAL_FAILURE(MakeGif(gif));
    const std::vector<TRSBitmap> ref = Reference(gif, 3);
    auto v = ShowView();
    ASSERT_TRUE(v->IO().LoadFromFile(gif, false));
    v->SetPlayLoop(false);
    v->SetPlaying(true);
    v->PlayFrame();
    v->PlayFrame();
    EXPECT_TRUE(v->Playing());
    EXPECT_EQ(v->IO().Params().ImageIndex(), 2);
    v->PlayFrame();
    EXPECT_FALSE(v->Playing());
    EXPECT_EQ(v->PlayInterval(), 0);
    EXPECT_EQ(v->IO().Params().ImageIndex(), 2);
    EXPECT_EQ(Wrong(*v, ref[2], 1), 0);
}

TEST_F(ViewPlayback, TiffPagesShownWithASecondEach) {
    std::string tif;
    ASSERT_NO_FATAL_FAILURE(MakeTiff(tif));
    const std::vector<TRSBitmap> ref = Reference(tif, 3);
    auto v = ShowView();
    ASSERT_TRUE(v->IO().LoadFromFile(tif, false));
    ASSERT_EQ(v->IO().Params().ImageCount(), 3);
    EXPECT_EQ(Wrong(*v, ref[0]), 0);
    v->SetPlaySpeed(2);
    v->SetPlaying(true);
    EXPECT_EQ(v->PlayInterval(), 500);
    // Stepped by hand, slowed down (the timer must not step while the window is grabbed).
    v->SetPlaySpeed(0.01);
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        v->PlayFrame();
        EXPECT_EQ(v->IO().Params().ImageIndex(), step % 3);
        EXPECT_EQ(v->PlayInterval(), 100000);
        EXPECT_EQ(Wrong(*v, ref[static_cast<size_t>(step % 3)]), 0);
    }
}

TEST_F(ViewPlayback, FrameLoadsReportNoProgressAndTheHandlerStays) {
    std::string gif;
    ASSERT_NO_FATAL_FAILURE(MakeGif(gif));
    auto v = ShowView();
    // A handler set after the I/O component was made is reached too.
    v->IO();
    int progress = 0;
    v->OnProgress = [&](TObject*, int32_t) { ++progress; };
    ASSERT_TRUE(v->IO().LoadFromFile(gif, false));
    ASSERT_GT(progress, 0); // a load of its own reports
    progress = 0;
    v->SetPlaying(true);
    for (int i = 0; i < 4; ++i)
        v->PlayFrame();
    EXPECT_EQ(progress, 0);
    v->SetPlaying(false);
    ASSERT_TRUE(v->IO().LoadFromFile(gif, false));
    EXPECT_GT(progress, 0);
}

TEST_F(ViewPlayback, SingleImageSetsNoTimer) {
    RS_REQUIRE_TOOLS("convert");
    const std::string png = tmp.File("one.png");
    ASSERT_EQ(test::RunTool({"convert", "-size", "40x30", "xc:orange", png}), 0);
    auto v = ShowView();
    ASSERT_TRUE(v->IO().LoadFromFile(png, false));
    v->SetPlaying(true);
    EXPECT_TRUE(v->Playing());
    EXPECT_EQ(v->PlayInterval(), 0);
    EXPECT_FALSE(v->WindowTimerActive(1));
}

TEST_F(ViewPlayback, FrameThatFailsToLoadStopsPlayback) {
    std::string gif;
    ASSERT_NO_FATAL_FAILURE(MakeGif(gif));
    auto v = ShowView();
    ASSERT_TRUE(v->IO().LoadFromFile(gif, false));
    v->SetPlaying(true);
    ASSERT_GT(v->PlayInterval(), 0);
    {
        std::ofstream broken(gif, std::ios::binary | std::ios::trunc);
        broken << "GIF89a not a picture";
    }
    v->PlayFrame();
    EXPECT_FALSE(v->Playing());
    EXPECT_EQ(v->PlayInterval(), 0);
    EXPECT_FALSE(v->WindowTimerActive(1));
}

TEST_F(ViewPlayback, HiddenViewSetsNoTimer) {
    std::string gif;
    ASSERT_NO_FATAL_FAILURE(MakeGif(gif));
    auto v = TRastrumView::Create();
    ASSERT_TRUE(v->IO().LoadFromFile(gif, false));
    v->SetPlaying(true);
    EXPECT_EQ(v->PlayInterval(), 0);
}

TEST_F(ViewPlayback, FinishNoticeComesFromTheIOComponent) {
    auto v = TRastrumView::Create();
    TObject* sender = nullptr;
    v->OnFinishWork = [&](TObject* S) { sender = S; };
    ASSERT_FALSE(v->HasIO());
    v->SetProgressTask(TRSTask::rstProcessing);
    v->NoticeMessage(WM_VIEWFINISHWORK, 0);
    ASSERT_TRUE(v->HasIO());
    EXPECT_EQ(sender, &v->IO());
    EXPECT_EQ(v->ProgressTask(), TRSTask::rstUnknown);
}

} // namespace view_play_test
} // namespace rs
