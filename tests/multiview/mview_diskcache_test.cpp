// The thumbnail view over its disk cache: a first view writes one file per cell (of the
// cell's display size, as ImageMagick's identify reads it), a second view over the same
// files draws the same cells without decoding a single original, and a file touched since
// is decoded again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsmcaches.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::mview_diskcache_test {

class MViewDiskCache : public CodecsStarted {
  protected:
    std::unique_ptr<TRastrumMView> CachedView(const std::vector<std::string>& Files) {
        auto v = OffscreenMView(420, 320);
        v->SetShowText(false);
        v->SetThumbHeight(75);
        v->SetStoreType(TRSStoreType::rstFastThumb);
        v->DiskCache().Enabled = true;
        v->DiskCache().SetFolder(tmp.File("cache"));
        v->DiskCache().SaveFormat = 8; // PNG: the cells must come back identical
        v->LockUpdate();
        for (const std::string& f : Files)
            v->AppendImage(f, true, false);
        v->UnlockUpdate();
        return v;
    }
    // Paints until every cell has its display thumbnail (or 20 s).
    std::unique_ptr<TBitmap> Settle(TRastrumMView& V) {
        auto out = std::make_unique<TBitmap>(420, 320);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto done = [&] {
            for (int32_t i = 0; i < V.ImageCount(); ++i)
                if (!V.ImageInfo(i)->cacheImage)
                    return false;
            return true;
        };
        do {
            V.PaintTo(*out);
            ProcessGuiEvents(10);
        } while (!done() && std::chrono::steady_clock::now() < end);
        V.PaintTo(*out);
        return out;
    }
    std::vector<std::string> CacheFiles() {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::directory_iterator(tmp.File("cache")))
            if (e.path().filename().string().rfind("~rs", 0) == 0)
                r.push_back(e.path().string());
        return r;
    }
    TempDir tmp;
};

TEST_F(MViewDiskCache, SecondViewDecodesNothing) {
    RS_REQUIRE_TOOLS("identify");
    std::vector<std::string> files;
    const uint32_t colors[] = {0x2040C0, 0x30B050, 0xC08020};
    for (int k = 0; k < 3; ++k) {
        TRSBitmap b(1200, 900, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(colors[k]));
        b.FillRect(100 * k, 100, 100 * k + 300, 500, static_cast<double>(0xFFFFFF));
        TRastrumIO io(nullptr);
        io.SetAttachedRSBitmap(&b);
        files.push_back(tmp.File("photo" + std::to_string(k) + ".jpg"));
        io.SaveToFile(files.back(), 0);
        ASSERT_FALSE(io.Aborting());
        io.SetAttachedRSBitmap(nullptr);
    }
    auto first = CachedView(files);
    const auto firstShot = Settle(*first);
    EXPECT_EQ(first->DecodeCount(), 3);
    first->DiskCache().WaitForPending();
    const std::vector<std::string> cached = CacheFiles();
    ASSERT_EQ(cached.size(), 3u);
    for (const std::string& f : cached) {
        std::string size;
        ASSERT_EQ(RunToolCapture({"identify", "-format", "%w x %h", f}, size), 0);
        EXPECT_EQ(size, "100 x 75") << f; // 1200 x 900 fitted into the 100 x 75 image area
    }
    // The full images went once their thumbnails were cached (rstFastThumb).
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(first->ImageInfo(i)->image, nullptr);

    auto second = CachedView(files);
    const auto secondShot = Settle(*second);
    EXPECT_EQ(second->DecodeCount(), 0);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int32_t x0 = second->GetImageX(i), y0 = second->GetImageY(i);
        int32_t differing = 0;
        for (int32_t y = y0; y < y0 + 75; ++y)
            for (int32_t x = x0; x < x0 + 100; ++x) {
                const InkRgb a = InkPixel(*firstShot, x, y), b = InkPixel(*secondShot, x, y);
                differing += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        EXPECT_EQ(differing, 0);
    }

    // A file written to since (new modification time) is decoded again; the others not.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, files[1].c_str(), times, 0), 0);
    auto third = CachedView(files);
    Settle(*third);
    EXPECT_EQ(third->DecodeCount(), 1);
}

// Entries the look-ahead reads come from the disk cache too: a second view over 24 cached
// photos decodes none, neither on the screen nor after it.
TEST_F(MViewDiskCache, LookAheadTakesCachedThumbnails) {
    std::vector<std::string> files;
    for (int k = 0; k < 24; ++k) {
        TRSBitmap b(1200, 900, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(0x102030 * (k + 1) & 0xFFFFFF));
        TRastrumIO io(nullptr);
        io.SetAttachedRSBitmap(&b);
        files.push_back(tmp.File("p" + std::to_string(100 + k) + ".jpg"));
        io.SaveToFile(files.back(), 0);
        ASSERT_FALSE(io.Aborting());
        io.SetAttachedRSBitmap(nullptr);
    }
    // Paints until every cell on the screen has its display thumbnail (or 20 s).
    const auto settleScreen = [](TRastrumMView& V) {
        TBitmap out(420, 320);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto done = [&] {
            for (int32_t i = 0; i < V.ImageCount(); ++i) {
                const int32_t top = V.GetImageY(i) - V.ViewY();
                if (top < 320 && top + 75 > 0 && !V.ImageInfo(i)->cacheImage)
                    return false;
            }
            return V.JobsRunning() == 0 && V.JobsWaiting() == 0;
        };
        do {
            V.PaintTo(out);
            ProcessGuiEvents(10);
        } while (!done() && std::chrono::steady_clock::now() < end);
    };
    auto first = CachedView(files);
    settleScreen(*first);
    first->SetViewY(first->MaxViewXY().Y);
    settleScreen(*first);
    first->DiskCache().WaitForPending();
    ASSERT_EQ(CacheFiles().size(), files.size());

    auto second = CachedView(files);
    second->SetLookAhead(8);
    settleScreen(*second);
    // The look-ahead counts from the last shown entry on: 7 of its 8 lie below the screen.
    int32_t ahead = 0;
    for (int32_t i = 0; i < second->ImageCount(); ++i)
        if (second->GetImageY(i) >= 320 && second->ImageInfo(i)->cacheImage)
            ++ahead;
    EXPECT_EQ(ahead, 7) << "the look-ahead's thumbnails are there";
    EXPECT_EQ(second->DecodeCount(), 0);
}

} // namespace rs::test::mview_diskcache_test
