// The folder-browse dialog and the files' context menu: what the dialog is asked (title,
// start folder, new-folder button, files), answers refused outside the root or missing (the
// validation box, the dialog asked again), and the menu's commands as a user picks them in
// an offscreen window: the items each set of flags gives, a command the program handles
// itself, and the menu's own copy, cut, paste, delete to the Trash, rename and properties.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clipboard.h"
#include "controls.h"
#include "dialogs.h"
#include "file_util.h"
#include "menus.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rsxwindowsfunctions.h"
#include "scoped_env.h"
#include "stringlist.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::shellmenu_test {

namespace fs = std::filesystem;

// Runs the browse dialog and the files' menu on a small temporary tree, with scripted answers in
// place of a user. A test queues its answers on TScopedDialogs first, makes the call, then reads
// from Requests what was asked. ShellMenu adds a memory clipboard and a shown host window. Its
// tests reach a command either by clicking an item of the menu shown last or by passing its verb
// to RunShellMenuVerb, and check the outcome on disk, on the clipboard and in the logged requests.
class ShellDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureGuiApplication();
        // inner lies below root and outside beside it, which gives one folder to accept and one to
        // refuse when root is the limit. The file's three bytes come back as the size in the
        // properties box.
        fs::create_directories(dir.File("root/inner"));
        fs::create_directories(dir.File("outside"));
        WriteAll(dir.File("root/file.txt"), std::string("abc"));
    }
    TempDir dir;
    TScopedDialogs dlg;
};

// Without bfoValidate a refused answer ends the call with false and the folder as it was at the
// start. With it, each refusal shows a box and the dialog comes again until an answer is valid or
// the user cancels.
TEST_F(ShellDialogs, BrowseForFolderAsksAndKeepsTheAnswer) {
    using enum TBrowseFolderOption;
    struct Case {
        const char* Name;
        std::string Start;
        TBrowseFolderOptions Options;
        std::string Root;
        std::vector<std::string> Answers; // "" cancels
        bool Result;
        std::string Folder;  // Folder afterwards
        std::string AskedAt; // the first request's start folder
        int32_t Boxes;       // validation boxes shown
    };
    const std::string root = dir.File("root"), inner = dir.File("root/inner"), outside = dir.File("outside"),
                      file = dir.File("root/file.txt"), missing = dir.File("root/missing");
    // Folder and AskedAt can differ: with an empty start and a root, the dialog opens at the root,
    // yet a refused answer leaves the folder empty. In the validated case outside and missing each
    // cost a box before inner is taken, hence 2.
    const Case cases[] = {
        {"chosen", root, {}, "", {inner}, true, inner, root, 0},
        {"cancelled", root, {}, "", {""}, false, root, root, 0},
        {"a start that is no folder is emptied", missing, {}, "", {""}, false, "", "", 0},
        {"the root is the start without a folder", "", {}, root, {inner}, true, inner, root, 0},
        {"a file only with bfoShowFiles", root, {bfoShowFiles}, "", {file}, true, file, root, 0},
        {"a file without it is refused", root, {}, "", {file}, false, root, root, 0},
        {"outside the root, unvalidated", "", {}, root, {outside}, false, "", root, 0},
        {"validated: a box, then asked again",
         root,
         {bfoValidate},
         root,
         {outside, missing, inner},
         true,
         inner,
         root,
         2},
        {"validated, then cancelled", root, {bfoValidate}, "", {missing, ""}, false, root, root, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case has its own script and log, so no answer or request carries over from the one
        // before.
        TScopedDialogs local;
        for (const std::string& a : c.Answers) {
            if (a.empty()) {
                local->Cancel();
            } else {
                local->AcceptFolder(a);
                // An OK is queued after every folder, valid or not; the one behind an accepted
                // folder is simply left over, and the box count below shows how many were used.
                if (c.Options.Contains(bfoValidate))
                    local->AnswerMessage(TModalResult::mrOk); // the box, when one comes
            }
        }
        std::string folder = c.Start;
        // The empty title makes the dialog fall back to its default, checked below.
        EXPECT_EQ(BrowseForFolder("", folder, nullptr, c.Options, c.Root), c.Result);
        EXPECT_EQ(folder, c.Folder);
        const auto& asked = local->Requests();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0].Kind, TDialogKind::dkFolder);
        EXPECT_EQ(asked[0].Title, "Select a folder to open");
        EXPECT_EQ(asked[0].InitialDir, c.AskedAt);
        EXPECT_EQ(asked[0].ShowFiles, c.Options.Contains(bfoShowFiles));
        int32_t boxes = 0;
        for (const TDialogRequest& r : asked)
            if (r.Kind == TDialogKind::dkMessage) {
                ++boxes;
                EXPECT_EQ(r.MsgType, TMsgDlgType::mtError);
                // The message quotes the folder, so the search begins at the closing quote and
                // fits whichever path was refused.
                EXPECT_NE(r.Message.find("\" is not a valid folder"), std::string::npos) << r.Message;
            }
        EXPECT_EQ(boxes, c.Boxes);
    }
    // The title given and the new-folder button.
    dlg->Cancel();
    std::string folder = root;
    EXPECT_FALSE(BrowseForFolder("Pick one", folder, nullptr, {bfoNewFolder}));
    ASSERT_EQ(dlg->Requests().size(), 1u);
    EXPECT_EQ(dlg->Requests()[0].Title, "Pick one");
    EXPECT_TRUE(dlg->Requests()[0].NewFolderButton);
    EXPECT_EQ(folder, root);
}

