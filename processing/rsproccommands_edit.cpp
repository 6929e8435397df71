// The processing component's editing commands beyond its operation rows (see
// rsproccommands.h).
#include <vector>

#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsmsgwords.h"
#include "rsproccommands.h"
#include "rsviewcommands.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

// The null test has to come first, since the second half dereferences the same pointer. The rotate
// and preview rows use this as their enabled test, so they stay disabled with no bitmap attached
// or an empty one.
bool EditHasImage(TRastrumProc& P) {
    return P.AttachedRSBitmap() != nullptr && !P.AttachedRSBitmap()->IsEmpty();
}

// The cast yields null both when the context has no parameters and when it holds a record of
// another type; either way the source falls back to rscpAuto, so a clipboard command can be called
// without a record.
TRSCopyPasteType ClipboardSource(const TRSCommandContext& C) {
    auto* p = dynamic_cast<TRSCommandParamsOf<TRSClipboardCommandParams>*>(C.Params);
    return p ? p->Record.Source : TRSCopyPasteType::rscpAuto;
}

// A clipboard row: whether it can run and what it does, both with the record's Source.
TRSCommand ClipboardRow(const TRSCommandLook& Look, bool (*Can)(TRastrumProc&, TRSCopyPasteType),
                        bool (*Run)(TRastrumProc&, TRSCopyPasteType)) {
    // Can and Run are plain function pointers, so the lambdas passed in must not capture anything.
    // The closures below copy the pointers and stay valid after this function returns.
    TRSCommand r;
    PresentRow(r, Look);
    r.Category = "processing";
    r.MakeParams = &MakeCommandParams<TRSClipboardCommandParams>;
    // The target is looked up on each call rather than once at registration, so the row follows
    // whatever component the context names at that moment. No component means disabled.
    r.Enabled = [Can](const TRSCommandContext& C) {
        TRastrumProc* p = ProcCommandTarget(C.Target);
        return p != nullptr && Can(*p, ClipboardSource(C));
    };
    // Run's own result becomes the command's result, and a missing target gives false. Can is not
    // asked again here, so Execute on its own does not repeat the enabled test.
    r.Execute = [Run](TRSCommandContext& C) {
        TRastrumProc* p = ProcCommandTarget(C.Target);
        return p != nullptr && Run(*p, ClipboardSource(C));
    };
    return r;
}

// The three preview rows share this call and differ just in the set of pages they pass. The result
// of DoPreviews is handed on, whereas the undo, redo and rotate rows answer true regardless.
bool RunPreviews(TRastrumProc& P, const TPreviewEffects& Pages) {
    return P.DoPreviews(Pages, true, -1, -1, -1, -1);
}

} // namespace

// Registers in two groups. Commands that need nothing but the component are collected in one table
// and resolved through ProcCommandTarget; the clipboard commands carry a parameter record, so each
// is built by ClipboardRow and registered singly.
void RegisterProcessingEditCommands() {
    using enum TRSCommandStyle;
    using enum TPreviewEffect;
    // Builds the action of a rotate row. Angle is captured by value because the returned lambda is
    // called long after this one has finished.
    const auto turn = [](double Angle) {
        return [Angle](TRastrumProc& P) {
            P.Rotate(Angle, TRSAntialiasMode::rsrFast, static_cast<TColor>(-1));
            return true;
        };
    };
    const std::vector<TRSCommandOn<TRastrumProc>> rows{
        CommandOnLook<TRastrumProc>(
            ViewCommandLook("proc.Undo"), "processing",
            [](TRastrumProc& P) {
                P.Undo(true);
                return true;
            },
            [](TRastrumProc& P) { return P.CanUndo(); }),
        CommandOnLook<TRastrumProc>(
            ViewCommandLook("proc.Redo"), "processing",
            [](TRastrumProc& P) {
                P.Redo(true);
                return true;
            },
            [](TRastrumProc& P) { return P.CanRedo(); }),
        // Angles run counter-clockwise: a quarter turn right is 270 degrees.
        CommandOnLook<TRastrumProc>(ViewCommandLook("proc.RotateRight"), "processing", turn(270),
                                    &EditHasImage),
        CommandOnLook<TRastrumProc>(ViewCommandLook("proc.RotateLeft"), "processing", turn(90),
                                    &EditHasImage),
        CommandOnLook<TRastrumProc>(
            ViewCommandLook("proc.DoAdjustPreviews"), "processing",
            [](TRastrumProc& P) {
                return RunPreviews(P, TPreviewEffects{peContrast, peHSV, peHSL, peRGB, peEqualize, peFFT,
                                                      peGamma, peAutoEnhance, peColorCurve, peLevels});
            },
            &EditHasImage),
        CommandOnLook<TRastrumProc>(
            ViewCommandLook("proc.DoEffectPreviews"), "processing",
            [](TRastrumProc& P) {
                return RunPreviews(P, TPreviewEffects{peUserFilt, peBumpMap, peLens, peWave, peMorph});
            },
            &EditHasImage),
        CommandOnLook<TRastrumProc>(
            ViewCommandLook("proc.DoEditPreviews"), "processing",
            [](TRastrumProc& P) {
                return RunPreviews(P, TPreviewEffects{peRotate, peSharpen, peResize, peSoftShadow, peCrop,
                                                      peSmoothing, pePixelize});
            },
            &EditHasImage),
    };
    // Passing ProcCommandTarget here is what lets the table's lambdas take a TRastrumProc
    // directly, without a lookup or null test of their own.
    RegisterCommandsOn(rows, &ProcCommandTarget);
    Commands().Register(ClipboardRow(
        ViewCommandLook("proc.CutToClipboard"),
        [](TRastrumProc& P, TRSCopyPasteType S) { return P.CanCutToClipboard(S); },
        [](TRastrumProc& P, TRSCopyPasteType S) { return P.CutToClipboard(S, true, false); }));
    Commands().Register(ClipboardRow(
        ViewCommandLook("proc.CopyToClipboard"),
        [](TRastrumProc& P, TRSCopyPasteType S) { return P.CanCopyToClipboard(S); },
        [](TRastrumProc& P, TRSCopyPasteType S) { return P.CopyToClipboard(S); }));
    // Enabled and Execute receive the same S from the parameter record, so the test and the paste
    // speak of the same source.
    Commands().Register(ClipboardRow(
        ViewCommandLook("proc.PasteFromClipboard"),
        [](TRastrumProc& P, TRSCopyPasteType S) { return P.CanPasteFromClipboard(S, true); },
        [](TRastrumProc& P, TRSCopyPasteType S) { return P.PasteFromClipboard(S, true, true, true); }));
}

} // namespace rs
