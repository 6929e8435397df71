// Transition frames made by the processing component without a view: the two images sized
// to one frame and centred on the background, the frames of the prepared transition, pan
// and zoom from the start image alone.
#include <gtest/gtest.h>

#include "proc_test_util.h"
#include "rastrumproc.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxtransitions.h"

namespace rs {
namespace transition_frames_proc_test {

using test::Px;
using test::SetPx;

std::unique_ptr<TRSBitmap> Solid(int32_t W, int32_t H, TRGB c) {
    auto b = std::make_unique<TRSBitmap>(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            SetPx(*b, x, y, c);
    return b;
}

TEST(ProcTransitionFrames, TwoImagesAreSizedToOneFrameOnTheBackground) {
    TRSStaticUnitsScope started;
    TComponent owner;
    TRastrumProc proc(&owner);
    // 100 x 50 and 80 x 60: the frame is 100 x 60, each image centred on the background.
    auto start = Solid(100, 50, TRGB{0, 0, 255});
    auto end = Solid(80, 60, TRGB{255, 0, 0});
    const TColor green = 0x0000FF00;
    proc.PrepareTransitionBitmaps(start.get(), end.get(), TRSTransitionType::rsttCrossDissolve, -1, -1, green,
                                  TResampleFilter::rfNone);
    ASSERT_EQ(start->Width(), 100);
    ASSERT_EQ(start->Height(), 60);
    ASSERT_EQ(end->Width(), 100);
    ASSERT_EQ(end->Height(), 60);
    EXPECT_EQ(Px(*start, 50, 2), (TRGB{0, 0xFF, 0})); // band above the start image
    EXPECT_EQ(Px(*start, 50, 30), (TRGB{0, 0, 255}));
    EXPECT_EQ(Px(*end, 5, 30), (TRGB{0, 0xFF, 0})); // band left of the end image
    EXPECT_EQ(Px(*end, 50, 30), (TRGB{255, 0, 0}));
    TRSBitmap f0, f100, f50;
    proc.CreateTransitionBitmap(0, &f0);
    proc.CreateTransitionBitmap(50, &f50);
    proc.CreateTransitionBitmap(100, &f100);
    ASSERT_EQ(f0.Width(), 100);
    EXPECT_EQ(Px(f0, 50, 30), Px(*start, 50, 30));
    EXPECT_EQ(Px(f100, 50, 30), Px(*end, 50, 30));
    EXPECT_EQ(Px(f50, 50, 30), (TRGB{127, 0, 127}));
    EXPECT_EQ(Px(f100, 5, 30), (TRGB{0, 0xFF, 0}));
}

TEST(ProcTransitionFrames, PanZoomNeedsNoEndImageAndOthersDo) {
    TRSStaticUnitsScope started;
    TComponent owner;
    TRastrumProc proc(&owner);
    auto start = Solid(120, 80, TRGB{10, 200, 30});
    EXPECT_THROW(proc.PrepareTransitionBitmaps(start.get(), nullptr, TRSTransitionType::rsttCrossDissolve, 60,
                                               40, -1, TResampleFilter::rfNone),
                 ERSException);
    proc.PrepareTransitionBitmaps(start.get(), nullptr, TRSTransitionType::rsttPanZoom, TRect(0, 0, 120, 80),
                                  TRect(30, 20, 90, 60), true, 60, 40, false, -1, TResampleFilter::rfNone,
                                  255, TRSTransitionTiming::rsttLinear);
    TBitmap f;
    proc.CreateTransitionBitmap(50, &f);
    ASSERT_EQ(f.Width(), 60);
    ASSERT_EQ(f.Height(), 40);
    const uint8_t* p = f.ScanLine(20) + 30 * 3;
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 200);
    EXPECT_EQ(p[2], 30);
}

// A frame asked for before any transition was prepared is a misuse, said as such, for both
// kinds of destination; the destination is left as it was.
TEST(ProcTransitionFrames, AFrameBeforeAnyPreparationIsRefused) {
    TRSStaticUnitsScope started;
    TComponent owner;
    TRastrumProc proc(&owner);
    TRSBitmap rs(7, 5, TRSPixelFormat::rs24RGB);
    TBitmap vcl;
    for (const bool classLibrary : {false, true}) {
        SCOPED_TRACE(classLibrary ? "class-library bitmap" : "TRSBitmap");
        try {
            if (classLibrary)
                proc.CreateTransitionBitmap(50, &vcl);
            else
                proc.CreateTransitionBitmap(50, &rs);
            ADD_FAILURE() << "no exception";
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Transition has not been prepared!");
        }
    }
    EXPECT_EQ(rs.Width(), 7);
    EXPECT_EQ(vcl.Width(), 0);
}

} // namespace transition_frames_proc_test
} // namespace rs
