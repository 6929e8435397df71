// The image view's model without showing a window: placement, zoom steps, fitting, wheel,
// scroll limits, lock counters and the coordinate tables.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "actions.h"
#include "offscreen_view.h"
#include "rastrumview.h"
#include "rsviewaxis.h"
#include "rsviewlutinfo.h"
#include "rsxbitmaps.h"

namespace rs {
namespace view_model_test {

// A view W x H without border and bars that places its image as if it were shown.
std::unique_ptr<TRastrumView> MakeView(int32_t W, int32_t H, int32_t ImgW, int32_t ImgH,
                                       TScrollStyle Bars = TScrollStyle::ssNone) {
    auto v = test::OffscreenView(W, H, Bars);
    v->RSBitmap()->Allocate(ImgW, ImgH, TRSPixelFormat::rs24RGB);
    // Places the image after its size has changed; tests read the offsets straight after this
    // call.
    v->Update();
    return v;
}

TEST(ViewModel, NewView) {
    auto v = TRastrumView::Create();
    // A new view already has a bitmap of one pixel, so callers can use it without a null test, and
    // the view still counts as empty.
    EXPECT_EQ(v->RSBitmap()->Width(), 1);
    EXPECT_EQ(v->RSBitmap()->PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(v->Zoom(), 100);
    EXPECT_TRUE(v->IsEmpty());
    EXPECT_FALSE(v->Modified());
}

// The full emptiness test: content loaded on the background, a modified bitmap, else the
// bitmap's blank test (every byte as the first); a 1 x 1 image is always empty.
TEST(ViewModel, EmptyIsTheBlankTestUnlessContentOrModified) {
    struct Case {
        const char* Name;
        int32_t W, H;
        uint32_t Colour;
        bool Modified, Content, Speck, Empty;
    };
    const Case cases[] = {
        {"new white canvas", 640, 480, 0xFFFFFF, false, false, false, true},
        {"new black canvas", 64, 48, 0x000000, false, false, false, true},
        {"one-colour red canvas (bytes differ)", 64, 48, 0x0000FF, false, false, false, false},
        {"white canvas with one dark speck", 64, 48, 0xFFFFFF, false, false, true, false},
        {"white canvas, modified", 64, 48, 0xFFFFFF, true, false, false, false},
        {"white canvas, loaded content", 64, 48, 0xFFFFFF, false, true, false, false},
        {"1 x 1 red", 1, 1, 0x0000FF, false, false, false, true},
        {"1 x 1 red, modified", 1, 1, 0x0000FF, true, false, false, true},
        {"1 x 40 white, modified", 1, 40, 0xFFFFFF, true, false, false, true},
    };
    for (const Case& c : cases) {
        auto v = TRastrumView::Create();
        TRSBitmap& b = *v->RSBitmap();
        b.Allocate(c.W, c.H, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(c.Colour));
        // Changes one byte in the last pixel of the last row, for 64 columns byte 3 * 63 + 1 =
        // 190. A test that gave up before the end of the image would call it blank.
        if (c.Speck)
            static_cast<uint8_t*>(b.GetScanLine(c.H - 1))[3 * (c.W - 1) + 1] = 7;
        // Set after the filling and the direct write, so the row's value holds whatever drawing
        // does to the flag.
        b.SetModified(c.Modified);
        v->RS_SetImageHasContent(c.Content);
        EXPECT_EQ(v->IsEmpty(false), c.Empty) << c.Name;
        // With true just the size counts, so the 1 x 1 rows alone are empty. The 1 x 40 row is
        // not, although the full test above calls it empty even when modified.
        EXPECT_EQ(v->IsEmpty(true), c.W < 2 && c.H < 2) << c.Name;
    }
}

// The blank answer is kept for one update pass of the actions at most: a bitmap drawn on
// between passes, or resized within one, is tested again.
TEST(ViewModel, TheBlankAnswerLastsOneUpdatePass) {
    auto v = TRastrumView::Create();
    TRSBitmap& b = *v->RSBitmap();
    b.Allocate(32, 32, TRSPixelFormat::rs24RGB);
    b.Fill(static_cast<double>(0xFFFFFF));
    b.SetModified(false);
    TAction probe;
    std::vector<bool> seen;
    // The handler runs within a pass of UpdateAll, which gives the test a way to ask the view from
    // inside one.
    probe.OnUpdate = [&](TObject*) { seen.push_back(v->IsEmpty(false)); };
    ActionDispatcher& d = ActionDispatcher::Instance();
    d.UpdateAll();
    // A write straight into the pixels tells nobody, so only a new test of the bytes can notice
    // it.
    static_cast<uint8_t*>(b.GetScanLine(5))[7] = 0;
    EXPECT_FALSE(v->IsEmpty(false)) << "outside a pass nothing is kept";
    d.UpdateAll();
    b.Fill(static_cast<double>(0xFFFFFF));
    b.SetModified(false);
    // White gives true; the new size and colour in the same handler must then give false, so an
    // answer kept for this pass may not be reused for a bitmap of another size.
    probe.OnUpdate = [&](TObject*) {
        seen.push_back(v->IsEmpty(false));
        b.Allocate(16, 16, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(0x0000FF));
        b.SetModified(false);
        seen.push_back(v->IsEmpty(false));
    };
    d.UpdateAll();
    // One answer from the first pass, one from the second after the changed byte, and two from the
    // third.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

TEST(ViewModel, PlacementCentredAndTopLeft) {
    auto v = MakeView(300, 200, 10, 10);
    // Half the room left over: (300 - 10) / 2 = 145 across and (200 - 10) / 2 = 95 down.
    EXPECT_EQ(v->OffsetX(), 145);
    EXPECT_EQ(v->OffsetY(), 95);
    int32_t mx, my;
    v->GetMaxViewXY(mx, my);
    // An image smaller than the view leaves nothing to scroll, so the largest origin is 0 and not
    // negative.
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 0);
    v->SetCenter(false);
    EXPECT_EQ(v->OffsetX(), 0);
    EXPECT_EQ(v->OffsetY(), 0);
}

TEST(ViewModel, MaximumOriginWithTheExtraColumn) {
    auto v = MakeView(400, 400, 1000, 1000, TScrollStyle::ssBoth);
    int32_t mx, my;
    v->GetMaxViewXY(mx, my);
    // 1000 - 400 = 600, and one more so that the last column can be scrolled fully into view.
    EXPECT_EQ(mx, 601);
    EXPECT_EQ(my, 601);
}

TEST(ViewModel, ZoomSteps) {
    // Fit zoom 50 (600 x 400 in 300 x 200).
    auto v = MakeView(300, 200, 600, 400);
    ASSERT_DOUBLE_EQ(v->GetIdealZoom(0), 50);
    // The fit zoom of 50 lies below the start at 100, so it does not stop any of these steps
    // upwards.
    for (double want : {150.0, 200.0, 300.0}) {
        v->ZoomIn();
        EXPECT_DOUBLE_EQ(v->Zoom(), want);
    }
    for (double want : {200.0, 150.0, 100.0, 75.0}) {
        v->ZoomOut();
        EXPECT_DOUBLE_EQ(v->Zoom(), want);
    }
    // 1 is the floor of the steps: zooming out from there stays.
    v->SetZoom(1);
    v->ZoomOut();
    EXPECT_DOUBLE_EQ(v->Zoom(), 1);
    // Fit zoom 120 (250 x 100 in 300 x 200): the step stops there.
    auto w = MakeView(300, 200, 250, 100);
    // The smaller ratio decides: 300 / 250 is 1.2 and 200 / 100 is 2, so 120. The next step from
    // 100 would be 150 and pass it.
    ASSERT_DOUBLE_EQ(w->GetIdealZoom(0), 120);
    w->ZoomIn();
    EXPECT_DOUBLE_EQ(w->Zoom(), 120);
}

TEST(ViewModel, ZeroOrNegativeZoomChangesNothing) {
    auto v = MakeView(300, 200, 600, 400);
    int events = 0;
    // Set once the view is built, so that just the two refused zooms could raise it.
    v->OnViewChange = [&](TObject*, int32_t) { ++events; };
    for (double z : {0.0, -5.0}) {
        v->SetZoom(z);
        EXPECT_DOUBLE_EQ(v->Zoom(), 100);
    }
    EXPECT_EQ(events, 0);
}

TEST(ViewModel, WheelZoomsByPercentage) {
    auto v = MakeView(300, 200, 600, 400);
    v->MouseWheelAction(-1, 10, 10); // a notch away from the user
    EXPECT_DOUBLE_EQ(v->Zoom(), 92);
    // Back to 100 so that both directions are measured from the same value: 8 less one way, 8 more
    // the other.
    v->SetZoom(100);
    v->MouseWheelAction(1, 10, 10);
    EXPECT_DOUBLE_EQ(v->Zoom(), 108);
}

TEST(ViewModel, AutoFitAfterLoad) {
    auto v = MakeView(800, 600, 1, 1);
    // Switched on before the new bitmap comes, because the fitting takes place in the update that
    // follows.
    v->SetAutoFit(true);
    v->RSBitmap()->Allocate(2000, 1000, TRSPixelFormat::rs24RGB);
    v->Update();
    // The smaller of 800 / 2000 and 600 / 1000, that is 40 percent.
    EXPECT_DOUBLE_EQ(v->Zoom(), 40);
}

// Locks nest, and only the unlock that brings the count to 0 updates. The offset shows it: 145
// belongs to the old width of 10, then (300 - 20) / 2 = 140 appears after the second unlock.
TEST(ViewModel, LockCounters) {
    auto v = MakeView(300, 200, 10, 10);
    v->LockUpdate();
    v->LockUpdate();
    v->RSBitmap()->Allocate(20, 20, TRSPixelFormat::rs24RGB);
    v->UnlockUpdate();
    EXPECT_EQ(v->LockUpdateCount(), 1);
    EXPECT_EQ(v->OffsetX(), 145); // no update yet
    v->UnlockUpdate();
    EXPECT_EQ(v->LockUpdateCount(), 0);
    EXPECT_EQ(v->OffsetX(), 140);
    // Unlocking at 0 still updates.
    v->RSBitmap()->Allocate(30, 30, TRSPixelFormat::rs24RGB);
    v->UnlockUpdate();
    EXPECT_EQ(v->OffsetX(), 135);

    v->LockPaint();
    v->SetZoom(200);
    // Each unlock returns the count that is left, and the next one at 0 stays at 0 instead of
    // going negative.
    EXPECT_EQ(v->NPUnlockPaint(), 0);
    EXPECT_EQ(v->UnlockPaint(), 0);
    v->LockPaint();
    v->LockPaint();
    EXPECT_EQ(v->UnlockPaint(), 1);
    EXPECT_EQ(v->NPUnlockPaint(), 0);
    EXPECT_EQ(v->NPUnlockPaint(), 0);
}

TEST(ViewModel, TablesAtZoom50_100_300) {
    auto v = MakeView(300, 200, 1000, 800);
    // Without centring and with the origin at 0, client offset 0 is column 0, so the expected
    // entries are plain multiples.
    v->SetCenter(false);
    struct TCase {
        double Zoom;
    } cases[] = {{100}, {50}, {300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Zoom);
        v->SetZoom(c.Zoom);
        v->SetViewXY(0, 0);
        v->BuildLuts();
        const auto i = v->LutInfo();
        // The tables are indexed below, so an empty one must end the test first.
        ASSERT_GT(i.XScr2BmpSize, 0);
        const auto& s2b = *i.GXScr2Bmp;
        const auto& b2s = *i.GXBmp2Scr;
        // At zoom 300 these 90 offsets cover 30 columns, the same ones the second loop looks up
        // the other way.
        for (int s = 0; s < 90; ++s) {
            if (c.Zoom == 100) {
                EXPECT_EQ(s2b[s], s);
            }
            if (c.Zoom == 50) {
                EXPECT_EQ(s2b[s], 2 * s) << "the lower of the two columns";
            }
            if (c.Zoom == 300) {
                EXPECT_EQ(s2b[s], s / 3);
            }
        }
        for (int col = 0; col < 30; ++col) {
            if (c.Zoom == 100) {
                EXPECT_EQ(b2s[col], col);
            }
            if (c.Zoom == 300) {
                EXPECT_EQ(b2s[col], 3 * col) << "the lowest of its three offsets";
            }
            // Two columns share one offset here: columns 10 and 11 both give 5, and offset 5 gives
            // back 10.
            if (c.Zoom == 50) {
                EXPECT_EQ(b2s[col], col / 2);
            }
        }
    }
}

TEST(ViewModel, ScrollingKeepsWholeTables) {
    auto v = MakeView(300, 200, 1000, 800);
    v->SetZoom(300);
    v->BuildLuts();
    const auto before = v->LutInfo();
    // A copy of the contents, because the pointer in the info leads to a table the view may change
    // later.
    const std::vector<int32_t> copy = *before.GXScr2Bmp;
    const int32_t* data = before.GXScr2Bmp->data();
    v->SetViewXY(v->ViewX() + 64, v->ViewY() + 30);
    v->BuildLuts();
    const auto after = v->LutInfo();
    // The same address and contents mean that scrolling did not build the table again.
    EXPECT_EQ(after.GXScr2Bmp->data(), data);
    EXPECT_EQ(*after.GXScr2Bmp, copy);
    // Scrolling moves just the pointer to the visible part within the whole table.
    EXPECT_NE(after.XScr2Bmp, before.XScr2Bmp);
    v->SetZoom(400);
    v->BuildLuts();
    // A new zoom needs new entries. The contents are compared, since a new table might get the old
    // address.
    EXPECT_NE(*v->LutInfo().GXScr2Bmp, copy);
}

TEST(ViewModel, RoundTripAtZoomsFrom100) {
    // A fixed seed, so a failing zoom and origin come up again on the next run.
    std::mt19937 rng(12345);
    auto v = MakeView(300, 200, 700, 500, TScrollStyle::ssBoth);
    for (int iter = 0; iter < 60; ++iter) {
        // From 100 up each column has at least one client pixel of its own, so going to the screen
        // and back must be exact; below it columns share pixels and some would come back as a
        // neighbour.
        const double z = 100 + std::uniform_real_distribution<double>(0, 700)(rng);
        v->SetCenter(iter % 2 == 0);
        v->SetZoom(z);
        int32_t mx, my;
        v->GetMaxViewXY(mx, my);
        // The upper bound is kept at 0 or more, as the distribution must not get an upper bound
        // below the lower one.
        v->SetViewXY(std::uniform_int_distribution<int>(0, std::max(0, mx))(rng),
                     std::uniform_int_distribution<int>(0, std::max(0, my))(rng));
        v->BuildLuts();
        const auto i = v->LutInfo();
        SCOPED_TRACE(testing::Message() << "zoom " << z << " view " << v->ViewX() << "," << v->ViewY());
        // Walks the visible columns, from o1x for o2x of them; no others are asked for.
        for (int32_t x = i.o1x; x < i.o1x + i.o2x; ++x)
            ASSERT_EQ(v->XScr2Bmp(v->XBmp2Scr(x)), x);
        for (int32_t y = i.o1y; y < i.o1y + i.o2y; ++y)
            ASSERT_EQ(v->YScr2Bmp(v->YBmp2Scr(y)), y);
    }
}

// Every entry an axis answers on its own is the entry of the whole table, at zooms below,
// at and above 100 and at ones that do not divide the extents.
TEST(ViewAxis, EntriesAreThoseOfTheWholeTables) {
    // The zoomed size is the layers' size times the zoom, cut to a whole number: 1000 at 33.3333
    // percent gives 333.
    struct TCase {
        double Zoom;
        int32_t ZoomedSize, Extent, LayersSize;
    } cases[] = {{100, 1000, 300, 1000},    {50, 500, 300, 1000},     {300, 3000, 300, 1000},
                 {33.3333, 333, 120, 1000}, {0.7, 70, 200, 10000},    {12.5, 125, 64, 1000},
                 {99.99, 999, 50, 1000},    {100.01, 1000, 50, 1000}, {1234.5, 12345, 90, 1000},
                 {0.01, 10, 20, 100000},    {250, 25, 10, 10},        {66.6667, 7, 3, 10}};
    std::vector<TCase> all(std::begin(cases), std::end(cases));
    // And zooms of every kind of fraction, the zoomed size as the view makes it.
    std::mt19937 rng(53);
    for (int n = 0; n < 200; ++n) {
        // Drawn evenly over the logarithm, so zooms below 100 come up often; drawn evenly from
        // 0.05 to 5000 they would be about 2 in 100.
        const double zoom =
            std::exp(std::uniform_real_distribution<double>(std::log(0.05), std::log(5000))(rng));
        const int32_t size = std::uniform_int_distribution<int32_t>(1, 3000)(rng);
        // Small sizes at small zooms are cut to 0 here, so an axis without any zoomed length is
        // among the cases too.
        all.push_back({zoom, static_cast<int32_t>(size * zoom / 100),
                       std::uniform_int_distribution<int32_t>(1, 400)(rng), size});
    }
    for (const auto& c : all) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.Zoom << " size " << c.LayersSize);
        const TRSViewAxis axis(c.Zoom, c.ZoomedSize, c.Extent, c.LayersSize);
        std::vector<int32_t> s2b, b2s;
        axis.Fill(s2b, b2s);
        // The sizes must agree before the loops use the axis's counts as indexes into the tables.
        ASSERT_EQ(static_cast<int32_t>(s2b.size()), axis.ClientEntries());
        ASSERT_EQ(static_cast<int32_t>(b2s.size()), axis.BitmapEntries());
        for (int32_t s = 0; s < axis.ClientEntries(); ++s)
            ASSERT_EQ(axis.Column(s), s2b[static_cast<size_t>(s)]) << "client offset " << s;
        for (int32_t col = 0; col < axis.BitmapEntries(); ++col)
            ASSERT_EQ(axis.Offset(col), b2s[static_cast<size_t>(col)]) << "column " << col;
        // Outside the range the answer is 0 and not a read past a table: just before the first
        // client offset, and just after the last of either kind.
        EXPECT_EQ(axis.Column(-1), 0);
        EXPECT_EQ(axis.Column(axis.ClientEntries()), 0);
        EXPECT_EQ(axis.Offset(axis.BitmapEntries()), 0);
    }
}

// Layers 2^28 pixels wide and high (a record may place them so): the view holds no tables
// spanning their zoomed extent, gigabytes of them, and still converts through the entries.
TEST(ViewModel, LayersOfTheLargestExtentKeepNoWholeTables) {
    auto v = MakeView(300, 200, 10, 10, TScrollStyle::ssBoth);
    v->SetCenter(false);
    TRSLayerOptions o = v->LayerOptions();
    o.Include(TRSLayerOption::loDynamicCanvas);
    v->SetLayerOptions(o);
    // At zoom 300 this grows to 805306368, still within 32 bits, but a table of 4-byte entries for
    // it would take over 3 GB.
    constexpr int32_t huge = int32_t{1} << 28;
    v->LayersAddEx(TRSLayerKind::rslkShape, 0, 0, huge, huge, nullptr, false, false, true, false);
    v->Update();
    // Makes sure the extent comes from the layer and not from the 10 x 10 bitmap; otherwise the
    // rest would prove nothing.
    ASSERT_EQ(v->MaxLayerWidth(), huge);
    ASSERT_EQ(v->MaxLayerHeight(), huge);
    for (double zoom : {100.0, 37.5, 300.0}) {
        SCOPED_TRACE(zoom);
        v->SetZoom(zoom);
        // An origin deep inside the extent at each of the three zooms, where rounding of large
        // numbers would show.
        v->SetViewXY(123456789 / 4, 98765432 / 4);
        v->BuildLuts();
        const auto i = v->LutInfo();
        ASSERT_GT(i.XScr2BmpSize, 0);
        // Capacity and not size, because a vector that was merely emptied would still hold its
        // memory.
        EXPECT_EQ(i.GXScr2Bmp->capacity() + i.GXBmp2Scr->capacity() + i.GYScr2Bmp->capacity() +
                      i.GYBmp2Scr->capacity(),
                  0u);
        // With no whole table there is nothing to point into, so readers of this pointer must
        // expect null and ask the view instead.
        EXPECT_EQ(i.XScr2Bmp, nullptr);
        // Client pixels of the visible part map to the columns under them and back (below 100
        // a client pixel shows several columns: back to the lowest of them).
        const int32_t first = v->XScr2Bmp(v->OffsetX());
        // One client pixel spans 100 / zoom columns, and one more is allowed for rounding: at 37.5
        // about 2.67 + 1.
        EXPECT_NEAR(first, v->ViewX() * 100.0 / zoom, 100.0 / zoom + 1);
        // At 37.5 this is 3, the farthest a column may fall back to the lowest one under its
        // pixel. At 100 and above it is 0, so the loops below demand the exact column.
        const int32_t spread = zoom < 100 ? static_cast<int32_t>(std::ceil(100 / zoom)) : 0;
        for (int32_t x = i.o1x; x < i.o1x + i.o2x; ++x) {
            const int32_t back = v->XScr2Bmp(v->XBmp2Scr(x));
            ASSERT_TRUE(back <= x && back >= x - spread) << x << " -> " << back;
        }
        for (int32_t y = i.o1y; y < i.o1y + i.o2y; ++y) {
            const int32_t back = v->YScr2Bmp(v->YBmp2Scr(y));
            ASSERT_TRUE(back <= y && back >= y - spread) << y << " -> " << back;
        }
    }
}

TEST(ViewModel, CenterImageUsesTheImageArea) {
    auto v = MakeView(300, 200, 1000, 800, TScrollStyle::ssBoth);
    v->SetZoom(100);
    v->CenterImage();
    // Worked out from the image area and not from 300 x 200, so room taken by scroll bars is
    // allowed for.
    EXPECT_EQ(v->ViewX(), (1000 - v->ImageAreaWidth()) / 2);
    EXPECT_EQ(v->ViewY(), (800 - v->ImageAreaHeight()) / 2);
}

TEST(ViewModel, CallbacksMayRemoveThemselves) {
    std::vector<int> calls;
    auto v = TRastrumView::Create();
    // Declared ahead and captured by reference, since a handle exists only once the registration
    // has returned.
    void* h1 = nullptr;
    void* h2 = nullptr;
    h1 = v->RegisterBitmapChangeEvent([&](IRSView*, TRSChangeType) {
        calls.push_back(1);
        // Removes the running callback while the list is being walked; the walk must go on to the
        // third entry all the same.
        v->RemoveBitmapChangeEvent(h1);
        v->RemoveBitmapChangeEvent(h2); // a later entry, removed before its turn
    });
    h2 = v->RegisterBitmapChangeEvent([&](IRSView*, TRSChangeType) { calls.push_back(2); });
    v->RegisterBitmapChangeEvent([&](IRSView*, TRSChangeType) { calls.push_back(3); });
    v->CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    // Only the third is still registered, so both removals have taken effect and not just been
    // skipped for this call.
    EXPECT_EQ(v->BitmapChangeEventCount(), 1);
}

TEST(ViewModel, DestroyingTellsEveryListenerOnce) {
    // Declared outside the inner block so that it outlives the view, whose end writes to it.
    std::vector<int> calls;
    {
        auto v = TRastrumView::Create();
        for (int i = 1; i <= 3; ++i)
            v->RegisterBitmapChangeEvent([&, i](IRSView*, TRSChangeType c) {
                // Other changes may be reported as well; just the one for destruction is counted.
                if (c == TRSChangeType::rsctDestroying)
                    calls.push_back(i);
            });
    }
    // Each listener once, in the order of registration.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
}

} // namespace view_model_test
} // namespace rs
