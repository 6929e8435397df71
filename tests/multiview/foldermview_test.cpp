// The folder view: folder lists, pseudo folders, navigation by keys, renames and new folders
// (with the names that would leave the folder refused), the listing's type rules for single
// files, and following the changes other programs make.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "folderwatcher.h"
#include "graphics.h"
#include "portabledevices.h"
#include "qtapp.h"
#include "rsmultibitmap.h"
#include "rsxfoldermview.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "threads.h"

namespace rs {
namespace foldermview_test {

namespace fs = std::filesystem;

std::vector<std::string> Listed(TRastrumFolderMView& V) {
    std::vector<std::string> Out;
    for (int32_t I = 0; I < V.ImageCount(); ++I)
        Out.push_back(fs::path(V.GetImageFileName(I)).filename().string());
    return Out;
}

class FolderMView : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureGuiApplication();
        fRoot = fDir.Path();
        fView = TRastrumFolderMView::Create();
        fView->SetPaintWhenOffScreen(true);
        fView->SetBounds(0, 0, 600, 400);
    }
    std::string Make(const std::string& Rel) {
        const std::string P = fRoot + "/" + Rel;
        fs::create_directories(fs::path(P).parent_path());
        std::ofstream(P) << "x";
        return P;
    }
    std::string Dir(const std::string& Rel) {
        fs::create_directories(fRoot + "/" + Rel);
        return fRoot + "/" + Rel;
    }

    test::TempDir fDir;
    std::string fRoot;
    std::unique_ptr<TRastrumFolderMView> fView;
};

