#pragma once
// A small RTF reader: the font and colour tables, bold, italic, underline, strike-through,
// font sizes, text colours, paragraphs with their alignment, the escaped characters (\'hh in
// the Windows-1252 code page, \uN with its fallback skipped) and the special characters.
// Destinations it does not know ({\*\...} and the known non-text groups) are skipped.
// Malformed input never fails: what can be read is kept; group nesting deeper than 200 and
// documents larger than 64 MiB of text stop the reading there.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics_types.h"

namespace rs {

enum class TRTFAlign : uint8_t { raLeft, raCenter, raRight, raJustify };

struct TRTFRun {
    std::string Text; // UTF-8
    std::string FontName;
    double SizePt = 12;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    bool HasColor = false;
    TColor Color = clBlack;
    bool operator==(const TRTFRun&) const = default;
};

struct TRTFParagraph {
    TRTFAlign Align = TRTFAlign::raLeft;
    std::vector<TRTFRun> Runs;
};

struct TRTFDocument {
    std::vector<TRTFParagraph> Paragraphs;
    // The text, paragraphs separated by "\n".
    std::string PlainText() const;
};

TRTFDocument ParseRTF(std::string_view Bytes);

} // namespace rs
