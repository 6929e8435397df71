// The self-building toolbar on real views: the rebuild follows the catalogue and the
// application's events, sizes follow the resolution, a burst of changes costs one rebuild,
// a toolbar on a hidden form waits until it is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "forms.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rscommands.h"
#include "rssettings.h"
#include "rsviewtools_register.h"
#include "rsxactions.h"
#include "rsxrichedit.h"
#include "rsxtoolbars.h"

namespace toolbars_test {

using namespace rs;
using B = TRastrumViewButton;

// Every catalogue class gets a stand-in action for the test's life (the classes that have a
// creator of their own keep it).
class StandInActions {
  public:
    StandInActions() : fNames(RSToolbarActionsWithoutCreator()) {
        for (const auto& n : fNames)
            RSRegisterToolbarAction(n, [](TComponent* Owner, const TRSCatalogueItem*) {
                return std::make_unique<TComponent>(Owner);
            });
    }
    ~StandInActions() {
        for (const auto& n : fNames)
            RSRegisterToolbarAction(n, {});
    }

  private:
    std::vector<std::string> fNames;
};

// A shown form with a view and a toolbar owned by the form (so it finds the view itself).
struct Window {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    std::unique_ptr<TRastrumView> View = test::OffscreenView(320, 200);
    std::unique_ptr<TRastrumViewToolbar> Bar;
    explicit Window(bool Shown = true) {
        Form->SetBounds(0, 0, 900, 300);
        View->SetParent(Form.get());
        if (Shown)
            Form->Show();
        Bar = std::make_unique<TRastrumViewToolbar>(Form.get());
        Bar->SetParent(Form.get());
    }
    ~Window() {
        Bar.reset();
        View.reset();
    }
};

std::string Joined(const std::vector<int32_t>& Ids) {
    std::string s;
    for (int32_t id : Ids)
        s += (s.empty() ? "" : " ") + (id == 0 ? std::string("|") : std::to_string(id));
    return s;
}

TEST(Toolbar, BuildsTheCatalogueOfItsModeAndAsksTheApplication) {
    StandInActions stand;
    Window w;
    EXPECT_EQ(
        Joined(w.Bar->ControlIDs()),
        "1000 1001 1002 | 1008 1009 1010 1011 | 1012 1013 1014 | 1015 1016 | 1020 1021 1022 1023 1024 1025 "
        "1026 | 1031 | 1035 1034 1039 1040 1036 1037 1042 1038 1041 1043 | 1044 1045");
    // Every control carries its ID as Tag, in display order.
    for (size_t i = 0; i < w.Bar->Layout().size(); ++i)
        EXPECT_EQ(w.Bar->LayoutControl(i)->Tag(), w.Bar->Layout()[i].ButtonID);
    EXPECT_EQ(w.Bar->ControlCount(), static_cast<int32_t>(w.Bar->Layout().size()));

    // The toolbar's handler, then the settings' one, with the toolbar ID of the mode.
    std::vector<int32_t> toolbarIds;
    w.Bar->OnAddButton = [&](TObject* Sender, int32_t ToolbarID, int32_t ButtonID, bool& Include) {
        EXPECT_EQ(Sender, w.Bar.get());
        toolbarIds.push_back(ToolbarID);
        if (ButtonID == 1012)
            Include = false;
    };
    GetGlobalSettings()->OnAddToolbarButton = [&](TObject*, int32_t, int32_t ButtonID, bool& Include) {
        if (ButtonID >= 1044)
            Include = false;
    };
    w.Bar->SetButtonMode(TRSViewMode::rsvSelection);
    ProcessGuiEvents(400);
    GetGlobalSettings()->OnAddToolbarButton = nullptr;
    EXPECT_EQ(Joined(w.Bar->ControlIDs()), "1013 1014 | 1025 1026 | 1031");
    ASSERT_FALSE(toolbarIds.empty());
    for (int32_t id : toolbarIds)
        EXPECT_EQ(id, RSViewToolbarIDBase + static_cast<int32_t>(TRSViewMode::rsvSelection));
    // Refusing its group's buttons, and the next rebuild brings Cut back.
    w.Bar->OnAddButton = nullptr;
    w.Bar->SetButtons({B::ivbImageClipboard, B::ivbImageEditUndo});
    EXPECT_EQ(Joined(w.Bar->ControlIDs()), "1012 1013 1014 | 1044 1045");
}

TEST(Toolbar, ButtonsWithoutAnActionClassAreLeftOutAndListed) {
    // Without creators only the drop-down buttons and painted controls remain.
    const auto missing = RSToolbarActionsWithoutCreator();
    std::string list;
    for (const auto& m : missing)
        list += " " + m;
    ::testing::Test::RecordProperty("without_creator", list);
    std::cout << "action classes without a creator (" << missing.size() << "):" << list << "\n";
    Window w;
    for (const auto& s : w.Bar->Layout())
        EXPECT_TRUE(s.Kind != TRSToolbarSlotKind::tskAction || RSToolbarActionRegistered(s.Item->ClassName))
            << s.ButtonID;
    for (const char* name : {"TRastrumViewUndo", "TRSRichEditBold", "TRastrumViewMouseSelectLasso"}) {
        if (!RSToolbarActionRegistered(name)) {
            EXPECT_NE(std::find(missing.begin(), missing.end(), name), missing.end()) << name;
        }
    }
}

TEST(Toolbar, PicturesAndButtonHeightFollowTheResolution) {
    StandInActions stand;
    struct Case {
        int32_t Ppi;
        bool AutoScale;
        double Scaling;
        int32_t Image, Height;
    };
    for (const Case& c :
         {Case{96, true, 1.0, 24, 30}, Case{144, true, 1.0, 36, 33}, Case{144, false, 1.0, 24, 30},
          Case{120, true, 1.0, 30, 32}, Case{96, true, 2.0, 48, 36}}) {
        Window w;
        w.Bar->ScaleForPPI(c.Ppi);
        w.Bar->SetAutoScale(!c.AutoScale); // a change, so that the setter rebuilds
        w.Bar->SetAutoScale(c.AutoScale);
        w.Bar->SetScaling(c.Scaling);
        ProcessGuiEvents(300);
        ASSERT_NE(w.Bar->ImageList(), nullptr);
        EXPECT_EQ(w.Bar->ImageList()->Width(), c.Image) << c.Ppi << " " << c.AutoScale;
        EXPECT_EQ(w.Bar->ImageList()->Count(), 133);
        EXPECT_EQ(w.Bar->ButtonHeight(), c.Height) << c.Ppi << " " << c.AutoScale;
        EXPECT_EQ(w.Bar->Height(), c.Height);
    }
    // Rounding halves to the even neighbour.
    EXPECT_EQ(RSToolbarButtonHeight(1.25), 32); // 31.5
    EXPECT_EQ(RSToolbarButtonHeight(0.75), 28); // 28.5
    EXPECT_EQ(RSToolbarImageSize(1.0625), 26);  // 25.5
}

TEST(Toolbar, ABurstOfChangesCostsOneRebuild) {
    StandInActions stand;
    Window w;
    ProcessGuiEvents(300);
    const int64_t before = w.Bar->RebuildCount();
    for (int i = 0; i < 50; ++i)
        w.Bar->SetButtonMode(i % 2 ? TRSViewMode::rsvLayerEditing : TRSViewMode::rsvViewing);
    for (int i = 0; i < 50; ++i)
        GetGlobalSettings()->UpdateToolbars(true);
    EXPECT_EQ(w.Bar->RebuildCount(), before);
    ProcessGuiEvents(600);
    EXPECT_EQ(w.Bar->RebuildCount(), before + 1);
    EXPECT_FALSE(w.Bar->UpdateTimer().Enabled());
    EXPECT_EQ(w.Bar->ControlIDs().front(), 2000) << "the last mode set (layer editing) shows";
}

TEST(Toolbar, OnAHiddenFormItWaitsUntilTheFormShows) {
    StandInActions stand;
    Window w(/*Shown=*/false);
    const int64_t built = w.Bar->RebuildCount();
    EXPECT_EQ(built, 1) << "getting a parent builds once";
    w.Bar->SetButtonMode(TRSViewMode::rsvViewing);
    ProcessGuiEvents(400);
    EXPECT_EQ(w.Bar->RebuildCount(), built);
    EXPECT_TRUE(w.Bar->UpdateTimer().Enabled()) << "the timer keeps asking";
    w.Form->Show();
    ProcessGuiEvents(400);
    EXPECT_EQ(w.Bar->RebuildCount(), built + 1);
    EXPECT_EQ(w.Bar->ControlIDs().front(), 1000);
    EXPECT_FALSE(w.Bar->UpdateTimer().Enabled());
}

TEST(Toolbar, LockedToolbarBuildsOnceWhenUnlocked) {
    StandInActions stand;
    Window w;
    const int64_t built = w.Bar->RebuildCount();
    w.Bar->SetLockUpdate(true);
    w.Bar->SetButtons({B::ivbImageEditUndo});
    w.Bar->SetWideToolbar(true);
    w.Bar->SetKeyboardShortcuts(false);
    ProcessGuiEvents(300);
    EXPECT_EQ(w.Bar->RebuildCount(), built);
    w.Bar->SetLockUpdate(false);
    EXPECT_EQ(w.Bar->RebuildCount(), built + 1);
    EXPECT_EQ(Joined(w.Bar->ControlIDs()), "1044 1045");
}

TEST(Toolbar, DropDownButtonsFollowAndSetTheViewsMouseMode) {
    using MI = TRSMouseInteractItems;
    RegisterViewTools(); // the measuring tools
    Window w;
    w.View->RSBitmap()->Allocate(320, 200, clWhite, 255);
    w.View->Update();
    w.Bar->SetButtons({B::ivbMouseSelect, B::ivbMouseMeasure, B::ivbLayersMoveAndAlign});
    ASSERT_EQ(Joined(w.Bar->ControlIDs()), "1016 1017 | 2048 2053");
    const auto button = [&](int32_t ID) {
        for (size_t i = 0; i < w.Bar->Layout().size(); ++i)
            if (w.Bar->Layout()[i].ButtonID == ID)
                return dynamic_cast<TToolButton*>(w.Bar->LayoutControl(i));
        return static_cast<TToolButton*>(nullptr);
    };
    std::vector<int32_t> executed;
    w.View->OnActionExecute = [&](TObject* Sender, TObject*, int32_t ID) {
        EXPECT_EQ(Sender, w.View.get());
        executed.push_back(ID);
    };
    // A mode set elsewhere shows on the next refresh.
    w.View->SetMouseInteractGeneral(TRSMouseInteract{MI::miMeasureRect});
    w.Bar->RefreshButtons(false);
    EXPECT_FALSE(button(1016)->Down());
    EXPECT_TRUE(button(1017)->Down());
    // The button part of the selection drop-down selects and tells the view.
    button(1016)->Click();
    EXPECT_TRUE(w.View->MouseInteractGeneral().Contains(MI::miSelect));
    EXPECT_EQ(executed, (std::vector<int32_t>{1016}));
    w.Bar->RefreshButtons(false);
    EXPECT_TRUE(button(1016)->Down());
    EXPECT_FALSE(button(1017)->Down());
    // Arranging needs two layers, moving two selected ones.
    EXPECT_FALSE(button(2048)->Enabled());
    EXPECT_FALSE(button(2053)->Enabled());
    w.View->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
    w.Bar->RefreshButtons(false);
    EXPECT_TRUE(button(2048)->Enabled());
    EXPECT_FALSE(button(2053)->Enabled());
    w.View->OnActionExecute = nullptr;
}

TEST(Toolbar, RichEditToolbarBuildsForARichEditAndWaitsForOne) {
    StandInActions stand;
    auto form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 900, 300);
    form->Show();
    auto bar = std::make_unique<TRSRichEditToolbar>(form.get());
    std::vector<int32_t> toolbarIds;
    bar->OnAddButton = [&](TObject*, int32_t ToolbarID, int32_t, bool&) { toolbarIds.push_back(ToolbarID); };
    bar->SetParent(form.get());
    EXPECT_TRUE(bar->ControlIDs().empty()) << "no editor, no rich-edit groups";
    EXPECT_TRUE(bar->WideToolbar());

