// Smooth scrolling and zooming, copying frames into another view, the visible rectangle and
// the interaction hint of the image view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "offscreen_view.h"
#include "qtapp.h"
#include "rspostframes.h"
#include "rsutils_enc.h"
#include "rsxbitmaps.h"

namespace rs {
namespace smooth_scroll_test {

// Holds the primary mouse button down (as the window system would report it) while alive.
struct TPrimaryButtonHeld {
    // Down is captured by value, so the installed query does not depend on the constructor's
    // parameter, which is gone by the time a view asks.
    explicit TPrimaryButtonHeld(bool Down) {
        SetPointerButtonsQuery([Down] {
            TRSPointerButtons b;
            b.LeftDown = Down;
            return b;
        });
    }
    // Without this the query would outlive the scope and go on reporting a held button to later
    // tests in the process.
    ~TPrimaryButtonHeld() { SetPointerButtonsQuery(nullptr); }
};

class SmoothView : public test::TCodecsStartedTest {
  protected:
    // A 200 x 160 client at zoom 100 over a W x H image at the client's origin.
    std::unique_ptr<TRastrumView> View(int32_t W = 2000, int32_t H = 1000) {
        // The options are read, extended and written back, so the other display options of the
        // view stay as they were.
        auto v = test::TopLeftView(200, 160);
        TRSDisplayOptions o = v->DisplayOptions();
        o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
        v->SetDisplayOptions(o);
        v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
        v->Update();
        // Views made by one fixture report into the same list, in the order their tasks end. The
        // handler captures the fixture, so a view must be destroyed before it; the tests keep
        // theirs as locals.
        v->OnFinishSmoothTask = [this](TObject*, TRSSmoothTask T) { finished.push_back(T); };
        return v;
    }
    std::vector<TRSSmoothTask> finished;
};

TEST_F(SmoothView, ScrollCoversAnEighthOfWhatIsLeftEachStep) {
    auto v = View();
    // The first step runs inside the call: 800 / 8 = 100. The second, run by hand, gives 100 + 700
    // / 8 = 187.5, which rounds to the even 188.
    v->SetViewXYSmooth(800, 0);
    std::vector<int32_t> xs{v->ViewX()};
    // The limit of 200 turns a scroll that never ends into a failed check below instead of a
    // hanging test.
    for (int i = 0; i < 200 && v->SmoothScrolling(); ++i) {
        v->SmoothScrollStep();
        xs.push_back(v->ViewX());
    }
    // Fatal, because the lines below index the first three entries and the last two.
    ASSERT_GE(xs.size(), 4u);
    EXPECT_EQ(xs[0], 100);
    EXPECT_EQ(xs[1], 188);
    EXPECT_EQ(xs[2], 264); // 188 + 76.5, halves to even
    EXPECT_FALSE(v->SmoothScrolling());
    // It stops when a step no longer moves: a few pixels short of 800, never past it.
    EXPECT_EQ(xs[xs.size() - 1], xs[xs.size() - 2]);
    // Where it stops follows from the rounding: with 5 pixels left 795.625 still becomes 796, but
    // with 4 left 796.5 rounds to the even 796, so nothing moves and the task ends.
    EXPECT_GE(xs.back(), 796);
    EXPECT_LE(xs.back(), 800);
    EXPECT_EQ(v->ViewY(), 0);
    EXPECT_EQ(finished, std::vector{TRSSmoothTask::rsstScroll});
}

TEST_F(SmoothView, ScrollRunsOnItsTimer) {
    auto v = View();
    std::vector<int32_t> xs;
    // The positions are recorded by the view's own change event, since here the timer takes the
    // steps and the test has no place between them to look.
    v->OnViewChange = [&](TObject*, int32_t) { xs.push_back(v->ViewX()); };
    v->SetViewXYSmooth(800, 0);
    // Waiting ends as soon as the finish is reported; the limit only bounds a run in which the
    // timer never gets there.
    for (int i = 0; i < 100 && finished.empty(); ++i)
        ProcessGuiEvents(20);
    ASSERT_EQ(finished, std::vector{TRSSmoothTask::rsstScroll});
    ASSERT_GE(xs.size(), 3u);
    EXPECT_EQ(xs[0], 100);
    EXPECT_EQ(xs[1], 188);
    EXPECT_GE(v->ViewX(), 796);
}

TEST_F(SmoothView, ScrollEndsAtOnceOrWithTheButtonDown) {
    {
        SCOPED_TRACE("value 0 jumps");
        auto v = View();
        v->SetSmoothScrollValue(0);
        // With the value 0 there is no task, so no finish is reported either. The block below
        // relies on that: it shares the list and expects exactly one entry.
        v->SetViewXYSmooth(800, 300);
        EXPECT_EQ(v->ViewX(), 800);
        EXPECT_EQ(v->ViewY(), 300);
        EXPECT_FALSE(v->SmoothScrolling());
        EXPECT_TRUE(finished.empty());
    }
    {
        SCOPED_TRACE("primary button held");
        auto v = View();
        // The button has to be down before the call, because the first step runs inside it. That
        // step is still taken, to 800 / 8 = 100, and then the scroll ends and reports its finish.
        TPrimaryButtonHeld held(true);
        v->SetViewXYSmooth(800, 0);
        EXPECT_EQ(v->ViewX(), 100);
        EXPECT_FALSE(v->SmoothScrolling());
        EXPECT_EQ(finished, std::vector{TRSSmoothTask::rsstScroll});
    }
}

TEST_F(SmoothView, NewTargetWhileScrollingOnlyRedirects) {
    auto v = View();
    v->SetViewXYSmooth(800, 0);
    ASSERT_EQ(v->ViewX(), 100);
    v->SetViewXYSmooth(0, 0); // no extra step at once
    EXPECT_EQ(v->ViewX(), 100);
    // The next step already aims at the new target, so the motion turns round from where it
    // stands.
    v->SmoothScrollStep();
    EXPECT_EQ(v->ViewX(), 88); // 100 - 100 / 8 = 87.5, to even
}

TEST_F(SmoothView, ZoomEndsExactlyOnTheTarget) {
    auto v = View();
    v->SetZoomSmooth(400, -1, -1);
    std::vector<double> zs{v->Zoom()};
    // The zoom is a double and is not rounded to whole pixels, so unlike the scroll it can land on
    // its target; the limit guards against a loop without end.
    for (int i = 0; i < 500 && v->SmoothZooming(); ++i) {
        v->SmoothZoomStep();
        zs.push_back(v->Zoom());
    }
    EXPECT_DOUBLE_EQ(zs[0], 137.5); // 100 + 300 / 8
    EXPECT_DOUBLE_EQ(v->Zoom(), 400);
    // Strictly rising up to the last entry means that no step repeats a value, the closing step
    // onto 400 included.
    for (size_t i = 1; i < zs.size(); ++i)
        EXPECT_GT(zs[i], zs[i - 1]) << i;
    EXPECT_EQ(finished, std::vector{TRSSmoothTask::rsstZoom});
}

TEST_F(SmoothView, LeftPressStopsAZoomWhereItIs) {
    auto v = View();
    v->SetZoomSmooth(400, 50, 40);
    v->SmoothZoomStep();
    const double reached = v->Zoom();
    ASSERT_TRUE(v->SmoothZooming());
    // Held only from here on: a button down at the start would have ended the zoom within
    // SetZoomSmooth, leaving no running task to stop.
    TPrimaryButtonHeld held(true);
    v->SmoothZoomStep();
    EXPECT_FALSE(v->SmoothZooming());
    EXPECT_GT(v->Zoom(), reached); // the step in hand is taken, then it stops
    EXPECT_LT(v->Zoom(), 400);
    EXPECT_EQ(finished, std::vector{TRSSmoothTask::rsstZoom});
    const double stopped = v->Zoom();
    ProcessGuiEvents(80); // the timer no longer runs
    EXPECT_DOUBLE_EQ(v->Zoom(), stopped);
}

TEST_F(SmoothView, ZoomTheViewCannotReachEnds) {
    // A handler that holds the zoom where it is would keep the timer running for ever.
    auto v = View();
    // Value is passed by reference, so writing 100 overrides the zoom a step asks for. A step that
    // gains nothing has to end the task and still report its finish.
    v->OnViewChanging = [](TObject*, int32_t Change, double& Value) {
        if (Change == 2)
            Value = 100;
    };
    v->SetZoomSmooth(400, -1, -1);
    for (int i = 0; i < 10 && v->SmoothZooming(); ++i)
        v->SmoothZoomStep();
    EXPECT_FALSE(v->SmoothZooming());
    EXPECT_EQ(finished, std::vector{TRSSmoothTask::rsstZoom});
}

// ---------------------------------------------------------------------------------------
// Frames posted into another view

class PostFrames : public SmoothView {
  protected:
    // The whole bitmap gets one colour, which is why Shown may judge a frame by its first pixel.
    static void Paint(TRastrumView& V, uint32_t Colour) { V.RSBitmap()->Fill(static_cast<double>(Colour)); }
    static uint32_t Shown(TRastrumView& V) {
        // The colour as Fill takes it (red in the low byte); the rows hold blue first.
        const auto* p = static_cast<const uint8_t*>(V.RSBitmap()->GetScanLine(0));
        // Puts the bytes back in Fill's order: 0x123456 lies in the row as 0x12, 0x34, 0x56, and
        // p[2] = 0x56 returns to the low byte.
        return p[2] | p[1] << 8 | p[0] << 16;
    }
};

TEST_F(PostFrames, TargetShowsTheSourceDelayLate) {
    auto src = View(40, 30);
    auto dst = View(40, 30);
    Paint(*dst, 0x0000FF);
    // A delay of 1000 at an interval of 100 is ten frames. The ring holds two more than that, 1000
    // / 100 + 2 = 12.
    src->BeginPostFrames(dst.get(), 1000, 100);
    ASSERT_EQ(src->PostFramesCount(), 1);
    TRSPostFramesTarget& post = *src->PostFrames(0);
    EXPECT_EQ(post.BufferCount(), 12);
    std::vector<uint32_t> shown;
    for (uint32_t tick = 1; tick <= 30; ++tick) {
        // The tick number serves as the colour, so a shown value names its source frame. It stays
        // below the target's starting colour 0xFF, so the two cannot be confused.
        Paint(*src, tick); // frame "tick" is on the source during tick
        post.Tick();
        shown.push_back(Shown(*dst));
    }
    // Until a frame is ten ticks old the target keeps its own picture: tick 10 still shows the old
    // colour, tick 11 shows frame 1.
    for (uint32_t tick = 1; tick <= 10; ++tick)
        EXPECT_EQ(shown[tick - 1], 0x0000FFu) << tick;
    // From the eleventh tick on, the frame of ten ticks before.
    for (uint32_t tick = 11; tick <= 30; ++tick)
        EXPECT_EQ(shown[tick - 1], tick - 10) << tick;
}

TEST_F(PostFrames, ShortDelayNeverShowsAnEmptyBuffer) {
    auto src = View(40, 30);
    auto dst = View(40, 30);
    Paint(*dst, 0x0000FF);
    Paint(*src, 0x00FF00);
    // Even without a delay there are 0 / 50 + 2 = 2 buffers, and the source's picture arrives one
    // tick late.
    src->BeginPostFrames(dst.get(), 0, 50);
    TRSPostFramesTarget& post = *src->PostFrames(0);
    EXPECT_EQ(post.BufferCount(), 2);
    post.Tick(); // nothing written yet when the first read comes
    // Copying a buffer that was never filled would change the target's size, so the width is
    // checked as well as the colour.
    EXPECT_EQ(dst->RSBitmap()->Width(), 40);
    EXPECT_EQ(Shown(*dst), 0x0000FFu);
    post.Tick();
    EXPECT_EQ(Shown(*dst), 0x00FF00u);
}

TEST_F(PostFrames, RefusesNoIntervalAndEndsWithEitherView) {
    auto src = View(40, 30);
    auto dst = View(40, 30);
    for (int32_t interval : {0, -100}) {
        try {
            src->BeginPostFrames(dst.get(), 1000, interval);
            ADD_FAILURE() << interval;
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Invalid frame interval");
        }
    }
    // The refused calls must leave no half-made post behind.
    EXPECT_EQ(src->PostFramesCount(), 0);
    // No target, or the source itself as target, is ignored without an exception, unlike a bad
    // interval.
    src->BeginPostFrames(nullptr, 100, 10);
    src->BeginPostFrames(src.get(), 100, 10);
    EXPECT_EQ(src->PostFramesCount(), 0);

    // A second post to the same target replaces the first.
    src->BeginPostFrames(dst.get(), 100, 10);
    src->BeginPostFrames(dst.get(), 200, 10);
    ASSERT_EQ(src->PostFramesCount(), 1);
    // The count of 200 / 10 + 2 = 22 shows that the second call's delay is in force; the first
    // would have given 12.
    EXPECT_EQ(src->PostFrames(0)->BufferCount(), 22);

    // The target goes first: the post ends, and the running timer finds nothing to copy into.
    dst.reset();
    // The post is gone as soon as the target is destroyed, before any event is processed.
    EXPECT_EQ(src->PostFramesCount(), 0);
    ProcessGuiEvents(40);

    // The source goes first: the target is left alone.
    auto dst2 = View(40, 30);
    src->BeginPostFrames(dst2.get(), 0, 10);
    src.reset();
    // Gives a timer left over from the destroyed source the chance to fire.
    ProcessGuiEvents(40);
    EXPECT_EQ(dst2->RSBitmap()->Width(), 40);
}

TEST_F(PostFrames, RunsOnItsTimer) {
    auto src = View(40, 30);
    auto dst = View(40, 30);
    Paint(*src, 0x123456);
    src->BeginPostFrames(dst.get(), 20, 10);
    for (int i = 0; i < 50 && Shown(*dst) != 0x123456u; ++i)
        ProcessGuiEvents(10);
    EXPECT_EQ(Shown(*dst), 0x123456u);
    // A post is ended by naming its target.
    src->EndPostFrames(dst.get());
    EXPECT_EQ(src->PostFramesCount(), 0);
}

// ---------------------------------------------------------------------------------------
// Visible rectangle and hint

TEST_F(SmoothView, VisibleBitmapRectIsThePartShown) {
    // Expected is inclusive and limited to the image, so 100 pixels end at 99. For the last case,
    // origin 400 at 200 % is bitmap column 200, and the 200 client pixels cover 100 columns, up to
    // 299.
    struct TCase {
        const char* Name;
        int32_t W, H;
        bool Centre;
        double Zoom;
        TPoint Origin;
        TRect Expected;
    } cases[] = {
        {"small, centred", 100, 80, true, 100, {0, 0}, {0, 0, 99, 79}},
        {"small, at the left", 100, 80, false, 100, {0, 0}, {0, 0, 99, 79}},
        {"small, centred, zoom 150", 100, 80, true, 150, {0, 0}, {0, 0, 99, 79}},
        {"large, scrolled", 2000, 1000, false, 100, {300, 200}, {300, 200, 499, 359}},
        {"large, zoom 200", 2000, 1000, false, 200, {400, 100}, {200, 50, 299, 129}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = View(c.W, c.H);
        v->SetCenter(c.Centre);
        v->SetZoom(c.Zoom);
        // The origin counts zoomed pixels, so it is set after the zoom it refers to.
        v->SetViewXY(c.Origin.X, c.Origin.Y);
        v->Update();
        EXPECT_EQ(v->VisibleBitmapRect(), c.Expected);
    }
}

TEST_F(SmoothView, SettingTheVisibleRectZoomsAndScrolls) {
    // Here right minus left is the width: 400 to 800 fills the 200 pixel client at 50 %, with
    // origin 400 / 2 = 200. The line of height 40 grows to 50 wide at the aspect 200 / 160, giving
    // 400 %; its left edge of -15 would put the origin at -60, which is held at 0, while the top
    // gives 10 * 4 = 40.
    struct TCase {
        const char* Name;
        TRect Rect;
        double Zoom;
        TPoint Origin;
    } cases[] = {
        {"same aspect, 1:1", {100, 100, 300, 260}, 100, {100, 100}},
        {"half the size", {0, 0, 100, 80}, 200, {0, 0}},
        {"twice the size", {400, 200, 800, 520}, 50, {200, 100}},
        // A line is first grown to the display's aspect about its centre (-15 .. 35 wide).
        {"no width", {10, 10, 10, 50}, 400, {0, 40}},
        {"empty keeps the view", {10, 10, 10, 10}, 100, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = View();
        v->SetVisibleBitmapRect(c.Rect);
        EXPECT_DOUBLE_EQ(v->Zoom(), c.Zoom);
        EXPECT_EQ(v->ViewX(), c.Origin.X);
        EXPECT_EQ(v->ViewY(), c.Origin.Y);
        // The paint lock must be balanced on each path, also for the empty rectangle that changes
        // nothing.
        EXPECT_EQ(v->LockPaintCount(), 0);
    }
}

TEST_F(SmoothView, SelectionAspectRatioSwitchesSizing) {
    auto v = View();
    const auto sizeable = [&] { return v->SelectionOptions().Contains(TRSSelectionOption::rssoSizeable); };
    ASSERT_TRUE(sizeable());
    v->SetSelectionAspectRatio(0);
    EXPECT_FALSE(sizeable());
    EXPECT_EQ(v->SelectionAspectRatio(), 0);
    v->SetSelectionAspectRatio(1.5);
    EXPECT_TRUE(sizeable());
    // Unchanged: the options are left as they are.
    TRSSelectionOptions o = v->SelectionOptions();
    // Sizing is switched off by hand while the ratio stays 1.5. Setting 1.5 again must return
    // early, or it would switch sizing back on.
    o.Exclude(TRSSelectionOption::rssoSizeable);
    v->SetSelectionOptions(o);
    v->SetSelectionAspectRatio(1.5);
    EXPECT_FALSE(sizeable());
}

TEST_F(SmoothView, VisibleClientRect) {
    auto v = View(100, 80);
    TRect r;
    v->VisibleClientRect(r);
    // The client's 200 x 160 with inclusive edges, not the smaller 100 x 80 image.
    EXPECT_EQ(r, (TRect{0, 0, 199, 159}));
}

TEST_F(SmoothView, HintHandlerMayLengthenTheMinimumText) {
    // The handler's text replaces the minimum text only when there is a minimum and the text is
    // longer: 12 characters against 9 in the first case. An empty Replacement means that the
    // handler leaves the text alone.
    struct TCase {
        const char* Name;
        std::string Replacement, MinText, ExpectedText, ExpectedMin;
    } cases[] = {
        {"lengthened", "123 x 456 px", "000 x 000", "123 x 456 px", "123 x 456 px"},
        {"unchanged", "", "000 x 000", "12 x 4", "000 x 000"},
        {"no minimum", "123 x 456 px", "", "123 x 456 px", ""},
        {"longer minimum", "1 x 2", "000000 x 000000", "1 x 2", "000000 x 000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = View();
        v->OnInteractionHint = [&](TObject*, int32_t Op, int32_t& X, int32_t&, std::string& Text) {
            EXPECT_EQ(Op, 7);
            // The handler may also move the hint: X is a reference, so 10 becomes 15, while Y
            // stays 20.
            X += 5;
            if (!c.Replacement.empty())
                Text = c.Replacement;
        };
        v->SetInteractionHintEx(7, "12 x 4", 10, 20, c.MinText, true);
        EXPECT_EQ(v->InteractionHint(), c.ExpectedText);
        EXPECT_EQ(v->InteractionHintMinText(), c.ExpectedMin);
        EXPECT_EQ(v->InteractionHintPos(), (TPoint{15, 20}));
        EXPECT_TRUE(v->InteractionHintCentered());
    }
}

TEST(OldFormInteract, NamesMapToTheTwoSets) {
    using enum TRSMouseInteractItems;
    using enum TRSMouseInteractLayerItems;
    struct TCase {
        const char* Name;
        bool Known;
        TRSMouseInteract General;
        TRSMouseInteractLayers Layers;
    } cases[] = {
        {"miZoom", true, {miZoom}, {}},
        {"miColorPicker", true, {miColorPicker}, {}},
        {"miMoveLayers", true, {}, {mlMoveLayers}},
        {"miEditLayerPoints", true, {}, {mlEditLayerPoints}},
        {"miDrawCreatePolylineLayers", true, {}, {mlDrawCreatePolylineLayers}},
        // Modes that came later, the angle layers and the new names are not of old forms.
        {"miMeasurePath", false, {}, {}},
        {"miSmoothZoom", false, {}, {}},
        {"miCreateAngleLayers", false, {}, {}},
        {"mlMoveLayers", false, {}, {}},
        {"", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both sets start empty for each name, so an unknown name is also seen to add nothing to
        // either.
        TRSMouseInteract g;
        TRSMouseInteractLayers l;
        EXPECT_EQ(ReadOldMouseInteractName(c.Name, g, l), c.Known);
        EXPECT_EQ(g, c.General);
        EXPECT_EQ(l, c.Layers);
    }
}

TEST_F(SmoothView, OldFormInteractSetsReachTheSetters) {
    // The sets go through the two setters, whose mode rules apply as to any caller.
    using enum TRSMouseInteractItems;
    using enum TRSMouseInteractLayerItems;
    auto v = View();
    auto direct = View();
    // The last name is not one of the old forms' and has to be skipped without spoiling the
    // others.
    v->LoadOldMouseInteract({"miSelect", "miScroll", "miMoveLayers", "miCreateAngleLayers"});
    // The expected sets come from a second view driven through the setters, so the test does not
    // have to repeat their mode rules.
    direct->SetMouseInteractLayers(TRSMouseInteractLayers{mlMoveLayers});
    direct->SetMouseInteractGeneral(TRSMouseInteract{miSelect, miScroll});
    EXPECT_EQ(v->MouseInteractGeneral(), direct->MouseInteractGeneral());
    EXPECT_EQ(v->MouseInteractLayers(), direct->MouseInteractLayers());
    // Without this, two views that both ended up with empty sets would pass the comparisons.
    EXPECT_FALSE(v->MouseInteractGeneral().Empty());
    // Nothing recognised: the sets stay.
    const TRSMouseInteract g = v->MouseInteractGeneral();
    v->LoadOldMouseInteract({"miUnknownMode"});
    EXPECT_EQ(v->MouseInteractGeneral(), g);
}

} // namespace smooth_scroll_test
} // namespace rs
