#include "rsxrichedit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "classes.h"
#include "dialogs.h"
#include "forms.h"
#include "rastrumio.h"
#include "rsdrawhelpers.h"
#include "rsedit.h"
#include "rsioparams.h"
#include "rslayertexteditor.h"
#include "rsmsgwords.h"
#include "rspng.h"
#include "rssettings.h"
#include "rsutils.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "rsxlayers_text.h"
#include "syscolors.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

namespace {

// Rich edit's automatic-colour effects, as the attribute objects see them.
constexpr TColor kAlphaBackground = 0xFFFEFF; // red 255, green 254, blue 255

int32_t MulDivRound(int32_t A, int32_t B, int32_t C) {
    if (C == 0)
        return -1;
    const int64_t p = static_cast<int64_t>(A) * B;
    const int64_t q =
        (std::abs(p) + std::abs(static_cast<int64_t>(C)) / 2) / std::abs(static_cast<int64_t>(C));
    return static_cast<int32_t>((p < 0) != (C < 0) ? -q : q);
}

std::string ReadWholeFile(const std::string& FileName, bool& Ok) {
    std::ifstream f(FileName, std::ios::binary);
    Ok = static_cast<bool>(f);
    std::ostringstream s;
    if (Ok)
        s << f.rdbuf();
    return s.str();
}

std::string LowerExt(const std::string& FileName) {
    std::string e = ExtractFileExt(FileName);
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// The bitmap as PNG bytes.
bool EncodeBitmapPNG(TRSBitmap& Bitmap, std::string& Out) {
    TIOParams params;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    TMemoryStream s;
    WritePNGStream(s, Bitmap, params, progress, nullptr);
    if (aborting || s.Size() <= 0)
        return false;
    Out.assign(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    return true;
}

bool LoadBitmapFile(TRSBitmap& Bitmap, const std::string& FileName) {
    TRastrumIO io;
    io.SetAttachedRSBitmap(&Bitmap);
    return io.LoadFromFileAuto(FileName) && !io.Aborting();
}

bool IsWordDocumentName(const std::string& FileName) {
    const std::string e = LowerExt(FileName);
    return e == ".docx" || e == ".doc" || e == ".pdf";
}

} // namespace

// ---- TRSTextAttributes ----

TRichScope TRSTextAttributes::Scope() const {
    switch (fType) {
    case TRSAttributeType::atDefaultText:
        return TRichScope::rsDefault;
    case TRSAttributeType::atSelected:
        return TRichScope::rsSelection;
    case TRSAttributeType::atWord:
        break;
    }
    return TRichScope::rsWord;
}

TRichCharFormat TRSTextAttributes::Read(uint32_t& Mask) const {
    return fRichEdit.CharFormat(Scope(), Mask);
}
TRichCharFormat TRSTextAttributes::Read() const {
    uint32_t m = 0;
    return Read(m);
}
void TRSTextAttributes::Write(const TRichCharFormat& Format, uint32_t Mask) {
    fRichEdit.SetCharFormat(Scope(), Format, Mask);
    fRichEdit.Changed();
}

TColor TRSTextAttributes::BackColor() const {
    const TRichCharFormat f = Read();
    return f.AutoBackColor ? clWindow : f.BackColor;
}
void TRSTextAttributes::SetBackColor(TColor Value) {
    TRichCharFormat f;
    f.AutoBackColor = Value == clWindow || Value == clDefault;
    f.BackColor = ColorToRGB(Value);
    Write(f, richcf::BackColor);
}

#define RS_RICH_BOOL(Name, Field, Bit)                                                                       \
    bool TRSTextAttributes::Name() const {                                                                   \
        return Read().Field;                                                                                 \
    }                                                                                                        \
    void TRSTextAttributes::Set##Name(bool Value) {                                                          \
        TRichCharFormat f;                                                                                   \
        f.Field = Value;                                                                                     \
        Write(f, Bit);                                                                                       \
    }
RS_RICH_BOOL(Bold, Bold, richcf::Bold)
RS_RICH_BOOL(Italic, Italic, richcf::Italic)
RS_RICH_BOOL(StrikeOut, StrikeOut, richcf::StrikeOut)
RS_RICH_BOOL(Disabled, Disabled, richcf::Disabled)
RS_RICH_BOOL(Hidden, Hidden, richcf::Hidden)
RS_RICH_BOOL(Link, Link, richcf::Link)
RS_RICH_BOOL(Protected, Protected, richcf::Protected)
RS_RICH_BOOL(Underline, Underline, richcf::Underline)
#undef RS_RICH_BOOL

TFontCharset TRSTextAttributes::Charset() const {
    return Read().Charset;
}
void TRSTextAttributes::SetCharset(TFontCharset Value) {
    TRichCharFormat f;
    f.Charset = Value;
    Write(f, richcf::Charset);
}

TColor TRSTextAttributes::Color() const {
    const TRichCharFormat f = Read();
    return f.AutoColor ? clWindowText : f.Color;
}
void TRSTextAttributes::SetColor(TColor Value) {
    TRichCharFormat f;
    f.AutoColor = Value == clWindowText || Value == clDefault;
    f.Color = ColorToRGB(Value);
    Write(f, richcf::Color);
}

TRSConsistentAttributes TRSTextAttributes::ConsistentAttributes() const {
    TRSConsistentAttributes out;
    if (fType == TRSAttributeType::atDefaultText)
        return out;
    uint32_t m = 0;
    Read(m);
    using enum TRSConsistentAttribute;
    static const std::pair<uint32_t, TRSConsistentAttribute> kMap[] = {
        {richcf::Bold, caBold},           {richcf::Color, caColor},         {richcf::Face, caFace},
        {richcf::Italic, caItalic},       {richcf::Size, caSize},           {richcf::StrikeOut, caStrikeOut},
        {richcf::Underline, caUnderline}, {richcf::Protected, caProtected}, {richcf::Offset, caOffset},
        {richcf::Hidden, caHidden},       {richcf::Charset, caCharset},     {richcf::Link, caLink},
        {richcf::BackColor, caBackColor}, {richcf::Disabled, caDisabled},   {richcf::Weight, caWeight},
        {richcf::RevAuthor, caRevAuthor}};
    for (const auto& [bit, member] : kMap)
        if (m & bit)
            out.Include(member);
    if (m & (richcf::Subscript | richcf::Superscript))
        out.Include(caSubscript);
    return out;
}

int32_t TRSTextAttributes::Height() const {
    return MulDivRound(Size(), fRichEdit.ScreenLogPixels().Y, 72);
}
void TRSTextAttributes::SetHeight(int32_t Value) {
    SetSize(MulDivRound(Value, 72, fRichEdit.ScreenLogPixels().Y));
}

std::string TRSTextAttributes::Name() const {
    return Read().Face;
}
void TRSTextAttributes::SetName(const std::string& Value) {
    TRichCharFormat f;
    f.Face = Value.substr(0, 31);
    Write(f, richcf::Face);
}

int32_t TRSTextAttributes::Offset() const {
    return Read().OffsetTwips / 20;
}
void TRSTextAttributes::SetOffset(int32_t Value) {
    TRichCharFormat f;
    f.OffsetTwips = Value * 20;
    Write(f, richcf::Offset);
}

TFontPitch TRSTextAttributes::Pitch() const {
    switch (Read().PitchAndFamily & 3) {
    case 1:
        return TFontPitch::fpFixed;
    case 2:
        return TFontPitch::fpVariable;
    default:
        return TFontPitch::fpDefault;
    }
}
void TRSTextAttributes::SetPitch(TFontPitch) {
    // The record sent holds only the pitch with an empty mask: nothing changes.
}

int32_t TRSTextAttributes::Size() const {
    return Read().SizeTwips / 20;
}
void TRSTextAttributes::SetSize(int32_t Value) {
    TRichCharFormat f;
    f.SizeTwips = Value * 20;
    Write(f, richcf::Size);
}

TFontStyles TRSTextAttributes::Style() const {
    const TRichCharFormat f = Read();
    TFontStyles s;
    if (f.Bold)
        s.Include(TFontStyle::fsBold);
    if (f.Italic)
        s.Include(TFontStyle::fsItalic);
    if (f.Underline)
        s.Include(TFontStyle::fsUnderline);
    if (f.StrikeOut)
        s.Include(TFontStyle::fsStrikeOut);
    return s;
}
void TRSTextAttributes::SetStyle(const TFontStyles& Value) {
    TRichCharFormat f;
    f.Bold = Value.Contains(TFontStyle::fsBold);
    f.Italic = Value.Contains(TFontStyle::fsItalic);
    f.Underline = Value.Contains(TFontStyle::fsUnderline);
    f.StrikeOut = Value.Contains(TFontStyle::fsStrikeOut);
    Write(f, richcf::Bold | richcf::Italic | richcf::Underline | richcf::StrikeOut);
}

TRSSubscriptStyle TRSTextAttributes::SubscriptStyle() const {
    switch (Read().Vertical) {
    case TRTFVertical::rvSubscript:
        return TRSSubscriptStyle::sbSubscript;
    case TRTFVertical::rvSuperscript:
        return TRSSubscriptStyle::sbSuperscript;
    case TRTFVertical::rvNone:
        break;
    }
    return TRSSubscriptStyle::sbNone;
}
void TRSTextAttributes::SetSubscriptStyle(TRSSubscriptStyle Value) {
    TRichCharFormat f;
    f.Vertical = Value == TRSSubscriptStyle::sbSubscript     ? TRTFVertical::rvSubscript
                 : Value == TRSSubscriptStyle::sbSuperscript ? TRTFVertical::rvSuperscript
                                                             : TRTFVertical::rvNone;
    Write(f, richcf::Subscript | richcf::Superscript);
}

TRSUnderlineType TRSTextAttributes::UnderlineType() const {
    uint32_t m = 0;
    const TRichCharFormat f = Read(m);
    if (!f.Underline || !(m & richcf::UnderlineType))
        return TRSUnderlineType::utNone;
    return static_cast<TRSUnderlineType>(std::min<uint8_t>(f.UnderlineType & 15, 13));
}
void TRSTextAttributes::SetUnderlineType(TRSUnderlineType Value) {
    TRichCharFormat f;
    f.UnderlineType = static_cast<uint8_t>(Value);
    f.Underline = Value != TRSUnderlineType::utNone;
    f.UnderlineColor = f.Underline ? static_cast<uint8_t>(UnderlineColor()) : 0;
    f.HasUnderlineRGB = f.Underline && f.UnderlineColor != 0;
    f.UnderlineRGB = RTFUnderlineIndexColor(f.UnderlineColor);
    Write(f, richcf::UnderlineType | richcf::Underline);
}

TRSUnderlineColor TRSTextAttributes::UnderlineColor() const {
    uint32_t m = 0;
    const TRichCharFormat f = Read(m);
    if (!f.Underline || !(m & richcf::UnderlineType))
        return TRSUnderlineColor::ucBlack;
    return static_cast<TRSUnderlineColor>(f.UnderlineColor & 15);
}
void TRSTextAttributes::SetUnderlineColor(TRSUnderlineColor Value) {
    const TRSUnderlineType type = UnderlineType();
    if (type == TRSUnderlineType::utNone)
        return;
    TRichCharFormat f;
    f.Underline = true;
    f.UnderlineType = static_cast<uint8_t>(type);
    f.UnderlineColor = static_cast<uint8_t>(Value);
    f.HasUnderlineRGB = Value != TRSUnderlineColor::ucBlack;
    f.UnderlineRGB = RTFUnderlineIndexColor(f.UnderlineColor);
    Write(f, richcf::UnderlineType | richcf::Underline);
}

void TRSTextAttributes::Assign(const TFont& Source) {
    TRichCharFormat f;
    f.SizeTwips = Source.Size() * 20;
    f.AutoColor = Source.Color() == clWindowText || Source.Color() == clDefault;
    f.Color = ColorToRGB(Source.Color());
    f.Bold = Source.Style().Contains(TFontStyle::fsBold);
    f.Italic = Source.Style().Contains(TFontStyle::fsItalic);
    f.Underline = Source.Style().Contains(TFontStyle::fsUnderline);
    f.StrikeOut = Source.Style().Contains(TFontStyle::fsStrikeOut);
    f.Face = Source.Name().substr(0, 31);
    f.Charset = Source.Charset();
    f.PitchAndFamily = Source.Pitch() == TFontPitch::fpVariable ? 2
                       : Source.Pitch() == TFontPitch::fpFixed  ? 1
                                                                : 0;
    f.Weight = f.Bold ? 700 : 400;
    Write(f, richcf::Size | richcf::Color | richcf::Face | richcf::Bold | richcf::Italic | richcf::Underline |
                 richcf::StrikeOut | richcf::Charset | richcf::Weight);
}

void TRSTextAttributes::Assign(const TRSTextAttributes& Source) {
    uint32_t m = 0;
    const TRichCharFormat f = Source.Read(m);
    Write(f, m);
}

void TRSTextAttributes::AssignTo(TFont& Dest) const {
    Dest.SetColor(Color());
    Dest.SetName(Name());
    Dest.SetCharset(Charset());
    Dest.SetStyle(Style());
    Dest.SetSize(Size());
    Dest.SetPitch(Pitch());
}

// ---- TRSParaAttributes ----

TRichParaFormat TRSParaAttributes::Read() const {
    uint32_t m = 0;
    return fRichEdit.ParaFormat(m);
}
void TRSParaAttributes::Write(const TRichParaFormat& Format, uint32_t Mask) {
    fRichEdit.SetParaFormat(Format, Mask);
    fRichEdit.Changed();
}

TRSParaAlignment TRSParaAttributes::Alignment() const {
    return static_cast<TRSParaAlignment>(std::clamp<int>(Read().Alignment - 1, 0, 3));
}
void TRSParaAttributes::SetAlignment(TRSParaAlignment Value) {
    if (Value == TRSParaAlignment::paJustify)
        fRichEdit.SetAdvancedTypography(true);
    TRichParaFormat f;
    f.Alignment = static_cast<uint8_t>(static_cast<int>(Value) + 1);
    Write(f, richpf::Alignment);
}

#define RS_PARA_POINTS(Name, Field, Bit)                                                                     \
    int32_t TRSParaAttributes::Name() const {                                                                \
        return Read().Field / 20;                                                                            \
    }                                                                                                        \
    void TRSParaAttributes::Set##Name(int32_t Value) {                                                       \
        TRichParaFormat f;                                                                                   \
        f.Field = Value * 20;                                                                                \
        Write(f, Bit);                                                                                       \
    }
