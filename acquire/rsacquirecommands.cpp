// Acquisition's command rows (see rsacquirecommands.h).
#include "rsacquirecommands.h"

#include <functional>

#include "rastrumio.h"
#include "rscommands.h"
#include "rsmsgwords.h"

namespace rs {

namespace {

void Register(const char* Name, TMsgLanguageWords Caption, std::function<bool(TRastrumIO&)> Run) {
    TRSCommand r;
    r.Name = Name;
    r.CaptionWord = Caption;
    r.Category = "acquire";
    r.Enabled = [](const TRSCommandContext& C) { return dynamic_cast<TRastrumIO*>(C.Target) != nullptr; };
    r.Execute = [Run = std::move(Run)](TRSCommandContext& C) {
        auto* io = dynamic_cast<TRastrumIO*>(C.Target);
        return io != nullptr && Run(*io);
    };
    Commands().Register(std::move(r));
}

} // namespace

void RegisterAcquireCommands() {
    Register("acquire.SelectSource", TMsgLanguageWords::RSMsg_SelectAcquisitionSource,
             [](TRastrumIO& IO) { return IO.SelectAcquireSource(); });
    Register("acquire.Acquire", TMsgLanguageWords::RSMsg_Acquire,
             [](TRastrumIO& IO) { return IO.Acquire(); });
}

} // namespace rs
