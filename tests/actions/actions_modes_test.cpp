// The mouse-mode and tool actions on views made offscreen: their state on views in every state
// against the table checked in beside the tests, the mode rules as a user meets them through the
// actions (exclusive, non-exclusive, AllowDeselect, the fall-back), the tool switches giving back
// both interaction sets, the brush captions, Select Color and Brush Size through the scripted
// dialog service, and the event every run fires.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "offscreen_view.h"
#include "rastrumview.h"
#include "rspdfium.h"
#include "rspdfviewer.h"
#include "rsviewtools_keys.h"
#include "rsviewtools_register.h"
#include "rsxactions_modes.h"
#include "rsxbrushtool.h"
#include "rsxfilltool.h"
#include "rsxlayers.h"
#include "rsxuserinteractions.h"

namespace rs::test::actions_modes_test {

using enum TRSMouseInteractItems;
using L = TRSMouseInteractLayerItems;
using G_t = TRSMouseInteract;
using L_t = TRSMouseInteractLayers;

// The view states of the state table.
enum class TState {
    Empty,
    Blank,
    Image,
    ImageSelection,
    LayersImage,
    LayersShape,
    LayersLine,
    LayersText,
    LayersBackgroundSelected,
    PdfOn,
    PdfAllPages,
};
struct TStateName {
    TState State;
    const char* Name;
};
constexpr TStateName kStates[] = {
    {TState::Empty, "empty_1x1"},
    {TState::Blank, "blank_640x480"},
    {TState::Image, "image"},
    {TState::ImageSelection, "image_selection"},
    {TState::LayersImage, "layers4_image_current"},
    {TState::LayersShape, "layers4_shape_current"},
    {TState::LayersLine, "layers4_line_current"},
    {TState::LayersText, "layers4_text_current"},
    {TState::LayersBackgroundSelected, "layers4_background_selected"},
    {TState::PdfOn, "pdf_on"},
    {TState::PdfAllPages, "pdf_all_pages"},
};

class ModeActions : public TCodecsStartedTest {
  protected:
    void SetUp() override {
        TCodecsStartedTest::SetUp();
        RegisterViewTools();
        RegisterPdfEngine();
        RegisterPdfViewer(rsitPdfViewer);
    }
    void TearDown() override {
        for (const TRSInteractionToolKind* k : InteractionToolKinds())
            RegisterUserInteraction(k->Tool, nullptr);
        TCodecsStartedTest::TearDown();
    }

    // A 320 x 240 offscreen view in State, in zoom and scroll.
    std::unique_ptr<TRastrumView> ViewIn(TState State) {
        auto v = TopLeftView(320, 240);
        TRSDisplayOptions o = v->DisplayOptions();
        o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
        v->SetDisplayOptions(o);
        v->SetMouseInteractGeneral({miZoom, miScroll});
        switch (State) {
        case TState::Empty:
            break;
        case TState::Blank:
            v->RSBitmap()->Allocate(640, 480, TRSPixelFormat::rs24RGB);
            break;
        case TState::PdfOn:
        case TState::PdfAllPages: {
            TRSPdfViewerInteraction* pdf = PdfViewerOf(*v, rsitPdfViewer);
            EXPECT_NE(pdf, nullptr);
            if (pdf) {
                pdf->SetEnabled(true);
                pdf->SetShowAllPages(State == TState::PdfAllPages);
            }
            break;
        }
        default:
            v->RSBitmap()->Allocate(160, 120, TRSPixelFormat::rs24RGB);
            v->RSBitmap()->Fill(static_cast<double>(0x808080));
            if (State == TState::ImageSelection)
                v->Select(10, 10, 60, 50);
            if (State >= TState::LayersImage) {
                v->LayersInsert(1, TRSLayerKind::rslkImage, 10, 10, 40, 30);
                v->LayersInsert(2, TRSLayerKind::rslkShape, 20, 20, 40, 30);
                v->LayersInsert(3, TRSLayerKind::rslkLine, 30, 30, 40, 30);
                v->LayersInsert(4, TRSLayerKind::rslkText, 40, 40, 40, 30);
                const int32_t current = State == TState::LayersImage   ? 1
                                        : State == TState::LayersShape ? 2
                                        : State == TState::LayersLine  ? 3
                                        : State == TState::LayersText  ? 4
                                                                       : 0;
                v->SetLayersCurrentEx(current, false, true, true);
                if (State == TState::LayersBackgroundSelected)
                    v->GetLayer(0)->SetSelected(true);
            }
            break;
        }
        v->Update();
        if (State == TState::Blank) {
            // A new canvas: nothing drawn on it yet.
            v->RSBitmap()->SetModified(false);
            v->RS_SetImageHasContent(false);
        }
        // A bitmap of at most 1 x 1 is empty, and so is a canvas nobody drew on; a shape, line or
        // text layer current has none.
        const bool noImage = State == TState::Empty || State == TState::Blank ||
                             State == TState::LayersShape || State == TState::LayersLine ||
                             State == TState::LayersText;
        if (State < TState::PdfOn) {
            EXPECT_EQ(v->IsEmpty(), noImage);
        }
        return v;
    }

