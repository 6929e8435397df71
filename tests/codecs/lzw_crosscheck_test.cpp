// The LZW coders against other implementations: TIFF strips through libtiff's tiffcp
// (Debian libtiff-tools) both ways, GIF frames through Pillow (python3-pil) and
// ImageMagick (imagemagick). A test whose tool is missing skips and says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "byte_fields.h"
#include "classes.h"
#include "file_util.h"
#include "required_tool.h"
#include "rsgiflzw.h"
#include "rstifflzw.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace lzw_crosscheck_test {

using test::Bytes;
using test::FindTool;
using test::Put16;
using test::Put32;
using test::RunTool;

// A Python with Pillow, or empty.
std::string PillowPython() {
    return test::FindPython("PIL.Image", {"/usr/bin/python3", "python3"});
}

// Makes a repeatable test image: a pixel repeats the one before it unless a draw from 0 to 99
// reaches RunBias. At 0 every pixel is drawn anew, at 85 about 15 in 100 are, and at 100 none is,
// so the whole image stays 0. The mask keeps values inside Bpp bits, which the GIF palettes rely
// on.
Bytes Pixels(size_t N, int Bpp, uint32_t Seed, int RunBias) {
    std::mt19937 rng(Seed);
    Bytes r(N);
    uint8_t cur = 0;
    for (auto& p : r) {
        if (static_cast<int>(rng() % 100) >= RunBias)
            cur = static_cast<uint8_t>(rng() & ((1u << Bpp) - 1));
        p = cur;
    }
    return r;
}

// ---------------------------------------------------------------------------
// A minimal classic little-endian TIFF: 8-bit grey, one sample, given strips.

Bytes MakeTiff(uint32_t W, uint32_t H, uint16_t Compression, const Bytes& Strip) {
    Bytes t{'I', 'I'};
    Put16(t, 42);
    Put32(t, 8);
    // The strip offset below is computed from this count, so it must equal the number of entry
    // calls. With 9 entries the directory takes 2 + 108 + 4 bytes after the 8-byte header, and the
    // strip starts at 122.
    const uint16_t n = 9;
    const uint32_t dataOfs = 8 + 2 + n * 12 + 4;
    Put16(t, n);
    // Writes one 12-byte directory entry holding a single value. A 16-bit value (type 3) sits in
    // the first half of the 4-byte value field, hence the two zero bytes after it; without them
    // later entries would shift.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        Put16(t, tag);
        Put16(t, type);
        Put32(t, 1);
        if (type == 3) {
            Put16(t, value);
            Put16(t, 0);
        } else {
            Put32(t, value);
        }
    };
    // TIFF wants directory entries in ascending tag order, so a new tag has to go in its numeric
    // place.
    entry(256, 4, W);
    entry(257, 4, H);
    entry(258, 3, 8);
    entry(259, 3, Compression);
    entry(262, 3, 1); // black is zero
    entry(273, 4, dataOfs);
    entry(277, 3, 1);
    // Rows per strip equals the height, so the one strip offset and the one byte count describe
    // the whole image.
    entry(278, 4, H);
    entry(279, 4, static_cast<uint32_t>(Strip.size()));
    // A next-directory offset of zero ends the chain: the file has one image.
    Put32(t, 0);
    t.insert(t.end(), Strip.begin(), Strip.end());
    return t;
}

// What ReadTiff finds. Compression stays 0 and Strips stays empty when the header is rejected, so
// the comparisons in the tests fail instead of passing on nothing.
struct TiffStrips {
    uint32_t Compression = 0, RowsPerStrip = 0;
    std::vector<Bytes> Strips;
};

