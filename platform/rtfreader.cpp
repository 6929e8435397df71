#include "rtfreader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>

#include "codepage.h"

namespace rs {

namespace {

constexpr int32_t kRtfMaxDepth = 200;
constexpr size_t kRtfMaxText = 64u << 20;

// What a group sets; a closing brace restores the state of its opening one.
struct TRtfState {
    int32_t Font = -1;
    int32_t HalfPoints = 24;
    bool Bold = false, Italic = false, Underline = false, Strike = false;
    int32_t Color = 0; // 0: the automatic colour
    TRTFAlign Align = TRTFAlign::raLeft;
    int32_t UnicodeSkip = 1;
    // Skip: a destination whose text is not part of the document. Table: which table the
    // group's text fills (0 none, 1 fonts).
    bool Skip = false;
    int32_t Table = 0;
};

bool IsRtfSkippedDestination(const std::string& Word) {
    static const char* const kSkipped[] = {"pict",
                                           "info",
                                           "stylesheet",
                                           "header",
                                           "footer",
                                           "headerl",
                                           "headerr",
                                           "footerl",
                                           "footerr",
                                           "object",
                                           "datafield",
                                           "themedata",
                                           "colorschememapping",
                                           "listtable",
                                           "listoverridetable",
                                           "rsidtbl",
                                           "generator",
                                           "xmlnstbl"};
    for (const char* k : kSkipped)
        if (Word == k)
            return true;
    return false;
}

class TRtfParser {
  public:
    explicit TRtfParser(std::string_view In) : fIn(In) { fDoc.Paragraphs.emplace_back(); }

    TRTFDocument Run() {
        while (fPos < fIn.size() && fTextSize < kRtfMaxText) {
            const char c = fIn[fPos++];
            if (c == '{') {
                if (static_cast<int32_t>(fStack.size()) >= kRtfMaxDepth)
                    break;
                fStack.push_back(fState);
                fGroupStart = true;
            } else if (c == '}') {
                EndFontEntry();
                if (fStack.empty())
                    break;
                fState = fStack.back();
                fStack.pop_back();
                fGroupStart = false;
                // The document's own group has ended: what follows is not part of it.
                if (fStack.empty())
                    break;
            } else if (c == '\\') {
                ControlWord();
            } else if (c == '\r' || c == '\n') {
                // Line ends in the source carry no meaning.
            } else {
                fGroupStart = false;
                Char(static_cast<uint8_t>(c));
            }
        }
        while (fDoc.Paragraphs.size() > 1 && fDoc.Paragraphs.back().Runs.empty())
            fDoc.Paragraphs.pop_back();
        return std::move(fDoc);
    }

  private:
    void ControlWord() {
        if (fPos >= fIn.size())
            return;
        const char c = fIn[fPos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++fPos;
            const bool groupStart = fGroupStart;
            fGroupStart = false;
            switch (c) {
            case '\'': {
                if (fPos + 2 <= fIn.size()) {
                    const std::string hex(fIn.substr(fPos, 2));
                    char* end = nullptr;
                    const long v = std::strtol(hex.c_str(), &end, 16);
                    if (end == hex.c_str() + 2) {
                        fPos += 2;
                        if (fSkipChars > 0) {
                            --fSkipChars;
                            return;
                        }
                        const std::string u = Win1252ToUTF8(std::string(1, static_cast<char>(v)));
                        Text(u);
                    }
                }
                return;
            }
            case '*':
                if (groupStart)
                    fState.Skip = true;
                return;
            case '~':
                Text("\xC2\xA0");
                return;
            case '-':
                return;
            case '_':
                Text("\xE2\x80\x91");
                return;
            case '\r':
            case '\n':
                Paragraph();
                return;
            default:
                Char(static_cast<uint8_t>(c));
                return;
            }
        }
        std::string word;
        while (fPos < fIn.size() && std::isalpha(static_cast<unsigned char>(fIn[fPos])) && word.size() < 32)
            word += fIn[fPos++];
        bool hasParam = false;
        bool negative = false;
        int64_t param = 0;
        if (fPos < fIn.size() && fIn[fPos] == '-') {
            negative = true;
            ++fPos;
        }
        int32_t digits = 0;
        while (fPos < fIn.size() && std::isdigit(static_cast<unsigned char>(fIn[fPos]))) {
            if (digits < 10)
                param = param * 10 + (fIn[fPos] - '0');
            ++digits;
            ++fPos;
            hasParam = true;
        }
        if (negative)
            param = -param;
        if (fPos < fIn.size() && fIn[fPos] == ' ')
            ++fPos;
        const bool groupStart = fGroupStart;
        fGroupStart = false;
        Word(word, hasParam, static_cast<int32_t>(std::clamp<int64_t>(param, INT32_MIN, INT32_MAX)),
             groupStart);
    }

