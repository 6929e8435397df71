#pragma once
// The layer property actions: ready-made commands that change properties of the selected
// layers of an image view (the picture of an image layer, the text of a line or text layer,
// rotation, conversion to an image layer, name, line label, border, fill, bend, flip, size,
// aspect ratio, line ends, angle, polyline closing, and the font, colour, style and alignment
// of layer text).
//
// Each action is a view of its "layer.*" row (view/rslayerpropcommands.h): the row does the
// work on the view's first selected layer; the action adds the enable rule of its properties,
// hands the row its settings (the parameter record) with the step direction and dialog
// position of the control that started it, and raises the layer notice (NotifyLayerChange)
// the table names once the row ran. Enabled and Checked are the row's on the view; a command
// whose prompt was cancelled raises nothing.
//
// The constructor values of every class are one table (LayerPropActionDefs), read by the
// classes and the tests.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "rslayerpropcommands.h"
#include "rsstackedittypes.h"
#include "rsxactions.h"

namespace rs {

// One layer property action: its constructor values and the notice raised after its row ran.
struct TRSLayerPropActionDef {
    TRSActionDef Def;
    TRSLayerEvent Event;
};
// The def inside an entry (Made, MakeActionByName).
constexpr TRSActionDef& ActionDefOf(TRSLayerPropActionDef& E) {
    return E.Def;
}
constexpr const TRSActionDef& ActionDefOf(const TRSLayerPropActionDef& E) {
    return E.Def;
}

// Every layer property action's values, in the order of the classes below.
std::span<const TRSLayerPropActionDef> LayerPropActionDefs();
// The entry of ClassName; raises ERSException when there is none.
const TRSLayerPropActionDef& FindLayerPropActionDef(std::string_view ClassName);

// The base of the layer property actions: the row of the class's entry, its settings.
class TRSLayerPropertyActionBase : public TBaseRastrumViewAction {
  public:
    // Enabled: BaseEnabled and the row's rule with the action's settings; Checked (toggles):
    // the row's, false while disabled.
    void UpdateTarget(TObject* Target) override;
    // Runs the row; when it ran, the table's layer notice (NotifyLayerChange for the current
    // layer, which also fires OnActionExecute).
    void ExecuteTarget(TObject* Target) override;
    const TRSLayerPropActionDef& PropDef() const { return *fPropDef; }
    // The settings the row runs with (each class publishes its own under its own names).
    const TRSLayerPropCommandParams& Settings() const { return fSettings.Record; }

  protected:
    TRSLayerPropertyActionBase(TComponent* AOwner, std::string_view ClassName);
    // Runs the row with the settings, the step direction of ActionComponent and the dialog
    // position below it; true when it ran.
    bool RunRow(TObject* Target);
    TRSCommandParamsOf<TRSLayerPropCommandParams> fSettings;

  private:
    const TRSLayerPropActionDef* fPropDef;
};

#define RS_LAYER_PROP_ACTION(Name, Base)                                                                     \
    class Name : public Base {                                                                               \
      public:                                                                                                \
        explicit Name(TComponent* AOwner = nullptr) : Base(AOwner, #Name) {}                                 \
                                                                                                             \
      protected:                                                                                             \
        Name(TComponent* AOwner, std::string_view ClassName) : Base(AOwner, ClassName) {}                    \
    };

// --- single commands ---
RS_LAYER_PROP_ACTION(TRSImageLayerExecuteOpenDialog, TRSLayerPropertyActionBase)

class TRSLayerEditText : public TRSLayerPropertyActionBase {
  public:
    explicit TRSLayerEditText(TComponent* AOwner = nullptr)
        : TRSLayerPropertyActionBase(AOwner, "TRSLayerEditText") {}
    bool UseDialogForLineLayers() const { return Settings().UseDialogForLineLayers; }
    void SetUseDialogForLineLayers(bool V) { fSettings.Record.UseDialogForLineLayers = V; }
    bool UseDialogForTextLayers() const { return Settings().UseDialogForTextLayers; }
    void SetUseDialogForTextLayers(bool V) { fSettings.Record.UseDialogForTextLayers = V; }
    // In the in-place editor: OnActionExecute; asked in an input box: the rslEdited notice.
    void ExecuteTarget(TObject* Target) override;
};

// Rotate Left turns by +RotateDegrees (counter-clockwise), Rotate Right by -RotateDegrees.
class TRSLayerRotateAction : public TRSLayerPropertyActionBase {
  public:
    int32_t RotateDegrees() const { return Settings().RotateDegrees; }
    void SetRotateDegrees(int32_t V) { fSettings.Record.RotateDegrees = V; }

