#pragma once
// The shape of the thumbnail and folder views' command rows (rsmview_commands.cpp,
// rsxfoldermview_commands.cpp): a table of commands of one view class, registered as rows
// named "<owner>.<command>" in the categories "<owner>.<group>".
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rscommands.h"
#include "rsmview.h"
#include "rsmviewrows.h"

namespace rs::mview_rows {

using W = TMsgLanguageWords;
using enum TRSCommandStyle;

// A view's command rows are written with the command's name and the group's name after the
// owner ("SelectAll", "Select"); RegisterViewRows puts the owner before both.
template <class V> using TViewRow = TRSCommandOn<V>;

// The command's name after the owner in a presentation's row name ("mview.SelectAll": "SelectAll").
constexpr const char* ShortCommandName(const TRSCommandLook& Look) {
    const char* n = Look.Name;
    while (*n != 0 && *n != '.')
        ++n;
    return *n == '.' ? n + 1 : Look.Name;
}

// A row of a view's table with the caption word and style of its presentation Look (whose
// name is "<owner>.<command>").
template <class V>
TViewRow<V> LookRow(const TRSCommandLook& Look, std::string Group,
                    std::type_identity_t<std::function<bool(V&)>> Run,
                    std::type_identity_t<std::function<bool(V&)>> Enabled = {},
                    std::type_identity_t<std::function<bool(V&)>> Checked = {}, TRSCommandKeys Keys = {}) {
    return {ShortCommandName(Look), Look.Caption,       std::move(Group),   Look.Style,
            std::move(Run),         std::move(Enabled), std::move(Checked), std::move(Keys)};
}

template <class V> void RegisterViewRows(std::string_view Owner, std::vector<TViewRow<V>> Rows) {
    for (TViewRow<V>& r : Rows) {
        r.Name = std::string(Owner) + "." + r.Name;
        r.Category = std::string(Owner) + "." + r.Category;
    }
    RegisterCommandsOn(Rows);
}

// The group of the rows the menus do not list.
inline constexpr const char* kCommandsGroup = "Commands";

// R with the functions of a row of view class V and the parameter record Rec, registered.
template <class V, class Rec>
void RegisterParamsRowAs(TRSCommand r, std::function<bool(V&, Rec&)> Run, std::function<bool(V&)> Enabled,
                         std::function<bool(V&)> Checked) {
    r.Enabled = [Enabled](const TRSCommandContext& C) {
        V* v = dynamic_cast<V*>(C.Target);
        return v != nullptr && (!Enabled || Enabled(*v));
    };
    r.Execute = [Run](TRSCommandContext& C) {
        V* v = dynamic_cast<V*>(C.Target);
        auto* p = dynamic_cast<TRSCommandParamsOf<Rec>*>(C.Params);
        return v != nullptr && p != nullptr && Run(*v, p->Record);
    };
    if (Checked)
        r.Checked = [Checked](const TRSCommandContext& C) {
            V* v = dynamic_cast<V*>(C.Target);
            return v != nullptr && Checked(*v);
        };
    r.MakeParams = &MakeCommandParams<Rec>;
    Commands().Register(std::move(r));
}

// A row of view class V with the parameter record Rec, named "<owner>.<Name>", in the category
// "<owner>.<Group>". A row registered before under the name is replaced in place.
template <class V, class Rec>
void RegisterParamsRow(std::string_view Owner, std::string Name, const char* Group, W Caption,
                       TRSCommandStyle Style, std::function<bool(V&, Rec&)> Run,
                       std::function<bool(V&)> Enabled = {}, std::function<bool(V&)> Checked = {}) {
    TRSCommand r;
    r.Name = std::string(Owner) + "." + Name;
    r.CaptionWord = Caption;
    r.Category = std::string(Owner) + "." + Group;
    r.Style = Style;
    RegisterParamsRowAs<V, Rec>(std::move(r), std::move(Run), std::move(Enabled), std::move(Checked));
}

// The same with the name, caption word and style of the presentation Look.
template <class V, class Rec>
void RegisterParamsRow(const TRSCommandLook& Look, const char* Group, std::function<bool(V&, Rec&)> Run,
                       std::function<bool(V&)> Enabled = {}, std::function<bool(V&)> Checked = {}) {
    TRSCommand r;
    PresentRow(r, Look);
    r.Category = std::string(Look.Name, ShortCommandName(Look)) + Group;
    RegisterParamsRowAs<V, Rec>(std::move(r), std::move(Run), std::move(Enabled), std::move(Checked));
}

inline bool AnySelected(TRSCustomMView& V) {
    return V.SelectedImage() >= 0 || V.MultiSelectedImagesCount() > 0;
}

// The sort keys the menus offer, in menu order, with the thumbnail view's presentation of each
// (the folder view's sort rows show the same).
struct TSortRow {
    const TRSCommandLook* Look;
    TRSRastrumMViewSortBy By;
};
inline constexpr std::array<TSortRow, 6> kSortKeys{{
    {&MViewCommandLook("mview.SortByName"), TRSRastrumMViewSortBy::rssbFilenameWithoutPath},
    {&MViewCommandLook("mview.SortBySize"), TRSRastrumMViewSortBy::rssbFileSize},
    {&MViewCommandLook("mview.SortByType"), TRSRastrumMViewSortBy::rssbFileType},
    {&MViewCommandLook("mview.SortByDateModified"), TRSRastrumMViewSortBy::rssbEditDate},
    {&MViewCommandLook("mview.SortByDateCreated"), TRSRastrumMViewSortBy::rssbCreateDate},
    {&MViewCommandLook("mview.SortByDimensions"), TRSRastrumMViewSortBy::rssbImageSize},
}};

// Registers the thumbnail view's rows of the ready-made commands (rsmview_actionrows.cpp).
void RegisterThumbnailActionRows();

// The sort direction's part of the sort group (a folder view's).
inline constexpr const char* kSortDirection = "SortDirection";

} // namespace rs::mview_rows
