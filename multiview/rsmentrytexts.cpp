/*
 * Turns an entry's stored text, or the kind of text chosen for a position, into the string shown
 * in its cell or hint. Shown takes the stored text through Expand, which resolves a token or an
 * image dictionary key and falls back to the position's default kind; Value then builds each kind
 * from what the host H reports. Hint assembles its lines through the same path. The default kinds
 * and text heights live in the shared layout settings S, so the setters that change them also ask
 * the host for a new layout.
 */
#include "rsmentrytexts.h"

#include <ctime>
#include <string_view>

#include "rsdefs.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmsgwords.h"
#include "rsmsortkeys.h"
#include "rsmultibitmap.h"
#include "rsutils_text.h"
#include "sysutils.h"

namespace rs {

using enum TRSRastrumMViewDefaultText;

namespace {

// Token must be written in upper case, because TextTokenKind compares it with the upper-cased
// text.
struct TTextToken {
    const char* Token;
    TRSRastrumMViewDefaultText Kind;
};
// In the order they are tried.
constexpr TTextToken kTextTokens[] = {
    {"$RSM_FILENAME$", rsdtFilename},
    {"$RSM_FILENAMENOEXT$", rsdtFilenameNoExt},
    {"$RSM_FILEPATH$", rsdtFilePath},
    {"$RSM_IMAGE_DIMENSIONS$", rsdtImageDimensions},
    {"$RSM_IMAGE_DIM_AND_SIZE$", rsdtImageDimAndSize},
    {"$RSM_FILESIZE$", rsdtFileSize},
    {"$RSM_FILECREATEDATE$", rsdtFileCreateDate},
    {"$RSM_FILECREATEDATETIME$", rsdtFileCreateDateTime},
    {"$RSM_FILECREATEDATE_AND_SIZE$", rsdtFileCreateDateAndSize},
    {"$RSM_FILEEDITDATE$", rsdtFileEditDate},
    {"$RSM_FILEEDITDATETIME$", rsdtFileEditDateTime},
    {"$RSM_FILEEDITDATE_AND_SIZE$", rsdtFileEditDateAndSize},
    {"$RSM_FILETYPE$", rsdtFileType},
    {"$RSM_FILEEXT$", rsdtFileExt},
};
// Kept out of the table because a key follows it, so it is matched as a prefix and not as the
// whole text. It must stay upper case too.
constexpr std::string_view kImageDictPrefix = "$RSM_IMAGEDICT$";

// A and B joined by ", " (the separator only when both have text).
std::string JoinTexts(const std::string& A, const std::string& B) {
    if (A.empty() || B.empty())
        return A + B;
    return A + ", " + B;
}

} // namespace

// The whole text has to be one token, in any case: "$rsm_filesize$" gives rsdtFileSize, while
// "Size: $RSM_FILESIZE$" gives rsdtNone and is shown as it stands.
TRSRastrumMViewDefaultText TextTokenKind(const std::string& Text) {
    if (Text.empty() || Text[0] != '$')
        return rsdtNone;
    const std::string upper = UpperCase(Text);
    for (const TTextToken& t : kTextTokens)
        if (upper == t.Token)
            return t.Kind;
    return rsdtNone;
}

// The inverse of TextTokenKind; a kind that has no row in the table gives an empty string.
std::string TextTokenOf(TRSRastrumMViewDefaultText Kind) {
    for (const TTextToken& t : kTextTokens)
        if (t.Kind == Kind)
            return t.Token;
    return {};
}

// "/a/photo.jpg.lnk" becomes "photo.jpg". A path ending in a slash, or a file named just ".lnk",
// would leave nothing, so the full input is returned instead.
std::string DisplayFileName(const std::string& FileName) {
    const size_t slash = FileName.find_last_of('/');
    std::string name = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
    // Only the first ".lnk" counts, and only when it ends the name.
    const size_t lnk = UpperCase(name).find(".LNK");
    if (lnk != std::string::npos && lnk + 4 == name.size())
        name.resize(lnk);
    return name.empty() ? FileName : name;
}

std::string LocaleDateText(TDateTime Value, bool WithTime) {
    if (Value < 1)
        return {};
    // The false argument has Value read as local time; localtime_r converts back to local time, so
    // the clock time shown is the one stored.
    const std::time_t t = static_cast<std::time_t>(DateTimeToUnix(Value, false));
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    char buf[128];
    // strftime returns 0 when the text does not fit, which gives an empty string here.
    const size_t n = std::strftime(buf, sizeof buf, WithTime ? "%x %X" : "%x", &tm);
    return std::string(buf, n);
}

TRSRastrumMViewDefaultText TRSMEntryTexts::DefaultText(TRSMTextPos Position) const {
    const auto i = static_cast<size_t>(Position);
    // The array has three positions. Reading an invalid one raises, whereas SetDefaultText ignores
    // it.
    if (i >= 3)
        throw ERSException(SMViewInvalidTextPos());
    return S.DefaultText[i];
}

void TRSMEntryTexts::SetDefaultText(TRSMTextPos Position, TRSRastrumMViewDefaultText Value) {
    const auto i = static_cast<size_t>(Position);
    if (i >= 3 || S.DefaultText[i] == Value)
        return;
    S.DefaultText[i] = Value;
    int32_t& height = i == 0 ? S.TopTextHeight : i == 1 ? S.BottomTextHeight : S.InfoTextHeight;
    // A position with height 0 gets -13 once it has a kind to show; a height already set is kept,
    // and going back to rsdtNone does not reset it.
    if (Value != rsdtNone && height == 0)
        height = -13;
    H.TextsRelayout();
}

// Returns an empty string for a missing entry, an unknown value or a kind without a case here,
// which lets Expand and Hint treat empty as "nothing to show". The lambdas query the host only for
// the kinds that need them.
std::string TRSMEntryTexts::Value(int32_t idx, TRSRastrumMViewDefaultText Kind) {
    if (!H.TextsEntryExists(idx))
        return {};
    const TRSSourceType source = H.TextsSource(idx);
    const bool folder = source == TRSSourceType::rsstFolderIcon || source == TRSSourceType::rsstDeviceIcon;
    const std::string file = H.TextsFileName(idx);
    const auto dimensions = [&]() -> std::string {
        const int32_t w = H.TextsOriginalWidth(idx);
        if (w < 1)
            return {};
        return std::to_string(w) + " x " + std::to_string(H.TextsOriginalHeight(idx));
    };
    const auto size = [&]() -> std::string {
        // A size never read is read once from the file, as the date getters do.
        const int64_t s = H.TextsFileSize(idx, !file.empty() && !folder);
        return folder || s <= 0 ? std::string() : FormatFileSize(s);
    };
    switch (Kind) {
    case rsdtFilename:
        return DisplayFileName(file);
    case rsdtFilenameNoExt: {
        std::string name = DisplayFileName(file);
        const size_t dot = name.find_last_of('.');
        // A dot at position 0 is part of the name, so ".profile" stays whole, and "a.tar.gz" loses
        // only ".gz".
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
        return name;
    }
    case rsdtFilePath: {
        const size_t slash = file.find_last_of('/');
        return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    }
    case rsdtImageDimensions:
        return dimensions();
    case rsdtImageDimAndSize:
        // The size is already empty for folders and devices; this check also keeps their icon's
        // dimensions from showing.
        return folder ? std::string() : JoinTexts(dimensions(), size());
    case rsdtFileSize:
        return size();
    case rsdtFileCreateDate:
    case rsdtFileCreateDateTime:
        return LocaleDateText(H.TextsFileDate(idx, false), Kind == rsdtFileCreateDateTime);
    case rsdtFileCreateDateAndSize:
        return JoinTexts(LocaleDateText(H.TextsFileDate(idx, false), false), size());
    case rsdtFileEditDate:
    case rsdtFileEditDateTime:
        return LocaleDateText(H.TextsFileDate(idx, true), Kind == rsdtFileEditDateTime);
    case rsdtFileEditDateAndSize:
        return JoinTexts(LocaleDateText(H.TextsFileDate(idx, true), false), size());
    case rsdtFileType:
        return H.TextsFileType(idx);
    case rsdtFileExt: {
        const std::string name = DisplayFileName(file);
        const size_t dot = name.find_last_of('.');
        return dot == std::string::npos ? std::string() : UpperCase(name.substr(dot + 1));
    }
    default:
        return {};
    }
}

// Text that is neither a token nor a dictionary reference passes through unchanged. The result is
// not expanded again, so a file name that looks like a token stays literal within one call.
std::string TRSMEntryTexts::Expand(const std::string& Text, int32_t idx, TRSRastrumMViewDefaultText Default) {
    std::string result = Text;
    if (const TRSRastrumMViewDefaultText kind = TextTokenKind(result); kind != rsdtNone) {
        result = Value(idx, kind);
    } else if (UpperCase(result.substr(0, kImageDictPrefix.size())) == kImageDictPrefix) {
        // The quotes around the key are optional: $RSM_IMAGEDICT$"Title" and $RSM_IMAGEDICT$Title
        // both look up Title.
        std::string key = result.substr(kImageDictPrefix.size());
        if (!key.empty() && key.front() == '"')
            key.erase(0, 1);
        if (!key.empty() && key.back() == '"')
            key.pop_back();
        result.clear();
        try {
            if (H.TextsEntryExists(idx))
                result = H.TextsDictValue(idx, key);
        } catch (...) {
            // A missing key or a value that is no text shows nothing.
            result.clear();
        }
    }
    // Covers both an empty stored text and a token or key that resolved to nothing; rsdtNone turns
    // the fallback off.
    if (result.empty() && Default != rsdtNone)
        result = Value(idx, Default);
    return result;
}

std::string TRSMEntryTexts::Shown(int32_t idx, TRSMTextPos Position, bool AskApp) {
    std::string result = Expand(H.TextsStored(idx, Position), idx, DefaultText(Position));
    if (AskApp && H.TextsAppAsks()) {
        H.TextsAskApp(idx, result, Position);
        // The application may answer with a token, so its text is expanded once more. Passing
        // rsdtNone keeps a text it cleared empty instead of bringing the default back.
        result = Expand(result, idx, rsdtNone);
    }
    return result;
}

// Text is accepted only where the position's default kind is rsdtCustom; otherwise nothing is
// stored and false is returned. An invalid Position raises through DefaultText.
bool TRSMEntryTexts::Store(int32_t idx, TRSMTextPos Position, const std::string& Text) {
    if (DefaultText(Position) != rsdtCustom)
        return false;
    H.TextsStore(idx, Position, Text);
    return true;
}

std::string TRSMEntryTexts::Hint(int32_t idx) {
    std::string hint;
    if (!H.TextsEntryExists(idx))
        return hint;
    const auto add = [&hint](const std::string& Text) {
        if (!hint.empty())
            hint += "\r\n";
        hint += Text;
    };
    // Drops the whole line when its value is empty, so the hint never shows a caption with nothing
    // after it.
    const auto line = [&](TMsgLanguageWords Word, const std::string& Text) {
        if (!Text.empty())
            add(GetMsgWord(Word) + ": " + Text);
    };
    const auto macro = [&](TMsgLanguageWords Word, const char* Token) {
        line(Word, Expand(Token, idx, rsdtNone));
    };
    const std::string file = H.TextsFileName(idx);
    if (file.empty()) {
        // Without a file the hint repeats the cell's own texts.
        for (const TRSMTextPos p : {TRSMTextPos::rsmtpTop, TRSMTextPos::rsmtpInfo, TRSMTextPos::rsmtpBottom})
            if (std::string t = Shown(idx, p, true); !t.empty())
                add(t);
        return hint;
    }
    if (H.TextsSource(idx) == TRSSourceType::rsstFolderIcon) {
        std::string name = file;
        // Without this "/home/pics/" would be shown as the full path, since DisplayFileName finds
        // no name after the last slash; now it gives "pics". The size check keeps the root "/"
        // intact.
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        line(TMsgLanguageWords::RSMSG_Folder, DisplayFileName(name));
    } else {
        line(TMsgLanguageWords::RSMSG_FILE, DisplayFileName(file));
        macro(TMsgLanguageWords::RSMSG_Folder, "$RSM_FILEPATH$");
        macro(TMsgLanguageWords::RSMSG_Dimensions, "$RSM_IMAGE_DIMENSIONS$");
        macro(TMsgLanguageWords::RSMSG_Type, "$RSM_FILETYPE$");
        macro(TMsgLanguageWords::RSMSG_SIZE, "$RSM_FILESIZE$");
    }
    macro(TMsgLanguageWords::RSMSG_DateCreated, "$RSM_FILECREATEDATE$");
    macro(TMsgLanguageWords::RSMSG_DateModified, "$RSM_FILEEDITDATE$");
    return hint;
}

void TRSMEntryTexts::StoreLine(int32_t idx, TRSMTextPos Position, const std::string& Value) {
    std::string* text = H.TextsLine(idx, Position);
    // Leaving early on an unchanged text avoids a needless relayout; a null pointer means the host
    // has no such line.
    if (!text || *text == Value)
        return;
    *text = Value;
    int32_t& height = Position == TRSMTextPos::rsmtpTop    ? S.TopTextHeight
                      : Position == TRSMTextPos::rsmtpInfo ? S.InfoTextHeight
                                                           : S.BottomTextHeight;
    // The same rule as in SetDefaultText: the first non-empty text opens a position whose height
    // is 0, and clearing the text leaves the height alone.
    if (!Value.empty() && height == 0)
        height = -13;
    H.TextsRelayout();
}

// The table is indexed by the enumeration's value, so a kind added or moved there needs the same
// change here, or later kinds get the wrong caption.
TMsgLanguageWords TRSMEntryTexts::CaptionWord(TRSRastrumMViewDefaultText Kind) {
    using W = TMsgLanguageWords;
    // The caption word of each kind, in the order of the enumeration.
    static constexpr W kCaption[TRSRastrumMViewDefaultTextCount] = {
        W::RSMsg_Caption,      W::RSMsg_Filename,    W::RSMsg_Filename,     W::RSMSG_Folder,
        W::RSMSG_Dimensions,   W::RSMsg_Properties,  W::RSMSG_SIZE,         W::RSMSG_DateCreated,
        W::RSMSG_DateCreated,  W::RSMSG_DateCreated, W::RSMSG_DateModified, W::RSMSG_DateModified,
        W::RSMSG_DateModified, W::RSMSG_Type,        W::RSMSG_Type,         W::RSMSG_NAME,
        W::RSMSG_NAME,         W::RSMSG_NAME,        W::RSMSG_DESCRIPTION,  W::RSMSG_Type,
        W::RSMSG_POSITION,     W::RSMSG_SIZE,        W::RSMSG_POSITION,     W::RSMsg_Caption,
    };
    // The top bit is masked off before the lookup: 129 is treated as 1 and gives RSMsg_Filename. A
    // value still beyond the table gives the general caption word.
    const int k = static_cast<uint8_t>(Kind) & 127;
    return k < TRSRastrumMViewDefaultTextCount ? kCaption[k] : W::RSMsg_Caption;
}

} // namespace rs
