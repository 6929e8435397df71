// The thumbnail view's and the folder view's default context menus in a fresh process, as a
// program meets them: no command row is registered by hand, the program only turns the
// default menus on (InstallDefaultPopupMenus). Under a virtual X display (1280 x 1024 x 24,
// Fusion) each menu is opened by a real right click (xdotool) on the background and on an
// image, and every item it offers enabled is chosen with the keyboard, one right click per
// item: none raises (nothing reaches the error handler, no error box but those the desktop's
// missing verbs give), and each does what its caption says, checked on the view, the files
// and the clipboard. The child prints the table of items and what they did.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "codecs_started.h"
#include "dialogs.h"
#include "forms.h"
#include "menus.h"
#include "printers.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsmview.h"
#include "rsviewtools_register.h"
#include "rsxfoldermview.h"
#include "rsxpopupmenus.h"
#include "rsxwindowsfunctions.h"
#include "scoped_env.h"
#include "stringlist.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs::test::mview_popupmenus_x_test {

namespace fs = std::filesystem;

constexpr const char* kMViewMenusChildVar = "RS_MVIEW_POPUP_X_CHILD";

template <class F> bool WaitUntil(F Done) {
    for (int i = 0; i < 500 && !Done(); ++i)
        ProcessGuiEvents(10);
    return Done();
}

// A picture file of W x H pixels (the sizes tell the sort keys apart).
void WritePicture(const std::string& Name, int32_t W, int32_t H, const char* Color) {
    ASSERT_EQ(RunTool({"convert", "-size", std::to_string(W) + "x" + std::to_string(H),
                       std::string("xc:") + Color, Name}),
              0);
}

// The size of a picture file, "WxH".
std::string PictureSize(const std::string& Name) {
    std::string out;
    if (RunToolCapture({"identify", "-format", "%wx%h", Name}, out) != 0)
        return "?";
    return out;
}

// An item that can be chosen: not a line, shown and enabled.
bool Selectable(const TMenuItem& Item) {
    return !Item.IsLine() && Item.Visible() && Item.Enabled();
}

// The item a choice reaches: its place among the choosable items of its menu and, for a
// sub-menu's member, the place of the member among the sub-menu's.
struct TChoice {
    int32_t Tag = 0;     // the top-level item's button ID
    int32_t Member = -1; // -1: the top-level item itself; else the member's index in its sub-menu
    std::string Caption; // as shown, for the table
};

std::vector<TChoice> Choices(const TPopupMenu& Menu) {
    std::vector<TChoice> r;
    const TMenuItem& top = Menu.Items();
    for (int32_t i = 0; i < top.Count(); ++i) {
        const TMenuItem& it = *top.Items(i);
        if (!Selectable(it))
            continue;
        if (it.Count() == 0) {
            r.push_back({static_cast<int32_t>(it.Tag()), -1, it.Caption()});
            continue;
        }
        for (int32_t j = 0; j < it.Count(); ++j)
            if (Selectable(*it.Items(j)))
                r.push_back(
                    {static_cast<int32_t>(it.Tag()), j, it.Caption() + " > " + it.Items(j)->Caption()});
    }
    return r;
}

// The keys that choose C in Menu (empty when Menu does not offer it now).
std::vector<std::string> KeysFor(const TPopupMenu& Menu, const TChoice& C) {
    const TMenuItem& top = Menu.Items();
    int32_t k = 0;
    for (int32_t i = 0; i < top.Count(); ++i) {
        const TMenuItem& it = *top.Items(i);
        if (!Selectable(it))
            continue;
        if (static_cast<int32_t>(it.Tag()) == C.Tag) {
            // Nothing is active when a menu opens by the mouse: the first Down reaches the first item.
            std::vector<std::string> keys(static_cast<size_t>(k + 1), "Down");
            if (C.Member < 0)
                return it.Count() == 0 ? (keys.push_back("Return"), keys) : std::vector<std::string>{};
            if (C.Member >= it.Count() || !Selectable(*it.Items(C.Member)))
                return {};
            // Right opens the sub-menu at its first choosable member.
            keys.push_back("Right");
            for (int32_t j = 0; j < C.Member; ++j)
                if (Selectable(*it.Items(j)))
                    keys.push_back("Down");
            keys.push_back("Return");
            return keys;
        }
        ++k;
    }
    return {};
}

