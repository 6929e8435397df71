// Metafile import: the raster size rules, header sizing, enhanced metafiles written record by
// record and played against the geometry they describe (fills exact, edges within a pixel),
// transparency, and bad files failing cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "forked_child.h"
#include "formats_started.h"
#include "fuzz_seeds.h"
#include "metafile_test_util.h"
#include "metafile_writer.h"
#include "rastrumio.h"
#include "rsimagecheck.h"
#include "rsmetafile.h"
#include "rsmetafile_emf.h"
#include "rsmetafile_gdi.h"
#include "rsmetafile_remote.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs {
namespace metafile_test {

using namespace rs::test;

// --- Sizing -------------------------------------------------------------------------------

TEST_F(Metafile, ImportSizeFollowsTheRequestAndTheLimits) {
    struct Case {
        int32_t MetaW, MetaH, W, H;
        bool AR;
        int32_t Side, Matrix, WantW, WantH;
    } cases[] = {
        {400, 200, -1, 300, false, 8000, 64000000, 600, 300},
        {400, 200, 300, -1, false, 8000, 64000000, 300, 150},
        {400, 200, 1000, 1000, true, 8000, 64000000, 1000, 500},
        {400, 200, 1000, 1000, false, 8000, 64000000, 1000, 1000},
        {400, 200, 2000, 1000, false, 500, 64000000, 500, 250},
        {400, 200, 200, 200, false, 8000, 10000, 100, 100},
        {400, 200, 100, 0, false, 8000, 64000000, 400, 200},     // one side 0: own size
        {400, 200, 0, 0, false, 8000, 64000000, 400, 200},       // both 0: own size
        {300, 900, 0, 0, false, 600, 64000000, 200, 600},        // the taller side bounded
        {70000, 70000, 0, 0, false, 8000, 64000000, 8000, 8000}, // a huge header, bounded
    };
    TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.MetaW) + "x" + std::to_string(c.MetaH) + " asked " +
                     std::to_string(c.W) + "x" + std::to_string(c.H));
        g.SetMaxImageEMFSize(c.Side);
        g.SetMaxImageEMFMatrixSize(c.Matrix);
        int32_t w = -5, h = -5;
        TRastrumIO::ComputeMetafileImportSize(c.MetaW, c.MetaH, c.W, c.H, w, h, c.AR);
        EXPECT_EQ(w, c.WantW);
        EXPECT_EQ(h, c.WantH);
    }
}

