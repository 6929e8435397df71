// The thumbnail view's back buffer as a part of its own, over a fake view whose paint pass
// fills the buffer with one colour: sized to the client, nothing painted while painting is
// locked or the client is empty, the old picture kept while updates are locked, a running
// transition's frame shown instead, and the buffer drawn onto a canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics.h"
#include "rsmbackbuffer.h"

namespace rs {
namespace {

// Fake host whose public fields are the switches of a test: client size, the two locks, the fill
// colour and the transition frame. Log records paint passes and copies to the screen, so a missing
// "pass" line means the buffer was not painted anew.
struct TBufferView final : public IRSMBackBufferHost {
    TPoint Client{40, 30};
    bool PaintLock = false, UpdateLock = false;
    // Read anew in every paint pass, so changing it between two paints tells a fresh picture from
    // a kept one.
    TColor Fill = clRed;
    TBitmap* Transition = nullptr;
    std::vector<std::string> Log;

    TPoint BufferExtent() override { return Client; }
    bool PaintLocked() override { return PaintLock; }
    bool UpdateLocked() override { return UpdateLock; }
    void PaintPass(TBitmap& Dest, const TRect& Rect) override {
        Dest.Canvas()->Brush().SetColor(Fill);
        // The whole bitmap is filled whatever Rect says; Rect only shows up in the log, as its
        // right and bottom edges.
        Dest.Canvas()->FillRect(TRect{0, 0, Dest.Width(), Dest.Height()});
        Log.push_back("pass " + std::to_string(Rect.Right) + "x" + std::to_string(Rect.Bottom));
    }
    const TBitmap* TransitionShown() override { return Transition; }
    void CopyToScreen(const TBitmap& Picture, const TRect& Rect) override {
        // The source is told apart by address, not by content. With Transition null the comparison
        // is false, so the line reads "buffer".
        Log.push_back(std::string(&Picture == Transition ? "transition " : "buffer ") +
                      std::to_string(Rect.Right) + "x" + std::to_string(Rect.Bottom));
    }
};

using V = std::vector<std::string>;

TEST(MViewBackBufferPart, PaintsThroughABufferOfTheClientsSize) {
    TBufferView view;
    TRSMBackBuffer buffer(view);
    buffer.PaintWindow(TRect{0, 0, 40, 30});
    EXPECT_EQ(view.Log, (V{"pass 40x30", "buffer 40x30"}));
    EXPECT_EQ(buffer.Buffer().Width(), 40);
    EXPECT_EQ(buffer.Buffer().Height(), 30);
    EXPECT_EQ(buffer.Buffer().PixelFormat(), TPixelFormat::pf24bit);
    // The client grows: so does the buffer.
    view.Client = TPoint{64, 48};
    view.Log.clear();
    buffer.PaintWindow(TRect{0, 0, 10, 10});
    EXPECT_EQ(view.Log, (V{"pass 10x10", "buffer 64x48"})) << "the area asked for, the whole buffer copied";
    EXPECT_EQ(buffer.Buffer().Width(), 64);
}

TEST(MViewBackBufferPart, LocksAndTransitions) {
    struct TCase {
        const char* Name;
        TPoint Client;
        bool PaintLock, UpdateLock, Transition;
        V Want;
        // What Prepare returns: true when there is a picture to show, even if no new pass was
        // painted for it.
        bool Prepared;
    };
    const TCase cases[] = {
        {"painting locked: nothing", {40, 30}, true, false, false, {}, false},
        {"an empty client: nothing", {0, 30}, false, false, false, {}, false},
        {"updates locked: the old picture copied", {40, 30}, false, true, false, {"buffer 40x30"}, true},
        {"a running transition shows its frame", {40, 30}, false, false, true, {"transition 8x6"}, true},
    };
    for (const TCase& c : cases) {
        TBufferView view;
        TBitmap frame;
        // Smaller than the 40 x 30 client, so "transition 8x6" shows that the copied area comes
        // from the frame and not from the client.
        frame.SetSize(8, 6);
        view.Client = c.Client;
        view.PaintLock = c.PaintLock;
        view.UpdateLock = c.UpdateLock;
        view.Transition = c.Transition ? &frame : nullptr;
        TRSMBackBuffer buffer(view);
        buffer.PaintWindow(TRect{0, 0, 40, 30});
        EXPECT_EQ(view.Log, c.Want) << c.Name;
        // Prepare runs on the buffer PaintWindow has just used, and only its result is compared.
        view.Log.clear();
        EXPECT_EQ(buffer.Prepare(TRect{0, 0, 40, 30}), c.Prepared) << c.Name;
    }
}

TEST(MViewBackBufferPart, KeepsItsPictureWhileUpdatesAreLockedAndDrawsOntoACanvas) {
    TBufferView view;
    TRSMBackBuffer buffer(view);
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(40, 30);
    buffer.PaintToCanvas(*target.Canvas(), TRect{0, 0, 40, 30});
    EXPECT_EQ(target.Canvas()->Pixels(20, 15), clRed);
    // The buffer holds red from the first paint. With blue set as the fill, a pass run despite the
    // lock would turn the pixel blue.
    view.UpdateLock = true;
    view.Fill = clBlue;
    buffer.PaintToCanvas(*target.Canvas(), TRect{0, 0, 40, 30});
    EXPECT_EQ(target.Canvas()->Pixels(20, 15), clRed) << "updates locked: the picture before";
    view.UpdateLock = false;
    buffer.PaintToCanvas(*target.Canvas(), TRect{0, 0, 40, 30});
    // (39, 29) is the last pixel of the 40 x 30 target, so the new picture has to reach the far
    // corner.
    EXPECT_EQ(target.Canvas()->Pixels(39, 29), clBlue);
}

} // namespace
} // namespace rs
