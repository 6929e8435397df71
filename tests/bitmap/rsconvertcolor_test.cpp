// The row colour converter and the CMYK conversions: formulas, the profile path, the
// colour-managed round trip, and agreement with the engine's own command-line tool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "required_tool.h"
#include "rscolorconv.h"
#include "rsconvertcolor.h"
#include "rssettings.h"
#include "rsxicc.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace rsconvertcolor_test {

using L = TRSCMSColorSpace;

// Sets UseCMYKProfile (and EnableCMS) for one test and puts the settings back after it;
// the shared profile objects are freed before and after, so each test sees a first use.
class ConvertColorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* s = GetGlobalSettings();
        fUse = s->UseCMYKProfile();
        fEnable = s->EnableCMS();
        FreeCMYKTransforms();
    }
    void TearDown() override {
        auto* s = GetGlobalSettings();
        s->SetUseCMYKProfile(fUse);
        s->SetEnableCMS(fEnable);
        FreeCMYKTransforms();
    }
    static void UseProfile(bool on) { GetGlobalSettings()->SetUseCMYKProfile(on); }

  private:
    bool fUse = true, fEnable = false;
};

uint32_t Pack(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
    return uint32_t(c) | (uint32_t(m) << 8) | (uint32_t(y) << 16) | (uint32_t(k) << 24);
}

TEST_F(ConvertColorTest, FormulaEdgeCases) {
    UseProfile(false);
    EXPECT_EQ(RGBToCMYK(0x000000), Pack(255, 255, 255, 0)); // black: K only
    EXPECT_EQ(RGBToCMYK(0xFFFFFF), Pack(255, 255, 255, 255));
    EXPECT_EQ(RGBToCMYK(0x804020), Pack(255, 0x40 * 255 / 0x80, 0x20 * 255 / 0x80, 0x80));
    TRGB c;
    CMYKToRGB(Pack(255, 255, 255, 255), c);
    EXPECT_EQ(c, (TRGB{255, 255, 255}));
    for (uint32_t v : {Pack(255, 255, 255, 0), Pack(1, 77, 200, 0)}) {
        CMYKToRGB(v, c);
        EXPECT_EQ(c, (TRGB{0, 0, 0}));
    }
    CMYKToRGB(Pack(255, 128, 0, 200), c);
    EXPECT_EQ(c, (TRGB{0, 128 * 200 / 255, 200}));
    EXPECT_EQ(SharedCMYKProfile(), nullptr); // never created with the setting off
    EXPECT_EQ(SharedSRGBProfile(), nullptr);

    // Rows: the same formula, with and without weights (18-bit fixed point, floor).
    const uint8_t row[8] = {255, 255, 255, 255, 0, 0, 0, 0};
    uint8_t out[6] = {100, 100, 100, 100, 100, 100};
    const int32_t w[2] = {262144 / 2, 262144 / 4};
    CMYKRowToRGB(row, out, 2, w);
    EXPECT_EQ(out[0], 100 + (155 * 131072 >> 18)); // towards white by half: 177
    EXPECT_EQ(out[3], 100 - 25);                   // floor(-100 / 4) = -25
    CMYKRowToRGB(row, out, 2, nullptr);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[5], 0);
    const uint8_t bgr[6] = {0, 0, 0, 0x20, 0x40, 0x80};
    uint8_t cmyk[8];
    RGBRowToCMYK(bgr, cmyk, 2);
    EXPECT_EQ(std::vector<uint8_t>(cmyk, cmyk + 8),
              (std::vector<uint8_t>{255, 255, 255, 0, 255, 0x40 * 255 / 0x80, 0x20 * 255 / 0x80, 0x80}));
    EXPECT_EQ(SharedCMYKProfile(), nullptr);
}

