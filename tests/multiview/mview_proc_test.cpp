// The thumbnail view's processing component: it works on the current image (image 0 when
// none is current), the edit reaches the container and the cell, and an undo goes back into
// the image it was made on even after another image became current.
#include <gtest/gtest.h>

#include <memory>

#include "codecs_started.h"
#include "mview_test_util.h"
#include "rastrumproc.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "tbitmap_pixels.h"

namespace rs::test::mview_proc_test {

class MViewProc : public CodecsStarted {};

TEST_F(MViewProc, WorksOnTheCurrentImageAndUndoesIntoItsOwn) {
    auto v = OffscreenMView(400, 200);
    v->SetShowText(false);
    for (uint32_t c : {0x0000FFu, 0x00FF00u, 0xFF0000u}) {
        TRSBitmap b(40, 30, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(c));
        v->AppendImage(&b);
    }
    v->Deselect();
    const auto pixel = [&](int32_t idx) {
        TRSBitmap b;
        v->CopyToRSBitmap(idx, &b);
        return b.GetPixels(5, 5);
    };
    const auto cell = [&](int32_t idx) {
        TBitmap out(400, 200);
        v->PaintTo(out);
        return InkPixel(out, v->GetImageX(idx) + 50, v->GetImageY(idx) + 50);
    };
    EXPECT_GT(cell(0).r, 200);
    int32_t finished = 0;
    v->OnFinishWork = [&](TObject*) { ++finished; };

    // No current image: image 0 becomes current and is worked on.
    TRastrumProc& p = v->Proc();
    EXPECT_EQ(v->SelectedImage(), 0);
    EXPECT_EQ(p.RS_MViewIndex(), 0);
    p.SetAutoUndo(true);
    p.SetUndoLimit(10);
    p.Negative();
    EXPECT_EQ(pixel(0).r, 0);
    EXPECT_EQ(pixel(0).g, 255);
    EXPECT_EQ(pixel(0).b, 255);
    EXPECT_LT(cell(0).r, 60); // the cell shows the edit
    EXPECT_GE(finished, 1);
    EXPECT_EQ(p.GetUndoCount(), 1);

    // Another image current: the component follows it.
    v->SetSelectedImage(2);
    TRastrumProc& q = v->Proc();
    EXPECT_EQ(&q, &p);
    EXPECT_EQ(q.RS_MViewIndex(), 2);
    q.Negative();
    EXPECT_EQ(pixel(2).b, 0);
    EXPECT_EQ(pixel(1).g, 255); // untouched

    // Undo: the last edit (image 2, current) and then image 0's, which is not current.
    ASSERT_EQ(q.GetUndoCount(), 2);
    q.Undo(true);
    EXPECT_EQ(pixel(2).b, 255);
    q.Undo(true);
    EXPECT_EQ(pixel(0).r, 255);
    EXPECT_EQ(pixel(0).g, 0);
    EXPECT_EQ(v->SelectedImage(), 2);
    EXPECT_GT(cell(0).r, 200);

    // The application may take an undo over.
    q.Negative();
    bool asked = false;
    v->OnUndoRedo = [&](TObject* S, bool, TRSUndoSource Src, TObject*, int32_t Idx, bool& Handled) {
        EXPECT_EQ(S, v.get());
        EXPECT_EQ(Src, TRSUndoSource::rsuImage);
        EXPECT_EQ(Idx, 2);
        asked = Handled = true;
    };
    q.Undo(true);
    EXPECT_TRUE(asked);
    EXPECT_EQ(pixel(2).b, 0); // left as the edit made it

    // Removing the current image gives the held picture back first.
    v->DeleteImage(2);
    EXPECT_EQ(v->ImageCount(), 2);
    v->Proc().Negative();
    EXPECT_EQ(v->RSMBitmap().GetImageHash(0).empty(), false);
}

} // namespace rs::test::mview_proc_test
