// Image annotations: the Wang annotation block (marks written and read back, the block's
// layout, damaged and lying blocks) and the components' own annotation block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "classes.h"
#include "file_util.h"
#include "rsannot.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

using namespace rs;
using rs::test::AsString;

namespace {

// The bounds arrive as left, top, right, bottom. Fields not set here keep the defaults of
// TRSImagingObject, so tests that compare a whole attrib after a round trip also cover those
// defaults.
std::unique_ptr<TRSImagingObject> Mark(uint32_t Type, TRect Bounds) {
    auto o = std::make_unique<TRSImagingObject>();
    o->attrib.uType = Type;
    o->attrib.lrBounds = Bounds;
    o->attrib.bVisible = -1;
    o->attrib.dwReserved4 = 1046591;
    return o;
}

// Offsets of the named blocks called Name in a Wang block.
std::vector<size_t> FindBlocks(const std::string& B, const std::string& Name) {
    // The name is padded with zeros to the 8 bytes it takes in the block, so "OiDIB" is searched
    // as five letters and three zeros and cannot match a longer name. Each offset returned is that
    // of the name itself: the data size follows at +8 and the data at +12, which is what the
    // offsets in the tests below are built on. This is a plain byte search, so the same 8 bytes
    // inside a mark's text or picture would be found too.
    std::vector<size_t> r;
    std::string key = Name;
    key.resize(8, '\0');
    for (size_t p = B.find(key); p != std::string::npos; p = B.find(key, p + 1))
        r.push_back(p);
    return r;
}

// The settings hold one process-wide switch the text tests change.
class ScopedUTF8Annot {
  public:
    // The old value is read in the initializer, before the body overwrites the switch. The
    // destructor puts it back even when a failed ASSERT leaves the test early, so later tests see
    // the setting they expect.
    explicit ScopedUTF8Annot(bool V) : fOld(GetGlobalSettings()->UTF8EncodeImagingAnnot()) {
        GetGlobalSettings()->SetUTF8EncodeImagingAnnot(V);
    }
    ~ScopedUTF8Annot() { GetGlobalSettings()->SetUTF8EncodeImagingAnnot(fOld); }

  private:
    bool fOld;
};

} // namespace

TEST(ImagingAnnot, EmptyListWritesNothing) {
    TRSImagingAnnot A;
    EXPECT_TRUE(A.SaveToStandardBuffer().empty());
    // A null buffer is accepted when the size is 0.
    A.LoadFromStandardBuffer(nullptr, 0);
    EXPECT_EQ(A.ObjectsCount(), 0);
}

TEST(ImagingAnnot, FilledRectangleRoundTripAndBlockLayout) {
    TRSImagingAnnot A;
    auto m = Mark(OIAN_FILLED_RECT, {10, 20, 110, 70});
    m->attrib.rgbColor1 = ColorToRGBQuad(clRed);
    m->attrib.bHighlighting = -1;
    A.AddObject(std::move(m));
    const std::string b = AsString(A.SaveToStandardBuffer());

    // Header 0 and 1, then the global blocks "OiGroup" = "0" and "OiIndex" = "1".
    const std::string expectedStart = std::string("\0\0\0\0\1\0\0\0", 8) +
                                      std::string("\2\0\0\0\x0C\0\0\0OiGroup\0\2\0\0\0"
                                                  "0\0",
                                                  22) +
                                      std::string("\2\0\0\0\x0C\0\0\0OiIndex\0\2\0\0\0"
                                                  "1\0",
                                                  22);
    // The literals are split before the digit because "\0" followed by 0 or 1 would be read as one
    // longer octal escape. Each global block takes 22 bytes: type 4, size 4, name 8, data size 4,
    // data 2. The size 12 covers the name and the data size but not the 2 data bytes. With the 8
    // header bytes the next record starts at 8 + 22 + 22 = 52.
    EXPECT_EQ(b.substr(0, expectedStart.size()), expectedStart);
    // Then the mark's attributes record.
    EXPECT_EQ(GetCardinalLE(b.data() + 52), 5u);
    EXPECT_EQ(GetCardinalLE(b.data() + 56), 164u);
    EXPECT_EQ(GetCardinalLE(b.data() + 60), OIAN_FILLED_RECT);
    // The attributes start at 60, after the record's type and size. The mark type takes 4 bytes
    // and the bounds 16, so rgbColor1 starts 20 bytes in and its third byte is at 22.
    EXPECT_EQ(static_cast<uint8_t>(b[60 + 22]), 0xFF); // red byte of rgbColor1 (blue, green, red)

    TRSImagingAnnot R;
    // The flag is set first so that the check after loading shows the load clearing it, not just a
    // fresh object's state.
    R.SetUserChanged(true);
    R.LoadFromStandardBuffer(b.data(), static_cast<int32_t>(b.size()));
    EXPECT_FALSE(R.UserChanged());
    ASSERT_EQ(R.ObjectsCount(), 1);
    const TRSImagingObject* o = R.GetObject(0);
    EXPECT_EQ(o->attrib, A.GetObject(0)->attrib);
    EXPECT_EQ(RGBQuadToColor(o->attrib.rgbColor1), clRed);
    EXPECT_EQ(o->attrib.lrBounds, TRect(10, 20, 110, 70));
    // An index past the last mark gives null and does not raise.
    EXPECT_EQ(R.GetObject(1), nullptr);
}

