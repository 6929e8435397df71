// The reading parameters of the thumbnail view's loads: decoding at about the cells' size in
// thumbnail mode, full size otherwise, embedded thumbnails when asked for, the orientation
// setting and the application's last word, on the synchronous and the background path.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "qtapp.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::mview_loadparams_test {

class MViewLoadParams : public CodecsStarted {
  protected:
    // A 1200 x 900 red JPEG carrying a 160 x 120 blue EXIF thumbnail (ImageMagick and
    // exiftool).
    std::string RedWithBlueThumbnail() {
        const std::string big = tmp.File("red.jpg"), thumb = tmp.File("blue.jpg");
        EXPECT_EQ(RunTool({"convert", "-size", "1200x900", "xc:#FF0000", "-quality", "95", big}), 0)
            << "ImageMagick's convert is needed";
        EXPECT_EQ(RunTool({"convert", "-size", "160x120", "xc:#0000FF", "-quality", "95", thumb}), 0);
        EXPECT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + thumb, big}), 0)
            << "exiftool is needed";
        return big;
    }
    // A synchronous view (no loader threads) of 100 x 75 image areas showing Name.
    std::unique_ptr<TRastrumMView> View(const std::string& Name, TRSStoreType Store) {
        auto v = OffscreenMView(420, 320);
        v->SetShowText(false);
        v->SetThumbnailsBorderWidth(0);
        v->SetThreadPoolSize(0);
        v->SetStoreType(Store);
        v->AppendImage(Name, true, false);
        return v;
    }
    // The centre pixel of entry 0 once loaded.
    TRGB Centre(TRastrumMView& V) {
        TRSBitmap b;
        V.CopyToRSBitmap(0, &b, false);
        EXPECT_GT(b.Width(), 0);
        return b.Width() > 0 ? b.GetPixels(b.Width() / 2, b.Height() / 2) : TRGB{};
    }
    TempDir tmp;
};

struct TSeen {
    int Calls = 0;
    int32_t W = -1, H = -1;
    bool Thumbnail = false, Orientation = false;
};

TEST_F(MViewLoadParams, ThumbnailModeDecodesAtTheCellsSizeAndFullModeAtFullSize) {
    const std::string jpg = RedWithBlueThumbnail();
    struct Case {
        TRSStoreType Store;
        int32_t Clipping;
        bool Exif, Orientation;
        int32_t Percent; // the size the reader is asked for, of the image area (0: full size)
        bool Thumbnail;
    };
    const Case cases[] = {
        {TRSStoreType::rstNormal, 0, true, false, 0, false}, // nothing stored small: full size
        {TRSStoreType::rstThumb, 0, false, false, 100, false},
        {TRSStoreType::rstThumb, 20, false, true, 120, false}, // widened by the clipping
        {TRSStoreType::rstFastThumb, 0, false, false, 200, false},
        {TRSStoreType::rstThumb, 0, true, false, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Store) * 1000 + c.Clipping * 10 + c.Exif);
        auto v = View(jpg, c.Store);
        v->SetThumbnailClipping(c.Clipping);
        v->SetEnableLoadEXIFThumbnails(c.Exif);
        v->SetEnableAdjustOrientation(c.Orientation);
        const TPoint area = v->ThumbSizeInfo(TRSThumbSizeType::itsImage, true);
        ASSERT_GT(area.X, 10);
        TSeen seen;
        v->OnCreateParams = [&](TObject* Sender, int32_t idx, TIOParams& P) {
            EXPECT_EQ(Sender, v.get());
            EXPECT_EQ(idx, 0);
            ++seen.Calls;
            seen.W = P.LoadToWidth();
            seen.H = P.LoadToHeight();
            seen.Thumbnail = P.GetThumbnail();
            seen.Orientation = P.EnableAdjustOrientation();
        };
        ASSERT_TRUE(v->ObtainImageNow(0));
        EXPECT_EQ(seen.Calls, 1);
        EXPECT_EQ(seen.W, MulDiv(area.X, c.Percent, 100));
        EXPECT_EQ(seen.H, MulDiv(area.Y, c.Percent, 100));
        EXPECT_EQ(seen.Thumbnail, c.Thumbnail);
        EXPECT_EQ(seen.Orientation, c.Orientation);
        // The stored picture is the embedded thumbnail only when it was asked for.
        const TRGB px = Centre(*v);
        EXPECT_EQ(c.Thumbnail ? px.b > 200 && px.r < 60 : px.r > 200 && px.b < 60, true)
            << int(px.r) << "," << int(px.g) << "," << int(px.b);
        // The original size is the file's, also from a reduced decode.
        if (!c.Thumbnail) {
            EXPECT_EQ(v->GetImageOriginalWidth(0), 1200);
        }
    }
}

TEST_F(MViewLoadParams, TheApplicationHasTheLastWord) {
    const std::string jpg = RedWithBlueThumbnail();
    auto v = View(jpg, TRSStoreType::rstThumb);
    // The handler asks for the embedded thumbnail although the view does not.
    v->OnCreateParams = [](TObject*, int32_t, TIOParams& P) { P.SetGetThumbnail(true); };
    ASSERT_TRUE(v->ObtainImageNow(0));
    const TRGB px = Centre(*v);
    EXPECT_TRUE(px.b > 200 && px.r < 60);
}

TEST_F(MViewLoadParams, BackgroundLoadsArePreparedOnTheirThreadToo) {
    const std::string jpg = RedWithBlueThumbnail();
    auto v = View(jpg, TRSStoreType::rstThumb);
    v->SetThreadPoolSize(2);
    v->SetEnableLoadEXIFThumbnails(true);
    std::atomic<int> calls{0};
    v->OnCreateParams = [&](TObject*, int32_t, TIOParams& P) {
        if (P.GetThumbnail())
            ++calls;
    };
    v->Deselect(); // the current entry would be loaded at once
    TBitmap out(420, 320);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        v->PaintTo(out);
        ProcessGuiEvents(10);
    } while (v->ImageInfo(0)->image == nullptr && std::chrono::steady_clock::now() < end);
    ASSERT_NE(v->ImageInfo(0)->image, nullptr);
    EXPECT_GE(calls.load(), 1);
    const TRGB px = Centre(*v);
    EXPECT_TRUE(px.b > 200 && px.r < 60) << int(px.r) << "," << int(px.g) << "," << int(px.b);
}

} // namespace rs::test::mview_loadparams_test
