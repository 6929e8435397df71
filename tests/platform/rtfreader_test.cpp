// The RTF reader and the rich-text box over it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "input_memory_bound.h"
#include "rtfreader.h"
#include "stdctrls.h"

namespace rs {
namespace rtfreader_test {

// Feeds RTF text to ParseRTF and checks the document it builds: paragraphs with their own formats,
// each holding runs of text, pictures or objects. Broken or cut-off input still gives a document,
// with whatever was read up to that point. Later tests bound the memory used and send a document
// through WriteRTF and back, where it must come out equal. The last one loads RTF into a TRichEdit
// and looks at the HTML it produces.
TEST(RtfReader, TextOfTheDocument) {
    struct TCase {
        const char* Name;
        std::string Rtf;
        std::string Text;
    };
    const std::vector<TCase> cases = {
        {"plain", R"({\rtf1 Hello world})", "Hello world"},
        {"paragraphs", R"({\rtf1 one\par two\line three})", "one\ntwo\nthree"},
        {"control word eats one space", R"({\rtf1\b bold\b0  normal})", "bold normal"},
        {"escaped characters", R"({\rtf1 \{a\}\\b})", "{a}\\b"},
        {"code page byte", R"({\rtf1 caf\'e9 \'80})", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"unicode with fallback", R"({\rtf1 \u8364?x})",
         "\xE2\x82\xAC"
         "x"},
        {"negative unicode", R"({\rtf1 \u-4064?})", "\xEF\x80\xA0"},
        {"surrogate pair", R"({\rtf1 \u-10179?\u-8694?})", "\xF0\x9F\x98\x8A"},
        {"two fallback characters", R"({\rtf1\uc2 \u233XYz})", "\xC3\xA9z"},
        {"fallback as escape", R"({\rtf1 \u233\'e9z})", "\xC3\xA9z"},
        {"unknown destination skipped", R"({\rtf1 a{\*\shppict {\pict 0102}}b})", "ab"},
        {"known non-text groups skipped", R"({\rtf1{\info{\title T}}{\stylesheet{\s0 Normal;}}x})", "x"},
        {"tables give no text", R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;}x})", "x"},
        {"special characters", R"({\rtf1 a\emdash b\tab c\~d})",
         "a\xE2\x80\x94"
         "b\tc\xC2\xA0"
         "d"},
        {"source line ends ignored", "{\\rtf1 a\r\nb}", "ab"},
        {"unclosed group", R"({\rtf1 {\b open)", "open"},
        {"stray closing brace ends", R"({\rtf1 a}b)", "a"},
        {"empty", "", ""},
        {"lone backslash", "{\\rtf1 a\\", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseRTF(c.Rtf).PlainText(), c.Text) << c.Name;
}

TEST(RtfReader, FormattingOfRuns) {
    const TRTFDocument d =
        ParseRTF(R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}})"
                 R"({\colortbl ;\red255\green0\blue0;\red0\green128\blue255;})"
                 R"(\pard\qc\f1\fs40\cf1\b Title\b0\par)"
                 R"(\pard\f0\fs20 plain {\i it} {\ul under\ulnone} {\strike gone} \cf2 blue\par)"
                 R"(\qr right\par\qj just})");
    ASSERT_EQ(d.Paragraphs.size(), 4u);
    EXPECT_EQ(d.Paragraphs[0].Align, TRTFAlign::raCenter);
    // The \b0 before \par must not leave an empty run behind the title.
    ASSERT_EQ(d.Paragraphs[0].Runs.size(), 1u);
    const TRTFRun& title = d.Paragraphs[0].Runs[0];
    EXPECT_EQ(title.Text, "Title");
    EXPECT_EQ(title.FontName, "Times New Roman");
    // \fs counts half-points, so 40 is 20 points.
    EXPECT_DOUBLE_EQ(title.SizePt, 20);
    EXPECT_TRUE(title.Bold);
    EXPECT_TRUE(title.HasColor);
    // The colour table opens with an empty entry, number 0, so \cf1 is the first colour written
    // out.
    EXPECT_EQ(title.Color, RGB(255, 0, 0));

    // \pard takes back the centring of the paragraph before.
    EXPECT_EQ(d.Paragraphs[1].Align, TRTFAlign::raLeft);
    // Finds a run of the second paragraph by its exact text. The pointer leads into d, and it is
    // null when the text was split or merged differently, so each text is asserted once before its
    // fields are read.
    auto runWith = [&](const std::string& Text) -> const TRTFRun* {
        for (const auto& r : d.Paragraphs[1].Runs)
            if (r.Text == Text)
                return &r;
        return nullptr;
    };
    ASSERT_NE(runWith("it"), nullptr);
    EXPECT_TRUE(runWith("it")->Italic);
    // Bold was switched off in the title's paragraph and must not return inside the group that
    // sets italic.
    EXPECT_FALSE(runWith("it")->Bold);
    ASSERT_NE(runWith("under"), nullptr);
    EXPECT_TRUE(runWith("under")->Underline);
    ASSERT_NE(runWith("gone"), nullptr);
    EXPECT_TRUE(runWith("gone")->Strike);
    ASSERT_NE(runWith("blue"), nullptr);
    EXPECT_EQ(runWith("blue")->Color, RGB(0, 128, 255));
    // The font and size set at the start of the paragraph still hold after the groups between have
    // closed.
    EXPECT_EQ(runWith("blue")->FontName, "Arial");
    EXPECT_DOUBLE_EQ(runWith("blue")->SizePt, 10);
    EXPECT_EQ(d.Paragraphs[2].Align, TRTFAlign::raRight);
    EXPECT_EQ(d.Paragraphs[3].Align, TRTFAlign::raJustify);
}

