// Loading of the thumbnail view: generated JPEG and PNG files fill the visible cells from
// background loaders (at most ThreadPoolSize at once), OnAllDisplayed fires once when the
// screen is complete, scrolling away releases pixels and skips what was never shown, and
// unreadable entries get their placeholder pictures or are removed.
#include <gtest/gtest.h>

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
#include "rsmview.h"
#include "rsxbitmaps.h"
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

// Files that are no images, shown while the loaders run: their cells get the desktop's
// icons (32 pixels, doubled) though loader threads may not render icons themselves.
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
    auto v = View();
    v->SetThreadPoolSize(4);
    v->SetThumbnailOptionsEx({TRSMThumbnailOptionEx::rstxShowIconForUnknownFormat});
    v->LockUpdate();
    for (const auto& [name, text] : files) {
        std::ofstream(tmp.File(name), std::ios::binary) << text;
        v->AppendImage(tmp.File(name), true, false);
    }
    v->UnlockUpdate();
    const auto iconSized = [&](int32_t i) {
        TRSBitmap stored;
        return v->CopyImage(i, stored) && stored.Width() == 64 && stored.Height() == 64;
    };
    TBitmap out(420, 320);
    Settle(*v, out, [&] {
        for (int32_t i = 0; i < v->ImageCount(); ++i)
            if (!iconSized(i))
                return false;
        return v->JobsRunning() == 0 && v->JobsWaiting() == 0;
    });
    ASSERT_EQ(v->ImageCount(), static_cast<int32_t>(files.size()));
    for (int32_t i = 0; i < v->ImageCount(); ++i) {
        SCOPED_TRACE(v->GetImageFileName(i));
        EXPECT_EQ(v->ImageInfo(i)->SourceType, TRSSourceType::rsstFileIcon);
        EXPECT_TRUE(iconSized(i)) << "the desktop's icon, not a page meanwhile";
    }
    // No cell shows the "?" page.
    const TRect blue = InkBox(out, [](InkRgb p) { return p.b > 200 && p.r < 60 && p.g < 60; });
    EXPECT_LE(blue.Right - blue.Left, 0);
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

} // namespace rs::test::mview_loading_test
