/*
 * Plugs this library's processing code into the hooks of the views, layers, view tools and image
 * lists. ProcessingUnitStart fills the hooks and registers the commands, and ProcessingUnitStop
 * empties them again. Kernels that get a view work on the component the factory made for that
 * view, while those that get a bare bitmap make a component for it or call a bitmap function
 * directly. The functions that build kernel sets only return them; nothing is installed before the
 * start step runs.
 */
#include "rsproc_register.h"

#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsadjust.h"
#include "rsbwshadow.h"
#include "rschains.h"
#include "rsdistort.h"
#include "rsmagicwand.h"
#include "rspolycopy.h"
#include "rsproccommands.h"
#include "rsprocconvert.h"
#include "rsstartup.h"
#include "rsviewcontent.h"
#include "rsxcanvasutils_pickers.h"
#include "rsxlayers_layer.h"
#include "rsxtoolproc.h"

namespace rs {

namespace {

// The layers' glow, soft shadow and edge smoothing are this library's shadow kernels.
TRSLayerEffectHooks LayerEffects() {
    TRSLayerEffectHooks h;
    h.InnerShadow = [](TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, TColor Color, double Radius) {
        InnerShadowBitmap(Bitmap, OffsetX, OffsetY, nullptr, {}, Color, Radius);
    };
    h.SoftShadow = [](TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, int32_t BGAlphaThreshold,
                      TColor Color, bool AdaptSize, int32_t Intensity, double Radius) {
        SoftShadowBitmap(Bitmap, OffsetX, OffsetY, nullptr, {}, BGAlphaThreshold, Color, AdaptSize, Intensity,
                         Radius);
    };
    return h;
}

// The retouch tool's filters: a component of its own on the bitmap (no undo, no progress),
// or the bitmap workers themselves.
void AddRetouchFilters(TRSToolProcKernels& k) {
    // The lambdas below capture this helper by value because they outlive this function; a
    // captured reference would dangle as soon as the set is used.
    auto on = [](TRSBitmap& Bitmap) { return TRastrumProc::CreateFromBitmap(&Bitmap); };
    k.Blur = [on](TRSBitmap& B, double Radius) { on(B)->Blur(Radius); };
    k.MotionBlur = [on](TRSBitmap& B, double Angle, int32_t Radius, int32_t Sigma) {
        on(B)->MotionBlur(Angle, Radius, Sigma);
    };
    k.AutoSharpen = [on](TRSBitmap& B, int32_t Intensity, double Rate) { on(B)->AutoSharp(Intensity, Rate); };
    k.Sharpen = [on](TRSBitmap& B, int32_t Intensity, int32_t Neighbourhood) {
        on(B)->Sharpen(Intensity, Neighbourhood);
    };
    k.Unsharp = [on](TRSBitmap& B, double Radius, double Amount, double Threshold) {
        on(B)->UnsharpMask(Radius, Amount, Threshold);
    };
    k.Smooth = [on](TRSBitmap& B, int32_t Radius) { on(B)->SymmetricNearestNeighbour(Radius); };
    // The component's block is Ceil(Amount x (width + height) / 2): half a pixel less than
    // the block keeps the rounding on BlockSize.
    k.Pixelize = [on](TRSBitmap& B, int32_t BlockSize) {
        // For a 100 x 60 bitmap and BlockSize 8 the amount is 7.5 x 2 / 160 = 0.09375; the
        // component then gets Ceil(0.09375 x 160 / 2) = Ceil(7.5) = 8. The test above keeps an
        // empty bitmap from dividing by 0 and a block below 1 from giving a negative amount.
        if (BlockSize >= 1 && B.Width() + B.Height() > 0)
            on(B)->Pixelize((BlockSize - 0.5) * 2 / (static_cast<double>(B.Width()) + B.Height()));
    };
    k.Saturation = [on](TRSBitmap& B, int32_t Amount) { on(B)->AdjustSaturation(Amount); };
    k.PencilSketch = [on](TRSBitmap& B, bool GrayScale, int32_t LevelSteps, double LineThickness,
                          double LineAlpha, double LineDensity) {
        // The tool sets five of the eleven values. The others are fixed here, in the order of
        // TRSPencilSketchParams: MaxTextures at the largest int32_t, EdgeBlurAmount 4, EdgeAmount
        // 0.5, DarkeningFactor 0.1, Lightness 4.0 and no antialiased lines.
        on(B)->PencilSketch(GrayScale, LevelSteps, 2147483647, 4, 0.5, LineThickness, 0.1, LineAlpha,
                            LineDensity, 4.0, false);
    };
    k.Wave = [](TRSBitmap& B, int32_t Amplitude, int32_t WaveLength, int32_t Phase) {
        WaveBitmap(B, Amplitude, WaveLength, false, Phase);
    };
    k.Intensity = [](TRSBitmap& B, int32_t R, int32_t G, int32_t Bl) {
        // The worker takes a rectangle, and the retouch tool wants the whole bitmap it passes, so
        // the bounds come from the bitmap itself.
        IntensityRGBAllBitmap(B, 0, 0, B.Width(), B.Height(), R, G, Bl);
    };
    k.Grey = [](TRSBitmap& B) { GrayBitmap(B, 0, 0, B.Width(), B.Height(), {}); };
}

// The view's layers from content: outlines of the selection, text through the view's own
// component, pasting layers through it.
TRSViewContentKernels ContentKernels() {
    TRSViewContentKernels c;
    c.TraceMaskOutlines = [](TRSMask& Mask, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
        return SeparateObjectsInMask(Mask, X1, Y1, X2, Y2, 4);
    };
    c.DrawText = [](TRastrumView& View, const std::string& Text, const std::string& FontName,
                    int32_t FontSize, TColor FontColor, const TFontStyles& Style, int32_t Angle,
                    bool AntiAlias) {
        // The cast is unchecked. It holds because the factory installed by ProcessingUnitStart
        // makes a TRastrumProc for every view; a factory returning another class would break each
        // kernel that casts this way.
        auto& proc = static_cast<TRastrumProc&>(View.Proc());
        proc.TextOut(0, 0, Text, FontName, FontSize, FontColor, Style, Angle, AntiAlias, true);
    };
    c.PasteLayers = [](TRastrumView& View) {
        return static_cast<TRastrumProc&>(View.Proc()).PasteFromClipboard_Layer();
    };
    c.ClipboardCommand = [](TRastrumView& View, int32_t Command) {
        auto& proc = static_cast<TRastrumProc&>(View.Proc());
        // 0 copies, 1 cuts and every other value pastes. The lambda names no result type, so all
        // three calls must return the same type for it to compile.
        switch (Command) {
        case 0:
            return proc.CopyToClipboard(TRSCopyPasteType::rscpAuto);
        case 1:
            return proc.CutToClipboard(TRSCopyPasteType::rscpAuto, false, false);
        default:
            return proc.PasteFromClipboard(TRSCopyPasteType::rscpAuto, true, true, true);
        }
    };
    return c;
}

// The view tools' fills, turns and flips through the view's own component.
TRSToolProcKernels ToolKernels() {
    TRSToolProcKernels k;
    // The written result type matters: without it the lambda would return a TRastrumProc by value
    // instead of a reference to the view's own component, and the kernels would not act on that
    // component.
    auto proc = [](TRastrumView& View) -> TRastrumProc& { return static_cast<TRastrumProc&>(View.Proc()); };
    k.CastColor = [proc](TRastrumView& View, int32_t BmpX, int32_t BmpY, TRGB NewColor, int32_t Tolerance,
                         int32_t SampleSize, bool MaxFilter) {
        proc(View).CastColor(BmpX, BmpY, NewColor, Tolerance, SampleSize, MaxFilter);
    };
    k.CastAlpha = [proc](TRastrumView& View, int32_t BmpX, int32_t BmpY, int32_t NewAlpha, int32_t Tolerance,
                         int32_t SampleSize, bool MaxFilter, TColor ColorFill) {
        proc(View).CastAlpha(BmpX, BmpY, NewAlpha, Tolerance, SampleSize, MaxFilter, ColorFill);
    };
    k.AutoUndo = [proc](TRastrumView& View) { return proc(View).AutoUndo(); };
    k.SetAutoUndo = [proc](TRastrumView& View, bool Value) { proc(View).SetAutoUndo(Value); };
    k.UndoCount = [proc](TRastrumView& View) { return proc(View).UndoCount(); };
    k.ClearUndo = [proc](TRastrumView& View) { proc(View).ClearUndo(); };
    k.Flip = [proc](TRastrumView& View, TFlipDir Dir) { proc(View).Flip(Dir); };
    k.Rotate = [proc](TRastrumView& View, double Angle, TRSAntialiasMode Mode, TColor BackgroundColor) {
        proc(View).Rotate(Angle, Mode, BackgroundColor);
    };
    k.RotateAndCrop = [proc](TRastrumView& View, double Angle, TRSAntialiasMode Mode, double Rate,
                             TRSCropAlgorithm CropAlgorithm) {
        proc(View).RotateAndCrop(Angle, Mode, Rate, CropAlgorithm);
    };
    // An upright box takes the plain crop: the turned one would give the image an alpha
    // channel for corners that do not exist.
    k.Crop = [proc](TRastrumView& View, const TRect& Rect, double Rotation, TRSAntialiasMode Mode) {
        // Only an angle of exactly 0 counts as upright; a box turned by 0.01 already takes the
        // turned crop.
        if (Rotation == 0)
            proc(View).Crop(Rect);
        else
            proc(View).Crop(Rect, Rotation, Mode);
    };
    k.CropQuad = [proc](TRastrumView& View, const std::array<TDPoint, 4>& Quad) { proc(View).Crop(Quad); };
    // Adds the bitmap filters to the same set, so the tools receive their view kernels and their
    // retouch filters in a single SetToolProcKernels call.
    AddRetouchFilters(k);
    return k;
}

// Each hook set here has its counterpart in ProcessingUnitStop, so a hook added to one needs a
// line in the other. The lambdas capture no locals of this function, since they are called after
// it has returned.
void ProcessingUnitStart() {
    SetLayerEffectHooks(LayerEffects());
    SetViewProcFactory([](TRastrumView* View) -> TComponent* {
        // The view owns its component (not through the component list): it records undo
        // entries as one made with an owner does.
        auto proc = std::make_unique<TRastrumProc>(nullptr);
        proc->SetAutoUndo(true);
        proc->SetAttachedRastrum(View);
        // The view's handlers, as they are when the component is made.
        if (View->OnProgress)
            proc->OnProgress = [View](TObject* Sender, int32_t Percent) {
                // The handler is looked up again at each call, so one that is replaced on the view
                // later is followed and one that is cleared is skipped. A view without a handler
                // when its component is made gets no forwarding at all; OnFinishWork below works
                // the same way.
                if (View->OnProgress)
                    View->OnProgress(Sender, Percent);
            };
        if (View->OnFinishWork)
            proc->OnFinishWork = [View](TObject* Sender) {
                if (View->OnFinishWork)
                    View->OnFinishWork(Sender);
            };
        // The undo events are the view's, read when they fire.
        proc->OnSaveUndo = [View](TObject* Sender, TRSUndoSource Source) {
            if (View->OnSaveUndo)
                View->OnSaveUndo(Sender, Source);
        };
        proc->OnUndoRedo = [View](TObject* Sender, bool IsUndo, TRSUndoSource Source, TObject* UndoObj,
                                  int32_t Index, bool& Handled) {
            // Handled is passed on by reference, so the answer of the view's handler reaches the
            // component. Without a handler it keeps the value the component gave it.
            if (View->OnUndoRedo)
                View->OnUndoRedo(Sender, IsUndo, Source, UndoObj, Index, Handled);
        };
        // Ownership leaves with the raw pointer and passes to the view. Until this line the
        // unique_ptr frees the component should a step of the setup throw.
        return proc.release();
    });
    SetViewSelectionCopy([](TRastrumView& View, bool TestOnly) {
        // Here the cast is checked: a view whose component is of another class answers false, for
        // the test as well as for the copy. With TestOnly the component is only asked whether the
        // selection can be copied.
        auto* proc = dynamic_cast<TRastrumProc*>(&View.Proc());
        if (!proc)
            return false;
        return TestOnly ? proc->CanCopyToClipboard(TRSCopyPasteType::rscpSelection)
                        : proc->CopyToClipboard(TRSCopyPasteType::rscpSelection);
    });
    TRSViewSelectionKernels k;
    // These kernels are plain functions assigned as they are, so a changed signature in the magic
    // wand or polygon code must still fit the hook's type.
    k.MagicWandTrace = MagicWandTrace;
    k.MagicWandFillMask = MagicWandFillMask;
    k.MagicWandGlobalMask = MagicWandGlobalMask;
    k.DetectChromaKeyColor = DetectChromaKeyColor;
    k.BuildChromaKeyMask = BuildChromaKeyMask;
    k.CopyPolygonToPosition = CopyPolygonToPosition;
    k.CopyPositionToPolygon = CopyPositionToPolygon;
    SetViewSelectionKernels(std::move(k));
    SetViewContentKernels(ContentKernels());
    SetToolProcKernels(ToolKernels());
    // The tints of the dialogs' and tool bars' pictures (greyed, lightened, turned in hue).
    SetImageListColorAdjust([](TRSBitmap& B, int32_t Hue, int32_t Saturation, int32_t Lightness) {
        HSLvarBitmap(B, 0, 0, B.Width(), B.Height(), Hue, Saturation, Lightness);
    });
    RegisterProcessingCommands();
}

// The commands go first, then the hooks are emptied, so that no view, tool or layer calls through
// them into this library after the step has stopped.
void ProcessingUnitStop() {
    UnregisterProcessingCommands();
    SetViewProcFactory(nullptr);
    SetViewSelectionCopy(nullptr);
    SetLayerEffectHooks({});
    SetViewSelectionKernels({});
    SetViewContentKernels({});
    SetToolProcKernels({});
    SetImageListColorAdjust({});
}

} // namespace

// Only files the two functions under the ProcessingUnit step; no hook is set by this call itself.
void RegisterProcessingUnit() {
    RegisterStaticUnit(TRSStaticUnitStep::ProcessingUnit, ProcessingUnitStart, ProcessingUnitStop);
}

} // namespace rs
