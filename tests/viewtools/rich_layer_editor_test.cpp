// The image view's rich in-place editor on a shown (offscreen) view: a formatted text layer
// opens in it with its formatting, typing and Ctrl+B change it, Enter writes Text and
// RichText with one undo entry only when something changed, Escape changes nothing, and an
// auto-sized layer grows with its text. The same once more with real X input under a
// virtual display, checked through the layer's saved record and the window's pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "graphics.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rsxlayers_text.h"
#include "rsxrichedit.h"
#include "rtfreader.h"
#include "temp_dir.h"
#include "xvfb_rerun.h"

namespace rs {
namespace rich_layer_editor_test {

const char* kRtf = R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs24 Hello {\i world}})";

class RichLayerEditor : public test::TLayerStackTest {
  protected:
    void SetUp() override {
        test::TLayerStackTest::SetUp();
        RegisterRichTextEngine();
    }
    void TearDown() override {
        SetRichTextEngineMaker(nullptr);
        TRastrumView::SetRichEditorMaker(nullptr);
    }
    std::unique_ptr<TRastrumView> Shown() {
        auto v = test::TopLeftView(400, 300);
        v->RSBitmap()->Allocate(400, 300, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0xE0E0E0));
        const int32_t i = v->LayersAdd(TRSLayerKind::rslkText, 40, 30, 240, 60);
        auto* t = Text(*v, i);
        t->SetEnableFormatting(true);
        t->SetRichText(kRtf);
        v->Show();
        v->Update();
        ProcessGuiEvents(30);
        ProcOf(*v).ClearAllUndo();
        // Enter ends editing (with returns allowed, Enter in the rich editor breaks the line).
        auto opts = v->LayerOptions();
        opts.Exclude(TRSLayerOption::loAllowReturnsInRichText);
        v->SetLayerOptions(opts);
        return v;
    }
    static TRSTextLayer* Text(TRastrumView& V, int32_t I) {
        return dynamic_cast<TRSTextLayer*>(V.GetLayer(I));
    }
};

TEST_F(RichLayerEditor, TypingAndBoldWriteBackWithOneUndoEntry) {
    auto v = Shown();
    v->LayersActivateTextEditor(1);
    auto* ed = dynamic_cast<TRSRichEdit*>(v->LayersRichTextEditor());
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->Visible());
    EXPECT_EQ(ed->BoundsRect(), v->GetLayer(1)->ClientAreaBox());
    EXPECT_EQ(ed->Text(), "Hello world");
    ed->SetSelection(ed->TextLength(), ed->TextLength(), false);
    ed->SendText("!");
    ed->SetSelection(0, 5, false);
    ed->SendKey('B', TShiftState{TShiftStateItem::ssCtrl});
    EXPECT_TRUE(ed->SelAttributes().Bold());
    ed->SendKey(vkReturn);
    EXPECT_EQ(v->LayersEditingLayer(), -1);
    EXPECT_FALSE(ed->Visible());
    TRSTextLayer* t = Text(*v, 1);
    EXPECT_EQ(t->Text(), "Hello world!");
    const TRTFDocument d = ParseRTF(t->RichText());
    ASSERT_EQ(d.Paragraphs.size(), 1u);
    EXPECT_EQ(d.Paragraphs[0].Runs.at(0).Text, "Hello");
    EXPECT_TRUE(d.Paragraphs[0].Runs[0].Bold);
    EXPECT_TRUE(d.Paragraphs[0].Runs.back().Italic);
    auto& proc = ProcOf(*v);
    ASSERT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Edit Layer Text");
    proc.Undo(true);
    EXPECT_EQ(Text(*v, 1)->RichText(), kRtf); // the stored bytes, as they were
}

// The editor is made with the floating formatting toolbar on exactly when the view's layer
// options ask for it (loShowRichTextToolbar, on by default).
TEST_F(RichLayerEditor, TheEditorShowsItsToolbarAsTheLayerOptionsSay) {
    for (const bool show : {true, false}) {
        SCOPED_TRACE(show);
        auto v = Shown();
        auto opts = v->LayerOptions();
        if (!show)
            opts.Exclude(TRSLayerOption::loShowRichTextToolbar);
        ASSERT_EQ(opts.Contains(TRSLayerOption::loShowRichTextToolbar), show);
        v->SetLayerOptions(opts);
        v->LayersActivateTextEditor(1);
        auto* ed = dynamic_cast<TRSRichEdit*>(v->LayersRichTextEditor());
        ASSERT_NE(ed, nullptr);
        EXPECT_EQ(ed->AutoToolbar(), show);
        ed->SendKey(vkEscape);
    }
}

