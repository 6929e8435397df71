// Chain codes and object separation: the code reduction, the point lists of small masks traced
// by hand, the object rectangles of small scenes in every pixel format (objects touching the
// border, one pixel, all object, nested and overlapping objects), the bucketed merge against
// the plain list walk it replaces, and many objects at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "proc_test_util.h"
#include "required_tool.h"
#include "rschains.h"
#include "rsmask.h"
#include "rsxbitmaps.h"
#include "tool_runner.h"

namespace rs {
namespace chains_test {

using enum TRSPixelFormat;

constexpr TPoint kSep{kChainSeparator, kChainSeparator};

std::string Codes(const TRSChainCode& c) {
    return std::string(c.code(), static_cast<size_t>(c.alength()));
}

using test::Rgb;

// A scene: a W x H white page with black rectangles (inclusive).
struct TScene {
    int32_t W, H;
    std::vector<TRect> Objects;
};

bool InScene(const TScene& S, int32_t x, int32_t y) {
    for (const TRect& r : S.Objects)
        if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom)
            return true;
    return false;
}

// The scene drawn in format F: objects black (rs8g 40, rs24RGB dark red), background white
// (rs8g 230, rs24RGB a light grey-blue, as a scan's paper).
std::unique_ptr<TRSBitmap> Draw(const TScene& S, TRSPixelFormat F) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(S.W, S.H, F);
    for (int32_t y = 0; y < S.H; ++y) {
        auto* row = static_cast<uint8_t*>(b->GetScanLine(y));
        for (int32_t x = 0; x < S.W; ++x) {
            const bool obj = InScene(S, x, y);
            switch (F) {
            case rs1g:
                if (!obj)
                    row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
                else
                    row[x >> 3] &= static_cast<uint8_t>(~(0x80u >> (x & 7)));
                break;
            case rs8g:
                row[x] = obj ? 40 : 230;
                break;
            default: { // rs24RGB and rs32RGB: b, g, r (, 255)
                const TRGB c = obj ? Rgb(90, 10, 10) : Rgb(235, 238, 245);
                const int32_t n = F == rs32RGB ? 4 : 3;
                row[x * n] = c.b;
                row[x * n + 1] = c.g;
                row[x * n + 2] = c.r;
                if (n == 4)
                    row[x * n + 3] = 255;
            }
            }
        }
    }
    return b;
}

std::optional<std::vector<TRect>> Separate(TRSBitmap& B, int32_t Quality, bool Merge,
                                           std::optional<std::pair<TRGB, TRGB>> Range = std::nullopt) {
    auto proc = TRastrumProc::CreateFromBitmap(&B);
    return Range ? proc->SeparateObjects(Quality, Merge, Range->first, Range->second)
                 : proc->SeparateObjects(Quality, Merge);
}

std::string Show(const std::vector<TRect>& v) {
    std::string s;
    for (const TRect& r : v)
        s += "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
             "," + std::to_string(r.Bottom) + ")";
    return s;
}

// ---------------------------------------------------------------------------
// TRSChainCode

TEST(ChainCode, AddKeepsTheStringTerminatedAndDoublesTheBuffer) {
    TRSChainCode c(1);
    EXPECT_EQ(c.length(), 512);
    EXPECT_EQ(c.alength(), 0);
    EXPECT_STREQ(c.code(), "");
    std::string want;
    for (int i = 0; i < 1100; ++i) {
        const char ch = static_cast<char>('0' + i % 8);
        c.add(ch);
        want += ch;
        ASSERT_LT(c.alength(), c.length() - 1) << "no room left for the terminator after " << i;
    }
    EXPECT_EQ(c.alength(), 1100);
    EXPECT_EQ(c.length(), 2048); // doubled at 511 and at 1023 codes
    EXPECT_EQ(std::string(c.code()), want);
}

TEST(ChainCode, PostProcessReducesByTheScale) {
    struct Case {
        int32_t Scale;
        const char* In;
        const char* Out;
    } cases[] = {
        {3, "000111", "01"},   // runs of SCALE give one code each
        {3, "00", ""},         // SCALE - 1 equal codes give nothing
        {3, "0102", "0102"},   // no runs: every code stays
        {2, "0", ""},          // a single code is always a run of SCALE - 1 at scale 2
        {2, "0001", "0"},      // "00" -> 0, then "0" and "1" are dropped
        {2, "0066", "06"},     //
        {4, "00001112", "02"}, // "0000" -> 0, "111" dropped, "2" kept
        {4, "0000000", "0"},   // 4 then 3
        {1, "01234567", "01234567"},
        {0, "0011", "0011"}, // a scale below 1 copies
        {-2, "7", "7"},
        {3, "", ""},
    };
    for (const Case& k : cases) {
        TRSChainCode c(k.Scale);
        for (const char* p = k.In; *p; ++p)
            c.add(*p);
        const auto r = c.postProcess();
        EXPECT_EQ(Codes(*r), k.Out) << "scale " << k.Scale << " codes " << k.In;
        EXPECT_EQ(r->SCALE(), k.Scale);
        EXPECT_EQ(r->code()[r->alength()], '\0');
    }
}

