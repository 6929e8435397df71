// The colour converter on several threads at once (run under ThreadSanitizer with the other
// concurrency tests): rows of one image converted by eight threads through the same
// parameters object, whose output profile and transform are made on first use, give the
// colours of one thread; a profile whose cached transform is replaced while other threads
// convert with it keeps every thread's colours right; and the TIFF reader decodes the layouts
// that go through the converter (16-bit RGB, CMYK, Lab) to the same pixels on one thread
// and on eight.
#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_test_util.h"
#include "classes.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsconvertcolor.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rstiff.h"
#include "rsxbitmaps.h"
#include "rsxicc.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace cms_threads_test {

using L = TRSCMSColorSpace;
using Bytes = std::vector<uint8_t>;

constexpr int kThreads = 8;

class CMSThreads : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        RegisterCodecsUnits();
        RegisterRastrumIOForBitmaps();
    }
    void SetUp() override {
        fSavedEnableCMS = GetGlobalSettings()->EnableCMS();
        GetGlobalSettings()->SetEnableCMS(true);
    }
    void TearDown() override { GetGlobalSettings()->SetEnableCMS(fSavedEnableCMS); }
    TRSStaticUnitsScope fUnits;
    bool fSavedEnableCMS = false;
};

enum class Built { sRGB, AdobeRGB, CMYK };

void AssignBuiltIn(TRSICC& icc, Built b) {
    switch (b) {
    case Built::sRGB:
        icc.Assign_sRGBProfile();
        break;
    case Built::AdobeRGB:
        icc.Assign_AdobeRGB1998();
        break;
    case Built::CMYK:
        icc.Assign_CMYKProfile();
        break;
    }
}

Bytes RandomRows(int32_t Rows, int32_t RowBytes, uint32_t Seed) {
    std::mt19937 rng(Seed);
    Bytes b(static_cast<size_t>(Rows) * static_cast<size_t>(RowBytes));
    for (auto& v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

// Runs Body(thread) on kThreads threads released together.
template <class F> void OnThreads(F Body) {
    std::latch go(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            go.arrive_and_wait();
            Body(t);
        });
    for (auto& th : threads)
        th.join();
}

// Rows converted through a parameters object met for the first time by eight threads at
// once (each thread takes every eighth row, as the band decoders do) equal the rows one
// thread converts through a parameters object of its own; and they are the profile's
// colours, not the formulas'.
TEST_F(CMSThreads, RowsThroughOneParametersObjectMatchOneThread) {
    struct Case {
        const char* Name;
        Built Profile;
        L In;
        L Out;
    };
    const Case cases[] = {
        {"AdobeRGB RGB48 -> BGR", Built::AdobeRGB, L::rscmsRGB48, L::rscmsBGR},
        {"AdobeRGB RGB -> BGR", Built::AdobeRGB, L::rscmsRGB, L::rscmsBGR},
        {"CMYK -> BGR", Built::CMYK, L::rscmsCMYK, L::rscmsBGR},
        {"CMYK -> RGB48", Built::CMYK, L::rscmsCMYK, L::rscmsRGB48},
    };
    constexpr int32_t W = 173, H = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int32_t inBytes = CMSColorSpaceBytes(static_cast<int32_t>(c.In)) * W;
        const int32_t outBytes = CMSColorSpaceBytes(static_cast<int32_t>(c.Out)) * W;
        const Bytes in = RandomRows(H, inBytes, 21);
        auto convertAll = [&](TIOParams& p, Bytes& out, int32_t first, int32_t step) {
            for (int32_t y = first; y < H; y += step)
                DefaultConvertColor(in.data() + static_cast<size_t>(y) * inBytes, c.In,
                                    out.data() + static_cast<size_t>(y) * outBytes, c.Out, W, &p);
        };
        Bytes one(static_cast<size_t>(H) * outBytes);
        {
            TIOParams p;
            AssignBuiltIn(*p.InputICCProfile(), c.Profile);
            convertAll(p, one, 0, 1);
        }
        Bytes many(one.size(), 0xA5);
        {
            TIOParams p;
            AssignBuiltIn(*p.InputICCProfile(), c.Profile);
            ASSERT_FALSE(p.OutputICCProfile_Assigned()); // made by the first converting thread
            OnThreads([&](int t) { convertAll(p, many, t, kThreads); });
            EXPECT_TRUE(p.OutputICCProfile_Assigned());
            EXPECT_TRUE(p.InputICCProfile()->IsTransforming());
        }
        EXPECT_EQ(many, one);
        // The formulas alone (without the shared press profile that CMYK rows meet there).
        const bool savedUseCMYK = GetGlobalSettings()->UseCMYKProfile();
        GetGlobalSettings()->SetUseCMYKProfile(false);
        Bytes formulas(one.size());
        for (int32_t y = 0; y < H; ++y)
            ConvertColorRow(in.data() + static_cast<size_t>(y) * inBytes, c.In,
                            formulas.data() + static_cast<size_t>(y) * outBytes, c.Out, W,
                            TRSIOParamsProfiles{});
        GetGlobalSettings()->SetUseCMYKProfile(savedUseCMYK);
        EXPECT_NE(one, formulas) << "the rows did not go through the profiles";
    }
}

