// Replacing a thumbnail view entry's image from a file or a stream, saving one entry to a
// file or a stream, and reading an entry again: pixels, names, the placeholder of a file
// that does not read, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "mview_test_util.h"
#include "rastrumio.h"
#include "rsmloadqueue.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs::test::mview_access_test {

constexpr TRGB kGreen{.b = 0, .g = 200, .r = 0};

// A 30 x 20 green picture, its type from the name.
std::string WritePicture(TempDir& Tmp, const std::string& Name) {
    TRSBitmap b(30, 20, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x)
            b.SetPixels(x, y, kGreen);
    TRastrumIO io(nullptr);
    io.SetAttachedRSBitmap(&b);
    const std::string file = Tmp.File(Name);
    io.SaveToFile(file, 0);
    EXPECT_FALSE(io.Aborting());
    io.SetAttachedRSBitmap(nullptr);
    return file;
}

class MViewImageAccess : public CodecsStarted {};

TEST_F(MViewImageAccess, SetImageFromFileAndStreamReplaceTheEntrysPixels) {
    TempDir tmp;
    const std::string png = WritePicture(tmp, "green.png");
    auto v = OffscreenMView(420, 320);
    v->AppendImage(5, 5, TRSPixelFormat::rs24RGB);
    v->AppendImage(5, 5, TRSPixelFormat::rs24RGB);
    int32_t loaded = 0;
    v->OnImageLoaded = [&](TObject*, int32_t) { ++loaded; };

    ASSERT_TRUE(v->SetImageFromFile(0, png));
    EXPECT_EQ(v->GetImageWidth(0), 30);
    EXPECT_EQ(v->GetImageFileName(0), png); // an entry without a name takes the file's
    TRSBitmap got;
    v->CopyToRSBitmap(0, &got);
    EXPECT_EQ(got.GetPixels(15, 10), kGreen);

    TFileStream in(png, fmOpenRead);
    ASSERT_TRUE(v->SetImageFromStream(1, in));
    EXPECT_EQ(v->GetImageHeight(1), 20);
    EXPECT_EQ(v->GetImageFileName(1), ""); // a stream names nothing
    EXPECT_EQ(loaded, 2);

    // An entry keeps the name it had.
    v->SetImageFileName(1, "/elsewhere/kept.png");
    ASSERT_TRUE(v->SetImageFromFile(1, png));
    EXPECT_EQ(v->GetImageFileName(1), "/elsewhere/kept.png");

    // No entry: nothing read, nothing added.
    EXPECT_FALSE(v->SetImageFromFile(2, png));
    EXPECT_FALSE(v->SetImageFromFile(-1, png));
    EXPECT_EQ(v->ImageCount(), 2);
}

TEST_F(MViewImageAccess, AFileThatDoesNotReadGivesThePlaceholder) {
    TempDir tmp;
    const std::string bad = tmp.File("bad.png");
    std::ofstream(bad) << "not a picture";
    auto v = OffscreenMView(420, 320);
    v->AppendImage(5, 5, TRSPixelFormat::rs24RGB);
    EXPECT_FALSE(v->SetImageFromFile(0, bad));
    // The placeholder page fills the cell's image area, not the old 5 x 5 pixels.
    EXPECT_GT(v->GetImageWidth(0), 5);
    EXPECT_EQ(v->GetImageFileName(0), ""); // nothing read, no name taken
    EXPECT_FALSE(v->SetImageFromFile(0, tmp.File("missing.png")));
}

