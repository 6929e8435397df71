#pragma once
// The vector-object view: an image view that keeps vector objects over its image (the store),
// draws them over the composed image, measures with them, and places, selects, moves and
// resizes them with the mouse.
#include "graphics.h"
#include "rastrumview.h"
#include "rsedit.h"
#include "rstextcwin.h"
#include "rsvectdraw.h"
#include "rsvectmeasure.h"
#include "rsvectobjects.h"
#include "timers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rs {

class IRSStackEditorHost;
class TRSStackEditor;

// The character format at the memo editor's caret: its font and its paragraph's alignment.
struct TRSMemoEditCharInfo : TObject {
    TFont Font;
    TRSAlignment Align = TRSAlignment::rsjLeft;
};

// Bit order of the vector interaction set (stored as three bytes).
enum class TRSMouseInteractVtItem : uint8_t {
    miArea = 0,
    miLineLen = 1,
    miPutLine = 2,
    miPutBox = 3,
    miPutEllipse = 4,
    miPutBitmap = 5,
    miPutText = 6,
    miObjectSelect = 7,
    miDragLen = 8,
    miPutRuler = 9,
    miPutPolyLine = 10,
    miPutAngle = 11,
    miPutMemo = 12,
    miPutLineLabel = 13,
    miEditPolyline = 14,
    miUnStampMode = 15,
    miPutExtendedObject = 16,
};
using TRSMouseInteractVt = TSet<TRSMouseInteractVtItem, 24>;

// The registration key of the tool of each vector mode: kFirstVectModeTool plus the item's bit
// (keys below it are other libraries' and tests').
inline constexpr int kFirstVectModeTool = 96;
TRSInteractionTool VectModeTool(TRSMouseInteractVtItem Item);
// Registers the kind and the factory of each vector mode's tool that has none yet (neither
// serves the image view's own modes: a vector view switches them on with its items).
// RegisterVectorEditorUnit calls it, and every vector view when it is made.
void RegisterVectorTools();

enum class TRSVGripping : uint8_t {
    rsgrNone,
    rsgrTopLeft,
    rsgrBottomRight,
    rsgrTranslation,
    rsgrTopRight,
    rsgrBottomLeft,
    rsgrLeft,
    rsgrRight,
    rsgrUpper,
    rsgrBottom,
    rsgrAngle0,
    rsgrAngle1,
    rsgrAngle2,
};

// What one mouse action of the vector view keeps from its press to its release (window
// pixels), which the view and the tool of its mode share.
struct TRSVectStroke {
    int32_t StartX = 0, StartY = 0;                     // the drag's start
    int32_t EndX = 0, EndY = 0;                         // the drag's end
    int32_t Layer = 0;                                  // the layer under the press
    TRSVObjectKind Inserting = TRSVObjectKind::rskNONE; // the kind being placed or entered
    TRSVGripping Gripping = TRSVGripping::rsgrNone;     // the grip dragged
    bool RangeSelecting = false;                        // a range of objects is being selected
    bool DoubleClick = false;                           // the press or release of a double click
    int32_t PolylineObject = -1;                        // the polyline being entered
    int32_t AngleObject = -1;                           // the angle being entered
};

enum class TRSPolylineEndingMode : uint8_t { rsemDoubleClick, rsemManual, rsemMouseUp };
enum class TRSVValType : uint8_t { rsvtArea, rsvtLength };

// Where automatic undo points of object edits go: the view's own list of object snapshots, or
// the processing component's undo store (as rsuObject entries).
enum class TRSVUndoMode : uint8_t { rsumSeparated, rsumShared };

// The clipboard format of copied objects ("RASTRUM VECT"), registered on first use.
uint32_t VectClipboardFormat();
// The start of the vector editor's step of the start chain: registers the clipboard format
// of copied objects and makes the registry of extended-object classes (RegisterVectorEditorUnit
// fills the step with it).
void RegisterVectClipboardFormat();

using TRSVObjectEvent = std::function<void(TObject* Sender, int32_t hobj)>;
// The events of one object by their own names: a new object, a click, double click or the
// pointer over an object, an object selected or deselected by the user, and the in-place
// editor of an object (VisualObject: the edit box or the memo editor).
using TRSVNewObject = TRSVObjectEvent;
using TRSVObjectClickEvent = TRSVObjectEvent;
using TRSUserSelectObject = TRSVObjectEvent;
using TRSVTextEditEvent = std::function<void(TObject* Sender, int32_t hobj, TObject* VisualObject)>;
using TRSVObjectMoveResizeEvent =
    std::function<void(TObject* Sender, int32_t hobj, int32_t Grip, int32_t& OffsetX, int32_t& OffsetY)>;
