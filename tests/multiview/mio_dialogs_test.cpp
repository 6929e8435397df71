// The multi-image I/O component's file dialogs through the dialog service (the scripted
// double): several chosen files joined by "|", the filter and title handed on, Cancel as an
// empty name; and the save-parameters dialog's cases that show nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codecs_started.h"
#include "dialogs.h"
#include "mview_test_util.h"
#include "rsacquireparams.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rssettings.h"

namespace rs::test::mio_dialogs_test {

class MIODialogs : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        // The plain dialog of the dialog service, which the scripted double answers.
        GetGlobalSettings()->SetUseWindowsOpenSaveDialogs(true);
        mio = std::make_unique<TRastrumMIO>();
    }
    void TearDown() override {
        mio.reset();
        GetGlobalSettings()->SetUseWindowsOpenSaveDialogs(false);
        CodecsStarted::TearDown();
    }
    std::unique_ptr<TRastrumMIO> mio;
};

TEST_F(MIODialogs, OpenAndSaveNames) {
    TScopedDialogs dlg;
    dlg->AcceptFiles({"/tmp/one.png", "/tmp/two.jpg"});
    EXPECT_EQ(mio->ExecuteOpenDialog("Pick", 0, -1, false, true), "/tmp/one.png|/tmp/two.jpg");
    ASSERT_EQ(dlg->Requests().size(), 1u);
    EXPECT_EQ(dlg->Requests()[0].Title, "Pick");
    EXPECT_FALSE(dlg->Requests()[0].Filter.empty()); // the registry's formats
    // One name without multi-selection; a given filter replaces the registry's.
    dlg->AcceptFile("/tmp/one.png");
    EXPECT_EQ(mio->ExecuteOpenDialog("/tmp", "", false, 1, "", false, "", "PNG|*.png", 0, -1,
                                     TRSShowFormats::rssfImagesOnly),
              "/tmp/one.png");
    EXPECT_EQ(dlg->Requests()[1].Filter, "PNG|*.png");
    dlg->Cancel();
    EXPECT_EQ(mio->ExecuteOpenDialog(), "");
    dlg->AcceptFile("/tmp/out.tif");
    EXPECT_EQ(mio->ExecuteSaveDialog("Save"), "/tmp/out.tif");
    dlg->Cancel();
    EXPECT_EQ(mio->ExecuteSaveDialog(), "");
}

TEST_F(MIODialogs, ParameterDialogCasesWithoutADialog) {
    TScopedDialogs dlg;
    // No images.
    EXPECT_FALSE(mio->DoPreviews(AllImagesIndex, TPreviewParams{TPreviewParamsItem::ppAUTO}));
    mio->RSMBitmap()->AppendImage(8, 8, TRSPixelFormat::rs24RGB);
    // The selected image needs a view.
    EXPECT_FALSE(mio->DoPreviews(SelectedImagesIndex, TPreviewParams{TPreviewParamsItem::ppAUTO}));
    // A handler that handles it.
    int32_t asked = 0;
    mio->OnDoPreviews = [&](TObject*, bool& Handled) {
        ++asked;
        Handled = true;
    };
    EXPECT_FALSE(mio->DoPreviews(0, TPreviewParams{TPreviewParamsItem::ppAUTO}));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dlg->Requests().empty());
}

// Without the scanners as the selected interface there is no non-modal run; the close
// notice is the component's own.
TEST_F(MIODialogs, NoNonModalRunWithoutTheScanners) {
    mio->AcquireParams().RS_SetSelectedSourceApi(TRSAcquireApi::rsaDCIM);
    EXPECT_FALSE(mio->TwainAcquireOpen());
    EXPECT_FALSE(mio->TwainAcquireIsOpen());
    int32_t closed = 0;
    mio->OnAcquireClose = [&](TObject*) { ++closed; };
    mio->AcquireClose();
    EXPECT_EQ(closed, 0);
    mio->DoAcquireClose();
    EXPECT_EQ(closed, 1);
}

} // namespace rs::test::mio_dialogs_test
