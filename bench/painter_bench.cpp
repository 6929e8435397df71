// The painter's handlers on the 24-megapixel photo, each beside the library operations it
// calls, made directly in the same order (the difference is the painter's own cost): open to
// the first painted frame (and djpeg decoding the same file alone), a 100-move pen stroke, a
// 20-move brush stroke (one undo image of the image per move, as designed) and the undo after
// it, crop, resample to half and save as PNG (the parameters dialog answered at once); and the
// status bar's refresh, whose colour count of the whole image most handlers leave for the
// event loop (the handler rows do not include it; its own rows do). The undo images live
// where the processing component's UndoLocation says (reported as the counter "undo_in_file"); the brush
// stroke reports the memory of its undo images.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_common.h"
#include "dialogs.h"
#include "frmmain.h"
#include "frmresize.h"
#include "painttools.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsgeometry.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsundostore.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"

namespace rs::bench {
namespace painter_bench {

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
        io.SaveToFile(jpeg, ft::JPEG);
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

// Opens the photo to the first painted frame; the colour count the open leaves for the event
// loop is made after it, timed only with CountTimed.
void TimeOpens(benchmark::State& State, bool CountTimed) {
    Setup();
    auto w = NewWindow();
    for (auto _ : State) {
        w->LoadImageFile(Setup().jpeg);
        w->View().Repaint();
        if (!CountTimed)
            State.PauseTiming();
        w->FinishColorCount();
        if (!CountTimed)
            State.ResumeTiming();
    }
}

void BM_OpenToFirstFrame(benchmark::State& State) {
    TimeOpens(State, false);
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenToFirstFrameLibrary(benchmark::State& State) {
    Setup();
    auto w = NewWindow();
    for (auto _ : State) {
        w->IO().LoadFromFile(Setup().jpeg, true);
        w->View().Fit(true, 0); // the painter fits on load by default
        w->View().Repaint();
    }
}
BENCHMARK(BM_OpenToFirstFrameLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeWithDjpeg(benchmark::State& State) {
    Setup();
    for (auto _ : State)
        test::RunTool({"djpeg", "-outfile", "/dev/null", Setup().jpeg});
}
BENCHMARK(BM_DecodeWithDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times Stroke (100 pen moves) again and again, its undo images dropped between runs.
template <class TStroke> void TimePenStrokes(benchmark::State& State, TFrmMain& W, TStroke Stroke) {
    for (auto _ : State) {
        Stroke();
        State.PauseTiming();
        W.Proc().ClearUndoAndRedo();
        W.FinishColorCount();
        State.ResumeTiming();
    }
    State.counters["ms_per_move"] =
        benchmark::Counter(100.0 * State.iterations(),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PenStroke100Moves(benchmark::State& State) {
    Setup();
    auto w = OpenedWindow();
    w->PageControl2->SetActivePage(w->DrawTab2);
    w->PaintPoint->SetDown(true);
    TRastrumView& v = w->View();
    TimePenStrokes(State, *w, [&v] {
        v.SendMouseDown(TMouseButton::mbLeft, TPoint{100, 100});
        for (int32_t i = 0; i < 100; ++i)
            v.SendMouseMove(TPoint{100 + 5 * i, 100 + 3 * i}, {TShiftStateItem::ssLeft});
        v.SendMouseUp(TMouseButton::mbLeft, TPoint{600, 400});
    });
}
BENCHMARK(BM_PenStroke100Moves)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the pen's press and moves call: one undo image, the pixels of each segment and the
// repaint of the segment's box. The photo is at 100 % with its corner at the view's, so view
// and bitmap points are the same.
void BM_PenStroke100MovesLibrary(benchmark::State& State) {
    Setup();
    auto w = OpenedWindow();
    TRastrumView& v = w->View();
    TRSBitmap& img = *v.LayerBitmap(kImageLayer);
    auto put = [&img](int32_t X, int32_t Y) {
        img.SetPixels(X, Y, TRGB{0, 0, 0});
        img.SetAlpha(X, Y, 255);
    };
    TimePenStrokes(State, *w, [&] {
        w->Proc().SaveUndoOfLayer("", kImageLayer, false);
        int32_t lx = v.XScr2Bmp(100, false), ly = v.YScr2Bmp(100, false);
        put(lx, ly);
        v.Update();
        for (int32_t i = 0; i < 100; ++i) {
            const int32_t x = v.XScr2Bmp(100 + 5 * i, false), y = v.YScr2Bmp(100 + 3 * i, false);
            ForEachLinePixel(x, y, lx, ly, false, put);
            v.UpdateImageRect(TRect{std::min(x, lx), std::min(y, ly), std::max(x, lx), std::max(y, ly)});
            lx = x;
            ly = y;
        }
    });
}
BENCHMARK(BM_PenStroke100MovesLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        w->FinishColorCount();
        State.ResumeTiming();
    }
    State.counters["undo_MB"] = double(undoBytes) / (1 << 20);
    State.counters["undo_in_file"] = w->Proc().UndoLocation() == TRSLocation::rsFile ? 1 : 0;
}
BENCHMARK(BM_BrushStroke20MovesThenUndo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What the brush's press and moves call: the press's undo image, then per stamp an undo
// image, the render of the brush into the image, the alpha merge and the view's update; then
// what Undo calls.
void BM_BrushStroke20MovesThenUndoLibrary(benchmark::State& State) {
    Setup();
    auto w = OpenedWindow();
    w->PageControl2->SelectPage(w->PaintTab2->PageIndex());
    w->CircleButton->Click();
    TRastrumView& v = w->View();
    TRSLayer& layer = *v.GetLayer(1) /* the brush layer */;
    TRSBitmap& brush = *v.LayerBitmap(1);
    TRSBitmap& image = *v.LayerBitmap(kImageLayer);
    const int32_t bw = brush.Width(), bh = brush.Height();
    TRastrumProc& p = w->Proc();
    auto stamp = [&](int32_t X, int32_t Y) {
        const int32_t px = v.XScr2Bmp(X, false) - bw / 2, py = v.YScr2Bmp(Y, false) - bh / 2;
        layer.SetPosX(px);
        layer.SetPosY(py);
        p.SaveUndoOfLayer("", kImageLayer, false);
        brush.RenderToTRSBitmapEx(&image, px, py, bw, bh, 0, 0, bw, bh, true, 255, TResampleFilter::rfNone,
                                  TRSRenderOperation::rslNormal, 1.0);
        brush.MergeAlphaRectTo(&image, 0, 0, px, py, bw, bh, TRSMergeMethod::rsmmMax, 1.0);
        v.Update();
    };
    for (auto _ : State) {
        p.SaveUndoOfLayer("", kImageLayer, false);
        stamp(100, 100);
        for (int32_t i = 0; i < 20; ++i)
            stamp(100 + 20 * i, 100);
        p.SaveRedoOfLayer(p.UndoCaptions(0), kImageLayer);
        p.Undo(false);
        p.ClearUndo();
        v.Update();
        State.PauseTiming();
        p.ClearUndoAndRedo();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_BrushStroke20MovesThenUndoLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Undo of one stamp alone (an undo image recorded untimed before each), the handler and what
// it calls.
template <class TUndo> void TimeUndoOfOneStamp(benchmark::State& State, TUndo Undo) {
    Setup();
    auto w = OpenedWindow();
    TRastrumProc& p = w->Proc();
    for (auto _ : State) {
        State.PauseTiming();
        p.SaveUndoOfLayer("Stamp", kImageLayer, false);
        w->FinishColorCount();
        State.ResumeTiming();
        Undo(*w);
        State.PauseTiming();
        p.ClearUndoAndRedo();
        State.ResumeTiming();
    }
}

void BM_UndoOneStampHandler(benchmark::State& State) {
    TimeUndoOfOneStamp(State, [](TFrmMain& W) { W.Undo1Click(); });
}
BENCHMARK(BM_UndoOneStampHandler)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoOneStampLibrary(benchmark::State& State) {
    TimeUndoOfOneStamp(State, [](TFrmMain& W) {
        TRastrumProc& p = W.Proc();
        p.SaveRedoOfLayer(p.UndoCaptions(0), kImageLayer);
        p.Undo(false);
        p.ClearUndo();
        W.View().Update();
    });
}
BENCHMARK(BM_UndoOneStampLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        w->FinishColorCount();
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
    OnFreshPhoto(State, SelectMiddle, [](TFrmMain& W) {
        W.Proc().SaveUndoOfLayer("Crop 0", kImageLayer, true);
        W.Proc().CropSel(false);
        W.View().Deselect();
        W.View().Update();
    });
}
BENCHMARK(BM_CropLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleHalfHandler(benchmark::State& State) {
    OnFreshPhoto(State, AnswerResampleHalf, [](TFrmMain& W) { W.Resample1Click(); });
}
BENCHMARK(BM_ResampleHalfHandler)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleHalfLibrary(benchmark::State& State) {
    OnFreshPhoto(
        State, [](TFrmMain&) {},
        [](TFrmMain& W) {
            W.Proc().SaveUndoOfLayer("Resample 0", kImageLayer, true);
            W.Proc().Resample(3000, 2000, TResampleFilter::rfTriangle, false);
            W.View().Update();
        });
}
BENCHMARK(BM_ResampleHalfLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SavePngLibrary(benchmark::State& State) {
    Setup();
    auto w = OpenedWindow();
    const std::string out = Files().Path("out.png");
    for (auto _ : State)
        w->IO().SaveToFile(out, ft::PNG);
}
BENCHMARK(BM_SavePngLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

// Save to an existing PNG, the parameters dialog answered at once (the painter's own work
// around the write).
void BM_SavePngHandler(benchmark::State& State) {
    Setup();
    auto w = OpenedWindow();
    const std::string out = Files().Path("out.png");
    w->IO().SaveToFile(out, ft::PNG);
    w->FilePath = out;
    w->IO().OnDoPreviews = [](TObject*, bool& Handled) { Handled = true; };
    for (auto _ : State) {
        w->Save1Click();
        State.PauseTiming();
        w->FinishColorCount();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_SavePngHandler)->Unit(benchmark::kMillisecond)->UseRealTime();

// The status bar's refresh on the photo with the colour count it leaves for the event loop
// (the distinct colours of 24 megapixels), made at once.
void BM_StatusBarRefreshWithCount(benchmark::State& State) {
    Setup();
    auto w = OpenedWindow();
    for (auto _ : State) {
        w->UpdateStatusBar();
        w->FinishColorCount();
    }
}
BENCHMARK(BM_StatusBarRefreshWithCount)->Unit(benchmark::kMillisecond)->UseRealTime();

// Open to the first painted frame and the colours panel filled in: what a person waits for
// before the whole status bar is right.
void BM_OpenToFirstFrameAndCount(benchmark::State& State) {
    TimeOpens(State, true);
}
BENCHMARK(BM_OpenToFirstFrameAndCount)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace painter_bench
} // namespace rs::bench
