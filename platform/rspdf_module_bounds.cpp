// What a PDF module reads of a document before the renderer meets it: the scan of content
// streams for the images written inline, and the images a document's bytes declare as they
// stand (see rspdf_module_bounds_p.h).
#include "rspdf_module_bounds_p.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <limits>
#include <string_view>

namespace rs::pdfbounds {

namespace {

// The byte classes of the syntax: 1 whitespace, 2 a delimiter, 0 a regular byte.
constexpr std::array<uint8_t, 256> kClasses = [] {
    std::array<uint8_t, 256> k{};
    for (const int c : {0, 9, 10, 12, 13, 32})
        k[static_cast<size_t>(c)] = 1;
    for (const char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
        k[static_cast<uint8_t>(c)] = 2;
    return k;
}();

bool IsSpace(uint8_t c) {
    return kClasses[c] == 1;
}

bool IsDelimiter(uint8_t c) {
    return kClasses[c] == 2;
}

// Whether a content token of Len bytes (3: more than two), whose first two bytes are Token,
// is an operator to the engine's lexer: a word that is no number and none of true, false and
// null (names are told apart before).
bool IsOperator(const uint8_t* Token, uint8_t Len) {
    const uint8_t c = Token[0];
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')
        return false;
    if (Len < 3)
        return true;
    const uint8_t d = Token[1];
    return !((c == 't' && d == 'r') || (c == 'f' && d == 'a') || (c == 'n' && d == 'u'));
}

bool IsRegular(uint8_t c) {
    return kClasses[c] == 0;
}

// The number a token starts with, as the engine reads it: its digits up to the first byte that
// is none, the rest another token ("80000" followed by other bytes is 80000). False for a
// token that starts with no number.
bool NumberOf(std::string_view Token, double& Value) {
    const char* at = Token.data();
    const char* const end = at + Token.size();
    if (at < end && *at == '+')
        ++at;
    const auto r = std::from_chars(at, end, Value, std::chars_format::fixed);
    return r.ec == std::errc() && r.ptr > at;
}

// The largest width x height the dictionaries of Text declare (their own /Width and /Height),
// strings, hexadecimal strings and comments passed over; a dictionary Text leaves open counts
// as it stands.
double DictionaryImages(std::string_view Text) {
    struct TSides {
        double W = -1, H = -1;
    };
    std::vector<TSides> levels;
    double largest = 0;
    double* pending = nullptr; // the side whose number comes next
    const auto close = [&] {
        const TSides s = levels.back();
        levels.pop_back();
        if (s.W > 0 && s.H > 0)
            largest = std::max(largest, s.W * s.H);
    };
    const size_t n = Text.size();
    size_t i = 0;
    while (i < n) {
        const auto c = static_cast<uint8_t>(Text[i]);
        if (c == '(') {
            int32_t depth = 1;
            for (++i; i < n && depth > 0; ++i) {
                if (Text[i] == '\\')
                    ++i;
                else if (Text[i] == '(')
                    ++depth;
                else if (Text[i] == ')')
                    --depth;
            }
            pending = nullptr;
        } else if (c == '%') {
            while (i < n && Text[i] != '\n' && Text[i] != '\r')
                ++i;
        } else if (c == '<' || c == '>') {
            const bool twice = i + 1 < n && Text[i + 1] == static_cast<char>(c);
            if (c == '<' && twice)
                levels.push_back({});
            else if (c == '>' && twice && !levels.empty())
                close();
            else if (c == '<')
                i = std::min(Text.find('>', i), n - 1); // a hexadecimal string
            i += twice ? 2 : 1;
            pending = nullptr;
        } else if (!IsRegular(c) && c != '/') {
            ++i;
        } else {
            size_t end = i + 1;
            while (end < n && IsRegular(static_cast<uint8_t>(Text[end])))
                ++end;
            const std::string_view token = Text.substr(i, end - i);
            double v = 0;
            if (!levels.empty() && (token == "/Width" || token == "/Height"))
                pending = token == "/Width" ? &levels.back().W : &levels.back().H;
            else if (pending && NumberOf(token, v))
                *pending = v, pending = nullptr;
            else
                pending = nullptr;
            i = end;
        }
    }
    while (!levels.empty())
        close();
    return largest;
}

// Whether Text names /Image (a stream of image data, which holds no content).
bool NamesImage(std::string_view Text) {
    for (size_t at = Text.find("/Image"); at != std::string_view::npos; at = Text.find("/Image", at + 1))
        if (at + 6 >= Text.size() || !IsRegular(static_cast<uint8_t>(Text[at + 6])))
            return true;
    return false;
}

// Whether Data start as a zlib stream does.
bool ZlibHeader(std::string_view Data) {
    if (Data.size() < 2)
        return false;
    const auto a = static_cast<uint8_t>(Data[0]), b = static_cast<uint8_t>(Data[1]);
    return (a & 0x0F) == 8 && ((a << 8) | b) % 31 == 0;
}

// Data inflated to Scan, as far as they decode.
void Inflated(std::string_view Data, TInlineImageScan& Scan) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return;
    struct TEnd {
        z_stream& Z;
        ~TEnd() { inflateEnd(&Z); }
    } end{z};
    std::vector<uint8_t> out(size_t{64} << 10);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    z.avail_in = static_cast<uInt>(std::min<size_t>(Data.size(), UINT32_MAX));
    for (;;) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_NO_FLUSH);
        const size_t got = out.size() - z.avail_out;
        if (got > 0)
            Scan.Write(out.data(), got);
        if (r != Z_OK || got == 0)
            return;
    }
}

} // namespace

