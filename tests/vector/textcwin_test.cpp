// The formatted text control's window offscreen, driven by the keyboard and mouse events the
// window system delivers: typing (beyond ASCII too), Shift+Home and Ctrl+B, Enter and the
// line keys, the mouse's caret, selection and word, copy and paste through the process's
// clipboard between two windows, MaxLength's beep, automatic height, painting with a fill, a
// gradient and what lies under the control; then the vector view editing a memo in it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clipboard.h"
#include "graphics.h"
#include "richedit.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rstextcwin.h"
#include "rsvect.h"
#include "vect_test_view.h"

namespace rs::test::textcwin_test {

using enum TShiftStateItem;
using enum TRSVObjectKind;

constexpr TVirtualKey vkB = 0x42, vkC = 0x43, vkV = 0x56;

// A 200 x 120 window in DejaVu Sans of height -16 on a white fill.
std::unique_ptr<TRSTextControlWindow> MakeWindow(int32_t W = 200, int32_t H = 120) {
    auto w = std::make_unique<TRSTextControlWindow>();
    TRSTextControl& T = w->Model();
    T.DefaultFont.Name = "DejaVu Sans";
    T.DefaultFont.Height = -16;
    T.BrushStyle = TBrushStyle::bsSolid;
    T.BrushColor = 0xFFFFFF;
    T.Init();
    w->SetBounds(0, 0, W, H);
    w->Update();
    return w;
}

bool Bold(const TRSTextControlWindow& w, int32_t i) {
    return w.Model().FormatAt(i).style.Contains(TFontStyle::fsBold);
}

// The settings started and a clipboard of the test's own.
class TextControlWindow : public ::testing::Test {
  protected:
    TRSStaticUnitsScope Started;
    std::unique_ptr<TClipboard> Kept = SetClipboard(std::make_unique<TMemoryClipboard>());
    ~TextControlWindow() override { SetClipboard(std::move(Kept)); }
};

// Typed "ab", Shift+Home selects both and Ctrl+B makes both bold; with the first bold and the
// second plain Ctrl+B makes both plain. Typing goes beyond ASCII.
TEST_F(TextControlWindow, TypingAndTheBoldToggle) {
    auto w = MakeWindow();
    int32_t Moves = 0;
    w->OnCursorMoved = [&](TObject*) { ++Moves; };
    w->SendText("ab");
    ASSERT_EQ(w->Model().Text, u"ab");
    EXPECT_EQ(w->Model().TextFormat.size(), 1u);
    w->SendKey(vkHome, {ssShift});
    EXPECT_EQ(w->Model().SelStart(), 0);
    EXPECT_EQ(w->Model().SelStop(), 2);
    EXPECT_GT(Moves, 0);
    w->SendKey(vkB, {ssCtrl});
    EXPECT_TRUE(Bold(*w, 0));
    EXPECT_TRUE(Bold(*w, 1));
    EXPECT_EQ(w->Model().Text, u"ab"); // Ctrl+B typed nothing
    w->Model().SetSelection(1, 2);
    w->SendKey(vkB, {ssCtrl});
    EXPECT_TRUE(Bold(*w, 0));
    EXPECT_FALSE(Bold(*w, 1));
    w->Model().SetSelection(0, 2);
    w->SendKey(vkB, {ssCtrl});
    EXPECT_FALSE(Bold(*w, 0));
    EXPECT_FALSE(Bold(*w, 1));
    // Past the text, characters of other scripts.
    w->SendKey(vkEnd, {ssCtrl});
    w->SendText("\xC3\xA9\xD0\x96"); // e acute, Cyrillic Zhe
    EXPECT_EQ(w->Model().Text, u"ab\u00E9\u0416");
}

// Enter inserts a LF; Up and Down keep the column; Home at a line's start stays there;
// Ctrl+End goes after the last character.
TEST_F(TextControlWindow, LinesAndTheLineKeys) {
    auto w = MakeWindow();
    w->SendText("abcdef");
    w->SendKey(vkReturn);
    w->SendText("xy");
    const TRSTextControl& T = w->Model();
    ASSERT_EQ(T.Text, u"abcdef\nxy");
    ASSERT_EQ(T.InsertPos(), 9);
    w->SendKey(vkUp);
    EXPECT_EQ(T.InsertPos(), 2); // below "xy"'s end lies "ab|cdef"
    w->SendKey(vkRight);
    w->SendKey(vkRight);
    w->SendKey(vkDown);
    EXPECT_EQ(T.InsertPos(), 9); // the second line is shorter: its end
    w->SendKey(vkUp);
    w->SendKey(vkUp); // no line above: stays
    EXPECT_EQ(T.InsertPos(), 2);
    w->SendKey(vkDown);
    w->SendKey(vkHome);
    EXPECT_EQ(T.InsertPos(), 7);
    w->SendKey(vkHome);
    EXPECT_EQ(T.InsertPos(), 7);
    w->SendKey(vkHome, {ssCtrl});
    EXPECT_EQ(T.InsertPos(), 0);
    w->SendKey(vkEnd, {ssCtrl});
    EXPECT_EQ(T.InsertPos(), 9);
}

// A press sets the caret before the character whose left edge it passes; Shift+press extends
// the selection from the caret; a drag selects between the press and the pointer; a double
// click selects the word.
TEST_F(TextControlWindow, MouseCaretSelectionAndWord) {
    auto w = MakeWindow(300, 80);
    w->SendText("one two three");
    const TRSTextControl& T = w->Model();
    const auto X = [&](int32_t i) { return T.PosX()[static_cast<size_t>(i)]; };
    const int32_t y = T.PosY()[0] + 5;
    int32_t Moves = 0;
    w->OnCursorMoved = [&](TObject*) { ++Moves; };
    w->SendMouseDown(TMouseButton::mbLeft, {X(4) + 1, y});
    w->SendMouseUp(TMouseButton::mbLeft, {X(4) + 1, y});
    EXPECT_EQ(T.InsertPos(), 4);
    EXPECT_EQ(T.SelStart(), T.SelStop());
    EXPECT_EQ(Moves, 1);
    w->SendMouseDown(TMouseButton::mbLeft, {X(7) + 1, y}, {ssShift});
    w->SendMouseUp(TMouseButton::mbLeft, {X(7) + 1, y}, {ssShift});
    EXPECT_EQ(T.SelStart(), 4);
    EXPECT_EQ(T.SelStop(), 7);
    // A drag from "t" of "three" to the end.
    w->SendMouseDown(TMouseButton::mbLeft, {X(8) + 1, y});
    w->SendMouseMove({X(13) + 20, y}, {ssLeft});
    w->SendMouseUp(TMouseButton::mbLeft, {X(13) + 20, y});
    EXPECT_EQ(T.SelStart(), 8);
    EXPECT_EQ(T.SelStop(), 13);
    // A click left of everything and one below the text.
    w->SendMouseDown(TMouseButton::mbLeft, {0, y});
    w->SendMouseUp(TMouseButton::mbLeft, {0, y});
    EXPECT_EQ(T.InsertPos(), 0);
    w->SendMouseDown(TMouseButton::mbLeft, {X(2) + 1, 70});
    w->SendMouseUp(TMouseButton::mbLeft, {X(2) + 1, 70});
    EXPECT_EQ(T.InsertPos(), 2);
    // A double click on "two".
    w->SendDoubleClick({X(5) + 1, y});
    EXPECT_EQ(T.SelStart(), 4);
    EXPECT_EQ(T.SelStop(), 7);
}

// Ctrl+C of "a" LF "b" puts an 848-byte private block and the text with CR LF on the
// clipboard; Ctrl+V in a second window restores every character's format. MaxLength 3
// refuses a fourth character with a beep.
TEST_F(TextControlWindow, ClipboardBetweenWindowsAndMaxLength) {
    auto w = MakeWindow();
    w->SendText("a");
    w->SendKey(vkReturn);
    w->SendText("b");
    w->Model().SetSelection(0, 1);
    w->SendKey(vkB, {ssCtrl});
    w->Model().SetSelection(0, 3);
    w->SendKey(vkC, {ssCtrl});
    std::vector<uint8_t> Block, Plain;
    ASSERT_TRUE(Clipboard().Open());
    EXPECT_TRUE(Clipboard().GetData(TextMemoClipboardFormat(), Block));
    EXPECT_TRUE(Clipboard().GetData(CF_UNICODETEXT, Plain));
    Clipboard().Close();
    EXPECT_EQ(Block.size(), 848u);
    EXPECT_EQ(std::string(Plain.begin(), Plain.end()), "a\r\nb");
    EXPECT_EQ(GetClipboardFormatName(TextMemoClipboardFormat()), "RASTRUM TEXTMEMO");

    auto u = MakeWindow();
    u->SendText("z");
    u->SendKey(vkV, {ssCtrl});
    EXPECT_EQ(u->Model().Text, u"za\nb");
    EXPECT_FALSE(Bold(*u, 0));
    EXPECT_TRUE(Bold(*u, 1));
    EXPECT_FALSE(Bold(*u, 3));
    // Plain text from another program: its carriage returns dropped.
    ASSERT_TRUE(Clipboard().Open());
    Clipboard().Clear();
    const std::string Other = "p\r\nq";
    Clipboard().SetData(CF_UNICODETEXT, std::vector<uint8_t>(Other.begin(), Other.end()));
    Clipboard().Close();
    auto p = MakeWindow();
    p->SendKey(vkV, {ssCtrl});
    EXPECT_EQ(p->Model().Text, u"p\nq");
    // A clipboard another owner holds: nothing pasted, nothing lost.
    int Owner = 0;
    ASSERT_TRUE(Clipboard().Open(&Owner));
    p->SendKey(vkV, {ssCtrl});
    Clipboard().Close(&Owner);
    EXPECT_EQ(p->Model().Text, u"p\nq");

    int Beeps = 0;
    SetMessageBeepHook([&](uint32_t) { ++Beeps; });
    auto m = MakeWindow();
    m->Model().MaxLength = 3;
    m->SendText("abcd");
    SetMessageBeepHook(nullptr);
    EXPECT_EQ(m->Model().Text, u"abc");
    EXPECT_EQ(Beeps, 1);
}

// With AutoSize the control grows downwards as lines are added; without it, it keeps its
// height.
TEST_F(TextControlWindow, AutoSizeGrowsWithTheLines) {
    auto w = MakeWindow(200, 30);
    w->SetAutoSize(true);
    w->SendText("one");
    const int32_t H1 = w->Height();
    for (int i = 0; i < 4; ++i) {
        w->SendKey(vkReturn);
        w->SendText("more");
    }
    EXPECT_GT(w->Height(), H1 + 3 * 16);
    const TRSTextControl& T = w->Model();
    EXPECT_LE(T.IdealHeight(), w->Height());
    auto f = MakeWindow(200, 30);
    for (int i = 0; i < 4; ++i) {
        f->SendText("more");
        f->SendKey(vkReturn);
    }
    EXPECT_EQ(f->Height(), 30);
}

int32_t DarkPixels(const TBitmap& B, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint8_t* p = B.ScanLine(y) + 3 * x;
            n += p[0] < 96 && p[1] < 96 && p[2] < 96;
        }
    return n;
}

