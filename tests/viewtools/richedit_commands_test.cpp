// The rich-text editor's command rows: which targets each row takes, the toggles and choices
// as the editor stores them, the font size and zoom steps, the file rows with the dialog
// service scripted, and a document formatted through the rows read back by unrtf run by run.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clipboard.h"
#include "controls.h"
#include "desktop_clipboard.h"
#include "dialogs.h"
#include "required_tool.h"
#include "rscommands.h"
#include "rsviewtools_register.h"
#include "rsxrichedit.h"
#include "rsxrichedit_commands.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "unrtf_runs.h"

namespace rs {
namespace richedit_commands_test {

using test::RunToolCapture;
using test::TempDir;

const TRSCommand& Row(const char* Name) {
    if (Commands().Find("richedit.Bold") == nullptr)
        RegisterRichEditCommands();
    const TRSCommand* r = Commands().Find(Name);
    if (r == nullptr)
        throw std::runtime_error(std::string("no row ") + Name);
    return *r;
}
bool Enabled(const char* Name, TObject* T) {
    return CommandEnabled(Row(Name), {T});
}
bool Checked(const char* Name, TObject* T) {
    return CommandChecked(Row(Name), {T});
}
bool RunRow(const char* Name, TObject* T) {
    return RunCommand(Row(Name), {T});
}
template <class Rec> bool RunWith(const char* Name, TObject* T, const Rec& Values) {
    TRSCommandParamsOf<Rec> p;
    p.Record = Values;
    return RunCommand(Row(Name), {T, &p});
}

// Every row against the targets it must refuse or take: another object, a plain edit box,
// a plain rich box, the editor, the editor read-only. 1 enabled, 0 not.
TEST(RichEditCommandRows, EachRowTakesItsKindOfTarget) {
    TObject other;
    TEdit plain;
    plain.SetText("abc");
    plain.SelectAll();
    TRichEditBox box;
    box.SetText("abc");
    box.SelectAll();
    TRSRichEdit editor;
    editor.SetText("abc");
    editor.SelectAll();
    editor.SetModified(true);
    TRSRichEdit locked;
    locked.SetText("abc");
    locked.SelectAll();
    locked.SetReadOnly(true);
    test::TDesktopClipboard board;
    struct TCase {
        const char* Row;
        const char* Want; // other, plain, box, editor, read-only editor
    };
    const TCase cases[] = {
        {"richedit.NewDocument", "00111"},   {"richedit.PromptToOpen", "00011"},
        {"richedit.Save", "00010"},          {"richedit.PromptToSave", "00011"},
        {"richedit.SelectFont", "00010"},    {"richedit.SelectFontColor", "00010"},
        {"richedit.FontSize", "00110"},      {"richedit.Bold", "00110"},
        {"richedit.Italic", "00110"},        {"richedit.Underline", "00110"},
        {"richedit.Bullets", "00110"},       {"richedit.Numbering", "00011"},
        {"richedit.AlignLeft", "00111"},     {"richedit.AlignRight", "00111"},
        {"richedit.AlignCenter", "00111"},   {"richedit.AlignJustify", "00011"},
        {"richedit.Cut", "01110"},           {"richedit.Copy", "01110"},
        {"richedit.Delete", "01110"},        {"richedit.SelectAll", "01111"},
        {"richedit.Redo", "00000"},          {"richedit.ZoomIn", "00011"},
        {"richedit.FindDialog", "00011"},    {"richedit.FindNext", "00000"},
        {"richedit.ReplaceDialog", "00011"}, {"richedit.InsertImage", "00011"},
        {"richedit.SpellChecking", "00011"},
    };
    TObject* targets[] = {&other, &plain, &box, &editor, &locked};
    for (const TCase& c : cases)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Enabled(c.Row, targets[i]), c.Want[i] == '1') << c.Row << " target " << i;
}

// Paste: on the editor it follows the editor's own answer; on a plain edit box it needs text
// on the clipboard; never on a read-only box.
TEST(RichEditCommandRows, PasteFollowsTheClipboardAndReadOnly) {
    TEdit plain;
    TRSRichEdit editor;
    TRSRichEdit locked;
    locked.SetReadOnly(true);
    test::TDesktopClipboard board;
    EXPECT_FALSE(Enabled("richedit.Paste", &plain));
    EXPECT_EQ(Enabled("richedit.Paste", &editor), editor.CanPaste());
    TEdit source;
    source.SetText("pasted");
    source.SelectAll();
    source.CopyToClipboard();
    EXPECT_TRUE(Enabled("richedit.Paste", &plain));
    EXPECT_TRUE(Enabled("richedit.Paste", &editor));
    EXPECT_FALSE(Enabled("richedit.Paste", &locked));
    EXPECT_FALSE(Enabled("richedit.PasteSpecial", &plain)) << "plain text into a rich box only";
    ASSERT_TRUE(RunRow("richedit.Paste", &plain));
    EXPECT_EQ(plain.Text(), "pasted");
}

// Bold, Italic and Underline on a mixed selection follow its first character: off there,
// the whole selection gets the effect; a second run takes it off everywhere.
TEST(RichEditCommandRows, StyleTogglesFollowTheFirstCharacter) {
    const struct {
        const char* Row;
        bool TRichCharFormat::*Field;
        void (TRSTextAttributes::*Set)(bool);
    } rows[] = {{"richedit.Bold", &TRichCharFormat::Bold, &TRSTextAttributes::SetBold},
                {"richedit.Italic", &TRichCharFormat::Italic, &TRSTextAttributes::SetItalic},
                {"richedit.Underline", &TRichCharFormat::Underline, &TRSTextAttributes::SetUnderline}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Row);
        TRSRichEdit e;
        e.SetText("plain styled");
        e.SetSelection(6, 12, false);
        (e.SelAttributes().*r.Set)(true);
        e.SelectAll();
        EXPECT_FALSE(Checked(r.Row, &e));
        const auto all = [&](bool On) {
            for (int32_t i = 0; i < 12; ++i) {
                e.SetSelection(i, i + 1, false);
                uint32_t mask = 0;
                if (e.CharFormat(TRichScope::rsSelection, mask).*r.Field != On)
                    return false;
            }
            e.SelectAll();
            return true;
        };
        ASSERT_TRUE(RunRow(r.Row, &e));
        EXPECT_TRUE(all(true));
        EXPECT_TRUE(Checked(r.Row, &e));
        ASSERT_TRUE(RunRow(r.Row, &e));
        EXPECT_TRUE(all(false));
        EXPECT_FALSE(Checked(r.Row, &e));
    }
}

