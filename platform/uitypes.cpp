#include "uitypes.h"

#include "sysutils.h"

namespace rs {

namespace {

struct KeyName {
    TVirtualKey Key;
    const char* Name;
};

constexpr KeyName kKeyNames[] = {
    {vkBack, "BkSp"},      {vkTab, "Tab"},         {vkReturn, "Enter"},   {vkEscape, "Esc"},
    {vkSpace, "Space"},    {vkPrior, "PgUp"},      {vkNext, "PgDn"},      {vkEnd, "End"},
    {vkHome, "Home"},      {vkLeft, "Left"},       {vkUp, "Up"},          {vkRight, "Right"},
    {vkDown, "Down"},      {vkInsert, "Ins"},      {vkDelete, "Del"},     {vkPause, "Pause"},
    {vkSnapshot, "PrtSc"}, {vkApps, "Menu"},       {vkMultiply, "Num *"}, {vkAdd, "Num +"},
    {vkSubtract, "Num -"}, {vkDecimal, "Num Del"}, {vkDivide, "Num /"},   {vkSemicolon, ";"},
    {vkEqual, "="},        {vkComma, ","},         {vkMinus, "-"},        {vkPeriod, "."},
    {vkSlash, "/"},        {vkTilde, "`"},         {vkLeftBracket, "["},  {vkBackslash, "\\"},
    {vkRightBracket, "]"}, {vkQuote, "'"},
};

std::string ShortcutKeyText(TVirtualKey k) {
    if ((k >= vk0 && k <= vk9) || (k >= vkA && k <= vkZ))
        return std::string(1, static_cast<char>(k));
    if (k >= vkF1 && k <= vkF24)
        return "F" + std::to_string(k - vkF1 + 1);
    if (k >= vkNumpad0 && k <= vkNumpad9)
        return "Num " + std::to_string(k - vkNumpad0);
    for (const auto& n : kKeyNames)
        if (n.Key == k)
            return n.Name;
    return {};
}

} // namespace

TShortCut ShortCut(TVirtualKey Key, const TShiftState& Shift) {
    if (Key > 0xFF)
        return scNone;
    auto sc = static_cast<TShortCut>(Key);
    if (Shift.Contains(TShiftStateItem::ssShift))
        sc |= scShift;
    if (Shift.Contains(TShiftStateItem::ssCtrl))
        sc |= scCtrl;
    if (Shift.Contains(TShiftStateItem::ssAlt))
        sc |= scAlt;
    if (Shift.Contains(TShiftStateItem::ssCommand))
        sc |= scCommand;
    return sc;
}

void ShortCutToKey(TShortCut ShortCut, TVirtualKey& Key, TShiftState& Shift) {
    Key = ShortCut & 0xFF;
    Shift.Clear();
    if (ShortCut & scShift)
        Shift.Include(TShiftStateItem::ssShift);
    if (ShortCut & scCtrl)
        Shift.Include(TShiftStateItem::ssCtrl);
    if (ShortCut & scAlt)
        Shift.Include(TShiftStateItem::ssAlt);
    if (ShortCut & scCommand)
        Shift.Include(TShiftStateItem::ssCommand);
}

std::string ShortCutToText(TShortCut ShortCut) {
    std::string key = ShortcutKeyText(ShortCut & 0xFF);
    if (key.empty())
        return {};
    std::string s;
    if (ShortCut & scShift)
        s += "Shift+";
    if (ShortCut & scCtrl)
        s += "Ctrl+";
    if (ShortCut & scAlt)
        s += "Alt+";
    if (ShortCut & scCommand)
        s += "Cmd+";
    return s + key;
}

TShortCut TextToShortCut(std::string_view Text) {
    std::string t = Trim(Text);
    TShortCut mods = 0;
    for (;;) {
        size_t plus = t.find('+');
        // A '+' that is the last character is the key itself ("Num +", "Ctrl++" is not used).
        if (plus == std::string::npos || plus + 1 >= t.size())
            break;
        std::string mod = Trim(std::string_view(t).substr(0, plus));
        if (SameText(mod, "Shift"))
            mods |= scShift;
        else if (SameText(mod, "Ctrl"))
            mods |= scCtrl;
        else if (SameText(mod, "Alt"))
            mods |= scAlt;
        else if (SameText(mod, "Cmd"))
            mods |= scCommand;
        else
            break;
        t = Trim(std::string_view(t).substr(plus + 1));
    }
    if (t.empty())
        return 0;
    for (int k = 1; k <= 0xFF; ++k) {
        std::string name = ShortcutKeyText(static_cast<TVirtualKey>(k));
        if (!name.empty() && SameText(name, t))
            return static_cast<TShortCut>(mods | k);
    }
    return 0;
}

} // namespace rs
