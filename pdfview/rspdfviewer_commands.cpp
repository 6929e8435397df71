// The PDF viewer's commands as rows of the command registry (see rspdfviewer.h).
#include <string>
#include <vector>

#include "dialogs.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsmsgwords.h"
#include "rspdfviewer.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

// The viewer a row acts on: the target itself, or the viewer an image view shows a document
// with; null without a shown document.
TRSPdfViewerInteraction* ShownViewer(TObject* Target) {
    auto* viewer = dynamic_cast<TRSPdfViewerInteraction*>(Target);
    if (viewer == nullptr)
        if (auto* view = dynamic_cast<TRastrumView*>(Target))
            viewer = dynamic_cast<TRSPdfViewerInteraction*>(view->EnabledPdfViewer());
    return viewer != nullptr && viewer->DocValid() && viewer->PageCount() > 0 ? viewer : nullptr;
}

bool ShowPage(TRSPdfViewerInteraction& V, int32_t Index) {
    V.SetPageIndex(Index);
    return V.PageIndex() == Index;
}

// The view's rotation a quarter turn on (Quarters 1: clockwise, 3: counter-clockwise).
bool TurnView(TRSPdfViewerInteraction& V, int Quarters) {
    V.SetViewRotation(static_cast<TRSPdfPageRotation>((static_cast<int>(V.ViewRotation()) + Quarters) % 4));
    return true;
}

// A PDF file asked of the user: one to read (Kind dkOpen) or one to write (dkSave); "" when
// the dialog was cancelled.
std::string AskPdfFile(TDialogKind Kind, TMsgLanguageWords Title) {
    TDialogRequest r;
    r.Kind = Kind;
    r.Title = GetMsgWord(Title);
    r.Filter = "Adobe PDF (*.pdf)|*.pdf";
    r.DefaultExt = "pdf";
    if (Kind == TDialogKind::dkSave)
        r.Options = TOpenOptions{TOpenOption::ofOverwritePrompt};
    const TDialogAnswer a = Dialogs().Execute(r);
    return a.Accepted && !a.Files.empty() ? a.Files.front() : std::string();
}

// Every page of a chosen PDF file inserted at the current page; nothing when cancelled.
bool ImportPagesAsked(TRSPdfViewerInteraction& V) {
    const std::string file = AskPdfFile(TDialogKind::dkOpen, TMsgLanguageWords::RSMsg_ImportPages);
    return !file.empty() && V.ImportPages(file, "", V.PageIndex());
}

// The current page written as a PDF file of its own; nothing when cancelled.
bool ExportPageAsked(TRSPdfViewerInteraction& V) {
    const std::string file = AskPdfFile(TDialogKind::dkSave, TMsgLanguageWords::RSMsg_ExportPagesEllipsis);
    return !file.empty() && V.ExportPages(file, std::vector<int32_t>{V.PageIndex()});
}

} // namespace

void RegisterPdfViewerCommands() {
    using V = TRSPdfViewerInteraction;
    using enum TRSCommandStyle;
    const auto notFirst = [](V& v) { return v.PageIndex() > 0; };
    const auto notLast = [](V& v) { return v.PageIndex() < v.PageCount() - 1; };
    const auto key = [](TStandardKey K) { return TRSCommandKeys{K, {}}; };
    const std::vector<TRSCommandOn<V>> rows{
        {"pdf.FirstPage", W::RSMsg_FirstPage, "pdf.Pages", rscmdButton, [](V& v) { return ShowPage(v, 0); },
         notFirst},
        {"pdf.PreviousPage", W::RSMsg_PreviousPage, "pdf.Pages", rscmdButton,
         [](V& v) { return ShowPage(v, v.PageIndex() - 1); }, notFirst},
        {"pdf.NextPage", W::RSMsg_NextPage, "pdf.Pages", rscmdButton,
         [](V& v) { return ShowPage(v, v.PageIndex() + 1); }, notLast},
        {"pdf.LastPage", W::RSMsg_LastPage, "pdf.Pages", rscmdButton,
         [](V& v) { return ShowPage(v, v.PageCount() - 1); }, notLast},
        {"pdf.RotateLeft", W::RSMsg_RotateLeft, "pdf.View", rscmdButton, [](V& v) { return TurnView(v, 3); }},
        {"pdf.RotateRight", W::RSMsg_RotateRight, "pdf.View", rscmdButton,
         [](V& v) { return TurnView(v, 1); }},
        {"pdf.ShowAllPages",
         W::RSMsg_ShowAllPages,
         "pdf.View",
         rscmdCheck,
         [](V& v) {
             v.SetShowAllPages(!v.ShowAllPages());
             return true;
         },
         {},
         [](V& v) { return v.ShowAllPages(); }},
        {"pdf.SelectAll",
         W::RSMsg_SelectAll,
         "pdf.Edit",
         rscmdButton,
         [](V& v) {
             v.SelectAll();
             return true;
         },
         {},
         {},
         key(TStandardKey::skSelectAll)},
        {"pdf.Copy",
         W::RSMsg_Copy,
         "pdf.Edit",
         rscmdButton,
         [](V& v) { return v.CopyToClipboard(); },
         [](V& v) { return v.CanCopyToClipboard(); },
         {},
         key(TStandardKey::skCopy)},
        {"pdf.ClearSelection", W::RSMsg_Deselect, "pdf.Edit", rscmdButton,
         [](V& v) {
             v.ClearSelection();
             return true;
         }},
        {"pdf.MovePageForward", W::RSMsg_MovePageForward, "pdf.Edit", rscmdButton,
         [](V& v) { return v.MovePages(v.PageIndex(), v.PageIndex() - 1); }, notFirst},
        {"pdf.MovePageBack", W::RSMsg_MovePageBack, "pdf.Edit", rscmdButton,
         [](V& v) { return v.MovePages(v.PageIndex(), v.PageIndex() + 1); }, notLast},
        {"pdf.DeletePage", W::RSMsg_DeletePage, "pdf.Edit", rscmdButton,
         [](V& v) { return v.DeletePages(v.PageIndex()); }, [](V& v) { return v.PageCount() > 1; }},
        {"pdf.ImportPages", W::RSMsg_ImportPagesEllipsis, "pdf.File", rscmdButton, &ImportPagesAsked},
        {"pdf.ExportPages", W::RSMsg_ExportPagesEllipsis, "pdf.File", rscmdButton, &ExportPageAsked},
        {"pdf.Print", W::RSMSG_PRINT, "pdf.File", rscmdButton, [](V& v) { return v.Print(true); }},
    };
    RegisterCommandsOn(rows, &ShownViewer);
}

} // namespace rs
