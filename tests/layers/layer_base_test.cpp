// The layer base and the image layer through a small owning view that implements the layer
// owner interface: the worked numbers of position, rotation, aspect ratio, exchange and
// copying, the drawing rectangles, hit testing, point spaces and the PDF placement.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "layer_owner_fake.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsstreamrecords.h"
#include "rsxlayers.h"
#include "shape_standin.h"

namespace rs {
namespace layer_base_test {

using test::TFakeLayerOwner;
using test::TProbeImageLayer;
using test::TStubShapeLayer;

// ---------------------------------------------------------------------------
// Position and size

TEST(LayerBase, PosXSpecialValuesAlignToLayer0) {
    TFakeLayerOwner V;
    V.AddImage(501, 10);
    auto* L = V.AddImage(100, 40);
    // The start at 7 differs from the 200 the first case expects, so that case cannot pass on a
    // position left over from before.
    L->SetPosX(7);
    // Layer 0 is 501 wide and this layer 100, which leaves 401 pixels. Centring gives 401 div 2 =
    // 200, right alignment 401 and left alignment 0. The values lie at the top end of int32_t,
    // 2147483647 being its maximum.
    struct Case {
        int32_t value;
        int32_t expected;
    } cases[] = {{2147483637, 200}, {2147483640, 200}, {2147483636, 0}, {2147483638, 401}, {2147483647, 401}};
    for (const Case& c : cases) {
        L->SetPosX(c.value);
        EXPECT_EQ(L->PosX(), c.expected) << c.value;
    }
    L->SetPosY(LayerPosAlignCenter); // (10 - 40) div 2 toward zero
    EXPECT_EQ(L->PosY(), -15);
}

TEST(LayerBase, SizeOfAnImageLayerFollowsItsBitmapUntilSet) {
    TFakeLayerOwner V;
    auto* L = V.AddImage(80, 60);
    EXPECT_EQ(L->Width(), 80);
    EXPECT_EQ(L->Height(), 60);
    EXPECT_TRUE(L->IsOriginalSize());
    // Setting one dimension is enough to end the original size. The height has not been set and
    // still reads the bitmap's 60.
    L->SetWidth(100);
    EXPECT_FALSE(L->IsOriginalSize());
    EXPECT_EQ(L->Width(), 100);
    EXPECT_EQ(L->Height(), 60);
    L->RestoreSize();
    EXPECT_TRUE(L->IsOriginalSize());
}

TEST(LayerBase, MovesBelowHalfAPixelAreStoredWithoutNotice) {
    TFakeLayerOwner V;
    auto* L = V.AddImage(10, 10);
    // The counter is zeroed after the layer has been added, so what it shows below comes from the
    // SetPosXD calls alone.
    V.Pending = 0;
    // The step from 0 to 0.4 rounds to 0: the value is stored, but the owner hears nothing. The
    // next step is measured from the stored 0.4, so 1.6 makes it 1.6 - 0.4 = 1.2.
    L->SetPosXD(0.4);
    EXPECT_DOUBLE_EQ(L->PosXD(), 0.4);
    EXPECT_EQ(V.Pending, 0);
    L->SetPosXD(1.6); // Round(1.2) = 1
    EXPECT_EQ(V.Pending, 1);
    EXPECT_TRUE(L->Modified());
}

// ---------------------------------------------------------------------------
// Rotation

TEST(LayerBase, RotateNormalisesStoredAndReadValues) {
    // Storing takes off whole turns and keeps the sign, and reading adds 360 to a negative result.
    // So -400 is stored as -400 + 360 = -40 and read as 320, while 370.5 gives 10.5 both ways.
    struct Case {
        double set, stored, read;
    } cases[] = {{720, 0, 0},  {-400, -40, 320}, {370.5, 10.5, 10.5},
                 {-720, 0, 0}, {359, 359, 359},  {-30, -30, 330}};
    for (const Case& c : cases) {
        // A new owner and layer for each case start from the unturned state. The cases stay
        // independent of their order, since setting an angle equal to the current one leaves the
        // stored value alone.
        TFakeLayerOwner V;
        auto* L = V.AddImage(10, 10);
        L->SetRotate(c.set);
        EXPECT_DOUBLE_EQ(L->StoredRotate(), c.stored) << c.set;
        EXPECT_DOUBLE_EQ(L->Rotate(), c.read) << c.set;
    }
}

TEST(LayerBase, RotatingToTheSameNormalisedValueGivesNoNotice) {
    TFakeLayerOwner V;
    auto* L = V.AddImage(10, 10);
    L->SetRotate(-40);
    V.Pending = 0;
    // 320 is what the stored -40 already reads as, so this counts as no change: there is no
    // notice, and -40 is not replaced by 320.
    L->SetRotate(320);
    EXPECT_EQ(V.Pending, 0);
    EXPECT_DOUBLE_EQ(L->StoredRotate(), -40);
}

TEST(LayerBase, TurningALockedShapeByTheGripResizesItsBox) {
    TFakeLayerOwner V;
    V.Options.Include(TRSLayerOption::loResizeOnRotate);
    V.AddImage(300, 300);
    auto* S = V.Add(std::make_unique<TStubShapeLayer>(&V));
    S->SetBounds(0, 0, 100, 100);
    S->SetAspectRatioLocked(true);
    S->RS_SaveUnrotatedSize();
    // A 100 x 100 box turned by 45 degrees spans 100 x cos 45 + 100 x sin 45 = 141.42 pixels both
    // ways, hence 141. The size is saved before the turn, while the box still measures 100 x 100.
    S->SetUIRotateChange(45, false);
    EXPECT_DOUBLE_EQ(S->Rotate(), 45);
    EXPECT_EQ(S->Width(), 141);
    EXPECT_EQ(S->Height(), 141);
}

// ---------------------------------------------------------------------------
// Aspect ratio

TEST(LayerBase, UnlockingTheAspectRatioRefitsTheBox) {
    TFakeLayerOwner V;
    auto* L = V.AddImage(100, 100);
    // Locking takes the ratio from the present size, here 100 / 100 = 1.0.
    L->SetAspectRatioLocked(true);
    EXPECT_DOUBLE_EQ(L->OriginalAspectRatio(), 1.0);
    // The ratio no longer matches the box, which is still 100 x 100. Unlocking then fits the
    // largest 2:1 box into it, 100 x 50, and centres it: (100 - 50) / 2 = 25 at the top, 75 at the
    // bottom.
    L->SetOriginalAspectRatio(2.0);
    L->SetAspectRatioLocked(false);
    EXPECT_FALSE(L->AspectRatioLocked());
    EXPECT_EQ(L->LayerRect(), (TRect{0, 25, 100, 75}));
}

TEST(LayerBase, AspectRatioFeatureOfAnImageLayer) {
    TFakeLayerOwner V;
    auto* L = V.AddImage(200, 100);
    EXPECT_FALSE(L->SupportsFeature(TRSLayerFeatures::rslfAspectRatio)); // no explicit size
    // An explicit size alone does not bring the feature: 300 x 150 has the bitmap's own 2:1 ratio,
    // so there is nothing to restore. 300 x 100 below is distorted, and the feature appears.
    L->SetBounds(0, 0, 300, 150);
    EXPECT_FALSE(L->SupportsFeature(TRSLayerFeatures::rslfAspectRatio));
    L->SetBounds(0, 0, 300, 100);
    EXPECT_TRUE(L->SupportsFeature(TRSLayerFeatures::rslfAspectRatio));
    // The height of 100 stays and the width goes back to 2 x 100 = 200. The box is centred in the
    // old 300, so it runs from 50 to 250.
    L->RestoreAspectRatio(false);
    EXPECT_EQ(L->LayerRect(), (TRect{50, 0, 250, 100}));
    EXPECT_TRUE(L->SupportsFeature(TRSLayerFeatures::rslfMoveRotationCenter));
    EXPECT_FALSE(L->SupportsFeature(TRSLayerFeatures::rslfFill));
}

// ---------------------------------------------------------------------------
// Copying and exchanging

TEST(LayerBase, SwapOfDifferentKindsIsRefusedAndChangesNothing) {
    TFakeLayerOwner V;
    auto* I = V.AddImage(10, 10);
    auto* S = V.Add(std::make_unique<TStubShapeLayer>(&V));
    I->SetName("image");
    S->SetName("shape");
    // The exception is caught by hand because its text is checked as well; FAIL reports a Swap
    // that returns normally.
    try {
        I->Swap(S);
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Layers must be of same type");
    }
    // The kinds have to be compared before anything is exchanged. A check made halfway would leave
    // the names already swapped.
    EXPECT_EQ(I->Name(), "image");
    EXPECT_EQ(S->Name(), "shape");
}

TEST(LayerBase, SwapOfImageLayersExchangesContentAndRedirectsTheView) {
    TFakeLayerOwner V;
    auto* A = V.AddImage(10, 20);
    auto* B = V.AddImage(30, 40);
    // The bitmap addresses are noted before the swap, so that moved content can be told from a
    // moved object.
    TRSBitmap* ObjA = A->GetBitmap();
    TRSBitmap* ObjB = B->GetBitmap();
    V.CurrentBitmap = ObjB;
    const TGUID GA = A->Guid();
    const uint8_t Data[3] = {1, 2, 3};
    A->SetUserData(Data, 3);
    // Content changes hands while the bitmap objects stay. A now measures 30 and B 10, and A's
    // GUID and its three bytes of user data are found on B.
    A->Swap(B);
    EXPECT_EQ(A->GetBitmap(), ObjA); // each layer keeps its bitmap object
    EXPECT_EQ(A->Width(), 30);
    EXPECT_EQ(B->Width(), 10);
    EXPECT_TRUE(CompareGUIDs(B->Guid(), GA));
    EXPECT_EQ(B->UserDataLen(), 3);
    EXPECT_EQ(A->UserDataLen(), 0);
    EXPECT_EQ(V.CurrentBitmap, ObjA); // the view follows the content it showed
}

TEST(LayerBase, AssignReleasesTheTargetsUserDataAndCopiesTheImage) {
    TFakeLayerOwner V;
    auto* Src = V.AddImage(12, 7);
    Src->GetBitmap()->Fill(static_cast<double>(clRed));
    Src->SetOpacity(0.25);
    Src->SetRotate(30);
    Src->SetName("source");
    auto* Dst = V.AddImage(3, 3);
    // The target holds 1000 bytes and the source has been given none, so after Assign the length
    // must be 0 and the pointer null, with no stale block left behind.
    const std::vector<uint8_t> Block(1000, 7);
    Dst->SetUserData(Block.data(), 1000);
    Dst->SetTag(5);
    const TGUID G = Dst->Guid();
    // Name, opacity, rotation and image come from the source. The tag and the GUID stay the
    // target's own, so whoever refers to the layer by its GUID still finds it.
    Dst->Assign(Src);
    EXPECT_EQ(Dst->UserDataLen(), 0);
    EXPECT_EQ(Dst->UserData(), nullptr);
    EXPECT_EQ(Dst->Tag(), 5);
    EXPECT_TRUE(CompareGUIDs(Dst->Guid(), G));
    EXPECT_EQ(Dst->Name(), "source");
    EXPECT_DOUBLE_EQ(Dst->Opacity(), 0.25);
    EXPECT_DOUBLE_EQ(Dst->Rotate(), 30);
    EXPECT_EQ(Dst->Width(), 12);
    // Pixel (5, 5) lies outside the target's former 3 x 3 bitmap, so it also shows that the bitmap
    // took the source's size. Red is the third member of TRGB.
    EXPECT_EQ(Dst->GetBitmap()->GetPixels_rs24RGB(5, 5), (TRGB{0, 0, 255}));
}

TEST(LayerBase, MaskInvertedStaysOffOnAnImageLayerThatIsNoMask) {
    TFakeLayerOwner V;
    V.AddImage(10, 10);
    auto* L = V.AddImage(4, 4);
    L->GetBitmap()->Fill(static_cast<double>(clBlack));
    // The layer is not a mask yet, so the request is dropped and the flag stays off.
    L->SetMaskInverted(true);
    EXPECT_FALSE(L->MaskInverted());
    L->SetIsMask(true);
    L->SetMaskInverted(true);
    EXPECT_TRUE(L->MaskInverted());
    // Switching the flag on for a mask inverts the pixels, black to white. Had the refused call
    // above inverted them too, this second inversion would have brought back black.
    EXPECT_EQ(L->GetBitmap()->GetPixels_rs24RGB(0, 0), (TRGB{255, 255, 255}));
    // Layer 0 finds its mask by position: the mask is the layer at index 1.
    EXPECT_EQ(V.Get(0)->GetLayerMaskIndex(), 1);
    EXPECT_EQ(L->KindStr(), "Mask");
}

TEST(LayerBase, NamesAndDescriptions) {
    TFakeLayerOwner V;
    // The two sizes reach both forms of the description: a 1 x 1 image reads "Blank", the 64 x 48
    // one gives its dimensions.
    auto* L0 = V.AddImage(1, 1);
    auto* L1 = V.AddImage(64, 48);
    EXPECT_EQ(L0->GetDefaultName(false, false), "Background");
    EXPECT_EQ(L1->GetDefaultName(false, true), "Layer 1: Image");
    EXPECT_EQ(L0->GetDescription(), "Blank");
    EXPECT_EQ(L1->GetDescription(), "64 x 48 pixels");
}

// A merged name carries a shape's name (in English only) or a text of more than four
// characters, cut in characters to 25 with "..." after it.
TEST(LayerBase, DefaultNamesMergeTheirDescription) {
    const TRSShapeCatalogueHooks saved = ShapeCatalogueHooks();
    SetShapeCatalogueHooks(test::StandInCatalogue());
    struct TRestore {
        const TRSShapeCatalogueHooks& Hooks;
        ~TRestore() { SetShapeCatalogueHooks(Hooks); }
    } restore{saved};
    TFakeLayerOwner V;
    V.AddImage(10, 10);
    auto* S = static_cast<TRSShapeLayer*>(V.Add(std::make_unique<TRSShapeLayer>(&V)));
    S->SetShape(TRSShape::rssEllipse);
    V.AddImage(4, 4);
    auto* T = static_cast<TRSTextLayer*>(V.Add(std::make_unique<TRSTextLayer>(&V)));
    ASSERT_FALSE(S->GetDescription().empty());
    EXPECT_EQ(S->GetDefaultName(true, false), "Layer 1: " + S->GetDescription());
    // A merged description takes the place of the kind: asking for both gives the same name as
    // asking for the description alone.
    EXPECT_EQ(S->GetDefaultName(true, true), "Layer 1: " + S->GetDescription());
    EXPECT_EQ(S->GetDefaultName(false, true), "Layer 1: Shape");
    // The limit of 25 counts the prefix. "Layer 3: " has 9 characters, which leaves 16 for the
    // text: 16 letters stay whole, 17 are cut to 16 and get the dots. Four characters are too few
    // to merge, so the name falls back to the kind, if asked for.
    const struct {
        const char* text;
        const char* merged;   // GetDefaultName(true, false)
        const char* withKind; // GetDefaultName(true, true)
    } cases[] = {
        {"abcd", "Layer 3", "Layer 3: Text"},
        {"abcde", "Layer 3: abcde", "Layer 3: abcde"},
        {"abcdefghijklmnop", "Layer 3: abcdefghijklmnop", "Layer 3: abcdefghijklmnop"},
        {"abcdefghijklmnopq", "Layer 3: abcdefghijklmnop...", "Layer 3: abcdefghijklmnop..."},
        {"abcdefghijklmnopqrstuvwxy", "Layer 3: abcdefghijklmnop...", "Layer 3: abcdefghijklmnop..."},
        // Characters, not bytes: four umlauts are four characters.
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "Layer 3", "Layer 3: Text"},
        {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84\xC3\x96\xC3\x9C"
         "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84\xC3\x96\xC3\x9C",
         "Layer 3: \xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84\xC3\x96\xC3\x9C"
         "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84\xC3\x96...",
         nullptr},
    };
    for (const auto& c : cases) {
        T->SetText(c.text);
        EXPECT_EQ(T->GetDefaultName(true, false), c.merged) << c.text;
        // A null withKind marks a case where the name with kind is not checked.
        if (c.withKind) {
            EXPECT_EQ(T->GetDefaultName(true, true), c.withKind) << c.text;
        }
        EXPECT_EQ(T->GetDefaultName(false, false), "Layer 3") << c.text;
    }
}

// ---------------------------------------------------------------------------
// Image layer housekeeping

TEST(ImageLayer, ClearAndCropAlpha) {
    TFakeLayerOwner V;
    auto* L = V.AddImage(50, 50);
    L->SetBounds(5, 6, 50, 50);
    // A size of 0 x 0 gives a 1 x 1 bitmap and moves the layer to (1, 1), whatever its position
    // was.
    L->Clear(clBlue, 0, 0);
    EXPECT_EQ(L->OriginalWidth(), 1);
    EXPECT_EQ(L->PosX(), 1);
    EXPECT_EQ(L->PosY(), 1);
    L->SetBounds(5, 6, 50, 50);
    // With a real size the layer keeps its position of (5, 6).
    L->Clear(clBlue, 200, 100);
    EXPECT_EQ(L->PosX(), 5);
    EXPECT_EQ(L->Width(), 200); // the explicit size is dropped

    EXPECT_TRUE(L->CropAlpha()); // no alpha channel: the whole bitmap
    EXPECT_EQ(L->OriginalWidth(), 200);
    // The bitmap now has an alpha channel with nothing opaque in it. There is no area to crop to,
    // so CropAlpha returns false and leaves the size alone.
    L->GetBitmap()->AlphaFill(0, false);
    EXPECT_FALSE(L->CropAlpha());
    EXPECT_EQ(L->OriginalWidth(), 200);
    // Both corners belong to the rectangle: columns 20 to 29 and rows 10 to 14 make 10 x 5 opaque
    // pixels.
    L->GetBitmap()->AlphaFillRect(20, 10, 29, 14, 255, false);
    L->SetBounds(5, 6, 400, 100); // shown twice as wide
    EXPECT_TRUE(L->CropAlpha());
    EXPECT_EQ(L->OriginalWidth(), 10);
    EXPECT_EQ(L->OriginalHeight(), 5);
    // The crop offset is scaled as the layer is shown, 400 / 200 = 2 across and 100 / 100 = 1
    // down: 5 + 20 x 2 = 45 and 6 + 10 x 1 = 16. The width becomes 10 x 2 = 20, so the visible
    // part stays where it was.
    EXPECT_EQ(L->PosX(), 45);
    EXPECT_EQ(L->PosY(), 16);
    EXPECT_EQ(L->Width(), 20);
}

TEST(ImageLayer, TemplateConstructorKeepsTheFactorOnlyForLargeLayers) {
    // Here ew and eh are the bitmap size expected for a factor of 2. The 500 x 500 template
    // ignores the factor. The 1200 x 1000 one doubles its bitmap to 2400 x 2000 but is still shown
    // 1200 wide, so it no longer has its original size.
    struct Case {
        int32_t w, h;
        int32_t ew, eh;
        bool original;
    } cases[] = {{500, 500, 500, 500, true}, {1200, 1000, 2400, 2000, false}};
    for (const Case& c : cases) {
        TFakeLayerOwner V;
        auto* T = V.AddImage(c.w, c.h);
        T->SetBounds(3, 4, c.w, c.h);
        // This layer is given the owner but not added to its list. It is declared after V, so it
        // is destroyed while V still exists.
        TRSImageLayer L(&V, T, 2.0, false);
        EXPECT_EQ(L.OriginalWidth(), c.ew);
        EXPECT_EQ(L.OriginalHeight(), c.eh);
        EXPECT_EQ(L.IsOriginalSize(), c.original);
        EXPECT_EQ(L.Width(), c.w);
        EXPECT_EQ(L.PosX(), 3);
    }
}

// ---------------------------------------------------------------------------
// Drawing rectangles, hit testing, conversions

TEST(LayerPaint, ScaledLayersDrawAtTheZoomedSize) {
    // Smoothed shapes are drawn at twice that size (below a million pixels).
    struct Case {
        // At zoom 200 the 100 x 50 box becomes 200 x 100 if the layer scales and stays 100 x 50 if
        // not. Smoothing doubles either: 400 x 200 or 200 x 100.
        bool scaled, smooth;
        int32_t ew, eh;
    } cases[] = {
        {true, false, 200, 100}, {false, false, 100, 50}, {true, true, 400, 200}, {false, true, 200, 100}};
    for (const Case& c : cases) {
        TFakeLayerOwner V;
        V.Zoom = 200;
        V.AddImage(300, 300);
        auto* S = V.Add(std::make_unique<TStubShapeLayer>(&V));
        S->SetBounds(10, 10, 100, 50);
        S->SetScaled(c.scaled);
        S->SetAntiAlias(c.smooth);
        TRSBitmap Dst(800, 800, TRSPixelFormat::rs24RGB);
        S->PaintTo(&Dst, 1, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, true, false,
                   TResampleFilter::rfNone, TRSAntialiasMode::rsrNone, false);
        EXPECT_EQ(S->DrawnWidth, c.ew) << c.scaled;
        EXPECT_EQ(S->DrawnHeight, c.eh) << c.scaled;
        // The size on the destination follows the zoom alone; the doubling for smoothing must not
        // show up here.
        EXPECT_EQ(S->DrawingInfo().WidthDst, c.scaled ? 200 : 100);
    }
}

TEST(LayerPaint, CroppedLayerHalfOutsideLayer0OnTheLeft) {
    TFakeLayerOwner V;
    V.OffsetX_ = 10;
    V.OffsetY_ = 10;
    V.AddImage(100, 100);
    auto* L = V.AddImage(40, 20);
    // With the offset of 10 the layer starts at screen x = -20 + 10 = -10, which is 20 pixels left
    // of layer 0. Cropping skips those 20 source columns and leaves 40 - 20 = 20 to draw.
    // Vertically nothing is cut: 30 + 10 = 40.
    L->SetBounds(-20, 30, 40, 20);
    L->SetCropped(true);
    TRSBitmap Dst(200, 200, TRSPixelFormat::rs24RGB);
    V.Paint(Dst);
    const TRSDrawingInfo& D = L->DrawingInfo();
    EXPECT_EQ(D.XDst, 10); // layer 0's left edge on screen
    EXPECT_EQ(D.XSrc, 20);
    EXPECT_EQ(D.WidthSrc, 20);
    EXPECT_EQ(D.WidthDst, 20);
    EXPECT_EQ(D.YDst, 40);
}

TEST(LayerPaint, HitTestWithTolerance) {
    // A 10 x 10 layer at (0, 0), zoom 100, fully transparent but for the opaque pixels given.
    struct Case {
        // The point tested is (5, 5). The tolerance reaches along the row and the column but not
        // diagonally, so (6, 6) and (4, 4) miss although they are nearer than (7, 5).
        std::vector<TPoint> opaque;
        int32_t tolerance;
        bool expected;
    } cases[] = {
        {{{7, 5}}, 2, true},          // two to the right
        {{{3, 5}}, 2, true},          // two to the left
        {{{5, 8}}, 2, false},         // three below: beyond the tolerance
        {{{6, 6}, {4, 4}}, 2, false}, // diagonal neighbours only
        {{{5, 5}}, 0, true},          {{{6, 5}}, 0, false},
    };
    for (const Case& c : cases) {
        TFakeLayerOwner V;
        V.AddImage(50, 50);
        auto* L = V.AddImage(10, 10);
        L->GetBitmap()->AlphaFill(0, false);
        for (const TPoint& p : c.opaque)
            L->GetBitmap()->AlphaFillRect(p.X, p.Y, p.X, p.Y, 255, false);
        // Nothing is painted in this test, so the client box is worked out by a direct call before
        // the hit tests.
        L->CalcClientAreaBox(true);
        EXPECT_EQ(L->PointOverLayer(5, 5, false, c.tolerance), c.expected)
            << c.opaque[0].X << "," << c.opaque[0].Y;
        // With the third argument true the box alone decides, so the transparent pixels at the
        // point do not matter.
        EXPECT_TRUE(L->PointOverLayer(5, 5, true, c.tolerance));
    }
    TFakeLayerOwner V;
    V.AddImage(50, 50);
    auto* L = V.AddImage(10, 10); // no alpha channel: anywhere in its box
    L->CalcClientAreaBox(true);
    EXPECT_TRUE(L->PointOverLayer(0, 0, false, 0));
    EXPECT_TRUE(L->PointOverLayer(10, 10, false, 0)); // edges included
    // The right edge is at 10, so 11 misses without a tolerance, while 12 below is just within 10
    // + 2.
    EXPECT_FALSE(L->PointOverLayer(11, 5, false, 0));
    EXPECT_TRUE(L->PointOverLayer(12, 5, false, 2));
}

TEST(LayerPaint, PointSpaces) {
    TFakeLayerOwner V;
    V.Zoom = 200;
    V.OffsetX_ = 5;
    V.AddImage(100, 100);
    auto* L = V.AddImage(10, 10);
    using enum TRSPointBase;
    // The box comes as height, width, top, left, in that order. A range runs from 0 to 1000 across
    // it: x = 15 in a box from 10 to 20 is 500. A size of 0 counts as 1, so 500 gives 10 + 0.5 =
    // 10.5. The client area adds zoom and offset: 20 x 2 + 5 = 45 across, 20 x 2 + 0 = 40 down.
    struct Case {
        double x, y;
        double h, w, py, px;
        TRSPointBase from, to;
        double ex, ey;
    } cases[] = {
        {500, 500, 0, 0, 20, 10, rspbRange, rspbBitmap, 10.5, 20.5},
        {15, 30, 20, 10, 20, 10, rspbBitmap, rspbRange, 500, 500},
        {1000, 0, 20, 10, 20, 10, rspbRange, rspbClientArea, 45, 40},
        {45, 40, 20, 10, 20, 10, rspbClientArea, rspbRange, 1000, 0},
        {45, 40, 20, 10, 20, 10, rspbClientArea, rspbBitmap, 20, 20},
        {20, 20, 20, 10, 20, 10, rspbBitmap, rspbClientArea, 45, 40},
    };
    for (const Case& c : cases) {
        // ConvertPointBase writes its result into x and y, so it works on copies of the constant
        // case.
        double x = c.x, y = c.y;
        L->ConvertPointBase(x, y, c.h, c.w, c.py, c.px, c.from, c.to);
        EXPECT_DOUBLE_EQ(x, c.ex);
        EXPECT_DOUBLE_EQ(y, c.ey);
    }
    double x = 1, y = 1;
    try {
        // 9 is no enumerator of TRSPointBase; such a base must raise an exception instead of
        // returning an unconverted point.
        L->ConvertPointBase(x, y, 1, 1, 0, 0, rspbRange, static_cast<TRSPointBase>(9));
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Base Conversin Error");
    }
}

TEST(LayerPaint, PDFPlacement) {
    // The rectangle is left, top, width, height, and the offsets are its left and top negated: (5,
    // -7) gives (-5, 7). In the second case the page width is the tighter fit, 595 / 220 = 2.70
    // against 842 / 110 = 7.65, and sets the scale.
    struct Case {
        TRSRectangle rect;
        int32_t paperW, paperH, margin;
        double scale;
        int32_t ox, oy;
    } cases[] = {
        {{0, 0, 220, 110}, 0, 0, 10, 72.0 / 110, 0, 0},
        {{5, -7, 220, 110}, 595, 842, 0, 595.0 / 220, -5, 7},
        {{3, 4, 0, 0}, 0, 0, 10, 1.0, -3, -4}, // no layers area: scale 1, not a division by 0
    };
    for (const Case& c : cases) {
        TFakeLayerOwner V;
        auto* L = V.AddImage(10, 10);
        V.Rect = c.rect;
        V.Params.SetPDF_PaperWidth(c.paperW);
        V.Params.SetPDF_PaperHeight(c.paperH);
        V.Params.SetPDF_PageMargin(c.margin);
        double s = 0;
        int32_t m = 0, ox = 0, oy = 0;
        L->GetPDFPlacement(s, m, ox, oy);
        EXPECT_DOUBLE_EQ(s, c.scale);
        EXPECT_EQ(m, c.margin);
        EXPECT_EQ(ox, c.ox);
        EXPECT_EQ(oy, c.oy);
    }
    TRSImageLayer Free(nullptr, 4, 4);
    double s = 0;
    // The outputs start at 9 so that a call which left them untouched would fail. Without an owner
    // the scale must be 1 and the rest 0.
    int32_t m = 9, ox = 9, oy = 9;
    Free.GetPDFPlacement(s, m, ox, oy);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(m + ox + oy, 0);
}

TEST(LayerPaint, SelectionAndGroupsGoThroughTheView) {
    TFakeLayerOwner V;
    V.AddImage(10, 10);
    auto* A = V.AddImage(5, 5);
    auto* B = V.AddImage(5, 5);
    // Without multiple selection a layer's state follows the view's current index: 2 is B, so B
    // reads as selected and A does not.
    V.Options.Exclude(TRSLayerOption::loAllowMultiSelect);
    V.Current = 2;
    EXPECT_TRUE(B->Selected());
    EXPECT_FALSE(A->Selected());
    A->SetSelected(true); // single selection: the flag is the view's
    EXPECT_EQ(V.SelectionChanges, 0);
    V.Options.Include(TRSLayerOption::loAllowMultiSelect);
    A->SetSelected(true);
    EXPECT_TRUE(A->Selected());
    EXPECT_EQ(V.SelectionChanges, 1);
    // B joins group 3 first, without SetSelected having been called on it, so the one group
    // selection counted comes from A's call.
    B->SetGroupIndex(3);
    A->SetGroupIndex(3);
    EXPECT_EQ(V.GroupSelections, 1); // A is selected: the view selects its group
    EXPECT_EQ(A->LayerIndex(), 1);
    // A layer without an owner has no view to ask: it reads as unselected and has index -1.
    TRSImageLayer Free(nullptr, 2, 2);
    EXPECT_FALSE(Free.Selected());
    EXPECT_EQ(Free.LayerIndex(), -1);
}

} // namespace layer_base_test
} // namespace rs