// The picture's size comes from the EMF frame at the default resolution or the placeable WMF
// box in its own units; EMF+-only files and bytes that are no metafile hold nothing.
TEST_F(Metafile, HeaderSizes) {
    TRSMetafile m;
    ASSERT_TRUE(m.LoadFromBytes(TEmfWriter(400, 200).Finish()));
    EXPECT_TRUE(m.IsEMF());
    EXPECT_EQ(m.Width(), 400);
    EXPECT_EQ(m.Height(), 200);

    Bytes wmf; // placeable: box 0,0 .. 1440,720 in 1440 units an inch, then a bare header
    Put32(wmf, 0x9AC6CDD7);
    Put16(wmf, 0);
    for (int v : {0, 0, 1440, 720, 1440})
        Put16(wmf, static_cast<uint32_t>(v));
    Put32(wmf, 0);
    Put16(wmf, 0);
    for (int v : {1, 9, 0x300})
        Put16(wmf, static_cast<uint32_t>(v));
    Put32(wmf, 12);
    Put16(wmf, 0);
    Put32(wmf, 3);
    Put16(wmf, 0);
    Put32(wmf, 3); // end record
    Put16(wmf, 0);
    ASSERT_TRUE(m.LoadFromBytes(wmf));
    EXPECT_TRUE(m.IsWMF());
    EXPECT_EQ(m.Width(), 1440); // a pixel a unit of the box, whatever the default resolution
    EXPECT_EQ(m.Height(), 720);

    // An EMF+ header comment: dual files play, EMF+-only ones are refused.
    auto plus = [](uint16_t Flags) {
        Bytes c;
        Put32(c, 28);         // data size
        Put32(c, 0x2B464D45); // "EMF+"
        Put16(c, 0x4001);
        Put16(c, Flags);
        Put32(c, 28);
        Put32(c, 16);
        Put32(c, 0xDBC01002);
        Put32(c, 0);
        Put32(c, 96);
        return TEmfWriter(10, 10).Raw(70, c).Finish();
    };
    EXPECT_TRUE(m.LoadFromBytes(plus(1)));
    EXPECT_FALSE(m.LoadFromBytes(plus(0)));
    EXPECT_FALSE(m.LoadFromBytes({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(m.LoadFromBytes({}));
    EXPECT_EQ(m.Width(), 0);
}

// --- Playing against the geometry ---------------------------------------------------------

TEST_F(Metafile, ShapesLandWhereTheirCoordinatesSay) {
    const TRGB red{0, 0, 255}, white{255, 255, 255};
    struct Case {
        const char* Name;
        Bytes File;
        std::function<double(double, double)> Inside;
    } cases[] = {
        {"rectangle",
         TEmfWriter(100, 80).Brush(1, kRed).Select(1).Select(kNullPen).Rectangle(10, 20, 60, 70).Finish(),
         [](double x, double y) { return BoxDistance(x, y, 10, 20, 60, 70); }},
        {"polygon",
         TEmfWriter(100, 80)
             .Brush(1, kRed)
             .Select(1)
             .Select(kNullPen)
             .Poly16(86, {{5, 5}, {90, 5}, {5, 70}})
             .Finish(),
         [](double x, double y) {
             // the triangle's hypotenuse x / 85 + y / 65 = 1 (shifted by 5)
             const double h = (1 - (x - 5) / 85 - (y - 5) / 65) / std::hypot(1 / 85.0, 1 / 65.0);
             return std::min({x - 5, y - 5, h});
         }},
        {"ellipse",
         TEmfWriter(100, 80).Brush(1, kRed).Select(1).Select(kNullPen).Ellipse(20, 10, 80, 70).Finish(),
         [](double x, double y) { return 30 - std::hypot(x - 50, y - 40); }},
        {"scaled twice by the world transform",
         TEmfWriter(100, 80)
             .World(2, 0, 0, 2, 0, 0)
             .Brush(1, kRed)
             .Select(1)
             .Select(kNullPen)
             .Rectangle(5, 5, 30, 25)
             .Finish(),
         [](double x, double y) { return BoxDistance(x, y, 10, 10, 60, 50); }},
        {"window mapped onto the viewport",
         TEmfWriter(100, 80)
             .Rec(17, {8}) // anisotropic
             .Rec(9, {1000, 1000})
             .Rec(11, {100, 80})
             .Brush(1, kRed)
             .Select(1)
             .Select(kNullPen)
             .Rectangle(100, 250, 500, 750)
             .Finish(),
         [](double x, double y) { return BoxDistance(x, y, 10, 20, 50, 60); }},
        {"state restored by the saved context",
         TEmfWriter(100, 80)
             .Brush(1, kRed)
             .Select(1)
             .Select(kNullPen)
             .Rec(33, {})
             .World(3, 0, 0, 3, 0, 0)
             .Select(kStock | 4) // black brush
             .Rec(34, {uint32_t(-1)})
             .Rectangle(10, 20, 60, 70)
             .Finish(),
         [](double x, double y) { return BoxDistance(x, y, 10, 20, 60, 70); }},
        {"a brush in a slot above the count of records",
         TEmfWriter(100, 80).Brush(40, kRed).Select(40).Select(kNullPen).Rectangle(10, 20, 60, 70).Finish(),
         [](double x, double y) { return BoxDistance(x, y, 10, 20, 60, 70); }},
        {"an unknown record skipped by its size",
         TEmfWriter(100, 80)
             .Rec(0x7777, {1, 2, 3})
             .Brush(1, kRed)
             .Select(1)
             .Select(kNullPen)
             .Rectangle(10, 20, 60, 70)
             .Finish(),
         [](double x, double y) { return BoxDistance(x, y, 10, 20, 60, 70); }},
        {"a filled path",
         TEmfWriter(100, 80)
             .Brush(1, kRed)
             .Select(1)
             .Select(kNullPen)
             .Rec(59, {})
             .Rec(27, {10, 20})
             .Poly16(89, {{60, 20}, {60, 70}, {10, 70}})
             .Rec(61, {})
             .Rec(60, {})
             .Rec(62, {0, 0, 100, 80})
             .Finish(),
         [](double x, double y) { return BoxDistance(x, y, 10, 20, 60, 70); }},
    };
    for (const Case& c : cases)
        PlayAndCheckShape(c.Name, c.File, c.Inside, red, white);
}

// Lines and outlines: a 3-pixel blue stroke covers its own band and leaves the rest alone.
TEST_F(Metafile, StrokesFollowThePen) {
    const Bytes f = TEmfWriter(100, 80)
                        .Pen(1, 0, 3, kBlue)
                        .Select(1)
                        .Rec(27, {10, 40})
                        .Rec(54, {90, 40})
                        .Poly16(87, {{20, 10}, {20, 70}})
                        .Finish();
    WriteFuzzSeed("emf", "strokes.emf", f);
    TImported im;
    Import(f, im);
    ASSERT_TRUE(im.Ok);
    const int edge = CheckShape(
        im.Bitmap,
        [](double x, double y) {
            const double h = std::min(1.5 - std::abs(y - 40), std::min(x - 10, 90 - x));
            const double v = std::min(1.5 - std::abs(x - 20), std::min(y - 10, 70 - y));
            return std::max(h, v) + 0.5; // only the centre line counts as inside
        },
        TRGB{255, 0, 0}, TRGB{255, 255, 255});
    EXPECT_GT(edge, 0);
}

// Sizes: the file at twice its size draws the same shape twice as large; the parameters
// describe the raster.
TEST_F(Metafile, ImportAtAnotherSizeAndItsParameters) {
    const Bytes f =
        TEmfWriter(100, 80).Brush(1, kRed).Select(1).Select(kNullPen).Rectangle(10, 20, 60, 70).Finish();
    TMemoryStream s;
    s.WriteBuffer(f.data(), static_cast<int64_t>(f.size()));
    s.SetPosition(0);
    TRSBitmap b;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    ASSERT_TRUE(io.ImportMetafile(s, 200, -1, false, clWhite, true));
    ASSERT_EQ(b.Width(), 200);
    ASSERT_EQ(b.Height(), 160);
    EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs24RGB);
    CheckShape(
        b, [](double x, double y) { return BoxDistance(x, y, 20, 40, 120, 140); }, TRGB{0, 0, 255},
        TRGB{255, 255, 255});
    EXPECT_EQ(io.Params().FileType(), 10);
    EXPECT_EQ(io.Params().Width(), 200);
    EXPECT_EQ(io.Params().OriginalHeight(), 160);
    EXPECT_EQ(io.Params().ImageCount(), 1);
    EXPECT_EQ(io.Params().DpiX(), 254);
    EXPECT_EQ(io.Params().FileName(), "");

    s.SetPosition(0);
    TRastrumIO params;
    ASSERT_TRUE(params.MetafileParamsFromStream(s));
    EXPECT_EQ(params.Params().Width(), 100);
    EXPECT_EQ(params.Params().Height(), 80);
}

// With transparency the undrawn area gets alpha 0 and the drawn one 255.
TEST_F(Metafile, UndrawnAreaBecomesTransparent) {
    const Bytes f =
        TEmfWriter(100, 100).Brush(1, kRed).Select(1).Select(kNullPen).Ellipse(20, 20, 80, 80).Finish();
    TImported im;
    Import(f, im, -1, -1, true);
    ASSERT_TRUE(im.Ok);
    ASSERT_TRUE(im.Bitmap.HasAlphaChannel());
    TRSBitmap* a = im.Bitmap.AlphaChannel();
    for (auto [x, y] : {std::pair{1, 1}, {98, 1}, {1, 98}, {98, 98}})
        EXPECT_EQ(a->GetPixels_rs8(x, y), 0) << x << "," << y;
    EXPECT_EQ(a->GetPixels_rs8(50, 50), 255);
    EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(50, 50) == (TRGB{0, 0, 255}));
}

// --- Merging over an image -----------------------------------------------------------------

void WriteBytes(const std::string& File, const Bytes& B) {
    std::ofstream(File, std::ios::binary)
        .write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
}

TEST_F(Metafile, MergeDrawsOverThePhotoInsideItsBoxOnly) {
    // A red box and a blue disc on nothing, 100 x 80, merged at (30, 20) 120 wide (the height
    // follows: 96); the box changed is 119 x 95.
    const Bytes f = TEmfWriter(100, 80)
                        .Brush(1, kRed)
                        .Brush(2, kBlue)
                        .Select(kNullPen)
                        .Select(1)
                        .Rectangle(10, 10, 60, 50)
                        .Select(2)
                        .Ellipse(50, 30, 90, 70)
                        .Finish();
    test::TempDir tmp;
    const std::string file = tmp.File("shapes.emf");
    WriteBytes(file, f);
    TRSBitmap photo, merged;
    ASSERT_TRUE(test::ReadPPM(std::string(RS_TEST_DATA) + "/pnm/testorig.ppm", photo));
    ASSERT_TRUE(test::ReadPPM(std::string(RS_TEST_DATA) + "/pnm/testorig.ppm", merged));
    TRastrumIO io;
    io.SetAttachedRSBitmap(&merged);
    io.MergeMetafile(file, 30, 20, 120, -1);
    EXPECT_FALSE(io.Aborting());
    EXPECT_FALSE(merged.HasAlphaChannel());

    // The metafile alone at the drawn size, its undrawn area transparent.
    TImported alone;
    Import(f, alone, 120, 96, true);
    ASSERT_TRUE(alone.Ok);
    ASSERT_EQ(alone.Bitmap.Width(), 120);
    ASSERT_EQ(alone.Bitmap.Height(), 96);
    TRSBitmap* a = alone.Bitmap.AlphaChannel();
    int outside = 0, painted = 0, uncovered = 0, edge = 0, wrong = 0;
    std::string first;
    for (int32_t y = 0; y < photo.Height(); ++y)
        for (int32_t x = 0; x < photo.Width(); ++x) {
            const TRGB was = photo.GetPixels_rs24RGB(x, y), now = merged.GetPixels_rs24RGB(x, y);
            const bool inBox = x >= 30 && x < 30 + 119 && y >= 20 && y < 20 + 95;
            bool ok = true;
            if (!inBox) {
                ++outside;
                ok = now == was;
            } else {
                const TRGB m = alone.Bitmap.GetPixels_rs24RGB(x - 30, y - 20);
                if (a->GetPixels_rs8(x - 30, y - 20) == 0) {
                    ++uncovered;
                    ok = now == was;
                } else if (m == kRedPx || m == TRGB{255, 0, 0}) {
                    ++painted;
                    ok = now == m;
                } else {
                    // An antialiased edge: drawn over the photo it blends with the photo's pixel.
                    ++edge;
                    const auto within = [](uint8_t v, uint8_t p, uint8_t fillLo, uint8_t fillHi) {
                        return v + 1 >= std::min({p, fillLo}) && v <= std::max({p, fillHi}) + 1;
                    };
                    ok = within(now.r, was.r, 0, 255) && within(now.g, was.g, 0, 0) &&
                         within(now.b, was.b, 0, 255);
                }
            }
            if (!ok && wrong++ < 5)
                first += " at " + std::to_string(x) + "," + std::to_string(y);
        }
    EXPECT_EQ(wrong, 0) << "pixels wrong, the first:" << first;
    EXPECT_GT(painted, 2500);
    EXPECT_GT(uncovered, 4000);
    EXPECT_GT(outside, 20000);
    EXPECT_LT(edge, 400); // the two outlines, a pixel wide
    std::cout << "[ figure ] merge at (30, 20), 120 x 96: " << outside << " pixels outside unchanged, "
              << uncovered << " inside not drawn unchanged, " << painted
              << " drawn equal to the metafile alone, " << edge
              << " antialiased edge pixels between the two\n";
}

TEST_F(Metafile, MergeOfNothingOrOfNoMetafileLeavesTheImage) {
    test::TempDir tmp;
    const std::string good = tmp.File("box.emf"), bad = tmp.File("bad.emf");
    WriteBytes(good, TEmfWriter(40, 40).Brush(1, kRed).Select(1).Rectangle(0, 0, 40, 40).Finish());
    WriteBytes(bad, Bytes(64, 7));
    TRSBitmap photo, b;
    ASSERT_TRUE(test::ReadPPM(std::string(RS_TEST_DATA) + "/pnm/testorig.ppm", photo));
    struct TCase {
        const char* Name;
        std::string File;
        int32_t Width, Height;
        bool Aborting;
    };
    for (const TCase& c : {TCase{"width 0", good, 0, 40, false}, TCase{"height 0", good, 40, 0, false},
                           TCase{"no metafile", bad, 40, 40, true},
                           TCase{"one pixel, its column and row outside", good, 1, -1, false}}) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(test::ReadPPM(std::string(RS_TEST_DATA) + "/pnm/testorig.ppm", b));
        TRastrumIO io;
        io.SetAttachedRSBitmap(&b);
        io.MergeMetafile(c.File, 5, 5, c.Width, c.Height);
        EXPECT_EQ(io.Aborting(), c.Aborting);
        for (int32_t y = 0; y < b.Height(); y += 3)
            for (int32_t x = 0; x < b.Width(); x += 3)
                ASSERT_TRUE(b.GetPixels_rs24RGB(x, y) == photo.GetPixels_rs24RGB(x, y)) << x << "," << y;
    }
    // A file that cannot be opened: the error passes to the caller, the image stays.
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    EXPECT_ANY_THROW(io.MergeMetafile(tmp.File("none.emf"), 5, 5, 40, 40));
    EXPECT_TRUE(b.GetPixels_rs24RGB(10, 10) == photo.GetPixels_rs24RGB(10, 10));
}

