#include "rsviewtools_register.h"

#include "rsxbrushtool.h"
#include "rsxfilltool.h"
#include "rsxrotatetool.h"

namespace rs {

void RegisterViewTools() {
    RegisterBrushTool();
    RegisterFillTool();
    RegisterRotateTool();
}

} // namespace rs
