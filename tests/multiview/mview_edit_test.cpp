// Adding, removing and replacing the thumbnail view's images: the selection after each
// change, the order of the events, grid splitting and rectangles at the source's edges,
// stored thumbnails that leave the caller's bitmap alone, and the refresh's guards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "rsioparams.h"
#include "rsmview.h"
#include "rsresample.h"
#include "rsxbitmaps.h"

namespace rs::test::mview_edit_test {

std::unique_ptr<TRastrumMView> ModelView() {
    return OffscreenMView(420, 320);
}

// Every byte of the bitmap's rows and of its alpha channel's.
std::vector<uint8_t> AllBytes(TRSBitmap& B) {
    std::vector<uint8_t> out;
    for (TRSBitmap* b : {&B, B.HasAlphaChannel() ? B.AlphaChannel() : nullptr}) {
        if (!b)
            continue;
        const size_t used = static_cast<size_t>(b->Width()) * b->BitCount() / 8;
        for (int32_t y = 0; y < b->Height(); ++y) {
            const auto* row = static_cast<const uint8_t*>(b->GetScanLine(y));
            out.insert(out.end(), row, row + used);
        }
    }
    return out;
}

TEST(MViewEdit, SelectionFollowsInsertsAndDeletes) {
    auto v = ModelView();
    EXPECT_EQ(v->AppendImage(), 0);
    EXPECT_EQ(v->SelectedImage(), 0);
    for (int i = 0; i < 4; ++i)
        v->AppendImage(8, 8, TRSPixelFormat::rs24RGB);
    ASSERT_EQ(v->ImageCount(), 5);
    EXPECT_EQ(v->SelectedImage(), 4);
    // A name recorded on demand without bSelectIt keeps the selection and loads nothing.
    v->InsertImage(0, "/nonexistent/scan.tif::2", true, false);
    EXPECT_EQ(v->SelectedImage(), 4);
    EXPECT_EQ(v->GetImageFileName(0), "/nonexistent/scan.tif::2");
    EXPECT_EQ(v->ImageInfo(0)->image, nullptr);

    // The selected last entry goes: the new last is selected.
    v->SetSelectedImage(5);
    v->DeleteImage(5);
    EXPECT_EQ(v->SelectedImage(), 4);
    // An entry before the selection goes: the same image stays selected.
    v->SetImageTopText(4, "mark");
    v->DeleteImage(1);
    EXPECT_EQ(v->SelectedImage(), 3);
    EXPECT_EQ(v->GetImageTopText(3), "mark");
    // One after it (none here) or out of range: nothing changes.
    v->DeleteImage(7);
    EXPECT_EQ(v->SelectedImage(), 3);
    EXPECT_EQ(v->ImageCount(), 4);
}

TEST(MViewEdit, DeleteSelectedImagesFromTheHighestDown) {
    auto v = ModelView();
    v->SetEnableMultiSelect(true);
    for (int i = 0; i < 9; ++i)
        v->AppendImage();
    v->DeselectNoUpdate();
    for (int32_t i : {5, 2, 7})
        v->SelectImage(i);
    std::vector<int32_t> destroyed;
    v->OnDestroyImage = [&](TObject*, int32_t idx) { destroyed.push_back(idx); };
    int changed = 0;
    v->OnChanged = [&](TObject*) { ++changed; };
    v->DeleteSelectedImages();
    EXPECT_EQ(destroyed, (std::vector<int32_t>{7, 5, 2}));
    EXPECT_EQ(v->ImageCount(), 6);
    EXPECT_EQ(changed, 1);
    destroyed.clear();
    v->DeleteAllImages();
    EXPECT_EQ(destroyed, (std::vector<int32_t>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(v->SelectedImage(), -1);
}

TEST(MViewEdit, AppendSplitKeepsFullCells) {
    TRSBitmap grid(250, 100, TRSPixelFormat::rs24RGB);
    grid.Fill(static_cast<double>(0x3040F0));
    auto v = ModelView();
    EXPECT_EQ(v->AppendSplit(&grid, 100, 100), 3);
    ASSERT_EQ(v->ImageCount(), 3);
    TRSBitmap last;
    ASSERT_TRUE(v->CopyImage(2, last));
    EXPECT_EQ(last.Width(), 100);
    EXPECT_EQ(last.Height(), 100);
    // x 200..249 comes from the source; 250..299 lies off it and is 0.
    const auto* row = static_cast<const TRGB*>(last.GetScanLine(50));
    EXPECT_EQ(RGBToColor(row[49]), ToColor(0x3040F0));
    EXPECT_EQ(RGBToColor(row[50]), ToColor(0));
    EXPECT_EQ(v->AppendSplit(&grid, 100, 100, 2), 2);
    EXPECT_EQ(v->ImageCount(), 5);
    EXPECT_EQ(v->AppendSplit(&grid, 0, 100), 0);
    EXPECT_EQ(v->AppendSplit(nullptr, 10, 10), 0);
}

TEST(MViewEdit, ImageRectsAtTheEdges) {
    TBitmap src(100, 80);
    auto v = ModelView();
    v->AppendImage();
    // The far corners are clipped to the source; the whole source is the original size.
    v->SetImageRect(0, &src, 10, 10, 5000, 5000);
    EXPECT_EQ(v->GetImageWidth(0), 90);
    EXPECT_EQ(v->GetImageHeight(0), 70);
    EXPECT_EQ(v->GetImageOriginalWidth(0), 100);
    EXPECT_EQ(v->GetImageOriginalHeight(0), 80);

    TRSBitmap rs(100, 80, TRSPixelFormat::rs24RGB);
    rs.Fill(static_cast<double>(0xFFFFFF));
    struct TCase {
        int32_t x1, y1, x2, y2;
        int32_t W, H; // 0: nothing stored
    } cases[] = {
        {-10, -5, 9, 4, 20, 10}, // negative corners: the off-source part is 0
        {50, 40, 49, 60, 0, 0},  // x2 < x1: an empty rectangle stores nothing
        {90, 70, 109, 89, 20, 20},
        {200, 200, 209, 209, 10, 10}, // wholly off the source: defined, all 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x1);
        const int32_t idx = v->AppendImage();
        v->SetImageRect(idx, &rs, c.x1, c.y1, c.x2, c.y2);
        TRSBitmap got;
        if (c.W == 0) {
            EXPECT_FALSE(v->CopyImage(idx, got));
            continue;
        }
        ASSERT_TRUE(v->CopyImage(idx, got));
        EXPECT_EQ(got.Width(), c.W);
        EXPECT_EQ(got.Height(), c.H);
        const auto* first = static_cast<const TRGB*>(got.GetScanLine(0));
        const auto* last = static_cast<const TRGB*>(got.GetScanLine(c.H - 1));
        const bool firstOn = c.x1 >= 0 && c.y1 >= 0 && c.x1 < 100 && c.y1 < 80;
        EXPECT_EQ(RGBToColor(first[0]), ToColor(firstOn ? 0xFFFFFF : 0));
        EXPECT_EQ(RGBToColor(last[c.W - 1]), ToColor(c.x2 < 100 && c.y2 < 80 ? 0xFFFFFF : 0));
    }
}

// Format changes go through the conversion the components install when they start.
class MViewStoredThumbs : public CodecsStarted {};

TEST_F(MViewStoredThumbs, LeaveTheSourceAlone) {
    auto v = ModelView();
    v->SetShowText(false);
    v->SetThumbWidth(100);
    v->SetThumbHeight(75);
    v->SetStoreType(TRSStoreType::rstThumb);
    ASSERT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsImage, true).X, 100);
    ASSERT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsImage, true).Y, 75);

    TRSBitmap rgba(4000, 3000, TRSPixelFormat::rs24RGB);
    rgba.Fill(static_cast<double>(0x0000FF));
    rgba.AlphaChannel()->Fill(255.0);
    for (int32_t y = 0; y < 1500; ++y)
        std::memset(rgba.AlphaChannel()->GetScanLine(y), 0, 4000); // the top half transparent
    TRSBitmap deep(4000, 3000, TRSPixelFormat::rs48RGB);
    deep.Fill(static_cast<double>(0x00FF00));
    const std::vector<uint8_t> rgbaBefore = AllBytes(rgba), deepBefore = AllBytes(deep);

    for (TRSBitmap* src : {&rgba, &deep}) {
        const int32_t idx = v->AppendImage(src);
        EXPECT_EQ(v->GetImageWidth(idx), 100);
        EXPECT_EQ(v->GetImageHeight(idx), 75);
        EXPECT_EQ(v->GetImageOriginalWidth(idx), 4000);
        EXPECT_EQ(v->GetImageOriginalHeight(idx), 3000);
    }
    EXPECT_EQ(AllBytes(rgba) == rgbaBefore, true) << "the caller's RGBA bitmap was changed";
    EXPECT_EQ(AllBytes(deep) == deepBefore, true) << "the caller's 48-bit bitmap was changed";
    EXPECT_EQ(rgba.PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(deep.PixelFormat(), TRSPixelFormat::rs48RGB);
    // The stored copy: grey where the source was transparent, red below.
    TRSBitmap thumb;
    ASSERT_TRUE(v->CopyImage(0, thumb));
    EXPECT_EQ(RGBToColor(static_cast<const TRGB*>(thumb.GetScanLine(5))[50]), ToColor(0x808080));
    EXPECT_EQ(RGBToColor(static_cast<const TRGB*>(thumb.GetScanLine(70))[50]), ToColor(0x0000FF));

    // A small image is enlarged only with rstxStretchSmallImages.
    TRSBitmap small(50, 40, TRSPixelFormat::rs24RGB);
    small.Fill(0.0);
    int32_t idx = v->AppendImage(&small);
    EXPECT_EQ(v->GetImageWidth(idx), 94);
    EXPECT_EQ(v->GetImageHeight(idx), 75);
    TRSMThumbnailOptionsEx o = v->ThumbnailOptionsEx();
    o.Exclude(TRSMThumbnailOptionEx::rstxStretchSmallImages);
    v->SetThumbnailOptionsEx(o);
    idx = v->AppendImage(&small);
    EXPECT_EQ(v->GetImageWidth(idx), 50);
    EXPECT_EQ(v->GetImageHeight(idx), 40);
}

