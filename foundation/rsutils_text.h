#pragma once
// Text, number and path routines of the utilities unit (an area header of rsutils.h):
// locale-independent number text for files, tolerant parsing of typed numbers,
// human-readable sizes, text shortening for captions, file-name parts and extension lists,
// the folder view's type and name filters, page-range matching, and the 8-bit string and
// zero-terminated buffer helpers.
//
// Strings are UTF-8 std::string. The 8-bit (A), wide (W) and plain variants of the public routines all take
// and give UTF-8 here, so they are the same routine under three names. Positions (Pos, Copy)
// are 1-based byte positions, 0 meaning "absent": a position found by PosA or PosFrom can be
// handed to CopyA. Text meant for people (ShortenTextWithEllipsis) counts characters.
//
// Numbers written into files go through FormatDot ("." decimal, "," thousands) and never
// depend on the C locale. Numbers shown to people ("%.0n" and "%.Nn" forms: sizes, grouped
// integers) use the process's decimal separator (GetDecimalSeparator, "." by default); the
// thousands separator is then "," (or "." when the decimal separator is ",").
//
// Paths use '/'. Linux has no drive letters and ':' is an ordinary character of names.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "rsdefs.h"
#include "sysutils.h"

namespace rs {

// ---------------------------------------------------------------------------
// Number parsing

// S as a real number ("." or "," as decimal separator, optional exponent, blanks around).
// When that fails, the first "," is replaced by "." (or, without ",", the first "." by ",")
// and the text is tried once more; Default when that fails too. "1,234.5" gives Default.
double ParseFloatDefA(const std::string& S, double Default);
inline double ParseFloatDefW(const std::string& S, double Default) {
    return ParseFloatDefA(S, Default);
}
inline double ParseFloatDef(const std::string& S, double Default) {
    return ParseFloatDefA(S, Default);
}

// The class library's kinds of floating value of TextToFloat and of FloatToStrF's forms.
enum class TFloatValue : uint8_t { fvExtended, fvCurrency };
enum class TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The zero-terminated Buffer as a real number (as StrToFloat); a currency value is rounded
// to 4 decimals. False, with Value unchanged, for a null buffer or text that is no number.
bool TextToFloatA(const char* Buffer, double& Value, TFloatValue ValueType = TFloatValue::fvExtended);

// ---------------------------------------------------------------------------
// Number formatting

// Format with "." as decimal and "," as thousands separator on every system: the form of
// every number the components write into files. FormatDot("%.2f", {1234.5}) is "1234.50",
// FormatDot("%.2n", {1234.5}) is "1,234.50".
inline std::string FormatDot(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
    return Format(Fmt, Args);
}
inline std::string FormatDotA(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
    return Format(Fmt, Args);
}

// Value with thousands separators and no decimals. With Digits > 0 and more than Digits
// characters in Value's decimal text (sign included), Value is first rounded (halves to
// even) to a multiple of the power of ten that keeps Digits leading characters:
// (123456, 2) gives "120,000", (99, 2) gives "99".
std::string IntToGroupedStrA(int32_t Value, int32_t Digits);

// Value with Decimals (limited to 0..10) decimals and thousands separators; with TrimZeros
// trailing zeros after the decimal separator are removed, then a bare separator:
// (2, true, 2.50) "2.5", (2, true, 3.00) "3".
std::string FormatFloatDecimals(int32_t Decimals, bool TrimZeros, double Value);

// Below Threshold: Value with thousands separators followed by " bytes"; otherwise Value div
// 1024 followed by " KB". (1000, 1024) "1,000 bytes", (5000, 1024) "4 KB".
std::string FormatSizeBytesOrKB(int64_t Value, int32_t Threshold);

// Sizes for people: below 10 MiB (negative sizes too) as FormatSizeBytesOrKB(Size, 1024);
// below 1 GiB in MB with up to 2 decimals ("15 MB"); otherwise in GB ("1.5 GB").
std::string FormatFileSize(int64_t Size);

// Value as a fraction by continued fractions, to within Accuracy: 0.75 gives 3/4, -2.5
// gives -5/2, 5 gives 5/1. Values below 1e-19 give +-1/999999999, above 1e19 (infinities
// too) +-999999999/1; whole values beyond the 32-bit range +-2147483647/1; NaN 0/1. The
// result always fits in 32 bits (the expansion stops before it would not).
void FloatToFraction(int32_t& Numerator, int32_t& Denominator, double Value, double Accuracy);

// The bytes at bits 16-23, 8-15 and 0-7 of Color in decimal, joined by ", ".
std::string ColorToRGBText(int32_t Color);

inline std::string IntToStrA(int64_t Value) {
    return IntToStr(Value);
}
// Upper-case hexadecimal of the 32-bit pattern of Value, at least Digits digits.
inline std::string IntToHexA(int32_t Value, int32_t Digits) {
    return IntToHex(static_cast<uint32_t>(Value), Digits);
}
inline int32_t StrToIntDefA(const std::string& S, int32_t Default) {
    return StrToIntDef(S, Default);
}

// The class library's FloatToStrF with "." as decimal separator: ffGeneral the shortest form
// with Precision significant digits; ffExponent scientific with Precision digits and at
// least Digits (0..4) exponent digits ("1.2340E+03"); ffFixed Digits decimals (the general
// form when the integer part has more than Precision digits); ffNumber and ffCurrency as
// ffFixed with "," thousands separators. Precision is limited to 1..17, Digits to 0..18.
std::string FloatToStrFDefault(double Value, TFloatFormat Format, int32_t Precision, int32_t Digits);

// ---------------------------------------------------------------------------
// Text

inline std::string TrimA(std::string_view S) {
    return Trim(S);
}
inline std::string UpperCaseA(std::string_view S) {
    return UpperCase(S);
}
inline std::string LowerCaseA(std::string_view S) {
    return LowerCase(S);
}
// Count bytes of S from the 1-based position From; From below 1 counts as 1; empty past the
// end or for Count <= 0.
std::string CopyA(std::string_view S, int32_t From, int32_t Count);
// 1-based position of the first Sub in S; 0 when absent or Sub is empty.
int32_t PosA(std::string_view Sub, std::string_view S);
// As PosA, searching from the 1-based position Offset; 0 for Offset below 1 or past the end.
int32_t PosFrom(std::string_view Sub, std::string_view S, int32_t Offset);

// A + Separator + B when both are non-empty, else A + B.
std::string ConcatWithSeparator(const std::string& A, const std::string& B, const std::string& Separator);
inline void SwapStrings(std::string& A, std::string& B) {
    std::swap(A, B);
}

// Width in pixels of a text as some surface draws it.
using TRSTextWidthFunc = std::function<int32_t(const std::string& Text)>;

// Text shortened with "..." until TextWidth says it fits MaxWidth. rsmtsLeft keeps the
// beginning: try c (1, 2, ...) takes the first Length - c - 1 characters, without trailing
// white space, followed by "..."; rsmtsRight keeps the end: "..." followed by Text without
// its first c characters and without leading white space. Stops as soon as it fits, when
// the result has fewer than 2 characters, or when nothing would be left (keeping the last
// result). Characters, not bytes, are removed. Text unchanged without a TextWidth.
std::string ShortenTextWithEllipsis(const std::string& Text, TRSMTruncSide Side,
                                    const TRSTextWidthFunc& TextWidth, int32_t MaxWidth);

// ---------------------------------------------------------------------------
// Zero-terminated buffers
//
// The copying routines take the capacity of Dest in characters (terminator included) and
// never write past it: a source that does not fit is cut, and Dest is always terminated
// (nothing is written for a capacity of 0).

size_t StrLenA(const char* P);     // 0 for null
size_t StrLenW(const char16_t* P); // 0 for null
char* StrCopyA(char* Dest, size_t DestSize, const char* Source);
char16_t* StrCopyW(char16_t* Dest, size_t DestSize, const char16_t* Source);
char* StrPCopyA(char* Dest, size_t DestSize, std::string_view S);
char16_t* StrPCopyW(char16_t* Dest, size_t DestSize, std::u16string_view S);
// Moves Count bytes; the areas may overlap. Returns Dest.
char* StrMoveA(char* Dest, const char* Source, size_t Count);
// First occurrence of C that is a character of its own: bytes inside a multi-byte UTF-8
// character are passed over. The terminator itself for C = 0; null when absent or P is null.
const char* StrScanA(const char* P, char C);
// First occurrence of the byte C (the terminator for C = 0); null when absent.
const char* StrScanByte(const char* P, char C);
// Last occurrence of the byte C (the terminator for C = 0); null when absent.
const char* StrRScanA(const char* P, char C);
// A new heap copy with terminator; null for null.
std::unique_ptr<char[]> StrNewA(const char* P);
std::unique_ptr<char16_t[]> StrNewW(const char16_t* P);
// Each of the Count bytes widened to one UTF-16 unit without conversion, then a terminator;
// Dest must hold Count + 1 units.
void AnsiCharArrayToWide(char16_t* Dest, const char* Chars, size_t Count);
// Bytes becomes a copy of the bytes of S.
void AnsiStringToBytes(const std::string& S, TRSArrayOfByte& Bytes);

// ---------------------------------------------------------------------------
// File names and paths

// The extension (from the last dot of the name), lower-cased; without its dot unless WithDot.
std::string ExtractFileExtLower(const std::string& FileName, bool WithDot);
inline std::string ExtractFileExtLowerA(const std::string& FileName, bool WithDot) {
    return ExtractFileExtLower(FileName, WithDot);
}
inline std::string ExtractFileExtLowerW(const std::string& FileName, bool WithDot) {
    return ExtractFileExtLower(FileName, WithDot);
}
// Folder with a final '/' added when missing; an empty folder stays empty.
std::string AddPathDelimiter(const std::string& Folder);
// The network share a path starts with: "//server/share" of "//server/share/dir/a.png";
// empty for every other path (there are no drive letters).
std::string ExtractFileDriveW(const std::string& Path);
inline std::string ExtractFilePathW(const std::string& Path) {
    return ExtractFilePath(Path);
}
inline std::string ExtractFileNameW(const std::string& Path) {
    return ExtractFileName(Path);
}
// The file name without its extension: "b.tar" of "/a/b.tar.gz"; a name that is only an
// extension (".png") stays whole.
std::string ExtractFileNameNoExt(const std::string& Path);
// ExtractFileExtLower(FileName, true) equals Ext lower-cased.
bool FileHasExt(const std::string& FileName, const std::string& Ext);
// Ext (lower-cased, a "." added in front when missing) is one of the ";"-separated masks of
// List ("*.jpg;*.png"); true for every Ext when List is "*.*" or "*.*;"; false for an Ext
// shorter than 2 characters otherwise.
bool ExtInList(const std::string& Ext, const std::string& List);
bool FileExtInList(const std::string& FileName, const std::string& List);
// True for an existing entry that is not a folder. With the setting UseDefaultFileExists
// links are followed (a dangling link does not exist); otherwise the entry itself counts (a
// dangling link exists, a link to a folder is a folder).
bool FileExistsEx(const std::string& FileName);
inline bool FileExistsW(const std::string& FileName) {
    return FileExistsEx(FileName);
}
// 1 for "http://", 2 for "https://", 3 for "ftp://" at the start (any case), else 0.
int32_t GetURLType(const std::string& URL);
inline int32_t GetURLTypeA(const std::string& URL) {
    return GetURLType(URL);
}

// ---------------------------------------------------------------------------
// Folder-view filters

// OtherFiles: rsfAllFiles or rsfCustom; NotImagesOnly: anything but rsfAllImages;
// Extensions only for rsfCustom: Mask with ";" made "," and "*." removed ("*.jpg;*.png"
// gives "jpg,png"), empty when that leaves "*".
void GetFolderFileTypesFilter(TRSFolderFileTypes FileTypes, const std::string& Mask, bool& OtherFiles,
                              bool& NotImagesOnly, std::string& Extensions);
// Name filter typed by the user: "*TEXT*" contains (Mode 0), "TEXT*" begins with (Mode 1),
// "*TEXT" ends with (Mode 2), no star: contains. Pattern upper-cased; "*" gives an empty
// pattern that matches everything.
void ParseNameFilter(const std::string& Filter, std::string& Pattern, int32_t& Mode);
bool MatchNameFilter(const std::string& Name, const std::string& Pattern, int32_t Mode);
bool NameMatchesFilter(const std::string& Name, const std::string& Filter);
// Page lists typed by users: "1,3,5-7", "10+"; spaces and "#" are ignored; a reversed range
// ("7-5") matches nothing.
bool PageInRange(int32_t Page, const std::string& Range);

// Word wrap for a room from Left to Right: Text (UTF-8) is broken at blanks; a word joins
// the current line while Width (line + " " + word) + Left stays below Right, else it starts
// the next line; a word that alone reaches Right is cut where the next character would reach
// it; a line feed (or carriage return followed by nothing else) ends the line with its last
// word. Emit receives every line in order, blank ones (of consecutive line feeds) included:
// what a blank line does is the caller's.
void WrapTextLines(const std::string& Text, int32_t Left, int32_t Right,
                   const std::function<int32_t(const std::string&)>& Width,
                   const std::function<void(const std::string&)>& Emit);

} // namespace rs
