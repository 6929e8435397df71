#pragma once
// The parameter records of the thumbnail view's rows that take one (the rows of the
// ready-made commands, category "mview.Commands"; rsmview_actionrows.cpp):
// - "mview.Layout<Preset>" (Thumbnails, LargeThumbnails, Details, Columns, FileList): a style
//   with its zoom, texts shown, grid display; TRSMViewLayoutParams;
// - "mview.PrintPreviewTitled": the print preview with a title; TRSMViewPrintParams.
#include <string>

#include "rsfieldtable.h"

namespace rs {

// The rows the menus do not list.
inline constexpr const char* kMViewActionCategory = "mview.Commands";

// AutoAdjustStyle: the view's AutoAdjustStyle is turned on first (its style brings its
// preset texts and spacing).
#define RS_MVIEW_LAYOUT_FIELDS(F) F(bool, AutoAdjustStyle, kAnyValue, true)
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

} // namespace rs
