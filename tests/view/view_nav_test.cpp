// A second view linked as navigator: it shows the source's image fitted with the frame of
// the part the source shows; moving the frame scrolls the source, its wheel zooms the
// source. A bitmap lent with SetExternalBitmap stays its owner's whichever goes first. The
// resolution change resamples the layers and the parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "graphics.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rsxlayers.h"

namespace rs {
namespace view_nav_test {

using Opt = TRSNavigatorOptionsItem;

uint32_t Px(const TBitmap& B, int X, int Y) {
    const uint8_t* p = B.ScanLine(Y) + 3 * X;
    return p[0] | p[1] << 8 | p[2] << 16;
}

// A shown view W x H without border and bars on a solid white background.
std::unique_ptr<TRastrumView> Shown(int32_t W, int32_t H) {
    auto v = TRastrumView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBackground(clWhite);
    v->SetBounds(0, 0, W, H);
    v->Show();
    ProcessGuiEvents(30);
    return v;
}

// A grey image W x H whose pixel (x, y) holds x & 0xFF in blue and y & 0xFF in green.
void FillRamp(TRSBitmap& B, int32_t W, int32_t H) {
    B.Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            row[3 * x] = static_cast<uint8_t>(x);
            row[3 * x + 1] = static_cast<uint8_t>(y);
            row[3 * x + 2] = 0x40;
        }
    }
}

class Navigator : public test::TCodecsStartedTest {};

TEST_F(Navigator, ShowsTheSourceImageWithTheFrameOfTheVisiblePart) {
    auto src = Shown(200, 150);
    FillRamp(*src->RSBitmap(), 400, 300);
    src->Update();
    auto nav = Shown(100, 75);
    src->SetNavigator(nav.get(), TRSNavigatorOptions{Opt::rsnoMouseWheelZoom});
    EXPECT_TRUE(nav->IsNavigator());
    EXPECT_EQ(src->Navigator(), nav.get());
    // The navigator shows the very image, fitted.
    EXPECT_EQ(nav->RSBitmap(), src->RSBitmap());
    EXPECT_DOUBLE_EQ(nav->Zoom(), 25);
    EXPECT_EQ(nav->NavigatorFrame(), (TRect{0, 0, 200, 150}));
    // The frame is the navigator's own selection: a rectangle in its bitmap's pixels, of the
    // fixed size it was given, movable, never rasterised into its mask.
    EXPECT_TRUE(nav->Selected());
    EXPECT_EQ(nav->SelectionShape(), 1);
    EXPECT_EQ(nav->SelectionBase(), TRSSelectionBase::rssbBitmap);
    EXPECT_EQ(nav->SelectionOptions(),
              (TRSSelectionOptions{TRSSelectionOption::rssoMoveable, TRSSelectionOption::rssoCanScroll}));
    EXPECT_EQ(nav->SelectionAbsWidth(), 200);
    EXPECT_EQ(nav->SelectionAbsHeight(), 150);
    EXPECT_EQ(nav->SelectionAspectRatio(), 0);
    EXPECT_TRUE(nav->SelectionMask()->IsEmpty());
    EXPECT_EQ(nav->SelectedRect(), (TRSRectangle{0, 0, 200, 150}));

    // The frame in the window is the selection's outline in the two selection colours
    // (dashes over a rectangle in the first), the image inside and out.
    nav->SetSelColor1(clRed);
    nav->SetSelColor2(clBlue);
    ProcessGuiEvents(30);
    TBitmap shot;
    nav->GrabClient(shot);
    ASSERT_EQ(shot.Width(), 100);
    const uint32_t red = 0xFF0000, blue = 0x0000FF; // BGR bytes read as 0xRRGGBB
    auto onFrame = [&](int X, int Y) { return Px(shot, X, Y) == red || Px(shot, X, Y) == blue; };
    EXPECT_TRUE(onFrame(0, 0));
    EXPECT_TRUE(onFrame(25, 0));
    EXPECT_TRUE(onFrame(49, 20));
    EXPECT_TRUE(onFrame(20, 37));
    EXPECT_FALSE(onFrame(25, 20));
    EXPECT_FALSE(onFrame(60, 20));
    EXPECT_FALSE(onFrame(20, 50));
    // Both colours appear along the top edge: dashes, not animated (no timer for a frame).
    bool sawRed = false, sawBlue = false;
    for (int x = 0; x < 50; ++x) {
        sawRed = sawRed || Px(shot, x, 0) == red;
        sawBlue = sawBlue || Px(shot, x, 0) == blue;
    }
    EXPECT_TRUE(sawRed && sawBlue);
    EXPECT_FALSE(nav->SelectionTimerRunning());

    // Scrolling the source moves the frame.
    src->SetViewXY(120, 40);
    EXPECT_EQ(nav->NavigatorFrame(), (TRect{120, 40, 320, 190}));
    ProcessGuiEvents(30);
    nav->GrabClient(shot);
    EXPECT_TRUE(onFrame(30, 10));
    EXPECT_FALSE(onFrame(0, 0));

    // Unlinked, the view keeps no frame.
    src->SetNavigator(nullptr, {});
    EXPECT_FALSE(nav->Selected());
    EXPECT_EQ(nav->NavigatorFrame(), (TRect{0, 0, 0, 0}));
}

