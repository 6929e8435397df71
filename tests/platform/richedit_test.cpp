// The formatted-text box: the model in and out, formats over ranges, search, measuring
// and rendering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richedit.h"
#include "rtfreader.h"

namespace rs {
namespace richedit_test {

// Loads documents into a rich edit box and checks the model, formats, search positions, pixels and
// sizes it gives back. SampleDocument parses one RTF text into four paragraphs that the model and
// format tests share, so their offsets and expected values depend on its exact wording. Formats
// are read and written at the current selection, which makes SetSelection the first step of each
// such check. The masks say which fields have one value over the range when reading, and which
// fields to change when writing.
TRTFDocument SampleDocument() {
    return ParseRTF(
        R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}{\f1 DejaVu Serif;}})"
        R"({\colortbl;\red200\green0\blue0;\red0\green0\blue200;\red255\green255\blue0;})"
        R"(\pard\qc\li400\fi-200\ri100\sb60\sa120\sl300\slmult0\tqr\tldot\tx3000\tx4000 )"
        R"({\f1\fs32\b\cf1 Title}{\f0\fs20  and {\i it}{\sub 2}{\super 3}{\highlight3 hi}{\uldashd\ulc2 dd}{\v hid}})"
        R"(\par\pard{\*\pn\pnlvlbody\pnlcltr\pnstart2}{\f0\fs24 item}\par)"
        R"(\pard{\*\pn\pnlvlbody\pnlcltr\pnstart2}{\f0\fs24 next}\par)"
        R"(\pard{\f0\fs24 see {\field{\*\fldinst{HYPERLINK "https://example.org/"}}{\fldrslt{\ul site}}}})"
        R"({\pict\pngblip\picw1\pich1\picwgoal300\pichgoal300 )"
        R"(89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63f8cfc0f01f00050001ff89993d1d0000000049454e44ae426082})"
        R"({\object\objemb{\*\objclass RastrumFile}{\*\objname notes.txt}{\*\objdata 6869}}})");
}

TEST(RichEditBox, KeepsTheModelThroughTheDocument) {
    TRichEditBox box;
    const TRTFDocument d = SampleDocument();
    ASSERT_EQ(d.Paragraphs.size(), 4u);
    box.SetDocument(d);
    EXPECT_EQ(box.Document(), d);
    // Paragraphs are joined by CR LF and hidden text is included, while the picture and the object
    // at the end add no characters.
    EXPECT_EQ(box.Text(), "Title and it23hiddhid\r\nitem\r\nnext\r\nsee site");
    EXPECT_EQ(WriteRTF(box.Document()), WriteRTF(d));
    // Setting the document from code doesn't count as a change by the user.
    EXPECT_FALSE(box.Modified());
}

// A box just made holds no change of the user's: not modified, nothing to undo or redo (a
// Save that waits for a change stays disabled, Undo has nothing to take back).
TEST(RichEditBox, ANewBoxIsUnmodifiedWithNothingToUndo) {
    TRichEditBox box;
    EXPECT_FALSE(box.Modified());
    EXPECT_FALSE(box.CanUndo());
    EXPECT_FALSE(box.CanRedo());
}

TEST(RichEditBox, CharacterFormatsOverRanges) {
    TRichEditBox box;
    box.SetDocument(SampleDocument());
    // "Title" alone: one format; "Title and" mixes face, size, bold and colour.
    box.SetSelection(0, 5, false);
    uint32_t mask = 0;
    TRichCharFormat f = box.CharFormat(TRichScope::rsSelection, mask);
    EXPECT_EQ(mask, richcf::All);
    EXPECT_EQ(f.Face, "DejaVu Serif");
    // \fs32 counts half-points: 16 points at 20 twips each are 320 twips.
    EXPECT_EQ(f.SizeTwips, 320);
    EXPECT_TRUE(f.Bold);
    EXPECT_FALSE(f.AutoColor);
    EXPECT_EQ(f.Color, RGB(200, 0, 0));
    box.SetSelection(0, 9, false);
    box.CharFormat(TRichScope::rsSelection, mask);
    // " and" is in the other face, 10 points, not bold and in the automatic colour, so these four
    // bits drop out.
    EXPECT_EQ(mask & (richcf::Face | richcf::Size | richcf::Bold | richcf::Color), 0u);
    // A set bit means the field is uniform, not that it is on: neither piece is italic here.
    EXPECT_NE(mask & richcf::Italic, 0u);

    // Writing one field keeps the others of every piece.
    TRichCharFormat w;
    w.Italic = true;
    // w holds defaults apart from Italic. The mask keeps its face, size and weight from replacing
    // those of the text.
    box.SetCharFormat(TRichScope::rsSelection, w, richcf::Italic);
    box.SetSelection(0, 5, false);
    f = box.CharFormat(TRichScope::rsSelection, mask);
    EXPECT_TRUE(f.Italic);
    EXPECT_TRUE(f.Bold);
    EXPECT_EQ(f.SizeTwips, 320);
    const TRTFDocument back = box.Document();
    // The change also has to reach the exported model, where the title is still the first run with
    // its own font.
    EXPECT_TRUE(back.Paragraphs[0].Runs[0].Italic);
    EXPECT_EQ(back.Paragraphs[0].Runs[0].FontName, "DejaVu Serif");
}

