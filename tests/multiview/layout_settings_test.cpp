// The thumbnail view's layout settings as a part of their own: the head of the view's
// snapshot they write and read (its bytes are fixed by the snapshots already stored), the
// values a snapshot may not hold, and their share of the geometry snapshot.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classes.h"
#include "rsimagecheck.h"
#include "rsmlayoutsettings.h"
#include "rsstatestream.h"

namespace rs {
namespace {

std::vector<uint8_t> Bytes(TMemoryStream& S) {
    const auto* p = static_cast<const uint8_t*>(S.Memory());
    return {p, p + S.Size()};
}

void Int32(std::vector<uint8_t>& Out, int32_t V) {
    for (int i = 0; i < 4; ++i)
        Out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * i)));
}

TEST(MViewLayoutSettings, SnapshotHeadBytesAreFixed) {
    TRSMLayoutSettings s;
    s.ThumbWidth = 120;
    s.ThumbHeight = 90;
    s.UpperGap = 1;
    s.BottomGap = 2;
    s.LeftGap = 3;
    s.RightGap = -1;
    s.TextMargin = 5;
    s.Filter = "a\xC3\xA9"; // "aé": two UTF-16 units
    s.StoreType = TRSStoreType::rstFastThumb;
    s.Zoom = 250; // not in the head
    TMemoryStream out;
    s.WriteSnapshotHead(out);

    std::vector<uint8_t> want;
    for (int32_t v : {120, 90, 1, 2, 3, -1, 5, 2})
        Int32(want, v);
    want.insert(want.end(), {'a', 0, 0xE9, 0, 2});
    EXPECT_EQ(Bytes(out), want);

    out.SetPosition(0);
    TRSStateReader reader(out);
    TRSMLayoutSettings back;
    ASSERT_TRUE(back.ReadSnapshotHead(reader, 94));
    TRSMLayoutSettings taken;
    taken.Zoom = 75;
    taken.TakeSnapshotHead(back);
    EXPECT_EQ(taken.ThumbWidth, 120);
    EXPECT_EQ(taken.ThumbHeight, 90);
    EXPECT_EQ(taken.UpperGap, 1);
    EXPECT_EQ(taken.BottomGap, 2);
    EXPECT_EQ(taken.LeftGap, 3);
    EXPECT_EQ(taken.RightGap, -1);
    EXPECT_EQ(taken.TextMargin, 5);
    EXPECT_EQ(taken.Filter, s.Filter);
    EXPECT_EQ(taken.StoreType, TRSStoreType::rstFastThumb);
    EXPECT_EQ(taken.Zoom, 75) << "only the head's fields are taken";
}

// An older snapshot holds fewer fields (the gaps from 3, store type from 4, margin and a
// retired value from 7, left and right gaps from 80, the filter from 90, the retired value
// gone from 91 on); a field it lacks keeps its default.
TEST(MViewLayoutSettings, OlderHeadsReadWhatTheirVersionHolds) {
    struct TCase {
        int32_t Version;
        std::vector<int32_t> Ints; // after the two sides
        bool Filter, Store;
        int32_t Upper, Left, Right, Margin;
    };
    const TCase cases[] = {
        {2, {}, false, false, 0, 0, -1, 0},
        {3, {7, 8}, false, false, 7, 0, -1, 0},
        {4, {7, 8}, false, true, 7, 0, -1, 0},
        {7, {7, 8, 99, 6}, false, true, 7, 0, -1, 6},
        {80, {7, 8, 9, 10, 99, 6}, false, true, 7, 9, 10, 6},
        {90, {7, 8, 9, 10, 99, 6}, true, true, 7, 9, 10, 6},
        {91, {7, 8, 9, 10, 6}, true, true, 7, 9, 10, 6},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Version);
        std::vector<uint8_t> b;
        Int32(b, 64);
        Int32(b, 48);
        for (int32_t v : c.Ints)
            Int32(b, v);
        if (c.Filter) {
            Int32(b, 1);
            b.insert(b.end(), {'x', 0});
        }
        if (c.Store)
            b.push_back(1);
        b.push_back(0xEE); // what follows the head stays unread
        TMemoryStream in;
        in.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
        in.SetPosition(0);
        TRSStateReader reader(in);
        TRSMLayoutSettings s;
        ASSERT_TRUE(s.ReadSnapshotHead(reader, c.Version));
        EXPECT_EQ(in.Position(), static_cast<int64_t>(b.size()) - 1);
        EXPECT_EQ(s.ThumbWidth, 64);
        EXPECT_EQ(s.ThumbHeight, 48);
        EXPECT_EQ(s.UpperGap, c.Upper);
        EXPECT_EQ(s.LeftGap, c.Left);
        EXPECT_EQ(s.RightGap, c.Right);
        EXPECT_EQ(s.TextMargin, c.Margin);
        EXPECT_EQ(s.Filter, c.Filter ? "x" : "");
        EXPECT_EQ(s.StoreType, c.Store ? TRSStoreType::rstThumb : TRSStoreType::rstNormal);
    }
}

