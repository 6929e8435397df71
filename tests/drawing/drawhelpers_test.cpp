// Drawing and dialog helpers: packed positions, filters, Bezier points, file and stream
// routines, the bevel, text and hint boxes, shadow strips, and the standard dialogs under
// the scripted dialog service.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "classes.h"
#include "controls.h"
#include "dialogs.h"
#include "graphics.h"
#include "painteddialog.h"
#include "rsblur.h"
#include "rsdrawhelpers.h"
#include "rsgdiplus.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "syscolors.h"
#include "temp_dir.h"

namespace rs {
namespace drawhelpers_test {

// ---- Packed positions, geometry

TEST(DrawHelpers, PackScreenPos) {
    struct Case {
        int32_t x, y, packed;
    };
    const Case cases[] = {
        {0, 0, 524288000},
        {16001, 0, 0},
        {0, -16001, 0},
        {-16000, -16000, 0}, // packs to "no position"
        {16000, 16000, 32000 + 32000 * 32767},
        {-5, 7, 15995 + 16007 * 32767},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackScreenPos(c.x, c.y), c.packed) << c.x << "," << c.y;
        if (c.packed != 0) {
            int32_t x = 1, y = 1;
            UnpackScreenPos(c.packed, x, y);
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
    int32_t x = 5, y = 5;
    UnpackScreenPos(0, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(DrawHelpers, PointInCorners) {
    struct Case {
        int32_t x, y, x1, y1, x2, y2;
        bool in;
    };
    const Case cases[] = {
        {5, 5, 10, 10, 0, 0, true},   {10, 0, 0, 0, 10, 10, true},  {0, 10, 10, 0, 0, 10, true},
        {11, 5, 0, 0, 10, 10, false}, {5, -1, 10, 10, 0, 0, false}, {3, 3, 3, 3, 3, 3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInCorners(c.x, c.y, c.x1, c.y1, c.x2, c.y2), c.in)
            << c.x << "," << c.y << " in " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
}

TEST(DrawHelpers, BezierCurvePoints) {
    const TPoint p0{0, 0}, p1{0, 100}, p2{100, 100}, p3{100, 0};
    // N = 1 writes P3 only.
    const auto one = BezierCurvePoints(p0, p1, p2, p3, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].X, 100);
    EXPECT_EQ(one[0].Y, 0);
    // N = 2: the midpoint (50, 75), then P3; P0 is never written.
    const auto two = BezierCurvePoints(p0, p1, p2, p3, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].X, 50);
    EXPECT_EQ(two[0].Y, 75);
    EXPECT_EQ(two[1].X, 100);
    EXPECT_EQ(two[1].Y, 0);
    // N = 4 at t = 1/4: x = 3 t^2 (1 - t) 100 + t^3 100 = 15.625 -> 16; y = 3 t (1 - t)^2 100
    // + 3 t^2 (1 - t) 100 = 56.25 -> 56.
    const auto four = BezierCurvePoints(p0, p1, p2, p3, 4);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[0].X, 16);
    EXPECT_EQ(four[0].Y, 56);
    EXPECT_EQ(four[3].X, 100);
    EXPECT_EQ(four[3].Y, 0);
    // A short buffer is never overrun; N < 1 writes nothing.
    TPoint buf[2] = {{-1, -1}, {-1, -1}};
    BezierCurvePoints(p0, p1, p2, p3, std::span<TPoint>(buf, 1), 4);
    EXPECT_EQ(buf[0].X, 16);
    EXPECT_EQ(buf[1].X, -1);
    EXPECT_TRUE(BezierCurvePoints(p0, p1, p2, p3, 0).empty());
    EXPECT_TRUE(BezierCurvePoints(p0, p1, p2, p3, -3).empty());
}

// ---- Filters

const std::string kFilter = "All|*.jpg;*.png|JPEG (*.jpg)|*.jpg|PNG (*.png)|*.png";

TEST(DrawHelpers, FilterIndexForPattern) {
    struct Case {
        const char* pattern;
        bool forSave, findRepeat;
        int32_t index;
    };
    const Case cases[] = {
        {".PNG", false, true, 3}, {".PNG", true, true, 1},  {".png", false, false, 1},
        {".jpg", false, true, 2}, {".gif", false, true, 1}, {"", false, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterIndexForPattern(kFilter, c.pattern, c.forSave, c.findRepeat), c.index)
            << c.pattern << " save " << c.forSave << " repeat " << c.findRepeat;
    // Only one further match: the first one stays.
    EXPECT_EQ(FilterIndexForPattern("A|*.tif|B|*.tif", ".tif", false, true), 1);
}

TEST(DrawHelpers, FilterExtension) {
    struct Case {
        std::string filter;
        int32_t index;
        const char* ext;
    };
    const Case cases[] = {
        {kFilter, 2, ".jpg"},
        {kFilter, 3, ""},
        {kFilter, 1, ".jpg"},
        {kFilter, 0, ""},
        {kFilter, -1, ""},
        {kFilter, 99, ""},
        {"X|*.TIF;*.tiff|All|*.*", 1, ".tif"},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterExtension(c.filter, c.index), c.ext) << c.filter << " " << c.index;
}

TEST(DrawHelpers, FilterIndexForFileTypeAsksTheRegistryHook) {
    SetFileTypeExtensionHook(nullptr);
    EXPECT_EQ(FilterIndexForFileType(kFilter, 2, false), 0);
    SetFileTypeExtensionHook([](int32_t type) { return type == 2 ? std::string("png") : std::string(); });
    EXPECT_EQ(FilterIndexForFileType(kFilter, 2, false), 3);
    EXPECT_EQ(FilterIndexForFileType(kFilter, 2, true), 1);
    EXPECT_EQ(FilterIndexForFileType(kFilter, 7, false), 0);
    SetFileTypeExtensionHook(nullptr);
}

// ---- Files and streams

// Accepts at most Limit bytes in all; then writes nothing.
class TLimitedStream : public TStream {
  public:
    explicit TLimitedStream(int64_t limit) : limit_(limit) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t Count) override {
        const int64_t n = std::min(Count, limit_ - written_);
        written_ += std::max<int64_t>(n, 0);
        return std::max<int64_t>(n, 0);
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return written_; }
    int64_t written_ = 0;

  private:
    int64_t limit_;
};

TEST(DrawHelpers, SafeStreamWriteReportsShortfallsThroughTheFlag) {
    const char data[10] = "012345678";
    TLimitedStream s(12);
    bool failed = false;
    SafeStreamWrite(s, failed, data, 10);
    EXPECT_FALSE(failed);
    SafeStreamWrite(s, failed, data, 10); // only 2 bytes fit
    EXPECT_TRUE(failed);
    TLimitedStream roomy(100);
    SafeStreamWrite(roomy, failed, data, 10); // a later complete write leaves it set
    EXPECT_TRUE(failed);
    EXPECT_EQ(roomy.written_, 10);
    bool f2 = false;
    SafeStreamWrite(roomy, f2, data, 0);
    EXPECT_FALSE(f2);
    SafeStreamWrite(roomy, f2, data, -1);
    EXPECT_TRUE(f2);
}

TEST(DrawHelpers, FoldersAndReadOnlyFiles) {
    test::TempDir dir;
    const std::string file = dir.File("a.txt");
    std::ofstream(file) << "x";
    EXPECT_TRUE(FolderExists(dir.Path()));
    EXPECT_TRUE(FolderExists(dir.Folder()));
    EXPECT_FALSE(FolderExists(file));
    EXPECT_FALSE(FolderExists(dir.File("missing")));
    EXPECT_FALSE(FolderExists(""));

    EXPECT_FALSE(IsFileReadOnly(file));
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_TRUE(IsFileReadOnly(file));
    EXPECT_FALSE(IsFileReadOnly(dir.File("missing")));

    std::string s = "old";
    SetAnsiStringFromBuffer(s, "abc\0def", 7);
    EXPECT_EQ(s, std::string("abc\0def", 7));
    SetAnsiStringFromBuffer(s, "abc", 0);
    EXPECT_TRUE(s.empty());
}

// ---- Drawing

uint32_t Px(TBitmap& b, int32_t x, int32_t y) {
    const uint8_t* p = b.ScanLine(y) + x * 3;
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; // as $BBGGRR
}

void FillAll(TBitmap& b, TColor c) {
    b.Canvas()->Brush().SetStyle(TBrushStyle::bsSolid);
    b.Canvas()->Brush().SetColor(c);
    b.Canvas()->FillRect(TRect{0, 0, b.Width(), b.Height()});
}

TEST(DrawHelpersDrawing, BevelPixels) {
    TBitmap b(12, 12, TPixelFormat::pf24bit);
    FillAll(b, clBlack);
    DrawBevel(*b.Canvas(), 2, 2, 8, 8, clWhite, clRed);
    const uint32_t W = 0xFFFFFF, R = 0x0000FF, K = 0;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            uint32_t want = K;
            if (x == 2 && y >= 3 && y <= 8)
                want = W; // left edge, (2, 8) up to (2, 3)
            if (y == 2 && x >= 2 && x <= 7)
                want = W; // top edge (2, 2) .. (7, 2)
            if (y == 8 && x >= 2 && x <= 7)
                want = R; // bottom (2, 8) .. (7, 8)
            if (x == 8 && y >= 2 && y <= 8)
                want = R; // right (8, 8) up to (8, 2)
            EXPECT_EQ(Px(b, x, y), want) << x << "," << y;
        }
}

TEST(DrawHelpersDrawing, TextBoxSavesWhatItCovers) {
    TBitmap b(200, 100, TPixelFormat::pf24bit);
    // A recognisable background: a gradient of columns.
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            uint8_t* p = b.ScanLine(y) + x * 3;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
        }
    TFont font;
    font.SetName("DejaVu Sans");
    font.SetHeight(-12);
    TBrush brush;
    brush.SetColor(clYellow);
    TBitmap save;
    const TSize ext = b.Canvas()->TextExtent("Hi"); // measured with the default font first
    (void)ext;
    int32_t x = 190, y = -5; // too far right, above the top
    DrawTextBoxSaveUnder(*b.Canvas(), x, y, "Hi", font, brush, save, 200, 100, clWhite, clGray);
    const TSize e = b.Canvas()->TextExtent("Hi");
    const int32_t w = e.cx + 12, h = e.cy + 12;
    EXPECT_EQ(x, 200 - w - 1);
    EXPECT_EQ(y, 0);
    ASSERT_EQ(save.Width(), w);
    ASSERT_EQ(save.Height(), h);
    EXPECT_EQ(save.PixelFormat(), TPixelFormat::pf24bit);
    // The saved pixels are the background as it was there.
    for (int32_t sy = 0; sy < h; sy += 3)
        for (int32_t sx = 0; sx < w; sx += 3) {
            const uint8_t* p = save.ScanLine(sy) + sx * 3;
            EXPECT_EQ(p[0], uint8_t(x + sx));
            EXPECT_EQ(p[1], uint8_t(y + sy));
        }
    // The box: yellow inside, white top-left bevel, grey bottom-right one; the 6-pixel
    // margin above and left of it untouched.
    EXPECT_EQ(Px(b, x + 7, y + h - 2), 0x00FFFFu);
    EXPECT_EQ(Px(b, x + 6, y + 10), 0xFFFFFFu);
    EXPECT_EQ(Px(b, x + w - 1, y + 10), 0x808080u);
    EXPECT_EQ(b.ScanLine(y + 3)[(x + 3) * 3], uint8_t(x + 3));
    EXPECT_EQ(b.Canvas()->Brush().Color(), clYellow);
}

class HintBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* hs = GetGlobalSettings()->HintStyle();
        saved_ = {hs->BorderColor(), hs->FillColor(), hs->Transparency()};
        font_.SetName("DejaVu Sans");
        font_.SetHeight(-12);
    }
    void TearDown() override {
        auto* hs = GetGlobalSettings()->HintStyle();
        hs->SetBorderColor(saved_[0]);
        hs->SetFillColor(saved_[1]);
        hs->SetTransparency(saved_[2]);
    }
    std::array<int32_t, 3> saved_{};
    TFont font_;
};

