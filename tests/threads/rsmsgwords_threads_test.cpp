#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "rsmsgwords.h"
#include "rssettings.h"

namespace rs {
namespace rsmsgwords_threads_test {

using W = TMsgLanguageWords;

// Worker threads fetch words (progress captions) while the main thread customises
// words and reloads the table: every word read is one of the texts it may have.
TEST(RSMsgWordsThreads, WorkersReadWordsWhileTheMainThreadChangesThem) {
    ReleaseMsgWords();
    GetGlobalSettings()->SetMsgLanguage(TMsgLanguage::msEnglish);
    constexpr int kThreads = 4, kRounds = 2000;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < kRounds && !stop; ++i) {
                const std::string ok = GetMsgWord(W::RSMSG_OK);
                if (ok != "OK" && ok != "Fine" && ok != "Good")
                    bad.fetch_add(1);
                if (GetMsgWord(W::RSMSG_CANCEL) != "Cancel")
                    bad.fetch_add(1);
            }
        });
    for (int i = 0; i < 500; ++i) {
        SetLanguageWord(TMsgLanguage::msEnglish, W::RSMSG_OK, i % 2 ? "Fine" : "Good");
        if (i % 50 == 0)
            ReloadWords(TMsgLanguage::msEnglish);
    }
    stop = true;
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    ReleaseMsgWords();
    FreeGlobalSettings();
}

} // namespace rsmsgwords_threads_test
} // namespace rs
