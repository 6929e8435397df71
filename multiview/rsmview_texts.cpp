// The thumbnail view: what the three text lines of a cell say (stored texts, automatic
// texts, tokens standing for file facts, dictionary values, the application's event).
#include <ctime>
#include <string_view>

#include "datetime.h"
#include "rsdefs.h"
#include "rsdictionary.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmsgwords.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rssettings.h"
#include "rsutils_text.h"
#include "shellfiles.h"
#include "sysutils.h"

namespace rs {

using enum TRSRastrumMViewDefaultText;

namespace {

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
constexpr std::string_view kImageDictPrefix = "$RSM_IMAGEDICT$";

// A and B joined by ", " (the separator only when both have text).
std::string JoinTexts(const std::string& A, const std::string& B) {
    if (A.empty() || B.empty())
        return A + B;
    return A + ", " + B;
}

} // namespace

TRSRastrumMViewDefaultText TextTokenKind(const std::string& Text) {
    if (Text.empty() || Text[0] != '$')
        return rsdtNone;
    const std::string upper = UpperCase(Text);
    for (const TTextToken& t : kTextTokens)
        if (upper == t.Token)
            return t.Kind;
    return rsdtNone;
}

std::string TextTokenOf(TRSRastrumMViewDefaultText Kind) {
    for (const TTextToken& t : kTextTokens)
        if (t.Kind == Kind)
            return t.Token;
    return {};
}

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
    const std::time_t t = static_cast<std::time_t>(DateTimeToUnix(Value, false));
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    char buf[128];
    const size_t n = std::strftime(buf, sizeof buf, WithTime ? "%x %X" : "%x", &tm);
    return std::string(buf, n);
}

void TRSCustomMView::SetDefaultText(TRSMTextPos Position, TRSRastrumMViewDefaultText Value) {
    const auto i = static_cast<size_t>(Position);
    if (i >= 3 || fParts->Layout->DefaultText[i] == Value)
        return;
    fParts->Layout->DefaultText[i] = Value;
    int32_t& height = i == 0   ? fParts->Layout->TopTextHeight
                      : i == 1 ? fParts->Layout->BottomTextHeight
                               : fParts->Layout->InfoTextHeight;
    if (Value != rsdtNone && height == 0)
        height = -13;
    UpdateEx(true, false);
}

TRSRastrumMViewDefaultText TRSCustomMView::DefaultTextOf(TRSMTextPos Position) const {
    const auto i = static_cast<size_t>(Position);
    if (i >= 3)
        throw ERSException(SMViewInvalidTextPos());
    return fParts->Layout->DefaultText[i];
}

std::string TRSCustomMView::GetImageFileType(int32_t idx) {
    const std::string name = GetImageFileName(idx);
    return name.empty() ? std::string() : FileTypeName(name);
}

