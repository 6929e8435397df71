// DICOM pixel data: one frame located (native or encapsulated), decoded by its transfer
// syntax and mapped from stored values through the rescale and the window to display values.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "rsdicom.h"
#include "rsdicom_p.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rsjpeg2000.h"
#include "rslosslessjpeg.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs {

using namespace dicom_detail;

namespace dicom_detail {

int64_t TPackBitsReader::Read(uint8_t* Dst, int64_t N) {
    int64_t o = 0;
    while (o < N) {
        if (fLiteral > 0) {
            const int64_t k = std::min({fLiteral, N - o, fLen - fAt});
            if (k <= 0) { // the literal runs past the source
                fLiteral = 0;
                continue;
            }
            std::memcpy(Dst + o, fSrc + fAt, static_cast<size_t>(k));
            o += k;
            fAt += k;
            fLiteral -= k;
        } else if (fRepeat > 0) {
            const int64_t k = std::min(fRepeat, N - o);
            std::memset(Dst + o, fValue, static_cast<size_t>(k));
            o += k;
            fRepeat -= k;
        } else {
            if (fAt >= fLen)
                break;
            const auto c = static_cast<int8_t>(fSrc[fAt++]);
            if (c >= 0) {
                fLiteral = c + 1;
            } else if (c != -128) {
                if (fAt >= fLen)
                    break;
                fValue = fSrc[fAt++];
                fRepeat = 1 - c;
            }
        }
    }
    return o;
}

} // namespace dicom_detail

namespace {

using enum TRSPixelFormat;

enum class TSyntax : uint8_t { Native, NativeFirstFrame, RLE, JPEG, LosslessJPEG, JPEG2000, Refused };

TSyntax SyntaxOf(const std::string& Uid) {
    if (Uid == "1.2.840.10008.1.2" || Uid == "1.2.840.10008.1.2.1" || Uid == "1.2.840.10008.1.2.2")
        return TSyntax::Native;
    if (Uid == "1.2.840.10008.1.2.5")
        return TSyntax::RLE;
    if (Uid == "1.2.840.10008.1.2.4.50" || Uid == "1.2.840.10008.1.2.4.51")
        return TSyntax::JPEG;
    if (Uid == "1.2.840.10008.1.2.4.57" || Uid == "1.2.840.10008.1.2.4.70")
        return TSyntax::LosslessJPEG;
    if (Uid == "1.2.840.10008.1.2.4.90" || Uid == "1.2.840.10008.1.2.4.91")
        return TSyntax::JPEG2000;
    // Every other syntax of the standard's own root is a coding we do not decode (JPEG-LS,
    // deflate, video, later JPEG 2000 forms): never taken for native pixels.
    if (Uid.rfind("1.2.840.10008.1.2.", 0) == 0)
        return TSyntax::Refused;
    return TSyntax::NativeFirstFrame;
}

// Bytes of the stream read into memory: not cleared first, the read overwrites them all.
class TBytes {
  public:
    void Resize(size_t N) {
        fData.reset(N != 0 ? new uint8_t[N] : nullptr);
        fSize = N;
    }
    uint8_t* data() { return fData.get(); }
    const uint8_t* data() const { return fData.get(); }
    size_t size() const { return fSize; }
    uint8_t operator[](size_t I) const { return fData[I]; }

  private:
    std::unique_ptr<uint8_t[]> fData;
    size_t fSize = 0;
};

struct TFrameReader {
    TDicomReadContext& C;
    TIOParams& P;
    TRSBitmap& B;
    TStream& S;
    int32_t W, H, Spp, BA, BS;
    bool Signed;
    int32_t LastPercent = -1;

    void Abort() { SetAbort(C.Progress); }
    void RowDone(int64_t Row, int64_t Rows) {
        if (Rows > 0)
            DoProgressIfChanged(C.Progress, static_cast<int32_t>(Row * 100 / Rows), LastPercent);
    }

    // The stored value made signed from BitsStored bits.
    int32_t Stored(uint32_t V) const {
        const uint32_t mask = BS >= 32 ? 0xFFFFFFFFu : (1u << BS) - 1;
        V &= mask;
        if (Signed && BS < 32 && (V >> (BS - 1)) & 1u)
            return static_cast<int32_t>(static_cast<int64_t>(V) - (int64_t{1} << BS));
        return static_cast<int32_t>(V);
    }

