// Editing the image view's layers by hand (rsviewlayerediting.h): moving, turning and sizing
// many layers by code, the layer keys (the configurable shortcuts and the selection cursors
// while modifier keys are held), which point handle is under the mouse, how boxes, grips and
// point handles are drawn, and when layers draw in fast quality. Where the grips lie and which
// one is under the mouse, and the Alt key's alternate rotation value, are the stack editor's
// (layers/rsstackeditor.h).
#include "rsviewlayerediting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "graphics.h"
#include "rsdrawhelpers.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsstackeditor.h"
#include "rsutils_sys.h"
#include "rsviewcontent.h"
#include "rsviewcontext.h"
#include "rsviewlayerops.h"
#include "rsviewmouse.h"
#include "rsviewselection.h"
#include "rsviewupdate.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

namespace {

constexpr int32_t kRotateLayersOp = 121;
// The special positions of LayersRepositionAll: align left/top, centre, right/bottom.
constexpr int32_t kAlignFirst = 0x7FFFFFF4;
constexpr int32_t kAlignCentre = 0x7FFFFFF5;
constexpr int32_t kAlignLast = 0x7FFFFFF6;

// A value of LayersRepositionAll that aligns rather than moves.
bool LayerDragSpecialPos(int32_t V) {
    // One comparison is enough because the three alignment values lie above the plain offsets in
    // use: 0x7FFFFFF3 is the largest number that still counts as a move.
    return V >= kAlignFirst;
}

// The offset that aligns the span [Start, Start + Size) to layer 0's span by a special value.
int64_t LayerDragAlignOffset(int32_t Special, int64_t Start, int64_t Size, int64_t L0Start, int64_t L0Size) {
    // With layer 0 spanning 0 to 800 and a span of 200 starting at 100, the offsets are -100 for
    // first, 200 for centre (the span ends up at 300 to 500) and 500 for last. The sums are 64-bit
    // so that far-off positions cannot overflow; the caller narrows the result.
    switch (Special) {
    case kAlignFirst:
        return L0Start - Start;
    case kAlignCentre:
        return L0Start + L0Size / 2 - Size / 2 - Start;
    case kAlignLast:
        return L0Start + L0Size - (Start + Size);
    default:
        return 0;
    }
}

constexpr int32_t kEditLayerTextOp = 125;
// The selection cursors: plain, adding, subtracting, and the polygon's plain and adding ones.
constexpr int32_t kDefaultCursor = 1785;
constexpr int32_t kAddCursor = 1791;
constexpr int32_t kSubtractCursor = 1792;
constexpr int32_t kPolygonCursor = 1793;
constexpr int32_t kPolygonAddCursor = 1794;

// The rotation handle's direction: the displayed rotation less 90 degrees.
double GripHandleAngle(TRSLayer& L) {
    // DrawLayerRotateGrip takes a further 180 degrees off this to run its line the opposite way.
    return L.GetUIRotateValue(false) - 90;
}

} // namespace

// All five arguments are kept by reference, and the layer stack is bound once from the context, so
// they must outlive this object.
TRSViewLayerEditing::TRSViewLayerEditing(TRSViewContext& Context, IRSViewLayerEditingHost& Host,
                                         TRSStackEditor& Editor, TRSViewMouse& Mouse, TRSViewLayerOps& Ops)
    : fCtx(Context), fHost(Host), fEditor(Editor), fMouse(Mouse), fOps(Ops), fLayers(Context.Layers()) {}
TRSViewLayerEditing::~TRSViewLayerEditing() = default;

bool TRSViewLayerEditing::UndoByUser() {
    return fHost.EditLayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser);
}

bool TRSViewLayerEditing::UndoByCode() {
    return fHost.EditLayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByCode);
}

void PaintGripShape(TCanvas& Canvas, const TRSGripStyle& Style, const TRect& Rect) {
    // Every pen and brush property is set, since the canvas is shared and DrawLayerBox may have
    // left its own pen behind, by default a dotted one in pmNot mode.
    Canvas.Pen().SetColor(Style.Color);
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetWidth(1);
    Canvas.Pen().SetMode(TPenMode::pmCopy);
    Canvas.Brush().SetStyle(Style.BrushStyle);
    Canvas.Brush().SetColor(Style.FillColor);
    if (Style.Shape == TRSGripShape::rsgsBox)
        Canvas.Rectangle(Rect);
    else
        Canvas.Ellipse(Rect);
}

void TRSViewLayerEditing::SetAutoFixRotationBorders(bool Value) {
    // The host returns the options by value, so the changed copy takes effect only through
    // SetLayerOptions.
    TRSLayerOptions o = fHost.EditLayerOptions();
    if (Value)
        o.Include(TRSLayerOption::loAutoFixBorders);
    else
        o.Exclude(TRSLayerOption::loAutoFixBorders);
    fOps.SetLayerOptions(o);
}

