// The folder view's ready-made commands on temporary trees, the dialogs scripted: Create
// Folder makes the named folder; Copy and Move to Folder go where the folder dialog says and
// start the next dialog there; Delete Files puts the file in the Trash (trash-list); Rename
// takes the typed name, refuses names that leave the folder, and reports only a done rename;
// a verb change keeps a caption the program set; OnActionExecute gets the picture index.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "clipboard.h"
#include "codecs_started.h"
#include "dialogs.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rsmsgwords.h"
#include "rsmviewcommands.h"
#include "rsxactionsfolder.h"
#include "scoped_env.h"
#include "sysutils.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::actions_folder_test {

namespace fs = std::filesystem;

std::vector<std::string> Tree(const std::string& Root) {
    std::vector<std::string> r;
    for (const auto& e : fs::recursive_directory_iterator(Root))
        r.push_back(fs::relative(e.path(), Root).string());
    std::sort(r.begin(), r.end());
    return r;
}

class FolderActions : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        EnsureGuiApplication();
        RegisterMViewCommands();
        fRoot = fDir.Path();
        fs::create_directories(fRoot + "/src");
        fs::create_directories(fRoot + "/dst");
        for (const char* n : {"a.png", "b.png"})
            std::ofstream(fRoot + "/src/" + n) << n;
        fView = TRastrumFolderMView::Create();
        fView->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
        fView->SetFolder(fRoot + "/src");
        fView->SetSelectedImage(0);
        fView->OnActionExecute = [this](TObject*, TObject*, int32_t ID) { fIds.push_back(ID); };
    }
    void TearDown() override {
        fView.reset();
        UnregisterMViewCommands();
        CodecsStarted::TearDown();
    }
    // Offered, updated, executed when enabled, as the dispatcher runs an action.
    bool Run(TAction& A) {
        if (!A.HandlesTarget(fView.get()))
            return false;
        A.UpdateTarget(fView.get());
        if (!A.Enabled())
            return false;
        A.ExecuteTarget(fView.get());
        return true;
    }
    TempDir fDir;
    std::string fRoot;
    std::unique_ptr<TRastrumFolderMView> fView;
    std::vector<int32_t> fIds;
};

TEST_F(FolderActions, CreateFolderMakesTheNamedFolder) {
    TScopedDialogs dialogs;
    dialogs->AnswerText("new one");
    TRSFolderMViewCreateNewFolder create;
    EXPECT_EQ(create.Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_CreateFolder) + "...");
    ASSERT_TRUE(Run(create));
    EXPECT_TRUE(fs::is_directory(fRoot + "/src/new one"));
    EXPECT_EQ(fIds, std::vector<int32_t>{109});
    // A pseudo folder of drives takes no new folder.
    fView->SetFolder("RSF_DRIVES_FOLDER");
    create.UpdateTarget(fView.get());
    EXPECT_FALSE(create.Enabled());
}

TEST_F(FolderActions, CopyAndMoveGoWhereTheDialogSaysAndStartThereNextTime) {
    TScopedDialogs dialogs;
    TRSFolderMViewCopySelectedFilesToFolder copy;
    dialogs->AcceptFolder(fRoot + "/dst");
    ASSERT_TRUE(Run(copy));
    EXPECT_TRUE(fs::exists(fRoot + "/src/a.png"));
    EXPECT_TRUE(fs::exists(fRoot + "/dst/a.png"));
    ASSERT_EQ(dialogs->Requests().size(), 1u);
    EXPECT_EQ(dialogs->Requests()[0].InitialDir, fRoot + "/src");
    // Cancelled: nothing copied, and the action still reports that it ran.
    fView->SetSelectedImage(1);
    ASSERT_TRUE(Run(copy));
    ASSERT_EQ(dialogs->Requests().size(), 2u);
    EXPECT_EQ(dialogs->Requests()[1].InitialDir, fRoot + "/dst");
    EXPECT_FALSE(fs::exists(fRoot + "/dst/b.png"));
    EXPECT_EQ(fIds, (std::vector<int32_t>{103, 103}));

    TRSFolderMViewMoveSelectedFilesToFolder move;
    fs::create_directories(fRoot + "/moved");
    dialogs->AcceptFolder(fRoot + "/moved");
    ASSERT_TRUE(Run(move));
    EXPECT_EQ(Tree(fRoot),
              (std::vector<std::string>{"dst", "dst/a.png", "moved", "moved/b.png", "src", "src/a.png"}));
}

