// The image view's layer commands as command rows (see rslayercommands.h).
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rslayercommands.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsundostore.h"
#include "rsviewcommands.h"
#include "rsxlayers.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;
using LO = TRSLayerOption;
using ML = TRSMouseInteractLayerItems;
using MI = TRSMouseInteractItems;

// The layer commands share this category; the property rows register under "layer.Properties" and
// "layer.Text".
const char* const kLayerCategory = "layer";

bool HasOption(TRastrumView& V, LO Option) {
    return V.LayerOptions().Contains(Option);
}

// The record a row runs with: the context's when it is one of Rec, else the defaults.
template <class Rec> Rec* ParamsIn(const TRSCommandContext& C) {
    // Points into the context's own record, so a row can write results back through it. It is null
    // when the context has no parameters or a record of another type, and then there is nowhere to
    // report to.
    auto* p = dynamic_cast<TRSCommandParamsOf<Rec>*>(C.Params);
    return p ? &p->Record : nullptr;
}
template <class Rec> Rec ParamsOrDefaults(const TRSCommandContext& C) {
    // Returns a copy: changing it does not reach the caller. Rows that report something use
    // ParamsIn for that.
    const Rec* p = ParamsIn<Rec>(C);
    return p ? *p : Rec{};
}

// A row on the view: Run gets the view and the context (for its parameters); Enabled, when
// given, is the command's own condition.
TRSCommand ViewRow(std::string Name, W Caption, std::function<bool(TRastrumView&, TRSCommandContext&)> Run,
                   std::function<bool(TRastrumView&, const TRSCommandContext&)> Enabled = {}) {
    TRSCommand r;
    r.Name = std::move(Name);
    r.CaptionWord = Caption;
    r.Category = kLayerCategory;
    // An empty condition makes the row available on any view. The target is checked here and again
    // in Execute, so neither closure trusts that the other was asked.
    r.Enabled = [Enabled = std::move(Enabled)](const TRSCommandContext& C) {
        auto* v = dynamic_cast<TRastrumView*>(C.Target);
        return v != nullptr && (!Enabled || Enabled(*v, C));
    };
    // Run must not be empty, as it is called untested. The row's own condition is not repeated, so
    // a Run that can fail has to say so by its result.
    r.Execute = [Run = std::move(Run)](TRSCommandContext& C) {
        auto* v = dynamic_cast<TRastrumView*>(C.Target);
        return v != nullptr && Run(*v, C);
    };
    return r;
}

// The same with the name, caption word and style of Look.
TRSCommand ViewRow(const TRSCommandLook& Look, std::function<bool(TRastrumView&, TRSCommandContext&)> Run,
                   std::function<bool(TRastrumView&, const TRSCommandContext&)> Enabled = {}) {
    // The shorter form sets the name and caption first; PresentRow then lays the full look over
    // the row.
    TRSCommand r = ViewRow(Look.Name, Look.Caption, std::move(Run), std::move(Enabled));
    PresentRow(r, Look);
    return r;
}

// The same for a command that needs nothing but the view.
TRSCommand PlainRow(const TRSCommandLook& Look, std::function<void(TRastrumView&)> Run,
                    std::function<bool(TRastrumView&)> Enabled) {
    // Run has no result, so these commands report success whenever the target is a view. Enabled
    // is required here: it is wrapped in a closure that is itself never empty, so an empty one
    // would throw when called instead of meaning always available.
    return ViewRow(
        Look,
        [Run = std::move(Run)](TRastrumView& V, TRSCommandContext&) {
            Run(V);
            return true;
        },
        [Enabled = std::move(Enabled)](TRastrumView& V, const TRSCommandContext&) { return Enabled(V); });
}

int32_t Sel(TRastrumView& V, bool CountBackground) {
    return V.LayersSelCount(CountBackground);
}

// Sending back: a layer that is no picture, or any layer while the background is protected,
// stops at index 1.
bool CanSendBack(TRastrumView& V) {
    TRSLayer* current = V.CurrentLayerOrNull();
    const bool image = current != nullptr && current->IsImage();
    // An image at index 1 with the background unprotected has 0 as its lowest place and may still
    // go down. A text layer at index 1, or any layer there under protection, has 1 and may not.
    const int32_t lowest = (!image || HasOption(V, LO::loProtectBackground)) ? 1 : 0;
    return Sel(V, true) > 0 && V.LayersCurrent() > lowest;
}

