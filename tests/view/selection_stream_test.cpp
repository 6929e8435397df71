// The view's selection block: byte-identical round trips through streams and files,
// hand-written blocks of each version, fitting a stored selection to another image,
// merging, the stack of saved selections, and blocks that must be refused without the view
// changing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "byte_fields.h"
#include "rastrumview.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs {
namespace selection_stream_test {

using test::Bytes;
using test::Put32;

std::unique_ptr<TRastrumView> MakeView(int32_t W, int32_t H) {
    auto v = TRastrumView::Create();
    v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
    v->Update();
    v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    return v;
}

Bytes Saved(TRastrumView& v) {
    TMemoryStream s;
    v.SaveSelectionToStream(s);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

void Into(const Bytes& b, TMemoryStream& s) {
    s.Clear();
    if (!b.empty())
        s.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    s.SetPosition(0);
}

bool Load(TRastrumView& v, const Bytes& b, TRSRSOptions o = TRSRSOptions::rsrsNone) {
    TMemoryStream s;
    Into(b, s);
    return v.LoadSelectionFromStream(s, o);
}

bool Merge(TRastrumView& v, const Bytes& b) {
    TMemoryStream s;
    Into(b, s);
    return v.MergeSelectionFromStream(s);
}

// A hand-written block. Version 0 writes none; Layout is written for versions above 100000.
struct TBlockSpec {
    int32_t Version = 100001;
    int32_t W = 8, H = 4;
    std::vector<TPoint> Points;
    std::vector<int32_t> Values{1};
    int32_t Selected = 1;
    int32_t PosX = 0, PosY = 0;
    int32_t Layout = 0;
    int32_t Bpp = 1;
    int32_t X1 = 2, Y1 = 1, X2 = 5, Y2 = 2;
    int32_t Full = 0;
    // Bitmap rows (top row first) of the selected columns [From, To] at strength Value.
    int32_t SelFrom = 2, SelTo = 5, SelRowFrom = 1, SelRowTo = 2, Value = 255;
    int32_t RowsShort = 0; // bytes left out at the end

    Bytes Build() const {
        Bytes b;
        if (Version != 0)
            Put32(b, static_cast<uint32_t>(Version));
        Put32(b, static_cast<uint32_t>(W));
        Put32(b, static_cast<uint32_t>(H));
        Put32(b, static_cast<uint32_t>(Points.size()));
        for (const TPoint& p : Points) {
            Put32(b, static_cast<uint32_t>(p.X));
            Put32(b, static_cast<uint32_t>(p.Y));
        }
        for (int32_t v : {0, 0, 0, 0})
            Put32(b, static_cast<uint32_t>(v));
        if (Version >= 100001) {
            Put32(b, static_cast<uint32_t>(Values.size()));
            for (int32_t v : Values)
                Put32(b, static_cast<uint32_t>(v));
        }
        b.push_back(static_cast<uint8_t>(Selected));
        Put32(b, static_cast<uint32_t>(PosX));
        Put32(b, static_cast<uint32_t>(PosY));
        if (Version > 100000)
            Put32(b, static_cast<uint32_t>(Layout));
        Put32(b, static_cast<uint32_t>(Bpp));
        for (int32_t v : {X1, Y1, X2, Y2})
            Put32(b, static_cast<uint32_t>(v));
        b.push_back(static_cast<uint8_t>(Full));
        const int64_t rowlen = ((static_cast<int64_t>(W) * Bpp + 31) / 32) * 4;
        // Rows of sizes no reader accepts are left out (the block is refused before them).
        const int32_t rows = rowlen * H > (1 << 20) ? 0 : H;
        for (int32_t r = rows - 1; r >= 0; --r) { // bottom row first
            Bytes row(static_cast<size_t>(rowlen), 0);
            if (r >= SelRowFrom && r <= SelRowTo)
                for (int32_t x = std::max(SelFrom, 0); x <= SelTo && x < W; ++x) {
                    if (Bpp == 1)
                        row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
                    else if (Bpp == 8)
                        row[static_cast<size_t>(x)] = static_cast<uint8_t>(Value);
                }
            test::Append(b, row);
        }
        b.resize(b.size() - static_cast<size_t>(RowsShort));
        return b;
    }
};

std::vector<TPoint> Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// Selected columns of one row, as '#' and '.'.
std::string Row(TRastrumView& v, int32_t y) {
    std::string s;
    for (int32_t x = 0; x < v.SelectionMask()->Width(); ++x)
        s += v.SelectionMask()->GetPixel(x, y) != 0 ? '#' : '.';
    return s;
}

class SelectionStream : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    test::TempDir tmp;
};

TEST_F(SelectionStream, RoundTripsAreByteIdentical) {
    struct Case {
        const char* what;
        std::function<void(TRastrumView&)> select;
    };
    const std::vector<Case> cases = {
        {"rectangle", [](TRastrumView& v) { v.Select(3, 4, 30, 19); }},
        {"ellipse less a rectangle",
         [](TRastrumView& v) {
             v.SelectEllipse(20, 12, 30, 20);
             v.Select(15, 0, 22, 25, TRSSelOp::rsspSubtract);
         }},
        {"feathered 8-bit",
         [](TRastrumView& v) {
             v.Select(5, 5, 20, 15);
             v.MakeSelectionFeather(2);
         }},
        {"polygons with an 8-bit strength",
         [](TRastrumView& v) {
             v.SetSelectionMaskDepth(8);
             v.SetSelectionIntensity(90);
             v.AddSelPoint(1, 1);
             v.AddSelPoint(30, 2);
             v.AddSelPoint(12, 20);
             v.AddSelBreak();
             v.AddSelPoint(33, 10);
             v.AddSelPoint(36, 10);
             v.AddSelPoint(36, 24);
             v.EndSelect();
         }},
        {"nothing", [](TRastrumView&) {}},
    };
    for (const Case& c : cases) {
        auto a = MakeView(37, 25);
        c.select(*a);
        const Bytes saved = Saved(*a);
        auto b = MakeView(37, 25);
        ASSERT_TRUE(Load(*b, saved)) << c.what;
        EXPECT_EQ(Saved(*b), saved) << c.what;
        EXPECT_EQ(b->Selected(), a->Selected()) << c.what;
        // Through a file as well.
        const std::string f = tmp.File("sel.bin");
        a->SaveSelectionToFile(f);
        auto d = MakeView(37, 25);
        ASSERT_TRUE(d->LoadSelectionFromFile(f));
        EXPECT_EQ(Saved(*d), saved) << c.what;
    }
}

TEST_F(SelectionStream, HandWrittenBlocksOfEachVersion) {
    // Version 100001: values and layout stored.
    {
        TBlockSpec s;
        s.Points = Rect(2, 1, 6, 3);
        s.Layout = 1;
        auto v = MakeView(8, 4);
        ASSERT_TRUE(Load(*v, s.Build()));
        EXPECT_TRUE(v->Selected());
        EXPECT_EQ(Row(*v, 0), "........");
        EXPECT_EQ(Row(*v, 1), "..####..");
        EXPECT_EQ(Row(*v, 2), "..####..");
        EXPECT_EQ(v->SelectionShape(), 1);
        EXPECT_EQ(v->SelectionMaskDepth(), 1);
    }
    // No version: the block starts with the width; every polygon gets value 1.
    for (int32_t version : {0, 100000}) {
        TBlockSpec s;
        s.Version = version;
        s.Points = Rect(2, 1, 6, 3);
        s.Points.push_back({RS_POLY_SEPARATOR, RS_POLY_SEPARATOR});
        s.Points.push_back({0, 0});
        s.Points.push_back({1, 0});
        s.Points.push_back({1, 1});
        auto v = MakeView(8, 4);
        ASSERT_TRUE(Load(*v, s.Build())) << version;
        EXPECT_EQ(v->VectorizedSelection().Values, (std::vector<int32_t>{1, 1})) << version;
        EXPECT_EQ(v->VectorizedSelection().Layout, 0) << version;
        EXPECT_EQ(Row(*v, 2), "..####..") << version;
    }
    // 101001 is a version; 101002 is an old block whose width is 101002.
    {
        TBlockSpec s;
        s.Version = 101001;
        auto v = MakeView(8, 4);
        ASSERT_TRUE(Load(*v, s.Build()));
        EXPECT_EQ(Row(*v, 1), "..####..");
    }
    {
        TBlockSpec s;
        s.Version = 0;
        s.W = 101002;
        s.H = 2;
        s.X1 = 3;
        s.Y1 = 0;
        s.X2 = 100999;
        s.Y2 = 0;
        s.SelFrom = 3;
        s.SelTo = 100999;
        s.SelRowFrom = s.SelRowTo = 0;
        auto v = MakeView(8, 4);
        ASSERT_TRUE(Load(*v, s.Build()));
        EXPECT_EQ(Row(*v, 0), "...#####");
        EXPECT_EQ(v->SelectionMask()->Width(), 8);
    }
}

TEST_F(SelectionStream, FittingToAnotherImage) {
    auto a = MakeView(40, 20);
    a->Select(30, 5, 40, 10);
    const Bytes saved = Saved(*a);
    // Moved left so that it touches the right border.
    auto b = MakeView(25, 20);
    ASSERT_TRUE(Load(*b, saved, TRSRSOptions::rsrsMoveToAdapt));
    TRSMask& m = *b->SelectionMask();
    EXPECT_EQ((std::vector<int32_t>{m.X1(), m.Y1(), m.X2(), m.Y2()}), (std::vector<int32_t>{15, 5, 24, 9}));
    EXPECT_EQ(m.Width(), 25);
    EXPECT_TRUE(b->Selected());
    // Only resized: the selection falls outside, nothing is left.
    auto c = MakeView(25, 20);
    ASSERT_TRUE(Load(*c, saved, TRSRSOptions::rsrsNone));
    EXPECT_FALSE(c->Selected());
    // An empty stored mask into a larger image: no selection and no polygons, whatever the
    // block held.
    TBlockSpec s;
    s.Points = Rect(1, 1, 3, 3);
    s.X1 = TRSMask::EmptyBoxValue;
    s.Y1 = TRSMask::EmptyBoxValue;
    s.X2 = s.Y2 = 0;
    s.SelTo = -1;
    auto d = MakeView(30, 30);
    ASSERT_TRUE(Load(*d, s.Build()));
    EXPECT_FALSE(d->Selected());
    EXPECT_EQ(d->PolySelCount(), 0);
    EXPECT_EQ(d->SelectionMask()->Width(), 30);
}

TEST_F(SelectionStream, SyncLayersPlacesByTheStoredLayerPosition) {
    TBlockSpec s;
    s.PosX = 3;
    auto v = MakeView(8, 4);
    ASSERT_TRUE(Load(*v, s.Build(), TRSRSOptions::rsrsSyncLayers));
    EXPECT_EQ(Row(*v, 1), ".....###"); // moved by 3, cut at the image edge
    EXPECT_EQ(v->PolySelCount(), 0);
    s.PosX = -4; // columns left of the stored layer's origin are cut
    ASSERT_TRUE(Load(*v, s.Build(), TRSRSOptions::rsrsSyncLayers));
    EXPECT_EQ(Row(*v, 1), "##......");
    s.PosX = 0x7FFFFFF0; // far away: nothing lands, nothing is allocated for it
    ASSERT_TRUE(Load(*v, s.Build(), TRSRSOptions::rsrsSyncLayers));
    EXPECT_FALSE(v->Selected());
}

TEST_F(SelectionStream, MergingIsAPerPixelMaximumInsideTheStoredBox) {
    auto v = MakeView(8, 4);
    v->SetSelectionMaskDepth(8);
    v->SetSelectionIntensity(100);
    v->Select(0, 0, 4, 4);
    v->SelectionMask()->SetPixel(7, 3, 40); // outside the stored box below
    TBlockSpec s;
    s.Bpp = 8;
    s.Value = 200;
    s.SelFrom = 3; // box 2..5 x 1..2, pixels from column 3
    s.X1 = 2;
    ASSERT_TRUE(Merge(*v, s.Build()));
    TRSMask& m = *v->SelectionMask();
    EXPECT_EQ(m.GetPixel(2, 1), 100); // in the box, stored 0: kept
    EXPECT_EQ(m.GetPixel(3, 1), 200);
    EXPECT_EQ(m.GetPixel(5, 2), 200);
    EXPECT_EQ(m.GetPixel(1, 0), 100);
    EXPECT_EQ(m.GetPixel(7, 3), 40);
    EXPECT_EQ(m.GetPixel(6, 1), 0);
    EXPECT_EQ(v->PolySelCount(), 0);
    EXPECT_TRUE(v->Selected());
    // A 1-bit stored selection merged into an 8-bit mask selects fully.
    TBlockSpec one;
    one.SelFrom = one.SelTo = 6;
    one.X1 = one.X2 = 6;
    ASSERT_TRUE(Merge(*v, one.Build()));
    EXPECT_EQ(m.GetPixel(6, 1), 255);
    // Into a 1-bit mask, an 8-bit stored strength selects.
    auto w = MakeView(8, 4);
    ASSERT_TRUE(Merge(*w, s.Build()));
    EXPECT_EQ(Row(*w, 1), "...###..");
}

TEST_F(SelectionStream, SavedSelectionStack) {
    auto v = MakeView(20, 10);
    EXPECT_FALSE(v->RestoreSelection(true));
    EXPECT_FALSE(v->DiscardSavedSelection());
    v->Select(1, 1, 5, 5);
    v->SaveSelection();
    v->Select(10, 1, 15, 5);
    v->SaveSelection();
    EXPECT_EQ(v->SavedSelectionsCount(), 2);
    v->Deselect();
    ASSERT_TRUE(v->RestoreSelection(false));
    EXPECT_EQ(Row(*v, 2), "..........#####.....");
    v->Deselect();
    ASSERT_TRUE(v->RestoreSelection(false)); // the same again
    EXPECT_EQ(Row(*v, 2), "..........#####.....");
    ASSERT_TRUE(v->RestoreSelection(true));
    EXPECT_EQ(v->SavedSelectionsCount(), 1);
    ASSERT_TRUE(v->DiscardSavedSelection());
    EXPECT_FALSE(v->RestoreSelection(true));
    EXPECT_EQ(Row(*v, 2), "..........#####.....");
}

TEST_F(SelectionStream, RefusedBlocksLeaveTheViewAsItWas) {
    auto v = MakeView(8, 4);
    v->SetSelectionMaskDepth(8);
    v->SelectEllipse(4, 2, 6, 4);
    const Bytes before = Saved(*v);
    auto expectUnchanged = [&](const Bytes& block, const std::string& what) {
        EXPECT_FALSE(Load(*v, block)) << what;
        EXPECT_FALSE(Load(*v, block, TRSRSOptions::rsrsSyncLayers)) << what;
        EXPECT_FALSE(Merge(*v, block)) << what;
        EXPECT_EQ(Saved(*v), before) << what;
        EXPECT_TRUE(v->Selected()) << what;
        EXPECT_EQ(v->SelectionMaskDepth(), 8) << what;
    };
    // Every cut-short form of a good block.
    TBlockSpec good;
    good.Points = Rect(2, 1, 6, 3);
    const Bytes full = good.Build();
    for (size_t n = 0; n < full.size(); ++n)
        expectUnchanged(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)),
                        "first " + std::to_string(n) + " bytes");
    struct Case {
        const char* what;
        std::function<void(TBlockSpec&)> spoil;
    };
    const std::vector<Case> cases = {
        {"width 0", [](TBlockSpec& s) { s.W = 0; }},
        {"negative height", [](TBlockSpec& s) { s.H = -4; }},
        {"width of the separator", [](TBlockSpec& s) { s.W = RS_POLY_SEPARATOR; }},
        {"huge sizes", [](TBlockSpec& s) { s.W = s.H = 0xFFFF0; }},
        {"depth 4", [](TBlockSpec& s) { s.Bpp = 4; }},
        {"depth 0", [](TBlockSpec& s) { s.Bpp = 0; }},
        {"box beyond the right edge", [](TBlockSpec& s) { s.X2 = 8; }},
        {"box corners swapped", [](TBlockSpec& s) { s.X1 = 5, s.X2 = 2; }},
        {"negative box", [](TBlockSpec& s) { s.Y1 = -1; }},
        {"layout 3", [](TBlockSpec& s) { s.Layout = 3; }},
        {"point outside the mask", [](TBlockSpec& s) { s.Points = Rect(2, 1, 9, 3); }},
        {"value 256", [](TBlockSpec& s) { s.Values = {256}; }},
        {"rows one byte short", [](TBlockSpec& s) { s.RowsShort = 1; }},
    };
    for (const Case& c : cases) {
        TBlockSpec s;
        s.Points = Rect(2, 1, 6, 3);
        c.spoil(s);
        expectUnchanged(s.Build(), c.what);
    }
    // And a good block still loads.
    EXPECT_TRUE(Load(*v, full));
    EXPECT_EQ(Row(*v, 1), "..####..");
}

