// The image view's default context menu: which items the settings' sets give in each mode, the
// separators, the PDF replacements, the include and custom-item events, clicks running the
// actions, and the menu owning (and freeing) its actions across right clicks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "imglist.h"
#include "menus.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "rsedit.h"
#include "rsmview.h"
#include "rspdfium.h"
#include "rspdfviewer.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsviewtools_keys.h"
#include "rsviewtools_register.h"
#include "rsxactions_modes.h"
#include "rsxactionsfolder.h"
#include "rsxactionsmulti.h"
#include "rsxfoldermview.h"
#include "rsxlayers.h"
#include "rsxpopupmenus.h"
#include "rsxrichedit.h"
#include "rsxtoolbars_catalogue.h"
#include "rsxuserinteractions.h"

namespace rs::test::popupmenus_test {

// Stands in for an action class of a family this library does not offer yet: a plain action
// captioned with the class name.
std::unique_ptr<TAction> StandIn(const std::string& ClassName, TComponent* Owner) {
    auto a = std::make_unique<TAction>(Owner);
    a->SetCaption(ClassName);
    a->SetShortCut(0x4043); // Ctrl+C: the menu must clear it
    return a;
}

// Swaps the menu's action sources and several process-wide settings for each test, so whatever a
// test or SetUp changes there has to be put back in TearDown. It also holds the helpers that build
// a view and turn a menu into a comparable list.
class ViewPopupMenu : public TCodecsStartedTest {
  protected:
    // The base SetUp runs first, then the tools and the PDF viewer are registered, because
    // View(true) looks that viewer up by its tool kind. The current CreateAction is copied before
    // the sources are replaced; the new one calls the copy, so it never calls itself.
    void SetUp() override {
        TCodecsStartedTest::SetUp();
        RegisterViewTools();
        RegisterPdfEngine();
        RegisterPdfViewer(rsitPdfViewer);
        // The library's own families first; any other class by a stand-in.
        auto fallback = PopupMenuSources().CreateAction;
        TRSPopupMenuSources s;
        s.CreateAction = [fallback](const std::string& Name, TComponent* Owner) {
            auto a = fallback(Name, Owner);
            return a ? std::move(a) : StandIn(Name, Owner);
        };
        // Only group 1016 gets members here, three selection actions around one separator. Any
        // other drop-down group comes back empty and shows as a plain item, which is why New Layer
        // reads "2003" under these sources and "2003>" under the library's own.
        s.GroupMembers = [](int32_t GroupID) {
            if (GroupID == 1016)
                return std::vector<std::string>{"TRastrumViewMouseSelect", "TRastrumViewMouseSelectCircle",
                                                "-", "TRastrumViewDeselect"};
            return std::vector<std::string>{};
        };
        SetPopupMenuSources(s);
    }
    // The settings outlive the test, and several handlers capture its local variables by
    // reference. Left in place, they would write to dead stack variables when a later test fills a
    // menu.
    void TearDown() override {
        SetPopupMenuSources({});
        UninstallDefaultPopupMenus();
        auto* g = GetGlobalSettings();
        g->OnAddPopupMenuItem = nullptr;
        g->OnAddCustomPopupMenuItem = nullptr;
        g->OnToolbarButtonExecute = nullptr;
        g->OnToolbarButtonUpdate = nullptr;
        // Some tests turn DLL mode on and rely on this line to turn it off again, even when an
        // assertion ends them early.
        g->SetEnableDLLMode(false);
        // Walks the whole table of tool kinds and registers null for each one, so the interactions
        // set up for this test are not carried into the next.
        for (const TRSInteractionToolKind* k : InteractionToolKinds())
            RegisterUserInteraction(k->Tool, nullptr);
        // The base part goes last, the reverse of SetUp, so the cleanup above still runs with the
        // base fixture in place.
        TCodecsStartedTest::TearDown();
    }

    // Builds a 320 by 240 view in one of two states: with the PDF viewer switched on and no bitmap
    // allocated, or with a 160 by 120 image of 24 bits per pixel. The caller owns the view.
    std::unique_ptr<TRastrumView> View(bool Pdf = false) {
        auto v = TopLeftView(320, 240);
        if (Pdf) {
            // The check is EXPECT and not ASSERT because ASSERT returns without a value, which
            // does not compile in a function that returns one. The test therefore runs on after a
            // failure, and the null check below guards the call.
            TRSPdfViewerInteraction* pdf = PdfViewerOf(*v, rsitPdfViewer);
            EXPECT_NE(pdf, nullptr);
            if (pdf)
                pdf->SetEnabled(true);
        } else {
            v->RSBitmap()->Allocate(160, 120, TRSPixelFormat::rs24RGB);
        }
        v->Update();
        return v;
    }

