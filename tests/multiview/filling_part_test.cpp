// Filling the thumbnail view's entries, as a part of its own over a fake view: which entries
// of a folder a fill lists, the rules the short form makes of file types, the hold on
// painting around each kind of fill (released also when the fill throws), the selection of the
// last shown entry, the application's refusal, and the file facts read once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "rsdeftypes.h"
#include "rsmfilling.h"
#include "rsmsortkeys.h"
#include "rsmultibitmap.h"
#include "stringlist.h"
#include "temp_dir.h"

namespace rs::test::filling_part_test {

using enum TRSRastrumMViewDefaultText;

class TFakeFillHost final : public IRSMFillingHost {
  public:
    std::vector<std::unique_ptr<TRSImageInfo>> Entries;
    std::vector<std::array<std::string, 3>> Lines;
    std::vector<std::string> Log;
    std::vector<int32_t> Progress, LoadedNow;
    std::function<bool(const std::string&)> Allow = [](const std::string&) { return true; };
    std::function<bool(int32_t)> Shown = [](int32_t) { return true; };
    int32_t Holds = 0, Selected = -1, AbortAfter = -1;
    bool Reports = false;

    void FillBegin() override { ++Holds; }
    void FillEnd(bool SelectionChanged) override {
        --Holds;
        Log.push_back(SelectionChanged ? "end+selection" : "end");
    }
    int32_t FillCount() override { return static_cast<int32_t>(Entries.size()); }
    TRSImageInfo* FillEntry(int32_t idx) override {
        return idx >= 0 && idx < FillCount() ? Entries[static_cast<size_t>(idx)].get() : nullptr;
    }
    bool FillAllow(int32_t idx, const std::string& Name, bool, bool, int64_t, TDateTime, TDateTime) override {
        EXPECT_EQ(idx, FillCount());
        return Allow(Name);
    }
    int32_t FillAppend(const std::string& Name) override {
        FillInsert(FillCount(), Name);
        return FillCount() - 1;
    }
    void FillInsert(int32_t idx, const std::string& Name) override {
        auto info = std::make_unique<TRSImageInfo>(nullptr);
        info->Filename = Name;
        Entries.insert(Entries.begin() + idx, std::move(info));
        Lines.insert(Lines.begin() + idx, std::array<std::string, 3>{});
    }
    void FillClear() override {
        Entries.clear();
        Lines.clear();
    }
    void FillSetID(int32_t idx, int32_t ID) override { Entries[static_cast<size_t>(idx)]->ID = ID; }
    void FillSetTexts(int32_t idx, const std::array<std::string, 3>& L) override {
        Lines[static_cast<size_t>(idx)] = L;
    }
    void FillLoadNow(int32_t idx) override { LoadedNow.push_back(idx); }
    void FillArrange() override { Log.push_back("arrange"); }
    bool FillShown(int32_t idx) override { return Shown(idx); }
    void FillSelectOnly(int32_t idx) override { Selected = idx; }
    void FillSortReset() override { Log.push_back("unsorted"); }
    bool FillReports() override { return Reports; }
    void FillProgress(int32_t Percent) override { Progress.push_back(Percent); }
    void FillFinished() override { Log.push_back("finished"); }
    bool FillAborting() override { return AbortAfter >= 0 && FillCount() >= AbortAfter; }
    void FillClearAbort() override { Log.push_back("abort cleared"); }

    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& e : Entries)
            out.push_back(DisplayFileName(e->Filename) +
                          (e->SourceType == TRSSourceType::rsstFolderIcon ? "/" : ""));
        std::sort(out.begin(), out.end());
        return out;
    }
};

constexpr TRSMFilling::TTexts kNoTexts{rsdtNone, rsdtNone, rsdtNone};

// The default rules with what Set changes.
TRSFillRules Rules(const std::function<void(TRSFillRules&)>& Set) {
    TRSFillRules r;
    Set(r);
    return r;
}

