#pragma once
// Byte forms shared by several stored formats (layer records, vector-object files,
// snapshots, parameter streams, annotations): three string forms, a string-list form, a
// font record and the soft-shadow record, with the soft-shadow settings class.
//
// All numbers are little-endian; the forms carry no header, version or padding: the
// enclosing format decides when they appear.
//
// Readers check every stored count against the bytes the stream has left and raise
// EReadError "Stream read error" on a count that cannot be satisfied or on a short read;
// the value read into is then left unchanged. A count of 0 or less reads as empty.
#include <cstdint>
#include <string>
#include <string_view>

#include "classes.h"
#include "graphics_types.h"
#include "rsdefs.h"
#include "uitypes.h"

namespace rs {

// Bytes the stream has left after its position, or -1 when it cannot tell its size.
int64_t StreamBytesLeft(TStream& Stream);
// Exactly Count bytes; raises EReadError "Stream read error" for a negative Count, a Count
// above the bytes left, or a short read. Memory grows only with the data that arrives.
std::string ReadStreamBytes(TStream& Stream, int64_t Count);

// 8-bit string form: Int32 N (byte count), then the N bytes, no terminator. The bytes are
// taken and given as they are (an 8-bit string in its own code page).
void WriteAnsiStringToStream(TStream& Stream, std::string_view S);
void ReadAnsiStringFromStream(TStream& Stream, std::string& S);

// Unicode string form: Int32 N (UTF-16 code units), then 2 × N bytes of UTF-16LE. In
// memory the text is UTF-8; unpaired surrogates read as U+FFFD.
void WriteStringToStream(TStream& Stream, std::string_view S);
void ReadStringFromStream(TStream& Stream, std::string& S);
// The same form under the names its WideString callers use.
inline void WriteWideStringToStream(TStream& Stream, std::string_view S) {
    WriteStringToStream(Stream, S);
}
inline void ReadWideStringFromStream(TStream& Stream, std::string& S) {
    ReadStringFromStream(Stream, S);
}
inline void ReadWideStringAsString(TStream& Stream, std::string& S) {
    ReadStringFromStream(Stream, S);
}

// String-list form: Int32 C (number of strings), then C 8-bit string forms. A string that
// Windows-1252 holds exactly is stored in that code page; any other is stored as UTF-8,
// so nothing is lost. Reading takes a string that is valid UTF-8 as UTF-8 and any other as
// Windows-1252. Reading replaces the content of List (cleared first, strings added in
// order) only once the whole form has been read.
void WriteStringListToStream(TStream& Stream, const TStrings& List);
void ReadStringListFromStream(TStream& Stream, TStrings& List);

// The font fields of the font record.
struct TRSFontRecord {
    std::string Name;
    uint8_t Charset = 1; // the font charset (1: default)
    TColor Color = clWindowText;
    int32_t Height = 0; // negative: character height in pixels
    TFontStyles Style;
    friend bool operator==(const TRSFontRecord&, const TRSFontRecord&) = default;
};

// Font record: Name (Unicode string form), Charset (1 byte), Color (Int32), Height
// (Int32), Style (1 byte: bit 0 bold, 1 italic, 2 underline, 3 strike-out).
// 14 + 2 × (UTF-16 length of the name) bytes.
void WriteFontToStream(TStream& Stream, const TRSFontRecord& Font);
void ReadFontFromStream(TStream& Stream, TRSFontRecord& Font);

// Soft-shadow settings owned by layers, vector objects and the multi-image view.
class TRSVSoftShadow : public TObject {
  private:
    double fOffsetXD = 3.0;
    double fOffsetYD = 3.0;

  public:
    bool Enabled = false;
    double Radius = 3.0;
    int32_t Intensity = 100; // percent
    TRGB ShadowColor{};      // black

    TRSVSoftShadow() = default;

    // The offsets rounded to whole pixels (halves to even); setting stores whole values.
    int32_t OffsetX() const;
    void SetOffsetX(int32_t Value) { fOffsetXD = Value; }
    int32_t OffsetY() const;
    void SetOffsetY(int32_t Value) { fOffsetYD = Value; }
    // The offsets as kept.
    double OffsetXD() const { return fOffsetXD; }
    void SetOffsetXD(double Value) { fOffsetXD = Value; }
    double OffsetYD() const { return fOffsetYD; }
    void SetOffsetYD(double Value) { fOffsetYD = Value; }

    // Copies everything; the offsets go through OffsetX and OffsetY, so fractional offsets
    // become whole pixels.
    void Assign(const TRSVSoftShadow& Source);

    // Offsets from an angle in degrees (counter-clockwise on the y-down screen) and a
    // distance.
    void SetByAngleAndDist(double Angle, double Distance);
    // The inverse: SetByAngleAndDist(GetAngleAndDist()) restores the offsets. A shadow
    // straight above or below gives -90 or -270 degrees; no offset gives 0 and 0.
    void GetAngleAndDist(double& Angle, double& Distance) const;

    // The soft-shadow record: Enabled (1 byte), Radius (Double), the offsets (two Doubles
    // with UseDouble, else the two rounded Int32), then with IncludeColor Intensity (Int32)
    // and ShadowColor (b, g, r bytes): 17, 24, 25 or 32 bytes. The flags are not stored;
    // the reader must use the writer's. Reading without IncludeColor sets Intensity 100
    // and a black colour. A failed read changes nothing.
    void WriteToStream(TStream& Stream, bool UseDouble, bool IncludeColor) const;
    void ReadFromStream(TStream& Stream, bool UseDouble, bool IncludeColor);
};

} // namespace rs
