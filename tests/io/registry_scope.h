#pragma once
// A filled file-format registry for one test, optionally with a stand-in for the system's
// imaging component and a WICFileTypes setting; everything is put back afterwards.
#include <string>

#include "rsformats.h"
#include "rssettings.h"
#include "rssignatures.h"

namespace rs::test {

class TRegistryScope {
  public:
    explicit TRegistryScope(bool WithImagingComponent = false, const std::string& WICFileTypes = "")
        : fSavedWIC(GetGlobalSettings()->WICFileTypes()) {
        GetGlobalSettings()->SetWICFileTypes(WICFileTypes);
        // Set either way: the codecs' start installs the real probe, so a scope that did not
        // ask for one would otherwise see it or not depending on the tests that ran before.
        SetImagingComponentProbe(
            WithImagingComponent
                ? TRSImagingComponentProbe{[] { return true; }, [](TStream&, int32_t) { return false; }}
                : TRSImagingComponentProbe{});
        FillFileFormats();
    }
    ~TRegistryScope() {
        FreeFileFormats();
        SetImagingComponentProbe({});
        SetRAWStreamTest(nullptr);
        GetGlobalSettings()->SetWICFileTypes(fSavedWIC);
    }
    TRegistryScope(const TRegistryScope&) = delete;
    TRegistryScope& operator=(const TRegistryScope&) = delete;

  private:
    std::string fSavedWIC;
};

} // namespace rs::test