TEST(ImagingAnnot, FreehandPointsBlock) {
    TRSImagingAnnot A;
    auto m = Mark(OIAN_FREEHAND_LINE, {5, 5, 50, 40});
    m->points = {{0, 0}, {20, 30}, {45, 35}};
    m->attrib.uLineSize = 3;
    A.AddObject(std::move(m));
    auto line = Mark(OIAN_STRAIGHT_LINE, {0, 0, 9, 9});
    line->points = {{0, 9}, {9, 0}};
    A.AddObject(std::move(line));
    const std::string b = AsString(A.SaveToStandardBuffer());
    const auto blocks = FindBlocks(b, "OiAnoDat");
    ASSERT_EQ(blocks.size(), 2u);
    // Data size 8 + 3 x 8 = 32: two counts and three points.
    EXPECT_EQ(GetCardinalLE(b.data() + blocks[0] + 8), 32u);
    EXPECT_EQ(GetCardinalLE(b.data() + blocks[0] + 12), 3u);
    EXPECT_EQ(GetCardinalLE(b.data() + blocks[0] + 16), 3u);

    TRSImagingAnnot R;
    R.LoadFromStandardBuffer(b.data(), static_cast<int32_t>(b.size()));
    ASSERT_EQ(R.ObjectsCount(), 2);
    EXPECT_EQ(R.GetObject(0)->points, (std::vector<TPoint>{{0, 0}, {20, 30}, {45, 35}}));
    EXPECT_EQ(R.GetObject(0)->pointsLen(), 3);
    EXPECT_EQ(R.GetObject(0)->attrib.uLineSize, 3u);
    EXPECT_EQ(R.GetObject(1)->points, (std::vector<TPoint>{{0, 9}, {9, 0}}));
    // Each mark has its own "OiIndex": 0 and 1.
    const auto idx = FindBlocks(b, "OiIndex");
    // Three for two marks, because the first match is the global "OiIndex" of the block's start;
    // the marks' own ones follow in list order.
    ASSERT_EQ(idx.size(), 3u);
    EXPECT_EQ(b.substr(idx[1] + 12, 2), std::string("0\0", 2));
    EXPECT_EQ(b.substr(idx[2] + 12, 2), std::string("1\0", 2));
}

