// The processing frame: selection rectangle and mask, write-back, progress, abort, and the
// rule that a refused operation changes nothing and records no undo entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "graphics.h"
#include "proc_test_util.h"
#include "rastrumproc.h"
#include "required_tool.h"
#include "rsmask.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace frame_test {

using test::Bytes;
using test::MakeImage;
using test::Px;
using test::TTestView;

// Defined at namespace scope, so it is constructed before gtest starts the first case and lives
// until the program ends. The tests below, including those that work on rs8g images, rely on it
// without any setup of their own.
const test::TConversionInstalled kConv;

// A two-polygon selection (a triangle and a pentagon, separated) on a W x H view.
void SelectPolygons(TTestView& V) {
    // Nine entries: three triangle corners, one entry with RS_POLY_SEPARATOR as x that ends the
    // triangle, then five pentagon corners. The largest coordinates are x 60 and y 44, so a view
    // smaller than 61 x 45 would cut the shape off.
    const TPoint pts[] = {{3, 2},   {30, 5},  {8, 25}, {RS_POLY_SEPARATOR, 0}, {40, 10}, {60, 14},
                          {55, 40}, {42, 44}, {35, 30}};
    V.Mask().DrawPolygon(255, pts, static_cast<int32_t>(std::size(pts)));
    V.Mask().SyncRect();
    V.Select(true);
}

// The expected area is read back from the mask instead of being worked out from the corners, so
// the test holds for whatever edge rule DrawPolygon follows. What it pins down is that Fill writes
// where the mask is non-zero and nowhere else.
TEST(ProcFrame, PolygonSelectionChangesExactlyTheMaskedPixels) {
    TTestView view(64, 48);
    test::FillPattern(*view.GetRSBitmap(), 7);
    SelectPolygons(view);
    // The copy has to be made before Fill: it is the reference for the unselected pixels and later
    // the first image given to compare.
    TRSBitmap src(view.GetRSBitmap());
    TRastrumProc proc;
    proc.SetAttachedRastrum(&view);
    const TRGB fill{1, 2, 3};
    proc.Fill(fill);

    TRSBitmap& img = *view.GetRSBitmap();
    // Two counts are kept because a pixel whose pattern colour already equals the fill is selected
    // but not changed. Only the changed ones can show up in ImageMagick's count.
    int64_t selected = 0, differing = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const bool in = view.Mask().GetPixel(x, y) != 0;
            selected += in;
            if (in) {
                EXPECT_EQ(Px(img, x, y), fill) << x << "," << y;
                differing += !(Px(src, x, y) == fill);
            } else {
                EXPECT_EQ(Px(img, x, y), Px(src, x, y)) << x << "," << y;
            }
        }
    // Guards against a nearly empty mask, with which the loop above would pass without proving
    // much. By area the triangle covers about 303 pixels and the pentagon about 600, so losing the
    // pentagon alone already fails here.
    EXPECT_GT(selected, 400);
    EXPECT_EQ(view.Edited, 1);
    ASSERT_EQ(view.Changes.size(), 1u);

    // The same count through saved PNG files and ImageMagick.
    RS_REQUIRE_TOOLS("/usr/bin/convert", "compare");
    const std::string convert = test::FindTool("/usr/bin/convert"), compare = test::FindTool("compare");
    test::TempDir dir;
    ASSERT_TRUE(test::WritePPM(src, dir.File("src.ppm")));
    ASSERT_TRUE(test::WritePPM(img, dir.File("res.ppm")));
    ASSERT_EQ(test::RunTool({convert, dir.File("src.ppm"), dir.File("src.png")}), 0);
    ASSERT_EQ(test::RunTool({convert, dir.File("res.ppm"), dir.File("res.png")}), 0);
    // The exit status is not asserted, since compare returns 1 when the images differ, which is
    // the expected outcome here. The AE metric goes to stderr, hence the separate ae.txt, and
    // null: discards the difference picture.
    test::RunTool({compare, "-metric", "AE", dir.File("src.png"), dir.File("res.png"), "null:"}, "/dev/null",
                  dir.File("ae.txt"));
    std::ifstream in(dir.File("ae.txt"));
    std::string text;
    std::getline(in, text);
    // stoll takes the leading digits and ignores the rest of the line. If the line starts with an
    // error message instead of a number it throws, which fails the test.
    EXPECT_EQ(std::stoll(text), differing) << "compare said " << text;
    std::printf("polygon selection: %lld selected pixels, %lld changed, ImageMagick AE %s\n",
                static_cast<long long>(selected), static_cast<long long>(differing), text.c_str());
}

