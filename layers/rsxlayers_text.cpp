// The text layer: its data and writers, sizing to the text, drawing (plain text through the
// text routine of the drawing kit), copying and loading text files.
#include "rsxlayers_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <tuple>

#include "classes.h"
#include "codepage.h"
#include "graphics.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsrotate.h"
#include "rssettings.h"
#include "rsutils_fit.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_shapes.h"

namespace rs {

// ---------------------------------------------------------------------------
// RTF to plain text

namespace {

// Destinations whose content is no text of the document.
bool RtfSkippedDestination(const std::string& Word) {
    static const char* const kSkipped[] = {
        "fonttbl",      "colortbl",  "stylesheet", "info",      "pict",
        "object",       "header",    "footer",     "headerl",   "headerr",
        "footerl",      "footerr",   "footnote",   "listtable", "listoverridetable",
        "rsidtbl",      "generator", "xmlnstbl",   "themedata", "colorschememapping",
        "latentstyles", "datastore", "fldinst",    "filetbl",   "revtbl",
        "pgdsctbl"};
    // The match is exact and case-sensitive; a word that merely begins like a listed one is not
    // skipped.
    return std::any_of(std::begin(kSkipped), std::end(kSkipped), [&](const char* s) { return Word == s; });
}

} // namespace

// Reads the RTF in one pass with a stack of groups, and returns input without the RTF signature
// unchanged. For example "{\rtf1 A\par B}" gives "A", a CR LF pair and "B": the space after each
// control word is eaten as its delimiter.
std::string RichTextToPlainText(const std::string& RichText) {
    if (RichText.rfind("{\\rtf", 0) != 0)
        return RichText;
    struct Group {
        bool Skip = false;
        int32_t UnicodeSkip = 1; // characters that stand in for a \u character
    };
    // The bottom entry stands for the text outside all groups and is not popped, so stack.back()
    // stays valid even with surplus closing braces.
    std::vector<Group> stack{Group{}};
    std::string out, bytes; // bytes: pending \'hh escapes (Windows-1252)
    // Runs of \'hh bytes are converted together. Each branch that writes to out flushes first,
    // otherwise the pending characters would land after later text.
    auto flushBytes = [&] {
        if (!bytes.empty())
            out += Win1252ToUTF8(bytes);
        bytes.clear();
    };
    int32_t pendingSkip = 0; // fallback characters still to drop after a \u
    const size_t n = RichText.size();
    size_t i = 0;
    while (i < n) {
        const char c = RichText[i];
        // The reference points into the vector, and pushing or popping can invalidate it; the two
        // brace branches therefore go on to the next character without using it again.
        Group& g = stack.back();
        if (c == '{') {
            flushBytes();
            stack.push_back(g);
            ++i;
            // "{\*\dest ...}": a destination the reader does not know, skipped whole.
            if (i + 1 < n && RichText[i] == '\\' && RichText[i + 1] == '*')
                stack.back().Skip = true;
            continue;
        }
        if (c == '}') {
            flushBytes();
            if (stack.size() > 1)
                stack.pop_back();
            pendingSkip = 0;
            ++i;
            continue;
        }
        // Raw line breaks only wrap the RTF source; breaks in the text come from control words
        // such as \par.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            ++i;
            if (pendingSkip > 0) {
                --pendingSkip;
                continue;
            }
            if (!g.Skip) {
                flushBytes();
                out += c;
            }
            continue;
        }
        // A control symbol or word.
        ++i;
        if (i >= n)
            break;
        const char s = RichText[i];
        if (s == '\'') {
            // The digits are checked first because std::stoi throws on text that is no number.
            // \'41 gives 65, the letter A.
            const bool hex = i + 2 < n && std::isxdigit(static_cast<unsigned char>(RichText[i + 1])) &&
                             std::isxdigit(static_cast<unsigned char>(RichText[i + 2]));
            const int value = hex ? std::stoi(RichText.substr(i + 1, 2), nullptr, 16) : 0;
            // Passes the quote and both digit places, valid or not. This can step beyond the end,
            // which the loop condition then catches.
            i += 3;
            if (!hex)
                continue;
            if (pendingSkip > 0) {
                --pendingSkip;
                continue;
            }
            if (!g.Skip)
                bytes += static_cast<char>(value);
            continue;
        }
        // A control symbol is a single character that is no letter. Escaped braces and backslashes
        // stand for themselves, \~ is a no-break space, \_ a no-break hyphen, and a backslash
        // before a line break acts as a paragraph mark; other symbols give no text.
        if (!std::isalpha(static_cast<unsigned char>(s))) {
            ++i;
            if (g.Skip)
                continue;
            flushBytes();
            if (s == '\\' || s == '{' || s == '}')
                out += s;
            else if (s == '~')
                out += "\xC2\xA0";
            else if (s == '_')
                out += "\xE2\x80\x91";
            else if (s == '\r' || s == '\n')
                out += "\r\n";
            continue;
        }
        std::string word;
        while (i < n && std::isalpha(static_cast<unsigned char>(RichText[i])))
            word += RichText[i++];
        bool hasParam = false;
        int64_t param = 0;
        bool negative = false;
        if (i < n && RichText[i] == '-') {
            negative = true;
            ++i;
        }
        while (i < n && std::isdigit(static_cast<unsigned char>(RichText[i]))) {
            hasParam = true;
            // The cap is applied after every digit, so an endless run of digits cannot overflow
            // the 64-bit value.
            param = std::min<int64_t>(param * 10 + (RichText[i++] - '0'), 1 << 30);
        }
        if (negative)
            param = -param;
        if (i < n && RichText[i] == ' ')
            ++i; // the delimiter belongs to the word
        if (RtfSkippedDestination(word)) {
            // Set on the current group only: its closing brace pops the flag, and groups nested
            // inside inherit it.
            g.Skip = true;
            continue;
        }
        if (word == "uc" && hasParam) {
            g.UnicodeSkip = static_cast<int32_t>(std::clamp<int64_t>(param, 0, 16));
            continue;
        }
        if (g.Skip)
            continue;
        if (word == "u" && hasParam) {
            flushBytes();
            // RTF writes the code as a signed 16-bit number, so values above 32767 come as
            // negatives: -3913 + 65536 = 61623. Surrogate halves and values beyond Unicode become
            // U+FFFD, because they have no valid UTF-8 form.
            int64_t cp = param < 0 ? param + 65536 : param;
            if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD;
            AppendUTF8(out, static_cast<char32_t>(cp));
            pendingSkip = g.UnicodeSkip;
            continue;
        }
        // A word not listed below adds no text, but it still ends a run of pending bytes.
        flushBytes();
        if (word == "par" || word == "line" || word == "sect" || word == "page")
            out += "\r\n";
        else if (word == "tab")
            out += '\t';
        else if (word == "emdash")
            out += "\xE2\x80\x94";
        else if (word == "endash")
            out += "\xE2\x80\x93";
        else if (word == "bullet")
            out += "\xE2\x80\xA2";
        else if (word == "lquote")
            out += "\xE2\x80\x98";
        else if (word == "rquote")
            out += "\xE2\x80\x99";
        else if (word == "ldblquote")
            out += "\xE2\x80\x9C";
        else if (word == "rdblquote")
            out += "\xE2\x80\x9D";
    }
    // Bytes can still be pending when the text ends without a closing brace.
    flushBytes();
    // The last paragraph mark ends the document, it adds no empty line.
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)
        out.resize(out.size() - 2);
    return out;
}

