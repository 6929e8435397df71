// Loading of the thumbnail view: generated JPEG and PNG files fill the visible cells from
// background loaders (at most ThreadPoolSize at once), OnAllDisplayed fires once when the
// screen is complete, scrolling away releases pixels and skips what was never shown, and
// unreadable entries get their placeholder pictures or are removed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codecs_started.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsico.h"
#include "rsioparams.h"
#include "rsmview.h"
#include "rsresample.h"
#include "rsxbitmaps.h"
#include "rsxshellthumbnails.h"
#include "scoped_env.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::mview_loading_test {

// The colour of file k (TColor), far apart from its neighbours.
uint32_t FileColor(int k) {
    const uint32_t r = (k * 67) % 256, g = (k * 131 + 40) % 256, b = (k * 29 + 90) % 256;
    return r | (g << 8) | (b << 16);
}

// The cell centre at (X, Y) shows file k (JPEG within a few levels).
void ExpectFileColor(const TBitmap& Out, int32_t X, int32_t Y, int k) {
    const InkRgb p = InkPixel(Out, X, Y);
    const uint32_t c = FileColor(k);
    EXPECT_NEAR(p.r, c & 0xFF, 6);
    EXPECT_NEAR(p.g, (c >> 8) & 0xFF, 6);
    EXPECT_NEAR(p.b, (c >> 16) & 0xFF, 6);
}

class MViewLoading : public CodecsStarted {
  protected:
    // Count files k.png / k.jpg (even / odd), 64 x 48 of FileColor(k).
    std::vector<std::string> MakeFiles(int Count) {
        std::vector<std::string> names;
        for (int k = 0; k < Count; ++k) {
            TRSBitmap b(64, 48, TRSPixelFormat::rs24RGB);
            b.Fill(static_cast<double>(FileColor(k)));
            TRastrumIO io(nullptr);
            io.SetAttachedRSBitmap(&b);
            names.push_back(tmp.File(std::to_string(k) + (k % 2 == 0 ? ".png" : ".jpg")));
            io.SaveToFile(names.back(), 0);
            EXPECT_FALSE(io.Aborting()) << names.back();
            io.SetAttachedRSBitmap(nullptr);
        }
        return names;
    }
    std::unique_ptr<TRastrumMView> View() {
        auto v = OffscreenMView(420, 320);
        v->SetShowText(false);
        v->SetThumbnailsBorderWidth(0);
        v->SetThumbHeight(75);
        return v;
    }
    // Paints and pumps events until Done or 20 s.
    // Paints until the first entry has its display thumbnail.
    void Settle(TBitmap& Out, TRastrumMView& V) {
        Settle(V, Out, [&] { return V.ImageInfo(0)->cacheImage != nullptr; });
    }
    template <class F> void Settle(TRastrumMView& V, TBitmap& Out, F Done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            V.PaintTo(Out);
            ProcessGuiEvents(10);
        } while (!Done() && std::chrono::steady_clock::now() < end);
        V.PaintTo(Out);
    }
    TempDir tmp;
};

