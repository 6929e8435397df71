#pragma once
// TRSLayerProps: the editor of one layer of an image view (the view's current layer, or a
// layer by index), on tabs of a form host; TRSLayerPropertiesDlg: the modal "Layer
// Properties" dialog around it, which the view opens through its hook.
//
// The editor's pages are page descriptions on the form binder (TRSFormPage) over the layer's
// property text seen as a record (TRSLayerPropText): the binder loads the controls from the
// fields and stores them into the fields, which read and write the property keys. A change is
// written back a short time after the user stops changing (100 ms for boxes, lists, colours
// and bars, 250 ms for typed values), so the view shows it at once. Every row of the pages is
// one entry of a table (control, field, the key the layer must have, geometry tag, layer
// kinds) that the refresh, the apply and the control states walk. The layer's text as it was
// at the last refresh is kept, so Cancel puts it back exactly. The apply finds its layer again
// by identity when it runs: a layer removed meanwhile gets nothing.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formhost.h"
#include "rscolorbutton.h"
#include "rspreviewsdlg.h"

namespace rs {

class TRastrumView;
class TRSLayer;
enum class TRSChangeType : uint8_t;
class TStringList;
class TTimer;
class TRichEditBox;
class TRSRichEdit;
class TCanvas;

class TRSLayerProps;
class TRSLayerPropText;
class TRSFormPage;
enum class TRSHeadingMode : uint8_t { rshNone, rshAuto, rshCustom };
// (Sender, Frame): the editor and its pages.
using TRSLayerPropsEvent = std::function<void(TRSLayerProps* Sender, TFormHost& Frame)>;

class TRSLayerProps {
  public:
    explicit TRSLayerProps(TFormHost& Host);
    ~TRSLayerProps();
    TRSLayerProps(const TRSLayerProps&) = delete;
    TRSLayerProps& operator=(const TRSLayerProps&) = delete;

    // Attaching registers the editor with the view for its changes (and removes it from the
    // view before); the view's destruction makes the editor forget it.
    void SetAttachedRastrumView(TRastrumView* View);
    TRastrumView* AttachedRastrumView() const { return fView; }
    // -1: the view's current layer (only while it is selected with StrictSelection).
    void SetLayerIndex(int32_t Index);
    int32_t LayerIndex() const { return fLayerIdx; }
    bool StrictSelection = true;
    // The Advanced page (the whole property text) is offered; so it is when the global
    // LayerPropertiesAdvancedTab is on.
    bool ShowAdvanced = false;
    // The heading above the pages: the layer and its kind (rshAuto), the caller's Heading
    // (rshCustom; the dialog's caption when it is given one) or none (rshNone: no heading line).
    TRSHeadingMode HeadingMode() const { return fHeadingMode; }
    void SetHeadingMode(TRSHeadingMode Value);
    const std::string& Heading() const { return fCustomHeading; }
    void SetHeading(const std::string& Value);
    // Nesting: while locked, Update and the reading of the layer wait; the last unlock updates.
    void LockUpdate() { ++fLockUpdateCount; }
    void UnlockUpdate();
    // Every page shown, whatever the layer (for looking at the whole editor).
    void DebugShowAllTabs();
    // The pages and controls (the frame).
    TFormHost& Frame() { return fHost; }
    // OnUpdate: the controls were read from the layer. OnDestroy: the editor goes.
    TRSLayerPropsEvent OnUpdate, OnDestroy;
    // The picture lists (shapes, line ends, gradients): the entries' names beside their
    // pictures, and the colour of the shape and line-end pictures. Without names, from the
    // next Update, the shape list shows its pictures in columns as wide as an entry is high
    // and the start- and end-shape boxes are four times as wide as they are high.
    bool ComboBoxShowText = true;
    TColor ComboBoxShapeColor = static_cast<TColor>(0x3539E5);
    // The two colours of the gradient samples; while both keep these defaults, the edited
    // layer's fill colour and second fill colour stand for them (each when it is not clNone).
    static constexpr TColor kDefaultGradientColor1 = static_cast<TColor>(0x3539E5);
    static constexpr TColor kDefaultGradientColor2 = static_cast<TColor>(0xFF7842);
    TColor GradientColor1 = kDefaultGradientColor1;
    TColor GradientColor2 = kDefaultGradientColor2;
    int32_t EditingLayerIndex() const;
    TRSLayer* EditingLayer() const;

