// The morphing sequence between two vector-object views: the objects' rectangles are the
// control lines (in index order), their layers do not count; unlike object counts, no
// objects, or a vector view beside a plain one add nothing.
#include <gtest/gtest.h>

#include <memory>

#include "codecs_started.h"
#include "mview_test_util.h"
#include "offscreen_view.h"
#include "rsmview.h"
#include "rsvect.h"
#include "rsvectextended.h"
#include "rsxbitmaps.h"

namespace rs::test::mview_morph_vect_test {

class MViewMorphVect : public CodecsStarted {
  protected:
    void SetUp() override {
        RegisterVectorEditorUnit();
        CodecsStarted::SetUp();
    }
    // A 60 x 40 picture of one colour with Boxes objects, the k-th at (5 + Offset + 20k, 5 +
    // Offset), 10 x 10.
    static std::unique_ptr<TRastrumVect> VectView(uint32_t Color, int32_t Offset, int32_t Boxes) {
        auto v = TopLeftView<TRastrumVect>(60, 40);
        v->RSBitmap()->Allocate(60, 40, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(Color));
        for (int32_t k = 0; k < Boxes; ++k) {
            const int32_t x = 5 + Offset + 20 * k, y = 5 + Offset;
            v->Objects().AddNewObject(TRSVObjectKind::rskBOX, TRect(x, y, x + 10, y + 10), 0, false);
        }
        return v;
    }
};

TEST_F(MViewMorphVect, ObjectsAreTheControlShapes) {
    auto a = VectView(0x0000FF, 0, 2);
    auto b = VectView(0xFF0000, 8, 2);
    ASSERT_EQ(a->LayersCount(), 1); // no layers: the layer branch would refuse
    auto v = OffscreenMView(460, 330);
    v->CreateMorphingSequence(a.get(), b.get(), 5);
    ASSERT_EQ(v->ImageCount(), 6);
    TRSBitmap first, mid, last;
    v->CopyToRSBitmap(0, &first, true);
    v->CopyToRSBitmap(3, &mid, true);
    v->CopyToRSBitmap(5, &last, true);
    EXPECT_EQ(first.GetPixels(30, 20).r, 255);
    EXPECT_EQ(last.GetPixels(30, 20).b, 255);
    EXPECT_GT(mid.GetPixels(30, 20).r, 0);
    EXPECT_GT(mid.GetPixels(30, 20).b, 0);

    struct Case {
        const char* Name;
        int32_t SourceBoxes, TargetBoxes;
    };
    for (const Case c : {Case{"unlike object counts", 2, 3}, Case{"no objects", 0, 0}}) {
        SCOPED_TRACE(c.Name);
        auto s = VectView(0x0000FF, 0, c.SourceBoxes), t = VectView(0xFF0000, 8, c.TargetBoxes);
        v->CreateMorphingSequence(s.get(), t.get(), 5);
        EXPECT_EQ(v->ImageCount(), 6);
    }
    // A vector view and a plain image view are not of one class.
    auto plain = TRastrumView::Create();
    plain->RSBitmap()->Allocate(60, 40, TRSPixelFormat::rs24RGB);
    v->CreateMorphingSequence(a.get(), plain.get(), 5);
    EXPECT_EQ(v->ImageCount(), 6);
}

} // namespace rs::test::mview_morph_vect_test
