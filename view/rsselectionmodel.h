#pragma once
// The image view's selection model (TRSSelectionModel): one selection over the image bitmap,
// held twice: the mask (the truth for every consumer; as large as the bitmap, 1 or 8 bits per
// pixel) and the polygon list (bitmap coordinates, for the outline and the grips), with
// whether anything is selected, the strength new shapes get, and the stack of saved
// selections. Its operations change only these; the view repaints, updates and tells after
// calling them. It needs nothing of the view: coordinates given to it are bitmap pixels.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsselectiontypes.h"

namespace rs {

class TMemoryStream;
class TRSMask;
class TRSVectorizedSelection;

class TRSSelectionModel {
  public:
    TRSSelectionModel();
    ~TRSSelectionModel();
    TRSSelectionModel(const TRSSelectionModel&) = delete;
    TRSSelectionModel& operator=(const TRSSelectionModel&) = delete;

    TRSMask& Mask() { return *fMask; }
    const TRSMask& Mask() const { return *fMask; }
    TRSVectorizedSelection& Outline() { return *fOutline; }
    const TRSVectorizedSelection& Outline() const { return *fOutline; }
    bool Selected() const { return fSelected; }
    void SetSelected(bool Value) { fSelected = Value; }

    // 1 or 8 bits per pixel (anything else is ignored); converts the mask and sets the
    // strength to 1 or 255. True when the depth changed.
    int32_t MaskDepth() const { return fMaskDepth; }
    bool SetMaskDepth(int32_t Value);
    // A mask of Depth bits is about to replace the mask: the depth and the strength follow
    // it, nothing is converted.
    void TakeDepth(int32_t Depth) {
        fMaskDepth = Depth;
        fIntensity = Depth == 1 ? 1 : 255;
    }
    // The strength new shapes get, 1..255 (clamped). An 8-bit selection takes the new
    // strength in every selected pixel and polygon: true when it did.
    int32_t Intensity() const { return fIntensity; }
    bool SetIntensity(int32_t Value);

    // The mask brought to a bitmap of W x H (its pixels kept where they fit; an empty one
    // allocated anew) and the polygons clamped to it.
    void FitTo(int32_t W, int32_t H);
    // Begins a shape with Op: replace clears list and mask, subtract draws with value 0.
    void BeginShape(TRSSelOp Op);
    // Prepares the mask for an operation that writes it directly and returns the value to
    // write: replace clears list and mask, add keeps the mask, subtract rasterises the list
    // first (0).
    int32_t PrepareOp(TRSSelOp Op);
    // Ends such an operation: the mask's box and fullness made again, Selected from the mask,
    // the list cleared when nothing is selected.
    void FinishOp();
    // Rasterises the polygon list into the mask; an empty mask deselects.
    void Rasterize();
    // Nothing selected: list and mask emptied.
    void Clear();
    // A full mask: false, nothing changed (the caller deselects). Otherwise the mask is
    // inverted (an empty one filled) with the strength and the list cleared.
    bool Invert();

    // 1 rectangle, 2 ellipse, 0 other.
    int32_t Shape() const;
    // A point of the list ((0, 0) outside it).
    TPoint Point(int32_t Index) const;
    // The area in pixels times the units per pixel: of the mask, or of the polygons while
    // they are not in the mask yet.
    double Area(double UnitsX, double UnitsY);
    // The first polygon's centroid (three points or more), else the mask's (counted from 1).
    TPoint Centroid();
    // The polygons' length; the last one closed unless it is still being drawn (Open).
    double Length(double UnitsX, double UnitsY, bool Open) const;

    // Saved selections, the last saved on top.
    std::vector<std::unique_ptr<TMemoryStream>>& Saved() { return fSaved; }
    const std::vector<std::unique_ptr<TMemoryStream>>& Saved() const { return fSaved; }

  private:
    std::unique_ptr<TRSMask> fMask;
    std::unique_ptr<TRSVectorizedSelection> fOutline;
    bool fSelected = false;
    int32_t fMaskDepth = 1;
    int32_t fIntensity = 1;
    std::vector<std::unique_ptr<TMemoryStream>> fSaved;
};

} // namespace rs