TEST_F(Navigator, MovingTheFrameToTheMiddleScrollsTheSource) {
    auto src = Shown(200, 150);
    FillRamp(*src->RSBitmap(), 400, 300);
    src->Update();
    auto nav = Shown(100, 75);
    src->SetNavigator(nav.get(), {});
    int32_t changing = 0;
    auto forward = nav->OnSelectionChanging;
    nav->OnSelectionChanging = [&](TObject* Sender) {
        ++changing;
        forward(Sender);
    };
    nav->MoveNavigatorFrame(200, 150);
    EXPECT_EQ(changing, 1);
    // The part under the frame's corner is at the source's top-left corner.
    EXPECT_EQ(src->ViewX(), 200);
    EXPECT_EQ(src->ViewY(), 150);
    src->BuildLuts();
    EXPECT_EQ(src->XScr2Bmp(0), 200);
    EXPECT_EQ(src->YScr2Bmp(0), 150);
    // The frame follows the source back and stays its size.
    EXPECT_EQ(nav->NavigatorFrame(), (TRect{200, 150, 400, 300}));
    // Dragged past the image's edge, the frame stops at it, as the source does.
    nav->MoveNavigatorFrame(350, -40);
    EXPECT_EQ(nav->NavigatorFrame(), (TRect{200, 0, 400, 150}));
    EXPECT_EQ(src->ViewX(), 200);
    EXPECT_EQ(src->ViewY(), 0);
}

TEST_F(Navigator, OwnBitmapOfHalfSizeScalesTheFrameAndTheScroll) {
    auto src = Shown(200, 150);
    FillRamp(*src->RSBitmap(), 400, 300);
    src->SetZoom(200);
    auto nav = Shown(100, 75);
    FillRamp(*nav->RSBitmap(), 200, 150);
    nav->Update();
    src->SetNavigator(nav.get(), TRSNavigatorOptions{Opt::rsnoDontAssignNavBitmap});
    EXPECT_NE(nav->RSBitmap(), src->RSBitmap());
    // At 200 % the source shows 100 x 75 image pixels: 50 x 38 of the half-size picture.
    EXPECT_EQ(nav->NavigatorFrame(), (TRect{0, 0, 50, 38}));
    nav->MoveNavigatorFrame(50, 40);
    // (50, 40) of the half-size picture is (100, 80) of the image, (200, 160) at 200 %.
    EXPECT_EQ(src->ViewX(), 200);
    EXPECT_EQ(src->ViewY(), 160);
    src->BuildLuts();
    EXPECT_EQ(src->XScr2Bmp(0), 100);
    EXPECT_EQ(src->YScr2Bmp(0), 80);
}

