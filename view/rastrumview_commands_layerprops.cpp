// The layer property commands of the image view as command rows (see rslayerpropcommands.h).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsdrawhelpers.h"
#include "rsinplacetext.h"
#include "rslayerpropcommands.h"
#include "rslayerundoscope.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "syscolors.h"
#include "sysutils.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;
using TPropParams = TRSLayerPropCommandParams;
using TPropRecord = TRSCommandParamsOf<TRSLayerPropCommandParams>;

// The undo operation of layer property changes (as LayersSetPropertiesEx records them).
constexpr int32_t kLayerPropUndoOperation = 125;

// The one holder of the rich editor's two handlers: SetLayerRichTextCommands replaces it and the
// text rows read it on each run. Both handlers may be empty, so callers test them before the call.
TRSLayerRichTextCommands& RichTextCommands() {
    static TRSLayerRichTextCommands commands;
    return commands;
}

// The parameters a row runs with: the context's record, or the defaults.
const TPropParams& PropParamsOf(const TRSCommandContext& C) {
    // Static because a reference to it is returned and must outlive this call. The cast gives null
    // for missing parameters and for a record of another type, so both cases run with the
    // defaults.
    static const TPropParams defaults{};
    if (const auto* rec = dynamic_cast<const TPropRecord*>(C.Params))
        return rec->Record;
    return defaults;
}

// Whether the view records the user's layer changes (the rows' undo entries follow it).
bool UndoLayerChanges(TRastrumView& V) {
    return V.LayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser);
}

// One key written to the selected layers with the command's undo entry.
bool WriteSelected(TRastrumView& V, const std::string& Key, const std::string& Value, W UndoCaption) {
    // The result is true once the write has been handed on; the view's own outcome is not looked
    // at. Work that needs several writes in one undo step passes false for recording on the later
    // ones, as Border does.
    V.LayersSetPropertiesEx(-2, nullptr, Key, Value, UndoLayerChanges(V), GetMsgWord(UndoCaption));
    return true;
}

// A colour dialog at the packed position (0: unplaced); false when cancelled.
bool AskColor(TColor& Color, int32_t PopupPos) {
    // A position of 0 leaves both coordinates at 0, which the dialog then receives.
    int32_t x = 0, y = 0;
    if (PopupPos != 0)
        UnpackScreenPos(PopupPos, x, y);
    return ExecuteColorDialog(Color, x, y);
}

// A row's test or work on its view, the layer (FirstSelectedLayer) and the parameters.
using TLayerTest = std::function<bool(TRastrumView&, TRSLayer&, const TPropParams&)>;

// Run must be set, as Execute calls it without a test. An empty Enabled means the row is available
// whenever a layer is selected, and an empty Checked means the command shows no state.
struct TLayerPropRow {
    const TRSCommandLook* Look; // the name, caption word and style
    const char* Category;
    TLayerTest Run;
    TLayerTest Enabled = {};
    TLayerTest Checked = {};
    TRSCommandKeys Keys = {};
};

// The view and the layer of a context; false without either.
bool Resolve(const TRSCommandContext& C, TRastrumView*& V, TRSLayer*& L) {
    // Both outputs are written in every case, so callers may leave them uninitialised; only after
    // a true result may they be dereferenced.
    V = dynamic_cast<TRastrumView*>(C.Target);
    L = V != nullptr ? V->FirstSelectedLayer() : nullptr;
    return L != nullptr;
}

// The tests and the work are copied into the registered closures, so the vector and its rows may
// be destroyed as soon as this returns.
void RegisterRows(const std::vector<TLayerPropRow>& Rows) {
    for (const TLayerPropRow& row : Rows) {
        TRSCommand r;
        PresentRow(r, *row.Look);
        r.Category = row.Category;
        r.Keys = row.Keys;
        r.MakeParams = &MakeCommandParams<TPropParams>;
        // The layer is resolved before the row's own test, so a row's test can rely on a selected
        // layer being there.
        r.Enabled = [f = row.Enabled](const TRSCommandContext& C) {
            TRastrumView* v;
            TRSLayer* l;
            return Resolve(C, v, l) && (!f || f(*v, *l, PropParamsOf(C)));
        };
        // Execute does not ask Enabled. A Run that depends on a condition of the layer has to test
        // it itself and return false, as the line end and curve rows do.
        r.Execute = [f = row.Run](TRSCommandContext& C) {
            TRastrumView* v;
            TRSLayer* l;
            return Resolve(C, v, l) && f(*v, *l, PropParamsOf(C));
        };
        // Left unset for rows without a state, so a command that has none can be told from one
        // that is merely unchecked.
        if (row.Checked)
            r.Checked = [f = row.Checked](const TRSCommandContext& C) {
                TRastrumView* v;
                TRSLayer* l;
                return Resolve(C, v, l) && f(*v, *l, PropParamsOf(C));
            };
        Commands().Register(std::move(r));
    }
}