    // The window of interest the file or the strategy gives; false when it is to be found
    // from the pixels.
    bool GivenWindow(bool Is16, double& Centre, double& Width) const;
    // The window over stored values Lo .. Hi.
    void WindowOfStored(double Lo, double Hi, double& Centre, double& Width) const;
    void KeepWindow(double Centre, double Width);
    static void WindowBounds(double Centre, double Width, double& Low, double& High);
    template <typename T> void MapValues(bool Is16, int32_t SamplesPerRow);
    void MapFloats();
    void Invert8();
    bool Decode(TSyntax Syn, int64_t FragmentLen, int64_t NativeBitOffset);
    bool Native(int64_t BitOffset);
    bool RLE(int64_t FragmentLen);
    bool JPEG(int64_t FragmentLen);
    bool JPEG2000(int64_t FragmentLen);
    bool Lossless(int64_t FragmentLen);
    bool ReadFragment(int64_t Len, TBytes& Out);
    // The fragment in a memory stream, at its start.
    bool FragmentStream(int64_t Len, TMemoryStream& M);
    uint8_t PaletteByte(const std::vector<uint16_t>& Map, int32_t Colour, int64_t Index) const;
    // A palette image in 24-bit colour: RowIndices(y, Idx) puts the palette indices of row y
    // (rows from the top, in turn) into Idx, false when they cannot be had; ReportRows sends
    // the row progress.
    template <class F> bool PaletteImage(F RowIndices, bool ReportRows);
};

bool TFrameReader::ReadFragment(int64_t Len, TBytes& Out) {
    if (Len < 0 || S.Position() + Len > C.StreamSize)
        return false;
    Out.Resize(static_cast<size_t>(Len));
    return S.ReadFully(Out.data(), Len) == Len;
}

bool TFrameReader::FragmentStream(int64_t Len, TMemoryStream& M) {
    if (Len < 0 || S.Position() + Len > C.StreamSize)
        return false;
    M.SetSize(Len);
    if (S.ReadFully(M.Memory(), Len) != Len)
        return false;
    M.SetPosition(0);
    return true;
}

// An index into a palette table, first mapped value and table length respected.
uint8_t TFrameReader::PaletteByte(const std::vector<uint16_t>& Map, int32_t Colour, int64_t Index) const {
    if (Map.empty())
        return 0;
    const int64_t i =
        std::clamp<int64_t>(Index - C.PaletteFirstMapped[Colour], 0, static_cast<int64_t>(Map.size()) - 1);
    const uint16_t v = Map[static_cast<size_t>(i)];
    // Tables of 8-bit entries keep them in the low byte.
    return C.PaletteDepth == 8 ? static_cast<uint8_t>(v) : static_cast<uint8_t>(v / 257);
}

template <class F> bool TFrameReader::PaletteImage(F RowIndices, bool ReportRows) {
    if (!B.Allocate(W, H, rs24RGB))
        return false;
    std::vector<uint32_t> idx(static_cast<size_t>(W));
    for (int32_t y = 0; y < H; ++y) {
        if (!RowIndices(y, idx.data()))
            return false;
        auto* p = static_cast<TRGB*>(B.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            const int64_t v = idx[static_cast<size_t>(x)];
            p[x] = TRGB{PaletteByte(C.BMap, 2, v), PaletteByte(C.GMap, 1, v), PaletteByte(C.RMap, 0, v)};
        }
        if (ReportRows)
            RowDone(y, H);
    }
    return true;
}

bool TFrameReader::GivenWindow(bool Is16, double& Centre, double& Width) const {
    double centre = C.WindowCenter, width = C.WindowWidth;
    const TRSDICOMWindowingStrategy strategy = GetGlobalSettings()->DICOMWindowingStrategy();
    if (width == 0)
        centre = width = kDicomUnsetWindow;
    if (!Is16 && strategy == TRSDICOMWindowingStrategy::rswsCalculateFromActualPixels)
        centre = width = kDicomUnsetWindow;
    if (centre == kDicomUnsetWindow || width == kDicomUnsetWindow) {
        if (strategy == TRSDICOMWindowingStrategy::rswsUseProvidedPixelRanges &&
            C.SmallestImagePixelValue != 2147483647 && C.LargestImagePixelValue != 2147483647) {
            const auto lo = static_cast<double>(C.SmallestImagePixelValue);
            const auto hi = static_cast<double>(C.LargestImagePixelValue);
            centre = (lo + hi) / 2;
            width = hi - lo;
        } else if (strategy == TRSDICOMWindowingStrategy::rswsCalculateFromBitsStored) {
            centre = (std::ldexp(1.0, BS) - 1) / 2;
            width = std::ldexp(1.0, BS) - 1;
        }
    }
    Centre = centre;
    Width = width;
    return !(centre == kDicomUnsetWindow || width == kDicomUnsetWindow || (centre == 0 && width == 0));
}

void TFrameReader::WindowOfStored(double Lo, double Hi, double& Centre, double& Width) const {
    const double t = C.RescaleIntercept + C.RescaleSlope * Lo;
    Width = (Hi * C.RescaleSlope + C.RescaleIntercept) - t + 1;
    Centre = t + Width / 2;
}

void TFrameReader::KeepWindow(double Centre, double Width) {
    C.WindowCenter = Centre;
    C.WindowWidth = Width;
    P.SetDICOM_WindowCenter(Centre);
    P.SetDICOM_WindowWidth(Width);
}

void TFrameReader::WindowBounds(double Centre, double Width, double& Low, double& High) {
    Low = std::trunc(Centre - 0.5 - (Width - 1) / 2);
    High = std::trunc(Centre - 0.5 + (Width - 1) / 2);
}

template <typename T> void TFrameReader::MapValues(bool Is16, int32_t SamplesPerRow) {
    const TRSDicomRange range = P.DICOM_Range();
    double centre = 0, width = 0;
    const double slope = C.RescaleSlope, intercept = C.RescaleIntercept;
    const int32_t h = B.Height();
    if (!GivenWindow(Is16, centre, width)) {
        // The stored values made signed by a shift pair, so the search runs on whole vectors.
        int32_t lo = std::numeric_limits<int32_t>::max(), hi = std::numeric_limits<int32_t>::min();
        const uint32_t mask = BS >= 32 ? 0xFFFFFFFFu : (1u << BS) - 1;
        const int sh = Signed ? 32 - std::clamp(BS, 1, 32) : 0;
        for (int32_t y = 0; y < h; ++y) {
            const T* r = static_cast<const T*>(B.GetScanLine(y));
            int32_t rlo = lo, rhi = hi;
            if (Signed) {
                for (int32_t x = 0; x < SamplesPerRow; ++x) {
                    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(r[x]) << sh) >> sh;
                    rlo = std::min(rlo, s);
                    rhi = std::max(rhi, s);
                }
            } else {
                for (int32_t x = 0; x < SamplesPerRow; ++x) {
                    const auto s = static_cast<int32_t>(r[x] & mask);
                    rlo = std::min(rlo, s);
                    rhi = std::max(rhi, s);
                }
            }
            lo = rlo, hi = rhi;
        }
        if (lo > hi)
            lo = hi = 0;
        WindowOfStored(lo, hi, centre, width);
    }
    KeepWindow(centre, width);
    const double M = Is16 ? 65535.0 : 255.0;
    // A sample's new value depends on its stored value alone: the mapping is made once for
    // every value a sample can hold and looked up.
    constexpr size_t kValues = size_t{1} << (8 * sizeof(T));
    if (range == TRSDicomRange::rsdrAdjust) {
        double low = 0, high = 0;
        WindowBounds(centre, width, low, high);
        double span = high - low;
        if (span == 0)
            span = 2;
        const bool mono1 = Is16 && C.PhotometricInterpretation == "MONOCHROME1";
        std::vector<T> lut(kValues);
        for (size_t i = 0; i < kValues; ++i) {
            const double v = Stored(static_cast<uint32_t>(i)) * slope + intercept;
            auto o = static_cast<T>(std::trunc((std::clamp(v, low, high) - low) / span * M));
            lut[i] = mono1 ? static_cast<T>(M - o) : o;
        }
        for (int32_t y = 0; y < h; ++y) {
            T* r = static_cast<T*>(B.GetScanLine(y));
            for (int32_t x = 0; x < SamplesPerRow; ++x)
                r[x] = lut[r[x]];
            RowDone(y, h);
        }
    } else if (range == TRSDicomRange::rsdrSetBlackWhite) {
        const double half = std::ldexp(1.0, BS - 1);
        const uint32_t top = BS >= 32 ? 0xFFFFFFFFu : (1u << BS) - 1;
        const bool rebase = Signed || slope != 1;
        const bool mono1 = Is16 && C.PhotometricInterpretation == "MONOCHROME1";
        std::vector<T> lut(kValues);
        for (size_t i = 0; i < kValues; ++i) {
            uint32_t v = static_cast<uint32_t>(i) & top;
            if (mono1)
                v = top - v;
            if (rebase) {
                double b = v;
                if (Signed) {
                    const double c = Stored(v);
                    b = c >= half ? c - half : c + half;
                }
                lut[i] = static_cast<T>(std::clamp(std::trunc(b * slope), 0.0, M));
            } else {
                lut[i] = static_cast<T>(v);
            }
        }
        for (int32_t y = 0; y < h; ++y) {
            T* r = static_cast<T*>(B.GetScanLine(y));
            for (int32_t x = 0; x < SamplesPerRow; ++x)
                r[x] = lut[r[x]];
        }
        const double offset = Signed ? half - intercept : -intercept;
        P.SetDICOM_WindowCenterOffset(offset);
        // MONOCHROME1 values are kept inverted (above for words, by Invert8 for bytes): the
        // window's centre turns with them, or the range shown would be its mirror image.
        double shown = centre + offset;
        if (C.PhotometricInterpretation == "MONOCHROME1")
            shown = static_cast<double>(top) * (rebase ? slope : 1.0) - shown;
        B.SetBlackValue(shown - Round(width / 2));
        B.SetWhiteValue(shown + std::trunc(width / 2));
    }
}

