// The rich in-place editor of formatted text layers: a formatted-text box over the layer that
// writes Text and RichText back when editing ends.
#include <algorithm>

#include "controls.h"
#include "graphics.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "richedit.h"
#include "rsmsgwords.h"
#include "rsxlayers.h"
#include "rtfreader.h"
#include "syscolors.h"

namespace rs {

namespace {

TRastrumView::TRichEditorMaker& RichEditorMaker() {
    static TRastrumView::TRichEditorMaker maker;
    return maker;
}

// The layer's font as the editor's default character format.
TRichCharFormat DefaultFormatOf(const TFont& Font) {
    TRichCharFormat f;
    f.Face = Font.Name();
    f.SizeTwips = std::max(1, Font.Size()) * 20;
    f.Bold = Font.Style().Contains(TFontStyle::fsBold);
    f.Italic = Font.Style().Contains(TFontStyle::fsItalic);
    f.Underline = Font.Style().Contains(TFontStyle::fsUnderline);
    f.UnderlineType = f.Underline ? 1 : 0;
    f.StrikeOut = Font.Style().Contains(TFontStyle::fsStrikeOut);
    f.AutoColor = Font.Color() == clWindowText || Font.Color() == clDefault;
    f.Color = ColorToRGB(Font.Color());
    return f;
}

} // namespace

void TRSViewTextEditing::SetRichEditorMaker(TRichEditorMaker Maker) {
    RichEditorMaker() = std::move(Maker);
}

TRichEditBox* TRSViewTextEditing::LayersRichTextEditor() {
    return fRichEditing && fEditingLayer > 0 ? fRichEditor.get() : nullptr;
}

void TRSViewTextEditing::ActivateRichEditor(TRSLayer& Layer) {
    TRastrumView& V = View();
    // Only one editor at a time: the plain box goes.
    fTextEditor.reset();
    if (!fRichEditor) {
        fRichEditor = RichEditorMaker() ? RichEditorMaker()() : std::make_unique<TRichEditBox>(nullptr);
        fRichEditor->SetVisible(false);
        fRichEditor->SetFrame(false);
        fRichEditor->SetScrollBars(false);
    }
    TRichEditBox& ed = *fRichEditor;
    fRichEditing = true;
    fRichEditStartHeight = Layer.Height();
    ed.SetParent(&V);
    ed.OnChange = nullptr;
    ed.OnKeyDown = nullptr;
    PositionRichEditor();
    ed.SetColor(Layer.FillColor() == clNone ? clWhite : Layer.FillColor());
    const IRSInPlaceText& text = *Layer.InPlaceText();
    ed.SetCharFormat(TRichScope::rsDefault, DefaultFormatOf(text.InPlaceFont()), richcf::All);
    if (const std::string rtf = text.InPlaceRTF(); !rtf.empty())
        ed.SetDocument(ParseRTF(rtf));
    else
        ed.SetText(text.InPlaceString());
    ed.SetZoom(Layer.Scaled() ? RoundToInt32(V.ZoomX()) : 100);
    ed.ClearUndo();
    fRichEditStart = WriteRTF(ed.Document());
    ed.OnKeyDown = [this](TObject* Sender, TVirtualKey& Key, const TShiftState& Shift) {
        TextEditorKeyDown(Sender, Key, Shift);
    };
    ed.OnChange = [this](TObject*) { RichEditorChange(); };
    if (ed.Text() == GetGlobalSettings()->DefaultLayerText())
        ed.SelectAll();
    ed.SetVisible(true);
    ed.SetFocus();
    if (OnActivateTextEditor)
        OnActivateTextEditor(&V, fEditingLayer, &ed);
}

void TRSViewTextEditing::PositionRichEditor() {
    TRastrumView& V = View();
    if (!fRichEditing || !fRichEditor || fEditingLayer < 0 || fEditingLayer >= V.LayersCount())
        return;
    const TRect b = V.GetLayer(fEditingLayer)->ClientAreaBox();
    const int32_t o = V.BorderWidth();
    fRichEditor->SetBounds(o + b.Left, o + b.Top, b.Right - b.Left, b.Bottom - b.Top);
}

void TRSViewTextEditing::RichEditorChange() {
    TRastrumView& V = View();
    if (!fRichEditing || fEditingLayer < 0 || fEditingLayer >= V.LayersCount() || !fRichEditor)
        return;
    TRSLayer* layer = V.GetLayer(fEditingLayer);
    const IRSInPlaceText* text = layer->InPlaceText();
    if (text && text->InPlaceGrowth() == TRSInPlaceGrowth::Item && V.ZoomY() > 0) {
        // The box grows to the text's height at the layer's width.
        const int32_t h = fRichEditor->TextHeight(std::max(1, layer->Width())) + 4;
        const int32_t shown =
            std::max(RoundToInt32(layer->Height() * V.ZoomY() / 100), RoundToInt32(h * V.ZoomY() / 100));
        fRichEditor->SetHeight(shown);
        layer->SetHeight(TruncToInt32(shown / (V.ZoomY() / 100)));
        V.Update();
    }
    V.DoLayerNotify(fEditingLayer, TRSLayerEvent::rslTextEditorChange);
}

void TRSViewTextEditing::EndRichEditor(TRSLayer* Layer, bool SaveChanges) {
    TRastrumView& V = View();
    if (!fRichEditor)
        return;
    if (IRSInPlaceText* text = Layer ? Layer->InPlaceText() : nullptr) {
        // Typing grew an auto-sized layer: it takes its height back first, so that the undo
        // entry holds the layer as it was and a cancelled edit leaves it unchanged.
        if (Layer->Height() != fRichEditStartHeight)
            Layer->SetHeight(fRichEditStartHeight);
        const std::string rtf = WriteRTF(fRichEditor->Document());
        if (SaveChanges && rtf != fRichEditStart) {
            V.LayersSaveUndo(V.fLayerOptions.Contains(TRSLayerOption::loAutoUndoChangesByUser),
                             GetMsgWord(TMsgLanguageWords::RSMsg_EditLayerText), TRSUndoSource::rsuLayer,
                             125);
            text->SetInPlaceFormatted(fRichEditor->Text(), rtf);
        }
    }
    fRichEditor->OnChange = nullptr;
    fRichEditor->SetVisible(false);
    fRichEditing = false;
    if (OnDeactivateTextEditor)
        OnDeactivateTextEditor(&V, fEditingLayer, fRichEditor.get());
}

} // namespace rs
