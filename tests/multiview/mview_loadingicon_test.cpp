// The icon a cell shows while its entry loads in the background: the file's desktop icon,
// centred in the image area at the icon-size setting's size, prepared once per file type and
// kept in the icon cache, handed to OnImageOut; the picture takes its place once loaded.
// Without rstxShowIconWhileLoading the cell shows the placeholder page instead.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codecs_started.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rsico.h"
#include "rsmview.h"
#include "rsresample.h"
#include "rsxbitmaps.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"

namespace rs::test::mview_loadingicon_test {

using enum TRSMThumbnailOptionEx;

constexpr uint32_t kRed = 0x0000FF; // TColor

class MViewLoadingIcon : public CodecsStarted {
  protected:
    // a.png and b.png (red), c.jpg (red) and d.xyz (bytes no reader knows).
    std::vector<std::string> MakeFiles() {
        std::vector<std::string> names;
        for (const char* n : {"a.png", "b.png", "c.jpg"}) {
            TRSBitmap b(64, 48, TRSPixelFormat::rs24RGB);
            b.Fill(static_cast<double>(kRed));
            TRastrumIO io(nullptr);
            io.SetAttachedRSBitmap(&b);
            names.push_back(tmp.File(n));
            io.SaveToFile(names.back(), 0);
            EXPECT_FALSE(io.Aborting()) << names.back();
            io.SetAttachedRSBitmap(nullptr);
        }
        names.push_back(tmp.File("d.xyz"));
        std::ofstream(names.back(), std::ios::binary) << std::string(300, '\x5A');
        return names;
    }
    // Background loaders (ThreadPoolSize 10), no texts, borders or shadow, nothing selected
    // (the selected entry is read at once by the paint). d.xyz's placeholder is not its icon:
    // a loader may make that at any time, and it would join the icon cache.
    std::unique_ptr<TRastrumMView> View(const std::vector<std::string>& Names) {
        auto v = OffscreenMView(420, 320);
        v->SetThumbnailOption(TRSMThumbnailOptionEx::rstxShowIconForUnknownFormat, false);
        v->SetBackground(clWhite);
        v->SetShowText(false);
        v->SetThumbnailsBorderWidth(0);
        v->SetThumbHeight(75);
        v->SoftShadow().Enabled = false;
        for (const std::string& n : Names)
            v->AppendImage(n, true, false);
        v->Deselect();
        return v;
    }
    TempDir tmp;
};

// The desktop icon of File as the view shows it at the icon size's scale (1 or 2).
TRSBitmap ExpectedIcon(const std::string& File, int32_t Scale) {
    TRSBitmap icon;
    EXPECT_TRUE(FileShellIconToBitmap(File, icon)) << File;
    if (Scale > 1)
        ResampleBitmapInPlace(icon, TResampleFilter::rfNearest, icon.Width() * Scale, icon.Height() * Scale);
    return icon;
}

// The opaque pixels of Icon that differ from Out at (X, Y) + their place.
int32_t Mismatches(const TBitmap& Out, TRSBitmap& Icon, int32_t X, int32_t Y, int32_t& Opaque) {
    int32_t bad = 0;
    Opaque = 0;
    for (int32_t y = 0; y < Icon.Height(); ++y)
        for (int32_t x = 0; x < Icon.Width(); ++x) {
            if (Icon.HasAlphaChannel() && Icon.GetAlpha(x, y) != 255)
                continue;
            ++Opaque;
            const TRGB want = Icon.GetPixels(x, y);
            const InkRgb got = InkPixel(Out, X + x, Y + y);
            if (std::abs(got.r - want.r) > 2 || std::abs(got.g - want.g) > 2 || std::abs(got.b - want.b) > 2)
                ++bad;
        }
    return bad;
}

TEST_F(MViewLoadingIcon, CellsShowTheFileIconWhileLoadingThenThePicture) {
    const std::vector<std::string> names = MakeFiles();
    struct TCase {
        const char* Name;
        TRSRastrumMViewIconSize Size;
        bool Caching;
        int32_t Scale;
        int32_t IconOuts; // icons prepared on the window's thread in the first paint
        int32_t Cached;
    } cases[] = {
        // b.png shares a.png's icon from the cache.
        {"doubled", TRSRastrumMViewIconSize::rsicStretchHD, true, 2, 3, 3},
        {"standard", TRSRastrumMViewIconSize::rsicStandardSize, true, 1, 3, 3},
        // Without the display cache every cell prepares its own icon.
        {"no cache", TRSRastrumMViewIconSize::rsicDoubleSize, false, 2, 4, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = View(names);
        ASSERT_GT(v->ThreadPoolSize(), 0);
        ASSERT_TRUE(v->ThumbnailOptionsEx().Contains(rstxShowIconWhileLoading));
        v->SetIconSize(c.Size);
        v->SetEnableImageCaching(c.Caching);
        const std::thread::id window = std::this_thread::get_id();
        bool firstPaint = true;
        std::vector<std::pair<int32_t, TRSBitmap>> outs; // window thread, first paint
        v->OnImageOut = [&](TObject* Sender, int32_t idx, TRSBitmap* Bmp) {
            EXPECT_EQ(Sender, v.get());
            if (std::this_thread::get_id() == window && firstPaint) {
                outs.emplace_back(idx, TRSBitmap());
                outs.back().second.Assign(Bmp);
            }
        };
        // Each cell asks for its pixels and is drawn under the loader lock: no load can be
        // stored before the cell is drawn, so this paint shows every cell still loading.
        TBitmap out(420, 320);
        v->PaintTo(out);
        firstPaint = false;
        const TPoint area = v->ThumbSizeInfo(TRSThumbSizeType::itsImage);
        ASSERT_EQ(area.Y, 75);
        for (int32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(names[static_cast<size_t>(i)]);
            TRSBitmap icon = ExpectedIcon(names[static_cast<size_t>(i)], c.Scale);
            ASSERT_GT(icon.Width(), 0);
            ASSERT_LT(icon.Width(), area.X);
            const int32_t x = v->GetImageX(i) - v->ViewX() + (area.X - icon.Width()) / 2;
            const int32_t y = v->GetImageY(i) - v->ViewY() + (area.Y - icon.Height()) / 2;
            int32_t opaque = 0;
            EXPECT_EQ(Mismatches(out, icon, x, y, opaque), 0);
            EXPECT_GT(opaque, icon.Width() * icon.Height() / 8);
        }
        // One icon per file type (or per cell without caching), each handed to OnImageOut
        // as the desktop gave it (scaled) before it was fitted to the cell.
        EXPECT_EQ(static_cast<int32_t>(outs.size()), c.IconOuts);
        for (auto& [idx, bmp] : outs) {
            TRSBitmap icon = ExpectedIcon(names[static_cast<size_t>(idx)], c.Scale);
            EXPECT_EQ(bmp.Width(), icon.Width());
            EXPECT_EQ(bmp.Height(), icon.Height());
        }
        if (c.Caching) {
            EXPECT_EQ(outs.size() > 1 ? outs[1].first : -1, 2); // b.png came from the cache
        }
        EXPECT_EQ(v->IconCacheCount(), c.Cached);

        // Once loaded, the pictures replace the icons.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto loaded = [&] {
            for (int32_t i = 0; i < 3; ++i)
                if (!v->ImageInfo(i)->image && !v->ImageInfo(i)->cacheImage)
                    return false;
            return true;
        };
        do {
            v->PaintTo(out);
            ProcessGuiEvents(10);
        } while (!loaded() && std::chrono::steady_clock::now() < end);
        v->PaintTo(out);
        ASSERT_TRUE(loaded());
        for (int32_t i = 0; i < 3; ++i) {
            const InkRgb p = InkPixel(out, v->GetImageX(i) - v->ViewX() + area.X / 2,
                                      v->GetImageY(i) - v->ViewY() + area.Y / 2);
            EXPECT_TRUE(p.r > 200 && p.g < 60 && p.b < 60)
                << i << ": " << int(p.r) << "," << int(p.g) << "," << int(p.b);
        }
    }
}

TEST_F(MViewLoadingIcon, WithoutTheOptionALoadingCellShowsThePlaceholderPage) {
    const std::vector<std::string> names = MakeFiles();
    auto v = View({names[0]});
    v->SetThumbnailOption(rstxShowIconWhileLoading, false);
    ASSERT_TRUE(v->ThumbnailOptionsEx().Contains(rstxEnableInternalIcons));
    int32_t outs = 0;
    const std::thread::id window = std::this_thread::get_id();
    v->OnImageOut = [&](TObject*, int32_t, TRSBitmap*) { outs += std::this_thread::get_id() == window; };
    TBitmap out(420, 320);
    v->PaintTo(out);
    // The page, 3 : 4, fitted to the 100 x 75 image area (56 x 75) and centred, drawn in grey.
    const TRect page = InkBox(out, [](InkRgb p) { return p.r == 0x90 && p.g == 0x90 && p.b == 0x90; });
    const TPoint area = v->ThumbSizeInfo(TRSThumbSizeType::itsImage);
    EXPECT_EQ(page.Bottom - page.Top, area.Y);
    EXPECT_NEAR(page.Right - page.Left, area.Y * 3 / 4, 1);
    EXPECT_NEAR(page.Left, v->GetImageX(0) + (area.X - area.Y * 3 / 4) / 2, 1);
    EXPECT_EQ(outs, 0);
    EXPECT_EQ(v->IconCacheCount(), 0);
}

TEST_F(MViewLoadingIcon, AnIconLargerThanTheAreaOneWayIsFittedAndANewIconSizeEmptiesTheCache) {
    const std::vector<std::string> names = MakeFiles();
    auto v = View({names[0]});
    // A 40 x 100 image area: the doubled icon (64 x 64) is wider than it, not taller.
    v->SetThumbWidth(40);
    v->SetThumbHeight(100);
    TBitmap out(420, 320);
    v->PaintTo(out);
    const TPoint area = v->ThumbSizeInfo(TRSThumbSizeType::itsImage);
    ASSERT_EQ(area.X, 40);
    ASSERT_EQ(area.Y, 100);
    // The icon is shrunk to the area's width (keeping its shape), not drawn past the cell.
    const TRect ink = InkBox(out, [](InkRgb p) { return p.r < 245 || p.g < 245 || p.b < 245; });
    const int32_t x0 = v->GetImageX(0) - v->ViewX(), y0 = v->GetImageY(0) - v->ViewY();
    EXPECT_GE(ink.Left, x0);
    EXPECT_LE(ink.Right, x0 + area.X);
    EXPECT_GT(ink.Right - ink.Left, area.X * 3 / 4);
    EXPECT_GE(ink.Top, y0 + (area.Y - area.X) / 2);
    EXPECT_LE(ink.Bottom, y0 + (area.Y + area.X) / 2);
    EXPECT_EQ(v->IconCacheCount(), 1);
    // Icons drawn at another icon size are not reused.
    v->SetIconSize(TRSRastrumMViewIconSize::rsicStandardSize);
    EXPECT_EQ(v->IconCacheCount(), 0);
}

} // namespace rs::test::mview_loadingicon_test