TEST(MViewLayoutSettings, HeadsOutOfRangeAreRefused) {
    struct TCase {
        const char* Name;
        int32_t Width, Height, Left, Margin;
        bool Ok;
    };
    const TCase cases[] = {
        {"automatic sides", -1, -1, -1, 0, true},
        {"largest side", 16384, 1, 0, 16384, true},
        {"side below -1", -2, 10, 0, 0, false},
        {"side beyond 16384", 16385, 10, 0, 0, false},
        {"gap beyond 16384", 10, 10, 16385, 0, false},
        {"negative margin", 10, 10, 0, -1, false},
        {"area within the pixel budget", 1024, 1024, 0, 0, true},
        {"area beyond the pixel budget", 1025, 1025, 0, 0, false},
    };
    struct TBudget {
        int64_t Was = ImagePixelBudget();
        TBudget() { SetImagePixelBudget(int64_t{1} << 20); }
        ~TBudget() { SetImagePixelBudget(Was); }
    } budget;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSMLayoutSettings s;
        s.ThumbWidth = c.Width;
        s.ThumbHeight = c.Height;
        s.LeftGap = c.Left;
        s.TextMargin = c.Margin;
        EXPECT_EQ(s.SnapshotHeadOk(), c.Ok);
        TMemoryStream out;
        s.WriteSnapshotHead(out);
        out.SetPosition(0);
        TRSStateReader reader(out);
        TRSMLayoutSettings back;
        EXPECT_EQ(back.ReadSnapshotHead(reader, 94), c.Ok);
    }
    // A store type beyond the enumeration ends the reading as a short stream does.
    TRSMLayoutSettings s;
    TMemoryStream out;
    s.WriteSnapshotHead(out);
    out.SetPosition(out.Size() - 1);
    const uint8_t bad = 3;
    out.WriteBuffer(&bad, 1);
    out.SetPosition(0);
    TRSStateReader reader(out);
    EXPECT_FALSE(reader.Read([&] { (void)s.ReadSnapshotHead(reader, 94); }));
}

TEST(MViewLayoutSettings, FillsTheSettingsShareOfTheGeometry) {
    TRSMLayoutSettings s;
    s.ThumbWidth = 150;
    s.Zoom = 80;
    s.RightGap = 6;
    s.TopTextHeight = -13;
    s.InfoTextHeight = 0;
    s.BottomTextHeight = 11;
    s.InfoTextFont.SetHeight(-20);
    s.TopTextFont.SetHeight(-14);
    s.DefaultText[1] = TRSRastrumMViewDefaultText::rsdtFilename;
    s.TextColumnWidths[2] = 40;
    s.SoftShadow.Enabled = true;
    s.SoftShadow.SetOffsetX(2);
    s.SoftShadow.SetOffsetY(5);
    s.GridWidth = 3;
    s.RightToLeft = true;

    std::vector<int32_t> measured;
    const auto measure = [&measured](const TFont& Font) {
        measured.push_back(Font.Height());
        return 17;
    };
    TRSMLayout L;
    L.ClientWidth = 321; // the view's share stays
    s.FillLayout(L, measure);
    EXPECT_EQ(L.ThumbWidth, 150);
    EXPECT_EQ(L.Zoom, 80);
    EXPECT_EQ(L.RightGap, 6);
    EXPECT_EQ(L.TopTextHeight, 17);
    EXPECT_EQ(L.InfoTextHeight, 0);
    EXPECT_EQ(L.BottomTextHeight, 11);
    EXPECT_EQ(measured, std::vector<int32_t>{-14}) << "only a line waiting to be measured is measured";
    EXPECT_FALSE(L.ColumnShown[0]);
    EXPECT_TRUE(L.ColumnShown[1]);
    EXPECT_EQ(L.TextColumnWidths[2], 40);
    EXPECT_TRUE(L.ShadowEnabled);
    EXPECT_EQ(L.ShadowOffsetX, 2);
    EXPECT_EQ(L.ShadowOffsetY, 5);
    EXPECT_EQ(L.GridWidth, 3);
    EXPECT_EQ(L.ClientWidth, 321);
    EXPECT_TRUE(s.IsRightToLeft());
    s.DisplayMode = TRSMDisplayMode::mdSingle;
    EXPECT_FALSE(s.IsRightToLeft()) << "a single frame has no direction";

    // The bottom line of the ACD style is two pixels higher, a missing one stays missing.
    s.Style = TRSMStyle::rsmsACD;
    s.FillLayout(L, measure);
    EXPECT_EQ(L.BottomTextHeight, 13);
    s.BottomTextHeight = 0;
    s.FillLayout(L, measure);
    EXPECT_EQ(L.BottomTextHeight, 0);
}

} // namespace
} // namespace rs