TEST_F(RichLayerEditor, EscapeAndUnchangedEnterLeaveEverything) {
    auto v = Shown();
    for (const TVirtualKey key : {vkEscape, vkReturn}) {
        SCOPED_TRACE(key);
        v->LayersActivateTextEditor(1);
        TRichEditBox* ed = v->LayersRichTextEditor();
        ASSERT_NE(ed, nullptr);
        if (key == vkEscape) {
            ed->SetSelection(0, 0, false);
            ed->SendText("changed ");
        }
        ed->SendKey(key);
        EXPECT_EQ(v->LayersEditingLayer(), -1);
        EXPECT_EQ(Text(*v, 1)->RichText(), kRtf);
        EXPECT_EQ(ProcOf(*v).UndoCount(), 0);
    }
}

TEST_F(RichLayerEditor, ReturnsBreakLinesWhenAllowed) {
    auto v = Shown();
    auto opts = v->LayerOptions();
    opts.Include(TRSLayerOption::loAllowReturnsInRichText);
    v->SetLayerOptions(opts);
    v->LayersActivateTextEditor(1);
    TRichEditBox* ed = v->LayersRichTextEditor();
    ASSERT_NE(ed, nullptr);
    ed->SetSelection(5, 5, false);
    ed->SendKey(vkReturn);
    EXPECT_EQ(v->LayersEditingLayer(), 1);
    EXPECT_EQ(ed->Text(), "Hello\r\n world");
    v->LayersCancelEditor(true);
    EXPECT_EQ(Text(*v, 1)->Text(), "Hello\r\n world");
}

TEST_F(RichLayerEditor, AutoSizedLayerGrowsWithItsText) {
    auto v = Shown();
    TRSTextLayer* t = Text(*v, 1);
    t->SetWidth(120);
    t->SetAutoSize(true);
    v->Update();
    ProcessGuiEvents(10);
    const int32_t h = t->Height();
    v->LayersActivateTextEditor(1);
    TRichEditBox* ed = v->LayersRichTextEditor();
    ASSERT_NE(ed, nullptr);
    ed->SetSelection(ed->TextLength(), ed->TextLength(), false);
    ed->SendText(" and a great deal more text that wraps onto further lines");
    EXPECT_EQ(ed->Text(), "Hello world and a great deal more text that wraps onto further lines");
    EXPECT_GT(t->Height(), h);
    // Written back, the layer sizes itself to its unwrapped text: one long line.
    const int32_t w = t->Width();
    v->LayersCancelEditor(true);
    EXPECT_GT(t->Width(), w);
}

// Real X input: the child runs under a virtual X display and xdotool clicks and types.
TEST(RichLayerEditorX, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool");
    test::RerunUnderXvfb("RichLayerEditorXChild.*", "RS_RICH_EDITOR_X_CHILD", "-screen 0 1280x1024x24");
}

// Client pixels that differ between two grabs inside and outside a rectangle.
struct TGrabDiff {
    int32_t Inside = 0, Outside = 0;
};
TGrabDiff Differ(const TBitmap& A, const TBitmap& B, const TRect& R) {
    TGrabDiff d;
    for (int32_t y = 0; y < std::min(A.Height(), B.Height()); ++y)
        for (int32_t x = 0; x < std::min(A.Width(), B.Width()); ++x) {
            const uint8_t *a = A.ScanLine(y) + 3 * x, *b = B.ScanLine(y) + 3 * x;
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2])
                ++(x >= R.Left && x < R.Right && y >= R.Top && y < R.Bottom ? d.Inside : d.Outside);
        }
    return d;
}