RS_PARA_POINTS(FirstIndent, StartIndent, richpf::StartIndent)
RS_PARA_POINTS(LeftIndent, Offset, richpf::Offset)
RS_PARA_POINTS(RightIndent, RightIndent, richpf::RightIndent)
RS_PARA_POINTS(SpaceAfter, SpaceAfter, richpf::SpaceAfter)
RS_PARA_POINTS(SpaceBefore, SpaceBefore, richpf::SpaceBefore)
#undef RS_PARA_POINTS

TRSHeadingStyle TRSParaAttributes::HeadingStyle() const {
    const int32_t s = Read().Style;
    return s >= -10 && s <= -1 ? -1 - s : 0;
}
void TRSParaAttributes::SetHeadingStyle(TRSHeadingStyle Value) {
    TRichParaFormat f;
    f.Style = static_cast<int16_t>(-1 - Value);
    Write(f, richpf::Style);
}

int32_t TRSParaAttributes::LineSpacing() const {
    return Read().LineSpacing / 20;
}
void TRSParaAttributes::SetLineSpacing(int32_t Value) {
    TRichParaFormat f = Read();
    f.LineSpacing = Value * 20;
    Write(f, richpf::LineSpacing);
}
TRSLineSpacing TRSParaAttributes::LineSpacingRule() const {
    return static_cast<TRSLineSpacing>(std::min<uint8_t>(Read().LineSpacingRule, 5));
}
void TRSParaAttributes::SetLineSpacingRule(TRSLineSpacing Value) {
    TRichParaFormat f = Read();
    f.LineSpacingRule = static_cast<uint8_t>(Value);
    Write(f, richpf::LineSpacing);
}

