#pragma once
// The layer management actions: adding, merging, removing, arranging, selecting, grouping,
// aligning and cropping layers, the layer properties dialog, opening and saving image and layer
// files, and the mouse's layer modes. Each is a view of a "layer.<Command>" row (the view's
// rslayercommands.h) and reads its constructor values from LayerActionDefs(); what follows a run
// (the layer auto-undo bracket around it, the notification or action event after it) is the
// same table's.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rslayercommands.h"
#include "rsmouseinteract.h"
#include "rsxactions.h"

namespace rs {

// What an action does once its row ran.
enum class TRSLayerActionEnd : uint8_t {
    rsleActionExecute, // the view's OnActionExecute
    rsleNotify,        // the layer notification of Event for Layer (-1: the current one)
    rsleNothing,
};

// One action of the family: its constructor values and its run.
struct TRSLayerActionDef {
    TRSActionDef Def;
    bool Bracket; // the row runs inside the layer auto-undo bracket
    TRSLayerActionEnd End;
    TRSLayerEvent Event;
    int32_t Layer;
};
// The def inside an entry (Made, MakeActionByName).
constexpr TRSActionDef& ActionDefOf(TRSLayerActionDef& E) {
    return E.Def;
}
constexpr const TRSActionDef& ActionDefOf(const TRSLayerActionDef& E) {
    return E.Def;
}

// Every layer management action, in the order menus list them.
std::span<const TRSLayerActionDef> LayerActionDefs();
// The entry of ClassName; raises ERSException when there is none.
const TRSLayerActionDef& FindLayerActionDef(std::string_view ClassName);
// A new action of the class ClassName names (null for a name that is no layer action).
std::unique_ptr<TBaseRastrumViewAction> CreateLayerAction(std::string_view ClassName, TComponent* AOwner);

// The common run of the family: the row with the action's parameters, bracketed and followed
// as its entry says. A run that changed nothing (a cancelled dialog, a file that did not load)
// fires nothing.
class TRSLayerCommandAction : public TBaseRastrumViewAction {
  public:
    // Enabled: BaseEnabled and the row's rule with the action's parameters; Checked for the
    // mouse modes.
    void UpdateTarget(TObject* Target) override;
    void ExecuteTarget(TObject* Target) override;
    const TRSLayerActionDef& LayerDef() const { return fLayerDef; }

  protected:
    TRSLayerCommandAction(TComponent* AOwner, std::string_view ClassName);
    // The parameter record the row runs with (null: none).
    virtual TRSCommandParams* Params() { return nullptr; }
    // Whether this run goes inside the layer auto-undo bracket (the table's answer).
    virtual bool Bracketed() const { return fLayerDef.Bracket; }
    // The end of a run that changed something.
    virtual void AfterRun(TObject* Target, TRastrumView& View);

  private:
    const TRSLayerActionDef& fLayerDef;
};

// --- adding layers ---
class TRastrumViewLayersAdd : public TRSLayerCommandAction {
  public:
    explicit TRastrumViewLayersAdd(TComponent* AOwner = nullptr);
    TRSLayerKind LayerKind() const { return fParams.Record.LayerKind; }
    // Stored only on this class itself; the six kinds keep the kind their constructor fixed.
    void SetLayerKind(TRSLayerKind Value);
    bool UseNewLayerDialog() const { return fParams.Record.UseNewLayerDialog; }
    void SetUseNewLayerDialog(bool Value) { fParams.Record.UseNewLayerDialog = Value; }

