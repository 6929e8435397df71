// The image view's selection through its methods: shapes compared with the same shapes
// drawn by ImageMagick, combining (replace, add, subtract), the worked numbers, the magic
// wand and colour selections on fixtures, chroma key, alpha, feathering, inverting, the
// strength of 8-bit masks and the measures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "graphics.h"
#include "magick_mask.h"
#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "required_tool.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsvectorizedselection.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace selection_model_test {

// Reaches the ellipse point builder that the mouse uses (radius given, point count 0).
class TTestView : public TRastrumView {
  public:
    void AddEllipseSelPoints(int32_t cx, int32_t cy, int32_t n, int32_t Height, int32_t Width) {
        fParts->Sel->AddEllipseSelPoints(cx, cy, n, Height, Width);
    }
};

class Selection : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    // A view over a W x H 24-bit image filled with Fill, selections in bitmap coordinates.
    std::unique_ptr<TTestView> MakeView(int32_t W, int32_t H, TRGB Fill = TRGB{0, 0, 0}) {
        auto v = TRastrumView::Create<TTestView>();
        v->SetBounds(0, 0, 300, 200);
        v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(RGBToColor(Fill));
        v->Update();
        v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
        return v;
    }
    // A view over an image ImageMagick made with Args (written to a PPM).
    std::unique_ptr<TTestView> ViewOfMagick(const std::vector<std::string>& Args) {
        const std::string ppm = tmp.File("in" + std::to_string(++files) + ".ppm");
        std::vector<std::string> a = Args;
        a.push_back("-depth");
        a.push_back("8");
        a.push_back("PPM:" + ppm);
        EXPECT_EQ(test::RunTool(a), 0);
        TRSBitmap b;
        EXPECT_TRUE(test::ReadPPM(ppm, b));
        auto v = MakeView(b.Width(), b.Height());
        v->RSBitmap()->Assign(&b);
        v->Update();
        return v;
    }
    // ImageMagick's drawing of W x H: white shapes (Draw: "fill" and "draw" pairs) on black,
    // as grey levels, row by row.
    std::vector<uint8_t> MagickMask(int32_t W, int32_t H, const std::vector<std::string>& Draw,
                                    bool Antialias) {
        return test::MagickMask(tmp.File("mask" + std::to_string(++files) + ".ppm"), W, H, Draw, Antialias);
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    test::TempDir tmp;
    int files = 0;
};

// The mask as 0 / 255 per pixel, row by row (top row first).
std::vector<uint8_t> MaskLevels(TRastrumView& v) {
    TRSMask& m = *v.SelectionMask();
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < m.Height(); ++y)
        for (int32_t x = 0; x < m.Width(); ++x)
            out.push_back(m.GetPixel(x, y) != 0 ? 255 : 0);
    return out;
}

struct TRimCount {
    int rim = 0;    // ImageMagick partly covered (anti-aliased)
    int nextTo = 0; // ImageMagick fully in or out, the mask the other way, beside a rim pixel
    int wrong = 0;  // the same further from the edge
};

// Compares a W-wide mask with ImageMagick's anti-aliased drawing of the same shape.
TRimCount CompareWithRim(const std::vector<uint8_t>& Mask, const std::vector<uint8_t>& Magick, int32_t W) {
    auto rim = [&](int64_t i) {
        return i >= 0 && i < int64_t(Magick.size()) && Magick[i] != 0 && Magick[i] != 255;
    };
    TRimCount c;
    for (int64_t i = 0; i < int64_t(Mask.size()) && i < int64_t(Magick.size()); ++i) {
        if (rim(i))
            ++c.rim;
        else if (Magick[i] != Mask[i]) {
            // Beyond the image's edge the rim cannot be seen: a pixel there counts as beside it.
            const int64_t x = i % W, n = int64_t(Magick.size());
            const bool beside = x == 0 || x + 1 == W || i < W || i + W >= n || rim(i - 1) || rim(i + 1) ||
                                rim(i - W) || rim(i + W);
            ++(beside ? c.nextTo : c.wrong);
        }
    }
    return c;
}

std::string Pt(int32_t x, int32_t y) {
    return std::to_string(x) + "," + std::to_string(y);
}

// ---- shapes against ImageMagick

