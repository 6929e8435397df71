// Filling the thumbnail view from a list of names, from the mounted drives and from the
// frames of one file; seeking through the shown entries and scrolling the current one
// into view.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "mview_test_util.h"
#include "portabledevices.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rsfileframes.h"
#include "rsmio.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "rsxwpd.h"
#include "stringlist.h"
#include "temp_dir.h"

namespace rs::test::mview_fill_test {

// The fills here set no entry texts.
constexpr TRSRastrumMViewDefaultText kNoText = TRSRastrumMViewDefaultText::rsdtNone;

using enum TRSRastrumMViewDefaultText;

struct TempDir {
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() / ("rs_mview_fill_list_" + std::to_string(::getpid()));
    TempDir() { std::filesystem::create_directories(Path / "sub"); }
    ~TempDir() { std::filesystem::remove_all(Path); }
};

TEST(MViewFill, FromListAppendsWithoutTestsAndKeepsTheSelection) {
    TempDir dir;
    {
        FILE* f = std::fopen((dir.Path / "a.txt").c_str(), "w");
        std::fputs("12345", f);
        std::fclose(f);
    }
    auto v = ShownGrid({"/p/first.png"});
    v->SetSelectedImage(0);
    TStringList names;
    for (const char* n : {"a.txt", "sub", "missing.xyz", ".dot"})
        names.Add(n);
    std::vector<std::string> asked;
    v->OnImageAdd = [&](TObject*, int32_t, const std::string& Name, bool IsFolder, bool Hidden, int64_t Size,
                        TDateTime, TDateTime, bool& Allow) {
        // Sizes as the file system gives them (-1: no such file); a folder's varies.
        asked.push_back(DisplayFileName(Name) + (IsFolder ? "/" : "") + (Hidden ? " hidden" : "") +
                        (IsFolder ? std::string() : " " + std::to_string(Size)));
        Allow = Name.find(".dot") == std::string::npos;
    };
    v->FillFromList(names, dir.Path.string(), true, rsdtFilename, rsdtNone, rsdtFileSize);
    EXPECT_EQ(asked, (std::vector<std::string>{"a.txt 5", "sub/", "missing.xyz -1", ".dot hidden -1"}));
    ASSERT_EQ(v->ImageCount(), 4);
    EXPECT_EQ(v->GetImageFileName(1), (dir.Path / "a.txt").string());
    EXPECT_EQ(v->ImageInfo(2)->SourceType, TRSSourceType::rsstFolderIcon);
    EXPECT_EQ(v->GetImageTopText(1), "a.txt");
    EXPECT_EQ(v->GetImageBottomText(1), "$RSM_FILESIZE$");
    EXPECT_EQ(v->GetImageInfoText(1), "");
    EXPECT_EQ(v->SelectedImage(), 0);

    // Without file information and without a folder: the lines as they are.
    v->OnImageAdd = nullptr;
    TStringList plain;
    plain.Add("/abs/x.png");
    v->FillFromList(plain, "", true, rsdtNone, rsdtNone, rsdtNone, false);
    EXPECT_EQ(v->GetImageFileName(4), "/abs/x.png");
    EXPECT_EQ(v->GetImageFileSize(4), 0);
}

TEST(MViewFill, DrivesAreTheMountRootsAsFolders) {
    auto v = ShownGrid({});
    ASSERT_TRUE(v->FillWithDrives());
    bool root = false;
    for (int32_t i = 0; i < v->ImageCount(); ++i) {
        EXPECT_EQ(v->ImageInfo(i)->SourceType, TRSSourceType::rsstFolderIcon);
        root = root || v->GetImageFileName(i) == "/";
    }
    EXPECT_TRUE(root);
}

// The codecs started: a GIF's frames are counted and read.
class MViewFillCodecs : public CodecsStarted {};

TEST_F(MViewFillCodecs, FramesOfOneFileLoadWhenShown) {
    const std::string gif = std::string(RS_TEST_DATA) + "/gif/any-disposal.gif";
    const int32_t frames = GetFileFrameCount(gif);
    ASSERT_EQ(frames, 5);
    auto v = ShownGrid({"/p/old.png"});
    std::vector<int32_t> added;
    v->OnImageAdded = [&](TObject*, int32_t idx) { added.push_back(idx); };
    v->LoadFromFileOnDemand(gif, true);
    ASSERT_EQ(v->ImageCount(), 1 + frames);
    EXPECT_EQ(v->GetImageFileName(2), gif + "::1");
    EXPECT_EQ(added.front(), 1);
    EXPECT_EQ(added.back(), frames);
    // Without Append the view starts again.
    v->LoadFromFileOnDemand(gif);
    EXPECT_EQ(v->ImageCount(), frames);
    EXPECT_EQ(v->GetImageFileName(0), gif + "::0");
    EXPECT_EQ(v->SelectedImage(), -1);
    v->EnsureImageLoaded(1);
    EXPECT_NE(v->ImageInfo(1)->image, nullptr);
    EXPECT_GT(v->GetImageWidth(1), 0);
    v->EnsureImageLoaded(frames); // out of range: nothing
}

TEST(MViewFill, SeekAndScrollTheCurrentImageIntoView) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("/p/n" + std::to_string(i) + (i % 10 == 9 ? ".jpg" : ".png"));
    auto v = ShownGrid(names);
    v->SetFilter("*.png");
    EXPECT_EQ(v->Seek(TRSIOSeekDestination::rsioSeekLast), 38);
    // The cell of 38 (row 9) is scrolled into view.
    EXPECT_EQ(v->GetImageVisibility(38), 2);
    EXPECT_EQ(v->Seek(TRSIOSeekDestination::rsioSeekNext), 38);
    EXPECT_EQ(v->Seek(TRSIOSeekDestination::rsioSeekPrior), 37);
    EXPECT_EQ(v->Seek(TRSIOSeekDestination::rsioSeekFirst), 0);
    EXPECT_EQ(v->ViewY(), 0);
    v->SetSelectedImage(8);
    EXPECT_EQ(v->Seek(TRSIOSeekDestination::rsioSeekNext), 10); // 9 is hidden
    v->OnSelectionChanging = [](TObject*, int32_t, bool& Allow) { Allow = false; };
    EXPECT_EQ(v->Seek(TRSIOSeekDestination::rsioSeekLast), -1);
    EXPECT_EQ(v->SelectedImage(), 10);
    v->OnSelectionChanging = nullptr;
    // In the single display the shown frame moves, not the selection.
    v->SetDisplayMode(TRSMDisplayMode::mdSingle);
    EXPECT_EQ(v->Seek(TRSIOSeekDestination::rsioSeekNext), 1);
    EXPECT_EQ(v->VisibleFrame(), 1);
    EXPECT_EQ(v->SelectedImage(), 10);
    v->SetDisplayMode(TRSMDisplayMode::mdGrid);