// Reads the strips of the first directory of a little-endian TIFF (enough for what
// tiffcp writes from our files).
TiffStrips ReadTiff(const Bytes& t) {
    // The at() calls throw on a position past the end, so a truncated directory fails the test
    // instead of being read out of bounds.
    auto u16 = [&](size_t o) { return static_cast<uint32_t>(t.at(o) | (t.at(o + 1) << 8)); };
    auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
    TiffStrips r;
    if (t.size() < 8 || t[0] != 'I')
        return r;
    const size_t ifd = u32(4);
    const uint32_t n = u16(ifd);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0; i < n; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
        const size_t size = type == 3 ? 2 : 4;
        // Values that fit in four bytes are stored in the entry itself, otherwise the entry holds
        // their file offset. One 32-bit strip offset is inline, while ten of them take 40 bytes
        // and are found through the offset.
        const size_t at = count * size <= 4 ? e + 8 : u32(e + 8);
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < count; ++k)
            v.push_back(size == 2 ? u16(at + k * 2) : u32(at + k * 4));
        if (tag == 259)
            r.Compression = v.at(0);
        else if (tag == 278)
            r.RowsPerStrip = v.at(0);
        else if (tag == 273)
            offsets = v;
        else if (tag == 279)
            counts = v;
    }
    for (size_t i = 0; i < offsets.size() && i < counts.size(); ++i)
        r.Strips.emplace_back(t.begin() + offsets[i], t.begin() + offsets[i] + counts[i]);
    return r;
}

// Codes the image as one strip, a row per call. The id carries the coder's state from row to row,
// and the last call with null data ends the strip, so it must come before the stream's bytes are
// copied out. The image size must be a multiple of W, since each call reads W bytes.
Bytes EncodeRows(const Bytes& Img, uint32_t W) {
    TMemoryStream s;
    void* id = nullptr;
    for (size_t i = 0; i < Img.size(); i += W)
        TIFFLZWCompress(Img.data() + i, static_cast<int32_t>(W), s, id);
    TIFFLZWCompress(nullptr, 0, s, id);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

// One image shape for the TIFF tests. Name becomes the test's suffix, so it must be unique and
// hold only characters gtest accepts in names.
struct ImageCase {
    const char* Name;
    uint32_t W, H;
    int RunBias;
};

// The heights 157, 200 and 40 are not multiples of 16, so splitting them into 16-row strips leaves
// a short last strip. Flat is all zeros, the longest possible run.
const ImageCase kTiffCases[] = {
    {"Photo", 301, 157, 85},
    {"Noise", 512, 200, 0}, // many table clears
    {"Flat", 1000, 40, 100},
    {"OnePixel", 1, 1, 0},
};

// Gives each test its own directory and the tiffcp path. The tool check sits in SetUp because
// gtest does not run a test body after a skip there.
class LZWCrossTiff : public ::testing::TestWithParam<ImageCase> {
  protected:
    void SetUp() override {
        tiffcp_ = FindTool("tiffcp");
        RS_REQUIRE_TOOLS("tiffcp");
    }
    std::string tiffcp_;
    test::TempDir dir_;
};

// Wraps our coded strip as compression 5 (LZW), has tiffcp rewrite it uncompressed, and compares
// the plain bytes with the source image.
TEST_P(LZWCrossTiff, LibtiffDecodesOurStripsToTheSameBytes) {
    const auto& c = GetParam();
    const Bytes img = Pixels(size_t(c.W) * c.H, 8, 17 + c.W, c.RunBias);
    test::WriteAll(dir_.File("ours.tif"), MakeTiff(c.W, c.H, 5, EncodeRows(img, c.W)));
    ASSERT_EQ(RunTool({tiffcp_, "-c", "none", "-r", std::to_string(c.H), dir_.File("ours.tif"),
                       dir_.File("plain.tif")}),
              0);
    const TiffStrips plain = ReadTiff(test::ReadBytes(dir_.File("plain.tif")));
    // Compression 1 means uncompressed. Without this check, strips that were still coded would
    // show up only as a confusing pixel mismatch.
    ASSERT_EQ(plain.Compression, 1u);
    Bytes all;
    for (const auto& s : plain.Strips)
        all.insert(all.end(), s.begin(), s.end());
    EXPECT_EQ(all, img);
}

TEST_P(LZWCrossTiff, WeDecodeLibtiffStripsToTheSameBytes) {
    const auto& c = GetParam();
    const Bytes img = Pixels(size_t(c.W) * c.H, 8, 99 + c.W, c.RunBias);
    test::WriteAll(dir_.File("plain.tif"), MakeTiff(c.W, c.H, 1, img));
    // The first round asks for a single strip, the second for strips of 16 rows, so the decoder
    // also has to start afresh within one image.
    for (uint32_t rows : {c.H, 16u}) {
        ASSERT_EQ(RunTool({tiffcp_, "-c", "lzw", "-r", std::to_string(rows), dir_.File("plain.tif"),
                           dir_.File("lzw.tif")}),
                  0);
        const TiffStrips lzw = ReadTiff(test::ReadBytes(dir_.File("lzw.tif")));
        ASSERT_EQ(lzw.Compression, 5u);
        ASSERT_FALSE(lzw.Strips.empty());
        Bytes all;
        uint32_t y = 0;
        for (const auto& strip : lzw.Strips) {
            // The last strip may hold fewer rows than RowsPerStrip: 157 rows in strips of 16 give
            // nine full strips and one of 13.
            const uint32_t lines = std::min(lzw.RowsPerStrip, c.H - y);
            // Each strip is a separate LZW stream, so decoding starts with a null id and ends with
            // the null-data call that releases it. Carrying an id over would continue the previous
            // strip.
            void* id = nullptr;
            for (uint32_t r = 0; r < lines; ++r) {
                const uint8_t* row =
                    TIFFLZWDecompress(strip.data(), static_cast<int32_t>(strip.size()),
                                      static_cast<int32_t>(lines), static_cast<int32_t>(c.W), id, 1);
                ASSERT_NE(row, nullptr) << "strip row " << r;
                all.insert(all.end(), row, row + c.W);
            }
            TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1);
            y += lines;
        }
        EXPECT_EQ(all, img) << rows << " rows per strip";
    }
}

