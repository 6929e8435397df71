// Picker entries, tiling and image lists from resources (see rsxcanvasutils_pickers.h).
#include "rsxcanvasutils_pickers.h"

#include <algorithm>
#include <memory>

#include "controls.h"
#include "graphics.h"
#include "imglist.h"
#include "rsformats.h"
#include "rsgdiplus.h"
#include "rsioparams.h"
#include "rsmsgwords.h"
#include "rspng.h"
#include "rsresample.h"
#include "rsresources.h"
#include "rssettings.h"
#include "rsutils.h"
#include "rsutils_gui.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// The function-local static is built on first use, so SetImageListColorAdjust can run before
// anything else here has. It starts as an empty std::function, which tests false until a function
// is installed.
TRSImageListColorAdjust& ColorAdjust() {
    static TRSImageListColorAdjust f;
    return f;
}

// The preview square and the caption's left edge of an entry.
struct TEntryLayout {
    // W and H are the entry's size; s is the side of the square and sx, sy its top-left corner in
    // canvas coordinates. The caption's x is not stored: callers use Left + s + 8, which leaves 5
    // units after the square.
    int32_t W, H, s, sx, sy;
};

TEntryLayout Layout(const TRect& Rect) {
    TEntryLayout l;
    l.W = Rect.Right - Rect.Left;
    l.H = Rect.Bottom - Rect.Top;
    // The clamp to 0 matters for entries under 6 units wide or high; callers test s > 0 before
    // drawing a preview. An entry of 100 x 22 gives s = min(94, 16) = 16 and sy = Top + 3.
    l.s = std::max(0, std::min(l.W - 6, l.H - 6));
    l.sx = Rect.Left + 3;
    l.sy = Rect.Top + (l.H - l.s) / 2;
    return l;
}

// Caption at X, vertically centred, without background, grey when disabled; the font colour
// comes back afterwards.
void DrawCaption(TCanvas& Canvas, const TRect& Rect, int32_t X, const std::string& Text, bool Enabled) {
    if (Text.empty())
        return;
    TFont& font = Canvas.Font();
    const TColor saved = font.Color();
    const TBrushStyle savedStyle = Canvas.Brush().Style();
    if (!Enabled)
        font.SetColor(clGrayText);
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    // Text 13 high in an entry 22 high starts 4 below Top. Text higher than the entry gets a
    // negative offset and sticks out at both ends.
    Canvas.TextOut(X, Rect.Top + (Rect.Bottom - Rect.Top - Canvas.TextHeight(Text)) / 2, Text);
    Canvas.Brush().SetStyle(savedStyle);
    font.SetColor(saved);
}

} // namespace

// ---------------------------------------------------------------------------
// Entries

void DrawShapeListItem(TCanvas& Canvas, const TRect& Rect, bool Enabled, TRSShape Shape, TColor FillColor,
                       bool ShowText) {
    Canvas.FillRect(Rect);
    const TEntryLayout l = Layout(Rect);
    // Drawing and naming of shapes come through installable hooks. Each is tested on its own, so
    // without them the entry is still filled, only without preview or caption.
    const auto& hooks = ShapeCatalogueHooks();
    if (hooks.DrawShapeGDI && l.s > 0) {
        // The hook draws on the caller's canvas and may change its brush, so the colour is put
        // back for whatever is filled next.
        const TColor brush = Canvas.Brush().Color();
        hooks.DrawShapeGDI(Canvas, Shape, l.sx, l.sy, l.s, l.s, 2, clNone, 0,
                           Enabled ? FillColor : clGrayText, 0, 0);
        Canvas.Brush().SetColor(brush);
    }
    if (ShowText && hooks.GetShapeName)
        DrawCaption(Canvas, Rect, Rect.Left + l.s + 8, hooks.GetShapeName(Shape), Enabled);
}