std::string TRSCustomMView::DefaultTextValue(int32_t idx, TRSRastrumMViewDefaultText Kind) {
    TRSImageInfo* info = ImageInfo(idx);
    if (!info)
        return {};
    const bool folder = info->SourceType == TRSSourceType::rsstFolderIcon ||
                        info->SourceType == TRSSourceType::rsstDeviceIcon;
    const auto dimensions = [&]() -> std::string {
        const int32_t w = GetImageOriginalWidth(idx);
        if (w < 1)
            return {};
        return std::to_string(w) + " x " + std::to_string(GetImageOriginalHeight(idx));
    };
    const auto size = [&]() -> std::string {
        // A size never read is read once from the file, as the date getters do.
        if (info->FileSize == 0 && !info->Filename.empty() && !folder)
            ReadFileInfo(*info);
        const int64_t s = GetImageFileSize(idx);
        return folder || s <= 0 ? std::string() : FormatFileSize(s);
    };
    const std::string& file = info->Filename;
    switch (Kind) {
    case rsdtFilename:
        return DisplayFileName(file);
    case rsdtFilenameNoExt: {
        std::string name = DisplayFileName(file);
        const size_t dot = name.find_last_of('.');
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
        return folder ? std::string() : JoinTexts(dimensions(), size());
    case rsdtFileSize:
        return size();
    case rsdtFileCreateDate:
    case rsdtFileCreateDateTime:
        return LocaleDateText(GetImageCreateDate(idx), Kind == rsdtFileCreateDateTime);
    case rsdtFileCreateDateAndSize:
        return JoinTexts(LocaleDateText(GetImageCreateDate(idx), false), size());
    case rsdtFileEditDate:
    case rsdtFileEditDateTime:
        return LocaleDateText(GetImageEditDate(idx), Kind == rsdtFileEditDateTime);
    case rsdtFileEditDateAndSize:
        return JoinTexts(LocaleDateText(GetImageEditDate(idx), false), size());
    case rsdtFileType:
        return GetImageFileType(idx);
    case rsdtFileExt: {
        const std::string name = DisplayFileName(file);
        const size_t dot = name.find_last_of('.');
        return dot == std::string::npos ? std::string() : UpperCase(name.substr(dot + 1));
    }
    default:
        return {};
    }
}

std::string TRSCustomMView::GetDisplayText(const std::string& ws, int32_t idx,
                                           TRSRastrumMViewDefaultText DefaultText) {
    std::string result = ws;
    if (const TRSRastrumMViewDefaultText kind = TextTokenKind(result); kind != rsdtNone) {
        result = DefaultTextValue(idx, kind);
    } else if (UpperCase(result.substr(0, kImageDictPrefix.size())) == kImageDictPrefix) {
        std::string key = result.substr(kImageDictPrefix.size());
        if (!key.empty() && key.front() == '"')
            key.erase(0, 1);
        if (!key.empty() && key.back() == '"')
            key.pop_back();
        result.clear();
        try {
            if (TRSImageInfo* info = ImageInfo(idx); info && info->userDict)
                result = info->userDict->GetString(key, true);
        } catch (...) {
            // A missing key or a value that is no text shows nothing.
            result.clear();
        }
    }
    if (result.empty() && DefaultText != rsdtNone)
        result = DefaultTextValue(idx, DefaultText);
    return result;
}

std::string TRSCustomMView::GetDisplayText(int32_t idx, TRSMTextPos Position, bool CallOnGetText,
                                           bool FieldRenaming) {
    (void)FieldRenaming;
    const TRSRastrumMViewDefaultText d = DefaultTextOf(Position);
    const std::string stored = Position == TRSMTextPos::rsmtpTop      ? GetImageTopText(idx)
                               : Position == TRSMTextPos::rsmtpBottom ? GetImageBottomText(idx)
                                                                      : GetImageInfoText(idx);
    std::string result = GetDisplayText(stored, idx, d);
    if (CallOnGetText && OnGetText) {
        DoGetText(idx, result, Position);
        result = GetDisplayText(result, idx, rsdtNone);
    }
    return result;
}

bool TRSCustomMView::SetDisplayText(int32_t idx, TRSMTextPos Position, const std::string& NewText) {
    if (DefaultTextOf(Position) != rsdtCustom)
        return false;
    if (Position == TRSMTextPos::rsmtpTop)
        SetImageTopText(idx, NewText);
    else if (Position == TRSMTextPos::rsmtpBottom)
        SetImageBottomText(idx, NewText);
    else
        SetImageInfoText(idx, NewText);
    return true;
}

void TRSCustomMView::GetThumbnailHintText(int32_t idx, std::string& Hint) {
    Hint.clear();
    const TRSImageInfo* info = ImageInfo(idx);
    if (!info)
        return;
    const auto line = [&](TMsgLanguageWords Word, const std::string& Text) {
        if (Text.empty())
            return;
        if (!Hint.empty())
            Hint += "\r\n";
        Hint += GetMsgWord(Word) + ": " + Text;
    };
    const auto macro = [&](TMsgLanguageWords Word, const char* Token) {
        line(Word, GetDisplayText(Token, idx, rsdtNone));
    };
    if (info->Filename.empty()) {
        // Without a file the hint repeats the cell's own texts.
        for (const TRSMTextPos p : {TRSMTextPos::rsmtpTop, TRSMTextPos::rsmtpInfo, TRSMTextPos::rsmtpBottom})
            if (std::string t = GetDisplayText(idx, p, true); !t.empty()) {
                if (!Hint.empty())
                    Hint += "\r\n";
                Hint += t;
            }
        return;
    }
    if (info->SourceType == TRSSourceType::rsstFolderIcon) {
        std::string name = info->Filename;
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        line(TMsgLanguageWords::RSMSG_Folder, DisplayFileName(name));
    } else {
        line(TMsgLanguageWords::RSMSG_FILE, DisplayFileName(info->Filename));
        macro(TMsgLanguageWords::RSMSG_Folder, "$RSM_FILEPATH$");
        macro(TMsgLanguageWords::RSMSG_Dimensions, "$RSM_IMAGE_DIMENSIONS$");
        macro(TMsgLanguageWords::RSMSG_Type, "$RSM_FILETYPE$");
        macro(TMsgLanguageWords::RSMSG_SIZE, "$RSM_FILESIZE$");
    }
    macro(TMsgLanguageWords::RSMSG_DateCreated, "$RSM_FILECREATEDATE$");
    macro(TMsgLanguageWords::RSMSG_DateModified, "$RSM_FILEEDITDATE$");
}

void TRSCustomMView::SetShowThumbnailHint(bool Value) {
    if (Value == fParts->ShowThumbnailHint)
        return;
    fParts->ShowThumbnailHint = Value;
    // The hint stays as long as the program's hint setting says (the window system's own
    // time is short for a hint of seven lines).
    SetHintHideTimeout(Value ? GetGlobalSettings()->CustomHintTimeout() : -1);
    if (!Value)
        SetHint("");
}

void TRSCustomMView::DoGetText(int32_t Index, std::string& Text, TRSMTextPos Position) {
    if (OnGetText)
        OnGetText(this, Index, Position, Text);
}

} // namespace rs