    v->DisplayImageAt(20, 0, 0);
    EXPECT_EQ(v->ViewY(), std::min(v->GetImageY(20), v->MaximumViewY()));
    v->DisplayImageAt(19, 0, 0); // hidden: nothing
    auto empty = ShownGrid({});
    EXPECT_EQ(empty->Seek(TRSIOSeekDestination::rsioSeekNext), -1);
}

// A portable-device folder (a mounted volume through the device browser): its objects by the
// same rules, hidden ones by their flag, named under the device path with their place in the
// listing as ID; a folder that does not open raises with the browser's reason, the view as it
// was.
TEST_F(MViewFillCodecs, DeviceFoldersListTheirObjects) {
    TempDir dir;
    const std::string card = (dir.Path / "media" / "CARD").string();
    std::filesystem::create_directories(card + "/DCIM/sub");
    for (const char* f : {"a.png", "b.txt", "c.jpg", ".d.png"})
        std::ofstream(card + "/DCIM/" + f) << "x";
    struct TBackends {
        std::vector<std::shared_ptr<IPortableDeviceBackend>> Was = PortableDeviceBackends();
        ~TBackends() { SetPortableDeviceBackends(Was); }
    } restore;
    SetPortableDeviceBackends({MakeVolumeDeviceBackend({(dir.Path / "media").string()})});
    auto v = OffscreenMView(300, 200);
    v->AppendImage(10, 10, TRSPixelFormat::rs24RGB);
    std::vector<std::string> asked;
    v->OnImageAdd = [&](TObject*, int32_t, const std::string& Name, bool, bool, int64_t, TDateTime, TDateTime,
                        bool&) { asked.push_back(Name); };
    v->FillFromDirectory("WPD:CARD\\CARD\\DCIM\\", -1, false, "", false, "", false, true, kNoText, kNoText,
                         kNoText, false, true, "");
    std::vector<std::string> names;
    for (int32_t i = 1; i < v->ImageCount(); ++i)
        names.push_back(v->GetImageFileName(i));
    EXPECT_EQ(names, (std::vector<std::string>{"WPD:CARD\\CARD\\DCIM\\sub", "WPD:CARD\\CARD\\DCIM\\a.png",
                                               "WPD:CARD\\CARD\\DCIM\\c.jpg"}));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(v->ImageInfo(1)->SourceType, TRSSourceType::rsstFolderIcon);
    EXPECT_GE(v->GetImageID(2), 0);
    EXPECT_EQ(v->GetImageID(0), -1);

    const int32_t before = v->ImageCount();
    try {
        v->FillFromDirectory("WPD:CARD\\CARD\\Nope", -1, false, "", false, "", false, true, kNoText, kNoText,
                             kNoText, false, true, "");
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unable to navigate to folder: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(v->ImageCount(), before);
}

// A folder fill with codecs: a picture named .png, the same picture named .dat, a text file
// and a sub-folder.
class MViewFillFolder : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterRastrumIOForBitmaps();
        TRSBitmap b(6, 4, TRSPixelFormat::rs24RGB);
        for (const char* name : {"a.png", "b.dat"}) {
            const std::string path = folder.File("p.png");
            ASSERT_TRUE(b.Write(path, -1, nullptr));
            std::filesystem::rename(path, folder.File(name));
        }
        std::ofstream(folder.File("c.txt")) << "words";
        std::filesystem::create_directory(folder.File("sub"));
    }
    static std::vector<std::string> Names(TRastrumMView& V) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < V.ImageCount(); ++i)
            out.push_back(DisplayFileName(V.GetImageFileName(i)));
        std::sort(out.begin(), out.end());
        return out;
    }
    rs::test::TempDir folder;
};