void TRSViewLayerEditing::LayersRepositionAll(int32_t MoveX, int32_t MoveY, bool SelectedOnly, bool Sizing,
                                              bool MaintainRelativePos) {
    // Alignment has no meaning for a size. Left in place, a special value would be read as a
    // growth of some two thousand million pixels, so that axis is left unchanged instead.
    if (Sizing) {
        if (LayerDragSpecialPos(MoveX))
            MoveX = 0;
        if (LayerDragSpecialPos(MoveY))
            MoveY = 0;
    }
    if (MoveX == 0 && MoveY == 0)
        return;
    TRSLayer* l0 = fLayers[0].get();
    // The layers are aligned as one block: the special value becomes a plain offset shared by all
    // of them, which keeps their distances. For layers at 100 and 150 whose joint span is 100 to
    // 250, aligning last to a layer 0 of 0 to 800 gives 550, so they land at 650 and 700. Without
    // MaintainRelativePos the special value stays and each layer aligns by itself.
    if (!Sizing && MaintainRelativePos && (LayerDragSpecialPos(MoveX) || LayerDragSpecialPos(MoveY))) {
        const TRSRectangle R = fOps.LayersRect(SelectedOnly, true);
        auto offset = [](int64_t v) {
            // The upper limit is one below kAlignFirst, so a computed offset cannot be taken for a
            // special value in the loop below.
            return static_cast<int32_t>(std::clamp<int64_t>(v, -0x7FFFFFF3, 0x7FFFFFF3));
        };
        if (LayerDragSpecialPos(MoveX))
            MoveX = offset(LayerDragAlignOffset(MoveX, R.x, R.width, l0->PosX(), l0->Width()));
        if (LayerDragSpecialPos(MoveY))
            MoveY = offset(LayerDragAlignOffset(MoveY, R.y, R.height, l0->PosY(), l0->Height()));
        if (MoveX == 0 && MoveY == 0)
            return;
    }
    // The targets are settled before anything changes, so an event handler that alters the
    // selection halfway does not alter which layers are treated. The stored indexes rely on the
    // order and count of the layers staying as they are during the loop.
    std::vector<int32_t> targets;
    for (int32_t i = 0; i < fLayers.Count(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (!l->Locked() && (!SelectedOnly || l->Selected()))
            targets.push_back(i);
    }
    if (targets.empty())
        return;
    for (int32_t i : targets) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (Sizing) {
            // Shrinking stops at one pixel: a layer 30 wide asked to change by -50 gets max(-50,
            // -29) = -29 and ends up 1 wide.
            const int32_t dx = std::max(MoveX, 1 - l->Width());
            const int32_t dy = std::max(MoveY, 1 - l->Height());
            int32_t x = l->PosX(), y = l->PosY();
            // The sum is made in 64 bits and capped, because a large growth added to the present
            // width could overflow an int32_t.
            int32_t w = static_cast<int32_t>(std::min<int64_t>(int64_t{l->Width()} + dx, INT32_MAX));
            int32_t h = static_cast<int32_t>(std::min<int64_t>(int64_t{l->Height()} + dy, INT32_MAX));
            // The event may change the size through its reference arguments, so the result is held
            // to at least 1 again afterwards. Changes it makes to x and y are not used while
            // sizing.
            fHost.EditMoveSizeEvent(i, TRSLayerEvent::rslResizing, x, y, w, h);
            l->SetWidth(std::max(w, 1));
            l->SetHeight(std::max(h, 1));
            continue;
        }
        // Plain offsets are added to the fractional position, while special values pass through
        // untouched. They are whole numbers that a double holds exactly, so they survive the
        // conversion back to int32_t.
        auto newPos = [](int32_t Move, double Pos) -> double {
            return LayerDragSpecialPos(Move) ? Move : Pos + Move;
        };
        const double nx = newPos(MoveX, l->PosXD()), ny = newPos(MoveY, l->PosYD());
        // Clamping comes before the cast because converting a double outside the int32_t range is
        // undefined.
        int32_t x = static_cast<int32_t>(std::clamp<double>(std::trunc(nx), INT32_MIN, INT32_MAX));
        int32_t y = static_cast<int32_t>(std::clamp<double>(std::trunc(ny), INT32_MIN, INT32_MAX));
        int32_t w = l->Width(), h = l->Height();
        // These remember what the event was offered, to tell whether it changed anything. A layer
        // at 10.4 moved by 5 is offered as 15: if the event leaves 15, the layer gets 15.4; if it
        // answers 20, the layer gets 20. Width and height changes are not used when moving.
        const int32_t ox = x, oy = y;
        fHost.EditMoveSizeEvent(i, TRSLayerEvent::rslMoving, x, y, w, h);
        // Special values are resolved by the layer (aligning itself to layer 0); other
        // positions keep their fraction unless the event changed them.
        auto apply = [&](int32_t v, int32_t asked, double exact, bool horz) {
            if (LayerDragSpecialPos(v))
                horz ? l->SetPosX(v) : l->SetPosY(v);
            else
                horz ? l->SetPosXD(v == asked ? exact : v) : l->SetPosYD(v == asked ? exact : v);
        };
        apply(x, ox, nx, true);
        apply(y, oy, ny, false);
    }
    fHost.EditUpdate();
}

