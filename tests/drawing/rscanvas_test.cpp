// The drawing canvas: both paths (antialiased back end and class-library canvas), the
// fill rule they share, the edge cases of its operations, DrawShapeOnCanvas and a golden
// scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bitmap_test_util.h"
#include "file_util.h"
#include "gdiplus.h"
#include "graphics.h"
#include "required_tool.h"
#include "rsgdiplus.h"
#include "rssettings.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace rscanvas_test {

class CanvasTest : public ::testing::Test {
  protected:
    // These settings belong to the process, not to a canvas, so each test starts by putting them
    // into a known state whatever ran before it.
    void SetUp() override {
        GPSetStartupFailure(TGPStatus::Ok);
        SetGDIPlusRunsAsLibrary(false);
        GetGlobalSettings()->SetUseGDIPlus(true);
    }
    // GoogleTest calls this even after a fatal assertion, so a test may switch the back end off or
    // make its start fail without restoring that on every way out.
    void TearDown() override {
        GPSetStartupFailure(TGPStatus::Ok);
        GetGlobalSettings()->SetUseGDIPlus(true);
    }
};

// Combines the bytes B, G, R to 0xRRGGBB, so the expected values in these tests read with red
// first. A TColor has red in its low byte, and the two must not be compared directly. Valid for
// 24-bit bitmaps only, because of the step of 3 bytes.
uint32_t Px(const TBitmap& b, int x, int y) {
    const uint8_t* p = b.ScanLine(y) + x * 3;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]; // RRGGBB
}

// The default, 255, gives white, which InkMap and InkBounds take as "no ink". Writes to the rows
// directly, so tests also call it between two drawings of a live canvas.
void Clear(TBitmap& b, uint8_t v = 255) {
    for (int y = 0; y < b.Height(); ++y)
        std::memset(b.ScanLine(y), v, static_cast<size_t>(b.Width()) * 3);
}

// Pixels that are not white, as a string map (for readable failure messages).
std::string InkMap(const TBitmap& b) {
    std::string s;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x)
            s += Px(b, x, y) == 0xFFFFFFu ? '.' : '#';
        s += '\n';
    }
    return s;
}

TRect InkBounds(const TBitmap& b) {
    // Starts inside out, so the first ink pixel sets all four sides. Without ink it is returned
    // like this, and tests recognise an empty picture by Left == INT32_MAX.
    TRect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (Px(b, x, y) != 0xFFFFFFu) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                // Right and Bottom are one past the last ink pixel. The result can therefore be
                // compared directly with the rectangle given to FillRect.
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r;
}

// ---------------------------------------------------------------------------
// Creation

TEST_F(CanvasTest, PathsFollowTheArgumentAndTheSetting) {
    TBitmap bmp(10, 10);
    {
        // The second argument asks for smoothing, the third for the back end. Each canvas has a
        // scope of its own, so that it ends before the next one is made on the same bitmap.
        TRSCanvas c(bmp.Canvas(), true, true);
        EXPECT_TRUE(c.UsesGDIPlus());
        EXPECT_NE(c.Graphics(), nullptr);
        EXPECT_EQ(c.SmoothingMode(), TRSCanvasSmoothingMode::rssmAntialias);
        EXPECT_EQ(c.TextRendering(), TRSTextRenderingHintMode::rstrTextRenderingHintAntiAlias);
        EXPECT_EQ(c.InterpolationMode(), TRSCanvasInterpolationMode::rsiiInvalid);
        EXPECT_TRUE(c.TypographicDrawText());
        EXPECT_EQ(c.Graphics()->SmoothingMode(), TGPSmoothingMode::AntiAlias);
    }
    {
        TRSCanvas c(bmp.Canvas(), false, false);
        EXPECT_FALSE(c.UsesGDIPlus());
        EXPECT_EQ(c.Graphics(), nullptr);
        EXPECT_EQ(c.SmoothingMode(), TRSCanvasSmoothingMode::rssmBestPerformance);
    }
    // The global setting outranks the argument: the next canvas asks for the back end and still
    // gets the class-library path.
    GetGlobalSettings()->SetUseGDIPlus(false);
    const int32_t count = GDIPlusUseCount();
    {
        TRSCanvas c(bmp.Canvas(), true, true);
        EXPECT_FALSE(c.UsesGDIPlus());
        EXPECT_EQ(GDIPlusUseCount(), count); // no use count taken
    }
}

TEST_F(CanvasTest, DrawsIntoTheGivenBitmap) {
    TBitmap canvasOwner(10, 10), target(10, 10);
    Clear(canvasOwner);
    Clear(target);
    {
        // The fourth argument redirects the drawing. Both bitmaps are checked, because painting
        // the target alone would not show that the canvas's owner stays untouched.
        TRSCanvas c(canvasOwner.Canvas(), false, true, &target);
        c.Brush().SetColor(clBlack);
        c.FillRect(TRect(0, 0, 5, 5));
    }
    EXPECT_EQ(Px(target, 2, 2), 0u);
    EXPECT_EQ(Px(canvasOwner, 2, 2), 0xFFFFFFu);
}

TEST_F(CanvasTest, SourceCopyWritesColourAndAlpha) {
    TBitmap bmp(8, 8, TPixelFormat::pf32bit);
    bmp.SetAlphaFormat(TAlphaFormat::afDefined);
    for (int y = 0; y < 8; ++y)
        std::memset(bmp.ScanLine(y), 255, 32);
    TRSCanvas c(bmp.Canvas(), false);
    // Source copy stores the brush's colour and alpha as they are, without mixing in the white
    // below; the bounds used for the checks leave one step for rounding.
    c.SetCompositingMode(TRSCanvasCompositingMode::rsCompositingModeSourceCopy,
                         TRSCanvasCompositingQuality::rsCompositingQualityHighQuality);
    EXPECT_EQ(c.Graphics()->CompositingMode(), TGPCompositingMode::SourceCopy);
    c.Brush().SetColor(clRed);
    c.Brush().SetTransparency(128);
    c.FillRect(TRect(0, 0, 4, 4));
    // Four bytes into row 1 is pixel (1, 1), inside the filled square.
    const uint8_t* p = bmp.ScanLine(1) + 4; // B, G, R, A
    EXPECT_LE(p[0], 1);
    EXPECT_LE(p[1], 1);
    EXPECT_GE(p[2], 254);
    EXPECT_NEAR(p[3], 128, 1);
    // Source over blends instead.
    c.SetCompositingMode(TRSCanvasCompositingMode::rsCompositingModeSourceOver,
                         TRSCanvasCompositingQuality::rsCompositingQualityDefault);
    // The brush still has alpha 128. Over an opaque pixel, source over gives 128 + 255 * (1 - 128
    // / 255) = 255, so the alpha stays full, where source copy left 128.
    c.FillRect(TRect(4, 4, 8, 8));
    EXPECT_EQ(bmp.ScanLine(5)[5 * 4 + 3], 255);
}