TEST_F(FolderMView, FolderListsEndAtARepeatedPart) {
    Make("A/a1.txt");
    Make("B/b1.txt");
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
    fView->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    struct Case {
        std::string Folder;
        std::vector<std::string> Want;
    };
    const std::string A = fRoot + "/A", B = fRoot + "/B";
    const std::vector<Case> Cases = {
        {A + "|" + B, {"a1.txt", "b1.txt"}},
        {A + "|" + A + "/|" + B, {"a1.txt"}},
        {"|" + B + "||", {"b1.txt"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Folder);
        fView->SetFolder(C.Folder);
        EXPECT_EQ(Listed(*fView), C.Want);
    }
    EXPECT_EQ(fView->CurrentFolder(), B + "/");
}

TEST_F(FolderMView, PseudoFoldersAndParents) {
    const std::string Pictures = Dir("Bilder");
    Make("Bilder/p.png");
    std::ofstream(Dir("config") + "/user-dirs.dirs")
        << "# written by hand\nXDG_PICTURES_DIR=\"" << Pictures << "\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
    test::ScopedEnv Config("XDG_CONFIG_HOME", (fRoot + "/config").c_str());
    test::ScopedEnv Home("HOME", "/home/someone");
    EXPECT_EQ(XdgUserFolder("VIDEOS"), "/home/someone/Videos");
    EXPECT_EQ(XdgUserFolder("DOCUMENTS"), "");
    fView->SetFolder("rsf_mypictures_folder");
    EXPECT_EQ(fView->Folder(), Pictures);
    fView->SetFolder("RSF_DRIVES_FOLDER");
    EXPECT_EQ(fView->Folder(), "RSF_DRIVES_FOLDER");
    EXPECT_FALSE(fView->CanOpenParentFolder());
    EXPECT_EQ(fView->PreviousFolder(), Pictures);
    fView->SetFolder("RSF_ROOT_DIRECTORY");
    EXPECT_EQ(fView->Folder(), "/");
    EXPECT_FALSE(fView->CanOpenParentFolder());
    fView->SetEnableSpecialFolders(true);
    EXPECT_EQ(fView->ParentFolder(), "RSF_DRIVES_FOLDER");
    fView->SetFolder(Pictures + "/x/../");
    EXPECT_EQ(fView->CurrentFolder(), Pictures + "/");
    EXPECT_EQ(fView->ParentFolder(), fRoot + "/");
}

TEST_F(FolderMView, KeysAndFolderEntriesNavigate) {
    Dir("top/inner");
    Make("top/inner/deep.png");
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
    int Changes = 0;
    fView->OnFolderChanged = [&](TObject*) { ++Changes; };
    fView->SetFolder(fRoot + "/top");
    ASSERT_EQ(Listed(*fView), (std::vector<std::string>{"inner"}));
    fView->Show();
    ProcessGuiEvents(20);
    fView->SetSelectedImage(0);
    fView->SendKey(vkReturn);
    EXPECT_EQ(fView->Folder(), fRoot + "/top/inner");
    EXPECT_EQ(Listed(*fView), (std::vector<std::string>{"deep.png"}));
    fView->SendKey(vkBack);
    EXPECT_EQ(fView->CurrentFolder(), fRoot + "/top/");
    EXPECT_EQ(Changes, 3);
    // A refusing handler keeps the folder.
    fView->OnFolderChanging = [](TObject*, std::string& NewFolder, bool& Allow) {
        Allow = NewFolder.empty();
    };
    fView->SendKey(vkBack);
    EXPECT_EQ(fView->CurrentFolder(), fRoot + "/top/");
    EXPECT_EQ(Changes, 3);
}

TEST_F(FolderMView, RenamesStayInTheFolder) {
    Make("r/photo.JPG");
    Make("r/taken.jpg");
    const std::string R = fRoot + "/r";
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
    fView->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    fView->SetFolder(R);
    ASSERT_EQ(Listed(*fView), (std::vector<std::string>{"photo.JPG", "taken.jpg"}));
    TScopedDialogs Dlg;
    Dlg->AnswerMessage(TModalResult::mrOk); // "A file already exists ..."
    for (const std::string& Bad :
         std::vector<std::string>{"../x", "a/b", "..", ".", "", std::string("n\0ul", 4), "taken"}) {
        SCOPED_TRACE(Bad);
        EXPECT_FALSE(fView->RenameFile(0, Bad));
        EXPECT_TRUE(fs::exists(R + "/photo.JPG"));
        EXPECT_EQ(Listed(*fView).at(0), "photo.JPG");
    }
    EXPECT_FALSE(fs::exists(fRoot + "/x.jpg"));
    // Through the in-place editor's end: the extension follows in lower case.
    EXPECT_TRUE(fView->SetDisplayText(0, TRSMTextPos::rsmtpBottom, "new"));
    EXPECT_TRUE(fs::exists(R + "/new.jpg"));
    EXPECT_FALSE(fs::exists(R + "/photo.JPG"));
    EXPECT_EQ(Listed(*fView), (std::vector<std::string>{"taken.jpg", "new.jpg"}));
    // The editor's text that would leave the folder is refused, and says so.
    EXPECT_FALSE(fView->SetDisplayText(1, TRSMTextPos::rsmtpBottom, "../up"));
    // A rename to a name that differs in letter case only is a rename here.
    EXPECT_TRUE(fView->RenameFile(1, "NEW.jpg"));
    EXPECT_TRUE(fs::exists(R + "/NEW.jpg"));
}

TEST_F(FolderMView, NewFoldersAndSingleFilesFollowTheListingRules) {
    Make("n/a.jpeg");
    Make("n/b.peg");
    Make("n/.hidden.jpeg");
    fView->SetFolderEx(fRoot + "/n", TRSFolderFileTypes::rsfCustom, "*.jpeg", "", "");
    EXPECT_EQ(Listed(*fView), (std::vector<std::string>{"a.jpeg"}));
    fView->DeleteAllImages();
    // Whole extensions: "peg" is not "jpeg".
    EXPECT_EQ(fView->AppendFile(fRoot + "/n/b.peg", false, true), -1);
    EXPECT_EQ(fView->AppendFile(fRoot + "/n/a.jpeg", false, true), 0);
    EXPECT_EQ(fView->AppendFile(fRoot + "/n/.hidden.jpeg", false, true), -1);
    EXPECT_EQ(fView->AppendFile(fRoot + "/n/b.peg", false, false), 1);
    EXPECT_EQ(fView->AppendFile(fRoot + "/n/missing.jpeg", false, false), -1);
    fView->SetExclusionMask("peg");
    EXPECT_EQ(Listed(*fView), (std::vector<std::string>{"a.jpeg"})) << "jpeg is not excluded by peg";
    EXPECT_EQ(fView->RemoveFile(fRoot + "/n/a.jpeg"), 0);
    EXPECT_EQ(fView->RemoveFile(fRoot + "/n/a.jpeg"), -1);

    TScopedDialogs Dlg;
    EXPECT_TRUE(fView->CreateNewFolder("  made  "));
    EXPECT_TRUE(fs::is_directory(fRoot + "/n/made"));
    EXPECT_EQ(fView->SelectedFilename(), fRoot + "/n/made");
    EXPECT_TRUE(fView->CreateNewFolder("")) << "an empty answer in a file folder";
    for (const char* Bad : {"../out", "x/y", ".."})
        EXPECT_FALSE(fView->CreateNewFolder(Bad)) << Bad;
    EXPECT_FALSE(fs::exists(fRoot + "/out"));
    Dlg->AnswerMessage(TModalResult::mrOk);
    EXPECT_FALSE(fView->CreateNewFolder("made"));
    ASSERT_EQ(Dlg->Requests().size(), 1u);
    EXPECT_NE(Dlg->Requests()[0].Message.find("Unable to create \"made\""), std::string::npos);
    fView->SetFolder("RSF_DRIVES_FOLDER");
    EXPECT_FALSE(fView->CreateNewFolder(""));
}

// Runs the main thread's queue until Done() holds or 30 s have passed (a loaded machine may
// deliver file notices late).
template <class F> bool RunUntil(F Done) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done() && std::chrono::steady_clock::now() < End) {
        CheckSynchronize(10);
        ProcessGuiEvents(1);
    }
    return Done();
}

