// The in-place editor of text layers and line labels: a one-line box over the layer, zoomed
// like it, that writes the text back when editing ends (formatted text layers open in the
// rich editor of rastrumview_richeditor.cpp).
#include <algorithm>
#include <cstring>
#include <utility>

#include "classes.h"
#include "controls.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "richedit.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsviewhooks.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

TRSViewTextEditing::TRSViewTextEditing() = default;
TRSViewTextEditing::~TRSViewTextEditing() = default;

namespace {

// The private notice that places the editor once after the origin or the zoom changed.
constexpr int32_t WM_VIEWPLACETEXTEDITOR = 8090;

} // namespace

int32_t TRastrumView::LayersEditingLayer() const {
    return fEditingLayer;
}

namespace {
// The dialogs the view opens, installed by the library that holds them.
TLayerPropertiesDialog gLayerPropertiesDialog = nullptr;
TBrushPropertiesDialog gBrushPropertiesDialog = nullptr;

bool SameBytes(TMemoryStream& A, TMemoryStream& B) {
    return A.Size() == B.Size() && std::memcmp(A.Memory(), B.Memory(), static_cast<size_t>(A.Size())) == 0;
}
} // namespace

TLayerPropertiesDialog SetLayerPropertiesDialog(TLayerPropertiesDialog Dialog) {
    return std::exchange(gLayerPropertiesDialog, Dialog);
}

TBrushPropertiesDialog SetBrushPropertiesDialog(TBrushPropertiesDialog Dialog) {
    return std::exchange(gBrushPropertiesDialog, Dialog);
}

// The entry is not saved before the dialog: a cancelled or unchanged dialog would leave an
// entry that undoes nothing, and with a small undo limit it would push out the user's last
// real step. The layers as they were are kept aside and handed to the entry afterwards.
bool TRastrumView::LayersShowPropertiesDialog(int32_t LayerIdx) {
    if (gLayerPropertiesDialog == nullptr)
        return false;
    if (LayerIdx < 0 || LayerIdx >= LayersCount())
        LayerIdx = LayersCurrent();
    TMemoryStream before;
    SaveUndoSnapshot(TRSUndoSource::rsuLayer, before);
    if (!gLayerPropertiesDialog(*this, LayerIdx, true, std::string()))
        return false;
    TMemoryStream after;
    SaveUndoSnapshot(TRSUndoSource::rsuLayer, after);
    if (!SameBytes(before, after)) {
        fHeldLayerSnapshot = &before;
        fHeldSnapshotSource = TRSUndoSource::rsuLayer;
        try {
            LayersSaveUndo(UndoByUser(), GetMsgWord(TMsgLanguageWords::RSMsg_SetLayerProperties),
                           TRSUndoSource::rsuLayer, 125);
        } catch (...) {
            fHeldLayerSnapshot = nullptr;
            throw;
        }
        fHeldLayerSnapshot = nullptr;
    }
    Update();
    DoLayerNotify(LayerIdx, TRSLayerEvent::rslEditedProps);
    return true;
}

// The insertion is recorded only once the dialog was confirmed, handed the layers from before
// it: a cancelled new layer leaves neither an insertion nor a removal entry. The option
// loAutoPromptForImage alone decides whether an image layer asks for its picture first
// (PromptForImage is not consulted).
bool TRastrumView::LayersNewLayerDialog(TRSLayerKind LayerKind, bool PromptForImage, int32_t InsertPos) {
    (void)PromptForImage;
    if (gLayerPropertiesDialog == nullptr)
        return false;
    std::string picture;
    if (LayerKind == TRSLayerKind::rslkImage &&
        LayerOptions().Contains(TRSLayerOption::loAutoPromptForImage)) {
        picture = IO().ExecuteOpenDialog();
        if (picture.empty())
            return false;
    }
    const bool doSaveUndo = UndoByUser();
    if (InsertPos < 0)
        InsertPos = std::min(LayersCurrent() + 1, LayersCount());
    Deselect();
    TMemoryStream before;
    if (doSaveUndo)
        SaveUndoSnapshot(TRSUndoSource::rsuObjectsAndLayers, before);
    const int32_t idx = LayersInsertEx(InsertPos, LayerKind, -1, -1, 0, 0, nullptr, false, false, true, true);
    DoNewLayer(idx, LayerKind);
    if (!picture.empty()) {
        TRSLayer* layer = GetLayer(idx);
        if (TRSBitmap* b = layer->GetBitmap())
            TRastrumIO::CreateFromBitmap(b)->LoadFromFile(picture, true);
        layer->RestoreAspectRatio(true);
    }
    static constexpr int kCaptions[TRSLayerKindCount] = {310, 311, 312, 313, 315, 314};
    const std::string caption =
        GetMsgWord(static_cast<TMsgLanguageWords>(kCaptions[static_cast<size_t>(LayerKind)]));
    const bool ok = gLayerPropertiesDialog(*this, idx, false, caption);
    if (!ok) {
        LayersRemoveEx(idx, false, true, false, true);
    } else if (doSaveUndo) {
        fHeldLayerSnapshot = &before;
        fHeldSnapshotSource = TRSUndoSource::rsuObjectsAndLayers;
        try {
            SaveInsertUndo(LayerKind, true);
        } catch (...) {
            fHeldLayerSnapshot = nullptr;
            throw;
        }
        fHeldLayerSnapshot = nullptr;
    }
    ImageChange(3);
    Update();
    return ok;
}

