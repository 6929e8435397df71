#include "rsviewtools_register.h"

#include "rsviewtools_keys.h"
#include "rsxbrushtool.h"
#include "rsxclonetool.h"
#include "rsxfilltool.h"
#include "rsxrichedit.h"
#include "rsxrotatetool.h"

namespace rs {

void RegisterViewTools() {
    RegisterViewToolKinds();
    RegisterViewToolCommands();
    RegisterBrushTool();
    RegisterCloneTool();
    RegisterFillTool();
    RegisterRotateTool();
    RegisterRichTextEngine();
}

} // namespace rs
