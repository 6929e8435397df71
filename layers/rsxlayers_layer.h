#pragma once
// TRSLayer: the base of every layer of an image view (image, shape, line, polyline, text,
// angle). It keeps what all kinds share (box in bitmap pixels, rotation, flip, opacity,
// blending, border and fill, shadow and glow, text styling, mask and selection state,
// ruler settings, user data, a cached drawing), tells its owning view of changes, converts
// between coordinate spaces, paints itself into the view's back buffer and answers hit
// tests. The kinds derive from it and draw themselves (DrawLayer, CopyToBitmap).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsedititem.h"
#include "rslayerowner.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxlayers_draw.h"
#include "sysutils.h"

namespace rs {

class TCanvas;
class TFont;
class TRSPDFBuilder;
class TStream;
class TStrings;
class TRSCanvasTextStyling;
class TRSVSoftShadow;

// Coordinate spaces of points given to or read from layers: 0..1000 across the layer's
// box, view client coordinates, pixels of the view's image.
enum class TRSPointBase : uint8_t { rspbRange = 0, rspbClientArea = 1, rspbBitmap = 2 };

// What a layer offers (SupportsFeature).
enum class TRSLayerFeatures : uint8_t {
    rslfBorder,
    rslfFill,
    rslfGradient,
    rslfRotation,
    rslfMoveRotationCenter,
    rslfTextEditing,
    rslfPointEditing,
    rslfShape,
    rslfAspectRatio,
    rslfFont,
};

// Ruler behaviour of a layer (the ordinal is stored in layer records).
enum class TRSRulerMode : uint8_t { rsrmNone = 0, rsrmLabel = 1, rsrmHintOnly = 2 };
inline constexpr int32_t TRSRulerModeCount = 3;

// What RulerValue measures.
enum class TRSRulerAspect : uint8_t { rsrDefault, rsrLength, rsrArea };

// Text changes applied by SetTextProperties.
enum class TRSTextAdjustment : uint8_t {
    rstaSetAlignment,
    rstaSetLayout,
    rstaRemoveFormatting,
    rstaSetFontSize,
    rstaAdjustFontSize,
    rstaPromptForFont,
    rstaToggleStyle,
    rstaPromptForColor,
    rstaPromptForFontSize,
};

// Where the last paint put the layer: destination in view client coordinates, source in
// pixels of the drawn layer bitmap.
struct TRSDrawingInfo {
    int32_t XDst = 0, YDst = 0, WidthDst = 0, HeightDst = 0;
    int32_t XSrc = 0, YSrc = 0, WidthSrc = 0, HeightSrc = 0;
    friend constexpr bool operator==(const TRSDrawingInfo&, const TRSDrawingInfo&) = default;
};

// Sets a flag for the life of the guard and clears it again, also when an exception passes
// (the layer's updating bracket).
class TRSScopedFlag {
  public:
    explicit TRSScopedFlag(bool& Flag) : fFlag(Flag) { fFlag = true; }
    ~TRSScopedFlag() { fFlag = false; }
    TRSScopedFlag(const TRSScopedFlag&) = delete;
    TRSScopedFlag& operator=(const TRSScopedFlag&) = delete;

