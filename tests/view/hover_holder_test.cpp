// The holder of the image view's hover toolbar, on its own over a host that says where the
// window stands and which mode applies: a toolbar made and shown for the mode, hidden or let
// go of when it may not show, a toolbar let go of serving again while it fits, made again for
// another mode or layer state, the refresh posted once at a time, and every pass ending with
// the host's notice, also when making a toolbar fails.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms.h"
#include "rsviewhoverholder.h"

namespace rs::test::hover_holder_test {

using enum TRSViewMode;

struct FakeToolbar : IRSViewHoverToolbar {
    explicit FakeToolbar(TRSViewMode M) : Mode(M) {}
    TCustomForm Form;
    TRSViewMode Mode;
    bool Changed = false;
    TCustomForm& HoverForm() override { return Form; }
    TRSViewMode ButtonMode() const override { return Mode; }
    void SetButtonMode(TRSViewMode V) override { Mode = V; }
    bool LayerStateChanged() override { return Changed; }
};

struct FakeHoverHost : IRSViewHoverHost {
    TWindow Window{true, true, false, true, true};
    // The mode that applies; none while Applies is false.
    bool Applies = true;
    TRSViewMode Mode = rsvEditing;
    bool FailMaking = false;
    bool Destroying = false;
    std::vector<FakeToolbar*> Made;
    int Reclaims = 0, Passes = 0, Posts = 0;

    TWindow HoverWindow() override { return Window; }
    bool HoverMode(const TRSViewModes& Modes, TRSViewMode& M) override {
        M = Mode;
        return Applies && Modes.Contains(Mode);
    }
    std::unique_ptr<IRSViewHoverToolbar> MakeHoverToolbar(TRSViewMode M) override {
        if (FailMaking)
            throw std::runtime_error("no toolbar");
        auto t = std::make_unique<FakeToolbar>(M);
        Made.push_back(t.get());
        return t;
    }
    void ReclaimActivation() override { ++Reclaims; }
    void HoverPassEnded() override { ++Passes; }
    bool PostHoverRefresh() override {
        if (Destroying)
            return false;
        ++Posts;
        return true;
    }
};

class HoverHolder : public ::testing::Test {
  protected:
    FakeHoverHost Host;
    TRSViewHoverHolder Holder{Host};
    FakeToolbar* Shown() { return static_cast<FakeToolbar*>(Holder.Toolbar()); }
};

TEST_F(HoverHolder, ShowsAToolbarForTheModeOnlyWhenTheWindowAllows) {
    struct TCase {
        const char* Name;
        void (*Change)(FakeHoverHost&);
        bool Shows;
    } cases[] = {
        {"ready, on a shown form, focused", [](FakeHoverHost&) {}, true},
        {"not ready", [](FakeHoverHost& H) { H.Window.Ready = false; }, false},
        {"form hidden", [](FakeHoverHost& H) { H.Window.FormShown = false; }, false},
        {"not focused", [](FakeHoverHost& H) { H.Window.Focused = false; }, false},
        {"no mode applies", [](FakeHoverHost& H) { H.Applies = false; }, false},
        {"parent hidden", [](FakeHoverHost& H) { H.Window.ParentShown = false; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeHoverHost host;
        c.Change(host);
        TRSViewHoverHolder holder(host);
        holder.SetModes(TRSViewModes{rsvEditing});
        EXPECT_EQ(holder.Toolbar() != nullptr, c.Shows);
        EXPECT_EQ(host.Reclaims, c.Shows ? 1 : 0);
        if (c.Shows) {
            EXPECT_TRUE(holder.Toolbar()->HoverForm().Visible());
            EXPECT_EQ(holder.Toolbar()->ButtonMode(), rsvEditing);
        }
        EXPECT_EQ(host.Passes, 1);
    }
}

TEST_F(HoverHolder, HiddenOnTheMainFormLetGoOfElsewhereAndServingAgainWhileItFits) {
    Holder.SetModes(TRSViewModes{rsvEditing, rsvViewing});
    FakeToolbar* first = Shown();
    ASSERT_NE(first, nullptr);

    // On the main form a toolbar that may not show is only hidden.
    Host.Window.OnMainForm = true;
    Host.Window.Focused = false;
    Holder.Update();
    EXPECT_EQ(Shown(), first);
    EXPECT_FALSE(first->Form.Visible());

    // Elsewhere it is let go of, hidden, and kept: the same mode takes it back, not a new one.
    Host.Window.OnMainForm = false;
    Holder.Update();
    EXPECT_EQ(Holder.Toolbar(), nullptr);
    Host.Window.Focused = true;
    Holder.Update();
    EXPECT_EQ(Shown(), first);
    EXPECT_TRUE(first->Form.Visible());
    EXPECT_EQ(Host.Made.size(), 1u);

    // Another mode makes a new toolbar; so does a layer state the kept one was not made for.
    Host.Mode = rsvViewing;
    Holder.Update();
    ASSERT_EQ(Host.Made.size(), 2u);
    EXPECT_EQ(Shown(), Host.Made[1]);
    EXPECT_FALSE(first->Form.Visible());
    Host.Made[1]->Changed = true;
    Holder.Update();
    ASSERT_EQ(Host.Made.size(), 3u);
    EXPECT_EQ(Shown()->ButtonMode(), rsvViewing);
}

TEST_F(HoverHolder, RefreshPostedOnceAtATime) {
    // Without modes and without a toolbar nothing is posted.
    Holder.RequestRefresh();
    EXPECT_EQ(Host.Posts, 0);

    Host.Window.Ready = false; // the modes are set without a toolbar showing
    Holder.SetModes(TRSViewModes{rsvEditing});
    Holder.RequestRefresh();
    Holder.RequestRefresh();
    EXPECT_EQ(Host.Posts, 1);
    Host.Window.Ready = true;
    Holder.RefreshArrived();
    EXPECT_NE(Holder.Toolbar(), nullptr);
    Holder.RequestRefresh();
    EXPECT_EQ(Host.Posts, 2);

    // A refresh the host could not post (its view is going) is not waited for.
    Holder.RefreshArrived();
    Host.Destroying = true;
    Holder.RequestRefresh();
    Host.Destroying = false;
    Holder.RequestRefresh();
    EXPECT_EQ(Host.Posts, 3);
}

TEST_F(HoverHolder, AFailedToolbarLeavesThingsAsTheyAreAndThePassStillEnds) {
    Host.FailMaking = true;
    Holder.SetModes(TRSViewModes{rsvEditing});
    EXPECT_EQ(Holder.Toolbar(), nullptr);
    EXPECT_EQ(Host.Passes, 1);
    Host.FailMaking = false;
    Holder.Update();
    EXPECT_NE(Holder.Toolbar(), nullptr);
    EXPECT_EQ(Host.Passes, 2);
    Holder.Release();
    EXPECT_EQ(Holder.Toolbar(), nullptr);
}

} // namespace rs::test::hover_holder_test
