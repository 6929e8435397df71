/*
 * Checks where a message word comes from: a built-in English table, customised words set per
 * language, and an optional shared library with translations. The language is the one chosen in
 * the global settings or, while that is msSystem, the one named by the locale variables. All of
 * this is state of the whole process, so tests that touch it use a fixture that resets it and
 * fixes the locale. A second fixture compiles small C libraries and loads them by path, to cover
 * the library's words, the folders searched and the files refused.
 */
#include "rsmsgwords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codepage.h"
#include "component.h"
#include "required_tool.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "scoped_env.h"
#include "sysinfo.h"
#include "sysutils.h"
#include "temp_dir.h"

namespace rs {
namespace rsmsgwords_test {

using W = TMsgLanguageWords;
using L = TMsgLanguage;

// Sets one environment variable for the life of the object.
using test::ScopedEnv;

// Every test starts from a fresh process state: no settings, no table, no library, and
// the user's locale given by LC_ALL.
class MsgWords : public ::testing::Test {
  protected:
    // The same reset runs before and after each test, so words, settings or a loaded library do
    // not leak into tests that do without this fixture.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        // With the update root detached first, the steps after it cannot reach components of a
        // test body that has already ended.
        SetLanguageUpdateRoot(nullptr);
        UnloadLanguageLibrary();
        SetPlugInFolder("");
        ReleaseMsgWords();
        FreeGlobalSettings();
    }
    // Chooses the message language with the user's locale set to Locale (a language
    // other than English then needs no library).
    static void UseLanguage(L Language) {
        // The German locale lasts only until this method returns; then the fixture's en_US is in
        // force again. Without it, choosing a language such as French would raise, since no
        // library is loaded.
        ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        GetGlobalSettings()->SetMsgLanguage(Language);
    }
    // These members are built before SetUp runs, so even the first reset sees the fixed locale.
    // With LC_MESSAGES and LANG unset, a test that clears LC_ALL as well sees no locale at all
    // instead of the machine's own.
    ScopedEnv fLocale{"LC_ALL", "en_US.UTF-8"};
    ScopedEnv fMessages{"LC_MESSAGES", nullptr};
    ScopedEnv fLang{"LANG", nullptr};
};

// ---------------------------------------------------------------------------
// The built-in table

TEST(MsgWordTable, EveryWordHasANameAndAnEnglishText) {
    std::set<std::string> names;
    for (int i = 0; i < TMsgLanguageWordsCount; ++i) {
        const auto w = static_cast<W>(i);
        const std::string name = MsgWordName(w);
        // Both spellings of the prefix occur in the enumeration. Calling rfind with position 0 can
        // match only at the very start, which makes it a starts-with test.
        EXPECT_TRUE(name.rfind("RSMSG_", 0) == 0 || name.rfind("RSMsg_", 0) == 0) << i << " " << name;
        EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
        const std::string text = DefaultEnglishWord(w);
        EXPECT_FALSE(text.empty()) << name;
        EXPECT_TRUE(IsValidUTF8(text)) << name;
        EXPECT_EQ(text, Trim(text)) << name << " has surrounding blanks";
    }
    // The count itself is the first number past the table. Both lookups must answer it with an
    // empty string, not a null pointer.
    EXPECT_STREQ(MsgWordName(static_cast<W>(TMsgLanguageWordsCount)), "");
    EXPECT_STREQ(DefaultEnglishWord(static_cast<W>(TMsgLanguageWordsCount)), "");
}

// Samples spread over the enumeration tie number, name and text together. The numbers matter
// outside the program as well: the language library is asked by plain number, 3 for RSMSG_OK, so a
// word inserted in the middle would shift the later ones and fetch wrong translations.
TEST(MsgWordTable, NamesSitAtTheirNumbersWithTheirTexts) {
    struct Case {
        W Word;
        int Ordinal;
        const char* Name;
        const char* Text;
    };
    const Case cases[] = {
        {W::RSMSG_PREVIEW, 0, "RSMSG_PREVIEW", "Preview"},
        {W::RSMSG_SOURCE, 1, "RSMSG_SOURCE", "Original"},
        {W::RSMSG_OK, 3, "RSMSG_OK", "OK"},
        {W::RSMSG_CANCEL, 4, "RSMSG_CANCEL", "Cancel"},
        {W::RSMSG_COPYRESULTTOSOURCE, 6, "RSMSG_COPYRESULTTOSOURCE", "Copy Result to Original"},
        {W::RSMSG_SOURCEIMAGEQUANTITY, 34, "RSMSG_SOURCEIMAGEQUANTITY", "Original image quantity"},
        {W::RSMSG_REFRACTION, 36, "RSMSG_REFRACTION", "Refraction"},
        {W::RSMSG_PRINT, 96, "RSMSG_PRINT", "Print"},
        {W::RSMSG_ALLFILES, 135, "RSMSG_ALLFILES", "All Files"},
        {W::RSMSG_PIXELS, 142, "RSMSG_PIXELS", "pixels"},
        {W::RSMSG_Page_X_of_X, 156, "RSMSG_Page_X_of_X", "Page %d of %d"},
        {W::RSMSG_X_Pages, 157, "RSMSG_X_Pages", "%d pages"},
        {W::RSMsg_None, 164, "RSMsg_None", "None"},
        {W::RSMsg_RESIZECANVASXX, 212, "RSMsg_RESIZECANVASXX", "Resize Canvas to %dx%d"},
        {W::RSMSG_ConvertToXColors, 214, "RSMSG_ConvertToXColors", "Convert to %d colors"},
        {W::RSMsg_MoveLayers, 283, "RSMsg_MoveLayers", "Move Layers"},
        {W::RSMsg_XIsNotAValidFolder, 302, "RSMsg_XIsNotAValidFolder", "\"%s\" is not a valid folder"},
        {W::RSMsg_PageX, 324, "RSMsg_PageX", "Page %d"},
        {W::RSMsg_DisplayTheImageAtFullSize, 475, "RSMsg_DisplayTheImageAtFullSize",
         "Display image at full size (100% zoom)"},
        {W::RSMsg_ZoomToX, 539, "RSMsg_ZoomToX", "Zoom to %d%%"},
        {W::RSMsg_DisplayImageAtXZoom, 541, "RSMsg_DisplayImageAtXZoom", "Display image at %d%% zoom"},
        {W::RSMsg_SortByX, 576, "RSMsg_SortByX", "Sort by %s"},
        {W::RSMsg_ShowColumnX, 592, "RSMsg_ShowColumnX", "Show %s Column"},
        {W::RSMsg_SetLanguageToX, 698, "RSMsg_SetLanguageToX", "Set language to %s"},
        {W::RSMsg_LayerX, 829, "RSMsg_LayerX", "Layer %d"},
        {W::RSMsg_Curve, 860, "RSMsg_Curve", "Curve"},
        {W::RSMsg_AddInnerGlowToTheSelectedLayer, 871, "RSMsg_AddInnerGlowToTheSelectedLayer",
         "Add an inner glow effect to the layer"},
        {W::RSMsg_AndCropAs, 878, "RSMsg_AndCropAs", "And Crop as"},
        {W::RSMsg_Photo, 880, "RSMsg_Photo", "Photo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.Word), c.Ordinal) << c.Name;
        EXPECT_STREQ(MsgWordName(c.Word), c.Name);
        EXPECT_STREQ(DefaultEnglishWord(c.Word), c.Text) << c.Name;
    }
}

// The English texts of the words menus, hints, dialogs and undo entries show, held in a
// hand-written table (tests/data/msgwords/english.tsv) rather than copied from the code, so
// a reworded or shortened text (a hint that loses its "Hold Shift" or "(Esc to exit)") fails.
TEST(MsgWordTable, EnglishTextsMatchTheWrittenTable) {
    // Each data line holds a word number, a tab and the expected text; empty lines and lines
    // starting with # are skipped. The table need not list every word, but it may not list one
    // twice.
    const std::string path = std::string(RS_TEST_DATA) + "/msgwords/english.tsv";
    std::ifstream f(path);
    ASSERT_TRUE(f) << path;
    std::set<int> seen;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first tab separates the fields, so a further tab would count as part of the
        // text.
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const int number = std::stoi(line.substr(0, tab));
        const std::string text = line.substr(tab + 1);
        // Asserted before the number is cast to a word, so a mistyped number is reported as a bad
        // line and not as a text that differs.
        ASSERT_TRUE(number >= 0 && number < TMsgLanguageWordsCount) << line;
        EXPECT_TRUE(seen.insert(number).second) << "word " << number << " listed twice";
        EXPECT_EQ(DefaultEnglishWord(static_cast<W>(number)), text)
            << "word " << number << " (" << MsgWordName(static_cast<W>(number)) << ")";
    }
    // A file with nothing but comments would pass the loop without checking anything, so at least
    // one word is required.
    EXPECT_FALSE(seen.empty()) << path << " holds no words";
}

// Words with a placeholder in their name are format strings; the rest must survive
// being shown as they are (no stray directive that a caller might format by mistake).
TEST(MsgWordTable, PlaceholderWordsFormatAsTheirCallersUseThem) {
    struct Case {
        W Word;
        std::string Expected;
        std::string Got;
    };
    // Got is computed while the array is built, with arguments of the kind and order the text
    // needs: numbers for %d, text for %s. A doubled percent sign yields a single one, so "Zoom to
    // %d%%" with 50 gives "Zoom to 50%".
    const Case cases[] = {
        {W::RSMSG_Page_X_of_X, "Page 2 of 7", Format(DefaultEnglishWord(W::RSMSG_Page_X_of_X), {2, 7})},
        {W::RSMSG_X_Pages, "7 pages", Format(DefaultEnglishWord(W::RSMSG_X_Pages), {7})},
        {W::RSMsg_RESIZECANVASXX, "Resize Canvas to 640x480",
         Format(DefaultEnglishWord(W::RSMsg_RESIZECANVASXX), {640, 480})},
        {W::RSMSG_ConvertToXColors, "Convert to 16 colors",
         Format(DefaultEnglishWord(W::RSMSG_ConvertToXColors), {16})},
        {W::RSMsg_XIsNotAValidFolder, "\"/nowhere\" is not a valid folder",
         Format(DefaultEnglishWord(W::RSMsg_XIsNotAValidFolder), {"/nowhere"})},
        {W::RSMsg_PageX, "Page 3", Format(DefaultEnglishWord(W::RSMsg_PageX), {3})},
        {W::RSMsg_ZoomToX, "Zoom to 50%", Format(DefaultEnglishWord(W::RSMsg_ZoomToX), {50})},
        {W::RSMsg_DisplayImageAtXZoom, "Display image at 200% zoom",
         Format(DefaultEnglishWord(W::RSMsg_DisplayImageAtXZoom), {200})},
        {W::RSMsg_SortByX, "Sort by Name", Format(DefaultEnglishWord(W::RSMsg_SortByX), {"Name"})},
        {W::RSMsg_ShowColumnX, "Show Size Column",
         Format(DefaultEnglishWord(W::RSMsg_ShowColumnX), {"Size"})},
        {W::RSMsg_SetLanguageToX, "Set language to German",
         Format(DefaultEnglishWord(W::RSMsg_SetLanguageToX), {"German"})},
        {W::RSMsg_LayerX, "Layer 4", Format(DefaultEnglishWord(W::RSMsg_LayerX), {4})},
    };
    // Collects the words proven above to be format strings, so that the loop below can demand that
    // the others hold no percent sign. A new word with one fails there until it is added to the
    // cases or to the two exceptions.
    std::set<int> formatted;
    for (const Case& c : cases) {
        EXPECT_EQ(c.Got, c.Expected) << MsgWordName(c.Word);
        formatted.insert(static_cast<int>(c.Word));
    }
    for (int i = 0; i < TMsgLanguageWordsCount; ++i) {
        // Words shown as they stand, whose "%" is no placeholder.
        if (formatted.count(i) != 0 || i == static_cast<int>(W::RSMsg_DisplayTheImageAtFullSize) ||
            i == static_cast<int>(W::RSMsg_Zoom100Percent))
            continue;
        const std::string text = DefaultEnglishWord(static_cast<W>(i));
        EXPECT_EQ(text.find('%'), std::string::npos) << MsgWordName(static_cast<W>(i));
    }
}

// ---------------------------------------------------------------------------
// Fetching words

TEST_F(MsgWords, EnglishSystemGivesEnglishWithoutTouchingTheLibrary) {
    // Nothing is loaded until a word is asked for. The first GetMsgWord fills the table, and
    // msSystem resolves to English through the locale.
    EXPECT_FALSE(MsgWordsLoaded());
    EXPECT_EQ(GetGlobalSettings()->MsgLanguage(), L::msSystem);
    EXPECT_EQ(GetMsgWord(W::RSMSG_OK), "OK");
    EXPECT_TRUE(MsgWordsLoaded());
    EXPECT_EQ(LoadedWordsLanguage(), static_cast<uint8_t>(L::msEnglish));
    EXPECT_FALSE(LanguageLibraryLoaded());
    // The log gets an entry when a library is looked for, so an empty one shows that no search
    // took place.
    EXPECT_EQ(GetGlobalSettings()->DLLLoadingLog(), "");
    EXPECT_EQ(GetLanguageWord(W::RSMsg_Photo), "Photo");
    EXPECT_EQ(GetMsgWord(static_cast<W>(TMsgLanguageWordsCount)), "");
}

// Release drops the customised words together with the table. The fetch at the end builds a new
// table and finds the built-in "OK", not "Fine".
TEST_F(MsgWords, ReleaseEmptiesTheTableAndForgetsCustomizedWords) {
    SetLanguageWord(L::msEnglish, W::RSMSG_OK, "Fine");
    EXPECT_EQ(GetMsgWord(W::RSMSG_OK), "Fine");
    ReleaseMsgWords();
    EXPECT_FALSE(MsgWordsLoaded());
    // 255 is no language but the mark for an empty table, which is why the result is a plain byte
    // and not a TMsgLanguage.
    EXPECT_EQ(LoadedWordsLanguage(), 255);
    EXPECT_TRUE(GetCustomizedWords().empty());
    EXPECT_EQ(GetMsgWord(W::RSMSG_OK), "OK");
}

// Follows one language through its fallbacks: first English for every word, then a customised word
// on top, then English again once that word is emptied.
TEST_F(MsgWords, GermanWithoutLibraryFallsBackToEnglishAndHonoursCustomizedWords) {
    UseLanguage(L::msGerman);
    ASSERT_EQ(CurrentMsgLanguage(), L::msGerman);
    for (int i = 0; i < TMsgLanguageWordsCount; ++i) {
        const auto w = static_cast<W>(i);
        ASSERT_EQ(GetMsgWord(w), DefaultEnglishWord(w)) << MsgWordName(w);
    }
    // The program folder was searched once; words after that do not search again.
    const std::string log = GetGlobalSettings()->DLLLoadingLog();
    EXPECT_EQ(log.find("RSLANG INITIALIZATION...\r\n"), 0u);
    // Each file tried is logged with its full path and a result, where 0 means it was not loaded
    // and 1 that it was.
    EXPECT_NE(log.find(GetProgramFolder() + RSLanguageLibraryName + ": 0\r\n"), std::string::npos);
    // Starting at position 1 skips the heading found at 0. No second heading means that fetching
    // all the words caused a single search.
    EXPECT_EQ(log.find("RSLANG INITIALIZATION...", 1), std::string::npos);

    SetLanguageWord(L::msGerman, W::RSMSG_OK, "Übernehmen");
    EXPECT_EQ(GetMsgWord(W::RSMSG_OK), "Übernehmen");
    EXPECT_EQ(GetMsgWord(W::RSMSG_CANCEL), "Cancel");

    // Customised words belong to one language: English does not see the German text, and it is
    // still there after switching back.
    UseLanguage(L::msEnglish);
    EXPECT_EQ(GetMsgWord(W::RSMSG_OK), "OK");
    UseLanguage(L::msGerman);
    EXPECT_EQ(GetMsgWord(W::RSMSG_OK), "Übernehmen");
    // An empty customised word never blanks a text.
    SetLanguageWord(L::msGerman, W::RSMSG_OK, "");
    EXPECT_EQ(GetMsgWord(W::RSMSG_OK), "OK");
}

// A customised English word has two uses: it is shown in English, and it stands in for other
// languages that have no text of their own. French has none here, so it shows "Abandon", while OK
// falls through to the built-in text.
TEST_F(MsgWords, CustomizedEnglishWordChangesTheTableAndTheFallback) {
    SetLanguageWord(L::msEnglish, W::RSMSG_CANCEL, "Abandon");
    EXPECT_EQ(GetMsgWord(W::RSMSG_CANCEL), "Abandon");
    UseLanguage(L::msFrench);
    EXPECT_EQ(GetMsgWord(W::RSMSG_CANCEL), "Abandon");
    EXPECT_EQ(GetMsgWord(W::RSMSG_OK), "OK");
}

// An entry is identified by language and word together. The second Italian text replaces the first
// in its place, so Italian stays ahead of German and the list holds two entries, not three.
TEST_F(MsgWords, SettingAWordTwiceKeepsOneEntryWithTheLastText) {
    SetLanguageWord(L::msItalian, W::RSMSG_SAVE, "Salva");
    SetLanguageWord(L::msGerman, W::RSMSG_SAVE, "Speichern");
    SetLanguageWord(L::msItalian, W::RSMSG_SAVE, "Salvare");
    const std::vector<TCustomizedWord> words = GetCustomizedWords();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].Language, L::msItalian);
    EXPECT_EQ(words[0].Word, W::RSMSG_SAVE);
    EXPECT_EQ(words[0].Translation, "Salvare");
    EXPECT_EQ(words[1].Translation, "Speichern");
    UseLanguage(L::msItalian);
    EXPECT_EQ(GetMsgWord(W::RSMSG_SAVE), "Salvare");
}

