/*
 * Puts a rich text box on top of a Qt text edit, converting between an RTF document model, flat
 * format records and Qt's formats. Loading runs from model to record to Qt format and saving runs
 * back, with custom properties carrying what Qt has no field for. Stored lengths are twips; the
 * layout works in pixels times the zoom. Text changes raise a revision number that decides when
 * the cached rendering copies are made again. Pastes, drops, drags and copies pass through hooks
 * of the edit subclass, and event filters name undo steps and report the mouse.
 */
#include "richedit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "classes.h"
#include "controls_p.h"
#include "filedrag.h"
#include "mimedata_p.h"
#include "qt_p.h"
#include "qtapp.h"
#include "syscolors.h"

namespace rs {

namespace {

// Properties of the formats that carry what the document cannot show.
enum : int {
    // Numbered from UserProperty up, the range Qt leaves to applications, so they cannot collide
    // with Qt's own properties.
    kPropUnderlineKind = QTextFormat::UserProperty + 1,
    kPropUnderlineIndex,
    kPropHasUnderlineRGB,
    kPropUnderlineRGB,
    kPropHidden,
    kPropProtected,
    kPropDisabled,
    kPropOffset,
    kPropSizeTwips,
    kPropCharset,
    kPropPitch,
    kPropWeight,
    kPropRevAuthor,
    kPropLinkFlag,
    kPropKind, // 1 picture, 2 object
    kPropData,
    kPropPictureFormat,
    kPropPictureWidth,
    kPropPictureHeight,
    kPropGoalWidth,
    kPropGoalHeight,
    kPropSizeable,
    kPropObjectName,
    // Holds the raw bytes of the record, so the twips survive exactly; ParaOf accepts them when
    // their size equals that of the record.
    kPropPara,      // the whole TRichParaFormat of a block
    kPropListStart, // the first number of a list (this Qt shows lists from 1)
};

// Layout units: 96 pixels per inch.
constexpr double kTwipsPerPixel = 15.0;
// Pictures larger than this many pixels are kept but not decoded.
constexpr int64_t kMaxPicturePixels = 40'000'000;

QString Utf8(const std::string& S) {
    return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}
std::string StdStr(const QString& S) {
    return S.toUtf8().toStdString();
}
// Ties go to the even neighbour under the default rounding mode: 2.5 becomes 2 and 3.5 becomes 4.
int32_t RoundHalfEven(double V) {
    return static_cast<int32_t>(std::nearbyint(V));
}

QTextCharFormat::UnderlineStyle QtUnderline(uint8_t Kind) {
    // Qt draws fewer line kinds than the model knows, so several kinds share a style and the rest
    // fall back to a single line. ToQt stores the exact kind in kPropUnderlineKind, where FromQt
    // finds it again.
    switch (static_cast<TRTFUnderline>(Kind)) {
    case TRTFUnderline::ruNone:
        return QTextCharFormat::NoUnderline;
    case TRTFUnderline::ruDotted:
        return QTextCharFormat::DotLine;
    case TRTFUnderline::ruDash:
    case TRTFUnderline::ruLongDash:
        return QTextCharFormat::DashUnderline;
    case TRTFUnderline::ruDashDot:
        return QTextCharFormat::DashDotLine;
    case TRTFUnderline::ruDashDotDot:
        return QTextCharFormat::DashDotDotLine;
    case TRTFUnderline::ruWave:
    case TRTFUnderline::ruDoubleWave:
    case TRTFUnderline::ruHeavyWave:
        return QTextCharFormat::WaveUnderline;
    default:
        return QTextCharFormat::SingleUnderline;
    }
}

// ---- character formats ----

TRichCharFormat FromQt(const QTextCharFormat& F) {
    // Custom properties win over Qt's own fields because they hold the exact values ToQt wrote;
    // the Qt fields answer for text formatted some other way. Properties that are not set read as
    // 0, false or an empty string, which serves as the default where hasProperty is not asked.
    TRichCharFormat r;
    const QStringList fam = F.fontFamilies().toStringList();
    if (!fam.isEmpty())
        r.Face = StdStr(fam.first());
    // Stored twips come first, then Qt's point size times 20, so 10.5 points give 210; a format
    // with no size counts as 240 twips, 12 points.
    r.SizeTwips = F.hasProperty(kPropSizeTwips)               ? F.intProperty(kPropSizeTwips)
                  : F.hasProperty(QTextFormat::FontPointSize) ? RoundHalfEven(F.fontPointSize() * 20)
                                                              : 240;
    r.Weight = F.hasProperty(kPropWeight) ? F.intProperty(kPropWeight)
                                          : (F.fontWeight() >= QFont::DemiBold ? 700 : 400);
    r.Bold = F.fontWeight() >= QFont::DemiBold;
    r.Italic = F.fontItalic();
    r.StrikeOut = F.fontStrikeOut();
    r.UnderlineType = F.hasProperty(kPropUnderlineKind)
                          ? static_cast<uint8_t>(F.intProperty(kPropUnderlineKind))
                      : F.fontUnderline() ? static_cast<uint8_t>(TRTFUnderline::ruSingle)
                                          : 0;
    r.Underline = r.UnderlineType != 0;
    r.UnderlineColor = static_cast<uint8_t>(F.intProperty(kPropUnderlineIndex));
    r.HasUnderlineRGB = F.boolProperty(kPropHasUnderlineRGB);
    r.UnderlineRGB = static_cast<TColor>(F.intProperty(kPropUnderlineRGB));
    const QBrush fg = F.foreground();
    // A brush without a style counts as no colour at all. The colour field then holds a fixed
    // value, 0 here and 0xFFFFFF for the background.
    r.AutoColor = !F.hasProperty(QTextFormat::ForegroundBrush) || fg.style() == Qt::NoBrush;
    r.Color = r.AutoColor ? 0 : FromQColor(fg.color());
    const QBrush bg = F.background();
    r.AutoBackColor = !F.hasProperty(QTextFormat::BackgroundBrush) || bg.style() == Qt::NoBrush;
    r.BackColor = r.AutoBackColor ? 0xFFFFFF : FromQColor(bg.color());
    r.Vertical = F.verticalAlignment() == QTextCharFormat::AlignSubScript     ? TRTFVertical::rvSubscript
                 : F.verticalAlignment() == QTextCharFormat::AlignSuperScript ? TRTFVertical::rvSuperscript
                                                                              : TRTFVertical::rvNone;
    r.OffsetTwips = F.intProperty(kPropOffset);
    r.Hidden = F.boolProperty(kPropHidden);
    r.Protected = F.boolProperty(kPropProtected);
    r.Disabled = F.boolProperty(kPropDisabled);
    r.Link = F.isAnchor();
    r.LinkTarget = StdStr(F.anchorHref());
    r.Charset = F.hasProperty(kPropCharset) ? static_cast<uint8_t>(F.intProperty(kPropCharset)) : 1;
    r.PitchAndFamily = static_cast<uint8_t>(F.intProperty(kPropPitch));
    r.RevAuthor = StdStr(F.stringProperty(kPropRevAuthor));
    return r;
}

// Writes the fields of Mask into a Qt format (the others stay as they are).
void ToQt(const TRichCharFormat& R, uint32_t Mask, QTextCharFormat& F) {
    if (Mask & richcf::Face) {
        if (R.Face.empty())
            F.clearProperty(QTextFormat::FontFamilies);
        else
            F.setFontFamilies(QStringList{Utf8(R.Face)});
    }
    if (Mask & richcf::Size) {
        // Sizes are held between 1 and 1600 points. The clamped value is what gets stored, so a
        // request for 10 twips reads back as 20.
        const int32_t tw = std::clamp(R.SizeTwips, 20, 32000);
        F.setFontPointSize(tw / 20.0);
        F.setProperty(kPropSizeTwips, tw);
    }
    if (Mask & richcf::Bold)
        F.setFontWeight(R.Bold ? QFont::Bold : QFont::Normal);
    // When both bits are set, Bold decides how heavy the text is drawn and the weight is just
    // recorded. Alone, a weight from 600 up is drawn bold: 500 shows as normal, 700 as bold.
    if (Mask & richcf::Weight) {
        F.setProperty(kPropWeight, R.Weight);
        if (!(Mask & richcf::Bold))
            F.setFontWeight(R.Weight >= 600 ? QFont::Bold : QFont::Normal);
    }
    if (Mask & richcf::Italic)
        F.setFontItalic(R.Italic);
    if (Mask & richcf::StrikeOut)
        F.setFontStrikeOut(R.StrikeOut);
    // With the Underline bit alone the kind is single or none. With UnderlineType the record's
    // kind is taken, unless its Underline flag is off, which forces none: a record with kind wave
    // and Underline false removes the line.
    if (Mask & (richcf::Underline | richcf::UnderlineType)) {
        uint8_t kind = R.UnderlineType;
        if (!(Mask & richcf::UnderlineType))
            kind = R.Underline ? static_cast<uint8_t>(TRTFUnderline::ruSingle) : 0;
        else if (!R.Underline)
            kind = 0;
        F.setProperty(kPropUnderlineKind, kind);
        F.setFontUnderline(kind != 0);
        F.setUnderlineStyle(QtUnderline(kind));
        if (Mask & richcf::UnderlineType) {
            F.setProperty(kPropUnderlineIndex, kind ? R.UnderlineColor & 15 : 0);
            F.setProperty(kPropHasUnderlineRGB, kind != 0 && R.HasUnderlineRGB);
            F.setProperty(kPropUnderlineRGB, static_cast<int>(R.UnderlineRGB));
            // Clearing the property lets the line take the colour of the text again.
            if (kind != 0 && R.HasUnderlineRGB)
                F.setUnderlineColor(ToQColor(R.UnderlineRGB));
            else
                F.clearProperty(QTextFormat::TextUnderlineColor);
        }
    }
    if (Mask & richcf::Color) {
        if (R.AutoColor)
            F.clearForeground();
        else
            F.setForeground(ToQColor(R.Color));
    }
    if (Mask & richcf::BackColor) {
        if (R.AutoBackColor)
            F.clearBackground();
        else
            F.setBackground(ToQColor(R.BackColor));
    }
    // Subscript and superscript are one alignment in Qt, so either bit writes the record's
    // Vertical as a whole; rvNone returns the text to the base line.
    if (Mask & (richcf::Subscript | richcf::Superscript))
        F.setVerticalAlignment(R.Vertical == TRTFVertical::rvSubscript     ? QTextCharFormat::AlignSubScript
                               : R.Vertical == TRTFVertical::rvSuperscript ? QTextCharFormat::AlignSuperScript
                                                                           : QTextCharFormat::AlignNormal);
    if (Mask & richcf::Offset)
        F.setProperty(kPropOffset, R.OffsetTwips);
    if (Mask & richcf::Hidden)
        F.setProperty(kPropHidden, R.Hidden);
    if (Mask & richcf::Protected)
        F.setProperty(kPropProtected, R.Protected);
    if (Mask & richcf::Disabled)
        F.setProperty(kPropDisabled, R.Disabled);
    if (Mask & richcf::Link) {
        // Turning a link off also drops its target; otherwise FromQt would still report a
        // LinkTarget for text that is no link.
        F.setAnchor(R.Link);
        if (R.Link)
            F.setAnchorHref(Utf8(R.LinkTarget));
        else
            F.clearProperty(QTextFormat::AnchorHref);
    }
    if (Mask & richcf::Charset)
        F.setProperty(kPropCharset, R.Charset);
    if (Mask & richcf::RevAuthor)
        F.setProperty(kPropRevAuthor, Utf8(R.RevAuthor));
    F.setProperty(kPropPitch, R.PitchAndFamily);
}

// Which fields two formats share.
uint32_t SameFields(const TRichCharFormat& A, const TRichCharFormat& B) {
    // Starts with all bits and clears those whose fields differ. Values that belong together share
    // a bit: automatic colour with the colour, and underline kind with its colour index. Two
    // formats that differ in size alone lose just the Size bit.
    uint32_t m = richcf::All;
    auto drop = [&m](bool Same, uint32_t Bits) {
        if (!Same)
            m &= ~Bits;
    };
    drop(A.Face == B.Face, richcf::Face);
    drop(A.SizeTwips == B.SizeTwips, richcf::Size);
    drop(A.Bold == B.Bold, richcf::Bold);
    drop(A.Italic == B.Italic, richcf::Italic);
    drop(A.Underline == B.Underline, richcf::Underline);
    drop(A.UnderlineType == B.UnderlineType && A.UnderlineColor == B.UnderlineColor, richcf::UnderlineType);
    drop(A.StrikeOut == B.StrikeOut, richcf::StrikeOut);
    drop(A.AutoColor == B.AutoColor && A.Color == B.Color, richcf::Color);
    drop(A.AutoBackColor == B.AutoBackColor && A.BackColor == B.BackColor, richcf::BackColor);
    drop(A.Vertical == B.Vertical, richcf::Subscript | richcf::Superscript);
    drop(A.OffsetTwips == B.OffsetTwips, richcf::Offset);
    drop(A.Hidden == B.Hidden, richcf::Hidden);
    drop(A.Protected == B.Protected, richcf::Protected);
    drop(A.Disabled == B.Disabled, richcf::Disabled);
    drop(A.Link == B.Link, richcf::Link);
    drop(A.Charset == B.Charset, richcf::Charset);
    drop(A.Weight == B.Weight, richcf::Weight);
    drop(A.RevAuthor == B.RevAuthor, richcf::RevAuthor);
    return m;
}

TRichCharFormat FromRun(const TRTFRun& R) {
    TRichCharFormat f;
    f.Face = R.FontName;
    // Points become twips, 10.5 * 20 = 210. The offset below goes from half points to twips, 10
    // each, so 6 half points give 60.
    f.SizeTwips = RoundHalfEven(R.SizePt * 20);
    f.Bold = R.Bold;
    f.Weight = R.Bold ? 700 : 400;
    f.Italic = R.Italic;
    f.Underline = R.Underline;
    // An underlined run without a kind becomes a single line. Left at 0 the kind would mean no
    // underline, both to ToQt and to FromQt.
    f.UnderlineType =
        R.Underline ? static_cast<uint8_t>(R.UnderlineKind == TRTFUnderline::ruNone ? TRTFUnderline::ruSingle
                                                                                    : R.UnderlineKind)
                    : 0;
    f.HasUnderlineRGB = R.Underline && R.HasUnderlineColor;
    f.UnderlineRGB = R.UnderlineColor;
    f.UnderlineColor = f.HasUnderlineRGB ? RTFUnderlineColorIndex(R.UnderlineColor) : 0;
    f.StrikeOut = R.Strike;
    f.AutoColor = !R.HasColor;
    f.Color = R.Color;
    f.AutoBackColor = !R.HasBackColor;
    f.BackColor = R.BackColor;
    f.Vertical = R.Vertical;
    f.OffsetTwips = R.OffsetHalfPt * 10;
    f.Hidden = R.Hidden;
    f.Protected = R.Protected;
    f.Disabled = R.Disabled;
    f.Link = !R.Link.empty();
    f.LinkTarget = R.Link;
    return f;
}

TRTFRun ToRun(const TRichCharFormat& F) {
    TRTFRun r;
    r.FontName = F.Face;
    r.SizePt = F.SizeTwips / 20.0;
    // The model keeps half points.
    r.SizePt = std::nearbyint(r.SizePt * 2) / 2;
    if (r.SizePt <= 0)
        r.SizePt = 12;
    r.Bold = F.Bold;
    r.Italic = F.Italic;
    r.Underline = F.Underline && F.UnderlineType != 0;
    // The limit comes before the cast, so a kind above kRTFUnderlineLast turns into the last one
    // and not into a value outside the enumeration.
    r.UnderlineKind = r.Underline
                          ? static_cast<TRTFUnderline>(std::min<uint8_t>(F.UnderlineType, kRTFUnderlineLast))
                          : TRTFUnderline::ruNone;
    if (r.Underline && F.HasUnderlineRGB) {
        r.HasUnderlineColor = true;
        r.UnderlineColor = F.UnderlineRGB;
    }
    r.Strike = F.StrikeOut;
    r.HasColor = !F.AutoColor;
    r.Color = r.HasColor ? F.Color & 0xFFFFFF : TColor(clBlack);
    r.HasBackColor = !F.AutoBackColor;
    r.BackColor = r.HasBackColor ? F.BackColor & 0xFFFFFF : TColor(clWhite);
    r.Vertical = F.Vertical;
    r.OffsetHalfPt = F.OffsetTwips / 10;
    r.Hidden = F.Hidden;
    r.Protected = F.Protected;
    r.Disabled = F.Disabled;
    if (F.Link)
        r.Link = F.LinkTarget;
    return r;
}

// ---- paragraph formats ----

// Zoom: the editing box's zoom (its layout device has 96 x Zoom pixels per inch, which
// sizes the fonts; lengths of blocks are pixels and are scaled here).
QTextBlockFormat BlockFormat(const TRichParaFormat& P, QTextBlockFormat F = {}, double Zoom = 1) {
    // A larger zoom makes a pixel worth fewer twips: at zoom 2 it is 7.5, so an indent of 720
    // twips becomes 96 pixels instead of 48.
    const double twipsPerPixel = kTwipsPerPixel / Zoom;
    F.setAlignment(P.Alignment == 2   ? Qt::AlignRight
                   : P.Alignment == 3 ? Qt::AlignHCenter
                   : P.Alignment == 4 ? Qt::AlignJustify
                                      : Qt::AlignLeft);
    // The record gives the first line's indent and the shift of the later lines from it; Qt wants
    // the margin of the later lines and the first line's shift back. StartIndent 360 with Offset
    // 360 gives, unzoomed, a margin of 48 pixels and a text indent of -24, so the first line
    // starts at 24.
    F.setLeftMargin((P.StartIndent + P.Offset) / twipsPerPixel);
    F.setTextIndent(-P.Offset / twipsPerPixel);
    F.setRightMargin(P.RightIndent / twipsPerPixel);
    F.setTopMargin(P.SpaceBefore / twipsPerPixel);
    F.setBottomMargin(P.SpaceAfter / twipsPerPixel);
    // Rules 1 and 2 are fixed percentages and rule 5 counts in 240ths of a line, 360 being 150
    // percent; these follow the font and need no zoom. Rules 3 and 4 are lengths in twips, a least
    // and an exact height, and are scaled like the indents.
    switch (P.LineSpacingRule) {
    case 1:
        F.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        break;
    case 2:
        F.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
        break;
    case 3:
        F.setLineHeight(P.LineSpacing / twipsPerPixel, QTextBlockFormat::MinimumHeight);
        break;
    case 4:
        F.setLineHeight(P.LineSpacing / twipsPerPixel, QTextBlockFormat::FixedHeight);
        break;
    case 5:
        F.setLineHeight(P.LineSpacing * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
        break;
    default:
        F.setLineHeight(0, QTextBlockFormat::SingleHeight);
        break;
    }
    QList<QTextOption::Tab> tabs;
    for (int i = 0; i < std::clamp<int>(P.TabCount, 0, 32); ++i) {
        // A tab packs its position into the low 24 bits and its alignment into the next four:
        // 0x020005A0 is a right tab at 1440 twips, 96 pixels unzoomed. The leader in the top four
        // bits is not passed to Qt but stays in the stored record.
        const uint32_t t = P.Tabs[i];
        const uint32_t align = (t >> 24) & 15;
        QTextOption::Tab tab;
        tab.position = (t & 0xFFFFFF) / twipsPerPixel;
        tab.type = align == 1   ? QTextOption::CenterTab
                   : align == 2 ? QTextOption::RightTab
                   : align == 3 ? QTextOption::DelimiterTab
                                : QTextOption::LeftTab;
        if (align == 3)
            tab.delimiter = QLatin1Char('.');
        tabs.append(tab);
    }
    F.setTabPositions(tabs);
    // The record travels with the block in twips, untouched by zoom and pixel rounding;
    // ScaleBlocks and ParaOf work from it. Copying its bytes needs TRichParaFormat to stay plain
    // data without pointers or strings.
    F.setProperty(kPropPara, QByteArray(reinterpret_cast<const char*>(&P), sizeof P));
    return F;
}

TRichParaFormat ParaOf(const QTextBlock& B) {
    TRichParaFormat p;
    const QTextBlockFormat f = B.blockFormat();
    const QByteArray blob = f.property(kPropPara).toByteArray();
    // A stored record wins and is returned exactly as written. The size test guards the memcpy
    // against a missing or foreign value.
    if (blob.size() == static_cast<qsizetype>(sizeof p)) {
        std::memcpy(&p, blob.constData(), sizeof p);
        return p;
    }
    // Blocks without a record are read from Qt's own fields. This undoes the sums of BlockFormat
    // at zoom 1: a margin of 48 pixels with a text indent of -24 gives Offset 360 and StartIndent
    // 720 - 360 = 360.
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    p.Alignment = a & Qt::AlignRight ? 2 : a & Qt::AlignHCenter ? 3 : a & Qt::AlignJustify ? 4 : 1;
    p.Offset = RoundHalfEven(-f.textIndent() * kTwipsPerPixel);
    p.StartIndent = RoundHalfEven(f.leftMargin() * kTwipsPerPixel) - p.Offset;
    p.RightIndent = RoundHalfEven(f.rightMargin() * kTwipsPerPixel);
    p.SpaceBefore = RoundHalfEven(f.topMargin() * kTwipsPerPixel);
    p.SpaceAfter = RoundHalfEven(f.bottomMargin() * kTwipsPerPixel);
    if (const QTextList* l = B.textList()) {
        switch (l->format().style()) {
        case QTextListFormat::ListDecimal:
            p.Numbering = 2;
            break;
        case QTextListFormat::ListLowerAlpha:
            p.Numbering = 3;
            break;
        case QTextListFormat::ListUpperAlpha:
            p.Numbering = 4;
            break;
        case QTextListFormat::ListLowerRoman:
            p.Numbering = 5;
            break;
        case QTextListFormat::ListUpperRoman:
            p.Numbering = 6;
            break;
        default:
            p.Numbering = 1;
            break;
        }
        p.NumberingStart = static_cast<int16_t>(l->format().intProperty(kPropListStart));
    }
    return p;
}

TRichParaFormat FromParagraph(const TRTFParagraph& P) {
    TRichParaFormat f;
    f.Alignment = P.Align == TRTFAlign::raRight     ? 2
                  : P.Align == TRTFAlign::raCenter  ? 3
                  : P.Align == TRTFAlign::raJustify ? 4
                                                    : 1;
    // The model measures the first line from the left indent, the record measures the later lines
    // from the first. LeftIndent 720 with FirstIndent -360 becomes StartIndent 360 and Offset 360;
    // ToParagraph turns it round again.
    f.Offset = -P.FirstIndent;
    f.StartIndent = P.LeftIndent + P.FirstIndent;
    f.RightIndent = P.RightIndent;
    f.SpaceBefore = P.SpaceBefore;
    f.SpaceAfter = P.SpaceAfter;
    // In the model zero means single spacing and the multiple flag means 240ths of a line;
    // otherwise the sign chooses: positive is a least height (rule 3), negative an exact one (rule
    // 4). The record holds the size without its sign.
    if (P.LineSpacing == 0) {
        f.LineSpacingRule = 0;
    } else if (P.LineSpacingMultiple) {
        f.LineSpacingRule = 5;
        f.LineSpacing = std::abs(P.LineSpacing);
    } else {
        f.LineSpacingRule = P.LineSpacing > 0 ? 3 : 4;
        f.LineSpacing = std::abs(P.LineSpacing);
    }
    f.TabCount = static_cast<int16_t>(std::min<size_t>(P.Tabs.size(), 32));
    for (int i = 0; i < f.TabCount; ++i) {
        const TRTFTab& t = P.Tabs[static_cast<size_t>(i)];
        // The position is clamped to 24 bits so that it cannot spill into the alignment. Position
        // 1440 with alignment 1 and leader 1 packs to 0x110005A0.
        f.Tabs[i] = (static_cast<uint32_t>(std::clamp(t.Position, 0, 0xFFFFFF))) |
                    (static_cast<uint32_t>(t.Align) << 24) | (static_cast<uint32_t>(t.Leader) << 28);
    }
    f.Numbering = static_cast<uint16_t>(P.Numbering);
    f.NumberingStart = static_cast<int16_t>(P.NumberingStart);
    return f;
}

TRTFParagraph ToParagraph(const TRichParaFormat& F) {
    TRTFParagraph p;
    p.Align = F.Alignment == 2   ? TRTFAlign::raRight
              : F.Alignment == 3 ? TRTFAlign::raCenter
              : F.Alignment == 4 ? TRTFAlign::raJustify
                                 : TRTFAlign::raLeft;
    p.FirstIndent = -F.Offset;
    p.LeftIndent = F.StartIndent + F.Offset;
    p.RightIndent = F.RightIndent;
    p.SpaceBefore = F.SpaceBefore;
    p.SpaceAfter = F.SpaceAfter;
    // Rules 1 and 2 are written as multiples, 360 and 480 of 240, so FromParagraph reads them back
    // as rule 5 with the same spacing. An exact height, rule 4, is told from a least height by its
    // negative sign.
    switch (F.LineSpacingRule) {
    case 1:
        p.LineSpacing = 360;
        p.LineSpacingMultiple = true;
        break;
    case 2:
        p.LineSpacing = 480;
        p.LineSpacingMultiple = true;
        break;
    case 3:
        p.LineSpacing = F.LineSpacing;
        break;
    case 4:
        p.LineSpacing = -F.LineSpacing;
        break;
    case 5:
        p.LineSpacing = F.LineSpacing;
        p.LineSpacingMultiple = true;
        break;
    default:
        break;
    }
    for (int i = 0; i < std::clamp<int>(F.TabCount, 0, 32); ++i) {
        const uint32_t t = F.Tabs[i];
        // Alignment and leader come from four bits each, so they are limited to 3 and 5 before the
        // casts.
        p.Tabs.push_back({static_cast<int32_t>(t & 0xFFFFFF),
                          static_cast<TRTFTabAlign>(std::min<uint32_t>((t >> 24) & 15, 3)),
                          static_cast<TRTFTabLeader>(std::min<uint32_t>(t >> 28, 5))});
    }
    p.Numbering = static_cast<TRTFNumbering>(std::min<uint16_t>(F.Numbering, 6));
    p.NumberingStart = F.NumberingStart;
    return p;
}

QTextListFormat::Style ListStyle(uint16_t Numbering) {
    switch (Numbering) {
    case 2:
        return QTextListFormat::ListDecimal;
    case 3:
        return QTextListFormat::ListLowerAlpha;
    case 4:
        return QTextListFormat::ListUpperAlpha;
    case 5:
        return QTextListFormat::ListLowerRoman;
    case 6:
        return QTextListFormat::ListUpperRoman;
    default:
        return QTextListFormat::ListDisc;
    }
}

// Puts a block into the list its numbering asks for: the previous block's list when that
// has the same style and start, else a new one; numbering 0 takes it out of any list.
void ApplyNumbering(QTextBlock B, const TRichParaFormat& P) {
    if (QTextList* l = B.textList()) {
        if (P.Numbering != 0 && l->format().style() == ListStyle(P.Numbering) &&
            l->format().intProperty(kPropListStart) == P.NumberingStart)
            return;
        // Removing a block from a list leaves the list's indent on the block itself, so the indent
        // is set back to 0; otherwise the paragraph would stay shifted after its number is gone.
        l->remove(B);
        QTextCursor c(B);
        QTextBlockFormat f = B.blockFormat();
        f.setIndent(0);
        c.setBlockFormat(f);
    }
    if (P.Numbering == 0)
        return;
    const QTextBlock prev = B.previous();
    if (prev.isValid()) {
        // Joining the previous block's list is what makes the numbers run on; a new list per
        // paragraph would start each at 1. Blocks therefore have to be treated from top to bottom,
        // as SetDocument and SetParaFormat do.
        if (QTextList* l = prev.textList(); l && l->format().style() == ListStyle(P.Numbering) &&
                                            l->format().intProperty(kPropListStart) == P.NumberingStart) {
            l->add(B);
            return;
        }
    }
    QTextListFormat lf;
    lf.setStyle(ListStyle(P.Numbering));
    lf.setProperty(kPropListStart, static_cast<int>(P.NumberingStart));
    lf.setIndent(1);
    QTextCursor c(B);
    c.createList(lf);
}

// ---- pictures and objects ----

QImage DecodePicture(const TRTFPicture& P) {
    QByteArray bytes(P.Data.data(), static_cast<qsizetype>(P.Data.size()));
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, P.Format == TRTFPictureFormat::rpPNG ? "png" : "jpeg");
    // The size is asked before the pixels are decoded, so a huge picture is turned away in time.
    // An unreadable or oversized one yields a null image, for which PictureFormat draws a grey
    // box.
    const QSize s = reader.size();
    if (!s.isValid() || static_cast<int64_t>(s.width()) * s.height() > kMaxPicturePixels)
        return {};
    return reader.read();
}

QImage ObjectIcon(const std::string& Name) {
    const QString name = Utf8(Name);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    const QFontMetrics fm(font);
    // The caption sets the width, within 40 to 300 pixels; a longer name is shortened in the
    // middle when it is drawn.
    const int w = std::max(40, std::min(300, fm.horizontalAdvance(name) + 8));
    QImage img(w, 52, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QColor(80, 80, 80));
    p.setBrush(QColor(240, 240, 240));
    const int x = (w - 26) / 2;
    p.drawRect(x, 2, 24, 30);
    p.drawLine(x + 6, 12, x + 18, 12);
    p.drawLine(x + 6, 18, x + 18, 18);
    p.drawLine(x + 6, 24, x + 14, 24);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 34, w, 18), Qt::AlignCenter, fm.elidedText(name, Qt::ElideMiddle, w - 4));
    return img;
}

} // namespace