TRSNumbering TRSParaAttributes::Numbering() const {
    return static_cast<TRSNumbering>(std::min<uint16_t>(Read().Numbering & 0xFF, 6));
}
void TRSParaAttributes::SetNumbering(TRSNumbering Value) {
    if (Value == TRSNumbering::nbNone)
        SetLeftIndent(0);
    else if (LeftIndent() < 10)
        SetLeftIndent(10);
    TRichParaFormat f;
    f.Numbering = static_cast<uint16_t>(Value);
    f.NumberingStart = static_cast<int16_t>(NumberingStart());
    Write(f, richpf::Numbering);
}

int32_t TRSParaAttributes::NumberingStart() const {
    return Read().NumberingStart;
}
void TRSParaAttributes::SetNumberingStart(int32_t Value) {
    TRichParaFormat f;
    f.NumberingStart = static_cast<int16_t>(Value);
    Write(f, richpf::NumberingStart);
}

TRSNumberingStyle TRSParaAttributes::NumberingStyle() const {
    switch (Read().NumberingStyle) {
    case 0x100:
        return TRSNumberingStyle::nsEnclosed;
    case 0x200:
        return TRSNumberingStyle::nsPeriod;
    case 0x300:
        return TRSNumberingStyle::nsSimple;
    default:
        return TRSNumberingStyle::nsParenthesis;
    }
}
void TRSParaAttributes::SetNumberingStyle(TRSNumberingStyle Value) {
    static const uint16_t kCodes[] = {0x000, 0x200, 0x100, 0x300};
    TRichParaFormat f;
    f.NumberingStyle = kCodes[static_cast<int>(Value) & 3];
    Write(f, richpf::NumberingStyle);
}

uint16_t TRSParaAttributes::NumberingTab() const {
    return static_cast<uint16_t>(Read().NumberingTab / 20);
}
void TRSParaAttributes::SetNumberingTab(uint16_t Value) {
    TRichParaFormat f;
    f.NumberingTab = static_cast<uint16_t>(Value * 20);
    Write(f, richpf::NumberingTab);
}

int32_t TRSParaAttributes::TabCount() const {
    return Read().TabCount;
}
void TRSParaAttributes::SetTabCount(int32_t Value) {
    TRichParaFormat f = Read();
    f.TabCount = static_cast<int16_t>(std::clamp(Value, 0, 32));
    Write(f, richpf::TabStops);
}

TRSParaTableStyle TRSParaAttributes::TableStyle() const {
    const uint16_t e = Read().TableEffects & 0xC000;
    return e == 0xC000   ? TRSParaTableStyle::ptTableRow
           : e == 0x8000 ? TRSParaTableStyle::ptTableCellEnd
           : e == 0x4000 ? TRSParaTableStyle::ptTableCell
                         : TRSParaTableStyle::ptNone;
}
void TRSParaAttributes::SetTableStyle(TRSParaTableStyle Value) {
    static const uint16_t kBits[] = {0, 0xC000, 0x8000, 0x4000};
    TRichParaFormat f;
    f.TableEffects = kBits[static_cast<int>(Value) & 3];
    Write(f, richpf::Table);
}

template <class F> void TRSParaAttributes::WriteTab(int32_t Index, F&& Fn) {
    if (Index < 0 || Index > 30)
        return;
    TRichParaFormat f = Read();
    if (Index >= f.TabCount) {
        for (int32_t i = std::max<int32_t>(f.TabCount, 0); i <= Index; ++i)
            f.Tabs[i] = 0;
        f.TabCount = static_cast<int16_t>(Index + 1);
    }
    Fn(f.Tabs[Index]);
    Write(f, richpf::TabStops);
}

int32_t TRSParaAttributes::Tab(int32_t Index) const {
    if (Index < 0 || Index > 31)
        return 0;
    return static_cast<int32_t>(Read().Tabs[Index] & 0xFFFFFF) / 20;
}
void TRSParaAttributes::SetTab(int32_t Index, int32_t Value) {
    WriteTab(Index, [Value](uint32_t& t) {
        t = (t & 0xFF000000u) | (static_cast<uint32_t>(Value * 20) & 0xFFFFFF);
    });
}
TRSTabAlignment TRSParaAttributes::TabAlignment(int32_t Index) const {
    if (Index < 0 || Index > 30)
        return TRSTabAlignment::tbOrdinary;
    return static_cast<TRSTabAlignment>(std::min<uint32_t>((Read().Tabs[Index] >> 24) & 15, 4));
}
void TRSParaAttributes::SetTabAlignment(int32_t Index, TRSTabAlignment Value) {
    if (Value != TRSTabAlignment::tbOrdinary)
        fRichEdit.SetAdvancedTypography(true);
    WriteTab(Index, [Value](uint32_t& t) { t = (t & ~0x0F000000u) | (static_cast<uint32_t>(Value) << 24); });
}
TRSTabLeader TRSParaAttributes::TabLeader(int32_t Index) const {
    if (Index < 0 || Index > 30)
        return TRSTabLeader::tlNone;
    return static_cast<TRSTabLeader>(std::min<uint32_t>(Read().Tabs[Index] >> 28, 5));
}
void TRSParaAttributes::SetTabLeader(int32_t Index, TRSTabLeader Value) {
    WriteTab(Index, [Value](uint32_t& t) { t = (t & 0x0FFFFFFFu) | (static_cast<uint32_t>(Value) << 28); });
}

void TRSParaAttributes::Assign(const TRSParaAttributes& Source) {
    Write(Source.Read(), 0xFFFFFFFF);
}

// ---- TRSRichEdit ----

TRSRichEdit::TRSRichEdit(TComponent* AOwner)
    : TRichEditBox(AOwner),
      fDefAttributes(std::make_unique<TRSTextAttributes>(*this, TRSAttributeType::atDefaultText)),
      fSelAttributes(std::make_unique<TRSTextAttributes>(*this, TRSAttributeType::atSelected)),
      fWordAttributes(std::make_unique<TRSTextAttributes>(*this, TRSAttributeType::atWord)),
      fParagraph(std::make_unique<TRSParaAttributes>(*this)) {
    OnChange = [this](TObject*) { Changed(); };
    OnLinkMouse = [this](TObject*, TRichMouse Kind, TMouseButton Button, int32_t Start, int32_t End,
                         const std::string& Text) { LinkMouse(Kind, Button, Start, End, Text); };
}

TRSRichEdit::~TRSRichEdit() {
    // The toolbar is attached to this editor: it goes while the editor is whole.
    fToolbarTimer.reset();
    fHoverToolbar.reset();
    fRetiredHoverToolbar.reset();
    OnLinkMouse = nullptr;
    OnChange = nullptr;
    OnSelectionChange = nullptr;
}

void TRSRichEdit::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    TRichEditBox::DoContextPopup(MousePos, Handled);
    if (Handled || PopupMenu() || !fPopupMenuAuto)
        return; // the ordinary menu
    // A new menu per click; the previous one goes with its items and their actions.
    fAutoPopup = std::make_unique<TPopupMenu>();
    fAutoPopup->SetPopupComponent(this);
    FillRichEditPopupMenu(*fAutoPopup, this, GetGlobalSettings()->RichEditorPopupMenu());
    if (fAutoPopup->Items().Count() == 0)
        return;
    Handled = true;
    const TPoint p = ClientToScreen(MousePos);
    fAutoPopup->Popup(p.X, p.Y);
}

void TRSRichEdit::Changed() {
    uint32_t m = 0;
    const TRichCharFormat f = CharFormat(TRichScope::rsSelection, m);
    RS_SelAttributes_Name = f.Face;
    RS_SelAttributes_Size = f.SizeTwips / 20;
    RS_SelAttributes_Color = f.AutoColor ? clWindowText : f.Color;
    // The toolbars show the new state; whether the hover toolbar stays is the timer's
    // decision (never taken under a click of its own buttons).
    if (fAutoToolbar || fHoverToolbar)
        GetGlobalSettings()->UpdateToolbars(false);
}

namespace {

TRSRichEditHoverToolbarMaker& RichEditHoverToolbarMaker() {
    static TRSRichEditHoverToolbarMaker m;
    return m;
}

TCustomForm* EditorParentForm(const TWinControl* Control) {
    for (TWinControl* p = Control->Parent(); p; p = p->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(p))
            return f;
    return nullptr;
}

} // namespace

