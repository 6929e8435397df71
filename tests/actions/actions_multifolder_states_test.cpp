// Every thumbnail-view and folder-view action against the target states a program meets: no
// target, an empty thumbnail view, one with 20 images and 3 selected, and a folder view in a
// folder without write permission (3 files, the first selected). Enabled, Checked and Visible
// of each are compared with the table checked in beside this file (data/multifolder_states.tsv),
// written from the rules of the commands and reviewed; a difference prints the rows as they
// are now.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clipboard.h"
#include "codecs_started.h"
#include "manifest_tsv.h"
#include "qtapp.h"
#include "rsmviewcommands.h"
#include "rsxactionsfolder.h"
#include "rsxactionsmulti.h"
#include "rsxfoldermview.h"
#include "temp_dir.h"

namespace rs::test::actions_multifolder_states_test {

namespace fs = std::filesystem;

// A 1 x 1 PNG.
const std::string
    kPng("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
         "\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00"
         "\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
         69);

// Each action of the two families by the name the table gives it; the verb and column actions
// with the variants whose rules differ.
using TMake = std::function<std::unique_ptr<TAction>()>;
template <class A> TMake Make() {
    return [] { return std::make_unique<A>(); };
}
const std::vector<std::pair<std::string, TMake>>& AllActions() {
    static const std::vector<std::pair<std::string, TMake>> all = [] {
        using enum TShellExecuteVerb;
        std::vector<std::pair<std::string, TMake>> a{
            {"TRastrumMViewSelectAll", Make<TRastrumMViewSelectAll>()},
            {"TRastrumMViewShowText", Make<TRastrumMViewShowText>()},
            {"TRastrumMViewDoAdjustPreviews", Make<TRastrumMViewDoAdjustPreviews>()},
            {"TRastrumMViewDoEffectPreviews", Make<TRastrumMViewDoEffectPreviews>()},
            {"TRastrumMViewDoEditPreviews", Make<TRastrumMViewDoEditPreviews>()},
            {"TRastrumMViewFlipHorizontal", Make<TRastrumMViewFlipHorizontal>()},
            {"TRastrumMViewFlipVertical", Make<TRastrumMViewFlipVertical>()},
            {"TRastrumMViewRotateRight", Make<TRastrumMViewRotateRight>()},
            {"TRastrumMViewRotateLeft", Make<TRastrumMViewRotateLeft>()},
            {"TRastrumMViewDoPrintPreviewDialog", Make<TRastrumMViewDoPrintPreviewDialog>()},
            {"TRastrumMViewStyleShowThumbs", Make<TRastrumMViewStyleShowThumbs>()},
            {"TRastrumMViewStyleShowLargeThumbs", Make<TRastrumMViewStyleShowLargeThumbs>()},
            {"TRastrumMViewStyleShowDetails", Make<TRastrumMViewStyleShowDetails>()},
            {"TRastrumMViewStyleShowColumns", Make<TRastrumMViewStyleShowColumns>()},
            {"TRastrumMViewStyleShowFileList", Make<TRastrumMViewStyleShowFileList>()},
            {"TRastrumMViewSortByFilename", Make<TRastrumMViewSortByFilename>()},
            {"TRastrumMViewSortByFileType", Make<TRastrumMViewSortByFileType>()},
            {"TRastrumMViewSortByFileSize", Make<TRastrumMViewSortByFileSize>()},
            {"TRastrumMViewSortByCreateDate", Make<TRastrumMViewSortByCreateDate>()},
            {"TRastrumMViewSortByEditDate", Make<TRastrumMViewSortByEditDate>()},
            {"TRastrumMViewSortByImageSize", Make<TRastrumMViewSortByImageSize>()},
            {"TRastrumMViewShowColumn(Filename)", Make<TRastrumMViewShowColumn>()},
            {"TRastrumMViewShowColumn(FileSize)",
             [] {
                 return std::make_unique<TRastrumMViewShowColumn>(nullptr,
                                                                  TRSRastrumMViewDefaultText::rsdtFileSize);
             }},
            {"TRSFolderMViewCreateNewFolder", Make<TRSFolderMViewCreateNewFolder>()},
            {"TRSFolderMViewRefreshFileList", Make<TRSFolderMViewRefreshFileList>()},
            {"TRSFolderMViewExecuteFolder", Make<TRSFolderMViewExecuteFolder>()},
            {"TRSFolderMViewExecuteSelectedFile", Make<TRSFolderMViewExecuteSelectedFile>()},
            {"TRSFolderMViewExecuteSelectedFile(Edit)",
             [] { return std::make_unique<TRSFolderMViewExecuteSelectedFile>(nullptr, sevEdit); }},
            {"TRSFolderMViewExecuteSelectedFile(Explore)",
             [] { return std::make_unique<TRSFolderMViewExecuteSelectedFile>(nullptr, sevExplore); }},
            {"TRSFolderMViewOpenParentFolder", Make<TRSFolderMViewOpenParentFolder>()},
            {"TRSFolderMViewMoveSelectedFilesToFolder", Make<TRSFolderMViewMoveSelectedFilesToFolder>()},
            {"TRSFolderMViewCopySelectedFilesToFolder", Make<TRSFolderMViewCopySelectedFilesToFolder>()},
            {"TRSFolderMViewDeleteSelectedFilesFromFolder",
             Make<TRSFolderMViewDeleteSelectedFilesFromFolder>()},
            {"TRSFolderMViewCopySelectedFilesToClipboard",
             Make<TRSFolderMViewCopySelectedFilesToClipboard>()},
            {"TRSFolderMViewCutSelectedFilesToClipboard", Make<TRSFolderMViewCutSelectedFilesToClipboard>()},
            {"TRSFolderMViewPasteFilesFromClipboard", Make<TRSFolderMViewPasteFilesFromClipboard>()},
            {"TRSFolderMViewRenameSelectedFile", Make<TRSFolderMViewRenameSelectedFile>()},
        };
        return a;
    }();
    return all;
}

std::string Flag(bool B) {
    return B ? "1" : "0";
}

// The action's state after the dispatcher offered it Target (no target: as made).
std::string StateOf(TAction& A, TObject* Target) {
    if (Target != nullptr && A.HandlesTarget(Target))
        A.UpdateTarget(Target);
    return Flag(A.Enabled()) + "\t" + Flag(A.Checked()) + "\t" + Flag(A.Visible());
}

class MultiFolderStates : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        EnsureGuiApplication();
        RegisterMViewCommands();
    }
    void TearDown() override {
        UnregisterMViewCommands();
        CodecsStarted::TearDown();
    }
    TempDir fDir;
};

