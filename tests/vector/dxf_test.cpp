// DXF import: the fitting of the drawing's extent, the three entity kinds and their corners,
// what is not imported (other sections, other entities), entities that lack codes, values
// that are no numbers, impossible extents and coordinates, carriage returns, a German
// locale, drawings written by ezdxf (R12 and R2000), and the image view opening a drawing as
// layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "file_util.h"
#include "fuzz_seeds.h"
#include "required_tool.h"
#include "rsvect.h"
#include "rsvectextended.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "vect_test_util.h"

namespace rs::test::vectdxf_test {

using enum TRSVObjectKind;

// Feeds DXF text to the vector view's importer and checks the objects that come out. Dxf turns
// code and value pairs into text, and Header, Line and Entities build sections from it that the
// tests join into a drawing. Import runs such a text through a view of its own, so one call leaves
// no objects behind for the next. The expected corners for the extent (0, 0)-(127, 63) on a 256 x
// 128 image follow one mapping: x becomes 2x and y becomes 126 - 2y, because y points up in a
// drawing and down in the image. The last test goes through files on disk instead, written by a
// Python script and opened by name.
class VectDxf : public CodecsStarted {
  protected:
    void SetUp() override {
        RegisterVectorEditorUnit();
        CodecsStarted::SetUp();
    }
};

// Pairs written one per line: "code\nvalue\n".
std::string Dxf(std::initializer_list<std::pair<int, const char*>> Pairs) {
    std::string s;
    for (const auto& [c, v] : Pairs)
        s += std::to_string(c) + "\n" + v + "\n";
    return s;
}

// The values are strings, so a test can pass fractions or an extent that makes no sense. The
// minimum comes before the maximum here; a test of the other order has to write its pairs itself.
std::string Header(const char* MinX, const char* MinY, const char* MaxX, const char* MaxY) {
    return Dxf({{0, "SECTION"},
                {2, "HEADER"},
                {9, "$EXTMIN"},
                {10, MinX},
                {20, MinY},
                {30, "0"},
                {9, "$EXTMAX"},
                {10, MaxX},
                {20, MaxY},
                {30, "0"},
                {0, "ENDSEC"}});
}

// Codes 10 and 20 hold the start, 11 and 21 the end. Coordinates stay text so that "x", "nan" or
// "1e300" reach the importer unchanged.
std::string Line(const char* x1, const char* y1, const char* x2, const char* y2) {
    return Dxf({{0, "LINE"}, {8, "0"}, {10, x1}, {20, y1}, {30, "0"}, {11, x2}, {21, y2}, {31, "0"}});
}

// Body must consist of whole pairs, since one odd line would shift codes and values in all that
// follows, the closing ENDSEC and EOF included.
std::string Entities(const std::string& Body) {
    return Dxf({{0, "SECTION"}, {2, "ENTITIES"}}) + Body + Dxf({{0, "ENDSEC"}, {0, "EOF"}});
}

struct TImported {
    // A false Ok does not mean that Objects is empty: entities read before the failure are still
    // listed.
    bool Ok = false;
    std::vector<TRSVObject> Objects;
};

// The default size matches the extent (0, 0)-(127, 63) at a scale of 2. Objects are returned in
// the store's order, which the tests compare by index.
TImported Import(const std::string& Text, int32_t W = 256, int32_t H = 128) {
    auto V = WhiteVectView(W, H);
    TMemoryStream M;
    M.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
    // Writing leaves the position at the end, so without this the import would start behind the
    // text.
    M.SetPosition(0);
    TImported R;
    R.Ok = V->ImportDXFStream(M);
    for (int32_t h : V->Objects().Objects())
        R.Objects.push_back(V->Objects().GetObjRecord(h));
    return R;
}

// Keeps the stored order of the corners, so a line's direction is compared too: x1 may be greater
// than x2, and y1 greater than y2.
TRect Corners(const TRSVObject& O) {
    return TRect{O.x1, O.y1, O.x2, O.y2};
}

TEST_F(VectDxf, LinesCirclesAndArcsAreFittedAndTurned) {
    const TImported R = Import(
        Header("0", "0", "127", "63") +
        Entities(Line("0", "0", "127", "63") + Dxf({{0, "CIRCLE"}, {10, "64"}, {20, "32"}, {40, "10"}}) +
                 Dxf({{0, "ARC"}, {10, "30"}, {20, "30"}, {40, "15"}, {50, "0"}, {51, "90"}})));
    ASSERT_TRUE(R.Ok);
    // Stops the test here if the count is wrong, as the indexing below would run past the vector.
    ASSERT_EQ(R.Objects.size(), 3u);
    // s = min(128 / 64, 256 / 128) = 2, t = 128 - 126 = 2.
    EXPECT_EQ(R.Objects[0].Kind, rskLINE);
    EXPECT_EQ(Corners(R.Objects[0]), (TRect{0, 126, 254, 0}));
    EXPECT_EQ(R.Objects[0].PenWidth, 1);
    EXPECT_EQ(R.Objects[0].EndShape, TRSVArrowShape::rssNone);
    EXPECT_EQ(R.Objects[1].Kind, rskELLIPSE);
    const TRSVObject& C = R.Objects[1];
    // The corners are sorted first because their order does not matter for a circle. Centre (64,
    // 32) and radius 10 give x from 54 to 74, so 108 to 148, and y from 22 to 42, so 126 - 84 = 42
    // to 126 - 44 = 82.
    EXPECT_EQ((TRect{std::min(C.x1, C.x2), std::min(C.y1, C.y2), std::max(C.x1, C.x2), std::max(C.y1, C.y2)}),
              (TRect{108, 42, 148, 82}));
    const TRSVObject& A = R.Objects[2];
    EXPECT_EQ(A.Kind, rskARC);
    EXPECT_EQ((TRect{std::min(A.x1, A.x2), std::min(A.y1, A.y2), std::max(A.x1, A.x2), std::max(A.y1, A.y2)}),
              (TRect{30, 36, 90, 96}));
    // Turning the y axis over mirrors the angles, as a becomes 360 - a degrees: the start 0
    // becomes 360 (2 pi) and the end 90 becomes 270 (1.5 pi).
    EXPECT_DOUBLE_EQ(A.a1, 2 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(A.a2, 1.5 * std::numbers::pi);
}

// Each case runs twice, with plain line feeds and with CRLF. In the "no number" case the second
// line fails the import but the first one stays; in "truncated" the last code has no value, and
// the line is still made with 0 for what it lacks. Huge coordinates are held at the int32_t limits
// instead of overflowing.
TEST_F(VectDxf, WhatIsReadAndWhatIsLeft) {
    struct Case {
        const char* Name;
        std::string Text;
        bool Ok;
        std::vector<TRect> Lines; // corners of the line objects expected, in order
    };
    const std::string Extent = Header("0", "0", "127", "63");
    const Case Cases[] = {
        // Without an extent the drawing is fitted as (0, 0)-(1000, 1000): s = 128 / 1001.
        {"no extent", Entities(Line("0", "0", "1000", "1000")), true, {{0, 127, 127, 0}}},
        // $EXTMAX before $EXTMIN scales with the first minimum (0, 0).
        {"max first",
         Dxf({{0, "SECTION"},
              {2, "HEADER"},
              {9, "$EXTMAX"},
              {10, "127"},
              {20, "63"},
              {9, "$EXTMIN"},
              {10, "10"},
              {20, "0"},
              {0, "ENDSEC"}}) +
             Entities(Line("10", "0", "137", "63")),
         true,
         {{0, 126, 254, 0}}},
        {"blocks and other entities",
         Extent + Dxf({{0, "SECTION"}, {2, "BLOCKS"}}) + Line("0", "0", "1", "1") + Dxf({{0, "ENDSEC"}}) +
             Entities(
                 Dxf({{0, "POLYLINE"}, {10, "0"}, {20, "0"}, {0, "TEXT"}, {1, "hi"}, {10, "5"}, {20, "5"}})),
         true,
         {}},
        {"before any section", Line("0", "0", "1", "1"), true, {}},
        // A line without its end takes 0 and leaves the next line whole.
        {"missing codes",
         Extent + Entities(Dxf({{0, "LINE"}, {10, "127"}, {20, "63"}}) + Line("0", "63", "127", "0")),
         true,
         {{254, 0, 0, 126}, {0, 0, 254, 126}}},
        {"no number",
         Extent + Entities(Line("0", "0", "1", "1") + Line("0", "x", "1", "1")),
         false,
         {{0, 126, 2, 124}}},
        {"not finite", Extent + Entities(Line("0", "0", "1", "nan")), false, {}},
        {"group code no integer",
         Extent +
             Entities(Dxf({{0, "LINE"}}) + "1x\n5\n" + Dxf({{10, "1"}, {20, "1"}, {11, "2"}, {21, "2"}})),
         true,
         {{2, 124, 4, 122}}},
        {"leading blanks and a plus sign",
         Extent + Entities("  0\nLINE\n 10\n+1.5e0\n20\n1\n11\n2\n21\n 2 \n"),
         true,
         {{3, 124, 4, 122}}},
        // An extent without width or height keeps the default one.
        {"extent of width -1",
         Header("5", "0", "4", "63") + Entities(Line("0", "0", "1000", "1000")),
         true,
         {{0, 127, 127, 0}}},
        {"huge coordinates",
         Extent + Entities(Line("-1e300", "1e300", "1e300", "-1e300")),
         true,
         {{INT32_MIN, 128 - INT32_MAX - 2, INT32_MAX, INT32_MAX}}},
        {"truncated", Extent + "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n20", true, {{2, 126, 0, 126}}},
    };
    for (const Case& c : Cases) {
        std::string Seed = c.Name;
        std::replace(Seed.begin(), Seed.end(), ' ', '-');
        std::vector<uint8_t> Bytes{255, 127}; // a 256 x 128 image
        Bytes.insert(Bytes.end(), c.Text.begin(), c.Text.end());
        // Written before the checks, so a case that fails below still leaves its seed.
        WriteFuzzSeed("vect_dxf", Seed, Bytes);
        const TImported R = Import(c.Text);
        EXPECT_EQ(R.Ok, c.Ok) << c.Name;
        // Has to end the test on a mismatch, since the loop below indexes both vectors by the
        // expected count.
        ASSERT_EQ(R.Objects.size(), c.Lines.size()) << c.Name;
        for (size_t i = 0; i < c.Lines.size(); ++i)
            EXPECT_EQ(Corners(R.Objects[i]), c.Lines[i]) << c.Name << " " << i;
        // Carriage returns change nothing.
        std::string Crlf;
        for (char ch : c.Text)
            Crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        const TImported Q = Import(Crlf);
        EXPECT_EQ(Q.Ok, c.Ok) << c.Name << " CRLF";
        ASSERT_EQ(Q.Objects.size(), c.Lines.size()) << c.Name << " CRLF";
        for (size_t i = 0; i < c.Lines.size(); ++i)
            EXPECT_EQ(Corners(Q.Objects[i]), c.Lines[i]) << c.Name << " CRLF " << i;
    }
}

TEST_F(VectDxf, NumbersReadTheSameUnderAGermanLocale) {
    // The fractions matter: German writes a decimal comma, so a parser that obeys the locale would
    // stop at the point and read 127.5 as 127.
    const std::string Text =
        Header("0", "0", "127.5", "63.5") + Entities(Line("0.5", "0.25", "127.5", "63.5"));
    const TImported Before = Import(Text);
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string Was = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        FAIL() << NotInstalled("the locale de_DE.UTF-8", "locales-all");
    const TImported Under = Import(Text);
    // Read before the old locale is put back, and the checks wait until after that, so a failing
    // ASSERT cannot leave the German locale set for later tests.
    const std::string Now = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, Was.c_str());
    EXPECT_EQ(Now.find("de_DE"), 0u); // the import left the locale alone
    ASSERT_TRUE(Under.Ok);
    ASSERT_EQ(Under.Objects.size(), 1u);
    EXPECT_EQ(Corners(Under.Objects[0]), Corners(Before.Objects[0]));
}

// A drawing written by ezdxf in the given version: LINE, CIRCLE and ARC in ENTITIES and in a
// block, plus a polyline and a text, with the extent (0, 0)-(127, 63).
std::string WriteWithEzdxf(const std::string& Dir, const char* Version) {
    std::string py;
    // EXPECT instead of ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_TRUE(FoundPython("ezdxf", py));
    const std::string file = Dir + "/drawing_" + Version + ".dxf";
    const char* script = R"(
import sys, ezdxf
doc = ezdxf.new(sys.argv[2])
# The writer copies the model space's extent into $EXTMIN and $EXTMAX.
doc.modelspace().dxf.extmin = (0, 0, 0)
doc.modelspace().dxf.extmax = (127, 63, 0)
blk = doc.blocks.new(name='PART')
for space in (blk, doc.modelspace()):
    space.add_line((0, 0), (127, 63))
    space.add_circle((64, 32), 10)
    space.add_arc((30, 30), 15, 0, 90)
msp = doc.modelspace()
msp.add_polyline2d([(0, 0), (10, 10), (20, 0)])
msp.add_text('words')
doc.saveas(sys.argv[1])
)";
    // With -c Python puts "-c" itself in sys.argv[0], so the file is sys.argv[1] and the version
    // sys.argv[2].
    EXPECT_EQ(RunTool({py, "-c", script, file, Version}, Dir + "/ezdxf.out", Dir + "/ezdxf.err"), 0);
    return file;
}

