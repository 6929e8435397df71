#pragma once
// Layered documents and the image view: a PSD opened into a view with PSD_LoadLayers arrives
// as the view's layers, and a PSD saved by the I/O component of an image view holds the
// view's layers over their composite. RegisterPSDViewRoute joins the formats library's PSD
// codec to the view (call it before StartStaticUnits, with RegisterFormatsUnits); a program
// without it reads and writes the merged picture only. A load running on a worker of the
// view's I/O component hands the layers to the main thread (TRastrumView::HandToMainThread):
// they arrive once the load has ended, at the latest when the view waits for its image.
#include <cstdint>

#include "rspsd.h"

namespace rs {

class TRastrumView;

// Puts Layers into View, taking their bitmaps (the list keeps empty ones). With Replace the
// view's layers are cleared first (layer 0 too) and layer 0 receives the first layer;
// otherwise new image layers are appended. When the first layer does not lie at (0, 0), a
// locked, wholly transparent layer of Width x Height (the document) comes first. A mask
// layer stays an image layer marked as a mask, above the layer it masks.
void AddPSDLayersToView(TRastrumView& View, TRSPSDLayers& Layers, int32_t Width, int32_t Height,
                        bool Replace);

// The view's layers as a document's layers (bottom first; other kinds drawn into pixels at
// their shown size) and their composite in the pixel format of layer 0.
bool CollectPSDLayersFromView(TRastrumView& View, TRSPSDLayers& Layers, TRSBitmap& Merged);

void RegisterPSDViewRoute();

} // namespace rs