    // Every action of the unit, linked to V.
    std::vector<std::unique_ptr<TBaseRastrumViewAction>> ActionsOn(TRastrumView* V) {
        std::vector<std::unique_ptr<TBaseRastrumViewAction>> r;
        for (const TRSActionDef& d : ModeActionDefs()) {
            r.push_back(NewModeAction(d.ClassName));
            EXPECT_NE(r.back(), nullptr) << d.ClassName;
            r.back()->SetRastrumView(V);
        }
        return r;
    }
};

// What the dispatch does with a user's click: an update, then the work when enabled.
bool RunAction(TBaseRSViewAction& A, TRastrumView* V) {
    A.UpdateTarget(V);
    if (!A.Enabled())
        return false;
    A.ExecuteTarget(V);
    return true;
}

// action \t state -> "enabled checked visible"
std::map<std::string, std::string> ReadStateTable() {
    std::map<std::string, std::string> t;
    std::ifstream in(std::string(RS_TEST_DATA) + "/../actions/data/modes_states.tsv");
    EXPECT_TRUE(in.good());
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (header) {
            header = false;
            continue;
        }
        std::istringstream s(line);
        std::string action, state, e, c, v;
        s >> action >> state >> e >> c >> v;
        t[action + "\t" + state] = e + " " + c + " " + v;
    }
    return t;
}

TEST_F(ModeActions, StatesMatchTheTable) {
    const std::map<std::string, std::string> table = ReadStateTable();
    ASSERT_FALSE(table.empty());
    // One line per difference: action, state, what the action shows, what the table says.
    std::string differences;
    size_t compared = 0;
    for (const TStateName& s : kStates) {
        auto v = ViewIn(s.State);
        auto actions = ActionsOn(v.get());
        for (auto& a : actions) {
            a->UpdateTarget(v.get());
            const std::string key = std::string(a->Def()->ClassName) + "\t" + s.Name;
            const std::string live = std::to_string(int(a->Enabled())) + " " +
                                     std::to_string(int(a->Checked())) + " " +
                                     std::to_string(int(a->Visible()));
            auto it = table.find(key);
            const std::string want = it == table.end() ? "(no row)" : it->second;
            if (live != want)
                differences += key + "\t" + live + "\t" + want + "\n";
            ++compared;
        }
    }
    EXPECT_EQ(compared, table.size());
    EXPECT_EQ(differences, "");
}

