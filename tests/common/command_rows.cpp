// command_rows: the command registry's rows per owner, after every library that registers
// rows has done so (as the programs start them), with how many are captioned with a message
// word. Prints one line per owner ("owner rows words") and the total.
//
//     QT_QPA_PLATFORM=offscreen build/test/tests/command_rows
#include <cstdio>
#include <map>
#include <string>

#include "paintercommands.h"
#include "rsacquireparams.h"
#include "rsbrushprops.h"
#include "rscodecs_register.h"
#include "rscommands.h"
#include "rsedit.h"
#include "rsiopreviews.h"
#include "rsmviewcommands.h"
#include "rspdfviewer.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsvect.h"
#include "rsviewtools_register.h"

int main() {
    using namespace rs;
    RegisterCodecsUnits();
    RegisterProcessingUnit();
    TRSStaticUnitsScope started;
    RegisterPainterCommands();
    RegisterViewTools();
    RegisterPdfViewerCommands();
    RegisterVectorCommands();
    RegisterMViewCommands();
    RegisterEditBoxCommands();
    RegisterDialogsUnit();
    RegisterAdjustDialogsUnit();
    RegisterIOAcquisition();
    struct TCount {
        int Rows = 0, Words = 0;
    };
    std::map<std::string, TCount> owners;
    TCount total;
    for (const TRSCommand* r : Commands().All()) {
        TCount& c = owners[r->Name.substr(0, r->Name.find('.'))];
        for (TCount* t : {&c, &total}) {
            ++t->Rows;
            t->Words += r->CaptionWord.has_value();
        }
    }
    std::printf("%-12s %5s %5s\n", "owner", "rows", "words");
    for (const auto& [owner, c] : owners)
        std::printf("%-12s %5d %5d\n", owner.c_str(), c.Rows, c.Words);
    std::printf("%-12s %5d %5d\n", "total", total.Rows, total.Words);
    return 0;
}
