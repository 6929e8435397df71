/*
 * Paints small decorations straight onto a canvas (bevels, text boxes, hints, shadows and shading
 * around a rectangle) and runs the modal dialogs for colours, fonts, files and palettes. The
 * painting routines set the pen, brush or font they need and mostly leave them changed, so callers
 * cannot count on the old canvas state. Shadow code writes 24-bit bitmap rows directly where it
 * can. Screen positions for the colour and font dialogs travel as one packed number in the
 * dialog's Tag, with 0 meaning no position, and are applied when the dialog shows. The palette
 * dialog instead draws itself in a painted window, whose mouse events choose the colour that ends
 * the modal loop.
 */
#include "rsdrawhelpers.h"

#include <sys/stat.h>

#include <exception>
#include <mutex>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "classes.h"
#include "controls.h"
#include "dialogs.h"
#include "forms.h"
#include "graphics.h"
#include "painteddialog.h"
#include "rsblur.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsxbitmaps.h"
#include "syscolors.h"
#include "sysutils.h"

namespace rs {

// ---------------------------------------------------------------------------
// Drawing

void DrawBevel(TCanvas& Canvas, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, TColor TopLeftColor,
               TColor BottomRightColor) {
    // Every pen property that affects the lines is set here, so whatever pen the caller left does
    // not matter. The pen stays changed afterwards.
    TPen& pen = Canvas.Pen();
    pen.SetMode(TPenMode::pmCopy);
    pen.SetStyle(TPenStyle::psSolid);
    pen.SetWidth(1);
    pen.SetColor(TopLeftColor);
    Canvas.MoveTo(Left, Bottom);
    Canvas.LineTo(Left, Top);
    Canvas.LineTo(Right, Top);
    pen.SetColor(BottomRightColor);
    // Starting again at the bottom-left corner gives that pixel the second colour.
    Canvas.MoveTo(Left, Bottom);
    Canvas.LineTo(Right, Bottom);
    // A line leaves out its end point, so it runs one pixel past the corner to colour (Right, Top)
    // as well.
    Canvas.LineTo(Right, Top - 1);
}

void DrawTextBoxSaveUnder(TCanvas& Canvas, int32_t& X, int32_t& Y, const std::string& Text, const TFont& Font,
                          const TBrush& Brush, TBitmap& SaveBitmap, int32_t AreaWidth, int32_t AreaHeight,
                          TColor TopLeftColor, TColor BottomRightColor) {
    // The font must be set before the text is measured, or the box would be sized for another
    // font.
    Canvas.SetFont(Font);
    Canvas.SetBrush(Brush);
    const TSize ext = Canvas.TextExtent(Text);
    // The 12 extra pixels are 6 of offset before the box plus 3 of padding on either side of the
    // text. A text of 100 x 14 saves 112 x 26 pixels and fills a box of 106 x 20.
    const int32_t w = ext.cx + 12;
    const int32_t h = ext.cy + 12;
    // X and Y are changed for the caller too, since they tell where SaveBitmap's pixels belong.
    // The upper limit is applied last, so in an area narrower than the box X becomes negative:
    // width 50 with w = 112 gives -63.
    X = std::min(std::max(X, 0), AreaWidth - w - 1);
    Y = std::min(std::max(Y, 0), AreaHeight - h - 1);

    SaveBitmap.SetPixelFormat(TPixelFormat::pf24bit);
    SaveBitmap.SetSize(w, h);
    SaveBitmap.Canvas()->SetCopyMode(cmSrcCopy);
    // Has to happen before anything is painted, otherwise the saved area would already contain the
    // box.
    SaveBitmap.Canvas()->CopyRect(TRect{0, 0, w, h}, Canvas, TRect{X, Y, X + w, Y + h});

    Canvas.FillRect(TRect{X + 6, Y + 6, X + w, Y + h});
    // The bevel's corners are inclusive while FillRect's right and bottom are exclusive, hence the
    // 1 less.
    DrawBevel(Canvas, X + 6, Y + 6, X + w - 1, Y + h - 1, TopLeftColor, BottomRightColor);
    Canvas.TextOut(X + 9, Y + 9, Text);
}

void DrawHintBox(const TFont& Font, TCanvas& Canvas, int32_t X, int32_t Y, const std::string& Caption,
                 const std::string& WidthText, bool Centered) {
    Canvas.SetFont(Font);
    const int32_t captionW = Canvas.TextWidth(Caption);
    // The box takes the wider of the two texts, so a caller can pass a fixed WidthText to keep the
    // box from changing size as Caption changes. The 16 leaves at least 8 pixels on each side of
    // the caption.
    const int32_t w = std::max(captionW, Canvas.TextWidth(WidthText)) + 16;
    const int32_t h = Canvas.TextHeight(Caption);
    // The extra 6 cancels the offset of the box below: X = 200 with w = 100 becomes 144, and the
    // box runs from 150 to 250, centred on 200.
    if (Centered)
        X -= w / 2 + 6;
    // Clamped after centring, and only at the left and top; a box may still run past the right or
    // bottom edge.
    X = std::max(X, 0);
    Y = std::max(Y, 0);

    const TRSHintStyle& style = *GetGlobalSettings()->HintStyle();
    const TRect box{X + 6, Y + 6, X + 6 + w, Y + 12 + h};
    // Values below 255 are painted through a TRSCanvas, whose brush takes a transparency. It is
    // destroyed at the end of this block, before the caption is drawn on Canvas itself.
    if (style.Transparency() < 255) {
        TRSCanvas rc(&Canvas, false, true);
        rc.Brush().SetStyle(TBrushStyle::bsSolid);
        rc.Brush().SetColor(style.FillColor());
        rc.Brush().SetTransparency(std::clamp(style.Transparency(), 0, 255));
        rc.Pen().SetStyle(TPenStyle::psSolid);
        rc.Pen().SetColor(style.BorderColor());
        rc.Pen().SetWidth(1);
        rc.Rectangle(box);
    } else {
        Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        Canvas.Brush().SetColor(style.FillColor());
        Canvas.Pen().SetStyle(TPenStyle::psSolid);
        Canvas.Pen().SetMode(TPenMode::pmCopy);
        Canvas.Pen().SetWidth(1);
        Canvas.Pen().SetColor(style.BorderColor());
        Canvas.Rectangle(box);
    }
    // A clear brush and a transparent background keep the text from painting over the box. Only
    // the background mode is put back afterwards.
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    const TBackgroundMode bk = Canvas.SetBkMode(TBackgroundMode::TRANSPARENT);
    // Centres the caption within w, which matters when WidthText is the wider text.
    Canvas.TextOut(X + 6 + (w - captionW) / 2, Y + 9, Caption);
    Canvas.SetBkMode(bk);
}

void DrawHintBox(TWinControl* View, TCanvas& Canvas, int32_t X, int32_t Y, const std::string& Caption,
                 const std::string& WidthText, bool Centered) {
    // Only looks up the font for View; the overload above does the drawing.
    DrawHintBox(GetDialogFont(View), Canvas, X, Y, Caption, WidthText, Centered);
}

namespace {

// Reads and writes shadow pixels: in Bitmap's rows when it is a 24-bit bitmap holding the
// pixel, else through the canvas.
class TShadowPixels {
  public:
    // A bitmap of another pixel format is dropped here, so Row gives nullptr and all access goes
    // through the canvas.
    TShadowPixels(TCanvas& Canvas, TBitmap* Bitmap)
        : fCanvas(Canvas),
          fBitmap(Bitmap && Bitmap->PixelFormat() == TPixelFormat::pf24bit ? Bitmap : nullptr) {}

