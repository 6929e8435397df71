#include "rsviewtools_register.h"

#include "rslayercommands.h"
#include "rslayerpropcommands.h"
#include "rslayertextcommands.h"
#include "rsviewtools_keys.h"
#include "rsviewtools_modes.h"
#include "rsxbrushtool.h"
#include "rsxbuttons.h"
#include "rsxclonetool.h"
#include "rsxcroptool.h"
#include "rsxfilltool.h"
#include "rsxfindform.h"
#include "rsxlayercreate.h"
#include "rsxlayerpoints.h"
#include "rsxretouchtool.h"
#include "rsxrichedit.h"
#include "rsxrichedit_commands.h"
#include "rsxrotatetool.h"
#include "rsxviewrulers.h"

namespace rs {

void RegisterViewTools() {
    RegisterViewToolKinds();
    RegisterViewToolCommands();
    RegisterViewModeCommands();
    RegisterLayerCommands(); // the view's layer commands, for programs that show views
    // The layer property rows too, so that menus and bars find them before any action is made.
    RegisterLayerPropertyCommands();
    RegisterCropTool();
    RegisterBrushTool();
    RegisterRetouchTool();
    RegisterCloneTool();
    RegisterFillTool();
    RegisterRotateTool();
    RegisterLayerCreateTool();
    RegisterLayerPointsTool();
    RegisterButtonTool();
    RegisterViewRulers();
    RegisterRichTextEngine();
    RegisterRichEditCommands();
    RegisterLayerRichTextCommands();
    RegisterViewFindDialog();
}

} // namespace rs
