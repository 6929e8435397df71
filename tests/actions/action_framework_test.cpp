// The action framework on views made offscreen: test actions over a test row, their target
// rules (linked, unlinked, focus, a freed view or editor), the enable rule of the properties on
// views in each state, OnActionExecute, the layer notification, the layer auto-undo bracket and
// the layer undo, the dispatcher's order of candidates and its idle updates, AutoCheck and groups,
// the shortcut encoding, the language update and the step direction of a click.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "actions.h"
#include "dialogs.h"
#include "forms.h"
#include "menus.h"
#include "offscreen_view.h"
#include "pdf_viewer_kind.h"
#include "qtapp.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "richedit.h"
#include "rscodecs_register.h"
#include "rsedit.h"
#include "rsproc_register.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsxactions.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "sysutils.h"
#include "test_actions.h"

namespace rs {
namespace action_framework_test {

using namespace test_actions;
using enum TRSActionProperty;

class ActionFramework : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
        EnsureGuiApplication();
        RegisterTestRows();
        gRuns = 0;
        gLastTarget = nullptr;
        ActionDispatcher::Instance().SetIdleUpdates(false);
    }
    void TearDown() override {
        UnregisterTestRows();
        ActionDispatcher::Instance().SetIdleUpdates(true);
        started.reset();
    }
    static std::unique_ptr<TRastrumView> ImageView() {
        auto v = test::OffscreenView(120, 90);
        v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(clWhite));
        v->Update();
        return v;
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
};

TEST_F(ActionFramework, TableValuesAndTexts) {
    TTestAction a("TTestCount");
    const TRSActionDef& d = kTestDefs[0];
    EXPECT_EQ(a.Caption(), GetMsgWord(d.Caption) + "...");
    EXPECT_EQ(a.Hint(), GetMsgWord(d.Hint));
    EXPECT_EQ(a.ImageIndex(), d.ImageIndex);
    EXPECT_EQ(a.ShortCut(), d.ShortCut);
    EXPECT_EQ(a.ActionType(), d.Type);
    EXPECT_EQ(a.Def(), &d);
    EXPECT_FALSE(a.DisableIfNoHandler());
    EXPECT_FALSE(a.RequiresFocus());
    EXPECT_EQ(a.CommandRow(), Commands().Find("test.Count"));
    TTestAction noHint("TTestImage");
    EXPECT_EQ(noHint.Caption(), GetMsgWord(TMsgLanguageWords::RSMSG_SOURCE));
    EXPECT_EQ(noHint.Hint(), "");
    EXPECT_THROW(FindActionDef(kTestDefs, "TNoSuchAction"), ERSException);

    // A bare base: caption "Rastrum Action", no picture, a plain button with no enable
    // conditions and no linked view.
    TBaseRastrumViewAction bare;
    EXPECT_EQ(bare.Caption(), "Rastrum Action");
    EXPECT_EQ(bare.ImageIndex(), -1);
    EXPECT_EQ(bare.ActionType(), TRSActionType::rsaButton);
    EXPECT_TRUE(bare.ActionProperties().Empty());
    EXPECT_EQ(bare.RastrumView(), nullptr);
}

TEST_F(ActionFramework, CaptionFollowsTheLanguage) {
    TComponent root;
    auto* a = new TTestAction("TTestCount", &root);
    const std::string english = GetMsgWord(TMsgLanguageWords::RSMSG_PREVIEW);
    SetCustomizedWord(TMsgLanguage::msEnglish, TMsgLanguageWords::RSMSG_PREVIEW, "Vorschau");
    UpdateLanguageOf(&root);
    EXPECT_EQ(a->Caption(), "Vorschau...");
    SetCustomizedWord(TMsgLanguage::msEnglish, TMsgLanguageWords::RSMSG_PREVIEW, english);
    UpdateLanguageOf(&root);
    EXPECT_EQ(a->Caption(), english + "...");
}

