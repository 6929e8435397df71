// The formatted text control's model: typing, shared formats, style toggles, alignment, the
// height steps, the editing keys, copy and paste through the private block, and the layout's
// line breaks and justification; memos drawn through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "rsgdiplus.h"
#include "rssettings.h"
#include "rstextc.h"
#include "rsvectdraw.h"
#include "rsvectobjects.h"
#include "rsxbitmaps.h"

namespace rs::test::textc_test {

using enum TShiftStateItem;

// A control over a text typed at the keyboard, in DejaVu Sans of height -16.
struct Typed {
    TRSTextControl T;
    std::string Block;
    std::u16string Plain;
    int Beeps = 0;
    explicit Typed(const std::u16string& Text = u"") {
        T.DefaultFont.Name = "DejaVu Sans";
        T.DefaultFont.Height = -16;
        T.OnBeep = [this] { ++Beeps; };
        T.PutClipboard = [this](const std::string& B, const std::u16string& P) {
            Block = B, Plain = P;
            return true;
        };
        T.GetClipboard = [this](std::string& B, std::u16string& P) {
            B = Block, P = Plain;
            return true;
        };
        T.Init();
        for (const char16_t c : Text)
            c == u'\n' ? (void)T.KeyDown(vkReturn, {}) : T.KeyPress(c);
    }
    bool Bold(int32_t i) const { return T.FormatAt(i).style.Contains(TFontStyle::fsBold); }
};

TEST(TextControl, TypingSharesFormatsAndBoldToggles) {
    Typed t(u"ab");
    ASSERT_EQ(t.T.Text, u"ab");
    ASSERT_EQ(t.T.TextFormat.size(), 1u); // both characters share one record
    EXPECT_EQ(t.T.TextFormat[0].refcount, 2);
    // Shift+Home selects both; Ctrl+B makes both bold.
    t.T.KeyDown(vkHome, {ssShift});
    EXPECT_EQ(t.T.SelStart(), 0);
    EXPECT_EQ(t.T.SelStop(), 2);
    t.T.KeyDown(0x42, {ssCtrl});
    EXPECT_TRUE(t.Bold(0));
    EXPECT_TRUE(t.Bold(1));
    // A mixed selection (first bold, second plain) becomes plain: the first one's style
    // with the bit flipped.
    t.T.SetSelection(1, 2);
    t.T.ToggleStyle(TFontStyle::fsBold);
    EXPECT_TRUE(t.Bold(0));
    EXPECT_FALSE(t.Bold(1));
    t.T.SetSelection(0, 2);
    t.T.KeyDown(0x42, {ssCtrl});
    EXPECT_FALSE(t.Bold(0));
    EXPECT_FALSE(t.Bold(1));
    t.T.RemoveUnreferenced();
    ASSERT_EQ(t.T.TextFormat.size(), 1u);
    EXPECT_EQ(t.T.TextFormat[0].refcount, 2);
}

// A character takes a format from the shared list: an equal record is reused, a new one
// appended; the record it leaves counts one use less (never below 0); an index outside the
// text changes nothing.
TEST(TextControl, InternFormatSharesAndCountsRecords) {
    Typed t(u"abc");
    ASSERT_EQ(t.T.TextFormat.size(), 1u);
    TRSCharInfo Bold = t.T.FormatAt(0);
    Bold.style = TFontStyles{TFontStyle::fsBold};
    t.T.InternFormat(1, Bold);
    ASSERT_EQ(t.T.TextFormat.size(), 2u);
    EXPECT_EQ(t.T.TextFormat[0].refcount, 2);
    EXPECT_EQ(t.T.TextFormat[1].refcount, 1);
    EXPECT_EQ(t.T.TextFormatRef[1], 1);
    Bold.refcount = 40; // the count is no part of the format
    t.T.InternFormat(2, Bold);
    EXPECT_EQ(t.T.TextFormat.size(), 2u);
    EXPECT_EQ(t.T.TextFormat[1].refcount, 2);
    EXPECT_EQ(t.T.TextFormat[0].refcount, 1);
    t.T.InternFormat(3, t.T.TextFormat[0]);
    t.T.InternFormat(-1, t.T.TextFormat[0]);
    EXPECT_EQ(t.T.TextFormat[0].refcount, 1);
    EXPECT_TRUE(t.Bold(1));
    EXPECT_TRUE(t.Bold(2));
    EXPECT_FALSE(t.Bold(0));
}

// The drawing modes lay the text out alike; the two drawing ones put ink inside the box,
// the third draws nothing.
TEST(TextControl, DrawTextModesLayOutAlikeAndDrawOrNot) {
    std::vector<int32_t> FirstPosX, FirstPosY;
    TPoint FirstCaret;
    for (const TRSDrawTextMode Mode : {TRSDrawTextMode::rsdGDIPlusDrawText,
                                       TRSDrawTextMode::rsdWindowsTextOut, TRSDrawTextMode::rsdNoDraw}) {
        Typed t(u"Ink here");
        t.T.DrawTextMode = Mode;
        TRSBitmap B;
        B.Allocate(200, 60, TRSPixelFormat::rs24RGB);
        B.Fill(static_cast<double>(RGB(255, 255, 255)));
        {
            std::unique_ptr<TRSCanvas> C = B.CreateROICanvas(true, true, false);
            ASSERT_NE(C, nullptr);
            t.T.PaintTo(C.get(), 0, 0, 200, 60, false);
        }
        if (FirstPosX.empty())
            FirstPosX = t.T.PosX(), FirstPosY = t.T.PosY(), FirstCaret = t.T.CaretPos();
        EXPECT_EQ(t.T.PosX(), FirstPosX) << int(Mode);
        EXPECT_EQ(t.T.PosY(), FirstPosY) << int(Mode);
        EXPECT_EQ(t.T.CaretPos(), FirstCaret) << int(Mode);
        int32_t Ink = 0;
        for (int32_t y = 0; y < 60; ++y) {
            const auto* Row = static_cast<const uint8_t*>(B.GetScanLine(y));
            for (int32_t x = 0; x < 200 * 3; ++x)
                Ink += Row[x] < 128;
        }
        if (Mode == TRSDrawTextMode::rsdNoDraw)
            EXPECT_EQ(Ink, 0);
        else
            EXPECT_GT(Ink, 20) << int(Mode);
    }
}

TEST(TextControl, DrawsThroughTheTextOutputByDefault) {
    EXPECT_EQ(TRSTextControl().DrawTextMode, TRSDrawTextMode::rsdWindowsTextOut);
}

// The ink of a column range of a bitmap (pixels darker than 128 in a channel).
struct TInkBox {
    int32_t Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;
};
TInkBox InkIn(TRSBitmap& B, int32_t X0, int32_t X1) {
    TInkBox Box;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* Row = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t x = std::max(X0, 0); x < std::min(X1, B.Width()); ++x)
            if (Row[3 * x] < 128 || Row[3 * x + 1] < 128 || Row[3 * x + 2] < 128)
                Box = {std::min(Box.Left, x), std::min(Box.Top, y), std::max(Box.Right, x),
                       std::max(Box.Bottom, y)};
    }
    return Box;
}