// The script draws the same line, circle and arc in the block PART and in the model space, so a
// count of 3 shows that the block, the polyline and the text add nothing.
TEST_F(VectDxf, DrawingsWrittenByEzdxfImportTheirEntitiesOnly) {
    TempDir Dir;
    for (const char* Version : {"R12", "R2000"}) {
        const std::string File = WriteWithEzdxf(Dir.Path(), Version);
        {
            TMemoryStream M;
            M.LoadFromFile(File);
            const auto* p = static_cast<const uint8_t*>(M.Memory());
            std::vector<uint8_t> Seed{255, 127};
            // The same two size bytes as in the hand-written seeds go in front of the file's own
            // bytes.
            Seed.insert(Seed.end(), p, p + M.Size());
            WriteFuzzSeed("vect_dxf", std::string("ezdxf-") + Version, Seed);
        }
        auto V = WhiteVectView(256, 128);
        ASSERT_TRUE(V->ImportDXF(File)) << Version;
        TRSVObjectStore& S = V->Objects();
        ASSERT_EQ(S.ObjectsCount(), 3) << Version;
        EXPECT_EQ(S.GetObjKind(S.GetObjFromIndex(0)), rskLINE);
        EXPECT_EQ(Corners(S.GetObjRecord(S.GetObjFromIndex(0))), (TRect{0, 126, 254, 0})) << Version;
        EXPECT_EQ(S.GetObjKind(S.GetObjFromIndex(1)), rskELLIPSE);
        EXPECT_EQ(S.GetObjKind(S.GetObjFromIndex(2)), rskARC);

        // The image view opens it as layers on a white image of its window's size.
        auto Plain = OffscreenView<TRastrumView>(256, 128);
        EXPECT_EQ(Plain->LayersImport(File, nullptr, 0, false), 3) << Version;
        // One more than the import returned: layer 0 is the background, and the imported entities
        // start at layer 1.
        EXPECT_EQ(Plain->LayersCount(), 4);
        EXPECT_EQ(Plain->RSBitmap()->Width(), 256);
        EXPECT_EQ(Plain->RSBitmap()->Height(), 128);
        EXPECT_EQ(static_cast<uint8_t*>(Plain->RSBitmap()->GetScanLine(5))[5], 255);
        EXPECT_EQ(Plain->GetLayer(1)->Kind(), TRSLayerKind::rslkLine);
        EXPECT_EQ(Plain->GetLayer(2)->Kind(), TRSLayerKind::rslkShape);
        // The arc arrives as a polyline layer, while the circle above becomes a shape.
        EXPECT_EQ(Plain->GetLayer(3)->Kind(), TRSLayerKind::rslkPolyline);
    }
    auto V = WhiteVectView(256, 128);
    // A file that does not exist has to give false, not an exception.
    EXPECT_FALSE(V->ImportDXF(Dir.File("missing.dxf")));
}

} // namespace rs::test::vectdxf_test
