#pragma once
// What the image view's library installs for others and what libraries above the view
// install into it at start-up: the dialogs the view opens, the layer-file route of the I/O
// component and the view's part of the image annotations. Callers need no view header.
#include <cstdint>
#include <string>

namespace rs {

class TRastrumView;

// The brush-properties dialog the view opens: filled at start-up by the library that holds it
// (it sits above the view). Returns the previous one.
using TBrushPropertiesDialog = bool (*)(TRastrumView& View, bool ApplyAll);
TBrushPropertiesDialog SetBrushPropertiesDialog(TBrushPropertiesDialog Dialog);
// The layer-properties dialog, installed the same way: edits layer LayerIdx of View in place
// and answers whether the user confirmed. RevertOnCancel: Cancel puts the layer back as it
// was; Caption "" lets the dialog use its own. Returns the previous one.
using TLayerPropertiesDialog = bool (*)(TRastrumView& View, int32_t LayerIdx, bool RevertOnCancel,
                                        const std::string& Caption);
TLayerPropertiesDialog SetLayerPropertiesDialog(TLayerPropertiesDialog Dialog);

// Installs the I/O component's route to layer files (LoadFromStreamRSN and the others go
// through the attached image view); done by every view's I/O component, and by programs
// that read layer files without a view.
void RegisterLayerFileRoute();

// Installs the image view's part of the image annotations (TRSAnnotViewOps of rsannot.h:
// marks to layers and back, annotations drawn through a view); done when a view starts.
void RegisterAnnotationViewOps();

} // namespace rs