using TRSOnPresentMeasure =
    std::function<void(TObject* Sender, std::string& Text, double Value, TRSVValType ValType)>;
using TRSVMeasureHintEvent = std::function<void(TObject* Sender, std::string& Text, double Value)>;
using TRSVDragLenEndEvent = std::function<void(TObject* Sender, double Value)>;

// Temporary cursors of the vector editor (the view's cursor numbers).
constexpr int32_t crVectMoveDiagonal = 1786; // top-left and bottom-right grips
constexpr int32_t crVectMoveVertical = 1787; // upper and bottom grips
constexpr int32_t crVectMoveOtherDiagonal = 1788;
constexpr int32_t crVectMoveHorizontal = 1789; // left and right grips
constexpr int32_t crVectMove = 1790;           // translation, a polyline point
constexpr int32_t crVectInsertPoint = 1791;    // a polyline segment
constexpr int32_t crVectRemovePoint = 1792;    // a polyline point with Ctrl

class TRSVectModeTool;

// What the tools of the vector view's modes (rsvect_tools_p.h) ask of the view beyond its
// public members: the mouse action's record, the view's mappings of the objects' layers, its
// rules for the keys held, selecting at a point, the end of a polyline being entered, the
// marks of a mouse action, in-place editing, the stack editor with the grip look, and the
// extended object under the pointer. The view is its own holder, privately.
class IRSVectToolHost {
  public:
    virtual ~IRSVectToolHost() = default;
    virtual TRSVectStroke& Stroke() = 0;
    // Window and bitmap pixels of layer L; a window point kept inside layer L.
    virtual TPoint ToBitmap(int32_t L, int32_t X, int32_t Y) = 0;
    virtual TPoint ToWindow(int32_t L, int32_t x, int32_t y) = 0;
    virtual TPoint ClampToLayer(int32_t L, int32_t X, int32_t Y) = 0;
    // Ctrl, Alt or the Alt lock constrain a line to 45 degrees or a box to a square; Alt, the
    // lock or the object's own ratio keep a picture's aspect.
    virtual bool Constrained(TShiftState Shift) const = 0;
    virtual bool KeepAspect(TShiftState Shift, const TRSVObject& O) const = 0;
    // The object under a window point selected (Shift: added or taken away); a press on an
    // object selected already only notes it (SelectedAtPress) for the click.
    virtual void SelectAtPoint(TShiftState Shift, int32_t X, int32_t Y, bool OnMouseDown) = 0;
    virtual bool SelectedAtPress() const = 0;
    // Ends the polyline being entered: closing, selection and the events of a new object.
    virtual void EndEnteringPolyline() = 0;
    // The objects changed in this mouse action (the release keeps its undo point).
    virtual void MarkChanged() = 0;
    // The measure hint shown or hidden at the next paint.
    virtual void SetHintShown(bool Shown) = 0;
    // Pictures stretched without resampling until the release.
    virtual void SetViewUnstable() = 0;
    // Object hobj's text edited in place.
    virtual void EditTextOf(int32_t hobj) = 0;
    // The stack editor with the view's grip look.
    virtual TRSStackEditor& GripEditor() = 0;
    // The extended object drawn at a window point, or null.
    virtual TRSExtendedObject* ExtendedAt(int32_t X, int32_t Y) = 0;
};

class TRastrumVect : public TRastrumView, public IRSVectHost, private IRSVectToolHost {
  public:
    explicit TRastrumVect(TComponent* AOwner = nullptr);
    ~TRastrumVect() override;
    // Also marks in the global settings that a vector view is in use.
    void Init() override;
    // A view for internal use (loading and saving object files, previews): made like any
    // other but leaving the settings' in-use mark as it was.
    static std::unique_ptr<TRastrumVect> CreateInternal(TComponent* AOwner = nullptr);

    TRSVObjectStore& Objects() { return fStore; }
    TRSVObjectDrawer& Drawer() { return fDrawer; }
    TRSVMeasure& Measure() { return fMeasure; }
    // The stack editor of the objects (the view holds it): it finds the grips under the pointer
    // and runs the drags that move objects and their grips.
    TRSStackEditor& Editor() { return *fEditor; }

