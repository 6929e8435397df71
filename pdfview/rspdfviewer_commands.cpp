// The PDF viewer's commands as rows of the command registry (see rspdfviewer.h).
#include <string>
#include <utility>
#include <vector>

#include "dialogs.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsmsgwords.h"
#include "rspdfviewer.h"
#include "rspdfviewer_commands.h"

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

// The viewer a display row acts on: the target itself or the image view's, while it is
// switched on, with or without a document (rotation and layout are the viewer's settings).
TRSPdfViewerInteraction* EnabledViewer(TObject* Target) {
    auto* viewer = dynamic_cast<TRSPdfViewerInteraction*>(Target);
    if (viewer == nullptr)
        if (auto* view = dynamic_cast<TRastrumView*>(Target))
            viewer = dynamic_cast<TRSPdfViewerInteraction*>(view->EnabledPdfViewer());
    return viewer != nullptr && viewer->Enabled() ? viewer : nullptr;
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

// The pages of a PDF file (the record's, else one asked of the user) inserted at the current
// page or after the last; nothing when the dialog is cancelled.
bool ImportPagesAsked(TRSPdfViewerInteraction& V, const TRSPdfImportPagesParams& P) {
    const std::string file = P.FileName.empty()
                                 ? AskPdfFile(TDialogKind::dkOpen, TMsgLanguageWords::RSMsg_ImportPages)
                                 : P.FileName;
    return !file.empty() && V.ImportPages(file, P.PageRange, P.AppendToEnd ? -1 : V.PageIndex());
}

// The current page moved by Delta places and kept current.
bool MoveCurrentPage(TRSPdfViewerInteraction& V, int32_t Delta) {
    const int32_t i = V.PageIndex();
    return V.MovePages(i, i + Delta) && ShowPage(V, i + Delta);
}

// The continuous layout switched; switched on while the view has no mouse mode at all, the
// view gets text and region selection, so the user can still select.
bool ToggleShowAllPages(TRSPdfViewerInteraction& V) {
    V.SetShowAllPages(!V.ShowAllPages());
    TRastrumView* view = V.Parent();
    if (V.ShowAllPages() && view != nullptr && view->MouseInteractGeneral().Empty())
        view->SetMouseInteractGeneral(
            TRSMouseInteract{TRSMouseInteractItems::miPdfSelectText, TRSMouseInteractItems::miPdfSelectRgn});
    return true;
}

template <class Rec> const Rec& ParamsOf(const TRSCommandContext& C) {
    static const Rec kDefaults{};
    auto* p = dynamic_cast<TRSCommandParamsOf<Rec>*>(C.Params);
    return p != nullptr ? p->Record : kDefaults;
}

// A row on the shown viewer that reads its parameter record.
template <class Rec>
TRSCommand ViewerRowWith(const TRSCommandLook& Look, std::string Category,
                         bool (*Run)(TRSPdfViewerInteraction&, const Rec&)) {
    TRSCommand r;
    PresentRow(r, Look);
    r.Category = std::move(Category);
    r.MakeParams = &MakeCommandParams<Rec>;
    r.Enabled = [](const TRSCommandContext& C) { return ShownViewer(C.Target) != nullptr; };
    r.Execute = [Run](TRSCommandContext& C) {
        TRSPdfViewerInteraction* v = ShownViewer(C.Target);
        return v != nullptr && Run(*v, ParamsOf<Rec>(C));
    };
    return r;
}

// The find dialog bound to the viewer, over all pages or the current one.
bool ShowFindDialog(TRSPdfViewerInteraction& V, const TRSPdfFindParams& P) {
    return V.FindDialog("", P.AllPages) != nullptr;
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
        CommandOnLook<V>(
            PdfViewerCommandLook("pdf.MovePageForward"), "pdf.Edit",
            [](V& v) { return MoveCurrentPage(v, -1); }, notFirst),
        CommandOnLook<V>(
            PdfViewerCommandLook("pdf.MovePageBack"), "pdf.Edit", [](V& v) { return MoveCurrentPage(v, 1); },
            notLast),
        CommandOnLook<V>(
            PdfViewerCommandLook("pdf.DeletePage"), "pdf.Edit",
            [](V& v) { return v.DeletePages(v.PageIndex()); }, [](V& v) { return v.PageCount() > 1; }),
        {"pdf.ExportPages", W::RSMsg_ExportPagesEllipsis, "pdf.File", rscmdButton, &ExportPageAsked},
        {"pdf.Print", W::RSMSG_PRINT, "pdf.File", rscmdButton, [](V& v) { return v.Print(true); }},
    };
    // The display settings, with or without a document: the continuous layout, and the view's
    // rotation set to one of the four (choices: the one shown is checked).
    using R = TRSPdfPageRotation;
    const struct {
        const TRSCommandLook& Look;
        R Rotation;
    } rotations[] = {{PdfViewerCommandLook("pdf.RotateViewNormal"), R::rsprNormal},
                     {PdfViewerCommandLook("pdf.RotateView90"), R::rspr90Clockwise},
                     {PdfViewerCommandLook("pdf.RotateView180"), R::rspr180},
                     {PdfViewerCommandLook("pdf.RotateView270"), R::rspr270Clockwise}};
    std::vector<TRSCommandOn<V>> display{CommandOnLook<V>(PdfViewerCommandLook("pdf.ShowAllPages"),
                                                          "pdf.View", &ToggleShowAllPages, {},
                                                          [](V& v) { return v.ShowAllPages(); })};
    for (const auto& r : rotations)
        display.push_back(CommandOnLook<V>(
            r.Look, "pdf.View",
            [to = r.Rotation](V& v) {
                v.SetViewRotation(to);
                return true;
            },
            {}, [to = r.Rotation](V& v) { return v.ViewRotation() == to; }));
    RegisterCommandsOn(rows, &ShownViewer);
    RegisterCommandsOn(display, &EnabledViewer);
    Commands().Register(ViewerRowWith<TRSPdfImportPagesParams>(PdfViewerCommandLook("pdf.ImportPages"),
                                                               "pdf.File", &ImportPagesAsked));
    Commands().Register(
        ViewerRowWith<TRSPdfFindParams>(PdfViewerCommandLook("pdf.FindDialog"), "pdf.Edit", &ShowFindDialog));
}

} // namespace rs
