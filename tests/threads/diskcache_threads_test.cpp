// The disk thumbnail cache under ThreadSanitizer: thumbnails queued as fast as two threads
// can hand them over while a third reads finished files back, every write completing on the
// cache's worker. All 200 files end valid and complete, and nothing is touched without its
// lock.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "codecs_started.h"
#include "rsmcaches.h"
#include "rsxbitmaps.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace rs::test::diskcache_threads_test {

class DiskCacheThreads : public CodecsStarted {};

TEST_F(DiskCacheThreads, QuickSavesFromTwoThreadsWhileReadingLeaveEveryFileValid) {
    TempDir home;
    ScopedEnv xdg("XDG_CACHE_HOME", home.Path().c_str());
    TRSMDiskCache c;
    const std::string folder = c.GetCacheFolder(true);
    std::atomic<int> written{0}, failed{0};
    c.OnWritten = [&](const std::string&, bool ok) { (ok ? written : failed)++; };

    constexpr int kEach = 100;
    auto name = [](int t, int i) {
        return TRSMDiskCache::CacheFileName(std::to_string(t) + "~" + std::to_string(i));
    };
    auto producer = [&](int t) {
        TRSBitmap thumb(40, 30, TRSPixelFormat::rs24RGB);
        thumb.Fill(100.0);
        for (int i = 0; i < kEach; ++i) {
            // The caller's bitmap changes right after each call: the cache wrote a copy.
            thumb.SetPixels_rs24RGB(i % 40, t, TRGB{static_cast<uint8_t>(i), 0, 0});
            c.SaveCachedImage(&thumb, name(t, i));
        }
    };
    std::atomic<bool> done{false};
    std::atomic<int> hits{0};
    std::thread reader([&] {
        while (!done.load()) {
            for (int i = 0; i < kEach; i += 7)
                if (auto b = c.LoadCachedImage(name(0, i))) {
                    EXPECT_EQ(b->Width(), 40);
                    hits++;
                }
        }
    });
    std::thread a(producer, 0), b(producer, 1);
    a.join();
    b.join();
    c.WaitForPending();
    done = true;
    reader.join();

    EXPECT_EQ(written.load(), 2 * kEach);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(c.PendingCount(), 0);
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < kEach; ++i) {
            auto back = c.LoadCachedImage(name(t, i));
            ASSERT_NE(back, nullptr) << t << " " << i;
            EXPECT_EQ(back->Width(), 40);
            EXPECT_EQ(back->Height(), 30);
        }
    int32_t count = 0;
    int64_t size = 0;
    std::string path;
    c.CacheInfo(path, count, size);
    EXPECT_EQ(count, 2 * kEach) << "no temporary file is left";
}

} // namespace rs::test::diskcache_threads_test
