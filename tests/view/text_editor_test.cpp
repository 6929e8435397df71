// The in-place editor of text layers on a shown view: opening it over the layer, typing,
// Enter writing the text with one undo entry, Escape leaving everything as it was, the
// font following the zoom and an auto-sized layer widening while the user types.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <cstdlib>

#include "controls.h"
#include "graphics.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "required_tool.h"
#include "richedit.h"
#include "rssettings.h"
#include "rsxlayers_line.h"
#include "rsxlayers_text.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs {
namespace text_editor_test {

using test::StackRecords;

// Every test here builds its own view through Shown, so no undo entry, option or open editor
// carries over from one test to the next.
class TextEditor : public test::TLayerStackTest {
  protected:
    // A shown 400 x 300 view without border and bars over a 400 x 300 image at the client's
    // origin, with a text layer "Hello" in DejaVu Sans 20 pixels at (40, 30), 200 x 40.
    std::unique_ptr<TRastrumView> Shown(double Zoom = 100) {
        auto v = test::TopLeftView(400, 300);
        v->RSBitmap()->Allocate(400, 300, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0xE0E0E0));
        // The image is layer 0, so this layer gets index 1, which the tests below pass as a
        // literal.
        const int32_t i = v->LayersAdd(TRSLayerKind::rslkText, 40, 30, 200, 40);
        auto* t = Text(*v, i);
        TFont f;
        f.SetName("DejaVu Sans");
        // A negative height gives the character height instead of the cell height. The tests
        // compare editor fonts with this value, sign included.
        f.SetHeight(-20);
        t->SetFont(f);
        t->SetText("Hello");
        v->SetZoom(Zoom);
        v->Show();
        v->Update();
        // Handles the events queued by showing the window here, so that they do not run in the
        // middle of a test.
        ProcessGuiEvents(30);
        // Setting up may leave undo entries. With the list emptied, a count of 1 in a test means
        // exactly the one edit it made.
        ProcOf(*v).ClearAllUndo();
        return v;
    }
    static TRSTextLayer* Text(TRastrumView& V, int32_t I) {
        return dynamic_cast<TRSTextLayer*>(V.GetLayer(I));
    }
};

TEST_F(TextEditor, OpensOverTheLayerWithItsText) {
    auto v = Shown();
    // -1 is no layer index, so the check for 1 below also proves that the event was raised.
    int32_t activated = -1;
    v->OnActivateTextEditor = [&](TObject*, int32_t Layer, TWinControl*) { activated = Layer; };
    v->LayersActivateTextEditor(1);
    TEdit* ed = v->LayersTextEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(v->LayersEditingLayer(), 1);
    EXPECT_TRUE(ed->Visible());
    EXPECT_EQ(ed->Text(), "Hello");
    EXPECT_EQ(ed->SelLength(), 0); // only the default text is selected for replacing
    const TRect box = v->GetLayer(1)->ClientAreaBox();
    EXPECT_EQ(ed->BoundsRect(), box);
    EXPECT_EQ(ed->Font().Height(), -20);
}

