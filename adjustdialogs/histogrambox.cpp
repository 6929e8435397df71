/*
 * Draws channel counts into an off-screen bitmap and lets the user mark a value or a range on top
 * of it. New data and changed display options end in DrawHistogram, which finds the full-scale
 * value, takes the room for labels and colour bar off the plot and records the plot's left edge.
 * Paint copies the bitmap and adds the selection, so moving the selection needs no new drawing.
 * The mouse code and the unit conversions measure from the recorded edge, so a drawing must come
 * before a selection is placed or read.
 */
#include "histogrambox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscolorconv.h"
#include "rsdefs.h"
#include "rsmath.h"
#include "rsutils_text.h"

namespace rs {

namespace {

using enum THistogramKindItem;
// Also the painting order: where bars of several channels share a column, the later channel covers
// the earlier one.
constexpr std::array<THistogramKindItem, 5> kChannels{hkRed, hkGreen, hkBlue, hkGray, hkHue};

uint32_t CountOf(const THistogramItem& E, THistogramKindItem Channel) {
    switch (Channel) {
    case hkRed:
        return E.R;
    case hkGreen:
        return E.G;
    case hkBlue:
        return E.B;
    case hkGray:
        return E.Gray;
    default:
        return E.Hue;
    }
}

// Spreads N entries over the hue circle: entry 64 of 256 gives 64 / 256 x 360 = 90. Truncation
// keeps the last entry below 360 (255 gives 358). N must not be 0.
TColor HueColor(size_t I, size_t N) {
    TRGB c;
    HSVToRGB(c, static_cast<int32_t>(Trunc(static_cast<double>(I) / static_cast<double>(N) * 360.0)), 99, 50);
    return RGBToColor(c);
}

// The cast works only while both enums give a channel the same number; renumbering one of them
// would request the wrong channels.
TRSHistogramContent ContentOf(THistogramKind Kind) {
    TRSHistogramContent content;
    for (THistogramKindItem k : kChannels)
        if (Kind.Contains(k))
            content.Include(static_cast<TRSHistogramItem>(static_cast<uint8_t>(k)));
    return content;
}

} // namespace

// The 1 x 1 bitmap marks a box not yet sized; the first DrawHistogram gives it the real size. No
// histogram exists yet, so this Update paints just the background.
THistogramBox::THistogramBox(TComponent* AOwner) : TRSPaintedBox(AOwner, 256, 105), fBitmap(1, 1) {
    Update();
}

// Takes the box off the component's notification list, which would otherwise keep a pointer to a
// destroyed box.
THistogramBox::~THistogramBox() {
    if (fAIEP)
        fAIEP->RemoveFreeNotification(this);
}

// Only the pointer is dropped here; the picture stays until the next Update, which then falls back
// to the last histogram.
void THistogramBox::Notification(TComponent* AComponent, TOperation Operation) {
    TRSPaintedBox::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == fAIEP)
        fAIEP = nullptr;
}

void THistogramBox::Resized() {
    fBitmap.SetSize(Width(), Height());
    Update();
}

// An attached component counts only if it has a bitmap. Its histogram is drawn without being
// stored, so LastHistogram keeps its former content, except for an empty view, where Clear
// overwrites it with zeros.
void THistogramBox::Update() {
    if (fAIEP && fAIEP->AttachedRSBitmap()) {
        auto* view = dynamic_cast<TRastrumView*>(fAIEP->AttachedRastrum());
        if (view && view->IsEmpty()) {
            Clear();
            return;
        }
        DrawHistogram(fAIEP->GetHistogram(ContentOf(fHistKind)));
        return;
    }
    DrawHistogram(fLastHistogram);
}

// Requests just the channels shown at this moment. A later change of HistogramKind redraws the
// stored counts without looking at the bitmap again, so call this again after such a change.
void THistogramBox::UpdateFromBitmap(TRSBitmap& Bitmap) {
    auto proc = TRastrumProc::CreateFromBitmap(&Bitmap);
    fLastHistogram = proc->GetHistogram(ContentOf(fHistKind));
    DrawHistogram(fLastHistogram);
}

