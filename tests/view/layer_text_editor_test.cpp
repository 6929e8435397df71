// The layer text editor on its own, over a host that holds layers of a fake owner and records
// what the editor asks of it: the undo entry recorded before the text changes and only when
// it changed, the size an auto-sized layer grew to given back, the edit of another layer
// written back first, a layer gone under the box, and the queued placement.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "graphics.h"
#include "layer_owner_fake.h"
#include "rsinplacetext.h"
#include "rslayertexteditor.h"
#include "rsxlayers_text.h"
#include "viewcontrol.h"

namespace rs::test::layer_text_editor_test {

using Log = std::vector<std::string>;

struct FakeTextHost : IRSLayerTextHost {
    TFakeLayerOwner Owner;
    TCustomViewControl Parent;
    Log L;
    bool Keys = true;
    bool CanQueue = true;
    std::string TextAtUndo; // the edited layer's text when the undo entry was recorded

    FakeTextHost() {
        Parent.SetBounds(0, 0, 400, 300);
        Parent.SetVisible(true);
        Owner.AddImage(400, 300);
    }
    TRSTextLayer& AddText(const std::string& Text, bool AutoSize) {
        auto* t = Owner.Add(std::make_unique<TRSTextLayer>(&Owner));
        TFont f;
        f.SetName("DejaVu Sans");
        f.SetHeight(-20);
        t->SetFont(f);
        t->SetText(Text);
        t->SetAutoSize(AutoSize);
        t->SetPosX(40);
        t->SetPosY(30);
        t->SetWidth(120);
        t->SetHeight(40);
        return *t;
    }