// --- Bad files ----------------------------------------------------------------------------

TEST_F(Metafile, BadFilesFailCleanly) {
    const Bytes good =
        TEmfWriter(50, 40).Brush(1, kRed).Select(1).Poly16(86, {{1, 1}, {30, 1}, {1, 30}}).Finish();
    const size_t poly = good.size() - 20 - 24; // the polygon record (before the end record)
    struct Case {
        const char* Name;
        Bytes File;
    } cases[] = {
        {"no end record", TEmfWriter(50, 40).Brush(1, kRed).Finish(false)},
        {"record size beyond the file", Patched32(good, 88 + 4, 0x7FFFFFF0)},
        {"record size not a multiple of four", Patched32(good, 88 + 4, 22)},
        {"record size below eight", Patched32(good, 88 + 4, 4)},
        {"point count beyond the record", Patched32(good, poly + 24, 0x40000000)},
        {"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(good.size()) - 30)},
        {"zero frame", Patched32(Patched32(good, 32, 0), 36, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFuzzSeed("emf", std::string("bad ") + c.Name + ".emf", c.File);
        TImported im;
        Import(c.File, im);
        EXPECT_FALSE(im.Ok);
        EXPECT_TRUE(im.Aborting);
    }
}

// Without a player bound (neither the players nor their module's) the import is refused and
// the attached image left as it was.
TEST_F(Metafile, WithoutThePlayerTheImportFailsAndDrawsNothing) {
    UnregisterMetafilePlayer();
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(5, 4, TRSPixelFormat::rs24RGB));
    b.Fill(static_cast<double>(0x1E140A)); // red 10, green 20, blue 30
    TMemoryStream s;
    const Bytes f = TEmfWriter(50, 40).Brush(1, kRed).Select(1).Rectangle(0, 0, 50, 40).Finish();
    s.WriteBuffer(f.data(), static_cast<int64_t>(f.size()));
    s.SetPosition(0);
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    EXPECT_FALSE(io.ImportMetafile(s, -1, -1, false, clWhite, true));
    EXPECT_TRUE(io.Aborting());
    ASSERT_EQ(b.Width(), 5);
    ASSERT_EQ(b.Height(), 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_TRUE(b.GetPixels_rs24RGB(x, y) == (TRGB{30, 20, 10})) << x << "," << y;
    // Bound again by the one registration a program makes, the same file imports, and so
    // does a Windows metafile.
    RegisterMetafilePlayer();
    TImported im;
    Import(f, im);
    EXPECT_TRUE(im.Ok);
    EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(25, 20) == (TRGB{0, 0, 255}));
    TWmfWriter wmf(50, 40, 254);
    wmf.Pen(5, 0, 0).Select(0).Brush(0, kRed).Select(1).Rectangle(0, 0, 50, 40);
    TImported w;
    Import(wmf.Finish(), w);
    EXPECT_TRUE(w.Ok);
    ASSERT_EQ(w.Bitmap.Width(), 50);
    EXPECT_TRUE(w.Bitmap.GetPixels_rs24RGB(25, 20) == (TRGB{0, 0, 255}));
}

// A header asking for more pixels than the pixel budget allows fails before any raster is
// made; the limits of the settings bound it otherwise.
TEST_F(Metafile, HugeRasterIsRefused) {
    TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    g.SetMaxImageEMFSize(0);
    g.SetMaxImageEMFMatrixSize(0);
    SetImagePixelBudget(1 << 20);
    TImported im;
    Import(TEmfWriter(30000, 30000).Finish(), im);
    EXPECT_FALSE(im.Ok);
    EXPECT_TRUE(im.Aborting);
}

// --- Work bounds --------------------------------------------------------------------------

// Both players end a play whose drawing calls touch its picture far more often than any
// drawing does (gdi::PlayWorkLimit: a second of filling for each 100 million pixels, half a
// second for any picture); strokes are
// charged along their length, so a drawing of many long lines still plays. A 1000 x 1000
// picture of each kind. A play so ended is recorded as the work bound's refusal, with the
// picture and the pixels it may fill, not as damage.
TEST_F(Metafile, DrawingWorkIsBoundedByThePicture) {
    constexpr int16_t kSide = 1000;
    auto wmf = [&](int Triangles, int Lines) {
        TWmfWriter w(kSide, kSide);
        w.Brush(0, kRed).Select(0); // a solid brush
        for (int i = 0; i < Triangles; ++i)
            w.Rec(0x0324, {3, 0, 0, kSide, 0, 0, kSide}); // POLYGON: half the picture
        for (int i = 0; i < Lines; ++i)
            w.Rec(0x0325, {2, 0, i % 7, kSide - 1, kSide - 1 - i % 7}); // POLYLINE: a diagonal
        return w.Finish();
    };
    auto emf = [&](int Triangles, int Lines) {
        TEmfWriter w(kSide, kSide);
        w.Brush(1, kRed).Select(1);
        for (int i = 0; i < Triangles; ++i)
            w.Poly16(86, {{0, 0}, {kSide, 0}, {0, kSide}});
        for (int i = 0; i < Lines; ++i)
            w.Poly16(87, {{0, int16_t(i % 7)}, {kSide - 1, int16_t(kSide - 1 - i % 7)}});
        return w.Finish();
    };
    struct TCase {
        const char* Name;
        int Triangles, Lines;
        bool Plays;
    } cases[] = {
        {"60 triangles of half the picture", 60, 0, true},
        {"300 triangles of half the picture", 300, 0, false},
        {"5,000 lines across the picture", 0, 5000, true},
        {"40,000 lines across the picture", 0, 40000, false},
    };
    for (const TCase& c : cases) {
        for (const bool isWmf : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (isWmf ? " (WMF)" : " (EMF)"));
            TImported im;
            ClearPixelBudgetRefusal();
            Import(isWmf ? wmf(c.Triangles, c.Lines) : emf(c.Triangles, c.Lines), im);
            EXPECT_EQ(im.Ok, c.Plays);
            EXPECT_EQ(im.Aborting, !c.Plays);
            const TRSBoundRefusal refusal = LastBoundRefusal();
            EXPECT_EQ(refusal.Bound, c.Plays ? TRSReadBound::rbNone : TRSReadBound::rbWork);
            if (!c.Plays) {
                EXPECT_EQ(refusal.Width, kSide);
                EXPECT_EQ(refusal.Height, kSide);
                EXPECT_EQ(refusal.Figure, double(gdi::PlayWorkLimit(kSide, kSide)));
                EXPECT_EQ(BoundRefusalText(refusal),
                          "The drawing exceeds the work bound: a picture of 1000 x 1000 pixels may fill "
                          "125000000 pixels in its drawing, and this one asks for more");
            }
            ASSERT_EQ(im.Bitmap.Width(), kSide);
            if (c.Triangles > 0) { // drawn until the bound, or whole
                EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(100, 100) == kRedPx);
            }
        }
    }
}

