// The thumbnail view's input parts and what they ask of it (TInputHost, rsmview_hosts_p.h):
// the scroll bars and the wheel (rsmscrolling.h), the keys (rsmkeys.h), the cell under the
// pointer (rsmhover.h), the hints (rsmhints.h), the mouse handlers' steps (rsmpointer.h). The view's handlers
// are one-line forwards to them.
#include <utility>

#include "forms.h"
#include "richedit.h"
#include "rsanimation.h"
#include "rsmcellcontrolsview.h"
#include "rsmcelllook.h"
#include "rsmhints.h"
#include "rsmhover.h"
#include "rsmkeys.h"
#include "rsmlayout.h"
#include "rsmlayoutsettings.h"
#include "rsmpointer.h"
#include "rsmscrolling.h"
#include "rsmtextcolumns.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rssettings.h"
#include "rsutils_gui.h"

namespace rs {

namespace {
constexpr uint32_t kExclamationBeep = 0x30;
} // namespace

bool TRSCustomMView::TInputHost::UserActionBegin() {
    // Sets the flag and returns its old value, which makes nesting work. An outer action gets
    // false and an inner one gets true; the inner end then puts true back, so the flag drops only
    // when the outer end restores false.
    return std::exchange(V.fParts->UserAction, true);
}

void TRSCustomMView::TInputHost::UserActionEnd(bool Was, int32_t After) {
    V.fParts->UserAction = Was;
    // Zero passes the test and is raised as an event, so "no event" has to be a negative number.
    // The flag is restored before the event, whose handlers therefore see the caller's state
    // again.
    if (After >= 0)
        V.DoAfterEvent(static_cast<TRSAfterEvent>(After));
}

// ---- the scroll bars and the wheel ----

TPoint TRSCustomMView::TInputHost::ScrollOrigin() {
    return TPoint{V.fViewX, V.fViewY};
}
TPoint TRSCustomMView::TInputHost::ClientExtent() {
    return TPoint{V.ClientWidth(), V.ClientHeight()};
}
TPoint TRSCustomMView::TInputHost::ScrollLimit() {
    return V.MaxViewXY();
}
TPoint TRSCustomMView::TInputHost::CellSize() {
    return V.ThumbSizeInfo(TRSThumbSizeType::itsCell);
}
TPoint TRSCustomMView::TInputHost::OuterSize() {
    return V.ThumbSizeInfo(TRSThumbSizeType::itsOuter);
}
TPoint TRSCustomMView::TInputHost::GridBorders() {
    // X is worked out from the whole layout by EffectiveHorizBorder, while Y is the plain setting,
    // so reading HorizBorder directly could disagree with what is laid out.
    return TPoint{EffectiveHorizBorder(V.LayoutParams()), V.fParts->Layout->VertBorder};
}
bool TRSCustomMView::TInputHost::SingleRow() {
    // Looks at the grid width in effect now, with 0 marking the single row. ColumnsSet below looks
    // at the GridWidth setting instead, where -1 marks a width left unset.
    return V.fParts->Layout->CurrentGridWidth == 0;
}
bool TRSCustomMView::TInputHost::ColumnsSet() {
    return V.fParts->Layout->GridWidth != -1;
}
TPoint TRSCustomMView::TInputHost::ScrolledExtent() {
    return TPoint{V.fVWidth, V.fVHeight};
}
int32_t TRSCustomMView::TInputHost::BarThickness() {
    return V.ScrollBarThickness();
}
int32_t TRSCustomMView::TInputHost::EntryCount() {
    return V.ImageCount();
}
const TRSScrollBarParams& TRSCustomMView::TInputHost::BarParams(bool Vertical) {
    return Vertical ? V.VScrollBarParams() : V.HScrollBarParams();
}
TScrollStyle TRSCustomMView::TInputHost::BarsWanted() {
    return V.ScrollBars();
}
bool TRSCustomMView::TInputHost::BarsAlwaysVisible() {
    return V.ScrollBarsAlwaysVisible();
}
bool TRSCustomMView::TInputHost::ScrollsItself() {
    return V.fParts->Anim->Animation() != nullptr;
}
bool TRSCustomMView::TInputHost::BarShown(bool Vertical) {
    return V.ScrollBarShown(Vertical ? TScrollBarKind::sbVertical : TScrollBarKind::sbHorizontal);
}
void TRSCustomMView::TInputHost::ShowBar(bool Vertical, bool Show) {
    V.SetScrollBarVisibility(Vertical ? TScrollStyle::ssVertical : TScrollStyle::ssHorizontal, Show);
}
void TRSCustomMView::TInputHost::SetBarState(bool Vertical, bool Enabled, double Position, double Page) {
    // The call names TRSView to reach the inherited setter directly, passing by any override in
    // the view.
    V.TRSView::SetScrollBarState(Vertical ? TScrollStyle::ssVertical : TScrollStyle::ssHorizontal, Enabled,
                                 Position, Page);
}
void TRSCustomMView::TInputHost::ScrollTo(bool Vertical, int32_t Pos) {
    if (Vertical)
        V.SetViewY(Pos);
    else
        V.SetViewX(Pos);
}
void TRSCustomMView::TInputHost::ViewChanged(int32_t Change) {
    V.DoViewChange(Change);
}
bool TRSCustomMView::TInputHost::ControlDown() {
    return IsKeyDown(vkControl);
}
const TRSMouseWheelParams& TRSCustomMView::TInputHost::WheelParams(bool Alt) {
    return Alt ? V.MouseWheelParamsAlt() : V.MouseWheelParams();
}
double TRSCustomMView::TInputHost::Zoom() {
    return V.fParts->Layout->Zoom;
}
void TRSCustomMView::TInputHost::Zooming(double& NewZoom, bool In) {
    // At most one event is raised per call. Without a handler for the direction, NewZoom stays as
    // proposed.
    if (In && V.OnZoomIn)
        V.OnZoomIn(&V, NewZoom);
    else if (!In && V.OnZoomOut)
        V.OnZoomOut(&V, NewZoom);
}
void TRSCustomMView::TInputHost::SetZoom(double Value) {
    V.SetZoom(Value);
}

// ---- the keys ----

void TRSCustomMView::TInputHost::BaseKeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    // Naming TRSView is essential: the view's own handler forwards to the part that makes this
    // call, so an unqualified call would come straight back here without end. The same holds for
    // the other Base calls.
    V.TRSView::KeyDown(Key, Shift);
}
void TRSCustomMView::TInputHost::BaseKeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    V.TRSView::KeyUp(Key, Shift);
}
void TRSCustomMView::TInputHost::KeyReleased() {
    V.DoAfterEvent(TRSAfterEvent::rsaeKeyUp);
}
bool TRSCustomMView::TInputHost::Playing() {
    return V.Playing();
}
bool TRSCustomMView::TInputHost::ReadOnly() {
    return V.fReadOnly;
}
TShortCut TRSCustomMView::TInputHost::Shortcut(TRSKeyboardShortcut Which) {
    // Looked up in the global settings on each call, so a changed shortcut works from the next key
    // on.
    return GetGlobalSettings()->KeyboardShortcuts(Which);
}
void TRSCustomMView::TInputHost::Rename() {
    V.ShowTextEditor(false);
}
bool TRSCustomMView::TInputHost::Seek(TRSSeek Step, int32_t RangeStart) {
    return V.SelectSeekEx(Step, RangeStart);
}
bool TRSCustomMView::TInputHost::SeekLetter(char C) {
    return V.SelectSeek(C);
}
bool TRSCustomMView::TInputHost::AllowSelectAll() {
    // Uses the same check as a change of the current image, with -99 in place of an index.
    // Whatever handles DoSelectionChanging must not look up an entry by that number.
    return V.DoSelectionChanging(-99);
}
void TRSCustomMView::TInputHost::SelectAll() {
    V.SelectAll();
}
void TRSCustomMView::TInputHost::Moved() {
    V.DoViewChange(0);
}
void TRSCustomMView::TInputHost::Beep() {
    MessageBeep(kExclamationBeep);
}

