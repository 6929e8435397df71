// Two folder views in two processes under a virtual X display (1280 x 1024 x 24, Fusion,
// DejaVu Sans 9), driven by xdotool with the real pointer and keyboard.
//
// The drag: two files selected in the first by clicks are dragged (the X drag-and-drop
// protocol between the processes) onto a folder entry of the second, which copies them into
// that folder. Checked through the files and the names the second process received.
//
// The browse: in the first view's details list a double click opens a folder and Backspace
// goes back; two clicks on the name header sort up, then down; F2, typing and Enter rename a
// file on disk; the context menu's New Folder and its input box make a folder; Ctrl+X there
// and Ctrl+V in the second process move two files (the clipboard emptied afterwards);
// Shift+Delete deletes a file for good without a question and Delete, once its question
// box is answered from the keyboard, sends one to the Trash (trash-list shows it). Each step
// is checked on disk and through the X server's pictures of the windows, compared with
// golden pictures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clipboard.h"
#include "codecs_started.h"
#include "file_util.h"
#include "golden_png.h"
#include "menus.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsmsgwords.h"
#include "rsxbitmaps.h"
#include "rsxfoldermview.h"
#include "scoped_env.h"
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

// Root/A with one.png, two.png and three.png; Root/B with b.png and the folder inbox.
void MakeFolders(const std::string& Root) {
    fs::create_directories(Root + "/A");
    fs::create_directories(Root + "/B/inbox");
    WritePicture(Root + "/A/one.png", 0x3060C0);
    WritePicture(Root + "/A/two.png", 0x40A040);
    WritePicture(Root + "/A/three.png", 0xC04020);
    WritePicture(Root + "/B/b.png", 0x808080);
}

// A folder view over Folder at x = Left, shown. Look (when given) sets its style and order before
// the folder is read: entries loaded before a change of style keep what they were loaded as
// (a thumbnail), those loaded after get the new style's look (the details list's icon), so a
// style set after the loads began would make the first picture depend on how far they got.
std::unique_ptr<TRastrumFolderMView>
ShownFolderView(const std::string& Folder, int32_t Left,
                const std::function<void(TRastrumFolderMView&)>& Look = nullptr) {
    auto v = TRastrumFolderMView::Create();
    v->SetBounds(Left, 0, 500, 400);
    for (TFont* f : {&v->TopTextFont(), &v->InfoTextFont(), &v->BottomTextFont()}) {
        f->SetName("DejaVu Sans");
        f->SetSize(9);
        f->SetColor(clBlack);
    }
    v->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    if (Look)
        Look(*v);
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

// The screen point at the middle of the client points where entry idx is hit (a row of the
// details list is lower than a thumbnail cell); (-1, -1) when none is.
TPoint ScreenPointOfHit(TRastrumFolderMView& V, int32_t idx) {
    int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    for (int32_t y = 0; y < V.ClientHeight(); y += 2)
        for (int32_t x = 0; x < V.ClientWidth(); x += 4)
            if (V.ImageAtPos(x, y) == idx) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {-1, -1};
    return V.ClientToScreen({(left + right) / 2, (top + bottom) / 2});
}

// The names of the entries in the view's order.
std::vector<std::string> InOrder(TRastrumFolderMView& V) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < V.ImageCount(); ++i)
        out.push_back(fs::path(V.GetImageFileName(i)).filename().string());
    return out;
}

// Whether the view has nothing left to load: no loader running or waiting, and the last paint
// drew every visible entry as loaded (not the look of an entry still loading).
bool LoadsDone(TRastrumFolderMView& V) {
    return V.JobsRunning() == 0 && V.JobsWaiting() == 0 && V.AllDisplayed();
}

// The peer's last report in Root/peer-loads: its entry count and whether its loads were done.
bool PeerLoadsDone(const std::string& Root, int32_t Count) {
    int32_t count = -1, done = 0;
    std::ifstream(Root + "/peer-loads") >> count >> done;
    return count == Count && done == 1;
}

