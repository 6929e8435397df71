// The drawing tools of the Draw page: pen, line, rectangle, ellipse, erase, fill, the colour
// pickers and the pick-transparent dialog, and the canvas's mouse events that run them (the
// Paint page's case is in frmmain_brush.cpp).
//
// Every tool paints twice: the colour into the image and a grey level into its alpha
// channel. A press records one undo image of the image layer; a shape is drawn again from
// that image at every move, so only the last shape stays.
#include <algorithm>
#include <exception>

#include "clipboard.h"
#include "dialogs.h"
#include "frmmain.h"
#include "graphics.h"
#include "painttools.h"
#include "pickdialog.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsgeometry.h"
#include "rsviewcursors.h"
#include "rsxbitmaps.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

namespace {

bool Inside(TRSBitmap& B, int32_t X, int32_t Y) {
    return X >= 0 && Y >= 0 && X < B.Width() && Y < B.Height();
}

// One pixel of the image and of its alpha channel.
void PutPixel(TRSBitmap& B, int32_t X, int32_t Y, TColor Color, int32_t Alpha) {
    if (!Inside(B, X, Y))
        return;
    B.SetPixels(X, Y, ColorToTRGB(Color));
    B.SetAlpha(X, Y, static_cast<uint8_t>(std::clamp(Alpha, 0, 255)));
}

// The pixels of a line from (X0, Y0) towards (X1, Y1), the end point left out.
void PutLine(TRSBitmap& B, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, TColor Color, int32_t Alpha) {
    ForEachLinePixel(X0, Y0, X1, Y1, false, [&](int32_t X, int32_t Y) { PutPixel(B, X, Y, Color, Alpha); });
}

void SetCanvasPen(TCanvas& C, TColor Color) {
    C.Pen().SetColor(Color);
    C.Pen().SetStyle(TPenStyle::psSolid);
    C.Pen().SetWidth(1);
}

void ShowError(const std::exception& E) {
    MessageDlg(E.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

} // namespace

bool TFrmMain::DrawPageShown() const {
    return PageControl2->ActivePage() == DrawTab2;
}

bool TFrmMain::PaintPageShown() const {
    return PageControl2->ActivePage() == PaintTab2;
}

TRSBitmap* TFrmMain::ImageBitmap() const {
    return RastrumView1->LayersCount() > 0 ? RastrumView1->LayerBitmap(kImageLayer) : nullptr;
}

TPoint TFrmMain::ViewToBitmap(int32_t X, int32_t Y) const {
    return TPoint{RastrumView1->XScr2Bmp(X, false), RastrumView1->YScr2Bmp(Y, false)};
}

TColor TFrmMain::PixelUnderPointer(int32_t X, int32_t Y) const {
    TRSBitmap* b = RastrumView1->LayerBitmap(RastrumView1->LayersCurrent());
    const int32_t bx = RastrumView1->XScr2Bmp(X, true), by = RastrumView1->YScr2Bmp(Y, true);
    if (b == nullptr || !Inside(*b, bx, by))
        return PaintColor->Color();
    return RGBToColor(b->GetPixels(bx, by));
}

void TFrmMain::BindDrawingControls() {
    FillBrushOperations();
    // A second click on a selection button releases it (the mode stays).
    for (TToolButton* b : {SelectRectangle1, SelectEllipse1, SelectZoom1, ToolButton2, SelectLasso1,
                           SelectPolygon1, SelectMagicWand1})
        b->SetAllowAllUp(true);
    PaintColor->OnClick = [this](TObject*) { PaintColorClick(); };
    FillColor->OnClick = [this](TObject*) { FillColorClick(); };
    TransparentColor->OnClick = [this](TObject*) { TransparentColorClick(); };
    Transparent1->OnClick = [this](TObject*) { Transparent1Click(); };
    Opacity1->OnChange = [this](TObject*) {
        try {
            Opacity1Change();
        } catch (const EConvertError& e) {
            ShowError(e);
        }
    };
    BrushColor->OnClick = [this](TObject*) { BrushColorClick(); };
    BrushSize->OnChange = [this](TObject*) { CreateBrush(); };
    Transparency->OnChange = [this](TObject*) { CreateBrush(); };
    Operation->OnChange = [this](TObject*) { CreateBrush(); };
    chkAntialias->OnClick = [this](TObject*) { CreateBrush(); };
    MagicWandTolerance1->OnChange = [this](TObject*) { MagicWandTolerance1Change(); };
    RSMagicWandMode1->OnChange = [this](TObject*) { RSMagicWandMode1Change(); };
    MagicWandMaxFilter1->OnClick = [this](TObject*) { MagicWandMaxFilter1Click(); };
    RastrumView1->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState S, int32_t X, int32_t Y) {
        RastrumView1MouseDown(B, S, X, Y);
    };
    RastrumView1->OnMouseMove = [this](TObject*, TShiftState S, int32_t X, int32_t Y) {
        RastrumView1MouseMove(S, X, Y);
    };
    RastrumView1->OnMouseUp = [this](TObject*, TMouseButton B, TShiftState S, int32_t X, int32_t Y) {
        RastrumView1MouseUp(B, S, X, Y);
    };
    // The edit commands that need a selection or a picture on the clipboard follow both: the
    // view's selection as the mouse makes it, and the clipboard as any program changes it.
    RastrumView1->OnSelectionChange = [this](TObject*) { UpdateEditButtons(); };
    fSelectModes = RastrumView1->MouseInteractGeneral();
    fClipboardTimer = new TTimer(this);
    fClipboardTimer->SetInterval(200);
    fClipboardTimer->OnTimer = [this](TObject*) {
        if (Clipboard().SequenceNumber() != fClipboardSeen)
            UpdatePasteButton();
    };
    fClipboardTimer->SetEnabled(true);
}

// ---------------------------------------------------------------------------------------
// Tool buttons

// A drawing tool put down ends the Select page's mode (None goes down; a selection stays): a
// drag then draws and never also selects or moves the selection. Put up, it leaves no mode:
// the next drag does nothing.
void TFrmMain::DrawToolClick(TToolButton& Button, int32_t DownCursor, int32_t UpCursor) {
    if (Button.Down()) {
        fSelectModes = {};
        SelectNone1->SetDown(true);
    }
    ApplyMouseOwner();
    RastrumView1->SetCursor(Button.Down() ? DownCursor : UpCursor);
}

void TFrmMain::PaintPointClick() {
    DrawToolClick(*PaintPoint, kCursorPen, kCursorToolUp);
}
void TFrmMain::PaintLineClick() {
    DrawToolClick(*PaintLine, kCursorPen, kCursorToolUp);
}
void TFrmMain::PaintRectangleClick() {
    DrawToolClick(*PaintRectangle, kCursorPen, kCursorToolUp);
}
void TFrmMain::PaintEllipseClick() {
    DrawToolClick(*PaintEllipse, kCursorPen, kCursorToolUp);
}

void TFrmMain::Erase1Click() {
    const bool down = Erase1->Down();
    SelectNone1Click();
    RastrumView1->SetCursor(down ? kCursorErase : kCursorCross);
}

// No interaction mode of the view's own: the canvas's mouse events reach the tools.
void TFrmMain::StopViewInteraction() {
    fSelectModes = {};
    RastrumView1->SetMouseInteractGeneral({});
    RastrumView1->Deselect();
    UpdateEditButtons();
}

void TFrmMain::Fill1Click() {
    if (!Fill1->Down())
        return;
    RastrumView1->SetCursor(kCursorFill);
    StopViewInteraction();
}

void TFrmMain::PickColor1Click() {
    if (!PickColor1->Down())
        return;
    RastrumView1->SetCursor(kCursorPicker);
    Transparent1->SetChecked(false);
    Opacity1->SetText("100");
    PaintColor->SetColor(OldPaintColor);
    SelectNone1->SetDown(true);
    StopViewInteraction();
}

void TFrmMain::PickTransparent1Click() {
    if (!PickTransparent1->Down()) {
        RastrumView1->SetCursor(kCursorCross);
        return;
    }
    // One pick dialog at a time: a second press brings the open one forward.
    if (!fPickDialog) {
        fPickDialog = std::make_unique<TPickDialog>(this);
        fPickDialog->OnSet = [this] { SetTransparent(); };
        fPickDialog->OnCancel = [this] { ClosePickDialog(); };
    }
    RastrumView1->SetCursor(kCursorPicker);
    SelectNone1->SetDown(true);
    StopViewInteraction();
    PickTransparent1->SetDown(true);
    fPickDialog->Show();
}

void TFrmMain::ClosePickDialog() {
    // The dialog may be closing from its own button: it is hidden now and freed when the
    // next one closes or the window goes.
    if (fPickDialog) {
        fPickDialog->Hide();
        fClosedPickDialog = std::move(fPickDialog);
    }
    PickTransparent1->SetDown(false);
}

void TFrmMain::SetTransparent() {
    if (!fPickDialog)
        return;
    MakeColorTransparent(fPickDialog->PickColor->Color());
}

void TFrmMain::MakeColorTransparent(TColor Color) {
    TRSBitmap* img = ImageBitmap();
    if (img == nullptr || img->Width() == 0)
        return;
    // A step of its own, so it can be undone.
    RecordChange(UndoCaption(Proc(), "Transparent Color "), true);
    UpdateUndoRedoButtons();
    img->SetTransparentColors(Color, Color, 0);
    RastrumView1->Update();
}

// ---------------------------------------------------------------------------------------
// Colour panels and options

void TFrmMain::PaintColorClick() {
    PickPanelColor(*PaintColor);
}

void TFrmMain::FillColorClick() {
    PickPanelColor(*FillColor);
}

void TFrmMain::TransparentColorClick() {
    if (PickPanelColor(*TransparentColor))
        MakeColorTransparent(TransparentColor->Color());
}

void TFrmMain::Transparent1Click() {
    if (Transparent1->Checked()) {
        Opacity1->SetText("0");
        OldPaintColor = PaintColor->Color();
        TRSBitmap* img = ImageBitmap();
        if (img != nullptr && img->Width() > 0 && img->Height() > 0)
            PaintColor->SetColor(RGBToColor(img->GetPixels(0, img->Height() - 1)));
    } else {
        Opacity1->SetText("100");
        PaintColor->SetColor(OldPaintColor);
    }
}

void TFrmMain::Opacity1Change() {
    (void)StrToInt(Opacity1->Text());
}

// ---------------------------------------------------------------------------------------
// The canvas's mouse events

void TFrmMain::RastrumView1MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    (void)Button;
    startX = X;
    startY = Y;
    if (!HasImage())
        return;
    try {
        TRSBitmap& img = *ImageBitmap();
        TRastrumProc& proc = Proc();
        if (DrawPageShown() && PaintPoint->Down()) {
            RecordChange(UndoCaption(proc, "Draw "), false);
            const TPoint p = ViewToBitmap(X, Y);
            fLastPointX = p.X;
            fLastPointY = p.Y;
            PutPixel(img, p.X, p.Y, PaintColor->Color(), OpacityToAlpha(Opacity1->Text()));
            RastrumView1->Update();
            UpdateUndoRedoButtons();
        } else if (DrawPageShown() && (PaintLine->Down() || PaintRectangle->Down() || PaintEllipse->Down())) {
            RecordChange(UndoCaption(proc, PaintLine->Down()        ? "Line "
                                           : PaintRectangle->Down() ? "Rectangle "
                                                                    : "Ellipse "),
                         false);
            UpdateUndoRedoButtons();
        } else if (DrawPageShown() && Fill1->Down()) {
            RecordChange(UndoCaption(proc, "Fill "), false);
            proc.CastColor(RastrumView1->XScr2Bmp(X, true), RastrumView1->YScr2Bmp(Y, true),
                           FillColor->Color(), StrToInt(FillTolerance1->Text()), 1, false);
            RastrumView1->Update();
            UpdateUndoRedoButtons();
        } else if (DrawPageShown() && PickColor1->Down() && RastrumView1->MouseCapture()) {
            const TColor c = PixelUnderPointer(X, Y);
            PaintColor->SetColor(c);
            BrushColor->SetColor(c);
        } else if (DrawPageShown() && Erase1->Down()) {
            RecordChange(UndoCaption(proc, "Erase "), false);
            ErasePoint(X, Y);
            UpdateUndoRedoButtons();
        } else if (PaintPageShown()) {
            // The whole stroke, press to release, is one step named after the brush: the
            // stamps of the moves record none of their own. Without a brush the stamps are
            // empty: the stroke changes nothing and leaves no step.
            if (BrushDown()) {
                RecordChange(UndoCaption(proc, RectangleButton->Down() ? "Rectangle Brush "
                                               : CircleButton->Down()  ? "Circle Brush "
                                                                       : "Spray Brush "),
                             false);
                UpdateUndoRedoButtons();
            }
            RastrumView1MouseMove(Shift, X, Y);
        }
    } catch (const EConvertError& e) {
        ShowError(e);
    }
}

