// The attached image view's previous and next buttons while it shows the thumbnail view's
// images: they step through the shown images (Shift: to the first or last), show only where
// there is an image to go to, leave the zoom button to the view, and are given back when
// the view is detached.
#include <gtest/gtest.h>

#include <memory>

#include "codecs_started.h"
#include "mview_test_util.h"
#include "rastrumview.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbuttons.h"

namespace rs::test::mview_attached_test {

class MViewAttachedButtons : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterButtonTool();
        delayWas = GetGlobalSettings()->ProcessingDelayInterval();
        GetGlobalSettings()->SetProcessingDelayInterval(0);
        view = OffscreenMView(4 * 108 + 10, 330);
        for (int32_t i = 0; i < 5; ++i) {
            TRSBitmap b(10 + 2 * i, 8, TRSPixelFormat::rs24RGB);
            b.Fill(static_cast<double>(0x204060 + i));
            view->AppendImage(&b);
        }
        image = TRastrumView::Create();
        image->SetBounds(0, 0, 300, 200);
    }
    void TearDown() override {
        view.reset();
        image.reset();
        GetGlobalSettings()->SetProcessingDelayInterval(delayWas);
        CodecsStarted::TearDown();
    }
    int32_t State(TRSVButton Button) { return ButtonParams(*image)->GetButtonState(Button); }
    void Click(TRSVButton Button, bool Shift = false) {
        TShiftState s;
        if (Shift)
            s.Include(TShiftStateItem::ssShift);
        ButtonParams(*image)->ClickButton(Button, TMouseButton::mbLeft, s);
    }
    int32_t delayWas = 0;
    std::unique_ptr<TRastrumMView> view;
    std::unique_ptr<TRastrumView> image;
};

TEST_F(MViewAttachedButtons, StepThroughTheShownImagesAndAreGivenBackOnDetach) {
    view->SetSelectedImage(0);
    view->SetAttachedRastrumView(image.get());
    ASSERT_NE(ButtonParams(*image), nullptr);
    EXPECT_EQ(image->RSBitmap()->Width(), 10);
    // At the first image only Next shows.
    EXPECT_EQ(State(TRSVButton::rsbtPrevious), 0);
    EXPECT_EQ(State(TRSVButton::rsbtNext), 2);
    Click(TRSVButton::rsbtNext);
    EXPECT_EQ(view->SelectedImage(), 1);
    EXPECT_EQ(image->RSBitmap()->Width(), 12); // the attached view shows it
    EXPECT_EQ(State(TRSVButton::rsbtPrevious), 2);
    Click(TRSVButton::rsbtNext, true);
    EXPECT_EQ(view->SelectedImage(), 4);
    EXPECT_EQ(State(TRSVButton::rsbtNext), 0);
    Click(TRSVButton::rsbtPrevious);
    EXPECT_EQ(view->SelectedImage(), 3);
    Click(TRSVButton::rsbtPrevious, true);
    EXPECT_EQ(view->SelectedImage(), 0);
    // The zoom button stays the image view's: it zooms and the selection stays.
    image->SetZoom(50);
    Click(TRSVButton::rsbtZoomIn);
    EXPECT_EQ(view->SelectedImage(), 0);
    EXPECT_NE(image->Zoom(), 50);

    // Detached, the buttons step the image view's own frames again.
    view->SetAttachedRastrumView(nullptr);
    EXPECT_FALSE(ButtonParams(*image)->OnButtonClickEx);
    EXPECT_FALSE(ButtonParams(*image)->OnButtonStateEx);
    Click(TRSVButton::rsbtNext);
    EXPECT_EQ(view->SelectedImage(), 0);
}

} // namespace rs::test::mview_attached_test
