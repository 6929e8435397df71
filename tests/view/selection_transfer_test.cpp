// Transfers between the image view's selection and bitmaps: cropping an ellipse (read back
// by Pillow), pasting into the selection with and without stretching, copying the selection
// out, the alpha of the selected area, recolouring, and the errors with their texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics.h"
#include "lists.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace selection_transfer_test {

// Lets a test take the image layer away (as a text layer being current does).
class TTestView : public TRastrumView {
  public:
    // Only the flag changes; the bitmap object stays in place. ErrorTexts depends on the image
    // operations testing this flag before they touch pixels.
    void DropImageLayer() { fRSBitmapValid = false; }
};

// The initialisers run blue, green, red, the byte order of a 24-bit scan line, so {0, 0, 255} is
// red. Grey differs from both, which lets an exact colour match tell pasted pixels from untouched
// ones.
constexpr TRGB kRed{0, 0, 255}, kBlue{255, 0, 0}, kGrey{90, 90, 90};

class SelTransfer : public ::testing::Test {
  protected:
    // The codecs are registered as well because the crop test writes a PNG. The scope is held in a
    // member so that it outlasts the views, which are locals of the test bodies.
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    // The selection base is the bitmap, so the coordinates given to Select are image pixels and
    // not client pixels. Modified is cleared last; a later true can then only come from what the
    // test itself did.
    std::unique_ptr<TTestView> MakeView(int32_t W, int32_t H, TRGB Fill = kGrey) {
        auto v = TRastrumView::Create<TTestView>();
        v->SetBounds(0, 0, 300, 200);
        v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(RGBToColor(Fill));
        v->Update();
        v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
        v->SetModified(false);
        return v;
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    test::TempDir tmp;
};

// The box of the pixels of colour C, and how many there are.
struct TFound {
    // The box starts inside out, so the first match sets all four sides. With no match it stays
    // that way and count is 0.
    int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = -1, y2 = -1;
    int64_t count = 0;
};
// Matches the colour exactly, so a blended edge pixel is not counted. The box alone does not show
// that the area is solid; callers compare count with the area of the box for that.
TFound FindColour(TRSBitmap& B, TRGB C) {
    TFound f;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            if (B.GetPixels_rs24RGB(x, y) == C) {
                f.x1 = std::min(f.x1, x);
                f.y1 = std::min(f.y1, y);
                f.x2 = std::max(f.x2, x);
                f.y2 = std::max(f.y2, y);
                ++f.count;
            }
    return f;
}

TEST_F(SelTransfer, CropOfEllipseGivesItsBoxWithTransparentCorners) {
    std::string python;
    ASSERT_TRUE(test::FoundPython("PIL.Image", python));
    auto v = MakeView(61, 41, kRed);
    v->SelectEllipse(30, 20, 40, 26);
    ASSERT_TRUE(v->Selected());
    TRSMask& m = *v->SelectionMask();
    // The corners of the mask box are inclusive, hence the + 1. Both sizes are copied out before
    // CropSel replaces the image they are compared with.
    const int32_t bw = m.X2() - m.X1() + 1, bh = m.Y2() - m.Y1() + 1;
    ASSERT_GT(bw, 30);
    ASSERT_GT(bh, 20);
    // The pointer form of dynamic_cast yields null for another processor class, which the next
    // line reports, where the reference form would throw.
    auto* proc = dynamic_cast<TRastrumProc*>(&v->Proc());
    ASSERT_NE(proc, nullptr);
    proc->CropSel(false);
    ASSERT_EQ(v->RSBitmap()->Width(), bw);
    ASSERT_EQ(v->RSBitmap()->Height(), bh);
    const std::string png = tmp.File("crop.png");
    v->IO().SaveToFile(png, 8);
    ASSERT_FALSE(v->IO().Aborting());
    std::string out;
    // Pillow serves as an independent reader: the script prints the size, the alpha of the four
    // corners, then the alpha and the colour of the centre pixel.
    ASSERT_EQ(test::RunToolCapture({python, "-c",
                                    "import sys; from PIL import Image\n"
                                    "im = Image.open(sys.argv[1]).convert('RGBA'); w, h = im.size\n"
                                    "a = lambda x, y: im.getpixel((x, y))[3]\n"
                                    "print(w, h, a(0, 0), a(w - 1, 0), a(0, h - 1), a(w - 1, h - 1), "
                                    "a(w // 2, h // 2), im.getpixel((w // 2, h // 2))[:3])",
                                    png},
                                   out),
              0);
    // A box of 40 x 26 would give "40 26 0 0 0 0 255 (255, 0, 0)". Pillow lists red first, unlike
    // TRGB, and the line end comes from print.
    EXPECT_EQ(out, std::to_string(bw) + " " + std::to_string(bh) + " 0 0 0 0 255 (255, 0, 0)\n");
}

TEST_F(SelTransfer, PasteFillsTheAreaTheOptionsGive) {
    struct Case {
        const char* name;
        bool select, aspect, stretch;
        // Select takes exclusive right and bottom edges, so the selection covers 20..219 by
        // 30..229. Fitting 100 x 50 to a width of 200 doubles it to 200 x 100, which ends at row
        // 129; on the whole image the factor is 2.6, giving 260 x 130 and again a last row of 129.
        // Without aspect the source fills the area even though stretch is false.
        int32_t x1, y1, x2, y2; // expected red box (inclusive)
    };
    // A 100 x 50 red bitmap into a 200 x 200 selection at (20, 30) of a 260 x 250 image.
    const std::vector<Case> cases = {
        {"aspect, no stretch: own size at the top-left", true, true, false, 20, 30, 119, 79},
        {"aspect and stretch: fitted to the width", true, true, true, 20, 30, 219, 129},
        {"no aspect: the whole box", true, false, false, 20, 30, 219, 229},
        {"no selection: over the whole image", false, false, false, 0, 0, 259, 249},
        {"no selection, aspect and stretch", false, true, true, 0, 0, 259, 129},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = MakeView(260, 250);
        if (c.select)
            v->Select(20, 30, 220, 230);
        TBitmap src(100, 50);
        src.Canvas()->Brush().SetColor(RGBToColor(kRed));
        src.Canvas()->FillRect(TRect(0, 0, 100, 50));
        v->ApplyBitmapToSelection(&src, c.aspect, c.stretch);
        const TFound f = FindColour(*v->RSBitmap(), kRed);
        EXPECT_EQ(f.x1, c.x1);
        EXPECT_EQ(f.y1, c.y1);
        EXPECT_EQ(f.x2, c.x2);
        EXPECT_EQ(f.y2, c.y2);
        // Equal to the area only if the box is solid red: 100 * 50 = 5000 pixels in the first
        // case.
        EXPECT_EQ(f.count, int64_t(c.x2 - c.x1 + 1) * (c.y2 - c.y1 + 1));
        EXPECT_TRUE(v->Modified());
    }
}

// Without aspect the 10 x 10 source covers the whole box of the ellipse, so the corners of the box
// stay grey only because the mask keeps them out.
TEST_F(SelTransfer, PasteGoesThroughTheMaskOnly) {
    auto v = MakeView(40, 40);
    v->SelectEllipse(20, 20, 30, 30);
    TRSMask& m = *v->SelectionMask();
    TRSBitmap src(10, 10, TRSPixelFormat::rs24RGB);
    src.Fill(RGBToColor(kBlue));
    v->ApplyBitmapToSelection(&src, false, false, true);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(v->RSBitmap()->GetPixels_rs24RGB(x, y), m.GetPixel(x, y) != 0 ? kBlue : kGrey)
                << x << "," << y;
}

TEST_F(SelTransfer, MergedAlphaNarrowsTheSelection) {
    // The source is opaque on its left half only: with MergeAlpha only that half is pasted
    // and only that half stays selected.
    auto v = MakeView(30, 20);
    // The selection is 20 x 10, the size of the source, so nothing is scaled and source column x
    // lands on image column 5 + x. The opaque columns 0..9 become 5..14.
    v->Select(5, 5, 25, 15);
    TRSBitmap src(20, 10, TRSPixelFormat::rs24RGB);
    src.Fill(RGBToColor(kBlue));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            src.SetAlpha(x, y, x < 10 ? 255 : 0);
    v->ApplyBitmapToSelection(&src, true, false, false);
    const TFound f = FindColour(*v->RSBitmap(), kBlue);
    EXPECT_EQ(f.x1, 5);
    EXPECT_EQ(f.x2, 14);
    EXPECT_EQ(f.y1, 5);
    EXPECT_EQ(f.y2, 14);
    // The selection reached column 24 before the paste; 14 shows that the transparent half was
    // taken out of the mask too.
    EXPECT_EQ(v->SelectionMask()->X2(), 14);
}

TEST_F(SelTransfer, SelectedAreaAlpha) {
    struct Case {
        const char* name;
        int32_t depth;
        bool select;
        int32_t alpha;
        // The selection covers 5..14 in both directions, so (10, 10) lies inside it and (1, 1)
        // outside.
        int32_t inside, outside; // expected alpha at (10, 10) and (1, 1)
    };
    const std::vector<Case> cases = {
        {"whole image half transparent", 1, false, 128, 128, 128},
        {"1-bit selection", 1, true, 77, 77, 255},
        {"below 0 clamps to 0", 8, true, -5, 0, 255},
        {"above 255 clamps to 255", 8, true, 300, 255, 255},
        {"above 255 on a 1-bit mask", 1, true, 300, 255, 255},
        {"-1 on a 1-bit mask is 0", 1, true, -1, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = MakeView(20, 20);
        // The depth is set before selecting, so the selection is made in a mask of the depth under
        // test.
        v->SetSelectionMaskDepth(c.depth);
        if (c.select)
            v->Select(5, 5, 15, 15);
        v->SetSelectedAreaAlpha(c.alpha);
        EXPECT_EQ(v->RSBitmap()->GetAlpha(10, 10), c.inside);
        EXPECT_EQ(v->RSBitmap()->GetAlpha(1, 1), c.outside);
        EXPECT_TRUE(v->Modified());
    }
    // -1 on a feathered 8-bit mask: alpha follows 255 - mask value.
    auto v = MakeView(30, 30);
    v->SetSelectionMaskDepth(8);
    v->SetSelectionIntensity(255);
    v->Select(8, 8, 22, 22);
    v->MakeSelectionFeather(3);
    TRSMask& m = *v->SelectionMask();
    int partial = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x)
            partial += m.GetPixel(x, y) > 0 && m.GetPixel(x, y) < 255;
    // Without values between 0 and 255 the loop below would only try the two ends of the formula.
    ASSERT_GT(partial, 0);
    // The mask is copied first so that the expected values come from its state before the call,
    // whatever the call does to it.
    std::vector<int32_t> before;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x)
            before.push_back(m.GetPixel(x, y));
    v->SetSelectedAreaAlpha(-1);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            const int32_t mv = before[size_t(y * 30 + x)];
            // A mask value of 100 gives alpha 155 and a full 255 gives 0. So -1 is not clamped
            // like the -5 above but selects this inverse of the mask.
            ASSERT_EQ(v->RSBitmap()->GetAlpha(x, y), mv != 0 ? 255 - mv : 255) << x << "," << y;
        }
}