    // ---- interactions ----
    TRSMouseInteractVt MouseInteractVt() const { return fMouseInteractVt; }
    // Adding one item switches to it alone (miUnStampMode kept); a vector interaction other
    // than measuring turns the view's own interactions off. The tool of each item set is
    // made (VectModeTool, RegisterVectorTools) and switched on, the others off.
    void SetMouseInteractVt(TRSMouseInteractVt V);
    // A new tool of a vector mode for View: the factory RegisterVectorTools registers under
    // VectModeTool(Item). nullptr for a view that is no vector view.
    static std::unique_ptr<TRSUserInteraction> NewModeTool(TRSMouseInteractVtItem Item, TRastrumView* View);
    // The view's own interactions: a non-empty set leaves only the measuring items.
    void SetMouseInteractGeneral(const TRSMouseInteract& Value) override;
    // Forgets the object under the mouse, the placing and the grip, and ends a text edit.
    void CancelInteracts();
    TRSVGripping ObjGripping() const { return fStroke.Gripping; }
    TRSVObjectKind Inserting() const { return fStroke.Inserting; }
    // The object whose text is edited in place, -1 none. Setting another handle cancels
    // what is going on, selects that object alone (with its group) and starts the edit.
    int32_t ObjTextEditMode() const { return fTextEditing; }
    void SetObjTextEditMode(int32_t hobj);
    bool IsEditMode() const { return fTextEditing >= 0; }
    // In-place editing of fTextEditing: a text in a flat edit box over it, a memo in the
    // formatted text control over it (with the memo's text and formats until the edit ends);
    // nothing for an object whose text is not editable (the mode is left).
    void BeginTextEdit();
    // The editor over the edited text or memo, in its font, colours, margins and zoom.
    virtual void UpdateTextEditorBounds();
    // The edit box and the memo editor (nullptr before their first edit) and whether one of
    // them stands over its object now.
    TRSEdit* TextEdit() const { return fTextEdit.get(); }
    TRSTextControlWindow* MemoEdit() const { return fMemoEdit.get(); }
    bool TextEditOpen() const { return fTextEditOpen; }
    // The format at the memo editor's caret (a default font and rsjLeft while no memo is
    // edited); giving one applies its font to the selection and the typing format and its
    // alignment to the caret's paragraph.
    std::unique_ptr<TRSMemoEditCharInfo> MemoEditingGetCharInfo() const;
    void MemoEditingSetCharInfo(const TRSMemoEditCharInfo& Info);
    // The memo editor's caret or selection moved.
    TNotifyEvent OnTextEditCursorMoved() const { return fOnTextEditCursorMoved; }
    void SetOnTextEditCursorMoved(TNotifyEvent V);
    int32_t MaxTextLength() const { return fMaxTextLength; }
    void SetMaxTextLength(int32_t V);
    // The view's Update, then the editor follows its object.
    void Update() override;
    // Fast drawing while the left button is held: a paint during a press switches it on and
    // starts the 50 ms mouse-stable timer, whose tick after the release switches it off and
    // repaints (the timer is reachable for tests that tick it by hand).
    TTimer& MouseStableTimer() { return *fMouseStableTimer; }
    bool FastDrawing() const { return fDrawer.FastDrawing; }
    // A drag that places an object or moves a grip makes the view unstable until the release
    // (pictures are then stretched without resampling).
    bool ViewStable() const { return fVStable == 0; }

    // ---- measuring ----
    TRSUnits MUnit() const { return fMeasure.MUnit(); }
    void SetMUnit(TRSUnits Value) { fMeasure.SetMUnit(Value); }
    double ScaleFactor() const { return fMeasure.ScaleFactor(); }
    void SetScaleFactor(double Value);
    double MeasureCoefX() const { return fMeasure.MeasureCoefX(); }
    double MeasureCoefY() const { return fMeasure.MeasureCoefY(); }
    // The coefficients again from the image's resolution.
    void UpdateDpi();
    // The length of the view's polygon selection in the unit, closing segments included.
    double GetSelectionLen();
    // The selection's area in square units and its centroid in bitmap pixels.
    double GetSelectionArea();
    TPoint GetSelectionCentroid() { return CalcSelectionCentroid(); }
    // The scale from the selection's length in pixels, which measures mm units of MUnit
    // (a selection without length leaves the scale as it is).
    void SetScaleFromSelectionLen(double mm);
    // A picture object from the selected pixels of the current image layer (the whole image
    // without a selection) over the selection's box; its handle. Unselected pixels are the
    // background colour when feather is 0 and smooth is false, else transparent, with the
    // alpha edges feathered over feather pixels.
    int32_t CreateImageFromSelectedArea(int32_t feather, bool smooth);
    // The value the measure hint shows for the active measuring item: 0 becomes the last
    // non-zero value. Text: formatted with the unit name (squared for areas), after the
    // OnPresentMeasure handler.
    double MeasureHintValue(std::string* Text = nullptr);
    // The measure hint's value: FloatDigits decimals; a value whose integer part has more
    // than FloatPrecision digits is written in the shortest general form.
    int32_t FloatDigits = 2;
    int32_t FloatPrecision = 15;
    // The segment from the last point of a polygon being drawn to the pointer counts in the
    // selection's length.
    bool MeasureTrack = true;
    TRSOnPresentMeasure OnPresentMeasure;
    TRSVMeasureHintEvent OnMeasureHint;
    TRSVDragLenEndEvent OnDragLenEnd;
    // The measure hint: drawn over the view at the next paint, its top-left corner 6 pixels
    // right of and below (X, Y); -1000000 keeps a coordinate, negative ones become 0.
    void ShowMeasureHint(int32_t X, int32_t Y);
    void HideMeasureHint();
    bool MeasureHintShown() const { return fShowHint; }
    // The hint's box in window pixels as last painted (empty when hidden).
    TRect MeasureHintRect() const { return fHintRect; }
    TColor MeasureHintBorder1 = 0xFFFFFF, MeasureHintBorder2 = 0x808080;
    // The hint's font (black, bold; the face pinned to DejaVu Sans at 12 pixels) and brush
    // (solid, the settings' hint fill colour when the view was made).
    TFont& MeasureHintFont() { return fMeasureHintFont; }
    TBrush& MeasureHintBrush() { return fMeasureHintBrush; }

