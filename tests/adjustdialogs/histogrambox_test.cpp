// The histogram box: the counts behind the drawing against ImageMagick, the full-scale value
// of the three scales (also for images too large for 32-bit products), every style, scale
// and label combination against a golden picture, and the selection in histogram units.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "codecs_started.h"
#include "golden_png.h"
#include "graphics.h"
#include "histogrambox.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rspixelrows.h"
#include "rsxbitmaps.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_view.h"

namespace rs::histogrambox_test {

using enum THistogramKindItem;

// A fixed histogram: a smooth hill in every channel, a few empty entries and one spike.
TRSHistogram Fixture() {
    TRSHistogram h(256);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t hill = i <= 128 ? i * 8 : (256 - i) * 8;
        h[i] = THistogramItem{hill + (i * 37) % 50, hill / 2 + (i * 11) % 30, (255 - i) * 3, hill, i * 2};
    }
    for (uint32_t i = 200; i < 210; ++i)
        h[i] = THistogramItem{};
    h[40].Gray = 40000;
    h[40].R = 30000;
    return h;
}

void UsePinnedFont(THistogramBox& Box) {
    Box.Font().SetName("DejaVu Sans");
    Box.Font().SetSize(8);
    Box.Font().SetColor(0);
}

class HistogramBoxFiles : public test::CodecsStarted {};

TEST_F(HistogramBoxFiles, CountsOfAPngMadeByImageMagickMatchItsHistogram) {
    const std::string convert = test::FindTool("/usr/bin/convert");
    ASSERT_FALSE(convert.empty()) << "ImageMagick's convert is required (scripts/deps.txt)";
    test::TempDir dir;
    const std::string png = dir.File("plasma.png");
    ASSERT_EQ(test::RunTool({convert, "-seed", "7", "-size", "96x64", "plasma:red-blue", "-depth", "8",
                             "-type", "TrueColor", png}),
              0);
    TRSBitmap bmp;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&bmp);
    ASSERT_TRUE(io.LoadFromFile(png, 0));
    ASSERT_EQ(bmp.PixelFormat(), TRSPixelFormat::rs24RGB);

    THistogramBox box;
    box.SetHistogramKind(THistogramKind{hkRed, hkGreen, hkBlue, hkGray});
    box.UpdateFromBitmap(bmp);
    const TRSHistogram& got = box.LastHistogram();
    ASSERT_EQ(got.size(), 256u);

    // "count: (r,g,b) #hex srgb(...)" per distinct colour.
    std::string out;
    ASSERT_EQ(test::RunToolCapture({convert, png, "-format", "%c", "histogram:info:-"}, out), 0);
    std::array<uint64_t, 256> r{}, g{}, b{}, grey{};
    const TRSGreyWeights w = TRSGreyWeights::FromSettings();
    std::istringstream lines(out);
    std::string line;
    uint64_t pixels = 0;
    while (std::getline(lines, line)) {
        uint64_t count = 0;
        int cr = 0, cg = 0, cbl = 0;
        if (std::sscanf(line.c_str(), " %lu: (%d,%d,%d", &count, &cr, &cg, &cbl) != 4)
            continue;
        r[static_cast<size_t>(cr)] += count;
        g[static_cast<size_t>(cg)] += count;
        b[static_cast<size_t>(cbl)] += count;
        grey[w.Grey(static_cast<uint8_t>(cr), static_cast<uint8_t>(cg), static_cast<uint8_t>(cbl))] += count;
        pixels += count;
    }
    ASSERT_EQ(pixels, 96u * 64u);
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(got[i].R, r[i]) << i;
        EXPECT_EQ(got[i].G, g[i]) << i;
        EXPECT_EQ(got[i].B, b[i]) << i;
        EXPECT_EQ(got[i].Gray, grey[i]) << i;
    }
}

// The clip level of a 64-bit reference: the same search with exact products.
uint64_t ReferenceClip(const TRSHistogram& H) {
    uint64_t peak = 0, nz = 0, total = 0;
    for (const THistogramItem& e : H) {
        peak = std::max<uint64_t>(peak, e.Gray);
        nz += e.Gray > 0;
        total += e.Gray;
    }
    for (uint64_t k = 3;; ++k) {
        const uint64_t clip = std::min(peak, k * total / nz);
        int above = 0;
        for (const THistogramItem& e : H)
            above += e.Gray > clip;
        if (above < 4)
            return static_cast<double>(peak - clip) / static_cast<double>(total) >= 0.05 ? clip : peak;
    }
}

