// The adjustment dialogs' command rows (see rsadjustcommands.h).
#include "rsadjustcommands.h"

#include <functional>

#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsmsgwords.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

TRastrumProc* ProcOf(TObject* Target) {
    if (auto* p = dynamic_cast<TRastrumProc*>(Target))
        return p;
    if (auto* v = dynamic_cast<TRastrumView*>(Target))
        return dynamic_cast<TRastrumProc*>(&v->Proc());
    return nullptr;
}

// A component with an image to work on.
TRastrumProc* ProcWithImage(TObject* Target) {
    TRastrumProc* p = ProcOf(Target);
    return p != nullptr && p->AttachedRSBitmap() != nullptr && !p->AttachedRSBitmap()->IsEmpty() ? p
                                                                                                 : nullptr;
}

void Register(const char* Name, W Caption, std::function<bool(TObject*)> Enabled,
              std::function<bool(TObject*)> Run) {
    TRSCommand r;
    r.Name = Name;
    r.CaptionWord = Caption;
    r.Category = "adjust";
    r.Enabled = [Enabled = std::move(Enabled)](const TRSCommandContext& C) { return Enabled(C.Target); };
    r.Execute = [Run = std::move(Run)](TRSCommandContext& C) { return Run(C.Target); };
    Commands().Register(std::move(r));
}

} // namespace

void RegisterAdjustCommands() {
    const auto withImage = [](TObject* T) { return ProcWithImage(T) != nullptr; };
    Register("adjust.EditImage", W::RSMsg_EditImageEllipsis, withImage,
             [](TObject* T) { return ProcWithImage(T)->DoPreviews(TPreviewEffects{}); });
    Register("adjust.AdjustColors", W::RSMsg_AdjustColorsEllipsis, withImage, [](TObject* T) {
        return ProcWithImage(T)->DoPreviews(TPreviewEffects{TPreviewEffect::peContrast, TPreviewEffect::peHSV,
                                                            TPreviewEffect::peRGB, TPreviewEffect::peGamma});
    });
    Register(
        "adjust.LayerProperties", W::RSMsg_SetLayerProperties,
        [](TObject* T) {
            auto* v = dynamic_cast<TRastrumView*>(T);
            return v != nullptr && v->LayersCount() > 0;
        },
        [](TObject* T) { return dynamic_cast<TRastrumView*>(T)->LayersShowPropertiesDialog(-1); });
    Register(
        "adjust.BrushProperties", W::RSMsg_BrushProperties,
        [](TObject* T) { return dynamic_cast<TRastrumView*>(T) != nullptr; },
        [](TObject* T) { return dynamic_cast<TRastrumView*>(T)->BrushShowPropertiesDialog(false); });
}

} // namespace rs