TEST_F(MViewLoading, VisibleCellsFromBackgroundLoaders) {
    const std::vector<std::string> names = MakeFiles(120);
    auto v = View();
    v->SetLookAhead(8);
    int allDisplayed = 0;
    v->OnAllDisplayed = [&](TObject*) { ++allDisplayed; };
    v->LockUpdate();
    for (const std::string& n : names)
        v->AppendImage(n, true, false);
    v->UnlockUpdate();
    ASSERT_EQ(v->ThreadPoolSize(), 10);
    TBitmap out(420, 320);
    Settle(*v, out, [&] { return allDisplayed > 0; });
    for (int i = 0; i < 5; ++i) { // more paints of a complete screen: no second event
        ProcessGuiEvents(10);
        v->PaintTo(out);
    }
    EXPECT_EQ(allDisplayed, 1);
    EXPECT_LE(v->JobsRunningPeak(), 10);
    EXPECT_GE(v->JobsRunningPeak(), 1);
    // Every fully visible cell shows its own file's colour at its centre.
    int probed = 0;
    for (int32_t i = 0; i < v->ImageCount(); ++i) {
        const int32_t x = v->GetImageX(i), y = v->GetImageY(i);
        if (y + 75 > 320)
            continue;
        SCOPED_TRACE(i);
        ExpectFileColor(out, x + 50, y + 37, i);
        ++probed;
    }
    EXPECT_EQ(probed, 16); // 4 columns x 4 whole rows
    // The look-ahead loaded the entries just after the screen; far ones were never read.
    EXPECT_NE(v->ImageInfo(17)->image, nullptr);
    EXPECT_EQ(v->ImageInfo(60)->image, nullptr);

    // To the end: the last screen loads, nothing between is decoded, the first screen
    // gives up its pixels but keeps its cached thumbnails.
    v->SetViewY(v->MaxViewXY().Y);
    Settle(*v, out, [&] { return v->ImageInfo(119)->image != nullptr && v->JobsWaiting() == 0; });
    EXPECT_NE(v->ImageInfo(119)->cacheImage, nullptr);
    EXPECT_EQ(v->ImageInfo(60)->image, nullptr);
    EXPECT_EQ(v->ImageInfo(60)->cacheImage, nullptr);
    EXPECT_EQ(v->ImageInfo(0)->image, nullptr);
    EXPECT_NE(v->ImageInfo(0)->cacheImage, nullptr);
    EXPECT_LE(v->JobsRunningPeak(), 10);
}

TEST_F(MViewLoading, EntriesRemovedWhileLoadingKeepTheirOwnImages) {
    const std::vector<std::string> names = MakeFiles(40);
    auto v = View();
    v->LockUpdate();
    for (const std::string& n : names)
        v->AppendImage(n, true, false);
    v->UnlockUpdate();
    TBitmap out(420, 320);
    v->PaintTo(out); // the first screen is requested and loading starts
    // Entries go from the front while loads run: every later load must still land on the
    // entry of its own file.
    for (int i = 0; i < 6; ++i) {
        v->DeleteImage(0);
        ProcessGuiEvents(5);
        v->PaintTo(out);
    }
    Settle(*v, out, [&] { return v->JobsRunning() == 0 && v->JobsWaiting() == 0 && v->AllDisplayed(); });
    ASSERT_EQ(v->ImageCount(), 34);
    for (int32_t i = 0; i < v->ImageCount(); ++i) {
        const int32_t x = v->GetImageX(i), y = v->GetImageY(i);
        if (y + 75 > 320)
            continue;
        const std::string name = v->GetImageFileName(i);
        const int k = std::stoi(name.substr(name.find_last_of('/') + 1));
        SCOPED_TRACE(name);
        ExpectFileColor(out, x + 50, y + 37, k);
    }
}

