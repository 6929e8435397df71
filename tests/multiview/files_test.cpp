// File operations: copy with rename on collision and with the replace question, move,
// rename onto a taken name (one box), names that would leave the folder, delete to the
// Trash (listed by trash-list) and for good, the Trash made where the desktop looks for it
// (or nothing moved); questions answered by a scripted dialog service.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialogs.h"
#include "file_util.h"
#include "required_tool.h"
#include "rsxwindowsfunctions.h"
#include "scoped_env.h"
#include "shellfiles.h"
#include "stringlist.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::files_test {

namespace fs = std::filesystem;

class FileOps : public ::testing::Test {
  protected:
    void SetUp() override {
        auto s = std::make_unique<TScriptedDialogs>();
        scripted = s.get();
        previous = SetDialogs(std::move(s));
        fs::create_directories(dir.File("src"));
        fs::create_directories(dir.File("dst"));
        WriteAll(dir.File("src/a b.txt"), std::string("one"));
        WriteAll(dir.File("src/*.png"), std::string("two")); // a star is part of the name
    }
    void TearDown() override { SetDialogs(std::move(previous)); }
    std::unique_ptr<TStringList> Sources(std::initializer_list<const char*> Names) {
        auto l = std::make_unique<TStringList>();
        for (const char* n : Names)
            l->Add(dir.File(std::string("src/") + n));
        return l;
    }
    TempDir dir;
    TScriptedDialogs* scripted = nullptr;
    std::unique_ptr<TDialogService> previous;
};

TEST_F(FileOps, CopyRenamesOnCollisionOrAsks) {
    auto files = Sources({"a b.txt", "*.png"});
    std::vector<int32_t> progress;
    auto onProgress = [&](TObject*, int32_t p) { progress.push_back(p); };
    ASSERT_TRUE(CopyFilesToFolder(*files, dir.File("dst"), true, false, false, false, onProgress));
    EXPECT_EQ(progress, (std::vector<int32_t>{50, 100}));
    ASSERT_TRUE(CopyFilesToFolder(*files, dir.File("dst"), true, false, false, false));
    ASSERT_TRUE(CopyFilesToFolder(*files, dir.File("dst"), true, false, false, false));
    EXPECT_EQ(dir.Entries().size(), 2u);
    for (const char* n : {"a b.txt", "a b (2).txt", "a b (3).txt", "*.png", "* (2).png"})
        EXPECT_TRUE(fs::exists(dir.File(std::string("dst/") + n))) << n;
    EXPECT_FALSE(fs::exists(dir.File("dst/x.png"))) << "no pattern was expanded";

    // Without renaming: the question, No keeps the old file, Yes replaces it.
    WriteAll(dir.File("src/a b.txt"), std::string("new"));
    auto one = Sources({"a b.txt"});
    scripted->AnswerMessage(TModalResult::mrNo);
    EXPECT_FALSE(CopyFilesToFolder(*one, dir.File("dst"), false, true, false, false));
    EXPECT_EQ(ReadAll(dir.File("dst/a b.txt")), "one");
    scripted->AnswerMessage(TModalResult::mrYes);
    EXPECT_TRUE(CopyFilesToFolder(*one, dir.File("dst"), false, true, false, false));
    EXPECT_EQ(ReadAll(dir.File("dst/a b.txt")), "new");
    EXPECT_EQ(scripted->Requests().size(), 2u);
    EXPECT_FALSE(CopyFilesToFolder(*one, "", true, false, false, false)) << "no destination";
}

TEST_F(FileOps, MoveRenameAndNamesThatLeaveTheFolder) {
    auto files = Sources({"a b.txt"});
    ASSERT_TRUE(MoveFilesToFolder(*files, dir.File("dst"), false, false, false, false));
    EXPECT_FALSE(fs::exists(dir.File("src/a b.txt")));
    EXPECT_EQ(ReadAll(dir.File("dst/a b.txt")), "one");

    const std::string png = dir.File("src/*.png");
    WriteAll(dir.File("src/taken.png"), std::string("taken"));
    // Onto a taken name: false, one information box, nothing changed.
    EXPECT_FALSE(ShellRenameFile(png, "taken.png", false, false, true, true));
    ASSERT_EQ(scripted->Requests().size(), 1u);
    EXPECT_EQ(scripted->Requests()[0].Message, "A file already exists of the name, \"taken.png\"");
    EXPECT_EQ(ReadAll(dir.File("src/taken.png")), "taken");
    // Without CheckExisting it is refused all the same: nothing is replaced by a rename.
    EXPECT_FALSE(ShellRenameFile(png, "taken.png", false, false, false, false));
    EXPECT_EQ(ReadAll(dir.File("src/taken.png")), "taken");
    for (const char* bad : {"../out.png", "sub/x.png", "..", ".", ""})
        EXPECT_FALSE(ShellRenameFile(png, bad, false, false, false, false)) << bad;
    EXPECT_TRUE(fs::exists(png));
    EXPECT_FALSE(fs::exists(dir.File("out.png")));
    EXPECT_TRUE(ShellRenameFile(png, "star \xc3\xa9.png", false, false, false, true));
    EXPECT_EQ(ReadAll(dir.File("src/star \xc3\xa9.png")), "two");
    EXPECT_TRUE(ShellRenameFile(dir.File("src/taken.png"), "star \xc3\xa9.png", true, false, false, false));
    EXPECT_TRUE(fs::exists(dir.File("src/star \xc3\xa9 (2).png")));
}

