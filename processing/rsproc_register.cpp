#include "rsproc_register.h"

#include "rastrumproc.h"
#include "rastrumview.h"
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
}

void ProcessingUnitStop() {
    SetViewProcFactory(nullptr);
}

} // namespace

void RegisterProcessingUnit() {
    RegisterStaticUnit(TRSStaticUnitStep::ProcessingUnit, ProcessingUnitStart, ProcessingUnitStop);
}

} // namespace rs
