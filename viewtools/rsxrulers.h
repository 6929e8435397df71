#pragma once
// A ruler: a graduated scale with ticks and labels and a strip of draggable markers (grips)
// standing at positions on the scale. It draws itself into its own 24-bit bitmap and is
// driven by the control that owns it (the ruler box, or an image view holding a horizontal
// and a vertical ruler), which forwards size changes, mouse input and painting.
//
// Values along the ruler are in units; DotPerUnit pixels make one unit, ViewPos is the value
// at the ruler's start (its end when Inverted). Tick series: short ticks every Frequency
// units, labelled ones every LabelFrequency, both doubled while the labels would stand
// closer than MinLabelSpacing pixels. Guarded: a DotPerUnit, Frequency or LabelFrequency of
// 0 or below (or not finite) draws no band at all, where doubling would never end.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsviewrulers.h"
#include "sysutils.h"
#include "uitypes.h"

namespace rs {

class TBitmap;
class TCanvas;
class TControl;
class TFont;
class TRastrumView;

enum class TGripsDir : uint8_t { gdUp, gdDown };
enum class TGripKind : uint8_t {
    gkTriangle,
    gkLeftTriangle,
    gkRightTriangle,
    gkArrow,
    gkArrow2,
    gkLine,
    gkRod,
    gkDiamond,
    gkCircle,
    gkNone,
};
// How values outside the valid extent (below 0, beyond the view's image) show: in the
// disabled colour, not at all, ticks without labels, like the others.
enum class TRSNegativeValueDisplay : uint8_t { rsnvDisabled, rsnvNever, rsnvTicksOnly, rsnvAlways };

// The position of a grip the ruler never draws (a view's cursor grip before the first move).
constexpr double kRulerHiddenPos = -10000;
// Whether pixel sizes of rulers scale with the control's DPI (the global AutoScale setting).
bool RulerAutoScaling();

struct TRSRulerGrip {
    double Pos = 0;
    TColor Color = clBtnFace;
    TGripKind Kind = TGripKind::gkTriangle;
    double Min = 0, Max = 0; // applied only when Max > Min
    bool FollowsDefaults = true;
};

// A dragged grip's new value, which the callback may change.
using TRulerSetGripPosEvent = std::function<void(TObject* Sender, double& Value)>;

class TRSRuler : public TObject {
  public:
    // Owner: the ruler box, or an image view (grips below 1 are then internal).
    explicit TRSRuler(TControl* Owner);
    ~TRSRuler() override;
    TRSRuler(const TRSRuler&) = delete;
    TRSRuler& operator=(const TRSRuler&) = delete;

    TControl* Owner() const { return fOwner; }
    // Everything is drawn here.
    TBitmap& Bitmap() { return *fBitmap; }

    void Update() { UpdateEx(true, true); }
    // RepaintAll: the band too, not only the grips; DoInvalidate: ask the owner to repaint.
    void UpdateEx(bool RepaintAll, bool DoInvalidate);
    void LockUpdate() { ++fLockUpdateCount; }
    void UnlockUpdate(bool RepaintAll, bool DoInvalidate);
    int32_t LockUpdateCount() const { return fLockUpdateCount; }
    void UpdateSize(int32_t Width, int32_t Height);
    // The bitmap at (X + OffsetX, Y + OffsetY); on the inverted axis the offset is subtracted.
    void DrawToCanvas(TCanvas& Canvas, int32_t X, int32_t Y);

    // Grips by index; getters answer 0 and setters do nothing beyond the count.
    int32_t GripsCount() const { return static_cast<int32_t>(fGrips.size()); }
    void SetGripsCount(int32_t Value);
    double GetGripsPos(int32_t I) const;
    void SetGripsPos(int32_t I, double Value);
    TColor GetGripsColor(int32_t I) const;
    void SetGripsColor(int32_t I, TColor Value);
    TGripKind GetGripsKind(int32_t I) const;
    void SetGripsKind(int32_t I, TGripKind Value);
    double GetGripsMin(int32_t I) const;
    void SetGripsMin(int32_t I, double Value);
    double GetGripsMax(int32_t I) const;
    void SetGripsMax(int32_t I, double Value);