TEST(ImagingAnnot, TextMarksAndTheirHeights) {
    // lfHeight after a round trip: -trunc(7.5 x -trunc(1000 / 7500 x lfHeight)).
    const struct {
        // For example -40: 1000 / 7500 x -40 is -5.33, cut to -5 and negated to 5; 7.5 x 5 is
        // 37.5, cut to 37 and negated to -37. A height of -7 gives -0.93, which is cut to 0, so
        // small heights are lost, while multiples of 7.5 such as -75 and 300 come back unchanged.
        int32_t Height;
        int32_t Read;
    } heights[] = {{-75, -75}, {-40, -37}, {0, 0}, {-7, 0}, {300, 300}};
    for (const bool utf8 : {true, false}) {
        ScopedUTF8Annot scope(utf8);
        for (const auto& h : heights) {
            SCOPED_TRACE(std::to_string(h.Height) + (utf8 ? " utf8" : " 8-bit"));
            TRSImagingAnnot A;
            // The second text fits Windows-1252 (the euro sign included), the Cyrillic one does
            // not. It must come back with the switch off as well, so the 8-bit form cannot be used
            // for it. The empty text checks that a mark without characters still keeps its font.
            for (const std::string& text :
                 {std::string("Hello\r\nWorld"), std::string("Gr\u00fc\u00dfe \u20ac"),
                  std::string("\u041f\u0440\u0438"), std::string()}) {
                auto m = Mark(OIAN_ATTACH_A_NOTE, {0, 0, 100, 30});
                m->text = text;
                m->attrib.lfFont.lfHeight = h.Height;
                m->attrib.lfFont.lfWeight = 700;
                SetLogFontFaceName(m->attrib.lfFont, "Arial");
                m->attrib.rgbColor2 = ColorToRGBQuad(clYellow);
                A.AddObject(std::move(m));
            }
            const auto b = A.SaveToStandardBuffer();
            TRSImagingAnnot R;
            R.LoadFromStandardBuffer(b.data(), static_cast<int32_t>(b.size()));
            ASSERT_EQ(R.ObjectsCount(), 4);
            for (int32_t i = 0; i < 4; ++i) {
                EXPECT_EQ(R.GetObject(i)->text, A.GetObject(i)->text);
                EXPECT_EQ(R.GetObject(i)->attrib.lfFont.lfHeight, h.Read);
                EXPECT_EQ(LogFontFaceName(R.GetObject(i)->attrib.lfFont), "Arial");
                EXPECT_EQ(R.GetObject(i)->attrib.lfFont.lfWeight, 700);
            }
        }
    }
    // The bytes stored: UTF-8 with the switch on; Windows-1252 where it holds the text.
    for (const bool utf8 : {true, false}) {
        ScopedUTF8Annot scope(utf8);
        TRSImagingAnnot A;
        auto m = Mark(OIAN_TYPED_TEXT, {0, 0, 10, 10});
        m->text = "\u00e9";
        A.AddObject(std::move(m));
        const std::string b = AsString(A.SaveToStandardBuffer());
        const auto t = FindBlocks(b, "OiAnText");
        ASSERT_EQ(t.size(), 1u);
        // The block's data starts at +12 from the name. Inside it the text length is at 12 and the
        // text at 16. The length leaves out the closing zero, while the comparison below includes
        // it, hence 2 against 3 bytes in UTF-8 and 1 against 2 in Windows-1252.
        EXPECT_EQ(GetCardinalLE(b.data() + t[0] + 12 + 12), utf8 ? 2u : 1u); // the text length
        EXPECT_EQ(b.substr(t[0] + 12 + 16, utf8 ? 3 : 2),
                  utf8 ? std::string("\xC3\xA9\0", 3) : std::string("\xE9\0", 2));
    }
}

TEST(ImagingAnnot, ImageMarkCarriesItsBitmap) {
    TRSImagingAnnot A;
    auto m = Mark(OIAN_IMAGE_EMBEDDED, {0, 0, 3, 2});
    m->image = std::make_unique<TRSBitmap>(3, 2, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 2; ++y) {
        auto* row = static_cast<uint8_t*>(m->image->GetScanLine(y));
        // Three pixels of 3 bytes make 9 bytes a row. The values run 0 to 8 in the first row and
        // 10 to 18 in the second, so swapped rows, swapped channels or a shifted row would show in
        // the comparison after loading.
        for (int32_t x = 0; x < 9; ++x)
            row[x] = static_cast<uint8_t>(10 * y + x);
    }
    A.AddObject(std::move(m));
    A.AddObject(Mark(OIAN_IMAGE_EMBEDDED, {0, 0, 1, 1})); // no image
    const std::string b = AsString(A.SaveToStandardBuffer());
    const auto ano = FindBlocks(b, "OiAnoDat");
    ASSERT_EQ(ano.size(), 2u);
    EXPECT_EQ(GetCardinalLE(b.data() + ano[0] + 8), 56u);
    EXPECT_EQ(GetCardinalLE(b.data() + ano[0] + 12), 1u);
    EXPECT_EQ(GetCardinalLE(b.data() + ano[0] + 16), 1000u);
    // Both marks write an "OiAnoDat" block, but the one without a bitmap writes no "OiDIB", and it
    // must read back with a null image.
    EXPECT_EQ(FindBlocks(b, "OiDIB").size(), 1u);

    TRSImagingAnnot R;
    R.LoadFromStandardBuffer(b.data(), static_cast<int32_t>(b.size()));
    ASSERT_EQ(R.ObjectsCount(), 2);
    const TRSBitmap* img = R.GetObject(0)->image.get();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->GetWidth(), 3);
    EXPECT_EQ(img->GetHeight(), 2);
    for (int32_t y = 0; y < 2; ++y) {
        auto* row = static_cast<const uint8_t*>(const_cast<TRSBitmap*>(img)->GetScanLine(y));
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(row[x], 10 * y + x);
    }
    EXPECT_EQ(R.GetObject(1)->image, nullptr);
}

