#pragma once
// Text encodings at file and stream boundaries. In memory every string is UTF-8; these
// routines turn UTF-16 and 8-bit code pages into UTF-8 and back.
//
// Decoding never fails: an invalid UTF-8 sequence (overlong forms, surrogate code points,
// values above U+10FFFF, truncated or stray bytes) becomes U+FFFD, one per maximal invalid
// subpart; an unpaired UTF-16 surrogate or a lone trailing byte becomes U+FFFD too.
// Encoding into an 8-bit code page writes '?' for every character it cannot hold.
// Byte buffers are std::string (any bytes) or pointer plus length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rs {

// Code-page numbers understood by CodePageToUTF8 and UTF8ToCodePage.
constexpr uint32_t CP_ACP = 0; // the system code page: Windows-1252 here
constexpr uint32_t CP_UTF16LE = 1200;
constexpr uint32_t CP_UTF16BE = 1201;
constexpr uint32_t CP_WINDOWS1252 = 1252;
constexpr uint32_t CP_USASCII = 20127;
constexpr uint32_t CP_LATIN1 = 28591; // ISO-8859-1
constexpr uint32_t CP_UTF8 = 65001;

// True when the bytes are well-formed UTF-8.
bool IsValidUTF8(std::string_view S);
// Well-formed UTF-8: invalid sequences replaced by U+FFFD.
std::string SanitizeUTF8(std::string_view S);

std::u16string UTF8ToUTF16(std::string_view S);
std::string UTF16ToUTF8(std::u16string_view S);

// UTF-16 in little- or big-endian bytes (no byte-order mark is written or expected; a
// leading one is kept as U+FEFF).
std::string UTF8ToUTF16LEBytes(std::string_view S);
std::string UTF8ToUTF16BEBytes(std::string_view S);
std::string UTF16LEBytesToUTF8(const void* Data, size_t Size);
std::string UTF16BEBytesToUTF8(const void* Data, size_t Size);
inline std::string UTF16LEBytesToUTF8(std::string_view Bytes) {
    return UTF16LEBytesToUTF8(Bytes.data(), Bytes.size());
}
inline std::string UTF16BEBytesToUTF8(std::string_view Bytes) {
    return UTF16BEBytesToUTF8(Bytes.data(), Bytes.size());
}

// Windows-1252: 0x80-0x9F are the typographic characters of that code page (0x80 is the
// euro sign); the five bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to
// the control characters of the same value, so every byte survives a round trip.
std::string Win1252ToUTF8(std::string_view Bytes);
std::string UTF8ToWin1252(std::string_view S);

// ISO-8859-1: byte n is U+00nn.
std::string Latin1ToUTF8(std::string_view Bytes);
std::string UTF8ToLatin1(std::string_view S);

// Bytes in a code page to UTF-8, and back. Supported: CP_ACP (as 1252), 1200, 1201, 1252,
// 20127, 28591, 65001 (which is checked and sanitised). Raises EConvertError
// "Unsupported code page <n>" for any other.
std::string CodePageToUTF8(std::string_view Bytes, uint32_t CodePage);
std::string UTF8ToCodePage(std::string_view S, uint32_t CodePage);

// Reads one code point from UTF-8 at S[Pos], advancing Pos past it (past the maximal
// invalid subpart for a bad sequence, returning 0xFFFD). Pos must be < S.size().
char32_t NextUTF8CodePoint(std::string_view S, size_t& Pos);
// Appends the UTF-8 form of a code point (surrogates and values above U+10FFFF as U+FFFD).
void AppendUTF8(std::string& Out, char32_t C);

} // namespace rs