TEST_F(SelectionStream, FileErrorsRaiseTheFileExceptions) {
    auto v = MakeView(8, 4);
    v->Select(1, 1, 3, 3);
    EXPECT_THROW(v->LoadSelectionFromFile(tmp.File("missing.sel")), EFOpenError);
    EXPECT_THROW(v->MergeSelectionFromFile(tmp.File("missing.sel")), EFOpenError);
    EXPECT_THROW(v->SaveSelectionToFile(tmp.File("no/such/folder/x.sel")), EFCreateError);
    EXPECT_TRUE(v->Selected());
    // A file holding a refused block loads nothing.
    const std::string bad = tmp.File("bad.sel");
    {
        TFileStream f(bad, fmCreate);
        WriteInt32LE(f, 100001);
        f.Commit();
    }
    EXPECT_FALSE(v->LoadSelectionFromFile(bad));
    EXPECT_EQ(Row(*v, 2), ".##.....");
}

TEST_F(SelectionStream, NoImageNoLoad) {
    auto v = MakeView(8, 4);
    TBlockSpec s;
    const Bytes b = s.Build();
    v->RSBitmap()->Allocate(RS_POLY_SEPARATOR, 1, TRSPixelFormat::rs1g);
    v->Update();
    EXPECT_FALSE(Load(*v, b));
    EXPECT_FALSE(Merge(*v, b));
}

