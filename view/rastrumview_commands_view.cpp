// The image view's own command rows (see rsviewcommands.h).
#include <string>
#include <vector>

#include "rastrumio.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsundostore.h"
#include "rsviewcommands.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

// The zoom toggles: each goes between its own zoom and 100 per cent.
bool AtFitZoom(TRastrumView& V) {
    return Round(V.GetIdealZoom(0)) == Round(V.ZoomX());
}

double IdealWidthZoom(TRastrumView& V) {
    double x = 0, y = 0;
    V.GetIdealZoom(x, y, true);
    return x;
}

bool AtWidthZoom(TRastrumView& V) {
    return Round(V.ZoomX()) == Round(IdealWidthZoom(V));
}

bool AtFullSize(TRastrumView& V) {
    return V.ZoomX() == 100;
}

void ZoomTo100(TRastrumView& V) {
    V.SetZoomEx(100, TScrollStyle::ssBoth, true);
}

bool ToggleFit(TRastrumView& V) {
    if (AtFitZoom(V))
        ZoomTo100(V);
    else
        V.Fit(true, 0);
    return true;
}

bool ToggleFitToWidth(TRastrumView& V) {
    if (AtWidthZoom(V))
        ZoomTo100(V);
    else
        V.FitToWidth();
    return true;
}

// At exactly 100 per cent it fits without enlarging a small image.
bool ToggleFullSize(TRastrumView& V) {
    if (AtFullSize(V))
        V.Fit(false, 0);
    else
        ZoomTo100(V);
    return true;
}

TRSCommandOn<TRastrumView> SeekRow(const TRSCommandLook& Look, TRSIOSeekDestination To) {
    return CommandOnLook<TRastrumView>(
        Look, "view",
        [To](TRastrumView& V) {
            V.Seek(To, false);
            return true;
        },
        [To](TRastrumView& V) { return V.CanSeek(To, false); });
}

TRSViewFileCommandParams& FileParams(TRSCommandContext& C, TRSViewFileCommandParams& Local) {
    auto* p = dynamic_cast<TRSCommandParamsOf<TRSViewFileCommandParams>*>(C.Params);
    return p ? p->Record : Local;
}

std::string WithReason(std::string Text, const std::string& Reason) {
    if (!Reason.empty())
        Text += ": " + Reason;
    return Text;
}

// A file chosen in the open dialog, loaded into the view. A load that fails leaves the
// undo and redo lists and the name of the last file as they were, and raises with the
// file's name (the image shows whatever the reader left: usually the image before).
bool PromptToOpen(TRastrumView& V, TRSViewFileCommandParams& P) {
    TRastrumIO& io = V.IO();
    const std::string f = io.ExecuteOpenDialog("", "", false, 0, "", P.DialogTitle, "", P.DefaultFilter,
                                               P.LimitToFileType, TRSShowFormats::rssfImagesOnly);
    if (f.empty())
        return false;
    if (!io.LoadFromFile(f, true) || io.Aborting())
        throw ERSException(WithReason(SCannotOpenImageFile(f), io.AbortReason()));
    if (IRSUndoRecorder* undo = V.UndoRecorder(); undo != nullptr && undo->AutoUndo())
        undo->ClearUndoAndRedo();
    P.FileName = f;
    return true;
}

// Writes the view's image to F in F's format; Modified is cleared and the name kept only
// when the writer succeeded (a refused or failed write raises, Modified stays).
void SaveTo(TRastrumView& V, const std::string& F, TRSViewFileCommandParams& P) {
    TRastrumIO& io = V.IO();
    io.SaveToFile(F, 0);
    if (io.Aborting())
        throw ERSException(WithReason(SCannotSaveImageFile(F), io.AbortReason()));
    V.SetModified(false);
    P.FileName = F;
}

std::string AskImageSaveName(TRastrumView& V, const std::string& Title, int32_t DefaultFilter,
                             int32_t Limit) {
    return V.IO().ExecuteSaveDialog("", "", false, 0, "", Title, "", DefaultFilter, Limit,
                                    TRSShowFormats::rssfImagesOnly, true);
}

// Save As: the dialog, then the save; false when cancelled.
bool PromptToSave(TRastrumView& V, TRSViewFileCommandParams& P) {
    const std::string f = AskImageSaveName(V, P.DialogTitle, P.DefaultFilter, P.LimitToFileType);
    if (f.empty())
        return false;
    SaveTo(V, f, P);
    return true;
}