TEST(ChainCode, DirectionOffsets) {
    const struct {
        char C;
        TPoint D;
    } dirs[] = {{'0', {1, 0}},  {'1', {1, -1}}, {'2', {0, -1}}, {'3', {-1, -1}}, {'4', {-1, 0}},
                {'5', {-1, 1}}, {'6', {0, 1}},  {'7', {1, 1}},  {'x', {0, 0}}};
    for (const auto& d : dirs)
        EXPECT_EQ(ChainCodeOffset(d.C), d.D) << d.C;
}

// ---------------------------------------------------------------------------
// The tracer

// The codes of every outline of a picture of marks ('#'), traced at Scale.
std::vector<std::string> TraceCodes(const std::vector<std::string>& Rows, int32_t Scale) {
    const auto w = static_cast<int32_t>(Rows.empty() ? 0 : Rows[0].size());
    std::vector<std::string> out;
    const bool ok = TraceMarkOutlines(
        w, static_cast<int32_t>(Rows.size()), Scale, 0, 0,
        [&](int32_t y, uint8_t* m) {
            for (int32_t x = 0; x < w; ++x)
                m[x] = Rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#';
            return true;
        },
        [&](const TPoint*, size_t, const TRSOutlineCells& c) { out.push_back(Codes(*c.Codes)); });
    EXPECT_TRUE(ok);
    return out;
}

