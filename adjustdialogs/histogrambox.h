#pragma once
// THistogramBox: paints the histogram of an image (of an attached processing component, of a
// bitmap, or one handed in) as bars, lines or filled lines, for any of the red, green, blue,
// gray and hue channels, with number labels on the left and below, a colour bar under the
// plot and a linear, clipped-linear or logarithmic scale; the user marks one value or a range
// of values with the mouse.
//
// The clipped scale cuts isolated spikes: it looks for the lowest level k x total / nz
// (k = 3, 4, ...; total the largest channel sum, nz the largest number of non-empty entries)
// above which fewer than 4 entries stand, and uses it when the spike it cuts is at least 5 %
// of the total. The level is formed in 64 bits, so images of any size get the right level.
//
// The selection is kept in client pixels and read and written in histogram units (0..255,
// 0..359 for hue alone); a plot with no width to divide reads and places no selection.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "graphics.h"
#include "rsadjust.h"
#include "rspaintedbox.h"
#include "tset.h"

namespace rs {

class TRastrumProc;
class TRSBitmap;

// Bits 0..4 match the processing component's histogram content (TRSHistogramContent).
enum class THistogramKindItem : uint8_t { hkRed = 0, hkGreen = 1, hkBlue = 2, hkGray = 3, hkHue = 4 };
using THistogramKind = TSet<THistogramKindItem, 8>;
enum class THistogramLabel : uint8_t { hlVertical = 0, hlHorizontal = 1 };
using THistogramLabels = TSet<THistogramLabel, 8>;
enum class THistogramStyle : uint8_t { hsBars = 0, hsLines = 1, hsFilledLines = 2 };
enum class THistogramMouseInteract : uint8_t { mhNone = 0, mhSelectValue = 1, mhSelectRange = 2 };

class THistogramBox : public TRSPaintedBox {
  public:
    explicit THistogramBox(TComponent* AOwner = nullptr);
    ~THistogramBox() override;

    // Chooses the histogram (the attached component's, else the last one) and draws it.
    void Update();
    // The histogram of the HistogramKind channels of Bitmap becomes the last one and is drawn.
    void UpdateFromBitmap(TRSBitmap& Bitmap);
    void UpdateFromHistogram(const TRSHistogram& Histogram);
    // 256 entries of zeros become the last histogram and are drawn.
    void Clear();
    const TRSHistogram& LastHistogram() const { return fLastHistogram; }

    // Attaching does not draw (the owner calls Update); nullptr clears the histogram. The box
    // lets go of a component that is destroyed.
    TRastrumProc* AttachedRastrumProc() const { return fAIEP; }
    void SetAttachedRastrumProc(TRastrumProc* Value);

    TColor Background() const { return fBackground; }
    void SetBackground(TColor Value);
    THistogramKind HistogramKind() const { return fHistKind; }
    void SetHistogramKind(THistogramKind Value);
    THistogramLabels Labels() const { return fLabels; }
    void SetLabels(THistogramLabels Value);
    bool TruncateLabels() const { return fTruncateLabels; }
    void SetTruncateLabels(bool Value);
    bool CompBar() const { return fCompBar; }
    void SetCompBar(bool Value);
    THistogramStyle HistogramStyle() const { return fHistogramStyle; }
    void SetHistogramStyle(THistogramStyle Value);
    THistogramScale Scale() const { return fScale; }
    void SetScale(THistogramScale Value);
    TColor GrayColor() const { return fGrayColor; }
    void SetGrayColor(TColor Value) { fGrayColor = Value; }
    THistogramMouseInteract MouseInteract() const { return fMouseInteract; }
    void SetMouseInteract(THistogramMouseInteract Value);
    TColor SelectionColor() const { return fSelectionColor; }
    void SetSelectionColor(TColor Value);
    // The label font.
    TFont& Font() { return fFont; }
    // x of the plot's left edge, set by drawing.
    int32_t HistogramAbsXPos() const { return fHistogramAbsXPos; }

    // The selection in histogram units; -1 for none. A negative write removes it.
    int32_t MinSelected() const;
    void SetMinSelected(int32_t Value);
    int32_t MaxSelected() const;
    void SetMaxSelected(int32_t Value);

    std::function<void(TObject* Sender)> OnSelectionChanged;
    std::function<void(TObject* Sender)> OnSelectionChanging;

    // The vertical full-scale value of Hist for the shown channels and the scale.
    uint32_t ComputeMaxValue(const TRSHistogram& Hist) const;
    const TBitmap& Picture() const { return fBitmap; }

    void Paint(TCanvas& Canvas, int32_t W, int32_t H) override;
    void MouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) override;
    void MouseMove(const TShiftState& Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) override;

  protected:
    void Resized() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

  private:
    // Stores a new value and redraws; an equal value changes nothing.
    template <typename T> void Redraw(T& Field, T Value);
    void DrawHistogram(const TRSHistogram& Hist);
    uint32_t CountAboveMax(const TRSHistogram& Hist, uint64_t Level) const;
    int32_t SelectionRange() const;
    int32_t ToUnits(int32_t X) const;
    int32_t ToPixels(int32_t Value) const;

    TColor fBackground = 0xFFFFFF;
    TRastrumProc* fAIEP = nullptr;
    THistogramKind fHistKind{THistogramKindItem::hkGray};
    THistogramLabels fLabels{THistogramLabel::hlVertical, THistogramLabel::hlHorizontal};
    bool fTruncateLabels = false;
    bool fCompBar = true;
    THistogramStyle fHistogramStyle = THistogramStyle::hsBars;
    int32_t fHistogramAbsXPos = 0;
    TColor fGrayColor = 0;
    int32_t fMouseMinX = 0;
    int32_t fMouseMaxX = 0;
    bool fMouseMinDown = false;
    bool fMouseMaxDown = false;
    THistogramMouseInteract fMouseInteract = THistogramMouseInteract::mhNone;
    TColor fSelectionColor = 255;
    THistogramScale fScale = THistogramScale::rshsLinear;
    TRSHistogram fLastHistogram;
    TBitmap fBitmap;
    TFont fFont;
    uint32_t fMax = 0;  // the full-scale value of the drawing under way
    int32_t fPlotH = 0; // the plot height of the drawing under way
};

} // namespace rs
