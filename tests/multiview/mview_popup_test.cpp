// The thumbnail view's built-in context menus: which right clicks build which menu (the
// settings' item groups for empty space or an image, the menu identifier), that the view's
// own pop-up menu wins, and that the built-in commands act on the view: select all and
// none, styles, text columns, sorting, rotating and flipping the selection, deleting and
// renaming; and the pictures of menu items (the settings' menu picture list, icons in the
// shown menu).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "graphics.h"
#include "imglist.h"
#include "menus.h"
#include "mview_test_util.h"
#include "qt_input.h"
#include "rsmview.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs::test::mview_popup_test {

class MViewPopup : public CodecsStarted {
  protected:
    void TearDown() override {
        SetMViewPopupMenuFiller(nullptr);
        CodecsStarted::TearDown();
    }
    // Four images of distinct sizes (widest last) in a 4-column grid, each cell 108 wide.
    std::unique_ptr<TRastrumMView> Sample() {
        auto v = OffscreenMView(4 * 108 + 10, 330);
        v->SetEnableMultiSelect(true);
        const int32_t widths[] = {60, 20, 40, 80};
        for (int32_t i = 0; i < 4; ++i) {
            TRSBitmap b(widths[i], 30, TRSPixelFormat::rs24RGB);
            b.Fill(static_cast<double>(0x102030 * (i + 1)));
            b.SetPixels(0, 0, TRGB{.b = 0, .g = 0, .r = 255}); // marks the top-left corner
            v->AppendImage(&b);
            v->SetImageFileName(i, "img" + std::to_string(i) + ".png");
        }
        v->Deselect();
        return v;
    }
    // A client point inside image idx's cell, and one beneath every cell.
    static TPoint OnImage(TRastrumMView& V, int32_t idx) {
        for (int32_t y = 2; y < V.ClientHeight(); y += 4)
            for (int32_t x = 2; x < V.ClientWidth(); x += 4)
                if (V.ImageAtPos(x, y, true) == idx)
                    return TPoint{x, y};
        ADD_FAILURE() << "no point on image " << idx;
        return TPoint{};
    }
    static TPoint Empty(TRastrumMView& V) {
        const TPoint p{5, V.ClientHeight() - 3};
        EXPECT_LT(V.ImageAtPos(p.X, p.Y, true), 0);
        return p;
    }
    static std::vector<std::string> Captions(const TMenuItem& Items) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Items.Count(); ++i)
            out.push_back(Items.Items(i)->Caption());
        return out;
    }
    static TMenuItem* Find(TMenuItem& Items, const std::string& Caption) {
        for (int32_t i = 0; i < Items.Count(); ++i) {
            TMenuItem* it = Items.Items(i);
            if (it->Caption() == Caption)
                return it;
            if (TMenuItem* inner = Find(*it, Caption))
                return inner;
        }
        return nullptr;
    }
    // Opens the menu at P and clicks the item Caption; false when it is not there.
    static bool Choose(TRastrumMView& V, const TPoint& P, const std::string& Caption) {
        V.SendContextPopup(P);
        TPopupMenu* m = V.AutoPopupMenu();
        if (!m)
            return false;
        m->CloseMenu();
        TMenuItem* it = Find(m->Items(), Caption);
        if (!it || !it->Enabled())
            return false;
        it->Click();
        return true;
    }
};

