#pragma once
// The PDF viewer under a key of a test's or benchmark's own, without the view tools: its
// kind (a tool that puts the view into PDF mode) and its factory.
#include "rspdfviewer.h"
#include "rsxuserinteractions.h"

namespace rs::test {

inline void RegisterPdfViewerKind(TRSInteractionTool Key) {
    TRSInteractionToolKind k;
    k.Tool = Key;
    k.Name = "PDF viewer";
    k.PdfViewer = true;
    RegisterInteractionToolKind(k);
    RegisterPdfViewer(Key);
}

} // namespace rs::test