TEST_F(Navigator, WheelOnTheNavigatorZoomsTheSource) {
    auto src = Shown(200, 150);
    FillRamp(*src->RSBitmap(), 400, 300);
    src->Update();
    auto nav = Shown(100, 75);
    src->SetNavigator(nav.get(), TRSNavigatorOptions{Opt::rsnoMouseWheelZoom});
    nav->MouseWheelParams().Variation = TRSMouseWheelParamsVariation::rsmwPercentage;
    nav->MouseWheelParams().Value = 10;
    const double navZoom = nav->Zoom();
    // A step towards the user: 100 -> 110; away: 110 - 11.
    nav->WheelMessage(-120, TPoint{10, 10}, TShiftState{});
    EXPECT_DOUBLE_EQ(src->Zoom(), 110);
    nav->WheelMessage(120, TPoint{10, 10}, TShiftState{});
    EXPECT_DOUBLE_EQ(src->Zoom(), 99);
    EXPECT_DOUBLE_EQ(nav->Zoom(), navZoom);
    // Absolute steps, reversed.
    nav->MouseWheelParams().Variation = TRSMouseWheelParamsVariation::rsmwAbsolute;
    nav->MouseWheelParams().InvertDirection = true;
    nav->WheelMessage(-120, TPoint{10, 10}, TShiftState{});
    EXPECT_DOUBLE_EQ(src->Zoom(), 89);
    // Without the option the wheel is the navigator's own.
    src->SetNavigator(nav.get(), {});
    nav->WheelMessage(-120, TPoint{10, 10}, TShiftState{});
    EXPECT_DOUBLE_EQ(src->Zoom(), 89);
}

TEST_F(Navigator, TheSourcesZoomEventsSeeTheWheelsStepAndMayChangeIt) {
    auto src = Shown(200, 150);
    FillRamp(*src->RSBitmap(), 400, 300);
    src->Update();
    auto nav = Shown(100, 75);
    src->SetNavigator(nav.get(), TRSNavigatorOptions{Opt::rsnoMouseWheelZoom});
    nav->MouseWheelParams().Variation = TRSMouseWheelParamsVariation::rsmwAbsolute;
    nav->MouseWheelParams().Value = 10;
    std::vector<std::pair<char, double>> asked;
    src->OnZoomIn = [&](TObject* Sender, double& Zoom) {
        EXPECT_EQ(Sender, src.get());
        asked.emplace_back('+', Zoom);
        Zoom = 150;
    };
    src->OnZoomOut = [&](TObject* Sender, double& Zoom) {
        EXPECT_EQ(Sender, src.get());
        asked.emplace_back('-', Zoom);
        Zoom = 50;
    };
    nav->WheelMessage(-120, TPoint{10, 10}, TShiftState{});
    EXPECT_DOUBLE_EQ(src->Zoom(), 150);
    nav->WheelMessage(120, TPoint{10, 10}, TShiftState{});
    EXPECT_DOUBLE_EQ(src->Zoom(), 50);
    const std::vector<std::pair<char, double>> expected{{'+', 110}, {'-', 140}};
    EXPECT_EQ(asked, expected);
}

TEST_F(Navigator, MarkOuterDarkensWhatLiesOutsideTheFrame) {
    auto src = Shown(200, 150);
    src->RSBitmap()->Allocate(400, 300, TRSPixelFormat::rs24RGB);
    src->RSBitmap()->Fill(static_cast<double>(0xC8C8C8));
    src->Update();
    auto nav = Shown(100, 75);
    src->SetNavigator(nav.get(), TRSNavigatorOptions{Opt::rsnoMarkOuter});
    ProcessGuiEvents(30);
    TBitmap shot;
    nav->GrabClient(shot);
    // Grey 200 under black at 150 of 255 keeps 105 / 255 of it: 82.
    EXPECT_EQ(Px(shot, 70, 50), 0x525252u);
    EXPECT_EQ(Px(shot, 50, 20), 0x525252u); // just right of the frame's last column
    EXPECT_EQ(Px(shot, 25, 20), 0xC8C8C8u);
    EXPECT_EQ(Px(shot, 46, 33), 0xC8C8C8u); // inside, clear of the frame's outline
    // Without the option nothing is darkened.
    src->SetNavigator(nav.get(), {});
    ProcessGuiEvents(30);
    nav->GrabClient(shot);
    EXPECT_EQ(Px(shot, 70, 50), 0xC8C8C8u);
}

TEST_F(Navigator, EitherViewMayGoFirst) {
    auto src = Shown(200, 150);
    FillRamp(*src->RSBitmap(), 400, 300);
    src->Update();
    {
        auto nav = Shown(100, 75);
        src->SetNavigator(nav.get(), {});
    }
    EXPECT_EQ(src->Navigator(), nullptr);
    src->SetViewXY(10, 10); // follows no freed navigator
    src->RSBitmap()->Allocate(300, 200, TRSPixelFormat::rs24RGB);
    src->Update();

    auto nav = Shown(100, 75);
    src->SetNavigator(nav.get(), {});
    ASSERT_EQ(nav->RSBitmap(), src->RSBitmap());
    src.reset();
    // The navigator is back on an own, empty bitmap.
    EXPECT_FALSE(nav->IsNavigator());
    ASSERT_NE(nav->RSBitmap(), nullptr);
    EXPECT_EQ(nav->RSBitmap()->Width(), 1);
    nav->Update();
    ProcessGuiEvents(20);
}

