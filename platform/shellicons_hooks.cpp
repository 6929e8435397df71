// The desktop's icons through the loaders the GUI part registers (no Qt here).
#include <atomic>

#include "shellicons.h"

namespace rs {

namespace {
// Each slot can be read on one thread while another sets it. The three are stored one after
// another, not as a unit, so a reader may briefly meet a new file loader beside an old lookup.
std::atomic<TIconPixelsLoader> gThemeLoader{nullptr};
std::atomic<TIconPixelsLoader> gFileLoader{nullptr};
std::atomic<TIconPixelsLookup> gRenderedLookup{nullptr};
} // namespace

void SetShellIconLoaders(TIconPixelsLoader Theme, TIconPixelsLoader File, TIconPixelsLookup Rendered) {
    gThemeLoader = Theme;
    gFileLoader = File;
    gRenderedLookup = Rendered;
}

bool LoadThemeIconPixels(const std::string& IconName, int32_t Size, TRSIconPixels& Icon) {
    // Reading the slot once makes the pointer tested the pointer called, even when the slot
    // changes in between.
    const TIconPixelsLoader f = gThemeLoader;
    return f != nullptr && f(IconName, Size, Icon);
}

bool LoadFileIconPixels(const std::string& FileName, int32_t Size, TRSIconPixels& Icon) {
    const TIconPixelsLoader f = gFileLoader;
    return f != nullptr && f(FileName, Size, Icon);
}

TRSIconLookup LookupRenderedFileIcon(const std::string& FileName, int32_t Size, TRSIconPixels& Icon) {
    const TIconPixelsLookup f = gRenderedLookup;
    return f != nullptr ? f(FileName, Size, Icon) : TRSIconLookup::Missing;
}

} // namespace rs
