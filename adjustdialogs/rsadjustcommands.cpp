// The adjustment dialogs' command rows (see rsadjustcommands.h).
#include "rsadjustcommands.h"

#include <vector>

#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsmsgwords.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

// Tries the target as a processing component first, then as an image view, whose component it
// takes. Any other target, null included, fails both casts and gives null.
TRastrumProc* ProcOf(TObject* Target) {
    if (auto* p = dynamic_cast<TRastrumProc*>(Target))
        return p;
    if (auto* v = dynamic_cast<TRastrumView*>(Target))
        return dynamic_cast<TRastrumProc*>(&v->Proc());
    return nullptr;
}

} // namespace

void RegisterAdjustCommands() {
    using enum TRSCommandStyle;
    // The null test has to come first: a component can have no bitmap attached, and IsEmpty would
    // then be called through a null pointer.
    const auto withImage = [](TRastrumProc& P) {
        return P.AttachedRSBitmap() != nullptr && !P.AttachedRSBitmap()->IsEmpty();
    };
    const std::vector<TRSCommandOn<TRastrumProc>> rows{
        {"adjust.EditImage", W::RSMsg_EditImageEllipsis, "adjust", rscmdButton,
         [](TRastrumProc& P) { return P.DoPreviews(TPreviewEffects{}); }, withImage},
        {"adjust.AdjustColors", W::RSMsg_AdjustColorsEllipsis, "adjust", rscmdButton,
         [](TRastrumProc& P) {
             // Names four effects for the colour dialog, where the row above passes an empty set.
             return P.DoPreviews(TPreviewEffects{TPreviewEffect::peContrast, TPreviewEffect::peHSV,
                                                 TPreviewEffect::peRGB, TPreviewEffect::peGamma});
         },
         withImage},
    };
    RegisterCommandsOn(rows, &ProcOf);
    const std::vector<TRSCommandOn<TRastrumView>> more{
        {"adjust.LayerProperties", W::RSMsg_SetLayerProperties, "adjust", rscmdButton,
         [](TRastrumView& V) { return V.LayersShowPropertiesDialog(-1); },
         [](TRastrumView& V) { return V.LayersCount() > 0; }},
        {"adjust.BrushProperties", W::RSMsg_BrushProperties, "adjust", rscmdButton,
         [](TRastrumView& V) { return V.BrushShowPropertiesDialog(false); }},
    };
    // No resolver goes along here, unlike ProcOf above, because these rows work on the view itself
    // and not on its component.
    RegisterCommandsOn(more);
}

} // namespace rs