TEST(ImagingAnnot, AssignCopiesDeeplyAndAppendingLoads) {
    TRSImagingAnnot A;
    auto m = Mark(OIAN_HOLLOW_RECT, {1, 2, 3, 4});
    m->image = std::make_unique<TRSBitmap>(2, 2, TRSPixelFormat::rs24RGB);
    A.AddObject(std::move(m));
    TRSImagingAnnot B;
    // Assign marks the target as changed by the user, whereas a load from a buffer clears that
    // flag. The image must be a bitmap of its own: with a shared pointer both lists would own and
    // free the same one.
    B.Assign(&A);
    EXPECT_TRUE(B.UserChanged());
    ASSERT_EQ(B.ObjectsCount(), 1);
    EXPECT_NE(B.GetObject(0)->image.get(), A.GetObject(0)->image.get());
    EXPECT_EQ(B.GetObject(0)->image->GetWidth(), 2);
    // Changing the source afterwards must not reach the copy, whose line size stays at the default
    // 0.
    A.GetObject(0)->attrib.uLineSize = 9;
    EXPECT_EQ(B.GetObject(0)->attrib.uLineSize, 0u);
    // Loading appends to the marks already there.
    const auto b = A.SaveToStandardBuffer();
    B.LoadFromStandardBuffer(b.data(), static_cast<int32_t>(b.size()));
    EXPECT_EQ(B.ObjectsCount(), 2);
    B.Clear();
    EXPECT_EQ(B.ObjectsCount(), 0);
    // The parameters stream carries no marks.
    TMemoryStream s;
    A.SaveToStream(s);
    EXPECT_EQ(s.Size(), 0);
}

TEST(ImagingAnnot, DamagedBlocksStayInside) {
    TRSImagingAnnot A;
    auto t = Mark(OIAN_TYPED_TEXT, {0, 0, 10, 10});
    t->text = "text";
    A.AddObject(std::move(t));
    auto f = Mark(OIAN_FREEHAND_LINE, {0, 0, 10, 10});
    f->points = {{1, 1}, {2, 2}, {3, 3}};
    A.AddObject(std::move(f));
    auto img = Mark(OIAN_IMAGE_EMBEDDED, {0, 0, 2, 2});
    img->image = std::make_unique<TRSBitmap>(2, 2, TRSPixelFormat::rs24RGB);
    A.AddObject(std::move(img));
    const std::string b = AsString(A.SaveToStandardBuffer());
    // Every cut of the block: no read outside it (the copy is exactly the cut bytes).
    for (size_t cut = 0; cut <= b.size(); ++cut) {
        // The part is copied to a vector of its own so that a read past the cut leaves the
        // allocation, where a memory checker can see it; a shorter size passed with the full
        // buffer would hide it. The cut of 0 passes an empty vector. A cut may lose marks or their
        // data but must not produce more than the three written.
        std::vector<uint8_t> part(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(cut));
        TRSImagingAnnot R;
        R.LoadFromStandardBuffer(part.data(), static_cast<int32_t>(part.size()));
        EXPECT_LE(R.ObjectsCount(), 3);
    }

    // A point count far above the points present: only those present are taken.
    std::string lying = b;
    // The text mark keeps its data in "OiAnText", so the first "OiAnoDat" belongs to the freehand
    // mark; the image mark has a later one.
    const size_t ano = FindBlocks(lying, "OiAnoDat")[0];
    // Offset 16 is the second of the two point counts. The block's own data size stays true, and
    // it limits the points taken to three.
    PutCardinalLE(lying.data() + ano + 16, 0x7FFFFFFF);
    TRSImagingAnnot R;
    R.LoadFromStandardBuffer(lying.data(), static_cast<int32_t>(lying.size()));
    ASSERT_EQ(R.ObjectsCount(), 3);
    EXPECT_EQ(R.GetObject(1)->pointsLen(), 3);

    // A named block whose size runs past the end ends the parse; the marks before it stay.
    lying = b;
    // Offset 8 is the data size. The value is so near the largest int32_t that adding the block's
    // offset to it in signed 32 bits would overflow, so the end test must not rely on such a sum.
    // The image mark after this block is lost.
    PutCardinalLE(lying.data() + ano + 8, 0x7FFFFFF0);
    TRSImagingAnnot R2;
    R2.LoadFromStandardBuffer(lying.data(), static_cast<int32_t>(lying.size()));
    EXPECT_EQ(R2.ObjectsCount(), 2); // the text mark, and the freehand mark with its attributes only
    EXPECT_EQ(R2.GetObject(1)->pointsLen(), 0);
}

