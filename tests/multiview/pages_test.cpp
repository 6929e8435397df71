// Page operations of the container: blank and duplicate page removal, grid splitting
// against ImageMagick's crop, rectangles past the source, moving and swapping, transforms
// over every page, filling from a folder, and other programs' multi-page TIFFs read on
// demand (ImageMagick and Pillow); class-library bitmaps in and out, and every source
// Assign takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs_started.h"
#include "file_util.h"
#include "graphics.h"
#include "imglist.h"
#include "mview_test_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsmultibitmap.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::pages_test {

TRGB Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return TRGB{b, g, r};
}

// A w x h page of one colour; Ink pixels (a short "text" line) in another.
std::unique_ptr<TRSBitmap> Page(int32_t w, int32_t h, TRGB paper, int32_t Ink = 0) {
    auto b = std::make_unique<TRSBitmap>(w, h, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b->SetPixels_rs24RGB(x, y, paper);
    for (int32_t i = 0; i < Ink; ++i)
        b->SetPixels_rs24RGB(i % w, (i / w) % h, Rgb(0, 0, 0));
    return b;
}

class Pages : public CodecsStarted {};

TEST_F(Pages, RemoveBlankPagesTable) {
    // Pages of 20 x 10 = 200 pixels: blank, blank, text (40 ink pixels: 80 % dominant), blank.
    // One nearly blank page (6 ink pixels, 97 % dominant) sits under a tolerance of 5 %.
    struct Case {
        std::vector<int32_t> ink;
        double tolerance;
        bool complete, leftToRight;
        int32_t removed;
        std::vector<int32_t> left; // the ink of the pages kept
    };
    const Case cases[] = {
        {{0, 0, 40, 0}, 0.05, false, true, 2, {40, 0}},
        {{0, 0, 40, 0}, 0.05, true, true, 3, {40}},
        {{0, 0, 40, 0}, 0.05, false, false, 1, {0, 0, 40}},
        {{0, 0, 40, 0}, 0.05, true, false, 3, {40}},
        {{6, 0, 40}, 0.05, true, true, 2, {40}},
        {{6, 0, 40}, 0.0, true, true, 1, {6, 40}},
        {{40, 40}, 0.5, true, true, 2, {}},
    };
    for (const Case& c : cases) {
        TRSMultiBitmap m;
        for (int32_t ink : c.ink) {
            const int32_t i = m.AppendImage(Page(20, 10, Rgb(255, 255, 255), ink).get());
            m.SetImageTag(i, ink);
        }
        EXPECT_EQ(m.RemoveBlankPages(c.tolerance, c.complete, c.leftToRight), c.removed);
        std::vector<int32_t> left;
        for (int32_t i = 0; i < m.Count(); ++i)
            left.push_back(m.GetImageTag(i));
        EXPECT_EQ(left, c.left);
    }

    // A page that cannot be analysed (no pixels, its file missing) is kept and stops a scan
    // that is not complete.
    TRSMultiBitmap m;
    m.AppendImage();
    m.SetImageFileName(0, "/nonexistent/blank.png");
    m.AppendImage(Page(20, 10, Rgb(255, 255, 255)).get());
    EXPECT_EQ(m.RemoveBlankPages(0.05, false, true), 0);
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.RemoveBlankPages(0.05, true, true), 1);
    EXPECT_EQ(m.GetImageFileName(0), "/nonexistent/blank.png");
}

TEST_F(Pages, RemoveDuplicatesKeepsFirstsAndUnreadablePages) {
    auto a = Page(9, 9, Rgb(10, 20, 30), 3);
    auto b = Page(9, 9, Rgb(10, 20, 30), 4);
    TRSMultiBitmap m;
    for (TRSBitmap* p : {a.get(), b.get(), a.get(), a.get()})
        m.AppendImage(p);
    m.SetImageTag(1, 1);
    EXPECT_EQ(m.RemoveDuplicates(), 2);
    ASSERT_EQ(m.Count(), 2);
    EXPECT_EQ(m.GetImageTag(1), 1);

    TRSMultiBitmap u;
    u.AppendImage(a.get());
    u.AppendImage();
    u.SetImageFileName(1, "/nonexistent/unreadable.tif");
    u.AppendImage(a.get());
    EXPECT_EQ(u.RemoveDuplicates(), 1);
    ASSERT_EQ(u.Count(), 2);
    EXPECT_EQ(u.GetImageFileName(1), "/nonexistent/unreadable.tif");
}