// The back buffer: the fill, the text in its colour, a vertical gradient from the brush
// colour to the second colour, and what lies under a control with a clear fill.
TEST_F(TextControlWindow, PaintsFillGradientTextAndUnderBuffer) {
    auto w = MakeWindow(120, 60);
    w->SendText("Hi");
    w->PaintBackBuffer();
    const TBitmap& B = w->BackBuffer();
    ASSERT_EQ(B.Width(), 120);
    ASSERT_EQ(B.Height(), 60);
    EXPECT_GT(DarkPixels(B, 0, 0, 40, 25), 10); // the characters
    EXPECT_EQ(DarkPixels(B, 50, 0, 120, 60), 0);
    const uint8_t* Corner = B.ScanLine(59) + 3 * 119;
    EXPECT_EQ(Corner[0] + Corner[1] + Corner[2], 3 * 255);

    // Bold characters take more ink.
    const int32_t Plain = DarkPixels(B, 0, 0, 60, 30);
    w->Model().SetSelection(0, 2);
    w->Model().ToggleStyle(TFontStyle::fsBold);
    w->Model().SetSelection(0, 0);
    w->PaintBackBuffer();
    EXPECT_GT(DarkPixels(w->BackBuffer(), 0, 0, 60, 30), Plain * 5 / 4);

    w->Model().BrushColor = 0x0000FF; // red (blue first in the rows)
    w->Model().FillColor2 = 0xFF0000; // blue
    w->PaintBackBuffer();
    const uint8_t* Top = w->BackBuffer().ScanLine(0) + 3 * 100;
    const uint8_t* Bottom = w->BackBuffer().ScanLine(59) + 3 * 100;
    EXPECT_EQ(Top[2], 255);
    EXPECT_EQ(Top[0], 0);
    EXPECT_EQ(Bottom[0], 255);
    EXPECT_EQ(Bottom[2], 0);

    TBitmap Under(300, 200, TPixelFormat::pf24bit);
    Under.Canvas()->Brush().SetColor(0x00C000);
    Under.Canvas()->FillRect(TRect(0, 0, 300, 200));
    w->Model().FillColor2 = clNone;
    w->Model().BrushStyle = TBrushStyle::bsClear;
    w->SetUnderBuffer(&Under);
    w->SetBounds(50, 40, 120, 60);
    w->PaintBackBuffer();
    const uint8_t* g = w->BackBuffer().ScanLine(59) + 3 * 119;
    EXPECT_EQ(g[1], 0xC0);
    EXPECT_EQ(g[0], 0);
}

