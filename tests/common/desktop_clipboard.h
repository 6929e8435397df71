#pragma once
#include <memory>
#include <utility>

#include "clipboard.h"

namespace rs::test {

// The desktop's clipboard (the one the edit boxes cut to and paste from) as the process's
// clipboard while it lives, emptied first.
class TDesktopClipboard {
  public:
    TDesktopClipboard() : fPrevious(SetClipboard(CreateQtClipboard())) { Empty(); }
    ~TDesktopClipboard() {
        Empty();
        SetClipboard(std::move(fPrevious));
    }
    static void Empty() {
        if (Clipboard().Open()) {
            Clipboard().Clear();
            Clipboard().Close();
        }
    }

  private:
    std::unique_ptr<TClipboard> fPrevious;
};

} // namespace rs::test