    // ---- object files ----
    // An object block at the stream's position: hobj >= 0 that object alone, -3 all.
    void SaveToStreamRSV(TStream& Stream, int32_t hobj);
    // Reads an object block; False (nothing changed) for no block or a bad one. Takes the
    // block's scale.
    bool LoadFromStreamRSV(TStream& Stream, bool AppendObjects);
    // Nothing for an empty name; the file is replaced only once it is written whole.
    void SaveToFileRSV(const std::string& FileName, int32_t hobj);
    // False for an empty name or a bad block. Records the file's name and type (25) in the
    // I/O parameters only when the objects were loaded, so that a later save cannot
    // overwrite a file that was not read.
    bool LoadFromFileRSV(const std::string& FileName, bool AppendObjects);
    // The combined block, always from position 0 of its stream: an Int32 with the position of
    // the object block, every layer (no thumbnail) compressed with ImageCompression, then the
    // object block of every object.
    void SaveToStreamAll(TStream& Stream, int32_t ImageCompression);
    // False, nothing changed, when the layers or the object block do not read: the object
    // block is read first, the layers then, and the objects put in place last.
    bool LoadFromStreamAll(TStream& Stream);
    void SaveToFileAll(const std::string& FileName, int32_t ImageCompression);
    // Records the name and type 27 only when the file was loaded.
    bool LoadFromFileAll(const std::string& FileName);

    // ---- copying objects, objects as layers and layers as objects ----
    // A copy of the object added to Dest (a picture in a slot of Dest's own, use count 1);
    // the new handle. The source is unchanged.
    int32_t CopyObjectTo(int32_t hobj, TRastrumVect& Dest);
    // CopyObjectTo for each selected object in selection order.
    void CopySelectedObjectsTo(TRastrumVect& Dest);
    // Every object in drawing order: into another vector view as objects, into any other
    // view as layers (lines, rulers and line labels line layers, boxes and ellipses shapes,
    // arcs and polylines polylines, pictures images, texts and memos texts, angles angles;
    // extended objects and group headers none). Dest's objects or layers stay. Returns the
    // number of objects or layers added.
    int32_t CopyAllObjectsTo(TRastrumView& Dest);
    // Every layer of Src as a new object (layer 0 only with IncludeLayer0, image layers only
    // with IncludeImageLayers, shapes only ellipses, rectangles and rounded rectangles);
    // returns the number of objects added.
    int32_t CopyAllLayersFrom(TRastrumView& Src, bool IncludeLayer0, bool IncludeImageLayers);
    // Ends any interaction and removes every object; then, for a Source other than nullptr,
    // copies its objects here and takes its scale.
    void Assign(TRastrumVect* Source);
    // Removes the objects drawn on the layer (from the top down, with the usual automatic
    // undo point), then the layer.
    void LayersRemove(int32_t LyrIndex, bool SwapBackgroundProps = false) override;
    // The range of the selection in bitmap pixels: the smallest left and top and the largest
    // right and bottom of the selected objects' corners, starting from (bitmap width, bitmap
    // height, 0, 0) (so an empty selection gives that box).
    TRect SelectionBounds();
    // The grips of an object on a canvas over the window (nothing with rsvsHideGrips or when
    // its window box misses its layer's window area): its grip positions when it is
    // selectable (an angle's three points, the two ends of lines, rulers and line labels,
    // eight positions of the others) and with UseCentralGrip a diamond at its centre. The
    // grips take ObjGripPen and ObjGripBrush at a transparency of 180, ObjGripShape and
    // ObjGripSize, or ObjGripImage centred on each position. DrawSelectionGrips: those of
    // every selected object.
    void DrawObjectGrips(TRSCanvas& Canvas, int32_t hobj);
    void DrawSelectionGrips(TRSCanvas& Canvas);
    // Moves an object's corners (and an angle's three points) by (dx, dy) bitmap pixels, as a
    // translation with the mouse does; no repaint, no event.
    void MoveObjectBy(int32_t hobj, int32_t dx, int32_t dy);

