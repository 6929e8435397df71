#include "rssettings.h"

#include <atomic>
#include <mutex>

namespace rs {

TRSRastrumGlobalSettings::TRSRastrumGlobalSettings() = default;
TRSRastrumGlobalSettings::~TRSRastrumGlobalSettings() = default;

namespace {
std::atomic<TRSRastrumGlobalSettings*> gSettings{nullptr};
std::mutex gSettingsLock;
} // namespace

TRSRastrumGlobalSettings* GetGlobalSettings() {
    TRSRastrumGlobalSettings* s = gSettings.load(std::memory_order_acquire);
    if (s) return s;
    std::lock_guard<std::mutex> lock(gSettingsLock);
    s = gSettings.load(std::memory_order_relaxed);
    if (!s) {
        s = new TRSRastrumGlobalSettings();
        gSettings.store(s, std::memory_order_release);
    }
    return s;
}

void FreeGlobalSettings() {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    delete gSettings.exchange(nullptr, std::memory_order_acq_rel);
}

} // namespace rs