TEST_F(FolderMView, AutoRefreshFollowsOtherPrograms) {
    Make("w/old.png");
    Make("w/a.png");
    const std::string W = fRoot + "/w";
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles); // the files are not real images
    fView->SetFolder(W);
    std::vector<std::pair<TWatchAction, std::string>> Reports;
    fView->OnAutoRefresh = [&](TObject*, TWatchAction A, const std::string& F) {
        Reports.emplace_back(A, fs::path(F).filename().string());
    };
    fView->SetAutoRefresh(true);
    ASSERT_TRUE(fView->Watching());
    ASSERT_EQ(
        std::system(("cd " + W + " && touch new.png ~work.tmp && rm old.png && mv a.png b.png").c_str()), 0);
    ASSERT_TRUE(RunUntil([&] { return Reports.size() >= 4; }));
    const std::vector<std::pair<TWatchAction, std::string>> Want = {
        {TWatchAction::waAdded, "new.png"},
        {TWatchAction::waRemoved, "old.png"},
        {TWatchAction::waRenamedOld, "a.png"},
        {TWatchAction::waRenamedNew, "b.png"},
    };
    EXPECT_EQ(Reports, Want);
    auto Names = Listed(*fView);
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names, (std::vector<std::string>{"b.png", "new.png"}));
    // A burst of copies.
    const std::string Src = Dir("src");
    for (int I = 0; I < 200; ++I)
        std::ofstream(Src + "/c" + std::to_string(I) + ".png") << I;
    ASSERT_EQ(std::system(("cp " + Src + "/*.png " + W + "/").c_str()), 0);
    EXPECT_TRUE(RunUntil([&] { return fView->ImageCount() == 202; })) << fView->ImageCount();
    // A new folder the view makes is listed once, by the watch.
    EXPECT_TRUE(fView->CreateNewFolder("sub"));
    EXPECT_TRUE(RunUntil([&] { return fView->IndexOfFile(W + "/sub") >= 0; }));
    fView->SetAutoRefresh(false);
    EXPECT_FALSE(fView->Watching());
}

// A rename reported by the watch keeps the renamed entry selected (not its neighbour).
TEST_F(FolderMView, WatchedRenameKeepsTheSelection) {
    Make("r/a.png");
    Make("r/b.png");
    Make("r/c.png");
    const std::string R = fRoot + "/r";
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
    fView->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    fView->SetFolder(R);
    fView->SetAutoRefresh(true);
    ASSERT_TRUE(fView->Watching());
    fView->SetSelectedImage(fView->IndexOfFile(R + "/b.png"));
    fs::rename(R + "/b.png", R + "/z.png");
    ASSERT_TRUE(RunUntil([&] { return fView->IndexOfFile(R + "/z.png") >= 0; }));
    EXPECT_EQ(fView->SelectedImage(), fView->IndexOfFile(R + "/z.png"));
    EXPECT_EQ(fView->MultiSelectedImagesCount(), 1);
    // Another file renamed meanwhile does not take the selection.
    fs::rename(R + "/a.png", R + "/y.png");
    ASSERT_TRUE(RunUntil([&] { return fView->IndexOfFile(R + "/y.png") >= 0; }));
    EXPECT_EQ(fView->SelectedImage(), fView->IndexOfFile(R + "/z.png"));
    fView->SetAutoRefresh(false);
}