TEST_F(TextEditor, RefusesWhatItCannotEdit) {
    // Layer 0 (an image) and an index outside the list open nothing; formatted text opens
    // the rich editor, never the plain box (which would strip its formatting).
    auto v = Shown();
    const int32_t shape = v->LayersAdd(TRSLayerKind::rslkShape, 10, 10, 20, 20);
    const int32_t rich = v->LayersAdd(TRSLayerKind::rslkText, 10, 100, 100, 30);
    // Formatting is switched on before the RTF is set, and the assertion below stops the test if
    // the layer still counts as plain, because then the plain box would be the right one to open.
    Text(*v, rich)->SetEnableFormatting(true);
    Text(*v, rich)->SetRichText("{\\rtf1 {\\b bold} text}");
    ASSERT_TRUE(Text(*v, rich)->IsFormatted());
    // An image, a shape, an index past the end and a negative one. Both boxes are checked after
    // each call, so a refused call may not leave either of them open.
    for (int32_t i : {0, shape, 99, -1}) {
        SCOPED_TRACE(i);
        v->LayersActivateTextEditor(i);
        EXPECT_EQ(v->LayersEditingLayer(), -1);
        EXPECT_EQ(v->LayersTextEditor(), nullptr);
        EXPECT_EQ(v->LayersRichTextEditor(), nullptr);
    }
    v->LayersActivateTextEditor(rich);
    EXPECT_EQ(v->LayersEditingLayer(), rich);
    EXPECT_EQ(v->LayersTextEditor(), nullptr);
    ASSERT_NE(v->LayersRichTextEditor(), nullptr);
    // The box's Text holds the characters without the RTF marks: the bold group gives "bold" and
    // the rest " text".
    EXPECT_EQ(v->LayersRichTextEditor()->Text(), "bold text");
    // The first call drops the open edit, the second asks to save when none is open. Neither may
    // add an undo entry or rewrite the layer's RTF.
    v->LayersCancelEditor(false);
    v->LayersCancelEditor(true); // without editing: nothing
    EXPECT_EQ(ProcOf(*v).UndoCount(), 0);
    EXPECT_EQ(Text(*v, rich)->RichText(), "{\\rtf1 {\\b bold} text}");
}

TEST_F(TextEditor, DefaultTextIsSelectedForReplacing) {
    auto v = Shown();
    // The layer's text has to equal the global default text for the editor to select it. With
    // "Hello" the selection is empty, as the first test checks.
    Text(*v, 1)->SetText(GetGlobalSettings()->DefaultLayerText());
    v->LayersActivateTextEditor(1);
    TEdit* ed = v->LayersTextEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->SelText(), GetGlobalSettings()->DefaultLayerText());
    // The typed text replaces the selection, so the layer ends with "New" and not with the default
    // text followed by "New".
    ed->SendText("New");
    ed->SendKey(vkReturn);
    EXPECT_EQ(Text(*v, 1)->Text(), "New");
}

TEST_F(TextEditor, EnterWritesTheTextWithOneUndoEntry) {
    auto v = Shown();
    auto& proc = ProcOf(*v);
    // Taken before the edit and compared after the undo, so the undo has to restore the recorded
    // stack and not just the text.
    const auto before = StackRecords(*v);
    std::vector<TRSLayerEvent> events;
    v->OnLayerNotify = [&](TObject*, int32_t, TRSLayerEvent E) { events.push_back(E); };
    v->LayersActivateTextEditor(1);
    TEdit* ed = v->LayersTextEditor();
    ASSERT_NE(ed, nullptr);
    // The text goes in at the end of what the box already holds: "Hello" becomes "Hello, world".
    ed->SendText(", world");
    EXPECT_EQ(Text(*v, 1)->Text(), "Hello"); // nothing written while typing
    ed->SendKey(vkReturn);
    EXPECT_EQ(Text(*v, 1)->Text(), "Hello, world");
    EXPECT_EQ(v->LayersEditingLayer(), -1);
    // The box is hidden when the edit ends, not destroyed, so ed can still be asked here.
    EXPECT_FALSE(ed->Visible());
    ASSERT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Edit Layer Text");
    // Looks for the one event instead of comparing the whole list, so other notifications during
    // the edit do not matter.
    EXPECT_NE(std::find(events.begin(), events.end(), TRSLayerEvent::rslEdited), events.end());
    proc.Undo(true);
    EXPECT_TRUE(test::SameStack(StackRecords(*v), before));
}

