// The chroma-key colour test and the colour-keyed erase built on it.
#include <gtest/gtest.h>

#include <algorithm>

#include "rschromakey.h"
#include "rsxbitmaps.h"

namespace chromakey_test {

using namespace rs;

// Tolerance 0.42 and saturation 30 are the view's chroma-key defaults as the smart eraser
// passes them (twice the tolerance).
TEST(ChromaKey, TheTestWeighsChromaAndSaturation) {
    // One row gives the arguments of a single colour test and the answer it must return.
    struct Case {
        const char* Name;
        TRGB Key, Pixel; // b, g, r
        double Tolerance;
        int32_t Saturation;
        bool Keyed;
    };
    // Rows set one limit wide so that the other decides: with saturation 100 allowed only chroma
    // can refuse red, and with tolerance 3.0 only saturation can refuse grey. The test is not
    // symmetric: a white key takes {200, 200, 255}, while that colour as key refuses white. In the
    // last row the tint's saturation is about 2 (5 of 255), far below 30, so the zero tolerance
    // refuses it.
    const Case cases[] = {
        {"the key itself", {255, 255, 255}, {255, 255, 255}, 0.42, 30, true},
        {"grey under a white key", {255, 255, 255}, {90, 90, 90}, 0.42, 30, true},
        {"pale pink, saturation 21", {200, 200, 255}, {255, 255, 255}, 0.42, 30, false}, // key pink, white
                                                                                         // pixel
        {"white under a pale pink key", {255, 255, 255}, {200, 200, 255}, 0.42, 30, true},
        // Close in chroma (0.124 of 0.14) but saturation 33 > 30: a grey key keeps it; the
        // largest channel difference (85) alone would have erased it.
        {"pink under a white key", {255, 255, 255}, {170, 170, 255}, 0.42, 30, false},
        {"pink with saturation 40 allowed", {255, 255, 255}, {170, 170, 255}, 0.42, 40, true},
        {"red under a white key, any saturation", {255, 255, 255}, {0, 0, 255}, 0.42, 100, false},
        {"red under a white key, wide tolerance", {255, 255, 255}, {0, 0, 255}, 3.0, 100, true},
        {"red key, near red", {0, 0, 255}, {20, 20, 230}, 0.42, 30, true},
        {"red key, grey refused by saturation", {0, 0, 255}, {128, 128, 128}, 3.0, 30, false},
        {"red key, dark red out of chroma", {0, 0, 255}, {0, 0, 128}, 0.42, 30, false},
        {"zero tolerance, a tint", {255, 255, 255}, {250, 255, 255}, 0.0, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TRSChromaKeyTest(c.Key, c.Tolerance, c.Saturation).Keyed(c.Pixel), c.Keyed);
    }
    // This distance explains the two red rows above: 0.373 exceeds the 0.14 that tolerance 0.42
    // allows, but is accepted at 3.0.
    EXPECT_NEAR(ChromaDistance(TRGB{255, 255, 255}, TRGB{0, 0, 255}), 0.3730, 1e-3);
}

// A 12 x 8 picture: white left half, pink right half, one grey pixel; the erase of white.
TEST(ChromaKey, TheErasureKeepsToItsRectangleShapeAndKey) {
    struct Case {
        const char* Name;
        TRSPixelFormat Format;
        // Right and Bottom are exclusive, and the rectangle may reach past the picture, as the
        // first row's does.
        TRect Rect;
        bool Elliptical;
        // The alpha a keyed pixel ends with, unless its alpha was lower already; 0 is fully
        // transparent.
        uint8_t Alpha;
    };
    const Case cases[] = {
        {"rectangle", TRSPixelFormat::rs24RGB, TRect{-2, -1, 10, 9}, false, 0},
        {"ellipse", TRSPixelFormat::rs24RGB, TRect{0, 0, 12, 8}, true, 0},
        {"half erased", TRSPixelFormat::rs24RGB, TRect{0, 0, 12, 8}, false, 128},
        {"32-bit picture", TRSPixelFormat::rs32RGB, TRect{0, 0, 12, 8}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSBitmap b(12, 8, c.Format);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 12; ++x)
                b.SetPixels(x, y, x < 6 ? TRGB{255, 255, 255} : TRGB{170, 170, 255});
        // Sits in the white half and differs from the key only in brightness, so the erase must
        // take it too.
        b.SetPixels(2, 3, TRGB{60, 60, 60});
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 12; ++x)
                b.SetAlpha(x, y, 255);
        b.AlphaChannel()->SetFull(true);
        b.SetAlpha(1, 1, 40); // already more transparent than the erase: stays
        EXPECT_TRUE(ColorKeyErase(b, c.Rect, c.Elliptical, TRGB{255, 255, 255}, 0.42, 30, c.Alpha));
        // An erase that lowered alpha must leave the channel no longer marked as opaque
        // throughout.
        EXPECT_FALSE(b.AlphaChannel()->Full());
        // Taken from the unclipped rectangle, because the ellipse is inscribed in that and its
        // coordinates count from the rectangle's corner.
        const int32_t w = c.Rect.Right - c.Rect.Left, h = c.Rect.Bottom - c.Rect.Top;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const bool inRect =
                    x >= c.Rect.Left && x < c.Rect.Right && y >= c.Rect.Top && y < c.Rect.Bottom;
                const bool inShape =
                    inRect &&
                    (!c.Elliptical || InsideInscribedEllipse(x - c.Rect.Left, y - c.Rect.Top, w, h));
                // Pink keeps 255 even inside the shape, since its saturation of 33 exceeds the 30
                // allowed.
                int want = x < 6 && inShape ? c.Alpha : 255; // grey is key-coloured too
                // With Alpha 128 the pixel stays at 40, with Alpha 0 it drops to 0; outside the
                // shape, min(255, 40) still gives the seeded value.
                if (x == 1 && y == 1)
                    want = std::min(want, 40);
                EXPECT_EQ(b.GetAlpha(x, y), want) << x << "," << y;
            }
        EXPECT_EQ(b.GetPixels(0, 0), (TRGB{255, 255, 255})); // colours stay
    }
    TRSBitmap pink(4, 4, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            pink.SetPixels(x, y, TRGB{170, 170, 255});
    // The result is false when nothing is erased: here no pixel matches the key.
    EXPECT_FALSE(ColorKeyErase(pink, TRect{0, 0, 4, 4}, false, TRGB{255, 255, 255}, 0.42, 30, 0));
    // The key matches every pixel, but the rectangle lies wholly outside the 4 x 4 picture.
    EXPECT_FALSE(ColorKeyErase(pink, TRect{5, 5, 9, 9}, false, TRGB{170, 170, 255}, 0.42, 30, 0));
    // Left equals Right, so the rectangle is empty although it starts inside the picture.
    EXPECT_FALSE(ColorKeyErase(pink, TRect{3, 3, 3, 9}, false, TRGB{170, 170, 255}, 0.42, 30, 0));
    EXPECT_EQ(pink.GetAlpha(0, 0), 255);
}

} // namespace chromakey_test