void TRSViewLayerEditing::LayersRotateAll(double Value, bool bSelectedOnly, bool bFixRotations) {
    std::vector<TRSLayer*> targets;
    for (auto& l : fLayers)
        if (!l->Locked() && (!bSelectedOnly || l->Selected()) &&
            l->SupportsFeature(TRSLayerFeatures::rslfRotation))
            targets.push_back(l.get());
    // A Value of 0 still goes on when bFixRotations is set, so that rotations already present can
    // be fixed without turning the layers further. Returning before SaveUndo keeps a call that
    // does nothing from leaving an undo step.
    if (targets.empty() || (Value == 0 && !bFixRotations) || !std::isfinite(Value))
        return;
    // The undo state has to be saved before the first SetRotate. When the rotations are also
    // fixed, a wider undo source is saved than for the layers alone.
    fCtx.SaveUndo(UndoByCode(), GetMsgWord(TMsgLanguageWords::RSMsg_RotateLayers),
                  bFixRotations ? TRSUndoSource::rsuObjectsAndLayers : TRSUndoSource::rsuLayer,
                  kRotateLayersOp);
    // Value is added to each layer's own rotation, so differences between layers remain: layers at
    // 0 and 30 turned by 45 end at 45 and 75.
    for (TRSLayer* l : targets)
        l->SetRotate(l->Rotate() + Value);
    // Here -2 stands for the selected layers and -3 for all of them, as in LayersFixSizes below.
    if (bFixRotations)
        fOps.LayersFixRotations(bSelectedOnly ? -2 : -3);
    else
        fHost.EditUpdate();
}

