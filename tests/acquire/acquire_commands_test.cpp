// Acquisition's command rows: registered with the component's acquisition, captioned with
// message words, enabled on an I/O component only.
#include <gtest/gtest.h>

#include "rastrumio.h"
#include "rsacquireparams.h"
#include "rscommands.h"
#include "rsioacquire.h"

namespace rs::acquire_commands_test {

TEST(AcquireCommands, RowsRunOnAnIOComponent) {
    const TIOAcquisitionMaker previous = SetIOAcquisitionMaker(nullptr);
    RegisterIOAcquisition();
    TRastrumIO io;
    TObject other;
    for (const char* name : {"acquire.SelectSource", "acquire.Acquire"}) {
        SCOPED_TRACE(name);
        const TRSCommand* r = Commands().Find(name);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->CaptionWord.has_value());
        EXPECT_TRUE(CommandEnabled(*r, {&io}));
        EXPECT_FALSE(CommandEnabled(*r, {&other}));
        EXPECT_FALSE(RunCommand(*r, {&other}));
    }
    SetIOAcquisitionMaker(previous);
}

} // namespace rs::acquire_commands_test
