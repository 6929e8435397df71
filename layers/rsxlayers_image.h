#pragma once
// TRSImageLayer: the layer kind that holds pixels, a TRSBitmap of its own shown inside the
// layer box at any size, rotation, opacity and blend operation. Layer 0 of every image view
// is one, over the view's background bitmap.
#include <array>
#include <cstdint>
#include <memory>

#include "rsxlayers_layer.h"

namespace rs {

// The border rectangle as the class library draws it (see rsxlayers_image.cpp): a frame of
// pen width P and colour C over columns X .. X + W and rows Y .. Y + H, clipped to B, its
// alpha made opaque; nothing for P <= 0 or clNone.
void DrawBorderRect(TRSBitmap& B, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t P, TColor C);

class TRSImageLayer : public TRSLayer {
  public:
    // The main constructor: with JustAssign and a TemplateBitmap the layer takes that very
    // bitmap (owning it unless RS_SetFreeBitmapOnDestroy(false)); otherwise a new bitmap of
    // the template's size and format (pixels not copied), or an empty one.
    TRSImageLayer(IRSLayerOwner* Owner, TRSBitmap* TemplateBitmap, bool JustAssign);
    // A new rs24RGB bitmap of Width x Height.
    TRSImageLayer(IRSLayerOwner* Owner, int32_t Width, int32_t Height);
    // Any layer rendered into pixels (the conversion to an image layer).
    TRSImageLayer(IRSLayerOwner* Owner, TRSLayer* TemplateLayer, double QualityFactor, bool CropAlpha);
    ~TRSImageLayer() override;

    void SetDefaults() override;
    TRSBitmap* GetBitmap() override { return fBitmap; }
    bool IsImage() const override { return true; }
    void DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing, bool EnableAlpha,
                   bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) override;
    bool Modified() const override;
    void SetModified(bool Value) override;
    void CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                      bool UseDisplayAR) override;
    void PaintTo(TRSBitmap* DstBitmap, int32_t LyrIdx, TRSBitmap::TRSRenderTable* XLUT,
                 TRSBitmap::TRSRenderTable* YLUT, const TRect* UpdRect, int32_t xDst, int32_t yDst,
                 int32_t dxDst, int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                 bool EnableAlpha, bool SolidBackground, TResampleFilter Filter,
                 TRSAntialiasMode RotationFilter, bool ResizingLayer) override;
    bool SupportsFeature(TRSLayerFeatures Feature) override;
    std::string GetDescription() override;
    std::string GetAsSVG() override;
    bool AddToPDF(TRSPDFBuilder& Dest) override;
    double WidthD() const override;
    double HeightD() const override;
    int32_t OriginalWidth() const override;
    int32_t OriginalHeight() const override;
    bool IsOriginalSize() const override { return fResizedWidth == 0 && fResizedHeight == 0; }
    double PreferredAspectRatio() override;
    void RestoreAspectRatio(bool PreferredOnly) override;
    void SetAlphaEdgeFeathering(int32_t Value) override;
    void SetMaskInverted(bool Value) override;
    bool ImageDrawingIsRotated() override;
    // Turned, its box is the four corners it placed when it was last painted.
    bool ItemTurnedCorners(std::array<TPoint, 4>& Corners) override {
        if (!ImageDrawingIsRotated())
            return false;
        Corners = RotatedClientAreaPts;
        return true;
    }

    // DoCopy copies bmp's content into the layer's bitmap; otherwise the layer uses bmp
    // itself (ownership as RS_FreeBitmapOnDestroy says).
    void SetBitmapEx(TRSBitmap* bmp, bool DoCopy);
    bool RS_FreeBitmapOnDestroy() const { return fFreeBitmapOnDestroy; }
    void RS_SetFreeBitmapOnDestroy(bool Value) { fFreeBitmapOnDestroy = Value; }
    bool ReplaceImageBitmap(TRSBitmap* Bitmap, bool Owned) override {
        SetBitmapEx(Bitmap, false);
        fFreeBitmapOnDestroy = Owned;
        return true;
    }
    bool OwnsImageBitmap() const override { return fFreeBitmapOnDestroy; }
    // Re-allocates the bitmap at max(Width, 1) x max(Height, 1) filled with FillColor.
    void Clear(TColor FillColor, int32_t Width, int32_t Height);
    bool ClearImage(TColor FillColor, int32_t Width, int32_t Height) override {
        Clear(FillColor, Width, Height);
        return true;
    }
    // Crops the bitmap to its non-transparent pixels; False (nothing changed) when there are none.
    bool CropAlpha();
    // Back to the bitmap's own size (no notice).
    void RestoreSize() override;

    // Outline colour for edge smoothing when layers are merged (set from a template layer).
    TColor RS_ApplySmoothing = clNone;
    // Corners of the rotated layer in view coordinates, written by every rotated paint.
    std::array<TPoint, 4> RotatedClientAreaPts{TPoint{-1, -1}, TPoint{0, 0}, TPoint{0, 0}, TPoint{0, 0}};

  protected:
    void GetRotatedClientPoints(std::array<TPoint, 4>& Points) override;
    void AssignKindData(TRSLayer* Source) override;
    void SwapKindData(TRSLayer* OtherLayer) override;

  private:
    // The field tables reach the kind's fields; the kind's own table.
    friend struct TRSLayerFields;
    std::span<const TRSFieldInfo<TRSLayer>> FieldTable() const override;
    void WaitForOwnerImage();
    void PaintMagnifier(TRSBitmap* DstBitmap, TResampleFilter Filter);
    void FreeOwnedBitmap();

    TRSBitmap* fBitmap = nullptr;
    bool fFreeBitmapOnDestroy = true;
};

} // namespace rs
