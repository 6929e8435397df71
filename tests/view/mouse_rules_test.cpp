// The rules that apply the view's interaction sets, as a table of cases: the set before, the
// set given, which set changed, and the sets and flags that result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsmouseinteract.h"

namespace rs {
namespace mouse_rules_test {

using enum TRSMouseInteractItems;
using enum TRSMouseInteractLayerItems;
using G = TRSMouseInteract;
using L = TRSMouseInteractLayers;

// Turns a set into text so that two sets can be compared as strings and a failed expectation shows
// item names. The items come out in enum order whatever order the set was built in: G{miSelect,
// miZoom} gives "[miZoom,miSelect]".
std::string Names(const G& s) {
    // Indexed by the enum's numeric value, so the names must stand in the order of
    // TRSMouseInteractItems. A new item needs its name at the same position, because the array's
    // length comes from this list and not from TRSMouseInteractItemsCount.
    static const char* const kNames[] = {
        "miZoom",          "miScroll",        "miMovingScroll",    "miSelect",         "miSelectPolygon",
        "miSelectCircle",  "miSelectZoom",    "miSelectMagicWand", "miSelectLasso",    "miSelectChromaKey",
        "miCropTool",      "miBrushTool",     "miCloneTool",       "miRotateTool",     "miColorFill",
        "miAlphaFill",     "miMeasureLength", "miMeasureRect",     "miMeasureEllipse", "miMeasurePath",
        "miMeasureAngle",  "miColorPicker",   "miRetouchTool",     "miSmoothZoom",     "miAdjustBlackWhite",
        "miPdfSelectText", "miPdfSelectRgn"};
    std::string r;
    for (int i = 0; i < TRSMouseInteractItemsCount; ++i)
        if (s.Contains(static_cast<TRSMouseInteractItems>(i)))
            r += std::string(r.empty() ? "" : ",") + kNames[i];
    // An empty set gives "[]", which stays visible in a failure message.
    return "[" + r + "]";
}

// The same text form for the layer set, with its own enum and count.
std::string Names(const L& s) {
    // Follows the order of TRSMouseInteractLayerItems, under the same rule as the names of the
    // general items.
    static const char* const kNames[] = {"mlMoveLayers",
                                         "mlResizeLayers",
                                         "mlRotateLayers",
                                         "mlCreateImageLayers",
                                         "mlCreateShapeLayers",
                                         "mlCreateLineLayers",
                                         "mlCreatePolylineLayers",
                                         "mlCreateAngleLayers",
                                         "mlCreateTextLayers",
                                         "mlClickCreateLineLayers",
                                         "mlClickCreatePolylineLayers",
                                         "mlDrawCreatePolylineLayers",
                                         "mlClickCreateAngleLayers",
                                         "mlEditLayerPoints"};
    std::string r;
    for (int i = 0; i < TRSMouseInteractLayerItemsCount; ++i)
        if (s.Contains(static_cast<TRSMouseInteractLayerItems>(i)))
            r += std::string(r.empty() ? "" : ",") + kNames[i];
    return "[" + r + "]";
}

// One row of the table. Rows are filled by position, so the order of the fields is part of the
// format: swapping two neighbouring bools or two sets of the same type still compiles but tests
// something else.
struct TCase {
    const char* Name;
    // The sets in effect before the change. The rules compare them with the new ones to find which
    // item was just added.
    G OldG;
    L OldL;
    G NewG;
    L NewL;
    // True when the general set was the one changed, false when it was the layer set. The changed
    // side wins a conflict: miZoom with mlMoveLayers leaves only the zoom when this is true, while
    // miSelect, miZoom and the layer transforms lose the zoom when it is false.
    bool GeneralChange;
    // Decides in the table whether mlRotateLayers survives beside a creation item.
    bool ShowRotationGrip;
    G WantG;
    L WantL;
    // At most one of the two creation flags is set in a row: drawing polylines freehand counts as
    // ClickCreate. LayerEdit is expected where mlMoveLayers remains; mlEditLayerPoints alone
    // leaves it false.
    bool DragCreate, ClickCreate, LayerEdit;
    // The layer kind being drawn. Measuring sets it too, though both creation flags stay false:
    // miMeasureAngle gives rslkAngle and miMeasureRect gives rslkText.
    TRSLayerKind Kind;
};

// The kind expected in rows that neither create nor measure.
constexpr auto kImg = TRSLayerKind::rslkImage;

// Both table tests walk these rows, so a row added here must also have a result that the rules
// leave unchanged when applied again.
const std::vector<TCase>& Cases() {
    // Built on the first call and kept, so the returned reference stays valid. In the row without
    // a new exclusive item, miZoom is new but does not compete with the selections; miSelect then
    // wins because it precedes miSelectLasso in the enum.
    static const std::vector<TCase> c = {
        // The newly added exclusive item wins over the one already set.
        {"brush added to select keeps the brush", G{miSelect}, L{}, G{miSelect, miBrushTool}, L{}, true,
         false, G{miBrushTool}, L{}, false, false, false, kImg},
        {"zoom stays beside a rectangle selection", G{}, L{}, G{miZoom, miSelect}, L{}, true, false,
         G{miZoom, miSelect}, L{}, false, false, false, kImg},
        {"a polygon selection drops zoom", G{}, L{}, G{miZoom, miSelectPolygon}, L{}, true, false,
         G{miSelectPolygon}, L{}, false, false, false, kImg},
        {"a tool drops smooth zoom", G{}, L{}, G{miSmoothZoom, miCropTool}, L{}, true, false, G{miCropTool},
         L{}, false, false, false, kImg},
        {"smooth zoom replaces zoom", G{}, L{}, G{miSmoothZoom, miZoom}, L{}, true, false, G{miSmoothZoom},
         L{}, false, false, false, kImg},
        // Without a newly added candidate the first one of the whole set wins.
        {"without a new item the first in bit order wins", G{miSelect, miSelectLasso}, L{},
         G{miZoom, miSelect, miSelectLasso}, L{}, true, false, G{miZoom, miSelect}, L{}, false, false, false,
         kImg},
        {"zoom clears the layer modes", G{}, L{mlMoveLayers}, G{miZoom}, L{mlMoveLayers}, true, false,
         G{miZoom}, L{}, false, false, false, kImg},
        {"a selection drops the point editing but keeps moving", G{}, L{mlMoveLayers, mlEditLayerPoints},
         G{miSelect}, L{mlMoveLayers, mlEditLayerPoints}, true, false, G{miSelect}, L{mlMoveLayers}, false,
         false, true, kImg},
        {"scrolling drops the layer transforms", G{}, L{mlMoveLayers, mlResizeLayers}, G{miScroll},
         L{mlMoveLayers, mlResizeLayers}, true, false, G{miScroll}, L{}, false, false, false, kImg},
        {"measuring an angle draws angle layers and drops zoom", G{}, L{}, G{miZoom, miMeasureAngle}, L{},
         true, false, G{miMeasureAngle}, L{}, false, false, false, TRSLayerKind::rslkAngle},
        {"measuring a rectangle draws with text layers", G{}, L{}, G{miMeasureRect}, L{}, true, false,
         G{miMeasureRect}, L{}, false, false, false, TRSLayerKind::rslkText},
        {"the PDF text selection goes beside anything else", G{}, L{}, G{miPdfSelectText, miScroll}, L{},
         true, false, G{miScroll}, L{}, false, false, false, kImg},
        {"the PDF text selection stays beside zoom", G{}, L{}, G{miPdfSelectText, miZoom}, L{}, true, false,
         G{miPdfSelectText}, L{}, false, false, false, kImg},
        // Layer changes.
        {"creating text layers removes the selection modes", G{miSelect}, L{}, G{miSelect},
         L{mlCreateTextLayers}, false, false, G{}, L{mlCreateTextLayers}, true, false, false,
         TRSLayerKind::rslkText},
        {"creating keeps moving and drops rotating without the rotation grip", G{},
         L{mlMoveLayers, mlRotateLayers}, G{}, L{mlMoveLayers, mlRotateLayers, mlCreateShapeLayers}, false,
         false, G{}, L{mlMoveLayers, mlCreateShapeLayers}, true, false, true, TRSLayerKind::rslkShape},
        {"creating keeps rotating with the rotation grip", G{}, L{mlMoveLayers, mlRotateLayers}, G{},
         L{mlMoveLayers, mlRotateLayers, mlCreateShapeLayers}, false, true, G{},
         L{mlMoveLayers, mlRotateLayers, mlCreateShapeLayers}, true, false, true, TRSLayerKind::rslkShape},
        {"the newly added creation item wins", G{}, L{mlCreateLineLayers}, G{},
         L{mlCreateLineLayers, mlClickCreateAngleLayers}, false, false, G{}, L{mlClickCreateAngleLayers},
         false, true, false, TRSLayerKind::rslkAngle},
        {"freehand polylines create polylines by clicks", G{}, L{}, G{}, L{mlDrawCreatePolylineLayers}, false,
         false, G{}, L{mlDrawCreatePolylineLayers}, false, true, false, TRSLayerKind::rslkPolyline},
        {"layer transforms keep the selection but drop scroll and tools", G{miSelect, miZoom}, L{},
         G{miSelect, miZoom}, L{mlMoveLayers, mlResizeLayers}, false, false, G{miSelect},
         L{mlMoveLayers, mlResizeLayers}, false, false, true, kImg},
        {"layer transforms drop scrolling", G{miScroll}, L{}, G{miScroll}, L{mlMoveLayers}, false, false, G{},
         L{mlMoveLayers}, false, false, true, kImg},
        {"point editing drops the selection modes", G{miSelectLasso}, L{}, G{miSelectLasso},
         L{mlEditLayerPoints}, false, false, G{}, L{mlEditLayerPoints}, false, false, false, kImg},
        {"emptying the layer modes keeps the general set", G{miZoom}, L{mlMoveLayers}, G{miZoom}, L{}, false,
         false, G{miZoom}, L{}, false, false, false, kImg},
    };
    return c;
}

TEST(MouseRules, TableOfCases) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        // The new sets go before the old ones here, the reverse of their order in TCase.
        const TRSMouseModes m =
            ApplyMouseInteractRules(c.NewG, c.NewL, c.OldG, c.OldL, c.GeneralChange, c.ShowRotationGrip);
        // These are EXPECT checks, so one wrong field does not hide the others or stop the
        // remaining rows.
        EXPECT_EQ(Names(m.General), Names(c.WantG));
        EXPECT_EQ(Names(m.Layers), Names(c.WantL));
        EXPECT_EQ(m.DragCreate, c.DragCreate);
        EXPECT_EQ(m.ClickCreate, c.ClickCreate);
        EXPECT_EQ(m.LayerEdit, c.LayerEdit);
        EXPECT_EQ(m.Kind, c.Kind);
    }
}

