// How a command reaches its surfaces: every entry of the toolbars' and context menus' layouts
// names a class that can be made and a registered row; a command added through a presented command
// and one layout entry alone shows as a toolbar button and a menu item that run it; every
// family's table refuses a class it does not list with one text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "forms.h"
#include "menus.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rscommands.h"
#include "rsdialogcommands.h"
#include "rslayercommands.h"
#include "rslayerpropcommands.h"
#include "rsmviewcommands.h"
#include "rspdfviewer.h"
#include "rsproc_register.h"
#include "rsproccommands.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsviewcommands.h"
#include "rsviewtools_keys.h"
#include "rsviewtools_modes.h"
#include "rsviewtools_register.h"
#include "rsxactions.h"
#include "rsxactions_richedit.h"
#include "rsxactions_view.h"
#include "rsxactionsfolder.h"
#include "rsxactionslayers.h"
#include "rsxactionslayers_props.h"
#include "rsxactionsmulti.h"
#include "rsxcommandlayout.h"
#include "rsxpopupmenus.h"
#include "rsxrichedit_commands.h"
#include "rsxtoolbars.h"
#include "rsxtoolbars_catalogue.h"
#include "toolbar_button_of.h"

namespace rs {
namespace command_layout_test {

using B = TRastrumViewButton;

// The row a made action runs ("" when the action is of no family of this library).
std::string RowOf(TAction& A) {
    if (auto* v = dynamic_cast<TBaseRSViewAction*>(&A))
        return v->Def() != nullptr ? v->Def()->Command : "";
    if (auto* r = dynamic_cast<TBaseRSRichEditAction*>(&A))
        return r->Def() != nullptr ? r->Def()->Command : "";
    if (auto* m = dynamic_cast<TBaseRastrumMViewAction*>(&A))
        return m->CommandName();
    if (auto* f = dynamic_cast<TBaseRSFolderMViewAction*>(&A))
        return f->Def() != nullptr ? f->Def()->Action.Command : "";
    return "";
}

class CommandLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterProcessingUnit();
        RegisterViewTools();
        started = std::make_unique<TRSStaticUnitsScope>();
        EnsureGuiApplication();
        for (const auto& reg : {RegisterViewCommands, RegisterLayerCommands, RegisterLayerPropertyCommands,
                                RegisterRichEditCommands, RegisterMViewCommands, RegisterPdfViewerCommands,
                                RegisterProcessingCommands, RegisterProcessingEditCommands,
                                RegisterDialogCommands, RegisterViewModeCommands, RegisterViewToolCommands})
            reg();
    }
    void TearDown() override { started.reset(); }
    std::unique_ptr<TRSStaticUnitsScope> started;
};

// The classes an action or sub-menu entry names: its own, its members', or those of the
// drop-down group it shows.
std::vector<std::string> ClassesOf(const TRSLayoutEntry& E) {
    std::vector<std::string> r;
    if (E.Kind == TRSLayoutKind::lkAction)
        r.emplace_back(E.Command);
    else if (!E.Members.empty())
        r.assign(E.Members.begin(), E.Members.end());
    else
        r = PopupMenuSources().GroupMembers(E.ID);
    std::erase(r, std::string("-"));
    return r;
}