// A large "H" and a small "x" after it: the text output (at the baseline) and the canvas's
// text drawing (at the cell's top) put each glyph's ink at the same place, within a pixel,
// at several zooms; both glyphs stand on one baseline; the canvas's text alignment comes
// back as it was.
TEST(TextControl, TextOutputAndCanvasDrawingPutTheGlyphsAlike) {
    for (const double Zoom : {1.0, 2.0, 0.75}) {
        TInkBox Ink[2][2]; // [mode][glyph]
        for (const int Mode : {0, 1}) {
            Typed t(u"Hx");
            TRSCharInfo Big = t.T.FormatAt(0), Small = Big;
            Big.height = -64;
            Small.height = -24;
            t.T.InternFormat(0, Big);
            t.T.InternFormat(1, Small);
            t.T.Zoom = Zoom;
            t.T.DrawTextMode =
                Mode == 0 ? TRSDrawTextMode::rsdWindowsTextOut : TRSDrawTextMode::rsdGDIPlusDrawText;
            TRSBitmap B;
            B.Allocate(420, 220, TRSPixelFormat::rs24RGB);
            B.Fill(static_cast<double>(RGB(255, 255, 255)));
            {
                std::unique_ptr<TRSCanvas> C = B.CreateROICanvas(true, true, false);
                ASSERT_NE(C, nullptr);
                ASSERT_NE(C->GDICanvas(), nullptr);
                C->GDICanvas()->SetTextAlign(TA_LEFT | TA_TOP);
                t.T.PaintTo(C.get(), 4, 6, 200, 100, false);
                EXPECT_EQ(C->GDICanvas()->TextAlign(), TA_LEFT | TA_TOP) << Zoom << " " << Mode;
            }
            // PosX is zoomed already; the destination is 4 pixels right.
            const int32_t Split = 4 + t.T.PosX()[1], End = 4 + t.T.PosX()[2];
            Ink[Mode][0] = InkIn(B, 0, Split);
            Ink[Mode][1] = InkIn(B, Split, End + 2);
            for (const TInkBox& G : Ink[Mode]) {
                ASSERT_GE(G.Right, 0) << "no ink at zoom " << Zoom << " mode " << Mode;
                EXPECT_GE(G.Top, 6) << Zoom << " " << Mode; // nothing above the control
            }
            // "H" and "x" share the baseline: their ink ends on the same row.
            EXPECT_NEAR(Ink[Mode][0].Bottom, Ink[Mode][1].Bottom, 1) << Zoom << " " << Mode;
        }
        for (int g = 0; g < 2; ++g) {
            SCOPED_TRACE(testing::Message() << "zoom " << Zoom << " glyph " << g);
            EXPECT_NEAR(Ink[0][g].Left, Ink[1][g].Left, 1);
            EXPECT_NEAR(Ink[0][g].Right, Ink[1][g].Right, 1);
            EXPECT_NEAR(Ink[0][g].Top, Ink[1][g].Top, 1);
            EXPECT_NEAR(Ink[0][g].Bottom, Ink[1][g].Bottom, 1);
        }
        // The large letter is large: its ink is most of its zoomed height.
        EXPECT_GT(Ink[0][0].Bottom - Ink[0][0].Top, 40 * Zoom);
    }
}