TEST_F(MViewPopup, WhichClickBuildsWhichMenu) {
    using enum TRSMPopupMode;
    struct Case {
        const char* Name;
        TRSMPopupModes Modes;
        bool AtImage;
        int32_t Identifier; // 0: no built-in menu
        bool Selection;     // the selection's groups, else the default ones
    };
    const Case cases[] = {
        {"none by default", {}, true, 0, false},
        {"selection menus, empty space", {impSelection}, false, 0, false},
        {"selection menus, on an image", {impSelection}, true, 12001, true},
        {"default menus, empty space", {impDefault}, false, 12000, false},
        {"default menus, on an image", {impDefault}, true, 12000, false},
        {"both, empty space", {impDefault, impSelection}, false, 12000, false},
        {"both, on an image", {impDefault, impSelection}, true, 12001, true},
    };
    const TRSRastrumGlobalSettings& s = *GetGlobalSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = Sample();
        v->SetPopupMenus(c.Modes);
        TRastrumMViewButtons seen;
        int32_t seenId = 0, calls = 0;
        SetMViewPopupMenuFiller([&](TPopupMenu& Menu, TRSCustomMView& View, const TRastrumMViewButtons& Items,
                                    int32_t Identifier) {
            EXPECT_EQ(&View, v.get());
            EXPECT_EQ(Menu.Items().Count(), 0);
            seen = Items;
            seenId = Identifier;
            ++calls;
            Menu.Items().Add("x");
        });
        // An application handler that claims the click does not keep the built-in menu away.
        v->OnContextPopup = [](TObject*, TPoint, bool& Handled) { Handled = true; };
        v->SendContextPopup(c.AtImage ? OnImage(*v, 2) : Empty(*v));
        EXPECT_EQ(calls, c.Identifier ? 1 : 0);
        EXPECT_EQ(seenId, c.Identifier);
        if (c.Identifier) {
            EXPECT_EQ(seen, c.Selection ? s.MViewSelectionPopupMenu() : s.MViewDefaultPopupMenu());
            ASSERT_NE(v->AutoPopupMenu(), nullptr);
            EXPECT_EQ(v->AutoPopupMenu()->PopupCount(), 1);
            v->AutoPopupMenu()->CloseMenu();
        }
    }
    // The view's own pop-up menu wins; a filler that adds nothing shows nothing.
    auto v = Sample();
    v->SetPopupMenus({impDefault, impSelection});
    TPopupMenu own;
    own.Items().Add("Mine");
    v->SetPopupMenu(&own);
    v->SendContextPopup(OnImage(*v, 0));
    EXPECT_EQ(v->AutoPopupMenu(), nullptr);
    EXPECT_EQ(own.PopupCount(), 1);
    own.CloseMenu();
    v->SetPopupMenu(nullptr);
    SetMViewPopupMenuFiller([](TPopupMenu&, TRSCustomMView&, const TRastrumMViewButtons&, int32_t) {});
    v->SendContextPopup(OnImage(*v, 0));
    ASSERT_NE(v->AutoPopupMenu(), nullptr);
    EXPECT_EQ(v->AutoPopupMenu()->PopupCount(), 0);
}

TEST_F(MViewPopup, BuiltInMenusHoldTheGroupsPartedByLines) {
    auto v = Sample();
    TPopupMenu m;
    using enum TRastrumMViewButton;
    FillMViewPopupMenu(m, *v, TRastrumMViewButtons{imbSelect, imbSorting, imbImageRotate}, 12001);
    EXPECT_EQ(Captions(m.Items()), (std::vector<std::string>{"Select All", "Select None", "-", "Sort By", "-",
                                                             "Rotate Left", "Rotate Right"}));
    for (int32_t i = 0; i < m.Items().Count(); ++i)
        EXPECT_EQ(m.Items().Items(i)->Tag(), 12001);
    // Nothing selected: the commands on the selection are greyed.
    EXPECT_FALSE(Find(m.Items(), "Rotate Left")->Enabled());
    EXPECT_FALSE(Find(m.Items(), "Select None")->Enabled());
    // The folder groups have nothing to do in a plain view.
    FillMViewPopupMenu(m, *v, TRastrumMViewButtons{imbFolderRefresh, imbFolderOpen, imbFileClipboard}, 12000);
    EXPECT_EQ(m.Items().Count(), 0);
    // A single-selection view offers no Select All.
    v->SetEnableMultiSelect(false);
    FillMViewPopupMenu(m, *v, TRastrumMViewButtons{imbSelect}, 12001);
    EXPECT_FALSE(Find(m.Items(), "Select All")->Enabled());
}