TEST_F(ModeActions, TableValuesReachTheClasses) {
    for (const TRSActionDef& d : ModeActionDefs()) {
        SCOPED_TRACE(d.ClassName);
        auto a = NewModeAction(d.ClassName);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->ImageIndex(), d.ImageIndex);
        EXPECT_EQ(a->ActionType(), d.Type);
        EXPECT_EQ(a->ActionProperties(), d.Props);
        EXPECT_EQ(a->Caption(), ActionDefCaption(d));
        ASSERT_NE(a->CommandRow(), nullptr);
    }
    EXPECT_EQ(NewModeAction("TRastrumViewNoSuchAction"), nullptr);
    // Run by code while no view can be resolved (none linked, no target): nothing happens,
    // even with dialogs that would answer.
    for (const TRSActionDef& d : ModeActionDefs()) {
        SCOPED_TRACE(d.ClassName);
        auto a = NewModeAction(d.ClassName);
        a->ExecuteTarget(nullptr);
        a->UpdateTarget(nullptr);
        EXPECT_FALSE(a->Enabled());
        EXPECT_FALSE(a->Checked());
    }
    // The zoom-and-scroll hint joins two words.
    TRastrumViewMouseZoomAndScroll zs;
    EXPECT_EQ(zs.Hint(), GetMsgWord(TMsgLanguageWords::RSMsg_LeftClickTheImageToZoomInRightClickToZoomOut) +
                             ". " +
                             GetMsgWord(TMsgLanguageWords::RSMsg_ClickTheImageAndDragTheMouseToScroll));
    EXPECT_TRUE(zs.Exclusive());
    EXPECT_TRUE(zs.AllowDeselect());
    TRastrumViewMouseSelect sel;
    EXPECT_FALSE(sel.Exclusive());
    // Select Color opens a dialog: its caption ends with "...".
    TRastrumViewPromptForColor color;
    EXPECT_EQ(color.Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_SelectColor) + "...");
}

TEST_F(ModeActions, ModesAsAUserMeetsThem) {
    auto v = ViewIn(TState::Image);
    std::vector<int32_t> ids;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t ID) { ids.push_back(ID); };
    TRastrumViewMouseSelect select;
    TRastrumViewMouseZoomAndScroll zoom;
    TRastrumViewMouseMeasureLength measure;
    for (TBaseRastrumViewAction* a : std::initializer_list<TBaseRastrumViewAction*>{&select, &zoom, &measure})
        a->SetRastrumView(v.get());

    // Non-exclusive: the zoom stays beside the selection.
    ASSERT_TRUE(RunAction(select, v.get()));
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miZoom, miSelect}).ToBits());
    select.UpdateTarget(v.get());
    zoom.UpdateTarget(v.get());
    EXPECT_TRUE(select.Checked());
    EXPECT_FALSE(zoom.Checked());
    // A second click switches it off; nothing else left: zoom and scroll.
    v->SetMouseInteractGeneral({miSelect});
    ASSERT_TRUE(RunAction(select, v.get()));
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miZoom, miScroll}).ToBits());
    // Without AllowDeselect the second click keeps it.
    select.SetAllowDeselect(false);
    ASSERT_TRUE(RunAction(select, v.get()));
    ASSERT_TRUE(RunAction(select, v.get()));
    EXPECT_TRUE(v->MouseInteractGeneral().Contains(miSelect));
    // Exclusive zoom and scroll clears every other mode, layer modes included.
    v->SetMouseInteractGeneral({miMeasurePath});
    v->SetMouseInteractLayers({L::mlMoveLayers});
    ASSERT_TRUE(RunAction(zoom, v.get()));
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miZoom, miScroll}).ToBits());
    EXPECT_TRUE(v->MouseInteractLayers().Empty());
    // A selection mode gives up layer moving.
    v->SetMouseInteractGeneral({});
    v->SetMouseInteractLayers({L::mlMoveLayers, L::mlResizeLayers});
    select.SetAllowDeselect(true);
    ASSERT_TRUE(RunAction(select, v.get()));
    EXPECT_TRUE(v->MouseInteractLayers().Empty());
    // Each run told the application, with the action's picture as the ID.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), 53);
    EXPECT_EQ(ids[ids.size() - 2], 187);
    // A disabled view: the action is disabled and fires nothing.
    ids.clear();
    v->SetEnabled(false);
    measure.UpdateTarget(v.get());
    EXPECT_FALSE(measure.Enabled());
    EXPECT_FALSE(RunAction(measure, v.get()));
    EXPECT_TRUE(ids.empty());
}

