/*
 * Decides, at each call, whether a colour passes through unchanged or gives way to the style's
 * own. The predicates build on one another: the custom-style test needs the enabled test, which
 * asks the style manager before the control's services. GetThemedColor uses them as gates, so a
 * refused colour returns before the style is asked for a replacement. Apart from this, the two
 * hook routines share one counter that ties the engine's registration to their balanced calls.
 */
#include "rstheme.h"

#include "rssettings.h"

namespace rs {

TCustomStyleServices& GetControlStyleServices(const TStyledControl* Control) {
    return TStyleManager::StyleServicesFor(Control);
}

// The manager's global switch comes first, so while it is off the control's own services are not
// consulted.
bool IsControlStyleEnabled(const TStyledControl* Control) {
    return TStyleManager::Enabled() && GetControlStyleServices(Control).Enabled();
}

bool IsControlCustomStyleActive(const TStyledControl* Control) {
    return IsControlStyleEnabled(Control) && !GetControlStyleServices(Control).IsSystemStyle();
}

TColor GetThemedElementColor(int32_t Element, TElementColor Which, const TStyledControl* Control) {
    return GetControlStyleServices(Control).GetElementColor(Element, Which);
}

// The match is on the exact 32-bit value, so a colour one step away from clRSDefaultBlue already
// counts as the user's choice.
bool IsThemableColor(TColor Color) {
    switch (static_cast<uint32_t>(Color)) {
    case static_cast<uint32_t>(clRSDefaultBlue):
    case static_cast<uint32_t>(clRSDefaultLight):
    case static_cast<uint32_t>(clRSDefaultPale):
    case static_cast<uint32_t>(clNone):
    case static_cast<uint32_t>(clWindow):
    case static_cast<uint32_t>(clWindowFrame):
    case static_cast<uint32_t>(clWindowText):
    case static_cast<uint32_t>(clHighlight):
    case static_cast<uint32_t>(clHighlightText):
    case static_cast<uint32_t>(clBtnFace):
    case static_cast<uint32_t>(clBtnShadow):
    case static_cast<uint32_t>(clGrayText):
    case static_cast<uint32_t>(cl3DDkShadow):
    case static_cast<uint32_t>(cl3DLight):
        return true;
    default:
        return false;
    }
}

TColor GetThemedColor(const TStyledControl* Control, uint8_t Role, TColor Color, bool Allowed,
                      bool ForCustomStyle) {
    if (!Allowed || !IsControlStyleEnabled(Control) || !IsThemableColor(Color))
        return Color;
    // With EnableTheming off and ForCustomStyle set, a custom style still replaces the colour,
    // while the system style leaves it alone.
    if (!GetGlobalSettings()->EnableTheming() && !(ForCustomStyle && IsControlCustomStyleActive(Control)))
        return Color;

    const TCustomStyleServices& s = GetControlStyleServices(Control);
    using enum TStyleColor;
    using enum TElementColor;
    TColor result = Color;
    switch (Role) {
    // Only this role looks up Color itself; for the others Color serves just as gate and fallback.
    case 0:
        result = s.GetSystemColor(Color);
        break;
    case 1:
        result = s.GetStyleColor(scEdit);
        break;
    case 2:
        result = s.GetStyleColor(scEditDisabled);
        break;
    case 3:
        result = s.GetStyleColor(scGenericGradientBase);
        break;
    case 4:
    case 19:
        result = s.GetStyleColor(scBorder);
        break;
    case 5:
        result = s.GetElementColor(teListItem, ecFillColor);
        break;
    case 6:
        result = s.GetElementColor(tePanelFrame, ecFillColor);
        break;
    case 7:
        result = s.GetElementColor(teSelectedItem, ecFillColor);
        break;
    case 8:
    case 11:
        result = s.GetStyleColor(scPanelDisabled);
        break;
    case 9:
    case 10:
        result = s.GetElementColor(teListItem, ecBorderColor);
        break;
    case 12:
        result = s.GetElementColor(teListItem, ecTextColor);
        break;
    case 13:
        result = s.GetElementColor(teSelectedItem, ecTextColor);
        break;
    case 14:
    case 18:
        result = s.GetSystemColor(clGrayText);
        break;
    case 15:
        result = s.GetStyleColor(scToolBarGradientEnd);
        break;
    case 16:
        result = s.GetStyleColor(scToolBarGradientBase);
        break;
    case 17:
    case 21:
        result = s.GetSystemColor(clWindowText);
        break;
    case 20:
        result = s.GetStyleColor(scButtonNormal);
        break;
    case 22:
        result = s.GetStyleColor(scPanel);
        break;
    default:
        return Color;
    }
    // When Color was clNone too, the caller still receives clNone and must cope with it.
    return result == clNone ? Color : result;
}

TRastrumStyleHook::TRastrumStyleHook() {
    fOverridePaintNC = true;
    fOverrideEraseBkgnd = true;
}

namespace {
int32_t gHookCount = 0; // main thread only
}

// Calls must balance: after two registrations the first unregister lowers the count to 1 and keeps
// the hook, the second removes it.
void RegisterRastrumStyleHook() {
    if (gHookCount++ == 0)
        TStyleEngine::RegisterStyleHook(RastrumStyleHookClass,
                                        [] { return std::make_unique<TRastrumStyleHook>(); });
}

// The test for a positive count makes a surplus call harmless. At -1, the next registration would
// not see 0 and would skip the engine.
void UnregisterRastrumStyleHook() {
    if (gHookCount > 0 && --gHookCount == 0)
        TStyleEngine::UnRegisterStyleHook(RastrumStyleHookClass);
}

} // namespace rs
