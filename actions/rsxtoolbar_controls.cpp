// The painted controls of the toolbars and the rich-edit alignment drop-down.
#include "rsxtoolbar_controls.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "graphics.h"
#include "menus.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsdrawhelpers.h"
#include "rslayerprops.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rstheme.h"
#include "rsutils_gui.h"
#include "rsviewtools_modes.h"
#include "rsxcursortool.h"
#include "rsxlayers_layer.h"
#include "rsxrichedit.h"
#include "stdctrls.h"
#include "syscolors.h"
#include "sysutils.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;
namespace OD = RSOwnerDrawnID;

// Zoom percentages, font heights, pen widths and cell widths are all rounded here, so a zoom of
// 99.6 counts as 100 both in the zoom box's text and in the click that tests for 100.
int32_t RoundBox(double V) {
    return static_cast<int32_t>(Round(V));
}

// Null when the view has no brush tool or one of another class, so callers test the result before
// reading a colour or size.
TRSCursorToolInteraction* BrushToolOf(TRastrumView& View) {
    return dynamic_cast<TRSCursorToolInteraction*>(View.BrushTool());
}

// The first selected layer when the view is enabled.
TRSLayer* SelectedLayer(TRastrumView* View) {
    // A disabled view counts as having no layer here, which makes the border and fill swatches
    // show as disabled.
    return View && View->Enabled() ? View->FirstSelectedLayer() : nullptr;
}

// The current layer's font (nullptr without one).
TFont* CurrentLayerFont(TRastrumView* View) {
    if (!View)
        return nullptr;
    // The font controls follow the current layer, whereas the border and fill controls follow the
    // first selected one.
    TRSLayer* layer = View->CurrentLayer();
    return layer ? layer->RS_Font() : nullptr;
}

// The rich edit's font name, size and colour: its own current ones while a custom style is
// active, else the selection's.
void RichEditFontFace(TRSRichEdit& Edit, std::string& Name, int32_t& Size, TColor& Color) {
    if (IsControlCustomStyleActive(nullptr)) {
        Name = Edit.RS_SelAttributes_Name;
        Size = Edit.RS_SelAttributes_Size;
        Color = Edit.RS_SelAttributes_Color;
        return;
    }
    Name = Edit.SelAttributes().Name();
    Size = Edit.SelAttributes().Size();
    Color = Edit.SelAttributes().Color();
}

// The outline is drawn with whatever pen the canvas has, so the caller sets the pen's style,
// colour and width first. The brush is set here because PlainText may have left it clear.
void OutlinedRect(TCanvas& Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    Canvas.Brush().SetColor(RSToolbarFaceColor());
    Canvas.Rectangle(X1, Y1, X2, Y2);
}

// Text drawn without a background of its own.
void PlainText(TCanvas& Canvas, int32_t X, int32_t Y, const std::string& Text) {
    // The clear brush stays selected afterwards; code that fills an area later has to set a solid
    // one again.
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    Canvas.TextOut(X, Y, Text);
}

// Where a dialog opened by a click on Control goes: just below it.
TPoint BelowControl(TControl& Control) {
    return Control.ClientToScreen(TPoint{0, Control.Height()});
}

// A colour dialog below Sender for a layer property (the border's or the fill's) of the
// selected layers; on OK the colour is written with one undo entry named UndoWord.
bool PromptLayerColor(TRastrumView& View, TControl& Sender, const char* Key, TColor Start, W UndoWord) {
    // The dialog starts at this colour and overwrites it. On cancel the function returns before
    // any layer is touched, and the false result lets the caller skip its follow-up changes.
    TColor c = Start;
    if (!ExecuteColorDialogBelowControl(c, &Sender))
        return false;
    View.LayersSetPropertiesEx(-2, nullptr, Key, ColorToString(c),
                               View.LayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser),
                               GetMsgWord(UndoWord));
    return true;
}

} // namespace