    // ---- clipboard ----
    // The selected objects, in selection order, on the clipboard as "RASTRUM VECT"; nothing
    // happens when the clipboard cannot be opened. False then, or when writing failed.
    bool ObjCopyToClipboard();
    // An undo point, the copy, and only after a copy that worked the selected objects removed.
    bool ObjCutToClipboard();
    // Objects from the clipboard (moved by the offset unless either value is -1), or else an
    // image there as a new picture object. A block that does not read whole changes nothing.
    // False when nothing was pasted.
    bool ObjPasteFromClipboard(int32_t OffsetX = -1, int32_t OffsetY = -1);
    // Objects on the clipboard, or (bIncludeImages) an image the processing component can
    // paste.
    bool ObjIsClipboardAvailable(bool bIncludeImages);

    // ---- object undo ----
    int32_t ObjUndoLimit() const { return fObjUndoLimit; }
    void SetObjUndoLimit(int32_t Value) { fObjUndoLimit = Value; }
    bool ObjAutoUndo = false;
    TRSVUndoMode ObjUndoMode = TRSVUndoMode::rsumSeparated;
    bool ObjCanUndo() const { return !fObjUndoList.empty(); }
    int32_t ObjUndoCount() const { return static_cast<int32_t>(fObjUndoList.size()); }
    // A snapshot of every object appended to the view's own list (the oldest dropped beyond
    // the limit; nothing with a limit of 0); fires OnSaveUndo with rsuObject.
    void ObjSaveUndo();
    void PushObjUndo(std::unique_ptr<TMemoryStream> Stream);
    void ObjUndo() { ObjUndoAt(0); }
    // Puts back the snapshot Position places back from the newest (0), which stays listed;
    // nothing for a position outside the list.
    void ObjUndoAt(int32_t Position);
    void ObjClearUndo();
    void ObjClearAllUndo();
    // The automatic undo point before an edit, when ObjAutoUndo is on: in the view's list or
    // in the processing component's store, as ObjUndoMode says. One compound edit (cut,
    // paste, a removal inside them) takes one point.
    void ObjAutoSaveUndo();
    // The snapshots of the undo store: rsuObject every object; rsuObjectsAndLayers every
    // object and every layer (the objects are parsed before the layers are read and put in
    // place after them, so a bad snapshot changes neither).
    bool SaveUndoSnapshot(TRSUndoSource Source, TStream& Stream) override;
    void RestoreUndoSnapshot(TRSUndoSource Source, TStream& Stream) override;

    // ---- objects in TIFF pages ----
    // Every object as the objects tag (the settings' ObjectsTIFFTag, type BYTE) of page
    // PageIndex of a TIFF file; the file is written whole to a temporary file that replaces it
    // only when complete. False, the file untouched, for no TIFF or no such page.
    bool SaveObjectsToTIFF(const std::string& FileName, int32_t PageIndex);
    // The objects of that tag in place of the view's; False, nothing changed, for no TIFF, no
    // such page or tag, or a block that does not read.
    bool LoadObjectsFromTIFF(const std::string& FileName, int32_t PageIndex);

    // ---- drawings ----
    // The lines, circles and arcs of a DXF drawing as objects fitted to the current image
    // (see rsvectdxf.h). False when the file cannot be opened or a value is no number; the
    // objects added before stay. The view is updated in both cases.
    bool ImportDXF(const std::string& FileName);
    bool ImportDXFStream(TStream& Stream);

    // ---- hit testing ----
    // The object under a window point (-3 none) among the visible ones; Distance in bitmap
    // pixels (0 on or inside it). Only objects within MaxSelectionDistance (window pixels;
    // negative: any distance).
    int32_t FindObjectAt(int32_t X, int32_t Y, double& Distance);
    int32_t FindObjectAtEx(int32_t X, int32_t Y, bool SelectableOnly, double& Distance);

