// What the image view's layer text commands do to its formatted in-place editor (a
// TRSRichEdit): the font size stepped, the font and colour dialogs, a style toggled, the
// paragraph aligned and the size asked for, on the editor's selection.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include "dialogs.h"
#include "rsdrawhelpers.h"
#include "rslayerpropcommands.h"
#include "rslayertextcommands.h"
#include "rsmsgwords.h"
#include "rsxrichedit.h"
#include "sysutils.h"

namespace rs {

namespace {

// The order is part of the command interface: the Value of a style toggle is an index into this
// table, so 0 means bold and 3 strikeout. Reordering changes what callers toggle, while an
// appended entry widens both range checks by itself.
constexpr TFontStyle kRichStyles[] = {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline,
                                      TFontStyle::fsStrikeOut};

// True means the command was carried out. A box that is not a TRSRichEdit, a Value out of range
// and a cancelled size prompt give false and leave the selection alone.
bool ApplyToRichEditor(TRichEditBox& Box, TRSTextAdjustment Adjust, int32_t Value, int32_t PopupPos) {
    auto* ed = dynamic_cast<TRSRichEdit*>(&Box);
    if (ed == nullptr)
        return false;
    int32_t x = 0, y = 0;
    if (PopupPos != 0)
        UnpackScreenPos(PopupPos, x, y);
    TRSTextAttributes& sel = ed->SelAttributes();
    switch (Adjust) {
    case TRSTextAdjustment::rstaAdjustFontSize: {
        // The step follows the sign of the size, so a positive Value grows the magnitude either
        // way: 12 with Value 2 becomes 14, -12 becomes -14.
        const int32_t step = sel.Size() < 0 ? -Value : Value;
        const int32_t size = sel.Size() + step;
        // Zero is never stored: -1 with Value -1 steps to 0 and is put back to -1.
        sel.SetSize(size == 0 ? -1 : size);
        return true;
    }
    case TRSTextAdjustment::rstaPromptForFont:
        return ed->PromptForFont(x, y);
    case TRSTextAdjustment::rstaPromptForColor:
        return ed->PromptForColor(x, y);
    case TRSTextAdjustment::rstaSetAlignment:
        if (Value < 0 || Value > static_cast<int32_t>(TRSParaAlignment::paJustify))
            return false;
        ed->Paragraph().SetAlignment(static_cast<TRSParaAlignment>(Value));
        return true;
    case TRSTextAdjustment::rstaToggleStyle: {
        if (Value < 0 || Value >= static_cast<int32_t>(std::size(kRichStyles)))
            return false;
        TFontStyles st = sel.Style();
        if (st.Contains(kRichStyles[Value]))
            st.Exclude(kRichStyles[Value]);
        else
            st.Include(kRichStyles[Value]);
        sel.SetStyle(st);
        return true;
    }
    case TRSTextAdjustment::rstaPromptForFontSize: {
        const std::string word = GetMsgWord(TMsgLanguageWords::RSMsg_FontSize);
        std::string answer = IntToStr(std::abs(sel.Size()));
        if (!InputQuery(word, word + ":", answer))
            return false;
        // Text that is no number reads as 0 and is refused like a typed 0.
        const int32_t size = StrToIntDef(Trim(answer), 0);
        if (size == 0)
            return false;
        sel.SetSize(size);
        return true;
    }
    default:
        return false;
    }
}

// Only alignment and style have a state to show; the other adjustments are plain actions and
// report unchecked.
bool RichEditorChecked(TRichEditBox& Box, TRSTextAdjustment Adjust, int32_t Value) {
    auto* ed = dynamic_cast<TRSRichEdit*>(&Box);
    if (ed == nullptr)
        return false;
    if (Adjust == TRSTextAdjustment::rstaSetAlignment)
        return static_cast<int32_t>(ed->Paragraph().Alignment()) == Value;
    if (Adjust == TRSTextAdjustment::rstaToggleStyle)
        return Value >= 0 && Value < static_cast<int32_t>(std::size(kRichStyles)) &&
               ed->SelAttributes().Style().Contains(kRichStyles[Value]);
    return false;
}

} // namespace

void RegisterLayerRichTextCommands() {
    SetLayerRichTextCommands({&ApplyToRichEditor, &RichEditorChecked});
}

} // namespace rs
