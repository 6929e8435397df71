// Renaming in place in the thumbnail view: F2 and the second click open an edit box over a
// text line, typed characters a file name may not hold are refused with a beep, Esc keeps
// the old text, Enter stores the new one, and an application may refuse it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mview_test_util.h"
#include "qtapp.h"
#include "richedit.h"
#include "rsmview.h"

namespace rs::test::mview_editor_test {

using enum TRSRastrumMViewDefaultText;

struct BeepCounter {
    int Count = 0;
    BeepCounter() {
        SetMessageBeepHook([this](uint32_t) { ++Count; });
    }
    ~BeepCounter() { SetMessageBeepHook(nullptr); }
};

// A shown grid whose bottom line is Kind, painted once (the editor sits where the text was
// drawn), image Current selected.
std::unique_ptr<TRastrumMView> Named(TRSRastrumMViewDefaultText Kind, int32_t Current = 1) {
    auto v = ShownGrid({"/p/a.png", "/p/holiday.photo.png", "/p/c.png", "/p/d.png", "/p/e.png"});
    v->SetDefaultBottomText(Kind);
    v->SetSelectedImage(Current);
    v->Repaint();
    ProcessGuiEvents(10);
    return v;
}

TPoint Centre(TRSCustomMView& V, int32_t idx) {
    return TPoint{V.GetImageX(idx) - V.ViewX() + 40, V.GetImageY(idx) - V.ViewY() + 40};
}

void Click(TRSCustomMView& V, const TPoint& P) {
    V.SendMouseDown(TMouseButton::mbLeft, P);
    V.SendMouseUp(TMouseButton::mbLeft, P, TShiftState{TShiftStateItem::ssLeft});
}

TEST(MViewEditor, F2SelectsTheNameUpToTheDotAndRefusesSeparators) {
    BeepCounter beeps;
    auto v = Named(rsdtFilename);
    v->SendKey(vkF2);
    ASSERT_TRUE(v->TextEditorShown());
    TEdit& e = *v->TextEditor();
    EXPECT_EQ(e.Text(), "holiday.photo.png");
    EXPECT_EQ(e.SelStart(), 0);
    EXPECT_EQ(e.SelLength(), 13);
    // The box lies on the bottom line of the cell.
    const TRect r = v->GetTextRect(1, TRSMTextPos::rsmtpBottom);
    EXPECT_EQ(e.Left(), r.Left - v->ViewX());
    EXPECT_EQ(e.Top(), r.Top - v->ViewY());
    e.SendText(":/x");
    EXPECT_EQ(beeps.Count, 2);
    EXPECT_EQ(e.Text(), "x.png");
    // Esc keeps the name.
    e.SendKey(vkEscape);
    ProcessGuiEvents(10);
    EXPECT_FALSE(v->TextEditorShown());
    EXPECT_EQ(v->GetDisplayText(1, TRSMTextPos::rsmtpBottom), "holiday.photo.png");

    // A pasted ".." or separator is refused at Enter: the box stays.
    v->SendKey(vkF2);
    ASSERT_TRUE(v->TextEditorShown());
    for (const char* bad : {"..", "a/b.png", ""}) {
        v->TextEditor()->SetText(bad);
        v->HideTextEditor(true);
        EXPECT_TRUE(v->TextEditorShown()) << bad;
    }
    EXPECT_EQ(beeps.Count, 5);
    v->HideTextEditor(false);
    EXPECT_FALSE(v->TextEditorShown());

    // ReadOnly: F2 opens nothing; a line that is no name cannot be edited.
    v->SetReadOnly(true);
    v->SendKey(vkF2);
    EXPECT_FALSE(v->TextEditorShown());
    v->SetReadOnly(false);
    v->SetDefaultBottomText(rsdtFileSize);
    v->Repaint();
    v->SendKey(vkF2);
    EXPECT_FALSE(v->TextEditorShown());
}

TEST(MViewEditor, EnterStoresACustomTextUnlessTheApplicationRefuses) {
    auto v = Named(rsdtCustom);
    v->SetImageBottomText(1, "old");
    v->Repaint();
    std::vector<std::string> asked;
    bool allow = false;
    v->OnEditText = [&](TObject*, int32_t Index, TRSMTextPos Pos, std::string& Text, bool& Allow) {
        EXPECT_EQ(Index, 1);
        EXPECT_EQ(Pos, TRSMTextPos::rsmtpBottom);
        asked.push_back(Text);
        Allow = allow;
    };
    v->SendKey(vkF2);
    ASSERT_TRUE(v->TextEditorShown());
    EXPECT_EQ(v->TextEditor()->SelLength(), 3); // the whole text
    v->TextEditor()->SendText("new");
    v->TextEditor()->SendKey(vkReturn);
    ProcessGuiEvents(10);
    // Refused: the box stays, also after a click on no image.
    EXPECT_TRUE(v->TextEditorShown());
    const TPoint pitch = v->ThumbSizeInfo(TRSThumbSizeType::itsOuter);
    Click(*v, {Centre(*v, 4).X + pitch.X, Centre(*v, 4).Y});
    EXPECT_TRUE(v->TextEditorShown());
    EXPECT_EQ(asked, (std::vector<std::string>{"new", "new"}));
    // A click on another image closes it without storing.
    Click(*v, Centre(*v, 3));
    EXPECT_FALSE(v->TextEditorShown());
    EXPECT_EQ(v->GetImageBottomText(1), "old");
    // Allowed: Enter stores the text, possibly changed by the handler.
    allow = true;
    v->OnEditText = [&](TObject*, int32_t, TRSMTextPos, std::string& Text, bool& Allow) {
        Text += "!";
        Allow = allow;
    };
    v->SetSelectedImage(1);
    v->SendKey(vkF2);
    ASSERT_TRUE(v->TextEditorShown());
    v->TextEditor()->SendText("fresh");
    v->TextEditor()->SendKey(vkReturn);
    ProcessGuiEvents(10);
    EXPECT_FALSE(v->TextEditorShown());
    EXPECT_EQ(v->GetImageBottomText(1), "fresh!");
}

TEST(MViewEditor, SecondClickOpensAfterAQuarterSecondButNotOnADoubleClick) {
    auto v = Named(rsdtFilename, 2);
    const TRect line = v->GetTextRect(2, TRSMTextPos::rsmtpBottom);
    const TPoint onName{(line.Left + line.Right) / 2 - v->ViewX(), (line.Top + line.Bottom) / 2 - v->ViewY()};
    Click(*v, onName);
    for (int i = 0; i < 40 && !v->TextEditorShown(); ++i)
        ProcessGuiEvents(10);
    ASSERT_TRUE(v->TextEditorShown());
    EXPECT_EQ(v->TextEditorIndex(), 2);
    EXPECT_EQ(v->TextEditor()->Text(), "c.png");
    // A press on the view closes it (storing: the file-name line stores nothing here).
    Click(*v, Centre(*v, 0));
    EXPECT_FALSE(v->TextEditorShown());
    EXPECT_EQ(v->SelectedImage(), 0);

    // A first click selects only; a double click on the current image opens nothing.
    Click(*v, onName);
    ProcessGuiEvents(300);
    EXPECT_FALSE(v->TextEditorShown());
    Click(*v, onName);
    v->SendDoubleClick(onName);
    v->SendMouseUp(TMouseButton::mbLeft, onName, TShiftState{TShiftStateItem::ssLeft});
    for (int i = 0; i < 30; ++i)
        ProcessGuiEvents(10);
    EXPECT_FALSE(v->TextEditorShown());
    // With Ctrl held the second click is a toggle, not a rename.
    v->SetSelectedImage(2);
    v->SendMouseDown(TMouseButton::mbLeft, onName);
    v->SendMouseUp(TMouseButton::mbLeft, onName, TShiftState{TShiftStateItem::ssLeft});
    v->SendMouseDown(TMouseButton::mbLeft, onName, TShiftState{TShiftStateItem::ssCtrl});
    v->SendMouseUp(TMouseButton::mbLeft, onName,
                   TShiftState{TShiftStateItem::ssLeft, TShiftStateItem::ssCtrl});
    for (int i = 0; i < 30; ++i)
        ProcessGuiEvents(10);
    EXPECT_FALSE(v->TextEditorShown());
}

} // namespace rs::test::mview_editor_test