TEST_F(ActionFramework, ExecuteRunsTheRowAndFiresOnActionExecute) {
    auto v = ImageView();
    TTestAction a("TTestCount");
    std::vector<std::pair<TObject*, int32_t>> fired;
    v->OnActionExecute = [&](TObject* Sender, TObject* Action, int32_t ID) {
        EXPECT_EQ(Action, static_cast<TObject*>(&a));
        fired.emplace_back(Sender, ID);
    };
    ASSERT_TRUE(a.HandlesTarget(v.get()));
    a.UpdateTarget(v.get());
    EXPECT_TRUE(a.Enabled());
    a.ExecuteTarget(v.get());
    EXPECT_EQ(gRuns, 1);
    EXPECT_EQ(gLastTarget, static_cast<TObject*>(v.get()));
    ASSERT_EQ(fired.size(), 1U);
    EXPECT_EQ(fired[0].first, static_cast<TObject*>(v.get()));
    EXPECT_EQ(fired[0].second, 42);

    // The row's own rule comes on top of the properties; a row that does not run fires nothing.
    v->SetTag(-1);
    a.UpdateTarget(v.get());
    EXPECT_FALSE(a.Enabled());
    a.ExecuteTarget(v.get());
    EXPECT_EQ(gRuns, 1);
    EXPECT_EQ(fired.size(), 1U);
    v->SetTag(0);

    // A disabled view: not enabled, and nothing fires.
    v->SetEnabled(false);
    a.UpdateTarget(v.get());
    EXPECT_FALSE(a.Enabled());
    a.DoActionExecute(v.get());
    a.NotifyLayerChange(v.get(), TRSLayerEvent::rslAction, -1);
    EXPECT_EQ(fired.size(), 1U);

    // Code running the action with no view touches nothing.
    a.ExecuteTarget(nullptr);
    a.UpdateTarget(nullptr);
    EXPECT_EQ(gRuns, 1);
    EXPECT_FALSE(a.Enabled());
}

TEST_F(ActionFramework, GetTargetViewRefusesOtherClassesOutsideDllMode) {
    auto v = ImageView();
    TTestAction a("TTestCount");
    TComponent other;
    EXPECT_EQ(a.GetTargetView(nullptr), nullptr);
    EXPECT_EQ(a.GetTargetView(v.get()), v.get());
    EXPECT_THROW(a.GetTargetView(&other), EInvalidCast);
    EXPECT_FALSE(a.HandlesTarget(&other));
    EXPECT_FALSE(a.HandlesTarget(nullptr));

    // DLL mode: a bound action run with another target (a tool bar's button) or none at all
    // works on its view.
    GetGlobalSettings()->SetEnableDLLMode(true);
    EXPECT_EQ(a.GetTargetView(&other), nullptr);
    EXPECT_EQ(a.GetTargetView(nullptr), nullptr);
    // No linked view: not enabled, and running it touches nothing.
    a.UpdateTarget(&other);
    EXPECT_FALSE(a.Enabled());
    a.ExecuteTarget(&other);
    a.ExecuteTarget(nullptr);
    EXPECT_EQ(gRuns, 0);
    a.SetRastrumView(v.get());
    EXPECT_EQ(a.GetTargetView(&other), v.get());
    EXPECT_EQ(a.GetTargetView(nullptr), v.get());
    a.ExecuteTarget(&other);
    EXPECT_EQ(gLastTarget, static_cast<TObject*>(v.get()));
    gLastTarget = nullptr;
    a.UpdateTarget(nullptr);
    EXPECT_TRUE(a.Enabled());
    a.ExecuteTarget(nullptr);
    EXPECT_EQ(gRuns, 2);
    EXPECT_EQ(gLastTarget, static_cast<TObject*>(v.get()));
    GetGlobalSettings()->SetEnableDLLMode(false);
    EXPECT_EQ(a.GetTargetView(nullptr), nullptr);
}