  protected:
    TRastrumViewLayersAdd(TComponent* AOwner, std::string_view ClassName, TRSLayerKind Kind);
    TRSCommandParams* Params() override { return &fParams; }
    // The new-layer dialog records its own step.
    bool Bracketed() const override { return !fParams.Record.UseNewLayerDialog; }
    // The new layer is announced (rslCreated); nothing follows the new-layer dialog.
    void AfterRun(TObject* Target, TRastrumView& View) override;
    TRSCommandParamsOf<TRSLayerAddCommandParams> fParams;
};

#define RS_LAYER_ADD_CLASS(Name, Kind)                                                                       \
    class Name : public TRastrumViewLayersAdd {                                                              \
      public:                                                                                                \
        explicit Name(TComponent* AOwner = nullptr) : TRastrumViewLayersAdd(AOwner, #Name, Kind) {}          \
    }

RS_LAYER_ADD_CLASS(TRastrumViewImageLayersAdd, TRSLayerKind::rslkImage);
RS_LAYER_ADD_CLASS(TRastrumViewLineLayersAdd, TRSLayerKind::rslkLine);
RS_LAYER_ADD_CLASS(TRastrumViewPolylineLayersAdd, TRSLayerKind::rslkPolyline);
RS_LAYER_ADD_CLASS(TRastrumViewAngleLayersAdd, TRSLayerKind::rslkAngle);

class TRastrumViewShapeLayersAdd : public TRastrumViewLayersAdd {
  public:
    explicit TRastrumViewShapeLayersAdd(TComponent* AOwner = nullptr);
    TRSShape Shape() const { return fParams.Record.Shape; }
    void SetShape(TRSShape Value) { fParams.Record.Shape = Value; }
};

class TRastrumViewTextLayersAdd : public TRastrumViewLayersAdd {
  public:
    explicit TRastrumViewTextLayersAdd(TComponent* AOwner = nullptr);
    const std::string& DefaultText() const { return fParams.Record.DefaultText; }
    void SetDefaultText(const std::string& Value) { fParams.Record.DefaultText = Value; }
};

// --- the layer list, alignment and the properties dialog: the table says it all ---
#define RS_LAYER_TABLE_CLASS(Name)                                                                           \
    class Name : public TRSLayerCommandAction {                                                              \
      public:                                                                                                \
        explicit Name(TComponent* AOwner = nullptr) : TRSLayerCommandAction(AOwner, #Name) {}                \
    }

RS_LAYER_TABLE_CLASS(TRastrumViewLayersMerge);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersMergeToBackground);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersMergeAll);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersRemoveCurrent);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersMoveSendToBack);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersMoveSendBackward);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersMoveBringForward);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersMoveBringToFront);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersSelectAll);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersGroup);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersUngroup);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersShowPropertiesDialog);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersAlignLeftEdges);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersAlignRightEdges);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersAlignTopEdges);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersAlignBottomEdges);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersAlignHorizontalCenters);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersAlignVerticalCenters);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersMatchWidth);
RS_LAYER_TABLE_CLASS(TRastrumViewLayersMatchHeight);

class TRastrumViewLayersCropBackground : public TRSLayerCommandAction {
  public:
    explicit TRastrumViewLayersCropBackground(TComponent* AOwner = nullptr)
        : TRSLayerCommandAction(AOwner, "TRastrumViewLayersCropBackground") {}
    int32_t FillAlpha() const { return fParams.Record.FillAlpha; }
    void SetFillAlpha(int32_t V) { fParams.Record.FillAlpha = V; }
    bool AllowReduce() const { return fParams.Record.AllowReduce; }
    void SetAllowReduce(bool V) { fParams.Record.AllowReduce = V; }
    bool AllowEnlarge() const { return fParams.Record.AllowEnlarge; }
    void SetAllowEnlarge(bool V) { fParams.Record.AllowEnlarge = V; }

  protected:
    TRSCommandParams* Params() override { return &fParams; }
    TRSCommandParamsOf<TRSLayerCropCommandParams> fParams;
};

// --- files ---
class TRSLayerFileAction : public TRSLayerCommandAction {
  public:
    // The last file opened or saved.
    const std::string& Filename() const { return fParams.Record.FileName; }

  protected:
    using TRSLayerCommandAction::TRSLayerCommandAction;
    TRSCommandParams* Params() override { return &fParams; }
    TRSCommandParamsOf<TRSLayerFileCommandParams> fParams;
};

// The file commands that ask with a dialog: its title and whether it offers layer files only.
class TRSLayerFilePromptAction : public TRSLayerFileAction {
  public:
    const std::string& DialogTitle() const { return fParams.Record.DialogTitle; }
    void SetDialogTitle(const std::string& V) { fParams.Record.DialogTitle = V; }
    bool LockToRSN() const { return fParams.Record.LockToRSN; }
    void SetLockToRSN(bool V) { fParams.Record.LockToRSN = V; }