// An 8-bit mask moves each pixel toward the result by its weight: d + (s - d) * m / 256.
TEST(ProcFrame, EightBitMaskBlendsByItsWeight) {
    const int32_t weights[] = {0, 1, 64, 127, 128, 200, 254, 255};
    TTestView view(8, 3);
    TRSBitmap& img = *view.GetRSBitmap();
    test::FillPattern(img, 3);
    TRSBitmap src(&img);
    // The mask gets 8 bits per pixel so that it can hold weights, and only row 1 is filled below.
    // Rows 0 and 2 keep weight 0 and serve as neighbours that must not change.
    view.Mask().AllocateBits(8, 3, 8, true);
    for (int32_t x = 0; x < 8; ++x)
        view.Mask().SetPixel(x, 1, weights[x]);
    view.Select(true);
    TRastrumProc proc;
    proc.SetAttachedRastrum(&view);
    const TRGB fill{250, 5, 128};
    proc.Fill(fill);
    for (int32_t x = 0; x < 8; ++x) {
        const int32_t m = weights[x];
        const TRGB d = Px(src, x, 1), r = Px(img, x, 1);
        // Shifting m up by 10 and the product down by 18 equals a division by 256 that rounds
        // down. With d 100, s 250 and m 128 the step is 150 * 128 / 256 = 75, giving 175. Rounding
        // down matters for negative differences: d 10, s 5, m 1 gives -5 / 256, which becomes -1
        // and yields 9, not 10. Weight 255 may stop one short: d 0 and s 250 give 249.
        auto blend = [m](int32_t dv, int32_t sv) { return dv + (((sv - dv) * (m << 10)) >> 18); };
        EXPECT_EQ(r.b, blend(d.b, fill.b)) << "weight " << m;
        EXPECT_EQ(r.g, blend(d.g, fill.g)) << "weight " << m;
        EXPECT_EQ(r.r, blend(d.r, fill.r)) << "weight " << m;
        EXPECT_EQ(Px(img, x, 0), Px(src, x, 0));
        EXPECT_EQ(Px(img, x, 2), Px(src, x, 2));
    }
}

// Progress rises to 100 and never beyond, for selections of any height.
TEST(ProcFrame, ProgressReachesHundredAndNeverExceedsIt) {
    // With one to three rows each row is a large share of the percentage; with 333 there are more
    // rows than percent steps, so values repeat. That is why the check below asks for
    // non-decreasing reports, not strictly rising ones.
    for (int32_t rows : {1, 2, 3, 10, 333}) {
        auto img = MakeImage(20, 400, TRSPixelFormat::rs24RGB, 1);
        auto proc = TRastrumProc::CreateFromBitmap(img.get());
        proc->SetSelected(true);
        // The rectangle is half-open, so it spans exactly the given number of rows. The tallest
        // ends at 5 + 333 = 338, inside the 400-row image, so clipping shortens none of them.
        proc->SetSelectedRect(TRect{2, 5, 18, 5 + rows});
        std::vector<int32_t> seen;
        int finished = 0;
        proc->OnProgress = [&](TObject* Sender, int32_t p) {
            EXPECT_EQ(Sender, proc.get());
            seen.push_back(p);
        };
        proc->OnFinishWork = [&](TObject*) { ++finished; };
        proc->Fill(TRGB{9, 9, 9});
        // Must be fatal: with no reports at all, seen.back() below would be undefined behaviour.
        ASSERT_FALSE(seen.empty()) << rows;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_LE(seen[i], 100) << rows;
            if (i > 0) {
                EXPECT_GE(seen[i], seen[i - 1]) << rows;
            }
        }
        EXPECT_EQ(seen.back(), 100) << rows;
        // The rows themselves already end at 100 before the finishing report.
        EXPECT_EQ(seen[seen.size() - 2], 100) << rows;
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(proc->ProgressTask(), TRSTask::rstUnknown);
    }
}