// Content detection takes a picture whatever its name; the entries get the texts of the kinds.
TEST_F(MViewFillFolder, DetectedContentAndTheEntriesTexts) {
    struct Case {
        bool Detect;
        std::vector<std::string> Listed;
    };
    for (const Case& c : {Case{false, {"a.png"}}, Case{true, {"a.png", "b.dat"}}}) {
        SCOPED_TRACE(c.Detect);
        auto v = ShownGrid({});
        v->FillFromDirectory(folder.Path(), -1, false, "", c.Detect, "", false, true, rsdtFilename, rsdtNone,
                             rsdtFileSize, false, false, "");
        EXPECT_EQ(Names(*v), c.Listed);
        for (int32_t i = 0; i < v->ImageCount(); ++i) {
            EXPECT_EQ(v->GetImageTopText(i), DisplayFileName(v->GetImageFileName(i)));
            EXPECT_EQ(v->GetImageInfoText(i), "");
            EXPECT_EQ(v->GetImageBottomText(i), "$RSM_FILESIZE$");
        }
    }
    // Excluded or masked away, detected content does not come back.
    auto v = ShownGrid({});
    v->FillFromDirectory(folder.Path(), -1, false, "dat", true, "", false, true, rsdtNone, rsdtNone, rsdtNone,
                         false, false, "");
    EXPECT_EQ(Names(*v), std::vector<std::string>{"a.png"});
}

