// The view side of the selection (TRSViewSelection) alone, over a fake holder: coordinates
// come from the holder's conversion, finishing goes through the holder's EndSelect, a
// navigator's frame stays an outline, nothing happens without a usable image, repaints are
// asked of the holder unless painting is locked, the stored block keeps the layer offset,
// and the timer runs only while the holder is shown and something needs it. Then the view as
// the holder: a view that extends the selection's virtual operations sees the part's calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lists.h"
#include "rastrumview.h"
#include "rsmask.h"
#include "rsstreams.h"
#include "rsvectorizedselection.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"

namespace rs {
namespace selection_view_part_test {

// A holder showing its image at Zoom percent from the client's top-left corner.
class TFakeHost final : public IRSViewSelectionHost {
  public:
    TFakeHost() { Image.Allocate(40, 30, TRSPixelFormat::rs24RGB); }

    TRSBitmap Image;
    bool Valid = true, Navigator = false, Locked = false, Shown = true;
    int32_t Zoom = 200;
    TPoint LayerPos{0, 0};
    TRSViewSelection* Part = nullptr;
    // What the part asked for.
    int32_t EndSelects = 0, Deselects = 0, Updates = 0, SelectionUpdates = 0, BackBuffers = 0,
            Invalidations = 0, ViewTicks = 0, ToolbarRefreshes = 0;

    void WaitForImageReady() override {}
    TRSBitmap* ImageBitmap() override { return &Image; }
    bool ImageValid() override { return Valid; }
    bool AlphaEnabled() override { return true; }
    TColor Background() override { return clWhite; }
    int32_t DpiX() override { return 96; }
    int32_t DpiY() override { return 96; }
    TPoint CurrentLayerPos() override { return LayerPos; }
    const TRSDrawingInfo* CurrentLayerDrawing() override {
        fDrawing = TRSDrawingInfo{0,
                                  0,
                                  Image.Width() * Zoom / 100,
                                  Image.Height() * Zoom / 100,
                                  0,
                                  0,
                                  Image.Width(),
                                  Image.Height()};
        return &fDrawing;
    }
    bool IsNavigator() override { return Navigator; }

    int32_t XScr2Bmp(int32_t X) override { return X * 100 / Zoom; }
    int32_t YScr2Bmp(int32_t Y) override { return Y * 100 / Zoom; }
    int32_t XBmp2Scr(int32_t X) override { return X * Zoom / 100; }
    int32_t YBmp2Scr(int32_t Y) override { return Y * Zoom / 100; }
    double ZoomX() override { return Zoom; }
    double ZoomY() override { return Zoom; }
    int32_t ClientWidth() override { return 200; }
    int32_t ClientHeight() override { return 150; }

    bool Visible() override { return Shown; }
    bool HasParentWindow() override { return true; }
    bool CanPaint() override { return Shown; }
    bool PaintLocked() override { return Locked; }
    void LockPaint() override {}
    void UnlockPaint() override {}
    void LockUpdate() override {}
    void UnlockUpdate() override {}
    void UnlockUpdateEx() override {}
    void InvalidateClient() override { ++Invalidations; }
    void InvalidateClientRect(const TRect&) override { ++Invalidations; }
    void BackBufferChanged() override { ++BackBuffers; }
    void Update(bool SelectionChanged) override { ++(SelectionChanged ? SelectionUpdates : Updates); }
    void ImageChange(int32_t) override {}
    void RequestToolbarRefresh() override { ++ToolbarRefreshes; }
    void OutlineDrawnAt(const TRect&) override {}

    int32_t SettleTicks() override { return 2; }
    bool ViewSettling() override { return false; }
    void ViewSettleTick() override { ++ViewTicks; }
    bool ToolsNeedBackBufferUpdate() override { return false; }

