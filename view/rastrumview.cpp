/*
 * Assembles the main image view out of parts and passes most of its public calls on to them. Each
 * part is built over a host object that stands for the view, and many also share one context over
 * the layer list. Construction has two steps: the constructor builds the parts and a 1 x 1 layer 0
 * under an update lock, and Init releases that lock. The destructor takes the view apart in a
 * fixed order, stopping what may call back before the layers are freed. Zoom, scrolling and
 * coordinate conversion are thin calls into the viewport, which holds the state they work on.
 */
#include "rastrumview.h"
#include "stringlist.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "actions.h"
#include "graphics.h"
#include "menus.h"
#include "rastrumio.h"
#include "rastrumview_hosts_p.h"
#include "rastrumview_p.h"
#include "rscommands.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsutils_fit.h"
#include "rsviewcommands.h"
#include "rsviewcursors.h"
#include "rsviewhooks.h"
#include "rsviewlayerediting.h"
#include "rsviewlayerops.h"
#include "rsviewlutinfo.h"
#include "rsviewport.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "rsxsvg.h"
#include "syscolors.h"
#include "timers.h"

namespace rs {

namespace {

// The undo operation of a conversion of layers to another kind (that of layer property changes).

TRSViewProcFactory& ProcFactory() {
    // Constructed on the first call, so a registration that runs during the static initialisation
    // of another source file still finds a finished object.
    static TRSViewProcFactory f;
    return f;
}

TRSViewSelectionCopy& SelectionCopy() {
    static TRSViewSelectionCopy f;
    return f;
}

} // namespace

// There is one slot for all views. MakeProc reads it when a processing component is made, so a new
// factory does not touch components that exist already.
void SetViewProcFactory(TRSViewProcFactory Factory) {
    ProcFactory() = std::move(Factory);
}

// Read again at each CopySelectionToClipboard, so a new hook takes effect at once for views that
// exist already.
void SetViewSelectionCopy(TRSViewSelectionCopy Copy) {
    SelectionCopy() = std::move(Copy);
}

// The order of construction is an order of dependencies: a part receives references to hosts and
// parts made further up. Moving one above something it takes would dereference an empty
// unique_ptr.
TRastrumView::TRastrumView(TComponent* AOwner) : TRSView(AOwner), fParts(std::make_unique<TParts>()) {
    // The parts in the holder's order, each host before its part, over the context they share.
    fParts->Context = std::make_unique<TRSViewContext>(fLayers);
    // The context is filled in as the parts appear. Paint and Messages receive it before
    // SetUpdate, SetSelection and SetComponents have run, so their constructors may keep the
    // reference but cannot reach those parts through it yet.
    TRSViewContext& ctx = *fParts->Context;
    fParts->ViewportHost = NewViewportHost(*this);
    fParts->Viewport = std::make_unique<TRSViewport>(*fParts->ViewportHost);
    ctx.SetViewport(*fParts->Viewport);
    fParts->PaintHost = NewPaintHost(*this);
    fParts->Paint = std::make_unique<TRSViewPainting>(ctx, *fParts->PaintHost);
    fParts->MessagesHost = NewMessagesHost(*this);
    fParts->Messages = std::make_unique<TRSViewMessages>(ctx, *fParts->MessagesHost);
    fParts->UpdateHost = NewUpdateHost(*this);
    fParts->Update = std::make_unique<TRSViewUpdate>(ctx, *fParts->UpdateHost);
    ctx.SetUpdate(*fParts->Update);
    fParts->RulersHost = std::make_unique<TRulersHost>(*this);
    fParts->Rulers = std::make_unique<TRSViewRulerSet>(*fParts->RulersHost);
    fParts->OverlaysHost = std::make_unique<TOverlaysHost>(*this);
    fParts->Overlays = std::make_unique<TRSViewOverlays>(*fParts->OverlaysHost);
    fParts->PlayHost = NewPlaybackHost(*this);
    fParts->PlayClock =
        std::make_unique<TRSPlaybackClock>(*fParts->PlayHost, TRSPlaybackClock::TStart::ArmTimer, 1);
    fParts->TransitionHost = NewTransitionHost(*this);
    fParts->Transitions = std::make_unique<TRSTransitionPlayer>(*fParts->TransitionHost);
    fParts->TextEditHost = NewLayerTextHost(*this);
    fParts->TextEditor = std::make_unique<TRSLayerTextEditor>(*fParts->TextEditHost);
    fParts->HandedHost = NewHandedWorkHost(*this);
    fParts->HandedWork = std::make_unique<TRSHandedWork>(*fParts->HandedHost);
    fParts->StackHost = NewStackHost(*this);
    fParts->StackEditor = std::make_unique<TRSStackEditor>(*fParts->StackHost);
    fParts->SmoothHost = NewSmoothHost(*this);
    fParts->Smooth = std::make_unique<TRSSmoothMotion>(*fParts->SmoothHost);
    fParts->SelHost = NewSelectionHost(*this);
    fParts->Sel = std::make_unique<TRSViewSelection>(*fParts->SelHost);
    ctx.SetSelection(*fParts->Sel);
    fParts->MouseHost = NewMouseHost(*this);
    fParts->Mouse = std::make_unique<TRSViewMouse>(*fParts->MouseHost);
    // The input host takes the mouse and the overlays by reference, so both must exist by now.
    fParts->InputHost = NewInputHost(*this, *fParts->Mouse, *fParts->Overlays);
    fParts->Input = std::make_unique<TRSViewInput>(*fParts->InputHost);
    fParts->KeysHost = NewKeysHost(*this);
    fParts->Keys = std::make_unique<TRSViewKeys>(*fParts->KeysHost);
    fParts->TouchHost = std::make_unique<TTouchHost>(*this);
    fParts->Touch = std::make_unique<TRSGestureHandler>(*fParts->TouchHost, TRSGestureHandler::TStyle{});
    fParts->LayerOpsHost = NewLayerOpsHost(*this);
    fParts->LayerOps = std::make_unique<TRSViewLayerOps>(ctx, *fParts->LayerOpsHost, *fParts->Mouse);
    fParts->LayerEditHost = NewLayerEditHost(*this);
    // Layer editing stands on the stack editor, the mouse and the layer operations; the layer
    // files below in turn need layer editing.
    fParts->LayerEdit = std::make_unique<TRSViewLayerEditing>(
        ctx, *fParts->LayerEditHost, *fParts->StackEditor, *fParts->Mouse, *fParts->LayerOps);
    fParts->LayerFilesHost = NewLayerFilesHost(*this);
    fParts->LayerFiles = std::make_unique<TRSViewLayerFiles>(ctx, *fParts->LayerFilesHost, *fParts->LayerOps,
                                                             *fParts->LayerEdit);
    fParts->BindingHost = NewBindingHost(*this);
    fParts->Binding = std::make_unique<TRSViewBinding>(ctx, *fParts->BindingHost, *fParts->LayerOps);
    fParts->StateHost = NewStateHost(*this);
    // The state stream draws on six other parts (mouse, overlays, layer operations, layer files,
    // binding and playback clock), so it can only come after all of them.
    fParts->State = std::make_unique<TRSViewStateStream>(
        ctx, *fParts->StateHost, *fParts->Mouse, *fParts->Overlays, *fParts->LayerOps, *fParts->LayerFiles,
        *fParts->Binding, *fParts->PlayClock);
    fParts->ComponentsHost = NewComponentsHost(*this);
    fParts->Components = std::make_unique<TRSViewComponents>(*fParts->ComponentsHost);
    ctx.SetComponents(*fParts->Components);
    fParts->DialogsHost = NewDialogsHost(*this);
    fParts->Dialogs =
        std::make_unique<TRSViewDialogs>(ctx, *fParts->DialogsHost, *fParts->LayerFiles, *fParts->LayerOps);
    fParts->HoverHost = NewHoverHost(*this);
    fParts->Hover = std::make_unique<TRSViewHoverHolder>(*fParts->HoverHost);
    fParts->VideoHost = NewVideoHost(*this);
    fParts->Video = std::make_unique<TRSViewVideo>(ctx, *fParts->VideoHost, *fParts->Paint);
    fParts->SeekHost = NewSeekHost(*this);
    fParts->Seek = std::make_unique<TRSViewSeek>(ctx, *fParts->SeekHost, *fParts->Mouse, *fParts->LayerOps);
    fParts->ContextMenuHost = NewContextMenuHost(*this);
    fParts->ContextMenu = std::make_unique<TRSViewContextMenu>(*fParts->ContextMenuHost);
    // Balanced by the UnlockUpdate in Init. Until Init has run, the view keeps this lock.
    LockUpdate();
    // A view with an owner (on a form) brings its cursors; each such view loads them again.
    if (AOwner)
        LoadViewCursors();
    // A view without an owner has not loaded the view cursors above, so automatic cursor changes
    // stay off for it.
    fParts->Mouse->AutoCursors = AOwner != nullptr;
    fParts->Viewport->DisplayOptions.Include(TRSDisplayOptionsItem::rsdoMaintainAROnZoomSelect);
    // Layer 0: an image layer over the view's own bitmap, without box, locked.
    auto bmp = std::make_unique<TRSBitmap>();
    bmp->SetLocation(TRSLocation::rsFile);
    // One pixel rather than none, so the layers rectangle and the selection mask set up below
    // start with a real size.
    bmp->Allocate(1, 1, TRSPixelFormat::rs24RGB);
    // After release() bmp is null and the layer holds the bitmap, which is why the code below asks
    // layer0 for it.
    auto layer0 = std::make_unique<TRSImageLayer>(this, bmp.release(), true);
    layer0->SetVisibleBox(false);
    layer0->SetLocked(true);
    // A plain pointer to the bitmap layer 0 shows. It must be read before the move on the next
    // line leaves layer0 null; moving the unique_ptr does not move the layer, so the pointer stays
    // valid.
    fRSBitmap = layer0->Bitmap();
    fLayers.Add(std::move(layer0));
    fParts->Update->PendingLayersChange = false; // setting up layer 0 changes no image
    // For the new image this is {0, 0, 1, 1}.
    fParts->Viewport->SetLayersRect(TRSRectangle{0, 0, fRSBitmap->Width(), fRSBitmap->Height()});
    // The mask has to be as large as the bitmap, here 1 x 1. Passing the mask's own depth back in
    // keeps the depth it already has.
    fParts->Sel->Model().Mask().AllocateBits(fRSBitmap->Width(), fRSBitmap->Height(),
                                             fParts->Sel->Model().MaskDepth(), true);
    // Comes last, when the parts, layer 0 and the mask exist. A virtual function reached from here
    // still resolves to this class, not to a descendant, because the descendant's constructor has
    // not run yet.
    SetBounds(0, 0, 105, 105);
}

// The second step of construction, run after the most derived constructor, so overrides of
// descendants are in force. An override has to call this one, or the constructor's update lock
// stays held.
void TRastrumView::Init() {
    // A second run would call UnlockUpdate again for the constructor's single LockUpdate.
    if (fInitialized)
        return;
    // Set before the work, so a nested call to Init made by one of the steps below returns at
    // once.
    fInitialized = true;
    // The annotations of the image's parameters reach the layers through the view.
    RegisterAnnotationViewOps();
    // The view's commands are rows of the registry from the first view on.
    if (Commands().Find("view.Deselect") == nullptr)
        RegisterViewCommands();
    // The rulers are settled while updates are still locked, because their widths are taken off
    // the image area. No repaint is asked for (DoInvalidate is false).
    UpdateRulers(false);
    UnlockUpdate();
    // Both flags are cleared after the unlock, so a mark left by setting up layer 0 or by an
    // update is wiped and a new view starts unmodified. fModified is written directly, past the
    // virtual SetModified.
    fRSBitmap->SetModified(false);
    fModified = false;
}

// What can call back into the view is stopped first, while the parts, the bitmap and the layers
// still exist. Descendants are already destroyed here, so virtual calls end in this class.
TRastrumView::~TRastrumView() {
    // Raised before the first step, so code reached from the steps below can tell that the view is
    // going.
    fDestroying = true;
    // The hover toolbar goes while the view it is attached to is whole.
    fParts->Hover->Release();
    // A playback tick seeks to another frame and so loads a new image, which must not happen once
    // the image is being taken down.
    fParts->PlayClock->Halt();
    // A running transition gives the paint lock back while the view is whole.
    fParts->Transitions->Release();
    // Frame copies from and into this view end; the text editor closes without saving.
    ReleasePostFrames();
    fParts->TextEditor->Drop();
    // A navigator link and a lent bitmap are let go of before anything is freed: the
    // bitmap stays its owner's and is no longer told about this view.
    ReleaseNavigator();
    fParts->Binding->DropExternalBitmap();
    // The components go first: they follow the view and are told it goes away.
    fParts->Components->Release();
    // The layers own the bitmaps: listeners told of the destruction find none.
    fRSBitmap = nullptr;
    // Both are reset because the accessors differ: GetRSBitmap tests this flag, while RSBitmap
    // returns the pointer as it is.
    fRSBitmapValid = false;
    // Emptied here rather than by the member's own destructor, so a layer that calls its owner
    // (layer 0 was given this view) finds the parts still there.
    fLayers.Clear();
    // The tools go last, as they did when they were the view's own (they may ask the view).
    fParts->Mouse->FreeTools();
}

// ---------------------------------------------------------------------------------------
// Components

namespace {

// The view's side of its components: the I/O component with the writers it needs, the
// processing component through the processing library's hook.
class TComponentsHost final : public IRSViewComponentsHost {
  public:
    explicit TComponentsHost(TRastrumView& View) : V(View) {}
    // Runs once for each view that makes its I/O component, so both registrations have to tolerate
    // being repeated.
    std::unique_ptr<TRastrumIO> MakeIO() override {
        // Saving as SVG writes the layers: the writer lives with them, above the I/O floor.
        RegisterSVGWriter();
        // So do layer files.
        RegisterLayerFileRoute();
        // Made without an owner, so the returned unique_ptr alone is responsible for freeing it.
        return std::make_unique<TRastrumIO>(nullptr);
    }
    void AttachIO(TRastrumIO& IO) override {
        IO.SetAttachedRastrum(&V);
        // The view's handlers as they are when the work reports, also those set later.
        TRastrumView* view = &V;
        // Captures the view, not a copy of its handler, and tests the handler at each report.
        // Assigning OnProgress of the I/O component directly would replace this forwarder and cut
        // off the view's handler.
        IO.OnProgress = [view](TObject* S, int32_t P) {
            if (view->OnProgress)
                view->OnProgress(S, P);
        };
        IO.OnFinishWork = [view](TObject* S) {
            if (view->OnFinishWork)
                view->OnFinishWork(S);
        };
    }
    std::unique_ptr<TComponent> MakeProc() override {
        // The slot is empty until SetViewProcFactory fills it; the test turns that case into an
        // ERSException with a message.
        if (!ProcFactory())
            throw ERSException(SProcessingNotAvailable());
        // The unique_ptr takes over the plain pointer, so the factory must return an object made
        // with new that nothing else deletes.
        return std::unique_ptr<TComponent>(ProcFactory()(&V));
    }