// Separator lines are left out, so the expected lists name only the commands, in menu order.
std::vector<std::string> Captions(TPopupMenu& Menu) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < Menu.Items().Count(); ++i)
        if (!Menu.Items().Items(i)->IsLine())
            out.push_back(Menu.Items().Items(i)->Caption());
    return out;
}

// Searches the menu shown last and gives null when no item has the caption. Look an item up again
// after each ShowShellContextMenu, since the items depend on that call's flags and files.
TMenuItem* Item(const std::string& Caption) {
    TMenuItem& items = ShellContextMenu()->Items();
    for (int32_t i = 0; i < items.Count(); ++i)
        if (items.Items(i)->Caption() == Caption)
            return items.Items(i);
    return nullptr;
}

// Swaps in a memory clipboard for the life of the object and then hands the previous one back, so
// the tests neither read nor overwrite the desktop's clipboard.
struct TClipboardScope {
    std::unique_ptr<TClipboard> Previous;
    TClipboardScope() : Previous(SetClipboard(std::make_unique<TMemoryClipboard>())) {}
    ~TClipboardScope() { SetClipboard(std::move(Previous)); }
};

class ShellMenu : public ShellDialogs {
  protected:
    void SetUp() override {
        // The base comes first because the GUI application must exist before the host window is
        // shown.
        ShellDialogs::SetUp();
        fs::create_directories(dir.File("dst"));
        host.SetBounds(40, 30, 300, 200);
        host.Show();
        // Lets the window system handle the show before a test maps points through the host.
        ProcessGuiEvents(5);
    }
    void TearDown() override {
        // The menu is reached through a global function and can still be open after a test, so it
        // is closed here while the host it was shown for still exists.
        if (ShellContextMenu())
            ShellContextMenu()->CloseMenu();
    }
    static std::unique_ptr<TStringList> List(std::initializer_list<std::string> Names) {
        auto l = std::make_unique<TStringList>();
        for (const std::string& n : Names)
            l->Add(n);
        return l;
    }
    TClipboardScope board;
    TWinControl host;
};

