// The rich-text editor's command rows (see rsxrichedit_commands.h).
#include "rsxrichedit_commands.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "clipboard.h"
#include "controls.h"
#include "dialogs.h"
#include "printers.h"
#include "rscommands.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rsutils_fit.h"
#include "rsxrichedit.h"
#include "uitypes.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

// The targets the rows tell apart: the editor, any rich edit box, any edit box.
TRSRichEdit* AsEditor(TObject* T) {
    // The cast gives null for a null object as well as for one of another class, so callers need a
    // single test of the result. The same holds for the two casts below.
    return dynamic_cast<TRSRichEdit*>(T);
}
TRichEditBox* AsRich(TObject* T) {
    return dynamic_cast<TRichEditBox*>(T);
}
TEdit* AsPlain(TObject* T) {
    return dynamic_cast<TEdit*>(T);
}
// True when either cast succeeds. The clipboard, undo and select rows return it as their result,
// so a true there says that the target was of the right kind, not that the text changed.
bool IsEdit(TObject* T) {
    return AsRich(T) != nullptr || AsPlain(T) != nullptr;
}
// The edit box's own read-only flag, rich or plain (true for no edit box).
bool EditReadOnly(TObject* T) {
    if (TRichEditBox* r = AsRich(T))
        return r->ReadOnly();
    if (TEdit* e = AsPlain(T))
        return e->ReadOnly();
    // An object that is no edit box counts as read-only, so the tests for a writable target turn
    // it down without a separate check.
    return true;
}
int32_t EditSelLength(TObject* T) {
    if (TRichEditBox* r = AsRich(T))
        return r->SelLength();
    if (TEdit* e = AsPlain(T))
        return e->SelLength();
    // No edit box counts as having no selection, which keeps the rows that need one disabled.
    return 0;
}
bool ClipboardHasText() {
    return Clipboard().HasFormat(CF_TEXT) || Clipboard().HasFormat(CF_UNICODETEXT);
}

// The context's record of kind Rec, or the defaults when the caller gave none.
template <class Rec> const Rec& RichEditParamsOf(const TRSCommandContext& C) {
    // One record per Rec, made on first use and kept for the life of the program, so the reference
    // returned stays good after the call. A reference into C.Params, by contrast, is good only as
    // long as the caller's record.
    static const Rec kDefaults{};
    // The cast fails for null Params and also for a record of another kind, so a record meant for
    // a different row is read as the defaults instead of being misread.
    auto* p = dynamic_cast<TRSCommandParamsOf<Rec>*>(C.Params);
    return p != nullptr ? p->Record : kDefaults;
}

// The character effects the style rows switch, as the rich box's format flags.
struct TEffect {
    TFontStyle Style;
    // Passed to SetCharFormat to name the one effect that is meant. It has to match Field, or the
    // value written and the value applied would be different effects.
    uint32_t Mask;
    // A pointer to the member, which lets the same code read and write whichever flag the effect
    // is about.
    bool TRichCharFormat::*Field;
};
// These constants must keep static storage: the row functions hold references to them and run long
// after registration has returned.
constexpr TEffect kBold{TFontStyle::fsBold, richcf::Bold, &TRichCharFormat::Bold};
constexpr TEffect kItalic{TFontStyle::fsItalic, richcf::Italic, &TRichCharFormat::Italic};
constexpr TEffect kUnderline{TFontStyle::fsUnderline, richcf::Underline, &TRichCharFormat::Underline};

// Whether the selection's first character carries the effect.
bool SelHasEffect(TRichEditBox& R, const TEffect& E) {
    // The call requires this variable, but its value is not looked at: the answer rests on the
    // format's flag alone.
    uint32_t mask = 0;
    return R.CharFormat(TRichScope::rsSelection, mask).*E.Field;
}

// The effect removed from the selection when its first character has it, else added.
void ToggleSelStyle(TRichEditBox* Edit, const TEffect& E) {
    // Null is accepted so that the style rows can pass on the result of AsRich untested.
    if (Edit == nullptr)
        return;
    TRichCharFormat f;
    // The whole selection gets one value. If it starts bold and goes on plain, the flag read is
    // true, false is written, and all of it ends up not bold; a second run makes all of it bold.
    f.*E.Field = !SelHasEffect(*Edit, E);
    // The format f holds defaults in its other fields; the mask keeps the call to this one effect,
    // so font, size and colour are not part of the change.
    Edit->SetCharFormat(TRichScope::rsSelection, f, E.Mask);
}

