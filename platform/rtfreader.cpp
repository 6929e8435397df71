/*
 * Reads RTF bytes into a TRTFDocument and writes such a document back as RTF. The parser is one
 * loop: an opening brace saves the state on a stack, control words change the state or the sink
 * that receives characters, and a closing brace restores the state and turns finished field,
 * picture or object data into a link or a run. Font, colour and list tables live outside the
 * stack, so they outlast their groups and runs can look them up. The writer walks the runs twice,
 * first to gather fonts and colours, then to write the body that refers to them by number.
 */
#include "rtfreader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <tuple>

#include "codepage.h"
#include "sysutils.h"

namespace rs {

namespace {

// The opening brace that would go deeper than this ends the parse. What was read up to there is
// still returned.
constexpr int32_t kRtfMaxDepth = 200;
constexpr size_t kRtfMaxText = 64u << 20;
// What one run or paragraph costs against the budget besides its characters (its record
// and the slack of its list), so that a document of many tiny runs is bounded as its text
// is. The budget: 64 MiB, and for inputs below 2 MiB the larger of 40 MiB and 32 bytes per
// input byte, so that no input commits much more than max(64 MiB, 64 x its size).
constexpr size_t kRtfRunCost = 2 * sizeof(TRTFRun);
constexpr size_t kRtfParagraphCost = 2 * sizeof(TRTFParagraph);
// The floor of 40 MiB holds up to an input of 1.25 MiB. An input of 1.5 MiB gets 32 x 1.5 = 48
// MiB, and from 2 MiB on the cap of 64 MiB applies.
size_t RtfBudget(size_t InputSize) {
    return std::min(kRtfMaxText, std::max<size_t>(40u << 20, 32 * InputSize));
}
constexpr size_t kRtfMaxTabs = 32;

// The underline control words: the first entries in the order of the kinds (what the
// writer writes), then the thick dotted and dashed kinds of other writers, which have no
// place in the editor's four-bit underline type and read as thick.
struct TUnderlineWord {
    const char* Word;
    TRTFUnderline Kind;
};
// RunOut uses the kind's value as an index into this table, so the first entries must stay in the
// order of the enum. New spellings that share a kind belong at the end, where only the parser's
// search by word finds them.
constexpr TUnderlineWord kUnderlineWords[] = {
    {"ulnone", TRTFUnderline::ruNone},       {"ul", TRTFUnderline::ruSingle},
    {"ulw", TRTFUnderline::ruWords},         {"uldb", TRTFUnderline::ruDouble},
    {"uld", TRTFUnderline::ruDotted},        {"uldash", TRTFUnderline::ruDash},
    {"uldashd", TRTFUnderline::ruDashDot},   {"uldashdd", TRTFUnderline::ruDashDotDot},
    {"ulwave", TRTFUnderline::ruWave},       {"ulth", TRTFUnderline::ruThick},
    {"ulhair", TRTFUnderline::ruHair},       {"ululdbwave", TRTFUnderline::ruDoubleWave},
    {"ulhwave", TRTFUnderline::ruHeavyWave}, {"ulldash", TRTFUnderline::ruLongDash},
    {"ulthd", TRTFUnderline::ruThick},       {"ulthdash", TRTFUnderline::ruThick},
    {"ulthdashd", TRTFUnderline::ruThick},   {"ulthdashdd", TRTFUnderline::ruThick},
    {"ulthldash", TRTFUnderline::ruThick},
};
// Catches an enum and a table that have drifted apart: a word inserted or left out before the last
// kind moves that kind away from its index.
static_assert(static_cast<uint8_t>(kUnderlineWords[kRTFUnderlineLast].Kind) == kRTFUnderlineLast);

// The kind an underline word turns on, or nullptr (\ulnone is not one of them).
const TRTFUnderline* UnderlineKindOf(const std::string& W) {
    for (size_t i = 1; i < std::size(kUnderlineWords); ++i)
        if (W == kUnderlineWords[i].Word)
            return &kUnderlineWords[i].Kind;
    return nullptr;
}

// Which table or data a group's characters fill.
enum class TRtfSink : uint8_t {
    None,
    Fonts,
    Colors,
    FieldInstruction,
    Picture,
    ListTable,
    ListOverrides,
    Numbering, // an old-style \pn group
    Object,
    ObjectData,
    ObjectName,
    ObjectClass,
};

// What a group sets; a closing brace restores the state of its opening one.
struct TRtfState {
    // The key of the \f word as the file gives it, not a position. FormattedRun looks it up in the
    // font table, and -1 matches no entry unless the file itself declares one.
    int32_t Font = -1;
    // Half points, as \fs counts them: 24 is 12 pt.
    int32_t HalfPoints = 24;
    bool Bold = false, Italic = false, Strike = false;
    TRTFUnderline Underline = TRTFUnderline::ruNone;
    int32_t UnderlineColor = 0; // colour table index, 0: automatic
    int32_t Color = 0;          // 0: the automatic colour
    int32_t Back = 0;
    TRTFVertical Vertical = TRTFVertical::rvNone;
    int32_t Offset = 0;
    bool Hidden = false, Protected = false, Disabled = false;
    std::string Link;      // inside a link's result
    // Set on the field's own state when the instruction group closes. The result group that opens
    // next copies it with the rest of the state, and \fldrslt then moves it into Link.
    std::string FieldLink; // the link of the field group, for its result
    TRTFParagraph Para;    // the paragraph format (no runs)
    int32_t UnicodeSkip = 1;
    // Skip: a destination whose text is not part of the document.
    bool Skip = false;
    // Groups inside a destination inherit its sink, so GroupClosed must compare the sinks before
    // and after a brace to see whether the destination itself has ended.
    TRtfSink Sink = TRtfSink::None;
};

// Word asks this only for the first word of a group. The same word further inside a group does not
// make the group skipped.
bool IsRtfSkippedDestination(const std::string& Word) {
    static const char* const kSkipped[] = {"info",
                                           "stylesheet",
                                           "header",
                                           "footer",
                                           "headerl",
                                           "headerr",
                                           "footerl",
                                           "footerr",
                                           "datafield",
                                           "themedata",
                                           "colorschememapping",
                                           "rsidtbl",
                                           "generator",
                                           "xmlnstbl",
                                           "pntext",
                                           "nonshppict",
                                           "result",
                                           "pntxtb",
                                           "pntxta",
                                           "listtext",
                                           "fldtype"};
    for (const char* k : kSkipped)
        if (Word == k)
            return true;
    return false;
}

// Numbers without a case of their own become bullets, and so does 23, the value a list starts with
// before its level names a format.
TRTFNumbering NumberingOfNfc(int32_t Nfc) {
    switch (Nfc) {
    case 0:
        return TRTFNumbering::rnArabic;
    case 1:
        return TRTFNumbering::rnUpperRoman;
    case 2:
        return TRTFNumbering::rnLowerRoman;
    case 3:
        return TRTFNumbering::rnUpperLetter;
    case 4:
        return TRTFNumbering::rnLowerLetter;
    case 255:
        return TRTFNumbering::rnNone;
    default:
        return TRTFNumbering::rnBullet;
    }
}

// The target of a HYPERLINK field instruction (the first quoted text, or the first word).
std::string HyperlinkTarget(const std::string& Inst) {
    // Field instructions of other kinds give an empty target, so the field's result is read as
    // plain text without a link.
    const size_t k = Inst.find("HYPERLINK");
    if (k == std::string::npos)
        return {};
    size_t p = k + 9;
    while (p < Inst.size() && Inst[p] == ' ')
        ++p;
    // Switches such as \l "anchor" come before or after the target: take the first quoted
    // text that is not a switch's argument, else the first word.
    while (p + 1 < Inst.size() && Inst[p] == '\\') {
        // Steps over the backslash and the switch letter. A quoted text after them is the switch's
        // argument and is passed over too: in HYPERLINK \l "top" "a.htm" the loop skips "top" and
        // the target is a.htm.
        p += 2;
        while (p < Inst.size() && Inst[p] == ' ')
            ++p;
        if (p < Inst.size() && Inst[p] == '"') {
            const size_t e = Inst.find('"', p + 1);
            if (e == std::string::npos)
                return {};
            p = e + 1;
        }
        while (p < Inst.size() && Inst[p] == ' ')
            ++p;
    }
    if (p < Inst.size() && Inst[p] == '"') {
        const size_t e = Inst.find('"', p + 1);
        // A target whose closing quote is missing runs to the end of the instruction.
        return Inst.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
    }
    size_t e = p;
    while (e < Inst.size() && Inst[e] != ' ')
        ++e;
    return Inst.substr(p, e - p);
}

// Turns one input into one document. Use an object for a single Run, which moves the document out
// at the end. The input is only viewed, so its bytes must stay valid until Run returns.
class TRtfParser {
  public:
    explicit TRtfParser(std::string_view In) : fIn(In), fBudget(RtfBudget(In.size())) {
        // CurrentParagraph takes the last paragraph without a check, so there must be one before
        // the first character is read.
        fDoc.Paragraphs.emplace_back();
    }

