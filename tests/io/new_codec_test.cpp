// What a new format costs: a codec made here (a four-byte magic, width and height, RGB
// rows) is one record and one registration call, as a registry entry of an outside format
// or as the record of a built-in one, and from then on the I/O component loads it by name,
// extension and content, saves it by name and by code, the detection finds it, the dialog
// filters and extension lists offer it, and a bad file of it fails cleanly. Nothing else in
// the library is told about it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_util.h"
#include "rastrumio.h"
#include "registry_scope.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs {
namespace new_codec_test {

using namespace rs::test;

constexpr int32_t kCode = 4321;
constexpr char kMagic[4] = {'N', 'R', 'G', 'B'};

bool TryNRGB(TStream& S, int32_t) {
    char m[4] = {};
    const int64_t pos = S.Position();
    const bool ok = S.Read(m, 4) == 4 && std::memcmp(m, kMagic, 4) == 0;
    S.SetPosition(pos);
    return ok;
}

void ReadNRGB(TStream& S, TRSBitmap& B, TIOParams&, TProgressRec& Progress, bool Preview) {
    uint8_t h[8];
    if (S.Read(h, 8) != 8 || std::memcmp(h, kMagic, 4) != 0) {
        *Progress.Aborting = true;
        return;
    }
    const int32_t w = h[4] | h[5] << 8, ht = h[6] | h[7] << 8;
    if (w == 0 || ht == 0 || int64_t{w} * ht * 3 > S.Size() - S.Position()) {
        *Progress.Aborting = true;
        return;
    }
    if (Preview)
        return;
    B.Allocate(w, ht, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < ht; ++y)
        S.ReadBuffer(B.GetScanLine(y), int64_t{w} * 3);
}

void WriteNRGB(TStream& S, TRSBitmap& B, TIOParams&, TProgressRec&) {
    const uint8_t h[8] = {'N',
                          'R',
                          'G',
                          'B',
                          static_cast<uint8_t>(B.Width()),
                          static_cast<uint8_t>(B.Width() >> 8),
                          static_cast<uint8_t>(B.Height()),
                          static_cast<uint8_t>(B.Height() >> 8)};
    S.WriteBuffer(h, 8);
    for (int32_t y = 0; y < B.Height(); ++y)
        S.WriteBuffer(B.GetScanLine(y), int64_t{B.Width()} * 3);
}

// The whole codec as the registry sees it: one record, one call.
void RegisterNRGB() {
    RegisterFileFormat(std::make_unique<TRSFileFormatInfo>(kCode, "Test RGB", "NRGB", false, TPreviewParams{},
                                                           ReadNRGB, WriteNRGB, TryNRGB));
}

TEST(NewCodec, OneRecordAndOneCallMakeAFormatOfTheWholeSystem) {
    TRegistryScope registry;
    TempDir dir;
    RegisterNRGB();

    TRastrumIO source;
    source.AttachedRSBitmap()->Allocate(5, 3, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            source.AttachedRSBitmap()->SetPixels_rs24RGB(
                x, y, TRGB{static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 90), 7});
    const std::string named = dir.File("a.nrgb");
    source.SaveToFile(named, 0); // the code from the name
    ASSERT_FALSE(source.Aborting());
    TMemoryStream byCode;
    source.SaveToStream(byCode, kCode);
    const std::vector<uint8_t> bytes = ReadBytes(named);
    ASSERT_EQ(bytes.size(), 8u + 5 * 3 * 3);
    EXPECT_EQ(std::memcmp(bytes.data(), kMagic, 4), 0);
    EXPECT_EQ(byCode.Size(), static_cast<int64_t>(bytes.size()));

    // Content without the extension.
    const std::string hidden = dir.File("a.bin");
    WriteAll(hidden, bytes);
    EXPECT_EQ(DetectFileFormat(hidden, 0), kCode);
    EXPECT_EQ(FileNameToFileType(named), kCode);
    for (const std::string& f : {named, hidden}) {
        TRastrumIO io;
        EXPECT_TRUE(f == named ? io.LoadFromFile(f, false) : io.LoadFromFileAuto(f)) << f;
        ASSERT_EQ(io.AttachedRSBitmap()->Width(), 5);
        EXPECT_EQ(io.AttachedRSBitmap()->GetPixels_rs24RGB(4, 2), (TRGB{160, 180, 7}));
        EXPECT_EQ(io.Params().FileType(), kCode);
    }

    // Offered by the dialogs and the extension lists.
    EXPECT_NE(BuildFileDialogFilter(false, TRSShowFormats::rssfAllOnly, 0, 0, "").find("Test RGB (*.nrgb)"),
              std::string::npos);
    EXPECT_NE(FormatsExtensionMask(false, true, false).find("*.nrgb"), std::string::npos);

    // A file cut short is a failed load, not a crash or an exception.
    WriteAll(named, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20));
    TRastrumIO io;
    EXPECT_FALSE(io.LoadFromFile(named, kCode));
    EXPECT_TRUE(io.Aborting());
}

