/*
 * Turns numbers, sizes and colours into text and back, searches and copies strings and
 * zero-terminated buffers, takes paths apart, tests names, extensions and page numbers against
 * filters, and breaks text into lines. The functions are free and keep no state of their own;
 * outside influence comes from the process's decimal separator and, for the file test, the global
 * settings. Grouped numbers are first formatted with "." and "," and get the user's marks last,
 * through ForPeople, so steps that look for a separator must run on the side of that swap they
 * expect. Name filters work in two steps: a filter is parsed once into an upper-case pattern and a
 * mode, which can then be matched against many names.
 */
#include "rsutils_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "codepage.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_sys.h"

namespace rs {

namespace {

// Number text made with "." and "," shown with the process's decimal separator: with ","
// as decimal separator the two marks trade places.
std::string ForPeople(std::string S) {
    // One pass that tests each character once keeps a swapped mark from being swapped back:
    // "1,234.5" becomes "1.234,5". With a separator other than "," the text keeps its "." form.
    if (GetDecimalSeparator() == ',') {
        for (char& c : S) {
            if (c == '.')
                c = ',';
            else if (c == ',')
                c = '.';
        }
    }
    return S;
}

// Byte offsets where the characters of the UTF-8 text S start, and S.size() at the end.
std::vector<size_t> CharStarts(std::string_view S) {
    std::vector<size_t> starts;
    // UTF-8 continuation bytes have the form 10xxxxxx and start no character. Entry k of the
    // result is therefore also the byte length of the first k characters, and the entry count less
    // one is the character count.
    for (size_t i = 0; i < S.size(); ++i)
        if ((static_cast<unsigned char>(S[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    starts.push_back(S.size());
    return starts;
}

// Length of the well-formed multi-byte UTF-8 character at P, or 0 when P does not start
// one (an ASCII byte, a stray byte, a cut or malformed sequence).
size_t MultiByteLength(const unsigned char* P) {
    size_t len;
    // C0 and C1 could only begin overlong forms and bytes above F4 would exceed U+10FFFF, so none
    // of them counts as a lead byte.
    if (P[0] >= 0xC2 && P[0] <= 0xDF)
        len = 2;
    else if (P[0] >= 0xE0 && P[0] <= 0xEF)
        len = 3;
    else if (P[0] >= 0xF0 && P[0] <= 0xF4)
        len = 4;
    else
        return 0;
    for (size_t i = 1; i < len; ++i)
        if ((P[i] & 0xC0) != 0x80) // the terminator stops here too
            return 0;
    return len;
}

// Counts units before the terminator, not characters; a null pointer counts as empty, which the
// copy functions below rely on.
template <typename Ch> size_t TermLen(const Ch* P) {
    size_t n = 0;
    if (P)
        while (P[n] != 0)
            ++n;
    return n;
}

// DestSize is in units of Ch and includes the terminator: "abcdefg" into a buffer of 5 gives
// "abcd". Whenever there is a buffer with room for at least one unit, the result is terminated.
template <typename Ch> Ch* CopyBounded(Ch* Dest, size_t DestSize, const Ch* Source, size_t SourceLen) {
    if (!Dest || DestSize == 0)
        return Dest;
    const size_t n = std::min(SourceLen, DestSize - 1);
    // The test keeps a null Source of length 0 away from memmove; memmove rather than memcpy
    // allows the two ranges to overlap.
    if (n > 0)
        std::memmove(Dest, Source, n * sizeof(Ch));
    Dest[n] = 0;
    return Dest;
}

// Null stays null, so a caller can tell "no text" from an empty text, which gets a one-unit
// buffer. The returned pointer owns the copy.
template <typename Ch> std::unique_ptr<Ch[]> NewCopy(const Ch* P) {
    if (!P)
        return nullptr;
    const size_t n = TermLen(P);
    auto r = std::make_unique<Ch[]>(n + 1);
    std::memcpy(r.get(), P, n * sizeof(Ch));
    r[n] = 0;
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// Number parsing

double ParseFloatDefA(const std::string& S, double Default) {
    double v;
    if (TryStrToFloat(S, v))
        return v;
    // Second attempt with the other decimal mark: the first comma becomes a dot or, when there is
    // no comma, the first dot becomes a comma. Only one mark is changed, so a text with further
    // marks is still judged by TryStrToFloat. Without either mark a retry could not differ from
    // the first attempt.
    std::string t = S;
    const size_t comma = t.find(',');
    if (comma != std::string::npos) {
        t[comma] = '.';
    } else {
        const size_t dot = t.find('.');
        if (dot == std::string::npos)
            return Default;
        t[dot] = ',';
    }
    return TryStrToFloat(t, v) ? v : Default;
}

// Value is written only on success; on false the caller's variable keeps what it held.
bool TextToFloatA(const char* Buffer, double& Value, TFloatValue ValueType) {
    if (!Buffer)
        return false;
    double v;
    if (!TryStrToFloat(Buffer, v))
        return false;
    if (ValueType == TFloatValue::fvCurrency) {
        // NaN compares false with any limit, so the finite test has to stand beside the range
        // test. The limit also keeps v * 10000 at 9.2e18 or less, inside the 64-bit integer range.
        if (!std::isfinite(v) || std::fabs(v) > 9.2e14)
            return false; // outside the currency range
        // Currency keeps four decimals: 1.23456 is scaled to 12345.6, rounded to 12346 and
        // returned as 1.2346.
        v = static_cast<double>(Round(v * 10000.0)) / 10000.0;
    }
    Value = v;
    return true;
}

// ---------------------------------------------------------------------------
// Number formatting

std::string IntToGroupedStrA(int32_t Value, int32_t Digits) {
    int64_t v = Value;
    const auto len = static_cast<int32_t>(IntToStr(Value).size());
    // Rounds to the leading digits by dividing out the surplus places: 1234567 with Digits 3 has
    // length 7, so p is 10^4, 123.4567 rounds to 123 and the text shows 1,230,000. Digits of 0 or
    // less, or at least the length, leaves the value exact.
    if (Digits > 0 && len > Digits) {
        // Needs 64 bits: the longest text, "-2147483648", has 11 characters, so p can reach 10^10.
        int64_t p = 1;
        for (int32_t i = 0; i < len - Digits; ++i)
            p *= 10;
        v = Round(static_cast<double>(v) / static_cast<double>(p)) * p;
    }
    return ForPeople(Format("%.0n", {static_cast<double>(v)}));
}

std::string FormatFloatDecimals(int32_t Decimals, bool TrimZeros, double Value) {
    const int32_t d = std::clamp(Decimals, 0, 10);
    std::string s = ForPeople(Format("%.*n", {d, Value}));
    // Must name the mark ForPeople has just left in the text, which is "." for every separator
    // setting but ",".
    const char sep = GetDecimalSeparator() == ',' ? ',' : '.';
    // Zeros are trimmed only behind a decimal mark; otherwise "100" would shrink to "1". "2.50"
    // becomes "2.5", and "2.00" loses its zeros and then the bare mark, giving "2".
    if (TrimZeros && s.find(sep) != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == sep)
            s.pop_back();
    }
    return s;
}

// Kilobytes come from an integer division and are cut, not rounded: 2047 shows as "1 KB".
std::string FormatSizeBytesOrKB(int64_t Value, int32_t Threshold) {
    if (Value < Threshold)
        return ForPeople(Format("%.0n", {static_cast<double>(Value)})) + " bytes";
    return ForPeople(Format("%.0n", {static_cast<double>(Value / 1024)})) + " KB";
}

// The unit changes at 1024 bytes, 10 MB and 1 GB, in powers of 1024. Kilobytes run on to 10 MB, so
// 10485759 gives "10,239 KB" and 10485760 gives "10 MB"; 1610612736 gives "1.5 GB" (marks shown
// for "." as separator).
std::string FormatFileSize(int64_t Size) {
    if (Size < 10485760)
        return FormatSizeBytesOrKB(Size, 1024);
    if (Size < 1073741824)
        return FormatFloatDecimals(2, true, static_cast<double>(Size) / 1048576.0) + " MB";
    return FormatFloatDecimals(2, true, static_cast<double>(Size) / 1073741824.0) + " GB";
}

// Approximates Value by a continued fraction whose terms must fit 32 bits. The sign is split off
// first and put on the numerator, so Denominator is always positive.
void FloatToFraction(int32_t& Numerator, int32_t& Denominator, double Value, double Accuracy) {
    constexpr double kMax = 2147483647.0;
    if (std::isnan(Value)) {
        Numerator = 0;
        Denominator = 1;
        return;
    }
    const int32_t s = Value >= 0 ? 1 : -1;
    const double x = std::fabs(Value);
    if (x > 1e19) {
        Numerator = s * 999999999;
        Denominator = 1;
        return;
    }
    // Whole values end here, zero included, as 0/1. This has to come before the test for tiny
    // values, which would turn 0 into 1/999999999, and before the loop, whose first step divides
    // by the fractional part.
    if (x == std::trunc(x)) {
        Numerator = x > kMax ? s * 2147483647 : static_cast<int32_t>(s * x);
        Denominator = 1;
        return;
    }
    if (x < 1e-19) {
        Numerator = s;
        Denominator = 999999999;
        return;
    }
    if (x >= kMax) {
        // Not whole, but no fraction with a 32-bit numerator comes closer.
        Numerator = s * 2147483647;
        Denominator = 1;
        return;
    }
    double n = std::trunc(x), d = 1, prevD = 0, z = x;
    // Denominators grow at least like the Fibonacci numbers: 32 bits are passed long before.
    for (int i = 0; i < 100; ++i) {
        // Each pass inverts the remaining fraction, and its whole part extends the denominator.
        // For 3.14159265 with Accuracy 0.01: z becomes 7.06, d2 is 7 * 1 + 0 = 7, n2 is
        // Trunc(21.99 + 0.5) = 22, and 22/7 is within 0.0013, so the loop stops.
        z = 1.0 / (z - std::trunc(z));
        const double d2 = d * std::trunc(z) + prevD;
        // The numerator is the nearest whole number to x * d2 instead of coming from a recurrence
        // of its own, so only the denominator needs its previous value.
        const double n2 = std::trunc(x * d2 + 0.5);
        // Written as a negated condition so that NaN also ends the loop. The last pair that fitted
        // stays in n and d; if the very first step is out of range, that is Trunc(x) over 1.
        if (!(d2 >= 0 && d2 <= kMax && n2 >= 0 && n2 <= kMax))
            break;
        prevD = d;
        n = n2;
        d = d2;
        // A whole z leaves no fraction, and the next pass would divide by zero.
        if (std::fabs(x - n2 / d2) < Accuracy || z == std::trunc(z))
            break;
    }
    Numerator = s * static_cast<int32_t>(n);
    Denominator = static_cast<int32_t>(d);
}

// Prints bits 16 to 23 first and the low byte last; the top byte is ignored. 0xFF8000 gives "255,
// 128, 0". The unsigned copy keeps the shifts free of sign bits for negative colours.
std::string ColorToRGBText(int32_t Color) {
    const auto c = static_cast<uint32_t>(Color);
    return Format("%d, %d, %d", {static_cast<int>((c >> 16) & 255), static_cast<int>((c >> 8) & 255),
                                 static_cast<int>(c & 255)});
}

// Precision and Digits are clamped, not rejected. The text is returned as the formatter made it,
// without the swap ForPeople does.
std::string FloatToStrFDefault(double Value, TFloatFormat Format_, int32_t Precision, int32_t Digits) {
    const int32_t p = std::clamp(Precision, 1, 17);
    const int32_t d = std::clamp(Digits, 0, 18);
    if (!std::isfinite(Value))
        return FloatToStr(Value);
    switch (Format_) {
    case TFloatFormat::ffGeneral:
        return FloatToStrG(Value, p);
    case TFloatFormat::ffExponent: {
        std::string s = Format("%.*e", {p, Value});
        // Format fixes the exponent's width itself, so it is rebuilt here: e + 2 skips the "E" and
        // its sign, and Digits, limited to 1..4, sets the minimum width. With Digits 2, "E+005"
        // becomes "E+05". Only leading zeros are removed, so a longer exponent keeps its value.
        const size_t e = s.find('E');
        if (e == std::string::npos || e + 2 > s.size())
            return s;
        std::string digits = s.substr(e + 2);
        const size_t keep = static_cast<size_t>(std::max(std::min(d, 4), 1));
        while (digits.size() > keep && digits[0] == '0')
            digits.erase(0, 1);
        while (digits.size() < keep)
            digits.insert(0, "0");
        return s.substr(0, e + 2) + digits;
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency:
        // A value of 10^p or more has more whole digits than the precision covers and falls back
        // to the general form: with Precision 7 this starts at 10000000.
        if (std::fabs(Value) >= std::pow(10.0, p))
            return FloatToStrG(Value, p);
        return Format(Format_ == TFloatFormat::ffFixed ? "%.*f" : "%.*n", {d, Value});
    }
    return FloatToStrG(Value, p);
}

// ---------------------------------------------------------------------------
// Text

std::string CopyA(std::string_view S, int32_t From, int32_t Count) {
    if (From < 1)
        From = 1;
    if (Count <= 0 || static_cast<size_t>(From) > S.size())
        return "";
    return std::string(S.substr(static_cast<size_t>(From) - 1, static_cast<size_t>(Count)));
}

int32_t PosA(std::string_view Sub, std::string_view S) {
    return PosFrom(Sub, S, 1);
}

// Offset and result are 1-based byte positions and the result counts from the start of S, not from
// Offset: "a" in "banana" from 3 is found at 4. 0 means not found, and also answers an empty Sub
// or an Offset outside S.
int32_t PosFrom(std::string_view Sub, std::string_view S, int32_t Offset) {
    if (Sub.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size())
        return 0;
    const size_t at = S.find(Sub, static_cast<size_t>(Offset) - 1);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

// The separator appears only between two non-empty parts, so lists can be built up from an empty
// string without a leading mark.
std::string ConcatWithSeparator(const std::string& A, const std::string& B, const std::string& Separator) {
    if (!A.empty() && !B.empty())
        return A + Separator + B;
    return A + B;
}

// With rsmtsLeft the start of the text is kept and the dots go behind it; otherwise the end is
// kept with the dots in front. When nothing more can be cut, the last form tried is returned even
// if it is still wider than MaxWidth. Without a width function the text comes back unchanged.
std::string ShortenTextWithEllipsis(const std::string& Text, TRSMTruncSide Side,
                                    const TRSTextWidthFunc& TextWidth, int32_t MaxWidth) {
    std::string result = Text;
    if (!TextWidth)
        return result;
    const std::vector<size_t> starts = CharStarts(Text);
    const auto length = static_cast<int64_t>(starts.size()) - 1;
    // Each round cuts afresh from Text, with c counting the rounds, so dots never pile up. Cuts
    // fall on the offsets in starts and so never split a UTF-8 character. A text of one character
    // is left alone.
    for (int64_t c = 1; TextWidth(result) > MaxWidth && CharStarts(result).size() - 1 >= 2; ++c) {
        std::string part;
        if (Side == TRSMTruncSide::rsmtsLeft) {
            // The first round already drops two characters: "abcdef" is tried as "abcd...", then
            // "abc...", down to "a...". The other side drops one at first, giving "...bcdef".
            const int64_t keep = length - c - 1;
            if (keep <= 0)
                break;
            part = TrimRight(std::string_view(Text).substr(0, starts[static_cast<size_t>(keep)]));
            if (part.empty())
                break;
            result = part + "...";
        } else {
            if (c >= length)
                break;
            part = TrimLeft(std::string_view(Text).substr(starts[static_cast<size_t>(c)]));
            if (part.empty())
                break;
            result = "..." + part;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Zero-terminated buffers

size_t StrLenA(const char* P) {
    return TermLen(P);
}
size_t StrLenW(const char16_t* P) {
    return TermLen(P);
}

char* StrCopyA(char* Dest, size_t DestSize, const char* Source) {
    return CopyBounded(Dest, DestSize, Source, TermLen(Source));
}
char16_t* StrCopyW(char16_t* Dest, size_t DestSize, const char16_t* Source) {
    return CopyBounded(Dest, DestSize, Source, TermLen(Source));
}
// The source is a view and needs no terminator; its length alone decides how much is copied, so a
// NUL inside it is copied too.
char* StrPCopyA(char* Dest, size_t DestSize, std::string_view S) {
    return CopyBounded(Dest, DestSize, S.data(), S.size());
}
char16_t* StrPCopyW(char16_t* Dest, size_t DestSize, std::u16string_view S) {
    return CopyBounded(Dest, DestSize, S.data(), S.size());
}

// Copies exactly Count units and adds no terminator; the ranges may overlap.
char* StrMoveA(char* Dest, const char* Source, size_t Count) {
    if (Count > 0 && Dest && Source)
        std::memmove(Dest, Source, Count);
    return Dest;
}

// Steps over whole multi-byte characters, so a C of 128 or more matches only a byte outside a
// well-formed sequence; StrScanByte looks at each byte instead.
const char* StrScanA(const char* P, char C) {
    if (!P)
        return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(P);
    for (;;) {
        if (const size_t len = MultiByteLength(p)) {
            p += len;
            continue;
        }
        // Comparing before testing for the end lets a search for NUL return the address of the
        // terminator. The two scans below keep the same order.
        if (*p == static_cast<unsigned char>(C))
            return reinterpret_cast<const char*>(p);
        if (*p == 0)
            return nullptr;
        ++p;
    }
}

const char* StrScanByte(const char* P, char C) {
    if (!P)
        return nullptr;
    for (;; ++P) {
        if (*P == C)
            return P;
        if (*P == 0)
            return nullptr;
    }
}

const char* StrRScanA(const char* P, char C) {
    if (!P)
        return nullptr;
    const char* last = nullptr;
    for (;; ++P) {
        if (*P == C)
            last = P;
        if (*P == 0)
            return last;
    }
}

std::unique_ptr<char[]> StrNewA(const char* P) {
    return NewCopy(P);
}
std::unique_ptr<char16_t[]> StrNewW(const char16_t* P) {
    return NewCopy(P);
}

// Dest needs room for Count + 1 units. A NUL among Chars does not stop the copy.
void AnsiCharArrayToWide(char16_t* Dest, const char* Chars, size_t Count) {
    if (!Dest)
        return;
    for (size_t i = 0; i < Count; ++i)
        Dest[i] = static_cast<char16_t>(static_cast<unsigned char>(Chars[i]));
    Dest[Count] = 0;
}

void AnsiStringToBytes(const std::string& S, TRSArrayOfByte& Bytes) {
    Bytes.assign(S.begin(), S.end());
}

// ---------------------------------------------------------------------------
// File names and paths

std::string ExtractFileExtLower(const std::string& FileName, bool WithDot) {
    std::string e = LowerCase(ExtractFileExt(FileName));
    if (!WithDot && !e.empty() && e[0] == '.')
        e.erase(0, 1);
    return e;
}

// An empty folder stays empty; a lone delimiter would turn "current folder" into the root.
std::string AddPathDelimiter(const std::string& Folder) {
    if (Folder.empty() || Folder.back() == PathDelim)
        return Folder;
    return Folder + PathDelim;
}

// Gives the "//server/share" part: "//server/share/dir/f" yields "//server/share", and a path that
// ends earlier is returned whole. Paths without exactly two leading slashes have no such part and
// give an empty string.
std::string ExtractFileDriveW(const std::string& Path) {
    if (Path.size() < 3 || Path[0] != '/' || Path[1] != '/' || Path[2] == '/')
        return "";
    const size_t serverEnd = Path.find('/', 2);
    if (serverEnd == std::string::npos)
        return Path;
    return Path.substr(0, Path.find('/', serverEnd + 1));
}

std::string ExtractFileNameNoExt(const std::string& Path) {
    const std::string name = ExtractFileName(Path);
    const std::string ext = ExtractFileExt(name);
    // A name that is nothing but an extension is returned whole instead of as an empty string.
    if (ext.size() >= name.size())
        return name;
    return name.substr(0, name.size() - ext.size());
}

// Ext must carry its leading dot, because the file's extension is compared with the dot included;
// case does not matter.
bool FileHasExt(const std::string& FileName, const std::string& Ext) {
    return ExtractFileExtLower(FileName, true) == LowerCase(Ext);
}

bool ExtInList(const std::string& Ext, const std::string& List) {
    std::string e = LowerCase(Ext);
    if (!e.empty() && e[0] != '.')
        e.insert(0, ".");
    // Comes before the length test so that the catch-all list also accepts names without an
    // extension.
    if (List == "*.*" || List == "*.*;")
        return true;
    if (e.size() < 2)
        return false;
    // The ";" added to both sides makes the last entry findable and anchors the end: ".jp" does
    // not match "*.jpg", since ".jp;" is not in "*.jpg;". Entries must therefore be separated by
    // ";" without spaces.
    return (LowerCase(List) + ";").find(e + ";") != std::string::npos;
}

bool FileExtInList(const std::string& FileName, const std::string& List) {
    return ExtInList(ExtractFileExt(FileName), List);
}

bool FileExistsEx(const std::string& FileName) {
    if (FileName.empty())
        return false;
    const TRSRastrumGlobalSettings* settings = GetGlobalSettings();
    if (settings && settings->UseDefaultFileExists())
        return FileExists(FileName);
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing. is_directory follows links, so a link to a folder is refused like the folder. The
    // error-code forms keep file system errors from throwing.
    if (!fs::exists(fs::symlink_status(FileName, ec)))
        return false;
    return !fs::is_directory(FileName, ec);
}

int32_t GetURLType(const std::string& URL) {
    const std::string u = LowerCase(URL.substr(0, 8));
    if (u.rfind("http://", 0) == 0)
        return 1;
    if (u.rfind("https://", 0) == 0)
        return 2;
    if (u.rfind("ftp://", 0) == 0)
        return 3;
    return 0;
}

// ---------------------------------------------------------------------------
// Folder-view filters

void GetFolderFileTypesFilter(TRSFolderFileTypes FileTypes, const std::string& Mask, bool& OtherFiles,
                              bool& NotImagesOnly, std::string& Extensions) {
    OtherFiles = FileTypes == TRSFolderFileTypes::rsfAllFiles || FileTypes == TRSFolderFileTypes::rsfCustom;
    NotImagesOnly = FileTypes != TRSFolderFileTypes::rsfAllImages;
    Extensions.clear();
    if (FileTypes != TRSFolderFileTypes::rsfCustom)
        return;
    std::string e = Mask;
    // Reduces the mask to bare extensions joined by commas: "*.jpg;*.png" becomes "jpg,png". "*.*"
    // shrinks to "*", which, like a plain "*", ends as the empty list.
    std::replace(e.begin(), e.end(), ';', ',');
    for (size_t at; (at = e.find("*.")) != std::string::npos;)
        e.erase(at, 2);
    Extensions = e == "*" ? "" : e;
}

// Mode 0 means contains, 1 starts with and 2 ends with: "img*" gives "IMG" and 1, "*.png" gives
// ".PNG" and 2, "*ab*" and "ab" both give "AB" and 0. A star elsewhere in the text stays an
// ordinary character.
void ParseNameFilter(const std::string& Filter, std::string& Pattern, int32_t& Mode) {
    Pattern = UpperCase(Filter);
    Mode = 0;
    if (Pattern == "*")
        Pattern.clear();
    if (Pattern.empty())
        return;
    const bool first = Pattern.front() == '*';
    const bool last = Pattern.back() == '*';
    if (first && last && Pattern.size() >= 2) {
        Pattern = Pattern.substr(1, Pattern.size() - 2);
        Mode = 0;
    } else if (last) {
        Pattern.pop_back();
        Mode = 1;
    } else if (first) {
        Pattern.erase(0, 1);
        Mode = 2;
    }
}

// Pattern must already be upper case, as ParseNameFilter leaves it, since only Name is converted
// here. An empty pattern accepts every name.
bool MatchNameFilter(const std::string& Name, const std::string& Pattern, int32_t Mode) {
    if (Pattern.empty())
        return true;
    const std::string n = UpperCase(Name);
    switch (Mode) {
    case 0:
        return n.find(Pattern) != std::string::npos;
    case 1:
        return n.size() >= Pattern.size() && n.compare(0, Pattern.size(), Pattern) == 0;
    case 2:
        // The size test must come first: the unsigned subtraction would wrap for a name shorter
        // than the pattern.
        return n.size() >= Pattern.size() &&
               n.compare(n.size() - Pattern.size(), Pattern.size(), Pattern) == 0;
    default:
        return true;
    }
}

bool NameMatchesFilter(const std::string& Name, const std::string& Filter) {
    std::string pattern;
    int32_t mode;
    ParseNameFilter(Filter, pattern, mode);
    return MatchNameFilter(Name, pattern, mode);
}

bool PageInRange(int32_t Page, const std::string& Range) {
    std::string r;
    for (char c : Range)
        if (c != ' ' && c != '#')
            r.push_back(c);
    // Commas around both the list and the number make this a whole-entry match, so page 1 is not
    // found in "11". Lists of plain numbers are settled here without parsing.
    if (("," + r + ",").find("," + IntToStr(Page) + ",") != std::string::npos)
        return true;
    if (r.find_first_of("-+") == std::string::npos)
        return false;
    constexpr int32_t kMax = 2147483647;
    size_t start = 0;
    while (start <= r.size()) {
        size_t end = r.find(',', start);
        if (end == std::string::npos)
            end = r.size();
        const std::string item = r.substr(start, end - start);
        start = end + 1;
        if (item.empty())
            continue;
        if (item.back() == '+') {
            // Open-ended entry: "8+" accepts page 8 and those after it.
            if (Page >= StrToIntDef(std::string_view(item).substr(0, item.size() - 1), kMax))
                return true;
        } else if (const size_t dash = item.find('-'); dash != std::string::npos) {
            // An unreadable lower bound becomes the largest value and an unreadable upper bound
            // the smallest, so a half-written entry such as "3-" covers no page. "3-5" accepts 4,
            // while "5-3" accepts nothing.
            const int32_t a = StrToIntDef(std::string_view(item).substr(0, dash), kMax);
            const int32_t b = StrToIntDef(std::string_view(item).substr(dash + 1), -kMax);
            if (a <= Page && Page <= b && a <= b)
                return true;
        }
    }
    return false;
}

void WrapTextLines(const std::string& Text, int32_t Left, int32_t Right,
                   const std::function<int32_t(const std::string&)>& Width,
                   const std::function<void(const std::string&)>& Emit) {
    // The added space ends the last word, so the separator branch also flushes the end of the
    // text. line holds the words accepted so far, word the one still being read.
    const std::string text = Text + " ";
    std::string line, word;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        NextUTF8CodePoint(text, pos);
        const std::string ch = text.substr(start, pos - start);
        const bool last = pos >= text.size();
        if (ch == "\n" || ch == "\r" || ch == " ") {
            // An empty line or word adds no space, so runs of spaces collapse to one, and the CR
            // of a CR LF pair only ends the word while the LF emits the line.
            const std::string candidate = line.empty() || word.empty() ? line + word : line + " " + word;
            if (ch == "\n") {
                // A line break ends the line with its last word.
                Emit(candidate);
                line.clear();
            } else if (Width(candidate) + Left >= Right && !line.empty()) {
                Emit(line);
                line = word;
            } else {
                line = candidate;
            }
            word.clear();
            if (last && !line.empty())
                Emit(line);
        } else {
            // A word too wide for a line of its own is broken between characters: under the same
            // limits "abcdefg" gives "abcd" and "efg". The pending line goes out first to keep the
            // order, and a first character is always accepted, so the loop advances however narrow
            // the space.
            if (!word.empty() && Width(word + ch) + Left >= Right) {
                if (!line.empty()) {
                    Emit(line);
                    line.clear();
                }
                Emit(word);
                word.clear();
            }
            word += ch;
        }
    }
}

} // namespace rs
