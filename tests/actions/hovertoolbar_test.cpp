// Hover toolbars as windows: a window locked at its start builds nothing until its owner
// unlocks it, follows the view and its selection, and under a real X server with a window
// manager (openbox) a click on one of its buttons runs the command while the keyboard focus
// stays in the view and the window stays above the view's window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "actions.h"
#include "forms.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rscommands.h"
#include "rssettings.h"
#include "rsviewtools_register.h"
#include "rsxactions.h"
#include "rsxhovertoolbar.h"
#include "rsxrichedit.h"
#include "running_program.h"
#include "xvfb_rerun.h"

namespace hovertoolbar_test {

using namespace rs;
using B = TRastrumViewButton;
using test::RunToolCapture;

int gRuns = 0;
constexpr TRSActionDef kUndo{"TRastrumViewUndo",
                             "hovertest.Undo",
                             TMsgLanguageWords::RSMSG_PREVIEW,
                             rsNoMsgWord,
                             false,
                             15,
                             TRSActionType::rsaButton,
                             {},
                             0x405A};

// Runs the window's events until Done holds or 5 s have passed.
template <class F> bool WaitFor(F Done) {
    for (int i = 0; i < 500 && !Done(); ++i)
        ProcessGuiEvents(10);
    return Done();
}

// A counted Undo row and its action class for the test's span.
class HoverToolbar : public ::testing::Test {
  protected:
    void SetUp() override {
        gRuns = 0;
        TRSCommand undo;
        undo.Name = "hovertest.Undo";
        undo.CaptionWord = TMsgLanguageWords::RSMSG_PREVIEW;
        undo.Enabled = [](const TRSCommandContext&) { return true; };
        undo.Execute = [](TRSCommandContext&) {
            ++gRuns;
            return true;
        };
        Commands().Register(std::move(undo));
        RSRegisterToolbarAction(kUndo.ClassName, [](TComponent* Owner, const TRSCatalogueItem*) {
            return std::unique_ptr<TComponent>(std::make_unique<TRSTableViewAction>(Owner, kUndo));
        });
    }
    void TearDown() override {
        RSRegisterToolbarAction(kUndo.ClassName, {});
        Commands().Unregister("hovertest.Undo");
    }

    // A shown form at (X, Y) with a view filling it.
    void MakeWindow(int32_t X, int32_t Y) {
        fForm = std::make_unique<TForm>();
        fForm->SetBounds(X, Y, 400, 300);
        fView = test::OffscreenView(400, 300);
        fView->SetParent(fForm.get());
        fForm->Show();
    }
    // The owner protocol: made locked, attached, the mode set, unlocked, shown.
    std::unique_ptr<TRastrumViewHoverToolbar> MakeHover(TRSViewMode Mode,
                                                        const TRastrumViewButtons& Buttons) {
        auto h = std::make_unique<TRastrumViewHoverToolbar>(fView.get(), 1);
        h->SetAttachedRastrumView(fView.get());
        h->SetButtonMode(Mode);
        h->Toolbar().SetButtons(Buttons);
        return h;
    }
    void TearDownWindow() {
        fView.reset();
        fForm.reset();
    }