TEST_F(Pages, AppendSplitMatchesImageMagicksCrop) {
    std::string convert;
    ASSERT_TRUE(FoundTool("convert-im6.q16", convert));
    TempDir dir;
    // A 250 x 100 gradient grid written by ImageMagick, read by us.
    const std::string grid = dir.File("grid.png");
    ASSERT_EQ(RunTool({convert, "-size", "250x100", "gradient:red-blue", "-fx", "(i*7+j*3)%256/255", "-type",
                       "TrueColor", "PNG24:" + grid}),
              0);
    TRSBitmap src;
    ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&src)->LoadFromFile(grid, 0));
    ASSERT_EQ(src.Width(), 250);
    ASSERT_EQ(src.PixelFormat(), TRSPixelFormat::rs24RGB);

    TRSMultiBitmap m;
    EXPECT_EQ(m.AppendSplit(&src, 100, 50, 0), 6);
    ASSERT_EQ(m.Count(), 6);
    // ImageMagick's cells, in the same order (rows first); the right column is 50 wide.
    ASSERT_EQ(RunTool({convert, grid, "-crop", "100x50", "+repage", "-type", "TrueColor",
                       "PNG24:" + dir.File("cell-%d.png")}),
              0);
    for (int32_t i = 0; i < 6; ++i) {
        TRSBitmap cell;
        ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&cell)->LoadFromFile(
            dir.File("cell-" + std::to_string(i) + ".png"), 0));
        TRSBitmap page;
        m.CopyToRSBitmap(i, &page);
        ASSERT_EQ(page.Width(), 100) << "cells at the edge keep the full size";
        ASSERT_EQ(page.Height(), 50);
        EXPECT_EQ(m.GetImageOriginalWidth(i), 100);
        int32_t differ = 0;
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 100; ++x) {
                const TRGB want = x < cell.Width() ? cell.GetPixels_rs24RGB(x, y) : TRGB{};
                if (!(page.GetPixels_rs24RGB(x, y) == want))
                    ++differ;
            }
        EXPECT_EQ(differ, 0) << "cell " << i << " (outside the source: 0)";
    }
    TRSMultiBitmap four;
    EXPECT_EQ(four.AppendSplit(&src, 100, 50, 4), 4);
    EXPECT_EQ(four.AppendSplit(&src, 0, 50, 0), 0) << "no cell size, no pages";

    // Corners before and past the source: the part on the source is copied, the rest is 0.
    four.SetImageRect(0, &src, -10, -5, 9, 4);
    TRSBitmap r;
    four.CopyToRSBitmap(0, &r);
    ASSERT_EQ(r.Width(), 20);
    ASSERT_EQ(r.Height(), 10);
    EXPECT_EQ(r.GetPixels_rs24RGB(0, 0), TRGB{});
    EXPECT_EQ(r.GetPixels_rs24RGB(10, 5), src.GetPixels_rs24RGB(0, 0));
    EXPECT_EQ(r.GetPixels_rs24RGB(19, 9), src.GetPixels_rs24RGB(9, 4));
    four.SetImageRect(1, &src, 5000, 5000, 5001, 5001);
    four.CopyToRSBitmap(1, &r);
    EXPECT_EQ(r.Width(), 2);
    EXPECT_EQ(r.GetPixels_rs24RGB(1, 1), TRGB{});
    four.SetImageRect(2, &src, 10, 10, 5, 5); // an empty rectangle stores nothing
    four.CopyToRSBitmap(2, &r);
    EXPECT_EQ(r.Width(), 100);
}

// A w x h class-library bitmap whose pixel (x, y) is (x, y, 7).
std::unique_ptr<TBitmap> Gradient(int32_t w, int32_t h) {
    auto b = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = b->ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            row[x * 3] = 7;
            row[x * 3 + 1] = static_cast<uint8_t>(y);
            row[x * 3 + 2] = static_cast<uint8_t>(x);
        }
    }
    return b;
}