// ---- the box ----

struct TRichEditBox::TImpl {
    // Points to the widget that was handed to the base class; TImpl does not delete it.
    QTextEdit* Edit = nullptr;
    // Names the box in the copies it makes (0: none made yet).
    uint64_t CopyId = 0;
    // The buttons SendMouse pressed and has not released.
    Qt::MouseButtons HeldButtons;
    // Counts up with each picture and object and never goes back, so resource names stay distinct
    // even after a new text is loaded.
    int32_t ResourceCount = 0;
    TRichCharFormat Default;
    // A single pixel that lends its resolution to the layouts of copies. It is declared before
    // Plain and Black, so it outlives the copies that point at it.
    QImage LayoutDevice{1, 1, QImage::Format_RGB32};
    // The editing document is laid out on this device: 96 pixels per inch times the zoom,
    // so fonts, indents, tab stops and pictures all grow together and the lines break
    // where they break unzoomed in a box zoomed as wide.
    QImage ZoomDevice{1, 1, QImage::Format_RGB32};
    double Zoom = 1;
    // While the zoom rewrites the blocks' lengths: no change is told.
    bool Rezooming = false;
    // Copies of the document for rendering, kept while the document does not change: as it
    // is, and with every character black (the alpha pass).
    mutable std::unique_ptr<QTextDocument> Plain, Black;
    // -1 equals no revision, as these count from 0 up, so the first request makes a copy.
    mutable int PlainRevision = -1, BlackRevision = -1;
    // Counts every change of the text or its formats.
    int Revision = 0;
    // The text height last told by OnResizeRequest.
    int RequestedHeight = -1;
    mutable int32_t BlackCopiesMade = 0;
    // The kind of every undo level of the document, oldest first: the first
    // availableUndoSteps() can be undone, the rest redone. The kind of the user's action in
    // progress names the level it adds (PendingName, reset once the event is handled).
    std::vector<TRichUndoName> UndoNames;
    TRichUndoName PendingName = TRichUndoName::unUnknown;

