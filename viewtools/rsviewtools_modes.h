#pragma once
// The mouse modes and painting tools as switches of the command registry (rscommands.h):
// the rows a menu, a tool bar, a ready-made action or a test runs to put an image view into
// a mode or to turn a tool on and off, with what each switch keeps between runs in its
// parameter record.
//
// - "tool.mode.<Mode>" (category "view modes", a choice): toggles one mode of the view's
//   general set beside the modes that survive it (TRSMouseModeParams: Exclusive clears every
//   other mode first; AllowDeselect lets a second run switch the mode off). Switching the
//   last mode off leaves zoom and scroll on, so the view always has a mouse mode.
// - "tool.toggle.Brush", "tool.toggle.Retouch", "tool.toggle.Clone", "tool.toggle.Rotate"
//   (category "view tool switches", a toggle): switch the tool on with the record's set-up,
//   remembering both interaction sets in the record, and switch it off by giving those sets
//   back exactly. A record starts remembering zoom alone, so turning off a tool code turned
//   on restores plain zooming. A switch that takes over its tool from another switch (the
//   eraser clicked while the brush paints) keeps what it remembered, so that switching it off
//   ends the tool.
// - "tool.BrushSize": steps the brush size of the brush, clone and retouch tools by the
//   record's Step (never below 1), or with Step 0 asks for the size in an input box.
// - "tool.ApplyColor": hands the record's Color to the places its Targets name (the view's
//   background, the chroma key, the brush, the fill and the rotate tools, the current layer's
//   border and fill).
#include <cstdint>
#include <optional>

#include "graphics_types.h"
#include "rscommandlook.h"
#include "rsfieldtable.h"
#include "rsmouseinteract.h"
#include "rsview.h"
#include "rsviewtypes.h"
#include "rsxcursortool.h"
#include "rsxfilltool.h"
#include "rsxretouchtool.h"

