// Every effect held still: the frames of each type, drawn plainly and in its alternative
// form, on an even and an odd picture size, hash to the values recorded in
// tests/data/transitions/frames_pin.tsv. A change in how the effects are dispatched or drawn
// shows here as the types whose frames moved. When a drawing is changed on purpose, run the
// test with RS_WRITE_TRANSITION_PIN=1 to rewrite the table, look at the frames, and commit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "file_util.h"
#include "rssettings.h"
#include "rsxtransitions.h"
#include "transitions_test_util.h"

namespace transition_pin_test {
using namespace rs;
using namespace rs::test;

struct AltDrawing {
    explicit AltDrawing(bool On) { GetGlobalSettings()->SetTransitionsDrawAlternative(On); }
    ~AltDrawing() { GetGlobalSettings()->SetTransitionsDrawAlternative(false); }
};

// FNV-1a over the pixels of the frames at 0, 5, ..., 100 %, asked for in turn as a player does.
// The clock stands still: effects that animate on it (the pac-man's mouth) would otherwise draw
// other frames whenever a loaded machine takes longer than their period between two frames.
uint64_t FramesHash(TRSTransitionType Type, int32_t W, int32_t H) {
    TBitmap S, T;
    FillPattern(S, W, H, 0);
    FillPattern(T, W, H, 1);
    uint32_t now = 1000;
    bool timerOn = false;
    std::function<void()> tick;
    TRSTransitionEffects e(nullptr, std::make_unique<FakeScheduler>(&now, &timerOn, &tick));
    e.SetTransition(Type);
    e.SetRandomSeed(4242);
    e.PrepareBitmap(S, T);
    uint64_t h = 1469598103934665603ull;
    for (int p = 0; p <= 100; p += 5) {
        TBitmap f;
        e.CreateBitmap(p, f);
        for (int32_t y = 0; y < f.Height(); ++y) {
            const auto* row = static_cast<const uint8_t*>(f.ScanLine(y));
            for (int32_t i = 0; i < f.Width() * 3; ++i)
                h = (h ^ row[i]) * 1099511628211ull;
        }
    }
    return h;
}

// One row a type: "type<TAB>plain even<TAB>plain odd<TAB>alternative even<TAB>alternative odd".
std::string RowOf(int t) {
    const auto type = static_cast<TRSTransitionType>(t);
    std::ostringstream r;
    r << t;
    for (bool alt : {false, true}) {
        AltDrawing a(alt);
        for (auto [w, h] : {std::pair{96, 64}, std::pair{41, 29}})
            r << '\t' << std::hex << FramesHash(type, w, h) << std::dec;
    }
    return r.str();
}

TEST(TransitionPin, EveryEffectDrawsThePinnedFrames) {
    InstallShapeHook();
    const std::string table = std::string(RS_TEST_DATA) + "/transitions/frames_pin.tsv";
    std::vector<std::string> rows;
    for (int t = 1; t < TRSTransitionTypeCount; ++t)
        rows.push_back(RowOf(t));
    if (const char* w = std::getenv("RS_WRITE_TRANSITION_PIN"); w && *w == '1') {
        std::ofstream out(table, std::ios::binary);
        out << "# type\tplain 96x64\tplain 41x29\talternative 96x64\talternative 41x29\n";
        for (const std::string& r : rows)
            out << r << '\n';
        GTEST_FAIL() << "table rewritten: " << table;
    }
    std::map<std::string, std::string> pinned;
    std::istringstream in(ReadAll(table));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            pinned[line.substr(0, line.find('\t'))] = line;
    ASSERT_EQ(pinned.size(), rows.size()) << table;
    for (const std::string& r : rows)
        EXPECT_EQ(r, pinned[r.substr(0, r.find('\t'))]);
}

// The start and end windows of every camera move, on windows and images of four shapes and
// two zooms, as rows of numbers (pinned in tests/data/transitions/panzoom_pin.tsv).
TEST(TransitionPin, EveryCameraMoveHasThePinnedWindows) {
    const std::string table = std::string(RS_TEST_DATA) + "/transitions/panzoom_pin.tsv";
    struct Shape {
        int32_t CW, CH, IW, IH;
    };
    const Shape shapes[] = {
        {200, 100, 406, 306}, {100, 150, 406, 306}, {200, 100, 306, 406}, {300, 400, 306, 406}};
    std::ostringstream got;
    for (int t = 0; t < TRSPanZoomTypeCount; ++t) {
        got << t;
        for (const Shape& sh : shapes)
            for (int32_t zoom : {20, 35}) {
                TRect s, e;
                CalcPanZoomRects(sh.CW, sh.CH, sh.IW, sh.IH, static_cast<TRSPanZoomType>(t), zoom, s, e);
                got << '\t' << s.Left << ',' << s.Top << ',' << s.Right << ',' << s.Bottom << ' ' << e.Left
                    << ',' << e.Top << ',' << e.Right << ',' << e.Bottom;
            }
        got << '\n';
    }
    if (const char* w = std::getenv("RS_WRITE_TRANSITION_PIN"); w && *w == '1') {
        std::ofstream(table, std::ios::binary) << got.str();
        GTEST_FAIL() << "table rewritten: " << table;
    }
    EXPECT_EQ(got.str(), ReadAll(table));
}

} // namespace transition_pin_test