TEST(TextControl, KeysEditTheText) {
    Typed t(u"ab");
    t.T.KeyDown(vkReturn, {});
    EXPECT_EQ(t.T.Text, u"ab\n");
    // MaxLength 3 refuses a fourth character with a beep.
    t.T.MaxLength = 3;
    t.T.KeyPress(u'c');
    EXPECT_EQ(t.T.Text, u"ab\n");
    EXPECT_EQ(t.Beeps, 1);
    t.T.MaxLength = 0;
    t.T.KeyPress(u'c');
    t.T.PaintTo(nullptr, 0, 0, 300, 200, false);
    // Home at the start of the second line stays there; Ctrl+End goes after the last one.
    t.T.SetInsertPos(3);
    t.T.KeyDown(vkHome, {});
    EXPECT_EQ(t.T.InsertPos(), 3);
    t.T.KeyDown(vkEnd, {ssCtrl});
    EXPECT_EQ(t.T.InsertPos(), 4);
    // Backspace, Delete, the overwrite mode.
    t.T.KeyDown(vkBack, {});
    EXPECT_EQ(t.T.Text, u"ab\n");
    t.T.SetInsertPos(0);
    t.T.KeyDown(vkDelete, {});
    EXPECT_EQ(t.T.Text, u"b\n");
    t.T.KeyDown(vkInsert, {});
    t.T.KeyPress(u'x');
    EXPECT_EQ(t.T.Text, u"x\n");
}

TEST(TextControl, HeightStepsAndAlignment) {
    struct Case {
        int32_t From;
        TVirtualKey Key;
        int32_t To;
    };
    for (const Case& c : {Case{-12, vkF2, -13}, Case{12, vkF2, 13}, Case{0, vkF2, 1}, Case{1, vkF1, 1},
                          Case{-12, vkF1, -11}, Case{-1, vkF1, 1}}) {
        Typed t(u"ab");
        t.T.DefaultFont.Height = c.From;
        t.T.TextFormat.clear();
        t.T.Init();
        t.T.SetSelection(0, 2);
        t.T.KeyDown(c.Key, {ssShift});
        EXPECT_EQ(t.T.FormatAt(0).height, c.To) << c.From;
        EXPECT_EQ(t.T.InsertingCharInfo.height, c.To) << c.From;
    }
    // Ctrl+J justifies the caret's paragraph only.
    Typed t(u"ab\ncd");
    t.T.SetInsertPos(1);
    t.T.KeyDown(0x4A, {ssCtrl});
    EXPECT_EQ(t.T.FormatAt(0).align, TRSAlignment::rsjJustify);
    EXPECT_EQ(t.T.FormatAt(1).align, TRSAlignment::rsjJustify);
    EXPECT_EQ(t.T.FormatAt(3).align, TRSAlignment::rsjLeft);
}

