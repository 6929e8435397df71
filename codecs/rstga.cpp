// TGA reading and writing.
#include "rstga.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "byteorder.h"
#include "classes.h"
#include "codepage.h"
#include "datetime.h"
#include "rastrumio.h"
#include "rsdrawhelpers.h"
#include "rsexactpalette_p.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsquantizer.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreamrecords.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {

namespace {

// Decodes Targa images into a 24-bit or 1-bit bitmap with an optional 8-bit mask, and encodes such
// bitmaps back. A read first takes the texts, date and ratios from the end of the stream, then
// returns to the start and goes through header, colour map and rows, with buffered input feeding a
// row decoder that carries packet state between rows. A write settles the depth first, because
// palette, header, row layout and compression all follow from it, then sends everything through
// one output buffer and closes with extension area and footer. TIOParams carries the settings both
// ways, and failures are reported through the progress record's abort flag.
constexpr int32_t kTgaHeaderSize = 18;
constexpr int32_t kFooterSize = 26;
constexpr int32_t kExtensionSize = 495;
constexpr size_t kSignatureLength = sizeof kTGASignature - 1; // 17
constexpr int32_t kTgaBufferSize = 8192;

// Gives -1 when the stream cannot tell its remaining length. ReadTGACore tests for that before
// adding the buffered bytes, so that an unknown length is not turned into a small positive one.
int64_t TgaBytesLeft(TStream& Stream) {
    try {
        return StreamBytesLeft(Stream);
    } catch (const std::exception&) {
        return -1;
    }
}

// Reads through an 8 KB buffer.
class TBufferedInput {
  public:
    explicit TBufferedInput(TStream& S) : fS(S) {}

    // Copies across as many refills as needed. On a short stream it returns false with the first
    // part of Dest already overwritten. A Count of 0 succeeds without touching the stream, which
    // an image without an ID text relies on.
    bool Read(uint8_t* Dest, size_t Count) {
        while (Count > 0) {
            if (fPos == fLen && !Fill())
                return false;
            const size_t n = std::min(Count, fLen - fPos);
            std::memcpy(Dest, fBuf.data() + fPos, n);
            fPos += n;
            Dest += n;
            Count -= n;
        }
        return true;
    }
    bool Byte(uint8_t& B) { return Read(&B, 1); }
    // Bytes read from the stream and not yet taken.
    int64_t Buffered() const { return static_cast<int64_t>(fLen - fPos); }
    // Reads and drops the bytes in pieces of up to 256 rather than seeking, because the stream's
    // own position is already ahead of the buffered data. Fails if the data end first.
    bool Skip(int64_t Count) {
        uint8_t tmp[256];
        while (Count > 0) {
            const auto n = static_cast<size_t>(std::min<int64_t>(Count, sizeof tmp));
            if (!Read(tmp, n))
                return false;
            Count -= static_cast<int64_t>(n);
        }
        return true;
    }