    std::unique_ptr<TForm> fForm;
    std::unique_ptr<TRastrumView> fView;
};

TEST_F(HoverToolbar, LockedAtItsStartItBuildsWhenUnlockedAndSitsAtTheViewsBottom) {
    MakeWindow(100, 80);
    auto h = MakeHover(TRSViewMode::rsvEditing, {B::ivbImageEditUndo});
    EXPECT_EQ(h->Toolbar().RebuildCount(), 0);
    EXPECT_TRUE(h->Toolbar().Layout().empty());
    h->SetLockUpdate(false);
    EXPECT_EQ(h->Toolbar().RebuildCount(), 1);
    ASSERT_EQ(h->Toolbar().ControlIDs(), (std::vector<int32_t>{1044, 1045}));
    EXPECT_EQ(h->Toolbar().Actions().front()->Tag(), 1044);
    // Hover toolbars take no shortcuts: the view's own keys stay the view's.
    EXPECT_EQ(dynamic_cast<TAction*>(h->Toolbar().Actions().front().get())->ShortCut(), 0);
    h->Show();
    ProcessGuiEvents(200);
    // Editing: at the bottom inside the view, centred.
    const TPoint o = fView->ClientOrigin();
    const int32_t w = h->Toolbar().PreferredWidth() + 2, hh = h->Toolbar().ButtonHeight() + 2;
    EXPECT_EQ(h->Width(), w);
    EXPECT_EQ(h->Height(), hh);
    EXPECT_EQ(h->Left(), o.X + (400 - (w - 2)) / 2);
    EXPECT_EQ(h->Top(), o.Y + 300 - hh);
    h.reset();
    TearDownWindow();
}

TEST_F(HoverToolbar, SelectionToolbarGoesAboveTheSelection) {
    MakeWindow(100, 200);
    fView->RSBitmap()->Allocate(400, 300, clWhite, 255); // a blank image to select in
    fView->Update();
    fView->Select(100, 150, 200, 250);
    ASSERT_TRUE(fView->Selected());
    auto h = MakeHover(TRSViewMode::rsvSelection, {B::ivbImageClipboard});
    h->SetLockUpdate(false);
    h->Show();
    ProcessGuiEvents(200);
    const TPoint o = fView->ClientOrigin();
    const int32_t top = o.Y + fView->YBmp2Scr(fView->SelY1());
    EXPECT_EQ(h->Top(),
              std::max(fForm->Monitor().WorkareaRect.Top, top - h->Toolbar().ButtonHeight() - 4 - 2));
    h.reset();
    TearDownWindow();
}

// The makers installed for the test's span, and the main form put back.
class HoverToolbarOwners : public HoverToolbar {
  protected:
    void SetUp() override {
        HoverToolbar::SetUp();
        InstallHoverToolbars();
    }
    void TearDown() override {
        Application().SetMainForm(nullptr);
        UninstallHoverToolbars();
        HoverToolbar::TearDown();
    }
    TRastrumViewHoverToolbar* ViewHover() const {
        return dynamic_cast<TRastrumViewHoverToolbar*>(fView->Toolbar());
    }
};

// A view with AutoToolbars shows its hover toolbar while it has the focus, in the mode that
// applies: editing, then the selection's once there is one, made again for it. The view keeps
// the focus. Focus elsewhere frees it on a secondary form and only hides it on the main form.
// Without the makers installed the view shows none.
TEST_F(HoverToolbarOwners, AViewShowsItsToolbarAndFollowsItsMode) {
    using enum TRSViewMode;
    MakeWindow(100, 200);
    auto other = std::make_unique<TEdit>();
    other->SetParent(fForm.get());
    other->SetBounds(0, 0, 40, 20);
    other->Show();
    fView->SetBounds(0, 30, 400, 270);
    fView->RSBitmap()->Allocate(400, 270, clWhite, 255);
    fView->Update();
    fView->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return fView->Focused(); }));
    fView->SetAutoToolbars({rsvEditing, rsvSelection});
    ASSERT_TRUE(WaitFor([&] { return ViewHover() && ViewHover()->Visible(); }));
    EXPECT_EQ(ViewHover()->ButtonMode(), rsvEditing);
    EXPECT_FALSE(ViewHover()->LockUpdate());
    EXPECT_GT(ViewHover()->Toolbar().RebuildCount(), 0);
    EXPECT_EQ(ViewHover()->AttachedRastrumView(), fView.get());
    EXPECT_TRUE(fView->Focused()) << "the toolbar took the focus";

    fView->Select(100, 100, 200, 200);
    EXPECT_TRUE(WaitFor([&] { return ViewHover() && ViewHover()->ButtonMode() == rsvSelection; }));
    EXPECT_TRUE(ViewHover()->Visible());
    EXPECT_EQ(ViewHover()->CurrentRastrumViewButtons(),
              GetGlobalSettings()->ImageSelectionToolbar()->Buttons());
    fView->Deselect();
    EXPECT_TRUE(WaitFor([&] { return ViewHover() && ViewHover()->ButtonMode() == rsvEditing; }));
    EXPECT_TRUE(fView->Focused());

    // The focus elsewhere: freed on a secondary form.
    other->SetFocus();
    EXPECT_TRUE(WaitFor([&] { return fView->Toolbar() == nullptr; }));
    // On the main form it is only hidden.
    Application().SetMainForm(fForm.get());
    fView->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return ViewHover() && ViewHover()->Visible(); }));
    other->SetFocus();
    EXPECT_TRUE(WaitFor([&] { return ViewHover() && !ViewHover()->Visible(); }));
    // No mode of the set applies: freed.
    fView->SetAutoToolbars({});
    EXPECT_EQ(fView->Toolbar(), nullptr);

    // The toolbar let go of serves again in its mode; a new one for another mode needs the
    // makers.
    fView->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return fView->Focused(); }));
    fView->SetAutoToolbars({rsvEditing});
    EXPECT_TRUE(ViewHover() && ViewHover()->Visible());
    UninstallHoverToolbars();
    fView->SetAutoToolbars({rsvViewing});
    ProcessGuiEvents(200);
    EXPECT_EQ(fView->Toolbar(), nullptr) << "nobody makes one";
    other.reset();
    TearDownWindow();
}