// A profile converting for two layouts at once replaces its cached transform again and
// again; a thread never loses the transform it is using, and every row is right for its
// own layout.
TEST_F(CMSThreads, ReplacingTheCachedTransformWhileOthersConvert) {
    TRSICC cmyk, srgb;
    cmyk.Assign_CMYKProfile();
    srgb.Assign_sRGBProfile();
    ASSERT_TRUE(cmyk.IsValid() && srgb.IsValid());
    constexpr int32_t W = 97, Rounds = 24;
    const Bytes in = RandomRows(1, W * 4, 5);
    const L outs[2] = {L::rscmsBGR, L::rscmsRGB};
    Bytes want[2];
    for (int k = 0; k < 2; ++k) {
        want[k].resize(W * 3);
        ASSERT_TRUE(cmyk.Transform(&srgb, static_cast<int32_t>(L::rscmsCMYK), static_cast<int32_t>(outs[k]),
                                   0, 0, in.data(), want[k].data(), W));
    }
    ASSERT_NE(want[0], want[1]);
    std::vector<int> wrong(kThreads, 0), failed(kThreads, 0);
    OnThreads([&](int t) {
        const int k = t % 2;
        Bytes out(W * 3);
        for (int32_t r = 0; r < Rounds; ++r) {
            std::fill(out.begin(), out.end(), 0);
            if (!cmyk.Transform(&srgb, static_cast<int32_t>(L::rscmsCMYK), static_cast<int32_t>(outs[k]), 0,
                                0, in.data(), out.data(), W))
                ++failed[static_cast<size_t>(t)];
            else if (out != want[k])
                ++wrong[static_cast<size_t>(t)];
        }
    });
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failed[static_cast<size_t>(t)], 0) << t;
        EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << t;
    }
}

// ---- the TIFF reader ----

struct Decoded {
    bool Ok = false;
    int32_t Width = 0, Height = 0;
    TRSPixelFormat Format = TRSPixelFormat::rsNull;
    Bytes Pixels;
    bool HasProfile = false;
};

Decoded DecodeTIFF(const Bytes& File, int32_t Threads) {
    test::TBands bands(Threads);
    TMemoryStream s;
    s.WriteBuffer(File.data(), static_cast<int64_t>(File.size()));
    s.SetPosition(0);
    TRSBitmap b;
    TIOParams p;
    std::unique_ptr<TRSMask> alpha;
    int32_t pages = 0;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    ReadTIFFStream(s, b, pages, p, pr, false, alpha, true, false, false, false, nullptr);
    Decoded d;
    d.Ok = !aborting;
    d.Width = b.Width();
    d.Height = b.Height();
    d.Format = b.PixelFormat();
    d.Pixels = test::UsedRowBytes(b);
    d.HasProfile = p.InputICCProfile_Assigned() && p.InputICCProfile()->IsValid();
    return d;
}