// The selection's size stepped by Delta points; a negative size steps the other way, and a
// step that would give 0 gives 1.
void StepFontSize(TRichEditBox& Edit, int32_t Delta) {
    uint32_t mask = 0;
    // A point is 20 twips, and the division drops the fraction. A size of 210 twips (10.5 points)
    // reads as 10, so a step up gives 11 points, 220 twips, and a step down gives 9 points, 180
    // twips.
    const int32_t size = Edit.CharFormat(TRichScope::rsSelection, mask).SizeTwips / 20;
    // Turning the step round makes a negative size grow in magnitude on a step up: from -10 with
    // Delta 1, the step becomes -1 and the result is -11.
    if (size < 0)
        Delta = -Delta;
    int32_t next = size + Delta;
    // Reached from 1 point stepped down (1 - 1) and from -1 stepped down (-1 + 1). Both end at 1,
    // so the second case also changes the sign.
    if (next == 0)
        next = 1;
    TRichCharFormat f;
    // Back from points to twips, the unit the format keeps; the richcf::Size mask below limits the
    // change to this field.
    f.SizeTwips = next * 20;
    Edit.SetCharFormat(TRichScope::rsSelection, f, richcf::Size);
}

// The paragraph value of the rich box's own format (1 left, 2 right, 3 centre, 4 justify).
uint8_t BoxAlignment(TRichEditBox& R) {
    uint32_t mask = 0;
    return R.ParaFormat(mask).Alignment;
}
void SetBoxAlignment(TRichEditBox& R, uint8_t Value) {
    TRichParaFormat f;
    // Value is in the rich box's own numbering, which starts at 1, not an ordinal of
    // TRSParaAlignment; Align does the conversion.
    f.Alignment = Value;
    R.SetParaFormat(f, richpf::Alignment);
}
uint8_t BoxNumbering(TRichEditBox& R) {
    uint32_t mask = 0;
    return R.ParaFormat(mask).Numbering;
}

constexpr uint8_t kBoxBullet = 1; // the rich box's numbering ordinal of bullets

// The alignment rows: the editor's value (swapped for a right-to-left editor where Mirror is
// set), else the rich box's.
bool Align(TObject* T, TRSParaAlignment Value, bool Mirror) {
    // The editor has to be tested before the rich box: it is a rich edit box too, so with the
    // order reversed it would take the second branch and its Paragraph() would not be used.
    if (TRSRichEdit* r = AsEditor(T)) {
        // Mirror may be set for left and right only. The swap turns any value other than left into
        // left, so a centred or justified value passed with Mirror would be lost. In a
        // right-to-left editor, AlignLeft therefore stores paRightJustify and AlignRight stores
        // paLeftJustify.
        if (Mirror && r->BiDiMode() == TBiDiMode::bdRightToLeft)
            Value = Value == TRSParaAlignment::paLeftJustify ? TRSParaAlignment::paRightJustify
                                                             : TRSParaAlignment::paLeftJustify;
        r->Paragraph().SetAlignment(Value);
        return true;
    }
    if (TRichEditBox* b = AsRich(T)) {
        // The box counts from 1 and the enum from 0, so the enum must keep the order left, right,
        // centre, justify. Centre, for example, is ordinal 2 and becomes 3. A change to the enum's
        // order would break this line and the comparison in IsAligned.
        SetBoxAlignment(*b, static_cast<uint8_t>(static_cast<uint8_t>(Value) + 1));
        return true;
    }
    return false;
}
bool IsAligned(TObject* T, TRSParaAlignment Value) {
    if (TRSRichEdit* r = AsEditor(T))
        return r->Paragraph().Alignment() == Value;
    TRichEditBox* b = AsRich(T);
    // The same shift by one as in Align. A target that is no rich edit box gives false, so the row
    // shows as unchecked.
    return b != nullptr && BoxAlignment(*b) == static_cast<uint8_t>(Value) + 1;
}