TEST_F(MViewLoading, UnreadableEntries) {
    const std::string bad = tmp.File("bad.jpg");
    {
        std::mt19937 rng(7);
        std::ofstream f(bad, std::ios::binary);
        for (int i = 0; i < 4096; ++i)
            f.put(static_cast<char>(rng() & 0xFF));
    }
    const std::string missing = tmp.File("missing.png");
    using enum TRSMThumbnailOptionEx;
    struct TCase {
        TRSMThumbnailOptionsEx Options;
        const std::string* File;
        const char* What;
    } cases[] = {
        {{rstxEnableInternalIcons}, &missing, "torn page"},
        {{rstxEnableInternalIcons}, &bad, "blank page"},
        {{}, &bad, "question mark"},
        {{rstxShowIconForUnknownFormat}, &bad, "file icon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto v = View();
        v->SetThreadPoolSize(0); // loaded at once by the paint
        v->SetThumbnailOptionsEx(c.Options);
        v->AppendImage(*c.File, true, false);
        TBitmap out(420, 320);
        v->PaintTo(out);
        TRSImageInfo* info = v->ImageInfo(0);
        ASSERT_NE(info->image, nullptr);
        EXPECT_EQ(info->SourceType, TRSSourceType::rsstFileIcon);
        const std::string what = c.What;
        TRSBitmap stored;
        ASSERT_TRUE(v->CopyImage(0, stored));
        if (what == "question mark") {
            const TRect blue = InkBox(out, [](InkRgb p) { return p.b > 200 && p.r < 60 && p.g < 60; });
            EXPECT_GT(blue.Right - blue.Left, 10);
        } else if (what == "file icon") {
            EXPECT_NE(stored.Width(), 180) << "the desktop's icon, not a built-in page";
        } else {
            EXPECT_EQ(stored.Width(), 180);
            EXPECT_EQ(stored.Height(), 240);
            // The torn page has a gap across its middle; the blank page is white there.
            const InkRgb middle = InkPixel(out, v->GetImageX(0) + 50, v->GetImageY(0) + 37 + 3);
            if (what == "torn page") {
                EXPECT_FALSE(middle.r == 255 && middle.g == 255 && middle.b == 255);
            }
        }
    }
}

// An unreadable file's placeholder is its desktop icon at the icon size's size: the desktop's
// 32 pixels, doubled, or its large icon where icons stretch. The cell draws it by the same
// rule: at its size where it fits both ways, fitted to the image area where it does not or
// where a large icon stretches, and a small icon doubled with rsicStretchHD when it fits twice.
TEST_F(MViewLoading, AnUnreadableFilesIconFollowsTheIconSize) {
    const std::string bad = tmp.File("bad.jpg");
    std::ofstream(bad, std::ios::binary) << std::string(600, '\x5A');
    TRSBitmap standard, large;
    ASSERT_TRUE(FileShellIconToBitmap(bad, standard));
    ASSERT_TRUE(GetFileIconBitmap(bad, &large, 4)); // the desktop's 256-pixel icons
    ASSERT_EQ(standard.Width(), 32);
    ASSERT_GT(large.Width(), 150) << "the icon theme has a large icon of the type";
    using enum TRSRastrumMViewIconSize;
    struct TCase {
        TRSRastrumMViewIconSize Size;
        int32_t AreaW, AreaH;
        int32_t Small;  // OnImageOut shrinks the icon to this side (0: not at all)
        int32_t Stored; // side of the stored icon (0: the large icon's)
        int32_t Drawn;  // side drawn in the cell
    } cases[] = {
        {rsicStandardSize, 100, 75, 0, 32, 32},
        {rsicStandardSize, 20, 75, 0, 32, 20},
        {rsicDoubleSize, 100, 75, 0, 64, 64},
        {rsicDoubleSize, 40, 100, 0, 64, 40},
        {rsicStretchHD, 100, 75, 0, 0, 75},
        {rsicStretchHD, 200, 150, 0, 0, 150},
        {rsicStretchAll, 40, 100, 0, 0, 40},
        // An application's small icon (through OnImageOut).
        {rsicStretchHD, 100, 75, 24, 24, 48},
        {rsicStretchHD, 40, 100, 24, 24, 24},
        {rsicStretchAll, 100, 75, 24, 24, 75},
        {rsicDoubleSize, 100, 75, 24, 24, 24},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "icon size " << static_cast<int>(c.Size) << ", area " << c.AreaW
                                        << " x " << c.AreaH << ", small " << c.Small);
        auto v = View();
        v->SetThreadPoolSize(0); // loaded at once by the paint
        v->SetThumbnailOptionsEx({TRSMThumbnailOptionEx::rstxShowIconForUnknownFormat});
        v->SoftShadow().Enabled = false;
        v->SetIconSize(c.Size);
        v->SetThumbWidth(c.AreaW);
        v->SetThumbHeight(c.AreaH);
        if (c.Small > 0)
            v->OnImageOut = [&](TObject*, int32_t, TRSBitmap* Bmp) {
                ResampleBitmapInPlace(*Bmp, TResampleFilter::rfFastLinear, c.Small, c.Small);
            };
        v->AppendImage(bad, true, false);
        const TPoint area = v->ThumbSizeInfo(TRSThumbSizeType::itsImage);
        ASSERT_EQ(area.X, c.AreaW);
        ASSERT_EQ(area.Y, c.AreaH);
        TBitmap out(420, 320);
        v->PaintTo(out);
        const TRSImageInfo* info = v->ImageInfo(0);
        ASSERT_NE(info->cacheImage, nullptr);
        EXPECT_EQ(info->SourceType, TRSSourceType::rsstFileIcon);
        TRSBitmap stored;
        ASSERT_TRUE(v->CopyImage(0, stored));
        const int32_t side = c.Stored > 0 ? c.Stored : large.Width();
        EXPECT_EQ(stored.Width(), side);
        EXPECT_EQ(stored.Height(), c.Stored > 0 ? c.Stored : large.Height());
        EXPECT_EQ(info->InternalRect.Right - info->InternalRect.Left, c.Drawn);
        EXPECT_EQ(info->InternalRect.Bottom - info->InternalRect.Top, c.Drawn);
    }
}