// Save: back to the file the image came from when that can be written in place, else as
// Save As with an untitled dialog.
bool Save(TRastrumView& V, TRSViewFileCommandParams& P) {
    const std::string f = V.IO().Params().FileName();
    if (f.empty() || !CanSaveInPlace(V, f)) {
        const std::string asked = AskImageSaveName(V, "", -1, -1);
        if (asked.empty())
            return false;
        SaveTo(V, asked, P);
        return true;
    }
    SaveTo(V, f, P);
    return true;
}

TRSCommand FileRow(const TRSCommandLook& Look, bool (*Run)(TRastrumView&, TRSViewFileCommandParams&)) {
    TRSCommand r;
    PresentRow(r, Look);
    r.Category = "view";
    r.MakeParams = &MakeCommandParams<TRSViewFileCommandParams>;
    r.Enabled = [](const TRSCommandContext& C) { return dynamic_cast<TRastrumView*>(C.Target) != nullptr; };
    r.Execute = [Run](TRSCommandContext& C) {
        auto* v = dynamic_cast<TRastrumView*>(C.Target);
        TRSViewFileCommandParams local;
        return v != nullptr && Run(*v, FileParams(C, local));
    };
    return r;
}

const char* const kFileRows[] = {"view.PromptToOpen", "view.Save", "view.PromptToSave"};

std::vector<TRSCommandOn<TRastrumView>> ViewRows() {
    using enum TRSCommandStyle;
    const auto selected = [](TRastrumView& V) { return V.Selected(); };
    return {
        CommandOnLook<TRastrumView>(
            ViewCommandLook("view.Deselect"), "view",
            [](TRastrumView& V) {
                V.Deselect();
                return true;
            },
            selected),
        CommandOnLook<TRastrumView>(
            ViewCommandLook("view.InvertSelection"), "view",
            [](TRastrumView& V) {
                V.InvertSelection();
                return true;
            },
            selected),
        CommandOnLook<TRastrumView>(ViewCommandLook("view.Fit"), "view", &ToggleFit, {}, &AtFitZoom),
        CommandOnLook<TRastrumView>(ViewCommandLook("view.FitToWidth"), "view", &ToggleFitToWidth, {},
                                    &AtWidthZoom),
        CommandOnLook<TRastrumView>(ViewCommandLook("view.ZoomIn"), "view",
                                    [](TRastrumView& V) {
                                        V.ZoomIn(false, -1, -1);
                                        return true;
                                    }),
        CommandOnLook<TRastrumView>(ViewCommandLook("view.ZoomOut"), "view",
                                    [](TRastrumView& V) {
                                        V.ZoomOut(false, -1, -1);
                                        return true;
                                    }),
        CommandOnLook<TRastrumView>(ViewCommandLook("view.ZoomFullSize"), "view", &ToggleFullSize, {},
                                    &AtFullSize),
        SeekRow(ViewCommandLook("view.SeekFirst"), TRSIOSeekDestination::rsioSeekFirst),
        SeekRow(ViewCommandLook("view.SeekPrior"), TRSIOSeekDestination::rsioSeekPrior),
        SeekRow(ViewCommandLook("view.SeekNext"), TRSIOSeekDestination::rsioSeekNext),
        SeekRow(ViewCommandLook("view.SeekLast"), TRSIOSeekDestination::rsioSeekLast),
    };
}

} // namespace

bool CanSaveInPlace(TRastrumView& View, const std::string& Name) {
    if (Name.empty() || Name.find("://") != std::string::npos)
        return false;
    const int32_t type = TRastrumIO::FileNameToFileType(Name, false, true);
    if (type <= 0 || !TRastrumIO::CanWriteFileType(type, true))
        return false;
    if (type == ft::PDF || type == ft::PS)
        return View.PdfViewer() != nullptr;
    return true;
}

void RegisterViewCommands() {
    RegisterCommandsOn(ViewRows());
    Commands().Register(FileRow(ViewCommandLook("view.PromptToOpen"), &PromptToOpen));
    Commands().Register(FileRow(ViewCommandLook("view.Save"), &Save));
    Commands().Register(FileRow(ViewCommandLook("view.PromptToSave"), &PromptToSave));
}

void UnregisterViewCommands() {
    for (const TRSCommandOn<TRastrumView>& row : ViewRows())
        Commands().Unregister(row.Name);
    for (const char* name : kFileRows)
        Commands().Unregister(name);
}

} // namespace rs
