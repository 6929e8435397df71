/*
 * Returns the user-visible text of a numbered word in the current language, choosing between an
 * English table, an optional shared library and translations set by the program. Public functions
 * take the one state lock and hand over to helpers whose names end in Locked; the mutex is not
 * recursive, so nothing run under it may call a public function that locks again. A lookup settles
 * the language from the settings or the environment, fills the table if needed, then tries the
 * sources in turn. The rest converts code pages, maps locale names to language numbers and tells a
 * component tree to refresh its texts.
 */
#include "rsmsgwords.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cfenv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "codepage.h"
#include "component.h"
#include "rsmessages.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "sysinfo.h"
#include "sysutils.h"

namespace rs {

namespace {

using TRSMsgWordFunc = char16_t* (*)(int32_t Language, int32_t Word);

// Must stay different from every TMsgLanguage value: while it is the loaded language, no
// customised word matches and the table is left alone.
constexpr uint8_t kNoLanguage = 255;
constexpr uint16_t kLangEnglish = 9;
constexpr uint16_t kLangChinese = 4;
// Longest text taken from the language library, in UTF-16 units: a library that forgets
// the terminating zero cannot make us read on for ever.
constexpr std::size_t kMaxLibraryText = 1 << 16;

// Everything the message words keep for the process, under one lock.
struct TWordState {
    // Guards the fields below. The settings' language is read before it is taken, and component
    // callbacks run after it is released.
    std::mutex Lock;
    // The words, one per slot; empty until the first word is set, so that a program that
    // never asks for a word does not build (or fault in) the word strings.
    std::vector<std::string> Table;
    // Decides which customised words are laid over the table; it is not the language a lookup
    // uses, which comes from the settings each time.
    uint8_t LoadedLanguage = kNoLanguage;
    // Holds at most one entry per pair of language and word, because SetCustomizedWord searches
    // before it appends.
    std::vector<TCustomizedWord> Customized;
    std::unique_ptr<TRSSharedLibrary> Library;
    // Points into the code of Library, so the two are set together and cleared together.
    TRSMsgWordFunc MsgWordFunc = nullptr;
    // GetMsgWord found no library in the program's folder: it does not look again on
    // every word (an explicit load or unload clears this).
    bool ImplicitLoadFailed = false;
    // Not owned: it is only stored and handed back, so whoever sets it must replace it before the
    // component is freed.
    TComponent* UpdateRoot = nullptr;
};

// A local static is built on the first call, and the language makes that first call thread-safe.
TWordState& State() {
    static TWordState s;
    return s;
}

std::size_t WordSlot(TMsgLanguageWords Word) {
    return static_cast<std::size_t>(Word);
}
// The slot is unsigned, so a negative value would wrap to a huge number and fail this same single
// test.
bool ValidWord(TMsgLanguageWords Word) {
    return WordSlot(Word) < TMsgLanguageWordsCount;
}

// The slot of a valid word, the table made on first use.
std::string& TableSlotLocked(TWordState& S, TMsgLanguageWords Word) {
    // The table goes from empty to full size in one step, so a reference into it stays good until
    // ReleaseMsgWords drops the storage. Callers check the word with ValidWord first, as the index
    // below is not checked.
    if (S.Table.empty())
        S.Table.resize(TMsgLanguageWordsCount);
    return S.Table[WordSlot(Word)];
}

// Slot 0 stands for the whole table: a table that was sized for some other word but has no text in
// slot 0 still counts as not loaded.
bool WordsLoadedLocked(const TWordState& S) {
    return !S.Table.empty() && !S.Table[0].empty();
}

// ---- table, with the state locked

void SetDefaultWordLocked(TWordState& S, TMsgLanguageWords Index, const std::string& Text) {
    // Empty text is ignored and not stored, so a missing translation leaves the earlier text of
    // the slot in place.
    if (!Text.empty() && ValidWord(Index))
        TableSlotLocked(S, Index) = Text;
}

void LoadDefaultWordsLocked(TWordState& S) {
    for (int i = 0; i < TMsgLanguageWordsCount; ++i) {
        const auto w = static_cast<TMsgLanguageWords>(i);
        SetDefaultWordLocked(S, w, DefaultEnglishWord(w));
    }
}

// Only English has built-in words here; for another language the table is left as it is.
void LoadWordsForLanguageLocked(TWordState& S, TMsgLanguage Language) {
    if (Language == TMsgLanguage::msEnglish)
        LoadDefaultWordsLocked(S);
}

void ApplyCustomizedWordsLocked(TWordState& S) {
    for (const TCustomizedWord& c : S.Customized)
        if (static_cast<uint8_t>(c.Language) == S.LoadedLanguage)
            SetDefaultWordLocked(S, c.Word, c.Translation);
}

// The order matters: English first fills the slots, then the language's own words, then the
// customised ones on top. With German, which has no built-in words, the result is English text
// with the German customised words over it.
void ReloadWordsLocked(TWordState& S, TMsgLanguage Language) {
    S.LoadedLanguage = static_cast<uint8_t>(Language);
    // LoadedLanguage must already be set when the customised words are applied below, since they
    // are chosen by it.
    LoadWordsForLanguageLocked(S, TMsgLanguage::msEnglish);
    if (Language != TMsgLanguage::msEnglish)
        LoadWordsForLanguageLocked(S, Language);
    ApplyCustomizedWordsLocked(S);
}

void EnsureLoadedLocked(TWordState& S) {
    if (!WordsLoadedLocked(S))
        ReloadWordsLocked(S, TMsgLanguage::msEnglish);
}

// The pointer leads into the vector and is good only until the next push_back or release, and only
// under the lock.
TCustomizedWord* FindCustomizedLocked(TWordState& S, TMsgLanguage Language, TMsgLanguageWords Word) {
    for (TCustomizedWord& c : S.Customized)
        if (c.Language == Language && c.Word == Word)
            return &c;
    return nullptr;
}

// ---- the language library, with the state locked

void UnloadLanguageLibraryLocked(TWordState& S) {
    if (S.Library == nullptr)
        return;
    // Cleared before the library goes, because the address means nothing once the code behind it
    // is unmapped.
    S.MsgWordFunc = nullptr;
    S.Library.reset();
    // Never recreate the settings here: the stop chain may unload after freeing them.
    if (TRSRastrumGlobalSettings* settings = GlobalSettingsIfCreated()) {
        // The set of active plug-ins is read, changed and written back whole, so the other
        // plug-ins keep their state.
        TRSPlugIns active = settings->ActivePlugIns();
        active.Exclude(TRSPlugIn::rspiLanguages);
        settings->SetActivePlugIns(active);
    }
}

bool LoadLanguageLibraryFileLocked(TWordState& S, const std::string& Name) {
    // Only absolute paths (TRSSharedLibrary refuses others): a bare name would be looked
    // up in the system's search path. Foreign library constructors may change the
    // floating-point environment: it is kept.
    std::fenv_t env;
    std::fegetenv(&env);
    std::unique_ptr<TRSSharedLibrary> library = TRSSharedLibrary::Load(Name);
    std::fesetenv(&env);
    LogDLLLoading(Name + ": " + (library ? "1" : "0"));
    if (library == nullptr)
        return false;

    LogDLLLoading("RSLang Version: " + GetFileVersion(Name));
    // The state is not touched until the entry point is found, so a failed load never leaves a
    // library without its function. The local pointer closes the library on that path.
    void* sym = library->Symbol("RSMsgWord");
    if (sym == nullptr) {
        library.reset();
        LogDLLLoading("RSLang Create: FAILED");
        return false;
    }
    S.Library = std::move(library);
    S.MsgWordFunc = reinterpret_cast<TRSMsgWordFunc>(sym);
    LogDLLLoading("RSLang Create: ok");
    // This runs with the word lock held, so the settings code reached from here must not ask for a
    // message word.
    TRSRastrumGlobalSettings* settings = GetGlobalSettings();
    TRSPlugIns active = settings->ActivePlugIns();
    active.Include(TRSPlugIn::rspiLanguages);
    settings->SetActivePlugIns(active);
    return true;
}

// FileName relative to the program's folder; "" when that folder is unknown.
std::string InProgramFolder(const std::string& FileName) {
    const std::string folder = GetProgramFolder();
    return folder.empty() ? std::string() : folder + FileName;
}

void LoadLanguageLibraryLocked(TWordState& S, const std::string& FileName, bool Reload) {
    // Without Reload, a library that is already held wins and FileName is not looked at. With
    // Reload the old one is dropped first, so a failed load leaves none.
    if (Reload)
        UnloadLanguageLibraryLocked(S);
    if (S.Library != nullptr)
        return;
    LogDLLLoading("RSLANG INITIALIZATION...");
    // "exe" is a keyword for the standard library name in the program's folder, not a file name.
    // Other names are used as given if they start with the path delimiter, or else are taken
    // relative to that folder; an empty name tries the plug-in folders in order until one loads.
    if (SameText(FileName, "exe")) {
        LoadLanguageLibraryFileLocked(S, InProgramFolder(RSLanguageLibraryName));
    } else if (!FileName.empty()) {
        LoadLanguageLibraryFileLocked(S,
                                      FileName.front() == PathDelim ? FileName : InProgramFolder(FileName));
    } else {
        for (const std::string& folder : PlugInSearchFolders(false))
            if (LoadLanguageLibraryFileLocked(S, folder + RSLanguageLibraryName))
                break;
    }
}

// The library's text of a word; "" when there is no library or no text.
std::string LibraryWordLocked(TWordState& S, TMsgLanguage Language, TMsgLanguageWords Word) {
    // The first lookup in a language other than English triggers this load. Failure is remembered,
    // so later words cost only this test.
    if (S.Library == nullptr && !S.ImplicitLoadFailed) {
        LoadLanguageLibraryLocked(S, "exe", false);
        S.ImplicitLoadFailed = S.Library == nullptr;
    }
    if (S.MsgWordFunc == nullptr)
        return {};
    // The library must return zero-terminated UTF-16 text that free can release, or null for no
    // text.
    char16_t* text = S.MsgWordFunc(static_cast<int32_t>(Language), static_cast<int32_t>(Word));
    if (text == nullptr)
        return {};
    std::size_t len = 0;
    // The length is tested before the unit is read, so no unit at or beyond the limit is touched;
    // longer text is cut there.
    while (len < kMaxLibraryText && text[len] != 0)
        ++len;
    std::string result = UTF16ToUTF8(std::u16string_view(text, len));
    // Ownership of the text passed to us with the call; it is released only after the UTF-8 copy
    // is made.
    std::free(text);
    return result;
}

std::string LanguageLibraryMissingMessage() {
    return SLanguageLibraryMissing(RSLanguageLibraryName);
}

// ---- code pages

std::string ConvertWithIconv(std::string_view Bytes, uint32_t CodePage) {
    const std::string from = "CP" + std::to_string(CodePage);
    iconv_t cd = ::iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw EConvertError(SUnsupportedCodePage(CodePage));
    std::string out;
    // Only a first guess: a two-byte East Asian character usually takes three bytes in UTF-8, and
    // the string grows when needed.
    out.reserve(Bytes.size() * 2);
    char buffer[256];
    // iconv asks for a non-const pointer but does not write to the input.
    char* in = const_cast<char*>(Bytes.data());
    std::size_t inLeft = Bytes.size();
    while (inLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t r = ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
        // Appended before the result is checked, because a call that fails may already have
        // converted the bytes ahead of the trouble.
        out.append(buffer, dst);
        if (r != static_cast<std::size_t>(-1))
            continue;
        // The buffer is full. iconv has moved the input past what it converted, so the next round
        // goes on from there with an empty buffer.
        if (errno == E2BIG)
            continue;
        // An invalid byte (EILSEQ) or a sequence cut short by the end of the text (EINVAL).
        AppendUTF8(out, 0xFFFD);
        // One byte is skipped and the converter reset, so every round makes progress and the loop
        // ends. For "A" followed by a lone 0x81 in code page 932, the first round gives "A" and
        // then U+FFFD for the unfinished pair.
        ++in;
        --inLeft;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(cd);
    return out;
}

// Per-language facts, indexed by TMsgLanguage.
constexpr TRSLanguageTextInfo kTextInfo[TMsgLanguageCount] = {
    {1, "", 0},            // msSystem
    {1, "", 1252},         // msEnglish
    {1, "", 1252},         // msItalian
    {1, "", 1252},         // msGerman
    {1, "", 1252},         // msSpanish
    {1, "", 1252},         // msFrench
    {1, "", 1252},         // msPortuguese
    {161, "", 1253},       // msGreek
    {204, "", 1251},       // msRussian
    {1, "", 1252},         // msDutch
    {1, "", 1252},         // msSwedish
    {1, "", 1250},         // msPolish
    {1, "", 932},          // msJapanese
    {1, "", 1250},         // msCzech
    {1, "", 1252},         // msFinnish
    {178, "Tahoma", 1256}, // msFarsi
    {1, "", 936},          // msChinese
    {1, "", 950},          // msChineseTraditional
    {1, "", 1252},         // msDanish
    {1, "", 1254},         // msTurkish
    {1, "", 949},          // msKorean
    {1, "", 1250},         // msHungarian
    {1, "Tahoma", 1256},   // msArabic
    {1, "", 1250},         // msSerbian
    {1, "", 1252},         // msNorwegian
    {1, "", 1250},         // msSlovenian
    {1, "", 1252},         // msUser
};

// ISO 639 language codes and their primary language identifiers.
struct TLocaleLanguage {
    const char* Code;
    // Several codes may share a number: nb, nn and no all give 20, and hr, sr and bs all give 26,
    // so the number cannot be turned back into a code.
    uint16_t Primary;
};
constexpr TLocaleLanguage kLocaleLanguages[] = {
    {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},
    {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14}, {"is", 15}, {"it", 16},
    {"ja", 17}, {"ko", 18}, {"nl", 19}, {"nb", 20}, {"nn", 20}, {"no", 20}, {"pl", 21}, {"pt", 22},
    {"rm", 23}, {"ro", 24}, {"ru", 25}, {"hr", 26}, {"sr", 26}, {"bs", 26}, {"sk", 27}, {"sq", 28},
    {"sv", 29}, {"th", 30}, {"tr", 31}, {"ur", 32}, {"id", 33}, {"uk", 34}, {"be", 35}, {"sl", 36},
    {"et", 37}, {"lv", 38}, {"lt", 39}, {"fa", 41}, {"vi", 42}, {"hy", 43}, {"az", 44}, {"eu", 45},
    {"mk", 47}, {"af", 54}, {"ka", 55}, {"hi", 57}, {"ms", 62}, {"kk", 63}, {"sw", 65}, {"gl", 86},
};

// Sub-languages of Chinese.
constexpr uint16_t kSubChineseTraditional = 1; // Taiwan
constexpr uint16_t kSubChineseSimplified = 2;  // People's Republic
constexpr uint16_t kSubChineseHongKong = 3;
constexpr uint16_t kSubChineseSingapore = 4;
constexpr uint16_t kSubChineseMacau = 5;

} // namespace

// ---------------------------------------------------------------------------
// Word table

std::string GetMsgWord(TMsgLanguageWords Index) {
    // An invalid word gives empty text before any loading starts.
    if (!ValidWord(Index))
        return {};
    // Resolved before the lock is taken, so this settings access does not happen under it.
    const TMsgLanguage language = CurrentMsgLanguage();
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    EnsureLoadedLocked(S);
    // English needs no library, and customised English words are already in the table when it was
    // loaded for English.
    if (language == TMsgLanguage::msEnglish)
        return TableSlotLocked(S, Index);
    // For other languages a non-empty customised text beats the library, and the library beats the
    // table. If the library has nothing for a French word and no French text was set, the caller
    // gets the table's text.
    std::string result = LibraryWordLocked(S, language, Index);
    if (result.empty())
        result = TableSlotLocked(S, Index);
    if (const TCustomizedWord* c = FindCustomizedLocked(S, language, Index);
        c != nullptr && !c->Translation.empty())
        result = c->Translation;
    return result;
}

void SetDefaultWord(TMsgLanguageWords Index, const std::string& Text) {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    SetDefaultWordLocked(S, Index, Text);
}

// Also overwrites customised words that were laid into the table; ApplyCustomizedWords puts back
// those of the loaded language. LoadedLanguage does not change.
void LoadDefaultWords() {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    LoadDefaultWordsLocked(S);
}

void LoadWordsForLanguage(TMsgLanguage Language) {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    LoadWordsForLanguageLocked(S, Language);
}

void ReloadWords(TMsgLanguage Language) {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    ReloadWordsLocked(S, Language);
}

void ApplyCustomizedWords() {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    ApplyCustomizedWordsLocked(S);
}

// Gives 255 until words are loaded and again after ReleaseMsgWords.
uint8_t LoadedWordsLanguage() {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    return S.LoadedLanguage;
}

bool MsgWordsLoaded() {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    return WordsLoadedLocked(S);
}

void ReleaseMsgWords() {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    // Swapping with an empty vector gives the memory back, which clear would not promise. The
    // library and the update root stay; a later GetMsgWord builds the table again, but the
    // customised words are gone.
    std::vector<std::string>().swap(S.Table);
    std::vector<TCustomizedWord>().swap(S.Customized);
    S.LoadedLanguage = kNoLanguage;
}

// ---------------------------------------------------------------------------
// Customised words

void SetCustomizedWord(TMsgLanguage Language, TMsgLanguageWords Word, const std::string& Text) {
    if (!ValidWord(Word))
        return;
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    // An empty Text is stored too, replacing an earlier translation in the list, but lookups pass
    // over it and it does not overwrite the table.
    TCustomizedWord* existing = FindCustomizedLocked(S, Language, Word);
    if (existing != nullptr)
        existing->Translation = Text;
    else
        S.Customized.push_back({Language, Word, Text});
    // Does nothing while no words are loaded; the entry then waits in the list and is laid in by
    // the first load for its language.
    ApplyCustomizedWordsLocked(S);
}

void SetCustomizedWordA(TMsgLanguage Language, TMsgLanguageWords Word, std::string_view Text) {
    // The code page belongs to the language, so the byte 0xE4 set for Russian (1251) becomes
    // U+0434. Conversion comes first: if it throws, nothing is stored.
    SetCustomizedWord(Language, Word, LanguageCodePageToUTF8(Text, GetLanguageTextInfo(Language).CodePage));
}

std::vector<TCustomizedWord> GetCustomizedWords() {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    // A copy made under the lock, so the caller can walk it while others set words.
    return S.Customized;
}

// ---------------------------------------------------------------------------
// Languages

const TRSLanguageTextInfo& GetLanguageTextInfo(TMsgLanguage Language) {
    const auto i = static_cast<std::size_t>(Language);
    // A value outside the table gets the msSystem entry at index 0, so the reference is valid for
    // any input.
    return kTextInfo[i < static_cast<std::size_t>(TMsgLanguageCount) ? i : 0];
}

std::string LanguageCodePageToUTF8(std::string_view Bytes, uint32_t CodePage) {
    // The listed pages go through iconv; others, such as 1252 and 0, are left to CodePageToUTF8.
    switch (CodePage) {
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
    case 1250:
    case 1251:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
        return ConvertWithIconv(Bytes, CodePage);
    default:
        return CodePageToUTF8(Bytes, CodePage);
    }
}

// Builds a number with the primary language in the low 10 bits and the sub-language above.
// "zh_TW.UTF-8" gives code "zh" and region "TW", so (1 << 10) | 4 = 1028; "de_AT" gives (1 << 10)
// | 7 = 1031, as the region counts only for Chinese. An unknown language gives 0.
uint16_t LocaleNameToLanguageID(std::string_view LocaleName) {
    const std::size_t end = LocaleName.find_first_of("_.@");
    const std::string code = LowerCase(LocaleName.substr(0, end));
    // The plain "C" and "POSIX" locales, also written as "C.UTF-8", count as English. The result
    // has no sub-language bits, so callers compare only the low 10 bits.
    if (code.empty() || code == "c" || code == "posix")
        return kLangEnglish;
    uint16_t primary = 0;
    for (const TLocaleLanguage& l : kLocaleLanguages)
        if (code == l.Code)
            primary = l.Primary;
    if (primary == 0)
        return 0;
    uint16_t sub = 1; // the language's default sub-language
    if (primary == kLangChinese) {
        std::string region;
        // The region runs from after the underscore to a following "." or "@", or to the end. In
        // "zh_TW.UTF-8", end is 2 and stop is 5, which leaves 5 - 2 - 1 = 2 characters.
        if (end != std::string_view::npos && LocaleName[end] == '_') {
            const std::size_t stop = LocaleName.find_first_of(".@", end + 1);
            region = UpperCase(LocaleName.substr(
                end + 1, stop == std::string_view::npos ? std::string_view::npos : stop - end - 1));
        }
        if (region == "TW")
            sub = kSubChineseTraditional;
        else if (region == "HK")
            sub = kSubChineseHongKong;
        else if (region == "MO")
            sub = kSubChineseMacau;
        else if (region == "SG")
            sub = kSubChineseSingapore;
        else
            sub = kSubChineseSimplified;
    }
    return static_cast<uint16_t>((sub << 10) | primary);
}

uint16_t UserDefaultLanguageID() {
    // The POSIX order of precedence. The first variable with a value decides, even if its language
    // is unknown; an empty one counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return LocaleNameToLanguageID(value);
    }
    return kLangEnglish;
}

TMsgLanguage LanguageIDToMsgLanguage(uint16_t LangID) {
    using enum TMsgLanguage;
    // Splits the number again: 3076 is (3 << 10) | 4, Chinese with the Hong Kong sub-language, and
    // so msChineseTraditional. Sub-languages matter only for Chinese.
    const uint16_t primary = LangID & 0x3FF;
    const uint16_t sub = LangID >> 10;
    switch (primary) {
    case 1:
        return msArabic;
    case 4:
        return sub == kSubChineseTraditional || sub == kSubChineseHongKong || sub == kSubChineseMacau
                   ? msChineseTraditional
                   : msChinese;
    case 5:
        return msCzech;
    case 6:
        return msDanish;
    case 7:
        return msGerman;
    case 8:
        return msGreek;
    case 10:
        return msSpanish;
    case 11:
        return msFinnish;
    case 12:
        return msFrench;
    case 14:
        return msHungarian;
    case 16:
        return msItalian;
    case 17:
        return msJapanese;
    case 18:
        return msKorean;
    case 19:
        return msDutch;
    case 20:
        return msNorwegian;
    case 21:
        return msPolish;
    case 22:
        return msPortuguese;
    case 25:
        return msRussian;
    case 26:
        return msSerbian;
    case 29:
        return msSwedish;
    case 31:
        return msTurkish;
    case 36:
        return msSlovenian;
    case 41:
        return msFarsi;
    // Languages without a message language of their own end up here, as does the 0 of an unknown
    // locale.
    default:
        return msEnglish;
    }
}

// Never returns msSystem, so lookups and the library always get a concrete language.
TMsgLanguage CurrentMsgLanguage() {
    const TMsgLanguage language = GetGlobalSettings()->MsgLanguage();
    if (language != TMsgLanguage::msSystem)
        return language;
    return LanguageIDToMsgLanguage(UserDefaultLanguageID());
}

bool MsgLanguage_IsEnglish() {
    const TMsgLanguage language = GetGlobalSettings()->MsgLanguage();
    return language == TMsgLanguage::msEnglish ||
           (language == TMsgLanguage::msSystem && (UserDefaultLanguageID() & 0x3FF) == kLangEnglish);
}

TMsgLanguages GetLanguages() {
    using enum TMsgLanguage;
    // msUser is left out, so a list built from this does not offer it.
    return {msSystem,   msEnglish, msArabic,    msChinese,   msChineseTraditional,
            msCzech,    msDanish,  msDutch,     msFarsi,     msFinnish,
            msFrench,   msGerman,  msGreek,     msHungarian, msItalian,
            msJapanese, msKorean,  msNorwegian, msPolish,    msPortuguese,
            msRussian,  msSerbian, msSlovenian, msSpanish,   msSwedish,
            msTurkish};
}

void SetLanguageWord(TMsgLanguage Language, TMsgLanguageWords Msg, const std::string& Trans) {
    SetCustomizedWord(Language, Msg, Trans);
}

void SetLanguageWordA(TMsgLanguage Language, TMsgLanguageWords Msg, std::string_view Trans) {
    SetCustomizedWordA(Language, Msg, Trans);
}

std::string GetLanguageWord(TMsgLanguageWords Msg) {
    return GetMsgWord(Msg);
}

// Throws ERSException when the chosen language needs the library and it cannot be loaded. The test
// is made only if the environment's language is English; English and msSystem pass without it.
void CheckMsgLanguageChange(TMsgLanguage Value) {
    if (Value == TMsgLanguage::msEnglish || Value == TMsgLanguage::msSystem)
        return;
    if ((UserDefaultLanguageID() & 0x3FF) == kLangEnglish)
        LanguageLibraryAvailable(true, true);
}

// ---------------------------------------------------------------------------
// Language updates

void SetLanguageUpdateRoot(TComponent* Root) {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    S.UpdateRoot = Root;
}

TComponent* LanguageUpdateRoot() {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    return S.UpdateRoot;
}

// Visits a component before its children, depth first, and passes over those that do not implement
// IRSLanguageUpdatable while still going into their children.
void UpdateLanguageOf(TComponent* Root) {
    if (Root == nullptr)
        return;
    if (auto* updatable = dynamic_cast<IRSLanguageUpdatable*>(Root))
        updatable->UpdateLanguage();
    // The count is read on every step: a component may create or free others.
    for (int32_t i = 0; i < Root->ComponentCount(); ++i)
        UpdateLanguageOf(Root->Components(i));
}

void UpdateLanguage() {
    // The root is fetched first and the lock is free again before the walk, so components can call
    // GetMsgWord from their UpdateLanguage without a deadlock.
    UpdateLanguageOf(LanguageUpdateRoot());
}

// ---------------------------------------------------------------------------
// Language library

void LoadLanguageLibrary(const std::string& FileName, bool Reload) {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    // Clearing the flag lets the next lookup search the program's folder again if this load fails.
    S.ImplicitLoadFailed = false;
    LoadLanguageLibraryLocked(S, FileName, Reload);
}

bool LoadLanguageLibraryFile(const std::string& Name) {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    S.ImplicitLoadFailed = false;
    // The old library goes before the new one is tried, so after a failure none is loaded.
    UnloadLanguageLibraryLocked(S);
    return LoadLanguageLibraryFileLocked(S, Name);
}

void UnloadLanguageLibrary() {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    S.ImplicitLoadFailed = false;
    UnloadLanguageLibraryLocked(S);
}

void FreeLanguageLibrary() {
    UnloadLanguageLibrary();
}

bool LanguageLibraryLoaded() {
    TWordState& S = State();
    std::lock_guard<std::mutex> guard(S.Lock);
    return S.Library != nullptr;
}

// Loads the library if none is held; one already loaded counts wherever it came from, even with
// ExeFolderOnly. With RaiseError a missing library or a failure inside the load reaches the caller
// as an exception, and without it both give false.
bool LanguageLibraryAvailable(bool RaiseError, bool ExeFolderOnly) {
    bool loaded = false;
    try {
        TWordState& S = State();
        {
            std::lock_guard<std::mutex> guard(S.Lock);
            if (S.Library == nullptr)
                LoadLanguageLibraryLocked(S, ExeFolderOnly ? "exe" : "", false);
            // Taken while the lock is held; the block then ends, so the message is built and
            // thrown with the lock released.
            loaded = S.Library != nullptr;
        }
        if (RaiseError && !loaded)
            throw ERSException(LanguageLibraryMissingMessage());
    } catch (...) {
        if (RaiseError)
            throw;
        return false;
    }
    return loaded;
}

} // namespace rs
