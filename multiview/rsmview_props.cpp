// The thumbnail view's properties over the state its holder of parts keeps
// (rsmview_parts_p.h): one-line reads and writes under the view's names.
#include "rsmcelltext.h"
#include "rsmcontextmenu.h"
#include "rsmhints.h"
#include "rsmkeys.h"
#include "rsmview.h"
#include "rsmview_p.h"

namespace rs {

TRSTransitionType TRSCustomMView::TransitionEffect() const {
    return fParts->TransitionEffect;
}

// This only stores the value, with no repaint, so it shows when the effect is next read.
void TRSCustomMView::SetTransitionEffect(TRSTransitionType Value) {
    fParts->TransitionEffect = Value;
}

int32_t TRSCustomMView::TransitionDuration() const {
    return fParts->TransitionDuration;
}

// The number is stored as given; no range is checked here.
void TRSCustomMView::SetTransitionDuration(int32_t Value) {
    fParts->TransitionDuration = Value;
}

// The selection's host reads this as SelectionFrozen, so the answer also decides whether the
// selection may change.
bool TRSCustomMView::Playing() const {
    return fParts->PlayClock->Playing();
}

// The running state belongs to the play clock, so start and stop playback through here and not by
// arming the timer directly.
void TRSCustomMView::SetPlaying(bool Value) {
    fParts->PlayClock->SetPlaying(Value);
}

bool TRSCustomMView::PlayLoop() const {
    return fParts->PlayClock->Loop();
}

void TRSCustomMView::SetPlayLoop(bool Value) {
    fParts->PlayClock->SetLoop(Value);
}

double TRSCustomMView::PlaySpeed() const {
    return fParts->PlayClock->Speed();
}

void TRSCustomMView::SetPlaySpeed(double Value) {
    fParts->PlayClock->SetSpeed(Value);
}

// While a hook is set, PlayArmTimer calls it in place of the window timer; an empty one brings the
// window timer back. Install it before playback starts, since an interval already armed is not
// carried over.
void TRSCustomMView::SetPlayTimerHook(TRSMPlayTimerHook Hook) {
    fParts->PlayTimerHook = std::move(Hook);
}

TRSMCheckboxType TRSCustomMView::Checkboxes() const {
    return fParts->Controls->Checkboxes;
}

// Unlike the plain setters around it, this one goes through StoreAndRepaint, because check boxes
// are part of what the view draws.
void TRSCustomMView::SetCheckboxes(TRSMCheckboxType Value) {
    StoreAndRepaint(fParts->Controls->Checkboxes, Value);
}

TRSMCheckboxPos TRSCustomMView::CheckboxPos() const {
    return fParts->Controls->CheckboxPos;
}

void TRSCustomMView::SetCheckboxPos(TRSMCheckboxPos Value) {
    StoreAndRepaint(fParts->Controls->CheckboxPos, Value);
}

TRastrumView* TRSCustomMView::AttachedRastrumView() const {
    return fParts->Attached->View();
}

int32_t TRSCustomMView::AttachedViewUpdates() const {
    return fParts->Attached->Updates();
}

const TRSMPopupModes& TRSCustomMView::PopupMenus() const {
    return fParts->Menu->Modes;
}

void TRSCustomMView::SetPopupMenus(const TRSMPopupModes& Value) {
    fParts->Menu->Modes = Value;
}

TPopupMenu* TRSCustomMView::AutoPopupMenu() const {
    return fParts->Menu->Menu();
}

int32_t TRSCustomMView::TextEditorIndex() const {
    return fParts->EditorIndex;
}

bool TRSCustomMView::ShowThumbnailHint() const {
    return fParts->Hints->Shown();
}

int32_t TRSCustomMView::ButtonCount() const {
    return fParts->Controls->ButtonCount;
}

int32_t TRSCustomMView::TextColumnRight(int32_t Col) const {
    return fParts->Columns->Right(Col);
}

int32_t TRSCustomMView::ResizingTextColumn() const {
    return fParts->Columns->Grabbed();
}

bool TRSCustomMView::ParentFont() const {
    return fParts->ParentFont;
}

// Only the flag changes; no font is copied or repainted here.
void TRSCustomMView::SetParentFont(bool Value) {
    fParts->ParentFont = Value;
}

bool TRSCustomMView::Designing() const {
    return fParts->Designing;
}

bool TRSCustomMView::AutoAdjustStyle() const {
    return fParts->AutoAdjustStyle;
}

void TRSCustomMView::SetAutoAdjustStyle(bool Value) {
    fParts->AutoAdjustStyle = Value;
}

const TRSMKeyInteract& TRSCustomMView::KeyInteract() const {
    return fParts->Keys->Interact;
}

// The whole record is replaced. To change one setting, copy KeyInteract(), alter the copy and pass
// it back.
void TRSCustomMView::SetKeyInteract(const TRSMKeyInteract& Value) {
    fParts->Keys->Interact = Value;
}

// Ask this where the processing component may not exist: Proc() returns a reference and has no way
// to answer "none".
bool TRSCustomMView::HasProc() const {
    return fParts->Access->HasProc();
}

// The view's parts keep ownership, so the caller must not delete the result. It can be null, which
// is why TimerMessage tests it before asking for a refresh.
TRSAnimation* TRSCustomMView::Animation() const {
    return fParts->Animation.get();
}

void TRSCustomMView::SetProgressTask(TRSTask Task) {
    fParts->ProgressTask = Task;
}

TRSTask TRSCustomMView::ProgressTask() const {
    return fParts->ProgressTask;
}

// The three text rectangles share one array: 0 is the top, 1 the bottom and 2 the info text. The
// reference is to live state, so copy the rectangle if it must survive later changes.
const TRect& TRSCustomMView::TopTextRect() const {
    return fParts->CellText->TextRects[0];
}

const TRect& TRSCustomMView::BottomTextRect() const {
    return fParts->CellText->TextRects[1];
}

const TRect& TRSCustomMView::InfoTextRect() const {
    return fParts->CellText->TextRects[2];
}

bool TRSCustomMView::AllDisplayed() const {
    return fParts->AllDisplayed;
}

bool TRSCustomMView::HasMIO() const {
    return fParts->Access->HasMIO();
}

// The counter is atomic, so the result is a snapshot that may be out of date by the time the
// caller uses it.
int32_t TRSCustomMView::DecodeCount() const {
    return fParts->Loads->DecodeCount.load();
}

TRSMLargeImageMethod TRSCustomMView::DeproritizeLargeImageMethod() const {
    return fParts->Loads->LargeImageMethod;
}

void TRSCustomMView::SetDeproritizeLargeImageMethod(TRSMLargeImageMethod Value) {
    fParts->Loads->LargeImageMethod = Value;
}

const TRSMIOOptionsEx& TRSCustomMView::IOOptionsEx() const {
    return fParts->Loads->IOOptionsEx;
}

// This replaces all the extended options at once and starts no loading itself.
void TRSCustomMView::SetIOOptionsEx(const TRSMIOOptionsEx& Value) {
    fParts->Loads->IOOptionsEx = Value;
}

bool TRSCustomMView::EnableLoadEXIFThumbnails() const {
    return fParts->Loads->EnableLoadEXIFThumbnails;
}

// Like the other loading switches below, this sets a flag and does not reload entries by itself.
void TRSCustomMView::SetEnableLoadEXIFThumbnails(bool Value) {
    fParts->Loads->EnableLoadEXIFThumbnails = Value;
}

bool TRSCustomMView::EnableAdjustOrientation() const {
    return fParts->Loads->EnableAdjustOrientation;
}

void TRSCustomMView::SetEnableAdjustOrientation(bool Value) {
    fParts->Loads->EnableAdjustOrientation = Value;
}

bool TRSCustomMView::EnableLoadExplorerThumbnails() const {
    return fParts->Loads->EnableLoadExplorerThumbnails;
}

void TRSCustomMView::SetEnableLoadExplorerThumbnails(bool Value) {
    fParts->Loads->EnableLoadExplorerThumbnails = Value;
}

bool TRSCustomMView::WicFastLoading() const {
    return fParts->Loads->WicFastLoading;
}

void TRSCustomMView::SetWicFastLoading(bool Value) {
    fParts->Loads->WicFastLoading = Value;
}

// TimerMessage calls this on each playback tick. The step's result then says whether to wait for a
// next frame, hold or stop.
void TRSCustomMView::PlayFrame() {
    fParts->PlayClock->Step();
}

void TRSCustomMView::DesignTimeViewChanged() {
    fParts->Styling->DesignTimeViewChanged();
}

} // namespace rs
