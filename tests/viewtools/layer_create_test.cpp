// Layers dragged out on the view: what size is kept, stamping, Escape taking back the layer
// and only its own undo entry, and the measuring labels that vanish at the release.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dialogs.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsviewtools_keys.h"
#include "rsxlayercreate.h"
#include "rsxlayers_layer.h"
#include "threads.h"
#include "tool_view.h"

namespace rs {
namespace layer_create_test {

using E = TRSUserInteractionEvent;
using enum TRSMouseInteractLayerItems;

class LayerCreate : public test::TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        proc = &ProcOf(*v);
        TRSLayerOptions o = v->LayerOptions();
        o.Include(TRSLayerOption::loAutoUndoChangesByUser);
        v->SetLayerOptions(o);
    }
    void Use(TRSMouseInteractLayerItems Item) { v->SetMouseInteractLayers(TRSMouseInteractLayers{Item}); }
    TRSLayerCreateInteraction& Tool() {
        return dynamic_cast<TRSLayerCreateInteraction&>(*v->FindUserInteraction(rsitLayerCreate));
    }
    // A drag through the view's mouse machine in steps of 10 pixels.
    void Drag(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, bool Release = true) {
        const TShiftState held{TShiftStateItem::ssLeft};
        v->MouseDown(TMouseButton::mbLeft, held, X0, Y0);
        for (int k = 1; k <= 10; ++k)
            v->MouseMove(held, X0 + (X1 - X0) * k / 10, Y0 + (Y1 - Y0) * k / 10);
        if (Release)
            v->MouseUp(TMouseButton::mbLeft, {}, X1, Y1);
    }
    TRastrumProc* proc = nullptr;
};

// Lines and angles count when one side is above 4 pixels, other kinds need 5 x 5.
TEST_F(LayerCreate, WhatSizeIsKept) {
    struct Case {
        TRSMouseInteractLayerItems Item;
        TPoint From, To;
        bool Kept;
    };
    const Case cases[] = {
        {mlCreateLineLayers, {20, 10}, {24, 110}, true},  {mlCreateShapeLayers, {20, 10}, {24, 110}, false},
        {mlCreateShapeLayers, {20, 10}, {60, 50}, true},  {mlCreateTextLayers, {30, 30}, {90, 34}, false},
        {mlCreateAngleLayers, {30, 30}, {34, 34}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Item));
        Use(c.Item);
        const int32_t before = v->LayersCount();
        Drag(c.From.X, c.From.Y, c.To.X, c.To.Y);
        EXPECT_EQ(v->LayersCount(), before + (c.Kept ? 1 : 0));
        // A line's box is its own business; the other kinds take the dragged box.
        if (c.Kept && c.Item != mlCreateLineLayers) {
            TRSLayer* l = v->GetLayer(v->LayersCount() - 1);
            EXPECT_EQ(l->PosX(), std::min(c.From.X, c.To.X));
            EXPECT_EQ(l->Width(), std::abs(c.To.X - c.From.X));
            EXPECT_EQ(l->Height(), std::abs(c.To.Y - c.From.Y));
        }
    }
    EXPECT_EQ(events.Count(E::rsiLayerCreateEnacted), 2);
    // A click creates nothing and makes layer 0 current.
    Use(mlCreateShapeLayers);
    const int32_t before = v->LayersCount();
    test::ClickAt(*v, 100, 100);
    EXPECT_EQ(v->LayersCount(), before);
    EXPECT_EQ(v->LayersCurrent(), 0);
}

TEST_F(LayerCreate, LockedWidthAndStamping) {
    Use(mlCreateShapeLayers);
    Tool().SetLockWidth(100);
    Drag(10, 10, 40, 60);
    ASSERT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(v->GetLayer(1)->Width(), 100);
    EXPECT_EQ(v->GetLayer(1)->Height(), 50);
    Tool().SetLockWidth(0);
    // A stamp is a layer of the default size centred on the click.
    TRSLayerOptions o = v->LayerOptions();
    o.Include(TRSLayerOption::loStampMode);
    v->SetLayerOptions(o);
    test::ClickAt(*v, 80, 70);
    ASSERT_EQ(v->LayersCount(), 3);
    TRSLayer* s = v->GetLayer(2);
    EXPECT_GT(s->Width(), 1);
    EXPECT_NEAR(s->PosX() + s->Width() / 2.0, 80, 1);
    EXPECT_NEAR(s->PosY() + s->Height() / 2.0, 70, 1);
}