    // The menu as "ID" per item ("-" a separator, "ID>" a sub-menu).
    static std::vector<std::string> Ids(const TPopupMenu& Menu) {
        std::vector<std::string> r;
        const TMenuItem& items = Menu.Items();
        for (int32_t i = 0; i < items.Count(); ++i) {
            const TMenuItem* it = items.Items(i);
            // The ID is read from the item's Tag. An item 1016 with four members becomes "1016>";
            // the members themselves are not listed, so tests look into sub-menus separately.
            r.push_back(it->IsLine() ? "-" : std::to_string(it->Tag()) + (it->Count() > 0 ? ">" : ""));
        }
        return r;
    }
    // Searches the top level only and gives the first match, or null if the ID is not there.
    // Separators are passed over whatever their Tag holds. The pointer belongs to the menu and
    // must not be used after the menu is filled again.
    static const TMenuItem* ById(const TPopupMenu& Menu, int32_t ID) {
        for (int32_t i = 0; i < Menu.Items().Count(); ++i)
            if (!Menu.Items().Items(i)->IsLine() && Menu.Items().Items(i)->Tag() == ID)
                return Menu.Items().Items(i);
        return nullptr;
    }
};

using V = std::vector<std::string>;

// Compares the complete list for each mode, so a missing item, an extra one or a changed order
// fails alike. The separator comes after a group's items, so a menu can end in "-"; the last
// group, 1044 and 1045, adds none.
TEST_F(ViewPopupMenu, DefaultSetsPerMode) {
    using enum TRSViewMode;
    struct TCase {
        TRSViewMode Mode;
        bool Pdf;
        V Expected;
    } cases[] = {
        {rsvViewing, false, {"1007", "-", "1009", "1010", "1011", "-"}},
        {rsvEditing,
         false,
         {"1009", "1010", "1011", "-", "1012", "1013", "1014", "-", "1020", "1021", "1025", "-", "1044",
          "1045"}},
        {rsvSelection, false, {"1012", "1013", "1014", "-", "1025", "-"}},
        {rsvLayerEditing,
         false,
         {"1009", "1010", "1011", "-", "1012", "1013", "1014", "-", "2003", "2004", "2005", "-", "1044",
          "1045"}},
        // The PDF sets always gain rotate and the page commands.
        {rsvPdfViewing,
         true,
         {"1007", "-", "1009", "1010", "1011", "1509", "-", "1020", "1021", "1505", "-"}},
        {rsvPdfEditing,
         true,
         {"1007", "-", "1009", "1010", "1011", "1509", "-", "1020", "1021", "1505", "-"}},
    };
    // Every case gets its own view and menu, since a PDF case and an image case need views in
    // different states.
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        auto v = View(c.Pdf);
        TPopupMenu menu;
        // The last argument is the menu ID that the include event would receive: 11000 plus the
        // number of the mode.
        FillViewPopupMenu(menu, *v, ViewPopupMenuButtons(c.Mode), 11000 + static_cast<int32_t>(c.Mode));
        EXPECT_EQ(Ids(menu), c.Expected);
    }
}

// Runs one button set against both kinds of view, so the differences can come only from the PDF
// state and not from the set.
TEST_F(ViewPopupMenu, PdfSwapsCropForDeletePageAndAddsFit) {
    const TRastrumViewButtons buttons{TRastrumViewButton::ivbImageZoom, TRastrumViewButton::ivbImageEditOther,
                                      TRastrumViewButton::ivbImageEditFlip,
                                      TRastrumViewButton::ivbLayersEdit};
    for (const bool pdf : {false, true}) {
        SCOPED_TRACE(pdf);
        auto v = View(pdf);
        TPopupMenu menu;
        FillViewPopupMenu(menu, *v, buttons, 11001);
        // Exactly one of 1505 and 1025 is present in each round: delete page for a PDF, crop for
        // an image.
        EXPECT_EQ(ById(menu, 1505) != nullptr, pdf);
        EXPECT_EQ(ById(menu, 1025) != nullptr, !pdf);
        EXPECT_EQ(ById(menu, 1509) != nullptr, pdf);
        // Flip and the layer commands are no PDF commands.
        EXPECT_EQ(ById(menu, 1023) != nullptr, !pdf);
        EXPECT_EQ(ById(menu, 2004) != nullptr, !pdf);
        // Zoom In shows its picture; Full Size (a toggle) its check mark instead.
        ASSERT_NE(ById(menu, 1011), nullptr);
        // An index of -1 means the item has no picture.
        EXPECT_EQ(ById(menu, 1011)->ImageIndex(), -1);
        EXPECT_EQ(ById(menu, 1009)->ImageIndex(), 27);
    }
}

// The PDF viewer's own selection in PDF, the selection shapes of an image otherwise.
TEST_F(ViewPopupMenu, MouseSelectFollowsTheViewer) {
    // The set holds a single button, so whatever else turns up in the PDF menu below was added by
    // the filler itself.
    const TRastrumViewButtons buttons{TRastrumViewButton::ivbMouseSelect};
    {
        auto v = View(false);
        TPopupMenu menu;
        FillViewPopupMenu(menu, *v, buttons, 11001);
        // The ">" depends on the members that the fixture's GroupMembers gives for 1016.
        EXPECT_EQ(Ids(menu), (V{"1016>", "-"}));
        const TMenuItem* sub = ById(menu, 1016);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_SelectImage));
        EXPECT_EQ(sub->ImageIndex(), 30);
        // Four counts the separator too: two selection shapes, the line at index 2, then the
        // deselect command.
        ASSERT_EQ(sub->Count(), 4);
        EXPECT_TRUE(sub->Items(2)->IsLine());
        // The picture sits on the parent item only; members and the separator have none.
        for (int32_t i = 0; i < sub->Count(); ++i)
            EXPECT_EQ(sub->Items(i)->ImageIndex(), -1);
    }
    {
        auto v = View(true);
        TPopupMenu menu;
        FillViewPopupMenu(menu, *v, buttons, 11006);
        // Only 1501 comes from the button asked for. The rotate and page commands join in although
        // the set does not name them.
        EXPECT_EQ(Ids(menu), (V{"1501", "-", "1020", "1021", "1505", "-"}));
        // The real PDF selection action; a choice shows its check mark, no picture.
        ASSERT_NE(ById(menu, 1501), nullptr);
        // The item owns its action as its one component, which is how the tests here reach the
        // action behind an item.
        ASSERT_EQ(ById(menu, 1501)->ComponentCount(), 1);
        EXPECT_NE(dynamic_cast<TRastrumViewMousePdfSelect*>(ById(menu, 1501)->Components(0)), nullptr);
        EXPECT_EQ(ById(menu, 1501)->ImageIndex(), -1);
    }
}

