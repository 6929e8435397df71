// The thumbnail view: what its text lines part (rsmentrytexts.h) asks of it, the entries'
// facts and stored lines and the application's event, and the forwards to the part.
#include <ctime>
#include <string_view>

#include "datetime.h"
#include "rsdefs.h"
#include "rsdictionary.h"
#include "rsmaccess.h"
#include "rsmentrytexts.h"
#include "rsmessages.h"
#include "rsmhints.h"
#include "rsmlayoutsettings.h"
#include "rsmsgwords.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rssettings.h"
#include "rsutils_text.h"
#include "shellfiles.h"
#include "sysutils.h"

namespace rs {

// Connects the thumbnail view with its texts part in both directions. The view's public text
// methods hand their calls to fParts->Texts, and the part gets an entry's facts, its stored lines
// and the application's event back through this host, which holds a reference to the view and no
// data of its own. File types come from the access part instead, and the switch for hints goes to
// the hints part.
class TRSCustomMView::TTextsHost final : public IRSMEntryTextsHost {
  public:
    explicit TTextsHost(TRSCustomMView& View) : V(View) {}
    // TextsFileName and TextsSource use the entry without testing it, so an index has to pass this
    // test before either is called.
    bool TextsEntryExists(int32_t idx) override { return V.ImageInfo(idx) != nullptr; }
    std::string TextsFileName(int32_t idx) override { return V.ImageInfo(idx)->Filename; }
    TRSSourceType TextsSource(int32_t idx) override { return V.ImageInfo(idx)->SourceType; }
    int32_t TextsOriginalWidth(int32_t idx) override { return V.GetImageOriginalWidth(idx); }
    int32_t TextsOriginalHeight(int32_t idx) override { return V.GetImageOriginalHeight(idx); }
    int64_t TextsFileSize(int32_t idx, bool ReadIfUnknown) override {
        // A size of 0 counts as not read yet, and the file is asked only when the caller allows
        // it. A file that is really empty is therefore asked again on each such call.
        if (TRSImageInfo* info = V.ImageInfo(idx); info && ReadIfUnknown && info->FileSize == 0)
            V.ReadFileInfo(*info);
        return V.GetImageFileSize(idx);
    }
    TDateTime TextsFileDate(int32_t idx, bool Edit) override {
        return Edit ? V.GetImageEditDate(idx) : V.GetImageCreateDate(idx);
    }
    std::string TextsFileType(int32_t idx) override { return V.GetImageFileType(idx); }
    std::string TextsDictValue(int32_t idx, const std::string& Key) override {
        const TRSImageInfo* info = V.ImageInfo(idx);
        return info && info->userDict ? info->userDict->GetString(Key, true) : std::string();
    }
    std::string TextsStored(int32_t idx, TRSMTextPos Position) override {
        // Whatever is neither top nor bottom is taken as the info line. TextsStore splits the
        // positions the same way, so the two have to change together.
        return Position == TRSMTextPos::rsmtpTop      ? V.GetImageTopText(idx)
               : Position == TRSMTextPos::rsmtpBottom ? V.GetImageBottomText(idx)
                                                      : V.GetImageInfoText(idx);
    }
    void TextsStore(int32_t idx, TRSMTextPos Position, const std::string& Text) override {
        if (Position == TRSMTextPos::rsmtpTop)
            V.SetImageTopText(idx, Text);
        else if (Position == TRSMTextPos::rsmtpBottom)
            V.SetImageBottomText(idx, Text);
        else
            V.SetImageInfoText(idx, Text);
    }
    bool TextsAppAsks() override { return static_cast<bool>(V.OnGetText); }
    void TextsAskApp(int32_t idx, std::string& Text, TRSMTextPos Position) override {
        V.DoGetText(idx, Text, Position);
    }
    void TextsRelayout() override { V.UpdateEx(true, false); }
    // Gives the entry's own string, so a write through the pointer changes the line without the
    // setters TextsStore uses. The pointer is good only as long as the entry lives.
    std::string* TextsLine(int32_t idx, TRSMTextPos Position) override {
        TRSImageInfo* info = V.ImageInfo(idx);
        if (!info)
            return nullptr;
        return Position == TRSMTextPos::rsmtpTop    ? &info->TopText
               : Position == TRSMTextPos::rsmtpInfo ? &info->InfoText
                                                    : &info->BottomText;
    }

  private:
    TRSCustomMView& V;
};

// TTextsHost is defined in this source alone, so other sources get it through this factory as the
// plain interface. The host keeps a reference, so the view has to outlive it.
std::unique_ptr<IRSMEntryTextsHost> TRSCustomMView::NewTextsHost(TRSCustomMView& View) {
    return std::make_unique<TTextsHost>(View);
}

void TRSCustomMView::SetDefaultText(TRSMTextPos Position, TRSRastrumMViewDefaultText Value) {
    fParts->Texts->SetDefaultText(Position, Value);
}

TRSRastrumMViewDefaultText TRSCustomMView::DefaultTextOf(TRSMTextPos Position) const {
    return fParts->Texts->DefaultText(Position);
}

std::string TRSCustomMView::GetImageFileType(int32_t idx) {
    return fParts->Access->FileType(idx);
}

std::string TRSCustomMView::DefaultTextValue(int32_t idx, TRSRastrumMViewDefaultText Kind) {
    return fParts->Texts->Value(idx, Kind);
}

std::string TRSCustomMView::GetDisplayText(const std::string& ws, int32_t idx,
                                           TRSRastrumMViewDefaultText DefaultText) {
    return fParts->Texts->Expand(ws, idx, DefaultText);
}

// The text is the same whether or not a field is being renamed.
std::string TRSCustomMView::GetDisplayText(int32_t idx, TRSMTextPos Position, bool CallOnGetText, bool) {
    return fParts->Texts->Shown(idx, Position, CallOnGetText);
}

bool TRSCustomMView::SetDisplayText(int32_t idx, TRSMTextPos Position, const std::string& NewText) {
    return fParts->Texts->Store(idx, Position, NewText);
}

void TRSCustomMView::GetThumbnailHintText(int32_t idx, std::string& Hint) {
    Hint = fParts->Texts->Hint(idx);
}

void TRSCustomMView::SetShowThumbnailHint(bool Value) {
    fParts->Hints->SetShown(Value);
}

// The handler edits Text in place; with none assigned, Text stays as the caller passed it. The
// event takes Position before Text, the reverse of this method.
void TRSCustomMView::DoGetText(int32_t Index, std::string& Text, TRSMTextPos Position) {
    if (OnGetText)
        OnGetText(this, Index, Position, Text);
}

} // namespace rs