TEST_F(CanvasTest, UseCountIsHeldForTheCanvasLifetime) {
    TBitmap bmp(10, 10);
    // Counted relative to this value, since other holders may already have raised the count.
    const int32_t before = GDIPlusUseCount();
    {
        TRSCanvas c(bmp.Canvas());
        EXPECT_EQ(GDIPlusUseCount(), before + 1);
    }
    EXPECT_EQ(GDIPlusUseCount(), before);
}

TEST_F(CanvasTest, CreationErrorLeavesNothingBehind) {
    // An earlier test may have left the back end running. It has to be unloaded first, or the
    // canvas would find it started and never meet the failure set on the next line.
    UnloadGDIPlus(true);
    GPSetStartupFailure(TGPStatus::GenericError);
    TBitmap bmp(10, 10);
    const int32_t before = GDIPlusUseCount();
    // Win32-style save levels count up. A state that the failed constructor saved and did not
    // restore would make the SaveDC after it return more than level + 1.
    const int32_t level = bmp.Canvas()->SaveDC();
    try {
        TRSCanvas c(bmp.Canvas());
        FAIL() << "no error";
    } catch (const ERSException& e) {
        EXPECT_EQ(e.Message(), "Cannot create TRSCanvas. Ensure GDI+ is installed on system.");
    }
    EXPECT_EQ(GDIPlusUseCount(), before);
    // The state saved by the canvas was given back: the next save gets the same level.
    EXPECT_EQ(bmp.Canvas()->SaveDC(), level + 1);
    GPSetStartupFailure(TGPStatus::Ok);
    // Unloads again after the failure is lifted, so that the next user of the back end starts it
    // afresh. The null canvas below is thus refused for its own sake, not because of a failing
    // start.
    UnloadGDIPlus(true);
    EXPECT_THROW(TRSCanvas(nullptr), ERSException);
}

TEST_F(CanvasTest, OnDestroyMayFreeTheBitmapThatOwnsTheCanvas) {
    // Allocated by hand because the handler below deletes it; nothing else in the test frees it.
    auto* bmp = new TBitmap(10, 10);
    bool called = false;
    {
        TRSCanvas c(bmp->Canvas());
        c.SetROIBitmap(bmp);
        // Runs while the TRSCanvas is being destroyed. The bitmap deleted here owns the canvas
        // that was drawn on, so the destructor must be finished with that canvas before it calls
        // the handler.
        c.OnDestroy = [&](TObject* Sender) {
            called = true;
            auto* self = static_cast<TRSCanvas*>(Sender);
            // Shows that the sender can still be used inside the handler, as long as this comes
            // before the bitmap is deleted.
            self->ResetTransform();
            delete self->ROIBitmap();
        };
    }
    EXPECT_TRUE(called);
}

// ---------------------------------------------------------------------------
// One fill rule: with smoothing off both paths touch the same pixels.

struct ShapeCase {
    const char* Name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing. The
    // canvas arrives with a black pen and a red brush.
    void (*Draw)(TRSCanvas&);
};

// Each name turns into a test name with every other character than letters and digits replaced by
// an underscore, so names must still differ after that. The shapes must fit into 18 x 16 pixels
// and leave the canvas without an error status.
const ShapeCase kSameOnBothPaths[] = {
    {"FillRect", [](TRSCanvas& c) { c.FillRect(TRect(3, 4, 13, 11)); }},
    {"FillRect reversed", [](TRSCanvas& c) { c.FillRect(TRect(13, 11, 3, 4)); }},
    {"Rectangle", [](TRSCanvas& c) { c.Rectangle(2, 3, 15, 12); }},
    {"Rectangle reversed", [](TRSCanvas& c) { c.Rectangle(15, 12, 2, 3); }},
    {"Rectangle clear pen",
     [](TRSCanvas& c) {
         // Such changes do not leak into other cases, because every case and path draws on a new
         // bitmap with a new canvas.
         c.Pen().SetStyle(TPenStyle::psClear);
         c.Rectangle(2, 3, 15, 12);
     }},
    {"Rectangle clear brush",
     [](TRSCanvas& c) {
         c.Brush().SetStyle(TBrushStyle::bsClear);
         c.Rectangle(2, 3, 15, 12);
     }},
    {"Polyline",
     [](TRSCanvas& c) {
         c.Polyline({TPoint(2, 2), TPoint(14, 2), TPoint(14, 10)});
     }},
    {"Polygon",
     [](TRSCanvas& c) {
         // An L shape: the corner at (8, 8) points inwards, so filling the bounding box would be
         // wrong. The last point differs from the first, which leaves closing the outline to the
         // canvas.
         c.Polygon({TPoint(2, 2), TPoint(14, 2), TPoint(14, 8), TPoint(8, 8), TPoint(8, 13), TPoint(2, 13)});
     }},
    {"Polygon clear pen",
     [](TRSCanvas& c) {
         c.Pen().SetStyle(TPenStyle::psClear);
         c.Polygon({TPoint(2, 2), TPoint(14, 2), TPoint(14, 8), TPoint(8, 8), TPoint(8, 13), TPoint(2, 13)});
     }},
};

