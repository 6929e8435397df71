// Media-type descriptions: the keys and values read from a media type, the media type built
// back from a description or its JSON, and values of the wrong kind left out.
#include <gtest/gtest.h>

#include <cmath>

#include "fuzz_seeds.h"
#include "rsmmf.h"

namespace rs::mediatype_test {

TRSMediaType NV12Type() {
    TRSMediaType t;
    t.MajorType = TRSMFMajorType::mtVideo;
    t.SubType = MFSubTypeFromName("NV12");
    t.FrameSize = PackHalves(1280, 720);
    t.FrameRate = PackHalves(30000, 1001);
    t.InterlaceMode = 2;
    t.PixelAspectRatio = PackHalves(1, 1);
    t.AllSamplesIndependent = 1;
    return t;
}

TEST(MediaTypeDescription, NV12VideoWithoutStrideAttribute) {
    const TRSMediaType t = NV12Type();
    const auto d = DescribeMediaType(&t);
    EXPECT_EQ(d->GetString("MajorType"), "Video");
    EXPECT_EQ(d->GetString("SubType"), "NV12");
    EXPECT_EQ(d->GetDouble("FrameWidth"), 1280);
    EXPECT_EQ(d->GetDouble("FrameHeight"), 720);
    EXPECT_DOUBLE_EQ(d->GetDouble("FrameRate"), 30000.0 / 1001.0);
    // No stride attribute: the stride of the subtype and width (NV12 rows of luma bytes).
    EXPECT_EQ(d->GetInteger("DefaultStride"), 1280);
    EXPECT_EQ(d->GetString("InterlaceMode"), "Progressive");
    EXPECT_EQ(d->GetString("PixelAspectRatio"), "1:1");
    EXPECT_TRUE(d->GetBoolean("AllSamplesIndependent"));
    EXPECT_FALSE(d->HasKey("AvgBitrate"));
    // Keys ignore case.
    EXPECT_EQ(d->GetString("subtype"), "NV12");
}

TEST(MediaTypeDescription, StrideAndEmptyCases) {
    TRSMediaType t = NV12Type();
    t.DefaultStride = -3840;
    EXPECT_EQ(DescribeMediaType(&t)->GetInteger("DefaultStride"), -3840);
    // A subtype the stride rule does not know, and no frame size: stride 0, always present.
    TRSMediaType m;
    m.MajorType = TRSMFMajorType::mtVideo;
    m.SubType = MFSubTypeFromName("MJPG");
    const auto d = DescribeMediaType(&m);
    EXPECT_EQ(d->GetInteger("DefaultStride"), 0);
    EXPECT_EQ(d->GetString("SubType"), "MJPG");
    // No major type, or no media type: an empty description.
    TRSMediaType noMajor = NV12Type();
    noMajor.MajorType.reset();
    EXPECT_TRUE(DescribeMediaType(&noMajor)->IsEmpty());
    EXPECT_TRUE(DescribeMediaType(nullptr)->IsEmpty());
    EXPECT_EQ(MediaTypeMajorTypeName(nullptr), "");
    EXPECT_EQ(MediaTypeMajorTypeName(&t), "Video");
    // A rate with a zero denominator reads 0, not an infinity.
    t.FrameRate = PackHalves(25, 0);
    EXPECT_EQ(DescribeMediaType(&t)->GetDouble("FrameRate"), 0);
}

TEST(MediaTypeDescription, NameTables) {
    struct {
        const char* Name;
        uint32_t Code;
        const char* ReadBack;
    } const subTypes[] = {
        {"RGB24", 20, "RGB24"},
        {"AAC", 5648, "AAC"},
        {"PCM", 1, "PCM"},
        // Not the table's name: the four-character code of the text's first four characters.
        {"rgb24", 0x32626772, "rgb2"},
        {"YUY2", 0x32595559, "YUY2"},
        {"ab", 0x6261, "ab"},
    };
    for (const auto& c : subTypes) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MFSubTypeFromName(c.Name).Code, c.Code);
        EXPECT_EQ(MFSubTypeName(MFSubTypeFromName(c.Name)), c.ReadBack);
    }
    EXPECT_EQ(MFSubTypeName(TRSMFSubType{20, false}), "");
    EXPECT_EQ(MFMajorTypeFromName("Video"), TRSMFMajorType::mtVideo);
    EXPECT_EQ(MFMajorTypeFromName("video"), TRSMFMajorType::mtDefault);
    EXPECT_EQ(MFMajorTypeName(TRSMFMajorType::mtOther), "Unknown");
    EXPECT_EQ(MFInterlaceModeName(9), "Unknown");
    EXPECT_EQ(MFInterlaceModeFromName("progressive"), 0u);
    EXPECT_EQ(MFVideoLightingFromName("Dim"), 3u);
    EXPECT_EQ(MFVideoLightingName(4), "Dark");
}