    TRTFDocument Run() {
        // The budget is tested between tokens, so the token that crosses it is still taken in
        // full. The parse then ends and keeps what it has.
        while (fPos < fIn.size() && fTextSize < fBudget) {
            const char c = fIn[fPos++];
            if (c == '{') {
                if (static_cast<int32_t>(fStack.size()) >= kRtfMaxDepth)
                    break;
                // The state is copied, not reset: a group begins with the format, sink and skip
                // flag of the group around it.
                fStack.push_back(fState);
                fGroupStart = true;
                fFormatChanged = true;
            } else if (c == '}') {
                // Must come before the state is restored, because it acts only while the sink is
                // still the font table. It saves a name whose entry ends at the brace without a
                // semicolon.
                EndFontEntry();
                if (fStack.empty())
                    break;
                // The closed state is kept so that GroupClosed can see which sink has ended. It
                // runs after the restore, so a picture or object run takes the format of the
                // surrounding text, not that of its own group.
                const TRtfState closed = std::move(fState);
                fState = std::move(fStack.back());
                fStack.pop_back();
                fGroupStart = false;
                fFormatChanged = true;
                GroupClosed(closed);
                // The document's own group has ended: what follows is not part of it.
                if (fStack.empty())
                    break;
            } else if (c == '\\') {
                ControlWord();
            } else if (c == '\r' || c == '\n') {
                // Line ends in the source carry no meaning.
            } else {
                // Once a character has been read, the next control word no longer opens the group,
                // so words such as \pict are not taken as a destination there.
                fGroupStart = false;
                Char(static_cast<uint8_t>(c));
            }
        }
        // A \par after the last text leaves an empty paragraph behind. Empty paragraphs at the end
        // are dropped, but the first one stays, so the result has at least one paragraph even for
        // empty input.
        while (fDoc.Paragraphs.size() > 1 && fDoc.Paragraphs.back().Runs.empty())
            fDoc.Paragraphs.pop_back();
        return std::move(fDoc);
    }

  private:
    // Finishes the destination whose group has just closed; fState is already that of the group
    // around it.
    void GroupClosed(const TRtfState& Closed) {
        // An inner group with the same sink has closed. Its destination goes on, for example the
        // picture data after {\*\rspictfixed} inside a \pict group.
        if (Closed.Sink == fState.Sink)
            return;
        switch (Closed.Sink) {
        case TRtfSink::FieldInstruction:
            // Stored in the state of the enclosing field group, so it is there when the result
            // group opens as the next sibling. It is lost again when the field group closes.
            fState.FieldLink = HyperlinkTarget(fFieldInst);
            fFieldInst.clear();
            break;
        case TRtfSink::Picture:
            // Skip here is the flag of the surrounding group, so a picture inside \nonshppict is
            // dropped. The sink test drops pictures that stand inside another destination, such as
            // the \result of an object.
            if (!fState.Skip && fState.Sink == TRtfSink::None &&
                fPicture.Format != TRTFPictureFormat::rpNone && !fPicture.Data.empty()) {
                TRTFRun r = FormattedRun();
                r.Kind = TRTFRunKind::rkPicture;
                r.Picture = std::move(fPicture);
                AddRun(std::move(r));
            }
            fPicture = {};
            break;
        case TRtfSink::Object:
            // Objects of other classes are dropped. The class must match the one that
            // TRtfWriter::Object writes, or files written here would lose their objects when read.
            if (!fState.Skip && fState.Sink == TRtfSink::None && fObjectClass == kOwnObjectClass &&
                !fObject.Data.empty()) {
                TRTFRun r = FormattedRun();
                r.Kind = TRTFRunKind::rkObject;
                r.Object = std::move(fObject);
                AddRun(std::move(r));
            }
            fObject = {};
            fObjectClass.clear();
            break;
        case TRtfSink::ListTable:
            if (fState.Sink != TRtfSink::ListTable)
                fListLevel = -1;
            break;
        default:
            break;
        }
    }

