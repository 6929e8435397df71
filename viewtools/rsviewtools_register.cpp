#include "rsviewtools_register.h"

#include "rsxbrushtool.h"

namespace rs {

void RegisterViewTools() {
    RegisterBrushTool();
}

} // namespace rs
