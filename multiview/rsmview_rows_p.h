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

namespace rs::mview_rows {

using W = TMsgLanguageWords;
using enum TRSCommandStyle;

// A view's command rows are written with the command's name and the group's name after the
// owner ("SelectAll", "Select"); RegisterViewRows puts the owner before both.
template <class V> using TViewRow = TRSCommandOn<V>;

template <class V> void RegisterViewRows(std::string_view Owner, std::vector<TViewRow<V>> Rows) {
    for (TViewRow<V>& r : Rows) {
        r.Name = std::string(Owner) + "." + r.Name;
        r.Category = std::string(Owner) + "." + r.Category;
    }
    RegisterCommandsOn(Rows);
}

// The group of the rows the menus do not list.
inline constexpr const char* kCommandsGroup = "Commands";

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

inline bool AnySelected(TRSCustomMView& V) {
    return V.SelectedImage() >= 0 || V.MultiSelectedImagesCount() > 0;
}

// The sort keys the menus offer, in menu order.
struct TSortRow {
    const char* Command;
    W Caption;
    TRSRastrumMViewSortBy By;
};
inline constexpr std::array<TSortRow, 6> kSortKeys{{
    {"SortByName", W::RSMSG_NAME, TRSRastrumMViewSortBy::rssbFilenameWithoutPath},
    {"SortBySize", W::RSMSG_SIZE, TRSRastrumMViewSortBy::rssbFileSize},
    {"SortByType", W::RSMSG_Type, TRSRastrumMViewSortBy::rssbFileType},
    {"SortByDateModified", W::RSMSG_DateModified, TRSRastrumMViewSortBy::rssbEditDate},
    {"SortByDateCreated", W::RSMSG_DateCreated, TRSRastrumMViewSortBy::rssbCreateDate},
    {"SortByDimensions", W::RSMSG_Dimensions, TRSRastrumMViewSortBy::rssbImageSize},
}};

// Registers the thumbnail view's rows of the ready-made commands (rsmview_actionrows.cpp).
void RegisterThumbnailActionRows();

// The sort direction's part of the sort group (a folder view's).
inline constexpr const char* kSortDirection = "SortDirection";

} // namespace rs::mview_rows
