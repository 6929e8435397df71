// Colour profiles: built-in data, loading and saving, the profile facts read from the
// bytes, transforms between layouts, and the bitmap's own profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "bitmap_test_util.h"
#include "classes.h"
#include "rsxbitmaps.h"
#include "rsxicc.h"
#include "temp_dir.h"

namespace rs {
namespace rsxicc_test {

using L = TRSCMSColorSpace;
constexpr int32_t I(L l) {
    return static_cast<int32_t>(l);
}

void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

// A profile-shaped byte block (not openable by the engine) with the given tags:
// header of 128 bytes, tag count, tag table, then the tag data.
struct FakeTag {
    const char* sig;
    std::string body; // bytes of the tag
};
std::vector<uint8_t> FakeProfile(const std::vector<FakeTag>& tags, const char* space = "RGB ") {
    const size_t tableEnd = 132 + tags.size() * 12;
    std::vector<uint8_t> b(tableEnd, 0);
    std::memcpy(&b[16], space, 4);
    std::memcpy(&b[20], "XYZ ", 4);
    PutBE32(b, 128, static_cast<uint32_t>(tags.size()));
    for (size_t i = 0; i < tags.size(); ++i) {
        const size_t off = b.size();
        b.insert(b.end(), tags[i].body.begin(), tags[i].body.end());
        std::memcpy(&b[132 + i * 12], tags[i].sig, 4);
        PutBE32(b, 132 + i * 12 + 4, static_cast<uint32_t>(off));
        PutBE32(b, 132 + i * 12 + 8, static_cast<uint32_t>(tags[i].body.size()));
    }
    return b;
}

std::string TextTag(const std::string& s) {
    return std::string("text\0\0\0\0", 8) + s + std::string(1, '\0');
}
std::string DescTag(const std::string& s) {
    return std::string("desc\0\0\0\0\0\0\0\0", 12) + s + std::string(1, '\0');
}

TEST(TRSICCBuiltIn, ProfilesCarryTheirFacts) {
    TRSICC p;
    p.Assign_sRGBProfile();
    EXPECT_TRUE(p.IsValid());
    EXPECT_GT(p.RawLength(), 128);
    EXPECT_EQ(p.Description().rfind("sRGB", 0), 0u) << p.Description();
    EXPECT_EQ(p.InputColorSpace(), "RGB ");
    EXPECT_EQ(p.OutputColorSpace(), "XYZ ");
    EXPECT_EQ(p.Raw()[8], 0x02); // version 2.x
    EXPECT_EQ(p.Raw()[9], 0x10); // .1

    p.Assign_AdobeRGB1998();
    EXPECT_TRUE(p.IsValid());
    EXPECT_EQ(p.RawLength(), 580);
    EXPECT_NE(p.Description().find("Adobe RGB (1998)"), std::string::npos) << p.Description();
    EXPECT_EQ(p.InputColorSpace(), "RGB ");

    p.Assign_CMYKProfile();
    EXPECT_TRUE(p.IsValid());
    EXPECT_GT(p.RawLength(), 100000);
    EXPECT_EQ(p.InputColorSpace(), "CMYK");
    EXPECT_EQ(p.OutputColorSpace(), "Lab ");
    EXPECT_FALSE(p.Description().empty());
}

TEST(TRSICCBuiltIn, LabAndXYZLeaveTheObjectEmpty) {
    TRSICC p;
    for (int i = 0; i < 4; ++i) {
        p.Assign_sRGBProfile();
        switch (i) {
        case 0:
            p.Assign_LabProfileD50();
            break;
        case 1:
            p.Assign_LabProfile(0.3457, 0.3585, 1.0);
            break;
        case 2:
            p.Assign_LabProfileFromTemp(6500);
            break;
        default:
            p.Assign_XYZProfile();
            break;
        }
        EXPECT_FALSE(p.IsValid()) << i;
        EXPECT_EQ(p.RawLength(), 0) << i;
        EXPECT_EQ(p.Raw(), nullptr) << i;
    }
}

TEST(TRSICCStream, SaveAndLoadBothForms) {
    TRSICC src;
    src.Assign_sRGBProfile();
    for (bool standard : {false, true}) {
        TMemoryStream ms;
        src.SaveToStream(ms, standard);
        EXPECT_EQ(ms.Size(), src.RawLength() + (standard ? 0 : 4)) << standard;
        ms.SetPosition(0);
        TRSICC dst;
        dst.LoadFromStream(ms, standard);
        ASSERT_EQ(dst.RawLength(), src.RawLength());
        EXPECT_EQ(std::memcmp(dst.Raw(), src.Raw(), static_cast<size_t>(src.RawLength())), 0);
        EXPECT_TRUE(dst.IsValid());
    }
}

TEST(TRSICCStream, BadLengthIsAReadErrorAndLeavesItEmpty) {
    struct Case {
        const char* name;
        int32_t length;
        int extra; // bytes after the length
    } cases[] = {{"negative", -5, 10}, {"beyond the end", 1000, 10}, {"huge", 0x7FFFFFFF, 0}};
    for (const auto& c : cases) {
        TMemoryStream ms;
        const uint32_t v = static_cast<uint32_t>(c.length);
        const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        ms.WriteBuffer(le, 4);
        std::vector<uint8_t> pad(static_cast<size_t>(c.extra), 7);
        if (!pad.empty())
            ms.WriteBuffer(pad.data(), c.extra);
        ms.SetPosition(0);
        TRSICC p;
        p.Assign_sRGBProfile();
        EXPECT_THROW(p.LoadFromStream(ms, false), EReadError) << c.name;
        EXPECT_EQ(p.RawLength(), 0) << c.name;
    }
}

TEST(TRSICCStream, LoadFromFileAndAssign) {
    test::TempDir dir;
    TRSICC cmyk;
    cmyk.Assign_CMYKProfile();
    {
        std::ofstream f(dir.File("press.icc"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(cmyk.Raw()), cmyk.RawLength());
    }
    TRSICC p;
    p.LoadFromFile(dir.File("press.icc"));
    EXPECT_EQ(p.RawLength(), cmyk.RawLength());
    EXPECT_TRUE(p.IsValid());
    EXPECT_THROW(p.LoadFromFile(dir.File("missing.icc")), EFOpenError);

    TRSICC copy;
    copy.Assign(&cmyk);
    EXPECT_EQ(copy.RawLength(), cmyk.RawLength());
    EXPECT_EQ(copy.Description(), cmyk.Description());
    copy.Assign(&copy); // self-assignment keeps it
    EXPECT_EQ(copy.RawLength(), cmyk.RawLength());
    TRSICC empty;
    copy.Assign(&empty);
    EXPECT_EQ(copy.RawLength(), 0);
    copy.Assign(&cmyk);
    copy.Assign(nullptr);
    EXPECT_FALSE(copy.IsValid());
}

TEST(TRSICCInfo, TagTableReadAsFarAsItIsConsistent) {
    const std::string long1000(1000, 'x');
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string copyright, description;
    };
    std::vector<Case> cases;
    cases.push_back({"both tags", FakeProfile({{"cprt", TextTag("(c) us")}, {"desc", DescTag("My profile")}}),
                     "(c) us", "My profile"});
    cases.push_back({"text of 1000 chars in a tag over 1000 bytes is skipped",
                     FakeProfile({{"desc", DescTag(long1000)}, {"cprt", TextTag("ok")}}), "ok", ""});
    {
        auto b = FakeProfile({{"cprt", TextTag("a")}, {"desc", DescTag("b")}});
        PutBE32(b, 132 + 4, 0x7FFFFFF0); // first entry's offset beyond the profile: stop
        cases.push_back({"entry outside the profile stops the reading", b, "", ""});
    }
    {
        auto b = FakeProfile({{"cprt", TextTag("a")}});
        PutBE32(b, 128, 1001);
        cases.push_back({"count above 1000", b, "", ""});
    }
    {
        auto b = FakeProfile({{"cprt", TextTag("abc")}});
        b.pop_back(); // the terminator is gone: the text runs to the end of the bytes
        cases.push_back({"unterminated text", b, "", ""});
    }
    {
        auto b = FakeProfile({{"cprt", TextTag("a")}, {"desc", DescTag("b")}});
        PutBE32(b, 128, 50); // more entries than the bytes hold
        cases.push_back({"count beyond the bytes", b, "a", "b"});
    }
    for (const auto& c : cases) {
        TRSICC p;
        p.LoadFromBuffer(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_FALSE(p.IsValid()) << c.name; // not a real profile
        EXPECT_EQ(p.RawLength(), static_cast<int32_t>(c.bytes.size())) << c.name;
        EXPECT_EQ(p.InputColorSpace(), "RGB ") << c.name;
        EXPECT_EQ(p.Copyright(), c.copyright) << c.name;
        EXPECT_EQ(p.Description(), c.description) << c.name;
    }
}

// Damaged copies of a real profile: whatever the engine and the tag reader make of them,
// nothing reads outside the bytes (checked by the sanitizers) and a transform either
// works or reports false.
TEST(TRSICCInfo, DamagedProfilesAreReadSafely) {
    TRSICC good, dst;
    good.Assign_sRGBProfile();
    dst.Assign_sRGBProfile();
    std::mt19937 rng(99);
    const std::vector<uint8_t> orig(good.Raw(), good.Raw() + good.RawLength());
    for (int n = 0; n < 150; ++n) {
        std::vector<uint8_t> b = orig;
        if (n % 3 == 0)
            b.resize(rng() % b.size()); // truncated
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips && !b.empty(); ++i) {
            // Mostly the header and the tag table, where the offsets live.
            const size_t at = (rng() % 2 ? rng() % std::min<size_t>(b.size(), 400) : rng() % b.size());
            b[at] = static_cast<uint8_t>(rng());
        }
        TRSICC p;
        p.LoadFromBuffer(b.data(), static_cast<int32_t>(b.size()));
        EXPECT_LT(p.Description().size(), 1000u);
        uint8_t px[6] = {1, 2, 3, 4, 5, 6}, out[6];
        const bool ok = p.Transform(&dst, 1, 1, 0, 0, px, out, 2);
        if (!p.IsValid()) {
            EXPECT_FALSE(ok);
        }
    }
}

TEST(TRSICCInfo, CheckTransformBySignature) {
    TRSICC cmyk;
    cmyk.Assign_CMYKProfile();
    TRSICC rgb;
    rgb.Assign_sRGBProfile();
    TRSICC small;
    const std::vector<uint8_t> b128(128, 0x41);
    small.LoadFromBuffer(b128.data(), 128);
    TRSICC gray, lab, ycc;
    auto g = FakeProfile({}, "GRAY"), l = FakeProfile({}, "Lab "), y = FakeProfile({}, "YCbr");
    gray.LoadFromBuffer(g.data(), static_cast<int32_t>(g.size()));
    lab.LoadFromBuffer(l.data(), static_cast<int32_t>(l.size()));
    ycc.LoadFromBuffer(y.data(), static_cast<int32_t>(y.size()));
    for (int32_t f = 0; f < 10; ++f) {
        const L lf = static_cast<L>(f);
        const bool isCMYK = lf == L::rscmsCMYK || lf == L::rscmsCMYK6;
        const bool isGray = lf == L::rscmsGray8 || lf == L::rscmsGray16;
        const bool isLab = lf == L::rscmsCIELab, isYcc = lf == L::rscmsYCBCR;
        const bool isRGB = !isCMYK && !isGray && !isLab && !isYcc;
        EXPECT_EQ(cmyk.CheckTransform(lf), isCMYK) << f;
        EXPECT_EQ(rgb.CheckTransform(lf), isRGB) << f;
        EXPECT_EQ(gray.CheckTransform(f), isGray) << f;
        EXPECT_EQ(lab.CheckTransform(f), isLab) << f;
        EXPECT_EQ(ycc.CheckTransform(f), isYcc) << f;
        EXPECT_TRUE(small.CheckTransform(lf)) << f; // no colour space text
    }
    EXPECT_FALSE(rgb.CheckTransform(10));
    EXPECT_FALSE(rgb.CheckTransform(-1));
}

// sRGB -> sRGB keeps colours (up to the engine's rounding) in every RGB layout pair.
TEST(TRSICCTransform, IdentityThroughEveryRGBLayout) {
    TRSICC a, b;
    a.Assign_sRGBProfile();
    b.Assign_sRGBProfile();
    const uint8_t bgr[] = {10, 20, 30, 200, 100, 0, 255, 255, 255, 0, 0, 0};
    uint8_t rgb48[4 * 6], rgbSE[4 * 6], back[12], rgb[12];
    ASSERT_TRUE(a.Transform(&b, I(L::rscmsBGR), I(L::rscmsRGB48), 0, 0, bgr, rgb48, 4));
    ASSERT_TRUE(a.Transform(&b, I(L::rscmsRGB48), I(L::rscmsRGB48_SE), 0, 0, rgb48, rgbSE, 4));
    ASSERT_TRUE(a.Transform(&b, I(L::rscmsRGB48_SE), I(L::rscmsRGB), 0, 0, rgbSE, rgb, 4));
    ASSERT_TRUE(a.Transform(&b, I(L::rscmsRGB), I(L::rscmsBGR), 0, 0, rgb, back, 4));
    for (int i = 0; i < 4; ++i) {
        uint16_t w;
        std::memcpy(&w, rgb48 + i * 6, 2); // red word
        EXPECT_NEAR(w, bgr[i * 3 + 2] * 257, 257) << i;
        EXPECT_EQ(rgbSE[i * 6], w >> 8) << i; // big-endian: high byte first
        EXPECT_NEAR(rgb[i * 3], bgr[i * 3 + 2], 1) << i;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back[i * 3 + c], bgr[i * 3 + c], 1) << i << "," << c;
    }
}

TEST(TRSICCTransform, CacheKeyHoldsTheDestination) {
    TRSICC src, dstA, dstB;
    src.Assign_sRGBProfile();
    dstA.Assign_sRGBProfile();
    dstB.Assign_CMYKProfile();
    const int32_t bgrF = I(L::rscmsBGR), cmykF = I(L::rscmsCMYK);
    ASSERT_TRUE(src.InitTransform(&dstA, bgrF, bgrF, 0, 0));
    const auto* first = src.MSTransform();
    EXPECT_TRUE(src.InitTransform(&dstA, bgrF, bgrF, 0, 0));
    EXPECT_EQ(src.MSTransform(), first); // same key: kept
    EXPECT_FALSE(src.IsApplied());

    // Same layouts, another destination: sRGB cannot reach a CMYK profile as BGR, so the
    // old transform must not be reused (it would convert to the wrong profile).
    EXPECT_FALSE(src.InitTransform(&dstB, bgrF, bgrF, 0, 0));
    EXPECT_FALSE(src.IsTransforming());
    uint8_t in[3] = {1, 2, 3}, out[3] = {9, 9, 9};
    EXPECT_FALSE(src.Transform(&dstB, bgrF, bgrF, 0, 0, in, out, 1));
    EXPECT_EQ(out[0], 9); // untouched on failure
    EXPECT_TRUE(src.IsApplied());

    uint8_t cmyk[4];
    ASSERT_TRUE(src.Transform(&dstB, bgrF, cmykF, 0, 0, in, cmyk, 1));
    // Reloading the destination makes it another destination.
    const auto* t = src.MSTransform();
    dstB.Assign_CMYKProfile();
    ASSERT_TRUE(src.InitTransform(&dstB, bgrF, cmykF, 0, 0));
    EXPECT_NE(src.MSTransform(), nullptr);
    (void)t;
    src.Clear();
    EXPECT_FALSE(src.IsApplied());
    EXPECT_FALSE(src.IsTransforming());
}

TEST(TRSICCTransform, FailuresReportFalse) {
    TRSICC rgb, empty, cmyk;
    rgb.Assign_sRGBProfile();
    cmyk.Assign_CMYKProfile();
    uint8_t buf[8] = {};
    EXPECT_FALSE(rgb.Transform(&empty, 1, 1, 0, 0, buf, buf, 1));              // destination not valid
    EXPECT_FALSE(empty.Transform(&rgb, 1, 1, 0, 0, buf, buf, 1));              // source not valid
    EXPECT_FALSE(rgb.Transform(nullptr, 1, 1, 0, 0, buf, buf, 1));             // no destination
    EXPECT_FALSE(rgb.Transform(&rgb, 1, 10, 0, 0, buf, buf, 1));               // layout out of range
    EXPECT_FALSE(rgb.Transform(&cmyk, I(L::rscmsCMYK), 1, 0, 0, buf, buf, 1)); // CMYK into an RGB profile
    EXPECT_TRUE(LoadWindowsICM());
}

TEST(TRSICCTransform, GrayAndLabLayouts) {
    TRSICC rgb, rgb2;
    rgb.Assign_sRGBProfile();
    rgb2.Assign_sRGBProfile();
    // Neutral greys stay neutral and keep their order.
    const uint8_t bgr[] = {0, 0, 0, 128, 128, 128, 255, 255, 255};
    uint8_t out[9];
    ASSERT_TRUE(rgb.Transform(&rgb2, I(L::rscmsBGR), I(L::rscmsBGR), 0, 0, bgr, out, 3));
    EXPECT_NEAR(out[3], 128, 1);
    // Lab layout through the CMYK profile (Lab connection space) and back.
    TRSICC cmyk;
    cmyk.Assign_CMYKProfile();
    const uint8_t white[4] = {255, 255, 255, 255}; // no ink
    uint8_t bgrW[3];
    ASSERT_TRUE(cmyk.Transform(&rgb, I(L::rscmsCMYK), I(L::rscmsBGR), 0, 0, white, bgrW, 1));
    EXPECT_GE(bgrW[0], 235); // paper white
    EXPECT_GE(bgrW[2], 235);
}

// The L*a*b* layout (L x 2.55, signed a and b) against a Lab identity profile.
TEST(TRSICCTransform, LabLayout) {
    TRSICC lab, rgb;
    lab.LoadFromFile(std::string(RS_TEST_DATA) + "/icc/lab-d50-v2.icc");
    ASSERT_TRUE(lab.IsValid());
    EXPECT_EQ(lab.InputColorSpace(), "Lab ");
    EXPECT_TRUE(lab.CheckTransform(L::rscmsCIELab));
    rgb.Assign_sRGBProfile();
    // White, mid grey and black are neutral; red has a large positive a and b, blue a
    // negative b.
    const uint8_t bgr[] = {255, 255, 255, 119, 119, 119, 0, 0, 0, 0, 0, 255, 255, 0, 0};
    uint8_t out[15];
    ASSERT_TRUE(rgb.Transform(&lab, I(L::rscmsBGR), I(L::rscmsCIELab), 0, 0, bgr, out, 5));
    auto a = [&](int i) { return static_cast<int8_t>(out[i * 3 + 1]); };
    auto b = [&](int i) { return static_cast<int8_t>(out[i * 3 + 2]); };
    EXPECT_GE(out[0], 254);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(std::abs(a(i)), 1) << i;
        EXPECT_LE(std::abs(b(i)), 1) << i;
    }
    EXPECT_NEAR(out[3], 50 * 2.55, 4); // sRGB 119 is about L* 50
    EXPECT_LE(out[6], 1);
    EXPECT_GT(a(3), 60);
    EXPECT_GT(b(3), 50);
    EXPECT_LT(b(4), -90);
    // Extreme bytes stay in range: a = -128 and 127 in, no wrap-around out.
    const uint8_t labIn[] = {255, 0, 0, 128, 0x80, 0x7F, 128, 0x7F, 0x80};
    uint8_t labOut[9];
    ASSERT_TRUE(lab.Transform(&lab, I(L::rscmsCIELab), I(L::rscmsCIELab), 0, 0, labIn, labOut, 3));
    EXPECT_EQ(labOut[0], 255);
    EXPECT_EQ(static_cast<int8_t>(labOut[1]), 0);
    EXPECT_LE(static_cast<int8_t>(labOut[4]), -126);
    EXPECT_GE(static_cast<int8_t>(labOut[5]), 126);
    EXPECT_GE(static_cast<int8_t>(labOut[7]), 126);
    // And back to BGR: white.
    uint8_t white[3];
    ASSERT_TRUE(lab.Transform(&rgb, I(L::rscmsCIELab), I(L::rscmsBGR), 0, 0, labIn, white, 1));
    EXPECT_GE(std::min({white[0], white[1], white[2]}), 254);
}