TEST_F(CommandLayout, EveryEntryNamesAClassThatCanBeMadeAndARegisteredRow) {
    using enum TRSSurface;
    TComponent owner;
    const auto creators = StandardToolbarActionCreators();
    // The layer list's own columns: the thumbnail view's registry has column rows for the file
    // columns only, so these items run no row (a known gap, not a layout fault).
    const std::vector<std::string> kNoRowYet = {"TRastrumMViewShowColumn:rsdtLayerNameKind",
                                                "TRastrumMViewShowColumn:rsdtLayerDescription",
                                                "TRastrumMViewShowColumn:rsdtLayerSizeAndPos"};
    const auto rowIsRegistered = [&](TComponent* C, const std::string& Name) {
        auto* a = dynamic_cast<TAction*>(C);
        ASSERT_NE(a, nullptr) << Name << " makes no action";
        if (std::find(kNoRowYet.begin(), kNoRowYet.end(), Name) != kNoRowYet.end())
            return;
        const std::string row = RowOf(*a);
        EXPECT_NE(Commands().Find(row), nullptr)
            << Name << " runs row \"" << row << "\", which is not registered";
    };
    size_t checked = 0;
    for (const auto& layout : {RSViewLayout(), RSRichEditToolbarLayout(), RSEditMenuLayout(),
                               RSMViewMenuLayout(), RSLayerListMenuLayout()})
        for (const TRSLayoutEntry* e : LayoutActionEntries(layout)) {
            const std::vector<std::string> classes = ClassesOf(*e);
            // The rich-text toolbar's alignment drop-down lists the alignments itself
            // (RSFillAlignmentMenu), no actions.
            EXPECT_TRUE(!classes.empty() || e->ID == RSButtonID::RichEditAlignment)
                << "entry " << e->ID << " shows nothing";
            const bool bar = e->Surfaces.Contains(sfViewToolbar) || e->Surfaces.Contains(sfRichEditToolbar);
            const bool menu = !(e->Surfaces - TRSSurfaces{sfViewToolbar, sfRichEditToolbar}).Empty();
            for (const std::string& name : classes) {
                ++checked;
                if (bar) {
                    const auto it = creators.find(name);
                    ASSERT_NE(it, creators.end())
                        << "a toolbar entry " << e->ID << " names " << name << ", which no creator makes";
                    rowIsRegistered(it->second(&owner, nullptr).get(), name);
                }
                if (menu) {
                    std::unique_ptr<TAction> a = PopupMenuSources().CreateAction(name, &owner);
                    ASSERT_NE(a, nullptr)
                        << "a menu entry " << e->ID << " names " << name << ", which cannot be made";
                    rowIsRegistered(a.get(), name);
                }
            }
        }
    EXPECT_GT(checked, 200u);
}

// ---- a command added through the tables alone

int gStamps = 0;

struct Window {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    std::unique_ptr<TRastrumView> View = test::OffscreenView(320, 200);
    std::unique_ptr<TRastrumViewToolbar> Bar;
    Window() {
        Form->SetBounds(0, 0, 900, 300);
        View->SetParent(Form.get());
        View->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
        View->Update();
        Form->Show();
        Bar = std::make_unique<TRastrumViewToolbar>(Form.get());
        Bar->SetParent(Form.get());
        Application().SetMainForm(Form.get());
    }
    ~Window() {
        Application().SetMainForm(nullptr);
        Bar.reset();
        View.reset();
    }
    TToolButton* Button(int32_t ID) const { return test::ToolbarButtonOf(*Bar, ID); }
};

TMenuItem* ItemOf(TPopupMenu& Menu, int32_t ID) {
    for (int32_t i = 0; i < Menu.Items().Count(); ++i)
        if (!Menu.Items().Items(i)->IsLine() && Menu.Items().Items(i)->Tag() == ID)
            return Menu.Items().Items(i);
    return nullptr;
}

