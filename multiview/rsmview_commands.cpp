// The thumbnail view's command rows and the context-menu groups made of rows (see rsmview.h).
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "keyseq.h"
#include "rastrumproc.h"
#include "rscommandmenus.h"
#include "rscommands.h"
#include "rsipdialogparams.h"
#include "rsmimageedit.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsmview_rows_p.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using namespace mview_rows;

// The groups' names in the categories, by the groups' ordinals.
constexpr std::array<const char*, 18> kGroupNames{
    "Select",
    "ViewStyle",
    "ViewColumns",
    "ViewOther",
    "Sorting",
    "FolderRefresh",
    "FolderOpen",
    "FolderEdit",
    "FolderProperties",
    "ImagePrint",
    "ImageRotate",
    "ImageFlip",
    "ImageEditDialogPreview",
    "ImageImageColorPreview",
    "FileExecute",
    "FileClipboard",
    "FileEdit",
    "FileProperties",
};
// MViewPopupCategory indexes the names by ordinal, so a group added before imbFileProperties
// without a name stops the build. The check covers the count only; the order has to be kept by
// hand.
static_assert(kGroupNames.size() == static_cast<size_t>(TRastrumMViewButton::imbFileProperties) + 1);

// Turns or mirrors every image the edit commands work on in place; each cell then shows the
// change.
bool EditSelectedImages(TRSCustomMView& View, TRSMImageEdit Edit) {
    for (int32_t idx : View.EditTargetImages()) {
        TRSBitmap* b = View.GetTRSBitmap(idx, true);
        // An image that can't be had is passed over and the rest are still edited. Nothing was
        // borrowed, so there is nothing to release.
        if (!b)
            continue;
        ApplyMImageEdit(*b, Edit);
        // Each borrowed bitmap is given back before the next is taken, so a large selection does
        // not hold all its images at once through this loop.
        View.ReleaseBitmap(idx, true);
    }
    // True even when no image was edited.
    return true;
}

struct TStyleRow {
    const char* Command;
    W Caption;
    TRSMStyle Style;
};
// The command names do not follow the enumerators: StyleTiles sets rsmsFlatAndWide and
// StyleDetails sets rsmsColumns. The column commands below are therefore usable just in the style
// called details here.
constexpr std::array<TStyleRow, 5> kStyles{{
    {"StyleThumbnails", W::RSMSG_THUMBNAILS, TRSMStyle::rsmsFlat},
    {"StyleFramedThumbnails", W::RSMsg_FramedThumbnails, TRSMStyle::rsmsACD},
    {"StyleTiles", W::RSMsg_Tiles, TRSMStyle::rsmsFlatAndWide},
    {"StyleDetails", W::RSMsg_Details, TRSMStyle::rsmsColumns},
    {"StyleList", W::RSMsg_List, TRSMStyle::rsmsFilenames},
}};

// The text kinds the details style offers as columns.
struct TColumnRow {
    const char* Command;
    TRSRastrumMViewDefaultText Kind;
};
constexpr std::array<TColumnRow, 9> kColumns{{
    {"ColumnFilename", TRSRastrumMViewDefaultText::rsdtFilename},
    {"ColumnFilePath", TRSRastrumMViewDefaultText::rsdtFilePath},
    {"ColumnImageDimensions", TRSRastrumMViewDefaultText::rsdtImageDimensions},
    {"ColumnImageDimAndSize", TRSRastrumMViewDefaultText::rsdtImageDimAndSize},
    {"ColumnFileSize", TRSRastrumMViewDefaultText::rsdtFileSize},
    {"ColumnFileCreateDate", TRSRastrumMViewDefaultText::rsdtFileCreateDate},
    {"ColumnFileEditDate", TRSRastrumMViewDefaultText::rsdtFileEditDate},
    {"ColumnFileType", TRSRastrumMViewDefaultText::rsdtFileType},
    {"ColumnFileExt", TRSRastrumMViewDefaultText::rsdtFileExt},
}};

