// The layers toolbar of an image view with 200 controls: a full rebuild when the kind of the
// selected layer changes (a text layer and a shape layer selected in turn, so the per-kind
// groups change), and a state refresh that finds nothing structural changed. Beside them the
// same number of plain tool buttons with actions made in the same run. Targets: refresh
// within 1 ms, rebuild within 16 ms (one frame at 60 Hz).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "forms.h"
#include "rastrumview.h"
#include "rsxlayers.h"
#include "rsxtoolbars.h"

using namespace rs;

namespace toolbars_bench {

constexpr int kControls = 200;

// A shown form with a view of two layers (text, shape) and a toolbar with every group; custom
// buttons make up the rest of the 200 controls.
struct TScene {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    std::unique_ptr<TRastrumView> View;
    std::unique_ptr<TRastrumViewToolbar> Bar;
    int32_t Text = -1, Shape = -1;

    TScene() {
        for (const auto& name : RSToolbarActionsWithoutCreator())
            RSRegisterToolbarAction(name, [](TComponent* Owner, const TRSCatalogueItem*) {
                return std::unique_ptr<TComponent>(std::make_unique<TAction>(Owner));
            });
        Form->SetBounds(0, 0, 1600, 400);
        View = TRastrumView::Create<TRastrumView>();
        View->SetBounds(0, 40, 800, 300);
        View->SetParent(Form.get());
        View->RSBitmap()->Allocate(640, 480, clWhite, 255);
        Text = View->LayersAdd(TRSLayerKind::rslkText, 10, 10, 200, 60);
        Shape = View->LayersAdd(TRSLayerKind::rslkShape, 50, 50, 100, 100);
        Form->Show();
        Bar = std::make_unique<TRastrumViewToolbar>(Form.get());
        TRastrumViewButtons all;
        for (int i = 0; i < 32; ++i)
            all.Include(static_cast<TRastrumViewButton>(i));
        Bar->SetLockUpdate(true);
        Bar->SetButtons(all);
        Bar->SetAttachedRastrumView(View.get());
        Bar->SetParent(Form.get());
        Bar->SetLockUpdate(false);
        const int32_t builtIn = static_cast<int32_t>(Bar->Layout().size());
        int32_t extra = kControls - builtIn;
        Bar->OnAddCustomButton = [extra](TObject*, int32_t Before, bool& Add, int32_t& ID,
                                         std::string& Caption, std::string&, int32_t& Img) mutable {
            if (Before != -1 && Before < 30000)
                return;
            if (extra <= 0)
                return;
            --extra;
            Add = true;
            ID = 30000 + extra;
            Caption = "C";
            Img = 2109;
        };
        Bar->UpdateButtons();
    }
};

TScene& Scene() {
    static TScene s;
    return s;
}

void BM_LayersToolbarRebuildOnLayerKind(benchmark::State& state) {
    TScene& s = Scene();
    bool text = false;
    for (auto _ : state) {
        text = !text;
        s.View->SetLayersCurrent(text ? s.Text : s.Shape);
        s.Bar->RefreshButtons(false);
    }
    state.counters["controls"] = static_cast<double>(s.Bar->Layout().size());
    state.counters["rebuilds"] = static_cast<double>(s.Bar->RebuildCount());
}
BENCHMARK(BM_LayersToolbarRebuildOnLayerKind)->Unit(benchmark::kMillisecond);

void BM_LayersToolbarStateRefresh(benchmark::State& state) {
    TScene& s = Scene();
    const int64_t before = s.Bar->RebuildCount();
    for (auto _ : state)
        s.Bar->RefreshButtons(false);
    state.counters["controls"] = static_cast<double>(s.Bar->Layout().size());
    state.counters["rebuilds"] = static_cast<double>(s.Bar->RebuildCount() - before);
}
BENCHMARK(BM_LayersToolbarStateRefresh)->Unit(benchmark::kMillisecond);

// The same number of plain tool buttons, each showing a plain action, made and freed.
void BM_PlainToolButtonsWithActions(benchmark::State& state) {
    TScene& s = Scene();
    TToolBar bar;
    bar.SetParent(s.Form.get());
    for (auto _ : state) {
        std::vector<std::unique_ptr<TAction>> actions;
        std::vector<std::unique_ptr<TToolButton>> buttons;
        for (int i = 0; i < kControls; ++i) {
            actions.push_back(std::make_unique<TAction>(&bar));
            buttons.push_back(std::make_unique<TToolButton>(nullptr, &bar));
            buttons.back()->SetAction(actions.back().get());
        }
        buttons.clear();
        actions.clear();
    }
}
BENCHMARK(BM_PlainToolButtonsWithActions)->Unit(benchmark::kMillisecond);

} // namespace toolbars_bench