    // Reads the layer again: the kept text, the heading, the tabs and the controls.
    void Update();
    void RefreshControls();
    void UpdateControlStates();
    // OK keeps what was applied; Cancel gives the layer its text of the last refresh back.
    void ApplyChanges();
    void CancelChanges();
    // The apply timer's handler: writes the controls into the layer (the geometry field of
    // the tag that started it only).
    void ApplyToLayer();
    // The General page's actions: an image layer back to its picture's size; the layer back
    // to its natural proportions. Both act at once.
    // The font dialog below the button; the chosen font goes to the layer at once.
    void SetFontClick(const std::string& Button);
    void RestoreSizeClick();
    void ResetAspectRatioClick();
    // A click on the shape list: a shape layer takes the shape at once (back to its natural
    // proportions while the aspect ratio is locked).
    void ShapeListClick();
    // The Angle page's action: the angle's first and third points exchanged, at once.
    void InvertAngleClick();
    // The Advanced page's Update: the memo's lines set as the layer's properties.
    void btnUpdatePropsClick();
    TRichEditBox& memProps() { return *fMemProps; }
    // A formatted text layer's editor (shown for such layers on the Text page) and whether the
    // user changed its text since it was filled; Remove Formatting makes the layer plain.
    TRSRichEdit& RichEditor() { return *fRichEditor; }
    bool& RichChanged() { return fRichChanged; }
    void RemoveFormattingClick();
    // The layout for the width of the pages (the host's PageBounds less the page frame; the
    // designed 371 while the host has no page bounds): the name, the texts and the rich-text
    // editor grow with a wider page and end at its right margin (8) on a narrower one, the
    // General and Text pages' buttons stay at the right edge, and UpdateControlStates hides
    // what no longer has room (FitsInTab, ClearOf). The dialog runs it whenever its client
    // size changes.
    void FrameResize();
    int32_t TabWidth() const;
    static constexpr int32_t kDesignTabWidth = 371;
    // The control ends left of the pages' right edge.
    bool FitsInTab(const TFormControl& C) const { return C.Bounds.Right < TabWidth(); }
    // Other ends more than 8 pixels left of the control.
    static bool ClearOf(const TFormControl& C, const TFormControl& Other) {
        return Other.Bounds.Right + 8 < C.Bounds.Left;
    }
    // A control changed: the apply follows DelayMs after the last change.
    void ScheduleApply(int32_t Tag, int32_t DelayMs);
    // The apply timer: true when a pending apply is due at the clock's time (tests move it).
    void ApplyTimer();
    bool ApplyPending() const { return fDueAt >= 0; }
    std::function<int64_t()> Clock;
    int32_t ApplyCount() const { return fApplyCount; }
    // Live update: a change of the view's image, or of its layer selection while the editor
    // follows the current layer, reads the layer again after the pause of the global
    // ProcessingDelayInterval (at least 1 ms). The editor's own changes to the layer do not;
    // a change of the user's still waiting for its pause is applied before the layer is read.
    // The modal dialog turns it off.
    bool LiveUpdate = true;
    void ViewBitmapChanged(TRSChangeType Change);
    // The update timer: reads the layer again when a pending update is due at the clock's time.
    void UpdateTimer();
    bool UpdatePending() const { return fUpdateDueAt >= 0; }

    // The heading as shown (without its leading space), and its hint.
    const std::string& HeadingText() const { return fHeading; }
    const std::string& HeadingHint() const { return fHeadingHint; }
    const std::vector<std::string>& OriginalProperties() const { return fOriginal; }
    // A control of the editor by name; ERSException for none.
    TFormControl& Control(const std::string& Name);
    TRSColorButton& ColorButton(const std::string& Name);
    // The tabs (General, Style, Shape, Line, Text, Angle, Advanced) and the controls, added to
    // the host given.
    static constexpr int kTabCount = 7;

    // The value of a property key in the kept text ("" when the layer has none).
    std::string Original(const std::string& Key) const;
    // The value of a key in the layer's text at the last refresh of the controls.
    std::string Value(const std::string& Key) const;
    bool Has(const std::string& Key) const;
    // For the rows.
    int32_t& LineCurve() { return fLineCurve; }
    bool Internal() const { return fInternal > 0; }