TEST_F(Selection, RectanglesReplacedAddedSubtractedMatchMagick) {
    RS_REQUIRE_TOOLS("convert");
    struct Step {
        int32_t x1, y1, x2, y2;
        TRSSelOp op;
    };
    // Sizes odd and even, touching and crossing the border, corners in either order.
    const std::vector<std::vector<Step>> sequences = {
        {{3, 4, 20, 17, TRSSelOp::rsspReplace}},
        {{0, 0, 31, 24, TRSSelOp::rsspReplace}},
        {{-5, -5, 50, 40, TRSSelOp::rsspReplace}},
        {{20, 15, 2, 1, TRSSelOp::rsspReplace}, {10, 10, 30, 24, TRSSelOp::rsspAdd}},
        {{2, 2, 28, 22, TRSSelOp::rsspReplace},
         {8, 6, 13, 19, TRSSelOp::rsspSubtract},
         {11, 0, 31, 3, TRSSelOp::rsspAdd},
         {0, 20, 31, 24, TRSSelOp::rsspSubtract}},
        {{2, 2, 28, 22, TRSSelOp::rsspReplace}, {5, 5, 9, 9, TRSSelOp::rsspReplace}},
    };
    const int32_t W = 31, H = 24;
    for (size_t s = 0; s < sequences.size(); ++s) {
        auto v = MakeView(W, H);
        std::vector<std::string> draw;
        for (const Step& st : sequences[s]) {
            v->Select(st.x1, st.y1, st.x2, st.y2, st.op);
            if (st.op == TRSSelOp::rsspReplace)
                draw.insert(draw.end(), {"-fill", "black", "-draw", "rectangle 0,0 " + Pt(W, H)});
            draw.insert(draw.end(), {"-fill", st.op == TRSSelOp::rsspSubtract ? "black" : "white", "-draw",
                                     "rectangle " + Pt(std::min(st.x1, st.x2), std::min(st.y1, st.y2)) + " " +
                                         Pt(std::max(st.x1, st.x2) - 1, std::max(st.y1, st.y2) - 1)});
        }
        EXPECT_EQ(MaskLevels(*v), MagickMask(W, H, draw, false)) << "sequence " << s;
        EXPECT_TRUE(v->Selected());
    }
}

TEST_F(Selection, EllipsesAndRoundRectsMatchMagickUpToTheRim) {
    RS_REQUIRE_TOOLS("convert");
    const int32_t W = 64, H = 48;
    struct Case {
        const char* what;
        std::function<void(TRastrumView&)> select;
        std::vector<std::string> draw; // in ImageMagick's pixel-centre coordinates
    };
    // The mask takes row y where the outline crosses the line y, and in it the columns from
    // the left crossing to one left of the right one; ImageMagick puts the centre of pixel x
    // at x. The same shape is therefore drawn there half a pixel to the left.
    auto ellipse = [](double cx, double cy, double rx, double ry) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "ellipse %.1f,%.1f %.1f,%.1f 0,360", cx - 0.5, cy, rx, ry);
        return std::string(buf);
    };
    auto rrect = [](double l, double t, double r, double b, double rw, double rh) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "roundrectangle %.1f,%.1f %.1f,%.1f %.1f,%.1f", l - 0.5, t - 0.5,
                      r - 0.5, b - 0.5, rw, rh);
        return std::string(buf);
    };
    const std::vector<Case> cases = {
        {"ellipse 40x30",
         [](TRastrumView& v) { v.SelectEllipse(32, 24, 40, 30); },
         {"-fill", "white", "-draw", ellipse(32, 24, 20, 15)}},
        {"ellipse 21x21 odd",
         [](TRastrumView& v) { v.SelectEllipse(20, 20, 21, 21); },
         {"-fill", "white", "-draw", ellipse(20, 20, 10, 10)}},
        {"ellipse touching the border",
         [](TRastrumView& v) { v.SelectEllipse(32, 24, 64, 48); },
         {"-fill", "white", "-draw", ellipse(32, 24, 32, 24)}},
        {"ellipse added to a rectangle, another subtracted",
         [](TRastrumView& v) {
             v.Select(2, 2, 20, 20);
             v.SelectEllipse(40, 24, 30, 30, TRSSelOp::rsspAdd);
             v.SelectEllipse(40, 24, 12, 12, TRSSelOp::rsspSubtract);
         },
         {"-fill", "white", "-draw", "rectangle 2,2 19,19", "-draw", ellipse(40, 24, 15, 15), "-fill",
          "black", "-draw", ellipse(40, 24, 6, 6)}},
        {"round rectangle",
         [](TRastrumView& v) { v.SelectRoundRect(4, 4, 60, 44, 10, 10); },
         {"-fill", "white", "-draw", rrect(4, 4, 60, 44, 10, 10)}},
    };
    for (const Case& c : cases) {
        auto v = MakeView(W, H);
        c.select(*v);
        const TRimCount r = CompareWithRim(MaskLevels(*v), MagickMask(W, H, c.draw, true), W);
        // The polygon cuts chords through the curve and its corners are whole pixels: a
        // pixel may differ only on ImageMagick's anti-aliased edge or right beside it.
        EXPECT_EQ(r.wrong, 0) << c.what;
        EXPECT_LE(r.nextTo, r.rim / 4) << c.what;
        std::printf("%s: rim %d, differing beside the rim %d\n", c.what, r.rim, r.nextTo);
        RecordProperty(std::string(c.what) + " rim", r.rim);
    }
}

