#pragma once
// TRSShapeLayer: one shape of the catalogue (ellipse, rectangle, star, arrow, speech bubble
// ...) filling the layer box, with the common border and fill. Plain ellipses and
// rectangles that are not turned are drawn directly; every other case through the shape's
// outline, generated once per change in a 0..1000 box and kept in the cached shape points.
#include <cstdint>
#include <string>

#include "rsxlayers_layer.h"

namespace rs {

class TRSShapeLayer : public TRSLayer {
  public:
    // A shape layer of the settings' default shape, 100 x 100.
    explicit TRSShapeLayer(IRSLayerOwner* Owner);
    ~TRSShapeLayer() override;

    void SetDefaults() override;
    void DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing, bool EnableAlpha,
                   bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) override;
    void CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                      bool UseDisplayAR) override;
    bool SupportsFeature(TRSLayerFeatures Feature) override;
    bool ConvertsToPolyline() const override { return true; }
    std::string GetDescription() override;
    std::string GetAsSVG() override;
    bool AddToPDF(TRSPDFBuilder& Dest) override;
    double PreferredAspectRatio() override;
    bool CreatesAtPreferredAspect() const override { return true; }
    bool GetOutlineShape(TRSShape& Value) override {
        Value = fShape;
        return true;
    }
    // The shape; given back it takes Form's shape.
    TRSLayerDrawnForm DrawnForm() override {
        TRSLayerDrawnForm F = TRSLayer::DrawnForm();
        F.HasShape = true;
        F.Shape = fShape;
        return F;
    }
    void SetDrawnForm(const TRSLayerDrawnForm& Form) override {
        if (Form.HasShape)
            SetShape(Form.Shape);
    }
    double RulerValue(TRSRulerAspect Aspect) override;
    // The shape's English name, while the messages are in English.
    bool KindNameDescription(std::string& Name) override;

    // The shape drawn; writing it (or the modifier) drops the cached outline.
    TRSShape Shape() const { return fShape; }
    int32_t ShapeIndex() const override { return static_cast<int32_t>(fShape); }
    void SetShape(TRSShape Value);
    // Handed to the shape generator with the shape (corner or point count of the shapes
    // that take one).
    int32_t ShapeModifier() const { return fShapeModifier; }
    void SetShapeModifier(int32_t Value);

    // How the last DrawLayer drew: true through the direct primitive, false through the
    // outline polygon (nothing else reads it).
    bool RS_LastDrawnDirect() const { return fLastDrawnDirect; }

  protected:
    // The field tables reach the kind's fields; the kind's own table.
    friend struct TRSLayerFields;
    std::span<const TRSFieldInfo<TRSLayer>> FieldTable() const override;
    void AssignKindData(TRSLayer* Source) override;
    void SwapKindData(TRSLayer* OtherLayer) override;

    TRSShape fShape = TRSShape::rssEllipse;
    int32_t fShapeModifier = 0;
    bool fLastDrawnDirect = false;
};

} // namespace rs
