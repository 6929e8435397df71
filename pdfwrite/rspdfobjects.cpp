/*
 * Builds a tree of PDF values in memory and turns it into PDF syntax on a stream. Containers take
 * over their items through Add, Insert and Set, and Write then walks the tree depth first, with
 * the text helpers formatting reals, strings and names. Stream content gathers in fData and can be
 * moved once to a temporary file by FlushToCache; Write takes it from whichever place holds it.
 * Content has to be complete before that move, and the Length entry is correct only once Write has
 * refreshed it.
 */
#include "rspdfobjects.h"

#include <cmath>
#include <cstring>

#include "rsdefs.h"
#include "rsfilebuffer.h"
#include "rsmessages.h"
#include "rsutils_text.h"
#include "sysutils.h"

namespace rs {

namespace {

// An empty text, such as a stream without content, makes no write call at all.
void Put(TStream& S, const std::string& Text) {
    if (!Text.empty())
        S.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

} // namespace

std::string PDFRealText(double Value) {
    const double t = std::trunc(Value);
    // Below 9.0e15 a whole double converts to int64_t exactly; the bound also keeps the cast from
    // overflowing on huge values. 3.0 gives "3" and -0.0 gives "0".
    if (t == Value && std::fabs(t) < 9.0e15)
        return std::to_string(static_cast<int64_t>(t));
    return FormatDotA("%f", {Value});
}

std::string PDFEscapeString(const std::string& Value, bool SevenBit) {
    std::string out;
    out.reserve(Value.size() + 2);
    out += '(';
    for (const char c : Value) {
        switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        // Parentheses are escaped even when balanced, so the bytes need no scan for pairs.
        case '(':
        case ')':
        case '\\':
            out += '\\';
            out += c;
            break;
        default:
            // Both comparisons are needed because char may be signed: bytes from 0x80 up are then
            // negative and caught by the first, otherwise by the second.
            if (SevenBit && (c < ' ' || c > '~')) {
                const auto b = static_cast<uint8_t>(c);
                out += '\\';
                // Three digits are always written, so a digit that follows in the text cannot be
                // read as part of the escape. Byte 0xE9 splits into 3, 5 and 1 and gives \351.
                out += static_cast<char>('0' + (b >> 6));
                out += static_cast<char>('0' + ((b >> 3) & 7));
                out += static_cast<char>('0' + (b & 7));
            } else {
                out += c;
            }
        }
    }
    out += ')';
    return out;
}

std::string PDFNameText(const std::string& Value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "/";
    for (const char ch : Value) {
        // The unsigned copy keeps the shift and the table index below from going negative. A space
        // becomes #20.
        const auto c = static_cast<uint8_t>(ch);
        // "#" starts an escape in a name, so it is escaped itself.
        if (c < '!' || c > '~' || c == '#') {
            out += '#';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string PDFTextString(const std::string& Utf8) {
    // Decode the UTF-8 text; anything malformed takes the replacement character.
    std::vector<uint32_t> cps;
    for (size_t i = 0; i < Utf8.size();) {
        const auto c = static_cast<uint8_t>(Utf8[i]);
        uint32_t cp = 0xFFFD;
        // These defaults stay when no branch below matches, as for a stray continuation byte or a
        // sequence cut off by the end of the text: one U+FFFD, then decoding resumes at the next
        // byte.
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < Utf8.size()) {
            cp = (c & 0x1Fu) << 6 | (static_cast<uint8_t>(Utf8[i + 1]) & 0x3Fu);
            n = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < Utf8.size()) {
            // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = U+20AC.
            cp = (c & 0x0Fu) << 12 | (static_cast<uint8_t>(Utf8[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<uint8_t>(Utf8[i + 2]) & 0x3Fu);
            n = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < Utf8.size()) {
            cp = (c & 0x07u) << 18 | (static_cast<uint8_t>(Utf8[i + 1]) & 0x3Fu) << 12 |
                 (static_cast<uint8_t>(Utf8[i + 2]) & 0x3Fu) << 6 |
                 (static_cast<uint8_t>(Utf8[i + 3]) & 0x3Fu);
            n = 4;
        }
        cps.push_back(cp);
        i += n;
    }
    // One character outside the range switches the whole text to UTF-16BE; the two encodings are
    // never mixed in one string.
    bool latin1 = true;
    for (const uint32_t cp : cps)
        // Latin-1 letters share their bytes with PDFDocEncoding; the range 0x80..0x9F
        // does not, so it goes the Unicode way.
        if (cp > 0xFF || (cp >= 0x80 && cp < 0xA0))
            latin1 = false;
    std::string out;
    if (latin1) {
        for (const uint32_t cp : cps)
            out += static_cast<char>(cp);
        return out;
    }
    out = "\xFE\xFF";
    auto unit = [&out](uint32_t u) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    };
    for (const uint32_t cp : cps) {
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // Characters above U+FFFF need a surrogate pair. U+1F600 leaves v = 0xF600, which
            // gives D83D and DE00.
            const uint32_t v = cp - 0x10000;
            unit(0xD800 | (v >> 10));
            unit(0xDC00 | (v & 0x3FF));
        } else {
            // A four-byte sequence can decode to as much as 0x1FFFFF, which UTF-16 cannot express.
            unit(cp > 0x10FFFF ? 0xFFFD : cp);
        }
    }
    return out;
}

TRSPDFObject::TRSPDFObject(TRSPDFObjectKind Kind) : fKind(Kind) {}
// Defined here rather than in the header, where the stream type owned by fCache is only declared
// and could not be deleted.
TRSPDFObject::~TRSPDFObject() = default;

TRSPDFObjectPtr TRSPDFObject::Ref(int32_t ObjNumber, int32_t GenNumber) {
    auto o = std::make_unique<TRSPDFObject>(TRSPDFObjectKind::Ref);
    o->IntValue = ObjNumber;
    o->GenerationNumber = GenNumber;
    return o;
}
TRSPDFObjectPtr TRSPDFObject::Boolean(bool Value) {
    auto o = std::make_unique<TRSPDFObject>(TRSPDFObjectKind::Boolean);
    o->IntValue = Value ? 1 : 0;
    return o;
}
TRSPDFObjectPtr TRSPDFObject::Integer(int64_t Value) {
    auto o = std::make_unique<TRSPDFObject>(TRSPDFObjectKind::Integer);
    o->IntValue = Value;
    return o;
}
TRSPDFObjectPtr TRSPDFObject::Real(double Value) {
    auto o = std::make_unique<TRSPDFObject>(TRSPDFObjectKind::Real);
    o->RealValue = Value;
    return o;
}
TRSPDFObjectPtr TRSPDFObject::String(std::string Value) {
    auto o = std::make_unique<TRSPDFObject>(TRSPDFObjectKind::String);
    o->Text = std::move(Value);
    return o;
}
TRSPDFObjectPtr TRSPDFObject::Name(std::string Value) {
    auto o = std::make_unique<TRSPDFObject>(TRSPDFObjectKind::Name);
    o->Text = std::move(Value);
    return o;
}
TRSPDFObjectPtr TRSPDFObject::Array() {
    return std::make_unique<TRSPDFObject>(TRSPDFObjectKind::Array);
}
TRSPDFObjectPtr TRSPDFObject::Dictionary() {
    return std::make_unique<TRSPDFObject>(TRSPDFObjectKind::Dictionary);
}
TRSPDFObjectPtr TRSPDFObject::Stream() {
    auto o = std::make_unique<TRSPDFObject>(TRSPDFObjectKind::Stream);
    // Reserves the place of Length in the dictionary; Write later replaces the value there through
    // Set.
    o->Add("Length", Integer(0));
    return o;
}

void TRSPDFObject::Add(TRSPDFObjectPtr Item) {
    fItems.push_back(std::move(Item));
}

// Keys are not checked for duplicates: a repeated key would be written twice, while Find and Set
// see only the first. Use Set when the key may already exist.
void TRSPDFObject::Add(const std::string& Key, TRSPDFObjectPtr Value) {
    fEntries.emplace_back(Key, std::move(Value));
}

void TRSPDFObject::Insert(size_t At, const std::string& Key, TRSPDFObjectPtr Value) {
    // A position past the end appends, since an iterator beyond end() would be undefined.
    At = std::min(At, fEntries.size());
    fEntries.insert(fEntries.begin() + static_cast<std::ptrdiff_t>(At), {Key, std::move(Value)});
}

void TRSPDFObject::Set(const std::string& Key, TRSPDFObjectPtr Value) {
    for (auto& e : fEntries)
        if (e.first == Key) {
            // The entry keeps its place in the order, but the old value is destroyed, so pointers
            // to it from an earlier Find become invalid.
            e.second = std::move(Value);
            return;
        }
    Add(Key, std::move(Value));
}

TRSPDFObject* TRSPDFObject::Find(const std::string& Key) const {
    for (const auto& e : fEntries)
        if (e.first == Key)
            return e.second.get();
    return nullptr;
}

// Call before FlushToCache: afterwards DataLength counts only the cached bytes, so later additions
// would be missing from Length.
void TRSPDFObject::AddContent(const void* Data, size_t Length) {
    fData.append(static_cast<const char*>(Data), Length);
}

void TRSPDFObject::FlushToCache() {
    if (fCache)
        throw ERSException(SStreamDataAlreadyCached());
    // The file stays in a local until the data is written. If writing throws, fCache is still null
    // and fData is intact.
    auto cache = std::make_unique<TRSTemporaryFileStream>(RSTempFolder() + "rspdf.tmp");
    Put(*cache, fData);
    fCacheLength = static_cast<int64_t>(fData.size());
    fCache = std::move(cache);
    // Swapping with a temporary releases the buffer's memory, which clear() need not do.
    std::string().swap(fData);
}

int64_t TRSPDFObject::DataLength() const {
    return fCache ? fCacheLength : static_cast<int64_t>(fData.size());
}

void TRSPDFObject::Write(TStream& S) {
    Position = S.Position();
    switch (fKind) {
    case TRSPDFObjectKind::Ref:
        Put(S, std::to_string(IntValue) + " " + std::to_string(GenerationNumber) + " R");
        break;
    case TRSPDFObjectKind::Boolean:
        Put(S, IntValue ? "true" : "false");
        break;
    case TRSPDFObjectKind::Integer:
        Put(S, std::to_string(IntValue));
        break;
    case TRSPDFObjectKind::Real:
        Put(S, PDFRealText(RealValue));
        break;
    case TRSPDFObjectKind::String:
        // Bytes from 0x80 up pass unchanged, as UTF-16BE text needs; any of its bytes that equal a
        // parenthesis or backslash are escaped and restored by the reader.
        Put(S, PDFEscapeString(Text));
        break;
    case TRSPDFObjectKind::Name:
        Put(S, PDFNameText(Text));
        break;
    case TRSPDFObjectKind::Array:
        Put(S, "[");
        for (const auto& item : fItems) {
            item->Write(S);
            Put(S, " ");
        }
        Put(S, "]");
        break;
    case TRSPDFObjectKind::Stream:
        // Must precede the dictionary output below, which already contains Length. The count
        // covers the data alone, not the line breaks around it.
        Set("Length", Integer(DataLength()));
        [[fallthrough]];
    case TRSPDFObjectKind::Dictionary:
        Put(S, "<< ");
        for (const auto& e : fEntries) {
            // Keys bypass PDFNameText, so they must already be valid name characters.
            Put(S, "/" + e.first + " ");
            e.second->Write(S);
            Put(S, "\n");
        }
        Put(S, ">>");
        if (fKind == TRSPDFObjectKind::Stream) {
            Put(S, "\nstream\n");
            if (fCache && fCacheLength > 0) {
                // Writing the cache left its position at the end, so it is rewound before copying.
                fCache->SetPosition(0);
                S.CopyFrom(*fCache, fCacheLength);
            } else {
                Put(S, fData);
            }
            Put(S, "\nendstream");
        }
        break;
    }
}

} // namespace rs