// The same codec as a built-in format of a codec unit: one record (with the component's
// routines, a content test at its place in the detection order, its save conversion and
// name pattern) and one registration. The component then saves and loads it by its own
// route, the detection finds it at its place, the name confirms it, and it leaves again
// whole.
constexpr int32_t kBuiltInCode = 4322;

TRSFormatDescriptor NRGBRecord() {
    TRSFormatDescriptor r{
        .FileType = kBuiltInCode,
        .FullName = "Test RGB Built In",
        .Extensions = "NRGB;NRG",
        .CanRead = true,
        .CanWrite = true,
        .SaveRoute = TRSSaveRoute::rssrCodec,
        .FileConvert = TRSSaveConvert::scTo24,
        .StreamConvert = TRSSaveConvert::scTo24,
        .LoadRoute = TRSLoadRoute::rslrCodec,
        .NamePatterns = "*.NRG",
        .Place = 135,               // after TGA in the registry
        .Detect = {{105, TryNRGB}}, // between the cursor and TGA tests
    };
    r.Codec.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress, bool Preview,
                      TRSCodecReadArgs&) { ReadNRGB(S, B, P, Progress, Preview); };
    r.Codec.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress, TRSCodecWriteArgs&) {
        WriteNRGB(S, B, P, Progress);
    };
    return r;
}

