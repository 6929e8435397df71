/*
 * Stores toolbar layout settings and tells live toolbars when one of them changes. Each setter
 * here compares first, stores second and notifies last, so a toolbar that reads the settings
 * during the rebuild finds the new value.
 */
#include "rstoolbarparams.h"

#include "rssettings.h"

namespace rs {

void TRSCustomToolbarParams::NotifyToolbars() {
    // Only an existing settings object can have registered toolbars.
    if (TRSRastrumGlobalSettings* settings = GlobalSettingsIfCreated())
        settings->UpdateToolbars(true);
}

void TRSCustomToolbarParams::SetImageHue(int32_t v) {
    // An equal value returns early, which spares every registered toolbar a full rebuild.
    if (v == fImageHue)
        return;
    fImageHue = v;
    NotifyToolbars();
}

void TRSCustomToolbarParams::SetWideToolbar(bool v) {
    if (v == fWideToolbar)
        return;
    fWideToolbar = v;
    NotifyToolbars();
}

// The button field belongs to the base class, so it is assigned in the body; writing it directly
// sends no notification.
TRastrumViewToolbarParams::TRastrumViewToolbarParams(TRastrumViewButtons Buttons, TRSToolbarPosition Position,
                                                     TAlignment Alignment)
    : TRSCustomToolbarParams(Position, Alignment) {
    fRastrumViewButtons = Buttons;
}

void TRastrumViewToolbarParams::SetButtons(const TRastrumViewButtons& v) {
    if (v == fRastrumViewButtons)
        return;
    fRastrumViewButtons = v;
    NotifyToolbars();
}

TRSRichEditToolbarParams::TRSRichEditToolbarParams(TRSRichEditButtons Buttons, TRSToolbarPosition Position,
                                                   TAlignment Alignment)
    : TRSCustomToolbarParams(Position, Alignment) {
    fRichEditButtons = Buttons;
}

void TRSRichEditToolbarParams::SetButtons(const TRSRichEditButtons& v) {
    if (v == fRichEditButtons)
        return;
    fRichEditButtons = v;
    NotifyToolbars();
}

} // namespace rs