// ReloadWords fills the table for the language passed in, whatever the settings say. Choosing
// English afterwards does not refill it, so an English fetch keeps returning the Spanish word
// until ReloadWords is called for English.
TEST_F(MsgWords, ReloadWordsAppliesTheCustomizedWordsOfTheGivenLanguage) {
    SetLanguageWord(L::msSpanish, W::RSMSG_LOAD, "Cargar");
    ReloadWords(L::msSpanish);
    EXPECT_EQ(LoadedWordsLanguage(), static_cast<uint8_t>(L::msSpanish));
    UseLanguage(L::msEnglish);
    EXPECT_EQ(GetMsgWord(W::RSMSG_LOAD), "Cargar"); // the table holds the Spanish word now
    ReloadWords(L::msEnglish);
    EXPECT_EQ(GetMsgWord(W::RSMSG_LOAD), "Load");
    // An empty text is ignored, so "Load" stays. Only a non-empty one replaces what the table
    // holds.
    SetDefaultWord(W::RSMSG_LOAD, "");
    EXPECT_EQ(GetMsgWord(W::RSMSG_LOAD), "Load");
    SetDefaultWord(W::RSMSG_LOAD, "Open");
    EXPECT_EQ(GetMsgWord(W::RSMSG_LOAD), "Open");
}

