// Menus made of command rows: an item per row of a category with the row's caption word,
// first key, enable and check state for the target; a click runs the row as registered at
// the time of the click; an empty category makes no sub-menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus.h"
#include "rscommandmenus.h"

namespace rs::rscommandmenus_test {

class TTarget : public TObject {
  public:
    bool Ready = true, On = false;
    std::vector<std::string> Ran;
};

TTarget* TargetOf(const TRSCommandContext& C) {
    return dynamic_cast<TTarget*>(C.Target);
}

TRSCommand Row(const std::string& Name) {
    TRSCommand r;
    r.Name = Name;
    r.Category = "menutest.Group";
    r.Enabled = [](const TRSCommandContext& C) { return TargetOf(C) && TargetOf(C)->Ready; };
    r.Execute = [Name](TRSCommandContext& C) {
        TargetOf(C)->Ran.push_back(Name);
        return true;
    };
    return r;
}

class CommandMenus : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const TRSCommand* r : Commands().WithPrefix("menutest."))
            Commands().Unregister(std::string(r->Name));
    }
};

TEST_F(CommandMenus, ItemsShowAndRunTheirRows) {
    TRSCommand a = Row("menutest.A");
    a.CaptionWord = TMsgLanguageWords::RSMsg_SelectAll;
    a.Keys = {TStandardKey::skNone, {"Ctrl+Shift+Q"}};
    TRSCommand b = Row("menutest.B");
    b.Caption = "Plain Text";
    b.Style = TRSCommandStyle::rscmdCheck;
    b.Checked = [](const TRSCommandContext& C) { return TargetOf(C) && TargetOf(C)->On; };
    Commands().Register(a);
    Commands().Register(b);
    // A row of another category is not listed.
    Commands().Register([] {
        TRSCommand r = Row("menutest.Elsewhere");
        r.Category = "menutest.Other";
        return r;
    }());

    TTarget t;
    t.On = true;
    TPopupMenu menu;
    EXPECT_EQ(AddCommandItems(menu.Items(), "menutest.Group", &t), 2);
    ASSERT_EQ(menu.Items().Count(), 2);
    TMenuItem* ia = menu.Items().Items(0);
    TMenuItem* ib = menu.Items().Items(1);
    EXPECT_EQ(ia->Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_SelectAll));
    EXPECT_EQ(ia->ShortCut(), TextToShortCut("Ctrl+Shift+Q"));
    EXPECT_FALSE(ia->Checked());
    EXPECT_EQ(ib->Caption(), "Plain Text");
    EXPECT_EQ(ib->ShortCut(), 0);
    EXPECT_TRUE(ib->Checked());
    EXPECT_TRUE(ia->Enabled());
    ia->Click();
    ib->Click();
    EXPECT_EQ(t.Ran, (std::vector<std::string>{"menutest.A", "menutest.B"}));

    // A target the rows cannot run on: greyed, and nothing runs.
    TTarget busy;
    busy.Ready = false;
    TPopupMenu greyed;
    AddCommandItems(greyed.Items(), "menutest.Group", &busy);
    EXPECT_FALSE(greyed.Items().Items(0)->Enabled());
    greyed.Items().Items(0)->OnClick(nullptr); // even when clicked past the greying
    EXPECT_TRUE(busy.Ran.empty());

    // A click runs the row registered at that time; a row gone by then does nothing.
    a.Execute = [](TRSCommandContext& C) {
        TargetOf(C)->Ran.push_back("replaced");
        return true;
    };
    Commands().Register(a);
    ia->Click();
    Commands().Unregister("menutest.B");
    ib->Click();
    EXPECT_EQ(t.Ran, (std::vector<std::string>{"menutest.A", "menutest.B", "replaced"}));
}

TEST_F(CommandMenus, SubmenuOnlyForACategoryWithRows) {
    TTarget t;
    TPopupMenu menu;
    EXPECT_EQ(AddCommandSubmenu(menu.Items(), TMsgLanguageWords::RSMsg_SortBy, "menutest.Group", &t),
              nullptr);
    EXPECT_EQ(menu.Items().Count(), 0);
    Commands().Register(Row("menutest.A"));
    TMenuItem* sub = AddCommandSubmenu(menu.Items(), TMsgLanguageWords::RSMsg_SortBy, "menutest.Group", &t);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_SortBy));
    ASSERT_EQ(sub->Count(), 1);
    sub->Items(0)->Click();
    EXPECT_EQ(t.Ran, (std::vector<std::string>{"menutest.A"}));
}

} // namespace rs::rscommandmenus_test