    // Multiplies red, green and blue by Q (truncated).
    void Darken(int32_t X, int32_t Y, double Q) {
        // Q should lie between 0 and 1; a larger factor could push a channel past the range of a
        // byte. All three channels get the same factor, so their order in the row does not matter.
        if (uint8_t* p = Row(X, Y)) {
            for (int i = 0; i < 3; ++i)
                p[i] = static_cast<uint8_t>(Trunc(p[i] * Q));
            return;
        }
        const TColor c = fCanvas.Pixels(X, Y);
        if (static_cast<int32_t>(c) == -1)
            return; // outside the bitmap or the clip
        // System colours are resolved to real channel values first, because their raw numbers hold
        // no red, green and blue to scale.
        const uint32_t v = static_cast<uint32_t>(ColorToRGB(c));
        const auto ch = [&](int shift) { return static_cast<uint8_t>(Trunc(((v >> shift) & 0xFF) * Q)); };
        fCanvas.SetPixels(X, Y, RGB(ch(0), ch(8), ch(16)));
    }

    void SetGrey(int32_t X, int32_t Y, uint8_t G) {
        if (uint8_t* p = Row(X, Y)) {
            p[0] = p[1] = p[2] = G;
            return;
        }
        fCanvas.SetPixels(X, Y, RGB(G, G, G));
    }

