// The image view's layer parts (the layer operations, rsviewlayerops.h, and the layer
// editing, rsviewlayerediting.h) call what a descendant of the view may extend through the
// view: a view that overrides DoNewLayer and LayersSetPropertiesEx sees every call the parts
// make, whichever of the view's names started it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rastrumview.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"

namespace rs {
namespace layer_parts_test {

class TSpyView : public TRastrumView {
  public:
    std::vector<std::pair<int32_t, TRSLayerKind>> NewLayers;
    std::vector<std::string> Properties;
    void DoNewLayer(int32_t LayerIdx, TRSLayerKind LayerKind) override {
        NewLayers.emplace_back(LayerIdx, LayerKind);
        TRastrumView::DoNewLayer(LayerIdx, LayerKind);
    }
    void LayersSetPropertiesEx(int32_t LayerIndex, TStrings* Props, const std::string& PropName,
                               const std::string& Value, bool SaveUndo, const std::string& UndoMsg) override {
        Properties.push_back(std::to_string(LayerIndex) + " " + PropName + "=" + Value);
        TRastrumView::LayersSetPropertiesEx(LayerIndex, Props, PropName, Value, SaveUndo, UndoMsg);
    }
};

TEST(LayerParts, AViewsOverridesSeeThePartsCalls) {
    auto v = TRastrumView::Create<TSpyView>();
    v->SetBounds(0, 0, 200, 150);
    v->RSBitmap()->Allocate(200, 150, TRSPixelFormat::rs24RGB);
    v->Update();
    int32_t told = 0;
    v->OnNewLayer = [&](TObject* Sender, int32_t, TRSLayerKind) { told += Sender == v.get(); };

    // Insertions of every form end in the view's DoNewLayer, with the new layer's place.
    EXPECT_EQ(v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 40, 30), 1);
    EXPECT_EQ(v->LayersInsert(1, TRSLayerKind::rslkText, TRect{5, 5, 60, 40}), 1);
    EXPECT_EQ(v->LayersAdd(TPoint{0, 0}, TPoint{50, 50}, clRed, 2), 3);
    const std::vector<std::pair<int32_t, TRSLayerKind>> expected{
        {1, TRSLayerKind::rslkShape}, {1, TRSLayerKind::rslkText}, {3, TRSLayerKind::rslkLine}};
    EXPECT_EQ(v->NewLayers, expected);
    EXPECT_EQ(told, 3);

    // Property writes, and the caching limit's clearing of every layer's cache, go through
    // the view's LayersSetPropertiesEx; a limit that does not change, or -1, clears nothing.
    v->LayersSetProperties(2, "RSLP_Visible", "False");
    v->SetLayersCaching(4);
    v->SetLayersCaching(4);
    v->SetLayersCaching(-1);
    const std::vector<std::string> writes{"2 RSLP_Visible=False", "-3 RSLP_LAYER_CACHE_CLEAR=True"};
    EXPECT_EQ(v->Properties, writes);
    EXPECT_FALSE(v->GetLayer(2)->Visible());
    EXPECT_EQ(v->LayersCaching(), -1);
}

} // namespace layer_parts_test
} // namespace rs
