// The thumbnail and folder views' context menus made of command rows: each group's items
// are the rows of its category with their captions, enabled and checked as the rows say for
// the view; a row registered in a group's category is in the next menu and runs from it;
// the captions are message words; a row runs only on the view class it is for.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "dialogs.h"
#include "menus.h"
#include "mview_test_util.h"
#include "rscommands.h"
#include "rsmsgwords.h"
#include "rsmviewcommands.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxfoldermview.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"

namespace rs::test::mview_commands_test {

namespace fs = std::filesystem;
using enum TRastrumMViewButton;

constexpr TRastrumMViewButton kAllGroups[] = {
    imbSelect,
    imbViewStyle,
    imbViewColumns,
    imbViewOther,
    imbSorting,
    imbFolderRefresh,
    imbFolderOpen,
    imbFolderEdit,
    imbFolderProperties,
    imbImagePrint,
    imbImageRotate,
    imbImageFlip,
    imbImageEditDialogPreview,
    imbImageImageColorPreview,
    imbFileExecute,
    imbFileClipboard,
    imbFileEdit,
    imbFileProperties,
};

// What a menu item shows.
struct TShown {
    std::string Caption;
    bool Enabled = false, Checked = false;
    bool operator==(const TShown&) const = default;
};
void PrintTo(const TShown& S, std::ostream* Out) {
    *Out << '"' << S.Caption << '"' << (S.Enabled ? "" : " greyed") << (S.Checked ? " checked" : "");
}

// The items of one menu level as shown.
std::vector<TShown> Shown(const TMenuItem& Items) {
    std::vector<TShown> out;
    for (int32_t i = 0; i < Items.Count(); ++i) {
        const TMenuItem* it = Items.Items(i);
        out.push_back({it->Caption(), it->Enabled(), it->Checked()});
    }
    return out;
}

// What the rows of Category show for Target.
std::vector<TShown> RowsShown(const std::string& Category, TObject* Target) {
    std::vector<TShown> out;
    for (const TRSCommand* row : Commands().InCategory(Category))
        out.push_back({row->CaptionText(), CommandEnabled(*row, {Target}), CommandChecked(*row, {Target})});
    return out;
}

TMenuItem* FindItem(TMenuItem& Items, const std::string& Caption) {
    for (int32_t i = 0; i < Items.Count(); ++i) {
        TMenuItem* it = Items.Items(i);
        if (it->Caption() == Caption)
            return it;
        if (TMenuItem* inner = FindItem(*it, Caption))
            return inner;
    }
    return nullptr;
}

class MViewCommandRows : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterMViewCommands();
    }
    void TearDown() override {
        for (const char* name : kTestRows)
            Commands().Unregister(name);
        SetMViewPopupMenuFiller(nullptr);
        CodecsStarted::TearDown();
    }
    static constexpr const char* kTestRows[] = {"test.Mark", "test.FolderOnly"};

    // Three images, the second selected, in the details style with the file-size column.
    static std::unique_ptr<TRastrumMView> Sample() {
        auto v = OffscreenMView(4 * 108 + 10, 330);
        v->SetEnableMultiSelect(true);
        for (int32_t i = 0; i < 3; ++i) {
            TRSBitmap b(10 + i, 10, TRSPixelFormat::rs24RGB);
            v->AppendImage(&b);
            v->SetImageFileName(i, "img" + std::to_string(i) + ".png");
        }
        v->SetStyle(TRSMStyle::rsmsColumns);
        v->SetTextColumns(TRSCustomMView::TRSRastrumMViewCols{TRSRastrumMViewDefaultText::rsdtFileSize});
        v->Deselect();
        v->SetSelectedImage(1);
        return v;
    }
    // A folder view of a folder holding a picture and a folder, the picture selected.
    std::unique_ptr<TRastrumFolderMView> SampleFolder() {
        fs::create_directories(fDir.Path() + "/sub");
        TBitmap b(3, 2, TPixelFormat::pf24bit);
        WriteTBitmapPPM(b, fDir.Path() + "/one.ppm");
        auto v = TRastrumFolderMView::Create();
        v->SetPaintWhenOffScreen(true);
        v->SetBounds(0, 0, 600, 400);
        v->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
        v->SetEnableMultiSelect(true);
        v->SetFolder(fDir.Path() + "/sub");
        v->SetFolder(fDir.Path());
        EXPECT_GE(v->ImageCount(), 1);
        v->SetSelectedImage(v->IndexOfFile(fDir.Path() + "/one.ppm"));
        EXPECT_GE(v->SelectedImage(), 0);
        return v;
    }
    // What the menu of one group shows for View, items of a sub-menu flattened after its
    // caption.
    static std::vector<TShown> GroupMenu(TRSCustomMView& View, TRastrumMViewButton Group) {
        TPopupMenu m;
        FillMViewPopupMenu(m, View, TRastrumMViewButtons{Group}, 12000);
        std::vector<TShown> out;
        for (int32_t i = 0; i < m.Items().Count(); ++i) {
            TMenuItem* it = m.Items().Items(i);
            out.push_back({it->Caption(), it->Enabled(), it->Checked()});
            for (const TShown& s : Shown(*it))
                out.push_back(s);
        }
        return out;
    }
    // What the rows of Owner's group show for View, with the sub-menu captions of the
    // columns and the sort keys (and a line before the sort direction).
    static std::vector<TShown> GroupRows(TRSCustomMView& View, std::string_view Owner,
                                         TRastrumMViewButton Group) {
        std::vector<TShown> rows = RowsShown(MViewPopupCategory(Owner, Group), &View);
        if (rows.empty())
            return rows;
        if (Group == imbViewColumns)
            rows.insert(rows.begin(), TShown{GetMsgWord(TMsgLanguageWords::RSMSG_COLUMNS), true, false});
        if (Group == imbSorting) {
            rows.insert(rows.begin(), TShown{GetMsgWord(TMsgLanguageWords::RSMsg_SortBy), true, false});
            const std::vector<TShown> direction = RowsShown(std::string(Owner) + ".SortDirection", &View);
            if (!direction.empty()) {
                rows.push_back({"-", true, false});
                rows.insert(rows.end(), direction.begin(), direction.end());
            }
        }
        return rows;
    }
    TempDir fDir;
};