// --- the property-key rows ---

TLayerPropRow FlipRow(const TRSCommandLook& Look, TFlipDir Dir) {
    // Also the row's Checked test, so the check mark and the toggle below read the same value of
    // the first selected layer.
    const auto isSet = [Dir](TRastrumView&, TRSLayer& L, const TPropParams&) { return L.Flip() == Dir; };
    const W Caption = Look.Caption;
    return {&Look,
            "layer.Properties",
            [Dir, Caption](TRastrumView& V, TRSLayer& L, const TPropParams&) {
                // One layer holds one direction: a horizontally flipped layer becomes fdNone under
                // the horizontal row and vertical, not both, under the vertical row. The next
                // value comes from the first selected layer and is written to the whole selection,
                // so a mixed selection ends up uniform.
                const TFlipDir next = L.Flip() == Dir ? TFlipDir::fdNone : Dir;
                return WriteSelected(V, "RSLP_Flip", IntToStr(static_cast<int32_t>(next)), Caption);
            },
            {},
            isSet};
}

// A key with the value "1" on a layer the row accepts.
TLayerPropRow OneShotRow(const TRSCommandLook& Look, const char* Key, TLayerTest Accepts) {
    // The caption is copied out of Look for the closure. Accepts becomes the Enabled test only;
    // Run writes the key without asking it again.
    const W Caption = Look.Caption;
    return {&Look, "layer.Properties",
            [Key, Caption](TRastrumView& V, TRSLayer&, const TPropParams&) {
                return WriteSelected(V, Key, "1", Caption);
            },
            std::move(Accepts)};
}

// Both ends share this code, and Start selects the look, the property key, the fact that is read
// and the label position that is compared.
TLayerPropRow LineEndRow(bool Start) {
    const auto shapeOf = [Start](const TRSLayerCommandFacts& F) { return Start ? F.StartShape : F.EndShape; };
    const TRSCommandLook& look =
        Start ? LayerPropCommandLook("layer.LineStartShape") : LayerPropCommandLook("layer.LineEndShape");
    const W caption = look.Caption;
    return {&look, "layer.Properties",
            [Start, shapeOf, caption](TRastrumView& V, TRSLayer& L, const TPropParams& P) {
                const TRSLayerCommandFacts f = L.CommandFacts();
                if (!f.HasLineEnds)
                    return false;
                // The next shape is worked out from the first selected layer and then given to all
                // selected ones. P.Shape negative steps through the shapes, while zero or more
                // asks for that shape and switches it off when it is already there.
                return WriteSelected(V, Start ? "RSLP_LineStartShape" : "RSLP_LineEndShape",
                                     NextLineEndShape(shapeOf(f), P.Shape), caption);
            },
            [Start](TRastrumView&, TRSLayer& L, const TPropParams&) {
                // The label shown at this end takes the end's place.
                const TRSLayerCommandFacts f = L.CommandFacts();
                const TRSLineLabelPos labelHere =
                    Start ? TRSLineLabelPos::rslpAtStart : TRSLineLabelPos::rslpAtEnd;
                // Only a label with text blocks its end. A line with the text "12" at its start
                // disables the start row and leaves the end row available; with an empty text both
                // stay available.
                return f.HasLineEnds && !(f.LabelPosition == labelHere && !f.LabelText.empty());
            },
            [shapeOf](TRastrumView&, TRSLayer& L, const TPropParams& P) {
                const TRSLayerCommandFacts f = L.CommandFacts();
                if (!f.HasLineEnds)
                    return false;
                const TRSLineEndShape s = shapeOf(f);
                // With a shape given, the row is checked only for exactly that shape. With -1 it
                // is checked for any shape but rsesNone, and with other negative values it is
                // never checked.
                if (P.Shape >= 0)
                    return static_cast<int32_t>(s) == P.Shape;
                return P.Shape == -1 && s != TRSLineEndShape::rsesNone;
            }};
}

// The shared Enabled test of the invert, increase and decrease angle rows.
bool MeasuresAngle(TRastrumView&, TRSLayer& L, const TPropParams&) {
    return L.CommandFacts().MeasuresAngle;
}

// The direction lies in Key alone: both step rows write the same P.Step, so a negative step would
// work against the row's name.
TLayerPropRow AngleStepRow(const TRSCommandLook& Look, const char* Key) {
    const W Caption = Look.Caption;
    return {&Look, "layer.Properties",
            [Key, Caption](TRastrumView& V, TRSLayer&, const TPropParams& P) {
                return WriteSelected(V, Key, IntToStr(P.Step), Caption);
            },
            &MeasuresAngle};
}

// --- the single rows ---

