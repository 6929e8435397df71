// The action framework: one idle update pass and the way from a key to the command.
//
// A shown window (Qt's offscreen platform) holds one 1920 x 1080 image view with 50 image layers,
// four of them selected, and N actions linked to it, each over a command row registered after
// every row the libraries register (the registry looks names up in order, so these are its
// slowest finds), their properties cycling through the enable rules (none, image, base image,
// selection, selected layer, PDF viewer supported) and every third one a toggle.
//
// Rows:
//   BM_FamilyUpdatePass/N    one pass over every ready-made action of the image view's
//                            commands, its mouse modes and tools, the layer management and the
//                            layer property actions (N of them, each made by its family's maker
//                            from its table and linked to the view): their own enable and check
//                            rules on the rows the libraries register.
//   BM_ActionUpdatePass/N    one pass of the dispatcher over the N actions (what runs on idle):
//                            the candidates of the focused window, then for each action its
//                            target and its update (enable rule, the row's Enabled and Checked).
//   BM_PlainQActionUpdate/N  beside both in the same run (N also the families' count): Enabled and Checked
//   set on N plain
//                            QActions, their values alternating on every iteration (each set
//                            changes the action and tells its widgets).
//   BM_KeyToCommand          a Ctrl+T key press and release given to the window through Qt's
//                            input path (the window system's key event, QTest): the shortcut
//                            map finds the action, the dispatcher its target, and the row runs.
// The target for a pass is 1 ms (a sixteenth of a frame at 60 per second).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "forms.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rscommands.h"
#include "rsiopreviews.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsviewtools_register.h"
#include "rsxactions.h"
#include "rsxactions_modes.h"
#include "rsxactions_view.h"
#include "rsxactionslayers.h"
#include "rsxactionslayers_props.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

using namespace rs;

