// The thumbnail view: construction, properties, layout, scrolling, hit tests and the
// per-image accessors. Adding, removing and replacing images: rsmview_edit.cpp.
#include "rsmview.h"
#include "rsmaccess.h"
#include "rsmentryloader.h"
#include "rsmessages.h"
#include "rsmmouse.h"
#include "rsmnotices.h"
#include "rsmselection.h"
#include "rsmview_hosts_p.h"
#include "rsmview_p.h"
#include "timers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "forms.h"
#include "rastrumproc.h"
#include "rscommands.h"
#include "rsdefs.h"
#include "rsdirlist.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rsmcaches.h"
#include "rsmcelllook.h"
#include "rsmdisplaycaches.h"
#include "rsmlayoutsettings.h"
#include "rsmloadqueue.h"
#include "rssettings.h"
#include "rstheme.h"
#include "rsutils_gui.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"
#include "rsxwpd.h"

namespace rs {

using enum TRSMThumbnailOptionEx;

namespace {
// What the cells' look asks of the view: a colour as the view's style paints it. The system
// style keeps the cells' own colours (its list item colours are the desktop's, not the light
// defaults the view is drawn in); a custom style replaces them.
class TMViewLookHost final : public IRSMCellLookHost {
  public:
    // Keeps a reference to the view, not a copy. The view owns this host through its parts holder,
    // so the reference stays good for the host's whole life.
    explicit TMViewLookHost(const TStyledControl& View) : fView(View) {}
    TColor CellStyleColor(uint8_t Kind, TColor Color, bool Follows) const override {
        if (!IsControlCustomStyleActive(&fView))
            return Color;
        return GetThemedColor(&fView, Kind, Color, Follows, false);
    }

