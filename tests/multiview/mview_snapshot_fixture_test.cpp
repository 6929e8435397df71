// The thumbnail view's snapshot against snapshots stored before its writer moved: the same
// view writes the same bytes, and each stored snapshot read into a fresh view writes itself
// again byte for byte (a compressed one, read back, writes the plain one). The stored
// snapshots (tests/data/multiview/snapshot/) were written by the view as it was;
// RS_WRITE_STATE_FIXTURES=1 writes them anew (only where the format is meant to change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "datetime.h"
#include "file_util.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "rsioparams.h"
#include "rsmview.h"
#include "rsxbitmaps.h"

namespace rs::test::mview_snapshot_fixture_test {

// Three entries of distinct colours and sizes with texts, one checked, geometry off its
// defaults, painted once so every entry has its display thumbnail.
std::unique_ptr<TRastrumMView> Sample() {
    auto v = OffscreenMView(460, 330);
    const uint32_t colors[] = {0x0000FF, 0x00FF00, 0x336699};
    for (int32_t i = 0; i < 3; ++i) {
        TRSBitmap b(20 + 10 * i, 16 + 5 * i, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(colors[i]));
        b.SetPixels(i, i, TRGB{.b = 1, .g = 2, .r = 3});
        v->AppendImage(&b);
        v->SetImageTopText(i, "top " + std::to_string(i));
        v->SetImageBottomText(i, "bottom " + std::to_string(i));
        // An entry's parameters start with today's date (the TGA date); the stored snapshots
        // hold the day they were written.
        v->RSMBitmap().GetParams(i)->SetTGA_Date(EncodeDate(2026, 12, 16));
    }
    v->SetChecked(1, true);
    v->SetThumbWidth(60);
    v->SetThumbHeight(50);
    v->SetUpperGap(3);
    v->SetBottomGap(5);
    v->SetLeftGap(7);
    v->SetRightGap(2);
    v->SetTextMargin(4);
    TBitmap out(v->ClientWidth(), v->ClientHeight());
    v->PaintTo(out);
    return v;
}

std::vector<uint8_t> Save(TRastrumMView& V, bool Cache, bool Compressed, bool Params) {
    TMemoryStream s;
    V.SaveSnapshot(s, Cache, Compressed, Params);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return {p, p + s.Size()};
}

bool Load(TRastrumMView& V, const std::vector<uint8_t>& B) {
    TMemoryStream s;
    s.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
    s.SetPosition(0);
    return V.LoadSnapshot(s);
}

class MViewSnapshotFixtures : public CodecsStarted {};

TEST_F(MViewSnapshotFixtures, StoredSnapshotsAreWrittenAndReadBackByteForByte) {
    struct Case {
        const char* File;
        bool Cache, Params;
    } cases[] = {
        {"entries.snapshot", false, false},
        {"entries_params.snapshot", false, true},
        {"entries_cache_params.snapshot", true, true},
    };
    const bool write = std::getenv("RS_WRITE_STATE_FIXTURES") != nullptr;
    const std::string dir = std::string(RS_TEST_DATA) + "/multiview/snapshot/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        auto v = Sample();
        const std::vector<uint8_t> now = Save(*v, c.Cache, false, c.Params);
        if (write)
            WriteAll(dir + c.File, now);
        const std::vector<uint8_t> stored = ReadBytes(dir + c.File);
        ASSERT_FALSE(stored.empty()) << dir + c.File;
        EXPECT_TRUE(now == stored) << now.size() << " bytes written, " << stored.size() << " stored";
        auto w = OffscreenMView(460, 330);
        ASSERT_TRUE(Load(*w, stored));
        EXPECT_TRUE(Save(*w, c.Cache, false, c.Params) == stored);
    }
    // A compressed snapshot stored then reads back to the same view: it writes the plain one.
    auto v = Sample();
    const std::string packed = dir + "entries_params_compressed.snapshot";
    if (write)
        WriteAll(packed, Save(*v, false, true, true));
    const std::vector<uint8_t> stored = ReadBytes(packed);
    ASSERT_FALSE(stored.empty()) << packed;
    auto w = OffscreenMView(460, 330);
    ASSERT_TRUE(Load(*w, stored));
    EXPECT_TRUE(Save(*w, false, false, true) == ReadBytes(dir + "entries_params.snapshot"));
}

} // namespace rs::test::mview_snapshot_fixture_test