void TFrmMain::ErasePoint(int32_t X, int32_t Y) {
    const TPoint p = ViewToBitmap(X, Y);
    const TIOParams& params = IO().Params();
    const bool alphaImage = params.BitsPerSample() == 8 && params.SamplesPerPixel() == 4;
    PutPixel(*ImageBitmap(), p.X, p.Y, TransparentColor->Color(), alphaImage ? 0 : 255);
    RastrumView1->Update();
}

// The rectangle of the previous shape (press to the last move) back from the undo image.
void TFrmMain::RestoreShapeRect() {
    const TPoint a = ViewToBitmap(startX, startY), b = ViewToBitmap(lastX, lastY);
    Proc().UndoRect(a.X, a.Y, b.X, b.Y);
}

void TFrmMain::DrawShape(int32_t X, int32_t Y, bool Ellipse) {
    RestoreShapeRect();
    TRSBitmap& img = *ImageBitmap();
    const TPoint a = ViewToBitmap(startX, startY), b = ViewToBitmap(X, Y);
    TCanvas* canvas = img.Canvas();
    if (canvas == nullptr)
        return;
    auto shape = [&](TCanvas& C) {
        if (Ellipse)
            C.Ellipse(a.X, a.Y, b.X, b.Y);
        else
            C.Rectangle(a.X, a.Y, b.X, b.Y);
    };
    SetCanvasPen(*canvas, PaintColor->Color());
    if (!Filled1->Checked()) {
        // The outline only, on the image: the alpha channel stays as it is.
        canvas->Brush().SetStyle(TBrushStyle::bsClear);
        shape(*canvas);
    } else {
        const int32_t a8 = OpacityToAlpha(Opacity1->Text());
        const int32_t border = DrawBorderOpague1->Checked() ? 255 : a8;
        canvas->Brush().SetStyle(TBrushStyle::bsSolid);
        canvas->Brush().SetColor(FillColor->Color());
        shape(*canvas);
        if (TCanvas* ac = img.AlphaChannel()->Canvas()) {
            SetCanvasPen(*ac, GreyColor(border));
            ac->Brush().SetStyle(TBrushStyle::bsSolid);
            ac->Brush().SetColor(GreyColor(a8));
            shape(*ac);
        }
    }
    img.Changed();
    RastrumView1->Update();
}