    // Mouse input in the owner's client coordinates.
    void HandleMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void HandleMouseMove(TShiftState Shift, int32_t X, int32_t Y) { HandleMouseMoveEx(Shift, X, Y, nullptr); }
    void HandleMouseMoveEx(TShiftState Shift, int32_t X, int32_t Y,
                           const TRulerSetGripPosEvent& SetGripCallBack);
    void HandleMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // Auto-scrolling of a grip dragged beyond an end. The direction of a point in the owner's
    // client coordinates: 0 on the ruler, -1 before its start, +1 past its end (mirrored when
    // inverted, so -1 always means toward the smaller values).
    int32_t AutoScrollDirection(int32_t X, int32_t Y) const;
    // One step of a view owner: scrolls the view by ceil(ScrollRate / DotPerUnit) pixels toward
    // the start or the end (OnViewScroll); when it moved, the dragged grip stands ScrollRate
    // units beyond the visible end. The grip and the view position are then clamped and
    // OnRulerGripPosChange fires with the owner as Sender, moved or not. No grip held: nothing.
    void ViewAutoScrollStep(bool TowardEnd);
    // One step of a box owner: the ruler itself scrolls ScrollRate units toward the start or
    // the end with the dragged grip beyond the visible end, both clamped; the ruler is redrawn
    // and the owner repainted, and OnRulerGripPosChange fires (Sender: the owner). Answers the
    // pointer's client coordinate along the ruler now (OnCursorPos; without it, where the last
    // move saw it), by which the owner decides whether to step again.
    int32_t BoxAutoScrollStep(bool TowardEnd);
    // The grip being dragged (-1 none) and the one picked last.
    int32_t ClickedGrip() const { return fClickedGrip; }
    int32_t SelectedGrip() const { return fSelectedGrip; }
    void SetSelectedGrip(int32_t Value) { fSelectedGrip = Value; }
    // The highest grip whose box holds the bitmap point, -1 none.
    int32_t GripAt(int32_t X, int32_t Y);
    // A grip's box in the bitmap (right and bottom exclusive); empty for gkNone.
    TRect GripBounds(int32_t I);

    // Derived sizes: the ruler's length and thickness (bitmap pixels), the tick band.
    int32_t Length() const;
    int32_t Thickness() const;
    int32_t RulerBandSize();
    // The grip's coordinate along the ruler (bitmap pixels, mirrored when inverted).
    int32_t GripScreenPos(int32_t I) const;
    // A label's text (hexadecimal, or with LabelPrecision decimals), OnRulerGetText applied.
    std::string FormatRulerLabel(double Value);
    // The spacing of labels and ticks after doubling for MinLabelSpacing; false when the
    // scale cannot be drawn (DotPerUnit, Frequency or LabelFrequency not positive).
    bool LabelSpacing(double& Label, double& Tick) const;

    // ---- properties (each setter stores and updates) ----
    TColor Background() const { return fBackground; }
    void SetBackground(TColor V) { Set(fBackground, V); }
    int32_t GripBaseDim() const { return fGripBaseDim; }
    void SetGripBaseDim(int32_t V) { Set(fGripBaseDim, V); }
    TGripsDir GripsDir() const { return fGripsDir; }
    void SetGripsDir(TGripsDir V) { Set(fGripsDir, V); }
    bool ShowRuler() const { return fShowRuler; }
    void SetShowRuler(bool V) { Set(fShowRuler, V); }
    double ViewPos() const { return fViewPos; }
    void SetViewPos(double V);
    double DotPerUnit() const;
    void SetDotPerUnit(double V);
    double Frequency() const { return fFrequency; }
    void SetFrequency(double V) { Set(fFrequency, V); }
    double LabelFrequency() const { return fLabelFrequency; }
    void SetLabelFrequency(double V) { Set(fLabelFrequency, V); }
    TColor RulerColor() const { return fRulerColor; }
    void SetRulerColor(TColor V) { Set(fRulerColor, V); }
    TRulerDir RulerDir() const { return fRulerDir; }
    void SetRulerDir(TRulerDir V) { Set(fRulerDir, V); }
    double ViewMin() const { return fViewMin; }
    void SetViewMin(double V);
    double ViewMax() const { return fViewMax; }
    void SetViewMax(double V);
    bool FitInView() const { return fFitInView; }
    void SetFitInView(bool V) { Set(fFitInView, V); }
    TRSNegativeValueDisplay DisplayNegativeValues() const { return fDisplayNegativeValues; }
    void SetDisplayNegativeValues(TRSNegativeValueDisplay V) { Set(fDisplayNegativeValues, V); }
    bool HexLabels() const { return fHexLabels; }
    void SetHexLabels(bool V) { Set(fHexLabels, V); }
    int32_t MaxGripHeight() const { return fMaxGripHeight; }
    void SetMaxGripHeight(int32_t V) { Set(fMaxGripHeight, V); }
    // Stores without an update (the box's and the view's writes).
    void StoreMaxGripHeight(int32_t V) { fMaxGripHeight = V; }
    bool Inverted() const { return fInverted; }
    void SetInverted(bool V) { Set(fInverted, V); }
    double ScrollRate() const { return fScrollRate; }
    void SetScrollRate(double V) { fScrollRate = V; }
    int32_t OffsetX() const { return fOffsetX; }
    void SetOffsetX(int32_t V);
    int32_t OffsetY() const { return fOffsetY; }
    void SetOffsetY(int32_t V);
    int32_t LabelPrecision() const { return fLabelPrecision; }
    void SetLabelPrecision(int32_t V) { Set(fLabelPrecision, V); }
    int32_t MinLabelSpacing() const { return fMinLabelSpacing; }
    void SetMinLabelSpacing(int32_t V) { Set(fMinLabelSpacing, V); }
    TColor GripPenColor() const { return fGripPenColor; }
    void SetGripPenColor(TColor V) { Set(fGripPenColor, V); }
    TGripKind GripKindDefault() const { return fGripKindDefault; }
    void SetGripKindDefault(TGripKind V);
    TColor GripColorDefault() const { return fGripColorDefault; }
    void SetGripColorDefault(TColor V);
    bool ParentFont() const { return fParentFont; }
    void SetParentFont(bool V) { Set(fParentFont, V); }
    // The own label font; a change updates the ruler.
    TFont& Font() { return *fFont; }
    bool ShowBorder() const { return fShowBorder; }
    void SetShowBorder(bool V) { Set(fShowBorder, V); }
    // Grips below this index are internal: 1 for a view owner, 0 otherwise.
    int32_t GripIndexOffset() const { return fGripIndexOffset; }