TEST_F(MViewPopup, BuiltInCommandsActOnTheView) {
    using enum TRSMPopupMode;
    auto v = Sample();
    v->SetPopupMenus({impDefault, impSelection});
    struct TSets {
        TRastrumMViewButtons Default, Selection;
        ~TSets() {
            GetGlobalSettings()->SetMViewDefaultPopupMenu(Default);
            GetGlobalSettings()->SetMViewSelectionPopupMenu(Selection);
        }
    } back{GetGlobalSettings()->MViewDefaultPopupMenu(), GetGlobalSettings()->MViewSelectionPopupMenu()};
    using enum TRastrumMViewButton;
    GetGlobalSettings()->SetMViewSelectionPopupMenu(
        TRastrumMViewButtons{imbSelect, imbImageRotate, imbImageFlip, imbFileEdit});

    // Select All from an image's menu, then None.
    ASSERT_TRUE(Choose(*v, OnImage(*v, 1), "Select All"));
    EXPECT_EQ(v->MultiSelectedImagesCount(), 4);
    ASSERT_TRUE(Choose(*v, OnImage(*v, 1), "Select None"));
    EXPECT_EQ(v->MultiSelectedImagesCount(), 0);

    // Turning and mirroring touch the selected images only.
    v->SetMultiSelecting(true);
    v->SetSelectedImage(1);
    v->SetSelectedImage(2);
    v->SetMultiSelecting(false);
    ASSERT_EQ(v->MultiSelectedImagesCount(), 2);
    ASSERT_TRUE(Choose(*v, OnImage(*v, 1), "Rotate Left"));
    const int32_t widths[] = {60, 30, 30, 80}, heights[] = {30, 20, 40, 30};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v->GetImageWidth(i), widths[i]);
        EXPECT_EQ(v->GetImageHeight(i), heights[i]);
    }
    // Rotated to the left, the marked top-left corner is now the bottom-left one.
    TRSBitmap b;
    v->CopyToRSBitmap(2, &b, true);
    EXPECT_EQ(b.GetPixels(0, b.Height() - 1).r, 255);
    ASSERT_TRUE(Choose(*v, OnImage(*v, 2), "Flip Vertical"));
    v->CopyToRSBitmap(2, &b, true);
    EXPECT_EQ(b.GetPixels(0, 0).r, 255);
    v->CopyToRSBitmap(0, &b, true);
    EXPECT_EQ(b.GetPixels(0, 0).r, 255); // not selected: as it was

    // Delete removes the selected entries; Rename opens the in-place editor.
    ASSERT_TRUE(Choose(*v, OnImage(*v, 1), "Delete"));
    ASSERT_EQ(v->ImageCount(), 2);
    EXPECT_EQ(v->GetImageFileName(1), "img3.png");
    v->SetSelectedImage(0);
    v->SetStyleEx(TRSMStyle::rsmsFlat, TRSRastrumMViewDefaultText::rsdtNone,
                  TRSRastrumMViewDefaultText::rsdtNone, TRSRastrumMViewDefaultText::rsdtFilename);
    {
        TBitmap out(v->ClientWidth(), v->ClientHeight()); // lays out the texts' rectangles
        v->PaintTo(out);
    }
    ASSERT_TRUE(Choose(*v, OnImage(*v, 0), "Rename"));
    EXPECT_NE(v->TextEditor(), nullptr);
    v->HideTextEditor(false);

    // Styles, columns and sorting from the default menu on empty space.
    ASSERT_TRUE(Choose(*v, Empty(*v), "Details"));
    EXPECT_EQ(v->Style(), TRSMStyle::rsmsColumns);
    v->SendContextPopup(Empty(*v));
    ASSERT_NE(v->AutoPopupMenu(), nullptr);
    v->AutoPopupMenu()->CloseMenu();
    EXPECT_TRUE(Find(v->AutoPopupMenu()->Items(), "Details")->Checked());
    EXPECT_FALSE(Find(v->AutoPopupMenu()->Items(), "Thumbnails")->Checked());
    const std::string sizeCaption =
        TRSCustomMView::DefaultTextCaption(TRSRastrumMViewDefaultText::rsdtFileSize);
    ASSERT_FALSE(v->TextColumns().Contains(TRSRastrumMViewDefaultText::rsdtFileSize));
    ASSERT_TRUE(Choose(*v, Empty(*v), sizeCaption));
    EXPECT_TRUE(v->TextColumns().Contains(TRSRastrumMViewDefaultText::rsdtFileSize));
    v->SetImageFileName(0, "b10.png");
    v->SetImageFileName(1, "b9.png");
    ASSERT_TRUE(Choose(*v, Empty(*v), "Name"));
    EXPECT_EQ(v->GetImageFileName(0), "b9.png"); // natural order
}

} // namespace rs::test::mview_popup_test

namespace rs::test::mview_popup_test {

namespace {

// A 4 x 3 picture of one colour with its top-left pixel marked, so a picture shown turned,
// mirrored or scaled differs.
std::unique_ptr<TBitmap> Picture(uint8_t R, uint8_t G, uint8_t B) {
    auto b = std::make_unique<TBitmap>(4, 3, TPixelFormat::pf24bit);
    for (int32_t y = 0; y < 3; ++y) {
        uint8_t* row = b->ScanLine(y);
        for (int32_t x = 0; x < 4; ++x) {
            const bool mark = x == 0 && y == 0;
            row[3 * x] = mark ? 0 : B;
            row[3 * x + 1] = mark ? 0 : G;
            row[3 * x + 2] = mark ? 255 : R;
        }
    }
    return b;
}

// Picture Index of the list as 0xAARRGGBB values, rows from the top.
std::vector<uint32_t> ListPixels(const TCustomImageList& List, int32_t Index) {
    TBitmap b;
    EXPECT_TRUE(List.GetBitmap(Index, b));
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            uint32_t v = 0;
            std::memcpy(&v, b.ScanLine(y) + 4 * x, 4); // B, G, R, A
            out.push_back(v);
        }
    return out;
}

// Restores the settings' menu picture hue.
struct THueBack {
    int32_t Hue = GetGlobalSettings()->PopupMenuImageHue();
    ~THueBack() { GetGlobalSettings()->SetPopupMenuImageHue(Hue); }
};

} // namespace