// A plain 24-bit photo needs no working copy: it is resampled where it is. The caller's
// bytes stay as they were and the stored thumbnail is exactly the resampler's result over
// the source (a gradient, so that a hidden change of the source would show).
TEST_F(MViewStoredThumbs, PlainPhotoResampledWhereItIs) {
    auto v = ModelView();
    v->SetShowText(false);
    v->SetThumbWidth(100);
    v->SetThumbHeight(75);
    v->SetStoreType(TRSStoreType::rstThumb);
    TRSBitmap photo(1600, 1200, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < photo.Height(); ++y) {
        auto* row = static_cast<uint8_t*>(photo.GetScanLine(y));
        for (int32_t x = 0; x < photo.Width(); ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 255 / 1599);
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / 1199);
            row[3 * x + 2] = static_cast<uint8_t>(((x / 40 + y / 30) % 2) * 200);
        }
    }
    const std::vector<uint8_t> before = AllBytes(photo);
    for (const TResampleFilter f : {TResampleFilter::rfFastLinear, TResampleFilter::rfLanczos3}) {
        SCOPED_TRACE(static_cast<int>(f));
        v->SetThumbnailResampleFilter(f);
        const int32_t idx = v->AppendImage(&photo);
        ASSERT_EQ(AllBytes(photo) == before, true) << "the caller's photo was changed";
        TRSBitmap stored;
        ASSERT_TRUE(v->CopyImage(idx, stored));
        ASSERT_EQ(stored.Width(), 100);
        ASSERT_EQ(stored.Height(), 75);
        TRSBitmap want(100, 75, TRSPixelFormat::rs24RGB);
        ResampleBitmap(photo, want, f);
        EXPECT_EQ(AllBytes(stored) == AllBytes(want), true);
    }
}

