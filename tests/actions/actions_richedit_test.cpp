// The rich-text editor's actions: their constructor values from the one table, the state table
// checked in beside the tests (every action on no target, an empty editor, a mixed selection
// and a read-only editor), the toggles and choices run through the actions, the target rules,
// and a document formatted through the actions read back by unrtf run by run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "desktop_clipboard.h"
#include "dialogs.h"
#include "formhost.h"
#include "required_tool.h"
#include "richpdf_states.h"
#include "rscommands.h"
#include "rsviewtools_register.h"
#include "rsxactions_richedit.h"
#include "rsxrichedit.h"
#include "rsxrichedit_commands.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "unrtf_runs.h"

namespace rs {
namespace actions_richedit_test {

using test::TempDir;

void EnsureRows() {
    if (Commands().Find("richedit.Bold") == nullptr)
        RegisterRichEditCommands();
}

std::unique_ptr<TBaseRSRichEditAction> Make(const char* ClassName) {
    EnsureRows();
    auto a = CreateRichEditAction(ClassName);
    if (!a)
        throw std::runtime_error(std::string("no action ") + ClassName);
    return a;
}

// Runs the action on Target as the dispatcher does when it is chosen: AutoCheck, then the work.
void RunAction(TBaseRSRichEditAction& A, TObject* Target) {
    A.UpdateTarget(Target);
    ASSERT_TRUE(A.Enabled());
    if (A.AutoCheck())
        A.SetChecked(!A.Checked());
    A.ExecuteTarget(Target);
    A.UpdateTarget(Target);
}

// Each class takes its caption, hint, picture, type, AutoCheck and shortcut from its table entry;
// a shortcut is the one its row answers to.
TEST(RichEditActions, ConstructorValuesComeFromTheTable) {
    EnsureRows();
    ASSERT_EQ(RichEditActionDefs().size(), 34u);
    for (const TRSActionDef& d : RichEditActionDefs()) {
        SCOPED_TRACE(d.ClassName);
        auto a = Make(d.ClassName);
        EXPECT_EQ(a->Caption(), GetMsgWord(d.Caption) + (d.Dots ? "..." : ""));
        EXPECT_EQ(a->Hint(), GetMsgWord(d.Hint));
        EXPECT_EQ(a->ImageIndex(), d.ImageIndex);
        EXPECT_EQ(a->ActionType(), d.Type);
        EXPECT_EQ(a->AutoCheck(), d.Type != TRSActionType::rsaButton);
        EXPECT_EQ(a->ShortCut(), d.ShortCut);
        EXPECT_TRUE(a->DisableIfNoHandler());
        const TRSCommand* row = a->CommandRow();
        ASSERT_NE(row, nullptr) << d.Command;
        if (d.ShortCut != 0) {
            ASSERT_FALSE(row->Keys.Sequences.empty());
            EXPECT_EQ(ShortCutToKeySequence(d.ShortCut), row->Keys.Sequences.front());
        }
    }
    EXPECT_EQ(CreateRichEditAction("TRSRichEditNoSuchThing"), nullptr);
}

// The target states of the state table, each made afresh.
struct TRichState {
    const char* Name;
    std::function<std::unique_ptr<TRSRichEdit>()> Make; // null: no target
};

std::vector<TRichState> RichStates() {
    return {
        {"no target", nullptr},
        {"empty editor", [] { return std::make_unique<TRSRichEdit>(); }},
        {"mixed selection",
         [] {
             auto e = std::make_unique<TRSRichEdit>();
             e->SetText("plain bold");
             e->SetSelection(6, 10, false);
             e->SelAttributes().SetBold(true);
             e->SelectAll();
             e->SetModified(true);
             return e;
         }},
        {"read-only editor",
         [] {
             auto e = std::make_unique<TRSRichEdit>();
             e->SetText("locked text");
             e->SelectAll();
             e->SetReadOnly(true);
             e->SetAllowObjects(true);
             return e;
         }},
    };
}

// Every action in every state against the checked-in table (the live table is printed when
// they differ).
TEST(RichEditActions, StatesMatchTheCheckedInTable) {
    EnsureRows();
    const test::TStateTable want = test::ReadStateTable(test::RichPdfStatesFile());
    ASSERT_FALSE(want.empty()) << test::RichPdfStatesFile();
    test::TDesktopClipboard board; // empty: nothing to paste
    std::string live;
    int mismatches = 0;
    for (const TRichState& s : RichStates()) {
        std::unique_ptr<TRSRichEdit> editor = s.Make ? s.Make() : nullptr;
        for (const TRSActionDef& d : RichEditActionDefs()) {
            auto a = Make(d.ClassName);
            if (editor) {
                ASSERT_TRUE(a->HandlesTarget(editor.get()));
                a->UpdateTarget(editor.get());
            } else {
                ASSERT_EQ(ActionDispatcher::Instance().FindTarget(*a), nullptr);
                a->Update();
            }
            const test::TStateKey key{"richedit", s.Name, d.ClassName};
            const test::TActionState got = test::StateOf(*a);
            live += test::StateLine(key, got);
            const auto it = want.find(key);
            if (it == want.end() || !(it->second == got)) {
                ++mismatches;
                ADD_FAILURE() << "differs: " << test::StateLine(key, got);
            }
        }
    }
    if (mismatches > 0)
        ADD_FAILURE() << "live table:\n" << live;
}

// Bold on a mixed selection makes it all bold and checks; again takes it off. Numbering from
// bullets gives arabic numbers with a period from 1; again none. Align Left on a right-to-left
// editor stores right-justified and shows Align Right checked.
TEST(RichEditActions, TogglesAndChoicesAsTheEditorStoresThem) {
    TRSRichEdit e;
    e.SetText("plain bold");
    e.SetSelection(6, 10, false);
    e.SelAttributes().SetBold(true);
    e.SelectAll();
    auto bold = Make("TRSRichEditBold");
    bold->UpdateTarget(&e);
    EXPECT_FALSE(bold->Checked()) << "the first character is not bold";
    RunAction(*bold, &e);
    EXPECT_TRUE(bold->Checked());
    for (int32_t i = 0; i < 10; ++i) {
        e.SetSelection(i, i + 1, false);
        EXPECT_TRUE(e.SelAttributes().Bold()) << i;
    }
    e.SelectAll();
    RunAction(*bold, &e);
    EXPECT_FALSE(bold->Checked());
    EXPECT_FALSE(e.SelAttributes().Bold());

    auto bullets = Make("TRSRichEditBullets");
    auto numbering = Make("TRSRichEditNumbering");
    RunAction(*bullets, &e);
    EXPECT_TRUE(bullets->Checked());
    RunAction(*numbering, &e);
    EXPECT_EQ(e.Paragraph().Numbering(), TRSNumbering::nbArabicNumbers);
    EXPECT_EQ(e.Paragraph().NumberingStyle(), TRSNumberingStyle::nsPeriod);
    EXPECT_EQ(e.Paragraph().NumberingStart(), 1);
    EXPECT_TRUE(numbering->Checked());
    bullets->UpdateTarget(&e);
    EXPECT_FALSE(bullets->Checked());
    RunAction(*numbering, &e);
    EXPECT_EQ(e.Paragraph().Numbering(), TRSNumbering::nbNone);
    EXPECT_FALSE(numbering->Checked());

    using P = TRSParaAlignment;
    const struct {
        const char* Class;
        P LeftToRight, RightToLeft;
    } aligns[] = {{"TRSRichEditAlignLeft", P::paLeftJustify, P::paRightJustify},
                  {"TRSRichEditAlignRight", P::paRightJustify, P::paLeftJustify},
                  {"TRSRichEditAlignCenter", P::paCenter, P::paCenter},
                  {"TRSRichEditAlignJustify", P::paJustify, P::paJustify}};
    std::vector<std::unique_ptr<TBaseRSRichEditAction>> all;
    for (const auto& a : aligns)
        all.push_back(Make(a.Class));
    for (const TBiDiMode mode : {TBiDiMode::bdLeftToRight, TBiDiMode::bdRightToLeft}) {
        e.SetBiDiMode(mode);
        for (size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(aligns[i].Class);
            RunAction(*all[i], &e);
            const P stored = mode == TBiDiMode::bdLeftToRight ? aligns[i].LeftToRight : aligns[i].RightToLeft;
            EXPECT_EQ(e.Paragraph().Alignment(), stored);
            int checked = 0;
            for (size_t j = 0; j < all.size(); ++j) {
                all[j]->UpdateTarget(&e);
                checked += all[j]->Checked();
                EXPECT_EQ(all[j]->Checked(), aligns[j].LeftToRight == stored) << aligns[j].Class;
            }
            EXPECT_EQ(checked, 1);
        }
    }
}

// Zoom In from 100 gives 150, Full Size 100, Zoom Out 75; Clear forgets the file name, so the
// next Save asks for one.
TEST(RichEditActions, ZoomStepsAndClearForgetsTheFile) {
    TRSRichEdit e;
    auto in = Make("TRSRichEditZoomIn");
    auto out = Make("TRSRichEditZoomOut");
    auto full = Make("TRSRichEditZoomFullSize");
    in->ExecuteTarget(&e);
    EXPECT_EQ(e.Zoom(), 150);
    full->ExecuteTarget(&e);
    EXPECT_EQ(e.Zoom(), 100);
    out->ExecuteTarget(&e);
    EXPECT_EQ(e.Zoom(), 75);

    TempDir dir;
    const std::string file = dir.File("kept.rtf");
    e.SetText("text");
    ASSERT_TRUE(e.SaveToFile(file));
    ASSERT_EQ(e.Filename(), file);
    auto clear = Make("TRSRichEditNewDocument");
    clear->ExecuteTarget(&e);
    EXPECT_EQ(e.Filename(), "");
    EXPECT_EQ(e.TextLength(), 0);
    auto save = Make("TRSRichEditSave");
    static_cast<TRSRichEditSave&>(*save).EnableOnlyWhenChanged = false;
    TScopedDialogs dlg;
    dlg->Cancel();
    save->UpdateTarget(&e);
    ASSERT_TRUE(save->Enabled());
    save->ExecuteTarget(&e);
    ASSERT_EQ(dlg->Requests().size(), 1u) << "Save after Clear asks for a name";
    EXPECT_EQ(dlg->Requests().back().Kind, TDialogKind::dkSave);
}

// An action the dispatcher found no control for is disabled; once an editor takes it again it
// is enabled, also where the command has no rule of its own (Clear, Print, the zooms, the
// spelling switch), which would otherwise stay disabled for good (a window whose editor gets
// the focus only after the first idle update).
TEST(RichEditActions, ActionsRecoverFromHavingNoTarget) {
    TRSRichEdit e;
    for (const char* c :
         {"TRSRichEditNewDocument", "TRSRichEditPromptToPrint", "TRSRichEditZoomIn", "TRSRichEditZoomOut",
          "TRSRichEditZoomFullSize", "TRSRichEditSpellChecking", "TRSRichEditSelectAll"}) {
        SCOPED_TRACE(c);
        auto a = Make(c);
        ASSERT_EQ(ActionDispatcher::Instance().FindTarget(*a), nullptr);
        a->Update();
        ASSERT_FALSE(a->Enabled());
        a->UpdateTarget(&e);
        EXPECT_TRUE(a->Enabled());
    }
}

// A linked action takes only its editor; an action run with a target that is no edit control
// does nothing; freeing the linked editor unlinks the action, which then follows any editor.
TEST(RichEditActions, TargetsAreEditControlsOnly) {
    auto bold = Make("TRSRichEditBold");
    auto e1 = std::make_unique<TRSRichEdit>();
    TRSRichEdit e2;
    bold->SetRichEdit(e1.get());
    EXPECT_TRUE(bold->HandlesTarget(e1.get()));
    EXPECT_FALSE(bold->HandlesTarget(&e2));
    TWinControl button;
    EXPECT_FALSE(bold->HandlesTarget(&button));
    e1->SetText("x");
    e1->SelectAll();
    bold->ExecuteTarget(&button);
    EXPECT_FALSE(e1->SelAttributes().Bold());
    e1.reset();
    EXPECT_EQ(bold->RichEdit(), nullptr);
    EXPECT_TRUE(bold->HandlesTarget(&e2));
}

// Insert Image asks through the image open dialog: a file chosen there goes in as a picture;
// a cancelled dialog inserts nothing.
TEST(RichEditActions, InsertImageThroughTheImageOpenDialog) {
    TempDir dir;
    const std::string png = dir.File("dot.png");
    ASSERT_EQ(test::RunTool({"convert", "-size", "3x2", "xc:red", png}), 0) << "ImageMagick is needed";
    TRSRichEdit e;
    e.SetAllowObjects(true);
    auto insert = Make("TRSRichEditInsertImage");
    insert->UpdateTarget(&e);
    ASSERT_TRUE(insert->Enabled());
    ASSERT_TRUE(insert->Visible());
    const struct {
        bool Accept;
        int32_t Length; // the editor's length after
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        int shown = 0;
        TFormHost::SetAutomation([&](TFormHost& H) {
            ++shown;
            if (!c.Accept) {
                H.Close(TModalResult::mrCancel);
                return;
            }
            H.UserTypeFileName(png);
            H.UserAccept();
        });
        insert->ExecuteTarget(&e);
        TFormHost::SetAutomation(nullptr);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(e.TextLength(), c.Length) << (c.Accept ? "accepted" : "cancelled");
    }
}

// A document formatted only through the actions and saved through Save: unrtf shows each word
// with the bold, italic, size and colour put on it.
TEST(RichEditActions, FormattedThroughActionsReadsBackRunByRunInUnrtf) {
    RS_REQUIRE_TOOLS("unrtf");
    TempDir dir;
    TRSRichEdit e;
    TFont base;
    base.SetName("DejaVu Sans");
    base.SetSize(12);
    e.SetText("alpha beta gamma delta");
    e.SelectAll();
    e.SelAttributes().Assign(base);
    auto bold = Make("TRSRichEditBold");
    auto italic = Make("TRSRichEditItalic");
    auto color = Make("TRSRichEditSelectFontColor");
    auto font = Make("TRSRichEditSelectFont");
    auto save = Make("TRSRichEditSave");
    TScopedDialogs dlg;
    e.SetSelection(0, 5, false);
    RunAction(*bold, &e);
    e.SetSelection(6, 10, false);
    RunAction(*italic, &e);
    e.SetSelection(11, 16, false);
    dlg->AcceptColor(TColor(0x0000FF)); // red as $00BBGGRR
    RunAction(*color, &e);
    e.SetSelection(17, 22, false);
    TFontData big;
    big.Name = "DejaVu Sans";
    big.SetSize(18);
    big.Style = TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic};
    dlg->AcceptFont(big);
    RunAction(*font, &e);
    const std::string file = dir.File("runs.rtf");
    dlg->AcceptFile(file);
    RunAction(*save, &e);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(e.Modified());
    std::string html;
    ASSERT_EQ(test::RunToolCapture({"unrtf", "--html", file}, html), 0)
        << "unrtf is needed (scripts/deps.txt)";
    test::ExpectRuns(html, {{"alpha", true, false, 12, ""},
                            {"beta", false, true, 12, ""},
                            {"gamma", false, false, 12, "#ff0000"},
                            {"delta", true, true, 18, ""}});
}

} // namespace actions_richedit_test
} // namespace rs
