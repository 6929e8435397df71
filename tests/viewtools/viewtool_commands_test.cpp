// The view tools' mode rows: message-word captions, a row puts the view into its mode and is
// checked while it is there, and it runs only on an image view.
#include <gtest/gtest.h>

#include <string>

#include "rscommands.h"
#include "rsmsgwords.h"
#include "tool_view.h"

namespace rs::test::viewtool_commands_test {

using ViewToolCommands = TToolViewTest;

TEST_F(ViewToolCommands, RowsAreWordCaptionedChoicesOfTheViewsMode) {
    const std::vector<const TRSCommand*> rows = Commands().InCategory("view tools");
    ASSERT_FALSE(rows.empty());
    for (const TRSCommand* r : rows) {
        SCOPED_TRACE(r->Name);
        ASSERT_TRUE(r->CaptionWord.has_value());
        EXPECT_EQ(r->CaptionText(), GetMsgWord(*r->CaptionWord));
        EXPECT_EQ(r->Style, TRSCommandStyle::rscmdChoice);
    }
    struct Case {
        const char* Row;
        TRSMouseInteractItems Item;
    };
    const Case cases[] = {
        {"tool.Crop", TRSMouseInteractItems::miCropTool},
        {"tool.ColorPicker", TRSMouseInteractItems::miColorPicker},
        {"tool.MeasureEllipse", TRSMouseInteractItems::miMeasureEllipse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Row);
        const TRSCommand* r = Commands().Find(c.Row);
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(CommandChecked(*r, {v.get()}));
        ASSERT_TRUE(RunCommand(*r, {v.get()}));
        EXPECT_TRUE(v->MouseInteractGeneral().Contains(c.Item));
        EXPECT_TRUE(CommandChecked(*r, {v.get()}));
        // Not an image view: neither enabled nor checked.
        TObject other;
        EXPECT_FALSE(CommandEnabled(*r, {&other}));
        EXPECT_FALSE(CommandChecked(*r, {&other}));
    }
    // Only one mode at a time: the crop row is no longer checked.
    EXPECT_FALSE(CommandChecked(*Commands().Find("tool.Crop"), {v.get()}));
}

} // namespace rs::test::viewtool_commands_test
