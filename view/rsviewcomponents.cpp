// The components an image view makes on first use.
#include "rsviewcomponents.h"

#include "rastrumio.h"

namespace rs {

TRSViewComponents::TRSViewComponents(IRSViewComponentsHost& Host) : fHost(Host) {}

TRSViewComponents::~TRSViewComponents() = default;

TRastrumIO& TRSViewComponents::IO() {
    if (!fIO) {
        fIO = fHost.MakeIO();
        fHost.AttachIO(*fIO);
    }
    return *fIO;
}

TComponent& TRSViewComponents::Proc() {
    if (!fProc)
        fProc = fHost.MakeProc();
    return *fProc;
}

void TRSViewComponents::Release() {
    fIO.reset();
    fProc.reset();
}

} // namespace rs