  private:
    // Called only when every buffered byte has been taken, so overwriting the buffer loses
    // nothing. A zero or negative result from the stream counts as the end of data.
    bool Fill() {
        const int64_t n = fS.Read(fBuf.data(), kTgaBufferSize);
        fPos = 0;
        fLen = n > 0 ? static_cast<size_t>(n) : 0;
        return fLen > 0;
    }
    TStream& fS;
    std::array<uint8_t, kTgaBufferSize> fBuf{};
    size_t fPos = 0, fLen = 0;
};

// A 5-bit channel scaled to the full 8-bit range (v x 255 / 31, truncated, as other
// readers of the format do).
constexpr uint8_t Scale5(uint32_t v) {
    // The multiplication comes first to keep precision: 31 gives 255, and 16 gives 4080 / 31 =
    // 131.
    return static_cast<uint8_t>(v * 255 / 31);
}

// Blue sits in the low five bits, then green, then red, matching the blue, green, red order of
// TRGB's fields. Bit 15 is ignored. For example 0x7C00 is pure red: 0, 0, 255.
TRGB From16(const uint8_t* p) {
    const uint32_t w = GetWordLE(p);
    return TRGB{Scale5(w & 31), Scale5((w >> 5) & 31), Scale5((w >> 10) & 31)};
}

// Ends at the first zero byte or after Max bytes, so a field filled to its end without a
// terminator is not read past.
std::string FixedText(const uint8_t* p, size_t Max) {
    size_t n = 0;
    while (n < Max && p[n] != 0)
        ++n;
    return Win1252ToUTF8(std::string_view(reinterpret_cast<const char*>(p), n));
}

// The extension area of a file with a version 2 footer: fills the TGA_ parameters.
void ReadExtension(TStream& S, int64_t Start, TIOParams& P) {
    // The footer is looked for at the end of the whole stream, while the image may begin later
    // than byte 0, so both the size test and the extension offset take Start into account.
    const int64_t size = S.Size();
    if (size < Start + kTgaHeaderSize + kFooterSize)
        return;
    uint8_t foot[kFooterSize];
    S.SetPosition(size - kFooterSize);
    // The signature follows two 4-byte offsets, hence the 8. Without it the file has no extension
    // area to look for, and the defaults set by the caller stay.
    if (S.Read(foot, kFooterSize) != kFooterSize ||
        std::memcmp(foot + 8, kTGASignature, kSignatureLength) != 0)
        return;
    const int64_t ext = GetCardinalLE(foot);
    // The offset counts from the start of the image. An offset of 0, meaning no extension area,
    // fails the first test, and the second makes the whole area end before the footer.
    if (ext < kTgaHeaderSize || Start + ext + kExtensionSize > size - kFooterSize)
        return;
    uint8_t e[kExtensionSize];
    S.SetPosition(Start + ext);
    // The area starts with its own length. One that declares less than 495 bytes is ignored as a
    // whole, since the fields below are taken from fixed places.
    if (S.Read(e, kExtensionSize) != kExtensionSize || GetWordLE(e) < kExtensionSize)
        return;
    P.SetTGA_Author(FixedText(e + 2, 41));
    const int32_t month = GetWordLE(e + 367), day = GetWordLE(e + 369), year = GetWordLE(e + 371),
                  hour = GetWordLE(e + 373), minute = GetWordLE(e + 375), second = GetWordLE(e + 377);
    TDateTime d = 0, t = 0;
    // A date with any part out of range is dropped whole, which leaves the current date set by
    // ReadTGACore. The ranges are tested first, and TryEncodeDate then has to accept the day for
    // its month.
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1 && year <= 2499 && hour < 24 &&
        minute < 60 && second < 60 && TryEncodeDate(year, month, day, d) &&
        TryEncodeTime(hour, minute, second, 0, t))
        P.SetTGA_Date(d + t);
    P.SetTGA_ImageName(FixedText(e + 379, 41));
    // The colour is stored as alpha, red, green, blue from byte 470. The alpha byte is skipped and
    // the rest reversed into TRGB's order.
    P.SetTGA_Background(TRGB{e[473], e[472], e[471]});
    const uint16_t an = GetWordLE(e + 474), ad = GetWordLE(e + 476), gn = GetWordLE(e + 478),
                   gd = GetWordLE(e + 480);
    // A zero in either half means that no ratio is given. Testing the divisor also avoids a
    // division by zero, and the defaults of 1.0 and 2.2 remain.
    if (an != 0 && ad != 0)
        P.SetTGA_AspectRatio(double(an) / ad);
    if (gn != 0 && gd != 0)
        P.SetTGA_Gamma(double(gn) / gd);
}

// Types 9 to 11 are the run-length coded forms of 1 to 3, the difference being bit 3. ReadTGACore
// relies on this when it tests type & 7 for grey and type >= 9 for compression.
bool ValidType(uint8_t t) {
    return t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11;
}
bool ValidDepth(uint8_t d) {
    return d == 1 || d == 4 || d == 8 || d == 16 || d == 24 || d == 32;
}

// The stored units of one row: bytes for depths 1 and 4, pixels otherwise. Run-length
// packets may run from one row into the next: the rest of a packet is owed to the next.
class TRowDecoder {
  public:
    TRowDecoder(TBufferedInput& In, size_t UnitBytes, bool RLE) : fIn(In), fUnit(UnitBytes), fRLE(RLE) {}

    // Fills one row from as many packets as it takes. With a row of 10 units, header 0x8B
    // announces a run of 12: the row takes 10 and fOwed keeps 2, which the next call writes from
    // fValue before it reads another header. Rows must therefore be decoded in file order with the
    // same decoder, even if they are stored bottom-up.
    bool Row(uint8_t* Dest, size_t Units) {
        if (!fRLE)
            return fIn.Read(Dest, Units * fUnit);
        size_t i = 0;
        while (i < Units) {
            if (fOwed == 0) {
                uint8_t h = 0;
                if (!fIn.Byte(h))
                    return false;
                // The low seven bits hold the count less one, so a packet covers 1 to 128 units
                // and fOwed cannot be 0 after a header. This guarantees that each pass of the loop
                // advances.
                fOwed = (h & 127u) + 1;
                fRun = (h & 128u) != 0;
                if (fRun && !fIn.Read(fValue.data(), fUnit))
                    return false;
            }
            const size_t k = std::min(fOwed, Units - i);
            if (fRun) {
                for (size_t j = 0; j < k; ++j)
                    std::memcpy(Dest + (i + j) * fUnit, fValue.data(), fUnit);
            } else if (!fIn.Read(Dest + i * fUnit, k * fUnit)) {
                return false;
            }
            fOwed -= k;
            i += k;
        }
        return true;
    }

  private:
    TBufferedInput& fIn;
    size_t fUnit;
    bool fRLE;
    size_t fOwed = 0;
    bool fRun = false;
    // Four bytes are enough because the largest unit is a 32-bit pixel.
    std::array<uint8_t, 4> fValue{};
};

