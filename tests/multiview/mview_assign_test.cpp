// Clearing the thumbnail view and filling it from another container or from the layers of an
// image view: what is kept, the texts and order of the layers' images, full copies against
// thumbnail-sized drawings, and the selection taken over from the layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "rastrumview.h"
#include "rsmultibitmap.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs::test::mview_assign_test {

constexpr TRGB kRed{.b = 0, .g = 0, .r = 255};
constexpr TRGB kGreen{.b = 0, .g = 200, .r = 0};

// An image view of 100 x 80 white with two image layers: "Sky" 30 x 20 red and an unnamed
// 20 x 10 green one (current); layer 1 selected.
std::unique_ptr<TRastrumView> LayeredView() {
    auto v = TRastrumView::Create();
    v->SetBounds(0, 0, 200, 160);
    v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(clWhite));
    for (int32_t k = 0; k < 2; ++k) {
        auto l = std::make_unique<TRSImageLayer>(v.get(), k == 0 ? 30 : 20, k == 0 ? 20 : 10);
        TRSBitmap* b = l->Bitmap();
        for (int32_t y = 0; y < b->Height(); ++y)
            for (int32_t x = 0; x < b->Width(); ++x)
                b->SetPixels(x, y, k == 0 ? kRed : kGreen);
        if (k == 0) {
            l->SetName("Sky");
            l->SetRS_SelectedEx(true);
        }
        v->LayersAdd(std::move(l));
    }
    v->SetLayersCurrentEx(2, false, false, true);
    return v;
}

struct Shown {
    int32_t W, H;
    std::string Text;
};
std::vector<Shown> Entries(TRastrumMView& V, TRSMTextPos Pos) {
    std::vector<Shown> out;
    for (int32_t i = 0; i < V.ImageCount(); ++i) {
        const std::string t = Pos == TRSMTextPos::rsmtpTop    ? V.GetImageTopText(i)
                              : Pos == TRSMTextPos::rsmtpInfo ? V.GetImageInfoText(i)
                                                              : V.GetImageBottomText(i);
        out.push_back({V.GetImageWidth(i), V.GetImageHeight(i), t});
    }
    return out;
}

class MViewAssign : public CodecsStarted {};

TEST_F(MViewAssign, LayersBecomeImagesInLayerOrderOrReversed) {
    auto source = LayeredView();
    struct Case {
        bool Reversed;
        TRSMTextPos Pos;
        std::vector<std::string> Texts;
        std::vector<int32_t> Widths;
    };
    for (const Case& c : std::vector<Case>{
             {false, TRSMTextPos::rsmtpBottom, {"Background", "Sky", "Layer 2"}, {100, 30, 20}},
             {true, TRSMTextPos::rsmtpTop, {"Layer 2", "Sky", "Background"}, {20, 30, 100}},
             {true, TRSMTextPos::rsmtpInfo, {"Layer 2", "Sky", "Background"}, {20, 30, 100}},
         }) {
        SCOPED_TRACE(c.Reversed);
        auto view = OffscreenMView(420, 320);
        view->AppendImage(10, 10, TRSPixelFormat::rs24RGB);
        int32_t changed = 0;
        view->OnChanged = [&](TObject*) { ++changed; };
        view->AssignLayers(source.get(), false, true, c.Pos, c.Reversed);
        const std::vector<Shown> got = Entries(*view, c.Pos);
        ASSERT_EQ(got.size(), 3u); // the earlier entry was cleared
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Text, c.Texts[i]) << i;
            EXPECT_EQ(got[i].W, c.Widths[i]) << i;
        }
        EXPECT_EQ(view->LockUpdateCount(), 0);
        EXPECT_GE(changed, 1);
    }
    // Full copies hold the layers' pixels; without DoClear the images follow the others.
    auto view = OffscreenMView(420, 320);
    view->AppendImage(10, 10, TRSPixelFormat::rs24RGB);
    view->AssignLayers(source.get(), false, false, TRSMTextPos::rsmtpBottom, false);
    ASSERT_EQ(view->ImageCount(), 4);
    TRSBitmap sky;
    view->CopyToRSBitmap(2, &sky);
    EXPECT_EQ(sky.GetPixels(15, 10), kRed);
    EXPECT_EQ(view->GetImageBottomText(0), "");
}

TEST_F(MViewAssign, LayersSelectedInTheSourceAreSelectedAndTheCurrentOneIsCurrent) {
    auto source = LayeredView();
    auto view = OffscreenMView(420, 320);
    view->SetEnableMultiSelect(true);
    view->AssignLayers(source.get(), true, true, TRSMTextPos::rsmtpBottom, true);
    // Reversed: layer 2 (current) is image 0, layer 1 (selected) image 1.
    EXPECT_EQ(view->SelectedImage(), 0);
    EXPECT_EQ(view->MultiSelectedImagesList(), (std::vector<int32_t>{0, 1}));

    auto single = OffscreenMView(420, 320);
    single->AssignLayers(source.get(), true, true, TRSMTextPos::rsmtpBottom, false);
    EXPECT_EQ(single->SelectedImage(), 2);
}

