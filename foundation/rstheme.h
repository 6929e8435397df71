#pragma once
// Theme colours: the one place that decides whether a component paints a colour of its
// own or the active style's version of it, and the style hook of the base view control.
//
// Main thread only (the style services are GUI state). Nothing is cached: every call asks
// the style manager anew, so a style change shows at the next paint.
#include <cstdint>
#include <memory>

#include "graphics_types.h"
#include "theme.h"

namespace rs {

// The three built-in light default colours of the components that styles may replace.
constexpr TColor clRSDefaultBlue = ToColor(0xCEA27D);
constexpr TColor clRSDefaultLight = ToColor(0xFCE9DA);
constexpr TColor clRSDefaultPale = ToColor(0xFFF3E5);

// The style services of a control (nullptr: no particular control, so the active style).
TCustomStyleServices& GetControlStyleServices(const TStyledControl* Control);
// True when those services are enabled.
bool IsControlStyleEnabled(const TStyledControl* Control);
// True when they are enabled and are a custom (non-system) style.
bool IsControlCustomStyleActive(const TStyledControl* Control);
// Colour Which of the themed element (teListItem, teSelectedItem, tePanelFrame) of the
// control's style; clNone when the style has none.
TColor GetThemedElementColor(int32_t Element, TElementColor Which, const TStyledControl* Control);

// True for the colours a style may replace: the three defaults above, clNone and the
// system colours clWindow, clWindowFrame, clWindowText, clHighlight, clHighlightText,
// clBtnFace, clBtnShadow, clGrayText, cl3DDkShadow and cl3DLight. Any other colour is the
// user's choice.
bool IsThemableColor(TColor Color);

// The colour a control paints for Role (0..22):
//   0 the style's version of Color (a system colour); 1 scEdit; 2 scEditDisabled;
//   3 scGenericGradientBase; 4, 19 scBorder; 5 fill of teListItem; 6 fill of
//   tePanelFrame; 7 fill of teSelectedItem; 8, 11 scPanelDisabled; 9, 10 border of
//   teListItem; 12 text of teListItem; 13 text of teSelectedItem; 14, 18 the style's
//   clGrayText; 15 scToolBarGradientEnd; 16 scToolBarGradientBase; 17, 21 the style's
//   clWindowText; 20 scButtonNormal; 22 scPanel; above 22 Color unchanged.
// Color is replaced only when Allowed (the caller's StyleElements bit for what it paints),
// the control's style services are enabled, either the settings' EnableTheming is on or
// ForCustomStyle is set and a custom style is active, and Color is themable. A style that
// answers clNone gives Color back.
TColor GetThemedColor(const TStyledControl* Control, uint8_t Role, TColor Color, bool Allowed,
                      bool ForCustomStyle);

// The style hook of the base view control: it paints its own non-client area and
// background under a style.
class TRastrumStyleHook : public TScrollingStyleHook {
  public:
    TRastrumStyleHook();
};

// Class name under which the hook is registered with the style engine.
constexpr const char* RastrumStyleHookClass = "TRSView";

// Registers TRastrumStyleHook for RastrumStyleHookClass with the style engine; counted,
// so only the first call registers and the matching last unregister call removes it.
void RegisterRastrumStyleHook();
void UnregisterRastrumStyleHook();

} // namespace rs