TEST_F(SelTransfer, CopySelectionOut) {
    auto v = MakeView(50, 40, kRed);
    v->SetBackground(RGBToColor(kBlue));
    v->SelectEllipse(25, 20, 20, 14);
    TRSMask& m = *v->SelectionMask();
    const int32_t bx = m.X1(), by = m.Y1(), bw = m.X2() - bx + 1, bh = m.Y2() - by + 1;
    for (const bool fill : {true, false}) {
        SCOPED_TRACE(fill ? "background" : "transparent");
        // A new bitmap for each pass, so neither size nor alpha is carried over from the one
        // before.
        TRSBitmap out;
        v->CopySelectionToBitmap(&out, fill);
        ASSERT_EQ(out.Width(), bw);
        ASSERT_EQ(out.Height(), bh);
        for (int32_t y = 0; y < bh; ++y)
            for (int32_t x = 0; x < bw; ++x) {
                // The output starts at the corner of the mask box, so its pixel (0, 0) belongs to
                // mask pixel (bx, by).
                const bool sel = m.GetPixel(x + bx, y + by) != 0;
                if (fill)
                    ASSERT_EQ(out.GetPixels_rs24RGB(x, y), sel ? kRed : kBlue) << x << "," << y;
                else
                    ASSERT_EQ(out.GetAlpha(x, y), sel ? 255 : 0) << x << "," << y;
            }
    }
    // The class-library form: 24 bits, the background outside.
    TBitmap tb(3, 3, TPixelFormat::pf8bit);
    // The target starts as 3 x 3 with 8 bits, so the checks below show that the call sets both its
    // size and its pixel format.
    v->CopySelectionToBitmap(&tb, true);
    ASSERT_EQ(tb.Width(), bw);
    ASSERT_EQ(tb.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(tb.ScanLine(0)[0], 255); // blue corner (B, G, R)
    // Offset 2 within the pixel is the red byte; the middle of the box lies inside the ellipse and
    // shows the image.
    EXPECT_EQ(tb.ScanLine(bh / 2)[3 * (bw / 2) + 2], 255);

    // Into another view: the selection and the background colour.
    auto other = MakeView(5, 5);
    v->AssignSelTo(other.get());
    EXPECT_EQ(other->RSBitmap()->Width(), bw);
    EXPECT_EQ(other->Background(), RGBToColor(kBlue));
    EXPECT_TRUE(other->Modified());
    // Without a selection a bitmap gets the whole image.
    v->Deselect();
    TBitmap whole;
    v->AssignSelTo(&whole);
    EXPECT_EQ(whole.Width(), 50);
    EXPECT_EQ(whole.Height(), 40);
}

TEST_F(SelTransfer, DrawingWithAlphaBlendsOverTheDestination) {
    auto v = MakeView(10, 4, kRed);
    TRSBitmap& img = *v->RSBitmap();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 10; ++x)
            img.SetAlpha(x, y, x < 5 ? 0 : 255);
    TBitmap dest(20, 10);
    dest.Canvas()->Brush().SetColor(RGBToColor(kBlue));
    dest.Canvas()->FillRect(TRect(0, 0, 20, 10));
    // The 10 x 4 image lands on columns 3..12 and rows 2..5. Destination pixel (4, 3) is then
    // image pixel (1, 1) with alpha 0, (10, 3) is (7, 1) with alpha 255, and column 15 is past the
    // image.
    v->CopyToBitmapWithAlpha(&dest, 3, 2);
    auto px = [&](int x, int y) {
        const uint8_t* p = dest.ScanLine(y) + 3 * x;
        return TRGB{p[0], p[1], p[2]};
    };
    EXPECT_EQ(px(4, 3), kBlue); // transparent part
    // The opaque part (the blend may round the full level down by one).
    EXPECT_EQ(px(10, 3).b, 0);
    EXPECT_GE(px(10, 3).r, 254);
    EXPECT_EQ(px(15, 3), kBlue); // beyond the image
}