TEST(NewCodec, OneRecordMakesABuiltInFormat) {
    TRegistryScope registry;
    TempDir dir;
    RegisterFormatRecord(NRGBRecord());

    // In the registry after TGA, as its place says.
    const TRSFileFormatList& list = *GetGlobalSettings()->FileFormats();
    const auto at = [&](int32_t Code) {
        return std::find_if(list.begin(), list.end(), [Code](auto* e) { return e->FileType == Code; }) -
               list.begin();
    };
    ASSERT_LT(at(kBuiltInCode), static_cast<ptrdiff_t>(list.size()));
    EXPECT_EQ(at(kBuiltInCode), at(ft::TGA) + 1);
    EXPECT_TRUE(FileFormatInfoByType(kBuiltInCode)->InternalFormat);

    // Pixels that hold a JPEG start marker.
    TRastrumIO source;
    source.AttachedRSBitmap()->Allocate(5, 3, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            source.AttachedRSBitmap()->SetPixels_rs24RGB(x, y, TRGB{255, 216, 255});
    const std::string named = dir.File("b.nrg");
    source.SaveToFile(named, 0);
    ASSERT_FALSE(source.Aborting());
    const std::vector<uint8_t> bytes = ReadBytes(named);
    ASSERT_EQ(bytes.size(), 8u + 5 * 3 * 3);

    // Its test runs before the JPEG scan, so the marker in its pixels does not make it a
    // JPEG; the name confirms it through its own test.
    const std::string hidden = dir.File("b.bin");
    WriteAll(hidden, bytes);
    EXPECT_EQ(DetectFileFormat(hidden, 0), kBuiltInCode);
    EXPECT_EQ(DetectFileFormat(named, 1), kBuiltInCode);
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    EXPECT_TRUE(ContentMatchesFileType(s, kBuiltInCode));
    EXPECT_EQ(FileNameToFileType("c.NRG", false, false), kBuiltInCode);
    EXPECT_EQ(GetFileFrameCount(named), 1);
    {
        // The same test placed after the JPEG scan comes too late.
        TRSFormatDescriptor late = NRGBRecord();
        late.Detect = {{245, TryNRGB}};
        RegisterFormatRecord(std::move(late));
        EXPECT_EQ(DetectStreamFormat(s), ft::JPEG);
        RegisterFormatRecord(NRGBRecord());
        EXPECT_EQ(DetectStreamFormat(s), kBuiltInCode);
    }

    for (const std::string& f : {named, hidden}) {
        TRastrumIO io;
        EXPECT_TRUE(f == named ? io.LoadFromFile(f, false) : io.LoadFromFileAuto(f)) << f;
        ASSERT_EQ(io.AttachedRSBitmap()->Width(), 5);
        EXPECT_EQ(io.AttachedRSBitmap()->GetPixels_rs24RGB(4, 2), (TRGB{255, 216, 255}));
        EXPECT_EQ(io.Params().FileType(), kBuiltInCode);
    }
    EXPECT_NE(BuildFileDialogFilter(true, TRSShowFormats::rssfAllOnly, 0, 0, "")
                  .find("Test RGB Built In (*.nrgb;*.nrg)"),
              std::string::npos);

    {
        // What the component asks of a format beyond its reader and writer is on the record too:
        // the detail of its type text, where its frame delay is kept and the block header its
        // stream load steps over. The record made here answers all three.
        TRSFormatDescriptor r = NRGBRecord();
        r.FrameDelay = TRSFrameDelay::rsfdGIF;
        r.BlockHeaderLoad = TRSBlockHeaderLoad::rsbhJFIF;
        r.InfoDetail = [](const TIOParams& P) -> std::string {
            return P.GIF_DelayTime() > 0 ? "Animated" : "";
        };
        RegisterFormatRecord(std::move(r));

        TRastrumIO source;
        source.AttachedRSBitmap()->Allocate(4, 2, TRSPixelFormat::rs24RGB);
        source.AttachedRSBitmap()->Fill(0.0);
        source.AttachedRSBitmap()->SetPixels_rs24RGB(3, 1, TRGB{1, 2, 3});
        TMemoryStream data;
        source.SaveToStream(data, kBuiltInCode);
        ASSERT_FALSE(source.Aborting());

        // The data behind a "JFIF" block header, and bytes of something else after it.
        const auto len = static_cast<uint32_t>(data.Size());
        TMemoryStream framed;
        const uint8_t header[StreamBlockHeaderSize] = {'J',
                                                       'F',
                                                       'I',
                                                       'F',
                                                       0,
                                                       0,
                                                       0,
                                                       0,
                                                       static_cast<uint8_t>(len),
                                                       static_cast<uint8_t>(len >> 8),
                                                       static_cast<uint8_t>(len >> 16),
                                                       static_cast<uint8_t>(len >> 24)};
        framed.WriteBuffer(header, sizeof header);
        framed.WriteBuffer(data.Memory(), data.Size());
        framed.WriteBuffer("tail", 4);
        framed.SetPosition(0);
        TRastrumIO io;
        ASSERT_TRUE(io.LoadFromStream(framed, kBuiltInCode));
        EXPECT_EQ(io.AttachedRSBitmap()->GetPixels_rs24RGB(3, 1), (TRGB{1, 2, 3}));
        EXPECT_EQ(framed.Position(), StreamBlockHeaderSize + data.Size()); // at the end of the block

        // The type text with the record's detail, and the frame delay where the record keeps it.
        TIOParams& p = io.Params();
        EXPECT_EQ(p.FileTypeStr(), "Test RGB Built In (NRGB)");
        p.SetImageDelayTime(250);
        EXPECT_EQ(p.GIF_DelayTime(), 25);
        EXPECT_EQ(p.ImageDelayTime(), 250);
        EXPECT_EQ(p.FileTypeStr(), "Test RGB Built In (NRGB Animated)");

        // Without the record's header rule the same stream is no image of the format; without a
        // frame delay the delay is 0 and a new one is ignored.
        RegisterFormatRecord(NRGBRecord());
        framed.SetPosition(0);
        TRastrumIO plain;
        EXPECT_FALSE(plain.LoadFromStream(framed, kBuiltInCode));
        p.SetGIF_DelayTime(7);
        EXPECT_EQ(p.ImageDelayTime(), 0);
        p.SetImageDelayTime(1000);
        EXPECT_EQ(p.GIF_DelayTime(), 7);
    }

    // A bad file fails cleanly; then the record leaves with its entry, and nothing knows it.
    WriteAll(named, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20));
    TRastrumIO bad;
    EXPECT_FALSE(bad.LoadFromFile(named, kBuiltInCode));
    EXPECT_TRUE(bad.Aborting());
    UnregisterFormatRecord(kBuiltInCode);
    EXPECT_EQ(FormatRecord(kBuiltInCode), nullptr);
    EXPECT_EQ(FileFormatInfoByType(kBuiltInCode), nullptr);
    EXPECT_EQ(DetectFileFormat(hidden, 0), ft::JPEG); // now the marker in its pixels decides
    EXPECT_FALSE(FindIOCodec(kBuiltInCode).Read);
}

} // namespace new_codec_test
} // namespace rs