Bytes ReadFile(const std::string& Path) {
    TFileStream f(Path, fmOpenRead);
    Bytes b(static_cast<size_t>(f.Size()));
    f.ReadBuffer(b.data(), static_cast<int64_t>(b.size()));
    return b;
}

void WriteProfile(Built Kind, const std::string& Path) {
    TRSICC icc;
    AssignBuiltIn(icc, Kind);
    TFileStream f(Path, fmCreate);
    icc.SaveToStream(f, true);
}

// 16-bit RGB, 8- and 16-bit CMYK and 8-bit Lab files made by ImageMagick (restriped and
// tiled by tiffcp), with and without an embedded profile, decode to the same pixels on one
// thread and on eight; the rows really went through the converter (24-bit results).
TEST_F(CMSThreads, TIFFLayoutsThroughTheConverterDecodeTheSameOnEightThreads) {
    RS_REQUIRE_TOOLS("convert", "tiffcp");
    const std::string convert = test::FindTool("convert"), tiffcp = test::FindTool("tiffcp");
    test::TempDir dir;
    const std::string photo = dir.File("photo.miff"), adobe = dir.File("adobe.icc"),
                      press = dir.File("press.icc");
    ASSERT_EQ(test::RunTool({convert, "-size", "160x120", "-seed", "7", "plasma:fractal", photo}), 0);
    WriteProfile(Built::AdobeRGB, adobe);
    WriteProfile(Built::CMYK, press);
    struct Source {
        const char* Name;
        std::vector<std::string> Options;
        bool Profile; // an embedded profile is expected
    };
    const Source sources[] = {
        {"rgb16", {"-depth", "16", "-type", "TrueColor"}, false},
        {"rgb16 profile", {"-depth", "16", "-type", "TrueColor", "-profile", adobe}, true},
        {"cmyk8", {"-colorspace", "CMYK", "-depth", "8"}, false},
        {"cmyk8 profile", {"-colorspace", "CMYK", "-depth", "8", "-profile", press}, true},
        {"cmyk16", {"-colorspace", "CMYK", "-depth", "16"}, false},
        {"lab8", {"-colorspace", "Lab", "-depth", "8"}, false},
    };
    const std::vector<std::pair<std::string, std::vector<std::string>>> layouts = {
        {"strips of 4 rows, lzw", {"-c", "lzw:2", "-r", "4"}},
        {"tiles, zip", {"-c", "zip", "-t", "-w", "32", "-l", "32"}},
    };
    for (const Source& s : sources) {
        const std::string made = dir.File("made.tif");
        std::vector<std::string> cmd = {convert, photo};
        cmd.insert(cmd.end(), s.Options.begin(), s.Options.end());
        cmd.push_back(made);
        ASSERT_EQ(test::RunTool(cmd), 0) << s.Name;
        for (const auto& [name, args] : layouts) {
            SCOPED_TRACE(std::string(s.Name) + ", " + name);
            const std::string out = dir.File("v.tif");
            std::vector<std::string> cp = {tiffcp};
            cp.insert(cp.end(), args.begin(), args.end());
            cp.push_back(made);
            cp.push_back(out);
            ASSERT_EQ(test::RunTool(cp), 0);
            const Bytes file = ReadFile(out);
            const Decoded one = DecodeTIFF(file, 1), many = DecodeTIFF(file, kThreads);
            ASSERT_TRUE(one.Ok && many.Ok);
            EXPECT_EQ(one.Width, 160);
            EXPECT_EQ(one.Height, 120);
            EXPECT_EQ(one.Format, TRSPixelFormat::rs24RGB);
            EXPECT_EQ(one.HasProfile, s.Profile);
            EXPECT_EQ(many.Format, one.Format);
            EXPECT_TRUE(many.Pixels == one.Pixels);
        }
    }
}

} // namespace cms_threads_test
} // namespace rs