TEST(TraceMarkOutlines, CodesTracedByHand) {
    struct Case {
        const char* Name;
        std::vector<std::string> Rows;
        int32_t Scale;
        std::vector<std::string> Codes;
    } cases[] = {
        // Straight on first, then right, up, left, down, then the diagonals; closed when the
        // walk ends next to its start. Inner pixels (all four neighbours marked) are no outline.
        {"square", {"###", "###", "###"}, 1, {"00664422"}},
        {"block 2 x 2", {"##", "##"}, 1, {"0642"}},
        {"block 2 x 2 at scale 2", {"##", "##"}, 2, {"000666444222"}},
        {"one pixel", {"#"}, 1, {""}},
        {"bar, open", {"###"}, 1, {"00"}},
        {"diagonal, open", {"#..", ".#.", "..#"}, 1, {"77"}},
        {"L, open", {"#..", "#..", "###"}, 1, {"6600"}},
        {"plus", {".#.", "###", ".#."}, 1, {"5713"}},
        {"two in row order", {"...#", "#...", "...."}, 1, {"", ""}},
        {"nothing", {"...", "..."}, 1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TraceCodes(c.Rows, c.Scale), c.Codes) << c.Name;
}

TEST(TraceMarkOutlines, JoinPiecesReportsEachConnectedOutlineOnce) {
    // A square with a one-pixel hole: the walk round the outside turns into the cells around
    // the hole and ends there; the rest of the outside is found again as another outline.
    const std::vector<std::string> rows = {"#####", "#####", "##.##", "#####", "#####"};
    for (bool join : {false, true}) {
        std::vector<TRSOutlineCells> got;
        ASSERT_TRUE(TraceMarkOutlines(
            5, 5, 1, 10, 20,
            [&](int32_t y, uint8_t* m) {
                for (int32_t x = 0; x < 5; ++x)
                    m[x] = rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#';
                return true;
            },
            [&](const TPoint*, size_t, const TRSOutlineCells& c) { got.push_back(c); }, join));
        if (!join) {
            EXPECT_GE(got.size(), 2u);
            for (const TRSOutlineCells& c : got)
                EXPECT_EQ(c.Joined, 0);
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_GT(got[0].Joined, 0);
            EXPECT_EQ(got[0].PixelBox, TRect(10, 20, 14, 24));
        }
    }
}

TEST(TraceMarkOutlines, Refusals) {
    int rows = 0;
    auto read = [&](int32_t, uint8_t*) { return ++rows < 3; };
    auto sink = [](const TPoint*, size_t, const TRSOutlineCells&) {
        ADD_FAILURE() << "outline after a refusal";
    };
    EXPECT_FALSE(TraceMarkOutlines(4, 4, 0, 0, 0, read, sink));
    EXPECT_FALSE(TraceMarkOutlines(4, 4, 5, 0, 0, read, sink));
    EXPECT_FALSE(TraceMarkOutlines(-1, 4, 1, 0, 0, read, sink));
    EXPECT_FALSE(TraceMarkOutlines(1 << 30, 4, 4, 0, 0, read, sink)); // more columns than a row can index
    EXPECT_EQ(rows, 0);
    // The reader stops the tracing: no outline is reported.
    EXPECT_FALSE(TraceMarkOutlines(4, 8, 1, 0, 0, read, sink));
    EXPECT_EQ(rows, 3);
}

// ---------------------------------------------------------------------------
// SeparateObjectsInMask

std::unique_ptr<TRSMask> MakeMask(int32_t W, int32_t H, int32_t Depth, const std::vector<TRect>& Marked) {
    auto m = std::make_unique<TRSMask>();
    m->AllocateBits(W, H, Depth, true);
    for (const TRect& r : Marked)
        m->SetRectangle(r.Left, r.Top, r.Right, r.Bottom, 255);
    return m;
}

TEST(SeparateObjectsInMask, EdgeCasesAndRefusals) {
    // An empty mask: one separator.
    auto emptyMask = MakeMask(8, 8, 1, {});
    TRSMask& empty = *emptyMask;
    EXPECT_EQ(SeparateObjectsInMask(empty, 0, 0, 7, 7, 1), std::vector<TPoint>{kSep});
    // A rectangle wholly outside the mask traces nothing.
    EXPECT_EQ(SeparateObjectsInMask(empty, 20, 20, 30, 30, 2), std::vector<TPoint>{kSep});
    // A single pixel at scale 1: an outline without vertices.
    auto oneMask = MakeMask(8, 8, 1, {TRect(3, 4, 3, 4)});
    TRSMask& one = *oneMask;
    EXPECT_EQ(SeparateObjectsInMask(one, 0, 0, 7, 7, 1), (std::vector<TPoint>{kSep, kSep}));
    // Scales outside 1 .. 4 and inverted rectangles are refused: not even a separator.
    for (int32_t s : {-1, 0, 5, 64})
        EXPECT_TRUE(SeparateObjectsInMask(one, 0, 0, 7, 7, s).empty()) << "scale " << s;
    EXPECT_TRUE(SeparateObjectsInMask(one, 5, 0, 4, 7, 1).empty());
    EXPECT_TRUE(SeparateObjectsInMask(one, 0, 5, 7, 4, 1).empty());
}

TEST(SeparateObjectsInMask, SquareTracedByHand) {
    // A 3 x 3 square at (2..4, 2..4): its eight border pixels are the outline, walked
    // "00664422" from (2, 2); vertices at the first code, each change and the last code.
    const std::vector<TPoint> want = {kSep, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 3}, kSep};
    for (int32_t depth : {1, 8}) {
        auto mp = MakeMask(7, 7, depth, {TRect(2, 2, 4, 4)});
        TRSMask& m = *mp;
        EXPECT_EQ(SeparateObjectsInMask(m, 0, 0, 6, 6, 1), want) << "depth " << depth;
        // The traced rectangle may be a part of the mask or reach beyond it: coordinates stay
        // those of the mask.
        EXPECT_EQ(SeparateObjectsInMask(m, 1, 1, 5, 5, 1), want) << "depth " << depth;
        EXPECT_EQ(SeparateObjectsInMask(m, -10, -3, 50, 9, 1), want) << "depth " << depth;
    }
}

TEST(SeparateObjectsInMask, OutlinesInRowOrderAtEveryScale) {
    // Two squares: the upper one is found first; a traced rectangle that cuts one square
    // traces only the part inside.
    auto mp = MakeMask(20, 12, 1, {TRect(12, 1, 16, 4), TRect(2, 6, 6, 9)});
    TRSMask& m = *mp;
    const std::vector<TPoint> want1 = {kSep,   {12, 1}, {16, 1}, {16, 4}, {12, 4}, {12, 2}, kSep,
                                       {2, 6}, {6, 6},  {6, 9},  {2, 9},  {2, 7},  kSep};
    EXPECT_EQ(SeparateObjectsInMask(m, 0, 0, 19, 11, 1), want1);
    for (int32_t s = 2; s <= 4; ++s) {
        const std::vector<TPoint> v = SeparateObjectsInMask(m, 0, 0, 19, 11, s);
        ASSERT_FALSE(v.empty()) << "scale " << s;
        EXPECT_EQ(v.front(), kSep);
        EXPECT_EQ(v.back(), kSep);
        EXPECT_EQ(std::count(v.begin(), v.end(), kSep), 3) << "scale " << s;
        // Every vertex stays on the square it belongs to (within a pixel of its border).
        int outline = -1;
        for (const TPoint& p : v) {
            if (p == kSep) {
                ++outline;
                continue;
            }
            const TRect r = outline == 0 ? TRect(12, 1, 16, 4) : TRect(2, 6, 6, 9);
            EXPECT_TRUE(p.X >= r.Left - 1 && p.X <= r.Right + 1 && p.Y >= r.Top - 1 && p.Y <= r.Bottom + 1)
                << "scale " << s << " outline " << outline << " vertex " << p.X << "," << p.Y;
        }
    }
}

