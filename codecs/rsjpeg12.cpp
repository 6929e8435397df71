// The 12-bit JPEG reader (DICOM frames): the frame header is read here, the decoding is the
// decoder module (rsjpeg12_module_p.h), opened at the first frame, which decodes a whole
// frame held in memory into 16-bit samples.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ownmodules.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rsjpeg12_module_p.h"
#include "rsjpegmarkers.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// What the markers before the first scan say.
struct TFrame12 {
    // Set by the first frame header with at least six payload bytes; the size, precision,
    // component count and Progressive mean nothing while it is false. The JFIF and Adobe fields
    // are filled independently of it.
    bool Found = false;
    int32_t Precision = 0, Width = 0, Height = 0, Components = 0;
    bool Progressive = false;
    bool Jfif = false;
    uint8_t Unit = 0;
    uint16_t XDensity = 0, YDensity = 0;
    // -1 means no Adobe marker was seen, which the reader treats differently from a stored 0:
    // three components are RGB only for an explicit 0.
    int32_t AdobeTransform = -1;
};

// Walks the marker segments from offset 2, just past the start-of-image marker. It stops at the
// first scan, the end of image, or a segment whose length is below 2 or runs past the data, and
// returns what it has gathered by then, so the caller must test Found.
TFrame12 ParseJPEG12Frame(const std::vector<uint8_t>& D) {
    TFrame12 f;
    size_t at = 2;
    while (at + 4 <= D.size()) {
        if (D[at] != 0xFF) {
            ++at;
            continue;
        }
        const uint8_t code = D[at + 1];
        if (code == 0xFF) {
            ++at; // fill byte
            continue;
        }
        // These markers stand alone with no length field; taking the next two bytes as a length
        // would throw the walk off course.
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            at += 2;
            continue;
        }
        if (code == 0xD9 || code == 0xDA)
            break;
        // The length is big-endian and counts its own two bytes. A three-component frame header
        // stores 00 11 = 17, so its payload is 15 bytes and the next marker lies 19 bytes after
        // this one.
        const size_t len = (size_t{D[at + 2]} << 8) | D[at + 3];
        if (len < 2 || at + 2 + len > D.size())
            break;
        const uint8_t* p = D.data() + at + 4;
        const size_t n = len - 2;
        // C4, C8 and CC fall inside the frame header range but are not frame headers (C4 holds
        // Huffman tables, CC arithmetic coding conditions).
        const bool sof = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (sof && !f.Found && n >= 6) {
            f.Found = true;
            f.Precision = p[0];
            f.Height = (p[1] << 8) | p[2];
            f.Width = (p[3] << 8) | p[4];
            f.Components = p[5];
            f.Progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
        } else if (code == 0xE0 && !f.Jfif && n >= 12 && std::memcmp(p, "JFIF\0", 5) == 0) {
            f.Jfif = true;
            f.Unit = p[7];
            f.XDensity = static_cast<uint16_t>((p[8] << 8) | p[9]);
            f.YDensity = static_cast<uint16_t>((p[10] << 8) | p[11]);
        } else if (code == 0xEE && n >= 12 && std::memcmp(p, "Adobe", 5) == 0) {
            // The transform byte follows the five letters and three 16-bit fields, hence offset
            // 11. The last Adobe marker wins, while for JFIF and the frame the first does.
            f.AdobeTransform = p[11];
        }
        at += 2 + len;
    }
    return f;
}

// The decoder module's entry, opened once; nullptr when the module is missing.
TRSJPEG12DecodeProc JPEG12Decoder() {
    // The static is initialised on the first call only, so a failed lookup is also kept and not
    // tried again.
    static const auto decode =
        reinterpret_cast<TRSJPEG12DecodeProc>(OwnModuleEntry(kJPEG12ModuleFile, kJPEG12DecodeEntry));
    return decode;
}

} // namespace