// Applying the result again changes nothing: a set that came out of the rules is stable.
TEST(MouseRules, ResultsAreStable) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const TRSMouseModes m =
            ApplyMouseInteractRules(c.NewG, c.NewL, c.OldG, c.OldL, c.GeneralChange, c.ShowRotationGrip);
        // The first result is passed as both the new and the old sets, so no item counts as newly
        // added. A winner chosen for being new, such as miBrushTool over miSelect, must therefore
        // hold without that advantage.
        const TRSMouseModes again = ApplyMouseInteractRules(m.General, m.Layers, m.General, m.Layers,
                                                            c.GeneralChange, c.ShowRotationGrip);
        // Only the sets are compared here; the flags and the kind are checked by the table test
        // alone.
        EXPECT_EQ(Names(again.General), Names(m.General));
        EXPECT_EQ(Names(again.Layers), Names(m.Layers));
    }
}

// The selection modes are those of the table; the select-zoom is none.
TEST(MouseRules, SelectionModes) {
    // Selecting a PDF region counts as a selection mode, while miPdfSelectText does not.
    EXPECT_EQ(Names(SelectionModes()), Names(G{miSelect, miSelectPolygon, miSelectCircle, miSelectMagicWand,
                                               miSelectLasso, miSelectChromaKey, miPdfSelectRgn}));
}

} // namespace mouse_rules_test
} // namespace rs