// The editor's zoom moved one step of the view's zoom table (no stop in between).
bool StepZoom(TObject* T, bool In) {
    TRSRichEdit* r = AsEditor(T);
    if (r == nullptr)
        return false;
    // The step starts from the current zoom, so repeated runs walk through the table. The value
    // found is rounded to a whole number, on the same scale on which the ZoomFullSize row sets
    // 100.
    r->SetZoom(RoundToInt32(NextZoomValue(In, r->Zoom(), 0)));
    return true;
}

// The editor's text printed: the printer's dialog, then the text over the printable area in
// a job titled Title.
bool PrintText(TRichEditBox& Edit, const std::string& Title) {
    TPrinter& p = Printer();
    // Asked before the title is set or a job is begun, so a refused dialog leaves no job behind
    // and the command reports false.
    if (!PrinterSetupDialog(p))
        return false;
    // The parameter is any rich edit box, but the drawing below needs the editor's own methods.
    // Anything else leaves here, still before BeginDoc.
    TRSRichEdit* r = dynamic_cast<TRSRichEdit*>(&Edit);
    if (r == nullptr)
        return false;
    // Set ahead of BeginDoc so that the job is begun with this title.
    p.SetTitle(Title);
    p.BeginDoc();
    // The text is laid out at the printer's resolution, since the rectangle below is in printer
    // pixels. At 600 pixels per inch, a page 4800 pixels wide is 8 inches; text rendered for 96
    // would come out far too small on it.
    r->SetRenderDPI(p.PixelsPerInchX(), p.PixelsPerInchY());
    r->PaintTo(p.Canvas(), TRect{0, 0, p.PageWidth(), p.PageHeight()}, TRSHAlign::rshLeft, TRSVAlign::rsvTop,
               1.0, 1.0);
    // Must follow the painting: otherwise the editor would stay at the printer's resolution. It
    // goes to the fixed 96, not to a value remembered from before.
    r->SetRenderDPI(96, 96);
    p.EndDoc();
    return true;
}

// A picture file asked of the user through the dialog service ("" when cancelled).
std::string AskPictureFile() {
    TDialogRequest q;
    q.Kind = TDialogKind::dkOpen;
    q.Title = GetMsgWord(W::RSMsg_InsertImage);
    q.Filter = "Images|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.webp|All Files|*.*";
    const TDialogAnswer a = Dialogs().Execute(q);
    // An accepted answer without files also gives "", which spares the caller a second kind of
    // failure; front() is not reached on an empty list. If several files come back, the first is
    // taken.
    return a.Accepted && !a.Files.empty() ? a.Files.front() : std::string();
}

// One row as the table below writes it: the target tests are part of each function.
struct TRichRow {
    // Points into the constant table kRichEditCommandLooks, which lives as long as the program.
    const TRSCommandLook* Look; // the name, caption word and style
    const char* Category;
    std::function<bool(TObject*, const TRSCommandContext&)> Run;
    // Every row must fill this and Run: Register wraps both without testing them, and calling an
    // empty std::function throws.
    std::function<bool(TObject*, const TRSCommandContext&)> Enabled;
    // Left empty by rows that have no checked state.
    std::function<bool(TObject*, const TRSCommandContext&)> Checked = {};
    std::function<std::unique_ptr<TRSCommandParams>()> MakeParams = {};
    TRSCommandKeys Keys = {};
};

// Takes the rows by value because their functions are moved out one by one; the vector is of no
// further use afterwards.
void Register(std::vector<TRichRow> Rows) {
    for (TRichRow& row : Rows) {
        TRSCommand r;
        // Comes first so that the assignments after it have the last word. A row without keys thus
        // ends up with an empty key set.
        PresentRow(r, *row.Look);
        r.Category = row.Category;
        r.Keys = std::move(row.Keys);
        r.MakeParams = std::move(row.MakeParams);
        // The null test sits in the wrapper, so the row functions get a target that is not null.
        // Its class is still unknown, and each function has to test that itself.
        r.Enabled = [f = std::move(row.Enabled)](const TRSCommandContext& C) {
            return C.Target != nullptr && f(C.Target, C);
        };
        // Enabled is not asked here. That is why the Run functions repeat the test of the target's
        // class and return false for one they cannot serve.
        r.Execute = [f = std::move(row.Run)](TRSCommandContext& C) {
            return C.Target != nullptr && f(C.Target, C);
        };
        // Wrapped only when present. A wrapper round an empty function would itself count as
        // filled, and would throw when called.
        if (row.Checked)
            r.Checked = [f = std::move(row.Checked)](const TRSCommandContext& C) {
                return C.Target != nullptr && f(C.Target, C);
            };
        Commands().Register(std::move(r));
    }
}

} // namespace

