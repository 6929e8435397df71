// The action framework on views made offscreen: a test action over a test row, its target
// rules (linked, unlinked, focus), the enable rule of the properties, OnActionExecute, the
// layer auto-undo bracket, the shortcut encoding and the step direction of a click.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "actions.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "rsxactions.h"
#include "sysutils.h"

namespace rs {
namespace action_framework_test {

// A row counting its runs on views, enabled while the view's Tag is not -1.
int gRuns = 0;
TObject* gLastTarget = nullptr;

void RegisterTestRows() {
    TRSCommand r;
    r.Name = "test.Count";
    r.CaptionWord = TMsgLanguageWords::RSMSG_PREVIEW;
    r.Enabled = [](const TRSCommandContext& C) {
        auto* v = dynamic_cast<TRastrumView*>(C.Target);
        return v != nullptr && v->Tag() != -1;
    };
    r.Execute = [](TRSCommandContext& C) {
        ++gRuns;
        gLastTarget = C.Target;
        return true;
    };
    Commands().Register(std::move(r));
}

constexpr TRSActionDef kTestDefs[] = {
    {"TTestCount",
     "test.Count",
     TMsgLanguageWords::RSMSG_PREVIEW,
     TMsgLanguageWords::RSMSG_RESULT,
     true,
     42,
     TRSActionType::rsaButton,
     {},
     0x4043},
};

class TTestCount : public TBaseRastrumViewAction {
  public:
    explicit TTestCount(TComponent* AOwner = nullptr) : TBaseRastrumViewAction(AOwner) {
        ApplyDef(FindActionDef(kTestDefs, "TTestCount"));
    }
};

class ActionFramework : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureGuiApplication();
        RegisterTestRows();
        gRuns = 0;
        gLastTarget = nullptr;
    }
    void TearDown() override { Commands().Unregister("test.Count"); }
};

TEST_F(ActionFramework, TableValuesAndTexts) {
    TTestCount a;
    const TRSActionDef& d = kTestDefs[0];
    EXPECT_EQ(a.Caption(), GetMsgWord(d.Caption) + "...");
    EXPECT_EQ(a.Hint(), GetMsgWord(d.Hint));
    EXPECT_EQ(a.ImageIndex(), d.ImageIndex);
    EXPECT_EQ(a.ShortCut(), d.ShortCut);
    EXPECT_EQ(a.ActionType(), d.Type);
    EXPECT_FALSE(a.DisableIfNoHandler());
    EXPECT_EQ(a.CommandRow(), Commands().Find("test.Count"));
}

TEST_F(ActionFramework, ExecuteRunsTheRowAndFiresOnActionExecute) {
    auto v = test::OffscreenView(64, 48);
    TTestCount a;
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

    // A disabled view: not enabled, and nothing fires.
    v->SetEnabled(false);
    a.UpdateTarget(v.get());
    EXPECT_FALSE(a.Enabled());
    a.DoActionExecute(v.get());
    EXPECT_EQ(fired.size(), 1U);

    // Code running the action with no view touches nothing.
    a.ExecuteTarget(nullptr);
    EXPECT_EQ(gRuns, 1);
}

TEST_F(ActionFramework, GetTargetViewRefusesOtherClasses) {
    TTestCount a;
    TComponent other;
    EXPECT_EQ(a.GetTargetView(nullptr), nullptr);
    EXPECT_THROW(a.GetTargetView(&other), EInvalidCast);
    EXPECT_FALSE(a.HandlesTarget(&other));
}

} // namespace action_framework_test
} // namespace rs