void THistogramBox::UpdateFromHistogram(const TRSHistogram& Histogram) {
    fLastHistogram = Histogram;
    DrawHistogram(fLastHistogram);
}

// With all counts 0 the full-scale value is 0 and no bars or lines are drawn, but 256 entries
// still give the horizontal labels 0, 64, 128, 192 and 255.
void THistogramBox::Clear() {
    fLastHistogram.assign(256, THistogramItem{});
    DrawHistogram(fLastHistogram);
}

// The old component is released before the pointer changes, so registration and removal stay
// paired, also when the same component is attached again.
void THistogramBox::SetAttachedRastrumProc(TRastrumProc* Value) {
    if (fAIEP)
        fAIEP->RemoveFreeNotification(this);
    fAIEP = Value;
    if (fAIEP)
        fAIEP->FreeNotification(this);
    else
        Clear();
}

void THistogramBox::SetBackground(TColor Value) {
    fBackground = Value;
    Update();
}

// Goes through Update rather than DrawHistogram, so with an attached component the histogram is
// fetched again, as a change of channels needs.
template <typename T> void THistogramBox::Redraw(T& Field, T Value) {
    if (Value == Field)
        return;
    Field = Value;
    Update();
}

void THistogramBox::SetHistogramKind(THistogramKind Value) {
    Redraw(fHistKind, Value);
}
void THistogramBox::SetLabels(THistogramLabels Value) {
    Redraw(fLabels, Value);
}
void THistogramBox::SetTruncateLabels(bool Value) {
    Redraw(fTruncateLabels, Value);
}
void THistogramBox::SetCompBar(bool Value) {
    Redraw(fCompBar, Value);
}
void THistogramBox::SetHistogramStyle(THistogramStyle Value) {
    Redraw(fHistogramStyle, Value);
}
void THistogramBox::SetScale(THistogramScale Value) {
    Redraw(fScale, Value);
}

// The selection is painted over the bitmap in Paint, so a repaint is enough and the histogram need
// not be drawn again.
void THistogramBox::SetMouseInteract(THistogramMouseInteract Value) {
    if (Value == fMouseInteract)
        return;
    fMouseInteract = Value;
    Invalidate();
}

void THistogramBox::SetSelectionColor(TColor Value) {
    fSelectionColor = Value;
    Invalidate();
}

// Counts entries, not channels: the break makes an entry with several channels above Level count
// once.
uint32_t THistogramBox::CountAboveMax(const TRSHistogram& Hist, uint64_t Level) const {
    uint32_t n = 0;
    for (const THistogramItem& e : Hist)
        for (THistogramKindItem k : kChannels)
            if (fHistKind.Contains(k) && CountOf(e, k) > Level) {
                ++n;
                break;
            }
    return n;
}