    QTextDocument& RenderCopy(bool AllBlack) const {
        std::unique_ptr<QTextDocument>& d = AllBlack ? Black : Plain;
        int& rev = AllBlack ? BlackRevision : PlainRevision;
        // Painting an unchanged document many times costs one clone. The reference stays good
        // until the next call with the same flag after a change. The copy keeps the text width of
        // its last drawing, so Draw sets the width anew.
        if (!d || rev != Revision) {
            d = Clone();
            rev = Revision;
            if (AllBlack) {
                QTextCursor c(d.get());
                c.select(QTextCursor::Document);
                QTextCharFormat black;
                black.setForeground(Qt::black);
                c.mergeCharFormat(black);
                ++BlackCopiesMade;
            }
        }
        return *d;
    }

    QTextDocument* Doc() const { return Edit->document(); }

    // Whether the cover of the colours is what the all-black copy shows (see
    // CoverIsBlackCopy), kept for the revision it was found for.
    mutable int CoverRevision = -1;
    mutable bool CoverIsBlack = false;
    // Looks for things painted in a colour other than the text's own: backgrounds of the frame, a
    // paragraph or characters, pictures, coloured underlines and outlines. Turning the foreground
    // black does not reach these, so one of them is enough to answer false.
    static bool OnlyTextColours(const QTextDocument& D) {
        for (QTextBlock b = D.begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().background().style() != Qt::NoBrush)
                return false;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.isImageFormat() || f.background().style() != Qt::NoBrush ||
                    f.underlineColor().isValid() || f.hasProperty(QTextFormat::TextOutline))
                    return false;
            }
        }
        return D.rootFrame()->frameFormat().background().style() == Qt::NoBrush;
    }
    TRichRenderInfo Draw(TRichPixels& Pixels, const TRect& R, TRichHAlign HAlign, TRichVAlign VAlign,
                         double ScaleX, double ScaleY, int32_t DpiX, int32_t DpiY, bool AllBlack,
                         QImage::Format Format) const;

    QTextImageFormat PictureFormat(const TRTFPicture& P) {
        const QString name = QStringLiteral("rsimage:%1").arg(++ResourceCount);
        QImage img = DecodePicture(P);
        // The goal size in twips rules, 1440 giving 96 pixels; without one the picture's pixel
        // size is used. Width and height are settled separately.
        double w = P.GoalWidth > 0 ? P.GoalWidth / kTwipsPerPixel : img.width();
        double h = P.GoalHeight > 0 ? P.GoalHeight / kTwipsPerPixel : img.height();
        if (img.isNull()) {
            // Undecodable or too large: a grey box of the stated size stands for it.
            w = std::clamp(w, 8.0, 2000.0);
            h = std::clamp(h, 8.0, 2000.0);
            img = QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
            img.fill(QColor(192, 192, 192));
        }
        Doc()->addResource(QTextDocument::ImageResource, QUrl(name), img);
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(w);
        f.setHeight(h);
        // The original bytes and sizes ride along in the format. Saving takes them from here
        // through EmbeddedRun, so the picture is written back as it came, not encoded again, and
        // one that could not be decoded is kept as well.
        f.setProperty(kPropKind, 1);
        f.setProperty(kPropData, QByteArray(P.Data.data(), static_cast<qsizetype>(P.Data.size())));
        f.setProperty(kPropPictureFormat, static_cast<int>(P.Format));
        f.setProperty(kPropPictureWidth, P.Width);
        f.setProperty(kPropPictureHeight, P.Height);
        f.setProperty(kPropGoalWidth, P.GoalWidth);
        f.setProperty(kPropGoalHeight, P.GoalHeight);
        f.setProperty(kPropSizeable, P.Sizeable);
        return f;
    }

    QTextImageFormat ObjectFormat(const TRTFObject& O) {
        const QString name = QStringLiteral("rsobject:%1").arg(++ResourceCount);
        const QImage icon = ObjectIcon(O.Name);
        Doc()->addResource(QTextDocument::ImageResource, QUrl(name), icon);
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(icon.width());
        f.setHeight(icon.height());
        f.setProperty(kPropKind, 2);
        f.setProperty(kPropData, QByteArray(O.Data.data(), static_cast<qsizetype>(O.Data.size())));
        f.setProperty(kPropObjectName, Utf8(O.Name));
        return f;
    }

    // A run of an image fragment.
    static TRTFRun EmbeddedRun(const QTextCharFormat& F) {
        TRTFRun r = ToRun(FromQt(F));
        const QByteArray data = F.property(kPropData).toByteArray();
        // Kind 2 is an object; the rest count as pictures, also images without the custom
        // properties, whose data is then empty.
        if (F.intProperty(kPropKind) == 2) {
            r.Kind = TRTFRunKind::rkObject;
            r.Object.Edit().Name = StdStr(F.stringProperty(kPropObjectName));
            r.Object.Edit().Data.assign(data.constData(), static_cast<size_t>(data.size()));
        } else {
            r.Kind = TRTFRunKind::rkPicture;
            r.Picture.Edit().Format = static_cast<TRTFPictureFormat>(F.intProperty(kPropPictureFormat));
            r.Picture.Edit().Data.assign(data.constData(), static_cast<size_t>(data.size()));
            r.Picture.Edit().Width = F.intProperty(kPropPictureWidth);
            r.Picture.Edit().Height = F.intProperty(kPropPictureHeight);
            r.Picture.Edit().GoalWidth = F.intProperty(kPropGoalWidth);
            r.Picture.Edit().GoalHeight = F.intProperty(kPropGoalHeight);
            // A missing property counts as sizeable, not as the false that boolProperty would
            // give.
            r.Picture.Edit().Sizeable = !F.hasProperty(kPropSizeable) || F.boolProperty(kPropSizeable);
        }
        return r;
    }

    // Calls Fn(fragment start, fragment end, format) for the pieces of fragments in a range.
    template <class F> void ForFragments(int32_t Start, int32_t End, F&& Fn) const {
        // Cuts pieces to the range: a fragment from 10 to 20 asked for 15 to 30 is passed on as 15
        // to 20. Fn must not change the document, since the walk goes on over the same blocks and
        // fragments; SetCharFormat collects first for that reason.
        for (QTextBlock b = Doc()->findBlock(Start); b.isValid() && b.position() < End; b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const int32_t s = std::max<int32_t>(f.position(), Start);
                const int32_t e = std::min<int32_t>(f.position() + f.length(), End);
                if (s < e)
                    Fn(s, e, f.charFormat());
            }
    }

    void LayoutClone(QTextDocument& D) const {
        D.documentLayout()->setPaintDevice(const_cast<QImage*>(&LayoutDevice));
    }

    std::unique_ptr<QTextDocument> Clone() const {
        // The copy is measured and painted instead of the live document, so widths and devices set
        // on it do not disturb what the box shows.
        std::unique_ptr<QTextDocument> d(Doc()->clone());
        LayoutClone(*d);
        d->setDocumentMargin(0);
        // Copies lay out at the width they are given, whatever the box's line wrapping
        // (an unset width still measures the unwrapped text).
        QTextOption o = d->defaultTextOption();
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        d->setDefaultTextOption(o);
        // The box's lengths are pixels at its own zoom while the copy's device is fixed at 96 per
        // inch, so they are worked out again for zoom 1. Without this a box at 200 percent would
        // render normal letters with doubled indents.
        if (Zoom != 1)
            ScaleBlocks(*d, 1);
        return d;
    }

    // Lays the blocks' lengths (indents, spacing, tab stops, list indents) out for Zoom.
    static void ScaleBlocks(QTextDocument& D, double Zoom) {
        D.setIndentWidth(40 * Zoom);
        QTextCursor w(&D);
        w.beginEditBlock();
        for (QTextBlock b = D.begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().property(kPropPara).toByteArray().size() != sizeof(TRichParaFormat))
                continue; // no lengths of ours
            w.setPosition(b.position());
            // New lengths come from the stored twips, not from the current pixels, so zooming back
            // and forth adds up no rounding error. The block's present format is passed in so that
            // its list and other properties stay.
            w.setBlockFormat(BlockFormat(ParaOf(b), b.blockFormat(), Zoom));
        }
        w.endEditBlock();
    }
};

