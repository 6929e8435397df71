#pragma once
// The base of the image view's interaction tools (crop, brush, retouch, clone, fill and
// picker, rotate, layer creation, layer points, overlay buttons, PDF viewer) and the registry
// through which the tools, which live above the view, give the view their factories.
//
// A tool is a plain object owned by one view. The view keeps its tools in creation order,
// switches them on and off from its interaction sets and hands mouse, key, paint and change
// notifications to every enabled tool in that order. The exclusive calls stop at the first
// tool that answers true.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsinteractevents.h"
#include "rslayerowner.h"
#include "rsmouseinteract.h"
#include "sysutils.h"
#include "uitypes.h"

namespace rs {

class TRastrumView;
class TRSBitmap;

// A tool's registration key: the number the library that holds the tool gives it
// (viewtools/ names the keys of its tools in rsviewtools_keys.h). The view keeps no list of
// tools: which of its modes switch a tool on, and what the tool's setup says, come with the
// tool's registration (TRSInteractionToolKind). A view holds one tool of each key at most.
enum class TRSInteractionTool : uint8_t {};

// The fill tool's modes.
enum class TRSFillToolMode : uint8_t { rsftmColorFill, rsftmAlphaFill, rsftmColorPicker };

// What the view's interaction sets ask of a tool beyond being on or off. The view writes it
// before it enables the tool; each tool reads what concerns it.
struct TRSToolSetup {
    TRSFillToolMode FillMode = TRSFillToolMode::rsftmColorFill; // fill tool
    TRSLayerKind LayerKind = TRSLayerKind::rslkImage;           // layer creation and points tools
    bool Ruler = false;                                         // measuring instead of creating
    bool ContinuousDrawing = false;                             // layer points: freehand polylines
    bool AllowCreate = false;                                   // layer points: may create by clicks
    bool AllowEdit = false;                                     // layer points: may edit points
    friend bool operator==(const TRSToolSetup&, const TRSToolSetup&) = default;
};

class TRSUserInteraction : public TObject {
  public:
    explicit TRSUserInteraction(TRastrumView* Parent) : fParent(Parent) {}
    ~TRSUserInteraction() override = default;
    TRSUserInteraction(const TRSUserInteraction&) = delete;
    TRSUserInteraction& operator=(const TRSUserInteraction&) = delete;

    bool Enabled() const { return fEnabled; }
    bool CancelOnModeChange() const { return fCancelOnModeChange; }
    TRastrumView* Parent() const { return fParent; }
    const TRSToolSetup& Setup() const { return fSetup; }
    void SetSetup(const TRSToolSetup& Value) { fSetup = Value; }

    // The slots, in order. The base does nothing and answers false.
    virtual void SetEnabled(bool Value) { fEnabled = Value; }
    // True claims the press: no further tool and not the view's own modes see it.
    virtual bool MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // Captured: a button is held and the view keeps the mouse.
    virtual bool MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured);
    virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y, bool Captured);
    virtual bool MouseUpExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseLeave() {}
    // Every key press and release that reaches the view (virtual-key code and key data).
    virtual void VirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown);
    virtual bool DoubleClickExclusive(int32_t X, int32_t Y);
    // A typed character (after its key press); true when the tool took it, and the view
    // passes it on no further.
    virtual bool CharInput(uint32_t CharCode) {
        (void)CharCode;
        return false;
    }
    // Draws into the back buffer after the view composed it, before it goes to the screen.
    virtual void PaintBackBuffer(TRSBitmap& BackBuffer) { (void)BackBuffer; }
    // Draws on the window after the back buffer was copied there.
    virtual void PaintRect(const TRect& UpdateRect) { (void)UpdateRect; }
    // True: the tool painted UpdateRect of the view's back buffer itself, in place of the
    // layers (the PDF viewer), and the view composes nothing there this time.
    virtual bool PaintRectExclusive(const TRect& UpdateRect);
    // True: the tool shows content of its own in place of the layers and gives its size at
    // zoom 100 (the scrollable extent).
    virtual bool ExtentExclusive(int32_t& Width, int32_t& Height) {
        (void)Width, (void)Height;
        return false;
    }
    // The view scrolled vertically (Down: towards the end).
    virtual void ViewScrolled(bool Down) { (void)Down; }
    // True while the tool draws into the back buffer: the view recomposes it before painting.
    virtual bool NeedBackBufferUpdate() { return false; }
    // True asks for the box and grips of layer idx.
    virtual bool NeedLayerBox(int32_t idx);
    // The view's image or layers changed: resets the tool unless the change is its own.
    virtual void ImageChanged();
    // True while the tool is dragging out a layer or editing a layer's points: the view's
    // layer-change notices wait until it is done (the layer creation and points tools).
    virtual bool HoldsLayerChanges() const { return false; }
    // True while the tool is busy with a layer's point (placing or moving one): the delete
    // key is the tool's then, never the whole layers' (the layer points tool).
    virtual bool BusyWithPoint() const { return false; }
    // The cursor tools (brush, retouch, clone) paint with the pen: the view hands pen input
    // to the first enabled one (pressure 0..1024, client pixels).
    virtual bool IsCursorTool() const { return false; }
    virtual void PointerEvent(TRSPointerEventType Event, TMouseButton Button, TShiftState Shift, int32_t X,
                              int32_t Y, int32_t Pressure) {
        (void)Event, (void)Button, (void)Shift, (void)X, (void)Y, (void)Pressure;
    }
    // Frame navigation through the tool's own buttons (the overlay buttons while the
    // application handles their clicks): clicks the previous (Forward false) or the next
    // button, with Shift for the first or the last frame (ToEnd). False: the tool takes no
    // part in seeking, and the view seeks by itself.
    virtual bool SeekButtonClick(bool Forward, bool ToEnd) {
        (void)Forward, (void)ToEnd;
        return false;
    }
    // The state of that button (0 hidden, 1 disabled, 2 enabled); -1 when the tool takes no
    // part in seeking.
    virtual int32_t SeekButtonState(bool Forward) {
        (void)Forward;
        return -1;
    }
    // A tool that shows pages of its own (the PDF viewer) asks for its previous and next page
    // buttons: the tool that draws the overlay buttons shows each one asked for and removes
    // the other. Every other tool ignores it.
    virtual void ShowPageButtons(bool Previous, bool Next) { (void)Previous, (void)Next; }
    // The layers' coordinates mapped onto the tool's own layout (the view asks the tool it was
    // given through SetLayerMapper): a client x or y (Vertical) to a layer's (ToScreen false)
    // or back. False: the view maps as usual.
    virtual bool MapLayerCoord(bool Vertical, bool ToScreen, int32_t V, int32_t& Result) {
        (void)Vertical, (void)ToScreen, (void)V, (void)Result;
        return false;
    }
    // Carries out what the tool prepared; true when something was done.
    virtual bool Enact() { return false; }
    virtual void Cancel() {}
    virtual void Reset() {}

    // Invalidates the view.
    void Refresh();
    // A temporary cursor on the view, and the view's own cursor back.
    void SetToolCursor(int32_t Cursor);
    void RestoreToolCursor();
    // OnUserInteraction of the view (Sender the view) when assigned.
    void FireUserInteractionEvent(TRSUserInteractionEvent Event, int32_t Info);

  protected:
    bool fEnabled = false;
    bool fOwnChanges = false;
    bool fCancelOnModeChange = false;
    TRastrumView* fParent;
    TRSToolSetup fSetup;
};

