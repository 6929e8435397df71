#include "colormgmt.h"

#include <lcms2.h>

#include <algorithm>

#include "systemlib.h"

namespace rs {

namespace {

// The colour engine's entries, bound when the first profile is opened: a program that
// meets no colour profile does not map the engine at start.
struct TEngineApi {
    decltype(&::cmsOpenProfileFromMem) OpenProfileFromMem = nullptr;
    decltype(&::cmsCloseProfile) CloseProfile = nullptr;
    decltype(&::cmsGetColorSpace) GetColorSpace = nullptr;
    decltype(&::cmsGetPCS) GetPCS = nullptr;
    decltype(&::cmsCreateTransform) CreateTransform = nullptr;
    decltype(&::cmsDeleteTransform) DeleteTransform = nullptr;
    decltype(&::cmsDoTransform) DoTransform = nullptr;
};

// The entries, or nullptr when the library or one of them is missing (no profile opens).
const TEngineApi* Engine() {
    return BindSystemLibraryOnce<TEngineApi>("liblcms2.so.2", [](TSystemLibraryBinder& b, TEngineApi& api) {
        b.Bind(api.OpenProfileFromMem, "cmsOpenProfileFromMem");
        b.Bind(api.CloseProfile, "cmsCloseProfile");
        b.Bind(api.GetColorSpace, "cmsGetColorSpace");
        b.Bind(api.GetPCS, "cmsGetPCS");
        b.Bind(api.CreateTransform, "cmsCreateTransform");
        b.Bind(api.DeleteTransform, "cmsDeleteTransform");
        b.Bind(api.DoTransform, "cmsDoTransform");
    });
}

// Every pixel type is a record of four 16-bit words; unused words are extra channels that
// the engine steps over.
cmsUInt32Number EngineFormat(TCMSPixelType t) {
    switch (t) {
    case TCMSPixelType::RGB16:
        return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(2) | EXTRA_SH(1);
    case TCMSPixelType::CMYK16:
        return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(2);
    case TCMSPixelType::Lab16:
        return COLORSPACE_SH(PT_Lab) | CHANNELS_SH(3) | BYTES_SH(2) | EXTRA_SH(1);
    case TCMSPixelType::Gray16:
        return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(2) | EXTRA_SH(3);
    case TCMSPixelType::YCbCr16:
        return COLORSPACE_SH(PT_YCbCr) | CHANNELS_SH(3) | BYTES_SH(2) | EXTRA_SH(1);
    }
    return 0;
}

std::string SignatureText(cmsUInt32Number sig) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((sig >> (24 - 8 * i)) & 0xFF);
    return s;
}

// Our Lab words put a* = 0 at 32639 (127 x 257); the engine's 16-bit Lab puts it at
// 32896 (128 x 257). L* is scaled alike in both.
constexpr int32_t kLabOffset = 257;

uint16_t ClampWord(int32_t v) {
    return static_cast<uint16_t>(std::clamp(v, 0, 65535));
}

} // namespace

TCMSProfile::~TCMSProfile() {
    if (fHandle)
        Engine()->CloseProfile(static_cast<cmsHPROFILE>(fHandle));
}

std::unique_ptr<TCMSProfile> TCMSProfile::OpenFromMemory(const void* Data, size_t Size) {
    if (!Data || Size == 0 || Size > 0x7FFFFFFF)
        return nullptr;
    const TEngineApi* engine = Engine();
    if (!engine)
        return nullptr;
    cmsHPROFILE h = engine->OpenProfileFromMem(Data, static_cast<cmsUInt32Number>(Size));
    if (!h)
        return nullptr;
    std::unique_ptr<TCMSProfile> p(new TCMSProfile());
    p->fHandle = h;
    return p;
}

std::string TCMSProfile::ColorSpace() const {
    return SignatureText(
        static_cast<cmsUInt32Number>(Engine()->GetColorSpace(static_cast<cmsHPROFILE>(fHandle))));
}

std::string TCMSProfile::ConnectionSpace() const {
    return SignatureText(static_cast<cmsUInt32Number>(Engine()->GetPCS(static_cast<cmsHPROFILE>(fHandle))));
}

TCMSTransform::~TCMSTransform() {
    if (fHandle)
        Engine()->DeleteTransform(static_cast<cmsHTRANSFORM>(fHandle));
}

std::unique_ptr<TCMSTransform> TCMSTransform::Create(const TCMSProfile& Input, TCMSPixelType InputType,
                                                     const TCMSProfile& Output, TCMSPixelType OutputType,
                                                     TCMSIntent Intent) {
    // No one-pixel cache (it would be state shared by the threads that use the
    // transform), and the profiles' own tables evaluated for every colour instead of a
    // precalculated device link: a few times slower, but without the link's interpolation
    // error in the dark tones (up to 3 levels in 8 bits from a CMYK press profile).
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
    // Both profiles are open, so the engine is bound.
    cmsHTRANSFORM h =
        Engine()->CreateTransform(static_cast<cmsHPROFILE>(Input.fHandle), EngineFormat(InputType),
                                  static_cast<cmsHPROFILE>(Output.fHandle), EngineFormat(OutputType),
                                  static_cast<cmsUInt32Number>(Intent), flags);
    if (!h)
        return nullptr;
    std::unique_ptr<TCMSTransform> t(new TCMSTransform());
    t->fHandle = h;
    t->fInputType = InputType;
    t->fOutputType = OutputType;
    return t;
}

void TCMSTransform::Translate(const uint16_t* Input, uint16_t* Output, int32_t Count) const {
    if (Count <= 0 || !Input || !Output)
        return;
    const size_t words = static_cast<size_t>(Count) * 4;
    std::vector<uint16_t> labIn;
    const uint16_t* src = Input;
    if (fInputType == TCMSPixelType::Lab16) {
        labIn.assign(Input, Input + words);
        for (size_t i = 0; i < words; i += 4) {
            labIn[i + 1] = ClampWord(labIn[i + 1] + kLabOffset);
            labIn[i + 2] = ClampWord(labIn[i + 2] + kLabOffset);
        }
        src = labIn.data();
    }
    Engine()->DoTransform(static_cast<cmsHTRANSFORM>(fHandle), src, Output,
                          static_cast<cmsUInt32Number>(Count));
    if (fOutputType == TCMSPixelType::Lab16) {
        for (size_t i = 0; i < words; i += 4) {
            Output[i + 1] = ClampWord(Output[i + 1] - kLabOffset);
            Output[i + 2] = ClampWord(Output[i + 2] - kLabOffset);
        }
    }
}

} // namespace rs