void TFrmMain::RastrumView1MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    try {
        if (HasImage())
            DrawingMove(Shift, X, Y);
    } catch (const EConvertError& e) {
        ShowError(e);
    }
    lastX = X;
    lastY = Y;
}

void TFrmMain::DrawingMove(TShiftState Shift, int32_t X, int32_t Y) {
    const bool captured = RastrumView1->MouseCapture();
    TRSBitmap& img = *ImageBitmap();
    if (DrawPageShown() && PaintPoint->Down() && captured) {
        const TPoint p = ViewToBitmap(X, Y);
        const int32_t a = OpacityToAlpha(Opacity1->Text());
        if (chkContinuous->Checked()) {
            // A 1-pixel line back to the last point, which was drawn before: its end
            // point is not drawn again (as the canvas's LineTo, without moving the whole
            // image through the canvas for each move).
            PutLine(img, p.X, p.Y, fLastPointX, fLastPointY, PaintColor->Color(), a);
        } else {
            PutPixel(img, p.X, p.Y, PaintColor->Color(), a);
        }
        // Only the segment's box is shown anew.
        RastrumView1->UpdateImageRect(TRect{std::min(p.X, fLastPointX), std::min(p.Y, fLastPointY),
                                            std::max(p.X, fLastPointX), std::max(p.Y, fLastPointY)});
        fLastPointX = p.X;
        fLastPointY = p.Y;
    } else if (DrawPageShown() && PaintLine->Down() && captured) {
        RestoreShapeRect();
        const TPoint a = ViewToBitmap(startX, startY), b = ViewToBitmap(X, Y);
        const int32_t alpha = OpacityToAlpha(Opacity1->Text());
        if (TCanvas* c = img.Canvas()) {
            SetCanvasPen(*c, PaintColor->Color());
            c->MoveTo(a.X, a.Y);
            c->LineTo(b.X, b.Y);
            c->LineTo(a.X, a.Y);
        }
        if (TCanvas* ac = img.AlphaChannel()->Canvas()) {
            SetCanvasPen(*ac, GreyColor(alpha));
            ac->MoveTo(a.X, a.Y);
            ac->LineTo(b.X, b.Y);
            ac->LineTo(a.X, a.Y);
        }
        img.Changed();
        RastrumView1->Update();
    } else if (DrawPageShown() && PaintEllipse->Down() && captured) {
        DrawShape(X, Y, true);
    } else if (DrawPageShown() && PaintRectangle->Down() && captured) {
        DrawShape(X, Y, false);
    } else if (DrawPageShown() && PickColor1->Down()) {
        RastrumView1->SetCursor(kCursorPicker);
        const TColor c = PixelUnderPointer(X, Y);
        PaintColor->SetColor(c);
        BrushColor->SetColor(c);
    } else if (DrawPageShown() && PickTransparent1->Down()) {
        PickTransparentMove(Shift, X, Y);
    } else if (DrawPageShown() && Erase1->Down() && captured) {
        ErasePoint(X, Y);
    } else if (PaintPageShown()) {
        PaintBrushMove(Shift, X, Y);
    }
}

