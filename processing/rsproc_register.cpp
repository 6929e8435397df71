#include "rsproc_register.h"

#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsbwshadow.h"
#include "rsmagicwand.h"
#include "rspolycopy.h"
#include "rsstartup.h"
#include "rsxlayers_layer.h"

namespace rs {

namespace {

// The layers' glow, soft shadow and edge smoothing are this library's shadow kernels.
TRSLayerEffectHooks LayerEffects() {
    TRSLayerEffectHooks h;
    h.InnerShadow = [](TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, TColor Color, double Radius) {
        InnerShadowBitmap(Bitmap, OffsetX, OffsetY, nullptr, {}, Color, Radius);
    };
    h.SoftShadow = [](TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, int32_t BGAlphaThreshold,
                      TColor Color, bool AdaptSize, int32_t Intensity, double Radius) {
        SoftShadowBitmap(Bitmap, OffsetX, OffsetY, nullptr, {}, BGAlphaThreshold, Color, AdaptSize, Intensity,
                         Radius);
    };
    return h;
}

void ProcessingUnitStart() {
    SetLayerEffectHooks(LayerEffects());
    SetViewProcFactory([](TRastrumView* View) -> TComponent* {
        // The view owns its component (not through the component list): it records undo
        // entries as one made with an owner does.
        auto proc = std::make_unique<TRastrumProc>(nullptr);
        proc->SetAutoUndo(true);
        proc->SetAttachedRastrum(View);
        // The view's handlers, as they are when the component is made.
        if (View->OnProgress)
            proc->OnProgress = [View](TObject* Sender, int32_t Percent) {
                if (View->OnProgress)
                    View->OnProgress(Sender, Percent);
            };
        if (View->OnFinishWork)
            proc->OnFinishWork = [View](TObject* Sender) {
                if (View->OnFinishWork)
                    View->OnFinishWork(Sender);
            };
        return proc.release();
    });
    TRSViewSelectionKernels k;
    k.MagicWandTrace = MagicWandTrace;
    k.MagicWandFillMask = MagicWandFillMask;
    k.MagicWandGlobalMask = MagicWandGlobalMask;
    k.DetectChromaKeyColor = DetectChromaKeyColor;
    k.BuildChromaKeyMask = BuildChromaKeyMask;
    k.CopyPolygonToPosition = CopyPolygonToPosition;
    k.CopyPositionToPolygon = CopyPositionToPolygon;
    SetViewSelectionKernels(std::move(k));
}

void ProcessingUnitStop() {
    SetViewProcFactory(nullptr);
    SetLayerEffectHooks({});
    SetViewSelectionKernels({});
}

} // namespace

void RegisterProcessingUnit() {
    RegisterStaticUnit(TRSStaticUnitStep::ProcessingUnit, ProcessingUnitStart, ProcessingUnitStop);
}

} // namespace rs
