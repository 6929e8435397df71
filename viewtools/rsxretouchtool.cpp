#include "rsxretouchtool.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "random.h"
#include "rastrumview.h"
#include "rsbrushtips.h"
#include "rsviewtools_keys.h"
#include "rsxtoolproc.h"

namespace rs {

namespace {

constexpr int32_t kRetouchUndoOperation = 134;

using TRetouchEffect = void (*)(TRSRetouchToolInteraction& Tool, TRSBitmap& Bitmap);

// The filter a hook does to the whole bitmap, or the exception of a missing hook.
template <class F, class... A> void Run(const F& Hook, TRSBitmap& Bitmap, A... Args) {
    NeedToolKernel(Hook)(Bitmap, Args...);
}

// Smoothing, also the stand-in for the absent plug-in's denoising.
void SmoothEffect(TRSRetouchToolInteraction& T, TRSBitmap& B) {
    Run(ToolProcKernels().Smooth, B, T.SmoothRadius);
}

// Mode -> the effect on the overlay, in the order of TRSRetouchMode.
constexpr TRetouchEffect kEffects[] = {
    // rsrmSmudge: a lone dab stays as it is (a click changes nothing).
    [](TRSRetouchToolInteraction& T, TRSBitmap& B) {
        if (B.Width() == T.CurrentBrushSizeX() && B.Height() == T.CurrentBrushSizeY())
            return;
        Run(ToolProcKernels().Blur, B, T.SmudgeBlur);
    },
    [](TRSRetouchToolInteraction& T, TRSBitmap& B) { Run(ToolProcKernels().Blur, B, T.BlurRadius); },
    [](TRSRetouchToolInteraction& T, TRSBitmap& B) {
        const double angle = T.MotionBlurAngle < 0 ? T.StrokeAngle() : T.MotionBlurAngle;
        Run(ToolProcKernels().MotionBlur, B, angle, T.MotionBlurRadius, T.MotionBlurSigma);
    },
    [](TRSRetouchToolInteraction& T, TRSBitmap& B) {
        Run(ToolProcKernels().AutoSharpen, B, T.AutoSharpenIntensity, T.AutoSharpenRate);
    },
    [](TRSRetouchToolInteraction& T, TRSBitmap& B) {
        Run(ToolProcKernels().Sharpen, B, T.SharpenIntensity, T.SharpenNeighbourhood);
    },
    [](TRSRetouchToolInteraction& T, TRSBitmap& B) {
        Run(ToolProcKernels().Unsharp, B, T.UnsharpenRadius, T.UnsharpenAmount, T.UnsharpenThreshold);
    },
    SmoothEffect,
    // rsrmPixelize: on the layer's block grid (PixelizeOnLayerGrid).
    [](TRSRetouchToolInteraction&, TRSBitmap&) {},
    [](TRSRetouchToolInteraction& T, TRSBitmap& B) {
        const int32_t a = T.BrightnessAdjustment;
        Run(ToolProcKernels().Intensity, B, a, a, a);
    },
    [](TRSRetouchToolInteraction& T, TRSBitmap& B) {
        Run(ToolProcKernels().Saturation, B, T.SaturationAmount + 100);
    },
    [](TRSRetouchToolInteraction& T, TRSBitmap& B) {
        Run(ToolProcKernels().Wave, B, T.WaveAmplitude, T.WaveLength, T.WavePhase);
    },
    [](TRSRetouchToolInteraction& T, TRSBitmap& B) {
        // The lines come from the global generator: the same seed each time, and the
        // sequence of everyone else put back afterwards.
        const uint32_t before = RandSeed;
        RandSeed = T.SketchSeed();
        Run(ToolProcKernels().PencilSketch, B, T.PencilSketchGray, T.PencilSketchLevels,
            T.PencilSketchThickness, T.PencilSketchAlpha, T.PencilSketchDensity);
        RandSeed = before;
    },
    // rsrmDEVaroruInpaint: the plug-in is absent, its dabs smudge and the overlay stays.
    [](TRSRetouchToolInteraction&, TRSBitmap&) {},
    // rsrmDEVaroruSmooth without the plug-in.
    SmoothEffect,
    // rsrmCustom: the view's handler, else grey with the global coefficients (rs24RGB only;
    // others stay).
    [](TRSRetouchToolInteraction& T, TRSBitmap& B) {
        TRastrumView* v = T.Parent();
        if (v && v->OnCustomRetouch)
            v->OnCustomRetouch(v, B);
        else if (B.PixelFormat() == TRSPixelFormat::rs24RGB)
            Run(ToolProcKernels().Grey, B);
    },
};
static_assert(std::size(kEffects) == static_cast<size_t>(TRSRetouchMode::rsrmCustom) + 1);

} // namespace

TRSRetouchToolInteraction::TRSRetouchToolInteraction(TRastrumView* Parent)
    : TRSCursorToolInteraction(Parent, TRSCursorToolKind::rsctRetouch) {}

void TRSRetouchToolInteraction::SetRetouchMode(TRSRetouchMode Value) {
    if (Value == fRetouchMode)
        return;
    // The rodavo plug-in is not part of this library: its two modes run their fallbacks.
    fRetouchMode = Value;
    Cancel();
}

void TRSRetouchToolInteraction::Cancel() {
    DropOverlay();
    Refresh();
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiRetouchCanceled, 0);
}

void TRSRetouchToolInteraction::Reset() {
    if (fCurrentOverlay)
        Cancel();
}