// ---------------------------------------------------------------------------
// Life cycle

namespace {
TRSRichTextEngineMaker& RichTextEngineMaker() {
    // An empty function means that no rich-text editor is installed; HasRichTextEngine tests just
    // that.
    static TRSRichTextEngineMaker maker;
    return maker;
}
} // namespace

void SetRichTextEngineMaker(TRSRichTextEngineMaker Maker) {
    RichTextEngineMaker() = std::move(Maker);
}

bool HasRichTextEngine() {
    return static_cast<bool>(RichTextEngineMaker());
}

// Creates the layer's editor on first use and loads fRichText again on each call, so the caller
// gets it in step with the layer. The layer owns the editor. The result is null without a maker or
// when the maker gives none.
IRSRichTextEngine* TRSTextLayer::RichEngine() {
    if (!HasRichTextEngine())
        return nullptr;
    if (!fRichEditor)
        fRichEditor = RichTextEngineMaker()();
    if (fRichEditor)
        fRichEditor->SetRTF(fRichText);
    return fRichEditor.get();
}

TRSTextLayer::TRSTextLayer(IRSLayerOwner* Owner) : TRSLayer(Owner) {
    // The font and styling handlers are connected before the defaults are written. FontChanged
    // returns while this flag is set, so building the layer causes neither change reports nor
    // measuring.
    TRSScopedFlag Updating(fUpdating);
    fKind = TRSLayerKind::rslkText;
    fFont = std::make_unique<TFont>();
    fFont->OnChange = [this](TObject*) { FontChanged(); };
    fTextStyling->OnSizeChange = [this](TObject*) { FontChanged(); };
    SetDefaults();
    fResizedWidth = 100;
    fResizedHeight = 100;
    fTextDrawPos = TPoint{0, 0};
}

TRSTextLayer::~TRSTextLayer() {
    // The handlers point at this layer: they must not fire while the base frees the objects.
    fFont->OnChange = nullptr;
    fTextStyling->OnSizeChange = nullptr;
}

// Writes the fields directly instead of through the setters, so that no measuring starts halfway.
// The base runs first, and the text layer's own values then replace what it set.
void TRSTextLayer::SetDefaults() {
    // The font writes below fire OnChange; the flag keeps FontChanged quiet when defaults are
    // restored on a finished layer too.
    TRSScopedFlag Updating(fUpdating);
    TRSLayer::SetDefaults();
    fBorderColor = clNone;
    fBorderWidth = 1;
    fFillColor = clNone;
    fFillColor2 = clNone;
    fFillGradient = TRSGDIPlusGradient::gpgVertical;
    fFont->SetName("Arial");
    fFont->SetSize(14);
    fFont->SetColor(clBlack);
    fFont->SetStyle({});
    const auto* st = GetGlobalSettings();
    fText = st->DefaultLayerText();
    // Any RTF left here would belong to the previous text and could be drawn in place of the
    // default one.
    fRichText.clear();
    fEnableFormatting = st->DefaultLayerEnableFormatting();
    fAutoSize = false;
    fBorderShape = TRSShape::rssRectangle;
    fAlignment = TRSAlignment::rsjLeft;
    fLayout = TRSLayout::rslTop;
    fReadOnly = false;
    fTextOverflow = TRSTextOverflow::rsoTruncate;
    fWordWrap = true;
    fHorzMargin = fVertMargin = 0;
    fBorderRotate = 0;
    fTextOffsetX = fTextOffsetY = 0;
}

// ---------------------------------------------------------------------------
// Writers

void TRSTextLayer::FontChanged() {
    if (fUpdating)
        return;
    // The change is reported before measuring, since SizeToText draws with the layer's current
    // state and may then alter its size.
    LayerChange(true);
    if (fAutoSize)
        SizeToText(false);
}

// Common end of the writers that can alter the room the text needs. Unlike FontChanged it does not
// look at fUpdating.
void TRSTextLayer::TextExtentChanged() {
    LayerChange(true);
    if (fAutoSize)
        SizeToText(false);
}

void TRSTextLayer::SetText(const std::string& Value) {
    if (Value == fText)
        return;
    fText = Value;
    // The RTF described the old text. Clearing it also makes IsFormatted false, so the new text is
    // drawn plain. Writing the same text again returns above and keeps the formatting.
    fRichText.clear();
    TextExtentChanged();
}