double LargestImageInBytes(const uint8_t* Data, size_t Size) {
    const std::string_view f(reinterpret_cast<const char*>(Data), Data ? Size : 0);
    uint64_t budget = kMaxContentBytes;
    double largest = 0;
    // The keyword stream, not the end of one.
    const auto nextStream = [&](size_t From) {
        size_t at = f.find("stream", From);
        while (at != std::string_view::npos && at >= 3 && f.compare(at - 3, 3, "end") == 0)
            at = f.find("stream", at + 6);
        return at;
    };
    try {
        for (size_t at = 0; at < f.size();) {
            const size_t s = nextStream(at);
            const std::string_view text = f.substr(at, (s == std::string_view::npos ? f.size() : s) - at);
            largest = std::max(largest, DictionaryImages(text));
            if (s == std::string_view::npos)
                break;
            size_t begin = s + 6;
            if (begin < f.size() && f[begin] == '\r')
                ++begin;
            if (begin < f.size() && f[begin] == '\n')
                ++begin;
            const size_t end = std::min(f.find("endstream", begin), f.size());
            // The data of a stream whose dictionary (from its object's start) names /Image are
            // no content: its sides were read above.
            const size_t obj = text.rfind("obj");
            if (!NamesImage(text.substr(obj == std::string_view::npos ? 0 : obj))) {
                const std::string_view data = f.substr(begin, end - begin);
                TInlineImageScan stored(budget);
                stored.Write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
                stored.Finish();
                largest = std::max(largest, stored.Largest());
                if (ZlibHeader(data)) {
                    TInlineImageScan decoded(budget, [&data] { return uint64_t{data.size()}; });
                    Inflated(data, decoded);
                    decoded.Finish();
                    largest = std::max(largest, decoded.Largest());
                }
            }
            at = end + 9;
        }
    } catch (const TContentOver&) {
        return std::numeric_limits<double>::infinity();
    }
    return largest;
}

namespace {

// The whitespace at P passed over (up to E).
void SkipSpace(const uint8_t*& P, const uint8_t* E) {
    while (P < E && IsSpace(*P))
        ++P;
}

// The token of regular bytes at P, P left after it; nothing when it runs to E (a token cut by
// the window read is no token).
std::string_view TokenAt(const uint8_t*& P, const uint8_t* E) {
    const uint8_t* const b = P;
    while (P < E && IsRegular(*P))
        ++P;
    if (P == E)
        return {};
    return {reinterpret_cast<const char*>(b), static_cast<size_t>(P - b)};
}

// The bytes of object Id's start at P, "N G obj" after whitespace, read up to E; P is left
// after "obj" and its whitespace.
bool ObjectStart(const uint8_t*& P, const uint8_t* E, const TObjectId& Id) {
    const auto skipSpace = [&] { SkipSpace(P, E); };
    const auto token = [&] { return TokenAt(P, E); };
    const auto isInteger = [](std::string_view T, int64_t Want) {
        int64_t v = 0;
        const auto r = std::from_chars(T.data(), T.data() + T.size(), v);
        return !T.empty() && r.ec == std::errc() && r.ptr == T.data() + T.size() && v == Want;
    };
    skipSpace();
    if (!isInteger(token(), Id.first))
        return false;
    skipSpace();
    if (!isInteger(token(), Id.second))
        return false;
    skipSpace();
    if (token() != "obj")
        return false;
    skipSpace();
    return true;
}

} // namespace