TRSRichEditHoverToolbarMaker SetRichEditHoverToolbarMaker(TRSRichEditHoverToolbarMaker Maker) {
    return std::exchange(RichEditHoverToolbarMaker(), std::move(Maker));
}

void TRSRichEdit::SetAutoToolbar(bool V) {
    fAutoToolbar = V;
    if (V && !fToolbarTimer) {
        fToolbarTimer = std::make_unique<TTimer>(nullptr);
        fToolbarTimer->SetInterval(std::max(1, GetGlobalSettings()->ProcessingDelayInterval()));
        // The conditions looked at again; a change of them runs the full decision.
        fToolbarTimer->OnTimer = [this](TObject*) {
            if (ToolbarWanted() != (fHoverToolbar && fHoverToolbar->Visible()))
                UpdateToolbar();
        };
    }
    if (fToolbarTimer)
        fToolbarTimer->SetEnabled(V);
    UpdateToolbar();
}

bool TRSRichEdit::ToolbarWanted() const {
    if (!fAutoToolbar || !Visible() || !Enabled() || ReadOnly())
        return false;
    const TCustomForm* form = EditorParentForm(this);
    return form && form->Visible() && Focused();
}

void TRSRichEdit::UpdateToolbar() {
    // Every registered toolbar follows the editor's state, whatever was decided.
    struct TFinally {
        ~TFinally() { GetGlobalSettings()->UpdateToolbars(false); }
    } finally;
    if (IsDestroying())
        return;
    if (ToolbarWanted()) {
        if (!Parent() || !Parent()->Visible())
            return;
        if (!fHoverToolbar && fRetiredHoverToolbar)
            fHoverToolbar = std::move(fRetiredHoverToolbar);
        if (!fHoverToolbar && RichEditHoverToolbarMaker())
            fHoverToolbar = RichEditHoverToolbarMaker()(*this);
        if (fHoverToolbar && !fHoverToolbar->Visible()) {
            fHoverToolbar->Show();
            // A window system that activates every window shown (its activation may still be
            // on its way) gives the editor's window the activation back.
            if (TCustomForm* form = EditorParentForm(this))
                form->Activate();
            SetFocus();
        }
        return;
    }
    if (!fHoverToolbar)
        return;
    const bool basic = fAutoToolbar && Visible() && Enabled() && !ReadOnly();
    const TCustomForm* form = EditorParentForm(this);
    fHoverToolbar->Hide();
    if (!basic || !form || form != Application().MainForm())
        fRetiredHoverToolbar = std::move(fHoverToolbar);
}

void TRSRichEdit::SetUndoLimit(int32_t V) {
    fUndoLimit = V;
    TRichEditBox::SetUndoLimit(V);
}

void TRSRichEdit::SetZoom(int32_t V) {
    fZoom = V == 0 ? 100 : V;
    TRichEditBox::SetZoom(fZoom);
}

void TRSRichEdit::SetColor(TColor V) {
    fColor = V;
    TRichEditBox::SetColor(V);
}

std::string TRSRichEdit::RTFText() const {
    return WriteRTF(Document());
}

void TRSRichEdit::SetRTFText(const std::string& Value) {
    if (Value.empty()) {
        SetText("");
        return;
    }
    SetDocument(ParseRTF(Value));
}

void TRSRichEdit::SetSelText(const std::string& Value) {
    ReplaceSelection(Value, false);
}

std::string TRSRichEdit::WordAtCursor() const {
    const int32_t p = SelStart();
    if (p <= 0)
        return {};
    int32_t s = 0, e = 0;
    WordBounds(p, s, e);
    if (s == e)
        WordBounds(p - 1, s, e);
    std::string w = TextRange(s, e);
    const size_t b = w.find_first_not_of(" \t\r\n");
    const size_t l = w.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : w.substr(b, l - b + 1);
}

void TRSRichEdit::InsertFormattedText(int32_t Index, const std::string& NewText, const TFont* AFont) {
    if (NewText.empty())
        return;
    const int32_t selStart = SelStart(), selLength = SelLength();
    try {
        const int32_t at = Index >= 0 ? Index : selStart;
        SetSelection(at, at, false);
        if (AFont)
            SelAttributes().Assign(*AFont);
        SetSelText(NewText);
    } catch (...) {
        SetSelection(selStart, selStart + selLength, false);
        throw;
    }
    SetSelection(selStart, selStart + selLength, false);
}

void TRSRichEdit::AddFormattedText(const std::string& NewText, const TFont* AFont) {
    InsertFormattedText(TextLength(), NewText, AFont);
}

void TRSRichEdit::AddLine(const std::string& NewText) {
    SetSelection(TextLength(), TextLength(), false);
    SetSelText(NewText + "\r\n");
}

void TRSRichEdit::RemoveCurrentFormatting() {
    if (SelLength() == 0)
        return;
    SelAttributes().Assign(DefAttributes());
}

void TRSRichEdit::SetSelectionAsLink() {
    TRichCharFormat f;
    f.Link = true;
    f.LinkTarget = SelText();
    SetCharFormat(TRichScope::rsSelection, f, richcf::Link);
}

void TRSRichEdit::Clear() {
    TRichEditBox::Clear();
    SetModified(false);
}

// ---- search ----

int32_t TRSRichEdit::FindText(const std::string& SearchStr, int32_t StartPos, int32_t Length,
                              const TRSSearchTypes& Options) {
    TRichFindOptions o;
    o.Backward = Options.Contains(TRSSearchType::stBackward);
    o.WholeWord = Options.Contains(TRSSearchType::stWholeWord);
    o.MatchCase = Options.Contains(TRSSearchType::stMatchCase);
    const int32_t len = std::abs(Length);
    int32_t found = 0;
    const int32_t pos = o.Backward ? Find(SearchStr, StartPos, StartPos - len, o, found)
                                   : Find(SearchStr, StartPos, StartPos + len, o, found);
    if (pos >= 0 && Options.Contains(TRSSearchType::stSetSelection))
        SetSelection(pos, pos + found, true);
    return pos;
}

void TRSRichEdit::SetupFindDialog(TRSFindDialog& Dialog, const std::string& SearchStr,
                                  const std::string* ReplaceStr) {
    if (!SearchStr.empty())
        Dialog.FindText = SearchStr;
    Dialog.OnFind = [this](TRSFindDialog* D) {
        if (!FindEditText(*D, true, true))
            MessageBeep(0x10);
    };
    Dialog.OnClose = [this](TRSFindDialog* D) { CloseFindDialog(D); };
    if (auto* r = dynamic_cast<TRSReplaceDialog*>(&Dialog)) {
        if (ReplaceStr && !ReplaceStr->empty())
            r->ReplaceText = *ReplaceStr;
        r->OnReplace = [this](TRSFindDialog* D) { ReplaceDialogReplace(*D); };
    }
}

TRSFindDialog& TRSRichEdit::FindDialog(const std::string& SearchStr) {
    if (!fFindDialog) {
        fFindDialog = std::make_unique<TRSFindDialog>();
        if (fReplaceDialog)
            fFindDialog->FindText = fReplaceDialog->FindText;
    }
    SetupFindDialog(*fFindDialog, SearchStr, nullptr);
    fFindDialog->Execute();
    return *fFindDialog;
}

TRSReplaceDialog& TRSRichEdit::ReplaceDialog(const std::string& SearchStr, const std::string& ReplaceStr) {
    if (!fReplaceDialog) {
        fReplaceDialog = std::make_unique<TRSReplaceDialog>();
        if (fFindDialog)
            fReplaceDialog->FindText = fFindDialog->FindText;
    }
    SetupFindDialog(*fReplaceDialog, SearchStr, &ReplaceStr);
    fReplaceDialog->Execute();
    return *fReplaceDialog;
}

