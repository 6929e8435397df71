// The drawing back end's life cycle: a counted start that succeeds once the GUI part has
// registered the back end (RegisterGuiPlatform). No Qt here, so the image libraries can
// start and stop the back end's users in programs that draw nothing.
#include <mutex>

#include "gdiplus.h"

namespace rs {

// ---------------------------------------------------------------------------
// Life cycle

namespace {
std::mutex gStartLock;
int32_t gStartCount = 0;
TGPStatus gStartupFailure = TGPStatus::Ok;
bool gBackEnd = false; // the GUI part registered the back end

bool Started() {
    std::lock_guard lock(gStartLock);
    return gStartCount > 0;
}
} // namespace

TGPStatus GPStartup() {
    std::lock_guard lock(gStartLock);
    if (gStartupFailure != TGPStatus::Ok)
        return gStartupFailure;
    if (!gBackEnd)
        return TGPStatus::GdiplusNotInitialized;
    ++gStartCount;
    return TGPStatus::Ok;
}

void GPShutdown() {
    std::lock_guard lock(gStartLock);
    if (gStartCount > 0)
        --gStartCount;
}

bool GPStarted() {
    return Started();
}

void GPSetStartupFailure(TGPStatus Status) {
    std::lock_guard lock(gStartLock);
    gStartupFailure = Status;
}

void GPRegisterBackEnd() {
    std::lock_guard lock(gStartLock);
    gBackEnd = true;
}

} // namespace rs