// Runs the click on a painted control of the view. The result is the control's ID once its case
// has run, even if the user cancelled a colour dialog, and 0 for an ID not handled here. The brush
// size is the exception, with a result of its own.
int32_t RSOwnerDrawnViewClick(TRastrumView& View, TControl& Sender, int32_t ID) {
    switch (ID) {
    case OD::ZoomBox:
        // The click switches between 100% and fitting the view. The comparison uses the rounded
        // zoom, the same number the box displays: at 250 the click goes to 100, at 99.7 the box
        // already reads 100% and the click fits.
        if (RoundBox(View.ZoomX()) != 100)
            View.SetZoom(100);
        else
            View.Fit(true, 0);
        break;
    case OD::BrushColor: {
        TRSCursorToolInteraction* brush = BrushToolOf(View);
        // Without a brush tool the dialog starts at black, and the chosen colour is still sent to
        // the three targets.
        TColor c = brush ? brush->BrushColor() : clBlack;
        if (ExecuteColorDialogBelowControl(c, &Sender)) {
            // The chroma key, the brush and the fill tool take the colour.
            TRSCommandParamsOf<TRSApplyColorParams> p;
            p.Record.Color = c;
            p.Record.Targets = {TRSColorSelectAction::rsccChromaKeyColor,
                                TRSColorSelectAction::rsccBrushColor, TRSColorSelectAction::rsccFillColor};
            RunCommand("tool.ApplyColor", {&View, &p});
            GetGlobalSettings()->UpdateToolbars(false);
        }
        break;
    }
    case OD::BrushSize:
        return View.BrushShowPropertiesDialog(true) ? 1040 : 0;
    case OD::LayerBorderColor: {
        TRSLayer* layer = View.FirstSelectedLayer();
        const bool borders = layer && layer->SupportsFeature(TRSLayerFeatures::rslfBorder);
        // A border colour of clNone is no starting point for the dialog, so black stands in for
        // it, as it does when the layer has no border support or nothing is selected.
        const TColor start = borders && layer->BorderColor() != clNone ? layer->BorderColor() : clBlack;
        // The dialog has to run first, so it is the left operand. A border of width 0 would stay
        // invisible in its new colour, hence the width becomes 1. That second write passes false
        // and an empty name for its undo arguments, leaving the colour change as the named step.
        // Example: width 0 and red chosen gives a red border of width 1.
        if (PromptLayerColor(View, Sender, "RSLP_BorderColor", start, W::RSMsg_Border) && layer &&
            layer->BorderWidth() == 0)
            View.LayersSetPropertiesEx(-2, nullptr, "RSLP_BorderWidth", "1", false, std::string());
        // Sent after a cancelled dialog as well, since the result of the prompt is not looked at
        // here.
        View.DoLayerNotify(View.LayersCurrent(), TRSLayerEvent::rslAction);
        break;
    }
    case OD::LayerBorderWidth:
        // The dialog opens on its border page.
        LastLayerPropertiesPage() = 1;
        View.LayersShowPropertiesDialog(-2);
        View.DoLayerNotify(View.LayersCurrent(), TRSLayerEvent::rslAction);
        break;
    case OD::LayerFillColor: {
        TRSLayer* layer = View.FirstSelectedLayer();
        const bool fill = layer && layer->SupportsFeature(TRSLayerFeatures::rslfFill);
        // The fill starts at white where the border starts at black, again when the layer has no
        // colour or no support for one.
        const TColor start = fill && layer->FillColor() != clNone ? layer->FillColor() : ToColor(0xFFFFFF);
        PromptLayerColor(View, Sender, "RSLP_FillColor", start, W::RSMsg_FILL);
        View.DoLayerNotify(View.LayersCurrent(), TRSLayerEvent::rslAction);
        break;
    }
    case OD::LayerFont:
    case OD::LayerFontColor: {
        const bool font = ID == OD::LayerFont;
        // While a layer's text is open in the rich-text editor, the dialog applies to that editor;
        // otherwise it applies to the current layer. With neither, no dialog opens, but the view
        // is still updated and notified.
        if (auto* rich = dynamic_cast<TRSRichEdit*>(View.LayersRichTextEditor())) {
            const TPoint at = BelowControl(Sender);
            if (font)
                rich->PromptForFont(at.X, at.Y);
            else
                rich->PromptForColor(at.X, at.Y);
        } else if (TRSLayer* layer = View.CurrentLayer()) {
            layer->SetTextProperties(font ? TRSTextAdjustment::rstaPromptForFont
                                          : TRSTextAdjustment::rstaPromptForColor,
                                     PopupPosBelowControl(&Sender));
        }
        View.Update();
        View.DoLayerNotify(View.LayersCurrent(), TRSLayerEvent::rslAction);
        break;
    }
    default:
        return 0;
    }
    return ID;
}

// A null Edit, a control of another class or an ID other than the two font ones is ignored.
void RSOwnerDrawnEditClick(TWinControl* Edit, TControl& Sender, int32_t ID) {
    auto* rich = dynamic_cast<TRSRichEdit*>(Edit);
    if (!rich || (ID != OD::RichEditFont && ID != OD::RichEditFontColor))
        return;
    const TPoint at = BelowControl(Sender);
    if (ID == OD::RichEditFont)
        rich->PromptForFont(at.X, at.Y);
    else
        rich->PromptForColor(at.X, at.Y);
    // The toolbar click and the dialog may have taken the focus; giving it back lets the user go
    // on typing.
    rich->SetFocus();
}