// ---- the cell under the pointer ----

bool TRSCustomMView::TInputHost::HoverShown() {
    // Checkboxes shown on hover are enough by themselves, in any display mode. Otherwise a hover
    // colour is needed, and that counts only in grid mode. A single paint lock switches both off,
    // since a repaint asked for then could not be shown.
    const bool boxes = V.fParts->Controls->Checkboxes == TRSMCheckboxType::rscbShowOnHover;
    const bool colour = !boxes && V.fParts->Layout->DisplayMode == TRSMDisplayMode::mdGrid &&
                        V.fParts->Look->ThumbnailsBackgroundHover != clNone;
    return (boxes || colour) && V.fParts->Updates->PaintLocks() <= 0;
}
int32_t TRSCustomMView::TInputHost::HoverImageAt(int32_t X, int32_t Y) {
    // ImageAtPoint is asked here in scrolled coordinates, so the view origin is added: with fViewX
    // at 200, a pointer at X 30 asks for 230. Leaving it out would find the right cell only while
    // the view is unscrolled.
    return V.ImageAtPoint(X + V.fViewX, Y + V.fViewY, false, true);
}
void TRSCustomMView::TInputHost::HoverRepaint(int32_t idx) {
    V.InvalidateImage(idx);
}
void TRSCustomMView::TInputHost::BaseEnterLeave(bool Entered) {
    V.TRSView::MouseEnterLeave(Entered);
}

