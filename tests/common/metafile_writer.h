#pragma once
// Enhanced metafiles and Windows metafiles written record by record from the published
// record layouts, for the metafile tests and the seeds of their fuzz harnesses.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "byte_fields.h"

namespace rs::test {

// An EMF whose picture frame covers Width x Height pixels of a reference device of 2540 x
// 2540 pixels on 254 x 254 mm (ten pixels a millimetre: a pixel is ten hundredths of a
// millimetre, so at 254 dots per inch the picture is Width x Height pixels).
class TEmfWriter {
  public:
    TEmfWriter(int32_t Width, int32_t Height) : fWidth(Width), fHeight(Height) {}

    // A record of Type with the 32-bit Fields after its type and size.
    TEmfWriter& Rec(uint32_t Type, std::initializer_list<uint32_t> Fields) {
        Put32(fRecords, Type);
        Put32(fRecords, static_cast<uint32_t>(8 + 4 * Fields.size()));
        for (uint32_t f : Fields)
            Put32(fRecords, f);
        ++fCount;
        return *this;
    }
    // A record with raw bytes after type and size (padded to four bytes).
    TEmfWriter& Raw(uint32_t Type, Bytes Body) {
        while (Body.size() % 4 != 0)
            Body.push_back(0);
        Put32(fRecords, Type);
        Put32(fRecords, static_cast<uint32_t>(8 + Body.size()));
        Append(fRecords, Body);
        ++fCount;
        return *this;
    }
    TEmfWriter& Brush(uint32_t Handle, uint32_t ColorRef) { return Rec(39, {Handle, 0, ColorRef, 0}); }
    TEmfWriter& Pen(uint32_t Handle, uint32_t Style, int32_t Width, uint32_t ColorRef) {
        return Rec(38, {Handle, Style, static_cast<uint32_t>(Width), 0, ColorRef});
    }
    TEmfWriter& Select(uint32_t Handle) { return Rec(37, {Handle}); }
    TEmfWriter& Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) {
        return Rec(43, {uint32_t(L), uint32_t(T), uint32_t(R), uint32_t(B)});
    }
    TEmfWriter& Ellipse(int32_t L, int32_t T, int32_t R, int32_t B) {
        return Rec(42, {uint32_t(L), uint32_t(T), uint32_t(R), uint32_t(B)});
    }
    // POLYGON16 (86), POLYLINE16 (87), POLYBEZIER16 (85): bounds, count, 16-bit points.
    TEmfWriter& Poly16(uint32_t Type, std::initializer_list<std::pair<int16_t, int16_t>> Pts) {
        Bytes b;
        for (int i = 0; i < 4; ++i)
            Put32(b, 0);
        Put32(b, static_cast<uint32_t>(Pts.size()));
        for (auto [x, y] : Pts) {
            Put16(b, static_cast<uint16_t>(x));
            Put16(b, static_cast<uint16_t>(y));
        }
        return Raw(Type, b);
    }
    TEmfWriter& World(float M11, float M12, float M21, float M22, float Dx, float Dy, int32_t Mode = 0) {
        Bytes b;
        for (float f : {M11, M12, M21, M22, Dx, Dy}) {
            uint32_t u;
            static_assert(sizeof u == sizeof f);
            __builtin_memcpy(&u, &f, 4);
            Put32(b, u);
        }
        if (Mode > 0)
            Put32(b, static_cast<uint32_t>(Mode));
        return Raw(Mode > 0 ? 36 : 35, b);
    }