void TRSViewLayerEditing::LayersSizeAll(double HorzSizing, double VertSizing, bool bSelectedOnly,
                                        bool bFixSizes, bool ScalePosition) {
    // NaN, infinite and negative factors are refused as a whole before any layer is touched. A
    // factor of 0 is accepted and collapses that side to one pixel.
    if (!std::isfinite(HorzSizing) || !std::isfinite(VertSizing) || HorzSizing < 0 || VertSizing < 0)
        return;
    for (int32_t i = 0; i < fLayers.Count(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (l->Locked() || (bSelectedOnly && !l->Selected()))
            continue;
        const double ow = l->WidthD(), oh = l->HeightD();
        const double nw = HorzSizing == 0 ? 1 : std::max(HorzSizing * ow, 1.0);
        const double nh = VertSizing == 0 ? 1 : std::max(VertSizing * oh, 1.0);
        double x = l->PosXD(), y = l->PosYD();
        // Without ScalePosition the layer keeps its centre: at x 100 and 200 wide, a factor of 0.5
        // gives a width of 100 and x = 100 + (200 - 100) / 2 = 150, so the centre stays at 200.
        // With ScalePosition x becomes 50 instead. An axis that was or becomes one pixel wide
        // keeps its position.
        if (nw > 1 && ow > 1)
            x = ScalePosition ? Round(HorzSizing * x) : x + (ow - nw) / 2;
        if (nh > 1 && oh > 1)
            y = ScalePosition ? Round(VertSizing * y) : y + (oh - nh) / 2;
        l->SetBounds(x, y, nw, nh);
    }
    if (bFixSizes)
        fOps.LayersFixSizes(bSelectedOnly ? -2 : -3);
    // One notice for the layers, given here rather than by the update that follows.
    fCtx.Update().PendingLayersChange = false;
    fHost.EditImageChange(3);
    fHost.EditUpdate();
}

// The commands are tried in a fixed order and the first that applies ends the method, so if two
// share a shortcut the earlier one gets it. A command the current layer does not support is passed
// over, which leaves the key to later ones.
void TRSViewLayerEditing::LayersProcessKeyDown(TVirtualKey& Key, const TShiftState& Shift, bool AllowDelete,
                                               bool AllowArrange, bool AllowTextChanges) {
    using enum TRSKeyboardShortcut;
    using enum TRSLayerOption;
    TRSLayer* cur = fLayers.Current();
    // The PDF viewer, while switched on, takes the keys itself (its Ctrl+C copies the selected
    // text, which the image copy must not replace).
    if ((fMouse.EnabledPdfViewer() != nullptr) || !fHost.EditLayerOptions().Contains(loKeyboardShortcuts) ||
        !cur)
        return;
    const auto& settings = *GetGlobalSettings();
    TShiftState noShift = Shift;
    // Some commands use Shift as a variant of the same shortcut. With Ctrl+L configured, pressing
    // Ctrl+Shift+L makes s differ but s2 equal to it, so isEither matches and the shift flag picks
    // the variant.
    noShift.Exclude(TShiftStateItem::ssShift);
    const TShortCut s = ShortCut(Key, Shift);
    const TShortCut s2 = ShortCut(Key, noShift);
    const bool shift = Shift.Contains(TShiftStateItem::ssShift);
    auto is = [&](TRSKeyboardShortcut K) {
        const TShortCut v = settings.KeyboardShortcuts(K);
        // A stored shortcut of 0 counts as unassigned and must not match a key combination that
        // itself comes out as 0.
        return v != 0 && v == s;
    };
    auto isEither = [&](TRSKeyboardShortcut K) {
        const TShortCut v = settings.KeyboardShortcuts(K);
        return v != 0 && (v == s || v == s2);
    };
    // Must run before the layer is changed, or the undo step would hold the new state.
    auto undo = [&] {
        fCtx.SaveUndo(UndoByUser(), GetMsgWord(TMsgLanguageWords::RSMsg_EditLayerText),
                      TRSUndoSource::rsuLayer, kEditLayerTextOp);
    };
    auto edited = [&] {
        fHost.EditLayerNotify(fLayers.CurrentIndex(), TRSLayerEvent::rslEdited);
        fHost.EditUpdate();
    };
    const bool protect = fHost.EditLayerOptions().Contains(loProtectBackground);
    const bool hasFont = cur->SupportsFeature(TRSLayerFeatures::rslfFont);
    const bool textEditing = cur->SupportsFeature(TRSLayerFeatures::rslfTextEditing);
    const bool hasBorder = cur->SupportsFeature(TRSLayerFeatures::rslfBorder);
    auto textChange = [&](TRSTextAdjustment A, int32_t V) {
        undo();
        cur->SetTextProperties(A, V);
        edited();
    };

    if (is(rssDelete) && AllowDelete && !fHost.EditLayerOptions().Contains(loPreventLayerDelete)) {
        // The key is consumed even when the deletion is then refused, so the caller does not act
        // on it a second time.
        Key = 0;
        // A protected background blocks the whole deletion if it is among the selected layers, not
        // just its own part of it.
        if (protect && (fLayers[0]->Selected() || fLayers.CurrentIndex() == 0))
            return;
        // The points tool took the key for the point it is busy with.
        if (fLayers.Count() > 1 && !fMouse.ToolsBusyWithPoint())
            fOps.LayersRemoveEx(-2, UndoByUser(), true,
                                fHost.EditLayerOptions().Contains(loSwapBackgroundProps), true);
        return;
    }
    if (is(rssEditText) && textEditing) {
        fHost.EditActivateTextEditor(fLayers.CurrentIndex());
        return;
    }
    if (is(rssProperties) && !(protect && fLayers.CurrentIndex() == 0)) {
        fHost.EditPropertiesDialog(fLayers.CurrentIndex());
        return;
    }
    // KeyCommand runs only when its shortcut matches. If the layer answers false, the key goes on
    // to the commands below.
    if ((is(rssInvertAngle) && cur->KeyCommand(TRSLayerKeyCommand::InvertAngle)) ||
        (is(rssIncreaseCurve) && cur->KeyCommand(TRSLayerKeyCommand::IncreaseCurve)) ||
        (is(rssDecreaseCurve) && cur->KeyCommand(TRSLayerKeyCommand::DecreaseCurve))) {
        fHost.EditUpdate();
        return;
    }
    if (is(rssSelectAll)) {
        fOps.LayersSelectAll(true);
        return;
    }
    if (is(rssCopy) || is(rssCut) || is(rssPaste)) {
        const int32_t cmd = is(rssCopy) ? 0 : is(rssCut) ? 1 : 2;
        if (!ViewContentKernels().ClipboardCommand)
            throw ERSException(SProcessingNotAvailable());
        fHost.EditClipboard(cmd);
        return;
    }
    // Ctrl+Tab is fixed here rather than read from the settings. Shift chooses the other of two
    // special indexes that LayersSelectEx understands.
    if (Shift.Contains(TShiftStateItem::ssCtrl) && Key == vkTab) {
        int32_t idx = shift ? -9997 : -9998;
        fOps.LayersSelectEx(idx, false);
        return;
    }
    if (AllowTextChanges && hasFont) {
        // What Value means depends on Action: a step up or down for the font size, a style number
        // for toggling (0 bold, 1 italic, 2 underline), and a plain 0 for the others.
        struct TFontKey {
            TRSKeyboardShortcut Key;
            TRSTextAdjustment Action;
            int32_t Value;
        };
        static constexpr TFontKey fontKeys[] = {
            {rssFontSelect, TRSTextAdjustment::rstaPromptForFont, 0},
            {rssIncreaseFontSize, TRSTextAdjustment::rstaAdjustFontSize, 1},
            {rssDecreaseFontSize, TRSTextAdjustment::rstaAdjustFontSize, -1},
            {rssBold, TRSTextAdjustment::rstaToggleStyle, 0},
            {rssItalic, TRSTextAdjustment::rstaToggleStyle, 1},
            {rssUnderline, TRSTextAdjustment::rstaToggleStyle, 2},
            {rssClearFormatting, TRSTextAdjustment::rstaRemoveFormatting, 0},
        };
        for (const TFontKey& k : fontKeys)
            if (is(k.Key)) {
                textChange(k.Action, k.Value);
                return;
            }
    }
    if ((is(rssIncreaseBorder) || is(rssDecreaseBorder)) && hasBorder) {
        const int32_t w = cur->BorderWidth() + (is(rssIncreaseBorder) ? 1 : -1);
        // Decreasing a border of width 0 changes nothing and saves no undo step, but the key still
        // counts as handled.
        if (w >= 0) {
            undo();
            cur->SetBorderWidth(w);
            edited();
        }
        return;
    }
    if (AllowTextChanges && textEditing) {
        struct TAlignKey {
            TRSKeyboardShortcut Key;
            int32_t Value;
            bool ShiftLayout;
        };
        // With Shift held, the first three send the same number to the text layout instead of the
        // alignment, so Shift with the centre key sets layout 2. Justified has no layout
        // counterpart and therefore needs an exact match.
        static constexpr TAlignKey alignKeys[] = {
            {rssLeftAlign, 0, true},
            {rssCenterAlign, 2, true},
            {rssRightAlign, 1, true},
            {rssJustified, 3, false},
        };
        for (const TAlignKey& k : alignKeys)
            if (k.ShiftLayout ? isEither(k.Key) : is(k.Key)) {
                const bool layout = k.ShiftLayout && shift;
                textChange(layout ? TRSTextAdjustment::rstaSetLayout : TRSTextAdjustment::rstaSetAlignment,
                           k.Value);
                return;
            }
    }
    if (isEither(rssSendBackward) && AllowArrange) {
        // With the background protected, layer 1 may not go back either, since that would put it
        // beneath layer 0. With four layers, a selected and current layer 2 may move, but layer 1
        // may not, nor any selection that includes it.
        bool allowed = true;
        if (protect)
            allowed = fLayers.Count() >= 2 && !fLayers[0]->Selected() &&
                      !(fLayers.Count() > 1 && fLayers[1]->Selected()) && fLayers.CurrentIndex() > 1;
        if (allowed)
            fOps.LayersArrangeEx(-2, shift ? -9 : -8, UndoByUser(), true,
                                 fHost.EditLayerOptions().Contains(loSwapBackgroundProps));
        return;
    }
    if (isEither(rssBringForward) && AllowArrange) {
        // Only layer 0 itself needs holding back here, because raising a higher layer does not
        // take the background's place.
        if (!(protect && (fLayers[0]->Selected() || fLayers.CurrentIndex() == 0)))
            fOps.LayersArrangeEx(-2, shift ? -6 : -7, UndoByUser(), true,
                                 fHost.EditLayerOptions().Contains(loSwapBackgroundProps));
        return;
    }
    if (is(rssBackColorSelect) && cur->SupportsFeature(TRSLayerFeatures::rslfFill)) {
        // The dialog starts from the present colour and works on this copy, so the layer stays
        // untouched unless the call returns true.
        TColor c = cur->FillColor();
        if (ExecuteColorDialog(c)) {
            cur->SetFillColor(c);
            fHost.EditUpdate();
        }
    }
}

void TRSViewLayerEditing::LayersKeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    // The held key's cursor over the plain (or polygon) selection cursor, as a pointer move
    // with the key held would show it.
    if (fHost.SelectionModeSet()) {
        // Adding is tested first and wins if both rules hold. Cursors other than the plain and
        // polygon ones are left alone, and subtracting is shown over the plain one only.
        if (fHost.MouseAdding(Shift) && fMouse.EnableShiftKey &&
            (fMouse.Cursor() == kDefaultCursor || fMouse.Cursor() == kPolygonCursor))
            fMouse.SetTempCursor(fMouse.Cursor() == kDefaultCursor ? kAddCursor : kPolygonAddCursor, false);
        else if (fHost.MouseSubtracting(Shift) && fMouse.Cursor() == kDefaultCursor)
            fMouse.SetTempCursor(kSubtractCursor, false);
    }
    // The editor sees the Alt key before the shortcuts run, as these may clear Key or remove the
    // current layer.
    fEditor.AltKey(Key, Shift);
    LayersProcessKeyDown(Key, Shift, true, true, true);
}