TEST_F(Navigator, UnlinkingGivesTheNavigatorItsOwnBitmapBack) {
    auto src = Shown(200, 150);
    FillRamp(*src->RSBitmap(), 400, 300);
    auto nav = Shown(100, 75);
    src->SetNavigator(nav.get(), {});
    src->SetNavigator(nullptr, {});
    EXPECT_FALSE(nav->IsNavigator());
    EXPECT_NE(nav->RSBitmap(), src->RSBitmap());
    EXPECT_EQ(src->RSBitmap()->Width(), 400);
}

TEST(ExternalBitmap, FreeingTheViewLeavesTheBitmap) {
    auto bmp = std::make_unique<TRSBitmap>();
    FillRamp(*bmp, 50, 40);
    {
        auto v = test::OffscreenView(100, 80);
        v->SetExternalBitmap(bmp.get());
        EXPECT_EQ(v->RSBitmap(), bmp.get());
        EXPECT_EQ(v->ExternalBitmap(), bmp.get());
        EXPECT_EQ(v->MaxLayerWidth(), 50);
        // Loading or drawing reaches the lent bitmap.
        TRSBitmap out = test::ComposeView(*v, 100, 80);
        EXPECT_EQ(out.Width(), 100);
    }
    ASSERT_EQ(bmp->Width(), 50);
    EXPECT_EQ(bmp->RS_Owner(), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(bmp->GetScanLine(7))[3 * 9], 9);
}

TEST(ExternalBitmap, FreeingTheBitmapFirstLeavesAnOwnEmptyImage) {
    auto v = test::OffscreenView(100, 80);
    TRSBitmap* own = v->RSBitmap();
    auto bmp = std::make_unique<TRSBitmap>();
    FillRamp(*bmp, 50, 40);
    v->SetExternalBitmap(bmp.get());
    bmp.reset();
    ASSERT_NE(v->RSBitmap(), nullptr);
    EXPECT_EQ(v->ExternalBitmap(), nullptr);
    EXPECT_EQ(v->RSBitmap()->Width(), 1);
    EXPECT_EQ(v->LayerBitmap(0), v->RSBitmap());
    (void)own; // freed when the lent bitmap took its place
    // The view and its I/O component work on the new bitmap.
    TRSBitmap out = test::ComposeView(*v, 100, 80);
    EXPECT_EQ(out.Width(), 100);
    EXPECT_EQ(v->IO().RSBitmap(), v->RSBitmap());
}

TEST(ExternalBitmap, NilReturnsToAnOwnEmptyBitmapAndLeavesTheLentOne) {
    auto v = test::OffscreenView(100, 80);
    TRSBitmap lent;
    FillRamp(lent, 50, 40);
    v->SetExternalBitmap(&lent);
    v->SetExternalBitmap(nullptr);
    EXPECT_NE(v->RSBitmap(), &lent);
    EXPECT_EQ(v->RSBitmap()->Width(), 1);
    EXPECT_EQ(lent.RS_Owner(), nullptr);
    EXPECT_EQ(lent.Width(), 50);
    EXPECT_EQ(v->IO().RSBitmap(), v->RSBitmap());
}

