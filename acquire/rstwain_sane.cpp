// The scanner library's devices as the scanner engine's source manager.
#include "rstwain.h"

namespace rs {

std::shared_ptr<TwainTransport> MakeTwainSaneTransport() {
    return nullptr;
}

} // namespace rs
