#pragma once
// The image view's mouse modes and painting tools as actions: the mode actions (selection
// shapes, zoom and scroll, flood fill, colour picker, the measures, PDF selection) switch a mode
// of the view's general interaction set; the tool actions (brush, spray, erasers, the retouch
// brushes, clone, free rotation) switch a tool on and off, giving back the interaction sets
// that were active before; Select Color and Brush Size set tool parameters.
//
// Each action is a view of its row in the view tools' registry rows (rsviewtools_modes.h): the
// mode actions of "tool.mode.<Mode>", the tools of "tool.toggle.<Tool>", the parameter
// actions of "tool.ApplyColor" and "tool.BrushSize". What an action keeps between runs (a
// tool's set-up and the sets it gives back) lives in the row's parameter record the action
// holds. The constructor values are the rows of kModeActionDefs.
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "rsmouseinteract.h"
#include "rsviewtools_modes.h"
#include "rsxactions.h"

namespace rs {

// The constructor values of every class of this unit, in the order the classes are listed.
std::span<const TRSActionDef> ModeActionDefs();
// A new action of the class ClassName of this unit; null for a name that is none of them.
std::unique_ptr<TBaseRastrumViewAction> NewModeAction(std::string_view ClassName,
                                                      TComponent* AOwner = nullptr);

// The base of the mode actions: a choice of the view's mode; Exclusive clears every other mode
// when activating, AllowDeselect lets a second run switch the mode off.
class TRastrumViewMouseInteract : public TBaseRastrumViewAction {
  public:
    explicit TRastrumViewMouseInteract(TComponent* AOwner = nullptr);

    bool Exclusive() const { return fExclusive; }
    void SetExclusive(bool V) { fExclusive = V; }
    bool AllowDeselect() const { return fAllowDeselect; }
    void SetAllowDeselect(bool V) { fAllowDeselect = V; }
    TRSMouseInteractItems MouseInteract() const { return fMouseInteract; }

    // Whether the action's mode is on in Target's view (false without a view).
    bool IsInteractActive(TObject* Target);
    // Enabled: BaseEnabled, the row's rule and, while the PDF viewer shows all pages, not a
    // selection shape nor the PDF region selection; Checked: IsInteractActive.
    void UpdateTarget(TObject* Target) override;
    void ExecuteTarget(TObject* Target) override;

  protected:
    // Takes the def of ClassName and the mode it owns (Pair: a second item it owns).
    void Setup(const char* ClassName, TRSMouseInteractItems Own,
               std::optional<TRSMouseInteractItems> Pair = std::nullopt);

    bool fExclusive = false;
    bool fAllowDeselect = true;
    TRSMouseInteractItems fMouseInteract = TRSMouseInteractItems::miZoom;
    std::optional<TRSMouseInteractItems> fPair;
};

// A class of this unit that only sets its base up from its table row.
#define RS_TABLE_ACTION(Class, Base)                                                                         \
    class Class : public Base {                                                                              \
      public:                                                                                                \
        explicit Class(TComponent* AOwner = nullptr);                                                        \
    };
#define RS_MODE_ACTION(Class) RS_TABLE_ACTION(Class, TRastrumViewMouseInteract)
RS_MODE_ACTION(TRastrumViewMouseSelect)
RS_MODE_ACTION(TRastrumViewMouseSelectCircle)
RS_MODE_ACTION(TRastrumViewMouseSelectLasso)
RS_MODE_ACTION(TRastrumViewMouseSelectMagicWand)
RS_MODE_ACTION(TRastrumViewMouseSelectPolygon)
RS_MODE_ACTION(TRastrumViewMouseSelectZoom)
RS_MODE_ACTION(TRastrumViewColorFillTool)
RS_MODE_ACTION(TRastrumViewMouseColorPicker)
RS_MODE_ACTION(TRastrumViewMouseMeasureLength)
RS_MODE_ACTION(TRastrumViewMouseMeasureRect)
RS_MODE_ACTION(TRastrumViewMouseMeasureEllipse)
RS_MODE_ACTION(TRastrumViewMouseMeasurePath)
RS_MODE_ACTION(TRastrumViewMouseMeasureAngle)
RS_MODE_ACTION(TRastrumViewMousePdfSelect)
#undef RS_MODE_ACTION

// Zoom and scroll: on only with both items; its hint joins two words.
class TRastrumViewMouseZoomAndScroll : public TRastrumViewMouseInteract {
  public:
    explicit TRastrumViewMouseZoomAndScroll(TComponent* AOwner = nullptr);
    void UpdateLanguage() override;
};

// The base of the tool switches: the row's record holds the tool's set-up and the sets the
// switch gives back.
class TRastrumViewToolSwitch : public TBaseRastrumViewAction {
  public:
    // Enabled: BaseEnabled and the row's rule; Checked: the tool is on with this action's set-up.
    void UpdateTarget(TObject* Target) override;
    void ExecuteTarget(TObject* Target) override;
    // The record (set-up and remembered sets).
    TRSToolSwitchParams& Switch() { return fSwitch.Record; }

  protected:
    TRastrumViewToolSwitch(TComponent* AOwner, TRSToolSwitchKind Kind)
        : TBaseRastrumViewAction(AOwner), fKind(Kind) {}
    TRSToolSwitchKind KindOf() const { return fKind; }
    TRSCommandParamsOf<TRSToolSwitchParams> fSwitch;

