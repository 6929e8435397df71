#pragma once
// The image view's own commands as rows of the command registry (rscommands.h), named
// "view.<Command>", category "view": selection, zoom and fit, frame steps, and opening and
// saving the view's image through its I/O component's dialogs. A row runs on a target that
// is a TRastrumView; its Enabled and Checked are the command's own conditions (a selection
// to clear, a frame to step to), whatever presents the command adds its own on top.
//
// The file rows take a TRSViewFileCommandParams: the dialog's title and file types, and the
// name the command loaded or saved (written back by the row, "" until then).
#include <cstdint>
#include <string>
#include <string_view>

#include "rscommandlook.h"
#include "rsfieldtable.h"

namespace rs {

class TRastrumView;

#define RS_VIEWFILECOMMAND_FIELDS(F)                                                                         \
    F(std::string, DialogTitle, kAnyValue, )                                                                 \
    F(int32_t, DefaultFilter, kAnyValue, -1)                                                                 \
    F(int32_t, LimitToFileType, kAnyValue, -1)                                                               \
    F(std::string, FileName, kAnyValue, )

struct TRSViewFileCommandParams {
    RS_FIELD_DATA_TABLE(TRSViewFileCommandParams, RS_VIEWFILECOMMAND_FIELDS)
};

// Registers (again) the view's rows; every image view does on its first start, a program may
// call it before.
void RegisterViewCommands();
void UnregisterViewCommands();

// Whether plain Save can write View's image back to Name in Name's own format: a local file
// whose format this program writes, and a document of pages (PDF, PostScript) only while
// View shows it in its PDF viewer (a page read as a picture would replace the document with
// that one page). Anything else (an address, a format only read such as a camera RAW, a
// page of a document) is saved through the save dialog instead.
bool CanSaveInPlace(TRastrumView& View, const std::string& Name);

// The presentations of the image view's commands and of the processing and dialog commands
// its ready-made actions run (actions/rsxactions_view.h). The view's rows, the processing
// edit rows and the print preview row take their caption word and style from here; the rows
// made from the operation records keep the operation's caption, so the entries of those
// commands are the actions' alone. The actions read every value.
// clang-format off
inline constexpr TRSCommandLook kViewCommandLooks[] = {
    {"view.Deselect", "", TMsgLanguageWords::RSMsg_Deselect, TMsgLanguageWords::RSMsg_ClearYourSelection, false, 12, TRSCommandStyle::rscmdButton, 0},
    {"view.InvertSelection", "", TMsgLanguageWords::RSMsg_InvertSelection, TMsgLanguageWords::RSMsg_InvertSelection, false, 206, TRSCommandStyle::rscmdButton, 0},
    {"view.Fit", "", TMsgLanguageWords::RSMsg_FitImage, TMsgLanguageWords::RSMsg_DisplayTheImageAtTheSizeOfTheWindow, false, 41, TRSCommandStyle::rscmdCheck, 0},
    {"view.FitToWidth", "", TMsgLanguageWords::RSMsg_FitImageToWidth, TMsgLanguageWords::RSMsg_DisplayTheImageAtTheWidthOfTheWindow, false, 43, TRSCommandStyle::rscmdCheck, 0},
    {"view.ZoomIn", "", TMsgLanguageWords::RSMsg_ZoomIn, TMsgLanguageWords::RSMsg_DisplayTheImageLarger, false, 22, TRSCommandStyle::rscmdButton, 0},
    {"view.ZoomOut", "", TMsgLanguageWords::RSMsg_ZoomOut, TMsgLanguageWords::RSMsg_DisplayTheImageSmaller, false, 23, TRSCommandStyle::rscmdButton, 0},
    {"view.ZoomFullSize", "", TMsgLanguageWords::RSMsg_ZoomToFullSize, TMsgLanguageWords::RSMsg_DisplayTheImageAtFullSize, false, 24, TRSCommandStyle::rscmdCheck, 0},
    {"proc.DoAdjustPreviews", "", TMsgLanguageWords::RSMsg_AdjustColors, TMsgLanguageWords::RSMsg_PerformColorEnhancementFunctionsOnTheImage, true, 28, TRSCommandStyle::rscmdButton, 0},
    {"proc.DoEffectPreviews", "", TMsgLanguageWords::RSMsg_ImageEffects, TMsgLanguageWords::RSMsg_PerformEffectsOnTheImage, true, 29, TRSCommandStyle::rscmdButton, 0},
    {"proc.DoEditPreviews", "", TMsgLanguageWords::RSMsg_EditImage, TMsgLanguageWords::RSMsg_PerformEditingFunctionsOnTheImage, true, 111, TRSCommandStyle::rscmdButton, 0},
    {"proc.ConvertToGray", "action", TMsgLanguageWords::RSMsg_ConvertToGray, TMsgLanguageWords::RSMsg_ReduceTheColorsOfTheImageToGrayscale, false, 30, TRSCommandStyle::rscmdButton, 0},
    {"proc.HistAutoEqualize", "action", TMsgLanguageWords::RSMsg_AutoEqualizeColors, TMsgLanguageWords::RSMsg_EqualizesTheColorHistogramForTheSelectedRegion, false, 32, TRSCommandStyle::rscmdButton, 0},
    {"proc.AutoSharp", "action", TMsgLanguageWords::RSMsg_AUTOSHARPEN, TMsgLanguageWords::RSMsg_ApplyASharpeningFilterToTheImage, false, 213, TRSCommandStyle::rscmdButton, 0},
    {"proc.AutoVevirUdhance1", "action", TMsgLanguageWords::RSMsg_AutoEnhance, TMsgLanguageWords::RSMsg_AutomaticallyEnhanceTheImageColors, false, 214, TRSCommandStyle::rscmdButton, 0},
    {"proc.Negative", "action", TMsgLanguageWords::RSMsg_Negative, TMsgLanguageWords::RSMsg_InvertTheColorsOfTheImage, false, 31, TRSCommandStyle::rscmdButton, 0},
    {"proc.FlipHorizontal", "action", TMsgLanguageWords::RSMsg_FlipHorizontal, TMsgLanguageWords::RSMsg_FlipTheImageFromLeftToRight, false, 16, TRSCommandStyle::rscmdButton, 0},
    {"proc.FlipVertical", "action", TMsgLanguageWords::RSMsg_FlipVertical, TMsgLanguageWords::RSMsg_FlipTheImageFromTopToBottom, false, 17, TRSCommandStyle::rscmdButton, 0},
    {"proc.RotateRight", "", TMsgLanguageWords::RSMsg_RotateRight, TMsgLanguageWords::RSMsg_RotateTheImage90Clockwise, false, 15, TRSCommandStyle::rscmdButton, 0},
    {"proc.RotateLeft", "", TMsgLanguageWords::RSMsg_RotateLeft, TMsgLanguageWords::RSMsg_RotateTheImage90CounterClockwise, false, 13, TRSCommandStyle::rscmdButton, 0},
    {"proc.CropSel", "action", TMsgLanguageWords::RSMsg_CropToSelection, TMsgLanguageWords::RSMsg_CropTheImageToTheCurrentSelection, false, 47, TRSCommandStyle::rscmdButton, 0},
    {"proc.CutToClipboard", "", TMsgLanguageWords::RSMsg_Cut, TMsgLanguageWords::RSMsg_CutTheSelectionToTheClipboard, false, 0, TRSCommandStyle::rscmdButton, scCtrl | 'X'},
    {"proc.CopyToClipboard", "", TMsgLanguageWords::RSMsg_Copy, TMsgLanguageWords::RSMsg_CopyCurrentImageOrSelectionToTheClipboard, false, 1, TRSCommandStyle::rscmdButton, scCtrl | 'C'},
    {"proc.PasteFromClipboard", "", TMsgLanguageWords::RSMsg_Paste, TMsgLanguageWords::RSMsg_PasteFromTheClipboard, false, 2, TRSCommandStyle::rscmdButton, scCtrl | 'V'},
    {"proc.Undo", "", TMsgLanguageWords::RSMsg_Undo, TMsgLanguageWords::RSMsg_UndoTheLastAction, false, 3, TRSCommandStyle::rscmdButton, scCtrl | 'Z'},
    {"proc.Redo", "", TMsgLanguageWords::RSMsg_Redo, TMsgLanguageWords::RSMsg_RedoTheLastActionThatWasUndone, false, 4, TRSCommandStyle::rscmdButton, scCtrl | 'Y'},
    {"view.PromptToOpen", "", TMsgLanguageWords::RSMsg_OpenFile, TMsgLanguageWords::RSMsg_LoadAnImageFromFile, true, 7, TRSCommandStyle::rscmdButton, scCtrl | 'O'},
    {"view.Save", "", TMsgLanguageWords::RSMSG_SAVE, TMsgLanguageWords::RSMsg_SaveChangesToThisImageToFile, false, 8, TRSCommandStyle::rscmdButton, scCtrl | 'S'},
    {"view.PromptToSave", "", TMsgLanguageWords::RSMsg_SaveAs, TMsgLanguageWords::RSMsg_SaveThisImageToANewFilename, true, 9, TRSCommandStyle::rscmdButton, scCtrl | scAlt | 'S'},
    {"iodialogs.PrintPreview", "", TMsgLanguageWords::RSMsg_PrintPreviewEllipsis, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"iodialogs.PrintPreview", "action", TMsgLanguageWords::RSMsg_PrintPreview, TMsgLanguageWords::RSMsg_DisplayAPreviewOfThisImageForPrinting, true, 27, TRSCommandStyle::rscmdButton, scCtrl | 'P'},
    {"view.SeekFirst", "", TMsgLanguageWords::RSMsg_FirstFrame, TMsgLanguageWords::RSMsg_DisplayTheFirstFrameOfThisImage, false, 18, TRSCommandStyle::rscmdButton, 0},
    {"view.SeekPrior", "", TMsgLanguageWords::RSMsg_PreviousFrame, TMsgLanguageWords::RSMsg_DisplayThePriorFrameOfThisImage, false, 19, TRSCommandStyle::rscmdButton, 0},
    {"view.SeekNext", "", TMsgLanguageWords::RSMsg_NextFrame, TMsgLanguageWords::RSMsg_DisplayTheNextFrameOfThisImage, false, 20, TRSCommandStyle::rscmdButton, 0},
    {"view.SeekLast", "", TMsgLanguageWords::RSMsg_LastFrame, TMsgLanguageWords::RSMsg_DisplayTheLastFrameOfThisImage, false, 21, TRSCommandStyle::rscmdButton, 0},
};
// clang-format on
consteval const TRSCommandLook& ViewCommandLook(std::string_view Name, std::string_view Variant = {}) {
    return CommandLook(kViewCommandLooks, Name, Variant);
}

} // namespace rs