    // Hatched brush (style 2) and a pen made by the extended record (95) with its dash
    // entries for the user style.
    TEmfWriter& HatchBrush(uint32_t Handle, uint32_t Hatch, uint32_t ColorRef) {
        return Rec(39, {Handle, 2, ColorRef, Hatch});
    }
    TEmfWriter& ExtPen(uint32_t Handle, uint32_t Style, int32_t Width, uint32_t ColorRef,
                       std::initializer_list<uint32_t> Dashes = {}) {
        Bytes b;
        for (uint32_t v : {Handle, 0u, 0u, 0u, 0u, Style, static_cast<uint32_t>(Width), 0u, ColorRef, 0u,
                           static_cast<uint32_t>(Dashes.size())})
            Put32(b, v);
        for (uint32_t v : Dashes)
            Put32(b, v);
        return Raw(95, b);
    }
    // A font (82): the logical font's height, weight, escapement and face name.
    TEmfWriter& Font(uint32_t Handle, int32_t Height, int32_t Weight = 400,
                     const std::u16string& Face = u"DejaVu Sans", int32_t Escapement = 0) {
        Bytes b;
        for (int32_t v : {static_cast<int32_t>(Handle), Height, 0, Escapement, Escapement, Weight})
            Put32(b, static_cast<uint32_t>(v));
        Put32(b, 0); // italic, underline, strike-out, character set
        Put32(b, 0); // precisions, quality, pitch
        for (size_t i = 0; i < 32; ++i)
            Put16(b, i < Face.size() ? Face[i] : 0);
        return Raw(82, b);
    }
    // Text (84) at (X, Y) with the options and rectangle of the record.
    TEmfWriter& TextW(int32_t X, int32_t Y, const std::u16string& Text, uint32_t Options = 0,
                      std::initializer_list<int32_t> Rect = {0, 0, 0, 0}) {
        Bytes b;
        for (int i = 0; i < 4; ++i)
            Put32(b, 0);      // bounds
        Put32(b, 1);          // compatible graphics mode
        Put32(b, 0x3F800000); // scales 1.0
        Put32(b, 0x3F800000);
        const uint32_t stringAt = 8 + 68;
        const uint32_t dxAt = stringAt + static_cast<uint32_t>((Text.size() * 2 + 3) / 4 * 4);
        for (uint32_t v : {static_cast<uint32_t>(X), static_cast<uint32_t>(Y),
                           static_cast<uint32_t>(Text.size()), stringAt, Options})
            Put32(b, v);
        for (int32_t v : Rect)
            Put32(b, static_cast<uint32_t>(v));
        Put32(b, dxAt);
        for (char16_t c : Text)
            Put16(b, c);
        while ((b.size() + 8) % 4 != 0)
            b.push_back(0);
        for (size_t i = 0; i < Text.size(); ++i)
            Put32(b, 0);
        return Raw(84, b);
    }
    // Clipping by a region (75) in device pixels: Mode 1 and, 2 or, 3 xor, 4 diff, 5 copy.
    TEmfWriter& ClipRegion(uint32_t Mode, std::initializer_list<std::initializer_list<int32_t>> Rects) {
        Bytes b;
        Put32(b, Rects.size() == 0 ? 0 : static_cast<uint32_t>(32 + 16 * Rects.size()));
        Put32(b, Mode);
        if (Rects.size() > 0) {
            for (uint32_t v :
                 {32u, 1u, static_cast<uint32_t>(Rects.size()), static_cast<uint32_t>(16 * Rects.size())})
                Put32(b, v);
            for (int i = 0; i < 4; ++i)
                Put32(b, 0); // bounds, unused
            for (auto r : Rects)
                for (int32_t v : r)
                    Put32(b, static_cast<uint32_t>(v));
        }
        return Raw(75, b);
    }

