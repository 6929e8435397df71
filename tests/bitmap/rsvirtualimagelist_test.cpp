/*
 * Tests TRSVirtualImageList, which keeps the pixels of many images as blocks in one store, hands
 * out opaque pointers as image handles and maps only a limited number of blocks at a time. Most
 * tests build a seeded random bitmap, add it to a list, disturb the list by deleting, remapping,
 * borrowing or streaming, and then compare the image with its source through ExpectSameImage.
 * Block positions are checked against sizes worked out by hand from rows padded to 4 bytes, so a
 * change to the block layout shows up here as a wrong number. Later groups cover shared bitmaps
 * and change stamps, identifier lookup, the byte layout of the stream together with damaged
 * streams, and use from several threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_test_util.h"
#include "byteorder.h"
#include "classes.h"
#include "rsdictionary.h"
#include "rsstreamrecords.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::test;

namespace {

using enum TRSPixelFormat;

// A bitmap of random pixels, an rs8p one with a random palette, optionally with a random
// (not opaque) alpha channel.
std::unique_ptr<TRSBitmap> RandomBitmap(int32_t w, int32_t h, TRSPixelFormat pf, bool alpha, uint32_t seed,
                                        bool file = false) {
    auto b = std::make_unique<TRSBitmap>();
    // Set ahead of Allocate so that the threshold is already in force when the pixel memory is
    // obtained; one byte puts even the smallest bitmap over it.
    if (file)
        b->SetMinFileSize(1);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns one.
    EXPECT_TRUE(b->Allocate(w, h, pf));
    // The fixed seed makes the image repeatable: the same arguments give the same pixels, palette
    // and alpha on every run. Braced initialisers are evaluated left to right, so the three calls
    // that fill a palette entry keep their order too.
    std::mt19937 rng(seed);
    FillRandom(*b, rng);
    if (pf == rs8p)
        for (int32_t i = 0; i < 256; ++i)
            b->SetPalette(i, TRGB{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    if (alpha) {
        // Asking for the channel creates it when the bitmap has none, so this call is what turns
        // the bitmap into one with alpha.
        TRSBitmap* a = b->AlphaChannel();
        for (int32_t y = 0; y < h; ++y) {
            auto* row = static_cast<uint8_t*>(a->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                row[x] = static_cast<uint8_t>(rng());
        }
        // The channel starts out marked as fully opaque, and writing through the scan lines
        // bypasses that mark, so it is cleared by hand.
        a->SetFull(false);
    }
    return b;
}

// Flattens the alpha rows from top to bottom into one vector, which stays empty when there is no
// channel. Two bitmaps without alpha therefore compare equal, while one with and one without do
// not.
std::vector<uint8_t> AlphaBytes(TRSBitmap& b) {
    std::vector<uint8_t> v;
    // AlphaChannel would create a missing channel and so change the bitmap under test; the Opt
    // form returns null instead.
    TRSBitmap* a = b.AlphaChannelOpt();
    if (!a)
        return v;
    for (int32_t y = 0; y < a->Height(); ++y) {
        auto* row = static_cast<const uint8_t*>(a->GetScanLine(y));
        // Copies Width bytes and not the whole padded row, so differing padding cannot fail a
        // comparison.
        v.insert(v.end(), row, row + a->Width());
    }
    return v;
}

// The image held by the list equals the bitmap: size, format, pixels, palette, alpha.
void ExpectSameImage(TRSVirtualImageList& list, void* image, TRSBitmap& expected) {
    // The copy starts as an empty bitmap, so its size, format, palette and alpha must all come
    // from the list.
    TRSBitmap got;
    list.CopyToRSBitmap(image, &got);
    // A failed ASSERT leaves only this helper, not the calling test. It stops here because
    // comparing pixels or palettes of differently shaped bitmaps would tell nothing more.
    ASSERT_EQ(got.Width(), expected.Width());
    ASSERT_EQ(got.Height(), expected.Height());
    ASSERT_EQ(got.PixelFormat(), expected.PixelFormat());
    EXPECT_EQ(Snapshot(got), Snapshot(expected));
    if (expected.PixelFormat() == rs8p) {
        for (int32_t i = 0; i < 256; ++i)
            EXPECT_EQ(got.GetPalette(i), expected.GetPalette(i)) << i;
    }
    EXPECT_EQ(got.HasAlphaChannel(false), expected.HasAlphaChannel(false));
    EXPECT_EQ(AlphaBytes(got), AlphaBytes(expected));
}

// Two different strings with the same identifier hash.
std::pair<std::string, std::string> CollidingIdentifiers() {
    // The hash leaves out the last two code units of every group of four.
    return {"photo_0001.jpg", "phXXo_XX01XXpg"};
}

} // namespace

// ---------------------------------------------------------------------------
// Store growth and block placement

TEST(VirtualImageListStore, NewListHasOneAllocationBlockAndReturnsToItWhenEmptied) {
    // A 250 pixel row of 24 bits is 750 bytes, padded to 752, so each image takes 188,000 bytes.
    // One fits the initial 262,144 and two (376,000) do not, which forces the store to grow.
    // Deleting the last image must bring the store back to its first size and leave nothing
    // mapped.
    TRSVirtualImageList list("VIL", false);
    EXPECT_EQ(list.StoreSize(), 262144);
    EXPECT_EQ(list.ImageCount(), 0);
    EXPECT_EQ(list.AllocationBlock(), 262144);
    void* a = list.AddBlankImage(250, 250, 24, rs24RGB, false, true);
    void* b = list.AddBlankImage(250, 250, 24, rs24RGB, false, true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_GT(list.StoreSize(), 262144);
    list.Delete(a);
    list.Delete(b);
    EXPECT_EQ(list.ImageCount(), 0);
    EXPECT_EQ(list.StoreSize(), 262144);
    EXPECT_EQ(list.ImagesInMemory(), 0);
}

// Blocks are placed one after another, so the file position of an image is the sum of the block
// sizes before it. Rows are 300 x 3 = 900 and 600 x 3 = 1800 bytes, already multiples of 4, giving
// 180,000 and 720,000 bytes.
TEST(VirtualImageListStore, BlockSizesAndAllocationBlockGrowth) {
    TRSVirtualImageList list("VIL", false);
    void* a = list.AddBlankImage(300, 200, 24, rs24RGB, false, true);
    EXPECT_EQ(list.GetImageFilePos(a), 0);
    EXPECT_EQ(list.StoreSize(), 262144); // 180,000 bytes fit
    void* b = list.AddBlankImage(600, 400, 24, rs24RGB, false, true);
    EXPECT_EQ(list.GetImageFilePos(b), 180000);
    EXPECT_EQ(list.AllocationBlock(), 900000); // 720,000 + the previous 180,000
    EXPECT_EQ(list.StoreSize(), 262144 + 900000);

    // Palette and alpha parts: rs8p adds 768 bytes, alpha 1 + H x alpha row.
    void* c = list.AddBlankImage(10, 3, 8, rs8p, true, false);
    // This image only marks where the block of c ends. The 10 pixel rows of c pad to 12 bytes, so
    // the distance is 36 for pixels, 768 for the palette, 1 flag byte and 36 for alpha, 841 in
    // all.
    void* d = list.AddBlankImage(1, 1, 24, rs24RGB, false, false);
    EXPECT_EQ(list.GetImageFilePos(d) - list.GetImageFilePos(c), 12 * 3 + 768 + 1 + 12 * 3);
}

TEST(VirtualImageListStore, FreedBlockIsReusedUnlessTheStoreWasReallocated) {
    TRSVirtualImageList list("VIL", false);
    void* a = list.AddBlankImage(100, 100, 24, rs24RGB, false, true);
    // The second block lies behind the first, so the space freed by deleting a is a gap of exactly
    // 300 x 100 = 30,000 bytes with a used block after it.
    void* b = list.AddBlankImage(100, 100, 24, rs24RGB, false, true);
    const int64_t posA = list.GetImageFilePos(a);
    list.Delete(a);
    void* same = list.AddBlankImage(100, 100, 24, rs24RGB, false, true);
    EXPECT_EQ(list.GetImageFilePos(same), posA);

    // A smaller image takes the front of the freed block, the next one the rest.
    list.Delete(same);
    void* small1 = list.AddBlankImage(100, 50, 24, rs24RGB, false, true); // 15,000 bytes
    void* small2 = list.AddBlankImage(100, 50, 24, rs24RGB, false, true);
    EXPECT_EQ(list.GetImageFilePos(small1), posA);
    EXPECT_EQ(list.GetImageFilePos(small2), posA + 15000);

    // Neighbouring freed blocks join into one that a larger image fits.
    list.Delete(small1);
    list.Delete(small2);
    // Needs the full 30,000 bytes, so it lands on posA only if the two freed halves of 15,000 were
    // merged; neither half would hold it alone.
    void* joined = list.AddBlankImage(100, 100, 24, rs24RGB, false, true);
    EXPECT_EQ(list.GetImageFilePos(joined), posA);

    // A reallocation of the store forgets the free space.
    list.Delete(joined);
    // 3,000,000 bytes exceed the 262,144 of the store, so this add has to reallocate it.
    void* big = list.AddBlankImage(1000, 1000, 24, rs24RGB, false, false); // grows the store
    ASSERT_NE(big, nullptr);
    void* after = list.AddBlankImage(100, 100, 24, rs24RGB, false, true);
    EXPECT_NE(list.GetImageFilePos(after), posA);
    EXPECT_NE(b, nullptr);
}

// The random image leaves non-zero bytes in the store before its block is freed. A blank image
// placed there must read as zero, whether its block is mapped at once or only on first use.
TEST(VirtualImageListStore, ReusedBlockOfABlankImageReadsZero) {
    TRSVirtualImageList list("VIL", false);
    auto src = RandomBitmap(40, 30, rs24RGB, false, 1);
    void* a = list.AddRSBitmap(src.get());
    const int64_t pos = list.GetImageFilePos(a);
    list.Delete(a);
    for (bool mapNow : {true, false}) {
        void* blank = list.AddBlankImage(40, 30, 24, rs24RGB, false, mapNow);
        // Without the same position the zeros could come from store space that was never written,
        // and the loop below would prove nothing about reuse.
        ASSERT_EQ(list.GetImageFilePos(blank), pos);
        TRSBitmap got;
        list.CopyToRSBitmap(blank, &got);
        for (int32_t y = 0; y < 30; ++y) {
            auto* row = static_cast<const uint8_t*>(got.GetScanLine(y));
            // 40 pixels of 3 bytes make 120, a multiple of 4, so the loop covers the whole row
            // with no padding left over.
            for (int32_t i = 0; i < 120; ++i)
                ASSERT_EQ(row[i], 0) << "mapNow " << mapNow;
        }
        list.Delete(blank);
    }
}

// Zero or negative sides and bit counts of 0 or 65 are refused with a null handle. The last case
// is about 2^34 bytes a row times 2^31 rows, near 2^65, which does not fit a signed 64-bit size
// and must be caught rather than wrap to a small number.
TEST(VirtualImageListStore, UnusableDescriptionsAddNothing) {
    TRSVirtualImageList list("VIL", false);
    struct Case {
        int32_t w, h, bits;
    } cases[] = {{0, 10, 24}, {10, 0, 24},  {-5, 10, 24},
                 {10, 10, 0}, {10, 10, 65}, {0x7FFFFFFF, 0x7FFFFFFF, 64}};
    for (const Case& c : cases) {
        EXPECT_EQ(list.AddBlankImage(c.w, c.h, c.bits, rs24RGB, false, true), nullptr) << c.w << "x" << c.h;
    }
    TRSBitmap empty;
    EXPECT_EQ(list.AddRSBitmap(&empty), nullptr);
    EXPECT_EQ(list.AddRSBitmap(nullptr), nullptr);
    EXPECT_EQ(list.ImageCount(), 0);
}

// ---------------------------------------------------------------------------
// Pixels in and out

namespace {
// One combination for the round trip: pixel format, alpha channel, list on disk or in memory,
// adding through the NoMap call, and a source bitmap set up with the smallest file threshold.
struct VilRoundTripCase {
    TRSPixelFormat pf;
    bool alpha;
    bool disk;
    bool noMap;
    bool fileBitmap;
};

class VirtualImageListRoundTrip : public ::testing::TestWithParam<VilRoundTripCase> {};
} // namespace

// Sends one image in and reads it back by three routes: a copy, a view and a shared bitmap. The
// width of 37 is chosen so that rows of 8-bit and 24-bit pixels need padding (37 to 40 and 111 to
// 112 bytes), which exposes mix-ups of row width and row stride.
TEST_P(VirtualImageListRoundTrip, ImageComesBackUnchanged) {
    const VilRoundTripCase& c = GetParam();
    TRSVirtualImageList list("VIL", c.disk);
    auto src = RandomBitmap(37, 23, c.pf, c.alpha, 11, c.fileBitmap);
    void* img = c.noMap ? list.AddRSBitmapNoMap(src.get()) : list.AddRSBitmap(src.get());
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(list.GetImageWidth(img), 37);
    EXPECT_EQ(list.GetImageHeight(img), 23);
    EXPECT_EQ(list.GetImageBitCount(img), src->BitCount());
    EXPECT_EQ(list.GetImagePixelFormat(img), c.pf);
    EXPECT_EQ(list.GetImageHasAlpha(img), c.alpha);
    ExpectSameImage(list, img, *src);

    // A view over the stored pixels (or over the borrowed bitmap while one is out) shows the
    // same image; images with alpha or a palette are refused without calling back.
    const bool viewable = !c.alpha && c.pf != rs8p;
    // Returns the snapshot taken inside the callback, or an empty one when the view is refused. It
    // also checks that the return value and the fact of being called agree, so a refusal that
    // still calls back fails.
    const auto viewed = [&] {
        decltype(Snapshot(*src)) seen;
        bool called = false;
        const bool ok = list.ViewBitmap(img, [&](TRSBitmap& b) {
            seen = Snapshot(b);
            called = true;
        });
        EXPECT_EQ(ok, viewable);
        EXPECT_EQ(called, viewable);
        return seen;
    };
    if (viewable) {
        EXPECT_EQ(viewed(), Snapshot(*src));
    } else {
        viewed();
    }
    // A null handle must be refused without running the callback, which would report a failure by
    // itself.
    EXPECT_FALSE(list.ViewBitmap(nullptr, [](TRSBitmap&) { ADD_FAILURE(); }));

    TRSBitmap* shared = list.GetBitmap(img);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Snapshot(*shared), Snapshot(*src));
    EXPECT_EQ(AlphaBytes(*shared), AlphaBytes(*src));
    // The same view again, now with the bitmap handed out, so the pixels come from the borrowed
    // bitmap instead of the stored block.
    if (viewable) {
        EXPECT_EQ(viewed(), Snapshot(*src));
    }
    list.ReleaseBitmap(shared, false);
}

namespace {
// Every entry of kAllFormats runs once in the plainest setting. The cases after the loop mix the
// remaining switches with a few formats instead of running the full product; the order of the
// flags is alpha, disk, noMap, fileBitmap.
std::vector<VilRoundTripCase> VilRoundTripCases() {
    std::vector<VilRoundTripCase> v;
    for (TRSPixelFormat pf : kAllFormats)
        v.push_back({pf, false, false, false, false});
    v.push_back({rs24RGB, true, false, false, false});
    v.push_back({rs8p, true, true, false, false});
    v.push_back({rs1g, true, false, true, false});
    v.push_back({rs24RGB, false, true, true, false});
    v.push_back({rs48RGB, true, true, false, true});
    v.push_back({rs32RGB, true, false, true, true});
    return v;
}
} // namespace

// The last argument builds the test names, which googletest requires to be unique and made of
// letters, digits and underscores. For example {rs24RGB, false, true, true, false} gives the
// format name followed by _Disk_NoMap.
INSTANTIATE_TEST_SUITE_P(All, VirtualImageListRoundTrip, ::testing::ValuesIn(VilRoundTripCases()),
                         [](const ::testing::TestParamInfo<VilRoundTripCase>& i) {
                             const VilRoundTripCase& c = i.param;
                             return FormatName(c.pf) + (c.alpha ? "_Alpha" : "") +
                                    (c.disk ? "_Disk" : "_Mem") + (c.noMap ? "_NoMap" : "") +
                                    (c.fileBitmap ? "_FileBitmap" : "");
                         });

TEST(VirtualImageListPixels, RawBlockAccessIsBottomUpWithPaletteAndAlpha) {
    TRSVirtualImageList list("VIL", false);
    auto src = RandomBitmap(5, 4, rs8p, true, 3);
    void* img = list.AddRSBitmap(src.get());
    // Preset to the opposite value, so that the check after the call proves the list filled it in.
    TRSBitmapOrigin origin = TRSBitmapOrigin::rsboTOPLEFT;
    auto* bits = static_cast<const uint8_t*>(list.GetImageBits(img, origin));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(origin, TRSBitmapOrigin::rsboBOTTOMLEFT);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(0, std::memcmp(bits + i * 8, src->GetScanLine(3 - i), 5)) << "block row " << i;
    auto* pal = static_cast<const uint8_t*>(list.GetImagePalette(img));
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal, bits + 8 * 4);
    for (int32_t i = 0; i < 256; ++i) {
        const TRGB c = src->GetPalette(i);
        EXPECT_EQ((TRGB{pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]}), c) << i;
    }
    // Reset for the same reason, because the call for the pixel bits has already changed it.
    origin = TRSBitmapOrigin::rsboTOPLEFT;
    auto* alpha = static_cast<const uint8_t*>(list.GetAlphaBits(img, origin));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(origin, TRSBitmapOrigin::rsboBOTTOMLEFT);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(0, std::memcmp(alpha + i * 8, src->AlphaChannel()->GetScanLine(3 - i), 5))
            << "alpha row " << i;

    // No palette outside rs8p, no alpha rows without alpha.
    auto rgb = RandomBitmap(5, 4, rs24RGB, false, 4);
    void* img2 = list.AddRSBitmap(rgb.get());
    EXPECT_EQ(list.GetImagePalette(img2), nullptr);
    EXPECT_EQ(list.GetAlphaBits(img2, origin), nullptr);
}

// Having alpha and getting alpha bits are separate answers: a channel that is opaque everywhere is
// still reported by GetImageHasAlpha, but GetAlphaBits returns null for it.
TEST(VirtualImageListPixels, OpaqueAlphaGivesNoAlphaBits) {
    TRSVirtualImageList list("VIL", false);
    auto src = RandomBitmap(6, 6, rs24RGB, false, 5);
    src->AlphaChannel(); // created fully opaque
    void* img = list.AddRSBitmap(src.get());
    ASSERT_TRUE(list.GetImageHasAlpha(img));
    TRSBitmapOrigin origin{};
    EXPECT_EQ(list.GetAlphaBits(img, origin), nullptr);

    // A stale Full flag does not hide transparency.
    auto stale = RandomBitmap(6, 6, rs24RGB, true, 6);
    // Marks the channel as opaque although its bytes are random. Alpha bits must still come back,
    // so the decision has to rest on the bytes and not on the flag of the source.
    stale->AlphaChannel()->SetFull(true);
    void* img2 = list.AddRSBitmap(stale.get());
    EXPECT_NE(list.GetAlphaBits(img2, origin), nullptr);
}

TEST(VirtualImageListPixels, CopyFromRSBitmapRewritesTheImage) {
    TRSVirtualImageList list("VIL", false);
    auto first = RandomBitmap(20, 10, rs24RGB, false, 7);
    void* img = list.AddRSBitmap(first.get());
    // Takes the block right behind the first image, so a rewrite that ran past its own block would
    // damage this one; it is compared at the end.
    void* other = list.AddRSBitmap(first.get());
    const int64_t pos = list.GetImageFilePos(img);

    // Same description: written in place.
    auto same = RandomBitmap(20, 10, rs24RGB, false, 8);
    list.CopyFromRSBitmap(img, same.get());
    EXPECT_EQ(list.GetImageFilePos(img), pos);
    ExpectSameImage(list, img, *same);

    // New description: a new block; the old one becomes free space for the next image.
    auto bigger = RandomBitmap(30, 30, rs8p, true, 9);
    // The block grows from 60 x 10 = 600 bytes to 32 x 30 + 768 + 1 + 32 x 30 = 2689, so the image
    // must move while its handle stays the same.
    list.CopyFromRSBitmap(img, bigger.get());
    EXPECT_NE(list.GetImageFilePos(img), pos);
    ExpectSameImage(list, img, *bigger);
    // Needs exactly the 600 bytes just given up, hence the old position. The two comparisons after
    // it make sure that filling the gap touched neither neighbour.
    void* reuse = list.AddRSBitmap(first.get());
    EXPECT_EQ(list.GetImageFilePos(reuse), pos);
    ExpectSameImage(list, other, *first);
    ExpectSameImage(list, img, *bigger);
}

// ---------------------------------------------------------------------------
// Mapping limit

TEST(VirtualImageListMapping, TouchingManyImagesKeepsAtMostLimitPlusOneMapped) {
    TRSVirtualImageList list("VIL", false);
    ASSERT_EQ(list.MaxImagesInMemory(), 10);
    std::vector<void*> images;
    for (int i = 0; i < 20; ++i) {
        images.push_back(list.AddBlankImage(16, 16, 24, rs24RGB, false, true));
        EXPECT_LE(list.ImagesInMemory(), 11);
    }
    TRSBitmapOrigin origin{};
    for (int round = 0; round < 2; ++round)
        for (void* img : images) {
            ASSERT_NE(list.GetImageBits(img, origin), nullptr);
            EXPECT_LE(list.ImagesInMemory(), 11);
        }
    EXPECT_EQ(list.ImagesInMemory(), 11);

    // Lowering the limit takes effect at once: the count must already be down to 3 before any
    // further image is touched.
    list.SetMaxImagesInMemory(2);
    EXPECT_LE(list.ImagesInMemory(), 3);
    for (void* img : images) {
        list.GetImageBits(img, origin);
        EXPECT_LE(list.ImagesInMemory(), 3);
    }
}

// Gives each thumbnail a colour of its own so that a swapped or lost block is noticed. The largest
// value, 999 x 7919 = 7,911,081, is below 2^24, so the mask cuts nothing off and no two colours
// are equal.
TEST(VirtualImageListMapping, ThousandThumbnailsOnDiskAllComeBack) {
    TRSVirtualImageList list("THUMBS", true);
    list.PrepareSpaceFor(24, 16, 24, 1000);
    std::vector<void*> images;
    for (int i = 0; i < 1000; ++i) {
        TRSBitmap b(24, 16, rs24RGB);
        b.Fill(static_cast<double>(i * 7919 & 0xFFFFFF));
        // Alternates both ways of adding, so mapped and unmapped writes follow each other in the
        // same store.
        images.push_back(i % 2 ? list.AddRSBitmap(&b) : list.AddRSBitmapNoMap(&b));
        ASSERT_NE(images.back(), nullptr);
        ASSERT_LE(list.ImagesInMemory(), 11);
    }
    // Runs from the newest to the oldest. At most 11 blocks can be mapped, so nearly all of them
    // have to be mapped again from the store.
    for (int i = 999; i >= 0; --i) {
        TRSBitmap* b = list.GetBitmap(images[static_cast<size_t>(i)]);
        ASSERT_NE(b, nullptr);
        const TColor c = i * 7919 & 0xFFFFFF;
        // The first member takes the top byte of the colour: for i = 999 the value 0x78B6A9 gives
        // 0x78, 0xB6, 0xA9. The last and the first pixel are then compared, which covers both ends
        // of the block.
        const TRGB want{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        ASSERT_EQ(b->GetPixels_rs24RGB(23, 15), want) << i;
        ASSERT_EQ(b->GetPixels_rs24RGB(0, 0), want) << i;
        list.ReleaseBitmap(b, false);
        ASSERT_LE(list.ImagesInMemory(), 11);
    }

    // Saved and loaded, every thumbnail is still there, in order.
    TMemoryStream ms;
    list.SaveToStream(ms, nullptr, nullptr);
    TRSVirtualImageList loaded("THUMBS", true);
    ms.SetPosition(0);
    ASSERT_TRUE(loaded.LoadFromStream(ms, nullptr, nullptr));
    ASSERT_EQ(loaded.ImageCount(), 1000);
    for (int i = 0; i < 1000; ++i) {
        TRSBitmap b;
        loaded.CopyToRSBitmap(loaded.GetImageFromIndex(i), &b);
        const TColor c = i * 7919 & 0xFFFFFF;
        ASSERT_EQ(b.GetPixels_rs24RGB(11, 7), (TRGB{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)})) << i;
        ASSERT_LE(loaded.ImagesInMemory(), 11);
    }
}

// ---------------------------------------------------------------------------
// Handed-out bitmaps

TEST(VirtualImageListBorrow, SharedBitmapIsCountedAndWrittenBackWhenChanged) {
    TRSVirtualImageList list("VIL", false);
    auto src = RandomBitmap(8, 8, rs24RGB, false, 12);
    void* img = list.AddRSBitmap(src.get());
    TRSBitmap* b1 = list.GetBitmap(img);
    TRSBitmap* b2 = list.GetBitmap(img);
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(b1, b2);

    // Queries answer from the borrowed bitmap.
    b1->SetPixels_rs24RGB(0, 0, TRGB{1, 2, 3});
    TRSBitmap copy;
    list.CopyToRSBitmap(img, &copy);
    EXPECT_EQ(copy.GetPixels_rs24RGB(0, 0), (TRGB{1, 2, 3}));

    list.ReleaseBitmap(b1, true); // written back, still handed out once
    TRSBitmap* b3 = list.GetBitmap(img);
    EXPECT_EQ(b3, b1);
    list.ReleaseBitmap(b3, false);
    list.ReleaseBitmap(b2, false); // last release frees it

    // A foreign or already released bitmap is ignored.
    list.ReleaseBitmap(b2, true);
    TRSBitmap foreign(2, 2, rs24RGB);
    list.ReleaseBitmap(&foreign, true);
    list.ReleaseBitmap(nullptr, true);

    TRSBitmap after;
    list.CopyToRSBitmap(img, &after);
    EXPECT_EQ(after.GetPixels_rs24RGB(0, 0), (TRGB{1, 2, 3}));
    EXPECT_EQ(after.GetPixels_rs24RGB(7, 7), src->GetPixels_rs24RGB(7, 7));
}

// The stamp stays while the pixels are only read or described, and is new after every route
// that writes the block or hands out pixels a caller can write.
TEST(VirtualImageListBorrow, StampChangesWithEveryWayToChangeThePixels) {
    for (const bool disk : {false, true}) {
        SCOPED_TRACE(disk ? "on disk" : "in memory");
        TRSVirtualImageList list("VIL", disk);
        auto src = RandomBitmap(8, 6, rs8p, true, 21);
        void* img = list.AddRSBitmap(src.get());
        void* other = list.AddRSBitmapNoMap(src.get());
        // Zero is kept for handles the list does not know, so a live image must have a different
        // number, and two images with equal pixels still differ from each other.
        EXPECT_EQ(list.GetImageStamp(nullptr), 0u);
        ASSERT_NE(list.GetImageStamp(img), 0u);
        EXPECT_NE(list.GetImageStamp(img), list.GetImageStamp(other));

        // Reading and describing keep it, whether the block is mapped or not.
        const uint64_t first = list.GetImageStamp(img);
        TRSBitmap copy;
        list.CopyToRSBitmap(img, &copy);
        // With a limit of 0 only one block can stay mapped, so copying the other image pushes this
        // one out and the next copy has to map it again. None of that may change the stamp.
        list.SetMaxImagesInMemory(0);
        list.CopyToRSBitmap(other, &copy);
        list.CopyToRSBitmap(img, &copy);
        (void)list.GetImageWidth(img);
        (void)list.GetImageHasAlpha(img);
        (void)list.FindImageIndex(img);
        EXPECT_EQ(list.GetImageStamp(img), first);

        std::vector<uint64_t> seen{first, list.GetImageStamp(other)};
        // Compares the current stamp with all earlier ones, not just the last, and then records
        // it. The stamp is read once into a local because, while a bitmap is borrowed, each query
        // gives another number.
        const auto expectNew = [&](const char* what) {
            const uint64_t now = list.GetImageStamp(img);
            EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << what;
            seen.push_back(now);
        };
        TRSBitmapOrigin origin{};
        (void)list.GetImageBits(img, origin);
        expectNew("GetImageBits");
        (void)list.GetImagePalette(img);
        expectNew("GetImagePalette");
        (void)list.GetAlphaBits(img, origin);
        expectNew("GetAlphaBits");
        list.CopyFromRSBitmap(img, src.get());
        expectNew("CopyFromRSBitmap");

        // A borrowed bitmap may be written at any time: new numbers until it is given back.
        TRSBitmap* b = list.GetBitmap(img);
        ASSERT_NE(b, nullptr);
        expectNew("GetBitmap");
        // Nothing has happened since the check before it; the new number comes purely from asking
        // again while the bitmap is out.
        expectNew("still borrowed");
        list.ReleaseBitmap(b, false); // unchanged: the block is as it was
        EXPECT_EQ(list.GetImageStamp(img), seen.back());
        b = list.GetBitmap(img);
        list.ReleaseBitmap(b, true);
        expectNew("given back changed");
        EXPECT_EQ(list.GetImageStamp(img), seen.back()) << "nothing since";

        // A handle freed and given again never brings back an old number.
        list.Delete(img);
        EXPECT_EQ(list.GetImageStamp(img), 0u);
        void* again = list.AddBlankImage(8, 6, 8, rs8p, true, false);
        const uint64_t fresh = list.GetImageStamp(again);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), fresh), 0);
    }
}

// The borrower may change size and format, here from 8 x 8 at 24 bits to 12 x 5 at 8 bits. Queries
// follow the borrowed bitmap straight away, and giving it back as changed must carry the new
// description over to the image.
TEST(VirtualImageListBorrow, ResizedBorrowedBitmapMovesTheImageAndDeleteFreesIt) {
    TRSVirtualImageList list("VIL", false);
    auto src = RandomBitmap(8, 8, rs24RGB, false, 13);
    void* img = list.AddRSBitmap(src.get());
    TRSBitmap* b = list.GetBitmap(img);
    ASSERT_TRUE(b->Allocate(12, 5, rs8g));
    EXPECT_EQ(list.GetImageWidth(img), 12); // from the borrowed bitmap
    list.ReleaseBitmapByImage(img, true);
    EXPECT_EQ(list.GetImageWidth(img), 12);
    EXPECT_EQ(list.GetImagePixelFormat(img), rs8g);

    TRSBitmap* again = list.GetBitmap(img);
    ASSERT_NE(again, nullptr);
    list.Delete(img); // frees the borrowed bitmap (checked by the leak sanitizer)
    EXPECT_EQ(list.ImageCount(), 0);
    EXPECT_EQ(list.GetImageWidth(img), 0);
    list.ReleaseBitmap(again, false); // no longer known: ignored
}

// ---------------------------------------------------------------------------
// Lookups and identifiers

TEST(VirtualImageListLookup, IndexesAndUnknownHandles) {
    TRSVirtualImageList list("VIL", false);
    void* a = list.AddBlankImage(4, 4, 8, rs8g, false, false);
    void* b = list.AddBlankImage(4, 4, 8, rs8g, false, false);
    EXPECT_EQ(list.GetImageFromIndex(0), a);
    EXPECT_EQ(list.GetImageFromIndex(1), b);
    EXPECT_EQ(list.GetImageFromIndex(-1), nullptr);
    EXPECT_THROW(list.GetImageFromIndex(2), EListError);
    EXPECT_THROW(list.GetImageFromIndex(-2), EListError);
    EXPECT_EQ(list.FindImageIndex(b), 1);
    // The address of a local serves as a handle the list never gave out. It has to be looked up
    // among the known images and not dereferenced, since there is no image record behind it.
    int dummy = 0;
    EXPECT_EQ(list.FindImageIndex(&dummy), -1);
    EXPECT_EQ(list.GetImageWidth(&dummy), 0);
    EXPECT_EQ(list.GetBitmap(&dummy), nullptr);
    list.Delete(&dummy);
    list.Delete(a);
    // Deleting the unknown handle removed nothing, and deleting a moved b down from index 1 to 0,
    // so an index must not be kept across a Delete.
    EXPECT_EQ(list.FindImageIndex(b), 0);
}

TEST(VirtualImageListLookup, IdentifiersWithCollidingHashesFindTheirOwnImage) {
    // In groups of four the names read phot o_00 01.j pg and phXX o_XX 01XX pg. They differ only
    // in the third and fourth character of full groups, which the hash skips.
    const auto [id1, id2] = CollidingIdentifiers();
    ASSERT_NE(id1, id2);
    ASSERT_EQ(MurmurHashWide(id1, RSVirtualImageIdentifierSeed),
              MurmurHashWide(id2, RSVirtualImageIdentifierSeed));

    TRSVirtualImageList list("VIL", false);
    void* a = list.AddBlankImage(4, 4, 8, rs8g, false, false);
    void* b = list.AddBlankImage(4, 4, 8, rs8g, false, false);
    list.SetImageIdentifier(a, id1);
    list.SetImageIdentifier(b, id2);
    // Both hashes are equal, so a lookup that stopped at the first matching hash would return a
    // for both names; the strings themselves have to be compared.
    EXPECT_EQ(list.GetImageByIdentifier(id1), a);
    EXPECT_EQ(list.GetImageByIdentifier(id2), b);
    EXPECT_EQ(list.GetImageByIdentifier("other"), nullptr);
    EXPECT_EQ(list.GetImageByIdentifier(""), nullptr);
    // An empty identifier takes the name away from the image. The entry of the other image with
    // the same hash must survive that.
    list.SetImageIdentifier(a, "");
    EXPECT_EQ(list.GetImageByIdentifier(id1), nullptr);
    EXPECT_EQ(list.GetImageByIdentifier(id2), b);
}

// ---------------------------------------------------------------------------
// Stream form

TEST(VirtualImageListStream, SaveAndLoadPackBlocksAndKeepImagesAndIdentifiers) {
    const auto [id1, id2] = CollidingIdentifiers();
    TRSVirtualImageList list("VIL", false);
    std::vector<std::unique_ptr<TRSBitmap>> srcs;
    srcs.push_back(RandomBitmap(30, 20, rs24RGB, true, 21));
    srcs.push_back(RandomBitmap(50, 40, rs8p, false, 22)); // deleted below
    srcs.push_back(RandomBitmap(17, 9, rs1g, false, 23));
    srcs.push_back(RandomBitmap(12, 12, rs48RGB, true, 24));
    std::vector<void*> imgs;
    for (auto& s : srcs)
        imgs.push_back(list.AddRSBitmap(s.get()));
    list.SetImageIdentifier(imgs[2], id1);
    list.SetImageIdentifier(imgs[3], id2);
    // Leaves a hole of 52 x 40 + 768 = 2848 bytes in the middle of the store, which must not be
    // found in the loaded list.
    list.Delete(imgs[1]);
    TRSBitmap* borrowed = list.GetBitmap(imgs[0]); // mapped and handed out while saving

    TMemoryStream ms;
    std::vector<int32_t> progress;
    list.SaveToStream(
        ms, [&](TObject*, int32_t p) { progress.push_back(p); }, nullptr);
    list.ReleaseBitmap(borrowed, false);
    // One call is made per image with the share done before it: 0, 1/3 and 2/3 of 100. The last
    // value is 67, so the percentage is rounded and not cut off, and 100 is not reported.
    EXPECT_EQ(progress, (std::vector<int32_t>{0, 33, 67}));

    TRSVirtualImageList loaded("VIL2", true);
    ms.SetPosition(0);
    ASSERT_TRUE(loaded.LoadFromStream(ms, nullptr, nullptr));
    ASSERT_EQ(loaded.ImageCount(), 3);
    // Sizes of the three images left: 2481, 36 and 1009 bytes. A 17 pixel row of 1 bit needs 3
    // bytes and pads to 4. The expected positions are thus 0, 2481 and 2517, and the next free
    // byte is 3526.
    const int64_t sizes[] = {92 * 20 + 1 + 32 * 20, 4 * 9, 72 * 12 + 1 + 12 * 12};
    int64_t pos = 0;
    const int kept[] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        void* img = loaded.GetImageFromIndex(i);
        EXPECT_EQ(loaded.GetImageFilePos(img), pos) << i;
        pos += sizes[i];
        ExpectSameImage(loaded, img, *srcs[static_cast<size_t>(kept[i])]);
    }
    EXPECT_EQ(loaded.GetImageByIdentifier(id1), loaded.GetImageFromIndex(1));
    EXPECT_EQ(loaded.GetImageByIdentifier(id2), loaded.GetImageFromIndex(2));

    // New images go after the packed blocks.
    void* more = loaded.AddRSBitmap(srcs[1].get());
    EXPECT_EQ(loaded.GetImageFilePos(more), pos);
    ExpectSameImage(loaded, more, *srcs[1]);
    ExpectSameImage(loaded, loaded.GetImageFromIndex(0), *srcs[0]);
}

// Guards the byte layout of the stream: a 4 byte length and 16 characters, a version byte at 20,
// the count at 21 and the first 48 byte record at 25. Fields are read at fixed offsets in
// little-endian order, so the format does not hang on how a compiler lays out a struct.
TEST(VirtualImageListStream, RecordsAreWrittenFieldByFieldWithZeroedUnusedBytes) {
    TRSVirtualImageList list("VIL", false);
    auto src = RandomBitmap(3, 2, rs8p, true, 31);
    void* img = list.AddRSBitmap(src.get());
    list.SetImageIdentifier(img, "a.png");
    TRSBitmapOrigin origin{};
    list.GetImageBits(img, origin); // mapped while saving
    TMemoryStream ms;
    list.SaveToStream(ms, nullptr, nullptr);
    ASSERT_GE(ms.Size(), 4 + 16 + 1 + 4 + 48);
    std::vector<uint8_t> d(static_cast<size_t>(ms.Size()));
    ms.SetPosition(0);
    ms.ReadBuffer(d.data(), ms.Size());
    EXPECT_EQ(GetInt32LE(&d[0]), 16);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[4]), 16), "VIRTUALIMAGELIST");
    EXPECT_EQ(GetInt32LE(&d[21]), 1);
    const uint8_t* r = &d[25];
    EXPECT_EQ(GetInt64LE(r), 0);
    // 3 pixel rows pad to 4 bytes, so the size is 8 + 768 + 1 + 8 = 785.
    EXPECT_EQ(GetInt64LE(r + 8), 4 * 2 + 768 + 1 + 4 * 2);
    // These offsets belong to no stored value and must be zero, even though the image was mapped
    // just before saving; otherwise equal lists could give different streams.
    for (int off : {16, 17, 18, 19, 20, 23, 37, 38, 39, 44, 45, 46, 47})
        EXPECT_EQ(r[off], 0) << off;
    EXPECT_EQ(r[21], 1);
    EXPECT_EQ(GetInt32LE(r + 24), 3);
    EXPECT_EQ(GetInt32LE(r + 28), 2);
    EXPECT_EQ(GetInt32LE(r + 32), 8);
    EXPECT_EQ(r[36], static_cast<uint8_t>(rs8p));
    EXPECT_EQ(GetCardinalLE(r + 40), MurmurHashWide(std::string("a.png"), RSVirtualImageIdentifierSeed));
}

namespace {

// A hand-made list stream: header, the given records, then Blocks bytes.
void MakeStream(TMemoryStream& ms, const std::string& magic, int32_t count,
                const std::vector<std::vector<uint8_t>>& records, int64_t blocks, uint8_t version = 1) {
    // Writes the length in front of the characters, so a magic of another length also shifts every
    // field behind it.
    WriteAnsiStringToStream(ms, magic);
    ms.WriteBuffer(&version, 1);
    uint8_t b[4];
    PutInt32LE(b, count);
    ms.WriteBuffer(b, 4);
    for (const auto& r : records)
        ms.WriteBuffer(r.data(), static_cast<int64_t>(r.size()));
    // The fill value is arbitrary but not zero, which lets a test tell loaded pixels from a blank
    // block. No identifiers follow the blocks.
    std::vector<uint8_t> data(static_cast<size_t>(blocks), 0x5A);
    if (blocks)
        ms.WriteBuffer(data.data(), blocks);
    ms.SetPosition(0);
}

// Builds one 48 byte record without alpha. The size is passed separately from the width, height
// and bit count so that a test can make them contradict each other.
std::vector<uint8_t> Record(int64_t size, int32_t w, int32_t h, int32_t bits, TRSPixelFormat pf,
                            uint32_t hash = 0) {
    std::vector<uint8_t> r(48, 0xEE); // any value in the unused bytes is accepted
    PutInt64LE(&r[0], 12345);         // position: recomputed on load
    PutInt64LE(&r[8], size);
    r[21] = 0;
    r[22] = 1;
    PutInt32LE(&r[24], w);
    PutInt32LE(&r[28], h);
    PutInt32LE(&r[32], bits);
    r[36] = static_cast<uint8_t>(pf);
    PutCardinalLE(&r[40], hash);
    return r;
}

} // namespace

// The stream ends after the blocks and holds no names, only the hash in the first record. A lookup
// by name must then accept the matching hash, while an image whose strings are known is found by
// comparing them. Each 2 x 2 image takes two rows of 4 bytes, so the second one starts at 8.
TEST(VirtualImageListStream, OlderStreamWithoutIdentifiersLoadsAndMatchesByHash) {
    const uint32_t h = MurmurHashWide(std::string("x.jpg"), RSVirtualImageIdentifierSeed);
    TMemoryStream ms;
    MakeStream(ms, "VIRTUALIMAGELIST", 2, {Record(8, 2, 2, 8, rs8g, h), Record(8, 2, 2, 8, rs8g)}, 16);
    TRSVirtualImageList list("VIL", false);
    ASSERT_TRUE(list.LoadFromStream(ms, nullptr, nullptr));
    ASSERT_EQ(list.ImageCount(), 2);
    EXPECT_EQ(list.GetImageFilePos(list.GetImageFromIndex(1)), 8);
    EXPECT_EQ(list.GetImageByIdentifier("x.jpg"), list.GetImageFromIndex(0));
    TRSBitmap b;
    list.CopyToRSBitmap(list.GetImageFromIndex(1), &b);
    EXPECT_EQ(b.GetPixels_rs8(1, 1), 0x5A);
}

// The loader reports these streams through its result instead of throwing, and whatever the
// result, the list must keep what it had. A count of zero or below returns true, yet it does not
// empty the list.
TEST(VirtualImageListStream, BadStreamsLeaveTheListUnchanged) {
    struct Case {
        const char* name;
        void (*make)(TMemoryStream&);
        bool result;
    };
    const Case cases[] = {
        {"wrong magic",
         [](TMemoryStream& ms) { MakeStream(ms, "VIRTUALIMAGELISX", 1, {Record(8, 2, 2, 8, rs8g)}, 8); },
         false},
        {"wrong magic length",
         [](TMemoryStream& ms) { MakeStream(ms, "VIRTUALIMAGE", 1, {Record(8, 2, 2, 8, rs8g)}, 8); }, false},
        {"zero count", [](TMemoryStream& ms) { MakeStream(ms, "VIRTUALIMAGELIST", 0, {}, 0); }, true},
        {"negative count", [](TMemoryStream& ms) { MakeStream(ms, "VIRTUALIMAGELIST", -3, {}, 0); }, true},
        {"count beyond the records",
         [](TMemoryStream& ms) {
             // The count promises 4.8 billion bytes of records where one record of 48 bytes
             // follows, so it must be checked against the stream before memory is set aside for
             // it.
             MakeStream(ms, "VIRTUALIMAGELIST", 100000000, {Record(8, 2, 2, 8, rs8g)}, 8);
         },
         false},
        {"size not matching the description",
         [](TMemoryStream& ms) { MakeStream(ms, "VIRTUALIMAGELIST", 1, {Record(9, 2, 2, 8, rs8g)}, 9); },
         false},
        {"huge size",
         [](TMemoryStream& ms) {
             MakeStream(ms, "VIRTUALIMAGELIST", 1, {Record(INT64_C(1) << 60, 1 << 30, 1 << 28, 8, rs8g)}, 8);
         },
         false},
        {"negative size",
         [](TMemoryStream& ms) { MakeStream(ms, "VIRTUALIMAGELIST", 1, {Record(-8, -2, 2, 8, rs8g)}, 8); },
         false},
        {"bad pixel format",
         [](TMemoryStream& ms) {
             MakeStream(ms, "VIRTUALIMAGELIST", 1, {Record(8, 2, 2, 8, TRSPixelFormat(200))}, 8);
         },
         false},
        {"blocks cut short",
         [](TMemoryStream& ms) {
             // Both records are valid and together ask for 16 bytes, but only 12 follow, so the
             // second block is incomplete.
             MakeStream(ms, "VIRTUALIMAGELIST", 2, {Record(8, 2, 2, 8, rs8g), Record(8, 2, 2, 8, rs8g)}, 12);
         },
         false},
    };
    // Each case starts with a fresh list holding one named image, so a case cannot hide damage
    // done by the one before. Handle, identifier and pixels are checked separately, since a failed
    // load could disturb any of them.
    for (const Case& c : cases) {
        TRSVirtualImageList list("VIL", false);
        auto src = RandomBitmap(6, 5, rs24RGB, false, 41);
        void* img = list.AddRSBitmap(src.get());
        list.SetImageIdentifier(img, "keep");
        TMemoryStream ms;
        c.make(ms);
        EXPECT_EQ(list.LoadFromStream(ms, nullptr, nullptr), c.result) << c.name;
        ASSERT_EQ(list.ImageCount(), 1) << c.name;
        EXPECT_EQ(list.GetImageFromIndex(0), img) << c.name;
        EXPECT_EQ(list.GetImageByIdentifier("keep"), img) << c.name;
        ExpectSameImage(list, img, *src);
    }
}

// The identifiers come last in the stream, so dropping 3 bytes cuts into the text while records
// and blocks stay complete. Unlike the cases above this raises EReadError, and it does so after
// the blocks could be read, so the list must not have taken over the new images by then.
TEST(VirtualImageListStream, TruncatedIdentifierSectionRaisesAndChangesNothing) {
    TRSVirtualImageList src("VIL", false);
    auto bmp = RandomBitmap(4, 4, rs8g, false, 51);
    src.SetImageIdentifier(src.AddRSBitmap(bmp.get()), "a long identifier");
    TMemoryStream full;
    src.SaveToStream(full, nullptr, nullptr);
    TMemoryStream cut;
    full.SetPosition(0);
    cut.CopyFrom(full, full.Size() - 3);
    cut.SetPosition(0);

    TRSVirtualImageList list("VIL", false);
    void* keep = list.AddRSBitmap(bmp.get());
    EXPECT_THROW(list.LoadFromStream(cut, nullptr, nullptr), EReadError);
    ASSERT_EQ(list.ImageCount(), 1);
    EXPECT_EQ(list.GetImageFromIndex(0), keep);
    ExpectSameImage(list, keep, *bmp);
}

// ---------------------------------------------------------------------------
// Threads

TEST(VirtualImageListThreads, ConcurrentAddsAndReadsKeepEveryImage) {
    TRSVirtualImageList list("VIL", false);
    list.SetMaxImagesInMemory(3);
    constexpr int kThreads = 4, kPer = 40;
    // Sized before the threads start, so the outer vector does not move and each thread appends
    // only to its own inner one; no lock is needed around it.
    std::vector<std::vector<void*>> made(kThreads);
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < kPer; ++i) {
                TRSBitmap b(9, 7, rs8g);
                b.Fill(static_cast<double>(t * kPer + i));
                void* img = list.AddRSBitmap(&b);
                made[t].push_back(img);
                // Goes back to an image this thread added earlier, or to the one just added when i
                // is 0. By then other threads may have pushed its block out of memory.
                TRSBitmap* got = list.GetBitmap(made[t][static_cast<size_t>(i / 2)]);
                if (got)
                    list.ReleaseBitmap(got, false);
            }
        });
    for (auto& t : ts)
        t.join();
    // Runs after all threads have been joined, so reading made and the list needs no further
    // synchronisation.
    ASSERT_EQ(list.ImageCount(), kThreads * kPer);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPer; ++i) {
            TRSBitmap b;
            list.CopyToRSBitmap(made[t][static_cast<size_t>(i)], &b);
            ASSERT_EQ(b.GetPixels_rs8(8, 6), t * kPer + i);
        }
}
