// Window controls, the edit box, popup menus and TRSEdit (offscreen Qt).
#include <gtest/gtest.h>

#include "controls.h"
#include "forms.h"
#include "menus.h"
#include "rscommands.h"
#include "rsedit.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsutils_gui.h"

namespace rs {
namespace controls_test {

// Checks the edit boxes, popup menus and basic control behaviour by sending simulated keys and
// context-menu requests and observing the events and resulting state. A sent key passes through
// the key handlers before it changes the text, and a handler can drop it by zeroing its argument.
// For TRSEdit, a context request builds a menu from the global settings or an installed filler,
// and the menu's items run shared commands on the box. Settings, filler and message words outlast
// a single test, so tests that change them restore them through guard objects.
TEST(Edit, TextSelectionAndChangeEvent) {
    TEdit e;
    int changes = 0;
    e.OnChange = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &e);
        ++changes;
    };
    e.SetText("Gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_EQ(e.Text(), "Gr\xC3\xBC\xC3\x9F"
                        "e");
    EXPECT_EQ(changes, 1);
    e.SetSelStart(1);
    // Positions count characters, not bytes: three characters from index 1 are r, ü and ß, which
    // take five bytes in UTF-8.
    e.SetSelLength(3);
    EXPECT_EQ(e.SelStart(), 1);
    EXPECT_EQ(e.SelLength(), 3);
    EXPECT_EQ(e.SelText(), "r\xC3\xBC\xC3\x9F");
    e.ClearSelection();
    EXPECT_EQ(e.Text(), "Ge");
    e.ClearSelection(); // nothing selected: nothing deleted
    EXPECT_EQ(e.Text(), "Ge");
    e.SetMaxLength(3);
    // The limit also cuts text set by code, not just typed text.
    e.SetText("abcdef");
    EXPECT_EQ(e.Text(), "abc");
    EXPECT_EQ(e.MaxLength(), 3);
    e.SetMaxLength(0);
    EXPECT_EQ(e.MaxLength(), 0);
}

TEST(Edit, TypingGoesThroughTheKeyEvents) {
    TEdit e;
    std::string log;
    e.OnKeyDown = [&](TObject*, TVirtualKey& Key, const TShiftState&) {
        // The key code is that of the letter key, so a lower-case a is logged as 65.
        log += "D" + std::to_string(Key) + " ";
    };
    e.OnKeyPress = [&](TObject*, char& Key) {
        log += std::string("P") + Key + " ";
        if (Key == 'x')
            Key = '\0'; // dropped
    };
    e.OnKeyUp = [&](TObject*, TVirtualKey& Key, const TShiftState&) {
        log += "U" + std::to_string(Key) + " ";
    };
    e.SendText("axb");
    EXPECT_EQ(e.Text(), "ab");
    // Each character gives key down, key press, key up. Zeroing the character in the press handler
    // keeps x out of the text, yet its key up (U88) still arrives.
    EXPECT_EQ(log, "D65 Pa U65 D88 Px U88 D66 Pb U66 ");

    // A key handler can drop a key too.
    e.OnKeyDown = [&](TObject*, TVirtualKey& Key, const TShiftState&) {
        // Zeroing the key code at key down stops the character as well, so C types nothing, while
        // Shift+D types a capital D.
        if (Key == vkC)
            Key = 0;
    };
    e.SendKey(vkC);
    e.SendKey(vkD, TShiftState{TShiftStateItem::ssShift});
    EXPECT_EQ(e.Text(), "abD");
}

TEST(Edit, ReadOnlyRefusesTyping) {
    TEdit e;
    e.SetText("keep");
    e.SetReadOnly(true);
    e.SendText("zz");
    EXPECT_EQ(e.Text(), "keep");
}

TEST(Edit, PlainEditLeavesTabToTheWindow) {
    TEdit e;
    int downs = 0;
    // The comparison adds 1 for Tab and 0 for other keys.
    e.OnKeyDown = [&](TObject*, TVirtualKey& Key, const TShiftState&) { downs += Key == vkTab; };
    e.SendKey(vkTab);
    EXPECT_EQ(downs, 0);
    EXPECT_EQ(e.Text(), "");
}

TEST(RSEdit, TabTypesNothingAndStaysInTheBox) {
    TRSEdit e;
    e.SetText("ab");
    // With the cursor between the two letters, a typed tab character would show up in the middle
    // of the text.
    e.SetSelStart(1);
    int downs = 0;
    e.OnKeyDown = [&](TObject*, TVirtualKey& Key, const TShiftState&) { downs += Key == vkTab; };
    e.SendKey(vkTab);
    e.SendText("\t");
    EXPECT_EQ(e.Text(), "ab");
    EXPECT_EQ(downs, 2); // the box takes Tab (both times)
}