// ---- the hints ----

bool TRSCustomMView::TInputHost::HintAsked() {
    return static_cast<bool>(V.OnGetHint);
}
void TRSCustomMView::TInputHost::AskHint(TRSHintSource Source, int32_t idx, int32_t Button,
                                         std::string& Text) {
    // OnGetHint is called without a test, so HintAsked must have returned true first.
    V.OnGetHint(&V, Source, idx, Button, Text);
}
void TRSCustomMView::TInputHost::HintHook(TRSHintSource Source, int32_t idx, int32_t Button,
                                          std::string& Text) {
    V.GetThumbnailHint(Source, idx, Button, Text);
}
std::string TRSCustomMView::TInputHost::ControlHint() {
    return V.Hint();
}
int32_t TRSCustomMView::TInputHost::HintImageAt(int32_t X, int32_t Y) {
    // The same lookup as HoverImageAt, so the hint and the hover colour agree on the cell. The
    // checkbox and button tests below take the unshifted point.
    return V.ImageAtPoint(X + V.fViewX, Y + V.fViewY, false, true);
}
bool TRSCustomMView::TInputHost::CheckboxAt(int32_t X, int32_t Y) {
    // Entry 0 is a hit, which is why the test is >= 0.
    return V.CheckboxAtPos(X, Y) >= 0;
}
bool TRSCustomMView::TInputHost::ButtonAt(int32_t X, int32_t Y, int32_t& Button) {
    return V.ButtonAtPos(X, Y, Button) >= 0;
}
bool TRSCustomMView::TInputHost::SingleShown() {
    return V.fParts->Layout->DisplayMode == TRSMDisplayMode::mdSingle;
}
void TRSCustomMView::TInputHost::EntryHint(int32_t idx, std::string& Text) {
    V.GetThumbnailHintText(idx, Text);
}
void TRSCustomMView::TInputHost::SetHintText(const std::string& Text, bool Cancel) {
    if (Cancel)
        V.CancelHint();
    // Set after the cancel, so that the new text is in place once the old hint has been taken
    // down.
    V.SetHint(Text);
}
void TRSCustomMView::TInputHost::SetHintTimeout(int32_t Milliseconds) {
    V.SetHintHideTimeout(Milliseconds);
}
int32_t TRSCustomMView::TInputHost::ThumbnailHintTimeout() {
    return GetGlobalSettings()->CustomHintTimeout();
}

// ---- the mouse handlers' steps ----

