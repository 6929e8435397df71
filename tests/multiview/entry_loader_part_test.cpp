// Reading one entry as a part of its own over a fake view (its load requests made, their
// pool not started): a background load whose entry was cancelled or moved while it ran, a
// read that fails (the placeholder, the application's picture, the entry marked for
// removal), a full-resolution access, loading by ID, and the disk cache's file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "rastrumio.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rsmcaches.h"
#include "rsmdisplaycaches.h"
#include "rsmentryloader.h"
#include "rsmlayoutsettings.h"
#include "rsmloaderpool.h"
#include "rsmloading.h"
#include "rsmloadqueue.h"
#include "rsmultibitmap.h"
#include "rsmviewevents.h"
#include "rsxbitmaps.h"

namespace rs::test::entry_loader_part_test {

// What the part stored into an entry.
struct TStored {
    int32_t idx;
    int32_t Width;
    bool Params;
    bool Event;
};

// A fake view: its entries, and what the part did to them and to the window.
class TFakeView final : public IRSMLoadingHost, public IRSMEntryLoaderHost, public IRSMLoaderPoolHost {
  public:
    std::vector<std::unique_ptr<TRSImageInfo>> Entries;
    std::vector<TStored> Stored;
    std::vector<std::pair<int32_t, int32_t>> Notices;
    bool Fixed = false, Closing = false, ContainerByID = false;
    int32_t EditDateReads = 0, ShadowSize = 0, StoredSide = 0;
    // Runs when a placeholder is asked for (while a load ends: "meanwhile").
    std::function<void(int32_t idx)> OnPlaceholder;
    std::function<void(int32_t idx)> OnParamsPrepared;
    TRSMEntryLoader* Part = nullptr;

    TRSImageInfo& Add(const std::string& Name) {
        Entries.push_back(std::make_unique<TRSImageInfo>(nullptr));
        Entries.back()->Filename = Name;
        return *Entries.back();
    }

    // IRSMLoaderPoolHost: the pool is never started.
    void PoolStartLoad(int32_t) override {}

    // IRSMLoadingHost
    TRSImageInfo* LoadEntry(int32_t idx) override { return LoaderEntry(idx); }
    bool LoadEntriesFixed() override { return Fixed; }
    bool LoadsByID(const TRSImageInfo& Info) override { return Part->LoadsByID(Info); }
    TPoint LoadSizeNow(bool Cell) override { return Cell ? TPoint{100, 120} : TPoint{90, 80}; }
    void LoadParamsPrepared(int32_t idx, TIOParams&) override {
        if (OnParamsPrepared)
            OnParamsPrepared(idx);
    }

