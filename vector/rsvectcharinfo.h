#pragma once
// One character format of a memo (the formatted text control's record): the font, colours,
// background and paragraph alignment a character is drawn with, and its stored form of 280
// bytes that memo records and the text control's clipboard block carry.
#include "graphics_types.h"
#include "rsdefs.h"
#include "uitypes.h"

#include <array>
#include <cstdint>
#include <string>

namespace rs {

struct TRSCharInfo {
    int32_t refcount = 0; // characters that use the record
    std::string name;     // font face (UTF-8 here; at most 255 Windows-1252 bytes stored)
    int32_t height = 0;   // negative: character height, positive: cell height
    TFontStyles style;
    TColor color = 0;
    TColor brushColor = 0xFFFFFF;
    TBrushStyle brushStyle = TBrushStyle::bsClear;
    TRSAlignment align = TRSAlignment::rsjLeft;

    // Equal in every field but refcount (how the control shares formats).
    bool SameFormat(const TRSCharInfo& Other) const;
};

constexpr int RSCharInfoStoredSize = 280;
using TRSCharInfoBytes = std::array<uint8_t, RSCharInfoStoredSize>;

// The stored form, little-endian: refcount, the name's length and 255 name bytes, height,
// style, 3 padding bytes, colour, brush colour, brush style, alignment, 2 padding bytes.
// Padding is written as zeros; a name longer than 255 bytes is cut there.
TRSCharInfoBytes CharInfoToBytes(const TRSCharInfo& Info);
// The reverse: refcount is read back as 0; a name length above 255 cannot occur (one byte);
// a brush style or alignment beyond its range reads as bsSolid or rsjLeft. False only for
// fewer than 280 bytes, leaving Info unchanged.
bool CharInfoFromBytes(const uint8_t* Bytes, size_t Size, TRSCharInfo& Info);

} // namespace rs