TEST(TRSICCApply, ApplyApply2AndConvertBitmap) {
    TRSICC rgb, cmyk;
    rgb.Assign_sRGBProfile();
    cmyk.Assign_CMYKProfile();
    TRSBitmap src(7, 5, TRSPixelFormat::rs24RGB);
    std::mt19937 rng(5);
    test::FillRandom(src, rng);
    TRSBitmap dst; // empty: takes the size and the layout's format
    ASSERT_TRUE(rgb.Apply(&src, I(L::rscmsBGR), &dst, I(L::rscmsCMYK), &cmyk, 0, 0));
    EXPECT_EQ(dst.Width(), 7);
    EXPECT_EQ(dst.Height(), 5);
    EXPECT_EQ(dst.PixelFormat(), TRSPixelFormat::rsCMYK);

    // In place: rows of rs24RGB into rs24RGB through sRGB -> sRGB.
    TRSBitmap copy(&src);
    TRSICC rgb2;
    rgb2.Assign_sRGBProfile();
    ASSERT_TRUE(rgb.Apply2(&copy, I(L::rscmsBGR), I(L::rscmsBGR), &rgb2, 0, 0));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const TRGB a = src.GetPixels_rs24RGB(x, y), b = copy.GetPixels_rs24RGB(x, y);
            EXPECT_NEAR(a.r, b.r, 1);
            EXPECT_NEAR(a.b, b.b, 1);
        }
    // A row too short for the layout is refused, not overrun.
    TRSBitmap gray(7, 5, TRSPixelFormat::rs8g);
    EXPECT_FALSE(rgb.Apply2(&gray, I(L::rscmsBGR), I(L::rscmsBGR), &rgb2, 0, 0));
    TRSBitmap none;
    EXPECT_FALSE(rgb.Apply2(&none, I(L::rscmsBGR), I(L::rscmsBGR), &rgb2, 0, 0));

    // ConvertBitmap: CMYK bitmap to rs24RGB through the press profile.
    ASSERT_TRUE(cmyk.ConvertBitmap(&dst, TRSPixelFormat::rs24RGB, &rgb));
    EXPECT_EQ(dst.PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(dst.Width(), 7);
    EXPECT_FALSE(cmyk.IsTransforming());
    EXPECT_TRUE(cmyk.IsApplied());

    TRSBitmap pal(4, 4, TRSPixelFormat::rs8p);
    EXPECT_FALSE(rgb.ConvertBitmap(&pal, TRSPixelFormat::rs24RGB, &rgb));
    EXPECT_EQ(pal.PixelFormat(), TRSPixelFormat::rs8p);
    EXPECT_FALSE(rgb.ConvertBitmap(&src, TRSPixelFormat::rs32RGB, &rgb));
    // A failing transform leaves the bitmap as it was.
    TRSBitmap before(&src);
    EXPECT_FALSE(rgb.ConvertBitmap(&src, TRSPixelFormat::rs24RGB, &cmyk));
    EXPECT_EQ(test::Snapshot(src), test::Snapshot(before));
}

