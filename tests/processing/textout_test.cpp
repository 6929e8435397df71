// Text output of the processing component: the placement codes against the measured text and
// against golden pictures, growing the canvas, text without smoothing, turned text, undo.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "golden_png.h"
#include "graphics.h"
#include "rastrumproc.h"
#include "rstextout.h"
#include "rsxbitmaps.h"

namespace rs {
namespace textout_test {

// Red sits in the low byte: the pixel has red 0x10, green 0x20 and blue 0x80, the values the
// smoothing test looks for.
constexpr TColor kInk = static_cast<TColor>(0x802010); // dark blue (BGR)
constexpr TRGB kPaper{224, 224, 224};
const char* const kFont = "DejaVu Sans";

std::unique_ptr<TRSBitmap> Paper(int32_t W, int32_t H) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, TRSPixelFormat::rs24RGB);
    // Packs the paper colour as 0xE0E0E0, red lowest, and passes it as the double that Fill is
    // given.
    b->Fill(static_cast<double>(static_cast<TColor>(kPaper.r | kPaper.g << 8 | kPaper.b << 16)));
    return b;
}

// A difference of one step in a single channel counts, so faint smoothed edges are ink too.
bool Inked(const TRGB& c) {
    return c.r != kPaper.r || c.g != kPaper.g || c.b != kPaper.b;
}

// Box (right and bottom exclusive) of the pixels that are not paper.
TRect InkBox(TRSBitmap& B) {
    // Starts reversed so that the first inked pixel sets all four sides. A blank picture keeps
    // Left at the width and Right at 0, which other tests use to tell whether anything was drawn.
    TRect r{B.Width(), B.Height(), 0, 0};
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            if (Inked(B.GetPixels(x, y))) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                // The extra 1 makes the side exclusive: a lone pixel at (5, 7) gives the box 5, 7,
                // 6, 8.
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r;
}

// Must describe the same face and size as the TextOut call under test, or the measured box would
// not fit the drawn text.
TRSTextOutFont Font(int32_t Size) {
    TRSTextOutFont f;
    f.Name = kFont;
    f.Size = Size;
    f.Color = kInk;
    return f;
}

// Computes the expected corner from the measured size for each code, then checks the ink against
// that box and, where a picture is named, against the golden file.
TEST(TextOut, PlacementCodesPutTheMeasuredTextWhereTheyName) {
    constexpr int32_t W = 200, H = 120;
    const std::string text = "Rastrum";
    const TSize t = MeasureTextOut(text, Font(16), 0);
    // A tiny or empty measurement stops the test here, before the expected places are derived from
    // it.
    ASSERT_GT(t.cx, 30);
    ASSERT_GT(t.cy, 10);
    struct Case {
        int32_t code;
        int32_t x, y; // where the text's box starts
        const char* golden;
    };
    // The margin is a twentieth of each side, here 200 / 20 = 10 across and 120 / 20 = 6 down. The
    // codes stand for top left with margin, centre, bottom right with margin, and flush bottom
    // right; 17 is an ordinary coordinate that must be taken as it is.
    const Case cases[] = {
        {-901, W / 20, H / 20, "processing/textout_901.png"},
        {-902, (W - t.cx) / 2, (H - t.cy) / 2, "processing/textout_902.png"},
        {-903, W - t.cx - W / 20, H - t.cy - H / 20, "processing/textout_903.png"},
        {-904, W - t.cx, H - t.cy, "processing/textout_904.png"},
        {17, 17, 17, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto b = Paper(W, H);
        auto proc = TRastrumProc::CreateFromBitmap(b.get());
        proc->TextOut(c.code, c.code, text, kFont, 16, kInk, {}, 0, true, false);
        EXPECT_EQ(b->Width(), W);
        EXPECT_EQ(b->Height(), H);
        // The ink lies inside the measured box at the resolved place, and fills most of it.
        const TRect ink = InkBox(*b);
        EXPECT_GE(ink.Left, c.x);
        EXPECT_GE(ink.Top, c.y);
        EXPECT_LE(ink.Right, c.x + t.cx);
        EXPECT_LE(ink.Bottom, c.y + t.cy);
        // Leaves up to 4 pixels for the blank space in front of the first letter.
        EXPECT_LE(ink.Left - c.x, 4);
        // Catches text that is cut off or drawn too small, which would still lie inside the box.
        EXPECT_GE(ink.Right - ink.Left, t.cx * 3 / 4);
        if (c.golden)
            test::ExpectMatchesGolden(*b->VclBitmap(), c.golden);
    }
}

TEST(TextOut, AutoEnlargeGrowsTheCanvasKeepingTheImageTopLeft) {
    auto b = Paper(12, 8);
    // A red pixel marks the old image, so its position can be checked after the canvas has grown.
    b->SetPixels(1, 1, TRGB{.b = 0, .g = 0, .r = 255});
    auto proc = TRastrumProc::CreateFromBitmap(b.get());
    // Set before the drawing, because the enlargement fills the new area with it. White differs
    // from the 224 grey of the paper, so the corner check can tell the two apart.
    proc->SetBackground(clWhite);
    proc->TextOut(0, 0, "Enlarged", kFont, 20, kInk, {}, 0, true, true);
    const TSize t = MeasureTextOut("Enlarged", Font(20), 0);
    // The text starts at (0, 0) and exceeds the 12 x 8 paper both ways, so the new size is just
    // the measured box.
    EXPECT_EQ(b->Width(), t.cx);
    EXPECT_EQ(b->Height(), t.cy);
    // The old image stays where it was; the new area is the background where no ink fell.
    const TRGB kept = b->GetPixels(1, 1); // above and left of the first letter
    EXPECT_EQ(kept.r, 255);
    EXPECT_EQ(kept.g, 0);
    const TRGB corner = b->GetPixels(b->Width() - 1, b->Height() - 1);
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(corner.g, 255);
    EXPECT_EQ(corner.b, 255);
    // Without enlargement the size stays.
    auto small = Paper(12, 8);
    TRastrumProc::CreateFromBitmap(small.get())
        ->TextOut(0, 0, "Enlarged", kFont, 20, kInk, {}, 0, true, false);
    EXPECT_EQ(small->Width(), 12);
    EXPECT_EQ(small->Height(), 8);
}

TEST(TextOut, WithoutSmoothingOnlyFullInkAndUntouchedPixels) {
    // The smoothed run is the control: it shows that the count of blended pixels does find them,
    // which gives the zero of the unsmoothed run its meaning.
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        auto b = Paper(160, 60);
        TRastrumProc::CreateFromBitmap(b.get())->TextOut(5, 5, "Sharp edges", kFont, 18, kInk, {}, 0, smooth,
                                                         false);
        int32_t ink = 0, between = 0;
        for (int32_t y = 0; y < b->Height(); ++y)
            for (int32_t x = 0; x < b->Width(); ++x) {
                const TRGB c = b->GetPixels(x, y);
                // Exact ink is counted first; whatever is neither this colour nor paper is a blend
                // of the two.
                if (c.r == 0x10 && c.g == 0x20 && c.b == 0x80)
                    ++ink;
                else if (Inked(c))
                    ++between;
            }
        EXPECT_GT(ink, 50);
        if (smooth)
            EXPECT_GT(between, 20);
        else
            EXPECT_EQ(between, 0);
    }
}