// A folder moved onto one of the same name merges: every file of both is there; answered No,
// nothing changes.
TEST_F(FolderActions, MoveOntoASameNamedFolderMergesOrChangesNothing) {
    fs::create_directories(fRoot + "/src/album");
    fs::create_directories(fRoot + "/dst/album");
    std::ofstream(fRoot + "/src/album/moved.png") << "moved";
    std::ofstream(fRoot + "/dst/album/kept.png") << "kept";
    fView->RefreshFileList();
    TRSFolderMViewMoveSelectedFilesToFolder move;
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        fView->SetSelectedImage(fView->IndexOfFile(fRoot + "/src/album"));
        ASSERT_GE(fView->SelectedImage(), 0);
        const std::vector<std::string> before = Tree(fRoot);
        TScopedDialogs dialogs;
        dialogs->AcceptFolder(fRoot + "/dst");
        for (int i = 0; i < 4; ++i)
            dialogs->AnswerMessage(yes ? TModalResult::mrYes : TModalResult::mrNo);
        ASSERT_TRUE(Run(move));
        if (!yes) {
            EXPECT_EQ(Tree(fRoot), before);
            continue;
        }
        EXPECT_TRUE(fs::exists(fRoot + "/dst/album/moved.png"));
        EXPECT_TRUE(fs::exists(fRoot + "/dst/album/kept.png"));
        EXPECT_FALSE(fs::exists(fRoot + "/src/album"));
    }
}

TEST_F(FolderActions, DeleteFilesGoesToTheTrash) {
    std::string trashList;
    ASSERT_TRUE(FoundTool("trash-list", trashList));
    fs::create_directories(fRoot + "/data");
    ScopedEnv data("XDG_DATA_HOME", (fRoot + "/data").c_str());
    TScopedDialogs dialogs;
    dialogs->AnswerMessage(TModalResult::mrYes);
    TRSFolderMViewDeleteSelectedFilesFromFolder del;
    EXPECT_EQ(del.ShortCut(), scCtrl | vkDelete);
    ASSERT_TRUE(Run(del));
    EXPECT_FALSE(fs::exists(fRoot + "/src/a.png"));
    std::string out;
    ASSERT_EQ(RunToolCapture({trashList}, out), 0);
    EXPECT_NE(out.find(fRoot + "/src/a.png"), std::string::npos) << out;
    EXPECT_EQ(fIds, std::vector<int32_t>{104});
}

// The typed name stays in the folder: names that leave it are refused and nothing moves; a
// leading dash or a newline is only a name. OnActionExecute follows a done rename only.
TEST_F(FolderActions, RenameTakesTheTypedNameInsideTheFolder) {
    TRSFolderMViewRenameSelectedFile rename;
    rename.SetInplaceEditing(false);
    struct TCase {
        std::string Typed;
        bool Done;
        std::string Result; // the entry's name afterwards
    };
    const std::vector<TCase> cases{
        {"../out.png", false, "a.png"}, {"..", false, "a.png"},
        {"sub/x.png", false, "a.png"},  {"", false, "a.png"},
        {"-n.png", true, "-n.png"},     {"two\nlines.png", true, "two\nlines.png"},
    };
    std::string current = "a.png";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        TScopedDialogs dialogs;
        dialogs->AnswerText(c.Typed);
        dialogs->AnswerMessage(TModalResult::mrOk);
        fIds.clear();
        fView->SetSelectedImage(fView->IndexOfFile(fRoot + "/src/" + current));
        ASSERT_TRUE(Run(rename));
        EXPECT_EQ(fIds.size(), c.Done ? 1u : 0u);
        EXPECT_TRUE(fs::exists(fRoot + "/src/" + c.Result));
        EXPECT_FALSE(fs::exists(fRoot + "/out.png"));
        current = c.Result;
    }
    EXPECT_EQ(Tree(fRoot), (std::vector<std::string>{"dst", "src", "src/b.png", "src/two\nlines.png"}));
}

