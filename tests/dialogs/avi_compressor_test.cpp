// Writing an AVI file without naming a compressor: the person chooses one of the media
// module's encoders in a list; cancelling leaves no file and answers "no compressor".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs.h"
#include "mediafile.h"
#include "rastrumio.h"
#include "rsiopreviews.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs {
namespace avi_compressor_test {

TEST(AviCompressor, ChosenInAListOfTheModulesEncoders) {
    RegisterDialogsUnit();
    test::TempDir dir;
    const std::string out = dir.File("chosen.avi");
    TRastrumIO io;
    ASSERT_TRUE(io.RSBitmap()->Allocate(16, 12, TRSPixelFormat::rs24RGB));
    io.RSBitmap()->Fill(static_cast<double>(0x204080));
    io.Params().SetWidth(16);
    io.Params().SetHeight(12);
    const std::vector<std::string> encoders = TAviWriter::Encoders();
    ASSERT_FALSE(encoders.empty());
    EXPECT_EQ(encoders.front(), "DIB ");
    const auto mjpg = std::find(encoders.begin(), encoders.end(), "MJPG");
    ASSERT_NE(mjpg, encoders.end());
    {
        TScopedDialogs dlg;
        dlg->AnswerChoice(static_cast<int32_t>(mjpg - encoders.begin()));
        ASSERT_EQ(io.CreateAVIFile(out, 25, ""), TRSCreateAVIFileResult::rsaviOK);
        ASSERT_EQ(dlg->Requests().size(), 1u);
        EXPECT_EQ(dlg->Requests()[0].Kind, TDialogKind::dkChoice);
        EXPECT_EQ(dlg->Requests()[0].Items, encoders);
        io.SaveToAVI();
        io.SaveToAVI();
        io.CloseAVIFile();
    }
    // The file holds the two frames the chosen encoder made.
    TRastrumIO reader;
    EXPECT_EQ(reader.OpenAVIFile(out), 2);
    reader.CloseAVIFile();
    // Cancelled: no compressor, the component aborting, no file.
    const std::string none = dir.File("cancelled.avi");
    {
        TScopedDialogs dlg;
        dlg->Cancel();
        EXPECT_EQ(io.CreateAVIFile(none, 25, ""), TRSCreateAVIFileResult::rsaviNOCOMPRESSOR);
        EXPECT_TRUE(io.Aborting());
    }
    EXPECT_FALSE(std::filesystem::exists(none));
    // Without a dialog installed the request stays unsupported.
    const TAVICompressorDialog saved = SetAVICompressorDialog(nullptr);
    EXPECT_THROW(io.CreateAVIFile(none, 25, ""), ERSException);
    SetAVICompressorDialog(saved);
}

} // namespace avi_compressor_test
} // namespace rs