TEST_F(MViewCommandRows, EachGroupOfTheThumbnailViewIsItsRows) {
    auto v = Sample();
    int32_t greyed = 0, checked = 0;
    // With an image selected and with none: the items follow the rows as the view changes.
    for (bool selected : {true, false}) {
        if (!selected)
            v->Deselect();
        for (TRastrumMViewButton g : kAllGroups) {
            SCOPED_TRACE(MViewPopupCategory(kMViewCommandOwner, g) + (selected ? ", selected" : ""));
            const std::vector<TShown> menu = GroupMenu(*v, g);
            EXPECT_EQ(menu, GroupRows(*v, kMViewCommandOwner, g));
            for (const TShown& s : menu) {
                greyed += !s.Enabled;
                checked += s.Checked;
            }
        }
    }
    // Both states were seen: greyed commands and checked ones.
    EXPECT_GT(greyed, 0);
    EXPECT_GT(checked, 0);
    // The folder groups have no rows of the thumbnail view.
    for (TRastrumMViewButton g : {imbFolderRefresh, imbFolderOpen, imbFolderEdit, imbFileClipboard})
        EXPECT_TRUE(GroupMenu(*v, g).empty());
}

TEST_F(MViewCommandRows, EachGroupOfTheFolderViewIsItsRowsElseTheThumbnailViews) {
    auto v = SampleFolder();
    for (TRastrumMViewButton g : kAllGroups) {
        SCOPED_TRACE(MViewPopupCategory(kFolderMViewCommandOwner, g));
        std::vector<TShown> expected = GroupRows(*v, kFolderMViewCommandOwner, g);
        if (expected.empty())
            expected = GroupRows(*v, kMViewCommandOwner, g);
        EXPECT_EQ(GroupMenu(*v, g), expected);
    }
    // The folder's own sort keys: a choice with the current key checked, and Descending.
    const std::vector<TShown> sorting = GroupMenu(*v, imbSorting);
    ASSERT_FALSE(sorting.empty());
    EXPECT_EQ(sorting[0].Caption, "Sort By");
    EXPECT_TRUE(sorting[1].Checked) << "sorted by name";
    EXPECT_EQ(sorting.back().Caption, "Descending");
    // Run from the menu: Descending turns the order round and is checked next time.
    TPopupMenu m;
    FillMViewPopupMenu(m, *v, TRastrumMViewButtons{imbSorting}, 12002);
    FindItem(m.Items(), "Descending")->Click();
    EXPECT_FALSE(v->SortAscending());
    EXPECT_TRUE(GroupMenu(*v, imbSorting).back().Checked);
}

