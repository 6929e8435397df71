/*
 * Turns a requested pair of interaction sets into one the view can act on. The rule tables are
 * queried with predicates that build item sets, and ApplyMouseInteractRules uses these to pick at
 * most one exclusive item, from the set the caller changed, and to prune both sets around it. The
 * flags are then derived from what is left. Nothing is kept between calls, so a newly added item
 * can only be recognised by comparing with the old sets passed in.
 */
#include "rsmouseinteract.h"

namespace rs {

namespace {

using G_t = TRSMouseInteract;
using L_t = TRSMouseInteractLayers;

const TRSMouseItemRule& Rule(int i) {
    return kMouseItemRules[i];
}
const TRSMouseLayerItemRule& LRule(int i) {
    return kMouseLayerItemRules[i];
}

// The loop index serves as table row and as enumerator, so the rows must stay in enum order.
template <class Pred> G_t GeneralWhere(Pred P) {
    G_t s;
    for (int i = 0; i < TRSMouseInteractItemsCount; ++i)
        if (P(Rule(i)))
            s.Include(static_cast<TRSMouseInteractItems>(i));
    return s;
}

template <class Pred> L_t LayersWhere(Pred P) {
    L_t s;
    for (int i = 0; i < TRSMouseInteractLayerItemsCount; ++i)
        if (P(LRule(i)))
            s.Include(static_cast<TRSMouseInteractLayerItems>(i));
    return s;
}

L_t CreationItems() {
    return LayersWhere([](const TRSMouseLayerItemRule& r) { return r.DragCreate || r.ClickCreate; });
}

// The first item of Candidates in bit order that is newly in Now (not in Before), else the
// first of Candidates in Now; -1 for none.
template <class E, std::size_t N>
int32_t FirstExclusive(const TSet<E, N>& Now, const TSet<E, N>& Before, const TSet<E, N>& Candidates) {
    // With miScroll before and miScroll plus miSelect now, the first pass returns 3 (miSelect)
    // although miScroll has the lower bit. If nothing is new, the second pass returns 1
    // (miScroll).
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < N; ++i) {
            const auto e = static_cast<E>(i);
            if (Candidates.Contains(e) && Now.Contains(e) && (pass == 1 || !Before.Contains(e)))
                return static_cast<int32_t>(i);
        }
    return -1;
}

// Kind goes to the last writer: a creation item overrides a measure, and a higher bit overrides a
// lower one. It is not reset here, so it keeps its value when no item sets it.
void DeriveFlags(TRSMouseModes& M) {
    M.DragCreate = M.ClickCreate = M.LayerEdit = false;
    for (int i = 0; i < TRSMouseInteractItemsCount; ++i)
        if (M.General.Contains(static_cast<TRSMouseInteractItems>(i)) && Rule(i).MeasureKind != kNoKind)
            M.Kind = static_cast<TRSLayerKind>(Rule(i).MeasureKind);
    for (int i = 0; i < TRSMouseInteractLayerItemsCount; ++i) {
        if (!M.Layers.Contains(static_cast<TRSMouseInteractLayerItems>(i)))
            continue;
        const TRSMouseLayerItemRule& r = LRule(i);
        if (r.DragCreate || r.ClickCreate) {
            M.DragCreate = M.DragCreate || r.DragCreate;
            M.ClickCreate = M.ClickCreate || r.ClickCreate;
            M.Kind = static_cast<TRSLayerKind>(r.Kind);
        }
        M.LayerEdit = M.LayerEdit || r.Edit;
    }
}

} // namespace

TRSMouseInteract SelectionModes() {
    return GeneralWhere([](const TRSMouseItemRule& r) { return r.SelectionMode; });
}

