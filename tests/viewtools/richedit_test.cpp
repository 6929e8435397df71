// The rich-text editor: attributes through the editor's own objects, RTF in and out (cross-
// checked with unrtf and pandoc), the files it writes (plain text, OpenDocument read by odfpy,
// PDF checked by qpdf and poppler's tools), rendering with an alpha channel, and find and
// replace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "clipboard.h"
#include "dialogs.h"
#include "file_size_limit.h"
#include "forked_child.h"
#include "golden_png.h"
#include "layer_kinds_sample.h"
#include "layer_owner_fake.h"
#include "layer_record_builder.h"
#include "qt_input.h"
#include "qtapp.h"
#include "rsfindhook.h"
#include "rsmsgwords.h"
#include "rsviewtools_register.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "rsxfindform.h"
#include "rsxlayers_text.h"
#include "rsxrichedit.h"
#include "rtfreader.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace richedit_test {

using test::RunTool;
using test::RunToolCapture;
using test::TempDir;

std::string ReadFile(const std::string& Name) {
    std::ifstream f(Name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& Name, const std::string& Bytes) {
    std::ofstream f(Name, std::ios::binary);
    f << Bytes;
}

// Types Text as a new paragraph at the end and selects it.
void AddParagraph(TRSRichEdit& E, const std::string& Text) {
    const int32_t start = E.TextLength() > 0 ? E.TextLength() + 1 : 0;
    E.SetSelection(E.TextLength(), E.TextLength(), false);
    E.SetSelText(E.TextLength() > 0 ? "\r\n" + Text : Text);
    E.SetSelection(start, start + static_cast<int32_t>(Text.size()), false);
}

// The document of the attribute table: one paragraph per row, each formatted through the
// attribute objects.
struct TRow {
    const char* Text;
    std::function<void(TRSRichEdit&)> Format;
};

std::vector<TRow> AttributeRows() {
    using enum TRSUnderlineType;
    return {
        {"Serif sixteen",
         [](TRSRichEdit& e) {
             e.SelAttributes().SetName("DejaVu Serif");
             e.SelAttributes().SetSize(16);
         }},
        {"Bold italic",
         [](TRSRichEdit& e) {
             e.SelAttributes().SetStyle({TFontStyle::fsBold, TFontStyle::fsItalic});
         }},
        {"Double underline", [](TRSRichEdit& e) { e.SelAttributes().SetUnderlineType(utDouble); }},
        {"Wave underline red",
         [](TRSRichEdit& e) {
             e.SelAttributes().SetUnderlineType(utWave);
             e.SelAttributes().SetUnderlineColor(TRSUnderlineColor::ucRed);
         }},
        {"Struck", [](TRSRichEdit& e) { e.SelAttributes().SetStrikeOut(true); }},
        {"Blue text", [](TRSRichEdit& e) { e.SelAttributes().SetColor(RGB(0, 0, 255)); }},
        {"Yellow back", [](TRSRichEdit& e) { e.SelAttributes().SetBackColor(RGB(255, 255, 0)); }},
        {"Lowered",
         [](TRSRichEdit& e) { e.SelAttributes().SetSubscriptStyle(TRSSubscriptStyle::sbSubscript); }},
        {"Raised",
         [](TRSRichEdit& e) { e.SelAttributes().SetSubscriptStyle(TRSSubscriptStyle::sbSuperscript); }},
        {"Centred", [](TRSRichEdit& e) { e.Paragraph().SetAlignment(TRSParaAlignment::paCenter); }},
        {"Right", [](TRSRichEdit& e) { e.Paragraph().SetAlignment(TRSParaAlignment::paRightJustify); }},
        {"Justified", [](TRSRichEdit& e) { e.Paragraph().SetAlignment(TRSParaAlignment::paJustify); }},
        {"Indented",
         [](TRSRichEdit& e) {
             e.Paragraph().SetFirstIndent(36);
             e.Paragraph().SetLeftIndent(18);
             e.Paragraph().SetRightIndent(12);
         }},
        {"Spaced",
         [](TRSRichEdit& e) {
             e.Paragraph().SetSpaceBefore(6);
             e.Paragraph().SetSpaceAfter(12);
             e.Paragraph().SetLineSpacingRule(TRSLineSpacing::lsAtLeast);
             e.Paragraph().SetLineSpacing(20);
         }},
        {"Tabs\tright\tcentre",
         [](TRSRichEdit& e) {
             e.Paragraph().SetTab(0, 144);
             e.Paragraph().SetTabAlignment(0, TRSTabAlignment::tbRight);
             e.Paragraph().SetTabLeader(0, TRSTabLeader::tlDotted);
             e.Paragraph().SetTab(1, 216);
             e.Paragraph().SetTabAlignment(1, TRSTabAlignment::tbCenter);
         }},
        {"Bullet", [](TRSRichEdit& e) { e.Paragraph().SetNumbering(TRSNumbering::nbBullet); }},
        {"Arabic", [](TRSRichEdit& e) { e.Paragraph().SetNumbering(TRSNumbering::nbArabicNumbers); }},
        {"Lower letter", [](TRSRichEdit& e) { e.Paragraph().SetNumbering(TRSNumbering::nbLoCaseLetters); }},
        {"Upper letter", [](TRSRichEdit& e) { e.Paragraph().SetNumbering(TRSNumbering::nbUpCaseLetters); }},
        {"Lower roman", [](TRSRichEdit& e) { e.Paragraph().SetNumbering(TRSNumbering::nbLoCaseRoman); }},
        {"Upper roman", [](TRSRichEdit& e) { e.Paragraph().SetNumbering(TRSNumbering::nbUpCaseRoman); }},
        {"Linked", [](TRSRichEdit& e) { e.SetSelectionAsLink(); }},
    };
}

// What the attribute objects read for each row's paragraph, as one text per row.
std::vector<std::string> AttributeTable(TRSRichEdit& E) {
    std::vector<std::string> out;
    int32_t pos = 0;
    for (const TRow& row : AttributeRows()) {
        const int32_t len = static_cast<int32_t>(std::string(row.Text).size());
        E.SetSelection(pos, pos + len, false);
        TRSTextAttributes& a = E.SelAttributes();
        TRSParaAttributes& p = E.Paragraph();
        std::ostringstream s;
        s << a.Name() << "|" << a.Size() << "|" << a.Bold() << a.Italic() << a.StrikeOut() << "|"
          << static_cast<int>(a.UnderlineType()) << "/" << static_cast<int>(a.UnderlineColor()) << "|"
          << std::hex << a.Color() << "|" << a.BackColor() << std::dec << "|"
          << static_cast<int>(a.SubscriptStyle()) << "|" << a.Link() << "|" << static_cast<int>(p.Alignment())
          << "|" << p.FirstIndent() << "," << p.LeftIndent() << "," << p.RightIndent() << "|"
          << p.SpaceBefore() << "," << p.SpaceAfter() << "," << static_cast<int>(p.LineSpacingRule()) << ","
          << p.LineSpacing() << "|" << p.TabCount();
        for (int32_t t = 0; t < p.TabCount(); ++t)
            s << "," << p.Tab(t) << ":" << static_cast<int>(p.TabAlignment(t)) << ":"
              << static_cast<int>(p.TabLeader(t));
        s << "|" << static_cast<int>(p.Numbering());
        out.push_back(s.str());
        pos += len + 1;
    }
    return out;
}

TEST(RichEditRtf, AttributeTableGoesOutAndComesBack) {
    TRSRichEdit e;
    TFont font;
    font.SetName("DejaVu Sans");
    font.SetSize(11);
    for (const TRow& row : AttributeRows()) {
        AddParagraph(e, row.Text);
        e.SelAttributes().Assign(font);
        row.Format(e);
    }
    const std::vector<std::string> table = AttributeTable(e);
    TempDir dir;
    const std::string file = dir.Path() + "/table.rtf";
    ASSERT_TRUE(e.SaveToFile(file));
    EXPECT_FALSE(e.Modified());
    EXPECT_EQ(e.Filename(), file);
    const std::string rtf = ReadFile(file);

    // An outside reader: unrtf's HTML keeps the fonts, sizes, colours, styles, paragraphs
    // and the link.
    std::string html;
    ASSERT_EQ(RunToolCapture({"unrtf", "--html", file}, html), 0) << "unrtf is needed (scripts/deps.txt)";
    for (const char* want : {"DejaVu Serif", "DejaVu Sans", "Serif sixteen", "<b>", "<i>", "<s>", "<sub>",
                             "<sup>", "#0000ff", "Upper roman", "Linked"})
        EXPECT_NE(html.find(want), std::string::npos) << want << "\n" << html;
    EXPECT_NE(html.find("font-size:16pt"), std::string::npos) << html;
    EXPECT_NE(html.find("<u>"), std::string::npos) << html;

    // Reading it back gives the same table; a second save the same bytes.
    TRSRichEdit back;
    ASSERT_TRUE(back.OpenFromFile(file));
    EXPECT_EQ(AttributeTable(back), table);
    const std::string again = dir.Path() + "/again.rtf";
    ASSERT_TRUE(back.SaveToFile(again));
    EXPECT_EQ(ReadFile(again), rtf);
}

TEST(RichEditRtf, PicturesAndEmbeddedFilesTravel) {
    TempDir dir;
    TRSBitmap bmp;
    bmp.Allocate(4, 3, TRSPixelFormat::rs24RGB);
    bmp.Fill(TRGBA{0, 128, 255, 255});
    TRSRichEdit e;
    e.SetText("before ");
    e.SetSelection(7, 7, false);
    const std::string notes = dir.Path() + "/notes.txt";
    WriteFile(notes, std::string("attached\0bytes", 14));
    const std::string png = dir.Path() + "/pic.png";
    ASSERT_EQ(RunTool({"convert", "-size", "2x2", "xc:red", png}), 0);
    TCreateInfo create;
    create.CreateType = TCreateType::ctFromFile;
    create.FileName = notes;
    create.ShowAsIcon = true;
    // Without AllowObjects (the default) no picture or object goes in.
    ASSERT_FALSE(e.AllowObjects());
    EXPECT_FALSE(e.InsertImage(bmp, false));
    EXPECT_FALSE(e.InsertImage(png, false));
    EXPECT_FALSE(e.InsertObjectFromFile(notes, false));
    EXPECT_FALSE(e.InsertObjectFromInfo(create));
    EXPECT_EQ(e.RTFText(), [] {
        TRSRichEdit plain;
        plain.SetText("before ");
        return plain.RTFText();
    }());
    e.SetAllowObjects(true);
    ASSERT_TRUE(e.InsertImage(bmp, false));
    ASSERT_TRUE(e.InsertObjectFromInfo(create));
    EXPECT_FALSE(e.InsertObject("Paint.Picture", false));
    EXPECT_FALSE(e.InsertLinkToFile(notes, false));
    for (const TCreateType other : {TCreateType::ctNewObject, TCreateType::ctLinkToFile,
                                    TCreateType::ctFromData, TCreateType::ctLinkFromData}) {
        create.CreateType = other;
        EXPECT_FALSE(e.InsertObjectFromInfo(create)) << static_cast<int>(other);
    }
    const TRTFDocument d = ParseRTF(e.RTFText());
    ASSERT_EQ(d.Paragraphs.size(), 1u);
    ASSERT_EQ(d.Paragraphs[0].Runs.size(), 3u);
    const TRTFRun& pic = d.Paragraphs[0].Runs[1];
    ASSERT_EQ(pic.Kind, TRTFRunKind::rkPicture);
    EXPECT_EQ(pic.Picture->Format, TRTFPictureFormat::rpPNG);
    EXPECT_EQ(pic.Picture->Width, 4);
    EXPECT_FALSE(pic.Picture->Sizeable);
    const TRTFRun& obj = d.Paragraphs[0].Runs[2];
    ASSERT_EQ(obj.Kind, TRTFRunKind::rkObject);
    EXPECT_EQ(obj.Object->Name, "notes.txt");
    EXPECT_EQ(obj.Object->Data, std::string("attached\0bytes", 14));
    // The picture is a real PNG of the bitmap.
    const std::string inserted = dir.Path() + "/inserted.png";
    WriteFile(inserted, pic.Picture->Data);
    std::string info;
    ASSERT_EQ(RunToolCapture({"identify", "-format", "%w %h", inserted}, info), 0);
    EXPECT_EQ(info, "4 3");
}

TEST(RichEditRtf, OtherWritersRtfComesIn) {
    TempDir dir;
    const std::string rtf = dir.Path() + "/pandoc.rtf";
    ASSERT_EQ(RunTool({"pandoc", "-s", "-t", "rtf", std::string(RS_TEST_DATA) + "/rtf/pandoc_fixture.md",
                       "-o", rtf}),
              0)
        << "pandoc is needed (scripts/deps.txt)";
    TRSRichEdit e;
    ASSERT_TRUE(e.OpenFromFile(rtf));
    const std::string text = e.Text();
    EXPECT_NE(text.find("Heading one\r\nPlain paragraph with bold"), std::string::npos) << text;
    auto select = [&](const std::string& Word) {
        const int32_t at = e.FindText(Word, 0, e.TextLength(), {TRSSearchType::stMatchCase});
        ASSERT_GE(at, 0) << Word;
        e.SetSelection(at, at + static_cast<int32_t>(Word.size()), false);
    };
    select("Heading one");
    EXPECT_TRUE(e.SelAttributes().Bold());
    EXPECT_EQ(e.SelAttributes().Size(), 18);
    select("bold");
    EXPECT_TRUE(e.SelAttributes().Bold());
    select("italic");
    EXPECT_TRUE(e.SelAttributes().Italic());
    select("code");
    EXPECT_EQ(e.SelAttributes().Name(), "Courier");
    select("link");
    EXPECT_TRUE(e.SelAttributes().Link());
    EXPECT_NE(e.RTFText().find("HYPERLINK \"https://example.org/page\""), std::string::npos);
    select("struck");
    EXPECT_TRUE(e.SelAttributes().StrikeOut());
    select("2O");
    e.SetSelLength(1);
    EXPECT_EQ(e.SelAttributes().SubscriptStyle(), TRSSubscriptStyle::sbSubscript);
    select("A quotation.");
    EXPECT_EQ(e.Paragraph().FirstIndent(), 36);
    select("first bullet");
    EXPECT_EQ(e.Paragraph().LeftIndent(), 18); // pandoc's hanging indent: \li360\fi-360

    // The painter's help keeps its text and styles.
    TRSRichEdit help;
    ASSERT_TRUE(help.OpenFromFile(std::string(RS_TEST_DATA) + "/rtf/help.rtf"));
    EXPECT_EQ(help.Text().rfind("Rastrum Painter Help", 0), 0u);
    help.SetSelection(0, 20, false);
    EXPECT_TRUE(help.SelAttributes().Bold());
    EXPECT_EQ(help.SelAttributes().Size(), 16);
    EXPECT_EQ(help.SelAttributes().Color(), RGB(0, 83, 196));
    EXPECT_EQ(help.Paragraph().Alignment(), TRSParaAlignment::paCenter);
    EXPECT_EQ(ParseRTF(help.RTFText()).PlainText(),
              ParseRTF(ReadFile(std::string(RS_TEST_DATA) + "/rtf/help.rtf")).PlainText());
}

TEST(RichEditAttributes, EdgeCasesOfTheFormats) {
    TRSRichEdit e;
    e.SetText("one paragraph");
    e.SetSelection(0, 3, false);
    TRSParaAttributes& p = e.Paragraph();
    // Tab 31 cannot be written; writing tab 5 over two stops makes six.
    p.SetTab(0, 36);
    p.SetTab(1, 72);
    ASSERT_EQ(p.TabCount(), 2);
    p.SetTab(31, 500);
    EXPECT_EQ(p.TabCount(), 2);
    EXPECT_EQ(p.Tab(31), 0);
    p.SetTab(5, 200);
    EXPECT_EQ(p.TabCount(), 6);
    EXPECT_EQ(p.Tab(5), 200);
    EXPECT_EQ(p.Tab(3), 0);
    EXPECT_EQ(p.TabAlignment(5), TRSTabAlignment::tbOrdinary);
    EXPECT_EQ(p.TabLeader(5), TRSTabLeader::tlNone);
    // A bullet raises a left indent of 4 to 10; no numbering sets it to 0.
    p.SetLeftIndent(4);
    p.SetNumbering(TRSNumbering::nbBullet);
    EXPECT_EQ(p.LeftIndent(), 10);
    EXPECT_EQ(p.Numbering(), TRSNumbering::nbBullet);
    p.SetNumbering(TRSNumbering::nbNone);
    EXPECT_EQ(p.LeftIndent(), 0);
    // Heading styles.
    EXPECT_EQ(p.HeadingStyle(), 0);
    p.SetHeadingStyle(1);
    EXPECT_EQ(p.HeadingStyle(), 1);
    // The underline colour needs an underline.
    TRSTextAttributes& a = e.SelAttributes();
    a.SetUnderlineColor(TRSUnderlineColor::ucRed);
    EXPECT_EQ(a.UnderlineType(), TRSUnderlineType::utNone);
    EXPECT_EQ(a.UnderlineColor(), TRSUnderlineColor::ucBlack);
    a.SetUnderlineType(TRSUnderlineType::utDotted);
    a.SetUnderlineColor(TRSUnderlineColor::ucRed);
    EXPECT_EQ(a.UnderlineColor(), TRSUnderlineColor::ucRed);
    EXPECT_TRUE(a.Underline());
    a.SetUnderlineType(TRSUnderlineType::utNone);
    EXPECT_FALSE(a.Underline());
    EXPECT_EQ(a.UnderlineColor(), TRSUnderlineColor::ucBlack);
    // Colours: automatic reads as the window colours.
    EXPECT_EQ(a.Color(), clWindowText);
    EXPECT_EQ(a.BackColor(), clWindow);
    a.SetColor(clRed);
    EXPECT_EQ(a.Color(), clRed);
    a.SetColor(clDefault);
    EXPECT_EQ(a.Color(), clWindowText);
    // Names are cut to 31 characters; the height follows the size at 96 pixels per inch.
    a.SetName(std::string(40, 'N'));
    EXPECT_EQ(a.Name(), std::string(31, 'N'));
    a.SetSize(12);
    EXPECT_EQ(a.Height(), 16);
    // A mixed selection is not consistent in what differs.
    e.SetSelection(0, 1, false);
    a.SetBold(true);
    e.SetSelection(0, 3, false);
    EXPECT_FALSE(a.ConsistentAttributes().Contains(TRSConsistentAttribute::caBold));
    EXPECT_TRUE(a.ConsistentAttributes().Contains(TRSConsistentAttribute::caItalic));
    EXPECT_TRUE(e.DefAttributes().ConsistentAttributes().Empty());
}

// Every underline kind of the editor goes out as its own RTF word and comes back; other
// writers' thick dotted and dashed kinds, which the four-bit type cannot hold, read as thick.
TEST(RichEditAttributes, EveryUnderlineKindTravelsThroughRtf) {
    using enum TRSUnderlineType;
    const std::vector<std::pair<TRSUnderlineType, std::string>> kinds = {
        {utSolid, "\\ul"},
        {utWord, "\\ulw"},
        {utDouble, "\\uldb"},
        {utDotted, "\\uld"},
        {utDash, "\\uldash"},
        {utDashDot, "\\uldashd"},
        {utDashDotDot, "\\uldashdd"},
        {utWave, "\\ulwave"},
        {utThick, "\\ulth"},
        {utHair, "\\ulhair"},
        {utDoubleWave, "\\ululdbwave"},
        {utHeavyWave, "\\ulhwave"},
        {utLongDash, "\\ulldash"},
    };
    for (const auto& [kind, word] : kinds) {
        TRSRichEdit e;
        e.SetText("under lined");
        e.SetSelection(6, 11, false);
        e.SelAttributes().SetUnderlineType(kind);
        e.SelAttributes().SetUnderlineColor(TRSUnderlineColor::ucTeal);
        const std::string rtf = e.RTFText();
        EXPECT_NE(rtf.find(word + "\\ulc"), std::string::npos) << word << ": " << rtf;
        TRSRichEdit back;
        back.SetRTFText(rtf);
        back.SetSelection(7, 8, false);
        EXPECT_EQ(back.SelAttributes().UnderlineType(), kind) << word;
        EXPECT_EQ(back.SelAttributes().UnderlineColor(), TRSUnderlineColor::ucTeal) << word;
        back.SetSelection(1, 2, false);
        EXPECT_EQ(back.SelAttributes().UnderlineType(), utNone) << word;
        EXPECT_EQ(back.RTFText(), rtf) << word;
    }
    for (const char* other : {"ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash"}) {
        TRSRichEdit e;
        e.SetRTFText(std::string("{\\rtf1\\ansi{\\") + other + " thick} plain\\ul0  off}");
        e.SetSelection(1, 2, false);
        EXPECT_EQ(e.SelAttributes().UnderlineType(), utThick) << other;
        e.SetSelection(8, 9, false);
        EXPECT_EQ(e.SelAttributes().UnderlineType(), utNone) << other;
    }
}

TEST(RichEditFiles, TextOdfPdfAndWord) {
    TempDir dir;
    TRSRichEdit e;
    e.SetRTFText(
        R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}{\f1 DejaVu Serif;}}\f0\fs24 Plain {\b bold} text\par{\f1\i Serif italic}})");
    // TXT in capitals writes plain text; no extension writes RTF.
    const std::string txt = dir.Path() + "/out.TXT";
    ASSERT_TRUE(e.SaveToFile(txt));
    EXPECT_EQ(ReadFile(txt), "Plain bold text\r\nSerif italic");
    const std::string bare = dir.Path() + "/out";
    ASSERT_TRUE(e.SaveToFile(bare));
    EXPECT_EQ(ReadFile(bare).rfind("{\\rtf1", 0), 0u);

    // OpenDocument: odfpy finds the paragraphs, the spans and their styles.
    const std::string odt = dir.Path() + "/out.odt";
    ASSERT_TRUE(e.SaveToFile(odt));
    const std::string py = test::FindPython("odf.opendocument");
    ASSERT_FALSE(py.empty()) << "python3-odf is needed (scripts/deps.txt)";
    std::string odf;
    ASSERT_EQ(
        RunToolCapture({py, "-c",
                        "import sys\n"
                        "from odf.opendocument import load\n"
                        "from odf import text, style, teletype\n"
                        "d = load(sys.argv[1])\n"
                        "bold = set(); italic = set(); fonts = {}\n"
                        "for s in d.automaticstyles.getElementsByType(style.Style):\n"
                        "  for t in s.getElementsByType(style.TextProperties):\n"
                        "    if t.getAttribute('fontweight') == 'bold': bold.add(s.getAttribute('name'))\n"
                        "    if t.getAttribute('fontstyle') == 'italic': italic.add(s.getAttribute('name'))\n"
                        "for p in d.getElementsByType(text.P): print('P', teletype.extractText(p))\n"
                        "for s in d.getElementsByType(text.Span):\n"
                        "  n = s.getAttribute('stylename')\n"
                        "  print('S', teletype.extractText(s), 'bold' if n in bold else '', 'italic' if n in "
                        "italic else '')\n",
                        odt},
                       odf),
        0);
    EXPECT_NE(odf.find("P Plain bold text"), std::string::npos) << odf;
    EXPECT_NE(odf.find("P Serif italic"), std::string::npos) << odf;
    EXPECT_NE(odf.find("S bold bold"), std::string::npos) << odf;
    EXPECT_NE(odf.find("S Serif italic  italic"), std::string::npos) << odf;

    // PDF: a valid file with the text and the fonts used.
    const std::string pdf = dir.Path() + "/out.pdf";
    ASSERT_TRUE(e.SaveToFile(pdf));
    EXPECT_EQ(RunTool({"qpdf", "--check", pdf}), 0) << "qpdf is needed (scripts/deps.txt)";
    std::string pdfText, fonts;
    ASSERT_EQ(RunToolCapture({"pdftotext", pdf, "-"}, pdfText), 0) << "poppler-utils is needed";
    EXPECT_NE(pdfText.find("Plain bold text"), std::string::npos) << pdfText;
    EXPECT_NE(pdfText.find("Serif italic"), std::string::npos) << pdfText;
    ASSERT_EQ(RunToolCapture({"pdffonts", pdf}, fonts), 0);
    EXPECT_NE(fonts.find("DejaVuSans-Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("DejaVuSerif-Italic"), std::string::npos) << fonts;

    // Word documents: no converter, nothing changes.
    EXPECT_FALSE(e.CanImportExport());
    e.SetModified(true);
    const std::string before = e.RTFText(), name = e.Filename();
    for (const char* n : {"/out.doc", "/out.DOCX"})
        EXPECT_FALSE(e.SaveToFile(dir.Path() + n)) << n;
    WriteFile(dir.Path() + "/in.docx", "PK\3\4");
    for (const char* n : {"/in.docx", "/in.doc", "/in.pdf"})
        EXPECT_FALSE(e.OpenFromFile(dir.Path() + n)) << n;
    EXPECT_EQ(e.RTFText(), before);
    EXPECT_EQ(e.Filename(), name);
    EXPECT_TRUE(e.Modified());

    // An empty RTF text empties the editor; an empty name does nothing.
    e.SetRTFText("");
    EXPECT_EQ(e.TextLength(), 0);
    EXPECT_FALSE(e.OpenFromFile(""));
}

// Every save goes through the safe save: a write that fails part way (the file size limit
// standing for a full disk) leaves the document on disk whole, in each format; a link another
// user planted in a shared sticky folder is not written through; the user's own link is saved
// through to the file it names, which gets the whole document in one step.
TEST(RichEditFiles, AFailedSaveOrAForeignLinkKeepsTheOldDocument) {
    TempDir dir;
    TRSRichEdit e;
    std::string longText;
    for (int i = 0; i < 4000; ++i)
        longText += "Line " + std::to_string(i) + " of a document that is longer than the limit.\n";
    e.SetText(longText);
    const std::string old(3000, 'k');
    for (const char* ext : {".rtf", ".txt", ".odt", ".pdf"}) {
        SCOPED_TRACE(ext);
        const std::string file = dir.Path() + "/doc" + ext;
        WriteFile(file, old);
        e.SetModified(true);
        bool saved = true;
        {
            test::FileSizeLimit limit(8192);
            ASSERT_TRUE(limit.Held());
            saved = e.SaveToFile(file);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadFile(file), old) << "the old document stays whole";
        EXPECT_TRUE(e.Modified());
        EXPECT_NE(e.Filename(), file);
        // Without the limit the same save goes through.
        ASSERT_TRUE(e.SaveToFile(file));
        EXPECT_GT(ReadFile(file).size(), 8192u);
    }
    // Nothing but the four documents is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4);

    // The user's own link: still a link, the file it names has the whole document.
    e.SetText("short");
    const std::string named = dir.Path() + "/named.txt", own = dir.Path() + "/own.txt";
    WriteFile(named, old);
    ASSERT_EQ(::symlink(named.c_str(), own.c_str()), 0);
    ASSERT_TRUE(e.SaveToFile(own));
    EXPECT_TRUE(std::filesystem::is_symlink(own));
    EXPECT_EQ(ReadFile(named), "short");

    if (::geteuid() != 0) {
        std::printf("[ NOTE ] not root: a link owned by another user cannot be made; the foreign-link "
                    "case is left to the safe save's own rule table\n");
        return;
    }
    const std::string shared = dir.Path() + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string secret = dir.Path() + "/secret";
    WriteFile(secret, "private bytes");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    for (const char* ext : {".rtf", ".txt", ".odt", ".pdf"}) {
        SCOPED_TRACE(ext);
        const std::string link = shared + "/out" + ext;
        ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), test::kOrdinaryUser, test::kOrdinaryUser), 0);
        EXPECT_FALSE(e.SaveToFile(link));
        EXPECT_EQ(ReadFile(secret), "private bytes");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
}