TEST_F(HintBoxTest, OpaqueBoxAroundTheCaption) {
    auto* hs = GetGlobalSettings()->HintStyle();
    hs->SetFillColor(clYellow);
    hs->SetBorderColor(clBlue);
    hs->SetTransparency(255);
    TBitmap b(300, 100, TPixelFormat::pf24bit);
    FillAll(b, clBlack);
    DrawHintBox(font_, *b.Canvas(), 150, 20, "Caption", "A much wider sizing text", true);
    const int32_t w = b.Canvas()->TextWidth("A much wider sizing text") + 16;
    const int32_t h = b.Canvas()->TextHeight("Caption");
    const int32_t x = 150 - (w / 2 + 6);
    const TRect box{x + 6, 26, x + 6 + w, 32 + h};
    EXPECT_EQ(Px(b, box.Left, box.Top), 0xFF0000u); // outline
    EXPECT_EQ(Px(b, box.Right - 1, box.Bottom - 1), 0xFF0000u);
    EXPECT_EQ(Px(b, box.Right, box.Bottom - 1), 0u);           // right edge exclusive
    EXPECT_EQ(Px(b, box.Left + 2, box.Bottom - 2), 0x00FFFFu); // fill
    EXPECT_EQ(Px(b, box.Left - 1, box.Top + 2), 0u);
    // A box pushed past the left edge starts at 0.
    FillAll(b, clBlack);
    DrawHintBox(font_, *b.Canvas(), 10, -40, "Caption", "", true);
    EXPECT_EQ(Px(b, 6, 6), 0xFF0000u);
    EXPECT_EQ(Px(b, 5, 6), 0u);
}

