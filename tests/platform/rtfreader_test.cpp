// The RTF reader and the rich-text box over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtfreader.h"
#include "stdctrls.h"

namespace rs {
namespace rtfreader_test {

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
    ASSERT_EQ(d.Paragraphs[0].Runs.size(), 1u);
    const TRTFRun& title = d.Paragraphs[0].Runs[0];
    EXPECT_EQ(title.Text, "Title");
    EXPECT_EQ(title.FontName, "Times New Roman");
    EXPECT_DOUBLE_EQ(title.SizePt, 20);
    EXPECT_TRUE(title.Bold);
    EXPECT_TRUE(title.HasColor);
    EXPECT_EQ(title.Color, RGB(255, 0, 0));

    EXPECT_EQ(d.Paragraphs[1].Align, TRTFAlign::raLeft);
    auto runWith = [&](const std::string& Text) -> const TRTFRun* {
        for (const auto& r : d.Paragraphs[1].Runs)
            if (r.Text == Text)
                return &r;
        return nullptr;
    };
    ASSERT_NE(runWith("it"), nullptr);
    EXPECT_TRUE(runWith("it")->Italic);
    EXPECT_FALSE(runWith("it")->Bold);
    ASSERT_NE(runWith("under"), nullptr);
    EXPECT_TRUE(runWith("under")->Underline);
    ASSERT_NE(runWith("gone"), nullptr);
    EXPECT_TRUE(runWith("gone")->Strike);
    ASSERT_NE(runWith("blue"), nullptr);
    EXPECT_EQ(runWith("blue")->Color, RGB(0, 128, 255));
    EXPECT_EQ(runWith("blue")->FontName, "Arial");
    EXPECT_DOUBLE_EQ(runWith("blue")->SizePt, 10);
    EXPECT_EQ(d.Paragraphs[2].Align, TRTFAlign::raRight);
    EXPECT_EQ(d.Paragraphs[3].Align, TRTFAlign::raJustify);
}

TEST(RtfReader, DeepNestingAndHugeNumbersStaySafe) {
    std::string deep(100000, '{');
    deep += "x";
    EXPECT_EQ(ParseRTF(deep).PlainText(), "");
    const TRTFDocument d = ParseRTF(R"({\rtf1\fs99999999999999 big\fs-3 neg\cf99 nocolor})");
    ASSERT_EQ(d.Paragraphs.size(), 1u);
    for (const auto& r : d.Paragraphs[0].Runs) {
        EXPECT_DOUBLE_EQ(r.SizePt, 12) << r.Text;
        EXPECT_FALSE(r.HasColor) << r.Text;
    }
}

TEST(RichEdit, ShowsTheDocumentWithItsFormatting) {
    TRichEdit box;
    box.LoadFromRTF(R"({\rtf1{\colortbl;\red0\green0\blue255;}\qc\b Head\b0\par\cf1\i body\i0\par})");
    EXPECT_EQ(box.PlainText(), "Head\nbody");
    const std::string html = box.Html();
    EXPECT_NE(html.find("align=\"center\""), std::string::npos) << html;
    EXPECT_NE(html.find("font-weight:700"), std::string::npos) << html;
    EXPECT_NE(html.find("font-style:italic"), std::string::npos) << html;
    EXPECT_NE(html.find("color:#0000ff"), std::string::npos) << html;
    EXPECT_THROW(box.LoadFromFile("/nonexistent/help.rtf"), std::exception);
    EXPECT_EQ(box.PlainText(), "");
}

} // namespace rtfreader_test
} // namespace rs
