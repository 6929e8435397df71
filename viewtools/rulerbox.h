#pragma once
// A stand-alone ruler control: one ruler engine (rsxrulers.h) shown in a window of its own
// whose grips the user drags, as the adjustment dialogs use for threshold and level markers.
// The control creates the engine, forwards size, mouse, font and paint to it and publishes
// its settings as its own properties. It paints every pixel itself (nothing is erased). A
// grip dragged past an end keeps scrolling on a window timer while the pointer stays beyond
// it and the button is held; the timer stops at the release.
#include <cstdint>
#include <memory>

#include "graphics.h"
#include "rsxrulers.h"
#include "viewcontrol.h"

namespace rs {

class TRulerBox : public TCustomViewControl {
  public:
    explicit TRulerBox(TComponent* AOwner = nullptr);
    ~TRulerBox() override;

    TRSRuler& Engine() { return *fRuler; }
    // The label font; a change reaches the engine.
    TFont& Font() { return *fFont; }

    double ViewPos() const { return fRuler->ViewPos(); }
    void SetViewPos(double V) { fRuler->SetViewPos(V); }
    TColor Background() const { return fRuler->Background(); }
    void SetBackground(TColor V) { fRuler->SetBackground(V); }
    TColor GripPenColor() const { return fRuler->GripPenColor(); }
    void SetGripPenColor(TColor V) { fRuler->SetGripPenColor(V); }
    int32_t GripBaseDim() const { return fRuler->GripBaseDim(); }
    void SetGripBaseDim(int32_t V) { fRuler->SetGripBaseDim(V); }
    TGripsDir GripsDir() const { return fRuler->GripsDir(); }
    void SetGripsDir(TGripsDir V) { fRuler->SetGripsDir(V); }
    bool Ruler() const { return fRuler->ShowRuler(); }
    void SetRuler(bool V) { fRuler->SetShowRuler(V); }
    double DotPerUnit() const { return fRuler->DotPerUnit(); }
    void SetDotPerUnit(double V) { fRuler->SetDotPerUnit(V); }
    double Frequency() const { return fRuler->Frequency(); }
    void SetFrequency(double V) { fRuler->SetFrequency(V); }
    double LabelFreq() const { return fRuler->LabelFrequency(); }
    void SetLabelFreq(double V) { fRuler->SetLabelFrequency(V); }
    TColor RulerColor() const { return fRuler->RulerColor(); }
    void SetRulerColor(TColor V) { fRuler->SetRulerColor(V); }
    TRulerDir RulerDir() const { return fRuler->RulerDir(); }
    void SetRulerDir(TRulerDir V) { fRuler->SetRulerDir(V); }
    double ViewMin() const { return fRuler->ViewMin(); }
    void SetViewMin(double V) { fRuler->SetViewMin(V); }
    double ViewMax() const { return fRuler->ViewMax(); }
    void SetViewMax(double V) { fRuler->SetViewMax(V); }
    int32_t LabelPrecision() const { return fRuler->LabelPrecision(); }
    void SetLabelPrecision(int32_t V) { fRuler->SetLabelPrecision(V); }
    int32_t MinLabelSpacing() const { return fRuler->MinLabelSpacing(); }
    void SetMinLabelSpacing(int32_t V) { fRuler->SetMinLabelSpacing(V); }
    TGripKind GripKindDefault() const { return fRuler->GripKindDefault(); }
    void SetGripKindDefault(TGripKind V) { fRuler->SetGripKindDefault(V); }
    TColor GripColorDefault() const { return fRuler->GripColorDefault(); }
    void SetGripColorDefault(TColor V) { fRuler->SetGripColorDefault(V); }
    int32_t OffsetX() const { return fRuler->OffsetX(); }
    void SetOffsetX(int32_t V) { fRuler->SetOffsetX(V); }
    int32_t OffsetY() const { return fRuler->OffsetY(); }
    void SetOffsetY(int32_t V) { fRuler->SetOffsetY(V); }
    bool Inverted() const { return fRuler->Inverted(); }
    void SetInverted(bool V) { fRuler->SetInverted(V); }
    bool FitInView() const { return fRuler->FitInView(); }
    void SetFitInView(bool V) { fRuler->SetFitInView(V); }
    int32_t GripsCount() const { return fRuler->GripsCount(); }
    void SetGripsCount(int32_t V) { fRuler->SetGripsCount(V); }
    bool HexLabels() const { return fRuler->HexLabels(); }
    void SetHexLabels(bool V) { fRuler->SetHexLabels(V); }
    bool ShowBorder() const { return fRuler->ShowBorder(); }
    void SetShowBorder(bool V) { fRuler->SetShowBorder(V); }
    // Stores without an update: the new depth shows at the next update.
    int32_t MaxGripHeight() const { return fRuler->MaxGripHeight(); }
    void SetMaxGripHeight(int32_t V) { fRuler->StoreMaxGripHeight(V); }
    double ScrollRate() const { return fRuler->ScrollRate(); }
    void SetScrollRate(double V) { fRuler->SetScrollRate(V); }
    // Whether a form stores the value: only when it differs from the default in thousandths.
    static bool StoredDotPerUnit(double V) { return RoundToThousandths(V) != 1000; }
    static bool StoredFrequency(double V) { return RoundToThousandths(V) != 10000; }
    static bool StoredLabelFreq(double V) { return RoundToThousandths(V) != 40000; }