TEST(RtfReader, DeepNestingAndHugeNumbersStaySafe) {
    std::string deep(100000, '{');
    deep += "x";
    // The "x" sits deeper than the nesting limit and is dropped; the call must still return
    // normally.
    EXPECT_EQ(ParseRTF(deep).PlainText(), "");
    const TRTFDocument d = ParseRTF(R"({\rtf1\fs99999999999999 big\fs-3 neg\cf99 nocolor})");
    ASSERT_EQ(d.Paragraphs.size(), 1u);
    for (const auto& r : d.Paragraphs[0].Runs) {
        // A size that is too large or negative falls back to the default of 12 points, and a
        // colour number with no table entry leaves the run without a colour.
        EXPECT_DOUBLE_EQ(r.SizePt, 12) << r.Text;
        EXPECT_FALSE(r.HasColor) << r.Text;
    }
}

TEST(RtfReader, ParagraphFormats) {
    const TRTFDocument d = ParseRTF(
        R"({\rtf1\pard\qr\li720\ri360\fi-240\sb120\sa240\sl360\slmult1\tqr\tldot\tx2880\tqc\tx4320\tx5000 one\par)"
        R"(\pard two\par)"
        R"({\*\pn\pnlvlblt\pnf1\pnindent360{\pntxtb\'b7}}{\pntext\'b7\tab}bullet\par)"
        R"(\pard{\*\pn\pnlvlbody\pnucrm\pnstart4}{\pntext IV.\tab}roman})");
    ASSERT_EQ(d.Paragraphs.size(), 4u);
    const TRTFParagraph& p = d.Paragraphs[0];
    EXPECT_EQ(p.Align, TRTFAlign::raRight);
    EXPECT_EQ(p.LeftIndent, 720);
    EXPECT_EQ(p.RightIndent, 360);
    // A negative first-line indent makes a hanging indent: the first line starts at 720 - 240 =
    // 480 twips.
    EXPECT_EQ(p.FirstIndent, -240);
    EXPECT_EQ(p.SpaceBefore, 120);
    EXPECT_EQ(p.SpaceAfter, 240);
    EXPECT_EQ(p.LineSpacing, 360);
    EXPECT_TRUE(p.LineSpacingMultiple);
    // \tqr, \tqc and \tldot apply to the next \tx only, so the stop at 5000 is back to
    // left-aligned without a leader.
    const std::vector<TRTFTab> tabs = {{2880, TRTFTabAlign::rtRight, TRTFTabLeader::rlDots},
                                       {4320, TRTFTabAlign::rtCenter, TRTFTabLeader::rlNone},
                                       {5000, TRTFTabAlign::rtLeft, TRTFTabLeader::rlNone}};
    EXPECT_EQ(p.Tabs, tabs);
    // \pard resets every paragraph field, tabs included, to those of a new paragraph.
    EXPECT_TRUE(d.Paragraphs[1].SameFormat(TRTFParagraph{}));
    EXPECT_EQ(d.Paragraphs[2].Numbering, TRTFNumbering::rnBullet);
    EXPECT_EQ(d.Paragraphs[2].Runs.at(0).Text, "bullet"); // the shown bullet text is not content
    EXPECT_EQ(d.Paragraphs[3].Numbering, TRTFNumbering::rnUpperRoman);
    EXPECT_EQ(d.Paragraphs[3].NumberingStart, 4);
    // The "IV." in \pntext is the number as shown, for readers without list support; the model
    // keeps just the style and the start.
    EXPECT_EQ(d.Paragraphs[3].Runs.at(0).Text, "roman");
}

