// The desktop clipboard between processes under a virtual X display: objects one process
// copies paste in a second process with an offset (the first serves the selection while the
// second reads it), and an image that xclip put on the clipboard pastes as a picture object.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "clipboard.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsvect.h"
#include "rsvectextended.h"
#include "rsxbitmaps.h"
#include "vect_clip_fixture.h"
#include "vect_test_util.h"
#include "xvfb_rerun.h"

namespace rs::test::xclip_test {

using enum TRSVObjectKind;

// The desktop's clipboard through Qt.
class VectXClip : public vect::ClipboardStarted {
  protected:
    std::unique_ptr<TClipboard> MakeClipboard() override { return CreateQtClipboard(); }
};

using vect::Corners;

TEST(VectXClipRun, TwoProcessesUnderXvfb) {
    RS_REQUIRE_TOOLS("Xvfb", "xclip");
    test::RerunUnderXvfb("VectXClipXChild.*", "RS_VECT_XCLIP_CHILD", "-screen 0 1280x1024x24");
}

// The second process of CopiedObjectsPasteInAnotherProcess (registered only there): pastes
// what the first one copied, moved to (10, 20).
RS_XVFB_CHILD_TEST_F(VectXClip, PasteInTheSecondProcess, "RS_VECT_XCLIP_PASTER") {
    auto B = WhiteVectView();
    ASSERT_TRUE(B->ObjIsClipboardAvailable(false));
    ASSERT_TRUE(B->ObjPasteFromClipboard(10, 20));
    ASSERT_EQ(B->Objects().ObjectsCount(), 1);
    const int32_t h = B->Objects().GetObjFromIndex(0);
    EXPECT_EQ(B->Objects().GetObjKind(h), rskLINE);
    EXPECT_EQ(Corners(*B, h), (TRect{10, 20, 110, 120}));
    EXPECT_EQ(B->Objects().GetObjUserDataLength(h), 2);
}

RS_XVFB_CHILD_TEST_F(VectXClip, CopiedObjectsPasteInAnotherProcess, "RS_VECT_XCLIP_CHILD") {
    auto A = WhiteVectView();
    const int32_t line = A->Objects().AddNewObject(rskLINE, TRect(0, 0, 100, 100), 0, false);
    A->Objects().SetObjUserData(line, const_cast<char*>("ud"), 2);
    A->Objects().AddSelObject(line);
    ASSERT_TRUE(A->ObjCopyToClipboard());
    ProcessGuiEvents(100);

    // The second process runs on a thread of its own while this one serves the selection.
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);
    TempDir Dir;
    ScopedEnv Paster("RS_VECT_XCLIP_PASTER", "1");
    const std::vector<std::string> Args = {FindTool("timeout"), "120", self,
                                           "--gtest_filter=VectXClipXChild.PasteInTheSecondProcess",
                                           "--gtest_brief=1"};
    auto Done =
        std::async(std::launch::async, [&] { return RunTool(Args, Dir.File("out"), Dir.File("err")); });
    while (Done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        ProcessGuiEvents(50);
    const std::string Out = ReadAll(Dir.File("out"));
    EXPECT_EQ(Done.get(), 0) << Out << ReadAll(Dir.File("err"));
    EXPECT_NE(Out.find("PASSED  ] 1 test"), std::string::npos) << Out;
    EXPECT_EQ(A->Objects().ObjectsCount(), 1) << "copying keeps the objects";
}

RS_XVFB_CHILD_TEST_F(VectXClip, AnImageFromXclipPastesAsAPicture, "RS_VECT_XCLIP_CHILD") {
    RS_REQUIRE_TOOLS("xclip");
    TRSBitmap Img = PatternPicture(1000, 100);
    TempDir Dir;
    const std::string Png = Dir.File("pattern.png");
    {
        TRastrumIO IO;
        IO.SetAttachedRSBitmap(&Img);
        IO.SaveToFile(Png, 0);
        ASSERT_FALSE(IO.Aborting());
        IO.SetAttachedRSBitmap(nullptr);
    }
    // xclip reads the file, then serves the clipboard from the background.
    ASSERT_EQ(RunTool({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", Png}), 0);
    auto V = WhiteVectView(800, 600);
    // xclip takes the selection a moment after it returns: until then the clipboard may still
    // hold what this process copied before.
    for (int i = 0; i < 100 && !(V->ObjIsClipboardAvailable(true) && !V->ObjIsClipboardAvailable(false)); ++i)
        ProcessGuiEvents(50);
    const int32_t h = vect::PastedPicture(*V);
    ASSERT_GE(h, 0);
    TRSBitmap* Pic = V->Objects().GetObjBitmap(h);
    ASSERT_NE(Pic, nullptr);
    ASSERT_EQ(Pic->Width(), 1000);
    ASSERT_EQ(Pic->Height(), 100);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{517, 63}, std::pair{999, 99}})
        EXPECT_EQ(Pic->GetPixels_rs24RGB(x, y), Img.GetPixels_rs24RGB(x, y)) << x << "," << y;
}

} // namespace rs::test::xclip_test