// ---- worked numbers

TEST_F(Selection, WorkedNumbers) {
    auto v = MakeView(50, 40);
    v->SelectEllipse(20, 20, 4, 4);
    EXPECT_EQ(v->PolySelCount(), 3);
    EXPECT_EQ(v->SelectionShape(), 2);

    v->Deselect();
    v->VectorizedSelection().BeginNewPolygon(1);
    v->AddEllipseSelPoints(20, 20, 0, 10, 10); // radius 5, as the mouse draws it
    EXPECT_EQ(v->PolySelCount(), 50);

    v->Select(5, 5, 15, 15);
    const std::vector<uint8_t> before = MaskLevels(*v);
    v->Select(8, 2, 8, 30); // x1 = x2
    v->Select(2, 8, 30, 8, TRSSelOp::rsspSubtract);
    EXPECT_EQ(MaskLevels(*v), before);
    EXPECT_EQ(v->SelectionShape(), 1);

    v->Select(0, 0, 50, 40, TRSSelOp::rsspSubtract);
    EXPECT_FALSE(v->Selected());
    EXPECT_EQ(v->PolySelCount(), 0);
    EXPECT_TRUE(v->SelectionMask()->IsEmpty());
}

TEST_F(Selection, RectangleConstraintsAndUnroundedCorners) {
    auto v = MakeView(50, 40);
    TRSMask& m = *v->SelectionMask();
    auto box = [&] { return std::vector<int32_t>{m.X1(), m.Y1(), m.X2(), m.Y2()}; };
    // A ratio sets the height from the width; one that reaches the bottom shortens the width.
    v->SetSelectionAspectRatio(0.5);
    v->Select(4, 6, 24, 30);
    EXPECT_EQ(box(), (std::vector<int32_t>{4, 6, 23, 15}));
    v->Select(10, 30, 40, 35);
    EXPECT_EQ(box(), (std::vector<int32_t>{10, 30, 27, 39}));
    v->SetSelectionAspectRatio(-1);
    // Rounding 0 gives the plain rectangle (one point per corner), not an empty selection.
    v->SelectRoundRect(2, 3, 12, 9, 0, 0);
    EXPECT_TRUE(v->Selected());
    EXPECT_EQ(v->PolySelCount(), 4);
    EXPECT_EQ(box(), (std::vector<int32_t>{2, 3, 11, 8}));
}

TEST_F(Selection, ClientCoordinatesFollowTheZoom) {
    auto v = MakeView(100, 80);
    TRSDisplayOptions o = v->DisplayOptions();
    o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
    v->SetDisplayOptions(o);
    v->SetSelectionBase(TRSSelectionBase::rssbClientArea);
    v->SetZoom(200);
    v->Update();
    const int32_t x0 = v->XBmp2Scr(10), y0 = v->YBmp2Scr(10);
    v->Select(x0, y0, x0 + 40, y0 + 20);
    TRSMask& m = *v->SelectionMask();
    EXPECT_EQ((std::vector<int32_t>{m.X1(), m.Y1(), m.X2(), m.Y2()}), (std::vector<int32_t>{10, 10, 29, 19}));
    // Sizes scale by 100 / zoom: a 40 x 40 client ellipse is 20 x 20 bitmap pixels.
    v->SelectEllipse(v->XBmp2Scr(50), v->YBmp2Scr(40), 40, 40);
    EXPECT_EQ(v->SelectionMask()->X1(), 40);
    EXPECT_EQ(v->SelectionMask()->X2(), 59);
}

TEST_F(Selection, IntensityOfEightBitMasks) {
    auto v = MakeView(40, 30);
    v->SetSelectionMaskDepth(8);
    EXPECT_EQ(v->SelectionIntensity(), 255);
    v->SetSelectionIntensity(128);
    v->Select(2, 2, 10, 10);
    EXPECT_EQ(v->SelectionMask()->GetPixel(5, 5), 128);
    v->SetSelectionIntensity(77); // rewrites every selected byte
    EXPECT_EQ(v->SelectionMask()->GetPixel(5, 5), 77);
    EXPECT_EQ(v->SelectionMask()->GetPixel(15, 15), 0);
    v->Select(20, 20, 30, 30, TRSSelOp::rsspAdd); // the first square keeps the new strength
    EXPECT_EQ(v->SelectionMask()->GetPixel(5, 5), 77);
    EXPECT_EQ(v->SelectionMask()->GetPixel(25, 25), 77);
    // Out-of-range strengths are limited, so an added shape never cuts or wraps.
    v->SetSelectionIntensity(0);
    EXPECT_EQ(v->SelectionIntensity(), 1);
    v->SetSelectionIntensity(300);
    EXPECT_EQ(v->SelectionIntensity(), 255);
    v->SetSelectionMaskDepth(1);
    EXPECT_EQ(v->SelectionIntensity(), 1);
    EXPECT_NE(v->SelectionMask()->GetPixel(5, 5), 0);
}