void TRSTextLayer::SetRichText(const std::string& Value) {
    if (Value == fRichText)
        return;
    // Must be stored before RichEngine is called, which loads the editor from this field.
    fRichText = Value;
    IRSRichTextEngine* engine = Value.empty() ? nullptr : RichEngine();
    // fText is kept as the plain form of the RTF, from the editor if there is one and otherwise
    // from the reader above. Both fields are up to date before the size is measured.
    fText = engine ? engine->PlainText() : RichTextToPlainText(Value);
    TextExtentChanged();
}

void TRSTextLayer::SetEnableFormatting(bool Value) {
    if (Value == fEnableFormatting)
        return;
    fEnableFormatting = Value;
    TextExtentChanged();
}

double TRSTextLayer::RulerValue(TRSRulerAspect Aspect) {
    if (!fOwner || fBorderShape != TRSShape::rssEllipse)
        return TRSLayer::RulerValue(Aspect);
    return BoxRulerValue(Aspect, true);
}

void TRSTextLayer::SetBorderShape(TRSShape Value) {
    if (Value == fBorderShape)
        return;
    fBorderShape = Value;
    // The cached outline belongs to the old shape; drawing would go on using it if it were not
    // dropped.
    ClearDPointArrayRec(fCachedShapePoints);
    TextExtentChanged();
}

void TRSTextLayer::SetHorzMargin(double Value) {
    // The margin is a fraction of the box: 0.1 of a 200 wide box is 20. Written as a negated
    // range, the test also turns away NaN, for which both comparisons are false.
    if (!(Value >= 0 && Value <= 1) || Value == fHorzMargin)
        return;
    fHorzMargin = Value;
    TextExtentChanged();
}

void TRSTextLayer::SetVertMargin(double Value) {
    if (!(Value >= 0 && Value <= 1) || Value == fVertMargin)
        return;
    fVertMargin = Value;
    TextExtentChanged();
}

void TRSTextLayer::SetAutoSize(bool Value) {
    if (Value == fAutoSize)
        return;
    fAutoSize = Value;
    LayerChange(false);
    // Only switching on measures; switching off leaves the layer at its last fitted size.
    if (Value)
        SizeToText(false);
}

void TRSTextLayer::SetAlignment(TRSAlignment Value) {
    fAlignment = Value;
    LayerChange(true);
}

void TRSTextLayer::SetLayout(TRSLayout Value) {
    fLayout = Value;
    LayerChange(true);
}

void TRSTextLayer::SetTextOverflow(TRSTextOverflow Value) {
    fTextOverflow = Value;
    LayerChange(true);
}

void TRSTextLayer::SetBorderRotate(double Value) {
    if (Value == fBorderRotate)
        return;
    fBorderRotate = Value;
    LayerChange(true);
}

double TRSTextLayer::GetUIRotateValue(bool Alternative) {
    // Shows the angle that SetUIRotateChange would change: in the shape-only mode the border's,
    // otherwise what the base reports.
    if (Owner() && Owner()->LayersTextRotateMode() == TRSRotateMode::rsrmShapeOnly)
        return fBorderRotate;
    return TRSLayer::GetUIRotateValue(Alternative);
}

void TRSTextLayer::SetUIRotateChange(double Change, bool Alternative) {
    // Without an owner the layer behaves as text-only and leaves the change to the base. For a
    // change of 10 with the border at 20 and the text at 0, shape-only gives 30 and 0, and the
    // mode for both gives 30 and 10.
    const TRSRotateMode mode = Owner() ? Owner()->LayersTextRotateMode() : TRSRotateMode::rsrmTextOnly;
    if (mode == TRSRotateMode::rsrmTextOnly) {
        TRSLayer::SetUIRotateChange(Change, Alternative);
        return;
    }
    SetBorderRotate(fBorderRotate + Change);
    if (mode == TRSRotateMode::rsrmBoth)
        SetRotate(Rotate() + Change);
    // Comes last so that the resize sees the final angles.
    ResizeToRotation();
}

void TRSTextLayer::SetTextOffsetX(double Value) {
    if (Value == fTextOffsetX)
        return;
    fTextOffsetX = Value;
    LayerChange(true);
}

void TRSTextLayer::SetTextOffsetY(double Value) {
    if (Value == fTextOffsetY)
        return;
    fTextOffsetY = Value;
    LayerChange(true);
}

void TRSTextLayer::SetReadOnly(bool Value) {
    fReadOnly = Value;
    LayerChange(false);
}

// Each setter reports its own change, and on an auto-sized layer several of them measure again, so
// the calls are not one combined update.
void TRSTextLayer::StyleAsMeasureLabel(TColor Color, int32_t FontHeight, TRSShape Border) {
    Font().SetColor(Color);
    Font().SetHeight(FontHeight);
    SetTextOverflow(TRSTextOverflow::rsoShrink);
    SetWordWrap(false);
    SetAlignment(TRSAlignment::rsjCenter);
    SetLayout(TRSLayout::rslCenter);
    SetBorderShape(Border);
}

void TRSTextLayer::SetWordWrap(bool Value) {
    fWordWrap = Value;
    LayerChange(false);
}

void TRSTextLayer::SetFont(const TFont& Value) {
    AssignTextFont(Value, [this] { FontChanged(); });
}

void TRSTextLayer::SetTextStyling(const TRSCanvasTextStyling& Value) {
    AssignTextStyling(Value, [this] { FontChanged(); });
}

bool TRSTextLayer::IsFormatted() const {
    // Needs formatting switched on and RTF present. A ruler label shows a computed value instead
    // of the stored text, so its RTF would not fit.
    return fEnableFormatting && !fRichText.empty() && fRulerMode != TRSRulerMode::rsrmLabel;
}

// ---------------------------------------------------------------------------
// Kind answers