// A command added by registering a row: in the view's context menu from the next right
// click, enabled as its row says, run by a click; replaced in place; gone when unregistered.
TEST_F(MViewCommandRows, ARegisteredRowIsInTheViewsMenu) {
    auto v = Sample();
    v->SetPopupMenus({TRSMPopupMode::impDefault});
    struct TSets {
        TRastrumMViewButtons Default = GetGlobalSettings()->MViewDefaultPopupMenu();
        ~TSets() { GetGlobalSettings()->SetMViewDefaultPopupMenu(Default); }
    } back;
    GetGlobalSettings()->SetMViewDefaultPopupMenu(TRastrumMViewButtons{imbSelect, imbImageRotate});

    std::vector<TRSCustomMView*> ran;
    bool allowed = true;
    TRSCommand row;
    row.Name = "test.Mark";
    row.CaptionWord = TMsgLanguageWords::RSMsg_Photo;
    row.Category = MViewPopupCategory(kMViewCommandOwner, imbSelect);
    row.Enabled = [&](const TRSCommandContext& C) {
        return allowed && dynamic_cast<TRSCustomMView*>(C.Target) != nullptr;
    };
    row.Execute = [&](TRSCommandContext& C) {
        ran.push_back(dynamic_cast<TRSCustomMView*>(C.Target));
        return true;
    };
    Commands().Register(row);

    const auto menu = [&]() -> TMenuItem& {
        v->SendContextPopup({5, v->ClientHeight() - 3});
        EXPECT_NE(v->AutoPopupMenu(), nullptr);
        v->AutoPopupMenu()->CloseMenu();
        return v->AutoPopupMenu()->Items();
    };
    const std::string photo = GetMsgWord(TMsgLanguageWords::RSMsg_Photo);
    std::vector<std::string> captions;
    for (const TShown& s : Shown(menu()))
        captions.push_back(s.Caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"Select All", "Select None", photo, "-", "Rotate Left",
                                                  "Rotate Right"}));
    TMenuItem* item = FindItem(menu(), photo);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Tag(), 12000);
    EXPECT_TRUE(item->Enabled());
    item->Click();
    EXPECT_EQ(ran, (std::vector<TRSCustomMView*>{v.get()}));

    // Not enabled: greyed, and a click runs nothing.
    allowed = false;
    item = FindItem(menu(), photo);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->Enabled());
    item->Click();
    EXPECT_EQ(ran.size(), 1u);

    // Registered again with another caption: the same place, the new caption.
    allowed = true;
    row.CaptionWord.reset();
    row.Caption = "Mark";
    Commands().Register(row);
    EXPECT_EQ(Shown(menu())[2].Caption, "Mark");
    // A folder view lists the thumbnail view's selection rows: the row is there too.
    auto folder = SampleFolder();
    TPopupMenu fm;
    FillMViewPopupMenu(fm, *folder, TRastrumMViewButtons{imbSelect}, 12002);
    ASSERT_NE(FindItem(fm.Items(), "Mark"), nullptr);
    FindItem(fm.Items(), "Mark")->Click();
    EXPECT_EQ(ran.back(), folder.get());

    // Unregistered: gone from the next menu; an item of a menu built before does nothing.
    item = FindItem(menu(), "Mark");
    Commands().Unregister("test.Mark");
    EXPECT_EQ(FindItem(menu(), "Mark"), nullptr);
    FindItem(fm.Items(), "Mark")->Click();
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(MViewCommandRows, CaptionsAreMessageWords) {
    for (std::string_view prefix : {"mview.", "foldermview.", "shellmenu."})
        for (const TRSCommand* row : Commands().WithPrefix(prefix)) {
            SCOPED_TRACE(row->Name);
            EXPECT_TRUE(row->CaptionWord.has_value());
            EXPECT_EQ(row->Category.substr(0, prefix.size()), prefix);
        }
    // A customised word shows in the next menu.
    auto v = Sample();
    const std::string before = GetMsgWord(TMsgLanguageWords::RSMsg_SelectNone);
    SetCustomizedWord(TMsgLanguage::msEnglish, TMsgLanguageWords::RSMsg_SelectNone, "Pick Nothing");
    const std::vector<TShown> menu = GroupMenu(*v, imbSelect);
    SetCustomizedWord(TMsgLanguage::msEnglish, TMsgLanguageWords::RSMsg_SelectNone, before);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[1].Caption, "Pick Nothing");
    EXPECT_EQ(GroupMenu(*v, imbSelect)[1].Caption, before);
}

