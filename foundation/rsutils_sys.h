#pragma once
#include "rsdefs.h"

namespace rs {
} // namespace rs