// ---------------------------------------------------------------------------
// Object rectangles

TEST(SeparateObjects, SceneInEveryFormat) {
    const TScene scene{40,
                       24,
                       {TRect(3, 2, 7, 6), TRect(15, 4, 22, 9), TRect(30, 3, 30, 3), TRect(5, 14, 12, 20),
                        TRect(26, 15, 33, 16)}};
    // Found in row order of their first outline pixel: one pixel above each object.
    const std::vector<TRect> want = {TRect(3, 2, 7, 6), TRect(30, 3, 30, 3), TRect(15, 4, 22, 9),
                                     TRect(5, 14, 12, 20), TRect(26, 15, 33, 16)};
    struct Case {
        TRSPixelFormat F;
        bool WithRange;
    } cases[] = {{rs1g, false}, {rs8g, false}, {rs24RGB, false}, {rs24RGB, true}, {rs32RGB, false}};
    for (const Case& c : cases)
        for (bool merge : {false, true}) {
            auto b = Draw(scene, c.F); // rs32RGB: the grey 200 rule of the other formats
            std::optional<std::pair<TRGB, TRGB>> range;
            if (c.WithRange) // the paper colour, give or take a few levels
                range = std::make_pair(Rgb(225, 225, 225), Rgb(255, 255, 255));
            const auto r = Separate(*b, 1, merge, range);
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(Show(*r), Show(want))
                << "format " << static_cast<int>(c.F) << " range " << c.WithRange << " merge " << merge;
        }
}

TEST(SeparateObjects, BackgroundColourRange) {
    // A green backdrop with a white, a black and a red object: the colour range finds all three;
    // the average-grey rule takes the white one for background.
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(30, 12, rs24RGB);
    const struct {
        TRect R;
        TRGB C;
    } objects[] = {{TRect(2, 2, 6, 8), Rgb(255, 255, 255)},
                   {TRect(11, 3, 15, 9), Rgb(0, 0, 0)},
                   {TRect(20, 1, 26, 5), Rgb(220, 30, 30)}};
    for (int32_t y = 0; y < 12; ++y) {
        auto* row = static_cast<uint8_t*>(b->GetScanLine(y));
        for (int32_t x = 0; x < 30; ++x) {
            TRGB c = Rgb(40, static_cast<uint8_t>(180 + (x + y) % 20), 50); // a little uneven
            for (const auto& o : objects)
                if (x >= o.R.Left && x <= o.R.Right && y >= o.R.Top && y <= o.R.Bottom)
                    c = o.C;
            row[x * 3] = c.b;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.r;
        }
    }
    const auto keyed = Separate(*b, 1, false, std::make_pair(Rgb(30, 170, 40), Rgb(50, 210, 60)));
    ASSERT_TRUE(keyed.has_value());
    EXPECT_EQ(Show(*keyed), Show({TRect(20, 1, 26, 5), TRect(2, 2, 6, 8), TRect(11, 3, 15, 9)}));
    const auto grey = Separate(*b, 1, false);
    ASSERT_TRUE(grey.has_value());
    EXPECT_EQ(Show(*grey), Show({TRect(20, 1, 26, 5), TRect(11, 3, 15, 9)}));
}