void TRSTextLayer::SetTextProperties(TRSTextAdjustment Adjust, int32_t Value) {
    switch (Adjust) {
    case TRSTextAdjustment::rstaSetAlignment:
        // The number is checked before the cast, so a value outside the enumeration is ignored and
        // the current alignment stays.
        if (Value >= 0 && Value < TRSAlignmentCount)
            SetAlignment(static_cast<TRSAlignment>(Value));
        return;
    case TRSTextAdjustment::rstaSetLayout:
        if (Value >= 0 && Value < TRSLayoutCount)
            SetLayout(static_cast<TRSLayout>(Value));
        return;
    case TRSTextAdjustment::rstaRemoveFormatting:
        SetEnableFormatting(false);
        return;
    default:
        TRSLayer::SetTextProperties(Adjust, Value);
        return;
    }
}

bool TRSTextLayer::SupportsFeature(TRSLayerFeatures Feature) {
    switch (Feature) {
    case TRSLayerFeatures::rslfBorder:
    case TRSLayerFeatures::rslfFill:
    case TRSLayerFeatures::rslfGradient:
    case TRSLayerFeatures::rslfRotation:
    case TRSLayerFeatures::rslfTextEditing:
    case TRSLayerFeatures::rslfShape:
    case TRSLayerFeatures::rslfFont:
        return true;
    case TRSLayerFeatures::rslfAspectRatio: {
        // True only when restoring would change something. A locked layer with a recorded ratio is
        // compared with that, otherwise with the border shape's natural ratio: natural 1 against a
        // 200 x 100 box is 1 against 2. A natural ratio of 0 means none.
        const double natural = GetShapeAspectRatio(fBorderShape);
        const double h = Height();
        if (h <= 0)
            return false;
        const double current = Width() / h;
        if (fAspectRatioLocked && fOriginalAspectRatio != 0)
            return AspectRatiosDiffer(fOriginalAspectRatio, current);
        return natural != 0 && AspectRatiosDiffer(natural, current);
    }
    default:
        return false;
    }
}

bool TRSTextLayer::KindNameDescription(std::string& Name) {
    // Counted and cut in characters, never inside a UTF-8 sequence.
    const auto isStart = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    // A text of up to four characters is not added, and Name is left unchanged.
    if (std::count_if(fText.begin(), fText.end(), isStart) <= 4)
        return false;
    Name += ": " + fText;
    int32_t chars = 0;
    // The limit covers the whole name, not just the text: a four-letter name plus ": " leaves 19
    // of the 25 characters. The cut is made where the 26th character starts, so exactly 25 stay
    // whole.
    for (size_t i = 0; i < Name.size(); ++i)
        if (isStart(Name[i]) && ++chars > 25) {
            Name.resize(i);
            Name += "...";
            break;
        }
    return true;
}

void TRSTextLayer::KindRulerModeChanged() {
    // A label shows its ruler value as plain text, so formatting is switched off on entering that
    // mode; leaving it does not switch it on again.
    if (fRulerMode == TRSRulerMode::rsrmLabel)
        SetEnableFormatting(false);
}

void TRSTextLayer::KindRotated(double Value) {
    (void)Value;
    // The room needed depends on the angle, so an auto-sized layer is measured again.
    if (fAutoSize)
        SizeToText(false);
}

std::string TRSTextLayer::GetDescription() {
    // Cut at 50 characters (not inside a UTF-8 sequence).
    if (fText.size() <= 50)
        return fText;
    // The limit is in bytes. If byte 50 lies inside a character, the cut moves back to its first
    // byte; a two-byte character starting at 49 is left out whole. Indexing at 50 is valid because
    // the text is longer than that.
    size_t cut = 50;
    while (cut > 0 && (static_cast<unsigned char>(fText[cut]) & 0xC0) == 0x80)
        --cut;
    return fText.substr(0, cut) + "...";
}

double TRSTextLayer::PreferredAspectRatio() {
    return fAspectRatioLocked ? GetShapeAspectRatio(fBorderShape) : 0;
}

// The fields Assign copies and Swap exchanges, in one place.
auto TRSTextLayer::KindFields() {
    // std::tie gives references, so assigning or swapping the tuple writes the fields themselves.
    // A new field of this kind has to be added here to be copied and swapped. The font, styling,
    // colours and cached points are not part of it.
    return std::tie(fBorderShape, fText, fRichText, fEnableFormatting, fAutoSize, fReadOnly, fTextOverflow,
                    fAlignment, fLayout, fWordWrap, fHorzMargin, fVertMargin, fBorderRotate, fTextOffsetX,
                    fTextOffsetY);
}

void TRSTextLayer::AssignKindData(TRSLayer* Source) {
    auto* S = dynamic_cast<TRSTextLayer*>(Source);
    if (!S)
        return;
    KindFields() = S->KindFields();
    // The border shape may have changed without SetBorderShape, so the outline is dropped here as
    // well.
    ClearDPointArrayRec(fCachedShapePoints);
}

void TRSTextLayer::SwapKindData(TRSLayer* OtherLayer) {
    auto* O = dynamic_cast<TRSTextLayer*>(OtherLayer);
    if (!O)
        return;
    // Both tuples need names because tuple::swap takes an lvalue. The swap goes through the
    // references and exchanges the two layers' fields.
    auto Mine = KindFields();
    auto Theirs = O->KindFields();
    Mine.swap(Theirs);
    ClearDPointArrayRec(fCachedShapePoints);
    ClearDPointArrayRec(O->fCachedShapePoints);
}

// ---------------------------------------------------------------------------
// Drawing

std::string TRSTextLayer::ShownText() {
    if (fRulerMode == TRSRulerMode::rsrmLabel)
        return FormatRulerValue(RulerValue(TRSRulerAspect::rsrArea), true);
    return fText;
}

