// The insertion overloads that make a layer of one kind and give it its first properties: a
// layer on a rectangle, an image layer of a given size and format or loaded from a file, a
// line between two points, a shape, a text sized to itself and a gradient mask. Each goes
// through LayersInsertEx (which checks the position and records the undo entry) and ends
// like the other overloads (OnNewLayer, ImageChange).
#include <memory>

#include "graphics.h"
#include "msgtext.h"
#include "rastrumio.h"
#include "rsmessages.h"
#include "rsviewlayerops.h"
#include "rsviewmouse.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "syscolors.h"

namespace rs {

namespace {

// The grey colour whose three components are Value (0 .. 255).
TColor GreyOf(int32_t Value) {
    return static_cast<TColor>(Value | Value << 8 | Value << 16);
}

void CheckOpacityByte(int32_t Value) {
    if (Value < 0 || Value > 255)
        throw ERSException(SMaskOpacityOutOfRange(Value));
}

} // namespace

bool TRSViewLayerOps::LoadLayerFile(const std::string& FileName, TRSBitmap& Dest) {
    if (FileName.empty())
        return false;
    try {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&Dest);
        return io.LoadFromFile(FileName, true) && !io.Aborting() && !Dest.IsEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

int32_t TRSViewLayerOps::InsertMadeLayer(int32_t Position, std::unique_ptr<TRSLayer> Layer, int32_t PosX,
                                         int32_t PosY, int32_t Width, int32_t Height) {
    return PlaceNewLayer(Position, std::move(Layer), PosX, PosY, Width, Height, InsertUndoAsked(), true,
                         true);
}

int32_t TRSViewLayerOps::InsertOwnBitmap(int32_t Position, std::unique_ptr<TRSBitmap> Bitmap, int32_t PosX,
                                         int32_t PosY) {
    // The checks of the insertion come before the layer takes the bitmap.
    const int32_t idx = LayersInsertEx(Position, TRSLayerKind::rslkImage, PosX, PosY, -1, -1, Bitmap.get(),
                                       false, InsertUndoAsked(), true, true);
    Bitmap.release(); // the layer owns it now
    return FinishInsert(idx);
}

int32_t TRSViewLayerOps::LayersInsert(int32_t Position, TRSLayerKind Kind, const TRect& Rect) {
    return LayersInsert(Position, Kind, Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top);
}

int32_t TRSViewLayerOps::LayersInsert(int32_t Position, int32_t Width, int32_t Height,
                                      TRSPixelFormat PixelFormat, int32_t PosX, int32_t PosY) {
    auto bmp = std::make_unique<TRSBitmap>();
    bmp->Allocate(std::max(Width, 1), std::max(Height, 1), PixelFormat);
    return InsertOwnBitmap(Position, std::move(bmp), PosX, PosY);
}

int32_t TRSViewLayerOps::LayersInsert(int32_t Position, const std::string& FileName, int32_t PosX,
                                      int32_t PosY) {
    // The file is read before the layer exists: a file that does not load leaves neither a
    // blank layer nor an undo entry behind, and answers -1.
    auto bmp = std::make_unique<TRSBitmap>();
    if (!LoadLayerFile(FileName, *bmp))
        return -1;
    return InsertOwnBitmap(Position, std::move(bmp), PosX, PosY);
}

int32_t TRSViewLayerOps::LayersInsert(int32_t Position, const TPoint& StartPoint, const TPoint& EndPoint,
                                      TColor LineColor, int32_t LineWidth) {
    auto made = NewLayerOf<TRSLayerKind::rslkLine>(fHost.OpsLayerOwner());
    TRSLineLayer& line = *made;
    const int32_t idx = InsertMadeLayer(Position, std::move(made), 0, 0, 0, 0);
    line.SetPoints(StartPoint.X, StartPoint.Y, EndPoint.X, EndPoint.Y, TRSPointBase::rspbBitmap, false, true);
    if (LineColor != clNone)
        line.SetLineColor(LineColor);
    if (LineWidth > 0)
        line.SetLineWidth(LineWidth);
    return FinishInsert(idx);
}

int32_t TRSViewLayerOps::LayersInsert(int32_t Position, TRSShape Shape, int32_t PosX, int32_t PosY,
                                      int32_t Width, int32_t Height) {
    auto made = NewLayerOf<TRSLayerKind::rslkShape>(fHost.OpsLayerOwner());
    TRSShapeLayer& shape = *made;
    const int32_t idx = InsertMadeLayer(Position, std::move(made), PosX, PosY, Width, Height);
    shape.SetShape(Shape);
    return FinishInsert(idx);
}

int32_t TRSViewLayerOps::LayersInsert(int32_t Position, TRSShape Shape, const TRect& Rect, TColor BorderColor,
                                      int32_t BorderWidth, TColor FillColor) {
    auto made = NewLayerOf<TRSLayerKind::rslkShape>(fHost.OpsLayerOwner());
    TRSShapeLayer& shape = *made;
    const int32_t idx = InsertMadeLayer(Position, std::move(made), Rect.Left, Rect.Top,
                                        Rect.Right - Rect.Left, Rect.Bottom - Rect.Top);
    shape.SetShape(Shape);
    shape.SetBorderColor(BorderColor);
    shape.SetBorderWidth(BorderWidth);
    shape.SetFillColor(FillColor);
    return FinishInsert(idx);
}

int32_t TRSViewLayerOps::LayersInsert(int32_t Position, const std::string& Text, int32_t FontSize,
                                      TColor FontColor, const std::string& FontName,
                                      const TFontStyles& FontStyle, int32_t PosX, int32_t PosY) {
    auto made = NewLayerOf<TRSLayerKind::rslkText>(fHost.OpsLayerOwner());
    TRSTextLayer& text = *made;
    const int32_t idx = InsertMadeLayer(Position, std::move(made), PosX, PosY, 0, 0);
    text.SetText(Text);
    if (!FontName.empty())
        text.Font().SetName(FontName);
    if (FontSize > 0)
        text.Font().SetSize(FontSize);
    if (FontColor != clNone)
        text.Font().SetColor(FontColor);
    if (!FontStyle.Empty())
        text.Font().SetStyle(FontStyle);
    text.SizeToText(false);
    return FinishInsert(idx);
}

int32_t TRSViewLayerOps::LayersInsert(int32_t Position, int32_t StartOpacity, int32_t EndOpacity,
                                      TRSGDIPlusGradient MaskGradient, TRSShape MaskShape, int32_t PosX,
                                      int32_t PosY, int32_t Width, int32_t Height, bool MaskInverted) {
    CheckOpacityByte(StartOpacity);
    CheckOpacityByte(EndOpacity);
    if (Position > 0) {
        // The mask covers the layer it goes above unless told otherwise (the accessor raises
        // for a position beyond the list, before anything is made).
        TRSLayer* below = GetLayer(Position - 1);
        if (Width <= 0 || Height <= 0) {
            Width = below->Width();
            Height = below->Height();
        }
        if (PosX == -1 || PosY == -1) {
            PosX = below->PosX();
            PosY = below->PosY();
        }
    }
    if (MaskInverted)
        std::swap(StartOpacity, EndOpacity);
    auto made = NewLayerOf<TRSLayerKind::rslkShape>(fHost.OpsLayerOwner());
    TRSShapeLayer& mask = *made;
    const int32_t idx = InsertMadeLayer(Position, std::move(made), PosX, PosY, Width, Height);
    mask.SetShape(MaskShape);
    mask.SetFillGradient(MaskGradient);
    mask.SetFillColor(GreyOf(StartOpacity));
    mask.SetFillColor2(GreyOf(EndOpacity));
    mask.SetBorderWidth(0);
    mask.SetMaskInverted(MaskInverted);
    mask.SetIsMask(true);
    mask.SetVisible(false);
    return FinishInsert(idx);
}

// Every add form first cancels the enabled tools that cancel on a mode change: a half-made
// stroke or crop belongs to the stack as it was.
int32_t TRSViewLayerOps::LayersAdd(TRSLayerKind Kind, const TRect& Rect) {
    fMouse.CancelTools();
    return LayersInsert(fLayers.Count(), Kind, Rect);
}

int32_t TRSViewLayerOps::LayersAdd(int32_t Width, int32_t Height, TRSPixelFormat PixelFormat, int32_t PosX,
                                   int32_t PosY) {
    fMouse.CancelTools();
    return LayersInsert(fLayers.Count(), Width, Height, PixelFormat, PosX, PosY);
}

int32_t TRSViewLayerOps::LayersAdd(const std::string& FileName, int32_t PosX, int32_t PosY) {
    fMouse.CancelTools();
    return LayersInsert(fLayers.Count(), FileName, PosX, PosY);
}

int32_t TRSViewLayerOps::LayersAdd(const TPoint& StartPoint, const TPoint& EndPoint, TColor LineColor,
                                   int32_t LineWidth) {
    fMouse.CancelTools();
    return LayersInsert(fLayers.Count(), StartPoint, EndPoint, LineColor, LineWidth);
}

int32_t TRSViewLayerOps::LayersAdd(TRSShape Shape, int32_t PosX, int32_t PosY, int32_t Width,
                                   int32_t Height) {
    fMouse.CancelTools();
    return LayersInsert(fLayers.Count(), Shape, PosX, PosY, Width, Height);
}

int32_t TRSViewLayerOps::LayersAdd(TRSShape Shape, const TRect& Rect, TColor BorderColor, int32_t BorderWidth,
                                   TColor FillColor) {
    fMouse.CancelTools();
    return LayersInsert(fLayers.Count(), Shape, Rect, BorderColor, BorderWidth, FillColor);
}

int32_t TRSViewLayerOps::LayersAdd(const std::string& Text, int32_t FontSize, TColor FontColor,
                                   const std::string& FontName, const TFontStyles& FontStyle, int32_t PosX,
                                   int32_t PosY) {
    fMouse.CancelTools();
    return LayersInsert(fLayers.Count(), Text, FontSize, FontColor, FontName, FontStyle, PosX, PosY);
}

int32_t TRSViewLayerOps::LayersAdd(int32_t StartOpacity, int32_t EndOpacity, TRSGDIPlusGradient MaskGradient,
                                   TRSShape MaskShape, int32_t PosX, int32_t PosY, int32_t Width,
                                   int32_t Height, bool MaskInverted) {
    fMouse.CancelTools();
    // A mask goes directly above the topmost image layer (the one it is meant for).
    int32_t at = fLayers.Count();
    for (int32_t i = fLayers.Count() - 1; i >= 0; --i)
        if (fLayers[static_cast<size_t>(i)]->IsImage()) {
            at = i + 1;
            break;
        }
    return LayersInsert(at, StartOpacity, EndOpacity, MaskGradient, MaskShape, PosX, PosY, Width, Height,
                        MaskInverted);
}

} // namespace rs
