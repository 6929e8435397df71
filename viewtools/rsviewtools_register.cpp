#include "rsviewtools_register.h"

#include "rsxbrushtool.h"
#include "rsxclonetool.h"
#include "rsxfilltool.h"
#include "rsxrotatetool.h"

namespace rs {

void RegisterViewTools() {
    RegisterBrushTool();
    RegisterCloneTool();
    RegisterFillTool();
    RegisterRotateTool();
}

} // namespace rs