// Peak, non-empty entries and sum are each the largest over the shown channels and may come from
// different channels. Hidden channels have no influence. Linear and logarithmic scales use the
// plain peak.
uint32_t THistogramBox::ComputeMaxValue(const TRSHistogram& Hist) const {
    uint32_t peak = 0;
    uint64_t nz = 0;
    uint64_t total = 0;
    for (THistogramKindItem k : kChannels) {
        if (!fHistKind.Contains(k))
            continue;
        uint32_t p = 0;
        uint64_t n = 0;
        uint64_t sum = 0;
        for (const THistogramItem& e : Hist) {
            const uint32_t c = CountOf(e, k);
            p = std::max(p, c);
            n += c > 0 ? 1 : 0;
            sum += c;
        }
        peak = std::max(peak, p);
        nz = std::max(nz, n);
        total = std::max(total, sum);
    }
    // The test for total also protects the division below: a sum above 0 means that nz is at least
    // 1.
    if (fScale != THistogramScale::rshsLinearClipped || total == 0)
        return peak;
    // k x total / nz in 64 bits: in 32 bits it wraps for large images (5 x 10^7 pixels at
    // k = 86) and gives a far too low level. The level reaches the peak after at most nz + 1
    // steps (peak <= total), where no entry stands above it.
    uint64_t clip = peak;
    // Example: one entry of 5000 and 99 entries of 50 give total 9950 and nz 100. For k = 3 the
    // level is 29850 / 100 = 298; one entry stands above it, so the search ends there.
    for (uint64_t k = 3;; ++k) {
        clip = std::min<uint64_t>(peak, k * total / nz);
        if (CountAboveMax(Hist, clip) < 4)
            break;
    }
    // In that example the cut is 4702 / 9950, about 47 %, and 298 is used. With a peak of 320 and
    // 99 entries of 100 the level is 306; the cut of 14 in 10220 is too small and the peak stays.
    if (static_cast<double>(peak - clip) / static_cast<double>(total) >= 0.05)
        return static_cast<uint32_t>(clip);
    return peak;
}