// Abort from the progress handler leaves the image as it was and records nothing.
TEST(ProcFrame, AbortLeavesTheImageAsItWas) {
    struct Case {
        const char* Name;
        bool Polygon;
        TRSPixelFormat Format;
    };
    // The three cases differ in what an abort has to give back: a fully covered image, one written
    // through a mask, and an rs8g image whose pixel format must come back along with its pixels.
    const Case cases[] = {{"whole image", false, TRSPixelFormat::rs24RGB},
                          {"polygon selection", true, TRSPixelFormat::rs24RGB},
                          {"converted for the operation", false, TRSPixelFormat::rs8g}};
    for (const Case& c : cases) {
        TTestView view(64, 48);
        view.AddLayer(0, 0);
        auto img = MakeImage(64, 48, c.Format, 11);
        TRSBitmap* target = view.GetRSBitmap();
        target->AssignEx(img.get(), false);
        if (c.Polygon)
            SelectPolygons(view);
        // Passing an owner turns AutoUndo on, as OwnerDecidesAutoUndo checks. Without it no entry
        // would exist and the undo checks below would have nothing to look at.
        TRastrumProc proc(&view);
        proc.SetAttachedRastrum(&view);
        proc.SetUndoLimit(5);
        proc.Fill(TRGB{1, 1, 1}); // a real earlier step
        // The snapshot, the format and the undo entry are taken after Fill, so the state to be
        // preserved is the one Fill left, not the freshly assigned picture.
        const std::vector<uint8_t> before = Bytes(*target);
        const TRSPixelFormat pf = target->PixelFormat();
        TObject* earlier = proc.UndoStore().UndoObjects(0);
        int finished = 0;
        // The handlers are installed only now. Set any earlier, Fill would be counted as finished
        // and its own progress would request the abort.
        proc.OnFinishWork = [&](TObject*) { ++finished; };
        // Aborting from 50 percent on, instead of at the first report, lets the operation get well
        // under way, so there is partial work to throw away.
        proc.OnProgress = [&](TObject*, int32_t p) {
            if (p >= 50)
                proc.SetAborting(true);
        };
        proc.CastColor(10, 20, TRGB{200, 100, 50}, 255, 1, false); // would fill everything
        EXPECT_EQ(target->PixelFormat(), pf) << c.Name;
        EXPECT_EQ(Bytes(*target), before) << c.Name;
        EXPECT_EQ(proc.UndoCount(), 1) << c.Name;
        // Comparing the pointer shows that the entry is the very object Fill recorded; an equal
        // count alone would also fit a replaced entry.
        EXPECT_EQ(proc.UndoStore().UndoObjects(0), earlier) << c.Name;
        EXPECT_EQ(finished, 0) << c.Name;
    }
}

// With no view attached the component's own Selected flag and rectangle decide the area. Both are
// set here through CreateFromBitmap, so neither a mask nor layers take part.
TEST(ProcFrame, RectangleSelectionWithoutView) {
    struct Case {
        TRect Sel;
        bool Selected;
        TRect Expect; // half-open, changed area
    };
    // The first rectangle reaches past all four sides and is clipped to the 10 x 10 image. The
    // third changes columns 2 to 4 and rows 3 to 6, 12 pixels. The last has the same rectangle
    // with Selected off, so the rectangle is ignored and the whole image is filled.
    const Case cases[] = {{{-5, -5, 20, 20}, true, {0, 0, 10, 10}},
                          {{2, 3, 0, 9}, true, {0, 0, 10, 10}}, // Right 0: whole image
                          {{2, 3, 5, 7}, true, {2, 3, 5, 7}},
                          {{2, 3, 5, 7}, false, {0, 0, 10, 10}}};
    for (const Case& c : cases) {
        auto img = MakeImage(10, 10, TRSPixelFormat::rs24RGB, 5);
        TRSBitmap src(img.get());
        auto proc = TRastrumProc::CreateFromBitmap(img.get());
        proc->SetSelected(c.Selected);
        proc->SetSelectedRect(c.Sel);
        proc->Fill(TRGB{7, 7, 7});
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const bool in =
                    x >= c.Expect.Left && x < c.Expect.Right && y >= c.Expect.Top && y < c.Expect.Bottom;
                const TRGB want = in ? TRGB{7, 7, 7} : Px(src, x, y);
                EXPECT_EQ(Px(*img, x, y), want) << x << "," << y;
            }
    }
}