TEST_F(HintBoxTest, TranslucentBoxBlendsItsFill) {
    auto* hs = GetGlobalSettings()->HintStyle();
    hs->SetFillColor(clWhite);
    hs->SetBorderColor(clWhite);
    hs->SetTransparency(128);
    TBitmap b(200, 60, TPixelFormat::pf24bit);
    FillAll(b, clBlack);
    DrawHintBox(font_, *b.Canvas(), 0, 0, "Hi", "", false);
    // Half-transparent white over black inside the box, away from the text.
    const uint32_t inside = Px(b, 8, 8);
    EXPECT_NEAR(int(inside & 0xFF), 128, 2);
    EXPECT_EQ(Px(b, 3, 3), 0u);
}

// Shadow strips: a 10-pixel band right of and below a frame at (10, 10) - (89, 89).
class ShadowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        b_ = std::make_unique<TBitmap>(120, 120, TPixelFormat::pf24bit);
        FillAll(*b_, clWhite);
    }
    std::unique_ptr<TBitmap> b_;
};

TEST_F(ShadowTest, Style1FillsTheBandWithTheBrush) {
    b_->Canvas()->Brush().SetColor(clRed);
    DrawShadowStripRight(*b_->Canvas(), b_.get(), 90, 10, 99, 89, 1);
    // (X1, Y1 + W, X2, Y2 + 1) = (90, 20, 99, 90), right and bottom exclusive.
    EXPECT_EQ(Px(*b_, 90, 20), 0x0000FFu);
    EXPECT_EQ(Px(*b_, 98, 89), 0x0000FFu);
    EXPECT_EQ(Px(*b_, 99, 50), 0xFFFFFFu);
    EXPECT_EQ(Px(*b_, 90, 19), 0xFFFFFFu);
    EXPECT_EQ(Px(*b_, 90, 90), 0xFFFFFFu);
    DrawShadowStripBottom(*b_->Canvas(), b_.get(), 10, 90, 89, 99, 1);
    // (X1 + H, Y1, X2 + 1, Y2) = (20, 90, 90, 99).
    EXPECT_EQ(Px(*b_, 20, 90), 0x0000FFu);
    EXPECT_EQ(Px(*b_, 89, 98), 0x0000FFu);
    EXPECT_EQ(Px(*b_, 19, 95), 0xFFFFFFu);
    EXPECT_EQ(Px(*b_, 50, 99), 0xFFFFFFu);
}