  private:
    TRastrumView& V;
};

} // namespace

// The host class is local to this source file; the constructor of the view reaches it only through
// this function and its interface.
std::unique_ptr<IRSViewComponentsHost> NewComponentsHost(TRastrumView& View) {
    return std::make_unique<TComponentsHost>(View);
}

TRastrumIO& TRastrumView::IO() {
    return fParts->Components->IO();
}

// Asks MadeIO and not IO(), because IO() makes the component on first use and the question would
// then always be answered with true.
bool TRastrumView::HasIO() const {
    return fParts->Components->MadeIO() != nullptr;
}

TComponent& TRastrumView::Proc() {
    return fParts->Components->Proc();
}

bool TRastrumView::CopySelectionToClipboard(bool TestOnly) {
    // The hook is tested first, so without one the result is false for a test and for a real copy
    // alike.
    return SelectionCopy() && SelectionCopy()(*this, TestOnly);
}

// ---------------------------------------------------------------------------------------
// IRSView

bool TRastrumView::HasParentWindow() const {
    // A view without a parent still counts while it is visible.
    return Parent() != nullptr || Visible();
}

bool TRastrumView::CanPaint() const {
    return HasParentWindow();
}

void TRastrumView::SetBackground(TColor Value) {
    fParts->Paint->SetBackground(Value);
}

// ---------------------------------------------------------------------------------------
// Client and image area

int32_t TRastrumView::ClientWidth() const {
    return fParts->Viewport->ClientSize().cx;
}

int32_t TRastrumView::ClientHeight() const {
    return fParts->Viewport->ClientSize().cy;
}

// Uses the virtual ClientWidth, so an override carries through to here. With a client 800 wide, a
// left ruler of 20 and none on the right, the result is 780. It is not limited at 0: a client of
// 10 with the same ruler gives -10.
int32_t TRastrumView::ImageAreaWidth() const {
    return ClientWidth() - RulerAreaLeft() - RulerAreaRight();
}

int32_t TRastrumView::ImageAreaHeight() const {
    return ClientHeight() - RulerAreaTop() - RulerAreaBottom();
}

// ---------------------------------------------------------------------------------------
// Zoom

void TRastrumView::SetZoomEx(double v, TScrollStyle UpdateDir, bool /*ResetViewY*/) {
    fParts->Viewport->SetZoomEx(v, UpdateDir);
}

void TRastrumView::ZoomAt(int32_t X, int32_t Y, double ZoomVal, bool Center) {
    fParts->Viewport->ZoomAt(X, Y, ZoomVal, Center);
}

void TRastrumView::ZoomIn(bool FitAndFullOnly, int32_t X, int32_t Y) {
    fParts->Viewport->ZoomIn(FitAndFullOnly, X, Y);
}

void TRastrumView::ZoomOut(bool FitAndFullOnly, int32_t X, int32_t Y) {
    fParts->Viewport->ZoomOut(FitAndFullOnly, X, Y);
}

void TRastrumView::ZoomStepAt(int32_t X, int32_t Y, double Value) {
    fParts->Viewport->ZoomStepAt(X, Y, Value);
}

void TRastrumView::CalcEdges(int32_t& LeftEdge, int32_t& TopEdge, int32_t& RightEdge, int32_t& BottomEdge,
                             bool NoVertSB, bool NoHorizSB) const {
    fParts->Viewport->Edges(LeftEdge, TopEdge, RightEdge, BottomEdge, NoVertSB, NoHorizSB);
}

double TRastrumView::GetIdealZoom(double Cropping) {
    return fParts->Viewport->IdealZoom(Cropping);
}

void TRastrumView::GetIdealZoom(double& X, double& Y, bool IgnoreScrollBars) {
    fParts->Viewport->IdealZoom(X, Y, IgnoreScrollBars);
}

double TRastrumView::AutoFitZoom() {
    return fParts->Viewport->AutoFitZoom();
}

void TRastrumView::Fit(bool StretchSmall, double Cropping) {
    fParts->Viewport->Fit(StretchSmall, Cropping);
}

void TRastrumView::Stretch() {
    fParts->Viewport->Stretch();
}

void TRastrumView::SetAutoFit(bool V) {
    fParts->Viewport->SetAutoFit(V);
}

void TRastrumView::SetAutoShrink(bool V) {
    fParts->Viewport->SetAutoShrink(V);
}

void TRastrumView::SetAutoStretch(bool V) {
    fParts->Viewport->SetAutoStretch(V);
}

void TRastrumView::SetZoomFilter(TResampleFilter V) {
    fParts->Viewport->SetZoomFilter(V);
}

// ---------------------------------------------------------------------------------------
// Placement and scrolling

void TRastrumView::SetImageHorizAlignment(TRSHAlign V) {
    fParts->Viewport->SetHorizAlignment(V);
}

void TRastrumView::SetImageVertAlignment(TRSVAlign V) {
    fParts->Viewport->SetVertAlignment(V);
}

// Both directions must be centred; a centred horizontal alignment with any other vertical one
// reads as false.
bool TRastrumView::Center() const {
    return fParts->Viewport->HorizAlignment == TRSHAlign::rshCenter &&
           fParts->Viewport->VertAlignment == TRSVAlign::rsvCenter;
}

void TRastrumView::SetCenter(bool V) {
    fParts->Viewport->SetCenter(V);
}

// A bitmap 1000 pixels wide at zoom 50 is shown 500 wide; in an image area of 300 the origin
// becomes (500 - 300) / 2 = 100. An image shown only 200 wide gives -50, and ScrollTo decides what
// becomes of a negative origin. The sum runs in floating point and is cut to an integer only at
// the end.
void TRastrumView::CenterImage() {
    // Centred on the image area in both directions (the area less the rulers).
    SetViewXY(TruncToInt32((fRSBitmap->Width() * ZoomX() / 100 - ImageAreaWidth()) / 2),
              TruncToInt32((fRSBitmap->Height() * ZoomY() / 100 - ImageAreaHeight()) / 2));
}

void TRastrumView::PlaceImage() {
    fParts->Viewport->Place();
}

void TRastrumView::GetMinViewXY(int32_t& mx, int32_t& my, bool AllowNegative) const {
    fParts->Viewport->MinOrigin(mx, my, AllowNegative);
}

void TRastrumView::GetMaxViewXY(int32_t& mx, int32_t& my) {
    fParts->Viewport->MaxOrigin(mx, my);
}

bool TRastrumView::HasScrollableExtent() {
    return fParts->Viewport->HasScrollableExtent();
}

void TRastrumView::SetViewXY(int32_t X, int32_t Y) {
    fParts->Viewport->ScrollTo(X, Y);
}

// Passes the present ViewY along, so a change of one axis takes the same path as a change of both.
void TRastrumView::SetViewX(int32_t V) {
    SetViewXY(V, ViewY());
}

void TRastrumView::SetViewY(int32_t V) {
    SetViewXY(ViewX(), V);
}

// The first argument of Scroll chooses the axis: true is vertical, and DoHorizScroll passes false.
bool TRastrumView::DoVertScroll(TRSScrollCommand Command, int32_t Position) {
    return fParts->Viewport->Scroll(true, Command, Position);
}

bool TRastrumView::DoHorizScroll(TRSScrollCommand Command, int32_t Position) {
    return fParts->Viewport->Scroll(false, Command, Position);
}

void TRastrumView::MouseWheelAction(int32_t Direction, int32_t X, int32_t Y) {
    fParts->Viewport->WheelAction(Direction, X, Y);
}

// ---------------------------------------------------------------------------------------
// Coordinates and tables

void TRastrumView::BuildLuts() {
    fParts->Viewport->BuildTables();
}

TRastrumView::TLutInfo TRastrumView::LutInfo() const {
    return fParts->Viewport->LutInfo();
}

// The second argument names the axis, false for x and true for y, here and in the three sibling
// conversions that take CurrentLayer.
int32_t TRastrumView::XScr2Bmp(int32_t x, bool CurrentLayer) {
    return fParts->Viewport->ToBitmap(x, false, CurrentLayer);
}

// Goes to the viewport's XScr2Bmp instead of ToBitmap, so while a tool maps layer coordinates the
// result can differ from that of XScr2Bmp above for the same x.
int32_t TRastrumView::ExtentXScr2Bmp(int32_t x) const {
    return fParts->Viewport->XScr2Bmp(x);
}

int32_t TRastrumView::YScr2Bmp(int32_t y, bool CurrentLayer) {
    return fParts->Viewport->ToBitmap(y, true, CurrentLayer);
}

int32_t TRastrumView::ExtentYScr2Bmp(int32_t y) const {
    return fParts->Viewport->YScr2Bmp(y);
}

int32_t TRastrumView::XBmp2Scr(int32_t x, bool CurrentLayer) {
    return fParts->Viewport->ToClient(x, false, CurrentLayer);
}

int32_t TRastrumView::YBmp2Scr(int32_t y, bool CurrentLayer) {
    return fParts->Viewport->ToClient(y, true, CurrentLayer);
}

// ---------------------------------------------------------------------------------------
// Update and locks

void TRastrumView::ApplyScrollBars() {
    fParts->Viewport->ApplyScrollBars();
}

// ---------------------------------------------------------------------------------------
// Layer list and current layer

int32_t TRastrumView::LayersIndexOf(const TRSLayer* Layer) const {
    return fLayers.IndexOf(Layer);
}

int32_t TRastrumView::LayerIndexOf(uint64_t Identity) const {
    // A layer's identity is never 0, so 0 means no layer and gives -1 without a search.
    return Identity == 0 ? -1 : fLayers.IndexOfIdentity(Identity);
}

void TRastrumView::LayersArrange(int32_t CurIndex, int32_t NewIndex, bool UserAction) {
    // UserAction is handed on as CallLayerNotify, so it governs the notifications and not the undo
    // entry, which follows loAutoUndoChangesByCode. The background properties are not swapped.
    LayersArrangeEx(CurIndex, NewIndex, UndoByCode(), UserAction, false);
}

// Goes through IO(), so the first call makes the I/O component and HasIO is true afterwards. The
// pointer is never null, but it refers into that component and must not be kept beyond it.
TIOParams* TRastrumView::IOParams() {
    return &IO().Params();
}

} // namespace rs