    // A plain rich-text box is taken but asks for no rebuild; the components' editor does.
    auto plain = std::make_unique<TRichEditBox>();
    plain->SetParent(form.get());
    bar->SetAttachedRichEdit(plain.get());
    EXPECT_EQ(bar->AttachedRichEdit(), plain.get());
    EXPECT_FALSE(bar->UpdateTimer().Enabled());
    auto edit = std::make_unique<TRSRichEdit>();
    edit->SetParent(form.get());
    bar->SetAttachedRichEdit(edit.get());
    EXPECT_TRUE(bar->UpdateTimer().Enabled());
    ProcessGuiEvents(400);
    EXPECT_EQ(Joined(bar->ControlIDs()),
              "6005 6006 6007 6008 | 6009 6010 6011 | 6013 6015 6014 6016 | 6017 6018 | "
              "6030 6031 | 6020 6021 6022 6023 | 6025 6026 6027 6028 6029 6035");
    ASSERT_FALSE(toolbarIds.empty());
    for (int32_t id : toolbarIds)
        EXPECT_EQ(id, RSRichEditToolbarID);
    bar->SetWideToolbar(false);
    EXPECT_EQ(Joined(bar->ControlIDs()),
              "6005 6006 6007 6008 | 6009 6010 6011 6012 | 6017 6018 | 6030 6031 | 6020 "
              "6021 6022 6023 | 6025 6026 6027 6028 6029 6035");
    bar.reset();
    edit.reset();
    plain.reset();
}