TEST(MViewEdit, ParametersOnly) {
    auto v = ModelView();
    v->AppendImage();
    TRSBitmap bmp(4, 4, TRSPixelFormat::rs24RGB);
    TIOParams p;
    p.SetFileType(2);
    p.SetGIF_Background(TRGB{0x10, 0x20, 0x30});
    v->SetRSBitmapEx(0, &bmp, &p, true, false);
    EXPECT_EQ(v->ImageInfo(0)->Background, RGBToColor(TRGB{0x10, 0x20, 0x30}));
    EXPECT_EQ(v->ImageInfo(0)->image, nullptr);
}

TEST(MViewEdit, EntryAccessors) {
    auto v = ModelView();
    TRSBitmap bmp(4, 3, TRSPixelFormat::rs24RGB);
    v->AppendImage(&bmp);
    v->AppendImage("/nonexistent/a.png", true, false);
    v->AppendImage("WPD:/phone/b.jpg", true, false);
    EXPECT_EQ(v->GetImageFileSize(0), 0); // from a bitmap: no file, never looked up
    EXPECT_EQ(v->GetImageOriginalWidth(0), 4);
    EXPECT_EQ(v->GetImageCreateDate(1), 0);
    EXPECT_EQ(v->GetImageFileSize(1), -1); // looked for once and marked missing
    EXPECT_EQ(v->GetImageEditDate(1), 0);
    EXPECT_EQ(v->GetImageFileSize(9), -1);
    EXPECT_EQ(v->GetImageOriginalWidth(9), 0);
    v->SetImageID(1, 7);
    EXPECT_EQ(v->GetImageFileName(1), "");
    v->SetImageID(2, 8);
    EXPECT_EQ(v->GetImageFileName(2), "WPD:/phone/b.jpg");
    EXPECT_EQ(v->GetImageID(2), 8);
    // A new text switches its line on; the same text again changes nothing.
    const int32_t h = v->ThumbSizeInfo(TRSThumbSizeType::itsImage).Y;
    v->SetImageInfoText(0, "x");
    EXPECT_LT(v->ThumbSizeInfo(TRSThumbSizeType::itsImage).Y, h);
}

TEST(MViewEdit, RefreshGuards) {
    auto v = ModelView();
    v->AppendImage();
    int refreshes = 0, nested = 0;
    void* handle = v->RegisterBitmapChangeEvent([&](IRSView*, TRSChangeType) {
        ++refreshes;
        // Inside a refresh another one does nothing (no recursion, no second pass).
        if (nested++ == 0)
            v->UpdateEx(true, false);
        --nested;
    });
    v->UpdateEx(false, false);
    EXPECT_EQ(refreshes, 1);

    refreshes = 0;
    v->LockUpdate();
    const int32_t x = v->GetImageX(0);
    v->SetHorizBorder(30); // stored; the layout waits for the unlock
    v->UpdateEx(true, false);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(v->GetImageX(0), x);
    v->UnlockUpdate();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(v->GetImageX(0), 30);

    v->LockPaint();
    v->UpdateEx(false, false);
    EXPECT_EQ(refreshes, 1);
    v->UnlockPaint();
    EXPECT_EQ(refreshes, 2);
    v->RemoveBitmapChangeEvent(handle);
}

} // namespace rs::test::mview_edit_test