TEST_F(ShellMenu, ItemsByFlagsAndThePointShown) {
    TStringList none;
    // This may be null or a menu left by an earlier test, so the check is that the pointer has not
    // changed, not that there is no menu.
    const TPopupMenu* before = ShellContextMenu();
    EXPECT_FALSE(ShowShellContextMenu(&host, none, 5, 5));
    EXPECT_EQ(ShellContextMenu(), before) << "nothing shown for no files";

    auto oneOwned = List({dir.File("root/file.txt")});
    TStringList& one = *oneOwned;
    struct Case {
        uint32_t Flags;
        std::vector<std::string> Items;
    };
    // Flags 0 gives the same items as 0x14. Against 0x04 alone, the added 0x10 is what brings
    // Rename File in, and 0x01 cuts the menu down to Open.
    const Case cases[] = {
        {0, {"Open", "Cut", "Copy", "Paste", "Delete", "Rename File", "Properties"}},
        {0x14, {"Open", "Cut", "Copy", "Paste", "Delete", "Rename File", "Properties"}},
        {0x04, {"Open", "Cut", "Copy", "Paste", "Delete", "Properties"}},
        {0x01, {"Open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Flags);
        ASSERT_TRUE(ShowShellContextMenu(&host, one, 10, 20, c.Flags));
        EXPECT_EQ(Captions(*ShellContextMenu()), c.Items);
    }
    // Checks the menu from the last case: the point passed is relative to the window, so it has to
    // come out in screen coordinates.
    EXPECT_EQ(ShellContextMenu()->PopupPoint(), host.ClientToScreen(TPoint{10, 20}));
    // Paste is offered only while the clipboard holds files.
    ASSERT_TRUE(ShowShellContextMenu(&host, one, 0, 0));
    // The fixture's clipboard starts empty. The state of Paste is settled when the menu is shown,
    // so the menu is shown again after the copy.
    EXPECT_FALSE(Item("Paste")->Enabled());
    ASSERT_TRUE(CopyFileListToClipboard(&host, one));
    ASSERT_TRUE(ShowShellContextMenu(nullptr, one, 7, 8));
    EXPECT_TRUE(Item("Paste")->Enabled());
    EXPECT_EQ(ShellContextMenu()->PopupPoint(), (TPoint{7, 8})) << "without a window: a screen point";
}

TEST_F(ShellMenu, TheProgramsHandlerComesFirst) {
    const std::string a = dir.File("root/file.txt");
    auto oneOwned = List({a});
    TStringList& one = *oneOwned;
    std::vector<std::string> verbs;
    // Captured by reference, so changing it later makes the same handler decline without showing
    // the menu again.
    bool handle = true;
    auto onCommand = [&](TWinControl* Wnd, TStrings& Files, const std::string& Verb, bool& Handled) {
        EXPECT_EQ(Wnd, &host);
        // A failed ASSERT here leaves only the handler, not the test; the list of verbs compared
        // at the end would then come up short.
        ASSERT_EQ(Files.Count(), 1);
        EXPECT_EQ(Files.Strings(0), a);
        verbs.push_back(Verb);
        Handled = handle;
    };
    ASSERT_TRUE(ShowShellContextMenu(&host, one, 0, 0, 0, onCommand));
    one.Clear(); // the menu keeps its own list
    Item("Delete")->Click();
    EXPECT_TRUE(fs::exists(a)) << "handled by the program: the menu deletes nothing";
    EXPECT_TRUE(dlg->Requests().empty());
    handle = false;
    // The answer is queued only now because the first click must not ask anything. The second is
    // declined by the handler, so the menu asks its own question and gets No.
    dlg->AnswerMessage(TModalResult::mrNo);
    Item("Delete")->Click();
    EXPECT_TRUE(fs::exists(a)) << "the question answered No";
    // The handler was called for both clicks, so it runs before the menu's question, and it gets
    // the verb in lower case, not the caption.
    EXPECT_EQ(verbs, (std::vector<std::string>{"delete", "delete"}));
    ASSERT_EQ(dlg->Requests().size(), 1u);
    EXPECT_EQ(dlg->Requests()[0].Kind, TDialogKind::dkMessage);
}

TEST_F(ShellMenu, CopyCutPasteRenameDeleteAndProperties) {
    const std::string a = dir.File("root/file.txt"), dst = dir.File("dst");
    auto oneOwned = List({a});
    TStringList& one = *oneOwned;
    auto folderOwned = List({dst});
    TStringList& folder = *folderOwned;
    // Copy, then paste into the one folder listed, then into the file's own folder (a free name).
    ASSERT_TRUE(ShowShellContextMenu(&host, one, 0, 0));
    Item("Copy")->Click();
    ASSERT_TRUE(ShowShellContextMenu(&host, folder, 0, 0));
    Item("Paste")->Click();
    EXPECT_EQ(ReadAll(dst + "/file.txt"), "abc");
    // A listed file stands for its own folder when pasting. file.txt is taken there, so the copy
    // becomes "file (2).txt" and the original is left alone.
    EXPECT_TRUE(RunShellMenuVerb(&host, one, "paste"));
    EXPECT_EQ(ReadAll(dir.File("root/file (2).txt")), "abc");
    // Starts as true so that the false checked below must have been written by the call.
    bool isCut = true;
    EXPECT_TRUE(GetClipboardFileList(&host, nullptr, isCut));
    EXPECT_FALSE(isCut) << "a copied list stays for the next paste";

    // Cut and paste moves and empties the clipboard.
    auto movedOwned = List({dir.File("root/file (2).txt")});
    TStringList& moved = *movedOwned;
    // The list is marked as cut, so the paste has to remove the source, and a second paste finds
    // the clipboard empty.
    EXPECT_TRUE(RunShellMenuVerb(&host, moved, "cut"));
    EXPECT_TRUE(RunShellMenuVerb(&host, folder, "paste"));
    EXPECT_FALSE(fs::exists(dir.File("root/file (2).txt")));
    EXPECT_TRUE(fs::exists(dst + "/file (2).txt"));
    EXPECT_FALSE(ClipboardHasFileList(&host));
    EXPECT_FALSE(RunShellMenuVerb(&host, folder, "paste")) << "nothing left to paste";

    // Rename asks for the name; a taken name gives one box and changes nothing.
    auto copyOwned = List({dst + "/file.txt"});
    TStringList& copy = *copyOwned;
    // Answers are queued before the verb runs, because the rename asks for the name during the
    // call.
    dlg->AnswerText("renamed.txt");
    EXPECT_TRUE(RunShellMenuVerb(&host, copy, "rename"));
    EXPECT_TRUE(fs::exists(dst + "/renamed.txt"));
    auto renamedOwned = List({dst + "/renamed.txt"});
    TStringList& renamed = *renamedOwned;
    // Counted beforehand, so the +2 below means exactly the request for a name and one box about
    // the name being taken.
    const size_t asked = dlg->Requests().size();
    dlg->AnswerText("file (2).txt");
    dlg->AnswerMessage(TModalResult::mrOk);
    EXPECT_FALSE(RunShellMenuVerb(&host, renamed, "rename"));
    ASSERT_EQ(dlg->Requests().size(), asked + 2);
    EXPECT_EQ(dlg->Requests().back().Message, "A file already exists of the name, \"file (2).txt\"");
    EXPECT_TRUE(fs::exists(dst + "/renamed.txt"));
    dlg->Cancel();
    EXPECT_FALSE(RunShellMenuVerb(&host, renamed, "rename")) << "cancelled";
    // No answer is queued for two files: the verb has to refuse before it asks for a name.
    auto twoOwned = List({a, dst + "/renamed.txt"});
    TStringList& two = *twoOwned;
    EXPECT_FALSE(RunShellMenuVerb(&host, two, "rename")) << "one file at a time";

    // Properties: a box of the file's facts.
    dlg->AnswerMessage(TModalResult::mrOk);
    EXPECT_TRUE(RunShellMenuVerb(&host, renamed, "properties"));
    // This refers into the request log, so it is read before the next dialog adds an entry.
    const std::string& text = dlg->Requests().back().Message;
    EXPECT_NE(text.find("Name: renamed.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("Size: 3 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("Folder: " + dst + "/"), std::string::npos) << text;
    // Only the start of the year is compared, so the check holds on any date of this century.
    EXPECT_NE(text.find("Modified: 20"), std::string::npos) << text;

    // Open on a file that is gone: the execute error in a box, no program started.
    auto goneOwned = List({dir.File("root/gone.png")});
    TStringList& gone = *goneOwned;
    dlg->AnswerMessage(TModalResult::mrOk);
    EXPECT_FALSE(RunShellMenuVerb(&host, gone, "open"));
    EXPECT_EQ(dlg->Requests().back().Message, "Shell execute error #2");
    // An unknown verb and an empty list are both refused with false, and neither has an answer
    // queued.
    EXPECT_FALSE(RunShellMenuVerb(&host, renamed, "explode"));
    TStringList none;
    EXPECT_FALSE(RunShellMenuVerb(&host, none, "copy"));

    // Delete puts the file in the Trash after one question.
    std::string trashList;
    // The check needs trash-list to see the Trash from outside the program, so the test stops here
    // without it.
    ASSERT_TRUE(FoundTool("trash-list", trashList));
    TempDir data;
    // The user's Trash lies under XDG_DATA_HOME. Pointing it at a temporary folder keeps the real
    // Trash untouched, and trash-list, started with the same environment, looks in the same place.
    ScopedEnv xdg("XDG_DATA_HOME", data.Path().c_str());
    dlg->AnswerMessage(TModalResult::mrYes);
    ASSERT_TRUE(ShowShellContextMenu(&host, renamed, 0, 0));
    Item("Delete")->Click();
    EXPECT_FALSE(fs::exists(dst + "/renamed.txt"));
    std::string listed;
    ASSERT_EQ(RunToolCapture({trashList}, listed), 0);
    // The Trash records where a file came from, so its full former path is expected in the
    // listing; a file that was merely erased would not appear.
    EXPECT_NE(listed.find(dst + "/renamed.txt"), std::string::npos) << listed;
}

} // namespace rs::test::shellmenu_test