    TRulerGripPosChangeEvent OnRulerGripPosChange;
    TRulerGripClickEvent OnRulerGripClick;
    TRulerGripClickEvent OnRulerGripDblClick;
    TRulerClickEvent OnRulerClick;
    TRulerGetTextEvent OnRulerGetText;
    // The owner repaints the ruler (set by the owner; empty: nothing).
    std::function<void()> OnInvalidate;
    // A view owner: whether it shows this ruler and holds its own update lock, and one view
    // scroll step of k pixels toward the start (-) or the end (+); answers whether it moved.
    std::function<bool()> OnCanUpdate;
    std::function<bool(int32_t Pixels)> OnViewScroll;
    // A box owner: the pointer's position now in its client pixels (empty: unknown).
    std::function<TPoint()> OnCursorPos;
    // The upper bound of the values counted inside (a view's image size); 0: unlimited.
    double InsideLimit = 0;

    // The labels' font: the owner's parent's with ParentFont, else Font.
    const TFont& GetRulerFont() const;

  private:
    template <class T> void Set(T& Field, const T& Value) {
        Field = Value;
        Update();
    }
    double DPIFactor() const;
    bool ViewOwner() const { return fGripIndexOffset > 0; }
    void ClampGrip(int32_t I);
    void ClampViewPos();
    void DrawRulerBand();
    void DrawTickSeries(TCanvas& C, double Spacing, int32_t Divisor, bool Labels, int32_t Band, TColor Text,
                        TColor Disabled);
    void DrawGrips();
    void DrawRulerBorder();
    void GripShape(int32_t I, std::vector<TPoint>& Pts);
    void FireGripPosChange(TObject* Sender, int32_t I);
    double ValueAt(int32_t C) const;

    TControl* fOwner;
    std::unique_ptr<TBitmap> fBitmap;
    TColor fBackground = clBtnFace;
    std::vector<TRSRulerGrip> fGrips;
    int32_t fGripBaseDim = 12;
    int32_t fSelectedGrip = -1;
    int32_t fClickedGrip = -1;
    int32_t fDragStart = 0;
    int32_t fMouseStartX = 0, fMouseStartY = 0;
    int32_t fLastMoveX = 0, fLastMoveY = 0;
    TGripsDir fGripsDir = TGripsDir::gdUp;
    bool fShowRuler = true;
    double fViewPos = 0;
    double fDPU = 1.0;
    double fFrequency = 10.0;
    double fLabelFrequency = 40.0;
    TColor fRulerColor = clBtnFace;
    TRulerDir fRulerDir = TRulerDir::rdHorizontal;
    double fViewMin = 0, fViewMax = 0;
    bool fFitInView = false;
    TRSNegativeValueDisplay fDisplayNegativeValues = TRSNegativeValueDisplay::rsnvDisabled;
    bool fHexLabels = false;
    int32_t fMaxGripHeight = 15;
    bool fInverted = false;
    double fScrollRate = 1.0;
    int32_t fOffsetX = 0, fOffsetY = 0;
    int32_t fLabelPrecision = 3;
    int32_t fMinLabelSpacing = 30;
    TColor fGripPenColor = clWindowFrame;
    TGripKind fGripKindDefault = TGripKind::gkTriangle;
    TColor fGripColorDefault = clBtnFace;
    int32_t fLockUpdateCount = 0;
    bool fParentFont = true;
    std::unique_ptr<TFont> fFont;
    // The parent's font as GetRulerFont last read it (the colour is the ruler's own).
    std::unique_ptr<TFont> fParentFontCopy;
    int32_t fGripIndexOffset = 0;
    bool fShowBorder = false;
};

} // namespace rs
