// The brushes of the Paint page: the brush layer (layer 1 of the canvas view) holds a small
// bitmap in the brush colour whose alpha channel is the brush's shape; it follows the
// pointer, and while the left button is held every move stamps it into the image with the
// chosen render operation. The press records one undo image of the image: a stroke is one
// step, however many stamps it makes.
#include <algorithm>

#include "frmmain.h"
#include "graphics.h"
#include "painttools.h"
#include "random.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsrenderops.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"
#include "sysutils.h"

namespace rs {

namespace {

constexpr int32_t kBrushLayer = 1;
// The operations the brush list names: the render operations up to Luminosity, in their order.
constexpr int32_t kBrushOperationCount = static_cast<int32_t>(TRSRenderOperation::rslLuminosity) + 1;

// The brush's alpha at half size for an antialiased brush: each pixel the mean of its 2 x 2
// block, which is what the fast linear filter paints at exactly half size.
void HalveAlpha(TRSBitmap& Src, TRSBitmap& Dest) {
    const int32_t w = Src.Width() / 2, h = Src.Height() / 2;
    Dest.Allocate(w, h, TRSPixelFormat::rs8g);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sum = Src.GetPixels_rs8(2 * x, 2 * y) + Src.GetPixels_rs8(2 * x + 1, 2 * y) +
                                Src.GetPixels_rs8(2 * x, 2 * y + 1) + Src.GetPixels_rs8(2 * x + 1, 2 * y + 1);
            Dest.SetPixels_rs8(x, y, static_cast<uint8_t>((sum + 2) / 4));
        }
}

} // namespace

void TFrmMain::FillBrushOperations() {
    if (Operation->ItemCount() != 0)
        return;
    for (int32_t op = 0; op < kBrushOperationCount; ++op)
        Operation->AddItem(RenderOperationShortName(static_cast<TRSRenderOperation>(op)));
}

int32_t TFrmMain::BrushOperationIndex() const {
    return std::clamp(Operation->ItemIndex(), 0, kBrushOperationCount - 1);
}

bool TFrmMain::BrushDown() const {
    return RectangleButton->Down() || CircleButton->Down() || PointsButton->Down();
}

void TFrmMain::BrushButtonClick(TToolButton& Button) {
    if (Button.Down()) {
        // A brush put down ends the Select page's mode, as a drawing tool does.
        fSelectModes = {};
        SelectNone1->SetDown(true);
        RastrumView1->SetCursor(kCursorPen);
        DisplayGrid1->SetChecked(false);
        RastrumView1->SetDisplayGridKind(TRSGridKind::rsdgNone);
        chkAntialias->SetChecked(false);
    } else {
        RastrumView1->SetCursor(kCursorToolUp);
    }
    ApplyMouseOwner();
    CreateBrush();
}

void TFrmMain::RectangleButtonClick() {
    BrushButtonClick(*RectangleButton);
}

void TFrmMain::CircleButtonClick() {
    BrushButtonClick(*CircleButton);
}

void TFrmMain::PointsButtonClick() {
    DisplayGrid1->SetChecked(false);
    RastrumView1->SetDisplayGridKind(TRSGridKind::rsdgNone);
    RastrumView1->SetCursor(kCursorOneShotDone);
    if (PointsButton->Down()) {
        fSelectModes = {};
        SelectNone1->SetDown(true);
    }
    ApplyMouseOwner();
    CreateBrush();
}

void TFrmMain::BrushColorClick() {
    PickPanelColor(*BrushColor);
    CreateBrush();
}