// Operations refused before they change anything leave no undo entry; with limit 1 the real
// previous step stays undoable.
TEST(ProcFrame, RefusedOperationsRecordNoUndoEntry) {
    struct Case {
        const char* Name;
        TRSPixelFormat Format;
        std::function<void(TRastrumProc&)> Run;
    };
    // All entries run on a 16 x 16 image. Coordinate 16 is therefore the first one outside, and a
    // target size of 16 x 16 asks for no change; altering the image size means altering these
    // numbers too.
    const Case cases[] = {
        {"format refused", TRSPixelFormat::rs8g,
         [](TRastrumProc& p) {
             // CastColor could otherwise have the rs8g image converted first; with automatic
             // conversion off it has to refuse the format.
             p.SetAutoConvertFormat(false);
             p.CastColor(1, 1, TRGB{1, 2, 3}, 0, 1, false);
         }},
        {"seed left of the image", TRSPixelFormat::rs24RGB,
         [](TRastrumProc& p) {
             p.CastColor(-1, 0, TRGB{1, 2, 3}, 0, 1, false);
         }},
        {"seed below the image", TRSPixelFormat::rs24RGB,
         [](TRastrumProc& p) { p.CastAlpha(3, 16, 0, 0, 1, false, clNone); }},
        {"clear without selection", TRSPixelFormat::rs24RGB, [](TRastrumProc& p) { p.ClearSel(true, 0); }},
        {"crop without selection", TRSPixelFormat::rs24RGB, [](TRastrumProc& p) { p.CropSel(false); }},
        {"flip none", TRSPixelFormat::rs24RGB, [](TRastrumProc& p) { p.Flip(TFlipDir::fdNone); }},
        {"resample to the same size", TRSPixelFormat::rs24RGB,
         [](TRastrumProc& p) { p.Resample(16, 16, TResampleFilter::rfTriangle, false); }},
        {"rotate by 0", TRSPixelFormat::rs24RGB,
         [](TRastrumProc& p) { p.Rotate(0.0, TRSAntialiasMode::rsrNone, -1); }},
        {"2000 colours", TRSPixelFormat::rs24RGB,
         [](TRastrumProc& p) { p.ConvertTo(2000, TRSDitherMethod::rsDithering); }},
        {"24-bit expansion of an rs8p image", TRSPixelFormat::rs8p,
         [](TRastrumProc& p) { p.ConvertTo24Bit(); }},
        {"feather without alpha", TRSPixelFormat::rs24RGB, [](TRastrumProc& p) { p.FeatherAlphaEdges(3); }},
        {"canvas of the same size", TRSPixelFormat::rs24RGB,
         [](TRastrumProc& p) { p.ImageResize(16, 16, TRSHAlign::rshLeft, TRSVAlign::rsvTop, 255); }},
        {"chroma key pixel outside", TRSPixelFormat::rs24RGB,
         [](TRastrumProc& p) { p.RemoveChromaKey(16, 0, 30.0, 0, 0, 0); }},
    };
    for (const Case& c : cases) {
        auto img = MakeImage(16, 16, c.Format, 2);
        // Declared before proc, so it is destroyed after it; it is also what turns AutoUndo on.
        TComponent owner;
        TRastrumProc proc(&owner);
        proc.SetAttachedRSBitmap(img.get());
        ASSERT_TRUE(proc.AutoUndo());
        proc.SetUndoLocation(TRSLocation::rsMemory);
        proc.SaveUndo("earlier", TRSUndoSource::rsuImage, true, 1);
        ASSERT_EQ(proc.UndoCount(), 1);
        // With room for one entry, a refused operation that saved too early would push this one
        // out and still leave the count at 1. The pointer and the caption are therefore compared
        // as well.
        TObject* earlier = proc.UndoStore().UndoObjects(0);
        const std::vector<uint8_t> before = Bytes(*img);
        int finished = 0;
        proc.OnFinishWork = [&](TObject*) { ++finished; };
        c.Run(proc);
        EXPECT_EQ(proc.UndoCount(), 1) << c.Name;
        EXPECT_EQ(proc.UndoStore().UndoObjects(0), earlier) << c.Name;
        EXPECT_EQ(proc.UndoCaptions(0), "earlier") << c.Name;
        EXPECT_EQ(Bytes(*img), before) << c.Name;
        EXPECT_EQ(img->PixelFormat(), c.Format) << c.Name;
        EXPECT_EQ(finished, 0) << c.Name;
    }
}