namespace actions_bench {

using enum TRSActionProperty;

int64_t gRuns = 0;

// The rows' names and the actions' defs (N at most kMaxActions).
constexpr int kMaxActions = 256;
std::vector<std::string>& RowNames() {
    static std::vector<std::string> names;
    return names;
}
std::vector<TRSActionDef>& Defs() {
    static std::vector<TRSActionDef> defs;
    return defs;
}

void RegisterRows() {
    if (!RowNames().empty())
        return;
    const TRSActionProperties props[] = {{},
                                         {iapRequiresImage},
                                         {iapRequiresBaseImage},
                                         {iapRequiresSelection},
                                         {iapRequiresSelectedLayer},
                                         {iapRequiresImage, iapSupportsPdfViewer}};
    Defs().reserve(kMaxActions); // the actions keep pointers to their defs
    for (int i = 0; i < kMaxActions; ++i)
        RowNames().push_back("bench.Command" + std::to_string(i));
    for (int i = 0; i < kMaxActions; ++i) {
        TRSCommand r;
        r.Name = RowNames()[static_cast<size_t>(i)];
        r.CaptionWord = TMsgLanguageWords::RSMSG_PREVIEW;
        r.Style = i % 3 == 0 ? TRSCommandStyle::rscmdCheck : TRSCommandStyle::rscmdButton;
        r.Enabled = [](const TRSCommandContext& C) {
            return dynamic_cast<TRastrumView*>(C.Target) != nullptr;
        };
        r.Execute = [](TRSCommandContext&) {
            ++gRuns;
            return true;
        };
        if (i % 3 == 0)
            r.Checked = [](const TRSCommandContext& C) {
                auto* v = dynamic_cast<TRastrumView*>(C.Target);
                return v != nullptr && v->LayersCurrent() > 0;
            };
        Commands().Register(std::move(r));
        Defs().push_back(TRSActionDef{"TBenchAction", RowNames()[static_cast<size_t>(i)].c_str(),
                                      TMsgLanguageWords::RSMSG_PREVIEW, TMsgLanguageWords::RSMSG_RESULT,
                                      false, i,
                                      i % 3 == 0 ? TRSActionType::rsaCheckbox : TRSActionType::rsaButton,
                                      props[i % 6], i == 0 ? TShortCut(0x4054) : TShortCut(0)});
    }
}

// The window, its view and the actions, made once.
struct TScene {
    std::unique_ptr<TRSStaticUnitsScope> Started;
    std::unique_ptr<TForm> Form;
    TRastrumView* View = nullptr;
    std::vector<std::unique_ptr<TRSTableViewAction>> Actions;
};

TScene& Scene() {
    static TScene s;
    if (s.Form)
        return s;
    RegisterCodecsUnits();
    RegisterProcessingUnit();
    s.Started = std::make_unique<TRSStaticUnitsScope>();
    EnsureGuiApplication();
    RegisterViewTools();   // the mode, tool and layer rows
    RegisterDialogsUnit(); // open, save and print preview
    RegisterRows();
    s.Form = std::make_unique<TForm>();
    s.Form->SetBounds(0, 0, 1920, 1080);
    s.View = TRastrumView::Create().release();
    s.Form->InsertComponent(s.View);
    s.View->SetParent(s.Form.get());
    s.View->SetBounds(0, 0, 1920, 1080);
    s.View->RSBitmap()->Allocate(1920, 1080, TRSPixelFormat::rs24RGB);
    s.View->RSBitmap()->Fill(static_cast<double>(clWhite));
    for (int32_t i = 0; i < 50; ++i) {
        const int32_t k = s.View->LayersAdd(TRSLayerKind::rslkImage, (i % 10) * 180, (i / 10) * 200, 64, 64);
        if (i % 12 == 0)
            s.View->GetLayer(k)->SetRS_SelectedEx(true);
    }
    s.View->Update();
    Application().SetMainForm(s.Form.get());
    s.Form->Show();
    s.View->SetFocus();
    ActionDispatcher::Instance().SetIdleUpdates(false);
    ProcessGuiEvents(100);
    // The window goes before the screen's list of forms, made with it and freed at exit before
    // this scene otherwise.
    std::atexit([] {
        TScene& done = Scene();
        done.Actions.clear();
        done.Form.reset();
        done.Started.reset();
    });
    return s;
}

// Exactly N actions linked to the view (made or freed as needed).
void SetActionCount(TScene& S, int N) {
    while (static_cast<int>(S.Actions.size()) > N)
        S.Actions.pop_back();
    while (static_cast<int>(S.Actions.size()) < N) {
        auto a = std::make_unique<TRSTableViewAction>(nullptr, Defs()[S.Actions.size()]);
        a->SetRastrumView(S.View);
        a->AddTo(*S.Form);
        S.Actions.push_back(std::move(a));
    }
}

// The number of ready-made actions of the four families (the size of their tables).
int FamilyActionCount() {
    return static_cast<int>(ViewActionDefs().size() + ModeActionDefs().size() + LayerActionDefs().size() +
                            LayerPropActionDefs().size());
}

// Every action of the four families, each made by its family's maker from its table.
std::vector<std::unique_ptr<TBaseRastrumViewAction>> MakeFamilyActions() {
    std::vector<std::unique_ptr<TBaseRastrumViewAction>> out;
    for (const TRSActionDef& d : ViewActionDefs())
        out.push_back(CreateViewAction(d.ClassName));
    for (const TRSActionDef& d : ModeActionDefs())
        out.push_back(NewModeAction(d.ClassName));
    for (const TRSLayerActionDef& d : LayerActionDefs())
        out.push_back(CreateLayerAction(d.Def.ClassName, nullptr));
    for (const TRSLayerPropActionDef& d : LayerPropActionDefs())
        out.push_back(CreateLayerPropAction(d.Def.ClassName));
    return out;
}

void BM_FamilyUpdatePass(benchmark::State& state) {
    TScene& s = Scene();
    SetActionCount(s, 0); // only the families' actions in the dispatcher
    auto actions = MakeFamilyActions();
    for (const auto& a : actions) {
        if (!a) {
            state.SkipWithError("a family's maker returned no action for its own table's class");
            return;
        }
        a->SetRastrumView(s.View);
        a->AddTo(*s.Form);
    }
    auto& d = ActionDispatcher::Instance();
    for (auto _ : state)
        d.UpdateAll();
    int enabled = 0;
    int checked = 0;
    for (const auto& a : actions) {
        enabled += a->Enabled() ? 1 : 0;
        checked += a->Checked() ? 1 : 0;
    }
    state.counters["actions"] = static_cast<double>(d.Actions().size());
    state.counters["enabled"] = enabled;
    state.counters["checked"] = checked;
    state.counters["layers"] = s.View->LayersCount();
}
BENCHMARK(BM_FamilyUpdatePass)->Arg(FamilyActionCount())->Unit(benchmark::kMicrosecond);

void BM_ActionUpdatePass(benchmark::State& state) {
    TScene& s = Scene();
    const int n = static_cast<int>(state.range(0));
    SetActionCount(s, n);
    auto& d = ActionDispatcher::Instance();
    for (auto _ : state)
        d.UpdateAll();
    int enabled = 0;
    for (const auto& a : s.Actions)
        enabled += a->Enabled() ? 1 : 0;
    state.counters["actions"] = static_cast<double>(d.Actions().size());
    // The actions the pass left enabled (the selection ones are not: the view has none).
    state.counters["enabled"] = enabled;
    state.counters["rows"] = Commands().Count();
    state.counters["layers"] = s.View->LayersCount();
}
BENCHMARK(BM_ActionUpdatePass)->Arg(150)->Arg(256)->Unit(benchmark::kMicrosecond);

// Enabled and Checked set on N plain QActions (every third checkable) shown by one widget,
// their values alternating on every iteration.
void PlainQActionPasses(benchmark::State& state, int N) {
    QWidget holder;
    std::vector<std::unique_ptr<QAction>> actions;
    for (int i = 0; i < N; ++i) {
        actions.push_back(std::make_unique<QAction>(QString::number(i)));
        actions.back()->setCheckable(i % 3 == 0);
        holder.addAction(actions.back().get());
    }
    bool on = false;
    for (auto _ : state) {
        on = !on;
        for (auto& a : actions) {
            a->setEnabled(on);
            a->setChecked(on);
        }
    }
    state.counters["actions"] = N;
}

void BM_PlainQActionUpdate(benchmark::State& state) {
    Scene();
    PlainQActionPasses(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PlainQActionUpdate)->Arg(FamilyActionCount())->Arg(150)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_KeyToCommand(benchmark::State& state) {
    TScene& s = Scene();
    SetActionCount(s, 150);
    QWidget* window = QApplication::activeWindow();
    if (window == nullptr || QApplication::focusWidget() == nullptr) {
        state.SkipWithError("the window has no focus");
        return;
    }
    const int64_t before = gRuns;
    for (auto _ : state)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
    if (gRuns - before != state.iterations())
        state.SkipWithError("a key did not run the command");
    state.counters["actions"] = static_cast<double>(ActionDispatcher::Instance().Actions().size());
}
BENCHMARK(BM_KeyToCommand)->Unit(benchmark::kMicrosecond);

} // namespace actions_bench