TEST_F(SelTransfer, RecolouringMarksTheImageChanged) {
    auto v = MakeView(12, 12);
    v->Select(2, 2, 6, 6);
    v->SetSelectedPixelsColor(kBlue);
    EXPECT_TRUE(v->Modified());
    EXPECT_EQ(FindColour(*v->RSBitmap(), kBlue).count, 16); // right and bottom exclusive: 4 x 4

    // Exactly the fully transparent pixels.
    auto w = MakeView(12, 12);
    TRSBitmap& img = *w->RSBitmap();
    // Columns 0, 3, 6 and 9 get alpha 0 and their neighbours 1, the nearest value that the range
    // 0..0 must leave out. The count of 4 also needs the other rows to have an alpha above 0.
    for (int32_t x = 0; x < 12; ++x)
        img.SetAlpha(x, 3, x % 3 == 0 ? 0 : 1);
    w->SetModified(false);
    w->SetAlphaRangePixelsColor(0, 0, kRed);
    EXPECT_TRUE(w->Modified());
    const TFound f = FindColour(img, kRed);
    EXPECT_EQ(f.count, 4);
    EXPECT_EQ(f.y1, 3);
    EXPECT_EQ(f.y2, 3);
    // Without an alpha channel nothing changes.
    auto n = MakeView(6, 6);
    // The range takes in every possible alpha value, so only the missing channel can be what keeps
    // the pixels and the Modified flag unchanged.
    n->SetAlphaRangePixelsColor(0, 255, kRed);
    EXPECT_EQ(FindColour(*n->RSBitmap(), kRed).count, 0);
    EXPECT_FALSE(n->Modified());
}

