// The file commands as command rows (see rsiocommands.h).
#include "rsiocommands.h"

#include "rastrumio.h"
#include "rscommands.h"

namespace rs {

namespace {

// A null Params and a record of another type both make the cast yield null, so the command then
// runs with an empty file name and format 0 from the shared kNone.
const TRSIOFileCommandParams& FileParams(const TRSCommandContext& C) {
    static const TRSIOFileCommandParams kNone{};
    auto* p = dynamic_cast<TRSCommandParamsOf<TRSIOFileCommandParams>*>(C.Params);
    return p ? p->Record : kNone;
}

bool IsIO(const TRSCommandContext& C) {
    return dynamic_cast<TRastrumIO*>(C.Target) != nullptr;
}

// Run answers whether the file was loaded or saved.
TRSCommand FileRow(const char* Name, TMsgLanguageWords Word,
                   bool (*Run)(TRastrumIO&, const TRSIOFileCommandParams&)) {
    TRSCommand r;
    r.Name = Name;
    r.CaptionWord = Word;
    r.Category = "file";
    r.Enabled = IsIO;
    r.MakeParams = &MakeCommandParams<TRSIOFileCommandParams>;
    // The target is cast again here rather than trusting that Enabled was asked first; a target
    // that is no TRastrumIO gives false before Run is reached.
    r.Execute = [Run](TRSCommandContext& C) {
        auto* io = dynamic_cast<TRastrumIO*>(C.Target);
        return io != nullptr && Run(*io, FileParams(C));
    };
    return r;
}

} // namespace

void RegisterIOCommands() {
    Commands().Register(FileRow("io.LoadFromFile", TMsgLanguageWords::RSMSG_LOAD,
                                [](TRastrumIO& IO, const TRSIOFileCommandParams& P) {
                                    return IO.LoadFromFile(P.FileName, P.FileFormat);
                                }));
    Commands().Register(FileRow("io.SaveToFile", TMsgLanguageWords::RSMSG_SAVE,
                                [](TRastrumIO& IO, const TRSIOFileCommandParams& P) {
                                    IO.SaveToFile(P.FileName, P.FileFormat);
                                    // Success is read from the abort flag, so this must follow
                                    // SaveToFile on the same object.
                                    return !IO.Aborting();
                                }));
}

void UnregisterIOCommands() {
    // Names must match those in RegisterIOCommands letter for letter; a row added there needs its
    // line here.
    Commands().Unregister("io.LoadFromFile");
    Commands().Unregister("io.SaveToFile");
}

} // namespace rs
