// The mouse over the thumbnail view's cells: the press, the drag with its rubber band and
// scrolling, the click decided at the release and the double click, all selecting through
// the entry selection.
#include "rsmmouse.h"

#include <algorithm>
#include <cstdlib>

#include "rsmath.h"

namespace rs {

namespace {

bool Has(const TShiftState& S, TShiftStateItem I) {
    return S.Contains(I);
}

// Restores the selection's modes a mouse step changes.
struct TModesBack {
    // The modes are captured when the object is made. There is no destructor, so nothing is
    // restored until Multiple or Both is called.
    TRSMSelection& Sel;
    bool Multi = Sel.MultiSelecting, Inclusive = Sel.Inclusive;
    void Multiple() const { Sel.MultiSelecting = Multi; }
    void Both() const {
        Sel.MultiSelecting = Multi;
        Sel.Inclusive = Inclusive;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------
// The press

bool TRSMMouse::Begin(const TShiftState& Shift) {
    Press.EventShift = Shift;
    PrevSelected = -1;
    // The press belonging to a double click is refused and uses up the mark, so the press after it
    // is handled normally.
    if (Press.DoubleClicking || Has(Shift, TShiftStateItem::ssDouble)) {
        Press.DoubleClicking = false;
        return false;
    }
    // Remembered before this press can change the selection. Click compares it with the current
    // image to recognise a second click on the only selected one.
    if (fSel.Count() == 1 && !Has(Shift, TShiftStateItem::ssCtrl) && !Has(Shift, TShiftStateItem::ssShift))
        PrevSelected = fSel.Current();
    return true;
}

void TRSMMouse::Record(TMouseButton& Button, TShiftState& Shift, int32_t X, int32_t Y) {
    const bool plain = !Has(Shift, TShiftStateItem::ssCtrl) && !Has(Shift, TShiftStateItem::ssShift) &&
                       !fSel.Options.Contains(TRSMultiSelectionOption::rsmoForceCTRLKey);
    const TPoint origin = fHost.ScrollOrigin();
    // The press point is kept in window coordinates together with the scroll origin of that
    // moment. Their sum is a document position that stays valid while the view scrolls: 100
    // pressed at origin 40 is 140.
    Press.HSX1 = X;
    Press.HSY1 = Y;
    Press.HSVX1 = origin.X;
    Press.HSVY1 = origin.Y;
    Press.HSIdx = fHost.ImageAtNotify(X, Y, CheckThumbBoundsOnSelect);
    Press.HSIdxSelected = fSel.IsSelected(fHost.ImageAt(X, Y, true, true));
    // A plain press on an already selected image must not shrink the selection yet, since a drag
    // of all the selected images may follow. The index is kept so that Click can reduce the
    // selection to it.
    Press.SelectIdxOnMouseUp = Press.HSIdxSelected && plain ? Press.HSIdx : -1;
    Press.LHSIdx = Press.HSIdx;
    Press.LastRegionIdx = fHost.ImageAt(X, Y, true, true);
    Press.HaveMultiselected = false;
    // From here on Changed() tells Click whether the selection changed since this press.
    fSel.ResetChanged();
    Press.MDown = true;
    // Runs last, so the fields above reflect the button and keys as they arrived. Button and Shift
    // are references: the caller goes on with the converted values.
    RightClickAsLeft(Button, Shift, X, Y);
}

// There are three cases: Shift selects a range, an unselected image is selected at once, and an
// already selected one mostly waits for the release.
void TRSMMouse::SelectOnPress(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
    if (Button != TMouseButton::mbLeft ||
        fSel.Options.Contains(TRSMultiSelectionOption::rsmoSelectOnMouseUp) ||
        !MouseInteract.Contains(TRSMMouseInteractItem::mmiSelect))
        return;
    if (fHost.ClickControl(X, Y))
        return;
    const int32_t idx = fHost.ImageAtNotify(X, Y, CheckThumbBoundsOnSelect);
    if (!fHost.AllowSelect(idx))
        return;
    if (Has(Shift, TShiftStateItem::ssShift) && fSel.EnableMultiSelect) {
        // The range from the anchor replaces the selection.
        const TModesBack back{fSel};
        // The old selection is dropped and the anchor selected with multiple selection off. The
        // mode found on entry is then put back before SelectAt, which saves and restores that mode
        // itself.
        fSel.MultiSelecting = false;
        fSel.Inclusive = true;
        fSel.DeselectQuiet(true);
        // Without an anchor (-1) the range starts at entry 0.
        fSel.Step(std::max(0, fSel.Anchor), true);
        back.Multiple();
        SelectAt(X, Y, TShiftState{TShiftStateItem::ssShift});
        back.Both();
        // Keeps Click from selecting again at the release.
        Press.HaveMultiselected = true;
    } else if (!fSel.IsSelected(idx)) {
        // A press that hits no image leaves the anchor where it was.
        if (idx >= 0)
            fSel.Anchor = idx;
        SelectAt(X, Y, Shift);
    } else {
        // The selection is left as it is so that it can be dragged; just the anchor moves.
        fSel.Anchor = idx;
        // With rsmoOptimizeForDragging a Ctrl press takes the image away at once, but not when it
        // is the last one selected.
        if ((Has(Shift, TShiftStateItem::ssCtrl) ||
             fSel.Options.Contains(TRSMultiSelectionOption::rsmoForceCTRLKey)) &&
            fSel.Options.Contains(TRSMultiSelectionOption::rsmoOptimizeForDragging) && fSel.Count() > 1)
            fSel.Unselect(idx);
    }
}

// A right press counts as a plain left one only over an image that is not selected yet. Over a
// selected image or empty space the button stays the right one, so the selection survives.
void TRSMMouse::RightClickAsLeft(TMouseButton& Button, TShiftState& Shift, int32_t X, int32_t Y) {
    if (Button != TMouseButton::mbRight ||
        !fSel.Options.Contains(TRSMultiSelectionOption::rsmoSelectOnRightClick))
        return;
    const int32_t hit = fHost.ImageAt(X, Y, true, true);
    if (hit >= 0 && !fSel.IsSelected(hit)) {
        Button = TMouseButton::mbLeft;
        Shift = TShiftState{};
    }
}

// ---------------------------------------------------------------------------------------
// The drag

void TRSMMouse::Moved(const TShiftState& Shift, int32_t X, int32_t Y) {
    Press.EventShift = Shift;
    Press.LastMouseMoveX = X;
    Press.LastMouseMoveY = Y;
}

void TRSMMouse::Drag(const TShiftState& Shift, int32_t X, int32_t Y) {
    // keep is the negation of KeepsForDrag: when it is false, passing over other images selects
    // nothing outside region mode.
    const bool keep = !KeepsForDrag();
    const bool scroll = MouseInteract.Contains(TRSMMouseInteractItem::mmiScroll);
    if (MouseInteract.Contains(TRSMMouseInteractItem::mmiSelect) && fSel.EnableMultiSelect &&
        !fSel.Options.Contains(TRSMultiSelectionOption::rsmoPreventRectSelection)) {
        const bool region = fSel.Options.Contains(TRSMultiSelectionOption::rsmoRegion);
        const TPoint origin = fHost.ScrollOrigin();
        // These two hit tests are given document coordinates, the pointer plus the scroll origin,
        // with false as the third argument; the tests at the press pass window coordinates with
        // true.
        const int32_t passed = fHost.ImageAt(X + origin.X, Y + origin.Y, false, false);
        const int32_t inCell = fHost.ImageAt(X + origin.X, Y + origin.Y, false, true);
        bool allowed = keep;
        // The host is asked only about an image other than the current one.
        if (keep && passed != fSel.Current() && passed >= 0)
            allowed = fHost.AllowSelect(passed);
        // Mouse moves within the same image are skipped, so the selection is not rebuilt for each
        // of them. A region also reacts to a change of cell and to any move outside the cells
        // (-1), because its rectangle can meet further cells there.
        if ((allowed && passed != Press.LHSIdx && passed != -1) ||
            (region && (inCell != Press.LastRegionIdx || inCell == -1))) {
            Press.LHSIdx = passed;
            Press.LastRegionIdx = inCell;
            // The selection anew from the pressed image (added to with Ctrl), then what the
            // pointer reached.
            const TModesBack back{fSel};
            fSel.MultiSelecting = Has(Shift, TShiftStateItem::ssCtrl) ||
                                  fSel.Options.Contains(TRSMultiSelectionOption::rsmoForceCTRLKey);
            fSel.Inclusive = true;
            if (!fSel.MultiSelecting)
                fSel.DeselectQuiet(true);
            // A press that hit no image (-1) counts as entry 0 here.
            fSel.Step(std::max(0, Press.HSIdx), true);
            back.Multiple();
            // Shift is passed whatever keys are down, to make SelectAt extend the selection. The
            // real keys remain in Press.EventShift, which the region branch reads.
            SelectAt(X, Y, TShiftState{TShiftStateItem::ssShift});
            back.Both();
            // Tells Click that the drag has already settled the selection.
            Press.HaveMultiselected = true;
        }
        // With mmiScroll the drag itself moves the content, so scrolling at the edges is left out.
        if (!scroll)
            ScrollPastEdge(X, Y);
        if (!fSel.Options.Contains(TRSMultiSelectionOption::rsmoHideSelectionRect))
            ShowBand(X, Y);
    }
    if (scroll && (X != Press.HSX1 || Y != Press.HSY1)) {
        // Computed from the press and not from the previous move, so rounding or skipped moves
        // cannot add up: origin 200, press at 100 and pointer at 70 give 230.
        fHost.ScrollTo(Press.HSVX1 + Press.HSX1 - X, Press.HSVY1 + Press.HSY1 - Y);
        fHost.Scrolled();
    }
}

void TRSMMouse::ScrollPastEdge(int32_t X, int32_t Y) {
    // Scrolling while the pointer is past (or near) an edge.
    const TPoint client = fHost.ClientExtent(), area = fHost.ScrolledExtent(), origin = fHost.ScrollOrigin();
    // Overshoot counts a third before the near edge and half beyond the far one: -60 gives 20, and
    // 40 past the size gives 20.
    auto excess = [](int32_t p, int32_t size) { return p < 0 ? -p / 3 : std::max(0, p - size) / 2; };
    // Both axes share one step, the largest of the two overshoots and 10.
    const int32_t step = std::max({10, excess(Y, client.Y), excess(X, client.X)});
    int32_t nx = origin.X, ny = origin.Y;
    // The pointer must have moved more than 10 pixels along the axis since the press; otherwise a
    // mere press near an edge would scroll.
    if (std::abs(Y - Press.HSY1) > 10) {
        if (Y < 20 && origin.Y > 0)
            ny -= step;
        else if (Y > client.Y - 20 && client.Y < area.Y && origin.Y < area.Y)
            ny += step;
    }
    if (std::abs(X - Press.HSX1) > 10) {
        if (X < 20 && origin.X > 0)
            nx -= step;
        else if (X > client.X - 20 && client.X < area.X && origin.X < area.X)
            nx += step;
    }
    if (nx == origin.X && ny == origin.Y)
        return;
    fHost.ScrollTo(nx, ny);
    // The origin is read again because only a position that really changed counts. At the end of
    // the content no continuation is requested, so the scrolling does not keep itself going.
    const TPoint now = fHost.ScrollOrigin();
    if (now.X != origin.X || now.Y != origin.Y) {
        fHost.Scrolled();
        fHost.ContinueLater();
        if (fSel.Options.Contains(TRSMultiSelectionOption::rsmoHideSelectionRect))
            fHost.RepaintClient();
    }
}

void TRSMMouse::ShowBand(int32_t X, int32_t Y) {
    // The old rectangle has to be repainted before it is overwritten, or its outline would be left
    // behind.
    if (Press.DrawMouseSelection)
        fHost.RepaintRect(Press.DrawMouseSelectionRect);
    Press.DrawMouseSelection = true;
    const TPoint origin = fHost.ScrollOrigin();
    // Moves the press point to where it lies now: pressed at 100 with origin 40, it is at 50 once
    // the origin is 90, and may even be negative.
    const int32_t px = Press.HSX1 + Press.HSVX1 - origin.X, py = Press.HSY1 + Press.HSVY1 - origin.Y;
    Press.DrawMouseSelectionRect = TRect{std::min(px, X), std::min(py, Y), std::max(px, X), std::max(py, Y)};
    fHost.RepaintRect(Press.DrawMouseSelectionRect);
}

// ---------------------------------------------------------------------------------------
// The release

void TRSMMouse::End(const TShiftState& Shift) {
    Press.EventShift = Shift;
    // The window system reports the second press of a double click before the double click
    // itself, so the mark the double click leaves would swallow the next press: the
    // release ends the double click.
    Press.DoubleClicking = false;
}

bool TRSMMouse::Release() {
    // The band goes even when no press is recorded. The flag is cleared before the repaint, so
    // that painting no longer finds a band to draw.
    if (Press.DrawMouseSelection) {
        Press.DrawMouseSelection = false;
        fHost.RepaintRect(Press.DrawMouseSelectionRect);
        Press.DrawMouseSelectionRect = TRect{};
    }
    // True just once for each recorded press; a release without one, such as after a refused
    // press, gives false.
    if (!Press.MDown)
        return false;
    Press.MDown = false;
    return true;
}

bool TRSMMouse::Click(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    // Button and Shift are copies here, so the conversion has to be done again for the release and
    // does not reach the caller.
    RightClickAsLeft(Button, Shift, X, Y);
    if (Button != TMouseButton::mbLeft)
        return false;
    const bool select = MouseInteract.Contains(TRSMMouseInteractItem::mmiSelect);
    const bool keep = !KeepsForDrag();
    if (fSel.Options.Contains(TRSMultiSelectionOption::rsmoSelectOnMouseUp)) {
        if (fHost.ClickControl(X, Y))
            return false;
        // Nothing was selected at the press in this mode, so it happens here unless a drag has
        // already selected.
        if (!Press.HaveMultiselected && select &&
            fHost.AllowSelect(fHost.ImageAtNotify(X, Y, CheckThumbBoundsOnSelect)))
            SelectAt(X, Y, Shift);
    } else if (select && !fSel.Changed() && !fHost.ControlAt(X, Y)) {
        // The click decided at the release: a plain click on one image of a selection
        // leaves that image alone; a Ctrl-click on a selected image takes it away.
        if (keep) {
            if (!Press.HaveMultiselected &&
                fHost.AllowSelect(fHost.ImageAtNotify(X, Y, CheckThumbBoundsOnSelect)))
                SelectAt(X, Y, Shift);
        } else if (Press.SelectIdxOnMouseUp >= 0 && !Press.HaveMultiselected) {
            // With five images selected, a plain press on one of them left all five; the release
            // without a drag now leaves that one alone.
            fSel.DeselectQuiet(true);
            fSel.SetCurrent(Press.SelectIdxOnMouseUp, false);
        }
    }
    if (MouseInteract.Contains(TRSMMouseInteractItem::mmiScroll))
        fHost.ScrollTo(Press.HSVX1 + Press.HSX1 - X, Press.HSVY1 + Press.HSY1 - Y);
    // A second click on the only current image renames it, unless it turns out to be the
    // first half of a double click.
    const int32_t cur = fSel.Current();
    // The test for cur >= 0 comes first because PrevSelected is -1 when the press found no single
    // selection, and two -1 values must not match.
    if (cur >= 0 && cur == PrevSelected && !Has(Shift, TShiftStateItem::ssCtrl) &&
        !Has(Shift, TShiftStateItem::ssShift) && !fHost.ReadOnly())
        fHost.ArmRename(cur, X, Y);
    return true;
}

void TRSMMouse::DoubleClick() {
    // The mark makes Begin refuse a following press. Clearing PrevSelected stops the coming
    // release from arming a rename, and DisarmRename drops the one the first click may have armed.
    Press.DoubleClicking = true;
    PrevSelected = -1;
    fHost.DisarmRename();
}

// ---------------------------------------------------------------------------------------
// An application's drag of the entries

namespace {
constexpr int32_t kDragEdge = 30;           // pixels from an edge that scroll
constexpr int32_t kDragFirstInterval = 250; // milliseconds
constexpr int32_t kDragSpeedUpTicks = 50;   // scrolling ticks that may shorten the interval
} // namespace

void TRSMMouse::BeginEntriesDrag() {
    fEntriesDrag = true;
    fDragInterval = kDragFirstInterval;
    fDragTicks = 0;
    fHost.SetDragScrollTimer(fDragInterval);
}

void TRSMMouse::EndEntriesDrag() {
    fEntriesDrag = false;
    // An interval of 0 stands for no timer.
    fHost.SetDragScrollTimer(0);
}

void TRSMMouse::DragScrollTick(const TPoint& P) {
    // A tick that still arrives after the drag has ended only switches the timer off.
    if (!fEntriesDrag) {
        fHost.SetDragScrollTimer(0);
        return;
    }
    const TPoint client = fHost.ClientExtent();
    const int32_t w = client.X, h = client.Y;
    // Outside the window area nothing scrolls, and the pace reached so far is kept for the
    // pointer's return.
    if (P.X < 0 || P.X > w || P.Y < 0 || P.Y > h)
        return;
    const TRSMDragScrollAxes axes = fHost.DragScrollAxes();
    const TPoint before = fHost.ScrollOrigin();
    // One axis is served per tick. Horizontal scrolling gets its turn only when vertical scrolling
    // is off or the pointer is exactly on the left or right border.
    if (axes.Vertical && P.X > 0 && P.X < w) {
        if (P.Y < kDragEdge)
            fHost.ScrollTo(before.X, before.Y - axes.StepY);
        else if (P.Y > h - kDragEdge - axes.BottomBar)
            fHost.ScrollTo(before.X, before.Y + axes.StepY);
    } else if (axes.Horizontal && P.Y > 0 && P.Y < h) {
        if (P.X < kDragEdge)
            fHost.ScrollTo(before.X - axes.StepX, before.Y);
        else if (P.X > w - kDragEdge)
            fHost.ScrollTo(before.X + axes.StepX, before.Y);
    }
    const TPoint now = fHost.ScrollOrigin();
    if (now.X == before.X && now.Y == before.Y) {
        // A tick that does not scroll starts the slow pace again.
        if (fDragInterval != kDragFirstInterval || fDragTicks != 0) {
            fDragInterval = kDragFirstInterval;
            fDragTicks = 0;
            fHost.SetDragScrollTimer(fDragInterval);
        }
        return;
    }
    fHost.Scrolled();
    // Every fifth scrolling tick cuts the interval to three quarters. With the limit of 50 ticks
    // that makes ten cuts at most, after which the pace stays constant.
    if (fDragTicks < kDragSpeedUpTicks) {
        ++fDragTicks;
        if (fDragTicks % 5 == 0) {
            fDragInterval = MulDiv(fDragInterval, 3, 4);
            fHost.SetDragScrollTimer(fDragInterval);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Selecting at a point

void TRSMMouse::SelectAt(int32_t X, int32_t Y, const TShiftState& Shift) {
    // The mode is only ever switched on below, and the last line puts back what the caller had
    // set.
    const bool was = fSel.MultiSelecting;
    const bool shift = Has(Shift, TShiftStateItem::ssShift);
    if (Has(Shift, TShiftStateItem::ssCtrl) || shift ||
        fSel.Options.Contains(TRSMultiSelectionOption::rsmoForceCTRLKey))
        fSel.MultiSelecting = true;
    // In region mode a pointer still on the press point is a plain click, since there is no
    // rectangle yet.
    if (!fSel.Options.Contains(TRSMultiSelectionOption::rsmoRegion) || (X == Press.HSX1 && Y == Press.HSY1)) {
        const int32_t idx = fHost.ImageAtNotify(X, Y, CheckThumbBoundsOnSelect);
        if (idx >= 0) {
            if (shift)
                fSel.AddRangeTo(idx);
            fSel.Step(idx, true);
            fHost.ClickSelected();
        }
    } else {
        // The rubber band: every image whose cell meets the rectangle from the press point
        // (where it lies now) to the pointer, in document coordinates.
        if (!Has(Press.EventShift, TShiftStateItem::ssShift))
            fSel.DeselectQuiet(true);
        const TPoint origin = fHost.ScrollOrigin();
        // The press uses the origin saved with it and the pointer the present one, so the
        // rectangle also covers what was scrolled past in between.
        const int32_t x0 = Press.HSX1 + Press.HSVX1, y0 = Press.HSY1 + Press.HSVY1, x1 = X + origin.X,
                      y1 = Y + origin.Y;
        const TRect band{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        const TPoint cell = fHost.CellSize();
        // The band adds to what the press kept, whatever the keys.
        fSel.MultiSelecting = true;
        for (int32_t i = 0; i < fHost.EntryCount(); ++i) {
            TPoint at;
            // Entries without a place are skipped, and those already selected are not stepped on
            // again.
            if (!fHost.CellPlace(i, at) || fSel.IsSelected(i))
                continue;
            // Edges are inclusive: a cell at 100 that is 50 wide covers 100 to 149, so a band
            // starting at 149 meets it and one starting at 150 does not.
            if (at.X <= band.Right && at.X + cell.X - 1 >= band.Left && at.Y <= band.Bottom &&
                at.Y + cell.Y - 1 >= band.Top)
                fSel.Step(i, true);
        }
        fHost.BandSelected();
    }
    fSel.MultiSelecting = was;
}

} // namespace rs