TEST_F(Pages, ClassLibraryBitmapsInAndOutAndEveryAssignSource) {
    auto g = Gradient(30, 20);
    TRSMultiBitmap m;
    EXPECT_EQ(m.AppendImage(g.get()), 0);
    m.InsertImage(0, static_cast<TBitmap*>(nullptr)); // an empty entry in front
    ASSERT_EQ(m.Count(), 2);
    EXPECT_EQ(m.GetImageWidth(0), 0);
    EXPECT_EQ(m.GetImageWidth(1), 30);
    TBitmap* out = m.GetBitmap(1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Height(), 20);
    EXPECT_EQ(out->ScanLine(5)[3 * 9 + 2], 9) << "the red of (9, 5)";
    EXPECT_EQ(out->ScanLine(5)[3 * 9 + 1], 5);
    m.ReleaseBitmap(1, false);
    EXPECT_EQ(m.GetBitmap(0), nullptr);
    m.SetImage(0, g.get());
    EXPECT_EQ(m.GetImageHash(0), m.GetImageHash(1)) << "the same pixels as the inserted form";

    // The rectangle form of a class-library bitmap: corners limited to the source on every
    // side, the original size the whole bitmap's.
    struct Rect {
        int32_t x1, y1, x2, y2;
        int32_t w, h, firstRed, firstGreen;
    };
    const Rect rects[] = {
        {5, 4, 14, 9, 10, 6, 5, 4},
        {-10, -3, 3, 2, 4, 3, 0, 0},
        {25, 15, 99, 99, 5, 5, 25, 15},
        {0, 0, 29, 19, 30, 20, 0, 0},
    };
    for (const Rect& r : rects) {
        m.SetImageRect(0, g.get(), r.x1, r.y1, r.x2, r.y2);
        TRSBitmap page;
        m.CopyToRSBitmap(0, &page);
        EXPECT_EQ(page.Width(), r.w) << r.x1 << "," << r.y1;
        EXPECT_EQ(page.Height(), r.h) << r.x1 << "," << r.y1;
        EXPECT_EQ(page.GetPixels_rs24RGB(0, 0),
                  Rgb(static_cast<uint8_t>(r.firstRed), static_cast<uint8_t>(r.firstGreen), 7));
        EXPECT_EQ(m.GetImageOriginalWidth(0), 30);
        EXPECT_EQ(m.GetImageOriginalHeight(0), 20);
    }
    m.SetImageRect(5, g.get(), 0, 0, 3, 3); // past the list: nothing
    EXPECT_EQ(m.Count(), 2);

    // Assign: a class-library bitmap, a view (its container), an image list with alpha.
    TRSMultiBitmap a;
    a.AppendImage(3, 3, TRSPixelFormat::rs24RGB);
    a.Assign(g.get());
    ASSERT_EQ(a.Count(), 1);
    EXPECT_EQ(a.GetImageHash(0), m.GetImageHash(1));

    auto view = OffscreenMView(200, 200);
    view->RSMBitmap().AppendImage(Page(6, 4, Rgb(1, 2, 3)).get());
    view->RSMBitmap().AppendImage(Page(5, 5, Rgb(4, 5, 6)).get());
    view->RSMBitmap().SetImageTag(1, 42);
    a.Assign(view.get());
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a.GetImageWidth(0), 6);
    EXPECT_EQ(a.GetImageWidth(1), 5);
    view->RSMBitmap().Assign(view.get()); // a view's own container: nothing changes
    EXPECT_EQ(view->RSMBitmap().Count(), 2);

    TImageList icons;
    icons.SetSize(8, 8);
    TBitmap half(8, 8, TPixelFormat::pf32bit);
    half.SetAlphaFormat(TAlphaFormat::afDefined);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            uint8_t* p = half.ScanLine(y) + x * 4;
            p[0] = 200, p[1] = 100, p[2] = 50, p[3] = x < 4 ? 255 : 0;
        }
    icons.Add(half);
    icons.Add(half);
    a.Assign(&icons);
    ASSERT_EQ(a.Count(), 2);
    TRSBitmap icon;
    a.CopyToRSBitmap(1, &icon);
    ASSERT_EQ(icon.PixelFormat(), TRSPixelFormat::rs24RGB);
    ASSERT_TRUE(icon.HasAlphaChannel());
    EXPECT_EQ(icon.GetPixels_rs24RGB(1, 1), Rgb(50, 100, 200));
    EXPECT_EQ(icon.AlphaChannel()->GetPixels_rs8(1, 1), 255);
    EXPECT_EQ(icon.AlphaChannel()->GetPixels_rs8(6, 1), 0);

    TStringList other;
    EXPECT_THROW(a.Assign(&other), ERSException);
}