// Builds the rows for registration. A row gives its name, caption, group and kind, then up to
// three functions: what it does, when it can be used and when it is checked; an empty one sets no
// such condition. The group must be spelled as in kGroupNames, because the menus ask for
// categories made from that array, and a misspelt group would not be found there.
std::vector<TViewRow<TRSCustomMView>> ThumbnailRows() {
    using V = TRSCustomMView;
    // Conditions shared by several rows. The rows outlive this call, so they take copies; a lambda
    // that joins two conditions captures both by value for the same reason.
    const auto any = [](V& v) { return AnySelected(v); };
    const auto current = [](V& v) { return v.SelectedImage() >= 0; };
    const auto writable = [](V& v) { return !v.ReadOnly(); };
    std::vector<TViewRow<V>> rows{
        LookRow<V>(
            MViewCommandLook("mview.SelectAll"), "Select",
            [](V& v) {
                v.SelectAll();
                return true;
            },
            [](V& v) { return v.EnableMultiSelect() && v.ImageCount() > 0; }, {},
            {TStandardKey::skSelectAll, {}}),
        {"SelectNone", W::RSMsg_SelectNone, "Select", rscmdButton,
         [](V& v) {
             v.Deselect();
             return true;
         },
         any},
    };
    // The style is copied into each closure. A captured reference to the loop variable would tie a
    // command that runs much later to this loop.
    for (const TStyleRow& s : kStyles)
        rows.push_back({s.Command,
                        s.Caption,
                        "ViewStyle",
                        rscmdChoice,
                        [st = s.Style](V& v) {
                            v.SetStyle(st);
                            return true;
                        },
                        {},
                        [st = s.Style](V& v) { return v.Style() == st; }});
    for (const TColumnRow& c : kColumns)
        rows.push_back({c.Command, TRSCustomMView::DefaultTextCaptionWord(c.Kind), "ViewColumns", rscmdCheck,
                        [kind = c.Kind](V& v) {
                            // Works on a copy and writes the whole set back, so the view sees one
                            // change. With file name and file size shown, choosing file size
                            // leaves the file name alone; choosing it again brings the size back.
                            TRSCustomMView::TRSRastrumMViewCols cols = v.TextColumns();
                            if (cols.Contains(kind))
                                cols.Exclude(kind);
                            else
                                cols.Include(kind);
                            v.SetTextColumns(cols);
                            return true;
                        },
                        [](V& v) { return v.Style() == TRSMStyle::rsmsColumns; },
                        [kind = c.Kind](V& v) { return v.TextColumns().Contains(kind); }});
    rows.push_back({"ZoomIn", W::RSMsg_ZoomIn, "ViewOther", rscmdButton, [](V& v) {
                        // ZoomOut divides by the same factor, so one step each way returns to the
                        // start apart from rounding: 100 becomes 125 and then 100 again. No limit
                        // is applied here.
                        v.SetZoom(v.Zoom() * 1.25);
                        return true;
                    }});
    rows.push_back({"ZoomOut", W::RSMsg_ZoomOut, "ViewOther", rscmdButton, [](V& v) {
                        v.SetZoom(v.Zoom() / 1.25);
                        return true;
                    }});
    // A plain view sorts by the key in the direction and case of its last sort, names in
    // natural order; the key of the last sort is checked.
    for (const TSortRow& s : kSortKeys)
        rows.push_back(LookRow<V>(
            *s.Look, "Sorting",
            [by = s.By](V& v) {
                // Initialized because ProbeLastSort fills them through its arguments. Whatever it
                // leaves alone means ascending order with case ignored.
                TRSRastrumMViewSortBy last{};
                bool ascending = true, caseSensitive = false;
                v.ProbeLastSort(last, ascending, caseSensitive);
                // After a descending sort that ignored case, choosing another key gives natural
                // sorting plus rssDescending. Choosing the same key again repeats the direction
                // and does not flip it.
                TRSMSortOptions options{TRSMSortOption::rssNaturalSorting};
                if (!ascending)
                    options.Include(TRSMSortOption::rssDescending);
                if (caseSensitive)
                    options.Include(TRSMSortOption::rssCaseSensitive);
                v.Sort(by, options);
                return true;
            },
            [](V& v) { return v.ImageCount() > 0; },
            [by = s.By](V& v) {
                // Only the key is compared; the other two are there because the call needs them.
                TRSRastrumMViewSortBy last{};
                bool ascending = true, caseSensitive = false;
                v.ProbeLastSort(last, ascending, caseSensitive);
                return last == by;
            }));
    rows.push_back({"PrintPreview", W::RSMsg_PrintPreviewEllipsis, "ImagePrint", rscmdButton,
                    [](V& v) { return v.MIO().DoPrintPreviewDialog(); },
                    [](V& v) { return v.ImageCount() > 0; }});
    struct TEditCommand {
        const TRSCommandLook* Look;
        const char* Group;
        TRSMImageEdit Edit;
    };
    // The list lives only as long as the loop, so the closure copies the edit kind, and the look
    // is passed on while the row is being made.
    for (const TEditCommand& e :
         {TEditCommand{&MViewCommandLook("mview.RotateLeft"), "ImageRotate", TRSMImageEdit::rsieRotateLeft},
          TEditCommand{&MViewCommandLook("mview.RotateRight"), "ImageRotate", TRSMImageEdit::rsieRotateRight},
          TEditCommand{&MViewCommandLook("mview.FlipHorizontal"), "ImageFlip",
                       TRSMImageEdit::rsieFlipHorizontal},
          TEditCommand{&MViewCommandLook("mview.FlipVertical"), "ImageFlip",
                       TRSMImageEdit::rsieFlipVertical}})
        rows.push_back(LookRow<V>(
            *e.Look, e.Group, [edit = e.Edit](V& v) { return EditSelectedImages(v, edit); }, any));
    rows.push_back(LookRow<V>(
        MViewCommandLook("mview.EditImage"), "ImageEditDialogPreview",
        [](V& v) {
            using enum TPreviewEffect;
            // The dialog's own result becomes the command's result, where the plain setters above
            // report true. It needs a current image, not a selection.
            return v.Proc().DoPreviews(
                TPreviewEffects{peRotate, peSharpen, peResize, peSoftShadow, peCrop, peSmoothing, pePixelize},
                true);
        },
        current));
    rows.push_back(LookRow<V>(
        MViewCommandLook("mview.AdjustColors"), "ImageImageColorPreview",
        [](V& v) {
            using enum TPreviewEffect;
            return v.Proc().DoPreviews(TPreviewEffects{peContrast, peHSV, peHSL, peRGB, peEqualize, peFFT,
                                                       peGamma, peAutoEnhance, peColorCurve, peLevels},
                                       true);
        },
        current));
    // Deleting works on the selection and so asks for any selected entry, while Rename below edits
    // the current one and asks for that. Both are off in a read-only view.
    rows.push_back({"Delete", W::RSMsg_Delete, "FileEdit", rscmdButton,
                    [](V& v) {
                        v.DeleteSelectedImages();
                        return true;
                    },
                    [any, writable](V& v) { return any(v) && writable(v); }});
    rows.push_back({"Rename", W::RSMsg_Rename, "FileEdit", rscmdButton,
                    [](V& v) { return v.ShowTextEditor(false); },
                    [current, writable](V& v) { return current(v) && writable(v); }});
    return rows;
}

} // namespace