class MViewPopupMenusX : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        EnsureGuiApplication();
        RegisterRastrumIOForBitmaps();
        // What a program does to have the default menus; no command row is registered here.
        InstallDefaultPopupMenus();
    }
    void TearDown() override {
        UninstallDefaultPopupMenus();
        CodecsStarted::TearDown();
    }

    // Right-clicks V at client point P and waits for its menu.
    static const TPopupMenu* RightClick(TRSCustomMView& V, TPoint P) {
        const TPoint s = V.ClientToScreen(P);
        Xdo({"mousemove", std::to_string(s.X), std::to_string(s.Y)}, 50);
        Xdo({"click", "3"}, 200);
        if (!WaitUntil([&] { return V.AutoPopupMenu() != nullptr && V.AutoPopupMenu()->IsShowing(); }))
            return nullptr;
        return V.AutoPopupMenu();
    }

    // Opens the menu at P once to list its items, then for each item opens it again and
    // chooses the item by the keyboard; Check tells what the item did (empty: nothing it
    // should have). Items the menu no longer offers when their turn comes are noted.
    void RunEveryItem(TRSCustomMView& V, TPoint P, const std::string& MenuName,
                      const std::function<void(const TChoice&)>& Before,
                      const std::function<std::string(const TChoice&)>& Check) {
        const TPopupMenu* menu = RightClick(V, P);
        ASSERT_NE(menu, nullptr) << MenuName << ": no menu";
        const std::vector<TChoice> choices = Choices(*menu);
        Xdo({"key", "Escape"}, 150);
        ASSERT_FALSE(choices.empty()) << MenuName;
        for (const TChoice& c : choices) {
            SCOPED_TRACE(MenuName + ": " + c.Caption);
            menu = RightClick(V, P);
            ASSERT_NE(menu, nullptr);
            const std::vector<std::string> keys = KeysFor(*menu, c);
            if (keys.empty()) {
                Xdo({"key", "Escape"}, 150);
                fTable.push_back({MenuName, c.Caption, "not offered enabled any more (state changed)"});
                continue;
            }
            // Print Preview opens the modal preview window, which the multi-image print tests
            // drive; here it is only seen offered and enabled.
            if (c.Tag == 3005) {
                Xdo({"key", "Escape"}, 150);
                fTable.push_back(
                    {MenuName, c.Caption, "offered enabled (the preview window is not opened here)"});
                std::printf("| %s | %s | %s |\n", MenuName.c_str(), c.Caption.c_str(),
                            fTable.back()[2].c_str());
                continue;
            }
            if (Before)
                Before(c);
            const size_t errors = fErrors.size();
            for (const std::string& k : keys)
                Xdo({"key", k}, 80);
            ProcessGuiEvents(300);
            EXPECT_EQ(fErrors.size(), errors) << (fErrors.empty() ? "" : fErrors.back());
            const std::string what = Check(c);
            EXPECT_FALSE(what.empty()) << "did nothing it should";
            fTable.push_back({MenuName, c.Caption, what.empty() ? "NOTHING" : what});
            std::printf("| %s | %s | %s |\n", MenuName.c_str(), c.Caption.c_str(), fTable.back()[2].c_str());
            std::fflush(stdout);
        }
    }

    std::vector<std::array<std::string, 3>> fTable;
    std::vector<std::string> fErrors;
};

