#pragma once
// Message words: every text that the components show to a user (dialog captions and
// labels, hints, menu items, undo captions, progress texts, default layer names) is one
// of the numbered words of rsmsgwords_list.h, fetched with GetMsgWord in the current language.
//
// English texts are built in. Other languages come from the optional language library, a
// shared object loaded only by absolute path (the program's folder or the configured
// plug-in folder) that exports
//
//     extern "C" char16_t* RSMsgWord(int32_t Language, int32_t Word);
//
// Language is the TMsgLanguage ordinal and Word the TMsgLanguageWords ordinal. The result
// is a zero-terminated UTF-16 text that the library allocated with malloc (the caller
// copies it and releases it with free), or nullptr when the library has no text for the
// word. Without the library every word is English.
//
// The application may override any word of any language at run time (customised words).
// Texts are UTF-8 in memory; 8-bit texts are converted from the code page of their
// language when they come in (SetLanguageWordA).
//
// Exception messages are not message words: they stay English.
//
// Threads: the word table, the customised words and the library state are guarded by one
// internal lock, so worker threads may fetch words (a progress caption) while the main
// thread changes them. UpdateLanguage and the components it notifies run on the caller's
// thread without that lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rsdefs.h"
#include "rsmsgwords_list.h"

namespace rs {

class TComponent;

// The message words; the ordinal is the word's number everywhere, also towards the
// language library, so the values never change.
enum class TMsgLanguageWords : uint16_t {
#define RS_MSG_WORD_VALUE(Name, Number, Text) Name = Number,
    RS_MSG_WORDS(RS_MSG_WORD_VALUE)
#undef RS_MSG_WORD_VALUE
};
constexpr int TMsgLanguageWordsCount = 939;
static_assert(static_cast<int>(TMsgLanguageWords::RSMsg_CannotSaveFile) + 1 == TMsgLanguageWordsCount);

// ---------------------------------------------------------------------------
// Built-in texts

// Name of a word as written in code ("RSMSG_OK"); "" for a value out of range.
const char* MsgWordName(TMsgLanguageWords Word);
// Built-in English text of a word (never empty); "" for a value out of range.
const char* DefaultEnglishWord(TMsgLanguageWords Word);

// ---------------------------------------------------------------------------
// The word table: English texts with the customised words of the loaded language
// (always English once loaded) applied over them.

// The word in the current language (CurrentMsgLanguage):
// - English: the table's text (built-in or customised English);
// - another language: the library's text, else the table's English text; a customised
//   word of that language replaces either.
// Loads the table on first use; loads the language library on the first need of a
// non-English word. A missing or unusable library never fails: English is returned.
std::string GetMsgWord(TMsgLanguageWords Index);

// Stores Text in the table's slot Index; an empty Text leaves the slot unchanged.
void SetDefaultWord(TMsgLanguageWords Index, const std::string& Text);
// Fills the table with the built-in English texts, word 0 first.
void LoadDefaultWords();
// LoadDefaultWords for msEnglish; nothing for any other language (their texts are read
// from the library word by word).
void LoadWordsForLanguage(TMsgLanguage Language);
// Marks Language as the loaded language, loads the English texts (and Language's, when
// it is not English) and applies the customised words of Language.
void ReloadWords(TMsgLanguage Language);
// Applies, in the order they were first set, the customised words of the loaded language
// to the table.
void ApplyCustomizedWords();
// The language whose customised words were last applied to the table; 255 before the
// table has been loaded.
uint8_t LoadedWordsLanguage();
// True when the table holds its texts.
bool MsgWordsLoaded();
// Empties the table, forgets the customised words and the loaded language (the
// definitions unit does this when the process stops).
void ReleaseMsgWords();

// ---------------------------------------------------------------------------
// Customised words

struct TCustomizedWord {
    TMsgLanguage Language = TMsgLanguage::msEnglish;
    TMsgLanguageWords Word = TMsgLanguageWords::RSMSG_PREVIEW;
    std::string Translation; // UTF-8
};

// Replaces the translation of the entry with this Language and Word, or appends a new
// entry; then applies the customised words to the table. An empty Text is kept but never
// replaces a text (an empty word would leave a control blank).
void SetCustomizedWord(TMsgLanguage Language, TMsgLanguageWords Word, const std::string& Text);
// The same with Text as bytes in the code page of Language (GetLanguageTextInfo); bytes
// that are not valid in that code page become U+FFFD.
void SetCustomizedWordA(TMsgLanguage Language, TMsgLanguageWords Word, std::string_view Text);
// A copy of the customised words, in the order they were first set.
std::vector<TCustomizedWord> GetCustomizedWords();

// ---------------------------------------------------------------------------
// Languages

// Font and code page facts of one language: the charset byte of its fonts, a font name to
// use instead of the default one ("" for the default) and the code page of its 8-bit texts.
struct TRSLanguageTextInfo {
    uint8_t Charset;
    const char* FontName;
    uint16_t CodePage;
};
const TRSLanguageTextInfo& GetLanguageTextInfo(TMsgLanguage Language);

// Bytes of an 8-bit text in a Windows code page (0 = the system code page, 1252 here;
// the single-byte pages 1250-1258 and the double-byte pages 932, 936, 949 and 950) as
// UTF-8. Never fails: undecodable bytes become U+FFFD; an unknown code page raises
// EConvertError "Unsupported code page <n>".
std::string LanguageCodePageToUTF8(std::string_view Bytes, uint32_t CodePage);

// Language identifier (Windows numbering: primary language in bits 0-9, sub-language in
// bits 10-15) of a POSIX locale name such as "de_DE.UTF-8", "zh_TW" or "pt_BR@euro".
// "", "C" and "POSIX" give English (9); an unknown language gives 0.
uint16_t LocaleNameToLanguageID(std::string_view LocaleName);
// Language identifier of the user's locale: the first non-empty of the environment
// variables LC_ALL, LC_MESSAGES and LANG, read on every call.
uint16_t UserDefaultLanguageID();
// The message language of a language identifier: the language of the identifier when
// it has one, else msEnglish. Chinese is msChineseTraditional for Taiwan, Hong Kong and
// Macau, msChinese otherwise.
TMsgLanguage LanguageIDToMsgLanguage(uint16_t LangID);

// The settings' MsgLanguage, with msSystem replaced by the language of the user's locale.
TMsgLanguage CurrentMsgLanguage();
// True when MsgLanguage is msEnglish, or msSystem with an English locale. Dialogs use it
// to choose English-only layouts.
bool MsgLanguage_IsEnglish();
// The languages offered to users (26; msUser is never listed), msSystem first.
TMsgLanguages GetLanguages();

// SetCustomizedWord, SetCustomizedWordA and GetMsgWord under the settings' names.
void SetLanguageWord(TMsgLanguage Language, TMsgLanguageWords Msg, const std::string& Trans);
void SetLanguageWordA(TMsgLanguage Language, TMsgLanguageWords Msg, std::string_view Trans);
std::string GetLanguageWord(TMsgLanguageWords Msg);

// Checks a new MsgLanguage before the settings store it: a language other than English
// and msSystem on a system whose locale is English needs the language library in the
// program's folder. Raises ERSException "A library file (<name>) required for language
// support was not found" when it cannot be loaded. The settings' SetMsgLanguage calls it.
void CheckMsgLanguageChange(TMsgLanguage Value);

// ---------------------------------------------------------------------------
// Telling components about a language change

// The component whose owned components UpdateLanguage walks: the application object,
// set by the layer that creates it (nullptr: UpdateLanguage does nothing).
void SetLanguageUpdateRoot(TComponent* Root);
TComponent* LanguageUpdateRoot();
// Calls UpdateLanguage on Root and then, depth first in owner order, on every component
// it owns that implements IRSLanguageUpdatable. Components created or freed by the calls
// are tolerated.
void UpdateLanguageOf(TComponent* Root);
// UpdateLanguageOf(LanguageUpdateRoot()). Called by the settings when MsgLanguage changes.
void UpdateLanguage();

// ---------------------------------------------------------------------------
// The language library

// File name of the language library.
constexpr const char* RSLanguageLibraryName = "librslang.so";

// Loads the library when it is not loaded; with Reload it first unloads it. FileName:
// "exe" (any case) for the program's folder; "" for the plug-in search folders
// (PlugInSearchFolders: the configured plug-in folder, then the program's folder); else
// the library file itself, as an absolute path or relative to the program's folder.
// Never searches the system's library path. Failures leave the library unloaded. Every
// step is written to the plug-in load log (LogDLLLoading).
void LoadLanguageLibrary(const std::string& FileName, bool Reload);
// One attempt to load the library at the absolute path Name and bind "RSMsgWord"; a
// library without it is unloaded again. True when loaded. A relative Name is refused.
bool LoadLanguageLibraryFile(const std::string& Name);
// Frees the library when loaded and forgets "RSMsgWord".
void UnloadLanguageLibrary();
// Unloads the library: the stop routine that the start/stop chain calls.
void FreeLanguageLibrary();
bool LanguageLibraryLoaded();
// Loads the library when needed (from the program's folder with ExeFolderOnly, else from
// the plug-in search folders) and tells whether it is loaded. With RaiseError a missing
// library raises ERSException "A library file (<name>) required for language support
// was not found"; without it nothing is raised.
bool LanguageLibraryAvailable(bool RaiseError, bool ExeFolderOnly);

} // namespace rs