  private:
    const TStyledControl& fView;
};
} // namespace

// fOwnMBitmap owns the view's own container, while fMBitmap is the raw pointer to the container in
// use. Members are initialised in the order of their declaration, so fOwnMBitmap has to be
// declared before fMBitmap, which takes its address here. An empty fOwnMBitmap means that an
// outside container is in use; the destructor relies on that.
TRSCustomMView::TRSCustomMView(TComponent* AOwner)
    : TRSView(AOwner), fOwnMBitmap(std::make_unique<TRSMultiBitmap>(true)), fMBitmap(fOwnMBitmap.get()),
      fParts(std::make_unique<TParts>()) {
    // The parts in the holder's order, a host before its part; the loader pool last.
    TParts& P = *fParts;
    P.UpdatesHost = std::make_unique<TUpdatesHost>(*this);
    P.Updates = std::make_unique<TRSMUpdates>(*P.UpdatesHost);
    // The layout settings come this early because many parts below are built from *P.Layout, the
    // loading part, the cell text, the caches and the paint pass among them. Moved below one of
    // them, the line would leave that part dereferencing an empty pointer.
    P.Layout = std::make_unique<TRSMLayoutSettings>();
    P.LookHost = std::make_unique<TMViewLookHost>(*this);
    P.Look = std::make_unique<TRSMCellLook>(*P.LookHost);
    P.Queue = std::make_unique<TRSMLoadQueue>();
    P.PoolHost = std::make_unique<TPoolHost>(*this);
    P.LoadHost = NewLoadHost(*this);
    // P.ThreadCS is the one mutex that this part, the entry loader, the accessors, the snapshot,
    // the entry content and the paint pass share. NoticesTakeUnreadable locks the same one, so a
    // part given a mutex of its own would no longer exclude the others.
    P.Loads = std::make_unique<TRSMLoading>(*P.LoadHost, *P.Queue, P.ThreadCS, *P.Layout);
    P.PaintHost = std::make_unique<TPaintHost>(*this);
    P.Buffer = std::make_unique<TRSMBackBuffer>(*P.PaintHost);
    P.CellText = std::make_unique<TRSMCellText>(*P.PaintHost, *P.Layout, *P.Look);
    // Reads the cache settings from the container, which is possible here because fMBitmap was
    // already set in the initialiser list.
    P.Caches = std::make_unique<TRSMDisplayCaches>(P.Layout->SoftShadow, fMBitmap->ImageCacheUseDisk(),
                                                   fMBitmap->ImageCacheSize());
    P.SelHost = NewSelectionHost(*this);
    // The selection is built before the parts that are handed *P.Sel: entry editing, mouse, keys,
    // entry content, paint pass, text editor and grid.
    P.Sel = std::make_unique<TRSMSelection>(*P.SelHost);
    P.TextsHost = NewTextsHost(*this);
    P.Texts = std::make_unique<TRSMEntryTexts>(*P.TextsHost, *P.Layout);
    P.EntriesHost = NewEntriesHost(*this);
    P.Entries = std::make_unique<TRSMEntryEdit>(*P.EntriesHost, *P.Sel);
    P.FillHost = NewFillHost(*this);
    P.Fill = std::make_unique<TRSMFilling>(*P.FillHost);
    P.EntryLoadHost = NewEntryLoadHost(*this);
    // The loader is given the lists P.Unreadable and P.IconWanted, which live in the parts holder.
    // TNoticesHost later empties P.Unreadable from the other side, under the shared mutex.
    P.EntryLoad =
        std::make_unique<TRSMEntryLoader>(*P.EntryLoadHost, *this, this,
                                          TRSMEntryLoader::TParts{*P.Loads, *P.Queue, *P.Layout, *P.Caches,
                                                                  P.ThreadCS, P.Unreadable, P.IconWanted});
    P.NoticesHost = NewNoticesHost(*this);
    P.Notices = std::make_unique<TRSMViewNotices>(*P.NoticesHost, *this, this);
    P.AccessHost = NewAccessHost(*this);
    P.Access = std::make_unique<TRSMViewAccess>(
        *P.AccessHost, *this, this,
        TRSMViewAccess::TParts{*P.EntryLoad, *P.Caches, P.ThreadCS, P.HeldBitmap, P.HeldImage});
    P.Attached = std::make_unique<TRSMAttachedView>(*this);
    P.TouchHost = std::make_unique<TTouchHost>(*this);
    P.Touch = std::make_unique<TRSGestureHandler>(
        *P.TouchHost, TRSGestureHandler::TStyle{.ItemGestures = false, .LimitsBeforeMultiplier = true});
    P.EditHost = std::make_unique<TEditHost>(*this);
    P.Edit = std::make_unique<TRSTextEditSession>(*P.EditHost);
    P.ColumnsHost = NewColumnsHost(*this);
    P.Columns = std::make_unique<TRSMTextColumns>(*P.ColumnsHost);
    P.PlayHost = std::make_unique<TPlayHost>(*this);
    P.PlayClock = std::make_unique<TRSPlaybackClock>(*P.PlayHost, TRSPlaybackClock::TStart::Step, 10);
    P.ControlsHost = NewControlsHost(*this);
    P.Controls = std::make_unique<TRSMViewCellControls>(*P.ControlsHost);
    P.MouseHost = NewMouseHost(*this);
    // Stands before the pointer part, which is built from *P.Mouse as well as from the input host.
    P.Mouse = std::make_unique<TRSMMouse>(*P.MouseHost, *P.Sel);
    P.InputHost = std::make_unique<TInputHost>(*this);
    // The one input host serves six parts: scrolling, keys, hover, context menu, hints and
    // pointer. What one of them changes in the view through the host is therefore seen by the
    // others.
    P.Scroll = std::make_unique<TRSMScrolling>(*P.InputHost);
    P.Keys = std::make_unique<TRSMKeys>(*P.InputHost, *P.Sel);
    P.Hover = std::make_unique<TRSMHover>(*P.InputHost);
    P.Menu = std::make_unique<TRSMContextMenu>(*P.InputHost);
    P.Hints = std::make_unique<TRSMHints>(*P.InputHost);
    P.Pointer = std::make_unique<TRSMPointer>(*P.InputHost, *P.Mouse);
    P.SnapHost = NewSnapHost(*this);
    P.Snap = std::make_unique<TRSMSnapshot>(*P.SnapHost, *P.Layout, *P.Caches, P.ThreadCS);
    P.StylingHost = NewStylingHost(*this);
    P.Styling =
        std::make_unique<TRSMStyling>(*P.StylingHost, TRSMStyling::TState{*P.Layout, *P.Look, P.ParentFont,
                                                                          P.Designing, P.AutoAdjustStyle});
    P.ContentHost = NewContentHost(*this);
    P.Content = std::make_unique<TRSMEntryContent>(*P.ContentHost, *P.Layout, *P.Look, *P.Sel, P.ThreadCS);
    P.PaintPassHost = std::make_unique<TPaintPassHost>(*this);
    P.Paint = std::make_unique<TRSMPaintPass>(*P.PaintPassHost, TRSMPaintParts{*P.Layout, *P.Look, *P.Caches,
                                                                               *P.Queue, *P.CellText, *P.Sel,
                                                                               P.ThreadCS, P.AllDisplayed});
    P.AnimHost = std::make_unique<TAnimHost>(*this);
    P.Anim = std::make_unique<TRSMAnimationPart>(
        *P.AnimHost, TRSMTimerIds{kPlayTimerId, kEditTimerId, kAnimationTimerId, kDragScrollTimerId});
    P.EditorHost = std::make_unique<TEditorHost>(*this);
    // The text editor joins two parts made earlier, the edit session and the cell text, so both
    // have to exist by now.
    P.Editor = std::make_unique<TRSMTextEditor>(*P.EditorHost, *P.Edit, *P.CellText, *P.Layout, *P.Sel);
    P.GridHost = NewGridHost(*this);
    P.Grid = std::make_unique<TRSMGrid>(*P.GridHost, *P.Layout, *P.Sel);
    // Ties the container to this view. The destructor undoes it with nullptr, and both calls have
    // to stay in step.
    fMBitmap->SetRS_Owner(this);
    SetBackground(clWindow);
    // By default the wheel scrolls vertically, and the second set of wheel parameters zooms.
    MouseWheelParams().SetAction(TRSMouseWheelParamsAction::rsmwVScroll);
    MouseWheelParamsAlt().SetAction(TRSMouseWheelParamsAction::rsmwZoom);
    // The fonts get their first values before the OnChange handlers are hooked up below. In the
    // other order these assignments would count as changes by the program and switch ParentFont
    // off at once.
    for (TFont* f :
         {&fParts->Layout->TopTextFont, &fParts->Layout->InfoTextFont, &fParts->Layout->BottomTextFont}) {
        f->Assign(Screen().IconFont());
        // Turns the size in points into pixels at 96 to the inch: 9 points give 9 * 96 / 72 = 12
        // and so a height of -12, while 10 points give 13.33, rounded to -13. A negative height is
        // the character height without the internal leading.
        f->SetHeight(-RoundToInt32(f->Size() * 96.0 / 72));
    }
    // A change of a text font makes the view's own fonts count (ParentFont off) and measures
    // the line again.
    fParts->Layout->TopTextFont.OnChange = [this](TObject*) { TopTextFontChanged(); };
    fParts->Layout->BottomTextFont.OnChange = [this](TObject*) { BottomTextFontChanged(); };
    fParts->Layout->InfoTextFont.OnChange = [this](TObject*) { InfoTextFontChanged(); };
    // The starting size comes after the parts and the font handlers, so whatever a resize sets off
    // finds them in place.
    SetBounds(0, 0, 180, 90);
    // The loader pool is made as the very last step, so that a loader finds the parts, the fonts
    // and the bounds already set up.
    MakeLoaderPool();
}

// Takes the view apart in the body, while its members and parts still exist, because most of these
// steps call into them. The order matters: the closing flag first, then the transition, then the
// loaders, then the entries, and the container's link to the view last.
TRSCustomMView::~TRSCustomMView() {
    // Set before anything else: from here on TUpdatesHost::CanUpdate answers false and
    // NoticesClosing answers true, so the steps below cannot start a new layout on a view that is
    // going away.
    fDestroying = true;
    // A running transition unlocks the view as it stops: while the view is still whole.
    fParts->Anim->Stop();
    fParts->Access->DropProc();
    ReleaseHeldBitmap(false);
    DetachView();
    // The loop over the entries further down writes their cacheImage without taking ThreadCS. That
    // relies on the loaders having been stopped here, so keep this call ahead of it.
    StopLoaders();
    FreeOnDemandIOs();
    fParts->Sel->Forget();
    // An outside container outlives the view: its entries must not keep handles of the
    // view's display copies.
    if (!fOwnMBitmap)
        for (int32_t i = 0; i < ImageCount(); ++i)
            if (TRSImageInfo* info = ImageInfo(i))
                info->cacheImage = nullptr;
    // An outside container lives on and would otherwise keep a pointer to a dead view. The view's
    // own container is destroyed after this body, with the other members, and by then must not
    // know the half-destroyed view as its owner.
    fMBitmap->SetRS_Owner(nullptr);
}

// One command, SelectAll, stands for the whole set: if it is found, an earlier view has registered
// them and nothing is added twice. The registration comes before the first update.
void TRSCustomMView::Init() {
    // The thumbnail view's commands are rows of the registry from the first view on, whoever
    // fills its menus (the built-in menus, the ready-made actions or a program's own).
    if (Commands().Find(std::string(kMViewCommandOwner) + ".SelectAll") == nullptr)
        RegisterThumbnailViewCommands();
    UpdateEx(false, false);
}

int32_t TRSCustomMView::ImageCount() const {
    return fMBitmap->Count();
}

// An empty filter and "*" both let every name through and so do not count, but an OnFilter handler
// puts filtering in force by itself. "*.jpg" gives true; "*" without a handler gives false.
bool TRSCustomMView::FilterInForce() const {
    return (!fParts->Layout->Filter.empty() && fParts->Layout->Filter != "*") || static_cast<bool>(OnFilter);
}

// fFilteredCount is read just while a filter is in force. Without one, ten entries give 10
// whatever the field still holds from earlier filtering.
int32_t TRSCustomMView::FilteredCount() const {
    return FilterInForce() ? fFilteredCount : ImageCount();
}

// ---------------------------------------------------------------------------------------
// Window, client and locks

bool TRSCustomMView::HasParentWindow() const {
    // One of the three is enough. A hidden view without a parent still counts when it is painted
    // off screen, and because CanUpdate asks this method, such a view is laid out too.
    return Parent() != nullptr || Visible() || fPaintWhenOffScreen;
}

// A view that is painted off screen, has no parent and is hidden has no client area to ask, so its
// own width stands in. All three conditions must hold; with a parent, the client area is used even
// if fPaintWhenOffScreen is set. ClientHeight follows the same rule.
int32_t TRSCustomMView::ClientWidth() const {
    return fPaintWhenOffScreen && Parent() == nullptr && !Visible() ? Width() : ClientAreaWidth();
}

int32_t TRSCustomMView::ClientHeight() const {
    return fPaintWhenOffScreen && Parent() == nullptr && !Visible() ? Height() : ClientAreaHeight();
}

int32_t TRSCustomMView::NPUnlockPaint() {
    return fParts->Updates->NPUnlockPaint();
}

// Paint locks and update locks are kept under separate counts in the updates part, so a lock of
// one kind has to be released by the unlock of the same kind.
void TRSCustomMView::LockPaint() {
    fParts->Updates->LockPaint();
}

int32_t TRSCustomMView::LockPaintCount() const {
    return fParts->Updates->PaintLocks();
}

void TRSCustomMView::LockUpdate() {
    fParts->Updates->LockUpdate();
}

int32_t TRSCustomMView::LockUpdateCount() const {
    return fParts->Updates->UpdateLocks();
}

// Passes UpdateCache as true unless the update was marked rsurComponentStuffChanged. UpdateEnded
// puts the reason back to rsurDefault, so a mark does not carry over to the update after it.
void TRSCustomMView::Update() {
    UpdateEx(fUpdateReason != TRSUpdateReason::rsurComponentStuffChanged, false);
}

void TRSCustomMView::PostIONotice(TRSIOViewNotice Notice, int32_t) {
    fParts->Notices->IONotice(Notice);
}

// The common way into an update. The updates part decides what is to be done and calls back
// through TUpdatesHost below for the work itself: layout, view origin, scroll bars, events and
// repainting.
void TRSCustomMView::UpdateEx(bool UpdateCache, bool RepositionSelection) {
    fParts->Updates->Update(UpdateCache, RepositionSelection);
}

// ---- what the updates ask of the view ----

bool TRSCustomMView::TUpdatesHost::CanUpdate() {
    return !V.fDestroying && V.HasParentWindow();
}
bool TRSCustomMView::TUpdatesHost::KeepCurrentVisible() {
    return V.fSelectedImageAlwaysVisible;
}
void TRSCustomMView::TUpdatesHost::ClearDisplayCopies() {
    V.ClearAllImageCaches();
}
void TRSCustomMView::TUpdatesHost::Arrange() {
    V.ArrangeThumbnails();
}
TPoint TRSCustomMView::TUpdatesHost::ClientExtent() {
    return TPoint{V.ClientWidth(), V.ClientHeight()};
}
TPoint TRSCustomMView::TUpdatesHost::ViewOrigin() {
    return TPoint{V.fViewX, V.fViewY};
}
TPoint TRSCustomMView::TUpdatesHost::ViewLimit() {
    return V.MaxViewXY();
}
// Writes the origin directly, without SetViewXY, and then raises the view change. Nothing is
// checked here, so the caller has to pass an origin already within ViewLimit.
void TRSCustomMView::TUpdatesHost::ClampView(const TPoint& Origin) {
    V.fViewX = Origin.X;
    V.fViewY = Origin.Y;
    V.DoViewChange(0);
}
void TRSCustomMView::TUpdatesHost::SetView(const TPoint& Origin) {
    V.SetViewXY(Origin.X, Origin.Y);
}
bool TRSCustomMView::TUpdatesHost::UpdateScrollBars() {
    return V.UpdateScrollBars();
}
// The change events go first, so the animation is matched to the state their handlers leave
// behind.
void TRSCustomMView::TUpdatesHost::Changed() {
    V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    V.SyncAnimation();
}
void TRSCustomMView::TUpdatesHost::UpdateEnded() {
    V.fUpdateReason = TRSUpdateReason::rsurDefault;
}
int32_t TRSCustomMView::TUpdatesHost::EntryCount() {
    return V.ImageCount();
}
int32_t TRSCustomMView::TUpdatesHost::CurrentEntry() {
    return V.fParts->Sel->Current();
}
// Place is left untouched when there is no such entry, so the caller has to test the result before
// using it. The place is in layout coordinates, without the view origin taken off.
bool TRSCustomMView::TUpdatesHost::EntryPlace(int32_t idx, TPoint& Place) {
    const TRSImageInfo* info = V.ImageInfo(idx);
    if (info)
        Place = TPoint{info->X, info->Y};
    return info != nullptr;
}
TPoint TRSCustomMView::TUpdatesHost::CellSize() {
    return V.ThumbSizeInfo(TRSThumbSizeType::itsCell);
}
bool TRSCustomMView::TUpdatesHost::EntryFiltered(int32_t idx) {
    return V.GetImageFiltered(idx);
}
// Replaces the selection with the one entry. DoSelectionChanged comes last, so the handlers it
// runs find idx selected and not the empty selection in between.
void TRSCustomMView::TUpdatesHost::SelectInstead(int32_t idx) {
    V.DeselectNoUpdate(false);
    V.AddToSelection(idx, false);
    V.DoSelectionChanged();
}
void TRSCustomMView::TUpdatesHost::Invalidate() {
    V.InvalidateClient();
}

// ---------------------------------------------------------------------------------------
// Layout properties

double TRSCustomMView::DPIFactor() const {
    return fParts->Styling->DPIFactor();
}

int32_t TRSCustomMView::MeasureTextLine(const TFont& Font) const {
    return fParts->Styling->MeasureTextLine(Font);
}

// Returns the parameters by value. Each geometry method below takes one such set and computes from
// it, so a single calculation works on one consistent set of values.
TRSMLayout TRSCustomMView::LayoutParams() const {
    return fParts->Styling->Layout();
}

// The layout settings' properties (rsmlayoutsettings.h).
int32_t TRSCustomMView::ThumbWidth() const {
    return fParts->Layout->ThumbWidth;
}

int32_t TRSCustomMView::ThumbHeight() const {
    return fParts->Layout->ThumbHeight;
}

double TRSCustomMView::Zoom() const {
    return fParts->Layout->Zoom;
}

int32_t TRSCustomMView::HorizBorder() const {
    return fParts->Layout->HorizBorder;
}

// A second name for HorizBorder; both read the same field, and SetHorizBorder changes what both
// return.
int32_t TRSCustomMView::HorzBorder() const {
    return fParts->Layout->HorizBorder;
}

int32_t TRSCustomMView::VertBorder() const {
    return fParts->Layout->VertBorder;
}

int32_t TRSCustomMView::UpperGap() const {
    return fParts->Layout->UpperGap;
}

int32_t TRSCustomMView::BottomGap() const {
    return fParts->Layout->BottomGap;
}

int32_t TRSCustomMView::LeftGap() const {
    return fParts->Layout->LeftGap;
}

int32_t TRSCustomMView::RightGap() const {
    return fParts->Layout->RightGap;
}

// The mean of the two gaps in whole numbers, rounded down: 4 and 7 give 11 / 2 = 5. With unequal
// gaps the result need not match either side.
int32_t TRSCustomMView::SideGap() const {
    return (fParts->Layout->LeftGap + fParts->Layout->RightGap) / 2;
}

int32_t TRSCustomMView::TextMargin() const {
    return fParts->Layout->TextMargin;
}

int32_t TRSCustomMView::TextBlockWidth() const {
    return fParts->Layout->TextBlockWidth;
}

int32_t TRSCustomMView::GridWidth() const {
    return fParts->Layout->GridWidth;
}

int32_t TRSCustomMView::CurrentGridWidth() const {
    return fParts->Layout->CurrentGridWidth;
}

TRSMStyle TRSCustomMView::Style() const {
    return fParts->Layout->Style;
}

TRSMDisplayMode TRSCustomMView::DisplayMode() const {
    return fParts->Layout->DisplayMode;
}

bool TRSCustomMView::ShowText() const {
    return fParts->Layout->ShowText;
}

bool TRSCustomMView::RightToLeft() const {
    return fParts->Layout->RightToLeft;
}

bool TRSCustomMView::IsRightToLeft() const {
    return fParts->Layout->IsRightToLeft();
}

const TRSMThumbnailOptionsEx& TRSCustomMView::ThumbnailOptionsEx() const {
    return fParts->Layout->ThumbnailOptionsEx;
}

TRSVSoftShadow& TRSCustomMView::SoftShadow() {
    return fParts->Layout->SoftShadow;
}

// Hands out the live font, not a copy. A change made through the reference reaches the view by the
// OnChange handler set in the constructor, which runs TopTextFontChanged; the info and bottom
// fonts work alike.
TFont& TRSCustomMView::TopTextFont() {
    return fParts->Layout->TopTextFont;
}

TFont& TRSCustomMView::InfoTextFont() {
    return fParts->Layout->InfoTextFont;
}

TFont& TRSCustomMView::BottomTextFont() {
    return fParts->Layout->BottomTextFont;
}

// Returns the same object as TopTextFont, read-only here, so it follows later changes of that
// font. The info and bottom variants do the same.
const TFont& TRSCustomMView::DefaultTopTextFont() const {
    return fParts->Layout->TopTextFont;
}

const TFont& TRSCustomMView::DefaultInfoTextFont() const {
    return fParts->Layout->InfoTextFont;
}

const TFont& TRSCustomMView::DefaultBottomTextFont() const {
    return fParts->Layout->BottomTextFont;
}

int32_t TRSCustomMView::TopTextHeight() const {
    return fParts->Layout->TopTextHeight;
}

int32_t TRSCustomMView::InfoTextHeight() const {
    return fParts->Layout->InfoTextHeight;
}

int32_t TRSCustomMView::BottomTextHeight() const {
    return fParts->Layout->BottomTextHeight;
}

const std::string& TRSCustomMView::Filter() const {
    return fParts->Layout->Filter;
}

TRSStoreType TRSCustomMView::StoreType() const {
    return fParts->Layout->StoreType;
}

TResampleFilter TRSCustomMView::ThumbnailResampleFilter() const {
    return fParts->Layout->ThumbnailResampleFilter;
}

int32_t TRSCustomMView::ThumbnailClipping() const {
    return fParts->Layout->ThumbnailClipping;
}

// Written straight into the layout settings and held within 0 to 100: -5 is stored as 0 and 150 as
// 100.
void TRSCustomMView::SetThumbnailClipping(int32_t Value) {
    fParts->Layout->ThumbnailClipping = std::clamp(Value, 0, 100);
}

// Columns are numbered 0 to 2. Another number, such as 3, gives -1 instead of reading past the end
// of the array.
int32_t TRSCustomMView::TextColumnWidths(int32_t Col) const {
    return Col >= 0 && Col < 3 ? fParts->Layout->TextColumnWidths[Col] : -1;
}

// DefaultText is indexed 0 for top, 1 for bottom and 2 for info. StoreTextLine numbers the lines
// differently, with 1 for info and 2 for bottom, so the two kinds of index must not be mixed.
TRSRastrumMViewDefaultText TRSCustomMView::DefaultTopText() const {
    return fParts->Layout->DefaultText[0];
}

TRSRastrumMViewDefaultText TRSCustomMView::DefaultBottomText() const {
    return fParts->Layout->DefaultText[1];
}

TRSRastrumMViewDefaultText TRSCustomMView::DefaultInfoText() const {
    return fParts->Layout->DefaultText[2];
}

void TRSCustomMView::SetStoreType(TRSStoreType Value) {
    fParts->EntryLoad->SetStoreType(Value);
}

void TRSCustomMView::SetThumbnailResampleFilter(TResampleFilter Value) {
    fParts->Styling->SetThumbnailResampleFilter(Value);
}

// The simple setters pass the field itself and the new value to Store, which keeps the handling of
// a change in one place. The last argument goes with the property: true for the two borders,
// ShowText and RightToLeft, false for the thumbnail sizes, the four gaps and the text block width.
void TRSCustomMView::SetThumbWidth(int32_t Value) {
    fParts->Styling->Store(fParts->Layout->ThumbWidth, Value, false);
}
void TRSCustomMView::SetThumbHeight(int32_t Value) {
    fParts->Styling->Store(fParts->Layout->ThumbHeight, Value, false);
}
void TRSCustomMView::SetHorizBorder(int32_t Value) {
    fParts->Styling->Store(fParts->Layout->HorizBorder, Value, true);
}
void TRSCustomMView::SetVertBorder(int32_t Value) {
    fParts->Styling->Store(fParts->Layout->VertBorder, Value, true);
}
void TRSCustomMView::SetUpperGap(int32_t Value) {
    fParts->Styling->Store(fParts->Layout->UpperGap, Value, false);
}
void TRSCustomMView::SetBottomGap(int32_t Value) {
    fParts->Styling->Store(fParts->Layout->BottomGap, Value, false);
}
void TRSCustomMView::SetLeftGap(int32_t Value) {
    fParts->Styling->Store(fParts->Layout->LeftGap, Value, false);
}
void TRSCustomMView::SetRightGap(int32_t Value) {
    fParts->Styling->Store(fParts->Layout->RightGap, Value, false);
}
void TRSCustomMView::SetTextBlockWidth(int32_t Value) {
    fParts->Styling->Store(fParts->Layout->TextBlockWidth, Value, false);
}
void TRSCustomMView::SetGridWidth(int32_t Value) {
    fParts->Styling->SetGridWidth(Value);
}
void TRSCustomMView::SetStyle(TRSMStyle Value) {
    fParts->Styling->SetStyle(Value);
}
void TRSCustomMView::SetShowText(bool Value) {
    fParts->Styling->Store(fParts->Layout->ShowText, Value, true);
}
void TRSCustomMView::SetRightToLeft(bool Value) {
    fParts->Styling->Store(fParts->Layout->RightToLeft, Value, true);
}
void TRSCustomMView::SetFilter(const std::string& Value) {
    fParts->Styling->SetFilter(Value);
}

void TRSCustomMView::SetSideGap(int32_t Value) {
    fParts->Styling->SetSideGap(Value);
}

void TRSCustomMView::SetTextMargin(int32_t Value) {
    fParts->Styling->SetTextMargin(Value);
}

void TRSCustomMView::SetThumbnailSize(int32_t Width, int32_t Height, bool SetImageSize) {
    fParts->Styling->SetThumbnailSize(Width, Height, SetImageSize);
}

void TRSCustomMView::SetThumbnailOptionsEx(const TRSMThumbnailOptionsEx& Value) {
    fParts->Styling->SetThumbnailOptionsEx(Value);
}

void TRSCustomMView::SetZoom(double Value) {
    fParts->Styling->SetZoom(Value);
}

// ---------------------------------------------------------------------------------------
// Geometry

TPoint TRSCustomMView::ThumbSizeInfo(TRSThumbSizeType Data, bool CheckSoftShadow) const {
    // The rs:: is needed: inside the class the plain name finds this method, which hides the free
    // function of the same name. The same holds for the three methods that follow.
    return rs::ThumbSizeInfo(LayoutParams(), Data, CheckSoftShadow);
}

int32_t TRSCustomMView::CalcGridWidth() const {
    return rs::CalcGridWidth(LayoutParams());
}

int32_t TRSCustomMView::CalcGridHeight() const {
    return rs::CalcGridHeight(LayoutParams());
}

TPoint TRSCustomMView::GridOrigin() const {
    return rs::GridOrigin(LayoutParams());
}

bool TRSCustomMView::IsFilteredOut(const std::string& FileName, int32_t idx) {
    return fParts->Styling->IsFilteredOut(FileName, idx);
}

void TRSCustomMView::ArrangeThumbnails() {
    fParts->Styling->ArrangeThumbnails();
}

// ---------------------------------------------------------------------------------------
// Scrolling

TPoint TRSCustomMView::MaxViewXY() const {
    // Worked out on demand from the virtual size and the client size and not stored, so a new
    // layout or a resize counts at once. The updates part gets it as ViewLimit.
    return ScrollLimits(fVWidth, fVHeight, ClientWidth(), ClientHeight());
}

void TRSCustomMView::SetViewXY(int32_t X, int32_t Y) {
    fParts->Grid->SetViewXY(X, Y);
}

// Moves one axis by passing the present value of the other, so a change of either axis goes
// through SetViewXY like a move of both.
void TRSCustomMView::SetViewX(int32_t Value) {
    SetViewXY(Value, fViewY);
}
void TRSCustomMView::SetViewY(int32_t Value) {
    SetViewXY(fViewX, Value);
}

// ---------------------------------------------------------------------------------------
// Hit tests

int32_t TRSCustomMView::ImageAtGridPos(int32_t row, int32_t col) {
    return fParts->Grid->ImageAtGridPos(row, col);
}

int32_t TRSCustomMView::ImageAtPoint(int32_t x, int32_t y, bool ViewRelative, bool CheckBounds) {
    return fParts->Grid->ImageAtPoint(x, y, ViewRelative, CheckBounds);
}

// The short form for points measured from the view's own corner, such as a mouse position:
// ViewRelative is fixed to true.
int32_t TRSCustomMView::ImageAtPos(int32_t x, int32_t y, bool checkBounds) {
    return ImageAtPoint(x, y, true, checkBounds);
}

int32_t TRSCustomMView::ImageAtPointNotify(int32_t x, int32_t y, bool ViewRelative, bool CheckBounds) {
    return fParts->Grid->ImageAtPointNotify(x, y, ViewRelative, CheckBounds);
}

int32_t TRSCustomMView::InsertingPoint(int32_t x, int32_t y) {
    return fParts->Grid->InsertingPoint(x, y);
}

bool TRSCustomMView::IsVisibleInRect(int32_t idx, const TRect& Rect) {
    return fParts->Grid->IsVisibleInRect(idx, Rect);
}

bool TRSCustomMView::IsCellInRect(const TRSImageInfo& Info, const TPoint& Cell, const TRect& Rect) const {
    return fParts->Grid->IsCellInRect(Info, Cell, Rect);
}

bool TRSCustomMView::IsVisible(int32_t idx) {
    // The right and bottom values name the last pixel inside the view: a view of 180 by 90 gives
    // the rectangle 0, 0, 179, 89.
    return IsVisibleInRect(idx, TRect{0, 0, Width() - 1, Height() - 1});
}

// ---------------------------------------------------------------------------------------
// Notifications

class TRSCustomMView::TNoticesHost final : public IRSMViewNoticesHost {
  public:
    explicit TNoticesHost(TRSCustomMView& View) : V(View) {}
    // The notices part dispatches the view's posted notices by the same numbers.
    static_assert(kNoticeContinueDragging == TRSMPostedNotice::ContinueDragging &&
                  kNoticePlayNext == TRSMPostedNotice::PlayNext &&
                  kNoticeCloseEditor == TRSMPostedNotice::CloseEditor);
    // True from the first line of the destructor on, so the notices part can tell that a notice
    // reaches a view that is closing.
    bool NoticesClosing() override { return V.fDestroying; }
    bool NoticesUserAction() override { return V.fParts->UserAction; }
    void NoticesSelectionChanging() override { V.SyncAnimation(); }
    void NoticesSelectionChanged() override { V.DelayedUpdateAttachedRastrumView(); }
    void NoticesPost(int32_t Msg) override { V.PostNotice(Msg, 0); }
    std::vector<std::string> NoticesTakeUnreadable() override {
        std::vector<std::string> names;
        // The swap takes the whole list in one step under the lock and leaves an empty one behind.
        // The caller works through the names without the lock, and names added meanwhile wait in
        // the new list for the next call.
        std::lock_guard<std::recursive_mutex> lock(V.fParts->ThreadCS);
        names.swap(V.fParts->Unreadable);
        return names;
    }
    bool NoticesRemoveUnread(const std::string& Name) override {
        // Searches from the end and removes at most one entry per call, the last of that name with
        // neither an image nor a display copy. If entries 0 and 1 share the name and 1 is already
        // loaded, entry 0 goes and 1 stays.
        for (int32_t i = V.ImageCount() - 1; i >= 0; --i)
            if (const TRSImageInfo* info = V.ImageInfo(i);
                info && info->Filename == Name && !info->image && !info->cacheImage)
                return V.RemoveImage(i, false);
        // Nothing matched, for instance because the entry was removed or got its image before the
        // notice was handled.
        return false;
    }
    void NoticesFillIcons() override { V.FillWantedIcons(); }
    void NoticesCellLoaded(int32_t idx) override {
        // The entry may be gone by the time its notice is handled, hence the test before its place
        // is used.
        const TRSImageInfo* info = V.ImageInfo(idx);
        if (!info)
            return;
        const TPoint cell = V.ThumbSizeInfo(TRSThumbSizeType::itsCell);
        // Moves the cell from layout to client coordinates by taking off the view origin. A cell
        // of 120 by 140 at X 10, Y 200, with the origin at 0, 150, invalidates 10, 50, 130, 190,
        // so just this cell is painted again.
        V.InvalidateClientRect(TRect{info->X - V.fViewX, info->Y - V.fViewY, info->X - V.fViewX + cell.X,
                                     info->Y - V.fViewY + cell.Y});
    }
    // Lays the view out again with UpdateCache false, as Init does.
    void NoticesUpdate() override { V.UpdateEx(false, false); }
    void NoticesContinueDragging() override { V.ContinueDragging(); }
    void NoticesPlayNext() override { V.PlayFrame(); }
    void NoticesCloseEditor(bool Store) override { V.HideTextEditor(Store); }