    TWinControl* LayerTextParent() override { return &Parent; }
    int32_t LayerTextBorder() override { return 0; }
    int32_t LayerTextCount() override { return Owner.LayersCount(); }
    TRSLayer* LayerTextLayer(int32_t Index) override { return Owner.Get(Index); }
    double LayerTextZoom(bool) override { return Owner.Zoom; }
    bool LayerTextKeys() override { return Keys; }
    TRSLayerOptions LayerTextOptions() override { return Owner.Options; }
    void LayerTextSaveUndo() override {
        L.push_back("undo");
        // The text as it stands when the entry is taken: the entry must hold the old text.
        for (int32_t i = 1; i < Owner.LayersCount(); ++i)
            if (const IRSInPlaceText* t = Owner.Get(i)->InPlaceText())
                TextAtUndo += t->InPlaceString() + ";";
    }
    void LayerTextUpdate() override { L.push_back("update"); }
    void LayerTextNotify(int32_t Layer, TRSLayerEvent Event) override {
        if (Event == TRSLayerEvent::rslEdited)
            L.push_back("edited " + std::to_string(Layer));
    }
    void LayerTextOpened(int32_t Layer, TWinControl&) override {
        L.push_back("opened " + std::to_string(Layer));
    }
    void LayerTextClosed(int32_t Layer, TWinControl&) override {
        L.push_back("closed " + std::to_string(Layer));
    }
    bool LayerTextQueuePlacement() override {
        L.push_back("queue");
        return CanQueue;
    }
};

class LayerTextEditor : public ::testing::Test {
  protected:
    FakeTextHost host;
    TRSLayerTextEditor editor{host};
};

TEST_F(LayerTextEditor, AWrittenEditRecordsTheUndoEntryBeforeTheTextChanges) {
    TRSTextLayer& t = host.AddText("Hello", false);
    editor.Activate(1);
    ASSERT_NE(editor.Box(), nullptr);
    EXPECT_EQ(editor.Editing(), 1);
    EXPECT_EQ(editor.Box()->Text(), "Hello");
    EXPECT_EQ(editor.Box()->BoundsRect(), t.ClientAreaBox());
    EXPECT_EQ(host.L, Log{"opened 1"});

    editor.Box()->SetText("Hello there");
    host.L.clear();
    editor.End(true);
    EXPECT_EQ(t.Text(), "Hello there");
    EXPECT_EQ(host.TextAtUndo, "Hello;");
    EXPECT_EQ(host.L, (Log{"undo", "closed 1", "edited 1", "update"}));
    EXPECT_EQ(editor.Editing(), -1);
    EXPECT_EQ(editor.Box(), nullptr);
}

TEST_F(LayerTextEditor, AnUnchangedOrCancelledEditLeavesTheLayerAsItWas) {
    struct Case {
        const char* Name;
        const char* Typed;
        bool Save;
    } cases[] = {
        {"written unchanged", "Hello", true},
        {"cancelled", "Hello, a much longer text than before", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeTextHost h;
        TRSTextLayer& t = h.AddText("Hello", true);
        TRSLayerTextEditor e(h);
        e.Activate(1);
        ASSERT_NE(e.Box(), nullptr);
        e.Box()->SetText(c.Typed);
        if (std::string(c.Typed).size() > 10) {
            EXPECT_GT(t.Width(), 120) << "an auto-sized layer grows while typing";
        }
        h.L.clear();
        e.End(c.Save);
        EXPECT_EQ(t.Text(), "Hello");
        EXPECT_EQ(t.Width(), 120) << "the size from before the edit is given back";
        EXPECT_EQ(h.L, (c.Save ? Log{"closed 1", "edited 1", "update"} : Log{"closed 1", "update"}));
    }
}

TEST_F(LayerTextEditor, WhatOpensNothingAndAnotherLayersEditWrittenFirst) {
    host.Owner.Add(std::make_unique<TStubShapeLayer>(&host.Owner));
    TRSTextLayer& first = host.AddText("one", false);
    TRSTextLayer& second = host.AddText("two", false);
    // Layer 0 is an image, layer 1 a shape: no text of theirs; nor an index outside the list.
    for (int32_t i : {-1, 0, 1, 4}) {
        editor.Activate(i);
        EXPECT_EQ(editor.Editing(), -1) << i;
    }
    EXPECT_TRUE(host.L.empty());
    editor.Activate(2);
    editor.Box()->SetText("one more");
    host.L.clear();
    editor.Activate(3);
    EXPECT_EQ(first.Text(), "one more");
    EXPECT_EQ(host.L, (Log{"undo", "closed 2", "edited 2", "update", "opened 3"}));
    EXPECT_EQ(editor.Editing(), 3);
    EXPECT_EQ(editor.Box()->Text(), "two");
    editor.End(false);
    EXPECT_EQ(second.Text(), "two");
}

TEST_F(LayerTextEditor, ALayerGoneUnderTheBoxEndsTheEditWithoutAWord) {
    host.AddText("Hello", false);
    editor.Activate(1);
    ASSERT_NE(editor.Box(), nullptr);
    host.Owner.Layers.pop_back();
    host.L.clear();
    editor.Place();
    EXPECT_EQ(editor.Editing(), -1);
    EXPECT_EQ(editor.Box(), nullptr);
    EXPECT_TRUE(host.L.empty());
    editor.End(true); // nothing left to end
    EXPECT_TRUE(host.L.empty());
}

TEST_F(LayerTextEditor, APlacementIsQueuedOnceWhileEditing) {
    editor.QueuePlacement();
    EXPECT_TRUE(host.L.empty()) << "nothing is edited";
    TRSTextLayer& t = host.AddText("Hello", false);
    editor.Activate(1);
    host.L.clear();
    editor.QueuePlacement();
    editor.QueuePlacement();
    EXPECT_EQ(host.L, Log{"queue"});
    t.SetPosX(80);
    editor.PlaceQueued();
    EXPECT_EQ(editor.Box()->BoundsRect(), t.ClientAreaBox());
    // A host that cannot queue is asked again next time.
    host.CanQueue = false;
    host.L.clear();
    editor.QueuePlacement();
    editor.QueuePlacement();
    EXPECT_EQ(host.L, (Log{"queue", "queue"}));
    editor.Drop();
    EXPECT_EQ(editor.Editing(), -1);
}

} // namespace rs::test::layer_text_editor_test
