// The thumbnail view's notices as a part of their own over a fake view: which events fire
// while the view closes or without a user's action, the order a change is told in, and a
// selection change the application refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rsioview.h"
#include "rsmnotices.h"
#include "rsmviewevents.h"

namespace rs::test::notices_part_test {

class TFakeView final : public IRSMViewNoticesHost {
  public:
    bool Closing = false, UserAction = false;
    std::vector<std::string>& Log;
    explicit TFakeView(std::vector<std::string>& L) : Log(L) {}
    bool NoticesClosing() override { return Closing; }
    bool NoticesUserAction() override { return UserAction; }
    void NoticesSelectionChanging() override { Log.push_back("animation"); }
    void NoticesSelectionChanged() override { Log.push_back("attached"); }
    void NoticesPost(int32_t Msg) override { Log.push_back("post " + std::to_string(Msg)); }
    std::vector<std::string> Unreadable;
    std::vector<std::string> Unread; // the files whose entries still have no pixels
    std::vector<std::string> NoticesTakeUnreadable() override {
        Log.push_back("take");
        return std::exchange(Unreadable, {});
    }
    bool NoticesRemoveUnread(const std::string& Name) override {
        const bool found = std::find(Unread.begin(), Unread.end(), Name) != Unread.end();
        Log.push_back((found ? "remove " : "keep ") + Name);
        return found;
    }
    void NoticesFillIcons() override { Log.push_back("icons"); }
    void NoticesCellLoaded(int32_t idx) override { Log.push_back("cell " + std::to_string(idx)); }
    void NoticesUpdate() override { Log.push_back("update"); }
    void NoticesContinueDragging() override { Log.push_back("drag"); }
    void NoticesPlayNext() override { Log.push_back("play"); }
    void NoticesCloseEditor(bool Store) override { Log.push_back(Store ? "close, store" : "close"); }
};

struct TNoticesFixture {
    std::vector<std::string> Log;
    TFakeView View{Log};
    TRSMViewEvents Events;
    TRSMViewNotices Notices{View, Events, nullptr};

    TNoticesFixture() {
        const auto note = [this](const std::string& What) {
            return [this, What](auto&&...) { Log.push_back(What); };
        };
        Events.OnViewChange = note("view");
        Events.OnImageAdded = note("added");
        Events.OnChanged = note("changed");
        Events.OnSelectionChanged = note("selection");
        Events.OnImageSelect = note("select");
        Events.OnImageDeselect = note("deselect");
        Events.OnAfterEvent = note("after");
        Events.OnSelectionChanging = [this](TObject*, int32_t NewIndex, bool& Allow) {
            Log.push_back("changing");
            Allow = NewIndex != -99;
        };
    }
};

// Each notice with the view open or closing, with or without a user's action: what is told,
// in order.
TEST(ViewNoticesPart, WhatEachNoticeTells) {
    struct TCase {
        const char* Name;
        std::function<void(TRSMViewNotices&)> Fire;
        std::vector<std::string> Open, OpenByUser, Closing;
    };
    const std::vector<std::string> none;
    const std::vector<std::string> selection{"animation", "selection", "attached"};
    const auto plus = [&](std::vector<std::string> Head, const std::vector<std::string>& Tail) {
        Head.insert(Head.end(), Tail.begin(), Tail.end());
        return Head;
    };
    const std::vector<TCase> cases{
        {"added", [](TRSMViewNotices& N) { N.ImageAdded(3); }, plus({"added", "changed"}, selection),
         plus({"added", "changed"}, selection), none},
        {"changed", [](TRSMViewNotices& N) { N.Changed(); }, plus({"changed"}, selection),
         plus({"changed"}, selection), none},
        {"selection", [](TRSMViewNotices& N) { N.SelectionChanged(); }, selection, selection, none},
        // Only a user's action tells it, and none is under way while the view closes: closing is
        // not asked.
        {"view change", [](TRSMViewNotices& N) { N.ViewChange(1); }, none, {"view"}, {"view"}},
        {"select", [](TRSMViewNotices& N) { N.ImageSelect(2); }, none, {"select"}, none},
        {"deselect", [](TRSMViewNotices& N) { N.ImageDeselect(2); }, none, {"deselect"}, none},
        {"after event",
         [](TRSMViewNotices& N) { N.AfterEvent(TRSAfterEvent::rsaePaint); },
         {"after"},
         {"after"},
         none},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const auto& [closing, user, expected] :
             {std::tuple{false, false, c.Open}, std::tuple{false, true, c.OpenByUser},
              std::tuple{true, true, c.Closing}}) {
            TNoticesFixture f;
            f.View.Closing = closing;
            f.View.UserAction = user;
            c.Fire(f.Notices);
            EXPECT_EQ(f.Log, expected) << "closing " << closing << " user " << user;
        }
    }
}

