#pragma once
// The rulers of an image view: a horizontal ruler along its top or bottom edge and a vertical
// one along its left or right edge, measured in the chosen unit from the image's resolution
// and following zoom and scrolling. Grip 0 of each ruler is internal and follows the pointer
// over the image; the application's grips (guides) are numbered from 0 here and are grip
// i + 1 of the engines. The view holds this object through IRSViewRulers; RegisterViewRulers
// gives views their maker.
#include <cstdint>
#include <memory>
#include <vector>

#include "rsdefs.h"
#include "rsviewrulers.h"
#include "rsxrulers.h"

namespace rs {

enum class TRSRulerSnapping : uint8_t { rssnNone, rssnSnapToTick, rssnSnapToLabel, rssnSnapToWholeNumber };
enum class TGripsXDir : uint8_t { gdLeft, gdRight };
// The unit of public grip positions: ruler units, bitmap pixels, client pixels.
enum class TRSRulerPosBase : uint8_t { rsrbRuler, rsrbBitmap, rsrbScreen };

class TRSViewRulerParams : public TObject, public IRSViewRulers {
  public:
    explicit TRSViewRulerParams(TRastrumView& View);
    ~TRSViewRulerParams() override;
    TRSViewRulerParams(const TRSViewRulerParams&) = delete;
    TRSViewRulerParams& operator=(const TRSViewRulerParams&) = delete;

    TRSRuler& HorzRuler() { return *fHorz; }
    TRSRuler& VertRuler() { return *fVert; }