bool CanBringForward(TRastrumView& V) {
    // The top layer has the index count - 1: of three layers, the one at index 2 cannot go further
    // up.
    return Sel(V, true) > 0 && V.LayersCurrent() < V.LayersCount() - 1;
}

// NewIndex is a function rather than a number because the target can depend on the view's options
// at the time of the run, as it does for sending to the back.
TRSCommand ArrangeRow(const TRSCommandLook& Look, std::function<int32_t(TRastrumView&)> NewIndex,
                      bool (*Enabled)(TRastrumView&)) {
    return PlainRow(
        Look,
        [NewIndex = std::move(NewIndex)](TRastrumView& V) {
            // Recording of the undo step and the swapping of background properties both follow the
            // view's options.
            V.LayersArrangeEx(-2, NewIndex(V), HasOption(V, LO::loAutoUndoChangesByUser), true,
                              HasOption(V, LO::loSwapBackgroundProps));
        },
        Enabled);
}

// The settings' default shape and text of new layers, put back when the scope ends.
class TNewLayerDefaultsScope {
  public:
    // Must be created before the settings are changed, since the values found here are the ones
    // put back.
    TNewLayerDefaultsScope()
        : fShape(GetGlobalSettings()->DefaultLayerShape()), fText(GetGlobalSettings()->DefaultLayerText()) {}
    // Runs on every way out, a cancelled dialog or an exception included, so a preset made for one
    // command never stays in the global settings.
    ~TNewLayerDefaultsScope() {
        GetGlobalSettings()->SetDefaultLayerShape(fShape);
        GetGlobalSettings()->SetDefaultLayerText(fText);
    }
    // A copy would write the saved values back a second time, possibly over newer settings.
    TNewLayerDefaultsScope(const TNewLayerDefaultsScope&) = delete;
    TNewLayerDefaultsScope& operator=(const TNewLayerDefaultsScope&) = delete;

  private:
    TRSShape fShape;
    std::string fText;
};

bool AddLayer(TRastrumView& V, const TRSLayerAddCommandParams& P) {
    using enum TRSLayerKind;
    if (P.UseNewLayerDialog) {
        // The dialog takes its starting shape and text from the global settings, so they are
        // preset for this one call. The old values return only after the dialog has closed, as the
        // scope ends after the return value is computed.
        TNewLayerDefaultsScope keep;
        if (P.LayerKind == rslkShape)
            GetGlobalSettings()->SetDefaultLayerShape(P.Shape);
        if (P.LayerKind == rslkText)
            GetGlobalSettings()->SetDefaultLayerText(P.DefaultText);
        return V.LayersNewLayerDialog(P.LayerKind, HasOption(V, LO::loAutoPromptForImage), -1);
    }
    std::string picture;
    // The picture is asked for before the selection is touched, so cancelling leaves the view
    // exactly as it was. Without the option an image layer is inserted by kind alone, in the last
    // branch below.
    if (P.LayerKind == rslkImage && HasOption(V, LO::loAutoPromptForImage)) {
        picture =
            V.IO().ExecuteOpenDialog("", "", false, 0, "", "", "", -1, -1, TRSShowFormats::rssfImagesOnly);
        if (picture.empty())
            return false;
    }
    // The new layer goes directly above the current one: of three layers with index 1 current it
    // gets 2, and with index 2 current it gets 3, the end of the list. The cap keeps the index
    // valid. It is worked out before Deselect, which could change the current layer.
    const int32_t at = std::min(V.LayersCurrent() + 1, V.LayersCount());
    V.Deselect();
    if (!picture.empty()) {
        // A negative index means the picture was not inserted. The selection has been cleared by
        // then.
        if (V.LayersInsert(at, picture, -1, -1) < 0)
            return false;
        V.CurrentLayer()->RestoreAspectRatio(true);
    } else if (P.LayerKind == rslkShape) {
        V.LayersInsert(at, P.Shape, -1, -1, 0, 0);
    } else if (P.LayerKind == rslkText) {
        V.LayersInsert(at, P.DefaultText, 0, clNone, "", TFontStyles{}, -1, -1);
    } else {
        V.LayersInsert(at, P.LayerKind, -1, -1, 0, 0);
    }
    return true;
}

