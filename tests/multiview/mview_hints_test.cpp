// The thumbnail view's hints and selected file names: the hint that follows the pointer
// over files, folders and entries without a file, the sources an application's hint event
// is told, the hide time-out, the selected names in list order, and the selection moving
// to the nearest shown image when the filter hides it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mview_test_util.h"
#include "qtapp.h"
#include "rsmview.h"
#include "rssettings.h"
#include "stringlist.h"

namespace rs::test::mview_hints_test {

using enum TShiftStateItem;

TPoint Centre(TRSCustomMView& V, int32_t idx) {
    return TPoint{V.GetImageX(idx) - V.ViewX() + 40, V.GetImageY(idx) - V.ViewY() + 40};
}

struct TempDir {
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() / ("rs_mview_hints_" + std::to_string(::getpid()));
    TempDir() { std::filesystem::create_directories(Path / "photos"); }
    ~TempDir() { std::filesystem::remove_all(Path); }
};

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t crlf; (crlf = Text.find("\r\n", start)) != std::string::npos; start = crlf + 2)
        out.push_back(Text.substr(start, crlf - start));
    out.push_back(Text.substr(start));
    return out;
}

TEST(MViewHints, HintTextForFilesFoldersAndPlainEntries) {
    TempDir dir;
    const std::string file = (dir.Path / "photos" / "b.txt").string();
    {
        FILE* f = std::fopen(file.c_str(), "w");
        std::fputs("0123456789", f);
        std::fclose(f);
    }
    auto v = ShownGrid({file});
    std::string hint;
    v->GetThumbnailHintText(0, hint);
    const std::vector<std::string> lines = Lines(hint);
    // File, Folder, Dimensions (of the placeholder shown), Type, Size, the two dates.
    ASSERT_EQ(lines.size(), 7u) << hint;
    EXPECT_EQ(lines[0], "File: b.txt");
    EXPECT_EQ(lines[1], "Folder: " + (dir.Path / "photos").string() + "/");
    const char* heads[] = {"Dimensions: ", "Type: ", "Size: ", "Date Created: ", "Date Modified: "};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines[static_cast<size_t>(i) + 2].rfind(heads[i], 0), 0u)
            << lines[static_cast<size_t>(i) + 2];

    // A folder entry names the folder; an entry without a file repeats its texts.
    TRSImageInfo* info = v->ImageInfo(0);
    info->Filename = (dir.Path / "photos").string();
    info->SourceType = TRSSourceType::rsstFolderIcon;
    v->GetThumbnailHintText(0, hint);
    EXPECT_EQ(Lines(hint)[0], "Folder: photos");
    EXPECT_EQ(Lines(hint).size(), 3u) << hint;
    info->Filename.clear();
    info->SourceType = TRSSourceType::rsstDefault;
    v->SetDefaultTopText(TRSRastrumMViewDefaultText::rsdtCustom);
    v->SetDefaultBottomText(TRSRastrumMViewDefaultText::rsdtCustom);
    v->SetImageTopText(0, "top");
    v->SetImageBottomText(0, "bottom");
    v->GetThumbnailHintText(0, hint);
    EXPECT_EQ(hint, "top\r\nbottom");
    v->GetThumbnailHintText(7, hint);
    EXPECT_EQ(hint, "");
}