TEST(Toolbar, FreedViewIsForgotten) {
    StandInActions stand;
    Window w;
    w.Bar->SetAttachedRastrumView(w.View.get());
    EXPECT_EQ(w.Bar->AttachedRastrumView(), w.View.get());
    w.View.reset();
    EXPECT_EQ(w.Bar->AttachedRastrumView(), nullptr);
    w.Bar->UpdateToolbar(true);
    ProcessGuiEvents(300); // nothing attached: the refresh waits, nothing breaks
    EXPECT_TRUE(w.Bar->UpdateTimer().Enabled());
}

// Rows the test's Undo, Redo and a mode run: counted, the mode's check read from a flag.
int gUndoRuns = 0;
bool gModeOn = false;
TComponent* gRunBy = nullptr;
constexpr TRSActionDef kDefs[] = {
    {"TRastrumViewUndo",
     "toolbartest.Undo",
     TMsgLanguageWords::RSMSG_PREVIEW,
     rsNoMsgWord,
     false,
     15,
     TRSActionType::rsaButton,
     {},
     0x405A},
    {"TRastrumViewRedo",
     "toolbartest.Undo",
     TMsgLanguageWords::RSMSG_PREVIEW,
     rsNoMsgWord,
     false,
     16,
     TRSActionType::rsaButton,
     {},
     0x4059},
    {"TRastrumViewMouseZoomAndScroll",
     "toolbartest.Mode",
     TMsgLanguageWords::RSMSG_PREVIEW,
     rsNoMsgWord,
     false,
     29,
     TRSActionType::rsaRadioButton,
     {},
     0},
};