int32_t ReadJPEG12Stream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                         bool NativePixelFormat) {
    TIOParams& P = IOParams;
    P.SetJPEG_WarningTot(0);
    P.SetJPEG_WarningCode(0);
    const int64_t start = FindJPEGStart(Stream, true);
    if (start < 0) {
        SetAbortFlag(Progress.Aborting);
        return 0;
    }
    Stream.SetPosition(start);
    // The JPEG's bytes: up to its end-of-image marker, never more than the stream holds.
    const int64_t length = GetJPEGLength(Stream);
    // A negative size skips the bounds test; the comparison of the bytes read with length then
    // catches a stream that ends early.
    const int64_t size = Stream.Size();
    if (length < 4 || (size >= 0 && length > size - start)) {
        SetAbortFlag(Progress.Aborting);
        return 0;
    }
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(length));
        if (Stream.Read(data.data(), length) != length) {
            SetAbortFlag(Progress.Aborting);
            return 0;
        }
    } catch (const std::exception&) {
        SetAbortFlag(Progress.Aborting);
        return 0;
    }
    const TFrame12 f = ParseJPEG12Frame(data);
    if (!f.Found || f.Precision != 12 || (f.Components != 1 && f.Components != 3 && f.Components != 4)) {
        SetAbortFlag(Progress.Aborting);
        return 0;
    }
    // Resolution as the 8-bit reader takes it from the JFIF header.
    if (f.Jfif && f.XDensity > 0 && f.YDensity > 0) {
        // Unit 0 is only an aspect ratio and sets no resolution. For unit 2, 118 dots per
        // centimetre give 299.72, stored as 300.
        if (f.Unit == 1) {
            P.SetDpiX(f.XDensity);
            P.SetDpiY(f.YDensity);
        } else if (f.Unit == 2) {
            P.SetDpiX(static_cast<int32_t>(Round(f.XDensity * 2.54)));
            P.SetDpiY(static_cast<int32_t>(Round(f.YDensity * 2.54)));
        }
    }
    // These parameters are set before decoding and stay set if it fails; Width and Height follow
    // only after the decoder succeeds.
    P.SetImageCount(1);
    P.SetBitsPerSample(12);
    P.SetSamplesPerPixel(f.Components);
    using CS = TIOJPEGColorspace;
    if (f.Components == 1)
        P.SetJPEG_ColorSpace(CS::ioJPEG_GRAYLEV);
    else if (f.Components == 3)
        P.SetJPEG_ColorSpace(f.AdobeTransform == 0 ? CS::ioJPEG_RGB : CS::ioJPEG_YCbCr);
    else
        P.SetJPEG_ColorSpace(f.AdobeTransform == 2 ? CS::ioJPEG_YCbCrK : CS::ioJPEG_CMYK);
    P.FreeColorMap();
    P.SetJPEG_Progressive(f.Progressive);
    P.SetOriginalWidth(f.Width);
    P.SetOriginalHeight(f.Height);

    TRSImageHeader header;
    header.Width = f.Width;
    header.Height = f.Height;
    // Counts the 16-bit words the decoder fills, not the 12 significant bits: 48 for three
    // components.
    header.BitsPerPixel = 16 * f.Components;
    header.Compression = TRSCompressionKind::ckJPEG;
    if (CheckImageHeader(header, length).Result == TRSReadResult::irFailed) {
        SetAbortFlag(Progress.Aborting);
        return 0;
    }
    // The decoder counts bytes in 32 bits.
    const size_t samples = static_cast<size_t>(f.Width) * f.Height * f.Components;
    const TRSJPEG12DecodeProc decode = JPEG12Decoder();
    // Both sizes are cast to 32 bits in the call below, so larger ones must be refused here or
    // they would be truncated. The limit is 2,147,483,647 samples, two bytes each.
    if (!decode || data.size() > UINT32_MAX || samples > UINT32_MAX / sizeof(uint16_t)) {
        SetAbortFlag(Progress.Aborting);
        return 0;
    }
    std::vector<uint16_t> out(samples);
    if (decode(data.data(), static_cast<uint32_t>(data.size()), out.data(),
               static_cast<uint32_t>(samples * sizeof(uint16_t)),
               f.Components == 3 && f.AdobeTransform != 0) != 0) {
        SetAbortFlag(Progress.Aborting);
        return 0;
    }

    P.SetWidth(f.Width);
    P.SetHeight(f.Height);
    TRSPixelFormat fmt = TRSPixelFormat::rs24RGB;
    if (NativePixelFormat)
        fmt = f.Components == 1 ? TRSPixelFormat::rs16g
                                : (f.Components == 3 ? TRSPixelFormat::rs48RGB : TRSPixelFormat::rsCMYK);
    if (!Bitmap.Allocate(f.Width, f.Height, fmt)) {
        SetAbortFlag(Progress.Aborting);
        return 0;
    }
    // rs16g and rs48RGB keep the 12-bit values as decoded (BitsPerSample tells their range);
    // 8-bit layouts take the high eight of the twelve bits.
    const auto& convert = GetGlobalSettings()->ConvertColorFunction();
    // Holds one row of 8-bit CMYK on its way to the colour function; used only when four
    // components become rs24RGB.
    std::vector<uint8_t> cmyk(static_cast<size_t>(f.Width) * 4);
    const double step = 100.0 / f.Height;
    int32_t lastPercent = -1;
    int32_t rows = 0;
    for (int32_t y = 0; y < f.Height; ++y) {
        const uint16_t* src = out.data() + static_cast<size_t>(y) * f.Width * f.Components;
        void* row = Bitmap.GetScanLine(y);
        // Clamping comes before the shift because 4096 >> 4 is 256, which would wrap to 0 in a
        // byte. 4095 gives 255 and 2048 gives 128.
        auto clip8 = [](uint16_t v) { return static_cast<uint8_t>(std::min<uint16_t>(v, 4095) >> 4); };
        if (fmt == TRSPixelFormat::rs16g || fmt == TRSPixelFormat::rs48RGB) {
            std::memcpy(row, src, static_cast<size_t>(f.Width) * f.Components * sizeof(uint16_t));
        } else if (fmt == TRSPixelFormat::rsCMYK) {
            auto* d = static_cast<uint8_t*>(row);
            for (int32_t i = 0; i < f.Width * 4; ++i)
                d[i] = clip8(src[i]);
        } else {
            auto* d = static_cast<uint8_t*>(row);
            if (f.Components == 1) {
                for (int32_t x = 0; x < f.Width; ++x)
                    d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = clip8(src[x]);
            } else if (f.Components == 3) {
                for (int32_t x = 0; x < f.Width; ++x) {
                    // The decoder delivers R, G, B, while rs24RGB rows store B, G, R, so the first
                    // and third samples change places.
                    d[3 * x] = clip8(src[3 * x + 2]);
                    d[3 * x + 1] = clip8(src[3 * x + 1]);
                    d[3 * x + 2] = clip8(src[3 * x]);
                }
            } else {
                for (int32_t i = 0; i < f.Width * 4; ++i)
                    cmyk[i] = clip8(src[i]);
                if (convert)
                    convert(cmyk.data(), TRSCMSColorSpace::rscmsCMYK, row, TRSCMSColorSpace::rscmsBGR,
                            f.Width, &P);
            }
        }
        // Counted before the progress call, so a row already written is included when the user
        // stops there.
        ++rows;
        if (!DoProgressIfChanged(Progress, static_cast<int32_t>(rows * step), lastPercent))
            break;
    }
    // A stop before the last row leaves fewer rows than Height and is flagged here, yet the rows
    // converted so far stay in Bitmap and are returned as the count.
    if (rows < f.Height)
        SetAbortFlag(Progress.Aborting);
    return rows;
}

} // namespace rs
