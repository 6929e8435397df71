// The timer: fires on the main thread while enabled, never while disabled, keeps its interval
// at least 1 ms, and a handler that raises does not stop it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "qtapp.h"
#include "timers.h"

namespace rs {
namespace timers_test {

TEST(Timer, FiresOnlyWhileEnabled) {
    TTimer t;
    int fired = 0;
    t.OnTimer = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &t);
        ++fired;
        if (fired == 1)
            throw std::runtime_error("a failing handler");
    };
    t.SetInterval(5);
    EXPECT_TRUE(t.Active());
    ProcessGuiEvents(120);
    EXPECT_GE(fired, 2); // the raise did not stop it
    t.SetEnabled(false);
    EXPECT_FALSE(t.Active());
    const int before = fired;
    ProcessGuiEvents(60);
    EXPECT_EQ(fired, before);
    t.SetInterval(0);
    EXPECT_EQ(t.Interval(), 1);
    t.SetEnabled(true);
    EXPECT_TRUE(t.Active());
}

} // namespace timers_test
} // namespace rs
