#pragma once
// Layered documents (file-type code 24): version 1 (PSD) and the large-document version 2
// (PSB), read and written by our own code. All numbers are big-endian; channel rows are
// stored or PackBits-coded.
//
// Reading gives the merged picture and, when asked, the layers as plain bitmaps with their
// rectangles and properties (TRSPSDLayer): the image view takes them into its own layers
// (Swap or Assign of the bitmap). A layer's user mask comes as a layer of its own, marked
// IsMask, right after the layer it masks. Grey, indexed, RGB, CMYK, Lab, duotone and
// multichannel documents at 8 and 16 bits, RGB and grey at 32 bits (floats, clamped to
// 0..1 and brought through the 1/2.2 curve; their transparency stays linear) and bitmap
// documents at 1 bit. Resolution, IPTC, EXIF, XMP, the ICC profile and the JPEG thumbnail
// go into the parameters.
//
// Every header and every layer rectangle is checked before anything is allocated: sides
// and pixels by CheckImageHeader against the data the layer's channels hold, negative
// rectangles refused, and the pixels of the merged picture and all layers together may not
// take more than max(64 MiB, 1024 x the document's bytes). A refused or broken document sets
// the abort flag; data that end early keep the rows decoded and set the abort flag.
//
// Writing: the merged picture (rs1g, rs8p, rs8g, rs16g, rs24RGB, rs32RGB, rs48RGB, rsCMYK,
// rsCIELab) and the layers, every channel PackBits-coded; PSD_LargeDocumentFormat writes
// version 2. Without layers the merged picture's alpha channel is written as an extra
// channel, so it survives a round trip.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rsdefs.h"

namespace rs {

class TStream;
class TRSBitmap;
class TIOParams;
class TObject;

// One layer of a document, as read or as to be written.
struct TRSPSDLayer {
    // The pixels in the document's layout (rs24RGB, rs8g ... after a read without
    // NativePixelFormat: rs24RGB unless rs1g), the layer's transparency in its alpha
    // channel; a mask layer holds rs8g grey. Never nullptr in a list the reader filled.
    std::unique_ptr<TRSBitmap> Bitmap;
    int32_t PosX = 0; // left edge in the document
    int32_t PosY = 0; // top edge in the document
    std::string Name; // UTF-8
    TRSRenderOperation Operation = TRSRenderOperation::rslNormal;
    double Opacity = 1.0; // 0..1
    bool Visible = true;
    bool Cropped = true; // clipping 0 ("base"); false for a clipped layer
    bool IsMask = false; // the user mask of the layer before it
    // The size the layer is written at (0: its bitmap's own). A bitmap of another size is
    // resampled to it before writing: with ResampleFilter when UseResampleFilter is set,
    // else nearest neighbour (rfNone).
    int32_t Width = 0;
    int32_t Height = 0;
    TResampleFilter ResampleFilter = TResampleFilter::rfNone;
    bool UseResampleFilter = false;
};
using TRSPSDLayers = std::vector<TRSPSDLayer>;

// The blend keys of the format and our render operations (an unknown key is rslNormal; an
// operation without key writes "norm").
TRSRenderOperation PSDKeyToRenderOperation(const char* Key4);
std::string RenderOperationToPSDKey(TRSRenderOperation Op);

// Reads the document at the stream's position. The merged picture goes into Bitmap, the
// layers are appended to *Layers (nullptr: no layers) when LoadLayers is set, when the file
// has no merged picture, and always for a document of exactly one layer (with LoadLayers off
// only that layer's transparency is decoded: it is what a load without layers uses).
// Preview fills the parameters only.
void ReadPSDStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TRSPSDLayers* Layers,
                   bool LoadLayers, TProgressRec& Progress, bool Preview = false);

// Writes Merged (nullptr: the first layer's size and format, painted white) and Layers (the
// first is the bottom one; may be empty) at the stream's position. Layer bitmaps are brought
// to the document's layout in place (PrepareLayersForPSD). Bad input (no pixel format the
// format holds) or a short write sets the abort flag.
void WritePSDStream(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress, TRSPSDLayers& Layers,
                    TRSBitmap* Merged);

// Brings every layer's bitmap to the layout of Merged: its pixel format (masks stay grey)
// and an alpha channel (opaque when missing; none at 1 bit), masks included resampled to the
// layer's Width x Height when that differs from the bitmap's size.
void PrepareLayersForPSD(TRSBitmap* Merged, TRSPSDLayers& Layers);

// PackBits: appends the coded Row of Count bytes to Out.
void PackBitsEncodeRow(const uint8_t* Row, int32_t Count, std::vector<uint8_t>& Out);

// The core of the I/O component's loads without a view: the merged picture into Bitmap;
// for a document of one layer, that layer's transparency placed at its position and cut to
// the image into Alpha (0: transparent), else Alpha stays empty.
void LoadPSDMerged(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<class TRSMask>& Alpha);

// The image view's side of layered documents. The formats library knows no view; the view
// part of the library (rs_formats_view, RegisterPSDViewRoute) fills this. Without it, or for a
// component whose attached view is not an image view, loads and saves use the merged picture
// only. View is the component's attached view (IRSIOParamsOwner::IOParamsView).
struct TRSPSDViewRoute {
    // True when View takes layers.
    std::function<bool(TObject* View)> TakesLayers;
    // Puts the read layers into View (taking their bitmaps): with Replace the view's layers
    // are cleared first and layer 0 receives the first layer; otherwise they are appended.
    // A first layer that does not lie at (0, 0) gets a transparent layer of the document's
    // Width x Height below it.
    std::function<void(TObject* View, TRSPSDLayers& Layers, int32_t Width, int32_t Height, bool Replace)>
        AddLayers;
    // The view's layers to write (bottom first) and their composite in the pixel format of
    // its layer 0; false when there is nothing to write.
    std::function<bool(TObject* View, TRSPSDLayers& Layers, TRSBitmap& Merged)> CollectLayers;
};
void SetPSDViewRoute(TRSPSDViewRoute Route);

// Binds the reader and writer to the PSD members of the I/O component (RegisterIOCodec).
void RegisterPSDCodec();
void UnregisterPSDCodec();

} // namespace rs
