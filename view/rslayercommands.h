#pragma once
// The image view's layer commands as rows of the command registry (rscommands.h): adding,
// removing, merging, arranging, selecting, grouping, aligning and cropping layers, the layer
// properties dialog, opening and saving image and layer files, and the mouse's layer modes.
// Each row is named "layer.<Command>", belongs to the category "layer" and runs on a
// TRastrumView (any other target: not enabled, nothing done). A row's Enabled is the
// command's own condition on the view (two selected layers to merge, a layer above the
// background to send backward ...); whatever binds the row adds its own conditions on top.
//
// Undo: the operations record their entries as the view's options say (loAutoUndoChangesByUser
// for removing and arranging, loAutoUndoChangesByCode for the rest); a caller that wants the
// code's changes recorded whenever the user's are brackets the run (the ready-made actions do).
//
// A row answers false when it changed nothing: a cancelled dialog, a file that did not load or
// save (reported to the user through the dialog service, the view's undo, redo and Modified
// left as they were).
#include <cstdint>
#include <string>
#include <string_view>

#include "rscommandlook.h"
#include "rsdefs.h"
#include "rsfieldtable.h"
#include "rslayerowner.h"

namespace rs {

class TRastrumView;

// "layer.Add": the layer to add. Without the dialog an image layer asks for its picture when
// the view's loAutoPromptForImage is on (a cancelled prompt adds nothing); with it the view's
// new-layer dialog runs with Shape and DefaultText as the settings' defaults for its time.
#define RS_LAYERADDCOMMAND_FIELDS(F)                                                                         \
    F(TRSLayerKind, LayerKind, kAnyValue.Ordinals(TRSLayerKindCount), TRSLayerKind::rslkImage)               \
    F(TRSShape, Shape, kAnyValue.Ordinals(TRSShapeCount), TRSShape::rssEllipse)                              \
    F(std::string, DefaultText, kAnyValue, )                                                                 \
    F(bool, UseNewLayerDialog, kAnyValue, false)

struct TRSLayerAddCommandParams {
    RS_FIELD_DATA_TABLE(TRSLayerAddCommandParams, RS_LAYERADDCOMMAND_FIELDS)
};

// "layer.CropBackground": what LayersCropBackground gets besides SelectedOnly.
#define RS_LAYERCROPCOMMAND_FIELDS(F)                                                                        \
    F(int32_t, FillAlpha, kAnyValue, 255)                                                                    \
    F(bool, AllowReduce, kAnyValue, true)                                                                    \
    F(bool, AllowEnlarge, kAnyValue, true)

struct TRSLayerCropCommandParams {
    RS_FIELD_DATA_TABLE(TRSLayerCropCommandParams, RS_LAYERCROPCOMMAND_FIELDS)
};

// "layer.Open", "layer.Save", "layer.SaveAs": the dialog's title and whether it offers layer
// files only; whether a save of several layers into a format without layers writes the
// merged picture (the view keeps its layers); whether Save is enabled only for a changed
// image. FileName is written by the row: the file opened or saved (kept when nothing was).
#define RS_LAYERFILECOMMAND_FIELDS(F)                                                                        \
    F(std::string, DialogTitle, kAnyValue, )                                                                 \
    F(bool, LockToRSN, kAnyValue, false)                                                                     \
    F(bool, AutoSaveMerged, kAnyValue, true)                                                                 \
    F(bool, EnableOnlyWhenChanged, kAnyValue, true)                                                          \
    F(std::string, FileName, kAnyValue, )

struct TRSLayerFileCommandParams {
    RS_FIELD_DATA_TABLE(TRSLayerFileCommandParams, RS_LAYERFILECOMMAND_FIELDS)
};

// The mouse's layer modes ("layer.EditLayers", "layer.CreateImageLayers" ...): Exclusive
// switches every other mode off; AllowEditing adds the mode's companions (moving, resizing and
// turning to the creation modes, point editing to the others); PromptForImage (image layers
// only) sets both loAutoPromptForImage and loAutoTextEditing. KeepRotate is cleared by the row,
// for good, once it ran on a view without the rotation grip: the companions then no longer
// turn layers.
#define RS_LAYERMODECOMMAND_FIELDS(F)                                                                        \
    F(bool, Exclusive, kAnyValue, false)                                                                     \
    F(bool, AllowEditing, kAnyValue, false)                                                                  \
    F(bool, PromptForImage, kAnyValue, true)                                                                 \
    F(bool, KeepRotate, kAnyValue, true)

struct TRSLayerModeCommandParams {
    RS_FIELD_DATA_TABLE(TRSLayerModeCommandParams, RS_LAYERMODECOMMAND_FIELDS)
};

// Registers the rows; UnregisterLayerCommands removes them. Registering twice replaces the
// rows in place.
void RegisterLayerCommands();
void UnregisterLayerCommands();

// Whether a layer mode row's mode is on in View (the row's Checked): for "layer.EditLayers"
// moving, resizing and turning without point editing or any creation mode, for the others
// the row's own mode. False for a name that is no mode row.
bool LayerModeActive(const std::string& RowName, TRastrumView& View);

// The presentations of the layer commands: the rows take their caption word and style from
// here, the layer management actions (actions/rsxactionslayers.h) every value; each kind of
// new layer is an action of its own over layer.Add.
// clang-format off
inline constexpr TRSCommandLook kLayerCommandLooks[] = {
    {"layer.Add", "", TMsgLanguageWords::RSMsg_NewLayer, TMsgLanguageWords::RSMsg_AddANewLayerToThisImage, false, 44, TRSCommandStyle::rscmdButton, 0},
    {"layer.Add", "NewImageLayer", TMsgLanguageWords::RSMsg_NewImageLayer, TMsgLanguageWords::RSMsg_AddANewLayerToThisImage, false, 166, TRSCommandStyle::rscmdButton, 0},
    {"layer.Add", "NewShapeLayer", TMsgLanguageWords::RSMsg_NewShapeLayer, TMsgLanguageWords::RSMsg_AddANewLayerToThisImage, false, 167, TRSCommandStyle::rscmdButton, 0},
    {"layer.Add", "NewLineLayer", TMsgLanguageWords::RSMsg_NewLineLayer, TMsgLanguageWords::RSMsg_AddANewLayerToThisImage, false, 168, TRSCommandStyle::rscmdButton, 0},
    {"layer.Add", "NewPolylineLayer", TMsgLanguageWords::RSMsg_NewPolylineLayer, TMsgLanguageWords::RSMsg_AddANewLayerToThisImage, false, 169, TRSCommandStyle::rscmdButton, 0},
    {"layer.Add", "NewAngleLayer", TMsgLanguageWords::RSMsg_NewAngleLayer, TMsgLanguageWords::RSMsg_AddANewLayerToThisImage, false, 193, TRSCommandStyle::rscmdButton, 0},
    {"layer.Add", "NewTextLayer", TMsgLanguageWords::RSMsg_NewTextLayer, TMsgLanguageWords::RSMsg_AddANewLayerToThisImage, false, 170, TRSCommandStyle::rscmdButton, 0},
    {"layer.Merge", "", TMsgLanguageWords::RSMsg_MergeLayers, TMsgLanguageWords::RSMsg_MergeSelectedLayersIntoASingleLayer, false, 123, TRSCommandStyle::rscmdButton, 0},
    {"layer.MergeToBackground", "", TMsgLanguageWords::RSMsg_MergeToBackground, TMsgLanguageWords::RSMsg_MergeTheSelectedLayerWithTheBackgroundImage, false, 204, TRSCommandStyle::rscmdButton, 0},
    {"layer.MergeAll", "", TMsgLanguageWords::RSMsg_MergeAllLayers, TMsgLanguageWords::RSMsg_MergeAllLayersOfTheImageIntoASingleLayer, false, 46, TRSCommandStyle::rscmdButton, 0},
    {"layer.Remove", "", TMsgLanguageWords::RSMsg_RemoveLayer, TMsgLanguageWords::RSMsg_RemoveTheSelectedLayersFromTheImage, false, 45, TRSCommandStyle::rscmdButton, 0},
    {"layer.SendToBack", "", TMsgLanguageWords::RSMsg_SendToBack, TMsgLanguageWords::RSMsg_PositionTheSelectedLayerBehindAllOthers, false, 91, TRSCommandStyle::rscmdButton, 0},
    {"layer.SendBackward", "", TMsgLanguageWords::RSMsg_SendBackward, TMsgLanguageWords::RSMsg_MoveTheSelectedLayerBackward, false, 92, TRSCommandStyle::rscmdButton, 0},
    {"layer.BringForward", "", TMsgLanguageWords::RSMsg_BringForward, TMsgLanguageWords::RSMsg_MoveTheSelectedLayerForward, false, 93, TRSCommandStyle::rscmdButton, 0},
    {"layer.BringToFront", "", TMsgLanguageWords::RSMsg_BringToFront, TMsgLanguageWords::RSMsg_BringTheSelectedLayerToTheFrontOfAllOthers, false, 94, TRSCommandStyle::rscmdButton, 0},
    {"layer.SelectAll", "", TMsgLanguageWords::RSMsg_SelectAll, TMsgLanguageWords::RSMsg_SelectAllLayersOfTheImage, false, 124, TRSCommandStyle::rscmdButton, 0},
    {"layer.Group", "", TMsgLanguageWords::RSMsg_GroupLayers, TMsgLanguageWords::RSMsg_AddSelectedLayersToASelectionGroup, false, 126, TRSCommandStyle::rscmdButton, 0},
    {"layer.Ungroup", "", TMsgLanguageWords::RSMsg_UngroupLayers, TMsgLanguageWords::RSMsg_RemoveSelectedLayersFromSelectionGroup, false, 127, TRSCommandStyle::rscmdButton, 0},
    {"layer.CropBackground", "", TMsgLanguageWords::RSMsg_CropBackgroundToSelection, TMsgLanguageWords::RSMsg_CropTheBackgroundImageToMatchSelectedLayers, false, 154, TRSCommandStyle::rscmdButton, 0},
    {"layer.Properties", "", TMsgLanguageWords::RSMsg_SetLayerProperties, TMsgLanguageWords::RSMsg_DisplayTheLayerPropertiesDialog, true, 77, TRSCommandStyle::rscmdButton, scAlt | vkReturn},
    {"layer.Open", "", TMsgLanguageWords::RSMsg_OpenFile, TMsgLanguageWords::RSMsg_LoadAnImageFromFile, true, 7, TRSCommandStyle::rscmdButton, scCtrl | 'O'},
    {"layer.Save", "", TMsgLanguageWords::RSMSG_SAVE, TMsgLanguageWords::RSMsg_SaveChangesToThisImageToFile, false, 8, TRSCommandStyle::rscmdButton, scCtrl | 'S'},
    {"layer.SaveAs", "", TMsgLanguageWords::RSMsg_SaveAs, TMsgLanguageWords::RSMsg_SaveThisImageToANewFilename, true, 9, TRSCommandStyle::rscmdButton, scCtrl | scAlt | 'S'},
    {"layer.EditLayers", "", TMsgLanguageWords::RSMsg_EditLayers, TMsgLanguageWords::RSMsg_UseTheMouseToMoveResizeAndRotateLayers, false, 188, TRSCommandStyle::rscmdChoice, 0},
    {"layer.CreateImageLayers", "", TMsgLanguageWords::RSMsg_AddImageLayers, TMsgLanguageWords::RSMsg_ClickAndDragToCreateAnImageLayer, false, 141, TRSCommandStyle::rscmdChoice, 0},
    {"layer.CreateShapeLayers", "", TMsgLanguageWords::RSMsg_AddShapeLayers, TMsgLanguageWords::RSMsg_ClickAndDragToCreateAShapeLayer, false, 142, TRSCommandStyle::rscmdChoice, 0},
    {"layer.CreateTextLayers", "", TMsgLanguageWords::RSMsg_AddTextLayers, TMsgLanguageWords::RSMsg_ClickAndDragToCreateATextLayer, false, 145, TRSCommandStyle::rscmdChoice, 0},
    {"layer.ClickCreateLineLayers", "", TMsgLanguageWords::RSMsg_AddLineLayers, TMsgLanguageWords::RSMsg_ClickAndDragToCreateALineLayer, false, 143, TRSCommandStyle::rscmdChoice, 0},
    {"layer.ClickCreatePolylineLayers", "", TMsgLanguageWords::RSMsg_AddPolylineLayers, TMsgLanguageWords::RSMsg_ClickMultiplePointsToCreateAPolylineLayer, false, 144, TRSCommandStyle::rscmdChoice, 0},
    {"layer.ClickCreateAngleLayers", "", TMsgLanguageWords::RSMsg_AddAngleLayers, TMsgLanguageWords::RSMsg_ClickThreePointsToCreateAnAngleLayer, false, 82, TRSCommandStyle::rscmdChoice, 0},
    {"layer.AlignLeftEdges", "", TMsgLanguageWords::RSMsg_AlignOnLeft, TMsgLanguageWords::RSMsg_AlignSelectedLayersToTheEdgeOfTheLeftmostLayer, false, 146, TRSCommandStyle::rscmdButton, 0},
    {"layer.AlignRightEdges", "", TMsgLanguageWords::RSMsg_AlignOnRight, TMsgLanguageWords::RSMsg_AlignSelectedLayersToTheEdgeOfTheRightmostLayer, false, 147, TRSCommandStyle::rscmdButton, 0},
    {"layer.AlignTopEdges", "", TMsgLanguageWords::RSMsg_AlignTops, TMsgLanguageWords::RSMsg_AlignSelectedLayersToTheEdgeOfTheTopmostLayer, false, 148, TRSCommandStyle::rscmdButton, 0},
    {"layer.AlignBottomEdges", "", TMsgLanguageWords::RSMsg_AlignBottoms, TMsgLanguageWords::RSMsg_AlignSelectedLayersToTheEdgeOfTheBottommostLayer, false, 149, TRSCommandStyle::rscmdButton, 0},
    {"layer.AlignHorizontalCenters", "", TMsgLanguageWords::RSMsg_AlignHorizontalCenters, TMsgLanguageWords::RSMsg_AlignSelectedLayersToHaveTheSameHorizontalCenter, false, 150, TRSCommandStyle::rscmdButton, 0},
    {"layer.AlignVerticalCenters", "", TMsgLanguageWords::RSMsg_AlignVerticalCenters, TMsgLanguageWords::RSMsg_AlignSelectedLayersToHaveTheSameVerticalCenter, false, 151, TRSCommandStyle::rscmdButton, 0},
    {"layer.MatchWidth", "", TMsgLanguageWords::RSMsg_MatchWidths, TMsgLanguageWords::RSMsg_ResizeAllSelectedLayersToTheWidthOfTheWidestLayer, false, 152, TRSCommandStyle::rscmdButton, 0},
    {"layer.MatchHeight", "", TMsgLanguageWords::RSMsg_MatchHeights, TMsgLanguageWords::RSMsg_ResizeAllSelectedLayersToTheHeightOfTheTallestLayer, false, 153, TRSCommandStyle::rscmdButton, 0},
};
// clang-format on
consteval const TRSCommandLook& LayerCommandLook(std::string_view Name, std::string_view Variant = {}) {
    return CommandLook(kLayerCommandLooks, Name, Variant);
}

} // namespace rs