    void Word(const std::string& W, bool HasParam, int32_t P, bool GroupStart) {
        const bool on = !HasParam || P != 0;
        if (W == "fonttbl") {
            fState.Table = 1;
        } else if (W == "colortbl") {
            fState.Table = 2;
            fColors.clear();
            fCur = TColor(clBlack);
            fColorSet = false;
        } else if (GroupStart && IsRtfSkippedDestination(W)) {
            fState.Skip = true;
        } else if (fState.Table == 2 && (W == "red" || W == "green" || W == "blue")) {
            const uint8_t v = static_cast<uint8_t>(std::clamp(P, 0, 255));
            const int shift = W == "red" ? 0 : (W == "green" ? 8 : 16);
            fCur = (fCur & ~(0xFF << shift)) | (static_cast<TColor>(v) << shift);
            fColorSet = true;
        } else if (W == "f") {
            if (fState.Table == 1) {
                fFontIndex = P;
                fFontName.clear();
            } else {
                fState.Font = P;
            }
        } else if (W == "fs") {
            fState.HalfPoints = HasParam && P > 0 && P <= 3200 ? P : 24;
        } else if (W == "b") {
            fState.Bold = on;
        } else if (W == "i") {
            fState.Italic = on;
        } else if (W == "ul") {
            fState.Underline = on;
        } else if (W == "ulnone") {
            fState.Underline = false;
        } else if (W == "strike") {
            fState.Strike = on;
        } else if (W == "cf") {
            fState.Color = P;
        } else if (W == "plain") {
            fState.Font = -1;
            fState.HalfPoints = 24;
            fState.Bold = fState.Italic = fState.Underline = fState.Strike = false;
            fState.Color = 0;
        } else if (W == "pard") {
            fState.Align = TRTFAlign::raLeft;
            CurrentParagraph().Align = fState.Align;
        } else if (W == "qc" || W == "ql" || W == "qr" || W == "qj") {
            fState.Align = W == "qc"   ? TRTFAlign::raCenter
                           : W == "qr" ? TRTFAlign::raRight
                           : W == "qj" ? TRTFAlign::raJustify
                                       : TRTFAlign::raLeft;
            CurrentParagraph().Align = fState.Align;
        } else if (W == "par" || W == "line") {
            Paragraph();
        } else if (W == "tab") {
            Text("\t");
        } else if (W == "uc") {
            fState.UnicodeSkip = std::clamp(P, 0, 10);
        } else if (W == "u") {
            int32_t code = P < 0 ? P + 65536 : P;
            if (code >= 0xD800 && code <= 0xDBFF) {
                fHighSurrogate = code;
            } else {
                if (code >= 0xDC00 && code <= 0xDFFF && fHighSurrogate)
                    code = 0x10000 + ((fHighSurrogate - 0xD800) << 10) + (code - 0xDC00);
                else if (code >= 0xD800 && code <= 0xDFFF)
                    code = 0xFFFD;
                fHighSurrogate = 0;
                std::string u;
                AppendUTF8(u, static_cast<char32_t>(code));
                Text(u);
            }
            fSkipChars = fState.UnicodeSkip;
            return;
        } else if (W == "emdash") {
            Text("\xE2\x80\x94");
        } else if (W == "endash") {
            Text("\xE2\x80\x93");
        } else if (W == "bullet") {
            Text("\xE2\x80\xA2");
        } else if (W == "lquote") {
            Text("\xE2\x80\x98");
        } else if (W == "rquote") {
            Text("\xE2\x80\x99");
        } else if (W == "ldblquote") {
            Text("\xE2\x80\x9C");
        } else if (W == "rdblquote") {
            Text("\xE2\x80\x9D");
        }
        fSkipChars = 0;
    }

