// The text layer: sizing to its text, the writers' rules (margins, text against formatted
// text, auto size), the plain text of formatted text, loading text files, drawing with and
// without alpha, formatted layers in quarter turns, copying and exchanging. Offscreen Qt,
// pinned "DejaVu Sans".
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "graphics.h"
#include "layer_owner_fake.h"
#include "rsdefs.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxlayers_text.h"
#include "shape_standin.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"

namespace rs {
namespace text_layer_test {

class TextLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        GetGlobalSettings()->SetUseGDIPlus(true);
        SetShapeCatalogueHooks(test::StandInCatalogue());
    }
    void TearDown() override { SetShapeCatalogueHooks({}); }
    // A free layer in the pinned font at Height pixels (em size).
    static std::unique_ptr<TRSTextLayer> Layer(const std::string& Text, int32_t Height = -20) {
        auto l = std::make_unique<TRSTextLayer>(nullptr);
        TFont f;
        f.SetName("DejaVu Sans");
        f.SetHeight(Height);
        f.SetColor(clBlack);
        l->SetFont(f);
        l->SetText(Text);
        return l;
    }
    // The box of pixels darker than 128 in every channel (Right and Bottom exclusive).
    static TRect Ink(TRSBitmap& B) {
        return test::InkBox(*B.VclBitmap(),
                            [](test::InkRgb p) { return p.r < 128 && p.g < 128 && p.b < 128; });
    }
};

// ---------------------------------------------------------------------------
// Sizing and writers

TEST_F(TextLayer, SizeToTextGivesAtLeastTenByTenAndEnlargeOnlyKeepsTheLargerSide) {
    // A text that needs less than 10 x 10 pixels (one dot in a 4-pixel font).
    auto small = Layer(".", -4);
    small->SizeToText(false);
    EXPECT_EQ(small->Width(), 10);
    EXPECT_EQ(small->Height(), 10);

    // Four lines: narrow and taller than 50 pixels.
    const std::string text = "Wide A\r\nB\r\nC\r\nD";
    auto free = Layer(text);
    free->SizeToText(false);
    const int32_t needW = free->Width(), needH = free->Height();
    ASSERT_LT(needW, 200);
    ASSERT_GT(needH, 50);
    auto grow = Layer(text);
    grow->SetWidth(200);
    grow->SetHeight(50);
    grow->SizeToText(true);
    EXPECT_EQ(grow->Width(), 200);
    EXPECT_EQ(grow->Height(), needH);
    // Enlarging only never shrinks: a second call changes nothing.
    grow->SizeToText(true);
    EXPECT_EQ(grow->Width(), 200);
    EXPECT_EQ(grow->Height(), needH);
    // Sized without EnlargeOnly the layer fits its text again.
    grow->SizeToText(false);
    EXPECT_EQ(grow->Width(), needW);
    EXPECT_EQ(grow->Height(), needH);
}

// The worked case in the pinned font: a text that needs 120 x 80 pixels (three lines at 19
// pixels inside a 3-pixel border) makes a 200 x 50 layer 200 x 80 when only enlarging.
TEST_F(TextLayer, SizeToTextEnlargesTwoHundredByFiftyToEighty) {
    const auto make = [] {
        auto l = Layer("Needs roo\r\nMm\r\nMm", -19);
        l->SetBorderColor(clBlack);
        l->SetBorderWidth(3);
        return l;
    };
    auto need = make();
    need->SizeToText(false);
    EXPECT_EQ(need->Width(), 120);
    EXPECT_EQ(need->Height(), 80);
    auto grow = make();
    grow->SetWidth(200);
    grow->SetHeight(50);
    grow->SizeToText(true);
    EXPECT_EQ(grow->Width(), 200);
    EXPECT_EQ(grow->Height(), 80);
}

TEST_F(TextLayer, SizedLayerHoldsItsTextWithoutTruncation) {
    auto l = Layer("Sized to fit");
    l->SetWordWrap(false);
    l->SizeToText(false);
    TRSBitmap b;
    l->DrawLayer(b, 0, 0, false, false, false, 1, false);
    const TRect ink = Ink(b);
    // Nothing of the text is cut off: ink stays inside and no "..." replaced its end (the
    // layer with a much wider box shows the same ink width).
    auto wide = Layer("Sized to fit");
    wide->SetWordWrap(false);
    wide->SetWidth(400);
    wide->SetHeight(l->Height());
    TRSBitmap w;
    wide->DrawLayer(w, 0, 0, false, false, false, 1, false);
    const TRect inkWide = Ink(w);
    EXPECT_EQ(ink.Right - ink.Left, inkWide.Right - inkWide.Left);
    EXPECT_LT(ink.Right, b.Width());
    EXPECT_LT(ink.Bottom, b.Height() + 1);
}

