#pragma once
// Hands the PDF and PostScript writers to the I/O component: the writers of file types 17
// (PostScript) and 18 (PDF) and its multi-page documents. Programs call it once, before or
// after the components start (the writers are bound to the records at every start); calling
// it again does no harm.
#include <functional>

#include "rsdefs.h"

namespace rs {

class TObject;
class TIOParams;
class TRSPDFBuilder;

void RegisterPDFWriteUnit();

// Adds to Dest the page drawn by the layers of View (a view of a floor above this one) and
// answers true; false when View has no layered page to give (one layer or none), and the
// caller adds its bitmap. The layers library installs it; empty: pages hold the bitmap.
using TRSPDFLayersPage =
    std::function<bool(TObject* View, TRSPDFBuilder& Dest, TIOParams& Params, TProgressRec& Progress)>;
void SetPDFLayersPage(TRSPDFLayersPage Page);

} // namespace rs
