// The vector view's command rows: enabled by the selection and the clipboard, the edits on
// the selected objects (order, grouping, deletion with an undo point, cut and paste), and
// nothing on another target.
#include <gtest/gtest.h>

#include <vector>

#include "rscommands.h"
#include "vect_clip_fixture.h"
#include "vect_test_util.h"

namespace rs::test::vect_commands_test {

class VectCommands : public vect::ClipboardStarted {};

TEST_F(VectCommands, RowsEditTheSelectedObjects) {
    using enum TRSVObjectKind;
    auto v = WhiteVectView();
    TRSVObjectStore& s = v->Objects();
    v->ObjAutoUndo = true;
    const int32_t a = s.AddNewObject(rskLINE, TRect(0, 0, 50, 50), 0x0000FF, false);
    const int32_t b = s.AddNewObject(rskBOX, TRect(10, 10, 40, 40), 0x00FF00, false);
    const int32_t c = s.AddNewObject(rskELLIPSE, TRect(20, 20, 60, 60), 0xFF0000, false);
    const auto enabled = [&](const char* Name) { return CommandEnabled(*Commands().Find(Name), {v.get()}); };
    for (const TRSCommand* r : Commands().WithPrefix("vect.")) {
        SCOPED_TRACE(r->Name);
        EXPECT_TRUE(r->CaptionWord.has_value());
    }
    // Nothing selected: only what needs no selection.
    EXPECT_TRUE(enabled("vect.SelectAll"));
    for (const char* name : {"vect.Delete", "vect.Cut", "vect.Copy", "vect.BringToFront", "vect.DeselectAll"})
        EXPECT_FALSE(enabled(name)) << name;

    // The first object to the front, then one step back.
    s.AddSelObject(a);
    ASSERT_TRUE(RunCommand("vect.BringToFront", {v.get()}));
    EXPECT_EQ(s.Objects(), (std::vector<int32_t>{b, c, a}));
    ASSERT_TRUE(RunCommand("vect.SendBackward", {v.get()}));
    EXPECT_EQ(s.Objects(), (std::vector<int32_t>{b, a, c}));
    ASSERT_TRUE(RunCommand("vect.SendToBack", {v.get()}));
    EXPECT_EQ(s.Objects(), (std::vector<int32_t>{a, b, c}));

    // Grouping needs two; all selected, grouped and ungrouped, then deleted with an undo point.
    EXPECT_FALSE(enabled("vect.Group"));
    ASSERT_TRUE(RunCommand("vect.SelectAll", {v.get()}));
    EXPECT_EQ(s.SelObjectsCount(), 3);
    ASSERT_TRUE(RunCommand("vect.Group", {v.get()}));
    EXPECT_EQ(s.GetObjGroupIndex(a), s.GetObjGroupIndex(c));
    EXPECT_NE(s.GetObjGroupIndex(a), 0);
    ASSERT_TRUE(RunCommand("vect.Ungroup", {v.get()}));
    EXPECT_EQ(s.GetObjGroupIndex(a), 0);
    ASSERT_TRUE(RunCommand("vect.Delete", {v.get()}));
    EXPECT_EQ(s.ObjectsCount(), 0);
    ASSERT_TRUE(enabled("vect.Undo"));
    ASSERT_TRUE(RunCommand("vect.Undo", {v.get()}));
    EXPECT_EQ(s.ObjectsCount(), 3);

    // Cut and paste through the clipboard.
    s.UnSelAllObjects();
    s.AddSelObject(s.GetObjFromIndex(0));
    EXPECT_FALSE(enabled("vect.Paste"));
    ASSERT_TRUE(RunCommand("vect.Cut", {v.get()}));
    EXPECT_EQ(s.ObjectsCount(), 2);
    ASSERT_TRUE(enabled("vect.Paste"));
    ASSERT_TRUE(RunCommand("vect.Paste", {v.get()}));
    EXPECT_EQ(s.ObjectsCount(), 3);

    // Not a vector view: nothing.
    TObject other;
    EXPECT_FALSE(CommandEnabled(*Commands().Find("vect.SelectAll"), {&other}));
    EXPECT_FALSE(RunCommand("vect.SelectAll", {&other}));
}

} // namespace rs::test::vect_commands_test