TEST_F(CommandLayout, ACommandAddedThroughAPresentationAndOneLayoutEntryShowsOnTheToolbarAndTheMenu) {
    gStamps = 0;
    // The first place: the command with its presentation (the row reads its words from it).
    TRSPresentedCommand c;
    c.Presentation = {"TLayoutTestStamp",
                      "layouttest.Stamp",
                      TMsgLanguageWords::RSMSG_PREVIEW,
                      TMsgLanguageWords::RSMSG_RESULT,
                      true,
                      42,
                      TRSActionType::rsaButton,
                      {TRSActionProperty::iapRequiresImage},
                      0};
    c.Execute = [](TRSCommandContext& C) {
        gStamps += dynamic_cast<TRastrumView*>(C.Target) != nullptr ? 1 : 0;
        return true;
    };
    RSRegisterPresentedCommand(std::move(c));
    // The second place: where it shows.
    TRSLayoutEntry e;
    e.Kind = TRSLayoutKind::lkAction;
    e.Group = static_cast<int32_t>(B::ivbImageZoom);
    e.ID = 7001;
    e.Command = "TLayoutTestStamp";
    e.Picture = 2027;
    e.Surfaces = {TRSSurface::sfViewToolbar, TRSSurface::sfViewMenu};
    RSAddLayoutEntry(e);
    struct Cleanup {
        ~Cleanup() {
            RSRemoveLayoutEntries("TLayoutTestStamp");
            RSUnregisterPresentedCommand("TLayoutTestStamp");
        }
    } cleanup;

    const TRSCommand* row = Commands().Find("layouttest.Stamp");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->CaptionText(), GetMsgWord(TMsgLanguageWords::RSMSG_PREVIEW));
    EXPECT_EQ(row->Hint, GetMsgWord(TMsgLanguageWords::RSMSG_RESULT));

    Window w;
    w.Bar->SetButtons({B::ivbImageZoom, B::ivbImageEditUndo});
    TToolButton* button = w.Button(7001);
    ASSERT_NE(button, nullptr) << "no toolbar button";
    // At the right end, after a separator.
    const std::vector<int32_t> ids = w.Bar->ControlIDs();
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids.back(), 7001);
    EXPECT_EQ(ids[ids.size() - 2], 0);
    button->Click();
    EXPECT_EQ(gStamps, 1);

    TPopupMenu menu(nullptr);
    FillViewPopupMenu(menu, *w.View, {B::ivbImageZoom}, 11000);
    TMenuItem* item = ItemOf(menu, 7001);
    ASSERT_NE(item, nullptr) << "no menu item";
    EXPECT_EQ(item->Caption(), GetMsgWord(TMsgLanguageWords::RSMSG_PREVIEW) + "...");
    EXPECT_TRUE(item->Enabled());
    EXPECT_EQ(item->ImageIndex(), 2027 - RSFirstButtonImage);
    int32_t at = 0;
    while (menu.Items().Items(at) != item)
        ++at;
    ASSERT_GT(at, 0);
    EXPECT_TRUE(menu.Items().Items(at - 1)->IsLine());
    item->Click();
    EXPECT_EQ(gStamps, 2);

    // A menu whose groups leave its group out is as if the entry were not there; a removed entry
    // shows nowhere.
    const auto captions = [&](TRastrumViewButtons Groups) {
        FillViewPopupMenu(menu, *w.View, Groups, 11000);
        std::vector<std::string> r;
        for (int32_t i = 0; i < menu.Items().Count(); ++i)
            r.push_back(menu.Items().Items(i)->Caption());
        return r;
    };
    const std::vector<std::string> withEntry = captions({B::ivbImageClipboard});
    RSRemoveLayoutEntries("TLayoutTestStamp");
    EXPECT_EQ(captions({B::ivbImageClipboard}), withEntry);
    FillViewPopupMenu(menu, *w.View, {B::ivbImageZoom}, 11000);
    EXPECT_EQ(ItemOf(menu, 7001), nullptr);
    w.Bar->SetButtons({B::ivbImageZoom});
    EXPECT_EQ(w.Button(7001), nullptr);
}

TEST(CommandLayoutTables, EveryFamilyRefusesAnUnknownClassWithOneText) {
    const struct {
        const char* Family;
        std::function<void(const char*)> Find;
    } kFamilies[] = {
        {"view", [](const char* N) { FindActionDef(ViewActionDefs(), N); }},
        {"layer", [](const char* N) { FindLayerActionDef(N); }},
        {"layer property", [](const char* N) { FindLayerPropActionDef(N); }},
        {"thumbnail", [](const char* N) { FindMViewActionDef(N); }},
        {"folder", [](const char* N) { FindFolderActionDef(N); }},
    };
    for (const auto& f : kFamilies) {
        try {
            f.Find("TNoSuchAction");
            ADD_FAILURE() << f.Family << ": an unknown class was found";
        } catch (const ERSException& e) {
            EXPECT_EQ(std::string(e.what()), "No action named TNoSuchAction") << f.Family;
        }
        // A listed class of another family is unknown too.
        EXPECT_THROW(f.Find("TRSRichEditBold"), ERSException) << f.Family;
    }
}

} // namespace command_layout_test
} // namespace rs