TEST(TextControl, CopyAndPasteKeepTheFormats) {
    Typed t(u"a\nb");
    t.T.SetSelection(0, 1);
    t.T.ToggleStyle(TFontStyle::fsBold);
    t.T.SetSelection(0, 3);
    t.T.KeyDown(0x43, {ssCtrl});
    EXPECT_EQ(t.Block.size(), 848u); // 3 x 282 + 2
    EXPECT_EQ(t.Plain, u"a\r\nb");
    // Pasted into a second control, every character keeps its format.
    Typed u;
    u.Block = t.Block;
    u.T.KeyDown(0x56, {ssCtrl});
    EXPECT_EQ(u.T.Text, u"a\nb");
    EXPECT_TRUE(u.Bold(0));
    EXPECT_FALSE(u.Bold(2));
    EXPECT_EQ(u.T.FormatAt(2).name, "DejaVu Sans");
    // Without the private block the plain text goes in without its carriage returns.
    Typed v;
    v.Plain = u"x\r\ny";
    v.T.Paste();
    EXPECT_EQ(v.T.Text, u"x\ny");
}

TEST(TextControl, PrivateBlockReaderRefusesMalformedBlocks) {
    TRSCharInfo F;
    F.name = "DejaVu Sans";
    F.height = -20;
    const std::string Good = TextMemoBlock(u"ab", {&F, &F});
    const auto Parse = [](const std::string& B) {
        return ParseTextMemoBlock(reinterpret_cast<const uint8_t*>(B.data()), B.size());
    };
    const auto P = Parse(Good);
    ASSERT_TRUE(P);
    ASSERT_EQ(P->size(), 2u);
    EXPECT_EQ((*P)[1].Char, u'b');
    EXPECT_EQ((*P)[1].Format.height, -20);
    struct Case {
        const char* Name;
        std::string Block;
    };
    const Case Bad[] = {
        {"empty", ""},
        {"no terminator", std::string("a\0b\0", 4)},
        {"odd length", std::string("a", 1)},
        {"formats cut short", Good.substr(0, Good.size() - 1)},
        {"formats missing", std::string("a\0\0\0", 4)},
    };
    for (const Case& c : Bad)
        EXPECT_FALSE(Parse(c.Block)) << c.Name;
    // An empty block of no characters reads as nothing to insert.
    EXPECT_TRUE(Parse(std::string(2, '\0')));
}

TEST(TextControl, LayoutBreaksAfterTheLastFittingSpace) {
    Typed t(u"aaa bbb ccc ddd eee fff ggg hhh");
    t.T.WriteFormattedString = true;
    t.T.PaintTo(nullptr, 0, 0, 120, 400, false);
    const std::u16string F = t.T.FormattedString();
    ASSERT_NE(F.find(u'\n'), std::u16string::npos);
    // Every line ends after a space (a whole word), and the words are all there.
    size_t From = 0;
    for (size_t nl = F.find(u'\n'); nl != std::u16string::npos; From = nl + 1, nl = F.find(u'\n', From))
        EXPECT_EQ(F[nl - 1], u' ') << std::string(F.begin() + long(From), F.begin() + long(nl));
    std::u16string Joined;
    for (const char16_t c : F)
        if (c != u'\n')
            Joined.push_back(c);
    EXPECT_EQ(Joined, t.T.Text);
    // A word longer than the line breaks at the character that does not fit.
    Typed w(u"abcdefghijklmnopqrstuvwxyz");
    w.T.WriteFormattedString = true;
    w.T.PaintTo(nullptr, 0, 0, 80, 400, false);
    EXPECT_NE(w.T.FormattedString().find(u'\n'), std::u16string::npos);
    // Nothing for a width of 1.
    Typed n(u"abc");
    n.T.WriteFormattedString = true;
    n.T.PaintTo(nullptr, 0, 0, 1, 400, false);
    EXPECT_EQ(n.T.FormattedString(), u"");
    EXPECT_EQ(n.T.PosX()[0], -1);
}