// In layer-selection mode the toolbar's buttons follow the selected layer's kind: selecting a
// layer of another kind makes the toolbar again, with that kind's buttons.
TEST_F(HoverToolbarOwners, ALayerOfAnotherKindMakesTheToolbarAgain) {
    using enum TRSViewMode;
    MakeWindow(100, 200);
    fView->RSBitmap()->Allocate(400, 300, clWhite, 255);
    const int32_t shape = fView->LayersAdd(TRSLayerKind::rslkShape, 40, 40, 80, 60);
    const int32_t line = fView->LayersAdd(TRSLayerKind::rslkLine, 200, 100, 80, 60);
    fView->Update();
    fView->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return fView->Focused(); }));
    fView->SetLayersCurrent(shape);
    fView->SetAutoToolbars({rsvLayerSelection, rsvEditing});
    ASSERT_TRUE(WaitFor([&] { return ViewHover() && ViewHover()->ButtonMode() == rsvLayerSelection; }));
    const int32_t shapeState = ViewHover()->CurrentStateID();
    EXPECT_EQ(shapeState, GetLayerStateID(fView->GetLayer(shape)));
    fView->SetLayersCurrent(line);
    fView->Update();
    EXPECT_TRUE(WaitFor([&] { return ViewHover() && ViewHover()->CurrentStateID() != shapeState; }));
    EXPECT_EQ(ViewHover()->CurrentStateID(), GetLayerStateID(fView->GetLayer(line)));
    EXPECT_EQ(ViewHover()->ButtonMode(), rsvLayerSelection);
    EXPECT_TRUE(fView->Focused());
    TearDownWindow();
}