TEST_F(ConvertColorTest, ProfilePathIsUsedAndShared) {
    UseProfile(true);
    ASSERT_TRUE(InitCMYKTransforms());
    ASSERT_NE(SharedCMYKProfile(), nullptr);
    EXPECT_TRUE(SharedCMYKProfile()->IsTransforming());
    EXPECT_TRUE(SharedSRGBProfile()->IsTransforming());
    // Black by profile is rich black, not the formula's K only.
    const uint32_t k = RGBToCMYK(0x000000);
    EXPECT_NE(k, Pack(255, 255, 255, 0));
    EXPECT_LT(k >> 24, 64u); // much black ink
    // No ink is paper white, close to but not exactly sRGB white.
    TRGB c;
    CMYKToRGB(Pack(255, 255, 255, 255), c);
    EXPECT_GE(c.r, 235);
    EXPECT_GE(c.g, 235);
    // A row and single pixels agree.
    std::mt19937 rng(3);
    std::vector<uint8_t> row(64 * 4);
    for (auto& b : row)
        b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> bgr(64 * 3);
    CMYKRowToRGB(row.data(), bgr.data(), 64, nullptr);
    for (int i = 0; i < 64; ++i) {
        CMYKToRGB(Pack(row[i * 4], row[i * 4 + 1], row[i * 4 + 2], row[i * 4 + 3]), c);
        EXPECT_EQ(c, (TRGB{bgr[i * 3], bgr[i * 3 + 1], bgr[i * 3 + 2]})) << i;
    }
    // The render path: a profile without a CMYK transform falls back to the formula.
    TRSICC plain;
    uint8_t one[3];
    const uint8_t px[4] = {255, 0, 255, 255};
    CMYKRowToRGBByProfile(px, one, 1, &plain, nullptr);
    EXPECT_EQ(one[2], 255); // R = C x K / 255
    EXPECT_EQ(one[1], 0);
}

// Colours the press can print and sRGB can show: made from CMYK with at most 60% of each
// ink through the profile, keeping those that land strictly inside 1..254 in every
// channel. Back through sRGB -> CMYK -> sRGB each stays within 3 of itself.
TEST_F(ConvertColorTest, ColourManagedRoundTripWithinThree) {
    UseProfile(true);
    ASSERT_TRUE(InitCMYKTransforms());
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> ink(0, 153); // up to 60% ink
    int tested = 0, worst = 0;
    for (int n = 0; n < 2000; ++n) {
        TRGB c;
        CMYKToRGB(Pack(uint8_t(255 - ink(rng)), uint8_t(255 - ink(rng)), uint8_t(255 - ink(rng)),
                       uint8_t(255 - ink(rng))),
                  c);
        if (std::min({c.r, c.g, c.b}) < 1 || std::max({c.r, c.g, c.b}) > 254)
            continue;
        const int32_t rgb = (c.r << 16) | (c.g << 8) | c.b;
        TRGB back;
        CMYKToRGB(RGBToCMYK(rgb), back);
        const int d = std::max({std::abs(back.r - c.r), std::abs(back.g - c.g), std::abs(back.b - c.b)});
        worst = std::max(worst, d);
        EXPECT_LE(d, 3) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        ++tested;
    }
    EXPECT_GT(tested, 1500);
    std::cout << "[ round trip ] " << tested << " in-gamut colours, largest difference " << worst << "\n";
}

TEST_F(ConvertColorTest, ConcurrentFirstUseMakesOneSetOfProfiles) {
    UseProfile(true);
    std::vector<std::thread> threads;
    std::vector<uint32_t> results(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &results] { results[static_cast<size_t>(t)] = RGBToCMYK(0x336699); });
    for (auto& th : threads)
        th.join();
    for (uint32_t r : results)
        EXPECT_EQ(r, results[0]);
    EXPECT_NE(SharedCMYKProfile(), nullptr);
}

// ---- the row converter ----

std::vector<uint8_t> Row(const TRSIOParamsProfiles& p, L in, const std::vector<uint8_t>& src, L out,
                         int32_t n) {
    std::vector<uint8_t> dst(static_cast<size_t>(CMSColorSpaceBytes(static_cast<int32_t>(out)) * n), 0xEE);
    ConvertColorRow(src.data(), in, dst.data(), out, n, p);
    return dst;
}