void RegisterRichEditCommands() {
    using enum TRSCommandStyle;
    using C = const TRSCommandContext&;
    using P = TRSParaAlignment;
    // These shared tests are copied into the rows' std::function members, so nothing registered
    // depends on the locals of this function. Plain editor and rich look at the class alone; the
    // writable variants also refuse a read-only box.
    const auto editor = [](TObject* T, C) { return AsEditor(T) != nullptr; };
    const auto rich = [](TObject* T, C) { return AsRich(T) != nullptr; };
    const auto writableEditor = [](TObject* T, C) { return AsEditor(T) != nullptr && !EditReadOnly(T); };
    const auto writableRich = [](TObject* T, C) { return AsRich(T) != nullptr && !EditReadOnly(T); };
    const auto selectedWritable = [](TObject* T, C) {
        return IsEdit(T) && EditSelLength(T) > 0 && !EditReadOnly(T);
    };
    const auto effect = [](const TEffect& E) {
        // E refers to the constant itself, not to a local copy, so the reference outlives this
        // call. Passing a temporary TEffect would leave it dangling.
        return [&E](TObject* T, C) {
            TRichEditBox* r = AsRich(T);
            return r != nullptr && SelHasEffect(*r, E);
        };
    };
    const auto toggle = [](const TEffect& E) {
        return [&E](TObject* T, C) {
            TRichEditBox* r = AsRich(T);
            // r may be null here; ToggleSelStyle then does nothing and the row returns false.
            ToggleSelStyle(r, E);
            return r != nullptr;
        };
    };
    const auto align = [](P Value, bool Mirror) {
        // Value and Mirror are captured by copy, since they are parameters that end with the outer
        // call.
        return [=](TObject* T, C) { return Align(T, Value, Mirror); };
    };
    const auto aligned = [](P Value) { return [=](TObject* T, C) { return IsAligned(T, Value); }; };
    const auto key = [](const char* Seq) { return TRSCommandKeys{TStandardKey::skNone, {Seq}}; };

    // Rows are filled by position: look, category, Run, Enabled, Checked, MakeParams, Keys. A row
    // that sets a later member must write {} for those it skips, as the Ctrl+N row does for two of
    // them; trailing members may be left off.
    Register({
        {&RichEditCommandLook("richedit.NewDocument"),
         "richedit.File",
         [](TObject* T, C) {
             // Without a file name, the next Save asks for one instead of writing the empty text
             // over the old file. A plain rich box has no such name and skips this step.
             if (TRSRichEdit* r = AsEditor(T))
                 r->SetFilename("");
             TRichEditBox* b = AsRich(T);
             if (b != nullptr) {
                 b->Clear();
                 // Follows Clear, so that a change recorded by the clearing does not count. The
                 // fresh text is unmodified, and with the default parameters Save stays disabled
                 // until something is typed.
                 b->SetModified(false);
             }
             return b != nullptr;
         },
         rich,
         {},
         {},
         key("Ctrl+N")},
        {&RichEditCommandLook("richedit.PromptToOpen"),
         "richedit.File",
         [](TObject* T, C Ctx) {
             TRSRichEdit* r = AsEditor(T);
             const auto& p = RichEditParamsOf<TRSRichEditOpenParams>(Ctx);
             return r != nullptr && r->PromptToOpen(p.DialogTitle, p.AllowImport);
         },
         editor,
         {},
         &MakeCommandParams<TRSRichEditOpenParams>,
         key("Ctrl+O")},
        {&RichEditCommandLook("richedit.Save"),
         "richedit.File",
         [](TObject* T, C Ctx) {
             TRSRichEdit* r = AsEditor(T);
             if (r == nullptr)
                 return false;
             const auto& p = RichEditParamsOf<TRSRichEditSaveParams>(Ctx);
             // A text that has no file name yet goes through the same prompt as the PromptToSave
             // row; one that has a name is saved without a question.
             return r->Filename().empty() ? r->PromptToSave(p.DialogTitle, p.AllowExport) : r->SaveToFile("");
         },
         [](TObject* T, C Ctx) {
             TRSRichEdit* r = AsEditor(T);
             // EnableOnlyWhenChanged defaults to true, so a context without a record enables Save
             // for a modified text alone. A record with it off enables Save for any editor.
             return r != nullptr &&
                    (!RichEditParamsOf<TRSRichEditSaveParams>(Ctx).EnableOnlyWhenChanged || r->Modified());
         },
         {},
         &MakeCommandParams<TRSRichEditSaveParams>,
         key("Ctrl+S")},
        {&RichEditCommandLook("richedit.PromptToSave"),
         "richedit.File",
         [](TObject* T, C Ctx) {
             TRSRichEdit* r = AsEditor(T);
             const auto& p = RichEditParamsOf<TRSRichEditSaveAsParams>(Ctx);
             return r != nullptr && r->PromptToSave(p.DialogTitle, p.AllowExport);
         },
         editor,
         {},
         &MakeCommandParams<TRSRichEditSaveAsParams>,
         key("Ctrl+Alt+S")},
        {&RichEditCommandLook("richedit.PromptToPrint"),
         "richedit.File",
         [](TObject* T, C Ctx) {
             TRichEditBox* r = AsRich(T);
             return r != nullptr && PrintText(*r, RichEditParamsOf<TRSRichEditPrintParams>(Ctx).PrintTitle);
         },
         editor,
         {},
         &MakeCommandParams<TRSRichEditPrintParams>},
        {&RichEditCommandLook("richedit.SelectFont"),
         "richedit.Font",
         [](TObject* T, C Ctx) {
             TRSRichEdit* r = AsEditor(T);
             const auto& p = RichEditParamsOf<TRSRichEditPromptParams>(Ctx);
             return r != nullptr && r->PromptForFont(p.X, p.Y);
         },
         writableEditor,
         {},
         &MakeCommandParams<TRSRichEditPromptParams>},
        {&RichEditCommandLook("richedit.SelectFontColor"),
         "richedit.Font",
         [](TObject* T, C Ctx) {
             TRSRichEdit* r = AsEditor(T);
             const auto& p = RichEditParamsOf<TRSRichEditPromptParams>(Ctx);
             return r != nullptr && r->PromptForColor(p.X, p.Y);
         },
         writableEditor,
         {},
         &MakeCommandParams<TRSRichEditPromptParams>},
        {&RichEditCommandLook("richedit.FontSize"),
         "richedit.Font",
         [](TObject* T, C Ctx) {
             const int32_t d = RichEditParamsOf<TRSRichEditFontSizeParams>(Ctx).Delta;
             TRichEditBox* b = AsRich(T);
             // With Delta 1, a 12-point selection becomes 13 points and the work ends here. With
             // 0, which is also the default without a record, control goes on to the font dialog;
             // a rich box other than the editor has none, and the row returns false.
             if (b != nullptr && d != 0) {
                 StepFontSize(*b, d);
                 return true;
             }
             TRSRichEdit* r = AsEditor(T);
             return r != nullptr && r->PromptForFont(0, 0);
         },
         writableRich,
         {},
         &MakeCommandParams<TRSRichEditFontSizeParams>},
        {&RichEditCommandLook("richedit.Bold"), "richedit.Font", toggle(kBold), writableRich, effect(kBold)},
        {&RichEditCommandLook("richedit.Italic"), "richedit.Font", toggle(kItalic), writableRich,
         effect(kItalic)},
        {&RichEditCommandLook("richedit.Underline"), "richedit.Font", toggle(kUnderline), writableRich,
         effect(kUnderline)},
        {&RichEditCommandLook("richedit.Bullets"), "richedit.Paragraph",
         [](TObject* T, C) {
             // The editor comes first because it would also pass as a rich box. Any numbering
             // other than bullets, Arabic numbers included, turns into bullets; bullets turn into
             // none.
             if (TRSRichEdit* r = AsEditor(T)) {
                 TRSParaAttributes& p = r->Paragraph();
                 p.SetNumbering(p.Numbering() == TRSNumbering::nbBullet ? TRSNumbering::nbNone
                                                                        : TRSNumbering::nbBullet);
                 return true;
             }
             TRichEditBox* b = AsRich(T);
             if (b == nullptr)
                 return false;
             TRichParaFormat f;
             // 0 is no numbering. The comparison reads the box's present value, while f is a fresh
             // format of which the mask applies the numbering alone.
             f.Numbering = BoxNumbering(*b) == kBoxBullet ? 0 : kBoxBullet;
             b->SetParaFormat(f, richpf::Numbering);
             return true;
         },
         writableRich,
         [](TObject* T, C) {
             if (TRSRichEdit* r = AsEditor(T))
                 return r->Paragraph().Numbering() == TRSNumbering::nbBullet;
             TRichEditBox* b = AsRich(T);
             return b != nullptr && BoxNumbering(*b) == kBoxBullet;
         }},
        {&RichEditCommandLook("richedit.Numbering"), "richedit.Paragraph",
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             if (r == nullptr)
                 return false;
             TRSParaAttributes& p = r->Paragraph();
             // Switching off changes the kind alone. Switching on sets style and start as well, so
             // a list turned off and on again is numbered from 1 with periods, whatever it had
             // before. Bullets are replaced by numbers in one run.
             if (p.Numbering() == TRSNumbering::nbArabicNumbers) {
                 p.SetNumbering(TRSNumbering::nbNone);
             } else {
                 p.SetNumbering(TRSNumbering::nbArabicNumbers);
                 p.SetNumberingStyle(TRSNumberingStyle::nsPeriod);
                 p.SetNumberingStart(1);
             }
             return true;
         },
         editor,
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             return r != nullptr && r->Paragraph().Numbering() == TRSNumbering::nbArabicNumbers;
         }},
        {&RichEditCommandLook("richedit.AlignLeft"), "richedit.Paragraph", align(P::paLeftJustify, true),
         rich, aligned(P::paLeftJustify)},
        {&RichEditCommandLook("richedit.AlignRight"), "richedit.Paragraph", align(P::paRightJustify, true),
         rich, aligned(P::paRightJustify)},
        {&RichEditCommandLook("richedit.AlignCenter"), "richedit.Paragraph", align(P::paCenter, false), rich,
         aligned(P::paCenter)},
        {&RichEditCommandLook("richedit.AlignJustify"), "richedit.Paragraph",
         [](TObject* T, C Ctx) { return AsEditor(T) != nullptr && Align(T, P::paJustify, false); }, editor,
         [](TObject* T, C) { return AsEditor(T) != nullptr && IsAligned(T, P::paJustify); }},
        {&RichEditCommandLook("richedit.Cut"), "richedit.Edit",
         [](TObject* T, C) {
             if (TRichEditBox* r = AsRich(T))
                 r->CutToClipboard();
             else if (TEdit* e = AsPlain(T))
                 e->CutToClipboard();
             return IsEdit(T);
         },
         selectedWritable},
        {&RichEditCommandLook("richedit.Copy"), "richedit.Edit",
         [](TObject* T, C) {
             if (TRichEditBox* r = AsRich(T))
                 r->CopyToClipboard();
             else if (TEdit* e = AsPlain(T))
                 e->CopyToClipboard();
             return IsEdit(T);
         },
         selectedWritable},
        {&RichEditCommandLook("richedit.Paste"), "richedit.Edit",
         [](TObject* T, C) {
             if (TRichEditBox* r = AsRich(T))
                 r->PasteFromClipboard();
             else if (TEdit* e = AsPlain(T))
                 e->PasteFromClipboard();
             return IsEdit(T);
         },
         [](TObject* T, C) {
             // The editor decides through its own CanPaste; the clipboard's text formats are
             // consulted for the other boxes only.
             if (TRSRichEdit* r = AsEditor(T))
                 return r->CanPaste() && !r->ReadOnly();
             return IsEdit(T) && ClipboardHasText() && !EditReadOnly(T);
         }},
        {&RichEditCommandLook("richedit.PasteSpecial"), "richedit.Edit",
         [](TObject* T, C) {
             if (TRSRichEdit* r = AsEditor(T)) {
                 r->PasteAsPlainText();
                 return true;
             }
             TRichEditBox* b = AsRich(T);
             if (b != nullptr)
                 b->PasteAsPlainText();
             return b != nullptr;
         },
         [](TObject* T, C) {
             if (TRSRichEdit* r = AsEditor(T))
                 return r->CanPaste() && !r->ReadOnly();
             return AsRich(T) != nullptr && ClipboardHasText() && !EditReadOnly(T);
         }},
        {&RichEditCommandLook("richedit.Delete"), "richedit.Edit",
         [](TObject* T, C) {
             // Replacing the selection with empty text removes it without touching the clipboard,
             // unlike Cut.
             if (TRichEditBox* r = AsRich(T))
                 r->ReplaceSelection("", false);
             else if (TEdit* e = AsPlain(T))
                 e->ClearSelection();
             return IsEdit(T);
         },
         selectedWritable},
        {&RichEditCommandLook("richedit.Undo"), "richedit.Edit",
         [](TObject* T, C) {
             if (TRichEditBox* r = AsRich(T))
                 r->Undo();
             else if (TEdit* e = AsPlain(T))
                 e->Undo();
             return IsEdit(T);
         },
         [](TObject* T, C) {
             if (TRichEditBox* r = AsRich(T))
                 return r->CanUndo();
             TEdit* e = AsPlain(T);
             return e != nullptr && e->CanUndo();
         }},
        {&RichEditCommandLook("richedit.Redo"), "richedit.Edit",
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             if (r != nullptr)
                 r->Redo();
             return r != nullptr;
         },
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             return r != nullptr && r->CanRedo();
         }},
        {&RichEditCommandLook("richedit.SelectAll"), "richedit.Edit",
         [](TObject* T, C) {
             if (TRichEditBox* r = AsRich(T))
                 r->SelectAll();
             else if (TEdit* e = AsPlain(T))
                 e->SelectAll();
             return IsEdit(T);
         },
         [](TObject* T, C) { return IsEdit(T); }},
        {&RichEditCommandLook("richedit.ZoomIn"), "richedit.View",
         [](TObject* T, C) { return StepZoom(T, true); }, editor},
        {&RichEditCommandLook("richedit.ZoomOut"), "richedit.View",
         [](TObject* T, C) { return StepZoom(T, false); }, editor},
        {&RichEditCommandLook("richedit.ZoomFullSize"), "richedit.View",
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             if (r != nullptr)
                 r->SetZoom(100);
             return r != nullptr;
         },
         editor},
        {&RichEditCommandLook("richedit.SpellChecking"), "richedit.Tools",
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             // Flips the present state, which the row's checked function reads back, so the two
             // stay in step without a flag of their own.
             if (r != nullptr)
                 r->SetSpellChecking(!r->SpellChecking());
             return r != nullptr;
         },
         editor,
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             return r != nullptr && r->SpellChecking();
         }},
        {&RichEditCommandLook("richedit.FindDialog"), "richedit.Search",
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             if (r != nullptr)
                 r->FindDialog("");
             return r != nullptr;
         },
         editor},
        {&RichEditCommandLook("richedit.FindNext"), "richedit.Search",
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             // Passes on the editor's own result, whereas the find and replace dialog rows return
             // true once their dialog call is made.
             return r != nullptr && r->FindNext();
         },
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             return r != nullptr && r->CanFindNext();
         }},
        {&RichEditCommandLook("richedit.ReplaceDialog"), "richedit.Search",
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             if (r != nullptr)
                 r->ReplaceDialog("", "");
             return r != nullptr;
         },
         editor},
        {&RichEditCommandLook("richedit.InsertImage"),
         "richedit.Insert",
         [](TObject* T, C Ctx) {
             TRSRichEdit* r = AsEditor(T);
             if (r == nullptr)
                 return false;
             // A copy, because the record is const and the dialog's answer may take the place of
             // its name.
             std::string file = RichEditParamsOf<TRSRichEditPictureParams>(Ctx).FileName;
             if (file.empty())
                 file = AskPictureFile();
             // Still empty means that the user cancelled: InsertImage is not called and the row
             // returns false.
             return !file.empty() && r->InsertImage(file, true);
         },
         editor,
         {},
         &MakeCommandParams<TRSRichEditPictureParams>},
        {&RichEditCommandLook("richedit.InsertObjectDialog"), "richedit.Insert",
         [](TObject* T, C) {
             TRSRichEdit* r = AsEditor(T);
             return r != nullptr && r->InsertObjectDialog();
         },
         editor},
    });
}

} // namespace rs