class SameOnBothPaths : public CanvasTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(SameOnBothPaths, Pixels) {
    TBitmap gp(18, 16), gdi(18, 16);
    Clear(gp);
    Clear(gdi);
    for (bool useGP : {true, false}) {
        TBitmap& b = useGP ? gp : gdi;
        TRSCanvas c(b.Canvas(), false, useGP);
        // Stops the test if the canvas did not take the path asked for. Otherwise the comparison
        // could end up setting one path against itself.
        ASSERT_EQ(c.UsesGDIPlus(), useGP);
        c.Pen().SetColor(clBlack);
        c.Brush().SetColor(clRed);
        GetParam().Draw(c);
        EXPECT_EQ(c.LastStatus(), TGPStatus::Ok);
    }
    // The ink maps come first, as they make a readable message. They treat all colours but white
    // alike, so the loop after them compares the actual colours and catches an outline painted in
    // the brush's colour.
    EXPECT_EQ(InkMap(gp), InkMap(gdi)) << "back end:\n"
                                       << InkMap(gp) << "class-library canvas:\n"
                                       << InkMap(gdi);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_EQ(Px(gp, x, y), Px(gdi, x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Shapes, SameOnBothPaths, ::testing::ValuesIn(kSameOnBothPaths),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here:
                             // "Rectangle clear pen" becomes "Rectangle_clear_pen".
                             std::string n = info.param.Name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(CanvasTest, FillRectCoversItsWholeRectangle) {
    TBitmap bmp(30, 30);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas(), false);
    c.Brush().SetColor(clBlack);
    // The right and bottom sides are exclusive: pixels 10 to 19 are painted in both directions.
    c.FillRect(TRect(10, 10, 20, 20));
    EXPECT_EQ(InkBounds(bmp), TRect(10, 10, 20, 20));
    Clear(bmp);
    // Corners given the wrong way round must be ordered, not taken as an empty rectangle or
    // shifted by a pixel.
    c.FillRect(TRect(20, 20, 10, 10));
    EXPECT_EQ(InkBounds(bmp), TRect(10, 10, 20, 20));
}

TEST_F(CanvasTest, EllipseOccupiesTheSameBoxOnBothPaths) {
    // A wide box, a tall one and a tiny one of 3 x 3 pixels, where rounding by one pixel would
    // matter most.
    const TRect boxes[] = {TRect(2, 2, 20, 14), TRect(5, 3, 9, 17), TRect(1, 1, 4, 4)};
    for (const auto& box : boxes) {
        TBitmap gp(24, 20), gdi(24, 20);
        Clear(gp);
        Clear(gdi);
        for (bool useGP : {true, false}) {
            TRSCanvas c((useGP ? gp : gdi).Canvas(), false, useGP);
            c.Pen().SetColor(clBlack);
            // Pen and brush share one colour, so the bounds measure outline and fill together.
            // They have to touch all four sides of the box.
            c.Brush().SetColor(clBlack);
            c.Ellipse(box);
        }
        EXPECT_EQ(InkBounds(gp), box) << InkMap(gp);
        EXPECT_EQ(InkBounds(gdi), box) << InkMap(gdi);
    }
}

// A wide ellipse outline against librsvg stroking the same ellipse (pixel centres at half
// pixels): the ink crossed along the normal agrees at every angle, not only on the axes, and
// so does the whole coverage. Stroking the curve itself left the diagonals about 0.3 pixel
// thin.
TEST_F(CanvasTest, WideEllipseOutlineMatchesLibrsvgAllRound) {
    RS_REQUIRE_TOOLS("rsvg-convert", "convert");
    constexpr int W = 400, H = 300;
    struct Case {
        TRect Box;
        int Pen;
        // The least acceptable overlap of the two pictures: the sum of the smaller coverages
        // divided by the sum of the larger ones, 1 for identical images.
        double MinIoU;
    };
    // A 2-pixel stroke is mostly edge, where librsvg's edge is softer than ours. The long flat
    // ellipse's 9-pixel pen is wider than its ends bend: the inside of the outline folds
    // over itself there, and the fold is ink too.
    for (const Case& k : {Case{TRect(40, 30, 361, 271), 4, 0.985}, Case{TRect(100, 60, 301, 241), 7, 0.99},
                          Case{TRect(150, 20, 251, 281), 2, 0.97}, Case{TRect(40, 140, 361, 161), 9, 0.99}}) {
        TBitmap bmp(W, H);
        Clear(bmp);
        {
            TRSCanvas c(bmp.Canvas(), true);
            c.Pen().SetColor(clBlack);
            c.Pen().SetWidth(k.Pen);
            c.Brush().SetStyle(TBrushStyle::bsClear);
            c.Ellipse(k.Box);
        }
        // The box's right and bottom sides are exclusive while the outline runs through pixel
        // centres. For 40 to 361 the centre is 200.5 and the radius (361 - 40 - 1) / 2 = 160, so
        // the curve runs from 40.5 to 360.5, the middles of columns 40 and 360.
        const double cx = (k.Box.Left + k.Box.Right) / 2.0, cy = (k.Box.Top + k.Box.Bottom) / 2.0;
        const double rx = (k.Box.Right - k.Box.Left - 1) / 2.0, ry = (k.Box.Bottom - k.Box.Top - 1) / 2.0;
        test::TempDir dir;
        const std::string svg = dir.File("e.svg"), png = dir.File("e.png"), ppm = dir.File("e.ppm");
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete when the converter reads it.
        std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='" << W << "' height='" << H
                           << "'><rect width='" << W << "' height='" << H << "' fill='white'/><ellipse cx='"
                           << cx << "' cy='" << cy << "' rx='" << rx << "' ry='" << ry
                           << "' fill='none' stroke='black' stroke-width='" << k.Pen << "'/></svg>";
        ASSERT_EQ(test::RunTool({"rsvg-convert", "-o", png, svg}), 0);
        // Flattens onto white and reduces to 8 bits, which gives ReadPPM a plain picture without
        // transparency.
        ASSERT_EQ(
            test::RunTool({"convert", png, "-background", "white", "-flatten", "-depth", "8", "PPM:" + ppm}),
            0);
        TRSBitmap ref;
        ASSERT_TRUE(test::ReadPPM(ppm, ref));
        // Turns a pixel into ink between 0 and 1. Green alone will do, as black on white has equal
        // channels.
        const auto Ours = [&](int x, int y) { return (255 - int((Px(bmp, x, y) >> 8) & 0xFF)) / 255.0; };
        const auto Ref = [&](int x, int y) {
            return (255 - int(static_cast<const TRGB*>(ref.GetScanLine(y))[x].g)) / 255.0;
        };
        // The ink crossed along the ellipse's normal, sampled every tenth of a pixel.
        for (int deg = 0; deg < 360; deg += 15) {
            const double t = deg * M_PI / 180;
            const double px = cx + rx * std::cos(t), py = cy + ry * std::sin(t);
            // The gradient of the ellipse equation, scaled to length 1 below. It is not the
            // direction from the centre: with radii 160 and 10 at 45 degrees it is almost
            // vertical.
            double nx = std::cos(t) / rx, ny = std::sin(t) / ry;
            const double n = std::hypot(nx, ny);
            nx /= n, ny /= n;
            double a = 0, b = 0;
            // Covers the pen width plus 4 pixels to either side of the curve. Ours and Ref do not
            // check their coordinates, so a new case has to keep that distance from the edges of
            // the 400 x 300 image.
            for (int i = -10 * (k.Pen + 4); i <= 10 * (k.Pen + 4); ++i) {
                // Pixel x spans x to x + 1 in these coordinates, so rounding down finds the pixel
                // that contains the sample.
                const int x = int(std::floor(px + nx * i / 10.0)), y = int(std::floor(py + ny * i / 10.0));
                // Samples are a tenth of a pixel apart and count a tenth each, so a sum is the
                // stroke's width in pixels: a solid 4-pixel line adds up to about 4.
                a += Ours(x, y) / 10, b += Ref(x, y) / 10;
            }
            EXPECT_NEAR(a, b, 0.12) << "pen " << k.Pen << " at " << deg << " degrees";
        }
        double I = 0, U = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                I += std::min(Ours(x, y), Ref(x, y)), U += std::max(Ours(x, y), Ref(x, y));
        std::printf("  pen %d: IoU %.4f\n", k.Pen, I / U);
        EXPECT_GE(I / U, k.MinIoU) << "pen " << k.Pen;
    }
}

// A canvas over a bitmap of its own measures text and draws (clipped away), and lets the back
// end go before its bitmap goes.
TEST_F(CanvasTest, EmptyCanvasMeasuresAndEndsCleanly) {
    // Done twice, so that the second canvas shows the back end is still usable after the first one
    // has ended.
    for (int i = 0; i < 2; ++i) {
        TRSEmptyCanvas c;
        c.Font()->SetName("DejaVu Sans");
        c.Font()->SetHeight(-20);
        EXPECT_GT(c.TextWidth("Hello"), 30);
        c.Pen().SetWidth(3);
        c.Ellipse(-50, -50, 50, 50);
        c.DrawText("Hello", 10, 10, 45);
        EXPECT_EQ(c.LastStatus(), TGPStatus::Ok);
    }
}

TEST_F(CanvasTest, ZeroWidthEllipseWithAWidePenMovesTheSidesNotTheBottom) {
    TBitmap bmp(40, 40);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas(), false);
    c.Pen().SetColor(clBlack);
    c.Pen().SetWidth(4);
    // Left equals Right, so the box has no width at all, and whatever shows comes from the 4-pixel
    // pen.
    c.Ellipse(20, 10, 20, 30);
    const TRect ink = InkBounds(bmp);
    // Without ink Left is INT32_MAX and Right INT32_MIN, so this comparison fails then and spares
    // the checks below from judging an empty picture.
    ASSERT_LT(ink.Left, ink.Right) << "nothing drawn";
    // The height of the box is kept (the rule must not eat into the bottom edge).
    EXPECT_GE(ink.Bottom, 30);
    EXPECT_LE(ink.Top, 10);
}

TEST_F(CanvasTest, ArcAndPieUseTheEllipseBox) {
    for (bool useGP : {true, false}) {
        TBitmap bmp(30, 30);
        Clear(bmp);
        TRSCanvas c(bmp.Canvas(), false, useGP);
        c.Pen().SetColor(clBlack);
        c.Brush().SetColor(clBlack);
        // Start at the right, end at the left (counter-clockwise through the top): the top half.
        c.Pie(4, 4, 24, 24, 24, 14, 4, 14);
        TRect ink = InkBounds(bmp);
        EXPECT_EQ(ink.Left, 4) << useGP;
        EXPECT_EQ(ink.Right, 24) << useGP;
        EXPECT_EQ(ink.Top, 4) << useGP;
        // The straight lower side lies at row 14; the range of 14 to 16 leaves room for the
        // outline drawn along it.
        EXPECT_LE(ink.Bottom, 16) << useGP;
        EXPECT_GE(ink.Bottom, 14) << useGP;
        // The arc from the left to the right end runs through the bottom.
        Clear(bmp);
        // The two ray points are exchanged against the pie. The direction stays counter-clockwise,
        // so now the lower half is drawn.
        c.Arc(4, 4, 24, 24, 4, 14, 24, 14);
        ink = InkBounds(bmp);
        EXPECT_EQ(ink.Left, 4) << useGP;
        EXPECT_EQ(ink.Right, 24) << useGP;
        EXPECT_GE(ink.Top, 12) << useGP;
        EXPECT_EQ(ink.Bottom, 24) << useGP;
    }
}

// ---------------------------------------------------------------------------
// Edge cases of the operations

TEST_F(CanvasTest, CurvedLineCalcOnlyGrowsTheLimitsOnBothPaths) {
    for (bool useGP : {true, false}) {
        TBitmap bmp(60, 60);
        Clear(bmp);
        TRSCanvas c(bmp.Canvas(), true, useGP);
        // The limits are only ever widened, so they start as a single point on the line's own
        // height.
        TRect plim(30, 30, 30, 30);
        c.DrawCurvedLine(10, 30, 50, 30, 1, true, plim);
        EXPECT_LE(plim.Left, 10);
        EXPECT_GE(plim.Right, 49);
        // Accepts a bulge to either side: the test fixes that the curve's height is counted, not
        // which way it bends.
        EXPECT_TRUE(plim.Top < 30 || plim.Bottom > 30) << "the half circle bulges out";
        EXPECT_EQ(InkBounds(bmp).Left, INT32_MAX) << "CalcOnly draws nothing";
        c.DrawCurvedLine(10, 30, 50, 30, 1);
        // Computing the limits works on both paths, but only the back end actually draws the
        // curve.
        EXPECT_EQ(InkBounds(bmp).Left != INT32_MAX, useGP);
    }
}

TEST_F(CanvasTest, RadiusArc) {
    TBitmap bmp(60, 60);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas());
    c.Pen().SetColor(clBlack);
    TRect plim(0, 0, 0, 0);
    // 10 apart, radius 4: no such circle.
    c.Arc(10.0, 10.0, 20.0, 10.0, 4.0, false, false, plim);
    EXPECT_EQ(plim, TRect(0, 0, 0, 0));
    // The same point twice names no arc either.
    c.Arc(10.0, 10.0, 10.0, 10.0, 4.0, false, false, plim);
    EXPECT_EQ(plim, TRect(0, 0, 0, 0));
    EXPECT_EQ(InkBounds(bmp).Left, INT32_MAX);
    // A half circle of radius 10 between (20, 30) and (40, 30): centre (30, 30).
    TRect lim(30, 30, 30, 30);
    c.Arc(20.0, 30.0, 40.0, 30.0, 10.0, false, false, lim);
    // The limits take in the whole circle around (30, 30), 20 to 40 both ways, although only half
    // of it is drawn.
    EXPECT_EQ(lim, TRect(20, 20, 40, 40));
    EXPECT_NE(InkBounds(bmp).Left, INT32_MAX);
    // On a class-library canvas the radius arc has no form: plim stays.
    TRSCanvas gdi(bmp.Canvas(), false, false);
    TRect same(1, 2, 3, 4);
    // Even the limits are not computed on this path, unlike those of DrawCurvedLine; the odd
    // values 1 to 4 would give away any change.
    gdi.Arc(20.0, 30.0, 40.0, 30.0, 10.0, false, true, same);
    EXPECT_EQ(same, TRect(1, 2, 3, 4));
}

