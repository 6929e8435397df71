#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "rscodecs_register.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsstartup.h"

namespace rs {
namespace rsstartup_threads_test {

std::atomic<int> gStarts{0}, gStops{0}, gLive{0};
void CountingStart() {
    gStarts.fetch_add(1);
    // Started exactly once at a time: a second concurrent start would make this 2.
    EXPECT_EQ(gLive.fetch_add(1), 0);
}
void CountingStop() {
    gStops.fetch_add(1);
    EXPECT_EQ(gLive.fetch_sub(1), 1);
}

// Many threads start and stop the components at once; each start is followed by the
// units being started and the installed coders being visible, until its own stop.
TEST(RSStaticUnitsThreads, ConcurrentStartsAndStopsStayBalanced) {
    RegisterCodecsUnits();
    RegisterStaticUnit(TRSStaticUnitStep::ProcessingUnit, CountingStart, CountingStop);
    gStarts = gStops = gLive = 0;
    constexpr int kThreads = 8, kRounds = 200;
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                StartStaticUnits();
                if (!StaticUnitsStarted() || StaticUnitsMarker() != "STATICINIT" ||
                    UtilitiesLock() == nullptr)
                    errors.fetch_add(1);
                LogDLLLoading("x"); // the load log from any thread
                StopStaticUnits();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_FALSE(StaticUnitsStarted());
    EXPECT_EQ(StaticUnitsStartCount(), 0);
    EXPECT_GE(gStarts.load(), 1);
    EXPECT_EQ(gStarts.load(), gStops.load());
    EXPECT_EQ(gLive.load(), 0);
    UnregisterStaticUnit(TRSStaticUnitStep::ProcessingUnit);
}

// A client holding the components keeps them started while others come and go.
TEST(RSStaticUnitsThreads, AHeldStartOutlivesOtherClients) {
    RegisterCodecsUnits(); // this test may run alone (sharded): register before starting
    TRSStaticUnitsScope held;
    RegisterCodecsUnits(); // the same routines again: allowed while started
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) {
                TRSStaticUnitsScope scope;
                (void)GetCosineRamp()[i];
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(StaticUnitsStartCount(), 1);
    EXPECT_TRUE(static_cast<bool>(GetGlobalSettings()->DefTIFF_LZWCOMPFUNC()));
}

// Two threads asking for the codec library at once load it (here: try to) once each
// under the loader lock, and the log stays well formed.
TEST(RSPlugInsThreads, ConcurrentLookupsAndLogLines) {
    FreeGlobalSettings();
    GetGlobalSettings();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 20; ++i) {
                (void)GetRSLib();
                LogDLLLoading("line");
            }
        });
    for (auto& th : threads)
        th.join();
    const std::string& log = GetGlobalSettings()->DLLLoadingLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    FreeGlobalSettings();
}

} // namespace rsstartup_threads_test
} // namespace rs
