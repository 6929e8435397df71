// The self-building toolbar on real views: the rebuild follows the catalogue and the
// application's events, sizes follow the resolution, a burst of changes costs one rebuild,
// a toolbar on a hidden form waits until it is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "forms.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rssettings.h"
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
    EXPECT_EQ(w.Bar->ButtonCount(), static_cast<int32_t>(w.Bar->Layout().size()));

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

} // namespace toolbars_test