    // One entry of a picture list (lbxShape, cmbTextShape, cmbStartShape, cmbEndShape,
    // cmbGradient), greyed while the list is disabled; the lists' OnDrawItem.
    void DrawListItem(const TFormControl& List, TCanvas& Canvas, int32_t Index, const TRect& Rect);

  private:
    struct TControls;
    void Build();
    // The page of a row's control (the rows before the rich-text editor, and after it).
    TRSFormPage& PageOf(std::size_t Row);
    void ReadRich();
    void WriteRich(TRSLayer& Layer);
    // A pause timer: started to run DelayMs from the clock's now; its tick is due once then.
    void Arm(TTimer& Timer, int64_t& DueAt, int32_t DelayMs);
    bool Due(TTimer& Timer, int64_t DueAt);
    void EffectClick(const std::string& Name);
    TFormHost& fHost;
    TRastrumView* fView = nullptr;
    int32_t fLayerIdx = -1;
    uint64_t fIdentity = 0; // the layer the last refresh read
    int32_t fInternal = 0;
    int32_t fLineCurve = 0;
    uint32_t fPendingTags = 0; // bit n: the geometry field of tag n was typed
    int32_t fApplyCount = 0;
    std::vector<std::string> fOriginal;
    // The font's style when the text above was kept (the property text holds no style).
    bool fHasOriginalStyle = false;
    TFontStyles fOriginalStyle;
    std::unique_ptr<TRSLayerPropText> fText; // the layer's text at the last refresh, as a record
    std::unique_ptr<TRSFormPage> fPages[2];
    std::unique_ptr<TControls> fC;
    std::string fHeading, fHeadingHint;
    TRSHeadingMode fHeadingMode = TRSHeadingMode::rshAuto;
    std::string fCustomHeading;
    int32_t fLockUpdateCount = 0;
    std::vector<std::unique_ptr<TFormControl>> fControls; // those of no field
    std::unique_ptr<TTimer> fTimer;
    std::unique_ptr<TTimer> fUpdateTimer;
    // Controls kept at the pages' right edge: their right edge at the designed width, and
    // whether they stretch (else they move).
    struct TAnchored {
        TFormControl* Control;
        int32_t DesignRight;
        bool Stretch;
    };
    std::vector<TAnchored> fAnchored;
    void* fViewHandle = nullptr; // the registration with the view
    int32_t fLockUpdate = 0;     // above 0 while the editor itself changes the layer
    int64_t fUpdateDueAt = -1;
    // Raises fLockUpdate for a scope.
    struct TOwnChange {
        explicit TOwnChange(TRSLayerProps& E) : Editor(E) { ++Editor.fLockUpdate; }
        ~TOwnChange() { --Editor.fLockUpdate; }
        TOwnChange(const TOwnChange&) = delete;
        TOwnChange& operator=(const TOwnChange&) = delete;
        TRSLayerProps& Editor;
    };
    std::unique_ptr<TRichEditBox> fMemProps;
    std::unique_ptr<TRSRichEdit> fRichEditor;
    bool fRichChanged = false;
    int64_t fDueAt = -1;
};

// The modal dialog; ShowProperties is what the view's LayersShowPropertiesDialog calls.
class TRSLayerPropertiesDlg {
  public:
    TRSLayerPropertiesDlg();
    ~TRSLayerPropertiesDlg();
    static bool ShowProperties(TRastrumView& View, int32_t LayerIdx, bool RevertOnCancel,
                               const std::string& Caption);
    TFormHost Host;
    TRSLayerProps& Editor() { return *fEditor; }
    // The pages, the editor's layout and the buttons for a client area of W x H.
    void Layout(int32_t W, int32_t H);
    TFormControl btnOK, btnCancel;

  private:
    std::unique_ptr<TRSLayerProps> fEditor;
};

// The page the dialog showed last (the next opening starts there when it is offered).
int32_t& LastLayerPropertiesPage();

// Installs the view's layer-properties hook (RegisterAdjustDialogsUnit does).
void RegisterLayerPropertiesDialog();

} // namespace rs