bool TRastrumView::BrushShowPropertiesDialog(bool ApplyAll) {
    if (!gBrushPropertiesDialog || !gBrushPropertiesDialog(*this, ApplyAll))
        return false;
    // The toolbars would be refreshed here once the view has them.
    Update();
    return true;
}

TEdit* TRSViewTextEditing::LayersTextEditor() {
    return fEditingLayer > 0 ? fTextEditor.get() : nullptr;
}

void TRastrumView::LayersActivateTextEditor(int32_t LayerIdx) {
    if (LayerIdx < 0 || LayerIdx >= LayersCount())
        return;
    TRSLayer* layer = GetLayer(LayerIdx);
    // A text layer's text or a line layer's label; other kinds have none.
    IRSInPlaceText* text = layer->InPlaceText();
    if (text == nullptr)
        return;
    // Another layer's edit is written back before the box is taken for this one.
    if (fEditingLayer >= 0 && fEditingLayer != LayerIdx)
        LayersCancelEditor(true);
    // Formatted text opens in the rich editor: the plain box would drop the formatting.
    if (text->InPlaceFormatted()) {
        fEditingLayer = LayerIdx;
        ActivateRichEditor(*layer);
        return;
    }
    // Only one editor at a time: the rich one goes.
    fRichEditor.reset();
    fRichEditing = false;
    fEditingLayer = LayerIdx;
    fEditStartWidth = layer->Width();
    if (!fTextEditor) {
        fTextEditor = std::make_unique<TEdit>(nullptr);
        fTextEditor->SetVisible(false);
        fTextEditor->SetFrame(false);
    }
    TEdit& ed = *fTextEditor;
    ed.SetParent(this);
    ed.OnChange = nullptr;
    ed.OnKeyDown = nullptr;
    PositionTextEditor();

    TFont font;
    font.Assign(text->InPlaceFont());
    font.SetHeight(text->InPlaceFontHeight(ZoomX() / 100));
    ed.SetFont(font);
    ed.SetText(text->InPlaceString());

    ed.OnKeyDown = [this](TObject* Sender, TVirtualKey& Key, const TShiftState& Shift) {
        TextEditorKeyDown(Sender, Key, Shift);
    };
    ed.OnChange = [this](TObject* Sender) { TextEditorChange(Sender); };
    if (ed.Text() == GetGlobalSettings()->DefaultLayerText())
        ed.SelectAll();
    ed.SetVisible(true);
    ed.SetFocus();
    if (OnActivateTextEditor)
        OnActivateTextEditor(this, fEditingLayer, &ed);
}

void TRSViewTextEditing::PositionTextEditor() {
    TRastrumView& V = View();
    if (fEditingLayer >= V.LayersCount()) {
        if (fTextEditor)
            fTextEditor->SetVisible(false);
        if (fRichEditor)
            fRichEditor->SetVisible(false);
        fRichEditing = false;
        fEditingLayer = -1;
    }
    if (fRichEditing) {
        PositionRichEditor();
        return;
    }
    if (fEditingLayer < 0 || !fTextEditor)
        return;
    TRSLayer* layer = V.GetLayer(fEditingLayer);
    const TRect b = layer->ClientAreaBox();
    // The box is a child of the window, whose client area starts inside the border.
    const int32_t o = V.BorderWidth();
    TRect l;
    if (IRSInPlaceText* text = layer->InPlaceText(); text && text->InPlaceRect(l)) {
        fTextEditor->SetBounds(o + b.Left + RoundToInt32(l.Left * V.ZoomX() / 100),
                               o + b.Top + RoundToInt32(l.Top * V.ZoomY() / 100),
                               RoundToInt32((l.Right - l.Left) * V.ZoomX() / 100),
                               RoundToInt32((l.Bottom - l.Top) * V.ZoomY() / 100));
    } else {
        fTextEditor->SetBounds(o + b.Left, o + b.Top, b.Right - b.Left, b.Bottom - b.Top);
    }
}

