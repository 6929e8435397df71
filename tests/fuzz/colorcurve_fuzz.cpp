// libFuzzer target for the tone-curve editor's two readers of outside bytes: the curve file
// and the curve text (the effects dialog keeps its curves as that text in saved settings).
// The input goes to both. Neither may crash or allocate beyond its fixed tables; a refused
// input must leave the curves as they were, and an accepted one must keep the curves'
// invariants and write and read back to the same curves in both forms.
//
// Build and run: see CMakeLists.txt in this folder (RS_FUZZ=ON, target colorcurve_fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "classes.h"
#include "rscolorcurve.h"
#include "rsdefs.h"

using namespace rs;

namespace colorcurve_fuzz {

void CheckCurves(const TRSColorCurve& C) {
    for (TRSCurveChannel ch : {TRSCurveChannel::rsccRGB, TRSCurveChannel::rsccRed, TRSCurveChannel::rsccGreen,
                               TRSCurveChannel::rsccBlue}) {
        const int32_t n = C.GetCurvePointCount(ch);
        if (n < 2 || n > RSMaxCurvePoints)
            std::abort();
        for (int32_t i = 0; i < n; ++i) {
            const TPoint p = C.GetCurvePoint(ch, i);
            if (p.X < 0 || p.X > 255 || p.Y < 0 || p.Y > 255)
                std::abort();
            if (i > 0 && p.X <= C.GetCurvePoint(ch, i - 1).X)
                std::abort();
        }
    }
}

void RoundTrip(const TRSColorCurve& C) {
    CheckCurves(C);
    const std::string text = C.WriteCurveToStr();
    TRSColorCurve fromText;
    fromText.ReadCurveFromStr(text);
    if (fromText.WriteCurveToStr() != text)
        std::abort();
    TMemoryStream file;
    C.SaveCurveToStream(file);
    file.SetPosition(0);
    TRSColorCurve fromFile;
    fromFile.LoadCurveFromStream(file);
    if (fromFile.WriteCurveToStr() != text)
        std::abort();
}

} // namespace colorcurve_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace colorcurve_fuzz;
    TRSColorCurve curve;
    // A known state before each input, not the identity, so a change is seen.
    curve.ReadCurveFromStr("0,10,128,120,255,250|0,0,255,255|5,0,255,255|0,0,64,80,255,255");
    const std::string before = curve.WriteCurveToStr();

    TMemoryStream in;
    if (Size > 0)
        in.WriteBuffer(Data, static_cast<int64_t>(Size));
    in.SetPosition(0);
    try {
        curve.LoadCurveFromStream(in);
        RoundTrip(curve);
    } catch (const ERSException&) {
        if (curve.WriteCurveToStr() != before)
            std::abort();
    }

    curve.ReadCurveFromStr(before);
    try {
        curve.ReadCurveFromStr(std::string(reinterpret_cast<const char*>(Data), Size));
        RoundTrip(curve);
    } catch (const ERSException&) {
        if (curve.WriteCurveToStr() != before)
            std::abort();
    }
    return 0;
}
