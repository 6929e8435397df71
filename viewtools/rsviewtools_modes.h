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

} // namespace rs