TEST_F(Pages, MovesSwapsAndTransforms) {
    TRSMultiBitmap m;
    for (int32_t i = 0; i < 3; ++i) {
        m.AppendImage(Page(4 + i, 3, Rgb(0, 0, 0)).get());
        m.SetImageTag(i, i);
        m.GetParams(i)->SetDpiX(100 + i);
    }
    m.MoveImage(0, 10);
    EXPECT_EQ(m.GetImageTag(2), 0);
    EXPECT_EQ(m.GetParams(2)->DpiX(), 100) << "params follow their page";
    m.MoveImage(1, 1);
    m.SwapImages(0, 2);
    EXPECT_EQ(m.GetImageTag(0), 0);
    EXPECT_EQ(m.GetImageTag(2), 1);
    EXPECT_EQ(m.GetParams(0)->DpiX(), 100);
    EXPECT_THROW(m.SwapImages(0, 3), EListError);

    std::vector<int32_t> progress;
    m.OnProgress = [&](TObject*, int32_t p) { progress.push_back(p); };
    m.Resample(0, 2.0, TResampleFilter::rfNone);
    EXPECT_EQ(m.GetImageWidth(0), 8);
    progress.clear();
    TRSBitmap before;
    m.CopyToRSBitmap(1, &before);
    before.SetPixels_rs24RGB(0, 0, Rgb(1, 1, 1));
    m.SetImage(1, &before);
    m.FlipAll(TFlipDir::fdHorizontal);
    EXPECT_EQ((std::vector<int32_t>{0, 33, 66}), progress);
    TRSBitmap after;
    m.CopyToRSBitmap(1, &after);
    EXPECT_EQ(after.GetPixels_rs24RGB(after.Width() - 1, 0), Rgb(1, 1, 1));
    EXPECT_EQ(m.LockUpdateCount(), 0);
    m.RotateAll(90, TRSAntialiasMode::rsrNone, clWhite);
    EXPECT_EQ(m.GetImageWidth(2), 3);

    m.AppendImage(); // a page without pixels cannot be transformed
    EXPECT_THROW(m.Flip(3, TFlipDir::fdVertical), ERSException);
    EXPECT_THROW(m.FlipAll(TFlipDir::fdVertical), ERSException);
    EXPECT_EQ(m.LockUpdateCount(), 0) << "the lock is released after an exception";
}

TEST_F(Pages, FillFromDirectoryLimitsExcludesAndFilters) {
    TempDir dir;
    auto p = Page(5, 5, Rgb(9, 8, 7));
    for (const char* n : {"a.png", "b.jpg", "c.bmp", "d.png"})
        TRastrumIO::CreateFromBitmap(p.get())->SaveToFile(dir.File(n), 0);
    WriteAll(dir.File("notes.tmp"), std::string("not an image"));
    WriteAll(dir.File(".hidden.png"), ReadAll(dir.File("a.png")));

    struct Case {
        int32_t limit;
        bool unknown;
        const char* exclude;
        const char* filter;
        bool hidden;
        int32_t count;
    };
    const Case cases[] = {
        {-1, false, "", "", false, 4},   {2, false, "", "", false, 2}, {0, false, "", "", false, 0},
        {-1, true, "tmp", "", false, 4}, {-1, true, "", "", false, 5}, {-1, false, "", "jpg, .png", false, 3},
        {-1, false, "", "", true, 5},
    };
    for (const Case& c : cases) {
        TRSMultiBitmap m;
        m.FillFromDirectory(dir.Path(), c.limit, c.unknown, c.exclude, false, c.filter, c.hidden);
        EXPECT_EQ(m.Count(), c.count) << c.limit << " " << c.exclude << " " << c.filter;
        for (int32_t i = 0; i < m.Count(); ++i) {
            if (!m.GetImageFileName(i).ends_with(".png"))
                continue;
            EXPECT_EQ(m.GetImageWidth(i), 5);
            EXPECT_GT(m.GetImageInfo(i)->FileSize, 0);
        }
    }

    TStringList files;
    files.Add("a.png");
    files.Add("missing.png");
    TRSMultiBitmap m;
    m.FillFromList(files, dir.Path());
    ASSERT_EQ(m.Count(), 2) << "a file that does not load still gets an entry";
    EXPECT_EQ(m.GetImageFileName(0), dir.File("a.png"));
    EXPECT_EQ(m.GetImageFileName(1), "");
    EXPECT_EQ(m.GetImageWidth(1), 0);
}