TEST_F(MViewCommandRows, RowsRunOnlyOnTheirViewClass) {
    auto plain = Sample();
    auto folder = SampleFolder();
    TObject other;
    struct Case {
        const char* Row;
        TObject* Target;
        bool Enabled;
    };
    const Case cases[] = {
        {"mview.SelectAll", plain.get(), true},
        {"mview.SelectAll", folder.get(), true}, // a folder view is a thumbnail view
        {"mview.SelectAll", &other, false},
        {"mview.SelectAll", nullptr, false},
        {"foldermview.Refresh", folder.get(), true},
        {"foldermview.Refresh", plain.get(), false},
        {"foldermview.Refresh", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Row) + (c.Target == plain.get() ? " on the plain view" : " elsewhere"));
        const TRSCommand* row = Commands().Find(c.Row);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(CommandEnabled(*row, {c.Target}), c.Enabled);
        if (!c.Enabled) {
            EXPECT_FALSE(RunCommand(*row, {c.Target}));
        }
    }
    // Running a row does what the menu item does.
    ASSERT_TRUE(RunCommand("mview.SelectAll", {plain.get()}));
    EXPECT_EQ(plain->MultiSelectedImagesCount(), 3);
    ASSERT_TRUE(RunCommand("mview.StyleList", {plain.get()}));
    EXPECT_EQ(plain->Style(), TRSMStyle::rsmsFilenames);
    EXPECT_TRUE(CommandChecked(*Commands().Find("mview.StyleList"), {plain.get()}));
    EXPECT_FALSE(CommandChecked(*Commands().Find("mview.StyleDetails"), {plain.get()}));
}

// Copy and move to a folder ask for the folder with their prompt, starting at the view's
// folder and next time at the one chosen last; a cancelled dialog changes nothing. Browse
// opens the folder chosen.
TEST_F(MViewCommandRows, FilesGoToTheFolderChosenInTheBrowseDialog) {
    auto v = SampleFolder();
    const std::string sub = fDir.Path() + "/sub";
    TScopedDialogs dlg;
    dlg->AcceptFolder(sub);
    ASSERT_TRUE(RunCommand("foldermview.CopyToFolder", {v.get()}));
    EXPECT_TRUE(fs::exists(sub + "/one.ppm"));
    EXPECT_TRUE(fs::exists(fDir.Path() + "/one.ppm"));
    ASSERT_EQ(dlg->Requests().size(), 1u);
    EXPECT_EQ(dlg->Requests()[0].Kind, TDialogKind::dkFolder);
    EXPECT_EQ(dlg->Requests()[0].Title, GetMsgWord(TMsgLanguageWords::RSMsg_WhereDoYouWantToCopyTheseFiles));
    EXPECT_EQ(dlg->Requests()[0].InitialDir, v->Folder());

    // Cancelled: nothing happens; the copy row asks from the folder it chose last, the move
    // row from the view's folder.
    dlg->Cancel();
    EXPECT_FALSE(RunCommand("foldermview.CopyToFolder", {v.get()}));
    EXPECT_EQ(dlg->Requests().back().InitialDir, sub);
    dlg->Cancel();
    EXPECT_FALSE(RunCommand("foldermview.MoveToFolder", {v.get()}));
    EXPECT_TRUE(fs::exists(fDir.Path() + "/one.ppm"));
    EXPECT_EQ(dlg->Requests().back().InitialDir, v->Folder());
    EXPECT_EQ(dlg->Requests().back().Title,
              GetMsgWord(TMsgLanguageWords::RSMsg_WhereDoYouWantToMoveTheseFiles));
    const std::string other = fDir.Path() + "/other";
    fs::create_directories(other);
    dlg->AcceptFolder(other);
    ASSERT_TRUE(RunCommand("foldermview.MoveToFolder", {v.get()}));
    EXPECT_TRUE(fs::exists(other + "/one.ppm"));
    EXPECT_FALSE(fs::exists(fDir.Path() + "/one.ppm"));

    // Browse: the view shows the folder chosen.
    dlg->AcceptFolder(other);
    ASSERT_TRUE(RunCommand("foldermview.BrowseFolder", {v.get()}));
    EXPECT_EQ(fs::path(v->Folder()), fs::path(other));
    EXPECT_EQ(dlg->Pending(), 0u);
}

} // namespace rs::test::mview_commands_test
