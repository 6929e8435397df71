// The effects dialog's preview: what a page change costs (rendering the visible part of the
// source into the result view and applying the page to it) in the designed 619 x 462 window
// on a 6-megapixel and a 24-megapixel picture, for contrast, HSL, levels, the colour curve and
// sharpening, at one thread. A preview should cost what the view's size asks, whatever the
// picture's size: the two sizes' rows should be close (the preview is drawn from reduced
// copies of the source, made once per source: the first preview after a change pays for
// them). And OK on the 24-megapixel picture beside the same operation called directly.
//
// Run: previews_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_common.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsadjust.h"
#include "rsipdialogparams.h"
#include "rspreviewsdlg.h"
#include "rsproc_register.h"
#include "rssettings.h"
#include "rsstartup.h"

namespace rs::bench::previews_bench {

// The 6-megapixel picture: the top-left 3000 x 2000 of the common source.
TRSBitmap& Source6() {
    static TRSBitmap s;
    if (s.IsEmpty()) {
        KeepInMemory(s);
        s.Allocate(3000, 2000, TRSPixelFormat::rs24RGB);
        Source().CopyRectTo(&s, 0, 0, 0, 0, 3000, 2000, false);
    }
    return s;
}

struct TScene {
    TIPDialogParams Params;
    std::vector<std::string> Log;
    std::unique_ptr<TfPreviews> Dialog;
};

TScene& Scene(bool Large) {
    static std::unique_ptr<TScene> scenes[2];
    std::unique_ptr<TScene>& s = scenes[Large ? 1 : 0];
    if (s)
        return *s;
    RegisterProcessingUnit();
    static TRSStaticUnitsScope units;
    GetGlobalSettings()->SetImageProcMaxThreads(1);
    s = std::make_unique<TScene>();
    s->Params.CONTRAST_Contrast = 30;
    s->Params.HSL_H = 40;
    s->Params.Levels_Shadow = 20;
    s->Params.Levels_MidTone = 100;
    s->Params.Levels_Highlight = 230;
    s->Params.ColorCurve_CurvePoints = "0,20,70,40,190,230,255,240";
    s->Params.SHARPEN_Sharpen = 6;
    s->Dialog = std::make_unique<TfPreviews>();
    s->Dialog->SetParams(s->Params, s->Log);
    s->Dialog->SetSource(Large ? Source() : Source6());
    // Without a window the views draw only with this option; they then have their designed
    // sizes (232 x 188).
    for (TRastrumView* v : {&s->Dialog->Rastrum1(), &s->Dialog->Rastrum2()}) {
        TRSDisplayOptions o = v->DisplayOptions();
        o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
        v->SetDisplayOptions(o);
    }
    s->Dialog->FormActivate();
    return *s;
}

// A page change: the preview rendered from the visible part and the page applied to it.
void BM_PageChange(benchmark::State& state) {
    const bool large = state.range(0) == 24;
    const auto effect = static_cast<TPreviewEffect>(state.range(1));
    TfPreviews& d = *Scene(large).Dialog;
    const int page = PreviewPageOf(effect);
    const int other = page == kContrastPage ? PreviewPageOf(TPreviewEffect::peRGB) : kContrastPage;
    d.SelectPage(other);
    for (auto _ : state) {
        d.SelectPage(page);
        benchmark::DoNotOptimize(d.Rastrum2().RSBitmap()->GetScanLine(0));
        state.PauseTiming();
        d.SelectPage(other);
        state.ResumeTiming();
    }
    state.counters["threads"] = 1;
    state.counters["preview_w"] = d.Rastrum2().RSBitmap()->Width();
}
BENCHMARK(BM_PageChange)
    ->ArgNames({"mp", "effect"})
    ->ArgsProduct(
        {{6, 24},
         {static_cast<int64_t>(TPreviewEffect::peContrast), static_cast<int64_t>(TPreviewEffect::peHSL),
          static_cast<int64_t>(TPreviewEffect::peLevels), static_cast<int64_t>(TPreviewEffect::peColorCurve),
          static_cast<int64_t>(TPreviewEffect::peSharpen)}})
    ->Unit(benchmark::kMillisecond);

// The first preview after the source changed (opening, a copy to the original): the reduced
// copies of the source are made once, then every page or view change draws from them.
void BM_FirstPreviewAfterASourceChange(benchmark::State& state) {
    const bool large = state.range(0) == 24;
    TfPreviews& d = *Scene(large).Dialog;
    TRSBitmap& source = large ? Source() : Source6();
    for (auto _ : state) {
        state.PauseTiming();
        d.SelectPage(PreviewPageOf(TPreviewEffect::peRGB));
        d.SetSource(source);
        state.ResumeTiming();
        d.SelectPage(kContrastPage);
        benchmark::DoNotOptimize(d.Rastrum2().RSBitmap()->GetScanLine(0));
    }
    state.counters["threads"] = 1;
    state.counters["levels"] = static_cast<double>(d.PreviewLevelCount());
}
BENCHMARK(BM_FirstPreviewAfterASourceChange)->ArgName("mp")->Arg(6)->Arg(24)->Unit(benchmark::kMillisecond);

// OK on the contrast page against the two workers called directly on the same picture.
void BM_OkContrast24(benchmark::State& state) {
    TIPDialogParams params;
    params.CONTRAST_Contrast = 30;
    std::vector<std::string> log;
    for (auto _ : state) {
        state.PauseTiming();
        TfPreviews d;
        d.SetParams(params, log);
        d.SetSource(Source());
        d.FormActivate();
        d.SelectPage(kContrastPage);
        state.ResumeTiming();
        d.OkButtonClick();
        benchmark::DoNotOptimize(d.Rastrum1().RSBitmap()->GetScanLine(0));
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_OkContrast24)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DirectContrast24(benchmark::State& state) {
    Scene(true);
    int32_t r = 0, g = 0, b = 0;
    AverageRGB(Source(), r, g, b);
    for (auto _ : state) {
        state.PauseTiming();
        TRSBitmap work(&Source());
        state.ResumeTiming();
        ContrastBitmap(work, 0, 0, work.Width(), work.Height(), 30, r, g, b);
        IntensityRGBAllBitmap(work, 0, 0, work.Width(), work.Height(), 0, 0, 0);
        benchmark::DoNotOptimize(work.GetScanLine(0));
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_DirectContrast24)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace rs::bench::previews_bench
