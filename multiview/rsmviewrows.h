#pragma once
// The parameter records of the thumbnail view's rows that take one (the rows of the
// ready-made commands, category "mview.Commands"; rsmview_actionrows.cpp):
// - "mview.Layout<Preset>" (Thumbnails, LargeThumbnails, Details, Columns, FileList): a style
//   with its zoom, texts shown, grid display; TRSMViewLayoutParams;
// - "mview.PrintPreviewTitled": the print preview with a title; TRSMViewPrintParams;
// and of the folder view's (category "foldermview.Commands"; rsxfoldermview_actionrows.cpp):
// - "foldermview.ExecuteFolderVerb", "foldermview.ExecuteFileVerb": the desktop's verb on the
//   current folder or the selected entry; TRSFolderVerbParams;
// - "foldermview.MoveToFolder", "foldermview.CopyToFolder" (also in the menus): the folder
//   chosen last, in and out; TRSFolderDestParams.
#include <cstdint>
#include <string>
#include <string_view>

#include "rscommandlook.h"
#include "rsfieldtable.h"

namespace rs {

// AutoAdjustStyle: the view's AutoAdjustStyle is turned on first (its style brings its
// preset texts and spacing). ThumbnailZoom: the zoom (percent) the preset sets; 0: the
// preset's own (100, 200, 50; the column and file-list presets keep the zoom); below 0: the
// zoom stays.
#define RS_MVIEW_LAYOUT_FIELDS(F)                                                                            \
    F(bool, AutoAdjustStyle, kAnyValue, true)                                                                \
    F(double, ThumbnailZoom, kAnyValue, 0.0)
struct TRSMViewLayoutParams {
    RS_FIELD_DATA_TABLE(TRSMViewLayoutParams, RS_MVIEW_LAYOUT_FIELDS)
};

// PrintTitle: the print job's name; PrintThumbnails: the pages print the thumbnails.
#define RS_MVIEW_PRINT_FIELDS(F)                                                                             \
    F(std::string, PrintTitle, kAnyValue, "")                                                                \
    F(bool, PrintThumbnails, kAnyValue, false)
struct TRSMViewPrintParams {
    RS_FIELD_DATA_TABLE(TRSMViewPrintParams, RS_MVIEW_PRINT_FIELDS)
};

// Verb: a TShellExecuteVerb by ordinal (0 the default action).
#define RS_FOLDER_VERB_FIELDS(F) F(int32_t, Verb, kAnyValue, 0)
struct TRSFolderVerbParams {
    RS_FIELD_DATA_TABLE(TRSFolderVerbParams, RS_FOLDER_VERB_FIELDS)
};

// Folder: where the folder dialog starts (empty: the folder chosen last from the menus, else
// the view's folder); the folder chosen comes back in it.
#define RS_FOLDER_DEST_FIELDS(F) F(std::string, Folder, kAnyValue, "")
struct TRSFolderDestParams {
    RS_FIELD_DATA_TABLE(TRSFolderDestParams, RS_FOLDER_DEST_FIELDS)
};

// The presentations of the thumbnail view's commands: the rows take their caption word and
// style from here, the thumbnail view's actions (actions/rsxactionsmulti.h) every value. Where
// the menus built from the rows show a command otherwise than its action, each has an entry.
// clang-format off
inline constexpr TRSCommandLook kMViewCommandLooks[] = {
    {"mview.SelectAll", "", TMsgLanguageWords::RSMsg_SelectAll, TMsgLanguageWords::RSMsg_SelectAllImagesInTheGrid, false, 11, TRSCommandStyle::rscmdButton, scCtrl | 'A'},
    {"mview.ShowText", "", TMsgLanguageWords::RSMsg_DisplayThumbnailText, TMsgLanguageWords::RSMsg_DisplayTextForThumbnails, false, 216, TRSCommandStyle::rscmdCheck, scNone},
    {"mview.AdjustColors", "", TMsgLanguageWords::RSMsg_AdjustColorsEllipsis, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"mview.AdjustColors", "action", TMsgLanguageWords::RSMsg_AdjustColors, TMsgLanguageWords::RSMsg_PerformColorEnhancementFunctionsOnTheImage, true, 28, TRSCommandStyle::rscmdButton, scNone},
    {"mview.ImageEffects", "", TMsgLanguageWords::RSMsg_ImageEffects, TMsgLanguageWords::RSMsg_PerformEffectsOnTheImage, true, 29, TRSCommandStyle::rscmdButton, scNone},
    {"mview.EditImage", "", TMsgLanguageWords::RSMsg_EditImageEllipsis, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"mview.EditImage", "action", TMsgLanguageWords::RSMsg_EditImage, TMsgLanguageWords::RSMsg_PerformEditingFunctionsOnTheImage, true, 111, TRSCommandStyle::rscmdButton, scNone},
    {"mview.FlipHorizontal", "", TMsgLanguageWords::RSMsg_FlipHorizontal, TMsgLanguageWords::RSMsg_FlipTheImageFromLeftToRight, false, 16, TRSCommandStyle::rscmdButton, scNone},
    {"mview.FlipVertical", "", TMsgLanguageWords::RSMsg_FlipVertical, TMsgLanguageWords::RSMsg_FlipTheImageFromTopToBottom, false, 17, TRSCommandStyle::rscmdButton, scNone},
    {"mview.RotateRight", "", TMsgLanguageWords::RSMsg_RotateRight, TMsgLanguageWords::RSMsg_RotateTheImage90Clockwise, false, 15, TRSCommandStyle::rscmdButton, scNone},
    {"mview.RotateLeft", "", TMsgLanguageWords::RSMsg_RotateLeft, TMsgLanguageWords::RSMsg_RotateTheImage90CounterClockwise, false, 13, TRSCommandStyle::rscmdButton, scNone},
    {"mview.PrintPreviewTitled", "", TMsgLanguageWords::RSMsg_PrintPreview, TMsgLanguageWords::RSMsg_DisplayAPreviewOfYourPrinting, false, 27, TRSCommandStyle::rscmdButton, scCtrl | 'P'},
    {"mview.LayoutThumbnails", "", TMsgLanguageWords::RSMsg_ThumbnailView, TMsgLanguageWords::RSMsg_DisplayThumbnails, false, 112, TRSCommandStyle::rscmdChoice, scNone},
    {"mview.LayoutLargeThumbnails", "", TMsgLanguageWords::RSMsg_LargeThumbnailView, TMsgLanguageWords::RSMsg_DisplayLargeThumbnails, false, 130, TRSCommandStyle::rscmdChoice, scNone},
    {"mview.LayoutDetails", "", TMsgLanguageWords::RSMsg_DetailView, TMsgLanguageWords::RSMsg_DisplayFileDetails, false, 113, TRSCommandStyle::rscmdChoice, scNone},
    {"mview.LayoutColumns", "", TMsgLanguageWords::RSMsg_ColumnView, TMsgLanguageWords::RSMsg_DisplayFileColumnsView, false, 128, TRSCommandStyle::rscmdChoice, scNone},
    {"mview.LayoutFileList", "", TMsgLanguageWords::RSMsg_FileListView, TMsgLanguageWords::RSMsg_DisplayFileListView, false, 129, TRSCommandStyle::rscmdChoice, scNone},
    {"mview.SortByName", "", TMsgLanguageWords::RSMSG_NAME, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"mview.SortByName", "action", TMsgLanguageWords::RSMsg_Filename, TMsgLanguageWords::RSMsg_SortByX, false, 114, TRSCommandStyle::rscmdChoice, scNone},
    {"mview.SortByType", "", TMsgLanguageWords::RSMSG_Type, TMsgLanguageWords::RSMsg_SortByX, false, 115, TRSCommandStyle::rscmdChoice, scNone},
    {"mview.SortBySize", "", TMsgLanguageWords::RSMSG_SIZE, TMsgLanguageWords::RSMsg_SortByX, false, 116, TRSCommandStyle::rscmdChoice, scNone},
    {"mview.SortByDateCreated", "", TMsgLanguageWords::RSMSG_DateCreated, TMsgLanguageWords::RSMsg_SortByX, false, 117, TRSCommandStyle::rscmdChoice, scNone},
    {"mview.SortByDateModified", "", TMsgLanguageWords::RSMSG_DateModified, TMsgLanguageWords::RSMsg_SortByX, false, 118, TRSCommandStyle::rscmdChoice, scNone},
    {"mview.SortByDimensions", "", TMsgLanguageWords::RSMSG_Dimensions, TMsgLanguageWords::RSMsg_SortByX, false, 119, TRSCommandStyle::rscmdChoice, scNone},
};
// clang-format on
consteval const TRSCommandLook& MViewCommandLook(std::string_view Name, std::string_view Variant = {}) {
    return CommandLook(kMViewCommandLooks, Name, Variant);
}

// The presentations of the folder view's commands: the rows take their caption word and style
// from here, the folder view's actions (actions/rsxactionsfolder.h) every value. The menus
// built from the rows caption most of them otherwise than the actions: each has an entry.
// clang-format off
inline constexpr TRSCommandLook kFolderCommandLooks[] = {
    {"foldermview.NewFolder", "", TMsgLanguageWords::RSMsg_NewFolderEllipsis, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.NewFolder", "action", TMsgLanguageWords::RSMsg_CreateFolder, TMsgLanguageWords::RSMsg_CreateANewFolderAtTheCurrentLocation, true, 109, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.Refresh", "", TMsgLanguageWords::RSMsg_Refresh, TMsgLanguageWords::RSMsg_RefreshTheFileListing, false, 99, TRSCommandStyle::rscmdButton, vkF5},
    {"foldermview.ExecuteFolderVerb", "", TMsgLanguageWords::RSMsg_Properties, rsNoMsgWord, false, 211, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.ExecuteFileVerb", "", TMsgLanguageWords::RSMsg_OpenFile, rsNoMsgWord, false, 100, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.UpOneLevel", "", TMsgLanguageWords::RSMsg_UpOneLevel, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.UpOneLevel", "action", TMsgLanguageWords::RSMsg_GoUp, TMsgLanguageWords::RSMsg_OpenTheParentOfTheCurrentFolder, false, 101, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.MoveToFolder", "", TMsgLanguageWords::RSMsg_MoveToFolderEllipsis, TMsgLanguageWords::RSMsg_MoveTheSelectedFilesToANewFolder, false, 102, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.CopyToFolder", "", TMsgLanguageWords::RSMsg_CopyToFolderEllipsis, TMsgLanguageWords::RSMsg_CopyTheSelectedFilesToANewFolder, false, 103, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.Delete", "", TMsgLanguageWords::RSMsg_Delete, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.Delete", "action", TMsgLanguageWords::RSMsg_DeleteFiles, TMsgLanguageWords::RSMsg_DeleteTheSelectedFilesFromTheFolder, false, 104, TRSCommandStyle::rscmdButton, scCtrl | vkDelete},
    {"foldermview.Copy", "", TMsgLanguageWords::RSMsg_Copy, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.Copy", "action", TMsgLanguageWords::RSMsg_CopyFilesToClipboard, TMsgLanguageWords::RSMsg_CopyTheSelectedFilesToTheClipboard, false, 105, TRSCommandStyle::rscmdButton, scCtrl | 'C'},
    {"foldermview.Cut", "", TMsgLanguageWords::RSMsg_Cut, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.Cut", "action", TMsgLanguageWords::RSMsg_CutFilesToClipboard, TMsgLanguageWords::RSMsg_CutTheSelectedFilesToTheClipboard, false, 105, TRSCommandStyle::rscmdButton, scCtrl | 'X'},
    {"foldermview.Paste", "", TMsgLanguageWords::RSMsg_Paste, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.Paste", "action", TMsgLanguageWords::RSMsg_PasteFilesFromClipboard, TMsgLanguageWords::RSMsg_PasteFilesFromTheClipboardToThisFolder, false, 106, TRSCommandStyle::rscmdButton, scCtrl | 'V'},
    {"foldermview.Rename", "", TMsgLanguageWords::RSMsg_Rename, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"foldermview.Rename", "action", TMsgLanguageWords::RSMsg_RenameFile, TMsgLanguageWords::RSMsg_SpecifyANewNameForTheSelectedFile, true, 107, TRSCommandStyle::rscmdButton, scNone},
};
// clang-format on
consteval const TRSCommandLook& FolderCommandLook(std::string_view Name, std::string_view Variant = {}) {
    return CommandLook(kFolderCommandLooks, Name, Variant);
}

} // namespace rs