TEST(HistogramBox, FullScaleOfTheThreeScales) {
    THistogramBox box;
    TRSHistogram h(256);
    for (size_t i = 0; i < 256; ++i)
        h[i].Gray = 100 + static_cast<uint32_t>(i % 7);
    h[10].Gray = 50000;
    EXPECT_EQ(box.ComputeMaxValue(h), 50000u);
    box.SetScale(THistogramScale::rshsLogarithmic);
    EXPECT_EQ(box.ComputeMaxValue(h), 50000u);
    box.SetScale(THistogramScale::rshsLinearClipped);
    EXPECT_EQ(box.ComputeMaxValue(h), ReferenceClip(h));
    EXPECT_LT(box.ComputeMaxValue(h), 1000u) << "the spike is cut";

    // No spike: as linear.
    TRSHistogram flat(256);
    for (size_t i = 0; i < 256; ++i)
        flat[i].Gray = 1000 + static_cast<uint32_t>(i);
    EXPECT_EQ(box.ComputeMaxValue(flat), 1255u);

    // One spike of 5 x 10^7 pixels over a thin spread: 32-bit products of k x total would
    // wrap from k = 86 on and give a far lower level.
    TRSHistogram big(256);
    for (size_t i = 0; i < 256; ++i)
        big[i].Gray = 1;
    big[128].Gray = 50000000 - 255;
    const uint64_t ref = ReferenceClip(big);
    EXPECT_EQ(box.ComputeMaxValue(big), ref);

    // A histogram of a 5 x 10^7 pixel image with a hill and a spike, where the search runs
    // past k = 86.
    TRSHistogram hill(256);
    uint64_t sum = 0;
    for (size_t i = 0; i < 256; ++i) {
        hill[i].Gray = static_cast<uint32_t>(2000 + i * 10);
        sum += hill[i].Gray;
    }
    hill[5].Gray = static_cast<uint32_t>(50000000 - (sum - hill[5].Gray));
    EXPECT_EQ(box.ComputeMaxValue(hill), ReferenceClip(hill));

    // An empty histogram and one of zeros: 0.
    EXPECT_EQ(box.ComputeMaxValue({}), 0u);
    EXPECT_EQ(box.ComputeMaxValue(TRSHistogram(256)), 0u);
}

TEST(HistogramBox, EveryStyleScaleAndLabelCombinationMatchesItsGolden) {
    const TRSHistogram h = Fixture();
    constexpr int32_t tw = 256, th = 105;
    TBitmap sheet(tw * 6, th * 3);
    int tile = 0;
    for (THistogramScale scale :
         {THistogramScale::rshsLinear, THistogramScale::rshsLinearClipped, THistogramScale::rshsLogarithmic})
        for (THistogramStyle style :
             {THistogramStyle::hsBars, THistogramStyle::hsLines, THistogramStyle::hsFilledLines})
            for (bool labels : {true, false}) {
                THistogramBox box;
                UsePinnedFont(box);
                box.SetGrayColor(0x404040);
                box.SetHistogramKind(THistogramKind{hkRed, hkGray});
                box.SetLabels(
                    labels ? THistogramLabels{THistogramLabel::hlVertical, THistogramLabel::hlHorizontal}
                           : THistogramLabels{});
                box.SetTruncateLabels(true);
                box.SetScale(scale);
                box.SetHistogramStyle(style);
                box.UpdateFromHistogram(h);
                sheet.Canvas()->Draw((tile % 6) * tw, (tile / 6) * th, const_cast<TBitmap&>(box.Picture()));
                ++tile;
            }
    test::ExpectMatchesGolden(sheet, "adjustdialogs/histogram_combinations.png");
}

TEST(HistogramBox, HueAloneAndEmptyHistograms) {
    THistogramBox box;
    UsePinnedFont(box);
    // An empty histogram: background only.
    box.UpdateFromHistogram({});
    EXPECT_EQ(
        test::InkBox(box.Picture(), [](test::InkRgb c) { return c.r != 255 || c.g != 255 || c.b != 255; }),
        (TRect{0, 0, 0, 0}));
    // Zeros: labels, axes and colour bar, no bars.
    box.SetLabels({});
    box.Clear();
    const test::InkRgb bottomRight = test::InkPixel(box.Picture(), 255, 104);
    EXPECT_EQ(bottomRight.r, 255) << "the colour bar of a 256-wide box ends at 255";
    const test::InkRgb bottomLeft = test::InkPixel(box.Picture(), 0, 104);
    EXPECT_EQ(bottomLeft.r, 0);
    EXPECT_EQ(test::InkPixel(box.Picture(), 100, 40).r, 255) << "no bars";
}