    void Char(uint8_t C) {
        if (fSkipChars > 0) {
            --fSkipChars;
            return;
        }
        if (fState.Table == 1) {
            if (C == ';')
                EndFontEntry();
            else if (!fState.Skip)
                fFontName += static_cast<char>(C);
            return;
        }
        if (fState.Table == 2) {
            if (C == ';') {
                fColors.push_back(fColorSet ? fCur : TColor(clNone));
                fCur = TColor(clBlack);
                fColorSet = false;
            }
            return;
        }
        if (C < 0x80)
            Text(std::string(1, static_cast<char>(C)));
        else
            Text(Win1252ToUTF8(std::string(1, static_cast<char>(C))));
    }

    void EndFontEntry() {
        if (fState.Table == 1 && fFontIndex >= 0 && !fFontName.empty()) {
            const size_t b = fFontName.find_first_not_of(' ');
            const size_t e = fFontName.find_last_not_of(' ');
            if (b != std::string::npos)
                fFonts[fFontIndex] = fFontName.substr(b, e - b + 1);
            fFontName.clear();
            fFontIndex = -1;
        }
    }

    TRTFParagraph& CurrentParagraph() { return fDoc.Paragraphs.back(); }

    void Paragraph() {
        if (fState.Skip || fState.Table != 0)
            return;
        fDoc.Paragraphs.emplace_back();
        CurrentParagraph().Align = fState.Align;
    }

    void Text(const std::string& T) {
        if (fState.Skip || fState.Table != 0 || T.empty())
            return;
        fTextSize += T.size();
        TRTFRun r;
        if (auto f = fFonts.find(fState.Font); f != fFonts.end())
            r.FontName = f->second;
        r.SizePt = fState.HalfPoints / 2.0;
        r.Bold = fState.Bold;
        r.Italic = fState.Italic;
        r.Underline = fState.Underline;
        r.Strike = fState.Strike;
        if (fState.Color > 0 && static_cast<size_t>(fState.Color) < fColors.size() &&
            fColors[static_cast<size_t>(fState.Color)] != clNone) {
            r.HasColor = true;
            r.Color = fColors[static_cast<size_t>(fState.Color)];
        }
        TRTFParagraph& p = CurrentParagraph();
        p.Align = fState.Align;
        if (!p.Runs.empty()) {
            TRTFRun& last = p.Runs.back();
            TRTFRun probe = r;
            probe.Text = last.Text;
            if (probe == last) {
                last.Text += T;
                return;
            }
        }
        r.Text = T;
        p.Runs.push_back(std::move(r));
    }

    std::string_view fIn;
    size_t fPos = 0;
    size_t fTextSize = 0;
    TRTFDocument fDoc;
    TRtfState fState;
    std::vector<TRtfState> fStack;
    bool fGroupStart = false;
    int32_t fSkipChars = 0;
    int32_t fHighSurrogate = 0;
    std::map<int32_t, std::string> fFonts;
    int32_t fFontIndex = -1;
    std::string fFontName;
    std::vector<TColor> fColors;
    TColor fCur = clBlack;
    bool fColorSet = false;
};

} // namespace

std::string TRTFDocument::PlainText() const {
    std::string s;
    for (size_t i = 0; i < Paragraphs.size(); ++i) {
        if (i)
            s += '\n';
        for (const auto& r : Paragraphs[i].Runs)
            s += r.Text;
    }
    return s;
}

TRTFDocument ParseRTF(std::string_view Bytes) {
    return TRtfParser(Bytes).Run();
}

} // namespace rs
