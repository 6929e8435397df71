// The I/O component's dialogs' command rows (see rsdialogcommands.h).
#include "rsdialogcommands.h"

#include <vector>

#include "rastrumio.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsmsgwords.h"
#include "rsviewcommands.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

bool HasPixels(const TRSBitmap* B) {
    return B != nullptr && !B->IsEmpty();
}

// Whether Target is a view with an image, or a component with one (its view's, for a
// component that works on a view's bitmap: the component takes it up when the dialog opens).
bool HasImage(TObject* Target) {
    if (auto* view = dynamic_cast<TRastrumView*>(Target))
        return HasPixels(view->RSBitmap());
    auto* io = dynamic_cast<TRastrumIO*>(Target);
    if (io == nullptr)
        return false;
    if (auto* view = dynamic_cast<TRastrumView*>(io->AttachedRastrum()))
        return HasPixels(view->RSBitmap());
    return HasPixels(io->AttachedRSBitmap());
}

// The component a row runs on: the target, or the view's (made on first use).
TRastrumIO* IOWithImage(TObject* Target) {
    if (!HasImage(Target))
        return nullptr;
    if (auto* view = dynamic_cast<TRastrumView*>(Target))
        return &view->IO();
    return dynamic_cast<TRastrumIO*>(Target);
}

} // namespace

void RegisterDialogCommands() {
    using enum TRSCommandStyle;
    const std::vector<TRSCommandOn<TRastrumIO>> rows{
        {"iodialogs.ImageSaveProperties", W::RSMsg_ImageSaveProperties, "iodialogs", rscmdButton,
         [](TRastrumIO& IO) { return IO.DoPreviews(TPreviewParams{}); }},
    };
    RegisterCommandsOn(rows, &IOWithImage);
    TRSCommand preview;
    PresentRow(preview, ViewCommandLook("iodialogs.PrintPreview"));
    preview.Category = "iodialogs";
    preview.MakeParams = &MakeCommandParams<TRSPrintPreviewCommandParams>;
    preview.Enabled = [](const TRSCommandContext& C) { return IOWithImage(C.Target) != nullptr; };
    preview.Execute = [](TRSCommandContext& C) {
        TRastrumIO* io = IOWithImage(C.Target);
        if (io == nullptr)
            return false;
        static const TRSPrintPreviewCommandParams kDefaults{};
        auto* p = dynamic_cast<TRSCommandParamsOf<TRSPrintPreviewCommandParams>*>(C.Params);
        const TRSPrintPreviewCommandParams& r = p ? p->Record : kDefaults;
        return io->DoPrintPreviewDialog(r.DialogType, r.TaskName, false, "", r.PrintLayers);
    };
    Commands().Register(std::move(preview));
}

} // namespace rs
