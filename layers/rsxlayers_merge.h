#pragma once
// Compositing two layers into one bitmap: the merge behind the view's merge commands.
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"

namespace rs {

// Composites Upper (through Mask when given: the upper layer's mask layer) over Lower into
// Dest, an rs24RGB bitmap with an alpha channel that covers the union of both layers' boxes
// (Lower's box alone with CropToLower, or when Upper is Cropped over the background, i.e.
// LowerIsLayered false). Both layers' Visible, Transparency and Opacity count, and Upper's
// Operation blends its colour onto Lower's first. Layers of other kinds are drawn into
// pixels first; bitmaps whose size differs from their layer's are resampled with
// MergeFilter (or the layer's own filter), flipped by the layer's Flip, and given the
// layer's soft shadow when the layer is no background. The layers themselves never change:
// every step works on copies. Uncovered pixels are Background with alpha 0; a result that
// is opaque everywhere loses its alpha channel. Dest's position is the box's top-left
// corner, returned in DestX and DestY when asked. Dest may be Lower's own bitmap (a stack
// merged result onto result): when Lower reads it as it is and the result has Lower's box,
// the composite is written in place and only the pixels Upper covers change.
void MergeLayersToBitmap(TRSLayer* Lower, TRSLayer* Upper, TRSLayer* Mask, TRSBitmap* Dest,
                         TResampleFilter MergeFilter, TColor Background, bool LowerIsLayered,
                         bool CropToLower, int32_t* DestX = nullptr, int32_t* DestY = nullptr);

// Whether the composite takes its vector loop where the processor has one (true at start;
// tests turn it off to compare it with the plain loop, which gives the same bytes).
void SetMergeSimdEnabled(bool Enabled);

// Two mask layers made one: Self's bitmap (as grey) grows to the union of both masks'
// rectangles (each its bitmap's size at its position, new area 0), Other's bitmap is merged
// into it at its offset keeping the larger value, and Self moves to the union's top-left
// corner, its size that of the union. A mask without pixels changes nothing.
void MergeLayerMasks(TRSLayer& Self, TRSLayer& Other);

} // namespace rs