TEST(RichEditRender, AlphaFromTheGlyphs) {
    TRSRichEdit e;
    e.SetRTFText(R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}{\colortbl;\red200\green0\blue0;}\f0\fs48\cf1\b IH})");
    TRSBitmap a, b;
    a.Allocate(120, 60, TRSPixelFormat::rs24RGB);
    b.Allocate(120, 60, TRSPixelFormat::rs24RGB);
    e.PaintTo(a, TRect{0, 0, 0, 0}, TRSHAlign::rshLeft, TRSVAlign::rsvTop, false, true, 1, 1);
    e.PaintTo(b, TRect{0, 0, 0, 0}, TRSHAlign::rshLeft, TRSVAlign::rsvTop, false, true, 1, 1);
    ASSERT_TRUE(a.HasAlphaChannel());
    TRSBitmap* aa = a.AlphaChannel();
    TRSBitmap* ba = b.AlphaChannel();
    int zero = 0, full = 0, partial = 0;
    for (int32_t y = 0; y < 60; ++y) {
        const auto* ra = static_cast<const uint8_t*>(aa->GetScanLine(y));
        const auto* rb = static_cast<const uint8_t*>(ba->GetScanLine(y));
        for (int32_t x = 0; x < 120; ++x) {
            EXPECT_EQ(ra[x], rb[x]);
            if (ra[x] == 0)
                ++zero;
            else if (ra[x] == 255)
                ++full;
            else
                ++partial;
        }
    }
    EXPECT_GT(zero, 120 * 60 / 2);
    EXPECT_GT(full, 50);
    EXPECT_GT(partial, 0);
    // Away from the glyphs: nothing; inside the stem of the I: opaque, in the text colour.
    EXPECT_EQ(static_cast<const uint8_t*>(aa->GetScanLine(55))[110], 0);
    int32_t stem = -1;
    for (int32_t x = 0; x < 30 && stem < 0; ++x)
        if (static_cast<const uint8_t*>(aa->GetScanLine(25))[x] == 255)
            stem = x;
    ASSERT_GE(stem, 0);
    const auto* px = static_cast<const uint8_t*>(a.GetScanLine(25)) + 3 * stem;
    EXPECT_EQ(px[2], 200);
    EXPECT_EQ(px[1], 0);

    // With a background the picture keeps no alpha channel.
    e.PaintTo(a, TRect{0, 0, 0, 0}, TRSHAlign::rshLeft, TRSVAlign::rsvTop, true, true, 1, 1);
    EXPECT_FALSE(a.HasAlphaChannel());
    // Measuring: unwrapped height is one line.
    EXPECT_EQ(e.TextHeight(0), e.TextHeight(e.TextWidth() + 5));
}