// 32-bit samples (doses, counts) through the same window as words: as values 0 (black) to 1
// (white) of the window, or with rsdrSetBlackWhite kept with the window as the bitmap's black
// and white values. Read as they are stored, a window of millions would show nothing but white.
void TFrameReader::MapFloats() {
    const TRSDicomRange range = P.DICOM_Range();
    const int32_t h = B.Height(), w = B.Width();
    double centre = 0, width = 0;
    if (!GivenWindow(true, centre, width)) {
        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
        for (int32_t y = 0; y < h; ++y) {
            const auto* r = static_cast<const float*>(B.GetScanLine(y));
            for (int32_t x = 0; x < w; ++x) {
                lo = std::min(lo, r[x]);
                hi = std::max(hi, r[x]);
            }
        }
        if (lo > hi)
            lo = hi = 0;
        WindowOfStored(lo, hi, centre, width);
    }
    KeepWindow(centre, width);
    const bool mono1 = C.PhotometricInterpretation == "MONOCHROME1";
    const double slope = C.RescaleSlope, intercept = C.RescaleIntercept;
    if (range == TRSDicomRange::rsdrAdjust) {
        double low = 0, high = 0;
        WindowBounds(centre, width, low, high);
        const double span = high - low == 0 ? 2 : high - low;
        for (int32_t y = 0; y < h; ++y) {
            auto* r = static_cast<float*>(B.GetScanLine(y));
            for (int32_t x = 0; x < w; ++x) {
                const double o = (std::clamp(r[x] * slope + intercept, low, high) - low) / span;
                r[x] = static_cast<float>(mono1 ? 1 - o : o);
            }
            RowDone(y, h);
        }
    } else if (range == TRSDicomRange::rsdrSetBlackWhite) {
        // The stored values stay; the window, in stored units, tells what is black and white.
        P.SetDICOM_WindowCenterOffset(-intercept);
        const double shown = slope != 0 ? (centre - intercept) / slope : centre;
        const double half = slope != 0 ? width / 2 / std::abs(slope) : width / 2;
        if (mono1) {
            // Inverted: the values turn, and the window with them.
            for (int32_t y = 0; y < h; ++y) {
                auto* r = static_cast<float*>(B.GetScanLine(y));
                for (int32_t x = 0; x < w; ++x)
                    r[x] = -r[x];
            }
        }
        const double from = mono1 ? -shown : shown;
        B.SetBlackValue(from - half);
        B.SetWhiteValue(from + half);
    }
}

void TFrameReader::Invert8() {
    const TRSDicomRange range = P.DICOM_Range();
    if (C.PhotometricInterpretation != "MONOCHROME1" ||
        (range != TRSDicomRange::rsdrAdjust && range != TRSDicomRange::rsdrSetBlackWhite))
        return;
    // Display values fill the byte; kept stored values of fewer than 8 bits turn within
    // their own range, as words do.
    const uint32_t top = range == TRSDicomRange::rsdrAdjust || BS >= 8 ? 255u : (1u << BS) - 1;
    const int32_t n = B.Width() * (B.PixelFormat() == rs24RGB ? 3 : 1);
    for (int32_t y = 0; y < B.Height(); ++y) {
        auto* r = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < n; ++x)
            r[x] = static_cast<uint8_t>((top - r[x]) & 0xFFu);
    }
}

