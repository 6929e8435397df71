/*
 * Converts a character format to and from its fixed-size record and compares two formats. Writer
 * and reader use the same literal offsets and byte-order helpers, so a layout change must be made
 * in both.
 */
#include "rsvectcharinfo.h"

#include "codepage.h"

#include <algorithm>
#include <cstring>

namespace rs {

namespace {
void Put32(uint8_t* P, int32_t V) {
    // Shifting the unsigned value keeps negative heights exact: -12 is stored as F4 FF FF FF.
    const auto U = static_cast<uint32_t>(V);
    for (int i = 0; i < 4; ++i)
        P[i] = static_cast<uint8_t>(U >> (8 * i));
}
int32_t Get32(const uint8_t* P) {
    uint32_t U = 0;
    for (int i = 0; i < 4; ++i)
        U |= static_cast<uint32_t>(P[i]) << (8 * i);
    return static_cast<int32_t>(U);
}
} // namespace

bool TRSCharInfo::SameFormat(const TRSCharInfo& O) const {
    return name == O.name && height == O.height && style == O.style && color == O.color &&
           brushColor == O.brushColor && brushStyle == O.brushStyle && align == O.align;
}

TRSCharInfoBytes CharInfoToBytes(const TRSCharInfo& Info) {
    // Zeroing here also clears the name bytes after a short name, so equal records give equal
    // bytes.
    TRSCharInfoBytes B{};
    Put32(&B[0], Info.refcount);
    // Converted before measuring, because the stored length counts Windows-1252 bytes, not UTF-8
    // ones.
    std::string Name = UTF8ToWin1252(Info.name);
    const size_t Len = std::min<size_t>(Name.size(), 255);
    B[4] = static_cast<uint8_t>(Len);
    std::memcpy(&B[5], Name.data(), Len);
    Put32(&B[260], Info.height);
    B[264] = static_cast<uint8_t>(Info.style.ToBits() & 0x0F);
    Put32(&B[268], Info.color);
    Put32(&B[272], Info.brushColor);
    B[276] = static_cast<uint8_t>(Info.brushStyle);
    B[277] = static_cast<uint8_t>(Info.align);
    return B;
}

bool CharInfoFromBytes(const uint8_t* Bytes, size_t Size, TRSCharInfo& Info) {
    if (Bytes == nullptr || Size < RSCharInfoStoredSize)
        return false;
    TRSCharInfo R;
    R.refcount = 0;
    // Even a length of 255 ends at byte 259, just before the height.
    R.name = Win1252ToUTF8(std::string_view(reinterpret_cast<const char*>(Bytes + 5), Bytes[4]));
    R.height = Get32(Bytes + 260);
    R.style = TFontStyles::FromBits(Bytes[264] & 0x0F);
    R.color = Get32(Bytes + 268);
    R.brushColor = Get32(Bytes + 272);
    // The range is checked on the raw byte, before the cast.
    R.brushStyle =
        Bytes[276] < TBrushStyleCount ? static_cast<TBrushStyle>(Bytes[276]) : TBrushStyle::bsSolid;
    R.align = Bytes[277] < TRSAlignmentCount ? static_cast<TRSAlignment>(Bytes[277]) : TRSAlignment::rsjLeft;
    Info = std::move(R);
    return true;
}

} // namespace rs