  protected:
    using TRSLayerPropertyActionBase::TRSLayerPropertyActionBase;
};
RS_LAYER_PROP_ACTION(TRSLayerRotateLeft, TRSLayerRotateAction)
RS_LAYER_PROP_ACTION(TRSLayerRotateRight, TRSLayerRotateAction)

class TRSLayerConvertToImageLayer : public TRSLayerPropertyActionBase {
  public:
    explicit TRSLayerConvertToImageLayer(TComponent* AOwner = nullptr)
        : TRSLayerPropertyActionBase(AOwner, "TRSLayerConvertToImageLayer") {}
    double QualityFactor() const { return Settings().QualityFactor; }
    void SetQualityFactor(double V) { fSettings.Record.QualityFactor = V; }
    bool CropAlpha() const { return Settings().CropAlpha; }
    void SetCropAlpha(bool V) { fSettings.Record.CropAlpha = V; }
    bool ConvertImages() const { return Settings().ConvertImages; }
    void SetConvertImages(bool V) { fSettings.Record.ConvertImages = V; }
};

RS_LAYER_PROP_ACTION(TRSLayerRename, TRSLayerPropertyActionBase)
RS_LAYER_PROP_ACTION(TRSLineLayerShowLabel, TRSLayerPropertyActionBase)

class TRSLayerBorder : public TRSLayerPropertyActionBase {
  public:
    explicit TRSLayerBorder(TComponent* AOwner = nullptr)
        : TRSLayerPropertyActionBase(AOwner, "TRSLayerBorder") {}
    int32_t BorderWidth() const { return Settings().BorderWidth; }
    void SetBorderWidth(int32_t V) { fSettings.Record.BorderWidth = V; }
};

RS_LAYER_PROP_ACTION(TRSLayerBorderWidth, TRSLayerPropertyActionBase)
RS_LAYER_PROP_ACTION(TRSLayerFill, TRSLayerPropertyActionBase)

// The bend commands show only on a line (of an enabled view) and leave Enabled alone.
class TRSLineLayerCurveAction : public TRSLayerPropertyActionBase {
  public:
    double AdjustAmount() const { return Settings().AdjustAmount; }
    void SetAdjustAmount(double V) { fSettings.Record.AdjustAmount = V; }
    void UpdateTarget(TObject* Target) override;

  protected:
    using TRSLayerPropertyActionBase::TRSLayerPropertyActionBase;
};
RS_LAYER_PROP_ACTION(TRSLineLayerIncreaseCurve, TRSLineLayerCurveAction)
RS_LAYER_PROP_ACTION(TRSLineLayerDecreaseCurve, TRSLineLayerCurveAction)

// --- the property-key family: one RSLP_ key each ---
class TRSLayersSetPropertiesAction : public TRSLayerPropertyActionBase {
  protected:
    using TRSLayerPropertyActionBase::TRSLayerPropertyActionBase;
};
RS_LAYER_PROP_ACTION(TRSLayerFlipHorz, TRSLayersSetPropertiesAction)
RS_LAYER_PROP_ACTION(TRSLayerFlipVert, TRSLayersSetPropertiesAction)
RS_LAYER_PROP_ACTION(TRSLayerSizeToFit, TRSLayersSetPropertiesAction)
RS_LAYER_PROP_ACTION(TRSImageLayerRestoreSize, TRSLayersSetPropertiesAction)

class TRSLayerRestoreAspectRatio : public TRSLayersSetPropertiesAction {
  public:
    explicit TRSLayerRestoreAspectRatio(TComponent* AOwner = nullptr)
        : TRSLayersSetPropertiesAction(AOwner, "TRSLayerRestoreAspectRatio") {}
    // The preferred aspect ratio of the kind (else the one recorded).
    bool PreferredOnly() const { return Settings().PreferredOnly; }
    void SetPreferredOnly(bool V) { fSettings.Record.PreferredOnly = V; }
};

// Shape: -1 steps through the end shapes; a shape sets it, or toggles it off when it is set.
class TRSLineLayerEndShapeAction : public TRSLayersSetPropertiesAction {
  public:
    int32_t Shape() const { return Settings().Shape; }
    void SetShape(int32_t V) { fSettings.Record.Shape = V; }