// Four-page TIFFs from two other writers, read on demand: each "f.tif::k" entry decodes
// page k at ImageMagick's size for that page.
TEST_F(Pages, OtherProgramsMultiPageTiffsOnDemand) {
    std::string convert, identify, py;
    ASSERT_TRUE(FoundTool("convert-im6.q16", convert));
    ASSERT_TRUE(FoundTool("identify", identify));
    ASSERT_TRUE(FoundPython("PIL.Image", py));
    TempDir dir;
    const std::string magick = dir.File("magick.tif");
    ASSERT_EQ(RunTool({convert, "-size", "30x20", "xc:red", "-size", "41x23", "xc:green", "-size", "52x26",
                       "xc:blue", "-size", "63x29", "xc:gray50", magick}),
              0);
    const std::string pillow = dir.File("pillow.tif");
    const std::string script =
        "import sys\nfrom PIL import Image\n"
        "pages = [Image.new('RGB', (12 + 9 * k, 8 + 2 * k), (40 * k, 90, 200 - 40 * k))"
        " for k in range(4)]\n"
        "pages[0].save(sys.argv[1], save_all=True, append_images=pages[1:],"
        " compression='tiff_deflate')\n";
    ASSERT_EQ(RunTool({py, "-c", script, pillow}), 0);

    for (const std::string& f : {magick, pillow}) {
        for (bool onDemand : {true, false}) {
            TRSMultiBitmap m;
            ASSERT_TRUE(m.Read(f, nullptr, false, onDemand)) << f;
            ASSERT_EQ(m.Count(), 4) << f;
            EXPECT_EQ(onDemand ? m.GetImageInfo(3)->Filename : m.GetParams(3)->FileName(),
                      onDemand ? f + "::3" : f);
            for (int32_t k = 0; k < 4; ++k) {
                std::string w;
                ASSERT_EQ(RunToolCapture({identify, "-format", "%w", f + "[" + std::to_string(k) + "]"}, w),
                          0);
                EXPECT_EQ(m.GetImageWidth(k), std::stoi(w))
                    << f << " page " << k << " on demand " << onDemand;
            }
        }
    }
}

} // namespace rs::test::pages_test

namespace rs::test::pages_test {

// A wipe (rsttLeftRight1) through the transition engine: the frames inserted, each pixel of a
// frame that of one neighbour or the other, the share of the incoming page growing frame by
// frame; from a blank start the first frame is that blank, towards a blank end the last frame
// is that blank, and between two pages every frame lies strictly between them.
TEST_F(Pages, TransitionFramesOfAWipe) {
    const TRGB red = Rgb(230, 0, 0), blue = Rgb(0, 0, 230), black = Rgb(0, 0, 0);
    struct Case {
        int32_t Idx, Frames;
        int32_t First;    // the first inserted frame
        TRGB From, To;    // the outgoing and the incoming picture
        bool FirstIsFrom; // the first frame is the outgoing picture (0 per cent)
        bool LastIsTo;    // the last frame is the incoming picture (100 per cent)
    };
    const Case cases[] = {
        {1, 3, 1, red, blue, false, false},
        {0, 4, 0, black, red, true, false},
        {2, 4, 2, blue, black, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Idx);
        TRSMultiBitmap m;
        m.AppendImage(Page(40, 20, red).get());
        m.AppendImage(Page(40, 20, blue).get());
        m.InsertTransitionFrames(c.Idx, c.Frames, TRSTransitionType::rsttLeftRight1, -1, -1, clBlack,
                                 TResampleFilter::rfNone);
        ASSERT_EQ(m.Count(), 2 + c.Frames);
        int32_t lastShare = -1;
        for (int32_t i = 0; i < c.Frames; ++i) {
            TRSBitmap f;
            m.CopyToRSBitmap(c.First + i, &f);
            ASSERT_EQ(f.Width(), 40);
            ASSERT_EQ(f.Height(), 20);
            int32_t to = 0, other = 0;
            for (int32_t y = 0; y < 20; ++y)
                for (int32_t x = 0; x < 40; ++x) {
                    const TRGB p = f.GetPixels(x, y);
                    if (p == c.To)
                        ++to;
                    else if (!(p == c.From))
                        ++other;
                }
            EXPECT_EQ(other, 0) << "frame " << i;
            EXPECT_GT(to, lastShare) << "frame " << i;
            lastShare = to;
            if (i == 0) {
                EXPECT_EQ(to == 0, c.FirstIsFrom) << to;
            }
            if (i == c.Frames - 1) {
                EXPECT_EQ(to == 800, c.LastIsTo) << to;
            }
        }
        // The pages around the frames are the pages, unchanged.
        TRSBitmap before, after;
        m.CopyToRSBitmap(c.Idx == 0 ? c.Frames : 0, &before);
        EXPECT_TRUE(before.GetPixels(20, 10) == red);
        m.CopyToRSBitmap(c.Idx == 2 ? 1 : 1 + c.Frames, &after);
        EXPECT_TRUE(after.GetPixels(20, 10) == blue);
    }
}

} // namespace rs::test::pages_test