TColor RSToolbarFaceColor() {
    return GetThemedColor(nullptr, 22, clBtnFace, true, true);
}
TColor RSToolbarShadowColor() {
    return GetThemedColor(nullptr, 4, clBtnShadow, true, true);
}
TColor RSToolbarTextColor() {
    return GetThemedColor(nullptr, 12, clWindowText, true, true);
}

// The look decides which fields of the face get painted: a swatch uses Color and Enabled, a value
// box Text, a name and size box Text and Size. A new ID must therefore fill the matching fields in
// RSOwnerDrawnFace; without a case here it becomes a value box.
TRSOwnerDrawnLook RSOwnerDrawnLook(int32_t ID) {
    switch (ID) {
    case OD::BrushColor:
    case OD::LayerBorderColor:
    case OD::LayerFillColor:
    case OD::LayerFontColor:
    case OD::RichEditFontColor:
        return TRSOwnerDrawnLook::odlColorSwatch;
    case OD::LayerFont:
    case OD::RichEditFont:
        return TRSOwnerDrawnLook::odlNameSizeBox;
    default:
        return TRSOwnerDrawnLook::odlValueBox;
    }
}

// Collects what a control shows at this moment, without painting. View and Edit may both be null:
// a case that finds nothing to read leaves the face's defaults or sets a placeholder such as
// "---".
TRSOwnerDrawnFace RSOwnerDrawnFace(int32_t ID, TRastrumView* View, TWinControl* Edit) {
    TRSOwnerDrawnFace f;
    f.Look = RSOwnerDrawnLook(ID);
    switch (ID) {
    case OD::ZoomBox:
        f.Text = View ? IntToStr(RoundBox(View->ZoomX())) + "%" : "---";
        break;
    case OD::BrushColor:
        if (TRSCursorToolInteraction* brush = View ? BrushToolOf(*View) : nullptr)
            f.Color = brush->BrushColor();
        break;
    case OD::BrushSize:
        if (TRSCursorToolInteraction* brush = View ? BrushToolOf(*View) : nullptr) {
            const int32_t w = brush->BrushWidth(), h = brush->BrushHeight();
            // Both sizes appear only if they differ and their sum is below 200, which keeps the
            // text short: 30 by 20 gives "30/20", 30 by 30 gives "30", and 120 by 90 gives just
            // "120".
            f.Text = w != h && w + h < 200 ? IntToStr(w) + "/" + IntToStr(h) : IntToStr(w);
        }
        break;
    case OD::LayerBorderColor: {
        TRSLayer* layer = SelectedLayer(View);
        // Enabled also serves as the null check for the layer in the next condition.
        f.Enabled = layer && layer->SupportsFeature(TRSLayerFeatures::rslfBorder);
        // A border of width 0 is not visible, so its stored colour is not shown either.
        if (f.Enabled && layer->BorderWidth() != 0)
            f.Color = layer->BorderColor();
        break;
    }
    case OD::LayerBorderWidth: {
        // Unlike the colour swatches, this does not ask whether the view is enabled. A missing
        // layer, no border support, colour clNone or a width below 1 all give "-".
        TRSLayer* layer = View ? View->FirstSelectedLayer() : nullptr;
        const bool shown = layer && layer->SupportsFeature(TRSLayerFeatures::rslfBorder) &&
                           layer->BorderColor() != clNone && layer->BorderWidth() >= 1;
        f.Text = shown ? IntToStr(layer->BorderWidth()) : "-";
        break;
    }
    case OD::LayerFillColor: {
        TRSLayer* layer = SelectedLayer(View);
        f.Enabled = layer && layer->SupportsFeature(TRSLayerFeatures::rslfFill);
        if (f.Enabled)
            f.Color = layer->FillColor();
        break;
    }
    case OD::LayerFont:
        if (TFont* font = CurrentLayerFont(View)) {
            f.Text = font->Name();
            // A font size can be negative, depending on how the height is measured; the box shows
            // the plain number, so -12 reads "12".
            f.Size = IntToStr(std::abs(font->Size()));
        }
        break;
    case OD::LayerFontColor:
        if (TFont* font = CurrentLayerFont(View))
            f.Color = font->Color();
        break;
    case OD::RichEditFont:
    case OD::RichEditFontColor:
        if (auto* rich = dynamic_cast<TRSRichEdit*>(Edit)) {
            std::string name;
            int32_t size = 0;
            TColor color = clNone;
            RichEditFontFace(*rich, name, size, color);
            if (ID == OD::RichEditFont) {
                f.Text = name;
                f.Size = IntToStr(std::abs(size));
            } else {
                f.Color = color;
                // Set for the colour swatch alone, because the name and size box is painted
                // without regard to Enabled.
                f.Enabled = rich->Enabled();
            }
        }
        break;
    default:
        break;
    }
    return f;
}

