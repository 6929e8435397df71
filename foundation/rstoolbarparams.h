#pragma once
// Layouts of the components' toolbars: which button groups a toolbar shows, where a
// hover toolbar sits and how its buttons align. The global settings own one object per
// image-view mode and one for rich edits; toolbars read them when they rebuild.
#include <cstdint>

#include "rssettings_types.h"
#include "sysutils.h"

namespace rs {

// Settings of one kind of toolbar. Changing the hue, the wide flag or the buttons asks
// every registered toolbar for a full rebuild (TRSRastrumGlobalSettings::UpdateToolbars).
class TRSCustomToolbarParams : public TObject {
  public:
    TRSCustomToolbarParams() = default;

    // Hue shift of the button pictures (0: as they are; see the image-list filling).
    int32_t ImageHue() const { return fImageHue; }
    void SetImageHue(int32_t v);
    // Shows some groups as rows of buttons instead of one drop-down.
    bool WideToolbar() const { return fWideToolbar; }
    void SetWideToolbar(bool v);
    TRSToolbarPosition Position() const { return fPosition; }
    void SetPosition(TRSToolbarPosition v) { fPosition = v; }
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment v) { fAlignment = v; }

  protected:
    TRSCustomToolbarParams(TRSToolbarPosition Position, TAlignment Alignment)
        : fPosition(Position), fAlignment(Alignment) {}
    // Asks the registered toolbars for a full rebuild.
    static void NotifyToolbars();

    int32_t fImageHue = 0;
    TRSToolbarPosition fPosition = TRSToolbarPosition::rspAbove;
    TAlignment fAlignment = TAlignment::taCenter;
    bool fWideToolbar = false;
    TRastrumViewButtons fRastrumViewButtons;
    TRSRichEditButtons fRichEditButtons;
};

// Layout of an image view's toolbar for one view mode.
class TRastrumViewToolbarParams : public TRSCustomToolbarParams {
  public:
    TRastrumViewToolbarParams() = default;
    TRastrumViewToolbarParams(TRastrumViewButtons Buttons, TRSToolbarPosition Position, TAlignment Alignment);

    const TRastrumViewButtons& Buttons() const { return fRastrumViewButtons; }
    void SetButtons(const TRastrumViewButtons& v);
};

// Layout of a rich edit's toolbar.
class TRSRichEditToolbarParams : public TRSCustomToolbarParams {
  public:
    TRSRichEditToolbarParams() = default;
    TRSRichEditToolbarParams(TRSRichEditButtons Buttons, TRSToolbarPosition Position, TAlignment Alignment);

    const TRSRichEditButtons& Buttons() const { return fRichEditButtons; }
    void SetButtons(const TRSRichEditButtons& v);
};

} // namespace rs