// A folder of volumes stands in for the attached devices: the drives folder lists the card
// after the mount points, its storage and folders open as folders (and go back up one by
// one), and a file is copied off it under its own name.
TEST_F(FolderMView, DeviceFoldersOpenAndCopyOff) {
    struct TBackends {
        std::vector<std::shared_ptr<IPortableDeviceBackend>> Was = PortableDeviceBackends();
        ~TBackends() { SetPortableDeviceBackends(Was); }
    } restore;
    Make("media/CARD/DCIM/a.png");
    std::ofstream(fRoot + "/media/CARD/DCIM/b.png") << "bytes of b";
    Dir("out");
    SetPortableDeviceBackends({MakeVolumeDeviceBackend({fRoot + "/media"})});
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
    fView->SetFolder("RSF_DRIVES_FOLDER");
    EXPECT_LT(fView->IndexOfFile("WPD:CARD"), 0) << "devices only with ShowDevices";
    fView->SetShowDevices(true);
    const int32_t Card = fView->IndexOfFile("WPD:CARD");
    ASSERT_GE(Card, 0);
    EXPECT_EQ(fView->ImageInfo(Card)->SourceType, TRSSourceType::rsstDeviceIcon);
    ASSERT_TRUE(fView->OpenFolder(Card));
    ASSERT_TRUE(fView->OpenFolder(fView->IndexOfFile("WPD:CARD\\CARD")));
    ASSERT_TRUE(fView->OpenFolder(fView->IndexOfFile("WPD:CARD\\CARD\\DCIM")));
    std::vector<std::string> Names;
    for (int32_t I = 0; I < fView->ImageCount(); ++I)
        Names.push_back(fView->GetImageFileName(I));
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names,
              (std::vector<std::string>{"WPD:CARD\\CARD\\DCIM\\a.png", "WPD:CARD\\CARD\\DCIM\\b.png"}));

    fView->SetSelectedImage(fView->IndexOfFile("WPD:CARD\\CARD\\DCIM\\b.png"));
    EXPECT_TRUE(fView->CopySelectedFilesToFolder(fRoot + "/out"));
    std::ifstream In(fRoot + "/out/b.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), "bytes of b");
    EXPECT_FALSE(fs::exists(fRoot + "/out/a.png"));
    EXPECT_TRUE(fs::exists(fRoot + "/media/CARD/DCIM/b.png")) << "a copy leaves the device's file";
    EXPECT_EQ(fView->CutSelectedFilesToClipboard(), 0) << "no clipboard lists of device objects";
    // Deleted on the device; the folder is read again.
    fView->SetSelectedImage(fView->IndexOfFile("WPD:CARD\\CARD\\DCIM\\a.png"));
    EXPECT_TRUE(fView->DeleteSelectedFilesFromFolder(false));
    EXPECT_FALSE(fs::exists(fRoot + "/media/CARD/DCIM/a.png"));
    EXPECT_LT(fView->IndexOfFile("WPD:CARD\\CARD\\DCIM\\a.png"), 0);
    EXPECT_GE(fView->IndexOfFile("WPD:CARD\\CARD\\DCIM\\b.png"), 0);

    // Back up: the storage, the device, the drives folder.
    ASSERT_TRUE(fView->OpenParentFolder());
    EXPECT_EQ(ExcludeTrailingPathDelimiter(fView->CurrentFolder()), "WPD:CARD\\CARD");
    ASSERT_TRUE(fView->OpenParentFolder());
    EXPECT_EQ(ExcludeTrailingPathDelimiter(fView->CurrentFolder()), "WPD:CARD");
    ASSERT_TRUE(fView->OpenParentFolder());
    EXPECT_EQ(fView->CurrentFolder(), "RSF_DRIVES_FOLDER");

    // A device folder that is not there: an error, and the view takes input again.
    EXPECT_THROW(fView->SetFolder("WPD:CARD\\CARD\\Nope"), ERSException);
    EXPECT_EQ(fView->LockUpdateCount(), 0);
}