// A folder with a picture, a hidden picture, a text file, a sub-folder and a FIFO named like a
// picture (never listed: reading it could wait for good).
// The codecs started: the readable formats are the registry's.
class FillingPart : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        for (const char* name : {"a.png", ".hidden.png", "notes.txt"})
            std::ofstream(folder.File(name)) << "x";
        std::filesystem::create_directory(folder.File("sub"));
        ASSERT_EQ(::mkfifo(folder.File("pipe.png").c_str(), 0600), 0);
    }
    TempDir folder;
    TFakeFillHost host;
    TRSMFilling fill{host};
};

TEST_F(FillingPart, TheRulesPickTheFolderEntries) {
    struct Case {
        const char* Name;
        TRSFillRules Rules;
        std::vector<std::string> Listed;
    };
    const Case cases[] = {
        {"pictures", {}, {"a.png"}},
        {"hidden too", Rules([](TRSFillRules& r) { r.ShowHidden = true; }), {".hidden.png", "a.png"}},
        {"folders too", Rules([](TRSFillRules& r) { r.ShowFolders = true; }), {"a.png", "sub/"}},
        {"any format", Rules([](TRSFillRules& r) { r.AllowUnknownFormats = true; }), {"a.png", "notes.txt"}},
        {"mask",
         Rules([](TRSFillRules& r) {
             r.AllowUnknownFormats = true;
             r.Mask = {"txt"};
         }),
         {"notes.txt"}},
        {"excluded",
         Rules([](TRSFillRules& r) {
             r.AllowUnknownFormats = true;
             r.Exclude = {"png"};
         }),
         {"notes.txt"}},
        {"name filter",
         Rules([](TRSFillRules& r) {
             r.AllowUnknownFormats = true;
             r.FilenameFilter = "n*";
         }),
         {"notes.txt"}},
        {"by file types: every file",
         FillRulesFor(TRSFolderFileTypes::rsfAllFiles, "", false, true),
         {"a.png", "notes.txt", "sub/"}},
        {"by file types: images",
         FillRulesFor(TRSFolderFileTypes::rsfAllImages, "*.txt", true, false),
         {".hidden.png", "a.png"}},
        {"by file types: a mask list",
         FillRulesFor(TRSFolderFileTypes::rsfCustom, "*.TXT;*.jpg", false, false),
         {"notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        host.FillClear();
        fill.FillFromDirectory(folder.Path(), -1, c.Rules, true, kNoTexts);
        EXPECT_EQ(host.Names(), c.Listed);
    }
}

// Every fill holds painting off once and lets it go once; a folder's fill tells of the
// selection it makes (the last entry shown), the others do not select.
TEST_F(FillingPart, EachFillHoldsPaintingOnceAndTheFolderFillSelectsTheLastShown) {
    host.Shown = [&](int32_t idx) { return idx + 1 < host.FillCount(); };
    fill.FillFromDirectory(folder.Path(), -1, Rules([](TRSFillRules& r) { r.ShowHidden = true; }), true,
                           kNoTexts);
    EXPECT_EQ(host.Holds, 0);
    EXPECT_EQ(host.Selected, 0); // the last entry is filtered out
    EXPECT_EQ(host.Log, (std::vector<std::string>{"abort cleared", "arrange", "unsorted", "end+selection"}));

    struct Case {
        const char* Name;
        std::function<void()> Fill;
        std::vector<std::string> Log;
    };
    TStringList names;
    names.Add("x.png");
    const Case cases[] = {
        {"list", [&] { fill.FillFromList(names, "", true, kNoTexts, false); }, {"unsorted", "end"}},
        {"frames", [&] { fill.FillWithFrames(folder.File("missing.gif"), true); }, {"end"}},
        {"drives", [&] { fill.FillFromDirectory("RSF_DRIVES_FOLDER/", -1, {}, true, kNoTexts); }, {"end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        host.Log.clear();
        host.Selected = -1;
        c.Fill();
        EXPECT_EQ(host.Holds, 0);
        EXPECT_EQ(host.Log, c.Log);
        EXPECT_EQ(host.Selected, -1);
    }
}

// An application that throws from its say: the fill ends there with painting let go.
TEST_F(FillingPart, AThrowingHostStillReleasesPainting) {
    host.Allow = [](const std::string&) -> bool { throw std::runtime_error("no"); };
    EXPECT_THROW(fill.FillFromDirectory(folder.Path(), -1, {}, true, kNoTexts), std::runtime_error);
    EXPECT_EQ(host.Holds, 0);
    EXPECT_EQ(host.FillCount(), 0);
}

// Loading at once: each file entry (not a folder) is loaded when added; without a progress
// follower nothing is told before the entries, but 100 and the end are.
TEST_F(FillingPart, LoadingAtOnceLoadsFilesAndTellsTheEnd) {
    fill.FillFromDirectory(folder.Path(), -1, Rules([](TRSFillRules& r) {
                               r.AllowUnknownFormats = true;
                               r.ShowFolders = true;
                           }),
                           false, kNoTexts);
    ASSERT_EQ(host.FillCount(), 3);
    std::vector<int32_t> files;
    for (int32_t i = 0; i < host.FillCount(); ++i)
        if (host.Entries[static_cast<size_t>(i)]->SourceType != TRSSourceType::rsstFolderIcon)
            files.push_back(i);
    EXPECT_EQ(host.LoadedNow, files);
    EXPECT_EQ(host.Progress, std::vector<int32_t>{100});
    EXPECT_EQ(host.Log.back(), "finished");
}

// The application's refusal, the limit and the abort flag each stop short of the whole folder;
// the entries added get the texts of the kinds.
TEST_F(FillingPart, RefusalLimitAndAbortAndTheTexts) {
    host.Allow = [](const std::string& Name) { return Name.find("notes") == std::string::npos; };
    fill.FillFromDirectory(folder.Path(), -1, Rules([](TRSFillRules& r) { r.AllowUnknownFormats = true; }),
                           true, {rsdtFilename, rsdtNone, rsdtFileSize});
    EXPECT_EQ(host.Names(), std::vector<std::string>{"a.png"});
    EXPECT_EQ(host.Lines[0], (std::array<std::string, 3>{"a.png", "", "$RSM_FILESIZE$"}));
    EXPECT_EQ(fill.AppendFileEntry(folder.File("notes.txt"), false, false, true, true), -1);

    host.Allow = [](const std::string&) { return true; };
    host.FillClear();
    fill.FillFromDirectory(folder.Path(), 1, Rules([](TRSFillRules& r) { r.AllowUnknownFormats = true; }),
                           true, kNoTexts);
    EXPECT_EQ(host.FillCount(), 1);

    host.FillClear();
    host.AbortAfter = 1;
    fill.FillFromDirectory(folder.Path(), -1, Rules([](TRSFillRules& r) {
                               r.AllowUnknownFormats = true;
                               r.ShowHidden = true;
                           }),
                           true, kNoTexts);
    EXPECT_EQ(host.FillCount(), 1);
}

// A file's size and dates are read once: a date the program stored stays, a file that is not
// there marks the entry and is not looked for again.
TEST_F(FillingPart, FileFactsAreReadOnce) {
    const std::string later = folder.File("later.png");
    host.FillAppend(folder.File("a.png"));
    host.FillAppend(later);
    host.Entries[0]->CreateDate = 1234.5;
    EXPECT_EQ(fill.FileDate(0, false), 1234.5);
    EXPECT_GT(fill.FileDate(0, true), 0);
    EXPECT_EQ(host.Entries[0]->FileSize, 1);

    EXPECT_EQ(fill.FileDate(1, true), 0);
    EXPECT_EQ(host.Entries[1]->FileSize, -1);
    std::ofstream(later) << "now here";
    EXPECT_EQ(fill.FileDate(1, true), 0);
    EXPECT_EQ(fill.FileDate(7, true), 0);
}

} // namespace rs::test::filling_part_test