TEST(RichEditBox, ParagraphFormatsAndLists) {
    TRichEditBox box;
    box.SetDocument(SampleDocument());
    box.SetSelection(0, 0, false);
    uint32_t mask = 0;
    TRichParaFormat p = box.ParaFormat(mask);
    EXPECT_EQ(p.Alignment, 3);
    EXPECT_EQ(p.StartIndent, 200);
    EXPECT_EQ(p.Offset, 200);
    EXPECT_EQ(p.RightIndent, 100);
    EXPECT_EQ(p.TabCount, 2);
    // A tab packs its position into the low 24 bits, the alignment from bit 24 (2 for \tqr) and
    // the leader from bit 28 (1 for \tldot).
    EXPECT_EQ(p.Tabs[0], 3000u | (2u << 24) | (1u << 28));
    EXPECT_EQ(p.LineSpacingRule, 3);
    // Both list items in one list; turning the second off leaves the first numbered.
    const int32_t item = static_cast<int32_t>(std::string("Title and it23hiddhid").size()) + 1;
    // A paragraph break counts as one position here, although Text() writes two characters for it.
    // "item" is four characters plus its break, so item + 5 is the start of "next".
    box.SetSelection(item + 5, item + 5, false);
    p = box.ParaFormat(mask);
    EXPECT_EQ(p.Numbering, 3);
    EXPECT_EQ(p.NumberingStart, 2);
    p.Numbering = 0;
    // The mask names the numbering alone, so the other fields read into p are not written back.
    box.SetParaFormat(p, richpf::Numbering);
    const TRTFDocument d = box.Document();
    EXPECT_EQ(d.Paragraphs[1].Numbering, TRTFNumbering::rnLowerLetter);
    EXPECT_EQ(d.Paragraphs[2].Numbering, TRTFNumbering::rnNone);
}

TEST(RichEditBox, FindsForwardBackwardWholeWordsAndCase) {
    TRichEditBox box;
    box.SetText("The cat scattered Cats; the CAT.");
    struct TCase {
        const char* Name;
        const char* What;
        int32_t Start, End;
        TRichFindOptions Options;
        int32_t Pos;
    };
    // "cat" occurs at 4, inside "scattered" at 9, in "Cats" at 18 and as "CAT" at 28. An End of -1
    // searches to the end of the text. The options are up, whole word and match case. Searching
    // up, Start is the upper end and End the lower limit, so a limit of 5 shuts out the match at
    // 4. A match must fit the range: 9 to 12 does not fit one ending at 11.
    const std::vector<TCase> cases = {
        {"down, any case", "cat", 0, -1, {}, 4},
        {"down from after the first", "cat", 5, -1, {}, 9},
        {"whole words", "cat", 5, -1, {false, true, false}, 28},
        {"match case", "CAT", 0, -1, {false, false, true}, 28},
        {"up from the end", "cat", 32, 0, {true, false, false}, 28},
        {"up, whole word, case", "cat", 27, 0, {true, true, true}, 4},
        {"up, not below the limit", "cat", 27, 5, {true, true, true}, -1},
        {"range ends inside a match", "cat", 5, 11, {}, -1},
        {"nothing", "dog", 0, -1, {}, -1},
    };
    for (const auto& c : cases) {
        int32_t len = 0;
        EXPECT_EQ(box.Find(c.What, c.Start, c.End, c.Options, len), c.Pos) << c.Name;
        // The length has a meaning only when something was found.
        if (c.Pos >= 0) {
            EXPECT_EQ(len, 3) << c.Name;
        }
    }
}