TRSLayerTextParams TRSTextLayer::TextParams(double ZoomX, double ZoomY, int32_t Angle, uint8_t Mode,
                                            bool Smooth) {
    TRSLayerTextParams P;
    P.ZoomX = ZoomX;
    P.ZoomY = ZoomY;
    // ShownText rather than fText, so that a ruler label measures and draws its value.
    P.Text = ShownText();
    P.Font = fFont.get();
    P.Alignment = fAlignment;
    P.Layout = fLayout;
    P.TextAngle = Angle;
    P.TextOverflow = fTextOverflow;
    P.WordWrap = fWordWrap;
    P.Box.BorderColor = BorderColor();
    P.Box.BorderWidth = BorderWidth();
    P.Box.FillColor = FillColor();
    P.Box.FillColor2 = fFillColor2;
    P.Box.FillGradient = fFillGradient;
    P.Box.FillOpacity = fFillOpacity;
    P.HorzMargin = fHorzMargin;
    P.VertMargin = fVertMargin;
    P.TextOffsetX = fTextOffsetX;
    P.TextOffsetY = fTextOffsetY;
    P.AutoSize = fAutoSize;
    P.AntiAlias = Smooth;
    const TRSCanvasTextStyling& S = *fTextStyling;
    P.Styling.OutlineWidth = S.BorderWidth();
    P.Styling.OutlineColor = S.BorderColor;
    P.Styling.OutlineJoin = S.BorderLineJoin;
    P.Styling.FillTransparency1 = S.FillTransparency1;
    P.Styling.FillTransparency2 = S.FillTransparency2;
    P.Styling.FillColor2 = S.FillColor2;
    P.Styling.FillGradient = S.FillGradient;
    P.BorderShape = fBorderShape;
    P.BorderRotate = static_cast<int32_t>(Round(fBorderRotate));
    // The ratio is passed on only for a locked layer outside the ruler modes; otherwise the
    // parameter keeps its default.
    if (fAspectRatioLocked && fRulerMode == TRSRulerMode::rsrmNone) {
        P.AspectRatio = fOriginalAspectRatio != 0 ? fOriginalAspectRatio : GetShapeAspectRatio(fBorderShape);
    }
    P.Mode = Mode;
    return P;
}

void TRSTextLayer::DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing,
                             bool EnableAlpha, bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) {
    // Text keeps its full quality while the view draws fast, unless the settings say otherwise.
    FastDrawing = FastDrawing && GetGlobalSettings()->LayerFastDrawingEffects().Contains(
                                     TRSLayerFastDrawingEffect::rsleNoTextSmoothing);
    if (Width < 1)
        Width = OriginalWidth();
    if (Height < 1)
        Height = OriginalHeight();
    // The original size may itself be below 1. Together with the line below this keeps the bitmap
    // non-empty and the scale factors finite.
    Width = std::max(Width, 1);
    Height = std::max(Height, 1);
    const int32_t LW = std::max(this->Width(), 1), LH = std::max(this->Height(), 1);
    // Scale of the drawing against the layer: a 100 wide layer drawn 200 wide has sx = 2.
    const double sx = static_cast<double>(Width) / LW, sy = static_cast<double>(Height) / LH;

    if (IsFormatted() && HasRichTextEngine()) {
        DrawRichText(Dest, Width, Height, FastDrawing, EnableAlpha, UseDisplayAR, Mode, EnlargeOnly);
        return;
    }
    // Formatted text without the rich-text editor of the view tools is drawn as its plain
    // text, turned in quarter turns as formatted text is.
    int32_t Angle;
    if (IsFormatted()) {
        // Brought into 0..360 first, as fmod keeps the sign. Then the nearest quarter turn is
        // taken: 50 gives 90, -50 becomes 310 and gives 270, and 320 gives 360, which the last
        // remainder turns into 0.
        double r = std::fmod(Rotate(), 360.0);
        if (r < 0)
            r += 360;
        Angle = static_cast<int32_t>(Trunc((r + 45) / 90)) * 90 % 360;
    } else {
        Angle = static_cast<int32_t>(Round(Rotate()));
    }

    TRSCanvas* Canvas = &PrepareKindBitmap(Dest, Width, Height, EnableAlpha);
    TRect R{0, 0, Width, Height};
    if (UseDisplayAR)
        R = CalcFitImageRect(LW, LH, Width, Height, 0, 0, true, true, true, true, 0, false);
    // FastDrawing can still be true here only when the settings drop text smoothing in fast views.
    const bool Smooth = fAntiAlias && !FastDrawing;
    const TRSLayerTextParams P = TextParams(sx, sy, Angle, Mode, Smooth);
    TRSLayerTextResult Out;
    // Out brings back where the text landed and the size it needs; the cached outline is passed
    // along for reuse.
    DrawLayerText(*Canvas, R.Left, R.Top, R.Right, R.Bottom, P, fCachedShapePoints, fDrawnPoints, Out);
    if ((Mode != 2 && sx == 1) || sy == 1) {
        fTextDrawPos = TPoint{Out.TextRect.Left, Out.TextRect.Top};
        fTextDrawFontH = Canvas->Font() ? Canvas->Font()->Height() : 0;
    }
    switch (Mode) {
    case 2: {
        // Clears the recorded height, so that InPlaceFontHeight falls back to the font's own until
        // a later draw records one.
        fTextDrawFontH = 0;
        const int32_t NW = Out.NeededSize.cx, NH = Out.NeededSize.cy;
        // For a needed size of 60 x 8 on a 100 x 20 layer, EnlargeOnly keeps 100 x 20. Otherwise
        // the layer becomes 60 x 10, since neither side goes below 10 and an empty text still
        // leaves a layer to grab.
        if (EnlargeOnly) {
            SetWidth(std::max(this->Width(), NW));
            SetHeight(std::max(this->Height(), NH));
        } else {
            SetWidth(std::max(NW, 10));
            SetHeight(std::max(NH, 10));
        }
        break;
    }
    // Layout only: the bitmap is not finished and the before-draw hook is not called.
    case 3:
        break;
    default:
        FinishKindBitmap(Dest, EnableAlpha);
        DoBeforeDrawLayer(&Dest);
        break;
    }
}