TEST_F(ShadowTest, Style2DarkensWithTheExponentialFactor) {
    for (bool throughCanvas : {false, true}) {
        FillAll(*b_, clWhite);
        TBitmap* direct = throughCanvas ? nullptr : b_.get();
        DrawShadowStripRight(*b_->Canvas(), direct, 90, 10, 99, 89, 2);
        const int32_t W = 10;
        for (int32_t f = 0; f < W; ++f) {
            const double h = (W - f) / (W / 3.0);
            const uint32_t v = uint32_t(std::trunc(255 * std::exp(-0.1 - h * h / 6)));
            EXPECT_EQ(Px(*b_, 90 + f, 50), v * 0x010101u) << "f " << f << " canvas " << throughCanvas;
            // Rows from Y1 + W to Y2 - W + 3 + f: the lower end is cut diagonally.
            EXPECT_EQ(Px(*b_, 90 + f, 89 - W + 3 + f), v * 0x010101u) << f;
            EXPECT_EQ(Px(*b_, 90 + f, 89 - W + 4 + f), 0xFFFFFFu) << f;
            EXPECT_EQ(Px(*b_, 90 + f, 19), 0xFFFFFFu) << f;
        }
        // About 0.20 next to the image, 0.90 at the outer side.
        EXPECT_NEAR(int(Px(*b_, 90, 50) & 0xFF), 51, 1);
        EXPECT_NEAR(int(Px(*b_, 99, 50) & 0xFF), 229, 2);

        DrawShadowStripBottom(*b_->Canvas(), direct, 10, 90, 89, 99, 2);
        // Rows: the same factor by row offset; columns X1 + H .. X2 - H + 1 + row.
        EXPECT_NEAR(int(Px(*b_, 50, 90) & 0xFF), 51, 1);
        EXPECT_EQ(Px(*b_, 19, 95), 0xFFFFFFu);
        EXPECT_NE(Px(*b_, 20, 95), 0xFFFFFFu);
        EXPECT_NE(Px(*b_, 89 - 10 + 1 + 5, 95), 0xFFFFFFu);
        EXPECT_EQ(Px(*b_, 89 - 10 + 2 + 5, 95), 0xFFFFFFu);
    }
}

TEST_F(ShadowTest, Style3IsAGreyGradientAndOtherStylesDrawNothing) {
    DrawShadowStripRight(*b_->Canvas(), b_.get(), 90, 10, 99, 89, 3);
    // Across the band the grey rises from 255/e next to the image; at the start of the
    // strip the floor level is white.
    const uint32_t mid = Px(*b_, 90, 60) & 0xFF;
    EXPECT_NEAR(int(mid), int(255 / std::exp(1.0)), 1);
    EXPECT_GT(Px(*b_, 98, 60) & 0xFF, mid);
    EXPECT_EQ(Px(*b_, 90, 20) & 0xFF, 255u);
    const uint32_t g = Px(*b_, 95, 60);
    EXPECT_EQ(g & 0xFF, (g >> 8) & 0xFF); // grey

    FillAll(*b_, clWhite);
    for (uint8_t style : {uint8_t(0), uint8_t(4), uint8_t(255)}) {
        DrawShadowStripRight(*b_->Canvas(), b_.get(), 90, 10, 99, 89, style);
        DrawShadowStripBottom(*b_->Canvas(), b_.get(), 10, 90, 89, 99, style);
    }
    for (int32_t y = 0; y < 120; y += 7)
        for (int32_t x = 0; x < 120; x += 7)
            EXPECT_EQ(Px(*b_, x, y), 0xFFFFFFu);
    // Bands of no width, or partly outside the bitmap, are harmless.
    DrawShadowStripRight(*b_->Canvas(), b_.get(), 99, 10, 90, 89, 2);
    DrawShadowStripRight(*b_->Canvas(), b_.get(), 115, -20, 130, 140, 2);
    DrawShadowStripBottom(*b_->Canvas(), nullptr, -30, 110, 150, 125, 3);
}

// ---- Dialogs under the scripted service