// The frames of one unreadable file share one icon: it is fetched once, and the other frames
// take it from the icon cache.
TEST_F(MViewLoading, FramesOfAnUnreadableFileFetchTheirIconOnce) {
    const std::string gif = tmp.File("clip.gif");
    std::ofstream(gif, std::ios::binary) << "GIF89a" << std::string(300, '\x5A');
    auto v = View();
    v->SetThumbnailOptionsEx({TRSMThumbnailOptionEx::rstxShowIconForUnknownFormat});
    v->SetThumbWidth(60);
    v->SetThumbHeight(45);
    constexpr int32_t kFrames = 8;
    for (int32_t k = 0; k < kFrames; ++k)
        v->AppendImage(gif + "::" + std::to_string(k), true, false);
    // OnImageOut sees a fetched icon before the entry has pixels, a stored one after.
    int32_t fetched = 0;
    v->OnImageOut = [&](TObject*, int32_t idx, TRSBitmap*) {
        fetched += v->ImageInfo(idx)->image == nullptr;
    };
    TBitmap out(420, 320);
    v->PaintTo(out);
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(v->IconCacheCount(), 1);
    TRSBitmap first;
    ASSERT_TRUE(v->CopyImage(0, first));
    ASSERT_GT(first.Width(), 10);
    for (int32_t k = 0; k < kFrames; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(v->ImageInfo(k)->SourceType, TRSSourceType::rsstFileIcon);
        TRSBitmap icon;
        ASSERT_TRUE(v->CopyImage(k, icon));
        EXPECT_EQ(icon.Width(), first.Width());
        EXPECT_EQ(icon.Height(), first.Height());
    }
}