// The second process, run from the test's process on a thread of its own (its end awaited
// there); told to stop through the file Root/stop however the test ends.
class TPeerProcess {
  public:
    explicit TPeerProcess(const std::string& Root) : fRoot(Root) {
        std::error_code ec;
        const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
        fThread = std::thread([this, self] {
            fRc = RunTool({"env", "-u", kChildVar, std::string(kPeerVar) + "=" + fRoot, self,
                           "--gtest_filter=FolderXdndXChild.Peer", "--gtest_brief=1"},
                          fRoot + "/peer-out.txt", fRoot + "/peer-err.txt");
        });
    }
    ~TPeerProcess() { Stop(); }
    // Waits for the peer's window; its screen point of the "inbox" entry and its window.
    bool WaitReady(TPoint& Inbox, uint64_t& Window) {
        if (!WaitFor([&] { return fs::exists(fRoot + "/peer-ready"); }, 60))
            return false;
        std::ifstream(fRoot + "/peer-ready") >> Inbox.X >> Inbox.Y >> Window;
        return true;
    }
    std::string Output() const { return ReadAll(fRoot + "/peer-out.txt") + ReadAll(fRoot + "/peer-err.txt"); }
    // Tells the peer to stop and waits for its end; its exit status.
    int Stop() {
        if (fThread.joinable()) {
            std::ofstream(fRoot + "/stop") << "stop\n";
            fThread.join();
        }
        return fRc;
    }

  private:
    std::string fRoot;
    std::thread fThread;
    int fRc = -1;
};

// The desktop's clipboard in place of the in-memory one, as the program installs it.
struct TDesktopClipboard {
    TDesktopClipboard() : Previous(SetClipboard(CreateQtClipboard())) {}
    ~TDesktopClipboard() { SetClipboard(std::move(Previous)); }
    std::unique_ptr<TClipboard> Previous;
};

class FolderXdnd : public CodecsStarted {};

TEST(FolderViewXRun, DragAndDropBetweenTwoProcesses) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool");
    test::RerunUnderXvfb("FolderXdndXChild.TwoFiles*", kChildVar, "-screen 0 1280x1024x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

TEST(FolderViewXRun, BrowseSortRenameMoveAndDeleteByRealInput) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import", "xclip", "trash-list");
    test::RerunUnderXvfb("FolderXdndXChild.Browse*", kChildVar, "-screen 0 1280x1024x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

// The second process: its folder view at x = 640 over Root/B, watching it, files dropped
// onto it taken (copied or moved) and Ctrl+V pasting without questions; writes the screen
// point of its "inbox" entry and its window to Root/peer-ready, each drop's names to
// Root/peer-drops, and ends when Root/stop appears (or after 240 s).
RS_XVFB_CHILD_TEST_F(FolderXdnd, Peer, kPeerVar) {
    const std::string root = std::getenv(kPeerVar);
    TDesktopClipboard clipboard;
    auto v = ShownFolderView(root + "/B", 640);
    v->SetAutoDropFiles({TRSFileDragDropActionsItem::rsdaCopy, TRSFileDragDropActionsItem::rsdaMove});
    v->SetFolderInteract({TRSFolderInteractOption::rsboOpenFoldersOnDblClick,
                          TRSFolderInteractOption::rsboEnableFolderShortcuts,
                          TRSFolderInteractOption::rsboEnableFileShortcuts});
    v->SetFileOperationOptions({});
    v->SetAutoRefresh(true);
    v->OnDropFiles = [&](TObject*, TStrings& Files, int32_t& Effect) {
        std::ofstream log(root + "/peer-drops", std::ios::app);
        for (int32_t i = 0; i < Files.Count(); ++i)
            log << fs::path(Files.Strings(i)).filename().string() << ' ' << Effect << '\n';
    };
    ASSERT_TRUE(WaitFor([&] { return v->Watching(); }, 10));
    const int32_t inbox = v->IndexOfFile(root + "/B/inbox");
    ASSERT_GE(inbox, 0);
    const TPoint p = ScreenPointOf(*v, inbox);
    {
        std::ofstream ready(root + "/peer-ready.tmp");
        ready << p.X << ' ' << p.Y << ' ' << v->WindowId() << '\n';
    }
    fs::rename(root + "/peer-ready.tmp", root + "/peer-ready");
    // Its entry count and whether its loads are done, in Root/peer-loads whenever either
    // changes (written beside and renamed: a reader sees a whole report).
    std::string reported;
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string now = std::to_string(v->ImageCount()) + ' ' + (LoadsDone(*v) ? "1" : "0");
            if (now != reported) {
                std::ofstream(root + "/peer-loads.tmp") << now << '\n';
                fs::rename(root + "/peer-loads.tmp", root + "/peer-loads");
                reported = now;
            }
            return fs::exists(root + "/stop");
        },
        240));
}