namespace {

// Dest turned by Quarters quarter turns counter-clockwise, its alpha channel with it.
void TurnQuarters(TRSBitmap& Dest, int32_t Quarters) {
    if (Quarters % 4 == 0)
        return;
    auto turn = [Quarters](TRSBitmap& Src) {
        // The turned picture needs a bitmap of its own, as a quarter turn exchanges width and
        // height; it is then copied back.
        TRSBitmap out;
        if (Quarters == 2)
            RotateHalf(Src, out);
        else
            RotateQuarter(Src, out, Quarters == 3);
        Src.Assign(&out);
    };
    // The alpha channel is copied out before Dest is overwritten, turned the same way and put back
    // last, so that it still matches the colours pixel by pixel.
    std::unique_ptr<TRSBitmap> alpha;
    if (Dest.HasAlphaChannel()) {
        alpha = std::make_unique<TRSBitmap>();
        alpha->Assign(Dest.AlphaChannel());
        turn(*alpha);
    }
    turn(Dest);
    if (alpha)
        Dest.ReplaceAlphaChannel(std::move(alpha));
}

// Lays Src (rs24RGB with its alpha channel) over Dest as PrepareKindBitmap made it: rs32RGB
// with the alpha in the fourth byte, or rs24RGB.
void OverlayText(TRSBitmap& Dest, TRSBitmap& Src) {
    const bool four = Dest.PixelFormat() == TRSPixelFormat::rs32RGB;
    TRSBitmap* sa = Src.HasAlphaChannel() ? Src.AlphaChannel() : nullptr;
    // Only the area common to both bitmaps is blended, so differing sizes cannot run past a row.
    const int32_t w = std::min(Dest.Width(), Src.Width()), h = std::min(Dest.Height(), Src.Height());
    for (int32_t y = 0; y < h; ++y) {
        auto* d = static_cast<uint8_t*>(Dest.GetScanLine(y));
        const auto* s = static_cast<const uint8_t*>(Src.GetScanLine(y));
        const auto* a = sa ? static_cast<const uint8_t*>(sa->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            // Without an alpha channel the source counts as opaque and replaces the colours below
            // it.
            const uint32_t al = a ? a[x] : 255;
            if (al == 0)
                continue;
            uint8_t* px = d + x * (four ? 4 : 3);
            // Weighted mean with rounding: source 200 over 100 at alpha 128 gives (25600 + 12700 +
            // 127) / 255 = 150. At alpha 255 the result is exactly the source.
            for (int c = 0; c < 3; ++c)
                px[c] = static_cast<uint8_t>((s[3 * x + c] * al + px[c] * (255 - al) + 127) / 255);
            // Coverage adds up and cannot pass 255: 128 over 128 gives 128 + 64 = 192, and
            // anything over 255 stays 255.
            if (four)
                px[3] = static_cast<uint8_t>(al + (px[3] * (255 - al) + 127) / 255);
        }
    }
}

} // namespace