// Snapping puts both corners on the grid (step 10 from layer 0's border of 1); the move-size handler sees
// each box and what it gives back is the box.
TEST_F(LayerCreate, SnappingAndTheMoveSizeHandlerShapeTheBox) {
    Use(mlCreateShapeLayers);
    TRSLayerOptions o = v->LayerOptions();
    o.Include(TRSLayerOption::loSnapToPos);
    v->SetLayerOptions(o);
    v->SetLayersSnapDist(10);
    Drag(23, 17, 87, 64);
    ASSERT_EQ(v->LayersCount(), 2);
    TRSLayer* l = v->GetLayer(1);
    EXPECT_EQ((TRect{l->PosX(), l->PosY(), l->PosX() + l->Width(), l->PosY() + l->Height()}),
              (TRect{21, 21, 91, 61}));
    o.Exclude(TRSLayerOption::loSnapToPos);
    v->SetLayerOptions(o);
    int32_t calls = 0;
    TObject* sender = nullptr;
    v->OnLayerMoveSize = [&](TObject* S, int32_t Layer, TRSLayerEvent E, int32_t&, int32_t&, int32_t& W,
                             int32_t&) {
        sender = S;
        EXPECT_EQ(Layer, 2);
        EXPECT_EQ(E, TRSLayerEvent::rslCreating);
        W = 50;
        ++calls;
    };
    Drag(100, 100, 203, 151);
    ASSERT_EQ(v->LayersCount(), 3);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(sender, &Tool());
    EXPECT_EQ(v->GetLayer(2)->PosX(), 100);
    EXPECT_EQ(v->GetLayer(2)->Width(), 50);
    EXPECT_EQ(v->GetLayer(2)->Height(), 51);
}

// An image layer asks for its picture once the drag is done with (a queued call, not inside
// the release): the chosen file fills it; a cancel takes the layer and only its own undo
// entry back.
TEST_F(LayerCreate, AnImageLayerAsksForItsPictureAfterTheRelease) {
    TRSBitmap pic(40, 30, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            pic.SetPixels(x, y, TRGB{10, 200, 30});
    const std::string file = tmp.File("pic.png");
    TRastrumIO::CreateFromBitmap(&pic)->SaveToFile(file, 0);
    ASSERT_TRUE(v->LayerOptions().Contains(TRSLayerOption::loAutoPromptForImage));
    proc->SaveUndo("mine", TRSUndoSource::rsuImage, true, 1);
    TScopedDialogs dlg;
    dlg->AcceptFile(file);
    Use(mlCreateImageLayers);
    Drag(20, 20, 80, 70);
    // Nothing was asked inside the release; the layer waits, empty.
    EXPECT_TRUE(dlg->Requests().empty());
    ASSERT_EQ(v->LayersCount(), 2);
    CheckSynchronize();
    ASSERT_EQ(dlg->Requests().size(), 1u);
    ASSERT_EQ(v->LayersCount(), 2);
    TRSBitmap* b = v->GetLayer(1)->GetBitmap();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 40);
    EXPECT_EQ(b->Height(), 30);
    EXPECT_EQ(b->GetPixels(5, 5), (TRGB{10, 200, 30}));
    EXPECT_EQ(v->LayersCurrent(), 1);
    EXPECT_EQ(events.Count(E::rsiLayerCreateEnacted), 1);
    const int32_t undo = proc->UndoCount();
    EXPECT_EQ(undo, 2);

    dlg->Cancel();
    Drag(100, 20, 160, 70);
    ASSERT_EQ(v->LayersCount(), 3);
    CheckSynchronize();
    EXPECT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(proc->UndoCount(), undo);
    EXPECT_EQ(events.Count(E::rsiLayerCreateCanceled), 1);
}

// The image-change notice of a dragged-out layer comes once, at the release; a cancelled
// drag changes nothing and tells nothing.
// A press on a grip of the selected layer that lies just outside the layer belongs to layer
// editing: it starts no new layer.
TEST_F(LayerCreate, APressOnAGripOutsideTheSelectedLayerIsLeftToLayerEditing) {
    v->SetMouseInteractLayers(TRSMouseInteractLayers{mlCreateShapeLayers, mlResizeLayers});
    Drag(60, 60, 160, 140);
    ASSERT_EQ(v->LayersCount(), 2);
    ASSERT_EQ(v->LayersCurrent(), 1);
    std::array<TRect, 10> grips;
    v->GetLayerGripRects(1, grips);
    const TRect g = grips[static_cast<size_t>(TRSGrip::rsTopLeft) - 1];
    ASSERT_LT(g.Left, g.Right);
    const TPoint p{g.Left, g.Top}; // the grip's outer corner, off the layer itself
    ASSERT_LE(v->FindLayerAt(p.X, p.Y, true, false), 0);
    int32_t owner = -1;
    ASSERT_EQ(v->FindGripOfAnySelLayer(p.X, p.Y, owner, true), TRSGrip::rsTopLeft);
    EXPECT_FALSE(Tool().MouseDownExclusive(TMouseButton::mbLeft, {TShiftStateItem::ssLeft}, p.X, p.Y));
    Drag(p.X, p.Y, p.X - 30, p.Y - 30);
    EXPECT_EQ(v->LayersCount(), 2) << "no layer was started on the grip";
}

