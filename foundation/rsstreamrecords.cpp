/*
 * Packs strings, string lists, fonts and soft shadows into little-endian bytes and unpacks them
 * again. Variable-length data goes out as a count followed by its bytes. On the way in, each
 * string's count passes through ReadStreamBytes, which compares it with what StreamBytesLeft
 * reports before taking memory. The list, font and shadow readers are built on these string and
 * number primitives and gather everything in locals first, so a failure halfway leaves the
 * caller's object as it was. Writer and reader must therefore touch the fields in the same order.
 */
#include "rsstreamrecords.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "codepage.h"
#include "rsmath.h"
#include "rsmessages.h"

namespace rs {

namespace {

// Narrows a length to the stored Int32 and raises before the count is written, so an oversized
// string leaves no partial record behind.
int32_t CountOf(size_t n) {
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EWriteError(SWriteError());
    return static_cast<int32_t>(n);
}

bool HasHighBytes(std::string_view S) {
    return std::any_of(S.begin(), S.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
}

// The 8-bit form of a list string: Windows-1252 when that code page holds it exactly and
// its bytes cannot be mistaken for UTF-8, else UTF-8.
std::string ListStringToBytes(const std::string& S) {
    // The round trip shows whether the code page holds the text. "é" becomes the single byte E9,
    // which is not valid UTF-8, so it is stored that way. "Ã©" becomes C3 A9, which would read
    // back as "é", so its UTF-8 bytes are stored instead.
    std::string cp = UTF8ToWin1252(S);
    if (Win1252ToUTF8(cp) == S && (!HasHighBytes(cp) || !IsValidUTF8(cp)))
        return cp;
    return S;
}

// Must mirror the choice made in ListStringToBytes. Pure ASCII is the same in both encodings, so
// only strings with high bytes need the UTF-8 test.
std::string ListStringFromBytes(const std::string& B) {
    return HasHighBytes(B) && IsValidUTF8(B) ? B : Win1252ToUTF8(B);
}
} // namespace

// ---------------------------------------------------------------- checked reads

int64_t StreamBytesLeft(TStream& S) {
    const int64_t size = S.Size();
    const int64_t pos = S.Position();
    if (size < 0 || pos < 0)
        return -1;
    // A position beyond the end counts as nothing left rather than as a negative number, which
    // callers would take for "unknown".
    return std::max<int64_t>(size - pos, 0);
}

// The string grows only as data arrives, so a stream that cannot tell its size still
// cannot make a lying count allocate much.
std::string ReadStreamBytes(TStream& S, int64_t Count) {
    const int64_t left = StreamBytesLeft(S);
    if (Count < 0 || (left >= 0 && Count > left))
        throw EReadError(SReadError());
    constexpr int64_t kChunk = 1 << 20;
    std::string out;
    while (static_cast<int64_t>(out.size()) < Count) {
        // Takes at most 1 MiB per pass: a Count of 2.5 MiB is read as 1, 1 and 0.5 MiB. A false
        // count on a stream of unknown size thus fails after at most one surplus chunk.
        const int64_t n = std::min(kChunk, Count - static_cast<int64_t>(out.size()));
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n));
        S.ReadBuffer(out.data() + at, n);
    }
    return out;
}

// ---------------------------------------------------------------- strings

void WriteAnsiStringToStream(TStream& Stream, std::string_view S) {
    WriteInt32LE(Stream, CountOf(S.size()));
    if (!S.empty())
        Stream.WriteBuffer(S.data(), static_cast<int64_t>(S.size()));
}

void ReadAnsiStringFromStream(TStream& Stream, std::string& S) {
    const int32_t n = ReadInt32LE(Stream);
    // S is assigned only after ReadStreamBytes returns, so a read that raises keeps the old text.
    S = n <= 0 ? std::string() : ReadStreamBytes(Stream, n);
}

void WriteStringToStream(TStream& Stream, std::string_view S) {
    const std::string units = UTF8ToUTF16LEBytes(S);
    // The count is in UTF-16 code units, not bytes or characters: a character outside the basic
    // plane takes two units and counts as 2.
    WriteInt32LE(Stream, CountOf(units.size() / 2));
    if (!units.empty())
        Stream.WriteBuffer(units.data(), static_cast<int64_t>(units.size()));
}

void ReadStringFromStream(TStream& Stream, std::string& S) {
    const int32_t n = ReadInt32LE(Stream);
    // Widened before doubling, because a count of 2^30 or more would overflow 32 bits and slip
    // past the length check.
    S = n <= 0 ? std::string() : UTF16LEBytesToUTF8(ReadStreamBytes(Stream, 2 * static_cast<int64_t>(n)));
}

void WriteStringListToStream(TStream& Stream, const TStrings& List) {
    const int32_t count = List.Count();
    WriteInt32LE(Stream, count);
    for (int32_t i = 0; i < count; ++i)
        WriteAnsiStringToStream(Stream, ListStringToBytes(List.Strings(i)));
}

void ReadStringListFromStream(TStream& Stream, TStrings& List) {
    const int32_t count = ReadInt32LE(Stream);
    std::vector<std::string> items;
    if (count > 0) {
        // Every string takes at least its 4-byte count.
        const int64_t left = StreamBytesLeft(Stream);
        // With 10 bytes left at most two strings can follow, so a count of 3 is refused before the
        // loop. When the size is unknown, a short read ends the loop instead.
        if (left >= 0 && count > left / 4)
            throw EReadError(SReadError());
        for (int32_t i = 0; i < count; ++i) {
            std::string bytes;
            ReadAnsiStringFromStream(Stream, bytes);
            items.push_back(ListStringFromBytes(bytes));
        }
    }
    // Reached only when every string has been read; until here List still has its old content.
    List.BeginUpdate();
    List.Clear();
    for (const auto& s : items)
        List.Add(s);
    List.EndUpdate();
}

