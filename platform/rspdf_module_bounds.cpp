// What a PDF module reads of a document before the renderer meets it: the scan of content
// streams for the images written inline (see rspdf_module_bounds_p.h).
#include "rspdf_module_bounds_p.h"

#include <charconv>
#include <string_view>

namespace rs::pdfbounds {

namespace {

bool IsSpace(uint8_t c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

bool IsDelimiter(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

} // namespace

void TInlineImageScan::Write(const uint8_t* Data, size_t Len) {
    if (Len > fBudget) {
        fOver = true;
        throw TContentOver();
    }
    fBudget -= Len;
    for (size_t i = 0; i < Len; ++i)
        Step(Data[i]);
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
        // Whitespace, E, I, then whitespace or a delimiter (or the end).
        if (fDataMatch == 3 && (IsSpace(c) || IsDelimiter(c))) {
            fState = TState::Content;
            fDataMatch = 0;
            Content(c);
            return;
        }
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
    if (IsSpace(c) || IsDelimiter(c)) {
        EndToken();
        fName = c == '/'; // the next token is a name (/BI is no operator)
        if (c == '(') {
            fState = TState::String;
            fDepth = 1;
            fEscape = false;
        } else if (c == '%') {
            fState = TState::Comment;
        }
        return;
    }
    // A token longer than any keyword is no keyword.
    if (fToken.size() < 8)
        fToken.push_back(static_cast<char>(c));
    else
        fToken = "########";
}

void TInlineImageScan::EndToken() {
    if (fState == TState::Content && !fName && fToken == "BI") {
        fState = TState::Dictionary;
        fDict.clear();
    }
    fToken.clear();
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
        const std::string_view n = tokens[i + 1];
        const auto r = std::from_chars(n.data(), n.data() + n.size(), v);
        if (r.ec == std::errc() && r.ptr == n.data() + n.size())
            *side = v;
    }
    if (w > 0 && h > 0)
        fLargest = std::max(fLargest, w * h);
}

} // namespace rs::pdfbounds