TEST(DrawHelpersDialogs, ColorDialogAnswersAndKeepsCustomColours) {
    TScopedDialogs dlg;
    auto* settings = GetGlobalSettings();
    const std::string savedCustom = settings->ColorDialogCustomColors();
    dlg->AcceptColor(clLime, {"ColorA=123456"});
    dlg->Cancel();

    TColor c = clRed;
    EXPECT_TRUE(ExecuteColorDialog(c));
    EXPECT_EQ(c, clLime);
    ASSERT_EQ(dlg->Requests().size(), 1u);
    EXPECT_EQ(dlg->Requests()[0].Kind, TDialogKind::dkColor);
    EXPECT_EQ(dlg->Requests()[0].Color, clRed);
    EXPECT_EQ(dlg->Requests()[0].CustomColors.size(), 16u); // the settings' defaults
    EXPECT_NE(settings->ColorDialogCustomColors().find("ColorA=123456"), std::string::npos);

    // Cancel: the colour stays, the custom colours are still stored.
    TColor d = clBlue;
    EXPECT_FALSE(ExecuteColorDialog(d));
    EXPECT_EQ(d, clBlue);
    EXPECT_NE(settings->ColorDialogCustomColors().find("ColorA=123456"), std::string::npos);
    settings->SetColorDialogCustomColors(savedCustom);
}

TEST(DrawHelpersDialogs, ColorAndFontDialogsArePlacedWhereAsked) {
    TScopedDialogs dlg;
    dlg->SetWindowSize(200, 150);
    dlg->AcceptColor(clAqua);
    dlg->Cancel();
    TColor c = clRed;
    EXPECT_TRUE(ExecuteColorDialog(c, 40, 30));
    EXPECT_FALSE(ExecuteColorDialog(c)); // cancelled, and not placed
    ASSERT_EQ(dlg->WindowBounds().size(), 2u);
    EXPECT_EQ(dlg->WindowBounds()[0].Left, 40);
    EXPECT_EQ(dlg->WindowBounds()[0].Top, 30);
    EXPECT_EQ(dlg->WindowBounds()[1].Left, 0);
    EXPECT_EQ(dlg->WindowBounds()[1].Top, 0);

    TFont font;
    font.SetName("DejaVu Sans");
    font.SetHeight(-11);
    TFontData chosen;
    chosen.Name = "Liberation Serif";
    chosen.Height = -19;
    chosen.Style = TFontStyles{TFontStyle::fsItalic};
    chosen.Color = clMaroon;
    dlg->AcceptFont(chosen);
    EXPECT_TRUE(ExecuteFontDialog(font, 12, 14));
    EXPECT_EQ(dlg->Requests()[2].Kind, TDialogKind::dkFont);
    EXPECT_EQ(dlg->Requests()[2].Font.Name, "DejaVu Sans");
    EXPECT_EQ(dlg->Requests()[2].Font.Height, -11);
    EXPECT_EQ(dlg->WindowBounds()[2].Left, 12);
    EXPECT_EQ(dlg->WindowBounds()[2].Top, 14);
    EXPECT_EQ(font.Name(), "Liberation Serif");
    EXPECT_EQ(font.Height(), -19);
    EXPECT_TRUE(font.Style().Contains(TFontStyle::fsItalic));
    EXPECT_EQ(font.Color(), clMaroon);
    // Cancel leaves the font as it was.
    dlg->Cancel();
    EXPECT_FALSE(ExecuteFontDialog(font));
    EXPECT_EQ(font.Name(), "Liberation Serif");
    EXPECT_EQ(font.Height(), -19);
}

TEST(DrawHelpersDialogs, PopupPositionAndOwnerWindow) {
    EXPECT_EQ(PopupPosBelowControl(nullptr), 0);
    TComponent plain;
    EXPECT_EQ(PopupPosBelowControl(&plain), 0);
    EXPECT_EQ(GetOwnerWindowHandle(&plain), nullptr);
    EXPECT_EQ(GetOwnerWindowHandle(nullptr), nullptr);

    TEdit edit;
    edit.SetBounds(30, 40, 100, 22);
    const TPoint origin = edit.ClientOrigin();
    int32_t x = 0, y = 0;
    UnpackScreenPos(PopupPosBelowControl(&edit), x, y);
    EXPECT_EQ(x, origin.X);
    EXPECT_EQ(y, origin.Y + 22);
    EXPECT_EQ(GetOwnerWindowHandle(&edit), &edit);
    // A plain component owned by a window control: the owner's window.
    auto* child = new TComponent(&edit);
    EXPECT_EQ(GetOwnerWindowHandle(child), &edit);

    TScopedDialogs dlg;
    dlg->SetWindowSize(200, 150);
    dlg->AcceptColor(clAqua);
    TColor c = clRed;
    EXPECT_TRUE(ExecuteColorDialogBelowControl(c, &edit));
    EXPECT_EQ(dlg->WindowBounds()[0].Top, origin.Y + 22);
}