// Numbering from bullets gives arabic numbers with a period from 1, and a second run none;
// Bullets toggles on its own.
TEST(RichEditCommandRows, NumberingAndBulletsToggle) {
    TRSRichEdit e;
    e.SetText("one\r\ntwo");
    e.SelectAll();
    TRSParaAttributes& p = e.Paragraph();
    ASSERT_TRUE(RunRow("richedit.Bullets", &e));
    EXPECT_EQ(p.Numbering(), TRSNumbering::nbBullet);
    EXPECT_TRUE(Checked("richedit.Bullets", &e));
    EXPECT_FALSE(Checked("richedit.Numbering", &e));
    p.SetNumberingStart(7);
    p.SetNumberingStyle(TRSNumberingStyle::nsParenthesis);
    ASSERT_TRUE(RunRow("richedit.Numbering", &e));
    EXPECT_EQ(p.Numbering(), TRSNumbering::nbArabicNumbers);
    EXPECT_EQ(p.NumberingStyle(), TRSNumberingStyle::nsPeriod);
    EXPECT_EQ(p.NumberingStart(), 1);
    EXPECT_TRUE(Checked("richedit.Numbering", &e));
    EXPECT_FALSE(Checked("richedit.Bullets", &e));
    ASSERT_TRUE(RunRow("richedit.Numbering", &e));
    EXPECT_EQ(p.Numbering(), TRSNumbering::nbNone);
    ASSERT_TRUE(RunRow("richedit.Bullets", &e));
    ASSERT_TRUE(RunRow("richedit.Bullets", &e));
    EXPECT_EQ(p.Numbering(), TRSNumbering::nbNone);
}