TEST(RtfReader, ListTables) {
    // Word-style lists: the override number leads to the list, whose first level's number
    // format (23 bullet, 0 arabic, 4 lower letter) and start decide the numbering.
    const TRTFDocument d = ParseRTF(
        R"({\rtf1{\*\listtable{\list\listtemplateid1{\listlevel\levelnfc23\levelstartat1{\leveltext\'01\'b7;}}\listid10})"
        R"({\list{\listlevel\levelnfc4\levelstartat3{\leveltext\'02\'00.;}}{\listlevel\levelnfc0}\listid20}})"
        R"({\*\listoverridetable{\listoverride\listid20\ls1}{\listoverride\listid10\ls2}})"
        R"(\pard\ls2{\listtext\'b7\tab}dot\par\pard\ls1{\listtext c.\tab}letter\par\pard\ls9 unknown})");
    ASSERT_EQ(d.Paragraphs.size(), 3u);
    // \ls2 leads to list 10, whose first level has format 23. The overrides stand in the opposite
    // order to the lists, so matching by position instead of by id would swap the two results.
    EXPECT_EQ(d.Paragraphs[0].Numbering, TRTFNumbering::rnBullet);
    EXPECT_EQ(d.Paragraphs[1].Numbering, TRTFNumbering::rnLowerLetter);
    // \ls1 leads to list 20. Its first level decides, with letters from 3; the second level, with
    // format 0, is not used.
    EXPECT_EQ(d.Paragraphs[1].NumberingStart, 3);
    // An override number that no table defines still makes a list item, shown with a bullet.
    EXPECT_EQ(d.Paragraphs[2].Numbering, TRTFNumbering::rnBullet);
    EXPECT_EQ(d.PlainText(), "dot\nletter\nunknown");
}

TEST(RtfReader, CharacterFormats) {
    const TRTFDocument d = ParseRTF(
        R"({\rtf1{\colortbl;\red255\green0\blue0;\red255\green255\blue0;\red0\green0\blue255;})"
        R"({\sub lo}{\super hi}{\up6 raised}{\dn4 lowered}{\highlight2 marked}{\cb3 back}{\v hidden})"
        R"({\protect locked}{\disabled off}{\ulwave\ulc1 wave}{\uldb double}{\ul\ulnone none}{\ulw words}})");
    ASSERT_EQ(d.Paragraphs.size(), 1u);
    // Keyed by text, which works because each run here has its own. Asking for a missing text
    // creates a default run instead of failing at once.
    std::map<std::string, TRTFRun> runs;
    for (const auto& r : d.Paragraphs[0].Runs)
        runs[r.Text] = r;
    EXPECT_EQ(runs["lo"].Vertical, TRTFVertical::rvSubscript);
    EXPECT_EQ(runs["hi"].Vertical, TRTFVertical::rvSuperscript);
    EXPECT_EQ(runs["raised"].OffsetHalfPt, 6);
    EXPECT_EQ(runs["lowered"].OffsetHalfPt, -4);
    EXPECT_TRUE(runs["marked"].HasBackColor);
    EXPECT_EQ(runs["marked"].BackColor, RGB(255, 255, 0));
    // \highlight and \cb both end up as the background colour.
    EXPECT_EQ(runs["back"].BackColor, RGB(0, 0, 255));
    EXPECT_TRUE(runs["hidden"].Hidden);
    EXPECT_TRUE(runs["locked"].Protected);
    EXPECT_TRUE(runs["off"].Disabled);
    EXPECT_EQ(runs["wave"].UnderlineKind, TRTFUnderline::ruWave);
    EXPECT_TRUE(runs["wave"].HasUnderlineColor);
    EXPECT_EQ(runs["wave"].UnderlineColor, RGB(255, 0, 0));
    EXPECT_EQ(runs["double"].UnderlineKind, TRTFUnderline::ruDouble);
    EXPECT_FALSE(runs["none"].Underline);
    EXPECT_EQ(runs["words"].UnderlineKind, TRTFUnderline::ruWords);
    // Underline is set for every kind of line, so code that only needs to know whether there is
    // one can ignore UnderlineKind.
    EXPECT_TRUE(runs["words"].Underline);
}