// Files that are no images, shown while the loaders run: their cells get the desktop's
// icons at the icon size's size (the large icons, or 32 pixels doubled) though loader threads
// may not render icons themselves.
TEST_F(MViewLoading, NonImageFilesGetTheirIconsFromBackgroundLoaders) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"notes.txt", "plain words\n"},
        {"report.pdf", "not really a document\n"},
        {"letter.doc", "dear reader\n"},
        {"table.csv", "a,b\n1,2\n"},
        {"paper.tex", "\\documentclass{article}\n"},
        {"more.txt", "again\n"},
        {"script.sh", "#!/bin/sh\necho hi\n"},
        {"other.pdf", "%PDF-nothing\n"},
    };
    for (const auto& [name, text] : files)
        std::ofstream(tmp.File(name), std::ios::binary) << text;
    using enum TRSRastrumMViewIconSize;
    for (const TRSRastrumMViewIconSize size : {rsicStretchHD, rsicDoubleSize}) {
        SCOPED_TRACE(static_cast<int>(size));
        auto v = View();
        v->SetThreadPoolSize(4);
        v->SetThumbnailOptionsEx({TRSMThumbnailOptionEx::rstxShowIconForUnknownFormat});
        v->SetIconSize(size);
        v->LockUpdate();
        for (const auto& [name, text] : files)
            v->AppendImage(tmp.File(name), true, false);
        v->UnlockUpdate();
        // An icon is square; the page a cell gets meanwhile is not.
        const auto iconStored = [&](int32_t i) {
            TRSBitmap stored;
            return v->CopyImage(i, stored) && stored.Width() > 10 && stored.Width() == stored.Height();
        };
        TBitmap out(420, 320);
        Settle(*v, out, [&] {
            for (int32_t i = 0; i < v->ImageCount(); ++i)
                if (!iconStored(i))
                    return false;
            return v->JobsRunning() == 0 && v->JobsWaiting() == 0;
        });
        ASSERT_EQ(v->ImageCount(), static_cast<int32_t>(files.size()));
        for (int32_t i = 0; i < v->ImageCount(); ++i) {
            const std::string name = v->GetImageFileName(i);
            SCOPED_TRACE(name);
            EXPECT_EQ(v->ImageInfo(i)->SourceType, TRSSourceType::rsstFileIcon);
            TRSBitmap stored, want;
            ASSERT_TRUE(v->CopyImage(i, stored));
            if (size == rsicStretchHD) {
                ASSERT_TRUE(GetFileIconBitmap(name, &want, 4)); // the desktop's 256-pixel icons
            } else {
                ASSERT_TRUE(FileShellIconToBitmap(name, want));
                ResampleBitmapInPlace(want, TResampleFilter::rfNearest, want.Width() * 2, want.Height() * 2);
            }
            EXPECT_EQ(stored.Width(), want.Width()) << "the desktop's icon, not a page meanwhile";
            EXPECT_EQ(stored.Height(), want.Height());
        }
        // No cell shows the "?" page.
        const TRect blue = InkBox(out, [](InkRgb p) { return p.b > 200 && p.r < 60 && p.g < 60; });
        EXPECT_LE(blue.Right - blue.Left, 0);
    }
}

TEST_F(MViewLoading, RemoveCorruptedInOnePaint) {
    const std::vector<std::string> names = MakeFiles(3);
    const std::string bad = tmp.File("bad.png");
    std::ofstream(bad, std::ios::binary) << "not a picture at all";
    for (int32_t pool : {0, 4}) {
        SCOPED_TRACE(pool);
        auto v = View();
        v->SetThreadPoolSize(pool);
        v->SetIOOptionsEx({TRSMIOOptionEx::rsixRemoveCorrupted});
        v->LockUpdate();
        v->AppendImage(names[0], true, false);
        v->AppendImage(tmp.File("gone.png"), true, false);
        v->AppendImage(names[1], true, false);
        v->AppendImage(bad, true, false);
        v->AppendImage(names[2], true, false);
        v->UnlockUpdate();
        TBitmap out(420, 320);
        if (pool == 0)
            v->PaintTo(out);
        else
            Settle(*v, out, [&] { return v->ImageCount() == 3 && v->JobsRunning() == 0; });
        for (int32_t i = 0; i < v->ImageCount(); ++i)
            SCOPED_TRACE(v->GetImageFileName(i));
        ASSERT_EQ(v->ImageCount(), 3) << v->GetImageFileName(1) << " " << v->GetImageFileName(2);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(v->GetImageFileName(i), names[i]);
    }
}

TEST_F(MViewLoading, VideoShowsItsDesktopThumbnail) {
    RS_REQUIRE_TOOLS("ffmpeg");
    ScopedEnv cache("XDG_CACHE_HOME", tmp.File("xdg-cache").c_str());
    const std::string video = tmp.File("clip.mp4");
    // Colour bars: the thumbnail has saturated colours a placeholder page never has.
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                       "smptebars=duration=1:size=320x240:rate=10", "-c:v", "mpeg4", video}),
              0);
    auto v = View();
    v->SetStoreType(TRSStoreType::rstFastThumb);
    v->AppendImage(video, true, false);
    TBitmap out(420, 320);
    Settle(out, *v);
    const TRSImageInfo* info = v->ImageInfo(0);
    ASSERT_TRUE(info->image != nullptr || info->cacheImage != nullptr);
    EXPECT_EQ(info->SourceType, TRSSourceType::rsstDefault);
    const TRect saturated = InkBox(out, [](InkRgb p) {
        return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 120;
    });
    EXPECT_GT(saturated.Right - saturated.Left, 50) << "the bars fill the cell's width";
}

