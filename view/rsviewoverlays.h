#pragma once
// What the image view draws over the image (TRSViewOverlays): the grid (pixel grid into the
// composed image; guide lines, ruler guides or snap points in the window) with its
// highlighted pixel, the zone (brush) cursor, the rubber band of a polygon being drawn, a
// navigator's frame and outer darkening, and the soft crop settings the composition reads.
// Its settings are values with setters where setting repaints.
//
// It asks its host (IRSViewOverlaysHost: the image view) for the zoom, the client and image
// rectangles, the layers the grid follows, the rulers' guide lines, and to draw what only
// the view knows (the application's canvas event, the tools' marks, the hint).
#include <cstdint>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsview.h"
#include "rsviewrulers.h"
#include "rsviewtypes.h"
#include "uitypes.h"

namespace rs {

class TBitmap;
class TCanvas;
class TRSBitmap;
class TRSLayer;

class IRSViewOverlaysHost {
  public:
    virtual ~IRSViewOverlaysHost() = default;
    virtual double OverlaysZoom(bool Vertical) const = 0;
    // The client the view paints, and the drawn image in it (offset and extent).
    virtual TSize OverlaysClient() const = 0;
    virtual TRect OverlaysImage() const = 0;
    // The client pixels the rulers take (Left, Top, Right, Bottom).
    virtual TRect OverlaysRulerArea() const = 0;
    // Rulers are shown; their guide lines along one ruler (client pixels).
    virtual bool OverlaysRulersShown() const = 0;
    virtual std::vector<int32_t> OverlaysRulerGuides(TRulerDir Dir) const = 0;
    // The layers: how many, the current one's index, one of them.
    virtual int32_t OverlaysLayerCount() const = 0;
    virtual int32_t OverlaysCurrentIndex() const = 0;
    virtual TRSLayer* OverlaysLayer(int32_t Index) const = 0;
    virtual TRSLayer* OverlaysCurrentLayer() const = 0;
    // The layers' rectangle is larger than a pixel.
    virtual bool OverlaysHasExtent() const = 0;
    // The grid of snap points the layers snap to (client pixels; below 5 none).
    virtual int32_t OverlaysSnapDistance() const = 0;
    virtual void OverlaysSetSnapDistance(int32_t Value) = 0;
    // On a navigator: it is one, it darkens outside its frame, and the frame (bitmap pixels;
    // empty for none) in the frame's colour.
    virtual bool OverlaysIsNavigator() const = 0;
    virtual bool OverlaysMarkOuter() const = 0;
    virtual TRect OverlaysNavigatorFrame() const = 0;
    virtual TColor OverlaysFrameColor() const = 0;
    // What only the view draws: the application's canvas event (and whether it has one), the
    // tools' marks, the interaction hint (and whether one shows).
    virtual bool OverlaysHasCanvasEvent() const = 0;
    virtual void OverlaysCanvasEvent(TCanvas& Canvas) = 0;
    virtual void OverlaysToolsPaint(TCanvas& Canvas, const TRect& Rect) = 0;
    virtual void OverlaysPaintHint(TCanvas& Canvas, const std::string& Text, const TPoint& Pos,
                                   const std::string& MinText, bool Centered) = 0;
    // The application's say on a hint a tool asks for (Op: what the tool does): it may
    // change the text and the place.
    virtual void OverlaysHintAsked(int32_t Op, TPoint& Pos, std::string& Text) = 0;
    // The view laid out again (for the reason given, with a reason).
    virtual void OverlaysUpdate() = 0;
    virtual void OverlaysUpdateFor(TRSUpdateReason Reason) = 0;
    virtual void OverlaysRepaint() = 0;
    virtual void OverlaysRepaintRect(const TRect& Rect) = 0;
};

class TRSViewOverlays {
  public:
    explicit TRSViewOverlays(IRSViewOverlaysHost& Host) : fHost(Host) {}
    TRSViewOverlays(const TRSViewOverlays&) = delete;
    TRSViewOverlays& operator=(const TRSViewOverlays&) = delete;

    // ---- the grid ----
    TRSGridKind GridKind() const { return fGridKind; }
    void SetGridKind(TRSGridKind Value);
    // Off: no grid; on: the pixel grid unless a kind is set already.
    void SetGridShown(bool Value);
    // rsdgAuto resolved: the pixel grid from the global zoom threshold on, else ruler guides
    // where rulers show, else guide lines.
    TRSGridKind GridKindInEffect() const;
    int32_t GridLayer() const { return fGridLayer; }
    void SetGridLayer(int32_t Value);
    TPoint HighlightedPixel() const { return fHighlightedPixel; }
    void SetHighlightedPixel(const TPoint& Value);
    TColor HighlightedPixelColor() const { return fHighlightedPixelColor; }
    void SetHighlightedPixelColor(TColor Value);
    void SetSnapDistance(int32_t Value);

