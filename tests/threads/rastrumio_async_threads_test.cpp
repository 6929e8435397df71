// Worker threads of the I/O component under load (run under ThreadSanitizer with the other
// concurrency tests): many components loading many files at once give the pixels of loads
// on the calling thread, the calls of one component never overlap, and abort, suspension
// and destruction from the owner's thread meet running workers without a race.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "async_io_test_util.h"
#include "file_util.h"
#include "rastrumio.h"
#include "temp_dir.h"

namespace rs {
namespace rastrumio_async_threads_test {

using namespace rs::test;

constexpr int kComponents = 8;
constexpr int kFiles = 8;

class RastrumIOAsyncThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int f = 0; f < kFiles; ++f) {
            fFiles.push_back(fDir.File("f" + std::to_string(f) + ".rsat"));
            WriteAll(fFiles.back(), AsyncTestImage(f, 40 + 5 * f, 160 + 10 * f));
            TRastrumIO io; // the same file loaded on this thread
            ASSERT_TRUE(io.LoadFromFile(fFiles.back(), kAsyncTestFormat));
            fForeground.push_back(AsyncPixels(*io.RSBitmap()));
        }
    }

    TAsyncTestFormat fFormat;
    TempDir fDir;
    std::vector<std::string> fFiles;
    std::vector<std::vector<uint8_t>> fForeground;
};

// 8 components load 8 files each, all handed over at once (the first read of each component
// is held until every component has one under way): every call sees exactly the pixels of a
// load on the calling thread, in call order, and no two calls of one component are ever
// inside the reader together.
TEST_F(RastrumIOAsyncThreads, ManyComponentsLoadingAtOnceGiveTheForegroundPixels) {
    std::vector<std::unique_ptr<TRSBitmap>> targets;
    std::vector<std::unique_ptr<TRastrumIO>> ios;
    std::mutex lock;
    std::vector<std::vector<std::vector<uint8_t>>> seen(kComponents);
    std::vector<std::vector<std::shared_ptr<TRSIOAsyncCall>>> calls(kComponents);
    for (int c = 0; c < kComponents; ++c) {
        targets.push_back(std::make_unique<TRSBitmap>());
        ios.push_back(TRastrumIO::CreateFromBitmap(targets.back().get()));
        ios.back()->SetAsyncMode(true);
        TRSBitmap* target = targets.back().get();
        ios.back()->OnAsyncCallDone = [&lock, &seen, c, target](TObject*, const TRSIOAsyncResult&) {
            auto pixels = AsyncPixels(*target); // the worker's own image, before the next call
            std::lock_guard l(lock);
            seen[c].push_back(std::move(pixels));
        };
    }
    TAsyncTestHooks& hooks = AsyncHooks();
    hooks.CloseGate(0);
    for (int k = 0; k < kFiles; ++k)
        for (int c = 0; c < kComponents; ++c) {
            EXPECT_TRUE(ios[c]->LoadFromFile(fFiles[(c + k) % kFiles], kAsyncTestFormat));
            calls[c].push_back(ios[c]->LastAsyncCall());
        }
    hooks.WaitUntil([&] { return hooks.AtGate == kComponents; }, "a read of every component");
    hooks.OpenGate();
    for (auto& io : ios)
        io->WaitThreads(false);
    EXPECT_FALSE(AsyncHooks().Overlap);
    for (int c = 0; c < kComponents; ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(seen[c].size(), static_cast<size_t>(kFiles));
        for (int k = 0; k < kFiles; ++k) {
            EXPECT_TRUE(calls[c][k]->Result().Succeeded());
            EXPECT_EQ(calls[c][k]->Id(), k + 1);
            EXPECT_EQ(seen[c][k], fForeground[(c + k) % kFiles]) << "call " << k;
        }
        EXPECT_FALSE(ios[c]->Aborting());
        EXPECT_EQ(AsyncPixels(*targets[c]), fForeground[(c + kFiles - 1) % kFiles]);
    }
}

// The owner's thread aborts, suspends, resumes and finally destroys components while their
// workers run: every call ends in a final state, and what a finished call left is whole.
TEST_F(RastrumIOAsyncThreads, AbortSuspendAndDestroyMeetRunningWorkers) {
    std::vector<std::unique_ptr<TRSBitmap>> targets;
    std::vector<std::unique_ptr<TRastrumIO>> ios;
    std::vector<std::shared_ptr<TRSIOAsyncCall>> calls;
    for (int c = 0; c < kComponents; ++c) {
        targets.push_back(std::make_unique<TRSBitmap>());
        ios.push_back(TRastrumIO::CreateFromBitmap(targets.back().get()));
        ios.back()->SetAsyncMode(true);
    }
    for (int round = 0; round < 4; ++round) {
        for (int k = 0; k < kFiles; ++k)
            for (int c = 0; c < kComponents; ++c) {
                ios[c]->LoadFromFile(fFiles[(c + k) % kFiles], kAsyncTestFormat);
                calls.push_back(ios[c]->LastAsyncCall());
            }
        for (int c = 0; c < kComponents; ++c) {
            switch ((c + round) % 4) {
            case 0:
                ios[c]->AbortThreads();
                break;
            case 1:
                ios[c]->SuspendThreads();
                ios[c]->ResumeThreads();
                break;
            case 2:
                ios[c]->SuspendThreads();
                break; // ended by the wait below
            default:
                break;
            }
            (void)ios[c]->AsyncRunning();
        }
        for (int c = 0; c < kComponents; ++c)
            ios[c]->WaitThreads(c % 2 == 0);
        for (int c = 0; c < kComponents; ++c) {
            // After the wait the owner may read what the workers wrote.
            const auto pixels = AsyncPixels(*targets[c]);
            (void)ios[c]->Aborting();
            (void)ios[c]->Params().Width();
            (void)pixels;
        }
    }
    // Destroyed while loads are under way.
    for (int c = 0; c < kComponents; ++c)
        ios[c]->LoadFromFile(fFiles[c], kAsyncTestFormat);
    ios.clear();
    for (const auto& call : calls)
        EXPECT_TRUE(call->Finished());
    EXPECT_FALSE(AsyncHooks().Overlap);
    for (int c = 0; c < kComponents; ++c)
        EXPECT_EQ(AsyncPixels(*targets[c]), fForeground[c]) << c;
}

} // namespace rastrumio_async_threads_test
} // namespace rs