void DrawGradientListItem(TCanvas& Canvas, const TRect& Rect, bool Enabled, TRSGDIPlusGradient Gradient,
                          TColor StartColor, TColor EndColor, const std::string& Text) {
    Canvas.FillRect(Rect);
    const TEntryLayout l = Layout(Rect);
    // Replacing both colours up front covers gpgNone as well: it uses StartColor alone and so
    // becomes plain grey.
    if (!Enabled) {
        StartColor = clGrayText;
        EndColor = clSilver;
    }
    if (l.s > 0) {
        TBitmap preview(l.s, l.s, TPixelFormat::pf24bit);
        {
            // The inner scope destroys this wrapper before preview is copied to Canvas, so nothing
            // still holds the bitmap's canvas by then.
            TRSCanvas c(preview.Canvas(), true);
            // The area reaches one unit past the bitmap on every side: for s = 16 it runs from -1
            // to 17, so the border pixels lie inside the fill.
            const TRect all{-1, -1, l.s + 1, l.s + 1};
            // A flat fill is a gradient between two equal colours; the direction passed then makes
            // no difference.
            if (Gradient == TRSGDIPlusGradient::gpgNone)
                c.GradientFillRect(all, StartColor, StartColor, TRSGDIPlusGradient::gpgHorizontal);
            else
                c.GradientFillRect(all, StartColor, EndColor, Gradient);
        }
        Canvas.Draw(l.sx, l.sy, preview);
    }
    DrawCaption(Canvas, Rect, Rect.Left + l.s + 8, Text, Enabled);
}

std::string LineEndShapeCaption(TRSLineEndShape Kind) {
    using W = TMsgLanguageWords;
    // There is no default case, so a compiler can warn when an enumerator is added. A value
    // outside the enumeration falls through to the empty string, for which DrawCaption draws
    // nothing.
    switch (Kind) {
    case TRSLineEndShape::rsesNone:
        return GetMsgWord(W::RSMsg_None);
    case TRSLineEndShape::rsesArrow:
        return GetMsgWord(W::RSMsg_Arrow);
    case TRSLineEndShape::rsesCircle:
        return GetMsgWord(W::RSMsg_Circle);
    case TRSLineEndShape::rsesDiamond:
        return GetMsgWord(W::RSMsg_Diamond);
    case TRSLineEndShape::rsesArrow2:
        return GetMsgWord(W::RSMsg_Arrow) + " 2";
    case TRSLineEndShape::rsesReverseArrow:
        return GetMsgWord(W::RSMsg_ReverseArrow);
    case TRSLineEndShape::rsesBar:
        return GetMsgWord(W::RSMsg_Bar);
    case TRSLineEndShape::rsesDot:
        return GetMsgWord(W::RSMsg_Dot);
    }
    return {};
}

void DrawLineEndShapeItem(TCanvas& Canvas, const TRect& Rect, bool Enabled, TRSLineEndShape Kind,
                          TColor LineColor, TColor FillColor, bool ShowText, bool AtEnd) {
    Canvas.FillRect(Rect);
    const int32_t W = Rect.Right - Rect.Left, H = Rect.Bottom - Rect.Top;
    // With a caption, a is the width set aside for the sample. An entry of 120 x 20 gives a =
    // min(40, 110) = 40: the line runs from Left + 6 to Left + 36 and the caption starts at Left +
    // 44.
    const int32_t a = std::min(2 * H, W - 10);
    const int32_t y = Rect.Top + H / 2;
    int32_t x1 = Rect.Left + 6;
    int32_t x2 = ShowText ? Rect.Left + a - 4 : Rect.Right - 6;
    // The end shape belongs to the x2 end, so swapping the ends moves it to the left without a
    // second drawing path.
    if (!AtEnd)
        std::swap(x1, x2);
    // For these two shapes the line end moves back towards x1 by a quarter of a, whichever way the
    // line runs. With a = 40, an x2 of Left + 36 becomes Left + 26; swapped, Left + 6 becomes Left
    // + 16.
    if (Kind == TRSLineEndShape::rsesCircle || Kind == TRSLineEndShape::rsesDiamond)
        x2 += x2 > x1 ? -a / 4 : a / 4;
    {
        // Read before the wrapper below recolours the brush, and written back through that wrapper
        // while it still exists.
        const TColor brush = Canvas.Brush().Color();
        TRSCanvas c(&Canvas, true);
        c.Pen().SetStyle(TPenStyle::psSolid);
        c.Pen().SetWidth(1);
        c.Pen().SetColor(Enabled ? LineColor : clGrayText);
        c.Pen().SetTransparency(255);
        c.Brush().SetStyle(TBrushStyle::bsSolid);
        c.Brush().SetColor(Enabled ? FillColor : clGrayText);
        c.Brush().SetTransparency(255);
        c.SetSmoothingMode(TRSCanvasSmoothingMode::rssmAntialias);
        c.DrawLine(x1, y, x2, y);
        TRSEndShapeDrawInfo info;
        // The shape goes on after the line and so covers its end. Its size argument follows the
        // entry height: a = 40 gives 18. Nothing here reads info afterwards.
        DrawLineEndShape(c, x1, y, x2, y, Kind, a / 2 - 2, 1, 1, 0, true, info);
        c.Brush().SetColor(brush);
    }
    if (ShowText)
        DrawCaption(Canvas, Rect, Rect.Left + a + 4, LineEndShapeCaption(Kind), Enabled);
}