void TFrmMain::PickTransparentMove(TShiftState Shift, int32_t X, int32_t Y) {
    TRSBitmap& img = *ImageBitmap();
    const TPoint p = ViewToBitmap(X, Y);
    // Outside the image the pointer shows and picks nothing.
    if (!fPickDialog || !Inside(img, p.X, p.Y))
        return;
    const TRGB px = img.GetPixels(p.X, p.Y);
    const TColor c = RGBToColor(px);
    fPickDialog->ShowColorUnderCursor(c);
    if (Shift.Contains(TShiftStateItem::ssLeft) && PickTransparent1->Down()) {
        fPickDialog->PickColor->SetColor(c);
        SetTransparent();
        RastrumView1->SetCursor(kCursorCross);
        ClosePickDialog();
    }
}

void TFrmMain::RastrumView1MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    (void)Button;
    (void)Shift;
    (void)X;
    (void)Y;
    if (PickColor1->Down()) {
        // A one-shot picker: back to the pen with the picked colour.
        PickColor1->SetDown(false);
        PaintPoint->SetDown(true);
        RastrumView1->SetCursor(kCursorOneShotDone);
    } else if (Fill1->Down()) {
        Fill1->SetDown(false); // one fill per press
        RastrumView1->SetCursor(kCursorOneShotDone);
    }
    ApplyMouseOwner();
    UpdateStatusBar();
}

} // namespace rs