void TRSViewLayerEditing::LayersKeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    const int32_t c = fMouse.CurrentCursor();
    // Restoring is limited to the cursors that LayersKeyDown puts up, so releasing a key does not
    // drop a cursor set for another reason. The host is asked again because another held key may
    // still call for the same cursor.
    if ((!fHost.MouseAdding(Shift) && (c == kAddCursor || c == kPolygonAddCursor)) ||
        (!fHost.MouseSubtracting(Shift) && c == kSubtractCursor))
        fMouse.RestoreCursor();
    fEditor.AltKey(Key, Shift);
}

// Handles are tested first, then lines, then the inside. A handle hit sets FoundIndex and
// LayerPoint; a line hit sets FoundIndex and LayerPointBeforeLine; a hit inside sets FoundIndex
// alone. On a miss all three stay -1.
void TRSViewLayerEditing::FindLayerPointAt(int32_t X, int32_t Y, int32_t LayerIndex, int32_t& FoundIndex,
                                           int32_t& LayerPoint, bool CheckIntraLines,
                                           int32_t& LayerPointBeforeLine, bool CheckInsideLayer) {
    FoundIndex = LayerPoint = LayerPointBeforeLine = -1;
    if (LayerIndex == -2)
        LayerIndex = fLayers.CurrentIndex();
    // Layers are searched from the top of the stack down, so the uppermost hit wins. Each nested
    // call resets the three results first, so nothing is left over from a layer that missed.
    if (LayerIndex == -3) {
        for (int32_t i = fLayers.Count() - 1; i >= 0 && FoundIndex < 0; --i)
            FindLayerPointAt(X, Y, i, FoundIndex, LayerPoint, CheckIntraLines, LayerPointBeforeLine,
                             CheckInsideLayer);
        return;
    }
    if (LayerIndex < 0 || LayerIndex >= fLayers.Count())
        return;
    TRSLayer* l = fLayers[static_cast<size_t>(LayerIndex)].get();
    if (l->Locked() || !l->EditsByPoints() || l->DrawnPointCount() < 1 || !l->Visible())
        return;
    // The reach to each side is three quarters of the grip size: size 8 gives 6 pixels.
    // DrawLayerPoints computes the same figure, and the two must stay equal for the clickable area
    // to match the drawn handle.
    const int32_t g = MulDiv(fEditor.GripStyle.Size, 3, 4);
    const TRect b = l->ClientAreaBox();
    // A cheap rejection before the points are walked. The box is widened by g because a handle on
    // its edge sticks out by that much.
    if (!PointInRectXY(X, Y, b.Left - g, b.Top - g, b.Right + g, b.Bottom + g))
        return;
    // The closed flag, count and points used below are read after this call, so that they all
    // describe the layer as it leaves it.
    l->BakeRotation();
    const bool closed = l->DrawnPointsClosed();
    const int32_t n = l->DrawnPointCount();
    // Where handles overlap, the point with the lowest index is reported.
    for (int32_t i = 0; i < n; ++i) {
        const TPoint p = l->GetDrawnPoints(i);
        if (PointInRectXY(X, Y, p.X - g, p.Y - g, p.X + g, p.Y + g)) {
            FoundIndex = LayerIndex;
            LayerPoint = i;
            return;
        }
    }
    if (CheckIntraLines) {
        // A border of width 3 gives a reach of 4.5 pixels, and even a layer without a border can
        // be hit within 1.5.
        const double reach = l->BorderWidth() + 1.5;
        auto near = [&](int32_t i, int32_t j) {
            const TPoint a = l->GetDrawnPoints(i), c = l->GetDrawnPoints(j);
            return PointToSegmentDistance(X, Y, a.X, a.Y, c.X, c.Y) < reach;
        };
        for (int32_t i = 0; i + 1 < n; ++i) {
            if (near(i, i + 1)) {
                FoundIndex = LayerIndex;
                LayerPointBeforeLine = i;
                return;
            }
        }
        // The closing line runs from the last point back to the first and is reported by the last
        // one: with four points, LayerPointBeforeLine is 3.
        if (closed && n > 1 && near(n - 1, 0)) {
            FoundIndex = LayerIndex;
            LayerPointBeforeLine = n - 1;
            return;
        }
    }
    if (CheckInsideLayer && fEditor.PointOverItem(X, Y, 0, LayerIndex))
        FoundIndex = LayerIndex;
}