TEST(RSEdit, NavigationKeysAlsoReachKeyUpWhenPressed) {
    struct Case {
        TVirtualKey Key;
        int KeyUps; // for one press and release
    };
    // Navigation keys and Tab raise OnKeyUp once when pressed and once when released, hence 2.
    // Ordinary keys, Return and Delete raise it on release alone.
    const Case cases[] = {
        {vkTab, 2}, {vkPrior, 2}, {vkNext, 2}, {vkEnd, 2}, {vkHome, 2},   {vkLeft, 2},
        {vkUp, 2},  {vkRight, 2}, {vkDown, 2}, {vkA, 1},   {vkReturn, 1}, {vkDelete, 1},
    };
    for (const auto& c : cases) {
        // A new box for each key keeps the counts apart.
        TRSEdit e;
        int ups = 0;
        TShiftState seen;
        e.OnKeyUp = [&](TObject*, TVirtualKey& Key, const TShiftState& Shift) {
            // Filtering by key keeps events of other keys, such as the Shift sent along, out of
            // the count.
            if (Key == c.Key)
                ++ups, seen = Shift;
        };
        e.SendKey(c.Key, TShiftState{TShiftStateItem::ssShift});
        EXPECT_EQ(ups, c.KeyUps) << c.Key;
        EXPECT_TRUE(seen.Contains(TShiftStateItem::ssShift)) << c.Key;
    }
}

TEST(RSEdit, HomeAndEndStillMoveTheCursor) {
    TRSEdit e;
    e.SetText("abc");
    e.SetSelStart(3);
    // The extra key-up event must not use up the key: the cursor still goes from 3 to 0 and back.
    e.SendKey(vkHome);
    EXPECT_EQ(e.SelStart(), 0);
    e.SendKey(vkEnd);
    EXPECT_EQ(e.SelStart(), 3);
}

// Restores the settings' context-menu groups and the menu filler.
struct MenuSettingsGuard {
    // Saved is read when the guard is constructed, so the guard has to be declared before a test
    // changes the settings.
    TRSRichEditButtons Saved = GetGlobalSettings()->TextEditorPopupMenu();
    // The destructor also runs when a failed ASSERT leaves the test early. The filler is set to
    // none, not to an earlier one.
    ~MenuSettingsGuard() {
        GetGlobalSettings()->SetTextEditorPopupMenu(Saved);
        SetRichEditPopupMenuFiller(nullptr);
    }
};

std::vector<std::string> Captions(const TPopupMenu& M) {
    // Separators are listed by their caption "-", and submenus are not entered.
    std::vector<std::string> out;
    for (int32_t i = 0; i < M.Items().Count(); ++i)
        out.push_back(M.Items().Items(i)->Caption());
    return out;
}

TEST(RSEdit, ContextMenuShowsTheSettingsGroups) {
    MenuSettingsGuard guard;
    TRSEdit e;
    e.SetBounds(10, 20, 100, 24);
    e.SetText("hello");
    e.SendContextPopup(TPoint{5, 6});
    TPopupMenu* m = e.AutoPopupMenu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Captions(*m), (std::vector<std::string>{"Undo", "-", "Cut", "Copy", "Paste", "-", "Delete", "-",
                                                      "Select All"}));
    EXPECT_EQ(m->PopupCount(), 1);
    // The request is made in client coordinates, while the menu records the point in screen
    // coordinates.
    EXPECT_EQ(m->PopupPoint(), e.ClientToScreen(TPoint{5, 6}));
    EXPECT_EQ(m->PopupComponent(), &e);
    m->CloseMenu();

    // Nothing selected: the selection commands are disabled; Select All works.
    EXPECT_FALSE(m->Items().Items(2)->Enabled()); // Cut
    // Index 8 counts the separators: they sit at 1, 5 and 7, and Select All is last.
    TMenuItem* selectAll = m->Items().Items(8);
    selectAll->Click();
    EXPECT_EQ(e.SelText(), "hello");

    // Only the clipboard group.
    GetGlobalSettings()->SetTextEditorPopupMenu(TRSRichEditButtons{TRSRichEditButton::irbRichEditClipboard});
    e.SendContextPopup(TPoint{1, 1});
    ASSERT_NE(e.AutoPopupMenu(), nullptr);
    // A single group appears without separators before or after it.
    EXPECT_EQ(Captions(*e.AutoPopupMenu()), (std::vector<std::string>{"Cut", "Copy", "Paste"}));
    e.AutoPopupMenu()->CloseMenu();
}