    // As the view does: its own operations run the part's.
    void EndSelect() override {
        ++EndSelects;
        Part->EndSelect();
    }
    void Deselect() override {
        ++Deselects;
        Part->Deselect();
    }
    void DrawSelectionGrid(TBitmap& Dest, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) override {
        Part->DrawSelectionGrid(Dest, X1, Y1, X2, Y2);
    }
    void DrawPolygon(int32_t, int32_t, int32_t, int32_t) override {}
    // Another view a copy may go to: Peer stands for it, PeerImage is its bitmap.
    TObject* Peer = nullptr;
    TRSBitmap PeerImage;
    // The width of the peer's bitmap each time it was told of a copy.
    std::vector<int32_t> PeerToldAt;
    TRSBitmap* PeerBitmap(TObject* Dest) override {
        return Dest != nullptr && Dest == Peer ? &PeerImage : nullptr;
    }
    void PeerCopied(TObject* Dest) override {
        EXPECT_EQ(Dest, Peer);
        PeerToldAt.push_back(PeerImage.Width());
    }

  private:
    TRSDrawingInfo fDrawing;
};

// The fake holder and the part over it.
struct TFixture {
    TFakeHost Host;
    TRSViewSelection Part{Host};
    TFixture() { Host.Part = &Part; }
    TRSMask& Mask() { return Part.Model().Mask(); }
};

TEST(SelectionViewPart, ShapesLandInBitmapPixelsByTheSelectionBase) {
    struct TCase {
        const char* Name;
        TRSSelectionBase Base;
        int32_t X1, Y1, X2, Y2; // the box expected, inclusive
    };
    // Select (10, 6) .. (30, 40): client pixels at 200 % are half as many bitmap pixels.
    const TCase cases[] = {
        {"client", TRSSelectionBase::rssbClientArea, 5, 3, 14, 19},
        {"bitmap", TRSSelectionBase::rssbBitmap, 10, 6, 29, 29},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture f;
        f.Part.SelectionBase = c.Base;
        f.Part.Select(10, 6, 30, 40, TRSSelOp::rsspReplace);
        ASSERT_TRUE(f.Part.Model().Selected());
        EXPECT_EQ(f.Part.SelX1(), c.X1);
        EXPECT_EQ(f.Part.SelY1(), c.Y1);
        EXPECT_EQ(f.Part.SelX2(), c.X2);
        EXPECT_EQ(f.Part.SelY2(), c.Y2);
        EXPECT_TRUE(f.Mask().IsPointInside(c.X1, c.Y1));
        EXPECT_TRUE(f.Mask().IsPointInside(c.X2, c.Y2));
        EXPECT_FALSE(f.Mask().IsPointInside(c.X2 + 1, c.Y2));
        // The client point maps through the holder too.
        const TPoint inside = c.Base == TRSSelectionBase::rssbClientArea ? TPoint(2 * c.X1 + 1, 2 * c.Y1 + 1)
                                                                         : TPoint(c.X1, c.Y1);
        EXPECT_TRUE(f.Part.IsPointInsideSelection(inside.X, inside.Y));
    }
}

TEST(SelectionViewPart, GripsLieWhereTheHolderDrawsTheBox) {
    TFixture f;
    f.Part.SelectionBase = TRSSelectionBase::rssbBitmap;
    f.Part.Select(5, 5, 15, 25, TRSSelOp::rsspReplace);
    // Corners at 200 %: (10, 10), (30, 10), (30, 50), (10, 50), each with GripStyle.Size around it.
    EXPECT_EQ(f.Part.GetGripAt(10, 10), TRSGrip::rsTopLeft);
    EXPECT_EQ(f.Part.GetGripAt(33, 7), TRSGrip::rsTopRight);
    EXPECT_EQ(f.Part.GetGripAt(30, 50), TRSGrip::rsBottomRight);
    EXPECT_EQ(f.Part.GetGripAt(20, 30), TRSGrip::rsNone);
    EXPECT_EQ(f.Part.SelectionGripAt(10, 10, TShiftState{TShiftStateItem::ssShift}), TRSGrip::rsNone);
    // Dragging the bottom-right grip to client (40, 60) gives the box (5, 5) .. (20, 30).
    f.Part.BeginSelectionGripDrag(TRSGrip::rsBottomRight);
    EXPECT_EQ(f.Part.SelectionGripResize(TRSGrip::rsBottomRight, 40, 60, true, false),
              TRSGrip::rsBottomRight);
    f.Part.EndSelectionGripDrag();
    EXPECT_EQ(f.Part.SelectedRect(), (TRSRectangle{5, 5, 15, 25}));
}

TEST(SelectionViewPart, EveryFinishGoesThroughTheHoldersEndSelect) {
    // A holder that extends EndSelect (the view's is virtual) sees every finish the part makes.
    struct TCase {
        const char* Name;
        void (*Run)(TRSViewSelection& P);
    };
    const TCase cases[] = {
        {"Select", [](TRSViewSelection& P) { P.Select(2, 2, 20, 20, TRSSelOp::rsspReplace); }},
        {"SelectEllipse",
         [](TRSViewSelection& P) { P.SelectEllipse(20, 20, 16, 10, TRSSelOp::rsspReplace); }},
        {"SelectRoundRect",
         [](TRSViewSelection& P) { P.SelectRoundRect(2, 2, 30, 20, 4, 4, TRSSelOp::rsspReplace); }},
        {"MoveSelection",
         [](TRSViewSelection& P) {
             P.Select(2, 2, 20, 20, TRSSelOp::rsspReplace);
             P.MoveSelection(3, 1, false);
         }},
        {"grip drag",
         [](TRSViewSelection& P) {
             P.Select(2, 2, 20, 20, TRSSelOp::rsspReplace);
             P.BeginSelectionGripDrag(TRSGrip::rsTopLeft);
             P.SelectionGripResize(TRSGrip::rsTopLeft, 0, 0, true, false);
             P.EndSelectionGripDrag();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture f;
        f.Part.SelectionBase = TRSSelectionBase::rssbBitmap;
        c.Run(f.Part);
        EXPECT_GE(f.Host.EndSelects, 1);
        EXPECT_FALSE(f.Mask().IsEmpty());
    }
    // Inverting a full selection deselects through the holder.
    TFixture f;
    f.Part.SelectionBase = TRSSelectionBase::rssbBitmap;
    f.Part.Select(0, 0, 40, 30, TRSSelOp::rsspReplace);
    f.Part.InvertSelection();
    EXPECT_EQ(f.Host.Deselects, 1);
    EXPECT_FALSE(f.Part.Model().Selected());
}

TEST(SelectionViewPart, ANavigatorsFrameStaysAnOutline) {
    TFixture f;
    f.Host.Navigator = true;
    f.Part.SelectionBase = TRSSelectionBase::rssbBitmap;
    f.Part.Select(4, 3, 24, 13, TRSSelOp::rsspReplace);
    EXPECT_TRUE(f.Part.Model().Selected());
    EXPECT_TRUE(f.Mask().IsEmpty());
    // Its bounds are the outline's.
    EXPECT_EQ(f.Part.SelectedRect(), (TRSRectangle{4, 3, 20, 10}));
}

TEST(SelectionViewPart, NothingHappensWithoutAUsableImage) {
    TFixture invalid;
    invalid.Host.Valid = false;
    TFixture tooWide;
    tooWide.Host.Image.Allocate(RS_MAX_SELECTION_SIDE + 1, 1, TRSPixelFormat::rs8g);
    for (TFixture* f : {&invalid, &tooWide}) {
        f->Part.SelectionBase = TRSSelectionBase::rssbBitmap;
        EXPECT_EQ(f->Part.SelectionBitmap(), nullptr);
        f->Part.Select(0, 0, 1, 1, TRSSelOp::rsspReplace);
        f->Part.SelectEllipse(5, 5, 4, 4, TRSSelOp::rsspReplace);
        f->Part.AddSelPoint(1, 1);
        EXPECT_FALSE(f->Part.Model().Selected());
        EXPECT_EQ(f->Host.EndSelects, 0);
    }
    // The transfers that need the image say so.
    TRSBitmap out;
    EXPECT_THROW(invalid.Part.CopySelectionToBitmap(&out, true), ERSException);
}

TEST(SelectionViewPart, RepaintsAreAskedOfTheHolderUnlessPaintingIsLocked) {
    TFixture f;
    f.Part.SelectionBase = TRSSelectionBase::rssbBitmap;
    f.Part.Select(2, 2, 10, 10, TRSSelOp::rsspReplace);
    EXPECT_GT(f.Host.BackBuffers, 0);
    EXPECT_GT(f.Host.Invalidations, 0);
    EXPECT_GT(f.Host.ToolbarRefreshes, 0);

    f.Host.Locked = true;
    f.Host.Invalidations = 0;
    f.Part.HideSelectionOutline();
    f.Part.SelectionRepaint();
    EXPECT_EQ(f.Host.Invalidations, 0);
    f.Host.Locked = false;
    f.Part.HideSelectionOutline();
    EXPECT_EQ(f.Host.Invalidations, 1);

    // Settings that change what is shown update the holder with the selection as reason;
    // the dimming's colour only while the dimming is on.
    f.Part.SetOptions(f.Part.Options() + TRSSelectionOptions{TRSSelectionOption::rssoMarkOuter});
    EXPECT_EQ(f.Host.SelectionUpdates, 1);
    f.Part.SetMarkOuterColor(clRed);
    EXPECT_EQ(f.Host.Updates, 1);
    f.Part.SetOptions(TRSSelectionOptions{});
    f.Part.SetMarkOuterColor(clBlue);
    EXPECT_EQ(f.Host.Updates, 1);
    // A ratio takes sizing on or off through the options.
    f.Part.SetSelectionAspectRatio(0);
    EXPECT_FALSE(f.Part.Options().Contains(TRSSelectionOption::rssoSizeable));
    f.Part.SetSelectionAspectRatio(1.5);
    EXPECT_TRUE(f.Part.Options().Contains(TRSSelectionOption::rssoSizeable));
}

TEST(SelectionViewPart, TheStoredBlockFollowsTheLayerOffset) {
    TFixture from;
    from.Host.LayerPos = TPoint(3, 4);
    from.Part.SelectionBase = TRSSelectionBase::rssbBitmap;
    from.Part.Select(10, 10, 14, 12, TRSSelOp::rsspReplace);
    TMemoryStream s;
    from.Part.SaveSelectionToStream(s);

    struct TCase {
        const char* Name;
        TRSRSOptions Options;
        TPoint LayerPos;
        int32_t X1, Y1;
    };
    const TCase cases[] = {
        {"as stored", TRSRSOptions::rsrsNone, TPoint(5, 4), 10, 10},
        // Stored at layer (3, 4), read at layer (5, 4): two pixels to the left.
        {"layers synced", TRSRSOptions::rsrsSyncLayers, TPoint(5, 4), 8, 10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture to;
        to.Host.LayerPos = c.LayerPos;
        s.SetPosition(0);
        ASSERT_TRUE(to.Part.LoadSelectionFromStream(s, c.Options));
        EXPECT_TRUE(to.Part.Model().Selected());
        EXPECT_EQ(to.Mask().X1(), c.X1);
        EXPECT_EQ(to.Mask().Y1(), c.Y1);
        EXPECT_EQ(to.Mask().X2(), c.X1 + 3);
        EXPECT_EQ(to.Mask().Y2(), c.Y1 + 1);
        // The check reads the same block.
        s.SetPosition(0);
        EXPECT_TRUE(TRSViewSelection::CheckBlock(s));
    }
}

TEST(SelectionViewPart, TheTimerRunsWhileShownAndNeeded) {
    TFixture f;
    f.Part.SelectionBase = TRSSelectionBase::rssbBitmap;
    f.Part.UpkeepSelectionTimer();
    EXPECT_FALSE(f.Part.SelectionTimerRunning()); // nothing to animate or settle
    f.Part.Select(2, 2, 10, 10, TRSSelOp::rsspReplace);
    f.Part.UpkeepSelectionTimer();
    EXPECT_TRUE(f.Part.SelectionTimerRunning());
    // Each tick moves the ants one phase and ticks the holder's own countdown.
    const int32_t ani = f.Part.AniCounter();
    f.Part.SelectionTimerTick();
    EXPECT_EQ(f.Part.AniCounter(), ani + 1);
    EXPECT_EQ(f.Host.ViewTicks, 1);
    // Not while a gesture runs.
    f.Part.RectSelecting = true;
    f.Part.SelectionTimerTick();
    EXPECT_EQ(f.Part.AniCounter(), ani + 1);
    f.Part.RectSelecting = false;
    // The settling countdown takes the holder's ticks.
    f.Part.RestartSettling();
    EXPECT_EQ(f.Part.SelStable, 2);
    f.Part.SelectionTimerTick();
    f.Part.SelectionTimerTick();
    EXPECT_EQ(f.Part.SelStable, 0);
    // Hidden, it stops.
    f.Host.Shown = false;
    f.Part.UpkeepSelectionTimer();
    EXPECT_FALSE(f.Part.SelectionTimerRunning());
    f.Host.Shown = true;
    f.Part.UpkeepSelectionTimer();
    EXPECT_TRUE(f.Part.SelectionTimerRunning());
    f.Part.StopTimer();
    EXPECT_FALSE(f.Part.SelectionTimerRunning());
}

// A view extending EndSelect and Deselect, counting the calls.
TEST(SelectionViewPart, ACopyGoesToAnotherViewOnlyThroughTheHolder) {
    TList peer, other;
    struct TCase {
        const char* Name;
        bool Usable;    // the holder's image may be used
        bool Selection; // a 10 x 5 rectangle is selected
        TObject* Dest;
        const char* Raises; // nullptr: the copy lands
        int32_t Width;      // the peer's width when it is told
    };
    const TCase cases[] = {
        {"selection", true, true, &peer, nullptr, 10},
        {"whole image", true, false, &peer, nullptr, 40},
        {"not a view", true, true, &other, "Invalid Dest", 0},
        {"nothing", true, true, nullptr, "Invalid Dest", 0},
        // The image is checked before the destination.
        {"no image", false, true, &other, "Method only supported for image layers", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture f;
        f.Host.Peer = &peer;
        f.Host.PeerImage.Allocate(3, 3, TRSPixelFormat::rs24RGB);
        f.Part.SelectionBase = TRSSelectionBase::rssbBitmap;
        if (c.Selection)
            f.Part.Select(4, 4, 14, 9, TRSSelOp::rsspReplace);
        f.Host.Valid = c.Usable;
        if (c.Raises == nullptr) {
            f.Part.AssignSelToObject(c.Dest);
            EXPECT_EQ(f.Host.PeerToldAt, std::vector<int32_t>{c.Width});
            continue;
        }
        try {
            f.Part.AssignSelToObject(c.Dest);
            ADD_FAILURE() << "no exception";
        } catch (const ERSException& e) {
            EXPECT_EQ(std::string(e.what()), c.Raises);
        }
        EXPECT_TRUE(f.Host.PeerToldAt.empty());
        EXPECT_EQ(f.Host.PeerImage.Width(), 3);
    }
}

class TCountingView : public TRastrumView {
  public:
    int32_t EndSelects = 0, Deselects = 0;
    void EndSelect() override {
        ++EndSelects;
        TRastrumView::EndSelect();
    }
    void Deselect() override {
        ++Deselects;
        TRastrumView::Deselect();
    }
};

TEST(SelectionViewPart, AViewsOverridesSeeThePartsCalls) {
    auto v = TRastrumView::Create<TCountingView>();
    v->SetBounds(0, 0, 100, 100);
    v->RSBitmap()->Allocate(40, 30, TRSPixelFormat::rs24RGB);
    v->Update();
    v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    v->SelectEllipse(20, 15, 10, 8);
    EXPECT_EQ(v->EndSelects, 1);
    const TRSRectangle before = v->SelectedRect();
    v->MoveSelection(2, 1);
    EXPECT_EQ(v->EndSelects, 2);
    EXPECT_EQ(v->SelectedRect().x, before.x + 2);
    EXPECT_EQ(v->SelectedRect().y, before.y + 1);
    // Inverting everything deselects through the view's own Deselect.
    v->Select(0, 0, 40, 30);
    v->InvertSelection();
    EXPECT_EQ(v->Deselects, 1);
    EXPECT_FALSE(v->Selected());
}

} // namespace selection_view_part_test
} // namespace rs
