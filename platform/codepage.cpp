/*
 * Converts text between UTF-8 and UTF-16 or 8-bit code pages, with code points as the common
 * middle step. NextUTF8CodePoint takes UTF-8 apart and AppendUTF8 builds it, and the other
 * conversions are loops around one or both of them. The UTF-16 templates pass each result to a
 * callback, so one loop serves both byte orders and in-memory strings. CodePageToUTF8 and
 * UTF8ToCodePage choose a conversion by number and throw for an unknown one, whereas malformed
 * text is replaced and never raises an error. No state is kept between calls.
 */
#include "codepage.h"

#include "rtlconsts.h"
#include "sysutils.h"

namespace rs {

namespace {

// Stands for undecodable input throughout. None of the 8-bit maps below holds it, so it ends up as
// '?' in those code pages.
constexpr char32_t kReplacement = 0xFFFD;

// Code points of Windows-1252 bytes 0x80..0x9F.
constexpr char16_t kWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Inverse of kWin1252High, returning -1 for a character the code page lacks. Table and switch must
// change together, or bytes no longer survive a round trip.
int Win1252Byte(char32_t c) {
    // Outside 0x80..0x9F, byte and code point are equal. Inside it, only the cases below count:
    // U+0081 maps to itself, but U+0080 gives -1 because byte 0x80 is the euro sign.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    switch (c) {
    case 0x20AC:
        return 0x80;
    case 0x0081:
        return 0x81;
    case 0x201A:
        return 0x82;
    case 0x0192:
        return 0x83;
    case 0x201E:
        return 0x84;
    case 0x2026:
        return 0x85;
    case 0x2020:
        return 0x86;
    case 0x2021:
        return 0x87;
    case 0x02C6:
        return 0x88;
    case 0x2030:
        return 0x89;
    case 0x0160:
        return 0x8A;
    case 0x2039:
        return 0x8B;
    case 0x0152:
        return 0x8C;
    case 0x008D:
        return 0x8D;
    case 0x017D:
        return 0x8E;
    case 0x008F:
        return 0x8F;
    case 0x0090:
        return 0x90;
    case 0x2018:
        return 0x91;
    case 0x2019:
        return 0x92;
    case 0x201C:
        return 0x93;
    case 0x201D:
        return 0x94;
    case 0x2022:
        return 0x95;
    case 0x2013:
        return 0x96;
    case 0x2014:
        return 0x97;
    case 0x02DC:
        return 0x98;
    case 0x2122:
        return 0x99;
    case 0x0161:
        return 0x9A;
    case 0x203A:
        return 0x9B;
    case 0x0153:
        return 0x9C;
    case 0x009D:
        return 0x9D;
    case 0x017E:
        return 0x9E;
    case 0x0178:
        return 0x9F;
    default:
        return -1;
    }
}

template <typename PutUnit>
void DecodeUTF16(size_t count, char16_t (*unitAt)(const uint8_t*, size_t), const uint8_t* p, PutUnit&& put) {
    for (size_t i = 0; i < count; ++i) {
        char16_t u = unitAt(p, i);
        // A high surrogate in the last position has no partner to read, so the length is tested
        // before the next unit is fetched.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            char16_t v = unitAt(p, i + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
                // extra ++i then skips the low half.
                put(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        // Only the unpaired unit itself is replaced. After a high surrogate without a partner, the
        // following unit is decoded in its own right on the next pass.
        put((u >= 0xD800 && u <= 0xDFFF) ? kReplacement : static_cast<char32_t>(u));
    }
}

char16_t UnitLE(const uint8_t* p, size_t i) {
    return static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
}
char16_t UnitBE(const uint8_t* p, size_t i) {
    return static_cast<char16_t>((p[2 * i] << 8) | p[2 * i + 1]);
}

std::string UTF16BytesToUTF8(const void* Data, size_t Size, bool bigEndian) {
    std::string out;
    out.reserve(Size);
    const auto* p = static_cast<const uint8_t*>(Data);
    // Size / 2 leaves out an odd last byte, so the unit readers stay inside the buffer.
    DecodeUTF16(Size / 2, bigEndian ? UnitBE : UnitLE, p, [&](char32_t c) { AppendUTF8(out, c); });
    if (Size % 2)
        AppendUTF8(out, kReplacement); // a lone trailing byte
    return out;
}

template <typename PutUnit> void EncodeUTF16(std::string_view S, PutUnit&& put) {
    size_t pos = 0;
    while (pos < S.size()) {
        char32_t c = NextUTF8CodePoint(S, pos);
        if (c >= 0x10000) {
            // Removing 0x10000 leaves at most 20 bits, ten for each half: 0x1F600 becomes 0xF600,
            // which splits into 0x3D and 0x200 and gives D83D DE00.
            c -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (c >> 10)));
            put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            // The cast loses nothing: the value is below 0x10000, and NextUTF8CodePoint does not
            // return surrogates.
            put(static_cast<char16_t>(c));
        }
    }
}

