#pragma once
// Visual styles: the style services that controls ask for their colours, the style
// manager that knows the registered styles and the active one, and the style-hook
// registry through which a control class asks to paint its own frame and background.
//
// A style is a named table of colours: the style's version of each system colour, the
// named style colours (sc*) and the border, fill and text colours of a few themed
// elements. The built-in "Windows" style is the system style: it answers from the
// system-colour table (syscolors.h), so whatever theme the table follows, the system
// style follows. Custom styles are registered by the program (or built from the Qt
// application palette) and activated by name.
//
// Main thread only, like every other GUI object; nothing here is locked.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "tset.h"

namespace rs {

// Named colours of a style (the subset the components use).
enum class TStyleColor : uint8_t {
    scBorder,
    scButtonDisabled,
    scButtonFocused,
    scButtonHot,
    scButtonNormal,
    scButtonPressed,
    scEdit,
    scEditDisabled,
    scGenericBackground,
    scGenericGradientBase,
    scGenericGradientEnd,
    scPanel,
    scPanelDisabled,
    scToolBarGradientBase,
    scToolBarGradientEnd,
    scWindow,
};
constexpr int32_t StyleColorCount = 16;

// Which colour of a themed element.
enum class TElementColor : uint8_t { ecBorderColor, ecFillColor, ecTextColor };

// Themed elements that the components ask colours of, by their element-details ordinals.
// 18: an item of a list or grid (fill = text background, text = its text colour, border
// = its frame); 19: a selected item (fill = selection background, text = selected
// text); 24: a panel or group frame (fill = face, border = frame, text = caption).
constexpr int32_t teListItem = 18;
constexpr int32_t teSelectedItem = 19;
constexpr int32_t tePanelFrame = 24;

// Parts of a control that follow the style (the class library's StyleElements).
enum class TStyleElement : uint8_t { seFont, seClient, seBorder };
using TStyleElements = TSet<TStyleElement, 3>;
inline TStyleElements AllStyleElements() {
    return TStyleElements{TStyleElement::seFont, TStyleElement::seClient, TStyleElement::seBorder};
}

// What the style services need to know of a control: the style it names (empty: the
// active style) and the parts of it that follow a style (empty: none; the control then
// uses the system style). Control classes implement it.
class TStyledControl {
  public:
    virtual ~TStyledControl() = default;
    virtual std::string StyleName() const { return {}; }
    virtual TStyleElements StyleElements() const { return AllStyleElements(); }
};

// The colours of one style. Answers clNone for a colour the style does not define.
class TCustomStyleServices {
  public:
    virtual ~TCustomStyleServices() = default;
    virtual std::string Name() const = 0;
    // False for a style that must not be used (the class library's disabled styles).
    virtual bool Enabled() const = 0;
    // True only for the built-in system style.
    virtual bool IsSystemStyle() const = 0;
    // The style's version of a system colour (cl* with the $FF0000xx form); any other
    // colour is returned unchanged.
    virtual TColor GetSystemColor(TColor Color) const = 0;
    virtual TColor GetStyleColor(TStyleColor Color) const = 0;
    virtual TColor GetElementColor(int32_t Element, TElementColor Which) const = 0;
};

// A style given as tables. Unset entries answer clNone (system colours: the value of the
// system style, so a partial style still has every system colour).
class TCustomStyle : public TCustomStyleServices {
  public:
    explicit TCustomStyle(std::string Name);

    std::string Name() const override { return fName; }
    bool Enabled() const override { return fEnabled; }
    void SetEnabled(bool Value) { fEnabled = Value; }
    bool IsSystemStyle() const override { return false; }
    TColor GetSystemColor(TColor Color) const override;
    TColor GetStyleColor(TStyleColor Color) const override;
    TColor GetElementColor(int32_t Element, TElementColor Which) const override;