namespace {

// The kind of undo step a key press or a drop would make (unUnknown for every other event).
TRichUndoName UndoNameOf(QEvent& E) {
    if (E.type() == QEvent::Drop)
        return TRichUndoName::unDragDrop;
    if (E.type() != QEvent::KeyPress)
        return TRichUndoName::unUnknown;
    const auto& k = static_cast<QKeyEvent&>(E);
    // Cut and paste are tested before deletion and typing: Shift+Delete is a standard key for cut
    // on some platforms and would otherwise be named a deletion.
    if (k.matches(QKeySequence::Cut))
        return TRichUndoName::unCut;
    if (k.matches(QKeySequence::Paste))
        return TRichUndoName::unPaste;
    if (k.key() == Qt::Key_Backspace || k.key() == Qt::Key_Delete ||
        k.matches(QKeySequence::DeleteEndOfWord) || k.matches(QKeySequence::DeleteStartOfWord))
        return TRichUndoName::unDelete;
    const QString text = k.text();
    // Return and tab are not printable but do add text. Other control characters, such as those a
    // shortcut with Ctrl carries, name nothing.
    if (!text.isEmpty() && (text.at(0).isPrint() || text.at(0) == u'\r' || text.at(0) == u'\t'))
        return TRichUndoName::unTyping;
    return TRichUndoName::unUnknown;
}

// Names the undo level a user's key press or drop makes: the kind is set before the edit
// handles the event and set back once it has.
class TUndoNameFilter : public QObject {
  public:
    explicit TUndoNameFilter(TRichUndoName& Pending) : fPending(Pending) {}
    bool eventFilter(QObject* Watched, QEvent* E) override {
        const TRichUndoName kind = UndoNameOf(*E);
        if (kind != TRichUndoName::unUnknown) {
            // The kind is set now and cleared by a queued call, which runs after the edit has
            // handled this event. Clearing it directly would come before the edit has made its
            // undo level, and undoCommandAdded would find no kind.
            fPending = kind;
            QMetaObject::invokeMethod(
                this, [this] { fPending = TRichUndoName::unUnknown; }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(Watched, E);
    }

  private:
    TRichUndoName& fPending;
};

// Tells the box of every mouse event over its text (the viewport of the edit), then lets
// the edit handle it.
class TLinkMouseFilter : public QObject {
  public:
    explicit TLinkMouseFilter(std::function<void(QMouseEvent&)> Tell) : fTell(std::move(Tell)) {}
    bool eventFilter(QObject* Watched, QEvent* E) override {
        const QEvent::Type t = E->type();
        if (t == QEvent::MouseMove || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease)
            fTell(*static_cast<QMouseEvent*>(E));
        // The base class answers false, so the event goes on to the edit.
        return QObject::eventFilter(Watched, E);
    }

  private:
    std::function<void(QMouseEvent&)> fTell;
};

// The type under which a copy of the box's text names the box and what it holds
// ("box:objects:characters"), so the box knows its own copy on the clipboard when it goes.
const QString kCopyMark = QStringLiteral("application/x-rastrum-richedit-copy");

// The box's edit: what is pasted or dropped, the effects of drags, and copies pass through
// the box's hooks.
class TRichTextEdit : public QTextEdit {
  public:
    // Whether the data goes in (Drop: by a drop; Really: now), and in which format.
    std::function<bool(const QMimeData& Data, bool Drop, bool Really, uint32_t& Format)> AcceptData;
    // The box's decision on drag effects (see TRichEditBox::DragDropEffect).
    std::function<bool(bool Drag, const TShiftState& Shift, uint32_t& Effects)> DragEffects;
    // A copy of the selection was made for the clipboard.
    std::function<void(QMimeData& Data)> Copied;
    // The most characters the user may bring in (0: no limit).
    int MaxLength = 0;

  protected:
    QMimeData* createMimeDataFromSelection() const override {
        QMimeData* md = QTextEdit::createMimeDataFromSelection();
        // RunDrag sets fStartingDrag around its own call, so the data of its drags is not marked
        // as a copy on the clipboard.
        if (md && Copied && !fStartingDrag)
            Copied(*md);
        return md;
    }

    bool canInsertFromMimeData(const QMimeData* Source) const override {
        // Qt's own test comes first, so the hook is asked about data the edit could take. This is
        // a question without effect, hence Really is false; fInDrag tells a drag passing over from
        // a paste.
        if (!Source || !QTextEdit::canInsertFromMimeData(Source))
            return false;
        uint32_t format = 0;
        return !AcceptData || AcceptData(*Source, fInDrag, false, format);
    }

    void insertFromMimeData(const QMimeData* Source) override {
        if (!Source)
            return;
        uint32_t format = 0;
        // The hook may refuse or choose a format. A text format inserts the plain text, another
        // one has to be present in the data, and 0 leaves the choice to the edit.
        if (AcceptData && !AcceptData(*Source, fDropping, true, format))
            return;
        const int room = Room();
        // With a limit of 100, 95 characters present and 2 of them selected, the room is 7; a text
        // of 10 is cut to its first 7 and takes the selection's place.
        if (room >= 0 && Source->hasText() && Source->text().size() > room) {
            // More than the limit leaves room for: the part that fits, as plain text.
            textCursor().insertText(Source->text().left(room));
            ensureCursorVisible();
            return;
        }
        if (format == CF_TEXT || format == CF_UNICODETEXT) {
            if (Source->hasText()) {
                textCursor().insertText(Source->text());
                ensureCursorVisible();
            }
            return;
        }
        if (format != 0 && !MimeHasFormat(*Source, format))
            return;
        QTextEdit::insertFromMimeData(Source);
    }

    void keyPressEvent(QKeyEvent* E) override {
        const QString t = E->text();
        // Keys that bring in text are held against the limit, while arrows and deletion go on
        // working in a full box. A swallowed key is accepted so that it does not travel on to the
        // parent widget.
        const bool adds = !t.isEmpty() && (t.at(0).isPrint() || t.at(0) == u'\r' || t.at(0) == u'\t');
        const int room = Room();
        if (adds && room >= 0 && t.size() > room) {
            E->accept(); // the limit is reached
            return;
        }
        QTextEdit::keyPressEvent(E);
    }

    void dragEnterEvent(QDragEnterEvent* E) override {
        // While the base class runs, it asks canInsertFromMimeData, and the flag makes that
        // question count as a drop. Data that passes is then put to DecideDrop for the effects;
        // both have to agree.
        fInDrag = true;
        QTextEdit::dragEnterEvent(E);
        fInDrag = false;
        if (E->isAccepted() && !DecideDrop(*E))
            E->ignore();
    }

    void dragMoveEvent(QDragMoveEvent* E) override {
        fInDrag = true;
        QTextEdit::dragMoveEvent(E);
        fInDrag = false;
        if (E->isAccepted() && !DecideDrop(*E))
            E->ignore();
    }

    void dropEvent(QDropEvent* E) override {
        // Effects are decided first here, since the base class inserts the text at once. fDropping
        // then lets insertFromMimeData report a drop and not a paste.
        if (!DecideDrop(*E)) {
            E->ignore();
            return;
        }
        fInDrag = fDropping = true;
        QTextEdit::dropEvent(E);
        fInDrag = fDropping = false;
    }

    void mousePressEvent(QMouseEvent* E) override {
        fPressPos = E->position().toPoint();
        fDragAsked = fDragRefused = false;
        // The selection is looked at before the base class handles the press, because that may
        // clear it.
        const QTextCursor c = textCursor();
        const int pos = cursorForPosition(fPressPos).position();
        fPressOnSelection = E->button() == Qt::LeftButton && c.hasSelection() && pos >= c.selectionStart() &&
                            pos < c.selectionEnd();
        QTextEdit::mousePressEvent(E);
    }

    void mouseMoveEvent(QMouseEvent* E) override {
        if (fDragRefused)
            return; // the drag of this press was refused: the moves until the release do nothing
        // A drag starts when the left button went down on the selection and the pointer has moved
        // the drag distance. The hook is asked once per press; if it has no opinion, the edit goes
        // on with its own drag.
        if (DragEffects && fPressOnSelection && !fDragAsked && (E->buttons() & Qt::LeftButton) &&
            (E->position().toPoint() - fPressPos).manhattanLength() >= QApplication::startDragDistance()) {
            fDragAsked = true;
            const Qt::DropActions possible = isReadOnly() ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction;
            uint32_t effects = QtActionsToDropEffects(possible);
            if (DragEffects(true, QtShiftState(E->modifiers(), E->buttons()), effects)) {
                // Just the actions possible here count: a read-only box offers copying but no
                // moving. With none left the drag is refused until the button is released.
                const Qt::DropActions allowed =
                    DropEffectsToQtActions(static_cast<int32_t>(effects & 7u)) & possible;
                if (!allowed) {
                    fDragRefused = true;
                    return;
                }
                RunDrag(allowed);
                return;
            }
        }
        QTextEdit::mouseMoveEvent(E);
    }

    void mouseReleaseEvent(QMouseEvent* E) override {
        fPressOnSelection = fDragRefused = false;
        QTextEdit::mouseReleaseEvent(E);
    }

  private:
    // The characters the user may still bring in place of the selection (-1: no limit).
    int Room() const {
        if (MaxLength <= 0)
            return -1;
        const QTextCursor c = textCursor();
        // characterCount includes the end of the last paragraph, hence the 1 less. Selected
        // characters are counted out because new text replaces them. A text already over the limit
        // gives 0, not a negative room, as -1 means no limit.
        const int length = document()->characterCount() - 1;
        return std::max(0, MaxLength - (length - (c.selectionEnd() - c.selectionStart())));
    }

    // The box's say on a drag over it or a drop: false refuses it; else the event's action
    // is the one to take.
    bool DecideDrop(QDropEvent& E) {
        if (!DragEffects)
            return true;
        uint32_t effects = QtActionsToDropEffects(E.dropAction());
        if (!DragEffects(false, QtShiftState(E.modifiers(), E.buttons()), effects))
            return true;
        const Qt::DropActions allowed =
            DropEffectsToQtActions(static_cast<int32_t>(effects & 7u)) & E.possibleActions();
        Qt::DropAction a = Qt::IgnoreAction;
        // The action Qt proposed is kept when it is allowed. Otherwise the first of copy, move and
        // link is taken that the hook allows and the source offers; if there is none, the drop is
        // refused.
        if (allowed & E.dropAction())
            a = E.dropAction();
        else
            for (const Qt::DropAction c : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
                if (allowed & c) {
                    a = c;
                    break;
                }
        if (a == Qt::IgnoreAction)
            return false;
        E.setDropAction(a);
        E.accept();
        return true;
    }

    // A drag of the selection with only the allowed actions (the edit's own drag offers copy
    // and move). A move out of the box takes the text away; a move within the box is the
    // edit's own drop.
    void RunDrag(Qt::DropActions Allowed) {
        // Qt adjusts cursors as the document changes, so this one, taken before the drag, still
        // marks the dragged text once exec returns after the drop.
        QTextCursor selection = textCursor();
        auto* drag = new QDrag(viewport());
        fStartingDrag = true;
        drag->setMimeData(createMimeDataFromSelection());
        fStartingDrag = false;
        const Qt::DropAction done =
            drag->exec(Allowed, Allowed & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction);
        if (done == Qt::MoveAction && drag->target() != viewport() && drag->target() != this)
            selection.removeSelectedText();
        fPressOnSelection = false;
    }

    QPoint fPressPos;
    bool fPressOnSelection = false, fDragAsked = false, fDragRefused = false;
    bool fInDrag = false, fDropping = false;
    mutable bool fStartingDrag = false;
};
} // namespace

TRichEditBox::TRichEditBox(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>([] {
                      // The widget is created while the base class is being constructed, so the
                      // application object has to be ensured in here; in the constructor's body it
                      // would be too late.
                      EnsureGuiApplication();
                      auto* e = new TRichTextEdit();
                      e->setAcceptRichText(false);
                      return e;
                  }())),
      fD(std::make_unique<TImpl>()) {
    fD->Edit = qobject_cast<QTextEdit*>(Impl().Widget.data());
    // The widget was made as a TRichTextEdit just above, which makes the static cast right;
    // qobject_cast cannot name that class, as it has no Q_OBJECT.
    auto* edit = static_cast<TRichTextEdit*>(fD->Edit);
    edit->AcceptData = [this](const QMimeData& Data, bool Drop, bool Really, uint32_t& Format) {
        if (IsDestroying())
            return false;
        const TMimeDataObject data(Data);
        return QueryAcceptData(data, Format, Drop ? RECO_DROP : RECO_PASTE, Really);
    };
    edit->DragEffects = [this](bool Drag, const TShiftState& Shift, uint32_t& Effects) {
        return !IsDestroying() && DragDropEffect(Drag, Shift, Effects);
    };
    edit->Copied = [this](QMimeData& Data) {
        // Boxes are numbered across the process, from 1, and a box takes its number at its first
        // copy. The mark 3:1:25 says box 3, one object, 25 characters.
        static std::atomic<uint64_t> boxes{0};
        if (fD->CopyId == 0)
            fD->CopyId = ++boxes;
        int32_t chars = 0, objects = 0;
        SelectionContent(chars, objects);
        Data.setData(kCopyMark,
                     QStringLiteral("%1:%2:%3").arg(fD->CopyId).arg(objects).arg(chars).toLatin1());
    };
    // 96 pixels per inch wherever the document is laid out for measuring and drawing.
    fD->LayoutDevice.setDotsPerMeterX(3780);
    fD->LayoutDevice.setDotsPerMeterY(3780);
    // The zoom is 1 already, so no block is rewritten; what this call does is set the resolution
    // of ZoomDevice and attach the document to it.
    SetZoom(100);
    fD->Doc()->setDocumentMargin(0);
    QObject::connect(fD->Doc(), &QTextDocument::contentsChange, fD->Edit,
                     [this](int, int, int) { ++fD->Revision; });
    auto* names = new TUndoNameFilter(fD->PendingName);
    names->setParent(fD->Edit);
    fD->Edit->installEventFilter(names);
    // Key presses arrive at the edit and drops at its viewport, so the one filter watches both.
    fD->Edit->viewport()->installEventFilter(names);
    QObject::connect(fD->Doc(), &QTextDocument::undoCommandAdded, fD->Edit, [this] {
        // A new level drops every level that could have been redone.
        const int undoable = fD->Doc()->availableUndoSteps();
        // With five levels of which two were undone, three can be undone; a new edit makes it
        // four, so three names are kept and the new one is added. The list then matches Qt's stack
        // again.
        fD->UndoNames.resize(static_cast<size_t>(std::max(0, undoable - 1)));
        fD->UndoNames.push_back(fD->PendingName);
    });
    QObject::connect(fD->Edit, &QTextEdit::textChanged, fD->Edit, [this] {
        // Exceptions of handlers end here, as they must not pass through Qt's signal code; the
        // handlers below do the same.
        try {
            if (OnChange && !IsDestroying() && !fD->Rezooming)
                OnChange(this);
        } catch (...) {
        }
    });
    QObject::connect(fD->Edit, &QTextEdit::selectionChanged, fD->Edit, [this] {
        try {
            if (OnSelectionChange && !IsDestroying())
                OnSelectionChange(this);
        } catch (...) {
        }
    });
    QObject::connect(fD->Doc()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, fD->Edit,
                     [this](const QSizeF& Size) {
                         if (!OnResizeRequest || IsDestroying() || fD->Rezooming)
                             return;
                         // The height is rounded up so that the last line is not cut. The same
                         // height is not told twice in a row, also when a handler's own resizing
                         // lays the text out again.
                         const int h = static_cast<int>(std::ceil(Size.height()));
                         if (h == fD->RequestedHeight)
                             return;
                         fD->RequestedHeight = h;
                         try {
                             OnResizeRequest(this, TRect{0, 0, fD->Edit->viewport()->width(), h});
                         } catch (...) {
                         }
                     });
    auto* filter = new TLinkMouseFilter([this](QMouseEvent& E) {
        if (!OnLinkMouse || IsDestroying())
            return;
        const QPoint vp = E.position().toPoint();
        const TRichMouse kind = E.type() == QEvent::MouseMove          ? TRichMouse::rmMove
                                : E.type() == QEvent::MouseButtonPress ? TRichMouse::rmDown
                                                                       : TRichMouse::rmUp;
        int32_t start = -1, end = -1;
        std::string text;
        // Away from a link the handler is still called, with start and end at -1 and an empty
        // text, so it can notice that the pointer has left one.
        if (!fD->Edit->anchorAt(vp).isEmpty()) {
            // The link's characters: the neighbouring fragments of its paragraph with the
            // same target.
            const int pos = fD->Edit->cursorForPosition(vp).position();
            const QTextBlock b = fD->Doc()->findBlock(pos);
            QString href;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.position() <= pos && pos <= f.position() + f.length() && f.charFormat().isAnchor() &&
                    (start < 0 || f.charFormat().anchorHref() == href)) {
                    if (start < 0) {
                        href = f.charFormat().anchorHref();
                        start = f.position();
                    }
                    end = f.position() + f.length();
                }
            }
            if (start >= 0) {
                // Grow over the fragments before and after with the same target.
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextFragment f = it.fragment();
                    const QTextCharFormat cf = f.charFormat();
                    if (cf.isAnchor() && cf.anchorHref() == href) {
                        if (f.position() + f.length() == start)
                            start = f.position();
                        if (f.position() == end)
                            end = f.position() + f.length();
                    }
                }
                text = TextRange(start, end);
            }
        }
        try {
            OnLinkMouse(this, kind, QtButtonToMouseButton(E.button()), start, end, text);
        } catch (...) {
        }
    });
    filter->setParent(fD->Edit);
    fD->Edit->viewport()->installEventFilter(filter);
    // Without tracking, Qt reports moves just while a button is held, and hovering over a link
    // would go unnoticed.
    fD->Edit->viewport()->setMouseTracking(true);
    // Setting the box up is no change of the user's: nothing to undo, not modified.
    ClearUndo();
    SetModified(false);
}

