#pragma once
// How a command presents itself: the caption and hint words, "..." for a command that asks
// before it runs, the picture, whether it is a plain command, a toggle or one of a group of
// choices, and the shortcut its ready-made action offers.
//
// A library keeps the presentations of its commands in one table per family of actions,
// beside its rows (a constant table in the header of the rows): a row takes its caption word
// and style from its entry (PresentRow), and each ready-made action of the family reads every
// value from the entry it names. A command whose actions differ (several actions run one row
// with other settings: the kinds of a new layer, the brush fills) has one entry per action, the
// row's own first, the others told apart by a variant name.
//
// The tables are constant, so the actions read them whether or not the rows are registered yet,
// and an entry an action names that does not exist stops the build (CommandLook).
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "rscommands.h"
#include "rsmsgwords.h"
#include "uitypes.h"

namespace rs {

// No message word (a command without a hint).
constexpr TMsgLanguageWords rsNoMsgWord = static_cast<TMsgLanguageWords>(0xFFFF);

struct TRSCommandLook {
    const char* Name;    // the row ("view.Deselect")
    const char* Variant; // "": the row's own; else one action's presentation of the row
    TMsgLanguageWords Caption;
    TMsgLanguageWords Hint; // rsNoMsgWord: none
    bool Dots;              // the command asks before it runs: "..." after the caption
    int32_t ImageIndex;     // picture (-1: none)
    TRSCommandStyle Style;
    TShortCut ShortCut;
};

// The entry of Name (and Variant) in Table; a name the table lacks does not compile.
consteval const TRSCommandLook& CommandLook(std::span<const TRSCommandLook> Table, std::string_view Name,
                                            std::string_view Variant = {}) {
    for (const TRSCommandLook& l : Table)
        if (Name == l.Name && Variant == l.Variant)
            return l;
    throw "no presentation of that command";
}

// Row with the name, caption word and style of its presentation.
inline void PresentRow(TRSCommand& Row, const TRSCommandLook& Look) {
    Row.Name = Look.Name;
    Row.CaptionWord = Look.Caption;
    Row.Style = Look.Style;
}
// A row of a library's table of TRSCommandOn<T> rows written from its presentation.
template <class T>
TRSCommandOn<T> CommandOnLook(const TRSCommandLook& Look, std::string Category,
                              std::type_identity_t<std::function<bool(T&)>> Run,
                              std::type_identity_t<std::function<bool(T&)>> Enabled = {},
                              std::type_identity_t<std::function<bool(T&)>> Checked = {},
                              TRSCommandKeys Keys = {}) {
    return {Look.Name,      Look.Caption,       std::move(Category), Look.Style,
            std::move(Run), std::move(Enabled), std::move(Checked),  std::move(Keys)};
}

} // namespace rs