TEST_F(FolderActions, VerbCaptionsFollowTheVerbUnlessTheProgramSetOne) {
    using enum TShellExecuteVerb;
    TRSFolderMViewExecuteSelectedFile file;
    TRSFolderMViewExecuteFolder folder;
    EXPECT_EQ(folder.Caption(), "Folder Properties...");
    EXPECT_EQ(folder.Hint(), "Display properties for the folder");
    struct TCase {
        TShellExecuteVerb Verb;
        std::string File, Folder;
    };
    for (const TCase& c : {TCase{sevEdit, "Open in Editor...", "Open Folder..."},
                           TCase{sevExplore, "Open Folder...", "Open in new window..."},
                           TCase{sevPrint, "Print File", "Open Folder..."},
                           TCase{sevProperties, "File Properties...", "Folder Properties..."}}) {
        file.SetVerb(c.Verb);
        folder.SetVerb(c.Verb);
        EXPECT_EQ(file.Caption(), c.File);
        EXPECT_EQ(folder.Caption(), c.Folder);
    }
    file.SetCaption("Mine");
    file.SetVerb(sevOpen);
    EXPECT_EQ(file.Caption(), "Mine");
    EXPECT_EQ(file.Verb(), sevOpen);
}

// A clipboard that refuses every write with an exception.
class TBrokenClipboard : public TMemoryClipboard {
  public:
    bool SetData(uint32_t, std::vector<uint8_t>) override { throw Exception("the clipboard is gone"); }
};

// A failed copy or cut shows its fixed message and the action still reports that it ran (the
// application hears of every command it started).
TEST_F(FolderActions, ClipboardFailureShowsItsMessageAndStillReports) {
    struct TBoard {
        std::unique_ptr<TClipboard> Previous = SetClipboard(std::make_unique<TBrokenClipboard>());
        ~TBoard() { SetClipboard(std::move(Previous)); }
    } board;
    TRSFolderMViewCopySelectedFilesToClipboard copy;
    TRSFolderMViewCutSelectedFilesToClipboard cut;
    TScopedDialogs dialogs;
    ASSERT_TRUE(Run(copy));
    ASSERT_TRUE(Run(cut));
    ASSERT_EQ(dialogs->Requests().size(), 2u);
    EXPECT_EQ(dialogs->Requests()[0].Message, "Unable to copy your selection to the clipboard.");
    EXPECT_EQ(dialogs->Requests()[1].Message, "Unable to cut your selection to the clipboard.");
    EXPECT_EQ(dialogs->Requests()[1].MsgType, TMsgDlgType::mtError);
    EXPECT_EQ(fIds, (std::vector<int32_t>{105, 105}));
    EXPECT_TRUE(fs::exists(fRoot + "/src/a.png"));
}

TEST_F(FolderActions, ClipboardCommandsPutTheFilesThereAndPasteCopiesThem) {
    struct TBoard {
        std::unique_ptr<TClipboard> Previous = SetClipboard(std::make_unique<TMemoryClipboard>());
        ~TBoard() { SetClipboard(std::move(Previous)); }
    } board;
    TRSFolderMViewCopySelectedFilesToClipboard copy;
    TRSFolderMViewPasteFilesFromClipboard paste;
    paste.UpdateTarget(fView.get());
    EXPECT_FALSE(paste.Enabled()) << "nothing to paste";
    ASSERT_TRUE(Run(copy));
    auto other = TRastrumFolderMView::Create();
    other->SetFolder(fRoot + "/dst");
    ASSERT_TRUE(paste.HandlesTarget(other.get()));
    paste.UpdateTarget(other.get());
    ASSERT_TRUE(paste.Enabled());
    paste.ExecuteTarget(other.get());
    EXPECT_TRUE(fs::exists(fRoot + "/dst/a.png"));
    EXPECT_TRUE(fs::exists(fRoot + "/src/a.png"));
    EXPECT_EQ(fIds, std::vector<int32_t>{105});

    // A folder pasted into itself is refused with a message before anything is written.
    fs::create_directories(fRoot + "/src/sub");
    std::ofstream(fRoot + "/src/sub/inner.png") << "inner";
    fView->RefreshFileList();
    fView->SetSelectedImage(fView->IndexOfFile(fRoot + "/src/sub"));
    ASSERT_GE(fView->SelectedImage(), 0);
    ASSERT_TRUE(Run(copy));
    auto inside = TRastrumFolderMView::Create();
    inside->SetFolder(fRoot + "/src/sub");
    TScopedDialogs dialogs;
    paste.UpdateTarget(inside.get());
    ASSERT_TRUE(paste.Enabled());
    paste.ExecuteTarget(inside.get());
    EXPECT_EQ(Tree(fRoot + "/src/sub"), std::vector<std::string>{"inner.png"});
    ASSERT_EQ(dialogs->Requests().size(), 1u);
    EXPECT_NE(dialogs->Requests()[0].Message.find("into itself"), std::string::npos)
        << dialogs->Requests()[0].Message;
}

} // namespace rs::test::actions_folder_test