void DrawImageListItem(TCanvas& Canvas, const TRect& Rect, bool Enabled, const std::string& Text,
                       const TCustomImageList* ImageList, int32_t ImageIndex) {
    Canvas.FillRect(Rect);
    if (ImageList && ImageIndex >= 0) {
        const TColor brush = Canvas.Brush().Color();
        const int32_t H = Rect.Bottom - Rect.Top;
        ImageList->Draw(Canvas, Rect.Left + 2, Rect.Top + (H - ImageList->Height()) / 2, ImageIndex, Enabled);
        Canvas.Brush().SetColor(brush);
        // The caption starts at the picture's width + 5, so this room ends 4 units before Right. A
        // 16-wide picture in a 120-wide entry leaves 95 for text.
        const int32_t room = Rect.Right - ImageList->Width() - Rect.Left - 9;
        // Widths are measured with the canvas's current font; DrawCaption changes only its colour,
        // so the measured width still holds when the text is drawn.
        const std::string shown = ShortenTextWithEllipsis(
            Text, TRSMTruncSide::rsmtsLeft, [&](const std::string& s) { return Canvas.TextWidth(s); }, room);
        DrawCaption(Canvas, Rect, Rect.Left + ImageList->Width() + 5, shown, Enabled);
    } else {
        DrawCaption(Canvas, Rect, Rect.Left + 4, Text, Enabled);
    }
}

// ---------------------------------------------------------------------------
// Combo boxes

void AdjustComboItemHeight(TComboBox& ComboBox) {
    if (ComboBox.Style() != TComboBoxStyle::csOwnerDrawFixed)
        return;
    try {
        // Only text metrics are needed, so one pixel is enough; its canvas takes the box's font
        // and the box itself is not drawn on.
        TBitmap probe(1, 1, TPixelFormat::pf24bit);
        probe.Canvas()->Font().Assign(ComboBox.Font());
        TTextMetric tm;
        if (!probe.Canvas()->GetTextMetrics(tm))
            return;
        // A text height of 16 with a border of 2 needs 20. Smaller heights are raised and larger
        // ones kept, so repeated calls do not make the box grow.
        const int32_t need = tm.tmHeight + 2 * GetGlobalSettings()->BorderY();
        if (ComboBox.ItemHeight() < need)
            ComboBox.SetItemHeight(need);
    } catch (const std::exception&) {
        // A box that cannot be measured keeps its height.
    }
}

void PadComboItems(TComboBox& ComboBox, int32_t Count) {
    // A Count at or below the present number, zero and negative included, adds nothing.
    while (ComboBox.ItemCount() < Count)
        ComboBox.AddItem("");
}

// ---------------------------------------------------------------------------
// Tiling