    // ---- options ----
    bool CenterNewObjects = false;
    int32_t MaxSelectionDistance = -1;
    int32_t MaxMovingDistance = 1;
    bool SelectOnMouseDown = true;
    bool EnableRangeObjectsSelection = true;
    bool ObjBoxInnerSelectable = false;
    bool ObjBitmapHandleTransparencyOnSel = true;
    bool AllowOutOfBitmapMoving = true;
    bool AllowOutOfBitmapPolylines = false;
    bool UseCentralGrip = false;
    bool ObjEditOnNewText = true;
    int32_t ObjGripSize = 5;
    // A picture drawn centred on every grip instead of the grip shapes; a picture with pixels
    // makes ObjGripSize half its larger side, nullptr or an empty one goes back to shapes.
    void SetObjGripImage(const TRSBitmap* Picture);
    const TRSBitmap* ObjGripImage() const { return fGripImage.get(); }
    TRSGripShape ObjGripShape = TRSGripShape::rsgsCircle;
    // The grips' pen (black, solid, width 1) and brush (solid, $9DF5FF).
    TPen& ObjGripPen() { return fObjGripPen; }
    TBrush& ObjGripBrush() { return fObjGripBrush; }
    // The rubber band of an object being placed or a range being selected: black, solid,
    // width 1. The band is drawn over the composed image at each paint, so the pen's mode is
    // not used (no XOR drawing is left to erase).
    TPen& InsertingPen() { return fInsertingPen; }
    TRSPolylineClosingMode PolylineClosingMode = TRSPolylineClosingMode::rscmNever;
    TRSPolylineEndingMode PolylineEndingMode = TRSPolylineEndingMode::rsemDoubleClick;

    // ---- events ----
    TNotifyEvent OnSelectObject;
    TNotifyEvent OnVectorialChanged;
    TRSVNewObject OnNewObject;
    TRSVObjectClickEvent OnObjectClick;
    TRSVObjectClickEvent OnObjectDblClick;
    // In-place editing: started (Sender), the editor of an object (Sender, hobj, editor),
    // ended (Sender), and every key the editor gets first (Sender = the editor).
    TNotifyEvent OnActivateTextEdit;
    TRSVTextEditEvent OnTextEdit;
    TNotifyEvent OnDeactivateTextEdit;
    TKeyEvent OnTextKeyDown;
    TRSUserSelectObject OnUserSelectObject;
    TRSUserSelectObject OnUserDeselectObject;
    TRSVObjectMoveResizeEvent OnObjectMoveResize;
    TRSVObjectClickEvent OnObjectOver;
    // Once per change, before the first edit of a mouse action.
    TNotifyEvent OnBeforeVectorialChanged;

    void DoVectorialChanged();
    void DoBeforeVectorialChanged();
    void DoNewObject(int32_t hobj);
    // Where the object events are raised, for a derived view to extend: a grip drag's step for
    // each selected object (the handler may change the offsets), a click, a double click, the
    // pointer over an object (only while OnObjectOver is set), and an object the user selected
    // or deselected with the mouse.
    virtual void DoObjectMoveResize(int32_t hobj, TRSVGripping Grip, int32_t& OffsetX, int32_t& OffsetY);
    virtual void DoObjectClick(int32_t hobj);
    virtual void DoObjectDblClick(int32_t hobj);
    virtual void DoObjectOver(int32_t hobj);
    virtual void DoUserSelectObject(int32_t hobj);
    virtual void DoUserDeselectObject(int32_t hobj);

    // A note a form designer shows over the view; nothing at run time reads it. The setter
    // stores it and repaints.
    bool ShowLegacyWarning() const { return fShowLegacyWarning; }
    void SetShowLegacyWarning(bool Value) {
        fShowLegacyWarning = Value;
        Update();
    }

    // ---- drawing for good ----
    // Draws hobj, each selected object (-9) or every object (-3) into the image for good: with
    // ObjAnchorToLayers each object into the picture of its own layer (image layers only;
    // objects of drawn layers have no pixels to go into), else into the current image. The
    // objects stay; the view is updated and told of the image change.
    void CopyObjectToBack(int32_t hobj, bool Antialias, bool AdaptBitmapPixelFormat);
    void CopyObjectsToBack(bool Antialias, bool AdaptBitmapPixelFormat) {
        CopyObjectToBack(RSV_ALL, Antialias, AdaptBitmapPixelFormat);
    }
    // While locked (count above 0) paints leave out the objects, their grips and rubber bands.
    void ObjLockPaint() { ++fObjLockPaint; }
    void ObjUnLockPaint() { fObjLockPaint = std::max(fObjLockPaint - 1, 0); }
    int32_t ObjLockPaintCount() const { return fObjLockPaint; }