void TRSViewTextEditing::QueueTextEditorPlacement() {
    TRastrumView& V = View();
    if (fEditingLayer < 0 || fTextEditorPlacementQueued || V.fDestroying)
        return;
    fTextEditorPlacementQueued = true;
    V.PostNotice(WM_VIEWPLACETEXTEDITOR, 0);
}

bool TRSViewTextEditing::TextEditorNotice(int32_t Msg) {
    if (Msg != WM_VIEWPLACETEXTEDITOR)
        return false;
    fTextEditorPlacementQueued = false;
    PositionTextEditor();
    return true;
}

void TRSViewTextEditing::TextEditorKeyDown(TObject* Sender, TVirtualKey& Key, const TShiftState& Shift) {
    TRastrumView& V = View();
    if (OnTextEditorKeyDown)
        OnTextEditorKeyDown(Sender, Key, Shift);
    if (!V.fKeyboardShortcuts)
        return;
    bool save;
    if (Key == vkReturn) {
        // With returns allowed, a modified Enter, or any Enter in the rich editor, is a line
        // break for the editor.
        if (V.fLayerOptions.Contains(TRSLayerOption::loAllowReturnsInRichText) &&
            (!Shift.Empty() || (fRichEditing && Sender == fRichEditor.get())))
            return;
        save = true;
    } else if (Key == vkEscape) {
        save = false;
    } else {
        return;
    }
    Key = 0;
    V.LayersCancelEditor(save);
}

void TRSViewTextEditing::TextEditorChange(TObject* Sender) {
    TRastrumView& V = View();
    (void)Sender;
    if (fEditingLayer < 0 || fEditingLayer >= V.LayersCount() || !fTextEditor)
        return;
    TEdit& ed = *fTextEditor;
    TRSLayer* layer = V.GetLayer(fEditingLayer);
    const int32_t w = ed.TextWidth(ed.Text());
    const IRSInPlaceText* text = layer->InPlaceText();
    const TRSInPlaceGrowth growth = text ? text->InPlaceGrowth() : TRSInPlaceGrowth::Editor;
    if (growth == TRSInPlaceGrowth::Item) {
        if (V.ZoomX() > 0) {
            ed.SetWidth(w);
            layer->SetWidth(TruncToInt32((w + ed.TextWidth("M")) / (V.ZoomX() / 100)));
            V.Update();
        }
    } else if (growth == TRSInPlaceGrowth::Editor) {
        ed.SetWidth(w);
    }
    V.DoLayerNotify(fEditingLayer, TRSLayerEvent::rslTextEditorChange);
}

void TRSViewTextEditing::TextEditorClick(TObject* Sender) {
    TRastrumView& V = View();
    (void)Sender;
    if (fEditingLayer >= 0)
        V.DoLayerNotify(fEditingLayer, TRSLayerEvent::rslTextEditorClick);
}

void TRastrumView::LayersCancelEditor(bool SaveChanges) {
    if (fEditingLayer < 0)
        return;
    const int32_t idx = fEditingLayer;
    TRSLayer* layer = idx < LayersCount() ? GetLayer(idx) : nullptr;
    if (fRichEditing) {
        EndRichEditor(layer, SaveChanges);
    } else if (layer && fTextEditor) {
        // Typing widened an auto-sized layer: it takes its width back first, so that the
        // undo entry holds the layer as it was and a cancelled edit leaves it unchanged.
        if (layer->Width() != fEditStartWidth)
            layer->SetWidth(fEditStartWidth);
        const std::string typed = fTextEditor->Text();
        IRSInPlaceText* text = layer->InPlaceText();
        if (SaveChanges && text && text->InPlaceString() != typed) {
            LayersSaveUndo(fLayerOptions.Contains(TRSLayerOption::loAutoUndoChangesByUser),
                           GetMsgWord(TMsgLanguageWords::RSMsg_EditLayerText), TRSUndoSource::rsuLayer, 125);
            text->SetInPlaceString(typed);
        }
    }
    if (fTextEditor && !fRichEditor) {
        fTextEditor->OnChange = nullptr;
        fTextEditor->SetVisible(false);
        if (OnDeactivateTextEditor)
            OnDeactivateTextEditor(this, idx, fTextEditor.get());
    }
    if (!fDestroying)
        SetFocus();
    if (SaveChanges && layer)
        DoLayerNotify(idx, TRSLayerEvent::rslEdited);
    fEditingLayer = -1;
    Update();
}

} // namespace rs
