/*
 * Keeps one process-wide table of system colours that can be changed at run time, and converts
 * colour values to and from text. A negative TColor is a reference into that table by its low
 * byte, which ColorToRGB resolves; other values pass through unchanged. Table entries are separate
 * atomics, so threads read and write them without a lock, but changes to several entries are not
 * one step. Text conversion searches a single name table in both directions and falls back on a
 * number.
 */
#include "syscolors.h"

#include <array>
#include <atomic>

#include "sysutils.h"

namespace rs {

namespace {

// Light-theme defaults, by window-system colour index.
constexpr std::array<TColor, SysColorCount> kDefaults = {
    RGB(0xC8, 0xC8, 0xC8), //  0 scroll bar
    RGB(0x00, 0x00, 0x00), //  1 desktop background
    RGB(0x99, 0xB4, 0xD1), //  2 active caption
    RGB(0xBF, 0xCD, 0xDB), //  3 inactive caption
    RGB(0xF0, 0xF0, 0xF0), //  4 menu
    RGB(0xFF, 0xFF, 0xFF), //  5 window
    RGB(0x64, 0x64, 0x64), //  6 window frame
    RGB(0x00, 0x00, 0x00), //  7 menu text
    RGB(0x00, 0x00, 0x00), //  8 window text
    RGB(0x00, 0x00, 0x00), //  9 caption text
    RGB(0xB4, 0xB4, 0xB4), // 10 active border
    RGB(0xF4, 0xF7, 0xFC), // 11 inactive border
    RGB(0xAB, 0xAB, 0xAB), // 12 application work space
    RGB(0x00, 0x78, 0xD7), // 13 highlight
    RGB(0xFF, 0xFF, 0xFF), // 14 highlight text
    RGB(0xF0, 0xF0, 0xF0), // 15 button face
    RGB(0xA0, 0xA0, 0xA0), // 16 button shadow
    RGB(0x6D, 0x6D, 0x6D), // 17 gray text
    RGB(0x00, 0x00, 0x00), // 18 button text
    RGB(0x00, 0x00, 0x00), // 19 inactive caption text
    RGB(0xFF, 0xFF, 0xFF), // 20 button highlight
    RGB(0x69, 0x69, 0x69), // 21 3-D dark shadow
    RGB(0xE3, 0xE3, 0xE3), // 22 3-D light
    RGB(0x00, 0x00, 0x00), // 23 tooltip text
    RGB(0xFF, 0xFF, 0xE1), // 24 tooltip background
    RGB(0x00, 0x00, 0x00), // 25 unused
    RGB(0x00, 0x66, 0xCC), // 26 hot-tracked item
    RGB(0xB9, 0xD1, 0xEA), // 27 gradient active caption
    RGB(0xD7, 0xE4, 0xF2), // 28 gradient inactive caption
    RGB(0x33, 0x99, 0xFF), // 29 menu highlight
    RGB(0xF0, 0xF0, 0xF0), // 30 menu bar
};

// Starts out with the defaults. Relaxed ordering is enough because each entry is a value on its
// own and no other data is published through it.
struct Table {
    std::array<std::atomic<TColor>, SysColorCount> v;
    Table() {
        for (int32_t i = 0; i < SysColorCount; ++i)
            v[i].store(kDefaults[i], std::memory_order_relaxed);
    }
};

// Built on the first call, exactly once even if several threads arrive together, so it is also
// ready for callers that run during static initialisation.
Table& TheTable() {
    static Table t;
    return t;
}

} // namespace

TColor GetSysColor(int32_t index) {
    // An index outside the table gives 0, which the caller cannot tell from a black entry.
    if (index < 0 || index >= SysColorCount)
        return 0;
    return TheTable().v[index].load(std::memory_order_relaxed);
}

void SetSysColor(int32_t index, TColor value) {
    if (index < 0 || index >= SysColorCount)
        return;
    // Keeps the low 24 bits, so a stored colour is never negative and ColorToRGB needs only one
    // lookup: 0xFF123456 is stored as 0x00123456.
    TheTable().v[index].store(static_cast<TColor>(static_cast<uint32_t>(value) & 0x00FFFFFFu),
                              std::memory_order_relaxed);
}

void ResetSysColors() {
    // Entries are reset one by one, so a thread reading meanwhile can see new and old colours
    // mixed.
    for (int32_t i = 0; i < SysColorCount; ++i)
        SetSysColor(i, kDefaults[i]);
}

TColor ColorToRGB(TColor color) {
    // With a 32-bit TColor, 0x80000005 is negative; its low byte 5 selects the window colour. A
    // low byte beyond the table gives 0 through the range check in GetSysColor.
    if (color < 0)
        return GetSysColor(static_cast<int32_t>(static_cast<uint32_t>(color) & 0xFFu));
    return color;
}

namespace {

struct ColorName {
    TColor Color;
    const char* Name;
};

// In writing order: the first name of a value is the one written.
constexpr ColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
    // Accepted when reading only.
    {clLtGray, "clLtGray"},
    {clDkGray, "clDkGray"},
};

} // namespace

// Matches the value as it stands, without resolving it, so a system colour gets its own name and
// not that of the colour it currently shows. Ident is unchanged when nothing matches.
bool ColorToIdent(TColor Color, std::string& Ident) {
    for (const auto& c : kColorNames)
        if (c.Color == Color) {
            Ident = c.Name;
            return true;
        }
    return false;
}

bool IdentToColor(std::string_view Ident, TColor& Color) {
    for (const auto& c : kColorNames)
        if (SameText(Ident, c.Name)) {
            Color = c.Color;
            return true;
        }
    return false;
}

std::string ColorToString(TColor Color) {
    std::string s;
    if (ColorToIdent(Color, s))
        return s;
    // The unsigned cast keeps the bits of a negative reference, which come out as eight hex
    // digits. The '$' added below is the Pascal mark for hexadecimal, and StringToColor passes
    // such text on to StrToInt.
    std::string hex = IntToHex(static_cast<uint32_t>(Color), 8);
    hex.insert(hex.begin(), '$');
    return hex;
}

TColor StringToColor(std::string_view S) {
    // Set only when IdentToColor returns true, and read only then.
    TColor c;
    if (IdentToColor(S, c))
        return c;
    // Text that is no known name is taken as a number; how other text is handled is up to
    // StrToInt.
    return StrToInt(S);
}

} // namespace rs