// Colour and alpha drawn at once equal the two passes (the colours over the near-white
// background, alpha from the all-black copy over it) but where two drawings overlap. Text alone is drawn once
// (no black copy is made); back colours, underline colours and pictures keep the black copy,
// made once per change of the text.
TEST(RichEditRender, ColourAndAlphaAtOnceEqualTheTwoPasses) {
    struct Case {
        const char* Name;
        std::string Rtf;
        bool BlackCopy;
    };
    const std::string head =
        R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}{\f1 DejaVu Serif;}})"
        R"({\colortbl;\red200\green0\blue0;\red0\green120\blue255;\red255\green255\blue0;})";
    const std::vector<Case> cases{
        {"colours and styles",
         head + R"(\f0\fs40\cf1 Red {\b\cf2 bold blue} {\i\f1 serif {\ul under}} {\strike gone}\par )"
                R"(\qc\fs20 {\cf3 yellow} small {\super up}\par})",
         false},
        {"back colour", head + R"(\f0\fs40 plain {\highlight3 marked} {\cb2 boxed}})", true},
        {"underline colour", head + R"(\f0\fs40 {\ul\ulc1 coloured line}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const double scale : {1.0, 1.5}) {
            TRSRichEdit e;
            e.SetRTFText(c.Rtf);
            const int32_t made = e.BlackCopiesMade();
            TRSBitmap got;
            got.Allocate(300, 120, TRSPixelFormat::rs24RGB);
            e.PaintTo(got, TRect{4, 4, 296, 116}, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, false, true,
                      scale, scale);
            EXPECT_EQ(e.BlackCopiesMade() - made, c.BlackCopy ? 1 : 0);
            ASSERT_TRUE(got.HasAlphaChannel());
            // The two passes by hand: each over the near-white background, the second with
            // every character black.
            auto over = [&](TRSRichEdit& E) {
                TRSBitmap b;
                b.Allocate(300, 120, TRSPixelFormat::rs24RGB);
                b.Fill(static_cast<double>(0xFFFEFF));
                E.PaintTo(b, TRect{4, 4, 296, 116}, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, false, false,
                          scale, scale);
                return b;
            };
            TRSBitmap colours = over(e);
            TRSRichEdit black;
            black.SetRTFText(c.Rtf);
            black.SetSelection(0, black.TextLength(), false);
            black.SelAttributes().SetColor(clBlack);
            TRSBitmap blackOver = over(black);
            int64_t colourDiffs = 0, alphaDiffs = 0, covered = 0;
            int maxDiff = 0;
            for (int32_t y = 0; y < 120; ++y) {
                const auto* g = static_cast<const uint8_t*>(got.GetScanLine(y));
                const auto* ga = static_cast<const uint8_t*>(got.AlphaChannel()->GetScanLine(y));
                const auto* w = static_cast<const uint8_t*>(colours.GetScanLine(y));
                const auto* k = static_cast<const uint8_t*>(blackOver.GetScanLine(y));
                for (int32_t x = 0; x < 300; ++x) {
                    colourDiffs += std::memcmp(g + 3 * x, w + 3 * x, 3) != 0;
                    for (int i = 0; i < 3; ++i)
                        maxDiff = std::max(maxDiff, std::abs(g[3 * x + i] - w[3 * x + i]));
                    const uint32_t green = std::min<uint32_t>(k[3 * x + 1], 254);
                    const int wantAlpha = static_cast<int>(((254 - green) * 255 + 127) / 254);
                    alphaDiffs += ga[x] != wantAlpha;
                    maxDiff = std::max(maxDiff, std::abs(ga[x] - wantAlpha));
                    covered += ga[x] != 0;
                }
            }
            // Drawn once, a pixel two drawings overlap (a struck-through glyph's edge) rounds
            // the two blends in another order: one level at the most, in a few pixels.
            EXPECT_LE(colourDiffs, c.BlackCopy ? 0 : 4) << scale;
            EXPECT_LE(alphaDiffs, c.BlackCopy ? 0 : 4) << scale;
            EXPECT_LE(maxDiff, c.BlackCopy ? 0 : 1) << scale;
            EXPECT_GT(covered, 500) << scale;
        }
    }
}

