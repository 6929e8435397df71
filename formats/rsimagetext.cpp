// Images as text: the Pascal, C and Base64 forms of an encoded image, ASCII art, and Base64
// text read back.
#include "rsimagetext.h"

#include <cctype>
#include <string>

#include "classes.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsutils_enc.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"

namespace rs {

namespace {

// A line of byte entries is written as soon as it is longer than this: after 18 entries of
// "$XX," and after 15 of "0xXX,".
constexpr size_t kEntryLineLength = 70;

const char kHexDigits[] = "0123456789ABCDEF";

std::string HexByte(uint8_t B) {
    return {kHexDigits[B >> 4], kHexDigits[B & 15]};
}

// The entries of every byte but the last, Prefix and two hexadecimal digits and a comma
// each, a line written behind Indent whenever it grows past the line length; the last line
// ends with the last byte and Tail.
void WriteEntries(TStream& Dest, const uint8_t* Data, size_t Size, const char* Indent, const char* Prefix,
                  const char* Tail) {
    std::string line;
    for (size_t i = 0; i + 1 < Size; ++i) {
        line += Prefix + HexByte(Data[i]) + ",";
        if (line.size() > kEntryLineLength) {
            WriteLineToStream(Dest, Indent + line);
            line.clear();
        }
    }
    WriteLineToStream(Dest, Indent + line + Prefix + HexByte(Data[Size - 1]) + Tail);
}

void WriteASCIIArt(TRastrumIO& IO, TStream& Dest) {
    // Another pixel format is read through a converted copy: writing text leaves the image
    // as it is.
    if (!IO.PrepareBitmap({})) {
        IO.SetAborting(true);
        return;
    }
    TRSBitmap copy;
    const bool converted = IO.RSBitmap()->PixelFormat() != TRSPixelFormat::rs24RGB;
    if (converted) {
        copy.Assign(IO.RSBitmap());
        if (!copy.CheckFormat({TRSPixelFormat::rs24RGB}, true)) {
            IO.SetAborting(true);
            return;
        }
    }
    TRSBitmap& B = converted ? copy : *IO.RSBitmap();
    const TRSRastrumGlobalSettings& S = *GetGlobalSettings();
    const int32_t cr = S.RedToGrayCoef(), cg = S.GreenToGrayCoef(), cb = S.BlueToGrayCoef();
    std::string line;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* px = static_cast<const TRGB*>(B.GetScanLine(y));
        line.clear();
        for (int32_t x = 0; x < B.Width(); ++x)
            line += ASCIIArtChar((px[x].r * cr + px[x].g * cg + px[x].b * cb) / 100);
        WriteLineToStream(Dest, line);
    }
    IO.SetAborting(false);
}

} // namespace

std::string ImageTextIdentifier(const std::string& FileName) {
    const size_t slash = FileName.find_last_of("/\\");
    std::string id = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
    for (char& c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
            c = '_';
    if (id.empty())
        return "image";
    if (std::isdigit(static_cast<unsigned char>(id[0])))
        id.insert(id.begin(), '_');
    return id;
}

char ASCIIArtChar(int32_t Grey) {
    static const char kChars[] = "W@#*+:., ";
    const int32_t grey = Grey < 0 ? 0 : Grey > 255 ? 255 : Grey;
    const int32_t index = grey * 9 / 255; // grey / 255 x 9, truncated: 0..9
    return index >= 8 ? ' ' : kChars[index];
}

void WriteImageBytesAsText(TStream& Dest, const uint8_t* Data, size_t Size, TRSTextFormat Format,
                           const std::string& Identifier) {
    if (Size == 0)
        return;
    const std::string n = std::to_string(Size), sizeName = Identifier + "_Size";
    switch (Format) {
    case TRSTextFormat::rstfPascal:
        WriteLineToStream(Dest, "const");
        WriteLineToStream(Dest, "  " + sizeName + " = " + n + ";");
        WriteLineToStream(Dest, "  " + Identifier + " : array [0.." + sizeName + " - 1] of byte = (");
        WriteEntries(Dest, Data, Size, "    ", "$", ");");
        break;
    case TRSTextFormat::rstfHex:
        // A C comment, so that the text compiles inside an array's braces.
        WriteLineToStream(Dest, "// Size=" + n);
        WriteEntries(Dest, Data, Size, "", "0x", "");
        break;
    case TRSTextFormat::rstfBase64: {
        TRSMemStream src(Data, static_cast<int64_t>(Size));
        Base64EncodeStream(src, Dest, 76);
        break;
    }
    case TRSTextFormat::rstfASCIIArt:
        break;
    }
}

void SaveImageText(TRastrumIO& IO, TStream& Stream, int32_t ImageFormat, TRSTextFormat TextFormat) {
    IO.CheckAttachedBitmap(true);
    if (static_cast<uint8_t>(TextFormat) >= TRSTextFormatCount)
        throw ERSException(SUnsupportedTextFormat());
    if (TextFormat == TRSTextFormat::rstfASCIIArt)
        return WriteASCIIArt(IO, Stream);
    const std::string id = ImageTextIdentifier(IO.Params().FileName());
    TMemoryStream encoded;
    IO.SaveToStream(encoded, ImageFormat);
    // A failed encoding, or one that gave no bytes, writes nothing.
    if (IO.Aborting() || encoded.Size() == 0) {
        IO.SetAborting(true);
        return;
    }
    // The text is made whole before the stream is touched.
    TMemoryStream text;
    WriteImageBytesAsText(text, static_cast<const uint8_t*>(encoded.Memory()),
                          static_cast<size_t>(encoded.Size()), TextFormat, id);
    Stream.WriteBuffer(text.Memory(), text.Size());
    IO.SetAborting(false);
}

bool LoadImageText(TRastrumIO& IO, TStream& Stream, TRSTextFormat TextFormat) {
    IO.CheckAttachedBitmap(false);
    if (TextFormat != TRSTextFormat::rstfBase64)
        throw ERSException(SUnsupportedTextFormat());
    TMemoryStream decoded;
    Base64DecodeStream(Stream, decoded);
    if (decoded.Size() == 0) {
        IO.SetAborting(true);
        return false;
    }
    decoded.SetPosition(0);
    return IO.LoadFromStream(decoded, 0);
}

void RegisterImageText() {
    SetImageTextHandlers(SaveImageText, LoadImageText);
}

void UnregisterImageText() {
    SetImageTextHandlers(nullptr, nullptr);
}

} // namespace rs
