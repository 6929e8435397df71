// The folder view's file operations as a person uses them: Ctrl+X in one view and Ctrl+V in
// another moves the files and empties the clipboard (a failed move keeps it); Delete puts
// the files in the Trash (checked with trash-list), Shift+Delete removes them for good; drops
// onto a folder entry go into that folder, a file dropped onto its own folder stays.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clipboard.h"
#include "codecs_started.h"
#include "dialogs.h"
#include "menus.h"
#include "qt_input.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rsxfoldermview.h"
#include "scoped_env.h"
#include "stringlist.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace foldermview_files_test {

namespace fs = std::filesystem;

struct TClipboardScope {
    std::unique_ptr<TClipboard> Previous;
    explicit TClipboardScope(std::unique_ptr<TClipboard> Board) : Previous(SetClipboard(std::move(Board))) {}
    ~TClipboardScope() { SetClipboard(std::move(Previous)); }
};

// A 1 x 1 PNG: shown views load their files (a file that is no image would get the
// desktop's file icon instead).
const std::string
    kPng("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
         "\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00"
         "\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
         69);

std::vector<std::string> Listed(TRastrumFolderMView& V) {
    std::vector<std::string> Out;
    for (int32_t I = 0; I < V.ImageCount(); ++I)
        Out.push_back(fs::path(V.GetImageFileName(I)).filename().string());
    std::sort(Out.begin(), Out.end());
    return Out;
}

class FolderViewFiles : public test::CodecsStarted {
  protected:
    void SetUp() override {
        test::CodecsStarted::SetUp();
        EnsureGuiApplication();
        fRoot = fDir.Path();
        fA = MakeView(fRoot + "/A", {"1.png", "2.png", "3.png", "4.png"});
        fB = MakeView(fRoot + "/B", {"b.png"});
    }
    std::unique_ptr<TRastrumFolderMView> MakeView(const std::string& Folder,
                                                  const std::vector<std::string>& Files) {
        fs::create_directories(Folder);
        for (const std::string& F : Files)
            std::ofstream(Folder + "/" + F, std::ios::binary) << kPng;
        auto V = TRastrumFolderMView::Create();
        V->SetPaintWhenOffScreen(true);
        V->SetBounds(0, 0, 600, 400);
        V->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
        V->SetFolderInteract(V->FolderInteract() +
                             TRSFolderInteractOptions{TRSFolderInteractOption::rsboEnableFileShortcuts});
        V->SetEnableMultiSelect(true);
        V->SetFolder(Folder);
        V->Show();
        ProcessGuiEvents(10);
        return V;
    }
    void Select(TRastrumFolderMView& V, const std::vector<int32_t>& Indexes) {
        V.Deselect();
        for (int32_t I : Indexes)
            V.SelectImage(I);
    }
    void TearDown() override {
        fA.reset();
        fB.reset();
        test::CodecsStarted::TearDown();
    }
    test::TempDir fDir;
    std::string fRoot;
    std::unique_ptr<TRastrumFolderMView> fA, fB;
};

TEST_F(FolderViewFiles, CutInOneViewPasteInAnotherMovesAndEmptiesTheClipboard) {
    TClipboardScope Board(std::make_unique<TMemoryClipboard>());
    TScopedDialogs Dlg;
    Select(*fA, {0, 1, 2});
    EXPECT_EQ(fA->CutSelectedFilesToClipboard(), 3);
    Select(*fA, {0, 1});
    fA->SendKey(vkX, {TShiftStateItem::ssCtrl}); // the same through the keys: the two now selected
    fB->SendKey(vkV, {TShiftStateItem::ssCtrl});
    EXPECT_EQ(Listed(*fB), (std::vector<std::string>{"1.png", "2.png", "b.png"}));
    EXPECT_FALSE(fs::exists(fRoot + "/A/1.png"));
    EXPECT_TRUE(fs::exists(fRoot + "/B/1.png"));
    fA->SendKey(vkF5); // the source view reads its folder again
    EXPECT_EQ(Listed(*fA), (std::vector<std::string>{"3.png", "4.png"}));
    EXPECT_FALSE(ClipboardHasFileList(nullptr)) << "emptied after the move";

    // A copied list pastes as a copy and stays.
    Select(*fA, {0});
    EXPECT_EQ(fA->CopySelectedFilesToClipboard(), 1);
    EXPECT_TRUE(fB->PasteFilesFromClipboard());
    EXPECT_TRUE(fs::exists(fRoot + "/A/3.png"));
    EXPECT_TRUE(fs::exists(fRoot + "/B/3.png"));
    EXPECT_TRUE(ClipboardHasFileList(nullptr));

    // A cut whose move is cancelled keeps the clipboard: the files can still be pasted.
    Select(*fA, {0});
    EXPECT_EQ(fA->CutSelectedFilesToClipboard(), 1);
    Dlg->AnswerMessage(TModalResult::mrCancel); // replace 3.png? Cancel
    EXPECT_FALSE(fB->PasteFilesFromClipboard());
    EXPECT_TRUE(fs::exists(fRoot + "/A/3.png"));
    EXPECT_TRUE(ClipboardHasFileList(nullptr));

    // No pasting into the drives folder.
    fB->SetFolder("RSF_DRIVES_FOLDER");
    EXPECT_FALSE(fB->CanPasteFilesFromClipboard());
}