class ToolbarActions : public ::testing::Test {
  protected:
    void SetUp() override {
        gUndoRuns = 0;
        gModeOn = false;
        TRSCommand undo;
        undo.Name = "toolbartest.Undo";
        undo.CaptionWord = TMsgLanguageWords::RSMSG_PREVIEW;
        undo.Enabled = [](const TRSCommandContext&) { return true; };
        undo.Execute = [](TRSCommandContext&) {
            ++gUndoRuns;
            return true;
        };
        Commands().Register(std::move(undo));
        TRSCommand mode;
        mode.Name = "toolbartest.Mode";
        mode.CaptionWord = TMsgLanguageWords::RSMSG_PREVIEW;
        mode.Enabled = [](const TRSCommandContext&) { return true; };
        mode.Checked = [](const TRSCommandContext&) { return gModeOn; };
        mode.Execute = [](TRSCommandContext&) {
            gModeOn = true;
            return true;
        };
        Commands().Register(std::move(mode));
        for (const TRSActionDef& d : kDefs)
            RSRegisterToolbarAction(d.ClassName, [&d](TComponent* Owner, const TRSCatalogueItem*) {
                auto a = std::make_unique<TRSTableViewAction>(Owner, d);
                a->OnUpdate = nullptr;
                return std::unique_ptr<TComponent>(std::move(a));
            });
    }
    void TearDown() override {
        for (const TRSActionDef& d : kDefs)
            RSRegisterToolbarAction(d.ClassName, {});
        Commands().Unregister("toolbartest.Undo");
        Commands().Unregister("toolbartest.Mode");
    }
    static TToolButton* ButtonOf(TCustomRastrumToolbar& Bar, int32_t ID) {
        for (size_t i = 0; i < Bar.Layout().size(); ++i)
            if (Bar.Layout()[i].ButtonID == ID)
                return dynamic_cast<TToolButton*>(Bar.LayoutControl(i));
        return nullptr;
    }
};