// The swatch spans Width - 10 pixels across, and this top and bottom margin makes it square where
// the height allows. Width 32 and height 30 give a side of 22 and a margin of 4. If Width - 10
// reaches the height, the margin is 0 and the swatch is wider than tall.
int32_t RSSwatchMargin(int32_t Width, int32_t Height) {
    return (Height - std::min(Width - 10, Height)) / 2;
}

// The box is two text heights tall and centred, but its margin never drops below 4. With text 13
// high, a height of 40 gives margin 7 and a box of 26; a height of 30 gives margin 4 and a box of
// 22.
int32_t RSValueBoxMargin(int32_t Height, int32_t TextHeight) {
    return 2 * TextHeight < Height - 8 ? (Height - 2 * TextHeight) / 2 : 4;
}

int32_t RSNameSizeCellWidth(double Scale) {
    return RoundBox(30 * Scale);
}

// The other painters call this first as their background, and it leaves a solid brush behind,
// which RSPaintColorSwatch relies on.
void RSPaintSeparatorBox(TCanvas& Canvas, int32_t Width, int32_t Height) {
    Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    Canvas.Brush().SetColor(RSToolbarFaceColor());
    Canvas.FillRect(TRect{0, 0, Width, Height});
}

void RSPaintColorSwatch(TCanvas& Canvas, int32_t Width, int32_t Height, TColor Color, bool Enabled) {
    RSPaintSeparatorBox(Canvas, Width, Height);
    const int32_t m = RSSwatchMargin(Width, Height);
    // A disabled swatch or one without a colour is filled like the toolbar, so only its outline is
    // seen.
    Canvas.Brush().SetColor(!Enabled || Color == clNone ? RSToolbarFaceColor() : Color);
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetWidth(1);
    Canvas.Pen().SetColor(RSToolbarShadowColor());
    Canvas.Rectangle(5, m, Width - 5, Height - m);
}

void RSSelectBoxFont(TCanvas& Canvas, double Scale) {
    TFont& font = Canvas.Font();
    // Copying the dialog font first keeps the shared font unchanged and restarts from its unscaled
    // height, so repeated paints do not scale it again and again. Text must be measured after this
    // call, not before.
    font.Assign(GetDialogFont(nullptr));
    font.SetHeight(RoundBox(font.Height() * Scale));
    font.SetColor(RSToolbarTextColor());
}

// Text that fits is returned as it is. Otherwise characters come off the end until the rest plus
// "..." fits. If every character and dot were 10 pixels wide, "Verdana" in 60 pixels would become
// "Ver...". When nothing fits, "..." alone is returned, even if it is wider than MaxWidth.
std::string RSShortenToWidth(const TCanvas& Canvas, const std::string& Text, int32_t MaxWidth) {
    if (Canvas.TextWidth(Text) <= MaxWidth)
        return Text;
    std::string s = Text;
    while (!s.empty()) {
        // One character (a whole UTF-8 sequence) off the end.
        size_t cut = s.size() - 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to its
        // first byte: for C3 A9 both bytes go. Stopping at 0 keeps malformed text from running off
        // the start.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;
        s.erase(cut);
        if (Canvas.TextWidth(s + "...") <= MaxWidth)
            break;
    }
    return s + "...";
}

void RSPaintValueBox(TCanvas& Canvas, int32_t Width, int32_t Height, const std::string& Text, double Scale) {
    RSPaintSeparatorBox(Canvas, Width, Height);
    RSSelectBoxFont(Canvas, Scale);
    // The box is sized by the height of a digit, so it does not change with the text shown in it.
    const int32_t th = Canvas.TextHeight("0");
    const int32_t m = RSValueBoxMargin(Height, th);
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetColor(RSToolbarShadowColor());
    Canvas.Pen().SetWidth(RoundBox(Scale));
    OutlinedRect(Canvas, 2, m, Width - 5, Height - m);
    const int32_t tw = Canvas.TextWidth(Text);
    // The box runs from 2 to Width - 5, so the text is centred in Width - 7 pixels and moved right
    // by 2. Width 50 and text 20 wide put it at 13.
    PlainText(Canvas, (Width - tw - 7) / 2 + 2, (Height - Canvas.TextHeight(Text.empty() ? "0" : Text)) / 2,
              Text);
}