RS_XVFB_CHILD_TEST_F(FolderXdnd, TwoFilesDraggedOntoAFolderOfAnotherProcess, kChildVar) {
    RS_REQUIRE_TOOLS("xdotool");
    TempDir dir;
    const std::string root = dir.Path();
    MakeFolders(root);

    TPeerProcess peer(root);

    auto v = ShownFolderView(root + "/A", 0);
    v->SetAutoDragFiles(TRSFileDragDropActions{TRSFileDragDropActionsItem::rsdaCopy});
    v->SetEnableMultiSelect(true);
    // A press on a selected file keeps the selection until the release, so a drag carries
    // every selected file.
    v->SetMultiSelectionOptions({TRSMultiSelectionOption::rsmoOptimizeForDragging});
    v->Update();
    ProcessGuiEvents(100);
    ASSERT_EQ(v->ImageCount(), 3);
    TPoint target{};
    uint64_t peerWindow = 0;
    ASSERT_TRUE(peer.WaitReady(target, peerWindow)) << peer.Output();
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
    EXPECT_EQ(peer.Stop(), 0) << peer.Output();
}

// The X server's picture of window Window once its view's loads have ended (LoadsEnded) and
// the picture has settled (two in a row the same, the pointer parked away from both views),
// compared with multiview/<Golden>. Two equal pictures alone do not say the loads ended: on a
// busy machine a loader can take longer than the pause between them, which then agree on a
// cell whose entry is still loading.
void ExpectWindowMatches(uint64_t Window, const std::string& Golden, const TempDir& Dir,
                         const std::function<bool()>& LoadsEnded) {
    ASSERT_TRUE(WaitFor(LoadsEnded, 30)) << Golden << ": the view's loads did not end";
    Xdo({"mousemove", "1270", "1010"}, 50);
    const std::string file = Dir.File("shot.ppm");
    std::string previous, current;
    const auto end = Clock::now() + std::chrono::seconds(20);
    do {
        previous = current;
        ProcessGuiEvents(250);
        ASSERT_EQ(RunTool({"import", "-window", std::to_string(Window), "-depth", "8", "PPM:" + file}), 0);
        current = ReadAll(file);
    } while ((current.empty() || current != previous) && Clock::now() < end);
    ASSERT_EQ(current, previous) << Golden << ": the window did not settle";
    ExpectFileMatchesGolden(file, "multiview/" + Golden);
}

// Runs a tool (at most 10 s) on a thread while this one keeps the window's events going:
// the tool may ask this process, which owns the clipboard. Its exit status, its output in Out.
int RunToolAnswering(std::vector<std::string> Args, std::string& Out) {
    Args.insert(Args.begin(), {"timeout", "10"});
    int rc = -1;
    std::atomic<bool> done{false};
    std::thread tool([&] {
        rc = RunToolCapture(Args, Out);
        done = true;
    });
    WaitFor([&] { return done.load(); }, 20);
    tool.join();
    return rc;
}

