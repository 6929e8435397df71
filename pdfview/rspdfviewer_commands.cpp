// The PDF viewer's commands as rows of the command registry (see rspdfviewer.h).
#include <functional>
#include <string>

#include "rastrumview.h"
#include "rscommands.h"
#include "rsmsgwords.h"
#include "rspdfviewer.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

// The viewer a row acts on: the target itself, or the viewer an image view shows a document
// with; null without a shown document.
TRSPdfViewerInteraction* ShownViewer(const TRSCommandContext& C) {
    auto* viewer = dynamic_cast<TRSPdfViewerInteraction*>(C.Target);
    if (viewer == nullptr)
        if (auto* view = dynamic_cast<TRastrumView*>(C.Target))
            viewer = dynamic_cast<TRSPdfViewerInteraction*>(view->EnabledPdfViewer());
    return viewer != nullptr && viewer->DocValid() && viewer->PageCount() > 0 ? viewer : nullptr;
}

struct TPdfRow {
    const char* Name;
    W Caption;
    const char* Category;
    std::function<bool(TRSPdfViewerInteraction&)> Run;
    std::function<bool(TRSPdfViewerInteraction&)> Enabled = {};
    std::function<bool(TRSPdfViewerInteraction&)> Checked = {};
    TRSCommandStyle Style = TRSCommandStyle::rscmdButton;
    TStandardKey Key = TStandardKey::skNone;
};

bool ShowPage(TRSPdfViewerInteraction& V, int32_t Index) {
    V.SetPageIndex(Index);
    return V.PageIndex() == Index;
}

// The view's rotation a quarter turn on (Quarters 1: clockwise, 3: counter-clockwise).
bool TurnView(TRSPdfViewerInteraction& V, int Quarters) {
    V.SetViewRotation(static_cast<TRSPdfPageRotation>((static_cast<int>(V.ViewRotation()) + Quarters) % 4));
    return true;
}

} // namespace

void RegisterPdfViewerCommands() {
    using V = TRSPdfViewerInteraction;
    const auto notFirst = [](V& v) { return v.PageIndex() > 0; };
    const auto notLast = [](V& v) { return v.PageIndex() < v.PageCount() - 1; };
    const TPdfRow rows[] = {
        {"pdf.FirstPage", W::RSMsg_FirstPage, "pdf.Pages", [](V& v) { return ShowPage(v, 0); }, notFirst},
        {"pdf.PreviousPage", W::RSMsg_PreviousPage, "pdf.Pages",
         [](V& v) { return ShowPage(v, v.PageIndex() - 1); }, notFirst},
        {"pdf.NextPage", W::RSMsg_NextPage, "pdf.Pages", [](V& v) { return ShowPage(v, v.PageIndex() + 1); },
         notLast},
        {"pdf.LastPage", W::RSMsg_LastPage, "pdf.Pages", [](V& v) { return ShowPage(v, v.PageCount() - 1); },
         notLast},
        {"pdf.RotateLeft", W::RSMsg_RotateLeft, "pdf.View", [](V& v) { return TurnView(v, 3); }},
        {"pdf.RotateRight", W::RSMsg_RotateRight, "pdf.View", [](V& v) { return TurnView(v, 1); }},
        {"pdf.ShowAllPages",
         W::RSMsg_ShowAllPages,
         "pdf.View",
         [](V& v) {
             v.SetShowAllPages(!v.ShowAllPages());
             return true;
         },
         {},
         [](V& v) { return v.ShowAllPages(); },
         TRSCommandStyle::rscmdCheck},
        {"pdf.SelectAll",
         W::RSMsg_SelectAll,
         "pdf.Edit",
         [](V& v) {
             v.SelectAll();
             return true;
         },
         {},
         {},
         TRSCommandStyle::rscmdButton,
         TStandardKey::skSelectAll},
        {"pdf.Copy",
         W::RSMsg_Copy,
         "pdf.Edit",
         [](V& v) { return v.CopyToClipboard(); },
         [](V& v) { return v.CanCopyToClipboard(); },
         {},
         TRSCommandStyle::rscmdButton,
         TStandardKey::skCopy},
        {"pdf.MovePageForward", W::RSMsg_MovePageForward, "pdf.Edit",
         [](V& v) { return v.MovePages(v.PageIndex(), v.PageIndex() - 1); }, notFirst},
        {"pdf.MovePageBack", W::RSMsg_MovePageBack, "pdf.Edit",
         [](V& v) { return v.MovePages(v.PageIndex(), v.PageIndex() + 1); }, notLast},
        {"pdf.DeletePage", W::RSMsg_DeletePage, "pdf.Edit", [](V& v) { return v.DeletePages(v.PageIndex()); },
         [](V& v) { return v.PageCount() > 1; }},
        {"pdf.Print", W::RSMSG_PRINT, "pdf.File", [](V& v) { return v.Print(true); }},
    };
    for (const TPdfRow& p : rows) {
        TRSCommand r;
        r.Name = p.Name;
        r.CaptionWord = p.Caption;
        r.Category = p.Category;
        r.Style = p.Style;
        r.Keys = {p.Key, {}};
        r.Enabled = [f = p.Enabled](const TRSCommandContext& C) {
            V* v = ShownViewer(C);
            return v != nullptr && (!f || f(*v));
        };
        r.Execute = [f = p.Run](TRSCommandContext& C) {
            V* v = ShownViewer(C);
            return v != nullptr && f(*v);
        };
        if (p.Checked)
            r.Checked = [f = p.Checked](const TRSCommandContext& C) {
                V* v = ShownViewer(C);
                return v != nullptr && f(*v);
            };
        Commands().Register(std::move(r));
    }
}

} // namespace rs