TEST(ImagingAnnot, UnknownRecordsAreSkippedBySize) {
    TRSImagingAnnot A;
    A.AddObject(Mark(OIAN_HOLLOW_RECT, {1, 1, 5, 5}));
    A.AddObject(Mark(OIAN_FILLED_RECT, {2, 2, 6, 6}));
    std::string b = AsString(A.SaveToStandardBuffer());
    // Put a record of type 9 with 7 bytes of data before the second mark's attributes.
    const size_t second = b.find(std::string("\5\0\0\0\xA4\0\0\0\6\0\0\0", 12));
    ASSERT_NE(second, std::string::npos);
    // Eight bytes of record header and 7 of data. The data imitates the start of an attributes
    // record, so a reader that looked for the next known type instead of skipping by the size
    // would take it for a mark and lose its place.
    b.insert(second, std::string("\x09\0\0\0\x07\0\0\0\5\0\0\0\xA4\0\0", 15));
    TRSImagingAnnot R;
    R.LoadFromStandardBuffer(b.data(), static_cast<int32_t>(b.size()));
    ASSERT_EQ(R.ObjectsCount(), 2);
    EXPECT_EQ(R.GetObject(1)->attrib.uType, OIAN_FILLED_RECT);
    // Marks of other types keep their attributes.
    TRSImagingAnnot O;
    O.AddObject(Mark(12, {0, 0, 1, 1}));
    const auto ob = O.SaveToStandardBuffer();
    TRSImagingAnnot OR;
    OR.LoadFromStandardBuffer(ob.data(), static_cast<int32_t>(ob.size()));
    ASSERT_EQ(OR.ObjectsCount(), 1);
    EXPECT_EQ(OR.GetObject(0)->attrib.uType, 12u);
}

TEST(ImagingAnnot, ColoursAndHeights) {
    EXPECT_EQ(ColorToRGBQuad(clRed), (TRGBQuad{0, 0, 255, 0}));
    // A TColor holds red in its lowest byte, so 0x123456 is blue 0x12, green 0x34 and red 0x56,
    // the order in which TRGBQuad lists them. The way back ignores the reserved byte, here 0x99.
    EXPECT_EQ(ColorToRGBQuad(ToColor(0x123456)), (TRGBQuad{0x12, 0x34, 0x56, 0}));
    EXPECT_EQ(RGBQuadToColor({0x12, 0x34, 0x56, 0x99}), ToColor(0x123456));
    const TRGBQuad sys = ColorToRGBQuad(clWindow); // a system colour is resolved
    EXPECT_EQ(sys.rgbReserved, 0);
    EXPECT_EQ(FontHeightToMarkHeight(-12), 90);
    // 13 x 7.5 is 97.5, cut toward zero to 97 with the sign turned. The way back gives 97 / 7.5 =
    // 12.93, cut to 12, so an odd height can lose one unit in a round trip.
    EXPECT_EQ(FontHeightToMarkHeight(13), -97);
    EXPECT_EQ(MarkHeightToFontHeight(90), -12);
    EXPECT_EQ(MarkHeightToFontHeight(-97), 12);
    // The product does not fit 32 bits, so the result is held at the largest value and does not
    // wrap.
    EXPECT_EQ(FontHeightToMarkHeight(INT32_MIN), INT32_MAX);
    TLogFontA f;
    SetLogFontFaceName(f, std::string(40, 'x'));
    // The face name field has 32 bytes, one of them for the closing zero, so 31 characters remain.
    EXPECT_EQ(LogFontFaceName(f), std::string(31, 'x'));
    SetLogFontFaceName(f, "\u00c9cole");
    EXPECT_EQ(static_cast<uint8_t>(f.lfFaceName[0]), 0xC9); // Windows-1252
    EXPECT_EQ(LogFontFaceName(f), "\u00c9cole");
    // After 30 letters one byte is left and the character needs three. It is dropped whole, since
    // part of it would leave invalid UTF-8.
    SetLogFontFaceName(f, std::string(30, 'a') + "\u4e16"); // UTF-8, cut before the 3-byte character
    EXPECT_EQ(LogFontFaceName(f), std::string(30, 'a'));
    SetLogFontFaceName(f, "\u5fae\u8f6f\u96c5\u9ed1");
    EXPECT_EQ(LogFontFaceName(f), "\u5fae\u8f6f\u96c5\u9ed1");
}