// The entries of `trash-list` (the Trash of XDG_DATA_HOME and of the mounted volumes) that
// came from under Root.
std::vector<std::string> TrashedFrom(const std::string& Root) {
    std::string out;
    EXPECT_EQ(RunToolCapture({"trash-list"}, out), 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find(Root + "/") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// The context menu of the view's empty space holds only the folder commands' New Folder.
struct TNewFolderMenuOnly {
    TNewFolderMenuOnly() {
        SetMViewPopupMenuFiller(
            [](TPopupMenu& Menu, TRSCustomMView& View, const TRastrumMViewButtons&, int32_t) {
                if (auto* folder = dynamic_cast<TRastrumFolderMView*>(&View))
                    folder->AddPopupMenuGroup(Menu.Items(), TRastrumMViewButton::imbFolderEdit);
            });
    }
    ~TNewFolderMenuOnly() { SetMViewPopupMenuFiller(nullptr); }
};

RS_XVFB_CHILD_TEST_F(FolderXdnd, BrowseSortRenameMoveAndDelete, kChildVar) {
    RS_REQUIRE_TOOLS("xdotool", "import", "xclip", "trash-list");
    TempDir dir, shots;
    const std::string root = dir.Path();
    // The Trash of this run is its own (its volume's Trash is the same one).
    ScopedEnv data("XDG_DATA_HOME", (root + "/data").c_str());
    fs::create_directories(root + "/data");
    MakeFolders(root);
    fs::create_directories(root + "/A/sub");
    WritePicture(root + "/A/photo.JPG", 0x2020C0);
    WritePicture(root + "/A/sub/inner.png", 0x00C0C0);
    TPeerProcess peer(root);

    // The details list sorted by name, downwards, with every shortcut and a watch.
    TNewFolderMenuOnly menu;
    TDesktopClipboard clipboard;
    auto v = ShownFolderView(root + "/A", 0, [](TRastrumFolderMView& V) {
        V.SetStyleEx(TRSMStyle::rsmsColumns, TRSRastrumMViewDefaultText::rsdtFilename,
                     TRSRastrumMViewDefaultText::rsdtFileSize, TRSRastrumMViewDefaultText::rsdtNone);
        V.SetSortOrderEx(TRSRastrumMViewSortBy::rssbFilenameWithoutPath, {TRSMSortOption::rssDescending});
    });
    v->SetFolderInteract({TRSFolderInteractOption::rsboOpenFoldersOnDblClick,
                          TRSFolderInteractOption::rsboEnableFolderShortcuts,
                          TRSFolderInteractOption::rsboEnableFileShortcuts,
                          TRSFolderInteractOption::rsboClickToSortColumns});
    // No question boxes: the confirmations are another test's; the keys are this one's.
    v->SetFileOperationOptions({TRSFileOperationOption::rsioSendToRecycleBin});
    v->SetEnableMultiSelect(true);
    v->SetPopupMenus({TRSMPopupMode::impDefault});
    v->SetAutoRefresh(true);
    v->Update();
    ProcessGuiEvents(200);
    ASSERT_TRUE(WaitFor([&] { return v->Watching(); }, 10));
    const std::string win = std::to_string(v->WindowId());
    const auto loaded = [&] { return LoadsDone(*v); };
    using Names = std::vector<std::string>;
    ASSERT_EQ(InOrder(*v), (Names{"two.png", "three.png", "photo.JPG", "one.png", "sub"}));
    TPoint inbox{};
    uint64_t peerWindow = 0;
    ASSERT_TRUE(peer.WaitReady(inbox, peerWindow)) << peer.Output();
    ExpectWindowMatches(v->WindowId(), "folder_x_start.png", shots, loaded);

    const auto pointAt = [&](const std::string& Name) {
        const TPoint p = ScreenPointOfHit(*v, v->IndexOfFile(root + "/A/" + Name));
        EXPECT_GE(p.X, 0) << Name << " is not shown";
        return std::vector<std::string>{"mousemove", std::to_string(p.X), std::to_string(p.Y)};
    };
    const auto click = [&](const std::string& Name, const std::string& Key) {
        Xdo(pointAt(Name), 100);
        if (!Key.empty())
            Xdo({"keydown", Key}, 50);
        Xdo({"click", "1"}, 100);
        if (!Key.empty())
            Xdo({"keyup", Key}, 50);
        ProcessGuiEvents(400); // past the double-click time
    };
    // A key with modifiers held around it ("ctrl+x": Ctrl down, X pressed and released, Ctrl
    // up, as a hand does; xdotool's own combination lets go of Ctrl first, and the view acts
    // on the key's release).
    const auto keys = [&](const std::string& Window, const std::string& Keys) {
        Xdo({"windowfocus", "--sync", Window}, 50);
        std::vector<std::string> mods;
        std::string key = Keys;
        for (size_t plus; (plus = key.find('+')) != std::string::npos; key.erase(0, plus + 1))
            mods.push_back(key.substr(0, plus));
        for (const std::string& m : mods)
            Xdo({"keydown", m}, 50);
        Xdo({"key", key}, 50);
        for (const std::string& m : mods)
            Xdo({"keyup", m}, 50);
        ProcessGuiEvents(100);
    };

    // A double click on the folder opens it; Backspace goes back up.
    Xdo(pointAt("sub"), 100);
    Xdo({"click", "--repeat", "2", "--delay", "80", "1"}, 100);
    ASSERT_TRUE(WaitFor([&] { return v->CurrentFolder() == root + "/A/sub/"; }, 10)) << v->CurrentFolder();
    EXPECT_EQ(InOrder(*v), Names{"inner.png"});
    ExpectWindowMatches(v->WindowId(), "folder_x_sub.png", shots, loaded);
    keys(win, "BackSpace");
    ASSERT_TRUE(WaitFor([&] { return v->CurrentFolder() == root + "/A/"; }, 10)) << v->CurrentFolder();
    EXPECT_EQ(v->ImageCount(), 5);

    // The name header: a click sorts up, a second one down (on its caption, away from the
    // column's border, which a pointer near it grabs for resizing).
    ASSERT_GT(v->TextColumnRight(0), 120);
    const TPoint header = v->ClientToScreen({60, 8});
    const auto clickHeader = [&] {
        Xdo({"mousemove", std::to_string(header.X), std::to_string(header.Y)}, 100);
        Xdo({"click", "1"}, 100);
        ProcessGuiEvents(400);
    };
    clickHeader();
    ASSERT_TRUE(WaitFor([&] { return v->SortAscending(); }, 10));
    EXPECT_EQ(v->SortOrder(), TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    EXPECT_EQ(InOrder(*v), (Names{"sub", "one.png", "photo.JPG", "three.png", "two.png"}));
    ExpectWindowMatches(v->WindowId(), "folder_x_sorted_up.png", shots, loaded);
    clickHeader();
    ASSERT_TRUE(WaitFor([&] { return !v->SortAscending(); }, 10));
    EXPECT_EQ(InOrder(*v), (Names{"two.png", "three.png", "photo.JPG", "one.png", "sub"}));
    ExpectWindowMatches(v->WindowId(), "folder_x_sorted_down.png", shots, loaded);

    // F2 edits the name in place; the typed name without extension keeps the file's, in
    // lower case.
    click("photo.JPG", "");
    ASSERT_TRUE(WaitFor([&] { return v->SelectedImage() == v->IndexOfFile(root + "/A/photo.JPG"); }, 10));
    keys(win, "F2");
    ASSERT_TRUE(WaitFor([&] { return v->TextEditorShown(); }, 10));
    Xdo({"key", "ctrl+a"}, 100);
    Xdo({"type", "--delay", "40", "new"}, 100);
    Xdo({"key", "Return"}, 200);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(root + "/A/new.jpg"); }, 10));
    EXPECT_FALSE(fs::exists(root + "/A/photo.JPG"));
    EXPECT_TRUE(
        WaitFor([&] { return !v->TextEditorShown() && v->IndexOfFile(root + "/A/new.jpg") >= 0; }, 10));
    ExpectWindowMatches(v->WindowId(), "folder_x_renamed.png", shots, loaded);

    // The context menu of the empty space below the entries: New Folder, then its input box
    // (a window of its own, its own event loop here): the keys go from a thread while this
    // one keeps the events going.
    const TPoint below = v->ClientToScreen({250, 360});
    Xdo({"mousemove", std::to_string(below.X), std::to_string(below.Y)}, 100);
    Xdo({"click", "3"}, 300);
    ASSERT_TRUE(WaitFor([&] { return v->AutoPopupMenu() && v->AutoPopupMenu()->IsShowing(); }, 10));
    const std::string title = "^" + GetMsgWord(TMsgLanguageWords::RSMsg_CreateFolder) + "$";
    int boxRc = -1;
    std::string boxTrace;
    std::thread box([&] {
        const std::string fresh = root + "/A/fresh";
        const auto end = Clock::now() + std::chrono::seconds(25);
        const auto wait = [](int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); };
        boxRc = RunTool({"timeout", "10", "xdotool", "key", "Down", "sleep", "0.2", "key", "Return"});
        std::string id, out;
        while (boxRc == 0 && !fs::is_directory(fresh) && Clock::now() < end) {
            if (id.empty()) {
                if (RunToolCapture({"xdotool", "search", "--onlyvisible", "--name", title}, out) == 0)
                    id = out.substr(0, out.find('\n'));
                else
                    wait(100);
                continue;
            }
            // The closing menu hands the keyboard back to the view's window, which can come
            // after the box took it: type only once the box holds it, and again (over the
            // whole line) when the first answer went nowhere.
            RunTool({"xdotool", "windowfocus", id});
            wait(300);
            if (RunToolCapture({"xdotool", "getwindowfocus"}, out) != 0 ||
                out.substr(0, out.find('\n')) != id) {
                boxTrace += "focus on " + out.substr(0, out.find('\n')) + " not " + id + "; ";
                continue;
            }
            RunTool({"xdotool", "key", "ctrl+a", "type", "--delay", "40", "fresh"});
            RunTool({"xdotool", "key", "Return"});
            for (int i = 0; i < 50 && !fs::is_directory(fresh); ++i)
                wait(100);
            if (!fs::is_directory(fresh))
                boxTrace += "typed into " + id + ", no folder; ";
        }
        // However it went, the box is not left open (its event loop would hold the test).
        if (!fs::is_directory(fresh))
            RunTool({"timeout", "10", "xdotool", "search", "--onlyvisible", "--name", title, "windowfocus",
                     "%1", "key", "Escape"});
    });
    const bool made = WaitFor([&] { return fs::is_directory(root + "/A/fresh"); }, 30);
    box.join();
    ASSERT_TRUE(made) << "no new folder; xdotool " << boxRc << "; " << boxTrace;
    EXPECT_EQ(boxRc, 0);
    EXPECT_TRUE(WaitFor([&] { return v->IndexOfFile(root + "/A/fresh") >= 0; }, 10));
    ExpectWindowMatches(v->WindowId(), "folder_x_new_folder.png", shots, loaded);

    // Ctrl+X on two files here, Ctrl+V in the other process: moved there, gone here, and
    // the clipboard emptied once the move succeeded.
    click("one.png", "");
    click("two.png", "ctrl");
    ASSERT_EQ(v->MultiSelectedImagesCount(), 2);
    keys(win, "ctrl+x");
    std::string marker;
    ASSERT_TRUE(WaitFor(
        [&] {
            return RunToolAnswering(
                       {"xclip", "-selection", "clipboard", "-t", "x-special/gnome-copied-files", "-o"},
                       marker) == 0 &&
                   marker.rfind("cut\n", 0) == 0;
        },
        10))
        << marker << [&] {
               std::string t;
               RunToolAnswering({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}, t);
               return t + " can paste " + std::to_string(v->CanPasteFilesFromClipboard());
           }();
    EXPECT_NE(marker.find("file://" + root + "/A/one.png"), std::string::npos) << marker;
    keys(std::to_string(peerWindow), "ctrl+v");
    ASSERT_TRUE(
        WaitFor([&] { return fs::exists(root + "/B/one.png") && fs::exists(root + "/B/two.png"); }, 20))
        << peer.Output();
    EXPECT_FALSE(fs::exists(root + "/A/one.png"));
    EXPECT_FALSE(fs::exists(root + "/A/two.png"));
    EXPECT_TRUE(WaitFor([&] { return !v->CanPasteFilesFromClipboard(); }, 10))
        << "the clipboard still holds the list";
    EXPECT_TRUE(WaitFor([&] { return v->ImageCount() == 4; }, 10)) << ::testing::PrintToString(InOrder(*v));
    ExpectWindowMatches(v->WindowId(), "folder_x_cut.png", shots, loaded);
    ExpectWindowMatches(peerWindow, "folder_x_pasted.png", shots, [&] { return PeerLoadsDone(root, 4); });

    // With confirmations asked: Shift+Delete deletes for good without a question (nothing in
    // the Trash); Delete asks (the box takes the keyboard, Return answers its default Yes)
    // and sends to the Trash.
    v->SetFileOperationOptions(
        {TRSFileOperationOption::rsioSendToRecycleBin, TRSFileOperationOption::rsioShowConfirmation});
    click("new.jpg", "");
    keys(win, "shift+Delete");
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(root + "/A/new.jpg"); }, 10));
    EXPECT_TRUE(TrashedFrom(root).empty()) << ::testing::PrintToString(TrashedFrom(root));
    click("three.png", "");
    // The box runs its own event loop here: the answer comes from a thread once the box
    // has the keyboard (the focus leaves the view's window).
    bool asked = false;
    std::thread answer([&] {
        const auto end = Clock::now() + std::chrono::seconds(15);
        std::string focus = win;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (RunToolCapture({"xdotool", "getwindowfocus"}, focus) == 0 && !focus.empty() &&
                focus.rfind(win, 0) != 0) {
                asked = true;
                break;
            }
        }
        RunTool({"xdotool", "key", asked ? "Return" : "Escape"});
    });
    keys(win, "Delete");
    const bool trashedNow = WaitFor([&] { return !fs::exists(root + "/A/three.png"); }, 20);
    answer.join();
    EXPECT_TRUE(asked) << "no question box took the keyboard";
    ASSERT_TRUE(trashedNow);
    const std::vector<std::string> trashed = TrashedFrom(root);
    ASSERT_EQ(trashed.size(), 1u) << ::testing::PrintToString(trashed);
    EXPECT_NE(trashed[0].find(root + "/A/three.png"), std::string::npos) << trashed[0];
    EXPECT_TRUE(WaitFor(
        [&] {
            return InOrder(*v) == Names{"sub", "fresh"};
        },
        10))
        << ::testing::PrintToString(InOrder(*v));
    ExpectWindowMatches(v->WindowId(), "folder_x_deleted.png", shots, loaded);

    EXPECT_EQ(peer.Stop(), 0) << peer.Output();
}

} // namespace rs::test::foldermview_xdnd_test
