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

} // namespace rs