// Registers both sets of rows for the thumbnail view: the ones made here, which the context menus
// list, and the action rows, which they do not.
void RegisterThumbnailViewCommands() {
    RegisterViewRows(kMViewCommandOwner, ThumbnailRows());
    RegisterThumbnailActionRows();
}

// Joins the owner and the group's name with a dot: for owner "X" and ordinal 1 the result is
// "X.ViewStyle". An ordinal beyond the array gives "X." with no name; a negative one turns into a
// huge size_t and ends the same way.
std::string MViewPopupCategory(std::string_view Owner, TRastrumMViewButton Group) {
    const auto g = static_cast<size_t>(Group);
    return std::string(Owner) + "." + (g < kGroupNames.size() ? kGroupNames[g] : "");
}

// Returns whether the group added something to the menu. Columns and sorting get a submenu of
// their own, the other groups put their items straight into Menu.
bool AddMViewPopupGroup(TMenuItem& Menu, TRSCustomMView& View, std::string_view Owner,
                        TRastrumMViewButton Group) {
    const std::string category = MViewPopupCategory(Owner, Group);
    switch (Group) {
    case TRastrumMViewButton::imbViewColumns:
        return AddCommandSubmenu(Menu, W::RSMSG_COLUMNS, category, &View) != nullptr;
    case TRastrumMViewButton::imbSorting: {
        TMenuItem* sub = AddCommandSubmenu(Menu, W::RSMsg_SortBy, category, &View);
        if (sub == nullptr)
            return false;
        const std::string direction = std::string(Owner) + "." + kSortDirection;
        // The direction commands are optional for an owner. Asking first keeps the submenu from
        // ending in a separator with nothing after it.
        if (!Commands().InCategory(direction).empty()) {
            sub->Add("-");
            AddCommandItems(*sub, direction, &View);
        }
        return true;
    }
    default:
        return AddCommandItems(Menu, category, &View) > 0;
    }
}

const std::vector<TRSMPopupSortKey>& MViewPopupSortKeys() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The captions are taken at that first call and not read again. The order is that of
    // kSortKeys, the same as the sort commands.
    static const std::vector<TRSMPopupSortKey> keys = [] {
        std::vector<TRSMPopupSortKey> k;
        for (const TSortRow& s : kSortKeys)
            k.push_back({DefaultEnglishWord(s.Look->Caption), s.By});
        return k;
    }();
    return keys;
}

} // namespace rs