// Which loads go the imaging component's way: only with WicFastLoading, never beside embedded
// or desktop thumbnails, and a JPEG thumbnail keeps the decoder's own scaling.
TEST(MViewLoadRoutes, WicFastLoadingRule) {
    using S = TRSStoreType;
    struct TCase {
        bool Wic, Exif, Desktop;
        S Store;
        const char* Name;
        bool FullResolution, Expected;
    } cases[] = {
        {false, false, false, S::rstNormal, "a.png", false, false},
        {true, false, false, S::rstNormal, "a.png", false, true},
        {true, false, false, S::rstNormal, "a.jpg", false, true},
        {true, false, false, S::rstThumb, "a.png", false, true},
        {true, false, false, S::rstThumb, "a.JPG", false, false},
        {true, false, false, S::rstFastThumb, "a.jfif", false, false},
        {true, false, false, S::rstFastThumb, "a.jpeg", true, true},
        {true, false, false, S::rstThumb, "a.jpg.png", false, true},
        {true, true, false, S::rstNormal, "a.png", false, false},
        {true, false, true, S::rstNormal, "a.png", true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " store " + std::to_string(static_cast<int>(c.Store)));
        auto v = OffscreenMView(200, 200);
        v->SetWicFastLoading(c.Wic);
        v->SetEnableLoadEXIFThumbnails(c.Exif);
        v->SetEnableLoadExplorerThumbnails(c.Desktop);
        v->SetStoreType(c.Store);
        EXPECT_EQ(v->LoaderWicFastLoading(c.Name, c.FullResolution), c.Expected);
    }
}

// The imaging component's way gives the pictures the usual way gives, painted alike, from
// the paint's own loads and from the loaders, whole images and thumbnails.
TEST_F(MViewLoading, WicFastLoadingGivesTheSamePictures) {
    const std::vector<std::string> names = MakeFiles(6);
    for (TRSStoreType store : {TRSStoreType::rstNormal, TRSStoreType::rstThumb}) {
        for (int32_t pool : {0, 4}) {
            SCOPED_TRACE("store " + std::to_string(static_cast<int>(store)) + " pool " +
                         std::to_string(pool));
            TBitmap painted[2] = {TBitmap(420, 320), TBitmap(420, 320)};
            for (bool wic : {false, true}) {
                auto v = View();
                v->SetStoreType(store);
                v->SetThreadPoolSize(pool);
                v->SetWicFastLoading(wic);
                v->LockUpdate();
                for (const std::string& n : names)
                    v->AppendImage(n, true, false);
                v->UnlockUpdate();
                TBitmap& out = painted[wic ? 1 : 0];
                Settle(*v, out, [&] {
                    for (int32_t i = 0; i < v->ImageCount(); ++i)
                        if (v->ImageInfo(i)->cacheImage == nullptr)
                            return false;
                    return v->JobsRunning() == 0;
                });
                for (int32_t i = 0; i < v->ImageCount(); ++i) {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(v->ImageInfo(i)->SourceType, TRSSourceType::rsstDefault);
                    ExpectFileColor(out, v->GetImageX(i) + 50, v->GetImageY(i) + 37, i);
                }
                EXPECT_EQ(v->DecodeCount(), 6);
            }
            int32_t differing = 0;
            for (int32_t y = 0; y < 320; ++y)
                for (int32_t x = 0; x < 420; ++x) {
                    const InkRgb a = InkPixel(painted[0], x, y), b = InkPixel(painted[1], x, y);
                    differing += a.r != b.r || a.g != b.g || a.b != b.b;
                }
            EXPECT_EQ(differing, 0) << "the same cells either way";
        }
    }
}