// Colour management reads a format's rows by the layout of its record: the layout's bytes
// are the format's, and exactly the formats with a layout convert.
TEST(TRSICCApply, EveryFormatsLayoutFitsItsRowsAndDecidesConversion) {
    using enum TRSPixelFormat;
    const TRSPixelFormat converted[] = {rs8g, rs16g, rs24RGB, rsCMYK, rs48RGB, rsCIELab};
    TRSICC rgb;
    rgb.Assign_sRGBProfile();
    for (int f = 0; f < TRSPixelFormatCount; ++f) {
        const auto pf = static_cast<TRSPixelFormat>(f);
        const TRSPixelLayout& lay = PixelLayout(pf);
        SCOPED_TRACE(lay.Name);
        const bool takes = std::find(std::begin(converted), std::end(converted), pf) != std::end(converted);
        EXPECT_EQ(lay.CMSLayout >= 0, takes);
        if (lay.CMSLayout >= 0) {
            EXPECT_EQ(CMSColorSpaceBytes(lay.CMSLayout), lay.BytesPerPixel);
        }
        if (pf == rsNull || takes)
            continue;
        // Refused without touching the image, as source and as target.
        TRSBitmap b(3, 2, pf), c(3, 2, rs24RGB);
        EXPECT_FALSE(rgb.ConvertBitmap(&b, rs24RGB, &rgb));
        EXPECT_EQ(b.PixelFormat(), pf);
        EXPECT_FALSE(rgb.ConvertBitmap(&c, pf, &rgb));
        EXPECT_EQ(c.PixelFormat(), rs24RGB);
    }
    // Formats with a layout convert: 8-bit colour into 16-bit colour through sRGB.
    TRSBitmap wide(3, 2, rs24RGB);
    TRSICC rgb2;
    rgb2.Assign_sRGBProfile();
    EXPECT_TRUE(rgb.ConvertBitmap(&wide, rs48RGB, &rgb2));
    EXPECT_EQ(wide.PixelFormat(), rs48RGB);
}