// Works from the outside in: W and H start as the client size, then colour bar, left labels and
// bottom labels each take their share, and what remains is the plot. The steps must keep this
// order, since each one places itself by the values left by those before.
void THistogramBox::DrawHistogram(const TRSHistogram& Hist) {
    const size_t n = Hist.size();
    if (fBitmap.Width() == 1 && fBitmap.Height() == 1)
        fBitmap.SetSize(Width(), Height());
    TCanvas& c = *fBitmap.Canvas();
    c.Pen().SetMode(TPenMode::pmCopy);
    c.Pen().SetStyle(TPenStyle::psSolid);
    c.Pen().SetWidth(1);
    c.Pen().SetColor(fBackground);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(fBackground);
    c.FillRect(TRect{0, 0, fBitmap.Width(), fBitmap.Height()});
    fMax = ComputeMaxValue(Hist);
    // The code below divides by n and uses n - 1 as an index, so it needs at least one entry.
    if (n == 0)
        return;
    const double dn = static_cast<double>(n);
    int32_t W = Width();
    int32_t H = Height();
    const int32_t fh = std::abs(fFont.Height());
    // A font height of 11 gives a bar of 13 rows; the 2 extra rows taken off H separate it from
    // what is above.
    const auto cb = static_cast<int32_t>(Trunc(fh * 1.2));
    if (fCompBar)
        H -= cb + 2;
    int32_t a = 0;
    if (fLabels.Contains(THistogramLabel::hlVertical)) {
        c.Font().Assign(fFont);
        std::string top;
        std::string middle;
        // Shortening starts at 2000 so that the middle label is at least 1k: 12000 is shown as 12k
        // and 6k, while 900 would give 0k in the middle.
        if (fTruncateLabels && fMax >= 2000) {
            top = IntToGroupedStrA(static_cast<int32_t>(Round(fMax / 1000.0)), 0) + "k";
            middle = IntToGroupedStrA(static_cast<int32_t>(Round(fMax / 2000.0)), 0) + "k";
        } else {
            top = IntToGroupedStrA(static_cast<int32_t>(fMax), 3);
            middle = IntToGroupedStrA(static_cast<int32_t>(fMax / 2), 3);
        }
        const TSize sz = c.TextExtent(top);
        // False only for a full-scale value of 0, where both labels would read 0.
        if (fMax / 2 < fMax)
            c.TextOut(0, H / 2 - sz.cy / 2, middle);
        c.TextOut(0, 0, top);
        a = sz.cx + 4;
        W -= a;
    }
    if (fLabels.Contains(THistogramLabel::hlHorizontal)) {
        c.Font().Assign(fFont);
        const TSize sz = c.TextExtent(std::to_string(fMax));
        // For 256 entries the step is 64, giving 0, 64, 128 and 192; the last index, 255, is added
        // right-aligned so that it ends at the plot's edge.
        const size_t step = n / 4;
        for (size_t i = 0; i < 4; ++i)
            c.TextOut(a + static_cast<int32_t>(Round(static_cast<double>(i * step) / dn * W)), H - fh - 1,
                      std::to_string(i * step));
        const std::string last = std::to_string(n - 1);
        c.TextOut(a + W - c.TextWidth(last), H - fh - 1, last);
        H -= sz.cy + 2;
        c.Pen().SetColor(fFont.Color());
        c.MoveTo(a - 1, 0);
        c.LineTo(a - 1, H);
        c.LineTo(a + W, H);
    }
    // Stored only now because the edge depends on the width of the top label, and so on the
    // full-scale value.
    fHistogramAbsXPos = a;
    if (fCompBar && W > 0) {
        const bool hueOnly = fHistKind == THistogramKind{hkHue};
        const bool grey = fHistKind.Contains(hkGray);
        for (int32_t col = 0; col < W; ++col) {
            // Runs from 0 to 255 over the plot width. The limit is needed at the right end: column
            // 999 of 1000 rounds to 256, which would wrap to 0 in a byte.
            const auto g =
                static_cast<uint8_t>(std::min<int64_t>(Round(static_cast<double>(col) / W * 256.0), 255));
            TRGB px{0, 0, 0};
            if (fHistKind.Contains(hkRed) || grey)
                px.r = g;
            if (fHistKind.Contains(hkGreen) || grey)
                px.g = g;
            if (fHistKind.Contains(hkBlue) || grey)
                px.b = g;
            if (hueOnly)
                HSVToRGB(px, static_cast<int32_t>(Trunc(g / dn * 360.0)), 99, 50);
            // Pixels are written straight into the row memory, three bytes each in the order blue,
            // green, red, so columns outside the bitmap must be skipped here.
            const int32_t x = a + col;
            if (x < 0 || x >= fBitmap.Width())
                continue;
            for (int32_t y = std::max(fBitmap.Height() - cb, 0); y < fBitmap.Height(); ++y) {
                uint8_t* p = fBitmap.ScanLine(y) + 3 * static_cast<size_t>(x);
                p[0] = px.b;
                p[1] = px.g;
                p[2] = px.r;
            }
        }
    }
    fPlotH = H;
    // Callers must make sure that fMax is above 0. With fMax 999 and a plot height of 90, a count
    // of 9 gives 1 on the linear scale and 30 on the logarithmic one, where adding 1 maps a count
    // of 0 to height 0. On the clipped scale, counts above fMax give more than the plot height.
    const auto scaled = [this](uint32_t count) -> int32_t {
        if (fScale == THistogramScale::rshsLogarithmic)
            return static_cast<int32_t>(Round(std::log(count + 1.0) / std::log(fMax + 1.0) * fPlotH));
        return static_cast<int32_t>(Round(count / static_cast<double>(fMax) * fPlotH));
    };
    const auto colourOf = [this](THistogramKindItem k, size_t i, size_t count) -> TColor {
        switch (k) {
        case hkRed:
            return 0x0000FF;
        case hkGreen:
            return 0x008000;
        case hkBlue:
            return 0xFF0000;
        case hkGray:
            return fGrayColor;
        default:
            return HueColor(i, count);
        }
    };
    // Maps a column to an entry: with 128 columns for 256 entries, column 10 shows entry 20 and
    // entry 21 is passed over. The limit keeps rounding from leaving the array.
    const auto entryAt = [&](int32_t col) {
        return std::min(static_cast<size_t>(Trunc(static_cast<double>(col) / W * dn)), n - 1);
    };
    if (fMax > 0 && W > 0 && fHistogramStyle != THistogramStyle::hsLines) {
        // Moves the end of a filled column to the row of the line drawn over it later: with H =
        // 100 and h = 10 a bar ends at row 89, a filling at row 90.
        const int32_t o = fHistogramStyle == THistogramStyle::hsFilledLines ? -1 : 0;
        for (int32_t col = 0; col < W; ++col) {
            const size_t i = entryAt(col);
            for (THistogramKindItem k : kChannels) {
                if (!fHistKind.Contains(k))
                    continue;
                const TColor full = colourOf(k, i, n);
                c.Pen().SetColor(o < 0 ? AverageColors(fBackground, full) : full);
                const uint32_t count = CountOf(Hist[i], k);
                int32_t h = scaled(count);
                // Keeps rare values visible that would round to no height at all.
                if (count != 0 && h == 0)
                    h = 1;
                c.MoveTo(a + col, H - 1);
                c.LineTo(a + col, H - 1 - h - o);
            }
        }
    }
    // Comes after the columns so that in the filled style the full-colour line lies on top of its
    // half-tone filling.
    if (fMax > 0 && W > 0 && fHistogramStyle != THistogramStyle::hsBars) {
        for (THistogramKindItem k : kChannels) {
            if (!fHistKind.Contains(k))
                continue;
            c.Pen().SetColor(colourOf(k, 0, n));
            c.MoveTo(a, H - 1);
            for (int32_t col = 0; col < W; ++col) {
                const size_t i = entryAt(col);
                if (k == hkHue)
                    c.Pen().SetColor(colourOf(k, i, n));
                c.LineTo(a + col, H - scaled(CountOf(Hist[i], k)));
            }
        }
    }
    Invalidate();
}