TEST_F(MViewAssign, StoredThumbnailsOfACachingSourceAreDrawnAtTheCellSize) {
    auto source = LayeredView();
    source->SetLayersCaching(2); // fewer than its three layers
    auto view = OffscreenMView(420, 320);
    view->SetThumbnailSize(40, 40);
    view->SetStoreType(TRSStoreType::rstThumb);
    const TPoint area = view->ThumbSizeInfo(TRSThumbSizeType::itsImage, true);
    view->AssignLayers(source.get(), false, true, TRSMTextPos::rsmtpBottom, false);
    ASSERT_EQ(view->ImageCount(), 3);
    // Each layer drawn at most at the cells' image size (the 100 x 80 background too), and
    // stored as the thumbnail of the final cell.
    const TPoint final = view->ThumbSizeInfo(TRSThumbSizeType::itsImage, true);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(view->GetImageWidth(i), std::max(area.X, final.X));
        EXPECT_LE(view->GetImageHeight(i), std::max(area.Y, final.Y));
    }
    TRSBitmap sky;
    view->CopyToRSBitmap(1, &sky);
    EXPECT_EQ(sky.GetPixels(sky.Width() / 2, sky.Height() / 2), kRed);
}

TEST_F(MViewAssign, ClearRemovesEveryEntryAndClearExCanKeepThem) {
    auto view = OffscreenMView(420, 320);
    for (int32_t i = 0; i < 3; ++i)
        view->AppendImage(40, 30, TRSPixelFormat::rs24RGB);
    view->SetSelectedImage(1);
    TBitmap painted(420, 320);
    view->PaintTo(painted);
    ASSERT_NE(view->ImageInfo(0)->cacheImage, nullptr);
    int32_t changed = 0;
    view->OnChanged = [&](TObject*) { ++changed; };

    view->ClearEx(false, true); // keeps the entries, drops the display copies
    EXPECT_EQ(view->ImageCount(), 3);
    EXPECT_EQ(view->SelectedImage(), -1);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(view->ImageInfo(i)->cacheImage, nullptr);
    EXPECT_EQ(changed, 1);

    view->Clear();
    EXPECT_EQ(view->ImageCount(), 0);
    EXPECT_EQ(view->FilteredCount(), 0);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(view->AppendImage(), 0); // usable afterwards
}

TEST_F(MViewAssign, AssignTakesAnotherContainersImagesAndRefusesOtherSources) {
    TRSMultiBitmap other(false);
    TRSBitmap b;
    b.Allocate(12, 7, TRSPixelFormat::rs24RGB);
    other.AppendImage(&b);
    other.AppendImage(&b);
    auto view = OffscreenMView(420, 320);
    view->AppendImage(5, 5, TRSPixelFormat::rs24RGB);
    view->Assign(&other);
    ASSERT_EQ(view->ImageCount(), 2);
    EXPECT_EQ(view->GetImageWidth(1), 12);

    TObject unrelated;
    EXPECT_THROW(view->Assign(&unrelated), ERSException);

    view->RSMBitmap().SetIsVirtual(true);
    try {
        view->Assign(&other);
        ADD_FAILURE() << "a virtual container took the images";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Unsupported operation for virtual multi-bitmap");
    }
    view->RSMBitmap().SetIsVirtual(false);
}

} // namespace rs::test::mview_assign_test

