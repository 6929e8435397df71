/*
 * Checks that shortcuts survive conversion to text and back and to a key with shift state and
 * back, and that drawing enums keep fixed ordinals. Text that cannot be read gives 0, and a key
 * without a name gives empty text.
 */
#include "uitypes.h"

#include <gtest/gtest.h>

namespace rs {
namespace uitypes_test {

TEST(ShortCuts, TextBothWays) {
    using enum TShiftStateItem;
    struct Case {
        TShortCut sc;
        const char* text;
    };
    // Modifiers are written in the order Shift, Ctrl, Alt. Keypad keys carry the prefix Num, which
    // keeps "Num +" apart from the plus that joins the parts.
    const Case cases[] = {
        {static_cast<TShortCut>(scCtrl | 'L'), "Ctrl+L"},
        {static_cast<TShortCut>(scShift | vkF4), "Shift+F4"},
        {static_cast<TShortCut>(scAlt | vkReturn), "Alt+Enter"},
        {static_cast<TShortCut>(scCtrl | vkPeriod), "Ctrl+."},
        {static_cast<TShortCut>(scCtrl | vkLeftBracket), "Ctrl+["},
        {static_cast<TShortCut>(scShift | scCtrl | scAlt | vkDelete), "Shift+Ctrl+Alt+Del"},
        {static_cast<TShortCut>(vkF2), "F2"},
        {static_cast<TShortCut>(scCtrl | vkSpace), "Ctrl+Space"},
        {static_cast<TShortCut>(vkAdd), "Num +"},
        {static_cast<TShortCut>(scCtrl | vkNumpad5), "Ctrl+Num 5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc) << c.text;
    }
    // Reading ignores case and the blanks around each part, although writing yields only "Ctrl+L".
    EXPECT_EQ(TextToShortCut(" ctrl + l "), static_cast<TShortCut>(scCtrl | 'L'));
    // An unknown modifier voids the whole text instead of leaving a plain L.
    EXPECT_EQ(TextToShortCut("Hyper+L"), 0);
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(TextToShortCut(""), 0);
    EXPECT_EQ(ShortCutToText(0xFF), "") << "an unnamed key";

    TShiftState s{ssCtrl, ssShift};
    TShortCut sc = ShortCut(vkA, s);
    EXPECT_EQ(sc, static_cast<TShortCut>(scCtrl | scShift | 'A'));
    TVirtualKey k;
    TShiftState back;
    ShortCutToKey(sc, k, back);
    EXPECT_EQ(k, vkA);
    EXPECT_TRUE(back == s);
    // The key code 0x100 does not fit in one byte; the result is scNone, without the modifiers
    // from s.
    EXPECT_EQ(ShortCut(0x100, s), scNone);
}

// Inserting or reordering members shifts these numbers. The checks against a count minus one tie
// the last member to its count constant, so both must change together.
TEST(DrawingEnums, StoredOrdinals) {
    EXPECT_EQ(static_cast<int>(TPenStyle::psClear), 5);
    EXPECT_EQ(static_cast<int>(TPenStyle::psAlternate), TPenStyleCount - 1);
    EXPECT_EQ(static_cast<int>(TPenMode::pmCopy), 4);
    EXPECT_EQ(static_cast<int>(TPenMode::pmXor), 14);
    EXPECT_EQ(static_cast<int>(TPenMode::pmNotXor), TPenModeCount - 1);
    EXPECT_EQ(static_cast<int>(TBrushStyle::bsClear), 1);
    EXPECT_EQ(static_cast<int>(TBrushStyle::bsDiagCross), TBrushStyleCount - 1);
}

} // namespace uitypes_test
} // namespace rs