TEST(RtfReader, LinksPicturesAndObjects) {
    const TRTFDocument d = ParseRTF(
        R"({\rtf1 see {\field{\*\fldinst{HYPERLINK "https://example.org/a b"}}{\fldrslt{\ul site}}} now)"
        R"({\field{\*\fldinst HYPERLINK \\l "anchor" "file.rtf"}{\fldrslt other}})"
        R"({\*\shppict{\pict\pngblip\picw2\pich3\picwgoal30\pichgoal45 89504e47}}{\nonshppict{\pict\wmetafile8 0102}})"
        "{\\pict\\jpegblip\\bin3 \xff\xd8\xff}{\\pict\\wmetafile8 0102}"
        R"({\object\objemb{\*\objclass RastrumFile}{\*\objname notes.txt}{\*\objdata 6869}{\result{x}}})"
        R"({\object\objemb{\*\objclass Package}{\*\objdata 6869}})"
        "}");
    ASSERT_EQ(d.Paragraphs.size(), 1u);
    const auto& runs = d.Paragraphs[0].Runs;
    // Four texts, two pictures and one object. The metafiles, the \nonshppict copy and the Package
    // object give no runs.
    ASSERT_EQ(runs.size(), 7u);
    EXPECT_EQ(runs[0].Text, "see ");
    EXPECT_EQ(runs[1].Text, "site");
    EXPECT_EQ(runs[1].Link, "https://example.org/a b");
    EXPECT_TRUE(runs[1].Underline);
    EXPECT_EQ(runs[2].Text, " now");
    // The link ends with its field.
    EXPECT_TRUE(runs[2].Link.empty());
    // The \l switch and its quoted anchor are passed over, and the file name after them becomes
    // the link.
    EXPECT_EQ(runs[3].Link, "file.rtf");
    ASSERT_EQ(runs[4].Kind, TRTFRunKind::rkPicture);
    EXPECT_EQ(runs[4].Picture->Format, TRTFPictureFormat::rpPNG);
    // Picture data written as hex digits is stored as bytes: 89504e47 becomes four of them.
    EXPECT_EQ(runs[4].Picture->Data, std::string("\x89PNG"));
    EXPECT_EQ(runs[4].Picture->Width, 2);
    EXPECT_EQ(runs[4].Picture->GoalHeight, 45);
    ASSERT_EQ(runs[5].Kind, TRTFRunKind::rkPicture);
    // \bin3 takes the next three bytes raw, so they are not read as text or hex; parsing goes on
    // at the brace behind them.
    EXPECT_EQ(runs[5].Picture->Data, std::string("\xff\xd8\xff"));
    ASSERT_EQ(runs[6].Kind, TRTFRunKind::rkObject);
    EXPECT_EQ(runs[6].Object->Name, "notes.txt");
    // The hex pair 68 69 is "hi".
    EXPECT_EQ(runs[6].Object->Data, "hi");
    // Pictures and objects add nothing to the plain text, nor does the object's \result.
    EXPECT_EQ(d.PlainText(), "see site nowother");
}

