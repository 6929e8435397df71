// Inserting, removing and arranging layers, and undoing each step to the exact earlier
// stack (every layer's record, pixels and GUID included).
#include <gtest/gtest.h>

#include <functional>

#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rsxlayers_shape.h"

namespace rs {
namespace layer_stack_test {

using test::StackRecords;

class LayerStack : public test::TLayerStackTest {
  protected:
    // A 1000 x 800 view at 100 % over a 400 x 300 background.
    std::unique_ptr<TRastrumView> NewView() {
        auto v = test::OffscreenView(1000, 800);
        v->RSBitmap()->Allocate(400, 300, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0x204060));
        v->SetZoom(100);
        v->Update();
        return v;
    }
    static std::vector<TRSLayerKind> Kinds(TRastrumView& V) {
        std::vector<TRSLayerKind> k;
        for (int32_t i = 0; i < V.LayersCount(); ++i)
            k.push_back(V.GetLayer(i)->Kind());
        return k;
    }
    // Layer 1 a shape with its mask above it at 2, layer 3 another shape.
    std::unique_ptr<TRastrumView> ViewWithMask() {
        auto v = NewView();
        v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
        v->GetLayer(1)->SetName("owner");
        v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
        v->GetLayer(2)->SetIsMask(true);
        v->GetLayer(2)->SetName("mask");
        v->LayersAdd(TRSLayerKind::rslkShape, 20, 20, 50, 50);
        v->GetLayer(3)->SetName("other");
        return v;
    }
    static std::vector<std::string> Names(TRastrumView& V) {
        std::vector<std::string> n; // above the background
        for (int32_t i = 1; i < V.LayersCount(); ++i)
            n.push_back(V.GetLayer(i)->Name());
        return n;
    }
};

TEST_F(LayerStack, InsertionPlaces) {
    // A text layer asked for at 0 goes to 1: only an image stands at 0.
    auto v = NewView();
    EXPECT_EQ(v->LayersInsert(0, TRSLayerKind::rslkText, 5, 5, 0, 0), 1);
    EXPECT_EQ(Kinds(*v), (std::vector{TRSLayerKind::rslkImage, TRSLayerKind::rslkText}));
    EXPECT_EQ(v->LayersCurrent(), 1);
    // An image layer asked for at 0 goes there.
    auto img = test::SolidBitmap(30, 20, 0x0000FF);
    EXPECT_EQ(v->LayersInsert(0, img.get(), 0, 0, true), 0);
    EXPECT_EQ(v->GetLayer(0)->Width(), 30);

    // At a mask's index the new layer goes below the mask's owner, and the mask stays
    // directly above its owner.
    auto m = ViewWithMask();
    EXPECT_EQ(m->LayersInsert(2, TRSLayerKind::rslkShape, 0, 0, 10, 10), 1);
    m->GetLayer(1)->SetName("new");
    EXPECT_EQ(Names(*m), (std::vector<std::string>{"new", "owner", "mask", "other"}));
    EXPECT_EQ(m->GetLayer(2)->GetLayerMaskIndex(), 3);
}

TEST_F(LayerStack, CascadeOfAutomaticPlaces) {
    auto v = NewView();
    struct TCase {
        int32_t Size;
        int32_t Pos; // -1: the kind's own place (not moved by the cascade)
    } cases[] = {{100, 40}, {100, 80}, {100, 120}, {950, -1}, {100, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        const int32_t i = v->LayersAdd(TRSLayerKind::rslkShape, -1, -1, c.Size, c.Size);
        if (c.Pos >= 0) {
            EXPECT_EQ(v->GetLayer(i)->PosX(), c.Pos);
            EXPECT_EQ(v->GetLayer(i)->PosY(), c.Pos);
        } else {
            EXPECT_EQ(v->NextLayerPosition(), 120); // the large layer does not advance it
        }
    }
    // 200 .. 640, then 680 would pass the bottom (100 + 680 + 50 > 800): 40 again, then 80.
    for (int i = 0; i < 14; ++i)
        v->LayersAdd(TRSLayerKind::rslkShape, -1, -1, 100, 100);
    EXPECT_EQ(v->NextLayerPosition(), 80);
    EXPECT_EQ(v->GetLayer(v->LayersCount() - 1)->PosY(), 80);
}

TEST_F(LayerStack, ArrangeWithMasks) {
    struct TCase {
        int32_t From, To;
        std::vector<std::string> Order;
    } cases[] = {
        {1, -7, {"other", "owner", "mask"}}, // one step up passes the own mask
        {1, -6, {"other", "owner", "mask"}}, // to the top: the mask on top, its owner below
        {3, -9, {"other", "owner", "mask"}}, // a shape to the bottom stops at 1
        {3, 3, {"owner", "mask", "other"}},  // onto its own index: nothing moves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.To);
        auto v = ViewWithMask();
        v->SetLayersCurrent(1);
        v->LayersArrangeEx(c.From, c.To, false, false, false);
        EXPECT_EQ(Names(*v), c.Order);
        EXPECT_EQ(v->CurrentLayer()->Name(), "owner"); // the remembered layer is current again
    }
}

TEST_F(LayerStack, RemovingLayerZero) {
    // Above a shape layer layer 0 stays, cleared to 1 x 1 white.
    auto v = NewView();
    v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
    v->LayersRemoveEx(0, false, false, false, true);
    ASSERT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(v->GetLayer(0)->Bitmap()->Width(), 1);
    const auto* px = static_cast<const uint8_t*>(v->GetLayer(0)->Bitmap()->GetScanLine(0));
    EXPECT_EQ(px[0] + px[1] + px[2], 3 * 255);
    EXPECT_EQ(v->GetLayer(1)->Kind(), TRSLayerKind::rslkShape);

    // Above an image layer that layer becomes the background and, swapping, takes layer 0's
    // Locked and Selectable.
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        auto w = NewView();
        auto img = test::SolidBitmap(30, 20, 0x00FF00);
        w->LayersAdd(img.get(), 5, 5, true);
        w->GetLayer(0)->SetSelectable(false);
        w->LayersRemoveEx(0, false, false, swap, true);
        ASSERT_EQ(w->LayersCount(), 1);
        EXPECT_EQ(w->GetLayer(0)->Width(), 30);
        EXPECT_EQ(w->GetLayer(0)->Locked(), swap);
        EXPECT_EQ(w->GetLayer(0)->Selectable(), !swap);
        EXPECT_EQ(w->GetRSBitmap(), w->GetLayer(0)->Bitmap());
    }
}

TEST_F(LayerStack, BadArgumentsChangeAndRecordNothing) {
    auto v = NewView();
    auto& proc = ProcOf(*v);
    v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
    proc.ClearAllUndo();
    const auto before = StackRecords(*v);
    EXPECT_THROW(v->LayersInsertEx(5, TRSLayerKind::rslkShape, 0, 0, 0, 0, nullptr, false, true, true, true),
                 EListError);
    try {
        v->LayersInsertEx(1, static_cast<TRSLayerKind>(9), 0, 0, 0, 0, nullptr, false, true, true, true);
        FAIL();
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Layer insertion error - Invalid Type: 9");
    }
    v->LayersRemoveEx(7, true, false, false, true);
    v->LayersArrangeEx(1, 1, true, false, false);
    v->LayersArrangeEx(9, 1, true, false, false);
    EXPECT_EQ(proc.UndoCount(), 0);
    EXPECT_TRUE(test::SameStack(StackRecords(*v), before));
}

// Each step is undone to the exact stack before it.
TEST_F(LayerStack, UndoRestoresTheExactStack) {
    struct TCase {
        const char* Name;
        std::function<void(TRastrumView&)> Step;
    } cases[] = {
        {"insert",
         [](TRastrumView& v) {
             v.LayersInsertEx(2, TRSLayerKind::rslkText, 3, 4, 0, 0, nullptr, false, true, true, true);
         }},
        {"remove", [](TRastrumView& v) { v.LayersRemoveEx(1, true, false, false, true); }},
        {"remove layer 0", [](TRastrumView& v) { v.LayersRemoveEx(0, true, false, true, true); }},
        {"arrange", [](TRastrumView& v) { v.LayersArrangeEx(1, -6, true, false, false); }},
        {"properties",
         [](TRastrumView& v) {
             v.LayersSetPropertiesEx(2, nullptr, "RSLP_Name", "renamed", true, "");
             v.GetLayer(2)->SetPosX(77); // a move recorded by the same entry
             v.GetLayer(2)->SetWidth(33);
         }},
    };
    for (TRSLocation loc : {TRSLocation::rsMemory, TRSLocation::rsFile})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            auto v = NewView();
            auto& proc = ProcOf(*v, 20, loc);
            auto img = test::SolidBitmap(40, 30, 0x0080FF);
            v->LayersAdd(img.get(), 15, 25, true);
            v->LayersAdd(TRSLayerKind::rslkShape, 60, 70, 80, 50);
            v->SetLayersCurrent(1);
            proc.ClearAllUndo();
            const auto before = StackRecords(*v);
            const std::string merged = test::MergedPixels(*v);
            c.Step(*v);
            ASSERT_EQ(proc.UndoCount(), 1);
            EXPECT_FALSE(test::SameStack(StackRecords(*v), before));
            proc.Undo(true);
            EXPECT_TRUE(test::SameStack(StackRecords(*v), before));
            EXPECT_TRUE(test::MergedPixels(*v) == merged);
            EXPECT_EQ(v->LayersCurrent(), 1);
            EXPECT_EQ(v->GetRSBitmap(), v->GetLayer(1)->Bitmap());
        }
}