TEST_F(ConvertColorTest, FormulaTable) {
    UseProfile(false);
    const TRSIOParamsProfiles none;
    TCIELab lab;
    RGBToCIELab(lab, TRGB{10, 20, 30});
    TRGB fromLab;
    CIELabToRGB(fromLab, TCIELab{150, 20, -30});
    struct Case {
        const char* name;
        L in, out;
        std::vector<uint8_t> src, want;
    } cases[] = {
        {"RGB->BGR", L::rscmsRGB, L::rscmsBGR, {1, 2, 3}, {3, 2, 1}},
        {"BGR->BGR", L::rscmsBGR, L::rscmsBGR, {1, 2, 3}, {1, 2, 3}},
        {"BGR->Gray8 default weights", L::rscmsBGR, L::rscmsGray8, {10, 20, 30}, {21}},
        {"BGR->Gray16", L::rscmsBGR, L::rscmsGray16, {10, 20, 30}, {0, 21}},
        {"BGR->CMYK", L::rscmsBGR, L::rscmsCMYK, {0, 0, 0}, {255, 255, 255, 0}},
        {"BGR->CIELab", L::rscmsBGR, L::rscmsCIELab, {10, 20, 30}, {lab.l, uint8_t(lab.a), uint8_t(lab.b)}},
        {"CIELab->BGR",
         L::rscmsCIELab,
         L::rscmsBGR,
         {150, 20, uint8_t(-30)},
         {fromLab.b, fromLab.g, fromLab.r}},
        {"CMYK->BGR", L::rscmsCMYK, L::rscmsBGR, {255, 0, 255, 255}, {255, 0, 255}},
        {"CMYK6->BGR ink amounts", L::rscmsCMYK6, L::rscmsBGR, {0, 255, 0, 0, 9, 9}, {255, 0, 255}},
        {"Gray8->BGR", L::rscmsGray8, L::rscmsBGR, {77}, {77, 77, 77}},
        {"Gray16->BGR high byte", L::rscmsGray16, L::rscmsBGR, {0x34, 0x12}, {0x12, 0x12, 0x12}},
        {"RGB48->BGR", L::rscmsRGB48, L::rscmsBGR, {0, 1, 0, 2, 0, 3}, {3, 2, 1}},
        {"RGB48_SE->BGR", L::rscmsRGB48_SE, L::rscmsBGR, {1, 0, 2, 0, 3, 0}, {3, 2, 1}},
        // Full range: (255, 0, 0) gives red 75, green 255 (limited), blue 28.
        {"YCbCr->BGR", L::rscmsYCBCR, L::rscmsBGR, {255, 0, 0}, {28, 255, 75}},
        {"YCbCr black", L::rscmsYCBCR, L::rscmsBGR, {0, 128, 128}, {0, 0, 0}},
        // Pairs outside the table: through BGR where the output has a formula, else zero.
        {"Gray8->CMYK through BGR", L::rscmsGray8, L::rscmsCMYK, {0}, {255, 255, 255, 0}},
        {"RGB->Gray8 through BGR", L::rscmsRGB, L::rscmsGray8, {30, 20, 10}, {21}},
        {"BGR->RGB48 has no formula", L::rscmsBGR, L::rscmsRGB48, {1, 2, 3}, {0, 0, 0, 0, 0, 0}},
        {"Gray8->YCbCr has no formula", L::rscmsGray8, L::rscmsYCBCR, {5}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> src = c.src;
        EXPECT_EQ(Row(none, c.in, src, c.out, 1), c.want) << c.name;
        EXPECT_EQ(src, c.src) << c.name << ": the input row is kept";
    }
}

TEST_F(ConvertColorTest, GreyWeightsComeFromTheSettings) {
    auto* s = GetGlobalSettings();
    const int32_t r = s->RedToGrayCoef(), g = s->GreenToGrayCoef(), b = s->BlueToGrayCoef();
    s->SetRedToGrayCoef(100);
    s->SetGreenToGrayCoef(0);
    s->SetBlueToGrayCoef(0);
    const std::vector<uint8_t> bgr = {10, 20, 30, 1, 2, 200};
    EXPECT_EQ(Row({}, L::rscmsBGR, bgr, L::rscmsGray8, 2), (std::vector<uint8_t>{30, 200}));
    EXPECT_EQ(Row({}, L::rscmsBGR, bgr, L::rscmsGray16, 2), (std::vector<uint8_t>{0, 30, 0, 200}));
    s->SetRedToGrayCoef(r);
    s->SetGreenToGrayCoef(g);
    s->SetBlueToGrayCoef(b);
}

TEST_F(ConvertColorTest, ProfileSelectionAndFallback) {
    UseProfile(false);
    auto* s = GetGlobalSettings();
    TRSICC input, output, fallback;
    input.Assign_CMYKProfile();
    output.Assign_sRGBProfile();
    fallback.Assign_CMYKProfile();
    // Full cyan: the formula gives pure cyan (B 255, G 255, R 0); the press profile a
    // duller cyan with some red.
    const std::vector<uint8_t> cyan = {0, 255, 255, 255};
    const std::vector<uint8_t> formulaCyan = {255, 255, 0};

    s->SetEnableCMS(false);
    EXPECT_EQ(Row({&input, nullptr, &output}, L::rscmsCMYK, cyan, L::rscmsBGR, 1), formulaCyan);

    s->SetEnableCMS(true);
    const auto managed = Row({&input, nullptr, &output}, L::rscmsCMYK, cyan, L::rscmsBGR, 1);
    EXPECT_NE(managed, formulaCyan);     // press cyan through the profile
    EXPECT_TRUE(input.IsTransforming()); // kept for the next rows

    // An applied profile is skipped: the formula again.
    input.FreeTransform();
    EXPECT_TRUE(input.IsApplied());
    EXPECT_EQ(Row({&input, nullptr, &output}, L::rscmsCMYK, cyan, L::rscmsBGR, 1), formulaCyan);

    // An invalid input profile gives way to the default profile.
    TRSICC invalid;
    EXPECT_EQ(Row({&invalid, &fallback, &output}, L::rscmsCMYK, cyan, L::rscmsBGR, 1), managed);
    EXPECT_EQ(Row({nullptr, &fallback, &output}, L::rscmsCMYK, cyan, L::rscmsBGR, 1), managed);
    // A profile that does not suit the layout is not asked.
    EXPECT_EQ(Row({&output, nullptr, &output}, L::rscmsCMYK, cyan, L::rscmsBGR, 1), formulaCyan);
    // No output profile: formula.
    TRSICC fresh;
    fresh.Assign_CMYKProfile();
    EXPECT_EQ(Row({&fresh, nullptr, nullptr}, L::rscmsCMYK, cyan, L::rscmsBGR, 1), formulaCyan);

    // The settings hook and the resolver of parameters objects.
    auto* fakeParams = reinterpret_cast<TIOParams*>(&fresh);
    SetIOParamsProfileResolver([&](TIOParams* p) {
        EXPECT_EQ(p, fakeParams);
        return TRSIOParamsProfiles{&fresh, nullptr, &output};
    });
    std::vector<uint8_t> out(3);
    DefaultConvertColor(cyan.data(), L::rscmsCMYK, out.data(), L::rscmsBGR, 1, fakeParams);
    EXPECT_EQ(out, managed);
    DefaultConvertColor(cyan.data(), L::rscmsCMYK, out.data(), L::rscmsBGR, 1, nullptr);
    EXPECT_EQ(out, formulaCyan); // no parameters object, no profile
    SetIOParamsProfileResolver(nullptr);
}

// ---- agreement with transicc ----

void WriteProfile(const TRSICC& p, const std::string& file) {
    std::ofstream f(file, std::ios::binary);
    f.write(reinterpret_cast<const char*>(p.Raw()), p.RawLength());
}

// The last numbers of each output line (transicc echoes a prompt before them).
std::vector<std::vector<double>> ReadValues(const std::string& file, size_t per) {
    std::vector<std::vector<double>> r;
    std::ifstream f(file);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream ls(line);
        std::vector<double> v;
        std::string tok;
        while (ls >> tok) {
            // "Cyan=12.5000": the number after the name.
            if (const auto eq = tok.rfind('='); eq != std::string::npos)
                tok = tok.substr(eq + 1);
            char* end = nullptr;
            const double d = std::strtod(tok.c_str(), &end);
            if (end && *end == 0 && end != tok.c_str())
                v.push_back(d);
        }
        if (v.size() >= per)
            r.emplace_back(v.end() - static_cast<std::ptrdiff_t>(per), v.end());
    }
    return r;
}