// The drives folder's name lists the drives, as FillWithDrives does.
TEST_F(MViewFillFolder, TheDrivesFolderListsTheDrives) {
    auto drives = ShownGrid({});
    ASSERT_TRUE(drives->FillWithDrives());
    for (const char* name : {"RSF_DRIVES_FOLDER", "rsf_drives_folder/"}) {
        SCOPED_TRACE(name);
        auto v = ShownGrid({});
        v->FillFromDirectory(name, -1, false, "", false, "", false, true, rsdtNone, rsdtNone, rsdtNone, false,
                             false, "");
        ASSERT_EQ(v->ImageCount(), drives->ImageCount());
        for (int32_t i = 0; i < v->ImageCount(); ++i) {
            EXPECT_EQ(v->GetImageFileName(i), drives->GetImageFileName(i));
            EXPECT_EQ(v->ImageInfo(i)->SourceType, TRSSourceType::rsstFolderIcon);
        }
    }
}

// Loading at once with a progress handler: the folder's entries are counted first, the
// progress climbs by the share handled, and the finish is told; Aborting set from the
// handler stops the fill at the next entry it would add. Loading on demand reports nothing.
TEST_F(MViewFillFolder, CountsFirstReportsProgressAndStopsOnAbort) {
    for (int k = 0; k < 4; ++k)
        std::filesystem::copy_file(folder.File("a.png"), folder.File("more" + std::to_string(k) + ".png"));
    // Listed: a.png, b.dat, c.txt and four more (the sub-folder is not shown): 7 entries.
    auto v = ShownGrid({});
    std::vector<int32_t> steps;
    int32_t finished = 0;
    v->OnProgress = [&](TObject* Sender, int32_t Percent) {
        EXPECT_EQ(Sender, v.get());
        steps.push_back(Percent);
    };
    v->OnFinishWork = [&](TObject*) { ++finished; };
    v->FillFromDirectory(folder.Path(), -1, false, "", false, "", false, false, rsdtNone, rsdtNone, rsdtNone,
                         false, false, "");
    EXPECT_EQ(v->ImageCount(), 5);
    EXPECT_EQ(steps, (std::vector<int32_t>{0, 14, 29, 43, 57, 71, 86, 100}));
    EXPECT_EQ(finished, 1);

    auto stopped = ShownGrid({});
    stopped->OnProgress = [&](TObject*, int32_t Percent) {
        if (Percent >= 50)
            stopped->MIO().SetAborting(true);
    };
    stopped->FillFromDirectory(folder.Path(), -1, false, "", false, "", false, false, rsdtNone, rsdtNone,
                               rsdtNone, false, false, "");
    EXPECT_LT(stopped->ImageCount(), 5);
    EXPECT_GE(stopped->ImageCount(), 1);
    // The next fill starts with Aborting cleared.
    stopped->OnProgress = nullptr;
    stopped->FillFromDirectory(folder.Path(), 2, false, "", false, "", false, true, rsdtNone, rsdtNone,
                               rsdtNone, false, false, "");
    EXPECT_FALSE(stopped->MIO().Aborting());

    steps.clear();
    finished = 0;
    auto onDemand = ShownGrid({});
    onDemand->OnProgress = v->OnProgress;
    onDemand->OnFinishWork = v->OnFinishWork;
    onDemand->FillFromDirectory(folder.Path(), -1, false, "", false, "", false, true, rsdtNone, rsdtNone,
                                rsdtNone, false, false, "");
    EXPECT_EQ(onDemand->ImageCount(), 5);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(finished, 0);
}

} // namespace rs::test::mview_fill_test