// The map returns a byte value, or -1 for a character it cannot hold. Each code point gives
// exactly one output byte, so the result is never longer than the input.
std::string UTF8ToSingleByte(std::string_view S, int (*map)(char32_t)) {
    std::string out;
    out.reserve(S.size());
    size_t pos = 0;
    while (pos < S.size()) {
        int b = map(NextUTF8CodePoint(S, pos));
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

int Latin1Byte(char32_t c) {
    return c <= 0xFF ? static_cast<int>(c) : -1;
}
int AsciiByte(char32_t c) {
    return c < 0x80 ? static_cast<int>(c) : -1;
}

} // namespace

char32_t NextUTF8CodePoint(std::string_view S, size_t& Pos) {
    // The lead byte is consumed at once, so even a bad one moves Pos forward and the callers'
    // loops end.
    const auto b0 = static_cast<uint8_t>(S[Pos++]);
    if (b0 < 0x80)
        return b0;
    int need;
    char32_t c;
    uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
    // C0 and C1 are left out because they could only start overlong forms. For E2 82 AC, the lead
    // leaves 2, the next byte makes it 0x82 and the last one 0x20AC.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (b0 == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90; // no overlong forms
        else if (b0 == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        return kReplacement; // stray continuation byte or invalid lead
    }
    // The narrowed range lo..hi applies to the second byte only; later bytes may be anything in
    // 0x80..0xBF.
    for (int k = 0; k < need; ++k) {
        if (Pos >= S.size())
            return kReplacement;
        // Looked at before Pos moves, so a byte that does not fit is left for the next call: E2 82
        // 41 gives one U+FFFD and then the letter A.
        const auto b = static_cast<uint8_t>(S[Pos]);
        if (k == 0 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
            return kReplacement; // b starts the next one
        c = (c << 6) | (b & 0x3F);
        ++Pos;
    }
    return c;
}

void AppendUTF8(std::string& Out, char32_t C) {
    // Replacing bad values first means the branches below write only well-formed sequences of one
    // to four bytes.
    if ((C >= 0xD800 && C <= 0xDFFF) || C > 0x10FFFF)
        C = kReplacement;
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        // U+20AC splits into 2, 0x02 and 0x2C, giving E2 82 AC.
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

bool IsValidUTF8(std::string_view S) {
    size_t pos = 0;
    while (pos < S.size()) {
        size_t start = pos;
        // The length alone would not settle it: F0 90 80 cut off at the end of the text also
        // consumes three bytes. The lead byte test excludes that case, and a bad sequence starting
        // with EF consumes two bytes at most.
        char32_t c = NextUTF8CodePoint(S, pos);
        // A genuine U+FFFD is three bytes EF BF BD; a replacement for bad input is not.
        if (c == kReplacement && !(pos - start == 3 && static_cast<uint8_t>(S[start]) == 0xEF))
            return false;
    }
    return true;
}

std::string SanitizeUTF8(std::string_view S) {
    // Valid text is copied unchanged; only damaged text takes the slower rebuild below.
    if (IsValidUTF8(S))
        return std::string(S);
    std::string out;
    // Just a starting size: a single bad byte grows to the three bytes of U+FFFD, so the string
    // may still have to expand.
    out.reserve(S.size() + 8);
    size_t pos = 0;
    while (pos < S.size())
        AppendUTF8(out, NextUTF8CodePoint(S, pos));
    return out;
}

std::u16string UTF8ToUTF16(std::string_view S) {
    std::u16string out;
    // Enough for any input, since a sequence of one to three bytes gives one unit and four bytes
    // give two.
    out.reserve(S.size());
    EncodeUTF16(S, [&](char16_t u) { out += u; });
    return out;
}

std::string UTF16ToUTF8(std::u16string_view S) {
    std::string out;
    out.reserve(S.size() * 3 / 2);
    for (size_t i = 0; i < S.size(); ++i) {
        char16_t u = S[i];
        // The same pairing rule as DecodeUTF16, applied to units already in memory. The length
        // test must stand before the reads of S[i + 1].
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
            AppendUTF8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (S[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUTF8(out, u); // an unpaired surrogate becomes U+FFFD
        }
    }
    return out;
}

std::string UTF8ToUTF16LEBytes(std::string_view S) {
    std::string out;
    out.reserve(S.size() * 2);
    EncodeUTF16(S, [&](char16_t u) {
        // Low byte first: U+20AC is written as AC 20.
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    });
    return out;
}

std::string UTF8ToUTF16BEBytes(std::string_view S) {
    std::string out;
    out.reserve(S.size() * 2);
    EncodeUTF16(S, [&](char16_t u) {
        // High byte first: U+20AC is written as 20 AC.
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    });
    return out;
}

std::string UTF16LEBytesToUTF8(const void* Data, size_t Size) {
    return UTF16BytesToUTF8(Data, Size, false);
}
std::string UTF16BEBytesToUTF8(const void* Data, size_t Size) {
    return UTF16BytesToUTF8(Data, Size, true);
}

std::string Win1252ToUTF8(std::string_view Bytes) {
    std::string out;
    out.reserve(Bytes.size() + Bytes.size() / 2);
    for (char ch : Bytes) {
        auto b = static_cast<uint8_t>(ch);
        // Only 0x80..0x9F needs the table, for example 0x80 to U+20AC; other bytes are their own
        // code points. The unsigned copy keeps bytes from 0x80 up from turning negative where char
        // is signed.
        AppendUTF8(out, (b >= 0x80 && b <= 0x9F) ? static_cast<char32_t>(kWin1252High[b - 0x80]) : b);
    }
    return out;
}

std::string UTF8ToWin1252(std::string_view S) {
    return UTF8ToSingleByte(S, Win1252Byte);
}

std::string Latin1ToUTF8(std::string_view Bytes) {
    std::string out;
    out.reserve(Bytes.size() + Bytes.size() / 2);
    for (char ch : Bytes)
        AppendUTF8(out, static_cast<uint8_t>(ch));
    return out;
}

std::string UTF8ToLatin1(std::string_view S) {
    return UTF8ToSingleByte(S, Latin1Byte);
}

std::string CodePageToUTF8(std::string_view Bytes, uint32_t CodePage) {
    switch (CodePage) {
    case CP_ACP:
    case CP_WINDOWS1252:
        return Win1252ToUTF8(Bytes);
    case CP_LATIN1:
        return Latin1ToUTF8(Bytes);
    case CP_UTF8:
        return SanitizeUTF8(Bytes);
    case CP_UTF16LE:
        return UTF16LEBytesToUTF8(Bytes);
    case CP_UTF16BE:
        return UTF16BEBytesToUTF8(Bytes);
    case CP_USASCII: {
        std::string out;
        // The range test is made on the unsigned value, because char may be signed. Each byte from
        // 0x80 up becomes its own U+FFFD.
        for (char ch : Bytes)
            AppendUTF8(out, static_cast<uint8_t>(ch) < 0x80 ? static_cast<char32_t>(ch) : kReplacement);
        return out;
    }
    default:
        throw EConvertError(SUnsupportedCodePage(CodePage));
    }
}

std::string UTF8ToCodePage(std::string_view S, uint32_t CodePage) {
    // Malformed UTF-8 in S does not stop the conversion: it comes out as U+FFFD in the Unicode
    // encodings and as '?' in the 8-bit ones.
    switch (CodePage) {
    case CP_ACP:
    case CP_WINDOWS1252:
        return UTF8ToWin1252(S);
    case CP_LATIN1:
        return UTF8ToLatin1(S);
    case CP_UTF8:
        return SanitizeUTF8(S);
    case CP_UTF16LE:
        return UTF8ToUTF16LEBytes(S);
    case CP_UTF16BE:
        return UTF8ToUTF16BEBytes(S);
    case CP_USASCII:
        return UTF8ToSingleByte(S, AsciiByte);
    default:
        throw EConvertError(SUnsupportedCodePage(CodePage));
    }
}

} // namespace rs