TEST(SeparateObjects, BorderOnePixelAndAllObject) {
    struct Case {
        const char* Name;
        TScene Scene;
        std::vector<TRect> Want;
    } cases[] = {
        {"corner and edges",
         {30, 20, {TRect(0, 0, 3, 2), TRect(26, 6, 29, 9), TRect(10, 17, 15, 19), TRect(0, 12, 0, 14)}},
         {TRect(0, 0, 3, 2), TRect(26, 6, 29, 9), TRect(0, 12, 0, 14), TRect(10, 17, 15, 19)}},
        {"one pixel from the border", {12, 12, {TRect(1, 1, 3, 3)}}, {TRect(1, 1, 3, 3)}},
        {"all object", {30, 20, {TRect(0, 0, 29, 19)}}, {TRect(0, 0, 29, 19)}},
        {"all background", {30, 20, {}}, {}},
        {"one-pixel image, object", {1, 1, {TRect(0, 0, 0, 0)}}, {TRect(0, 0, 0, 0)}},
        {"one-pixel image, background", {1, 1, {}}, {}},
        {"one row", {9, 1, {TRect(2, 0, 4, 0)}}, {TRect(2, 0, 4, 0)}},
    };
    for (const Case& c : cases)
        for (TRSPixelFormat f : {rs1g, rs8g})
            for (bool merge : {false, true}) {
                auto b = Draw(c.Scene, f);
                const auto r = Separate(*b, 1, merge);
                ASSERT_TRUE(r.has_value()) << c.Name;
                EXPECT_EQ(Show(*r), Show(c.Want))
                    << c.Name << " format " << static_cast<int>(f) << " merge " << merge;
            }
}

TEST(SeparateObjects, OverlappingAndNestedBoxes) {
    // An L and a bar inside its corner that reaches out of the L's box: their boxes overlap.
    const TScene overlap{34, 26, {TRect(2, 2, 4, 20), TRect(2, 18, 20, 20), TRect(10, 5, 28, 9)}};
    // A hollow square (frame 2 pixels thick) with a dot in its middle: nested boxes.
    const TScene nested{30,
                        30,
                        {TRect(4, 4, 24, 5), TRect(4, 23, 24, 24), TRect(4, 6, 5, 22), TRect(23, 6, 24, 22),
                         TRect(14, 14, 15, 15)}};
    struct Case {
        const char* Name;
        const TScene* Scene;
        bool Merge;
        std::vector<TRect> Want;
    } cases[] = {
        {"overlap, merged", &overlap, true, {TRect(2, 2, 28, 20)}},
        {"overlap, apart", &overlap, false, {TRect(2, 2, 20, 20), TRect(10, 5, 28, 9)}},
        {"nested, merged", &nested, true, {TRect(4, 4, 24, 24)}},
        {"nested, inside", &nested, false, {TRect(4, 4, 24, 24)}},
    };
    for (const Case& c : cases) {
        auto b = Draw(*c.Scene, rs24RGB);
        const auto r = Separate(*b, 1, c.Merge);
        ASSERT_TRUE(r.has_value()) << c.Name;
        EXPECT_EQ(Show(*r), Show(c.Want)) << c.Name;
    }
}

TEST(SeparateObjects, QualityKeepsTheRectanglesAndSeparatesCloserObjects) {
    // Objects at least two pixels apart: the same rectangles at every quality.
    const TScene apart{48,
                       32,
                       {TRect(4, 3, 12, 10), TRect(20, 6, 40, 12), TRect(6, 18, 30, 27), TRect(0, 0, 1, 1),
                        TRect(44, 20, 44, 29)}};
    // Objects one pixel apart (side by side, above each other, corner to corner): their
    // outlines share pixels at qualities 1 and 2; from 3 on each has its own (their boxes,
    // one pixel outside each object, still meet).
    const TScene close{30,
                       24,
                       {TRect(2, 2, 6, 6), TRect(8, 2, 12, 6), TRect(2, 8, 6, 12), TRect(14, 14, 18, 18),
                        TRect(20, 20, 24, 23)}};
    const std::vector<TRect> closeApart = {TRect(2, 2, 6, 6), TRect(8, 2, 12, 6), TRect(2, 8, 6, 12),
                                           TRect(14, 14, 18, 18), TRect(20, 20, 24, 23)};
    auto b = Draw(apart, rs8g);
    auto c = Draw(close, rs8g);
    const auto base = Separate(*b, 1, false);
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(base->size(), apart.Objects.size()) << Show(*base);
    for (int32_t q = 1; q <= 4; ++q)
        for (bool merge : {false, true}) {
            const auto r = Separate(*b, q, merge);
            ASSERT_TRUE(r.has_value()) << "quality " << q;
            EXPECT_EQ(Show(*r), Show(*base)) << "quality " << q << " merge " << merge;
            const auto rc = Separate(*c, q, merge);
            ASSERT_TRUE(rc.has_value()) << "quality " << q;
            if (merge) {
                // Outlines one pixel outside objects one pixel apart meet: one rectangle.
                EXPECT_EQ(Show(*rc), Show({TRect(2, 2, 24, 23)})) << "quality " << q;
            } else if (q >= 3) {
                EXPECT_EQ(Show(*rc), Show(closeApart)) << "quality " << q;
            }
        }
}