TEST(LegacyBitmap, TheImageMovesIntoAClassLibraryBitmapAndBack) {
    auto v = test::OffscreenView(100, 80);
    FillRamp(*v->RSBitmap(), 50, 40);
    v->Update();
    const TRSBitmap before = test::ComposeView(*v, 100, 80);
    int32_t changes = 0;
    v->OnImageChange = [&](TObject*) { ++changes; };
    EXPECT_FALSE(v->LegacyBitmap());
    // Asking for the class-library bitmap switches to it; it holds the image.
    TBitmap* b = v->Bitmap();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(v->LegacyBitmap());
    EXPECT_EQ(v->RSBitmap()->Location(), TRSLocation::rsTBitmap);
    ASSERT_EQ(b->Width(), 50);
    ASSERT_EQ(b->Height(), 40);
    EXPECT_EQ(b->ScanLine(7)[3 * 9], 9);
    EXPECT_EQ(b->ScanLine(7)[3 * 9 + 1], 7);
    // Drawing on it is drawing on the image.
    b->ScanLine(3)[3 * 4] = 200;
    EXPECT_EQ(static_cast<uint8_t*>(v->RSBitmap()->GetScanLine(3))[3 * 4], 200);
    b->ScanLine(3)[3 * 4] = 4;
    // Back to the view's own storage, the pixels kept and shown the same.
    v->SetLegacyBitmap(false);
    EXPECT_FALSE(v->LegacyBitmap());
    EXPECT_NE(v->RSBitmap()->Location(), TRSLocation::rsTBitmap); // memory or file, by its size
    EXPECT_EQ(static_cast<uint8_t*>(v->RSBitmap()->GetScanLine(7))[3 * 9], 9);
    const TRSBitmap after = test::ComposeView(*v, 100, 80);
    for (int32_t y = 0; y < 80; ++y)
        ASSERT_EQ(std::memcmp(const_cast<TRSBitmap&>(before).GetScanLine(y),
                              const_cast<TRSBitmap&>(after).GetScanLine(y), 300),
                  0)
            << "row " << y;
    EXPECT_EQ(changes, 0); // no image change, only where the pixels live
}

TEST(MoveContentTo, DestinationTakesEveryLayerAndThisViewIsLeftEmpty) {
    auto src = test::OffscreenView(200, 150);
    FillRamp(*src->RSBitmap(), 400, 300);
    src->IO().Params().SetDpiX(240);
    auto extra = std::make_unique<TRSImageLayer>(src.get(), 30, 20);
    extra->SetPosX(15);
    src->LayersAdd(std::move(extra));
    src->Update();
    TRSBitmap* image = src->RSBitmap();
    TRSLayer* moved = src->GetLayer(1);
    auto nav = test::OffscreenView(100, 75);
    src->SetNavigator(nav.get(), TRSNavigatorOptions{Opt::rsnoMarkOuter});

    auto dst = test::OffscreenView(200, 150);
    FillRamp(*dst->RSBitmap(), 20, 10);
    dst->LayersAdd(std::make_unique<TRSImageLayer>(dst.get(), 5, 5));
    dst->LayersAdd(std::make_unique<TRSImageLayer>(dst.get(), 6, 6));
    dst->Select(0, 0, 10, 10); // made on the old image
    dst->Update();

    src->MoveContentTo(src.get()); // itself: nothing
    EXPECT_EQ(src->LayersCount(), 2);

    src->MoveContentTo(dst.get());
    // The destination has our layers (its own are gone), our image and parameters.
    ASSERT_EQ(dst->LayersCount(), 2);
    EXPECT_EQ(dst->RSBitmap(), image);
    EXPECT_EQ(dst->LayerBitmap(0), image);
    EXPECT_EQ(dst->GetLayer(1), moved);
    EXPECT_EQ(moved->Owner(), static_cast<IRSLayerOwner*>(dst.get()));
    EXPECT_EQ(dst->GetLayer(0)->Owner(), static_cast<IRSLayerOwner*>(dst.get()));
    EXPECT_EQ(dst->IO().Params().DpiX(), 240);
    EXPECT_FALSE(dst->Selected());
    EXPECT_EQ(dst->SelectionMask()->Width(), 400);
    const TRSBitmap shown = test::ComposeView(*dst, 200, 150);
    EXPECT_EQ(static_cast<uint8_t*>(const_cast<TRSBitmap&>(shown).GetScanLine(100))[3 * 120], 120);
    // This view: one empty, locked layer 0 without box over a new bitmap.
    ASSERT_EQ(src->LayersCount(), 1);
    EXPECT_NE(src->RSBitmap(), image);
    EXPECT_EQ(src->RSBitmap()->Width(), 1);
    EXPECT_EQ(src->LayerBitmap(0), src->RSBitmap());
    EXPECT_FALSE(src->GetLayer(0)->VisibleBox());
    EXPECT_TRUE(src->GetLayer(0)->Locked());
    EXPECT_EQ(src->LayersCurrent(), 0);
    // The navigator is linked again, with its options, and shows this view's new image.
    EXPECT_EQ(src->Navigator(), nav.get());
    EXPECT_TRUE(nav->NavigatorOptions().Contains(Opt::rsnoMarkOuter));
    EXPECT_EQ(nav->RSBitmap(), src->RSBitmap());
    // Both views free what they now own once (the sanitizers see a double free).
    src.reset();
    dst.reset();
}