// EnableLoadExplorerThumbnails: a photo whose thumbnail the desktop already stored (green,
// though the photo is of another colour) shows that thumbnail and is never decoded; a file
// without one is decoded. Off, or with whole images kept, every file is decoded.
TEST_F(MViewLoading, DesktopThumbnailsFirstWhenEnabled) {
    std::string py;
    ASSERT_TRUE(FoundPython("PIL.Image, hashlib", py));
    // No thumbnailer anywhere: only the stored thumbnail can answer.
    ScopedEnv cache("XDG_CACHE_HOME", tmp.File("cache").c_str());
    ScopedEnv dataHome("XDG_DATA_HOME", tmp.File("none").c_str());
    ScopedEnv dataDirs("XDG_DATA_DIRS", tmp.File("none").c_str());
    const std::vector<std::string> names = MakeFiles(2); // 0.png, 1.jpg
    struct stat st {};
    ASSERT_EQ(::stat(names[1].c_str(), &st), 0);
    ASSERT_EQ(RunTool({py, "-c",
                       "import sys, os, hashlib\nfrom PIL import Image, PngImagePlugin\n"
                       "f, root, mtime = sys.argv[1], sys.argv[2], sys.argv[3]\n"
                       "uri = 'file://' + f\n"
                       "os.makedirs(root + '/thumbnails/normal', mode=0o700, exist_ok=True)\n"
                       "info = PngImagePlugin.PngInfo()\n"
                       "info.add_text('Thumb::URI', uri); info.add_text('Thumb::MTime', mtime)\n"
                       "Image.new('RGB', (128, 96), (0, 200, 0)).save(root + '/thumbnails/normal/' +"
                       " hashlib.md5(uri.encode()).hexdigest() + '.png', pnginfo=info)\n",
                       names[1], tmp.File("cache"), std::to_string(st.st_mtime)}),
              0);
    struct TCase {
        bool Enabled;
        TRSStoreType Store;
        int32_t Pool;
        bool WantParams;
        bool Green;
        int32_t Decodes;
    } cases[] = {
        {true, TRSStoreType::rstThumb, 0, false, true, 1},
        {true, TRSStoreType::rstFastThumb, 4, false, true, 1},
        {true, TRSStoreType::rstThumb, 4, true, true, 1},
        {true, TRSStoreType::rstThumb, 0, true, true, 1},
        {false, TRSStoreType::rstThumb, 4, false, false, 2},
        {true, TRSStoreType::rstNormal, 0, false, false, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Enabled ? "on" : "off") + " store " +
                     std::to_string(static_cast<int>(c.Store)) + " pool " + std::to_string(c.Pool) +
                     (c.WantParams ? " params" : ""));
        auto v = View();
        v->SetEnableLoadExplorerThumbnails(c.Enabled);
        v->SetStoreType(c.Store);
        v->SetThreadPoolSize(c.Pool);
        if (c.WantParams)
            v->SetIOOptionsEx({TRSMIOOptionEx::rsixWantParams});
        v->AppendImage(names[0], true, false);
        v->AppendImage(names[1], true, false);
        TBitmap out(420, 320);
        Settle(*v, out, [&] {
            return v->ImageInfo(0)->cacheImage != nullptr && v->ImageInfo(1)->cacheImage != nullptr &&
                   v->JobsRunning() == 0;
        });
        ExpectFileColor(out, v->GetImageX(0) + 50, v->GetImageY(0) + 37, 0);
        if (c.Green) {
            const InkRgb p = InkPixel(out, v->GetImageX(1) + 50, v->GetImageY(1) + 37);
            EXPECT_EQ((std::vector<int>{p.r, p.g, p.b}), (std::vector<int>{0, 200, 0}));
        } else {
            ExpectFileColor(out, v->GetImageX(1) + 50, v->GetImageY(1) + 37, 1);
        }
        EXPECT_EQ(v->DecodeCount(), c.Decodes);
        if (c.WantParams) {
            // The file's header was read beside the desktop's thumbnail: its own size.
            TIOParams* params = v->RSMBitmap().GetParams(1);
            ASSERT_NE(params, nullptr);
            EXPECT_EQ(params->Width(), 64);
            EXPECT_EQ(params->Height(), 48);
        }
    }
}