// Which targets an action accepts: linked or not, with RequiresFocus or not.
TEST_F(ActionFramework, HandlesTargetTable) {
    auto viewA = ImageView();
    auto viewB = ImageView();
    TComponent other;
    struct Case {
        bool Linked;
        bool RequiresFocus;
        TObject* Target;
        bool Expected;
    };
    const Case cases[] = {
        {false, false, viewA.get(), true},
        {false, false, viewB.get(), true},
        {false, false, &other, false},
        {true, false, viewA.get(), true},
        {true, false, viewB.get(), false},
        {true, false, &other, false},
        // Offscreen views never have the focus: RequiresFocus refuses them all.
        {false, true, viewA.get(), false},
        {true, true, viewA.get(), false},
    };
    for (const Case& c : cases) {
        TTestAction a("TTestCount");
        if (c.Linked)
            a.SetRastrumView(viewA.get());
        a.SetRequiresFocus(c.RequiresFocus);
        EXPECT_EQ(a.HandlesTarget(c.Target), c.Expected)
            << "linked " << c.Linked << " focus " << c.RequiresFocus << " target " << c.Target;
    }
}

TEST_F(ActionFramework, FreeingTheLinkedViewUnlinks) {
    auto viewA = ImageView();
    auto viewB = ImageView();
    TTestAction a("TTestCount");
    a.SetRastrumView(viewA.get());
    EXPECT_FALSE(a.HandlesTarget(viewB.get()));
    viewA.reset();
    EXPECT_EQ(a.RastrumView(), nullptr);
    EXPECT_TRUE(a.HandlesTarget(viewB.get()));
    a.ExecuteTarget(viewB.get());
    EXPECT_EQ(gLastTarget, static_cast<TObject*>(viewB.get()));

    // The action going first leaves the view with no link to it.
    {
        TTestAction b("TTestCount");
        b.SetRastrumView(viewB.get());
    }
    viewB.reset();
}

// The enable rule (BaseEnabled) on views in each state the properties tell apart.
TEST_F(ActionFramework, EnableRuleTable) {
    test::RegisterPdfViewerKind(kPdfTool);
    enum State { EmptyOne, Blank, Image, Selection, LayerSelected, BackgroundSelected, Pdf, Disabled };
    const auto make = [&](State S) {
        auto v = test::OffscreenView(120, 90);
        switch (S) {
        case EmptyOne:
            break;
        case Blank:
            // A new canvas nobody drew on: empty, but larger than 1 x 1.
            v->RSBitmap()->Allocate(640, 480, TRSPixelFormat::rs24RGB);
            v->RSBitmap()->SetModified(false);
            break;
        default:
            v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
            v->RSBitmap()->Fill(static_cast<double>(clWhite));
            break;
        }
        if (S == Selection)
            v->Select(10, 10, 40, 40);
        if (S == LayerSelected || S == BackgroundSelected) {
            v->LayersAdd(TRSLayerKind::rslkImage, 5, 5, 20, 20);
            v->GetLayer(S == LayerSelected ? 1 : 0)->SetRS_SelectedEx(true);
        }
        if (S == Pdf)
            v->UserInteraction(kPdfTool)->SetEnabled(true);
        if (S == Disabled)
            v->SetEnabled(false);
        v->Update();
        return v;
    };
    // Expected Enabled per state, in the order of State, for each def of kTestDefs[0..6].
    struct Row {
        const char* Action;
        bool Expected[8];
    };
    const Row rows[] = {
        //                 Empty  Blank  Image  Sel    Layer  Backgr Pdf    Disabled
        {"TTestCount", {true, true, true, true, true, true, false, false}},
        {"TTestImage", {false, false, true, true, true, true, false, false}},
        {"TTestBaseImage", {false, true, true, true, true, true, false, false}},
        {"TTestSelection", {false, false, false, true, false, false, false, false}},
        {"TTestSelLayer", {false, false, false, false, true, true, false, false}},
        {"TTestPdfOnly", {false, false, false, false, false, false, true, false}},
        {"TTestPdfToo", {true, true, true, true, true, true, true, false}},
    };
    for (int s = EmptyOne; s <= Disabled; ++s) {
        auto v = make(static_cast<State>(s));
        // A new view is empty (1 x 1), and so are a blank canvas nobody drew on and the PDF
        // viewer without a document.
        ASSERT_EQ(v->IsEmpty(false), s == EmptyOne || s == Blank || s == Pdf) << "state " << s;
        for (const Row& r : rows) {
            TTestAction a(r.Action);
            EXPECT_EQ(a.BaseEnabled(v.get()), r.Expected[s]) << r.Action << " in state " << s;
            a.UpdateTarget(v.get());
            EXPECT_EQ(a.Enabled(), r.Expected[s]) << r.Action << " in state " << s;
        }
    }
    RegisterUserInteraction(kPdfTool, {});
}