TEST_F(FileOps, DeleteToTheTrashAndForGood) {
    std::string trashList;
    ASSERT_TRUE(FoundTool("trash-list", trashList));
    TempDir data;
    ScopedEnv xdg("XDG_DATA_HOME", data.Path().c_str());
    auto first = Sources({"a b.txt"});
    scripted->AnswerMessage(TModalResult::mrNo);
    EXPECT_FALSE(DeleteFiles(*first, true, true, false, false)) << "the question answered No";
    EXPECT_TRUE(fs::exists(dir.File("src/a b.txt")));
    ASSERT_TRUE(DeleteFiles(*first, true, false, false, false));
    EXPECT_FALSE(fs::exists(dir.File("src/a b.txt")));
    std::string listed;
    ASSERT_EQ(RunToolCapture({trashList}, listed), 0);
    EXPECT_NE(listed.find(dir.File("src/a b.txt")), std::string::npos) << listed;
    // trash-list starts each line with the deletion date.
    EXPECT_EQ(listed.substr(0, 2), "20") << listed;

    auto second = Sources({"*.png"});
    ASSERT_TRUE(DeleteFiles(*second, false, false, false, false));
    EXPECT_FALSE(fs::exists(dir.File("src/*.png")));
    ASSERT_EQ(RunToolCapture({trashList}, listed), 0);
    EXPECT_EQ(listed.find("png"), std::string::npos) << "deleted for good, not trashed";
    EXPECT_FALSE(DeleteFiles(*second, false, false, false, false)) << "already gone";
}

// The current folder for a scope.
class ScopedCurrentFolder {
  public:
    explicit ScopedCurrentFolder(const std::string& Folder) : fBefore(fs::current_path()) {
        fs::current_path(Folder);
    }
    ~ScopedCurrentFolder() {
        std::error_code ec;
        fs::current_path(fBefore, ec);
    }

  private:
    fs::path fBefore;
};

// Deleting to the Trash when the user's data folder does not exist yet: the Trash is made
// where the desktop looks for it, $XDG_DATA_HOME/Trash when that variable holds an absolute
// path, else $HOME/.local/share/Trash, every folder made on the way private (0700); the
// desktop's own tool then lists the file. Where no Trash can be made the delete fails and the
// file stays. Nothing ever lands in the current folder, which is elsewhere (the desktop's
// own call put files/ and info/ there, and reported success).
TEST_F(FileOps, TheTrashIsMadeWhereTheDesktopLooksOrNothingMoves) {
    std::string trashList;
    ASSERT_TRUE(FoundTool("trash-list", trashList));
    struct TCase {
        const char* What;
        const char* XdgDataHome; // nullptr: unset; "~/..." below the home folder
        const char* Trash;       // below the home folder; empty: no Trash can be made
        std::vector<const char*> Made;
        bool Listed; // trash-list finds it (it takes an empty or relative variable as it stands)
    };
    const TCase cases[] = {
        {"unset", nullptr, ".local/share/Trash", {".local", ".local/share"}, true},
        {"empty", "", ".local/share/Trash", {".local", ".local/share"}, false},
        {"relative", "rel/data", ".local/share/Trash", {".local", ".local/share"}, false},
        {"absolute, missing", "~/xdg/data", "xdg/data/Trash", {"xdg", "xdg/data"}, true},
        {"below a file", "~/a-file/data", "", {}, false},
    };
    const std::string source = dir.File("src/a b.txt");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir home, elsewhere;
        WriteAll(home.File("a-file"), std::string("in the way"));
        const ScopedCurrentFolder cwd(elsewhere.Path());
        ScopedEnv homeVar("HOME", home.Path().c_str());
        const std::string xdg = !c.XdgDataHome                             ? std::string()
                                : std::string(c.XdgDataHome, 0, 2) == "~/" ? home.File(c.XdgDataHome + 2)
                                                                           : std::string(c.XdgDataHome);
        ScopedEnv xdgVar("XDG_DATA_HOME", c.XdgDataHome ? xdg.c_str() : nullptr);
        WriteAll(source, std::string("one"));
        TStringList files;
        files.Add(source);
        const bool made = *c.Trash != 0;
        EXPECT_EQ(DeleteFiles(files, true, false, false, false), made);
        EXPECT_EQ(elsewhere.Entries(), std::set<std::string>{}) << "something landed in the current folder";
        if (!made) {
            EXPECT_EQ(ReadAll(source), "one") << "the file stays where it was";
            EXPECT_EQ(home.Entries(), std::set<std::string>{"a-file"});
            continue;
        }
        EXPECT_FALSE(fs::exists(source));
        const std::string trash = home.File(c.Trash);
        EXPECT_EQ(ReadAll(trash + "/files/a b.txt"), "one");
        const std::string info = ReadAll(trash + "/info/a b.txt.trashinfo");
        EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
        EXPECT_NE(info.find("Path=" + dir.File("src/a%20b.txt") + "\n"), std::string::npos) << info;
        std::vector<std::string> privateFolders{trash, trash + "/files", trash + "/info"};
        for (const char* m : c.Made)
            privateFolders.push_back(home.File(m));
        for (const std::string& f : privateFolders) {
            struct stat st {};
            ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << f;
        }
        if (c.Listed) {
            std::string listed;
            ASSERT_EQ(RunToolCapture({trashList}, listed), 0);
            EXPECT_NE(listed.find(source), std::string::npos) << listed;
        }
    }
}