TEST_F(MViewImageAccess, GetImageToFileAndStreamSaveTheEntryAndGiveItBack) {
    TempDir tmp;
    auto v = OffscreenMView(420, 320);
    TRSBitmap b(30, 20, TRSPixelFormat::rs24RGB);
    b.Fill(static_cast<double>(0x00C800)); // green
    v->AppendImage(&b);
    const std::string out = tmp.File("saved.png");
    v->GetImageToFile(0, out);
    auto w = OffscreenMView(420, 320);
    w->AppendImage(out);
    EXPECT_EQ(w->GetImageWidth(0), 30);
    TRSBitmap got;
    w->CopyToRSBitmap(0, &got);
    EXPECT_EQ(got.GetPixels(3, 3), kGreen);

    TMemoryStream ms;
    v->GetImageToStream(0, ms, 0);
    EXPECT_GT(ms.Size(), 0);
    ms.SetPosition(0);
    ASSERT_TRUE(w->SetImageFromStream(0, ms));
    EXPECT_EQ(w->GetImageHeight(0), 20);
    // The borrowed image went back: it can be borrowed again.
    EXPECT_NE(v->GetTRSBitmap(0), nullptr);
    v->ReleaseBitmap(0, false);

    v->AppendImage(); // no pixels
    try {
        v->GetImageToFile(1, tmp.File("none.png"));
        ADD_FAILURE() << "an entry without pixels was saved";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Bitmap not available");
    }
}

TEST_F(MViewImageAccess, ReloadImageDropsOnlyWhatCanBeReadAgain) {
    TempDir tmp;
    const std::string png = WritePicture(tmp, "green.png");
    auto v = OffscreenMView(420, 320);
    v->AppendImage(png, false);
    TRSBitmap b(8, 8, TRSPixelFormat::rs24RGB);
    v->AppendImage(&b); // pixels without a file
    TBitmap painted(420, 320);
    v->PaintTo(painted);
    ASSERT_NE(v->ImageInfo(0)->image, nullptr);
    ASSERT_NE(v->ImageInfo(0)->cacheImage, nullptr);

    const int32_t decodes = v->DecodeCount();
    v->ReloadImage(0);
    EXPECT_EQ(v->ImageInfo(0)->image, nullptr);
    EXPECT_EQ(v->ImageInfo(0)->cacheImage, nullptr);
    v->ReloadImage(1); // nothing to read it from: kept
    EXPECT_NE(v->ImageInfo(1)->image, nullptr);
    v->ReloadImage(7);

    v->SetThreadPoolSize(0); // the next paint loads at once
    v->PaintTo(painted);
    EXPECT_GT(v->DecodeCount(), decodes);
    EXPECT_EQ(v->GetImageWidth(0), 30);
}

TEST_F(MViewImageAccess, DisplayCopiesAreFoundAgainByNameAsTheReusageSays) {
    auto v = OffscreenMView(420, 320);
    for (int32_t i = 0; i < 2; ++i) {
        TRSBitmap b(40, 30, TRSPixelFormat::rs24RGB);
        v->AppendImage(&b);
        v->SetImageFileName(i, "/p/same.png");
    }
    struct Case {
        TRSImageCacheReusage Reusage;
        bool At0, At1; // found for index 0 and 1
    };
    for (const Case& c : std::vector<Case>{{TRSImageCacheReusage::rscrNone, false, false},
                                           {TRSImageCacheReusage::rscrLoose, true, true},
                                           {TRSImageCacheReusage::rscrStrict, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.Reusage));
        v->SetImageCacheReusage(c.Reusage);
        v->ClearEx(false, true); // new display copies
        TBitmap painted(420, 320);
        v->PaintTo(painted);
        void* at0 = v->FindImageInCache(0, "/p/same.png");
        void* at1 = v->FindImageInCache(1, "/p/same.png");
        EXPECT_EQ(at0 != nullptr, c.At0);
        EXPECT_EQ(at1 != nullptr, c.At1);
        if (c.Reusage == TRSImageCacheReusage::rscrStrict) {
            // Each entry finds its own copy.
            EXPECT_EQ(at0, v->ImageInfo(0)->cacheImage);
            EXPECT_EQ(at1, v->ImageInfo(1)->cacheImage);
        } else if (c.Reusage == TRSImageCacheReusage::rscrLoose) {
            EXPECT_EQ(at0, at1); // the first copy of that name, for any entry
        }
        EXPECT_EQ(v->FindImageInCache(-1, "/p/same.png"), nullptr);
        EXPECT_EQ(v->FindImageInCache(0, ""), nullptr);
    }
}

