// The image view's automatic context menu made from the command registry: the items are the
// rows of the mode the click falls in that can run on the view (the layer rows only on the
// selected layer), captions are the rows' message words, a row registered here appears, runs
// on the view when chosen and goes when it cannot run or is unregistered.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "menus.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rscommands.h"
#include "rslayercommands.h"
#include "rslayerpropcommands.h"
#include "rsmsgwords.h"
#include "rsviewcontextmenu.h"

namespace rs::test::view_context_menu_test {

using W = TMsgLanguageWords;

class ViewContextMenu : public TCodecsStartedTest {
  protected:
    void SetUp() override {
        TCodecsStartedTest::SetUp();
        RegisterLayerCommands();
        RegisterLayerPropertyCommands();
    }
    void TearDown() override {
        Commands().Unregister("test.Hello");
        SetViewPopupMenuFiller(nullptr);
    }
    // A shown 200 x 160 view at zoom 100 over a 1000 x 800 image, a shape layer at (100, 40)
    // of 60 x 50 made current, the automatic menus of layer selection and viewing on.
    std::unique_ptr<TRastrumView> Shown() {
        auto v = TopLeftView(200, 160);
        v->RSBitmap()->Allocate(1000, 800, TRSPixelFormat::rs24RGB);
        v->Show();
        v->Update();
        const int32_t idx = v->LayersAddKind(TRSLayerKind::rslkShape, 100, 40, 60, 50);
        v->SetLayersCurrent(idx);
        v->SetPopupMenus(TRSViewModes{TRSViewMode::rsvLayerSelection, TRSViewMode::rsvViewing});
        ProcessGuiEvents(30);
        return v;
    }
    // The captions of the automatic menu shown by a right click at P (separators left out).
    static std::vector<std::string> MenuAt(TRastrumView& V, TPoint P) {
        V.SendContextPopup(P);
        std::vector<std::string> r;
        TPopupMenu* m = V.AutoPopupMenu();
        if (m == nullptr)
            return r;
        for (int32_t i = 0; i < m->Items().Count(); ++i)
            if (!m->Items().Items(i)->IsLine())
                r.push_back(m->Items().Items(i)->Caption());
        m->CloseMenu();
        return r;
    }
    static std::vector<std::string> CaptionsOf(const std::vector<const TRSCommand*>& Rows) {
        std::vector<std::string> r;
        for (const TRSCommand* row : Rows)
            r.push_back(row->CaptionText());
        return r;
    }
    static bool Has(const std::vector<std::string>& Items, W Word) {
        return std::find(Items.begin(), Items.end(), GetMsgWord(Word)) != Items.end();
    }
};

TEST_F(ViewContextMenu, ItemsAreTheRowsOfTheModeUnderTheClick) {
    auto v = Shown();
    // Off the layer: the viewing rows, no layer row.
    const std::vector<std::string> viewing = MenuAt(*v, TPoint{20, 20});
    EXPECT_EQ(viewing, CaptionsOf(TRSViewContextMenu::Rows(TRSViewMode::rsvViewing, v.get())));
    EXPECT_TRUE(Has(viewing, W::RSMsg_ZoomIn));
    EXPECT_FALSE(Has(viewing, W::RSMsg_RemoveLayer));
    EXPECT_FALSE(Has(viewing, W::RSMsg_SetLayerProperties));
    // On the selected layer: its property rows, then the layer rows.
    const std::vector<std::string> layer = MenuAt(*v, TPoint{120, 60});
    EXPECT_EQ(layer, CaptionsOf(TRSViewContextMenu::Rows(TRSViewMode::rsvLayerSelection, v.get())));
    EXPECT_TRUE(Has(layer, W::RSMsg_RemoveLayer));
    EXPECT_TRUE(Has(layer, W::RSMsg_SetLayerProperties));
    EXPECT_FALSE(Has(layer, W::RSMsg_ZoomIn));
}

TEST_F(ViewContextMenu, RowsThatCannotRunAreLeftOut) {
    auto v = TopLeftView(200, 160);
    v->RSBitmap()->Allocate(1000, 800, TRSPixelFormat::rs24RGB);
    v->Show();
    v->Update();
    v->SetPopupMenus(TRSViewModes{TRSViewMode::rsvViewing});
    ProcessGuiEvents(30);
    // Nothing to deselect, then a selection to deselect.
    EXPECT_FALSE(Has(MenuAt(*v, TPoint{20, 20}), W::RSMsg_Deselect));
    v->Select(10, 10, 50, 50);
    ASSERT_TRUE(v->Selected());
    EXPECT_TRUE(Has(MenuAt(*v, TPoint{20, 20}), W::RSMsg_Deselect));
}

TEST_F(ViewContextMenu, RowRegisteredLaterAppearsAndRunsOnTheView) {
    auto v = Shown();
    TObject* ranOn = nullptr;
    bool enabled = true;
    TRSCommand row;
    row.Name = "test.Hello";
    row.Caption = "Hello";
    row.Category = "view";
    row.Enabled = [&](const TRSCommandContext&) { return enabled; };
    row.Execute = [&](TRSCommandContext& C) {
        ranOn = C.Target;
        return true;
    };
    Commands().Register(row);

    v->SendContextPopup(TPoint{20, 20});
    TPopupMenu* m = v->AutoPopupMenu();
    ASSERT_NE(m, nullptr);
    TMenuItem* hello = nullptr;
    for (int32_t i = 0; i < m->Items().Count(); ++i)
        if (m->Items().Items(i)->Caption() == "Hello")
            hello = m->Items().Items(i);
    ASSERT_NE(hello, nullptr);
    hello->Click();
    EXPECT_EQ(ranOn, v.get());
    m->CloseMenu();

    enabled = false;
    std::vector<std::string> items = MenuAt(*v, TPoint{20, 20});
    EXPECT_EQ(std::count(items.begin(), items.end(), "Hello"), 0);
    enabled = true;
    Commands().Unregister("test.Hello");
    items = MenuAt(*v, TPoint{20, 20});
    EXPECT_EQ(std::count(items.begin(), items.end(), "Hello"), 0);
}

TEST_F(ViewContextMenu, InstalledFillerTakesThePlaceOfTheRows) {
    auto v = Shown();
    TRSViewMode filledFor = TRSViewMode::rsvPdfEditing;
    SetViewPopupMenuFiller([&](TPopupMenu& Popup, TRastrumView&, TRSViewMode Mode, int32_t) {
        filledFor = Mode;
        Popup.Items().Add("Filled");
    });
    EXPECT_EQ(MenuAt(*v, TPoint{120, 60}), (std::vector<std::string>{"Filled"}));
    EXPECT_EQ(filledFor, TRSViewMode::rsvLayerSelection);
}

} // namespace rs::test::view_context_menu_test