void TFrmMain::CreateBrush() {
    TRastrumView& v = *RastrumView1;
    if (v.LayersCount() == 0)
        return;
    // 1. The brush layer, current.
    if (v.LayersCount() == 1)
        v.LayersAdd(TRSLayerKind::rslkImage, -1, -1, 0, 0);
    v.SetLayersCurrent(kBrushLayer);
    // 2. The size (a size below 1 counts as 1); a 1-pixel brush cannot be antialiased.
    // Unchecking raises the box's click, which builds the brush once more; this run then
    // goes on and builds it again.
    int32_t n = std::max(1, StrToIntDef(BrushSize->Text(), 1));
    if (n == 1)
        chkAntialias->SetChecked(false);
    if (chkAntialias->Checked())
        n *= 2;
    const int32_t t = std::clamp(StrToIntDef(Transparency->Text(), 255), 0, 255);
    // 3., 4. The bitmap in the brush colour, its alpha 0: fully transparent.
    TRSBitmap* brush = v.LayerBitmap(kBrushLayer);
    if (brush == nullptr)
        return;
    brush->Allocate(n, n, TRSPixelFormat::rs24RGB);
    brush->Fill(static_cast<double>(ColorToRGB(BrushColor->Color())));
    TRSBitmap& alpha = *brush->AlphaChannel();
    alpha.Fill(0.0);
    // 5. The shape, by the first brush button down.
    const int32_t s = n + 1;
    if (RectangleButton->Down()) {
        alpha.Fill(static_cast<double>(t));
    } else if (CircleButton->Down()) {
        if (TCanvas* c = alpha.Canvas()) {
            c->Pen().SetColor(GreyColor(t));
            c->Brush().SetStyle(TBrushStyle::bsSolid);
            c->Brush().SetColor(GreyColor(t));
            c->Ellipse(0, 0, s, s);
        }
    } else if (PointsButton->Down() && n > 1) {
        const int32_t r = n / 2;
        for (int32_t i = 0; i < 3 * n + 1; ++i) {
            int32_t x = 0, y = 0;
            do {
                x = Random(n);
                y = Random(n);
            } while ((x - r) * (x - r) + (y - r) * (y - r) >= r * r);
            alpha.SetPixels_rs8(x, y, static_cast<uint8_t>(t));
        }
    }
    alpha.Changed();
    brush->Changed();
    // 6. The brush goes to the view's top-left corner.
    PaintBrushMove({}, 0, 0);
}

void TFrmMain::PaintBrushMove(TShiftState Shift, int32_t X, int32_t Y) {
    (void)Shift;
    TRastrumView& v = *RastrumView1;
    const int32_t k = BrushOperationIndex();
    if (v.LayersCount() != 2)
        return;
    TRSLayer* layer = v.GetLayer(kBrushLayer);
    TRSBitmap* brush = v.LayerBitmap(kBrushLayer);
    TRSBitmap* image = v.LayerBitmap(kImageLayer);
    if (layer == nullptr || brush == nullptr || image == nullptr)
        return;
    const int32_t w = brush->Width(), h = brush->Height();
    const bool antialias = chkAntialias->Checked();
    const int32_t dw = antialias ? w / 2 : w, dh = antialias ? h / 2 : h;
    layer->SetWidth(dw);
    layer->SetHeight(dh);
    const int32_t px = v.XScr2Bmp(X, false) - layer->Width() / 2;
    const int32_t py = v.YScr2Bmp(Y, false) - layer->Height() / 2;
    layer->SetPosX(px);
    layer->SetPosY(py);
    layer->SetOperation(static_cast<TRSRenderOperation>(k));
    if (v.MouseCapture() && w > 0 && h > 0 && BrushDown()) {
        // The press recorded the stroke's one undo step; the stamp marks the image changed.
        SetModified(true);
        brush->RenderToTRSBitmapEx(image, px, py, dw, dh, 0, 0, w, h, true, 255,
                                   antialias ? TResampleFilter::rfFastLinear : TResampleFilter::rfNone,
                                   static_cast<TRSRenderOperation>(k), 1.0);
        // Painted pixels become at least as opaque as the brush there.
        if (!antialias) {
            brush->MergeAlphaRectTo(image, 0, 0, px, py, w, h, TRSMergeMethod::rsmmMax, 1.0);
        } else {
            TRSBitmap half;
            HalveAlpha(*brush->AlphaChannel(), half);
            half.MergeRectTo(image->AlphaChannel(), 0, 0, px, py, dw, dh, TRSMergeMethod::rsmmMax, 1.0,
                             false);
        }
    }
    v.Update();
}

} // namespace rs
