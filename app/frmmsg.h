#pragma once
// The busy window of the long edit commands: a small captionless dialog with one centred
// message, shown without waiting and taken down after a pause (a timer, never a wait).
#include <cstdint>
#include <string>

#include "forms.h"
#include "stdctrls.h"

namespace rs {

class TTimer;

class TFrmMsg : public TForm {
  public:
    explicit TFrmMsg(TCustomForm* Owner);
    // Shows the window centred on its owner and paints the message at once.
    void ShowAtOnce();
    // Hides the window after PauseMs (at once for 0 or less).
    void FreeAfter(int32_t PauseMs);

    TLabel* Msg1 = nullptr;

  private:
    TTimer* fTimer = nullptr;
};

} // namespace rs