// After layers were removed and reordered, an image entry restores into the layer it was
// taken from, not into the layer now at its index.
TEST_F(LayerStack, ImageUndoFollowsItsLayer) {
    auto v = NewView();
    auto& proc = ProcOf(*v);
    for (uint32_t c : {0x0000FFu, 0x00FF00u, 0xFF0000u}) {
        auto b = test::SolidBitmap(20, 20, c);
        v->LayersAdd(b.get(), 0, 0, true);
        v->GetLayer(v->LayersCount() - 1)->SetName(std::to_string(c));
    }
    v->SetLayersCurrent(2); // green
    const uint64_t green = v->LayerIdentity(2);
    const auto greenBefore = StackRecords(*v)[2];
    proc.SaveUndo("paint", TRSUndoSource::rsuImage, true, 0);
    v->GetLayer(2)->Bitmap()->Fill(static_cast<double>(0xFFFFFF));
    v->LayersRemoveEx(1, false, false, false, true); // green moves to index 1
    v->LayersArrangeEx(2, 1, false, false, false);   // and to index 2
    v->SetLayersCurrent(0);
    const auto others = StackRecords(*v);
    const int32_t at = v->LayerIndexOf(green);
    ASSERT_EQ(at, 2);
    proc.Undo(true);
    const auto after = StackRecords(*v);
    EXPECT_TRUE(after[at] == greenBefore);
    for (int32_t i = 0; i < v->LayersCount(); ++i) {
        if (i != at) {
            EXPECT_TRUE(after[i] == others[i]) << i;
        }
    }
}

TEST_F(LayerStack, CorruptStackSnapshotLeavesTheLayers) {
    auto v = NewView();
    v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
    TMemoryStream good;
    ASSERT_TRUE(v->SaveUndoSnapshot(TRSUndoSource::rsuObjectsAndLayers, good));
    v->LayersAdd(TRSLayerKind::rslkText, 10, 10, 50, 50);
    const auto before = StackRecords(*v);
    const auto* bytes = static_cast<const uint8_t*>(good.Memory());
    for (int64_t cut : {int64_t(3), int64_t(8), good.Size() / 2, good.Size() - 1}) {
        SCOPED_TRACE(cut);
        TBytesStream bad(std::vector<uint8_t>(bytes, bytes + cut));
        EXPECT_ANY_THROW(v->RestoreUndoSnapshot(TRSUndoSource::rsuObjectsAndLayers, bad));
        EXPECT_TRUE(test::SameStack(StackRecords(*v), before));
    }
}

} // namespace layer_stack_test
} // namespace rs