TEST_F(TextLayer, MarginsOutsideZeroToOneAreIgnored) {
    auto l = Layer("m");
    l->SetHorzMargin(0.25);
    l->SetVertMargin(0.5);
    for (double bad : {1.5, -0.1, 1.0000001}) {
        l->SetHorzMargin(bad);
        l->SetVertMargin(bad);
        EXPECT_EQ(l->HorzMargin(), 0.25) << bad;
        EXPECT_EQ(l->VertMargin(), 0.5) << bad;
    }
    l->SetHorzMargin(1);
    EXPECT_EQ(l->HorzMargin(), 1);
}

TEST_F(TextLayer, TextClearsRichTextAndRichTextGivesItsPlainText) {
    auto l = Layer("plain");
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b bold}\\par World}";
    l->SetRichText(rtf);
    EXPECT_EQ(l->RichText(), rtf); // kept byte for byte
    EXPECT_EQ(l->Text(), "Hello bold\r\nWorld");
    l->SetText("new");
    EXPECT_EQ(l->Text(), "new");
    EXPECT_TRUE(l->RichText().empty());
}

TEST_F(TextLayer, ChangesReachTheViewAndAutoSizeFollowsTheText) {
    test::TFakeLayerOwner owner;
    auto l = std::make_unique<TRSTextLayer>(&owner);
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetHeight(-20);
    l->SetFont(f);
    l->SetText("x");
    l->SetAutoSize(true);
    const int32_t w1 = l->Width();
    owner.Pending = 0;
    l->SetText("a much longer text than before");
    EXPECT_GT(l->Width(), w1);
    EXPECT_GT(owner.Pending, 0);
    // A larger font grows the layer at once.
    const int32_t h1 = l->Height();
    f.SetHeight(-40);
    l->SetFont(f);
    EXPECT_GT(l->Height(), h1);
    // A change of the layer's own font object counts too.
    const int32_t h2 = l->Height();
    l->Font().SetHeight(-10);
    EXPECT_LT(l->Height(), h2);
}

// ---------------------------------------------------------------------------
// Plain text of formatted text

TEST(RichTextPlain, Cases) {
    struct Case {
        const char* Rtf;
        const char* Plain;
    } cases[] = {
        {"not rtf at all", "not rtf at all"},
        {"{\\rtf1 a\\par b\\line c\\tab d}", "a\r\nb\r\nc\td"},
        {"{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator X;}Gr\\'f6\\'dfe}",
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
        {"{\\rtf1\\uc1 Gr\\u246?\\u223?e 90\\u176?}", "Gr\xC3\xB6\xC3\x9F"
                                                      "e 90\xC2\xB0"},
        {"{\\rtf1\\uc0 \\u8364 x}", "\xE2\x82\xAC"
                                    "x"},
        {"{\\rtf1 \\{braces\\} and \\\\}", "{braces} and \\"},
        {"{\\rtf1 {\\pict\\pngblip 89504e47}after}", "after"},
        {"{\\rtf1 neg \\u-3913?}", "neg \xEF\x82\xB7"},
        // Broken input ends without harm.
        {"{\\rtf1 cut \\'4", "cut "},
        {"{\\rtf1 }}}} x", " x"},
        {"{\\rtf1 \\u99999999999999999999?z}", "\xEF\xBF\xBDz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RichTextToPlainText(c.Rtf), c.Plain) << c.Rtf;
}

// ---------------------------------------------------------------------------
// Files

TEST_F(TextLayer, LoadTextFromFile) {
    test::TempDir dir;
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir.File(name), std::ios::binary) << bytes;
        return dir.File(name);
    };
    auto l = Layer("before");
    // Word documents need the word processor's import, which is not there.
    for (const char* name : {"letter.doc", "LETTER.DOCX"}) {
        const std::string path = write(name, "PK\x03\x04");
        try {
            l->LoadTextFromFile(path);
            ADD_FAILURE() << "no error for " << name;
        } catch (const ERSException& e) {
            EXPECT_EQ(e.Message(), "Cannot load Word document: " + path);
        }
    }
    const std::string empty = write("empty.txt", "");
    try {
        l->LoadTextFromFile(empty);
        ADD_FAILURE() << "no error for an empty file";
    } catch (const ERSException& e) {
        EXPECT_EQ(e.Message(), "Cannot load text file: " + empty);
    }
    EXPECT_EQ(l->Text(), "before"); // nothing lost by the failures
    EXPECT_THROW(l->LoadTextFromFile(dir.File("missing.txt")), Exception);

    l->LoadTextFromFile(write("utf8.txt", "\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F"
                                          "e\r\nzwei"));
    EXPECT_EQ(l->Text(), "Gr\xC3\xB6\xC3\x9F"
                         "e\r\nzwei");
    l->LoadTextFromFile(write("utf16.txt", std::string("\xFF\xFEG\0r\0\xF6\0", 8)));
    EXPECT_EQ(l->Text(), "Gr\xC3\xB6");
    EXPECT_FALSE(l->EnableFormatting());
    const std::string rtf = "{\\rtf1 Formatted\\par text}";
    l->LoadTextFromFile(write("doc.rtf", rtf));
    EXPECT_TRUE(l->EnableFormatting());
    EXPECT_EQ(l->RichText(), rtf);
    EXPECT_EQ(l->Text(), "Formatted\r\ntext");
    EXPECT_TRUE(l->IsFormatted());
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(TextLayer, DrawsWithTransparentBackgroundWhenAlphaIsAsked) {
    auto l = Layer("Alpha");
    l->SetWidth(120);
    l->SetHeight(40);
    TRSBitmap b;
    l->DrawLayer(b, 0, 0, false, true, false, 0, false);
    ASSERT_EQ(b.Width(), 120);
    ASSERT_EQ(b.Height(), 40);
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs24RGB);
    const TRect ink = Ink(b);
    ASSERT_LT(ink.Left, ink.Right);
    // Outside the text fully transparent; the glyphs' pixels black whatever their cover
    // (their soft edges are black with partial alpha, not black mixed with white), many of
    // them opaque.
    EXPECT_EQ(b.GetAlpha(119, 39), 0);
    EXPECT_EQ(b.GetAlpha(ink.Right + 2, ink.Top), 0);
    int32_t opaque = 0, soft = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const uint8_t a = b.GetAlpha(x, y);
            if (a == 0)
                continue;
            const TRGB p = b.GetPixels_rs24RGB(x, y);
            EXPECT_TRUE(p.r < 40 && p.g < 40 && p.b < 40) << x << "," << y << " alpha " << int(a);
            (a >= 200 ? opaque : soft)++;
        }
    EXPECT_GT(opaque, 20);
    EXPECT_GT(soft, 0);
    // Without alpha: a white picture without alpha channel, the same ink.
    TRSBitmap c;
    l->DrawLayer(c, 0, 0, false, false, false, 0, false);
    EXPECT_FALSE(c.HasAlphaChannel());
    EXPECT_EQ(c.GetPixels_rs24RGB(119, 39), (TRGB{255, 255, 255}));
    EXPECT_EQ(Ink(c), ink);
}

