// The layer-properties dialog as the view opens it: which layer it gets, and the "Layer
// Properties" undo entry, recorded only after a confirmed dialog that changed something and
// holding the layers as they were before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rsviewhooks.h"

namespace rs {
namespace layer_props_dialog_test {

using test::StackRecords;

// What the installed fake dialog does; the hook is a plain function.
struct TFakeDialog {
    bool Confirm = true;
    double NewOpacity = -1; // < 0: change nothing
    std::vector<int32_t> Layers;
    std::vector<bool> Reverts;
    std::vector<std::string> Captions;
};
TFakeDialog gFake;

bool FakeDialog(TRastrumView& View, int32_t LayerIdx, bool RevertOnCancel, const std::string& Caption) {
    gFake.Layers.push_back(LayerIdx);
    gFake.Reverts.push_back(RevertOnCancel);
    gFake.Captions.push_back(Caption);
    if (gFake.NewOpacity >= 0) {
        TRSLayer* layer = View.GetLayer(LayerIdx);
        const double old = layer->Opacity();
        layer->SetOpacity(gFake.NewOpacity); // applied live while the user types
        if (!gFake.Confirm && RevertOnCancel)
            layer->SetOpacity(old);
    }
    return gFake.Confirm;
}

class LayerPropsDialog : public test::TLayerStackTest {
  protected:
    void SetUp() override {
        TLayerStackTest::SetUp();
        gFake = {};
        fPrevious = SetLayerPropertiesDialog(&FakeDialog);
    }
    void TearDown() override { SetLayerPropertiesDialog(fPrevious); }
    std::unique_ptr<TRastrumView> NewView() {
        auto v = test::ViewOverBackground(300, 240, 200, 160, 0x306090);
        for (int32_t k = 0; k < 2; ++k) {
            auto b = test::SolidBitmap(40, 30, 0x00FF00);
            v->LayersAdd(b.get(), 10 + 50 * k, 20, true);
        }
        v->SetLayersCurrent(1);
        return v;
    }
    TLayerPropertiesDialog fPrevious = nullptr;
};

TEST_F(LayerPropsDialog, WithoutAnInstalledDialogNothingOpens) {
    SetLayerPropertiesDialog(nullptr);
    auto v = NewView();
    auto& proc = ProcOf(*v);
    proc.ClearAllUndo();
    EXPECT_FALSE(v->LayersShowPropertiesDialog(1));
    EXPECT_EQ(proc.UndoCount(), 0);
}

TEST_F(LayerPropsDialog, TheLayerItGetsAndTheUndoEntryOfAConfirmedChange) {
    auto v = NewView();
    auto& proc = ProcOf(*v);
    proc.ClearAllUndo();
    const auto before = StackRecords(*v);
    const double opacity = v->GetLayer(2)->Opacity();

    gFake.NewOpacity = 0.5;
    EXPECT_TRUE(v->LayersShowPropertiesDialog(2));
    EXPECT_TRUE(v->LayersShowPropertiesDialog(99)); // outside the list: the current layer
    EXPECT_EQ(gFake.Layers, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(gFake.Reverts, (std::vector<bool>{true, true}));
    EXPECT_EQ(gFake.Captions, (std::vector<std::string>{"", ""}));
    EXPECT_DOUBLE_EQ(v->GetLayer(2)->Opacity(), 0.5);
    ASSERT_EQ(proc.UndoCount(), 2);
    EXPECT_EQ(proc.UndoCaptions(0), "Layer Properties");

    // The entries hold the layers as they were before each dialog.
    proc.Undo(true);
    EXPECT_DOUBLE_EQ(v->GetLayer(2)->Opacity(), 0.5) << "the second dialog changed layer 1 only";
    proc.Undo(true);
    EXPECT_EQ(proc.UndoCount(), 0);
    EXPECT_DOUBLE_EQ(v->GetLayer(2)->Opacity(), opacity);
    EXPECT_TRUE(StackRecords(*v) == before);
}

TEST_F(LayerPropsDialog, CancelledOrUnchangedDialogsRecordNothing) {
    struct Case {
        bool Confirm;
        double NewOpacity;
        bool Result;
    };
    const Case cases[] = {{false, -1, false}, {false, 0.25, false}, {true, -1, true}};
    for (const Case& c : cases) {
        auto v = NewView();
        // One real step before, and room for one entry only: an entry for a dialog that
        // changed nothing would push it out.
        auto& proc = ProcOf(*v, 1);
        proc.ClearAllUndo();
        proc.SaveUndo("Earlier step", TRSUndoSource::rsuLayer, true, 0);
        ASSERT_EQ(proc.UndoCount(), 1);
        const auto records = StackRecords(*v);

        gFake.Confirm = c.Confirm;
        gFake.NewOpacity = c.NewOpacity;
        EXPECT_EQ(v->LayersShowPropertiesDialog(1), c.Result) << c.Confirm;
        EXPECT_EQ(StackRecords(*v), records) << c.Confirm;
        ASSERT_EQ(proc.UndoCount(), 1) << c.Confirm;
        EXPECT_EQ(proc.UndoCaptions(0), "Earlier step") << c.Confirm;
    }
}

} // namespace layer_props_dialog_test
} // namespace rs