TEST(MViewHints, PointerMovesSetTheHintAndTellTheSource) {
    auto v = ShownGrid({"/nonexistent/a.png", "/nonexistent/b.png", "/nonexistent/c.png"});
    v->SetHint("control");
    // Without ShowThumbnailHint nor a handler the control's hint stays.
    v->SendMouseMove(Centre(*v, 1));
    EXPECT_EQ(v->Hint(), "control");

    v->SetShowThumbnailHint(true);
    EXPECT_EQ(v->HintHideTimeout(), GetGlobalSettings()->CustomHintTimeout());
    v->SendMouseMove(Centre(*v, 1));
    EXPECT_EQ(Lines(v->Hint())[0], "File: b.png");
    // Over the empty slot after the last image the hint is empty.
    const TPoint pitch = v->ThumbSizeInfo(TRSThumbSizeType::itsOuter);
    v->SendMouseMove({Centre(*v, 2).X + pitch.X, Centre(*v, 2).Y});
    EXPECT_EQ(v->Hint(), "");

    struct Asked {
        TRSHintSource Source;
        int32_t Idx, Button;
    };
    std::vector<Asked> asked;
    v->OnGetHint = [&](TObject*, TRSHintSource S, int32_t Idx, int32_t B, std::string& H) {
        asked.push_back({S, Idx, B});
        if (S == TRSHintSource::rshsCheckbox)
            H = "tick";
    };
    v->SetCheckboxes(TRSMCheckboxType::rscbAlways);
    v->Repaint(); // makes the check pictures
    v->AddThumbButtons(
        1, 16, 16, [](TObject*, int32_t, int32_t, TRSBitmap*) {}, [](TObject*, int32_t, int32_t) {});
    ProcessGuiEvents(20);
    const TRect box = v->CheckboxRect(2, true);
    v->SendMouseMove({box.Left + 2, box.Top + 2});
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().Source, TRSHintSource::rshsCheckbox);
    EXPECT_EQ(asked.back().Idx, 2);
    EXPECT_EQ(v->Hint(), "tick");
    TRect cell{v->GetImageX(0), v->GetImageY(0), 0, 0};
    const TPoint size = v->ThumbSizeInfo(TRSThumbSizeType::itsCell);
    cell.Right = cell.Left + size.X;
    cell.Bottom = cell.Top + size.Y;
    const TRect button = v->ButtonRect(0, cell, true);
    v->SendMouseMove({button.Left + 2, button.Top + 2});
    EXPECT_EQ(asked.back().Source, TRSHintSource::rshsButton);
    EXPECT_EQ(asked.back().Idx, 0);
    EXPECT_EQ(asked.back().Button, 0);
    v->SendMouseMove(Centre(*v, 1));
    EXPECT_EQ(asked.back().Source, TRSHintSource::rshsThumbnail);
    EXPECT_EQ(asked.back().Button, -1);

    // Switching it off empties the hint and gives the window system its own time back.
    v->OnGetHint = nullptr;
    v->SetShowThumbnailHint(false);
    EXPECT_EQ(v->Hint(), "");
    EXPECT_EQ(v->HintHideTimeout(), -1);
}

TEST(MViewHints, SelectedFilenamesAndImageIds) {
    auto v = ShownGrid({"/p/a.png", "/p/b.png", "", "/p/d.png"});
    TStringList names;
    EXPECT_EQ(v->SelectedFilenames(names), 0);
    for (const int32_t i : {3, 0, 2})
        v->SelectImage(i);
    // Sorted list order; the entry without a name is left out.
    EXPECT_EQ(v->SelectedFilenames(names), 2);
    EXPECT_EQ(names[0], "/p/a.png");
    EXPECT_EQ(names[1], "/p/d.png");
    // Without multi-select: the current image only.
    v->SetEnableMultiSelect(false);
    v->SetSelectedImage(1);
    EXPECT_EQ(v->SelectedFilenames(names), 1);
    EXPECT_EQ(names[0], "/p/b.png");

    for (int32_t i = 0; i < 4; ++i)
        v->ImageInfo(i)->ID = 100 + i;
    TStringList ids;
    ids.Add("/P/B.PNG");
    ids.Add("/p/missing.png");
    v->FilenamesToImageIDs(ids);
    EXPECT_EQ(ids[0], "101");
    EXPECT_EQ(ids[1], "-1");
}

TEST(MViewHints, FilterMovesTheSelectionToTheNearestShownImage) {
    auto v = ShownGrid({"/p/a.png", "/p/b.jpg", "/p/c.jpg", "/p/d.png", "/p/e.png"});
    v->SetSelectedImage(2);
    v->SetFilter("*.png");
    // Backwards first: b is hidden too, so a.
    EXPECT_EQ(v->SelectedImage(), 0);
    v->SetFilter("");
    v->SetSelectedImage(3);
    v->SetFilter("*.png");
    EXPECT_EQ(v->SelectedImage(), 3);
}

} // namespace rs::test::mview_hints_test