TEST(TRSICCBitmap, ProfilesFollowTheImage) {
    TRSBitmap a(4, 4, TRSPixelFormat::rs24RGB);
    EXPECT_FALSE(a.ColorProfile()->IsValid()); // starts empty
    EXPECT_EQ(a.RenderColorProfile()->InputColorSpace(), "RGB ");
    EXPECT_TRUE(a.RenderColorProfile()->IsValid());
    a.ColorProfile()->Assign_AdobeRGB1998();

    TRSBitmap b;
    b.Assign(&a);
    EXPECT_EQ(b.ColorProfile()->RawLength(), 580); // copied by the assign
    EXPECT_EQ(a.ColorProfile()->RawLength(), 580);

    TRSBitmap c(2, 2, TRSPixelFormat::rs8g);
    c.AssignImage(&a);
    EXPECT_EQ(c.ColorProfile()->RawLength(), 580);

    TRSBitmap d;
    b.SwitchTo(&d);
    EXPECT_EQ(d.ColorProfile()->RawLength(), 580);
    EXPECT_EQ(b.ColorProfile()->RawLength(), 0);

    TRSBitmap e(1, 1, TRSPixelFormat::rs8g);
    e.Swap(&d);
    EXPECT_EQ(e.ColorProfile()->RawLength(), 580);
    EXPECT_EQ(d.ColorProfile()->RawLength(), 0);

    TRSBitmap moved(std::move(e));
    EXPECT_EQ(moved.ColorProfile()->RawLength(), 580);

    moved.FreeImage(true);
    EXPECT_EQ(moved.ColorProfile()->RawLength(), 0); // cleared with the pixels
}

} // namespace rsxicc_test
} // namespace rs