// ---------------------------------------------------------------------------
// 8-bit words

TEST_F(MsgWords, EightBitWordsAreReadInTheCodePageOfTheirLanguage) {
    // Each case pairs raw bytes with the UTF-8 text they must become. The language decides how
    // they are read: one byte per character for Russian or Greek, two for the Chinese and Korean
    // samples. msSystem must decode too, although its own code page entry is 0.
    struct Case {
        L Language;
        const char* Bytes;
        const char* Expected;
    };
    // The literals are split because a hex escape runs on while hex digits follow, and b is one.
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character, which must take the place
    // of an unreadable byte without losing the text around it.
    const Case cases[] = {
        {L::msRussian, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {L::msGreek, "\xC3\xE5\xE9\xDC", "Γειά"},
        {L::msPolish, "Zapisz \xB9\xE6", "Zapisz ąć"},
        {L::msTurkish, "\xFD\xF0\xFE", "ığş"},
        {L::msArabic, "\xC7\xE1", "ال"},
        {L::msJapanese, "\x82\xA0\x83\x41", "あア"},
        {L::msChinese, "\xC4\xE3\xBA\xC3", "你好"},
        {L::msChineseTraditional, "\xA4\xA4\xA4\xE5", "中文"},
        {L::msKorean, "\xC7\xD1\xB1\xDB", "한글"},
        {L::msGerman, "\x80 f\xFCr", "€ für"},
        {L::msSystem, "\xE9", "é"},
        // Bytes that the code page does not define, and a double-byte text cut short.
        {L::msGreek,
         "a\xAA"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {L::msJapanese, "x\x82", "x\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SetLanguageWordA(c.Language, W::RSMSG_OK, c.Bytes);
        const std::vector<TCustomizedWord> words = GetCustomizedWords();
        // The result is read from the stored list because GetMsgWord answers only for the current
        // language. Greek and Japanese occur twice; the second text replaces the first, so the
        // match is the latest one.
        std::string got;
        for (const TCustomizedWord& w : words)
            if (w.Language == c.Language && w.Word == W::RSMSG_OK)
                got = w.Translation;
        EXPECT_EQ(got, c.Expected) << static_cast<int>(c.Language);
    }
    // An unknown code page raises even for plain ASCII text, which would come out the same in most
    // code pages.
    EXPECT_THROW(LanguageCodePageToUTF8("abc", 12345), EConvertError);
}

// The three fields are independent and cannot be derived from one another: Farsi and Arabic share
// Tahoma and code page 1256 but differ in charset, 178 against 1.
TEST(MsgLanguageTextInfo, FontsAndCodePagesOfTheLanguages) {
    struct Case {
        L Language;
        uint8_t Charset;
        const char* FontName;
        uint16_t CodePage;
    };
    const Case cases[] = {
        {L::msSystem, 1, "", 0},          {L::msEnglish, 1, "", 1252},
        {L::msUser, 1, "", 1252},         {L::msGreek, 161, "", 1253},
        {L::msRussian, 204, "", 1251},    {L::msSlovenian, 1, "", 1250},
        {L::msJapanese, 1, "", 932},      {L::msFarsi, 178, "Tahoma", 1256},
        {L::msChinese, 1, "", 936},       {L::msChineseTraditional, 1, "", 950},
        {L::msTurkish, 1, "", 1254},      {L::msKorean, 1, "", 949},
        {L::msArabic, 1, "Tahoma", 1256}, {L::msSerbian, 1, "", 1250},
    };
    for (const Case& c : cases) {
        const TRSLanguageTextInfo& info = GetLanguageTextInfo(c.Language);
        EXPECT_EQ(info.Charset, c.Charset) << static_cast<int>(c.Language);
        EXPECT_STREQ(info.FontName, c.FontName);
        EXPECT_EQ(info.CodePage, c.CodePage);
    }
}

// ---------------------------------------------------------------------------
// Languages and the user's locale

TEST(MsgLanguageLocale, LocaleNamesGiveLanguageIdentifiers) {
    struct Case {
        const char* Locale;
        uint16_t Primary;
        L Language;
    };
    // Letter case does not matter (FR_fr), nor does what follows a dot or an @ sign. An empty
    // name, C and POSIX count as English. An unknown name gives primary language 0, which has no
    // words and so maps to English as well.
    const Case cases[] = {
        {"", 9, L::msEnglish},
        {"C", 9, L::msEnglish},
        {"C.UTF-8", 9, L::msEnglish},
        {"POSIX", 9, L::msEnglish},
        {"en_GB.UTF-8", 9, L::msEnglish},
        {"de_DE.UTF-8", 7, L::msGerman},
        {"de_AT@euro", 7, L::msGerman},
        {"pt_BR", 22, L::msPortuguese},
        {"FR_fr", 12, L::msFrench},
        {"nb_NO.UTF-8", 20, L::msNorwegian},
        {"sr_RS@latin", 26, L::msSerbian},
        {"sl_SI", 36, L::msSlovenian},
        {"fa_IR", 41, L::msFarsi},
        {"ar_EG.UTF-8", 1, L::msArabic},
        {"tr_TR", 31, L::msTurkish},
        {"zh_CN.UTF-8", 4, L::msChinese},
        {"zh_SG", 4, L::msChinese},
        {"zh", 4, L::msChinese},
        {"zh_TW.UTF-8", 4, L::msChineseTraditional},
        {"zh_HK", 4, L::msChineseTraditional},
        {"zh_MO.UTF-8", 4, L::msChineseTraditional},
        {"uk_UA", 34, L::msEnglish}, // a language without words of its own
        {"xx_YY", 0, L::msEnglish},
    };
    for (const Case& c : cases) {
        const uint16_t id = LocaleNameToLanguageID(c.Locale);
        // The low ten bits of an identifier hold the primary language and the bits above them the
        // regional variant. The next check needs the whole identifier: zh_CN and zh_TW share
        // primary 4 but lead to different message languages.
        EXPECT_EQ(id & 0x3FF, c.Primary) << c.Locale;
        EXPECT_EQ(LanguageIDToMsgLanguage(id), c.Language) << c.Locale;
    }
}

TEST_F(MsgWords, SystemLanguageFollowsTheEnvironment) {
    {
        // Null removes the variable. The steps below then add one of higher rank each time, LANG,
        // LC_MESSAGES and LC_ALL, and the answer changes at once, so the locale is not remembered
        // from an earlier call.
        ScopedEnv all("LC_ALL", nullptr);
        ScopedEnv lang("LANG", "fr_FR.UTF-8");
        EXPECT_EQ(CurrentMsgLanguage(), L::msFrench);
        EXPECT_FALSE(MsgLanguage_IsEnglish());
        ScopedEnv messages("LC_MESSAGES", "it_IT.UTF-8");
        EXPECT_EQ(CurrentMsgLanguage(), L::msItalian);
        ScopedEnv all2("LC_ALL", "ja_JP.UTF-8");
        EXPECT_EQ(CurrentMsgLanguage(), L::msJapanese);
    }
    {
        ScopedEnv all("LC_ALL", nullptr);
        EXPECT_EQ(CurrentMsgLanguage(), L::msEnglish); // nothing set: English
        EXPECT_TRUE(MsgLanguage_IsEnglish());
    }
    // The variables set in the blocks above are gone, and the fixture's en_US applies again.
    EXPECT_TRUE(MsgLanguage_IsEnglish());
    UseLanguage(L::msDutch);
    EXPECT_EQ(CurrentMsgLanguage(), L::msDutch);
    EXPECT_FALSE(MsgLanguage_IsEnglish());
    UseLanguage(L::msEnglish);
    // An explicit choice of English holds even on a German locale; the environment counts only
    // while the setting is msSystem.
    ScopedEnv german("LC_ALL", "de_DE.UTF-8");
    EXPECT_TRUE(MsgLanguage_IsEnglish());
}

// A set of the same size as the list proves that no language is listed twice. msUser has text
// information of its own but is not offered among the languages.
TEST(MsgLanguageList, TwentySixLanguagesSystemFirstTurkishLast) {
    const TMsgLanguages languages = GetLanguages();
    ASSERT_EQ(languages.size(), 26u);
    EXPECT_EQ(languages.front(), L::msSystem);
    EXPECT_EQ(languages[1], L::msEnglish);
    EXPECT_EQ(languages.back(), L::msTurkish);
    const std::set<L> distinct(languages.begin(), languages.end());
    EXPECT_EQ(distinct.size(), languages.size());
    EXPECT_EQ(distinct.count(L::msUser), 0u);
}

// ---------------------------------------------------------------------------
// Changing the language

TEST_F(MsgWords, ChangingLanguageOnAnEnglishSystemNeedsTheLibrary) {
    // The fixture's locale is English, so French is refused while no library can be found. The
    // setting must still be msSystem after the exception: a refused change leaves nothing half
    // done.
    TRSRastrumGlobalSettings* settings = GetGlobalSettings();
    try {
        settings->SetMsgLanguage(L::msFrench);
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_EQ(e.Message(), std::string("A library file (") + RSLanguageLibraryName +
                                   ") required for language support was not found");
    }
    EXPECT_EQ(settings->MsgLanguage(), L::msSystem);
    // English and the system language never need it.
    settings->SetMsgLanguage(L::msEnglish);
    EXPECT_EQ(settings->MsgLanguage(), L::msEnglish);
    settings->SetMsgLanguage(L::msSystem);
    EXPECT_EQ(settings->MsgLanguage(), L::msSystem);

    // Repeats the call that raised above with nothing but the locale changed, and now it is
    // accepted without a library.
    ScopedEnv german("LC_ALL", "de_DE.UTF-8");
    settings->SetMsgLanguage(L::msFrench);
    EXPECT_EQ(settings->MsgLanguage(), L::msFrench);
    EXPECT_EQ(CurrentMsgLanguage(), L::msFrench);
}

TEST_F(MsgWords, LibraryAvailabilityRaisesOnlyWhenAsked) {
    EXPECT_FALSE(LanguageLibraryAvailable(false, true));
    EXPECT_FALSE(LanguageLibraryAvailable(false, false));
    // With true as the first argument the missing library becomes an exception; with false, as
    // above, it is just a false result.
    EXPECT_THROW(LanguageLibraryAvailable(true, true), ERSException);
}

// A component that counts its language updates and records the order of all of them.
class UpdatableComponent : public TComponent, public IRSLanguageUpdatable {
  public:
    UpdatableComponent(TComponent* Owner, std::vector<std::string>* Log, const char* Tag)
        : TComponent(Owner), fLog(Log), fTag(Tag) {}
    void UpdateLanguage() override {
        fLog->push_back(fTag);
        // The word is fetched during the update, so Text shows whether the new language was
        // already in force when the component was told.
        Text = GetMsgWord(W::RSMSG_OK);
    }
    std::string Text;

  private:
    // The log is borrowed, not owned, and must outlive the component. The test below declares it
    // before the root, so it is destroyed after it.
    std::vector<std::string>* fLog;
    std::string fTag;
};

TEST_F(MsgWords, LanguageChangeTellsEveryUpdatableComponentDepthFirst) {
    std::vector<std::string> log;
    TComponent root;
    auto* a = new UpdatableComponent(&root, &log, "a");
    auto* plain = new TComponent(&root); // not updatable, but its components are walked
    new UpdatableComponent(a, &log, "a1");
    new UpdatableComponent(plain, &log, "p1");
    auto* b = new UpdatableComponent(&root, &log, "b");
    // Only components below this root hear of a language change. The root is a plain TComponent
    // and leaves no entry in the log itself.
    SetLanguageUpdateRoot(&root);

    // The word is stored before the switch, because components fetch their text while the switch
    // is under way.
    SetLanguageWord(L::msGerman, W::RSMSG_OK, "Gut");
    UseLanguage(L::msGerman);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a1", "p1", "b"}));
    EXPECT_EQ(b->Text, "Gut");

    log.clear();
    UseLanguage(L::msGerman); // unchanged: nobody is told
    EXPECT_TRUE(log.empty());

    SetLanguageUpdateRoot(nullptr);
    // Without a root the language still changes, but no component is told. UpdateLanguageOf then
    // walks a single branch by hand: a and its child a1, but not p1 or b.
    UseLanguage(L::msEnglish);
    EXPECT_TRUE(log.empty());
    UpdateLanguageOf(a);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a1"}));
    EXPECT_EQ(a->Text, "OK");
}

// ---------------------------------------------------------------------------
// The language library, built for the test with the system's C compiler.

constexpr const char* kLibrarySource = R"(
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
static uint16_t* copy(const uint16_t* s, size_t n) {
    uint16_t* r = (uint16_t*)malloc((n + 1) * sizeof(uint16_t));
    memcpy(r, s, n * sizeof(uint16_t));
    r[n] = 0;
    return r;
}
uint16_t* RSMsgWord(int32_t language, int32_t word) {
    static const uint16_t ok[] = {'J', 'a', 'w', 'o', 'h', 'l'};
    static const uint16_t preview[] = {'V', 'o', 'r', 's', 'c', 'h', 'a', 'u', ' ', 0xD83D, 0xDE00};
    static const uint16_t apply[] = {0xDC, 'b', 'e', 'r', 'n', 'e', 'h', 'm', 'e', 'n'};
    if (language != 3) return 0;
    if (word == 3) return copy(ok, 6);
    if (word == 0) return copy(preview, 11);
    if (word == 124) return copy(apply, 10);
    return 0;
}
)";

// Gives each test two shared libraries: one that exports RSMsgWord and one that lacks it. The
// first answers only for language 3, German, and only for words 0, 3 and 124. It returns a
// zero-terminated UTF-16 text allocated with malloc, or null when it has none, so the tests can
// reach both the translated path and the fallback.
class MsgWordsLibrary : public MsgWords {
  protected:
    void SetUp() override {
        // This override replaces the base version, so it has to be called by hand; otherwise these
        // tests would start without the reset.
        MsgWords::SetUp();
        RS_REQUIRE_TOOLS("cc");
        fLibrary = Build(kLibrarySource, RSLanguageLibraryName);
        fNoEntry = Build("int SomethingElse(void) { return 1; }\n", "noentry.so");
        ASSERT_FALSE(fLibrary.empty() || fNoEntry.empty()) << "cc could not build a shared library";
    }
    // Writes the source into the temporary folder, compiles it there and returns the path of the
    // result, or an empty string on failure. SetUp checks for that before any test body uses the
    // paths.
    std::string Build(const std::string& Source, const std::string& Name) {
        const std::string src = fDir.File(Name + ".c");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the compiler reads it.
        std::ofstream(src) << Source;
        const std::string out = fDir.File(Name);
        // Starting at -1 makes a command that never reports an exit code count as a failure.
        int32_t code = -1;
        ExecuteCommandCapture({"cc", "-shared", "-fPIC", "-o", out, src}, "", &code);
        return code == 0 && FileExists(out) ? out : std::string();
    }
    test::TempDir fDir{GetProgramFolder()}; // in a folder chain nobody else may write
    std::string fLibrary, fNoEntry;
};

// Shows the order in which a German word is looked for: the customised German text, the library,
// the customised English text, then the built-in one. OK goes from "Jawohl" to "Einverstanden",
// while Cancel, unknown to the library, goes from "Cancel" to "Abort".
TEST_F(MsgWordsLibrary, WordsComeFromTheLibraryWithEnglishForWhatItLacks) {
    LoadLanguageLibrary(fLibrary, false);
    ASSERT_TRUE(LanguageLibraryLoaded());
    TRSRastrumGlobalSettings* settings = GetGlobalSettings();
    EXPECT_TRUE(settings->ActivePlugIns().Contains(TRSPlugIn::rspiLanguages));
    const std::string log = settings->DLLLoadingLog();
    EXPECT_EQ(log.find("RSLANG INITIALIZATION...\r\n" + fLibrary + ": 1\r\n"), 0u) << log;
    // The version is blank because the test library exports nothing but RSMsgWord. Creation still
    // reports ok, so a version is not required.
    EXPECT_NE(log.find("\r\nRSLang Version: \r\nRSLang Create: ok\r\n"), std::string::npos) << log;

    // On an English system the language can now be chosen.
    settings->SetMsgLanguage(L::msGerman);
    EXPECT_EQ(GetMsgWord(W::RSMSG_OK), "Jawohl");
    // The library holds this character as the pair D83D DE00. The conversion to UTF-8 must join
    // both halves into U+1F600 and not convert each one alone.
    EXPECT_EQ(GetMsgWord(W::RSMSG_PREVIEW), "Vorschau \U0001F600");
    EXPECT_EQ(GetMsgWord(W::RSMSG_APPLY), "Übernehmen");
    EXPECT_EQ(GetMsgWord(W::RSMSG_CANCEL), "Cancel"); // the library has no text
    SetLanguageWord(L::msGerman, W::RSMSG_OK, "Einverstanden");
    EXPECT_EQ(GetMsgWord(W::RSMSG_OK), "Einverstanden");
    SetLanguageWord(L::msEnglish, W::RSMSG_CANCEL, "Abort");
    EXPECT_EQ(GetMsgWord(W::RSMSG_CANCEL), "Abort");

    // Another language: the library has nothing, English it is.
    settings->SetMsgLanguage(L::msFrench);
    EXPECT_EQ(GetMsgWord(W::RSMSG_OK), "OK");

    // Freeing the library must also take the languages entry out of the active plug-ins, or the
    // settings would go on announcing it.
    FreeLanguageLibrary();
    EXPECT_FALSE(LanguageLibraryLoaded());
    EXPECT_FALSE(settings->ActivePlugIns().Contains(TRSPlugIn::rspiLanguages));
}

TEST_F(MsgWordsLibrary, LoadsOnlyByAbsolutePathFromTheChosenFolder) {
    // A bare name is refused, never looked up in the system's search path.
    EXPECT_FALSE(LoadLanguageLibraryFile(RSLanguageLibraryName));
    EXPECT_NE(GetGlobalSettings()->DLLLoadingLog().find(std::string(RSLanguageLibraryName) + ": 0\r\n"),
              std::string::npos);
    // A relative name is taken in the program's folder, where there is no library.
    LoadLanguageLibrary(RSLanguageLibraryName, false);
    EXPECT_FALSE(LanguageLibraryLoaded());
    // The program's folder has none either.
    LoadLanguageLibrary("EXE", false);
    EXPECT_FALSE(LanguageLibraryLoaded());

    // The configured plug-in folder.
    SetPlugInFolder(fDir.Path());
    // With true as the second argument the call does not pick up the library that now lies in the
    // configured folder; with false it searches there and loads it.
    EXPECT_FALSE(LanguageLibraryAvailable(false, true));
    EXPECT_TRUE(LanguageLibraryAvailable(false, false));
    EXPECT_TRUE(LanguageLibraryAvailable(true, true)); // loaded already: no search

    // Reload unloads first; a failed reload leaves nothing loaded.
    LoadLanguageLibrary(fNoEntry, true);
    EXPECT_FALSE(LanguageLibraryLoaded());
    EXPECT_NE(GetGlobalSettings()->DLLLoadingLog().find("RSLang Create: FAILED\r\n"), std::string::npos);
}

// Covers three different failures: a file that is no library, a library without the entry point
// and a path that does not exist. Each gives false instead of an exception and leaves nothing
// marked as loaded.
TEST_F(MsgWordsLibrary, FilesThatAreNoLibraryAreRejected) {
    const std::string text = fDir.File("notalibrary.so");
    std::ofstream(text) << "just text";
    EXPECT_FALSE(LoadLanguageLibraryFile(text));
    EXPECT_FALSE(LoadLanguageLibraryFile(fNoEntry));
    EXPECT_FALSE(LoadLanguageLibraryFile(fDir.File("missing.so")));
    EXPECT_FALSE(LanguageLibraryLoaded());
    EXPECT_FALSE(GetGlobalSettings()->ActivePlugIns().Contains(TRSPlugIn::rspiLanguages));
    // A good library still loads after the three refusals, so a failed attempt does not block a
    // later one.
    EXPECT_TRUE(LoadLanguageLibraryFile(fLibrary));
    EXPECT_TRUE(LanguageLibraryLoaded());
}

} // namespace rsmsgwords_test
} // namespace rs
