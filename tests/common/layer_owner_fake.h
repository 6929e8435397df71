#pragma once
// A small owning view for layer tests: it holds the layer list, a zoom, offsets and a scroll
// position, maps between client and bitmap coordinates the simple way (client = bitmap x
// zoom / 100 + offset - scroll), counts the notices it gets, and composes its layers into a
// back buffer as the image view does (layer 0 over the whole image area, each layer in
// list order).
#include <functional>
#include <memory>
#include <vector>

#include "rsioparams.h"
#include "rsmath.h"
#include "rsxlayers.h"

namespace rs::test {

// An image layer that shows its stored rotation.
class TProbeImageLayer : public TRSImageLayer {
  public:
    using TRSImageLayer::TRSImageLayer;
    double StoredRotate() const { return fRotate; }
};

// A layer of the shape kind that fills its drawing with one colour and keeps the size it
// was asked to draw at.
class TStubShapeLayer : public TRSLayer {
  public:
    explicit TStubShapeLayer(IRSLayerOwner* Owner) : TRSLayer(Owner) {
        TRSScopedFlag Updating(fUpdating);
        fKind = TRSLayerKind::rslkShape;
        SetDefaults();
        fResizedWidth = 100;
        fResizedHeight = 100;
    }
    void DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool, bool, bool, uint8_t, bool) override {
        DrawnWidth = Width;
        DrawnHeight = Height;
        ++Draws;
        Dest.Allocate(Width, Height, TRSPixelFormat::rs24RGB);
        Dest.Fill(static_cast<double>(clRed));
    }
    void CopyToBitmap(TRSBitmap& Dest, int32_t W, int32_t H, bool EnableAlpha, bool UseDisplayAR) override {
        DrawLayer(Dest, W, H, false, EnableAlpha, UseDisplayAR, 1, false);
    }
    int32_t DrawnWidth = 0, DrawnHeight = 0, Draws = 0;
};

class TFakeLayerOwner : public IRSLayerOwner {
  public:
    TFakeLayerOwner() = default;
    TFakeLayerOwner(const TFakeLayerOwner&) = delete;
    TFakeLayerOwner& operator=(const TFakeLayerOwner&) = delete;
    virtual ~TFakeLayerOwner() = default;

    template <typename L> L* Add(std::unique_ptr<L> Layer) {
        L* p = Layer.get();
        Layers.push_back(std::move(Layer));
        return p;
    }
    TProbeImageLayer* AddImage(int32_t W, int32_t H) {
        return Add(std::make_unique<TProbeImageLayer>(this, W, H));
    }
    TRSLayer* Get(int32_t i) { return Layers[static_cast<size_t>(i)].get(); }

    // Composes every visible layer into Dst (rs24RGB, the client area), the image area being
    // layer 0's size at the zoom, as the view's paint pipeline calls the layers.
    void Paint(TRSBitmap& Dst, TResampleFilter Filter = TResampleFilter::rfNone,
               TRSAntialiasMode RotationFilter = TRSAntialiasMode::rsrNone) {
        TRSLayer* L0 = Get(0);
        const int32_t bw = L0->OriginalWidth(), bh = L0->OriginalHeight();
        for (int32_t i = 0; i < LayersCount(); ++i) {
            if (!Get(i)->Visible())
                continue;
            Get(i)->PaintTo(&Dst, i, nullptr, nullptr, nullptr, OffsetX_, OffsetY_,
                            static_cast<int32_t>(Round(bw * Zoom / 100)),
                            static_cast<int32_t>(Round(bh * Zoom / 100)), 0, 0, bw, bh, true, false, Filter,
                            RotationFilter, false);
        }
    }

    // ---- IRSLayerOwner ----
    int32_t LayersCount() const override { return static_cast<int32_t>(Layers.size()); }
    TRSLayer* GetLayer(int32_t Index) override { return Get(Index); }
    int32_t LayersIndexOf(const TRSLayer* Layer) const override {
        for (size_t i = 0; i < Layers.size(); ++i)
            if (Layers[i].get() == Layer)
                return static_cast<int32_t>(i);
        return -1;
    }
    int32_t LayersCurrent() const override { return Current; }
    void LayersArrange(int32_t, int32_t, bool) override {}
    void LayersSelectByGroupIndex(int32_t, bool, bool) override { ++GroupSelections; }
    TRSRectangle LayersRect(bool, bool) override { return Rect; }
    TRSLayerOptions LayerOptions() const override { return Options; }
    double ZoomX() const override { return Zoom; }
    double ZoomY() const override { return Zoom; }
    int32_t OffsetX() const override { return OffsetX_; }
    int32_t OffsetY() const override { return OffsetY_; }
    int32_t ViewX() const override { return ViewX_; }
    int32_t ViewY() const override { return ViewY_; }
    int32_t XScr2Bmp(int32_t x, bool) override {
        return static_cast<int32_t>(Trunc((x - OffsetX_ + ViewX_) * 100.0 / Zoom));
    }
    int32_t YScr2Bmp(int32_t y, bool) override {
        return static_cast<int32_t>(Trunc((y - OffsetY_ + ViewY_) * 100.0 / Zoom));
    }
    int32_t XBmp2Scr(int32_t x, bool) override {
        return static_cast<int32_t>(Round(x * Zoom / 100)) + OffsetX_ - ViewX_;
    }
    int32_t YBmp2Scr(int32_t y, bool) override {
        return static_cast<int32_t>(Round(y * Zoom / 100)) + OffsetY_ - ViewY_;
    }
    void RS_SetLayerChangePending(bool) override { ++Pending; }
    void Update() override { ++Updates; }
    void CallBitmapChangeEvents(TRSChangeType) override {}
    void DoLayerSelectionChange(TRSLayer*) override { ++SelectionChanges; }
    int32_t LayersCaching() const override { return Caching; }
    bool LayersCropped() const override { return false; }
    bool EnableAlphaChannel() const override { return true; }
    bool LayersFastOutput() const override { return false; }
    int32_t MinBitmapSize() const override { return 2; }
    bool LayersFastDrawingActive() override { return false; }
    int32_t LayersRotateStep() const override { return 45; }
    bool HasBeforeDrawLayer() const override { return static_cast<bool>(OnBeforeDrawLayer); }
    void DoBeforeDrawLayer(TRSBitmap* Bitmap, int32_t LayerIndex) override {
        OnBeforeDrawLayer(Bitmap, LayerIndex);
    }
    void WaitForImageReady() override {}
    void RS_SetBitmap(TRSBitmap* bmp, TRSBitmap* CheckBmp) override {
        if (CurrentBitmap == CheckBmp)
            CurrentBitmap = bmp;
    }
    TIOParams* IOParams() override { return &Params; }

    std::vector<std::unique_ptr<TRSLayer>> Layers;
    double Zoom = 100;
    int32_t OffsetX_ = 0, OffsetY_ = 0, ViewX_ = 0, ViewY_ = 0;
    int32_t Current = 0;
    int32_t Caching = 0;
    TRSLayerOptions Options = DefaultLayerOptions();
    TRSRectangle Rect;
    TIOParams Params;
    TRSBitmap* CurrentBitmap = nullptr;
    std::function<void(TRSBitmap*, int32_t)> OnBeforeDrawLayer;
    int32_t Pending = 0, Updates = 0, SelectionChanges = 0, GroupSelections = 0;
};

} // namespace rs::test
