// The I/O component's file commands run from the command registry: a load or save that
// fails says so, as the component's own calls do.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codecs_started.h"
#include "rastrumio.h"
#include "rscommands.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs {
namespace io_commands_test {

bool RunFileCommand(const char* Name, TRastrumIO& IO, const std::string& File) {
    const TRSCommand* row = Commands().Find(Name);
    EXPECT_NE(row, nullptr) << Name;
    if (!row)
        return false;
    std::unique_ptr<TRSCommandParams> params = row->MakeParams();
    EXPECT_TRUE(params->SetFieldText("FileName", File));
    return RunCommand(*row, {&IO, params.get()});
}

class IOCommands : public test::CodecsStarted {};

// The library's start registers the rows.
TEST_F(IOCommands, FailedLoadsAndSavesAnswerFalse) {
    test::TempDir dir;
    TRastrumIO io;
    io.RSBitmap()->Allocate(7, 5, TRSPixelFormat::rs24RGB);
    io.RSBitmap()->Fill(TRGBA{0, 0, 255, 255});
    EXPECT_TRUE(RunFileCommand("io.SaveToFile", io, dir.File("red.ppm")));
    // A file that cannot be made raises, as the component's own save does.
    EXPECT_ANY_THROW(RunFileCommand("io.SaveToFile", io, dir.File("nowhere/red.ppm")));
    // A save the writer refuses answers false: no image.
    TRastrumIO empty;
    EXPECT_FALSE(RunFileCommand("io.SaveToFile", empty, dir.File("empty.ppm")));

    TRastrumIO back;
    EXPECT_TRUE(RunFileCommand("io.LoadFromFile", back, dir.File("red.ppm")));
    EXPECT_EQ(back.RSBitmap()->Width(), 7);
    EXPECT_FALSE(RunFileCommand("io.LoadFromFile", back, dir.File("missing.ppm")));
    EXPECT_TRUE(back.Aborting());
}

} // namespace io_commands_test
} // namespace rs
