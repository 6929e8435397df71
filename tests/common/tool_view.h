#pragma once
// Views for the tests of the view's own tools: a 200 x 160 client whose top-left W x H pixels
// are the image at zoom 100, so that client and bitmap coordinates are the same, and a log
// of the tool events the view passes on.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rastrumview.h"
#include "rsviewtools_register.h"
#include "rsxbitmaps.h"
#include "rsxuserinteractions.h"

namespace rs::test {

inline std::unique_ptr<TRastrumView> ToolView(int32_t W = 160, int32_t H = 120) {
    return ViewOverBackground(200, 160, W, H, 0);
}

// The events of OnUserInteraction, in order.
struct TToolEvents {
    std::vector<std::pair<TRSUserInteractionEvent, int32_t>> Log;
    void Attach(TRastrumView& V) {
        V.OnUserInteraction = [this](TObject*, TRSUserInteractionEvent E, int32_t Info) {
            Log.emplace_back(E, Info);
        };
    }
    int Count(TRSUserInteractionEvent E) const {
        int n = 0;
        for (const auto& e : Log)
            n += e.first == E;
        return n;
    }
};

// A left (or other) click through the view's mouse machine.
inline void ClickAt(TRastrumView& V, int32_t X, int32_t Y, TShiftState Mods = {},
                    TMouseButton Button = TMouseButton::mbLeft) {
    TShiftState held = Mods;
    held.Include(Button == TMouseButton::mbLeft    ? TShiftStateItem::ssLeft
                 : Button == TMouseButton::mbRight ? TShiftStateItem::ssRight
                                                   : TShiftStateItem::ssMiddle);
    V.MouseDown(Button, held, X, Y);
    V.MouseUp(Button, Mods, X, Y);
}

// The units and the view tools started, and a ToolView whose tool events are logged; the
// tools' factories are taken back at the end.
class TToolViewTest : public TLayerStackTest {
  protected:
    void SetUp() override {
        TLayerStackTest::SetUp();
        RegisterViewTools();
        v = ToolView();
        events.Attach(*v);
    }
    void TearDown() override {
        v.reset();
        for (const TRSInteractionToolKind* k : InteractionToolKinds())
            RegisterUserInteraction(k->Tool, nullptr);
        SetViewRulersMaker(nullptr);
    }
    std::unique_ptr<TRastrumView> v;
    TToolEvents events;
};

} // namespace rs::test
