/*
 * Keeps the processing hooks in one function-local static table, built empty on first use and
 * replaced whole by SetToolProcKernels.
 */
#include "rsxtoolproc.h"

#include "rsmessages.h"

namespace rs {

namespace {
TRSToolProcKernels& Kernels() {
    static TRSToolProcKernels k;
    return k;
}
} // namespace

void SetToolProcKernels(TRSToolProcKernels K) {
    Kernels() = std::move(K);
}

const TRSToolProcKernels& ToolProcKernels() {
    return Kernels();
}

void RaiseToolProcMissing() {
    throw ERSException(SProcessingNotAvailable());
}

} // namespace rs