TEST(ImagingAnnot, ViewOperationsNeedTheViewLibrary) {
    // This program has no image view: every operation on views or through one fails
    // cleanly, and the vector-object view's operations always do.
    TRSImagingAnnot marks;
    marks.AddObject(Mark(OIAN_FILLED_RECT, {0, 0, 4, 4}));
    TRSDiverezUzuvo block;
    const std::string layers = "RSNVIEWANNOT" + std::string("RASTRUMLAYERS");
    // The 12 bytes of "RSNVIEWANNOT" make this a block of view layers and are not kept in its
    // data, which is why the size checked at the end is 13, the length of "RASTRUMLAYERS".
    block.LoadFromBuffer(layers.data(), static_cast<int32_t>(layers.size()));
    TRSBitmap target(8, 8, TRSPixelFormat::rs24RGB);
    TObject other;
    const struct {
        const char* Name;
        // The arguments are null or a plain TObject that is no view. Both must end in the same
        // exception, so the refusal has to come before the argument is used.
        std::function<void()> Call;
    } calls[] = {
        {"marks from view", [&] { marks.CopyFromTRastrumView(&other); }},
        {"marks to view", [&] { marks.CopyToTRastrumView(nullptr); }},
        {"marks drawn", [&] { marks.DrawToBitmap(&target, true); }},
        {"marks from vector objects", [&] { marks.CopyFromTRastrumVect(&other); }},
        {"marks to vector objects", [&] { marks.CopyToTRastrumVect(nullptr); }},
        {"block from view", [&] { block.CopyFromTRastrumView(&other); }},
        {"block to view", [&] { block.CopyToTRastrumView(nullptr); }},
        {"block drawn", [&] { block.DrawToBitmap(&target, false); }},
        {"block's layer count", [&] { (void)block.ObjectsCount(); }},
        {"block from vector objects", [&] { block.CopyFromTRastrumVect(&other); }},
        {"block to vector objects", [&] { block.CopyToTRastrumVect(nullptr); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.Name);
        try {
            c.Call();
            // Reached when the call returns normally. The failure is not fatal, so the remaining
            // operations are still tried; an exception of another type is not caught here and
            // fails the test.
            ADD_FAILURE() << "nothing raised";
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Unsupported operation");
        }
    }
    // Nothing changed.
    EXPECT_EQ(marks.ObjectsCount(), 1);
    EXPECT_FALSE(block.HasVectorialObjects());
    EXPECT_EQ(block.Data().Size(), 13);
}

// ===========================================================================
// TRSDiverezUzuvo

namespace {

// The start of a layer file with Count layers (magic, version, compression, count).
std::string LayersHeader(int32_t Count) {
    // The name takes 13 bytes and three 32-bit numbers follow at 13, 17 and 21, which makes 25.
    // The text added after them is no real layer record, so this serves to tell the kind of a
    // block, not to load layers.
    std::string s = "RASTRUMLAYERS";
    s.resize(25, '\0');
    PutInt32LE(s.data() + 13, 10310);
    PutInt32LE(s.data() + 17, -1);
    PutInt32LE(s.data() + 21, Count);
    return s + "layer records";
}

} // namespace

TEST(DiverezUzuvo, MagicTest) {
    bool vect = false;
    const struct {
        std::string Buffer;
        bool Result;
        // Checked for accepted buffers alone; a refused one leaves this output unspecified here.
        bool Vect;
    } cases[] = {
        {"DIVEREZUZUV", false, false},      {"DIVEREZUZUVO", true, true}, {"RSNVIEWANNOTdata", true, false},
        {"rsnviewannotdata", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Buffer);
        // The variable starts with the opposite of the expected answer, so a call that accepts the
        // buffer without setting it fails.
        vect = !c.Vect;
        EXPECT_EQ(TRSDiverezUzuvo::BufferContainsDiverezUzuvo(c.Buffer.data(),
                                                              static_cast<int32_t>(c.Buffer.size()), vect),
                  c.Result);
        if (c.Result) {
            EXPECT_EQ(vect, c.Vect);
        }
        EXPECT_EQ(TRSDiverezUzuvo::BufferContains(c.Buffer.data(), static_cast<int32_t>(c.Buffer.size())),
                  c.Result);
    }
}

TEST(DiverezUzuvo, BufferForms) {
    TRSDiverezUzuvo D;
    EXPECT_TRUE(D.IsEmpty());
    // An empty object counts as holding vector objects until a block of view layers is loaded.
    EXPECT_TRUE(D.HasVectorialObjects());
    EXPECT_TRUE(D.SaveToBuffer().empty());

    const std::string layers = "RSNVIEWANNOT" + LayersHeader(2);
    D.LoadFromBuffer(layers.data(), static_cast<int32_t>(layers.size()));
    EXPECT_FALSE(D.HasVectorialObjects());
    EXPECT_EQ(D.Data().Size(), static_cast<int64_t>(layers.size() - 12));
    // The magic is not stored with the data: saving puts it back according to the kind.
    EXPECT_EQ(AsString(D.SaveToBuffer()), layers);

    const std::string vect = "DIVEREZUZUVOrsv objects";
    D.LoadFromBuffer(vect.data(), static_cast<int32_t>(vect.size()));
    EXPECT_TRUE(D.HasVectorialObjects());
    EXPECT_EQ(AsString(D.SaveToBuffer()), vect);

    D.LoadFromBuffer("no magic at all", 15);
    // A buffer without a known magic empties the object; the vector block loaded before does not
    // survive.
    EXPECT_TRUE(D.IsEmpty());

    D.LoadFromBuffer(layers.data(), static_cast<int32_t>(layers.size()));
    TRSDiverezUzuvo C;
    C.Assign(&D);
    EXPECT_FALSE(C.HasVectorialObjects());
    EXPECT_EQ(AsString(C.SaveToBuffer()), layers);
    // Clearing the source shows that the assigned object has its own copy of the data.
    D.Clear();
    EXPECT_TRUE(D.IsEmpty());
    EXPECT_FALSE(C.IsEmpty());
}

TEST(DiverezUzuvo, StreamFormFindsTheKindFromTheData) {
    const struct {
        const char* Name;
        std::string Buffer;
        bool Vect;
    } cases[] = {
        {"view layers", "RSNVIEWANNOT" + LayersHeader(1), false},
        {"layer file without layers", "RSNVIEWANNOT" + LayersHeader(0), true},
        {"vector objects", "DIVEREZUZUVOobjects of the vector view", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSDiverezUzuvo D;
        D.LoadFromBuffer(c.Buffer.data(), static_cast<int32_t>(c.Buffer.size()));
        TMemoryStream s;
        D.SaveToStream(s);
        // The stream form is a 32-bit size and the data, without the magic. The reader therefore
        // has to tell the kind from the data: a layer file with at least one layer is view layers,
        // anything else here is vector objects.
        EXPECT_EQ(s.Size(), 4 + D.Data().Size());
        WriteInt32LE(s, 77); // what follows in the parameters stream stays unread
        s.SetPosition(0);
        TRSDiverezUzuvo R;
        R.LoadFromStream(s);
        EXPECT_EQ(R.HasVectorialObjects(), c.Vect);
        // The first 12 bytes are left out because the magic can change on the way: the layer file
        // with a count of 0 goes in as "RSNVIEWANNOT" and comes back as vector objects.
        EXPECT_EQ(AsString(R.SaveToBuffer()).substr(12), c.Buffer.substr(12));
        EXPECT_EQ(ReadInt32LE(s), 77);
    }
}

TEST(DiverezUzuvo, LyingStreamSizesFailCleanly) {
    // A negative size, one beyond the 3 bytes that follow, and the largest int32_t. The size has
    // to be refused before the old content is dropped, since the block loaded earlier must still
    // be there after the exception.
    for (const int32_t size : {-1, 1000, 0x7FFFFFFF}) {
        SCOPED_TRACE(size);
        TMemoryStream s;
        WriteInt32LE(s, size);
        s.WriteBuffer("abc", 3);
        s.SetPosition(0);
        TRSDiverezUzuvo D;
        const std::string keep = "DIVEREZUZUVOkept";
        D.LoadFromBuffer(keep.data(), static_cast<int32_t>(keep.size()));
        EXPECT_THROW(D.LoadFromStream(s), EReadError);
        EXPECT_EQ(AsString(D.SaveToBuffer()), keep);
    }
}

namespace {

// A little-endian TIFF with one directory: the width and a tag of undefined bytes.
std::string TiffWithTag(uint16_t Tag, const std::string& Data) {
    // The header gives 8 as the directory's offset. The directory takes 2 bytes for the count, 2 x
    // 12 for the entries and 4 for the next offset, so the data starts at 8 + 30 = 38. Data must
    // be longer than 4 bytes, because TIFF keeps shorter values inside the entry itself. Tag must
    // be above 256 to keep the entries in ascending order.
    std::string t("II*\0\x08\0\0\0", 8);
    auto put16 = [&](uint16_t v) {
        t.push_back(static_cast<char>(v));
        t.push_back(static_cast<char>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(static_cast<uint16_t>(v));
        put16(static_cast<uint16_t>(v >> 16));
    };
    put16(2);
    put16(256), put16(3), put32(1), put32(1);
    put16(Tag), put16(7), put32(static_cast<uint32_t>(Data.size())), put32(38);
    // A next offset of 0 ends the chain, so the file has one image and index 1 names none.
    put32(0);
    return t + Data;
}

} // namespace

TEST(DiverezUzuvo, FoundInATIFFTag) {
    const struct {
        const char* Name;
        std::string File;
        int32_t Image;
        bool Result;
    } cases[] = {
        {"layers block", TiffWithTag(40101, "RSNVIEWANNOT" + LayersHeader(1)), 0, true},
        {"vector block", TiffWithTag(40101, "DIVEREZUZUVOobjects"), 0, true},
        {"other bytes in the tag", TiffWithTag(40101, "SOMETHINGELSE"), 0, false},
        {"block in another tag", TiffWithTag(40102, "DIVEREZUZUVOobjects"), 0, false},
        {"image that is not there", TiffWithTag(40101, "DIVEREZUZUVOobjects"), 1, false},
        {"not a TIFF", "DIVEREZUZUVO and more bytes than a header", 0, false},
        {"cut TIFF", TiffWithTag(40101, "DIVEREZUZUVOobjects").substr(0, 40), 0, false},
    };
    rs::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream s;
        s.WriteBuffer(c.File.data(), static_cast<int64_t>(c.File.size()));
        s.SetPosition(0);
        // The cut file keeps its whole directory, which ends at 38, and 2 bytes of the data. The
        // tag is thus found with a size that runs past the end, and the answer must be false, not
        // an exception.
        EXPECT_EQ(TRSDiverezUzuvo::TIFFContainsDiverezUzuvo(s, c.Image), c.Result);
        EXPECT_EQ(s.Position(), 0); // restored after the reader moved it
        rs::test::WriteAll(dir.File("a.tif"), c.File);
        EXPECT_EQ(TRSDiverezUzuvo::TIFFContainsDiverezUzuvo(dir.File("a.tif"), c.Image), c.Result);
    }
    // The tag comes from the settings.
    const int32_t old = GetGlobalSettings()->ObjectsTIFFTag();
    // The same tag was refused in the cases above while the setting was at its old value. The
    // setting is process-wide, so it is put back below; the check between is an EXPECT, which does
    // not leave the test before that.
    GetGlobalSettings()->SetObjectsTIFFTag(40102);
    TMemoryStream s;
    const std::string f = TiffWithTag(40102, "DIVEREZUZUVOobjects");
    s.WriteBuffer(f.data(), static_cast<int64_t>(f.size()));
    s.SetPosition(0);
    EXPECT_TRUE(TRSDiverezUzuvo::TIFFContainsDiverezUzuvo(s, 0));
    GetGlobalSettings()->SetObjectsTIFFTag(old);
    // A file that cannot be opened raises, unlike one that opens but is no TIFF, for which the
    // answer is false.
    EXPECT_THROW(TRSDiverezUzuvo::TIFFContainsDiverezUzuvo(dir.File("missing.tif"), 0), EFOpenError);
}