// Colour rows and alpha rows of a rendering.
std::vector<uint8_t> Snapshot(TRSBitmap& B) {
    std::vector<uint8_t> r;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* p = static_cast<const uint8_t*>(B.GetScanLine(y));
        r.insert(r.end(), p, p + 3 * B.Width());
    }
    if (B.HasAlphaChannel())
        for (int32_t y = 0; y < B.Height(); ++y) {
            const auto* p = static_cast<const uint8_t*>(B.AlphaChannel()->GetScanLine(y));
            r.insert(r.end(), p, p + B.Width());
        }
    return r;
}

// A target of another pixel format keeps its picture: it becomes 24-bit with its own pixels
// around the text. The class-library bitmap forms draw what the TRSBitmap form draws, a
// paletted bitmap turned 24-bit first, and the margin form inside the margin.
TEST(RichEditRender, OtherFormatsKeepTheirPictureAndClassLibraryBitmapsDrawTheSame) {
    TRSRichEdit e;
    e.SetRTFText(R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs32 Kept})");
    const auto paintOver = [&](TRSBitmap& B) {
        e.PaintTo(B, TRect{0, 0, 0, 0}, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, false, false, 1, 1);
    };
    TRSBitmap grey;
    grey.Allocate(120, 50, TRSPixelFormat::rs8g);
    grey.Fill(100);
    TRSBitmap colour;
    colour.Allocate(120, 50, TRSPixelFormat::rs24RGB);
    colour.Fill(TRGBA{100, 100, 100, 255});
    paintOver(grey);
    paintOver(colour);
    ASSERT_EQ(grey.PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(Snapshot(grey), Snapshot(colour)) << "the grey picture shows around the text";
    EXPECT_EQ(static_cast<const uint8_t*>(grey.GetScanLine(1))[3], 100);

    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(static_cast<int>(format));
        TBitmap vcl;
        vcl.SetPixelFormat(format);
        vcl.SetSize(120, 50);
        vcl.Canvas()->Brush().SetColor(static_cast<TColor>(0x00646464));
        vcl.Canvas()->FillRect(TRect{0, 0, 120, 50}); // a paletted bitmap holds its nearest entry
        TRSBitmap want;
        want.CopyFromTBitmap(&vcl);
        ASSERT_TRUE(ConvertPixelFormat(want, TRSPixelFormat::rs24RGB));
        paintOver(want);
        e.PaintTo(vcl, TRect{0, 0, 0, 0}, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, false, 1, 1);
        EXPECT_EQ(vcl.PixelFormat(), TPixelFormat::pf24bit);
        TRSBitmap back;
        back.CopyFromTBitmap(&vcl);
        EXPECT_EQ(Snapshot(back), Snapshot(want));
    }
    // Onto a canvas: the text over what the canvas holds, as the bitmap form draws it.
    {
        TBitmap onCanvas;
        onCanvas.SetPixelFormat(TPixelFormat::pf24bit);
        onCanvas.SetSize(120, 50);
        onCanvas.Canvas()->Brush().SetColor(static_cast<TColor>(0x00646464));
        onCanvas.Canvas()->FillRect(TRect{0, 0, 120, 50});
        e.PaintTo(*onCanvas.Canvas(), TRect{10, 5, 110, 45}, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, 1,
                  1);
        TRSBitmap want;
        want.Allocate(120, 50, TRSPixelFormat::rs24RGB);
        want.Fill(TRGBA{100, 100, 100, 255});
        e.PaintTo(want, TRect{10, 5, 110, 45}, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, false, false, 1,
                  1);
        TRSBitmap got;
        got.CopyFromTBitmap(&onCanvas);
        int worst = 0, ink = 0;
        for (int32_t y = 0; y < 50; ++y) {
            const auto* g = static_cast<const uint8_t*>(got.GetScanLine(y));
            const auto* w = static_cast<const uint8_t*>(want.GetScanLine(y));
            for (int32_t i = 0; i < 3 * 120; ++i) {
                worst = std::max(worst, std::abs(g[i] - w[i]));
                ink += w[i] < 50;
            }
        }
        EXPECT_GT(ink, 50) << "the text is there";
        EXPECT_EQ(worst, 0);
    }
    // With the background and a margin of 10: the control's colour all over, the text inside.
    e.SetColor(clYellow);
    TBitmap framed;
    framed.SetPixelFormat(TPixelFormat::pf24bit);
    framed.SetSize(120, 50);
    e.PaintTo(framed, 10, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, true, 1, 1);
    TRSBitmap want;
    want.Allocate(120, 50, TRSPixelFormat::rs24RGB);
    e.PaintTo(want, 10, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, true, false, 1, 1);
    TRSBitmap got;
    got.CopyFromTBitmap(&framed);
    EXPECT_EQ(Snapshot(got), Snapshot(want));
}

// A repaint of unchanged text with the same values is a copy of the last rendering; any
// change of the text, the rectangle or the colour paints anew, and
// drawing over the bitmap's own pixels is never copied.
TEST(RichEditRender, RepaintsOfUnchangedTextAreCopies) {
    TRSRichEdit e;
    e.SetRTFText(R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}{\colortbl;\red200\green0\blue0;}\f0\fs32\cf1 Kept})");
    TRSBitmap a;
    a.Allocate(120, 50, TRSPixelFormat::rs24RGB);
    auto paint = [&](bool Background, bool Alpha, TRect R = TRect{0, 0, 0, 0}) {
        e.PaintTo(a, R, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, Background, Alpha, 1, 1);
        return Snapshot(a);
    };
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background);
        const std::vector<uint8_t> first = paint(background, true);
        a.Fill(TRGBA{10, 200, 30, 255}); // the earlier pixels do not show
        EXPECT_EQ(paint(background, true), first);
        EXPECT_EQ(a.HasAlphaChannel(), !background);
        EXPECT_NE(paint(background, true, TRect{5, 0, 120, 50}), first);
        EXPECT_EQ(paint(background, true), first);
    }
    const std::vector<uint8_t> kept = paint(false, true);
    e.SetColor(clYellow);
    EXPECT_EQ(paint(false, true), kept); // the background colour shows only with a background
    const std::vector<uint8_t> yellow = paint(true, true);
    e.SetColor(clAqua);
    EXPECT_NE(paint(true, true), yellow);
    // Text and default format.
    e.SetSelection(0, 0, false);
    e.SetSelText("K");
    EXPECT_NE(paint(false, true), kept);
    // Over the bitmap's own pixels: what lay there shows around the text.
    a.Fill(TRGBA{255, 0, 0, 255});
    const std::vector<uint8_t> overRed = paint(false, false);
    a.Fill(TRGBA{0, 0, 255, 255});
    EXPECT_NE(paint(false, false), overRed);
}

struct TFindFixture : ::testing::Test {
    TRSRichEdit e;
    int notFound = 0;
    int beeps = 0;
    std::string lastNotFound;
    void SetUp() override {
        e.SetText("a cat, a Cat and a scatter of cats");
        e.OnTextNotFound = [this](TObject*, const std::string& S) {
            ++notFound;
            lastNotFound = S;
        };
        SetMessageBeepHook([this](uint32_t) { ++beeps; });
    }
    void TearDown() override { SetMessageBeepHook(nullptr); }
};

TEST_F(TFindFixture, DownUpWholeWordAndCase) {
    struct TCase {
        const char* Name;
        TFindOptions Options;
        int32_t From;
        std::vector<int32_t> Found; // successive selections
    };
    using enum TFindOption;
    const std::vector<TCase> cases = {
        {"down", {frDown}, 0, {2, 9, 20, 30}},
        {"down, match case", {frDown, frMatchCase}, 0, {2, 20, 30}},
        {"down, whole word", {frDown, frWholeWord}, 0, {2, 9}},
        {"up from the end", {}, 34, {30, 20, 9, 2}},
        {"up, whole word, case", {frWholeWord, frMatchCase}, 34, {2}},
    };
    for (const auto& c : cases) {
        TRSFindDialog& d = e.FindDialog("cat");
        d.Options = c.Options;
        e.SetSelection(c.From, c.From, false);
        for (const int32_t want : c.Found) {
            d.Find();
            EXPECT_EQ(e.SelStart(), want) << c.Name;
            EXPECT_EQ(e.SelLength(), 3) << c.Name;
        }
        const int before = notFound;
        beeps = 0;
        d.Find();
        EXPECT_EQ(notFound, before + 1) << c.Name;
        EXPECT_EQ(beeps, 1) << c.Name;
        // FindNext repeats the last search and beeps when nothing is left.
        beeps = 0;
        EXPECT_FALSE(e.FindNext()) << c.Name;
        EXPECT_EQ(beeps, 1) << c.Name;
    }
}

TEST_F(TFindFixture, ReplaceAllEndsAndReplacesEachOnce) {
    e.SetText("a banana and a pear");
    int selectionChanges = 0;
    e.OnSelectionChange = [&](TObject*) { ++selectionChanges; };
    TRSReplaceDialog& r = e.ReplaceDialog("a", "aa");
    r.Options = {}; // upwards: a replacement holding the search text is not found again
    e.SetSelection(e.TextLength(), e.TextLength(), false);
    selectionChanges = 0;
    r.ReplaceAll();
    EXPECT_EQ(e.Text(), "aa baanaanaa aand aa peaar");
    EXPECT_EQ(selectionChanges, 1);
    EXPECT_EQ(notFound, 0);

    // No match: OnTextNotFound once, and the selection handler is back.
    r.FindText = "zebra";
    r.ReplaceAll();
    EXPECT_EQ(notFound, 1);
    EXPECT_EQ(lastNotFound, "zebra");
    selectionChanges = 0;
    e.SetSelection(0, 2, false);
    EXPECT_EQ(selectionChanges, 1);

    // Replace: the selected match, then the next one is selected.
    r.FindText = "pe";
    r.ReplaceText = "be";
    r.Options = {TFindOption::frDown};
    e.SetSelection(0, 0, false);
    r.Find();
    r.Replace();
    EXPECT_EQ(e.Text(), "aa baanaanaa aand aa beaar");
}

TEST_F(TFindFixture, NothingToFindBeeps) {
    EXPECT_FALSE(e.CanFindNext());
    EXPECT_FALSE(e.FindNext());
    EXPECT_EQ(beeps, 1);
}