  private:
    bool& fFlag;
};

// The compression value (TRSLayer::SaveToStream, stored in layer files) that writes an opaque
// layer bitmap as JPEG and any other one as a file of FileType.
inline constexpr int32_t LayerCompressionOpaqueJPEG(int32_t FileType) {
    return FileType + 10000;
}

// Special values of the PosX and PosY setters: align to layer 0 (start, centre, end); the
// values above them up to the largest Integer are ignored.
inline constexpr int32_t LayerPosAlignStart = 2147483636;
inline constexpr int32_t LayerPosAlignCenter = 2147483637;
inline constexpr int32_t LayerPosAlignEnd = 2147483638;

// The version every layer record is written with, and the oldest one read (older layer
// files hold legacy records, LoadFromLegacyStream).
inline constexpr int32_t LayerRecordVersion = 10310;
inline constexpr int32_t LayerRecordOldestVersion = 6400;

// The key commands that belong to one kind of layer.
enum class TRSLayerKeyCommand { InvertAngle, IncreaseCurve, DecreaseCurve };

// A new random GUID (version 4), as every new layer gets one.
TGUID NewLayerGuid();
// A layer's identity in its view: the GUID folded to 64 bits, never 0.
uint64_t LayerGuidIdentity(const TGUID& Guid);

// What the ready-made layer property commands read of a layer beyond the base's own
// properties (TRSLayer::CommandFacts): a kind marks the parts it has and fills them; the
// others keep these values.
struct TRSLayerCommandFacts {
    // A line: its end shapes, its label and its bend.
    bool HasLineEnds = false;
    TRSLineEndShape StartShape = TRSLineEndShape::rsesNone;
    TRSLineEndShape EndShape = TRSLineEndShape::rsesNone;
    TRSLineLabelPos LabelPosition = TRSLineLabelPos::rslpHide;
    std::string LabelText;
    double Curve = 0;
    // A text the commands edit as the layer's text ("Edit Layer Text"): a line's label or a
    // text box's text.
    bool HasEditableText = false;
    // A text box: sized to its text, its formatting, its alignment.
    bool IsTextBox = false;
    bool FormattingEnabled = false;
    bool IsFormatted = false;
    // The alignment of the layer's text (a line's label or a text box), when it has one.
    bool HasTextAlignment = false;
    TRSAlignment TextAlignment = TRSAlignment::rsjLeft;
    // An angle measurement (invert, increase and decrease the angle).
    bool MeasuresAngle = false;
};

// A layer's drawn form in the terms a drawing of separate objects shares with it: what
// TRSLayer::DrawnForm reads of a layer and SetDrawnForm gives it back. A kind marks the parts it
// has and fills them, and takes back the marked parts it has; the rest keep these values.
// Points are pixels of the view's image. What every kind keeps (box, colours, border, fill,
// ruler settings, the font of a text or label, RS_Font) is the base's and not repeated here.
struct TRSLayerDrawnForm {
    // An outline shape filling the box.
    bool HasShape = false;
    TRSShape Shape = TRSShape::rssRectangle;
    // One segment: its ends, the shapes drawn at them and their size.
    bool IsSegment = false;
    TPoint SegmentStart{}, SegmentEnd{};
    TRSLineEndShape StartShape = TRSLineEndShape::rsesNone;
    TRSLineEndShape EndShape = TRSLineEndShape::rsesNone;
    int32_t EndShapeSize = 0;
    // The segment's label: where it shows, its fill (clNone: none) and whether a border of
    // LabelShape is drawn about it (read: it has a width and a colour; given back false, the
    // border's width becomes 0). Its text is Text.
    TRSLineLabelPos LabelPosition = TRSLineLabelPos::rslpHide;
    TColor LabelFill = clNone;
    bool LabelBorder = false;
    TRSShape LabelShape = TRSShape::rssRectangle;
    // A text box: whether its box follows its text.
    bool IsTextBox = false;
    bool AutoSize = false;
    // The text of a text box or of a segment's label, its alignment, and whether a person may
    // not edit it.
    std::string Text;
    TRSAlignment TextAlignment = TRSAlignment::rsjLeft;
    bool ReadOnly = false;
    // A path of points, closed or open. Given back the box follows the points, or with IsArc
    // the path becomes an arc of its box: from ArcStart sweeping ArcSweep, in degrees.
    bool IsPath = false;
    std::vector<TPoint> PathPoints;
    bool PathClosed = false;
    bool IsArc = false;
    double ArcStart = 0, ArcSweep = 0;
    // An angle measure: its three points and the decimals its label shows.
    bool MeasuresAngle = false;
    std::array<TPoint, 3> AnglePoints{};
    int32_t LabelDecimalPlaces = 0;
    friend bool operator==(const TRSLayerDrawnForm&, const TRSLayerDrawnForm&) = default;
};

class IRSInPlaceText;
class TRSLayerRecordIO;
template <class Owner> struct TRSFieldInfo;

// A layer that is a path of points a person adds, inserts, moves and removes one by one (the
// points tool edits it through this, whatever kind it is).
class IRSPointPath {
  public:
    virtual ~IRSPointPath() = default;
    virtual int32_t PointCount() const = 0;
    // The point in Base; (-1, -1) for an index outside the points.
    virtual TPoint GetPoint(int32_t Index, TRSPointBase Base) = 0;
    // Moves one point; with SnapAngles and Index > 0 it snaps around the previous point.
    virtual void SetPoint(int32_t Index, int32_t X, int32_t Y, TRSPointBase PointBase, bool SnapAngles) = 0;
    virtual void AddPoint(int32_t X, int32_t Y, TRSPointBase PointBase, bool SnapAngles) = 0;
    // AfterIndex -1 inserts before the first point; at or past the last index appends.
    virtual void InsertPoint(int32_t AfterIndex, int32_t X, int32_t Y, TRSPointBase PointBase) = 0;
    // An arc of PtCount points bulging by RadiusMult after point AfterIndex.
    virtual void InsertCurvePoints(int32_t AfterIndex, double RadiusMult, int32_t PtCount) = 0;
    virtual void RemovePoint(int32_t Index) = 0;
    virtual void RemovePoint(int32_t FromIndex, int32_t ToIndex) = 0;
    virtual void ClearAllPoints() = 0;
    virtual bool PolylineClosed() const = 0;
    virtual void SetPolylineClosed(bool Value) = 0;
};
// Line breaks in one-line property values: every carriage return and line feed pair is
// "/**/" (the text and rich text of a text layer).
std::string EscapePropLineBreaks(const std::string& S);
std::string UnescapePropLineBreaks(const std::string& S);

class TRSLayer : public TObject, public IRSEditItem {
  public:
    explicit TRSLayer(IRSLayerOwner* Owner);
    ~TRSLayer() override;
    TRSLayer(const TRSLayer&) = delete;
    TRSLayer& operator=(const TRSLayer&) = delete;

    // Values of the common fields every kind starts with (the kinds add their own).
    virtual void SetDefaults();
    void RS_SetOwner(IRSLayerOwner* Owner) { fOwner = Owner; }