TEST_F(TextEditor, EndingWithoutAChangeRecordsNothing) {
    // Typed is sent only when it is not empty, Key then ends the edit, and Text is what the layer
    // must hold afterwards.
    struct TCase {
        const char* Name;
        std::string Typed;
        TVirtualKey Key;
        std::string Text;
    } cases[] = {
        {"escape after typing", "abc", vkEscape, "Hello"},
        {"enter without typing", "", vkReturn, "Hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = Shown();
        const auto before = StackRecords(*v);
        bool edited = false;
        v->OnLayerNotify = [&](TObject*, int32_t, TRSLayerEvent E) {
            // Once set, the flag stays set, so a later event of another kind cannot hide an
            // rslEdited.
            edited |= E == TRSLayerEvent::rslEdited;
        };
        v->LayersActivateTextEditor(1);
        TEdit* ed = v->LayersTextEditor();
        ASSERT_NE(ed, nullptr);
        if (!c.Typed.empty())
            ed->SendText(c.Typed);
        ed->SendKey(c.Key);
        EXPECT_EQ(Text(*v, 1)->Text(), c.Text);
        EXPECT_EQ(v->LayersEditingLayer(), -1);
        EXPECT_EQ(ProcOf(*v).UndoCount(), 0);
        // Enter tells rslEdited even when the text is unchanged, while the undo entry needs a real
        // change. The event therefore means that the edit was committed, not that the text
        // differs.
        EXPECT_EQ(edited, c.Key == vkReturn);
        EXPECT_TRUE(test::SameStack(StackRecords(*v), before));
    }
}

// Each end of an edit, in either box: the box that OnActivateTextEditor named is the one
// OnDeactivateTextEditor names, once, for the edited layer; keys reach OnTextEditorKeyDown from
// that box; only a commit tells rslEdited; the view has the focus again and edits nothing.
TEST_F(TextEditor, EventsAroundEachEndInEitherBox) {
    // Two ends come as keys sent to the box, two as direct calls of LayersCancelEditor, whose
    // argument says whether to save.
    enum class End { Enter, Escape, CancelSaving, CancelDropping };
    struct TCase {
        const char* Name;
        bool Rich;
        End How;
        bool Edited;
    } cases[] = {
        {"plain, Enter", false, End::Enter, true},
        {"plain, Escape", false, End::Escape, false},
        {"plain, ended saving", false, End::CancelSaving, true},
        {"plain, ended without saving", false, End::CancelDropping, false},
        {"rich, Enter", true, End::Enter, true},
        {"rich, Escape", true, End::Escape, false},
        {"rich, ended saving", true, End::CancelSaving, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = Shown();
        if (c.Rich) {
            Text(*v, 1)->SetEnableFormatting(true);
            Text(*v, 1)->SetRichText("{\\rtf1 {\\b Hello}}");
            ASSERT_TRUE(Text(*v, 1)->IsFormatted());
            // Enter ends the rich box's edit only where returns are not line breaks.
            TRSLayerOptions o = v->LayerOptions();
            // o is a copy of the view's options, so the change counts only once it is set back.
            // The other options keep their values.
            o.Exclude(TRSLayerOption::loAllowReturnsInRichText);
            v->SetLayerOptions(o);
        }
        // The three handlers share one list, so a single comparison checks the order of the
        // events, their number and their layer.
        std::vector<std::string> log;
        // Set by the activate handler and compared by the deactivate handler. A different box adds
        // " another box" to the entry, which makes the comparison of the log fail.
        TWinControl* opened = nullptr;
        TObject* keyFrom = nullptr;
        v->OnActivateTextEditor = [&](TObject*, int32_t Layer, TWinControl* Box) {
            log.push_back("activate " + std::to_string(Layer));
            opened = Box;
        };
        v->OnDeactivateTextEditor = [&](TObject*, int32_t Layer, TWinControl* Box) {
            log.push_back("deactivate " + std::to_string(Layer) + (Box == opened ? "" : " another box"));
        };
        v->OnTextEditorKeyDown = [&](TObject* Sender, TVirtualKey&, const TShiftState&) { keyFrom = Sender; };
        v->OnLayerNotify = [&](TObject*, int32_t Layer, TRSLayerEvent E) {
            if (E == TRSLayerEvent::rslEdited)
                log.push_back("edited " + std::to_string(Layer));
        };
        v->LayersActivateTextEditor(1);
        // The cast gives both arms of the conditional the common type TWinControl*, so the rest of
        // the loop treats the two boxes alike.
        TWinControl* box =
            c.Rich ? static_cast<TWinControl*>(v->LayersRichTextEditor()) : v->LayersTextEditor();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box, opened);
        switch (c.How) {
        case End::Enter:
            box->SendKey(vkReturn);
            EXPECT_EQ(keyFrom, box);
            break;
        case End::Escape:
            box->SendKey(vkEscape);
            EXPECT_EQ(keyFrom, box);
            break;
        case End::CancelSaving:
            v->LayersCancelEditor(true);
            break;
        case End::CancelDropping:
            v->LayersCancelEditor(false);
            break;
        }
        // The deactivation comes before the commit is told: Enter gives "activate 1", "deactivate
        // 1", "edited 1", and Escape stops after the second.
        std::vector<std::string> expected = {"activate 1", "deactivate 1"};
        if (c.Edited)
            expected.push_back("edited 1");
        EXPECT_EQ(log, expected);
        EXPECT_EQ(v->LayersEditingLayer(), -1);
        EXPECT_FALSE(box->Visible());
        // The box still exists, hidden, but the view hands out a box only while it is being edited
        // in, so null here means that no edit is open.
        EXPECT_EQ(v->LayersTextEditor(), nullptr);
        EXPECT_EQ(v->LayersRichTextEditor(), nullptr);
        EXPECT_EQ(ProcOf(*v).UndoCount(), 0); // nothing was typed
        // A second end changes nothing.
        v->LayersCancelEditor(true);
        EXPECT_EQ(log, expected);
    }
}

TEST_F(TextEditor, ShortcutsOffLeaveEnterToTheBox) {
    auto v = Shown();
    v->SetKeyboardShortcuts(false);
    int32_t seen = 0;
    // The comparison adds 1 for Enter and 0 for another key. The handler must still see the key
    // although the view no longer acts on it.
    v->OnTextEditorKeyDown = [&](TObject*, TVirtualKey& Key, const TShiftState&) { seen += Key == vkReturn; };
    v->LayersActivateTextEditor(1);
    v->LayersTextEditor()->SendKey(vkReturn);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(v->LayersEditingLayer(), 1);
}

TEST_F(TextEditor, ShiftEnterIsALineBreakOnlyWithReturnsAllowed) {
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        auto v = Shown();
        TRSLayerOptions o = v->LayerOptions();
        if (allow)
            o.Include(TRSLayerOption::loAllowReturnsInRichText);
        else
            o.Exclude(TRSLayerOption::loAllowReturnsInRichText);
        v->SetLayerOptions(o);
        v->LayersActivateTextEditor(1);
        v->LayersTextEditor()->SendKey(vkReturn, TShiftState{TShiftStateItem::ssShift});
        // 1 means the key left the edit open, -1 that it ended it. The option's name speaks of
        // rich text, but it decides for the plain box used here too.
        EXPECT_EQ(v->LayersEditingLayer(), allow ? 1 : -1);
    }
}