    // Colours are stored as given; a system colour stored as a value is resolved
    // through the system style when asked.
    void SetSystemColor(TColor SysColor, TColor Value);
    void SetStyleColor(TStyleColor Color, TColor Value);
    void SetElementColor(int32_t Element, TElementColor Which, TColor Value);

    // A style that takes its colours from the Qt application palette (creating the
    // application when needed): system colours from the palette roles, style colours
    // and element colours from the matching roles.
    static std::unique_ptr<TCustomStyle> FromApplicationPalette(const std::string& Name);

  private:
    std::string fName;
    bool fEnabled = true;
    std::map<int32_t, TColor> fSystem;  // by system-colour index
    std::map<int32_t, TColor> fStyle;   // by TStyleColor ordinal
    std::map<int32_t, TColor> fElement; // by Element * 4 + Which
};

// The registry of styles and the active one. The system style is always registered
// under SystemStyleName and is active until another style is chosen.
class TStyleManager {
  public:
    static constexpr const char* SystemStyleName = "Windows";

    // False switches every style off: controls then paint with their own colours and
    // style services report themselves disabled.
    static bool Enabled();
    static void SetEnabled(bool Value);

    static TCustomStyleServices& SystemStyle();
    static TCustomStyleServices& ActiveStyle();
    static bool IsCustomStyleActive() { return !ActiveStyle().IsSystemStyle(); }

    // Adds a style (replacing one of the same name, ASCII case ignored; the system style
    // cannot be replaced: false). The manager owns it.
    static bool RegisterStyle(std::unique_ptr<TCustomStyleServices> Style);
    // Removes a style; the active style falls back to the system style when it was it.
    static void UnregisterStyle(const std::string& Name);
    // The style of that name, or nullptr.
    static TCustomStyleServices* Style(const std::string& Name);
    static std::vector<std::string> StyleNames();
    // Activates a registered, enabled style; false (and no change) otherwise.
    static bool SetStyle(const std::string& Name);
    // The style services of a control: the system style when the control has no style
    // elements; the style the control names when it exists and is enabled; else (and for
    // nullptr, no particular control) the active style.
    static TCustomStyleServices& StyleServicesFor(const TStyledControl* Control);
    // Back to the system style only, enabled (tests, shut-down).
    static void Reset();

    // Copies the active style's system colours into the Qt application palette, so that
    // the Qt dialogs and widgets follow the style (creating the application when needed).
    static void ApplyToApplicationPalette();
};

// Style hooks: a control class asks the style engine to let it paint its own non-client
// area or background while a style is active.
class TStyleHook {
  public:
    virtual ~TStyleHook() = default;
    bool OverridePaint() const { return fOverridePaint; }
    bool OverridePaintNC() const { return fOverridePaintNC; }
    bool OverrideEraseBkgnd() const { return fOverrideEraseBkgnd; }

  protected:
    bool fOverridePaint = false;
    bool fOverridePaintNC = false;
    bool fOverrideEraseBkgnd = false;
};

// The hook of scrolling controls (the base of the components' view hooks).
class TScrollingStyleHook : public TStyleHook {};

using TStyleHookFactory = std::function<std::unique_ptr<TStyleHook>()>;

class TStyleEngine {
  public:
    // Registers a hook factory for a control class name. Registering the same class
    // twice keeps one entry (the last factory).
    static void RegisterStyleHook(const std::string& ControlClass, TStyleHookFactory Factory);
    static void UnRegisterStyleHook(const std::string& ControlClass);
    static bool HasStyleHook(const std::string& ControlClass);
    // A new hook for the class, or nullptr when none is registered.
    static std::unique_ptr<TStyleHook> CreateStyleHook(const std::string& ControlClass);
};

class TBitmap;
// The application style's check-box indicator, checked or not, drawn into Dest (sized to the
// style's indicator size, 24-bit, filled with Background first).
void DrawStyleCheckBox(TBitmap& Dest, bool Checked, TColor Background);

} // namespace rs