void THistogramBox::Paint(TCanvas& Canvas, int32_t, int32_t) {
    Canvas.Draw(0, 0, fBitmap);
    // A start left of the plot means that nothing is selected; removing the selection sets it to
    // -1.
    if (fMouseMinX < fHistogramAbsXPos)
        return;
    Canvas.Pen().SetMode(TPenMode::pmCopy);
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetWidth(1);
    Canvas.Pen().SetColor(fSelectionColor);
    if (fMouseInteract == THistogramMouseInteract::mhSelectValue) {
        Canvas.MoveTo(fMouseMinX, 0);
        Canvas.LineTo(fMouseMinX, Height());
    } else if (fMouseInteract == THistogramMouseInteract::mhSelectRange) {
        // The ends may have been dragged past each other. The drag flags are swapped too, so the
        // mouse keeps hold of the same end: with ends 40 and 60, dragging the first to 90 leaves
        // 60 and 90, with the upper end now moving.
        if (fMouseMaxX < fMouseMinX) {
            std::swap(fMouseMinX, fMouseMaxX);
            std::swap(fMouseMinDown, fMouseMaxDown);
        }
        Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        Canvas.Brush().SetColor(fSelectionColor);
        Canvas.FrameRect(TRect{fMouseMinX, 0, fMouseMaxX + 1, Height()});
    }
}

void THistogramBox::MouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
    TRSPaintedBox::MouseDown(Button, Shift, X, Y);
    if (Button != TMouseButton::mbLeft || X < fHistogramAbsXPos)
        return;
    if (fMouseInteract == THistogramMouseInteract::mhSelectValue) {
        fMouseMinDown = true;
        fMouseMaxDown = false;
        fMouseMinX = X;
        Invalidate();
    } else if (fMouseInteract == THistogramMouseInteract::mhSelectRange) {
        fMouseMinDown = false;
        fMouseMaxDown = false;
        // The nearer end jumps to the mouse; on a tie the upper one does. With no selection both
        // ends are -1, so the first click takes the else branch and selects from the plot's edge
        // to X.
        if (std::abs(X - fMouseMinX) < std::abs(X - fMouseMaxX)) {
            fMouseMinX = X;
            if (fMouseMaxX < fHistogramAbsXPos)
                fMouseMaxX = fHistogramAbsXPos;
            fMouseMinDown = true;
        } else {
            if (fMouseMinX < fHistogramAbsXPos)
                fMouseMinX = fHistogramAbsXPos;
            fMouseMaxX = X;
            fMouseMaxDown = true;
        }
        Invalidate();
    }
}

