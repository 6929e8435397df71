// The folder view's snapshot: the folder's settings come back with the entries (without the
// folder being read again), texts outside Windows-1252 keep every character, plain views and
// folder views refuse each other's snapshots, and damaged folder blocks are refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "fuzz_seeds.h"
#include "qtapp.h"
#include "rsxbitmaps.h"
#include "rsxfoldermview.h"
#include "temp_dir.h"

namespace rs::test::foldermview_snapshot_test {

namespace fs = std::filesystem;

// Where the folder block starts in an uncompressed snapshot of a view with an empty filter:
// the header (Int32 13, the magic, version, class identifier, compressed byte), seven Int32
// geometry values, the filter's count and the StoreType byte.
constexpr size_t kBlockStart = 4 + 13 + 1 + 4 + 1 + 7 * 4 + 4 + 1;

std::vector<uint8_t> Bytes(TMemoryStream& S) {
    const auto* p = static_cast<const uint8_t*>(S.Memory());
    return std::vector<uint8_t>(p, p + S.Size());
}

// Loads Data into V.
bool Load(TRastrumMView& V, const std::vector<uint8_t>& Data) {
    TMemoryStream in;
    if (!Data.empty())
        in.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    in.SetPosition(0);
    return V.LoadSnapshot(in);
}

std::unique_ptr<TRastrumFolderMView> NewFolderView() {
    auto v = TRastrumFolderMView::Create();
    v->SetPaintWhenOffScreen(true);
    v->SetBounds(0, 0, 400, 300);
    return v;
}

std::vector<std::string> Names(TRastrumMView& V) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < V.ImageCount(); ++i)
        out.push_back(fs::path(V.GetImageFileName(i)).filename().string());
    return out;
}

class FolderSnapshot : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureGuiApplication();
        // A folder name outside Windows-1252 (Cyrillic) and one inside it (e acute).
        folder = dir.File("\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe caf\xc3\xa9");
        fs::create_directories(folder);
        for (const char* n : {"b.png", "a.jpg", "c.png"})
            std::ofstream(folder + "/" + n) << "x";
        view = NewFolderView();
        view->SetFileTypes(TRSFolderFileTypes::rsfCustom);
        view->SetFileTypesMask("*.png;*.jpg");
        view->SetExclusionMask("*.tmp;caf\xc3\xa9*");
        view->SetShowFolders(false);
        view->SetShowHiddenFiles(true);
        view->SetSortOrderEx(TRSRastrumMViewSortBy::rssbFilenameWithoutPath,
                             {TRSMSortOption::rssDescending, TRSMSortOption::rssNaturalSorting});
        view->SetFolder(folder);
    }
    std::vector<uint8_t> Saved(bool Compressed) {
        TMemoryStream s;
        view->SaveSnapshot(s, false, Compressed, false);
        return Bytes(s);
    }
    TempDir dir;
    std::string folder;
    std::unique_ptr<TRastrumFolderMView> view;
};

TEST_F(FolderSnapshot, SettingsComeBackWithTheEntries) {
    ASSERT_EQ(Names(*view), (std::vector<std::string>{"c.png", "b.png", "a.jpg"}));
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        const std::vector<uint8_t> s = Saved(compressed);
        WriteFuzzSeed("mviewsnapshot", compressed ? "folder-view-compressed.snap" : "folder-view.snap", s);
        // A file made after the save: the loaded view shows the saved listing, not a new one.
        std::ofstream(folder + "/d.png") << "x";
        auto w = NewFolderView();
        ASSERT_TRUE(Load(*w, s));
        EXPECT_EQ(w->Folder(), folder);
        EXPECT_EQ(w->FileTypes(), TRSFolderFileTypes::rsfCustom);
        EXPECT_EQ(w->FileTypesMask(), "*.png;*.jpg");
        EXPECT_EQ(w->ExclusionMask(), "*.tmp;caf\xc3\xa9*");
        EXPECT_FALSE(w->ShowFolders());
        EXPECT_TRUE(w->ShowHiddenFiles());
        EXPECT_EQ(w->SortOrder(), TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
        EXPECT_EQ(w->SortOptions(),
                  (TRSMSortOptions{TRSMSortOption::rssDescending, TRSMSortOption::rssNaturalSorting}));
        EXPECT_EQ(Names(*w), (std::vector<std::string>{"c.png", "b.png", "a.jpg"}));
        // Nothing left to do once the updates unlock: the listing stays the snapshot's.
        w->LockUpdate();
        w->UnlockUpdate();
        EXPECT_EQ(w->ImageCount(), 3);
        fs::remove(folder + "/d.png");
    }
}

