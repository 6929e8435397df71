#pragma once
// The image view's public events (TRSViewEvents): one record of plain handlers the view
// (TRastrumView) inherits, so every event keeps its name on the view (View->OnImageChange = ...)
// while the view's own fields stay its state. The view and its parts fire them with the view as
// Sender; an unassigned handler is skipped.
#include <cstdint>
#include <functional>
#include <string>

#include "controls.h"
#include "graphics_types.h"
#include "rsdeftypes.h"
#include "rsgestureevent.h"
#include "rsinteractevents.h"
#include "rsinteracttypes.h"
#include "rsioview.h"
#include "rspenevent.h"
#include "rsstackedittypes.h"
#include "rstransitionevents.h"
#include "rsundoevents.h"
#include "rsview.h"
#include "uitypes.h"

namespace rs {

class TCanvas;
class TFont;
class TObject;
class TRSBitmap;
class TWinControl;

struct TRSViewEvents {
    // --- seeking and painting ---
    // Fired by the I/O component before it seeks a frame: may change NewIndex.
    std::function<void(TObject* Sender, TRSIOSeekDestination Destination, const std::string& FileName,
                       int32_t& NewIndex)>
        OnImageSeek;
    // Drawn on the window after the image and the grid overlays, with the client rectangle.
    std::function<void(TObject* Sender, TCanvas& Canvas, const TRect& Rect)> OnDrawCanvas;
    // --- layers ---
    // A click on a layer with a URL, while links are live.
    std::function<void(TObject* Sender, const std::string& URL, int32_t LayerIndex)> OnClickLink;
    // --- selection ---
    std::function<void(TObject* Sender, int32_t Polygon, int32_t Point, int32_t x, int32_t y)> OnDrawPolygon;
    std::function<void(TObject* Sender)> OnSelectionChanging;
    std::function<void(TObject* Sender)> OnSelectionChange;
    std::function<void(TObject* Sender)> OnBeforeSelectionChange;
    // --- transitions ---
    // The engine's events, forwarded with the view as Sender.
    std::function<void(TObject* Sender)> OnTransitionStop;
    TRSTransitionStepEvent OnTransitionStep;
    TRSOnTransitionPaint OnTransitionPaint;
    // --- the in-place text editor ---
    std::function<void(TObject* Sender, int32_t LayerIdx, TWinControl* Editor)> OnActivateTextEditor;
    std::function<void(TObject* Sender, int32_t LayerIdx, TWinControl* Editor)> OnDeactivateTextEditor;
    TKeyEvent OnTextEditorKeyDown;
    // --- smooth scrolling and zooming ---
    std::function<void(TObject* Sender, TRSSmoothTask Task)> OnFinishSmoothTask;
    // --- the interaction hint ---
    std::function<void(TObject* Sender, int32_t Op, int32_t& X, int32_t& Y, std::string& Text)>
        OnInteractionHint;
    // --- keys ---
    std::function<void(TObject* Sender, TVirtualKey Key, const TShiftState& Shift, bool& Handled)>
        OnSpecialKey;
    std::function<void(TObject* Sender, TVirtualKey VKey, uint32_t KeyData, bool KeyDown)> OnVirtualKey;
    // --- mouse, cursors and tools ---
    std::function<void(TObject* Sender, int32_t& Cursor)> OnSetCursor;
    TRSUserInteractionNotify OnUserInteraction;
    // The retouch tool's own filter (its custom mode): Bitmap is the stroke's overlay, changed
    // in place. Sender is the view.
    std::function<void(TObject* Sender, TRSBitmap& Bitmap)> OnCustomRetouch;
    // --- touch gestures, pen input and the selection modes' mouse ---
    TRSRastrumGestureEvent OnRastrumGesture;
    TRSPointerEvent OnPointer;
    TRSPointerExEvent OnPointerEx;
    // Mouse events of the selection modes.
    std::function<void(TObject* Sender, TRSGrip Grip)> OnMouseInResizingGrip;
    std::function<void(TObject* Sender)> OnMouseInSel;
    // --- image, view, painting, work, video, undo and layers ---
    std::function<void(TObject* Sender)> OnImageChange;
    std::function<void(TObject* Sender, int32_t ChangeSource)> OnImageChangeEx;
    std::function<void(TObject* Sender, int32_t Change)> OnViewChange;
    std::function<void(TObject* Sender, int32_t Change, double& Value)> OnViewChanging;
    std::function<void(TObject* Sender)> OnImageLoaded;
    std::function<void(TObject* Sender)> OnPaint;
    std::function<void(TObject* Sender)> OnDrawBackBuffer;
    std::function<void(TObject* Sender, TCanvas& Canvas, const TRect& Rect, bool& Handled)> OnDrawBackground;
    std::function<void(TObject* Sender, TRSBitmap& Dest, int32_t LayerIndex)> OnBeforeDrawLayer;
    std::function<void(TObject* Sender, TRSBitmap& Dest, int32_t LayerIndex)> OnDrawLayer;
    std::function<void(TObject* Sender, int32_t Percent)> OnProgress;
    std::function<void(TObject* Sender)> OnFinishWork;
    // A page printed by the PDF viewer: Index counts the pages of the job from 1, the
    // resolution is 72, the sizes are the page's in whole inches; the heading and its font
    // are scratch values (a rendered page carries no heading).
    std::function<void(TObject* Sender, int32_t Index, bool ThumbnailPrinting, int32_t DpiX, int32_t DpiY,
                       double PrintWidth, double PrintHeight, std::string& Heading, TFont& HeadingFont)>
        OnPrintPage;
    // Video messages (videonotify.h): a new frame of the graph that tells this view (its
    // frame to be taken, e.g. by GetSample), a graph event (without a handler the view takes
    // the event itself and marks the end of the stream), and a source reader's notification.
    TNotifyEvent OnDShowNewFrame;
    TNotifyEvent OnDShowEvent;
    std::function<void(TObject* Sender, TObject* MediaFoundationObject,
                       TRSMediaFountationNotifyType NotifyType)>
        OnMediaFoundationNotify;
    // The processing component's undo events (its Sender): it reads them here each time it
    // fires them, so a handler set before or after the component was made reaches it.
    TRSSaveUndoEvent OnSaveUndo;
    TRSOnUndoRedoEvent OnUndoRedo;
    std::function<void(TObject* Sender, int32_t Layer, TRSLayerEvent Event)> OnLayerNotify;
    std::function<void(TObject* Sender, int32_t Layer, TRSLayerEvent Event)> OnLayerNotifyEx;
    std::function<void(TObject* Sender)> OnLayerSelectionChange;
    // Fired by the ready-made commands after they ran on this view (see TRSActionExecuteEvent).
    TRSActionExecuteEvent OnActionExecute;
};

} // namespace rs