void PaintDialogBackground(TCanvas& Canvas, int32_t Width, int32_t Height) {
    const TRSRastrumGlobalSettings* g = GetGlobalSettings();
    switch (g->DialogBackgroundStyle()) {
    case TRSDialogBackgroundStyle::rsdbPaper:
    case TRSDialogBackgroundStyle::rsdbMetal: {
        TBitmap b;
        if (g->DialogBackgroundStyle() == TRSDialogBackgroundStyle::rsdbPaper)
            PaintPaperBackground(b, Width, Height);
        else
            PaintMetalBackground(b, Width, Height);
        Canvas.Draw(0, 0, b);
        break;
    }
    case TRSDialogBackgroundStyle::rsdbCustom:
        // The image may be missing or empty; TileBitmap then draws nothing and the canvas stays as
        // it was.
        TileBitmap(Canvas, Width, Height, g->DialogBackgroundImage());
        break;
    case TRSDialogBackgroundStyle::rsdbDefault:
        break;
    }
}

void TileBitmap(TCanvas& Canvas, int32_t Width, int32_t Height, TBitmap* Bitmap) {
    // The size test also protects the loops below, whose step is the picture's size: a step of 0
    // would never end.
    if (!Bitmap || Bitmap->Empty() || Bitmap->Width() <= 0 || Bitmap->Height() <= 0)
        return;
    // Tiles are not cut at the far edges. A width of 100 with 40-wide tiles draws at 0, 40 and 80,
    // the last reaching 120, so clipping is left to the canvas.
    for (int32_t y = 0; y < Height; y += Bitmap->Height())
        for (int32_t x = 0; x < Width; x += Bitmap->Width())
            Canvas.Draw(x, y, *Bitmap);
}

void TileGraphic(TCanvas& Canvas, int32_t Width, int32_t Height, TRSBitmap* Graphic) {
    if (!Graphic || Graphic->IsEmpty())
        return;
    TBitmap pic;
    // Converted once, before tiling, instead of once per tile.
    Graphic->CopyToTBitmap(&pic);
    TileBitmap(Canvas, Width, Height, &pic);
}

// ---------------------------------------------------------------------------
// Image lists

void AddBitmapToImageList(TRSBitmap& Bitmap, TCustomImageList& ImageList) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    // An empty bitmap becomes a single transparent pixel, so a picture is still passed to the
    // list.
    TBitmap pic(std::max(w, 1), std::max(h, 1), TPixelFormat::pf32bit);
    pic.SetAlphaFormat(TAlphaFormat::afDefined);
    TRSBitmap* alpha = Bitmap.IsEmpty() ? nullptr : Bitmap.AlphaChannelOpt();
    for (int32_t y = 0; y < pic.Height(); ++y) {
        uint8_t* d = pic.ScanLine(y);
        for (int32_t x = 0; x < pic.Width(); ++x, d += 4) {
            // True only when a source dimension was below 1 and got raised above; it keeps
            // GetPixels from being called on an empty bitmap.
            if (x >= w || y >= h) {
                d[0] = d[1] = d[2] = d[3] = 0;
                continue;
            }
            const TRGB c = Bitmap.GetPixels(x, y);
            // 32-bit scan lines hold blue, green, red, alpha in that order.
            d[0] = c.b;
            d[1] = c.g;
            d[2] = c.r;
            d[3] = alpha ? alpha->GetPixels_rs8(x, y) : 255;
        }
    }
    ImageList.Add(pic);
}

void SetImageListColorAdjust(TRSImageListColorAdjust Adjust) {
    // Takes effect for later fills only; pictures already in a list keep their colours. An empty
    // function turns the adjustment off again.
    ColorAdjust() = std::move(Adjust);
}

