// The PDF viewer's ready-made commands (see rsxactions_pdf.h).
#include "rsxactions_pdf.h"

#include "rastrumio.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rspdfdocument.h"
#include "rspdfviewer.h"
#include "rspdfviewer_commands.h"

namespace rs {

namespace {

constexpr TRSActionProperties kRequiresPdfViewer{TRSActionProperty::iapRequiresPdfViewer};

// Every viewer action needs the viewer on.
constexpr TRSActionDef PdfViewerDef(const char* Class, const TRSCommandLook& Look) {
    return PresentedDef(Class, Look, kRequiresPdfViewer);
}

const TRSActionDef kPdfViewerActions[] = {
    Made<TRSPdfViewerShowAllPages>(
        PdfViewerDef("TRSPdfViewerShowAllPages", PdfViewerCommandLook("pdf.ShowAllPages"))),
    Made<TRSPdfViewerRotateViewNormal>(
        PdfViewerDef("TRSPdfViewerRotateViewNormal", PdfViewerCommandLook("pdf.RotateViewNormal", "action"))),
    Made<TRSPdfViewerRotateView90>(
        PdfViewerDef("TRSPdfViewerRotateView90", PdfViewerCommandLook("pdf.RotateView90", "action"))),
    Made<TRSPdfViewerRotateView180>(
        PdfViewerDef("TRSPdfViewerRotateView180", PdfViewerCommandLook("pdf.RotateView180", "action"))),
    Made<TRSPdfViewerRotateView270>(
        PdfViewerDef("TRSPdfViewerRotateView270", PdfViewerCommandLook("pdf.RotateView270", "action"))),
    Made<TRSPdfViewerFindDialog>(
        PdfViewerDef("TRSPdfViewerFindDialog", PdfViewerCommandLook("pdf.FindDialog"))),
    Made<TRSPdfViewerImportPages>(
        PdfViewerDef("TRSPdfViewerImportPages", PdfViewerCommandLook("pdf.ImportPages", "action"))),
    Made<TRSPdfViewerPromotePage>(
        PdfViewerDef("TRSPdfViewerPromotePage", PdfViewerCommandLook("pdf.MovePageForward"))),
    Made<TRSPdfViewerDemotePage>(
        PdfViewerDef("TRSPdfViewerDemotePage", PdfViewerCommandLook("pdf.MovePageBack"))),
    Made<TRSPdfViewerDeletePage>(
        PdfViewerDef("TRSPdfViewerDeletePage", PdfViewerCommandLook("pdf.DeletePage"))),
};

// The view's PDF viewer: the one switched on, else the first the view has made.
const TRSPdfViewerInteraction* ViewerOfView(TRastrumView& View) {
    if (auto* on = dynamic_cast<TRSPdfViewerInteraction*>(View.EnabledPdfViewer()))
        return on;
    for (const auto& tool : View.UserInteractions())
        if (auto* viewer = dynamic_cast<const TRSPdfViewerInteraction*>(tool.get()))
            return viewer;
    return nullptr;
}

} // namespace

std::span<const TRSActionDef> PdfViewerActionDefs() {
    return kPdfViewerActions;
}

std::unique_ptr<TBaseRastrumViewAction> CreatePdfViewerAction(std::string_view ClassName,
                                                              TComponent* AOwner) {
    using A = TBaseRastrumViewAction;
    return MakeActionByName<A>(kPdfViewerActions, ClassName, AOwner);
}

TRSPdfViewerTableAction::TRSPdfViewerTableAction(TComponent* AOwner, const char* ClassName)
    : TBaseRastrumViewAction(AOwner) {
    ApplyDef(FindActionDef(kPdfViewerActions, ClassName));
}

void TRSPdfViewerTableAction::UpdateTarget(TObject* Target) {
    TBaseRastrumViewAction::UpdateTarget(Target);
    // A layout or rotation shows checked only while the base rule holds (not on a disabled
    // view, whatever its viewer is set to).
    if (Checked() && !BaseEnabled(Target))
        SetChecked(false);
}

void TRSPdfViewerTableAction::ExecuteTarget(TObject* Target) {
    RunViewCommand(Target);
}

TRSPdfViewerFindDialog::TRSPdfViewerFindDialog(TComponent* AOwner)
    : TRSPdfViewerTableAction(AOwner, "TRSPdfViewerFindDialog") {}

void TRSPdfViewerFindDialog::ExecuteTarget(TObject* Target) {
    TRSCommandParamsOf<TRSPdfFindParams> p;
    p.Record.AllPages = AllPages;
    RunViewCommand(Target, {}, &p);
}

TRSPdfViewerImportPages::TRSPdfViewerImportPages(TComponent* AOwner)
    : TRSPdfViewerTableAction(AOwner, "TRSPdfViewerImportPages") {}

void TRSPdfViewerImportPages::UpdateTarget(TObject* Target) {
    // Pages go into a document read from a file while the viewer may be used, or into any
    // document the viewer still reports pages of (also on a disabled view).
    TRastrumView* view = GetTargetView(Target);
    const TRSPdfViewerInteraction* viewer = view != nullptr ? ViewerOfView(*view) : nullptr;
    const TPdfDocument* doc = viewer != nullptr ? viewer->Document() : nullptr;
    const bool named = doc != nullptr && !doc->FileName().empty();
    SetEnabled((BaseEnabled(Target) && named) || (viewer != nullptr && viewer->PageCount() > 0));
}

void TRSPdfViewerImportPages::ExecuteTarget(TObject* Target) {
    TRastrumView* view = GetTargetView(Target);
    if (view == nullptr)
        return;
    // PDF files only (file type 18); a cancelled dialog changes nothing. The dialog's choice of
    // a frame (the I/O parameters' ImageIndex) also moves the shown document to that page: the
    // pages go in at the page that was current when the command was given.
    auto* viewer = dynamic_cast<TRSPdfViewerInteraction*>(view->EnabledPdfViewer());
    const int32_t current = viewer != nullptr ? viewer->PageIndex() : 0;
    const std::string file = view->IO().ExecuteOpenDialog("", -1, 18, false, TRSShowFormats::rssfImagesOnly);
    if (file.empty())
        return;
    if (viewer != nullptr && viewer->PageIndex() != current)
        viewer->SetPageIndex(current);
    TRSCommandParamsOf<TRSPdfImportPagesParams> p;
    p.Record.FileName = file;
    p.Record.PageRange = PageRange;
    p.Record.AppendToEnd = AppendToEnd;
    RunViewCommand(Target, {}, &p);
}

} // namespace rs