// The find window, shown through the dialog service: its controls set the search, its
// buttons search while it stays open, and what it showed last stays with the dialog.
TEST_F(TFindFixture, TheFindWindowSearchesWhileItIsOpen) {
    using enum TFindOption;
    TScopedDialogs dlg;
    int closed = 0;
    e.OnCloseFindDialog = [&](TObject*, TRSFindDialog*) { ++closed; };
    e.SetBounds(0, 0, 400, 120);
    e.SetSelection(0, 0, false);
    std::vector<int32_t> found;
    int32_t movedTo = -1;
    dlg->AnswerForm([&](TCustomForm& F) {
        auto* f = dynamic_cast<TRSFindForm*>(&F);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Caption(), "Find");
        EXPECT_EQ(f->FindEdit->Text(), "cat");
        EXPECT_EQ(f->DirectionGroup->ItemIndex(), 1); // down
        EXPECT_FALSE(f->WholeWordBox->Checked());
        EXPECT_EQ(f->ReplaceEdit, nullptr);
        EXPECT_EQ(f->ReplaceAllBtn, nullptr);
        EXPECT_TRUE(f->Dialog().Visible);
        // The window covers the first match (both at the screen's top left): it moves off it.
        f->SetBounds(0, 0, f->Width(), f->Height());
        f->WholeWordBox->SetChecked(true);
        f->FindNextBtn->Click();
        found.push_back(e.SelStart());
        movedTo = f->Top();
        f->FindNextBtn->Click();
        found.push_back(e.SelStart());
        f->FindNextBtn->Click(); // nothing left below
        found.push_back(e.SelStart());
        f->MatchCaseBox->SetChecked(true);
        f->DirectionGroup->Click(0); // up
        f->FindNextBtn->Click();
        found.push_back(e.SelStart());
        // Nothing to find: the searching button is off.
        f->FindEdit->SetText("");
        EXPECT_FALSE(f->FindNextBtn->Enabled());
        f->FindEdit->SetText("cats");
        EXPECT_TRUE(f->FindNextBtn->Enabled());
        f->CancelBtn->Click();
    });
    TRSFindDialog& d = e.FindDialog("cat");
    EXPECT_EQ(found, (std::vector<int32_t>{2, 9, 9, 2}));
    EXPECT_GE(movedTo, 40);
    EXPECT_EQ(notFound, 1);
    EXPECT_EQ(lastNotFound, "cat");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(d.Visible);
    EXPECT_EQ(d.Form(), nullptr);
    EXPECT_EQ(d.Bounds.Top, movedTo);
    // The window's last state is the dialog's: F3 goes on up, whole word, matching case.
    EXPECT_EQ(d.FindText, "cats");
    EXPECT_TRUE(d.Options.Contains(frWholeWord));
    EXPECT_TRUE(d.Options.Contains(frMatchCase));
    EXPECT_FALSE(d.Options.Contains(frDown));
    e.SetSelection(e.TextLength(), e.TextLength(), false);
    EXPECT_TRUE(e.FindNext());
    EXPECT_EQ(e.SelStart(), 30);
    // The next showing presets the window with the dialog's state.
    dlg->AnswerForm([&](TCustomForm& F) {
        auto& f = dynamic_cast<TRSFindForm&>(F);
        EXPECT_EQ(f.FindEdit->Text(), "cats");
        EXPECT_EQ(f.DirectionGroup->ItemIndex(), 0);
        EXPECT_TRUE(f.MatchCaseBox->Checked());
        EXPECT_EQ(f.Top(), movedTo);
    });
    e.FindDialog("");
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(dlg->Pending(), 0u);
}

TEST_F(TFindFixture, TheReplaceWindowReplacesWhileItIsOpen) {
    TScopedDialogs dlg;
    e.SetBounds(0, 0, 400, 120);
    e.SetText("a banana and a pear");
    e.SetSelection(0, 0, false);
    int32_t movedTo = -1;
    dlg->AnswerForm([&](TCustomForm& F) {
        auto* f = dynamic_cast<TRSFindForm*>(&F);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Caption(), "Replace");
        EXPECT_EQ(f->FindEdit->Text(), "an");
        EXPECT_EQ(f->ReplaceEdit->Text(), "AN");
        EXPECT_EQ(f->DirectionGroup, nullptr);
        f->FindNextBtn->Click();
        EXPECT_EQ(e.SelStart(), 3);
        // Replace: the selected match, then the next one is selected.
        f->ReplaceBtn->Click();
        EXPECT_EQ(e.Text(), "a bANana and a pear");
        EXPECT_EQ(e.SelStart(), 5);
        EXPECT_EQ(e.SelLength(), 2);
        // Replace All with the window's settings: whole words only.
        f->FindEdit->SetText("a");
        f->ReplaceEdit->SetText("aa");
        f->WholeWordBox->SetChecked(true);
        // The window covers the text (both at the screen's top left): Replace All moves it
        // off the last match.
        f->SetBounds(0, 0, f->Width(), f->Height());
        f->ReplaceAllBtn->Click();
        EXPECT_EQ(e.Text(), "aa bANana and aa pear");
        movedTo = f->Top();
        // Nothing left to replace: reported once.
        f->FindEdit->SetText("zebra");
        f->ReplaceAllBtn->Click();
        f->CancelBtn->Click();
    });
    TRSReplaceDialog& r = e.ReplaceDialog("an", "AN");
    EXPECT_GE(movedTo, 40);
    EXPECT_EQ(notFound, 1);
    EXPECT_EQ(lastNotFound, "zebra");
    EXPECT_EQ(r.ReplaceText, "aa");
    EXPECT_FALSE(r.Visible);
}

// The editor's zoom scales what the box shows (glyphs, indents, line heights) and leaves
// the document as it is.
// Lines as the box wraps them, points to positions and back, and what the selection holds.
TEST(RichEditLines, LinesPointsAndSelectionTypes) {
    TRSRichEdit e;
    e.SetBounds(0, 0, 600, 300);
    e.SetRTFText(R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs20 first line\par second paragraph\par})");
    e.Show();
    ProcessGuiEvents(20);
    // "first line" 0..9, its end at 10, "second paragraph" from 11.
    struct Case {
        int32_t Char, Line, LineLength;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 10}, {9, 0, 10}, {11, 1, 16}, {20, 1, 16}}) {
        EXPECT_EQ(e.LineFromChar(c.Char), c.Line) << c.Char;
        EXPECT_EQ(e.GetLineLength(c.Char), c.LineLength) << c.Char;
    }
    EXPECT_EQ(e.GetLineIndex(0), 0);
    EXPECT_EQ(e.GetLineIndex(1), 11);
    EXPECT_EQ(e.GetLineIndex(3), -1); // past the empty last paragraph
    e.SetSelection(13, 13, false);
    EXPECT_EQ(e.GetLineIndex(-1), 11); // the caret's line
    EXPECT_EQ(e.LineFromChar(-1), 1);
    // A point just inside a character finds it.
    for (const int32_t i : {0, 3, 12, 20}) {
        const TPoint p = e.GetCharPos(i);
        EXPECT_EQ(e.CharFromPos(p.X + 1, p.Y + 2), i) << i;
    }

    // Narrowed, the first paragraph wraps: its second line starts where the box breaks it.
    e.SetRTFText(
        R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs20 one two three four five six seven eight\par})");
    e.SetBounds(0, 0, 90, 300);
    ProcessGuiEvents(20);
    const int32_t second = e.GetLineIndex(1);
    ASSERT_GT(second, 0);
    EXPECT_EQ(e.LineFromChar(second), 1);
    EXPECT_EQ(e.LineFromChar(second - 1), 0);
    EXPECT_EQ(e.GetLineLength(0), second);
    EXPECT_GT(e.GetCharPos(second).Y, e.GetCharPos(0).Y);

    // What the selection holds.
    using T = TRSSelectionType;
    e.SetSelection(0, 0, false);
    EXPECT_EQ(e.SelectionTypes(), TRSSelectionTypes{});
    EXPECT_EQ(e.GetSelection(), (TRSCharRange{0, 0}));
    e.SetSelection(0, 1, false);
    EXPECT_EQ(e.SelectionTypes(), TRSSelectionTypes{T::slText});
    e.SetSelection(2, 6, false);
    EXPECT_EQ(e.SelectionTypes(), (TRSSelectionTypes{T::slText, T::slMultiChar}));
    EXPECT_EQ(e.GetSelection(), (TRSCharRange{2, 6}));
    TRSBitmap pic;
    pic.Allocate(8, 8, TRSPixelFormat::rs24RGB);
    e.SetSelection(0, 0, false);
    e.SetAllowObjects(true);
    ASSERT_TRUE(e.InsertImage(pic, false));
    ASSERT_TRUE(e.InsertImage(pic, false));
    e.SetSelection(0, 1, false);
    EXPECT_EQ(e.SelectionTypes(), TRSSelectionTypes{T::slObject});
    e.SetSelection(0, 2, false);
    EXPECT_EQ(e.SelectionTypes(), (TRSSelectionTypes{T::slObject, T::slMultiObject}));
    e.SetSelection(0, 4, false);
    EXPECT_EQ(e.SelectionTypes(),
              (TRSSelectionTypes{T::slText, T::slMultiChar, T::slObject, T::slMultiObject}));
}

// Undo and redo name the user's action they take back: typing, deleting, cutting, pasting;
// a program's own edit is unknown. The names follow Qt's own undo keys too.
TEST(RichEditUndo, NamesTheActionThatUndoAndRedoTakeBack) {
    TRSRichEdit e;
    e.SetBounds(0, 0, 400, 200);
    e.Show();
    e.SetFocus();
    ProcessGuiEvents(20);
    using N = TRSUndoName;
    EXPECT_EQ(e.UndoName(), N::unUnknown);
    EXPECT_EQ(e.RedoName(), N::unUnknown);
    test::QtType(e, "hello world");
    ProcessGuiEvents(5);
    EXPECT_EQ(e.UndoName(), N::unTyping);
    test::QtKeyChord(e, vkBack, false);
    ProcessGuiEvents(5);
    EXPECT_EQ(e.UndoName(), N::unDelete);
    e.SetSelection(0, 5, false);
    test::QtKeyChord(e, 'X', true);
    ProcessGuiEvents(5);
    EXPECT_EQ(e.Text(), " worl");
    EXPECT_EQ(e.UndoName(), N::unCut);
    e.SetSelection(5, 5, false);
    test::QtKeyChord(e, 'V', true);
    ProcessGuiEvents(5);
    EXPECT_EQ(e.Text(), " worlhello");
    EXPECT_EQ(e.UndoName(), N::unPaste);
    // Undone: the paste waits to be redone and the cut is next to undo.
    e.Undo();
    EXPECT_EQ(e.UndoName(), N::unCut);
    EXPECT_EQ(e.RedoName(), N::unPaste);
    test::QtKeyChord(e, 'Z', true); // Qt's own undo key
    ProcessGuiEvents(5);
    EXPECT_EQ(e.UndoName(), N::unDelete);
    EXPECT_EQ(e.RedoName(), N::unCut);
    e.Redo();
    EXPECT_EQ(e.UndoName(), N::unCut);
    EXPECT_EQ(e.RedoName(), N::unPaste);
    // A program's edit is a step of its own, unknown, and drops what could be redone.
    e.SetSelText("!");
    EXPECT_EQ(e.UndoName(), N::unUnknown);
    EXPECT_EQ(e.RedoName(), N::unUnknown);
    e.Undo();
    EXPECT_EQ(e.UndoName(), N::unCut);
    // Text another program drops in.
    test::QtDropData(e, e.GetCharPos(0), "text/plain", "dropped", 1, false);
    ProcessGuiEvents(5);
    EXPECT_NE(e.Text().find("dropped"), std::string::npos) << e.Text();
    EXPECT_EQ(e.UndoName(), N::unDragDrop);
    e.ClearUndo();
    EXPECT_EQ(e.UndoName(), N::unUnknown);
    EXPECT_EQ(e.RedoName(), N::unUnknown);
}