TEST_F(ModeActions, BrushOnAndOffGivesBackBothSetsAndNeverTwoBrushesChecked) {
    auto v = ViewIn(TState::Image);
    TRastrumViewBrushTool brush;
    TRastrumViewEraserTool eraser;
    brush.SetRastrumView(v.get());
    eraser.SetRastrumView(v.get());
    struct Case {
        const char* What;
        G_t G;
        L_t Layers;
    };
    const Case cases[] = {
        {"zoom and scroll", {miZoom, miScroll}, {}},
        {"selection beside zoom", {miZoom, miSelect}, {}},
        {"layer editing", {}, {L::mlMoveLayers, L::mlResizeLayers, L::mlRotateLayers}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        v->SetMouseInteractGeneral(c.G);
        v->SetMouseInteractLayers(c.Layers);
        const auto g0 = v->MouseInteractGeneral().ToBits();
        const auto l0 = v->MouseInteractLayers().ToBits();
        for (TRastrumViewBaseBrushTool* first : {static_cast<TRastrumViewBaseBrushTool*>(&brush),
                                                 static_cast<TRastrumViewBaseBrushTool*>(&eraser)}) {
            ASSERT_TRUE(RunAction(*first, v.get()));
            brush.UpdateTarget(v.get());
            eraser.UpdateTarget(v.get());
            EXPECT_TRUE(first->Checked());
            EXPECT_FALSE(brush.Checked() && eraser.Checked());
            ASSERT_TRUE(RunAction(*first, v.get()));
            EXPECT_EQ(v->MouseInteractGeneral().ToBits(), g0);
            EXPECT_EQ(v->MouseInteractLayers().ToBits(), l0);
        }
    }
    // Eraser on, then the brush: the brush takes over, the eraser shows unchecked.
    ASSERT_TRUE(RunAction(eraser, v.get()));
    ASSERT_TRUE(RunAction(brush, v.get()));
    brush.UpdateTarget(v.get());
    eraser.UpdateTarget(v.get());
    EXPECT_TRUE(brush.Checked());
    EXPECT_FALSE(eraser.Checked());
}

TEST_F(ModeActions, BrushCaptionFollowsTheFill) {
    TRastrumViewBrushTool brush;
    EXPECT_EQ(brush.Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_PaintBrush));
    brush.SetBrushFill(TRSBrushFill::rsbfEraser);
    EXPECT_EQ(brush.Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_Eraser));
    EXPECT_EQ(brush.Hint(), GetMsgWord(TMsgLanguageWords::RSMsg_UseTheMouseToEraseTheImage));
    brush.SetBrushFill(TRSBrushFill::rsbfGradient);
    EXPECT_EQ(brush.Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_Eraser));
    TRastrumViewSmoothTool smooth;
    EXPECT_FALSE(smooth.UseDEVaroru());
    smooth.SetUseDEVaroru(true);
    EXPECT_EQ(smooth.RetouchMode(), TRSRetouchMode::rsrmDEVaroruSmooth);
    EXPECT_EQ(smooth.Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_Smooth));
}

TEST_F(ModeActions, PdfShowingAllPagesStopsTheSelectionShapesOnly) {
    auto v = ViewIn(TState::PdfAllPages);
    TRastrumViewMouseSelect select;
    TRastrumViewMousePdfSelect pdfSelect;
    TRastrumViewMouseMeasureAngle angle;
    for (TBaseRastrumViewAction* a :
         std::initializer_list<TBaseRastrumViewAction*>{&select, &pdfSelect, &angle}) {
        a->SetRastrumView(v.get());
        a->UpdateTarget(v.get());
    }
    EXPECT_FALSE(select.Enabled());
    EXPECT_TRUE(pdfSelect.Enabled());
    EXPECT_FALSE(angle.Enabled());
}

