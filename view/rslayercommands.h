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

} // namespace rs