TEST(DrawHelpersDialogs, OpenDialogResults) {
    test::TempDir dir;
    TScopedDialogs dlg;
    const TOpenOptions single{TOpenOption::ofHideReadOnly};
    const TOpenOptions multi{TOpenOption::ofAllowMultiSelect};

    // DefaultFile gives the name and the folder; a negative file type keeps FilterIndex.
    dlg->AcceptFile(dir.File("b.png"));
    EXPECT_EQ(ExecuteOpenDialog(kFilter, "Open it", "/nowhere", dir.File("a.jpg"), 3, -1, single),
              dir.File("b.png"));
    const TDialogRequest& r0 = dlg->Requests()[0];
    EXPECT_EQ(r0.Kind, TDialogKind::dkOpen);
    EXPECT_EQ(r0.FileName, "a.jpg");
    EXPECT_EQ(r0.InitialDir, dir.Path());
    EXPECT_EQ(r0.FilterIndex, 3);
    EXPECT_EQ(r0.Filter, kFilter);
    EXPECT_EQ(r0.Title, "Open it");

    // Several files: joined by "|" with multi-select, or into Files.
    dlg->AcceptFiles({dir.File("1.jpg"), dir.File("2.jpg")});
    EXPECT_EQ(ExecuteOpenDialog(kFilter, "", dir.Path(), "", 1, -1, multi),
              dir.File("1.jpg") + "|" + dir.File("2.jpg"));
    EXPECT_EQ(dlg->Requests()[1].InitialDir, dir.Path());
    dlg->AcceptFiles({dir.File("1.jpg"), dir.File("2.jpg")});
    TStringList files;
    EXPECT_EQ(ExecuteOpenDialog(kFilter, "", dir.Path(), "", 1, -1, multi, &files), dir.File("1.jpg"));
    ASSERT_EQ(files.Count(), 2);
    EXPECT_EQ(files.Strings(1), dir.File("2.jpg"));

    // The file type's entry, through the registry hook.
    SetFileTypeExtensionHook([](int32_t t) { return t == 5 ? std::string("png") : std::string(); });
    dlg->Cancel();
    EXPECT_EQ(ExecuteOpenDialog(kFilter, "", "", "", 1, 5, single), "");
    EXPECT_EQ(dlg->Requests()[3].FilterIndex, 3);
    SetFileTypeExtensionHook(nullptr);
}

TEST(DrawHelpersDialogs, SaveDialogAddsTheFilterExtension) {
    test::TempDir dir;
    TScopedDialogs dlg;
    const TOpenOptions opts{TOpenOption::ofOverwritePrompt};
    // The user types "picture" and picks the JPEG entry.
    dlg->AcceptFile("picture", 2);
    EXPECT_EQ(ExecuteSaveDialog(kFilter, "", dir.Path(), "", 1, -1, opts), dir.File("picture.jpg"));
    EXPECT_EQ(dlg->Requests()[0].Kind, TDialogKind::dkSave);
    // A name with an extension is kept; the last entry never supplies one.
    dlg->AcceptFile("photo.tif", 2);
    EXPECT_EQ(ExecuteSaveDialog(kFilter, "", dir.Path(), "", 1, -1, opts), dir.File("photo.tif"));
    dlg->AcceptFile("plain", 3);
    EXPECT_EQ(ExecuteSaveDialog(kFilter, "", dir.Path(), "", 1, -1, opts), dir.File("plain"));
    // DefaultFile's extension picks the entry (first match, as for saving).
    dlg->AcceptFile("x.png");
    ExecuteSaveDialog(kFilter, "", "", dir.File("old.PNG"), 1, -1, opts);
    EXPECT_EQ(dlg->Requests()[3].FilterIndex, 1);
    EXPECT_EQ(dlg->Requests()[3].FileName, "old.PNG");
    dlg->Cancel();
    EXPECT_EQ(ExecuteSaveDialog(kFilter, "", dir.Path(), "", 2, -1, opts), "");
    EXPECT_EQ(dlg->Requests()[4].FilterIndex, 2);
}

} // namespace drawhelpers_test
} // namespace rs

