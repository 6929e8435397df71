#include "rsmagick.h"

#include "rsplugins.h"

namespace rs {

void RegisterImageMagickBridge() {}
void UnregisterImageMagickBridge() {}
void FinalizeImageMagick() {}

} // namespace rs