// Copying and moving off a device honours the collision options as the file copy does: a free
// name with rename on collision, else the question (No keeps the local file, and a move then
// keeps the device's object), else the local file replaced. A link at the name is replaced,
// never written through.
TEST_F(FolderMView, DeviceCopiesHonourTheCollisionOptions) {
    struct TBackends {
        std::vector<std::shared_ptr<IPortableDeviceBackend>> Was = PortableDeviceBackends();
        ~TBackends() { SetPortableDeviceBackends(Was); }
    } restore;
    TScopedDialogs dialogs;
    const auto read = [](const std::string& Name) {
        std::ifstream In(Name);
        return std::string(std::istreambuf_iterator<char>(In), {});
    };
    Dir("media/CARD/DCIM");
    std::ofstream(fRoot + "/media/CARD/DCIM/b.png") << "bytes of b";
    Dir("out");
    std::ofstream(fRoot + "/out/b.png") << "mine";
    std::ofstream(fRoot + "/secret") << "secret";
    SetPortableDeviceBackends({MakeVolumeDeviceBackend({fRoot + "/media"})});
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
    fView->SetShowDevices(true);
    fView->SetFolder("WPD:CARD\\CARD\\DCIM");
    const auto selectB = [&] {
        const int32_t B = fView->IndexOfFile("WPD:CARD\\CARD\\DCIM\\b.png");
        ASSERT_GE(B, 0);
        fView->SetSelectedImage(B);
    };
    using enum TRSFileOperationOption;

    // Rename on collision: a free name, the local file kept.
    fView->SetFileOperationOptions({rsioRenameOnCollision});
    selectB();
    EXPECT_TRUE(fView->CopySelectedFilesToFolder(fRoot + "/out"));
    EXPECT_EQ(read(fRoot + "/out/b.png"), "mine");
    EXPECT_EQ(read(fRoot + "/out/b (2).png"), "bytes of b");

    // The question: No keeps the local file and, for a move, the object on the device.
    fView->SetFileOperationOptions({rsioShowConfirmation});
    dialogs->AnswerMessage(TModalResult::mrNo);
    selectB();
    EXPECT_FALSE(fView->MoveSelectedFilesToFolder(fRoot + "/out"));
    EXPECT_EQ(read(fRoot + "/out/b.png"), "mine");
    EXPECT_TRUE(fs::exists(fRoot + "/media/CARD/DCIM/b.png"));
    ASSERT_EQ(dialogs->Requests().size(), 1u);
    EXPECT_EQ(dialogs->Requests()[0].Message, "Replace the existing \"" + fRoot + "/out/b.png\"?");
    // Yes replaces it; the move then deletes the object.
    dialogs->AnswerMessage(TModalResult::mrYes);
    selectB();
    EXPECT_TRUE(fView->MoveSelectedFilesToFolder(fRoot + "/out"));
    EXPECT_EQ(read(fRoot + "/out/b.png"), "bytes of b");
    EXPECT_FALSE(fs::exists(fRoot + "/media/CARD/DCIM/b.png"));

    // Neither option: replaced without a question; a link there is replaced, not followed.
    std::ofstream(fRoot + "/media/CARD/DCIM/b.png") << "bytes of b again";
    fs::remove(fRoot + "/out/b.png");
    fs::create_symlink(fRoot + "/secret", fRoot + "/out/b.png");
    fView->SetFileOperationOptions({});
    fView->RefreshFileList();
    selectB();
    EXPECT_TRUE(fView->CopySelectedFilesToFolder(fRoot + "/out"));
    EXPECT_EQ(read(fRoot + "/secret"), "secret");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(fRoot + "/out/b.png")));
    EXPECT_EQ(read(fRoot + "/out/b.png"), "bytes of b again");
    EXPECT_EQ(dialogs->Requests().size(), 2u);
}