TEST_F(MViewPopup, ItemPicturesShowAsIconsOfTheShownMenu) {
    TImageList list;
    list.SetSize(4, 3);
    list.Add(*Picture(200, 40, 10));
    list.Add(*Picture(0, 150, 250));
    TPopupMenu m;
    m.SetImages(&list);
    struct Item {
        const char* Caption;
        int32_t Index;
        bool Icon;
    };
    const Item items[] = {
        {"First", 0, true}, {"Second", 1, true}, {"None", -1, false}, {"Outside", 7, false}};
    for (const Item& it : items)
        m.Items().Add(it.Caption)->SetImageIndex(it.Index);
    m.Popup(20, 30);
    const std::vector<TQtMenuEntry> shown = QtShownMenuEntries(list.Width(), list.Height());
    m.CloseMenu();
    ASSERT_EQ(shown.size(), std::size(items));
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(items[i].Caption);
        EXPECT_EQ(shown[i].Text, items[i].Caption);
        EXPECT_EQ(shown[i].HasIcon, items[i].Icon);
        if (items[i].Icon) {
            EXPECT_EQ(shown[i].Pixels, ListPixels(list, items[i].Index));
        }
    }
}

TEST_F(MViewPopup, MenuLetsGoOfItsPicturesWhenTheListGoes) {
    TPopupMenu m;
    m.Items().Add("A")->SetImageIndex(0);
    {
        TImageList list;
        list.Add(*Picture(1, 2, 3));
        m.SetImages(&list);
        EXPECT_EQ(m.Images(), &list);
    }
    EXPECT_EQ(m.Images(), nullptr);
    m.Popup(5, 5); // no list: shown without pictures
    const std::vector<TQtMenuEntry> shown = QtShownMenuEntries(16, 16);
    m.CloseMenu();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].HasIcon);
}

TEST_F(MViewPopup, SettingsMakeTheMenuPictureListOncePerHue) {
    THueBack back;
    TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    g.SetPopupMenuImageHue(0);
    TImageList* first = g.PopupMenuImageList();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g.PopupMenuImageList(), first); // same hue: the same list
    EXPECT_EQ(first->Width(), 22);
    EXPECT_EQ(first->Height(), 22);
    EXPECT_EQ(first->Tag(), 0);
    g.SetPopupMenuImageHue(-900);
    EXPECT_EQ(g.PopupMenuImageList(), nullptr);
    g.SetPopupMenuImageHue(40);
    TImageList* turned = g.PopupMenuImageList();
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->Tag(), 40);
    EXPECT_EQ(g.PopupMenuImageList(), turned);
}

TEST_F(MViewPopup, ViewMenuTakesTheSettingsPictureList) {
    using enum TRSMPopupMode;
    THueBack back;
    TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    g.SetPopupMenuImageHue(0);
    auto v = Sample();
    v->SetPopupMenus({impDefault, impSelection});
    v->SendContextPopup(OnImage(*v, 0));
    TPopupMenu* m = v->AutoPopupMenu();
    ASSERT_NE(m, nullptr);
    m->CloseMenu();
    ASSERT_NE(g.PopupMenuImageList(), nullptr);
    EXPECT_EQ(m->Images(), g.PopupMenuImageList());
    // The built-in commands have no pictures yet.
    for (int32_t i = 0; i < m->Items().Count(); ++i)
        EXPECT_EQ(m->Items().Items(i)->ImageIndex(), -1) << m->Items().Items(i)->Caption();

    // A picture the program adds shows on the item that names it.
    g.PopupMenuImageList()->Add(*Picture(10, 220, 30));
    TMenuItem* first = m->Items().Items(0);
    first->SetImageIndex(0);
    m->Popup(40, 40);
    std::vector<TQtMenuEntry> shown = QtShownMenuEntries(22, 22);
    m->CloseMenu();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown[0].HasIcon);
    EXPECT_EQ(shown[0].Pixels, ListPixels(*g.PopupMenuImageList(), 0));

    // A new hue replaces the list while the menu exists: the menu lets go of the old one and
    // still shows, without pictures.
    g.SetPopupMenuImageHue(60);
    TImageList* replaced = g.PopupMenuImageList();
    EXPECT_EQ(m->Images(), nullptr);
    m->Popup(40, 40);
    shown = QtShownMenuEntries(22, 22);
    m->CloseMenu();
    ASSERT_FALSE(shown.empty());
    EXPECT_FALSE(shown[0].HasIcon);
    // The next menu takes the new list.
    v->SendContextPopup(OnImage(*v, 0));
    ASSERT_NE(v->AutoPopupMenu(), nullptr);
    v->AutoPopupMenu()->CloseMenu();
    EXPECT_EQ(v->AutoPopupMenu()->Images(), replaced);
    g.SetPopupMenuImageHue(-900);
    EXPECT_EQ(g.PopupMenuImageList(), nullptr);
    EXPECT_EQ(v->AutoPopupMenu()->Images(), nullptr);
}

} // namespace rs::test::mview_popup_test
