#pragma once
// The parts of the image view and the view's side of each (TRastrumView::TParts), held in one
// private holder so the view's header names them by forward declarations only. The view's
// constructor makes them in the order written here (a host before its part), each with the
// holder already in place, so a part that asks its host at once finds the parts made before it;
// they go in the reverse order.
#include <memory>

#include "rastrumview.h"
#include "rsgesturehandler.h"
#include "rshandedwork.h"
#include "rslayertexteditor.h"
#include "rsplaybackclock.h"
#include "rssmoothmotion.h"
#include "rsstackeditor.h"
#include "rstransitionplayer.h"
#include "rsviewbinding.h"
#include "rsviewcomponents.h"
#include "rsviewcontext.h"
#include "rsviewcontextmenu.h"
#include "rsviewdialogs.h"
#include "rsviewhoverholder.h"
#include "rsviewinput.h"
#include "rsviewkeys.h"
#include "rsviewlayerediting.h"
#include "rsviewlayerfiles.h"
#include "rsviewlayerops.h"
#include "rsviewmessages.h"
#include "rsviewmouse.h"
#include "rsviewoverlays.h"
#include "rsviewpainting.h"
#include "rsviewport.h"
#include "rsviewrulerset.h"
#include "rsviewseek.h"
#include "rsviewselection.h"
#include "rsviewstatestream.h"
#include "rsviewupdate.h"
#include "rsviewvideo.h"

namespace rs {

// Touch gestures: what the handler (rsgesturehandler.h) asks of the view
// (rastrumview_gestures.cpp).
class TRastrumView::TTouchHost final : public IRSGestureHost {
  public:
    explicit TTouchHost(TRastrumView& View) : V(View) {}
    void GestureOffer(const TGestureInfo& Info, bool& Handled) override;
    void GestureConfigure(const std::vector<TGestureConfig>& Records) override;
    double GestureZoomNow(bool Vertical) override;
    void GestureZoomTo(double Zoom, const TPoint& ScreenPos) override;
    TPoint GestureOrigin() override;
    void GesturePanTo(int32_t X, int32_t Y) override;
    bool GestureItem(TPoint& Pos, double& Angle) override;
    void GestureMoveItem(const TPoint& Pos) override;
    void GestureTurnItem(double Angle) override;

  private:
    TRastrumView& V;
};

// The rulers: what their part (rsviewrulerset.h) asks of the view (rastrumview_rulers.cpp).
class TRastrumView::TRulersHost final : public IRSRulerSetHost {
  public:
    explicit TRulersHost(TRastrumView& View) : V(View) {}
    std::unique_ptr<IRSViewRulers> MakeRulers() override;
    void RulersLayout() override;
    void RulersRepaint() override;

  private:
    TRastrumView& V;
};

// What is drawn over the image: what its part (rsviewoverlays.h) asks of the view
// (rastrumview_overlays.cpp).
class TRastrumView::TOverlaysHost final : public IRSViewOverlaysHost {
  public:
    explicit TOverlaysHost(TRastrumView& View) : V(View) {}
    double OverlaysZoom(bool Vertical) const override;
    TSize OverlaysClient() const override;
    TRect OverlaysImage() const override;
    TRect OverlaysRulerArea() const override;
    bool OverlaysRulersShown() const override;
    std::vector<int32_t> OverlaysRulerGuides(TRulerDir Dir) const override;
    int32_t OverlaysLayerCount() const override;
    int32_t OverlaysCurrentIndex() const override;
    TRSLayer* OverlaysLayer(int32_t Index) const override;
    TRSLayer* OverlaysCurrentLayer() const override;
    bool OverlaysHasExtent() const override;
    int32_t OverlaysSnapDistance() const override;
    void OverlaysSetSnapDistance(int32_t Value) override;
    bool OverlaysIsNavigator() const override;
    bool OverlaysMarkOuter() const override;
    TRect OverlaysNavigatorFrame() const override;
    TColor OverlaysFrameColor() const override;
    bool OverlaysHasCanvasEvent() const override;
    void OverlaysCanvasEvent(TCanvas& Canvas) override;
    void OverlaysToolsPaint(TCanvas& Canvas, const TRect& Rect) override;
    void OverlaysPaintHint(TCanvas& Canvas, const std::string& Text, const TPoint& Pos,
                           const std::string& MinText, bool Centered) override;
    void OverlaysHintAsked(int32_t Op, TPoint& Pos, std::string& Text) override;
    void OverlaysUpdate() override;
    void OverlaysUpdateFor(TRSUpdateReason Reason) override;
    void OverlaysRepaint() override;
    void OverlaysRepaintRect(const TRect& Rect) override;