  private:
    TRSCustomMView& V;
};

// Hands the host out under its interface, so the constructor can make it without knowing the
// class, which stays here beside the notifications it serves.
std::unique_ptr<IRSMViewNoticesHost> TRSCustomMView::NewNoticesHost(TRSCustomMView& View) {
    return std::make_unique<TNoticesHost>(View);
}

void TRSCustomMView::DoViewChange(int32_t Change) {
    fParts->Notices->ViewChange(Change);
}

void TRSCustomMView::DoImageAdded(int32_t idx) {
    fParts->Notices->ImageAdded(idx);
}

void TRSCustomMView::DoChanged() {
    fParts->Notices->Changed();
}

void TRSCustomMView::DoSelectionChanged() {
    fParts->Notices->SelectionChanged();
}

void TRSCustomMView::ClearImageCache(int32_t idx) {
    fParts->EntryLoad->ClearImageCache(idx);
}

void TRSCustomMView::ClearAllImageCaches() {
    fParts->EntryLoad->ClearAllImageCaches();
}

int32_t TRSCustomMView::IconCacheCount() const {
    return fParts->EntryLoad->IconCacheCount();
}

// ---------------------------------------------------------------------------------------
// Per-image accessors

namespace {
// Reads one field of an entry, or gives Neutral when there is no entry at idx. T is taken from
// Neutral alone, so its type has to be that of the result: std::string() and not "", int64_t{-1}
// and not -1.
template <class T, class F> T FromInfo(TRSCustomMView& V, int32_t idx, T Neutral, F Get) {
    const TRSImageInfo* info = V.ImageInfo(idx);
    return info ? Get(*info) : Neutral;
}
} // namespace

// A missing entry gives 0, the same as an entry at the left edge. Where the difference matters,
// test ImageInfo first.
int32_t TRSCustomMView::GetImageX(int32_t idx) {
    return FromInfo(*this, idx, 0, [](auto& i) { return i.X; });
}
int32_t TRSCustomMView::GetImageY(int32_t idx) {
    return FromInfo(*this, idx, 0, [](auto& i) { return i.Y; });
}
int32_t TRSCustomMView::GetImageRow(int32_t idx) {
    return FromInfo(*this, idx, 0, [](auto& i) { return i.row; });
}
int32_t TRSCustomMView::GetImageCol(int32_t idx) {
    return FromInfo(*this, idx, 0, [](auto& i) { return i.col; });
}
// A missing entry counts as not filtered out.
bool TRSCustomMView::GetImageFiltered(int32_t idx) {
    return FromInfo(*this, idx, false, [](auto& i) { return i.Filtered; });
}
int32_t TRSCustomMView::GetImageID(int32_t idx) {
    return FromInfo(*this, idx, -1, [](auto& i) { return i.ID; });
}
std::string TRSCustomMView::GetImageTopText(int32_t idx) {
    return FromInfo(*this, idx, std::string(), [](auto& i) { return i.TopText; });
}
std::string TRSCustomMView::GetImageInfoText(int32_t idx) {
    return FromInfo(*this, idx, std::string(), [](auto& i) { return i.InfoText; });
}
std::string TRSCustomMView::GetImageBottomText(int32_t idx) {
    return FromInfo(*this, idx, std::string(), [](auto& i) { return i.BottomText; });
}
int64_t TRSCustomMView::GetImageFileSize(int32_t idx) {
    // The neutral value has to be 64 bits wide. With a plain -1 the result would pass through a
    // 32-bit int, and a size of 3221225472 bytes would come out as -1073741824.
    return FromInfo(*this, idx, int64_t{-1}, [](auto& i) { return i.FileSize; });
}

int32_t TRSCustomMView::OriginalSide(int32_t idx, bool Height) {
    return fParts->EntryLoad->OriginalSide(idx, Height);
}

int32_t TRSCustomMView::GetImageOriginalWidth(int32_t idx) {
    return OriginalSide(idx, false);
}
int32_t TRSCustomMView::GetImageOriginalHeight(int32_t idx) {
    return OriginalSide(idx, true);
}

void TRSCustomMView::SetImageID(int32_t idx, int32_t Value) {
    fParts->Content->SetID(idx, Value);
}

TRSFolderImageType TRSCustomMView::GetImageType(int32_t idx) {
    return fParts->Content->ImageType(idx);
}

std::string TRSCustomMView::GetImageFileNameResolved(int32_t idx, bool ResolveLinks) {
    return fParts->Content->FileNameResolved(idx, ResolveLinks);
}

TRect TRSCustomMView::GetThumbGaps() const {
    return fParts->Styling->Gaps();
}

// Runs from the OnChange handler of the font, not from a setter, and tells the styling part which
// of the three lines has to be handled.
void TRSCustomMView::TopTextFontChanged() {
    fParts->Styling->TextFontChanged(TRSMTextPos::rsmtpTop);
}
void TRSCustomMView::BottomTextFontChanged() {
    fParts->Styling->TextFontChanged(TRSMTextPos::rsmtpBottom);
}
void TRSCustomMView::InfoTextFontChanged() {
    fParts->Styling->TextFontChanged(TRSMTextPos::rsmtpInfo);
}

// A shown line is measured from its font when the layout next runs (-13), so the height
// always follows the font, the margin and the screen's scale of that moment.
void TRSCustomMView::UpdateTopTextHeight(bool Show) {
    fParts->Styling->UpdateTextHeight(TRSMTextPos::rsmtpTop, Show);
}
void TRSCustomMView::UpdateInfoTextHeight(bool Show) {
    fParts->Styling->UpdateTextHeight(TRSMTextPos::rsmtpInfo, Show);
}
void TRSCustomMView::UpdateBottomTextHeight(bool Show) {
    fParts->Styling->UpdateTextHeight(TRSMTextPos::rsmtpBottom, Show);
}

void TRSCustomMView::ApplyFolderViewDefaults() {
    fParts->Styling->ApplyFolderViewDefaults();
}

// The flag picks the date: false for creation here, true for the last edit in GetImageEditDate.
TDateTime TRSCustomMView::GetImageCreateDate(int32_t idx) {
    return FileDate(idx, false);
}
TDateTime TRSCustomMView::GetImageEditDate(int32_t idx) {
    return FileDate(idx, true);
}

void TRSCustomMView::StoreTextLine(int32_t idx, int Which, const std::string& Value) {
    // Which is 0 for the top line and 1 for the info line; other values fall through to the bottom
    // line, for which SetImageBottomText passes 2.
    fParts->Texts->StoreLine(idx,
                             Which == 0   ? TRSMTextPos::rsmtpTop
                             : Which == 1 ? TRSMTextPos::rsmtpInfo
                                          : TRSMTextPos::rsmtpBottom,
                             Value);
}

void TRSCustomMView::SetImageTopText(int32_t idx, const std::string& Value) {
    StoreTextLine(idx, 0, Value);
}
void TRSCustomMView::SetImageInfoText(int32_t idx, const std::string& Value) {
    StoreTextLine(idx, 1, Value);
}
void TRSCustomMView::SetImageBottomText(int32_t idx, const std::string& Value) {
    StoreTextLine(idx, 2, Value);
}

bool TRSCustomMView::CopyImage(int32_t idx, TRSBitmap& Dest) {
    return fParts->Access->CopyStored(idx, Dest);
}

// ---------------------------------------------------------------------------------------
// Forwards to the container, the touch handler, the editor and the transition engine

TRSImageInfo* TRSCustomMView::ImageInfo(int32_t idx) {
    // The entry belongs to the container in use. The result can be null, which callers test for,
    // and it should not be kept across adding or removing images.
    return fMBitmap->GetImageInfo(idx);
}

// This is the size the container gives for the entry; the size of the original picture comes from
// GetImageOriginalWidth by way of the entry loader.
int32_t TRSCustomMView::GetImageWidth(int32_t idx) {
    return fMBitmap->GetImageWidth(idx);
}

int32_t TRSCustomMView::GetImageHeight(int32_t idx) {
    return fMBitmap->GetImageHeight(idx);
}

std::string TRSCustomMView::GetImageFileName(int32_t idx) {
    return fMBitmap->GetImageFileName(idx);
}

// The name goes straight to the container, while the file size and the dates below go through the
// entry content part.
void TRSCustomMView::SetImageFileName(int32_t idx, const std::string& v) {
    fMBitmap->SetImageFileName(idx, v);
}

void TRSCustomMView::SetImageFileSize(int32_t idx, int64_t Value) {
    fParts->Content->SetFileSize(idx, Value);
}

void TRSCustomMView::SetImageCreateDate(int32_t idx, TDateTime Value) {
    fParts->Content->SetCreateDate(idx, Value);
}

void TRSCustomMView::SetImageEditDate(int32_t idx, TDateTime Value) {
    fParts->Content->SetEditDate(idx, Value);
}

// Gives the container in use, which may be the view's own or an outside one. The caller does not
// become its owner.
TRSCustomMultiBitmap* TRSCustomMView::MultiBitmapImages() {
    return fMBitmap;
}

// True if the picture can be fetched again, from its file name or by its ID. An entry with neither
// has no source left once its image is dropped.
bool TRSCustomMView::CanReloadImage(const TRSImageInfo& Info) {
    return !Info.Filename.empty() || LoadsByID(Info);
}

TRSViewerGestures& TRSCustomMView::Gestures() {
    return fParts->Touch->Gestures();
}

std::vector<TGestureConfig> TRSCustomMView::GestureConfigRecords() const {
    return fParts->Touch->ConfigRecords();
}

bool TRSCustomMView::GestureMessage(const TGestureInfo& Info) {
    return fParts->Touch->Message(Info);
}

bool TRSCustomMView::TextEditorShown() const {
    return fParts->Edit->Active();
}

TEdit* TRSCustomMView::TextEditor() const {
    return fParts->Edit->Box();
}

bool TRSCustomMView::TransitionRunning() const {
    return fParts->Anim->TransitionRunning();
}

// Ownership passes to the animation part, and the caller's pointer is empty afterwards.
void TRSCustomMView::SetTransitionScheduler(std::unique_ptr<IRSTransitionScheduler> Scheduler) {
    fParts->Anim->SetTransitionScheduler(std::move(Scheduler));
}

} // namespace rs
