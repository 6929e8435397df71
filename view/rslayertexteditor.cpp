// The in-place text editor of a view's layers: the one-line box over a line layer's label or a
// plain text layer, the rich box over a formatted text layer, and writing the text back.
#include "rslayertexteditor.h"

#include <algorithm>

#include "controls.h"
#include "graphics.h"
#include "richedit.h"
#include "rsinplacetext.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsxlayers.h"
#include "rtfreader.h"
#include "syscolors.h"

namespace rs {

namespace {

// One maker shared by the editors of all views. The function-local static is built on first use,
// so installing a maker during static initialization elsewhere works. It starts empty, which
// TextEditMakeRichBox tests for.
TRSLayerTextEditor::TRichMaker& RichMaker() {
    static TRSLayerTextEditor::TRichMaker maker;
    return maker;
}

// The layer's font as the rich box's default character format.
TRichCharFormat DefaultFormatOf(const TFont& Font) {
    TRichCharFormat f;
    f.Face = Font.Name();
    // Twips are twentieths of a point, so size 12 gives 240. A zero or negative size is raised to
    // 1, giving 20 twips.
    f.SizeTwips = std::max(1, Font.Size()) * 20;
    f.Bold = Font.Style().Contains(TFontStyle::fsBold);
    f.Italic = Font.Style().Contains(TFontStyle::fsItalic);
    f.Underline = Font.Style().Contains(TFontStyle::fsUnderline);
    f.UnderlineType = f.Underline ? 1 : 0;
    f.StrikeOut = Font.Style().Contains(TFontStyle::fsStrikeOut);
    // The system text colour and the default colour count as automatic; Color still receives a
    // resolved RGB value for them.
    f.AutoColor = Font.Color() == clWindowText || Font.Color() == clDefault;
    f.Color = ColorToRGB(Font.Color());
    return f;
}

} // namespace

TRSLayerTextEditor::TRSLayerTextEditor(IRSLayerTextHost& Host) : fHost(Host) {}

TRSLayerTextEditor::~TRSLayerTextEditor() = default;

// Affects rich boxes created from now on; one already open stays as it is. An empty function
// brings the platform's box back.
void TRSLayerTextEditor::SetRichMaker(TRichMaker Maker) {
    RichMaker() = std::move(Maker);
}

TEdit* TRSLayerTextEditor::Box() const {
    return fEditing > 0 ? fSession.Box() : nullptr;
}

TRichEditBox* TRSLayerTextEditor::RichBox() const {
    return fEditing > 0 ? fSession.RichBox() : nullptr;
}

// Null when nothing is edited or when the layer list has shrunk below the edited index, so the
// session callbacks must test the result before using it.
TRSLayer* TRSLayerTextEditor::Edited() {
    return fEditing >= 0 && fEditing < fHost.LayerTextCount() ? fHost.LayerTextLayer(fEditing) : nullptr;
}

void TRSLayerTextEditor::Activate(int32_t Layer) {
    if (Layer < 0 || Layer >= fHost.LayerTextCount())
        return;
    TRSLayer* layer = fHost.LayerTextLayer(Layer);
    // A text layer's text or a line layer's label; other kinds have none.
    IRSInPlaceText* text = layer->InPlaceText();
    if (text == nullptr)
        return;
    // Another layer's edit is written back before the box is taken for this one.
    if (fEditing >= 0 && fEditing != Layer)
        End(true);
    // Set before the box opens, because TextEditOpened and TextEditRichOpened report fEditing to
    // the holder.
    fEditing = Layer;
    // Formatted text opens in the rich box: the plain box would drop the formatting.
    if (text->InPlaceFormatted())
        OpenRich(*layer);
    else
        OpenPlain(*layer);
}

// On a successful close the session calls back into TextEditCommit (when saving) and then Closed,
// which resets fEditing and updates the view. Only the path without a box has to do both here.
void TRSLayerTextEditor::End(bool SaveChanges) {
    if (fEditing < 0)
        return;
    // This editor never refuses a text: a false close means no box was open.
    if (!fSession.Close(SaveChanges)) {
        fEditing = -1;
        fHost.LayerTextUpdate();
    }
}

void TRSLayerTextEditor::Place() {
    // Layers may have been deleted since the edit began. The box is dropped rather than closed,
    // since there is no layer left to write to or report on.
    if (fEditing >= fHost.LayerTextCount()) {
        fSession.Drop();
        fEditing = -1;
    }
    if (fEditing < 0 || !fSession.Active())
        return;
    TRSLayer& layer = *fHost.LayerTextLayer(fEditing);
    fSession.Place(fSession.RichBox() ? RichBounds(layer) : PlainBounds(layer));
}

void TRSLayerTextEditor::QueuePlacement() {
    if (fEditing < 0 || fPlacementQueued)
        return;
    // Several scrolls or zoom steps in a row share one pending call. When the holder answers false
    // the flag stays clear, so a later change asks again.
    fPlacementQueued = fHost.LayerTextQueuePlacement();
}

void TRSLayerTextEditor::PlaceQueued() {
    // Cleared before placing, so that a change arising during Place can queue a new placement.
    fPlacementQueued = false;
    Place();
}

void TRSLayerTextEditor::Drop() {
    fEditing = -1;
    fSession.Drop();
}

// ---------------------------------------------------------------------------------------
// The one-line box

void TRSLayerTextEditor::OpenPlain(TRSLayer& Layer) {
    IRSInPlaceText& text = *Layer.InPlaceText();
    fRich = false;
    // Taken before the box opens: typing may widen the layer, and RestoreSize needs the width from
    // before the first key.
    fStartWidth = Layer.Width();
    TFont font;
    font.Assign(text.InPlaceFont());
    // The zoom is passed as a factor (150 percent becomes 1.5), so the typed text has the size of
    // the drawn text.
    font.SetHeight(text.InPlaceFontHeight(fHost.LayerTextZoom(false) / 100));
    const std::string s = text.InPlaceString();
    // Only the default text is selected, for replacing; else the caret follows the text.
    const bool replace = s == GetGlobalSettings()->DefaultLayerText();
    fSession.Frame = false;
    fSession.Open(font, PlainBounds(Layer), s, -1, replace ? -1 : 0);
}

// The layer's box is used as it stands, while the text rectangle inside it is in unzoomed layer
// units and gets scaled. With border 1, box left 20, zoom 150 and a text rectangle from 10 to 50,
// left is 1 + 20 + 15 = 36 and right is 36 + 60 = 96. A layer that gives no text rectangle gets
// its whole client area.
TRect TRSLayerTextEditor::PlainBounds(TRSLayer& Layer) {
    const TRect b = Layer.ClientAreaBox();
    // The box is a child of the window, whose client area starts inside the border.
    const int32_t o = fHost.LayerTextBorder();
    const double zx = fHost.LayerTextZoom(false), zy = fHost.LayerTextZoom(true);
    TRect l;
    if (IRSInPlaceText* text = Layer.InPlaceText(); text && text->InPlaceRect(l)) {
        const int32_t left = o + b.Left + RoundToInt32(l.Left * zx / 100);
        const int32_t top = o + b.Top + RoundToInt32(l.Top * zy / 100);
        return TRect{left, top, left + RoundToInt32((l.Right - l.Left) * zx / 100),
                     top + RoundToInt32((l.Bottom - l.Top) * zy / 100)};
    }
    return TRect{o + b.Left, o + b.Top, o + b.Right, o + b.Bottom};
}

// Only the dimension that typing can change is put back: height for the rich box, width for the
// one-line box. An unchanged size is not set again.
void TRSLayerTextEditor::RestoreSize(TRSLayer& Layer) {
    if (fRich) {
        if (Layer.Height() != fStartHeight)
            Layer.SetHeight(fStartHeight);
    } else if (Layer.Width() != fStartWidth) {
        Layer.SetWidth(fStartWidth);
    }
}

// ---------------------------------------------------------------------------------------
// The rich box

void TRSLayerTextEditor::OpenRich(TRSLayer& Layer) {
    fRich = true;
    fStartHeight = Layer.Height();
    fSession.OpenRich(RichBounds(Layer), [&](TRichEditBox& ed) {
        ed.SetColor(Layer.FillColor() == clNone ? clWhite : Layer.FillColor());
        const IRSInPlaceText& text = *Layer.InPlaceText();
        // The default format goes in before the content, so text without formatting of its own
        // takes the layer's font.
        ed.SetCharFormat(TRichScope::rsDefault, DefaultFormatOf(text.InPlaceFont()), richcf::All);
        if (const std::string rtf = text.InPlaceRTF(); !rtf.empty())
            ed.SetDocument(ParseRTF(rtf));
        else
            ed.SetText(text.InPlaceString());
        ed.SetZoom(Layer.Scaled() ? RoundToInt32(fHost.LayerTextZoom(false)) : 100);
        // Loading the text must not be a step the user can undo inside the box.
        ed.ClearUndo();
        // The reference is what the box itself writes back after loading, not the layer's stored
        // RTF. CommitRich compares output of the same writer, so mere differences in notation
        // don't count as an edit.
        fStartRTF = WriteRTF(ed.Document());
        if (ed.Text() == GetGlobalSettings()->DefaultLayerText())
            ed.SelectAll();
    });
}

TRect TRSLayerTextEditor::RichBounds(TRSLayer& Layer) {
    const TRect b = Layer.ClientAreaBox();
    const int32_t o = fHost.LayerTextBorder();
    return TRect{o + b.Left, o + b.Top, o + b.Right, o + b.Bottom};
}

void TRSLayerTextEditor::RichChanged(TRSLayer& Layer) {
    TRichEditBox& ed = *fSession.RichBox();
    const IRSInPlaceText* text = Layer.InPlaceText();
    const double zy = fHost.LayerTextZoom(true);
    // A zero zoom is excluded because the height is divided by it below.
    if (text && text->InPlaceGrowth() == TRSInPlaceGrowth::Item && zy > 0) {
        // The box grows to the text's height at the layer's width.
        const int32_t h = ed.TextHeight(std::max(1, Layer.Width())) + 4;
        // The larger of the present and the needed height wins, so deleting text doesn't shrink
        // the layer during the edit. At zoom 200 with a layer height of 30 and h = 50, shown is
        // max(60, 100) = 100 and the layer becomes 100 / 2 = 50 high.
        const int32_t shown = std::max(RoundToInt32(Layer.Height() * zy / 100), RoundToInt32(h * zy / 100));
        ed.SetHeight(shown);
        Layer.SetHeight(TruncToInt32(shown / (zy / 100)));
        fHost.LayerTextUpdate();
    }
    fHost.LayerTextNotify(fEditing, TRSLayerEvent::rslTextEditorChange);
}

bool TRSLayerTextEditor::CommitRich(TRSLayer& Layer) {
    IRSInPlaceText* text = Layer.InPlaceText();
    if (text == nullptr)
        return true;
    // The size goes back before the undo entry is recorded, and the entry is recorded before the
    // text changes; in another order undo would bring back a grown layer or the new text.
    RestoreSize(Layer);
    TRichEditBox& ed = *fSession.RichBox();
    const std::string rtf = WriteRTF(ed.Document());
    if (rtf != fStartRTF) {
        fHost.LayerTextSaveUndo();
        text->SetInPlaceFormatted(ed.Text(), rtf);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The session's side

TWinControl* TRSLayerTextEditor::TextEditParent() {
    return fHost.LayerTextParent();
}

void TRSLayerTextEditor::TextEditKeyDown(TWinControl& Box, TVirtualKey& Key, const TShiftState& Shift) {
    fHost.LayerTextKeyDown(Box, Key, Shift);
}

TRSTextEditKey TRSLayerTextEditor::TextEditKey(TVirtualKey Key, const TShiftState& Shift) {
    // With the holder's shortcuts off, Enter and Escape are left to the box.
    if (!fHost.LayerTextKeys())
        return TRSTextEditKey::None;
    if (Key == vkReturn) {
        // With returns allowed, a modified Enter, or any Enter in the rich box, is a line
        // break for the box.
        if (fHost.LayerTextOptions().Contains(TRSLayerOption::loAllowReturnsInRichText) &&
            (!Shift.Empty() || fSession.RichBox() != nullptr))
            return TRSTextEditKey::None;
        return TRSTextEditKey::Commit;
    }
    return Key == vkEscape ? TRSTextEditKey::Cancel : TRSTextEditKey::None;
}

bool TRSLayerTextEditor::TextEditCommit(const std::string& Typed) {
    TRSLayer* layer = Edited();
    // The layer is gone: the typed text is discarded and the close may proceed.
    if (layer == nullptr)
        return true;
    if (fSession.RichBox())
        return CommitRich(*layer);
    RestoreSize(*layer);
    IRSInPlaceText* text = layer->InPlaceText();
    if (text && text->InPlaceString() != Typed) {
        fHost.LayerTextSaveUndo();
        text->SetInPlaceString(Typed);
    }
    return true;
}

void TRSLayerTextEditor::TextEditChanged() {
    TRSLayer* layer = Edited();
    if (layer == nullptr)
        return;
    if (fSession.RichBox()) {
        RichChanged(*layer);
        return;
    }
    TEdit& ed = *fSession.Box();
    // Measured in the box's font, which is already zoomed, so w is in screen pixels.
    const int32_t w = ed.TextWidth(ed.Text());
    const IRSInPlaceText* text = layer->InPlaceText();
    const TRSInPlaceGrowth growth = text ? text->InPlaceGrowth() : TRSInPlaceGrowth::Editor;
    if (growth == TRSInPlaceGrowth::Item) {
        const double zx = fHost.LayerTextZoom(false);
        if (zx > 0) {
            ed.SetWidth(w);
            // Converted back to layer units, with room for one more wide character. With w = 90,
            // an M of 10 and zoom 200, the layer becomes 100 / 2 = 50 wide. Unlike the rich box's
            // height, this width also shrinks when text is deleted.
            layer->SetWidth(TruncToInt32((w + ed.TextWidth("M")) / (zx / 100)));
            fHost.LayerTextUpdate();
        }
    } else if (growth == TRSInPlaceGrowth::Editor) {
        ed.SetWidth(w);
    }
    fHost.LayerTextNotify(fEditing, TRSLayerEvent::rslTextEditorChange);
}

void TRSLayerTextEditor::TextEditOpened(TEdit& Box) {
    fHost.LayerTextOpened(fEditing, Box);
}

void TRSLayerTextEditor::TextEditClosed(TEdit& Box, bool Committed) {
    Closed(Box, Committed);
}

std::unique_ptr<TRichEditBox> TRSLayerTextEditor::TextEditMakeRichBox() {
    std::unique_ptr<TRichEditBox> box =
        RichMaker() ? RichMaker()(fHost.LayerTextOptions().Contains(TRSLayerOption::loShowRichTextToolbar))
                    : std::make_unique<TRichEditBox>(nullptr);
    // Applied to a custom maker's box as well, so either kind lies over the layer without a frame
    // or scroll bars.
    box->SetFrame(false);
    box->SetScrollBars(false);
    return box;
}

void TRSLayerTextEditor::TextEditRichOpened(TRichEditBox& Box) {
    fHost.LayerTextOpened(fEditing, Box);
}

void TRSLayerTextEditor::TextEditRichClosed(TRichEditBox& Box, bool Committed) {
    Closed(Box, Committed);
}

// Shared end of both boxes. A cancelled edit gets its size back here; a committed one had it
// restored in TextEditCommit. The index is kept in a local because the holder's callbacks run in
// between, and fEditing is cleared only after them, so Editing() still names the layer while they
// run. The edited event follows every commit with a layer present, even when the text was
// unchanged.
void TRSLayerTextEditor::Closed(TWinControl& Box, bool Committed) {
    const int32_t idx = fEditing;
    TRSLayer* layer = Edited();
    if (layer && !Committed)
        RestoreSize(*layer);
    fHost.LayerTextClosed(idx, Box);
    if (Committed && layer)
        fHost.LayerTextNotify(idx, TRSLayerEvent::rslEdited);
    fEditing = -1;
    fHost.LayerTextUpdate();
}

} // namespace rs