// A picture the user picks loaded into an image layer, with an undo entry, at the layer's
// preferred aspect ratio; false when cancelled or when the file does not load.
bool SelectLayerImage(TRastrumView& V, TRSLayer& L, const TPropParams&) {
    // A layer that is no image, or has no bitmap to receive the picture, is refused before the
    // user is asked for a file.
    TRSBitmap* dest = L.GetBitmap();
    if (!L.IsImage() || dest == nullptr)
        return false;
    const std::string file =
        V.IO().ExecuteOpenDialog(std::string(), 0, -1, false, TRSShowFormats::rssfImagesOnly);
    if (file.empty())
        return false;
    // The file goes into a bitmap of its own first. A load that fails halfway then leaves the
    // layer's picture as it was and no undo entry behind.
    TRSBitmap loaded;
    try {
        // A separate I/O object is attached to the temporary bitmap, because the view's own one
        // belongs to the document and holds its file name.
        TRastrumIO io;
        io.SetAttachedRSBitmap(&loaded);
        // A load counts as failed in three ways: a false result, an abort flagged on the I/O
        // object, or a bitmap that is still empty. An exception from the load ends the same way.
        if (!io.LoadFromFile(file, true) || io.Aborting() || loaded.IsEmpty())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // The entry must come after the successful load and before Assign: earlier, a failed load
    // would leave an empty step; later, it would record the new picture as the old state.
    V.LayersSaveUndo(UndoLayerChanges(V), GetMsgWord(W::RSMsg_SelectImage),
                     TRSUndoSource::rsuObjectsAndLayers, kLayerPropUndoOperation);
    dest->Assign(&loaded);
    L.RestoreAspectRatio(true);
    V.Update();
    return true;
}

// The text row asks in an input box (instead of the in-place editor) for this layer.
bool EditTextAsks(TRSLayer& L, const TPropParams& P) {
    // A text box with formatting enabled never asks in a box, whatever the parameters say, since a
    // plain input box holds no formatting. Any layer that is not a text box follows the flag for
    // line layers.
    const TRSLayerCommandFacts f = L.CommandFacts();
    if (f.IsTextBox)
        return P.UseDialogForTextLayers && !f.FormattingEnabled;
    return P.UseDialogForLineLayers;
}

bool EditLayerText(TRastrumView& V, TRSLayer& L, const TPropParams& P) {
    // The in-place path is a toggle: an open editor is closed, otherwise one is opened on this
    // layer. It records nothing here and returns true in both cases.
    if (!EditTextAsks(L, P)) {
        if (V.LayersEditingLayer() > 0)
            V.LayersCancelEditor(true);
        else
            V.LayersActivateTextEditor(L.LayerIndex());
        return true;
    }
    const TRSLayerCommandFacts f = L.CommandFacts();
    IRSInPlaceText* text = L.InPlaceText();
    // The facts can promise editable text while the layer gives no text interface, so both are
    // tested before the interface is used.
    if (!f.HasEditableText || text == nullptr)
        return false;
    const std::string old = text->InPlaceString();
    const std::string word = GetMsgWord(W::RSMsg_EditLayerText);
    std::string answer = old;
    // An unchanged answer counts as a cancel, which keeps an empty step out of the undo list.
    if (!InputQuery(word, word + ":", answer) || answer == old)
        return false;
    V.LayersSaveUndo(UndoLayerChanges(V), word, TRSUndoSource::rsuLayer, kLayerPropUndoOperation);
    text->SetInPlaceString(answer);
    // A hidden label would swallow the text just typed, so it is moved to the line's end. An empty
    // answer leaves the position alone. The layer is changed directly, under the entry saved
    // above, so one undo takes back both the text and the position.
    if (f.HasLineEnds && !answer.empty() && f.LabelPosition == TRSLineLabelPos::rslpHide)
        L.SetProperties("RSLP_LabelPosition", IntToStr(static_cast<int32_t>(TRSLineLabelPos::rslpAtEnd)));
    V.Update();
    return true;
}

// A label with a position but no text does not count as shown. ShowLabel relies on this when it
// picks the direction of its toggle.
bool ShowsLabel(const TRSLayerCommandFacts& F) {
    return F.HasLineEnds && F.LabelPosition != TRSLineLabelPos::rslpHide && !F.LabelText.empty();
}

bool ShowLabel(TRastrumView& V, TRSLayer& L, const TPropParams&) {
    V.LayersSaveUndo(UndoLayerChanges(V), GetMsgWord(W::RSMsg_ShowLabel), TRSUndoSource::rsuLayer,
                     kLayerPropUndoOperation);
    // Decided once, from the first selected layer, and applied to all selected lines. If the first
    // shows its label and the second does not, both are hidden; if the first does not, both are
    // shown.
    const bool turnOn = !ShowsLabel(L.CommandFacts());
    std::string fallback = GetGlobalSettings()->DefaultLayerText();
    // The text must not stay empty, or ShowsLabel would still say no afterwards and the next run
    // would switch on again instead of off.
    if (fallback.empty())
        fallback = " ";
    for (int32_t i = 0; i < V.LayersCount(); ++i) {
        TRSLayer& l = *V.GetLayer(i);
        const TRSLayerCommandFacts f = l.CommandFacts();
        if (!l.Selected() || !f.HasLineEnds)
            continue;
        // Only the position changes. The text stays in the layer, so switching the label on again
        // brings back the same words.
        if (!turnOn)
            l.SetProperties("RSLP_LabelPosition", IntToStr(static_cast<int32_t>(TRSLineLabelPos::rslpHide)));
        else {
            // A label that already has a place keeps it: one at the start with an empty text stays
            // at the start and only receives the fallback text below.
            if (f.LabelPosition == TRSLineLabelPos::rslpHide)
                l.SetProperties("RSLP_LabelPosition",
                                IntToStr(static_cast<int32_t>(TRSLineLabelPos::rslpAtEnd)));
            if (f.LabelText.empty())
                if (IRSInPlaceText* text = l.InPlaceText())
                    text->SetInPlaceString(fallback); // as it is: a key's value would be trimmed
        }
    }
    V.Update();
    return true;
}

// Both parts are needed: a width of 3 with the colour clNone is no border, and neither is a colour
// with the width 0.
bool HasBorder(TRSLayer& L) {
    return L.BorderWidth() > 0 && L.BorderColor() != clNone;
}

bool Border(TRastrumView& V, TRSLayer& L, const TPropParams& P) {
    // Switching off writes the width only. The colour stays in the layer and is the one offered
    // when the border is switched on again.
    if (HasBorder(L))
        return WriteSelected(V, "RSLP_BorderWidth", "0", W::RSMsg_Border);
    // The dialog opens on the colour the layer still has, or on black when it has none. It is
    // asked before any write, so a cancel changes nothing.
    TColor c = L.BorderColor() == clNone ? clBlack : L.BorderColor();
    if (!AskColor(c, P.PopupPos))
        return false;
    // The width is written first and carries the undo entry; the colour follows with recording
    // off. One undo step therefore covers the two writes, provided this order is kept.
    WriteSelected(V, "RSLP_BorderWidth", IntToStr(P.BorderWidth), W::RSMsg_Border);
    // With a width of 0 in the parameters no border appears, so the layers keep their colours.
    if (P.BorderWidth > 0)
        V.LayersSetPropertiesEx(-2, nullptr, "RSLP_BorderColor", ColorToString(c), false, std::string());
    return true;
}

bool BorderWidth(TRastrumView& V, TRSLayer& L, const TPropParams& P) {
    int32_t width = 0;
    // A direction steps the first layer's width without asking and stops at 0: width 1 with
    // direction -3 gives max(0, -2), that is 0. The result goes to all selected layers, even those
    // that had another width.
    if (P.Direction != 0)
        width = std::max(0, L.BorderWidth() + P.Direction);
    else {
        const std::string word = GetMsgWord(W::RSMsg_BorderWidth);
        std::string answer = IntToStr(L.BorderWidth());
        if (!InputQuery(word, word + ":", answer))
            return false;
        width = StrToIntDef(Trim(answer), 0);
    }
    // A typed 0, or an answer that is no number and so reads as 0, ends without a change. Stepping
    // down to 0 does pass, and is the way this row removes a border.
    if (P.Direction == 0 && width == 0)
        return false;
    return WriteSelected(V, "RSLP_BorderWidth", IntToStr(width), W::RSMsg_Border);
}

bool Fill(TRastrumView& V, TRSLayer& L, const TPropParams& P) {
    TColor c = clNone;
    // A toggle: a filled layer skips the dialog and gets clNone, the starting value of c. An
    // unfilled one is asked for a colour, beginning with white.
    if (L.FillColor() == clNone) {
        c = static_cast<TColor>(0xFFFFFF);
        if (!AskColor(c, P.PopupPos))
            return false;
    }
    return WriteSelected(V, "RSLP_FillColor", ColorToString(c), W::RSMsg_FILL);
}

// The bend rows step the reciprocal of the curve by AdjustAmount (Sign +1 or -1).
TLayerPropRow CurveRow(const TRSCommandLook& Look, int32_t Sign) {
    const W Caption = Look.Caption;
    return {&Look, "layer.Properties",
            [Sign, Caption](TRastrumView& V, TRSLayer& L, const TPropParams& P) {
                const TRSLayerCommandFacts f = L.CommandFacts();
                if (!f.HasLineEnds)
                    return false;
                const double a = Sign * P.AdjustAmount;
                // Worked with an amount of 0.5: a straight line (curve 0) goes to the reciprocal
                // 0.5 and is written as 2; the next increase gives 1/2 + 0.5 = 1, written as 1.
                // Decreasing goes back through 0.5 to 0 and on to negative values, so the bend
                // passes smoothly through the straight line.
                const double r = f.Curve == 0 ? a : 1 / f.Curve + a;
                // A reciprocal of exactly 0 is the straight line and is written as "0", which also
                // keeps it out of the division.
                return WriteSelected(V, "RSLP_LineCurve", r == 0 ? std::string("0") : FloatToStr(1 / r),
                                     Caption);
            },
            [](TRastrumView&, TRSLayer& L, const TPropParams&) { return L.CommandFacts().HasLineEnds; }};
}

bool Rename(TRastrumView& V, TRSLayer&, const TPropParams&) {
    // Works on the current layer, not on the layer passed in, which is the first selected one. The
    // row has no Enabled test of its own, so a missing current layer is caught here.
    TRSLayer* cur = V.CurrentLayer();
    if (cur == nullptr)
        return false;
    std::string answer = cur->Name();
    if (!InputQuery(GetMsgWord(W::RSMsg_RenameLayer), GetMsgWord(W::RSMsg_SpecifyNewName) + ":", answer))
        return false;
    // Trimmed before the comparison, so a name that only gained blanks around it is treated as
    // unchanged, and one of blanks only as empty.
    answer = Trim(answer);
    if (answer.empty() || answer == cur->Name())
        return false;
    {
        // The inner block ends the undo scope right after the name is set, before the view is
        // updated.
        TRSLayerCodeUndoScope bracket(&V);
        cur->SetName(answer);
    }
    V.Update();
    return true;
}

// --- the text rows ---

TRSLayerCommandFacts CurrentFacts(TRastrumView& V) {
    // Without a current layer the caller gets default facts rather than a null to test.
    TRSLayer* cur = V.CurrentLayer();
    return cur != nullptr ? cur->CommandFacts() : TRSLayerCommandFacts{};
}

// Call this after any prompt and before the first change. A cancelled prompt then leaves no entry,
// and the entry holds the state from before the change.
void SaveTextUndo(TRastrumView& V) {
    V.LayersSaveUndo(UndoLayerChanges(V), GetMsgWord(W::RSMsg_EditLayerText), TRSUndoSource::rsuLayer,
                     kLayerPropUndoOperation);
}

// The count is read again on each turn. Do must not remove or reorder layers, or the index would
// skip some.
void ForEachSelected(TRastrumView& V, const std::function<void(TRSLayer&)>& Do) {
    for (int32_t i = 0; i < V.LayersCount(); ++i)
        if (TRSLayer* l = V.GetLayer(i); l->Selected())
            Do(*l);
}

// The font, colour or size prompt of the text rows on Font (a copy of the current layer's):
// false when cancelled (or, for the size, answered with no non-zero number).
bool AskTextFont(TRSTextAdjustment Adjust, TFont& Font, int32_t PopupPos) {
    int32_t x = 0, y = 0;
    if (PopupPos != 0)
        UnpackScreenPos(PopupPos, x, y);
    // The caller passes only the three prompt values, so the default arm is the size prompt.
    switch (Adjust) {
    case TRSTextAdjustment::rstaPromptForFont:
        return ExecuteFontDialog(Font, x, y);
    case TRSTextAdjustment::rstaPromptForColor: {
        TColor c = Font.Color();
        if (!ExecuteColorDialog(c, x, y))
            return false;
        Font.SetColor(c);
        return true;
    }
    default: {
        const std::string word = GetMsgWord(W::RSMsg_FontSize);
        // A negative size is offered without its sign; what the user types is then taken as it
        // stands.
        std::string answer = IntToStr(std::abs(Font.Size()));
        if (!InputQuery(word, word + ":", answer))
            return false;
        const int32_t size = StrToIntDef(Trim(answer), 0);
        // Font is set even for a size of 0, but the false result makes the caller drop its copy.
        Font.SetSize(size);
        return size != 0;
    }
    }
}

// What the font dialog chose given to Layer through its own changes (Current: its font as it
// was): name, size and colour by their keys, each differing style toggled.
void ApplyFont(TRSLayer& Layer, const TFont& Current, const TFont& Chosen) {
    // Copied because Current is the layer's own font in TextRow's call. The writes below may
    // change that font, and later comparisons would then see the new values instead of the old
    // ones.
    TFont old;
    old.Assign(Current);
    if (Chosen.Name() != old.Name())
        Layer.SetProperties("RSLP_FontName", Chosen.Name());
    // The size goes through SetTextProperties, like the size rows, while name and colour are
    // written as property keys. An attribute that did not change is not written at all.
    if (Chosen.Size() != old.Size())
        Layer.SetTextProperties(TRSTextAdjustment::rstaSetFontSize, Chosen.Size());
    if (Chosen.Color() != old.Color())
        Layer.SetProperties("RSLP_FontColor", ColorToString(Chosen.Color()));
    // The place in this table is the number rstaToggleStyle takes: 0 bold, 1 italic, 2 underline,
    // 3 strike out. The style rows and the table in TextRow use the same order, so all of them
    // must change together.
    static constexpr TFontStyle kStyles[] = {TFontStyle::fsBold, TFontStyle::fsItalic,
                                             TFontStyle::fsUnderline, TFontStyle::fsStrikeOut};
    // The layer offers a toggle, not a set, so only differing styles may be sent. Bold before and
    // not chosen is toggled off; toggling a style that is equal on both sides would invert it.
    for (int32_t i = 0; i < 4; ++i)
        if (Chosen.Style().Contains(kStyles[i]) != old.Style().Contains(kStyles[i]))
            Layer.SetTextProperties(TRSTextAdjustment::rstaToggleStyle, i);
}

// The text rows follow the current layer rather than the first selected one. A formatted text box
// is refused, while an unformatted one or a line's label is accepted if the layer supports text
// editing.
bool TextRowEnabled(TRastrumView& V, TRSLayer&, const TPropParams&) {
    TRSLayer* cur = V.CurrentLayer();
    if (cur == nullptr || !cur->SupportsFeature(TRSLayerFeatures::rslfTextEditing))
        return false;
    const TRSLayerCommandFacts f = cur->CommandFacts();
    return !(f.IsTextBox && f.IsFormatted);
}

// Run takes one of three ways: an open rich text editor gets the adjustment, a prompt asks first,
// and anything else goes straight to the selected layers. Adjust and Value are fixed for the row;
// only the direction and the popup position come from the parameters.
TLayerPropRow TextRow(const TRSCommandLook& Look, TRSTextAdjustment Adjust, int32_t Value) {
    using enum TRSTextAdjustment;
    TLayerTest run = [Adjust, Value](TRastrumView& V, TRSLayer&, const TPropParams& P) {
        TRSTextAdjustment a = Adjust;
        int32_t n = Value;
        // Only the font size row is registered with this adjustment and the value 0. A direction
        // of 2 adjusts the size by 2 without asking; a direction of 0 turns the run into the size
        // prompt.
        if (a == rstaAdjustFontSize && n == 0) {
            n = P.Direction;
            if (n == 0)
                a = rstaPromptForFontSize;
        }
        // The formatted in-place editor records its own entry when it closes with the edit.
        if (TRichEditBox* rich = V.LayersRichTextEditor()) {
            // This comes before any prompt or undo entry. The handler receives the adjustment
            // unanswered, with the popup position, and has to ask by itself. With no handler set
            // the row does nothing and returns false.
            const auto& apply = RichTextCommands().Apply;
            return apply && apply(*rich, a, n, P.PopupPos);
        }
        // A prompt asks first: a cancelled one records nothing and changes nothing.
        TRSLayer* cur = V.CurrentLayer();
        TFont* font = cur != nullptr ? cur->RS_Font() : nullptr;
        if (a == rstaPromptForColor || a == rstaPromptForFont || a == rstaPromptForFontSize) {
            // Only prompts need the font, as their starting value; the direct adjustments below
            // work without one.
            if (font == nullptr)
                return false;
            TFont chosen;
            // The dialogs edit this copy, so a cancel leaves the layer's font untouched.
            chosen.Assign(*font);
            if (!AskTextFont(a, chosen, P.PopupPos))
                return false;
            SaveTextUndo(V);
            // The size is set on all selected layers. A colour answer takes the other way, through
            // ApplyFont, where the copy differs from the font in colour only and so just that key
            // is written.
            if (a == rstaPromptForFontSize) {
                ForEachSelected(V, [&](TRSLayer& L) { L.SetTextProperties(rstaSetFontSize, chosen.Size()); });
            } else
                ApplyFont(*cur, *font, chosen);
        } else {
            SaveTextUndo(V);
            ForEachSelected(V, [&](TRSLayer& L) { L.SetTextProperties(a, n); });
        }
        V.Update();
        return true;
    };
    TLayerTest checked = [Adjust, Value](TRastrumView& V, TRSLayer& L, const TPropParams& P) {
        // A row that cannot run shows no check. Passing this test also proves that there is a
        // current layer, which the font test at the end relies on.
        if (!TextRowEnabled(V, L, P))
            return false;
        if (Adjust != rstaSetAlignment && Adjust != rstaToggleStyle)
            return false;
        // While the editor is open the state is that of the text being edited, and the layer's own
        // facts are not asked.
        if (TRichEditBox* rich = V.LayersRichTextEditor()) {
            const auto& checkedIn = RichTextCommands().Checked;
            return checkedIn && checkedIn(*rich, Adjust, Value);
        }
        const TRSLayerCommandFacts f = CurrentFacts(V);
        if (Adjust == rstaSetAlignment)
            return f.HasTextAlignment && static_cast<int32_t>(f.TextAlignment) == Value;
        static constexpr TFontStyle kStyles[] = {TFontStyle::fsBold, TFontStyle::fsItalic,
                                                 TFontStyle::fsUnderline, TFontStyle::fsStrikeOut};
        TRSLayer* cur = V.CurrentLayer();
        // The range test has to stand before the table access, and the null test before the font
        // is read. Value is the index of the style in kStyles.
        return f.HasEditableText && Value >= 0 && Value < 4 && cur->RS_Font() != nullptr &&
               cur->RS_Font()->Style().Contains(kStyles[Value]);
    };
    return {&Look, "layer.Text", std::move(run), &TextRowEnabled, std::move(checked)};
}

} // namespace

