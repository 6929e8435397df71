#pragma once
// Enhanced metafiles and Windows metafiles written record by record from the published
// record layouts, for the metafile tests and the seeds of their fuzz harnesses.
#include <cstdint>
#include <initializer_list>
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

} // namespace rs::test