TEST_F(ToolbarActions, ButtonsShowTheirActionsAndShortcutsGoWhenAsked) {
    Window w;
    w.Bar->SetButtons({B::ivbImageEditUndo, B::ivbMouseZoomAndScroll});
    ASSERT_EQ(Joined(w.Bar->ControlIDs()), "1015 | 1044 1045");
    ASSERT_EQ(w.Bar->Actions().size(), 3u);
    std::vector<TShortCut> keys;
    std::vector<intptr_t> tags;
    for (const auto& c : w.Bar->Actions()) {
        auto* a = dynamic_cast<TAction*>(c.get());
        ASSERT_NE(a, nullptr);
        tags.push_back(a->Tag());
        keys.push_back(a->ShortCut());
    }
    EXPECT_EQ(tags, (std::vector<intptr_t>{1015, 1044, 1045}));
    EXPECT_EQ(keys, (std::vector<TShortCut>{0, 0x405A, 0x4059}));
    EXPECT_EQ(ButtonOf(*w.Bar, 1044)->ShortCutText(), "Ctrl+Z");

    w.Bar->SetKeyboardShortcuts(false);
    ASSERT_EQ(w.Bar->Actions().size(), 3u);
    for (const auto& c : w.Bar->Actions())
        EXPECT_EQ(dynamic_cast<TAction*>(c.get())->ShortCut(), 0) << c->Tag();
    EXPECT_EQ(ButtonOf(*w.Bar, 1044)->ShortCutText(), "");
}

TEST_F(ToolbarActions, ClickingAButtonRunsItsActionAndTheCheckFollowsTheView) {
    Window w;
    // The dispatch finds the view through the main window.
    Application().SetMainForm(w.Form.get());
    struct Reset {
        ~Reset() { Application().SetMainForm(nullptr); }
    } reset;
    w.Bar->SetButtons({B::ivbImageEditUndo, B::ivbMouseZoomAndScroll});
    TToolButton* undo = ButtonOf(*w.Bar, 1044);
    ASSERT_NE(undo, nullptr);
    undo->Click();
    EXPECT_EQ(gUndoRuns, 1);
    // The mode is set elsewhere (another toolbar, the view): the next update checks it here.
    TToolButton* mode = ButtonOf(*w.Bar, 1015);
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->Down());
    gModeOn = true;
    ActionDispatcher::Instance().UpdateAll();
    EXPECT_TRUE(mode->Down());
    gModeOn = false;
    ActionDispatcher::Instance().UpdateAll();
    EXPECT_FALSE(mode->Down());
}

