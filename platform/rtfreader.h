#pragma once
// RTF documents as plain data: a reader and a writer over one model.
//
// The model holds paragraphs of formatted runs. A run carries the character format (font,
// size, bold, italic, the underline kind and its colour, strike-through, text and back
// colour, sub/superscript and a raised or lowered offset, hidden, protected, disabled, a
// link) and either text or one embedded picture or object. A paragraph carries its
// alignment, indents, spacing, tab stops and its numbering. Lengths are twips (1/20 point),
// as the files store them.
//
// The reader takes the font and colour tables, the character and paragraph controls above,
// the old-style numbering groups (\pn) and the list tables (\ls with \listtable and
// \listoverridetable), links (\field with a HYPERLINK instruction), PNG and JPEG pictures
// (\pict, hex or \bin data), our own embedded objects (\object with \objdata), the escaped
// characters (\'hh in the Windows-1252 code page, \uN with \ucN fallback characters skipped)
// and the special characters. Destinations it does not know ({\*\...} and the known non-text
// groups) are skipped. Malformed input never fails: what can be read is kept; group nesting
// deeper than 200 and documents larger than 64 MiB of text and runs (less for small inputs
// of very many runs) stop the reading there, and binary data is never larger than the input
// holds.
//
// The writer emits exactly what the reader reads, so reading a written document gives the
// same model and writing that again gives the same bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics_types.h"