// Full-range YCbCr to RGB (the standard's equations), each channel rounded to the nearest
// and limited to 0..255.
void YbrPixel(TRGB& P, int32_t Y, int32_t Cb, int32_t Cr) {
    const double cb = Cb - 128.0, cr = Cr - 128.0;
    auto chan = [](double v) { return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); };
    P.r = chan(Y + 1.402 * cr);
    P.g = chan(Y - 0.344136 * cb - 0.714136 * cr);
    P.b = chan(Y + 1.772 * cb);
}

// YCbCr (Y, Cb, Cr in the red, green and blue places) to RGB, full range.
void YbrToRgb(TRSBitmap& B) {
    for (int32_t y = 0; y < B.Height(); ++y) {
        auto* p = static_cast<TRGB*>(B.GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB s = p[x];
            YbrPixel(p[x], s.r, s.g, s.b);
        }
    }
}

bool TFrameReader::Native(int64_t BitOffset) {
    const bool be = !C.LittleEndian;
    const int64_t pixels = int64_t{W} * H;
    const std::string& pi = C.PhotometricInterpretation;
    const bool palette = pi == "PALETTE COLOR";
    if (Spp == 3 && BA == 8 && BS == 8 && C.PlanarConfiguration == 0 && pi == "YBR_FULL_422") {
        // Two pixels share one pair of chroma samples: Y1 Y2 Cb Cr.
        if (W % 2 != 0)
            return false;
        TBytes d;
        if (!ReadFragment(pixels * 2, d) || !B.Allocate(W, H, rs24RGB))
            return false;
        for (int32_t y = 0; y < H; ++y) {
            auto* p = static_cast<TRGB*>(B.GetScanLine(y));
            const uint8_t* s = d.data() + int64_t{y} * W * 2;
            for (int32_t x = 0; x < W; x += 2, s += 4) {
                YbrPixel(p[x], s[0], s[2], s[3]);
                YbrPixel(p[x + 1], s[1], s[2], s[3]);
            }
            RowDone(y, H);
        }
        Invert8();
        return true;
    }
    // The frame's bits, from its first byte on.
    const int64_t frameBits = pixels * Spp * BA;
    const int64_t firstByte = BitOffset / 8;
    const int64_t bitShift = BitOffset % 8;
    S.Seek(firstByte, TSeekOrigin::soCurrent);
    TBytes d;
    if (!ReadFragment((bitShift + frameBits + 7) / 8, d))
        return false;
    // A value of Bits bits at bit position Bit, least significant bit first.
    auto bits = [&](int64_t Bit, int32_t Bits) {
        uint32_t v = 0;
        for (int32_t k = 0; k < Bits; ++k) {
            const int64_t b = Bit + k;
            v |= static_cast<uint32_t>((d[static_cast<size_t>(b >> 3)] >> (b & 7)) & 1u) << k;
        }
        return v;
    };
    auto word = [&](int64_t I) {
        const uint16_t v =
            static_cast<uint16_t>(d[static_cast<size_t>(2 * I)] | (d[static_cast<size_t>(2 * I + 1)] << 8));
        return be ? Swap16(v) : v;
    };
    auto dword = [&](int64_t I) {
        uint32_t v;
        std::memcpy(&v, d.data() + 4 * I, 4);
        return be ? Swap32(v) : v;
    };
    if (Spp == 1 && BA == 1) {
        // Bits follow each other across rows, the first pixel in the least significant bit.
        if (!B.Allocate(W, H, rs1g))
            return false;
        for (int32_t y = 0; y < H; ++y) {
            auto* r = static_cast<uint8_t*>(B.GetScanLine(y));
            std::memset(r, 0, static_cast<size_t>((W + 7) / 8));
            for (int32_t x = 0; x < W; ++x)
                if (bits(bitShift + int64_t{y} * W + x, 1))
                    r[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        }
        return true;
    }
    if (Spp == 1 && BA == 12) {
        // Packed: two values in three bytes.
        if (!B.Allocate(W, H, palette ? rs48RGB : rs16g))
            return false;
        for (int32_t y = 0; y < H; ++y) {
            auto* r = static_cast<uint16_t*>(B.GetScanLine(y));
            for (int32_t x = 0; x < W; ++x) {
                const uint32_t v = bits(bitShift + (int64_t{y} * W + x) * 12, 12);
                if (palette) {
                    r[3 * x] =
                        C.RMap.empty()
                            ? 0
                            : C.RMap[std::clamp<size_t>(v - std::min<uint32_t>(v, C.PaletteFirstMapped[0]), 0,
                                                        C.RMap.size() - 1)];
                    r[3 * x + 1] =
                        C.GMap.empty()
                            ? 0
                            : C.GMap[std::clamp<size_t>(v - std::min<uint32_t>(v, C.PaletteFirstMapped[1]), 0,
                                                        C.GMap.size() - 1)];
                    r[3 * x + 2] =
                        C.BMap.empty()
                            ? 0
                            : C.BMap[std::clamp<size_t>(v - std::min<uint32_t>(v, C.PaletteFirstMapped[2]), 0,
                                                        C.BMap.size() - 1)];
                } else {
                    r[x] = static_cast<uint16_t>(v);
                }
            }
            RowDone(y, H);
        }
        if (!palette)
            MapValues<uint16_t>(true, W);
        return true;
    }
    if (bitShift != 0)
        return false;
    if (Spp == 1 && BA == 16) {
        if (palette) {
            if (!B.Allocate(W, H, rs48RGB))
                return false;
            const std::vector<uint16_t>* maps[3] = {&C.RMap, &C.GMap, &C.BMap};
            for (int32_t y = 0; y < H; ++y) {
                auto* r = static_cast<uint16_t*>(B.GetScanLine(y));
                for (int32_t x = 0; x < W; ++x) {
                    const int64_t v = word(int64_t{y} * W + x) & ((1 << BS) - 1);
                    for (int c = 0; c < 3; ++c) {
                        const auto& m = *maps[c];
                        r[3 * x + c] =
                            m.empty()
                                ? 0
                                : m[static_cast<size_t>(std::clamp<int64_t>(
                                      v - C.PaletteFirstMapped[c], 0, static_cast<int64_t>(m.size()) - 1))];
                    }
                }
                RowDone(y, H);
            }
            return true;
        }
        if (!B.Allocate(W, H, rs16g))
            return false;
        for (int32_t y = 0; y < H; ++y) {
            auto* r = static_cast<uint16_t*>(B.GetScanLine(y));
            for (int32_t x = 0; x < W; ++x)
                r[x] = word(int64_t{y} * W + x);
            RowDone(y, H);
        }
        MapValues<uint16_t>(true, W);
        return true;
    }
    if (Spp == 1 && BA == 32) {
        if (pi != "MONOCHROME2" && pi != "MONOCHROME1")
            return false;
        if (!B.Allocate(W, H, rs32f))
            return false;
        for (int32_t y = 0; y < H; ++y) {
            auto* r = static_cast<float*>(B.GetScanLine(y));
            for (int32_t x = 0; x < W; ++x) {
                const uint32_t v = dword(int64_t{y} * W + x);
                r[x] = Signed ? static_cast<float>(static_cast<int32_t>(v)) : static_cast<float>(v);
            }
        }
        MapFloats();
        return true;
    }
    if (Spp == 3 && BA == 16) {
        if (!B.Allocate(W, H, rs48RGB))
            return false;
        for (int32_t y = 0; y < H; ++y) {
            auto* r = static_cast<uint16_t*>(B.GetScanLine(y));
            for (int32_t x = 0; x < W; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int64_t i = int64_t{y} * W + x;
                    r[3 * x + c] = word(C.PlanarConfiguration == 1 ? c * pixels + i : 3 * i + c);
                }
            RowDone(y, H);
        }
        return true;
    }
    if (BA != 8 || BS > 8)
        return false;
    const int32_t shift = 8 - BS;
    auto sample = [&](int64_t I) {
        return static_cast<uint8_t>((d[static_cast<size_t>(I)] << shift) & 0xFF);
    };
    if (Spp == 1 && palette)
        return PaletteImage(
            [&](int32_t Y, uint32_t* Idx) {
                const uint8_t* s = d.data() + int64_t{Y} * W;
                for (int32_t x = 0; x < W; ++x)
                    Idx[x] = s[x] & ((1u << BS) - 1);
                return true;
            },
            true);
    if (Spp == 1) {
        // Grey samples keep their stored values: the window maps them.
        if (!B.Allocate(W, H, rs8g))
            return false;
        for (int32_t y = 0; y < H; ++y) {
            auto* r = static_cast<uint8_t*>(B.GetScanLine(y));
            for (int32_t x = 0; x < W; ++x)
                r[x] = static_cast<uint8_t>(d[static_cast<size_t>(int64_t{y} * W + x)] & ((1u << BS) - 1));
            RowDone(y, H);
        }
        MapValues<uint8_t>(false, W);
        Invert8();
        return true;
    }
    if (Spp != 3 || !B.Allocate(W, H, rs24RGB))
        return false;
    const bool ybr = pi == "YBR_FULL";
    for (int32_t y = 0; y < H; ++y) {
        auto* p = static_cast<TRGB*>(B.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            const int64_t i = int64_t{y} * W + x;
            uint8_t a, b, c;
            if (C.PlanarConfiguration == 1) {
                a = sample(i);
                b = sample(pixels + i);
                c = sample(2 * pixels + i);
            } else {
                a = sample(3 * i);
                b = sample(3 * i + 1);
                c = sample(3 * i + 2);
            }
            if (ybr)
                YbrPixel(p[x], a, b, c);
            else
                p[x] = TRGB{c, b, a};
        }
        RowDone(y, H);
    }
    return true;
}

bool TFrameReader::RLE(int64_t FragmentLen) {
    TBytes d;
    if (FragmentLen < 64 || !ReadFragment(FragmentLen, d))
        return false;
    uint32_t offsets[15];
    uint32_t count;
    std::memcpy(&count, d.data(), 4);
    std::memcpy(offsets, d.data() + 4, 60);
    // The segments a layout needs, decoded side by side a row at a time straight into the
    // bitmap's rows (no plane of a whole segment is ever held). Open: false when one is
    // missing; Next: a row of each into Row(i), false when one ends short.
    TPackBitsReader seg[6];
    size_t segs = 0;
    std::vector<uint8_t> rows;
    auto open = [&](std::initializer_list<uint32_t> Ks) {
        for (const uint32_t k : Ks) {
            if (k >= count || k >= 15 || offsets[k] < 64 || offsets[k] >= d.size())
                return false;
            const int64_t end =
                (k + 1 < count && k + 1 < 15 && offsets[k + 1] > offsets[k] && offsets[k + 1] <= d.size())
                    ? offsets[k + 1]
                    : static_cast<int64_t>(d.size());
            seg[segs++] = TPackBitsReader(d.data() + offsets[k], end - offsets[k]);
        }
        rows.resize(segs * static_cast<size_t>(W));
        return true;
    };
    auto row = [&](size_t I) { return rows.data() + I * static_cast<size_t>(W); };
    auto next = [&] {
        for (size_t i = 0; i < segs; ++i)
            if (seg[i].Read(row(i), W) != W)
                return false;
        return true;
    };
    const std::string& pi = C.PhotometricInterpretation;
    const bool palette = pi == "PALETTE COLOR";
    if (Spp == 1 && BA == 8) {
        if (!open({0}))
            return false;
        if (palette)
            return PaletteImage(
                [&](int32_t, uint32_t* Idx) {
                    if (!next())
                        return false;
                    std::copy(row(0), row(0) + W, Idx);
                    return true;
                },
                false);
        if (!B.Allocate(W, H, rs8g))
            return false;
        for (int32_t y = 0; y < H; ++y)
            if (seg[0].Read(static_cast<uint8_t*>(B.GetScanLine(y)), W) != W)
                return false;
        MapValues<uint8_t>(false, W);
        Invert8();
        return true;
    }
    if (Spp == 1 && BA == 16) {
        if (!open({0, 1}))
            return false;
        if (palette)
            return PaletteImage(
                [&](int32_t, uint32_t* Idx) {
                    if (!next())
                        return false;
                    const uint8_t *hi = row(0), *lo = row(1);
                    for (int32_t x = 0; x < W; ++x)
                        Idx[x] = uint32_t{hi[x]} << 8 | lo[x];
                    return true;
                },
                false);
        if (!B.Allocate(W, H, rs16g))
            return false;
        for (int32_t y = 0; y < H; ++y) {
            if (!next())
                return false;
            auto* r = static_cast<uint16_t*>(B.GetScanLine(y));
            const uint8_t *hi = row(0), *lo = row(1);
            for (int32_t x = 0; x < W; ++x)
                r[x] = static_cast<uint16_t>(hi[x] << 8 | lo[x]);
        }
        MapValues<uint16_t>(true, W);
        return true;
    }
    if (Spp == 3 && (BA == 16 || BA == 32)) {
        // One segment per byte of each sample, most significant first: the top two bytes
        // of each sample make its 16-bit value.
        const uint32_t per = static_cast<uint32_t>(BA / 8);
        if (!open({0, 1, per, per + 1, 2 * per, 2 * per + 1}) || !B.Allocate(W, H, rs48RGB))
            return false;
        for (int32_t y = 0; y < H; ++y) {
            if (!next())
                return false;
            auto* r = static_cast<uint16_t*>(B.GetScanLine(y));
            for (int c = 0; c < 3; ++c) {
                const uint8_t *hi = row(2 * c), *lo = row(2 * c + 1);
                for (int32_t x = 0; x < W; ++x)
                    r[3 * x + c] = static_cast<uint16_t>(hi[x] << 8 | lo[x]);
            }
        }
        return true;
    }
    if (Spp == 3 && BA == 8) {
        if (!open({0, 1, 2}) || !B.Allocate(W, H, rs24RGB))
            return false;
        const bool ybr = pi == "YBR_FULL";
        for (int32_t y = 0; y < H; ++y) {
            if (!next())
                return false;
            auto* p = static_cast<TRGB*>(B.GetScanLine(y));
            const uint8_t *s0 = row(0), *s1 = row(1), *s2 = row(2);
            for (int32_t x = 0; x < W; ++x) {
                if (ybr)
                    YbrPixel(p[x], s0[x], s1[x], s2[x]);
                else
                    p[x] = TRGB{s2[x], s1[x], s0[x]};
            }
        }
        return true;
    }
    return false;
}

bool TFrameReader::JPEG(int64_t FragmentLen) {
    TMemoryStream m;
    if (!FragmentStream(FragmentLen, m))
        return false;
    TIOParams fresh;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    if (BA > 8) {
        // The 12-bit decoder module is opened at the first such frame.
        ReadJPEG12Stream(m, B, fresh, prog, true);
        if (aborting || B.IsEmpty())
            return false;
        if (B.PixelFormat() == rs16g)
            MapValues<uint16_t>(true, B.Width());
        return true;
    }
    // RGB frames are coded without a colour transform, whatever the JPEG markers suggest.
    const bool keep = C.PhotometricInterpretation == "RGB";
    ReadJPEGStream(m, nullptr, B, fresh, prog, false, keep, false, false, false, false, -1, true);
    if (aborting || B.IsEmpty())
        return false;
    // Kept samples stand in memory order (the first component in the first byte) when the
    // stream calls itself YCbCr or says nothing; a stream marked RGB (an Adobe marker of
    // transform 0) is read as RGB colour pixels already.
    if (keep && B.PixelFormat() == rs24RGB && fresh.JPEG_ColorSpace() != TIOJPEGColorspace::ioJPEG_RGB) {
        for (int32_t y = 0; y < B.Height(); ++y) {
            auto* p = static_cast<TRGB*>(B.GetScanLine(y));
            for (int32_t x = 0; x < B.Width(); ++x)
                std::swap(p[x].r, p[x].b);
        }
    }
    if (B.PixelFormat() == rs8g) {
        MapValues<uint8_t>(false, B.Width());
        Invert8();
    } else if (B.PixelFormat() != rs24RGB) {
        B.SetPixelFormat(rs24RGB);
    }
    return true;
}

bool TFrameReader::JPEG2000(int64_t FragmentLen) {
    TMemoryStream m;
    if (!FragmentStream(FragmentLen, m))
        return false;
    TIOParams fresh;
    fresh.SetNativePixelFormat(true);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    // The stream's own signedness undoes the reader's offset, whatever Pixel Representation
    // says: the coded bits are the stored values, which the tag then reads (as GDCM does).
    bool coded = Signed;
    ReadJ2000StreamAndSign(m, B, fresh, prog, coded);
    if (aborting || B.IsEmpty())
        return false;
    const int32_t p = fresh.BitsPerSample();
    if (B.PixelFormat() == rs16g && p > 0 && p < 16) {
        // The reader gives each sample in the top bits (signed ones offset to mid-range):
        // back to the stored values.
        const uint32_t half = 1u << (p - 1);
        for (int32_t y = 0; y < B.Height(); ++y) {
            auto* r = static_cast<uint16_t*>(B.GetScanLine(y));
            for (int32_t x = 0; x < B.Width(); ++x) {
                uint32_t v = r[x] >> (16 - p);
                if (coded)
                    v = (v - half) & ((1u << p) - 1);
                r[x] = static_cast<uint16_t>(v);
            }
        }
    } else if (B.PixelFormat() == rs16g && p == 16 && coded) {
        for (int32_t y = 0; y < B.Height(); ++y) {
            auto* r = static_cast<uint16_t*>(B.GetScanLine(y));
            for (int32_t x = 0; x < B.Width(); ++x)
                r[x] = static_cast<uint16_t>(r[x] - 0x8000u);
        }
    } else if (B.PixelFormat() == rs8g && coded) {
        for (int32_t y = 0; y < B.Height(); ++y) {
            auto* r = static_cast<uint8_t*>(B.GetScanLine(y));
            for (int32_t x = 0; x < B.Width(); ++x)
                r[x] = static_cast<uint8_t>(r[x] - 0x80u);
        }
    }
    // A stream of fewer bits than the tag says holds only those; one of more (16 for 12 stored)
    // holds the stored values in its low bits, which the tag's count keeps.
    if (p > 0 && p <= 16 && p < BS)
        BS = C.BitsStored = p;
    if (B.PixelFormat() == rs16g) {
        MapValues<uint16_t>(true, B.Width());
    } else if (B.PixelFormat() == rs8g) {
        MapValues<uint8_t>(false, B.Width());
        Invert8();
    } else if (B.PixelFormat() == rs24RGB && p == 8 && C.PhotometricInterpretation == "YBR_FULL") {
        YbrToRgb(B);
    }
    return true;
}

// A frame of the lossless syntaxes into the bitmap the pixel reader allocated (rs8g, rs16g
// or rs24RGB at the frame's size), row by row as the rows are decoded (no image of words
// first). The stream is decoded into words whatever its precision (12-bit stored data comes
// with precision 16 as often as 12), then narrowed: samples of the 8-bit formats keep their
// low byte (bits above the stored ones carry no image), colour rows are turned from the
// stream's red-green-blue into our blue-green-red.
bool DecodeLosslessFrame(const uint8_t* Data, int64_t Length, TRSBitmap& Bitmap) {
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    const int32_t comps = pf == rs24RGB ? 3 : 1;
    if ((pf != rs8g && pf != rs16g && pf != rs24RGB) || Length <= 0)
        return false;
    const size_t rowSamples = static_cast<size_t>(Bitmap.Width()) * comps;
    TLosslessJPEGTarget t;
    t.Rows = Bitmap.Height();
    t.Columns = Bitmap.Width();
    t.Components = comps;
    t.RowsAnyThread = RowsMayBand(&Bitmap);
    t.OnRow = [&](int32_t Y, const uint16_t* Src) {
        if (pf == rs16g) {
            std::copy(Src, Src + rowSamples, static_cast<uint16_t*>(Bitmap.GetScanLine(Y)));
            return;
        }
        auto* dst = static_cast<uint8_t*>(Bitmap.GetScanLine(Y));
        if (comps == 1) {
            for (size_t x = 0; x < rowSamples; ++x)
                dst[x] = static_cast<uint8_t>(Src[x] & 0xFF);
        } else {
            for (size_t x = 0; x < rowSamples; x += 3) {
                dst[x] = static_cast<uint8_t>(Src[x + 2] & 0xFF);
                dst[x + 1] = static_cast<uint8_t>(Src[x + 1] & 0xFF);
                dst[x + 2] = static_cast<uint8_t>(Src[x] & 0xFF);
            }
        }
    };
    return DecodeLosslessJPEGBuffer(Data, static_cast<size_t>(Length), t);
}

bool TFrameReader::Lossless(int64_t FragmentLen) {
    TBytes d;
    if (!ReadFragment(FragmentLen, d))
        return false;
    const TRSPixelFormat pf = Spp == 1 ? (BS <= 8    ? rs8g
                                          : BS <= 16 ? rs16g
                                                     : rsNull)
                                       : (Spp == 3 && BS <= 8 ? rs24RGB : rsNull);
    if (pf == rsNull || !B.Allocate(W, H, pf))
        return false;
    if (!DecodeLosslessFrame(d.data(), static_cast<int64_t>(d.size()), B))
        return false;
    if (pf == rs8g) {
        MapValues<uint8_t>(false, W);
        Invert8();
    } else if (pf == rs16g) {
        MapValues<uint16_t>(true, W);
    }
    return true;
}

bool TFrameReader::Decode(TSyntax Syn, int64_t FragmentLen, int64_t NativeBitOffset) {
    switch (Syn) {
    case TSyntax::Native:
    case TSyntax::NativeFirstFrame:
        return Native(NativeBitOffset);
    case TSyntax::RLE:
        return RLE(FragmentLen);
    case TSyntax::JPEG:
        return JPEG(FragmentLen);
    case TSyntax::JPEG2000:
        return JPEG2000(FragmentLen);
    case TSyntax::LosslessJPEG:
        return Lossless(FragmentLen);
    case TSyntax::Refused:
        return false;
    }
    return false;
}

} // namespace