    // Called with fPos just behind the backslash. Handles the one-character symbols itself, and
    // passes words with their parameter on to Word or Binary.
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
                    const int h = HexDigitValue(fIn[fPos]), l = HexDigitValue(fIn[fPos + 1]);
                    if (h >= 0 && l >= 0) {
                        fPos += 2;
                        if (fSkipChars > 0) {
                            --fSkipChars;
                            return;
                        }
                        // Goes straight into the name and not through Char, so an escaped
                        // semicolon does not end the entry. The writer relies on this: \'3b gives
                        // 3 x 16 + 11 = 59, the semicolon, as part of the name.
                        if (fState.Sink == TRtfSink::Fonts) {
                            fFontName += Win1252ToUTF8(std::string(1, static_cast<char>(h * 16 + l)));
                            return;
                        }
                        Text(Win1252ToUTF8(std::string(1, static_cast<char>(h * 16 + l))));
                    }
                }
                return;
            }
            case '*':
                // {\*\word: the word still opens its group.
                if (groupStart) {
                    // The group counts as skipped unless the next word is one the parser knows.
                    // Words such as \fldinst and \pict then choose a sink, which collects its data
                    // in spite of the flag, and \shppict clears the flag.
                    fState.Skip = true;
                    fGroupStart = true;
                }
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
                // An escaped backslash or brace arrives here as an ordinary character, so it too
                // can be swallowed as fallback text or go to the current sink.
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
            // Stops adding after 11 digits so that a long number cannot overflow the 64-bit value.
            // The clamp below then brings 99999999999 down to 2147483647.
            if (digits < 11)
                param = param * 10 + (fIn[fPos] - '0');
            ++digits;
            ++fPos;
            hasParam = true;
        }
        if (negative)
            param = -param;
        // Exactly one space belongs to the control word as its delimiter. A second one is text,
        // and for \bin it would be the first data byte.
        if (fPos < fIn.size() && fIn[fPos] == ' ')
            ++fPos;
        const bool groupStart = fGroupStart;
        fGroupStart = false;
        // Must be taken before anything else reads on: the raw bytes may contain braces and
        // backslashes, which the main loop would treat as structure.
        if (word == "bin") {
            Binary(hasParam && param > 0 ? param : 0);
            return;
        }
        Word(word, hasParam, static_cast<int32_t>(std::clamp<int64_t>(param, INT32_MIN, INT32_MAX)),
             groupStart);
    }

    // \binN: N raw bytes follow (never more than the input holds).
    void Binary(int64_t N) {
        // The remaining length is the upper limit, so a count that is too large takes the rest of
        // the input and fPos never passes the end. Bytes outside a picture or object data are
        // stepped over.
        const size_t n = static_cast<size_t>(std::min<int64_t>(N, static_cast<int64_t>(fIn.size() - fPos)));
        if (fState.Sink == TRtfSink::Picture)
            fPicture.Data.append(fIn.substr(fPos, n));
        else if (fState.Sink == TRtfSink::ObjectData)
            fObject.Data.append(fIn.substr(fPos, n));
        fPos += n;
    }

    // A numbering control of a \pn group applies to the paragraph around the group too.
    template <class F> void PnSet(F&& Set) {
        Set(fState.Para);
        if (fState.Sink == TRtfSink::Numbering && fPnOuter < fStack.size())
            Set(fStack[fPnOuter].Para);
    }

    // The first branch that matches wins, so order matters. Destinations come first, then the
    // words of the special sinks, then formatting; inside a picture or a list table, formatting
    // words thus never reach the text state.
    void Word(const std::string& W, bool HasParam, int32_t P, bool GroupStart) {
        // Set even for words that change no format. This costs only a comparison: Text then builds
        // the format again and joins the last run if the two are equal.
        fFormatChanged = true;
        // A toggle without a parameter means on, and one with 0 means off: \b and \b1 start bold,
        // \b0 ends it.
        const bool on = !HasParam || P != 0;
        TRTFParagraph& para = fState.Para;
        if (W == "fonttbl") {
            fState.Sink = TRtfSink::Fonts;
        } else if (W == "colortbl") {
            fState.Sink = TRtfSink::Colors;
            // A second colour table replaces the first instead of adding to it, since indices
            // count from the start of the table.
            fColors.clear();
            fCur = TColor(clBlack);
            fColorSet = false;
        } else if (W == "listtable") {
            fState.Sink = TRtfSink::ListTable;
        } else if (W == "listoverridetable") {
            fState.Sink = TRtfSink::ListOverrides;
        } else if (W == "fldinst") {
            fState.Sink = TRtfSink::FieldInstruction;
            fFieldInst.clear();
        } else if (W == "fldrslt") {
            // Runs take their link from here. The link ends with the result group, whose closing
            // brace restores the state from before.
            fState.Link = fState.FieldLink;
        } else if (W == "field") {
            fState.FieldLink.clear();
        } else if (W == "pict" && GroupStart) {
            fState.Sink = TRtfSink::Picture;
            fPicture = {};
            fHalfByte = -1;
        } else if (W == "shppict") {
            // Undoes the skip that \* set on this group. Without this the \pict inside would close
            // into a skipped group and be dropped.
            fState.Skip = false; // the picture of a shape: read as a picture
        } else if (W == "object" && GroupStart) {
            fState.Sink = TRtfSink::Object;
            // Keeps the text inside the object, such as its substitute result, out of the
            // document. The data, name and class are still collected, because Char looks at the
            // sink before the flag.
            fState.Skip = true;
            fObject = {};
            fObjectClass.clear();
        } else if (fState.Sink == TRtfSink::Object && (W == "objdata" || W == "objname" || W == "objclass")) {
            fHalfByte = -1;
            fState.Sink = W == "objdata"   ? TRtfSink::ObjectData
                          : W == "objname" ? TRtfSink::ObjectName
                                           : TRtfSink::ObjectClass;
        } else if (W == "pn" && GroupStart) {
            fState.Sink = TRtfSink::Numbering;
            // The top of the stack is the state saved by this group's own opening brace, the one
            // that returns after it. The stack cannot be empty here, since GroupStart is true only
            // after a brace has pushed a state.
            fPnOuter = fStack.size() - 1;
        } else if (GroupStart && IsRtfSkippedDestination(W)) {
            fState.Skip = true;
        } else if (fState.Sink == TRtfSink::Colors && (W == "red" || W == "green" || W == "blue")) {
            const uint8_t v = static_cast<uint8_t>(std::clamp(P, 0, 255));
            // Red takes the low byte and blue the third: \red255\green128\blue0 gives 0x0080FF.
            const int shift = W == "red" ? 0 : (W == "green" ? 8 : 16);
            fCur = (fCur & ~(0xFF << shift)) | (static_cast<TColor>(v) << shift);
            fColorSet = true;
        } else if (fState.Sink == TRtfSink::Picture) {
            PictureWord(W, HasParam, P);
        } else if (fState.Sink == TRtfSink::ListTable) {
            if (W == "list" && GroupStart) {
                // Level groups are counted from here: the first \listlevel raises -1 to 0, and the
                // words below are heeded at that level only, so deeper levels do not change the
                // list's format.
                fListLevel = -1;
                fListNfc = 23;
                fListStart = 1;
            } else if (W == "listlevel" && GroupStart) {
                ++fListLevel;
            } else if ((W == "levelnfc" || W == "levelnfcn") && fListLevel == 0) {
                fListNfc = P;
            } else if (W == "levelstartat" && fListLevel == 0) {
                fListStart = P;
            } else if (W == "listid" && fListLevel >= 0 && fLists.size() < 4096) {
                fLists[P] = {NumberingOfNfc(fListNfc), fListStart};
            }
        } else if (fState.Sink == TRtfSink::ListOverrides) {
            // The list id has to precede \ls in an override, as \ls stores the id seen last.
            if (W == "listid")
                fOverrideList = P;
            else if (W == "ls" && fOverrides.size() < 4096)
                fOverrides[P] = fOverrideList;
        } else if (W == "f") {
            // In the font table \f opens an entry and the characters that follow are its name.
            // Elsewhere it chooses the font of the text.
            if (fState.Sink == TRtfSink::Fonts) {
                fFontIndex = P;
                fFontName.clear();
            } else {
                fState.Font = P;
            }
        } else if (W == "fs") {
            // A missing, zero, negative or too large size falls back to 24 half points, that is 12
            // pt, and not to the nearest limit.
            fState.HalfPoints = HasParam && P > 0 && P <= 3200 ? P : 24;
        } else if (W == "b") {
            fState.Bold = on;
        } else if (W == "i") {
            fState.Italic = on;
        } else if (const TRTFUnderline* kind = UnderlineKindOf(W)) {
            fState.Underline = on ? *kind : TRTFUnderline::ruNone;
        } else if (W == "ulnone") {
            fState.Underline = TRTFUnderline::ruNone;
        } else if (W == "ulc") {
            fState.UnderlineColor = P;
        } else if (W == "strike") {
            fState.Strike = on;
        } else if (W == "cf") {
            fState.Color = P;
        } else if (W == "highlight" || W == "cb" || W == "chcbpat") {
            fState.Back = P;
        } else if (W == "sub") {
            fState.Vertical = on ? TRTFVertical::rvSubscript : TRTFVertical::rvNone;
        } else if (W == "super") {
            fState.Vertical = on ? TRTFVertical::rvSuperscript : TRTFVertical::rvNone;
        } else if (W == "nosupersub") {
            fState.Vertical = TRTFVertical::rvNone;
        } else if (W == "up" || W == "dn") {
            // Without a parameter the shift is 6 half points, or 3 pt. An explicit 0 puts the text
            // back on the baseline.
            const int32_t v = std::clamp(HasParam ? P : 6, 0, 3200);
            fState.Offset = W == "up" ? v : -v;
        } else if (W == "v") {
            fState.Hidden = on;
        } else if (W == "protect") {
            fState.Protected = on;
        } else if (W == "disabled") {
            fState.Disabled = on;
        } else if (W == "plain") {
            // Resets the character format only. Skip and Sink must be carried over, or \plain
            // inside a skipped destination or a table would let the rest of its characters into
            // the document.
            const TRtfState keep = fState;
            fState = TRtfState{};
            fState.Para = keep.Para;
            fState.Link = keep.Link;
            fState.FieldLink = keep.FieldLink;
            fState.UnicodeSkip = keep.UnicodeSkip;
            fState.Skip = keep.Skip;
            fState.Sink = keep.Sink;
        } else if (W == "pard") {
            // Also drops tab stops and numbering, and the two lines below forget a tab alignment
            // or leader still waiting for its \tx.
            para = TRTFParagraph{};
            fTabAlign = TRTFTabAlign::rtLeft;
            fTabLeader = TRTFTabLeader::rlNone;
            ApplyParagraphFormat();
        } else if (W == "qc" || W == "ql" || W == "qr" || W == "qj") {
            para.Align = W == "qc"   ? TRTFAlign::raCenter
                         : W == "qr" ? TRTFAlign::raRight
                         : W == "qj" ? TRTFAlign::raJustify
                                     : TRTFAlign::raLeft;
            ApplyParagraphFormat();
        } else if (W == "li") {
            para.LeftIndent = Twips(P);
        } else if (W == "ri") {
            para.RightIndent = Twips(P);
        } else if (W == "fi") {
            para.FirstIndent = Twips(P);
        } else if (W == "sb") {
            para.SpaceBefore = Twips(P);
        } else if (W == "sa") {
            para.SpaceAfter = Twips(P);
        } else if (W == "sl") {
            para.LineSpacing = Twips(P);
        } else if (W == "slmult") {
            para.LineSpacingMultiple = on;
        } else if (W == "tqc" || W == "tqr" || W == "tqdec") {
            fTabAlign = W == "tqc"   ? TRTFTabAlign::rtCenter
                        : W == "tqr" ? TRTFTabAlign::rtRight
                                     : TRTFTabAlign::rtDecimal;
        } else if (W == "tldot" || W == "tlhyph" || W == "tlul" || W == "tlth" || W == "tleq") {
            fTabLeader = W == "tldot"    ? TRTFTabLeader::rlDots
                         : W == "tlhyph" ? TRTFTabLeader::rlHyphens
                         : W == "tlul"   ? TRTFTabLeader::rlUnderline
                         : W == "tlth"   ? TRTFTabLeader::rlThick
                                         : TRTFTabLeader::rlEquals;
        } else if (W == "tx" || W == "tb") {
            // Stops beyond the limit are dropped. The pending alignment and leader are cleared in
            // either case, since they apply to one stop only: in \tqr\tx1000\tx2000 the second
            // stop is a left one.
            if (para.Tabs.size() < kRtfMaxTabs)
                para.Tabs.push_back({Twips(P), fTabAlign, fTabLeader});
            fTabAlign = TRTFTabAlign::rtLeft;
            fTabLeader = TRTFTabLeader::rlNone;
        } else if (W == "pnlvlblt") {
            PnSet([](TRTFParagraph& p) { p.Numbering = TRTFNumbering::rnBullet; });
        } else if (W == "pnlvlbody" || W == "pnlvlcont") {
            PnSet([](TRTFParagraph& p) {
                // Does not overwrite a number format that is already set, so \pnucrm keeps its
                // effect even when it precedes \pnlvlbody.
                if (p.Numbering == TRTFNumbering::rnNone || p.Numbering == TRTFNumbering::rnBullet)
                    p.Numbering = TRTFNumbering::rnArabic;
            });
        } else if (W == "pndec" || W == "pnlcltr" || W == "pnucltr" || W == "pnlcrm" || W == "pnucrm") {
            const TRTFNumbering n = W == "pndec"     ? TRTFNumbering::rnArabic
                                    : W == "pnlcltr" ? TRTFNumbering::rnLowerLetter
                                    : W == "pnucltr" ? TRTFNumbering::rnUpperLetter
                                    : W == "pnlcrm"  ? TRTFNumbering::rnLowerRoman
                                                     : TRTFNumbering::rnUpperRoman;
            PnSet([n](TRTFParagraph& p) {
                // A bullet stays a bullet, whatever number format the same group names.
                if (p.Numbering != TRTFNumbering::rnBullet)
                    p.Numbering = n;
            });
        } else if (W == "pnstart") {
            const int32_t v = std::clamp(P, 0, 32767);
            PnSet([v](TRTFParagraph& p) { p.NumberingStart = v; });
        } else if (W == "ls" && fState.Sink == TRtfSink::None) {
            // Two lookups lead to the format. With \listid7\ls1 among the overrides and list 7
            // stored as decimal from 3, \ls1 in the text numbers the paragraph in decimal from 3.
            // If either lookup fails, the paragraph gets a bullet.
            const auto o = fOverrides.find(P);
            const auto l = o == fOverrides.end() ? fLists.end() : fLists.find(o->second);
            if (l != fLists.end()) {
                para.Numbering = l->second.first;
                para.NumberingStart = std::clamp(l->second.second, 0, 32767);
            } else {
                para.Numbering = TRTFNumbering::rnBullet;
            }
        } else if (W == "par" || W == "line") {
            // The document model built here has no break inside a paragraph, so \line starts a new
            // paragraph just as \par does.
            Paragraph();
        } else if (W == "tab") {
            Text("\t");
        } else if (W == "uc") {
            fState.UnicodeSkip = std::clamp(P, 0, 10);
        } else if (W == "u") {
            // The parameter is a signed 16-bit number, so codes from 0x8000 up arrive as negative
            // ones: -3 stands for 65533.
            int32_t code = P < 0 ? P + 65536 : P;
            if (code < 0 || code > 0xFFFF)
                code = 0xFFFD;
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
                if (fState.Sink == TRtfSink::Fonts)
                    fFontName += u;
                else if (fState.Sink == TRtfSink::FieldInstruction && fFieldInst.size() < 4096)
                    fFieldInst += u;
                else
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

    // Limits indents, spacing and tab positions to a range symmetric around 0, so negative values
    // such as hanging indents survive.
    static int32_t Twips(int32_t P) { return std::clamp(P, -31680, 31680); }

    // Receives every word inside a \pict group that no earlier branch of Word has taken; unknown
    // ones are ignored. The fields are members, so a word in a nested group still reaches the
    // picture.
    void PictureWord(const std::string& W, bool HasParam, int32_t P) {
        const int32_t v = HasParam ? std::clamp(P, 0, 1 << 20) : 0;
        if (W == "pngblip")
            fPicture.Format = TRTFPictureFormat::rpPNG;
        else if (W == "jpegblip")
            fPicture.Format = TRTFPictureFormat::rpJPEG;
        else if (W == "picw")
            fPicture.Width = v;
        else if (W == "pich")
            fPicture.Height = v;
        else if (W == "picwgoal")
            fPicture.GoalWidth = v;
        else if (W == "pichgoal")
            fPicture.GoalHeight = v;
        else if (W == "rspictfixed")
            fPicture.Sizeable = false;
    }

    // Takes one byte of the source to the place the current sink names. Only with no sink does it
    // become document text.
    void Char(uint8_t C) {
        if (fSkipChars > 0) {
            --fSkipChars;
            return;
        }
        switch (fState.Sink) {
        case TRtfSink::Fonts:
            if (C == ';')
                EndFontEntry();
            else if (!fState.Skip && fFontName.size() < 256)
                fFontName += static_cast<char>(C);
            return;
        case TRtfSink::Colors:
            if (C == ';') {
                // An entry without any colour word is the automatic colour and is stored as clNone
                // to keep its place. The table ;\red255; thus has clNone at 0 and red at 1, which
                // \cf1 picks.
                if (fColors.size() < 65536)
                    fColors.push_back(fColorSet ? fCur : TColor(clNone));
                fCur = TColor(clBlack);
                fColorSet = false;
            }
            return;
        case TRtfSink::FieldInstruction:
            if (fFieldInst.size() < 4096)
                fFieldInst += static_cast<char>(C);
            return;
        case TRtfSink::Picture:
            Nibble(fPicture.Data, C);
            return;
        case TRtfSink::ObjectData:
            Nibble(fObject.Data, C);
            return;
        case TRtfSink::ObjectName:
            if (fObject.Name.size() < 1024)
                fObject.Name += static_cast<char>(C);
            return;
        case TRtfSink::ObjectClass:
            if (fObjectClass.size() < 64)
                fObjectClass += static_cast<char>(C);
            return;
        case TRtfSink::None:
            break;
        // Characters directly inside list tables, \pn groups and the object group itself have no
        // use here and are dropped.
        default:
            return;
        }
        // Source bytes from 0x80 up are taken as Windows-1252, one byte for one character. ASCII
        // needs no conversion.
        if (C < 0x80)
            Text(std::string(1, static_cast<char>(C)));
        else
            Text(Win1252ToUTF8(std::string(1, static_cast<char>(C))));
    }

    // Hex digits of picture and object data; anything else between them is ignored.
    void Nibble(std::string& Out, uint8_t C) {
        const int v = HexDigitValue(static_cast<char>(C));
        if (v < 0)
            return;
        // The first digit of a pair waits here until the second comes, even if other characters
        // lie between: "4 a" gives the byte 0x4A. A digit left over at the end is never written.
        if (fHalfByte < 0) {
            fHalfByte = v;
        } else {
            Out += static_cast<char>(fHalfByte * 16 + v);
            fHalfByte = -1;
        }
    }

    // Both the semicolon and the closing brace call this. Clearing the name and the index makes
    // the second call do nothing.
    void EndFontEntry() {
        if (fState.Sink == TRtfSink::Fonts && fFontIndex >= 0 && !fFontName.empty()) {
            const size_t b = fFontName.find_first_not_of(' ');
            const size_t e = fFontName.find_last_not_of(' ');
            if (b != std::string::npos && fFonts.size() < 4096)
                fFonts[fFontIndex] = fFontName.substr(b, e - b + 1);
            fFontName.clear();
            fFontIndex = -1;
        }
    }

    TRTFParagraph& CurrentParagraph() { return fDoc.Paragraphs.back(); }

    // The paragraph being filled takes the format in force.
    void ApplyParagraphFormat() {
        if (fState.Skip || fState.Sink != TRtfSink::None)
            return;
        TRTFParagraph& p = CurrentParagraph();
        // The format kept in the state has no runs, so assigning it would empty the paragraph. The
        // runs are moved aside and put back.
        std::vector<TRTFRun> runs = std::move(p.Runs);
        p = fState.Para;
        p.Runs = std::move(runs);
    }

    void Paragraph() {
        if (fState.Skip || fState.Sink != TRtfSink::None)
            return;
        // The format in force at the \par decides for the whole paragraph, even if it changed
        // after the first characters. The new paragraph starts with the same format, which lasts
        // until \pard or another word changes it.
        ApplyParagraphFormat();
        fTextSize += kRtfParagraphCost;
        fDoc.Paragraphs.emplace_back();
        ApplyParagraphFormat();
        fFormatChanged = true;
    }

    TRTFRun FormattedRun() const {
        TRTFRun r;
        // An index the font table does not hold leaves the name empty; the run is made all the
        // same.
        if (auto f = fFonts.find(fState.Font); f != fFonts.end())
            r.FontName = f->second;
        r.SizePt = fState.HalfPoints / 2.0;
        r.Bold = fState.Bold;
        r.Italic = fState.Italic;
        r.Underline = fState.Underline != TRTFUnderline::ruNone;
        r.UnderlineKind = fState.Underline;
        r.Strike = fState.Strike;
        r.HasColor = TableColor(fState.Color, r.Color);
        r.HasBackColor = TableColor(fState.Back, r.BackColor);
        if (r.Underline)
            r.HasUnderlineColor = TableColor(fState.UnderlineColor, r.UnderlineColor);
        r.Vertical = fState.Vertical;
        r.OffsetHalfPt = fState.Offset;
        r.Hidden = fState.Hidden;
        r.Protected = fState.Protected;
        r.Disabled = fState.Disabled;
        r.Link = fState.Link;
        return r;
    }

    // Answers false for index 0, an index outside the table and an automatic entry, and leaves Out
    // untouched. The caller then marks the run as having no colour of its own.
    bool TableColor(int32_t Index, TColor& Out) const {
        if (Index <= 0 || static_cast<size_t>(Index) >= fColors.size() ||
            fColors[static_cast<size_t>(Index)] == clNone)
            return false;
        Out = fColors[static_cast<size_t>(Index)];
        return true;
    }

    void AddRun(TRTFRun R) {
        // Counts the fixed cost and the data of a picture or object. The characters of a text run
        // are not included, as Text has already counted them.
        fTextSize += kRtfRunCost + R.Picture->Data.size() + R.Object->Data.size();
        ApplyParagraphFormat();
        CurrentParagraph().Runs.push_back(std::move(R));
    }

    void Text(const std::string& T) {
        if (fState.Skip || fState.Sink != TRtfSink::None || T.empty())
            return;
        fTextSize += T.size();
        TRTFParagraph& p = CurrentParagraph();
        // Nothing changed the format since the last run took text: it takes this text too.
        if (!fFormatChanged && !p.Runs.empty() && p.Runs.back().Kind == TRTFRunKind::rkText) {
            p.Runs.back().Text += T;
            return;
        }
        // Cleared only here, once the format is about to be compared or given to a new run. Until
        // the next brace, word or paragraph, further characters then go straight into the last
        // run.
        fFormatChanged = false;
        TRTFRun r = FormattedRun();
        if (!p.Runs.empty() && p.Runs.back().Kind == TRTFRunKind::rkText && p.Runs.back().SameFormat(r)) {
            p.Runs.back().Text += T;
            return;
        }
        r.Text = T;
        AddRun(std::move(r));
    }

    static constexpr const char* kOwnObjectClass = "RastrumFile";

    std::string_view fIn;
    size_t fBudget;
    size_t fPos = 0;
    // What counts against fBudget: bytes of text, picture and object data, and the fixed costs of
    // runs and paragraphs.
    size_t fTextSize = 0;
    TRTFDocument fDoc;
    TRtfState fState;
    std::vector<TRtfState> fStack;
    // True only between an opening brace, or the \* after it, and the next token. It tells a
    // destination word from the same word in the middle of a group.
    bool fGroupStart = false;
    int32_t fSkipChars = 0;
    int32_t fHighSurrogate = 0;
    std::map<int32_t, std::string> fFonts;
    int32_t fFontIndex = -1;
    std::string fFontName;
    std::vector<TColor> fColors;
    TColor fCur = clBlack;
    bool fColorSet = false;
    TRTFTabAlign fTabAlign = TRTFTabAlign::rtLeft;
    TRTFTabLeader fTabLeader = TRTFTabLeader::rlNone;
    // Index into fStack of the state saved at the opening of the current \pn group; used only
    // while the sink is Numbering.
    size_t fPnOuter = 0;
    std::string fFieldInst;
    TRTFPicture fPicture;
    TRTFObject fObject;
    std::string fObjectClass;
    // The first hex digit of an unfinished byte, or -1. Picture and object data share it, so each
    // resets it when it begins.
    int fHalfByte = -1;
    bool fFormatChanged = true;
    // List tables: list id -> (numbering, start); override number -> list id.
    std::map<int32_t, std::pair<TRTFNumbering, int32_t>> fLists;
    std::map<int32_t, int32_t> fOverrides;
    int32_t fListLevel = -1, fListNfc = 23, fListStart = 1, fOverrideList = 0;
};

// ---- writer ----

class TRtfWriter {
  public:
    explicit TRtfWriter(const TRTFDocument& Doc) : fDoc(Doc) {}

    std::string Run() {
        // The tables come before the body in the file, so every font and colour must be known
        // first. The conditions here must cover those in RunOut: an index first handed out there
        // would point past the table already written.
        for (const auto& p : fDoc.Paragraphs)
            for (const auto& r : p.Runs) {
                if (!r.FontName.empty())
                    FontIndex(r.FontName);
                if (r.HasColor)
                    ColorIndex(r.Color);
                if (r.HasBackColor)
                    ColorIndex(r.BackColor);
                if (r.Underline && r.HasUnderlineColor)
                    ColorIndex(r.UnderlineColor);
            }
        fOut = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
        for (size_t i = 0; i < fFonts.size(); ++i) {
            fOut += "{\\f" + std::to_string(i) + "\\fnil ";
            // A semicolon would end the entry.
            const std::string& name = fFonts[i];
            // The parts between semicolons are escaped on their own, so the backslash of \'3b is
            // not escaped again. The name A;B is written as A\'3bB.
            size_t from = 0;
            for (size_t k = name.find(';'); k != std::string::npos; from = k + 1, k = name.find(';', from)) {
                Escaped(name.substr(from, k - from));
                fOut += "\\'3b";
            }
            Escaped(name.substr(from));
            fOut += ";}";
        }
        // The semicolon right after the word makes entry 0, the automatic colour. Real colours
        // therefore start at 1, as ColorIndex counts them.
        fOut += "}\n{\\colortbl;";
        for (const TColor c : fColors)
            fOut += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) +
                    "\\blue" + std::to_string((c >> 16) & 0xFF) + ";";
        fOut += "}\n";
        for (size_t i = 0; i < fDoc.Paragraphs.size(); ++i) {
            ParagraphFormat(fDoc.Paragraphs[i]);
            for (const auto& r : fDoc.Paragraphs[i].Runs)
                RunOut(r);
            // \par separates paragraphs rather than ending them, so none is written after the last
            // one.
            if (i + 1 < fDoc.Paragraphs.size())
                fOut += "\\par\n";
        }
        fOut += "}\n";
        return std::move(fOut);
    }

  private:
    size_t FontIndex(const std::string& Name) {
        const auto it = std::find(fFonts.begin(), fFonts.end(), Name);
        if (it != fFonts.end())
            return static_cast<size_t>(it - fFonts.begin());
        fFonts.push_back(Name);
        return fFonts.size() - 1;
    }
    size_t ColorIndex(TColor C) {
        // Only the three colour bytes are compared and stored, so values that differ in the top
        // byte share one entry.
        C &= 0xFFFFFF;
        const auto it = std::find(fColors.begin(), fColors.end(), C);
        if (it != fColors.end())
            return static_cast<size_t>(it - fColors.begin()) + 1;
        fColors.push_back(C);
        return fColors.size();
    }

    void Num(const char* Word, int64_t V) {
        fOut += Word;
        fOut += std::to_string(V);
    }

    // A control word whose value 0 is the default: written only when not 0.
    void NumIf(const char* Word, int64_t V) {
        if (V)
            Num(Word, V);
    }

    void ParagraphFormat(const TRTFParagraph& P) {
        // Resets everything the paragraph before has set, which is why only values other than the
        // default need to follow.
        fOut += "\\pard";
        // The numbering group first: a space after a closing brace would be text.
        if (P.Numbering != TRTFNumbering::rnNone) {
            // Indexed by the numbering kind, so it must follow the order of that enum. The first
            // two places are never written: no numbering skips the group and a bullet takes the
            // other branch.
            static const char* const kKind[] = {"",          "",         "\\pndec", "\\pnlcltr",
                                                "\\pnucltr", "\\pnlcrm", "\\pnucrm"};
            fOut += "{\\*\\pn";
            if (P.Numbering == TRTFNumbering::rnBullet) {
                fOut += "\\pnlvlblt";
            } else {
                fOut += "\\pnlvlbody";
                fOut += kKind[std::min<int>(static_cast<int>(P.Numbering), 6)];
            }
            Num("\\pnstart", P.NumberingStart);
            fOut += "}";
        }
        switch (P.Align) {
        case TRTFAlign::raCenter:
            fOut += "\\qc";
            break;
        case TRTFAlign::raRight:
            fOut += "\\qr";
            break;
        case TRTFAlign::raJustify:
            fOut += "\\qj";
            break;
        case TRTFAlign::raLeft:
            break;
        }
        NumIf("\\li", P.LeftIndent);
        NumIf("\\ri", P.RightIndent);
        NumIf("\\fi", P.FirstIndent);
        NumIf("\\sb", P.SpaceBefore);
        NumIf("\\sa", P.SpaceAfter);
        if (P.LineSpacing) {
            // Both words are written whenever there is a spacing, because the number alone does
            // not say whether it is a distance or a multiple.
            Num("\\sl", P.LineSpacing);
            Num("\\slmult", P.LineSpacingMultiple ? 1 : 0);
        }
        for (const TRTFTab& t : P.Tabs) {
            static const char* const kAlign[] = {"", "\\tqc", "\\tqr", "\\tqdec"};
            static const char* const kLeader[] = {"", "\\tldot", "\\tlhyph", "\\tlul", "\\tlth", "\\tleq"};
            // Alignment and leader must stand before \tx, as the reader gives them to the next
            // stop and then forgets them. The mask and the minimum keep the indices inside the
            // tables.
            fOut += kAlign[static_cast<int>(t.Align) & 3];
            fOut += kLeader[std::min<int>(static_cast<int>(t.Leader), 5)];
            Num("\\tx", t.Position);
        }
        if (fOut.back() != '}')
            fOut += ' ';
    }

    // Each run is a group of its own, so its closing brace ends the format and nothing has to be
    // switched off. A run with a link gets a whole field around that group, even when its
    // neighbour has the same link.
    void RunOut(const TRTFRun& R) {
        const bool link = !R.Link.empty();
        if (link) {
            fOut += "{\\field{\\*\\fldinst{HYPERLINK \"";
            // A quote would end the target: links carry it percent-encoded.
            std::string target;
            for (const char c : R.Link)
                target += c == '"' ? std::string("%22") : std::string(1, c);
            Escaped(target);
            fOut += "\"}}{\\fldrslt";
        }
        fOut += '{';
        if (!R.FontName.empty())
            Num("\\f", static_cast<int64_t>(FontIndex(R.FontName)));
        // Rounds to the nearest half point: 11.3 pt gives 22.6 + 0.5 = 23.1, written as \fs23.
        Num("\\fs", static_cast<int64_t>(R.SizePt * 2 + 0.5));
        if (R.Bold)
            fOut += "\\b";
        if (R.Italic)
            fOut += "\\i";
        if (R.Underline) {
            // An underlined run whose kind is still 0 is written as a single underline, and a
            // value past the last kind as the last one, so the table index stays valid.
            const auto kind =
                std::clamp<uint8_t>(static_cast<uint8_t>(R.UnderlineKind), 1, kRTFUnderlineLast);
            fOut += '\\';
            fOut += kUnderlineWords[kind].Word;
            if (R.HasUnderlineColor)
                Num("\\ulc", static_cast<int64_t>(ColorIndex(R.UnderlineColor)));
        }
        if (R.Strike)
            fOut += "\\strike";
        if (R.HasColor)
            Num("\\cf", static_cast<int64_t>(ColorIndex(R.Color)));
        if (R.HasBackColor)
            Num("\\highlight", static_cast<int64_t>(ColorIndex(R.BackColor)));
        if (R.Vertical == TRTFVertical::rvSubscript)
            fOut += "\\sub";
        else if (R.Vertical == TRTFVertical::rvSuperscript)
            fOut += "\\super";
        if (R.OffsetHalfPt > 0)
            Num("\\up", R.OffsetHalfPt);
        else if (R.OffsetHalfPt < 0)
            Num("\\dn", -static_cast<int64_t>(R.OffsetHalfPt));
        if (R.Hidden)
            fOut += "\\v";
        if (R.Protected)
            fOut += "\\protect";
        if (R.Disabled)
            fOut += "\\disabled";
        // Ends the last control word. The reader swallows this one space, so a space at the start
        // of the text itself is kept.
        fOut += ' ';
        switch (R.Kind) {
        case TRTFRunKind::rkText:
            Escaped(R.Text);
            break;
        case TRTFRunKind::rkPicture:
            Picture(*R.Picture);
            break;
        case TRTFRunKind::rkObject:
            Object(*R.Object);
            break;
        }
        fOut += '}';
        if (link)
            fOut += "}}";
    }

    void Hex(const std::string& Data) {
        static const char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < Data.size(); ++i) {
            // The line break before the first byte is needed, not only the one after every 64: it
            // ends the control word in front. Without it, data starting with ffd8 after \jpegblip
            // would be read as part of the word.
            if (i % 64 == 0)
                fOut += '\n';
            const auto b = static_cast<uint8_t>(Data[i]);
            fOut += kHex[b >> 4];
            fOut += kHex[b & 15];
        }
    }

    void Picture(const TRTFPicture& P) {
        if (P.Format == TRTFPictureFormat::rpNone)
            return;
        fOut += P.Format == TRTFPictureFormat::rpPNG ? "{\\pict\\pngblip" : "{\\pict\\jpegblip";
        NumIf("\\picw", P.Width);
        NumIf("\\pich", P.Height);
        NumIf("\\picwgoal", P.GoalWidth);
        NumIf("\\pichgoal", P.GoalHeight);
        // A private word in a group marked with \*, so readers that do not know it skip the group.
        if (!P.Sizeable)
            fOut += "{\\*\\rspictfixed}";
        Hex(P.Data);
        fOut += '}';
    }

    void Object(const TRTFObject& O) {
        // The class name must equal TRtfParser::kOwnObjectClass, by which the reader tells these
        // objects from foreign ones.
        fOut += "{\\object\\objemb{\\*\\objclass RastrumFile}{\\*\\objname ";
        Escaped(O.Name);
        fOut += "}{\\*\\objdata";
        Hex(O.Data);
        fOut += "}}";
    }

    // UTF-8 text as RTF: ASCII as it is (the three specials escaped, tabs as \tab), other
    // characters as \uN (signed 16-bit, surrogate pairs above the plane) with "?" after.
    void Escaped(const std::string& S) {
        size_t i = 0;
        while (i < S.size()) {
            const char32_t c = NextUTF8CodePoint(S, i);
            if (c == '\\' || c == '{' || c == '}') {
                fOut += '\\';
                fOut += static_cast<char>(c);
            } else if (c == '\t') {
                // The space ends the control word. Without it, a following letter would become
                // part of the word.
                fOut += "\\tab ";
            } else if (c == '\n') {
                fOut += "\\line ";
            } else if (c < 0x20) {
                // other control characters carry nothing
            } else if (c < 0x80) {
                fOut += static_cast<char>(c);
            } else if (c > 0xFFFF) {
                // The reverse of the joining in Word: 0x1F600 leaves v = 0xF600, whose upper bits
                // give 0xD83D and whose lower ten bits give 0xDE00.
                const char32_t v = c - 0x10000;
                UnicodeEscape(0xD800 + (v >> 10));
                UnicodeEscape(0xDC00 + (v & 0x3FF));
            } else {
                UnicodeEscape(c);
            }
        }
    }
    void UnicodeEscape(char32_t C) {
        Num("\\u", C > 32767 ? static_cast<int64_t>(C) - 65536 : static_cast<int64_t>(C));
        fOut += '?';
    }

    const TRTFDocument& fDoc;
    std::string fOut;
    std::vector<std::string> fFonts;
    std::vector<TColor> fColors;
};

} // namespace

