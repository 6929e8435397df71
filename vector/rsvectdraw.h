#pragma once
// Drawing the vector objects of a store into bitmaps: the coordinate mapping, the pen and
// brush set-up, the scratch path for objects that need transparency, a blend operation, a
// soft shadow, a highlighter or a target with alpha, the drawing events, and each kind's
// shape (lines with arrowheads, boxes, highlighter boxes, ellipses, arcs, pictures,
// polylines, extended objects); texts, labels, rulers and angles by the text drawing
// (rsvecttext.cpp, rsvectangle.cpp).
#include "graphics_types.h"
#include "rsdefs.h"
#include "rsvectobjects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace rs {

class TRSBitmap;
class TRSCanvas;
class TRSTextControl;

// The arrowhead of a line end E coming from O (window or bitmap pixels): three points, the
// apex first. Nothing (false) for rssNone. aw is the base width, ah the length.
bool CalcArrowHead(TPoint O, TPoint E, TRSVArrowShape Shape, int32_t aw, int32_t ah, TPoint (&Head)[3]);

// The arc of the ellipse inscribed in the corners R (inclusive) from the ray through From to
// the ray through To, counter-clockwise on the screen (the window system's rule: the end
// points only give directions from the centre), as points along it. The same rays give a
// whole ellipse.
TRSDPointArray RadialArcPoints(const TRect& R, TPoint From, TPoint To);

// (Sender, hobj, destination, destination canvas (may be null), mapped corners, alpha pass,
// handled).
using TRSDrawObjectEvent =
    std::function<void(TObject* Sender, int32_t hobj, TRSBitmap& Destination, TRSCanvas* DestCanvas,
                       const TRect& DestRect, bool DrawingAlpha, bool& Handled)>;

// Where a view puts the objects of a layer: bitmap pixels of the layer to window pixels.
// Without a mapper the objects are drawn in bitmap pixels.
struct TRSVWindowMapping {
    // Window position of bitmap point (x, y) of layer Layer (the view's mapping when the
    // objects are not anchored to layers or the layer does not exist).
    std::function<TPoint(int32_t Layer, int32_t x, int32_t y)> ToWindow;
    // The window area of a layer (objects outside it are not drawn).
    std::function<TRect(int32_t Layer)> WindowArea;
    double Zoom = 100.0; // per cent
};

// The face name of a font record.
std::string LogFontFaceName(const TLogFontW& Rec);
// The record's face and styles at Height (the class library's meaning), in Color, as the
// canvas font.
void SelectObjectFont(TRSCanvas& C, const TLogFontW& Rec, int32_t Height, TColor Color);
// A formatted text control takes a memo record's look: margins, default font and brush,
// alignment, fill, border and line settings, at zoom factor Zoom (its text stays).
void SetMemoControlLook(TRSTextControl& T, const TRSVObject& O, double Zoom, bool AlphaPass);

class TRSVObjectDrawer {
  public:
    explicit TRSVObjectDrawer(TRSVObjectStore& Store);
    ~TRSVObjectDrawer();
    TRSVObjectDrawer(const TRSVObjectDrawer&) = delete;
    TRSVObjectDrawer& operator=(const TRSVObjectDrawer&) = delete;

    // ---- settings (the view's properties) ----
    bool AllObjectsHidden = false;
    bool ObjAntialias = true;
    bool ObjGraphicRender = false;
    bool ObjAnchorToLayers = false;
    bool ZoomObjectsWidth = true; // pen widths follow the zoom (and the supersampling)
    // While the mouse drags: no antialiasing, no scratch path.
    bool FastDrawing = false;
    bool ObjEnableFastDrawing = true;
    // The view is not stable (pictures stretch without resampling).
    bool ViewUnstable = false;
    // Angles: decimals of the value; a reflex angle shown as its smaller one.
    int32_t FloatDigits = 2;
    bool ObjAngleShowSmall = false;
    // Rulers: the length between two bitmap points in a unit (the view's measure; without
    // it pixels), the view's presentation of a measured value, and dimension texts kept
    // from reading upside down.
    std::function<double(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSUnits Unit)> MeasureLength;
    std::function<void(std::string& Text, double Value)> PresentMeasure;
    bool ObjRulerQuoteHorizon = true;
    // The text edited in place (drawn as a frame only), -1 none.
    int32_t EditingObject = -1;
    TResampleFilter BitmapResampleFilter = TResampleFilter::rfNone;
    TRSDrawObjectEvent OnBeforeDrawObject;
    TRSDrawObjectEvent OnAfterDrawObject;
    TObject* Sender = nullptr;

    // ---- figures ----
    // Objects drawn by the last pass.
    int32_t ObjDrawed() const { return fObjDrawed; }
    // Objects that went through the scratch bitmap since creation (path A or B).
    int64_t ScratchDraws() const { return fScratchDraws; }