bool TRSRichEdit::FindEditText(TRSFindDialog& Dialog, bool MoveDialog, bool ReportNotFound) {
    const int32_t s = SelStart(), e = s + SelLength();
    TRSSearchTypes o{TRSSearchType::stSetSelection};
    int32_t start = 0, length = 0;
    if (Dialog.Options.Contains(TFindOption::frDown)) {
        start = std::max(s, e);
        length = TextLength() - start + 1;
    } else {
        start = std::min(s, e);
        length = start + 1;
        o.Include(TRSSearchType::stBackward);
    }
    if (Dialog.Options.Contains(TFindOption::frMatchCase))
        o.Include(TRSSearchType::stMatchCase);
    if (Dialog.Options.Contains(TFindOption::frWholeWord))
        o.Include(TRSSearchType::stWholeWord);
    const bool found = FindText(Dialog.FindText, start, length, o) >= 0;
    if (!Dialog.FindText.empty())
        fLastFind = &Dialog;
    if (found) {
        if (MoveDialog)
            AdjustFindDialogPosition(Dialog);
    } else if (ReportNotFound) {
        TextNotFound(Dialog.FindText);
    }
    return found;
}

void TRSRichEdit::AdjustFindDialogPosition(TRSFindDialog& Dialog) {
    TForm* f = Dialog.Window();
    if (!f)
        return;
    const int32_t s = SelStart(), e = s + SelLength();
    const TPoint p1 = ClientToScreen(CharPos(s));
    TPoint p2 = ClientToScreen(CharPos(e));
    p2.Y += 20;
    const TRect r = f->BoundsRect();
    auto inside = [&r](const TPoint& P) {
        return P.X >= r.Left && P.X < r.Right && P.Y >= r.Top && P.Y < r.Bottom;
    };
    if (!inside(p1) && !inside(p2))
        return;
    const int32_t h = r.Bottom - r.Top;
    int32_t top = r.Top;
    if (h + 20 < p1.Y)
        top = p1.Y - 20 - h; // above the match
    else if (p1.Y + h < Screen().Height())
        top = p1.Y + 40; // below it
    else
        return;
    f->SetBounds(r.Left, top, r.Right - r.Left, h);
}

namespace {
bool SelTextMatches(const std::string& Sel, const std::string& Find, const TFindOptions& Options) {
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const bool matchCase = Options.Contains(TFindOption::frMatchCase);
    if (Options.Contains(TFindOption::frWholeWord))
        return matchCase ? Sel == Find : lower(Sel) == lower(Find);
    return matchCase ? Sel.find(Find) != std::string::npos
                     : lower(Sel).find(lower(Find)) != std::string::npos;
}
} // namespace

void TRSRichEdit::ReplaceDialogReplace(TRSFindDialog& Dialog) {
    auto& r = static_cast<TRSReplaceDialog&>(Dialog);
    if (r.Options.Contains(TFindOption::frReplaceAll)) {
        // From the start forward, each search continuing after the last replacement: a
        // replacement that holds the search text is never found again, whatever the
        // dialog's direction (searching up would find its own insert for ever).
        auto selectionChange = std::move(OnSelectionChange);
        OnSelectionChange = nullptr;
        auto change = std::move(OnChange);
        OnChange = nullptr;
        int32_t replaced = 0;
        int32_t pos = 0;
        TRSSearchTypes o;
        if (r.Options.Contains(TFindOption::frMatchCase))
            o.Include(TRSSearchType::stMatchCase);
        if (r.Options.Contains(TFindOption::frWholeWord))
            o.Include(TRSSearchType::stWholeWord);
        TRichFindOptions fo;
        fo.MatchCase = o.Contains(TRSSearchType::stMatchCase);
        fo.WholeWord = o.Contains(TRSSearchType::stWholeWord);
        try {
            for (;;) {
                int32_t len = 0;
                const int32_t at = Find(r.FindText, pos, -1, fo, len);
                if (at < 0 || len == 0)
                    break;
                SetSelection(at, at + len, false);
                ReplaceSelection(r.ReplaceText, false);
                pos = SelStart();
                ++replaced;
            }
        } catch (...) {
            OnSelectionChange = std::move(selectionChange);
            OnChange = std::move(change);
            throw;
        }
        OnSelectionChange = std::move(selectionChange);
        OnChange = std::move(change);
        if (!r.FindText.empty())
            fLastFind = &r;
        if (replaced > 0) {
            if (OnChange)
                OnChange(this);
            if (OnSelectionChange)
                OnSelectionChange(this);
            // The dialog moves off the last match when it covers it.
            AdjustFindDialogPosition(r);
        } else {
            TextNotFound(r.FindText);
        }
        return;
    }
    if (r.Options.Contains(TFindOption::frReplace)) {
        if (SelLength() > 0 && SelTextMatches(SelText(), r.FindText, r.Options))
            SetSelText(r.ReplaceText);
        FindEditText(r, true, true);
    }
}

bool TRSRichEdit::FindNext() {
    if (!CanFindNext()) {
        MessageBeep(0x10);
        return false;
    }
    const bool found = FindEditText(*fLastFind, false, true);
    if (!found)
        MessageBeep(0x10);
    return found;
}

bool TRSRichEdit::CanFindNext() const {
    return fLastFind && !fLastFind->FindText.empty();
}

// The font and colour dialogs through the dialog service, on the selection's attributes. The
// service places its dialogs itself: the asked position is not used.
bool TRSRichEdit::PromptForFont(int32_t PosX, int32_t PosY) {
    TRSTextAttributes& a = SelAttributes();
    TFont f;
    f.SetName(a.Name());
    f.SetSize(a.Size());
    f.SetStyle(a.Style());
    f.SetColor(a.Color());
    // Placed at the screen position when one is given (not 0, 0).
    if (!ExecuteFontDialog(f, PosX, PosY))
        return false;
    a.SetName(f.Name());
    a.SetSize(f.Size());
    a.SetStyle(f.Style());
    a.SetColor(f.Color());
    return true;
}

bool TRSRichEdit::PromptForColor(int32_t PosX, int32_t PosY) {
    TColor c = SelAttributes().Color();
    if (!ExecuteColorDialog(c, PosX, PosY))
        return false;
    SelAttributes().SetColor(c);
    return true;
}

// Links: a move over one tells its text; a left or right press on one keeps its range and
// button, and the release of that button on the same range clicks it. Every release lets go of
// the kept range.
void TRSRichEdit::LinkMouse(TRichMouse Kind, TMouseButton Button, int32_t Start, int32_t End,
                            const std::string& Text) {
    const bool onLink = Start >= 0;
    const bool leftOrRight = Button == TMouseButton::mbLeft || Button == TMouseButton::mbRight;
    if (Kind == TRichMouse::rmMove) {
        if (onLink)
            URLHover(Text);
    } else if (Kind == TRichMouse::rmDown) {
        if (onLink && leftOrRight) {
            fURLClickRange = {Start, End};
            fURLClickBtn = Button;
        }
    } else if (leftOrRight) {
        const bool same = onLink && Button == fURLClickBtn && fURLClickRange == TRSCharRange{Start, End};
        fURLClickRange = {-1, -1};
        if (same)
            URLClick(Text, Button);
    }
}

void TRSRichEdit::URLClick(const std::string& URLText, TMouseButton Button) {
    if (OnURLClick)
        OnURLClick(this, URLText, Button);
}

void TRSRichEdit::URLHover(const std::string& URLText) {
    if (OnURLHover)
        OnURLHover(this, URLText);
}

int32_t TRSRichEdit::GetLineIndex(int32_t LineNo) const {
    return LineIndex(LineNo < 0 ? TRichEditBox::LineFromChar(SelStart()) : LineNo);
}

int32_t TRSRichEdit::GetLineLength(int32_t CharIndex) const {
    return LineLength(CharIndex < 0 ? SelStart() : CharIndex);
}

int32_t TRSRichEdit::LineFromChar(int32_t CharIndex) const {
    return TRichEditBox::LineFromChar(CharIndex < 0 ? SelStart() : CharIndex);
}

TRSSelectionTypes TRSRichEdit::SelectionTypes() const {
    int32_t chars = 0, objects = 0;
    SelectionContent(chars, objects);
    TRSSelectionTypes r;
    if (chars > objects)
        r.Include(TRSSelectionType::slText);
    if (chars - objects > 1)
        r.Include(TRSSelectionType::slMultiChar);
    if (objects > 0)
        r.Include(TRSSelectionType::slObject);
    if (objects > 1)
        r.Include(TRSSelectionType::slMultiObject);
    return r;
}