TEST(MediaTypeBuild, FromDescriptionValues) {
    TRSDictionary d(103, false);
    d.Insert("MajorType", "video");
    d.Insert("SubType", "rgb24");
    d.Insert("FrameRate", 25.0);
    d.Insert("FrameWidth", 640.0);
    d.Insert("PixelAspectRatio", "4:0");
    d.Insert("AvgBitrate", 1000.0);
    d.Insert("Compressed", true);
    auto m = BuildMediaType(d);
    EXPECT_EQ(m->MajorType, TRSMFMajorType::mtDefault);
    EXPECT_EQ(m->SubType->Code, 0x32626772u);
    EXPECT_EQ(m->FrameRate, PackHalves(25, 1));
    EXPECT_FALSE(m->FrameSize) << "width without height sets no size";
    EXPECT_FALSE(m->PixelAspectRatio) << "a zero side sets nothing";
    EXPECT_FALSE(m->AvgBitrate) << "descriptive only";
    EXPECT_EQ(m->Compressed, 1u);

    d.Insert("FrameHeight", 480.0);
    d.Insert("PixelAspectRatio", "16:11");
    d.Insert("FrameRate", 30000.0 / 1001.0);
    m = BuildMediaType(d);
    EXPECT_EQ(m->FrameSize, PackHalves(640, 480));
    EXPECT_EQ(m->PixelAspectRatio, PackHalves(16, 11));
    EXPECT_EQ(m->FrameRate, PackHalves(30000, 1001));
}

TEST(MediaTypeBuild, JSONRoundTripAndBadValues) {
    TRSMediaType t = NV12Type();
    t.AudioSamplesPerSecond = 48000;
    t.VideoRotation = 90;
    t.VideoLighting = 2;
    const std::string json = DescribeMediaType(&t)->Dump(TRSDictionaryParserLang::rsplJSON);
    test::WriteFuzzSeed("mediatype_json", "nv12_description", std::vector<uint8_t>(json.begin(), json.end()));
    const auto back = BuildMediaTypeFromJSON(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->MajorType, t.MajorType);
    EXPECT_EQ(back->SubType, t.SubType);
    EXPECT_EQ(back->FrameSize, t.FrameSize);
    EXPECT_EQ(back->FrameRate, t.FrameRate);
    EXPECT_EQ(back->InterlaceMode, t.InterlaceMode);
    EXPECT_EQ(back->VideoLighting, t.VideoLighting);
    EXPECT_EQ(back->AudioSamplesPerSecond, t.AudioSamplesPerSecond);
    EXPECT_EQ(back->VideoRotation, t.VideoRotation);
    EXPECT_EQ(back->PixelAspectRatio, t.PixelAspectRatio);
    EXPECT_EQ(back->AllSamplesIndependent, t.AllSamplesIndependent);
    // The written description of the rebuilt type is the same text (the stride is computed
    // from the same subtype and width).
    EXPECT_EQ(DescribeMediaType(back.get())->Dump(TRSDictionaryParserLang::rsplJSON), json);

    // Values of the wrong kind or out of range are left out; nothing is thrown.
    const std::string badJson =
        R"({"MajorType":"Audio","FrameWidth":"wide","FrameHeight":2,"AudioBlockAlignment":[1],)"
        R"("FrameRate":-5,"VideoRotation":1e20,"AudioNumChannels":-1,)"
        R"("AudioBitsPerSample":"16","PixelAspectRatio":"x:3"})";
    test::WriteFuzzSeed("mediatype_json", "bad_values", std::vector<uint8_t>(badJson.begin(), badJson.end()));
    const auto bad = BuildMediaTypeFromJSON(badJson);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->MajorType, TRSMFMajorType::mtAudio);
    EXPECT_FALSE(bad->FrameSize);
    EXPECT_FALSE(bad->AudioBlockAlignment);
    EXPECT_FALSE(bad->FrameRate);
    EXPECT_FALSE(bad->VideoRotation);
    EXPECT_FALSE(bad->AudioNumChannels);
    EXPECT_EQ(bad->AudioBitsPerSample, 16u) << "a number in text reads as the number";
    EXPECT_FALSE(bad->PixelAspectRatio);
    EXPECT_FALSE(BuildMediaTypeFromJSON("{\"MajorType\":"));
}

} // namespace rs::mediatype_test