    // IRSMEntryLoaderHost
    TRSImageInfo* LoaderEntry(int32_t idx) override {
        return idx >= 0 && idx < LoaderEntryCount() ? Entries[static_cast<size_t>(idx)].get() : nullptr;
    }
    int32_t LoaderEntryCount() override { return static_cast<int32_t>(Entries.size()); }
    bool LoaderEntriesFixed() override { return Fixed; }
    bool LoaderClosing() override { return Closing; }
    std::string LoaderFileName(int32_t idx) override {
        return LoaderEntry(idx) ? LoaderEntry(idx)->Filename : std::string();
    }
    void LoaderStore(int32_t idx, TRSBitmap* Bitmap, TIOParams* Params, bool Event) override {
        Stored.push_back({idx, Bitmap ? Bitmap->Width() : -1, Params != nullptr, Event});
        if (TRSImageInfo* info = LoaderEntry(idx))
            info->image = this; // has pixels now
    }
    void LoaderStoreBitmap(int32_t idx, TBitmap*) override { Stored.push_back({idx, -2, false, true}); }
    void LoaderAssign(int32_t idx, TRSBitmap* Bitmap) override { LoaderStore(idx, Bitmap, nullptr, true); }
    std::unique_ptr<TRSBitmap> LoaderThumbnail(TRSBitmap&) override { return nullptr; }
    bool LoaderContainerLoadsByID() override { return ContainerByID; }
    void LoaderContainerLoadByID(int32_t, int32_t ID, TRSBitmap*& Bitmap, TIOParams*) override {
        Bitmap = new TRSBitmap();
        Bitmap->Allocate(ID, ID, TRSPixelFormat::rs24RGB);
    }
    int32_t LoaderStoredSide(int32_t, bool) override { return StoredSide; }
    TPoint LoaderImageArea() override { return {90, 80}; }
    int32_t LoaderShadowSize(TRSSourceType, int32_t) override { return ShadowSize; }
    void LoaderReadEditDate(int32_t idx) override {
        ++EditDateReads;
        LoaderEntry(idx)->EditDate = 45000;
    }
    bool LoaderContainerSetImage(int32_t, TStream*, const std::string&, int32_t, int32_t) override {
        return false;
    }
    void LoaderPlaceholder(TRSBitmap& Bitmap, int32_t idx, TRSSourceType& SourceType) override {
        if (OnPlaceholder)
            OnPlaceholder(idx);
        Part->Placeholder(Bitmap, idx, SourceType);
    }
    bool LoaderHasDevices() override { return false; }
    bool LoaderCopyFromDevice(int32_t, TStream*, bool) override { return false; }
    TRSPdfViewerInteraction* LoaderPdfViewer() override { return nullptr; }
    bool LoaderShowsPdfPages() override { return false; }
    bool LoaderPdfPageEntry(const std::string&) override { return false; }
    void LoaderTakePdfDocument(TRSPdfViewerInteraction&) override {}
    void LoaderNotice(int32_t Notice, int32_t Param) override { Notices.emplace_back(Notice, Param); }
    void LoaderRepaint(int32_t) override {}
    void LoaderRefresh() override {}
    void LoaderCopyDropped() override {}
    void LoaderNotAllShown() override {}
};

struct TEntryLoaderFixture {
    TFakeView View;
    TRSMViewEvents Events;
    TRSMLoadQueue Queue;
    std::recursive_mutex Lock;
    TRSMLayoutSettings Layout;
    std::vector<std::string> Unreadable, IconWanted;
    TRSMLoading Loads{View, Queue, Lock, Layout};
    TRSMDisplayCaches Caches{Layout.SoftShadow, false, 10};
    TRSMEntryLoader Part{View, Events, nullptr,
                         TRSMEntryLoader::TParts{Loads, Queue, Layout, Caches, Lock, Unreadable, IconWanted}};

