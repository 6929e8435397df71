// Operations that give the image another size, run on a wrapped class-library bitmap: the
// caller's bitmap must take the new size and pixels (the same as the operation gives on a
// plain image), keep them for the next operation, and undo and redo must bring its sizes
// back.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "clipboard.h"
#include "graphics.h"
#include "proc_test_util.h"
#include "rastrumproc.h"
#include "rsfft.h"

namespace rs {
namespace wrapsize_test {

const test::TConversionInstalled kConv;

constexpr int32_t kW = 24, kH = 16, kBorder = 3;
constexpr TColor kBack = 0x305070; // red in the low byte

// Size and used row bytes of an image.
struct TState {
    int32_t W = 0, H = 0;
    std::vector<uint8_t> Rows;
    friend bool operator==(const TState&, const TState&) = default;
};

std::ostream& operator<<(std::ostream& os, const TState& s) {
    return os << s.W << " x " << s.H << " (" << s.Rows.size() << " bytes)";
}

TState StateOf(TBitmap& B) {
    TState s{B.Width(), B.Height(), {}};
    for (int32_t y = 0; y < s.H; ++y)
        s.Rows.insert(s.Rows.end(), B.ScanLine(y), B.ScanLine(y) + s.W * 3);
    return s;
}

// The colour rows only: a wrapped class-library bitmap keeps no alpha channel.
TState StateOf(TRSBitmap& B) {
    TState s{B.Width(), B.Height(), {}};
    EXPECT_EQ(B.PixelFormat(), TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < s.H; ++y) {
        const auto* p = static_cast<const uint8_t*>(B.GetScanLine(y));
        s.Rows.insert(s.Rows.end(), p, p + s.W * 3);
    }
    return s;
}

// A 24-bit class-library bitmap: a border of the background colour around noise.
void FillSample(TBitmap& B) {
    B.SetPixelFormat(TPixelFormat::pf24bit);
    B.SetSize(kW, kH);
    uint32_t v = 12345;
    for (int32_t y = 0; y < kH; ++y) {
        uint8_t* p = B.ScanLine(y);
        for (int32_t x = 0; x < kW; ++x, p += 3) {
            const bool border = x < kBorder || y < kBorder || x >= kW - kBorder || y >= kH - kBorder;
            v = v * 1103515245u + 12345u;
            p[0] = border ? 0x30 : static_cast<uint8_t>(v >> 16); // blue
            p[1] = border ? 0x50 : static_cast<uint8_t>(v >> 8);
            p[2] = border ? 0x70 : static_cast<uint8_t>(v >> 24);
        }
    }
}

// The same pixels as a plain rs24RGB image.
void CopyToPlain(TBitmap& From, TRSBitmap& To) {
    To.Allocate(From.Width(), From.Height(), TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < From.Height(); ++y) {
        auto* d = static_cast<uint8_t*>(To.GetScanLine(y));
        std::copy(From.ScanLine(y), From.ScanLine(y) + From.Width() * 3, d);
    }
}

// Whether an operation reports progress on the way and so can be stopped by a progress
// handler.
enum class TStop : uint8_t { No, Yes, NotHonoured };

struct TCase {
    const char* Name;
    std::function<void(TRastrumProc&)> Op;
    bool ChangesSize; // the operation gives this sample another size
    TStop Stops = TStop::No;
};

const std::vector<TCase>& Cases() {
    static const std::vector<TCase> cases = {
        {"canvas grow",
         [](TRastrumProc& p) { p.ImageResize(30, 21, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, 255); },
         true},
        {"canvas shrink",
         [](TRastrumProc& p) { p.ImageResize(10, 7, TRSHAlign::rshLeft, TRSVAlign::rsvBottom, 255); }, true},
        {"canvas margins", [](TRastrumProc& p) { p.ImageResize(2, 3, 1, 0, 255); }, true},
        {"canvas margins, transparent fill", [](TRastrumProc& p) { p.ImageResize(0, 0, 4, 2, 0); }, true},
        {"resample", [](TRastrumProc& p) { p.Resample(13, 29, TResampleFilter::rfTriangle, false); }, true,
         TStop::Yes},
        {"resample by scale", [](TRastrumProc& p) { p.Resample(1.5, TResampleFilter::rfNone); }, true,
         TStop::Yes},
        {"rotate 90", [](TRastrumProc& p) { p.Rotate(90.0, TRSAntialiasMode::rsrNone, -1); }, true},
        {"rotate 30 antialiased", [](TRastrumProc& p) { p.Rotate(30.0, TRSAntialiasMode::rsrBilinear, -1); },
         true, TStop::Yes},
        {"crop", [](TRastrumProc& p) { p.Crop(2, 3, 13, 10); }, true},
        {"crop beyond the image", [](TRastrumProc& p) { p.Crop(-2, 5, 27, 9); }, true},
        {"crop turned rectangle",
         [](TRastrumProc& p) {
             p.Crop(TRect{4, 3, 17, 11}, 20.0, TRSAntialiasMode::rsrBilinear);
         },
         true},
        {"crop quadrilateral",
         [](TRastrumProc& p) {
             p.Crop(std::array<TDPoint, 4>{TDPoint{2, 1}, TDPoint{20, 3}, TDPoint{21, 14}, TDPoint{1, 12}});
         },
         true},
        {"auto crop", [](TRastrumProc& p) { p.AutoCrop(0, kBack, true); }, true},
        {"auto crop by borders", [](TRastrumProc& p) { p.AutoCrop2(5.0, true); }, true},
        {"rotate and crop",
         [](TRastrumProc& p) {
             p.RotateAndCrop(15.0, TRSAntialiasMode::rsrBilinear, 1.0, TRSCropAlgorithm::rscaAngledPhoto);
         },
         true, TStop::Yes},
        {"tile", [](TRastrumProc& p) { p.MakeTile(2, 3); }, true},
        {"soft shadow, adapted size",
         [](TRastrumProc& p) { p.AddSoftShadow(2.0, 3, 2, true, 0x000000, 80, 10); }, true, TStop::Yes},
        {"soft shadow, same size",
         [](TRastrumProc& p) { p.AddSoftShadow(2.0, 3, 2, false, 0x000000, 80, 10); }, false, TStop::Yes},
        {"inner shadow", [](TRastrumProc& p) { p.AddInnerShadow(2.0, 2, 2, 0x000000); }, false, TStop::Yes},
        {"reflection", [](TRastrumProc& p) { p.Reflection(0, 255, 50); }, true, TStop::Yes},
        {"paste of a whole image of another size",
         [](TRastrumProc& p) {
             std::unique_ptr<TClipboard> previous = SetClipboard(std::make_unique<TMemoryClipboard>());
             auto img = test::MakeImage(9, 5, TRSPixelFormat::rs24RGB, 7);
             auto src = TRastrumProc::CreateFromBitmap(img.get());
             EXPECT_TRUE(src->CopyToClipboard(TRSCopyPasteType::rscpFullImage));
             EXPECT_TRUE(p.PasteFromClipboard(TRSCopyPasteType::rscpFullImage, false, false, false));
             SetClipboard(std::move(previous));
         },
         true},
        {"Fourier transform of a smaller copy, back",
         [](TRastrumProc& p) {
             auto ft = p.FTCreateImage(TRSFtImageType::rsitRGB, 16, -1);
             ASSERT_NE(ft, nullptr);
             p.FTConvertFrom(*ft);
         },
         true, TStop::NotHonoured},
        {"spectrum of a smaller copy",
         [](TRastrumProc& p) {
             auto ft = p.FTCreateImage(TRSFtImageType::rsitRGB, 16, -1);
             ASSERT_NE(ft, nullptr);
             p.FTDisplayFrom(*ft);
         },
         true, TStop::NotHonoured},
    };
    return cases;
}

// Each operation on a wrapped bitmap gives what it gives on a plain image; the next
// operation starts from that (it does not go back to the old size); undo walks back to the
// original and redo forward again, all in the caller's bitmap.
TEST(WrappedSizeChange, CallerBitmapFollowsTheOperationAndUndo) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TBitmap tb;
        FillSample(tb);
        const TState orig = StateOf(tb);