void TDicomReadContext::GetImage(TRSBitmap& DstBitmap, TIOParams& Params, bool Preview,
                                 TStream* ImageStream) {
    IOParams = &Params;
    Bitmap = &DstBitmap;
    Params.SetBitsPerSample(BitsStored);
    Params.SetSamplesPerPixel(SamplesPerPixel);
    Params.SetWidth(Width);
    Params.SetHeight(Height);
    Params.SetOriginalWidth(Width);
    Params.SetOriginalHeight(Height);
    Params.SetImageCount(FrameCount);
    Params.SetDICOM_RescaleIntercept(RescaleIntercept);
    Params.SetDICOM_RescaleSlope(RescaleSlope);
    Params.SetDICOM_WindowCenter(WindowCenter);
    Params.SetDICOM_WindowWidth(WindowWidth);
    const bool contains = ImagePos != -1 || ThumbPos != -1;
    Params.SetDICOM_ContainsImage(contains);
    if (!contains)
        Params.SetImageCount(0);
    Params.SetDICOM_WindowCenterOffset(0);
    const int32_t index = std::clamp(Params.ImageIndex(), 0, std::max(0, FrameCount - 1));
    if (Preview)
        return;
    if (SyntaxOf(TransferSyntax) == TSyntax::Refused) {
        // Deflated data sets end the walk before their pixel data: still a refusal.
        DstBitmap.FreeImage(true);
        SetAbort(Progress);
        return;
    }
    if (ImagePos != -1)
        Stream->SetPosition(ImagePos);
    else if (ThumbPos != -1)
        Stream->SetPosition(ThumbPos);
    else {
        // No pixel data (or an element whose length ran past the file ended the walk before
        // it): there is no picture, and the load says so.
        DstBitmap.FreeImage(true);
        SetAbort(Progress);
        return;
    }
    const TSyntax syn = ImagePos == -1 ? TSyntax::JPEG : SyntaxOf(TransferSyntax);
    TFrameReader r{*this,  Params,          DstBitmap,     *Stream,    Width,
                   Height, SamplesPerPixel, BitsAllocated, BitsStored, PixelRepresentation == 1};
    auto fail = [&] {
        DstBitmap.FreeImage(true);
        SetAbort(Progress);
    };
    if (syn == TSyntax::Refused || Width <= 0 || Height <= 0 ||
        (SamplesPerPixel != 1 && SamplesPerPixel != 3) || BitsAllocated < 1 || BitsAllocated > 32 ||
        BitsStored < 1 || BitsStored > BitsAllocated ||
        (BitsAllocated != 1 && BitsAllocated != 8 && BitsAllocated != 12 && BitsAllocated != 16 &&
         BitsAllocated != 32)) {
        if (ImagePos != -1 || syn == TSyntax::Refused)
            return fail();
    }
    const int64_t start = Stream->Position();
    int64_t fragmentLen = 0, bitOffset = 0;
    uint8_t head[4] = {};
    const bool gotHead = Stream->ReadFully(head, 4) == 4;
    const bool encapsulated =
        gotHead && head[0] == 0xFE && head[1] == 0xFF && head[2] == 0x00 && head[3] == 0xE0;
    {
        // Every frame the file announces must be possible before anything is allocated.
        TRSImageHeader h;
        h.Width = std::max(Width, 1);
        h.Height = int64_t{std::max(Height, 1)} * std::max(FrameCount, 1);
        h.BitsPerPixel = std::max(SamplesPerPixel, 1) * std::max(BitsAllocated, 1);
        h.RowAlignBits = 1;
        h.Compression = !encapsulated          ? TRSCompressionKind::ckNone
                        : syn == TSyntax::RLE  ? TRSCompressionKind::ckRLE
                        : syn == TSyntax::JPEG ? TRSCompressionKind::ckJPEG
                                               : TRSCompressionKind::ckUnbounded;
        const TRSImageCheck chk = CheckImageHeader(h, StreamSize - start);
        if (ImagePos != -1 && chk.Result == TRSReadResult::irFailed)
            return fail();
    }
    int64_t frameStart = start;
    if (ImagePos == -1) {
        Stream->SetPosition(start);
        fragmentLen = StreamSize - start;
    } else if (!encapsulated) {
        Stream->SetPosition(start);
        if (syn == TSyntax::Native)
            bitOffset = int64_t{index} * Width * Height * SamplesPerPixel * BitsAllocated;
        else if (syn != TSyntax::NativeFirstFrame)
            return fail();
    } else {
        if (syn == TSyntax::Native || syn == TSyntax::NativeFirstFrame)
            return fail();
        auto u32 = [&](uint32_t& V) {
            uint8_t b[4];
            if (Stream->ReadFully(b, 4) != 4)
                return false;
            V = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
            return true;
        };
        uint32_t tableLen = 0;
        if (!u32(tableLen) || Stream->Position() + tableLen > StreamSize)
            return fail();
        const int64_t tableStart = Stream->Position();
        const int64_t itemsStart = tableStart + tableLen;
        if (tableLen >= 4 && int64_t{index} * 4 + 4 <= tableLen) {
            Stream->Seek(int64_t{index} * 4, TSeekOrigin::soCurrent);
            uint32_t off = 0;
            if (!u32(off) || itemsStart + off > StreamSize)
                return fail();
            Stream->SetPosition(itemsStart + off);
        } else {
            Stream->SetPosition(itemsStart);
            for (int32_t k = 0; k < index; ++k) {
                uint32_t tag = 0, l = 0;
                if (!u32(tag) || tag != 0xE000FFFEu || !u32(l) || Stream->Position() + l > StreamSize)
                    return fail();
                Stream->Seek(l, TSeekOrigin::soCurrent);
            }
        }
        uint32_t tag = 0, l = 0;
        if (!u32(tag) || tag != 0xE000FFFEu || !u32(l))
            return fail();
        fragmentLen = l;
        if (Stream->Position() + fragmentLen > StreamSize)
            return fail();
    }
    // A window from the first item of the softcopy VOI LUT sequence.
    if (TRSDicomTagItems* voi = Params.DICOM_Tags()->GetTagChildren(0x0028, 0x3110); voi && !voi->empty()) {
        int32_t i = -1;
        TRSDicomTags* holder = Params.DICOM_Tags()->FindNestedTag(0x0028, 0x1050, i, *voi);
        WindowCenter =
            holder ? FirstDicomValue(holder->GetTagString(i), kDicomUnsetWindow) : kDicomUnsetWindow;
        holder = Params.DICOM_Tags()->FindNestedTag(0x0028, 0x1051, i, *voi);
        WindowWidth =
            holder ? FirstDicomValue(holder->GetTagString(i), kDicomUnsetWindow) : kDicomUnsetWindow;
    }
    frameStart = Stream->Position();
    bool ok = false;
    try {
        ok = r.Decode(syn, fragmentLen, bitOffset);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // A coded frame whose own size is not the data set's is damage.
    if (!ok || (ImagePos != -1 && (DstBitmap.Width() != Width || DstBitmap.Height() != Height)))
        return fail();
    const int64_t frameEnd = Stream->Position();
    if (ImageStream && frameStart > 0 && frameEnd > frameStart) {
        Stream->SetPosition(frameStart);
        if (ImageStream->CopyFrom(*Stream, frameEnd - frameStart) != frameEnd - frameStart ||
            Stream->Position() != frameEnd)
            throw ERSException(SDicomUnexpectedReadError());
    }
}

void ReadDICOMStream(TStream& Stream, TIOParams& Params, TRSBitmap& Bitmap, bool Preview,
                     TProgressRec& Progress) {
    TDicomReadContext c(Stream, Progress);
    c.ReadHeader();
    c.ReadTags(Params);
    c.GetImage(Bitmap, Params, Preview, nullptr);
}

} // namespace rs