TEST_F(CanvasTest, TranslateMovesDrawingOnceOnBothPaths) {
    for (bool useGP : {true, false}) {
        TBitmap bmp(40, 40);
        Clear(bmp);
        {
            TRSCanvas c(bmp.Canvas(), false, useGP);
            c.Brush().SetColor(clBlack);
            // On the back end path Translate also moves the viewport of the class-library canvas.
            // If both offsets took effect, the square would land at (20, 10), not (10, 5).
            c.Translate(10, 5);
            c.FillRect(TRect(0, 0, 4, 4));
        }
        EXPECT_EQ(InkBounds(bmp), TRect(10, 5, 14, 9)) << (useGP ? "back end" : "class-library canvas");
    }
}

TEST_F(CanvasTest, OperationsWithoutAClassLibraryFormDoNothing) {
    TBitmap bmp(30, 30);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas(), false, false);
    c.Pen().SetColor(clBlack);
    c.Brush().SetColor(clBlack);
    // Pen and brush are black and all coordinates lie within the bitmap, so any of these calls
    // that did draw would leave ink.
    c.Pie(2.0f, 2.0f, 20.0f, 20.0f, 0.0f, 90.0f);
    c.DrawLinesPath({{1, 1}, {20, 20}});
    c.DrawCurvedLine({TPoint(1, 1), TPoint(10, 20), TPoint(20, 1)});
    c.Rotate(30);
    c.SetClipRect(TRect(0, 0, 5, 5));
    c.ResetTransform();
    c.Flush();
    EXPECT_EQ(InkBounds(bmp).Left, INT32_MAX);
}