// Decides whether neighbouring text may become one run. A new format field must be added to this
// list, or runs that differ only in it would be joined and the second one's value lost. Text,
// picture and object contents are left out.
bool TRTFRun::SameFormat(const TRTFRun& O) const {
    auto fields = [](const TRTFRun& R) {
        return std::tie(R.Kind, R.FontName, R.SizePt, R.Bold, R.Italic, R.Underline, R.UnderlineKind,
                        R.HasUnderlineColor, R.UnderlineColor, R.Strike, R.HasColor, R.Color, R.HasBackColor,
                        R.BackColor, R.Vertical, R.OffsetHalfPt, R.Hidden, R.Protected, R.Disabled, R.Link);
    };
    return fields(*this) == fields(O);
}

bool TRTFParagraph::SameFormat(const TRTFParagraph& O) const {
    auto fields = [](const TRTFParagraph& P) {
        // Compares the format only, not the runs.
        return std::tie(P.Align, P.LeftIndent, P.FirstIndent, P.RightIndent, P.SpaceBefore, P.SpaceAfter,
                        P.LineSpacing, P.LineSpacingMultiple, P.Tabs, P.Numbering, P.NumberingStart);
    };
    return fields(*this) == fields(O);
}

std::string TRTFDocument::PlainText() const {
    std::string s;
    for (size_t i = 0; i < Paragraphs.size(); ++i) {
        // The line break goes between paragraphs, so a single paragraph gives none. Pictures and
        // objects leave no trace in the text.
        if (i)
            s += '\n';
        for (const auto& r : Paragraphs[i].Runs)
            if (r.Kind == TRTFRunKind::rkText)
                s += r.Text;
    }
    return s;
}