// The application may refuse a selection change; while the view closes it is not asked and
// every change is allowed.
TEST(ViewNoticesPart, SelectionChangeTheApplicationRefuses) {
    TNoticesFixture f;
    EXPECT_TRUE(f.Notices.SelectionChanging(4));
    EXPECT_FALSE(f.Notices.SelectionChanging(-99));
    EXPECT_EQ(f.Log, (std::vector<std::string>{"changing", "changing"}));
    f.View.Closing = true;
    EXPECT_TRUE(f.Notices.SelectionChanging(-99));
    EXPECT_EQ(f.Log.size(), 2u);
}

// An I/O component's update notice is posted to the window's thread; its other notices are
// not the view's business.
TEST(ViewNoticesPart, IONoticePostsAnUpdate) {
    TNoticesFixture f;
    f.Notices.IONotice(TRSIOViewNotice::ionUpdate);
    EXPECT_EQ(f.Log, std::vector<std::string>{"post " + std::to_string(WM_VIEWUPDATE)});
    for (const TRSIOViewNotice other :
         {TRSIOViewNotice::ionImageLoaded, TRSIOViewNotice::ionProgress, TRSIOViewNotice::ionFinishWork})
        f.Notices.IONotice(other);
    EXPECT_EQ(f.Log.size(), 1u);
}

// The notices posted to the window's thread, each to its step; none while the view closes.
TEST(ViewNoticesPart, PostedNoticesGoToTheirSteps) {
    using V = std::vector<std::string>;
    struct TCase {
        const char* Name;
        int32_t Msg, Param;
        bool Closing;
        V Want;
    };
    const TCase cases[] = {
        {"unreadable files: an update after a removal",
         TRSMPostedNotice::RemoveUnreadable,
         0,
         false,
         {"take", "remove a.jpg", "keep b.jpg", "update"}},
        {"icons wanted", TRSMPostedNotice::IconWanted, 0, false, {"icons"}},
        {"a cell loaded", TRSMPostedNotice::CellLoaded, 4, false, {"cell 4"}},
        {"the view's update", WM_VIEWUPDATE, 0, false, {"update"}},
        {"a drag continued", TRSMPostedNotice::ContinueDragging, 0, false, {"drag"}},
        {"the next frame", TRSMPostedNotice::PlayNext, 0, false, {"play"}},
        {"the editor closed, storing", TRSMPostedNotice::CloseEditor, 1, false, {"close, store"}},
        {"the editor closed", TRSMPostedNotice::CloseEditor, 0, false, {"close"}},
        {"another notice", 1, 0, false, {}},
        {"the view closing", TRSMPostedNotice::PlayNext, 0, true, {}},
    };
    for (const TCase& c : cases) {
        TNoticesFixture f;
        f.View.Closing = c.Closing;
        f.View.Unreadable = {"a.jpg", "b.jpg"};
        f.View.Unread = {"a.jpg"};
        f.Notices.Posted(c.Msg, c.Param);
        EXPECT_EQ(f.Log, c.Want) << c.Name;
    }
    // No entry removed: no update.
    TNoticesFixture f;
    f.View.Unreadable = {"b.jpg"};
    f.Notices.Posted(TRSMPostedNotice::RemoveUnreadable, 0);
    EXPECT_EQ(f.Log, (V{"take", "keep b.jpg"}));
}

} // namespace rs::test::notices_part_test