// The toolbar's OnActionExecute and the settings' OnToolbarButtonExecute come before a button's
// action: answering Handled replaces the action's run; OnActionUpdate and OnToolbarButtonUpdate
// answering Handled keep the action from updating its state.
TEST_F(ToolbarActions, AHandledAnswerStopsTheActionFromRunningOrUpdating) {
    Window w;
    Application().SetMainForm(w.Form.get());
    struct Reset {
        ~Reset() {
            Application().SetMainForm(nullptr);
            GetGlobalSettings()->OnToolbarButtonExecute = nullptr;
        }
    } reset;
    w.Bar->SetButtons({B::ivbImageEditUndo, B::ivbMouseZoomAndScroll});
    std::vector<int32_t> asked;
    bool handled = true;
    w.Bar->OnActionExecute = [&](TObject* Sender, int32_t ID, bool& Handled) {
        EXPECT_NE(dynamic_cast<TAction*>(Sender), nullptr);
        asked.push_back(ID);
        Handled = handled;
    };
    TToolButton* undo = ButtonOf(*w.Bar, 1044);
    ASSERT_NE(undo, nullptr);
    undo->Click();
    EXPECT_EQ(gUndoRuns, 0);
    handled = false;
    undo->Click();
    EXPECT_EQ(gUndoRuns, 1);
    EXPECT_EQ(asked, (std::vector<int32_t>{1044, 1044}));
    // The settings' handler alone does it too.
    w.Bar->OnActionExecute = nullptr;
    GetGlobalSettings()->OnToolbarButtonExecute = [](TObject*, int32_t, bool& Handled) { Handled = true; };
    undo->Click();
    EXPECT_EQ(gUndoRuns, 1);

    // An update handled by the application leaves the mode button as it was.
    TToolButton* mode = ButtonOf(*w.Bar, 1015);
    ASSERT_NE(mode, nullptr);
    w.Bar->OnActionUpdate = [](TObject*, int32_t ID, bool& Handled) { Handled = ID == 1015; };
    gModeOn = true;
    ActionDispatcher::Instance().UpdateAll();
    EXPECT_FALSE(mode->Down());
    w.Bar->OnActionUpdate = nullptr;
    ActionDispatcher::Instance().UpdateAll();
    EXPECT_TRUE(mode->Down());
}

// In DLL mode the host runs no idle updates and its focus is not ours: the toolbar links its
// actions to its view; its own refresh brings them up to date (no dispatcher pass runs), and
// a click runs the command on that view.
TEST_F(ToolbarActions, InDllModeTheToolbarUpdatesAndRunsItsActionsOnItsView) {
    GetGlobalSettings()->SetEnableDLLMode(true);
    ActionDispatcher::Instance().SetIdleUpdates(false);
    struct Reset {
        ~Reset() {
            GetGlobalSettings()->SetEnableDLLMode(false);
            ActionDispatcher::Instance().SetIdleUpdates(true);
        }
    } reset;
    Window w;
    w.Bar->SetAttachedRastrumView(w.View.get());
    w.Bar->SetButtons({B::ivbImageEditUndo, B::ivbMouseZoomAndScroll});
    ASSERT_EQ(w.Bar->Actions().size(), 3u);
    for (const auto& c : w.Bar->Actions()) {
        auto* a = dynamic_cast<TBaseRastrumViewAction*>(c.get());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->RastrumView(), w.View.get()) << a->Tag();
    }
    const int64_t passes = ActionDispatcher::Instance().UpdatePasses();
    TToolButton* undo = ButtonOf(*w.Bar, 1044);
    TToolButton* mode = ButtonOf(*w.Bar, 1015);
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(mode, nullptr);
    // The state follows the view through the toolbar's refresh alone.
    gModeOn = true;
    w.Bar->RefreshButtons(false);
    EXPECT_TRUE(mode->Down());
    w.View->SetEnabled(false);
    w.Bar->RefreshButtons(false);
    EXPECT_FALSE(undo->Enabled());
    w.View->SetEnabled(true);
    gModeOn = false;
    w.Bar->RefreshButtons(false);
    EXPECT_TRUE(undo->Enabled());
    EXPECT_FALSE(mode->Down());
    // A click runs the row on the linked view.
    undo->Click();
    EXPECT_EQ(gUndoRuns, 1);
    EXPECT_EQ(ActionDispatcher::Instance().UpdatePasses(), passes) << "no dispatcher pass ran";
    // The view freed: the actions are unlinked and a click does nothing.
    w.View.reset();
    for (const auto& c : w.Bar->Actions())
        EXPECT_EQ(dynamic_cast<TBaseRastrumViewAction*>(c.get())->RastrumView(), nullptr);
    ButtonOf(*w.Bar, 1044)->Click();
    EXPECT_EQ(gUndoRuns, 1);
}

} // namespace toolbars_test