bool ObjectStartsAt(const uint8_t* Data, size_t Size, uint64_t Offset, const TObjectId& Id) {
    if (!Data || Offset >= Size)
        return false;
    const uint8_t* p = Data + Offset;
    return ObjectStart(p, Data + std::min<uint64_t>(Size, Offset + 64), Id);
}

bool PlainLeafAt(const uint8_t* Data, size_t Size, uint64_t Offset, const TObjectId& Id) {
    // An ordinary page's dictionary is far shorter: a longer one is read.
    constexpr uint64_t kMaxPlainLeaf = 4096;
    if (!Data || Offset >= Size)
        return false;
    const uint8_t* p = Data + Offset;
    const uint8_t* const e = Data + std::min<uint64_t>(Size, Offset + kMaxPlainLeaf);
    const auto skipSpace = [&] { SkipSpace(p, e); };
    const auto token = [&] { return TokenAt(p, e); };
    if (!ObjectStart(p, e, Id))
        return false;
    if (e - p < 2 || p[0] != '<' || p[1] != '<')
        return false;
    int32_t depth = 0;
    do {
        skipSpace();
        if (e - p < 2)
            return false;
        const uint8_t c = *p;
        if (c == '<' || c == '>') {
            if (p[1] != c) // a hexadecimal string
                return false;
            depth += c == '<' ? 1 : -1;
            p += 2;
        } else if (c == '[' || c == ']') {
            ++p;
        } else if (c == '/') {
            ++p;
            const std::string_view name = token();
            if (name.empty() || name.front() == 'K' || name.find('#') != std::string_view::npos)
                return false;
        } else if (IsRegular(c)) {
            // Numbers, references and the three constant words; any other word is read by the
            // engine's parser.
            const std::string_view t = token();
            const bool number = !t.empty() && t.find_first_not_of("0123456789.+-") == std::string_view::npos;
            if (!number && t != "R" && t != "true" && t != "false" && t != "null")
                return false;
        } else {
            return false; // a string, a comment, a brace
        }
    } while (depth > 0);
    if (depth != 0)
        return false;
    skipSpace();
    return token() == "endobj";
}

void TInlineImageScan::Write(const uint8_t* Data, size_t Len) {
    if (Len > fLimit - std::min(fWritten, fLimit) && fStored) {
        // The least limit passed: the stream's own, from its stored bytes, from now on.
        fLimit = DecodeLimit(fStored());
        fStored = nullptr;
    }
    if (Len > fLimit - std::min(fWritten, fLimit)) {
        fOver = fPastLimit = true;
        throw TContentOver();
    }
    if (Len > fBudget) {
        fOver = true;
        throw TContentOver();
    }
    const uint64_t base = fWritten;
    fWritten += Len;
    fBudget -= Len;
    const uint8_t* p = Data;
    const uint8_t* const end = Data + Len;
    const auto at = [&] { return base + static_cast<uint64_t>(p - Data) - fSkipped; };
    while (p < end) {
        if (fState != TState::Content) {
            fAt = at();
            Step(*p++);
            continue;
        }
        // The content outside strings, comments and images, most of a page: only a token of two
        // bytes (BI), a string or a comment needs more than its byte's class.
        uint8_t len = fContentTokenLen;
        for (; p < end; ++p) {
            const uint8_t c = *p;
            const uint8_t k = kClasses[c];
            if (k == 0) {
                if (len < 2)
                    fContentToken[len] = c;
                len += len < 3 ? 1 : 0;
            } else if (k == 1 && len != 2) {
                if (len != 0 && !fName && IsOperator(fContentToken, len)) {
                    fAt = at();
                    OperatorEnded();
                }
                len = 0;
                fName = false;
            } else {
                fContentTokenLen = len;
                fAt = at();
                Content(c);
                len = 0;
                if (fState != TState::Content) {
                    ++p;
                    break;
                }
            }
        }
        if (fState == TState::Content)
            fContentTokenLen = len;
    }
}

