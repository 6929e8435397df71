#pragma once
// Layer records built byte by byte in the tests, from the stored layout: little-endian
// numbers, Unicode strings as a UTF-16 unit count and the units, the common part with the
// fields each record version holds, and a frame (size, version, kind) around a body.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_fields.h"

namespace rs::test {

struct TRecordBytes {
    Bytes B;
    TRecordBytes& I32(int32_t V) {
        Put32(B, static_cast<uint32_t>(V));
        return *this;
    }
    TRecordBytes& U8(uint8_t V) {
        B.push_back(V);
        return *this;
    }
    TRecordBytes& F64(double V) {
        const uint64_t u = std::bit_cast<uint64_t>(V);
        Put32(B, static_cast<uint32_t>(u));
        Put32(B, static_cast<uint32_t>(u >> 32));
        return *this;
    }
    // ASCII text in the Unicode string form.
    TRecordBytes& Wide(const std::string& S) {
        I32(static_cast<int32_t>(S.size()));
        for (char c : S)
            Put16(B, static_cast<uint8_t>(c));
        return *this;
    }
    TRecordBytes& Raw(const Bytes& More) {
        Append(B, More);
        return *this;
    }
    TRecordBytes& Zeros(size_t N) {
        B.insert(B.end(), N, 0);
        return *this;
    }
};

// The values a hand-built common part carries (the rest are zeros or fixed).
struct TCommonValues {
    int32_t Width = 120, Height = 80, PosX = 15, PosY = -7;
    int32_t Transparency = 200;
    double Opacity = 0.75, FillOpacity = 0.5;
    std::string Name = "layer", Hint = "hint", URL = "https://example.org/";
    double Rotate = 30, RotateCenterX = 0.25, RotateCenterY = 0.75;
    uint8_t Flip = 1;
    int32_t Tag = 77;
    int32_t BorderColor = 0x0000FF, BorderWidth = 3, FillColor = 0x00FF00, FillColor2 = 0xFF0000;
    uint8_t FillGradient = 5; // the byte as stored (records below 10000: the older enumeration)
    int32_t ShadowOffsetX = 4, ShadowOffsetY = -5;
    int32_t TextBorderWidth = 2;
    uint8_t RulerMode = 1, RulerUnits = 3;
    bool Scaled = false;
};

// The common part after size, version and kind, as a record of Version holds it.
inline Bytes CommonPart(int32_t Version, const TCommonValues& C) {
    TRecordBytes r;
    for (int i = 0; i < 16; ++i)
        r.U8(static_cast<uint8_t>(0x10 + i)); // GUID
    r.I32(C.Width).I32(C.Height).U8(1).U8(0).U8(1).I32(C.Transparency).F64(C.Opacity);
    if (Version >= 8003)
        r.F64(C.FillOpacity);
    r.I32(C.PosX).I32(C.PosY).I32(1).I32(2).I32(3).I32(4); // position, client-area box
    r.U8(1).U8(0).U8(2);                                   // Cropped, Locked, Operation
    r.I32(3).U8(0xAA).U8(0xBB).U8(0xCC);                   // user data
    r.Wide(C.Name);
    if (Version >= 10100)
        r.Wide(C.Hint);
    if (Version >= 10000)
        r.Wide(C.URL);
    r.U8(0); // IsMask
    if (Version >= 8003)
        r.U8(1);                                                     // MaskInverted
    r.U8(1).F64(C.Rotate).F64(C.RotateCenterX).F64(C.RotateCenterY); // DrawOuter, rotation
    if (Version >= 9000)
        r.U8(C.Flip);
    r.I32(6).U8(1).I32(9).U8(1).U8(0).F64(1.5); // feathering, selected, group, ratio, AA, ratio
    if (Version >= 7001)
        r.I32(C.Tag);
    r.I32(C.BorderColor).I32(C.BorderWidth).I32(C.FillColor).I32(C.FillColor2).U8(C.FillGradient);
    // Soft shadow: enabled, radius, offsets, intensity 60, colour b, g, r = 1, 2, 3.
    auto shadow = [&](int32_t Ox, int32_t Oy) {
        r.U8(1).F64(2.5);
        if (Version >= 10101)
            r.F64(Ox).F64(Oy);
        else
            r.I32(Ox).I32(Oy);
        r.I32(60).U8(1).U8(2).U8(3);
    };
    shadow(C.ShadowOffsetX, C.ShadowOffsetY);
    if (Version >= 9010)
        shadow(-2, 8); // inner glow
    if (Version >= 10000)
        r.I32(C.TextBorderWidth).I32(0x123456).U8(2).I32(100).I32(150).I32(0x00ABCDEF).U8(4);
    if (Version >= 10101)
        r.U8(C.RulerMode).U8(C.RulerUnits);
    if (Version >= 10310)
        r.U8(C.Scaled ? 1 : 0);
    return r.B;
}

// Size, version and kind in front of Body.
inline Bytes Framed(int32_t Version, int32_t Kind, const Bytes& Body) {
    TRecordBytes r;
    r.I32(static_cast<int32_t>(12 + Body.size())).I32(Version).I32(Kind).Raw(Body);
    return r.B;
}

} // namespace rs::test