// The registry of tools. The view library has none; the library that holds a tool registers
// its kind (what the view needs to know of it) and its factory when it starts. A mode that
// needs a tool (an item the mode rules call a tool or a measure, a layer item that creates
// or edits layers) and whose tool has no factory is refused by the view.
using TRSUserInteractionFactory = std::function<std::unique_ptr<TRSUserInteraction>(TRastrumView* View)>;

// What the view knows of a tool, given by its registration.
struct TRSInteractionToolKind {
    TRSInteractionTool Tool{};
    std::string Name;                  // as messages show it ("brush tool")
    TRSMouseInteract Items;            // the general modes the tool serves
    TRSMouseInteractLayers LayerItems; // the layer modes it serves
    // Whether the modes the view settles on switch the tool on; empty: one of Items or
    // LayerItems is set.
    std::function<bool(const TRSMouseModes& Modes)> On;
    // What the modes ask of the tool beyond on and off, written before it is enabled (the
    // fill mode, the kind of layer, measuring); empty: nothing.
    std::function<void(const TRSMouseModes& Modes, TRSToolSetup& Setup)> Setup;
    // Switching the tool on leaves the selection (the fill tool and the picker work in it);
    // every other tool removes it.
    bool KeepsSelection = false;
    // A tool that paints under a zone cursor (brush, retouch, clone): IsAnyCursorToolEnabled.
    bool CursorTool = false;
    // The PDF viewer: while it is enabled the view keeps only the modes that work on pages.
    bool PdfViewer = false;
    // A tool the view makes first when it makes this one (the PDF viewer's overlay buttons).
    std::vector<TRSInteractionTool> Requires;
};

// Registers (or replaces) a tool's kind. The kinds are applied in registration order, which
// is the order a view makes the tools the modes switch on.
void RegisterInteractionToolKind(TRSInteractionToolKind Kind);
// Removes the kind (and its factory).
void UnregisterInteractionToolKind(TRSInteractionTool Tool);
// The kind of Tool, or null.
const TRSInteractionToolKind* FindInteractionToolKind(TRSInteractionTool Tool);
// The kind that serves a general (or layer) item, or null when none is registered for it.
const TRSInteractionToolKind* InteractionToolKindOf(TRSMouseInteractItems Item);
const TRSInteractionToolKind* InteractionToolKindOf(TRSMouseInteractLayerItems Item);
// Every registered kind in registration order.
std::vector<const TRSInteractionToolKind*> InteractionToolKinds();

// Registers (or, with an empty factory, removes) the factory of Tool. Main thread, before
// views ask for the tool.
void RegisterUserInteraction(TRSInteractionTool Tool, TRSUserInteractionFactory Factory);
bool UserInteractionRegistered(TRSInteractionTool Tool);
// A new tool of that kind for View; nullptr when none is registered.
std::unique_ptr<TRSUserInteraction> CreateUserInteraction(TRSInteractionTool Tool, TRastrumView* View);
// The tool's name as messages show it ("brush tool"): its kind's name, "tool" without one.
std::string InteractionToolName(TRSInteractionTool Tool);

} // namespace rs