TEST_F(FileOps, FreeNames) {
    EXPECT_EQ(FreeNameInFolder(dir.File("src"), "new.txt"), "new.txt");
    EXPECT_EQ(FreeNameInFolder(dir.File("src"), "a b.txt"), "a b (2).txt");
    WriteAll(dir.File("src/noext"), std::string("x"));
    EXPECT_EQ(FreeNameInFolder(dir.File("src"), "noext"), "noext (2)");
    EXPECT_EQ(GetTempFolder().back(), '/');
}

TEST(ShellNames, SpecialFoldersRootsTypeAndDisplayNamesAndVerbs) {
    TempDir home;
    ScopedEnv h("HOME", home.Path().c_str());
    ScopedEnv cfg("XDG_CONFIG_HOME", (home.Folder() + "cfg").c_str());
    fs::create_directories(home.Folder() + "cfg");
    WriteAll(home.Folder() + "cfg/user-dirs.dirs", std::string("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                               "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"));
    struct Folder {
        int32_t csidl;
        std::string path;
    };
    for (const Folder& f : {Folder{39, home.Folder() + "Bilder"}, Folder{5, "/srv/docs"},
                            Folder{0, home.Folder() + "Desktop"}, Folder{14, home.Path()}, Folder{17, ""}})
        EXPECT_EQ(GetSpecialFolderPath(f.csidl), f.path) << f.csidl;
    EXPECT_EQ(GetPicturesFolderPath(), home.Folder() + "Bilder/");
    EXPECT_EQ(GetDocumentsFolderPath(), "/srv/docs/");
    EXPECT_EQ(GetDesktopFolderPath(), home.Folder() + "Desktop/");
    EXPECT_EQ(GetVideosFolderPath(), home.Folder());

    EXPECT_TRUE(IsDriveRootPath("/"));
    EXPECT_TRUE(IsDriveRootPath(""));
    EXPECT_FALSE(IsDriveRootPath(home.Folder() + "cfg"));
    EXPECT_FALSE(IsNetworkRootPath("/")) << "the root file system is local";
    EXPECT_TRUE(IsNetworkRootPath(""));
    EXPECT_TRUE(IsNetworkFileSystemType("nfs4"));
    EXPECT_TRUE(IsNetworkFileSystemType("fuse.sshfs"));
    EXPECT_FALSE(IsNetworkFileSystemType("ext4"));

    const std::string png = home.Folder() + "a picture.png";
    WriteAll(png, std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_NE(GetFileTypeDescription(png).find("PNG"), std::string::npos) << GetFileTypeDescription(png);
    EXPECT_EQ(GetFileTypeDescription(""), "");
    EXPECT_EQ(GetFileDisplayName(png), "a picture.png");
    EXPECT_EQ(GetFileDisplayName(home.Folder() + "cfg/"), "cfg");
    EXPECT_FALSE(GetFileDisplayName("/").empty());
    EXPECT_EQ(GetFileDisplayName(""), "");

    // Verbs the desktop has no action for, and a missing file, raise the execute error.
    auto error = [](const std::string& File, TShellExecuteVerb Verb) {
        try {
            ExecuteShellVerb(File, Verb);
        } catch (const ERSException& e) {
            return std::string(e.what());
        }
        return std::string("ran");
    };
    EXPECT_EQ(error(png, TShellExecuteVerb::sevPrint), "Shell execute error #31");
    EXPECT_EQ(error(png, TShellExecuteVerb::sevEdit), "Shell execute error #31");
    EXPECT_EQ(error(png, TShellExecuteVerb::sevProperties), "Shell execute error #31");
    EXPECT_EQ(error(home.Folder() + "missing.png", TShellExecuteVerb::sevOpen), "Shell execute error #2");
    EXPECT_STREQ(ShellExecuteVerbText(TShellExecuteVerb::sevExplore), "explore");
    EXPECT_STREQ(ShellExecuteVerbText(TShellExecuteVerb::sevDefault), "");
}

} // namespace rs::test::files_test
