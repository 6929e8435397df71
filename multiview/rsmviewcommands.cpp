// The multi-image views' command rows together (see rsmviewcommands.h).
#include "rsmviewcommands.h"

#include <string>

#include "rscommands.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsxfoldermview.h"
#include "rsxwindowsfunctions.h"

namespace rs {

// Adds and removes three owners' command rows together. Adding calls each owner's own function;
// removing goes by name prefix, so rows that others registered under these prefixes go too.
void RegisterMViewCommands() {
    RegisterThumbnailViewCommands();
    RegisterFolderViewCommands();
    RegisterShellMenuCommands();
}

void UnregisterMViewCommands() {
    for (std::string_view owner : {kMViewCommandOwner, kFolderMViewCommandOwner, kShellMenuCommandOwner}) {
        // The dot keeps out owners whose names merely begin alike.
        const std::string prefix = std::string(owner) + ".";
        for (const TRSCommand* row : Commands().WithPrefix(prefix))
            Commands().Unregister(std::string(row->Name));
    }
}

} // namespace rs