// Checks the event's arguments along with its effect: the sender is the view, the menu ID is the
// one passed to the filler, and each standard item is asked about by its own ID.
TEST_F(ViewPopupMenu, IncludeEventRemovesOnlyTheRefusedItem) {
    std::vector<int32_t> asked;
    TObject* sender = nullptr;
    // Include arrives as true, since the handler writes it for 1012 alone and the other items stay
    // in the menu.
    GetGlobalSettings()->OnAddPopupMenuItem = [&](TObject* Sender, int32_t MenuID, int32_t ButtonID,
                                                  bool& Include) {
        sender = Sender;
        EXPECT_EQ(MenuID, 11001);
        asked.push_back(ButtonID);
        if (ButtonID == 1012)
            Include = false;
    };
    auto v = View();
    TPopupMenu menu;
    FillViewPopupMenu(menu, *v, ViewPopupMenuButtons(TRSViewMode::rsvEditing), 11001);
    // With 1012 gone, its group still has 1013 and 1014, so the separator after it stays.
    EXPECT_EQ(Ids(menu), (V{"1009", "1010", "1011", "-", "1013", "1014", "-", "1020", "1021", "1025", "-",
                            "1044", "1045"}));
    EXPECT_EQ(sender, v.get());
    // The editing set has 3 + 3 + 3 + 2 = 11 items. The three separators are not asked about.
    EXPECT_EQ(asked.size(), 11u);

    // Every item of a group refused: no doubled separator, none first.
    GetGlobalSettings()->OnAddPopupMenuItem = [](TObject*, int32_t, int32_t ButtonID, bool& Include) {
        // Refuses 1009 to 1014, which empties the first two groups completely. The menu must then
        // open with 1020 and not with the separators those groups would have left.
        Include = ButtonID < 1009 || ButtonID > 1014;
    };
    // The same menu is filled a second time without being cleared here, so the filler has to
    // replace the old items and not append to them.
    FillViewPopupMenu(menu, *v, ViewPopupMenuButtons(TRSViewMode::rsvEditing), 11001);
    EXPECT_EQ(Ids(menu), (V{"1020", "1021", "1025", "-", "1044", "1045"}));
}

// The event is asked before each position with the ID of the item about to follow, with 0 for the
// start and -1 for the end. After an item is added it is asked again with that new item's ID,
// which lets a handler add several in a row.
TEST_F(ViewPopupMenu, CustomItemsChainSeparateAndRunTheSettingsEvents) {
    std::vector<int32_t> executed, updated;
    // Add stays false on the paths that match nothing, so the many other questions add no item.
    // The handler answers by ID and keeps no state of its own.
    GetGlobalSettings()->OnAddCustomPopupMenuItem = [](TObject*, int32_t Before, bool& Add, int32_t& ID,
                                                       std::string& Caption, std::string& Hint,
                                                       int32_t& Img) {
        // Before the first item: 9001 then, chained, a separator; before Zoom Out: 9002; at the end 9003.
        if (Before == 0) {
            Add = true, ID = 9001, Caption = "First", Hint = "h", Img = 2005;
        } else if (Before == 9001) {
            // The caption "-" makes this entry a separator. The handler has no answer for a Before
            // of -2, so no further item follows it.
            Add = true, ID = -2, Caption = "-"; // ends the chain
        } else if (Before == 1010) {
            Add = true, ID = 9002, Caption = "Mine", Img = 7;
        } else if (Before == -1) {
            Add = true, ID = 9003, Caption = "Last", Img = -1;
        }
    };
    // Records which IDs the settings are asked to update while the menu is being filled.
    GetGlobalSettings()->OnToolbarButtonUpdate = [&](TObject*, int32_t ID, bool&) { updated.push_back(ID); };
    GetGlobalSettings()->OnToolbarButtonExecute = [&](TObject*, int32_t ID, bool&) {
        executed.push_back(ID);
    };
    auto v = View();
    TPopupMenu menu;
    FillViewPopupMenu(menu, *v, ViewPopupMenuButtons(TRSViewMode::rsvViewing), 11000);
    // Traced: 0 gives 9001, 9001 gives the separator, then 1007 and its group line follow. Before
    // 1010 comes 9002, between 1009 and 1010, and the closing question with -1 puts 9003 last.
    EXPECT_EQ(Ids(menu), (V{"9001", "-", "1007", "-", "1009", "9002", "1010", "1011", "-", "9003"}));
    // The handler gave 2005 and the item shows 5, while the 7 of item 9002 passes through
    // unchanged.
    EXPECT_EQ(ById(menu, 9001)->ImageIndex(), 5);
    EXPECT_EQ(ById(menu, 9002)->ImageIndex(), 7);
    // One update for each custom item, in menu order. Neither the added separator nor the standard
    // items reach this event.
    EXPECT_EQ(updated, (std::vector<int32_t>{9001, 9002, 9003}));
    // ById hands out const items, but Click changes state, so the const is cast away; the menu
    // itself is a plain local variable.
    const_cast<TMenuItem*>(ById(menu, 9002))->Click();
    // The click passes the custom ID to the execute event. Filling the menu must not have run
    // anything, or the list would hold more than 9002.
    EXPECT_EQ(executed, (std::vector<int32_t>{9002}));
}

TEST_F(ViewPopupMenu, ItemsShowTheirActionsWithoutShortcuts) {
    auto v = View(true);
    TPopupMenu menu;
    FillViewPopupMenu(menu, *v, TRastrumViewButtons{TRastrumViewButton::ivbImageZoom}, 11005);
    for (int32_t i = 0; i < menu.Items().Count(); ++i) {
        const TMenuItem* it = menu.Items().Items(i);
        // Separators carry no action, so there is nothing to compare.
        if (it->IsLine())
            continue;
        ASSERT_EQ(it->ComponentCount(), 1);
        const auto* a = dynamic_cast<const TAction*>(it->Components(0));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->ShortCut(), 0);
        // The caption is taken over from the action, so a caption changed in the action class
        // shows up in the menu.
        EXPECT_EQ(it->Caption(), a->Caption());
    }
}