TEST(SeparateObjects, RefusalsSelectionAndAbort) {
    const TScene scene{24, 16, {TRect(2, 2, 5, 5), TRect(14, 8, 18, 12)}};
    auto b = Draw(scene, rs24RGB);
    const std::vector<uint8_t> before = test::Bytes(*b);
    for (int32_t q : {-1, 0, 5})
        EXPECT_FALSE(Separate(*b, q, true).has_value()) << "quality " << q;

    // A selection restricts the search to its box; rectangles come in image coordinates, and
    // an object cut by the box ends at the box's border.
    {
        test::TTestView view(0, 0, 0);
        view.AddLayer(24, 16)->Assign(b.get());
        view.Mask().AllocateBits(24, 16, 1, true);
        view.Mask().SetRectangle(10, 6, 16, 15, 1);
        view.Select(true);
        TComponent owner;
        TRastrumProc proc(&owner);
        proc.SetAttachedRastrum(&view);
        int finished = 0;
        proc.OnFinishWork = [&](TObject*) { ++finished; };
        const auto r = proc.SeparateObjects(1, true);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(Show(*r), Show({TRect(14, 8, 16, 12)}));
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(proc.UndoCount(), 0);
        EXPECT_EQ(test::Bytes(*view.LayerBitmap(0)), before);
    }
    // A progress handler that aborts: no answer, the image unchanged.
    {
        auto proc = TRastrumProc::CreateFromBitmap(b.get());
        int calls = 0;
        proc->OnProgress = [&](TObject*, int32_t) {
            if (++calls == 3)
                proc->SetAborting(true);
        };
        EXPECT_FALSE(proc->SeparateObjects(1, false).has_value());
        EXPECT_EQ(test::Bytes(*b), before);
    }
}

// The list walk of the merge exactly as it reads: boxes join the first rectangle they meet,
// then pairs (i before j) join while any meets, i tested again after each join.
std::vector<TRect> MergeByListWalk(const std::vector<TRect>& Boxes, bool Merge) {
    auto meets = [Merge](const TRect& e, const TRect& b) {
        if (Merge)
            return e.Left <= b.Right && b.Left <= e.Right && e.Top <= b.Bottom && b.Top <= e.Bottom;
        return b.Left <= e.Left && e.Right <= b.Right && b.Top <= e.Top && e.Bottom <= b.Bottom;
    };
    auto uni = [](const TRect& a, const TRect& b) {
        return TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                     std::max(a.Bottom, b.Bottom));
    };
    std::vector<TRect> R;
    for (const TRect& b : Boxes) {
        bool joined = false;
        for (TRect& e : R)
            if (meets(e, b)) {
                e = uni(e, b);
                joined = true;
                break;
            }
        if (!joined)
            R.push_back(b);
    }
    for (size_t i = 0; i < R.size(); ++i) {
        size_t j = i + 1;
        while (j < R.size()) {
            if (meets(R[j], R[i])) {
                R[i] = uni(R[i], R[j]);
                R.erase(R.begin() + static_cast<std::ptrdiff_t>(j));
                j = i + 1;
            } else {
                ++j;
            }
        }
    }
    return R;
}

TEST(MergeObjectBoxes, SameAsTheListWalk) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + static_cast<int>(rng() % 60);
        const int span = 10 + static_cast<int>(rng() % 400);
        const int maxSide = 1 + static_cast<int>(rng() % 80);
        std::vector<TRect> boxes;
        for (int i = 0; i < n; ++i) {
            const int x = static_cast<int>(rng() % span), y = static_cast<int>(rng() % span);
            boxes.emplace_back(x, y, x + static_cast<int>(rng() % maxSide),
                               y + static_cast<int>(rng() % maxSide));
        }
        for (bool merge : {false, true})
            ASSERT_EQ(Show(MergeObjectBoxes(boxes, merge)), Show(MergeByListWalk(boxes, merge)))
                << "round " << round << " merge " << merge << " boxes " << Show(boxes);
    }
    EXPECT_TRUE(MergeObjectBoxes({}, true).empty());
}

TEST(SeparateObjects, TenThousandDots) {
    // 100 x 100 single black pixels, 4 pixels apart, the first on the image's border.
    TScene scene{400, 400, {}};
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            scene.Objects.emplace_back(x * 4, y * 4, x * 4, y * 4);
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(400, 400, rs8g);
    for (int32_t y = 0; y < 400; ++y) {
        auto* row = static_cast<uint8_t*>(b->GetScanLine(y));
        for (int32_t x = 0; x < 400; ++x)
            row[x] = (x % 4 == 0 && y % 4 == 0) ? 0 : 255;
    }
    for (bool merge : {false, true}) {
        const auto r = Separate(*b, 1, merge);
        ASSERT_TRUE(r.has_value());
        ASSERT_EQ(r->size(), scene.Objects.size()) << "merge " << merge;
        EXPECT_EQ(Show(*r), Show(scene.Objects)) << "merge " << merge;
    }
}