TEST_F(ConvertColorTest, AgreesWithTransicc) {
    const std::string tool = "/usr/bin/transicc";
    RS_REQUIRE_TOOLS(tool);
    UseProfile(true);
    ASSERT_TRUE(InitCMYKTransforms());
    test::TempDir dir;
    WriteProfile(*SharedSRGBProfile(), dir.File("srgb.icc"));
    WriteProfile(*SharedCMYKProfile(), dir.File("cmyk.icc"));

    std::mt19937 rng(4242);
    std::vector<int32_t> rgbs;
    std::vector<uint32_t> cmyks;
    {
        std::ofstream a(dir.File("rgb.txt")), b(dir.File("cmyk.txt"));
        for (int i = 0; i < 100; ++i) {
            const int32_t rgb = static_cast<int32_t>(rng() & 0xFFFFFF);
            rgbs.push_back(rgb);
            a << ((rgb >> 16) & 0xFF) << " " << ((rgb >> 8) & 0xFF) << " " << (rgb & 0xFF) << "\n";
            const uint32_t cmyk = static_cast<uint32_t>(rng());
            cmyks.push_back(cmyk);
            // Ink amounts in per cent: stored bytes are 255 minus the ink.
            for (int c = 0; c < 4; ++c)
                b << (255 - ((cmyk >> (8 * c)) & 0xFF)) * 100.0 / 255.0 << (c < 3 ? " " : "\n");
        }
    }
    ASSERT_EQ(test::RunTool({tool, "-t0", "-i" + dir.File("srgb.icc"), "-o" + dir.File("cmyk.icc")},
                            dir.File("rgb.out"), "/dev/null", dir.File("rgb.txt")),
              0);
    ASSERT_EQ(test::RunTool({tool, "-t0", "-i" + dir.File("cmyk.icc"), "-o" + dir.File("srgb.icc")},
                            dir.File("cmyk.out"), "/dev/null", dir.File("cmyk.txt")),
              0);
    const auto toCMYK = ReadValues(dir.File("rgb.out"), 4);
    const auto toRGB = ReadValues(dir.File("cmyk.out"), 3);
    ASSERT_EQ(toCMYK.size(), 100u);
    ASSERT_EQ(toRGB.size(), 100u);
    int worst = 0;
    for (size_t i = 0; i < 100; ++i) {
        const uint32_t ours = RGBToCMYK(rgbs[i]);
        for (int c = 0; c < 4; ++c) {
            const int ink = 255 - static_cast<int>((ours >> (8 * c)) & 0xFF);
            const int theirs = static_cast<int>(toCMYK[i][static_cast<size_t>(c)] * 255.0 / 100.0 + 0.5);
            worst = std::max(worst, std::abs(ink - theirs));
            EXPECT_NEAR(ink, theirs, 1) << "colour " << i << " ink " << c;
        }
        TRGB rgb;
        CMYKToRGB(cmyks[i], rgb);
        const int got[3] = {rgb.r, rgb.g, rgb.b};
        for (int c = 0; c < 3; ++c) {
            const int theirs = static_cast<int>(toRGB[i][static_cast<size_t>(c)] + 0.5);
            worst = std::max(worst, std::abs(got[c] - theirs));
            EXPECT_NEAR(got[c], theirs, 1) << "colour " << i << " channel " << c;
        }
    }
    std::cout << "[ transicc ] 100 + 100 colours, largest difference " << worst << "\n";
}

} // namespace rsconvertcolor_test
} // namespace rs
