// Two folder views in two processes under a virtual X display (1280 x 1024 x 24, Fusion): two
// files selected in the first by xdotool clicks are dragged with the real pointer (the X
// drag-and-drop protocol between the processes) onto a folder entry of the second, which
// copies them into that folder. Checked through the files: the folder then holds both, the
// first folder still has them, and the second process wrote the names its view received.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codecs_started.h"
#include "file_util.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsxbitmaps.h"
#include "rsxfoldermview.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs::test::foldermview_xdnd_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildVar = "RS_FOLDER_XDND_CHILD";
constexpr const char* kPeerVar = "RS_FOLDER_XDND_PEER";

// Runs the window's events until Done holds (true) or Seconds have passed (false).
template <class F> bool WaitFor(F Done, int Seconds) {
    const auto end = Clock::now() + std::chrono::seconds(Seconds);
    while (!Done() && Clock::now() < end)
        ProcessGuiEvents(20);
    return Done();
}

void WritePicture(const std::string& Name, uint32_t Color) {
    TRSBitmap b(64, 48, TRSPixelFormat::rs24RGB);
    b.Fill(static_cast<double>(Color));
    TRastrumIO io(nullptr);
    io.SetAttachedRSBitmap(&b);
    io.SaveToFile(Name, 0);
    io.SetAttachedRSBitmap(nullptr);
}

std::unique_ptr<TRastrumFolderMView> ShownFolderView(const std::string& Folder, int32_t Left) {
    auto v = TRastrumFolderMView::Create();
    v->SetBounds(Left, 0, 500, 400);
    v->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    v->SetFolder(Folder);
    v->Show();
    v->Update();
    ProcessGuiEvents(300);
    return v;
}

// The screen point at the middle of entry idx's cell.
TPoint ScreenPointOf(TRastrumFolderMView& V, int32_t idx) {
    return V.ClientToScreen({V.GetImageX(idx) + 40, V.GetImageY(idx) + 40});
}

class FolderXdnd : public CodecsStarted {};