// The canvas fills the outline of a pen wider than a pixel in bands of rows and walks the
// whole outline again for each band, so a figure of long edges across the picture costs its
// rows times its bands (a scribble of a thousand points across 2000 x 2000 pixels drew for a
// minute): such a stroke is charged so before it is drawn and the play ends at once, while
// the same figure with a one-pixel pen, a wide line through a thousand points of a curve and
// thousands of small outlined shapes play. 1000 x 1000 pictures.
TEST_F(Metafile, WideStrokesAreChargedByTheRowsOfTheirOutline) {
    constexpr int32_t kSide = 1000;
    auto polyline = [](const std::vector<std::pair<int16_t, int16_t>>& Pts) {
        Bytes b(16, 0); // the bounds, not read
        Put32(b, static_cast<uint32_t>(Pts.size()));
        for (auto [x, y] : Pts) {
            Put16(b, static_cast<uint16_t>(x));
            Put16(b, static_cast<uint16_t>(y));
        }
        return b;
    };
    std::vector<std::pair<int16_t, int16_t>> scribble, curve;
    uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        scribble.emplace_back(int16_t(50 + (seed >> 8) % 900), int16_t(50 + (seed >> 20) % 900));
    }
    for (int i = 0; i < 1000; ++i)
        curve.emplace_back(int16_t(i), int16_t(500 + std::lround(300 * std::sin(i / 40.0))));
    auto picture = [&](int32_t PenWidth, const std::vector<std::pair<int16_t, int16_t>>& Pts) {
        TEmfWriter w(kSide, kSide);
        w.Pen(1, 0, PenWidth, kRed).Select(1).Raw(87, polyline(Pts)); // POLYLINE16
        return w.Finish();
    };
    TEmfWriter small(kSide, kSide);
    small.Pen(1, 0, 2, kBlue).Select(1).Brush(2, kRed).Select(2);
    for (int i = 0; i < 10000; ++i) {
        const auto x = int16_t(i % 100 * 10), y = int16_t(i / 100 * 10);
        small.Poly16(86, {{x, y}, {int16_t(x + 8), y}, {x, int16_t(y + 8)}});
    }
    struct TCase {
        const char* Name;
        Bytes File;
        bool Plays;
        int32_t X, Y; // a pixel drawn when it plays
    } cases[] = {
        {"a scribble of 300 points, pen of 2 pixels", picture(2, scribble), false, 0, 0},
        {"the scribble with a pen of a pixel", picture(1, scribble), true, scribble[0].first,
         scribble[0].second},
        {"a curve through 1,000 points, pen of 2 pixels", picture(2, curve), true, 40, curve[40].second},
        {"10,000 outlined triangles, pen of 2 pixels", small.Finish(), true, 992, 992},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto start = std::chrono::steady_clock::now();
        TImported im;
        Import(c.File, im);
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::seconds(60)); // a slow sanitizer build
        EXPECT_EQ(im.Ok, c.Plays);
        EXPECT_EQ(im.Aborting, !c.Plays);
        ASSERT_EQ(im.Bitmap.Width(), kSide);
        if (c.Plays) {
            EXPECT_FALSE(im.Bitmap.GetPixels_rs24RGB(c.X, c.Y) == kWhitePx);
        }
    }
}

