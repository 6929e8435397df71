// The thumbnail view's moving pictures as a part of their own, over a fake view: the order in
// which setting and clearing an animation touches the view, the dispatch of the view's timers
// (the base first; the animation's timer repaints only while the scene moves), and the mouse
// refused without an animation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics.h"
#include "rsmanimationpart.h"
#include "tilted_row.h"

namespace rs {
namespace {

// Fake host for the animation part. The calls that act on the view append a line to Log in the
// order they arrive, so one vector comparison checks both which calls came and their sequence. The
// queries answer with constants and log nothing, so a test can't tell from Log whether they were
// asked.
struct TAnimView final : public IRSMAnimationHost {
    std::vector<std::string> Log;

    int32_t EntryCount() override { return 3; }
    int32_t CurrentEntry() override { return 0; }
    void SelectEntry(int32_t idx) override { Log.push_back("select " + std::to_string(idx)); }
    TRSBitmap* BorrowImage(int32_t) override { return nullptr; }
    void GiveImageBack(int32_t) override {}
    std::string Caption(int32_t) override { return {}; }
    bool EntryExists(int32_t) override { return true; }
    bool EntryHasPixels(int32_t) override { return false; }
    TPoint EntryImageSize(int32_t) override { return TPoint{80, 60}; }
    TPoint CellSize() override { return TPoint{40, 40}; }
    TPoint ClientExtent() override { return TPoint{300, 200}; }
    // Both arguments are logged, so "timer 3 10" proves the id as well as the interval of 10
    // milliseconds.
    void SetTimer(int32_t Id, int32_t Ms) override {
        Log.push_back("timer " + std::to_string(Id) + " " + std::to_string(Ms));
    }
    void KillTimer(int32_t Id) override { Log.push_back("kill " + std::to_string(Id)); }
    void UpdateScrollBars() override { Log.push_back("bars"); }
    void Update(bool UpdateCache) override { Log.push_back(UpdateCache ? "update cache" : "update"); }
    void Invalidate() override { Log.push_back("invalidate"); }
    bool MouseCaptured() override { return true; }
    void PaintBackground(TBitmap&, const TRect&) override { Log.push_back("background"); }
    void LockPaint() override { Log.push_back("lock"); }
    void NPUnlockPaint() override { Log.push_back("unlock"); }
    TObject* Sender() override { return nullptr; }
    void BaseTimer(int32_t Id) override { Log.push_back("base " + std::to_string(Id)); }
    void DragScrollTick() override { Log.push_back("drag scroll"); }
    void PlayTick() override { Log.push_back("play"); }
    void EditTick() override { Log.push_back("edit"); }
};

// The order of the ids matters: the cases below expect 1 to reach playback, 2 the editor, 3 the
// animation and 4 drag scrolling. Any other number, such as 9, stands for a timer the part does
// not own.
constexpr TRSMTimerIds kTimers{1, 2, 3, 4};

using V = std::vector<std::string>;

TEST(MViewAnimationPart, SettingAndClearingAnAnimation) {
    TAnimView view;
    TRSMAnimationPart part(view, kTimers);
    part.SetAnimation(std::make_unique<test::TTiltedRow>());
    // The timer is killed before anything else and started again only after the scroll bars and
    // the first update, with the cache update last.
    EXPECT_EQ(view.Log, (V{"kill 3", "bars", "update", "timer 3 10", "update cache"}));
    ASSERT_NE(part.Animation(), nullptr);
    // The test sets no count itself; the 3 matches what the host's EntryCount returns.
    EXPECT_EQ(part.Animation()->ImageCount(), 3);
    view.Log.clear();
    part.SetAnimation(nullptr);
    // Clearing starts no timer and leaves the scroll bars alone, unlike setting.
    EXPECT_EQ(view.Log, (V{"kill 3", "update cache"}));
    EXPECT_EQ(part.Animation(), nullptr);
}

TEST(MViewAnimationPart, TimersGoToTheirSteps) {
    struct TCase {
        const char* Name;
        int32_t Id;
        bool Animation, Moving;
        V Want;
    };
    const TCase cases[] = {
        {"drag scrolling", 4, false, false, {"base 4", "drag scroll"}},
        {"playback", 1, false, false, {"base 1", "play"}},
        {"the editor's second click", 2, false, false, {"base 2", "edit"}},
        {"the animation's timer without one", 3, false, false, {"base 3"}},
        {"a still scene", 3, true, false, {"base 3"}},
        {"a moving scene repaints", 3, true, true, {"base 3", "invalidate"}},
        {"another timer: the base's only", 9, true, true, {"base 9"}},
    };
    for (const TCase& c : cases) {
        TAnimView view;
        TRSMAnimationPart part(view, kTimers);
        if (c.Animation) {
            part.SetAnimation(std::make_unique<test::TTiltedRow>());
            // This has to follow SetAnimation, since Animation() is null until then. Setting the
            // flag explicitly makes the case independent of the state a new scene starts in.
            part.Animation()->SetNeedRefresh(c.Moving);
        }
        // Setting the animation has logged its own calls; dropping them leaves only what Timer
        // causes.
        view.Log.clear();
        part.Timer(c.Id);
        EXPECT_EQ(view.Log, c.Want) << c.Name;
    }
}

TEST(MViewAnimationPart, TheMouseIsRefusedWithoutAnAnimation) {
    TAnimView view;
    TRSMAnimationPart part(view, kTimers);
    EXPECT_FALSE(part.Press(TMouseButton::mbLeft, 10, 10));
    EXPECT_FALSE(part.Drag(true, 10));
    EXPECT_FALSE(part.Release());
    // Refusing is more than returning false: none of the three calls may leave a logged action on
    // the view.
    EXPECT_TRUE(view.Log.empty());
    EXPECT_EQ(part.TransitionShown(), nullptr);
    EXPECT_FALSE(part.TransitionRunning());
    // With one, any button is taken; only the left one acts.
    part.SetAnimation(std::make_unique<test::TTiltedRow>());
    view.Log.clear();
    EXPECT_TRUE(part.Press(TMouseButton::mbRight, 10, 10));
    EXPECT_TRUE(view.Log.empty());
}

} // namespace
} // namespace rs