TEST_F(FolderSnapshot, TextsInTheCodePageAreOneBytePerCharacter) {
    view->SetFolder("");
    view->SetExclusionMask("caf\xc3\xa9");
    const std::vector<uint8_t> b = Saved(false);
    ASSERT_GT(b.size(), kBlockStart + 9);
    EXPECT_EQ(b[18], 101) << "the folder view's class identifier";
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + kBlockStart, b.begin() + kBlockStart + 8),
              (std::vector<uint8_t>{4, 0, 0, 0, 'c', 'a', 'f', 0xE9}));
    // A name the code page cannot hold is kept whole behind the UTF-8 mark.
    view->SetExclusionMask("\xd0\xa4");
    const std::vector<uint8_t> c = Saved(false);
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + kBlockStart, c.begin() + kBlockStart + 9),
              (std::vector<uint8_t>{5, 0, 0, 0, 0xEF, 0xBB, 0xBF, 0xD0, 0xA4}));
}

TEST_F(FolderSnapshot, PlainAndFolderViewsRefuseEachOthersSnapshots) {
    auto plain = TRastrumMView::Create();
    TRSBitmap b(8, 6, TRSPixelFormat::rs24RGB);
    plain->AppendImage(&b);
    EXPECT_FALSE(Load(*plain, Saved(false)));
    EXPECT_EQ(plain->ImageCount(), 1) << "refused before the view changed";

    TMemoryStream plainSnap;
    plain->SaveSnapshot(plainSnap, false, false, false);
    plainSnap.SetPosition(0);
    EXPECT_FALSE(view->LoadSnapshot(plainSnap));
    EXPECT_EQ(view->ImageCount(), 3);
    EXPECT_EQ(view->Folder(), folder);
}

// Damaged blocks: each is refused whole, the view left empty and its folder settings as
// they were.
TEST_F(FolderSnapshot, DamagedBlocksAreRefused) {
    const std::vector<uint8_t> good = Saved(false);
    const auto textEnd = [&](size_t At) {
        return At + 4 +
               (good[At] | (good[At + 1] << 8) | (good[At + 2] << 16) | (size_t{good[At + 3]} << 24));
    };
    // The block: ExclusionMask, the FileTypes byte, FileTypesMask, Folder, three sort bytes,
    // the key and two Booleans.
    const size_t types = textEnd(kBlockStart), natural = textEnd(textEnd(types + 1)) + 2, order = natural + 1;
    ASSERT_EQ(good[types], static_cast<uint8_t>(TRSFolderFileTypes::rsfCustom));
    ASSERT_EQ(good[order], static_cast<uint8_t>(TRSRastrumMViewSortBy::rssbFilenameWithoutPath));
    struct TCase {
        const char* What;
        size_t At;
        std::vector<uint8_t> Put;
        size_t Keep; // bytes kept from the start (0: all)
    } cases[] = {
        {"file-types-beyond-the-last", types, {4}, 0},
        {"sort-key-beyond-the-last", order, {13}, 0},
        {"boolean-of-2", order + 1, {2}, 0},
        {"text-longer-than-the-stream", kBlockStart, {0xFF, 0xFF, 0xFF, 0x7F}, 0},
        {"cut-inside-the-block", 0, {}, kBlockStart + 6},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<uint8_t> bad = good;
        if (!c.Put.empty())
            std::memcpy(bad.data() + c.At, c.Put.data(), c.Put.size());
        if (c.Keep)
            bad.resize(c.Keep);
        WriteFuzzSeed("mviewsnapshot", std::string("folder-") + c.What + ".snap", bad);
        auto w = NewFolderView();
        TRSBitmap b(8, 6, TRSPixelFormat::rs24RGB);
        w->AppendImage(&b);
        w->SetExclusionMask("kept");
        EXPECT_FALSE(Load(*w, bad));
        EXPECT_EQ(w->ImageCount(), 0);
        EXPECT_EQ(w->ExclusionMask(), "kept");
        EXPECT_EQ(w->FileTypes(), TRSFolderFileTypes::rsfAllImages);
    }
    // Version 93 has no natural-sorting byte: without it the block reads.
    std::vector<uint8_t> v93 = good;
    v93[17] = 93;
    v93.erase(v93.begin() + static_cast<std::ptrdiff_t>(natural));
    WriteFuzzSeed("mviewsnapshot", "folder-version-93.snap", v93);
    auto w = NewFolderView();
    ASSERT_TRUE(Load(*w, v93));
    EXPECT_EQ(w->SortOrder(), TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    EXPECT_EQ(w->SortOptions(), (TRSMSortOptions{TRSMSortOption::rssDescending}));
    EXPECT_EQ(w->ImageCount(), 3);
}

} // namespace rs::test::foldermview_snapshot_test