TEST_F(FolderViewFiles, DeleteGoesToTheTrashShiftDeleteForGood) {
    RS_REQUIRE_TOOLS("trash-list");
    test::ScopedEnv Data("XDG_DATA_HOME", (fRoot + "/data").c_str());
    fs::create_directories(fRoot + "/data");
    TScopedDialogs Dlg;
    Select(*fA, {0});
    fA->SendKey(vkDelete, {TShiftStateItem::ssShift});
    EXPECT_FALSE(fs::exists(fRoot + "/A/1.png"));
    EXPECT_TRUE(Dlg->Requests().empty()) << "no question for a permanent delete";
    EXPECT_EQ(fA->FileOperationOptions().Contains(TRSFileOperationOption::rsioSendToRecycleBin), true);
    Select(*fA, {0});
    Dlg->AnswerMessage(TModalResult::mrYes);
    fA->SendKey(vkDelete);
    EXPECT_FALSE(fs::exists(fRoot + "/A/2.png"));
    EXPECT_EQ(Listed(*fA), (std::vector<std::string>{"3.png", "4.png"}));
    std::string Out;
    ASSERT_EQ(test::RunToolCapture({test::FindTool("trash-list")}, Out), 0);
    EXPECT_NE(Out.find(fRoot + "/A/2.png"), std::string::npos) << Out;
    EXPECT_EQ(Out.find("1.png"), std::string::npos) << Out;
}

std::vector<std::string> InOrder(TRastrumFolderMView& V) {
    std::vector<std::string> Out;
    for (int32_t I = 0; I < V.ImageCount(); ++I)
        Out.push_back(fs::path(V.GetImageFileName(I)).filename().string());
    return Out;
}