TEST(SeparateObjects, RoundShapesApart) {
    // Discs, rings and ellipses of many sizes, at least three pixels apart: one tight rectangle
    // each, at every quality.
    std::mt19937 rng(7);
    const int32_t W = 240, H = 200;
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, rs8g);
    std::vector<uint8_t> px(static_cast<size_t>(W) * H, 255);
    std::vector<TRect> want;
    for (int32_t cy = 12; cy + 12 < H; cy += 26)
        for (int32_t cx = 12; cx + 12 < W; cx += 26) {
            const double rx = 1 + static_cast<double>(rng() % 100) / 10.0;
            const double ry = 1 + static_cast<double>(rng() % 100) / 10.0;
            const bool ring = rng() % 3 == 0;
            TRect box(W, H, -1, -1);
            for (int32_t y = cy - 12; y <= cy + 12; ++y)
                for (int32_t x = cx - 12; x <= cx + 12; ++x) {
                    const double d = (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry);
                    if (d <= 1 && !(ring && d < 0.3)) {
                        px[static_cast<size_t>(y) * W + x] = 0;
                        box = TRect(std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x),
                                    std::max(box.Bottom, y));
                    }
                }
            want.push_back(box);
        }
    for (int32_t y = 0; y < H; ++y)
        std::copy_n(px.data() + static_cast<size_t>(y) * W, W, static_cast<uint8_t*>(b->GetScanLine(y)));
    std::sort(want.begin(), want.end(), [](const TRect& a, const TRect& c) {
        return a.Top != c.Top ? a.Top < c.Top : a.Left < c.Left;
    });
    for (int32_t q = 1; q <= 4; ++q)
        for (bool merge : {false, true}) {
            auto r = Separate(*b, q, merge);
            ASSERT_TRUE(r.has_value());
            std::sort(r->begin(), r->end(), [](const TRect& a, const TRect& c) {
                return a.Top != c.Top ? a.Top < c.Top : a.Left < c.Left;
            });
            EXPECT_EQ(Show(*r), Show(want)) << "quality " << q << " merge " << merge;
        }
}

// Every black pixel lies in a rectangle, and each rectangle has a black pixel on each of its
// four edges; an empty string when so, else what is wrong.
std::string CheckCoverage(TRSBitmap& B, const std::vector<TRect>& Rects,
                          const std::function<bool(int32_t, int32_t)>& Black) {
    const int32_t W = B.Width(), H = B.Height();
    std::vector<uint8_t> covered(static_cast<size_t>(W) * H, 0);
    for (const TRect& t : Rects) {
        if (!(t.Left >= 0 && t.Top >= 0 && t.Right < W && t.Bottom < H && t.Left <= t.Right &&
              t.Top <= t.Bottom))
            return "outside the image: " + Show({t});
        bool left = false, right = false, top = false, bottom = false;
        for (int32_t y = t.Top; y <= t.Bottom; ++y)
            for (int32_t x = t.Left; x <= t.Right; ++x) {
                covered[static_cast<size_t>(y) * W + x] = 1;
                if (Black(x, y)) {
                    left |= x == t.Left;
                    right |= x == t.Right;
                    top |= y == t.Top;
                    bottom |= y == t.Bottom;
                }
            }
        if (!(left && right && top && bottom))
            return "loose rectangle " + Show({t});
    }
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (Black(x, y) && !covered[static_cast<size_t>(y) * W + x])
                return "black pixel " + std::to_string(x) + "," + std::to_string(y) + " in no rectangle";
    return {};
}

TEST(SeparateObjects, RandomSpecksEveryQuality) {
    // Noise of several densities and sizes (single rows and columns too): whatever the tracer
    // makes of it, the rectangles hold every black pixel and are tight.
    std::mt19937 rng(42);
    const struct {
        int32_t W, H, Permille;
    } sizes[] = {{1, 40, 300},  {40, 1, 500},  {2, 2, 500},  {23, 17, 100},
                 {64, 48, 300}, {50, 50, 600}, {31, 29, 900}};
    for (const auto& sz : sizes) {
        auto b = std::make_unique<TRSBitmap>();
        b->Allocate(sz.W, sz.H, rs8g);
        for (int32_t y = 0; y < sz.H; ++y) {
            auto* row = static_cast<uint8_t*>(b->GetScanLine(y));
            for (int32_t x = 0; x < sz.W; ++x)
                row[x] = static_cast<int32_t>(rng() % 1000) < sz.Permille ? 0 : 255;
        }
        auto black = [&](int32_t x, int32_t y) {
            return static_cast<const uint8_t*>(b->GetScanLine(y))[x] < 200;
        };
        for (int32_t q = 1; q <= 4; ++q)
            for (bool merge : {false, true}) {
                const auto r = Separate(*b, q, merge);
                ASSERT_TRUE(r.has_value());
                EXPECT_EQ(CheckCoverage(*b, *r, black), "")
                    << sz.W << " x " << sz.H << " at " << sz.Permille << " per mille, quality " << q
                    << " merge " << merge;
            }
    }
}