// Links: moving over one tells its text; a left or right button that goes up on the link it
// went down on clicks it; a release elsewhere, or of the other button, does not.
TEST(RichEditLinks, ClicksAndHovers) {
    TRSRichEdit e;
    e.SetBounds(0, 0, 600, 200);
    e.SetRTFText(R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs24 Go to )"
                 R"({\field{\*\fldinst HYPERLINK "https://example.org/"}{\fldrslt the site}} now\par})");
    e.Show();
    ProcessGuiEvents(20);
    std::vector<std::string> hovers, clicks;
    e.OnURLHover = [&](TObject*, const std::string& Text) { hovers.push_back(Text); };
    e.OnURLClick = [&](TObject*, const std::string& Text, TMouseButton B) {
        clicks.push_back(Text + (B == TMouseButton::mbRight ? " right" : " left"));
    };
    // Points just inside a character of the link ("the site" from 6) and of the plain text.
    const auto inside = [&e](int32_t I) { return TPoint{e.GetCharPos(I).X + 2, e.GetCharPos(I).Y + 4}; };
    const TPoint link = inside(8), plain = inside(1);
    using M = TRichMouse;
    using B = TMouseButton;
    e.SendMouse(M::rmMove, B::mbLeft, plain);
    EXPECT_TRUE(hovers.empty());
    e.SendMouse(M::rmMove, B::mbLeft, link);
    EXPECT_EQ(hovers, std::vector<std::string>{"the site"});
    struct Case {
        B Down;
        TPoint DownAt;
        B Up;
        TPoint UpAt;
        const char* Click; // nullptr: none
    };
    const std::vector<Case> cases{
        {B::mbLeft, link, B::mbLeft, link, "the site left"},
        {B::mbRight, link, B::mbRight, link, "the site right"},
        {B::mbLeft, link, B::mbLeft, plain, nullptr},
        {B::mbLeft, plain, B::mbLeft, link, nullptr},
        {B::mbLeft, link, B::mbRight, link, nullptr},
        {B::mbMiddle, link, B::mbMiddle, link, nullptr},
    };
    for (const Case& c : cases) {
        clicks.clear();
        e.SendMouse(M::rmDown, c.Down, c.DownAt);
        e.SendMouse(M::rmUp, c.Up, c.UpAt);
        if (c.Up != c.Down)
            e.SendMouse(M::rmUp, c.Down, c.DownAt); // the press's own button goes up too
        EXPECT_EQ(clicks, c.Click ? std::vector<std::string>{c.Click} : std::vector<std::string>{})
            << static_cast<int>(c.Down) << " " << c.DownAt.X << " " << static_cast<int>(c.Up) << " "
            << c.UpAt.X;
    }
}

// The font and colour dialogs show the selection's font and colour, and on OK the selection
// takes what was chosen; Cancel changes nothing. Ctrl+D (the font shortcut) asks for the font.
// The open and save dialogs without a caption of their own take the message words "Open
// File" and "Save As", so a customised or translated word shows; a caption given stands.
TEST(RichEditPrompts, OpenAndSaveCaptionsAreMessageWords) {
    using W = TMsgLanguageWords;
    test::ScopedEnv locale("LC_ALL", "en_US.UTF-8");
    ReleaseMsgWords();
    SetLanguageWord(TMsgLanguage::msEnglish, W::RSMsg_OpenFile, "Pick a document");
    SetLanguageWord(TMsgLanguage::msEnglish, W::RSMsg_SaveAs, "Keep the document as");
    TScopedDialogs dlg;
    TRSRichEdit e;
    EXPECT_FALSE(e.PromptToOpen("", false));
    EXPECT_FALSE(e.PromptToSave("", false));
    EXPECT_FALSE(e.PromptToOpen("Mine", false));
    ReleaseMsgWords();
    ASSERT_EQ(dlg->Requests().size(), 3u);
    EXPECT_EQ(dlg->Requests()[0].Kind, TDialogKind::dkOpen);
    EXPECT_EQ(dlg->Requests()[0].Title, "Pick a document");
    EXPECT_EQ(dlg->Requests()[1].Kind, TDialogKind::dkSave);
    EXPECT_EQ(dlg->Requests()[1].Title, "Keep the document as");
    EXPECT_EQ(dlg->Requests()[2].Title, "Mine");
}

TEST(RichEditPrompts, FontAndColourDialogsOnTheSelection) {
    TRSRichEdit e;
    e.SetRTFText(
        R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}{\colortbl;\red200\green0\blue0;}\f0\fs24\cf1 some words})");
    e.SetSelection(0, 4, false);
    TScopedDialogs dlg;
    dlg->AcceptColor(static_cast<TColor>(0x00A000));
    EXPECT_TRUE(e.PromptForColor(10, 10));
    ASSERT_EQ(dlg->Requests().size(), 1u);
    EXPECT_EQ(dlg->Requests()[0].Kind, TDialogKind::dkColor);
    EXPECT_EQ(dlg->Requests()[0].Color, static_cast<TColor>(0x0000C8)); // red 200 shown first
    EXPECT_EQ(e.SelAttributes().Color(), static_cast<TColor>(0x00A000));
    // Placed where it was asked to show (on the screen), before the user sees it.
    EXPECT_EQ(dlg->WindowBounds()[0].Left, 10);
    EXPECT_EQ(dlg->WindowBounds()[0].Top, 10);
    dlg->Cancel();
    EXPECT_FALSE(e.PromptForColor(0, 0));
    EXPECT_EQ(e.SelAttributes().Color(), static_cast<TColor>(0x00A000));

    TFontData f;
    f.Name = "DejaVu Serif";
    f.SetSize(18);
    f.Style = TFontStyles{TFontStyle::fsBold};
    f.Color = static_cast<TColor>(0xFF0000);
    dlg->AcceptFont(f);
    EXPECT_TRUE(e.PromptForFont(30, 40));
    EXPECT_EQ(dlg->WindowBounds().back().Left, 30);
    EXPECT_EQ(dlg->WindowBounds().back().Top, 40);
    EXPECT_EQ(dlg->Requests().back().Kind, TDialogKind::dkFont);
    EXPECT_EQ(dlg->Requests().back().Font.Name, "DejaVu Sans");
    EXPECT_EQ(dlg->Requests().back().Font.Size(), 12);
    EXPECT_EQ(e.SelAttributes().Name(), "DejaVu Serif");
    EXPECT_EQ(e.SelAttributes().Size(), 18);
    EXPECT_TRUE(e.SelAttributes().Bold());
    EXPECT_EQ(e.SelAttributes().Color(), static_cast<TColor>(0xFF0000));
    // The rest of the text keeps its font.
    e.SetSelection(6, 9, false);
    EXPECT_EQ(e.SelAttributes().Name(), "DejaVu Sans");
    EXPECT_EQ(e.SelAttributes().Size(), 12);

    dlg->Cancel();
    const size_t asked = dlg->Requests().size();
    e.SendKey('D', TShiftState{TShiftStateItem::ssCtrl});
    ASSERT_EQ(dlg->Requests().size(), asked + 1);
    EXPECT_EQ(dlg->Requests().back().Kind, TDialogKind::dkFont);
    EXPECT_EQ(e.SelAttributes().Name(), "DejaVu Sans");
}

// The text growing or shrinking in height asks for the client area it needs: the box's width
// and the text's height, once per change of that height.
TEST(RichEditResize, TheTextAsksForItsHeight) {
    TRSRichEdit e;
    e.SetBounds(0, 0, 200, 100);
    e.Show();
    std::vector<TRect> asked;
    e.OnResizeRequest = [&](TObject*, const TRect& R) { asked.push_back(R); };
    e.SetRTFText(R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs20 one\par})");
    ProcessGuiEvents(20);
    ASSERT_FALSE(asked.empty());
    const TRect one = asked.back();
    EXPECT_EQ(one.Left, 0);
    EXPECT_EQ(one.Top, 0);
    EXPECT_GT(one.Right, 150);
    EXPECT_GT(one.Bottom, 5);
    EXPECT_LT(one.Bottom, 40);
    const size_t n = asked.size();
    e.SetSelection(e.TextLength(), e.TextLength(), false);
    e.SendText("x"); // the same height: nothing asked
    ProcessGuiEvents(20);
    EXPECT_EQ(asked.size(), n);
    e.SetRTFText(R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs20 one\par two\par three\par four\par})");
    ProcessGuiEvents(20);
    ASSERT_GT(asked.size(), n);
    EXPECT_GE(asked.back().Bottom, one.Bottom * 3);
    EXPECT_EQ(asked.back().Right, one.Right);
}

TEST(RichEditZoom, TheBoxShowsTheDocumentScaled) {
    TRSRichEdit e;
    e.SetBounds(0, 0, 1600, 400);
    e.SetRTFText(
        R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\pard\li300{\f0\fs40 Wide words}{\f0\fs20  and small}\par)"
        R"(\pard{\f0\fs20 second}\par})");
    e.Show();
    ProcessGuiEvents(20);
    const std::string rtf = e.RTFText();
    const int32_t second = static_cast<int32_t>(std::string("Wide words and small").size()) + 1;
    struct TShown {
        int32_t Indent, Advance, SmallAdvance, LineStep;
    };
    auto shown = [&] {
        const TPoint a = e.GetCharPos(0), b = e.GetCharPos(8), c = e.GetCharPos(11), d = e.GetCharPos(15),
                     s = e.GetCharPos(second);
        return TShown{a.X - s.X, b.X - a.X, d.X - c.X, s.Y - a.Y};
    };
    const TShown at100 = shown();
    EXPECT_EQ(at100.Indent, 20); // 300 twips at 96 pixels per inch
    EXPECT_GT(at100.Advance, 0);
    EXPECT_GT(at100.LineStep, 0);
    for (const int32_t zoom : {250, 50}) {
        e.SetZoom(zoom);
        EXPECT_EQ(e.Zoom(), zoom);
        const TShown z = shown();
        const double k = zoom / 100.0;
        EXPECT_NEAR(z.Indent, at100.Indent * k, 1.5) << zoom;
        EXPECT_NEAR(z.Advance, at100.Advance * k, 0.04 * at100.Advance * k + 2) << zoom;
        EXPECT_NEAR(z.SmallAdvance, at100.SmallAdvance * k, 0.04 * at100.SmallAdvance * k + 2) << zoom;
        EXPECT_NEAR(z.LineStep, at100.LineStep * k, 0.04 * at100.LineStep * k + 2) << zoom;
        EXPECT_EQ(e.RTFText(), rtf) << zoom;
    }
    // 0 switches zoom off.
    e.SetZoom(0);
    EXPECT_EQ(e.Zoom(), 100);
    const TShown back = shown();
    EXPECT_EQ(back.Advance, at100.Advance);
    EXPECT_EQ(back.LineStep, at100.LineStep);
}

// ---- formatted text layers ----

const char* kLayerRtf =
    R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}{\f1 DejaVu Serif;}}{\colortbl;\red200\green0\blue0;\red0\green0\blue160;})"
    R"(\pard\qc{\f1\fs28\b\cf1 Rich}{\f0\fs28  text}\par\pard{\f0\fs20\i\cf2 second line}})";

// The layer drawn with alpha at a size, laid over a light grey cell with its opacity.
void DrawCell(TRSTextLayer& L, int32_t W, int32_t H, TRSBitmap& Sheet, int32_t X0, int32_t Y0) {
    TRSBitmap d;
    L.CopyToBitmap(d, W, H, true, false);
    ASSERT_TRUE(d.HasAlphaChannel());
    TRSBitmap* a = d.AlphaChannel();
    for (int32_t y = 0; y < d.Height() && Y0 + y < Sheet.Height(); ++y) {
        const auto* s = static_cast<const uint8_t*>(d.GetScanLine(y));
        const auto* al = static_cast<const uint8_t*>(a->GetScanLine(y));
        auto* o = static_cast<uint8_t*>(Sheet.GetScanLine(Y0 + y));
        for (int32_t x = 0; x < d.Width() && X0 + x < Sheet.Width(); ++x) {
            const double k = al[x] / 255.0 * L.Opacity();
            for (int c = 0; c < 3; ++c)
                o[3 * (X0 + x) + c] =
                    static_cast<uint8_t>(s[3 * x + c] * k + o[3 * (X0 + x) + c] * (1 - k) + 0.5);
        }
    }
}