namespace rs {
namespace layer_base_test {

TEST(LayerBase, MeasurementOfAnImageLayer) {
    TFakeLayerOwner V;
    V.AddImage(10, 10);
    auto* L = V.AddImage(20, 10);
    // At 100 dots per inch the 20 x 10 box is 0.2 x 0.1 inches, hence the area of 0.02 below. In
    // pixels the default aspect gives 20 x 10 = 200, and the length aspect the perimeter, 2 x (20
    // + 10) = 60.
    V.Params.SetDpiX(100);
    V.Params.SetDpiY(100);
    EXPECT_DOUBLE_EQ(L->RulerValue(TRSRulerAspect::rsrDefault), 200.0); // pixels: the box area
    EXPECT_DOUBLE_EQ(L->RulerValue(TRSRulerAspect::rsrLength), 60.0);
    L->SetRulerUnits(TRSUnits::rsuInches);
    EXPECT_DOUBLE_EQ(L->RulerValue(TRSRulerAspect::rsrArea), 0.02);
    // The second argument adds the superscript two for an area; the hint below gives the unit
    // without it.
    EXPECT_EQ(L->FormatRulerValue(0.02, true), "0.02 inches\u00B2");
    EXPECT_EQ(L->RulerHint(), "Area: 0.02 inches");
    TRSImageLayer Free(nullptr, 5, 5);
    EXPECT_EQ(Free.RulerValue(TRSRulerAspect::rsrArea), 0.0);
}

TEST(LayerBase, ConversionAsksTheView) {
    // The owner records each request instead of converting, so the test sees exactly which
    // arguments the layer passes on. The last parameter is not recorded.
    struct TConvertingOwner : TFakeLayerOwner {
        void LayersConvertLayersEx(int32_t Index, TRSLayerKind Kind, double Q, bool Crop, bool Images,
                                   bool Undo, bool) override {
            Calls.push_back({Index, static_cast<int32_t>(Kind), Q, Crop, Images, Undo});
        }
        // This alone does not request undo. The first conversion runs before
        // loAutoUndoChangesByCode is included and passes false; the second runs after it and
        // passes true.
        bool AutoUndo() const override { return true; }
        struct Call {
            int32_t index, kind;
            double q;
            bool crop, images, undo;
        };
        std::vector<Call> Calls;
    } V;
    V.AddImage(10, 10);
    auto* L = V.AddImage(5, 5);
    L->ConvertToImageLayer(2.0, false);
    V.Options.Include(TRSLayerOption::loAutoUndoChangesByCode);
    L->ConvertToPolylineLayer();
    // ASSERT rather than EXPECT: with fewer than two calls the indexing below would read past the
    // end of the vector.
    ASSERT_EQ(V.Calls.size(), 2u);
    EXPECT_EQ(V.Calls[0].index, 1);
    EXPECT_EQ(V.Calls[0].kind, 0);
    EXPECT_EQ(V.Calls[0].q, 2.0);
    EXPECT_TRUE(V.Calls[0].images);
    EXPECT_FALSE(V.Calls[0].undo);
    EXPECT_EQ(V.Calls[1].kind, 3);
    EXPECT_TRUE(V.Calls[1].crop);
    EXPECT_FALSE(V.Calls[1].images);
    EXPECT_TRUE(V.Calls[1].undo);
}

} // namespace layer_base_test
} // namespace rs

