#pragma once
// The engine's table for the document classes (rspdfdocument.cpp, rspdfrender.cpp).
#include "rspdf_module_p.h"
#include "rspdfpage_module_p.h"

namespace rs {

// The bound table; raises Exception "rspdf.so is not loaded" while the engine is absent.
const TRsPdfTable& PdfEngine();
// The table documents drawn to images only are made with (TPdfDocument's TPageImagesOnly):
// the light page module's when it is present, else the whole engine's (loaded here); raises
// as CheckPdfiumAvailable(true) does when neither is present.
const TRsPdfTable& PdfPageEngine();
// The page module's rows entry when Engine is its table (a document made with it) and the
// module has the entry, else null: only the page module hands a drawn page's rows.
const TRsPdfPageRows* PdfPageRowsEngine(const TRsPdfTable& Engine);

} // namespace rs
