// What the thumbnail view's text lines say, as a part of its own over a fake view: tokens and
// automatic texts for files, folders and entries without a file, dictionary values, the
// application's say, typing into a custom line only, and a cell's hint.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "rsdefs.h"
#include "rsmentrytexts.h"
#include "rsmlayoutsettings.h"
#include "rsmsgwords.h"
#include "rsmultibitmap.h"
#include "rsutils_text.h"

namespace rs {
namespace {

using enum TRSRastrumMViewDefaultText;

struct TFacts {
    std::string File;
    TRSSourceType Source = TRSSourceType::rsstDefault;
    int32_t W = 0, H = 0;
    int64_t Size = 0, SizeOnDisk = 0; // Size 0: not read yet; reading finds SizeOnDisk
    std::map<std::string, std::string> Dict;
    std::array<std::string, 3> Lines{};
};

class TFakeTextsHost final : public IRSMEntryTextsHost {
  public:
    std::vector<TFacts> Entries;
    std::function<void(int32_t, std::string&, TRSMTextPos)> App;
    int32_t Reads = 0, Relayouts = 0;

    bool TextsEntryExists(int32_t idx) override {
        return idx >= 0 && idx < static_cast<int32_t>(Entries.size());
    }
    std::string TextsFileName(int32_t idx) override { return At(idx).File; }
    TRSSourceType TextsSource(int32_t idx) override { return At(idx).Source; }
    int32_t TextsOriginalWidth(int32_t idx) override { return At(idx).W; }
    int32_t TextsOriginalHeight(int32_t idx) override { return At(idx).H; }
    int64_t TextsFileSize(int32_t idx, bool ReadIfUnknown) override {
        if (ReadIfUnknown && At(idx).Size == 0) {
            ++Reads;
            At(idx).Size = At(idx).SizeOnDisk;
        }
        return At(idx).Size;
    }
    TDateTime TextsFileDate(int32_t, bool) override { return 0; }
    std::string TextsFileType(int32_t) override { return "Picture"; }
    std::string TextsDictValue(int32_t idx, const std::string& Key) override { return At(idx).Dict.at(Key); }
    std::string TextsStored(int32_t idx, TRSMTextPos Position) override {
        return At(idx).Lines[static_cast<size_t>(Position)];
    }
    void TextsStore(int32_t idx, TRSMTextPos Position, const std::string& Text) override {
        At(idx).Lines[static_cast<size_t>(Position)] = Text;
    }
    bool TextsAppAsks() override { return static_cast<bool>(App); }
    void TextsAskApp(int32_t idx, std::string& Text, TRSMTextPos Position) override {
        App(idx, Text, Position);
    }
    void TextsRelayout() override { ++Relayouts; }
    std::string* TextsLine(int32_t idx, TRSMTextPos Position) override {
        return TextsEntryExists(idx) ? &At(idx).Lines[static_cast<size_t>(Position)] : nullptr;
    }