void TRSViewLayerEditing::DrawLayerGrips(TRSBitmap& Bitmap, int32_t Index) {
    std::array<TRect, 10> r;
    fEditor.GripRects(Index, r);
    if (fHost.EditHasGripEvent()) {
        // Slots 0 to 7 are the sizing grips, 8 the rotation centre and 9 the rotation handle. The
        // event receives the centre here as well, while the built-in painting below covers the
        // eight grips only.
        for (int32_t k = 0; k < 9; ++k)
            fHost.EditGripEvent(Bitmap, Index, k, r[static_cast<size_t>(k)]);
        return;
    }
    TCanvas& c = *Bitmap.Canvas();
    for (size_t i = 0; i < 8; ++i)
        PaintGripShape(c, fEditor.GripStyle, r[i]);
}

void TRSViewLayerEditing::DrawLayerRotateGrip(TRSBitmap& Bitmap, int32_t Index) {
    std::array<TRect, 10> r;
    fEditor.GripRects(Index, r);
    const TRect& handle = r[9];
    // An empty rectangle means there is no handle to show, so neither the event nor the line is
    // wanted.
    if (StackGripRectEmpty(handle))
        return;
    if (fHost.EditHasGripEvent()) {
        fHost.EditGripEvent(Bitmap, Index, 9, handle);
        return;
    }
    const int32_t s = fEditor.GripStyle.Size;
    const TPoint h = StackGripMidpoint(TPoint{handle.Left, handle.Top}, TPoint{handle.Right, handle.Bottom});
    TPoint e;
    // The line is six grip sizes long, 48 pixels for size 8, and starts at the middle of the
    // handle. It is drawn before the handle, which then covers that end.
    OffsetPointByAngle(h, e, 6.0 * s, GripHandleAngle(*fLayers[static_cast<size_t>(Index)]) - 180);
    TCanvas& c = *Bitmap.Canvas();
    c.Pen().SetStyle(fLayersBoxPen.Style);
    c.Pen().SetMode(fLayersBoxPen.Mode);
    c.Pen().SetWidth(fLayersBoxPen.Width);
    c.Pen().SetColor(fLayersBoxPen.Color);
    c.MoveTo(h.X, h.Y);
    c.LineTo(e.X, e.Y);
    PaintGripShape(c, fEditor.GripStyle, handle);
}