bool TRSRichEdit::QueryAcceptData(const TDataObject& Data, uint32_t& Format, int32_t Operation, bool Really) {
    if (!fAllowObjects || !OnQueryAcceptData)
        return true;
    bool handled = false;
    try {
        OnQueryAcceptData(this, Data, Format, Operation, Really, nullptr, handled);
    } catch (...) {
        return false;
    }
    return !handled;
}

bool TRSRichEdit::DragDropEffect(bool Drag, const TShiftState& Shift, uint32_t& Effects) {
    const auto& event = Drag ? OnDragAllowed : OnGetDragDropEffect;
    if (!fAllowObjects || !event)
        return false;
    static constexpr std::pair<TRSRichDropEffect, uint32_t> kBits[] = {
        {TRSRichDropEffect::deCopy, kRichDropCopy},
        {TRSRichDropEffect::deMove, kRichDropMove},
        {TRSRichDropEffect::deLink, kRichDropLink},
        {TRSRichDropEffect::deScroll, kRichDropScroll}};
    TRSDropEffects effects;
    for (const auto& [e, bit] : kBits)
        if (Effects & bit)
            effects.Include(e);
    bool handled = false;
    try {
        event(this, Shift, effects, handled);
    } catch (...) {
        Effects = 0;
        return true;
    }
    if (!handled)
        return false;
    Effects = 0;
    for (const auto& [e, bit] : kBits)
        if (effects.Contains(e))
            Effects |= bit;
    return true;
}

void TRSRichEdit::TextNotFound(const std::string& SearchText) {
    if (OnTextNotFound)
        OnTextNotFound(this, SearchText);
}

void TRSRichEdit::CloseFindDialog(TRSFindDialog* Dialog) {
    if (OnCloseFindDialog)
        OnCloseFindDialog(this, Dialog);
}

// ---- keys ----

void TRSRichEdit::KeyPress(char& Key) {
    TRichEditBox::KeyPress(Key);
}

void TRSRichEdit::KeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    const bool ctrlOnly = Shift.Contains(TShiftStateItem::ssCtrl) &&
                          !Shift.Contains(TShiftStateItem::ssShift) &&
                          !Shift.Contains(TShiftStateItem::ssAlt);
    if (ctrlOnly && Key == ' ' && fKeyboardShortcuts) {
        RemoveCurrentFormatting();
        Key = 0;
        return;
    }
    if (Key == vkReturn && Shift.Empty() && !fWantReturns) {
        Key = 0;
        return;
    }
    if (!fKeyboardShortcuts) {
        if (ctrlOnly && (Key == '1' || Key == '2' || Key == '5'))
            Key = 0;
    } else if (Key != 0) {
        const TShortCut pressed = ShortCut(Key, Shift);
        const TRSRastrumGlobalSettings& g = *GetGlobalSettings();
        using enum TRSKeyboardShortcut;
        auto is = [&](TRSKeyboardShortcut k) {
            return g.KeyboardShortcuts(k) != 0 && g.KeyboardShortcuts(k) == pressed;
        };
        bool acted = true;
        if (is(rssLeftAlign))
            Paragraph().SetAlignment(TRSParaAlignment::paLeftJustify);
        else if (is(rssCenterAlign))
            Paragraph().SetAlignment(TRSParaAlignment::paCenter);
        else if (is(rssRightAlign))
            Paragraph().SetAlignment(TRSParaAlignment::paRightJustify);
        else if (is(rssJustified))
            Paragraph().SetAlignment(TRSParaAlignment::paJustify);
        else if (is(rssFontSelect))
            PromptForFont(0, 0);
        else if (is(rssBold))
            SelAttributes().SetBold(!SelAttributes().Bold());
        else if (is(rssItalic))
            SelAttributes().SetItalic(!SelAttributes().Italic());
        else if (is(rssUnderline))
            SelAttributes().SetUnderline(!SelAttributes().Underline());
        else if (is(rssIncreaseFontSize))
            SelAttributes().SetSize(SelAttributes().Size() + 1);
        else if (is(rssDecreaseFontSize))
            SelAttributes().SetSize(std::max(1, SelAttributes().Size() - 1));
        else if (is(rssFind))
            FindDialog("");
        else if (is(rssFindNext))
            FindNext();
        else if (is(rssReplace))
            ReplaceDialog("", "");
        else
            acted = false;
        if (acted)
            Key = 0;
    }
    TRichEditBox::KeyDown(Key, Shift);
}

// ---- files ----

bool TRSRichEdit::OpenFromFile(const std::string& AFilename) {
    if (AFilename.empty())
        return false;
    if (IsWordDocumentName(AFilename))
        return ImportFromWord(AFilename);
    try {
        bool ok = false;
        const std::string bytes = ReadWholeFile(AFilename, ok);
        if (!ok)
            return false;
        // An RTF document by its signature, else plain text.
        if (bytes.compare(0, 5, "{\\rtf") == 0)
            SetRTFText(bytes);
        else
            SetText(bytes);
        SetModified(false);
        fFilename = AFilename;
        return true;
    } catch (...) {
        return false;
    }
}

bool TRSRichEdit::SaveDocument(const std::string& FileName) {
    if (FileName.empty())
        return false;
    const std::string ext = LowerExt(FileName);
    if (ext == ".docx" || ext == ".doc")
        return ExportToWord(FileName);
    try {
        bool ok = false;
        if (ext == ".pdf") {
            ok = WritePDF(FileName);
        } else if (ext == ".odt") {
            ok = WriteODF(FileName);
        } else {
            // Through a safe save: a write that fails part way keeps the old document whole.
            const std::string bytes = ext == ".txt" ? Text() : RTFText();
            TMemoryStream m;
            m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
            m.SaveToFile(FileName);
            ok = true;
        }
        if (!ok)
            return false;
        SetModified(false);
        fFilename = FileName;
        return true;
    } catch (...) {
        return false;
    }
}

bool TRSRichEdit::SaveToFile(const std::string& AFilename) {
    const std::string name = AFilename.empty() ? fFilename : AFilename;
    if (name.empty())
        return PromptToSave("", true);
    return SaveDocument(name);
}

bool TRSRichEdit::PromptToOpen(const std::string& Caption, bool AllowImport) {
    TOpenDialog d;
    d.SetFilter(
        AllowImport && CanImportExport()
            ? "All Document Types|*.rtf;*.txt;*.docx;*.doc|Rich Text Files (*.rtf)|*.rtf|Text Files "
              "(*.txt)|*.txt|Word Files (*.docx, *.doc)|*.docx;*.doc|All Files|*.*"
            : "All Document Types|*.rtf;*.txt|Rich Text Files (*.rtf)|*.rtf|Text Files (*.txt)|*.txt|All "
              "Files|*.*");
    d.SetTitle(Caption.empty() ? GetMsgWord(TMsgLanguageWords::RSMsg_OpenFile) : Caption);
    d.SetFileName(fFilename);
    if (!d.Execute())
        return false;
    return OpenFromFile(d.FileName());
}

bool TRSRichEdit::PromptToSave(const std::string& Caption, bool AllowExport) {
    TSaveDialog d;
    d.SetFilter(AllowExport ? "Rich Text Files (*.rtf)|*.RTF|Text Files (*.txt)|*.txt|OpenDocument Text "
                              "(*.odt)|*.odt|PDF File (*.pdf)|*.pdf"
                            : "Rich Text Files (*.rtf)|*.RTF|Text Files (*.txt)|*.txt");
    d.SetTitle(Caption.empty() ? GetMsgWord(TMsgLanguageWords::RSMsg_SaveAs) : Caption);
    d.SetFileName(fFilename);
    if (!d.Execute())
        return false;
    return SaveDocument(d.FileName());
}

// ---- rendering ----

struct TRSRichEdit::TPaintCache {
    struct TKey {
        int32_t Revision = -1, Width = 0, Height = 0;
        TRect R{};
        TRSHAlign HAlign{};
        TRSVAlign VAlign{};
        bool PaintBackground = false, EnableAlpha = false;
        double ScaleX = 0, ScaleY = 0;
        int32_t DpiX = 0, DpiY = 0;
        TColor Color = clNone;
        bool operator==(const TKey&) const = default;
    };
    TKey Key;
    std::vector<uint8_t> Rgb, Alpha; // rows of Width x 3 and Width bytes

