// The radio group and the combo box's change event: what the user's choice raises and what
// setting a value from code raises.
#include <gtest/gtest.h>

#include "controls.h"
#include "radiogroup.h"

namespace rs {
namespace radiogroup_test {

TEST(RadioGroup, ItemIndexClicksAndRange) {
    TRadioGroup g;
    g.SetCaption("Flip");
    g.AddItem("Horzontal");
    g.AddItem("Vertical");
    int32_t clicks = 0;
    g.OnClick = [&](TObject*) { ++clicks; };
    EXPECT_EQ(g.Caption(), "Flip");
    EXPECT_EQ(g.ItemIndex(), -1);
    struct Case {
        int32_t Set, Index, Clicks;
    };
    // A change raises one click; the same index or an index outside the list (none) as set.
    for (const Case c : {Case{1, 1, 1}, Case{1, 1, 1}, Case{0, 0, 2}, Case{5, -1, 3}, Case{-1, -1, 3}}) {
        g.SetItemIndex(c.Set);
        EXPECT_EQ(g.ItemIndex(), c.Index) << c.Set;
        EXPECT_EQ(clicks, c.Clicks) << c.Set;
    }
    g.Click(1);
    EXPECT_EQ(g.ItemIndex(), 1);
    EXPECT_EQ(clicks, 4);
    EXPECT_EQ(g.Item(1), "Vertical");
    EXPECT_EQ(g.Item(2), "");
    g.SetColumns(0);
    EXPECT_EQ(g.Columns(), 1);
}

TEST(ComboBox, OnlyTheUsersChoiceRaisesOnChange) {
    TComboBox c;
    c.SetStyle(TComboBoxStyle::csDropDownList);
    c.AddItem("Normal");
    c.AddItem("Add");
    int32_t changes = 0;
    c.OnChange = [&](TObject*) { ++changes; };
    c.SetItemIndex(1);
    EXPECT_EQ(changes, 0);
    c.Select(0);
    EXPECT_EQ(c.ItemIndex(), 0);
    EXPECT_EQ(changes, 1);
}

} // namespace radiogroup_test
} // namespace rs