namespace rs {

enum class TRTFAlign : uint8_t { raLeft, raCenter, raRight, raJustify };

// Underline kinds; the ordinals are the rich-text editor's underline types.
enum class TRTFUnderline : uint8_t {
    ruNone = 0,
    ruSingle = 1,
    ruWords = 2,
    ruDouble = 3,
    ruDotted = 4,
    ruDash = 5,
    ruDashDot = 6,
    ruDashDotDot = 7,
    ruWave = 8,
    ruThick = 9,
    ruHair = 10,
    ruDoubleWave = 11,
    ruHeavyWave = 12,
    ruLongDash = 13,
};
// The last kind the editor's four-bit underline type holds.
constexpr uint8_t kRTFUnderlineLast = 13;

enum class TRTFVertical : uint8_t { rvNone, rvSubscript, rvSuperscript };

// Picture data formats the model keeps (others are dropped by the reader).
enum class TRTFPictureFormat : uint8_t { rpNone, rpPNG, rpJPEG };

struct TRTFPicture {
    TRTFPictureFormat Format = TRTFPictureFormat::rpNone;
    std::string Data;                      // the file bytes
    int32_t Width = 0, Height = 0;         // pixels as the file claims (\picw, \pich), 0 when not given
    int32_t GoalWidth = 0, GoalHeight = 0; // shown size in twips, 0 when not given
    bool Sizeable = true;
    bool operator==(const TRTFPicture&) const = default;
};

// A file embedded as an object: its name and bytes.
struct TRTFObject {
    std::string Name;
    std::string Data;
    bool operator==(const TRTFObject&) const = default;
};

// A value kept on the heap, so that runs without one stay small; copies are deep, equality
// compares the values (an empty box reads as a default value).
template <class T> class TRTFBox {
  public:
    TRTFBox() = default;
    TRTFBox(T Value) : fValue(std::make_unique<T>(std::move(Value))) {}
    TRTFBox(const TRTFBox& O) : fValue(O.fValue ? std::make_unique<T>(*O.fValue) : nullptr) {}
    TRTFBox(TRTFBox&&) noexcept = default;
    TRTFBox& operator=(const TRTFBox& O) {
        if (this != &O)
            fValue = O.fValue ? std::make_unique<T>(*O.fValue) : nullptr;
        return *this;
    }
    TRTFBox& operator=(TRTFBox&&) noexcept = default;
    const T& operator*() const { return fValue ? *fValue : Empty(); }
    const T* operator->() const { return &**this; }
    T& Edit() {
        if (!fValue)
            fValue = std::make_unique<T>();
        return *fValue;
    }
    bool operator==(const TRTFBox& O) const { return **this == *O; }

  private:
    static const T& Empty() {
        static const T empty{};
        return empty;
    }
    std::unique_ptr<T> fValue;
};

enum class TRTFRunKind : uint8_t { rkText, rkPicture, rkObject };

struct TRTFRun {
    TRTFRunKind Kind = TRTFRunKind::rkText;
    std::string Text; // UTF-8
    std::string FontName;
    double SizePt = 12;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false; // any underline kind
    TRTFUnderline UnderlineKind = TRTFUnderline::ruNone;
    bool HasUnderlineColor = false;
    TColor UnderlineColor = clBlack;
    bool Strike = false;
    bool HasColor = false;
    TColor Color = clBlack;
    bool HasBackColor = false;
    TColor BackColor = clWhite;
    TRTFVertical Vertical = TRTFVertical::rvNone;
    int32_t OffsetHalfPt = 0; // \up (positive) and \dn (negative)
    bool Hidden = false;
    bool Protected = false;
    bool Disabled = false;
    std::string Link;             // the target of a link, empty when none
    TRTFBox<TRTFPicture> Picture; // rkPicture
    TRTFBox<TRTFObject> Object;   // rkObject
    bool operator==(const TRTFRun&) const = default;
    // Everything but the text and the embedded data.
    bool SameFormat(const TRTFRun& O) const;
};

enum class TRTFTabAlign : uint8_t { rtLeft, rtCenter, rtRight, rtDecimal };
enum class TRTFTabLeader : uint8_t { rlNone, rlDots, rlHyphens, rlUnderline, rlThick, rlEquals };

struct TRTFTab {
    int32_t Position = 0; // twips
    TRTFTabAlign Align = TRTFTabAlign::rtLeft;
    TRTFTabLeader Leader = TRTFTabLeader::rlNone;
    bool operator==(const TRTFTab&) const = default;
};

// Numbering kinds; the ordinals are the rich-text editor's numbering codes.
enum class TRTFNumbering : uint8_t {
    rnNone = 0,
    rnBullet = 1,
    rnArabic = 2,
    rnLowerLetter = 3,
    rnUpperLetter = 4,
    rnLowerRoman = 5,
    rnUpperRoman = 6,
};

struct TRTFParagraph {
    TRTFAlign Align = TRTFAlign::raLeft;
    int32_t LeftIndent = 0;                  // twips (\li)
    int32_t FirstIndent = 0;                 // twips, relative to LeftIndent (\fi)
    int32_t RightIndent = 0;                 // twips (\ri)
    int32_t SpaceBefore = 0, SpaceAfter = 0; // twips (\sb, \sa)
    int32_t LineSpacing = 0;                 // twips (\sl); 0: single
    bool LineSpacingMultiple = false;        // \slmult1: LineSpacing is in 240ths of a line
    std::vector<TRTFTab> Tabs;               // at most 32
    TRTFNumbering Numbering = TRTFNumbering::rnNone;
    int32_t NumberingStart = 1;
    std::vector<TRTFRun> Runs;
    bool operator==(const TRTFParagraph&) const = default;
    bool SameFormat(const TRTFParagraph& O) const;
};

struct TRTFDocument {
    std::vector<TRTFParagraph> Paragraphs;
    // The text, paragraphs separated by "\n" (a picture or an object adds nothing).
    std::string PlainText() const;
    bool operator==(const TRTFDocument&) const = default;
};

TRTFDocument ParseRTF(std::string_view Bytes);

// The document as RTF (ASCII bytes: other characters as \uN with a "?" fallback).
std::string WriteRTF(const TRTFDocument& Doc);

// The colours of the editor's underline colour indexes 0..15 (black, blue, aqua, lime,
// fuchsia, red, yellow, white, navy, teal, green, purple, maroon, olive, grey, silver).
TColor RTFUnderlineIndexColor(uint8_t Index);
// The index of a colour among them; 0 (black) for any other colour.
uint8_t RTFUnderlineColorIndex(TColor Color);

} // namespace rs
