// The thumbnail view's loader pool as a part of its own, over a fake host whose loads run on
// threads of their own and end when the test lets them: the requests start in queue order
// and each result is stored once, a cancelled load's result is dropped, a load follows its
// entry when entries move, and nothing is stored once the pool stops.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "rsmloaderpool.h"
#include "rsmloadqueue.h"

namespace rs {
namespace {

using namespace std::chrono_literals;

struct TFakeLoad final : TRSMLoaderSlot {
    std::thread Worker;
    ~TFakeLoad() override {
        if (Worker.joinable())
            Worker.join();
    }
};

class TFakePoolHost final : public IRSMLoaderPoolHost {
  public:
    TRSMLoaderPool* Pool = nullptr;

    // Called by the pool's starter with the lock held.
    void PoolStartLoad(int32_t Index) override {
        auto load = std::make_unique<TFakeLoad>();
        TFakeLoad* l = load.get();
        Pool->Adopt(std::move(load), Index);
        {
            std::lock_guard<std::mutex> g(fM);
            fStarted.push_back(Index);
        }
        fChanged.notify_all();
        l->Worker = std::thread([this, l, Index] {
            {
                std::unique_lock<std::mutex> g(fM);
                fChanged.wait(g, [&] { return fReleased.count(Index) != 0; });
            }
            Pool->Complete(*l, [this](int32_t Entry) {
                if (Entry >= 0) {
                    std::lock_guard<std::mutex> g(fM);
                    fStored.push_back(Entry);
                }
            });
            fChanged.notify_all();
        });
    }

    void Release(int32_t Index) {
        {
            std::lock_guard<std::mutex> g(fM);
            fReleased.insert(Index);
        }
        fChanged.notify_all();
    }
    // Waits (at most a generous minute) until Count loads started; their indexes.
    std::vector<int32_t> StartedWhen(size_t Count) {
        std::unique_lock<std::mutex> g(fM);
        fChanged.wait_for(g, 60s, [&] { return fStarted.size() >= Count; });
        return fStarted;
    }
    std::vector<int32_t> Stored() {
        std::lock_guard<std::mutex> g(fM);
        return fStored;
    }

  private:
    std::mutex fM;
    std::condition_variable fChanged;
    std::vector<int32_t> fStarted, fStored;
    std::set<int32_t> fReleased;
};

struct TPoolFixture {
    std::recursive_mutex Lock;
    TRSMLoadQueue Queue;
    TFakePoolHost Host;
    TRSMLoaderPool Pool{Host, Queue, Lock};
    explicit TPoolFixture(int32_t Size) {
        // Every entry the tests use was shown by the last paint: its request stays wanted.
        Queue.SetShown(0, 100);
        Host.Pool = &Pool;
        Pool.Size = Size;
    }
    void Request(int32_t Index) {
        std::lock_guard<std::recursive_mutex> g(Lock);
        Queue.Add(Index, -1, false); // at the end of the queue
        Pool.Resume();
    }
    // Waits until no loader runs (the results stored or dropped).
    bool Idle() {
        for (int i = 0; i < 6000; ++i) {
            {
                std::lock_guard<std::recursive_mutex> g(Lock);
                Pool.UpdateCounters();
                if (Pool.Running() == 0 && Queue.Empty())
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST(MViewLoaderPool, RequestsStartInQueueOrderAndEachResultIsStoredOnce) {
    TPoolFixture f(1);
    for (int32_t i : {4, 2, 9})
        f.Request(i);
    f.Pool.Start();
    // One loader at a time: the second starts only when the first has finished.
    EXPECT_EQ(f.Host.StartedWhen(1), std::vector<int32_t>{4});
    f.Host.Release(4);
    EXPECT_EQ(f.Host.StartedWhen(2), (std::vector<int32_t>{4, 2}));
    f.Host.Release(2);
    f.Host.Release(9);
    EXPECT_EQ(f.Host.StartedWhen(3), (std::vector<int32_t>{4, 2, 9}));
    ASSERT_TRUE(f.Idle());
    EXPECT_EQ(f.Host.Stored(), (std::vector<int32_t>{4, 2, 9}));
    EXPECT_EQ(f.Pool.Peak(), 1);
    EXPECT_EQ(f.Pool.Waiting(), 0);
}

TEST(MViewLoaderPool, ACancelledLoadIsDroppedAndAMovedEntryKeepsItsLoad) {
    TPoolFixture f(2);
    f.Request(5);
    f.Request(3);
    f.Pool.Start();
    f.Host.StartedWhen(2);
    {
        std::lock_guard<std::recursive_mutex> g(f.Lock);
        EXPECT_TRUE(f.Pool.Loading(5));
        f.Pool.Cancel(5);   // the entry left: its result must not land anywhere
        f.Pool.Shift(3, 4); // an insertion before entry 3 moves it to 7
        EXPECT_FALSE(f.Pool.Loading(5));
        EXPECT_TRUE(f.Pool.Loading(7));
    }
    f.Host.Release(5);
    f.Host.Release(3);
    ASSERT_TRUE(f.Idle());
    EXPECT_EQ(f.Host.Stored(), std::vector<int32_t>{7});
}

TEST(MViewLoaderPool, NothingIsStoredOnceThePoolStops) {
    TPoolFixture f(1);
    f.Request(1);
    f.Pool.Start();
    f.Host.StartedWhen(1);
    // Stop waits for the running load; the load ends only after the pool began stopping.
    std::thread stopper([&] { f.Pool.Stop(); });
    for (int i = 0; i < 6000 && !f.Pool.Stopping(); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(f.Pool.Stopping());
    f.Host.Release(1);
    stopper.join();
    EXPECT_TRUE(f.Host.Stored().empty());
    EXPECT_EQ(f.Pool.Running(), 0);
    // A request after the stop starts nothing.
    f.Request(2);
    f.Pool.Start();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(f.Host.StartedWhen(1), std::vector<int32_t>{1});
}

} // namespace
} // namespace rs
