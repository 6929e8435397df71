// The image view's rich in-place editor on a shown (offscreen) view: a formatted text layer
// opens in it with its formatting, typing and Ctrl+B change it, Enter writes Text and
// RichText with one undo entry only when something changed, Escape changes nothing, and an
// auto-sized layer grows with its text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rsxlayers_text.h"
#include "rsxrichedit.h"
#include "rtfreader.h"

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

} // namespace rich_layer_editor_test
} // namespace rs
