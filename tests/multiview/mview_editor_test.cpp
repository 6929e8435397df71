// Renaming in place in the thumbnail view, and the image view attached to it: F2 and the second click open an
// edit box over a text line, typed characters a file name may not hold are refused with a beep, Esc keeps the
// old text, Enter stores the new one, and an application may refuse it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mview_test_util.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "richedit.h"
#include "rsmview.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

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
    for (int i = 0; i < 500 && !v->TextEditorShown(); ++i) // a 250 ms timer; 5 s at most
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

namespace rs::test::mview_editor_test {

// The attached image view follows the current image once the selections pause.
struct DelaySetting {
    int32_t Was = GetGlobalSettings()->ProcessingDelayInterval();
    explicit DelaySetting(int32_t Ms) { GetGlobalSettings()->SetProcessingDelayInterval(Ms); }
    ~DelaySetting() { GetGlobalSettings()->SetProcessingDelayInterval(Was); }
};

std::unique_ptr<TRastrumMView> Coloured(int32_t N) {
    auto v = ShownGrid({});
    for (int32_t i = 0; i < N; ++i) {
        TRSBitmap b(10 + i, 8, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(20 * i));
        v->AppendImage(&b);
    }
    v->Deselect();
    return v;
}

TEST(MViewAttachedView, QuickSelectionsRefreshItOnceWithTheLastImage) {
    DelaySetting delay(300);
    auto v = Coloured(6);
    auto view = TRastrumView::Create();
    v->SetAttachedRastrumView(view.get());
    for (int32_t i = 0; i < 5; ++i)
        v->SendKey(vkRight);
    EXPECT_EQ(v->SelectedImage(), 4);
    EXPECT_EQ(v->AttachedViewUpdates(), 0);
    for (int i = 0; i < 500 && v->AttachedViewUpdates() == 0; ++i) // a 300 ms pause; 5 s at most
        ProcessGuiEvents(10);
    ProcessGuiEvents(50);
    EXPECT_EQ(v->AttachedViewUpdates(), 1);
    TRSBitmap last;
    v->CopyToRSBitmap(4, &last);
    ASSERT_EQ(view->RSBitmap()->Width(), 14);
    EXPECT_EQ(view->RSBitmap()->Height(), 8);
    EXPECT_EQ(std::memcmp(view->RSBitmap()->GetScanLine(3), last.GetScanLine(3), 14 * 3), 0);

    // Without a delay every selection refreshes it at once; the same image twice once.
    GetGlobalSettings()->SetProcessingDelayInterval(0);
    auto w = Coloured(6);
    w->SetAttachedRastrumView(view.get());
    const int32_t before = w->AttachedViewUpdates();
    w->SetSelectedImage(1);
    w->SetSelectedImage(2);
    w->UpdateAttachedView();
    EXPECT_EQ(w->AttachedViewUpdates(), before + 2);
    EXPECT_EQ(view->RSBitmap()->Width(), 12);
}

TEST(MViewAttachedView, AnOutsideBitmapIsLeftAloneAndAFreedViewIsForgotten) {
    DelaySetting delay(0);
    auto v = Coloured(3);
    auto view = TRastrumView::Create();
    TRSBitmap outside(40, 30, TRSPixelFormat::rs24RGB);
    view->SetExternalBitmap(&outside);
    v->SetAttachedRastrumView(view.get());
    v->SetSelectedImage(2);
    EXPECT_EQ(v->AttachedViewUpdates(), 0);
    EXPECT_EQ(outside.Width(), 40);
    view->SetExternalBitmap(nullptr);
    view.reset();
    EXPECT_EQ(v->AttachedRastrumView(), nullptr);
    v->SetSelectedImage(1); // nothing attached: nothing happens
    EXPECT_EQ(v->AttachedViewUpdates(), 0);
}

} // namespace rs::test::mview_editor_test