TEST_F(ActionFramework, ViewQueriesAndLayerNotification) {
    auto v = ImageView();
    TTestAction a("TTestCount");
    EXPECT_EQ(a.ViewLayersSelCount(v.get(), true), 0);
    v->LayersAdd(TRSLayerKind::rslkImage, 5, 5, 20, 20);
    v->LayersAdd(TRSLayerKind::rslkImage, 30, 5, 20, 20);
    v->GetLayer(0)->SetRS_SelectedEx(true);
    v->GetLayer(2)->SetRS_SelectedEx(true);
    EXPECT_EQ(a.ViewLayersSelCount(v.get(), true), 2);
    EXPECT_EQ(a.ViewLayersSelCount(v.get(), false), 1);
    EXPECT_EQ(a.ViewFirstSelectedLayer(v.get()), v->FirstSelectedLayer());

    v->SetLayersCurrent(1);
    std::vector<std::pair<int32_t, TRSLayerEvent>> notes;
    int32_t executes = 0;
    v->OnLayerNotify = [&](TObject*, int32_t Layer, TRSLayerEvent Event) {
        notes.emplace_back(Layer, Event);
    };
    v->OnActionExecute = [&](TObject*, TObject*, int32_t) { ++executes; };
    a.NotifyLayerChange(v.get(), TRSLayerEvent::rslAction, -1);
    a.NotifyLayerChange(v.get(), TRSLayerEvent::rslAction, 2);
    ASSERT_EQ(notes.size(), 2U);
    EXPECT_EQ(notes[0].first, 1);
    EXPECT_EQ(notes[1].first, 2);
    EXPECT_EQ(notes[0].second, TRSLayerEvent::rslAction);
    EXPECT_EQ(executes, 2);

    v->SetEnabled(false);
    EXPECT_EQ(a.ViewLayersSelCount(v.get(), true), 0);
    EXPECT_EQ(a.ViewFirstSelectedLayer(v.get()), nullptr);
    a.NotifyLayerChange(v.get(), TRSLayerEvent::rslAction, -1);
    EXPECT_EQ(notes.size(), 2U);
}

