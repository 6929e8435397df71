// What a new format costs: a codec made here (a four-byte magic, width and height, RGB
// rows) is one registry record and one registration call, and from then on the I/O
// component loads it by name, extension and content, saves it by name and by code, the
// detection finds it, the dialog filters and extension lists offer it, and a bad file of it
// fails cleanly. Nothing else in the library is told about it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_util.h"
#include "rastrumio.h"
#include "registry_scope.h"
#include "rsformats.h"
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

} // namespace new_codec_test
} // namespace rs
