// The thumbnail view's display copies and their caches as a part of their own: a copy found
// again by name as the reuse setting says, dropped and renewed, the icon cache following
// the view's soft shadow, and the icon size rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rsmcaches.h"
#include "rsmdisplaycaches.h"
#include "rsstreamrecords.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"

namespace rs {
namespace {

using enum TRSImageCacheReusage;
using enum TRSRastrumMViewIconSize;

std::unique_ptr<TRSBitmap> CachedPicture(int32_t W, int32_t H) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, ToColor(0x336699), 255);
    return b;
}

TEST(MViewDisplayCaches, CopiesAreFoundAgainAsTheReuseSettingSays) {
    struct TCase {
        TRSImageCacheReusage Reusage;
        bool SameName, OtherIndex; // found at the same index, and at another index
    };
    const TCase cases[] = {{rscrNone, false, false}, {rscrLoose, true, true}, {rscrStrict, true, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Reusage));
        TRSVSoftShadow shadow;
        TRSMDisplayCaches caches(shadow, false, 10);
        caches.Reusage = c.Reusage;
        std::unique_ptr<TRSBitmap> pic = CachedPicture(8, 6);
        void* handle = caches.Keep(*pic, 3, "/photos/a.jpg");
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(caches.Find(3, "/photos/a.jpg") == handle, c.SameName);
        EXPECT_EQ(caches.Find(4, "/photos/a.jpg") == handle, c.OtherIndex);
        EXPECT_EQ(caches.Find(3, "/photos/b.jpg"), nullptr);
        EXPECT_EQ(caches.Find(-1, "/photos/a.jpg"), nullptr);
        EXPECT_EQ(caches.Find(3, ""), nullptr);

        caches.Drop(handle);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(caches.Find(3, "/photos/a.jpg"), nullptr);
        caches.Drop(handle); // nothing left to drop
    }
    // An entry without a file name is kept under its index alone.
    TRSVSoftShadow shadow;
    TRSMDisplayCaches caches(shadow, false, 10);
    EXPECT_EQ(caches.Identifier(7, ""), "7/");
    EXPECT_EQ(caches.Identifier(7, "x.png"), "x.png");
    caches.Reusage = rscrStrict;
    EXPECT_EQ(caches.Identifier(7, "x.png"), "7/x.png");
}

TEST(MViewDisplayCaches, RenewAndReplaceStartANewList) {
    TRSVSoftShadow shadow;
    TRSMDisplayCaches caches(shadow, false, 10);
    caches.Reusage = rscrLoose;
    std::unique_ptr<TRSBitmap> pic = CachedPicture(4, 4);
    caches.Keep(*pic, 0, "a.png");
    ASSERT_EQ(caches.List().ImageCount(), 1);
    caches.Renew(false, 5);
    EXPECT_EQ(caches.List().ImageCount(), 0);
    EXPECT_EQ(caches.Find(0, "a.png"), nullptr);

    auto read = std::make_unique<TRSVirtualImageList>("ICACHE", false);
    void* h = read->AddRSBitmap(pic.get());
    read->SetImageIdentifier(h, "b.png");
    caches.Replace(std::move(read));
    EXPECT_EQ(caches.Find(1, "b.png"), h);
}

// The icons were drawn with the view's shadow: a change of the shadow empties the icon cache
// at its next look-up.
TEST(MViewDisplayCaches, IconsFollowTheViewsShadow) {
    TRSVSoftShadow shadow;
    TRSMDisplayCaches caches(shadow, false, 10);
    std::unique_ptr<TRSBitmap> icon = CachedPicture(32, 32);
    caches.Icons().SaveToCache(icon.get(), TCachedIconType::citIconOnly, "a.pdf", false);
    const std::string key = TRSCachedIconList::MakeKey(TCachedIconType::citIconOnly, "b.pdf", false);
    EXPECT_EQ(caches.Icons().FindIndex(key), 0);
    shadow.Enabled = true;
    EXPECT_EQ(caches.Icons().FindIndex(key), -1);
    EXPECT_EQ(caches.Icons().Count(), 0);
}

TEST(MViewDisplayCaches, IconSizeRules) {
    struct TCase {
        TRSRastrumMViewIconSize Size;
        bool LargeStretch, FolderStretch, FileStretch, Double;
    };
    const TCase cases[] = {
        {rsicStandardSize, false, false, false, false},
        {rsicDoubleSize, false, false, false, true},
        {rsicStretchHD, true, true, false, true},
        {rsicStretchAll, true, true, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Size));
        TRSVSoftShadow shadow;
        TRSMDisplayCaches caches(shadow, false, 10);
        caches.IconSize = c.Size;
        EXPECT_EQ(caches.StretchIcon(true, false), c.LargeStretch);
        EXPECT_EQ(caches.StretchIcon(false, true), c.FolderStretch);
        EXPECT_EQ(caches.StretchIcon(false, false), c.FileStretch);
        EXPECT_EQ(caches.DoubleStandardIcon(), c.Double);
    }
    // A stored icon in a cell: large ones fitted with both stretching sizes, small ones
    // only with rsicStretchAll; with rsicStretchHD a small one that fits twice is doubled.
    struct TCell {
        TRSRastrumMViewIconSize Size;
        int32_t SW, FW;
        bool Stretch, Double;
    };
    const TCell cells[] = {
        {rsicStretchHD, 48, 200, true, false},     {rsicStretchHD, 32, 200, false, true},
        {rsicStretchHD, 32, 60, false, false},     {rsicStretchAll, 32, 200, true, false},
        {rsicStandardSize, 48, 200, false, false}, {rsicDoubleSize, 32, 200, false, false},
    };
    for (const TCell& c : cells) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.Size) << " " << c.SW << " in " << c.FW);
        TRSVSoftShadow shadow;
        TRSMDisplayCaches caches(shadow, false, 10);
        caches.IconSize = c.Size;
        bool stretch = !c.Stretch, twice = !c.Double;
        caches.IconCellSizing(c.SW, c.SW, c.FW, c.FW, stretch, twice);
        EXPECT_EQ(stretch, c.Stretch);
        EXPECT_EQ(twice, c.Double);
    }
}

} // namespace
} // namespace rs