TEST_F(CanvasTest, RotatedBackEndDrawingAndClip) {
    TBitmap bmp(40, 40);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas(), false);
    c.Brush().SetColor(clBlack);
    c.Translate(20, 20);
    // The order matters: the rotation turns about the point the origin was moved to. Rotating
    // first would turn the offset as well and carry the rectangle off the left side of the bitmap.
    c.Rotate(90); // clockwise: +x becomes +y
    // The point (x, y) goes to (20 - y, 20 + x), so 0..10 by 0..2 becomes columns 18 to 20 and
    // rows 20 to 30, the bounds expected below.
    c.FillRect(TRect(0, 0, 10, 2));
    c.ResetTransform();
    // The class-library canvas's viewport offset of Translate stays in place; the back
    // end's own transform is reset.
    EXPECT_EQ(InkBounds(bmp), TRect(18, 20, 20, 30));
    c.SetClipRect(TRect(0, 0, 5, 5));
    // Asks for the whole bitmap, so what stays white is due to the clip: (4, 4) lies inside it and
    // (6, 6) outside.
    c.FillRect(TRect(0, 0, 40, 40));
    EXPECT_EQ(Px(bmp, 4, 4), 0u);
    EXPECT_EQ(Px(bmp, 6, 6), 0xFFFFFFu);
}

TEST_F(CanvasTest, GradientFillRectEnds) {
    TBitmap bmp(100, 20);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas(), false);
    // A colour that the gradient does not use, so that the check for the restored brush cannot
    // succeed by chance.
    c.Brush().SetColor(clGreen);
    c.GradientFillRect(TRect(0, 0, 100, 10), clRed, clBlue, TRSGDIPlusGradient::gpgHorizontal);
    // Colours are taken at pixel centres, which miss the exact ends: column 99 is sampled at 99.5
    // of 100, leaving about 1.3 of 255 of the start colour. Hence the small tolerances.
    const uint32_t first = Px(bmp, 0, 5), last = Px(bmp, 99, 5);
    EXPECT_GE(first >> 16, 254u);
    EXPECT_LE(first & 0xFF, 1u);
    EXPECT_GE(last & 0xFF, 253u);
    EXPECT_LE(last >> 16, 2u);
    // The brush is back to what it was.
    EXPECT_EQ(c.Brush().Color(), clGreen);
    // Equal end points mean that no gradient stretch is left on the brush.
    EXPECT_EQ(c.Brush().GradPoint1(), c.Brush().GradPoint2());
    // A centre gradient mirrors: the middle has the end colour, both sides the start.
    c.GradientFillRect(TRect(0, 10, 100, 20), clRed, clBlue, TRSGDIPlusGradient::gpgHorzCenter);
    EXPECT_GE(Px(bmp, 0, 15) >> 16, 250u);
    EXPECT_GE(Px(bmp, 99, 15) >> 16, 250u);
    EXPECT_GE(Px(bmp, 49, 15) & 0xFF, 250u);
    // Without the back end: a plain fill in the start colour.
    TRSCanvas gdi(bmp.Canvas(), false, false);
    gdi.GradientFillRect(TRect(0, 0, 10, 10), clYellow, clBlue, TRSGDIPlusGradient::gpgHorizontal);
    // Read at the far end on purpose: a real gradient would be nearly blue there.
    EXPECT_EQ(Px(bmp, 9, 9), 0xFFFF00u);
}