TRichEditBox::~TRichEditBox() {
    if (fD->Edit && OnSaveClipboard && fD->CopyId != 0) {
        // The clipboard still holding this box's last cut or copy: ask whether it stays.
        QClipboard* board = QGuiApplication::clipboard();
        const QMimeData* md = board->mimeData();
        // The clipboard still holds this box's copy when the mark has three parts and the first is
        // its CopyId. The other two, objects and characters, are passed to the handler.
        const QList<QByteArray> mark = md ? md->data(kCopyMark).split(':') : QList<QByteArray>{};
        if (mark.size() == 3 && mark[0].toULongLong() == fD->CopyId) {
            // Keeping the content is the default, so a handler that throws before it has decided
            // leaves the clipboard as it is.
            bool save = true;
            try {
                OnSaveClipboard(this, mark[1].toInt(), mark[2].toInt(), save);
            } catch (...) {
            }
            if (!save)
                board->clear();
        }
    }
    if (fD->Edit) {
        // The handlers capture this and use fD. Members are destroyed before the base class, which
        // was given the widget, so signals sent during the teardown could otherwise reach a box
        // without fD.
        QObject::disconnect(fD->Edit, nullptr, nullptr, nullptr);
        QObject::disconnect(fD->Doc(), nullptr, fD->Edit, nullptr);
    }
}

TRTFDocument TRichEditBox::Document() const {
    TRTFDocument out;
    for (QTextBlock b = fD->Doc()->begin(); b.isValid(); b = b.next()) {
        TRTFParagraph p = ToParagraph(ParaOf(b));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            if (cf.isImageFormat()) {
                // Neighbouring images of equal format form one fragment, so its length is the
                // number of images and each becomes a run of its own.
                for (int i = 0; i < f.length(); ++i)
                    p.Runs.push_back(TImpl::EmbeddedRun(cf));
                continue;
            }
            QString text = f.text();
            // A line break inside a paragraph is a line separator in Qt and a newline in the
            // model's text; SetDocument does the reverse.
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            text.replace(QChar::ObjectReplacementCharacter, QString());
            if (text.isEmpty())
                continue;
            TRTFRun r = ToRun(FromQt(cf));
            r.Text = StdStr(text);
            // Fragments that differ merely in things the model does not hold are joined again. A
            // picture or object between two texts keeps them apart.
            if (!p.Runs.empty() && p.Runs.back().Kind == TRTFRunKind::rkText && p.Runs.back().SameFormat(r))
                p.Runs.back().Text += r.Text;
            else
                p.Runs.push_back(std::move(r));
        }
        out.Paragraphs.push_back(std::move(p));
    }
    return out;
}

