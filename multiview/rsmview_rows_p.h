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

// One command of a view of class V: what it is called, its caption word, its group (a
// category name after the owner), and what it does to the view; Enabled and Checked are
// optional (empty: always enabled, never checked).
template <class V> struct TViewRow {
    std::string Command;
    W Caption;
    std::string Group;
    TRSCommandStyle Style = rscmdButton;
    std::function<bool(V&)> Run;
    std::function<bool(V&)> Enabled = {};
    std::function<bool(V&)> Checked = {};
    TRSCommandKeys Keys = {};
};

template <class V> V* ViewOf(const TRSCommandContext& C) {
    return dynamic_cast<V*>(C.Target);
}

template <class V> void RegisterViewRows(std::string_view Owner, const std::vector<TViewRow<V>>& Rows) {
    for (const TViewRow<V>& r : Rows) {
        TRSCommand c;
        c.Name = std::string(Owner) + "." + r.Command;
        c.CaptionWord = r.Caption;
        c.Category = std::string(Owner) + "." + r.Group;
        c.Style = r.Style;
        c.Keys = r.Keys;
        c.Enabled = [f = r.Enabled](const TRSCommandContext& C) {
            V* v = ViewOf<V>(C);
            return v != nullptr && (!f || f(*v));
        };
        c.Execute = [f = r.Run](TRSCommandContext& C) {
            V* v = ViewOf<V>(C);
            return v != nullptr && f(*v);
        };
        if (r.Checked)
            c.Checked = [f = r.Checked](const TRSCommandContext& C) {
                V* v = ViewOf<V>(C);
                return v != nullptr && f(*v);
            };
        Commands().Register(std::move(c));
    }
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

// The sort direction's part of the sort group (a folder view's).
inline constexpr const char* kSortDirection = "SortDirection";

} // namespace rs::mview_rows