  private:
    TFacts& At(int32_t idx) { return Entries.at(static_cast<size_t>(idx)); }
};

struct EntryTexts : ::testing::Test {
    TFakeTextsHost Host;
    TRSMLayoutSettings Settings;
    TRSMEntryTexts Texts{Host, Settings};
    void SetUp() override {
        Host.Entries.resize(3);
        Host.Entries[0] = {"/pics/Holiday.Beach.jpeg", TRSSourceType::rsstDefault, 640, 480, 0, 2048, {}, {}};
        Host.Entries[0].Dict["who"] = "Ann";
        Host.Entries[1] = {"/pics/sub", TRSSourceType::rsstFolderIcon, 0, 0, 0, 4096, {}, {}};
        Host.Entries[2] = {"", TRSSourceType::rsstCustomImage, 10, 20, 0, 0, {}, {"top", "bottom", ""}};
    }
};

TEST_F(EntryTexts, TokensAndAutomaticTextsForEachKindOfEntry) {
    struct Case {
        int32_t Entry;
        std::string Text;
        TRSRastrumMViewDefaultText Default;
        std::string Shown;
    };
    const std::string size = FormatFileSize(2048);
    const Case cases[] = {
        {0, "$RSM_FILENAME$", rsdtNone, "Holiday.Beach.jpeg"},
        {0, "$rsm_filenamenoext$", rsdtNone, "Holiday.Beach"},
        {0, "$RSM_FILEPATH$", rsdtNone, "/pics/"},
        {0, "$RSM_FILEEXT$", rsdtNone, "JPEG"},
        {0, "$RSM_IMAGE_DIMENSIONS$", rsdtNone, "640 x 480"},
        {0, "$RSM_IMAGE_DIM_AND_SIZE$", rsdtNone, "640 x 480, " + size},
        {0, "$RSM_FILETYPE$", rsdtNone, "Picture"},
        // No date: nothing, and nothing joined to the size.
        {0, "$RSM_FILECREATEDATE$", rsdtNone, ""},
        {0, "$RSM_FILEEDITDATE_AND_SIZE$", rsdtNone, size},
        // A stored text stays; an empty one takes the automatic text.
        {0, "typed", rsdtFilename, "typed"},
        {0, "", rsdtFileExt, "JPEG"},
        {0, "$RSM_NOSUCHTOKEN$", rsdtNone, "$RSM_NOSUCHTOKEN$"},
        // Dictionary values, quoted or not; a missing key shows nothing (or the default).
        {0, "$RSM_IMAGEDICT$who", rsdtNone, "Ann"},
        {0, "$rsm_imagedict$\"who\"", rsdtNone, "Ann"},
        {0, "$RSM_IMAGEDICT$nobody", rsdtNone, ""},
        {0, "$RSM_IMAGEDICT$nobody", rsdtFilename, "Holiday.Beach.jpeg"},
        // Folders have no size, and no dimensions with a size.
        {1, "$RSM_FILESIZE$", rsdtNone, ""},
        {1, "$RSM_IMAGE_DIM_AND_SIZE$", rsdtNone, ""},
        {1, "$RSM_FILENAME$", rsdtNone, "sub"},
        {2, "$RSM_FILEPATH$", rsdtNone, ""},
        {2, "$RSM_IMAGE_DIMENSIONS$", rsdtNone, "10 x 20"},
        // No such entry.
        {7, "$RSM_FILENAME$", rsdtFilename, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text + " on entry " + std::to_string(c.Entry));
        EXPECT_EQ(Texts.Expand(c.Text, c.Entry, c.Default), c.Shown);
    }
    // The file's size was read once, and never for the folder.
    EXPECT_EQ(Host.Reads, 1);
}

TEST_F(EntryTexts, ALineAsShownAndTheApplicationsSay) {
    Texts.SetDefaultText(TRSMTextPos::rsmtpTop, rsdtFilename);
    Texts.SetDefaultText(TRSMTextPos::rsmtpBottom, rsdtCustom);
    EXPECT_EQ(Texts.Shown(0, TRSMTextPos::rsmtpTop, true), "Holiday.Beach.jpeg");
    EXPECT_EQ(Texts.Shown(2, TRSMTextPos::rsmtpBottom, true), "bottom");
    // The application's text is expanded again, without a default.
    Host.App = [](int32_t idx, std::string& Text, TRSMTextPos) {
        Text = idx == 0 ? "$RSM_FILEEXT$" : std::string();
    };
    EXPECT_EQ(Texts.Shown(0, TRSMTextPos::rsmtpTop, true), "JPEG");
    EXPECT_EQ(Texts.Shown(0, TRSMTextPos::rsmtpTop, false), "Holiday.Beach.jpeg");
    EXPECT_EQ(Texts.Shown(2, TRSMTextPos::rsmtpBottom, true), "");
    // Typing stores only into a custom line.
    EXPECT_FALSE(Texts.Store(0, TRSMTextPos::rsmtpTop, "x"));
    EXPECT_TRUE(Texts.Store(0, TRSMTextPos::rsmtpBottom, "caption"));
    EXPECT_EQ(Host.Entries[0].Lines[static_cast<size_t>(TRSMTextPos::rsmtpBottom)], "caption");
    EXPECT_EQ(Host.Entries[0].Lines[static_cast<size_t>(TRSMTextPos::rsmtpTop)], "");
}

TEST_F(EntryTexts, SettingAnAutomaticTextGivesTheLineRoom) {
    Settings.BottomTextHeight = 0;
    Settings.InfoTextHeight = 20;
    Texts.SetDefaultText(TRSMTextPos::rsmtpBottom, rsdtFileSize);
    Texts.SetDefaultText(TRSMTextPos::rsmtpInfo, rsdtFileType);
    EXPECT_EQ(Settings.BottomTextHeight, -13);
    EXPECT_EQ(Settings.InfoTextHeight, 20);
    EXPECT_EQ(Host.Relayouts, 2);
    // The same kind again changes nothing; a position beyond the three lines is refused.
    Texts.SetDefaultText(TRSMTextPos::rsmtpInfo, rsdtFileType);
    Texts.SetDefaultText(static_cast<TRSMTextPos>(3), rsdtFileType);
    EXPECT_EQ(Host.Relayouts, 2);
    EXPECT_EQ(Texts.DefaultText(TRSMTextPos::rsmtpBottom), rsdtFileSize);
    EXPECT_THROW(Texts.DefaultText(static_cast<TRSMTextPos>(3)), ERSException);
}

TEST_F(EntryTexts, StoringALineGivesItRoomOnlyWhenItChanges) {
    struct TCase {
        const char* Name;
        int32_t idx;
        std::string Text;
        int32_t HeightBefore, HeightAfter, Relayouts;
    };
    const TCase cases[] = {
        {"a new text on a line without room", 0, "new", 0, -13, 1},
        {"a new text on a line with room", 0, "new", 20, 20, 1},
        {"an empty text takes no room", 2, "", 0, 0, 1},
        {"the same text: nothing", 2, "top", 0, 0, 0},
        {"no such entry", 5, "new", 0, 0, 0},
    };
    for (const TCase& c : cases) {
        Settings.TopTextHeight = c.HeightBefore;
        Host.Relayouts = 0;
        Host.Entries[0].Lines[0] = "";
        Host.Entries[2].Lines[0] = "top";
        Texts.StoreLine(c.idx, TRSMTextPos::rsmtpTop, c.Text);
        EXPECT_EQ(Settings.TopTextHeight, c.HeightAfter) << c.Name;
        EXPECT_EQ(Host.Relayouts, c.Relayouts) << c.Name;
        if (c.idx < 3) {
            EXPECT_EQ(Host.Entries[static_cast<size_t>(c.idx)].Lines[0], c.Text) << c.Name;
        }
    }
}

TEST_F(EntryTexts, AHintNamesTheFileOrFolderOrRepeatsTheLines) {
    const auto word = [](TMsgLanguageWords W) { return GetMsgWord(W) + ": "; };
    const std::string file = Texts.Hint(0);
    EXPECT_EQ(file, word(TMsgLanguageWords::RSMSG_FILE) + "Holiday.Beach.jpeg\r\n" +
                        word(TMsgLanguageWords::RSMSG_Folder) + "/pics/\r\n" +
                        word(TMsgLanguageWords::RSMSG_Dimensions) + "640 x 480\r\n" +
                        word(TMsgLanguageWords::RSMSG_Type) + "Picture\r\n" +
                        word(TMsgLanguageWords::RSMSG_SIZE) + FormatFileSize(2048));
    EXPECT_EQ(Texts.Hint(1), word(TMsgLanguageWords::RSMSG_Folder) + "sub");
    // Without a file: the lines top, info, bottom, the empty info line left out.
    EXPECT_EQ(Texts.Hint(2), "top\r\nbottom");
    EXPECT_EQ(Texts.Hint(-1), "");
}

} // namespace
} // namespace rs