TEST(TextControl, JustifiedLinesStretchButTheLastOne) {
    Typed t(u"aa bb cc dd ee ff gg hh ii");
    t.T.SetInsertPos(0);
    t.T.InsertAlign(TRSAlignment::rsjJustify);
    t.T.PaintTo(nullptr, 0, 0, 140, 400, false);
    const auto& X = t.T.PosX();
    const auto& Y = t.T.PosY();
    // The last character of each line but the last ends near the right of the text area.
    const int32_t aw = 140 - 2;
    int32_t Lines = 0;
    for (int32_t i = 0; i + 1 < t.T.Length(); ++i) {
        if (Y[size_t(i + 1)] == Y[size_t(i)] || t.T.Text[size_t(i)] != u' ')
            continue;
        ++Lines; // i is the space that ends a line; the character before it ends the ink
        EXPECT_GT(X[size_t(i)], aw - 16) << i;
    }
    ASSERT_GE(Lines, 1);
    // The last line is left-aligned: its characters stand where a left-aligned layout puts
    // them.
    Typed l(u"aa bb cc dd ee ff gg hh ii");
    l.T.PaintTo(nullptr, 0, 0, 140, 400, false);
    const int32_t Last = t.T.Length() - 1;
    EXPECT_EQ(X[size_t(Last)], l.T.PosX()[size_t(Last)]);
    EXPECT_EQ(Y[size_t(Last)], l.T.PosY()[size_t(Last)]);
    // ... while a stretched line's characters stand further right than there.
    EXPECT_GT(X[4], l.T.PosX()[4]);
    EXPECT_EQ(X[0], l.T.PosX()[0]);
}

// A memo in a store: DejaVu Sans of height -16 at the given corners.
int32_t PinnedMemo(TRSVObjectStore& S, const TRect& Corners, const std::u16string& Text) {
    const int32_t h = S.AddNewObject(TRSVObjectKind::rskMEMO, Corners, 0, false);
    S.SetObjFontName(h, u"DejaVu Sans");
    S.SetObjFontHeight(h, -16);
    S.SetObjText(h, Text);
    return h;
}

// A memo over its picture: the picture fills the box under the text, as a picture object
// would (also through the scratch path of a half-transparent memo, whose alpha covers the
// picture), and copies of the memo share the picture.
TEST(MemoDrawing, OverItsPicture) {
    struct Case {
        bool HasBitmap;
        int32_t Transparency;
        int Red, Green; // the probe inside the box, away from the text
    } Cases[] = {{true, 255, 255, 0}, {false, 255, 255, 255}, {true, 128, 255, 127}};
    for (const Case& C : Cases) {
        TRSVObjectStore S;
        TRSVObjectDrawer D(S);
        const int32_t h = PinnedMemo(S, {10, 10, 89, 49}, u"ab");
        TRSBitmap Pic;
        Pic.Allocate(8, 4, TRSPixelFormat::rs24RGB);
        Pic.Fill(static_cast<double>(RGB(255, 0, 0)));
        S.SetObjBitmap(h, &Pic);
        S.SetObjMemoHasBitmap(h, C.HasBitmap);
        S.SetObjTransparency(h, C.Transparency);
        TRSBitmap B;
        B.Allocate(120, 70, TRSPixelFormat::rs24RGB);
        B.Fill(static_cast<double>(RGB(255, 255, 255)));
        D.DrawObjectsToBitmap(B, false, false);
        const TRGB In = static_cast<TRGB*>(B.GetScanLine(45))[80];
        EXPECT_EQ(In.r, C.Red) << C.HasBitmap << " " << C.Transparency;
        EXPECT_NEAR(In.g, C.Green, 1) << C.HasBitmap << " " << C.Transparency;
        const TRGB Out = static_cast<TRGB*>(B.GetScanLine(55))[95];
        EXPECT_EQ(Out.g, 255) << "nothing outside the box";
        if (C.HasBitmap) {
            const int32_t Copy = S.AddObjectFromRecord(S.GetObjRecord(h), false);
            EXPECT_EQ(S.GetObjRecord(Copy).BitmapIdx, S.GetObjRecord(h).BitmapIdx);
        }
    }
}