    // --- IRSViewRulers ---
    void Update(bool DoInvalidate) override;
    void Paint(TCanvas& Canvas) override;
    bool HandleMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool HandleMouseMove(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    bool HandleMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool HandleSpecialKey(TVirtualKey Key, TShiftState Shift) override;
    std::vector<int32_t> GuideLines(TRulerDir D) override;
    int32_t RulerAreaLeft() const override;
    int32_t RulerAreaTop() const override;
    int32_t RulerAreaRight() const override;
    int32_t RulerAreaBottom() const override;
    void SetRulerEvents(const TRSRulerEvents& Events) override;

    // The rulers' rectangles in the client area ((0, 0, -1, -1) when not shown).
    TRect HorzRulerRect() const;
    TRect VertRulerRect() const;

    // Application grips, positions and limits in the unit of GripsPosBase.
    int32_t HorzGripsCount() const { return fHorz->GripsCount() - 1; }
    void SetHorzGripsCount(int32_t V) { fHorz->SetGripsCount(V + 1); }
    int32_t VertGripsCount() const { return fVert->GripsCount() - 1; }
    void SetVertGripsCount(int32_t V) { fVert->SetGripsCount(V + 1); }
    double HorzGripsPos(int32_t I) const { return PublicPos(*fHorz, fHorz->GetGripsPos(I + 1)); }
    void SetHorzGripsPos(int32_t I, double V);
    double VertGripsPos(int32_t I) const { return PublicPos(*fVert, fVert->GetGripsPos(I + 1)); }
    void SetVertGripsPos(int32_t I, double V);
    TGripKind HorzGripsKind(int32_t I) const { return fHorz->GetGripsKind(I + 1); }
    void SetHorzGripsKind(int32_t I, TGripKind V) { fHorz->SetGripsKind(I + 1, V); }
    TGripKind VertGripsKind(int32_t I) const { return fVert->GetGripsKind(I + 1); }
    void SetVertGripsKind(int32_t I, TGripKind V) { fVert->SetGripsKind(I + 1, V); }
    TColor HorzGripsColor(int32_t I) const { return fHorz->GetGripsColor(I + 1); }
    void SetHorzGripsColor(int32_t I, TColor V) { fHorz->SetGripsColor(I + 1, V); }
    TColor VertGripsColor(int32_t I) const { return fVert->GetGripsColor(I + 1); }
    void SetVertGripsColor(int32_t I, TColor V) { fVert->SetGripsColor(I + 1, V); }
    double HorzGripsMin(int32_t I) const { return PublicPos(*fHorz, fHorz->GetGripsMin(I + 1)); }
    double HorzGripsMax(int32_t I) const { return PublicPos(*fHorz, fHorz->GetGripsMax(I + 1)); }
    double VertGripsMin(int32_t I) const { return PublicPos(*fVert, fVert->GetGripsMin(I + 1)); }
    double VertGripsMax(int32_t I) const { return PublicPos(*fVert, fVert->GetGripsMax(I + 1)); }
    void SetHorzGripsMin(int32_t I, double V) { fHorz->SetGripsMin(I + 1, RulerValue(*fHorz, V)); }
    void SetHorzGripsMax(int32_t I, double V) { fHorz->SetGripsMax(I + 1, RulerValue(*fHorz, V)); }
    void SetVertGripsMin(int32_t I, double V) { fVert->SetGripsMin(I + 1, RulerValue(*fVert, V)); }
    void SetVertGripsMax(int32_t I, double V) { fVert->SetGripsMax(I + 1, RulerValue(*fVert, V)); }

    // Scrolls the view so that application grip G is visible.
    void ScrollToHorzGrip(int32_t G) { ScrollToGrip(*fHorz, G); }
    void ScrollToVertGrip(int32_t G) { ScrollToGrip(*fVert, G); }

    // Ruler value of client coordinate C and back (along the ruler's own axis).
    double ValueOfClient(const TRSRuler& R, double C) const;
    int32_t ClientOfValue(const TRSRuler& R, double V) const;

    TRSUnits Units() const { return fUnits; }
    void SetUnits(TRSUnits V);
    TRSRulerSnapping SnapGrips() const { return fSnapGrips; }
    void SetSnapGrips(TRSRulerSnapping V);
    bool ConstrainGrips() const { return fConstrainGrips; }
    void SetConstrainGrips(bool V);
    TRSRulerPosBase GripsPosBase() const { return fGripsPosBase; }
    void SetGripsPosBase(TRSRulerPosBase V) { fGripsPosBase = V; }
    TGripsDir HorzPos() const { return fHorzPos; }
    void SetHorzPos(TGripsDir V);
    TGripsXDir VertPos() const { return fVertPos; }
    void SetVertPos(TGripsXDir V);
    int32_t HorzHeight() const { return fHorzHeight; }
    void SetHorzHeight(int32_t V);
    int32_t VertWidth() const { return fVertWidth; }
    void SetVertWidth(int32_t V);
    bool HorzInverted() const { return fHorz->Inverted(); }
    void SetHorzInverted(bool V);
    bool VertInverted() const { return fVert->Inverted(); }
    void SetVertInverted(bool V);
    TGripKind CursorGripKind() const { return fHorz->GetGripsKind(0); }
    void SetCursorGripKind(TGripKind V);
    // Applied to both rulers.
    double Frequency() const { return fHorz->Frequency(); }
    void SetFrequency(double V) { Both(&TRSRuler::SetFrequency, V); }
    double LabelFrequency() const { return fHorz->LabelFrequency(); }
    void SetLabelFrequency(double V) { Both(&TRSRuler::SetLabelFrequency, V); }
    int32_t MinLabelSpacing() const { return fHorz->MinLabelSpacing(); }
    void SetMinLabelSpacing(int32_t V) { Both(&TRSRuler::SetMinLabelSpacing, V); }
    int32_t LabelPrecision() const { return fHorz->LabelPrecision(); }
    void SetLabelPrecision(int32_t V) { Both(&TRSRuler::SetLabelPrecision, V); }
    bool ShowMeasure() const { return fHorz->ShowRuler(); }
    void SetShowMeasure(bool V) { Both(&TRSRuler::SetShowRuler, V); }
    bool ShowBorder() const { return fHorz->ShowBorder(); }
    void SetShowBorder(bool V) { Both(&TRSRuler::SetShowBorder, V); }
    TColor MeasureColor() const { return fHorz->RulerColor(); }
    void SetMeasureColor(TColor V) { Both(&TRSRuler::SetRulerColor, V); }
    TColor Color() const { return fHorz->Background(); }
    void SetColor(TColor V) { Both(&TRSRuler::SetBackground, V); }
    TGripKind GripKindDefault() const { return fHorz->GripKindDefault(); }
    void SetGripKindDefault(TGripKind V) { Both(&TRSRuler::SetGripKindDefault, V); }
    TColor GripColorDefault() const { return fHorz->GripColorDefault(); }
    void SetGripColorDefault(TColor V) { Both(&TRSRuler::SetGripColorDefault, V); }
    TColor GripPenColor() const { return fHorz->GripPenColor(); }
    void SetGripPenColor(TColor V) { Both(&TRSRuler::SetGripPenColor, V); }
    int32_t GripWidth() const { return fHorz->GripBaseDim(); }
    void SetGripWidth(int32_t V) { Both(&TRSRuler::SetGripBaseDim, V); }
    bool ParentFont() const { return fHorz->ParentFont(); }
    void SetParentFont(bool V) { Both(&TRSRuler::SetParentFont, V); }
    // Stored in both rulers; nothing to redraw.
    double ScrollRate() const { return fHorz->ScrollRate(); }
    void SetScrollRate(double V) {
        fHorz->SetScrollRate(V);
        fVert->SetScrollRate(V);
    }
    // The horizontal ruler's font; SetFont gives both rulers the font and redraws them.
    const TFont& Font() const { return fHorz->Font(); }
    void SetFont(const TFont& V);
    // Written to both rulers, read from the horizontal one.
    const TRulerClickEvent& OnRulerClick() const { return fHorz->OnRulerClick; }
    const TRulerGetTextEvent& OnRulerGetText() const { return fHorz->OnRulerGetText; }
    const TRulerGripClickEvent& OnRulerGripClick() const { return fHorz->OnRulerGripClick; }
    const TRulerGripClickEvent& OnRulerGripDblClick() const { return fHorz->OnRulerGripDblClick; }
    const TRulerGripPosChangeEvent& OnRulerGripPosChange() const { return fHorz->OnRulerGripPosChange; }
    int32_t GripHeight() const { return fHorz->MaxGripHeight(); }
    void SetGripHeight(int32_t V);
    TRSNegativeValueDisplay DisplayNegativeValues() const { return fHorz->DisplayNegativeValues(); }
    void SetDisplayNegativeValues(TRSNegativeValueDisplay V) { Both(&TRSRuler::SetDisplayNegativeValues, V); }
    bool AlignToImage() const { return DisplayNegativeValues() == TRSNegativeValueDisplay::rsnvNever; }
    void SetAlignToImage(bool V) {
        SetDisplayNegativeValues(V ? TRSNegativeValueDisplay::rsnvNever
                                   : TRSNegativeValueDisplay::rsnvAlways);
    }

    // The snapped and constrained value of V on ruler R (the hidden position stays).
    double SnapValue(const TRSRuler& R, double V, bool Snap) const;

  private:
    template <class T> void Both(void (TRSRuler::*Setter)(T), T V) {
        fHorz->LockUpdate();
        fVert->LockUpdate();
        ((*fHorz).*Setter)(V);
        ((*fVert).*Setter)(V);
        UnlockBoth(false);
        Update(true);
    }
    void UnlockBoth(bool DoInvalidate);
    bool Shown(TRulerDir D) const;
    int32_t ScaledHeight() const;
    int32_t ScaledWidth() const;
    void PixelsPerUnit(double& px, double& py);
    double ViewPosOf(const TRSRuler& R, double Ratio, double PerUnit) const;
    double PublicPos(const TRSRuler& R, double V) const;
    double RulerValue(const TRSRuler& R, double V) const;
    double LowerBound(const TRSRuler& R) const;
    double UpperBound(const TRSRuler& R) const;
    void ResnapAll();
    void ScrollToGrip(TRSRuler& R, int32_t G);
    void ViewUpdate();

    TRastrumView& fView;
    std::unique_ptr<TRSRuler> fHorz, fVert;
    TRSRulerSnapping fSnapGrips = TRSRulerSnapping::rssnNone;
    bool fConstrainGrips = true;
    TRSUnits fUnits = TRSUnits::rsuPixels;
    TRSUnits fPrevUnits = TRSUnits::rsuPixels;
    TGripsDir fHorzPos = TGripsDir::gdUp;
    TGripsXDir fVertPos = TGripsXDir::gdLeft;
    int32_t fHorzHeight = 40;
    int32_t fVertWidth = 40;
    TRSRulerPosBase fGripsPosBase = TRSRulerPosBase::rsrbBitmap;
    int32_t fLastX = -99, fLastY = -99;
    TShiftState fLastShift;
    bool fLastResult = false;
};

// The rulers of V (null when it has none or they are not these).
TRSViewRulerParams* ViewRulerParams(TRastrumView& V);

// Gives the views made afterwards their rulers.
void RegisterViewRulers();

} // namespace rs
