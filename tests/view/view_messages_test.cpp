// Keys, the right-click menu, the worker notices and the measurement scale of a shown view:
// arrow keys move or size the selection or the selected layers or scroll, unless the
// special-key event keeps them; the view's own menu wins over the automatic one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menus.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rsioparams.h"

namespace rs {
namespace view_messages_test {

// These tests drive a real shown view through sent keys, context-menu requests and posted notices,
// and check the state it ends in: selection box, view origin, layer geometry, menus and events.
// Shown() supplies a fresh view with the focus; options, handlers and the selection are set on it
// before the input is sent. Several tests run a table of cases with a new view for each row, so
// nothing carries over. The menu filler is set by a free function and not on a view, so TearDown
// takes it away after each test.
class ViewMessages : public test::TCodecsStartedTest {
  protected:
    // A shown 200 x 160 view at zoom 100 over a 1000 x 800 image at the client's origin,
    // with the keyboard focus.
    std::unique_ptr<TRastrumView> Shown() {
        auto v = test::TopLeftView(200, 160);
        v->RSBitmap()->Allocate(1000, 800, TRSPixelFormat::rs24RGB);
        v->Show();
        v->Update();
        v->SetFocus();
        // Lets the events of showing and focusing be handled first, so that they do not mix with
        // what a test sends.
        ProcessGuiEvents(30);
        return v;
    }
    // The second corner is inclusive: Select(20, 20, 60, 51) reads back as 20, 20, 59, 50.
    static TRect SelBox(TRastrumView& V) { return TRect{V.SelX1(), V.SelY1(), V.SelX2(), V.SelY2()}; }
    // Runs after a failed test too. A filler may hold references to a test's local variables, so
    // it must not outlive the test.
    void TearDown() override { SetViewPopupMenuFiller(nullptr); }
};

// A move shifts both corners, sizing just the lower right one. From 20, 20, 59, 50, Shift+Left
// gives 10, 20, 49, 50, while Ctrl+Shift+Down changes only the bottom, 50 to 60.
TEST_F(ViewMessages, ArrowsMoveOrSizeTheSelection) {
    struct TCase {
        const char* Name;
        TVirtualKey Key;
        TShiftState Shift;
        TRSShiftLock Lock;
        TRect Expected;
    } cases[] = {
        {"right", vkRight, {}, {}, {21, 20, 60, 50}},
        {"up", vkUp, {}, {}, {20, 19, 59, 49}},
        {"shift left", vkLeft, {TShiftStateItem::ssShift}, {}, {10, 20, 49, 50}},
        {"fast-move lock", vkDown, {}, {TRSShiftLockItem::rsssShift_FastMove}, {20, 30, 59, 60}},
        {"ctrl right sizes", vkRight, {TShiftStateItem::ssCtrl}, {}, {20, 20, 60, 50}},
        {"ctrl shift down sizes",
         vkDown,
         {TShiftStateItem::ssCtrl, TShiftStateItem::ssShift},
         {},
         {20, 20, 59, 60}},
        {"sizing lock", vkLeft, {}, {TRSShiftLockItem::rsssCtrl_KeySizing}, {20, 20, 58, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = Shown();
        v->SetShiftKeyLock(c.Lock);
        v->Select(20, 20, 60, 51);
        // Stops the row here if the start is off, since the expected boxes are counted from this
        // one.
        ASSERT_EQ(SelBox(*v), (TRect{20, 20, 59, 50}));
        v->SendKey(c.Key, c.Shift);
        EXPECT_EQ(SelBox(*v), c.Expected);
        // The arrow must be used once: a selection that moved must not scroll the view as well.
        EXPECT_EQ(v->ViewX(), 0);
        EXPECT_EQ(v->ViewY(), 0);
    }
}

TEST_F(ViewMessages, SpecialKeyHandledStopsTheArrows) {
    auto v = Shown();
    v->Select(20, 20, 60, 51);
    std::vector<TVirtualKey> asked;
    // Handled is passed by reference; setting it to true is what keeps the arrow from the
    // selection.
    v->OnSpecialKey = [&](TObject*, TVirtualKey Key, const TShiftState&, bool& Handled) {
        asked.push_back(Key);
        Handled = true;
    };
    for (TVirtualKey k : {vkLeft, vkRight, vkUp, vkDown})
        v->SendKey(k, TShiftState{TShiftStateItem::ssShift});
    // One question for each key sent, although a sent key goes down and up.
    EXPECT_EQ(asked, (std::vector<TVirtualKey>{vkLeft, vkRight, vkUp, vkDown}));
    EXPECT_EQ(SelBox(*v), (TRect{20, 20, 59, 50}));
    // Not handled: the arrow acts.
    v->OnSpecialKey = [&](TObject*, TVirtualKey, const TShiftState&, bool&) {};
    // The new handler leaves Handled alone, so the same view and selection now move by one pixel;
    // the four earlier keys have left no trace.
    v->SendKey(vkRight);
    EXPECT_EQ(SelBox(*v), (TRect{21, 20, 60, 50}));
}

// Three fresh views: one with nothing to move, one whose selection may not be moved by keyboard,
// and one with a selected layer.
TEST_F(ViewMessages, ArrowsWithoutSelectionScrollOrMoveLayers) {
    {
        SCOPED_TRACE("scroll");
        auto v = Shown();
        v->SendKey(vkRight);
        // Shift multiplies the scroll step as it does a move, so the origin ends at 1, 10.
        v->SendKey(vkDown, TShiftState{TShiftStateItem::ssShift});
        EXPECT_EQ(v->ViewX(), 1);
        EXPECT_EQ(v->ViewY(), 10);
    }
    {
        SCOPED_TRACE("no keyboard moves");
        auto v = Shown();
        TRSSelectionOptions o = v->SelectionOptions();
        o.Exclude(TRSSelectionOption::rssoAllowMoveByKeyboard);
        v->SetSelectionOptions(o);
        v->Select(20, 20, 60, 51);
        v->SendKey(vkRight);
        // The arrow is dropped altogether: switching keyboard moves off also keeps the view from
        // scrolling instead.
        EXPECT_EQ(v->ViewX(), 0);
        EXPECT_EQ(SelBox(*v), (TRect{20, 20, 59, 50}));
    }
    {
        SCOPED_TRACE("layers");
        auto v = Shown();
        TRSLayerOptions lo = v->LayerOptions();
        lo.Include(TRSLayerOption::loKeyboardShortcuts);
        v->SetLayerOptions(lo);
        const int32_t i = v->LayersAdd(TRSLayerKind::rslkShape, 30, 40, 50, 60);
        v->SetLayersCurrent(i);
        // The keys act on selected layers, so making the layer current must have selected it as
        // well.
        ASSERT_TRUE(v->GetLayer(i)->Selected());
        std::vector<TRSLayerEvent> events;
        // Set after the layer is added and selected, so the list holds just the notices the two
        // keys cause.
        v->OnLayerNotify = [&](TObject*, int32_t, TRSLayerEvent E) { events.push_back(E); };
        v->SendKey(vkRight, TShiftState{TShiftStateItem::ssShift});
        v->SendKey(vkDown, TShiftState{TShiftStateItem::ssCtrl});
        // The layer starts at 30, 40 with size 50 x 60. Shift+Right moves it to X 40, then
        // Ctrl+Down adds one row, making the height 61; Y and the width stay.
        EXPECT_EQ(v->GetLayer(i)->PosX(), 40);
        EXPECT_EQ(v->GetLayer(i)->PosY(), 40);
        EXPECT_EQ(v->GetLayer(i)->Width(), 50);
        EXPECT_EQ(v->GetLayer(i)->Height(), 61);
        EXPECT_EQ(events, (std::vector{TRSLayerEvent::rslMoved, TRSLayerEvent::rslResized}));
        EXPECT_EQ(v->ViewX(), 0);
    }
}

TEST_F(ViewMessages, SizingKeepsAMaskOnlySelection) {
    // A selection that lives only in the mask has no corner to drag: Ctrl+arrow leaves it.
    auto v = Shown();
    v->Select(20, 20, 60, 51);
    v->InvertSelection();
    v->InvertSelection();
    v->MakeSelectionFeather(0.5);
    ASSERT_TRUE(v->Selected());
    // Confirms that the two inversions and the feather have left a selection without polygons,
    // which is the state this test needs.
    ASSERT_EQ(v->PolySelCount(), 0);
    // Read after the feather, so that a change of the box by the preparation is not taken for one
    // by the key.
    const TRect before = SelBox(*v);
    v->SendKey(vkRight, TShiftState{TShiftStateItem::ssCtrl});
    EXPECT_TRUE(v->Selected());
    EXPECT_EQ(SelBox(*v), before);
}

TEST_F(ViewMessages, KeysReachTheVirtualKeyEvent) {
    auto v = Shown();
    std::vector<std::pair<TVirtualKey, bool>> seen;
    v->OnVirtualKey = [&](TObject*, TVirtualKey Key, uint32_t, bool Down) { seen.emplace_back(Key, Down); };
    v->SendKey(vkA);
    // One sent key gives exactly one down and one up, in that order.
    EXPECT_EQ(seen, (std::vector<std::pair<TVirtualKey, bool>>{{vkA, true}, {vkA, false}}));
}

TEST_F(ViewMessages, OwnPopupMenuWinsOverTheAutomaticOne) {
    int32_t filled = 0;
    SetViewPopupMenuFiller([&](TPopupMenu& Popup, TRastrumView&, TRSViewMode Mode, int32_t Base) {
        ++filled;
        // The base number depends on the mode, so the menus of two modes start at different
        // numbers.
        EXPECT_EQ(Base, 11000 + static_cast<int32_t>(Mode));
        // An item is needed, as an automatic menu left empty is not shown.
        Popup.Items().Add("Zoom");
    });
    auto v = Shown();
    v->SetPopupMenus(TRSViewModes{TRSViewMode::rsvViewing});
    TPopupMenu own;
    own.Items().Add("Mine");
    v->SetPopupMenu(&own);
    v->SendContextPopup(TPoint{50, 50});
    EXPECT_EQ(own.PopupCount(), 1);
    EXPECT_EQ(filled, 0);
    // With an own menu set, the automatic one is not even created.
    EXPECT_EQ(v->AutoPopupMenu(), nullptr);
    own.CloseMenu();

    // Besides bringing back the automatic menu, this takes the pointer out of the view before the
    // menu goes: own is declared after v and so is destroyed first.
    v->SetPopupMenu(nullptr);
    v->SendContextPopup(TPoint{50, 50});
    EXPECT_EQ(filled, 1);
    // An assertion that ends the test, because the next lines use the pointer.
    ASSERT_NE(v->AutoPopupMenu(), nullptr);
    EXPECT_EQ(v->AutoPopupMenu()->PopupCount(), 1);
    v->AutoPopupMenu()->CloseMenu();
}

TEST_F(ViewMessages, AutomaticMenuMode) {
    struct TCase {
        const char* Name;
        TRSViewModes Modes;
        bool WithSelection;
        bool Found;
        TRSViewMode Mode;
    } cases[] = {
        {"none", {}, false, false, TRSViewMode::rsvViewing},
        {"viewing", {TRSViewMode::rsvViewing}, false, true, TRSViewMode::rsvViewing},
        {"editing before viewing",
         {TRSViewMode::rsvViewing, TRSViewMode::rsvEditing},
         false,
         true,
         TRSViewMode::rsvEditing},
        {"selection under the point",
         {TRSViewMode::rsvSelection, TRSViewMode::rsvViewing},
         true,
         true,
         TRSViewMode::rsvSelection},
        {"selection elsewhere", {TRSViewMode::rsvSelection}, false, false, TRSViewMode::rsvViewing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = Shown();
        v->SetPopupMenus(c.Modes);
        // The box from 40 to 80 contains the asked point 50, 50; in the other rows nothing is
        // selected.
        if (c.WithSelection)
            v->Select(40, 40, 80, 80);
        // Starts as a mode no row expects, so an answer of true that leaves it unset fails the
        // comparison below.
        TRSViewMode m = TRSViewMode::rsvPdfEditing;
        EXPECT_EQ(v->PopupMenuMode(TPoint{50, 50}, m), c.Found);
        if (c.Found) {
            EXPECT_EQ(m, c.Mode);
        }
    }
}

TEST_F(ViewMessages, EmptyAutomaticMenuIsNotShown) {
    // A filler that adds nothing (without one the menu lists the registry's rows).
    SetViewPopupMenuFiller([](TPopupMenu&, TRastrumView&, TRSViewMode, int32_t) {});
    auto v = Shown();
    v->SetPopupMenus(TRSViewModes{TRSViewMode::rsvViewing});
    bool handled = false;
    // Called directly because the handled flag is the result checked here: it must stay false when
    // there is nothing to show.
    v->DoContextPopup(TPoint{50, 50}, handled);
    EXPECT_FALSE(handled);
}

// The scale is the length of the pixels by the resolution, divided by the value given. At 100 DPI
// 200 pixels are 2 inches or 5.08 cm, and against 2.54 cm that is 2.0.
TEST_F(ViewMessages, SetScale) {
    struct TCase {
        const char* Name;
        int32_t Dpi;
        int32_t Pixels;
        double Value;
        TRSUnits Units;
        double Scale;
        const char* Error;
    } cases[] = {
        {"inches", 100, 100, 1.0, TRSUnits::rsuInches, 1.0, nullptr},
        {"millimetres", 254, 100, 10, TRSUnits::rsuMillimeters, 1.0, nullptr},
        {"centimetres", 100, 200, 2.54, TRSUnits::rsuCentimeters, 2.0, nullptr},
        {"feet", 96, 96 * 12, 1, TRSUnits::rsuFeet, 1.0, nullptr},
        {"pixels", 100, 100, 1.0, TRSUnits::rsuPixels, 0, "Invalid TRSUnit"},
        {"no resolution", 0, 100, 1.0, TRSUnits::rsuInches, 0, "DPI not set"},
        {"value 0", 100, 100, 0.0, TRSUnits::rsuInches, 0, "Invalid scale value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = Shown();
        v->SetDPI(c.Dpi, c.Dpi);
        // Start values that no successful row yields, different on each axis, so a failed call
        // that touched either one shows.
        v->SetScaleX(3);
        v->SetScaleY(4);
        if (c.Error) {
            try {
                v->SetScale(c.Pixels, c.Value, c.Units);
                // Without this a call that raises nothing would pass the row.
                ADD_FAILURE() << "no error";
            } catch (const ERSException& e) {
                EXPECT_STREQ(e.what(), c.Error);
            }
            EXPECT_EQ(v->ScaleX(), 3);
            EXPECT_EQ(v->ScaleY(), 4);
        } else {
            v->SetScale(c.Pixels, c.Value, c.Units);
            // Compared with a tolerance, since the unit conversions are not exact in floating
            // point.
            EXPECT_NEAR(v->ScaleX(), c.Scale, 1e-12);
            EXPECT_NEAR(v->ScaleY(), c.Scale, 1e-12);
        }
    }
    // The two axes apart.
    auto v = Shown();
    v->SetDPI(100, 200);
    EXPECT_EQ(v->DpiX(), 100);
    // The vertical value is read through the IO parameters, which shows that SetDPI reaches them.
    EXPECT_EQ(v->IO().Params().DpiY(), 200);
    v->SetScale(100, 1.0, 100, 1.0, TRSUnits::rsuInches);
    EXPECT_DOUBLE_EQ(v->ScaleX(), 1.0);
    // 100 pixels at 200 DPI are half an inch, and against 1 inch that gives 0.5.
    EXPECT_DOUBLE_EQ(v->ScaleY(), 0.5);
}

TEST_F(ViewMessages, WorkerNoticesArriveOnTheMainThread) {
    auto v = Shown();
    std::vector<std::string> seen;
    v->OnProgress = [&](TObject* Sender, int32_t Percent) {
        EXPECT_EQ(Sender, v.get());
        seen.push_back("progress " + std::to_string(Percent));
    };
    v->OnFinishWork = [&](TObject* Sender) {
        // The two events differ in their sender: progress comes from the view, the end of work
        // from its IO object.
        EXPECT_EQ(Sender, &v->IO());
        seen.push_back("finish");
    };
    // Set to a real task so that the reset to rstUnknown by the finish notice can be seen at the
    // end.
    v->SetProgressTask(TRSTask::rstLoading);
    v->PostIONotice(TRSIOViewNotice::ionProgress, 40);
    v->PostIONotice(TRSIOViewNotice::ionFinishWork, 0);
    EXPECT_TRUE(seen.empty()); // posted, not called
    ProcessGuiEvents(30);
    // The notices are delivered in the order they were posted, so the finish cannot overtake the
    // last progress.
    EXPECT_EQ(seen, (std::vector<std::string>{"progress 40", "finish"}));
    EXPECT_EQ(v->ProgressTask(), TRSTask::rstUnknown);
}

} // namespace view_messages_test
} // namespace rs
