// The text-edit session on its own, over a host that records what the session asks of it:
// opening with a selection, keys that commit or cancel (the host's or the default mapping),
// a key the host takes first, a commit the host refuses, typing, a session replaced by
// another, the rich box's session and a session dropped without a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls.h"
#include "graphics.h"
#include "richedit.h"
#include "rstexteditsession.h"
#include "viewcontrol.h"

namespace rs::test::text_edit_session_test {

struct FakeEditHost : IRSTextEditHost {
    TCustomViewControl Parent;
    std::vector<std::string> Log;
    bool Refuse = false;
    bool ShiftEnterIsText = false; // the host's own mapping: Shift+Enter types a line break
    TVirtualKey TakenKey = 0;      // a key the host takes before the session looks at it
    TWinControl* KeyBox = nullptr; // the box the last key was pressed in

    // A shown parent, so that the box shows while a session runs.
    FakeEditHost() {
        Parent.SetBounds(0, 0, 200, 100);
        Parent.SetVisible(true);
    }

    TWinControl* TextEditParent() override { return &Parent; }
    void TextEditKeyDown(TWinControl& Box, TVirtualKey& Key, const TShiftState&) override {
        KeyBox = &Box;
        if (Key == TakenKey)
            Key = 0;
    }
    TRSTextEditKey TextEditKey(TVirtualKey Key, const TShiftState& Shift) override {
        if (ShiftEnterIsText && Key == vkReturn && Shift.Contains(TShiftStateItem::ssShift))
            return TRSTextEditKey::None;
        return IRSTextEditHost::TextEditKey(Key, Shift);
    }
    bool TextEditCommit(const std::string& Text) override {
        Log.push_back("commit " + Text);
        return !Refuse;
    }
    void TextEditChanged() override { Log.push_back("changed"); }
    void TextEditOpened(TEdit&) override { Log.push_back("opened"); }
    void TextEditClosed(TEdit&, bool Committed) override {
        Log.push_back(Committed ? "closed saved" : "closed");
    }
    void TextEditRichOpened(TRichEditBox&) override { Log.push_back("rich opened"); }
    void TextEditRichClosed(TRichEditBox&, bool Committed) override {
        Log.push_back(Committed ? "rich closed saved" : "rich closed");
    }
};

using Log = std::vector<std::string>;

TFont Font(int32_t Height) {
    TFont f;
    f.SetHeight(Height);
    return f;
}

TEST(TextEditSession, OpensOverTheGivenPlaceWithTheSelection) {
    FakeEditHost host;
    TRSTextEditSession s(host);
    EXPECT_FALSE(s.Active());
    EXPECT_EQ(s.Box(), nullptr);
    EXPECT_FALSE(s.Close(true)); // nothing to close
    s.Open(Font(-14), TRect{10, 20, 110, 40}, "photo.jpg", 0, 5);
    ASSERT_NE(s.Box(), nullptr);
    TEdit& box = *s.Box();
    EXPECT_EQ(box.Parent(), &host.Parent);
    EXPECT_EQ(box.Text(), "photo.jpg");
    EXPECT_EQ(box.SelText(), "photo");
    EXPECT_EQ(box.Font().Height(), -14);
    EXPECT_EQ(box.Left(), 10);
    EXPECT_EQ(box.Width(), 100);
    EXPECT_EQ(box.Height(), 20);
    EXPECT_TRUE(box.Visible());
    EXPECT_EQ(host.Log, Log{"opened"}); // filling the box is not typing
    s.Place(TRect{30, 20, 90, 40});
    EXPECT_EQ(box.Left(), 30);
    // Another session replaces this one without writing its text back; all selected.
    s.Open(Font(-14), TRect{0, 0, 50, 20}, "label");
    EXPECT_EQ(s.Box()->SelText(), "label");
    EXPECT_EQ(host.Log, (Log{"opened", "opened"}));
}

TEST(TextEditSession, KeysCommitOrCancel) {
    struct Case {
        const char* Name;
        TVirtualKey Key;
        bool Shift, ShiftEnterIsText, Refuse;
        Log Expected;
        bool StillOpen;
        TVirtualKey KeyAfter;
    } cases[] = {
        {"Enter commits",
         vkReturn,
         false,
         false,
         false,
         {"opened", "changed", "commit new", "closed saved"},
         false,
         0},
        {"Escape cancels", vkEscape, false, false, false, {"opened", "changed", "closed"}, false, 0},
        {"other keys type", 'A', false, false, false, {"opened", "changed"}, true, 'A'},
        {"the host's Shift+Enter", vkReturn, true, true, false, {"opened", "changed"}, true, vkReturn},
        {"Shift+Enter by default",
         vkReturn,
         true,
         false,
         false,
         {"opened", "changed", "commit new", "closed saved"},
         false,
         0},
        // A refused text keeps the session open with the text typed.
        {"a refused commit", vkReturn, false, false, true, {"opened", "changed", "commit new"}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeEditHost host;
        host.ShiftEnterIsText = c.ShiftEnterIsText;
        host.Refuse = c.Refuse;
        TRSTextEditSession s(host);
        s.Open(Font(-12), TRect{0, 0, 80, 20}, "old");
        TEdit* box = s.Box();
        box->SetText("new");
        TVirtualKey key = c.Key;
        TShiftState shift;
        if (c.Shift)
            shift.Include(TShiftStateItem::ssShift);
        box->OnKeyDown(box, key, shift);
        EXPECT_EQ(host.Log, c.Expected);
        EXPECT_EQ(s.Active(), c.StillOpen);
        EXPECT_EQ(key, c.KeyAfter);
        EXPECT_EQ(box->Visible(), c.StillOpen);
        EXPECT_EQ(s.Text(), c.StillOpen ? "new" : "");
    }
}

TEST(TextEditSession, ARefusedTextCanBeMended) {
    FakeEditHost host;
    host.Refuse = true;
    TRSTextEditSession s(host);
    s.Open(Font(-12), TRect{0, 0, 80, 20}, "a/b");
    EXPECT_FALSE(s.Close(true));
    EXPECT_TRUE(s.Active());
    host.Refuse = false;
    s.Box()->SetText("ab");
    EXPECT_TRUE(s.Close(true));
    EXPECT_EQ(host.Log, (Log{"opened", "commit a/b", "changed", "commit ab", "closed saved"}));
    // A closed session closes no more.
    host.Log.clear();
    EXPECT_FALSE(s.Close(false));
    EXPECT_TRUE(host.Log.empty());
}

TEST(TextEditSession, TheHostTakesAKeyFirst) {
    // A key the host sets to 0 neither commits nor cancels; the host sees the box it came from.
    FakeEditHost host;
    host.TakenKey = vkReturn;
    TRSTextEditSession s(host);
    s.Open(Font(-12), TRect{0, 0, 80, 20}, "old");
    TEdit* box = s.Box();
    TVirtualKey key = vkReturn;
    box->OnKeyDown(box, key, TShiftState{});
    EXPECT_EQ(key, 0);
    EXPECT_EQ(host.KeyBox, box);
    EXPECT_TRUE(s.Active());
    key = vkEscape;
    box->OnKeyDown(box, key, TShiftState{});
    EXPECT_FALSE(s.Active());
    EXPECT_EQ(host.Log, (Log{"opened", "closed"}));
}

TEST(TextEditSession, CaretAfterTheTextAndTheFrame) {
    // SelStart < 0 leaves the caret where setting the text puts it: after the text, nothing
    // selected. A box made after Frame was turned off is flat.
    FakeEditHost host;
    TRSTextEditSession s(host);
    s.Frame = false;
    s.Open(Font(-12), TRect{0, 0, 80, 20}, "label", -1, 0);
    TEdit& box = *s.Box();
    EXPECT_EQ(box.SelLength(), 0);
    EXPECT_EQ(box.SelStart(), 5);
    EXPECT_FALSE(box.Frame());
}

TEST(TextEditSession, TheRichBoxLivesAsTheOneLineBoxDoes) {
    FakeEditHost host;
    TRSTextEditSession s(host);
    s.Open(Font(-12), TRect{0, 0, 80, 20}, "plain");
    TEdit* plain = s.Box();
    ASSERT_NE(plain, nullptr);
    // The rich box replaces the one-line box; filling it is not typing.
    s.OpenRich(TRect{5, 6, 105, 56}, [](TRichEditBox& Box) { Box.SetText("rich"); });
    EXPECT_EQ(s.Box(), nullptr);
    TRichEditBox* rich = s.RichBox();
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->Parent(), &host.Parent);
    EXPECT_EQ(rich->BoundsRect(), (TRect{5, 6, 105, 56}));
    EXPECT_TRUE(rich->Visible());
    EXPECT_EQ(s.Text(), "rich");
    EXPECT_EQ(host.Log, (Log{"opened", "rich opened"}));
    s.Place(TRect{10, 6, 110, 80});
    EXPECT_EQ(rich->BoundsRect(), (TRect{10, 6, 110, 80}));
    // Typing is followed; Enter commits the box's text.
    rich->SetText("richer");
    TVirtualKey key = vkReturn;
    rich->OnKeyDown(rich, key, TShiftState{});
    EXPECT_EQ(host.KeyBox, rich);
    EXPECT_EQ(host.Log, (Log{"opened", "rich opened", "changed", "commit richer", "rich closed saved"}));
    EXPECT_FALSE(rich->Visible());
    EXPECT_EQ(s.RichBox(), nullptr);
    // The one-line box comes back for the next session of its kind.
    s.Open(Font(-12), TRect{0, 0, 80, 20}, "again");
    EXPECT_EQ(s.RichBox(), nullptr);
    ASSERT_NE(s.Box(), nullptr);
    EXPECT_EQ(s.Text(), "again");
}

TEST(TextEditSession, ADroppedSessionTellsNoOne) {
    for (bool rich : {false, true}) {
        SCOPED_TRACE(rich);
        FakeEditHost host;
        TRSTextEditSession s(host);
        if (rich)
            s.OpenRich(TRect{0, 0, 80, 40}, nullptr);
        else
            s.Open(Font(-12), TRect{0, 0, 80, 20}, "text");
        TWinControl* box = rich ? static_cast<TWinControl*>(s.RichBox()) : s.Box();
        ASSERT_NE(box, nullptr);
        host.Log.clear();
        s.Drop();
        EXPECT_FALSE(s.Active());
        EXPECT_FALSE(box->Visible());
        EXPECT_FALSE(s.Close(true));
        EXPECT_TRUE(host.Log.empty());
    }
}

} // namespace rs::test::text_edit_session_test
