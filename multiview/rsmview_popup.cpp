// The thumbnail view's built-in context menus: a right click builds a menu of the item
// groups the global settings name for the view's class and for where the click landed, and
// shows it. The commands are the view's own operations; an application (or a library of
// ready-made actions) may install a filler of its own.
#include <array>
#include <string>
#include <utility>

#include "imglist.h"
#include "rastrumproc.h"
#include "rsipdialogparams.h"
#include "rsmview.h"
#include "rssettings.h"

namespace rs {

namespace {

TRSMViewPopupMenuFiller& InstalledMViewPopupFiller() {
    static TRSMViewPopupMenuFiller f;
    return f;
}

// Every item, sub-items included, carries the menu's identifier.
void TagPopupItems(TMenuItem& Items, int32_t Identifier) {
    for (int32_t i = 0; i < Items.Count(); ++i) {
        Items.Items(i)->SetTag(Identifier);
        TagPopupItems(*Items.Items(i), Identifier);
    }
}

// Turns or mirrors every selected image (the current one without a selection) in place;
// each cell then shows the change.
void TransformSelectedImages(TRSCustomMView& View, const std::function<void(TRSBitmap&)>& Transform) {
    std::vector<int32_t> chosen = View.MultiSelectedImagesList();
    if (chosen.empty() && View.SelectedImage() >= 0)
        chosen.push_back(View.SelectedImage());
    for (int32_t idx : chosen) {
        TRSBitmap* b = View.GetTRSBitmap(idx, true);
        if (!b)
            continue;
        Transform(*b);
        View.ReleaseBitmap(idx, true);
    }
}

struct TPopupStyleItem {
    const char* Caption;
    TRSMStyle Style;
};
constexpr std::array<TPopupStyleItem, 5> kPopupStyles{{
    {"Thumbnails", TRSMStyle::rsmsFlat},
    {"Framed Thumbnails", TRSMStyle::rsmsACD},
    {"Tiles", TRSMStyle::rsmsFlatAndWide},
    {"Details", TRSMStyle::rsmsColumns},
    {"List", TRSMStyle::rsmsFilenames},
}};

// The text kinds the details style offers as columns.
constexpr std::array<TRSRastrumMViewDefaultText, 8> kPopupColumns{
    TRSRastrumMViewDefaultText::rsdtFilename,        TRSRastrumMViewDefaultText::rsdtFilePath,
    TRSRastrumMViewDefaultText::rsdtImageDimensions, TRSRastrumMViewDefaultText::rsdtFileSize,
    TRSRastrumMViewDefaultText::rsdtFileCreateDate,  TRSRastrumMViewDefaultText::rsdtFileEditDate,
    TRSRastrumMViewDefaultText::rsdtFileType,        TRSRastrumMViewDefaultText::rsdtFileExt,
};

// The plain view's commands of one group (nothing for the folder groups).
void AddBuiltInPopupGroup(TMenuItem& Menu, TRSCustomMView& View, TRastrumMViewButton Group) {
    using enum TRastrumMViewButton;
    TRSCustomMView* v = &View;
    const int32_t count = View.ImageCount();
    const int32_t current = View.SelectedImage();
    const bool any = current >= 0 || View.MultiSelectedImagesCount() > 0;
    switch (Group) {
    case imbSelect:
        AddMViewPopupItem(
            Menu, "Select All", [v] { v->SelectAll(); }, View.EnableMultiSelect() && count > 0)
            ->SetShortCut(ShortCut(vkA, TShiftState{TShiftStateItem::ssCtrl}));
        AddMViewPopupItem(
            Menu, "Select None", [v] { v->Deselect(); }, any);
        break;
    case imbViewStyle:
        for (const TPopupStyleItem& s : kPopupStyles)
            AddMViewPopupItem(Menu, s.Caption, [v, st = s.Style] {
                v->SetStyle(st);
            })->SetChecked(View.Style() == s.Style);
        break;
    case imbViewColumns: {
        TMenuItem* sub = AddMViewPopupItem(Menu, "Columns", nullptr);
        const TRSCustomMView::TRSRastrumMViewCols shown = View.TextColumns();
        for (TRSRastrumMViewDefaultText kind : kPopupColumns) {
            AddMViewPopupItem(
                *sub, TRSCustomMView::DefaultTextCaption(kind),
                [v, kind] {
                    TRSCustomMView::TRSRastrumMViewCols cols = v->TextColumns();
                    if (cols.Contains(kind))
                        cols.Exclude(kind);
                    else
                        cols.Include(kind);
                    v->SetTextColumns(cols);
                },
                View.Style() == TRSMStyle::rsmsColumns)
                ->SetChecked(shown.Contains(kind));
        }
        break;
    }
    case imbViewOther:
        AddMViewPopupItem(Menu, "Zoom In", [v] { v->SetZoom(v->Zoom() * 1.25); });
        AddMViewPopupItem(Menu, "Zoom Out", [v] { v->SetZoom(v->Zoom() / 1.25); });
        break;
    case imbSorting: {
        // A plain view sorts once, names in natural order.
        TMenuItem* sub = AddMViewPopupItem(Menu, "Sort By", nullptr);
        for (const TRSMPopupSortKey& s : MViewPopupSortKeys())
            AddMViewPopupItem(
                *sub, s.Caption,
                [v, by = s.By] { v->Sort(by, TRSMSortOptions{TRSMSortOption::rssNaturalSorting}); },
                count > 0);
        break;
    }
    case imbImagePrint:
        AddMViewPopupItem(
            Menu, "Print Preview...", [v] { v->MIO().DoPrintPreviewDialog(); }, count > 0);
        break;
    case imbImageRotate: {
        const auto turn = [v](double Angle) {
            TransformSelectedImages(
                *v, [Angle](TRSBitmap& B) { B.Rotate(Angle, TRSAntialiasMode::rsrNone, clBlack); });
        };
        AddMViewPopupItem(
            Menu, "Rotate Left", [turn] { turn(90); }, any);
        AddMViewPopupItem(
            Menu, "Rotate Right", [turn] { turn(-90); }, any);
        break;
    }
    case imbImageFlip: {
        const auto mirror = [v](TFlipDir Dir) {
            TransformSelectedImages(*v, [Dir](TRSBitmap& B) { B.Flip(Dir); });
        };
        AddMViewPopupItem(
            Menu, "Flip Horizontal", [mirror] { mirror(TFlipDir::fdHorizontal); }, any);
        AddMViewPopupItem(
            Menu, "Flip Vertical", [mirror] { mirror(TFlipDir::fdVertical); }, any);
        break;
    }
    case imbImageEditDialogPreview:
        AddMViewPopupItem(
            Menu, "Edit Image...", [v] { v->Proc().DoPreviews(TPreviewEffects{}); }, current >= 0);
        break;
    case imbImageImageColorPreview:
        AddMViewPopupItem(
            Menu, "Adjust Colors...",
            [v] {
                v->Proc().DoPreviews(TPreviewEffects{TPreviewEffect::peContrast, TPreviewEffect::peHSV,
                                                     TPreviewEffect::peRGB, TPreviewEffect::peGamma});
            },
            current >= 0);
        break;
    case imbFileEdit:
        AddMViewPopupItem(
            Menu, "Delete", [v] { v->DeleteSelectedImages(); }, any && !View.ReadOnly());
        AddMViewPopupItem(
            Menu, "Rename", [v] { v->ShowTextEditor(false); }, current >= 0 && !View.ReadOnly());
        break;
    default: // the folder groups: only a folder view has them
        break;
    }
}

void BuiltInMViewPopupFiller(TPopupMenu& Menu, TRSCustomMView& View, const TRastrumMViewButtons& Items,
                             int32_t Identifier) {
    TMenuItem& top = Menu.Items();
    for (int g = 0; g <= static_cast<int>(TRastrumMViewButton::imbFileProperties); ++g) {
        const auto group = static_cast<TRastrumMViewButton>(g);
        if (!Items.Contains(group))
            continue;
        // A line parts this group from the one before; it goes again when the group is empty.
        const int32_t before = top.Count();
        if (before > 0)
            top.Add("-");
        if (!View.AddPopupMenuGroup(top, group))
            AddBuiltInPopupGroup(top, View, group);
        if (before > 0 && top.Count() == before + 1)
            top.Delete(before);
    }
    TagPopupItems(top, Identifier);
}

} // namespace

TMenuItem* AddMViewPopupItem(TMenuItem& Owner, const std::string& Caption, std::function<void()> Action,
                             bool Enabled) {
    TMenuItem* item = Owner.Add(Caption, Action ? [a = std::move(Action)](TObject*) { a(); }
                                                : std::function<void(TObject*)>{});
    item->SetEnabled(Enabled);
    return item;
}

const std::vector<TRSMPopupSortKey>& MViewPopupSortKeys() {
    static const std::vector<TRSMPopupSortKey> keys{
        {"Name", TRSRastrumMViewSortBy::rssbFilenameWithoutPath},
        {"Size", TRSRastrumMViewSortBy::rssbFileSize},
        {"Type", TRSRastrumMViewSortBy::rssbFileType},
        {"Date Modified", TRSRastrumMViewSortBy::rssbEditDate},
        {"Date Created", TRSRastrumMViewSortBy::rssbCreateDate},
        {"Dimensions", TRSRastrumMViewSortBy::rssbImageSize},
    };
    return keys;
}

void SetMViewPopupMenuFiller(TRSMViewPopupMenuFiller Filler) {
    InstalledMViewPopupFiller() = std::move(Filler);
}

void FillMViewPopupMenu(TPopupMenu& Menu, TRSCustomMView& View, const TRastrumMViewButtons& Items,
                        int32_t Identifier) {
    Menu.Items().Clear();
    if (const auto& f = InstalledMViewPopupFiller())
        f(Menu, View, Items, Identifier);
    else
        BuiltInMViewPopupFiller(Menu, View, Items, Identifier);
}

void TRSCustomMView::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    TRSView::DoContextPopup(MousePos, Handled);
    Handled = false;
    if (PopupMenu() || fPopupMenus.Empty())
        return;
    const bool onImage =
        fPopupMenus.Contains(TRSMPopupMode::impSelection) && ImageAtPos(MousePos.X, MousePos.Y, true) >= 0;
    if (!fPopupMenus.Contains(TRSMPopupMode::impDefault) && !onImage)
        return;
    const TRSRastrumGlobalSettings& settings = *GetGlobalSettings();
    const bool folder = ClassName() == "TRastrumFolderMView";
    const TRastrumMViewButtons& items =
        folder ? (onImage ? settings.FolderMViewSelectionPopupMenu() : settings.FolderMViewDefaultPopupMenu())
               : (onImage ? settings.MViewSelectionPopupMenu() : settings.MViewDefaultPopupMenu());
    const int32_t identifier = (folder ? 12002 : 12000) + (onImage ? 1 : 0);
    fPopup.reset();
    fPopup = std::make_unique<TPopupMenu>(nullptr);
    fPopup->SetPopupComponent(this);
    fPopup->SetImages(GetGlobalSettings()->PopupMenuImageList());
    FillMViewPopupMenu(*fPopup, *this, items, identifier);
    if (fPopup->Items().Count() == 0)
        return;
    Handled = true;
    const TPoint p = ClientToScreen(MousePos);
    fPopup->Popup(p.X, p.Y);
}

} // namespace rs
