// The attached image view as a part of the thumbnail view: it works on the view through the
// view's names, so a descendant's overrides see what the part does, and it lets go of the
// image view on detaching and when that view goes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mview_test_util.h"
#include "rastrumview.h"
#include "rsmview.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs::test::attached_view_part_test {

class TCountingMView final : public TRastrumMView {
  public:
    using TRastrumMView::TRastrumMView;
    int32_t Updates = 0;
    std::vector<TRSChangeType> Changes;
    void UpdateAttachedView() override {
        ++Updates;
        TRastrumMView::UpdateAttachedView();
    }
    void AttachedViewChanged(IRSView* Sender, TRSChangeType Change) override {
        Changes.push_back(Change);
        TRastrumMView::AttachedViewChanged(Sender, Change);
    }
};

struct TNoDelay {
    int32_t Was = GetGlobalSettings()->ProcessingDelayInterval();
    TNoDelay() { GetGlobalSettings()->SetProcessingDelayInterval(0); }
    ~TNoDelay() { GetGlobalSettings()->SetProcessingDelayInterval(Was); }
};

TEST(MViewAttachedPart, ADescendantsOverridesSeeThePartsCallsUntilTheViewIsDetached) {
    TNoDelay delay;
    auto v = TRastrumMView::Create<TCountingMView>();
    for (int32_t i = 0; i < 3; ++i) {
        TRSBitmap b(10 + i, 8, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(40 * i));
        v->AppendImage(&b);
    }
    auto image = TRastrumView::Create();
    v->SetAttachedRastrumView(image.get());
    const int32_t attachUpdates = v->Updates;
    EXPECT_GE(attachUpdates, 1) << "attaching refreshes through the view's name";
    ASSERT_EQ(v->SelectedImage(), 2) << "the last image appended";
    v->SetSelectedImage(1);
    EXPECT_GT(v->Updates, attachUpdates) << "a selection refreshes through the view's name";
    EXPECT_EQ(image->RSBitmap()->Width(), 11);
    v->Changes.clear();
    image->CallBitmapChangeEvents(TRSChangeType::rsctDocChange);
    EXPECT_EQ(v->Changes, std::vector<TRSChangeType>{TRSChangeType::rsctDocChange});

    // Detached: the callback and the refreshes stop.
    v->SetAttachedRastrumView(nullptr);
    EXPECT_EQ(v->AttachedRastrumView(), nullptr);
    const int32_t detachedUpdates = v->Updates;
    image->CallBitmapChangeEvents(TRSChangeType::rsctDocChange);
    v->SetSelectedImage(0);
    EXPECT_EQ(v->Changes.size(), 1u);
    EXPECT_EQ(image->RSBitmap()->Width(), 11) << "the image view keeps what it showed";
    EXPECT_EQ(v->Updates, detachedUpdates);

    // Attached again and then freed: the view forgets it.
    v->SetAttachedRastrumView(image.get());
    image.reset();
    EXPECT_EQ(v->AttachedRastrumView(), nullptr);
    v->SetSelectedImage(1);
}

} // namespace rs::test::attached_view_part_test
