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
#include "rastrumview_textedit_p.h"
#include "richedit.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsviewhooks.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

TRSViewTextEditing::TRSViewTextEditing()
    : fEditHost(std::make_unique<TEditHost>(*this)), fEdit(std::make_unique<TRSTextEditSession>(*fEditHost)) {
}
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
    // The brush size boxes of the toolbars show the new size.
    GetGlobalSettings()->UpdateToolbars(false);
    Update();
    return true;
}

TEdit* TRSViewTextEditing::LayersTextEditor() {
    return fEditingLayer > 0 ? fEdit->Box() : nullptr;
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
    fEditingLayer = LayerIdx;
    // Formatted text opens in the rich editor: the plain box would drop the formatting.
    if (text->InPlaceFormatted())
        fEditHost->OpenRich(*layer);
    else
        fEditHost->OpenPlain(*layer);
}

void TRSViewTextEditing::PositionTextEditor() {
    TRastrumView& V = View();
    if (fEditingLayer >= V.LayersCount()) {
        fEdit->Drop();
        fEditingLayer = -1;
    }
    if (fEditingLayer < 0 || !fEdit->Active())
        return;
    TRSLayer& layer = *V.GetLayer(fEditingLayer);
    fEdit->Place(fEdit->RichBox() ? fEditHost->RichBounds(layer) : fEditHost->PlainBounds(layer));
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

void TRastrumView::LayersCancelEditor(bool SaveChanges) {
    if (fEditingLayer < 0)
        return;
    // The view's host never refuses a text: a false close means no box was open.
    if (!fEdit->Close(SaveChanges)) {
        fEditingLayer = -1;
        Update();
    }
}

// ---------------------------------------------------------------------------------------
// The view's side of the session

TWinControl* TRSViewTextEditing::TEditHost::TextEditParent() {
    return &View();
}

TRSLayer* TRSViewTextEditing::TEditHost::Edited() {
    TRastrumView& V = View();
    const int32_t idx = V.fEditingLayer;
    return idx >= 0 && idx < V.LayersCount() ? V.GetLayer(idx) : nullptr;
}

void TRSViewTextEditing::TEditHost::OpenPlain(TRSLayer& Layer) {
    TRastrumView& V = View();
    IRSInPlaceText& text = *Layer.InPlaceText();
    fRich = false;
    fStartWidth = Layer.Width();
    TFont font;
    font.Assign(text.InPlaceFont());
    font.SetHeight(text.InPlaceFontHeight(V.ZoomX() / 100));
    const std::string s = text.InPlaceString();
    // Only the default text is selected, for replacing; else the caret follows the text.
    const bool replace = s == GetGlobalSettings()->DefaultLayerText();
    V.fEdit->Frame = false;
    V.fEdit->Open(font, PlainBounds(Layer), s, -1, replace ? -1 : 0);
}

TRect TRSViewTextEditing::TEditHost::PlainBounds(TRSLayer& Layer) {
    TRastrumView& V = View();
    const TRect b = Layer.ClientAreaBox();
    // The box is a child of the window, whose client area starts inside the border.
    const int32_t o = V.BorderWidth();
    TRect l;
    if (IRSInPlaceText* text = Layer.InPlaceText(); text && text->InPlaceRect(l)) {
        const int32_t left = o + b.Left + RoundToInt32(l.Left * V.ZoomX() / 100);
        const int32_t top = o + b.Top + RoundToInt32(l.Top * V.ZoomY() / 100);
        return TRect{left, top, left + RoundToInt32((l.Right - l.Left) * V.ZoomX() / 100),
                     top + RoundToInt32((l.Bottom - l.Top) * V.ZoomY() / 100)};
    }
    return TRect{o + b.Left, o + b.Top, o + b.Right, o + b.Bottom};
}

void TRSViewTextEditing::TEditHost::TextEditKeyDown(TWinControl& Box, TVirtualKey& Key,
                                                    const TShiftState& Shift) {
    if (View().OnTextEditorKeyDown)
        View().OnTextEditorKeyDown(&Box, Key, Shift);
}

TRSTextEditKey TRSViewTextEditing::TEditHost::TextEditKey(TVirtualKey Key, const TShiftState& Shift) {
    TRastrumView& V = View();
    if (!V.fKeyboardShortcuts)
        return TRSTextEditKey::None;
    if (Key == vkReturn) {
        // With returns allowed, a modified Enter, or any Enter in the rich editor, is a line
        // break for the editor.
        if (V.fLayerOptions.Contains(TRSLayerOption::loAllowReturnsInRichText) &&
            (!Shift.Empty() || V.fEdit->RichBox() != nullptr))
            return TRSTextEditKey::None;
        return TRSTextEditKey::Commit;
    }
    return Key == vkEscape ? TRSTextEditKey::Cancel : TRSTextEditKey::None;
}

void TRSViewTextEditing::TEditHost::RestoreSize(TRSLayer& Layer) {
    if (fRich) {
        if (Layer.Height() != fStartHeight)
            Layer.SetHeight(fStartHeight);
    } else if (Layer.Width() != fStartWidth) {
        Layer.SetWidth(fStartWidth);
    }
}

bool TRSViewTextEditing::TEditHost::TextEditCommit(const std::string& Typed) {
    TRastrumView& V = View();
    TRSLayer* layer = Edited();
    if (layer == nullptr)
        return true;
    if (V.fEdit->RichBox())
        return CommitRich(*layer);
    RestoreSize(*layer);
    IRSInPlaceText* text = layer->InPlaceText();
    if (text && text->InPlaceString() != Typed) {
        V.LayersSaveUndo(V.UndoByUser(), GetMsgWord(TMsgLanguageWords::RSMsg_EditLayerText),
                         TRSUndoSource::rsuLayer, 125);
        text->SetInPlaceString(Typed);
    }
    return true;
}

void TRSViewTextEditing::TEditHost::TextEditChanged() {
    TRastrumView& V = View();
    TRSLayer* layer = Edited();
    if (layer == nullptr)
        return;
    if (V.fEdit->RichBox()) {
        RichChanged(*layer);
        return;
    }
    TEdit& ed = *V.fEdit->Box();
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
    V.DoLayerNotify(V.fEditingLayer, TRSLayerEvent::rslTextEditorChange);
}

void TRSViewTextEditing::TEditHost::TextEditOpened(TEdit& Box) {
    Opened(Box);
}

void TRSViewTextEditing::TEditHost::TextEditClosed(TEdit& Box, bool Committed) {
    Closed(Box, Committed);
}

void TRSViewTextEditing::TEditHost::Opened(TWinControl& Box) {
    TRastrumView& V = View();
    if (V.OnActivateTextEditor)
        V.OnActivateTextEditor(&V, V.fEditingLayer, &Box);
}

void TRSViewTextEditing::TEditHost::Closed(TWinControl& Box, bool Committed) {
    TRastrumView& V = View();
    const int32_t idx = V.fEditingLayer;
    TRSLayer* layer = Edited();
    if (layer && !Committed)
        RestoreSize(*layer);
    if (V.OnDeactivateTextEditor)
        V.OnDeactivateTextEditor(&V, idx, &Box);
    if (!V.fDestroying)
        V.SetFocus();
    if (Committed && layer)
        V.DoLayerNotify(idx, TRSLayerEvent::rslEdited);
    V.fEditingLayer = -1;
    V.Update();
}

} // namespace rs
