#include "rsproc_register.h"

#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsmagicwand.h"
#include "rspolycopy.h"
#include "rsstartup.h"

namespace rs {

namespace {

void ProcessingUnitStart() {
    SetViewProcFactory([](TRastrumView* View) -> TComponent* {
        auto proc = std::make_unique<TRastrumProc>(nullptr);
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
    SetViewSelectionKernels({});
}

} // namespace

void RegisterProcessingUnit() {
    RegisterStaticUnit(TRSStaticUnitStep::ProcessingUnit, ProcessingUnitStart, ProcessingUnitStop);
}

} // namespace rs