namespace rs {
namespace drawhelpers_test {

// ---- Palette dialog

std::vector<TRGB> Ramp(int32_t n) {
    std::vector<TRGB> p(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        p[static_cast<size_t>(i)] = TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    return p;
}

TColor RampColor(int32_t i) {
    return RGB(uint8_t(i / 2), uint8_t(255 - i), uint8_t(i));
}

class PaletteDialogTest : public ::testing::Test {
  protected:
    void TearDown() override { TPaintedDialog::SetAutomation(nullptr); }
};

TEST_F(PaletteDialogTest, LayoutAt96Dpi) {
    TRastrumPaletteDialog dlg;
    ASSERT_DOUBLE_EQ(dlg.Scale(), 1.0);
    EXPECT_EQ(dlg.ClientWidth(), 528);
    EXPECT_EQ(dlg.ClientHeight(), 177);
    EXPECT_EQ(dlg.SwatchSize(), 16);
    const TRect b = dlg.CancelBounds();
    EXPECT_EQ(b.Left, 528 - 8 - 75);
    EXPECT_EQ(b.Top, 177 - 8 - 25);
    EXPECT_EQ(b.Right, 520);
    EXPECT_EQ(b.Bottom, 169);
    EXPECT_EQ(dlg.SelCol, ToColor(-1));
    EXPECT_EQ(dlg.MouseCol(), -1);
}

TEST_F(PaletteDialogTest, SwatchesHoverAndClick) {
    const auto pal = Ramp(256);
    TRastrumPaletteDialog dlg;
    dlg.SetPalette(pal.data(), 256);
    EXPECT_EQ(dlg.NumCol(), 256);
    dlg.Click(); // nothing hovered yet: nothing chosen
    EXPECT_EQ(dlg.SelCol, ToColor(-1));

    struct Hover {
        int32_t x, y, index;
    };
    const Hover hovers[] = {{8, 8, 0},
                            {8 + 16, 8 + 16, 33},
                            {23, 8, 0},
                            {24, 8, 1},
                            {8 + 31 * 16, 8 + 7 * 16, 255},
                            {5, 5, 0},          // truncating division: just left of the grid is column 0
                            {8, 8 + 8 * 16, 0}, // row 8 would be 256: out of range, unchanged
                            {200, 40, 12 + 32 * 2}};
    for (const Hover& h : hovers) {
        dlg.MouseMove(h.x, h.y);
        EXPECT_EQ(dlg.MouseCol(), h.index) << h.x << "," << h.y;
    }
    dlg.MouseMove(8 + 16, 8 + 16);
    dlg.Click();
    EXPECT_EQ(dlg.SelCol, RampColor(33));

    // 8 rows of 32 swatches: filled with their colours, outlined black under the mouse,
    // $555555 for the chosen colour, white otherwise.
    dlg.MouseMove(8, 8);
    TBitmap b(dlg.ClientWidth(), dlg.ClientHeight(), TPixelFormat::pf24bit);
    FillAll(b, clBtnFace);
    dlg.Paint(*b.Canvas());
    for (int32_t i : {0, 1, 31, 32, 33, 200, 255}) {
        const int32_t x = 8 + (i % 32) * 16, y = 8 + (i / 32) * 16;
        EXPECT_EQ(Px(b, x + 7, y + 7), uint32_t(RampColor(i))) << i;
        const uint32_t outline = i == 0 ? 0x000000u : i == 33 ? 0x555555u : 0xFFFFFFu;
        EXPECT_EQ(Px(b, x, y), outline) << i;
        EXPECT_EQ(Px(b, x + 14, y + 14), outline) << i;
        EXPECT_NE(Px(b, x + 15, y + 15), outline) << i; // a one-pixel gap between swatches
    }
    const uint32_t face = uint32_t(ColorToRGB(clBtnFace));
    EXPECT_EQ(Px(b, 8 + 32 * 16 + 1, 20), face); // no 33rd column
    EXPECT_EQ(Px(b, 20, 8 + 8 * 16 + 1), face);  // no 9th row
}

TEST_F(PaletteDialogTest, CustomPosition) {
    TRastrumPaletteDialog dlg;
    dlg.SetCustomPos(0, 0);
    EXPECT_TRUE(dlg.Centered());
    dlg.SetCustomPos(1000000, 10); // would leave the screen
    EXPECT_TRUE(dlg.Centered());
    dlg.SetCustomPos(10, 20);
    EXPECT_FALSE(dlg.Centered());
    EXPECT_EQ(dlg.Position().X, 10);
    EXPECT_EQ(dlg.Position().Y, 20);
}

TEST_F(PaletteDialogTest, ExecuteNeedsAPalette) {
    TRastrumPaletteDialog dlg;
    try {
        dlg.Execute();
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_EQ(e.Message(), "Invalid Palette!");
    }
    TColor c = clRed;
    EXPECT_THROW(ExecutePaletteDialog(c, nullptr, 16, 0, 0), ERSException);
}

TEST_F(PaletteDialogTest, ShownDialogChoosesTheClickedSwatch) {
    const auto pal = Ramp(40);
    // Headless without anyone to answer: not shown, cancelled. (With a display the dialog
    // would wait for a user, so this part runs only on the offscreen platform.)
    TColor c = clRed;
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa && std::string(qpa) == "offscreen") {
        EXPECT_FALSE(ExecutePaletteDialog(c, pal.data(), 40, 0, 0));
        EXPECT_EQ(c, clRed);
    }

    // Driven like a user: hover swatch 33, click it.
    int shown = 0;
    TPaintedDialog::SetAutomation([&](TPaintedDialog& w) {
        ++shown;
        EXPECT_EQ(w.Caption, "Palette");
        EXPECT_EQ(w.ClientWidth, 528);
        EXPECT_EQ(w.CancelCaption, "Cancel");
        w.SendMouseMove(8 + 16, 8 + 16);
        w.SendClick(8 + 16, 8 + 16);
    });
    EXPECT_TRUE(ExecutePaletteDialog(c, pal.data(), 40, 10, 20));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(c, RampColor(33));

    // Cancel keeps the colour.
    TPaintedDialog::SetAutomation([](TPaintedDialog& w) {
        w.SendMouseMove(8, 8);
        w.PressCancel();
    });
    c = clRed;
    EXPECT_FALSE(ExecutePaletteDialog(c, pal.data(), 40, 0, 0));
    EXPECT_EQ(c, clRed);

    // A handler that raises closes the dialog and the error comes out of Execute.
    TPaintedDialog::SetAutomation([](TPaintedDialog&) { throw EConvertError("boom"); });
    EXPECT_THROW(ExecutePaletteDialog(c, pal.data(), 40, 0, 0), EConvertError);
}

} // namespace drawhelpers_test
} // namespace rs