    // ---- the zone cursor ----
    TRSCursorShape ZoneCursor() const { return fZoneCursor; }
    void SetZoneCursor(TRSCursorShape Value);
    // The width when square, else height + width x 10000 (written the same way).
    int32_t ZoneCursorSizeCode() const;
    void SetZoneCursorSizeCode(int32_t Value);
    TSize ZoneCursorSize() const { return fZoneCursorSize; }
    // The cursor a tool shows for now (rscsDefault or no width: the set one).
    void SetCurrentZoneCursor(TRSCursorShape Value, int32_t Width, int32_t Height);
    TRSCursorShape CurrentZoneCursor() const { return fCurrZoneCursor; }
    TSize CurrentZoneCursorSize() const { return fCurrZoneCursorSize; }
    TPoint ZoneCursorPos() const { return fZoneCursorPos; }
    void SetZoneCursorPos(const TPoint& ClientPos);
    TRect ZoneCursorClientRect(const TPoint& ClientPos) const;
    TRect LastZoneCursorRect() const { return fLastZoneCursorRect; }
    // The pointer left the window: the cursor is painted away.
    void HideZoneCursor();
    // A zone cursor outline centred on CenterPt and the rectangle it covers (empty for
    // rscsDefault or a centre outside the client).
    TRect PaintZoneCursor(TCanvas& Canvas, TRSCursorShape Shape, const TPoint& CenterPt, int32_t SizeX,
                          int32_t SizeY, bool DrawCrossHair) const;

    // ---- the rubber band ----
    void SetPolygonRubberBand(bool Active, const TPoint& LastPoint, const TPoint& MousePos);

    // ---- the interaction hint: a tool's text near the pointer, drawn last ----
    const std::string& Hint() const { return fHint; }
    const std::string& HintMinText() const { return fHintMinText; }
    TPoint HintPos() const { return fHintPos; }
    bool HintCentered() const { return fHintCentered; }
    bool HintShown() const { return HintsEnabled && !fHint.empty(); }
    // MinText: the text whose width the box keeps at least (so it does not jitter).
    void SetHint(const std::string& Text, const TPoint& Pos, const std::string& MinText, bool Centered);
    // The application sees the hint first; where it changed a text, the box keeps the
    // changed text's width.
    void AskHint(int32_t Op, const std::string& Text, const TPoint& Pos, std::string MinText, bool Centered);
    bool HintsEnabled = true;

    // ---- soft crop ----
    TRSSoftCropMode SoftCrop() const { return fSoftCrop; }
    void SetSoftCrop(TRSSoftCropMode Value);
    int32_t SoftCropValue() const { return fSoftCropValue; }
    void SetSoftCropValue(int32_t Value);

    // ---- painting ----
    // Into the composed image: the pixel grid with the highlighted pixel.
    void PaintPixelGrid(TRSBitmap& Bitmap);
    // In the window, over the front buffer within Rect.
    bool HasWindowOverlays() const;
    void PaintWindowOverlays(TBitmap& Front, const TRect& Rect);

  private:
    void MarkNavigatorOuter(TBitmap& Front, const TRect& Rect) const;

    IRSViewOverlaysHost& fHost;
    TRSGridKind fGridKind = TRSGridKind::rsdgNone;
    int32_t fGridLayer = -1;
    TPoint fHighlightedPixel{-1, -1};
    TColor fHighlightedPixelColor = clRed;
    TRSCursorShape fZoneCursor = TRSCursorShape::rscsDefault;
    TSize fZoneCursorSize{50, 50};
    TRSCursorShape fCurrZoneCursor = TRSCursorShape::rscsDefault;
    TSize fCurrZoneCursorSize{50, 50};
    TPoint fZoneCursorPos{-1, -1};
    TRect fLastZoneCursorRect{0, 0, 0, 0};
    bool fRubberBand = false;
    TPoint fRubberBandPoint{0, 0}, fRubberBandMouse{0, 0};
    std::string fHint, fHintMinText;
    TPoint fHintPos{0, 0};
    bool fHintCentered = false;
    TRSSoftCropMode fSoftCrop = TRSSoftCropMode::rssfNone;
    int32_t fSoftCropValue = 60;
};

} // namespace rs
