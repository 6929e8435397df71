// The painter's handlers on the 24-megapixel photo, each beside the library operation it
// calls (the difference is the painter's own cost): open to the first painted frame (and
// djpeg decoding the same file alone), a 100-move pen stroke, a 20-move brush stroke (one
// undo image of the image per move, as designed) and the undo after it, crop, resample to
// half and save as PNG. The undo images live where the processing component's
// UndoLocation says (reported as the counter "undo_in_file"); the brush stroke reports the
// memory of its undo images.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_common.h"
#include "dialogs.h"
#include "frmmain.h"
#include "frmresize.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsundostore.h"
#include "rsxbitmaps.h"

namespace rs::bench {
namespace {

struct TPainterSetup {
    TPainterSetup() {
        RegisterCodecsUnits();
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
        EnsureGuiApplication();
        dialogs = std::make_unique<TScopedDialogs>();
        jpeg = Files().Path("photo.jpg");
        TRastrumIO io;
        io.SetAttachedRSBitmap(&Source());
        io.Params().SetJPEG_Quality(90);
        io.SaveToFile(jpeg, 3);
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    std::unique_ptr<TScopedDialogs> dialogs;
    std::string jpeg;
};

TPainterSetup& Setup() {
    static TPainterSetup s;
    return s;
}

std::unique_ptr<TFrmMain> NewWindow() {
    TPainterOptions o;
    o.SettingsFolder = Files().Path("settings");
    o.BusyPauseMs = 0;
    auto w = std::make_unique<TFrmMain>(o);
    w->SetBounds(0, 0, 1280, 1000);
    w->Show();
    return w;
}

// A window with the photo open at 100 %.
std::unique_ptr<TFrmMain> OpenedWindow() {
    auto w = NewWindow();
    w->LoadImageFile(Setup().jpeg);
    w->View().SetZoom(100);
    ProcessGuiEvents(10);
    return w;
}

void BM_OpenToFirstFrame(benchmark::State& State) {
    Setup();
    auto w = NewWindow();
    for (auto _ : State) {
        w->LoadImageFile(Setup().jpeg);
        w->View().Repaint();
    }
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeWithDjpeg(benchmark::State& State) {
    Setup();
    for (auto _ : State)
        test::RunTool({"djpeg", "-outfile", "/dev/null", Setup().jpeg});
}
BENCHMARK(BM_DecodeWithDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PenStroke100Moves(benchmark::State& State) {
    Setup();
    auto w = OpenedWindow();
    w->PageControl2->SetActivePage(w->DrawTab2);
    w->PaintPoint->SetDown(true);
    TRastrumView& v = w->View();
    for (auto _ : State) {
        v.SendMouseDown(TMouseButton::mbLeft, TPoint{100, 100});
        for (int32_t i = 0; i < 100; ++i)
            v.SendMouseMove(TPoint{100 + 5 * i, 100 + 3 * i}, {TShiftStateItem::ssLeft});
        v.SendMouseUp(TMouseButton::mbLeft, TPoint{600, 400});
        State.PauseTiming();
        w->Proc().ClearUndoAndRedo();
        State.ResumeTiming();
    }
    State.counters["ms_per_move"] =
        benchmark::Counter(100.0 * State.iterations(),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PenStroke100Moves)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each move stamps and records one undo image of the whole photo (72 MB of pixels and 24 MB
// of alpha each); the undo limit is the painter's default, 25.
void BM_BrushStroke20MovesThenUndo(benchmark::State& State) {
    Setup();
    auto w = OpenedWindow();
    w->PageControl2->SelectPage(w->PaintTab2->PageIndex());
    w->CircleButton->Click();
    TRastrumView& v = w->View();
    int64_t undoBytes = 0;
    for (auto _ : State) {
        v.SendMouseDown(TMouseButton::mbLeft, TPoint{100, 100});
        for (int32_t i = 0; i < 20; ++i)
            v.SendMouseMove(TPoint{100 + 20 * i, 100}, {TShiftStateItem::ssLeft});
        v.SendMouseUp(TMouseButton::mbLeft, TPoint{500, 100});
        State.PauseTiming();
        undoBytes = 0;
        TRastrumProc& p = w->Proc();
        for (int32_t i = 0; i < p.UndoStore().Count(); ++i)
            if (auto* b = dynamic_cast<TRSBitmap*>(p.UndoStore().UndoObjects(i)))
                undoBytes += int64_t(b->RowLen()) * b->Height() + int64_t(b->Width()) * b->Height();
        State.ResumeTiming();
        w->Undo1Click();
        State.PauseTiming();
        p.ClearUndoAndRedo();
        State.ResumeTiming();
    }
    State.counters["undo_MB"] = double(undoBytes) / (1 << 20);
    State.counters["undo_in_file"] = w->Proc().UndoLocation() == TRSLocation::rsFile ? 1 : 0;
}
BENCHMARK(BM_BrushStroke20MovesThenUndo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Times Work on the photo freshly opened (with Prepare run after the load), the load and
// Prepare not counted.
template <class TPrepare, class TWork>
void OnFreshPhoto(benchmark::State& State, TPrepare Prepare, TWork Work) {
    Setup();
    auto w = OpenedWindow();
    for (auto _ : State) {
        State.PauseTiming();
        w->LoadImageFile(Setup().jpeg);
        Prepare(*w);
        State.ResumeTiming();
        Work(*w);
    }
}

void SelectMiddle(TFrmMain& W) {
    W.View().Select(1000, 1000, 5000, 3000);
}

void AnswerResampleHalf(TFrmMain&) {
    (*Setup().dialogs)->AnswerForm([](TCustomForm& F) {
        auto& r = dynamic_cast<TfrmResize&>(F);
        r.Edit1->SetText("3000");
        r.Edit2->SetText("2000");
        r.ComboBox1->SetItemIndex(1);
        F.SetModalResult(TModalResult::mrOk);
    });
}

void BM_CropHandler(benchmark::State& State) {
    OnFreshPhoto(State, SelectMiddle, [](TFrmMain& W) { W.Crop1Click(); });
}
BENCHMARK(BM_CropHandler)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CropLibrary(benchmark::State& State) {
    OnFreshPhoto(State, SelectMiddle, [](TFrmMain& W) { W.Proc().CropSel(false); });
}
BENCHMARK(BM_CropLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleHalfHandler(benchmark::State& State) {
    OnFreshPhoto(State, AnswerResampleHalf, [](TFrmMain& W) { W.Resample1Click(); });
}
BENCHMARK(BM_ResampleHalfHandler)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleHalfLibrary(benchmark::State& State) {
    OnFreshPhoto(
        State, [](TFrmMain&) {},
        [](TFrmMain& W) { W.Proc().Resample(3000, 2000, TResampleFilter::rfTriangle, false); });
}
BENCHMARK(BM_ResampleHalfLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SavePngLibrary(benchmark::State& State) {
    Setup();
    auto w = OpenedWindow();
    const std::string out = Files().Path("out.png");
    for (auto _ : State)
        w->IO().SaveToFile(out, 8);
}
BENCHMARK(BM_SavePngLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace rs::bench