// The four alignments are choices, each checked by the value it stores left to right; on a
// right-to-left editor Left stores the right-justified value (so Right shows checked) and
// Right the left-justified one; a plain rich box takes three of them.
TEST(RichEditCommandRows, AlignmentsAreChoicesMirroredRightToLeft) {
    using P = TRSParaAlignment;
    const struct {
        const char* Row;
        P LeftToRight, RightToLeft;
    } rows[] = {{"richedit.AlignLeft", P::paLeftJustify, P::paRightJustify},
                {"richedit.AlignRight", P::paRightJustify, P::paLeftJustify},
                {"richedit.AlignCenter", P::paCenter, P::paCenter},
                {"richedit.AlignJustify", P::paJustify, P::paJustify}};
    for (const TBiDiMode mode : {TBiDiMode::bdLeftToRight, TBiDiMode::bdRightToLeft}) {
        TRSRichEdit e;
        e.SetBiDiMode(mode);
        e.SetText("text");
        for (const auto& r : rows) {
            SCOPED_TRACE(r.Row);
            ASSERT_TRUE(RunRow(r.Row, &e));
            const P want = mode == TBiDiMode::bdLeftToRight ? r.LeftToRight : r.RightToLeft;
            EXPECT_EQ(e.Paragraph().Alignment(), want);
            for (const auto& o : rows)
                EXPECT_EQ(Checked(o.Row, &e), o.LeftToRight == want) << o.Row;
        }
    }
    TRichEditBox box;
    box.SetText("text");
    ASSERT_TRUE(RunRow("richedit.AlignCenter", &box));
    EXPECT_TRUE(Checked("richedit.AlignCenter", &box));
    EXPECT_FALSE(Checked("richedit.AlignLeft", &box));
    EXPECT_FALSE(RunRow("richedit.AlignJustify", &box));
}

// Font size steps by a point either way and never gives 0; without a step it asks for a font.
TEST(RichEditCommandRows, FontSizeStepsNeverReachZero) {
    TRSRichEdit e;
    e.SetText("sized");
    e.SelectAll();
    const struct {
        int32_t From, Delta, To;
    } steps[] = {{12, 1, 13}, {12, -1, 11}, {2, -1, 1}, {1, -1, 1}, {1, 1, 2}};
    for (const auto& s : steps) {
        e.SelAttributes().SetSize(s.From);
        ASSERT_TRUE(RunWith("richedit.FontSize", &e, TRSRichEditFontSizeParams{s.Delta}));
        EXPECT_EQ(e.SelAttributes().Size(), s.To) << s.From << " by " << s.Delta;
    }
    TScopedDialogs dlg;
    TFontData f;
    f.Name = "DejaVu Serif";
    f.SetSize(20);
    dlg->AcceptFont(f);
    ASSERT_TRUE(RunRow("richedit.FontSize", &e));
    EXPECT_EQ(dlg->Requests().back().Kind, TDialogKind::dkFont);
    EXPECT_EQ(e.SelAttributes().Size(), 20);
}

// Zoom steps through the view's zoom table: 100 in gives 150, out 75; Full Size 100.
TEST(RichEditCommandRows, ZoomStepsFromTheZoomTable) {
    TRSRichEdit e;
    ASSERT_TRUE(RunRow("richedit.ZoomIn", &e));
    EXPECT_EQ(e.Zoom(), 150);
    ASSERT_TRUE(RunRow("richedit.ZoomFullSize", &e));
    EXPECT_EQ(e.Zoom(), 100);
    ASSERT_TRUE(RunRow("richedit.ZoomOut", &e));
    EXPECT_EQ(e.Zoom(), 75);
}

// Clear forgets the file name, so Save asks for one; Save with EnableOnlyWhenChanged waits
// for a change and saves an opened document where it came from without a dialog.
TEST(RichEditCommandRows, ClearAndSaveWithTheFileName) {
    TempDir dir;
    const std::string file = dir.File("doc.rtf");
    TRSRichEdit e;
    e.SetText("saved text");
    ASSERT_TRUE(e.SaveToFile(file));
    ASSERT_TRUE(e.OpenFromFile(file));
    EXPECT_FALSE(Enabled("richedit.Save", &e)) << "unchanged";
    EXPECT_TRUE(CommandEnabled(Row("richedit.Save"), {&e, nullptr}) == false);
    {
        TRSCommandParamsOf<TRSRichEditSaveParams> always;
        always.Record.EnableOnlyWhenChanged = false;
        EXPECT_TRUE(CommandEnabled(Row("richedit.Save"), {&e, &always}));
    }
    e.SetSelection(0, 0, false);
    e.SetSelText("more ");
    ASSERT_TRUE(Enabled("richedit.Save", &e));
    TScopedDialogs dlg;
    ASSERT_TRUE(RunRow("richedit.Save", &e));
    EXPECT_TRUE(dlg->Requests().empty()) << "saved where it came from";
    TRSRichEdit back;
    ASSERT_TRUE(back.OpenFromFile(file));
    EXPECT_EQ(back.Text(), "more saved text");

    ASSERT_TRUE(RunRow("richedit.NewDocument", &e));
    EXPECT_EQ(e.Filename(), "");
    EXPECT_EQ(e.Text(), "");
    EXPECT_FALSE(e.Modified());
    e.SetSelText("new");
    const std::string other = dir.File("other.rtf");
    dlg->AcceptFile(other);
    ASSERT_TRUE(RunRow("richedit.Save", &e));
    ASSERT_EQ(dlg->Requests().size(), 1u);
    EXPECT_EQ(dlg->Requests().back().Kind, TDialogKind::dkSave);
    EXPECT_TRUE(std::filesystem::exists(other));
}