TEST_F(TextLayer, FormattedLayerTurnsInQuarterTurnsAndRulerLabelsStayPlain) {
    auto drawn = [](TRSTextLayer& l) {
        TRSBitmap b;
        l.DrawLayer(b, 0, 0, false, false, false, 1, false);
        return Ink(b);
    };
    auto plain = Layer("Turn");
    plain->SetWidth(120);
    plain->SetHeight(120);
    auto formatted = Layer("x");
    formatted->SetWidth(120);
    formatted->SetHeight(120);
    formatted->SetRichText("{\\rtf1 Turn}");
    formatted->SetEnableFormatting(true);
    ASSERT_TRUE(formatted->IsFormatted());
    for (auto [formattedAngle, plainAngle] : {std::pair{100.0, 90.0}, {140.0, 180.0}, {30.0, 0.0}}) {
        formatted->SetRotate(formattedAngle);
        plain->SetRotate(plainAngle);
        EXPECT_EQ(drawn(*formatted), drawn(*plain)) << formattedAngle;
    }
    // A ruler label is plain text: it turns by its own angle.
    formatted->SetRulerMode(TRSRulerMode::rsrmLabel);
    EXPECT_FALSE(formatted->IsFormatted());
    // ... and formatting is off for good: back to no ruler it stays plain.
    EXPECT_FALSE(formatted->EnableFormatting());
    formatted->SetRulerMode(TRSRulerMode::rsrmNone);
    EXPECT_FALSE(formatted->IsFormatted());
    EXPECT_EQ(formatted->RichText(), "{\\rtf1 Turn}");
}

// An auto-sized layer sizes itself to its text again when turned; a sized one keeps its box.
TEST_F(TextLayer, AutoSizedLayerResizesWhenTurned) {
    const std::string text = "A rather wide line\r\nand a second";
    auto turnedFirst = Layer(text);
    turnedFirst->SetRotate(90);
    turnedFirst->SetAutoSize(true);
    auto a = Layer(text);
    a->SetAutoSize(true);
    a->SetWidth(300);
    a->SetHeight(300);
    a->SetRotate(90);
    EXPECT_EQ(a->Width(), turnedFirst->Width());
    EXPECT_EQ(a->Height(), turnedFirst->Height());
    EXPECT_NE(a->Width(), 300);
    auto fixed = Layer(text);
    fixed->SetWidth(300);
    fixed->SetHeight(300);
    fixed->SetRotate(90);
    EXPECT_EQ(fixed->Width(), 300);
    EXPECT_EQ(fixed->Height(), 300);
}