void TRSCustomMView::TInputHost::BaseMouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X,
                                               int32_t Y) {
    V.TRSView::MouseDown(Button, Shift, X, Y);
}
void TRSCustomMView::TInputHost::BaseMouseMove(const TShiftState& Shift, int32_t X, int32_t Y) {
    V.TRSView::MouseMove(Shift, X, Y);
}
void TRSCustomMView::TInputHost::BaseMouseUp(TMouseButton Button, const TShiftState& Shift, int32_t X,
                                             int32_t Y) {
    V.TRSView::MouseUp(Button, Shift, X, Y);
}
bool TRSCustomMView::TInputHost::ColumnPress(int32_t X) {
    return V.fParts->Columns->Press(X);
}
void TRSCustomMView::TInputHost::ColumnMoved() {
    V.fParts->Columns->Moved();
}
bool TRSCustomMView::TInputHost::ColumnHeld() {
    return V.fParts->Columns->Grabbed() >= 0;
}
bool TRSCustomMView::TInputHost::ColumnRelease() {
    return V.fParts->Columns->Release();
}
void TRSCustomMView::TInputHost::ColumnTrack(int32_t X, int32_t Y) {
    V.TrackColumnBorder(X, Y);
}
void TRSCustomMView::TInputHost::ColumnHeaderClick(int32_t X, int32_t Y) {
    // The header covers Y below its height: if it is 20, a click at 19 is in the header and one at
    // 20 is in the cells. A negative column means no column was hit, while column 0 is a valid
    // one.
    if (Y < ColumnHeaderHeight(V.LayoutParams()))
        if (const int32_t col = V.fParts->Columns->ColumnAt(X); col >= 0)
            V.ColumnHeaderClick(col);
}
void TRSCustomMView::TInputHost::MoveDone() {
    // Puts the pointer back only if it is the split cursor and no border is held. A cursor set for
    // another reason is kept, and a drag keeps its split cursor.
    if (V.fParts->Columns->Grabbed() < 0 && V.ControlCursor() == crHSplit)
        V.SetControlCursor(crDefault);
}
void TRSCustomMView::TInputHost::PressBegins() {
    // Closing with true asks to store the typed text, and it comes first so that the rest of the
    // press works with the editor dealt with. The focus call is still needed, as closing moves the
    // focus only if an editor was open.
    V.HideTextEditor(true);
    if (V.Visible() && V.Enabled())
        V.SetFocus();
}
void TRSCustomMView::TInputHost::WipeBand() {
    V.InvalidateClient();
}
bool TRSCustomMView::TInputHost::AnimationPress(TMouseButton Button, int32_t X, int32_t Y) {
    return V.fParts->Anim->Press(Button, X, Y);
}
bool TRSCustomMView::TInputHost::AnimationDrag(bool ButtonDown, int32_t X) {
    return V.fParts->Anim->Drag(ButtonDown, X);
}
bool TRSCustomMView::TInputHost::AnimationRelease() {
    return V.fParts->Anim->Release();
}
void TRSCustomMView::TInputHost::Hovering(int32_t X, int32_t Y) {
    V.fParts->Hover->Track(X, Y);
}
void TRSCustomMView::TInputHost::PointerHint(int32_t X, int32_t Y, bool Dragging) {
    V.fParts->Hints->Update(X, Y, Dragging);
}
bool TRSCustomMView::TInputHost::Captured() {
    return V.MouseCapture();
}
void TRSCustomMView::TInputHost::MoveAgain(const TShiftState& Shift, int32_t X, int32_t Y) {
    // Goes through the view's own handler, not TRSView's, so hover, hints and dragging are handled
    // again for this point.
    V.MouseMove(Shift, X, Y);
}

void TRSCustomMView::ScrollMessage(TScrollBarKind Kind, TScrollCode Code, int32_t Position) {
    fParts->Scroll->Message(Kind, Code, Position);
}

bool TRSCustomMView::UpdateScrollBars() {
    return fParts->Scroll->UpdateBars();
}

void TRSCustomMView::MouseWheelAction(int32_t Direction, int32_t, int32_t) {
    // Only the direction is passed on. The part asks ControlDown and WheelParams for the rest, so
    // the Ctrl key counts as it stands when the wheel is handled.
    fParts->Scroll->Wheel(Direction);
}

} // namespace rs