void TRSViewLayerEditing::DrawLayerRotationCenter(TRSBitmap& Bitmap, int32_t Index) {
    std::array<TRect, 10> r;
    fEditor.GripRects(Index, r);
    PaintGripShape(*Bitmap.Canvas(), fEditor.GripStyle, r[8]);
}

void TRSViewLayerEditing::DrawLayerBox(TCanvas& Canvas, int32_t Index) {
    // True means the application has drawn the box itself.
    if (fHost.EditBoxEvent(Canvas, Index))
        return;
    TRSLayer& l = *fOps.GetLayer(Index);
    Canvas.Pen().SetStyle(fLayersBoxPen.Style);
    Canvas.Pen().SetMode(fLayersBoxPen.Mode);
    Canvas.Pen().SetWidth(fLayersBoxPen.Width);
    Canvas.Pen().SetColor(fLayersBoxPen.Color);
    // Without a clear brush, the polygon or rectangle would fill the layer's area and hide the
    // picture.
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    std::array<TPoint, 4> p;
    // A layer that reports turned corners is outlined along them; others get their upright client
    // area box.
    if (l.ItemTurnedCorners(p)) {
        Canvas.Polygon(p.data(), 4);
        return;
    }
    const TRect b = l.ClientAreaBox();
    // A mask over a selected owner of the same box: the owner's box stands for both.
    if (l.IsMask() && Index > 0) {
        // This also matters for the default pen: pmNot inverts what is beneath, so drawing the
        // same outline twice would wipe it out again.
        TRSLayer& owner = *fLayers[static_cast<size_t>(Index - 1)];
        if (owner.Selected() && owner.ClientAreaBox() == b)
            return;
    }
    Canvas.Rectangle(b);
}

void TRSViewLayerEditing::DrawLayerOuter(TRSBitmap& Bitmap, int32_t Index) {
    // The loop below writes three bytes per pixel, which fits the 24-bit format only.
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    const TRect b = fOps.GetLayer(Index)->ClientAreaBox();
    for (int32_t y = 0; y < Bitmap.Height(); ++y) {
        uint8_t* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        const bool rowInside = y >= b.Top && y < b.Bottom;
        // Starting at the row's parity and stepping by 2 gives a checkerboard: columns 0, 2, 4 in
        // row 0 and 1, 3, 5 in row 1. Half of the pixels outside the layer are replaced and the
        // rest show through.
        for (int32_t x = y & 1; x < Bitmap.Width(); x += 2) {
            if (rowInside && x >= b.Left && x < b.Right)
                continue;
            // All three channels get the same value, a grey, so their order in memory does not
            // matter.
            std::fill_n(row + 3 * static_cast<size_t>(x), 3, uint8_t{97});
        }
    }
}

void TRSViewLayerEditing::DrawLayerPoints(TCanvas& ACanvas, int32_t idx) {
    TRSLayer& l = *fOps.GetLayer(idx);
    if (l.Locked() || !l.EditsByPoints())
        return;
    const int32_t g = MulDiv(fEditor.GripStyle.Size, 3, 4);
    for (int32_t i = 0; i < l.DrawnPointCount(); ++i)
        PaintGripShape(ACanvas, fEditor.GripStyle, StackGripSquare(l.GetDrawnPoints(i), g));
}

