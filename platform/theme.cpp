/*
 * Supplies colours by style: a built-in system style that hands out symbolic system colours, and
 * registered styles that hold their own colour tables. One process-wide state owns the registered
 * styles, remembers which one is active and keeps the hook factories. A control's colours are
 * found by StyleServicesFor, which weighs the control's own settings against the active style.
 * Colours also travel to and from Qt: FromApplicationPalette builds a style out of the application
 * palette, and ApplyToApplicationPalette writes the active style back into it. Selecting a style
 * does not touch the palette, so a caller that wants both calls SetStyle first and then
 * ApplyToApplicationPalette.
 */
#include "theme.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cctype>

#include "graphics.h"
#include "qt_p.h"
#include "qtapp.h"
#include "syscolors.h"

namespace rs {

namespace {

// A top byte of 0xFF marks a symbolic system colour: 0xFF000005 is one, with index 5, while
// 0x00FF0000 is a plain colour value.
bool IsSysColor(TColor c) {
    return (static_cast<uint32_t>(c) & 0xFF000000u) == 0xFF000000u;
}
int32_t SysIndex(TColor c) {
    return static_cast<int32_t>(static_cast<uint32_t>(c) & 0xFFu);
}

// The length test comes first because std::equal takes its count from a alone and would run past a
// shorter b. The lambda takes unsigned char since std::tolower is undefined for negative values,
// which a plain char above 127 could give.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The system style: system colours stay symbolic, so they follow the system-colour
// table at the moment they are drawn.
class TSystemStyle final : public TCustomStyleServices {
  public:
    std::string Name() const override { return TStyleManager::SystemStyleName; }
    bool Enabled() const override { return TStyleManager::Enabled(); }
    bool IsSystemStyle() const override { return true; }
    TColor GetSystemColor(TColor Color) const override { return Color; }
    TColor GetStyleColor(TStyleColor Color) const override {
        using enum TStyleColor;
        switch (Color) {
        case scBorder:
            return clWindowFrame;
        case scEdit:
        case scWindow:
            return clWindow;
        case scButtonHot:
        case scButtonPressed:
        case scButtonFocused:
        case scButtonNormal:
        case scButtonDisabled:
        case scEditDisabled:
        case scGenericBackground:
        case scGenericGradientBase:
        case scPanel:
        case scPanelDisabled:
        case scToolBarGradientBase:
            return clBtnFace;
        case scGenericGradientEnd:
        case scToolBarGradientEnd:
            return clBtnHighlight;
        }
        // Reached only for a value outside the listed enumerators; every case above returns.
        return clNone;
    }
    TColor GetElementColor(int32_t Element, TElementColor Which) const override {
        using enum TElementColor;
        switch (Element) {
        case teListItem:
            return Which == ecFillColor ? clWindow : Which == ecTextColor ? clWindowText : clWindowFrame;
        // Fill and border share clHighlight, so a selected item shows no separate frame colour.
        case teSelectedItem:
            return Which == ecTextColor ? clHighlightText : clHighlight;
        case tePanelFrame:
            return Which == ecFillColor ? clBtnFace : Which == ecTextColor ? clBtnText : clBtnShadow;
        default:
            return clNone;
        }
    }
};

struct ManagerState {
    bool enabled = true;
    TSystemStyle system;
    std::vector<std::unique_ptr<TCustomStyleServices>> styles;
    // Points into styles without owning. Whatever removes or replaces an entry there must first
    // redirect or clear this pointer, as RegisterStyle, UnregisterStyle and Reset do.
    TCustomStyleServices* active = nullptr; // nullptr: the system style
    std::map<std::string, TStyleHookFactory> hooks;
};

// Built on the first call, so code running during static initialisation elsewhere can already
// register styles or hooks. Access to the members is not locked.
ManagerState& State() {
    static ManagerState s;
    return s;
}

// Palette roles and the system colours they stand for. Rows marked disabled use the
// disabled colour group.
struct RoleMap {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    TColor sys;
};
// Row order matters in both directions. When a style is built, the first row naming a system
// colour supplies it, so clBtnFace comes from Window and not from Button. When a palette is
// written, the All rows set every group, so the Disabled rows must come after them or their
// clGrayText would be overwritten.
const RoleMap kRoles[] = {
    {QPalette::All, QPalette::Window, clBtnFace},
    {QPalette::All, QPalette::WindowText, clWindowText},
    {QPalette::All, QPalette::Base, clWindow},
    {QPalette::All, QPalette::AlternateBase, cl3DLight},
    {QPalette::All, QPalette::ToolTipBase, clInfoBk},
    {QPalette::All, QPalette::ToolTipText, clInfoText},
    {QPalette::All, QPalette::Text, clWindowText},
    {QPalette::All, QPalette::Button, clBtnFace},
    {QPalette::All, QPalette::ButtonText, clBtnText},
    {QPalette::All, QPalette::Light, clBtnHighlight},
    {QPalette::All, QPalette::Midlight, cl3DLight},
    {QPalette::All, QPalette::Dark, clBtnShadow},
    {QPalette::All, QPalette::Mid, clBtnShadow},
    {QPalette::All, QPalette::Shadow, cl3DDkShadow},
    {QPalette::All, QPalette::Highlight, clHighlight},
    {QPalette::All, QPalette::HighlightedText, clHighlightText},
    {QPalette::All, QPalette::Link, clHotLight},
    {QPalette::Disabled, QPalette::Text, clGrayText},
    {QPalette::Disabled, QPalette::WindowText, clGrayText},
    {QPalette::Disabled, QPalette::ButtonText, clGrayText},
};

// ColorToRGB turns a symbolic colour into a real one first. Red sits in the lowest byte:
// 0x000080FF gives red 255, green 128, blue 0.
QColor ThemeToQ(TColor c) {
    const uint32_t v = static_cast<uint32_t>(ColorToRGB(c));
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

// The alpha of the Qt colour is dropped.
TColor ThemeFromQ(const QColor& q) {
    return RGB(static_cast<uint8_t>(q.red()), static_cast<uint8_t>(q.green()),
               static_cast<uint8_t>(q.blue()));
}

} // namespace

// ---------------------------------------------------------------------------
// TCustomStyle

TCustomStyle::TCustomStyle(std::string Name) : fName(std::move(Name)) {}

// Plain colours pass through unchanged. A system colour this style does not define comes back
// still symbolic, so whoever resolves it later gets the system table's value.
TColor TCustomStyle::GetSystemColor(TColor Color) const {
    if (!IsSysColor(Color))
        return Color;
    auto it = fSystem.find(SysIndex(Color));
    return it != fSystem.end() ? it->second : Color;
}

// clNone tells the caller that the style has no colour of its own for this part.
TColor TCustomStyle::GetStyleColor(TStyleColor Color) const {
    auto it = fStyle.find(static_cast<int32_t>(Color));
    return it != fStyle.end() ? it->second : clNone;
}

// Element and selector are packed into one key, four slots per element: element 2 with selector
// value 1 is key 9. TElementColor values must stay within 0 to 3, or they would run into the next
// element's slots. SetElementColor uses the same formula, so change both together.
TColor TCustomStyle::GetElementColor(int32_t Element, TElementColor Which) const {
    auto it = fElement.find(Element * 4 + static_cast<int32_t>(Which));
    return it != fElement.end() ? it->second : clNone;
}

// A SysColor that is not symbolic is ignored silently, since its low byte would otherwise
// overwrite an unrelated index.
void TCustomStyle::SetSystemColor(TColor SysColor, TColor Value) {
    if (IsSysColor(SysColor))
        fSystem[SysIndex(SysColor)] = Value;
}

void TCustomStyle::SetStyleColor(TStyleColor Color, TColor Value) {
    fStyle[static_cast<int32_t>(Color)] = Value;
}

void TCustomStyle::SetElementColor(int32_t Element, TElementColor Which, TColor Value) {
    fElement[Element * 4 + static_cast<int32_t>(Which)] = Value;
}

// Takes a snapshot: later palette changes do not reach the returned style. The style is not
// registered here; the caller owns it and may pass it to RegisterStyle.
std::unique_ptr<TCustomStyle> TCustomStyle::FromApplicationPalette(const std::string& Name) {
    EnsureGuiApplication();
    const QPalette pal = QApplication::palette();
    auto style = std::make_unique<TCustomStyle>(Name);
    for (const RoleMap& r : kRoles) {
        // All is not a group a colour can be read from, so the Active group stands in for it.
        const QPalette::ColorGroup g = r.group == QPalette::All ? QPalette::Active : r.group;
        // The first row that names a system colour wins (Window before Button...).
        if (style->fSystem.count(SysIndex(r.sys)) == 0)
            style->SetSystemColor(r.sys, ThemeFromQ(pal.color(g, r.role)));
    }
    auto rgb = [&](QPalette::ColorGroup g, QPalette::ColorRole role) {
        return ThemeFromQ(pal.color(g, role));
    };
    using enum TStyleColor;
    // These colours are read from the palette itself and not through the system colours, which
    // share entries. scButtonNormal thus keeps the Button role's colour even where clBtnFace took
    // that of Window.
    const auto A = QPalette::Active, D = QPalette::Disabled;
    style->SetStyleColor(scBorder, rgb(A, QPalette::Dark));
    style->SetStyleColor(scButtonNormal, rgb(A, QPalette::Button));
    style->SetStyleColor(scButtonHot, rgb(A, QPalette::Midlight));
    style->SetStyleColor(scButtonPressed, rgb(A, QPalette::Mid));
    style->SetStyleColor(scButtonFocused, rgb(A, QPalette::Button));
    style->SetStyleColor(scButtonDisabled, rgb(D, QPalette::Button));
    style->SetStyleColor(scEdit, rgb(A, QPalette::Base));
    style->SetStyleColor(scEditDisabled, rgb(D, QPalette::Base));
    style->SetStyleColor(scGenericBackground, rgb(A, QPalette::Window));
    style->SetStyleColor(scGenericGradientBase, rgb(A, QPalette::Window));
    style->SetStyleColor(scGenericGradientEnd, rgb(A, QPalette::Button));
    style->SetStyleColor(scPanel, rgb(A, QPalette::Window));
    style->SetStyleColor(scPanelDisabled, rgb(D, QPalette::Window));
    style->SetStyleColor(scToolBarGradientBase, rgb(A, QPalette::Button));
    style->SetStyleColor(scToolBarGradientEnd, rgb(A, QPalette::Window));
    style->SetStyleColor(scWindow, rgb(A, QPalette::Base));
    using enum TElementColor;
    style->SetElementColor(teListItem, ecFillColor, rgb(A, QPalette::Base));
    style->SetElementColor(teListItem, ecTextColor, rgb(A, QPalette::Text));
    style->SetElementColor(teListItem, ecBorderColor, rgb(A, QPalette::Mid));
    style->SetElementColor(teSelectedItem, ecFillColor, rgb(A, QPalette::Highlight));
    style->SetElementColor(teSelectedItem, ecTextColor, rgb(A, QPalette::HighlightedText));
    style->SetElementColor(teSelectedItem, ecBorderColor, rgb(A, QPalette::Highlight));
    style->SetElementColor(tePanelFrame, ecFillColor, rgb(A, QPalette::Window));
    style->SetElementColor(tePanelFrame, ecTextColor, rgb(A, QPalette::WindowText));
    style->SetElementColor(tePanelFrame, ecBorderColor, rgb(A, QPalette::Dark));
    return style;
}

// ---------------------------------------------------------------------------
// TStyleManager

bool TStyleManager::Enabled() {
    return State().enabled;
}
// Stores the flag only; the active style and the registered ones stay as they are. The system
// style reports the flag as its own Enabled().
void TStyleManager::SetEnabled(bool Value) {
    State().enabled = Value;
}

TCustomStyleServices& TStyleManager::SystemStyle() {
    return State().system;
}

TCustomStyleServices& TStyleManager::ActiveStyle() {
    ManagerState& s = State();
    return s.active ? *s.active : static_cast<TCustomStyleServices&>(s.system);
}

// Takes ownership in every case: a refused style is destroyed on return. The system style's name
// is reserved, in any letter case, because Style() answers it before searching the list.
bool TStyleManager::RegisterStyle(std::unique_ptr<TCustomStyleServices> Style) {
    if (!Style || Style->IsSystemStyle() || SameName(Style->Name(), SystemStyleName))
        return false;
    ManagerState& s = State();
    for (auto& existing : s.styles) {
        if (SameName(existing->Name(), Style->Name())) {
            // The active pointer must move before the assignment below, which destroys the old
            // style and leaves Style empty. The replacement keeps the old one's place in the list.
            if (s.active == existing.get())
                s.active = Style.get();
            existing = std::move(Style);
            return true;
        }
    }
    s.styles.push_back(std::move(Style));
    return true;
}

void TStyleManager::UnregisterStyle(const std::string& Name) {
    ManagerState& s = State();
    for (auto it = s.styles.begin(); it != s.styles.end(); ++it) {
        if (SameName((*it)->Name(), Name)) {
            // Removing the active style falls back to the system style. An unknown name, or that
            // of the system style, changes nothing.
            if (s.active == it->get())
                s.active = nullptr;
            s.styles.erase(it);
            return;
        }
    }
}

// The result is not owned by the caller and is valid only until that style is replaced,
// unregistered or dropped by Reset.
TCustomStyleServices* TStyleManager::Style(const std::string& Name) {
    ManagerState& s = State();
    if (SameName(Name, SystemStyleName))
        return &s.system;
    for (auto& st : s.styles)
        if (SameName(st->Name(), Name))
            return st.get();
    return nullptr;
}

// The system style comes first, then the others in order of registration.
std::vector<std::string> TStyleManager::StyleNames() {
    std::vector<std::string> names{SystemStyleName};
    for (auto& st : State().styles)
        names.push_back(st->Name());
    return names;
}

bool TStyleManager::SetStyle(const std::string& Name) {
    TCustomStyleServices* st = Style(Name);
    // An unknown or disabled style leaves the current selection unchanged.
    if (!st || !st->Enabled())
        return false;
    State().active = st->IsSystemStyle() ? nullptr : st;
    return true;
}

// An empty StyleElements set wins over everything and gives the system style, even if the control
// names another. Otherwise the control's named style applies when it exists and is enabled, and in
// all other cases the active style does.
TCustomStyleServices& TStyleManager::StyleServicesFor(const TStyledControl* Control) {
    if (!Control)
        return ActiveStyle();
    if (Control->StyleElements().Empty())
        return SystemStyle();
    const std::string name = Control->StyleName();
    if (!name.empty()) {
        if (TCustomStyleServices* st = Style(name); st && st->Enabled())
            return *st;
    }
    return ActiveStyle();
}

// Registered hooks survive; only styles, selection and the enabled flag are reset. References to
// registered styles obtained earlier become invalid.
void TStyleManager::Reset() {
    ManagerState& s = State();
    s.active = nullptr;
    s.styles.clear();
    s.enabled = true;
}

void TStyleManager::ApplyToApplicationPalette() {
    EnsureGuiApplication();
    const TCustomStyleServices& st = ActiveStyle();
    // Starting from the current palette keeps the roles that kRoles does not list.
    QPalette pal = QApplication::palette();
    for (const RoleMap& r : kRoles) {
        // The colour is resolved to fixed RGB here, so the palette does not follow later changes
        // of the system colours until this is called again.
        const QColor c = ThemeToQ(st.GetSystemColor(r.sys));
        if (r.group == QPalette::All)
            pal.setColor(r.role, c);
        else
            pal.setColor(r.group, r.role, c);
    }
    QApplication::setPalette(pal);
}

// ---------------------------------------------------------------------------
// TStyleEngine

void TStyleEngine::RegisterStyleHook(const std::string& ControlClass, TStyleHookFactory Factory) {
    if (Factory)
        State().hooks[ControlClass] = std::move(Factory);
}

void TStyleEngine::UnRegisterStyleHook(const std::string& ControlClass) {
    State().hooks.erase(ControlClass);
}

bool TStyleEngine::HasStyleHook(const std::string& ControlClass) {
    return State().hooks.count(ControlClass) != 0;
}

// Each call runs the factory anew and hands the result to the caller. Only the exact class name is
// looked up, and nullptr means no hook is registered for it.
std::unique_ptr<TStyleHook> TStyleEngine::CreateStyleHook(const std::string& ControlClass) {
    auto it = State().hooks.find(ControlClass);
    return it != State().hooks.end() ? it->second() : nullptr;
}

void DrawStyleCheckBox(TBitmap& Dest, bool Checked, TColor Background) {
    QStyle* style = QApplication::style();
    // Without a Qt style the box is 13 by 13. The lower bound of 1 keeps the bitmap from being
    // empty, which a painter could not draw on.
    const int w = std::max(1, style ? style->pixelMetric(QStyle::PM_IndicatorWidth) : 13);
    const int h = std::max(1, style ? style->pixelMetric(QStyle::PM_IndicatorHeight) : 13);
    Dest.SetPixelFormat(TPixelFormat::pf24bit);
    Dest.SetSize(w, h);
    // Fetched after format and size are set, so that filling and painting work on the final image.
    QImage& image = TBitmapAccess::Image(Dest);
    // The background goes in first because the indicator need not cover its whole rectangle, for
    // example at rounded corners. Without a Qt style this plain fill is the result.
    image.fill(ToQColor(Background));
    if (!style)
        return;
    QPainter painter(&image);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, w, h);
    option.state = QStyle::State_Enabled | (Checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
}

} // namespace rs