namespace rs::test::mview_assign_test {

// The colour in the middle of entry idx.
TRGB Middle(TRastrumMView& V, int32_t idx) {
    TRSBitmap b;
    V.CopyToRSBitmap(idx, &b);
    return b.GetPixels(b.Width() / 2, b.Height() / 2);
}

// A view of a red and a blue 20 x 10 page.
std::unique_ptr<TRastrumMView> TwoPages() {
    auto v = OffscreenMView(420, 320);
    for (uint32_t c : {0x0000FFu, 0xFF0000u}) {
        TRSBitmap b(20, 10, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(c));
        v->AppendImage(&b);
    }
    return v;
}

TEST_F(MViewAssign, TransitionFramesSitBetweenPagesOrFromAndToBlanks) {
    struct Case {
        int32_t Idx, Frames;
        std::vector<int32_t> Levels; // each new frame's level of the fading page's colour
        int32_t FirstFrame;          // where the frames start
        bool Blue;                   // the fading page is the blue one (else the red one)
    };
    // Cross-dissolving: 100 i / (n + 1) per cent from red to blue between the pages; from
    // blue towards a black end 100 / n .. 100; from a black start to red 0 .. 100 (n - 1) / n.
    for (const Case& c : std::vector<Case>{
             {1, 3, {191, 128, 64}, 1, false},
             {2, 4, {191, 128, 64, 0}, 2, true},
             {0, 2, {0, 128}, 0, false},
         }) {
        SCOPED_TRACE(c.Idx);
        auto v = TwoPages();
        int32_t changed = 0;
        v->OnChanged = [&](TObject*) { ++changed; };
        v->InsertTransitionFrames(c.Idx, c.Frames, TRSTransitionType::rsttCrossDissolve, -1, -1, clBlack,
                                  TResampleFilter::rfNone);
        ASSERT_EQ(v->ImageCount(), 2 + c.Frames);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(v->LockPaintCount(), 0);
        for (int32_t i = 0; i < c.Frames; ++i) {
            const TRGB m = Middle(*v, c.FirstFrame + i);
            EXPECT_NEAR(c.Blue ? m.b : m.r, c.Levels[i], 2) << i;
        }
        // The pages keep their places around the frames.
        EXPECT_EQ(Middle(*v, c.Idx == 0 ? c.Frames : 0).r, 255);
        EXPECT_EQ(Middle(*v, c.Idx == 2 ? 1 : 1 + c.Frames).b, 255);
    }
}

TEST_F(MViewAssign, TransitionFramesRefuseBadIndexesAndVirtualContainers) {
    auto v = TwoPages();
    int32_t changed = 0;
    v->OnChanged = [&](TObject*) { ++changed; };
    const auto message = [&](int32_t Idx, TRSTransitionType Effect) {
        try {
            v->InsertTransitionFrames(Idx, 2, Effect, -1, -1, clBlack, TResampleFilter::rfNone);
        } catch (const ERSException& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(-1, TRSTransitionType::rsttCrossDissolve), "Invalid Index");
    EXPECT_EQ(message(3, TRSTransitionType::rsttCrossDissolve), "Invalid Index");
    EXPECT_EQ(message(0, TRSTransitionType::rsttPanZoom), "Invalid index for rsttPanZoom");
    EXPECT_EQ(v->ImageCount(), 2);
    // A failure still unlocks, refreshes and tells.
    EXPECT_EQ(v->LockPaintCount(), 0);
    EXPECT_EQ(changed, 3);
    v->InsertTransitionFrames(1, 0, TRSTransitionType::rsttCrossDissolve, -1, -1, clBlack,
                              TResampleFilter::rfNone);
    EXPECT_EQ(v->ImageCount(), 2);

    auto empty = OffscreenMView(420, 320);
    EXPECT_THROW(empty->InsertTransitionFrames(0, 2, TRSTransitionType::rsttCrossDissolve, 10, 10, clBlack,
                                               TResampleFilter::rfNone),
                 ERSException);
    EXPECT_EQ(empty->ImageCount(), 0);

    v->RSMBitmap().SetIsVirtual(true);
    EXPECT_EQ(message(1, TRSTransitionType::rsttCrossDissolve),
              "Unsupported operation for virtual multi-bitmap");
    v->RSMBitmap().SetIsVirtual(false);
}

} // namespace rs::test::mview_assign_test

namespace rs::test::mview_assign_test {

TEST_F(MViewAssign, AnOutsideContainerIsShownAndGivenBack) {
    auto outside = std::make_unique<TRSMultiBitmap>(false);
    for (int32_t w : {11, 12, 13}) {
        TRSBitmap b(w, 9, TRSPixelFormat::rs24RGB);
        outside->AppendImage(&b);
    }
    {
        auto v = OffscreenMView(420, 320);
        v->AppendImage(5, 5, TRSPixelFormat::rs24RGB);
        v->SetSelectedImage(0);
        int32_t changed = 0;
        v->OnChanged = [&](TObject*) { ++changed; };
        v->SetExternalMBitmap(outside.get());
        EXPECT_TRUE(v->MBitmapIsExternal());
        EXPECT_EQ(&v->RSMBitmap(), outside.get());
        EXPECT_EQ(outside->RS_Owner(), v.get());
        EXPECT_EQ(v->ImageCount(), 3);
        EXPECT_EQ(v->SelectedImage(), -1);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(v->GetImageWidth(2), 13);
        TBitmap painted(420, 320);
        v->PaintTo(painted); // display copies of the outside entries
        EXPECT_NE(outside->GetImageInfo(0)->cacheImage, nullptr);
        // The view frees with the outside container left whole and without its copies.
    }
    EXPECT_EQ(outside->RS_Owner(), nullptr);
    ASSERT_EQ(outside->Count(), 3);
    EXPECT_EQ(outside->GetImageInfo(0)->cacheImage, nullptr);

    auto v = OffscreenMView(420, 320);
    v->SetExternalMBitmap(outside.get());
    v->SetExternalMBitmap(nullptr); // back to an own, empty container
    EXPECT_FALSE(v->MBitmapIsExternal());
    EXPECT_EQ(v->ImageCount(), 0);
    EXPECT_EQ(outside->RS_Owner(), nullptr);
    EXPECT_EQ(v->AppendImage(), 0);
    EXPECT_EQ(outside->Count(), 3);
}

} // namespace rs::test::mview_assign_test
