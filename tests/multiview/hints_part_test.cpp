// The thumbnail view's hints as a part of their own, over a fake view with a check box at
// x < 10 and a button at 10 <= x < 20 of the image under the pointer: which source a move
// names, what the application and the descendant's hook see and change, when the hint is
// replaced, and showing thumbnail hints on and off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsmhints.h"

namespace rs {
namespace {

// Stands in for the view and writes the calls that matter into Log in the order they come. Hint is
// both what ControlHint gives out and what SetHintText stores, so the text shown last is the text
// the next move reads. An Answer of "-" means the application leaves the text alone.
struct THintsView final : public IRSMHintsHost {
    bool Asked = false, Single = false;
    std::string Hint = "control hint", Answer = "-";
    std::vector<std::string> Log;
    int32_t Timeout = 0;

    bool HintAsked() override { return Asked; }
    // Logged before Answer is applied, so the log holds the text the application was handed, not
    // the one it gave back.
    void AskHint(TRSHintSource Source, int32_t idx, int32_t Button, std::string& Text) override {
        Log.push_back("ask " + std::to_string(static_cast<int>(Source)) + " " + std::to_string(idx) + " " +
                      std::to_string(Button) + " '" + Text + "'");
        if (Answer != "-")
            Text = Answer;
    }
    void HintHook(TRSHintSource Source, int32_t, int32_t, std::string&) override {
        Log.push_back("hook " + std::to_string(static_cast<int>(Source)));
    }
    std::string ControlHint() override { return Hint; }
    // The check box and the button lie inside image 7: a move to x = 5 or 15 still names that
    // image along with the part of it that was hit.
    int32_t HintImageAt(int32_t X, int32_t) override { return X < 100 ? 7 : -1; }
    bool CheckboxAt(int32_t X, int32_t) override { return X < 10; }
    // Button is written on a miss too, as -1, the same value the log shows for a hint that is not
    // a button's.
    bool ButtonAt(int32_t X, int32_t, int32_t& Button) override {
        Button = X >= 10 && X < 20 ? 2 : -1;
        return Button >= 0;
    }
    bool SingleShown() override { return Single; }
    void EntryHint(int32_t idx, std::string& Text) override { Text = "file " + std::to_string(idx); }
    void SetHintText(const std::string& Text, bool Cancel) override {
        Hint = Text;
        Log.push_back(std::string(Cancel ? "replace '" : "set '") + Text + "'");
    }
    // Kept out of Log, so the tests can ask for an empty log while the time changes.
    void SetHintTimeout(int32_t Milliseconds) override { Timeout = Milliseconds; }
    int32_t ThumbnailHintTimeout() override { return 10000; }
};

using V = std::vector<std::string>;

TEST(MViewHintsPart, AMoveNamesItsSourceAndShowsTheResult) {
    // Sources: 0 control, 1 thumbnail, 2 check box, 3 button.
    struct TCase {
        const char* Name;
        bool Thumbnails, Asked, Single, Dragging;
        int32_t X;
        std::string Answer;
        V Want;
    };
    // With thumbnail hints on and the application asked at x = 50, EntryHint turns the text into
    // 'file 7', the application sees that and leaves it, and it replaces 'control hint'. Over the
    // check box the text stays 'control hint', which is already shown, so no replacement follows.
    // At x = 150 the index is -1, which the fake spells 'file -1'.
    const TCase cases[] = {
        {"nothing shown or asked: the control's hint stays", false, false, false, false, 50, "-", {}},
        {"thumbnail hints: the image's", true, false, false, false, 50, "-", {"hook 1", "replace 'file 7'"}},
        {"no image: an empty hint", true, false, false, false, 150, "-", {"hook 1", "replace 'file -1'"}},
        {"not while dragging", true, false, false, true, 50, "-", {"hook 0"}},
        {"not over a single image", true, false, true, false, 50, "-", {"hook 0"}},
        {"asked over the check box", false, true, false, false, 5, "-", {"ask 2 7 -1 'control hint'"}},
        {"asked over a button", false, true, false, false, 15, "-", {"ask 3 7 2 'control hint'"}},
        {"asked with thumbnail hints: it starts from the image's",
         true,
         true,
         false,
         false,
         50,
         "-",
         {"hook 1", "ask 1 7 -1 'file 7'", "replace 'file 7'"}},
        {"the application's answer is shown",
         false,
         true,
         false,
         false,
         50,
         "mine",
         {"ask 0 7 -1 'control hint'", "replace 'mine'"}},
        {"asked with thumbnail hints while dragging: an empty start",
         true,
         true,
         false,
         true,
         50,
         "-",
         {"hook 0", "ask 0 7 -1 ''", "replace ''"}},
    };
    for (const TCase& c : cases) {
        THintsView view;
        view.Asked = c.Asked;
        view.Single = c.Single;
        view.Answer = c.Answer;
        TRSMHints hints(view);
        hints.SetShown(c.Thumbnails);
        // Only the move itself is compared with Want, not what switching the hints on may have
        // logged.
        view.Log.clear();
        hints.Update(c.X, 5, c.Dragging);
        EXPECT_EQ(view.Log, c.Want) << c.Name;
    }
}

TEST(MViewHintsPart, TheSameTextIsNotShownAgain) {
    THintsView view;
    TRSMHints hints(view);
    hints.SetShown(true);
    view.Log.clear();
    hints.Update(50, 5, false);
    // Still image 7, so the text is worked out again, hook included, but it equals the hint
    // already set.
    hints.Update(60, 5, false);
    EXPECT_EQ(view.Log, (V{"hook 1", "replace 'file 7'", "hook 1"}));
}

TEST(MViewHintsPart, ShowingThumbnailHintsSetsHowLongTheyStay) {
    THintsView view;
    TRSMHints hints(view);
    hints.SetShown(true);
    EXPECT_TRUE(hints.Shown());
    EXPECT_EQ(view.Timeout, 10000);
    EXPECT_TRUE(view.Log.empty());
    hints.SetShown(true);
    EXPECT_TRUE(view.Log.empty());
    // Logged as "set" and not "replace", because Cancel is false here, unlike on a move.
    hints.SetShown(false);
    EXPECT_EQ(view.Timeout, -1) << "the system's time again";
    EXPECT_EQ(view.Log, (V{"set ''"})) << "the thumbnail hint goes";
    view.Log.clear();
    // A value that neither switching on (10000) nor switching off (-1) would leave, so a needless
    // write would show.
    view.Timeout = 5;
    hints.SetShown(false);
    EXPECT_EQ(view.Timeout, 5) << "no change, nothing done";
    EXPECT_TRUE(view.Log.empty());
}

} // namespace
} // namespace rs