// ---------------------------------------------------------------- font record

void WriteFontToStream(TStream& Stream, const TRSFontRecord& Font) {
    WriteStringToStream(Stream, Font.Name);
    WriteByte(Stream, Font.Charset);
    WriteInt32LE(Stream, Font.Color);
    WriteInt32LE(Stream, Font.Height);
    WriteByte(Stream, static_cast<uint8_t>(Font.Style.ToBits() & 0x0F));
}

void ReadFontFromStream(TStream& Stream, TRSFontRecord& Font) {
    TRSFontRecord f;
    ReadStringFromStream(Stream, f.Name);
    f.Charset = ReadByte(Stream);
    f.Color = ReadInt32LE(Stream);
    f.Height = ReadInt32LE(Stream);
    // The upper four bits are dropped here as they are in the writer, so stray bits in a stored
    // byte never reach the style set.
    f.Style = TFontStyles::FromBits(ReadByte(Stream) & 0x0F);
    Font = std::move(f);
}

// ---------------------------------------------------------------- TRSVSoftShadow

int32_t TRSVSoftShadow::OffsetX() const {
    return RoundToInt32(fOffsetXD);
}

int32_t TRSVSoftShadow::OffsetY() const {
    return RoundToInt32(fOffsetYD);
}

void TRSVSoftShadow::Assign(const TRSVSoftShadow& Source) {
    Enabled = Source.Enabled;
    Radius = Source.Radius;
    // An offset of 2.5 arrives as 2 and one of 3.5 as 4, so a copy can differ from its source by
    // half a pixel. Use SetOffsetXD and SetOffsetYD where the fraction matters.
    SetOffsetX(Source.OffsetX());
    SetOffsetY(Source.OffsetY());
    Intensity = Source.Intensity;
    ShadowColor = Source.ShadowColor;
}

void TRSVSoftShadow::SetByAngleAndDist(double Angle, double Distance) {
    // The sign flips because y grows downwards: 90 degrees with distance 5 gives x of about 0 and
    // y = -5, which is above the object.
    const double a = -Angle * std::numbers::pi / 180.0;
    fOffsetXD = std::cos(a) * Distance;
    fOffsetYD = std::sin(a) * Distance;
}

void TRSVSoftShadow::GetAngleAndDist(double& Angle, double& Distance) const {
    const double x = fOffsetXD, y = fOffsetYD;
    if (x == 0 && y == 0) {
        Angle = 0;
        Distance = 0;
        return;
    }
    // Straight above or below: the quotient y / x has no value, its arc tangent has.
    const double a = x == 0 ? (y > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2) : std::atan(y / x);
    double deg = a * 180.0 / std::numbers::pi;
    // The arc tangent covers only the right half-plane, so a negative x needs half a turn more,
    // and a negative y on the right side a full turn. Offsets (-3, 4) give about -53.13, then
    // 126.87, and the returned Angle is -126.87. Results lie between -360 and 0.
    if (!(x >= 0))
        deg += 180;
    else if (y < 0)
        deg += 360;
    Angle = -deg;
    // For (-3, 4) this is |4 / -0.8| = 5. A zero angle means y contributes nothing and the
    // division would be 0 / 0, so the length is |x|.
    Distance = a != 0 ? std::fabs(y / std::sin(a)) : std::fabs(x);
}

void TRSVSoftShadow::WriteToStream(TStream& Stream, bool UseDouble, bool IncludeColor) const {
    WriteByte(Stream, Enabled ? 1 : 0);
    WriteDoubleLE(Stream, Radius);
    if (UseDouble) {
        WriteDoubleLE(Stream, fOffsetXD);
        WriteDoubleLE(Stream, fOffsetYD);
    } else {
        // The integer form loses fractions, so a shadow written without UseDouble may not read
        // back equal.
        WriteInt32LE(Stream, OffsetX());
        WriteInt32LE(Stream, OffsetY());
    }
    if (IncludeColor) {
        WriteInt32LE(Stream, Intensity);
        const uint8_t bgr[3] = {ShadowColor.b, ShadowColor.g, ShadowColor.r};
        Stream.WriteBuffer(bgr, 3);
    }
}

void TRSVSoftShadow::ReadFromStream(TStream& Stream, bool UseDouble, bool IncludeColor) {
    // All fields go into locals and are stored together at the end, after the last read that can
    // raise.
    const bool enabled = ReadByte(Stream) != 0;
    const double radius = ReadDoubleLE(Stream);
    double x, y;
    if (UseDouble) {
        x = ReadDoubleLE(Stream);
        y = ReadDoubleLE(Stream);
    } else {
        x = ReadInt32LE(Stream);
        y = ReadInt32LE(Stream);
    }
    int32_t intensity = 100;
    TRGB color{};
    if (IncludeColor) {
        intensity = ReadInt32LE(Stream);
        uint8_t bgr[3];
        Stream.ReadBuffer(bgr, 3);
        color = TRGB{bgr[0], bgr[1], bgr[2]};
    }
    Enabled = enabled;
    Radius = radius;
    fOffsetXD = x;
    fOffsetYD = y;
    Intensity = intensity;
    ShadowColor = color;
}

} // namespace rs