TEST(FolderViewXRun, DragAndDropBetweenTwoProcesses) {
    RS_REQUIRE_TOOLS("xvfb-run", "xdotool");
    test::RerunUnderXvfb("FolderXdndXChild.*", kChildVar, {"-s", "-screen 0 1280x1024x24"},
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

// The second process: its folder view at x = 640 over Root/B, files dropped onto it taken
// (copied or moved); writes the screen point of its "inbox" entry to Root/peer-ready, each
// drop's names to Root/peer-drops, and ends when Root/stop appears (or after 120 s).
RS_XVFB_CHILD_TEST_F(FolderXdnd, Peer, kPeerVar) {
    const std::string root = std::getenv(kPeerVar);
    auto v = ShownFolderView(root + "/B", 640);
    v->SetAutoDropFiles({TRSFileDragDropActionsItem::rsdaCopy, TRSFileDragDropActionsItem::rsdaMove});
    v->OnDropFiles = [&](TObject*, TStrings& Files, int32_t& Effect) {
        std::ofstream log(root + "/peer-drops", std::ios::app);
        for (int32_t i = 0; i < Files.Count(); ++i)
            log << fs::path(Files.Strings(i)).filename().string() << ' ' << Effect << '\n';
    };
    const int32_t inbox = v->IndexOfFile(root + "/B/inbox");
    ASSERT_GE(inbox, 0);
    const TPoint p = ScreenPointOf(*v, inbox);
    {
        std::ofstream ready(root + "/peer-ready.tmp");
        ready << p.X << ' ' << p.Y << '\n';
    }
    fs::rename(root + "/peer-ready.tmp", root + "/peer-ready");
    EXPECT_TRUE(WaitFor([&] { return fs::exists(root + "/stop"); }, 120));
}

RS_XVFB_CHILD_TEST_F(FolderXdnd, TwoFilesDraggedOntoAFolderOfAnotherProcess, kChildVar) {
    RS_REQUIRE_TOOLS("xdotool");
    TempDir dir;
    const std::string root = dir.Path();
    fs::create_directories(root + "/A");
    fs::create_directories(root + "/B/inbox");
    WritePicture(root + "/A/one.png", 0x3060C0);
    WritePicture(root + "/A/two.png", 0x40A040);
    WritePicture(root + "/A/three.png", 0xC04020);
    WritePicture(root + "/B/b.png", 0x808080);

    // The second process, started from here (its end is awaited on a thread of its own).
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);
    int peerRc = -1;
    std::thread peer([&] {
        peerRc = RunTool({"env", "-u", kChildVar, std::string(kPeerVar) + "=" + root, self,
                          "--gtest_filter=FolderXdndXChild.Peer", "--gtest_brief=1"},
                         root + "/peer-out.txt", root + "/peer-err.txt");
    });
    // However the test ends, the second process is told to stop and awaited.
    struct TStop {
        std::string Root;
        std::thread& Peer;
        void Now() {
            if (!Peer.joinable())
                return;
            std::ofstream(Root + "/stop") << "stop\n";
            Peer.join();
        }
        ~TStop() { Now(); }
    } stop{root, peer};

    auto v = ShownFolderView(root + "/A", 0);
    v->SetAutoDragFiles(TRSFileDragDropActions{TRSFileDragDropActionsItem::rsdaCopy});
    v->SetEnableMultiSelect(true);
    // A press on a selected file keeps the selection until the release, so a drag carries
    // every selected file.
    v->SetMultiSelectionOptions({TRSMultiSelectionOption::rsmoOptimizeForDragging});
    v->Update();
    ProcessGuiEvents(100);
    ASSERT_EQ(v->ImageCount(), 3);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(root + "/peer-ready"); }, 60))
        << ReadAll(root + "/peer-out.txt") << ReadAll(root + "/peer-err.txt");
    TPoint target{};
    std::ifstream(root + "/peer-ready") >> target.X >> target.Y;
    ASSERT_GT(target.X, 640);

    // one.png and two.png selected by the pointer: a click, then Ctrl and a click.
    const int32_t one = v->IndexOfFile(root + "/A/one.png"), two = v->IndexOfFile(root + "/A/two.png");
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    const TPoint p1 = ScreenPointOf(*v, one), p2 = ScreenPointOf(*v, two);
    Xdo({"mousemove", std::to_string(p1.X), std::to_string(p1.Y)}, 100);
    Xdo({"click", "1"}, 400);
    Xdo({"mousemove", std::to_string(p2.X), std::to_string(p2.Y)}, 100);
    Xdo({"keydown", "ctrl"}, 50);
    Xdo({"click", "1"}, 100);
    Xdo({"keyup", "ctrl"}, 400);
    ASSERT_TRUE(WaitFor(
        [&] {
            return v->MultiSelectedImagesList() == std::vector<int32_t>{one, two} ||
                   v->MultiSelectedImagesList() == std::vector<int32_t>{two, one};
        },
        5))
        << ::testing::PrintToString(v->MultiSelectedImagesList()) << " selected, " << v->SelectedImage()
        << " current, one " << one << " two " << two << "; pressed at " << p1.X << "," << p1.Y << " and "
        << p2.X << "," << p2.Y << ", origin " << v->ClientOrigin().X << "," << v->ClientOrigin().Y;

    // The drag: pressed on two.png, held, carried across and over the other window's inbox,
    // released there. The drag runs its own event loop in this process, so the pointer is
    // driven by one xdotool run on a thread while this one keeps the events going.
    const auto at = [](int32_t X, int32_t Y) {
        return std::vector<std::string>{"mousemove", std::to_string(X), std::to_string(Y), "sleep", "0.15"};
    };
    std::vector<std::string> drag = {"xdotool"};
    for (const auto& step :
         {at(p2.X, p2.Y), std::vector<std::string>{"mousedown", "1", "sleep", "0.6"}, at(p2.X + 12, p2.Y),
          at(p2.X + 24, p2.Y), at(p2.X + 48, p2.Y + 4), at(p2.X + 200, p2.Y + 10),
          at(target.X - 40, target.Y), at(target.X - 10, target.Y), at(target.X, target.Y),
          at(target.X + 2, target.Y + 1),
          std::vector<std::string>{"sleep", "0.4", "mouseup", "1", "sleep", "0.3"}})
        drag.insert(drag.end(), step.begin(), step.end());
    int dragRc = -1;
    std::thread pointer([&] { dragRc = RunTool(drag); });
    const bool arrived = WaitFor(
        [&] { return fs::exists(root + "/B/inbox/one.png") && fs::exists(root + "/B/inbox/two.png"); }, 30);
    pointer.join();
    EXPECT_EQ(dragRc, 0);
    EXPECT_TRUE(arrived) << "the drop did not copy both files into the inbox";

    // Copied, not moved; only the two dragged; the other process saw the names.
    EXPECT_TRUE(fs::exists(root + "/A/one.png"));
    EXPECT_TRUE(fs::exists(root + "/A/two.png"));
    EXPECT_FALSE(fs::exists(root + "/B/inbox/three.png"));
    EXPECT_FALSE(fs::exists(root + "/B/one.png")) << "into the folder under the pointer, not beside it";
    EXPECT_EQ(ReadAll(root + "/B/inbox/one.png"), ReadAll(root + "/A/one.png"));
    const std::string drops = ReadAll(root + "/peer-drops");
    EXPECT_NE(drops.find("one.png"), std::string::npos) << drops;
    EXPECT_NE(drops.find("two.png"), std::string::npos) << drops;
    EXPECT_EQ(drops.find("three.png"), std::string::npos) << drops;
    stop.Now();
    EXPECT_EQ(peerRc, 0) << ReadAll(root + "/peer-out.txt") << ReadAll(root + "/peer-err.txt");
}

} // namespace rs::test::foldermview_xdnd_test