// Cut, Copy and Delete need a selection and a writable box; Delete removes it.
TEST(RichEditCommandRows, ClipboardRowsNeedASelection) {
    TRSRichEdit e;
    e.SetText("keep cut");
    for (const char* r : {"richedit.Cut", "richedit.Copy", "richedit.Delete"})
        EXPECT_FALSE(Enabled(r, &e)) << r << " without a selection";
    e.SetSelection(4, 8, false);
    for (const char* r : {"richedit.Cut", "richedit.Copy", "richedit.Delete"})
        EXPECT_TRUE(Enabled(r, &e)) << r;
    ASSERT_TRUE(RunRow("richedit.Delete", &e));
    EXPECT_EQ(e.Text(), "keep");
    ASSERT_TRUE(Enabled("richedit.Undo", &e));
    ASSERT_TRUE(RunRow("richedit.Undo", &e));
    EXPECT_EQ(e.Text(), "keep cut");
}

// A picture named in the record goes in without a dialog; without one the dialog asks, and a
// cancelled dialog inserts nothing.
TEST(RichEditCommandRows, InsertImageByNameOrDialog) {
    TempDir dir;
    TRSRichEdit e;
    TScopedDialogs dlg;
    dlg->Cancel();
    EXPECT_FALSE(RunRow("richedit.InsertImage", &e));
    EXPECT_EQ(e.TextLength(), 0);
    const std::string png = dir.File("dot.png");
    ASSERT_EQ(test::RunTool({"convert", "-size", "3x2", "xc:red", png}), 0) << "ImageMagick is needed";
    // An editor that takes no objects takes no picture either.
    EXPECT_FALSE(RunWith("richedit.InsertImage", &e, TRSRichEditPictureParams{png}));
    EXPECT_EQ(e.TextLength(), 0);
    e.SetAllowObjects(true);
    ASSERT_TRUE(RunWith("richedit.InsertImage", &e, TRSRichEditPictureParams{png}));
    EXPECT_EQ(e.TextLength(), 1);
}

// A document formatted only through the rows and saved as RTF: unrtf shows each word with the
// bold, italic, size and colour that was put on it, word by word.
TEST(RichEditCommandRows, FormattedDocumentReadsBackRunByRunInUnrtf) {
    RS_REQUIRE_TOOLS("unrtf");
    TempDir dir;
    TRSRichEdit e;
    TFont base;
    base.SetName("DejaVu Sans");
    base.SetSize(12);
    e.SetText("alpha beta gamma delta");
    e.SelectAll();
    e.SelAttributes().Assign(base);
    TScopedDialogs dlg;
    e.SetSelection(0, 5, false);
    ASSERT_TRUE(RunRow("richedit.Bold", &e));
    e.SetSelection(6, 10, false);
    ASSERT_TRUE(RunRow("richedit.Italic", &e));
    ASSERT_TRUE(RunWith("richedit.FontSize", &e, TRSRichEditFontSizeParams{1}));
    e.SetSelection(11, 16, false);
    dlg->AcceptColor(TColor(0x0000FF)); // red as $00BBGGRR
    ASSERT_TRUE(RunRow("richedit.SelectFontColor", &e));
    e.SetSelection(17, 22, false);
    ASSERT_TRUE(RunRow("richedit.Bold", &e));
    ASSERT_TRUE(RunRow("richedit.Italic", &e));
    ASSERT_TRUE(RunWith("richedit.FontSize", &e, TRSRichEditFontSizeParams{-1}));
    const std::string file = dir.File("runs.rtf");
    dlg->AcceptFile(file);
    ASSERT_TRUE(RunRow("richedit.Save", &e));
    std::string html;
    ASSERT_EQ(RunToolCapture({"unrtf", "--html", file}, html), 0) << "unrtf is needed (scripts/deps.txt)";
    test::ExpectRuns(html, {{"alpha", true, false, 12, ""},
                            {"beta", false, true, 13, ""},
                            {"gamma", false, false, 12, "#ff0000"},
                            {"delta", true, true, 11, ""}});
}

} // namespace richedit_commands_test
} // namespace rs