// RS_RICH_EDITOR_SHOTS names a folder that keeps the grabs (PPM) for a person to look at.
void KeepShot(const TBitmap& G, const std::string& Name) {
    const char* dir = std::getenv("RS_RICH_EDITOR_SHOTS");
    if (!dir || !*dir)
        return;
    std::ofstream f(std::string(dir) + "/" + Name + ".ppm", std::ios::binary);
    f << "P6\n" << G.Width() << " " << G.Height() << "\n255\n";
    for (int32_t y = 0; y < G.Height(); ++y)
        for (int32_t x = 0; x < G.Width(); ++x) {
            const uint8_t* p = G.ScanLine(y) + 3 * x;
            const char px[3] = {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
            f.write(px, 3);
        }
}

RS_XVFB_CHILD_TEST_F(RichLayerEditor, DoubleClickTypeBoldAndEnter, "RS_RICH_EDITOR_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    auto v = Shown();
    auto& proc = ProcOf(*v);
    ProcessGuiEvents(200);
    TBitmap before;
    v->GrabClient(before);
    KeepShot(before, "before");
    const std::string win = std::to_string(v->WindowId());
    ASSERT_NE(v->WindowId(), 0u);
    const auto xdo = [](std::vector<std::string> Args) { test::Xdo(std::move(Args), 150); };
    xdo({"windowfocus", "--sync", win});
    xdo({"mousemove", "--window", win, "200", "60"}); // inside the layer at (40, 30), 240 x 60
    xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_EQ(v->LayersEditingLayer(), 1);
    auto* ed = dynamic_cast<TRSRichEdit*>(v->LayersRichTextEditor());
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->Visible());
    xdo({"key", "ctrl+End"});
    xdo({"type", "--delay", "20", " big"});
    xdo({"key", "shift+ctrl+Left"});
    EXPECT_EQ(ed->SelText(), "big");
    xdo({"key", "ctrl+b"});
    EXPECT_TRUE(ed->SelAttributes().Bold());
    xdo({"key", "End"});
    xdo({"type", "--delay", "20", "!"});
    EXPECT_EQ(ed->Text(), "Hello world big!");
    EXPECT_EQ(Text(*v, 1)->RichText(), kRtf); // nothing written before the end
    TBitmap editing;
    v->GrabClient(editing);
    KeepShot(editing, "editing");
    xdo({"key", "Return"});
    EXPECT_EQ(v->LayersEditingLayer(), -1);
    TRSTextLayer* t = Text(*v, 1);
    EXPECT_EQ(t->Text(), "Hello world big!");
    ASSERT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Edit Layer Text");
    auto boldOf = [](const TRTFDocument& D, const std::string& Word) {
        for (const auto& p : D.Paragraphs)
            for (const auto& r : p.Runs)
                if (r.Text.find(Word) != std::string::npos)
                    return r.Bold ? 1 : 0;
        return -1;
    };
    const TRTFDocument d = ParseRTF(t->RichText());
    EXPECT_EQ(boldOf(d, "big"), 1);
    EXPECT_EQ(boldOf(d, "Hello"), 0);

    // The saved layer: its record read into a new layer gives the same text and formatting.
    test::TempDir dir;
    {
        TFileStream out(dir.File("layer.rsl"), fmCreate);
        t->SaveToStream(out, false, -2);
        out.Commit();
    }
    auto again = test::TopLeftView(100, 100);
    const int32_t j = again->LayersAdd(TRSLayerKind::rslkText, 0, 0, 10, 10);
    {
        TFileStream in(dir.File("layer.rsl"), fmOpenRead);
        again->GetLayer(j)->LoadFromStream(in);
    }
    EXPECT_EQ(Text(*again, j)->RichText(), t->RichText());
    EXPECT_EQ(Text(*again, j)->Text(), "Hello world big!");
    EXPECT_TRUE(Text(*again, j)->EnableFormatting());

    // The window: the layer shows the new words; nothing outside it changed.
    v->Update();
    ProcessGuiEvents(100);
    TBitmap after;
    v->GrabClient(after);
    KeepShot(after, "after");
    const TRect box = t->ClientAreaBox();
    const TGrabDiff changed = Differ(before, after, box);
    EXPECT_GT(changed.Inside, 40);
    EXPECT_EQ(changed.Outside, 0);

    // Escape after typing leaves the text, its bytes and the undo list alone.
    const std::string stored = t->RichText();
    xdo({"mousemove", "--window", win, "200", "60"});
    xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_EQ(v->LayersEditingLayer(), 1);
    xdo({"type", "--delay", "20", "xyz"});
    xdo({"key", "Escape"});
    EXPECT_EQ(v->LayersEditingLayer(), -1);
    EXPECT_EQ(t->RichText(), stored);
    EXPECT_EQ(proc.UndoCount(), 1);
}

} // namespace rich_layer_editor_test
} // namespace rs