    void Update() { fRuler->Update(); }
    // The box's events are its engine's (Sender: the box).
    TRulerGripPosChangeEvent& OnRulerPosChange() { return fRuler->OnRulerGripPosChange; }
    TRulerGripClickEvent& OnRulerGripClick() { return fRuler->OnRulerGripClick; }
    TRulerGripClickEvent& OnRulerGripDblClick() { return fRuler->OnRulerGripDblClick; }
    TRulerClickEvent& OnRulerClick() { return fRuler->OnRulerClick; }
    void LockUpdate() { fRuler->LockUpdate(); }
    void UnlockUpdate() { fRuler->UnlockUpdate(true, true); }
    double GetGripsPos(int32_t I) const { return fRuler->GetGripsPos(I); }
    void SetGripsPos(int32_t I, double V) { fRuler->SetGripsPos(I, V); }
    TColor GetGripsColor(int32_t I) const { return fRuler->GetGripsColor(I); }
    void SetGripsColor(int32_t I, TColor V) { fRuler->SetGripsColor(I, V); }
    TGripKind GetGripsKind(int32_t I) const { return fRuler->GetGripsKind(I); }
    void SetGripsKind(int32_t I, TGripKind V) { fRuler->SetGripsKind(I, V); }
    double GetGripsMin(int32_t I) const { return fRuler->GetGripsMin(I); }
    void SetGripsMin(int32_t I, double V) { fRuler->SetGripsMin(I, V); }
    double GetGripsMax(int32_t I) const { return fRuler->GetGripsMax(I); }
    void SetGripsMax(int32_t I, double V) { fRuler->SetGripsMax(I, V); }

    // The picture the control shows (offset strips and the ruler), client-sized.
    void PaintTo(TBitmap& Dest);

    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    void PaintWindow(const TRect& Rect) override;
    void Resized() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void TimerMessage(int32_t Id) override;
    // The auto-scroll timer runs (a grip is held beyond an end).
    bool AutoScrolling() const { return WindowTimerActive(kAutoScrollTimer); }

  private:
    static int64_t RoundToThousandths(double V);
    static constexpr int32_t kAutoScrollTimer = 1;
    static constexpr int32_t kAutoScrollInterval = 50;
    std::unique_ptr<TRSRuler> fRuler;
    std::unique_ptr<TFont> fFont;
};

} // namespace rs