// The two Boolean forms of the sort options change only their own option.
TEST_F(FolderMView, SortAscendingAndCaseSensitive) {
    fView->SetSortOrderEx(TRSRastrumMViewSortBy::rssbFilenameWithoutPath,
                          {TRSMSortOption::rssNaturalSorting});
    fView->SetSortAscending(false);
    fView->SetSortCaseSensitive(true);
    EXPECT_EQ(fView->SortOptions(),
              (TRSMSortOptions{TRSMSortOption::rssNaturalSorting, TRSMSortOption::rssDescending,
                               TRSMSortOption::rssCaseSensitive}));
    fView->SetSortOrderEx(TRSRastrumMViewSortBy::rssbFileSize, true, false);
    EXPECT_EQ(fView->SortOrder(), TRSRastrumMViewSortBy::rssbFileSize);
    EXPECT_TRUE(fView->SortAscending());
    EXPECT_FALSE(fView->SortCaseSensitive());
    EXPECT_EQ(fView->SortOptions(), TRSMSortOptions{TRSMSortOption::rssNaturalSorting});
}

// Attached to a folder tree, each new folder is announced as a change of the view's content.
TEST_F(FolderMView, AttachedToAFolderTreeAnnouncesNewFolders) {
    Dir("t1");
    Dir("t2");
    std::vector<TRSChangeType> Changes;
    fView->RegisterBitmapChangeEvent([&](IRSView*, TRSChangeType C) {
        if (C == TRSChangeType::rsctMViewContent)
            Changes.push_back(C);
    });
    fView->SetFolder(fRoot + "/t1");
    EXPECT_TRUE(Changes.empty());
    fView->SetAttachedToFolderTree(true);
    fView->SetFolder(fRoot + "/t2");
    EXPECT_EQ(Changes.size(), 1u);
}

TEST_F(FolderMView, LostChangesReadTheFolderAgain) {
    Make("o/p.png");
    const std::string O = fRoot + "/o";
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
    fView->SetFolder(O);
    fView->SetAutoRefresh(true);
    int Limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> Limit;
    HoldFolderWatchReadsForTest(true);
    for (int I = 0; I <= Limit / 2 + 10; ++I) {
        const std::string F = O + "/t" + std::to_string(I % 50) + ".png";
        std::ofstream(F) << I;
        fs::remove(F);
    }
    Make("o/kept.png");
    HoldFolderWatchReadsForTest(false);
    EXPECT_TRUE(RunUntil([&] {
        auto N = Listed(*fView);
        std::sort(N.begin(), N.end());
        return N == std::vector<std::string>{"kept.png", "p.png"};
    })) << ::testing::PrintToString(Listed(*fView));
    EXPECT_TRUE(fView->Watching());
}

} // namespace foldermview_test
} // namespace rs