// A view whose image has no pixels (a layers stream may hold a layer 0 of 0 x 0) writes an
// empty mask of 0 x 0: its own reader takes it, the view's state reads back, and another
// view reads it as no selection. Sides of 0 with a box, or one side 0, stay refused.
TEST_F(SelectionStream, AViewWithoutPixelsReadsItsOwnBlockBack) {
    auto v = MakeView(8, 4);
    v->RSBitmap()->Allocate(0, 0, TRSPixelFormat::rs24RGB);
    v->Update();
    const Bytes b = Saved(*v);
    TMemoryStream m;
    m.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    m.SetPosition(0);
    EXPECT_TRUE(TRastrumView::CheckSelectionBlock(m));
    EXPECT_EQ(m.Position(), m.Size());
    TMemoryStream state;
    v->SaveState(state);
    state.SetPosition(0);
    auto w = MakeView(8, 4);
    EXPECT_TRUE(w->LoadState(state));
    auto u = MakeView(8, 4);
    u->Select(1, 1, 5, 3);
    ASSERT_TRUE(Load(*u, b));
    EXPECT_FALSE(u->Selected());
    EXPECT_EQ(u->SelectionMask()->Width(), 8);

    TBlockSpec s;
    s.W = 0;
    s.H = 0;
    EXPECT_FALSE(Load(*u, s.Build())) << "a box in a mask of 0 x 0";
    s.X1 = s.Y1 = s.X2 = s.Y2 = TRSMask::EmptyBoxValue;
    s.W = 8;
    EXPECT_FALSE(Load(*u, s.Build())) << "one side 0";
}

} // namespace selection_stream_test
} // namespace rs