void TRSRetouchToolInteraction::ApplyOverlayEffect(TRSBitmap& Bitmap) {
    if (fRetouchMode == TRSRetouchMode::rsrmPixelize)
        PixelizeOnLayerGrid(Bitmap);
    else
        kEffects[static_cast<size_t>(fRetouchMode)](*this, Bitmap);
}

uint32_t TRSRetouchToolInteraction::SketchSeed() const {
    if (RandomSeed() != 0)
        return RandomSeed();
    return (static_cast<uint32_t>(fStartPaintPt.X) * 73856093u) ^
           (static_cast<uint32_t>(fStartPaintPt.Y) * 19349663u) ^ 0x5EEDu;
}

void TRSRetouchToolInteraction::PixelizeOnLayerGrid(TRSBitmap& Bitmap) {
    TRSBitmap* layer = LayerBitmap();
    const int32_t b = PixelizeBlockSize;
    if (!layer || b < 1 || Bitmap.Width() == 0 || Bitmap.Height() == 0)
        return;
    auto down = [b](int32_t V) { return FloorToGrid(V, b); };
    const TPoint o = fEffectOrigin;
    // The whole blocks under the bitmap, cut to the layer (whose origin is on the grid).
    const TRect r{std::max(0, down(o.X)), std::max(0, down(o.Y)),
                  std::min(layer->Width(), down(o.X + Bitmap.Width() - 1) + b),
                  std::min(layer->Height(), down(o.Y + Bitmap.Height() - 1) + b)};
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    TRSBitmap blocks(r.Width(), r.Height(), TRSPixelFormat::rs24RGB);
    for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Right; ++x)
            blocks.SetPixels(x - r.Left, y - r.Top, layer->GetPixels(x, y));
    Run(ToolProcKernels().Pixelize, blocks, b);
    const int32_t x1 = std::max(r.Left, o.X), x2 = std::min(r.Right, o.X + Bitmap.Width());
    for (int32_t y = std::max(r.Top, o.Y); y < std::min(r.Bottom, o.Y + Bitmap.Height()); ++y) {
        TRGB* row = BrushRow(Bitmap, y - o.Y);
        for (int32_t x = x1; x < x2; ++x)
            row[x - o.X] = blocks.GetPixels(x - r.Left, y - r.Top);
    }
}

double TRSRetouchToolInteraction::StrokeAngle() const {
    const double a = std::atan2(static_cast<double>(fLastPaintPt.Y - fStartPaintPt.Y),
                                static_cast<double>(fLastPaintPt.X - fStartPaintPt.X)) *
                     180 / M_PI;
    return a < 0 ? a + 360 : a;
}

void TRSRetouchToolInteraction::UndoCaption(TMsgLanguageWords& Word, int32_t& Operation) const {
    Word = TMsgLanguageWords::RSMsg_Retouch;
    Operation = kRetouchUndoOperation;
}

bool TRSRetouchToolInteraction::SmudgeDabs() const {
    return fRetouchMode == TRSRetouchMode::rsrmSmudge || fRetouchMode == TRSRetouchMode::rsrmDEVaroruInpaint;
}

int32_t TRSRetouchToolInteraction::DabGrid() const {
    return fRetouchMode == TRSRetouchMode::rsrmPixelize ? PixelizeBlockSize : 0;
}

int32_t TRSRetouchToolInteraction::OverlayMargin() const {
    return fRetouchMode == TRSRetouchMode::rsrmMotionBlur ? std::max(0, MotionBlurRadius) : 0;
}

bool TRSRetouchToolInteraction::PressureSizesDabs() const {
    return fRetouchMode != TRSRetouchMode::rsrmSmudge && fRetouchMode != TRSRetouchMode::rsrmMotionBlur;
}

void TRSRetouchToolInteraction::DrawDab(int32_t DabX, int32_t DabY, int32_t Width, int32_t Height) {
    // Dabs snap to the block grid of the layer (the dabs between two pointer positions too).
    if (const int32_t g = DabGrid(); g > 1) {
        DabX = FloorToGrid(fCurrentOverlayPos.X + DabX, g) - fCurrentOverlayPos.X;
        DabY = FloorToGrid(fCurrentOverlayPos.Y + DabY, g) - fCurrentOverlayPos.Y;
    }
    TRSCursorToolInteraction::DrawDab(DabX, DabY, Width, Height);
    if (!SmudgeDabs())
        CopyLayerIntoOverlay();
}

void TRSRetouchToolInteraction::CopyLayerIntoOverlay() {
    TRSBitmap* layer = LayerBitmap();
    if (!layer || !fCurrentOverlay || fCurrentOverlay->Width() == 0)
        return;
    TRSBitmap& ov = *fCurrentOverlay;
    const TPoint pos = fCurrentOverlayPos;
    const TRect r{std::max(0, pos.X), std::max(0, pos.Y), std::min(layer->Width(), pos.X + ov.Width()),
                  std::min(layer->Height(), pos.Y + ov.Height())};
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        TRGB* row = BrushRow(ov, y - pos.Y);
        for (int32_t x = r.Left; x < r.Right; ++x)
            row[x - pos.X] = layer->GetPixels(x, y);
    }
}

void RegisterRetouchTool() {
    RegisterUserInteraction(rsitRetouch, [](TRastrumView* View) {
        return std::unique_ptr<TRSUserInteraction>(new TRSRetouchToolInteraction(View));
    });
}

} // namespace rs