namespace rs {
namespace foldermview_test {

TEST_F(FolderMView, SubFoldersDepthFirstWithinTheLimit) {
    Make("t/a.png");
    Make("t/s1/b.png");
    Make("t/s1/d/c.png");
    Make("t/s2/e.png");
    Make("t/.hid/f.png");
    // A link back up the tree is gathered once, not again and again.
    std::filesystem::create_directory_symlink(fRoot + "/t", fRoot + "/t/s2/up");
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
    fView->SetShowFolders(false);
    fView->SetFolder(fRoot + "/t");
    EXPECT_EQ(Listed(*fView), (std::vector<std::string>{"a.png"}));
    fView->SetIncludeSubFolders(true);
    auto Names = Listed(*fView);
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names, (std::vector<std::string>{"a.png", "b.png", "c.png", "e.png"}));
    // A limit of one: the folder and the first branch of its tree.
    fView->SetSubFolderLimit(1);
    fView->RefreshFileList();
    const std::vector<std::string> Branch = Listed(*fView);
    // a.png and, from the first sub-folder taken, its whole branch: s1 (b, c) or s2 (e).
    EXPECT_EQ(std::count(Branch.begin(), Branch.end(), "a.png"), 1);
    const bool S1 = std::count(Branch.begin(), Branch.end(), "b.png") == 1;
    EXPECT_EQ(Branch.size(), S1 ? 3u : 2u) << ::testing::PrintToString(Branch);
}

TEST_F(FolderMView, InputBoxesFolderDialogAndDefaultFolder) {
    TScopedDialogs Dlg;
    const std::string R = Dir("r");
    Make("r/photo.JPG");
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
    fView->SetFolder(R);
    ASSERT_EQ(fView->ImageCount(), 1);
    fView->SelectImage(0);
    // Rename through the input box: no extension given keeps the file's own.
    Dlg->AnswerText("  holiday ");
    EXPECT_TRUE(fView->RenameFile(false));
    EXPECT_TRUE(std::filesystem::exists(R + "/holiday.JPG"));
    EXPECT_NE(Dlg->Requests().back().Title.find("Rename File: "), std::string::npos);
    // An empty answer and Cancel rename nothing; a name with a separator is refused.
    Dlg->AnswerText("   ");
    EXPECT_FALSE(fView->RenameFile(false));
    Dlg->Cancel();
    EXPECT_FALSE(fView->RenameFile(false));
    fView->SelectImage(fView->IndexOfFile(R + "/holiday.JPG"));
    Dlg->AnswerText("../out.JPG");
    EXPECT_FALSE(fView->RenameFile(false));
    EXPECT_TRUE(std::filesystem::exists(R + "/holiday.JPG"));
    // A new folder named in the input box; Cancel makes none and answers as an empty name.
    Dlg->AnswerText("albums");
    EXPECT_TRUE(fView->CreateNewFolder("", true));
    EXPECT_TRUE(std::filesystem::is_directory(R + "/albums"));
    Dlg->Cancel();
    EXPECT_TRUE(fView->CreateNewFolder("", true));
    // The folder dialog starts at the current folder and lists the chosen one.
    Dlg->AcceptFolder("albums");
    EXPECT_TRUE(fView->PromptForFolder());
    EXPECT_EQ(Dlg->Requests().back().InitialDir, R + "/");
    EXPECT_EQ(fView->CurrentFolder(), R + "/albums/");
    EXPECT_EQ(fView->DefaultFolder(), TRSDefaultFolder::rsdfSpecified);
    Dlg->Cancel();
    EXPECT_FALSE(fView->PromptForFolder());
    // Verbs need a name: a device path or nothing selected is refused without a call.
    EXPECT_FALSE(fView->ExecuteFile(-999, TShellExecuteVerb::sevOpen));
}

TEST_F(FolderMView, DefaultFolderOnTheFirstShowing) {
    const std::string P = Dir("pics");
    Make("pics/x.png");
    test::ScopedEnv Env("XDG_CONFIG_HOME", fRoot.c_str());
    std::ofstream(fRoot + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << P << "\"\n";
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
    fView->SetDefaultFolder(TRSDefaultFolder::rsdfMyPictures);
    EXPECT_TRUE(fView->Folder().empty());
    fView->Show();
    ProcessGuiEvents(20);
    EXPECT_EQ(fView->Folder(), P);
    EXPECT_EQ(Listed(*fView), (std::vector<std::string>{"x.png"}));
}

// The column-header hooks the view calls while it paints its header row and on clicks.
class THeaderProbe : public TRastrumFolderMView {
  public:
    using TRastrumFolderMView::ColumnHeaderClick;
    using TRastrumFolderMView::PaintColumnHeader;
    using TRastrumFolderMView::TRastrumFolderMView;
};

TEST_F(FolderMView, SortMarkOnTheSortedColumn) {
    Make("m/b.png");
    Make("m/a.png");
    auto fView = TRastrumFolderMView::Create<THeaderProbe>();
    fView->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
    fView->SetStyle(TRSMStyle::rsmsColumns);
    fView->SetFolder(fRoot + "/m");
    TBitmap B;
    B.SetSize(40, 12);
    const auto Marked = [&](int32_t Column) {
        B.Canvas()->Brush().SetColor(clWhite);
        B.Canvas()->FillRect(TRect{0, 0, 40, 12});
        fView->PaintColumnHeader(*B.Canvas(), TRect{0, 0, 40, 12}, Column);
        int32_t N = 0;
        for (int32_t Y = 0; Y < 12; ++Y)
            for (int32_t X = 0; X < 40; ++X)
                N += B.Canvas()->Pixels(X, Y) != clWhite;
        return N;
    };
    EXPECT_EQ(Marked(1), 0);     // not sorted yet
    fView->ColumnHeaderClick(1); // the file-name column: ascending
    EXPECT_TRUE(fView->SortAscending());
    EXPECT_GT(Marked(1), 0);
    EXPECT_EQ(Marked(0), 0);
    const int32_t Up = Marked(1);
    fView->ColumnHeaderClick(1);
    EXPECT_FALSE(fView->SortAscending());
    EXPECT_EQ(Marked(1), Up);
}

} // namespace foldermview_test
} // namespace rs