// With icons only (the list styles set it) no file is decoded, at once or in the background:
// each entry shows its file's icon, and keeps the parameters of its file's header only when
// rsixWantParams asks for them.
TEST_F(MViewLoading, IconsOnlyDecodeNothing) {
    const std::vector<std::string> names = MakeFiles(4);
    struct Case {
        int32_t Pool;
        bool WantParams;
    };
    for (const Case c : {Case{0, false}, Case{0, true}, Case{4, false}, Case{4, true}}) {
        SCOPED_TRACE(std::to_string(c.Pool) + (c.WantParams ? " with parameters" : ""));
        auto v = View();
        v->SetThreadPoolSize(c.Pool);
        v->SetThumbnailOptionsEx({TRSMThumbnailOptionEx::rstxOnlyShowIcons});
        if (c.WantParams)
            v->SetIOOptionsEx({TRSMIOOptionEx::rsixWantParams});
        v->LockUpdate();
        for (const std::string& n : names)
            v->AppendImage(n, true, false);
        v->UnlockUpdate();
        TBitmap out(420, 320);
        Settle(*v, out, [&] {
            for (int32_t i = 0; i < v->ImageCount(); ++i)
                if (!v->ImageInfo(i)->image && !v->ImageInfo(i)->cacheImage)
                    return false;
            return v->JobsRunning() == 0 && v->JobsWaiting() == 0;
        });
        EXPECT_EQ(v->DecodeCount(), 0);
        ASSERT_EQ(v->ImageCount(), 4);
        for (int32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NE(v->ImageInfo(i)->SourceType, TRSSourceType::rsstDefault) << "an icon, not the picture";
            TRSBitmap stored;
            ASSERT_TRUE(v->CopyImage(i, stored));
            EXPECT_NE(stored.Width(), 64);
            const TIOParams* p = v->RSMBitmap().GetParams(i);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->FileType() != 0, c.WantParams);
            if (c.WantParams) {
                EXPECT_EQ(p->OriginalWidth(), 64);
                EXPECT_EQ(p->OriginalHeight(), 48);
            }
        }
    }
}

// A thumbnail load reads a file's metadata only where something asks for it: the parameters
// kept (rsixWantParams), the stored thumbnails, embedded thumbnails or the upright turn; a full
// load always does.
TEST_F(MViewLoading, ThumbnailLoadsReadMetadataOnlyWhenAskedFor) {
    RS_REQUIRE_TOOLS("exiftool");
    const std::string jpeg = MakeFiles(2)[1];
    // The make written by an independent writer.
    ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Rastrum Camera", jpeg}), 0);
    {
        TRSBitmap back;
        auto reader = TRastrumIO::CreateFromBitmap(&back);
        ASSERT_TRUE(reader->LoadFromFile(jpeg, 0));
        ASSERT_EQ(reader->Params().EXIF_Make(), "Rastrum Camera") << "the file holds the make";
    }
    struct Case {
        TRSStoreType Store;
        bool WantParams, ExifThumbnails, Upright;
        bool Read;
    };
    using enum TRSStoreType;
    for (const Case c :
         {Case{rstFastThumb, false, false, false, false}, Case{rstFastThumb, true, false, false, true},
          Case{rstFastThumb, false, true, false, true}, Case{rstFastThumb, false, false, true, true},
          Case{rstThumb, false, false, false, true}, Case{rstNormal, false, false, false, true}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.Store)) + " " + std::to_string(c.WantParams) +
                     std::to_string(c.ExifThumbnails) + std::to_string(c.Upright));
        auto v = View();
        v->SetThreadPoolSize(0);
        v->SetStoreType(c.Store);
        if (c.WantParams)
            v->SetIOOptionsEx({TRSMIOOptionEx::rsixWantParams});
        v->SetEnableLoadEXIFThumbnails(c.ExifThumbnails);
        v->SetEnableAdjustOrientation(c.Upright);
        v->AppendImage(jpeg, true, false);
        TBitmap out(420, 320);
        v->PaintTo(out);
        ASSERT_TRUE(v->ImageInfo(0)->image || v->ImageInfo(0)->cacheImage);
        const TIOParams* p = v->RSMBitmap().GetParams(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->EXIF_Make(), c.Read ? "Rastrum Camera" : "");
    }
}

} // namespace rs::test::mview_loading_test
