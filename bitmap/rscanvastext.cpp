// Text of the drawing canvas: measuring and drawing through the antialiased back end
// (optionally rotated, outlined and gradient-filled), the class-library text calls, and
// the message banner.
//
// Without the back end the DrawText and MeasureText forms fall back to the class-library
// canvas (rotation through the font orientation, no outline or gradient), so the banner and
// other callers still show their text there.
//
// Every operation records its outcome in LastTextStatus (and LastStatus): a back-end call
// that fails stops the operation and its status is kept there for the caller.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gdiplus.h"
#include "graphics.h"
#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsmath.h"

namespace rs {

namespace {

// Rounds up so that an extent with a fraction still covers its last partial pixel: 12.1 becomes
// 13, while 12.0 stays 12.
int32_t CeilToInt(float v) {
    return static_cast<int32_t>(std::ceil(static_cast<double>(v)));
}

// DrawTextPath needs the style as a bit set, because AddString takes a family and a style rather
// than a finished font. The flags combine, so a bold italic font yields both bits.
int32_t FontStyleBits(const TFont& Font) {
    int32_t bits = GPFontStyleRegular;
    if (Font.Style().Contains(TFontStyle::fsBold))
        bits |= GPFontStyleBold;
    if (Font.Style().Contains(TFontStyle::fsItalic))
        bits |= GPFontStyleItalic;
    if (Font.Style().Contains(TFontStyle::fsUnderline))
        bits |= GPFontStyleUnderline;
    if (Font.Style().Contains(TFontStyle::fsStrikeOut))
        bits |= GPFontStyleStrikeout;
    return bits;
}

// Measuring, plain drawing and path drawing all get their format here with the same
// fTypographicDrawText flag. A format that differed between them would make measured sizes
// disagree with the drawn text, since the GDI+ typographic format leaves out the side padding of
// the default one.
TGPStatus MakeFormat(bool Typographic, std::unique_ptr<TGPStringFormat>& Format) {
    return Typographic ? TGPStringFormat::GenericTypographic(Format) : TGPStringFormat::Create(0, Format);
}

// Lines of a message the way the class library's string list splits them: at CR, LF or
// CR LF; a break at the very end opens no further line.
std::vector<std::string> SplitLines(const std::string& Text) {
    // Breaks in a row keep their empty lines: "a", CR LF, CR LF, "b" gives "a", "" and "b". A lone
    // LF gives one empty line, and an empty text gives none.
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // The LF of a CR LF pair is skipped here; otherwise it would count as a second break
            // and add an empty line.
            if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

// Size of the bounding box of a W x H box turned by Angle, each side rounded.
TSize RotatedSize(int32_t W, int32_t H, int32_t Angle) {
    // A 100 x 20 box turned by 90 degrees comes back as 20 x 100.
    std::array<double, 2> sz{};
    CalcRotatedBoundsSizeD(W, H, Angle, sz);
    return TSize{static_cast<int32_t>(Round(sz[0])), static_cast<int32_t>(Round(sz[1]))};
}

// A rotation by Angle degrees, clockwise on the y-down screen, of the vector (X, Y).
void RotateVector(double Angle, double X, double Y, double& RX, double& RY) {
    const double a = Angle * M_PI / 180.0;
    // With y growing downwards, (10, 0) turned by 90 degrees becomes (0, 10), so text that ran to
    // the right now runs down.
    RX = X * std::cos(a) - Y * std::sin(a);
    RY = X * std::sin(a) + Y * std::cos(a);
}

// Restores the class-library font orientation and background mode on scope exit.
class TGDITextScope {
  public:
    // SetBkMode returns the mode it replaces, so one call both switches to transparent and saves
    // the old mode. The orientation is read here too, so the scope must be opened before the font
    // is turned.
    explicit TGDITextScope(TCanvas& Canvas)
        : fCanvas(Canvas), fOrientation(Canvas.Font().Orientation()),
          fBkMode(Canvas.SetBkMode(TBackgroundMode::TRANSPARENT)) {}
    // Runs on every way out of GDIDrawText. The orientation is written back only if it changed,
    // which leaves the font untouched for unrotated text.
    ~TGDITextScope() {
        fCanvas.SetBkMode(fBkMode);
        if (fCanvas.Font().Orientation() != fOrientation)
            fCanvas.Font().SetOrientation(fOrientation);
    }
    // A copy would restore the same canvas a second time, possibly over later settings.
    TGDITextScope(const TGDITextScope&) = delete;
    TGDITextScope& operator=(const TGDITextScope&) = delete;

  private:
    // Held by reference, so the canvas has to outlive the scope.
    TCanvas& fCanvas;
    int32_t fOrientation;
    TBackgroundMode fBkMode;
};

} // namespace

// ---------------------------------------------------------------------------
// Core of measuring and drawing through the back end.

TGPStatus TRSCanvas::InternalDrawText(const std::string& Text, int32_t X, int32_t Y, int32_t W, int32_t H,
                                      bool MeasureOnly, TSize& Size) {
    // Cleared first, so a caller reads 0 x 0 after any failure. Plain drawing leaves it at zero
    // too; only measuring fills it in.
    Size = TSize{0, 0};
    if (!fGraphics || !fCanvas)
        return TGPStatus::WrongState;
    const TRSCanvasTextStyling& st = *fTextStyling;
    // An outline counts only with a width of at least 1 and a real colour; otherwise bw is 0 and
    // neither the position nor the measured size changes.
    const bool hasBorder = st.BorderWidth() >= 1 && st.BorderColor != clNone;
    const int32_t bw = hasBorder ? st.BorderWidth() : 0;
    const bool hasGradient = st.FillGradient != TRSGDIPlusGradient::gpgNone;

    // Outlined or gradient text cannot go through DrawString and is drawn as a path. The pen is
    // centred on the glyph edge, so the text moves in by half the border to keep the outer half of
    // the outline inside: a border of 3 moves it by 1. Measuring stays on the plain route and adds
    // the border itself.
    if (!MeasureOnly && (hasBorder || hasGradient))
        return DrawTextPath(Text, static_cast<float>(X + bw / 2), static_cast<float>(Y + bw / 2),
                            static_cast<float>(W), static_cast<float>(H));

    // A lone blank measures as nothing: give it the width of a visible character.
    const std::string& text = (MeasureOnly && Text == " ") ? std::string("-") : Text;

    std::unique_ptr<TGPBrush> brush;
    TGPStatus s = TGPBrush::CreateSolid(ColorToARGB(fCanvas->Font().Color(), 255), brush);
    if (s != TGPStatus::Ok)
        return s;
    std::unique_ptr<TGPFont> font;
    s = TGPFont::CreateFromCanvas(*fCanvas, font);
    if (s != TGPStatus::Ok)
        return s;
    std::unique_ptr<TGPStringFormat> format;
    s = MakeFormat(fTypographicDrawText, format);
    if (s != TGPStatus::Ok)
        return s;

    // GDI+ takes a zero width or height of the layout rectangle as no limit, and the unboxed forms
    // pass 0 for that reason. A positive width makes the text wrap.
    const TGPRectF layout{static_cast<float>(X), static_cast<float>(Y), static_cast<float>(W),
                          static_cast<float>(H)};
    if (MeasureOnly) {
        TGPRectF bounds;
        s = fGraphics->MeasureString(text, font.get(), layout, format.get(), bounds);
        // The border adds its full width, half for each side: a text 40.2 wide with a border of 3
        // measures 41 + 3 = 44.
        if (s == TGPStatus::Ok)
            Size = TSize{CeilToInt(bounds.Width) + bw, CeilToInt(bounds.Height) + bw};
        return s;
    }
    return fGraphics->DrawString(text, font.get(), layout, format.get(), brush.get());
}

// Outlined and gradient-filled text: the glyph outlines as a path, drawn with the border
// pen first and then filled, so the fill covers the inner half of the outline.
TGPStatus TRSCanvas::DrawTextPath(const std::string& Text, float X, float Y, float W, float H) {
    const TRSCanvasTextStyling& st = *fTextStyling;
    const TFont& vclFont = fCanvas->Font();
    const bool drawBorder = st.BorderWidth() >= 1 && st.BorderColor != clNone;
    // A gradient is filled whatever the transparency values are. A plain fill needs
    // FillTransparency1 above 0, because that value serves as the alpha and 0 would paint nothing,
    // and it needs a font colour other than clNone.
    const bool doFill = st.FillGradient != TRSGDIPlusGradient::gpgNone ||
                        (st.FillTransparency1 > 0 && vclFont.Color() != clNone);
    // Limits the value before it is narrowed to a byte; without that, 256 would wrap to 0 and turn
    // opaque into invisible.
    auto alpha = [](int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };

    std::unique_ptr<TGPPath> path;
    TGPStatus s = TGPPath::Create(TGPFillMode::Alternate, path);
    if (s != TGPStatus::Ok)
        return s;
    std::unique_ptr<TGPStringFormat> format;
    s = MakeFormat(fTypographicDrawText, format);
    if (s != TGPStatus::Ok)
        return s;
    // Everything that can fail during setup comes before the first drawing call, so an unknown
    // font family, for example, ends the operation with nothing painted.
    std::unique_ptr<TGPFontFamily> family;
    s = TGPFontFamily::Create(vclFont.Name(), family);
    if (s != TGPStatus::Ok)
        return s;
    // The pen is made even when no outline is drawn, because the gradient branch also passes it to
    // GetBounds.
    std::unique_ptr<TGPPen> pen;
    // A negative width (no outline anyway) must not stop the fill.
    s = TGPPen::Create(ColorToARGB(st.BorderColor, 255), static_cast<float>(std::max(st.BorderWidth(), 0)),
                       pen);
    if (s != TGPStatus::Ok)
        return s;
    s = pen->SetLineJoin(static_cast<TGPLineJoin>(st.BorderLineJoin));
    if (s != TGPStatus::Ok)
        return s;

    // The sign of a class-library font height only tells which height is meant, so the magnitude
    // is used. Zero stands for the default size and has no magnitude to use.
    float emSize = static_cast<float>(std::abs(vclFont.Height()));
    if (emSize <= 0) {
        // The default height: ask the font the canvas would select.
        std::unique_ptr<TGPFont> f;
        if (TGPFont::CreateFromCanvas(*fCanvas, f) == TGPStatus::Ok)
            emSize = f->EmSize();
    }
    s = path->AddString(Text, *family, FontStyleBits(vclFont), emSize, TGPRectF{X, Y, W, H}, format.get());
    if (s != TGPStatus::Ok)
        return s;

    if (drawBorder) {
        s = fGraphics->DrawPath(pen.get(), path.get());
        if (s != TGPStatus::Ok)
            return s;
    }
    // Outline-only text is a valid result, not a failure.
    if (!doFill)
        return TGPStatus::Ok;

    std::unique_ptr<TGPBrush> brush;
    // Serves as the solid colour and as the first colour of the gradient.
    const TGPARGB color1 = ColorToARGB(vclFont.Color(), alpha(st.FillTransparency1));
    if (st.FillGradient != TRSGDIPlusGradient::gpgNone) {
        TGPRectF b;
        // Passing the pen makes the bounds take in the outline as well as the glyphs.
        s = path->GetBounds(b, nullptr, pen.get());
        if (s != TGPStatus::Ok)
            return s;
        // Widens the bounds to whole pixels so the gradient reaches the edges: X = 2.6 with a
        // width of 10.1 gives the range 2 to 13.
        const TRect r{static_cast<int32_t>(Trunc(b.X)), static_cast<int32_t>(Trunc(b.Y)),
                      CeilToInt(b.X + b.Width), CeilToInt(b.Y + b.Height)};
        TRSGPPointF p1, p2;
        CalcGradientPoints(st.FillGradient, r, p1, p2);
        if (p1 == p2) {
            // An empty path has no extent to spread a gradient over.
            s = TGPBrush::CreateSolid(color1, brush);
        } else {
            s = TGPBrush::CreateLinearGradient(TGPPointF{p1.X, p1.Y}, TGPPointF{p2.X, p2.Y}, color1,
                                               ColorToARGB(st.FillColor2, alpha(st.FillTransparency2)),
                                               TGPWrapMode::TileFlipXY, brush);
        }
    } else {
        s = TGPBrush::CreateSolid(color1, brush);
    }
    if (s != TGPStatus::Ok)
        return s;
    return fGraphics->FillPath(brush.get(), path.get());
}

// Called only when fUseGDIPlus is set, and it relies on that: fGraphics is used here before
// InternalDrawText gets to test it.
TGPStatus TRSCanvas::DrawRotatedText(const std::string& Text, int32_t X, int32_t Y, int32_t W, int32_t H,
                                     int32_t Angle) {
    TSize size;
    if (Angle == 0)
        return InternalDrawText(Text, X, Y, W, H, false, size);

    TGPMatrix saved;
    TGPStatus s = fGraphics->GetWorldTransform(saved);
    if (s != TGPStatus::Ok)
        return s;
    // The clip is set before the transform changes, so it is the upright rectangle in the caller's
    // coordinates and does not turn with the text.
    s = fGraphics->SetClipRect(
        TGPRectF{static_cast<float>(X), static_cast<float>(Y), static_cast<float>(W), static_cast<float>(H)});
    if (s != TGPStatus::Ok)
        return s;

    // The text is laid out in the bounding box of the turned rectangle, so that a 100 x 20
    // rectangle at 90 degrees lets it wrap at a width of 20.
    const TSize box1 = RotatedSize(W, H, Angle);
    TSize textSize;
    s = InternalDrawText(Text, X, Y, box1.cx, box1.cy, true, textSize);
    if (s == TGPStatus::Ok) {
        // Puts the origin at the centre of the turned text's bounding box, whose top-left corner
        // then lies at (X, Y). A text of 80 x 20 at 90 degrees has a box of 20 x 80, so the origin
        // goes to (X + 10, Y + 40).
        const TSize box2 = RotatedSize(textSize.cx, textSize.cy, Angle);
        fGraphics->TranslateWorldTransform(static_cast<float>(X + box2.cx / 2),
                                           static_cast<float>(Y + box2.cy / 2));
        // The order matters: with GDI+'s default prepending, the rotation applied last to the
        // transform acts first on the points, so the text turns about the translated origin.
        // Swapping the two calls would swing the offset around as well.
        fGraphics->RotateWorldTransform(static_cast<float>(Angle));
        TSize m;
        // Measured again under the transform that will draw it, since m decides both the centring
        // and the layout box.
        s = InternalDrawText(Text, 0, 0, box1.cx, box1.cy, true, m);
        if (s == TGPStatus::Ok) {
            // Drawing starts at minus half the size, which centres the text on the origin. Without
            // a usable rectangle the layout gets no limit.
            if (W < 1 || H < 1)
                s = InternalDrawText(Text, -(m.cx / 2), -(m.cy / 2), 0, 0, false, size);
            else
                s = InternalDrawText(Text, -(m.cx / 2), -(m.cy / 2), m.cx, m.cy, false, size);
        }
    }
    // The caller's transform comes back (not a reset that would drop it); the clip is
    // removed.
    fGraphics->SetWorldTransform(saved);
    // Reached after a failed measure or draw as well, so the clip never outlives the call once the
    // world transform has been changed.
    fGraphics->ResetClip();
    return s;
}

// ---------------------------------------------------------------------------
// The class-library forms of DrawText (canvas without the back end).

TGPStatus TRSCanvas::GDIDrawText(const std::string& Text, int32_t X, int32_t Y, int32_t W, int32_t H,
                                 int32_t Angle, bool Boxed) {
    if (!fCanvas)
        return TGPStatus::WrongState;
    // The painting calls on fCanvas in this code come after EndBatch; keep that order when adding
    // one. Pure measuring does not need it.
    EndBatch();
    TCanvas& c = *fCanvas;
    TGDITextScope scope(c);
    if (Angle == 0) {
        // Inside a box the text wraps at word ends and is clipped, and DT_NOPREFIX keeps an
        // ampersand as a plain character. A box without area falls back to a single unwrapped
        // line.
        if (Boxed && W > 0 && H > 0) {
            TRect r{X, Y, X + W, Y + H};
            c.DrawText(Text, r, DT_WORDBREAK | DT_NOPREFIX);
        } else {
            c.TextOut(X, Y, Text);
        }
        return TGPStatus::Ok;
    }
    // The class-library font turns counter-clockwise in tenths of a degree about the start
    // point; our angles turn clockwise.
    c.Font().SetOrientation(-Angle * 10);
    if (!Boxed) {
        c.TextOut(X, Y, Text);
        return TGPStatus::Ok;
    }
    // As with the back end: the turned text's bounding box at the top-left corner of the
    // box, clipped to it.
    const TSize ext = c.TextExtent(Text);
    const TSize box = RotatedSize(ext.cx, ext.cy, Angle);
    double ox, oy;
    // TextOut positions the start point, not the centre, so the turned vector from start to centre
    // is subtracted below. For an 80 x 20 text at 90 degrees that vector is (40, 10) turned to
    // (-10, 40), and the box is 20 x 80. The start point is then (X + 10 + 10, Y + 40 - 40) = (X +
    // 20, Y), the top right corner from which the text runs down.
    RotateVector(Angle, ext.cx / 2.0, ext.cy / 2.0, ox, oy);
    // The saved state brings back the caller's clip region once the text is out.
    const int32_t saved = c.SaveDC();
    c.IntersectClipRect(TRect{X, Y, X + W, Y + H});
    c.TextOut(static_cast<int32_t>(Round(X + box.cx / 2 - ox)),
              static_cast<int32_t>(Round(Y + box.cy / 2 - oy)), Text);
    c.RestoreDC(saved);
    return TGPStatus::Ok;
}

// ---------------------------------------------------------------------------
// Public text operations.

TGPStatus TRSCanvas::DrawText(const std::string& Text, const TRect& BoundingRect) {
    // Right and Bottom belong to the rectangle here: Left 10 and Right 19 make a width of 10. The
    // other boxed forms count the same way.
    const int32_t w = BoundingRect.Right - BoundingRect.Left + 1;
    const int32_t h = BoundingRect.Bottom - BoundingRect.Top + 1;
    TSize size;
    fTextStatus = fLastStatus =
        fUseGDIPlus ? InternalDrawText(Text, BoundingRect.Left, BoundingRect.Top, w, h, false, size)
                    : GDIDrawText(Text, BoundingRect.Left, BoundingRect.Top, w, h, 0, true);
    return fTextStatus;
}

// The turned text is placed with its bounding box at the top-left corner of the rectangle, whereas
// the form that takes a point turns the text about that point.
TGPStatus TRSCanvas::DrawText(const std::string& Text, const TRect& BoundingRect, int32_t Angle) {
    const int32_t w = BoundingRect.Right - BoundingRect.Left + 1;
    const int32_t h = BoundingRect.Bottom - BoundingRect.Top + 1;
    fTextStatus = fLastStatus =
        fUseGDIPlus ? DrawRotatedText(Text, BoundingRect.Left, BoundingRect.Top, w, h, Angle)
                    : GDIDrawText(Text, BoundingRect.Left, BoundingRect.Top, w, h, Angle, true);
    return fTextStatus;
}

TGPStatus TRSCanvas::DrawText(const std::string& Text, int32_t X, int32_t Y, int32_t Angle) {
    if (!fUseGDIPlus)
        return fTextStatus = fLastStatus = GDIDrawText(Text, X, Y, 0, 0, Angle, false);

    // Stays 0 x 0, meaning no limit, unless a gradient is set; only then is the text measured
    // first.
    TSize size{0, 0};
    if (fTextStyling->FillGradient != TRSGDIPlusGradient::gpgNone) {
        size = MeasureText(Text, Angle);
        // MeasureText has already recorded the failure in both status fields.
        if (fTextStatus != TGPStatus::Ok)
            return fTextStatus;
    }
    TSize drawn;
    if (Angle == 0)
        return fTextStatus = fLastStatus = InternalDrawText(Text, X, Y, size.cx, size.cy, false, drawn);

    TGPMatrix saved;
    TGPStatus s = fGraphics->GetWorldTransform(saved);
    if (s == TGPStatus::Ok) {
        // The point becomes the origin and the text starts there, so (X, Y) is the pivot and stays
        // the text's top-left corner at any angle.
        fGraphics->TranslateWorldTransform(static_cast<float>(X), static_cast<float>(Y));
        fGraphics->RotateWorldTransform(static_cast<float>(Angle));
        s = InternalDrawText(Text, 0, 0, size.cx, size.cy, false, drawn);
        // Put back even when drawing failed. If the transform could not be read, nothing was
        // changed and nothing needs restoring.
        fGraphics->SetWorldTransform(saved);
    }
    return fTextStatus = fLastStatus = s;
}

TSize TRSCanvas::MeasureText(const std::string& Text, int32_t Angle) {
    TSize size{0, 0};
    if (fUseGDIPlus) {
        // The zero box leaves the text unwrapped, so only its own line breaks add height.
        fTextStatus = fLastStatus = InternalDrawText(Text, 0, 0, 0, 0, true, size);
    } else {
        size = GDITextExtent(Text == " " ? std::string("-") : Text);
        fTextStatus = fLastStatus = TGPStatus::Ok;
    }
    // Half turns and full turns keep the size, so 0, 180 and -360 skip the calculation. After a
    // failure the size is left alone.
    if (Angle % 180 != 0 && fTextStatus == TGPStatus::Ok)
        size = RotatedSize(size.cx, size.cy, Angle);
    return size;
}

TSize TRSCanvas::MeasureText(const std::string& Text, const TRect& BoundingRect, int32_t Angle) {
    int32_t w = BoundingRect.Right - BoundingRect.Left + 1;
    int32_t h = BoundingRect.Bottom - BoundingRect.Top + 1;
    // The angle affects only the room for wrapping: w and h become the bounding box of the turned
    // rectangle. The returned size is that of the text before turning.
    if (Angle % 180 != 0)
        CalcRotatedBoundsSize(w, h, TDPoint{0, 0}, Angle, w, h);
    TSize size{0, 0};
    if (fUseGDIPlus) {
        fTextStatus = fLastStatus =
            InternalDrawText(Text, BoundingRect.Left, BoundingRect.Top, w, h, true, size);
        return size;
    }
    if (!fCanvas) {
        fTextStatus = fLastStatus = TGPStatus::WrongState;
        return size;
    }
    // At least 1 x 1, so an empty or reversed rectangle still gives DrawText a valid width to wrap
    // at.
    TRect r{0, 0, std::max(w, 1), std::max(h, 1)};
    // DT_CALCRECT paints nothing; it resizes r to the wrapped text, and the result is read from
    // there.
    fCanvas->DrawText(Text == " " ? std::string("-") : Text, r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    fTextStatus = fLastStatus = TGPStatus::Ok;
    return TSize{r.Right - r.Left, r.Bottom - r.Top};
}

void TRSCanvas::TextOut(int32_t X, int32_t Y, const std::string& Text) {
    if (fUseGDIPlus)
        DrawText(Text, X, Y, 0);
    else
        GDITextOut(X, Y, Text);
}

void TRSCanvas::TextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text) {
    if (fUseGDIPlus)
        DrawText(Text, TRect{X, Y, Rect.Right, Rect.Bottom});
    else
        GDITextRect(Rect, X, Y, Text);
}

TSize TRSCanvas::TextExtent(const std::string& Text) {
    return fUseGDIPlus ? MeasureText(Text, 0) : GDITextExtent(Text);
}

// Width and height each measure the whole text; a caller that needs both saves a pass with
// TextExtent.
int32_t TRSCanvas::TextWidth(const std::string& Text) {
    return TextExtent(Text).cx;
}

int32_t TRSCanvas::TextHeight(const std::string& Text) {
    return TextExtent(Text).cy;
}

// ---------------------------------------------------------------------------
// Class-library text calls, on every canvas.

TSize TRSCanvas::GDITextExtent(const std::string& Text) {
    fTextStatus = fLastStatus = TGPStatus::Ok;
    if (!fCanvas) {
        fTextStatus = fLastStatus = TGPStatus::WrongState;
        return TSize{0, 0};
    }
    return fCanvas->TextExtent(Text);
}

int32_t TRSCanvas::GDITextWidth(const std::string& Text) {
    return GDITextExtent(Text).cx;
}

int32_t TRSCanvas::GDITextHeight(const std::string& Text) {
    return GDITextExtent(Text).cy;
}

void TRSCanvas::GDITextOut(int32_t X, int32_t Y, const std::string& Text) {
    // Without a canvas the call only records WrongState and ends the batch.
    fTextStatus = fLastStatus = fCanvas ? TGPStatus::Ok : TGPStatus::WrongState;
    EndBatch();
    if (fCanvas)
        fCanvas->TextOut(X, Y, Text);
}

void TRSCanvas::GDITextOut2(int32_t X, int32_t Y, const std::string& Text) {
    GDITextOut(X, Y, Text);
}

void TRSCanvas::GDITextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text) {
    if (!fCanvas) {
        fTextStatus = fLastStatus = TGPStatus::WrongState;
        return;
    }
    EndBatch();
    uint32_t options = fCanvas->TextFlags() | ETO_CLIPPED;
    // A brush that is not clear fills Rect behind the text.
    if (fBrush->Style() != TBrushStyle::bsClear)
        options |= ETO_OPAQUE;
    // For right-to-left reading on a mirrored canvas the start moves by the text width plus one.
    // GDITextWidth writes the status fields too, so the result of ExtTextOut has to be stored
    // after it.
    if ((fCanvas->TextFlags() & ETO_RTLREADING) != 0 &&
        fCanvas->CanvasOrientation() == TCanvasOrientation::coRightToLeft)
        X += GDITextWidth(Text) + 1;
    fTextStatus = fLastStatus =
        fCanvas->ExtTextOut(X, Y, options, &Rect, Text) ? TGPStatus::Ok : TGPStatus::GenericError;
}

// Differs from GDITextRect in that it only clips: it fills no background, ignores the canvas text
// flags and never moves X.
void TRSCanvas::GDITextRectEx(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text) {
    if (!fCanvas) {
        fTextStatus = fLastStatus = TGPStatus::WrongState;
        return;
    }
    EndBatch();
    fTextStatus = fLastStatus =
        fCanvas->ExtTextOut(X, Y, ETO_CLIPPED, &Rect, Text) ? TGPStatus::Ok : TGPStatus::GenericError;
}

// ---------------------------------------------------------------------------
// Banner: a few lines of message text on a translucent white band.

void TRSCanvas::DrawBanner(int32_t Width, int32_t Height, const std::string& Msg, bool AtTop) {
    fTextStatus = fLastStatus = TGPStatus::Ok;
    // An empty message or an area under 10 pixels either way counts as success with nothing drawn.
    if (Msg.empty() || Width <= 9 || Height <= 9 || !fCanvas)
        return;
    EndBatch();

    // Sizes follow the width, with lower limits for small images: a width of 1920 gives a font
    // height of 29 and a margin of 6, and a width of 400 gives 12 and 3.
    const int32_t fontH = std::max<int32_t>(12, static_cast<int32_t>(Round(Width * 1.5 / 100)));
    const int32_t m = std::max<int32_t>(3, static_cast<int32_t>(Round(Width * 0.3 / 100)));
    const std::vector<std::string> lines = SplitLines(Msg);
    if (lines.empty())
        return;

    // Must precede the measuring below, which uses the canvas font. The font, brush and pen
    // settings made here remain on the canvas after the call.
    TFont& font = fCanvas->Font();
    font.SetColor(ToColor(0x0000D5));
    font.SetStyle(TFontStyles{TFontStyle::fsBold});
    font.SetHeight(fontH);
    font.SetName("Arial");

    std::vector<int32_t> widths;
    widths.reserve(lines.size());
    int32_t maxW = 0;
    // Keeps the first failure, because each later measure or draw overwrites fTextStatus. The
    // remaining lines are still attempted.
    TGPStatus failed = TGPStatus::Ok;
    for (const std::string& line : lines) {
        widths.push_back(MeasureText(line, 0).cx);
        if (fTextStatus != TGPStatus::Ok && failed == TGPStatus::Ok)
            failed = fTextStatus;
        maxW = std::max(maxW, widths.back());
    }
    const int32_t boxW = maxW + 4 * m;
    const int32_t lineStep = fontH + m;
    const int32_t totalH = static_cast<int32_t>(lines.size()) * lineStep;
    // The band reaches from top - m to top + totalH. With m = 6, a line step of 35 and two lines
    // on a height of 1080, it spans 6 to 82 at the top, or 998 to 1074 at the bottom.
    const int32_t top = AtTop ? 2 * m : Height - totalH - m;

    fBrush->SetStyle(TBrushStyle::bsSolid);
    fBrush->SetColor(ToColor(0xFFFFFF));
    fBrush->SetTransparency(172);
    fPen->SetStyle(TPenStyle::psClear);
    // Band and lines are centred and then moved right by the same 2 * m, so they stay aligned; the
    // widest line has 2 * m of space on either side.
    const int32_t left = 2 * m + (Width - boxW) / 2;
    FillRect(TRect{left, top - m, left + boxW, top + totalH});

    for (size_t i = 0; i < lines.size(); ++i) {
        DrawText(lines[i], (Width - widths[i]) / 2 + 2 * m, top + static_cast<int32_t>(i) * lineStep, 0);
        if (fTextStatus != TGPStatus::Ok && failed == TGPStatus::Ok)
            failed = fTextStatus;
    }
    // Written last, so that a successful final line does not hide an earlier failure.
    fTextStatus = fLastStatus = failed;
}

} // namespace rs
