// Acquisition's command rows (see rsacquirecommands.h).
#include "rsacquirecommands.h"

#include <vector>

#include "rastrumio.h"
#include "rscommands.h"
#include "rsmsgwords.h"

namespace rs {

// Builds a table of two button commands, source selection and acquisition, and hands it to the
// registry in one call. Each lambda passes back the result of the I/O component it runs on.
void RegisterAcquireCommands() {
    using enum TRSCommandStyle;
    const std::vector<TRSCommandOn<TRastrumIO>> rows{
        {"acquire.SelectSource", TMsgLanguageWords::RSMsg_SelectAcquisitionSource, "acquire", rscmdButton,
         [](TRastrumIO& IO) { return IO.SelectAcquireSource(); }},
        {"acquire.Acquire", TMsgLanguageWords::RSMsg_Acquire, "acquire", rscmdButton,
         [](TRastrumIO& IO) { return IO.Acquire(); }},
    };
    RegisterCommandsOn(rows);
}

} // namespace rs
