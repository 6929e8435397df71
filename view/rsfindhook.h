#pragma once
// A find window for the tools of a view that search content of their own (the PDF viewer):
// the text and options the person sets, and OnFind for each press of its find button while
// the window stays open. The view tools' library fills the factory when it starts with its
// find window (the one the rich-text editor shows); without it no window is made.
#include <functional>
#include <memory>
#include <string>

namespace rs {

class TRSViewFindDialog {
  public:
    virtual ~TRSViewFindDialog() = default;
    std::string FindText;
    bool MatchCase = false, WholeWord = false, Down = true;
    // Each press of the find button, with the fields above as the window shows them.
    std::function<void()> OnFind;
    // Shows the window with FindText and the options until the person closes it (the
    // searches run from OnFind meanwhile); called while it is shown, it only takes FindText.
    virtual void Show() = 0;
};

using TRSViewFindDialogFactory = std::function<std::unique_ptr<TRSViewFindDialog>()>;

// Main thread, at start; an empty factory removes it.
void SetViewFindDialogFactory(TRSViewFindDialogFactory Factory);
// A new find window, or null without a factory.
std::unique_ptr<TRSViewFindDialog> CreateViewFindDialog();

} // namespace rs