// The items are the edit box's command rows: captions are message words (a customised word
// shows in the next menu), a group is a category, and a row runs on any edit box.
TEST(RSEdit, ContextMenuItemsAreCommandRows) {
    MenuSettingsGuard guard;
    TRSEdit e;
    e.SetText("hello");
    e.SendContextPopup(TPoint{1, 1});
    ASSERT_NE(e.AutoPopupMenu(), nullptr);
    e.AutoPopupMenu()->CloseMenu();
    const std::vector<const TRSCommand*> rows = Commands().WithPrefix("edit.");
    // The full menu holds the same number of commands: nine items less three separators.
    ASSERT_EQ(rows.size(), 6u);
    for (const TRSCommand* r : rows) {
        SCOPED_TRACE(r->Name);
        EXPECT_TRUE(r->CaptionWord.has_value());
    }
    EXPECT_EQ(Commands().InCategory("edit.Clipboard").size(), 3u);

    // The current word is copied when this object is created, before the change below, and put
    // back when the test's scope ends, even after a failed ASSERT.
    struct TWordBack {
        std::string Text = GetMsgWord(TMsgLanguageWords::RSMsg_SelectAll);
        ~TWordBack() { SetCustomizedWord(TMsgLanguage::msEnglish, TMsgLanguageWords::RSMsg_SelectAll, Text); }
    } back;
    SetCustomizedWord(TMsgLanguage::msEnglish, TMsgLanguageWords::RSMsg_SelectAll, "Everything");
    // Captions are taken when a menu is built, so the changed word needs a new context request to
    // appear.
    e.SendContextPopup(TPoint{1, 1});
    e.AutoPopupMenu()->CloseMenu();
    EXPECT_EQ(Captions(*e.AutoPopupMenu()).back(), "Everything");

    TEdit plain;
    plain.SetText("abc");
    EXPECT_FALSE(CommandEnabled(*Commands().Find("edit.Copy"), {&plain})) << "nothing selected";
    ASSERT_TRUE(RunCommand("edit.SelectAll", {&plain}));
    EXPECT_EQ(plain.SelText(), "abc");
    EXPECT_TRUE(CommandEnabled(*Commands().Find("edit.Copy"), {&plain}));
    plain.SetReadOnly(true);
    // The text is still selected at this point, so it is the read-only state alone that disables
    // Cut.
    EXPECT_FALSE(CommandEnabled(*Commands().Find("edit.Cut"), {&plain})) << "read-only";
    TObject other;
    // The target need not be an edit box to be passed in; a plain object makes the command report
    // false.
    EXPECT_FALSE(RunCommand("edit.SelectAll", {&other}));
}

TEST(RSEdit, OwnMenuOrPopupMenuAutoOffShowTheOrdinaryMenu) {
    MenuSettingsGuard guard;
    TRSEdit e;
    TPopupMenu own;
    own.Items().Add("Mine");
    e.SetPopupMenu(&own);
    e.SendContextPopup(TPoint{2, 3});
    // A null AutoPopupMenu shows that no automatic menu was built for this request.
    EXPECT_EQ(e.AutoPopupMenu(), nullptr);
    EXPECT_EQ(own.PopupCount(), 1); // the box's own menu
    own.CloseMenu();

    e.SetPopupMenu(nullptr);
    // With no own menu set either, this shows that the switch by itself prevents the automatic
    // menu.
    e.SetPopupMenuAuto(false);
    e.SendContextPopup(TPoint{2, 3});
    EXPECT_EQ(e.AutoPopupMenu(), nullptr);
}

TEST(RSEdit, InstalledFillerGetsTheGroupsAndAnEmptyMenuShowsNothing) {
    MenuSettingsGuard guard;
    TRSRichEditButtons seen;
    TControl* seenControl = nullptr;
    // An installed filler takes the place of the standard filling. This one records its arguments
    // and adds no items, so the menu exists but has nothing to show.
    SetRichEditPopupMenuFiller([&](TPopupMenu&, TControl* C, const TRSRichEditButtons& B) {
        seen = B;
        seenControl = C;
    });
    TRSEdit e;
    bool userHandlerRan = false;
    e.OnContextPopup = [&](TObject*, TPoint, bool& Handled) {
        userHandlerRan = true;
        Handled = true; // the box's own rule decides anyway
    };
    e.SendContextPopup(TPoint{0, 0});
    EXPECT_TRUE(userHandlerRan);
    EXPECT_EQ(seen, GetGlobalSettings()->TextEditorPopupMenu());
    EXPECT_EQ(seenControl, &e);
    ASSERT_NE(e.AutoPopupMenu(), nullptr);
    EXPECT_EQ(e.AutoPopupMenu()->PopupCount(), 0); // empty: not shown
}

