// The thumbnail view's rows that the ready-made commands bind to and the context menus do not
// list (category "mview.Commands"): the texts toggle, the effects dialog of the image effects,
// the layout presets and the print preview with its title (see rsmviewrows.h).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "rastrumproc.h"
#include "rscommands.h"
#include "rsfieldtable.h"
#include "rsipdialogparams.h"
#include "rsmio.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsmview_rows_p.h"
#include "rsmviewrows.h"
#include "rsupdatelock.h"

namespace rs {

namespace {

using namespace mview_rows;
using V = TRSCustomMView;

// The layout presets: a style with its thumbnail zoom (-1: the zoom stays).
struct TLayoutRow {
    const TRSCommandLook* Look;
    TRSMStyle Style;
    double Zoom;
};
constexpr std::array<TLayoutRow, 5> kLayouts{{
    {&MViewCommandLook("mview.LayoutThumbnails"), TRSMStyle::rsmsFlat, 100},
    {&MViewCommandLook("mview.LayoutLargeThumbnails"), TRSMStyle::rsmsFlat, 200},
    {&MViewCommandLook("mview.LayoutDetails"), TRSMStyle::rsmsFlatAndWide, 50},
    {&MViewCommandLook("mview.LayoutColumns"), TRSMStyle::rsmsColumns, -1},
    {&MViewCommandLook("mview.LayoutFileList"), TRSMStyle::rsmsFilenames, -1},
}};

// Whether the view shows the preset: its style; for the flat style the zoom too (100 exactly,
// or any zoom above 100 for a larger preset).
bool ShowsLayout(V& View, const TLayoutRow& L) {
    if (View.Style() != L.Style)
        return false;
    if (L.Style != TRSMStyle::rsmsFlat)
        return true;
    return L.Zoom == 100 ? View.Zoom() == 100 : View.Zoom() > 100;
}

} // namespace

void mview_rows::RegisterThumbnailActionRows() {
    std::vector<TViewRow<V>> rows;
    rows.push_back(LookRow<V>(
        MViewCommandLook("mview.ShowText"), kCommandsGroup,
        [](V& v) {
            v.SetShowText(!v.ShowText());
            return true;
        },
        [](V& v) { return v.Style() == TRSMStyle::rsmsFlat; }, [](V& v) { return v.ShowText(); }));
    rows.push_back(LookRow<V>(
        MViewCommandLook("mview.ImageEffects"), kCommandsGroup,
        [](V& v) {
            using enum TPreviewEffect;
            return v.Proc().DoPreviews(TPreviewEffects{peUserFilt, peBumpMap, peLens, peWave, peMorph}, true);
        },
        [](V& v) { return v.SelectedImage() >= 0; }));
    RegisterViewRows(kMViewCommandOwner, std::move(rows));
    for (const TLayoutRow& l : kLayouts)
        RegisterParamsRow<V, TRSMViewLayoutParams>(
            *l.Look, kCommandsGroup,
            [l](V& v, const TRSMViewLayoutParams& P) {
                TUpdateLock<V> scope(v);
                if (P.AutoAdjustStyle)
                    v.SetAutoAdjustStyle(true);
                if (l.Style != TRSMStyle::rsmsFlat)
                    v.SetShowText(true);
                v.SetDisplayMode(TRSMDisplayMode::mdGrid);
                const double zoom = P.ThumbnailZoom != 0 ? P.ThumbnailZoom : l.Zoom;
                if (zoom > 0)
                    v.SetZoom(zoom);
                v.SetStyle(l.Style);
                return true;
            },
            {}, [l](V& v) { return ShowsLayout(v, l); });
    RegisterParamsRow<V, TRSMViewPrintParams>(
        MViewCommandLook("mview.PrintPreviewTitled"), kCommandsGroup, [](V& v, const TRSMViewPrintParams& P) {
            return v.MIO().DoPrintPreviewDialog(P.PrintTitle, false, "", P.PrintThumbnails);
        });
}

} // namespace rs
