/*
 * Converts rows of pixels between colour layouts, through cached ICC transforms where they apply
 * and by arithmetic otherwise. ConvertColorRow tries the input profile's transform first and falls
 * back to ConvertByFormulas, which works with a BGR row as the meeting point: ToBGR makes it,
 * FromBGR turns it into the output layout. The CMYK conversions share two profile objects made on
 * first use and announced through gCMYKState, which is stored last and read first, so the
 * transform pointers need no lock. FreeCMYKTransforms destroys those objects, so no conversion may
 * be running when it is called.
 */
#include "rsconvertcolor.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "colormgmt.h"
#include "rsblend.h"
#include "rscolorconv.h"
#include "rsdibhelpers.h"
#include "rspixelrows.h"
#include "rssettings.h"
#include "rsxicc.h"

namespace rs {

namespace {

// ---- shared CMYK profile objects ----

std::mutex gCMYKLock;
// 0: not tried yet; 1: tried, formulas only; 2: profiles ready.
std::atomic<int> gCMYKState{0};
// The two transform pointers below point into what these objects hold, so pointers and owners are
// set and cleared together under gCMYKLock.
std::unique_ptr<TRSICC> gCMYKProfile;
std::unique_ptr<TRSICC> gSRGBProfile;
// Their transforms (CMYK -> BGR, BGR -> CMYK), fixed while gCMYKState is 2: the per-pixel
// conversions read them without taking the profiles' locks.
const TCMSTransform* gCMYKToBGR = nullptr;
const TCMSTransform* gBGRToCMYK = nullptr;

constexpr int32_t kBGR = static_cast<int32_t>(TRSCMSColorSpace::rscmsBGR);
constexpr int32_t kCMYK = static_cast<int32_t>(TRSCMSColorSpace::rscmsCMYK);

// A true answer promises that both shared transforms are ready, and callers dereference them
// without a test of their own. The setting is asked first, so no profile is opened while it is
// off.
bool UseProfiles() {
    const auto* s = GlobalSettingsIfCreated();
    const bool use = s ? s->UseCMYKProfile() : GetGlobalSettings()->UseCMYKProfile();
    return use && InitCMYKTransforms();
}

// The cached CMYK -> RGB transform of a profile, when it has one of that kind.
const TCMSTransform* CMYKToRGBTransform(const TRSICC* profile) {
    // CMYKRowTransform passes 16-bit CMYK words and reads 16-bit R, G, B words back. A cached
    // transform of any other kind would misread that buffer, so it counts as none and the caller
    // uses the formula.
    const TCMSTransform* t = profile ? profile->MSTransform() : nullptr;
    if (t && t->InputType() == TCMSPixelType::CMYK16 && t->OutputType() == TCMSPixelType::RGB16)
        return t;
    return nullptr;
}

// d + floor((s - d) x w / 2^18).
uint8_t Blend18(uint8_t d, int32_t s, int32_t w) {
    // With d = 100, s = 200 and w = 131072 (one half) the product is 13107200 and the result 150.
    // The floor matters downwards: d = 200, s = 199, w = 1 gives -1 after the shift, so even the
    // smallest weight lowers the channel by one.
    const int64_t diff = static_cast<int64_t>(s - d) * w;
    // Arithmetic shift of the signed product is a floor division by 2^18.
    return static_cast<uint8_t>(std::clamp<int64_t>(d + (diff >> 18), 0, 255));
}

// Without weights the pixel is overwritten. With them it is read first, so the destination row
// must already hold the picture being blended onto.
void PutBGR(uint8_t* px, int32_t r, int32_t g, int32_t b, const int32_t* weights, int32_t i) {
    if (weights) {
        px[0] = Blend18(px[0], b, weights[i]);
        px[1] = Blend18(px[1], g, weights[i]);
        px[2] = Blend18(px[2], r, weights[i]);
    } else {
        px[0] = static_cast<uint8_t>(b);
        px[1] = static_cast<uint8_t>(g);
        px[2] = static_cast<uint8_t>(r);
    }
}

// Stored bytes are the light an ink lets through, so each colour is multiplied by K: C = 200 and K
// = 128 give a red of 200 x 128 / 255 = 100.
void CMYKRowFormula(const uint8_t* s, uint8_t* d, int32_t count, const int32_t* weights) {
    for (int32_t i = 0; i < count; ++i, s += 4, d += 3) {
        const int32_t k = s[3];
        PutBGR(d, s[0] * k / 255, s[1] * k / 255, s[2] * k / 255, weights, i);
    }
}

// The transform wants ink amounts in 16 bits while the row stores 255 minus the ink. Multiplying
// by 257 spreads 0..255 exactly over 0..65535, and the subtraction inverts: a stored 255 becomes 0
// (no ink), 200 becomes 65535 - 51400 = 14135.
void CMYKRowTransform(const TCMSTransform& t, const uint8_t* s, uint8_t* d, int32_t count,
                      const int32_t* weights) {
    // One buffer per thread, so rows can be converted in parallel, and its memory is reused from
    // row to row.
    thread_local std::vector<uint16_t> words;
    words.assign(static_cast<size_t>(count) * 4, 0);
    for (int32_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            words[static_cast<size_t>(i) * 4 + c] = static_cast<uint16_t>(65535 - s[i * 4 + c] * 257);
    // Translated in place with four words per pixel on both sides: R, G and B are read back from
    // the first three words of each group of four.
    t.Translate(words.data(), words.data(), count);
    for (int32_t i = 0; i < count; ++i, d += 3) {
        const uint16_t* w = &words[static_cast<size_t>(i) * 4];
        PutBGR(d, w[0] >> 8, w[1] >> 8, w[2] >> 8, weights, i);
    }
}

// The brightest channel sets K and itself becomes 255. For R, G, B = 200, 100, 50: K = 200, C =
// 255, M = 25500 / 200 = 127, Y = 63. The divisions truncate, so converting back by formula can
// lose one step: 127 x 200 / 255 = 99.
uint32_t RGBToCMYKFormula(int32_t r, int32_t g, int32_t b) {
    const int32_t k = std::max({r, g, b});
    // Black would divide by zero below; it is stored as full black ink and no colour ink.
    if (k == 0)
        return 0x00FFFFFFu;
    const uint32_t c = static_cast<uint32_t>(r * 255 / k), m = static_cast<uint32_t>(g * 255 / k),
                   y = static_cast<uint32_t>(b * 255 / k);
    return c | (m << 8) | (y << 16) | (static_cast<uint32_t>(k) << 24);
}

// Byte by byte, so the order in memory is C, M, Y, K on any processor and d needs no alignment.
void StoreCMYK(uint8_t* d, uint32_t v) {
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
    d[2] = static_cast<uint8_t>(v >> 16);
    d[3] = static_cast<uint8_t>(v >> 24);
}

// The settings' grey weights (per cent), read once per row.
struct GreyWeights {
    int32_t r, g, b;
    GreyWeights() {
        const auto* s = GetGlobalSettings();
        r = s->RedToGrayCoef();
        g = s->GreenToGrayCoef();
        b = s->BlueToGrayCoef();
    }
    // With weights 30, 59 and 11 the colour 200, 100, 50 gives 12450 / 100 = 124. The clamp
    // catches weights that add up to more than 100 or are negative.
    uint8_t operator()(int32_t R, int32_t G, int32_t B) const {
        return static_cast<uint8_t>(std::clamp((r * R + g * G + b * B) / 100, 0, 255));
    }
};

// Copied rather than dereferenced, because a word in a byte row may lie at an odd address. The
// word is taken in the processor's own byte order.
uint16_t LoadWord(const uint8_t* p) {
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

// The resolver and the lock under which it is set and called: resolving may create a
// parameters object's output profile on first use, and codecs convert the rows of one image
// (one parameters object) on several threads.
std::mutex gResolverLock;
// A local static exists as soon as it is first asked for, whatever the order in which units start.
// Callers hold gResolverLock for as long as they use the reference.
TRSIOParamsProfileResolver& Resolver() {
    static TRSIOParamsProfileResolver r;
    return r;
}

using L = TRSCMSColorSpace;

// Input layout -> BGR row by formula.
void ToBGR(const uint8_t* in, L f, uint8_t* out, int32_t n) {
    switch (f) {
    case L::rscmsRGB:
        SwapRGBCopy(out, in, n);
        break;
    case L::rscmsBGR:
        std::memmove(out, in, static_cast<size_t>(n) * 3);
        break;
    case L::rscmsCMYK:
        // Not always the plain formula: the shared profiles are used here when the setting allows,
        // and for CMYK6 below as well.
        CMYKRowToRGB(in, out, n, nullptr);
        break;
    case L::rscmsCMYK6:
        for (int32_t i = 0; i < n; ++i, in += 6, out += 3) {
            // Ink amounts: inverted into the stored form (in a copy; the input is kept).
            const uint32_t stored = uint32_t(in[0] ^ 0xFF) | (uint32_t(in[1] ^ 0xFF) << 8) |
                                    (uint32_t(in[2] ^ 0xFF) << 16) | (uint32_t(in[3] ^ 0xFF) << 24);
            TRGB c;
            CMYKToRGB(stored, c);
            out[0] = c.b;
            out[1] = c.g;
            out[2] = c.r;
        }
        break;
    case L::rscmsCIELab:
        for (int32_t i = 0; i < n; ++i, in += 3, out += 3) {
            TCIELab lab;
            // L is an unsigned byte, a and b are signed ones: a byte of 0xF0 means -16.
            lab.l = in[0];
            lab.a = static_cast<int8_t>(in[1]);
            lab.b = static_cast<int8_t>(in[2]);
            TRGB c;
            CIELabToRGB(c, lab);
            out[0] = c.b;
            out[1] = c.g;
            out[2] = c.r;
        }
        break;
    case L::rscmsGray8:
        for (int32_t i = n - 1; i >= 0; --i) {
            // Backwards, so that a row converted in place is read before it is overwritten.
            const uint8_t v = in[i];
            out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = v;
        }
        break;
    case L::rscmsGray16:
        // Backwards here too: pixel i is written from byte 3i on, while the pixels still to be
        // read end before byte 2i.
        for (int32_t i = n - 1; i >= 0; --i) {
            const uint8_t v = static_cast<uint8_t>(LoadWord(in + i * 2) >> 8);
            out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = v;
        }
        break;
    case L::rscmsRGB48:
        for (int32_t i = 0; i < n; ++i, in += 6, out += 3) {
            const uint8_t r = LoadWord(in) >> 8, g = LoadWord(in + 2) >> 8, b = LoadWord(in + 4) >> 8;
            out[0] = b;
            out[1] = g;
            out[2] = r;
        }
        break;
    case L::rscmsRGB48_SE:
        for (int32_t i = 0; i < n; ++i, in += 6, out += 3) {
            // The high byte comes first in these words whatever the processor, so the 8-bit values
            // are picked by position and not through LoadWord.
            const uint8_t r = in[0], g = in[2], b = in[4];
            out[0] = b;
            out[1] = g;
            out[2] = r;
        }
        break;
    case L::rscmsYCBCR:
        for (int32_t i = 0; i < n; ++i, in += 3, out += 3) {
            TRGB c;
            YCbCrToRGB(c, in[0], in[1], in[2]);
            out[0] = c.b;
            out[1] = c.g;
            out[2] = c.r;
        }
        break;
    }
}

// BGR row -> output layout by formula; false for a layout without a formula.
bool FromBGR(const uint8_t* in, L f, uint8_t* out, int32_t n) {
    switch (f) {
    case L::rscmsBGR:
        std::memmove(out, in, static_cast<size_t>(n) * 3);
        return true;
    case L::rscmsCMYK:
        RGBRowToCMYK(in, out, n);
        return true;
    case L::rscmsCIELab:
        for (int32_t i = 0; i < n; ++i, in += 3, out += 3) {
            TCIELab lab;
            RGBToCIELab(lab, TRGB{in[0], in[1], in[2]});
            out[0] = lab.l;
            out[1] = static_cast<uint8_t>(lab.a);
            out[2] = static_cast<uint8_t>(lab.b);
        }
        return true;
    case L::rscmsGray8: {
        // The settings' weights, as every grey of the bitmap library (rs8g rows): its vector
        // loop where the processor has one.
        TRSRowContext grey;
        grey.Weights = TRSGreyWeights::FromSettings();
        PixelRows(TRSPixelFormat::rs8g).FromPivot(in, out, n, 0, grey);
        return true;
    }
    case L::rscmsGray16: {
        const GreyWeights grey;
        for (int32_t i = 0; i < n; ++i, in += 3) {
            // Grey 124 becomes 31744. The low byte stays 0, so white is 65280 and not 65535.
            const uint16_t w = static_cast<uint16_t>(grey(in[2], in[1], in[0]) << 8);
            std::memcpy(out + i * 2, &w, 2);
        }
        return true;
    }
    default:
        return false;
    }
}

// The direct routes come first, BGR as output and then BGR as input. What is left needs two steps,
// or has no conversion and gives a zero row.
void ConvertByFormulas(const uint8_t* in, L inF, uint8_t* out, L outF, int32_t n) {
    if (outF == L::rscmsBGR) {
        ToBGR(in, inF, out, n);
        return;
    }
    if (inF == L::rscmsBGR && FromBGR(in, outF, out, n))
        return;
    switch (outF) {
    case L::rscmsCMYK:
    case L::rscmsCIELab:
    case L::rscmsGray8:
    case L::rscmsGray16: {
        // The BGR step gets a row of its own, since the output row can be too short for it: Gray8
        // has one byte per pixel where BGR needs three.
        std::vector<uint8_t> bgr(static_cast<size_t>(n) * 3);
        ToBGR(in, inF, bgr.data(), n);
        FromBGR(bgr.data(), outF, out, n);
        return;
    }
    default:
        // No conversion for this pair: a defined (zero) row rather than stale bytes.
        std::memset(out, 0, static_cast<size_t>(CMSColorSpaceBytes(static_cast<int32_t>(outF))) * n);
        return;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The row converter

void SetIOParamsProfileResolver(TRSIOParamsProfileResolver r) {
    std::lock_guard<std::mutex> lock(gResolverLock);
    Resolver() = std::move(r);
}

void DefaultConvertColor(const void* InputScanline, TRSCMSColorSpace InputColorSpace, void* OutputScanline,
                         TRSCMSColorSpace OutputColorSpace, int32_t ImageWidth, TIOParams* IOParams) {
    // All three profiles stay null without a parameters object or a resolver, which sends the row
    // to the formulas. The lock covers only the resolver's call, so the conversions themselves run
    // side by side.
    TRSIOParamsProfiles profiles;
    if (IOParams) {
        std::lock_guard<std::mutex> lock(gResolverLock);
        if (Resolver())
            profiles = Resolver()(IOParams);
    }
    ConvertColorRow(InputScanline, InputColorSpace, OutputScanline, OutputColorSpace, ImageWidth, profiles);
}

void ConvertColorRow(const void* InputScanline, TRSCMSColorSpace InputColorSpace, void* OutputScanline,
                     TRSCMSColorSpace OutputColorSpace, int32_t ImageWidth,
                     const TRSIOParamsProfiles& Profiles) {
    if (ImageWidth <= 0 || !InputScanline || !OutputScanline)
        return;
    // Layout numbers of 10 and up return with the output row untouched, unlike pairs without a
    // conversion, which are zero-filled.
    if (static_cast<int32_t>(InputColorSpace) >= 10 || static_cast<int32_t>(OutputColorSpace) >= 10)
        return;
    TRSICC* input = Profiles.InputICCProfile;
    if (Profiles.DefaultICCProfile && (!input || !input->IsValid()))
        input = Profiles.DefaultICCProfile;
    TRSICC* output = Profiles.OutputICCProfile;
    // The conditions are in order of need: Transform does the work and comes last, after every
    // cheaper test. An applied profile is skipped so that colours are not converted twice. A false
    // answer at any point leads to the formulas.
    if (GetGlobalSettings()->EnableCMS() && input && input->IsValid() && !input->IsApplied() && output &&
        output->IsValid() && input->CheckTransform(InputColorSpace) &&
        input->Transform(output, static_cast<int32_t>(InputColorSpace),
                         static_cast<int32_t>(OutputColorSpace), 0, 0, InputScanline, OutputScanline,
                         ImageWidth))
        return;
    ConvertByFormulas(static_cast<const uint8_t*>(InputScanline), InputColorSpace,
                      static_cast<uint8_t*>(OutputScanline), OutputColorSpace, ImageWidth);
}

// ---------------------------------------------------------------------------
// CMYK

bool InitCMYKTransforms() {
    // The acquire load pairs with the release store at the end: a thread that sees 1 or 2 also
    // sees the pointers and owners written before it.
    const int state = gCMYKState.load(std::memory_order_acquire);
    if (state != 0)
        return state == 2;
    std::lock_guard<std::mutex> lock(gCMYKLock);
    // Another thread may have finished the work while this one waited for the lock.
    if (gCMYKState.load(std::memory_order_relaxed) != 0)
        return gCMYKState.load() == 2;
    auto cmyk = std::make_unique<TRSICC>();
    cmyk->Assign_CMYKProfile();
    bool ok = cmyk->IsValid();
    std::unique_ptr<TRSICC> srgb;
    if (ok) {
        srgb = std::make_unique<TRSICC>();
        srgb->Assign_sRGBProfile();
        // Without both transforms the formulas are used: a profile path without its
        // transform has nothing to convert with.
        ok = cmyk->InitTransform(srgb.get(), kCMYK, kBGR, 0, 0) &&
             srgb->InitTransform(cmyk.get(), kBGR, kCMYK, 0, 0);
    }
    // The new objects become visible only here, complete. Moving a unique_ptr does not move the
    // object it owns, so the transform pointers taken first stay valid.
    gCMYKToBGR = ok ? cmyk->MSTransform() : nullptr;
    gBGRToCMYK = ok ? srgb->MSTransform() : nullptr;
    gCMYKProfile = std::move(cmyk);
    gSRGBProfile = std::move(srgb);
    // Last of all, since other threads read the pointers as soon as they see 2. A failure is
    // remembered as 1 and not tried again until FreeCMYKTransforms resets the state.
    gCMYKState.store(ok ? 2 : 1, std::memory_order_release);
    return ok;
}

void FreeCMYKTransforms() {
    std::lock_guard<std::mutex> lock(gCMYKLock);
    // With the state back at 0 the next conversion takes the lock and builds the objects anew.
    gCMYKState.store(0, std::memory_order_release);
    gCMYKToBGR = gBGRToCMYK = nullptr;
    gCMYKProfile.reset();
    gSRGBProfile.reset();
}

const TRSICC* SharedCMYKProfile() {
    // A state of 1 passes too, so after a failed start this can be a profile object that is not
    // valid; the sRGB object is then null if the CMYK profile did not open.
    return gCMYKState.load(std::memory_order_acquire) ? gCMYKProfile.get() : nullptr;
}
const TRSICC* SharedSRGBProfile() {
    return gCMYKState.load(std::memory_order_acquire) ? gSRGBProfile.get() : nullptr;
}

void CMYKToRGB(uint32_t cmyk, TRGB& rgb) {
    if (UseProfiles()) {
        const uint8_t px[4] = {uint8_t(cmyk), uint8_t(cmyk >> 8), uint8_t(cmyk >> 16), uint8_t(cmyk >> 24)};
        uint8_t out[3];
        CMYKRowTransform(*gCMYKToBGR, px, out, 1, nullptr);
        rgb = TRGB{out[0], out[1], out[2]};
        return;
    }
    const int32_t c = cmyk & 0xFF, m = (cmyk >> 8) & 0xFF, y = (cmyk >> 16) & 0xFF, k = (cmyk >> 24) & 0xFF;
    rgb.r = static_cast<uint8_t>(c * k / 255);
    rgb.g = static_cast<uint8_t>(m * k / 255);
    rgb.b = static_cast<uint8_t>(y * k / 255);
}

void CMYKRowToRGB(const void* src, void* dst, int32_t count, const int32_t* weights) {
    if (count <= 0 || !src || !dst)
        return;
    if (UseProfiles()) {
        CMYKRowTransform(*gCMYKToBGR, static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), count,
                         weights);
        return;
    }
    CMYKRowFormula(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), count, weights);
}

void CMYKRowToRGBByProfile(const void* src, void* dst, int32_t count, const TRSICC* profile,
                           const int32_t* weights) {
    if (count <= 0 || !src || !dst)
        return;
    // Neither the setting UseCMYKProfile nor the shared transforms play a part here: it is this
    // profile's transform or the formula.
    if (const TCMSTransform* t = CMYKToRGBTransform(profile))
        CMYKRowTransform(*t, static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), count, weights);
    else
        CMYKRowFormula(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), count, weights);
}

uint32_t RGBToCMYK(int32_t rgb) {
    const int32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (UseProfiles()) {
        // Goes through the row conversion as a row of one pixel, so single colours and rows get
        // equal results.
        const uint8_t px[3] = {uint8_t(b), uint8_t(g), uint8_t(r)};
        uint8_t out[4];
        RGBRowToCMYK(px, out, 1);
        return uint32_t(out[0]) | (uint32_t(out[1]) << 8) | (uint32_t(out[2]) << 16) |
               (uint32_t(out[3]) << 24);
    }
    return RGBToCMYKFormula(r, g, b);
}

void RGBRowToCMYK(const void* src, void* dst, int32_t count) {
    if (count <= 0 || !src || !dst)
        return;
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (UseProfiles()) {
        thread_local std::vector<uint16_t> words;
        words.assign(static_cast<size_t>(count) * 4, 0);
        for (int32_t i = 0; i < count; ++i) {
            uint16_t* w = &words[static_cast<size_t>(i) * 4];
            // The words go in as R, G, B although the row holds B, G, R. The fourth word of each
            // group stays 0.
            w[0] = s[i * 3 + 2] * 257;
            w[1] = s[i * 3 + 1] * 257;
            w[2] = s[i * 3] * 257;
        }
        gBGRToCMYK->Translate(words.data(), words.data(), count);
        // The high byte is the ink amount, and the exclusive or turns it into the stored form:
        // 14135 >> 8 = 55 becomes 200.
        for (int32_t i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c)
                d[i * 4 + c] = static_cast<uint8_t>((words[static_cast<size_t>(i) * 4 + c] >> 8) ^ 0xFF);
        return;
    }
    for (int32_t i = 0; i < count; ++i, s += 3, d += 4)
        StoreCMYK(d, RGBToCMYKFormula(s[2], s[1], s[0]));
}

} // namespace rs
