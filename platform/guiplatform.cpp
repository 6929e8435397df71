// The GUI part's registrations (see guiplatform.h).
#include "guiplatform.h"

#include "gdiplus.h"
#include "graphics_p.h"
#include "shellicons.h"

namespace rs {

void RegisterGuiPlatform() {
    RegisterCanvasFactory(&TQtCanvas::Create);
    GPRegisterBackEnd();
    SetShellIconLoaders(&QtLoadThemeIconPixels, &QtLoadFileIconPixels, &QtLookupRenderedFileIcon);
}

} // namespace rs
