// Folder copies and moves that would lose data: a folder copied or moved into itself or one of
// its own folders is refused before anything is written, and a folder moved onto a folder of
// the same name is merged into it, so that files only the target held stay.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "dialogs.h"
#include "file_util.h"
#include "rsxwindowsfunctions.h"
#include "stringlist.h"
#include "temp_dir.h"

namespace rs::test::files_nesting_test {

namespace fs = std::filesystem;

// Every entry below Root by its relative path: a folder as "/", a link as "-> text", a file
// as its bytes (a pipe is never opened).
std::map<std::string, std::string> Snapshot(const std::string& Root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(Root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), Root).string();
        if (it->is_symlink())
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "/";
        else if (!it->is_regular_file())
            out[rel] = "(not a file)";
        else
            out[rel] = ReadAll(it->path().string());
    }
    return out;
}

// Three folders and ten files: photos/, photos/2024/, photos/2024/raw/.
class NestedTree : public ::testing::Test {
  protected:
    void SetUp() override {
        auto s = std::make_unique<TScriptedDialogs>();
        scripted = s.get();
        previous = SetDialogs(std::move(s));
        photos = dir.File("photos");
        fs::create_directories(photos + "/2024/raw");
        for (const char* name : {"a.jpg", "b.png", "c.tif", "notes.txt"})
            WriteAll(photos + "/" + name, std::string("top ") + name);
        for (const char* name : {"d.jpg", "e.jpg", "f.gif"})
            WriteAll(photos + "/2024/" + name, std::string("year ") + name);
        for (const char* name : {"g.cr2", "h.nef", "i.dng"})
            WriteAll(photos + "/2024/raw/" + name, std::string("raw ") + name);
    }
    void TearDown() override {
        SetShellMovesCopyAcrossDevices(false);
        SetDialogs(std::move(previous));
    }
    TempDir dir;
    std::string photos;
    TScriptedDialogs* scripted = nullptr;
    std::unique_ptr<TDialogService> previous;
};

TEST_F(NestedTree, IntoItselfOrItsChildIsRefusedBeforeWriting) {
    ASSERT_EQ(Snapshot(photos).size(), 12u); // two folders below it, ten files
    fs::create_directory_symlink(photos + "/2024", dir.File("year-link"));
    struct TCase {
        const char* Dest; // below the temporary folder
        bool Move;
        bool RenameOnCollision;
    };
    const TCase cases[] = {
        {"photos", false, false},           {"photos", false, true},
        {"photos/2024", false, false},      {"photos/2024/raw", false, true},
        {"photos/2024/raw/", false, false}, {"year-link", false, true},
        {"photos/2024", true, false},       {"photos/2024/raw", true, true},
    };
    for (const TCase& c : cases) {
        for (const bool acrossDevices : {false, true}) {
            SCOPED_TRACE(std::string(c.Dest) + (c.Move ? " move" : " copy") +
                         (acrossDevices ? " across" : ""));
            SetShellMovesCopyAcrossDevices(acrossDevices);
            const auto before = Snapshot(photos);
            const size_t asked = scripted->Requests().size();
            TStringList files;
            files.Add(photos);
            const std::string dest = dir.File(c.Dest);
            const bool done = c.Move
                                  ? MoveFilesToFolder(files, dest, c.RenameOnCollision, false, false, true)
                                  : CopyFilesToFolder(files, dest, c.RenameOnCollision, false, false, true);
            EXPECT_FALSE(done);
            EXPECT_EQ(Snapshot(photos), before) << "the tree is byte for byte as it was";
            ASSERT_EQ(scripted->Requests().size(), asked + 1) << "one message";
            const std::string& text = scripted->Requests().back().Message;
            EXPECT_NE(text.find("into itself"), std::string::npos) << text;
            EXPECT_NE(text.find(photos), std::string::npos) << text;
        }
    }
    // A copy beside itself, and one of a child into its parent's parent, still work.
    TStringList files;
    files.Add(photos + "/2024/raw");
    ASSERT_TRUE(CopyFilesToFolder(files, photos, false, false, false, true));
    EXPECT_EQ(ReadAll(photos + "/raw/h.nef"), "raw h.nef");
}

