#pragma once
// The engine's table for the document classes (rspdfdocument.cpp, rspdfrender.cpp).
#include "rspdf_module_p.h"

namespace rs {

// The bound table; raises Exception "rspdf.so is not loaded" while the engine is absent.
const TRsPdfTable& PdfEngine();

} // namespace rs