TEST_F(Selection, MaskFollowsTheImageSize) {
    auto v = MakeView(40, 30);
    v->Select(30, 20, 40, 30);
    v->RSBitmap()->Allocate(35, 25, TRSPixelFormat::rs24RGB);
    v->Update();
    TRSMask& m = *v->SelectionMask();
    EXPECT_EQ(m.Width(), 35);
    EXPECT_EQ(m.Height(), 25);
    EXPECT_EQ((std::vector<int32_t>{m.X1(), m.Y1(), m.X2(), m.Y2()}), (std::vector<int32_t>{30, 20, 34, 24}));
    for (const TPoint& p : v->PolySelection()) {
        EXPECT_LE(p.X, 35);
        EXPECT_LE(p.Y, 25);
    }
}

TEST_F(Selection, ImagesAsWideAsTheSeparatorTakeNoSelection) {
    auto v = MakeView(RS_POLY_SEPARATOR, 1);
    v->Select(0, 0, 100, 1);
    v->AddSelPoint(RS_POLY_SEPARATOR, 0);
    EXPECT_FALSE(v->Selected());
    EXPECT_EQ(v->PolySelCount(), 0);
}

// ---- polygons point by point

TEST_F(Selection, PolygonPointsBreaksAndCurves) {
    auto v = MakeView(60, 60);
    v->AddSelPoint(10, 10);
    v->AddSelPoint(30, 10);
    v->AddSelPoint(30, 30);
    v->AddSelPoint(99, 99); // clamped to the bitmap's far corner
    EXPECT_EQ(v->GetPolySel(3), TPoint(60, 60));
    v->DelLastSelPoint();
    EXPECT_EQ(v->PolySelCount(), 3);
    EXPECT_EQ(v->GetPolySel(7), TPoint(0, 0));
    v->AddSelBreak();
    v->AddSelPoint(40, 40);
    v->AddSelPoint(50, 40);
    v->AddSelPoint(50, 50);
    EXPECT_EQ(v->VectorizedSelection().CountPolygons(), 2);
    EXPECT_TRUE(v->Selected());
    EXPECT_TRUE(v->SelectionMask()->IsEmpty()); // not rasterised before EndSelect
    v->EndSelect();
    EXPECT_NE(v->SelectionMask()->GetPixel(25, 12), 0);
    EXPECT_NE(v->SelectionMask()->GetPixel(48, 42), 0);
    EXPECT_EQ(v->SelectionMask()->GetPixel(35, 35), 0);

    // A half circle from (10, 50) to (30, 50): its points keep the radius about (20, 50).
    v->Deselect();
    v->AddSelPoint(10, 50);
    v->AddSelCurve(30, 50, 1, 8);
    ASSERT_EQ(v->PolySelCount(), 9);
    EXPECT_EQ(v->GetPolySel(8), TPoint(30, 50));
    for (int32_t i = 1; i < 8; ++i) {
        const TPoint p = v->GetPolySel(i);
        EXPECT_NEAR(std::hypot(p.X - 20, p.Y - 50), 10, 0.75) << i;
        EXPECT_NE(p.Y, 50) << i;
    }
    v->Deselect();
    v->AddSelPoint(10, 10);
    try {
        v->AddSelCurve(10, 10, 1, 8);
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Cannot generate selection curve");
    }
}

TEST_F(Selection, MovingKeepsMaskAndPolygonsTogether) {
    auto v = MakeView(50, 40);
    v->Select(10, 10, 20, 20);
    v->MoveSelection(5, -3);
    TRSMask& m = *v->SelectionMask();
    EXPECT_EQ((std::vector<int32_t>{m.X1(), m.Y1(), m.X2(), m.Y2()}), (std::vector<int32_t>{15, 7, 24, 16}));
    EXPECT_EQ(v->SelectionShape(), 1);
    // A rectangle added to a mask-only selection: the move must not lose the mask part.
    auto v2 = MakeView(50, 40);
    v2->SetMagicWandMode(TRSMagicWandMode::rswExclusive);
    v2->RSBitmap()->FillRect(0, 0, 4, 4, clWhite);
    v2->SelectMagicWand(1, 1); // 5 x 5 mask-only
    v2->Select(30, 30, 35, 35, TRSSelOp::rsspAdd);
    ASSERT_EQ(v2->SelectionShape(), 1);
    v2->MoveSelection(2, 0);
    EXPECT_NE(v2->SelectionMask()->GetPixel(6, 2), 0);
    EXPECT_NE(v2->SelectionMask()->GetPixel(36, 32), 0);
    EXPECT_EQ(v2->SelectionMask()->GetPixel(1, 2), 0);
}