TEST_F(TextEditor, FontFollowsTheZoomOfAScaledLayer) {
    struct TCase {
        double Zoom;
        bool Scaled;
        // For a scaled layer this is -20 * Zoom / 100, so 200 gives -40 and 50 gives -10. An
        // unscaled layer keeps -20 even at 200.
        int32_t Height;
    } cases[] = {{100, true, -20}, {200, true, -40}, {50, true, -10}, {200, false, -20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Zoom);
        auto v = Shown(c.Zoom);
        // Set before the editor opens, because the checks look at the font and the bounds the box
        // has right after opening.
        v->GetLayer(1)->SetScaled(c.Scaled);
        v->Update();
        v->LayersActivateTextEditor(1);
        TEdit* ed = v->LayersTextEditor();
        ASSERT_NE(ed, nullptr);
        EXPECT_EQ(ed->Font().Height(), c.Height);
        EXPECT_EQ(Text(*v, 1)->Font().Height(), -20); // the layer's own font stays
        EXPECT_EQ(ed->BoundsRect(), v->GetLayer(1)->ClientAreaBox());
    }
}

TEST_F(TextEditor, FollowsAZoomThroughOneQueuedPlacement) {
    auto v = Shown();
    v->LayersActivateTextEditor(1);
    TEdit* ed = v->LayersTextEditor();
    ASSERT_NE(ed, nullptr);
    const TRect before = ed->BoundsRect();
    v->SetZoom(200);
    EXPECT_EQ(ed->BoundsRect(), before); // placed from the event loop, not inside the zoom
    // Runs the placement that the zoom queued. Until then the box keeps its old bounds.
    ProcessGuiEvents(20);
    EXPECT_EQ(ed->BoundsRect(), v->GetLayer(1)->ClientAreaBox());
    // Without this the test would also pass if neither the layer's rectangle nor the box had
    // moved.
    EXPECT_NE(ed->BoundsRect(), before);
}