TEST_F(MViewImageAccess, CacheSizeAndDiskUseGoToTheContainer) {
    auto v = OffscreenMView(420, 320);
    EXPECT_EQ(v->ImageCacheSize(), 100);
    v->SetImageCacheSize(40);
    EXPECT_EQ(v->RSMBitmap().ImageCacheSize(), 40);
    v->AppendImage(10, 10, TRSPixelFormat::rs24RGB);
    const bool disk = v->ImageCacheUseDisk();
    v->SetImageCacheUseDisk(disk); // unchanged: the entries stay
    EXPECT_EQ(v->ImageCount(), 1);
    v->SetImageCacheUseDisk(!disk);
    EXPECT_EQ(v->RSMBitmap().ImageCacheUseDisk(), !disk);
    EXPECT_EQ(v->ImageCount(), 0); // a change clears the view
    EXPECT_EQ(v->AppendImage(10, 10, TRSPixelFormat::rs24RGB), 0);
}

TEST_F(MViewImageAccess, EntriesWithAnIDAreLoadedByTheApplication) {
    for (const bool classLibrary : {false, true}) {
        SCOPED_TRACE(classLibrary);
        auto v = OffscreenMView(420, 320);
        for (int32_t i = 0; i < 3; ++i)
            v->AppendImage();
        v->SetImageID(0, 5);
        v->SetImageID(1, 6); // handed back as nothing
        v->SetImageFileName(2, "/no/such/file.png");
        std::vector<std::pair<int32_t, int32_t>> asked; // index, ID
        int32_t loaded = 0;
        v->OnImageLoaded = [&](TObject*, int32_t Index) { loaded += Index < 2; };
        if (classLibrary)
            v->OnImageIDRequest = [&](TObject*, int32_t Index, int32_t ID, std::unique_ptr<TBitmap>& B) {
                asked.emplace_back(Index, ID);
                if (ID == 5)
                    B = std::make_unique<TBitmap>(12, 7);
            };
        else
            v->OnImageIDRequestEx = [&](TObject*, int32_t Index, int32_t ID, std::unique_ptr<TRSBitmap>& B) {
                asked.emplace_back(Index, ID);
                if (ID == 5)
                    B = std::make_unique<TRSBitmap>(12, 7, TRSPixelFormat::rs24RGB);
            };
        TBitmap painted(420, 320);
        v->PaintTo(painted);
        // Asked at once (not queued for a loader), in drawing order; the file entry is not.
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[0], std::make_pair(0, 5));
        EXPECT_EQ(asked[1], std::make_pair(1, 6));
        EXPECT_EQ(v->GetImageWidth(0), 12);
        EXPECT_EQ(v->ImageInfo(1)->image, nullptr);
        EXPECT_EQ(loaded, 0); // stored without OnImageLoaded (the file entry may have raised it)
        // An entry with an ID can be read again.
        asked.clear();
        v->ReloadImage(0);
        EXPECT_EQ(v->ImageInfo(0)->image, nullptr);
        v->PaintTo(painted);
        EXPECT_NE(std::find(asked.begin(), asked.end(), std::make_pair(0, 5)), asked.end());
        EXPECT_EQ(v->GetImageWidth(0), 12);
    }
}

} // namespace rs::test::mview_access_test

namespace rs::test::mview_access_test {

TEST(MViewLargeImages, TheStarterTakesTheFirstRequestNotWaitingBehind) {
    constexpr int32_t D = 1000000000;
    struct Case {
        std::deque<int32_t> Queue;
        bool Skip;
        int32_t Expected;
    };
    for (const Case& c : std::vector<Case>{{{D + 0, 1, 2}, true, 1},
                                           {{D + 0, 1, 2}, false, 0},
                                           {{D + 0, D + 1}, true, 0},
                                           {{3}, true, 0},
                                           {{}, true, 0}})
        EXPECT_EQ(NextRequestPosition(c.Queue, c.Skip), c.Expected);
}

} // namespace rs::test::mview_access_test