TEST_F(CanvasTest, TransparentBrushBlends) {
    TBitmap bmp(10, 10);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas(), false);
    c.Brush().SetColor(clBlack);
    c.Brush().SetTransparency(128);
    c.FillRect(TRect(0, 0, 10, 10));
    const uint32_t g = Px(bmp, 5, 5) & 0xFF;
    // Black at 128 of 255 over white leaves 255 - 128 = 127.
    EXPECT_NEAR(static_cast<int>(g), 127, 2);
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.Brush().SetColor(clRed);
    // Set again after the colour, so the brush is clear whatever the change of colour does to its
    // style.
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.FillRect(TRect(0, 0, 10, 10));
    EXPECT_EQ(Px(bmp, 5, 5) & 0xFF, g); // alpha 0: nothing
}

TEST_F(CanvasTest, ExtremeAndInvalidInputNeitherCrashesNorHangs) {
    TBitmap bmp(16, 16);
    Clear(bmp);
    for (bool aa : {true, false}) {
        TRSCanvas c(bmp.Canvas(), aa);
        c.Brush().SetColor(clBlack);
        c.Pen().SetColor(clBlack);
        // This rectangle is 2^32 - 1 wide, more than an int32_t can hold, so its size cannot be
        // computed in the type of its coordinates.
        c.FillRect(TRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
        EXPECT_EQ(c.LastStatus(), TGPStatus::Ok);
        c.Ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
        c.Rectangle(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        c.RoundRect(-5, -5, INT32_MAX, 20, INT32_MAX, INT32_MAX);
        // Start and end rays both go through the same point, so they name no distinct sector.
        c.Pie(INT32_MIN, 0, INT32_MAX, 10, 0, 0, 0, 0);
        c.DrawLine(NAN, 0, 10, 10);
        EXPECT_EQ(c.LastStatus(), TGPStatus::InvalidParameter); // reported, not raised
        // From here to the end of the loop no status is checked: it is enough that each call
        // returns.
        c.DrawLine(0, 0, INFINITY, 10);
        TRect plim(0, 0, 0, 0);
        c.DrawCurvedLine(NAN, 0, 10, 10, 1, false, plim);
        c.Arc(0.0, 0.0, 1e300, 0.0, 1e300, false, false, plim);
        // No points at all, and on the next line a single point: neither makes a line.
        c.Polygon({});
        c.Polyline({TPoint(1, 1)});
        c.PolygonD({{1e300, -1e300}, {0, 0}, {5, 5}});
        DrawShapeOnCanvas(c, INT32_MAX - 1, INT32_MIN, INT32_MAX, INT32_MAX, clRed, INT32_MAX, NAN, clBlue,
                          clLime, TRSGDIPlusGradient::gpgDiagonal, 7.0, TRSShape::rssRoundRect, INT32_MAX,
                          aa);
        // A negative width, a negative pen width and a negative opacity, on top of a shape that is
        // only 5 high.
        DrawShapeOnCanvas(c, 0, 0, INT32_MIN, 5, clRed, -3, -1.0, clBlue, clNone, TRSGDIPlusGradient::gpgNone,
                          1.0, TRSShape::rssEllipse, 3, aa);
    }
    // The full black fill from the start of the loop must still show after all the calls that
    // followed it.
    EXPECT_EQ(Px(bmp, 8, 8), 0u);
    // A canvas on an empty bitmap draws nothing and reports no failure.
    TBitmap empty;
    TRSCanvas e(empty.Canvas());
    e.FillRect(TRect(0, 0, 10, 10));
    EXPECT_EQ(e.LastStatus(), TGPStatus::Ok);
}

// The back end takes the class-library canvas's device state: a bottom-up flip (as the
// bitmap storage sets for a top-left origin) and the clip.
TEST_F(CanvasTest, FollowsTheCanvasTransformAndClip) {
    TBitmap bmp(20, 10);
    Clear(bmp);
    TCanvas& cv = *bmp.Canvas();
    // As in Win32, a world transform is accepted only in the advanced graphics mode, so this has
    // to precede SetWorldTransform.
    cv.SetGraphicsMode(TGraphicsMode::GM_ADVANCED);
    TXForm flip;
    // Device row = 9 - logical row, which turns the ten rows 0 to 9 upside down.
    flip.eM22 = -1;
    flip.eDy = 9;
    ASSERT_TRUE(cv.SetWorldTransform(flip));
    for (bool aa : {false, true}) {
        Clear(bmp);
        TRSCanvas c(&cv, aa);
        c.Brush().SetColor(clBlack);
        c.FillRect(TRect(2, 0, 6, 1)); // logical row 0 is the bottom row
        // Pixels are mapped, not edges: logical row 0 lands on row 9, although the rectangle's
        // edges 0 and 1 would map to 9 and 8.
        EXPECT_EQ(InkBounds(bmp), TRect(2, 9, 6, 10)) << InkMap(bmp);
        c.Pen().SetColor(clBlack);
        c.MoveTo(10, 2);
        c.LineTo(18, 2); // logical row 2: device row 7
        EXPECT_EQ(Px(bmp, 14, 7), 0u) << InkMap(bmp);
        // Row 2 is where the line would be if the flip were ignored.
        EXPECT_EQ(Px(bmp, 14, 2), 0xFFFFFFu);
    }
    // The flip must no longer apply after this: the clip and the ink expected below lie at the top
    // left, not at the bottom.
    cv.SetGraphicsMode(TGraphicsMode::GM_COMPATIBLE);
    Clear(bmp);
    // Set on the class-library canvas before the TRSCanvas exists, which has to take it over when
    // it is made.
    ASSERT_TRUE(cv.IntersectClipRect(TRect(0, 0, 5, 5)));
    {
        TRSCanvas c(&cv, false);
        c.Brush().SetColor(clBlack);
        c.FillRect(TRect(0, 0, 20, 10));
    }
    EXPECT_EQ(InkBounds(bmp), TRect(0, 0, 5, 5));
}

TEST_F(CanvasTest, IndexedBitmapThroughTheCanvas) {
    TBitmap bmp(12, 12, TPixelFormat::pf8bit);
    // All entries are black but two, so blue exists only at index 7 and the fill can be recognised
    // by the index it stores.
    std::vector<TColor> table(256, clBlack);
    table[0] = clWhite;
    table[7] = clBlue;
    bmp.SetColorTable(table);
    for (int y = 0; y < 12; ++y)
        std::memset(bmp.ScanLine(y), 0, 12);
    TRSCanvas c(bmp.Canvas(), false);
    c.Brush().SetColor(clBlue);
    c.FillRect(TRect(3, 3, 6, 6));
    EXPECT_EQ(bmp.ScanLine(4)[4], 7);
    EXPECT_EQ(bmp.ScanLine(2)[2], 0);
    // The rectangle's far sides are exclusive: (5, 5) is the last pixel filled and (6, 6) the
    // first one left alone.
    EXPECT_EQ(bmp.ScanLine(6)[6], 0);
}

// ---------------------------------------------------------------------------
// DrawShapeOnCanvas

TEST_F(CanvasTest, ShapeWithoutBorderKeepsItsSize) {
    TBitmap bmp(40, 40);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas(), false);
    // Differs from the smoothing asked for by the last argument of the call, so the check
    // afterwards shows that the canvas gets its own mode back.
    c.SetSmoothingMode(TRSCanvasSmoothingMode::rssmNone);
    // The border colour clNone outranks the width of 5: there is no pen, and the box is not made
    // smaller for one.
    DrawShapeOnCanvas(c, 5, 6, 20, 10, clNone, 5, 1.0, clBlack, clNone, TRSGDIPlusGradient::gpgNone, 1.0,
                      TRSShape::rssRectangle, 0, true);
    // No outline and no shrinking: the whole box (5, 6, 25, 16).
    EXPECT_EQ(InkBounds(bmp), TRect(5, 6, 25, 16));
    EXPECT_EQ(c.SmoothingMode(), TRSCanvasSmoothingMode::rssmNone);
    EXPECT_EQ(c.Pen().Style(), TPenStyle::psClear);
}

TEST_F(CanvasTest, ShapeBorderShrinksAndCentres) {
    TBitmap bmp(40, 40);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas(), false);
    // Half the pen width comes off each side: 5 + 4 / 2 = 7 and 25 - 2 = 23, so the drawn box
    // stays within the 20 x 20 pixels asked for.
    DrawShapeOnCanvas(c, 5, 5, 20, 20, clBlack, 4, 1.0, clRed, clNone, TRSGDIPlusGradient::gpgNone, 1.0,
                      TRSShape::rssRectangle, 0, false);
    // Box (7, 7, 23, 23) with a 4-pixel pen centred on the pixels 7 and 22: the outline
    // reaches out 2 pixels (an even width cannot be centred exactly: one pixel either way).
    const TRect ink = InkBounds(bmp);
    EXPECT_GE(ink.Left, 5);
    EXPECT_LE(ink.Left, 6);
    EXPECT_GE(ink.Right, 24);
    EXPECT_LE(ink.Right, 25);
    EXPECT_EQ(Px(bmp, 15, 15), 0xFF0000u);
    EXPECT_EQ(Px(bmp, 7, 15), 0u);
    EXPECT_EQ(Px(bmp, 22, 15), 0u);
}

