// The image view's update, painting and messages parts call what a descendant of the view may
// extend through the view: a view that overrides Update, ImageChange, Blank, Resized and
// PaintToEx sees the calls those parts make (the last unlock's update, the clearing's change,
// a partial recomposition, a notice's image change, the size change when the window shows).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rastrumview.h"
#include "rsioview.h"
#include "rsxbitmaps.h"

namespace rs::test::view_parts_calls_test {

class TSpyView : public TRastrumView {
  public:
    int Updates = 0, Blanks = 0, Resizes = 0, Composes = 0;
    std::vector<int32_t> Changes;
    void Update() override {
        ++Updates;
        TRastrumView::Update();
    }
    void ImageChange(int32_t ChangeSource) override {
        Changes.push_back(ChangeSource);
        TRastrumView::ImageChange(ChangeSource);
    }
    void Blank() override {
        ++Blanks;
        TRastrumView::Blank();
    }
    void Resized() override {
        ++Resizes;
        TRastrumView::Resized();
    }
    void PaintToEx(TRSBitmap& ABitmap, const TRect* UpdRect, bool drawBackground, bool drawGadgets) override {
        ++Composes;
        TRastrumView::PaintToEx(ABitmap, UpdRect, drawBackground, drawGadgets);
    }
    void Compose(const TRect& Part) { ComposeBackBuffer(Part); }
    void Shown(bool Value) { ShownChanged(Value); }
};

TEST(ViewPartsCalls, AViewsOverridesSeeThePartsCalls) {
    auto v = TRastrumView::Create<TSpyView>();
    v->SetBounds(0, 0, 120, 90);
    v->RSBitmap()->Allocate(120, 90, TRSPixelFormat::rs24RGB);
    v->Update();

    // Only the last unlock updates, and only the unlock that paints.
    v->Updates = 0;
    v->LockUpdate();
    v->LockUpdate();
    v->UnlockUpdate();
    EXPECT_EQ(v->Updates, 0);
    v->UnlockUpdate();
    EXPECT_EQ(v->Updates, 1);
    v->LockPaint();
    EXPECT_EQ(v->NPUnlockPaint(), 0);
    EXPECT_EQ(v->Updates, 1);
    v->LockPaint();
    EXPECT_EQ(v->UnlockPaint(), 0);
    EXPECT_EQ(v->Updates, 2);
    v->SetEnableAlphaChannel(false);
    v->SetEnableAlphaChannel(false); // no change, no update
    EXPECT_EQ(v->Updates, 3);

    // Clearing tells its change; clearing all blanks through the view.
    v->Changes.clear();
    v->Clear();
    EXPECT_EQ(v->Changes, std::vector<int32_t>{2});
    v->ClearAll();
    EXPECT_EQ(v->Blanks, 1);

    // The I/O component's update notice changes the image (source 0).
    v->Changes.clear();
    v->NoticeMessage(WM_VIEWUPDATE, 0);
    EXPECT_EQ(v->Changes, std::vector<int32_t>{0});

    // A partial recomposition of the back buffer composes through the view once.
    v->BackBufferRS().Allocate(120, 90, TRSPixelFormat::rs24RGB);
    v->Composes = 0;
    v->Compose(TRect{10, 10, 40, 40});
    EXPECT_EQ(v->Composes, 1);

    // The window shown lays the view out through its Resized; hidden, it does not.
    v->Resizes = 0;
    v->Shown(false);
    EXPECT_EQ(v->Resizes, 0);
    v->Shown(true);
    EXPECT_EQ(v->Resizes, 1);
}

} // namespace rs::test::view_parts_calls_test
