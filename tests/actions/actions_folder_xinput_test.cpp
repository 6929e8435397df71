// The folder actions' shortcuts by real keys: a folder view in a window of its own under a
// virtual X display (1280 x 1024 x 24, Fusion), an entry selected by a click through xdotool,
// then Ctrl+Delete sends it to the Trash (trash-list shows it) and F2 (the rename action with
// the key the program gave it) renames it through the input box, each with the same result
// as the action run by code on another entry; Ctrl+C puts the file on the desktop's clipboard
// as text/uri-list and x-special/gnome-copied-files (read by xclip), and Paste copies it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clipboard.h"
#include "codecs_started.h"
#include "dialogs.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rsmviewcommands.h"
#include "rsxactionsfolder.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs::test::actions_folder_xinput_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildVar = "RS_FOLDER_ACTIONS_X_CHILD";

template <class F> bool WaitFor(F Done, int Seconds) {
    const auto end = Clock::now() + std::chrono::seconds(Seconds);
    while (!Done() && Clock::now() < end)
        ProcessGuiEvents(20);
    return Done();
}

// Runs a program that asks this process (the clipboard's owner) for something, answering it
// meanwhile.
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

// The desktop's clipboard in place of the in-memory one, as the program installs it.
struct TDesktopClipboard {
    TDesktopClipboard() : Previous(SetClipboard(CreateQtClipboard())) {}
    ~TDesktopClipboard() { SetClipboard(std::move(Previous)); }
    std::unique_ptr<TClipboard> Previous;
};

// A 1 x 1 PNG (the folder lists pictures).
const std::string
    kPng("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
         "\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00"
         "\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
         69);

class FolderActionsX : public CodecsStarted {};

TEST(FolderActionsXRun, DeleteAndRenameByTheirKeys) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "trash-list", "xclip");
    RerunUnderXvfb("FolderActionsXXChild.*", kChildVar, "-screen 0 1280x1024x24",
                   {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

RS_XVFB_CHILD_TEST_F(FolderActionsX, KeysDoWhatTheCodeDoes, kChildVar) {
    RS_REQUIRE_TOOLS("xdotool", "trash-list", "xclip");
    EnsureGuiApplication();
    TDesktopClipboard clipboard;
    RegisterMViewCommands();
    TempDir dir;
    const std::string root = dir.Path(), folder = root + "/files";
    fs::create_directories(folder);
    fs::create_directories(root + "/data");
    ScopedEnv data("XDG_DATA_HOME", (root + "/data").c_str());
    for (const char* n : {"a.png", "b.png", "c.png", "d.png"})
        std::ofstream(folder + "/" + n, std::ios::binary) << kPng;

    auto v = TRastrumFolderMView::Create();
    v->SetBounds(0, 0, 500, 400);
    v->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    v->SetFolder(folder);
    v->Show();
    v->Update();
    ProcessGuiEvents(300);
    ASSERT_EQ(v->ImageCount(), 4);

    TRSFolderMViewDeleteSelectedFilesFromFolder del;
    TRSFolderMViewRenameSelectedFile rename;
    rename.SetInplaceEditing(false);
    rename.SetShortCut(vkF2);
    TRSFolderMViewCopySelectedFilesToClipboard copy;
    del.AddTo(*v);
    rename.AddTo(*v);
    copy.AddTo(*v);
    TScopedDialogs dialogs;
    std::vector<int32_t> ran; // the actions that ran, by picture index
    v->OnActionExecute = [&](TObject*, TObject*, int32_t ID) { ran.push_back(ID); };

    // Selects the entry of Name by a click on it.
    const auto click = [&](const std::string& Name) {
        const int32_t idx = v->IndexOfFile(folder + "/" + Name);
        ASSERT_GE(idx, 0) << Name;
        const TPoint p = v->ClientToScreen({v->GetImageX(idx) + 40, v->GetImageY(idx) + 40});
        Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)}, 100);
        Xdo({"click", "1"}, 300);
        ASSERT_TRUE(WaitFor([&] { return v->SelectedImage() == v->IndexOfFile(folder + "/" + Name); }, 5));
    };

    // Delete: by the key, then by code; both in the Trash.
    click("a.png");
    dialogs->AnswerMessage(TModalResult::mrYes);
    Xdo({"key", "ctrl+Delete"}, 300);
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder + "/a.png"); }, 10));
    EXPECT_EQ(ran, std::vector<int32_t>{104}) << "the key ran the action";
    v->SetSelectedImage(v->IndexOfFile(folder + "/b.png"));
    dialogs->AnswerMessage(TModalResult::mrYes);
    del.ExecuteTarget(v.get());
    EXPECT_FALSE(fs::exists(folder + "/b.png"));
    std::string out;
    ASSERT_EQ(RunToolCapture({FindTool("trash-list")}, out), 0);
    EXPECT_NE(out.find(folder + "/a.png"), std::string::npos) << out;
    EXPECT_NE(out.find(folder + "/b.png"), std::string::npos) << out;

    // Rename: F2 with the typed name, then by code.
    v->RefreshFileList();
    ProcessGuiEvents(100);
    click("c.png");
    dialogs->AnswerText("c-key.png");
    Xdo({"key", "F2"}, 300);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(folder + "/c-key.png"); }, 10));
    EXPECT_EQ(ran, (std::vector<int32_t>{104, 104, 107}));
    v->SetSelectedImage(v->IndexOfFile(folder + "/d.png"));
    dialogs->AnswerText("d-code.png");
    rename.ExecuteTarget(v.get());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"c-key.png", "d-code.png"}));

    // Copy by the key: both lists on the desktop's clipboard; Paste copies the file.
    v->RefreshFileList();
    ProcessGuiEvents(100);
    click("c-key.png");
    Xdo({"key", "ctrl+c"}, 300);
    const std::string uri = "file://" + folder + "/c-key.png";
    std::string uris, gnome;
    EXPECT_TRUE(WaitFor(
        [&] {
            return RunToolAnswering({"xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o"},
                                    uris) == 0 &&
                   uris.find(uri) != std::string::npos;
        },
        10))
        << uris;
    EXPECT_EQ(RunToolAnswering(
                  {"xclip", "-selection", "clipboard", "-t", "x-special/gnome-copied-files", "-o"}, gnome),
              0);
    EXPECT_EQ(gnome.rfind("copy\n", 0), 0u) << gnome;
    EXPECT_NE(gnome.find(uri), std::string::npos) << gnome;
    EXPECT_EQ(ran.back(), 105);
    fs::create_directories(root + "/other");
    auto other = TRastrumFolderMView::Create();
    other->SetFolder(root + "/other");
    TRSFolderMViewPasteFilesFromClipboard paste;
    ASSERT_TRUE(paste.HandlesTarget(other.get()));
    paste.UpdateTarget(other.get());
    ASSERT_TRUE(paste.Enabled());
    paste.ExecuteTarget(other.get());
    EXPECT_TRUE(fs::exists(root + "/other/c-key.png"));
    EXPECT_TRUE(fs::exists(folder + "/c-key.png"));
    UnregisterMViewCommands();
}

} // namespace rs::test::actions_folder_xinput_test