  private:
    TRSToolSwitchKind fKind;
};

// The brush tool's switches: caption and hint follow the brush fill.
class TRastrumViewBaseBrushTool : public TRastrumViewToolSwitch {
  public:
    TRSCursorShape BrushShape() const { return fSwitch.Record.BrushShape; }
    void SetBrushShape(TRSCursorShape V) { fSwitch.Record.BrushShape = V; }
    TRSBrushFill BrushFill() const { return fSwitch.Record.BrushFill; }
    // Stores a changed fill and reads the caption again.
    void SetBrushFill(TRSBrushFill V);
    int32_t EraserOpacity() const { return fSwitch.Record.EraserOpacity; }
    void SetEraserOpacity(int32_t V) { fSwitch.Record.EraserOpacity = V; }
    // The caption and hint of the fill; any other fill leaves them as they are.
    void UpdateLanguage() override;

  protected:
    TRastrumViewBaseBrushTool(TComponent* AOwner, const char* ClassName, TRSBrushFill Fill);
};

RS_TABLE_ACTION(TRastrumViewBrushTool, TRastrumViewBaseBrushTool)
RS_TABLE_ACTION(TRastrumViewSprayTool, TRastrumViewBaseBrushTool)
RS_TABLE_ACTION(TRastrumViewEraserTool, TRastrumViewBaseBrushTool)
RS_TABLE_ACTION(TRastrumViewBackgroundEraserTool, TRastrumViewBaseBrushTool)

// The retouch tool's switches: caption and hint follow the retouch mode.
class TRastrumViewBaseRetouchTool : public TRastrumViewToolSwitch {
  public:
    TRSRetouchMode RetouchMode() const { return fSwitch.Record.RetouchMode; }
    void SetRetouchMode(TRSRetouchMode V);
    void UpdateLanguage() override;

  protected:
    TRastrumViewBaseRetouchTool(TComponent* AOwner, const char* ClassName, TRSRetouchMode Mode);
};

#define RS_RETOUCH_ACTION(Class) RS_TABLE_ACTION(Class, TRastrumViewBaseRetouchTool)
RS_RETOUCH_ACTION(TRastrumViewSmudgeTool)
RS_RETOUCH_ACTION(TRastrumViewBlurTool)
RS_RETOUCH_ACTION(TRastrumViewMotionBlurTool)
RS_RETOUCH_ACTION(TRastrumViewPixelizeTool)
RS_RETOUCH_ACTION(TRastrumViewBrightnessTool)
RS_RETOUCH_ACTION(TRastrumViewInpaintTool)
#undef RS_RETOUCH_ACTION
#undef RS_TABLE_ACTION

class TRastrumViewSmoothTool : public TRastrumViewBaseRetouchTool {
  public:
    explicit TRastrumViewSmoothTool(TComponent* AOwner = nullptr);
    // True while the mode is the plug-in's smoothing; setting chooses it or the plain one.
    bool UseDEVaroru() const { return RetouchMode() == TRSRetouchMode::rsrmDEVaroruSmooth; }
    void SetUseDEVaroru(bool V) {
        SetRetouchMode(V ? TRSRetouchMode::rsrmDEVaroruSmooth : TRSRetouchMode::rsrmSmooth);
    }
};

class TRastrumViewCloneTool : public TRastrumViewToolSwitch {
  public:
    explicit TRastrumViewCloneTool(TComponent* AOwner = nullptr);
};

class TRastrumViewRotateTool : public TRastrumViewToolSwitch {
  public:
    explicit TRastrumViewRotateTool(TComponent* AOwner = nullptr);
    TColor BackgroundColor() const { return fSwitch.Record.BackgroundColor; }
    void SetBackgroundColor(TColor V) { fSwitch.Record.BackgroundColor = V; }
    // Guide lines (or ruler guides with rulers) while the tool is on.
    bool ShowGuidelines() const { return fSwitch.Record.ShowGuidelines; }
    void SetShowGuidelines(bool V) { fSwitch.Record.ShowGuidelines = V; }
};

// Select Color: the colour dialog below the control that ran the action; a confirmed colour
// goes to every place of ColorSelectActions and to the view's OnUserInteraction.
class TRastrumViewPromptForColor : public TBaseRastrumViewAction {
  public:
    explicit TRastrumViewPromptForColor(TComponent* AOwner = nullptr);
    const TRSColorSelectActions& ColorSelectActions() const { return fColor.Record.Targets; }
    void SetColorSelectActions(const TRSColorSelectActions& V) { fColor.Record.Targets = V; }
    // The last confirmed colour, the dialog's starting colour.
    TColor SelectedColor() const { return fColor.Record.Color; }
    void SetSelectedColor(TColor V) { fColor.Record.Color = V; }
    void UpdateTarget(TObject* Target) override;
    void ExecuteTarget(TObject* Target) override;

  private:
    TRSCommandParamsOf<TRSApplyColorParams> fColor;
};

// Brush Size: a click on the upper half of a bar button steps the size up, on the lower half
// down (never below 1); with Shift, or from a menu or key, it asks for the size.
class TRastrumViewBrushSize : public TBaseRastrumViewAction {
  public:
    explicit TRastrumViewBrushSize(TComponent* AOwner = nullptr);
    void ExecuteTarget(TObject* Target) override;
};

} // namespace rs
