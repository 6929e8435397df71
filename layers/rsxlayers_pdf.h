#pragma once
// The layers of an image view as a PDF page: each visible layer adds itself to the page as
// vector objects (AddToPDF of the kinds, rsxlayers_pdf.cpp).
#include <cstdint>

#include "rsdefs.h"

namespace rs {

class TObject;
class TIOParams;
class TRSPDFBuilder;

// Adds a page drawn by the layers of View (an image view, or any IRSLayerOwner) to Dest and
// answers true; false, adding nothing, when View holds fewer than two layers (its bitmap is
// then the page) or is no layer owner.
bool AddLayersPageToPDF(TObject* View, TRSPDFBuilder& Dest, TIOParams& IOParams, TProgressRec& Progress);

// Installs what the PDF writer takes from the layers: the shape catalogue's outlines and the
// layered page of a view. Calling it again does no harm.
void RegisterLayersPDF();

} // namespace rs