// The target photos/ holds files and a folder of its own and a 2024/ that shares one name
// with the source's; the move merges, so every file of both is there afterwards (a name both
// held carries the moved file, which the move was asked to put in its place), and the source
// is gone.
TEST_F(NestedTree, MoveOntoASameNamedFolderKeepsEveryFileOfBoth) {
    for (const bool acrossDevices : {false, true}) {
        SCOPED_TRACE(acrossDevices ? "across file systems" : "one file system");
        SetShellMovesCopyAcrossDevices(acrossDevices);
        TempDir work;
        const std::string src = work.File("in/photos"), dst = work.File("out");
        fs::create_directories(src);
        fs::copy(photos, src, fs::copy_options::recursive);
        fs::create_directories(dst + "/photos/2024/old");
        WriteAll(dst + "/photos/only-target.txt", std::string("kept"));
        WriteAll(dst + "/photos/a.jpg", std::string("target a"));
        WriteAll(dst + "/photos/2024/only-target.jpg", std::string("kept too"));
        WriteAll(dst + "/photos/2024/old/z.jpg", std::string("old z"));
        auto expected = Snapshot(src);
        for (const auto& [name, bytes] : Snapshot(dst + "/photos"))
            expected.emplace(name, bytes); // the moved file wins a name both held
        ASSERT_EQ(expected["a.jpg"], "top a.jpg");

        TStringList files;
        files.Add(src);
        const size_t asked = scripted->Requests().size();
        ASSERT_TRUE(MoveFilesToFolder(files, dst, false, false, false, true));
        EXPECT_EQ(Snapshot(dst + "/photos"), expected);
        EXPECT_FALSE(fs::exists(fs::symlink_status(src))) << "moved: the source is gone";
        EXPECT_EQ(scripted->Requests().size(), asked) << "no question, no error";

        // The same after a Yes to the replace question.
        fs::create_directories(src);
        WriteAll(src + "/late.jpg", std::string("late"));
        scripted->AnswerMessage(TModalResult::mrYes);
        ASSERT_TRUE(MoveFilesToFolder(files, dst, false, true, false, true));
        expected["late.jpg"] = "late";
        EXPECT_EQ(Snapshot(dst + "/photos"), expected);
        EXPECT_EQ(scripted->Pending(), 0u);
        EXPECT_EQ(scripted->Requests().size(), asked + 1);
    }
}

// A move that cannot be merged as asked (a folder of the source meets a file of the target's)
// is refused before anything moves: both trees stay as they were, and the message names the
// entry.
TEST_F(NestedTree, AMoveThatCannotMergeLeavesBothAsTheyWere) {
    TempDir work;
    const std::string dst = work.File("out");
    fs::create_directories(dst + "/photos");
    WriteAll(dst + "/photos/only-target.txt", std::string("kept"));
    WriteAll(dst + "/photos/2024", std::string("a file where the source has a folder"));
    const auto srcBefore = Snapshot(photos);
    const auto dstBefore = Snapshot(dst);
    TStringList files;
    files.Add(photos);
    EXPECT_FALSE(MoveFilesToFolder(files, dst, false, false, false, true));
    EXPECT_EQ(Snapshot(photos), srcBefore);
    EXPECT_EQ(Snapshot(dst), dstBefore);
    ASSERT_EQ(scripted->Requests().size(), 1u);
    EXPECT_NE(scripted->Requests()[0].Message.find("2024"), std::string::npos)
        << scripted->Requests()[0].Message;
}

// A merge that stops part way (across file systems a pipe cannot be copied, so its folder
// cannot move) reports exactly what moved and what failed: each entry it names is in the target and gone from
// the source, every other one is still in the source, and no file of either tree is lost.
TEST_F(NestedTree, AMergeThatStopsReportsWhatMoved) {
    SetShellMovesCopyAcrossDevices(true);
    TempDir work;
    const std::string dst = work.File("out");
    fs::create_directories(dst + "/photos");
    WriteAll(dst + "/photos/only-target.txt", std::string("kept"));
    ASSERT_EQ(::mkfifo((photos + "/2024/zz.pipe").c_str(), 0600), 0);
    auto everything = Snapshot(photos);
    everything.erase("2024/zz.pipe");
    everything["only-target.txt"] = "kept";
    TStringList files;
    files.Add(photos);
    EXPECT_FALSE(MoveFilesToFolder(files, dst, false, false, false, true));
    ASSERT_EQ(scripted->Requests().size(), 1u);
    const std::string& text = scripted->Requests()[0].Message;
    SCOPED_TRACE(text);
    EXPECT_NE(text.find("\"" + photos + "/2024\": "), std::string::npos) << "the entry that failed";
    EXPECT_TRUE(fs::exists(fs::symlink_status(photos + "/2024/zz.pipe")));
    const size_t list = text.find("Moved before the failure:");
    ASSERT_NE(list, std::string::npos);
    const std::string movedList = text.substr(list);
    auto both = Snapshot(dst + "/photos");
    for (const auto& [name, bytes] : Snapshot(photos)) {
        const bool moved = movedList.find("\"" + photos + "/" + name + "\"") != std::string::npos;
        EXPECT_FALSE(moved) << name << " is reported moved but is still in the source";
        if (bytes != "/") {
            EXPECT_EQ(both.count(name), 0u) << name << " is in both trees";
        }
        both.emplace(name, bytes);
    }
    for (const auto& [name, bytes] : Snapshot(dst + "/photos")) {
        if (bytes != "/" && name != "only-target.txt") {
            EXPECT_NE(movedList.find("\"" + photos + "/" + name + "\""), std::string::npos)
                << name << " moved unreported";
        }
    }
    both.erase("2024/zz.pipe");
    EXPECT_EQ(both, everything) << "every file of both trees is in one of them";
}

} // namespace rs::test::files_nesting_test
