// The real tools that hold state taken from the image (the crop box, the clone source, the
// brush's stroke overlay) let it go when the image changes under them through the processing
// component, and keep it across changes they make themselves.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsxbitmaps.h"
#include "rsxbrushtool.h"
#include "rsxclonetool.h"
#include "rsxcroptool.h"
#include "tool_view.h"

namespace rs {
namespace tool_image_change_test {

class ToolImageChange : public test::TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        for (int32_t y = 0; y < v->RSBitmap()->Height(); ++y)
            for (int32_t x = 0; x < v->RSBitmap()->Width(); ++x)
                static_cast<TRGB*>(v->RSBitmap()->GetScanLine(y))[x] =
                    TRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90};
        v->Update();
        proc = &ProcOf(*v);
        v->OnImageChange = [this](TObject*) { ++changes; };
    }
    void Press(int32_t X, int32_t Y) {
        v->MouseDown(TMouseButton::mbLeft, TShiftState{TShiftStateItem::ssLeft}, X, Y);
    }
    void Move(int32_t X, int32_t Y) { v->MouseMove(TShiftState{TShiftStateItem::ssLeft}, X, Y); }
    void Release(int32_t X, int32_t Y) { v->MouseUp(TMouseButton::mbLeft, {}, X, Y); }
    TRastrumProc* proc = nullptr;
    int32_t changes = 0;
};

// Each tool is put into its state, the image is changed by the processing component (one
// image-change notice), and the state is gone.
TEST_F(ToolImageChange, StateTakenFromTheImageGoesWhenTheImageChanges) {
    struct TCase {
        const char* Name;
        TRSMouseInteractItems Item;
        std::function<void()> Prepare;
        std::function<bool()> Holds;
    } cases[] = {
        {"crop box", TRSMouseInteractItems::miCropTool,
         [&] {
             Press(20, 20);
             Move(60, 50);
             Move(100, 80);
             Release(100, 80);
         },
         [&] {
             return dynamic_cast<TRSCropToolInteraction&>(*v->CropTool()).State() !=
                    TRSCropToolInteractionState::rsctisUNSELECTED;
         }},
        {"clone source", TRSMouseInteractItems::miCloneTool,
         [&] {
             dynamic_cast<TRSCloneToolInteraction&>(*v->CloneTool()).SetSourcePoint(TPoint{30, 30});
         },
         [&] { return dynamic_cast<TRSCloneToolInteraction&>(*v->CloneTool()).SourceSelected(); }},
        {"brush stroke overlay", TRSMouseInteractItems::miBrushTool,
         [&] {
             Press(40, 40);
             Move(60, 45);
         },
         [&] { return dynamic_cast<TRSBrushToolInteraction&>(*v->BrushTool()).CurrentOverlay() != nullptr; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        v->SetMouseInteractGeneral(TRSMouseInteract{c.Item});
        c.Prepare();
        ASSERT_TRUE(c.Holds());
        changes = 0;
        proc->Negative();
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(c.Holds());
    }
    // The brush's release after the change commits nothing: the negative stands as it was.
    const TRGB after = v->RSBitmap()->GetPixels(50, 42);
    Release(60, 45);
    const TRGB now = v->RSBitmap()->GetPixels(50, 42);
    EXPECT_EQ(now.r, after.r);
    EXPECT_EQ(now.g, after.g);
    EXPECT_EQ(now.b, after.b);
}

// A tool's own change of the image does not reset it: the clone source stays chosen across
// the strokes it paints.
TEST_F(ToolImageChange, TheToolsOwnChangeKeepsItsState) {
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miCloneTool});
    auto& clone = dynamic_cast<TRSCloneToolInteraction&>(*v->CloneTool());
    clone.SetSourcePoint(TPoint{30, 30});
    clone.SetSourceOffset(TPoint{-40, -20});
    changes = 0;
    Press(80, 60);
    Move(90, 60);
    Release(90, 60);
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(clone.SourceSelected());
    EXPECT_EQ(clone.CloneState(), TRSCloneToolInteractionState::rsclDestSelected);
}

} // namespace tool_image_change_test
} // namespace rs