TEST(RtfReader, HostileCountsStayBounded) {
    // A binary block claiming 2 GiB takes what the input holds; a picture claiming a huge
    // size is only numbers; a million nested groups stop at the depth limit.
    const TRTFDocument bin = ParseRTF("{\\rtf1 a{\\pict\\pngblip\\bin2147483647 abc}}");
    EXPECT_EQ(bin.PlainText(), "a"); // the block ate the rest: the picture never closed
    EXPECT_TRUE(bin.Paragraphs.at(0).Runs.size() == 1u);
    const TRTFDocument big = ParseRTF("{\\rtf1{\\pict\\pngblip\\picw60000\\pich60000\\bin3 abc}}");
    ASSERT_EQ(big.Paragraphs.at(0).Runs.size(), 1u);
    // The single space after \bin3 ends the control word and is not part of the data.
    EXPECT_EQ(big.Paragraphs[0].Runs[0].Picture->Data, "abc");
    EXPECT_EQ(big.Paragraphs[0].Runs[0].Picture->Width, 60000);
    std::string nested = "{\\rtf1 ";
    for (int i = 0; i < 1000000; ++i)
        nested += "{\\b ";
    nested += "x";
    EXPECT_EQ(ParseRTF(nested).PlainText(), "");
}

TEST(RtfReader, HostileInputsStayWithinTheirMemoryBound) {
    // No input of N bytes commits more than max(64 MiB, 64 N) while it is read and written.
    std::vector<test::TNamedInput> inputs = test::CorpusInputs("rtf");
    // Adds a text built here to the corpus files as raw bytes, under the name the check is given
    // for it.
    auto add = [&](const std::string& Name, const std::string& Text) {
        inputs.push_back({Name, std::vector<uint8_t>(Text.begin(), Text.end())});
    };
    std::string nested = "{\\rtf1 ";
    for (int i = 0; i < 1000000; ++i)
        nested += '{';
    add("million-groups", nested);
    // The count is 2^31, one more than a signed 32-bit number can hold, while the input has about
    // a thousand bytes to give.
    add("bin-2GiB", "{\\rtf1{\\pict\\pngblip\\bin2147483648 " + std::string(1000, 'x') + "}}");
    add("pict-60000",
        "{\\rtf1{\\pict\\pngblip\\picw60000\\pich60000\\picwgoal900000\\pichgoal900000 89504e47}}");
    // Bold flips at every letter, so neighbouring runs can't be merged: 9 bytes of input make two
    // runs, over 900,000 in all.
    std::string runs = "{\\rtf1 ";
    while (runs.size() < (4u << 20))
        runs += "\\b a\\b0 a";
    add("4MiB-of-tiny-runs", runs);
    // Each 13 bytes end a paragraph and set two tab stops, which makes over 300,000 paragraphs
    // with formats of their own.
    std::string pars = "{\\rtf1 ";
    while (pars.size() < (4u << 20))
        pars += "\\par\\tx1\\tx2 ";
    add("4MiB-of-paragraphs", pars);
    test::ExpectEachInputWithinItsMemoryBound(
        "RTF reader and writer", inputs,
        [](const std::vector<uint8_t>& Bytes) {
            const TRTFDocument d =
                ParseRTF(std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
            const std::string out = WriteRTF(d);
            // The writer gives some text for any document, even an empty one, so empty output ends
            // the process as a failure.
            if (out.empty())
                std::abort();
        },
        [](const test::TNamedInput& In) {
            // The floor of 64 MiB holds up to 1 MiB of input. Beyond that it is 64 bytes for each
            // byte read, so a 4 MiB input may use 256 MiB.
            return std::max<int64_t>(int64_t{64} << 20, 64 * static_cast<int64_t>(In.Bytes.size()));
        });
}

TEST(RtfWriter, WritesWhatTheReaderReads) {
    TRTFDocument d;
    TRTFParagraph p;
    p.Align = TRTFAlign::raCenter;
    p.LeftIndent = 200;
    p.FirstIndent = -100;
    p.RightIndent = 60;
    p.SpaceBefore = 40;
    p.SpaceAfter = 80;
    p.LineSpacing = 480;
    p.LineSpacingMultiple = true;
    p.Tabs = {{720, TRTFTabAlign::rtDecimal, TRTFTabLeader::rlEquals},
              {1440, TRTFTabAlign::rtLeft, TRTFTabLeader::rlThick}};
    p.Numbering = TRTFNumbering::rnLowerRoman;
    p.NumberingStart = 3;
    TRTFRun r;
    // Holds what the writer must escape: a character outside ASCII, braces, a backslash, one that
    // needs two surrogates, and a tab.
    r.Text = "caf\xC3\xA9 {x}\\ \xF0\x9F\x98\x8A\tend";
    r.FontName = "DejaVu Sans";
    // 13.5 points are 27 half-points, so the size survives the whole-number \fs.
    r.SizePt = 13.5;
    r.Bold = r.Italic = r.Strike = r.Hidden = r.Protected = r.Disabled = true;
    r.Underline = true;
    r.UnderlineKind = TRTFUnderline::ruDashDot;
    r.HasUnderlineColor = true;
    r.UnderlineColor = RGB(0, 128, 0);
    r.HasColor = true;
    r.Color = RGB(1, 2, 3);
    r.HasBackColor = true;
    r.BackColor = RGB(250, 240, 230);
    r.Vertical = TRTFVertical::rvSuperscript;
    r.OffsetHalfPt = -3;
    // The link has its own escaping inside the field instruction, so it too gets a non-ASCII
    // letter and a backslash.
    r.Link = "https://example.org/\xC3\xA9?q=1&r=\\x";
    p.Runs.push_back(r);
    TRTFRun pic;
    pic.Kind = TRTFRunKind::rkPicture;
    // The length is given because the data contains a zero byte, where a string made from the bare
    // literal would stop.
    pic.Picture =
        TRTFPicture{TRTFPictureFormat::rpPNG, std::string("\x89PNG\r\n\x1a\n\0\1", 10), 4, 5, 60, 75, false};
    p.Runs.push_back(pic);
    TRTFRun obj;
    obj.Kind = TRTFRunKind::rkObject;
    obj.Object = TRTFObject{"a {b}.bin", std::string("\0\xff", 2)};
    p.Runs.push_back(obj);
    d.Paragraphs.push_back(p);
    d.Paragraphs.emplace_back(); // an empty paragraph in the middle keeps its place
    TRTFParagraph last;
    TRTFRun plain;
    plain.Text = "plain";
    last.Runs.push_back(plain);
    d.Paragraphs.push_back(last);

    const std::string rtf = WriteRTF(d);
    // The output is plain 7-bit ASCII, whatever characters the document holds.
    for (const char c : rtf)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
    const TRTFDocument back = ParseRTF(rtf);
    ASSERT_EQ(back.Paragraphs.size(), 3u) << rtf;
    EXPECT_TRUE(back.Paragraphs[0].SameFormat(d.Paragraphs[0])) << rtf;
    ASSERT_EQ(back.Paragraphs[0].Runs.size(), 3u) << rtf;
    // Whole runs are compared, so a field that the writer leaves out or the reader misses shows up
    // here.
    EXPECT_EQ(back.Paragraphs[0].Runs[0], r) << rtf;
    EXPECT_EQ(back.Paragraphs[0].Runs[1], pic) << rtf;
    EXPECT_EQ(back.Paragraphs[0].Runs[2], obj) << rtf;
    EXPECT_EQ(back, d) << rtf;
    // Writing what was read back gives the same text again, so repeated saving doesn't change a
    // document.
    EXPECT_EQ(WriteRTF(back), rtf);
}

TEST(RichEdit, ShowsTheDocumentWithItsFormatting) {
    TRichEdit box;
    box.LoadFromRTF(R"({\rtf1{\colortbl;\red0\green0\blue255;}\qc\b Head\b0\par\cf1\i body\i0\par})");
    // The \par at the end closes the second paragraph without opening an empty third one.
    EXPECT_EQ(box.PlainText(), "Head\nbody");
    const std::string html = box.Html();
    // The HTML is searched for single properties, which leaves its exact layout free to change.
    EXPECT_NE(html.find("align=\"center\""), std::string::npos) << html;
    EXPECT_NE(html.find("font-weight:700"), std::string::npos) << html;
    EXPECT_NE(html.find("font-style:italic"), std::string::npos) << html;
    // \cf1 is red 0, green 0, blue 255, written in HTML with red first.
    EXPECT_NE(html.find("color:#0000ff"), std::string::npos) << html;
    // A load that fails throws, and it leaves the box empty rather than showing the document from
    // before.
    EXPECT_THROW(box.LoadFromFile("/nonexistent/help.rtf"), std::exception);
    EXPECT_EQ(box.PlainText(), "");
}

} // namespace rtfreader_test
} // namespace rs