    // ---- virtual operations of the kinds ----
    // The layer's drawing (the cache or the shared scratch bitmap; image layers: their
    // bitmap). Not owned by the caller.
    virtual TRSBitmap* GetBitmap();
    // Draws the layer into Dest at Width x Height (below 1: the layer's own size). Mode: 0
    // paint for the view, 1 copy to a bitmap, 2 size the layer to its content, 3 measure only.
    virtual void DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing, bool EnableAlpha,
                           bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) = 0;
    virtual void CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                              bool UseDisplayAR) = 0;
    // Composes the layer into the view's back buffer DstBitmap (rs24RGB).
    virtual void PaintTo(TRSBitmap* DstBitmap, int32_t LyrIdx, TRSBitmap::TRSRenderTable* XLUT,
                         TRSBitmap::TRSRenderTable* YLUT, const TRect* UpdRect, int32_t xDst, int32_t yDst,
                         int32_t dxDst, int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc,
                         int32_t dySrc, bool EnableAlpha, bool SolidBackground, TResampleFilter Filter,
                         TRSAntialiasMode RotationFilter, bool ResizingLayer);
    // Brings pending changes into the points (line, polyline, angle layers).
    virtual void Update() {}
    virtual bool SupportsFeature(TRSLayerFeatures Feature);
    virtual std::string GetDescription();
    // The layer as SVG elements (one line of the document; empty: nothing to write).
    virtual std::string GetAsSVG() { return {}; }
    // Adds the layer to the current page of Dest as vector objects (an image layer: its
    // bitmap), placed as the view's layers fit the page (GetPDFPlacement). False without an
    // owner view. The base raises EAbstractError (rsxlayers_pdf.cpp).
    virtual bool AddToPDF(TRSPDFBuilder& Dest);
    std::string AsSVG() { return GetAsSVG(); }

    // ---- identity and state ----
    TRSLayerKind Kind() const { return fKind; }
    IRSLayerOwner* Owner() const { return fOwner; }
    const TRSDrawingInfo& DrawingInfo() const { return fDrawingInfo; }
    TRSBitmap* Bitmap() { return GetBitmap(); }
    // Whether the layer is a picture of its own (its pixels are what it is), not a drawing.
    virtual bool IsImage() const { return false; }
    // The bitmap of a layer that is a picture (IsImage), else nullptr.
    TRSBitmap* ImageBitmap() { return IsImage() ? Bitmap() : nullptr; }
    // A picture layer shows Bitmap instead of its own bitmap, freeing it with itself when
    // Owned (the old one is the caller's to free or keep); false, nothing changed, for a
    // layer that is no picture. Whether the layer frees its bitmap with itself.
    virtual bool ReplaceImageBitmap(TRSBitmap* Bitmap, bool Owned) { return false; }
    virtual bool OwnsImageBitmap() const { return false; }
    // A picture layer goes back to its bitmap's own size (no notice); the other kinds have no
    // size of their own to return to (IsOriginalSize answers true) and keep their box.
    virtual void RestoreSize() {}
    // A picture layer starts afresh as one colour: its bitmap becomes max(Width, 1) x
    // max(Height, 1) rs24RGB pixels of FillColor at its own size, and a side of at most 1
    // moves the layer to 1 on that axis. False, nothing changed, for a layer that is no picture.
    virtual bool ClearImage(TColor FillColor, int32_t Width, int32_t Height) {
        (void)FillColor, (void)Width, (void)Height;
        return false;
    }
    // Whether the layer is edited by its points (grips on each point, points added and
    // moved by the mouse).
    virtual bool EditsByPoints() const { return false; }
    // Whether a polyline layer can be made of the layer's outline.
    virtual bool ConvertsToPolyline() const { return false; }
    // Whether a double click edits the layer's text in place.
    virtual bool EditsTextInPlace() const { return false; }
    // Sets a line up as the measuring tool's ruler: drawn in Color at Width, bars of BarSize at
    // both ends, the label above it and shrunk to fit. Layers without a line keep their looks.
    virtual void SetUpAsMeasuringLine(TColor Color, int32_t Width, int32_t BarSize) {
        (void)Color, (void)Width, (void)BarSize;
    }
    // What an in-place text editor edits of the layer (a text layer's text, a line layer's
    // label), else nullptr.
    virtual IRSInPlaceText* InPlaceText() { return nullptr; }
    // Whether the grips resize the layer as the segment between its ends: never with a kept
    // ratio, and by the steps the pointer makes.
    virtual bool ResizesAsSegment() const { return false; }
    // Whether the drawn points close into a ring (the side from the last point to the first
    // is one of the layer's lines too).
    virtual bool DrawnPointsClosed() const { return false; }
    // Makes the turn part of the drawn points, so the layer is drawn unturned; false for a
    // kind that keeps its turn.
    virtual bool BakeRotation() { return false; }
    // An angle's arms: where the first arm points and how far the second turns from it, in
    // degrees (the keys RSLP_StartAngle and RSLP_SweepAngle set them); false for a kind
    // without arms.
    virtual bool ArmAngles(double& Start, double& Sweep) {
        (void)Start;
        (void)Sweep;
        return false;
    }
    // Carries out a key command of the kind; false for a kind without that command.
    virtual bool KeyCommand(TRSLayerKeyCommand Command) {
        (void)Command;
        return false;
    }

    // ---- points placed and moved with the pointer (the layer points tool) ----
    // A layer that is one segment gives its ends in bitmap pixels; false for the others.
    virtual bool SegmentEnds(TPoint& Start, TPoint& End) {
        (void)Start, (void)End;
        return false;
    }
    // Bends a segment by a curve value (0: straight).
    virtual void SetSegmentBend(double Curve) { (void)Curve; }
    // The path of points the layer is; nullptr for a kind that is none.
    virtual IRSPointPath* PointPath() { return nullptr; }
    // What the layer property commands read of the kind (see TRSLayerCommandFacts).
    virtual TRSLayerCommandFacts CommandFacts() const { return {}; }
    // The layer's drawn form (see TRSLayerDrawnForm); the base fills the path of a layer that
    // is one (PointPath). SetDrawnForm gives the layer the marked parts of Form it has.
    virtual TRSLayerDrawnForm DrawnForm();
    virtual void SetDrawnForm(const TRSLayerDrawnForm& Form) { (void)Form; }
    // Sizes the layer to what it holds (a text box to its text), only ever larger with
    // EnlargeOnly; nothing for a kind whose box is what it holds.
    virtual void SizeToContent(bool EnlargeOnly) { (void)EnlargeOnly; }
    // The groups of commands the toolbars and menus offer for this layer (those of its kind).
    virtual TRSLayerCommandGroups CommandGroups() const { return LayerKindCommandGroups(Kind()); }
    // How the layer is placed point by point (that of its kind).
    virtual TRSPointPlacing PointPlacing() const { return LayerKindPointPlacing(Kind()); }
    // The ordinal of the shape a shape layer draws; -1 for a kind that draws no shape.
    virtual int32_t ShapeIndex() const { return -1; }
    // One step of placing a new layer's points (client pixels): Start is the first press,
    // Pointer the pointer now, Count the points placed so far (0: the layer starts afresh),
    // which the step brings up to date. True when the layer got a point more. A path places
    // its points through PointPath instead.
    virtual bool PlacePoints(const TDPoint& Start, const TDPoint& Pointer, int32_t& Count, bool SnapAngles) {
        (void)Start, (void)Pointer, (void)Count, (void)SnapAngles;
        return false;
    }
    // Moves point Index to the pointer, given in client and in bitmap pixels (each kind takes
    // the one it keeps its points in).
    virtual void MovePoint(int32_t Index, const TPoint& Client, const TPoint& Bitmap, bool SnapAngles) {
        (void)Index, (void)Client, (void)Bitmap, (void)SnapAngles;
    }
    // The hint while points are placed or moved, with the widest text it takes; false: the
    // kind has none (the pointer's position is shown).
    virtual bool PointsHint(std::string& Text, std::string& MinText) {
        (void)Text, (void)MinText;
        return false;
    }
    // The angle a measuring layer reports (an angle's sweep).
    virtual double MeasuredAngle() { return RulerValue(TRSRulerAspect::rsrDefault); }
    // Whether a layer being created with a kept ratio takes its preferred ratio (else the
    // ratio it is dragged to).
    virtual bool CreatesAtPreferredAspect() const { return false; }
    // Whether a layer being created keeps a ratio when one is asked for; false for the kinds
    // placed end by end (lines and angles), whose box follows the points.
    virtual bool CreatesWithKeptRatio() const { return true; }
    // Styles the layer as the label of a measurement: its text's colour and height, its
    // border shape. Nothing for a kind without text.
    virtual void StyleAsMeasureLabel(TColor Color, int32_t FontHeight, TRSShape Border) {
        (void)Color, (void)FontHeight, (void)Border;
    }
    // A new random GUID (version 4) for every layer made; Assign never copies it.
    const TGUID& Guid() const { return fGuid; }
    void SetGuid(const TGUID& Value);
    int32_t Tag() const { return fTag; }
    void SetTag(int32_t Value);
    // The layer's flag, or (image layers) its bitmap's; writing True drops the cache.
    virtual bool Modified() const;
    virtual void SetModified(bool Value);

    // ---- change notification ----
    // Marks the layer modified and tells the view a layer change is pending; with
    // ResetLayerCache the cached drawing and outline are dropped too. Nothing while the
    // layer is updating itself.
    void LayerChange(bool ResetLayerCache);
    void ClearLayerCache();

    // ---- position and size ----
    int32_t PosX() const;
    void SetPosX(int32_t Value);
    int32_t PosY() const;
    void SetPosY(int32_t Value);
    virtual double PosXD() const { return fPosX; }
    void SetPosXD(double Value) { InternalSetPos(true, false, Value, 0); }
    virtual double PosYD() const { return fPosY; }
    void SetPosYD(double Value) { InternalSetPos(false, true, 0, Value); }
    int32_t Width() const;
    void SetWidth(int32_t Value) { SetWidthD(Value); }
    int32_t Height() const;
    void SetHeight(int32_t Value) { SetHeightD(Value); }
    virtual double WidthD() const { return fResizedWidth; }
    void SetWidthD(double Value) { InternalSetSize(true, false, Value, 0); }
    virtual double HeightD() const { return fResizedHeight; }
    void SetHeightD(double Value) { InternalSetSize(false, true, 0, Value); }
    virtual int32_t OriginalWidth() const { return Width(); }
    virtual int32_t OriginalHeight() const { return Height(); }
    TRect LayerRect() const;
    void SetLayerRect(const TRect& Value);
    void SetBounds(double NewPosX, double NewPosY, double NewWidth, double NewHeight);
    virtual int32_t MinWidth() const { return 2; }
    virtual int32_t MinHeight() const { return 2; }
    virtual bool IsOriginalSize() const { return true; }

    // The box in view client coordinates (recomputed first).
    TRect ClientAreaBox();
    void SetClientAreaBox(const TRect& Value);
    // The box as last computed, without recomputing.
    const TRect& RS_ClientAreaBoxEx() const { return fClientAreaBox; }
    void SetRS_ClientAreaBoxEx(const TRect& Value) { fClientAreaBox = Value; }

    // ---- rotation ----
    // Normalised to 0 <= a < 360.
    virtual double Rotate() const;
    void SetRotate(double Value);
    double RotateCenterX() const { return fRotateCenterX; }
    void SetRotateCenterX(double Value);
    double RotateCenterY() const { return fRotateCenterY; }
    void SetRotateCenterY(double Value);
    virtual double GetUIRotateValue(bool Alternative);
    virtual void SetUIRotateChange(double Change, bool Alternative);
    // After a turn by the grip: a shape, polyline or text layer with its aspect ratio locked
    // takes the box of its unrotated size turned by Rotate (with loResizeOnRotate).
    void ResizeToRotation();
    void RS_SaveUnrotatedSize();
    TFlipDir Flip() const { return fFlip; }
    void SetFlip(TFlipDir Value);

    // ---- aspect ratio ----
    bool AspectRatioLocked() const { return fAspectRatioLocked; }
    void SetAspectRatioLocked(bool Value);
    double OriginalAspectRatio() const { return fOriginalAspectRatio; }
    void SetOriginalAspectRatio(double Value) { fOriginalAspectRatio = Value; }
    virtual double PreferredAspectRatio() { return 0; }
    // The catalogue shape whose outline stands for the layer when it becomes a polyline
    // (a shape layer's shape, a text layer's border shape); false for the other kinds.
    virtual bool GetOutlineShape(TRSShape& Shape) {
        (void)Shape;
        return false;
    }
    virtual void RestoreAspectRatio(bool PreferredOnly);
    virtual void RecordAspectRatio();

    // ---- appearance ----
    bool Scaled() const { return fScaled; }
    void SetScaled(bool Value);
    bool Visible() const { return fVisible; }
    void SetVisible(bool Value);
    bool VisibleBox() const { return fVisibleBox; }
    void SetVisibleBox(bool Value);
    int32_t Transparency() const { return fTransparency; }
    void SetTransparency(int32_t Value);
    double Opacity() const { return fOpacity; }
    void SetOpacity(double Value);
    bool Cropped() const { return fCropped; }
    void SetCropped(bool Value);
    bool Locked() const { return fLocked; }
    void SetLocked(bool Value);
    bool Selectable() const { return fSelectable; }
    void SetSelectable(bool Value);
    TRSRenderOperation Operation() const { return fOperation; }
    void SetOperation(TRSRenderOperation Value);
    bool DrawOuter() const { return fDrawOuter; }
    void SetDrawOuter(bool Value);
    int32_t AlphaEdgeFeathering() const { return fAlphaEdgeFeathering; }
    virtual void SetAlphaEdgeFeathering(int32_t Value);
    virtual TColor BorderColor() const { return fBorderColor; }
    virtual void SetBorderColor(TColor Value);
    virtual int32_t BorderWidth() const { return fBorderWidth; }
    virtual void SetBorderWidth(int32_t Value);
    virtual TColor FillColor() const { return fFillColor; }
    virtual void SetFillColor(TColor Value);
    TColor FillColor2() const { return fFillColor2; }
    void SetFillColor2(TColor Value);
    TRSGDIPlusGradient FillGradient() const { return fFillGradient; }
    void SetFillGradient(TRSGDIPlusGradient Value);
    double FillOpacity() const { return fFillOpacity; }
    void SetFillOpacity(double Value);
    bool AntiAlias() const { return fAntiAlias; }
    void SetAntiAlias(bool Value) { fAntiAlias = Value; }
    TResampleFilter ResampleFilter() const { return fResampleFilter; }
    void SetResampleFilter(TResampleFilter Value) { fResampleFilter = Value; }
    bool UseResampleFilter() const { return fUseResampleFilter; }
    void SetUseResampleFilter(bool Value) { fUseResampleFilter = Value; }
    bool ForceLayerCaching() const { return fForceLayerCaching; }
    void SetForceLayerCaching(bool Value) { fForceLayerCaching = Value; }
    TRSVSoftShadow& SoftShadow() { return *fSoftShadow; }
    TRSVSoftShadow& InnerGlow() { return *fInnerGlow; }
    TRSCanvasTextStyling& RS_TextStyling() { return *fTextStyling; }
    // The layer's font (kinds with text), nullptr for the others.
    TFont* RS_Font() { return fFont.get(); }
    TRSLayerMagnification& Magnify() { return fMagnify; }

    // ---- names and caller data ----
    const std::string& Name() const { return fName; }
    void SetName(const std::string& Value);
    const std::string& Hint() const { return fHint; }
    void SetHint(const std::string& Value);
    const std::string& URL() const { return fURL; }
    void SetURL(const std::string& Value);
    // The caller's block, owned by the layer (nullptr when empty).
    void* UserData() { return fUserData.empty() ? nullptr : fUserData.data(); }
    int32_t UserDataLen() const { return static_cast<int32_t>(fUserData.size()); }
    // Resizes the block (new bytes 0; 0 or less frees it).
    void SetUserDataLen(int32_t Value);
    // Copies Len bytes of Data into the layer's own block.
    void SetUserData(const void* Data, int32_t Len);
    std::string KindStr() const;
    // The point idx of the drawn points in view client coordinates.
    TPoint GetDrawnPoints(int32_t idx);
    int32_t DrawnPointCount() const { return fOwner ? fDrawnPoints.PtCount : 0; }
    std::string GetDefaultName(bool MergeDescription, bool AppendKind);

    // ---- masks, selection, groups, rulers ----
    bool IsMask() const { return fIsMask; }
    void SetIsMask(bool Value);
    bool MaskInverted() const { return fMaskInverted; }
    virtual void SetMaskInverted(bool Value);
    int32_t GetLayerMaskIndex();
    TRSLayer* GetLayerMask();
    // The mask that applies while this layer is painted: GetLayerMask, unless this layer is
    // itself a mask, is turned, or masks are left out of fast drawing at this moment. An
    // empty mask (no size, or a drawing without pixels) masks nothing and gives nullptr.
    TRSLayer* PaintingMask();
    int32_t LayerIndex() const;
    void SetLayerIndex(int32_t Value);
    int32_t GetIndex() const { return LayerIndex(); }
    bool Selected() const;
    void SetSelected(bool Value);
    bool RS_SelectedEx() const { return fSelected; }
    void SetRS_SelectedEx(bool Value) { fSelected = Value; }
    int32_t GroupIndex() const { return fGroupIndex; }
    void SetGroupIndex(int32_t Value);
    int32_t RS_GroupIndexEx() const { return fGroupIndex; }
    void SetRS_GroupIndexEx(int32_t Value) { fGroupIndex = Value; }
    TRSRulerMode RulerMode() const { return fRulerMode; }
    void SetRulerMode(TRSRulerMode Value);
    TRSUnits RulerUnits() const { return fRulerUnits; }
    void SetRulerUnits(TRSUnits Value);
    // Length or area of the layer in RulerUnits at the view's resolution (0 without view).
    virtual double RulerValue(TRSRulerAspect Aspect);
    std::string FormatRulerValue(double Value, bool IsArea);
    virtual std::string RulerHint();
    // Font changes (the kinds with a font; the prompts need a view).
    virtual void SetTextProperties(TRSTextAdjustment Adjust, int32_t Value);
    // Replaces the layer in its view by an image or a polyline layer of the same look.
    void ConvertToImageLayer(double QualityFactor, bool CropAlpha);
    void ConvertToPolylineLayer();
    bool IsRuler() const { return fRulerMode == TRSRulerMode::rsrmLabel; }
    void SetIsRuler(bool Value) { SetRulerMode(Value ? TRSRulerMode::rsrmLabel : TRSRulerMode::rsrmNone); }

    // ---- copying ----
    // Takes Source's properties (see the kinds for their own data). Never copies the user
    // data, the GUID, the tag or the kind; the target's own user data is released.
    virtual void Assign(TRSLayer* Source);
    // Exchanges the properties with OtherLayer of the same kind; raises "Layers must be of
    // same type" otherwise.
    virtual void Swap(TRSLayer* OtherLayer);

    // ---- records ----
    // Writes one layer record at the stream's position and leaves the stream after it: the
    // size-prefixed common part (version LayerRecordVersion), then the kind's tail. MetaOnly
    // leaves an image layer's pixels out. CompressionFormat (image layers) stores the pixels
    // as a zlib-compressed raw bitmap (-1, also 1 and 10001), a raw bitmap (-2) or a file of
    // that file type; above 9997 an opaque bitmap becomes JPEG (3) and any other one format
    // CompressionFormat - 10000. Every bitmap of at least 1 x 1 is stored.
    virtual void SaveToStream(TStream& Stream, bool MetaOnly, int32_t CompressionFormat);
    // Reads one record written for a layer of this kind (versions LayerRecordOldestVersion
    // to LayerRecordVersion) and leaves the stream at its end. Every count and length is
    // checked against the record's size before anything is allocated, and the record is
    // checked whole (an image layer's pixels decoded) before the layer changes: a bad record
    // raises and leaves the layer as it was. Raises ERSException "Unsupported RSN file
    // version. Update software to newer version" (versions 10311 to 50000), "RSN File has
    // been corrupted" (other versions, another kind, a record that does not hold its
    // fields) or "Unexpected version" (angle records below 8005). Clears Modified and
    // tells the owner nothing.
    virtual void LoadFromStream(TStream& Stream);
    // Reads a record of a layer file whose header version HdrVersion is below
    // LayerRecordOldestVersion; FileFormat is the header's compression value (the form of
    // the image data the record points to). Raises "Owner not assigned" without a view.
    void LoadFromLegacyStream(TStream& Stream, int32_t HdrVersion, int32_t FileFormat);
    // The record size, the kind's low byte and the GUID of the record at the stream's
    // position; with Rewind the stream goes back to where it was.
    static void PeekLayerRecordHeader(TStream& Stream, bool Rewind, int32_t& Size, TGUID& Guid,
                                      uint8_t& Kind);
    // The size of the record last written or read.
    int32_t RS_LayerSize() const { return fLayerSize; }

    // ---- the layer as an item of its view's stack ----
    uint64_t StackIdentity() const override { return LayerGuidIdentity(fGuid); }
    bool StackSelected() const override { return Selected(); }
    // A mask masks the layer below it and goes wherever that layer goes.
    bool StackRidesBelow() const override { return IsMask(); }
    // Only a picture may be the background.
    bool StackMayBeBottom() const override { return IsImage(); }
    // The record with raw bitmap pixels; a picture's pixels only WithContent.
    void WriteStackRecord(TStream& Stream, bool WithContent) override;
    void ReadStackRecord(TStream& Stream) override { LoadFromStream(Stream); }

    // ---- the layer as an item of the stack editor ----
    double ItemLeftD() const override { return PosXD(); }
    double ItemTopD() const override { return PosYD(); }
    double ItemWidthD() const override { return WidthD(); }
    double ItemHeightD() const override { return HeightD(); }
    int32_t ItemLeft() const override { return PosX(); }
    int32_t ItemTop() const override { return PosY(); }
    int32_t ItemWidth() const override { return Width(); }
    int32_t ItemHeight() const override { return Height(); }
    void ItemSetBounds(int32_t X, int32_t Y, int32_t W, int32_t H) override { SetBounds(X, Y, W, H); }
    void ItemSetBoundsD(double X, double Y, double W, double H) override { SetBounds(X, Y, W, H); }
    int32_t ItemMinWidth() const override { return MinWidth(); }
    int32_t ItemMinHeight() const override { return MinHeight(); }
    bool ItemAspectLocked() const override { return AspectRatioLocked(); }
    double ItemPreferredAspect() override { return PreferredAspectRatio(); }
    void ItemRecordAspect() override { RecordAspectRatio(); }
    bool ItemResizesAsSegment() const override { return ResizesAsSegment(); }
    bool ItemScaled() const override { return Scaled(); }
    bool ItemLocked() const override { return Locked(); }
    bool ItemVisible() const override { return Visible(); }
    bool ItemEditsPoints() override { return SupportsFeature(TRSLayerFeatures::rslfPointEditing); }
    bool ItemRotatable() override { return SupportsFeature(TRSLayerFeatures::rslfRotation); }
    double ItemRotation() const override { return Rotate(); }
    double ItemUIRotation(bool Alternate) override { return GetUIRotateValue(Alternate); }
    void ItemChangeUIRotation(double Change, bool Alternate) override {
        SetUIRotateChange(Change, Alternate);
    }
    void ItemKeepUnrotatedSize() override { RS_SaveUnrotatedSize(); }
    bool ItemCentreMovable() override { return SupportsFeature(TRSLayerFeatures::rslfMoveRotationCenter); }
    double ItemCentreX() const override { return RotateCenterX(); }
    double ItemCentreY() const override { return RotateCenterY(); }
    void ItemSetCentre(double X, double Y) override {
        SetRotateCenterX(X);
        SetRotateCenterY(Y);
    }
    int32_t ItemOriginalWidth() const override { return OriginalWidth(); }
    int32_t ItemOriginalHeight() const override { return OriginalHeight(); }
    bool ItemDrawnTurned() override { return ImageDrawingIsRotated(); }
    bool ItemTurnedCorners(std::array<TPoint, 4>&) override { return false; }
    TRect ItemClientBox() override { return ClientAreaBox(); }
    bool ItemHitAt(int32_t X, int32_t Y, int32_t Tolerance) override {
        CalcClientAreaBox(true);
        return PointOverLayer(X, Y, true, Tolerance);
    }
    int32_t ItemXScr2Bmp(int32_t X) override { return ConvXScr2Bmp(X); }
    int32_t ItemYScr2Bmp(int32_t Y) override { return ConvYScr2Bmp(Y); }
    int32_t ItemXBmp2Scr(int32_t X) override { return ConvXBmp2Scr(X); }
    int32_t ItemYBmp2Scr(int32_t Y) override { return ConvYBmp2Scr(Y); }
    bool ItemIsRuler() const override { return IsRuler(); }
    std::string ItemRulerHint() override { return RulerHint(); }
    int32_t ItemBorderWidth() const override { return BorderWidth(); }
    bool ItemHasPicture() const override { return IsImage(); }

    // ---- property text ----
    // Clears Props and adds one line "key=value" per property key that applies to the
    // layer. Numbers are written with "." whatever the locale.
    void GetProperties(TStrings& Props);
    // Applies each "key=value" line of Props (the text before the list's name-value
    // separator is the key).
    void SetProperties(TStrings& Props);
    // Applies one key (case ignored, name and value trimmed). A value that cannot be read
    // (a number that is none, a short point list) applies nothing more of that key and
    // gives no notice; numbers are read with "." or ",".
    void SetProperties(const std::string& PropName, const std::string& Value);

    // ---- painting, hit testing, conversions ----
    void CalcClientAreaBox(bool Force);
    void CalcDrawingInfo(int32_t Width, int32_t Height, int32_t& xDst, int32_t& yDst, int32_t& dxDst,
                         int32_t& dyDst, int32_t& xSrc, int32_t& ySrc, int32_t& dxSrc, int32_t& dySrc);
    void CompositeTo(TRSBitmap* DstBitmap, int32_t LyrIdx, TRSBitmap* Image, bool WorkCopy,
                     TRSBitmap::TRSRenderTable* XLUT, TRSBitmap::TRSRenderTable* YLUT, const TRect* UpdRect,
                     int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xSrc, int32_t ySrc,
                     int32_t dxSrc, int32_t dySrc, bool EnableAlpha, bool SolidBackground,
                     TResampleFilter Filter);
    virtual TColor GetEdgeSmoothingColor();
    bool PointOverLayer(int32_t ScrX, int32_t ScrY, bool CanSelectAlpha, int32_t PtTolerance);
    int32_t ConvXScr2Bmp(int32_t x);
    int32_t ConvYScr2Bmp(int32_t y);
    int32_t ConvXBmp2Scr(int32_t x);
    int32_t ConvYBmp2Scr(int32_t y);
    void ConvertPointBase(double& X, double& Y, double Height, double Width, double PosY, double PosX,
                          TRSPointBase FromBase, TRSPointBase ToBase);
    void ConvertPointBase(int32_t& X, int32_t& Y, double Height, double Width, double PosY, double PosX,
                          TRSPointBase FromBase, TRSPointBase ToBase);
    void SnapPointAngle(double& X, double& Y, const TDPoint& Anchor);
    void SnapPointAngle(int32_t& X, int32_t& Y, int32_t BoxWidth, int32_t BoxHeight, const TPoint& Anchor);
    void GetCornerPoints(std::array<TPoint, 4>& Points);
    TSize CalcUnrotatedSize();
    virtual bool ImageDrawingIsRotated() { return false; }
    void DoBeforeDrawLayer(TRSBitmap* Bitmap);
    // The layer rendered at DrawWidth x DrawHeight (with alpha), drawn 1:1 at (0, 0) of Dest.
    void DrawToCanvas(TCanvas& Dest, int32_t DrawWidth, int32_t DrawHeight, bool UseDisplayAR);
    // Lays the layer out without drawing (mode 3 in the scratch bitmap).
    void MeasureLayout();
    // Page placement of the layers in a PDF: scale, page margin and the offsets of the
    // layers' bounding rectangle. Scale 1 for an empty layers rectangle.
    void GetPDFPlacement(double& Scale, int32_t& Margin, int32_t& OffsetX, int32_t& OffsetY);

  protected:
    // The common part of a record; the reader returns the record's version.
    void SaveCommonToStream(TStream& Stream);
    int32_t LoadCommonFromStream(TStream& Stream);
    // The field tables (records and property keys) reach the fields of every kind.
    friend struct TRSLayerFields;
    // The kind's own field table: its record tail in stored order and its property keys
    // (rsxlayers_fields_p.h). The common fields are TRSLayerFields::Base().
    virtual std::span<const TRSFieldInfo<TRSLayer>> FieldTable() const { return {}; }

    // The position a PosX/PosY value gives on one axis (special values align to layer 0).
    bool ResolvePos(int32_t Value, bool Horz, int32_t& Pos) const;
    // The common part of Assign (no notice; the caller brackets it with fUpdating).
    void AssignCommon(TRSLayer* Source);
    // Kind-specific parts of Assign and Swap (the base has already done the common part).
    virtual void AssignKindData(TRSLayer* Source) { (void)Source; }
    virtual void SwapKindData(TRSLayer* OtherLayer) { (void)OtherLayer; }
    void InternalSetPos(bool SetX, bool SetY, double X, double Y);
    void InternalSetSize(bool SetW, bool SetH, double W, double H);
    // Fits a box of BoxW x BoxH into the layer's box, centred (aspect-ratio restore).
    void FitBoxToRatio(double BoxW, double BoxH);
    // What a kind does when the base moves, resizes or turns it (line, polyline and angle
    // layers carry their points along). KindMoved runs after the position fields took the
    // new values and only when the rounded move (dx, dy) is not zero, before the notice.
    // KindResizing may change the asked size before it is stored; KindResized runs after
    // the size fields were stored, when the rounded change is not zero, before the notice.
    // KindRotated runs after a new rotation was stored and noticed.
    virtual void KindMoved(bool SetX, bool SetY, double X, double Y, int64_t dx, int64_t dy) {
        (void)SetX, (void)SetY, (void)X, (void)Y, (void)dx, (void)dy;
    }
    virtual void KindResizing(bool SetW, bool SetH, double& W, double& H) {
        (void)SetW, (void)SetH, (void)W, (void)H;
    }
    virtual void KindResized(bool SetW, bool SetH, double W, double H) {
        (void)SetW, (void)SetH, (void)W, (void)H;
    }
    virtual void KindRotated(double Value) { (void)Value; }
    // Runs after a new RulerMode was stored, before the notice.
    virtual void KindRulerModeChanged() {}
    // Appends what GetDefaultName merges into a name (": " and a description of the
    // layer's content); false when the kind has nothing to add.
    virtual bool KindNameDescription(std::string& Name) {
        (void)Name;
        return false;
    }
    // The corners the hit test uses for a rotated drawing (view client coordinates).
    virtual void GetRotatedClientPoints(std::array<TPoint, 4>& Points) { Points = {}; }
    // The angle GetCornerPoints turns the corners by (text layers: their border's).
    virtual double GetCornerAngle() { return Rotate(); }
    // Makes changes of the layer's font and size changes of its text styling call Relayout,
    // except while the layer is updating itself (kinds whose layout follows the label).
    void HookTextRelayout(const std::function<void()>& Relayout);
    // Assigns Value to the layer's font or text styling as the layer's own update (the change
    // hooks stay quiet), then calls Changed once; nothing when Value is the layer's own.
    void AssignTextFont(const TFont& Value, const std::function<void()>& Changed);
    void AssignTextStyling(const TRSCanvasTextStyling& Value, const std::function<void()>& Changed);
    // Area or perimeter (by Aspect; the default is the area) of the box (0, 0, Width,
    // Height) in RulerUnits at the view's resolution, as an ellipse or a rectangle.
    double BoxRulerValue(TRSRulerAspect Aspect, bool Ellipse);
    // The view's resolution times its measuring scale, per axis (0 without view).
    void MeasureDpi(double& DpiX, double& DpiY);
    // Whether the layer is used with a cache at LyrIdx.
    bool UseCacheAt(int32_t LyrIdx) const;

    TRSLayerKind fKind = TRSLayerKind::rslkImage;
    IRSLayerOwner* fOwner = nullptr;
    TGUID fGuid;
    bool fUpdating = false;
    bool fModified = false;
    double fPosX = 0, fPosY = 0;
    double fResizedWidth = 0, fResizedHeight = 0;
    double fRotate = 0;
    double fRotateCenterX = 0.5, fRotateCenterY = 0.5;
    TFlipDir fFlip = TFlipDir::fdNone;
    bool fAntiAlias = true;
    bool fAspectRatioLocked = false;
    double fOriginalAspectRatio = 0;
    TSize fUnrotatedSize{};
    bool fScaled = true;
    int32_t fGroupIndex = 0;
    TColor fBorderColor = clNone;
    int32_t fBorderWidth = 1;
    TColor fFillColor = clNone;
    TColor fFillColor2 = clNone;
    TRSGDIPlusGradient fFillGradient = TRSGDIPlusGradient::gpgVertical;
    double fFillOpacity = 1.0;
    int32_t fLayerSize = 0;
    std::string fName, fHint, fURL;
    bool fDrawOuter = false;
    int32_t fTag = 0;
    bool fVisible = true, fVisibleBox = true;
    int32_t fTransparency = 255;
    double fOpacity = 1.0;
    int32_t fAlphaEdgeFeathering = 0;
    bool fCropped = false;
    bool fLocked = false;
    bool fSelectable = true;
    TRSRenderOperation fOperation = TRSRenderOperation::rslNormal;
    std::vector<uint8_t> fUserData;
    bool fIsMask = false, fMaskInverted = false;
    TRSRulerMode fRulerMode = TRSRulerMode::rsrmNone;
    TRSUnits fRulerUnits = TRSUnits::rsuPixels;
    TRSDrawingInfo fDrawingInfo;
    TRect fClientAreaBox{};
    TDPointArrayRec fCachedShapePoints, fDrawnPoints;
    TResampleFilter fResampleFilter = TResampleFilter::rfFastLinear;
    bool fUseResampleFilter = false;
    bool fSelected = false;
    std::unique_ptr<TRSBitmap> fCachedLayerBitmap;
    bool fLayerCacheValid = false, fLayerCacheFastDrawn = false;
    bool fForceLayerCaching = false;
    std::unique_ptr<TRSCanvasTextStyling> fTextStyling;
    std::unique_ptr<TFont> fFont;
    std::unique_ptr<TRSVSoftShadow> fSoftShadow;
    std::unique_ptr<TRSVSoftShadow> fInnerGlow;
    TRSLayerMagnification fMagnify;
    // The record stream the field tables are writing or reading (null outside a record).
    TRSLayerRecordIO* fRecordIO = nullptr;

  public:
    // Cached mask bitmap the view keeps for this layer (owned).
    std::unique_ptr<TRSBitmap> RS_CachedLayerMask;
};