void TRichEditBox::SetDocument(const TRTFDocument& Doc) {
    QTextDocument* d = fD->Doc();
    // The edit's signals are held back while the text is built, so handlers do not see it half
    // done; OnChange is called once at the end instead. The document's own signals still run and
    // raise Revision. Turning undo off drops the history, since its steps belong to the old text.
    const QSignalBlocker block(fD->Edit);
    d->setUndoRedoEnabled(false);
    d->clear();
    d->setDocumentMargin(0);
    QTextCursor c(d);
    bool first = true;
    for (const TRTFParagraph& p : Doc.Paragraphs) {
        const TRichParaFormat pf = FromParagraph(p);
        // A cleared document still has one empty block, which takes the first paragraph; inserting
        // a block for it would leave an empty line on top. A model without paragraphs ends as that
        // one empty block.
        if (first)
            c.setBlockFormat(BlockFormat(pf, {}, fD->Zoom));
        else
            c.insertBlock(BlockFormat(pf, {}, fD->Zoom));
        first = false;
        ApplyNumbering(c.block(), pf);
        for (const TRTFRun& r : p.Runs) {
            QTextCharFormat cf;
            ToQt(FromRun(r), richcf::All, cf);
            if (r.Kind == TRTFRunKind::rkPicture) {
                QTextImageFormat f = fD->PictureFormat(*r.Picture);
                // The run's character format is laid over the image format; the two set different
                // properties, so the picture's data and size stay.
                f.merge(cf);
                c.insertImage(f);
            } else if (r.Kind == TRTFRunKind::rkObject) {
                QTextImageFormat f = fD->ObjectFormat(*r.Object);
                f.merge(cf);
                c.insertImage(f);
            } else {
                QString t = Utf8(r.Text);
                // insertText would start a new paragraph at a newline, so breaks within a run
                // become line separators first.
                t.replace(QLatin1Char('\n'), QChar::LineSeparator);
                c.insertText(t, cf);
            }
        }
    }
    d->setUndoRedoEnabled(true);
    d->setModified(false);
    ++fD->Revision;
    fD->Edit->moveCursor(QTextCursor::Start);
    if (OnChange)
        OnChange(this);
}

std::string TRichEditBox::Text() const {
    std::string s;
    for (QTextBlock b = fD->Doc()->begin(); b.isValid(); b = b.next()) {
        // Breaks stand between paragraphs, none after the last. They take two characters here and
        // one position in the document, and pictures take no character at all, so offsets in this
        // string are not document positions.
        if (b != fD->Doc()->begin())
            s += "\r\n";
        QString t = b.text();
        t.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        t.remove(QChar::ObjectReplacementCharacter);
        s += StdStr(t);
    }
    return s;
}

void TRichEditBox::SetText(const std::string& Value) {
    TRTFDocument d;
    std::string line;
    d.Paragraphs.emplace_back();
    auto flush = [&] {
        if (!line.empty()) {
            TRTFRun r = ToRun(fD->Default);
            r.Text = line;
            d.Paragraphs.back().Runs.push_back(r);
        }
        line.clear();
    };
    for (size_t i = 0; i < Value.size(); ++i) {
        if (Value[i] == '\r' || Value[i] == '\n') {
            // A carriage return with its line feed is one break, and either alone is one too. The
            // text a\r\n\r\nb gives three paragraphs, the middle one empty.
            if (Value[i] == '\r' && i + 1 < Value.size() && Value[i + 1] == '\n')
                ++i;
            flush();
            d.Paragraphs.emplace_back();
        } else {
            line += Value[i];
        }
    }
    flush();
    SetDocument(d);
}

int32_t TRichEditBox::TextLength() const {
    // characterCount is 1 for an empty document because it counts the end of the last paragraph.
    return std::max(0, fD->Doc()->characterCount() - 1);
}

std::string TRichEditBox::TextRange(int32_t StartPos, int32_t EndPos) const {
    const int32_t n = TextLength();
    StartPos = std::clamp(StartPos, 0, n);
    // A negative EndPos means the end of the text, and one before StartPos gives an empty string:
    // of 10 characters, 4 and -1 return positions 4 to 10, while 4 and 2 return nothing.
    EndPos = EndPos < 0 ? n : std::clamp(EndPos, StartPos, n);
    QTextCursor c(fD->Doc());
    c.setPosition(StartPos);
    c.setPosition(EndPos, QTextCursor::KeepAnchor);
    QString t = c.selectedText();
    // Breaks become a single carriage return, one character per position. Positions count UTF-16
    // units, while the returned string is UTF-8 and may have more bytes.
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\r'));
    t.replace(QChar::LineSeparator, QLatin1Char('\r'));
    return StdStr(t);
}

void TRichEditBox::Clear() {
    // Going through SetDocument also drops the undo history and calls OnChange.
    SetDocument(TRTFDocument{});
}

int32_t TRichEditBox::SelStart() const {
    return fD->Edit->textCursor().selectionStart();
}