TEST(ProcAttach, OwnerDecidesAutoUndo) {
    TComponent owner;
    TRastrumProc owned(&owner), plain;
    EXPECT_TRUE(owned.AutoUndo());
    EXPECT_FALSE(plain.AutoUndo());
    TRSBitmap b(4, 4, TRSPixelFormat::rs24RGB);
    // CreateFromBitmap returns a component with undo off, which is why the tests that need undo
    // construct TRastrumProc with an owner instead.
    EXPECT_FALSE(TRastrumProc::CreateFromBitmap(&b)->AutoUndo());
    // A literal on purpose of this check: it has to be changed together with the string
    // RastrumVersion returns.
    EXPECT_STREQ(TRastrumProc::RastrumVersion(), "10.3.0");
}

// The component follows the view's current layer, forgets a destroyed view (never keeping
// its freed bitmap), and ignores a nullptr bitmap while a view is attached.
TEST(ProcAttach, ViewStates) {
    TRastrumProc proc;
    auto view = std::make_unique<TTestView>(8, 8, 2);
    proc.SetAttachedRastrum(view.get());
    EXPECT_EQ(proc.AttachedRSBitmap(), view->LayerBitmap(0));
    EXPECT_FALSE(proc.OwnsTarget());
    // No second SetAttachedRastrum follows: the component must look up the current layer again
    // rather than keep the bitmap it found when it was attached.
    view->SetCurrent(1);
    EXPECT_EQ(proc.AttachedRSBitmap(), view->LayerBitmap(1));
    proc.SetAttachedRSBitmap(nullptr);
    EXPECT_EQ(proc.AttachedRastrum(), view.get());
    proc.Fill(TRGB{0, 0, 255});
    EXPECT_EQ(Px(*view->LayerBitmap(1), 3, 3), (TRGB{0, 0, 255}));
    EXPECT_EQ(Px(*view->LayerBitmap(0), 3, 3), (TRGB{0, 0, 0}));
    EXPECT_EQ(view->Task_, TRSTask::rstUnknown);
    // Destroys the view while it is still attached. The component must then drop both pointers and
    // fall back to an empty bitmap of its own, so AttachedRSBitmap stays usable.
    view.reset();
    EXPECT_EQ(proc.AttachedRastrum(), nullptr);
    ASSERT_NE(proc.AttachedRSBitmap(), nullptr);
    EXPECT_TRUE(proc.OwnsTarget());
    EXPECT_TRUE(proc.AttachedRSBitmap()->IsEmpty());

    // Attaching a plain bitmap drops the view and its callback.
    TTestView v2(4, 4);
    proc.SetAttachedRastrum(&v2);
    // One registered callback is how the view reaches the component. It must be gone after the
    // switch to a plain bitmap, or the view would go on notifying a component that no longer uses
    // it.
    EXPECT_EQ(v2.CallbackCount(), 1u);
    TRSBitmap b(4, 4, TRSPixelFormat::rs24RGB);
    proc.SetAttachedRSBitmap(&b);
    EXPECT_EQ(v2.CallbackCount(), 0u);
    EXPECT_EQ(proc.AttachedRastrum(), nullptr);
    EXPECT_EQ(proc.AttachedRSBitmap(), &b);
}

TEST(ProcAttach, NoImageRaises) {
    TRastrumProc proc;
    // No view is attached here, so nullptr does detach the bitmap, unlike in ViewStates where it
    // is ignored.
    proc.SetAttachedRSBitmap(nullptr);
    EXPECT_THROW(proc.Fill(TRGB{}), ERSException);
    TTestView view(4, 4, 1);
    view.AddLayer(0, 0);
    proc.SetAttachedRastrum(&view);
    view.SetCurrent(5); // a layer without image
    // A try block is used instead of EXPECT_THROW because the message text is compared too; FAIL
    // covers the case where nothing is thrown.
    try {
        proc.ClearSel(false, 0);
        FAIL() << "no error";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Active layer does not contain bitmap");
    }
}

TEST(ProcAttach, WrapsAClassLibraryBitmap) {
    TBitmap tb;
    tb.SetPixelFormat(TPixelFormat::pf24bit);
    tb.SetSize(6, 4);
    auto proc = TRastrumProc::CreateFromBitmap(&tb);
    EXPECT_EQ(proc->AttachedBitmap(), &tb);
    proc->Fill(TRGB{10, 20, 30}); // b, g, r
    // The row is read from the TBitmap itself, which shows that Fill reached the wrapped bitmap's
    // own memory and not just a copy.
    const uint8_t* row = tb.ScanLine(2);
    EXPECT_EQ(row[0], 10);
    EXPECT_EQ(row[1], 20);
    EXPECT_EQ(row[2], 30);
}