    // Draws every object (hobj -3) or one, bottom first, onto Target (rs24RGB, with or
    // without alpha channel; another format is drawn through a 24-bit copy). LayerFilter -1:
    // no filter (with anchoring, each object's own layer). With Mapping the objects are
    // mapped to window pixels, else drawn in bitmap pixels.
    void DrawObjects(TRSBitmap& Target, bool UseROI, int32_t LayerFilter, int32_t hobj, bool Antialias,
                     const TRSVWindowMapping* Mapping = nullptr);
    // DrawToBitmap: graphic render while antialiasing and not dragging, a target converted
    // to rs24RGB with AdaptBitmapPixelFormat, an empty target allocated at right + 1 by
    // bottom + 1 of the store's ObjectsExtents, then DrawObjects in bitmap pixels.
    void DrawToBitmap(TRSBitmap& Target, bool Antialias, bool AdaptBitmapPixelFormat, int32_t LayerFilter,
                      int32_t hobj);
    void DrawObjectsToBitmap(TRSBitmap& Target, bool Antialias, bool AdaptBitmapPixelFormat) {
        DrawToBitmap(Target, Antialias, AdaptBitmapPixelFormat, -1, RSV_ALL);
    }
    void DrawOneObjectToBitmap(int32_t hobj, TRSBitmap& Target, bool Antialias, bool AdaptBitmapPixelFormat) {
        DrawToBitmap(Target, Antialias, AdaptBitmapPixelFormat, -1, hobj);
    }
    // False when all objects are hidden or the object lacks rsvsVisible; with a mapping,
    // also when its window box misses its layer's window area.
    bool ObjIsVisible(int32_t hobj, const TRSVWindowMapping* Mapping = nullptr) const;
    // A ruler record drawn between two target points on a canvas (the ruler being placed),
    // at zoom factor Zoom (1 = 100 %).
    void DrawRulerBetween(TRSCanvas& C, TRSVObject& O, TPoint A, TPoint B, double Zoom);
    // The value an angle shows: its degrees (the smaller side with ObjAngleShowSmall) with
    // FloatDigits decimals and the degree sign.
    std::string AngleLabel(const TRSVObject& O) const;
    // The box an object covers in its bitmap pixels: its ordered corners, grown for texts,
    // rulers, angles and line labels by what their drawing at zoom 1 reaches (memos and the
    // other kinds: the corners).
    TRect GetObjDrawnBounds(int32_t hobj);
    // A memo's text as the text control lays it out in its box at zoom 1, one line per line
    // feed (empty for other kinds).
    std::u16string GetMemoFormattedString(int32_t hobj);

  private:
    struct TPass;
    TRSVObjectStore& fStore;
    std::unique_ptr<TRSBitmap> fCacheBitmap; // the scratch picture, kept between draws
    std::unique_ptr<TRSBitmap> fCacheAlpha;  // the coverage of the alpha pass
    std::unique_ptr<TRSCanvas> fShared;      // the canvas over the whole target, kept for a row
    TRSBitmap* fSharedTarget = nullptr;
    bool fSharedAA = false;
    int32_t fObjDrawed = 0;
    int64_t fScratchDraws = 0;

    bool Fast() const { return FastDrawing && ObjEnableFastDrawing; }
    bool NeedsScratch(const TRSVObject& O, const TRSBitmap& Target) const;
    // Draws one object (normal or alpha pass); true when it passed the visibility test.
    bool DrawObject(int32_t hobj, TRSVObject& O, TRSBitmap& Target, const TPass& P);
    void DrawKind(int32_t hobj, TRSVObject& O, TRSBitmap& Target, TRSCanvas* C, const TPass& P,
                  const TRect& R, int32_t w);
    // An angle's arms, arc and value; W: its points in target pixels.
    void DrawAngle(TRSVObject& O, TRSCanvas& C, const TPoint (&W)[3], double zy, int32_t w);
    // A text without curve points: R its corners in target pixels.
    void DrawStraightText(int32_t hobj, TRSVObject& O, TRSCanvas& C, const TRect& R, double zx, double zy);
    // A text along its curve (fractions of its box R in target pixels), each character's
    // baseline centre on the curve, turned with it; Measure: only the covered area grows.
    void DrawCurvedText(int32_t hobj, TRSVObject& O, TRSCanvas& C, const TRect& R, double zy, bool Measure);
    // A memo laid out by the text control over its box (its record stays as it is).
    void DrawMemo(int32_t hobj, TRSVObject& O, TRSCanvas& C, const TRect& R, double zy, bool AlphaPass);
    // A ruler: a scale with ticks or a dimension line with its length.
    void DrawRuler(TRSVObject& O, TRSCanvas& C, const TRect& R, double zx, double zy, int32_t w);
    // The label of a labelled line at its start or end.
    void DrawLineLabel(TRSVObject& O, TRSCanvas& C, const TRect& R, double zx, double zy);
    void DrawBitmapObject(int32_t hobj, TRSVObject& O, TRSBitmap& Target, TRect Box, int32_t w, bool Alpha);
    // The picture under a memo with MemoHasBitmap, drawn as a picture object in its box; in
    // the alpha pass its box is covered.
    void DrawMemoPicture(int32_t hobj, TRSVObject& O, TRSBitmap& Target, const TPass& P, const TRect& Box,
                         int32_t w);
    // The scratch path; ss: the supersampling factor of the graphic render (1 otherwise).
    void DrawThroughScratch(int32_t hobj, TRSVObject& O, TRSBitmap& Target, const TPass& P, int32_t ss);
    void PrepareScratch(const TRSBitmap& Target, int32_t ss);
    // Ends the shared canvas, so that its drawing reaches the pixels.
    void FlushCanvas();
    // A polyline's points in target pixels, and target pixels back at the pass's scale.
    std::vector<TPoint> MappedPolyline(int32_t hobj, const TRSVObject& O, const TPass& P) const;
    static std::vector<TPoint> Unsampled(std::vector<TPoint> Pts, int32_t f);
};

} // namespace rs