    // Keeps Bitmap (rs24RGB, and its alpha channel when the key has one).
    void Store(const TKey& K, TRSBitmap& Bitmap) {
        Key = K;
        const auto w = static_cast<size_t>(K.Width);
        Rgb.resize(w * 3 * static_cast<size_t>(K.Height));
        for (int32_t y = 0; y < K.Height; ++y)
            std::memcpy(&Rgb[w * 3 * static_cast<size_t>(y)], Bitmap.GetScanLine(y), w * 3);
        Alpha.clear();
        if (TRSBitmap* a = HasAlpha() ? Bitmap.AlphaChannel() : nullptr) {
            Alpha.resize(w * static_cast<size_t>(K.Height));
            for (int32_t y = 0; y < K.Height; ++y)
                std::memcpy(&Alpha[w * static_cast<size_t>(y)], a->GetScanLine(y), w);
        }
    }
    void Restore(TRSBitmap& Bitmap) const {
        const auto w = static_cast<size_t>(Key.Width);
        for (int32_t y = 0; y < Key.Height; ++y)
            std::memcpy(Bitmap.GetScanLine(y), &Rgb[w * 3 * static_cast<size_t>(y)], w * 3);
        if (!HasAlpha()) {
            Bitmap.RemoveAlphaChannel(false, clNone);
            return;
        }
        TRSBitmap* a = Bitmap.AlphaChannel();
        if (a->Width() != Key.Width || a->Height() != Key.Height || a->PixelFormat() != TRSPixelFormat::rs8g)
            a->Allocate(Key.Width, Key.Height, TRSPixelFormat::rs8g);
        for (int32_t y = 0; y < Key.Height; ++y)
            std::memcpy(a->GetScanLine(y), &Alpha[w * static_cast<size_t>(y)], w);
        a->SetFull(false);
        a->SyncFull();
    }
    bool HasAlpha() const { return Key.EnableAlpha && !Key.PaintBackground; }
};

void TRSRichEdit::PaintTo(TRSBitmap& Bitmap, TRect R, TRSHAlign HAlign, TRSVAlign VAlign,
                          bool PaintBackground, bool EnableAlpha, double ScaleX, double ScaleY) {
    const int32_t w0 = Bitmap.Width(), h0 = Bitmap.Height();
    if (w0 <= 0 || h0 <= 0)
        return;
    if (R.Right - R.Left <= 0 || R.Bottom - R.Top <= 0)
        R = TRect{R.Left, R.Top, w0, h0};
    // With a background or an alpha channel nothing of the bitmap's earlier pixels shows:
    // the rendering depends on the text and these values alone.
    const bool own = PaintBackground || EnableAlpha;
    const TPaintCache::TKey key{ContentRevision(),
                                w0,
                                h0,
                                R,
                                HAlign,
                                VAlign,
                                PaintBackground,
                                EnableAlpha,
                                ScaleX,
                                ScaleY,
                                fRenderDpiX,
                                fRenderDpiY,
                                PaintBackground ? fColor : clNone};
    if (own && fPaintCache && fPaintCache->Key == key && Bitmap.PixelFormat() == TRSPixelFormat::rs24RGB) {
        fPaintCache->Restore(Bitmap);
        return;
    }
    PaintUncached(Bitmap, R, HAlign, VAlign, PaintBackground, EnableAlpha, ScaleX, ScaleY);
    if (own) {
        if (!fPaintCache)
            fPaintCache = std::make_unique<TPaintCache>();
        fPaintCache->Store(key, Bitmap);
    }
}

void TRSRichEdit::PaintUncached(TRSBitmap& Bitmap, TRect R, TRSHAlign HAlign, TRSVAlign VAlign,
                                bool PaintBackground, bool EnableAlpha, double ScaleX, double ScaleY) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (w <= 0 || h <= 0)
        return;
    if (R.Right - R.Left <= 0 || R.Bottom - R.Top <= 0)
        R = TRect{R.Left, R.Top, w, h};
    // Converted, so that the picture stays (a bitmap that cannot be converted starts blank).
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB &&
        !ConvertPixelFormat(Bitmap, TRSPixelFormat::rs24RGB))
        Bitmap.Allocate(w, h, TRSPixelFormat::rs24RGB);
    const auto h2 = static_cast<TRichHAlign>(HAlign);
    const auto v2 = static_cast<TRichVAlign>(VAlign);
    // Both passes draw into one buffer the editor keeps: a fresh one of a page's size would
    // cost more in first touches of its memory than the drawing itself.
    TRichPixels& a = fScratch;
    a.Width = w;
    a.Height = h;
    auto fill = [w, h, &a](TColor C) -> TRichPixels& {
        const TColor rgb = ColorToRGB(C);
        a.Pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h),
                        0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
        return a;
    };
    if (EnableAlpha && !PaintBackground && CoverIsBlackCopy()) {
        PaintColourAndAlpha(Bitmap, R, h2, v2, ScaleX, ScaleY);
        return;
    }
    // Colour pass.
    if (PaintBackground) {
        fill(fColor);
    } else if (EnableAlpha) {
        fill(kAlphaBackground);
    } else {
        a.Width = w;
        a.Height = h;
        a.Pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y) {
            const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                a.Pixels[static_cast<size_t>(y) * w + x] =
                    0xFF000000u | (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
        }
    }
    Render(a, R, h2, v2, ScaleX, ScaleY, fRenderDpiX, fRenderDpiY, false);
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = a.Pixels[static_cast<size_t>(y) * w + x];
            row[3 * x] = static_cast<uint8_t>(p);
            row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(p >> 16);
        }
    }
    if (!EnableAlpha || PaintBackground) {
        Bitmap.RemoveAlphaChannel(false, clNone);
        return;
    }
    // Alpha pass: the all-black copy on the near-white background; alpha is 255 less its
    // grey (the copy is made once per change of the text).
    TRichPixels& b = fill(kAlphaBackground);
    Render(b, R, h2, v2, ScaleX, ScaleY, fRenderDpiX, fRenderDpiY, true);
    TRSBitmap* alpha = Bitmap.AlphaChannel();
    if (alpha->Width() != w || alpha->Height() != h || alpha->PixelFormat() != TRSPixelFormat::rs8g)
        alpha->Allocate(w, h, TRSPixelFormat::rs8g);
    // The grey is read on the green channel, the background's lowest (254), so that the
    // background itself gives 0 and black 255.
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(alpha->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = b.Pixels[static_cast<size_t>(y) * w + x];
            const uint32_t g = std::min<uint32_t>((p >> 8) & 0xFF, 254);
            row[x] = static_cast<uint8_t>(((254 - g) * 255 + 127) / 254);
        }
    }
    alpha->SetFull(false);
    alpha->SyncFull();
}

namespace {

// A channel times a cover of 0..255 as the drawing library rounds it.
inline uint32_t CoverMul(uint32_t C, uint32_t A) {
    const uint32_t t = C * A;
    return (t + (t >> 8) + 0x80) >> 8;
}

} // namespace

