#pragma once
// The image view's side of its text-edit session (rstexteditsession.h): what a layer's
// in-place edit opens with, writes back and grows by. The one-line box is in
// rastrumview_texteditor.cpp, the rich box of formatted text in rastrumview_richeditor.cpp.
#include <cstdint>
#include <memory>
#include <string>

#include "graphics_types.h"
#include "rstexteditsession.h"
#include "rsviewtextediting.h"

namespace rs {

class TRastrumView;
class TRSLayer;

class TRSViewTextEditing::TEditHost final : public IRSTextEditHost {
  public:
    explicit TEditHost(TRSViewTextEditing& Editing) : fEditing(Editing) {}

    // Opens the session of the layer being edited (the view's fEditingLayer): the one-line
    // box, or the rich box when the layer's text is formatted.
    void OpenPlain(TRSLayer& Layer);
    void OpenRich(TRSLayer& Layer);
    // Where the running box lies (client coordinates).
    TRect PlainBounds(TRSLayer& Layer);
    TRect RichBounds(TRSLayer& Layer);

    TWinControl* TextEditParent() override;
    void TextEditKeyDown(TWinControl& Box, TVirtualKey& Key, const TShiftState& Shift) override;
    TRSTextEditKey TextEditKey(TVirtualKey Key, const TShiftState& Shift) override;
    bool TextEditCommit(const std::string& Text) override;
    void TextEditChanged() override;
    void TextEditOpened(TEdit& Box) override;
    void TextEditClosed(TEdit& Box, bool Committed) override;
    std::unique_ptr<TRichEditBox> TextEditMakeRichBox() override;
    void TextEditRichOpened(TRichEditBox& Box) override;
    void TextEditRichClosed(TRichEditBox& Box, bool Committed) override;

  private:
    TRastrumView& View() { return fEditing.View(); }
    // The layer being edited, nullptr when it has gone.
    TRSLayer* Edited();
    // Typing grew an auto-sized layer: it takes its size from before the edit back, so that
    // an undo entry holds the layer as it was and a cancelled edit leaves it unchanged.
    void RestoreSize(TRSLayer& Layer);
    bool CommitRich(TRSLayer& Layer);
    void RichChanged(TRSLayer& Layer);
    void Opened(TWinControl& Box);
    void Closed(TWinControl& Box, bool Committed);

    TRSViewTextEditing& fEditing;
    // The edited layer's size when the session opened, and the rich box's content then.
    bool fRich = false;
    int32_t fStartWidth = 0, fStartHeight = 0;
    std::string fStartRTF;
};

} // namespace rs