// Clicking the item runs the action, which switches the mode of the view (the dispatcher finds
// the view; in DLL mode the action is linked to it).
TEST_F(ViewPopupMenu, ClickRunsTheAction) {
    for (const bool dll : {false, true}) {
        SCOPED_TRACE(dll);
        // Must be set before the menu is filled, because the link between action and view is made
        // while filling.
        GetGlobalSettings()->SetEnableDLLMode(dll);
        auto v = View(true);
        // Without DLL mode the action has no view of its own and depends on the dispatcher to find
        // one, so the view is shown and focused and the pending events are handled before the
        // click.
        v->Show();
        v->SetFocus();
        ProcessGuiEvents(30);
        TPopupMenu menu;
        FillViewPopupMenu(menu, *v, TRastrumViewButtons{TRastrumViewButton::ivbMouseSelect}, 11005);
        TMenuItem* item = const_cast<TMenuItem*>(ById(menu, 1501));
        ASSERT_NE(item, nullptr);
        auto* a = dynamic_cast<TRastrumViewMousePdfSelect*>(item->Components(0));
        ASSERT_NE(a, nullptr);
        // In DLL mode the action points at this view; otherwise its view stays null, and the click
        // has to work all the same.
        EXPECT_EQ(a->RastrumView(), dll ? v.get() : nullptr);
        // The starting state is read and not assumed. The first click must flip it and the second
        // must bring it back, which holds whichever state the view starts in.
        const bool before = a->IsInteractActive(v.get());
        item->Click();
        EXPECT_NE(a->IsInteractActive(v.get()), before);
        item->Click();
        EXPECT_EQ(a->IsInteractActive(v.get()), before);
    }
}

// The automatic menu of the view: made anew on each right click, it frees the actions of the
// previous one.
TEST_F(ViewPopupMenu, RightClicksLeaveTheLiveActionsFlat) {
    // Installs the filler that makes the view's own menu; the view then builds it on a context
    // popup with no call to FillViewPopupMenu here.
    InstallDefaultPopupMenus();
    auto v = View();
    v->Show();
    v->SetFocus();
    ProcessGuiEvents(30);
    v->SetPopupMenus(TRSViewModes{TRSViewMode::rsvEditing});
    // Counts the actions known to the dispatcher. The count is process-wide, so the test compares
    // differences and not absolute numbers.
    const auto live = [] { return ActionDispatcher::Instance().Actions().size(); };
    // Taken after the view is shown and its events are handled, so that actions made during
    // start-up are not blamed on the menu.
    const size_t before = live();
    v->SendContextPopup(TPoint{50, 50});
    ASSERT_NE(v->AutoPopupMenu(), nullptr);
    EXPECT_EQ(Ids(*v->AutoPopupMenu()), (V{"1009", "1010", "1011", "-", "1012", "1013", "1014", "-", "1020",
                                           "1021", "1025", "-", "1044", "1045"}));
    // The items' pictures come from the settings' menu picture list, as in the thumbnail view.
    ASSERT_NE(GetGlobalSettings()->PopupMenuImageList(), nullptr);
    EXPECT_EQ(v->AutoPopupMenu()->Images(), GetGlobalSettings()->PopupMenuImageList());
    const size_t one = live();
    // One action for each of the 11 editing items; the three separators add none.
    EXPECT_EQ(one - before, 11u);
    // A leak of a single action per menu would leave the count 1000 too high at the end.
    for (int i = 0; i < 1000; ++i) {
        v->AutoPopupMenu()->CloseMenu();
        v->SendContextPopup(TPoint{50, 50});
    }
    v->AutoPopupMenu()->CloseMenu();
    // Closing a menu does not free its actions: the last menu still holds its 11. They go when the
    // next menu replaces it or the view is destroyed.
    EXPECT_EQ(live(), one);
    // Destroying the view takes its automatic menu along, which brings the count back to where it
    // stood before the first click.
    v.reset();
    EXPECT_EQ(live(), before);
}

// Without stand-ins, a class no family of this library makes yet leaves its item out.
TEST_F(ViewPopupMenu, ClassesNobodyMakesAreLeftOut) {
    // A source that cannot make the zoom commands and knows no group members.
    SetPopupMenuSources({});
    auto fallback = PopupMenuSources().CreateAction;
    TRSPopupMenuSources s;
    s.GroupMembers = [](int32_t) { return std::vector<std::string>{}; };
    s.CreateAction = [fallback](const std::string& Name, TComponent* Owner) -> std::unique_ptr<TAction> {
        // Null for any class with "Zoom" in its name makes the filler drop that item. Other names
        // go to the library as usual.
        return Name.find("Zoom") != std::string::npos ? nullptr : fallback(Name, Owner);
    };
    SetPopupMenuSources(s);
    auto image = View(false);
    const TRastrumViewButtons buttons{TRastrumViewButton::ivbImageZoom, TRastrumViewButton::ivbLayersEdit};
    TPopupMenu menu;
    FillViewPopupMenu(menu, *image, buttons, 11002);
    // No zoom item and no separator for the empty group; New Layer without members.
    EXPECT_EQ(Ids(menu), (V{"2003", "2004", "2005", "-"}));
    EXPECT_NE(dynamic_cast<TBaseRastrumViewAction*>(ById(menu, 2004)->Components(0)), nullptr);
    // The library's own sources make the zoom commands and New Layer's group.
    SetPopupMenuSources({});
    // The same view, buttons and menu as before; only the sources differ, so the zoom group and
    // the ">" on 2003 are their doing.
    FillViewPopupMenu(menu, *image, buttons, 11002);
    EXPECT_EQ(Ids(menu), (V{"1009", "1010", "1011", "-", "2003>", "2004", "2005", "-"}));
}