    // ---- the view's hooks ----
    // A new size ends what the mouse was doing (the drag's window points are of the old one).
    void Resized() override;
    // Getting the focus while a text or memo is edited hands it on to the editor.
    void FocusChanged(bool Gained) override;
    void PaintToEx(TRSBitmap& ABitmap, const TRect* UpdRect, bool drawBackground, bool drawGadgets) override;
    // With ObjAnchorToLayers, the objects of each layer are drawn right after that layer.
    void DoAfterPaintLayer(int32_t LayerIndex, TRSBitmap& Dest, const TRect* UpdRect) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    // Escape ends a polyline being entered (or a text edit); one selected extended object
    // hears every key.
    void KeyDown(TVirtualKey& Key, const TShiftState& Shift) override;
    // Scrolling while dragging moves the drag's window points with the image.
    void OffsetMousePositions(int32_t dx, int32_t dy) override;

    // ---- what the store asks of the view ----
    void VectUpdate() override { Update(); }
    void VectChanged() override;
    void VectSelectObject() override;
    void VectCancelInteracts() override { CancelInteracts(); }
    TRSUnits VectMUnit() const override { return fMeasure.MUnit(); }
    TObject* VectParent() override { return this; }
    void VectRepaintObject(int32_t hobj) override;
    void VectAutoSaveUndo() override { ObjAutoSaveUndo(); }
    TPoint VectToWindow(int32_t Layer, const TPoint& P) override { return ToWindow(Layer, P.X, P.Y); }
    TPoint VectToBitmap(int32_t Layer, const TPoint& P) override { return ToBitmap(Layer, P.X, P.Y); }
    // The window places of an object's corners for its grips: a picture drawn at another zoom
    // covers its last pixel whole, so its far grip is the pixel before the place of the pixel
    // after it.
    void VectGripCorners(const TRSVObject& O, TPoint& A, TPoint& B) override;

  private:
    // What the stack editor asks of the view (rsvect_stackhost.cpp).
    class TEditHost;
    static std::unique_ptr<IRSStackEditorHost> NewEditHost(TRastrumVect& View);
    std::unique_ptr<IRSStackEditorHost> fEditHost;
    std::unique_ptr<TRSStackEditor> fEditor;
    std::unique_ptr<TRSBitmap> fGripImage; // with pixels, or none
    std::unique_ptr<TTimer> fMouseStableTimer;
    bool fLeftDown = false; // between a left press and its release
    int32_t fVStable = 0;   // above 0 while a drag draws
    int32_t fObjLockPaint = 0;
    bool fShowLegacyWarning = true;
    TPen fObjGripPen;
    TBrush fObjGripBrush;
    TPen fInsertingPen;
    TFont fMeasureHintFont;
    TBrush fMeasureHintBrush;
    void SetViewUnstable() override;
    void MouseStableTick();
    // The grip picture centred on each point, blended by its alpha channel when it has one.
    void PaintGripImages(TRSBitmap& Dest, const std::vector<TPoint>& Points);
    // The grip look on a canvas, and an object's grips drawn with it (the grip picture's
    // positions collected in ImagePoints instead when there is a picture).
    void SetGripLook(TRSCanvas& C);
    void DrawGripsOf(TRSCanvas& C, int32_t hobj, std::vector<TPoint>& ImagePoints);
    std::unique_ptr<TRSEdit> fTextEdit;
    std::unique_ptr<TRSTextControlWindow> fMemoEdit;
    TNotifyEvent fOnTextEditCursorMoved;
    bool fTextEditOpen = false; // the box or the memo editor stands over fTextEditing
    // The memo editor's keys: Escape ends the edit.
    void MemoEditKeyDown(TVirtualKey& Key, const TShiftState& Shift);
    // The memo editor stands over the memo being edited.
    bool MemoEditorOpen() const;
    int32_t fMaxTextLength = 0;
    bool fDestroying = false;
    // The edit box's keys: Enter ends the edit keeping the text, Escape undoes the box's last
    // change and then ends it; its change grows a self-sizing text.
    void TextEditKeyDown(TVirtualKey& Key, const TShiftState& Shift);
    void TextEditChange();
    // The width a text takes in the edit box's font, on a canvas of the view's.
    int32_t EditTextWidth(const std::string& Text);
    TRSVObjectStore fStore;
    std::vector<std::unique_ptr<TMemoryStream>> fObjUndoList;
    int32_t fObjUndoLimit = 1;
    bool fSavedUndo = false;
    int32_t fUndoTaken = 0;         // > 0 inside an edit that already took its undo point
    bool fVectorialChanged = false; // the objects changed since the mouse went down
    TRSVObjectDrawer fDrawer;
    TRSVMeasure fMeasure;
    TRSMouseInteractVt fMouseInteractVt;
    int32_t fTextEditing = -1;
    TRSVectStroke fStroke;
    int32_t fMovX = 0, fMovY = 0; // last pointer position, window pixels
    bool fVectorialChanging = false;
    bool fShowHint = false;
    int32_t fHintX = 0, fHintY = 0;
    TRect fHintRect{0, 0, 0, 0};
    bool fSelectOnMouseDown_WasSelected = false;
    int32_t fMouseOver = -1;
    double fLastHintValue = 0;