std::string NextLineEndShape(TRSLineEndShape Current, int32_t Shape) {
    // Only the remainder by 128 counts, so a current value of 130 is handled as 2.
    const int32_t cur = static_cast<int32_t>(Current) % 128;
    int32_t next;
    // A negative shape steps through the list, and rsesDot or anything above it starts again at 0.
    if (Shape < 0)
        next = cur >= static_cast<int32_t>(TRSLineEndShape::rsesDot) ? 0 : cur + 1;
    else if (Shape == cur)
        next = Shape == 0 ? static_cast<int32_t>(TRSLineEndShape::rsesArrow) : 0;
    else
        next = Shape;
    return IntToStr(next);
}

// Replaces both handlers at once. The registered rows look them up at each run, so the order of
// this call and the registration does not matter. Default parameters switch the rich text handling
// off.
void SetLayerRichTextCommands(TRSLayerRichTextCommands Commands) {
    RichTextCommands() = std::move(Commands);
}

// The same condition by which the text rows choose the editor over the layers.
bool LayerRichTextEditing(TRastrumView& View) {
    return View.LayersRichTextEditor() != nullptr;
}

// Gives callers the very decision the text row makes, so that both agree on whether a box will
// open.
bool LayerEditTextAsks(TRSLayer& Layer, const TRSLayerPropCommandParams& Params) {
    return EditTextAsks(Layer, Params);
}

