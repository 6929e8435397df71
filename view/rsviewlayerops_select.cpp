// Layer selection of the layer operations (single layers, ranges, all, the previous or next one,
// groups and masks), the layer under a point, and aligning, sizing and grouping the
// selected layers.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rsmath.h"
#include "rsmsgwords.h"
#include "rsviewcontext.h"
#include "rsviewlayerops.h"
#include "rsviewmouse.h"
#include "rsviewselection.h"
#include "rsviewupdate.h"
#include "rsxlayers.h"

namespace rs {

namespace {

// Keeps the selection of a layer list, finds the layer under a point, and aligns, sizes and groups
// layers. Selection is a flag on the layer when multi-selection is allowed and otherwise follows
// the current layer, so code here asks for that option before it trusts the flags. A deselected
// layer pulls its group and its mask along, and the host is told of the changes through notices.
// Hints and links reuse the point search. Aligning and grouping first gather the layers concerned,
// stop if nothing would be done, save an undo entry, and only then write to the layers.
bool LayerSelMultiSelect(const TRSLayerOptions& Options) {
    return Options.Contains(TRSLayerOption::loAllowMultiSelect);
}

// Overlap of two boxes (right and bottom exclusive): boxes that only touch do not overlap.
bool LayerSelBoxesOverlap(const TRect& A, const TRect& B) {
    // The comparisons are strict, yet a box without size still overlaps when it lies inside the
    // other: a range from 5 to 5 hits a box from 0 to 10, but not one from 5 to 10.
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

} // namespace

// Idx is input and output. The codes -9997 and -9998 ask for the previous and the next layer and
// are replaced by the index found, or by -1 if no layer qualifies. After a deselection Idx is -1
// too, so a caller must not go on using the index it passed in.
void TRSViewLayerOps::LayersSelectEx(int32_t& Idx, bool AddToSel) {
    if (Idx == -9997 || Idx == -9998) {
        const int32_t n = fLayers.Count();
        const int32_t step = Idx == -9997 ? -1 : 1;
        int32_t i = fLayers.CurrentIndex();
        Idx = -1;
        // At most n steps, so the search ends even if no layer is visible and selectable. The
        // current layer is tried last and can be found again itself.
        for (int32_t k = 0; k < n; ++k) {
            i += step;
            // Wraps at both ends: with 4 layers and layer 0 current, one step back gives -1 and
            // becomes 3. A current index of -1 works as well, as the next layer is then 0.
            if (i < 0)
                i = n - 1;
            else if (i >= n)
                i = 0;
            const TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
            if (l->Visible() && l->Selectable()) {
                Idx = i;
                break;
            }
        }
    }
    if (Idx < 0)
        return;
    TRSLayer* l = GetLayer(Idx);
    if (fMouse.ShiftKeyLock.Contains(TRSShiftLockItem::rsssShift_AddLyrSel))
        AddToSel = true;
    // Adding a layer that is already selected toggles it off. This needs multi-selection; without
    // it the call falls through to making the layer current.
    if (LayerSelMultiSelect(fHost.OpsLayerOptions()) && l->RS_SelectedEx() && AddToSel) {
        l->SetRS_SelectedEx(false);
        fHost.OpsLayerNotify(Idx, TRSLayerEvent::rslDeselected);
        // The group and the mask follow the layer out of the selection. Both calls need the layer
        // or its index, so they come before Idx is set to -1.
        LayersSelectByGroupIndex(l->GroupIndex(), false, true);
        LayersSelectMaskOfLayer(Idx, false, true);
        Idx = -1;
        fHost.OpsUpdate();
    } else {
        // Read before the layer is made current, since it decides an argument of that call: the
        // third one is true only for a layer not selected before and not being added.
        const bool wasSelected = l->Selected();
        if (SetLayersCurrentEx(Idx, true, !(AddToSel || wasSelected), false))
            fHost.OpsLayerNotify(fLayers.CurrentIndex(), TRSLayerEvent::rslSelected);
        fHost.OpsUpdate();
    }
    fHost.OpsLayerSelectionChange(fLayers.Current());
}

// Does nothing without multi-selection. Layer 0 is taken out of the selection, not added to it. A
// locked layer that is skipped keeps the state it had, so it may remain selected.
void TRSViewLayerOps::LayersSelectAll(bool bIncludeLocked) {
    if (!LayerSelMultiSelect(fHost.OpsLayerOptions()))
        return;
    fCtx.Update().LockUpdate();
    try {
        fLayers[0]->SetRS_SelectedEx(false);
        for (int32_t i = 1; i < fLayers.Count(); ++i) {
            TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
            if (l->Locked() && !bIncludeLocked)
                continue;
            l->SetRS_SelectedEx(true);
            fHost.OpsLayerNotify(i, TRSLayerEvent::rslSelected);
        }
    } catch (...) {
        // The lock has to be released on this path as well, or the view would stay locked after an
        // exception; the exception then goes on to the caller.
        fCtx.Update().UnlockUpdateEx();
        throw;
    }
    fCtx.Update().UnlockUpdate();
    fHost.OpsLayerSelectionChange(fLayers.Current());
}

// Unlike selecting all, this includes layer 0 and does not ask for multi-selection. Only layers
// whose flag was set get a notice, but the selection change is reported even if none was.
void TRSViewLayerOps::LayersDeselectAll() {
    fCtx.Update().LockUpdate();
    try {
        for (int32_t i = 0; i < fLayers.Count(); ++i) {
            TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
            if (!l->RS_SelectedEx())
                continue;
            l->SetRS_SelectedEx(false);
            fHost.OpsLayerNotify(i, TRSLayerEvent::rslDeselected);
        }
    } catch (...) {
        fCtx.Update().UnlockUpdateEx();
        throw;
    }
    fCtx.Update().UnlockUpdate();
    fHost.OpsLayerSelectionChange(fLayers.Current());
}

void TRSViewLayerOps::LayersSelectRange(const TRect& ScrRect) {
    // A range dragged up or to the left arrives with its sides swapped; the overlap test needs
    // them in order.
    const TRect r{std::min(ScrRect.Left, ScrRect.Right), std::min(ScrRect.Top, ScrRect.Bottom),
                  std::max(ScrRect.Left, ScrRect.Right), std::max(ScrRect.Top, ScrRect.Bottom)};
    // Without multi-selection only the current layer counts as selected: the range then
    // only chooses the current layer.
    const bool multi = LayerSelMultiSelect(fHost.OpsLayerOptions());
    // Ends as the highest index in the range, since the loop runs upwards; -1 means that nothing
    // was hit.
    int32_t highest = -1;
    for (int32_t i = 0; i < fLayers.Count(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        const bool should = (l->Selectable() || !fHost.OpsSelectConstrains()) && l->Visible() &&
                            LayerSelBoxesOverlap(l->ClientAreaBox(), r);
        if (should)
            highest = i;
        // Only layers whose state differs are written and notified, so repeating the same range
        // sends no notices from here. Layers outside the range lose their selection.
        if (multi && should != l->RS_SelectedEx()) {
            l->SetRS_SelectedEx(should);
            fHost.OpsLayerNotify(i, should ? TRSLayerEvent::rslSelected : TRSLayerEvent::rslDeselected);
        }
    }
    TRSLayer* cur = fLayers.Current();
    // A current layer that is still selected stays current. Otherwise the highest layer hit takes
    // its place, so that the current layer is part of the selection.
    if (highest >= 0 && !(cur && cur->Selected())) {
        SetLayersCurrentEx(highest, true, false, false);
        fHost.OpsLayerNotify(highest, TRSLayerEvent::rslSelected);
    }
    fHost.OpsUpdate();
}

// With multi-selection the flags are counted, otherwise the result is 0 or 1 from the current
// index. With layer 0 current, that is 1 if the background counts and 0 if not.
int32_t TRSViewLayerOps::LayersSelCount(bool bCountBackgroundLayer) {
    if (LayerSelMultiSelect(fHost.OpsLayerOptions())) {
        int32_t n = 0;
        for (int32_t i = bCountBackgroundLayer ? 0 : 1; i < fLayers.Count(); ++i)
            n += fLayers[static_cast<size_t>(i)]->RS_SelectedEx() ? 1 : 0;
        return n;
    }
    if (bCountBackgroundLayer)
        return fLayers.CurrentIndex() >= 0 ? 1 : 0;
    return fLayers.CurrentIndex() > 0 ? 1 : 0;
}

void TRSViewLayerOps::LayersSelectByGroupIndex(int32_t GroupIndex, bool Select, bool UserAction) {
    // Group index 0 means no group; without this return all ungrouped layers would be treated as
    // one group.
    if (GroupIndex == 0)
        return;
    bool matched = false;
    for (int32_t i = 0; i < fLayers.Count(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (l->GroupIndex() != GroupIndex)
            continue;
        matched = true;
        l->SetRS_SelectedEx(Select);
        // A member's mask need not carry the group index itself, so it is handled for each member.
        LayersSelectMaskOfLayer(i, Select, UserAction);
        if (UserAction)
            fHost.OpsLayerNotify(i, Select ? TRSLayerEvent::rslSelected : TRSLayerEvent::rslDeselected);
    }
    if (matched)
        fHost.OpsLayerSelectionChange(fLayers.Current());
}

// The mask of a layer is the one directly above it in the list, at index + 1. The last layer
// therefore has none, and the bounds are checked before that index is used.
void TRSViewLayerOps::LayersSelectMaskOfLayer(int32_t iLayerIndex, bool bSelect, bool bUserAction) {
    if (!fHost.OpsLayerOptions().Contains(TRSLayerOption::loAutoSelectMask) || iLayerIndex < 0 ||
        iLayerIndex + 1 >= fLayers.Count())
        return;
    TRSLayer* mask = fLayers[static_cast<size_t>(iLayerIndex + 1)].get();
    // A mask already in the wanted state is left alone, which avoids a second notice when it was
    // reached before, for instance as a group member.
    if (!mask->IsMask() || mask->RS_SelectedEx() == bSelect)
        return;
    mask->SetRS_SelectedEx(bSelect);
    if (bUserAction)
        fHost.OpsLayerNotify(iLayerIndex + 1,
                             bSelect ? TRSLayerEvent::rslSelected : TRSLayerEvent::rslDeselected);
    fHost.OpsLayerSelectionChange(fLayers.Current());
}

int32_t TRSViewLayerOps::FindLayerAt(int32_t ScrX, int32_t ScrY, bool SelectablesOnly,
                                     bool SelectTransparent) {
    // From the highest index down, so the topmost layer that is hit wins.
    for (int32_t i = fLayers.Count() - 1; i >= 0; --i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        // SelectablesOnly has an effect only while the host constrains selection; otherwise layers
        // that are not selectable are found too. Invisible ones never are.
        if (!l->Visible() || (!l->Selectable() && SelectablesOnly && fHost.OpsSelectConstrains()))
            continue;
        l->CalcClientAreaBox(true);
        if (l->PointOverLayer(ScrX, ScrY, SelectTransparent, 2))
            return i;
    }
    return -1;
}

bool TRSViewLayerOps::PureViewingMode() const {
    TRSMouseInteract viewing{TRSMouseInteractItems::miZoom, TRSMouseInteractItems::miScroll};
    // Zoom and scroll are taken out of the general interactions and nothing may remain. Having no
    // interaction at all also counts as viewing.
    return fMouse.Layers().Empty() && (fMouse.General() - viewing).Empty();
}

std::string TRSViewLayerOps::FindLayerHintAt(int32_t ScrX, int32_t ScrY) {
    if (!PureViewingMode())
        return {};
    const int32_t i = FindLayerAt(
        ScrX, ScrY, false, fCtx.Selection().Options().Contains(TRSSelectionOption::rssoSelectTranspLayers));
    return i >= 0 ? fLayers[static_cast<size_t>(i)]->Hint() : std::string();
}

// Returns -2 if the link was not looked for because clicking is not possible now, -1 if there is
// no layer or it has no URL, else the index. Only the topmost layer hit is asked: one without a
// URL hides a linked layer below it.
int32_t TRSViewLayerOps::FindLayerLinkAt(int32_t ScrX, int32_t ScrY, bool OnlyIfClickable) {
    if (OnlyIfClickable && (!PureViewingMode() || !fHost.OpsHasClickLinkEvent()))
        return -2;
    const int32_t i = FindLayerAt(
        ScrX, ScrY, false, fCtx.Selection().Options().Contains(TRSSelectionOption::rssoSelectTranspLayers));
    if (i < 0)
        return -1;
    return fLayers[static_cast<size_t>(i)]->URL().empty() ? -1 : i;
}

// ---------------------------------------------------------------------------------------
// Alignment and grouping

namespace {

using enum TRSAlignLayers;

// Operation codes of the undo entries of the layer edits here.
constexpr int32_t kLayerSelMoveOp = 119, kLayerSelResizeOp = 120, kLayerSelGroupOp = 125;

bool LayerAlignIsMatch(TRSAlignLayers A) {
    return A == ilaMatchWidth || A == ilaMatchHeight;
}

// The alignments against layer 0, which become alignments among the targets without a
// real background.
bool LayerAlignIsToBackground(TRSAlignLayers A) {
    // Relies on the order of the enumeration: the alignments to layer 0 must come before all
    // others, with this one as their last.
    return static_cast<int32_t>(A) <= static_cast<int32_t>(ilaAlignToVerticalCenter);
}

// Which field an alignment writes: 0 PosX, 1 PosY, 2 Width, 3 Height; and what it subtracts
// from the reference value: 0 nothing, 1 the size, 2 half the size.
struct TLayerAlignAction {
    int32_t Field;
    int32_t Minus;
};

TLayerAlignAction LayerAlignAction(TRSAlignLayers A) {
    switch (A) {
    case ilaAlignToLeft:
    case ilaAlignLeftEdges:
        return {0, 0};
    case ilaAlignToRight:
    case ilaAlignRightEdges:
        return {0, 1};
    case ilaAlignToTop:
    case ilaAlignTopEdges:
        return {1, 0};
    case ilaAlignToBottom:
    case ilaAlignBottomEdges:
        return {1, 1};
    // Centering on a horizontal line moves a layer up or down, so the field is PosY; the vertical
    // center below writes PosX.
    case ilaAlignToHorizontalCenter:
    case ilaAlignHorizontalCenters:
        return {1, 2};
    case ilaAlignToVerticalCenter:
    case ilaAlignVerticalCenters:
        return {0, 2};
    case ilaMatchWidth:
        return {2, 0};
    case ilaMatchHeight:
        return {3, 0};
    }
    return {0, 0};
}

// The difference can leave the 32-bit range even though each operand came from 32-bit values. A
// right edge at 2147483700 less a width of 10 gives 2147483690, which is held at 2147483647.
int32_t LayerAlignClamp(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

void TRSViewLayerOps::LayersAlign(TRSAlignLayers Alignment, int32_t Index) {
    TRSLayer* l0 = fLayers[0].get();
    // With layer 0 under 2 by 2 there is nothing to align to. Adding the value of
    // ilaAlignLeftEdges turns, say, the alignment to its right into the one of right edges; this
    // holds only while both sets are enumerated in the same order and the first starts at 0.
    if (l0->Width() < 2 && l0->Height() < 2 && LayerAlignIsToBackground(Alignment))
        Alignment = static_cast<TRSAlignLayers>(static_cast<int32_t>(Alignment) +
                                                static_cast<int32_t>(ilaAlignLeftEdges));
    // The targets and the count the alignment needs.
    std::vector<TRSLayer*> targets;
    int32_t count = 0;
    // -3 takes all layers above layer 0 and -2 the selected ones among them; an index from 1 up
    // takes that single layer. Any other value leaves the count at 0, and the method returns
    // below.
    if (Index == -3 || Index == -2) {
        for (int32_t i = 1; i < fLayers.Count(); ++i) {
            TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
            if (Index == -3 || l->Selected())
                targets.push_back(l);
        }
        count = Index == -3 ? fLayers.Count() - 1 : LayersSelCount(true);
    } else if (Index >= 1 && Index < fLayers.Count()) {
        targets.push_back(fLayers[static_cast<size_t>(Index)].get());
        count = 1;
    }
    // Aligning layers among themselves takes at least two; aligning to layer 0 or matching a size
    // is let through with one.
    const bool amongTargets = !LayerAlignIsToBackground(Alignment) && !LayerAlignIsMatch(Alignment);
    if (count < (amongTargets ? 2 : 1))
        return;
    // The count for -2 includes layer 0, which is never a target. If it alone is selected, the
    // count is 1 but the list is empty, and the reference below would read its first element.
    if (!LayerAlignIsToBackground(Alignment) && targets.empty())
        return;
    // The reference value (64-bit: positions and sizes of layers far out must not wrap).
    auto right = [](TRSLayer* l) { return int64_t{l->PosX()} + l->Width(); };
    auto bottom = [](TRSLayer* l) { return int64_t{l->PosY()} + l->Height(); };
    auto extreme = [&](auto Value, bool Largest) {
        int64_t r = Value(targets.front());
        for (TRSLayer* l : targets)
            r = Largest ? std::max(r, Value(l)) : std::min(r, Value(l));
        return r;
    };
    int64_t R = 0;
    switch (Alignment) {
    case ilaAlignToLeft:
        R = l0->PosX();
        break;
    case ilaAlignToRight:
        R = right(l0);
        break;
    case ilaAlignToTop:
        R = l0->PosY();
        break;
    case ilaAlignToBottom:
        R = bottom(l0);
        break;
    case ilaAlignToHorizontalCenter:
        R = int64_t{l0->PosY()} + l0->Height() / 2;
        break;
    case ilaAlignToVerticalCenter:
        R = int64_t{l0->PosX()} + l0->Width() / 2;
        break;
    case ilaAlignLeftEdges:
        R = extreme([](TRSLayer* l) { return int64_t{l->PosX()}; }, false);
        break;
    case ilaAlignRightEdges:
        R = extreme(right, true);
        break;
    case ilaAlignTopEdges:
        R = extreme([](TRSLayer* l) { return int64_t{l->PosY()}; }, false);
        break;
    case ilaAlignBottomEdges:
        R = extreme(bottom, true);
        break;
    // Centers follow the first target, the one with the lowest index, not an extreme. At PosY 10
    // and height 21 the reference is 10 + 10 = 20; a layer of height 8 goes to 20 - 4 = 16, and
    // the first target stays at 10, as its half is rounded the same way.
    case ilaAlignHorizontalCenters:
        R = int64_t{targets.front()->PosY()} + targets.front()->Height() / 2;
        break;
    case ilaAlignVerticalCenters:
        R = int64_t{targets.front()->PosX()} + targets.front()->Width() / 2;
        break;
    case ilaMatchWidth:
        R = extreme([](TRSLayer* l) { return int64_t{l->Width()}; }, true);
        break;
    case ilaMatchHeight:
        R = extreme([](TRSLayer* l) { return int64_t{l->Height()}; }, true);
        break;
    }
    const TLayerAlignAction act = LayerAlignAction(Alignment);
    auto newValue = [&](TRSLayer* l) {
        // Matters only for the two position fields; when a size is matched nothing is subtracted.
        const int64_t size = act.Field == 0 ? l->Width() : l->Height();
        return LayerAlignClamp(act.Minus == 0 ? R : act.Minus == 1 ? R - size : R - size / 2);
    };
    auto oldValue = [&](TRSLayer* l) {
        switch (act.Field) {
        case 0:
            return l->PosX();
        case 1:
            return l->PosY();
        case 2:
            return l->Width();
        default:
            return l->Height();
        }
    };
    // The undo entry only for an alignment that changes something.
    if (!std::any_of(targets.begin(), targets.end(), [&](TRSLayer* l) { return newValue(l) != oldValue(l); }))
        return;
    if (LayerAlignIsMatch(Alignment))
        fCtx.SaveUndo(UndoByCode(), GetMsgWord(TMsgLanguageWords::RSMsg_ResizeLayers),
                      TRSUndoSource::rsuLayer, kLayerSelResizeOp);
    else
        fCtx.SaveUndo(UndoByCode(), GetMsgWord(TMsgLanguageWords::RSMsg_MoveLayers), TRSUndoSource::rsuLayer,
                      kLayerSelMoveOp);
    // The reference was fixed before this loop, so layers already moved do not shift the goal for
    // the later ones.
    for (TRSLayer* l : targets) {
        const int32_t v = newValue(l);
        switch (act.Field) {
        case 0:
            l->SetPosXD(v);
            break;
        case 1:
            l->SetPosYD(v);
            break;
        case 2:
            l->SetWidth(v);
            break;
        default:
            l->SetHeight(v);
            break;
        }
    }
    fHost.OpsUpdate();
}

void TRSViewLayerOps::LayersGroup(bool bSelectedOnly) {
    int32_t g = 1000, largest = 0;
    for (const auto& l : fLayers)
        largest = std::max(largest, l->GroupIndex());
    // New groups are numbered from 1000: with a largest index of 7 the new one is 1000, with 1003
    // it is 1004. At INT32_MAX the number is kept, as adding 1 would overflow.
    if (largest >= 1000)
        g = largest == INT32_MAX ? largest : largest + 1;
    const auto inGroup = [&](TRSLayer* l) { return !bSelectedOnly || l->Selected(); };
    if (!std::any_of(fLayers.begin(), fLayers.end(), [&](const auto& l) { return inGroup(l.get()); }))
        return;
    fCtx.SaveUndo(UndoByCode(), GetMsgWord(TMsgLanguageWords::RSMsg_GroupLayers), TRSUndoSource::rsuLayer,
                  kLayerSelGroupOp);
    // Layers that were in another group move to the new one. Without bSelectedOnly this includes
    // layer 0.
    for (const auto& l : fLayers)
        if (inGroup(l.get()))
            l->SetRS_GroupIndexEx(g);
}

void TRSViewLayerOps::LayersUngroup(bool bSelectedOnly) {
    // Layers without a group do not count, so no undo entry is saved when there is nothing to
    // ungroup. With bSelectedOnly, members that are not selected keep their group.
    const auto inGroup = [&](TRSLayer* l) {
        return (!bSelectedOnly || l->Selected()) && l->GroupIndex() != 0;
    };
    if (!std::any_of(fLayers.begin(), fLayers.end(), [&](const auto& l) { return inGroup(l.get()); }))
        return;
    fCtx.SaveUndo(UndoByCode(), GetMsgWord(TMsgLanguageWords::RSMsg_UngroupLayers), TRSUndoSource::rsuLayer,
                  kLayerSelGroupOp);
    for (const auto& l : fLayers)
        if (inGroup(l.get()))
            l->SetRS_GroupIndexEx(0);
}

} // namespace rs