// Both results of the two passes from one drawing, where the cover of the colours is all the
// black copy shows. The colours are drawn premultiplied over nothing; laid over the
// near-white background they are, to the bit, what the colour pass draws over it (the
// drawing library blends a pixel of cover a as s + (d x (255 - a)), whatever d is). The
// black copy would leave the background's green times (255 - a) at each pixel: alpha is
// taken from that grey as the two passes take it.
void TRSRichEdit::PaintColourAndAlpha(TRSBitmap& Bitmap, const TRect& R, TRichHAlign HAlign,
                                      TRichVAlign VAlign, double ScaleX, double ScaleY) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    TRichPixels& a = fScratch;
    a.Width = w;
    a.Height = h;
    RenderPremultiplied(a, R, HAlign, VAlign, ScaleX, ScaleY, fRenderDpiX, fRenderDpiY);
    const TColor bg = ColorToRGB(kAlphaBackground);
    const uint32_t bgR = bg & 0xFF, bgG = (bg >> 8) & 0xFF, bgB = (bg >> 16) & 0xFF;
    uint8_t alphaOf[256];
    for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t g = std::min<uint32_t>(CoverMul(bgG, 255 - c), 254);
        alphaOf[c] = static_cast<uint8_t>(((254 - g) * 255 + 127) / 254);
    }
    TRSBitmap* alpha = Bitmap.AlphaChannel();
    if (alpha->Width() != w || alpha->Height() != h || alpha->PixelFormat() != TRSPixelFormat::rs8g)
        alpha->Allocate(w, h, TRSPixelFormat::rs8g);
    // Most of a page is bare: each row starts as the background with alpha 0, and only the
    // pixels something covers are worked out.
    std::vector<uint8_t> bare(static_cast<size_t>(w) * 3);
    for (int32_t x = 0; x < w; ++x) {
        bare[3 * static_cast<size_t>(x)] = static_cast<uint8_t>(bgB);
        bare[3 * static_cast<size_t>(x) + 1] = static_cast<uint8_t>(bgG);
        bare[3 * static_cast<size_t>(x) + 2] = static_cast<uint8_t>(bgR);
    }
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        auto* arow = static_cast<uint8_t*>(alpha->GetScanLine(y));
        const uint32_t* src = &a.Pixels[static_cast<size_t>(y) * w];
        std::memcpy(row, bare.data(), bare.size());
        std::memset(arow, 0, static_cast<size_t>(w));
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            if (p == 0)
                continue;
            const uint32_t c = p >> 24, rest = 255 - c;
            row[3 * x] = static_cast<uint8_t>((p & 0xFF) + CoverMul(bgB, rest));
            row[3 * x + 1] = static_cast<uint8_t>(((p >> 8) & 0xFF) + CoverMul(bgG, rest));
            row[3 * x + 2] = static_cast<uint8_t>(((p >> 16) & 0xFF) + CoverMul(bgR, rest));
            arow[x] = alphaOf[c];
        }
    }
    alpha->SetFull(false);
    alpha->SyncFull();
}

void TRSRichEdit::PaintTo(TRSBitmap& Bitmap, int32_t Margin, TRSHAlign HAlign, TRSVAlign VAlign,
                          bool PaintBackground, bool EnableAlpha, double ScaleX, double ScaleY) {
    // The bitmap less the margin on every side (right and bottom inside the bitmap).
    const TRect r{Margin, Margin, Bitmap.Width() - Margin, Bitmap.Height() - Margin};
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    PaintTo(Bitmap, r, HAlign, VAlign, PaintBackground, EnableAlpha, ScaleX, ScaleY);
}

void TRSRichEdit::PaintTo(TCanvas& Canvas, TRect R, TRSHAlign HAlign, TRSVAlign VAlign, double ScaleX,
                          double ScaleY) {
    if (R.Right - R.Left <= 0 || R.Bottom - R.Top <= 0)
        R = TRect{R.Left, R.Top, R.Left + Width(), R.Top + Height()};
    const int32_t w = R.Right - R.Left, h = R.Bottom - R.Top;
    if (w <= 0 || h <= 0)
        return;
    // What the canvas holds there, the text drawn over it as over a bitmap's own pixels, and
    // the result put back.
    TBitmap area;
    area.SetPixelFormat(TPixelFormat::pf24bit);
    area.SetSize(w, h);
    area.Canvas()->CopyRect(TRect{0, 0, w, h}, Canvas, R);
    PaintTo(area, TRect{0, 0, 0, 0}, HAlign, VAlign, false, ScaleX, ScaleY);
    Canvas.Draw(R.Left, R.Top, area);
}

void TRSRichEdit::PaintTo(TBitmap& Bitmap, TRect R, TRSHAlign HAlign, TRSVAlign VAlign, bool PaintBackground,
                          double ScaleX, double ScaleY) {
    if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0)
        return;
    if (Bitmap.PixelFormat() != TPixelFormat::pf24bit)
        Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    TRSBitmap work;
    work.CopyFromTBitmap(&Bitmap);
    PaintTo(work, R, HAlign, VAlign, PaintBackground, false, ScaleX, ScaleY);
    work.CopyToTBitmap(&Bitmap);
}

void TRSRichEdit::PaintTo(TBitmap& Bitmap, int32_t Margin, TRSHAlign HAlign, TRSVAlign VAlign,
                          bool PaintBackground, double ScaleX, double ScaleY) {
    const TRect r{Margin, Margin, Bitmap.Width() - Margin, Bitmap.Height() - Margin};
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    PaintTo(Bitmap, r, HAlign, VAlign, PaintBackground, ScaleX, ScaleY);
}

// ---- pictures and objects ----

bool TRSRichEdit::InsertImage(TRSBitmap& Bitmap, bool Sizeable) {
    if (!fAllowObjects)
        return false;
    TRTFPicture p;
    if (!EncodeBitmapPNG(Bitmap, p.Data))
        return false;
    p.Format = TRTFPictureFormat::rpPNG;
    p.Width = Bitmap.Width();
    p.Height = Bitmap.Height();
    p.GoalWidth = Bitmap.Width() * 15;
    p.GoalHeight = Bitmap.Height() * 15;
    p.Sizeable = Sizeable;
    return InsertPicture(p);
}

bool TRSRichEdit::InsertImage(const std::string& FileName, bool Sizeable) {
    if (!fAllowObjects)
        return false;
    bool ok = false;
    const std::string bytes = ReadWholeFile(FileName, ok);
    if (!ok || bytes.empty())
        return false;
    TRTFPicture p;
    p.Sizeable = Sizeable;
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        p.Format = TRTFPictureFormat::rpPNG;
    else if (bytes.compare(0, 3, "\xff\xd8\xff") == 0)
        p.Format = TRTFPictureFormat::rpJPEG;
    if (p.Format != TRTFPictureFormat::rpNone) {
        p.Data = bytes;
        return InsertPicture(p);
    }
    TRSBitmap bmp;
    if (!LoadBitmapFile(bmp, FileName))
        return false;
    return InsertImage(bmp, Sizeable);
}

bool TRSRichEdit::InsertObjectFromFile(const std::string& FileName, bool) {
    if (!fAllowObjects)
        return false;
    bool ok = false;
    TRTFObject o;
    o.Data = ReadWholeFile(FileName, ok);
    if (!ok)
        return false;
    o.Name = ExtractFileName(FileName);
    return InsertObject(o);
}

// ---- the engine of formatted text layers ----

namespace {

class TRSRichEditTextEngine final : public IRSRichTextEngine {
  public:
    TRSRichEditTextEngine() {
        fEdit.SetVisible(false);
        fEdit.SetWordWrap(false);
    }
    void SetRTF(const std::string& RTF) override {
        if (fLoaded && RTF == fRTF)
            return;
        fRTF = RTF;
        fLoaded = true;
        fEdit.SetRTFText(RTF);
    }
    std::string RTF() const override { return fEdit.RTFText(); }
    std::string PlainText() const override { return fEdit.Text(); }
    int32_t TextWidth() override { return fEdit.TextWidth(); }
    int32_t TextHeight(int32_t Width) override { return fEdit.TextHeight(Width); }
    int32_t DefaultFontHeight() override {
        uint32_t m = 0;
        const TRichCharFormat f = fEdit.CharFormat(TRichScope::rsSelection, m);
        return MulDivRound(f.SizeTwips / 20, 96, 72);
    }
    void PaintTo(TRSBitmap& Dest, int32_t Width, int32_t Height, const TRect& R, double ZoomX,
                 double ZoomY) override {
        Dest.Allocate(std::max(1, Width), std::max(1, Height), TRSPixelFormat::rs24RGB);
        fEdit.PaintTo(Dest, R, TRSHAlign::rshLeft, TRSVAlign::rsvTop, false, true, ZoomX, ZoomY);
    }

  private:
    mutable TRSRichEdit fEdit;
    std::string fRTF;
    bool fLoaded = false;
};

} // namespace

void RegisterRichTextEngine() {
    SetRichTextEngineMaker([] { return std::make_unique<TRSRichEditTextEngine>(); });
    TRSLayerTextEditor::SetRichMaker([](bool AutoToolbar) -> std::unique_ptr<TRichEditBox> {
        auto edit = std::make_unique<TRSRichEdit>();
        edit->SetAutoToolbar(AutoToolbar);
        return edit;
    });
}

} // namespace rs