  private:
    TRastrumView& V;
};

// The view's side of its pointer input (rastrumview_input.cpp).
std::unique_ptr<IRSViewInputHost> NewInputHost(TRastrumView& View, TRSViewMouse& Mouse,
                                               TRSViewOverlays& Overlays);
// The view's side of its context menu (rastrumview_contextmenu.cpp).
std::unique_ptr<IRSViewContextMenuHost> NewContextMenuHost(TRastrumView& View);
// The view's side of its components (rastrumview.cpp).
std::unique_ptr<IRSViewComponentsHost> NewComponentsHost(TRastrumView& View);
// The view's side of its keys (rastrumview_keys.cpp).
std::unique_ptr<IRSViewKeysHost> NewKeysHost(TRastrumView& View);
// The view's side of its video (rastrumview_video.cpp) and its seeking (rastrumview_seek.cpp).
std::unique_ptr<IRSViewVideoHost> NewVideoHost(TRastrumView& View);
// The view's side of its dialogs (rastrumview_dialogs.cpp).
std::unique_ptr<IRSViewDialogsHost> NewDialogsHost(TRastrumView& View);
std::unique_ptr<IRSViewSeekHost> NewSeekHost(TRastrumView& View);

struct TRastrumView::TParts {
    // What the parts share: the layers, the viewport, the update, the selection and the
    // components with the undo recorder (each named to it as it is made).
    std::unique_ptr<TRSViewContext> Context;
    // Zoom, placement, scroll origin and coordinate tables.
    std::unique_ptr<IRSViewportHost> ViewportHost;
    std::unique_ptr<TRSViewport> Viewport;
    // The painting: back and front buffers, the drag's composition, the live background, the
    // gathered invalidation and the copies of frames (rastrumview_paint.cpp).
    std::unique_ptr<IRSViewPaintingHost> PaintHost;
    std::unique_ptr<TRSViewPainting> Paint;
    // Window messages and notices (rastrumview_notice.cpp).
    std::unique_ptr<IRSViewMessagesHost> MessagesHost;
    std::unique_ptr<TRSViewMessages> Messages;
    // The update, its locks and the image's state (rastrumview_update.cpp).
    std::unique_ptr<IRSViewUpdateHost> UpdateHost;
    std::unique_ptr<TRSViewUpdate> Update;
    // The rulers along the client's edges (rastrumview_rulers.cpp).
    std::unique_ptr<IRSRulerSetHost> RulersHost;
    std::unique_ptr<TRSViewRulerSet> Rulers;
    // What is drawn over the image: grid, zone cursor, rubber band, navigator frame
    // (rastrumview_overlays.cpp).
    std::unique_ptr<IRSViewOverlaysHost> OverlaysHost;
    std::unique_ptr<TRSViewOverlays> Overlays;
    // Playback: the clock on window timer 1 (rastrumview_play.cpp), and transitions
    // (rastrumview_transition.cpp).
    std::unique_ptr<IRSPlaybackHost> PlayHost;
    std::unique_ptr<TRSPlaybackClock> PlayClock;
    std::unique_ptr<IRSTransitionPlayerHost> TransitionHost;
    std::unique_ptr<TRSTransitionPlayer> Transitions;
    // The in-place text editor of a layer (rastrumview_texteditor.cpp).
    std::unique_ptr<IRSLayerTextHost> TextEditHost;
    std::unique_ptr<TRSLayerTextEditor> TextEditor;
    // Work other threads hand the view (rastrumview_handoff.cpp).
    std::unique_ptr<IRSHandedWorkHost> HandedHost;
    std::unique_ptr<TRSHandedWork> HandedWork;
    // The stack editor: drags, grips, snapping and hints (rastrumview_stackhost.cpp).
    std::unique_ptr<IRSStackEditorHost> StackHost;
    std::unique_ptr<TRSStackEditor> StackEditor;
    // Smooth scrolling and zooming (rastrumview_smooth.cpp).
    std::unique_ptr<IRSSmoothHost> SmoothHost;
    std::unique_ptr<TRSSmoothMotion> Smooth;
    // The selection (rastrumview_selection.cpp).
    std::unique_ptr<IRSViewSelectionHost> SelHost;
    std::unique_ptr<TRSViewSelection> Sel;
    // The mouse: machine, interaction sets, tools and cursors (rastrumview_mouse.cpp).
    std::unique_ptr<IRSViewMouseHost> MouseHost;
    std::unique_ptr<TRSViewMouse> Mouse;
    // The pointer at the window: control events, the machine, leaving, the pen
    // (rastrumview_input.cpp).
    std::unique_ptr<IRSViewInputHost> InputHost;
    std::unique_ptr<TRSViewInput> Input;
    // The keys: tools, control events, layers and the arrows (rastrumview_keys.cpp).
    std::unique_ptr<IRSViewKeysHost> KeysHost;
    std::unique_ptr<TRSViewKeys> Keys;
    // Touch gestures (rastrumview_gestures.cpp).
    std::unique_ptr<TTouchHost> TouchHost;
    std::unique_ptr<TRSGestureHandler> Touch;
    // The layer operations (rastrumview_layerops.cpp) and the layer editing
    // (rastrumview_layeredit.cpp).
    std::unique_ptr<IRSViewLayerOpsHost> LayerOpsHost;
    std::unique_ptr<TRSViewLayerOps> LayerOps;
    std::unique_ptr<IRSViewLayerEditingHost> LayerEditHost;
    std::unique_ptr<TRSViewLayerEditing> LayerEdit;
    // The layer files: the layers stream, the import and the layers' undo snapshots
    // (rastrumview_layerfile.cpp, rastrumview_layerundo.cpp).
    std::unique_ptr<IRSViewLayerFilesHost> LayerFilesHost;
    std::unique_ptr<TRSViewLayerFiles> LayerFiles;
    // The navigator link, lent and legacy bitmaps, moving the content (rastrumview_nav.cpp).
    std::unique_ptr<IRSViewBindingHost> BindingHost;
    std::unique_ptr<TRSViewBinding> Binding;
    // The state stream (rastrumview_state.cpp).
    std::unique_ptr<IRSViewStateHost> StateHost;
    std::unique_ptr<TRSViewStateStream> State;
    // The I/O and processing components, made on first use (rastrumview.cpp).
    std::unique_ptr<IRSViewComponentsHost> ComponentsHost;
    std::unique_ptr<TRSViewComponents> Components;
    // The layer and brush dialogs the view opens (rsviewdialogs.cpp).
    std::unique_ptr<IRSViewDialogsHost> DialogsHost;
    std::unique_ptr<TRSViewDialogs> Dialogs;
    // The hover toolbar (rastrumview_hovertoolbar.cpp).
    std::unique_ptr<IRSViewHoverHost> HoverHost;
    std::unique_ptr<TRSViewHoverHolder> Hover;
    // The video's messages and picture (rsviewvideo.cpp).
    std::unique_ptr<IRSViewVideoHost> VideoHost;
    std::unique_ptr<TRSViewVideo> Video;
    // Frame and layer navigation (rsviewseek.cpp).
    std::unique_ptr<IRSViewSeekHost> SeekHost;
    std::unique_ptr<TRSViewSeek> Seek;
    // The automatic context menu (rastrumview_contextmenu.cpp), last: its menu goes first,
    // while the parts a closing menu's focus change reaches are still there.
    std::unique_ptr<IRSViewContextMenuHost> ContextMenuHost;
    std::unique_ptr<TRSViewContextMenu> ContextMenu;
};

} // namespace rs