namespace rs {
namespace layer_base_test {

TEST(LayerPaint, CachedDrawingIsKeptUntilAChangeWithReset) {
    TFakeLayerOwner V;
    V.Caching = -1;
    V.AddImage(200, 200);
    auto* S = V.Add(std::make_unique<TStubShapeLayer>(&V));
    S->SetBounds(10, 10, 50, 40);
    TRSBitmap Dst(200, 200, TRSPixelFormat::rs24RGB);
    V.Paint(Dst);
    V.Paint(Dst);
    // Two paints but one drawing: the second paint reuses the cached one. The pixel check that
    // follows makes sure the reused drawing still reaches the destination, (30, 30) being inside
    // the box.
    EXPECT_EQ(S->Draws, 1);
    EXPECT_EQ(Dst.GetPixels_rs24RGB(30, 30), (TRGB{0, 0, 255}));
    S->SetVisibleBox(false); // a notice without reset keeps the drawing
    V.Paint(Dst);
    EXPECT_EQ(S->Draws, 1);
    S->SetBorderWidth(3); // with reset
    V.Paint(Dst);
    EXPECT_EQ(S->Draws, 2);
    V.Zoom = 200; // another size
    V.Paint(Dst);
    EXPECT_EQ(S->Draws, 3);
    V.Caching = 0; // not cached: drawn every time
    V.Paint(Dst);
    V.Paint(Dst);
    // Two paints without the cache add two drawings to the three so far.
    EXPECT_EQ(S->Draws, 5);
}

} // namespace layer_base_test
} // namespace rs
