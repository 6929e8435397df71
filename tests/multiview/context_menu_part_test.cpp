// The thumbnail view's built-in context menu as a part of its own, over a fake view whose
// images lie left of x = 100: which right clicks open which of the six menus (their groups
// and identifiers), what the application's own menu and an empty menu hold back, and the
// base view's handling first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menus.h"
#include "rsmcontextmenu.h"
#include "rssettings_types.h"

namespace rs {
namespace {

// Drives TRSMContextMenu::Popup through a fake host that logs its calls as strings, so one
// comparison checks both which menu was chosen and the order of the steps. A click runs from the
// base handling through the hit test to the groups and the filling, and ends in ShowMenu. The
// flags and Items stand for the view's state and are read during the click, so a test can change
// them between clicks. The part is built on the view, which therefore has to be declared first and
// outlive it.
struct TMenuView final : public IRSMContextMenuHost {
    bool Own = false, Folder = false, Layers = false;
    int32_t Items = 2;
    std::vector<std::string> Log;

    // Answers true so that a false at the end of a refused click has to come from the part.
    void BaseContextPopup(const TPoint&, bool& Handled) override {
        Log.push_back("base");
        Handled = true; // the part decides for itself
    }
    bool OwnMenuGiven() override { return Own; }
    // X = 50 gives image 3 and X = 300 gives -1, no image; Y plays no role.
    int32_t MenuImageAt(const TPoint& P) override { return P.X < 100 ? 3 : -1; }
    bool FolderMenus() override { return Folder; }
    bool LayerMenus() override { return Layers; }
    // The groups differ by OnImage so that FillMenu's log line, "select" or "sort", proves that
    // they were passed on.
    TRastrumMViewButtons MenuGroups(bool IsFolder, bool OnImage) override {
        Log.push_back(std::string(IsFolder ? "folder" : "view") + (OnImage ? " image" : " background"));
        return TRastrumMViewButtons{OnImage ? TRastrumMViewButton::imbSelect
                                            : TRastrumMViewButton::imbSorting};
    }
    std::unique_ptr<TPopupMenu> NewMenu() override { return std::make_unique<TPopupMenu>(nullptr); }
    void FillMenu(TPopupMenu& Menu, const TRastrumMViewButtons& Groups, int32_t Identifier) override {
        Log.push_back("fill " + std::to_string(Identifier) +
                      (Groups.Contains(TRastrumMViewButton::imbSelect) ? " select" : " sort"));
        for (int32_t i = 0; i < Items; ++i)
            Menu.Items().Add("item");
    }
    // Takes no groups, so the layer cases log nothing between "base" and the filling.
    void FillLayerMenu(TPopupMenu& Menu, bool OnImage, int32_t Identifier) override {
        Log.push_back("fill layers " + std::to_string(Identifier) + (OnImage ? " image" : " background"));
        for (int32_t i = 0; i < Items; ++i)
            Menu.Items().Add("item");
    }
    void ShowMenu(TPopupMenu&, const TPoint& P) override { Log.push_back("show at " + std::to_string(P.X)); }
};

using V = std::vector<std::string>;

TEST(MViewContextMenuPart, EachRightClickOpensItsMenu) {
    using enum TRSMPopupMode;
    struct TCase {
        const char* Name;
        TRSMPopupModes Modes;
        bool Folder;
        bool Layers;
        int32_t X;
        V Want;
        bool Handled;
    };
    // With impDefault alone, X = 50 does hit image 3, yet the groups are asked for as background,
    // 12000 is used and the menu still opens at 50. The image's identifier is one above its
    // background's: 12000 and 12001 for a view, 12002 and 12003 for a folder view, 12004 and 12005
    // for a layer list.
    const TCase cases[] = {
        {"on the background",
         {impDefault, impSelection},
         false,
         false,
         300,
         {"base", "view background", "fill 12000 sort", "show at 300"},
         true},
        {"on an image",
         {impDefault, impSelection},
         false,
         false,
         50,
         {"base", "view image", "fill 12001 select", "show at 50"},
         true},
        {"a folder view's background",
         {impDefault, impSelection},
         true,
         false,
         300,
         {"base", "folder background", "fill 12002 sort", "show at 300"},
         true},
        {"a folder view's image",
         {impDefault, impSelection},
         true,
         false,
         50,
         {"base", "folder image", "fill 12003 select", "show at 50"},
         true},
        {"without impSelection an image gets the background's menu",
         {impDefault},
         false,
         false,
         50,
         {"base", "view background", "fill 12000 sort", "show at 50"},
         true},
        {"only impSelection: the background opens nothing",
         {impSelection},
         false,
         false,
         300,
         {"base"},
         false},
        {"only impSelection: an image does",
         {impSelection},
         false,
         false,
         50,
         {"base", "view image", "fill 12001 select", "show at 50"},
         true},
        {"no built-in menus", {}, false, false, 50, {"base"}, false},
        {"a layer list's background",
         {impDefault, impSelection},
         false,
         true,
         300,
         {"base", "fill layers 12004 background", "show at 300"},
         true},
        {"a layer list's entry",
         {impDefault, impSelection},
         false,
         true,
         50,
         {"base", "fill layers 12005 image", "show at 50"},
         true},
    };
    for (const TCase& c : cases) {
        TMenuView view;
        view.Folder = c.Folder;
        view.Layers = c.Layers;
        TRSMContextMenu menu(view);
        menu.Modes = c.Modes;
        // Starts as the opposite of the expected value, so a Popup that leaves the flag alone
        // fails the case.
        bool handled = !c.Handled;
        menu.Popup(TPoint{c.X, 10}, handled);
        EXPECT_EQ(view.Log, c.Want) << c.Name;
        EXPECT_EQ(handled, c.Handled) << c.Name;
    }
}

TEST(MViewContextMenuPart, AnOwnMenuOrAnEmptyOneLeavesTheClickUnhandled) {
    TMenuView view;
    TRSMContextMenu menu(view);
    menu.Modes = TRSMPopupModes{TRSMPopupMode::impDefault};
    view.Own = true;
    bool handled = true;
    menu.Popup(TPoint{300, 10}, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(view.Log, (V{"base"})) << "the application's own menu: no built-in one is made";
    EXPECT_EQ(menu.Menu(), nullptr);

    // With Items at 0 the menu is still made and filled, so the log runs as far as the fill and
    // lacks the "show at" line.
    view.Own = false;
    view.Items = 0;
    view.Log.clear();
    menu.Popup(TPoint{300, 10}, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(view.Log, (V{"base", "view background", "fill 12000 sort"})) << "an empty menu is not shown";

    // Each click makes its menu anew.
    view.Items = 2;
    menu.Popup(TPoint{300, 10}, handled);
    ASSERT_NE(menu.Menu(), nullptr);
    EXPECT_EQ(menu.Menu()->Items().Count(), 2);
    // The count would be 4 here if the second click filled the first click's menu again.
    menu.Popup(TPoint{300, 10}, handled);
    EXPECT_EQ(menu.Menu()->Items().Count(), 2);
}

} // namespace
} // namespace rs