// Tells the user that File could not be read or written, with the I/O component's reason
// when it gave one.
void ReportFileFailure(TRastrumView& V, W What, const std::string& File) {
    std::string text = GetMsgWord(What) + ":\n" + File;
    // The component is asked for its reason only if the view has one; without a reason the message
    // ends with the file name.
    const std::string reason = V.HasIO() ? V.IO().AbortReason() : std::string();
    if (!reason.empty())
        text += "\n" + reason;
    MessageDlg(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// A failed load keeps the undo and redo lists and the last file name, and is reported; only
// a loaded file forgets the old image's steps.
bool OpenLayerFile(TRastrumView& V, TRSCommandContext& C) {
    const TRSLayerFileCommandParams P = ParamsOrDefaults<TRSLayerFileCommandParams>(C);
    // With LockToRSN the dialog is limited to that one type; -1 sets no limit. RSN is the
    // preselected type in both cases.
    const std::string file =
        V.IO().ExecuteOpenDialog("", "", false, 0, "", P.DialogTitle, "", ft::RSN, P.LockToRSN ? ft::RSN : -1,
                                 TRSShowFormats::rssfLayerFormatsPriority);
    if (file.empty())
        return false;
    // Returning here, ahead of the undo and name handling, is what keeps the old document's state
    // after a failure.
    if (!V.IO().LoadFromFile(file, true)) {
        ReportFileFailure(V, W::RSMsg_CannotOpenFile, file);
        return false;
    }
    // The lists are cleared only on an enabled view whose recorder works automatically; otherwise
    // they are left to whoever manages them.
    if (V.Enabled())
        if (IRSUndoRecorder* undo = V.UndoRecorder(); undo != nullptr && undo->AutoUndo())
            undo->ClearUndoAndRedo();
    // Reports the file name to the caller through the context's record; a run with default
    // parameters has no place for it.
    if (auto* out = ParamsIn<TRSLayerFileCommandParams>(C))
        out->FileName = file;
    return true;
}

// Writes the view to File: several layers into a format that holds no layers as the merged
// picture (the view keeps its layers), else through the I/O component. Modified is cleared
// and the name kept only when the file was written; a failed write is reported.
bool WriteLayerFile(TRastrumView& V, TRSCommandContext& C, const std::string& File) {
    const TRSLayerFileCommandParams P = ParamsOrDefaults<TRSLayerFileCommandParams>(C);
    // The type is taken from the file's name, so the extension decides whether layers can be kept.
    const int32_t type = TRastrumIO::FileNameToFileType(File, false, true);
    const bool keepsLayers = type == ft::PDF || type == ft::PSD || type == ft::RSN || type == ft::SVG;
    bool written;
    // All three conditions are needed. Three layers saved as "a.png" are merged into the file; the
    // same three as "a.psd", a single layer, or a run without AutoSaveMerged go through the I/O
    // component.
    if (P.AutoSaveMerged && V.LayersCount() > 1 && !keepsLayers) {
        written = V.LayersSaveMergedTo(File, false);
    } else {
        V.IO().SaveToFile(File, 0);
        // Success is read from the abort flag right after the save, before anything else can use
        // the component.
        written = !V.IO().Aborting();
    }
    if (!written) {
        ReportFileFailure(V, W::RSMsg_CannotSaveFile, File);
        return false;
    }
    // Reached only after a successful write, so a failed save leaves the view marked as changed
    // and the user can try again.
    V.SetModified(false);
    if (auto* out = ParamsIn<TRSLayerFileCommandParams>(C))
        out->FileName = File;
    return true;
}

// Returns an empty string when the user cancels; both save rows test for that before writing.
std::string AskSaveName(TRastrumView& V, const std::string& Title, int32_t LimitToFileType) {
    return V.IO().ExecuteSaveDialog("", "", false, 0, "", Title, "", ft::RSN, LimitToFileType,
                                    TRSShowFormats::rssfLayerFormatsPriority, true);
}

// --- the mouse's layer modes ---

struct TLayerMode {
    const TRSCommandLook* Look; // the name, caption word and style
    ML Mode;
    TRSMouseInteractLayers Extras;
};

// Serves twice: as the whole mode set of the edit row, and as the extras that let the image, shape
// and text creation rows also handle existing layers.
const TRSMouseInteractLayers kMoveResizeRotate{ML::mlMoveLayers, ML::mlResizeLayers, ML::mlRotateLayers};

const std::vector<TLayerMode>& LayerModes() {
    // The registered rows keep references to these elements, so the list has to live as long as
    // the commands and must not be changed after it is built.
    static const std::vector<TLayerMode> kModes{
        {&LayerCommandLook("layer.EditLayers"), ML::mlMoveLayers, {ML::mlEditLayerPoints}},
        {&LayerCommandLook("layer.CreateImageLayers"), ML::mlCreateImageLayers, kMoveResizeRotate},
        {&LayerCommandLook("layer.CreateShapeLayers"), ML::mlCreateShapeLayers, kMoveResizeRotate},
        {&LayerCommandLook("layer.CreateTextLayers"), ML::mlCreateTextLayers, kMoveResizeRotate},
        {&LayerCommandLook("layer.ClickCreateLineLayers"),
         ML::mlClickCreateLineLayers,
         {ML::mlEditLayerPoints}},
        {&LayerCommandLook("layer.ClickCreatePolylineLayers"),
         ML::mlClickCreatePolylineLayers,
         {ML::mlEditLayerPoints}},
        {&LayerCommandLook("layer.ClickCreateAngleLayers"),
         ML::mlClickCreateAngleLayers,
         {ML::mlEditLayerPoints}},
    };
    return kModes;
}

bool IsEditMode(const TLayerMode& M) {
    // The edit row is recognised by its mode alone, so no other row in the table may use
    // mlMoveLayers as its Mode.
    return M.Mode == ML::mlMoveLayers;
}

bool IsCreationMode(ML Mode) {
    // Relies on the order of the enumeration: the creation modes must stay together between these
    // two values, and a new one has to be placed inside them.
    return Mode >= ML::mlCreateImageLayers && Mode <= ML::mlClickCreateAngleLayers;
}

bool ModeActive(const TLayerMode& M, TRastrumView& V) {
    const TRSMouseInteractLayers L = V.MouseInteractLayers();
    // A creation row is active as soon as its own mode is set, whatever else is set with it.
    if (!IsEditMode(M))
        return L.Contains(M.Mode);
    // Creation rows can bring move, resize and rotate along as extras, so having those three is
    // not enough for the edit row. With text creation set beside them, the text row is active and
    // the edit row is not.
    const TRSMouseInteractLayers others{ML::mlEditLayerPoints,           ML::mlCreateImageLayers,
                                        ML::mlCreateShapeLayers,         ML::mlCreateLineLayers,
                                        ML::mlCreatePolylineLayers,      ML::mlCreateAngleLayers,
                                        ML::mlCreateTextLayers,          ML::mlClickCreateLineLayers,
                                        ML::mlClickCreatePolylineLayers, ML::mlClickCreateAngleLayers};
    return (L * kMoveResizeRotate) == kMoveResizeRotate && (L * others).Empty();
}

bool RunLayerMode(const TLayerMode& M, TRastrumView& V, TRSCommandContext& C) {
    TRSLayerModeCommandParams P = ParamsOrDefaults<TRSLayerModeCommandParams>(C);
    const bool active = ModeActive(M, V);
    const bool rotationGrip = HasOption(V, LO::loShowRotationGrip);
    TRSMouseInteractLayers mode = IsEditMode(M) ? kMoveResizeRotate : TRSMouseInteractLayers{M.Mode};
    TRSMouseInteractLayers extras = M.Extras;
    // Without a visible grip there is nothing to rotate with, so the request is dropped, and the
    // caller's record below learns the value that was really used.
    if (!rotationGrip)
        P.KeepRotate = false;
    // This touches the extras only; the edit row carries rotation in its main set and keeps it.
    if (!P.KeepRotate)
        extras.Exclude(ML::mlRotateLayers);
    if (auto* out = ParamsIn<TRSLayerModeCommandParams>(C))
        out->KeepRotate = P.KeepRotate;
    if (P.AllowEditing)
        mode += extras;
    TRSMouseInteractLayers L = V.MouseInteractLayers();
    if (active) {
        // Running an active row switches it off. Just the modes this run would set are removed, so
        // with AllowEditing off the extras stay in place.
        V.SetMouseInteractLayers(L - mode);
        // Read back from the view after the change: if neither kind of mouse mode is left, zoom
        // and scroll are set so the mouse still does something.
        if (V.MouseInteractLayers().Empty() && V.MouseInteractGeneral().Empty())
            V.SetMouseInteractGeneral(TRSMouseInteract{MI::miZoom, MI::miScroll});
        return true;
    }
    TRSMouseInteract G = V.MouseInteractGeneral();
    if (P.Exclusive) {
        L.Clear();
        G.Clear();
    } else {
        // Only editing modes survive here. Any creation mode set before is dropped, so switching
        // from shapes to texts does not leave both active.
        L *= TRSMouseInteractLayers{ML::mlMoveLayers, ML::mlResizeLayers, ML::mlRotateLayers,
                                    ML::mlEditLayerPoints};
        G *= TRSMouseInteract{MI::miZoom, MI::miMovingScroll, MI::miSmoothZoom, MI::miPdfSelectText};
    }
    // Rotation may have survived from the earlier modes, so it is taken out of them too and not
    // just out of the extras.
    if (IsCreationMode(M.Mode) && !rotationGrip)
        L.Exclude(ML::mlRotateLayers);
    // Dragging has to reach the layers in edit mode. miZoom would otherwise pass through the
    // branch above that is not exclusive.
    if (IsEditMode(M))
        G -= TRSMouseInteract{MI::miZoom, MI::miScroll};
    V.SetMouseInteractGeneral(G);
    V.SetMouseInteractLayers(mode + L);
    // Only the image creation row touches these options, and both are switched together.
    // loAutoPromptForImage also decides whether AddLayer asks for a picture, so the choice lasts
    // beyond this mode.
    if (M.Mode == ML::mlCreateImageLayers) {
        TRSLayerOptions o = V.LayerOptions();
        const TRSLayerOptions prompt{LO::loAutoPromptForImage, LO::loAutoTextEditing};
        V.SetLayerOptions(P.PromptForImage ? o + prompt : o - prompt);
    }
    return true;
}

// --- alignment ---

struct TAlignRow {
    // Look is dereferenced when the rows are built and must point to a lasting object.
    const TRSCommandLook* Look;
    TRSAlignLayers Alignment;
};

// Unlike LayerModes, this table is filled with the other namespace statics and not at first use,
// so LayerCommandLook has to work that early.
const TAlignRow kAlignRows[] = {
    {&LayerCommandLook("layer.AlignLeftEdges"), TRSAlignLayers::ilaAlignLeftEdges},
    {&LayerCommandLook("layer.AlignRightEdges"), TRSAlignLayers::ilaAlignRightEdges},
    {&LayerCommandLook("layer.AlignTopEdges"), TRSAlignLayers::ilaAlignTopEdges},
    {&LayerCommandLook("layer.AlignBottomEdges"), TRSAlignLayers::ilaAlignBottomEdges},
    {&LayerCommandLook("layer.AlignHorizontalCenters"), TRSAlignLayers::ilaAlignHorizontalCenters},
    {&LayerCommandLook("layer.AlignVerticalCenters"), TRSAlignLayers::ilaAlignVerticalCenters},
    {&LayerCommandLook("layer.MatchWidth"), TRSAlignLayers::ilaMatchWidth},
    {&LayerCommandLook("layer.MatchHeight"), TRSAlignLayers::ilaMatchHeight},
};

// Shared by registration and removal: it holds the names of the latest registration, so removal
// takes out exactly those rows.
std::vector<std::string>& RegisteredNames() {
    static std::vector<std::string> names;
    return names;
}

} // namespace

// All rows are collected first and registered together at the end, which gives one place where
// their names are recorded.
void RegisterLayerCommands() {
    std::vector<TRSCommand> rows;
    {
        TRSCommand add = ViewRow(LayerCommandLook("layer.Add"), [](TRastrumView& V, TRSCommandContext& C) {
            return AddLayer(V, ParamsOrDefaults<TRSLayerAddCommandParams>(C));
        });
        // Rows that read parameters need this factory, so that a caller can create a record of the
        // right type for them; ParamsIn ignores any other type.
        add.MakeParams = &MakeCommandParams<TRSLayerAddCommandParams>;
        rows.push_back(std::move(add));
    }
    // An image file asked in the I/O component's open dialog, added on top at its own size.
    rows.push_back(
        ViewRow("layer.AddFromFile", W::RSMsg_NewImageLayer, [](TRastrumView& V, TRSCommandContext&) {
            const std::string file = V.IO().ExecuteOpenDialog();
            // Succeeds only when a file was chosen and the view returned a valid index for it; a
            // negative one is a failure.
            return !file.empty() && V.LayersAdd(file, -1, -1) >= 0;
        }));
    rows.push_back(PlainRow(
        LayerCommandLook("layer.Merge"), [](TRastrumView& V) { V.LayersMerge(false); },
        [](TRastrumView& V) { return Sel(V, true) > 1; }));
    rows.push_back(PlainRow(
        LayerCommandLook("layer.MergeToBackground"), [](TRastrumView& V) { V.LayersMerge(true); },
        [](TRastrumView& V) { return V.LayersCurrent() > 0; }));
    rows.push_back(PlainRow(
        LayerCommandLook("layer.MergeAll"), [](TRastrumView& V) { V.LayersMergeAll(true); },
        [](TRastrumView& V) { return V.LayersCount() > 1; }));
    rows.push_back(PlainRow(
        LayerCommandLook("layer.Remove"),
        [](TRastrumView& V) {
            // The condition below counts without the background, so a selection of the background
            // alone does not enable removal.
            V.LayersRemoveEx(-2, HasOption(V, LO::loAutoUndoChangesByUser), true,
                             HasOption(V, LO::loSwapBackgroundProps), true);
        },
        [](TRastrumView& V) { return Sel(V, false) > 0 && !HasOption(V, LO::loPreventLayerDelete); }));
    rows.push_back(ArrangeRow(
        LayerCommandLook("layer.SendToBack"),
        [](TRastrumView& V) { return HasOption(V, LO::loProtectBackground) ? 1 : -9; }, &CanSendBack));
    rows.push_back(ArrangeRow(
        LayerCommandLook("layer.SendBackward"), [](TRastrumView&) { return -8; }, &CanSendBack));
    rows.push_back(ArrangeRow(
        LayerCommandLook("layer.BringForward"), [](TRastrumView&) { return -7; }, &CanBringForward));
    rows.push_back(ArrangeRow(
        LayerCommandLook("layer.BringToFront"), [](TRastrumView&) { return -6; }, &CanBringForward));
    rows.push_back(PlainRow(
        LayerCommandLook("layer.SelectAll"), [](TRastrumView& V) { V.LayersSelectAll(true); },
        [](TRastrumView& V) { return V.LayersCount() > 1; }));
    rows.push_back(PlainRow(
        LayerCommandLook("layer.Group"), [](TRastrumView& V) { V.LayersGroup(true); },
        [](TRastrumView& V) { return Sel(V, true) > 1; }));
    rows.push_back(PlainRow(
        LayerCommandLook("layer.Ungroup"), [](TRastrumView& V) { V.LayersUngroup(true); },
        [](TRastrumView& V) {
            // Only the first selected layer is asked, so a grouped layer later in the selection
            // does not enable the row.
            TRSLayer* first = V.FirstSelectedLayer();
            return first != nullptr && first->GroupIndex() > 0;
        }));
    {
        TRSCommand crop = ViewRow(
            LayerCommandLook("layer.CropBackground"),
            [](TRastrumView& V, TRSCommandContext& C) {
                const auto P = ParamsOrDefaults<TRSLayerCropCommandParams>(C);
                V.LayersCropBackground(true, P.FillAlpha, P.AllowReduce, P.AllowEnlarge);
                return true;
            },
            [](TRastrumView& V, const TRSCommandContext&) { return Sel(V, false) > 0; });
        crop.MakeParams = &MakeCommandParams<TRSLayerCropCommandParams>;
        rows.push_back(std::move(crop));
    }
    {
        TRSCommand props = ViewRow(
            LayerCommandLook("layer.Properties"),
            [](TRastrumView& V, TRSCommandContext&) { return V.LayersShowPropertiesDialog(-2); },
            [](TRastrumView& V, const TRSCommandContext&) {
                // Available for a layer above index 0, or for the background as long as the view
                // holds a picture.
                return V.LayersCurrent() > 0 || !V.IsEmpty(true);
            });
        props.Keys.Sequences = {"Alt+Return"};
        rows.push_back(std::move(props));
    }
    // Gives the three file rows the same parameter type and one shortcut each. Leaving out Enabled
    // makes the row available on any view, as for opening and saving under a new name.
    const auto fileRow = [](const TRSCommandLook& Look, const char* Keys,
                            std::function<bool(TRastrumView&, TRSCommandContext&)> Run,
                            std::function<bool(TRastrumView&, const TRSCommandContext&)> Enabled = {}) {
        TRSCommand r = ViewRow(Look, std::move(Run), std::move(Enabled));
        r.Keys.Sequences = {Keys};
        r.MakeParams = &MakeCommandParams<TRSLayerFileCommandParams>;
        return r;
    };
    rows.push_back(fileRow(LayerCommandLook("layer.Open"), "Ctrl+O", &OpenLayerFile));
    rows.push_back(fileRow(
        LayerCommandLook("layer.Save"), "Ctrl+S",
        [](TRastrumView& V, TRSCommandContext& C) {
            // Written back only where the view's own Save would write in place: a file of a
            // format this program only reads (a camera's raw picture), an address, or a
            // document of pages read as one picture (a PDF page while the view does not show
            // the document) is never written over; Save asks, as Save As does.
            std::string file = V.IO().Params().FileName();
            if (!CanSaveInPlace(V, file))
                file.clear();
            // Reached with an empty name both when there was none and when writing in place was
            // ruled out. The dialog is not limited to a type here.
            if (file.empty())
                file = AskSaveName(V, "", -1);
            return !file.empty() && WriteLayerFile(V, C, file);
        },
        [](TRastrumView& V, const TRSCommandContext& C) {
            const auto P = ParamsOrDefaults<TRSLayerFileCommandParams>(C);
            // Needs a known file name. With EnableOnlyWhenChanged the row also goes off after a
            // successful save, because WriteLayerFile clears the modified mark.
            return !V.IO().Params().FileName().empty() && (!P.EnableOnlyWhenChanged || V.Modified());
        }));
    rows.push_back(
        fileRow(LayerCommandLook("layer.SaveAs"), "Ctrl+Alt+S", [](TRastrumView& V, TRSCommandContext& C) {
            const auto P = ParamsOrDefaults<TRSLayerFileCommandParams>(C);
            const std::string file = AskSaveName(V, P.DialogTitle, P.LockToRSN ? ft::RSN : -1);
            // A cancelled dialog gives an empty name and ends as not executed, without an error
            // message.
            return !file.empty() && WriteLayerFile(V, C, file);
        }));
    for (const TAlignRow& a : kAlignRows)
        rows.push_back(PlainRow(
            *a.Look, [al = a.Alignment](TRastrumView& V) { V.LayersAlign(al, -2); },
            [](TRastrumView& V) { return Sel(V, true) > 1; }));
    for (const TLayerMode& m : LayerModes()) {
        // The reference to m stays valid after this loop because it points into the static list of
        // LayerModes, not to a local copy.
        TRSCommand r =
            ViewRow(*m.Look, [&m](TRastrumView& V, TRSCommandContext& C) { return RunLayerMode(m, V, C); });
        // Checked and RunLayerMode both use ModeActive, so a row shown as checked is one that the
        // next run switches off.
        r.Checked = [&m](const TRSCommandContext& C) {
            auto* v = dynamic_cast<TRastrumView*>(C.Target);
            return v != nullptr && ModeActive(m, *v);
        };
        r.MakeParams = &MakeCommandParams<TRSLayerModeCommandParams>;
        rows.push_back(std::move(r));
    }
    // Cleared first, so registering again does not list the names twice.
    RegisteredNames().clear();
    for (TRSCommand& r : rows) {
        // The name is copied before the row is moved away in the next step; after the move it
        // could no longer be relied on.
        RegisteredNames().push_back(r.Name);
        Commands().Register(std::move(r));
    }
}

void UnregisterLayerCommands() {
    for (const std::string& name : RegisteredNames())
        Commands().Unregister(name);
    // With the list empty, a second call removes nothing, even if another owner has registered one
    // of these names since.
    RegisteredNames().clear();
}

bool LayerModeActive(const std::string& RowName, TRastrumView& View) {
    // Looks in the mode table and not among the registered commands, so it also answers before
    // registration. A name that is no mode row gives false.
    for (const TLayerMode& m : LayerModes())
        if (RowName == m.Look->Name)
            return ModeActive(m, View);
    return false;
}

} // namespace rs