        // The same operation on a plain copy.
        TRSBitmap plain;
        CopyToPlain(tb, plain);
        auto ref = TRastrumProc::CreateFromBitmap(&plain);
        ref->SetBackground(kBack);
        c.Op(*ref);
        const TState expectOp = StateOf(plain);
        ASSERT_EQ(expectOp.W != kW || expectOp.H != kH, c.ChangesSize) << expectOp;
        ref->Flip(TFlipDir::fdHorizontal);
        const TState expectNext = StateOf(plain);

        auto proc = TRastrumProc::CreateFromBitmap(&tb);
        proc->SetBackground(kBack);
        proc->SetAutoUndo(true);
        proc->SetUndoLocation(TRSLocation::rsMemory);
        proc->SetUndoLimit(10);
        c.Op(*proc);
        EXPECT_EQ(StateOf(tb), expectOp);
        EXPECT_EQ(proc->AttachedBitmap(), &tb);
        EXPECT_TRUE(proc->AttachedRSBitmap()->EncapsulatedFromTBitmap());
        EXPECT_EQ(proc->AttachedRSBitmap()->Width(), tb.Width());
        EXPECT_EQ(proc->AttachedRSBitmap()->Height(), tb.Height());

        // The next operation works on the result, not on the old image.
        proc->Flip(TFlipDir::fdHorizontal);
        EXPECT_EQ(StateOf(tb), expectNext);