// The hostile set's half-frame triangles: 40,000 of them over an 8000 x 8000 picture, each
// filled and outlined (the Windows metafile's default pen is wider than a pixel there). The
// play stops after a few, before it draws the next, and the import fails cleanly; it took 2 to
// 11 seconds in a release build.
TEST_F(Metafile, HalfFrameTrianglesEndWithinTheBound) {
    constexpr int16_t kSide = 8000;
    TWmfWriter w(kSide, kSide, 96);
    TEmfWriter e(kSide, kSide);
    w.Brush(0, kRed).Select(0);
    e.Brush(1, kRed).Select(1);
    for (int i = 0; i < 40000; ++i) {
        w.Rec(0x0324, {3, 0, 0, kSide, 0, 0, kSide}); // POLYGON
        e.Poly16(86, {{0, 0}, {kSide, 0}, {0, kSide}});
    }
    const struct {
        const char* Name;
        Bytes File;
    } cases[] = {{"WMF", w.Finish()}, {"EMF", e.Finish()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto start = std::chrono::steady_clock::now();
        TImported im;
        Import(c.File, im);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took, 60); // a slow sanitizer build
        EXPECT_FALSE(im.Ok);
        EXPECT_TRUE(im.Aborting);
        std::cout << "[ figure ] 40,000 half-frame triangles, " << c.Name << ": refused in " << took
                  << " s\n";
    }
}