// Reports no error: damaged or cut-off input gives the document read up to the point where the
// parse stopped, with at least one paragraph.
TRTFDocument ParseRTF(std::string_view Bytes) {
    return TRtfParser(Bytes).Run();
}

std::string WriteRTF(const TRTFDocument& Doc) {
    return TRtfWriter(Doc).Run();
}

namespace {
// The position in this table is the index that the two functions below exchange, so the order must
// not change. The low byte is red, as in the colour table of the reader and writer.
constexpr TColor kUnderlineColors[16] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF,
                                         0x00FFFF, 0xFFFFFF, 0x800000, 0x808000, 0x008000, 0x800080,
                                         0x000080, 0x008080, 0x808080, 0xC0C0C0};
}

// Only the low four bits count, so any byte gives a valid entry: 17 gives the same colour as 1.
TColor RTFUnderlineIndexColor(uint8_t Index) {
    return kUnderlineColors[Index & 15];
}

// Needs an exact match after the top byte is dropped; there is no search for the nearest colour.
// The answer 0 means either the first entry or a colour that is not in the table.
uint8_t RTFUnderlineColorIndex(TColor Color) {
    for (uint8_t i = 0; i < 16; ++i)
        if (kUnderlineColors[i] == (Color & 0xFFFFFF))
            return i;
    return 0;
}

} // namespace rs