// ---- colour regions

TEST_F(Selection, MagicWandFixtures) {
    RS_REQUIRE_TOOLS("convert");
    // An isolated pixel: a closed outline around exactly that pixel.
    {
        auto v = MakeView(12, 12);
        v->RSBitmap()->SetPixels(5, 6, TRGB{255, 255, 255});
        v->SelectMagicWand(5, 6);
        std::vector<TPoint> outline = v->PolySelection();
        std::sort(outline.begin(), outline.end(),
                  [](TPoint a, TPoint b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
        EXPECT_EQ(outline, (std::vector<TPoint>{{5, 6}, {6, 6}, {5, 7}, {6, 7}}));
        EXPECT_DOUBLE_EQ(v->CalcSelectionArea(), 1);
        EXPECT_NE(v->SelectionMask()->GetPixel(5, 6), 0);
    }
    // A ring: the outline encloses the hole, the fill leaves it.
    {
        auto v =
            ViewOfMagick({"convert", "-size", "41x41", "xc:black", "+antialias", "-fill", "white", "-draw",
                          "circle 20,20 20,4", "-fill", "black", "-draw", "circle 20,20 20,11"});
        v->SelectMagicWand(20, 5);
        EXPECT_NE(v->SelectionMask()->GetPixel(20, 20), 0);
        EXPECT_NE(v->SelectionMask()->GetPixel(20, 5), 0);
        EXPECT_EQ(v->SelectionMask()->GetPixel(1, 1), 0);
        v->SetMagicWandMode(TRSMagicWandMode::rswExclusive);
        v->SelectMagicWand(20, 5);
        EXPECT_EQ(v->SelectionMask()->GetPixel(20, 20), 0);
        EXPECT_NE(v->SelectionMask()->GetPixel(20, 5), 0);
        EXPECT_EQ(v->PolySelCount(), 0); // a mask-only selection
        EXPECT_TRUE(v->Selected());
    }
    // Squares touching at a corner are separate regions; global mode takes both.
    {
        auto v = ViewOfMagick({"convert", "-size", "30x30", "xc:black", "+antialias", "-fill", "white",
                               "-draw", "rectangle 5,5 14,14", "-draw", "rectangle 15,15 24,24"});
        for (TRSMagicWandMode mode : {TRSMagicWandMode::rswInclusive, TRSMagicWandMode::rswExclusive}) {
            v->SetMagicWandMode(mode);
            v->SelectMagicWand(7, 7);
            EXPECT_DOUBLE_EQ(v->CalcSelectionArea(), 100) << static_cast<int>(mode);
            EXPECT_EQ(v->SelectionMask()->GetPixel(20, 20), 0) << static_cast<int>(mode);
        }
        v->SetMagicWandMode(TRSMagicWandMode::rswGlobal);
        v->SelectMagicWand(7, 7);
        EXPECT_DOUBLE_EQ(v->CalcSelectionArea(), 200);
        EXPECT_NE(v->SelectionMask()->GetPixel(20, 20), 0);
        EXPECT_EQ(v->SelectionMask()->GetPixel(7, 20), 0);
    }
}

TEST_F(Selection, MagicWandSubtractTurnsPolygonsIntoMask) {
    auto v = MakeView(30, 30);
    v->RSBitmap()->FillRect(10, 10, 14, 14, clWhite);
    v->Select(5, 5, 25, 25);
    ASSERT_EQ(v->PolySelCount(), 4);
    v->SetMagicWandMode(TRSMagicWandMode::rswExclusive);
    v->SelectMagicWand(12, 12, TRSSelOp::rsspSubtract);
    EXPECT_EQ(v->PolySelCount(), 0);
    EXPECT_NE(v->SelectionMask()->GetPixel(6, 6), 0);
    EXPECT_EQ(v->SelectionMask()->GetPixel(12, 12), 0);
    EXPECT_DOUBLE_EQ(v->CalcSelectionArea(), 400 - 25);
    // A seed outside the bitmap ends the call.
    v->SelectMagicWand(30, 3);
    EXPECT_DOUBLE_EQ(v->CalcSelectionArea(), 400 - 25);
}

TEST_F(Selection, ColourRangesAddAndSubtract) {
    auto v = MakeView(10, 1);
    const uint8_t levels[10] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    for (int32_t x = 0; x < 10; ++x)
        v->RSBitmap()->SetPixels(x, 0, TRGB{levels[x], levels[x], levels[x]});
    auto selected = [&] {
        std::string s;
        for (int32_t x = 0; x < 10; ++x)
            s += v->SelectionMask()->GetPixel(x, 0) != 0 ? '#' : '.';
        return s;
    };
    v->SelectColors(TRGB{10, 10, 10}, TRGB{50, 50, 50});
    EXPECT_EQ(selected(), ".#####....");
    v->SelectColors(TRGB{30, 30, 30}, TRGB{40, 40, 40}, TRSSelOp::rsspSubtract);
    EXPECT_EQ(selected(), ".##..#....");
    v->SelectColors(TRGB{90, 90, 90}, TRSSelOp::rsspAdd);
    EXPECT_EQ(selected(), ".##..#...#");
    v->SelectColors(TRGB{20, 20, 20}, TRSSelOp::rsspSubtract);
    EXPECT_EQ(selected(), ".#...#...#");
    v->SelectColors(TRGB{60, 60, 60}, TRGB{50, 50, 50}); // start above end: nothing
    EXPECT_FALSE(v->Selected());
}

TEST_F(Selection, PaletteIndex) {
    auto v = MakeView(4, 1);
    TRSBitmap& b = *v->RSBitmap();
    b.Allocate(4, 1, TRSPixelFormat::rs8p);
    for (int32_t x = 0; x < 4; ++x)
        b.SetPixels_rs8(x, 0, static_cast<uint8_t>(x % 2 ? 7 : 3));
    v->Update();
    v->SelectColors(7);
    EXPECT_DOUBLE_EQ(v->CalcSelectionArea(), 2);
    EXPECT_NE(v->SelectionMask()->GetPixel(1, 0), 0);
    v->SelectColors(7, TRSSelOp::rsspSubtract);
    EXPECT_FALSE(v->Selected());
}

TEST_F(Selection, NonAlphaCombinesWithTheOperation) {
    auto v = MakeView(4, 1);
    v->SetSelectionMaskDepth(8);
    const uint8_t alpha[4] = {0, 51, 204, 255};
    for (int32_t x = 0; x < 4; ++x)
        v->RSBitmap()->SetAlpha(x, 0, alpha[x]);
    auto mask = [&] {
        std::vector<int32_t> out;
        for (int32_t x = 0; x < 4; ++x)
            out.push_back(v->SelectionMask()->GetPixel(x, 0));
        return out;
    };
    v->SelectNonAlpha();
    EXPECT_EQ(mask(), (std::vector<int32_t>{0, 51, 204, 255}));
    v->SetSelectionIntensity(100);
    v->Select(0, 0, 4, 1); // 100 everywhere
    v->SelectNonAlpha(TRSSelOp::rsspAdd);
    EXPECT_EQ(mask(), (std::vector<int32_t>{100, 100, 204, 255}));
    v->Select(0, 0, 4, 1);
    v->SelectNonAlpha(TRSSelOp::rsspSubtract); // 100 x (255 - alpha) / 255
    EXPECT_EQ(mask(), (std::vector<int32_t>{100, 80, 20, 0}));
    // Without alpha channels in the view nothing happens.
    v->SetEnableAlphaChannel(false);
    v->SelectNonAlpha();
    EXPECT_EQ(mask(), (std::vector<int32_t>{100, 80, 20, 0}));
}

TEST_F(Selection, ChromaKeyOfAGreenScreen) {
    RS_REQUIRE_TOOLS("convert");
    // A red disc and a red bar in front of a green backdrop, edges anti-aliased.
    const std::vector<std::string> subject{"-draw", "circle 40,30 40,12", "-draw", "rectangle 62,5 75,50"};
    std::vector<std::string> image{"convert",    "-size", "80x60",         "xc:rgb(20,190,40)",
                                   "-antialias", "-fill", "rgb(200,40,40)"};
    image.insert(image.end(), subject.begin(), subject.end());
    auto v = ViewOfMagick(image);
    std::vector<std::string> draw{"-fill", "white"};
    draw.insert(draw.end(), subject.begin(), subject.end());
    const std::vector<uint8_t> key = MagickMask(80, 60, draw, true);
    for (TColor k : {TRSChromaKeyOptions::DetectKeyColor, RGBToColor(TRGB{40, 190, 20})}) {
        v->ChromaKeyOptions().SetKeyColor(k);
        v->ChromaKeyOptions().SetMode(TRSChromaKeySelectionMode::rscSubject);
        v->SelectChromaKey();
        TRimCount r = CompareWithRim(MaskLevels(*v), key, 80);
        EXPECT_EQ(r.wrong + r.nextTo, 0) << "subject, key " << k << " (rim " << r.rim << ")";
        v->ChromaKeyOptions().SetMode(TRSChromaKeySelectionMode::rscBackground);
        v->SelectChromaKey();
        std::vector<uint8_t> back = key;
        for (uint8_t& b : back)
            b = static_cast<uint8_t>(255 - b);
        r = CompareWithRim(MaskLevels(*v), back, 80);
        EXPECT_EQ(r.wrong + r.nextTo, 0) << "background, key " << k << " (rim " << r.rim << ")";
    }
    // The key from a pixel; one beyond the bitmap ends the call.
    v->Deselect();
    v->SelectChromaKey(80, 0);
    EXPECT_FALSE(v->Selected());
    v->SelectChromaKey(2, 2);
    EXPECT_EQ(v->ChromaKeyOptions().KeyColor(), RGBToColor(TRGB{40, 190, 20}));
    EXPECT_TRUE(v->Selected());
}

// ---- feather, invert, measures

TEST_F(Selection, FeatherMakesAnEightBitRamp) {
    auto v = MakeView(60, 40);
    v->Select(20, 10, 40, 30);
    v->MakeSelectionFeather(3);
    TRSMask& m = *v->SelectionMask();
    EXPECT_EQ(m.BitsPerPixel(), 8);
    EXPECT_EQ(v->PolySelCount(), 0);
    EXPECT_GT(m.GetPixel(30, 20), 240);
    const int32_t edge = m.GetPixel(20, 20);
    EXPECT_GT(edge, 60);
    EXPECT_LT(edge, 200);
    EXPECT_GT(m.GetPixel(17, 20), 0);
    EXPECT_LT(m.X1(), 20);
    EXPECT_EQ(m.GetPixel(2, 2), 0);
    EXPECT_TRUE(v->Selected());
}

TEST_F(Selection, AntiAliasingSoftensOnlyTheEdge) {
    auto v = MakeView(40, 30);
    v->SelectEllipse(20, 15, 24, 20);
    v->MakeSelectionAntiAliased(TResampleFilter::rfTriangle);
    TRSMask& m = *v->SelectionMask();
    EXPECT_EQ(m.BitsPerPixel(), 8);
    EXPECT_EQ(v->PolySelCount(), 0);
    EXPECT_EQ(m.GetPixel(20, 15), 255);
    EXPECT_EQ(m.GetPixel(2, 2), 0);
    int partial = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            partial += m.GetPixel(x, y) != 0 && m.GetPixel(x, y) != 255;
    EXPECT_GT(partial, 20);
    EXPECT_LT(partial, 200);
    EXPECT_TRUE(v->Selected());
}

TEST_F(Selection, PolygonCopiesWithClassLibraryBitmaps) {
    auto v = MakeView(20, 20, TRGB{0, 0, 200}); // red
    TBitmap src;
    src.SetPixelFormat(TPixelFormat::pf24bit);
    src.SetSize(10, 10);
    src.Canvas()->Brush().SetColor(clBlue);
    src.Canvas()->FillRect(TRect{0, 0, 10, 10});
    const TPoint tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    const TRSLocation location = v->RSBitmap()->Location();
    v->CopyFromPolygon(&src, tri, 3, TPoint(5, 5));
    EXPECT_EQ(v->RSBitmap()->GetPixels(6, 6).b, 255);
    EXPECT_EQ(v->RSBitmap()->GetPixels(14, 14).r, 200);
    EXPECT_EQ(v->RSBitmap()->Width(), 20);
    EXPECT_EQ(v->RSBitmap()->Location(), location); // the storage is restored
    TBitmap dst;
    dst.SetPixelFormat(TPixelFormat::pf24bit);
    dst.SetSize(10, 10);
    dst.Canvas()->Brush().SetColor(clWhite);
    dst.Canvas()->FillRect(TRect{0, 0, 10, 10});
    v->CopyToPolygon(&dst, tri, 3, TPoint(5, 5));
    EXPECT_EQ(dst.ScanLine(1)[3 * 1 + 0], 255); // blue from the image
    EXPECT_EQ(dst.ScanLine(9)[3 * 9 + 1], 255); // outside the triangle: white
}

TEST_F(Selection, InvertSelection) {
    auto v = MakeView(20, 10);
    v->Select(0, 0, 5, 10);
    v->InvertSelection();
    EXPECT_EQ(v->SelectionMask()->GetPixel(2, 2), 0);
    EXPECT_NE(v->SelectionMask()->GetPixel(5, 2), 0);
    EXPECT_DOUBLE_EQ(v->CalcSelectionArea(), 150);
    v->Select(0, 0, 20, 10);
    v->InvertSelection(); // a full selection deselects
    EXPECT_FALSE(v->Selected());
    v->InvertSelection(); // nothing selected: every pixel is
    EXPECT_TRUE(v->Selected());
    EXPECT_DOUBLE_EQ(v->CalcSelectionArea(), 200);
}

TEST_F(Selection, AreaCentroidAndLength) {
    auto v = MakeView(100, 100);
    v->Select(10, 10, 20, 20);
    v->Select(12, 12, 17, 17, TRSSelOp::rsspSubtract);
    v->Select(15, 15, 25, 25, TRSSelOp::rsspAdd);
    // From the mask: the first square less its hole (75), the third square (100), less what
    // both cover (25 of the squares' overlap minus the 4 pixels of it in the hole).
    EXPECT_DOUBLE_EQ(v->CalcSelectionArea(), 75 + 100 - 21);
    v->Select(10, 10, 30, 20);
    EXPECT_EQ(v->CalcSelectionCentroid(), TPoint(20, 15));
    EXPECT_DOUBLE_EQ(v->CalcSelectionLen(), 60);
    // Mask-only: the mean pixel position counted from 1.
    v->Deselect();
    v->SelectionMask()->SetPixel(10, 20, 1);
    v->SelectCustom();
    EXPECT_TRUE(v->Selected());
    EXPECT_EQ(v->CalcSelectionCentroid(), TPoint(11, 21));
    EXPECT_DOUBLE_EQ(v->CalcSelectionArea(), 1);
    // An 8-bit mask-only selection is measured from its mask too.
    v->Select(0, 0, 4, 4);
    v->MakeSelectionFeather(1);
    EXPECT_GT(v->CalcSelectionArea(), 16);
    v->Deselect();
    EXPECT_DOUBLE_EQ(v->CalcSelectionArea(), 0);
    EXPECT_EQ(v->CalcSelectionCentroid(), TPoint(0, 0));
}

TEST_F(Selection, DeselectAndOperationsWithoutImage) {
    auto v = MakeView(20, 20);
    v->Select(1, 1, 5, 5);
    v->Deselect();
    EXPECT_FALSE(v->Selected());
    EXPECT_EQ(v->PolySelCount(), 0);
    EXPECT_TRUE(v->SelectionMask()->IsEmpty());
    EXPECT_EQ(v->SelectionMask()->Width(), 20);
}

TEST_F(Selection, TheSelectionFollowsTheCurrentLayer) {
    auto v = MakeView(100, 80);
    auto layer = std::make_unique<TRSImageLayer>(v.get(), 40, 30);
    layer->SetPosX(20);
    layer->SetPosY(10);
    v->LayersAdd(std::move(layer));
    v->SetLayersCurrent(0);
    v->Update();
    v->Select(30, 20, 50, 40);
    ASSERT_TRUE(v->Selected());
    auto box = [&] {
        const TRSMask& m = *v->SelectionMask();
        return TRect{m.X1(), m.Y1(), m.X2(), m.Y2()};
    };
    ASSERT_EQ(box(), (TRect{30, 20, 49, 39}));
    // On layer 1 the same image area, in that layer's pixels and on a mask of its size.
    v->SetLayersCurrent(1);
    EXPECT_TRUE(v->Selected());
    EXPECT_EQ(v->SelectionMask()->Width(), 40);
    EXPECT_EQ(v->SelectionMask()->Height(), 30);
    EXPECT_EQ(box(), (TRect{10, 10, 29, 29}));
    EXPECT_TRUE(v->IsPointInsideSelection(10, 10));
    EXPECT_FALSE(v->IsPointInsideSelection(9, 10));
    // Back on layer 0 where it was; the stack of saved selections is as it was.
    v->SetLayersCurrent(0);
    EXPECT_EQ(v->SelectionMask()->Width(), 100);
    EXPECT_EQ(box(), (TRect{30, 20, 49, 39}));
    EXPECT_EQ(v->SavedSelectionsCount(), 0);
    // What lies beyond the smaller layer is cut there.
    v->Select(0, 0, 100, 80);
    v->SetLayersCurrent(1);
    EXPECT_EQ(box(), (TRect{0, 0, 39, 29}));
    // Without a selection nothing is carried.
    v->Deselect();
    v->SetLayersCurrent(0);
    EXPECT_FALSE(v->Selected());
    EXPECT_EQ(v->SavedSelectionsCount(), 0);
}

} // namespace selection_model_test
} // namespace rs