TEST_F(TextEditor, AutoSizedLayerWidensWhileTyping) {
    // At zoom 200 one layer pixel is two editor pixels, so a mix-up of the two units shows in the
    // widths.
    auto v = Shown(200);
    auto* t = Text(*v, 1);
    t->SetAutoSize(true);
    v->Update();
    v->LayersActivateTextEditor(1);
    TEdit* ed = v->LayersTextEditor();
    ASSERT_NE(ed, nullptr);
    // Read before anything is typed. This is the width that Escape has to bring back at the end.
    const int32_t start = t->Width();
    std::vector<int32_t> widths;
    for (const char* s : {" and", " more", " words"}) {
        ed->SendText(s);
        widths.push_back(t->Width());
        // The text plus one "M", in the editor's (zoomed) font, brought back to layer pixels.
        const int32_t w = ed->TextWidth(ed->Text()) + ed->TextWidth("M");
        // If the text measures 90 and the "M" 20 editor pixels, the layer becomes 110 / 2 = 55
        // wide. The division drops an odd pixel.
        EXPECT_EQ(t->Width(), w / 2);
        // The box itself is as wide as the text alone. The spare "M" counts only for the layer.
        EXPECT_EQ(ed->Width(), ed->TextWidth(ed->Text()));
    }
    EXPECT_GT(widths[0], start);
    EXPECT_GT(widths[1], widths[0]);
    EXPECT_GT(widths[2], widths[1]);
    ed->SendKey(vkEscape); // a cancelled edit takes the width back too
    EXPECT_EQ(t->Width(), start);
    EXPECT_EQ(t->Text(), "Hello");
}

TEST_F(TextEditor, AnotherLayerWritesTheFirstBack) {
    auto v = Shown();
    const int32_t second = v->LayersAdd(TRSLayerKind::rslkText, 40, 150, 200, 40);
    Text(*v, second)->SetText("Second");
    v->LayersActivateTextEditor(1);
    v->LayersTextEditor()->SendText("!");
    // Opening the editor on another layer commits the open edit first, as Enter would, so "Hello!"
    // is written without a key.
    v->LayersActivateTextEditor(second);
    EXPECT_EQ(Text(*v, 1)->Text(), "Hello!");
    EXPECT_EQ(v->LayersEditingLayer(), second);
    // The box is asked for again, since it now has to show the second layer's text.
    EXPECT_EQ(v->LayersTextEditor()->Text(), "Second");
}

TEST_F(TextEditor, RemovedLayerHidesTheEditor) {
    auto v = Shown();
    v->LayersActivateTextEditor(1);
    TEdit* ed = v->LayersTextEditor();
    ASSERT_NE(ed, nullptr);
    v->LayersRemoveEx(1, false, false, false, true);
    // Asks for the placement directly instead of waiting for the event loop. With its layer gone,
    // the view must end up editing nothing and the box hidden.
    v->PositionTextEditor();
    EXPECT_EQ(v->LayersEditingLayer(), -1);
    EXPECT_FALSE(ed->Visible());
}