namespace rs {
namespace drawhelpers_test {

// ---- Blurred shadow

// The mask value the shadow uses at mask position (x, y): the rectangle's indicator (255
// on 5..Size - 6 of each axis) blurred along the row, rounded, then along the column,
// with edge replication and the kernel of sigma 2.5.
int32_t ShadowMask(int32_t x, int32_t y, int32_t mw, int32_t mh) {
    const TRSGaussianKernel k = GaussianKernel(2.5);
    auto inside = [](int32_t v, int32_t n) {
        v = std::clamp(v, 0, n - 1);
        return v >= 5 && v < n - 5;
    };
    auto rowPass = [&](int32_t xx, int32_t yy) { // the row-blurred mask at (xx, yy)
        if (!inside(yy, mh))
            return 0;
        int64_t acc = 32768;
        for (int32_t t = -k.Radius; t <= k.Radius; ++t)
            acc += int64_t(k.Weight(t)) * (inside(xx + t, mw) ? 255 : 0);
        return int32_t(acc >> 16);
    };
    int64_t acc = 32768;
    for (int32_t t = -k.Radius; t <= k.Radius; ++t)
        acc += int64_t(k.Weight(t)) * rowPass(x, std::clamp(y + t, 0, mh - 1));
    return int32_t(acc >> 16);
}

TEST(BlurredShadow, NeedsA24BitBitmap) {
    TBitmap p8(40, 40, TPixelFormat::pf8bit);
    EXPECT_FALSE(DrawBlurredShadow(p8, 10, 10, 20, 20));
    TBitmap p32(40, 40, TPixelFormat::pf32bit);
    EXPECT_FALSE(DrawBlurredShadow(p32, 10, 10, 20, 20));
}

struct ShadowCase {
    int32_t w, h;           // bitmap
    int32_t x1, y1, x2, y2; // as passed
};

TEST(BlurredShadow, ShadesTheMarginByTheBlurredMask) {
    const ShadowCase cases[] = {
        {40, 40, 10, 12, 20, 24},                // well inside
        {40, 40, 20, 24, 10, 12},                // corners the other way round
        {30, 30, 2, 2, 26, 26},                  // the margin passes the bitmap's edges
        {30, 20, 0, 0, 0, 0},                    // an empty rectangle at the corner still casts a shadow
        {30, 30, -200, -100, 15, 12},            // mostly above and left of the bitmap
        {30, 30, 10, 8, 500, 400},               // mostly below and right of it
        {24, 24, -1000000, 6, 1000000, 1000000}, // far larger than the bitmap: no huge mask
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        TBitmap b(c.w, c.h, TPixelFormat::pf24bit);
        FillAll(b, ToColor(0xC8C8C8));
        ASSERT_TRUE(DrawBlurredShadow(b, c.x1, c.y1, c.x2, c.y2));
        const int32_t X1 = std::min(c.x1, c.x2), X2 = std::max(c.x1, c.x2);
        const int32_t Y1 = std::min(c.y1, c.y2), Y2 = std::max(c.y1, c.y2);
        const int32_t mw = X2 - X1 + 11, mh = Y2 - Y1 + 11;
        int32_t shaded = 0;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                uint32_t want = 0xC8C8C8;
                const bool margin = x >= X1 - 5 && x <= X2 + 5 && y >= Y1 - 5 && y <= Y2 + 5;
                const bool rect = x >= X1 && x < X2 && y >= Y1 && y < Y2;
                if (margin && !rect) {
                    const int32_t m = ShadowMask(x - (X1 - 5), y - (Y1 - 5), mw, mh);
                    const uint32_t v = uint32_t(std::trunc(200 * (1 - m / 255.0)));
                    want = v * 0x010101u;
                    shaded += v < 200;
                }
                ASSERT_EQ(Px(b, x, y), want) << x << "," << y;
            }
        EXPECT_GT(shaded, 0);
    }
}

TEST(BlurredShadow, ShadowFadesOutwardsAndIsSymmetric) {
    TBitmap b(60, 60, TPixelFormat::pf24bit);
    FillAll(b, clWhite);
    ASSERT_TRUE(DrawBlurredShadow(b, 20, 20, 40, 40));
    // Along the middle row to the right of the rectangle: darkest at the edge, lighter
    // step by step, untouched beyond the margin; the left side mirrors it (the rectangle
    // covers 20..39, the mask 255 on 20..40).
    for (int32_t d = 0; d < 5; ++d) {
        EXPECT_LT(Px(b, 40 + d, 30) & 0xFF, Px(b, 41 + d, 30) & 0xFF) << d;
        EXPECT_EQ(Px(b, 40 + d + 1, 30), Px(b, 20 - d - 1, 30)) << d;
    }
    EXPECT_EQ(Px(b, 46, 30), 0xFFFFFFu);
    EXPECT_EQ(Px(b, 14, 30), 0xFFFFFFu);
    EXPECT_EQ(Px(b, 30, 30), 0xFFFFFFu);    // inside the rectangle
    EXPECT_LT(Px(b, 45, 30) & 0xFF, 0xFFu); // the blur reaches the margin's outer ring
}

} // namespace drawhelpers_test
} // namespace rs