void TInlineImageScan::Step(uint8_t c) {
    switch (fState) {
    case TState::String:
        if (fEscape)
            fEscape = false;
        else if (c == '\\')
            fEscape = true;
        else if (c == '(')
            ++fDepth;
        else if (c == ')' && --fDepth == 0)
            fState = TState::Content;
        return;
    case TState::Comment:
        if (c == 10 || c == 13)
            fState = TState::Content;
        return;
    case TState::Data:
        // Whitespace, E, I, then whitespace or a delimiter (or the end): the image's operator
        // ends there.
        if (fDataMatch == 3 && (IsSpace(c) || IsDelimiter(c))) {
            fState = TState::Content;
            fDataMatch = 0;
            OperatorEnded();
            Content(c);
            return;
        }
        ++fSkipped;
        if (IsSpace(c))
            fDataMatch = 1;
        else if (c == 'E' && fDataMatch == 1)
            fDataMatch = 2;
        else if (c == 'I' && fDataMatch == 2)
            fDataMatch = 3;
        else
            fDataMatch = 0;
        return;
    case TState::Dictionary:
        if (fDict.size() >= kMaxDictionary) {
            // No dictionary of an image is this long: not an image after all.
            fState = TState::Content;
            fToken.clear();
            return;
        }
        fDict.push_back(static_cast<char>(c));
        if (IsSpace(c) || IsDelimiter(c)) {
            if (fToken == "ID" && IsSpace(c)) {
                fDict.resize(fDict.size() - 3);
                DictionaryRead();
                fState = TState::Data;
                fDataMatch = 0;
            }
            fToken.clear();
        } else if (fToken.size() < 8) {
            fToken.push_back(static_cast<char>(c));
        }
        return;
    case TState::Content:
        Content(c);
        return;
    }
}

void TInlineImageScan::Content(uint8_t c) {
    if (kClasses[c] == 0) {
        if (fContentTokenLen < 2)
            fContentToken[fContentTokenLen] = c;
        if (fContentTokenLen < 3)
            ++fContentTokenLen;
        return;
    }
    EndToken();
    fName = c == '/'; // the next token is a name (/BI is no operator)
    if (c == '(') {
        fState = TState::String;
        fDepth = 1;
        fEscape = false;
    } else if (c == '%') {
        fState = TState::Comment;
    }
}

void TInlineImageScan::Finish() {
    fAt = fWritten - fSkipped;
    EndToken();
}

void TInlineImageScan::OperatorEnded() {
    fLongestRun = std::max(fLongestRun, fAt - fEnds[fEndAt]);
    fEnds[fEndAt] = fAt;
    fEndAt = (fEndAt + 1) % kOperatorsPerCheck;
}

void TInlineImageScan::EndToken() {
    if (fState == TState::Content && fContentTokenLen != 0 && !fName &&
        IsOperator(fContentToken, fContentTokenLen))
        OperatorEnded();
    if (fState == TState::Content && !fName && fContentTokenLen == 2 && fContentToken[0] == 'B' &&
        fContentToken[1] == 'I') {
        fState = TState::Dictionary;
        fDict.clear();
        fToken.clear();
    }
    fContentTokenLen = 0;
}

// The width and height the dictionary declares.
void TInlineImageScan::DictionaryRead() {
    std::vector<std::string_view> tokens;
    const std::string_view d(fDict);
    size_t at = 0;
    while (at < d.size()) {
        const auto c = static_cast<uint8_t>(d[at]);
        if (IsSpace(c) || (IsDelimiter(c) && c != '/')) {
            ++at;
            continue;
        }
        size_t end = at + 1;
        while (end < d.size() && !IsSpace(static_cast<uint8_t>(d[end])) &&
               !IsDelimiter(static_cast<uint8_t>(d[end])))
            ++end;
        tokens.push_back(d.substr(at, end - at));
        at = end;
    }
    double w = -1, h = -1;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        double* side = tokens[i] == "/W" || tokens[i] == "/Width"    ? &w
                       : tokens[i] == "/H" || tokens[i] == "/Height" ? &h
                                                                     : nullptr;
        if (!side)
            continue;
        double v = 0;
        if (NumberOf(tokens[i + 1], v))
            *side = v;
    }
    if (w > 0 && h > 0)
        fLargest = std::max(fLargest, w * h);
}

} // namespace rs::pdfbounds