// ---- the memo editor of the vector view ----

class MemoEditor : public TextControlWindow {};

// F2 on a selected memo lays the editor over it with the memo's text and look; what is typed
// and formatted there returns to the memo when Escape ends the edit, with the change events;
// the format at the caret is read and given through MemoEditingGetCharInfo/SetCharInfo; a
// self-sizing memo takes the editor's grown height back in bitmap pixels.
TEST_F(MemoEditor, EditsAMemoInPlace) {
    auto v = vect::MakeView();
    TRSVObjectStore& S = v->Objects();
    const int32_t b = S.AddNewObject(rskBOX, {5, 5, 20, 20}, 0, false);
    const int32_t m = S.AddNewObject(rskMEMO, {40, 30, 239, 109}, 0, false);
    S.SetObjFontName(m, u"DejaVu Sans");
    S.SetObjFontHeight(m, -16);
    S.SetObjText(m, u"memo");
    (void)b;
    std::vector<std::string> Log;
    v->OnVectorialChanged = [&](TObject*) { Log.push_back("changed"); };
    v->OnActivateTextEdit = [&](TObject*) { Log.push_back("activate"); };
    v->OnDeactivateTextEdit = [&](TObject*) { Log.push_back("deactivate"); };
    v->OnTextEdit = [&](TObject*, int32_t h, TObject* Editor) {
        Log.push_back("edit " + std::to_string(h) + (Editor == v->MemoEdit() ? " memo editor" : ""));
    };
    int32_t Moves = 0;
    v->SetOnTextEditCursorMoved([&](TObject*) { ++Moves; });

    // Not editing: a default font and left alignment.
    auto None = v->MemoEditingGetCharInfo();
    EXPECT_EQ(None->Align, TRSAlignment::rsjLeft);
    EXPECT_EQ(None->Font.Height(), TFont().Height());
    EXPECT_EQ(None->Font.Name(), TFont().Name());

    S.AddSelObject(m);
    TVirtualKey F2 = vkF2;
    v->KeyDown(F2, {});
    ASSERT_EQ(v->ObjTextEditMode(), m);
    ASSERT_NE(v->MemoEdit(), nullptr);
    EXPECT_TRUE(v->TextEditOpen());
    EXPECT_EQ(Log, (std::vector<std::string>{"activate", "edit 1 memo editor"}));
    TRSTextControlWindow& E = *v->MemoEdit();
    EXPECT_EQ(E.Left(), 40);
    EXPECT_EQ(E.Top(), 30);
    EXPECT_EQ(E.Width(), 200);
    EXPECT_EQ(E.Height(), 80);
    EXPECT_EQ(E.Model().Text, u"memo");
    EXPECT_EQ(E.Model().DefaultFont.Name, "DejaVu Sans");

    // Typed at the end, then the first word made bold through the view.
    E.SendKey(vkEnd, {ssCtrl});
    E.SendText(" two");
    E.Model().SetSelection(0, 4);
    auto Info = v->MemoEditingGetCharInfo();
    EXPECT_EQ(Info->Font.Name(), "DejaVu Sans");
    EXPECT_EQ(Info->Font.Height(), -16);
    Info->Font.SetStyle(TFontStyles{TFontStyle::fsBold});
    Info->Align = TRSAlignment::rsjCenter;
    v->MemoEditingSetCharInfo(*Info);
    E.SendMouseDown(TMouseButton::mbLeft, {5, 5});
    E.SendMouseUp(TMouseButton::mbLeft, {5, 5});
    EXPECT_GT(Moves, 0);
    Log.clear();
    E.SendKey(vkEscape);
    EXPECT_EQ(v->ObjTextEditMode(), -1);
    EXPECT_FALSE(v->TextEditOpen());
    EXPECT_EQ(Log, (std::vector<std::string>{"deactivate", "changed"}));
    const TRSVObject& O = S.GetObjRecord(m);
    ASSERT_TRUE(O.Text && O.TextFormat && O.TextFormatRef);
    EXPECT_EQ(*O.Text, u"memo two");
    ASSERT_EQ(O.TextFormatRef->size(), 8u);
    const auto FormatOf = [&](int32_t i) {
        return (*O.TextFormat)[static_cast<size_t>((*O.TextFormatRef)[i])];
    };
    EXPECT_TRUE(FormatOf(0).style.Contains(TFontStyle::fsBold));
    EXPECT_FALSE(FormatOf(5).style.Contains(TFontStyle::fsBold));
    EXPECT_EQ(FormatOf(7).align, TRSAlignment::rsjCenter);
    for (const TRSCharInfo& F : *O.TextFormat) // unreferenced formats were dropped
        EXPECT_GT(F.refcount, 0);
    EXPECT_TRUE(E.Model().Text.empty()); // the editor kept nothing
    EXPECT_FALSE(E.Visible());

    // A self-sizing memo edited without a new line keeps its box (the editor is a pixel
    // higher than the corners' difference).
    S.SetObjTextAutoSize(m, true);
    v->SetObjTextEditMode(m);
    E.SendKey(vkEscape);
    EXPECT_EQ(S.GetObjRecord(m).y2, 109);

    // At 200 % a self-sizing memo grows with its lines; the edit ends with the editor's
    // height halved back into bitmap pixels.
    v->SetZoom(200);
    v->SetObjTextEditMode(m);
    ASSERT_TRUE(v->TextEditOpen());
    EXPECT_EQ(E.Height(), 159); // (109 - 30) x 2 + 1
    EXPECT_DOUBLE_EQ(E.Model().Zoom, 2.0);
    E.SendKey(vkEnd, {ssCtrl});
    for (int i = 0; i < 5; ++i) {
        E.SendKey(vkReturn);
        E.SendText("line");
    }
    const int32_t Grown = E.Height();
    EXPECT_GT(Grown, 159);
    E.SendKey(vkEscape);
    EXPECT_EQ(S.GetObjRecord(m).y2, 30 + (Grown - 1) / 2);
    // The view going away while a memo is edited ends the edit cleanly.
    v->SetObjTextEditMode(m);
    E.SendText("x");
    v.reset();
}

} // namespace rs::test::textcwin_test