TEST_F(TextEditor, TextLayerAsksItsViewForTheEditor) {
    auto v = Shown();
    // The layer passes the request on to the view it belongs to, with the same result as calling
    // LayersActivateTextEditor(1).
    Text(*v, 1)->ActivateEditor();
    EXPECT_EQ(v->LayersEditingLayer(), 1);
}

// The double click of the window opens the editor on the text layer under it; typing and
// Enter then write the text, as on the real window.
TEST_F(TextEditor, DoubleClickTypingAndEnter) {
    auto v = Shown();
    auto& proc = ProcOf(*v);
    const TPoint p{100, 50}; // inside the layer at (40, 30), 200 x 40
    // The order a window gets for a double click: press, release, then the double click in place
    // of the second press, and its release.
    v->SendMouseDown(TMouseButton::mbLeft, p);
    v->SendMouseUp(TMouseButton::mbLeft, p);
    v->SendDoubleClick(p);
    v->SendMouseUp(TMouseButton::mbLeft, p);
    ASSERT_EQ(v->LayersEditingLayer(), 1);
    TEdit* ed = v->LayersTextEditor();
    ASSERT_NE(ed, nullptr);
    // Real keys go to the focused control, so the box must take the focus when it opens.
    EXPECT_TRUE(ed->Focused());
    ed->SendText(" there");
    ed->SendKey(vkReturn);
    EXPECT_EQ(Text(*v, 1)->Text(), "Hello there");
    ASSERT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Edit Layer Text");
}

// Real X input: the child runs under a virtual X display and xdotool clicks and types.
TEST(TextEditorX, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool");
    // Starts the child test below in a second run. The variable named here must be the one given
    // to RS_XVFB_CHILD_TEST_F.
    test::RerunUnderXvfb("TextEditorXChild.*", "RS_TEXT_EDITOR_X_CHILD", "-screen 0 1280x1024x24");
}

RS_XVFB_CHILD_TEST_F(TextEditor, DoubleClickTypeAndEnter, "RS_TEXT_EDITOR_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    auto v = Shown();
    auto& proc = ProcOf(*v);
    // The window has to be up on the X server before xdotool can focus it and click in it.
    ProcessGuiEvents(200);
    const std::string win = std::to_string(v->WindowId());
    ASSERT_NE(v->WindowId(), 0u);
    const auto xdo = [](std::vector<std::string> Args) { test::Xdo(std::move(Args), 150); };
    // With --sync xdotool waits until the window really has the focus. Otherwise the first keys
    // could go elsewhere.
    xdo({"windowfocus", "--sync", win});
    // With --window the position counts from the window's corner, so 100, 50 lies inside the layer
    // wherever the window stands.
    xdo({"mousemove", "--window", win, "100", "50"});
    // Two clicks of the left button, 60 ms apart, close enough to count as a double click.
    xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_EQ(v->LayersEditingLayer(), 1);
    TEdit* ed = v->LayersTextEditor();
    ASSERT_NE(ed, nullptr);
    xdo({"type", "--delay", "20", " you"});
    EXPECT_EQ(ed->Text(), "Hello you");
    // The box already shows the new text, but the layer keeps the old one until Return.
    EXPECT_EQ(Text(*v, 1)->Text(), "Hello");
    xdo({"key", "Return"});
    EXPECT_EQ(v->LayersEditingLayer(), -1);
    EXPECT_EQ(Text(*v, 1)->Text(), "Hello you");
    ASSERT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Edit Layer Text");

    // Escape after typing leaves the text and the undo list alone.
    xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    // The pointer was not moved since the first double click, so this one hits the same layer
    // again.
    ASSERT_EQ(v->LayersEditingLayer(), 1);
    xdo({"type", "--delay", "20", "xyz"});
    xdo({"key", "Escape"});
    EXPECT_EQ(v->LayersEditingLayer(), -1);
    EXPECT_EQ(Text(*v, 1)->Text(), "Hello you");
    // The one entry comes from the Return above. The escaped edit added none.
    EXPECT_EQ(proc.UndoCount(), 1);
}

} // namespace text_editor_test
} // namespace rs