TRSMouseModes ApplyMouseInteractRules(TRSMouseInteract G, TRSMouseInteractLayers L,
                                      const TRSMouseInteract& OldG, const TRSMouseInteractLayers& OldL,
                                      bool GeneralChange, bool ShowRotationGrip) {
    using enum TRSMouseInteractItems;
    using enum TRSMouseInteractLayerItems;
    TRSMouseModes M;
    const G_t keepers = GeneralWhere([](const TRSMouseItemRule& r) { return r.Keeps; });
    const G_t zooms{miZoom, miSmoothZoom};
    const L_t creation = CreationItems();

    if (G.Contains(miSmoothZoom))
        G.Exclude(miZoom);

    if (GeneralChange) {
        const G_t candidates = GeneralWhere([](const TRSMouseItemRule& r) { return r.Exclusive; });
        M.ExclusiveGeneral = FirstExclusive(G, OldG, candidates);
        if (M.ExclusiveGeneral >= 0) {
            // No exclusive item is itself a keeper, so the chosen one has to be put back after the
            // intersection.
            G = G * keepers;
            G.Include(static_cast<TRSMouseInteractItems>(M.ExclusiveGeneral));
            L = L - creation;
            M.PolygonLike = Rule(M.ExclusiveGeneral).PolygonLike;
            M.ToolChosen = Rule(M.ExclusiveGeneral).Tool;
        }
    } else {
        M.ExclusiveLayer = FirstExclusive(L, OldL, creation);
        if (M.ExclusiveLayer >= 0) {
            L = L - creation;
            L.Include(static_cast<TRSMouseInteractLayerItems>(M.ExclusiveLayer));
            G = G * keepers;
        }
    }
    const bool chosen = M.ExclusiveGeneral >= 0 || M.ExclusiveLayer >= 0;

    if (!GeneralChange) {
        if (!L.Empty()) {
            // Selection modes are not among these drops: they survive beside move, resize and
            // rotate, but go as soon as any other layer item is set, mlEditLayerPoints included.
            G = G - GeneralWhere([](const TRSMouseItemRule& r) { return r.LayerDrops; });
            if (!(L - L_t{mlMoveLayers, mlResizeLayers, mlRotateLayers}).Empty())
                G = G - SelectionModes();
        }
        M.General = G;
        M.Layers = L;
        // The test below reads these flags, so they must be derived from the pruned sets first.
        DeriveFlags(M);
        if (M.DragCreate || M.ClickCreate || M.LayerEdit)
            G = G - G_t{miZoom, miSmoothZoom, miPdfSelectText};
    } else {
        if (!(G - G_t{miZoom, miSmoothZoom, miPdfSelectText, miPdfSelectRgn}).Empty())
            G.Exclude(miPdfSelectText);
        // Zoom yields to polygon-like modes and tools, but otherwise wins over layers. With miZoom
        // and mlMoveLayers set, adding miSelect keeps the zoom and empties L, while adding
        // miSelectLasso drops the zoom and keeps mlMoveLayers.
        if (M.PolygonLike || M.ToolChosen || G.Contains(miMeasureAngle) || G.Contains(miPdfSelectText))
            G = G - zooms;
        else if (!(G * zooms).Empty())
            L = L_t{};
        M.General = G;
        M.Layers = L;
        DeriveFlags(M);
    }

    if (chosen) {
        // A selection mode tolerates moving, resizing and rotating but not point editing. Any
        // other choice that creates no layers ends all layer editing.
        if (!(G * SelectionModes()).Empty())
            L.Exclude(mlEditLayerPoints);
        else if (!M.DragCreate && !M.ClickCreate)
            L = L - L_t{mlMoveLayers, mlResizeLayers, mlRotateLayers, mlEditLayerPoints};
        else if (!ShowRotationGrip)
            L.Exclude(mlRotateLayers);
    } else if (M.LayerEdit) {
        G.Exclude(miScroll);
    }
    // The earlier flags may be stale by now: miMeasureLength chosen beside mlMoveLayers had
    // LayerEdit true until the layer item was removed just above.
    M.General = G;
    M.Layers = L;
    DeriveFlags(M);
    return M;
}

} // namespace rs