// The alpha-blend soft crop of a paint: what of a layer lies outside the background image
// (layer 0's bitmap, Width x Height) shows with at most alpha Value.
struct TRSLayerSoftCrop {
    int32_t Value = 60;
    int32_t Width = 0, Height = 0;
};

// Shows a layer through its mask layer for one paint. The guard sets the layer's
// force-caching flag, sets its drawing's alpha channel aside and puts in its place the
// lesser of that alpha (255 without one) and the mask value at each pixel (0 outside the
// mask's drawing). Mask columns follow the layers' boxes: alpha column i of a drawing B
// wide takes mask column Round((PosX + i x Width / B - mask PosX) x mask drawing width /
// mask Width), rows alike. With a soft crop the mask value of a column whose place, mask
// PosX + Round(mask column x mask Width / mask drawing width), lies below 0 or beyond the
// background's width is the soft crop's value, and so is every value of a row beyond the
// background's height (a place equal to the width or height counts as inside); without a
// mask layer the soft crop masks with an opaque mask of the layer's own drawing and box.
// The applied alpha is kept in the layer's RS_CachedLayerMask and reused while it has the
// drawing's size (the view drops it at Update). On leaving, also through an exception, the
// drawing gets its own alpha channel back (none when it had none), its modified flag and
// change event stay as they were, and the flag is restored. Without mask and soft crop
// nothing happens.
class TRSLayerMaskPass {
  public:
    TRSLayerMaskPass(TRSLayer& Layer, TRSLayer* Mask, const TRSLayerSoftCrop* SoftCrop = nullptr);
    ~TRSLayerMaskPass();
    TRSLayerMaskPass(const TRSLayerMaskPass&) = delete;
    TRSLayerMaskPass& operator=(const TRSLayerMaskPass&) = delete;
    bool Active() const { return fDrawing != nullptr; }