    // A bitmap header and pixel rows: Width x Height, 24 bits a pixel (bottom-up rows), or 8
    // with a palette of Palette's colours (COLORREF) when Palette is not empty.
    struct TDib {
        Bytes Info, Bits;
    };
    static TDib Dib(int32_t Width, int32_t Height, const std::function<uint32_t(int32_t, int32_t)>& ColorAt,
                    const std::vector<uint32_t>& Palette = {}) {
        TDib d;
        const bool indexed = !Palette.empty();
        for (uint32_t v : {40u, static_cast<uint32_t>(Width), static_cast<uint32_t>(Height)})
            Put32(d.Info, v);
        Put16(d.Info, 1);
        Put16(d.Info, indexed ? 8 : 24);
        for (uint32_t v : {0u, 0u, 0u, 0u, static_cast<uint32_t>(Palette.size()), 0u})
            Put32(d.Info, v);
        for (uint32_t c : Palette) {
            d.Info.push_back(static_cast<uint8_t>(c >> 16));
            d.Info.push_back(static_cast<uint8_t>(c >> 8));
            d.Info.push_back(static_cast<uint8_t>(c));
            d.Info.push_back(0);
        }
        const size_t stride = (static_cast<size_t>(Width) * (indexed ? 8 : 24) + 31) / 32 * 4;
        for (int32_t y = Height - 1; y >= 0; --y) {
            const size_t start = d.Bits.size();
            for (int32_t x = 0; x < Width; ++x) {
                const uint32_t c = ColorAt(x, y);
                if (indexed) {
                    d.Bits.push_back(static_cast<uint8_t>(c));
                } else {
                    d.Bits.push_back(static_cast<uint8_t>(c >> 16));
                    d.Bits.push_back(static_cast<uint8_t>(c >> 8));
                    d.Bits.push_back(static_cast<uint8_t>(c));
                }
            }
            d.Bits.resize(start + stride, 0);
        }
        return d;
    }
    // A bitmap header of BitCount bits a pixel with Compression (0 plain, 1 and 2 run-length)
    // over the given pixel bytes; its colour table holds Table's colours (COLORREF), or, with
    // Indices, Table's values as 16-bit palette indices.
    static TDib DibOf(int32_t Width, int32_t Height, uint16_t BitCount, uint32_t Compression,
                      const std::vector<uint32_t>& Table, Bytes Bits, bool Indices = false) {
        TDib d;
        for (uint32_t v : {40u, static_cast<uint32_t>(Width), static_cast<uint32_t>(Height)})
            Put32(d.Info, v);
        Put16(d.Info, 1);
        Put16(d.Info, BitCount);
        for (uint32_t v : {Compression, static_cast<uint32_t>(Bits.size()), 0u, 0u,
                           static_cast<uint32_t>(Table.size()), 0u})
            Put32(d.Info, v);
        for (uint32_t c : Table) {
            if (Indices) {
                Put16(d.Info, c);
                continue;
            }
            d.Info.push_back(static_cast<uint8_t>(c >> 16));
            d.Info.push_back(static_cast<uint8_t>(c >> 8));
            d.Info.push_back(static_cast<uint8_t>(c));
            d.Info.push_back(0);
        }
        while (d.Info.size() % 4 != 0)
            d.Info.push_back(0);
        d.Bits = std::move(Bits);
        return d;
    }
    // Rows of 1 bit a pixel (bottom row first, padded to 32 bits) from Bit(x, y), top row 0.
    static Bytes MonoRows(int32_t Width, int32_t Height, const std::function<bool(int32_t, int32_t)>& Bit) {
        Bytes b;
        const size_t stride = (static_cast<size_t>(Width) + 31) / 32 * 4;
        for (int32_t y = Height - 1; y >= 0; --y) {
            const size_t start = b.size();
            b.resize(start + stride, 0);
            for (int32_t x = 0; x < Width; ++x)
                if (Bit(x, y))
                    b[start + static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        return b;
    }
    // A bitmap in a record at offset Head (header then pixels): the offset and size fields
    // of both, in the order the records keep them.
    static void PutDibFields(Bytes& B, uint32_t Head, const TDib* Source) {
        const uint32_t info = Source ? static_cast<uint32_t>(Source->Info.size()) : 0;
        for (uint32_t v : {Source ? Head : 0u, info, Source ? Head + info : 0u,
                           Source ? static_cast<uint32_t>(Source->Bits.size()) : 0u})
            Put32(B, v);
    }
    static uint32_t DibBytes(const TDib* Source) {
        return Source ? static_cast<uint32_t>(Source->Info.size() + Source->Bits.size()) : 0;
    }
    static void AppendDib(Bytes& B, const TDib* Source) {
        if (Source != nullptr) {
            Append(B, Source->Info);
            Append(B, Source->Bits);
        }
    }

    // CREATEDIBPATTERNBRUSHPT (94) with the colour usage (0 colours, 1 palette indices), or
    // CREATEMONOBRUSH (93) with Mono.
    TEmfWriter& PatternBrush(uint32_t Handle, const TDib& Pattern, uint32_t Usage = 0, bool Mono = false) {
        Bytes b;
        Put32(b, Handle);
        Put32(b, Usage);
        PutDibFields(b, 32, &Pattern);
        AppendDib(b, &Pattern);
        return Raw(Mono ? 93 : 94, b);
    }
    // CREATEPALETTE (49) of the colours (COLORREF) and SELECTPALETTE (48).
    TEmfWriter& Palette(uint32_t Handle, const std::vector<uint32_t>& Colours) {
        Bytes b;
        Put32(b, Handle);
        Put16(b, 0x300);
        Put16(b, static_cast<uint32_t>(Colours.size()));
        for (uint32_t c : Colours)
            Put32(b, c & 0xFFFFFF);
        return Raw(49, b);
    }
    TEmfWriter& SelectPalette(uint32_t Handle) { return Rec(48, {Handle}); }
    // MASKBLT (78): Source (or none) onto (X, Y, W, H) by the quaternary Rop, with Mask (or none)
    // read from (MX, MY).
    TEmfWriter& MaskBlt(int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t Rop, const TDib* Source,
                        int32_t SX, int32_t SY, const TDib* Mask, int32_t MX, int32_t MY) {
        Bytes b;
        for (int i = 0; i < 4; ++i)
            Put32(b, 0);
        for (uint32_t v :
             {uint32_t(X), uint32_t(Y), uint32_t(W), uint32_t(H), Rop, uint32_t(SX), uint32_t(SY)})
            Put32(b, v);
        for (uint32_t v : {0x3F800000u, 0u, 0u, 0x3F800000u, 0u, 0u})
            Put32(b, v);
        Put32(b, 0); // background colour of the source
        Put32(b, 0); // colours
        PutDibFields(b, 128, Source);
        Put32(b, static_cast<uint32_t>(MX));
        Put32(b, static_cast<uint32_t>(MY));
        Put32(b, 0);
        PutDibFields(b, 128 + DibBytes(Source), Mask);
        AppendDib(b, Source);
        AppendDib(b, Mask);
        return Raw(78, b);
    }
    // PLGBLT (79): the source rectangle onto the parallelogram of its top-left, top-right
    // and bottom-left corners, with Mask (or none) read from (MX, MY).
    TEmfWriter& PlgBlt(std::initializer_list<std::pair<int32_t, int32_t>> Corners, const TDib& Source,
                       int32_t SX, int32_t SY, int32_t SW, int32_t SH, const TDib* Mask = nullptr,
                       int32_t MX = 0, int32_t MY = 0) {
        Bytes b;
        for (int i = 0; i < 4; ++i)
            Put32(b, 0);
        for (auto [x, y] : Corners) {
            Put32(b, static_cast<uint32_t>(x));
            Put32(b, static_cast<uint32_t>(y));
        }
        for (int32_t v : {SX, SY, SW, SH})
            Put32(b, static_cast<uint32_t>(v));
        for (uint32_t v : {0x3F800000u, 0u, 0u, 0x3F800000u, 0u, 0u})
            Put32(b, v);
        Put32(b, 0);
        Put32(b, 0);
        PutDibFields(b, 140, &Source);
        Put32(b, static_cast<uint32_t>(MX));
        Put32(b, static_cast<uint32_t>(MY));
        Put32(b, 0);
        PutDibFields(b, 140 + DibBytes(&Source), Mask);
        AppendDib(b, &Source);
        AppendDib(b, Mask);
        return Raw(79, b);
    }

    // STRETCHDIBITS (81): the whole of Source onto the logical rectangle (X, Y, W, H).
    TEmfWriter& StretchDib(int32_t X, int32_t Y, int32_t W, int32_t H, const TDib& Source,
                           uint32_t Rop = 0x00CC0020, uint32_t Usage = 0) {
        const int32_t sw = static_cast<int32_t>(Get32(Source.Info, 4));
        const int32_t sh = std::abs(static_cast<int32_t>(Get32(Source.Info, 8)));
        Bytes b;
        for (int i = 0; i < 4; ++i)
            Put32(b, 0);
        const uint32_t bmiAt = 80, bitsAt = bmiAt + static_cast<uint32_t>(Source.Info.size());
        for (uint32_t v : {uint32_t(X), uint32_t(Y), 0u, 0u, uint32_t(sw), uint32_t(sh), bmiAt,
                           static_cast<uint32_t>(Source.Info.size()), bitsAt,
                           static_cast<uint32_t>(Source.Bits.size()), Usage, Rop, uint32_t(W), uint32_t(H)})
            Put32(b, v);
        Append(b, Source.Info);
        Append(b, Source.Bits);
        return Raw(81, b);
    }
    // BITBLT (76): Source (or none, for the brush and the target alone) onto (X, Y, W, H);
    // with a source size SW x SH, STRETCHBLT (77) of that much of the source.
    TEmfWriter& BitBlt(int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t Rop, const TDib* Source = nullptr,
                       int32_t SW = 0, int32_t SH = 0) {
        const bool stretch = SW != 0 || SH != 0;
        Bytes b;
        for (int i = 0; i < 4; ++i)
            Put32(b, 0);
        for (uint32_t v : {uint32_t(X), uint32_t(Y), uint32_t(W), uint32_t(H), Rop, 0u, 0u})
            Put32(b, v);
        for (uint32_t v : {0x3F800000u, 0u, 0u, 0x3F800000u, 0u, 0u}) // the source transform: identity
            Put32(b, v);
        const uint32_t bmiAt = stretch ? 108 : 100,
                       info = Source ? static_cast<uint32_t>(Source->Info.size()) : 0;
        for (uint32_t v : {0u, 0u, Source ? bmiAt : 0u, info, Source ? bmiAt + info : 0u,
                           Source ? static_cast<uint32_t>(Source->Bits.size()) : 0u})
            Put32(b, v);
        if (stretch) {
            Put32(b, static_cast<uint32_t>(SW));
            Put32(b, static_cast<uint32_t>(SH));
        }
        if (Source != nullptr) {
            Append(b, Source->Info);
            Append(b, Source->Bits);
        }
        return Raw(stretch ? 77 : 76, b);
    }

    Bytes Finish(bool WithEof = true) {
        Bytes recs = fRecords;
        uint32_t count = fCount + 1;
        if (WithEof) {
            for (uint32_t v : {14u, 20u, 0u, 16u, 20u})
                Put32(recs, v);
            ++count;
        }
        Bytes h;
        Put32(h, 1);
        Put32(h, 88);
        for (int32_t v : {0, 0, fWidth - 1, fHeight - 1}) // bounds, device pixels inclusive
            Put32(h, static_cast<uint32_t>(v));
        for (int32_t v : {0, 0, fWidth * 10, fHeight * 10}) // frame, hundredths of a millimetre
            Put32(h, static_cast<uint32_t>(v));
        Put32(h, 0x464D4520);
        Put32(h, 0x10000);
        Put32(h, static_cast<uint32_t>(88 + recs.size()));
        Put32(h, count);
        Put16(h, 64); // handles
        Put16(h, 0);
        Put32(h, 0); // description
        Put32(h, 0);
        Put32(h, 0);                             // palette entries
        for (int32_t v : {2540, 2540, 254, 254}) // device pixels, millimetres
            Put32(h, static_cast<uint32_t>(v));
        Append(h, recs);
        return h;
    }

  private:
    int32_t fWidth, fHeight;
    Bytes fRecords;
    uint32_t fCount = 0;
};

// A Windows metafile, record by record: the 18-byte header, optionally after a placeable header
// whose box is 0, 0 .. Width, Height in Inch units an inch. Parameters are written as the
// records store them (16-bit words, the last argument of the drawing call first); the helpers
// take them in the order of the drawing calls. Objects take the lowest free slot, as the format
// numbers them.
class TWmfWriter {
  public:
    // With a placeable header and, by default, the window set to the box.
    TWmfWriter(int16_t Width, int16_t Height, uint16_t Inch = 72, bool Placeable = true,
               bool SetWindow = true)
        : fWidth(Width), fHeight(Height), fInch(Inch), fPlaceable(Placeable) {
        if (SetWindow)
            Window(0, 0, Width, Height);
    }

    // A record of Function with 16-bit Params as stored.
    TWmfWriter& Rec(uint16_t Function, std::initializer_list<int32_t> Params) {
        Bytes b;
        for (int32_t p : Params)
            Put16(b, static_cast<uint16_t>(p));
        return Raw(Function, b);
    }
    // A record with raw bytes after size and function (padded to a word).
    TWmfWriter& Raw(uint16_t Function, Bytes Body) {
        if (Body.size() % 2 != 0)
            Body.push_back(0);
        const uint32_t words = static_cast<uint32_t>(3 + Body.size() / 2);
        Put32(fRecords, words);
        Put16(fRecords, Function);
        Append(fRecords, Body);
        if (words > fLargest)
            fLargest = words;
        return *this;
    }

    TWmfWriter& Window(int16_t X, int16_t Y, int16_t W, int16_t H) {
        Rec(0x020B, {Y, X});
        return Rec(0x020C, {H, W});
    }
    TWmfWriter& MapMode(int16_t Mode) { return Rec(0x0103, {Mode}); }
    TWmfWriter& BkMode(int16_t Mode) { return Rec(0x0102, {Mode}); }
    TWmfWriter& BkColor(uint32_t ColorRef) { return Rec(0x0201, {Lo(ColorRef), Hi(ColorRef)}); }
    TWmfWriter& TextColor(uint32_t ColorRef) { return Rec(0x0209, {Lo(ColorRef), Hi(ColorRef)}); }
    TWmfWriter& TextAlign(int16_t Align) { return Rec(0x012E, {Align}); }
    TWmfWriter& PolyFillMode(int16_t Mode) { return Rec(0x0106, {Mode}); }
    // CREATEPENINDIRECT: style, width (x; y unused), colour. Returns the writer; the pen's slot
    // is the lowest free one.
    TWmfWriter& Pen(int16_t Style, int16_t Width, uint32_t ColorRef) {
        Take();
        return Rec(0x02FA, {Style, Width, 0, Lo(ColorRef), Hi(ColorRef)});
    }
    // CREATEBRUSHINDIRECT: style, colour, hatch.
    TWmfWriter& Brush(int16_t Style, uint32_t ColorRef, int16_t Hatch = 0) {
        Take();
        return Rec(0x02FC, {Style, Lo(ColorRef), Hi(ColorRef), Hatch});
    }
    // CREATEFONTINDIRECT: height (negative: the em), weight, italic, and the face name.
    TWmfWriter& Font(int16_t Height, const std::string& Face, int16_t Weight = 400, bool Italic = false,
                     int16_t Escapement = 0) {
        Take();
        Bytes b;
        for (int16_t v : {Height, int16_t(0), Escapement, Escapement, Weight})
            Put16(b, static_cast<uint16_t>(v));
        for (uint8_t v : {uint8_t(Italic), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0),
                          uint8_t(0), uint8_t(0)})
            b.push_back(v);
        std::string face = Face.substr(0, 31);
        face.resize(32, '\0');
        b.insert(b.end(), face.begin(), face.end());
        return Raw(0x02FB, b);
    }
    // DIBCREATEPATTERNBRUSH (0x0142): a pattern brush of the bitmap, its colour table of colours
    // (Usage 0) or of palette indices (1).
    TWmfWriter& DibPatternBrush(const TEmfWriter::TDib& Pattern, uint16_t Usage = 0) {
        Take();
        Bytes b;
        Put16(b, 5);
        Put16(b, Usage);
        Append(b, Pattern.Info);
        Append(b, Pattern.Bits);
        return Raw(0x0142, b);
    }
    // CREATEPATTERNBRUSH (0x01F9): a device bitmap of Width x Height, Bits bits a pixel, with the
    // rows given (top row first, each padded to whole words), after the bitmap header and the
    // 18 bytes nothing reads.
    TWmfWriter& PatternBrush(int16_t Width, int16_t Height, uint8_t Bits, const Bytes& Rows) {
        Take();
        Bytes b;
        const auto widthBytes = static_cast<uint16_t>(((Width * Bits + 15) >> 4) << 1);
        for (uint16_t v : {uint16_t(0), uint16_t(Width), uint16_t(Height), widthBytes})
            Put16(b, v);
        b.push_back(1);
        b.push_back(Bits);
        b.resize(b.size() + 4 + 18, 0);
        Append(b, Rows);
        return Raw(0x01F9, b);
    }
    // CREATEPALETTE (0x00F7) of the colours (COLORREF), in the next free slot.
    TWmfWriter& Palette(const std::vector<uint32_t>& Colours) {
        Take();
        return Raw(0x00F7, PaletteEntries(0x300, Colours));
    }
    TWmfWriter& SelectPalette(int16_t Slot) { return Rec(0x0234, {Slot}); }
    // SETPALENTRIES (0x0037): the colours from entry Start of the selected palette on.
    TWmfWriter& SetPalEntries(uint16_t Start, const std::vector<uint32_t>& Colours) {
        return Raw(0x0037, PaletteEntries(Start, Colours));
    }
    TWmfWriter& Select(int16_t Slot) { return Rec(0x012D, {Slot}); }
    TWmfWriter& Delete(int16_t Slot) {
        if (Slot >= 0 && static_cast<size_t>(Slot) < fUsed.size())
            fUsed[Slot] = false;
        return Rec(0x01F0, {Slot});
    }
    TWmfWriter& Rectangle(int16_t L, int16_t T, int16_t R, int16_t B) { return Rec(0x041B, {B, R, T, L}); }
    TWmfWriter& Ellipse(int16_t L, int16_t T, int16_t R, int16_t B) { return Rec(0x0418, {B, R, T, L}); }
    TWmfWriter& RoundRect(int16_t L, int16_t T, int16_t R, int16_t B, int16_t W, int16_t H) {
        return Rec(0x061C, {H, W, B, R, T, L});
    }
    // ARC (0x0817), PIE (0x081A), CHORD (0x0830): the box, then the start and end points.
    TWmfWriter& ArcLike(uint16_t Function, int16_t L, int16_t T, int16_t R, int16_t B, int16_t XS, int16_t YS,
                        int16_t XE, int16_t YE) {
        return Rec(Function, {YE, XE, YS, XS, B, R, T, L});
    }
    TWmfWriter& MoveTo(int16_t X, int16_t Y) { return Rec(0x0214, {Y, X}); }
    TWmfWriter& LineTo(int16_t X, int16_t Y) { return Rec(0x0213, {Y, X}); }
    // POLYGON (0x0324) and POLYLINE (0x0325).
    TWmfWriter& Poly(uint16_t Function, std::initializer_list<std::pair<int16_t, int16_t>> Pts) {
        Bytes b;
        Put16(b, static_cast<uint16_t>(Pts.size()));
        for (auto [x, y] : Pts) {
            Put16(b, static_cast<uint16_t>(x));
            Put16(b, static_cast<uint16_t>(y));
        }
        return Raw(Function, b);
    }
    TWmfWriter& PolyPolygon(const std::vector<std::vector<std::pair<int16_t, int16_t>>>& Polys) {
        Bytes b;
        Put16(b, static_cast<uint16_t>(Polys.size()));
        for (const auto& p : Polys)
            Put16(b, static_cast<uint16_t>(p.size()));
        for (const auto& p : Polys)
            for (auto [x, y] : p) {
                Put16(b, static_cast<uint16_t>(x));
                Put16(b, static_cast<uint16_t>(y));
            }
        return Raw(0x0538, b);
    }
    TWmfWriter& TextOut(int16_t X, int16_t Y, const std::string& Text) {
        Bytes b;
        Put16(b, static_cast<uint16_t>(Text.size()));
        b.insert(b.end(), Text.begin(), Text.end());
        if (b.size() % 2 != 0)
            b.push_back(0);
        Put16(b, static_cast<uint16_t>(Y));
        Put16(b, static_cast<uint16_t>(X));
        return Raw(0x0521, b);
    }
    // PATBLT with a raster operation (PATCOPY 0x00F00021, BLACKNESS 0x00000042 ...).
    TWmfWriter& PatBlt(uint32_t Rop, int16_t X, int16_t Y, int16_t W, int16_t H) {
        return Rec(0x061D, {Lo(Rop), Hi(Rop), H, W, Y, X});
    }
    TWmfWriter& IntersectClip(int16_t L, int16_t T, int16_t R, int16_t B) {
        return Rec(0x0416, {B, R, T, L});
    }
    TWmfWriter& ExcludeClip(int16_t L, int16_t T, int16_t R, int16_t B) { return Rec(0x0415, {B, R, T, L}); }
    TWmfWriter& SaveDC() { return Rec(0x001E, {}); }
    TWmfWriter& RestoreDC(int16_t Which = -1) { return Rec(0x0127, {Which}); }
    // STRETCHDIB of a 24-bit DIB (rows given top row first, blue, green, red) onto the
    // destination rectangle, SRCCOPY.
    TWmfWriter& StretchDib(int16_t X, int16_t Y, int16_t W, int16_t H, int32_t DibW, int32_t DibH,
                           const std::vector<uint32_t>& ColorRefs) {
        Bytes b;
        const uint32_t rop = 0x00CC0020;
        for (int32_t v : {int32_t(Lo(rop)), int32_t(Hi(rop)), 0, DibH, DibW, 0, 0, int32_t(H), int32_t(W),
                          int32_t(Y), int32_t(X)})
            Put16(b, static_cast<uint16_t>(v));
        const uint32_t stride = (static_cast<uint32_t>(DibW) * 3 + 3) & ~3u;
        for (uint32_t v : {40u, uint32_t(DibW), uint32_t(DibH)})
            Put32(b, v);
        Put16(b, 1);
        Put16(b, 24);
        for (uint32_t v : {0u, stride * uint32_t(DibH), 2835u, 2835u, 0u, 0u})
            Put32(b, v);
        for (int32_t y = DibH - 1; y >= 0; --y) { // bottom row first
            for (int32_t x = 0; x < DibW; ++x) {
                const uint32_t c = ColorRefs[static_cast<size_t>(y) * DibW + x];
                b.push_back(static_cast<uint8_t>(c >> 16));
                b.push_back(static_cast<uint8_t>(c >> 8));
                b.push_back(static_cast<uint8_t>(c));
            }
            for (uint32_t p = static_cast<uint32_t>(DibW) * 3; p < stride; ++p)
                b.push_back(0);
        }
        return Raw(0x0F43, b);
    }

    Bytes Finish(bool WithEof = true) {
        Bytes recs = fRecords;
        uint32_t largest = fLargest;
        if (WithEof) {
            Put32(recs, 3);
            Put16(recs, 0);
            if (largest < 3)
                largest = 3;
        }
        Bytes out;
        if (fPlaceable) {
            Bytes p;
            Put32(p, 0x9AC6CDD7);
            Put16(p, 0);
            for (int16_t v : {int16_t(0), int16_t(0), fWidth, fHeight})
                Put16(p, static_cast<uint16_t>(v));
            Put16(p, fInch);
            Put32(p, 0);
            uint16_t sum = 0;
            for (size_t i = 0; i < p.size(); i += 2)
                sum ^= static_cast<uint16_t>(p[i] | p[i + 1] << 8);
            Put16(p, sum);
            Append(out, p);
        }
        Put16(out, 1);      // on disk
        Put16(out, 9);      // header words
        Put16(out, 0x0300); // version
        Put32(out, static_cast<uint32_t>(9 + recs.size() / 2));
        Put16(out, static_cast<uint16_t>(fUsed.size()));
        Put32(out, largest);
        Put16(out, 0);
        Append(out, recs);
        return out;
    }

  private:
    static int32_t Lo(uint32_t v) { return static_cast<int32_t>(v & 0xFFFF); }
    static int32_t Hi(uint32_t v) { return static_cast<int32_t>(v >> 16); }
    // A first word, the count and the colours as palette entries (red, green, blue, flags).
    static Bytes PaletteEntries(uint32_t First, const std::vector<uint32_t>& Colours) {
        Bytes b;
        Put16(b, First);
        Put16(b, static_cast<uint32_t>(Colours.size()));
        for (uint32_t c : Colours)
            Put32(b, c & 0xFFFFFF);
        return b;
    }
    void Take() {
        for (size_t i = 0; i < fUsed.size(); ++i)
            if (!fUsed[i]) {
                fUsed[i] = true;
                return;
            }
        fUsed.push_back(true);
    }

    int16_t fWidth, fHeight;
    uint16_t fInch;
    bool fPlaceable;
    Bytes fRecords;
    uint32_t fLargest = 0;
    std::vector<bool> fUsed;
};

} // namespace rs::test