TEST(TextOut, TurnedTextStaysInsideItsTurnedBox) {
    const TSize flat = MeasureTextOut("Turned", Font(16), 0);
    for (const int32_t angle : {90, 30, -45, 180}) {
        SCOPED_TRACE(angle);
        // Measured with the angle, so this is the upright box around the turned text.
        const TSize t = MeasureTextOut("Turned", Font(16), angle);
        auto b = Paper(160, 160);
        TRastrumProc::CreateFromBitmap(b.get())->TextOut(-901, -901, "Turned", kFont, 16, kInk, {}, angle,
                                                         true, false);
        const TRect ink = InkBox(*b);
        // Without ink Right would be 0 and Left 160, and the upper bounds below would prove
        // nothing.
        ASSERT_GT(ink.Right, ink.Left);
        // Code -901 leaves a margin of 160 / 20 = 8; one pixel of slack on every side allows for
        // rounding in the rotation.
        EXPECT_GE(ink.Left, 8 - 1);
        EXPECT_GE(ink.Top, 8 - 1);
        EXPECT_LE(ink.Right, 8 + t.cx + 1);
        EXPECT_LE(ink.Bottom, 8 + t.cy + 1);
        if (angle == 90) {
            // A quarter turn: the box is the flat one turned, and the ink runs upright.
            EXPECT_EQ(t.cx, flat.cy);
            EXPECT_EQ(t.cy, flat.cx);
            // The swapped measurements alone would not show that the drawing was turned; ink
            // taller than wide does.
            EXPECT_GT(ink.Bottom - ink.Top, ink.Right - ink.Left);
        }
    }
}

TEST(TextOut, RecordsOneUndoEntryThatBringsTheImageBack) {
    auto b = Paper(80, 40);
    TRastrumProc proc(nullptr);
    proc.SetAttachedRSBitmap(b.get());
    // Switched on before the drawing, so that TextOut records the image as it was.
    proc.SetAutoUndo(true);
    proc.TextOut(-902, -902, "Undo", kFont, 14, kInk, {}, 0, true, false);
    // Proves that something was drawn; otherwise the blank picture expected after the undo would
    // pass without any undo.
    ASSERT_GT(InkBox(*b).Right, 0);
    ASSERT_EQ(proc.UndoCount(), 1);
    TRSUndoSource src{};
    int32_t op = 0;
    proc.GetUndoInfo(0, src, op);
    EXPECT_EQ(op, 93);
    EXPECT_EQ(proc.UndoCaptions(0), "Insert Text");
    proc.Undo(false);
    // Right is 0 again only when no pixel differs from the paper.
    EXPECT_EQ(InkBox(*b).Right, 0);
}

} // namespace textout_test
} // namespace rs
