/*
 * Stateless helpers that turn option text and numbers into captions, alpha values and colours, and
 * direct undo images to the image layer.
 */
#include "painttools.h"

#include <algorithm>

#include "rastrumproc.h"
#include "sysutils.h"

namespace rs {

std::string UndoCaption(const TRastrumProc& Proc, const std::string& Word) {
    return Word + std::to_string(Proc.UndoCount());
}

void RecordImageUndo(TRastrumProc& Proc, const std::string& Caption, bool ClearRedo) {
    Proc.SaveUndoOfLayer(Caption, kImageLayer, ClearRedo);
}

int32_t OpacityToAlpha(const std::string& PercentText) {
    const int64_t percent = StrToInt(PercentText);
    // 50 gives 12750 / 100 = 127; 150 gives 382, which the clamp lowers to 255.
    return static_cast<int32_t>(std::clamp<int64_t>(percent * 255 / 100, 0, 255));
}

TColor GreyColor(int32_t G) {
    const auto g = static_cast<uint8_t>(std::clamp(G, 0, 255));
    return RGB(g, g, g);
}

} // namespace rs