namespace rs {

class TRastrumView;

// How a mode switch runs.
#define RS_MOUSEMODEPARAMS_FIELDS(F)                                                                         \
    F(bool, Exclusive, kAnyValue, false)                                                                     \
    F(bool, AllowDeselect, kAnyValue, true)
struct TRSMouseModeParams {
    RS_FIELD_DATA_TABLE(TRSMouseModeParams, RS_MOUSEMODEPARAMS_FIELDS)
};

// A tool switch's set-up and the interaction sets (and grid) it gives back when it is
// switched off. Only the fields of the row's tool are read.
#define RS_TOOLSWITCHPARAMS_FIELDS(F)                                                                        \
    F(TRSCursorShape, BrushShape, FieldRange(TRSCursorShape::rscsDefault, TRSCursorShape::rscsRoundRect),    \
      TRSCursorShape::rscsCircle)                                                                            \
    F(TRSBrushFill, BrushFill, FieldRange(TRSBrushFill::rsbfSolid, TRSBrushFill::rsbfSmartEraser),           \
      TRSBrushFill::rsbfSolid)                                                                               \
    F(int32_t, EraserOpacity, FieldRange(0, 100), 100)                                                       \
    F(TRSRetouchMode, RetouchMode, FieldRange(TRSRetouchMode::rsrmSmudge, TRSRetouchMode::rsrmCustom),       \
      TRSRetouchMode::rsrmSmudge)                                                                            \
    F(TColor, BackgroundColor, kColorValue, ToColor(static_cast<uint32_t>(-1)))                              \
    F(bool, ShowGuidelines, kAnyValue, false)                                                                \
    F(TRSMouseInteract, WasMouseInteract, kAnyValue, TRSMouseInteractItems::miZoom)                          \
    F(TRSMouseInteractLayers, WasLayerInteract, kAnyValue)                                                   \
    F(TRSGridKind, WasDisplayGridKind, FieldRange(TRSGridKind::rsdgNone, TRSGridKind::rsdgAuto),             \
      TRSGridKind::rsdgNone)
struct TRSToolSwitchParams {
    RS_FIELD_DATA_TABLE(TRSToolSwitchParams, RS_TOOLSWITCHPARAMS_FIELDS)
};

// The brush-size step: +1, -1, or 0 to ask for the size.
#define RS_BRUSHSIZESTEPPARAMS_FIELDS(F) F(int32_t, Step, FieldRange(-1, 1), 0)
struct TRSBrushSizeStepParams {
    RS_FIELD_DATA_TABLE(TRSBrushSizeStepParams, RS_BRUSHSIZESTEPPARAMS_FIELDS)
};

// A colour and the places it goes to.
#define RS_APPLYCOLORPARAMS_FIELDS(F)                                                                        \
    F(TColor, Color, kColorValue, ToColor(0xFFFFFF))                                                         \
    F(TRSColorSelectActions, Targets, kAnyValue, TRSColorSelectAction::rsccBrushColor,                       \
      TRSColorSelectAction::rsccFillColor, TRSColorSelectAction::rsccLayerFill)
struct TRSApplyColorParams {
    RS_FIELD_DATA_TABLE(TRSApplyColorParams, RS_APPLYCOLORPARAMS_FIELDS)
};

// Whether the mode is on: zoom-and-scroll (Own miZoom with Pair miScroll) needs both items,
// every other mode its own item.
bool MouseModeActive(TRastrumView& View, TRSMouseInteractItems Own,
                     std::optional<TRSMouseInteractItems> Pair = std::nullopt);
// One run of a mode switch on View (see the file comment); Pair is the second item a mode
// owns (miScroll for zoom-and-scroll, miPdfSelectRgn for PDF selection).
void ToggleMouseMode(TRastrumView& View, TRSMouseInteractItems Own, std::optional<TRSMouseInteractItems> Pair,
                     bool Exclusive, bool AllowDeselect);

// The tool switches' families.
enum class TRSToolSwitchKind : uint8_t { rstsBrush, rstsRetouch, rstsClone, rstsRotate };
// Whether View shows the tool switched on as P sets it up (the brush: its fill and shape;
// retouch: its mode; the rotate tool without auto-crop).
bool ToolSwitchOn(TRastrumView& View, TRSToolSwitchKind Kind, const TRSToolSwitchParams& P);
// Switches the tool off when it is on, else on; P remembers the sets to give back.
void ToggleToolSwitch(TRastrumView& View, TRSToolSwitchKind Kind, TRSToolSwitchParams& P);

// The combined brush size of View's brush tool (width, or width * 10000 + height).
int32_t ViewBrushSize(TRastrumView& View);
// Sets Size on the brush, clone and retouch tools.
void SetViewBrushSize(TRastrumView& View, int32_t Size);

// Whether Targets can be applied to View: a layer's border or fill alone need a current
// layer above the background that has that feature, both need a current layer above it.
bool ColorTargetsAvailable(TRastrumView& View, const TRSColorSelectActions& Targets);
// Hands Color to every place of Targets, in their order.
void ApplyColorToTargets(TRastrumView& View, TColor Color, const TRSColorSelectActions& Targets);

// Registers the rows above.
void RegisterViewModeCommands();

// The presentations of the mouse modes, tool switches and tool parameters: the rows take their
// caption word and style from here, the mode actions (actions/rsxactions_modes.h) every value;
// each brush fill and retouch mode is an action of its own over its tool's switch.
// clang-format off
inline constexpr TRSCommandLook kViewModeCommandLooks[] = {
    {"tool.mode.Select", "", TMsgLanguageWords::RSMsg_RectangularSelect, TMsgLanguageWords::RSMsg_SelectARectangularAreaOfYourImage, false, 53, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.SelectCircle", "", TMsgLanguageWords::RSMsg_CircularSelect, TMsgLanguageWords::RSMsg_SelectACircularAreaOfYourImage, false, 54, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.SelectLasso", "", TMsgLanguageWords::RSMsg_LassoSelect, TMsgLanguageWords::RSMsg_PerformAnIrregularSelectionOfYourImageByDraggingTheMouse, false, 55, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.SelectMagicWand", "", TMsgLanguageWords::RSMsg_SelectByColor, TMsgLanguageWords::RSMsg_SelectAPortionOfYourImageOfASimilarColor, false, 56, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.SelectPolygon", "", TMsgLanguageWords::RSMsg_PolygonSelect, TMsgLanguageWords::RSMsg_PerformAnIrregularSelectionOfYourImageByClickingTheMouse, false, 57, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.SelectZoom", "", TMsgLanguageWords::RSMsg_ZoomToSelection, TMsgLanguageWords::RSMsg_SelectAnAreaOfTheImageToZoomInto, false, 58, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.ZoomAndScroll", "", TMsgLanguageWords::RSMsg_ZoomAndScroll, TMsgLanguageWords::RSMsg_LeftClickTheImageToZoomInRightClickToZoomOut, false, 187, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.ColorFill", "", TMsgLanguageWords::RSMsg_FloodFill, TMsgLanguageWords::RSMsg_ClickToReplaceTheColorOfAnAreaWithANewColor, false, 67, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.ColorPicker", "", TMsgLanguageWords::RSMsg_ColorPicker, TMsgLanguageWords::RSMsg_ClickTheImageToSelectAColor, false, 69, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.MeasureLength", "", TMsgLanguageWords::RSMsg_MeasureLength, TMsgLanguageWords::RSMsg_MeasureTheDistanceBetweenTwoPoints, false, 184, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.MeasureRect", "", TMsgLanguageWords::RSMsg_MeasureArea, TMsgLanguageWords::RSMsg_MeasureARectangularArea, false, 185, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.MeasureEllipse", "", TMsgLanguageWords::RSMsg_MeasureEllipse, TMsgLanguageWords::RSMsg_MeasureACircularArea, false, 186, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.MeasurePath", "", TMsgLanguageWords::RSMsg_MeasurePath, TMsgLanguageWords::RSMsg_MeasureAPathOrAreaWithMultipleClicks, false, 246, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.MeasureAngle", "", TMsgLanguageWords::RSMsg_MeasureAngle, TMsgLanguageWords::RSMsg_MeasureAnAngleByClickingThreePoints, false, 191, TRSCommandStyle::rscmdChoice, 0},
    {"tool.mode.PdfSelect", "", TMsgLanguageWords::RSMsg_SelectTextAndImages, TMsgLanguageWords::RSMsg_SelectTextAndImagesWithinTheCurrentPage, false, 247, TRSCommandStyle::rscmdChoice, 0},
    {"tool.toggle.Brush", "", TMsgLanguageWords::RSMsg_PaintBrush, TMsgLanguageWords::RSMsg_PaintOntoTheImage, false, 176, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Brush", "SprayCan", TMsgLanguageWords::RSMsg_SprayCan, TMsgLanguageWords::RSMsg_SprayOntoTheImage, false, 177, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Brush", "Eraser", TMsgLanguageWords::RSMsg_Eraser, TMsgLanguageWords::RSMsg_UseTheMouseToEraseTheImage, false, 182, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Brush", "EraseBackground", TMsgLanguageWords::RSMsg_EraseBackground, TMsgLanguageWords::RSMsg_PaintTheBackgroundAreaOfTheImageToEraseIt, false, 216, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Retouch", "", TMsgLanguageWords::RSMsg_Retouch, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdCheck, scNone},
    {"tool.toggle.Retouch", "Smudge", TMsgLanguageWords::RSMsg_Smudge, TMsgLanguageWords::RSMsg_UseMouseToSmudgeTheImage, false, 218, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Retouch", "BLUR", TMsgLanguageWords::RSMsg_BLUR, TMsgLanguageWords::RSMsg_UseMouseToBlurTheImage, false, 219, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Retouch", "MOTIONBLUR", TMsgLanguageWords::RSMsg_MOTIONBLUR, TMsgLanguageWords::RSMsg_UseMouseToAddMotionBlurTheImage, false, 220, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Retouch", "Smooth", TMsgLanguageWords::RSMsg_Smooth, TMsgLanguageWords::RSMsg_UseMouseToSmoothTheImage, false, 221, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Retouch", "Pixelize", TMsgLanguageWords::RSMsg_Pixelize, TMsgLanguageWords::RSMsg_UseMouseToPixelizeTheImage, false, 222, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Retouch", "BRIGHTNESS", TMsgLanguageWords::RSMSG_BRIGHTNESS, TMsgLanguageWords::RSMsg_UseMouseToBrightenTheImage, false, 223, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Retouch", "Inpaint", TMsgLanguageWords::RSMsg_Inpaint, TMsgLanguageWords::RSMsg_UseMouseToFixBlemishesInTheImage, false, 224, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Clone", "", TMsgLanguageWords::RSMsg_CloneBrushTool, TMsgLanguageWords::RSMsg_CloneContentFromOneAreaOfTheImageToAnother, false, 175, TRSCommandStyle::rscmdCheck, 0},
    {"tool.toggle.Rotate", "", TMsgLanguageWords::RSMsg_DragToRotate, TMsgLanguageWords::RSMsg_DragTheImageToFreelyRotate, false, 178, TRSCommandStyle::rscmdCheck, 0},
    {"tool.ApplyColor", "", TMsgLanguageWords::RSMsg_SelectColor, TMsgLanguageWords::RSMsg_DisplayTheColorSelector, true, 66, TRSCommandStyle::rscmdButton, 0},
    {"tool.BrushSize", "", TMsgLanguageWords::RSMsg_BrushSize, TMsgLanguageWords::RSMsg_BrushSize, false, 205, TRSCommandStyle::rscmdButton, 0},
};
// clang-format on
consteval const TRSCommandLook& ViewModeCommandLook(std::string_view Name, std::string_view Variant = {}) {
    return CommandLook(kViewModeCommandLooks, Name, Variant);
}

} // namespace rs