TEST_F(LayerCreate, TheImageChangeNoticeWaitsForTheRelease) {
    int32_t notices = 0;
    v->OnImageChange = [&](TObject*) { ++notices; };
    Use(mlCreateShapeLayers);
    Drag(20, 20, 80, 70, false);
    ASSERT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(notices, 0);
    v->MouseUp(TMouseButton::mbLeft, {}, 80, 70);
    EXPECT_EQ(notices, 1);
    Drag(100, 20, 160, 70, false);
    {
        TVirtualKey k = vkEscape;
        v->KeyDown(k, {});
    }
    v->MouseUp(TMouseButton::mbLeft, {}, 160, 70);
    EXPECT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(notices, 1);
}

// Escape while dragging removes the new layer and the entry its insertion saved, and only
// that one: the user's own earlier entry stays.
TEST_F(LayerCreate, EscapeTakesBackOnlyItsOwnUndoEntry) {
    proc->SaveUndo("mine", TRSUndoSource::rsuImage, true, 1);
    ASSERT_EQ(proc->UndoCount(), 1);
    Use(mlCreateShapeLayers);
    Drag(20, 20, 80, 70, false);
    ASSERT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(proc->UndoCount(), 2);
    {
        TVirtualKey k = vkEscape;
        v->KeyDown(k, {});
    }
    EXPECT_EQ(v->LayersCount(), 1);
    EXPECT_EQ(proc->UndoCount(), 1);
    EXPECT_EQ(events.Count(E::rsiLayerCreateCanceled), 1);
    v->MouseUp(TMouseButton::mbLeft, {}, 80, 70);
    EXPECT_EQ(v->LayersCount(), 1);
    // Without automatic undo nothing is saved, and a cancel removes nothing of the user's.
    proc->SetAutoUndo(false);
    Drag(20, 20, 80, 70, false);
    {
        TVirtualKey k = vkEscape;
        v->KeyDown(k, {});
    }
    EXPECT_EQ(proc->UndoCount(), 1);
}

// The measuring rectangle and ellipse: the area in pixels while dragging, gone at the release
// with the undo stack as it was.
TEST_F(LayerCreate, MeasuringLabelsVanishAtTheRelease) {
    proc->SaveUndo("mine", TRSUndoSource::rsuImage, true, 1);
    struct Case {
        TRSMouseInteractItems Item;
        TRSMeasureType Want;
        double Area; // of the 200 x 100 box, in pixels
        double Tolerance;
    };
    // The ellipse's area comes from the drawn outline's polygon: within half a per cent of
    // pi x 100 x 50.
    const Case cases[] = {{TRSMouseInteractItems::miMeasureRect, TRSMeasureType::rsmRectArea, 20000, 1e-6},
                          {TRSMouseInteractItems::miMeasureEllipse, TRSMeasureType::rsmEllipseArea,
                           3.14159265358979 * 100 * 50, 5e-3}};
    for (const Case& c : cases) {
        v->SetMouseInteractGeneral(TRSMouseInteract{c.Item});
        TRSMeasureType got{};
        double value = 0;
        int calls = 0;
        Tool().OnMeasure = [&](TObject*, TRSMeasureType M, TRSLayer*, double V, TRSUnits&) {
            got = M;
            value = V;
            ++calls;
        };
        Drag(20, 20, 220, 120, false);
        EXPECT_EQ(v->LayersCount(), 2);
        EXPECT_GT(calls, 0);
        EXPECT_EQ(got, c.Want);
        EXPECT_NEAR(value, c.Area, c.Tolerance * c.Area);
        v->MouseUp(TMouseButton::mbLeft, {}, 220, 120);
        EXPECT_EQ(v->LayersCount(), 1);
        EXPECT_EQ(proc->UndoCount(), 1);
    }
    EXPECT_GT(events.Count(E::rsiMeasuringArea), 0);
    EXPECT_EQ(events.Count(E::rsiLayerCreateCanceled), 0);
}

} // namespace layer_create_test
} // namespace rs