        // Undo: first the flip, then everything the operation recorded.
        proc->Undo(true);
        EXPECT_EQ(StateOf(tb), expectOp);
        while (proc->CanUndo())
            proc->Undo(true);
        EXPECT_EQ(StateOf(tb), orig);
        // A later operation sees the restored size.
        proc->Flip(TFlipDir::fdVertical);
        proc->Flip(TFlipDir::fdVertical);
        EXPECT_EQ(StateOf(tb), orig);
        proc->Undo(true);
        proc->Undo(true);
        proc->ClearAllRedo();
        EXPECT_EQ(StateOf(tb), orig);
    }
}

// Redo brings the operation's size back into the caller's bitmap, with the snapshots in
// memory or in temporary files.
TEST(WrappedSizeChange, RedoRestoresTheNewSize) {
    for (const TRSLocation where : {TRSLocation::rsMemory, TRSLocation::rsFile})
        for (const TCase& c : Cases()) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(where == TRSLocation::rsFile ? "snapshots in files" : "snapshots in memory");
            TBitmap tb;
            FillSample(tb);
            const TState orig = StateOf(tb);
            auto proc = TRastrumProc::CreateFromBitmap(&tb);
            proc->SetBackground(kBack);
            proc->SetAutoUndo(true);
            proc->SetUndoLocation(where);
            proc->SetUndoLimit(10);
            c.Op(*proc);
            const TState after = StateOf(tb);
            ASSERT_EQ(after.W != kW || after.H != kH, c.ChangesSize) << after;
            while (proc->CanUndo())
                proc->Undo(true);
            ASSERT_EQ(StateOf(tb), orig);
            while (proc->CanRedo())
                proc->Redo(true);
            EXPECT_EQ(StateOf(tb), after);
            proc->Flip(TFlipDir::fdHorizontal);
            EXPECT_EQ(tb.Width(), after.W);
            EXPECT_EQ(tb.Height(), after.H);
        }
}