void WriteBitmapPPM(TRSBitmap& B, const std::string& File) {
    std::ofstream f(File, std::ios::binary);
    f << "P6\n" << B.Width() << " " << B.Height() << "\n255\n";
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x) {
            const char px[3] = {static_cast<char>(r[3 * x + 2]), static_cast<char>(r[3 * x + 1]),
                                static_cast<char>(r[3 * x])};
            f.write(px, 3);
        }
    }
}

class FormattedTextLayer : public ::testing::Test {
  protected:
    void SetUp() override { RegisterRichTextEngine(); }
    void TearDown() override { SetRichTextEngineMaker(nullptr); }
    static std::unique_ptr<TRSTextLayer> Layer() {
        auto l = std::make_unique<TRSTextLayer>(nullptr);
        l->SetWidth(160);
        l->SetHeight(70);
        l->SetEnableFormatting(true);
        l->SetRichText(kLayerRtf);
        return l;
    }
};

TEST_F(FormattedTextLayer, DrawsItsFormattingAtZoomsTurnsAndInItsBox) {
    auto plain = Layer();
    EXPECT_EQ(plain->Text(), "Rich text\r\nsecond line");
    auto turned = Layer();
    turned->SetWidth(70); // an upright box: the turned text runs along its height
    turned->SetHeight(160);
    turned->SetRotate(90);
    auto boxed = Layer();
    boxed->SetBorderColor(RGB(0, 120, 0));
    boxed->SetBorderWidth(2);
    boxed->SetFillColor(RGB(255, 255, 200));
    boxed->SetFillColor2(RGB(180, 220, 255));
    boxed->SetFillGradient(TRSGDIPlusGradient::gpgVertical);
    boxed->SetOpacity(0.6);
    TRSBitmap sheet;
    sheet.Allocate(760, 190, TRSPixelFormat::rs24RGB);
    sheet.Fill(TRGBA{230, 230, 230, 255});
    DrawCell(*plain, 160, 70, sheet, 5, 5);
    DrawCell(*plain, 400, 175, sheet, 170, 5);
    DrawCell(*turned, 70, 160, sheet, 585, 5);
    DrawCell(*boxed, 160, 70, sheet, 5, 90);
    // The layer's RichText stays as it was given.
    EXPECT_EQ(plain->RichText(), kLayerRtf);
    test::TempDir dir;
    const std::string ppm = dir.File("sheet.ppm");
    WriteBitmapPPM(sheet, ppm);
    test::ExpectFileMatchesGolden(ppm, "viewtools/rich_text_layers.png", 24, 0.01);
}

TEST_F(FormattedTextLayer, ZoomedDrawingIsTheSameLayoutScaled) {
    // At 250 % the text sits where the 100 % drawing has it, two and a half times as far.
    auto l = Layer();
    TRSBitmap a, b;
    l->CopyToBitmap(a, 160, 70, true, false);
    l->CopyToBitmap(b, 400, 175, true, false);
    auto inkBox = [](TRSBitmap& B) {
        TRect r{B.Width(), B.Height(), -1, -1};
        for (int32_t y = 0; y < B.Height(); ++y) {
            const auto* al = static_cast<const uint8_t*>(B.AlphaChannel()->GetScanLine(y));
            for (int32_t x = 0; x < B.Width(); ++x)
                if (al[x] > 128) {
                    r.Left = std::min(r.Left, x);
                    r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x);
                    r.Bottom = std::max(r.Bottom, y);
                }
        }
        return r;
    };
    const TRect ra = inkBox(a), rb = inkBox(b);
    ASSERT_GE(ra.Right, 0);
    EXPECT_NEAR(rb.Left, ra.Left * 2.5, 4);
    EXPECT_NEAR(rb.Right, ra.Right * 2.5, 6);
    EXPECT_NEAR(rb.Bottom, ra.Bottom * 2.5, 6);
}

// Lines longer than the box break inside it (the layer's engine edits unwrapped, which
// must not leak into its drawing).
TEST_F(FormattedTextLayer, LongLinesBreakInsideTheBox) {
    auto l = Layer();
    l->SetAlignment(TRSAlignment::rsjLeft);
    l->SetRichText(
        R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs24 one two three four five six seven eight nine ten})");
    TRSBitmap d;
    l->CopyToBitmap(d, 160, 70, true, false);
    ASSERT_TRUE(d.HasAlphaChannel());
    int32_t right = -1, bottom = -1;
    for (int32_t y = 0; y < d.Height(); ++y) {
        const auto* al = static_cast<const uint8_t*>(d.AlphaChannel()->GetScanLine(y));
        for (int32_t x = 0; x < d.Width(); ++x)
            if (al[x] > 128) {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    }
    EXPECT_GT(right, 100);
    EXPECT_LT(right, 158); // inside the box, left of its last columns
    EXPECT_GT(bottom, 35); // more than one line of 12 points
}

TEST_F(FormattedTextLayer, AutoSizeFollowsTheText) {
    auto l = Layer();
    l->SetAutoSize(true);
    const int32_t w = l->Width(), h = l->Height();
    EXPECT_GT(w, 40);
    EXPECT_GT(h, 20);
    l->SetRichText(
        R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs28 a much longer first line of text\par two\par three})");
    EXPECT_GT(l->Width(), w);
    EXPECT_GT(l->Height(), h);
}

TEST_F(FormattedTextLayer, LoadsRtfFilesThroughTheEditor) {
    test::TempDir dir;
    const std::string file = dir.File("in.rtf");
    WriteFile(file, R"({\rtf1 {\b Bold} plain})");
    auto l = Layer();
    l->LoadTextFromFile(file);
    EXPECT_TRUE(l->EnableFormatting());
    EXPECT_EQ(l->Text(), "Bold plain");
    EXPECT_EQ(ParseRTF(l->RichText()).Paragraphs.at(0).Runs.at(0).Bold, true);
    WriteFile(dir.File("w.docx"), "PK");
    EXPECT_THROW(l->LoadTextFromFile(dir.File("w.docx")), ERSException);
}

// A formatted text layer as the first version that stored formatting wrote it: the record
// built byte by byte (common part, then text, RTF, formatting on, border shape, font, the
// text options of that version). It draws what was stored, keeps the RTF byte for byte, and
// written again (in today's form) it reads back to the same bytes.
TEST_F(FormattedTextLayer, AnOldRecordDrawsWhatWasStored) {
    constexpr int32_t kVersion = 8006;
    const std::string rtf =
        R"({\rtf1\ansi{\fonttbl{\f0 DejaVu Sans;}{\f1 DejaVu Serif;}}{\colortbl;\red200\green0\blue0;)"
        R"(\red0\green0\blue160;}\pard\qc{\f1\fs32\b\cf1 Stored}{\f0\fs32  in 8006}\par)"
        R"(\pard\li240{\f0\fs22\i\cf2 italic, }{\f0\fs22\ul underlined}{\f0\fs22  and }{\f0\fs22\strike struck}\par})";
    test::TCommonValues c;
    c.Width = 240;
    c.Height = 80;
    c.Rotate = 0;
    c.Opacity = 1;
    c.Transparency = 255;
    c.BorderWidth = 1;
    c.BorderColor = 0x00806040;
    c.FillColor = 0x00E0FFFF;  // stored as BGR: light yellow
    c.FillColor2 = 0x00FFF0E0; // light blue
    c.FillGradient = 0;        // solid
    test::TRecordBytes tail;
    tail.Wide("Stored in 8006\r\nitalic, underlined and struck")
        .Wide(rtf)
        .U8(1);                                            // Text, RichText, formatting
    tail.U8(static_cast<uint8_t>(TRSShape::rssRectangle)); // border shape
    tail.I32(4).Raw({'A', 0, 'r', 0, 'i', 0, 'a', 0}).U8(0).I32(0).I32(-13).U8(0); // font
    tail.U8(0).U8(0).U8(0).U8(0);         // auto size, read only, alignment, layout
    tail.U8(1).F64(0.02).F64(0.02).U8(0); // word wrap, margins, overflow
    tail.U8(0).U8(0);                     // the old ruler
    tail.F64(0);                          // border rotation
    test::Bytes body = test::CommonPart(kVersion, c);
    test::Append(body, tail.B);
    const test::Bytes record = test::Framed(kVersion, static_cast<int32_t>(TRSLayerKind::rslkText), body);

    auto load = [](test::TFakeLayerOwner& V, const test::Bytes& Rec) {
        V.AddImage(400, 300);
        auto* l = dynamic_cast<TRSTextLayer*>(test::AddLayerOfKind(V, TRSLayerKind::rslkText));
        EXPECT_NE(l, nullptr);
        TBytesStream st(Rec);
        l->LoadFromStream(st);
        EXPECT_EQ(st.Position(), static_cast<int64_t>(Rec.size()));
        return l;
    };
    auto save = [](TRSLayer& L) {
        TMemoryStream st;
        L.SaveToStream(st, false, -2);
        const auto* b = static_cast<const uint8_t*>(st.Memory());
        return test::Bytes(b, b + st.Size());
    };
    test::TFakeLayerOwner v1;
    TRSTextLayer* old = load(v1, record);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->EnableFormatting());
    EXPECT_EQ(old->RichText(), rtf);
    EXPECT_EQ(old->Width(), 240);

    TRSBitmap sheet;
    sheet.Allocate(250, 90, TRSPixelFormat::rs24RGB);
    sheet.Fill(TRGBA{230, 230, 230, 255});
    DrawCell(*old, 240, 80, sheet, 5, 5);
    test::TempDir dir;
    const std::string ppm = dir.File("old.ppm");
    WriteBitmapPPM(sheet, ppm);
    test::ExpectFileMatchesGolden(ppm, "viewtools/rich_text_layer_8006.png", 24, 0.01);

    // Written in today's form, read back and written again: the same bytes, the same RTF.
    const test::Bytes now = save(*old);
    test::TFakeLayerOwner v2;
    TRSTextLayer* back = load(v2, now);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->RichText(), rtf);
    EXPECT_TRUE(back->EnableFormatting());
    EXPECT_EQ(save(*back), now);
}

} // namespace richedit_test
} // namespace rs

namespace rs {
namespace richedit_test {

// The same window serves the view's other tools: each press hands the text and options over.
TEST(ViewFindWindow, EachPressHandsTheTextAndOptionsOver) {
    RegisterViewFindDialog();
    std::unique_ptr<TRSViewFindDialog> d = CreateViewFindDialog();
    ASSERT_NE(d, nullptr);
    struct TPress {
        std::string Text;
        bool MatchCase, WholeWord, Down;
    };
    std::vector<TPress> got;
    d->OnFind = [&] { got.push_back({d->FindText, d->MatchCase, d->WholeWord, d->Down}); };
    d->FindText = "page";
    d->WholeWord = true;
    TScopedDialogs dlg;
    dlg->AnswerForm([&](TCustomForm& F) {
        auto* f = dynamic_cast<TRSFindForm*>(&F);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FindEdit->Text(), "page");
        EXPECT_TRUE(f->WholeWordBox->Checked());
        f->FindNextBtn->Click();
        f->FindEdit->SetText("Page 3");
        f->MatchCaseBox->SetChecked(true);
        f->DirectionGroup->Click(0); // up
        f->FindNextBtn->Click();
        f->CancelBtn->Click();
    });
    d->Show();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Text, "page");
    EXPECT_TRUE(got[0].WholeWord && got[0].Down && !got[0].MatchCase);
    EXPECT_EQ(got[1].Text, "Page 3");
    EXPECT_TRUE(got[1].MatchCase && !got[1].Down);
}