// A started drawing device over a white Width x Height target of 32-bit pixels.
struct TStartedDevice {
    TRSBitmap Target;
    std::unique_ptr<gdi::TGdiDevice> Device;
    TStartedDevice(int32_t Width, int32_t Height) {
        Target.SetLocation(TRSLocation::rsTBitmap);
        if (!Target.Allocate(Width, Height, TRSPixelFormat::rs32RGB))
            return;
        Target.Fill(TRGBA{255, 255, 255, 255});
        Device = std::make_unique<gdi::TGdiDevice>(Target, gdi::TGdiXForm{}, 1, 1);
        if (!Device->Start())
            Device.reset();
    }
};

// Clipping to a path makes a mask over the path's box, and a clip combined with a mask makes
// another: a pass over the box each, charged before it is made like any drawing call (they
// were not charged, so thousands of paths over a large picture, or one path intersected
// thousands of times, ran for minutes without a drawing call to stop them). A device whose
// work allows one path over the whole picture and little more: the clip that would pass the
// bound leaves the region as it was, the play's work is spent and a fill inside the first
// clip draws nothing.
TEST_F(Metafile, ClipMasksAreChargedBeforeTheyAreMade) {
    constexpr int32_t kSide = 1000;
    const std::vector<gdi::TGdiFigure> upper{{{{0, 0}, {kSide, 0}, {0, kSide}}, true}};
    const std::vector<gdi::TGdiFigure> lower{{{{kSide, 0}, {kSide, kSide}, {0, kSide}}, true}};
    struct TCase {
        const char* Name;
        std::function<void(gdi::TGdiDevice&, gdi::TGdiDC&)> Next;
        TPoint Probe; // a pixel the next clip would add to or take from the region
    } cases[] = {
        {"a second path joined",
         [&](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.SelectClipPath(DC, lower, gdi::kRgnOr); },
         {900, 900}},
        {"rectangles joined",
         [](gdi::TGdiDevice& D, gdi::TGdiDC& DC) {
             D.SelectClip(DC, {{500, 500, kSide, kSide}, {0, 900, 50, kSide}}, gdi::kRgnOr);
         },
         {900, 900}},
        {"a rectangle excluded",
         [](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.ClipRect(DC, 50, 50, 200, 200, gdi::kRgnDiff); },
         {100, 100}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStartedDevice on(kSide, kSide);
        ASSERT_NE(on.Device, nullptr);
        gdi::TGdiDevice& device = *on.Device;
        TRSBitmap& target = on.Target;
        device.SetWorkLimit(int64_t{9} * kSide * kSide / 8); // one path's pass and an eighth
        gdi::TGdiDC dc;
        dc.Brush.Color = kRed;
        dc.Pen.Style = gdi::kPenNull;
        EXPECT_TRUE(device.SelectClipPath(dc, upper, gdi::kRgnCopy));
        EXPECT_FALSE(device.WorkSpent());
        const bool had = dc.Clip.Contains(c.Probe.X, c.Probe.Y);
        c.Next(device, dc);
        EXPECT_TRUE(device.WorkSpent());
        EXPECT_EQ(dc.Clip.Contains(c.Probe.X, c.Probe.Y), had);
        EXPECT_TRUE(dc.Clip.Contains(10, 10));
        device.Draw(dc, upper, true, false);
        device.Finish();
        const TRGBA& drawn = static_cast<const TRGBA*>(target.GetScanLine(10))[10];
        EXPECT_EQ(drawn.r, 255);
        EXPECT_EQ(drawn.g, 255);
        EXPECT_EQ(drawn.b, 255);
    }
}

// Combining rectangles is work too: two regions of 512 rectangles meet in a quarter of a
// million steps, and a file of such clips (8 KB a record) drew nothing and was not charged,
// so only the play's processor time stopped it. Each step is charged before it is done: a
// device with a little work does a few such combinations, then its work is spent and the
// clip stays as it was.
TEST_F(Metafile, RectangleClipsAreChargedStepByStep) {
    // 512 columns a pixel wide, one pixel apart.
    std::vector<TDRect> columns;
    for (int i = 0; i < 512; ++i)
        columns.push_back({2.0 * i, 0, 2.0 * i + 1, 100});
    struct TCase {
        const char* Name;
        std::function<void(gdi::TGdiDevice&, gdi::TGdiDC&)> Clip;
    } cases[] = {
        {"512 rectangles selected",
         [&](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.SelectClip(DC, columns, gdi::kRgnCopy); }},
        {"512 rectangles intersected with 512",
         [&](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.SelectClip(DC, columns, gdi::kRgnAnd); }},
        {"a rectangle excluded from 512",
         [](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.ClipRect(DC, 0, 0, 1, 1, gdi::kRgnDiff); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStartedDevice on(1024, 100);
        ASSERT_NE(on.Device, nullptr);
        gdi::TGdiDevice& device = *on.Device;
        gdi::TGdiDC dc;
        ASSERT_TRUE(device.SelectClip(dc, columns, gdi::kRgnCopy));
        device.SetWorkLimit(4'000'000);
        int done = 0;
        std::vector<TRect> before;
        for (; done < 10'000 && !device.WorkSpent(); ++done) {
            before = dc.Clip.Rects();
            c.Clip(device, dc);
        }
        EXPECT_TRUE(device.WorkSpent());
        EXPECT_GE(done, 2);
        EXPECT_TRUE(dc.Clip.Rects() == before);
        device.Finish();
    }
}

// An intersection of a mask with rectangles keeps the mask and takes it in the rectangles
// left (no new mask, no pass over the picture), and masks made one after another in the
// blocks earlier ones let go hold their own pixels only. Each step names the pixels inside
// after it; the target is 100 x 100.
TEST_F(Metafile, ClipMasksCombineAndFollowOneAnother) {
    using TFigures = std::vector<gdi::TGdiFigure>;
    const TFigures upper{{{{0, 0}, {100, 0}, {0, 100}}, true}};     // x + y < 100
    const TFigures lower{{{{100, 0}, {100, 100}, {0, 100}}, true}}; // x + y >= 100
    const TFigures small{{{{0, 0}, {20, 0}, {0, 20}}, true}};
    struct TStep {
        std::function<void(gdi::TGdiDevice&, gdi::TGdiDC&)> Clip;
        std::vector<TPoint> In, Out;
    };
    const struct {
        const char* Name;
        bool OneMask; // the first step's mask all through
        std::vector<TStep> Steps;
    } cases[] = {
        {"a mask intersected with rectangles",
         true,
         {{[&](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.SelectClipPath(DC, upper, gdi::kRgnCopy); },
           {{10, 10}, {60, 10}},
           {{90, 90}}},
          {[](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.ClipRect(DC, 0, 0, 50, 100, gdi::kRgnAnd); },
           {{10, 10}, {40, 50}},
           {{60, 10}, {40, 70}, {90, 90}}},
          {[](gdi::TGdiDevice& D, gdi::TGdiDC& DC) {
               D.SelectClip(DC, {{0, 0, 20, 20}, {30, 0, 50, 20}}, gdi::kRgnAnd);
           },
           {{10, 10}, {40, 10}},
           {{25, 10}, {10, 30}, {40, 50}}},
          {[](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.OffsetClip(DC, 5, 0); },
           {{15, 10}, {45, 10}},
           {{3, 10}, {28, 10}}}}},
        {"masks one after another",
         false,
         {{[&](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.SelectClipPath(DC, upper, gdi::kRgnCopy); },
           {{10, 10}},
           {{90, 90}}},
          {[&](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.SelectClipPath(DC, lower, gdi::kRgnCopy); },
           {{90, 90}},
           {{10, 10}, {60, 10}}},
          {[&](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.SelectClipPath(DC, small, gdi::kRgnCopy); },
           {{5, 5}},
           {{30, 5}, {90, 90}, {10, 80}}},
          {[&](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.SelectClipPath(DC, lower, gdi::kRgnOr); },
           {{5, 5}, {90, 90}},
           {{30, 5}, {50, 40}}},
          {[&](gdi::TGdiDevice& D, gdi::TGdiDC& DC) { D.SelectClipPath(DC, upper, gdi::kRgnXor); },
           {{30, 5}, {90, 90}},
           {{5, 5}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TStartedDevice on(100, 100);
        ASSERT_NE(on.Device, nullptr);
        gdi::TGdiDevice& device = *on.Device;
        gdi::TGdiDC dc;
        const gdi::TGdiMask* first = nullptr;
        for (size_t i = 0; i < c.Steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const TStep& s = c.Steps[i];
            s.Clip(device, dc);
            ASSERT_NE(dc.Clip.Mask(), nullptr);
            if (i == 0) {
                first = dc.Clip.Mask();
            } else if (c.OneMask) {
                EXPECT_EQ(dc.Clip.Mask(), first);
            }
            for (const TPoint& p : s.In)
                EXPECT_TRUE(dc.Clip.Contains(p.X, p.Y)) << p.X << "," << p.Y;
            for (const TPoint& p : s.Out)
                EXPECT_FALSE(dc.Clip.Contains(p.X, p.Y)) << p.X << "," << p.Y;
        }
        EXPECT_FALSE(device.WorkSpent());
        device.Finish();
    }
}

// A file of clip paths alone ends at the work bound, cleanly and with nothing more drawn,
// while a few of them and the fill after them play. 1000 x 1000 pictures.
TEST_F(Metafile, ClipPathsEndAtTheWorkBound) {
    constexpr int16_t kSide = 1000;
    auto file = [&](int Paths) {
        TEmfWriter w(kSide, kSide);
        w.Brush(1, kRed).Select(1).Select(kNullPen);
        for (int i = 0; i < Paths; ++i)
            w.Rec(59, {}).Poly16(86, {{0, 0}, {kSide, 0}, {0, kSide}}).Rec(60, {}).Rec(67, {5});
        return w.Rectangle(0, 0, kSide, kSide).Finish();
    };
    const struct {
        const char* Name;
        int Paths;
        bool Plays;
    } cases[] = {{"10 paths and a fill", 10, true}, {"400 paths and a fill", 400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TImported im;
        Import(file(c.Paths), im);
        EXPECT_EQ(im.Ok, c.Plays);
        EXPECT_EQ(im.Aborting, !c.Plays);
        ASSERT_EQ(im.Bitmap.Width(), kSide);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(100, 100) == (c.Plays ? kRedPx : kWhitePx));
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(900, 900) == kWhitePx); // outside the clip
    }
}

// A file's clip offsets add up: a few move the clip as they say, and many, each within what a
// record may ask, move it off the picture without its coordinates overflowing (the sanitizer
// build stops at a signed overflow), for a region of rectangles and for one with a mask.
TEST_F(Metafile, ClipOffsetsAddUpWithoutOverflowing) {
    const std::vector<gdi::TGdiFigure> triangle{{{{0, 0}, {50, 0}, {0, 50}}, true}};
    const struct {
        const char* Name;
        bool Mask;
    } cases[] = {{"rectangles", false}, {"a mask", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSBitmap target;
        target.SetLocation(TRSLocation::rsTBitmap);
        ASSERT_TRUE(target.Allocate(100, 100, TRSPixelFormat::rs32RGB));
        gdi::TGdiDevice device(target, gdi::TGdiXForm{}, 1, 1);
        ASSERT_TRUE(device.Start());
        gdi::TGdiDC dc;
        if (c.Mask)
            ASSERT_TRUE(device.SelectClipPath(dc, triangle, gdi::kRgnCopy));
        else
            device.ClipRect(dc, 0, 0, 50, 50, gdi::kRgnAnd);
        device.OffsetClip(dc, 10, 10);
        EXPECT_TRUE(dc.Clip.Contains(15, 15));
        EXPECT_FALSE(dc.Clip.Contains(5, 5));
        for (int i = 0; i < 5; ++i)
            device.OffsetClip(dc, 9e8, -9e8);
        EXPECT_FALSE(dc.Clip.Contains(15, 15));
        for (int i = 0; i < 10; ++i)
            device.OffsetClip(dc, -9e8, 9e8);
        EXPECT_FALSE(dc.Clip.Contains(15, 15));
        device.Finish();
    }
}

// A picture played by the players' module (a converting program's player) is held once: the
// module draws on the image's own rows, in either row order, and the image's 32-bit rows
// become its 24-bit ones in the same block. A 6000 x 6000 picture delivered as 24-bit colour
// (with its transparency, as the load dispatch imports it, or without) grew the process by
// over three times what it delivers (440 MiB: the module's copy of the picture, then a copy
// for each change of format and one into the image); the growth now stays within the 32-bit
// rows drawn and 24 MiB for the module's start and the players' own tables (about 5 MiB
// measured): the alpha channel (34 MiB) is made once the rows are 24-bit (it was made, and held
// through the play, by the background's fill: 176 MiB for the picture with transparency). The top left
// quarter is red and nothing else, so a picture drawn upside down is seen.
TEST_F(Metafile, APicturePlayedByThePlayersModuleIsHeldOnce) {
    constexpr int32_t kSide = 6000;
    struct TCase {
        const char* Name;
        bool Wmf;
        bool WithAlpha;
        TRSBitmapOrigin Origin;
    } cases[] = {
        {"EMF with transparency, rows bottom first", false, true, TRSBitmapOrigin::rsboBOTTOMLEFT},
        {"WMF, rows top first", true, false, TRSBitmapOrigin::rsboTOPLEFT},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes file = c.Wmf ? TWmfWriter(kSide, kSide)
                                       .Brush(0, kRed)
                                       .Select(0)
                                       .Rectangle(0, 0, kSide / 2, kSide / 2)
                                       .Finish()
                                 : TEmfWriter(kSide, kSide)
                                       .Brush(1, kRed)
                                       .Select(1)
                                       .Rectangle(0, 0, kSide / 2, kSide / 2)
                                       .Finish();
        const int64_t delivered = int64_t{kSide} * kSide * (c.WithAlpha ? 4 : 3);
        const int64_t rows = int64_t{kSide} * kSide * 4;
        const int64_t bound = rows + SanitizerShadow(rows) + (int64_t{24} << 20);
        const ChildOutcome o = RunInChild(
            [&] {
                SetMetafilePlayer(PlayMetafileThroughModule);
                TImported im;
                im.Bitmap.SetOrigin(c.Origin);
                Import(file, im, -1, -1, c.WithAlpha);
                int code = 0;
                if (!im.Ok || im.Bitmap.Width() != kSide || im.Bitmap.Height() != kSide ||
                    im.Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB)
                    return 1;
                if (!(im.Bitmap.GetPixels_rs24RGB(kSide / 4, kSide / 4) == kRedPx))
                    code |= 2;
                if (im.Bitmap.GetPixels_rs24RGB(kSide / 4, 3 * kSide / 4) == kRedPx ||
                    im.Bitmap.GetPixels_rs24RGB(3 * kSide / 4, kSide / 4) == kRedPx)
                    code |= 4;
                if (c.WithAlpha != im.Bitmap.HasAlphaChannel(false))
                    code |= 8;
                return code;
            },
            4 * bound);
        ASSERT_TRUE(o.Exited) << "killed by signal " << o.Signal;
        EXPECT_EQ(o.ExitCode, 0) << (o.ExitCode == kRssCapExit
                                         ? "grew past four times its bound"
                                         : "1 import, 2 red quarter, 4 red elsewhere, 8 alpha");
        EXPECT_LE(o.PeakGrowth, bound) << "delivered " << delivered;
        std::cout << "[ figure ] " << c.Name << ": grew " << (o.PeakGrowth >> 20) << " MiB for "
                  << (delivered >> 20) << " MiB delivered\n";
    }
}

// States saved without end: the enhanced player keeps the first 1,024 and plays on; the
// Windows one ends the play once the interpreter would hold more than its blocks allow (it
// looks every block it frees up among all it holds). Either ends in a moment.
TEST_F(Metafile, StatesSavedWithoutEndEndInAMoment) {
    TWmfWriter w(100, 100);
    TEmfWriter e(100, 100);
    w.Brush(0, kRed).Select(0); // a solid brush
    e.Brush(1, kRed).Select(1);
    for (int i = 0; i < 100000; ++i) {
        w.Rec(0x001E, {}); // SAVEDC
        e.Rec(33, {});
    }
    w.Rectangle(0, 0, 100, 100);
    e.Rectangle(0, 0, 100, 100);
    const struct {
        const char* Name;
        Bytes File;
        bool Plays;
    } cases[] = {{"WMF", w.Finish(), false}, {"EMF", e.Finish(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto start = std::chrono::steady_clock::now();
        TImported im;
        Import(c.File, im);
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::seconds(60)); // a slow sanitizer build
        EXPECT_EQ(im.Ok, c.Plays);
        EXPECT_EQ(im.Aborting, !c.Plays);
        if (c.Plays) {
            EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(50, 50) == kRedPx);
        }
    }
}

} // namespace metafile_test
} // namespace rs