void THistogramBox::MouseMove(const TShiftState& Shift, int32_t X, int32_t Y) {
    TRSPaintedBox::MouseMove(Shift, X, Y);
    if (fMouseInteract == THistogramMouseInteract::mhNone)
        return;
    // The inner max keeps the upper limit from falling below the lower one when the labels leave
    // no plot width.
    const int32_t x = ClampInteger(X, fHistogramAbsXPos, std::max(Width() - 1, fHistogramAbsXPos));
    if (fMouseMinDown)
        fMouseMinX = x;
    if (fMouseMaxDown)
        fMouseMaxX = x;
    if (fMouseMinDown || fMouseMaxDown) {
        Invalidate();
        if (OnSelectionChanging)
            OnSelectionChanging(this);
    }
    const bool nearEnd = std::abs(X - fMouseMinX) <= 3 || std::abs(X - fMouseMaxX) <= 3;
    Control().Cursor = X >= fHistogramAbsXPos - 1 && nearEnd ? crHSplit : crDefault;
}

// Any button released ends the drag. The flags are cleared first, then listeners get a last
// OnSelectionChanging before OnSelectionChanged.
void THistogramBox::MouseUp(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
    TRSPaintedBox::MouseUp(Button, Shift, X, Y);
    if (!fMouseMinDown && !fMouseMaxDown)
        return;
    fMouseMinDown = false;
    fMouseMaxDown = false;
    Invalidate();
    if (OnSelectionChanging)
        OnSelectionChanging(this);
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

int32_t THistogramBox::SelectionRange() const {
    return fHistKind == THistogramKind{hkHue} ? 359 : 255;
}

// Scales the distance from the plot's edge to the unit range: with width 300 and edge 44, d is
// 255, and X = 172 reads as 128, or as 180 when hue alone is shown.
int32_t THistogramBox::ToUnits(int32_t X) const {
    // A plot without width to divide holds no selection (MulDiv would answer -1 anyway).
    const int32_t d = Width() - fHistogramAbsXPos - 1;
    if (X < 0 || d <= 0)
        return -1;
    return MulDiv(SelectionRange(), X - fHistogramAbsXPos, d);
}

// Inverse of ToUnits, with values above the range held at the last column. On a narrow plot a
// value may read back changed: with d = 100, 4 goes to offset 2, which reads as 5.
int32_t THistogramBox::ToPixels(int32_t Value) const {
    const int32_t d = Width() - fHistogramAbsXPos - 1;
    if (Value < 0 || d <= 0)
        return -1;
    return std::min(fHistogramAbsXPos + MulDiv(d, Value, SelectionRange()), Width() - 1);
}

int32_t THistogramBox::MinSelected() const {
    return ToUnits(fMouseMinX);
}

int32_t THistogramBox::MaxSelected() const {
    if (fMouseInteract == THistogramMouseInteract::mhSelectValue)
        return MinSelected();
    return ToUnits(fMouseMaxX);
}

// Calls no selection handler, and does not order the two ends; Paint does that in range mode.
void THistogramBox::SetMinSelected(int32_t Value) {
    const int32_t x = ToPixels(Value);
    if (x < 0) {
        fMouseMinX = -1;
        fMouseMaxX = -1;
    } else
        fMouseMinX = x;
    Invalidate();
}

void THistogramBox::SetMaxSelected(int32_t Value) {
    const int32_t x = ToPixels(Value);
    if (x < 0) {
        fMouseMinX = -1;
        fMouseMaxX = -1;
    } else
        fMouseMaxX = x;
    Invalidate();
}

} // namespace rs