TEST(PopupMenu, ItemsClickAndRangeChecks) {
    TPopupMenu m;
    int clicks = 0;
    TMenuItem* a = m.Items().Add("A", [&](TObject*) { ++clicks; });
    TMenuItem* sub = m.Items().Add("Sub");
    // Adding 10 here and 1 for item A lets the total tell the clicks apart: 1 + 10 + 0 for the
    // disabled click = 11.
    sub->Add("B", [&](TObject*) { clicks += 10; });
    a->Click();
    sub->Items(0)->Click();
    a->SetEnabled(false);
    a->Click(); // disabled: nothing
    EXPECT_EQ(clicks, 11);
    EXPECT_EQ(sub->Items(0)->Parent(), sub);
    // Two items make 0 and 1 the valid indexes, so 2 is the first one out of range.
    EXPECT_THROW(m.Items().Items(2), EListError);
    m.Items().Delete(0);
    EXPECT_EQ(m.Items().Count(), 1);
    EXPECT_THROW(m.Items().Delete(5), EListError);
    int popups = 0;
    m.OnPopup = [&](TObject*) { ++popups; };
    m.Popup(50, 60);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(m.PopupPoint(), (TPoint{50, 60}));
    m.CloseMenu();
}

TEST(KeyboardState, KeysAreDownWhilePressed) {
    TEdit e;
    bool downDuring = false, shiftDuring = false;
    TShiftState shiftState;
    e.OnKeyDown = [&](TObject*, TVirtualKey& Key, const TShiftState&) {
        if (Key == vkQ) {
            // The state is sampled inside the handler because SendKey both presses and releases
            // the key before it returns.
            downDuring = IsKeyDown(vkQ);
            shiftDuring = IsKeyDown(vkShift);
            shiftState = GetShiftState();
        }
    };
    e.SendKey(vkQ, TShiftState{TShiftStateItem::ssShift, TShiftStateItem::ssCtrl});
    EXPECT_TRUE(downDuring);
    EXPECT_TRUE(shiftDuring);
    EXPECT_TRUE(shiftState.Contains(TShiftStateItem::ssShift));
    EXPECT_TRUE(shiftState.Contains(TShiftStateItem::ssCtrl));
    EXPECT_FALSE(shiftState.Contains(TShiftStateItem::ssAlt));
    EXPECT_FALSE(IsKeyDown(vkQ)); // released
    // A later key sent without modifiers must not inherit Shift from the earlier call.
    e.SendKey(vkW);
    EXPECT_FALSE(GetShiftState().Contains(TShiftStateItem::ssShift));
}

TEST(Controls, ParentsBoundsAndClientOrigin) {
    TForm form;
    form.SetBounds(100, 50, 300, 200);
    // The edit is declared after its owner, so it is destroyed first. Owner and parent are
    // separate, which is why SetParent is still called.
    TEdit e(&form); // owned by the form
    e.SetParent(&form);
    e.SetBounds(10, 20, 80, 24);
    // The rectangle holds edges, not sizes: 10 + 80 = 90 and 20 + 24 = 44.
    EXPECT_EQ(e.BoundsRect(), (TRect{10, 20, 90, 44}));
    EXPECT_EQ(e.Parent(), &form);
    const TPoint origin = e.ClientOrigin();
    // Comparing with the form's own client origin keeps the check independent of where the window
    // lands on the screen.
    EXPECT_EQ(origin.X - form.ClientOrigin().X, 10);
    EXPECT_EQ(origin.Y - form.ClientOrigin().Y, 20);
    EXPECT_EQ(e.ScreenToClient(e.ClientToScreen(TPoint{3, 4})), (TPoint{3, 4}));
    // The child follows the resolution of its parent unless told otherwise.
    form.ScaleForPPI(144);
    EXPECT_EQ(e.CurrentPPI(), 144);
    e.ScaleForPPI(120);
    EXPECT_EQ(e.CurrentPPI(), 120);
    // Zero drops the control's own value of 120, so it follows the form's 144 again.
    e.ScaleForPPI(0);
    EXPECT_EQ(e.CurrentPPI(), 144);
}

TEST(Controls, ChildAndParentCanGoInEitherOrder) {
    {
        auto form = std::make_unique<TForm>();
        auto edit = std::make_unique<TEdit>();
        edit->SetParent(form.get());
        form.reset(); // the parent first: the child keeps its widget
        edit->SetText("still here");
        EXPECT_EQ(edit->Text(), "still here");
    }
    {
        auto form = std::make_unique<TForm>();
        auto edit = std::make_unique<TEdit>();
        edit->SetParent(form.get());
        // In the reverse order the form must survive losing its child and still answer calls.
        edit.reset();
        EXPECT_EQ(form->Width() > 0, true);
    }
}

} // namespace controls_test
} // namespace rs
