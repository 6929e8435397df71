// HD Photo / JPEG XR through jxrlib.
#include <cstring>
#include <vector>

#include "rsimaging_p.h"

namespace rs {

bool IsJXRContent(const uint8_t* Data, size_t Size) {
    return Size >= 8 && Data[0] == 'I' && Data[1] == 'I' && Data[2] == 0xBC;
}

void ReadJXR(const std::vector<uint8_t>&, TRSBitmap&, TIOParams&, TProgressRec& Progress, bool) {
    SetAbort(Progress);
}

void WriteJXR(TStream&, TRSBitmap&, TIOParams&, TProgressRec& Progress) {
    SetAbort(Progress);
}

} // namespace rs
