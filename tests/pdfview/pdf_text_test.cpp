// Text, search and links of pages against poppler's tools and qpdf: the characters of each
// page, the boxes of found words, the addresses of web links; the search rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "file_util.h"
#include "pdf_fixture.h"
#include "required_tool.h"
#include "rspdfdocument.h"
#include "rspdfium.h"
#include "tool_runner.h"

namespace pdf_text_test {

using namespace rs;
using namespace rs::test;

// Checks what a loaded document reports about its text, searches, web links, outline and metadata.
// Expected values come from pdftotext, qpdf or the raw file bytes where these can supply them, and
// from literals known for the fixture files otherwise. The tests open a TPdfDocument and question
// its pages, which count from 0 while the command-line tools count from 1. Searching is stateful:
// BeginFind sets the text and rules, FindNext or FindPrev then step through the hits, and EndFind
// drops the search.
std::string Fixture(const std::string& Name) {
    return rs::test::PdfFixture(Name);
}

// Leaves only the visible characters, because pdftotext -layout pads with spaces and ends a page
// with a form feed, which would differ from our text without any character being wrong.
std::string WithoutSpace(const std::string& S) {
    std::string r;
    for (char c : S)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\f' && c != '\t')
            r += c;
    return r;
}

class PdfText : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("pdftotext", "qpdf");
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
    }
};

TEST_F(PdfText, EachPagesCharactersAreThoseOfTheTextTool) {
    for (const char* name : {"gs_3pages.pdf", "qpdf_objstm.pdf", "gs_6pages.pdf"}) {
        TPdfDocument doc;
        doc.LoadFromFile(Fixture(name));
        for (int32_t i = 0; i < doc.PageCount(); ++i) {
            std::string ref;
            const std::string p = std::to_string(i + 1);
            // The final "-" sends the text to standard output, where it is captured; -f and -l
            // with the same number limit it to one page.
            ASSERT_EQ(RunToolCapture({"pdftotext", "-layout", "-f", p, "-l", p, Fixture(name), "-"}, ref), 0);
            TPdfPage& page = doc.Pages(i);
            EXPECT_EQ(WithoutSpace(page.ReadText(0, page.GetCharCount())), WithoutSpace(ref))
                << name << " " << i;
        }
    }
    // ReadText past the end gives what there is; nothing for a count of 0.
    TPdfDocument doc;
    doc.LoadFromFile(Fixture("gs_6pages.pdf"));
    TPdfPage& page = doc.Pages(3);
    // The page holds six characters, so a count of 100 is cut to 6, and from index 5 only the "3"
    // remains.
    EXPECT_EQ(page.ReadText(0, 100), "Page 3");
    EXPECT_EQ(page.ReadText(5, 100), "3");
    EXPECT_EQ(page.ReadText(0, 0), "");
    // The rectangle is left, top, right, bottom in page points; y grows upwards, so the top is 792
    // and the bottom 0.
    EXPECT_EQ(page.GetTextAt(0, 792, 612, 0), "Page 3");
}

// Each word found has the box pdftotext -bbox gives it (page points, within 1 point).
TEST_F(PdfText, FoundWordsHaveTheBoxesOfTheTextTool) {
    std::string xhtml;
    ASSERT_EQ(
        RunToolCapture({"pdftotext", "-bbox", "-f", "1", "-l", "1", Fixture("gs_3pages.pdf"), "-"}, xhtml),
        0);
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    TPdfDocument doc;
    doc.LoadFromFile(Fixture("gs_3pages.pdf"));
    TPdfPage& page = doc.Pages(0);
    // pdftotext measures y down from the top edge and our boxes up from the bottom, so each y is
    // subtracted from the page height: a yMin of 100 on a page 792 high is a Top of 692.
    const double h = page.Height();
    int checked = 0;
    for (std::sregex_iterator it(xhtml.begin(), xhtml.end(), word), end; it != end; ++it) {
        const std::string w = (*it)[5];
        if (w != "quick" && w != "lazy" && w != "Rastrum" && w != "liquor")
            continue;
        // Matches case and whole words, forwards, so that the first hit is the word itself and not
        // a part of a longer one.
        ASSERT_TRUE(page.BeginFind(w, true, true, false));
        int32_t at = 0, count = 0;
        ASSERT_TRUE(page.FindNext(at, count)) << w;
        EXPECT_EQ(page.ReadText(at, count), w);
        // GetTextRect takes only an index, so the character range must be given here first; a word
        // on one line has a single box.
        ASSERT_EQ(page.GetTextRectCount(at, count), 1);
        const TDRect r = page.GetTextRect(0);
        EXPECT_NEAR(r.Left, std::atof((*it)[1].str().c_str()), 1.0) << w;
        EXPECT_NEAR(r.Top, h - std::atof((*it)[2].str().c_str()), 1.0) << w;
        EXPECT_NEAR(r.Right, std::atof((*it)[3].str().c_str()), 1.0) << w;
        EXPECT_NEAR(r.Bottom, h - std::atof((*it)[4].str().c_str()), 1.0) << w;
        ++checked;
    }
    // Guards against an expression that matches nothing, which would let the loop pass without
    // comparing a box.
    EXPECT_EQ(checked, 4);
}