TEST_F(TextLayer, AssignAndSwapCarryTheTextFields) {
    auto a = Layer("first");
    a->SetRichText("{\\rtf1 rich}");
    a->SetEnableFormatting(true);
    a->SetAutoSize(true);
    a->SetBorderShape(TRSShape::rssEllipse);
    a->SetAlignment(TRSAlignment::rsjRight);
    a->SetLayout(TRSLayout::rslBottom);
    a->SetReadOnly(true);
    a->SetTextOverflow(TRSTextOverflow::rsoHide);
    a->SetWordWrap(false);
    a->SetHorzMargin(0.1);
    a->SetVertMargin(0.2);
    a->SetBorderRotate(15);
    a->SetTextOffsetX(0.3);
    a->SetTextOffsetY(-0.4);
    auto same = [](TRSTextLayer& x, TRSTextLayer& y) {
        EXPECT_EQ(x.Text(), y.Text());
        EXPECT_EQ(x.RichText(), y.RichText());
        EXPECT_EQ(x.EnableFormatting(), y.EnableFormatting());
        EXPECT_EQ(x.AutoSize(), y.AutoSize());
        EXPECT_EQ(x.BorderShape(), y.BorderShape());
        EXPECT_EQ(x.Alignment(), y.Alignment());
        EXPECT_EQ(x.Layout(), y.Layout());
        EXPECT_EQ(x.ReadOnly(), y.ReadOnly());
        EXPECT_EQ(x.TextOverflow(), y.TextOverflow());
        EXPECT_EQ(x.WordWrap(), y.WordWrap());
        EXPECT_EQ(x.HorzMargin(), y.HorzMargin());
        EXPECT_EQ(x.VertMargin(), y.VertMargin());
        EXPECT_EQ(x.BorderRotate(), y.BorderRotate());
        EXPECT_EQ(x.TextOffsetX(), y.TextOffsetX());
        EXPECT_EQ(x.TextOffsetY(), y.TextOffsetY());
    };
    auto b = Layer("second");
    b->Assign(a.get());
    same(*a, *b);
    auto c = Layer("third");
    auto cCopy = Layer("third");
    auto aCopy = Layer("");
    aCopy->Assign(a.get());
    c->Swap(a.get());
    same(*c, *aCopy);
    same(*a, *cCopy);
}

TEST_F(TextLayer, BoxFillsTheDrawingAlsoWithoutText) {
    // The border reaches the last column and row; an empty text keeps its box.
    for (const char* text : {"x", ""}) {
        auto l = Layer(text);
        l->SetBorderColor(clRed);
        l->SetBorderWidth(2);
        l->SetFillColor(TColor(0x00C0FFFF));
        l->SetWidth(110);
        l->SetHeight(100);
        TRSBitmap b;
        l->DrawLayer(b, 0, 0, false, true, false, 0, false);
        for (const TPoint p : {TPoint{0, 60}, TPoint{1, 60}, TPoint{108, 60}, TPoint{109, 60}, TPoint{50, 0},
                               TPoint{50, 99}}) {
            EXPECT_EQ(b.GetPixels_rs24RGB(p.X, p.Y), (TRGB{0, 0, 255})) << text << " " << p.X << "," << p.Y;
            EXPECT_EQ(b.GetAlpha(p.X, p.Y), 255);
        }
        EXPECT_EQ(b.GetPixels_rs24RGB(2, 60), (TRGB{192, 255, 255})) << text;
        EXPECT_EQ(b.GetPixels_rs24RGB(107, 97), (TRGB{192, 255, 255})) << text;
    }
}

TEST_F(TextLayer, DefaultsOfANewLayer) {
    GetGlobalSettings()->SetDefaultLayerText("Default text");
    TRSTextLayer l(nullptr);
    GetGlobalSettings()->SetDefaultLayerText("");
    EXPECT_EQ(l.Kind(), TRSLayerKind::rslkText);
    EXPECT_EQ(l.Text(), "Default text");
    EXPECT_EQ(l.Width(), 100);
    EXPECT_EQ(l.Height(), 100);
    EXPECT_EQ(l.Font().Size(), 14);
    EXPECT_EQ(l.BorderColor(), clNone);
    EXPECT_EQ(l.BorderWidth(), 1);
    EXPECT_EQ(l.FillColor(), clNone);
    EXPECT_EQ(l.FillGradient(), TRSGDIPlusGradient::gpgVertical);
    EXPECT_TRUE(l.WordWrap());
    EXPECT_EQ(l.BorderShape(), TRSShape::rssRectangle);
    EXPECT_EQ(l.TextOverflow(), TRSTextOverflow::rsoTruncate);
    EXPECT_FALSE(l.Modified()); // making it is no change
}

} // namespace text_layer_test
} // namespace rs