  protected:
    using TRSLayerFileAction::TRSLayerFileAction;
};

class TRastrumViewLayersPromptToOpen : public TRSLayerFilePromptAction {
  public:
    explicit TRastrumViewLayersPromptToOpen(TComponent* AOwner = nullptr)
        : TRSLayerFilePromptAction(AOwner, "TRastrumViewLayersPromptToOpen") {}
};

class TRastrumViewLayersSave : public TRSLayerFileAction {
  public:
    explicit TRastrumViewLayersSave(TComponent* AOwner = nullptr)
        : TRSLayerFileAction(AOwner, "TRastrumViewLayersSave") {}
    bool EnableOnlyWhenChanged() const { return fParams.Record.EnableOnlyWhenChanged; }
    void SetEnableOnlyWhenChanged(bool V) { fParams.Record.EnableOnlyWhenChanged = V; }
    bool AutoSaveMerged() const { return fParams.Record.AutoSaveMerged; }
    void SetAutoSaveMerged(bool V) { fParams.Record.AutoSaveMerged = V; }
};

class TRastrumViewLayersPromptToSave : public TRSLayerFilePromptAction {
  public:
    explicit TRastrumViewLayersPromptToSave(TComponent* AOwner = nullptr)
        : TRSLayerFilePromptAction(AOwner, "TRastrumViewLayersPromptToSave") {}
    bool AutoSaveMerged() const { return fParams.Record.AutoSaveMerged; }
    void SetAutoSaveMerged(bool V) { fParams.Record.AutoSaveMerged = V; }
};

// --- the mouse's layer modes ---
class TRastrumViewMouseInteractLayers : public TRSLayerCommandAction {
  public:
    // The mode with its companions turned on from the start (the tool bars' buttons).
    template <class T> static std::unique_ptr<T> CreateEx(TComponent* AOwner, bool AllowEditing) {
        auto a = std::make_unique<T>(AOwner);
        static_cast<TRastrumViewMouseInteractLayers*>(a.get())->fParams.Record.AllowEditing = AllowEditing;
        return a;
    }
    bool Exclusive() const { return fParams.Record.Exclusive; }
    void SetExclusive(bool V) { fParams.Record.Exclusive = V; }
    // AllowEditing of the creation modes, AllowPointEditing of "Edit Layers".
    bool AllowEditing() const { return fParams.Record.AllowEditing; }
    void SetAllowEditing(bool V) { fParams.Record.AllowEditing = V; }
    bool AllowPointEditing() const { return AllowEditing(); }
    void SetAllowPointEditing(bool V) { SetAllowEditing(V); }

  protected:
    using TRSLayerCommandAction::TRSLayerCommandAction;
    TRSCommandParams* Params() override { return &fParams; }
    TRSCommandParamsOf<TRSLayerModeCommandParams> fParams;
};

#define RS_LAYER_MODE_CLASS(Name)                                                                            \
    class Name : public TRastrumViewMouseInteractLayers {                                                    \
      public:                                                                                                \
        explicit Name(TComponent* AOwner = nullptr) : TRastrumViewMouseInteractLayers(AOwner, #Name) {}      \
    }

RS_LAYER_MODE_CLASS(TRastrumViewMouseEditLayers);
RS_LAYER_MODE_CLASS(TRastrumViewMouseCreateShapeLayers);
RS_LAYER_MODE_CLASS(TRastrumViewMouseCreateTextLayers);
RS_LAYER_MODE_CLASS(TRastrumViewMouseClickCreateLineLayers);
RS_LAYER_MODE_CLASS(TRastrumViewMouseClickCreatePolylineLayers);
RS_LAYER_MODE_CLASS(TRastrumViewMouseClickCreateAngleLayers);

class TRastrumViewMouseCreateImageLayers : public TRastrumViewMouseInteractLayers {
  public:
    explicit TRastrumViewMouseCreateImageLayers(TComponent* AOwner = nullptr)
        : TRastrumViewMouseInteractLayers(AOwner, "TRastrumViewMouseCreateImageLayers") {}
    bool PromptForImage() const { return fParams.Record.PromptForImage; }
    void SetPromptForImage(bool V) { fParams.Record.PromptForImage = V; }
};

} // namespace rs