// The bracket adds loAutoUndoChangesByCode for its life only where the view records the user's
// changes and not the code's; after it the options are as before, also when the work raises.
TEST_F(ActionFramework, LayerAutoUndoBracket) {
    using enum TRSLayerOption;
    struct Case {
        bool ByUser;
        bool ByCode;
        bool Enabled;
        bool CodeInside;
    };
    const Case cases[] = {
        {true, false, true, true}, {true, true, true, true},    {false, false, true, false},
        {false, true, true, true}, {true, false, false, false},
    };
    for (const Case& c : cases) {
        auto v = ImageView();
        TRSLayerOptions o = v->LayerOptions();
        c.ByUser ? o.Include(loAutoUndoChangesByUser) : o.Exclude(loAutoUndoChangesByUser);
        c.ByCode ? o.Include(loAutoUndoChangesByCode) : o.Exclude(loAutoUndoChangesByCode);
        v->SetLayerOptions(o);
        v->SetEnabled(c.Enabled);
        TTestAction a("TTestCount");
        const auto trace = "user " + std::to_string(c.ByUser) + " code " + std::to_string(c.ByCode) +
                           " enabled " + std::to_string(c.Enabled);
        {
            TRSLayerAutoUndoScope scope(a, v.get());
            EXPECT_EQ(v->LayerOptions().Contains(loAutoUndoChangesByCode), c.CodeInside) << trace;
        }
        EXPECT_TRUE(v->LayerOptions() == o) << trace;
        try {
            TRSLayerAutoUndoScope scope(a, v.get());
            throw std::runtime_error("command failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(v->LayerOptions() == o) << trace << " after an exception";
        // The two steps the layer commands name follow the same rule.
        a.BeginLayerAutoUndo(v.get());
        EXPECT_EQ(v->LayerOptions().Contains(loAutoUndoChangesByCode), c.CodeInside) << trace << " in steps";
        a.EndLayerAutoUndo(v.get());
        EXPECT_TRUE(v->LayerOptions() == o) << trace << " after the steps";
        // The view's own rows hold the same bracket, without an action.
        {
            TRSLayerCodeUndoScope scope(c.Enabled ? v.get() : nullptr);
            EXPECT_EQ(v->LayerOptions().Contains(loAutoUndoChangesByCode), c.CodeInside) << trace << " rows";
        }
        EXPECT_TRUE(v->LayerOptions() == o) << trace << " after the rows' bracket";
    }
}

TEST_F(ActionFramework, SaveLayerUndoFollowsTheUsersOption) {
    for (const bool byUser : {true, false}) {
        for (const bool enabled : {true, false}) {
            auto v = ImageView();
            auto& proc = dynamic_cast<TRastrumProc&>(v->Proc());
            ASSERT_TRUE(proc.AutoUndo());
            TRSLayerOptions o = v->LayerOptions();
            byUser ? o.Include(TRSLayerOption::loAutoUndoChangesByUser)
                   : o.Exclude(TRSLayerOption::loAutoUndoChangesByUser);
            v->SetLayerOptions(o);
            v->SetEnabled(enabled);
            const int32_t before = proc.UndoCount();
            TTestAction a("TTestCount");
            a.SaveLayerUndo(v.get(), "Layer Test", TRSUndoSource::rsuObjectsAndLayers, 0);
            const bool recorded = byUser && enabled;
            EXPECT_EQ(proc.UndoCount(), before + (recorded ? 1 : 0)) << byUser << enabled;
            if (recorded) {
                EXPECT_EQ(proc.UndoCaptions(0), "Layer Test");
            }
        }
    }
}

TEST_F(ActionFramework, ToggleShowsTheRowsCheck) {
    auto v = ImageView();
    TTestAction a("TTestCheck");
    v->SetTag(1);
    a.UpdateTarget(v.get());
    EXPECT_TRUE(a.Checked());
    v->SetTag(0);
    a.UpdateTarget(v.get());
    EXPECT_FALSE(a.Checked());
}

// The rich-edit base: which controls it takes, the row's state on them, a freed editor.
TEST_F(ActionFramework, RichEditBase) {
    auto rich = std::make_unique<TRichEditBox>();
    TRSEdit edit;
    TEdit plain;
    auto view = ImageView();
    TTestEditAction a;
    EXPECT_TRUE(a.AutoCheck()) << "a toggle checks itself";
    EXPECT_TRUE(a.DisableIfNoHandler());
    EXPECT_EQ(a.ActionType(), TRSActionType::rsaCheckbox);
    EXPECT_TRUE(a.HandlesTarget(rich.get()));
    EXPECT_TRUE(a.HandlesTarget(&edit));
    EXPECT_FALSE(a.HandlesTarget(&plain));
    EXPECT_FALSE(a.HandlesTarget(view.get()));
    EXPECT_FALSE(a.HandlesTarget(nullptr));

    a.ExecuteTarget(view.get());
    EXPECT_EQ(gRuns, 0) << "no edit control: nothing";
    a.ExecuteTarget(&edit);
    EXPECT_EQ(gLastTarget, static_cast<TObject*>(&edit));
    edit.SetTag(-1);
    a.UpdateTarget(&edit);
    EXPECT_FALSE(a.Enabled());
    a.UpdateTarget(rich.get());
    EXPECT_TRUE(a.Enabled());

    a.SetRichEdit(rich.get());
    EXPECT_FALSE(a.HandlesTarget(&edit));
    rich.reset();
    EXPECT_EQ(a.RichEdit(), nullptr);
    EXPECT_TRUE(a.HandlesTarget(&edit));

    // No control accepts it and it has no OnExecute: the dispatcher disables it.
    a.SetEnabled(true);
    a.Update();
    EXPECT_FALSE(a.Enabled());
    // An image-view action keeps its state instead.
    TTestAction b("TTestCount");
    b.SetEnabled(true);
    b.SetRastrumView(view.get());
    view->Hide();
    ActionDispatcher::Instance().UpdateAll();
    EXPECT_TRUE(b.Enabled());
}

// The dispatcher's candidates: the window's visible controls in child order, then the main
// window's; the first that an action handles is its target.
TEST_F(ActionFramework, DispatcherFindsTargetsInOrder) {
    TForm form;
    form.SetBounds(0, 0, 400, 200);
    auto* a = TRastrumView::Create().release();
    auto* b = TRastrumView::Create().release();
    form.InsertComponent(a);
    form.InsertComponent(b);
    a->SetParent(&form);
    b->SetParent(&form);
    a->SetBounds(0, 0, 200, 200);
    b->SetBounds(200, 0, 200, 200);
    TCustomForm* previousMain = Application().MainForm();
    Application().SetMainForm(&form);
    form.Show();
    ProcessGuiEvents(50);

    const std::vector<TObject*> c = ActionDispatcher::Instance().Candidates();
    const auto at = [&](TObject* o) { return std::find(c.begin(), c.end(), o) - c.begin(); };
    ASSERT_LT(at(a), static_cast<long>(c.size()));
    ASSERT_LT(at(b), static_cast<long>(c.size()));

    TTestAction unlinked("TTestCount", &form);
    TTestAction linked("TTestCount", &form);
    linked.SetRastrumView(b);
    auto& d = ActionDispatcher::Instance();
    // The focused view first; a linked action finds its view among the window's controls.
    for (TRastrumView* focus : {b, a}) {
        focus->SetFocus();
        ProcessGuiEvents(20);
        ASSERT_TRUE(focus->Focused());
        EXPECT_EQ(d.Candidates().front(), static_cast<TObject*>(focus));
        EXPECT_EQ(d.FindTarget(unlinked), static_cast<TObject*>(focus));
        EXPECT_EQ(d.FindTarget(linked), static_cast<TObject*>(b));
    }
    EXPECT_TRUE(unlinked.Execute());
    EXPECT_EQ(gLastTarget, static_cast<TObject*>(a));
    EXPECT_TRUE(linked.Execute());
    EXPECT_EQ(gLastTarget, static_cast<TObject*>(b));

    // Hidden controls are not offered: the linked action finds no target and keeps its state.
    b->Hide();
    EXPECT_EQ(d.FindTarget(linked), nullptr);
    gLastTarget = nullptr;
    EXPECT_FALSE(linked.Execute());
    EXPECT_EQ(gLastTarget, nullptr);
    EXPECT_TRUE(linked.Enabled());
    Application().SetMainForm(previousMain);
}

// Idle updates: after the window system's events the actions follow the views without being
// asked, and with nothing happening the passes stop (no pass wakes the next).
TEST_F(ActionFramework, IdleUpdatesFollowTheViewAndSettle) {
    TForm form;
    form.SetBounds(0, 0, 200, 200);
    auto* v = TRastrumView::Create().release();
    form.InsertComponent(v);
    v->SetParent(&form);
    v->SetBounds(0, 0, 200, 200);
    TTestAction a("TTestCount", &form);
    auto& d = ActionDispatcher::Instance();
    d.SetIdleUpdates(true);
    form.Show();
    v->SetFocus();
    ProcessGuiEvents(50);
    EXPECT_TRUE(a.Enabled());
    v->SetTag(-1);
    v->SendKey(vkShift);
    ProcessGuiEvents(50);
    EXPECT_FALSE(a.Enabled());
    v->SetTag(0);
    v->SendKey(vkShift);
    ProcessGuiEvents(50);
    EXPECT_TRUE(a.Enabled());

    ProcessGuiEvents(200);
    const int64_t settled = d.UpdatePasses();
    ProcessGuiEvents(300);
    EXPECT_LE(d.UpdatePasses() - settled, 2) << "update passes go on with nothing happening";
}

TEST_F(ActionFramework, AutoCheckAndGroups) {
    TComponent owner;
    auto* x = new TAction(&owner);
    auto* y = new TAction(&owner);
    auto* z = new TAction(&owner);
    int ran = 0;
    for (TAction* a : {x, y, z}) {
        a->SetAutoCheck(true);
        a->OnExecute = [&](TObject*) { ++ran; };
    }
    z->SetGroupIndex(0);
    x->SetGroupIndex(1);
    y->SetGroupIndex(1);
    EXPECT_TRUE(x->Execute());
    EXPECT_TRUE(x->Checked());
    EXPECT_TRUE(y->Execute());
    EXPECT_TRUE(y->Checked());
    EXPECT_FALSE(x->Checked()) << "one of a group";
    EXPECT_TRUE(y->Execute());
    EXPECT_TRUE(y->Checked()) << "a group's checked action stays checked";
    EXPECT_TRUE(z->Execute());
    EXPECT_TRUE(z->Execute());
    EXPECT_FALSE(z->Checked()) << "a plain toggle flips";
    EXPECT_EQ(ran, 5);
    // A disabled action does not run.
    z->OnUpdate = [](TObject* S) { static_cast<TAction*>(S)->SetEnabled(false); };
    EXPECT_FALSE(z->Execute());
    EXPECT_EQ(ran, 5);
}

// An exception of an action run by code reaches the caller; run from a menu, a bar or a key it
// is shown to the user (or handed to OnException) and goes no further.
TEST_F(ActionFramework, ExceptionsOfTheWork) {
    TAction a;
    a.OnExecute = [](TObject*) { throw ERSException("The file cannot be written"); };
    EXPECT_THROW(a.Execute(), ERSException);
    auto& d = ActionDispatcher::Instance();
    {
        TScopedDialogs dlg;
        d.RunFromUser(a);
        ASSERT_EQ(dlg->Requests().size(), 1U);
        EXPECT_EQ(dlg->Requests()[0].Kind, TDialogKind::dkMessage);
        EXPECT_EQ(dlg->Requests()[0].Message, "The file cannot be written");
    }
    std::string handed;
    d.OnException = [&](TAction& A, const std::exception& E) {
        EXPECT_EQ(&A, &a);
        handed = E.what();
    };
    TScopedDialogs dlg;
    d.RunFromUser(a);
    d.OnException = {};
    EXPECT_EQ(handed, "The file cannot be written");
    EXPECT_TRUE(dlg->Requests().empty());
}

TEST_F(ActionFramework, ActionComponentIsClearedWhenFreed) {
    TAction a;
    auto item = std::make_unique<TMenuItem>();
    a.SetActionComponent(item.get());
    EXPECT_EQ(a.ActionComponent(), item.get());
    item.reset();
    EXPECT_EQ(a.ActionComponent(), nullptr);
}

// The class library's shortcut values and their key sequences, both ways.
TEST_F(ActionFramework, ShortCutEncodings) {
    struct Case {
        TShortCut Value;
        const char* Sequence;
    };
    const Case cases[] = {
        {0x4043, "Ctrl+C"},         {0x4058, "Ctrl+X"},   {0x4056, "Ctrl+V"},
        {0x405A, "Ctrl+Z"},         {0x4059, "Ctrl+Y"},   {0x404F, "Ctrl+O"},
        {0xC053, "Ctrl+Alt+S"},     {0x4050, "Ctrl+P"},   {0x0071, "F2"},
        {0x602E, "Ctrl+Shift+Del"}, {0x2074, "Shift+F5"}, {0x406B, "Ctrl++"},
        {0x8025, "Alt+Left"},       {0x0000, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutToKeySequence(c.Value), c.Sequence) << std::hex << c.Value;
        if (c.Value != 0 && c.Value != 0x406B) {
            EXPECT_EQ(KeySequenceToShortCut(c.Sequence), c.Value) << c.Sequence;
        }
    }
    TAction a;
    a.SetShortCut(0xC053);
    EXPECT_EQ(a.ShortCut(), 0xC053);
}

TEST_F(ActionFramework, CursorStepDirectionWithoutAControl) {
    TMenuItem item;
    TComponent plain;
    EXPECT_EQ(CursorStepDirection(nullptr), 0);
    EXPECT_EQ(CursorStepDirection(&item), 0);
    EXPECT_EQ(CursorStepDirection(&plain), 0);
}

} // namespace action_framework_test
} // namespace rs