TEST_F(MultiFolderStates, EveryActionInEveryStateAsTheTableSays) {
    // Nothing to paste.
    struct TEmptyClipboard {
        std::unique_ptr<TClipboard> Previous = SetClipboard(std::make_unique<TMemoryClipboard>());
        ~TEmptyClipboard() { SetClipboard(std::move(Previous)); }
    } clipboard;
    // 20 images, 3 of them selected, the thumbnail style at 100 %, sorted by name.
    const std::string images = fDir.File("images");
    fs::create_directories(images);
    auto grid = TRastrumMView::Create();
    grid->SetEnableMultiSelect(true);
    for (int i = 0; i < 20; ++i) {
        const std::string name = images + "/" + std::to_string(100 + i) + ".png";
        std::ofstream(name, std::ios::binary) << kPng;
        grid->AppendImage(name, true, false);
    }
    grid->Sort(TRSRastrumMViewSortBy::rssbFilenameWithoutPath, true, false);
    for (int32_t i : {2, 5, 7})
        grid->SelectImage(i);
    auto empty = TRastrumMView::Create();

    const std::string locked = fDir.File("locked");
    fs::create_directories(locked);
    for (const char* n : {"a.png", "b.png", "c.png"})
        std::ofstream(locked + "/" + n, std::ios::binary) << kPng;
    ::chmod(locked.c_str(), 0555);
    auto folder = TRastrumFolderMView::Create();
    folder->SetSortOrder(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    folder->SetFolder(locked);
    folder->SetSelectedImage(0);

    const std::vector<std::pair<std::string, TObject*>> states{
        {"no target", nullptr},
        {"empty thumbnails", empty.get()},
        {"20 images, 3 selected", grid.get()},
        {"read-only folder", folder.get()},
    };
    std::ostringstream now;
    for (const auto& [name, make] : AllActions())
        for (const auto& [state, target] : states) {
            std::unique_ptr<TAction> a = make();
            now << name << '\t' << state << '\t' << StateOf(*a, target) << '\n';
        }
    ::chmod(locked.c_str(), 0755);

    std::ifstream in(std::string(RS_TEST_DATA) + "/../actions/data/multifolder_states.tsv");
    ASSERT_TRUE(in.good());
    std::ostringstream want;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            want << line << '\n';
    EXPECT_EQ(now.str(), want.str()) << "the table as it is now:\n" << now.str();
}

} // namespace rs::test::actions_multifolder_states_test