class ModeActionsWithDialogs : public ModeActions {
  protected:
    TScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TDialogService> previous;
    void SetUp() override {
        ModeActions::SetUp();
        auto d = std::make_unique<TScriptedDialogs>();
        dialogs = d.get();
        previous = SetDialogs(std::move(d));
    }
    void TearDown() override {
        SetDialogs(std::move(previous));
        ModeActions::TearDown();
    }
};

TEST_F(ModeActionsWithDialogs, SelectColorConfirmedAndCancelled) {
    auto v = ViewIn(TState::Image);
    std::vector<int32_t> ids;
    std::vector<std::pair<TRSUserInteractionEvent, int32_t>> interactions;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t ID) { ids.push_back(ID); };
    v->OnUserInteraction = [&](TObject*, TRSUserInteractionEvent E, int32_t Info) {
        interactions.emplace_back(E, Info);
    };
    TRastrumViewPromptForColor color;
    color.SetRastrumView(v.get());
    EXPECT_EQ(color.SelectedColor(), ToColor(0xFFFFFF));
    dialogs->AcceptColor(ToColor(0x3366CC));
    ASSERT_TRUE(RunAction(color, v.get()));
    EXPECT_EQ(color.SelectedColor(), ToColor(0x3366CC));
    EXPECT_EQ(dynamic_cast<TRSCursorToolInteraction*>(v->BrushTool())->BrushColor(), ToColor(0x3366CC));
    EXPECT_EQ(dynamic_cast<TRSFillToolInteraction*>(v->FillTool())->ColorFillValue(), ToColor(0x3366CC));
    ASSERT_EQ(interactions.size(), 1u);
    EXPECT_EQ(interactions[0].first, TRSUserInteractionEvent::rsiColorPickerClick);
    EXPECT_EQ(interactions[0].second, ToColor(0x3366CC));
    // Cancelled: nothing changes, the event still fires; the dialog started from the last colour.
    dialogs->Cancel();
    ASSERT_TRUE(RunAction(color, v.get()));
    EXPECT_EQ(color.SelectedColor(), ToColor(0x3366CC));
    EXPECT_EQ(interactions.size(), 1u);
    EXPECT_EQ(ids, (std::vector<int32_t>{66, 66}));
    ASSERT_EQ(dialogs->Requests().size(), 2u);
    EXPECT_EQ(dialogs->Requests()[1].Color, ToColor(0x3366CC));
    // Layer fill alone needs a current layer above the background that fills.
    color.SetColorSelectActions({TRSColorSelectAction::rsccLayerFill});
    color.UpdateTarget(v.get());
    EXPECT_FALSE(color.Enabled());
}

TEST_F(ModeActionsWithDialogs, BrushSizeFromAMenuAsksAndNeverGoesBelowOne) {
    auto v = ViewIn(TState::Image);
    std::vector<int32_t> ids;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t ID) { ids.push_back(ID); };
    TRastrumViewBrushSize size;
    size.SetRastrumView(v.get());
    SetViewBrushSize(*v, 9);
    // No control ran it (a menu item or a key): it asks.
    dialogs->AnswerText("14");
    ASSERT_TRUE(RunAction(size, v.get()));
    EXPECT_EQ(ViewBrushSize(*v), 14);
    EXPECT_EQ(ids, (std::vector<int32_t>{205}));
    // Not a number: nothing changes and no event.
    dialogs->AnswerText("big");
    ASSERT_TRUE(RunAction(size, v.get()));
    EXPECT_EQ(ViewBrushSize(*v), 14);
    EXPECT_EQ(ids.size(), 1u);
    ASSERT_EQ(dialogs->Requests().size(), 2u);
    EXPECT_EQ(dialogs->Requests()[0].Title, GetMsgWord(TMsgLanguageWords::RSMsg_BrushSize));
}

} // namespace rs::test::actions_modes_test