TEST(ChangeResolution, ResamplesLayersAndParameters) {
    auto v = test::OffscreenView(200, 150);
    v->RSBitmap()->Allocate(3000, 2000, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(128);
    auto l = std::make_unique<TRSImageLayer>(v.get(), 100, 80);
    l->SetPosX(300);
    l->SetPosY(200);
    v->LayersAdd(std::move(l));
    TIOParams& p = v->IO().Params();
    p.SetDpiX(300);
    p.SetDpiY(300);
    ASSERT_TRUE(v->ChangeResolution(150, TResampleFilter::rfFastLinear));
    EXPECT_EQ(v->RSBitmap()->Width(), 1500);
    EXPECT_EQ(v->RSBitmap()->Height(), 1000);
    EXPECT_EQ(p.DpiY(), 150);
    EXPECT_EQ(p.DpiX(), 150);
    EXPECT_EQ(v->GetLayer(1)->Bitmap()->Width(), 50);
    EXPECT_EQ(v->GetLayer(1)->Bitmap()->Height(), 40);
    EXPECT_EQ(v->GetLayer(1)->PosX(), 150);
    EXPECT_EQ(v->GetLayer(1)->PosY(), 100);
    EXPECT_EQ(v->LayersCurrent(), 0);
    EXPECT_EQ(v->LockUpdateCount(), 0);

    // A different horizontal resolution keeps its ratio.
    p.SetDpiX(600);
    ASSERT_TRUE(v->ChangeResolution(300, TResampleFilter::rfNone));
    EXPECT_EQ(v->RSBitmap()->Height(), 2000);
    EXPECT_EQ(p.DpiX(), 1200);
}

TEST(ChangeResolution, ReportsProgressAsProcessingAndTheEndOfTheWork) {
    auto v = test::OffscreenView(200, 150);
    v->RSBitmap()->Allocate(600, 400, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(128);
    v->IO().Params().SetDpiX(300);
    v->IO().Params().SetDpiY(300);
    v->SetProgressTask(TRSTask::rstLoading);
    int progress = 0, finished = 0;
    v->OnProgress = [&](TObject* Sender, int32_t) {
        EXPECT_EQ(Sender, v.get());
        EXPECT_EQ(v->ProgressTask(), TRSTask::rstProcessing);
        ++progress;
    };
    v->OnFinishWork = [&](TObject* Sender) {
        EXPECT_EQ(Sender, v.get());
        ++finished;
    };
    ASSERT_TRUE(v->ChangeResolution(150, TResampleFilter::rfFastLinear));
    EXPECT_EQ(v->RSBitmap()->Width(), 300);
    EXPECT_GT(progress, 0);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(v->ProgressTask(), TRSTask::rstLoading);
}

TEST(ChangeResolution, RefusesBadResolutionsAndChangesNothing) {
    auto v = test::OffscreenView(200, 150);
    v->RSBitmap()->Allocate(300, 200, TRSPixelFormat::rs24RGB);
    TIOParams& p = v->IO().Params();
    p.SetDpiX(300);
    p.SetDpiY(300);
    for (int32_t dpi : {0, -150}) {
        SCOPED_TRACE(dpi);
        EXPECT_FALSE(v->ChangeResolution(dpi, TResampleFilter::rfNone));
        EXPECT_EQ(v->RSBitmap()->Width(), 300);
        EXPECT_EQ(p.DpiY(), 300);
    }
    // Without a resolution there is nothing to change from.
    p.SetDpiY(0);
    EXPECT_FALSE(v->ChangeResolution(150, TResampleFilter::rfNone));
    EXPECT_EQ(v->RSBitmap()->Width(), 300);
}

TEST(NavigatorRatios, EmptyImagesChangeNothing) {
    auto src = test::OffscreenView(200, 150);
    auto nav = test::OffscreenView(100, 75);
    src->SetNavigator(nav.get(), TRSNavigatorOptions{Opt::rsnoDontAssignNavBitmap});
    // The navigator's own bitmap of width 0: no frame, no scroll, no fault.
    nav->RSBitmap()->Allocate(0, 0, TRSPixelFormat::rs24RGB);
    src->UpdateNavigatorSelection();
    nav->MoveNavigatorFrame(10, 10);
    EXPECT_EQ(src->ViewX(), 0);
}

} // namespace view_nav_test
} // namespace rs