// The analysis frame of a selection reads only the selection's box.
TEST(ProcFrame, AnalysisOfASelectionCountsOnlyTheBox) {
    TTestView view(20, 10);
    TRSBitmap& img = *view.GetRSBitmap();
    img.Fill(static_cast<double>(0x000000));
    img.FillRect(0, 0, 4, 9, static_cast<double>(0x0000FF));
    img.FillRect(10, 0, 19, 9, static_cast<double>(0x00FF00));
    img.SetPixels_rs24RGB(12, 4, TRGB{1, 2, 3});
    TRastrumProc proc;
    proc.SetAttachedRastrum(&view);
    EXPECT_EQ(proc.CalcImageNumColors(), 4);
    // The box starts at x 8, to the right of the 0x0000FF block that begins at x 0, so that colour
    // drops out. Columns 8 and 9 are still black, the 0x00FF00 block starts at 10, and the single
    // pixel at (12, 4) lies inside: 3 colours instead of 4.
    view.Mask().SetRectangle(8, 2, 14, 6, 1);
    view.Select(true);
    EXPECT_EQ(proc.CalcImageNumColors(), 3); // black, green and the one odd pixel
}

} // namespace frame_test
} // namespace rs

namespace rs {
namespace frame_test {

// The same operations on an image kept in a temporary file give the same pixels as in memory
// (rows there are windows that stay valid only while used).
TEST(ProcFrame, FileStoredImagesGiveTheSameResults) {
    std::vector<std::vector<uint8_t>> results[2];
    for (int storage = 0; storage < 2; ++storage) {
        // The view starts with an empty bitmap because the storage location has to be chosen
        // before Allocate creates the pixels.
        test::TTestView view(0, 0);
        TRSBitmap& img = *view.GetRSBitmap();
        if (storage == 1) {
            // A minimum of 0 lets even this small image, 64 * 48 * 3 = 9216 bytes, go to a file.
            // The Location check after Allocate confirms it, as otherwise both passes could run in
            // memory and agree trivially.
            img.SetMinFileSize(0);
            img.SetLocation(TRSLocation::rsFile);
        }
        ASSERT_TRUE(img.Allocate(64, 48, TRSPixelFormat::rs24RGB));
        ASSERT_EQ(img.Location(), storage == 1 ? TRSLocation::rsFile : TRSLocation::rsMemory);
        test::FillPattern(img, 17);
        view.Mask().AllocateBits(64, 48, 8, true);
        const TPoint pts[] = {{3, 2}, {60, 5}, {40, 45}, {8, 30}};
        // Weight 200 makes each write a blend of old and new values, so rows must be read as well
        // as written: from 100 toward 200 the step is 100 * 200 / 256 = 78, giving 178.
        view.Mask().DrawPolygon(200, pts, 4);
        view.Mask().SyncRect();
        view.Select(true);
        TRastrumProc proc(&view);
        proc.SetAttachedRastrum(&view);
        proc.SetUndoLimit(4);
        proc.Fill(TRGB{10, 200, 30});
        results[storage].push_back(Bytes(img));
        proc.CastColor(20, 20, TRGB{1, 2, 3}, 60, 3, true);
        results[storage].push_back(Bytes(img));
        proc.CastAlpha(30, 30, 90, 40, 1, false, clNone);
        results[storage].push_back(Bytes(img));
        proc.ConvertToGray();
        results[storage].push_back(Bytes(img));
        // Index 0 is the newest entry, so index 1 takes back both ConvertToGray and CastAlpha. The
        // image returns to its state after CastColor, which is results[1].
        proc.UndoAt(1, true);
        results[storage].push_back(Bytes(img));
        proc.Redo(true);
        results[storage].push_back(Bytes(img));
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); ++i)
        EXPECT_EQ(results[0][i], results[1][i]) << "step " << i;
    // Shows that CastColor really changed the image; without that, a return to step 1 could not be
    // told from a return to step 0.
    EXPECT_NE(results[0][0], results[0][1]);
    EXPECT_EQ(results[0][4], results[0][1]);
}

} // namespace frame_test
} // namespace rs