// With objects allowed, pasted and dropped data goes through OnQueryAcceptData: asked first
// (Really false) while a drag passes over, then as it goes in; Handled or an exception keeps
// it out, and a format named by the handler decides what is inserted.
TEST(RichEditObjects, PastedAndDroppedDataAskTheHandler) {
    struct Call {
        int32_t Operation;
        bool Really;
    };
    struct Case {
        const char* Name;
        bool AllowObjects;
        int Handle; // 0 leave, 1 Handled when Really, 2 Handled always, 3 throw when Really, 4 a format not
                    // offered
        bool Inserted;
        int32_t Effect; // what the drop reports: 0 refused over the box
    };
    const Case cases[] = {
        {"objects off: no questions", false, 2, true, 1},
        {"left to the editor", true, 0, true, 1},
        {"taken care of by the handler", true, 1, false, 1},
        {"refused while passing over", true, 2, false, 0},
        {"an exception refuses", true, 3, false, 1},
        {"a format the data lacks", true, 4, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSRichEdit e;
        e.SetBounds(0, 0, 400, 200);
        e.SetAllowObjects(c.AllowObjects);
        e.SetText("abc");
        e.Show();
        ProcessGuiEvents(20);
        std::vector<Call> calls;
        std::string bytes;
        e.OnQueryAcceptData = [&](TObject* Sender, const TDataObject& Data, uint32_t& Format,
                                  int32_t Operation, bool Really, const void* Icon, bool& Handled) {
            EXPECT_EQ(Sender, &e);
            EXPECT_EQ(Icon, nullptr);
            EXPECT_EQ(Format, 0u);
            calls.push_back({Operation, Really});
            std::vector<uint8_t> d;
            if (Data.HasFormat(CF_UNICODETEXT) && Data.GetData(CF_TEXT, d))
                bytes.assign(d.begin(), d.end());
            if (c.Handle == 2 || (c.Handle == 1 && Really))
                Handled = true;
            if (c.Handle == 3 && Really)
                throw std::runtime_error("refused");
            if (c.Handle == 4)
                Format = CF_DIB;
        };
        const int32_t effect = test::QtDropData(e, e.GetCharPos(3), "text/plain", "dropped", 1, false);
        ProcessGuiEvents(5);
        EXPECT_EQ(effect, c.Effect);
        EXPECT_EQ(e.Text().find("dropped") != std::string::npos, c.Inserted) << e.Text();
        if (!c.AllowObjects) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(bytes, "dropped");
        for (const Call& k : calls)
            EXPECT_EQ(k.Operation, RECO_DROP);
        EXPECT_FALSE(calls.front().Really);
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const Call& k) { return k.Really; }),
                  c.Effect != 0 ? 1 : 0);
    }
}

// A paste asks too (RECO_PASTE); a handler naming CF_TEXT gets the plain text in.
TEST(RichEditObjects, PasteAsksAndTakesTheFormatTheHandlerNames) {
    auto previous = SetClipboard(CreateQtClipboard());
    TRSRichEdit source, e;
    source.SetRTFText(R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs24 {\b bold} words\par})");
    source.SelectAll();
    source.CopyToClipboard();
    e.SetAllowObjects(true);
    std::vector<std::pair<int32_t, bool>> calls;
    e.OnQueryAcceptData = [&](TObject*, const TDataObject&, uint32_t& Format, int32_t Operation, bool Really,
                              const void*, bool&) {
        calls.emplace_back(Operation, Really);
        Format = CF_TEXT;
    };
    EXPECT_TRUE(e.CanPaste());
    e.PasteFromClipboard();
    EXPECT_EQ(e.Text().rfind("bold words", 0), 0u) << e.Text();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(RECO_PASTE, true));
    SetClipboard(std::move(previous));
}

// Drag effects with objects allowed: a drag over the editor or a drop takes what
// OnGetDragDropEffect leaves (none refuses); a drag of the selection asks OnDragAllowed with
// copy and move (copy only when read-only), and an empty set stops it.
TEST(RichEditObjects, DragEffectsAreTheHandlersToDecide) {
    using D = TRSRichDropEffect;
    struct Case {
        const char* Name;
        bool Handled;
        TRSDropEffects Effects;
        bool Shift;
        int32_t Taken;
    };
    const Case cases[] = {
        {"not handled: the editor's choice", false, {}, false, 1},
        {"copy only", true, {D::deCopy}, false, 1},
        {"move of a copy-or-move drag", true, {D::deMove}, true, 2},
        {"none refuses", true, {}, false, 0},
        {"link where none is offered", true, {D::deLink}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSRichEdit e;
        e.SetBounds(0, 0, 400, 200);
        e.SetAllowObjects(true);
        e.SetText("abc");
        e.Show();
        ProcessGuiEvents(20);
        int asked = 0;
        bool shiftSeen = false;
        e.OnGetDragDropEffect = [&](TObject*, const TShiftState& Shift, TRSDropEffects& Effects,
                                    bool& Handled) {
            ++asked;
            shiftSeen = Shift.Contains(TShiftStateItem::ssShift);
            if (c.Handled) {
                Effects = c.Effects;
                Handled = true;
            }
        };
        const int32_t taken = test::QtDropData(e, e.GetCharPos(3), "text/plain", "dropped", 3, c.Shift);
        ProcessGuiEvents(5);
        EXPECT_GT(asked, 0);
        EXPECT_EQ(shiftSeen, c.Shift);
        if (c.Handled) {
            EXPECT_EQ(taken, c.Taken);
        }
        EXPECT_EQ(e.Text().find("dropped") != std::string::npos, c.Taken != 0) << e.Text();
    }

    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        TRSRichEdit e;
        e.SetBounds(0, 0, 400, 200);
        e.SetAllowObjects(true);
        e.SetText("hello world");
        e.SetReadOnly(readOnly);
        e.Show();
        ProcessGuiEvents(20);
        e.SetSelection(0, 5, false);
        std::vector<TRSDropEffects> offered;
        e.OnDragAllowed = [&](TObject*, const TShiftState& Shift, TRSDropEffects& Effects, bool& Handled) {
            EXPECT_TRUE(Shift.Contains(TShiftStateItem::ssLeft));
            offered.push_back(Effects);
            Effects = {};
            Handled = true; // no drag at all
        };
        const TPoint inside{e.GetCharPos(2).X + 1, e.GetCharPos(2).Y + 4};
        e.SendMouse(TRichMouse::rmDown, TMouseButton::mbLeft, inside);
        for (int dx = 10; dx <= 60; dx += 10)
            e.SendMouse(TRichMouse::rmMove, TMouseButton::mbLeft, TPoint{inside.X + dx, inside.Y});
        e.SendMouse(TRichMouse::rmUp, TMouseButton::mbLeft, TPoint{inside.X + 60, inside.Y});
        ASSERT_EQ(offered.size(), 1u); // asked once per press
        const TRSDropEffects expected =
            readOnly ? TRSDropEffects{D::deCopy} : TRSDropEffects{D::deCopy, D::deMove};
        EXPECT_EQ(offered[0].ToBits(), expected.ToBits());
        EXPECT_EQ(e.Text(), "hello world");
    }
}

// The editor going while the clipboard holds its last copy asks whether the copy stays,
// telling the characters and the pictures among them; a copy made since by someone else is
// not the editor's to ask about.
TEST(RichEditClipboard, SaveClipboardAsksWhetherTheLastCopyStays) {
    auto previous = SetClipboard(CreateQtClipboard());
    const auto clipboardText = [] {
        std::vector<uint8_t> d;
        if (!Clipboard().Open())
            return std::string("(closed)");
        Clipboard().GetData(CF_TEXT, d);
        Clipboard().Close();
        return std::string(d.begin(), d.end());
    };
    TRSBitmap pic;
    pic.Allocate(8, 8, TRSPixelFormat::rs24RGB);
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "removed");
        std::vector<std::pair<int32_t, int32_t>> asked;
        {
            TRSRichEdit e;
            e.SetAllowObjects(true);
            e.SetText("hello world");
            e.SetSelection(5, 5, false);
            ASSERT_TRUE(e.InsertImage(pic, false));
            e.SetSelection(0, 6, false); // "hello" and the picture
            e.CopyToClipboard();
            e.OnSaveClipboard = [&](TObject*, int32_t Objects, int32_t Chars, bool& Save) {
                asked.emplace_back(Objects, Chars);
                Save = keep;
            };
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], std::make_pair(1, 6));
        EXPECT_EQ(clipboardText().rfind("hello", 0) == 0, keep) << clipboardText();
    }
    // Someone else's copy after the editor's: nothing to ask.
    int asked = 0;
    {
        TRSRichEdit e;
        e.SetText("mine");
        e.SelectAll();
        e.CutToClipboard();
        EXPECT_EQ(e.Text(), "");
        ASSERT_TRUE(Clipboard().Open());
        Clipboard().Clear();
        Clipboard().SetData(CF_TEXT, {'t', 'h', 'e', 'i', 'r', 's'});
        Clipboard().Close();
        e.OnSaveClipboard = [&](TObject*, int32_t, int32_t, bool&) { ++asked; };
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(clipboardText(), "theirs");
    SetClipboard(std::move(previous));
}

// MaxLength: what the user types stops at the limit and a paste is cut to the room left;
// a program's text is not limited, and 0 lifts the limit.
TEST(RichEditLimit, TypingAndPastingStopAtMaxLength) {
    auto previous = SetClipboard(CreateQtClipboard());
    TRSRichEdit e;
    e.SetBounds(0, 0, 400, 200);
    e.Show();
    e.SetFocus();
    ProcessGuiEvents(20);
    e.SetMaxLength(8);
    EXPECT_EQ(e.MaxLength(), 8);
    test::QtType(e, "hello world");
    ProcessGuiEvents(5);
    EXPECT_EQ(e.Text(), "hello wo");
    // Replacing a selection makes room for as many as it held.
    e.SetSelection(0, 5, false);
    test::QtType(e, "HEY!!!!");
    ProcessGuiEvents(5);
    EXPECT_EQ(e.Text(), "HEY!! wo");
    // A paste of 6 characters with room for 2.
    TRSRichEdit source;
    source.SetText("pasted");
    source.SelectAll();
    source.CopyToClipboard();
    e.SetSelection(e.TextLength(), e.TextLength(), false);
    e.SetSelection(6, 8, false);
    e.PasteFromClipboard();
    EXPECT_EQ(e.Text(), "HEY!! pa");
    // A program's text is not cut; 0 lifts the limit.
    e.SetText("a program's own longer text");
    EXPECT_EQ(e.Text(), "a program's own longer text");
    e.SetMaxLength(0);
    e.SetSelection(e.TextLength(), e.TextLength(), false);
    test::QtType(e, "!");
    ProcessGuiEvents(5);
    EXPECT_EQ(e.Text(), "a program's own longer text!");
    SetClipboard(std::move(previous));
}

} // namespace richedit_test
} // namespace rs