// Old-style strips (lowest bit first, no early change) are GIF code data with 8-bit
// literals, without the sub-block framing: libtiff and we must read them alike.
TEST_P(LZWCrossTiff, LibtiffAndWeReadOldStyleStripsAlike) {
    const auto& c = GetParam();
    const Bytes img = Pixels(size_t(c.W) * c.H, 8, 7 + c.W, c.RunBias);
    TMemoryStream s;
    // The coder gets a copy, so img stays the reference whatever happens to the buffer.
    Bytes copy = img;
    GIFLZWCompress(s, static_cast<int32_t>(c.H), static_cast<int32_t>(c.W), false, copy.data(), 8);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    Bytes strip;
    // Strips the GIF framing: byte 0 is the code size, then each block is a length byte and that
    // many data bytes, up to a zero length. A length of 255 at index 1 covers bytes 2 to 256, and
    // the next length is at 257.
    for (size_t i = 1; i < static_cast<size_t>(s.Size()) && p[i] != 0; i += p[i] + 1u)
        strip.insert(strip.end(), p + i + 1, p + i + 1 + p[i]);
    // The stream opens with the clear code 256 in nine bits, lowest bit first, which gives a zero
    // byte and then a set low bit. Decoders recognise old-style strips by this pattern, so the
    // rest of the test depends on it.
    ASSERT_EQ(strip.at(0), 0);
    ASSERT_EQ(strip.at(1) & 1, 1);

    test::WriteAll(dir_.File("old.tif"), MakeTiff(c.W, c.H, 5, strip));
    ASSERT_EQ(RunTool({tiffcp_, "-c", "none", "-r", std::to_string(c.H), dir_.File("old.tif"),
                       dir_.File("plain.tif")}),
              0);
    Bytes theirs;
    for (const auto& st : ReadTiff(test::ReadBytes(dir_.File("plain.tif"))).Strips)
        theirs.insert(theirs.end(), st.begin(), st.end());
    EXPECT_EQ(theirs, img);

    Bytes ours;
    void* id = nullptr;
    for (uint32_t r = 0; r < c.H; ++r) {
        // The fill order passed is 1, as for new-style strips; only the strip's first bytes tell
        // the decoder which style it has.
        const uint8_t* row = TIFFLZWDecompress(strip.data(), static_cast<int32_t>(strip.size()),
                                               static_cast<int32_t>(c.H), static_cast<int32_t>(c.W), id, 1);
        ASSERT_NE(row, nullptr);
        ours.insert(ours.end(), row, row + c.W);
    }
    TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1);
    EXPECT_EQ(ours, img);
}

INSTANTIATE_TEST_SUITE_P(Images, LZWCrossTiff, ::testing::ValuesIn(kTiffCases),
                         [](const auto& i) { return std::string(i.param.Name); });

// ---------------------------------------------------------------------------
// GIF files around our frame data; palette entry i is the grey (i, i, i), so that a
// decoder's grey output and its palette indices agree.