// An operation stopped through the progress event leaves the caller's bitmap as it was,
// and the next operation still starts from it.
TEST(WrappedSizeChange, StoppedOperationLeavesTheCallerBitmap) {
    for (const TCase& c : Cases()) {
        if (c.Stops == TStop::NotHonoured)
            continue;
        SCOPED_TRACE(c.Name);
        TBitmap tb;
        FillSample(tb);
        const TState orig = StateOf(tb);
        auto proc = TRastrumProc::CreateFromBitmap(&tb);
        proc->SetBackground(kBack);
        proc->SetAutoUndo(true);
        proc->SetUndoLocation(TRSLocation::rsMemory);
        proc->SetUndoLimit(10);
        bool stopped = false;
        proc->OnProgress = [&](TObject*, int32_t Percent) {
            if (Percent > 0 && Percent < 100) {
                stopped = true;
                proc->SetAborting(true);
            }
        };
        c.Op(*proc);
        proc->OnProgress = nullptr;
        ASSERT_EQ(stopped, c.Stops == TStop::Yes);
        if (!stopped)
            continue;
        EXPECT_EQ(StateOf(tb), orig);
        EXPECT_EQ(proc->UndoCount(), 0);
        EXPECT_EQ(proc->AttachedRSBitmap()->Width(), kW);
        EXPECT_EQ(proc->AttachedRSBitmap()->Height(), kH);
        proc->Flip(TFlipDir::fdHorizontal);
        proc->Flip(TFlipDir::fdHorizontal);
        EXPECT_EQ(StateOf(tb), orig);
    }
}

// A view that keeps its image in a class-library bitmap.
class TClassLibraryView : public test::TTestView {
  public:
    explicit TClassLibraryView(TBitmap& B) : fImage(B) {}
    TRSBitmap* GetRSBitmap() override { return nullptr; }
    TBitmap* GetBitmap() override { return &fImage; }
    bool IsRSBitmapValid() override { return true; }

  private:
    TBitmap& fImage;
};

// The view's class-library bitmap, wrapped by the component, follows the operations the
// same way, and the view hears of each change.
TEST(WrappedSizeChange, ViewWithClassLibraryBitmap) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TBitmap tb;
        FillSample(tb);
        const TState orig = StateOf(tb);
        TRSBitmap plain;
        CopyToPlain(tb, plain);
        auto ref = TRastrumProc::CreateFromBitmap(&plain);
        ref->SetBackground(kBack);
        c.Op(*ref);
        const TState expectOp = StateOf(plain);

        TClassLibraryView view(tb);
        view.SetBackground(kBack);
        TRastrumProc proc;
        proc.SetAttachedRastrum(&view);
        proc.SetAutoUndo(true);
        proc.SetUndoLocation(TRSLocation::rsMemory);
        proc.SetUndoLimit(10);
        ASSERT_EQ(proc.AttachedBitmap(), &tb);
        c.Op(proc);
        EXPECT_EQ(StateOf(tb), expectOp);
        EXPECT_GT(view.Edited, 0);
        proc.Flip(TFlipDir::fdHorizontal);
        EXPECT_EQ(tb.Width(), expectOp.W);
        EXPECT_EQ(tb.Height(), expectOp.H);
        while (proc.CanUndo())
            proc.Undo(true);
        EXPECT_EQ(StateOf(tb), orig);
    }
}

// An empty wrapped bitmap becomes the new canvas, filled with the background.
TEST(WrappedSizeChange, EmptyBitmapBecomesTheCanvas) {
    TBitmap tb;
    tb.SetPixelFormat(TPixelFormat::pf24bit);
    auto proc = TRastrumProc::CreateFromBitmap(&tb);
    proc->SetBackground(kBack);
    proc->SetAutoUndo(true);
    proc->SetUndoLocation(TRSLocation::rsMemory);
    proc->ImageResize(5, 4, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, 255);
    ASSERT_EQ(tb.Width(), 5);
    ASSERT_EQ(tb.Height(), 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const uint8_t* p = tb.ScanLine(y) + x * 3;
            ASSERT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), (std::array<uint8_t, 3>{0x30, 0x50, 0x70}))
                << x << "," << y;
        }
    proc->ImageResize(0, 0, 2, 1, 255);
    EXPECT_EQ(tb.Width(), 7);
    EXPECT_EQ(tb.Height(), 5);
}

} // namespace wrapsize_test
} // namespace rs
