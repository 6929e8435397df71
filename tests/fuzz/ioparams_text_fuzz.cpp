// Fuzz target for the texts that image parameters read from files and dialogs: the EXIF
// date form, the EXIF text forms (exposure, shutter speed, aperture, f-number,
// resolution), the XMP packet merged into the dictionary, DICOM transfer syntax and frame
// rate texts, and IPTC keyword lists.
//
// Build and run (from the repository root), see tests/fuzz/CMakeLists.txt:
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target ioparams_text_fuzz
//   build/fuzz/tests/fuzz/ioparams_text_fuzz -max_len=512 tests/fuzz/corpus/ioparams_text
//
// The input is split at 0x01 bytes into texts. Nothing may crash, hang or leak; the text
// setters either store a value or raise EConvertError and leave the field as it was; a date
// that parses formats back to a text that parses to the same date.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rsdicomtags.h"
#include "rsdictionary.h"
#include "rsioparams.h"
#include "rsmarkers.h"

namespace {

std::vector<std::string> Split(const uint8_t* Data, size_t Size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < Size; ++i) {
        if (Data[i] == 1)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(Data[i]));
    }
    while (parts.size() < 6)
        parts.emplace_back();
    return parts;
}

// Calls Set(text); on a conversion error the value read by Get must be unchanged.
template <typename SetF, typename GetF>
void TryText(rs::TIOParams& P, const std::string& Text, SetF Set, GetF Get) {
    const double before = Get(P);
    try {
        Set(P, Text);
    } catch (const rs::EConvertError&) {
        const double after = Get(P);
        if (!(after == before || (std::isnan(after) && std::isnan(before))))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using rs::TIOParams;
    const std::vector<std::string> t = Split(Data, Size);
    TIOParams p;

    const double d = rs::EXIFTextToDateTime(t[0]);
    if (d != 0.0 && rs::EXIFTextToDateTime(rs::DateTimeToEXIFText(d)) != d)
        std::abort();
    p.SetEXIF_DateTime(t[0]);
    (void)p.EXIF_DateTime2();

    TryText(
        p, t[1], [](TIOParams& q, const std::string& s) { q.SetEXIF_ExposureTime2(s); },
        [](TIOParams& q) { return q.EXIF_ExposureTime(); });
    TryText(
        p, t[1], [](TIOParams& q, const std::string& s) { q.SetEXIF_ShutterSpeedValue2(s); },
        [](TIOParams& q) { return q.EXIF_ShutterSpeedValue(); });
    TryText(
        p, t[2], [](TIOParams& q, const std::string& s) { q.SetEXIF_ApertureValue2(s); },
        [](TIOParams& q) { return q.EXIF_ApertureValue(); });
    TryText(
        p, t[2], [](TIOParams& q, const std::string& s) { q.SetEXIF_FNumber2(s); },
        [](TIOParams& q) { return q.EXIF_FNumber(); });
    TryText(
        p, t[2], [](TIOParams& q, const std::string& s) { q.SetEXIF_XResolution2(s); },
        [](TIOParams& q) { return q.EXIF_XResolution(); });
    // The getters never raise, whatever the values became.
    (void)p.EXIF_ExposureTime2();
    (void)p.EXIF_ShutterSpeedValue2();
    (void)p.EXIF_ApertureValue2();
    (void)p.EXIF_FNumber2();
    (void)p.EXIF_XResolution2();
    p.CheckHasEXIFData();

    p.SetXMP_Info(t[3]);
    (void)p.Dict();
    p.SetXMP_Info("");
    (void)p.Dict();

    rs::TRSDicomTags& tags = *p.DICOM_Tags();
    tags.SetTagString(0x0002, 0x0010, t[4], true);
    tags.SetTagString(0x0018, 0x0040, t[4], true);
    tags.SetTagString(0x0018, 0x1063, t[5], true);
    (void)p.DICOM_Compression();
    const double ft = p.DICOM_FrameTime();
    p.SetDICOM_FrameTime(ft);
    p.SetFileType(28);
    (void)p.ImageDelayTime();

    p.WriteIPTCField(2, 25, t[5]);
    (void)p.ReadIPTCField(2, 25);
    p.WriteIPTCField(2, 120, t[4]);
    (void)p.ReadIPTCField(2, 120);

    p.SetEXIF_GPSLatitudeRef(t[4]);
    p.SetEXIF_GPSLatitudeDegrees(ft);
    (void)p.EXIF_GPSLatitude_Str();
    p.AdjustGPSCoordinates();

    TIOParams copy;
    copy.Assign(p);
    return 0;
}