TEST_F(CanvasTest, ThinShapesBecomeRectangles) {
    TBitmap bmp(40, 40);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas(), true);
    // An ellipse is asked for, but at this height it turns into a rectangle, with full ink right
    // up to its corner.
    DrawShapeOnCanvas(c, 5, 5, 20, 1, clNone, 0, 1.0, clBlack, clNone, TRSGDIPlusGradient::gpgNone, 1.0,
                      TRSShape::rssEllipse, 0, true);
    // Height 1 is drawn at least 2 high.
    EXPECT_EQ(InkBounds(bmp), TRect(5, 5, 25, 7));
    EXPECT_EQ(Px(bmp, 5, 5), 0u); // a rectangle, no antialiasing at the ends
}

TEST_F(CanvasTest, ShapeGradientAndOpacity) {
    TBitmap bmp(100, 20);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas(), true);
    DrawShapeOnCanvas(c, 0, 0, 100, 20, clNone, 0, 1.0, clRed, clBlue, TRSGDIPlusGradient::gpgHorizontal, 1.0,
                      TRSShape::rssEllipse, 0, true);
    EXPECT_EQ(c.SmoothingMode(), TRSCanvasSmoothingMode::rssmAntialias); // restored
    // Gradient: smoothing was off, so the edge pixel of the middle row is fully coloured.
    EXPECT_GE(Px(bmp, 1, 9) >> 16, 240u);
    EXPECT_GE(Px(bmp, 97, 9) & 0xFF, 240u);
    // Half-opaque solid fill.
    Clear(bmp);
    // Drawn on the canvas that has just painted a gradient: the end colour clNone must give a
    // plain fill with nothing left of it. Half of black over white gives 127.
    DrawShapeOnCanvas(c, 0, 0, 100, 20, clNone, 0, 1.0, clBlack, clNone, TRSGDIPlusGradient::gpgNone, 0.5,
                      TRSShape::rssRectangle, 0, true);
    EXPECT_NEAR(static_cast<int>(Px(bmp, 50, 10) & 0xFF), 127, 2);
}

// ---------------------------------------------------------------------------
// The golden scene: every shape DrawShapeOnCanvas draws, dashes, hatches, round
// rectangles, arcs, pies and curves, antialiased, compared with a committed PNG.