// Works in stages: extension area, header, colour map, parameters, then pixels. Parameters set
// before a failure stay set, and a failure in the pixel data keeps the rows already decoded, so
// callers must look at the abort flag and not at the bitmap alone.
void ReadTGACore(TStream& S, TRSBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool ParamsOnly,
                 std::unique_ptr<TRSMask>& Mask, bool IgnoreAlpha) {
    // Dropped first, so that a load that fails early or has no alpha does not hand back a mask
    // from an earlier one.
    Mask.reset();
    const int64_t start = S.Position();
    P.SetTGA_Author("");
    P.SetTGA_ImageName("");
    P.SetTGA_Date(Date());
    P.SetTGA_Background(TRGB{0, 0, 0});
    P.SetTGA_AspectRatio(1.0);
    P.SetTGA_Gamma(2.2);
    try {
        ReadExtension(S, start, P);
    } catch (const std::exception&) {
        // An extension area that cannot be read leaves the defaults.
    }
    // ReadExtension has moved the stream to its end. The position must be restored before the
    // buffered input makes its first read, or the header would come from the wrong place.
    S.SetPosition(start);

    TBufferedInput in(S);
    uint8_t h[kTgaHeaderSize];
    if (!in.Read(h, kTgaHeaderSize)) {
        SetAbort(Progress);
        return;
    }
    const uint8_t idLen = h[0], mapType = h[1], type = h[2], depth = h[16], desc = h[17];
    const uint16_t mapFirst = GetWordLE(h + 3), mapLen = GetWordLE(h + 5);
    const uint8_t mapEntry = h[7];
    const int32_t width = GetWordLE(h + 12), height = GetWordLE(h + 14);
    P.SetTGA_XPos(GetWordLE(h + 8));
    P.SetTGA_YPos(GetWordLE(h + 10));
    // Nothing has been allocated yet when an unsupported type, depth or map kind, or an image
    // without area, is turned away.
    if (!ValidType(type) || !ValidDepth(depth) || mapType > 1 || width == 0 || height == 0) {
        SetAbort(Progress);
        return;
    }
    std::vector<uint8_t> id(idLen);
    if (!in.Read(id.data(), id.size())) {
        SetAbort(Progress);
        return;
    }
    P.SetTGA_Descriptor(FixedText(id.data(), id.size()));

    const bool greyType = (type & 7) == 3;
    // Grey images of 16 bits hold a grey byte and an alpha byte per pixel.
    const bool greyAlpha = greyType && depth == 16;
    // The palette starts as an 8 x 8 x 4 colour cube.
    std::array<TRGB, 256> pal{};
    // Entries start opaque, so those that the file's map does not set, and maps without an alpha
    // byte, give 255.
    std::array<uint8_t, 256> palAlpha{};
    palAlpha.fill(255);
    bool palHasAlpha = false;
    // The index is 32 x red step + 4 x green step + blue step. Entry 255 has steps 7, 7 and 3,
    // which gives 252 in every channel. Entries outside the file's map range keep these colours.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 4; ++k)
                pal[static_cast<size_t>(32 * i + 4 * j + k)] =
                    TRGB{static_cast<uint8_t>(64 * k + 60), static_cast<uint8_t>(32 * j + 28),
                         static_cast<uint8_t>(32 * i + 28)};
    bool useMap = false;
    if (mapType == 1) {
        // Rounds up to whole bytes, so a 15-bit entry takes 2. The size is needed even for maps
        // that are not used, because the pixel data begin right after the last entry.
        const size_t entryBytes = (mapEntry + 7u) / 8u;
        const bool known = mapEntry == 15 || mapEntry == 16 || mapEntry == 24 || mapEntry == 32;
        // A grey image shows its values whatever map it carries; unknown entry sizes and
        // entries past 255 are skipped.
        useMap = known && !greyType;
        uint8_t e[4];
        for (uint32_t i = 0; i < mapLen; ++i) {
            // Entries must still be consumed one by one here, otherwise the rows would be decoded
            // from the middle of the map.
            if (!useMap || mapFirst + i > 255) {
                if (!in.Skip(static_cast<int64_t>(entryBytes))) {
                    SetAbort(Progress);
                    return;
                }
                continue;
            }
            if (!in.Read(e, entryBytes)) {
                SetAbort(Progress);
                return;
            }
            const size_t at = mapFirst + i;
            if (mapEntry <= 16) {
                pal[at] = From16(e);
            } else {
                pal[at] = TRGB{e[0], e[1], e[2]};
                // Only 32-bit entries bring alpha. The flag makes an indexed image get a mask
                // further down.
                if (mapEntry == 32) {
                    palAlpha[at] = e[3];
                    palHasAlpha = true;
                }
            }
        }
    }
    if (useMap) {
        // The count runs from index 0, so a map of 32 entries starting at 16 reports 48 colours,
        // the first 16 of them from the cube. It is capped at the table's 256.
        P.InitColorMap(std::min<int32_t>(mapFirst + mapLen, 256), pal.data());
        P.SetTGA_GrayLevel(false);
    } else if (depth == 8 || depth == 4) {
        // Without a usable map the indices are grey levels, so the ramp replaces the cube. For 4
        // bits the step is 17, which takes index 15 to 255.
        for (int i = 0; i < 256; ++i)
            pal[static_cast<size_t>(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
        if (depth == 4)
            for (int i = 0; i < 16; ++i)
                pal[static_cast<size_t>(i)] = TRGB{uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)};
        P.InitColorMap(depth == 4 ? 16 : 256, pal.data());
        P.SetTGA_GrayLevel(true);
    } else if (depth == 1) {
        const TRGB bw[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
        P.InitColorMap(2, bw);
        P.SetTGA_GrayLevel(false);
    } else {
        P.FreeColorMap();
        P.SetTGA_GrayLevel(false);
    }

    P.SetTGA_Compressed(type >= 9);
    P.SetWidth(width);
    P.SetHeight(height);
    P.SetOriginalWidth(width);
    P.SetOriginalHeight(height);
    P.SetDpiX(GetGlobalSettings()->DefaultDPIX());
    P.SetDpiY(GetGlobalSettings()->DefaultDPIY());
    P.SetImageCount(1);
    // Describes the samples as stored in the file, not as decoded: 16-bit colour reports 5 bits
    // for each of three samples although the bitmap will hold 8.
    switch (depth) {
    case 1:
        P.SetBitsPerSample(1), P.SetSamplesPerPixel(1);
        break;
    case 4:
        P.SetBitsPerSample(4), P.SetSamplesPerPixel(1);
        break;
    case 8:
        P.SetBitsPerSample(8), P.SetSamplesPerPixel(1);
        break;
    case 16:
        if (greyAlpha)
            P.SetBitsPerSample(8), P.SetSamplesPerPixel(2);
        else
            P.SetBitsPerSample(5), P.SetSamplesPerPixel(3);
        break;
    case 24:
        P.SetBitsPerSample(8), P.SetSamplesPerPixel(3);
        break;
    default:
        P.SetBitsPerSample(8), P.SetSamplesPerPixel(4);
        break;
    }
    // A preview ends here with all parameters set and the bitmap untouched.
    if (ParamsOnly)
        return;

    TRSImageHeader ih;
    ih.Width = width;
    ih.Height = height;
    ih.BitsPerPixel = depth;
    ih.Compression = type >= 9 ? TRSCompressionKind::ckRLE : TRSCompressionKind::ckNone;
    // Colour becomes 24-bit, with an 8-bit mask for 32-bit pixels.
    ih.OutputBitsPerPixel = depth == 1 ? 0 : depth == 32 ? 32 : 24;
    // The buffer has read ahead, so the stream alone reports too little. In a 20000-byte stream
    // with no ID or map, the header leaves 11808 bytes in the stream and 8174 in the buffer,
    // together 19982.
    int64_t left = TgaBytesLeft(S);
    if (left >= 0)
        left += in.Buffered();
    // Data shorter than a stored image are taken (the rows there are kept) only while the
    // image is no larger than a coded one could be.
    TRSImageCheck check = CheckImageHeader(ih, left);
    if (check.Result == TRSReadResult::irIncomplete) {
        ih.Compression = TRSCompressionKind::ckRLE;
        check = CheckImageHeader(ih, left);
    }
    if (check.Result == TRSReadResult::irFailed) {
        SetAbort(Progress);
        return;
    }
    const bool mono = depth == 1;
    if (!Bitmap.Allocate(width, height, mono ? TRSPixelFormat::rs1g : TRSPixelFormat::rs24RGB)) {
        SetAbort(Progress);
        return;
    }
    const bool viaPalette = depth == 8 || depth == 4;
    // Indexed images get a mask only if their map had 32-bit entries, and 16-bit ones only when
    // they are grey, since the top bit of a 16-bit colour is ignored.
    const bool readAlpha = !IgnoreAlpha && (depth == 32 || greyAlpha || (viaPalette && palHasAlpha));
    if (readAlpha) {
        Mask = std::make_unique<TRSMask>();
        Mask->AllocateBits(width, height, 8, true);
        // Rows that are not reached, because the data end or the user stops, stay opaque. If the
        // mask gets no memory it is dropped and the colours are still loaded.
        Mask->Fill(255);
        Mask->SetFull(false);
        if (!Mask->HasBits())
            Mask.reset();
    }

    const size_t unit = depth <= 8 ? 1 : depth / 8u;
    // Rows of 1-bit and 4-bit pixels are counted in whole bytes: a width of 10 takes 2 bytes at 1
    // bit, a width of 5 takes 3 bytes at 4 bits. Run-length packets of these depths count bytes
    // too, which is why the unit is 1.
    const size_t units = depth == 1   ? (static_cast<size_t>(width) + 7) / 8
                         : depth == 4 ? (static_cast<size_t>(width) + 1) / 2
                                      : static_cast<size_t>(width);
    std::vector<uint8_t> raw(units * unit);
    std::vector<TRGB> rgb(mono ? 0 : static_cast<size_t>(width));
    std::vector<uint8_t> alpha(static_cast<size_t>(width), 255);
    std::vector<uint8_t> bits(mono ? units : 0);
    const bool topDown = (desc & 0x20) != 0, rightToLeft = (desc & 0x10) != 0;
    TRowDecoder dec(in, unit, type >= 9);
    Progress.per1 = 100.0 / height;
    for (int32_t r = 0; r < height; ++r) {
        const int32_t y = topDown ? r : height - 1 - r;
        const bool complete = dec.Row(raw.data(), units);
        if (!complete) {
            SetAbort(Progress); // the rows decoded so far stay
            break;
        }
        if (mono) {
            if (rightToLeft) {
                std::fill(bits.begin(), bits.end(), 0);
                for (int32_t x = 0; x < width; ++x) {
                    // Mirrors by pixel and not by byte, because the padding bits sit at the end of
                    // the row. With a width of 10, target pixel 0 comes from source pixel 9, which
                    // is byte 1 shifted right by 6. The target bits are only ever set here, hence
                    // the clearing before the loop.
                    const int32_t s = width - 1 - x;
                    if ((raw[static_cast<size_t>(s / 8)] >> (7 - s % 8)) & 1)
                        bits[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
                std::memcpy(Bitmap.GetScanLine(y), bits.data(), bits.size());
            } else {
                std::memcpy(Bitmap.GetScanLine(y), raw.data(), units);
            }
        } else {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* v = raw.data() + static_cast<size_t>(x) * unit;
                TRGB c;
                uint8_t a = 255;
                switch (depth) {
                case 4: {
                    // The left pixel of a pair is in the high four bits. The index uses x / 2 on
                    // the raw row, as v advances one byte per pixel and does not suit this depth.
                    const uint8_t i = (raw[static_cast<size_t>(x / 2)] >> (x % 2 == 0 ? 4 : 0)) & 15;
                    c = pal[i];
                    a = palAlpha[i];
                    break;
                }
                case 8:
                    c = pal[v[0]];
                    a = palAlpha[v[0]];
                    break;
                case 16:
                    if (greyAlpha) {
                        c = TRGB{v[0], v[0], v[0]};
                        a = v[1];
                    } else {
                        c = From16(v);
                    }
                    break;
                case 24:
                    c = TRGB{v[0], v[1], v[2]};
                    break;
                default:
                    c = TRGB{v[0], v[1], v[2]};
                    a = v[3];
                    break;
                }
                rgb[static_cast<size_t>(x)] = c;
                alpha[static_cast<size_t>(x)] = a;
            }
            // Colours and alpha must be turned together, or the mask would be a mirror image of
            // the picture.
            if (rightToLeft) {
                std::reverse(rgb.begin(), rgb.end());
                std::reverse(alpha.begin(), alpha.end());
            }
            // The row is copied as it is, which relies on TRGB having the same three-byte layout
            // as a pixel of rs24RGB. The writer reads its rows the same way.
            std::memcpy(Bitmap.GetScanLine(y), rgb.data(), rgb.size() * sizeof(TRGB));
        }
        if (Mask)
            std::memcpy(Mask->GetScanLine(y), alpha.data(), alpha.size());
        if (!DoProgress(Progress, static_cast<int32_t>(int64_t{r} * 100 / height)))
            break;
    }
    if (Mask) {
        // The mask's rows were written straight into its memory, so it is synchronised before it
        // is asked whether it is empty. An empty one is not returned.
        Mask->SyncRect();
        if (Mask->IsEmpty())
            Mask.reset();
    }
}

// ---------------------------------------------------------------------------
// Writing

class TOutput {
  public:
    explicit TOutput(TStream& S) : fS(S) {}
    // Collects data and passes it on once 64 KB have gathered. There is no flush on destruction,
    // so the writer has to call Flush before it ends or asks for the stream's position.
    void Put(const void* Data, size_t Count) {
        const auto* p = static_cast<const uint8_t*>(Data);
        fBuf.insert(fBuf.end(), p, p + Count);
        if (fBuf.size() >= 65536)
            Flush();
    }
    void Byte(uint8_t B) { Put(&B, 1); }
    // The buffer is emptied whether or not the write succeeds, so it does not keep growing after a
    // failure. The failure shows in Failed, which the row loop tests before each row.
    void Flush() {
        if (!fBuf.empty())
            SafeStreamWrite(fS, fFailed, fBuf.data(), static_cast<int32_t>(fBuf.size()));
        fBuf.clear();
    }
    bool Failed() const { return fFailed; }

  private:
    TStream& fS;
    std::vector<uint8_t> fBuf;
    bool fFailed = false;
};

// Run-length packets of one row of Count values of Unit bytes: runs of 2 to 128 equal
// values become run packets, other values raw packets of up to 128.
void EncodeRow(const uint8_t* Row, size_t Count, size_t Unit, TOutput& Out) {
    auto same = [&](size_t a, size_t b) { return std::memcmp(Row + a * Unit, Row + b * Unit, Unit) == 0; };
    size_t i = 0;
    while (i < Count) {
        size_t run = 1;
        // Counts the values equal to the one at i, up to 128, the most that a header byte can
        // express. Since the encoder sees a single row, no packet it writes crosses into the next.
        while (i + run < Count && run < 128 && same(i, i + run))
            ++run;
        if (run >= 2) {
            // Bit 7 marks a run and the rest holds the length less one. The values A A A B C C
            // become 0x82 A, 0x00 B, 0x81 C.
            Out.Byte(static_cast<uint8_t>(128 + run - 1));
            Out.Put(Row + i * Unit, Unit);
            i += run;
            continue;
        }
        // A raw packet ends before a value equal to its successor.
        size_t n = 1;
        // The value at i is known to differ from its successor, so the packet holds at least one.
        // The last value of the row has no successor and joins the packet.
        while (i + n < Count && n < 128 && !(i + n + 1 < Count && same(i + n, i + n + 1)))
            ++n;
        Out.Byte(static_cast<uint8_t>(n - 1));
        Out.Put(Row + i * Unit, n * Unit);
        i += n;
    }
}

// Writes no terminator. The callers pass 40 for fields of 41 bytes in a zeroed buffer, so the text
// still ends with a zero. The cut is made after conversion, when one character is one byte.
void PutText(uint8_t* Dest, const std::string& Text, size_t Max) {
    const std::string b = UTF8ToWin1252(Text);
    std::memcpy(Dest, b.data(), std::min(b.size(), Max));
}

// Gives the numerator of a fraction over 10000: 2.2 becomes 22000. Values from 6.5535 up are held
// at 65535, while negative ones and those that are not finite give 0, which ReadExtension takes as
// not given.
uint16_t Ratio10000(double V) {
    const double t = std::trunc(V * 10000.0);
    return static_cast<uint16_t>(std::isfinite(t) ? std::clamp(t, 0.0, 65535.0) : 0.0);
}

// Besides writing, it updates the caller's parameters: the compression flag is cleared for depths
// that are stored plain, and the colour map is replaced by the palette used. The caller's pixels
// are left alone, since conversions go into a copy.
void WriteTGACore(TStream& S, TRSBitmap& Bitmap, TIOParams& P, TProgressRec& Progress,
                  const codec_detail::TAlphaPlane& AlphaMask) {
    using enum TRSPixelFormat;
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    const int32_t w = Bitmap.Width(), hgt = Bitmap.Height();
    // Width and height are 16-bit words in the header, so larger images cannot be described. This
    // is refused before a byte is written.
    if ((pf != rs24RGB && pf != rs1g) || Bitmap.IsEmpty() || w > 65535 || hgt > 65535) {
        SetAbort(Progress);
        return;
    }
    const int64_t start = S.Position();
    int32_t depth = 24;
    // The mask must cover the whole image and have its memory, because its rows are read directly,
    // w bytes at a time. Every later use of depth 32 rests on this test.
    const bool maskFits =
        AlphaMask.Width() >= w && AlphaMask.Height() >= hgt && AlphaMask.HasBytes() && AlphaMask.HasRows();
    if (P.SamplesPerPixel() == 1) {
        depth = P.BitsPerSample() == 1 ? 1 : P.BitsPerSample() == 4 ? 4 : 8;
        // Transparency that one sample cannot carry: colour with alpha.
        if (maskFits && codec_detail::AlphaRowsOf(AlphaMask, w, hgt))
            depth = 32;
    } else if (maskFits) {
        depth = 32;
    }
    // Two colours that are not black and white keep their colours in a colour map.
    std::optional<codec_detail::TExactPalette> exact;
    // The search allows two colours at most. If it finds a pair other than black and white, the
    // depth moves to 8 and the pair is kept for the palette step; in the other cases the result is
    // dropped and the image is converted to 1 bit.
    if (depth == 1 && pf != rs1g) {
        exact = codec_detail::FindExactPalette(Bitmap, {}, codec_detail::TExactAlpha::Ignore, 2);
        if (exact && !exact->IsBlackWhite())
            depth = 8;
        else
            exact.reset();
    }
    // Decided after the depth is final, since the step above can turn 1 bit into 8.
    const bool grey = depth == 8 && P.TGA_GrayLevel();
    if (depth == 4 || depth == 32)
        P.SetTGA_Compressed(false);
    // TGA 2.0 has no 1-bit pixels: a bilevel image is written as 8-bit grey (0 and 255).
    const bool rle = P.TGA_Compressed() && (depth == 1 || depth == 8 || depth == 24);

    // The pixels: rs1g for depth 1, rs24RGB otherwise (a converted copy when needed).
    std::unique_ptr<TRSBitmap> copy;
    TRSBitmap* src = &Bitmap;
    const TRSPixelFormat want = depth == 1 ? rs1g : rs24RGB;
    if (pf != want) {
        copy = std::make_unique<TRSBitmap>();
        copy->SetMinFileSize(Bitmap.MinFileSize());
        if (!copy->Allocate(w, hgt, want)) {
            SetAbort(Progress);
            return;
        }
        CopyAndConvertFormat(*copy, Bitmap);
        src = copy.get();
    }
    std::array<TRGB, 256> pal{};
    std::unique_ptr<TRSQuantizer> quant;
    const int32_t mapLen = depth == 4 ? 16 : 256;
    // Leaves in exact or quant the means by which the row loop turns colours into indices, and the
    // matching colours in pal. It needs the 24-bit source, so the conversion has to come first.
    if (depth == 4 || depth == 8) {
        // An image of few colours keeps exactly its colours.
        codec_detail::ChoosePalette(*src, P, mapLen, pal, exact, quant);
        P.InitColorMap(mapLen, pal.data());
    }
    const bool hasMap = depth == 4 || (depth == 8 && !grey);
    // Four-bit images are stored with one 8-bit index per pixel, one-bit images as grey.
    const int32_t storedDepth = depth == 4 || depth == 1 ? 8 : depth;

    TOutput out(S);
    // The length is cut after conversion, as the header counts bytes of the stored text and not of
    // the UTF-8 string.
    std::string id = UTF8ToWin1252(P.TGA_Descriptor());
    if (id.size() > 254)
        id.resize(254); // the length byte counts the closing zero too
    uint8_t h[kTgaHeaderSize] = {};
    h[0] = static_cast<uint8_t>(id.size() + 1);
    h[1] = hasMap ? 1 : 0;
    // Type 3 is grey, 1 is indexed and 2 is colour. Adding 8 gives the compressed form, so
    // compressed grey becomes 11.
    h[2] = static_cast<uint8_t>((depth == 1 || grey) ? 3 : hasMap ? 1 : 2);
    if (rle)
        h[2] = static_cast<uint8_t>(h[2] + 8);
    if (depth == 4 || depth == 8) {
        PutWordLE(h + 5, static_cast<uint16_t>(mapLen));
        h[7] = 24;
    }
    // An 8-bit grey image has passed through the block above as well, so its map length and entry
    // size are cleared again; a reader must not expect a map there.
    if (!hasMap) {
        PutWordLE(h + 5, 0);
        h[7] = 0;
    }
    PutWordLE(h + 8, static_cast<uint16_t>(std::clamp(P.TGA_XPos(), 0, 65535)));
    PutWordLE(h + 10, static_cast<uint16_t>(std::clamp(P.TGA_YPos(), 0, 65535)));
    PutWordLE(h + 12, static_cast<uint16_t>(w));
    PutWordLE(h + 14, static_cast<uint16_t>(hgt));
    h[16] = static_cast<uint8_t>(storedDepth);
    // Bit 5 declares that the first row is the top one, which agrees with the row loop running y
    // upwards. The low four bits give the number of alpha bits, 8 for 32-bit pixels.
    h[17] = static_cast<uint8_t>(0x20 | (depth == 32 ? 8 : 0));
    out.Put(h, kTgaHeaderSize);
    out.Put(id.data(), id.size());
    out.Byte(0);
    if (hasMap) {
        for (int32_t i = 0; i < mapLen; ++i) {
            const TRGB c = pal[static_cast<size_t>(i)];
            // Map entries are stored blue first, in the same order as ReadTGACore puts them into
            // TRGB.
            const uint8_t e[3] = {c.b, c.g, c.r};
            out.Put(e, 3);
        }
    }

    const size_t unit = depth == 24 ? 3 : depth == 32 ? 4 : 1;
    const size_t units = static_cast<size_t>(w);
    std::vector<uint8_t> row(units * unit);
    std::vector<TRGB> pix(depth == 1 ? 0 : static_cast<size_t>(w));
    std::vector<uint8_t> idx(quant || exact ? static_cast<size_t>(w) : 0);
    std::array<uint8_t, 256> greyOf{};
    if (grey) {
        const TRSRastrumGlobalSettings& s = *GetGlobalSettings();
        for (int i = 0; i < 256; ++i) {
            const TRGB c = pal[static_cast<size_t>(i)];
            // Works out the grey of each palette entry once, so that the rows need just a lookup.
            // The division by 100 takes the coefficients as percentages, and the clamp keeps sums
            // beyond 255 from wrapping in the byte.
            greyOf[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(
                (c.r * s.RedToGrayCoef() + c.g * s.GreenToGrayCoef() + c.b * s.BlueToGrayCoef()) / 100, 0,
                255));
        }
    }
    Progress.per1 = 100.0 / hgt;
    for (int32_t y = 0; y < hgt && !out.Failed(); ++y) {
        if (depth == 1) {
            const auto* bits = static_cast<const uint8_t*>(src->GetScanLine(y));
            // Spreads each bit to a byte: pixel 10 is in byte 1 and is shifted right by 5. A set
            // bit becomes 255, matching the grey type in the header.
            for (int32_t x = 0; x < w; ++x)
                row[static_cast<size_t>(x)] = (bits[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        } else {
            std::memcpy(pix.data(), src->GetScanLine(y), pix.size() * sizeof(TRGB));
            if (quant || exact) {
                // Yields one index per pixel, stored as it is with a map or replaced by its grey
                // level without one.
                codec_detail::MapOpaqueRow(exact, quant.get(), pix.data(), w, idx.data());
                for (int32_t x = 0; x < w; ++x)
                    row[static_cast<size_t>(x)] =
                        grey ? greyOf[idx[static_cast<size_t>(x)]] : idx[static_cast<size_t>(x)];
            } else {
                // Without depth 32 the pointer stays null and three bytes per pixel are written.
                const uint8_t* a = depth == 32 ? AlphaMask.Row(y) : nullptr;
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t* d = row.data() + static_cast<size_t>(x) * unit;
                    const TRGB c = pix[static_cast<size_t>(x)];
                    d[0] = c.b, d[1] = c.g, d[2] = c.r;
                    if (a)
                        d[3] = a[x];
                }
            }
        }
        if (rle)
            EncodeRow(row.data(), units, unit, out);
        else
            out.Put(row.data(), row.size());
        if (!DoProgress(Progress, static_cast<int32_t>(int64_t{y} * 100 / hgt)))
            break;
    }
    // The rows produced so far still go out, but neither extension area nor footer follows an
    // aborted image.
    if (Aborted(Progress)) {
        out.Flush();
        return;
    }

    // The extension area, then the footer.
    out.Flush();
    // The buffer must be flushed first, or the position would miss the bytes still held in it. The
    // offset is relative to the image's start, as ReadExtension expects.
    const int64_t extPos = S.Position() - start;
    uint8_t e[kExtensionSize] = {};
    // The area declares its full length, which the reader tests. Fields not filled below stay
    // zero.
    PutWordLE(e, kExtensionSize);
    PutText(e + 2, P.TGA_Author(), 40);
    int32_t yy = 0, mo = 0, dd = 0, hh = 0, mi = 0, ss = 0, ms = 0;
    DecodeDateTime(P.TGA_Date(), yy, mo, dd, hh, mi, ss, ms);
    PutWordLE(e + 367, static_cast<uint16_t>(mo));
    PutWordLE(e + 369, static_cast<uint16_t>(dd));
    PutWordLE(e + 371, static_cast<uint16_t>(yy));
    PutWordLE(e + 373, static_cast<uint16_t>(hh));
    PutWordLE(e + 375, static_cast<uint16_t>(mi));
    PutWordLE(e + 377, static_cast<uint16_t>(ss));
    PutText(e + 379, P.TGA_ImageName(), 40);
    const TRGB bg = P.TGA_Background();
    e[470] = 0, e[471] = bg.r, e[472] = bg.g, e[473] = bg.b;
    PutWordLE(e + 474, Ratio10000(P.TGA_AspectRatio()));
    // Both ratios are stored over a fixed 10000, so 1.0 is written as 10000 / 10000 and the
    // reader's division restores it to four decimals.
    PutWordLE(e + 476, 10000);
    PutWordLE(e + 478, Ratio10000(P.TGA_Gamma()));
    PutWordLE(e + 480, 10000);
    out.Put(e, kExtensionSize);
    uint8_t f[kFooterSize] = {};
    // Only the first of the two footer offsets is set. The second stays zero, as no developer area
    // is written.
    PutCardinalLE(f, static_cast<uint32_t>(std::clamp<int64_t>(extPos, 0, UINT32_MAX)));
    std::memcpy(f + 8, kTGASignature, kSignatureLength + 1); // with its zero byte
    out.Put(f, kFooterSize);
    out.Flush();
    // Tested after the last flush, so that a failure in the final block, or one that ended the row
    // loop early, also reaches the caller.
    if (out.Failed())
        SetAbort(Progress);
}

} // namespace

// Turns standard exceptions from the stream or from memory allocation into an abort. What was
// already placed in the bitmap, the parameters and the mask remains.
void ReadTGAStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool ParamsOnly, std::unique_ptr<TRSMask>& Mask, bool IgnoreAlpha) {
    try {
        ReadTGACore(Stream, Bitmap, IOParams, Progress, ParamsOnly, Mask, IgnoreAlpha);
    } catch (const std::exception&) {
        SetAbort(Progress);
    }
}

// Exceptions are not caught here, unlike in ReadTGAStream, so they reach the caller.
void WriteTGAStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    TRSMask* AlphaMask) {
    WriteTGACore(Stream, Bitmap, IOParams, Progress, codec_detail::TAlphaPlane(AlphaMask));
}

namespace {

// Whether the pixels are run-length coded.
std::string TGAInfoDetail(const TIOParams& P) {
    return P.TGA_Compressed() ? "Compressed" : "Uncompressed";
}

} // namespace

void RegisterTGACodec() {
    TRSIOCodec c;
    c.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, bool Preview,
                TRSCodecReadArgs& Args) {
        ReadTGAStream(S, B, P, Prog, Preview, Args.AlphaMask, Args.IgnoreAlpha);
    };
    // The codec path calls the writer core directly and wraps the alpha channel of its arguments,
    // where WriteTGAStream wraps a mask. Both end in the same code.
    c.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs& Args) {
        WriteTGACore(S, B, P, Prog, codec_detail::TAlphaPlane(Args.AlphaChannel));
    };
    RegisterFormatRecord(
        TRSFormatDescriptor{.FileType = ft::TGA,
                            .FullName = "Targa Image",
                            .Extensions = "TARGA;TGA;VDA;ICB;VST;PIX",
                            .DialogPage = TPreviewParams{TPreviewParamsItem::ppTGA},
                            .CanRead = true,
                            .CanWrite = true,
                            .SaveRoute = TRSSaveRoute::rssrCodec,
                            .FileConvert = TRSSaveConvert::scTo24,
                            .StreamConvert = TRSSaveConvert::scTo24,
                            .AdaptCode = ft::TGA,
                            .LoadRoute = TRSLoadRoute::rslrCodec,
                            .NamePatterns = "*.TGA;*.TARGA;*.VDA;*.ICB;*.VST;*.WIN",
                            .WriteAlphaMask = true,
                            .InfoDetail = TGAInfoDetail,
                            .Place = 130,
                            .Detect = {{110, [](TStream& S, int32_t) { return IsTGAStream(S); }}},
                            .Codec = c});
}

void UnregisterTGACodec() {
    UnregisterFormatRecord(ft::TGA);
}

} // namespace rs
