/*
 * Implements a hash table from string keys to polymorphic values, three writers that render it as
 * JSON, XML or an indented listing, and a parser that fills it from JSON or XML text. Entries sit
 * in singly linked chains that own them; a large table also keeps an index and tail pointers,
 * which must change in step with the chains. Writers and parser both recurse between containers
 * and values, telling value kinds apart by dynamic_cast. The parser works on one shared text
 * position and one abort flag, and merges repeated keys into lists, so the getters must expect a
 * list where a key occurred twice.
 */
#include "rsdictionary.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "codepage.h"
#include "rsmessages.h"
#include "rsutils_sys.h"
#include "sysutils.h"

namespace rs {

namespace {

// InitBuckets applies this before it makes the count prime, so a huge requested count does not
// turn into a huge array, and the casts to int32_t there stay in range.
constexpr uint32_t kMaxBuckets = 1u << 22;
// Above this many entries a dictionary keeps a hash index beside its chains, so that large
// texts parse in linear time while the chains keep the enumeration order.
constexpr int32_t kIndexThreshold = 64;

// Bytes outside a to z pass through, including those of multi-byte UTF-8 characters. Folding
// therefore keeps the length of a string and its encoding, but accented letters stay
// case-sensitive.
char UpAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string UpperAscii(std::string_view S) {
    std::string r(S);
    for (char& c : r)
        c = UpAscii(c);
    return r;
}

// Backspace (8) counts as white space here, while vertical tab (11) and form feed (12) do not and
// so end up in tokens and text.
bool IsWhite(char c) {
    return c == 8 || c == 9 || c == 10 || c == 13 || c == 32;
}

// Calls F with each UTF-16 code unit of the UTF-8 text.
template <typename F> void ForEachUTF16Unit(std::string_view S, F&& f) {
    // In pure ASCII text a byte equals its UTF-16 unit, so the conversion and its allocation can
    // be skipped. Both paths must deliver the same units, because the bucket of a key depends on
    // them.
    bool ascii = true;
    for (char c : S)
        if (static_cast<uint8_t>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        for (char c : S)
            f(static_cast<uint16_t>(static_cast<uint8_t>(c)));
        return;
    }
    for (char16_t u : UTF8ToUTF16(S))
        f(static_cast<uint16_t>(u));
}

// Class name of an object for the text forms: "TFoo" for rs::TFoo.
std::string ClassNameOf(const TObject& Obj) {
    // The list type goes under the same name that the structure listing prints for it, not under
    // its C++ name.
    if (dynamic_cast<const TRSDictionaryList*>(&Obj))
        return "TObjectList";
    const char* mangled = typeid(Obj).name();
    int status = 0;
    // With a null output buffer the demangler allocates the result by malloc, so it has to be
    // released with free, which also accepts the null returned on failure.
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && d) ? d : mangled;
    std::free(d);
    // Template arguments may contain "::" themselves, so the search for the last separator starts
    // at the first "<". Thus rs::TBox<std::string> becomes TBox<std::string>.
    const size_t tpl = name.find('<');
    const size_t sep = name.rfind("::", tpl);
    if (sep != std::string::npos)
        name.erase(0, sep + 2);
    return name;
}

const char kHex[] = "0123456789ABCDEF";

// Writes the highest digit first at a fixed width, with leading zeros: V = 0x5F and Digits = 4
// give 005F. Bits above the requested width are dropped.
void AppendHex(std::string& Out, uint32_t V, int Digits) {
    for (int i = Digits - 1; i >= 0; --i)
        Out += kHex[(V >> (4 * i)) & 0xF];
}

// Parses Digits hex digits at S[i]; -1 when they are not all hex.
int64_t ParseHex(std::string_view S, size_t i, size_t Digits) {
    if (i + Digits > S.size())
        return -1;
    // The 64-bit result leaves -1 free as the failure mark for the digit counts used here, at most
    // six.
    int64_t v = 0;
    for (size_t k = 0; k < Digits; ++k) {
        const int h = HexDigitValue(S[i + k]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

// ---------------------------------------------------------------- escaping for the text forms

// JSON string contents: quote, backslash and control characters escaped.
void AppendJSONEscaped(std::string& Out, std::string_view Raw) {
    // Declared outside the if because Raw is pointed at it and is still read by the loop below.
    std::string clean;
    if (!IsValidUTF8(Raw)) {
        clean = SanitizeUTF8(Raw);
        Raw = clean;
    }
    for (char ch : Raw) {
        // The unsigned copy matters: with a signed char, UTF-8 bytes from 0x80 up would be
        // negative and pass the test for control characters below 0x20.
        const uint8_t c = static_cast<uint8_t>(ch);
        switch (c) {
        case '"':
            Out += "\\\"";
            break;
        case '\\':
            Out += "\\\\";
            break;
        case '\b':
            Out += "\\b";
            break;
        case '\f':
            Out += "\\f";
            break;
        case '\n':
            Out += "\\n";
            break;
        case '\r':
            Out += "\\r";
            break;
        case '\t':
            Out += "\\t";
            break;
        default:
            if (c < 0x20) {
                Out += "\\u00";
                AppendHex(Out, c, 2);
            } else {
                Out += ch;
            }
        }
    }
}

// The characters XML 1.0 permits in a document; surrogates, U+FFFE, U+FFFF and most control
// characters fall outside.
bool IsXMLChar(uint32_t cp) {
    return cp == 9 || cp == 10 || cp == 13 || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The first-character set of XML 1.0 names without ":", which XMLNameOf has to escape.
bool IsNameStartChar(uint32_t cp) {
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_' || (cp >= 0xC0 && cp <= 0xD6) ||
           (cp >= 0xD8 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0x2FF) || (cp >= 0x370 && cp <= 0x37D) ||
           (cp >= 0x37F && cp <= 0x1FFF) || (cp >= 0x200C && cp <= 0x200D) ||
           (cp >= 0x2070 && cp <= 0x218F) || (cp >= 0x2C00 && cp <= 0x2FEF) ||
           (cp >= 0x3001 && cp <= 0xD7FF) || (cp >= 0xF900 && cp <= 0xFDCF) ||
           (cp >= 0xFDF0 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0xEFFFF);
}

bool IsNameChar(uint32_t cp) {
    return IsNameStartChar(cp) || cp == '-' || cp == '.' || (cp >= '0' && cp <= '9') || cp == 0xB7 ||
           (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x203F && cp <= 0x2040);
}

// An element name for Key: characters a name cannot hold (":" included, so no namespace
// prefix appears) as _xHHHH_ or _xHHHHHH_; "_x" as _x005F_x; the empty key as _x_.
std::string XMLNameOf(std::string_view Key) {
    if (Key.empty())
        return "_x_";
    std::string clean;
    if (!IsValidUTF8(Key)) {
        clean = SanitizeUTF8(Key);
        Key = clean;
    }
    std::string out;
    size_t i = 0;
    bool first = true;
    while (i < Key.size()) {
        const size_t start = i;
        const uint32_t cp = NextUTF8CodePoint(Key, i);
        // An underscore before "x" would look like the start of an escape on reading. The key
        // _x0041_ is therefore written as _x005F_x0041_ and decodes to itself; written plainly it
        // would come back as "A".
        const bool escapeUnderscore = cp == '_' && i < Key.size() && Key[i] == 'x';
        // Digits, "-" and "." are fine inside a name but not at its front, so the key 1a becomes
        // _x0031_a while a1 stays as it is.
        if (!escapeUnderscore && (first ? IsNameStartChar(cp) : IsNameChar(cp))) {
            out.append(Key.substr(start, i - start));
        } else {
            out += "_x";
            // Six digits are used above U+FFFF, so U+1F600 becomes _x01F600_. DecodeXMLName tries
            // exactly these two widths.
            AppendHex(out, cp, cp > 0xFFFF ? 6 : 4);
            out += '_';
        }
        first = false;
    }
    return out;
}

// Reverses XMLNameOf; other names pass unchanged.
std::string DecodeXMLName(std::string_view Name) {
    if (Name == "_x_")
        return {};
    if (Name.find("_x") == std::string_view::npos)
        return std::string(Name);
    std::string out;
    size_t i = 0;
    while (i < Name.size()) {
        if (Name[i] == '_' && i + 1 < Name.size() && Name[i + 1] == 'x') {
            // The closing underscore decides the width. For _x01F600_ the four-digit try reads
            // 01F6 but finds "0" where "_" must stand, and the six-digit try then fits. Surrogates
            // and values above 0x10FFFF are refused, so such a name stays as written.
            for (size_t digits : {size_t(4), size_t(6)}) {
                const int64_t v = ParseHex(Name, i + 2, digits);
                if (v >= 0 && i + 2 + digits < Name.size() && Name[i + 2 + digits] == '_' && v <= 0x10FFFF &&
                    !(v >= 0xD800 && v <= 0xDFFF)) {
                    AppendUTF8(out, static_cast<char32_t>(v));
                    // Steps over "_x", the digits and the closing "_".
                    i += 3 + digits;
                    // Leaves both the digit loop and the test around it, past the line that copies
                    // a byte literally.
                    goto next;
                }
            }
        }
        out += Name[i++];
    next:;
    }
    return out;
}

// XML character data: markup characters and the white space the reader would trim or
// normalise as references; characters XML cannot carry as U+FFFD.
void AppendXMLText(std::string& Out, std::string_view Raw) {
    std::string clean;
    if (!IsValidUTF8(Raw)) {
        clean = SanitizeUTF8(Raw);
        Raw = clean;
    }
    // The reader trims text before it decodes references, so spaces at either end must be written
    // as references to survive: " a b " becomes &#32;a b&#32;. In a text of spaces alone, lead
    // reaches the end and each space is written that way.
    size_t lead = 0;
    while (lead < Raw.size() && Raw[lead] == ' ')
        ++lead;
    size_t trail = Raw.size();
    while (trail > lead && Raw[trail - 1] == ' ')
        --trail;
    size_t i = 0;
    while (i < Raw.size()) {
        const size_t start = i;
        const uint32_t cp = NextUTF8CodePoint(Raw, i);
        if (cp == '&')
            Out += "&amp;";
        else if (cp == '<')
            Out += "&lt;";
        else if (cp == '>')
            Out += "&gt;";
        else if (cp == 9 || cp == 10 || cp == 13 || (cp == ' ' && (start < lead || start >= trail))) {
            Out += "&#";
            Out += std::to_string(cp);
            Out += ';';
        } else if (!IsXMLChar(cp))
            Out += "\xEF\xBF\xBD";
        else
            Out.append(Raw.substr(start, i - start));
    }
}

// Replaces the predefined entities and numeric character references; anything else that
// starts with "&" stays as written.
std::string DecodeXMLEntities(std::string_view S) {
    if (S.find('&') == std::string_view::npos)
        return std::string(S);
    std::string out;
    out.reserve(S.size());
    size_t i = 0;
    while (i < S.size()) {
        if (S[i] == '&') {
            const size_t semi = S.find(';', i + 1);
            // A semicolon further than 12 bytes from the ampersand does not close a reference, so
            // a stray "&" in running text is kept as a character.
            if (semi != std::string_view::npos && semi - i <= 12) {
                const std::string_view ent = S.substr(i + 1, semi - i - 1);
                static const struct {
                    std::string_view name;
                    char ch;
                } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
                bool done = false;
                for (const auto& n : kNamed)
                    if (ent == n.name) {
                        out += n.ch;
                        done = true;
                        break;
                    }
                if (!done && ent.size() >= 2 && ent[0] == '#') {
                    int64_t v = -1;
                    if (ent[1] == 'x' || ent[1] == 'X') {
                        // Leaves room for "#x" and up to six hex digits, enough for 10FFFF; the
                        // decimal form below takes up to seven digits.
                        if (ent.size() > 2 && ent.size() <= 8)
                            v = ParseHex(ent, 2, ent.size() - 2);
                    } else if (ent.size() <= 8) {
                        v = 0;
                        for (size_t k = 1; k < ent.size() && v >= 0; ++k)
                            v = (ent[k] >= '0' && ent[k] <= '9') ? v * 10 + (ent[k] - '0') : -1;
                    }
                    // Zero, surrogates and values past 0x10FFFF leave done false, so the reference
                    // is copied as text.
                    if (v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                        AppendUTF8(out, static_cast<char32_t>(v));
                        done = true;
                    }
                }
                if (done) {
                    // Continues behind the semicolon, so decoded output is not scanned again:
                    // &amp;lt; yields the text &lt; and not "<".
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += S[i++];
    }
    return out;
}

// ---------------------------------------------------------------- dumping

void DumpValueJSON(const TObject& V, std::string& Out);
void DumpValueXML(const TObject& V, std::string& Out);
void DumpValueStructure(const TObject& V, std::string& Out, int Indent);

// Nested dictionaries come back here through DumpValueJSON, so entries whose keys
// IsSecretDictionaryKey matches are left out at each level. A dump therefore need not hold
// everything the dictionary does.
void DumpDictJSON(const TRSDictionary& D, std::string& Out) {
    Out += '{';
    bool first = true;
    TRSStrStrEnumerator e;
    while (D.GetNext(e)) {
        if (IsSecretDictionaryKey(e.item->key))
            continue;
        // The flag tracks what was written, not the position: if the first entry is skipped, the
        // next one still gets no comma in front.
        if (!first)
            Out += ',';
        first = false;
        Out += '"';
        AppendJSONEscaped(Out, e.item->key);
        Out += "\":";
        DumpValueJSON(*e.item->value, Out);
    }
    Out += '}';
}

// Tests the concrete type and recurses for containers. The caller dereferences the stored pointer,
// so an entry must hold a value by the time it is dumped.
void DumpValueJSON(const TObject& V, std::string& Out) {
    if (auto* s = dynamic_cast<const TRSDictionaryValueWideString*>(&V)) {
        Out += '"';
        AppendJSONEscaped(Out, s->value);
        Out += '"';
    } else if (auto* i = dynamic_cast<const TRSDictionaryValueInteger*>(&V)) {
        Out += std::to_string(i->value);
    } else if (auto* d = dynamic_cast<const TRSDictionaryValueDouble*>(&V)) {
        // JSON has no NaN or infinities: those travel as strings, which GetDouble reads back.
        if (std::isfinite(d->value))
            Out += FloatToStrDotW(d->value);
        else
            Out += '"' + FloatToStrDotW(d->value) + '"';
    } else if (auto* b = dynamic_cast<const TRSDictionaryValueBoolean*>(&V)) {
        Out += b->value ? "true" : "false";
    } else if (auto* dict = dynamic_cast<const TRSDictionary*>(&V)) {
        DumpDictJSON(*dict, Out);
    } else if (auto* list = dynamic_cast<const TRSDictionaryList*>(&V)) {
        Out += '[';
        for (int32_t k = 0; k < list->Count(); ++k) {
            if (k)
                Out += ',';
            DumpValueJSON(*list->Items(k), Out);
        }
        Out += ']';
    } else {
        Out += "null"; // other objects have no JSON form (the reader gives 0 for either)
    }
}

// Entries become sibling elements with no root element around them. Keys with characters a name
// cannot hold are encoded, so "#text" appears as the element _x0023_text.
void DumpDictXML(const TRSDictionary& D, std::string& Out) {
    TRSStrStrEnumerator e;
    while (D.GetNext(e)) {
        if (IsSecretDictionaryKey(e.item->key))
            continue;
        const std::string name = XMLNameOf(e.item->key);
        Out += '<';
        Out += name;
        Out += '>';
        DumpValueXML(*e.item->value, Out);
        Out += "</";
        Out += name;
        Out += '>';
    }
}

void DumpValueXML(const TObject& V, std::string& Out) {
    if (auto* s = dynamic_cast<const TRSDictionaryValueWideString*>(&V)) {
        AppendXMLText(Out, s->value);
    } else if (auto* i = dynamic_cast<const TRSDictionaryValueInteger*>(&V)) {
        Out += std::to_string(i->value);
    } else if (auto* d = dynamic_cast<const TRSDictionaryValueDouble*>(&V)) {
        Out += FloatToStrDotW(d->value);
    } else if (auto* b = dynamic_cast<const TRSDictionaryValueBoolean*>(&V)) {
        Out += b->value ? "true" : "false";
    } else if (auto* dict = dynamic_cast<const TRSDictionary*>(&V)) {
        DumpDictXML(*dict, Out);
    } else if (auto* list = dynamic_cast<const TRSDictionaryList*>(&V)) {
        // Items follow one another inside the single element of their key, without separators: a
        // list of the integers 1 and 2 gives the content 12.
        for (TObject* item : *list)
            DumpValueXML(*item, Out);
    } else {
        AppendXMLText(Out, ClassNameOf(V));
    }
}

// Indent is cast to an unsigned size, so it must not be negative. The dump starts at 0 and adds 2
// per level.
void StructureLine(std::string& Out, int Indent, std::string_view Text) {
    Out.append(static_cast<size_t>(Indent), ' ');
    Out += Text;
    Out += "\r\n";
}

// A key gets its own line and its value starts on the next, two columns further in. The outermost
// dictionary has no "TRSDictionary(" line, since that is written by DumpValueStructure for nested
// ones.
void DumpDictStructure(const TRSDictionary& D, std::string& Out, int Indent) {
    TRSStrStrEnumerator e;
    while (D.GetNext(e)) {
        if (IsSecretDictionaryKey(e.item->key))
            continue;
        std::string line = "\"";
        AppendJSONEscaped(line, e.item->key);
        line += "\":";
        StructureLine(Out, Indent, line);
        DumpValueStructure(*e.item->value, Out, Indent + 2);
    }
}

void DumpValueStructure(const TObject& V, std::string& Out, int Indent) {
    if (auto* s = dynamic_cast<const TRSDictionaryValueWideString*>(&V)) {
        std::string line = "TRSDictionaryValueWideString(\"";
        AppendJSONEscaped(line, s->value);
        line += "\")";
        StructureLine(Out, Indent, line);
    } else if (auto* i = dynamic_cast<const TRSDictionaryValueInteger*>(&V)) {
        StructureLine(Out, Indent, "TRSDictionaryValueInteger(" + std::to_string(i->value) + ")");
    } else if (auto* d = dynamic_cast<const TRSDictionaryValueDouble*>(&V)) {
        StructureLine(Out, Indent, "TRSDictionaryValueDouble(" + FloatToStrDotW(d->value) + ")");
    } else if (auto* b = dynamic_cast<const TRSDictionaryValueBoolean*>(&V)) {
        StructureLine(Out, Indent,
                      b->value ? "TRSDictionaryValueBoolean(true)" : "TRSDictionaryValueBoolean(false)");
    } else if (auto* dict = dynamic_cast<const TRSDictionary*>(&V)) {
        StructureLine(Out, Indent, "TRSDictionary(");
        DumpDictStructure(*dict, Out, Indent + 2);
        StructureLine(Out, Indent, ")");
    } else if (auto* list = dynamic_cast<const TRSDictionaryList*>(&V)) {
        StructureLine(Out, Indent, "TObjectList(");
        for (TObject* item : *list)
            DumpValueStructure(*item, Out, Indent + 2);
        StructureLine(Out, Indent, ")");
    } else {
        StructureLine(Out, Indent, "Unknown(" + ClassNameOf(V) + ")");
    }
}

// Makes a deep copy: lists and dictionaries are rebuilt from cloned items, so the copy shares no
// value with the source. An object of another type raises an exception, and the parts copied so
// far are released by their owners.
std::unique_ptr<TObject> CloneValue(const TObject& V) {
    if (auto* s = dynamic_cast<const TRSDictionaryValueWideString*>(&V))
        return std::make_unique<TRSDictionaryValueWideString>(s->value);
    if (auto* i = dynamic_cast<const TRSDictionaryValueInteger*>(&V))
        return std::make_unique<TRSDictionaryValueInteger>(i->value);
    if (auto* d = dynamic_cast<const TRSDictionaryValueDouble*>(&V))
        return std::make_unique<TRSDictionaryValueDouble>(d->value);
    if (auto* b = dynamic_cast<const TRSDictionaryValueBoolean*>(&V))
        return std::make_unique<TRSDictionaryValueBoolean>(b->value);
    if (auto* list = dynamic_cast<const TRSDictionaryList*>(&V)) {
        auto copy = std::make_unique<TRSDictionaryList>();
        for (TObject* item : *list)
            copy->Add(CloneValue(*item));
        return copy;
    }
    if (auto* dict = dynamic_cast<const TRSDictionary*>(&V)) {
        // Assign copies the case rule and the entries but neither bucket count nor hash function,
        // so these are handed over here. With both equal, the keys fall into the same chains and
        // the copy enumerates in the same order.
        auto copy =
            std::make_unique<TRSDictionary>(dict->BucketCount(), dict->HashFunction(), dict->CaseSensitive());
        copy->Assign(*dict);
        return copy;
    }
    throw ERSException(SCannotCloneObject(ClassNameOf(V)));
}

} // namespace

// =========================================================================== hashes

uint32_t RSDefaultStrHash(std::string_view Key, uint32_t Buckets) {
    // Works on UTF-16 units, so a character beyond ASCII counts by its code unit and not by its
    // UTF-8 bytes. For "AB", h goes from 0x41 to 0x410 + 0x42 = 1106, and with 103 buckets the
    // result is 76.
    uint32_t h = 0;
    ForEachUTF16Unit(Key, [&](uint16_t c) {
        h = (h << 4) + c;
        // The top four bits are folded back into the low byte and cleared, so the next shift by
        // four pushes no set bit out of the word.
        const uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h = (h ^ (g >> 24)) & ~g;
    });
    // A bucket count of zero gives 0 instead of a division by zero.
    return Buckets ? h % Buckets : 0;
}

// Uses the multiply and shift steps of MurmurHash2, but the length mixed into the seed counts
// UTF-16 units, not bytes. Its values are therefore not interchangeable with those of a byte-wise
// implementation.
uint32_t MurmurHashWide(std::u16string_view Text, uint32_t Seed) {
    constexpr uint32_t m = 0x5BD1E995u;
    uint32_t len = static_cast<uint32_t>(Text.size());
    uint32_t h = Seed ^ len;
    size_t i = 0;
    auto unit = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint16_t>(Text[k])); };
    while (len >= 4) {
        uint32_t k = unit(i) | (unit(i + 1) << 16);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h = (h * m) ^ k;
        i += 4;
        len -= 4;
    }
    // The three tests cascade: with three units left all of them apply, with one left only the
    // last, and with none the hash goes straight to the final mixing.
    if (len == 3)
        h ^= unit(i + 2) << 16;
    if (len >= 2)
        h ^= unit(i + 1) << 8;
    if (len >= 1)
        h = (h ^ unit(i)) * m;
    // Final mixing, which spreads the influence of the last units over the whole word.
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

// Goes through UTF-16, so a text hashes alike in either form.
uint32_t MurmurHashWide(std::string_view Text, uint32_t Seed) {
    return MurmurHashWide(UTF8ToUTF16(Text), Seed);
}

// Looks for the word anywhere in the key, without regard to ASCII case, so "UserPasswordHash"
// matches as well. The three dump writers use this to decide which entries to leave out.
bool IsSecretDictionaryKey(std::string_view Key) {
    // Must stay in upper case, because the key characters are folded up before the comparison.
    static constexpr std::string_view kWord = "PASSWORD";
    if (Key.size() < kWord.size())
        return false;
    for (size_t i = 0; i + kWord.size() <= Key.size(); ++i) {
        size_t k = 0;
        while (k < kWord.size() && UpAscii(Key[i + k]) == kWord[k])
            ++k;
        if (k == kWord.size())
            return true;
    }
    return false;
}

// =========================================================================== TRSDictionary

TRSDictionary::TRSDictionary(uint32_t Buckets, bool CaseSensitive)
    : TRSDictionary(Buckets, &RSDefaultStrHash, CaseSensitive) {}

// Allocates nothing: the buckets are created by the first Put. A null hash function is replaced by
// the default, so later calls need no test.
TRSDictionary::TRSDictionary(uint32_t Buckets, TRSStrHashFunction HashFunction, bool CaseSensitive)
    : m_bucketCount(Buckets), m_hashFunction(HashFunction ? HashFunction : &RSDefaultStrHash),
      m_caseSensitive(CaseSensitive) {}

// Clear takes the chains apart in a loop; leaving them to the member destructors would recurse
// once per entry.
TRSDictionary::~TRSDictionary() {
    Clear();
}

void TRSDictionary::InitBuckets() {
    if (m_initDone)
        return;
    // A prime count is kept, such as the 103 the parser asks for; other counts go through
    // NextPrime.
    uint32_t n = std::min(m_bucketCount, kMaxBuckets);
    const bool prime = n == 2 || (n > 2 && (n % 2) == 1 && IsOddPrime(static_cast<int32_t>(n)));
    if (!prime)
        n = static_cast<uint32_t>(NextPrime(static_cast<int32_t>(n)));
    // The stored count must equal the array length from here on, as hashing, Clear and enumeration
    // use it as the bound.
    m_bucketCount = n;
    m_buckets = std::make_unique<std::unique_ptr<TRSDictionaryBucket>[]>(n);
    m_initDone = true;
}

// The bucket array stays allocated, so the table can be filled again at once. Pointers and
// enumerators into the old entries become invalid.
void TRSDictionary::Clear() {
    if (!m_initDone)
        return;
    // Index and tails hold plain pointers to the entries, so they go before the entries do.
    // Without an index, Put starts on the chains again and rebuilds it when the threshold is
    // passed once more.
    m_index.reset();
    m_tails.reset();
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
        // Unlink one entry at a time so long chains do not recurse.
        std::unique_ptr<TRSDictionaryBucket> p = std::move(m_buckets[b]);
        while (p)
            p = std::move(p->next);
    }
    m_count = 0;
}

// The form of a key used for hashing and in the index. It must agree with SameKey: two keys that
// compare equal there have to fold to the same string, or the chains and the index would give
// different answers.
std::string TRSDictionary::FoldKey(std::string_view Key) const {
    return m_caseSensitive ? std::string(Key) : UpperAscii(Key);
}

// The second modulo keeps the result within the array even if a supplied hash function ignores its
// bucket argument. InitBuckets must have run, so that the count is not zero.
uint32_t TRSDictionary::BucketOfFolded(std::string_view Folded) const {
    return m_hashFunction(Folded, m_bucketCount) % m_bucketCount;
}

// Compares in place without building folded copies. The length test is valid because ASCII folding
// does not change a length.
bool TRSDictionary::SameKey(std::string_view A, std::string_view B) const {
    if (A.size() != B.size())
        return false;
    if (m_caseSensitive)
        return A == B;
    for (size_t i = 0; i < A.size(); ++i)
        if (UpAscii(A[i]) != UpAscii(B[i]))
            return false;
    return true;
}

// Uses the index when there is one and walks the chain otherwise. Before the first Put there is no
// bucket array, hence the early exit.
TRSDictionaryBucket* TRSDictionary::Find(std::string_view Key) const {
    if (!m_initDone)
        return nullptr;
    const std::string folded = FoldKey(Key);
    if (m_index) {
        auto it = m_index->find(folded);
        return it == m_index->end() ? nullptr : it->second;
    }
    for (TRSDictionaryBucket* p = m_buckets[BucketOfFolded(folded)].get(); p; p = p->next.get())
        if (SameKey(p->key, Key))
            return p;
    return nullptr;
}

void TRSDictionary::BuildIndex() {
    m_index = std::make_unique<std::unordered_map<std::string, TRSDictionaryBucket*>>();
    m_index->reserve(static_cast<size_t>(m_count) * 2);
    // Slots start as null, which Put reads as an empty bucket.
    m_tails = std::make_unique<TRSDictionaryBucket*[]>(m_bucketCount);
    for (uint32_t b = 0; b < m_bucketCount; ++b)
        for (TRSDictionaryBucket* p = m_buckets[b].get(); p; p = p->next.get()) {
            // The plain pointers stay valid while other entries come and go, because relinking
            // moves owning pointers and not the entries themselves.
            m_index->emplace(FoldKey(p->key), p);
            // Overwritten on the way down the chain, so the last entry is what remains.
            m_tails[b] = p;
        }
}

// Replaces the value if the key exists, keeping the entry's place and its original spelling:
// putting "NAME" over "name" still enumerates "name". A new key goes to the end of its chain on
// both paths, so the index does not affect the enumeration order.
TRSDictionaryBucket* TRSDictionary::Put(std::string_view Key, std::unique_ptr<TObject> Value) {
    InitBuckets();
    std::string folded = FoldKey(Key);
    const uint32_t b = BucketOfFolded(folded);
    if (m_index) {
        auto it = m_index->find(folded);
        if (it != m_index->end()) {
            it->second->value = std::move(Value);
            return it->second;
        }
        auto node = std::make_unique<TRSDictionaryBucket>();
        node->key = std::string(Key);
        node->value = std::move(Value);
        // Taken before the node is moved into the chain; the tail slot and the index both need it
        // afterwards.
        TRSDictionaryBucket* raw = node.get();
        if (m_tails[b])
            m_tails[b]->next = std::move(node);
        else
            m_buckets[b] = std::move(node);
        m_tails[b] = raw;
        m_index->emplace(std::move(folded), raw);
        ++m_count;
        return raw;
    }
    // Points at the owning pointer and not at the entry, so at the end of the walk it is the empty
    // slot to fill, whether that is the bucket head or the last next.
    std::unique_ptr<TRSDictionaryBucket>* link = &m_buckets[b];
    while (*link) {
        if (SameKey((*link)->key, Key)) {
            (*link)->value = std::move(Value);
            return link->get();
        }
        link = &(*link)->next;
    }
    *link = std::make_unique<TRSDictionaryBucket>();
    (*link)->key = std::string(Key);
    (*link)->value = std::move(Value);
    TRSDictionaryBucket* raw = link->get();
    // The 65th entry triggers the index. This line is reached only while there is none, and
    // removing entries later does not drop it again; Clear does.
    if (++m_count > kIndexThreshold)
        BuildIndex();
    return raw;
}

// Replaces an existing value, unlike AddMerged, which collects values under one key.
void TRSDictionary::Insert(std::string_view Key, std::unique_ptr<TObject> Value) {
    Put(Key, std::move(Value));
}
void TRSDictionary::Insert(std::string_view Key, std::string Value) {
    Put(Key, std::make_unique<TRSDictionaryValueWideString>(std::move(Value)));
}
void TRSDictionary::Insert(std::string_view Key, int32_t Value) {
    Put(Key, std::make_unique<TRSDictionaryValueInteger>(Value));
}
void TRSDictionary::Insert(std::string_view Key, double Value) {
    Put(Key, std::make_unique<TRSDictionaryValueDouble>(Value));
}
void TRSDictionary::Insert(std::string_view Key, bool Value) {
    Put(Key, std::make_unique<TRSDictionaryValueBoolean>(Value));
}

// Parsed text goes through here so that repeated keys lose nothing: {"a":1,"a":2,"a":3} gives one
// entry with the list 1, 2, 3. If the first value is itself a list, later values are appended to
// it.
void TRSDictionary::AddMerged(std::string_view Key, std::unique_ptr<TObject> Value) {
    TRSDictionaryBucket* e = Find(Key);
    if (!e) {
        Put(Key, std::move(Value));
        return;
    }
    if (auto* list = dynamic_cast<TRSDictionaryList*>(e->value.get())) {
        list->Add(std::move(Value));
        return;
    }
    // The second value under a key: the entry is taken out and a list of the old and the
    // new value goes in under the key as now spelled (at the tail of its chain, which the
    // enumeration order of written texts shows).
    auto list = std::make_unique<TRSDictionaryList>();
    // The old value has to be taken out before Put, which would otherwise destroy it when it
    // replaces the entry's value.
    list->Add(Extract(Key));
    list->Add(std::move(Value));
    Put(Key, std::move(list));
}

// This level is searched before the nested ones, then the search goes depth first in enumeration
// order and the first hit wins. Dictionaries that are direct items of a list are searched, but a
// list within a list is not entered.
TRSDictionaryBucket* TRSDictionary::FindRecursive(std::string_view Key) const {
    if (TRSDictionaryBucket* e = Find(Key))
        return e;
    TRSStrStrEnumerator it;
    while (GetNext(it)) {
        TObject* v = it.item->value.get();
        if (auto* d = dynamic_cast<const TRSDictionary*>(v)) {
            if (TRSDictionaryBucket* e = d->FindRecursive(Key))
                return e;
        } else if (auto* list = dynamic_cast<const TRSDictionaryList*>(v)) {
            for (TObject* item : *list)
                if (auto* ld = dynamic_cast<const TRSDictionary*>(item))
                    if (TRSDictionaryBucket* e = ld->FindRecursive(Key))
                        return e;
        }
    }
    return nullptr;
}

// The returned object still belongs to the dictionary, so the pointer is good until the entry is
// replaced, extracted or cleared. Silent turns a missing key into null instead of an exception.
TObject* TRSDictionary::Get(std::string_view Key, bool Silent, bool Recursive) const {
    TRSDictionaryBucket* e = Recursive ? FindRecursive(Key) : Find(Key);
    if (e)
        return e->value.get();
    if (Silent)
        return nullptr;
    throw ERSException(SKeyNotFound(Key));
}

// Judges by the value, so an entry that holds a null value counts as absent.
bool TRSDictionary::HasKey(std::string_view Key, bool Recursive) const {
    return Get(Key, true, Recursive) != nullptr;
}

TObject* TRSDictionary::Require(std::string_view Key, bool Recursive) const {
    return Get(Key, false, Recursive);
}

std::string TRSDictionary::GetString(std::string_view Key, bool Recursive) const {
    TObject* v = Require(Key, Recursive);
    if (auto* s = dynamic_cast<TRSDictionaryValueWideString*>(v))
        return s->value;
    if (auto* i = dynamic_cast<TRSDictionaryValueInteger*>(v))
        return std::to_string(i->value);
    if (auto* d = dynamic_cast<TRSDictionaryValueDouble*>(v))
        return FloatToStrDotW(d->value);
    // XML text sits two levels down: <a>hi</a> is stored as a, then "#content", then "#text". The
    // recursive search for "#text" finds it, so asking for "a" gives "hi". An element without text
    // raises the missing-key error.
    if (auto* dict = dynamic_cast<TRSDictionary*>(v))
        return dict->GetString("#text", true);
    throw EInvalidCast();
}

int32_t TRSDictionary::GetInteger(std::string_view Key, bool Recursive) const {
    TObject* v = Require(Key, Recursive);
    if (auto* i = dynamic_cast<TRSDictionaryValueInteger*>(v))
        return i->value;
    // The open bounds allow for truncation: 2147483647.9 still becomes 2147483647. The negated
    // condition also catches NaN, for which both comparisons are false.
    if (auto* d = dynamic_cast<TRSDictionaryValueDouble*>(v)) {
        // Truncated toward zero; values outside the Integer range cannot be represented.
        if (!(d->value > -2147483649.0 && d->value < 2147483648.0))
            throw EConvertError(SInvalidInteger(FloatToStrDotW(d->value)));
        return static_cast<int32_t>(d->value);
    }
    if (auto* s = dynamic_cast<TRSDictionaryValueWideString*>(v))
        return StrToInt(s->value);
    if (auto* dict = dynamic_cast<TRSDictionary*>(v))
        return dict->GetInteger("#text", true);
    throw ERSException(SNotIntegerValue());
}

double TRSDictionary::GetDouble(std::string_view Key, bool Recursive) const {
    TObject* v = Require(Key, Recursive);
    if (auto* d = dynamic_cast<TRSDictionaryValueDouble*>(v))
        return d->value;
    if (auto* i = dynamic_cast<TRSDictionaryValueInteger*>(v))
        return i->value;
    // Text that is not a number reads as 0.0 and raises nothing, so a caller cannot tell it from a
    // real zero.
    if (auto* s = dynamic_cast<TRSDictionaryValueWideString*>(v))
        return StrToFloatDef(s->value, 0.0);
    if (auto* dict = dynamic_cast<TRSDictionary*>(v))
        return dict->GetDouble("#text", true);
    throw EInvalidCast();
}

bool TRSDictionary::GetBoolean(std::string_view Key, bool Recursive) const {
    TObject* v = Require(Key, Recursive);
    if (auto* b = dynamic_cast<TRSDictionaryValueBoolean*>(v))
        return b->value;
    if (auto* i = dynamic_cast<TRSDictionaryValueInteger*>(v))
        return i->value != 0;
    if (auto* d = dynamic_cast<TRSDictionaryValueDouble*>(v))
        return d->value != 0.0;
    // Just the exact lower-case text counts as true; "True" and "1" are false.
    if (auto* s = dynamic_cast<TRSDictionaryValueWideString*>(v))
        return s->value == "true";
    if (auto* dict = dynamic_cast<TRSDictionary*>(v))
        return dict->GetBoolean("#text", true);
    throw EInvalidCast();
}

// A key that occurred twice in a parsed text holds a list, so this raises a cast error for it and
// GetList must be used.
TRSDictionary* TRSDictionary::GetDictionary(std::string_view Key, bool Recursive) const {
    if (auto* d = dynamic_cast<TRSDictionary*>(Require(Key, Recursive)))
        return d;
    throw EInvalidCast();
}

// A single value is not wrapped, so a key that occurred once with a plain value raises a cast
// error here.
TRSDictionaryList* TRSDictionary::GetList(std::string_view Key, bool Recursive) const {
    if (auto* l = dynamic_cast<TRSDictionaryList*>(Require(Key, Recursive)))
        return l;
    throw EInvalidCast();
}

// Removes the entry and passes its value to the caller; null when the key is absent. Other entries
// keep their order.
std::unique_ptr<TObject> TRSDictionary::Extract(std::string_view Key) {
    if (!m_initDone)
        return nullptr;
    const std::string folded = FoldKey(Key);
    const uint32_t b = BucketOfFolded(folded);
    TRSDictionaryBucket* target = nullptr;
    if (m_index) {
        auto it = m_index->find(folded);
        if (it == m_index->end())
            return nullptr;
        target = it->second;
        m_index->erase(it);
    }
    TRSDictionaryBucket* prev = nullptr;
    std::unique_ptr<TRSDictionaryBucket>* link = &m_buckets[b];
    while (*link) {
        // With an index the entry is already known and is matched by address. The chain is walked
        // all the same, because its predecessor's link has to be changed.
        if (target ? link->get() == target : SameKey((*link)->key, Key)) {
            std::unique_ptr<TRSDictionaryBucket> gone = std::move(*link);
            *link = std::move(gone->next);
            // When the last entry goes, the tail moves back to its predecessor, or to null if the
            // chain is now empty. A stale tail would make Put append to a destroyed entry.
            if (m_tails && m_tails[b] == gone.get())
                m_tails[b] = prev;
            --m_count;
            return std::move(gone->value);
        }
        prev = link->get();
        link = &(*link)->next;
    }
    return nullptr;
}

bool TRSDictionary::Erase(std::string_view Key) {
    // The count is compared because a null from Extract could also be the value of an entry that
    // was there.
    const int32_t before = m_count;
    Extract(Key);
    return m_count != before;
}

// The enumerator holds a bucket number and an entry. A fresh one starts the walk, and at the end
// it is reset, so reusing it starts over. The entry it stands on must still exist at the next
// call.
bool TRSDictionary::GetNext(TRSStrStrEnumerator& Current) const {
    if (!m_initDone) {
        Current = TRSStrStrEnumerator{};
        return false;
    }
    if (Current.item && Current.item->next) {
        Current.item = Current.item->next.get();
        return true;
    }
    // Once a chain is finished the search resumes in the following bucket; without a current entry
    // it begins at the stored bucket itself.
    for (uint32_t b = Current.item ? Current.bucket + 1 : Current.bucket; b < m_bucketCount; ++b)
        if (m_buckets[b]) {
            Current.bucket = b;
            Current.item = m_buckets[b].get();
            return true;
        }
    Current = TRSStrStrEnumerator{};
    return false;
}

void TRSDictionary::Assign(const TRSDictionary& Source) {
    // Clear would otherwise empty the source before it is read.
    if (&Source == this)
        return;
    Clear();
    if (Source.IsEmpty())
        return;
    // Must precede the Put calls, as it decides how keys are folded. An empty source returns
    // earlier and leaves the case rule of the target alone. Bucket count and hash function stay
    // those of the target, so the order can differ from the source.
    m_caseSensitive = Source.m_caseSensitive;
    TRSStrStrEnumerator e;
    while (Source.GetNext(e))
        Put(e.item->key, CloneValue(*e.item->value));
}

std::string TRSDictionary::Dump(TRSDictionaryParserLang DumpType) const {
    std::string out;
    switch (DumpType) {
    case TRSDictionaryParserLang::rsplJSON:
        DumpDictJSON(*this, out);
        break;
    case TRSDictionaryParserLang::rsplXML:
        DumpDictXML(*this, out);
        break;
    case TRSDictionaryParserLang::rsplStructure:
        DumpDictStructure(*this, out, 0);
        break;
    }
    return out;
}

// Adds to what the dictionary already holds; nothing is cleared first. On false, entries read
// before the failure remain.
bool TRSDictionary::Parse(std::string_view Text) {
    TRSDictionaryParser p{std::string(Text)};
    p.Parse(*this);
    return !p.Aborted();
}

// =========================================================================== TRSDictionaryParser

TRSDictionaryParser::TRSDictionaryParser(std::string Text) : m_text(std::move(Text)) {
    // Text is UTF-8; malformed sequences become U+FFFD here, so keys and values that were
    // read are always well-formed and write out as they were read.
    if (!IsValidUTF8(m_text))
        m_text = SanitizeUTF8(m_text);
    // The first character that is not white space selects the language. Empty text yields a space
    // here and aborts, after which Parse leaves its target untouched.
    const char c = PeekChar();
    if (c == '{')
        m_lang = TRSDictionaryParserLang::rsplJSON;
    else if (c == '<')
        m_lang = TRSDictionaryParserLang::rsplXML;
    else
        Abort();
}

void TRSDictionaryParser::SkipSpace() {
    while (m_textPos < m_text.size() && IsWhite(m_text[m_textPos]))
        ++m_textPos;
}

// White space is skipped first, so a returned space can only mean the end of the text. Callers can
// compare with the character they expect and need no separate end test.
char TRSDictionaryParser::NextChar() {
    SkipSpace();
    if (AtEnd())
        return ' ';
    return m_text[m_textPos++];
}

char TRSDictionaryParser::PeekChar() {
    // Restores the position in front of the skipped white space, so peeking does not swallow
    // blanks that belong to XML text.
    const size_t keep = m_textPos;
    const char c = NextChar();
    m_textPos = keep;
    return c;
}

std::string TRSDictionaryParser::ReadToken() {
    SkipSpace();
    // The set depends on the language: ":" ends a token in JSON but is part of a name in XML. The
    // result may be empty, in which case the caller notices at the next character it expects.
    const std::string_view specials = m_lang == TRSDictionaryParserLang::rsplXML
                                          ? std::string_view("\"'/<=>?")
                                          : std::string_view("\",:[]{}");
    const size_t start = m_textPos;
    while (m_textPos < m_text.size() && !IsWhite(m_text[m_textPos]) &&
           specials.find(m_text[m_textPos]) == std::string_view::npos)
        ++m_textPos;
    return m_text.substr(start, m_textPos - start);
}

std::string TRSDictionaryParser::ReadQuoted() {
    const char q = NextChar();
    if (q != '"' && q != '\'') {
        Abort();
        return {};
    }
    std::string out;
    const std::string_view t = m_text;
    if (m_lang == TRSDictionaryParserLang::rsplXML) {
        // Attribute values: no backslash escapes in XML, entities decoded.
        const size_t end = t.find(q, m_textPos);
        if (end == std::string_view::npos) {
            m_textPos = t.size();
            Abort();
            return {};
        }
        // Everything up to the matching quote is the value, so an attribute in double quotes may
        // contain single ones and the reverse.
        out = DecodeXMLEntities(t.substr(m_textPos, end - m_textPos));
        m_textPos = end + 1;
        return out;
    }
    while (m_textPos < t.size()) {
        const char c = t[m_textPos++];
        if (c == q)
            return out;
        if (c != '\\' || m_textPos >= t.size()) {
            out += c;
            continue;
        }
        // The position stays on the character after the backslash. Recognised escapes step over
        // it; otherwise just the backslash is added and the character is read normally in the next
        // round, so \q stays \q.
        const char e = t[m_textPos];
        switch (e) {
        case '"':
        case '\\':
        case '/':
            out += e, ++m_textPos;
            break;
        case 'b':
            out += '\b', ++m_textPos;
            break;
        case 'f':
            out += '\f', ++m_textPos;
            break;
        case 'n':
            out += '\n', ++m_textPos;
            break;
        case 'r':
            out += '\r', ++m_textPos;
            break;
        case 't':
            out += '\t', ++m_textPos;
            break;
        case 'u': {
            int64_t u = ParseHex(t, m_textPos + 1, 4);
            if (u < 0) {
                out += c; // not an escape: kept as written
                break;
            }
            // Steps over the "u" and its four digits.
            m_textPos += 5;
            uint32_t cp = static_cast<uint32_t>(u);
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                const int64_t lo =
                    (m_textPos + 1 < t.size() && t[m_textPos] == '\\' && t[m_textPos + 1] == 'u')
                        ? ParseHex(t, m_textPos + 2, 4)
                        : -1;
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<uint32_t>(lo - 0xDC00);
                    m_textPos += 6;
                } else {
                    // A high surrogate without its partner becomes U+FFFD, and what follows it is
                    // left to be read on its own.
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
            AppendUTF8(out, static_cast<char32_t>(cp));
            break;
        }
        default:
            // Covers the escaped single quote in a string delimited by single quotes.
            if (e == q) {
                out += e, ++m_textPos;
            } else {
                out += c; // older texts escaped nothing else: the backslash stays
            }
        }
    }
    Abort(); // no closing quote
    return {};
}

// Entries read before an abort stay in the target. For JSON, reading ends at the closing brace of
// the outer object, and text behind it is not looked at.
TRSDictionary& TRSDictionaryParser::Parse(TRSDictionary& MergeWith) {
    if (m_abort)
        return MergeWith;
    if (m_lang == TRSDictionaryParserLang::rsplJSON)
        ParseJSONObject(MergeWith, 1);
    else
        ParseXMLLevel(MergeWith, 1);
    return MergeWith;
}

std::unique_ptr<TRSDictionary> TRSDictionaryParser::Parse() {
    // The dictionaries the parser creates ignore ASCII case, so keys that differ in case alone are
    // merged. The result is returned even after an abort, and Aborted tells the two cases apart.
    auto d = std::make_unique<TRSDictionary>(103, false);
    Parse(*d);
    return d;
}

void TRSDictionaryParser::ParseJSONObject(TRSDictionary& Target, int32_t Depth) {
    if (Depth > MaxDepth || NextChar() != '{') {
        Abort();
        return;
    }
    // The test for "}" comes again after a comma, so a trailing comma as in {"a":1,} is accepted.
    while (!m_abort && !AtEnd() && PeekChar() != '}') {
        // Keys may stand in single or double quotes, whereas ParseJSONValue recognises strings by
        // the double quote alone.
        std::string key = ReadQuoted();
        if (m_abort)
            return;
        if (NextChar() != ':') {
            Abort();
            return;
        }
        // Null comes back only with the abort flag set. An object or list cut short is still
        // returned and stored with what it had so far.
        std::unique_ptr<TObject> value = ParseJSONValue(Depth);
        if (value)
            Target.AddMerged(key, std::move(value));
        if (m_abort)
            return;
        const char c = PeekChar();
        if (c == '}')
            break;
        if (c == ',')
            NextChar();
        else
            Abort();
    }
    if (!m_abort && NextChar() != '}')
        Abort();
}

std::unique_ptr<TObject> TRSDictionaryParser::ParseJSONValue(int32_t Depth) {
    const char c = PeekChar();
    if (c == '"')
        return std::make_unique<TRSDictionaryValueWideString>(ReadQuoted());
    if ((c == '[' || c == '{') && Depth + 1 > MaxDepth) {
        Abort(); // nothing deeper than the limit enters the result
        return nullptr;
    }
    if (c == '[')
        return ParseJSONList(Depth + 1);
    if (c == '{') {
        auto d = std::make_unique<TRSDictionary>(103, false);
        ParseJSONObject(*d, Depth + 1);
        return d;
    }
    const std::string token = ReadToken();
    if (token == "true" || token == "false")
        return std::make_unique<TRSDictionaryValueBoolean>(token == "true");
    int32_t i = 0;
    // The order matters: a whole number in 32-bit range becomes an integer before the test for a
    // double could claim it.
    if (TryStrToInt(token, i))
        return std::make_unique<TRSDictionaryValueInteger>(i);
    // Exponents and integers beyond 32 bits read as doubles; anything else that is not a
    // number ("null") reads as 0.
    double d = 0.0;
    if (TryStrToFloat(token, d))
        return std::make_unique<TRSDictionaryValueDouble>(d);
    // The decimal point keeps the value a double although it could not be read as a number.
    if (token.find('.') != std::string::npos)
        return std::make_unique<TRSDictionaryValueDouble>(0.0);
    return std::make_unique<TRSDictionaryValueInteger>(0);
}

std::unique_ptr<TRSDictionaryList> TRSDictionaryParser::ParseJSONList(int32_t Depth) {
    auto list = std::make_unique<TRSDictionaryList>();
    if (Depth > MaxDepth || NextChar() != '[') {
        Abort();
        return list;
    }
    while (!m_abort && !AtEnd() && PeekChar() != ']') {
        std::unique_ptr<TObject> v = ParseJSONValue(Depth);
        // Unlike in ParseJSONObject, an item during which the parse aborted is dropped. This test
        // also keeps null out of the list.
        if (m_abort)
            return list;
        list->Add(std::move(v));
        const char c = PeekChar();
        if (c == ']')
            break;
        if (c == ',')
            NextChar();
        else
            Abort();
    }
    if (!m_abort && NextChar() != ']')
        Abort();
    return list;
}

std::unique_ptr<TRSDictionary> TRSDictionaryParser::ParseXMLAttributes() {
    auto attrs = std::make_unique<TRSDictionary>(103, false);
    while (!m_abort && !AtEnd()) {
        // These characters close a tag or a processing instruction and are left for the caller to
        // check.
        const char c = PeekChar();
        if (c == '/' || c == '>' || c == '?')
            break;
        std::string name = ReadToken();
        if (NextChar() != '=') {
            Abort();
            break;
        }
        std::string value = ReadQuoted();
        if (m_abort)
            break;
        // A repeated attribute keeps its last value, as Insert replaces. Attribute values are
        // stored as strings, with no conversion to numbers or booleans.
        attrs->Insert(name, std::move(value));
    }
    return attrs;
}

// Just after a "<": comments and declarations are skipped, CDATA sections become text
// (with "&" escaped so that the final entity decoding leaves them as written). True when
// the markup was one of those.
bool TRSDictionaryParser::SkipXMLMarkup(std::string& Text) {
    const std::string_view rest = std::string_view(m_text).substr(m_textPos);
    // Moves past the terminator and returns what precedes it, the opening marker included. If the
    // terminator is missing, it consumes the text, aborts and returns an empty view.
    auto skipPast = [&](std::string_view Terminator) {
        const size_t end = rest.find(Terminator);
        if (end == std::string_view::npos) {
            m_textPos = m_text.size();
            Abort();
            return std::string_view();
        }
        m_textPos += end + Terminator.size();
        return rest.substr(0, end);
    };
    if (rest.starts_with("!--")) {
        skipPast("-->");
        return true;
    }
    if (rest.starts_with("![CDATA[")) {
        const std::string_view body = skipPast("]]>");
        // Drops the eight characters of "![CDATA[". The min is needed because the view is empty
        // after an abort, and substr throws when it starts past the end.
        for (char c : body.substr(std::min<size_t>(8, body.size())))
            Text += c == '&' ? std::string_view("&amp;") : std::string_view(&c, 1);
        return true;
    }
    // Must come after the two tests above, since comments and CDATA sections also begin with "!".
    if (rest.starts_with("!")) {
        int brackets = 0;
        for (size_t i = 1; i < rest.size(); ++i) {
            // A ">" within brackets does not end the declaration, so <!DOCTYPE a [<!ELEMENT a
            // ANY>]> is skipped as a whole.
            if (rest[i] == '[')
                ++brackets;
            else if (rest[i] == ']')
                --brackets;
            else if (rest[i] == '>' && brackets <= 0) {
                m_textPos += i + 1;
                return true;
            }
        }
        m_textPos = m_text.size();
        Abort();
        return true;
    }
    return false;
}

// An element becomes a dictionary of its attributes, with the inner level under "#content" and the
// text of that level under "#text". So <a x="1">hi<b/></a> gives a = {x: "1", #content: {b: {},
// #text: "hi"}}, while <a/> gets no "#content".
void TRSDictionaryParser::ParseXMLLevel(TRSDictionary& Target, int32_t Depth) {
    // Depth counts dictionaries: the elements of this level are one deeper, their content
    // two, so what is read also reads back from its JSON form.
    if (Depth + 1 > MaxDepth) {
        Abort();
        return;
    }
    std::string text;
    const size_t n = m_text.size();
    while (!m_abort && !AtEnd()) {
        // Character data up to the next "<"; white space right before a "<" is dropped.
        size_t j = m_textPos;
        while (j < n && IsWhite(m_text[j]))
            ++j;
        if (j >= n) {
            text.append(m_text, m_textPos, n - m_textPos);
            m_textPos = n;
            break;
        }
        if (m_text[j] != '<') {
            // Takes one word together with the white space before it. In "a b <c/>" the blank
            // after b is followed by "<" and is not added, which leaves "a b". Text on both sides
            // of a child element is joined into one string.
            size_t k = j;
            while (k < n && m_text[k] != '<' && !IsWhite(m_text[k]))
                ++k;
            text.append(m_text, m_textPos, k - m_textPos);
            m_textPos = k;
            continue;
        }
        const size_t lt = j;
        m_textPos = j + 1;
        if (SkipXMLMarkup(text))
            continue;
        const char c = PeekChar();
        if (c == '/') {
            m_textPos = lt; // the caller reads the closing tag
            break;
        }
        // A processing instruction is stored like an element without content: <?xml
        // version="1.0"?> adds the entry "xml" with its attributes.
        if (c == '?') {
            NextChar();
            std::string name = ReadToken();
            std::unique_ptr<TRSDictionary> attrs = ParseXMLAttributes();
            Target.AddMerged(name, std::move(attrs));
            if (m_abort || NextChar() != '?' || NextChar() != '>')
                Abort();
            continue;
        }
        // The encoded spelling is kept beside the decoded key, because the closing tag repeats the
        // encoded one and is compared with it.
        const std::string rawName = ReadToken();
        const std::string name = DecodeXMLName(rawName);
        std::unique_ptr<TRSDictionary> attrs = ParseXMLAttributes();
        // Taken before ownership passes to Target. The element may end up in an entry or in a list
        // there, and this pointer spares a lookup when its content is added.
        TRSDictionary* element = attrs.get();
        Target.AddMerged(name, std::move(attrs));
        if (m_abort)
            break;
        const char t = NextChar();
        if (t == '/') {
            if (PeekChar() == '>')
                NextChar();
        } else if (t == '>') {
            if (Depth + 3 > MaxDepth) { // the content level and its elements
                Abort();
                break;
            }
            auto content = std::make_unique<TRSDictionary>(103, false);
            ParseXMLLevel(*content, Depth + 2);
            // Attached before the abort test, so content read up to a failure is kept.
            element->Insert("#content", std::unique_ptr<TObject>(std::move(content)));
            if (m_abort)
                break;
            if (NextChar() == '<' && NextChar() == '/') {
                if (ReadToken() == rawName)
                    NextChar();
            }
        } else {
            Abort();
        }
    }
    // Trimming before decoding lets white space written as references survive: &#32;a reads as "
    // a". A level with nothing but white space gets no "#text" entry.
    const std::string trimmed = Trim(text);
    if (!trimmed.empty())
        Target.Insert("#text", DecodeXMLEntities(trimmed));
}

} // namespace rs