void DrawScene(TRSCanvas& c) {
    using enum TRSGDIPlusGradient;
    // All positions, colours and sizes in this function are tied to the stored picture. Changing
    // or reordering them means writing that picture again, with RS_UPDATE_GOLDEN set.
    DrawShapeOnCanvas(c, 10, 10, 90, 60, clNavy, 3, 1.0, clYellow, clNone, gpgNone, 1.0, TRSShape::rssEllipse,
                      0, true);
    DrawShapeOnCanvas(c, 110, 10, 90, 60, clMaroon, 2, 0.8, clAqua, clBlue, gpgVertical, 1.0,
                      TRSShape::rssRoundRect, 24, true);
    DrawShapeOnCanvas(c, 210, 10, 90, 60, clGreen, 5, 1.0, clRed, clYellow, gpgDiagCenter, 0.7,
                      TRSShape::rssRectangle, 0, true);
    DrawShapeOnCanvas(c, 310, 10, 80, 60, clNone, 0, 1.0, clLime, clNone, gpgNone, 0.5, TRSShape::rssStar5, 0,
                      true);

    // Dashes.
    const TPenStyle dashes[] = {TPenStyle::psSolid, TPenStyle::psDash, TPenStyle::psDot, TPenStyle::psDashDot,
                                TPenStyle::psDashDotDot};
    // The shapes above leave their pen behind, the last one a clear pen as it has no border.
    // Colour, transparency, style and width are therefore all set anew for the dashes.
    c.Pen().SetColor(clBlack);
    c.Pen().SetTransparency(255);
    for (int i = 0; i < 5; ++i) {
        c.Pen().SetStyle(dashes[i]);
        // The width grows from 1 to 5 with the style, so that the dash lengths are seen at several
        // pen widths.
        c.Pen().SetWidth(1.0f + i);
        c.DrawLine(10, 90 + i * 12, 190, 90 + i * 12);
    }
    c.Pen().SetStyle(TPenStyle::psSolid);
    c.Pen().SetWidth(1);

    // Hatches over their background colour.
    const TBrushStyle hatches[] = {TBrushStyle::bsHorizontal, TBrushStyle::bsVertical,
                                   TBrushStyle::bsFDiagonal,  TBrushStyle::bsBDiagonal,
                                   TBrushStyle::bsCross,      TBrushStyle::bsDiagCross};
    // Undoes what the shapes left on the brush: a gradient would replace the hatch, and the star's
    // opacity of 0.5 would thin it.
    c.Brush().SetGradient(gpgNone, 0, 0);
    c.Brush().SetTransparency(255);
    c.Brush().SetBackColor(ToColor(0xE0F0FF));
    // The gaps of a hatch show the background colour only while this is opaque; it goes back to 0
    // after the hatches, so that later fills have no background.
    c.Brush().SetBackTransparency(255);
    for (int i = 0; i < 6; ++i) {
        c.Brush().SetStyle(hatches[i]);
        c.Brush().SetColor(clPurple);
        c.Rectangle(200 + i * 32, 85, 228 + i * 32, 145);
    }
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetBackTransparency(0);

    // Round rectangles, one with the corner size 20.
    c.Brush().SetColor(clSilver);
    c.Pen().SetColor(clTeal);
    c.Pen().SetWidth(2);
    c.RoundRect(10, 160, 110, 230, 20, 20);
    c.RoundRect(120, 160, 220, 230, 40, 30);

    // Arcs and pies.
    c.Pen().SetColor(clRed);
    c.Arc(230, 160, 300, 230, 300, 195, 230, 195);
    c.Brush().SetColor(clOlive);
    c.Pen().SetColor(clBlack);
    c.Pie(310, 160, 390, 230, 390, 160, 310, 230);
    // This form takes position, size, start angle and sweep, while the eight-number form above
    // takes a box and two points.
    c.Pie(240.0f, 240.0f, 70.0f, 60.0f, 30.0f, 240.0f);

    // Curves.
    c.Pen().SetColor(clBlue);
    c.Pen().SetWidth(3);
    c.DrawCurvedLine(
        {TPoint(10, 280), TPoint(60, 240), TPoint(110, 290), TPoint(160, 250), TPoint(210, 280)});
    c.Pen().SetColor(clFuchsia);
    c.Pen().SetWidth(2);
    c.DrawCurvedLine(330, 285, 390, 285, 1.2);
    c.Arc(320.0, 260.0, 380.0, 260.0, 40.0, false);
    // Stays on the pen, so the arrow comes last and no other line gets one.
    c.Pen().SetLineEndCap(TRSCanvasPenLineCap::rslcArrowAnchor);
    c.DrawLine(10, 295, 200, 295);
}

// Has to hold the whole scene and match the stored picture, because the comparison rejects images
// of different size.
constexpr int kSceneW = 400, kSceneH = 300;

// Writes the bitmap as a binary PPM.
TEST_F(CanvasTest, GoldenScene) {
    TBitmap bmp(kSceneW, kSceneH);
    Clear(bmp);
    {
        // The canvas ends with this scope, so drawing is finished before the pixels are written
        // out.
        TRSCanvas c(bmp.Canvas(), true);
        DrawScene(c);
        EXPECT_EQ(c.LastStatus(), TGPStatus::Ok);
    }
    const std::string golden = std::string(RS_TEST_DATA) + "/drawing/canvas_scene.png";
    RS_REQUIRE_PYTHON("PIL.Image", "numpy");
    const std::string python = test::FindPython("PIL.Image");
    test::TempDir dir;
    const std::string ppm = dir.File("scene.ppm");
    test::WriteTBitmapPPM(bmp, ppm);
    // Looks at the first character only. The stored picture is replaced by the current one, and
    // the comparison then goes on against the new file, so an updating run tests the drawing
    // against itself.
    if (const char* update = std::getenv("RS_UPDATE_GOLDEN"); update && *update == '1') {
        ASSERT_EQ(
            test::RunTool({python, "-c",
                           "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])",
                           ppm, golden}),
            0);
    }
    // Prints the peak signal-to-noise ratio in decibels. Equal images have no error to divide by
    // and print "inf" instead; different sizes end with code 2, which fails the assertion on the
    // exit code.
    const char* script = "import sys, numpy as np\n"
                         "from PIL import Image\n"
                         "a = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.float64)\n"
                         "b = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.float64)\n"
                         "if a.shape != b.shape: print('shape'); sys.exit(2)\n"
                         "mse = ((a - b) ** 2).mean()\n"
                         "print('inf' if mse == 0 else 10 * np.log10(255.0 ** 2 / mse))\n";
    std::string out;
    ASSERT_EQ(test::RunToolCapture({python, "-c", script, ppm, golden}, out), 0) << out;
    // Tests whether the output begins with "inf" and puts a huge number in its place, so the
    // threshold below needs no special case.
    const double psnr = out.rfind("inf", 0) == 0 ? 1e9 : std::atof(out.c_str());
    // 35 dB is a mean squared error of 65025 / 10^3.5, about 20.6, or some 4.5 levels per channel.
    // Slight differences in antialiasing pass, while a missing or shifted shape of some size does
    // not.
    EXPECT_GE(psnr, 35.0) << "PSNR " << out;
}

} // namespace rscanvas_test
} // namespace rs