// A rich edit with AutoToolbar shows its toolbar while it has the focus and is writable, and
// keeps the focus; read-only, the toolbar goes (secondary form).
TEST_F(HoverToolbarOwners, ARichEditWithAutoToolbarShowsOne) {
    auto form = std::make_unique<TForm>();
    form->SetBounds(100, 200, 400, 300);
    auto edit = std::make_unique<TRSRichEdit>();
    edit->SetParent(form.get());
    edit->SetBounds(10, 60, 300, 200);
    form->Show();
    edit->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return edit->Focused(); }));
    edit->SetAutoToolbar(true);
    const auto hover = [&] { return dynamic_cast<TRSRichEditHoverToolbar*>(edit->HoverToolbar()); };
    ASSERT_TRUE(WaitFor([&] { return hover() && hover()->Visible(); }));
    EXPECT_EQ(hover()->AttachedRichEdit(), edit.get());
    EXPECT_FALSE(hover()->Toolbar().ControlIDs().empty());
    EXPECT_TRUE(edit->Focused()) << "the toolbar took the focus";
    edit->SetReadOnly(true);
    EXPECT_TRUE(WaitFor([&] { return edit->HoverToolbar() == nullptr; }));
    edit->SetReadOnly(false);
    EXPECT_TRUE(WaitFor([&] { return hover() && hover()->Visible(); }));
    edit->SetAutoToolbar(false);
    EXPECT_EQ(edit->HoverToolbar(), nullptr);
    edit.reset();
    form.reset();
}

RS_XVFB_CHILD_TEST_F(HoverToolbar, ClickKeepsTheFocusInTheViewAndTheWindowOnTop, "RS_HOVER_X_CHILD") {
    test::TRunningProgram wm({"openbox", "--sm-disable"});
    ASSERT_TRUE(wm.Started());
    ProcessGuiEvents(1500); // openbox takes over the screen
    MakeWindow(120, 100);
    fForm->SetCaption("hover-owner");
    const std::string owner = std::to_string(fForm->WindowId());
    ProcessGuiEvents(500);
    // Focused by a click, as a person does.
    const TPoint v = fView->ClientOrigin();
    test::Xdo({"mousemove", std::to_string(v.X + 200), std::to_string(v.Y + 60)}, 100);
    test::Xdo({"click", "1"}, 300);
    if (!WaitFor([&] { return fView->Focused(); })) {
        // A loaded machine: the window manager took the first click to activate the window.
        test::Xdo({"click", "1"}, 300);
        fView->SetFocus();
    }
    ASSERT_TRUE(WaitFor([&] { return fView->Focused(); }));
    Application().SetMainForm(fForm.get());
    auto h = MakeHover(TRSViewMode::rsvEditing, {B::ivbImageEditUndo});
    h->SetCaption("hover-toolbar");
    h->SetLockUpdate(false);
    h->Show();
    ProcessGuiEvents(800);
    std::string before;
    ASSERT_EQ(RunToolCapture({"xdotool", "getwindowfocus"}, before), 0);

    auto* button = h->Toolbar().LayoutControl(0);
    const TPoint at = button->ClientOrigin();
    test::Xdo({"mousemove", std::to_string(at.X + button->Width() / 2),
               std::to_string(at.Y + button->Height() / 2)},
              200);
    test::Xdo({"click", "1"}, 600);
    EXPECT_TRUE(WaitFor([] { return gRuns == 1; })) << "the click ran Undo";
    std::string after;
    ASSERT_EQ(RunToolCapture({"xdotool", "getwindowfocus"}, after), 0);
    EXPECT_EQ(after, before) << "the keyboard focus stayed in the view's window";
    EXPECT_TRUE(fView->Focused());

    // Above the view's window in the window manager's stacking, also after the view's window
    // is raised.
    test::Xdo({"mousemove", std::to_string(v.X + 200), std::to_string(v.Y + 60)}, 100);
    test::Xdo({"click", "1"}, 500);
    const std::string hoverId = std::to_string(h->WindowId());
    std::string stacking;
    ASSERT_EQ(RunToolCapture({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, stacking), 0);
    const auto hex = [](const std::string& dec) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "0x%lx", std::strtoul(dec.c_str(), nullptr, 10));
        return std::string(buf);
    };
    const size_t hoverAt = stacking.find(hex(hoverId)), ownerAt = stacking.find(hex(owner));
    ASSERT_NE(hoverAt, std::string::npos) << stacking;
    ASSERT_NE(ownerAt, std::string::npos) << stacking;
    EXPECT_GT(hoverAt, ownerAt) << "the list runs from bottom to top: " << stacking;
    EXPECT_TRUE(fView->Focused());
    std::string state;
    ASSERT_EQ(RunToolCapture({"xprop", "-id", hex(hoverId), "_NET_WM_STATE"}, state), 0);
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    Application().SetMainForm(nullptr);
    h.reset();
    TearDownWindow();
}

