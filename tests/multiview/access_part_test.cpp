// Borrowing the thumbnail view's images as a part of its own over a fake view with a real
// container: the current image held once and given back by its image after its entry moved,
// an undo step going into the image it was made on, and a save giving the image back however
// it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "entry_loader_parts.h"
#include "rastrumio.h"
#include "rsmaccess.h"
#include "rsmdisplaycaches.h"
#include "rsmentryloader.h"
#include "rsmio.h"
#include "rsmlayoutsettings.h"
#include "rsmloaderpool.h"
#include "rsmloading.h"
#include "rsmloadqueue.h"
#include "rsmultibitmap.h"
#include "rsmviewevents.h"
#include "rsundostore.h"
#include "rsxbitmaps.h"

namespace rs::test::access_part_test {

// A fake view over a real container; the entry loader it needs is never asked to read.
class TFakeView final : public IRSMViewAccessHost,
                        public IRSMEntryLoaderHost,
                        public IRSMLoadingHost,
                        public IRSMLoaderPoolHost {
  public:
    TRSMultiBitmap Container{8, 6, 3, TRSPixelFormat::rs24RGB};
    int32_t Current = 0, BitmapChanges = 0, Refreshes = 0;

    // IRSMViewAccessHost
    TRSImageInfo* AccessEntry(int32_t idx) override { return LoaderEntry(idx); }
    int32_t AccessCount() override { return Container.Count(); }
    TRSMultiBitmap& AccessContainer() override { return Container; }
    int32_t AccessCurrent() override { return Current; }
    std::string AccessFileName(int32_t) override { return {}; }
    bool AccessCanReload(const TRSImageInfo&) override { return false; }
    void AccessCancelLoad(int32_t) override {}
    void AccessBitmapChanged() override { ++BitmapChanges; }
    void AccessRefresh(bool) override { ++Refreshes; }
    void AccessRepaint(int32_t) override {}
    void AccessClear() override {}
    void AccessSelect(int32_t idx) override { Current = idx; }
    void AccessAttachProc(TRastrumProc&) override {}
    std::unique_ptr<IRSMIOTarget> AccessNewTarget() override { return nullptr; }
    void AccessAbortLoads() override { Log.push_back("abort"); }
    void AccessHoldPaint(bool Lock) override { Log.push_back(Lock ? "hold" : "release"); }
    void AccessPagesRemoved() override { Log.push_back("removed"); }
    void AccessChanged() override { Log.push_back("changed"); }
    std::vector<std::string> Log;

    // IRSMEntryLoaderHost
    TRSImageInfo* LoaderEntry(int32_t idx) override {
        return idx >= 0 && idx < Container.Count() ? Container.RS_ImageInfo(idx) : nullptr;
    }
    int32_t LoaderEntryCount() override { return Container.Count(); }
    bool LoaderEntriesFixed() override { return false; }
    bool LoaderClosing() override { return false; }
    std::string LoaderFileName(int32_t) override { return {}; }
    void LoaderStore(int32_t, TRSBitmap*, TIOParams*, bool) override { ADD_FAILURE() << "nothing is read"; }
    void LoaderStoreBitmap(int32_t, TBitmap*) override {}
    void LoaderAssign(int32_t, TRSBitmap*) override {}
    std::unique_ptr<TRSBitmap> LoaderThumbnail(TRSBitmap&) override { return nullptr; }
    bool LoaderContainerLoadsByID() override { return false; }
    void LoaderContainerLoadByID(int32_t, int32_t, TRSBitmap*&, TIOParams*) override {}
    int32_t LoaderStoredSide(int32_t, bool) override { return 0; }
    TPoint LoaderImageArea() override { return {8, 6}; }
    int32_t LoaderShadowSize(TRSSourceType, int32_t) override { return 0; }
    void LoaderReadEditDate(int32_t) override {}
    bool LoaderContainerSetImage(int32_t, TStream*, const std::string&, int32_t, int32_t) override {
        return false;
    }
    void LoaderPlaceholder(TRSBitmap&, int32_t, TRSSourceType&) override {}
    bool LoaderHasDevices() override { return false; }
    bool LoaderCopyFromDevice(int32_t, TStream*, bool) override { return false; }
    TRSPdfViewerInteraction* LoaderPdfViewer() override { return nullptr; }
    bool LoaderShowsPdfPages() override { return false; }
    bool LoaderPdfPageEntry(const std::string&) override { return false; }
    void LoaderTakePdfDocument(TRSPdfViewerInteraction&) override {}
    void LoaderNotice(int32_t, int32_t) override {}
    void LoaderRepaint(int32_t) override {}
    void LoaderRefresh() override {}
    void LoaderCopyDropped() override {}
    void LoaderNotAllShown() override {}

    // IRSMLoadingHost and IRSMLoaderPoolHost
    TRSImageInfo* LoadEntry(int32_t idx) override { return LoaderEntry(idx); }
    bool LoadEntriesFixed() override { return false; }
    bool LoadsByID(const TRSImageInfo&) override { return false; }
    TPoint LoadSizeNow(bool) override { return {8, 6}; }
    void LoadParamsPrepared(int32_t, TIOParams&) override {}
    void PoolStartLoad(int32_t) override {}
};

struct TAccessFixture : TEntryLoaderParts<TFakeView> {
    TRSBitmap* HeldBitmap = nullptr;
    void* HeldImage = nullptr;
    TRSMViewAccess Access{View, Events, nullptr,
                          TRSMViewAccess::TParts{Loader, Caches, Lock, HeldBitmap, HeldImage}};
};

// The current image is borrowed once and held; a new current image gives the old one back
// first; giving it back finds its entry by its image after the entries moved.
TEST(ViewAccessPart, HeldImageFollowsTheCurrentEntry) {
    TAccessFixture f;
    TRSBitmap* first = f.Access.Held();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(f.Access.Held(), first);
    void* image0 = f.View.Container.RS_ImageInfo(0)->image;
    EXPECT_EQ(f.HeldImage, image0);

    f.View.Current = 2;
    TRSBitmap* third = f.Access.Held();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(f.HeldImage, f.View.Container.RS_ImageInfo(2)->image);

    // The held entry moves to the front: giving back still reaches it.
    f.View.Container.MoveImage(2, 0);
    third->Fill(static_cast<double>(0xFFFFFF));
    f.Access.ReleaseHeld(true);
    EXPECT_EQ(f.HeldBitmap, nullptr);
    EXPECT_EQ(f.HeldImage, nullptr);
    TRSBitmap copy;
    ASSERT_TRUE(f.Access.CopyStored(0, copy));
    EXPECT_EQ(copy.GetPixels(3, 3), (TRGB{255, 255, 255}));
    ASSERT_TRUE(f.Access.CopyStored(1, copy));
    EXPECT_EQ(copy.GetPixels(3, 3), (TRGB{0, 0, 0}));
}

// An undo step: the application's say first; else its snapshot goes into the held current
// image (the change told) or into the other image it was made on; other sources are not the
// view's.
TEST(ViewAccessPart, UndoStepGoesIntoItsImage) {
    struct TCase {
        const char* Name;
        TRSUndoSource Source;
        int32_t Index;
        bool ApplicationHandles;
        bool Handled;
        int32_t Changed; // the entry whose pixels became the snapshot's (-1: none)
        int32_t BitmapChanges;
    };
    const std::vector<TCase> cases{
        {"current image", TRSUndoSource::rsuImage, 0, false, true, 0, 1},
        {"another image", TRSUndoSource::rsuImage, 1, false, true, 1, 0},
        {"the application's", TRSUndoSource::rsuImage, 1, true, true, -1, 0},
        {"outside the entries", TRSUndoSource::rsuImage, 5, false, true, -1, 0},
        {"not an image's", TRSUndoSource::rsuSelection, 1, false, false, -1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAccessFixture f;
        if (c.ApplicationHandles)
            f.Events.OnUndoRedo = [](TObject*, bool, TRSUndoSource, TObject*, int32_t, bool& Handled) {
                Handled = true;
            };
        TRSBitmap snapshot;
        snapshot.Allocate(8, 6, TRSPixelFormat::rs24RGB);
        snapshot.Fill(200);
        bool handled = false;
        f.Access.UndoRedo(true, c.Source, &snapshot, c.Index, handled);
        EXPECT_EQ(handled, c.Handled);
        EXPECT_EQ(f.View.BitmapChanges, c.BitmapChanges);
        EXPECT_EQ(f.HeldBitmap, nullptr); // nothing stays held
        for (int32_t i = 0; i < 3; ++i) {
            TRSBitmap copy;
            ASSERT_TRUE(f.Access.CopyStored(i, copy));
            EXPECT_EQ(copy.GetPixels(2, 2).r, i == c.Changed ? 200 : 0) << "entry " << i;
        }
    }
}

// A save borrows the whole image with the entry's parameters and gives it back unchanged,
// also when the save raises.
TEST(ViewAccessPart, SaveGivesTheImageBack) {
    TAccessFixture f;
    int32_t saved = 0;
    f.Access.SaveWith(1, [&](TRastrumIO& IO) {
        ++saved;
        ASSERT_NE(IO.AttachedRSBitmap(), nullptr);
        EXPECT_EQ(IO.AttachedRSBitmap()->Width(), 8);
        IO.AttachedRSBitmap()->Fill(90); // not kept: given back without changes
    });
    EXPECT_THROW(f.Access.SaveWith(1, [](TRastrumIO&) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    EXPECT_EQ(saved, 1);
    EXPECT_THROW(f.Access.SaveWith(7, [](TRastrumIO&) {}), ERSException);
    // Borrowed again after both: nothing was left borrowed.
    TRSBitmap* b = f.Access.Borrow(1, false);
    ASSERT_NE(b, nullptr);
    f.Access.Release(1, false);
}

// A page clean-up: loads aborted, the held image given back, painting held around the
// operation (released also when it raises), the change told only when pages went.
TEST(ViewAccessPart, PageCleanUpHoldsPaintingAroundTheOperation) {
    struct TCase {
        const char* Name;
        int32_t Removes; // -1: the operation raises
        std::vector<std::string> Log;
    };
    const std::vector<TCase> cases{
        {"two pages", 2, {"abort", "hold", "removed", "release", "changed"}},
        {"none", 0, {"abort", "hold", "removed", "release"}},
        {"raises", -1, {"abort", "hold", "release"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAccessFixture f;
        ASSERT_NE(f.Access.Held(), nullptr);
        const auto op = [&](TRSMultiBitmap& M) {
            if (c.Removes < 0)
                throw std::runtime_error("cannot");
            for (int32_t i = 0; i < c.Removes; ++i)
                M.DeleteImage(0);
            return c.Removes;
        };
        if (c.Removes < 0)
            EXPECT_THROW(f.Access.RemovePages(op), std::runtime_error);
        else
            EXPECT_EQ(f.Access.RemovePages(op), c.Removes);
        EXPECT_EQ(f.View.Log, c.Log);
        EXPECT_EQ(f.HeldBitmap, nullptr);
        EXPECT_EQ(f.View.Container.Count(), 3 - std::max(0, c.Removes));
    }
}

// A setting the display copies are drawn with drops every copy and lays the view out anew,
// once per change.
TEST(ViewAccessPart, CopySettingsDropTheCopiesOnChange) {
    struct TCase {
        const char* Name;
        std::function<void(TRSMViewAccess&)> Same, Other;
    };
    const std::vector<TCase> cases{
        {"annotations", [](TRSMViewAccess& A) { A.SetAnnotationsVisible(false); },
         [](TRSMViewAccess& A) { A.SetAnnotationsVisible(true); }},
        {"icon size", [](TRSMViewAccess& A) { A.SetIconSize(TRSRastrumMViewIconSize::rsicStretchHD); },
         [](TRSMViewAccess& A) { A.SetIconSize(TRSRastrumMViewIconSize::rsicDoubleSize); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAccessFixture f;
        TRSBitmap pixels;
        pixels.Allocate(4, 4, TRSPixelFormat::rs24RGB);
        TRSImageInfo& e = *f.View.Container.RS_ImageInfo(1);
        e.cacheImage = f.Caches.Keep(pixels, 1, "");
        ASSERT_NE(e.cacheImage, nullptr);
        c.Same(f.Access);
        EXPECT_NE(e.cacheImage, nullptr);
        EXPECT_EQ(f.View.Refreshes, 0);
        c.Other(f.Access);
        EXPECT_EQ(e.cacheImage, nullptr);
        EXPECT_EQ(f.View.Refreshes, 1);
        c.Other(f.Access);
        EXPECT_EQ(f.View.Refreshes, 1);
    }
}

} // namespace rs::test::access_part_test
