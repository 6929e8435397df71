// The thumbnail view's load requests as a part of its own over a fake view, its pool made but
// not started (no loader takes a request): which entries a background load is asked for,
// what is queued, moved, cancelled, shifted and aborted, the sizes loaders read at on the
// window's thread and on another, and the frame readers kept one per file.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rastrumio.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rsmlayoutsettings.h"
#include "rsmloaderpool.h"
#include "rsmloading.h"
#include "rsmloadqueue.h"
#include "rsmultibitmap.h"

namespace rs::test::loading_part_test {

class TQuietPoolHost final : public IRSMLoaderPoolHost {
  public:
    void PoolStartLoad(int32_t) override {}
};

class TFakeLoadHost final : public IRSMLoadingHost {
  public:
    std::vector<std::unique_ptr<TRSImageInfo>> Entries;
    bool Fixed = false;
    int32_t SizeAsks = 0;

    TRSImageInfo& Add(const std::string& Name) {
        Entries.push_back(std::make_unique<TRSImageInfo>(nullptr));
        Entries.back()->Filename = Name;
        return *Entries.back();
    }
    TRSImageInfo* LoadEntry(int32_t idx) override {
        return idx >= 0 && idx < static_cast<int32_t>(Entries.size())
                   ? Entries[static_cast<size_t>(idx)].get()
                   : nullptr;
    }
    bool LoadEntriesFixed() override { return Fixed; }
    bool LoadsByID(const TRSImageInfo& Info) override { return Info.ID >= 0; }
    TPoint LoadSizeNow(bool Cell) override {
        ++SizeAsks;
        return Cell ? TPoint{100, 120} : TPoint{90, 80};
    }
    void LoadParamsPrepared(int32_t idx, TIOParams&) override { Prepared.push_back(idx); }
    std::vector<int32_t> Prepared;
};

struct TLoadingFixture {
    TFakeLoadHost Host;
    TQuietPoolHost PoolHost;
    TRSMLoadQueue Queue;
    std::recursive_mutex Lock;
    TRSMLayoutSettings Layout;
    TRSMLoading Loads{Host, Queue, Lock, Layout};
    TLoadingFixture() { Loads.MakePool(PoolHost); }