    TEntryLoaderFixture() {
        View.Part = &Part;
        Loads.MakePool(View);
    }
};

std::string MissingFile() {
    return (std::filesystem::temp_directory_path() / "rs_entry_loader_missing" / "gone.png").string();
}

// A background load of a file that cannot be read ends at once on the starting thread; what
// happened to its entry meanwhile (while it ended) decides where its result goes.
TEST(EntryLoaderPart, BackgroundLoadStoresIntoTheEntryItStillLoads) {
    struct TCase {
        const char* Name;
        bool RemoveUnreadable;
        bool Closing;
        std::function<void(TRSMLoading&)> Meanwhile;
        int32_t StoredAt; // -1: nothing stored
        int32_t Notice;   // 0: none
    };
    const std::vector<TCase> cases{
        {"nothing happened", false, false, nullptr, 0, TRSMEntryLoader::kNoticeCellLoaded},
        {"entry removed", false, false, [](TRSMLoading& L) { L.Cancel(0); }, -1, 0},
        {"entry moved", false, false, [](TRSMLoading& L) { L.Shift(0, 1); }, 1,
         TRSMEntryLoader::kNoticeCellLoaded},
        {"unreadable removed", true, false, nullptr, -1, TRSMEntryLoader::kNoticeRemoveUnreadable},
        {"view closing", false, true, nullptr, -1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEntryLoaderFixture f;
        f.View.Add(MissingFile());
        f.View.Add("second.png");
        f.View.Closing = c.Closing;
        if (c.RemoveUnreadable)
            f.Loads.IOOptionsEx.Include(TRSMIOOptionEx::rsixRemoveCorrupted);
        if (c.Meanwhile)
            f.View.OnPlaceholder = [&](int32_t) { c.Meanwhile(f.Loads); };
        f.Part.StartOne(0);
        if (c.StoredAt < 0) {
            EXPECT_TRUE(f.View.Stored.empty());
        } else {
            ASSERT_EQ(f.View.Stored.size(), 1u);
            EXPECT_EQ(f.View.Stored[0].idx, c.StoredAt);
            EXPECT_FALSE(f.View.Stored[0].Params); // a failed read keeps no parameters
            EXPECT_EQ(f.View.Entries[static_cast<size_t>(c.StoredAt)]->SourceType,
                      TRSSourceType::rsstFileIcon);
        }
        if (c.Notice == 0) {
            EXPECT_TRUE(f.View.Notices.empty());
        } else {
            ASSERT_EQ(f.View.Notices.size(), 1u);
            EXPECT_EQ(f.View.Notices[0].first, c.Notice);
        }
        EXPECT_EQ(f.Unreadable,
                  c.RemoveUnreadable ? std::vector<std::string>{MissingFile()} : std::vector<std::string>{});
        EXPECT_FALSE(f.Loads.Pending(0)); // the loader finished whatever became of its entry
    }
}

// A read that fails now: the placeholder (a page of the loading size, or the application's
// picture), or with rsixRemoveCorrupted nothing at all, so that painting removes the entry.
TEST(EntryLoaderPart, FailedReadShowsThePlaceholder) {
    struct TCase {
        const char* Name;
        bool Application; // OnWrongImage handles it
        bool RemoveUnreadable;
        bool Stored;
        TRSSourceType Source;
    };
    const std::vector<TCase> cases{
        {"built-in page", false, false, true, TRSSourceType::rsstFileIcon},
        {"application's picture", true, false, true, TRSSourceType::rsstCustomImage},
        {"removed instead", false, true, false, TRSSourceType::rsstDefault},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEntryLoaderFixture f;
        f.View.Add(MissingFile());
        int32_t asked = 0;
        if (c.Application)
            f.Events.OnWrongImage = [&](TObject*, TRSBitmap* Out, int32_t idx, bool& Handled) {
                ++asked;
                EXPECT_EQ(idx, 0);
                EXPECT_EQ(Out->Width(), 90); // the loading size
                Handled = true;
            };
        if (c.RemoveUnreadable)
            f.Loads.IOOptionsEx.Include(TRSMIOOptionEx::rsixRemoveCorrupted);
        EXPECT_FALSE(f.Part.ObtainNow(0));
        EXPECT_EQ(asked, c.Application ? 1 : 0);
        EXPECT_EQ(f.Loads.DecodeCount.load(), 1);
        ASSERT_EQ(f.View.Stored.size(), c.Stored ? 1u : 0u);
        if (c.Stored) {
            EXPECT_GT(f.View.Stored[0].Width, 0);
            EXPECT_FALSE(f.View.Stored[0].Params);
            EXPECT_TRUE(f.View.Stored[0].Event);
        }
        EXPECT_EQ(f.View.Entries[0]->SourceType, c.Source);
    }
}

// Entries of a fixed container are never read, and an entry that has pixels is not read
// again by EnsureLoaded.
TEST(EntryLoaderPart, ReadsOnlyWhatNeedsReading) {
    TEntryLoaderFixture f;
    f.View.Add(MissingFile());
    f.View.Fixed = true;
    EXPECT_FALSE(f.Part.ObtainNow(0));
    f.Part.EnsureLoaded(0);
    EXPECT_TRUE(f.View.Stored.empty());
    f.View.Fixed = false;
    f.View.Entries[0]->image = &f;
    f.Part.EnsureLoaded(0);
    f.Part.EnsureLoaded(5); // outside the entries
    EXPECT_TRUE(f.View.Stored.empty());
    f.View.Entries[0]->image = nullptr;
    f.Part.EnsureLoaded(0);
    EXPECT_EQ(f.View.Stored.size(), 1u);
}

// An access at full resolution to an entry that keeps only a thumbnail reads it again with
// the whole image kept, and leaves the store type as it was; one that keeps the whole image
// already reads nothing.
TEST(EntryLoaderPart, FullResolutionAccessReadsTheWholeImageOnce) {
    TEntryLoaderFixture f;
    TRSImageInfo& e = f.View.Add(MissingFile());
    e.image = &f;
    e.ImageOriginalWidth = 400;
    e.ImageOriginalHeight = 300;
    f.Layout.StoreType = TRSStoreType::rstThumb;
    std::vector<TRSStoreType> during;
    f.View.OnParamsPrepared = [&](int32_t) { during.push_back(f.Layout.StoreType); };

    f.View.StoredSide = 400; // the whole image is kept
    f.Part.LoadForAccess(0, true);
    EXPECT_TRUE(during.empty());

    f.View.StoredSide = 100; // a thumbnail is kept
    f.Part.LoadForAccess(0, false);
    EXPECT_TRUE(during.empty());
    f.Part.LoadForAccess(0, true);
    EXPECT_EQ(during, std::vector<TRSStoreType>{TRSStoreType::rstNormal});
    EXPECT_EQ(f.Layout.StoreType, TRSStoreType::rstThumb);
}

// An entry with an ID is read through the container's loading by ID, else through the
// view's events; the class-library form goes through an assignment, the view's own bitmap is
// stored without OnImageLoaded.
TEST(EntryLoaderPart, LoadByIDTakesTheFirstSourceThere) {
    struct TCase {
        const char* Name;
        bool Container, Classic, Own;
        bool ByID;
        TStored Expected;
    };
    const std::vector<TCase> cases{
        {"container", true, true, true, true, {0, 7, true, true}},
        {"class-library bitmap", false, true, true, true, {0, -2, false, true}},
        {"own bitmap", false, false, true, true, {0, 7, false, false}},
        {"none: read from its file", false, false, false, false, {0, 0, false, true}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEntryLoaderFixture f;
        f.View.Add(MissingFile()).ID = 7;
        f.View.ContainerByID = c.Container;
        if (c.Classic)
            f.Events.OnImageIDRequest = [](TObject*, int32_t, int32_t ID, std::unique_ptr<TBitmap>& B) {
                B = std::make_unique<TBitmap>(ID, ID);
            };
        if (c.Own)
            f.Events.OnImageIDRequestEx = [](TObject*, int32_t, int32_t ID, std::unique_ptr<TRSBitmap>& B) {
                B = std::make_unique<TRSBitmap>();
                B->Allocate(ID, ID, TRSPixelFormat::rs24RGB);
            };
        EXPECT_EQ(f.Part.LoadsByID(*f.View.Entries[0]), c.ByID);
        EXPECT_EQ(f.Part.ObtainNow(0), c.ByID);
        ASSERT_EQ(f.View.Stored.size(), 1u);
        const TStored& s = f.View.Stored[0];
        EXPECT_EQ(s.idx, c.Expected.idx);
        if (c.ByID) {
            EXPECT_EQ(s.Width, c.Expected.Width);
        }
        EXPECT_EQ(s.Params, c.Expected.Params);
        EXPECT_EQ(s.Event, c.Expected.Event);
        EXPECT_EQ(f.Loads.DecodeCount.load(), c.ByID ? 0 : 1);
    }
}

// The disk cache's file of an entry: the same for the same file, dates, size, frame and area,
// another when any of them differs, and none when the entry may not use the disk cache.
TEST(EntryLoaderPart, DiskCacheNameIsStableAndDistinct) {
    TEntryLoaderFixture f;
    f.Caches.Disk().Enabled = true;
    f.Layout.StoreType = TRSStoreType::rstThumb;
    const auto entry = [&](const std::string& Name) -> TRSImageInfo& {
        TRSImageInfo& e = f.View.Add(Name);
        e.CreateDate = 44000;
        e.EditDate = 44500;
        e.FileSize = 123456;
        return e;
    };
    const auto name = [&](TRSImageInfo& e, int32_t AW = 160, int32_t AH = 120) {
        return f.Part.DiskCacheName(0, e, AW, AH, false);
    };
    TRSImageInfo& a = entry("/pics/a.jpg");
    const std::string base = name(a);
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base, name(a));
    EXPECT_EQ(base, name(entry("/pics/a.jpg")));

    struct TDiffer {
        const char* Name;
        std::function<std::string()> Other;
    };
    const std::vector<TDiffer> differ{
        {"another file", [&] { return name(entry("/pics/b.jpg")); }},
        {"another frame", [&] { return name(entry("/pics/a.jpg::1")); }},
        {"edited since",
         [&] {
             TRSImageInfo& e = entry("/pics/a.jpg");
             e.EditDate = 44501;
             return name(e);
         }},
        {"another size",
         [&] {
             TRSImageInfo& e = entry("/pics/a.jpg");
             e.FileSize = 123457;
             return name(e);
         }},
        {"another area", [&] { return name(a, 161, 120); }},
        {"another shadow",
         [&] {
             f.View.ShadowSize = 4;
             const std::string n = name(a);
             f.View.ShadowSize = 0;
             return n;
         }},
    };
    std::vector<std::string> seen{base};
    for (const TDiffer& d : differ) {
        SCOPED_TRACE(d.Name);
        const std::string n = d.Other();
        EXPECT_FALSE(n.empty());
        for (const std::string& s : seen)
            EXPECT_NE(n, s);
        seen.push_back(n);
    }

    // An entry whose edit date is not known yet has it read once.
    TRSImageInfo& undated = entry("/pics/c.jpg");
    undated.EditDate = 0;
    f.View.Entries.front().swap(f.View.Entries.back()); // entry 0 is the undated one
    EXPECT_FALSE(f.Part.DiskCacheName(0, undated, 160, 120, false).empty());
    EXPECT_EQ(f.View.EditDateReads, 1);
    EXPECT_EQ(undated.EditDate, 45000);

    struct TNone {
        const char* Name;
        std::function<void()> Set, Reset;
        bool KnownSize;
    };
    TRSImageInfo& small = entry("/pics/d.jpg");
    small.ImageOriginalWidth = 200;
    small.ImageOriginalHeight = 200;
    const std::vector<TNone> none{
        {"disk cache off", [&] { f.Caches.Disk().Enabled = false; }, [&] { f.Caches.Disk().Enabled = true; },
         false},
        {"caching off", [&] { f.Caches.EnableImageCaching = false; },
         [&] { f.Caches.EnableImageCaching = true; }, false},
        {"whole images kept", [&] { f.Layout.StoreType = TRSStoreType::rstNormal; },
         [&] { f.Layout.StoreType = TRSStoreType::rstThumb; }, false},
        {"not a plain file", [&] { small.SourceType = TRSSourceType::rsstFileIcon; },
         [&] { small.SourceType = TRSSourceType::rsstDefault; }, false},
        {"fixed container", [&] { f.View.Fixed = true; }, [&] { f.View.Fixed = false; }, false},
        {"excluded type", [&] { small.Filename = "/pics/d.bmp"; }, [&] { small.Filename = "/pics/d.jpg"; },
         false},
        {"known to be small", [] {}, [] {}, true},
    };
    EXPECT_FALSE(f.Part.DiskCacheName(0, small, 160, 120, false).empty());
    for (const TNone& n : none) {
        SCOPED_TRACE(n.Name);
        n.Set();
        EXPECT_EQ(f.Part.DiskCacheName(0, small, 160, 120, n.KnownSize), "");
        n.Reset();
    }
}

} // namespace rs::test::entry_loader_part_test
