#pragma once
// TRSBrushProps: the modal "Brush Properties" dialog of the image view's painting tools (the
// paint brush, the clone brush and the retouch brush). It reads the settings of the tool the
// view's mode makes active, shows a preview of the brush tip, and on OK writes the settings
// back to that tool or, with ApplyAll, to all three (colours, gradient and rotation only to the
// paint brush). Nothing reaches a tool unless OK is pressed.
//
// A form host window: every control is a TFormControl record of the dialog and every handler
// a named member, so the logic runs and is tested without a window. The view opens it through
// the hook RegisterAdjustDialogsUnit installs (TRastrumView::BrushShowPropertiesDialog).
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "formhost.h"
#include "rscolorbutton.h"
#include "rsdefs.h"
#include "rsfieldtable.h"
#include "rspaintedbox.h"

namespace rs {

class TRastrumView;
class TRSBitmap;
class TRSCursorToolInteraction;
class TBitmap;
class TCanvas;
class TRSFormPage;

// What the brush dialog edits: the tip's shape (circle, rectangle, rounded rectangle), its
// colours and gradient, size (and whether the sides go together), feathering, turn, and the
// value of the bar (what it is depends on the tool: opacity, tolerance, pressure, ...).
#define RS_BRUSHDIALOG_FIELDS(F)                                                                             \
    F(int32_t, Shape, FieldRange(0, 2), 0)                                                                   \
    F(TColor, Color, kColorValue, clWhite)                                                                   \
    F(int32_t, Gradient, FieldRange(0, TRSGDIPlusGradientCount - 1), 0)                                      \
    F(TColor, Color2, kColorValue, clWhite)                                                                  \
    F(int32_t, Width, FieldRange(1, 1000), 1)                                                                \
    F(int32_t, Height, FieldRange(1, 1000), 1)                                                               \
    F(bool, Link, kAnyValue, true)                                                                           \
    F(int32_t, Feathering, FieldRange(0, 1000), 0)                                                           \
    F(int32_t, Rotate, FieldRange(-360, 360), 0)                                                             \
    F(int32_t, Strength, kAnyValue, 255)

struct TRSBrushDialogParams {
    RS_FIELD_DATA_TABLE(TRSBrushDialogParams, RS_BRUSHDIALOG_FIELDS)
};

class TRSBrushProps {
  public:
    explicit TRSBrushProps(TRastrumView& View);
    ~TRSBrushProps();
    TRSBrushProps(const TRSBrushProps&) = delete;
    TRSBrushProps& operator=(const TRSBrushProps&) = delete;

    // Shows the dialog for the view's active tool; true when the user pressed OK (the tools
    // then hold the dialog's settings).
    static bool ShowProperties(TRastrumView& View, bool ApplyAll);

    // The tool the view's mode makes active: retouch, else clone, else the paint brush.
    TRSCursorToolInteraction* ActiveTool();
    void FillFromTool(TRSCursorToolInteraction& Tool);
    void ApplyToTool(TRSCursorToolInteraction& Tool);
    // A control changed (nullptr: none in particular). Does nothing before the first
    // activation.
    void ControlChange(const TFormControl* Sender);
    void FormActivate();
    void UpdateLanguage();
    void btnLoadBrushClick();
    // Draws entry Index of the gradient list: a sample of the gradient in the two colours and
    // its name, greyed while the list is disabled.
    void cmbGradientDrawItem(TCanvas& Canvas, int32_t Index, const TRect& Rect);
    int32_t TrackbarMode() const { return fTrackbarMode; }
    // The dialog's copy of an image brush.
    TRSBitmap& BrushImage() { return *fBrushImage; }
    // The last preview of the tip (24 bits, what the preview box shows).
    const TBitmap& Preview() const { return *fPreview; }

    TFormHost Host;

  private:
    // What the controls edit, and the two pages of controls over it (the Load Brush button
    // stands between them).
    TRSBrushDialogParams fParams;
    std::unique_ptr<TRSFormPage> fSizes, fOthers;

  public:
    // The pages' controls.
    TFormControl &lblBrushProps, &lblBrushShape, &cmbBrushShape, &lblBrushColor, &lblGradient, &cmbGradient,
        &lblBrushWidth, &edtBrushWidth, &lblBrushHeight, &edtBrushHeight, &chkLink, &lblOtherProps,
        &lblFeathering, &edtFeathering, &lblRotation, &edtRotate, &lblTrackbar, &Trackbar, &grpPreview;
    TRSColorButton& btnBrushColor;
    TRSColorButton& btnBrushColor2;
    // The dialog's own.
    TFormControl btnLoadBrush, rsvPreview, btnOK, btnCancel;

  private:
    void Link(TFormControl& C, TFormControlKind Kind, const char* Name, TRect Bounds);
    // The spin edits' texts from their positions (after a load), and back (before a store).
    void SpinTexts();
    void SpinPositions();
    void Sync();
    void UpdateBrushPreview();
    void PaintPreview(TCanvas& Canvas, int32_t W, int32_t H);

    TRastrumView& fRastrumView;
    bool fHaveActivated = false;
    bool fAdjusting = false;
    std::unique_ptr<TRSBitmap> fBrushImage;
    std::unique_ptr<TBitmap> fPreview;
    int32_t fTrackbarMode = 0;
};

// Fills the image view's brush-properties hook with TRSBrushProps::ShowProperties (called by
// a program at start-up, like RegisterDialogsUnit).
void RegisterAdjustDialogsUnit();

} // namespace rs