void RSPaintNameSizeBox(TCanvas& Canvas, int32_t Width, int32_t Height, const std::string& Name,
                        const std::string& Size, double Scale) {
    RSPaintSeparatorBox(Canvas, Width, Height);
    RSSelectBoxFont(Canvas, Scale);
    const int32_t th = Canvas.TextHeight("0");
    const int32_t m = RSValueBoxMargin(Height, th);
    const int32_t c = RSNameSizeCellWidth(Scale);
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetColor(RSToolbarShadowColor());
    Canvas.Pen().SetWidth(RoundBox(Scale));
    // The name box is on the left, the size cell on the right. At width 150 and scale 1 the cell
    // is 30 wide, so the name box runs from 2 to 117 and the size box from 120 to 148.
    OutlinedRect(Canvas, 2, m, Width - c - 3, Height - m);
    OutlinedRect(Canvas, Width - c, m, Width - 2, Height - m);
    const int32_t y = (Height - th) / 2;
    PlainText(Canvas, Width - c + (c - 2 - Canvas.TextWidth(Size)) / 2, y, Size);
    // Starting at 6 with at most Width - c - 12 pixels, a shortened name ends 3 pixels before the
    // box's right edge: at 114 against 117 in a width of 150.
    PlainText(Canvas, 6, y, RSShortenToWidth(Canvas, Name, Width - c - 12));
}

// Face comes from RSOwnerDrawnFace; for a name and size box its Text is the font name.
void RSPaintOwnerDrawn(TCanvas& Canvas, int32_t Width, int32_t Height, const TRSOwnerDrawnFace& Face,
                       double Scale) {
    switch (Face.Look) {
    case TRSOwnerDrawnLook::odlColorSwatch:
        RSPaintColorSwatch(Canvas, Width, Height, Face.Color, Face.Enabled);
        break;
    case TRSOwnerDrawnLook::odlValueBox:
        RSPaintValueBox(Canvas, Width, Height, Face.Text, Scale);
        break;
    case TRSOwnerDrawnLook::odlNameSizeBox:
        RSPaintNameSizeBox(Canvas, Width, Height, Face.Text, Face.Size, Scale);
        break;
    }
}

// ---------------------------------------------------------------------------------------

void RSFillAlignmentMenu(TPopupMenu& Menu, TRSRichEdit& Edit) {
    Menu.Items().Clear();
    const int32_t current = static_cast<int32_t>(Edit.Paragraph().Alignment());
    // The order must match the values of TRSParaAlignment, because the index is cast to the
    // alignment on a click and compared with the current one for the check mark.
    const W words[] = {W::RSMsg_AlignTextLeft, W::RSMsg_AlignTextRight, W::RSMsg_CenterText,
                       W::RSMsg_JustifyText};
    // The handlers keep this pointer, so the edit must outlive the menu's items.
    TRSRichEdit* edit = &Edit;
    for (int32_t tag = 0; tag < 4; ++tag) {
        TMenuItem* item = Menu.Items().Add(GetMsgWord(words[tag]), [edit, tag](TObject*) {
            edit->Paragraph().SetAlignment(static_cast<TRSParaAlignment>(tag));
            edit->SetFocus();
        });
        item->SetTag(tag);
        // The mark reflects the alignment at filling time and a click does not move it, so the
        // menu has to be filled again to show a later change.
        item->SetChecked(tag == current);
    }
}

void RSStepAlignment(TRSRichEdit& Edit) {
    using A = TRSParaAlignment;
    // Left, right, centre, justify, and from justify back to left.
    A next = A::paLeftJustify;
    switch (Edit.Paragraph().Alignment()) {
    case A::paLeftJustify:
        next = A::paRightJustify;
        break;
    case A::paRightJustify:
        next = A::paCenter;
        break;
    case A::paCenter:
        next = A::paJustify;
        break;
    case A::paJustify:
        next = A::paLeftJustify;
        break;
    }
    Edit.Paragraph().SetAlignment(next);
    Edit.SetFocus();
}

int32_t RSAlignmentImageIndex(TRSRichEdit& Edit) {
    // The pictures follow the alignment's values in sequence: left is 5, right 6, centre 7 and
    // justify 8. Reordering the enumeration would show the wrong picture.
    return 5 + static_cast<int32_t>(Edit.Paragraph().Alignment());
}

} // namespace rs