TEST_F(FolderViewFiles, ClickingTheNameHeaderSortsUpThenDown) {
    fA->SetSortOrder(TRSRastrumMViewSortBy::rssbNone);
    fA->SetStyleEx(TRSMStyle::rsmsColumns, TRSRastrumMViewDefaultText::rsdtFilename,
                   TRSRastrumMViewDefaultText::rsdtFileSize, TRSRastrumMViewDefaultText::rsdtNone);
    ProcessGuiEvents(20);
    fA->Repaint();
    const int32_t Right = fA->TextColumnRight(0); // the file name, the top text
    ASSERT_GT(Right, 10);
    auto ClickHeader = [&] {
        fA->SendMouseDown(TMouseButton::mbLeft, {Right - 8, 4});
        fA->SendMouseUp(TMouseButton::mbLeft, {Right - 8, 4});
    };
    ClickHeader();
    EXPECT_EQ(fA->SortOrder(), TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    EXPECT_EQ(InOrder(*fA), (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png"}));
    ClickHeader();
    EXPECT_FALSE(fA->SortAscending());
    EXPECT_EQ(InOrder(*fA), (std::vector<std::string>{"4.png", "3.png", "2.png", "1.png"}));
    ClickHeader();
    EXPECT_TRUE(fA->SortAscending());
    EXPECT_EQ(InOrder(*fA).front(), "1.png");
}

// A client point of entry Idx.
TPoint PointOf(TRastrumFolderMView& V, int32_t Idx) {
    for (int32_t Y = 2; Y < V.ClientHeight(); Y += 4)
        for (int32_t X = 2; X < V.ClientWidth(); X += 4)
            if (V.ImageAtPos(X, Y) == Idx)
                return {X, Y};
    return {-1, -1};
}

TEST_F(FolderViewFiles, DoubleClickOpensAFolderBackspaceGoesBack) {
    fs::create_directories(fRoot + "/B/inner");
    std::ofstream(fRoot + "/B/inner/deep.png", std::ios::binary) << kPng;
    fB->RefreshFileList();
    const TPoint OnInner = PointOf(*fB, fB->IndexOfFile(fRoot + "/B/inner"));
    ASSERT_GE(OnInner.X, 0);
    const TPoint OnImage = PointOf(*fB, fB->IndexOfFile(fRoot + "/B/b.png"));
    fB->SendDoubleClick(OnImage); // an image: nothing by default
    EXPECT_EQ(fB->CurrentFolder(), fRoot + "/B/");
    fB->SendDoubleClick(OnInner);
    EXPECT_EQ(fB->CurrentFolder(), fRoot + "/B/inner/");
    EXPECT_EQ(Listed(*fB), (std::vector<std::string>{"deep.png"}));
    fB->SendKey(vkBack);
    EXPECT_EQ(fB->CurrentFolder(), fRoot + "/B/");
    EXPECT_EQ(Listed(*fB), (std::vector<std::string>{"b.png", "inner"}));
}

TEST_F(FolderViewFiles, DropsGoIntoTheFolderUnderThePointer) {
    fs::create_directories(fRoot + "/B/inner");
    fB->RefreshFileList();
    const int32_t Inner = fB->IndexOfFile(fRoot + "/B/inner");
    ASSERT_GE(Inner, 0);
    fB->SetAutoDropFiles({TRSFileDragDropActionsItem::rsdaCopy, TRSFileDragDropActionsItem::rsdaMove});
    const TPoint OnInner = PointOf(*fB, Inner);
    ASSERT_GE(OnInner.X, 0);
    const std::string Two = FileListToUriList({fRoot + "/A/1.png", fRoot + "/A/2.png"});
    EXPECT_EQ(test::QtDropData(*fB, OnInner, "text/uri-list", Two, 3), DROPEFFECT_COPY);
    EXPECT_TRUE(fs::exists(fRoot + "/B/inner/1.png"));
    EXPECT_TRUE(fs::exists(fRoot + "/B/inner/2.png"));
    EXPECT_EQ(Listed(*fB), (std::vector<std::string>{"b.png", "inner"})) << "not listed here";
    // Beside the entries: into the view's folder; Shift moves.
    EXPECT_EQ(
        test::QtDropData(*fB, {590, 390}, "text/uri-list", FileListToUriList({fRoot + "/A/3.png"}), 3, true),
        DROPEFFECT_MOVE);
    EXPECT_FALSE(fs::exists(fRoot + "/A/3.png"));
    EXPECT_EQ(Listed(*fB), (std::vector<std::string>{"3.png", "b.png", "inner"}));
    // A file dropped onto its own folder stays where it is.
    EXPECT_EQ(test::QtDropData(*fB, {590, 390}, "text/uri-list", FileListToUriList({fRoot + "/B/b.png"}), 3),
              DROPEFFECT_COPY);
    EXPECT_EQ(Listed(*fB), (std::vector<std::string>{"3.png", "b.png", "inner"}));
    // OnDropFiles may refuse.
    fB->OnDropFiles = [](TObject*, TStrings&, int32_t& Effect) { Effect = 0; };
    test::QtDropData(*fB, {590, 390}, "text/uri-list", FileListToUriList({fRoot + "/A/4.png"}), 3);
    EXPECT_TRUE(fs::exists(fRoot + "/A/4.png"));
    EXPECT_FALSE(fs::exists(fRoot + "/B/4.png"));
}

} // namespace foldermview_files_test
} // namespace rs

namespace rs::foldermview_files_test {

// Files dragged over the view show a preview when the thumbnail option asks for one, as
// large as a thumbnail (half of it in the styles of small pictures), taken afresh at each
// drag's entry.
TEST_F(FolderViewFiles, DropPreviewFollowsTheThumbnailOption) {
    TRSMThumbnailOptionsEx Options = fB->ThumbnailOptionsEx();
    Options.Exclude(TRSMThumbnailOptionEx::rstxShowPreviewWhileDragging);
    fB->SetThumbnailOptionsEx(Options);
    fB->SetAutoDropFiles({TRSFileDragDropActionsItem::rsdaCopy});
    ASSERT_NE(fB->DragDrop(), nullptr);
    EXPECT_FALSE(fB->DragDrop()->ShowPreview());
    Options.Include(TRSMThumbnailOptionEx::rstxShowPreviewWhileDragging);
    fB->SetThumbnailOptionsEx(Options);
    fB->SetStyle(TRSMStyle::rsmsColumns);
    ASSERT_TRUE(fB->DragDrop()->OnBeginFileDrop);
    fB->DragDrop()->OnBeginFileDrop(fB->DragDrop());
    EXPECT_TRUE(fB->DragDrop()->ShowPreview());
    EXPECT_EQ(fB->DragDrop()->PreviewWidth(), fB->ThumbWidth() / 2);
    EXPECT_EQ(fB->DragDrop()->PreviewHeight(), fB->ThumbHeight() / 2);
    fB->SetStyle(TRSMStyle::rsmsFlat);
    fB->DragDrop()->OnBeginFileDrop(fB->DragDrop());
    EXPECT_EQ(fB->DragDrop()->PreviewWidth(), fB->ThumbWidth());
}

TEST_F(FolderViewFiles, ContextMenuOfTheSelection) {
    TScopedDialogs Dlg;
    // A right-button release opens the menu; its items act on the selection.
    Select(*fA, {0});
    fA->SendMouseDown(TMouseButton::mbRight, {20, 20});
    fA->SendMouseUp(TMouseButton::mbRight, {20, 20});
    ASSERT_NE(fA->SystemMenu(), nullptr);
    TMenuItem& Items = fA->SystemMenu()->Items();
    std::vector<std::string> Captions;
    for (int32_t I = 0; I < Items.Count(); ++I)
        if (!Items.Items(I)->IsLine())
            Captions.push_back(Items.Items(I)->Caption());
    EXPECT_EQ(Captions, (std::vector<std::string>{"Open", "Cut", "Copy", "Paste", "Delete", "Rename File",
                                                  "Properties"}));
    // Copy, then Paste in the other view.
    Items.Items(3)->Click();
    Select(*fB, {0});
    EXPECT_TRUE(fB->SystemMenuCommand("paste"));
    EXPECT_TRUE(fs::exists(fRoot + "/B/1.png"));
    EXPECT_EQ(fB->IndexOfFile(fRoot + "/B/1.png") >= 0, true);
    // Delete asks as the key does; its entry goes.
    Select(*fA, {1});
    Dlg->AnswerMessage(TModalResult::mrYes);
    fA->SetFileOperationOptions(fA->FileOperationOptions() -
                                TRSFileOperationOptions{TRSFileOperationOption::rsioSendToRecycleBin});
    EXPECT_TRUE(fA->SystemMenuCommand("DELETE"));
    EXPECT_FALSE(fs::exists(fRoot + "/A/2.png"));
    EXPECT_EQ(fA->IndexOfFile(fRoot + "/A/2.png"), -1);
    // Open on a folder entry opens it in the view; an unknown verb does nothing.
    fs::create_directories(fRoot + "/A/sub");
    fA->RefreshFileList();
    Select(*fA, {fA->IndexOfFile(fRoot + "/A/sub")});
    EXPECT_TRUE(fA->SystemMenuCommand("Open"));
    EXPECT_EQ(fA->CurrentFolder(), fRoot + "/A/sub/");
    EXPECT_FALSE(fA->SystemMenuCommand("explode"));
    // Not with a pop-up menu of the program's own.
    TPopupMenu Own;
    fB->SetPopupMenu(&Own);
    const int32_t Shown = fB->SystemMenu() ? fB->SystemMenu()->PopupCount() : 0;
    fB->SendMouseDown(TMouseButton::mbRight, {20, 20});
    fB->SendMouseUp(TMouseButton::mbRight, {20, 20});
    EXPECT_EQ(fB->SystemMenu() ? fB->SystemMenu()->PopupCount() : 0, Shown);
    fB->SetPopupMenu(nullptr);
}

// With built-in menus a right click shows the folder view's menu (identifier 12003 on a file,
// its folder commands acting) instead of the desktop's.
TEST_F(FolderViewFiles, BuiltInMenusStandInForTheDesktopsMenu) {
    fA->SetPopupMenus({TRSMPopupMode::impDefault, TRSMPopupMode::impSelection});
    Select(*fA, {0});
    fA->SendMouseDown(TMouseButton::mbRight, {20, 20});
    fA->SendMouseUp(TMouseButton::mbRight, {20, 20});
    EXPECT_EQ(fA->SystemMenu(), nullptr);
    fA->SendContextPopup({20, 20});
    ASSERT_NE(fA->AutoPopupMenu(), nullptr);
    fA->AutoPopupMenu()->CloseMenu();
    TMenuItem& Items = fA->AutoPopupMenu()->Items();
    ASSERT_GT(Items.Count(), 0);
    EXPECT_EQ(Items.Items(0)->Tag(), 12003);
    std::vector<std::string> Captions;
    for (int32_t I = 0; I < Items.Count(); ++I)
        Captions.push_back(Items.Items(I)->Caption());
    // The default selection groups: print, rotate, open, clipboard, properties.
    EXPECT_EQ(Captions, (std::vector<std::string>{"Print Preview...", "-", "Rotate Left", "Rotate Right", "-",
                                                  "Open", "-", "Cut", "Copy", "Paste", "-", "Properties"}));
    // On empty space: the folder's menu; Refresh lists a file made meanwhile.
    const TPoint Below{5, fA->ClientHeight() - 3};
    ASSERT_LT(fA->ImageAtPos(Below.X, Below.Y, true), 0);
    fA->SendContextPopup(Below);
    fA->AutoPopupMenu()->CloseMenu();
    EXPECT_EQ(fA->AutoPopupMenu()->Items().Items(0)->Tag(), 12002);
    std::ofstream(fRoot + "/A/5.png", std::ios::binary) << kPng;
    TMenuItem* Refresh = nullptr;
    for (int32_t I = 0; I < fA->AutoPopupMenu()->Items().Count(); ++I)
        if (fA->AutoPopupMenu()->Items().Items(I)->Caption() == "Refresh")
            Refresh = fA->AutoPopupMenu()->Items().Items(I);
    ASSERT_NE(Refresh, nullptr);
    Refresh->Click();
    EXPECT_GE(fA->IndexOfFile(fRoot + "/A/5.png"), 0);
}

} // namespace rs::foldermview_files_test

namespace rs::foldermview_files_test {

// Records the drags the view starts instead of running the desktop's drag.
class TDragProbe : public TRastrumFolderMView {
  public:
    using TRastrumFolderMView::TRastrumFolderMView;
    void StartFileDrag(const TStrings& Files) override {
        std::vector<std::string> F;
        for (int32_t I = 0; I < Files.Count(); ++I)
            F.push_back(fs::path(Files.Strings(I)).filename().string());
        Drags.push_back(F);
    }
    std::vector<std::vector<std::string>> Drags;
};

TEST_F(FolderViewFiles, DragsStartAfterAPauseAndAMove) {
    auto V = TRastrumFolderMView::Create<TDragProbe>();
    V->SetPaintWhenOffScreen(true);
    V->SetBounds(0, 0, 600, 400);
    V->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    V->SetFolder(fRoot + "/A");
    V->Show();
    ProcessGuiEvents(10);
    const TPoint On{40, 40};
    const auto Press = [&] {
        V->SendMouseDown(TMouseButton::mbLeft, On, {TShiftStateItem::ssLeft});
        ASSERT_GE(V->MouseDownThumbIndex(), 0);
    };
    const auto Move = [&](int32_t Dx, int32_t Dy) {
        V->SendMouseMove({On.X + Dx, On.Y + Dy}, {TShiftStateItem::ssLeft});
    };
    // Off by default.
    Press();
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    Move(40, 0);
    V->SendMouseUp(TMouseButton::mbLeft, On);
    EXPECT_TRUE(V->Drags.empty());
    V->SetAutoDragFiles(TRSFileDragDropActions{TRSFileDragDropActionsItem::rsdaCopy});
    // Too soon: no drag.
    Press();
    Move(40, 0);
    EXPECT_TRUE(V->Drags.empty());
    V->SendMouseUp(TMouseButton::mbLeft, On);
    // After the pause a small move is not enough; a long one drags the selected file once.
    Press();
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    Move(5, 5);
    EXPECT_TRUE(V->Drags.empty());
    Move(20, 0);
    Move(30, 0);
    ASSERT_EQ(V->Drags.size(), 1u);
    EXPECT_EQ(V->Drags[0], (std::vector<std::string>{"1.png"}));
    // Files dropped back onto the entry of the press, just after, are ignored; onto another
    // entry they arrive.
    V->SetAutoDropFiles({TRSFileDragDropActionsItem::rsdaCopy});
    const std::string Other = FileListToUriList({fRoot + "/B/b.png"});
    test::QtDropData(*V, On, "text/uri-list", Other, 3);
    EXPECT_FALSE(fs::exists(fRoot + "/A/b.png"));
    const TPoint Third = PointOf(*V, 2);
    ASSERT_GE(Third.X, 0);
    test::QtDropData(*V, Third, "text/uri-list", Other, 3);
    EXPECT_TRUE(fs::exists(fRoot + "/A/b.png"));
}

} // namespace rs::foldermview_files_test