    // Window and bitmap pixels of layer L: through the layer's own mapping when objects are
    // anchored to layers and L is a layer, else through the view's (L -1: the view's).
    TRSLayer* AnchorLayer(int32_t L);
    TPoint ToBitmap(int32_t L, int32_t X, int32_t Y) override;
    TPoint ToWindow(int32_t L, int32_t x, int32_t y) override;
    // The window area of layer L (the image's without anchoring), right and bottom excluded.
    TRect LayerArea(int32_t L);
    TPoint ClampToLayer(int32_t L, int32_t X, int32_t Y) override;
    // The layer under a window point, 0 for none.
    int32_t LayerUnder(int32_t X, int32_t Y);
    // The stack editor with the grip look of the view (ObjGripSize, ObjGripShape).
    TRSStackEditor& GripEditor() override;
    bool Constrained(TShiftState Shift) const override;
    bool KeepAspect(TShiftState Shift, const TRSVObject& O) const override;
    // The object under a window point selected (Shift: added or taken away); a press on an
    // object selected already only notes it (fSelectOnMouseDown_WasSelected) for the click.
    void SelectAtPoint(TShiftState Shift, int32_t X, int32_t Y, bool OnMouseDown) override;
    bool SelectedAtPress() const override { return fSelectOnMouseDown_WasSelected; }
    // The modes as tools (rsvect_tools_p.h, rsvect_tools.cpp): the tool of the one mode set
    // (nullptr for none) takes the presses, moves and releases after the view's own part.
    TRSVectModeTool* fModeTool = nullptr;
    TRSVectStroke& Stroke() override { return fStroke; }
    void MarkChanged() override { fVectorialChanged = true; }
    void SetHintShown(bool Shown) override { fShowHint = Shown; }
    void EditTextOf(int32_t hobj) override;
    // Makes the tools of the bits set, switches each tool on with its bit and finds the mode's.
    void SyncModeTools();
    void FinishPolyline(int32_t hobj);
    // Ends the polyline being entered: closing, selection and the events of a new object.
    void EndEnteringPolyline() override;
    // With the button held, a grip of the first selected line dragged with a constraint keeps
    // its end on the horizontal, vertical or diagonal through the other end.
    void SnapLineGrip(int32_t& X, int32_t& Y);
    void PaintMeasureHint(TRSBitmap& ABitmap);
    // Ends in-place editing of fTextEditing (the editors come with in-place editing; ending
    // raises the change event). The caller resets fTextEditing.
    void EndTextEdit();
    void ExtendedMouseOver(TShiftState Shift, int32_t X, int32_t Y);
    TRSExtendedObject* ExtendedAt(int32_t X, int32_t Y) override;
    TRSVWindowMapping Mapping();
    bool ObjectToLayer(int32_t hobj, TRastrumView& Dest);
    int32_t LayerToObject(TRSLayer& L, bool IncludeImageLayers);
    static int32_t AdoptBitmapCopy(TRastrumVect& Dest, int32_t hDest, TRSBitmap* Source);
    bool PasteImageObject(int32_t OffsetX, int32_t OffsetY);
    // Drops the undo point a mouse action took: the newest own entry, or the newest object
    // entry of the processing component's store.
    void DropAutoUndo();
    // The selection grips, the points of the polyline being edited and the rubber band, drawn
    // over the composed image (the window shows them at the next paint).
    void PaintGadgets(TRSBitmap& ABitmap);
};

// The vector view's object commands as rows of the command registry (rscommands.h),
// "vect.<command>" in the categories "vect.Edit" (undo, cut, copy, paste, delete),
// "vect.Select" (all, none) and "vect.Arrange" (the selected objects brought to the front or
// forward, sent backward or to the back, grouped, ungrouped), captioned with message words,
// run on a vector view. RegisterVectorEditorUnit registers them.
void RegisterVectorCommands();

} // namespace rs