int32_t TRichEditBox::SelLength() const {
    const QTextCursor c = fD->Edit->textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TRichEditBox::SetSelection(int32_t StartPos, int32_t EndPos, bool ScrollCaret) {
    const int32_t n = TextLength();
    StartPos = std::clamp(StartPos, 0, n);
    // EndPos may lie before StartPos: the anchor goes to StartPos and the caret to EndPos, so 8
    // and 3 select positions 3 to 8 with the caret in front. SelStart and SelLength then report 3
    // and 5.
    EndPos = EndPos < 0 ? n : std::clamp(EndPos, 0, n);
    QTextCursor c(fD->Doc());
    c.setPosition(StartPos);
    c.setPosition(EndPos, QTextCursor::KeepAnchor);
    fD->Edit->setTextCursor(c);
    if (ScrollCaret)
        fD->Edit->ensureCursorVisible();
}

std::string TRichEditBox::SelText() const {
    QString t = fD->Edit->textCursor().selectedText();
    t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    t.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return StdStr(t);
}

void TRichEditBox::ReplaceSelection(const std::string& Value, bool SelectNew) {
    QTextCursor c = fD->Edit->textCursor();
    const int32_t start = c.selectionStart();
    QString t = Utf8(Value);
    // Pairs are reduced first; the other order would turn a pair into two breaks. A break is then
    // one character and also one position in the document, so the length of the text gives the end
    // of the new selection.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    c.insertText(t);
    if (SelectNew) {
        c.setPosition(start);
        c.setPosition(start + static_cast<int32_t>(t.size()), QTextCursor::KeepAnchor);
    }
    fD->Edit->setTextCursor(c);
    fD->Edit->ensureCursorVisible();
}

void TRichEditBox::SelectAll() {
    fD->Edit->selectAll();
}

void TRichEditBox::WordBounds(int32_t Pos, int32_t& Start, int32_t& End) const {
    QTextCursor c(fD->Doc());
    // Pos is passed by value, so callers may give the same variable as Pos and Start, as the
    // format methods do. Where there is no word, Start and End come out equal.
    c.setPosition(std::clamp(Pos, 0, TextLength()));
    c.select(QTextCursor::WordUnderCursor);
    Start = c.selectionStart();
    End = c.selectionEnd();
}

TRichCharFormat TRichEditBox::CharFormat(TRichScope Scope, uint32_t& Mask) const {
    Mask = richcf::All;
    if (Scope == TRichScope::rsDefault)
        return fD->Default;
    QTextCursor c = fD->Edit->textCursor();
    int32_t s = c.selectionStart(), e = c.selectionEnd();
    if (Scope == TRichScope::rsWord && s == e)
        WordBounds(s, s, e);
    if (s == e)
        return FromQt(c.charFormat());
    bool first = true;
    TRichCharFormat out;
    // The first piece supplies the values and the later ones take bits out of Mask. Bold text
    // followed by normal text of the same size returns Bold true with the Bold bit cleared and the
    // Size bit set. A range without fragments, such as a lone paragraph break, returns a fresh
    // record with the full mask.
    fD->ForFragments(s, e, [&](int32_t, int32_t, const QTextCharFormat& F) {
        const TRichCharFormat f = FromQt(F);
        if (first)
            out = f;
        else
            Mask &= SameFields(out, f);
        first = false;
    });
    return out;
}

void TRichEditBox::SetCharFormat(TRichScope Scope, const TRichCharFormat& Format, uint32_t Mask) {
    if (Scope == TRichScope::rsDefault) {
        QTextCharFormat q;
        // The current default is laid down first and the masked fields over it. Reading the result
        // back through FromQt stores it as a format would return it, for example with the size
        // clamped.
        ToQt(fD->Default, richcf::All, q);
        ToQt(Format, Mask, q);
        fD->Default = FromQt(q);
        QFont font = fD->Doc()->defaultFont();
        if (!fD->Default.Face.empty())
            font.setFamilies({Utf8(fD->Default.Face)});
        font.setPointSizeF(fD->Default.SizeTwips / 20.0);
        fD->Doc()->setDefaultFont(font);
        ++fD->Revision; // no change of the contents is signalled for the default font
        // An empty document has no text to carry the format, so it is put on the caret and the
        // block; what is typed first then appears in the new default.
        if (TextLength() == 0) {
            fD->Edit->setCurrentCharFormat(q);
            QTextCursor c(fD->Doc());
            c.setBlockCharFormat(q);
        }
        return;
    }
    QTextCursor c = fD->Edit->textCursor();
    int32_t s = c.selectionStart(), e = c.selectionEnd();
    if (Scope == TRichScope::rsWord && s == e)
        WordBounds(s, s, e);
    // With neither a selection nor a word, just the text typed next takes the format.
    if (s == e) {
        QTextCharFormat q = c.charFormat();
        ToQt(Format, Mask, q);
        fD->Edit->setCurrentCharFormat(q);
        return;
    }
    // Each piece keeps its other fields: collect the pieces first, then set them.
    std::vector<std::tuple<int32_t, int32_t, QTextCharFormat>> pieces;
    // setCharFormat replaces a whole format, so a piece starts from its own and gets the masked
    // fields on top. Red and blue words made bold together thus keep their colours.
    fD->ForFragments(s, e, [&](int32_t ps, int32_t pe, const QTextCharFormat& F) {
        QTextCharFormat q = F;
        ToQt(Format, Mask, q);
        pieces.emplace_back(ps, pe, q);
    });
    QTextCursor w(fD->Doc());
    // The edit block makes the changes of all pieces one undo step.
    w.beginEditBlock();
    for (const auto& [ps, pe, q] : pieces) {
        w.setPosition(ps);
        w.setPosition(pe, QTextCursor::KeepAnchor);
        w.setCharFormat(q);
    }
    w.endEditBlock();
}

TRichParaFormat TRichEditBox::ParaFormat(uint32_t& Mask) const {
    // Values come from the first paragraph the selection touches. Alignment, the indents and the
    // numbering lose their bits where a later paragraph differs; bits of fields that are not
    // compared stay set.
    Mask = 0xFFFFFFFF;
    const QTextCursor c = fD->Edit->textCursor();
    const QTextBlock first = fD->Doc()->findBlock(c.selectionStart());
    const TRichParaFormat p = ParaOf(first);
    const QTextBlock last = fD->Doc()->findBlock(c.selectionEnd());
    for (QTextBlock b = first.next(); b.isValid() && b.position() <= last.position(); b = b.next()) {
        const TRichParaFormat o = ParaOf(b);
        if (o.Alignment != p.Alignment)
            Mask &= ~richpf::Alignment;
        if (o.StartIndent != p.StartIndent)
            Mask &= ~richpf::StartIndent;
        if (o.Offset != p.Offset)
            Mask &= ~richpf::Offset;
        if (o.RightIndent != p.RightIndent)
            Mask &= ~richpf::RightIndent;
        if (o.Numbering != p.Numbering)
            Mask &= ~richpf::Numbering;
    }
    return p;
}

void TRichEditBox::SetParaFormat(const TRichParaFormat& Format, uint32_t Mask) {
    const QTextCursor c = fD->Edit->textCursor();
    const QTextBlock first = fD->Doc()->findBlock(c.selectionStart());
    const QTextBlock last = fD->Doc()->findBlock(c.selectionEnd());
    QTextCursor w(fD->Doc());
    w.beginEditBlock();
    for (QTextBlock b = first; b.isValid() && b.position() <= last.position(); b = b.next()) {
        // A paragraph starts from its own record and takes over just the fields named in Mask, so
        // centring a mixed selection leaves differing indents alone.
        TRichParaFormat p = ParaOf(b);
        auto take = [&](uint32_t Bit, auto TRichParaFormat::*Field) {
            if (Mask & Bit)
                p.*Field = Format.*Field;
        };
        take(richpf::Alignment, &TRichParaFormat::Alignment);
        take(richpf::StartIndent, &TRichParaFormat::StartIndent);
        take(richpf::RightIndent, &TRichParaFormat::RightIndent);
        take(richpf::Offset, &TRichParaFormat::Offset);
        take(richpf::SpaceBefore, &TRichParaFormat::SpaceBefore);
        take(richpf::SpaceAfter, &TRichParaFormat::SpaceAfter);
        take(richpf::Numbering, &TRichParaFormat::Numbering);
        take(richpf::NumberingStart, &TRichParaFormat::NumberingStart);
        take(richpf::NumberingStyle, &TRichParaFormat::NumberingStyle);
        take(richpf::NumberingTab, &TRichParaFormat::NumberingTab);
        take(richpf::Style, &TRichParaFormat::Style);
        take(richpf::Table, &TRichParaFormat::TableEffects);
        // Spacing and rule share a bit, since 300 means a height in twips under rule 3 and 240ths
        // of a line under rule 5. Tab count and tab array go together in the same way.
        if (Mask & richpf::LineSpacing) {
            p.LineSpacing = Format.LineSpacing;
            p.LineSpacingRule = Format.LineSpacingRule;
        }
        if (Mask & richpf::TabStops) {
            p.TabCount = Format.TabCount;
            std::copy(std::begin(Format.Tabs), std::end(Format.Tabs), std::begin(p.Tabs));
        }
        w.setPosition(b.position());
        w.setBlockFormat(BlockFormat(p, b.blockFormat(), fD->Zoom));
        // Going downwards, the block before already has its list, so the next one can join it and
        // the selection becomes one list. Other changes leave the lists alone.
        if (Mask & (richpf::Numbering | richpf::NumberingStart))
            ApplyNumbering(b, p);
    }
    w.endEditBlock();
}

int32_t TRichEditBox::Find(const std::string& What, int32_t StartPos, int32_t EndPos,
                           const TRichFindOptions& Options, int32_t& Length) const {
    Length = 0;
    const QString what = Utf8(What);
    if (what.isEmpty())
        return -1;
    const int32_t n = TextLength();
    QTextDocument::FindFlags flags;
    if (Options.MatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (Options.WholeWord)
        flags |= QTextDocument::FindWholeWords;
    if (Options.Backward) {
        // Backwards: the match nearest before StartPos that starts at EndPos or later.
        const int32_t lowest = std::clamp(EndPos, 0, n);
        QTextCursor from(fD->Doc());
        from.setPosition(std::clamp(StartPos, 0, n));
        const QTextCursor f = fD->Doc()->find(what, from, flags | QTextDocument::FindBackward);
        // Qt gives the nearest match before StartPos; if that one starts below the limit, those
        // further back do too.
        if (f.isNull() || f.selectionStart() < lowest)
            return -1;
        Length = f.selectionEnd() - f.selectionStart();
        return f.selectionStart();
    }
    // The match has to end by the limit. With EndPos 11 a match from 10 to 12 is refused, and no
    // later one could fit either.
    const int32_t limit = EndPos < 0 ? n : std::clamp(EndPos, 0, n);
    QTextCursor from(fD->Doc());
    from.setPosition(std::clamp(StartPos, 0, n));
    const QTextCursor f = fD->Doc()->find(what, from, flags);
    if (f.isNull() || f.selectionEnd() > limit)
        return -1;
    Length = f.selectionEnd() - f.selectionStart();
    return f.selectionStart();
}

bool TRichEditBox::CanUndo() const {
    return fD->Doc()->isUndoAvailable();
}
bool TRichEditBox::CanRedo() const {
    return fD->Doc()->isRedoAvailable();
}
void TRichEditBox::Undo() {
    fD->Edit->undo();
}
void TRichEditBox::Redo() {
    fD->Edit->redo();
}
void TRichEditBox::ClearUndo() {
    fD->Doc()->clearUndoRedoStacks();
    // The names go with the stacks because UndoName uses the number of Qt's steps as an index.
    fD->UndoNames.clear();
}
TRichUndoName TRichEditBox::UndoName() const {
    const int undoable = fD->Doc()->availableUndoSteps();
    // The step undone next is the last undoable one: with three names and two undoable steps it is
    // entry 1, and RedoName returns entry 2. A step without a name gives unUnknown.
    return undoable > 0 && static_cast<size_t>(undoable) <= fD->UndoNames.size()
               ? fD->UndoNames[static_cast<size_t>(undoable) - 1]
               : TRichUndoName::unUnknown;
}
TRichUndoName TRichEditBox::RedoName() const {
    // Qt counts no redo step for some undone commands; whether one is there it tells.
    const size_t undoable = static_cast<size_t>(fD->Doc()->availableUndoSteps());
    return fD->Doc()->isRedoAvailable() && undoable < fD->UndoNames.size() ? fD->UndoNames[undoable]
                                                                           : TRichUndoName::unUnknown;
}
void TRichEditBox::SetUndoLimit(int32_t Value) {
    // Works as a switch: a positive value turns undo on without limiting the number of steps, 0 or
    // less turns it off, which also drops Qt's history.
    fD->Doc()->setUndoRedoEnabled(Value > 0);
}
bool TRichEditBox::Modified() const {
    return fD->Doc()->isModified();
}
void TRichEditBox::SetModified(bool Value) {
    fD->Doc()->setModified(Value);
}
bool TRichEditBox::ReadOnly() const {
    return fD->Edit->isReadOnly();
}
void TRichEditBox::SetReadOnly(bool Value) {
    fD->Edit->setReadOnly(Value);
}
int32_t TRichEditBox::MaxLength() const {
    return static_cast<TRichTextEdit*>(fD->Edit)->MaxLength;
}
void TRichEditBox::SetMaxLength(int32_t Value) {
    // Negative values become 0, which means no limit. The limit holds for typing, pasting and
    // dropping; SetText and ReplaceSelection write to the document directly and are not held to
    // it.
    static_cast<TRichTextEdit*>(fD->Edit)->MaxLength = std::max(0, Value);
}
bool TRichEditBox::WordWrap() const {
    return fD->Edit->lineWrapMode() != QTextEdit::NoWrap;
}
void TRichEditBox::SetWordWrap(bool Value) {
    fD->Edit->setLineWrapMode(Value ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}
bool TRichEditBox::CanPaste() const {
    // Qt's edit puts this question to canInsertFromMimeData, so QueryAcceptData has its say, with
    // Really false.
    return fD->Edit->canPaste();
}

void TRichEditBox::CutToClipboard() {
    // Builds its data with createMimeDataFromSelection, as copying does, so both leave this box's
    // mark on the clipboard.
    fD->Edit->cut();
}

void TRichEditBox::CopyToClipboard() {
    fD->Edit->copy();
}

void TRichEditBox::PasteFromClipboard() {
    fD->Edit->paste();
}

bool TRichEditBox::QueryAcceptData(const TDataObject&, uint32_t&, int32_t, bool) {
    // By default data is accepted and Format stays as it came, 0 from the edit, which leaves the
    // choice to Qt.
    return true;
}

bool TRichEditBox::DragDropEffect(bool, const TShiftState&, uint32_t&) {
    // False means no opinion: DecideDrop then accepts what Qt proposed and mouseMoveEvent leaves
    // the drag to the edit.
    return false;
}
void TRichEditBox::PasteAsPlainText() {
    ReplaceSelection(StdStr(QApplication::clipboard()->text()), false);
}
void TRichEditBox::SetColor(TColor Value) {
    QPalette p = fD->Edit->palette();
    p.setColor(QPalette::Base, ToQColor(Value));
    fD->Edit->setPalette(p);
}
namespace {

// The lines of a block as laid out (a block not laid out yet counts one).
int LinesOf(const QTextBlock& B) {
    const QTextLayout* l = B.layout();
    return l && l->lineCount() > 0 ? l->lineCount() : 1;
}

// The line of a block holding the block's character Rel (0 when not laid out).
int LineInBlock(const QTextBlock& B, int Rel) {
    const QTextLayout* l = B.layout();
    if (!l || l->lineCount() == 0)
        return 0;
    const QTextLine line = l->lineForTextPosition(Rel);
    return line.isValid() ? line.lineNumber() : l->lineCount() - 1;
}

} // namespace

int32_t TRichEditBox::LineFromChar(int32_t Pos) const {
    QTextDocument* d = fD->Doc();
    d->documentLayout()->documentSize(); // lays the whole text out
    const QTextBlock at = d->findBlock(std::clamp<int32_t>(Pos, 0, std::max(0, d->characterCount() - 1)));
    int32_t n = 0;
    for (QTextBlock b = d->begin(); b.isValid() && b != at; b = b.next())
        n += LinesOf(b);
    return at.isValid() ? n + LineInBlock(at, std::max(0, Pos - at.position())) : n;
}

int32_t TRichEditBox::LineIndex(int32_t Line) const {
    QTextDocument* d = fD->Doc();
    d->documentLayout()->documentSize();
    if (Line < 0)
        return -1;
    for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
        const int n = LinesOf(b);
        if (Line < n) {
            const QTextLayout* l = b.layout();
            return b.position() + (l && l->lineCount() > 0 ? l->lineAt(Line).textStart() : 0);
        }
        Line -= n;
    }
    return -1;
}

int32_t TRichEditBox::LineLength(int32_t Pos) const {
    QTextDocument* d = fD->Doc();
    d->documentLayout()->documentSize();
    const QTextBlock b = d->findBlock(std::clamp<int32_t>(Pos, 0, std::max(0, d->characterCount() - 1)));
    if (!b.isValid())
        return 0;
    const QTextLayout* l = b.layout();
    // A block without a layout is taken as one line; its length includes the paragraph end, which
    // is taken off.
    if (!l || l->lineCount() == 0)
        return b.length() - 1;
    return l->lineAt(LineInBlock(b, std::max(0, Pos - b.position()))).textLength();
}

int32_t TRichEditBox::CharFromPos(const TPoint& P) const {
    // P is in the edit's coordinates. The viewport lies inside the frame, so without the mapping
    // the point would be off by the frame's width.
    const QPoint vp = fD->Edit->viewport()->mapFrom(fD->Edit, QPoint(P.X, P.Y));
    return fD->Edit->cursorForPosition(vp).position();
}

void TRichEditBox::SelectionContent(int32_t& Chars, int32_t& Objects) const {
    const QTextCursor c = fD->Edit->textCursor();
    // Pictures, objects and paragraph breaks count as one character each here. Objects counts
    // pictures too, as both are image fragments.
    Chars = c.selectionEnd() - c.selectionStart();
    Objects = 0;
    for (QTextBlock b = fD->Doc()->findBlock(c.selectionStart());
         b.isValid() && b.position() < c.selectionEnd(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                continue;
            const int from = std::max(f.position(), c.selectionStart());
            const int to = std::min(f.position() + f.length(), c.selectionEnd());
            Objects += std::max(0, to - from);
        }
}

void TRichEditBox::SendMouse(TRichMouse Kind, TMouseButton Button, const TPoint& P) {
    QWidget* vp = fD->Edit->viewport();
    const QPointF at = vp->mapFrom(fD->Edit, QPoint(P.X, P.Y));
    const Qt::MouseButton b = MouseButtonToQtButton(Button);
    const QEvent::Type t = Kind == TRichMouse::rmMove   ? QEvent::MouseMove
                           : Kind == TRichMouse::rmDown ? QEvent::MouseButtonPress
                                                        : QEvent::MouseButtonRelease;
    // A move carries the buttons pressed and not yet released, as the mouse's own moves do.
    if (Kind == TRichMouse::rmDown)
        fD->HeldButtons |= b;
    else if (Kind == TRichMouse::rmUp)
        fD->HeldButtons &= ~Qt::MouseButtons(b);
    // As with real events, a press is already among the held buttons, a release no longer is, and
    // a move names no button of its own. The event passes through the installed filters, so
    // OnLinkMouse hears of it.
    QMouseEvent e(t, at, vp->mapToGlobal(at), Kind == TRichMouse::rmMove ? Qt::NoButton : b, fD->HeldButtons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &e);
}

TPoint TRichEditBox::CharPos(int32_t Pos) const {
    QTextCursor c(fD->Doc());
    c.setPosition(std::clamp<int32_t>(Pos, 0, std::max(0, fD->Doc()->characterCount() - 1)));
    const QPoint p = fD->Edit->viewport()->mapTo(fD->Edit, fD->Edit->cursorRect(c).topLeft());
    return TPoint{p.x(), p.y()};
}

void TRichEditBox::SetZoom(int32_t Percent) {
    // Devices count whole dots per inch: zooms go by 1/96 steps, from one dot per inch up.
    const double z = Percent > 0 ? Percent / 100.0 : 1.0;
    // 110 percent is 105.6 dots per inch, rounded to 106, so the zoom in force is 106 / 96, about
    // 1.104. The limits are 1 dot per inch and 64 times the normal size.
    const double dpi = std::clamp(std::round(96 * z), 1.0, 96.0 * 64);
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    // The device is compared too, because the constructor's call has to attach it even if the
    // resolution already matched.
    if (fD->ZoomDevice.dotsPerMeterX() == dpm &&
        fD->Doc()->documentLayout()->paintDevice() == &fD->ZoomDevice)
        return;
    fD->ZoomDevice.setDotsPerMeterX(dpm);
    fD->ZoomDevice.setDotsPerMeterY(dpm);
    fD->Doc()->documentLayout()->setPaintDevice(&fD->ZoomDevice);
    const double zoom = dpi / 96;
    if (zoom != fD->Zoom) {
        // The blocks' lengths are pixels: they are written again for the new zoom. That
        // edit is no change of the user's: it leaves no undo step (the box's undo history
        // ends here), keeps Modified and tells no change.
        QTextDocument* d = fD->Doc();
        const bool modified = d->isModified();
        const bool undo = d->isUndoRedoEnabled();
        // Rezooming silences OnChange and OnResizeRequest during the rewrite. Modified is put back
        // afterwards, since rewriting the blocks sets it.
        fD->Rezooming = true;
        d->setUndoRedoEnabled(false);
        fD->Zoom = zoom;
        TImpl::ScaleBlocks(*d, zoom);
        d->setUndoRedoEnabled(undo);
        d->setModified(modified);
        fD->Rezooming = false;
    }
    // The layout takes the device's resolution when it lays the document out again.
    fD->Doc()->markContentsDirty(0, fD->Doc()->characterCount());
    fD->Edit->viewport()->update();
}
void TRichEditBox::SetFrame(bool Value) {
    fD->Edit->setFrameStyle(Value ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
}
void TRichEditBox::SetScrollBars(bool Value) {
    const Qt::ScrollBarPolicy p = Value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    fD->Edit->setHorizontalScrollBarPolicy(p);
    fD->Edit->setVerticalScrollBarPolicy(p);
}

bool TRichEditBox::InsertPicture(const TRTFPicture& Picture) {
    // Refused without a format or data. Data that cannot be decoded is still inserted and shown as
    // a grey box.
    if (Picture.Format == TRTFPictureFormat::rpNone || Picture.Data.empty())
        return false;
    QTextCursor c = fD->Edit->textCursor();
    QTextImageFormat f = fD->PictureFormat(Picture);
    c.insertImage(f);
    fD->Edit->setTextCursor(c);
    return true;
}

bool TRichEditBox::InsertObject(const TRTFObject& Object) {
    QTextCursor c = fD->Edit->textCursor();
    c.insertImage(fD->ObjectFormat(Object));
    fD->Edit->setTextCursor(c);
    return true;
}

int32_t TRichEditBox::TextWidth() const {
    auto d = fD->Clone();
    // A width of -1 turns wrapping off, so the longest line sets the result, in pixels at 96 per
    // inch whatever the zoom. It is rounded up, with one pixel more as slack.
    d->setTextWidth(-1);
    return static_cast<int32_t>(std::ceil(d->idealWidth())) + 1;
}

int32_t TRichEditBox::TextHeight(int32_t Width, int32_t DpiX, int32_t DpiY) const {
    // Twips per device pixel: 15 at 96 dots per inch, 12 at 120. A width of 200 pixels at 120 is
    // 2400 twips, 160 layout pixels; the height goes the other way, through twips back to device
    // pixels.
    const int32_t tx = 1440 / std::max(1, DpiX), ty = 1440 / std::max(1, DpiY);
    auto d = fD->Clone();
    d->setTextWidth(Width < 1 ? -1 : tx * static_cast<double>(Width) / kTwipsPerPixel);
    const int32_t twips = static_cast<int32_t>(std::ceil(d->size().height() * kTwipsPerPixel));
    return twips / std::max(1, ty);
}

TRichRenderInfo TRichEditBox::Render(TRichPixels& Pixels, const TRect& R, TRichHAlign HAlign,
                                     TRichVAlign VAlign, double ScaleX, double ScaleY, int32_t DpiX,
                                     int32_t DpiY, bool AllBlack) const {
    // Draws over what Pixels already holds, so the caller supplies the background. The buffer must
    // have room for Width times Height pixels, else nothing is drawn.
    return fD->Draw(Pixels, R, HAlign, VAlign, ScaleX, ScaleY, DpiX, DpiY, AllBlack, QImage::Format_RGB32);
}

TRichRenderInfo TRichEditBox::RenderPremultiplied(TRichPixels& Pixels, const TRect& R, TRichHAlign HAlign,
                                                  TRichVAlign VAlign, double ScaleX, double ScaleY,
                                                  int32_t DpiX, int32_t DpiY) const {
    // Sizes the buffer and fills it with fully transparent pixels, so that after drawing the alpha
    // tells where something was painted.
    Pixels.Pixels.assign(static_cast<size_t>(std::max(0, Pixels.Width)) * std::max(0, Pixels.Height), 0u);
    return fD->Draw(Pixels, R, HAlign, VAlign, ScaleX, ScaleY, DpiX, DpiY, false,
                    QImage::Format_ARGB32_Premultiplied);
}

bool TRichEditBox::CoverIsBlackCopy() const {
    if (fD->CoverRevision != fD->Revision) {
        fD->CoverRevision = fD->Revision;
        fD->CoverIsBlack = TImpl::OnlyTextColours(fD->RenderCopy(false));
    }
    return fD->CoverIsBlack;
}

TRichRenderInfo TRichEditBox::TImpl::Draw(TRichPixels& Pixels, const TRect& R, TRichHAlign HAlign,
                                          TRichVAlign VAlign, double ScaleX, double ScaleY, int32_t DpiX,
                                          int32_t DpiY, bool AllBlack, QImage::Format Format) const {
    TRichRenderInfo info;
    if (Pixels.Width <= 0 || Pixels.Height <= 0 || ScaleX <= 0 || ScaleY <= 0 ||
        Pixels.Pixels.size() < static_cast<size_t>(Pixels.Width) * static_cast<size_t>(Pixels.Height))
        return info;
    const int32_t tx = 1440 / std::max(1, DpiX), ty = 1440 / std::max(1, DpiY);
    TRect L;
    // The rectangle goes from device pixels to twips: 200 pixels at 96 dots per inch and scale 2
    // are 200 * 15 / 2 = 1500 twips. Left and top are rounded, right and bottom truncated.
    L.Left = RoundHalfEven(R.Left * tx / ScaleX);
    L.Top = RoundHalfEven(R.Top * ty / ScaleY);
    L.Right = static_cast<int32_t>(R.Right * tx / ScaleX);
    L.Bottom = static_cast<int32_t>(R.Bottom * ty / ScaleY);
    info.LayoutTwips = L;
    QTextDocument* d = &RenderCopy(AllBlack);
    // First layout, at the full width, to find how much of the rectangle the text needs. Both used
    // sizes are capped at the rectangle, so that aligning does not push the block out over the
    // left or top edge.
    d->setTextWidth(std::max(0, L.Right - L.Left) / kTwipsPerPixel);
    const int32_t usedW = std::min<int32_t>(static_cast<int32_t>(std::ceil(d->idealWidth() * kTwipsPerPixel)),
                                            std::max(0, L.Right - L.Left));
    const int32_t usedH = std::min<int32_t>(
        static_cast<int32_t>(std::ceil(d->size().height() * kTwipsPerPixel)), std::max(0, L.Bottom - L.Top));
    info.UsedWidthTwips = usedW;
    info.UsedHeightTwips = usedH;
    TRect P = L;
    // Centring puts half of the free space in front: 3000 twips with 1000 used start 1000 in.
    if (HAlign == TRichHAlign::rhCenter)
        P.Left = L.Left + (L.Right - L.Left - usedW) / 2;
    else if (HAlign == TRichHAlign::rhRight)
        P.Left = L.Right - usedW;
    if (VAlign == TRichVAlign::rvCenter)
        P.Top = L.Top + (L.Bottom - L.Top - usedH) / 2;
    else if (VAlign == TRichVAlign::rvBottom)
        P.Top = L.Bottom - usedH;
    info.PlacedTwips = P;
    // The layout narrows to what is left right of the placed block, as the page does.
    d->setTextWidth(std::max(0, P.Right - P.Left) / kTwipsPerPixel);
    // The image wraps the caller's pixels without copying, at four bytes each with no gap between
    // rows, so painting writes straight into Pixels.
    QImage img(reinterpret_cast<uchar*>(Pixels.Pixels.data()), Pixels.Width, Pixels.Height, Pixels.Width * 4,
               Format);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Puts the origin at the placed corner in device pixels, then makes a layout pixel 15 twips
    // large: at 96 dots per inch and scale 2, a left of 1500 twips is pixel 200 and one layout
    // pixel covers 2. The rectangle given to drawContents cuts off what does not fit.
    p.translate(P.Left * ScaleX / tx, P.Top * ScaleY / ty);
    p.scale(kTwipsPerPixel * ScaleX / tx, kTwipsPerPixel * ScaleY / ty);
    d->drawContents(&p,
                    QRectF(0, 0, (P.Right - P.Left) / kTwipsPerPixel, (P.Bottom - P.Top) / kTwipsPerPixel));
    return info;
}

int32_t TRichEditBox::ContentRevision() const {
    return fD->Revision;
}

int32_t TRichEditBox::BlackCopiesMade() const {
    return fD->BlackCopiesMade;
}

void TRichEditBox::DrawPlainInto(TRichPixels& Pixels, const TRect& R, double ScaleX, double ScaleY) const {
    auto d = fD->Clone();
    // R is in device pixels, and dividing by the scale gives layout pixels: 300 at scale 1.5 are
    // 200. Pixels must hold Width times Height pixels and the scales must not be 0.
    const double w = (R.Right - R.Left) / ScaleX, h = (R.Bottom - R.Top) / ScaleY;
    d->setTextWidth(w);
    QImage img(reinterpret_cast<uchar*>(Pixels.Pixels.data()), Pixels.Width, Pixels.Height, Pixels.Width * 4,
               QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.translate(R.Left, R.Top);
    p.scale(ScaleX, ScaleY);
    d->drawContents(&p, QRectF(0, 0, w, h));
}

namespace {
// The whole of Bytes put in place of FileName by a safe save: a write that fails part way, or
// a link the save may not follow, leaves the file as it was.
bool SaveWholeFile(const std::string& FileName, const QByteArray& Bytes) {
    // Empty bytes mean that nothing was produced, which counts as failure and leaves the file
    // alone.
    if (Bytes.isEmpty())
        return false;
    try {
        TMemoryStream m;
        m.WriteBuffer(Bytes.constData(), Bytes.size());
        m.SaveToFile(FileName);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
} // namespace

bool TRichEditBox::WriteODF(const std::string& FileName) const {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QTextDocumentWriter w(&out, "ODF");
    // The document is written to memory first; the file is touched once that has succeeded.
    return w.write(fD->Doc()) && SaveWholeFile(FileName, out.data());
}

bool TRichEditBox::WritePDF(const std::string& FileName) const {
    auto d = fD->Clone();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        // The PDF is completed when the writer is destroyed, so the bytes are read after the inner
        // block ends.
        QPdfWriter w(&out);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setResolution(300);
        w.setCreator(QStringLiteral("Rastrum"));
        d->documentLayout()->setPaintDevice(&w);
        d->print(&w);
        // The copy outlives the writer, so its layout must let go of the device before the writer
        // is destroyed.
        d->documentLayout()->setPaintDevice(nullptr);
    }
    return SaveWholeFile(FileName, out.data());
}

namespace {
std::function<void(uint32_t)>& BeepHook() {
    // Created at first use, so the hook can be set from other static objects whatever their order
    // of construction.
    static std::function<void(uint32_t)> hook;
    return hook;
}
} // namespace

void MessageBeep(uint32_t Type) {
    if (BeepHook())
        BeepHook()(Type);
    else
        QApplication::beep();
}

void SetMessageBeepHook(std::function<void(uint32_t)> Hook) {
    // An empty function brings back Qt's own beep, which takes no kind.
    BeepHook() = std::move(Hook);
}

} // namespace rs