// Builds the whole table first and registers it in one go at the end. The rows point to looks that
// LayerPropCommandLook owns, so it must return references to lasting objects.
void RegisterLayerPropertyCommands() {
    using enum TRSCommandStyle;
    using enum TRSTextAdjustment;
    const auto isText = [](TRastrumView&, TRSLayer& L, const TPropParams&) {
        return L.CommandFacts().IsTextBox;
    };
    const auto isLine = [](TRastrumView&, TRSLayer& L, const TPropParams&) {
        return L.CommandFacts().HasLineEnds;
    };
    // Makes an Enabled test for one feature; the feature is held by value in the returned closure.
    const auto supports = [](TRSLayerFeatures F) {
        return [F](TRastrumView&, TRSLayer& L, const TPropParams&) { return L.SupportsFeature(F); };
    };
    const auto unlocked = [](TRastrumView&, TRSLayer& L, const TPropParams&) { return !L.Locked(); };
    const auto rotate = [](int32_t Sign) {
        return [Sign](TRastrumView& V, TRSLayer&, const TPropParams& P) {
            TRSLayerCodeUndoScope bracket(&V);
            // The sign gives the side: with 90 degrees the left row passes 90 and the right row
            // -90.
            V.LayersRotateAll(Sign * static_cast<double>(P.RotateDegrees), true, false);
            return true;
        };
    };
    const std::vector<TLayerPropRow> rows{
        // Single commands.
        {&LayerPropCommandLook("layer.SelectImage"), "layer.Properties", &SelectLayerImage,
         [](TRastrumView&, TRSLayer& L, const TPropParams&) { return L.IsImage(); }},
        {&LayerPropCommandLook("layer.EditText"), "layer.Properties", &EditLayerText,
         [](TRastrumView&, TRSLayer& L, const TPropParams&) { return L.CommandFacts().HasEditableText; }},
        {&LayerPropCommandLook("layer.RotateLeft"), "layer.Properties", rotate(1), unlocked},
        {&LayerPropCommandLook("layer.RotateRight"), "layer.Properties", rotate(-1), unlocked},
        {&LayerPropCommandLook("layer.ConvertToImage"), "layer.Properties",
         [](TRastrumView& V, TRSLayer&, const TPropParams& P) {
             TRSLayerCodeUndoScope bracket(&V);
             V.LayersConvertToImageLayers(-2, P.QualityFactor, P.CropAlpha, P.ConvertImages);
             return true;
         },
         [](TRastrumView& V, TRSLayer& L, const TPropParams& P) {
             // The layer at index 0 is never converted by this row. One that is already an image
             // is accepted only when the parameters ask for images to be converted too.
             return V.LayersCurrent() > 0 && (P.ConvertImages || !L.IsImage());
         }},
        {&LayerPropCommandLook("layer.Rename"),
         "layer.Properties",
         &Rename,
         {},
         {},
         TRSCommandKeys{TStandardKey::skNone, {"F2"}}},
        {&LayerPropCommandLook("layer.ShowLabel"), "layer.Properties", &ShowLabel, isLine,
         [](TRastrumView&, TRSLayer& L, const TPropParams&) { return ShowsLabel(L.CommandFacts()); }},
        {&LayerPropCommandLook("layer.Border"), "layer.Properties", &Border,
         supports(TRSLayerFeatures::rslfBorder),
         [](TRastrumView&, TRSLayer& L, const TPropParams&) { return HasBorder(L); }},
        {&LayerPropCommandLook("layer.BorderWidth"), "layer.Properties", &BorderWidth,
         supports(TRSLayerFeatures::rslfBorder)},
        {&LayerPropCommandLook("layer.Fill"), "layer.Properties", &Fill, supports(TRSLayerFeatures::rslfFill),
         [](TRastrumView&, TRSLayer& L, const TPropParams&) { return L.FillColor() != clNone; }},
        CurveRow(LayerPropCommandLook("layer.IncreaseCurve"), 1),
        CurveRow(LayerPropCommandLook("layer.DecreaseCurve"), -1),
        // One property key each.
        FlipRow(LayerPropCommandLook("layer.FlipHorizontal"), TFlipDir::fdHorizontal),
        FlipRow(LayerPropCommandLook("layer.FlipVertical"), TFlipDir::fdVertical),
        OneShotRow(LayerPropCommandLook("layer.SizeToFit"), "RSLP_SizeToFit", isText),
        OneShotRow(LayerPropCommandLook("layer.RestoreSize"), "RSLP_RestoreSize",
                   [](TRastrumView&, TRSLayer& L, const TPropParams&) {
                       // Only an image has an original size to go back to, and there is nothing to
                       // do while it still has it.
                       return L.IsImage() && !L.IsOriginalSize();
                   }),
        {&LayerPropCommandLook("layer.RestoreAspectRatio"), "layer.Properties",
         [](TRastrumView& V, TRSLayer&, const TPropParams& P) {
             return WriteSelected(
                 V, P.PreferredOnly ? "RSLP_RestorePreferredAspectRatio" : "RSLP_RestoreAspectRatio", "1",
                 W::RSMsg_RestoreAspectRatio);
         },
         supports(TRSLayerFeatures::rslfAspectRatio)},
        LineEndRow(true),
        LineEndRow(false),
        OneShotRow(LayerPropCommandLook("layer.InvertAngle"), "RSLP_InvertAngle", &MeasuresAngle),
        AngleStepRow(LayerPropCommandLook("layer.IncreaseAngle"), "RSLP_IncreaseAngle"),
        AngleStepRow(LayerPropCommandLook("layer.DecreaseAngle"), "RSLP_DecreaseAngle"),
        {&LayerPropCommandLook("layer.PolylineClosed"), "layer.Properties",
         [](TRastrumView& V, TRSLayer& L, const TPropParams&) {
             // The new state is the opposite of the first selected layer's and is written to the
             // whole selection.
             return WriteSelected(V, "RSLP_PolylineClosed", L.PointPath()->PolylineClosed() ? "0" : "1",
                                  W::RSMsg_PolylineClosed);
         },
         [](TRastrumView&, TRSLayer& L, const TPropParams&) { return L.PointPath() != nullptr; },
         [](TRastrumView&, TRSLayer& L, const TPropParams&) {
             // The path is tested first because layers without one also reach this check.
             return L.PointPath() != nullptr && L.PointPath()->PolylineClosed();
         }},
        // The text of the layers.
        TextRow(LayerPropCommandLook("layer.FontSelect"), rstaPromptForFont, 0),
        TextRow(LayerPropCommandLook("layer.FontColor"), rstaPromptForColor, 0),
        TextRow(LayerPropCommandLook("layer.FontSize"), rstaAdjustFontSize, 0),
        TextRow(LayerPropCommandLook("layer.FontBold"), rstaToggleStyle, 0),
        TextRow(LayerPropCommandLook("layer.FontItalic"), rstaToggleStyle, 1),
        TextRow(LayerPropCommandLook("layer.FontUnderline"), rstaToggleStyle, 2),
        TextRow(LayerPropCommandLook("layer.TextAlignLeft"), rstaSetAlignment, 0),
        TextRow(LayerPropCommandLook("layer.TextAlignRight"), rstaSetAlignment, 1),
        TextRow(LayerPropCommandLook("layer.TextAlignCenter"), rstaSetAlignment, 2),
    };
    RegisterRows(rows);
}

} // namespace rs
