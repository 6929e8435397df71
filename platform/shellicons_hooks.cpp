// The desktop's icons through the loaders the GUI part registers (no Qt here).
#include <atomic>

#include "shellicons.h"

namespace rs {

namespace {
std::atomic<TIconPixelsLoader> gThemeLoader{nullptr};
std::atomic<TIconPixelsLoader> gFileLoader{nullptr};
} // namespace

void SetShellIconLoaders(TIconPixelsLoader Theme, TIconPixelsLoader File) {
    gThemeLoader = Theme;
    gFileLoader = File;
}

bool LoadThemeIconPixels(const std::string& IconName, int32_t Size, TRSIconPixels& Icon) {
    const TIconPixelsLoader f = gThemeLoader;
    return f != nullptr && f(IconName, Size, Icon);
}

bool LoadFileIconPixels(const std::string& FileName, int32_t Size, TRSIconPixels& Icon) {
    const TIconPixelsLoader f = gFileLoader;
    return f != nullptr && f(FileName, Size, Icon);
}

} // namespace rs
