// Inserting, removing and arranging layers, and undoing each step to the exact earlier
// stack (every layer's record, pixels and GUID included).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "required_tool.h"
#include "rsxlayers_line.h"
#include "rsxlayers_shape.h"
#include "rsxlayers_text.h"
#include "syscolors.h"

namespace rs {
namespace layer_stack_test {

using test::StackRecords;

class LayerStack : public test::TLayerStackTest {
  protected:
    // A 1000 x 800 view at 100 % over a 400 x 300 background.
    std::unique_ptr<TRastrumView> NewView() {
        auto v = test::OffscreenView(1000, 800);
        v->RSBitmap()->Allocate(400, 300, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0x204060));
        v->SetZoom(100);
        v->Update();
        return v;
    }
    static std::vector<TRSLayerKind> Kinds(TRastrumView& V) {
        std::vector<TRSLayerKind> k;
        for (int32_t i = 0; i < V.LayersCount(); ++i)
            k.push_back(V.GetLayer(i)->Kind());
        return k;
    }
    // Layer 1 a shape with its mask above it at 2, layer 3 another shape.
    std::unique_ptr<TRastrumView> ViewWithMask() {
        auto v = NewView();
        v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
        v->GetLayer(1)->SetName("owner");
        v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
        v->GetLayer(2)->SetIsMask(true);
        v->GetLayer(2)->SetName("mask");
        v->LayersAdd(TRSLayerKind::rslkShape, 20, 20, 50, 50);
        v->GetLayer(3)->SetName("other");
        return v;
    }
    static std::vector<std::string> Names(TRastrumView& V) {
        std::vector<std::string> n; // above the background
        for (int32_t i = 1; i < V.LayersCount(); ++i)
            n.push_back(V.GetLayer(i)->Name());
        return n;
    }
};

TEST_F(LayerStack, InsertionPlaces) {
    // A text layer asked for at 0 goes to 1: only an image stands at 0.
    auto v = NewView();
    EXPECT_EQ(v->LayersInsert(0, TRSLayerKind::rslkText, 5, 5, 0, 0), 1);
    EXPECT_EQ(Kinds(*v), (std::vector{TRSLayerKind::rslkImage, TRSLayerKind::rslkText}));
    EXPECT_EQ(v->LayersCurrent(), 1);
    // An image layer asked for at 0 goes there.
    auto img = test::SolidBitmap(30, 20, 0x0000FF);
    EXPECT_EQ(v->LayersInsert(0, img.get(), 0, 0, true), 0);
    EXPECT_EQ(v->GetLayer(0)->Width(), 30);

    // At a mask's index the new layer goes below the mask's owner, and the mask stays
    // directly above its owner.
    auto m = ViewWithMask();
    EXPECT_EQ(m->LayersInsert(2, TRSLayerKind::rslkShape, 0, 0, 10, 10), 1);
    m->GetLayer(1)->SetName("new");
    EXPECT_EQ(Names(*m), (std::vector<std::string>{"new", "owner", "mask", "other"}));
    EXPECT_EQ(m->GetLayer(2)->GetLayerMaskIndex(), 3);
}

// The overloads that make a layer of one kind with its first properties, each the new
// current layer at the place asked for.
TEST_F(LayerStack, InsertionOverloadsOfEachKind) {
    auto v = NewView();
    struct TCase {
        const char* Name;
        std::function<int32_t(TRastrumView&)> Insert;
        TRSLayerKind Kind;
        TRect Box; // PosX, PosY, PosX + Width, PosY + Height
        std::function<void(TRSLayer&)> Check;
    } cases[] = {
        {"kind on a rectangle",
         [](TRastrumView& w) {
             return w.LayersAdd(TRSLayerKind::rslkImage, TRect{10, 20, 110, 70});
         },
         TRSLayerKind::rslkImage, TRect{10, 20, 110, 70},
         [](TRSLayer& l) { EXPECT_EQ(l.Bitmap()->Width(), 100); }},
        {"bitmap of a format", [](TRastrumView& w) { return w.LayersAdd(30, 0, TRSPixelFormat::rs8g, 5, 6); },
         TRSLayerKind::rslkImage, TRect{5, 6, 35, 7},
         [](TRSLayer& l) { EXPECT_EQ(l.Bitmap()->PixelFormat(), TRSPixelFormat::rs8g); }},
        {"line",
         [](TRastrumView& w) {
             return w.LayersAdd(TPoint{10, 12}, TPoint{60, 40}, clRed, 4);
         },
         TRSLayerKind::rslkLine, TRect{},
         [](TRSLayer& l) {
             auto& line = static_cast<TRSLineLayer&>(l);
             const TDPoint a = line.GetPointEx(0, TRSPointBase::rspbBitmap);
             const TDPoint b = line.GetPointEx(1, TRSPointBase::rspbBitmap);
             EXPECT_NEAR(a.X, 10, 1);
             EXPECT_NEAR(a.Y, 12, 1);
             EXPECT_NEAR(b.X, 60, 1);
             EXPECT_NEAR(b.Y, 40, 1);
             EXPECT_EQ(line.LineColor(), clRed);
             EXPECT_EQ(line.LineWidth(), 4);
         }},
        {"shape", [](TRastrumView& w) { return w.LayersAdd(TRSShape::rssStar5, 3, 4, 30, 40); },
         TRSLayerKind::rslkShape, TRect{3, 4, 33, 44},
         [](TRSLayer& l) { EXPECT_EQ(static_cast<TRSShapeLayer&>(l).Shape(), TRSShape::rssStar5); }},
        {"shape on a rectangle with colours",
         [](TRastrumView& w) {
             return w.LayersAdd(TRSShape::rssRectangle, TRect{7, 8, 57, 28}, clBlue, 3, clYellow);
         },
         TRSLayerKind::rslkShape, TRect{7, 8, 57, 28},
         [](TRSLayer& l) {
             EXPECT_EQ(static_cast<TRSShapeLayer&>(l).Shape(), TRSShape::rssRectangle);
             EXPECT_EQ(l.BorderColor(), clBlue);
             EXPECT_EQ(l.BorderWidth(), 3);
             EXPECT_EQ(l.FillColor(), clYellow);
         }},
        {"text sized to itself",
         [](TRastrumView& w) {
             TFontStyles bold;
             bold.Include(TFontStyle::fsBold);
             return w.LayersAdd("Hello layers", 20, clGreen, "DejaVu Sans", bold, 25, 35);
         },
         TRSLayerKind::rslkText, TRect{},
         [](TRSLayer& l) {
             auto& t = static_cast<TRSTextLayer&>(l);
             EXPECT_EQ(t.Text(), "Hello layers");
             EXPECT_EQ(t.Font().Size(), 20);
             EXPECT_EQ(t.Font().Color(), clGreen);
             EXPECT_EQ(t.Font().Name(), "DejaVu Sans");
             EXPECT_TRUE(t.Font().Style().Contains(TFontStyle::fsBold));
             EXPECT_EQ(l.PosX(), 25);
             EXPECT_EQ(l.PosY(), 35);
             // Sized to the text: wider than high, and wider than a 20-point line of one letter.
             EXPECT_GT(l.Width(), 3 * l.Height());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int32_t before = v->LayersCount();
        const int32_t idx = c.Insert(*v);
        ASSERT_EQ(idx, before);
        EXPECT_EQ(v->LayersCount(), before + 1);
        EXPECT_EQ(v->LayersCurrent(), idx);
        TRSLayer& l = *v->GetLayer(idx);
        EXPECT_EQ(l.Kind(), c.Kind);
        if (c.Box.Right > 0) {
            EXPECT_EQ(l.PosX(), c.Box.Left);
            EXPECT_EQ(l.PosY(), c.Box.Top);
            EXPECT_EQ(l.Width(), c.Box.Right - c.Box.Left);
            EXPECT_EQ(l.Height(), c.Box.Bottom - c.Box.Top);
        }
        if (c.Check)
            c.Check(l);
    }
}

// A layer from a file: the picture at its own size; a file that does not load inserts and
// records nothing.
TEST_F(LayerStack, InsertionFromAFile) {
    RS_REQUIRE_TOOLS("convert");
    const std::string png = tmp.Path() + "/red.png", bad = tmp.Path() + "/bad.png";
    ASSERT_EQ(test::RunTool({"convert", "-size", "17x9", "xc:#FF0000", png}), 0);
    {
        std::ofstream f(bad, std::ios::binary);
        f << "\x89PNG\r\n\x1a\n not really";
    }
    auto v = NewView();
    auto o = v->LayerOptions();
    o.Include(TRSLayerOption::loAutoUndoChangesByCode);
    v->SetLayerOptions(o);
    auto& proc = ProcOf(*v);
    proc.ClearAllUndo();
    const int32_t idx = v->LayersAdd(png, 11, 12);
    ASSERT_EQ(idx, 1);
    TRSLayer& l = *v->GetLayer(1);
    EXPECT_EQ(l.Kind(), TRSLayerKind::rslkImage);
    EXPECT_EQ(l.Width(), 17);
    EXPECT_EQ(l.Height(), 9);
    EXPECT_EQ(l.PosX(), 11);
    EXPECT_EQ(l.Bitmap()->GetPixels_rs24RGB(8, 4).r, 255);
    EXPECT_EQ(l.Bitmap()->GetPixels_rs24RGB(8, 4).b, 0);
    EXPECT_EQ(proc.UndoCount(), 1);

    const auto stack = StackRecords(*v);
    for (const std::string& name : {bad, tmp.Path() + "/missing.png", std::string()}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(v->LayersAdd(name, 0, 0), -1);
        EXPECT_EQ(v->LayersInsert(1, name, 0, 0), -1);
    }
    EXPECT_TRUE(test::SameStack(StackRecords(*v), stack));
    EXPECT_EQ(proc.UndoCount(), 1);
}

// The gradient mask: above a layer it takes that layer's box unless given one, and the add
// form puts it directly above the topmost image layer.
TEST_F(LayerStack, GradientMaskInsertion) {
    auto v = NewView();
    auto img = test::SolidBitmap(40, 30, 0x00FF00);
    v->LayersAdd(img.get(), 15, 25, true);                   // 1: image
    v->LayersAdd(TRSLayerKind::rslkShape, 100, 100, 20, 20); // 2: shape
    struct TCase {
        bool Inverted;
        int32_t PosX, W;
        TRect Box;
        TColor Fill, Fill2;
    } cases[] = {
        {false, -1, 0, TRect{15, 25, 55, 55}, 0x202020, 0xE0E0E0},
        {true, -1, 0, TRect{15, 25, 55, 55}, 0xE0E0E0, 0x202020},
        {false, 5, 70, TRect{5, 6, 75, 86}, 0x202020, 0xE0E0E0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Inverted);
        auto w = NewView();
        w->LayersAdd(img.get(), 15, 25, true);
        w->LayersAdd(TRSLayerKind::rslkShape, 100, 100, 20, 20);
        const int32_t idx = w->LayersAdd(0x20, 0xE0, TRSGDIPlusGradient::gpgVertical, TRSShape::rssEllipse,
                                         c.PosX, 6, c.W, 80, c.Inverted);
        ASSERT_EQ(idx, 2);
        TRSLayer& m = *w->GetLayer(2);
        EXPECT_TRUE(m.IsMask());
        EXPECT_FALSE(m.Visible());
        EXPECT_EQ(m.MaskInverted(), c.Inverted);
        EXPECT_EQ(m.BorderWidth(), 0);
        EXPECT_EQ(m.FillGradient(), TRSGDIPlusGradient::gpgVertical);
        EXPECT_EQ(m.FillColor(), c.Fill);
        EXPECT_EQ(m.FillColor2(), c.Fill2);
        EXPECT_EQ(static_cast<TRSShapeLayer&>(m).Shape(), TRSShape::rssEllipse);
        EXPECT_EQ(m.PosX(), c.Box.Left);
        EXPECT_EQ(m.PosY(), c.Box.Top);
        EXPECT_EQ(m.Width(), c.Box.Right - c.Box.Left);
        EXPECT_EQ(m.Height(), c.Box.Bottom - c.Box.Top);
        EXPECT_EQ(w->GetLayer(1)->GetLayerMaskIndex(), 2);
        EXPECT_EQ(w->GetLayer(3)->Kind(), TRSLayerKind::rslkShape);
    }
    // Opacities outside a byte and a position beyond the list insert nothing.
    const auto stack = StackRecords(*v);
    EXPECT_THROW(v->LayersInsert(2, 300, 0, TRSGDIPlusGradient::gpgVertical, TRSShape::rssEllipse, -1, -1, 0,
                                 0, false),
                 ERSException);
    EXPECT_THROW(
        v->LayersInsert(2, 0, -1, TRSGDIPlusGradient::gpgVertical, TRSShape::rssEllipse, -1, -1, 0, 0, false),
        ERSException);
    EXPECT_ANY_THROW(v->LayersInsert(9, 0, 255, TRSGDIPlusGradient::gpgVertical, TRSShape::rssEllipse, -1, -1,
                                     0, 0, false));
    EXPECT_TRUE(test::SameStack(StackRecords(*v), stack));
}

// The caching limit is a display setting: changing it records nothing and changes no layer.
TEST_F(LayerStack, CachingLimitChangesNoLayer) {
    auto v = NewView();
    auto o = v->LayerOptions();
    o.Include(TRSLayerOption::loAutoUndoChangesByCode);
    v->SetLayerOptions(o);
    v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
    auto& proc = ProcOf(*v);
    proc.ClearAllUndo();
    const auto before = StackRecords(*v);
    for (int32_t value : {5, 5, -1, 0}) {
        v->SetLayersCaching(value);
        EXPECT_EQ(v->LayersCaching(), value);
    }
    EXPECT_EQ(proc.UndoCount(), 0);
    EXPECT_TRUE(test::SameStack(StackRecords(*v), before));
}

TEST_F(LayerStack, CascadeOfAutomaticPlaces) {
    auto v = NewView();
    struct TCase {
        int32_t Size;
        int32_t Pos; // -1: the kind's own place (not moved by the cascade)
    } cases[] = {{100, 40}, {100, 80}, {100, 120}, {950, -1}, {100, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        const int32_t i = v->LayersAdd(TRSLayerKind::rslkShape, -1, -1, c.Size, c.Size);
        if (c.Pos >= 0) {
            EXPECT_EQ(v->GetLayer(i)->PosX(), c.Pos);
            EXPECT_EQ(v->GetLayer(i)->PosY(), c.Pos);
        } else {
            EXPECT_EQ(v->NextLayerPosition(), 120); // the large layer does not advance it
        }
    }
    // 200 .. 640, then 680 would pass the bottom (100 + 680 + 50 > 800): 40 again, then 80.
    for (int i = 0; i < 14; ++i)
        v->LayersAdd(TRSLayerKind::rslkShape, -1, -1, 100, 100);
    EXPECT_EQ(v->NextLayerPosition(), 80);
    EXPECT_EQ(v->GetLayer(v->LayersCount() - 1)->PosY(), 80);
}

TEST_F(LayerStack, ArrangeWithMasks) {
    struct TCase {
        int32_t From, To;
        std::vector<std::string> Order;
    } cases[] = {
        {1, -7, {"other", "owner", "mask"}}, // one step up passes the own mask
        {1, -6, {"other", "owner", "mask"}}, // to the top: the mask on top, its owner below
        {3, -9, {"other", "owner", "mask"}}, // a shape to the bottom stops at 1
        {3, 3, {"owner", "mask", "other"}},  // onto its own index: nothing moves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.To);
        auto v = ViewWithMask();
        v->SetLayersCurrent(1);
        v->LayersArrangeEx(c.From, c.To, false, false, false);
        EXPECT_EQ(Names(*v), c.Order);
        EXPECT_EQ(v->CurrentLayer()->Name(), "owner"); // the remembered layer is current again
    }
}

TEST_F(LayerStack, RemovingAMaskedLayerKeepsTheCurrentLayerAbove) {
    // The owner goes with its mask: the current layer above both, below the top, stays
    // current (it used to end one layer higher).
    auto v = ViewWithMask();
    v->LayersAdd(TRSLayerKind::rslkShape, 30, 30, 50, 50);
    v->GetLayer(4)->SetName("top");
    v->SetLayersCurrent(3);
    v->LayersRemoveEx(1, false, false, false, true);
    EXPECT_EQ(Names(*v), (std::vector<std::string>{"other", "top"}));
    ASSERT_EQ(v->LayersCurrent(), 1);
    EXPECT_EQ(v->CurrentLayer()->Name(), "other");
}

TEST_F(LayerStack, RemovingLayerZero) {
    // Above a shape layer layer 0 stays, cleared to 1 x 1 white.
    auto v = NewView();
    v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
    v->LayersRemoveEx(0, false, false, false, true);
    ASSERT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(v->GetLayer(0)->Bitmap()->Width(), 1);
    const auto* px = static_cast<const uint8_t*>(v->GetLayer(0)->Bitmap()->GetScanLine(0));
    EXPECT_EQ(px[0] + px[1] + px[2], 3 * 255);
    EXPECT_EQ(v->GetLayer(1)->Kind(), TRSLayerKind::rslkShape);

    // Above an image layer that layer becomes the background and, swapping, takes layer 0's
    // Locked and Selectable.
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        auto w = NewView();
        auto img = test::SolidBitmap(30, 20, 0x00FF00);
        w->LayersAdd(img.get(), 5, 5, true);
        w->GetLayer(0)->SetSelectable(false);
        w->LayersRemoveEx(0, false, false, swap, true);
        ASSERT_EQ(w->LayersCount(), 1);
        EXPECT_EQ(w->GetLayer(0)->Width(), 30);
        EXPECT_EQ(w->GetLayer(0)->Locked(), swap);
        EXPECT_EQ(w->GetLayer(0)->Selectable(), !swap);
        EXPECT_EQ(w->GetRSBitmap(), w->GetLayer(0)->Bitmap());
    }
}

TEST_F(LayerStack, BadArgumentsChangeAndRecordNothing) {
    auto v = NewView();
    auto& proc = ProcOf(*v);
    v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
    proc.ClearAllUndo();
    const auto before = StackRecords(*v);
    EXPECT_THROW(v->LayersInsertEx(5, TRSLayerKind::rslkShape, 0, 0, 0, 0, nullptr, false, true, true, true),
                 EListError);
    try {
        v->LayersInsertEx(1, static_cast<TRSLayerKind>(9), 0, 0, 0, 0, nullptr, false, true, true, true);
        FAIL();
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Layer insertion error - Invalid Type: 9");
    }
    // The overloads that make a layer of their own kind check the place before placing it.
    EXPECT_THROW(v->LayersInsert(5, TPoint{1, 1}, TPoint{9, 9}, clRed, 2), EListError);
    EXPECT_THROW(v->LayersInsert(5, TRSShape::rssStar5, 1, 1, 9, 9), EListError);
    EXPECT_THROW(v->LayersInsert(5, TRSShape::rssRectangle, TRect{1, 1, 9, 9}, clRed, 1, clNone), EListError);
    EXPECT_THROW(v->LayersInsert(-1, "text", 10, clBlack, "", TFontStyles{}, 1, 1), EListError);
    v->LayersRemoveEx(7, true, false, false, true);
    v->LayersArrangeEx(1, 1, true, false, false);
    v->LayersArrangeEx(9, 1, true, false, false);
    EXPECT_EQ(proc.UndoCount(), 0);
    EXPECT_TRUE(test::SameStack(StackRecords(*v), before));
}

// The view's layer defaults go on every new layer first: what an overload gives its layer
// comes after them and stays.
TEST_F(LayerStack, OverloadsSetTheirOwnValuesOverTheLayerDefaults) {
    auto v = NewView();
    v->LayerDefaults().Add("RSLP_BorderWidth=7");
    v->LayerDefaults().Add("RSLP_Transparency=100");
    // (A mask goes above the layer it masks: the places move, so each layer is named.)
    v->GetLayer(v->LayersAdd(TRSShape::rssStar5, 3, 4, 30, 40))->SetName("star");
    v->GetLayer(v->LayersAdd(TRSShape::rssRectangle, TRect{7, 8, 57, 28}, clBlue, 3, clYellow))
        ->SetName("framed");
    v->GetLayer(
         v->LayersAdd(0x20, 0xE0, TRSGDIPlusGradient::gpgVertical, TRSShape::rssEllipse, 5, 6, 40, 30, false))
        ->SetName("mask");
    v->GetLayer(v->LayersAdd(TPoint{10, 12}, TPoint{60, 40}, clRed, 4))->SetName("line");
    const auto named = [&](const std::string& Name) -> TRSLayer& {
        for (int32_t i = 1; i < v->LayersCount(); ++i)
            if (v->GetLayer(i)->Name() == Name)
                return *v->GetLayer(i);
        ADD_FAILURE() << Name;
        return *v->GetLayer(0);
    };
    struct TCase {
        const char* Name;
        int32_t BorderWidth;
    } cases[] = {{"star", 7}, {"framed", 3}, {"mask", 0}, {"line", 4}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(named(c.Name).BorderWidth(), c.BorderWidth);
        EXPECT_EQ(named(c.Name).Transparency(), 100);
    }
    EXPECT_EQ(static_cast<TRSShapeLayer&>(named("star")).Shape(), TRSShape::rssStar5);
    EXPECT_TRUE(named("mask").IsMask());
}

// Each step is undone to the exact stack before it.
TEST_F(LayerStack, UndoRestoresTheExactStack) {
    struct TCase {
        const char* Name;
        std::function<void(TRastrumView&)> Step;
    } cases[] = {
        {"insert",
         [](TRastrumView& v) {
             v.LayersInsertEx(2, TRSLayerKind::rslkText, 3, 4, 0, 0, nullptr, false, true, true, true);
         }},
        {"remove", [](TRastrumView& v) { v.LayersRemoveEx(1, true, false, false, true); }},
        {"remove layer 0", [](TRastrumView& v) { v.LayersRemoveEx(0, true, false, true, true); }},
        {"arrange", [](TRastrumView& v) { v.LayersArrangeEx(1, -6, true, false, false); }},
        {"properties",
         [](TRastrumView& v) {
             v.LayersSetPropertiesEx(2, nullptr, "RSLP_Name", "renamed", true, "");
             v.GetLayer(2)->SetPosX(77); // a move recorded by the same entry
             v.GetLayer(2)->SetWidth(33);
         }},
    };
    for (TRSLocation loc : {TRSLocation::rsMemory, TRSLocation::rsFile})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            auto v = NewView();
            auto& proc = ProcOf(*v, 20, loc);
            auto img = test::SolidBitmap(40, 30, 0x0080FF);
            v->LayersAdd(img.get(), 15, 25, true);
            v->LayersAdd(TRSLayerKind::rslkShape, 60, 70, 80, 50);
            v->SetLayersCurrent(1);
            proc.ClearAllUndo();
            const auto before = StackRecords(*v);
            const std::string merged = test::MergedPixels(*v);
            c.Step(*v);
            ASSERT_EQ(proc.UndoCount(), 1);
            EXPECT_FALSE(test::SameStack(StackRecords(*v), before));
            proc.Undo(true);
            EXPECT_TRUE(test::SameStack(StackRecords(*v), before));
            EXPECT_TRUE(test::MergedPixels(*v) == merged);
            EXPECT_EQ(v->LayersCurrent(), 1);
            EXPECT_EQ(v->GetRSBitmap(), v->GetLayer(1)->Bitmap());
        }
}

// After layers were removed and reordered, an image entry restores into the layer it was
// taken from, not into the layer now at its index.
TEST_F(LayerStack, ImageUndoFollowsItsLayer) {
    auto v = NewView();
    auto& proc = ProcOf(*v);
    for (uint32_t c : {0x0000FFu, 0x00FF00u, 0xFF0000u}) {
        auto b = test::SolidBitmap(20, 20, c);
        v->LayersAdd(b.get(), 0, 0, true);
        v->GetLayer(v->LayersCount() - 1)->SetName(std::to_string(c));
    }
    v->SetLayersCurrent(2); // green
    const uint64_t green = v->LayerIdentity(2);
    const auto greenBefore = StackRecords(*v)[2];
    proc.SaveUndo("paint", TRSUndoSource::rsuImage, true, 0);
    v->GetLayer(2)->Bitmap()->Fill(static_cast<double>(0xFFFFFF));
    v->LayersRemoveEx(1, false, false, false, true); // green moves to index 1
    v->LayersArrangeEx(2, 1, false, false, false);   // and to index 2
    v->SetLayersCurrent(0);
    const auto others = StackRecords(*v);
    const int32_t at = v->LayerIndexOf(green);
    ASSERT_EQ(at, 2);
    proc.Undo(true);
    const auto after = StackRecords(*v);
    EXPECT_TRUE(after[at] == greenBefore);
    for (int32_t i = 0; i < v->LayersCount(); ++i) {
        if (i != at) {
            EXPECT_TRUE(after[i] == others[i]) << i;
        }
    }
}

TEST_F(LayerStack, CorruptStackSnapshotLeavesTheLayers) {
    auto v = NewView();
    v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 50, 50);
    TMemoryStream good;
    ASSERT_TRUE(v->SaveUndoSnapshot(TRSUndoSource::rsuObjectsAndLayers, good));
    v->LayersAdd(TRSLayerKind::rslkText, 10, 10, 50, 50);
    const auto before = StackRecords(*v);
    const auto* bytes = static_cast<const uint8_t*>(good.Memory());
    for (int64_t cut : {int64_t(3), int64_t(8), good.Size() / 2, good.Size() - 1}) {
        SCOPED_TRACE(cut);
        TBytesStream bad(std::vector<uint8_t>(bytes, bytes + cut));
        EXPECT_ANY_THROW(v->RestoreUndoSnapshot(TRSUndoSource::rsuObjectsAndLayers, bad));
        EXPECT_TRUE(test::SameStack(StackRecords(*v), before));
    }
}

} // namespace layer_stack_test
} // namespace rs