Bytes MakeGif(uint16_t W, uint16_t H, int Bpp, bool Interlaced, const Bytes& Pix) {
    Bytes g{'G', 'I', 'F', '8', '9', 'a'};
    Put16(g, W);
    Put16(g, H);
    // The flags announce a global palette, with Bpp - 1 as both colour resolution and palette
    // size. For 4 bits that is 0xB3, and a reader then expects 16 entries, which the loop below
    // must supply exactly.
    g.push_back(static_cast<uint8_t>(0x80 | ((Bpp - 1) << 4) | (Bpp - 1)));
    g.push_back(0);
    g.push_back(0);
    for (int i = 0; i < (1 << Bpp); ++i)
        g.insert(g.end(), 3, static_cast<uint8_t>(i));
    g.push_back(0x2C);
    Put16(g, 0);
    Put16(g, 0);
    Put16(g, W);
    Put16(g, H);
    // Only the interlace bit can be set. With no local palette announced, the frame uses the
    // global one.
    g.push_back(Interlaced ? 0x40 : 0);
    TMemoryStream s;
    Bytes copy = Pix;
    // The coder's output already holds the code size byte, the sub-blocks and the zero terminator,
    // so it goes into the file unchanged, followed only by the trailer byte.
    GIFLZWCompress(s, H, W, Interlaced, copy.data(), Bpp);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    g.insert(g.end(), p, p + s.Size());
    g.push_back(0x3B);
    return g;
}

struct GifCase {
    const char* Name;
    uint16_t W, H;
    int Bpp;
    bool Interlaced;
    int RunBias;
};

// The small interlaced heights reach the edges of the four passes (rows from 0 by 8, 4 by 8, 2 by
// 4, 1 by 2). Five rows give the second pass only row 4; three rows leave it empty and are stored
// in the order 0, 2, 1.
const GifCase kGifCases[] = {
    {"Bilevel", 97, 31, 1, false, 60},
    {"BilevelInterlaced", 13, 5, 1, true, 30},
    {"FourBits", 120, 90, 4, false, 70},
    {"EightBitNoise", 400, 300, 8, false, 0},
    {"EightBitInterlaced", 211, 77, 8, true, 80},
    {"ThreeRowsInterlaced", 50, 3, 5, true, 10},
};

class LZWCrossGif : public ::testing::TestWithParam<GifCase> {
  protected:
    Bytes Image() const {
        const auto& c = GetParam();
        return Pixels(size_t(c.W) * c.H, c.Bpp, 500 + c.W, c.RunBias);
    }
    test::TempDir dir_;
};

TEST_P(LZWCrossGif, PillowReadsTheSameIndices) {
    const std::string py = PillowPython();
    RS_REQUIRE_PYTHON("PIL.Image");
    const auto& c = GetParam();
    const Bytes img = Image();
    test::WriteAll(dir_.File("ours.gif"), MakeGif(c.W, c.H, c.Bpp, c.Interlaced, img));
    // Pillow's raw pixel bytes go from standard output to out.raw. Being one byte per pixel, they
    // equal the indices whether the image is opened as palette or as grey.
    ASSERT_EQ(RunTool({py, "-c",
                       "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
                       "sys.stdout.buffer.write(im.tobytes())",
                       dir_.File("ours.gif")},
                      dir_.File("out.raw")),
              0);
    EXPECT_EQ(test::ReadBytes(dir_.File("out.raw")), img);
}

TEST_P(LZWCrossGif, ImageMagickReadsTheSameIndices) {
    // The version-specific name is tried first, then the general one.
    std::string convert = FindTool("convert-im6.q16");
    if (convert.empty())
        convert = FindTool("convert");
    RS_REQUIRE_TOOLS("convert");
    const auto& c = GetParam();
    const Bytes img = Image();
    test::WriteAll(dir_.File("ours.gif"), MakeGif(c.W, c.H, c.Bpp, c.Interlaced, img));
    // The gray: output is headerless, and depth 8 makes it one byte per pixel, so the file can be
    // compared with the indices directly.
    ASSERT_EQ(RunTool({convert, dir_.File("ours.gif"), "-depth", "8", "gray:" + dir_.File("out.raw")}), 0);
    EXPECT_EQ(test::ReadBytes(dir_.File("out.raw")), img);
}

INSTANTIATE_TEST_SUITE_P(Frames, LZWCrossGif, ::testing::ValuesIn(kGifCases),
                         [](const auto& i) { return std::string(i.param.Name); });

} // namespace lzw_crosscheck_test
} // namespace rs
