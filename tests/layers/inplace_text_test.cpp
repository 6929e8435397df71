// What an in-place editor edits of each layer kind (IRSInPlaceText): the text or label, the
// editor's font height at a zoom, where the text lies, what typing sizes, formatted text, and
// the text written back. Kinds without a text give none.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "graphics.h"
#include "rsxlayers_line.h"
#include "rsxlayers_shape.h"
#include "rsxlayers_text.h"

namespace rs::test::inplace_text_test {

TFont Font20() {
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetHeight(-20);
    return f;
}

std::unique_ptr<TRSLayer> Text(bool Scaled, bool AutoSize, bool Formatted, bool Label) {
    auto l = std::make_unique<TRSTextLayer>(nullptr);
    l->SetFont(Font20());
    l->SetText("hello");
    l->SetScaled(Scaled);
    l->SetAutoSize(AutoSize);
    l->SetEnableFormatting(Formatted);
    if (Label)
        l->SetRulerMode(TRSRulerMode::rsrmLabel);
    return l;
}

std::unique_ptr<TRSLayer> Line(bool Scaled) {
    auto l = std::make_unique<TRSLineLayer>(nullptr);
    l->SetLabelFont(Font20());
    l->SetLabelText("label");
    l->SetScaled(Scaled);
    return l;
}

TEST(InPlaceText, WhatEachKindGivesTheEditor) {
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TRSLayer>()> Make;
        std::string Text;
        int32_t FontHeightAt150;
        bool HasRect;
        TRSInPlaceGrowth Growth;
        bool Formatted;
    } cases[] = {
        {"text", [] { return Text(true, false, false, false); }, "hello", -30, false, TRSInPlaceGrowth::None,
         false},
        {"text, unscaled", [] { return Text(false, false, false, false); }, "hello", -20, false,
         TRSInPlaceGrowth::None, false},
        {"text, auto-sized", [] { return Text(true, true, false, false); }, "hello", -30, false,
         TRSInPlaceGrowth::Item, false},
        {"text, formatted", [] { return Text(true, false, true, false); }, "hello", -30, false,
         TRSInPlaceGrowth::None, true},
        // A label shows the ruler value: its formatting goes off, the plain editor edits it.
        {"text, formatted label", [] { return Text(true, false, true, true); }, "hello", -30, false,
         TRSInPlaceGrowth::None, false},
        {"line label", [] { return Line(true); }, "label", -30, true, TRSInPlaceGrowth::Editor, false},
        {"line label, unscaled", [] { return Line(false); }, "label", -20, true, TRSInPlaceGrowth::Editor,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TRSLayer> layer = c.Make();
        IRSInPlaceText* t = layer->InPlaceText();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->InPlaceString(), c.Text);
        EXPECT_EQ(t->InPlaceFont().Height(), -20);
        EXPECT_EQ(t->InPlaceFontHeight(1.5), c.FontHeightAt150);
        TRect r{};
        EXPECT_EQ(t->InPlaceRect(r), c.HasRect);
        EXPECT_EQ(t->InPlaceGrowth(), c.Growth);
        EXPECT_EQ(t->InPlaceFormatted(), c.Formatted);
        // The typed text goes back where it came from.
        t->SetInPlaceString("typed");
        EXPECT_EQ(t->InPlaceString(), "typed");
    }
    TRSShapeLayer shape(nullptr);
    EXPECT_EQ(shape.InPlaceText(), nullptr);
}

TEST(InPlaceText, FormattedTextIsWrittenBackInBothForms) {
    TRSTextLayer layer(nullptr);
    layer.SetEnableFormatting(true);
    layer.SetText("plain");
    IRSInPlaceText& t = *layer.InPlaceText();
    EXPECT_TRUE(t.InPlaceRTF().empty());
    const std::string rtf = "{\\rtf1\\ansi new}";
    t.SetInPlaceFormatted("new", rtf);
    EXPECT_EQ(layer.RichText(), rtf);
    EXPECT_EQ(t.InPlaceRTF(), rtf);
    EXPECT_FALSE(layer.Text().empty());
    // Plain text written back drops the formatting, as the text layer's writer does.
    t.SetInPlaceString("again");
    EXPECT_EQ(layer.Text(), "again");
    EXPECT_TRUE(t.InPlaceRTF().empty());
}

} // namespace rs::test::inplace_text_test