  private:
    TRSLayer& fLayer;
    TRSBitmap* fDrawing = nullptr;
    std::unique_ptr<TRSBitmap> fOwnAlpha;
    TNotifyEvent fOnChanged;
    bool fModified = false;
    bool fForceCaching = false;
};

// Soft crop of a composed picture outside Inside (the background's drawn rectangle): the
// grid turns every pixel outside whose x + y is even grey (128, 128, 128), the right and
// bottom edges of Inside counting as inside; the brightening adds Value to each channel of
// every pixel outside (clamped to 0..255), the right and bottom edges counting as outside.
void SoftCropGrid(TRSBitmap& Dest, const TRect& Inside);
void SoftCropAdd(TRSBitmap& Dest, const TRect& Inside, int32_t Value);

// True when the two ratios differ after Round(ratio x 50).
bool AspectRatiosDiffer(double A, double B);

// The layer effects that belong to the processing library, which fills these hooks when it
// starts (the layers sit below it). While a hook is unset its effect is left out.
struct TRSLayerEffectHooks {
    // Tints the image along the inside edges of its alpha channel.
    std::function<void(TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, TColor Color, double Radius)>
        InnerShadow;
    // A drop shadow from the alpha channel; with AdaptSize the image grows to hold it.
    std::function<void(TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, int32_t BGAlphaThreshold,
                       TColor Color, bool AdaptSize, int32_t Intensity, double Radius)>
        SoftShadow;
};
void SetLayerEffectHooks(TRSLayerEffectHooks Hooks);
const TRSLayerEffectHooks& LayerEffectHooks();

} // namespace rs