void TRSViewLayerEditing::SetLayersBoxStyle(TPenStyle PenStyle, TPenMode PenMode, int32_t PenWidth,
                                            TColor PenColor) {
    // The pen is only stored, for the boxes and the rotation handle's line; a repaint is not
    // requested here.
    fLayersBoxPen = TLayersBoxPen{PenStyle, PenMode, PenWidth, PenColor};
}

void TRSViewLayerEditing::SetLayersGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle,
                                             int32_t GripSize, TRSGripShape Shape) {
    // The style lives in the stack editor because the size also governs behaviour: the reach of
    // FindLayerPointAt and the length of the rotation handle's line follow from it.
    fEditor.GripStyle = TRSGripStyle{.Size = GripSize,
                                     .Color = GripColor1,
                                     .FillColor = GripColor2,
                                     .BrushStyle = GripBrushStyle,
                                     .Shape = Shape};
}

void TRSViewLayerEditing::SetDrawBox(bool Value) {
    if (Value == fDrawBox)
        return;
    fDrawBox = Value;
    // The reason applies to the next update, so it has to be set before EditUpdate is called.
    fHost.EditSetReason(TRSUpdateReason::rsurComponentStuffChanged);
    fHost.EditUpdate();
}

void TRSViewLayerEditing::SetCaching(int32_t Value) {
    if (Value == fCaching)
        return;
    fCaching = Value;
    // Going to -1 sends no clearing command and only stores the value. For other values, index -3
    // addresses all layers.
    if (Value != -1)
        fHost.EditSetProperties(-3, nullptr, "RSLP_LAYER_CACHE_CLEAR", "True", false, "");
}

void TRSViewLayerEditing::SetRotationUseFilterOnPreview(bool Value) {
    if (Value == fRotationUseFilterOnPreview)
        return;
    fRotationUseFilterOnPreview = Value;
    fHost.EditUpdate();
}

void TRSViewLayerEditing::PaintLayerGadgets(TRSBitmap& ABitmap) {
    using enum TRSMouseInteractLayerItems;
    const bool move = fMouse.Layers().Contains(mlMoveLayers),
               resize = fMouse.Layers().Contains(mlResizeLayers),
               rotate = fMouse.Layers().Contains(mlRotateLayers);
    TRSLayer* cur = fLayers.Current();
    // This is decided by the current layer but applies to every selected one: while its points are
    // edited, the sizing grips and rotation handles of all layers are left out.
    const bool editingPoints = fMouse.Layers().Contains(mlEditLayerPoints) && cur &&
                               cur->SupportsFeature(TRSLayerFeatures::rslfPointEditing);
    TCanvas& canvas = *ABitmap.Canvas();
    for (int32_t i = 0; i < fLayers.Count(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (!l->VisibleBox())
            continue;
        if (!l->Selected()) {
            if (fDrawBox)
                DrawLayerBox(canvas, i);
            continue;
        }
        // The box comes first so that the grips and handles drawn next lie on top of it. A
        // selected layer gets one as soon as any of the three mouse tools is on, even with
        // fDrawBox off.
        if (move || resize || rotate || fDrawBox)
            DrawLayerBox(canvas, i);
        // A locked layer still shows its box, but no grips or rotation handle.
        const bool grips = !l->Locked() && !editingPoints;
        if (rotate && grips)
            DrawLayerRotateGrip(ABitmap, i);
        if (resize && grips)
            DrawLayerGrips(ABitmap, i);
        if (rotate && !move && cur && cur->SupportsFeature(TRSLayerFeatures::rslfMoveRotationCenter))
            DrawLayerRotationCenter(ABitmap, i);
    }
}

bool TRSViewLayerEditing::FastDrawingActive() {
    // The two fixed settings return at once, so rsfFast stays fast even while measuring; the tests
    // below concern rsfDelayed alone.
    switch (FastDrawing) {
    case TRSFastDrawing::rsfFast:
        return true;
    case TRSFastDrawing::rsfNormal:
        return false;
    case TRSFastDrawing::rsfDelayed:
        break;
    }
    // While the delayed full-quality repaint is pending, or a layer is being moved or resized
    // with the button held. (The layer-points tool's trigger comes with that tool.)
    bool active = fCtx.Update().ViewStable >= 1;
    if (!active && GetGlobalSettings()->LayerFastDrawingEffects().Contains(
                       TRSLayerFastDrawingEffect::rsleNoUpdateWhileSizing))
        active = fHost.PressPending() && (fEditor.MovingItem() >= 0 || fEditor.Resizing() != TRSGrip::rsNone);
    using enum TRSMouseInteractItems;
    const TRSMouseInteract measuring{miMeasureLength, miMeasureRect, miMeasureEllipse, miMeasurePath,
                                     miMeasureAngle};
    // The product is the intersection of the two sets, so one active measuring mode is enough to
    // bring back full quality.
    if (active && !(fMouse.General() * measuring).Empty())
        active = false;
    return active;
}

} // namespace rs
