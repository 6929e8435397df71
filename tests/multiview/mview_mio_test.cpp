// The thumbnail view as the multi-image I/O component's target: frames read go in front of
// the selected entry, a save of the selection writes the selected entries in index order.
#include <gtest/gtest.h>

#include <string>

#include "codecs_started.h"
#include "mview_test_util.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs::test::mview_mio_test {

class MViewMIO : public CodecsStarted {
  protected:
    TempDir tmp;
};

TEST_F(MViewMIO, ReadsIntoAndSavesFromTheView) {
    // A three-page TIFF of 10, 20 and 30 pixels wide.
    const std::string tiff = tmp.File("pages.tif");
    {
        TRSMultiBitmap pages;
        for (int32_t w : {10, 20, 30})
            pages.AppendImage(w, 8, TRSPixelFormat::rs24RGB);
        ASSERT_TRUE(pages.Write(tiff));
    }
    auto v = OffscreenMView(420, 320);
    v->AppendImage(40, 8, TRSPixelFormat::rs24RGB);
    v->AppendImage(50, 8, TRSPixelFormat::rs24RGB);
    v->SetSelectedImage(1);
    // The component reports through the view: progress, the end, and the kind of work.
    std::vector<int32_t> progress;
    std::vector<TRSTask> tasks;
    int32_t finished = 0;
    v->OnProgress = [&](TObject*, int32_t per) {
        progress.push_back(per);
        tasks.push_back(v->ProgressTask());
    };
    v->OnFinishWork = [&](TObject*) { ++finished; };
    ASSERT_TRUE(v->MIO().LoadFromFile(tiff, 0));
    ASSERT_EQ(v->ImageCount(), 5);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(tasks.front(), TRSTask::rstLoading);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(v->ProgressTask(), TRSTask::rstUnknown);
    const int32_t widths[] = {40, 10, 20, 30, 50};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(v->GetImageWidth(i), widths[i]) << i;
    EXPECT_EQ(v->GetImageOriginalWidth(2), 20);

    // Only the selected entries, in index order, whatever order they were picked in.
    v->SetEnableMultiSelect(true);
    v->DeselectNoUpdate();
    v->SelectImage(4);
    v->SelectImage(0);
    const std::string out = tmp.File("selected.tif");
    v->MIO().SaveToFile(out, true);
    ASSERT_FALSE(v->MIO().Aborting());
    TRSMultiBitmap back;
    ASSERT_TRUE(back.Read(out));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetImageWidth(0), 40);
    EXPECT_EQ(back.GetImageWidth(1), 50);
}

} // namespace rs::test::mview_mio_test
