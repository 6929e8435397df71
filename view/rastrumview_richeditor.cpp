// The rich in-place editor of formatted text layers: a formatted-text box over the layer that
// writes Text and RichText back when editing ends.
#include <algorithm>

#include "controls.h"
#include "graphics.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rastrumview_textedit_p.h"
#include "richedit.h"
#include "rsmsgwords.h"
#include "rsxlayers.h"
#include "rtfreader.h"
#include "syscolors.h"

namespace rs {

namespace {

// Puts a formatted-text box over a text layer, fills it from the layer, and on commit writes plain
// text and RTF back together. TextEditMakeRichBox supplies the box, OpenRich loads it and keeps
// the RTF it starts with, RichChanged lets box and layer grow during typing, and CommitRich
// compares the final RTF with that start to decide whether anything is written. The maker of
// customised boxes sits in one function-local static, so it is shared by all views.
TRastrumView::TRichEditorMaker& RichEditorMaker() {
    static TRastrumView::TRichEditorMaker maker;
    return maker;
}

// The layer's font as the editor's default character format.
TRichCharFormat DefaultFormatOf(const TFont& Font) {
    TRichCharFormat f;
    f.Face = Font.Name();
    // Twips are twentieths of a point: size 12 gives 240, and a size of zero or less counts as 1
    // point, 20 twips.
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
    // Only boxes made afterwards are affected; an empty maker brings back the plain TRichEditBox.
    RichEditorMaker() = std::move(Maker);
}

TRichEditBox* TRSViewTextEditing::LayersRichTextEditor() {
    return fEditingLayer > 0 ? fEdit->RichBox() : nullptr;
}

std::unique_ptr<TRichEditBox> TRSViewTextEditing::TEditHost::TextEditMakeRichBox() {
    std::unique_ptr<TRichEditBox> box =
        RichEditorMaker()
            ? RichEditorMaker()(View().LayerOptions().Contains(TRSLayerOption::loShowRichTextToolbar))
            : std::make_unique<TRichEditBox>(nullptr);
    box->SetFrame(false);
    box->SetScrollBars(false);
    return box;
}

void TRSViewTextEditing::TEditHost::OpenRich(TRSLayer& Layer) {
    TRastrumView& V = View();
    fRich = true;
    fStartHeight = Layer.Height();
    V.fEdit->OpenRich(RichBounds(Layer), [&](TRichEditBox& ed) {
        // A layer without a fill is edited on white.
        ed.SetColor(Layer.FillColor() == clNone ? clWhite : Layer.FillColor());
        const IRSInPlaceText& text = *Layer.InPlaceText();
        // Set before the content, since plain text brings no format of its own.
        ed.SetCharFormat(TRichScope::rsDefault, DefaultFormatOf(text.InPlaceFont()), richcf::All);
        if (const std::string rtf = text.InPlaceRTF(); !rtf.empty())
            ed.SetDocument(ParseRTF(rtf));
        else
            ed.SetText(text.InPlaceString());
        ed.SetZoom(Layer.Scaled() ? RoundToInt32(V.ZoomX()) : 100);
        // Keeps the user's undo from taking back the loading itself.
        ed.ClearUndo();
        // Read back from the box rather than taken from the layer, so CommitRich compares two
        // results of the same writer and a mere difference in wording is no edit.
        fStartRTF = WriteRTF(ed.Document());
        if (ed.Text() == GetGlobalSettings()->DefaultLayerText())
            ed.SelectAll();
    });
}

TRect TRSViewTextEditing::TEditHost::RichBounds(TRSLayer& Layer) {
    const TRect b = Layer.ClientAreaBox();
    const int32_t o = View().BorderWidth();
    return TRect{o + b.Left, o + b.Top, o + b.Right, o + b.Bottom};
}

void TRSViewTextEditing::TEditHost::RichChanged(TRSLayer& Layer) {
    TRastrumView& V = View();
    TRichEditBox& ed = *V.fEdit->RichBox();
    const IRSInPlaceText* text = Layer.InPlaceText();
    if (text && text->InPlaceGrowth() == TRSInPlaceGrowth::Item && V.ZoomY() > 0) {
        // The box grows to the text's height at the layer's width.
        const int32_t h = ed.TextHeight(std::max(1, Layer.Width())) + 4;
        // Takes the larger height, so typing never shrinks the layer. At zoom 50, a layer 40 high
        // with h = 60 gives max(20, 30) = 30 on screen, and the layer becomes 60 high.
        const int32_t shown =
            std::max(RoundToInt32(Layer.Height() * V.ZoomY() / 100), RoundToInt32(h * V.ZoomY() / 100));
        ed.SetHeight(shown);
        Layer.SetHeight(TruncToInt32(shown / (V.ZoomY() / 100)));
        V.Update();
    }
    V.DoLayerNotify(V.fEditingLayer, TRSLayerEvent::rslTextEditorChange);
}

bool TRSViewTextEditing::TEditHost::CommitRich(TRSLayer& Layer) {
    TRastrumView& V = View();
    IRSInPlaceText* text = Layer.InPlaceText();
    if (text == nullptr)
        return true;
    // Done whether or not the text changed, and ahead of the undo snapshot.
    RestoreSize(Layer);
    TRichEditBox& ed = *V.fEdit->RichBox();
    const std::string rtf = WriteRTF(ed.Document());
    if (rtf != fStartRTF) {
        // Saved before the new text goes in, so undo finds the old one; an unchanged text leaves
        // no undo entry.
        V.LayersSaveUndo(V.UndoByUser(), GetMsgWord(TMsgLanguageWords::RSMsg_EditLayerText),
                         TRSUndoSource::rsuLayer, 125);
        text->SetInPlaceFormatted(ed.Text(), rtf);
    }
    return true;
}

void TRSViewTextEditing::TEditHost::TextEditRichOpened(TRichEditBox& Box) {
    Opened(Box);
}

void TRSViewTextEditing::TEditHost::TextEditRichClosed(TRichEditBox& Box, bool Committed) {
    Closed(Box, Committed);
}

} // namespace rs
