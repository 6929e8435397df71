/*
 * Builds a small message window, paints it without waiting for the message loop, and hides it
 * later from a timer.
 */
#include "frmmsg.h"

#include "timers.h"

namespace rs {

TFrmMsg::TFrmMsg(TCustomForm* Owner) : TForm(Owner) {
    SetName("FrmMsg");
    SetCaption("");
    SetBounds(0, 0, 315, 109);
    Msg1 = new TLabel(this);
    Msg1->SetName("Msg1");
    Msg1->SetParent(this);
    Msg1->SetAlignment(TTextAlign::taCenter);
    Msg1->SetWordWrap(true);
    Msg1->SetAlign(TAlign::alClient);
    if (Owner)
        SetBounds(Owner->Left() + (Owner->Width() - 315) / 2, Owner->Top() + (Owner->Height() - 109) / 2, 315,
                  109);
}

void TFrmMsg::ShowAtOnce() {
    Show();
    Repaint();
    Msg1->Repaint();
}

void TFrmMsg::FreeAfter(int32_t PauseMs) {
    if (PauseMs <= 0) {
        Hide();
        return;
    }
    if (!fTimer) {
        fTimer = new TTimer(this);
        // The handler switches the timer off on its first tick, so it fires once for each
        // FreeAfter call; later calls reuse the same timer.
        fTimer->OnTimer = [this](TObject*) {
            fTimer->SetEnabled(false);
            Hide();
        };
    }
    fTimer->SetInterval(PauseMs);
    fTimer->SetEnabled(true);
}

} // namespace rs
