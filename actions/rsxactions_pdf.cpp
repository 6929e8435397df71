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

using W = TMsgLanguageWords;
using enum TRSActionType;
constexpr TRSActionProperties kRequiresPdfViewer{TRSActionProperty::iapRequiresPdfViewer};

constexpr TRSActionDef PdfViewerDef(const char* Class, const char* Row, W Caption, W Hint, bool Dots,
                                    int32_t Image, TRSActionType Type) {
    return TRSActionDef{Class, Row, Caption, Hint, Dots, Image, Type, kRequiresPdfViewer, scNone};
}

const TRSActionDef kPdfViewerActions[] = {
    Made<TRSPdfViewerShowAllPages>(PdfViewerDef("TRSPdfViewerShowAllPages", "pdf.ShowAllPages",
                                                W::RSMsg_ShowAllPages, W::RSMsg_DisplayAllPagesOfDocument,
                                                false, 244, rsaCheckbox)),
    Made<TRSPdfViewerRotateViewNormal>(PdfViewerDef("TRSPdfViewerRotateViewNormal", "pdf.RotateViewNormal",
                                                    W::RSMSG_NORMAL, W::RSMsg_ShowImageWithDefaultRotation,
                                                    false, 240, rsaCheckbox)),
    Made<TRSPdfViewerRotateView90>(PdfViewerDef("TRSPdfViewerRotateView90", "pdf.RotateView90",
                                                W::RSMsg_RotateRight, W::RSMsg_RotateTheImage90Clockwise,
                                                false, 241, rsaCheckbox)),
    Made<TRSPdfViewerRotateView180>(PdfViewerDef("TRSPdfViewerRotateView180", "pdf.RotateView180",
                                                 W::RSMsg_Rotate180, W::RSMsg_RotateTheImage180Clockwise,
                                                 false, 242, rsaCheckbox)),
    Made<TRSPdfViewerRotateView270>(
        PdfViewerDef("TRSPdfViewerRotateView270", "pdf.RotateView270", W::RSMsg_RotateLeft,
                     W::RSMsg_RotateTheImage90CounterClockwise, false, 243, rsaCheckbox)),
    Made<TRSPdfViewerFindDialog>(PdfViewerDef("TRSPdfViewerFindDialog", "pdf.FindDialog", W::RSMsg_Find,
                                              W::RSMsg_SearchForTextInYourDocument, true, 231, rsaButton)),
    Made<TRSPdfViewerImportPages>(PdfViewerDef("TRSPdfViewerImportPages", "pdf.ImportPages",
                                               W::RSMsg_ImportPages, W::RSMsg_ImportPagesIntoCurrentDocument,
                                               true, 232, rsaButton)),
    Made<TRSPdfViewerPromotePage>(
        PdfViewerDef("TRSPdfViewerPromotePage", "pdf.MovePageForward", W::RSMsg_MovePageForward,
                     W::RSMsg_MovePageTowardStartOfDocument, false, 233, rsaButton)),
    Made<TRSPdfViewerDemotePage>(PdfViewerDef("TRSPdfViewerDemotePage", "pdf.MovePageBack",
                                              W::RSMsg_MovePageBack, W::RSMsg_MovePageTowardEndOfDocument,
                                              false, 234, rsaButton)),
    Made<TRSPdfViewerDeletePage>(PdfViewerDef("TRSPdfViewerDeletePage", "pdf.DeletePage", W::RSMsg_DeletePage,
                                              W::RSMsg_DeletePageFromDocument, false, 236, rsaButton)),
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