// A real editor window under openbox: focused by a click, the editor with AutoToolbar shows its
// hover toolbar; a click on its Bold button makes the selected text bold while the keyboard
// focus stays in the editor's window and in the editor.
RS_XVFB_CHILD_TEST_F(HoverToolbarOwners, RichEditButtonClickKeepsTheFocus, "RS_HOVER_X_CHILD") {
    RegisterViewTools(); // the editor's command rows
    test::TRunningProgram wm({"openbox", "--sm-disable"});
    ASSERT_TRUE(wm.Started());
    ProcessGuiEvents(1500);
    auto form = std::make_unique<TForm>();
    form->SetBounds(120, 150, 500, 300);
    form->SetCaption("hover-editor");
    auto edit = std::make_unique<TRSRichEdit>();
    edit->SetParent(form.get());
    edit->SetBounds(10, 80, 400, 180);
    edit->SetText("abc");
    form->Show();
    ProcessGuiEvents(500);
    const TPoint e = edit->ClientOrigin();
    test::Xdo({"mousemove", std::to_string(e.X + 100), std::to_string(e.Y + 60)}, 100);
    test::Xdo({"click", "1"}, 300);
    if (!WaitFor([&] { return edit->Focused(); })) {
        test::Xdo({"click", "1"}, 300);
        edit->SetFocus();
    }
    ASSERT_TRUE(WaitFor([&] { return edit->Focused(); }));
    edit->SelectAll();
    edit->SetAutoToolbar(true);
    const auto hover = [&] { return dynamic_cast<TRSRichEditHoverToolbar*>(edit->HoverToolbar()); };
    ASSERT_TRUE(WaitFor([&] { return hover() && hover()->Visible(); }));
    ProcessGuiEvents(800);
    std::string before;
    ASSERT_EQ(RunToolCapture({"xdotool", "getwindowfocus"}, before), 0);
    TWinControl* bold = nullptr;
    for (size_t i = 0; i < hover()->Toolbar().Layout().size(); ++i)
        if (hover()->Toolbar().Layout()[i].ButtonID == 6009)
            bold = hover()->Toolbar().LayoutControl(i);
    ASSERT_NE(bold, nullptr);
    const TPoint at = bold->ClientOrigin();
    test::Xdo(
        {"mousemove", std::to_string(at.X + bold->Width() / 2), std::to_string(at.Y + bold->Height() / 2)},
        200);
    test::Xdo({"click", "1"}, 600);
    uint32_t mask = 0;
    EXPECT_TRUE(WaitFor([&] { return edit->CharFormat(TRichScope::rsSelection, mask).Bold; }))
        << "the click made the text bold";
    std::string after;
    ASSERT_EQ(RunToolCapture({"xdotool", "getwindowfocus"}, after), 0);
    EXPECT_EQ(after, before) << "the keyboard focus stayed in the editor's window";
    EXPECT_TRUE(edit->Focused());
    edit.reset();
    form.reset();
}

TEST(HoverToolbarOnX, RichEditButtonClickKeepsTheFocus) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "openbox");
    test::RerunUnderXvfb("HoverToolbarOwnersXChild.*", "RS_HOVER_X_CHILD", "-screen 0 1024x768x24");
}

TEST(HoverToolbarOnX, ClickKeepsTheFocusInTheViewAndTheWindowOnTop) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "openbox", "xprop");
    test::RerunUnderXvfb("HoverToolbarXChild.*", "RS_HOVER_X_CHILD", "-screen 0 1024x768x24");
}

} // namespace hovertoolbar_test