  protected:
    using TRSLayersSetPropertiesAction::TRSLayersSetPropertiesAction;
};
RS_LAYER_PROP_ACTION(TRSLineLayerStartShape, TRSLineLayerEndShapeAction)
RS_LAYER_PROP_ACTION(TRSLineLayerEndShape, TRSLineLayerEndShapeAction)

// The hint is the fixed English text in English, else the caption's word.
class TRSAngleLayerInvertAngle : public TRSLayersSetPropertiesAction {
  public:
    explicit TRSAngleLayerInvertAngle(TComponent* AOwner = nullptr)
        : TRSLayersSetPropertiesAction(AOwner, "TRSAngleLayerInvertAngle") {
        UpdateLanguage();
    }
    void UpdateLanguage() override;
};

class TRSAngleLayerStepAction : public TRSLayersSetPropertiesAction {
  public:
    int32_t Step() const { return Settings().Step; }
    void SetStep(int32_t V) { fSettings.Record.Step = V; }

  protected:
    using TRSLayersSetPropertiesAction::TRSLayersSetPropertiesAction;
};
RS_LAYER_PROP_ACTION(TRSAngleLayerIncreaseAngle, TRSAngleLayerStepAction)
RS_LAYER_PROP_ACTION(TRSAngleLayerDecreaseAngle, TRSAngleLayerStepAction)
RS_LAYER_PROP_ACTION(TRSPolylineLayerPolylineClosed, TRSLayersSetPropertiesAction)

// --- the text family: one text adjustment each ---
// With the formatted in-place editor open the row changes that editor's selection alone: no
// view update and no notice follow.
class TRSLayersSetTextPropertiesAction : public TRSLayerPropertyActionBase {
  public:
    void ExecuteTarget(TObject* Target) override;

  protected:
    using TRSLayerPropertyActionBase::TRSLayerPropertyActionBase;
};
RS_LAYER_PROP_ACTION(TRSLayerFontSelect, TRSLayersSetTextPropertiesAction)
RS_LAYER_PROP_ACTION(TRSLayerFontColorSelect, TRSLayersSetTextPropertiesAction)
RS_LAYER_PROP_ACTION(TRSLayerFontSize, TRSLayersSetTextPropertiesAction)
RS_LAYER_PROP_ACTION(TRSLayerFontBold, TRSLayersSetTextPropertiesAction)
RS_LAYER_PROP_ACTION(TRSLayerFontItalic, TRSLayersSetTextPropertiesAction)
RS_LAYER_PROP_ACTION(TRSLayerFontUnderline, TRSLayersSetTextPropertiesAction)
RS_LAYER_PROP_ACTION(TRSLayerTextAlignLeft, TRSLayersSetTextPropertiesAction)
RS_LAYER_PROP_ACTION(TRSLayerTextAlignRight, TRSLayersSetTextPropertiesAction)
RS_LAYER_PROP_ACTION(TRSLayerTextAlignCenter, TRSLayersSetTextPropertiesAction)

#undef RS_LAYER_PROP_ACTION

// A new action of the class named ClassName (an entry of LayerPropActionDefs); null for another
// name.
std::unique_ptr<TRSLayerPropertyActionBase> CreateLayerPropAction(std::string_view ClassName,
                                                                  TComponent* AOwner = nullptr);

} // namespace rs