TEST_F(SelTransfer, ErrorTexts) {
    // Only ERSException is caught; another type leaves the lambda and GoogleTest reports it as a
    // failure. A call that returns normally is reported by ADD_FAILURE.
    auto expectRaise = [](const std::function<void()>& Call, const std::string& Text) {
        try {
            Call();
            ADD_FAILURE() << "no exception, expected " << Text;
        } catch (const ERSException& e) {
            EXPECT_EQ(std::string(e.what()), Text);
        }
    };
    const std::string noLayer = "Method only supported for image layers";
    auto v = MakeView(8, 8);
    TBitmap tb;
    TRSBitmap rb;
    TList list;
    expectRaise([&] { v->AssignSelTo(&list); }, "Invalid Dest");
    expectRaise([&] { v->AssignSelTo(nullptr); }, "Invalid Dest");
    expectRaise([&] { v->CopyToBitmapWithAlpha(&tb, 0, 0); }, "Bitmap does not have an alpha channel");
    // Has to follow the checks above: from here on CopyToBitmapWithAlpha raises the layer text
    // instead of the one about the alpha channel.
    v->DropImageLayer();
    // AssignSelTo gets a valid destination here, so its error can only be about the layer. Both
    // bitmap classes are passed to CopySelectionToBitmap because each has its own overload.
    const std::vector<std::function<void()>> calls = {
        [&] { v->CopySelectionToBitmap(&rb, true); },     [&] { v->CopySelectionToBitmap(&tb, false); },
        [&] { v->CopySelectionToRSBitmap(&rb, true); },   [&] { v->AssignSelTo(&tb); },
        [&] { v->CopyToBitmapWithAlpha(&tb, 0, 0); },     [&] { v->SetSelectedPixelsColor(kRed); },
        [&] { v->SetAlphaRangePixelsColor(0, 0, kRed); },
    };
    for (const auto& c : calls)
        expectRaise(c, noLayer);
}

} // namespace selection_transfer_test
} // namespace rs