// Memos are drawn by the control's layout inside their box, in their characters' formats
// unless the font is locked, and drawing leaves the record as it was.
TEST(MemoDrawing, InsideItsBoxInItsFormats) {
    for (const bool Locked : {false, true}) {
        TRSVObjectStore S;
        TRSVObjectDrawer D(S);
        const int32_t h = PinnedMemo(S, {20, 20, 220, 120}, u"Hello memo\nsecond line");
        S.SetObjFontLocked(h, Locked);
        TRSCharInfo Red;
        Red.name = "DejaVu Sans";
        Red.height = -16;
        Red.color = 0x0000FF; // red
        Red.refcount = 22;
        S.GetObjRecord(h).TextFormat = std::vector<TRSCharInfo>{Red};
        S.GetObjRecord(h).TextFormatRef = std::vector<int32_t>(22, 0);
        TRSBitmap B;
        B.Allocate(300, 200, TRSPixelFormat::rs24RGB);
        B.Fill(static_cast<double>(RGB(255, 255, 255)));
        D.DrawObjectsToBitmap(B, true, false);
        int32_t RedInk = 0, BlackInk = 0, Outside = 0, Runs = 0;
        bool Before = false;
        for (int32_t y = 0; y < 200; ++y) {
            bool Row = false;
            for (int32_t x = 0; x < 300; ++x) {
                const TRGB p = static_cast<TRGB*>(B.GetScanLine(y))[x];
                if (p.r > 200 && p.g > 200 && p.b > 200)
                    continue;
                const bool In = x >= 20 && x <= 220 && y >= 20 && y <= 120;
                Outside += !In;
                RedInk += p.r > 150 && p.g < 100;
                BlackInk += p.r < 100 && p.g < 100;
                Row = true;
            }
            Runs += Row && !Before; // a new band of inked rows
            Before = Row;
        }
        EXPECT_EQ(Outside, 0) << Locked;
        EXPECT_EQ(Runs, 2) << "two lines";
        if (Locked) {
            EXPECT_EQ(RedInk, 0);
            EXPECT_GT(BlackInk, 50);
        } else {
            EXPECT_GT(RedInk, 50);
            EXPECT_EQ(BlackInk, 0);
        }
        EXPECT_EQ(S.GetObjRecord(h).TextFormat->size(), 1u);
    }
}

// A justified memo 200 pixels wide breaks after the last space that fits; its lines hold the
// whole text.
TEST(MemoDrawing, FormattedStringOfAJustifiedMemo) {
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    const std::u16string Text = u"The quick brown fox jumps over the lazy dog again and again";
    const int32_t h = PinnedMemo(S, {0, 0, 199, 300}, Text);
    S.SetObjTextAlign(h, TRSAlignment::rsjJustify);
    const std::u16string F = D.GetMemoFormattedString(h);
    ASSERT_NE(F.find(u'\n'), std::u16string::npos);
    std::u16string Joined;
    for (size_t i = 0; i < F.size(); ++i) {
        if (F[i] == u'\n') {
            EXPECT_EQ(F[i - 1], u' ');
            // The next word would not have fitted on the line.
            TRSTextControl T;
            T.DefaultFont = {"DejaVu Sans", -16, {}, 0};
            const size_t Start =
                F.rfind(u'\n', i - 1) == std::u16string::npos ? 0 : F.rfind(u'\n', i - 1) + 1;
            const size_t NextEnd = F.find_first_of(u" \n", i + 1);
            T.Text = F.substr(Start, i - Start) + F.substr(i + 1, NextEnd - i - 1);
            T.Init();
            T.WriteFormattedString = true;
            T.PaintTo(nullptr, 0, 0, 200, 300, false);
            EXPECT_NE(T.FormattedString().find(u'\n'), std::u16string::npos) << i;
            continue;
        }
        Joined.push_back(F[i]);
    }
    EXPECT_EQ(Joined, Text);
    EXPECT_EQ(D.GetMemoFormattedString(PinnedMemo(S, {0, 0, 10, 10}, u"")), u"");
}

} // namespace rs::test::textc_test