TEST(HistogramBox, TruncatedLabelsSwitchAtTwoThousand) {
    const auto draw = [](uint32_t peak, bool truncate) {
        THistogramBox box;
        UsePinnedFont(box);
        box.SetLabels(THistogramLabels{THistogramLabel::hlVertical});
        box.SetTruncateLabels(truncate);
        TRSHistogram h(256);
        h[3].Gray = peak;
        box.UpdateFromHistogram(h);
        TBitmap copy;
        copy.Assign(box.Picture());
        return std::make_pair(box.HistogramAbsXPos(),
                              test::InkBox(copy, [](test::InkRgb c) { return c.r < 128; }));
    };
    EXPECT_EQ(draw(1999, true), draw(1999, false)) << "1,999: full numbers either way";
    const auto k = draw(2000, true);
    const auto full = draw(2000, false);
    EXPECT_LT(k.first, full.first) << "\"2k\" is narrower than \"2,000\"";
}

TEST(HistogramBox, SelectionInHistogramUnits) {
    THistogramBox box;
    box.SetLabels({});
    box.SetMouseInteract(THistogramMouseInteract::mhSelectValue);
    box.Clear();
    box.SetMinSelected(255);
    EXPECT_EQ(box.MinSelected(), 255);
    box.SetMinSelected(0);
    EXPECT_EQ(box.MinSelected(), 0);
    box.SetMinSelected(-1);
    EXPECT_EQ(box.MinSelected(), -1);
    EXPECT_EQ(box.MaxSelected(), -1);

    // Hue alone counts 0..359.
    box.SetHistogramKind(THistogramKind{hkHue});
    box.SetMinSelected(359);
    EXPECT_EQ(box.MinSelected(), 359);

    // The mouse: the last column reads 255.
    box.SetHistogramKind(THistogramKind{hkGray});
    int changing = 0, changed = 0, changingBeforeChanged = 0;
    box.OnSelectionChanging = [&](TObject*) { ++changing; };
    box.OnSelectionChanged = [&](TObject*) {
        changingBeforeChanged = changing;
        ++changed;
    };
    box.MouseDown(TMouseButton::mbLeft, {}, 100, 50);
    box.MouseMove(TShiftState{TShiftStateItem::ssLeft}, 900, 50);
    EXPECT_EQ(box.MinSelected(), 255);
    box.MouseUp(TMouseButton::mbLeft, {}, 900, 50);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(changingBeforeChanged, 2) << "the move and the release, then the end";

    // A range: the minimum end dragged past the maximum swaps at the next paint.
    box.SetMouseInteract(THistogramMouseInteract::mhSelectRange);
    box.SetMinSelected(50);
    box.SetMaxSelected(100);
    box.MouseDown(TMouseButton::mbLeft, {}, 55, 50); // nearer the minimum end
    box.MouseMove(TShiftState{TShiftStateItem::ssLeft}, 200, 50);
    box.MouseUp(TMouseButton::mbLeft, {}, 200, 50);
    TBitmap screen(256, 105);
    box.Paint(*screen.Canvas(), 256, 105);
    EXPECT_LT(box.MinSelected(), box.MaxSelected());
    EXPECT_EQ(box.MaxSelected(), MulDiv(255, 200, 255));

    // A plot with no width to divide holds no selection.
    box.SetBounds(TRect{0, 0, 1, 105});
    box.SetMinSelected(10);
    EXPECT_EQ(box.MinSelected(), -1);
    EXPECT_EQ(box.MaxSelected(), -1);
}

} // namespace rs::histogrambox_test

namespace rs::histogrambox_attached_test {

using enum THistogramKindItem;

class HistogramBoxAttached : public test::TToolViewTest {};

// Attached to a processing component: Update draws the component's histogram (without making
// it the last one), an empty view shows zeros, and the box lets go of a destroyed component.
TEST_F(HistogramBoxAttached, UpdateFollowsTheComponentAndItsView) {
    auto proc = std::make_unique<TRastrumProc>();
    proc->SetAttachedRastrum(v.get()); // a 160 x 120 image of one colour (black)
    THistogramBox box;
    box.SetLabels({});
    box.SetAttachedRastrumProc(proc.get());
    box.Update();
    EXPECT_TRUE(box.LastHistogram().empty()) << "the component's histogram is drawn, not kept";
    // The black entry's bar fills the plot at the left edge.
    EXPECT_EQ(test::InkPixel(box.Picture(), 0, 5).r, 0);

    v->Blank(); // an empty view
    ASSERT_TRUE(v->IsEmpty());
    box.Update();
    ASSERT_EQ(box.LastHistogram().size(), 256u);
    for (const THistogramItem& e : box.LastHistogram())
        EXPECT_EQ(e.Gray, 0u);

    proc.reset();
    EXPECT_EQ(box.AttachedRastrumProc(), nullptr);
    box.Update();
}

} // namespace rs::histogrambox_attached_test
