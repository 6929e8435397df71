#pragma once
// What the three text lines of the cells say (TRSMEntryTexts behind IRSMEntryTextsHost), a
// part of the thumbnail view: the automatic text of each line, tokens standing
// for file facts ("$RSM_FILESIZE$"), values of an entry's dictionary ("$RSM_IMAGEDICT$key"),
// the application's say on a line, texts typed into a custom line and the hint of a cell.
// Its host gives an entry's facts and stored lines and asks the application.
#include <cstdint>
#include <string>

#include "datetime.h"
#include "rsmlayout.h"
#include "rsmviewevents.h"

namespace rs {

enum class TMsgLanguageWords : uint16_t; // the message words (rsmsgwords.h)

struct TRSMLayoutSettings;

// The kind a text token stands for ("$RSM_FILESIZE$", ASCII case ignored), or rsdtNone
// when Text is no token; and the token of a kind (empty for the kinds without one).
TRSRastrumMViewDefaultText TextTokenKind(const std::string& Text);
std::string TextTokenOf(TRSRastrumMViewDefaultText Kind);
// A date, or a date and time, as the process's locale writes them ("" below 1).
std::string LocaleDateText(TDateTime Value, bool WithTime);

class IRSMEntryTextsHost {
  public:
    virtual ~IRSMEntryTextsHost() = default;
    // ---- an entry's facts ----
    virtual bool TextsEntryExists(int32_t idx) = 0;
    virtual std::string TextsFileName(int32_t idx) = 0;
    virtual TRSSourceType TextsSource(int32_t idx) = 0;
    // The original size (a width below 1: unknown).
    virtual int32_t TextsOriginalWidth(int32_t idx) = 0;
    virtual int32_t TextsOriginalHeight(int32_t idx) = 0;
    // The file's size; ReadIfUnknown: a size never read is read from the file first.
    virtual int64_t TextsFileSize(int32_t idx, bool ReadIfUnknown) = 0;
    virtual TDateTime TextsFileDate(int32_t idx, bool Edit) = 0;
    virtual std::string TextsFileType(int32_t idx) = 0;
    // The entry's dictionary value under Key as text (throws when missing or no text).
    virtual std::string TextsDictValue(int32_t idx, const std::string& Key) = 0;
    // ---- the lines ----
    virtual std::string TextsStored(int32_t idx, TRSMTextPos Position) = 0;
    virtual void TextsStore(int32_t idx, TRSMTextPos Position, const std::string& Text) = 0;
    // Whether the application has its say on a line, and asking it.
    virtual bool TextsAppAsks() = 0;
    virtual void TextsAskApp(int32_t idx, std::string& Text, TRSMTextPos Position) = 0;
    // The kinds or heights of the lines changed.
    virtual void TextsRelayout() = 0;
    // The stored text of line Position of entry idx, to be changed in place (nullptr without
    // the entry).
    virtual std::string* TextsLine(int32_t idx, TRSMTextPos Position) = 0;
};

class TRSMEntryTexts {
  public:
    TRSMEntryTexts(IRSMEntryTextsHost& Host, TRSMLayoutSettings& Settings) : H(Host), S(Settings) {}
    TRSMEntryTexts(const TRSMEntryTexts&) = delete;
    TRSMEntryTexts& operator=(const TRSMEntryTexts&) = delete;

    // The automatic text of a line (top, bottom, info); setting one on a line of no height
    // gives it the default height. Raises ERSException for another position.
    TRSRastrumMViewDefaultText DefaultText(TRSMTextPos Position) const;
    void SetDefaultText(TRSMTextPos Position, TRSRastrumMViewDefaultText Value);
    // What an automatic text of Kind says for entry idx (empty for no entry, for what does
    // not apply, and for the kinds a file has no fact of).
    std::string Value(int32_t idx, TRSRastrumMViewDefaultText Kind);
    // Text as shown for entry idx: a token becomes its value, a dictionary reference the
    // entry's value (nothing when missing); an empty result the automatic text Default.
    std::string Expand(const std::string& Text, int32_t idx, TRSRastrumMViewDefaultText Default);
    // The line at Position as shown: its stored text expanded over the line's automatic text,
    // then (AskApp) what the application makes of it, expanded again.
    std::string Shown(int32_t idx, TRSMTextPos Position, bool AskApp);
    // Stores a typed text into a line whose automatic text is rsdtCustom (false otherwise).
    bool Store(int32_t idx, TRSMTextPos Position, const std::string& Text);
    // The hint of entry idx: its file or folder, where, dimensions, type, size and dates, one
    // "Word: value" line each (lines without a value left out); an entry without a file
    // repeats the cell's lines. Empty for no entry.
    std::string Hint(int32_t idx);
    // Stores Value as line Position of entry idx: a changed text gives an empty line its room
    // (height -13) and arranges the view again.
    void StoreLine(int32_t idx, TRSMTextPos Position, const std::string& Value);
    // The word of a column's caption for a line of Kind (the caption for kinds beyond the
    // enumeration).
    static TMsgLanguageWords CaptionWord(TRSRastrumMViewDefaultText Kind);

  private:
    IRSMEntryTextsHost& H;
    TRSMLayoutSettings& S;
};

} // namespace rs