TEST(RichEditBox, RendersLikeTheDocumentAndPlacesTheBlock) {
    TRichEditBox box;
    box.SetDocument(ParseRTF(R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs24 Hello\par world})"));
    const TRect r{10, 5, 210, 105};
    // An opaque white canvas larger than r, so that any pixel of another value was drawn.
    auto blank = [] {
        TRichPixels p;
        p.Width = 240;
        p.Height = 120;
        p.Pixels.assign(240 * 120, 0xFFFFFFFFu);
        return p;
    };
    // At 96 pixels per inch and scale 1 the colour pass is Qt's drawing, pixel for pixel.
    TRichPixels ours = blank(), qt = blank();
    box.Render(ours, r, TRichHAlign::rhLeft, TRichVAlign::rvTop, 1, 1, 96, 96, false);
    box.DrawPlainInto(qt, r, 1, 1);
    EXPECT_EQ(ours.Pixels, qt.Pixels);
    // Without this, two canvases left blank would pass the comparison above.
    EXPECT_NE(ours.Pixels, blank().Pixels);

    // At 144 pixels per inch a 100-pixel rectangle is 1000 twips wide.
    TRichPixels p144 = blank();
    const TRichRenderInfo i144 = box.Render(p144, TRect{0, 0, 100, 50}, TRichHAlign::rhLeft,
                                            TRichVAlign::rvTop, 1, 1, 144, 144, false);
    // 100 pixels / 144 per inch * 1440 twips per inch = 1000.
    EXPECT_EQ(i144.LayoutTwips.Right - i144.LayoutTwips.Left, 1000);

    // Right and bottom put the measured block on the edges.
    TRichPixels placed = blank();
    const TRichRenderInfo i =
        box.Render(placed, r, TRichHAlign::rhRight, TRichVAlign::rvBottom, 1, 1, 96, 96, false);
    EXPECT_GT(i.UsedWidthTwips, 0);
    EXPECT_EQ(i.PlacedTwips.Left + i.UsedWidthTwips, i.LayoutTwips.Right);
    EXPECT_EQ(i.PlacedTwips.Top + i.UsedHeightTwips, i.LayoutTwips.Bottom);
    // Finds the last column and the lowest row with ink, to compare the reported placement with
    // what was really drawn.
    int32_t rightmost = -1, lowest = -1;
    for (int32_t y = 0; y < placed.Height; ++y)
        for (int32_t x = 0; x < placed.Width; ++x)
            if (placed.Pixels[static_cast<size_t>(y * placed.Width + x)] != 0xFFFFFFFFu) {
                rightmost = std::max(rightmost, x);
                lowest = std::max(lowest, y);
            }
    EXPECT_LE(rightmost, r.Right);
    // The ink may stop a little short of the edge, as a glyph can have blank space beside it and a
    // line has room for descenders below; hence the slack of 4 and 8 pixels.
    EXPECT_GE(rightmost, r.Right - 4);
    EXPECT_LE(lowest, r.Bottom);
    EXPECT_GE(lowest, r.Bottom - 8);
}

TEST(RichEditBox, MeasuresWrappedAndUnwrapped) {
    TRichEditBox box;
    box.SetDocument(ParseRTF(R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs24 one two three four five six})"));
    const int32_t w = box.TextWidth();
    EXPECT_GT(w, 100);
    // A width of 0 means no wrapping, so this is the height of a single line, the same as with a
    // width that holds the whole text.
    const int32_t one = box.TextHeight(0);
    EXPECT_EQ(box.TextHeight(w + 10), one);
    // A third of the width can't hold the text in two lines.
    EXPECT_GT(box.TextHeight(w / 3), 2 * one);
    // Twice the resolution: twice the pixels for the same twips.
    EXPECT_NEAR(box.TextHeight(0, 192, 192), 2 * one, 2);
}

} // namespace richedit_test
} // namespace rs