TEST_F(PdfText, SearchRules) {
    TPdfDocument doc;
    doc.LoadFromFile(Fixture("gs_3pages.pdf"));
    TPdfPage& page = doc.Pages(0);
    struct TCase {
        const char* Text;
        bool MatchCase, WholeWord, FromEnd;
        int Hits;
    };
    // "ump" occurs only inside a word, so it gives one hit freely and none as a whole word.
    // Matching case drops "The" and leaves one "the".
    const TCase cases[] = {
        {"the", false, false, false, 2}, // "The quick", "the lazy"
        {"the", true, false, false, 1},  {"THE", false, true, false, 2},  {"o", false, false, true, 10},
        {"ump", false, true, false, 0},  {"ump", false, false, false, 1}, {"absent", false, false, false, 0},
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(page.BeginFind(c.Text, c.MatchCase, c.WholeWord, c.FromEnd));
        // The start value lies beyond any position on the side the search comes from, so the first
        // hit passes the order check: 1 << 30 when going backwards, -1 when going forwards, where
        // a hit at 0 is valid.
        int hits = 0, at = 0, count = 0, last = c.FromEnd ? 1 << 30 : -1;
        while (c.FromEnd ? page.FindPrev(at, count) : page.FindNext(at, count)) {
            EXPECT_TRUE(c.FromEnd ? at < last : at > last) << c.Text;
            last = at;
            ++hits;
        }
        EXPECT_EQ(hits, c.Hits) << c.Text;
        // The call that finds nothing more resets both outputs to 0, even after earlier hits had
        // filled them.
        EXPECT_EQ(at, 0);
        EXPECT_EQ(count, 0);
    }
    page.EndFind();
    // Without an active search FindNext returns false, and an empty text cannot start one.
    int32_t at = 5, count = 5;
    EXPECT_FALSE(page.FindNext(at, count));
    EXPECT_FALSE(page.BeginFind("", false, false, false));
}

TEST_F(PdfText, WebLinksAreTheUriValuesOfTheDocument) {
    std::string json;
    ASSERT_EQ(RunToolCapture({"qpdf", "--json", Fixture("gs_3pages.pdf")}, json), 0);
    std::vector<std::string> uris;
    // In qpdf's JSON a text string carries the prefix "u:", which is left out of the captured
    // address.
    const std::regex uri(R"re("/URI": "u:([^"]*)")re");
    for (std::sregex_iterator it(json.begin(), json.end(), uri), end; it != end; ++it)
        uris.push_back((*it)[1]);
    ASSERT_EQ(uris.size(), 3u);
    TPdfDocument doc;
    doc.LoadFromFile(Fixture("gs_3pages.pdf"));
    std::vector<std::string> ours;
    for (int32_t i = 0; i < doc.PageCount(); ++i) {
        TPdfPage& page = doc.Pages(i);
        for (int32_t l = 0; l < page.GetWebLinkCount(); ++l) {
            ours.push_back(page.GetWebLinkURL(l));
            ASSERT_EQ(page.GetWebLinkRectCount(l), 1);
            const TDRect r = page.GetWebLinkRect(l, 0);
            EXPECT_NEAR(r.Left, 70, 0.5);
            EXPECT_NEAR(r.Right, 340, 0.5);
            // Takes the smaller and larger y, so the check does not depend on which edge is called
            // Top.
            EXPECT_NEAR(std::min(r.Top, r.Bottom), 610, 0.5);
            EXPECT_NEAR(std::max(r.Top, r.Bottom), 635, 0.5);
        }
    }
    // The order counts too: links gathered page by page must follow the order in which qpdf lists
    // them.
    EXPECT_EQ(ours, uris);
    EXPECT_EQ(doc.Pages(0).GetWebLinkURL(7), "");
}

TEST_F(PdfText, OutlineAndInformation) {
    TPdfDocument doc;
    doc.LoadFromFile(Fixture("gs_3pages.pdf"));
    const std::vector<TRSPdfBookmark> b = doc.GetBookmarks();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].Title, "Chapter one");
    EXPECT_EQ(b[0].DestIndex, 0);
    ASSERT_EQ(b[0].Children.size(), 2u);
    EXPECT_EQ(b[0].Children[1].Title, "Section 1.2");
    EXPECT_EQ(b[0].Children[1].DestIndex, 1);
    EXPECT_EQ(b[1].DestIndex, 2);
    EXPECT_EQ(doc.GetMetaText("Title"), "Rastrum test document");
    EXPECT_EQ(doc.GetMetaText("Author"), "Rastrum tests");
    EXPECT_EQ(doc.GetMetaText("NoSuchKey"), "");
    // Version 1.7 is reported as the whole number 17.
    EXPECT_EQ(doc.FileVersion(), 17);
    // The file identifier: the bytes the trailer's /ID gives in hexadecimal (both the same
    // in a file written once).
    const std::string raw = ReadAll(Fixture("gs_3pages.pdf"));
    const size_t id = raw.find("/ID [<");
    ASSERT_NE(id, std::string::npos);
    // "/ID [<" is six characters long, so the digits start at id + 6 and end before the next ">".
    const std::string hex = raw.substr(id + 6, raw.find('>', id) - id - 6);
    std::string fromFile;
    // Two hexadecimal digits make one byte, so "1F" becomes 31 and the 16-byte identifier takes 32
    // digits.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        fromFile += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(fromFile.size(), 16u);
    EXPECT_EQ(doc.GetFileIdentifier(0), fromFile);
    EXPECT_EQ(doc.GetFileIdentifier(1), fromFile);
    EXPECT_EQ(doc.GetFileIdentifier(7), "");
    // -1 has every permission bit set, the answer for a document without encryption; the encrypted
    // one below must report something else.
    EXPECT_EQ(doc.DocPermissions(), -1);
    TPdfDocument enc;
    enc.LoadFromFile(Fixture("qpdf_encrypted.pdf"), "secret");
    EXPECT_EQ(enc.SecurityHandlerRevision(), 6);
    EXPECT_NE(enc.DocPermissions(), -1);
}

} // namespace pdf_text_test