// The rich-text editor gets every group, the edit box no formatting or file items, any other
// edit control nothing.
TEST_F(ViewPopupMenu, EditMenusPerControl) {
    TRSRichEditButtons all;
    // Collects the buttons by number from 0 up to irbObjects. A button declared after irbObjects
    // would not be in the set, so the bound has to move with the enum.
    for (int32_t b = 0; b <= static_cast<int32_t>(TRSRichEditButton::irbObjects); ++b)
        all.Include(static_cast<TRSRichEditButton>(b));
    TRSRichEdit rich;
    TRSEdit box;
    TEdit plain;
    // Buttons is what is asked for, Expected what the control allows. Given the same full set, the
    // edit box also loses 6023 and 6026, not just the formatting blocks. Unlike the image view's
    // lists, none of these ends in a separator.
    struct TCase {
        const char* Name;
        TControl* Edit;
        TRSRichEditButtons Buttons;
        V Expected;
    } cases[] = {
        {"rich, all", &rich, all,
         V{"6025", "6026", "-",    "6020", "6021", "6022", "6023", "6024", "-",    "6000",
           "-",    "6001", "6002", "6003", "-",    "6004", "-",    "6009", "6010", "6011",
           "6005", "-",    "6013", "6014", "6015", "6016", "-",    "6017", "6018", "6030",
           "6031", "-",    "6019", "-",    "6027", "6028", "6029"}},
        {"box, all", &box, all,
         V{"6025", "-", "6020", "6021", "6022", "6024", "-", "6030", "6031", "-", "6019", "-", "6027", "6028",
           "6029"}},
        {"box, defaults", &box, GetGlobalSettings()->TextEditorPopupMenu(),
         V{"6025", "-", "6020", "6021", "6022", "6024", "-", "6019"}},
        {"rich, defaults", &rich, GetGlobalSettings()->RichEditorPopupMenu(),
         V{"6025", "6026", "-", "6020", "6021", "6022", "6023", "-", "6019"}},
        {"plain edit", &plain, all, V{}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPopupMenu menu;
        // A leftover item that must vanish. For the plain edit this matters most: the menu has to
        // come out empty, not merely unfilled.
        menu.Items().Add("old");
        FillEditPopupMenu(menu, c.Edit, c.Buttons);
        EXPECT_EQ(Ids(menu), c.Expected);
    }
    // Check items show their mark, not a picture; commands their picture.
    TPopupMenu menu;
    FillEditPopupMenu(menu, &rich, all);
    EXPECT_EQ(ById(menu, 6009)->ImageIndex(), -1);
    // Index 0 is a real picture, unlike the -1 of the check item above.
    EXPECT_EQ(ById(menu, 6005)->ImageIndex(), 0);
    EXPECT_EQ(ById(menu, 6020)->ImageIndex(), 11);
}

// Edit menus go through the same settings event as the view menus and are told apart by the menu
// ID, 14000 for the edit box, with the control itself as sender.
TEST_F(ViewPopupMenu, EditMenuAsksUnderItsOwnIdAndRefusesOneItem) {
    TObject* sender = nullptr;
    GetGlobalSettings()->OnAddPopupMenuItem = [&](TObject* Sender, int32_t MenuID, int32_t ButtonID,
                                                  bool& Include) {
        sender = Sender;
        EXPECT_EQ(MenuID, 14000);
        // Written for every item, so it is both the yes and the no. Only 6020 is left out, and the
        // rest of its group keeps the separator.
        Include = ButtonID != 6020;
    };
    TRSEdit box;
    TPopupMenu menu;
    FillEditPopupMenu(menu, &box, GetGlobalSettings()->TextEditorPopupMenu());
    EXPECT_EQ(Ids(menu), (V{"6025", "-", "6021", "6022", "6024", "-", "6019"}));
    EXPECT_EQ(sender, &box);
}

// Right clicks on the editor and the edit box: the installed filler makes the menu, and each
// new menu frees the actions of the last.
TEST_F(ViewPopupMenu, EditControlsRightClickedAgainAndAgain) {
    InstallDefaultPopupMenus();
    TRSRichEdit rich;
    TRSEdit box;
    rich.SetBounds(0, 0, 200, 100);
    box.SetBounds(0, 0, 200, 24);
    rich.Show();
    box.Show();
    ProcessGuiEvents(30);
    const auto live = [] { return ActionDispatcher::Instance().Actions().size(); };
    // The baseline is taken after both controls are shown and before either has a menu.
    const size_t before = live();
    // Both menus are alive at the same time, so making one must not free the actions of the other.
    rich.SendContextPopup(TPoint{10, 10});
    box.SendContextPopup(TPoint{10, 10});
    ASSERT_NE(rich.AutoPopupMenu(), nullptr);
    ASSERT_NE(box.AutoPopupMenu(), nullptr);
    EXPECT_EQ(Ids(*rich.AutoPopupMenu()),
              (V{"6025", "6026", "-", "6020", "6021", "6022", "6023", "-", "6019"}));
    EXPECT_EQ(Ids(*box.AutoPopupMenu()), (V{"6025", "-", "6020", "6021", "6022", "6024", "-", "6019"}));
    const size_t one = live();
    // Seven items in the editor's menu and six in the edit box's, 7 + 6 = 13, with separators not
    // counted.
    EXPECT_EQ(one - before, 13u);
    for (int i = 0; i < 100; ++i) {
        rich.AutoPopupMenu()->CloseMenu();
        box.AutoPopupMenu()->CloseMenu();
        rich.SendContextPopup(TPoint{10, 10});
        box.SendContextPopup(TPoint{10, 10});
    }
    rich.AutoPopupMenu()->CloseMenu();
    box.AutoPopupMenu()->CloseMenu();
    // After 100 rounds on two controls, only the latest menu of each may still hold actions.
    EXPECT_EQ(live(), one);
}

// The thumbnail view gets its image and view items only; a folder view the folder items too;
// columns only in the column style; select all only with multiple selection.
TEST_F(ViewPopupMenu, MultiImageMenusPerViewAndSet) {
    using B = TRastrumMViewButton;
    auto* g = GetGlobalSettings();
    auto plain = TRastrumMView::Create();
    auto folder = TRastrumFolderMView::Create();
    // Columns and MultiSelect are properties of the view and not of the button set; the filler
    // reads them to decide on 3002 and 3000.
    struct TCase {
        const char* Name;
        TRSCustomMView* View;
        TRastrumMViewButtons Buttons;
        bool Columns, MultiSelect;
        V Expected;
    } cases[] = {
        {"view default", plain.get(), g->MViewDefaultPopupMenu(), false, false, V{"3001>", "3004>", "-"}},
        {"view default, columns", plain.get(), g->MViewDefaultPopupMenu(), true, false,
         V{"3001>", "3002>", "3004>", "-"}},
        {"view selection", plain.get(), g->MViewSelectionPopupMenu(), false, false,
         V{"3005", "-", "3006", "3007", "-"}},
        {"view selection, multi", plain.get(), g->MViewSelectionPopupMenu(), false, true,
         V{"3000", "-", "3005", "-", "3006", "3007", "-"}},
        {"folder default", folder.get(), g->FolderMViewDefaultPopupMenu(), false, false,
         V{"3001>", "3004>", "-", "4000", "-", "4003", "-", "4004", "-"}},
        {"folder selection", folder.get(), g->FolderMViewSelectionPopupMenu(), false, false,
         V{"4005", "4006", "3005", "-", "3006", "3007", "-", "4007", "4008", "4009", "-", "4014", "-"}},
        {"folder set in a plain view", plain.get(), g->FolderMViewSelectionPopupMenu(), false, false,
         V{"3005", "-", "3006", "3007", "-"}},
        {"view style with other", plain.get(), TRastrumMViewButtons{B::imbViewStyle, B::imbViewOther}, false,
         false, V{"3001>", "-"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share two views, so both properties are set every time. Otherwise the column
        // style of one case would leak into the next.
        c.View->SetStyle(c.Columns ? TRSMStyle::rsmsColumns : TRSMStyle::rsmsFlat);
        c.View->SetEnableMultiSelect(c.MultiSelect);
        TPopupMenu menu;
        FillMViewActionPopupMenu(menu, *c.View, c.Buttons, 12000);
        EXPECT_EQ(Ids(menu), c.Expected);
    }
    // The members of the sub-menus, and the verbs and columns passed with the class.
    TPopupMenu menu;
    // On its own row in the table the second button seemed to add nothing; its effect is inside
    // the 3001 sub-menu, checked here.
    FillMViewActionPopupMenu(menu, *plain, TRastrumMViewButtons{B::imbViewStyle, B::imbViewOther}, 12000);
    const TMenuItem* style = ById(menu, 3001);
    // Five styles, a separator at index 5 and the show-text toggle at index 6 make seven.
    ASSERT_EQ(style->Count(), 7);
    EXPECT_TRUE(style->Items(5)->IsLine());
    EXPECT_NE(dynamic_cast<TRastrumMViewShowText*>(style->Items(6)->Components(0)), nullptr);
    EXPECT_EQ(style->Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_View));
    // The column sub-menu appears only in the column style, so without this line ById would return
    // null below.
    plain->SetStyle(TRSMStyle::rsmsColumns);
    FillMViewActionPopupMenu(menu, *plain, TRastrumMViewButtons{B::imbViewColumns}, 12000);
    ASSERT_EQ(ById(menu, 3002)->Count(), 8);
    // Eight members share one class and differ by the column passed to them. Index 4 is taken as a
    // sample and must be the file size, with a caption to match.
    const auto* column = dynamic_cast<TRastrumMViewShowColumn*>(ById(menu, 3002)->Items(4)->Components(0));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->Column(), TRSRastrumMViewDefaultText::rsdtFileSize);
    EXPECT_EQ(ById(menu, 3002)->Items(4)->Caption(), column->Caption());
    // One action class serves several items here, so the class alone proves little: 4002 and 4006
    // must also carry the right verb, explore and edit.
    FillMViewActionPopupMenu(menu, *folder, TRastrumMViewButtons{B::imbFileExecute, B::imbFolderOpen}, 12003);
    const auto* explore = dynamic_cast<TRSFolderMViewExecuteFolder*>(ById(menu, 4002)->Components(0));
    ASSERT_NE(explore, nullptr);
    EXPECT_EQ(explore->Verb(), TShellExecuteVerb::sevExplore);
    const auto* edit = dynamic_cast<TRSFolderMViewExecuteSelectedFile*>(ById(menu, 4006)->Components(0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Verb(), TShellExecuteVerb::sevEdit);
}

// With the library's own sources only (no stand-ins), the menus of a thumbnail view, a folder
// view and an image view hold the real actions: each item its class, each sub-menu the
// toolbar's drop-down group, the editing commands saving to the file.
template <class T> bool Is(const TComponent* C) {
    // A null component gives false. Each instance is a plain function, so its address can be
    // stored in the test table below.
    return dynamic_cast<const T*>(C) != nullptr;
}
// A member made by a family of this library (the stand-ins and placeholders are bare actions).
bool IsRealAction(const TMenuItem& Item) {
    // An item without components, such as a separator, counts as not real instead of being read
    // out of range.
    const TComponent* c = Item.ComponentCount() > 0 ? Item.Components(0) : nullptr;
    return c && dynamic_cast<const TAction*>(c) && typeid(*c) != typeid(TAction) && !Item.Caption().empty();
}

TEST_F(ViewPopupMenu, DefaultSourcesMakeRealActions) {
    using B = TRastrumMViewButton;
    SetPopupMenuSources({});
    auto* g = GetGlobalSettings();
    auto plain = TRastrumMView::Create();
    auto folder = TRastrumFolderMView::Create();
    // Select All, 3000, is left out unless the view allows multiple selection.
    plain->SetEnableMultiSelect(true);
    struct TItem {
        int32_t ID;
        // A pointer to one instance of Is, so that each row can name the class it wants.
        bool (*IsClass)(const TComponent*);
        bool AutoSave;
    };
    struct TCase {
        const char* Name;
        TRSCustomMView* View;
        TRastrumMViewButtons Buttons;
        std::vector<TItem> Items;
    } cases[] = {
        {"thumbnail view, selection",
         plain.get(),
         g->MViewSelectionPopupMenu() + TRastrumMViewButtons{B::imbImageFlip, B::imbImageEditDialogPreview,
                                                             B::imbImageImageColorPreview},
         {{3000, Is<TRastrumMViewSelectAll>, false},
          {3005, Is<TRastrumMViewDoPrintPreviewDialog>, false},
          {3006, Is<TRastrumMViewRotateLeft>, true},
          {3007, Is<TRastrumMViewRotateRight>, true},
          {3008, Is<TRastrumMViewFlipHorizontal>, true},
          {3009, Is<TRastrumMViewFlipVertical>, true},
          {3010, Is<TRastrumMViewDoEditPreviews>, true},
          {3011, Is<TRastrumMViewDoAdjustPreviews>, true},
          {3012, Is<TRastrumMViewDoEffectPreviews>, true}}},
        {"folder view, default",
         folder.get(),
         g->FolderMViewDefaultPopupMenu() + TRastrumMViewButtons{B::imbFolderOpen},
         {{4000, Is<TRSFolderMViewRefreshFileList>, false},
          {4001, Is<TRSFolderMViewOpenParentFolder>, false},
          {4002, Is<TRSFolderMViewExecuteFolder>, false},
          {4003, Is<TRSFolderMViewCreateNewFolder>, false},
          {4004, Is<TRSFolderMViewExecuteFolder>, false}}},
        {"folder view, selection",
         folder.get(),
         g->FolderMViewSelectionPopupMenu() + TRastrumMViewButtons{B::imbFileEdit},
         {{4005, Is<TRSFolderMViewExecuteSelectedFile>, false},
          {4006, Is<TRSFolderMViewExecuteSelectedFile>, false},
          {4007, Is<TRSFolderMViewCutSelectedFilesToClipboard>, false},
          {4008, Is<TRSFolderMViewCopySelectedFilesToClipboard>, false},
          {4009, Is<TRSFolderMViewPasteFilesFromClipboard>, false},
          {4010, Is<TRSFolderMViewMoveSelectedFilesToFolder>, false},
          {4011, Is<TRSFolderMViewCopySelectedFilesToFolder>, false},
          {4012, Is<TRSFolderMViewDeleteSelectedFilesFromFolder>, false},
          {4013, Is<TRSFolderMViewRenameSelectedFile>, false},
          {4014, Is<TRSFolderMViewExecuteSelectedFile>, false}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPopupMenu menu;
        FillMViewActionPopupMenu(menu, *c.View, c.Buttons, 12000);
        for (const TItem& want : c.Items) {
            SCOPED_TRACE(want.ID);
            const TMenuItem* item = ById(menu, want.ID);
            ASSERT_NE(item, nullptr);
            // Stops the test here on failure, because the lines below use the component directly.
            ASSERT_TRUE(IsRealAction(*item));
            EXPECT_TRUE(want.IsClass(item->Components(0)));
            // For an action that is no TRastrumMViewProcAction the left side is false, so a false
            // in the table covers both "does not save" and "has no such setting".
            const auto* proc = dynamic_cast<const TRastrumMViewProcAction*>(item->Components(0));
            EXPECT_EQ(proc && proc->AutoSaveChanges(), want.AutoSave);
        }
    }
    // The sub-menus of the thumbnail views: every member a real action.
    folder->SetStyle(TRSMStyle::rsmsColumns);
    TPopupMenu menu;
    FillMViewActionPopupMenu(
        menu, *folder,
        TRastrumMViewButtons{B::imbViewStyle, B::imbViewOther, B::imbViewColumns, B::imbSorting}, 12002);
    // Seven is five styles, a separator and show text; eight is the columns; six is the sort keys.
    // Group 3002 is there because the folder view was just put into the column style.
    for (const auto& [id, count] : {std::pair{3001, 7}, std::pair{3002, 8}, std::pair{3004, 6}}) {
        SCOPED_TRACE(id);
        const TMenuItem* sub = ById(menu, id);
        ASSERT_NE(sub, nullptr);
        ASSERT_EQ(sub->Count(), count);
        for (int32_t i = 0; i < sub->Count(); ++i)
            EXPECT_TRUE(sub->Items(i)->IsLine() || IsRealAction(*sub->Items(i))) << i;
    }
    // The DLL-mode link binds the view-style family to the view and leaves the others alone.
    TRastrumMViewStyleShowThumbs thumbs;
    // The result says whether the link was made. True goes with a view set on the action; false
    // must leave its view null, as the sort and refresh actions show.
    EXPECT_TRUE(PopupMenuSources().LinkMViewAction(thumbs, *folder));
    EXPECT_EQ(thumbs.RastrumMView(), folder.get());
    TRastrumMViewSortByFilename sort;
    EXPECT_FALSE(PopupMenuSources().LinkMViewAction(sort, *folder));
    EXPECT_EQ(sort.RastrumMView(), nullptr);
    TRSFolderMViewRefreshFileList refresh;
    EXPECT_FALSE(PopupMenuSources().LinkMViewAction(refresh, *folder));
    EXPECT_EQ(refresh.RastrumFolderMView(), nullptr);

    // The image view's menu: the viewing set, and every drop-down group as the toolbar lists it.
    auto v = View();
    // Puts an image layer above the background and makes it current, so the layer groups below
    // have a layer to work on.
    v->LayersInsert(1, TRSLayerKind::rslkImage, 10, 10, 40, 30);
    v->SetLayersCurrentEx(1, false, true, true);
    FillViewPopupMenu(menu, *v, ViewPopupMenuButtons(TRSViewMode::rsvViewing), 11000);
    for (int32_t id : {1007, 1009, 1010, 1011}) {
        SCOPED_TRACE(id);
        ASSERT_NE(ById(menu, id), nullptr);
        EXPECT_TRUE(Is<TBaseRastrumViewAction>(ById(menu, id)->Components(0)));
    }
    using VB = TRastrumViewButton;
    FillViewPopupMenu(menu, *v,
                      TRastrumViewButtons{VB::ivbMouseSelect, VB::ivbMouseMeasure, VB::ivbMouseLayerEditing,
                                          VB::ivbImageEditTools, VB::ivbLayersEdit,
                                          VB::ivbLayersMoveAndAlign},
                      11002);
    for (int32_t id : {1016, 1017, 1019, 1041, 2003, 2048, 2053}) {
        SCOPED_TRACE(id);
        const TMenuItem* sub = ById(menu, id);
        ASSERT_NE(sub, nullptr);
        // The expected members come from the toolbar's own catalogue, so the menu and the
        // drop-down button are held to one list. The count, the places of the separators and the
        // kind of each member are compared.
        const auto group = RSDropDownGroup(id, DEVaroruAvailable(false));
        ASSERT_EQ(sub->Count(), static_cast<int32_t>(group.size()));
        for (int32_t i = 0; i < sub->Count(); ++i) {
            EXPECT_EQ(sub->Items(i)->IsLine(), group[static_cast<size_t>(i)].IsSeparator()) << i;
            EXPECT_TRUE(sub->Items(i)->IsLine() || IsRealAction(*sub->Items(i))) << i;
        }
    }
}

// The layer items follow the kind of the first selected layer; Arrange needs a current layer
// above the background (above the first layer for a layer that is no image), Move two selected.
TEST_F(ViewPopupMenu, LayerItemsFollowTheSelectedLayer) {
    using B = TRastrumViewButton;
    const TRastrumViewButtons buttons{B::ivbLayersFont, B::ivbLayersProps, B::ivbLayersSize,
                                      B::ivbLayersMoveAndAlign};
    // One layer of each kind at indexes 1 to 4, so the current index alone selects the kind under
    // test.
    auto v = View();
    v->LayersInsert(1, TRSLayerKind::rslkImage, 10, 10, 40, 30);
    v->LayersInsert(2, TRSLayerKind::rslkShape, 20, 20, 40, 30);
    v->LayersInsert(3, TRSLayerKind::rslkLine, 30, 30, 40, 30);
    v->LayersInsert(4, TRSLayerKind::rslkText, 40, 40, 40, 30);
    struct TCase {
        int32_t Current;
        V Expected;
    } cases[] = {
        {1, V{"2040", "-", "2024", "2022", "-", "2048", "2053", "-"}},
        {2, V{"2024", "2022", "-", "2048", "2053", "-"}},
        {3, V{"2025", "-", "2036", "2037", "2038", "2039", "2045", "2046", "-", "2024", "-", "2048", "2053",
              "-"}},
        {4, V{"2025", "-", "2036", "-", "2023", "2024", "-", "2048", "2053", "-"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Current);
        // Leaves only this layer selected, which the disabled 2053 below depends on.
        v->SetLayersCurrentEx(c.Current, false, true, true);
        TPopupMenu menu;
        FillViewPopupMenu(menu, *v, buttons, 11004);
        EXPECT_EQ(Ids(menu), c.Expected);
        // All four cases have a current layer high enough for Arrange, while a single selected
        // layer is too few for Move. Both items stay in the menu; only their enabled state
        // differs.
        EXPECT_TRUE(ById(menu, 2048)->Enabled());
        EXPECT_FALSE(ById(menu, 2053)->Enabled());
    }
    // Layer 4 is still current and selected from the last round, so adding layer 2 makes two. The
    // menu is filled anew because the enabled state is settled during filling.
    v->GetLayer(2)->SetSelected(true);
    TPopupMenu menu;
    FillViewPopupMenu(menu, *v, buttons, 11004);
    EXPECT_TRUE(ById(menu, 2053)->Enabled());
}

// The layer list's menus with the default sets; in DLL mode its image-view actions work on the
// attached view.
TEST_F(ViewPopupMenu, LayerListMenus) {
    auto* g = GetGlobalSettings();
    auto v = View();
    auto list = TRastrumMView::Create();
    // The list works on the layers of another view, so that view has to be attached before the
    // menus are filled.
    list->SetAttachedRastrumView(v.get());
    TPopupMenu menu;
    FillLayerMViewPopupMenu(menu, *list, g->LayerMViewDefaultPopupMenu(), 12004);
    EXPECT_EQ(Ids(menu), (V{"3001>", "5000", "5001", "5002", "-", "5010", "5011"}));
    FillLayerMViewPopupMenu(menu, *list, g->LayerMViewSelectionPopupMenu(), 12005);
    EXPECT_EQ(Ids(menu), (V{"5003", "5004", "5005", "-", "5006", "5007", "-", "5008", "-", "5009", "-"}));

    g->SetEnableDLLMode(true);
    // Filled again because the actions made before the switch carry no link to the view.
    FillLayerMViewPopupMenu(menu, *list, g->LayerMViewDefaultPopupMenu(), 12004);
    auto* merge = dynamic_cast<TBaseRastrumViewAction*>(ById(menu, 5001)->Components(0));
    ASSERT_NE(merge, nullptr);
    // The action is bound to the attached image view and not to the list whose menu it is in.
    EXPECT_EQ(merge->RastrumView(), v.get());
    list->SetAttachedRastrumView(nullptr);
}

// A thumbnail view right-clicked again and again through the installed filler keeps one menu's
// actions alive.
TEST_F(ViewPopupMenu, MultiImageViewRightClickedAgainAndAgain) {
    InstallDefaultPopupMenus();
    auto mview = TRastrumMView::Create();
    mview->SetBounds(0, 0, 300, 200);
    // Only the default mode is switched on, and the view has nothing selected, so each popup uses
    // the default set.
    mview->SetPopupMenus(TRSMPopupModes{TRSMPopupMode::impDefault});
    mview->Show();
    ProcessGuiEvents(30);
    const auto live = [] { return ActionDispatcher::Instance().Actions().size(); };
    // The events are already handled at this point, so the difference below counts the menu's own
    // actions.
    const size_t before = live();
    mview->SendContextPopup(TPoint{10, 10});
    ASSERT_NE(mview->AutoPopupMenu(), nullptr);
    EXPECT_EQ(Ids(*mview->AutoPopupMenu()), (V{"3001>", "3004>", "-"}));
    const size_t one = live();
    EXPECT_EQ(one - before, 11u); // five styles and six sort keys
    for (int i = 0; i < 200; ++i) {
        mview->AutoPopupMenu()->CloseMenu();
        mview->SendContextPopup(TPoint{10, 10});
    }
    mview->AutoPopupMenu()->CloseMenu();
    // The expected count is one menu's worth and not the baseline, since the last menu keeps its
    // actions after it is closed.
    EXPECT_EQ(live(), one);
}

} // namespace rs::test::popupmenus_test
