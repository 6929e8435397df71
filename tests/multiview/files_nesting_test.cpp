// Folder copies and moves that would lose data: a folder copied or moved into itself or one of
// its own folders is refused before anything is written, and a folder moved onto a folder of
// the same name is merged into it, so that files only the target held stay; each file the merge
// would replace is asked about (replace, skip, keep both, for all the rest), and without the
// question both are kept.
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
// with the source's; the move merges, so every file of both is there afterwards (without the
// question, the moved file of a name both held takes a free name beside the target's), and
// the source is gone.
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
        auto expected = Snapshot(dst + "/photos");
        for (const auto& [name, bytes] : Snapshot(src))
            if (!expected.emplace(name, bytes).second && bytes != "/")
                expected["a (2).jpg"] = bytes; // the one file of a name both held
        ASSERT_EQ(expected["a.jpg"], "target a");
        ASSERT_EQ(expected["a (2).jpg"], "top a.jpg");

        TStringList files;
        files.Add(src);
        const size_t asked = scripted->Requests().size();
        ASSERT_TRUE(MoveFilesToFolder(files, dst, false, false, false, true));
        EXPECT_EQ(Snapshot(dst + "/photos"), expected);
        EXPECT_FALSE(fs::exists(fs::symlink_status(src))) << "moved: the source is gone";
        EXPECT_EQ(scripted->Requests().size(), asked) << "no question, no error";

        // With the questions: the merge itself, then the one file that would replace another,
        // which replaces it after "Replace"; a new file needs no question.
        fs::create_directories(src);
        WriteAll(src + "/late.jpg", std::string("late"));
        WriteAll(src + "/a.jpg", std::string("newer a"));
        scripted->AnswerMessage(TModalResult::mrYes);
        scripted->AnswerChoice(0);
        ASSERT_TRUE(MoveFilesToFolder(files, dst, false, true, false, true));
        expected["late.jpg"] = "late";
        expected["a.jpg"] = "newer a";
        EXPECT_EQ(Snapshot(dst + "/photos"), expected);
        EXPECT_FALSE(fs::exists(fs::symlink_status(src)));
        EXPECT_EQ(scripted->Pending(), 0u);
        ASSERT_EQ(scripted->Requests().size(), asked + 2);
        EXPECT_EQ(scripted->Requests()[asked].Kind, TDialogKind::dkMessage);
        EXPECT_EQ(scripted->Requests()[asked + 1].Kind, TDialogKind::dkChoice);
    }
}

// A folder copied or moved onto one of its name where four files of the source meet files of
// the target (2024/d.jpg, 2024/e.jpg, a.jpg, b.png, asked in that order): after a Yes to the
// merge, each is asked about unless an answer "for all" was given, and ends as answered:
// replaced, skipped (the target's stays, and a moved source keeps it), or kept both (the
// merged one under "name (2).ext"). Cancel, or No to the merge, leaves both trees as they
// were; without the questions every one is kept both. Every other file of the source arrives,
// and every file only the target held stays.
TEST_F(NestedTree, AMergeAsksForEachFileItWouldReplace) {
    const char* kMet[] = {"2024/d.jpg", "2024/e.jpg", "a.jpg", "b.png"};
    const auto freeName = [](const std::string& Name) {
        const size_t dot = Name.rfind('.');
        return Name.substr(0, dot) + " (2)" + Name.substr(dot);
    };
    struct TCase {
        const char* What;
        bool Ask;
        bool Merge;                   // the answer to the merge question
        std::vector<int32_t> Answers; // choice indexes; -1 cancels
        const char* Outcome;          // of each met file: Replaced, Skipped, Kept both; "" none
    };
    const TCase cases[] = {
        {"one answer each", true, true, {0, 1, 2, 0}, "RSKR"},
        {"skip all", true, true, {4}, "SSSS"},
        {"keep both, then replace all", true, true, {2, 3}, "KRRR"},
        {"replace, then keep both for all", true, true, {0, 5}, "RKKK"},
        {"cancelled at the third", true, true, {2, 1, -1}, ""},
        {"no merge", true, false, {}, ""},
        {"no question", false, false, {}, "KKKK"},
    };
    for (const bool move : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (move ? ", move" : ", copy"));
            TempDir work;
            const std::string src = work.File("in/photos"), dst = work.File("out"), target = dst + "/photos";
            fs::create_directories(src);
            fs::copy(photos, src, fs::copy_options::recursive);
            fs::create_directories(target + "/2024");
            WriteAll(target + "/only-target.txt", std::string("kept"));
            for (const char* met : kMet)
                WriteAll(target + "/" + met, std::string("target ") + met);
            const auto srcBefore = Snapshot(src), dstBefore = Snapshot(target);
            if (c.Ask)
                scripted->AnswerMessage(c.Merge ? TModalResult::mrYes : TModalResult::mrNo);
            for (const int32_t a : c.Answers) {
                if (a < 0)
                    scripted->Cancel();
                else
                    scripted->AnswerChoice(a);
            }
            const size_t asked = scripted->Requests().size();
            TStringList files;
            files.Add(src);
            const bool done = move ? MoveFilesToFolder(files, dst, false, c.Ask, false, true)
                                   : CopyFilesToFolder(files, dst, false, c.Ask, false, true);
            EXPECT_EQ(scripted->Pending(), 0u);
            const size_t merge = c.Ask ? 1 : 0;
            ASSERT_EQ(scripted->Requests().size(), asked + merge + c.Answers.size()) << "one question a file";
            if (c.Ask) {
                const TDialogRequest& r = scripted->Requests()[asked];
                EXPECT_EQ(r.Kind, TDialogKind::dkMessage);
                EXPECT_EQ(r.Message, "The folder \"" + target + "\" already exists. Merge \"" + src +
                                         "\" into it? Each file it would replace is asked about.");
            }
            for (size_t q = 0; q < c.Answers.size(); ++q) {
                const TDialogRequest& r = scripted->Requests()[asked + merge + q];
                EXPECT_EQ(r.Kind, TDialogKind::dkChoice);
                EXPECT_NE(r.Message.find("\"" + target + "/" + kMet[q] + "\""), std::string::npos)
                    << r.Message;
                EXPECT_EQ(r.Items, (std::vector<std::string>{"Replace", "Skip", "Keep both", "Replace all",
                                                             "Skip all", "Keep both for all"}));
            }
            const std::string outcome = c.Outcome;
            if (outcome.empty()) {
                EXPECT_FALSE(done);
                EXPECT_EQ(Snapshot(src), srcBefore) << "nothing moved";
                EXPECT_EQ(Snapshot(target), dstBefore) << "nothing written";
                continue;
            }
            auto wantTarget = dstBefore;
            auto wantSource = move ? std::map<std::string, std::string>{} : srcBefore;
            for (const auto& [name, bytes] : srcBefore)
                wantTarget.emplace(name, bytes);
            for (size_t m = 0; m < 4; ++m) {
                const std::string name = kMet[m];
                const std::string moved = srcBefore.at(name);
                if (outcome[m] == 'R') {
                    wantTarget[name] = moved;
                } else if (outcome[m] == 'K') {
                    wantTarget[freeName(name)] = moved;
                } else if (move) {
                    wantSource[name] = moved;
                    wantSource[fs::path(name).parent_path().string()] = "/";
                }
            }
            wantSource.erase("");
            EXPECT_EQ(done, outcome.find('S') == std::string::npos);
            EXPECT_EQ(Snapshot(target), wantTarget);
            EXPECT_EQ(Snapshot(src), wantSource);
            EXPECT_EQ(fs::exists(fs::symlink_status(src)), !move || !wantSource.empty());
        }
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
