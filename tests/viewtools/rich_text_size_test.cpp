// A formatted text layer sized to its content: a border shape other than a rectangle takes the
// size of a "W" more and a visible box its margins in proportion, exactly as a plain text layer
// of the same font does (the plain layer's own sizes give the "W"), never a share of its size.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsxlayers_draw.h"
#include "rsxlayers_line.h"
#include "rsxlayers_text.h"
#include "rsxrichedit.h"

namespace rs {
namespace rich_text_size_test {

const char* kRtf = R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs40 Hello {\b there}\par second line})";

class RichTextSize : public ::testing::Test {
  protected:
    void SetUp() override {
        fGdiPlus = GetGlobalSettings()->UseGDIPlus();
        GetGlobalSettings()->SetUseGDIPlus(true); // text measured by the antialiased canvas
        RegisterRichTextEngine();
    }
    void TearDown() override {
        SetRichTextEngineMaker(nullptr);
        GetGlobalSettings()->SetUseGDIPlus(fGdiPlus);
    }
    bool fGdiPlus = false;
    // A layer in the pinned font, formatted or plain, sized to its content.
    static TSize Sized(bool Formatted, TRSShape Shape, TColor Fill = clNone, double Margin = 0) {
        TRSTextLayer l(nullptr);
        TFont f;
        f.SetName("DejaVu Sans");
        f.SetHeight(-20);
        l.SetFont(f);
        if (Formatted) {
            l.SetEnableFormatting(true);
            l.SetRichText(kRtf);
        } else {
            l.SetText("Hello there");
        }
        l.SetBorderShape(Shape);
        l.SetFillColor(Fill);
        l.SetHorzMargin(Margin);
        l.SetVertMargin(Margin);
        l.SizeToText(false);
        return TSize{l.Width(), l.Height()};
    }
};

// The layers share one scratch bitmap for layout passes: a line layer's pass there (drawn at
// size 0) must leave it able to measure the next layer's text.
TEST_F(RichTextSize, ALineLayersLayoutPassLeavesTheScratchMeasuringText) {
    const TSize formatted = Sized(true, TRSShape::rssRectangle), plain = Sized(false, TRSShape::rssRectangle);
    TRSLineLayer line(nullptr);
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetHeight(-20);
    line.SetLabelFont(f);
    line.SetLabelText("label");
    line.Update();
    EXPECT_EQ(Sized(true, TRSShape::rssRectangle), formatted);
    EXPECT_EQ(Sized(false, TRSShape::rssRectangle), plain);
}

TEST_F(RichTextSize, ShapedBoxesTakeAWAndTheMarginsLikePlainText) {
    // The "W" of the layer's font: what an ellipse adds to a plain text layer.
    const TSize plainRect = Sized(false, TRSShape::rssRectangle),
                plainOval = Sized(false, TRSShape::rssEllipse);
    const int32_t wx = plainOval.cx - plainRect.cx, wy = plainOval.cy - plainRect.cy;
    ASSERT_GT(wx, 5);
    ASSERT_GT(wy, 10);

    const TSize rect = Sized(true, TRSShape::rssRectangle);
    ASSERT_GT(rect.cx, 100);
    ASSERT_GT(rect.cy, 40); // two lines
    EXPECT_EQ(Sized(true, TRSShape::rssRoundRect).cx, rect.cx);
    for (const TRSShape shape : {TRSShape::rssEllipse, TRSShape::rssStar5}) {
        SCOPED_TRACE(static_cast<int>(shape));
        const TSize s = Sized(true, shape);
        EXPECT_EQ(s.cx, rect.cx + wx);
        EXPECT_EQ(s.cy, rect.cy + wy);
    }
    // With a fill the margins come again in proportion: HorzMargin x 2 x (Right + W + 1),
    // Right being the rectangle's width less one (no border: no inset).
    const TSize filled = Sized(true, TRSShape::rssEllipse, clYellow, 0.1);
    EXPECT_EQ(filled.cx, rect.cx + wx + RoundToInt32(0.1 * 2 * (rect.cx - 1 + wx + 1)));
    EXPECT_EQ(filled.cy, rect.cy + wy + RoundToInt32(0.1 * 2 * (rect.cy - 1 + wy + 1)));
}

} // namespace rich_text_size_test
} // namespace rs