  private:
    uint8_t* Row(int32_t X, int32_t Y) {
        // The range check lets callers pass strip coordinates that reach beyond the bitmap; such
        // pixels fall through to the canvas.
        if (!fBitmap || X < 0 || Y < 0 || X >= fBitmap->Width() || Y >= fBitmap->Height())
            return nullptr;
        return fBitmap->ScanLine(Y) + static_cast<size_t>(X) * 3;
    }
    // Both are borrowed, so this object must not outlive the canvas or the bitmap.
    TCanvas& fCanvas;
    TBitmap* fBitmap;
};

// Maps exponent 1 to 255 (white) and falls off exponentially below it: 0 gives 93 and -2 gives 12.
// The clamp holds larger exponents at 255.
uint8_t GreyLevel(double Exponent) {
    return static_cast<uint8_t>(std::clamp<int64_t>(Trunc(std::exp(Exponent) / M_E * 255.0), 0, 255));
}

// One strip, described along its band: Across = the band's thickness (W or H), Along =
// the strip's length; Put (a, b, ...) addresses the pixel at offset a across the band and
// b along it.
template <typename PixelAt>
void ShadowStrip(TShadowPixels& px, int32_t Across, int32_t AlongFirst, int32_t AlongLastBase,
                 bool RightStrip, uint8_t Style, PixelAt At) {
    if (Across <= 0)
        return;
    // Style 2 darkens what is already there, most strongly at the edge f = 0. With Across = 6, hh
    // runs from 3 down to 0.5, so q rises from about 0.20 to about 0.87.
    if (Style == 2) {
        const double third = Across / 3.0;
        for (int32_t f = 0; f < Across; ++f) {
            const double hh = (Across - f) / third;
            const double q = std::exp(-0.1 - hh * hh / 6.0);
            // Each step outward makes the line one pixel longer, which slants the far end of the
            // strip. A base of 95 with Across = 6 ends at 95 for f = 0 and at 100 for f = 5.
            const int32_t last = AlongLastBase + f;
            for (int32_t b = AlongFirst; b <= last; ++b) {
                const TPoint p = At(f, b);
                px.Darken(p.X, p.Y, q);
            }
        }
    } else if (Style == 3) {
        const int32_t along = AlongLastBase - AlongFirst + 1;
        // Also keeps the divisions by L below from dividing by zero.
        if (along <= 0)
            return;
        const int32_t L = along;
        for (int32_t i = 0; i < along; ++i) {
            // Fades along the strip from 255 at its start towards about 12 at its far end; with L
            // = 10 the last value, i = 9, is 17.
            const uint8_t g = GreyLevel(static_cast<double>(L - 3 * i) / L);
            // Cuts the far corner diagonally. With L = 20 and Across = 5, rows up to i = 16 start
            // at 0, and i = 19 starts at 3, leaving only the two outer pixels.
            const int32_t start = i > L - Across + 1 ? i - (L - Across + 1) : 0;
            for (int32_t j = start; j < Across; ++j) {
                const TPoint p = At(j, AlongFirst + i);
                // The lighter of the two fades wins, so the shadow melts away at its start as well
                // as at its outer edge. Style 3 replaces the pixels with grey instead of darkening
                // them.
                px.SetGrey(p.X, p.Y, std::max(GreyLevel(static_cast<double>(j) / Across), g));
            }
        }
    }
    (void)RightStrip;
}

} // namespace

void DrawShadowStripRight(TCanvas& Canvas, TBitmap* Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                          uint8_t Style) {
    // X1 and X2 are both part of the strip, hence the 1. The strip starts w pixels below Y1, so
    // that the shadow looks shifted from the object casting it.
    const int32_t w = X2 - X1 + 1;
    if (w <= 0)
        return;
    // Style 1 is a flat fill with whatever brush the canvas has at present. Styles other than 1, 2
    // and 3 draw nothing.
    if (Style == 1) {
        Canvas.FillRect(TRect{X1, Y1 + w, X2, Y2 + 1});
        return;
    }
    TShadowPixels px(Canvas, Bitmap);
    if (Style == 2)
        ShadowStrip(px, w, Y1 + w, Y2 - w + 3, true, Style, [&](int32_t a, int32_t b) {
            // For the right strip, across is the horizontal direction and along the vertical one.
            return TPoint{X1 + a, b};
        });
    else if (Style == 3)
        ShadowStrip(px, w, Y1 + w, Y2, true, Style, [&](int32_t a, int32_t b) { return TPoint{X1 + a, b}; });
}

void DrawShadowStripBottom(TCanvas& Canvas, TBitmap* Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                           uint8_t Style) {
    // Same scheme as the right strip with the axes exchanged: the thickness is vertical and the
    // strip starts h pixels to the right of X1.
    const int32_t h = Y2 - Y1 + 1;
    if (h <= 0)
        return;
    if (Style == 1) {
        Canvas.FillRect(TRect{X1 + h, Y1, X2 + 1, Y2});
        return;
    }
    TShadowPixels px(Canvas, Bitmap);
    if (Style == 2)
        ShadowStrip(px, h, X1 + h, X2 - h + 1, false, Style, [&](int32_t a, int32_t b) {
            // Here the position along the strip is X and the position across it is Y.
            return TPoint{b, Y1 + a};
        });
    else if (Style == 3)
        ShadowStrip(px, h, X1 + h, X2, false, Style, [&](int32_t a, int32_t b) { return TPoint{b, Y1 + a}; });
}

// ---------------------------------------------------------------------------
// Shading around a rectangle

void ShadeOutsideRect(TCanvas& Canvas, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t Left, int32_t Top,
                      int32_t Right, int32_t Bottom) {
    if (Left >= Right || Top >= Bottom)
        return;
    // In 64 bits: the band edges (X + W + 1, Left + 2 ...) never wrap.
    const int64_t oL = X, oT = Y, oR = int64_t{X} + W + 1, oB = int64_t{Y} + H + 1;
    // For a rectangle at least 2 pixels wide the bands do not overlap, so no pixel is blended
    // twice. An area from 0 to 100 each way with the rectangle 20, 30, 60, 70 gives left 0 to 22,
    // right 60 to 100, and between x = 22 and 60 the rows 0 to 32 and 71 to 100.
    const int64_t bands[4][4] = {
        {oL, oT, int64_t{Left} + 2, oB},                     // left
        {Right, oT, oR, oB},                                 // right
        {int64_t{Left} + 2, oT, Right, int64_t{Top} + 2},    // top
        {int64_t{Left} + 2, int64_t{Bottom} + 1, Right, oB}, // bottom
    };
    std::unique_ptr<TRSCanvas> rc;
    for (const auto& b : bands) {
        // Clips each band to the area; a band that ends up empty, as when the rectangle reaches
        // past that side, is skipped.
        const int64_t l = std::max(b[0], oL), t = std::max(b[1], oT);
        const int64_t r = std::min(b[2], oR), bt = std::min(b[3], oB);
        if (l >= r || t >= bt)
            continue;
        // Created at the first band that has something to paint and reused for the rest, so a call
        // with nothing to shade makes no TRSCanvas.
        if (!rc) {
            rc = std::make_unique<TRSCanvas>(&Canvas, false, true);
            rc->Brush().SetStyle(TBrushStyle::bsSolid);
            rc->Brush().SetColor(clBlack);
            rc->Brush().SetTransparency(150);
        }
        // The edges were computed in 64 bits and must be brought back into range before they are
        // narrowed.
        const auto clampI = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        rc->FillRect(TRect{clampI(l), clampI(t), clampI(r), clampI(bt)});
    }
}

// ---------------------------------------------------------------------------
// Blurred shadow

bool DrawBlurredShadow(TBitmap& Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    if (Bitmap.PixelFormat() != TPixelFormat::pf24bit)
        return false;
    // The mask and skip tests below rely on X1 <= X2 and Y1 <= Y2.
    OrderCorners(X1, Y1, X2, Y2);
    constexpr double kSigma = 2.5;
    // The shadow mask covers the rectangle and a 5-pixel margin (64-bit: corners may be far
    // out). Only the part over the bitmap is made, widened by the blur's reach so the blurred
    // values there are those of the whole mask: a huge rectangle costs no huge mask.
    const int64_t mx0 = int64_t(X1) - 5, my0 = int64_t(Y1) - 5; // whole mask, bitmap coordinates
    const int64_t mx1 = int64_t(X2) + 5, my1 = int64_t(Y2) + 5; // inclusive
    // The part of the shadow that falls on the bitmap, with inclusive ends. When it is empty
    // nothing is darkened, yet the result is still true.
    const int64_t left = std::max<int64_t>(mx0, 0), right = std::min<int64_t>(mx1, Bitmap.Width() - 1);
    const int64_t top = std::max<int64_t>(my0, 0), bottom = std::min<int64_t>(my1, Bitmap.Height() - 1);
    if (left <= right && top <= bottom) {
        const int64_t reach = GaussianKernel(kSigma).Radius;
        // Widens the visible part by the blur's reach but never past the whole mask. On a bitmap
        // 200 wide with X from 50 to 100, the mask covers 45 to 105, so cw is 61.
        const int64_t cx0 = std::max(left - reach, mx0), cx1 = std::min(right + reach, mx1);
        const int64_t cy0 = std::max(top - reach, my0), cy1 = std::min(bottom + reach, my1);
        const int32_t cw = static_cast<int32_t>(cx1 - cx0 + 1), ch = static_cast<int32_t>(cy1 - cy0 + 1);
        TRSBitmap mask;
        // Fails before any pixel of Bitmap has been touched.
        if (!mask.Allocate(cw, ch, TRSPixelFormat::rs8g))
            return false;
        for (int32_t y = 0; y < ch; ++y) {
            auto* row = static_cast<uint8_t*>(mask.GetScanLine(y));
            const int64_t by = cy0 + y;
            for (int32_t x = 0; x < cw; ++x) {
                const int64_t bx = cx0 + x;
                // Compared in bitmap coordinates, because the mask may begin anywhere relative to
                // the rectangle.
                row[x] = (bx >= X1 && bx <= X2 && by >= Y1 && by <= Y2) ? 255 : 0;
            }
        }
        // Turns the hard 0 and 255 edge into the soft slope that is used as shadow strength below.
        BlurGrayRect(mask, 0, 0, cw - 1, ch - 1, kSigma);
        for (int64_t y = top; y <= bottom; ++y) {
            uint8_t* row = Bitmap.ScanLine(static_cast<int32_t>(y));
            const auto* m = static_cast<const uint8_t*>(mask.GetScanLine(static_cast<int32_t>(y - cy0)));
            for (int64_t x = left; x <= right; ++x) {
                // X2 and Y2 are exclusive here although the mask includes them, so that last
                // column and row are darkened too.
                if (x >= X1 && x < X2 && y >= Y1 && y < Y2)
                    continue; // the rectangle itself
                // A mask value of 0 leaves the pixel as it was and 255 makes it black; 51 gives a
                // factor of 0.8, turning 99 into 79.
                const double f = 1.0 - m[x - cx0] / 255.0;
                uint8_t* p = row + static_cast<size_t>(x) * 3;
                for (int i = 0; i < 3; ++i)
                    p[i] = static_cast<uint8_t>(Trunc(p[i] * f));
            }
        }
    }
    Bitmap.Modified();
    return true;
}

// ---------------------------------------------------------------------------
// Standard dialogs

namespace {

// Moves the dialog's window to the packed position in its Tag, as it is shown. Placement
// is a nicety: anything that goes wrong leaves the dialog where the system put it.
void PlaceFromTag(TCommonDialog& Dialog) {
    // The handler refers to the dialog that holds it and must be installed before Execute, since
    // it runs when the window appears.
    Dialog.OnShow = [&Dialog](TObject*) {
        try {
            if (Dialog.Tag() == 0 || !Dialog.Window())
                return;
            int32_t x = 0, y = 0;
            UnpackScreenPos(static_cast<int32_t>(Dialog.Tag()), x, y);
            PlaceWindowOnMonitor(*Dialog.Window(), x, y);
        } catch (...) {
        }
    };
}

std::vector<std::string> SplitCRLF(const std::string& Text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : Text) {
        // Either character ends a line and empty pieces are dropped, so a CR LF pair splits only
        // once and blank lines vanish.
        if (c == '\r' || c == '\n') {
            if (!cur.empty())
                lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Keeps a last line that has no line break after it.
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

std::string JoinCRLF(const TStrings& Lines) {
    std::string out;
    for (int32_t i = 0; i < Lines.Count(); ++i) {
        // Breaks go only between lines, not after the last one; SplitCRLF gives the same list back
        // as long as no line is empty or contains a break.
        if (i > 0)
            out += "\r\n";
        out += Lines.Strings(i);
    }
    return out;
}

} // namespace

int32_t PopupPosBelowControl(TComponent* Control) {
    auto* c = dynamic_cast<TControl*>(Control);
    // A null pointer or a component that is not a control fails the cast and gives 0, the value
    // for no position.
    if (!c)
        return 0;
    const TPoint p = c->ClientOrigin();
    // The point is the control's client origin moved down by its full height, in screen
    // coordinates.
    return PackScreenPos(p.X, p.Y + c->Height());
}

bool ExecuteColorDialog(TColor& Color, int32_t X, int32_t Y) {
    TColorDialog dlg;
    dlg.SetColor(Color);
    // The user's custom colours live in the global settings as one text, a line per colour, and
    // are loaded into each new dialog.
    for (const std::string& line : SplitCRLF(GetGlobalSettings()->ColorDialogCustomColors()))
        dlg.CustomColors().Add(line);
    // The pair (0, 0) means that the caller has no wish about the place, so the Tag is left alone.
    if (X != 0 || Y != 0)
        dlg.SetTag(PackScreenPos(X, Y));
    PlaceFromTag(dlg);
    const bool ok = dlg.Execute();
    if (ok)
        Color = dlg.Color();
    // Stored after a cancel as well, so colours mixed in the dialog are not lost; an empty list
    // does not erase the stored ones.
    if (dlg.CustomColors().Count() > 0)
        GetGlobalSettings()->SetColorDialogCustomColors(JoinCRLF(dlg.CustomColors()));
    return ok;
}

bool ExecuteColorDialogBelowControl(TColor& Color, TComponent* Control) {
    int32_t x = 0, y = 0;
    UnpackScreenPos(PopupPosBelowControl(Control), x, y);
    return ExecuteColorDialog(Color, x, y);
}

bool ExecuteFontDialog(TFont& Font, int32_t X, int32_t Y) {
    TFontDialog dlg;
    dlg.SetFont(Font);
    if (X != 0 || Y != 0)
        dlg.SetTag(PackScreenPos(X, Y));
    PlaceFromTag(dlg);
    // On cancel the caller's Font is left as it was.
    if (!dlg.Execute())
        return false;
    Font.Assign(dlg.Font());
    return true;
}

namespace {

void PrepareFileDialog(TOpenDialog& Dlg, const std::string& Filter, const std::string& Title,
                       const std::string& InitialDir, const std::string& DefaultFile,
                       const TOpenOptions& Options) {
    // DefaultFile supplies both the name and the folder, and InitialDir is ignored then.
    if (!DefaultFile.empty()) {
        Dlg.SetFileName(ExtractFileName(DefaultFile));
        Dlg.SetInitialDir(ExtractFileDir(DefaultFile));
    } else {
        Dlg.SetInitialDir(InitialDir);
    }
    Dlg.SetOptions(Options);
    Dlg.SetFilter(Filter);
    // An empty title leaves the dialog's own caption in place.
    if (!Title.empty())
        Dlg.SetTitle(Title);
}

} // namespace

// Gives an empty string on cancel. Otherwise the form of the result depends on Files and on
// whether several files may be selected.
std::string ExecuteOpenDialog(const std::string& Filter, const std::string& Title,
                              const std::string& InitialDir, const std::string& DefaultFile,
                              int32_t FilterIndex, int32_t FileType, const TOpenOptions& Options,
                              TStrings* Files) {
    TOpenDialog dlg;
    PrepareFileDialog(dlg, Filter, Title, InitialDir, DefaultFile, Options);
    // A negative FileType means that the caller chooses the filter by FilterIndex; otherwise the
    // index is looked up from the type.
    dlg.SetFilterIndex(FileType < 0 ? FilterIndex : FilterIndexForFileType(Filter, FileType, false));
    if (!dlg.Execute())
        return {};
    // With a list to fill, the names go there and only the dialog's FileName is returned, even
    // when several files were selected.
    if (Files) {
        Files->Assign(dlg.Files());
        return dlg.FileName();
    }
    // Without a list, several names come back in one string, such as a.png|b.png, which the caller
    // has to split at the bars.
    if (Options.Contains(TOpenOption::ofAllowMultiSelect)) {
        std::string joined;
        for (int32_t i = 0; i < dlg.Files().Count(); ++i) {
            if (i > 0)
                joined += '|';
            joined += dlg.Files().Strings(i);
        }
        return joined;
    }
    return dlg.FileName();
}

std::string ExecuteSaveDialog(const std::string& Filter, const std::string& Title,
                              const std::string& InitialDir, const std::string& DefaultFile,
                              int32_t FilterIndex, int32_t FileType, const TOpenOptions& Options) {
    TSaveDialog dlg;
    PrepareFileDialog(dlg, Filter, Title, InitialDir, DefaultFile, Options);
    // The extension of DefaultFile decides the filter and overrides both FileType and FilterIndex.
    if (!DefaultFile.empty())
        dlg.SetFilterIndex(FilterIndexForPattern(Filter, ExtractFileExt(DefaultFile), true, false));
    else
        dlg.SetFilterIndex(FileType < 0 ? FilterIndex : FilterIndexForFileType(Filter, FileType, true));
    if (!dlg.Execute())
        return {};
    std::string name = dlg.FileName();
    // Adds an extension only when the user typed none. The filter index is read after Execute, so
    // it is the filter the user left selected that counts.
    if (ExtractFileExt(name).empty())
        name += FilterExtension(Filter, dlg.FilterIndex());
    return name;
}

// ---------------------------------------------------------------------------
// Palette dialog

TRastrumPaletteDialog::TRastrumPaletteDialog(TComponent* AOwner) : TComponent(AOwner) {
    fScale = GetDPIScale(Screen().ActiveForm());
    // Written as a negated comparison so that a NaN scale is replaced too, not just zero and
    // negative ones.
    if (!(fScale > 0))
        fScale = 1.0;
}

TRastrumPaletteDialog::~TRastrumPaletteDialog() = default;

int32_t TRastrumPaletteDialog::ClientWidth() const {
    // 528 is 32 swatches of 16 pixels plus a margin of 8 on both sides.
    return static_cast<int32_t>(Round(528 * fScale));
}
int32_t TRastrumPaletteDialog::ClientHeight() const {
    // At scale 1, eight rows of swatches end at 8 + 128 = 136, and the Cancel button begins 8
    // pixels lower, at 144.
    return static_cast<int32_t>(Round(177 * fScale));
}

TRect TRastrumPaletteDialog::CancelBounds() const {
    const int32_t w = static_cast<int32_t>(Round(75 * fScale));
    const int32_t h = static_cast<int32_t>(Round(25 * fScale));
    const int32_t gap = static_cast<int32_t>(Round(8 * fScale));
    // Anchored to the bottom-right corner; at scale 1 the button covers 445, 144 to 520, 169.
    const int32_t right = ClientWidth() - gap, bottom = ClientHeight() - gap;
    return TRect{right - w, bottom - h, right, bottom};
}

int32_t TRastrumPaletteDialog::SwatchSize() const {
    // Truncated rather than rounded so that 32 swatches stay within the scaled width: at scale 1.3
    // a swatch is 20 pixels.
    return static_cast<int32_t>(Trunc(16 * fScale));
}

void TRastrumPaletteDialog::SetPalette(const TRGB* Palette, int32_t NumCol) {
    // Only the pointer is kept, so the array must stay alive until Execute has returned.
    fPalette = Palette;
    fNumCol = std::max(NumCol, 0);
}

void TRastrumPaletteDialog::SetCustomPos(int32_t PosX, int32_t PosY) {
    if (PosX == 0 && PosY == 0)
        return;
    const TRect screen = Screen().DesktopRect();
    // A position at which the window would not fit is dropped, and the window is centred instead.
    // On a desktop 1920 wide at scale 1, PosX = 1400 would end at 1928 and is refused.
    if (PosX + ClientWidth() < screen.Width() && PosY + ClientHeight() < screen.Height()) {
        fCustomPos = true;
        fLeft = PosX;
        fTop = PosY;
    }
}

void TRastrumPaletteDialog::Paint(TCanvas& Canvas) {
    if (!fPalette)
        return;
    const int32_t c = SwatchSize();
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetMode(TPenMode::pmCopy);
    Canvas.Pen().SetWidth(1);
    Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    for (int32_t i = 0; i < fNumCol; ++i) {
        const TRGB& rgb = fPalette[i];
        const TColor color = RGB(rgb.r, rgb.g, rgb.b);
        // Swatches run in rows of 32: with c = 16, index 33 lies in the second column of the
        // second row, at 24, 24. MouseMove reverses this formula and must change with it.
        const int32_t x = 8 + (i % 32) * c, y = 8 + (i / 32) * c;
        Canvas.Brush().SetColor(color);
        // The swatch under the mouse takes precedence over the selected colour. The latter is
        // matched by value, so duplicates of it in the palette are all marked.
        if (i == fMouseCol)
            Canvas.Pen().SetColor(clBlack);
        else if (color == SelCol)
            Canvas.Pen().SetColor(ToColor(0x555555));
        else
            Canvas.Pen().SetColor(clWhite);
        Canvas.Rectangle(x, y, x + c - 1, y + c - 1);
    }
}

void TRastrumPaletteDialog::MouseMove(int32_t X, int32_t Y) {
    const int32_t c = SwatchSize();
    if (c <= 0)
        return;
    // With c = 16 the point 30, 30 gives 1 + 1 x 32 = 33.
    const int32_t index = (X - 8) / c + ((Y - 8) / c) * 32;
    // Repaints only when another swatch is reached, not on every movement. An index outside the
    // palette keeps the previous swatch current.
    if (index >= 0 && index < fNumCol && index != fMouseCol) {
        fMouseCol = index;
        if (fWindow)
            fWindow->Invalidate();
    }
}

void TRastrumPaletteDialog::Click() {
    // The click takes the swatch last recorded by MouseMove, not its own coordinates; a negative
    // index means that none has been pointed at.
    if (fMouseCol < 0 || !fPalette)
        return;
    const TRGB& rgb = fPalette[fMouseCol];
    SelCol = RGB(rgb.r, rgb.g, rgb.b);
    // Closing with mrOk ends ShowModal, which makes Execute return true.
    if (fWindow)
        fWindow->Close(TModalResult::mrOk);
}

bool TRastrumPaletteDialog::Execute() {
    // SetPalette has to be called with a palette before this.
    if (!fPalette)
        throw ERSException(SInvalidPalette());
    TPaintedDialog wnd;
    wnd.Caption = "Palette";
    wnd.ClientWidth = ClientWidth();
    wnd.ClientHeight = ClientHeight();
    wnd.CancelCaption = GetMsgWord(TMsgLanguageWords::RSMSG_CANCEL);
    wnd.CancelBounds = CancelBounds();
    TFont& dialogFont = GetDialogFont(dynamic_cast<TWinControl*>(Screen().ActiveForm()));
    wnd.ButtonFont = &dialogFont;
    wnd.Centered = !fCustomPos;
    wnd.Left = fLeft;
    wnd.Top = fTop;
    wnd.OnPaint = [this](TCanvas& c) { Paint(c); };
    wnd.OnMouseMove = [this](int32_t x, int32_t y) { MouseMove(x, y); };
    wnd.OnClick = [this](int32_t, int32_t) { Click(); };
    // Lets MouseMove and Click repaint and close the window while it is open.
    fWindow = &wnd;
    // Clears fWindow on every way out, exceptions included. Being declared after wnd, it is
    // destroyed first, so fWindow never points to a window that is gone.
    struct Reset {
        TPaintedDialog*& w;
        ~Reset() { w = nullptr; }
    } reset{fWindow};
    return wnd.ShowModal() == TModalResult::mrOk;
}

bool ExecutePaletteDialog(TColor& Color, const TRGB* Palette, int32_t NumCol, int32_t PosX, int32_t PosY) {
    TRastrumPaletteDialog dlg(nullptr);
    dlg.SetCustomPos(PosX, PosY);
    dlg.SetPalette(Palette, NumCol);
    // On cancel Color keeps its value.
    if (!dlg.Execute())
        return false;
    Color = dlg.SelCol;
    return true;
}

TWinControl* GetOwnerWindowHandle(TComponent* Component) {
    // The search begins with the component itself and climbs through its owners to the nearest
    // windowed control; a null Component gives nullptr.
    for (TComponent* c = Component; c != nullptr; c = c->Owner())
        if (auto* w = dynamic_cast<TWinControl*>(c))
            return w;
    return nullptr;
}

} // namespace rs