void TRSTextLayer::DrawRichText(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing,
                                bool EnableAlpha, bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) {
    // Formatted text turns in quarter turns; an odd one swaps the drawing's sides.
    double rot = std::fmod(Rotate(), 360.0);
    if (rot < 0)
        rot += 360;
    // The nearest quarter turn as 0 to 3; 320 degrees gives 4, which the remainder makes 0.
    const int32_t q = static_cast<int32_t>(Trunc((rot + 45) / 90)) % 4;
    const int32_t LW = std::max(this->Width(), 1), LH = std::max(this->Height(), 1);
    double sx = static_cast<double>(Width) / LW, sy = static_cast<double>(Height) / LH;
    // Everything is drawn upright and turned at the end. For a 200 x 100 result with an odd turn
    // the drawing is therefore 100 x 200, and the scales change places with the sides.
    if (q % 2 == 1) {
        std::swap(Width, Height);
        std::swap(sx, sy);
    }
    IRSRichTextEngine& engine = *RichEngine();

    TRSCanvas* Canvas = &PrepareKindBitmap(Dest, Width, Height, EnableAlpha);
    TRect R{0, 0, Width, Height};
    if (UseDisplayAR)
        R = CalcFitImageRect(LW, LH, Width, Height, 0, 0, true, true, true, true, 0, false);
    const bool Smooth = fAntiAlias && !FastDrawing;
    // The border takes room only when it has a colour and a width of at least 1.
    const bool borderVisible = BorderColor() != clNone && BorderWidth() >= 1;
    const bool boxVisible = borderVisible || FillColor() != clNone;
    // The box (border shape and fill) is the text routine's, drawn with no text.
    if (Mode < 2 && boxVisible) {
        TRSLayerTextParams P = TextParams(sx, sy, 0, Mode, Smooth);
        P.Text.clear();
        TRSLayerTextResult Out;
        DrawLayerText(*Canvas, R.Left, R.Top, R.Right, R.Bottom, P, fCachedShapePoints, fDrawnPoints, Out);
    }
    const double z = std::min(sx, sy);
    // Room per side for the border plus 3 units of padding, at the smaller scale: width 1 at scale
    // 2 gives 8.
    const int32_t b = borderVisible ? static_cast<int32_t>(Round(z * (BorderWidth() + 3))) : 0;
    const int32_t sp =
        Mode < 2 && fAlignment == TRSAlignment::rsjCenter ? 0 : static_cast<int32_t>(Round(2 * z));
    const int32_t W = R.Right - R.Left, H = R.Bottom - R.Top;
    // Left out while measuring, because ContentBoxNeededSize is given the margins itself and they
    // would count twice.
    const int32_t hm = Mode != 2 && boxVisible ? static_cast<int32_t>(Round(W * fHorzMargin)) : 0;
    const int32_t vm = Mode != 2 && boxVisible ? static_cast<int32_t>(Round(H * fVertMargin)) : 0;
    int32_t tw, th;
    // Measuring and auto-sized layers take the text's natural size; only drawing scales it, as the
    // measured size is meant for the layer itself.
    if (Mode == 2 || fAutoSize) {
        tw = engine.TextWidth();
        th = engine.TextHeight(0);
        if (Mode != 2) {
            tw = static_cast<int32_t>(Round(tw * sx));
            th = static_cast<int32_t>(Round(th * sy));
        }
    } else {
        // Left-aligned text gets the full inner width to wrap in. Other alignments get the text's
        // own width, capped at the box, because the remaining space is what positions them.
        tw = fAlignment == TRSAlignment::rsjLeft
                 ? W - 2 * b - 2 * hm
                 : std::min(W, static_cast<int32_t>(Round(engine.TextWidth() * sx)));
        // The editor measures unscaled, so the width is divided by sx and the height multiplied by
        // sy: 300 at scale 2 is measured at 150. The lower limit of 1 keeps out 0, the argument
        // used above for the natural height.
        th = static_cast<int32_t>(
            Round(sy * engine.TextHeight(std::max<int32_t>(1, static_cast<int32_t>(Round(tw / sx))))));
    }
    // From here on tw includes the padding on both sides; it is taken off again where the text
    // rectangle is built.
    tw += 2 * sp;
    int32_t Right = R.Right, Bottom = R.Bottom;
    if (Mode == 2) {
        Right = R.Left + tw + 3 * b;
        Bottom = R.Top + th + 2 * b;
        // Shapes other than rectangles take a "W" more (in the layer's font at the drawing's
        // scale), and a visible box its margins in proportion, as plain text does.
        TFont* font = Canvas->Font();
        if (font) {
            font->Assign(Font());
            font->SetHeight(static_cast<int32_t>(Round(font->Height() * z)));
        }
        const TSize need = ContentBoxNeededSize(*Canvas, Right, Bottom, fBorderShape, boxVisible, fHorzMargin,
                                                fVertMargin, sx, sy);
        fTextDrawFontH = 0;
        const int32_t NW = need.cx, NH = need.cy;
        // Same rule as in DrawLayer: grow only, or take the needed size with at least 10 per side.
        // The return below leaves before any text is painted.
        if (EnlargeOnly) {
            SetWidth(std::max(this->Width(), NW));
            SetHeight(std::max(this->Height(), NH));
        } else {
            SetWidth(std::max(NW, 10));
            SetHeight(std::max(NH, 10));
        }
        return;
    }
    int32_t x;
    switch (fAlignment) {
    case TRSAlignment::rsjLeft:
        x = R.Left + b + hm + sp;
        break;
    case TRSAlignment::rsjRight:
        // Since tw holds both paddings, sp is added back for the left one. In a 200 wide box with
        // no border or margin, an 80 wide text with sp 2 has tw 84 and x = 118, so it ends at 198,
        // 2 before the edge.
        x = R.Left + (Right - R.Left - tw) - b - hm + sp;
        break;
    default:
        x = R.Left + (Right - R.Left - tw) / 2 + sp;
        break;
    }
    int32_t y;
    switch (fLayout) {
    case TRSLayout::rslBottom:
        y = Bottom - th - b - vm;
        break;
    case TRSLayout::rslCenter:
        // Centred on the whole box, leaving border and margin out: height 100 with a text of 40
        // starts at 30.
        y = R.Top + (Bottom - R.Top - th) / 2;
        break;
    default:
        y = R.Top + b + vm;
        break;
    }
    // Reaches down to the inner edge of the box rather than to y + th; the width, now without
    // padding, is at least 1 even in a very narrow box.
    const TRect T{x, y, x + std::max(1, tw - 2 * sp), Bottom - b - vm};
    // T is still in the coordinates of the upright drawing; the quarter turn selects which of its
    // corners is recorded as the text position.
    switch (q) {
    case 1:
        fTextDrawPos = TPoint{T.Left, T.Bottom};
        break;
    case 2:
        fTextDrawPos = TPoint{T.Right, T.Bottom};
        break;
    case 3:
        fTextDrawPos = TPoint{T.Right, T.Top};
        break;
    default:
        fTextDrawPos = TPoint{T.Left, T.Top};
        break;
    }
    fTextDrawFontH = engine.DefaultFontHeight();
    // Layout mode ends here: position and font height are recorded, the text is not painted.
    if (Mode == 3)
        return;
    // The offsets are fractions of the drawing's size: 0.1 of 200 moves the text by 20. They shift
    // only the painting, not the recorded fTextDrawPos.
    const int32_t ox = static_cast<int32_t>(Round(Width * fTextOffsetX));
    const int32_t oy = static_cast<int32_t>(Round(Height * fTextOffsetY));
    // The editor paints into a bitmap of its own, which is then blended over the box already in
    // Dest.
    TRSBitmap text;
    engine.PaintTo(text, Width, Height, TRect{T.Left + ox, T.Top + oy, T.Right + ox, T.Bottom + oy}, sx, sy);
    OverlayText(Dest, text);
    FinishKindBitmap(Dest, EnableAlpha);
    // Box and text are turned together once they are combined, and the before-draw hook then gets
    // the picture in its final position.
    TurnQuarters(Dest, q);
    DoBeforeDrawLayer(&Dest);
}

void TRSTextLayer::CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                                bool UseDisplayAR) {
    // Drawing the copy can overwrite the recorded text position, which belongs to the view's last
    // drawing, so it is put back at the end.
    const TPoint KeptPos = fTextDrawPos;
    // Read before drawing, because DrawLayer prepares Dest anew and may change its format. An
    // empty bitmap ends up as rs24RGB.
    const TRSPixelFormat Format = !Dest.IsEmpty() && Dest.PixelFormat() != TRSPixelFormat::rsNull
                                      ? Dest.PixelFormat()
                                      : TRSPixelFormat::rs24RGB;
    DrawLayer(Dest, CreateWidth, CreateHeight, fOwner && fOwner->LayersFastOutput(), EnableAlpha,
              UseDisplayAR, 1, false);
    if (Dest.PixelFormat() != Format)
        Dest.SetPixelFormat(Format);
    fTextDrawPos = KeptPos;
}