// A binary PBM (1 = black) as an rs1g bitmap (set = white).
std::unique_ptr<TRSBitmap> ReadPBM(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::string magic;
    int32_t w = 0, h = 0;
    f >> magic >> w >> h;
    f.get();
    if (!f || magic != "P4" || w <= 0 || h <= 0)
        return nullptr;
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(w, h, rs1g);
    const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
    std::vector<char> row(rowBytes);
    for (int32_t y = 0; y < h; ++y) {
        if (!f.read(row.data(), static_cast<std::streamsize>(rowBytes)))
            return nullptr;
        auto* d = static_cast<uint8_t*>(b->GetScanLine(y));
        for (size_t i = 0; i < rowBytes; ++i)
            d[i] = static_cast<uint8_t>(~static_cast<uint8_t>(row[i]));
    }
    return b;
}

TEST(SeparateObjects, ScannedTextPage) {
    // A fax page: every black pixel lies in a rectangle, and every rectangle is tight.
    auto page = ReadPBM(std::string(RS_TEST_DATA) + "/processing/fax_text.pbm");
    ASSERT_NE(page, nullptr);
    auto black = [&](int32_t x, int32_t y) {
        return (static_cast<const uint8_t*>(page->GetScanLine(y))[x >> 3] & (0x80u >> (x & 7))) == 0;
    };
    for (int32_t q = 1; q <= 4; ++q)
        for (bool merge : {false, true}) {
            const auto r = Separate(*page, q, merge);
            ASSERT_TRUE(r.has_value());
            // Hundreds of words and letters, not one blob.
            EXPECT_GT(r->size(), 200u) << "quality " << q << " merge " << merge;
            EXPECT_EQ(CheckCoverage(*page, *r, black), "") << "quality " << q << " merge " << merge;
        }
}

TEST(SeparateObjects, ScannedTextPageAgainstImageMagickComponents) {
    // From quality 3 on, letters one pixel apart stay apart: the rectangles are ImageMagick's
    // 8-connected black components, those lying inside another's box joined to it.
    RS_REQUIRE_TOOLS("convert");
    const std::string convert = test::FindTool("convert");
    const std::string path = std::string(RS_TEST_DATA) + "/processing/fax_text.pbm";
    std::string out;
    ASSERT_EQ(test::RunToolCapture({convert, path, "-define", "connected-components:verbose=true",
                                    "-connected-components", "8", "null:"},
                                   out),
              0);
    std::vector<TRect> comps;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        int id = 0, w = 0, h = 0, x = 0, y = 0;
        char colour[32] = {};
        if (std::sscanf(line.c_str(), " %d: %dx%d+%d+%d %*s %*s %31s", &id, &w, &h, &x, &y, colour) == 6 &&
            std::string(colour) == "gray(0)")
            comps.emplace_back(x, y, x + w - 1, y + h - 1);
    }
    ASSERT_GT(comps.size(), 100u) << out.substr(0, 300);
    auto page = ReadPBM(path);
    ASSERT_NE(page, nullptr);
    auto inside = [](const TRect& a, const TRect& b) {
        return a.Left >= b.Left && a.Right <= b.Right && a.Top >= b.Top && a.Bottom <= b.Bottom;
    };
    for (int32_t q : {3, 4}) {
        const auto r = Separate(*page, q, false);
        ASSERT_TRUE(r.has_value());
        for (const TRect& c : comps)
            EXPECT_TRUE(std::any_of(r->begin(), r->end(), [&](const TRect& t) { return inside(c, t); }))
                << "component " << Show({c}) << " in no rectangle, quality " << q;
        for (const TRect& t : *r) {
            TRect u(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
            for (const TRect& c : comps)
                if (inside(c, t))
                    u = TRect(std::min(u.Left, c.Left), std::min(u.Top, c.Top), std::max(u.Right, c.Right),
                              std::max(u.Bottom, c.Bottom));
            EXPECT_EQ(Show({t}), Show({u})) << "quality " << q;
        }
    }
}

} // namespace chains_test
} // namespace rs