TEST(MViewPopupMenusXRun, EveryDefaultItemUnderXvfb) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "timeout", "convert", "identify");
    RerunUnderXvfb("MViewPopupMenusXXChild.*", kMViewMenusChildVar, "-screen 0 1280x1024x24",
                   {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

RS_XVFB_CHILD_TEST_F(MViewPopupMenusX, EveryDefaultItemDoesWhatItSays, kMViewMenusChildVar) {
    TempDir dir;
    const std::string root = dir.Path();
    // The desktop's opener: records what it was asked to open.
    const std::string bin = root + "/bin", opened = root + "/opened.txt";
    fs::create_directories(bin);
    {
        std::ofstream s(bin + "/xdg-open");
        s << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
    }
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ScopedEnv pathEnv("PATH", path.c_str());
    // A PDF file is the printer (the display has none).
    Printer().SetOutputFileName(root + "/printed.pdf");
    struct TNoPrinterAfter {
        ~TNoPrinterAfter() { Printer().SetOutputFileName(""); }
    } noPrinterAfter;
    // Every error an action chosen by the user lets through reaches the dispatcher's handler.
    ActionDispatcher::Instance().OnException = [this](TAction&, const std::exception& E) {
        fErrors.push_back(E.what());
    };
    struct TNoHandlerAfter {
        ~TNoHandlerAfter() { ActionDispatcher::Instance().OnException = nullptr; }
    } noHandlerAfter;
    TScopedDialogs dialogs;
    std::vector<std::string> previews; // the print previews shown, by their captions
    const auto answerPreview = [&] {
        dialogs->AnswerForm([&](TCustomForm& F) {
            previews.push_back(F.Caption());
            F.SetModalResult(TModalResult::mrCancel);
        });
    };
    ActionDispatcher::Instance().SetIdleUpdates(true);

    // ---- the thumbnail view, three pictures of different sizes ----
    const std::string pics = root + "/pics";
    fs::create_directories(pics);
    WritePicture(pics + "/b.png", 60, 20, "red");
    WritePicture(pics + "/a.png", 30, 40, "green");
    WritePicture(pics + "/c.png", 50, 10, "blue");
    TForm form;
    form.SetCaption("Thumbnails under test");
    form.SetBounds(0, 0, 700, 500);
    auto* mv = TRastrumMView::Create().release();
    form.InsertComponent(mv);
    mv->SetParent(&form);
    mv->SetBounds(0, 0, 700, 500);
    for (const char* n : {"b.png", "a.png", "c.png"})
        mv->AppendImage(pics + "/" + n, false, false);
    mv->SetEnableMultiSelect(true);
    mv->SetPopupMenus(TRSMPopupModes{TRSMPopupMode::impDefault, TRSMPopupMode::impSelection});
    form.Show();
    ProcessGuiEvents(300);
    std::string found;
    ASSERT_EQ(RunToolCapture({"xdotool", "search", "--sync", "--name", "^Thumbnails under test$"}, found), 0);
    Xdo({"windowfocus", "--sync", found.substr(0, found.find('\n'))}, 200);
    ASSERT_TRUE(WaitUntil([&] { return mv->ImageCount() == 3; }));

    // The background: styles, columns (in the column style) and sort keys.
    const TPoint background{680, 480};
    const auto styleOf = [](TRSCustomMView& V) {
        return std::to_string(static_cast<int>(V.Style())) + "@" + std::to_string(static_cast<int>(V.Zoom()));
    };
    const auto sortOf = [](TRSCustomMView& V) {
        TRSRastrumMViewSortBy by{};
        bool asc = true, cs = false;
        V.ProbeLastSort(by, asc, cs);
        return static_cast<int>(by);
    };
    const auto columnsOf = [](TRSCustomMView& V) {
        return std::to_string(static_cast<int>(V.DefaultTopText())) + "/" +
               std::to_string(static_cast<int>(V.DefaultInfoText())) + "/" +
               std::to_string(static_cast<int>(V.DefaultBottomText()));
    };
    // The view style and zoom each entry of the View sub-menu sets, in menu order.
    const std::vector<std::pair<TRSMStyle, int>> styles{{TRSMStyle::rsmsFilenames, -1},
                                                        {TRSMStyle::rsmsFlat, 100},
                                                        {TRSMStyle::rsmsFlat, 200},
                                                        {TRSMStyle::rsmsFlatAndWide, 50},
                                                        {TRSMStyle::rsmsColumns, -1}};
    const std::vector<TRSRastrumMViewSortBy> sortKeys{TRSRastrumMViewSortBy::rssbFilenameWithoutPath,
                                                      TRSRastrumMViewSortBy::rssbFileType,
                                                      TRSRastrumMViewSortBy::rssbFileSize,
                                                      TRSRastrumMViewSortBy::rssbCreateDate,
                                                      TRSRastrumMViewSortBy::rssbEditDate,
                                                      TRSRastrumMViewSortBy::rssbImageSize};
    std::string before;
    int sortBefore = -1;
    const auto viewItems = [&](TRSCustomMView& V) {
        return [&](const TChoice& C) -> std::string {
            switch (C.Tag) {
            case 3001: { // View
                const auto [style, zoom] = styles.at(static_cast<size_t>(C.Member));
                const bool ok = V.Style() == style && (zoom < 0 || static_cast<int>(V.Zoom()) == zoom);
                return ok ? "style " + before + " -> " + styleOf(V) : std::string();
            }
            case 3002: { // Columns: the column is added or taken out
                const std::string after = columnsOf(V);
                return after != before ? "columns " + before + " -> " + after : std::string();
            }
            case 3004: { // Sorting
                const int want = static_cast<int>(sortKeys.at(static_cast<size_t>(C.Member)));
                return sortOf(V) == want ? "sorted by key " + std::to_string(want) : std::string();
            }
            default:
                return {};
            }
        };
    };
    const auto remember = [&](TRSCustomMView& V) {
        return [&](const TChoice& C) {
            before = C.Tag == 3002 ? columnsOf(V) : styleOf(V);
            sortBefore = sortOf(V);
        };
    };
    RunEveryItem(*mv, background, "thumbnails, background", remember(*mv), viewItems(*mv));
    // In the column style the background menu offers the columns too.
    ASSERT_EQ(mv->Style(), TRSMStyle::rsmsColumns);
    RunEveryItem(*mv, background, "thumbnails in columns, background", remember(*mv), viewItems(*mv));

    // An image: select all, print preview, turns (written to the file).
    mv->SetStyle(TRSMStyle::rsmsFlat);
    mv->SetZoom(100);
    mv->Update();
    ProcessGuiEvents(200);
    const auto imageItems = [&](TRSCustomMView& V, const std::function<std::string()>& FileOfCurrent) {
        return [&, FileOfCurrent](const TChoice& C) -> std::string {
            switch (C.Tag) {
            case 3000:
                return V.MultiSelectedImagesCount() == V.ImageCount()
                           ? "all " + std::to_string(V.ImageCount()) + " selected"
                           : std::string();
            case 3005:
                return previews.empty() ? std::string() : "print preview \"" + previews.back() + "\" shown";
            case 3006:
            case 3007: {
                const std::string after = PictureSize(FileOfCurrent());
                const size_t x = before.find('x');
                const std::string turned = before.substr(x + 1) + "x" + before.substr(0, x);
                return x != std::string::npos && after == turned ? "file turned " + before + " -> " + after
                                                                 : std::string();
            }
            default:
                return {};
            }
        };
    };
    const int32_t first = 0;
    mv->SetSelectedImage(first);
    const TPoint onImage{mv->GetImageX(first) + 20, mv->GetImageY(first) + 20};
    const auto fileOfCurrent = [&] { return mv->GetImageFileName(mv->SelectedImage()); };
    RunEveryItem(
        *mv, onImage, "thumbnails, image",
        [&](const TChoice& C) {
            if (C.Tag == 3005)
                answerPreview();
            before = PictureSize(fileOfCurrent());
        },
        imageItems(*mv, fileOfCurrent));

    // ---- the folder view ----
    const std::string folder = root + "/folder";
    fs::create_directories(folder);
    WritePicture(folder + "/b.png", 60, 20, "red");
    WritePicture(folder + "/a.png", 30, 40, "green");
    TForm folderForm;
    folderForm.SetCaption("Folder under test");
    folderForm.SetBounds(720, 0, 540, 500);
    auto* fv = TRastrumFolderMView::Create().release();
    folderForm.InsertComponent(fv);
    fv->SetParent(&folderForm);
    fv->SetBounds(0, 0, 540, 500);
    fv->SetAutoRefresh(false);
    fv->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    fv->SetFolder(folder);
    fv->SetPopupMenus(TRSMPopupModes{TRSMPopupMode::impDefault, TRSMPopupMode::impSelection});
    folderForm.Show();
    ProcessGuiEvents(300);
    ASSERT_EQ(RunToolCapture({"xdotool", "search", "--sync", "--name", "^Folder under test$"}, found), 0);
    Xdo({"windowfocus", "--sync", found.substr(0, found.find('\n'))}, 200);
    ASSERT_TRUE(WaitUntil([&] { return fv->ImageCount() == 2; }));
    const TPoint folderBackground{520, 480};
    const auto count = [&] { return fv->ImageCount(); };
    size_t requestsBefore = 0;
    int32_t countBefore = 0;
    const auto lastMessage = [&]() -> std::string {
        if (dialogs->Requests().size() == requestsBefore)
            return {};
        const TDialogRequest& r = dialogs->Requests().back();
        return r.Kind == TDialogKind::dkMessage ? r.Message : std::string();
    };
    RunEveryItem(
        *fv, folderBackground, "folder, background",
        [&](const TChoice& C) {
            before = C.Tag == 3002 ? columnsOf(*fv) : styleOf(*fv);
            requestsBefore = dialogs->Requests().size();
            countBefore = count();
            if (C.Tag == 4000) // Refresh: a file the view has not listed yet
                WritePicture(folder + "/new.png", 10, 10, "white");
            if (C.Tag == 4003)
                dialogs->AnswerText("made by the menu");
        },
        [&](const TChoice& C) -> std::string {
            switch (C.Tag) {
            case 3004: {
                const int want = static_cast<int>(sortKeys.at(static_cast<size_t>(C.Member)));
                return static_cast<int>(fv->SortOrder()) == want ? "sort order key " + std::to_string(want)
                                                                 : std::string();
            }
            case 4000:
                return count() == countBefore + 1 ? "listed the new file (" + std::to_string(countBefore) +
                                                        " -> " + std::to_string(count()) + " entries)"
                                                  : std::string();
            case 4003:
                return fs::is_directory(folder + "/made by the menu") ? "folder \"made by the menu\" created"
                                                                      : std::string();
            case 4004: {
                const std::string m = lastMessage();
                return m.empty() ? std::string() : "error box: " + m;
            }
            default:
                return viewItems(*fv)(C);
            }
        });

    fv->SetStyle(TRSMStyle::rsmsFlat);
    fv->SetZoom(100);
    fv->RefreshFileList();
    ProcessGuiEvents(200);
    // Files on the clipboard already, so that Paste is offered from the first menu on.
    fv->SetSelectedImage(fv->IndexOfFile(folder + "/b.png"));
    ASSERT_EQ(fv->CopySelectedFilesToClipboard(), 1);
    const int32_t aIdx = fv->IndexOfFile(folder + "/a.png");
    ASSERT_GE(aIdx, 0);
    fv->SetSelectedImage(aIdx);
    const TPoint folderImage{fv->GetImageX(aIdx) + 20, fv->GetImageY(aIdx) + 20};
    const auto folderFile = [&] { return fv->GetImageFileName(fv->SelectedImage()); };
    const auto turns = imageItems(*fv, folderFile);
    std::vector<std::string> clipboardBefore;
    RunEveryItem(
        *fv, folderImage, "folder, image",
        [&](const TChoice& C) {
            if (C.Tag == 3005)
                answerPreview();
            // Paste: a file of another folder on the clipboard.
            if (C.Tag == 4009) {
                TStringList other;
                other.Add(pics + "/c.png");
                ASSERT_TRUE(CopyFileListToClipboard(fv, other));
            }
            before = PictureSize(folderFile());
            requestsBefore = dialogs->Requests().size();
            countBefore = count();
            std::error_code ec;
            fs::remove(opened, ec);
        },
        [&](const TChoice& C) -> std::string {
            std::ifstream in(opened);
            const std::string asked((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            switch (C.Tag) {
            case 4005:
                return asked.find(folderFile()) != std::string::npos ? "desktop asked to open " + folderFile()
                                                                     : std::string();
            case 4006:
            case 4014: {
                const std::string m = lastMessage();
                return m.empty() ? std::string() : "error box: " + m;
            }
            case 4007:
            case 4008: {
                TStringList files;
                bool cut = false;
                if (!GetClipboardFileList(fv, &files, cut) || files.Count() != 1 ||
                    files.Strings(0) != folderFile() || cut != (C.Tag == 4007))
                    return {};
                return std::string("clipboard holds ") + files.Strings(0) + (cut ? " (cut)" : " (copy)");
            }
            case 4009:
                return count() == countBefore + 1 ? "pasted a copy (" + std::to_string(countBefore) + " -> " +
                                                        std::to_string(count()) + " entries)"
                                                  : std::string();
            default:
                return turns(C);
            }
        });
    EXPECT_TRUE(fErrors.empty()) << fErrors.front();
}

// A program's layer list: a thumbnail view of the class the menus know as the layer list,
// one entry per layer of its attached image view; choosing an entry makes its layer the
// current one.
class TLayerList : public TRastrumMView {
  public:
    using TRastrumMView::TRastrumMView;
    std::string ClassName() const override { return "TRastrumLayerMView"; }
    void Fill() {
        AssignLayers(AttachedRastrumView(), false, true, TRSMTextPos::rsmtpBottom, false);
        Update();
    }
};

// The layer list's menus open on a real right click: on the background the settings' default
// set (menu 12004), on an entry the selection set (12005), whose items act on the layer under
// the click.
RS_XVFB_CHILD_TEST_F(MViewPopupMenusX, LayerListMenuActsOnTheLayerUnderTheClick, kMViewMenusChildVar) {
    RegisterViewTools(); // the layer commands, as a program that shows views registers them
    TForm form;
    form.SetCaption("Layers under test");
    form.SetBounds(0, 0, 900, 400);
    TRastrumView* v = TRastrumView::Create().release();
    form.InsertComponent(v);
    v->SetParent(&form);
    v->SetBounds(0, 0, 300, 400);
    v->RSBitmap()->Allocate(200, 150, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(clWhite));
    v->LayersInsert(1, TRSLayerKind::rslkShape, 10, 10, 60, 40);
    v->LayersInsert(2, TRSLayerKind::rslkShape, 80, 50, 60, 40);
    v->LayersInsert(3, TRSLayerKind::rslkShape, 40, 90, 60, 40);
    v->GetLayer(1)->SetName("first");
    v->GetLayer(2)->SetName("second");
    v->GetLayer(3)->SetName("third");
    v->SetLayersCurrent(3);
    v->Update();
    auto* list = TLayerList::Create<TLayerList>().release();
    form.InsertComponent(list);
    list->SetParent(&form);
    list->SetBounds(320, 0, 560, 400);
    list->SetAttachedRastrumView(v);
    TRSMultiSelectionOptions options = list->MultiSelectionOptions();
    options.Include(TRSMultiSelectionOption::rsmoSelectOnRightClick);
    list->SetMultiSelectionOptions(options);
    list->OnImageSelect = [v](TObject*, int32_t idx) { v->SetLayersCurrentEx(idx, false, true, true); };
    list->SetPopupMenus(TRSMPopupModes{TRSMPopupMode::impDefault, TRSMPopupMode::impSelection});
    list->Fill();
    ActionDispatcher::Instance().SetIdleUpdates(true);
    form.Show();
    ProcessGuiEvents(300);
    std::string found;
    ASSERT_EQ(RunToolCapture({"xdotool", "search", "--sync", "--name", "^Layers under test$"}, found), 0);
    Xdo({"windowfocus", "--sync", found.substr(0, found.find('\n'))}, 200);
    ASSERT_EQ(list->ImageCount(), 4);

    // The background: the default set, with New Layer, Merge, Merge All, Undo and Redo.
    const TPopupMenu* menu = RightClick(*list, TPoint{540, 380});
    ASSERT_NE(menu, nullptr) << "no menu on the layer list's background";
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < menu->Items().Count(); ++i)
        ids.push_back(menu->Items().Items(i)->IsLine() ? -1
                                                       : static_cast<int32_t>(menu->Items().Items(i)->Tag()));
    EXPECT_EQ(ids, (std::vector<int32_t>{3001, 5000, 5001, 5002, -1, 5010, 5011}));
    Xdo({"key", "Escape"}, 150);

    // An entry: the layer "second" (entry 2) is under the click; Remove Layer removes it and
    // no other.
    const TPoint second{list->GetImageX(2) + 20, list->GetImageY(2) + 20};
    menu = RightClick(*list, second);
    ASSERT_NE(menu, nullptr) << "no menu on the layer list's entry";
    EXPECT_EQ(v->LayersCurrent(), 2) << "the right click made the layer under it the current one";
    TChoice remove;
    remove.Tag = 5004;
    const std::vector<std::string> keys = KeysFor(*menu, remove);
    ASSERT_FALSE(keys.empty()) << "Remove Layer is not offered enabled";
    for (const std::string& k : keys)
        Xdo({"key", k}, 80);
    ProcessGuiEvents(300);
    ASSERT_EQ(v->LayersCount(), 3);
    EXPECT_EQ(v->GetLayer(1)->Name(), "first");
    EXPECT_EQ(v->GetLayer(2)->Name(), "third");
    std::printf("| layer list | right click on \"second\" > Remove Layer | layers: first, third left |\n");
}

} // namespace rs::test::mview_popupmenus_x_test