void TRSTextLayer::SizeToText(bool EnlargeOnly) {
    // Mode 2 draws only to measure and then sets the layer's size itself, so the picture in the
    // scratch bitmap is of no use. The sizes are kept at 1 or more because DrawLayer takes
    // anything lower as a request for the original size.
    DrawLayer(LayerScratchBitmap(), std::max<int32_t>(1, static_cast<int32_t>(Round(fResizedWidth))),
              std::max<int32_t>(1, static_cast<int32_t>(Round(fResizedHeight))), true, false, false, 2,
              EnlargeOnly);
}

void TRSTextLayer::ActivateEditor() {
    if (fOwner)
        fOwner->LayersEditLabel(LayerIndex());
}

// ---------------------------------------------------------------------------
// Files

namespace {

bool EndsWithNoCase(const std::string& S, const std::string& Suffix) {
    if (S.size() < Suffix.size())
        return false;
    // Compares backwards from the end, so only the suffix's length is looked at. The casts are
    // needed since std::tolower is undefined for negative char values.
    return std::equal(Suffix.rbegin(), Suffix.rend(), S.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The file's bytes; the file system's errors pass to the caller. Text files larger than
// the layer could ever show (256 MiB) are refused.
std::string ReadWholeTextFile(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    const int64_t size = f.Size();
    // Tested before the buffer is allocated. A file of exactly 268435456 bytes still passes.
    if (size < 0 || size > (int64_t(1) << 28))
        throw ERSException(SCannotLoadTextFile(FileName));
    std::string data(static_cast<size_t>(size), '\0');
    // A short read counts as a failure instead of leaving zero bytes at the end. An empty file
    // comes back as an empty string, which the caller handles.
    if (size > 0 && f.Read(data.data(), size) != size)
        throw ERSException(SCannotLoadTextFile(FileName));
    return data;
}

} // namespace

void TRSTextLayer::LoadTextFromFile(const std::string& FileName) {
    // Decided by the name alone, before the file is opened, so the layer keeps its text.
    if (EndsWithNoCase(FileName, ".doc") || EndsWithNoCase(FileName, ".docx")) {
        // Word import goes through the rich-text editor of the view tools; without it the
        // import fails as a failed import does.
        throw ERSException(SCannotLoadWordDocument(FileName));
    }
    std::string data = ReadWholeTextFile(FileName);
    if (EndsWithNoCase(FileName, ".rtf")) {
        // Set before SetRichText, so that an auto-sized layer measuring there already treats the
        // text as formatted.
        fEnableFormatting = true;
        // The editor's RTF of what it read, when the editor is there.
        if (HasRichTextEngine()) {
            if (!fRichEditor)
                fRichEditor = RichTextEngineMaker()();
            fRichEditor->SetRTF(data);
            data = fRichEditor->RTF();
        }
        SetRichText(data);
        return;
    }
    // The byte order mark selects the decoder and is removed: FF FE is little-endian UTF-16, FE FF
    // big-endian, EF BB BF UTF-8. Without a mark the bytes are taken as they are.
    if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
        static_cast<unsigned char>(data[1]) == 0xFE)
        data = UTF16LEBytesToUTF8(std::string_view(data).substr(2));
    else if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFE &&
             static_cast<unsigned char>(data[1]) == 0xFF)
        data = UTF16BEBytesToUTF8(std::string_view(data).substr(2));
    else if (data.rfind("\xEF\xBB\xBF", 0) == 0)
        data.erase(0, 3);
    // Also reached by a file that holds nothing but its mark. The error comes before SetText, so
    // the present text is kept.
    if (data.empty())
        throw ERSException(SCannotLoadTextFile(FileName));
    SetText(data);
}

} // namespace rs

namespace rs {

// ---------------------------------------------------------------------------------------
// The in-place editor's view of the layer

int32_t TRSTextLayer::InPlaceFontHeight(double Zoom) const {
    // A shrunk text shows at the height it was last drawn at, zoomed.
    if (fTextOverflow == TRSTextOverflow::rsoShrink && fTextDrawFontH != 0)
        return RoundToInt32(fTextDrawFontH * Zoom);
    // Zoom applies only to a scaled layer; otherwise the editor uses the font's height unchanged.
    return Scaled() ? RoundToInt32(fFont->Height() * Zoom) : fFont->Height();
}

bool TRSTextLayer::InPlaceFormatted() const {
    // Unlike IsFormatted this does not ask for RTF, so the editor can offer formatting on a text
    // that has none yet.
    return fEnableFormatting && RulerMode() != TRSRulerMode::rsrmLabel;
}

void TRSTextLayer::SetInPlaceFormatted(const std::string& Text, const std::string& RTF) {
    // The order matters: SetText clears the RTF when the text changes, so calling it second could
    // wipe the formatting just stored. SetRichText then derives fText again from the RTF.
    SetText(Text);
    SetRichText(RTF);
}

TRSLayerCommandFacts TRSTextLayer::CommandFacts() const {
    TRSLayerCommandFacts f;
    f.HasEditableText = true;
    f.IsTextBox = true;
    f.FormattingEnabled = fEnableFormatting;
    // Differs from FormattingEnabled, which reports the switch alone; this one also needs RTF and
    // a layer that is no ruler label.
    f.IsFormatted = IsFormatted();
    f.HasTextAlignment = true;
    f.TextAlignment = fAlignment;
    return f;
}

TRSLayerDrawnForm TRSTextLayer::DrawnForm() {
    TRSLayerDrawnForm F = TRSLayer::DrawnForm();
    F.IsTextBox = true;
    F.Text = fText;
    F.AutoSize = fAutoSize;
    F.ReadOnly = fReadOnly;
    F.TextAlignment = fAlignment;
    return F;
}

void TRSTextLayer::SetDrawnForm(const TRSLayerDrawnForm& Form) {
    // A form taken from a layer that is no text box carries no text, and applying it would empty
    // this one.
    if (!Form.IsTextBox)
        return;
    SetText(Form.Text);
    // Follows the text, so that switching auto-size on measures the new text and not the old one.
    SetAutoSize(Form.AutoSize);
    SetReadOnly(Form.ReadOnly);
    SetAlignment(Form.TextAlignment);
}

} // namespace rs