    std::vector<int32_t> Queued() const {
        std::vector<int32_t> out;
        for (int32_t p = 0; Loads.RequestAt(p) >= 0; ++p)
            out.push_back(Loads.RequestAt(p));
        return out;
    }
};

// An entry is queued only when a loader can read it by its file name; the others are loaded
// at once (false) or already have their pixels (true).
TEST(LoadingPart, WhichEntriesAreQueued) {
    struct Case {
        const char* Name;
        std::string File;
        TRSSourceType Source = TRSSourceType::rsstDefault;
        int32_t ID = -1;
        bool HasPixels = false;
        bool Answer, Queued;
    };
    int pixels = 0;
    const Case cases[] = {
        {"a picture", "/p/a.png", TRSSourceType::rsstDefault, -1, false, true, true},
        {"with its pixels", "/p/a.png", TRSSourceType::rsstDefault, -1, true, true, false},
        {"a frame entry", "/p/a.gif::2", TRSSourceType::rsstDefault, -1, false, false, false},
        {"a folder", "/p/sub", TRSSourceType::rsstFolderIcon, -1, false, false, false},
        {"a device", "WPD:phone", TRSSourceType::rsstDeviceIcon, -1, false, false, false},
        {"a metafile", "/p/chart.wmf", TRSSourceType::rsstDefault, -1, false, false, false},
        {"loaded by its ID", "/p/a.png", TRSSourceType::rsstDefault, 4, false, false, false},
        {"without a file", "", TRSSourceType::rsstDefault, -1, false, false, false},
        {"on a device", "WPD:phone\\DCIM\\a.jpg", TRSSourceType::rsstDefault, -1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoadingFixture f;
        TRSImageInfo& e = f.Host.Add(c.File);
        e.SourceType = c.Source;
        e.ID = c.ID;
        if (c.HasPixels)
            e.image = &pixels;
        EXPECT_EQ(f.Loads.Request(0, 0), c.Answer);
        EXPECT_EQ(f.Loads.Pending(0), c.Queued);
    }
    // A fixed container loads nothing; an index without entry is refused.
    TLoadingFixture f;
    f.Host.Add("/p/a.png");
    EXPECT_THROW(f.Loads.Request(1, 0), ERSException);
    f.Host.Fixed = true;
    EXPECT_FALSE(f.Loads.Request(0, 0));
    EXPECT_FALSE(f.Loads.Pending(0));
}

// A second request moves the queued entry; a cancel, a shift and an abort change the queue
// as the entries changed.
TEST(LoadingPart, RequestsMoveCancelShiftAndAbort) {
    TLoadingFixture f;
    // No paint says what it shows: every request is kept.
    f.Queue.MaintainInvisibleImages = -1;
    for (const char* name : {"/p/0.png", "/p/1.png", "/p/2.png", "/p/3.png"})
        f.Host.Add(name);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(f.Loads.Request(i, -1));
    EXPECT_EQ(f.Queued(), (std::vector<int32_t>{0, 1, 2}));
    ASSERT_TRUE(f.Loads.Request(2, 0));
    EXPECT_EQ(f.Queued(), (std::vector<int32_t>{2, 0, 1}));
    f.Loads.Cancel(0);
    EXPECT_EQ(f.Queued(), (std::vector<int32_t>{2, 1}));
    // An entry inserted before entry 1: the requests follow their entries.
    f.Loads.Shift(1, 1);
    EXPECT_EQ(f.Queued(), (std::vector<int32_t>{3, 2}));
    EXPECT_FALSE(f.Loads.Pending(1));
    f.Loads.AbortAll();
    EXPECT_EQ(f.Queued(), std::vector<int32_t>{});
    // Stopped, the part still answers: the pool only no longer stores.
    f.Loads.Stop();
    EXPECT_TRUE(f.Loads.Pool().Stopping());
}

// On the window's thread the sizes are the layout's of now; on a loader's thread those the
// last layout left.
TEST(LoadingPart, LoadersReadAtTheLastLayoutsSizes) {
    TLoadingFixture f;
    EXPECT_EQ(f.Loads.Size(true), (TPoint{100, 120}));
    EXPECT_EQ(f.Loads.Size(false), (TPoint{90, 80}));
    f.Loads.SetSizes({30, 20}, {40, 50});
    TPoint area{}, cell{};
    std::thread([&] {
        area = f.Loads.Size(false);
        cell = f.Loads.Size(true);
    }).join();
    EXPECT_EQ(area, (TPoint{30, 20}));
    EXPECT_EQ(cell, (TPoint{40, 50}));
    EXPECT_EQ(f.Host.SizeAsks, 2);
}

// One reader per file, whatever the frame; a reader the part did not make reads nothing.
TEST(LoadingPart, OneFrameReaderPerFile) {
    TLoadingFixture f;
    int32_t frame = -1, delay = -1;
    TRastrumIO& a = f.Loads.FrameReader("/p/a.gif::3", frame);
    EXPECT_EQ(frame, 3);
    EXPECT_EQ(&f.Loads.FrameReader("/p/a.gif::0", frame), &a);
    EXPECT_EQ(frame, 0);
    f.Loads.FrameReader("/p/b.tif::1", frame);
    EXPECT_EQ(f.Loads.FrameReaderCount(), 2);
    TRastrumIO stranger(nullptr);
    EXPECT_FALSE(f.Loads.LoadFrame(stranger, 0, delay));
    EXPECT_EQ(delay, 0);
    f.Loads.FreeFrameReaders();
    EXPECT_EQ(f.Loads.FrameReaderCount(), 0);
}

} // namespace rs::test::loading_part_test