namespace {

// Reads PNG resource Name into B; false when there is none or it does not decode. The
// pictures are decoded by the PNG codec itself, so they need neither the I/O component bound
// to bitmaps nor the format registry started.
bool LoadPictureResource(TRSBitmap& B, const TRSResourceName& Name) {
    const std::unique_ptr<TRSResourceStream> stream = OpenResource(Name, RT_RCDATA);
    if (!stream)
        return false;
    TIOParams params;
    bool aborting = false;
    TProgressRec progress;
    // The reader gets a pointer to the local flag, so aborting has to outlive the read.
    progress.Aborting = &aborting;
    ReadPNGStream(*stream, B, params, progress, false);
    // Failure shows either as the abort flag or as a bitmap left empty. Exceptions are not caught
    // here and reach the caller.
    return !aborting && !B.IsEmpty();
}

// Reads picture Id at the list size: its form drawn for that size when there is one; when
// resampling up from the native size, the form drawn at one and a half times the native size
// when there is one (less blur than enlarging the small one); else the picture under its
// number. None readable gives a transparent picture.
void LoadListPicture(TRSBitmap& B, int32_t Id, int32_t SourceSize, int32_t ListSize, bool Resample) {
    // With Id 2005, SourceSize 24 and ListSize 48, the names tried are "2005@48", "2005@36" and
    // then number 2005. At the native size the sized form is skipped.
    bool ok = ListSize != SourceSize && LoadPictureResource(B, SizedPictureResourceName(Id, ListSize));
    if (!ok && Resample && ListSize > SourceSize)
        ok = LoadPictureResource(B, SizedPictureResourceName(Id, SourceSize * 3 / 2));
    if (!ok)
        ok = LoadPictureResource(B, Id);
    if (!ok) {
        B.Allocate(ListSize, ListSize, TRSPixelFormat::rs24RGB);
        // White colour under zero alpha: the picture is invisible but has the list's size like the
        // others.
        B.Fill(255.0);
        B.AlphaChannel()->Fill(0.0);
        return;
    }
    // A form that already fits is returned untouched, which spares it the blur of resampling.
    if (B.Width() == ListSize && B.Height() == ListSize)
        return;
    if (Resample)
        ResampleBitmapInPlace(B, TResampleFilter::rfFastLinear, ListSize, ListSize);
    else
        B.Resize(ListSize, ListSize, 255.0, 0, TRSHAlign::rshCenter, TRSVAlign::rsvCenter);
}

} // namespace

std::string SizedPictureResourceName(int32_t Id, int32_t Size) {
    return std::to_string(Id) + "@" + std::to_string(Size);
}

void FillImageListFromResources(int32_t FirstID, int32_t LastID, int32_t SourceSize,
                                TCustomImageList& ImageList, int32_t ListSize, int32_t Adjust,
                                const TRSAddButtonImageEvent& Callback, bool Resample) {
    if (ListSize < 1)
        ListSize = SourceSize;
    ImageList.Clear();
    ImageList.SetSize(ListSize, ListSize);
    ImageList.SetColorDepth(TColorDepth::cd32Bit);
    const TRSImageListColorAdjust& adjust = ColorAdjust();
    // The hue restarts with each call, so the same range of ids gets the same colours every time.
    int32_t hue = -160;
    for (int32_t id = FirstID; id <= LastID; ++id) {
        auto owned = std::make_unique<TRSBitmap>();
        LoadListPicture(*owned, id, SourceSize, ListSize, Resample);
        // Without an installed function Adjust is ignored altogether, whatever its value.
        if (adjust) {
            switch (Adjust) {
            case 0:
                break;
            case -999:
                adjust(*owned, 0, -100, -5);
                break;
            case -998:
                adjust(*owned, 0, -100, -20);
                break;
            case -990:
                adjust(*owned, 0, -100, 10);
                break;
            case -997:
                adjust(*owned, hue, 0, 0);
                // Subtracting 333 is adding 27 and taking off a full turn of 360. The thirteenth
                // picture gets 164; 191 would pass 180, so the fourteenth gets -169.
                hue = hue + 27 > 180 ? hue - 333 : hue + 27;
                break;
            default:
                adjust(*owned, Adjust, 0, 0);
                break;
            }
        }
        // The callbacks work on this plain pointer and may redirect or clear it, while owned still
        // frees the original at the end of the pass. A replacement is not deleted here and has to
        // live until it has been added.
        TRSBitmap* pic = owned.get();
        if (Callback)
            Callback(ImageList.Owner(), id, pic);
        // Runs second, so it sees what Callback left, and is skipped when Callback cleared the
        // picture.
        if (const auto& hook = GetGlobalSettings()->OnAddToolbarButtonImage; hook && pic)
            hook(ImageList.Owner(), id, pic);
        // A cleared picture adds no entry, so the indices of all later ids move down by one.
        if (pic)
            AddBitmapToImageList(*pic, ImageList);
    }
}

} // namespace rs
