// The BMP codec: the conformance files (BMP Suite, image-rs) against the reference RGBA8
// hashes of their manifest, built headers for the rules of the reader and writer, files
// written by ImageMagick read back, and our files read by Pillow and ImageMagick. Tests
// that need a program skip when it is missing (Debian packages python3-pil, imagemagick).
#include <gtest/gtest.h>

#include "codecs_started.h"
#include "manifest_tsv.h"

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../common/trickle_stream.h"
#include "byte_fields.h"
#include "classes.h"
#include "hash.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsalphaflatten.h"
#include "rsbmp.h"
#include "rscodecs_register.h"
#include "rsdibhelpers.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace bmp_test {

using test::Bytes;
using test::Put16;
using test::Put32;

// Ends with a slash, so a name from the manifest, with or without a folder such as image-rs/, can
// be appended as it is.
const std::string kDir = std::string(RS_TEST_DATA) + "/bmp/";

// A file that cannot be opened gives an empty result and no error. The conformance test asserts
// that the bytes are not empty for this reason, since otherwise a missing file would look like a
// refused one.
Bytes ReadFile(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Binary mode matters: in text mode some platforms would expand each byte 0x0A of the pixel data
// to two bytes.
void WriteFile(const std::string& Name, const Bytes& B) {
    std::ofstream out(Name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
}
// Little-endian read without a bounds check, so at + 4 must not exceed the size. The top byte is
// made unsigned before its shift because a byte promotes to int, and 0x80 shifted by 24 does not
// fit there.
uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Little-endian as well: the signature bytes 'B' (0x42) and 'M' (0x4D) come out as 0x4D42.
uint16_t Get16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// A 40-byte info header (resolution 2835 px/m).
Bytes InfoHeader(int32_t w, int32_t h, int bits, uint32_t compression, uint32_t clrUsed = 0,
                 uint32_t hs = 40) {
    // Offsets that the tests patch or read later: width 4, height 8, planes 12, bits 14,
    // compression 16, image size 20, the two resolutions 24 and 28, colours used 32, important
    // colours 36. In a complete file each lies 14 bytes further on.
    Bytes d;
    Put32(d, hs);
    Put32(d, static_cast<uint32_t>(w));
    // The cast keeps the bit pattern of a negative height: -3 is stored as 0xFFFFFFFD, which marks
    // rows stored top to bottom.
    Put32(d, static_cast<uint32_t>(h));
    Put16(d, 1);
    Put16(d, static_cast<uint32_t>(bits));
    Put32(d, compression);
    // The image size stays 0, also for the RLE files built on this header, so the reader gets no
    // help from this field in finding where their data end.
    Put32(d, 0);
    // 2835 pixels per metre are about 72 dpi (2835 * 0.0254 = 72.009).
    Put32(d, 2835);
    Put32(d, 2835);
    Put32(d, clrUsed);
    Put32(d, 0);
    // Pads a longer header with zeros: with hs = 108 the 68 extra bytes start at 40, where the bit
    // field test writes its masks. A value below 40 would cut off fields written above.
    d.resize(hs, 0);
    return d;
}

// A file header in front of a DIB whose pixels start PixelOffset bytes into it.
Bytes FileOf(const Bytes& Dib, uint32_t PixelOffset) {
    // The 14 bytes are the signature (2), file size (4), reserved (4) and pixel offset (4).
    Bytes f = {'B', 'M'};
    Put32(f, static_cast<uint32_t>(14 + Dib.size()));
    Put32(f, 0);
    // The caller counts from the start of the DIB and the file field from the start of the file,
    // so 40 becomes 54. Nothing checks the offset against the DIB, which lets a test pass 4000 for
    // a tiny file.
    Put32(f, 14 + PixelOffset);
    f.insert(f.end(), Dib.begin(), Dib.end());
    return f;
}

// The image as 8-bit RGBA, top row first; alpha from Mask when given.
Bytes RGBA8(TRSBitmap& B, TRSMask* Mask) {
    // Goes through colours, not stored samples, so two bitmaps of different pixel formats that
    // show the same picture give the same bytes. The tests rely on this to compare a palette image
    // with its 24-bit reading.
    Bytes v;
    v.reserve(static_cast<size_t>(B.Width()) * B.Height() * 4);
    for (int32_t y = 0; y < B.Height(); ++y) {
        // The mask holds one byte a pixel and its rows run in the same order as those of the
        // bitmap.
        const auto* a = Mask ? static_cast<const uint8_t*>(Mask->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB c = B.GetPixels(x, y);
            // TRGB lists blue first (red is written TRGB{0, 0, 255} below), so the channels are
            // named here to get the R, G, B, A order of the reference tools. Without a mask the
            // pixel counts as opaque.
            v.insert(v.end(), {c.r, c.g, c.b, static_cast<uint8_t>(a ? a[x] : 255)});
        }
    }
    return v;
}

// Only the pixel bytes are hashed, not the width and height. Two shapes with the same byte
// sequence hash alike, so the size is a separate check where it matters.
std::string Sha256(const Bytes& v) {
    return HashToHex(THashAlgorithm::haSHA256, v.data(), v.size());
}

int MaxDiff(const Bytes& a, const Bytes& b) {
    // 1000 is more than two bytes can differ by (255), so a size mismatch fails whatever tolerance
    // the caller allows. Two empty arrays give 0.
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// What a read gave.
struct ReadResult {
    // Becomes true only when the read has ended with the abort flag still clear.
    bool ok = false;
    TRSBitmap bitmap;
    TIOParams params;
    // Stays null when the reader delivers no alpha: when it was told to ignore it, or when the
    // channel is 0 or 255 throughout.
    std::unique_ptr<TRSMask> mask;
};

std::unique_ptr<ReadResult> ReadBytes(const Bytes& b, bool IgnoreAlpha = false, bool Native = false,
                                      bool Preview = false, bool NoFileHeader = false) {
    // Each call starts with an empty bitmap and fresh parameters, so a result cannot depend on an
    // earlier read.
    auto r = std::make_unique<ReadResult>();
    TMemoryStream s;
    s.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    // Writing leaves the position at the end; without the rewind the reader would find no data.
    s.SetPosition(0);
    bool aborting = false;
    TProgressRec prog;
    // The reader reports failure through this pointer and not through a return value, so the flag
    // must outlive the call.
    prog.Aborting = &aborting;
    // Has to be set before the read, because the reader takes the choice of pixel format from the
    // parameters.
    r->params.SetNativePixelFormat(Native);
    ReadBMPStream(s, r->bitmap, 0, r->params, prog, Preview, NoFileHeader, r->mask, IgnoreAlpha);
    r->ok = !aborting;
    return r;
}

Bytes Written(TRSBitmap& B, TIOParams& P, bool SaveAlpha) {
    TMemoryStream s;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    WriteBMPStream(s, B, P, SaveAlpha, prog);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // Bytes cannot do. After a failed write the caller still gets the bytes written so far.
    EXPECT_FALSE(aborting);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    // Copies the data out, as the memory belongs to the stream and goes away with it.
    return Bytes(p, p + s.Size());
}

// Starts the components for each test.
using BMPCodec = rs::test::CodecsStarted;

// ---------------------------------------------------------------------------
// The conformance files

using rs::test::TTsvRow;

std::vector<TTsvRow> Manifest() {
    // The manifest is parsed again on each call, so callers that go through it repeatedly read the
    // file repeatedly.
    return rs::test::ReadManifestTsv(kDir + "manifest.tsv");
}

// The reference keeps the alpha of the file.
bool ReferenceHasAlpha(const std::string& Mode) {
    // Matches "Matte" anywhere in the mode. For the other modes the caller reads with the alpha
    // ignored, so that RGBA8 writes 255 as the reference does.
    return Mode == "RGBA" || Mode == "LA" || Mode.find("Matte") != std::string::npos;
}

// Valid files whose decoding differs from the reference on purpose, and by how much.
//  - Fields of fewer than 8 bits are scaled to the nearest 8-bit value (31 -> 255). Pillow
//    truncates and ImageMagick rounds differently (by 1 for 5- and 6-bit fields);
//    ImageMagick also shifts short fields left instead of scaling them (a 4-bit 15 gives
//    240, a 1-bit 1 gives 128): up to 15, or 127 for a 1-bit field.
//  - An alpha channel that is 0 everywhere is taken as no alpha (the files of programs
//    that leave the byte or bit unused); ImageMagick makes such images transparent.
struct KnownDifference {
    // Greatest difference allowed in a single byte of the RGBA data, not an average.
    int tolerance;
    // Takes the alpha bytes from the reference before comparing, so only the colours count. Meant
    // for files whose alpha channel is 0 everywhere.
    bool ignoreAlpha;
};
// The keys are file names as the manifest spells them, folder included. A valid file that misses
// its hash and is not listed here fails the test. An example of a difference of 1: the 5-bit value
// 3 is 3 * 255 / 31 = 24.7, which is 25 to the nearest and 24 truncated.
const std::map<std::string, KnownDifference> kKnownDifferences = {
    {"rgb16-565.bmp", {1, false}},
    {"rgb16-565pal.bmp", {1, false}},
    {"rgb16.bmp", {1, false}},
    {"rgb16bfdef.bmp", {1, false}},
    {"image-rs/Info_X1_R5_G5_B5.bmp", {1, false}},
    {"image-rs/Info_X1_R5_G5_B5_Top_Down.bmp", {1, false}},
    {"image-rs/V3_A1_R5_G5_B5.bmp", {1, true}},
    {"image-rs/V3_A1_R5_G5_B5_Top_Down.bmp", {1, true}},
    {"image-rs/V3_A4_R4_G4_B4.bmp", {15, true}},
    {"image-rs/V3_A4_R4_G4_B4_Top_Down.bmp", {15, true}},
    {"image-rs/V3_R5_G6_B5.bmp", {1, false}},
    {"image-rs/V3_R5_G6_B5_Top_Down.bmp", {1, false}},
    {"image-rs/V3_X4_R4_G4_B4.bmp", {15, false}},
    {"image-rs/V3_X4_R4_G4_B4_Top_Down.bmp", {15, false}},
    {"image-rs/V4_R5_G6_B5.bmp", {1, false}},
    {"image-rs/V5_A1_R5_G5_B5.bmp", {1, false}},
    {"image-rs/rgba16-1924.bmp", {127, false}},
};

// RGBA8 of a file as the reference tool decodes it; empty when the tool is missing.
Bytes ReferenceRGBA(const std::string& Tool, const std::string& File) {
    // The result is empty both when the tool is missing and when it ends with an error; callers
    // cannot tell the two apart.
    std::string out;
    // A prefix test, so a tool name with something after "pillow" matches too. Other names fall
    // through to ImageMagick.
    if (Tool.rfind("pillow", 0) == 0) {
        const std::string py = test::FindPython("PIL.Image");
        if (py.empty())
            return {};
        // Writes to the binary buffer of stdout, since the text layer accepts no raw bytes.
        const std::string prog =
            "import sys\nfrom PIL import Image\n"
            "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\n";
        if (test::RunToolCapture({py, "-c", prog, File}, out) != 0)
            return {};
    } else {
        // The output format "rgba:-" sends bare samples without a header to stdout, and the depth
        // of 8 makes each sample one byte, whatever precision ImageMagick works in.
        const std::string convert = test::FindTool("convert");
        if (convert.empty() || test::RunToolCapture({convert, File, "-depth", "8", "rgba:-"}, out) != 0)
            return {};
    }
    return Bytes(out.begin(), out.end());
}

// A valid file passes in one of two ways: its hash equals the manifest's, or it is a listed
// difference and stays within its tolerance of what the reference tool gives now. For the other
// files both refusal and decoding are accepted, and a differing hash is only reported.
TEST_F(BMPCodec, ConformanceFilesMatchTheirReferences) {
    const std::vector<TTsvRow> rows = Manifest();
    // Keeps an empty or badly shortened manifest from passing as a run with nothing to complain
    // about.
    ASSERT_GT(rows.size(), 100u);
    int valid = 0, exact = 0, withinTolerance = 0, otherDecoded = 0, otherRefused = 0, skipped = 0;
    std::string differing; // questionable or bad files decoded otherwise than their reference
    for (const TTsvRow& r : rows) {
        SCOPED_TRACE(r.file);
        const Bytes file = ReadFile(kDir + r.file);
        ASSERT_FALSE(file.empty());
        const bool alpha = ReferenceHasAlpha(r.mode);
        // The second argument is IgnoreAlpha: a reference without alpha is compared with a reading
        // that drops the file's alpha.
        auto res = ReadBytes(file, !alpha);
        if (r.expect != "valid") {
            // Either a clean refusal or a sane image; never a sanitizer report.
            if (res->ok) {
                ++otherDecoded;
                // Noted for the summary only; a questionable or bad file has no decoding that the
                // reader must match.
                if (!r.hash.empty() && Sha256(RGBA8(res->bitmap, res->mask.get())) != r.hash)
                    differing += " " + r.file;
                EXPECT_GT(res->bitmap.Width(), 0);
                // The limit is 67108864 pixels, for instance 8192 x 8192. The product is formed in
                // 64 bits so that a huge size cannot wrap to a small one and pass.
                EXPECT_LE(int64_t{res->bitmap.Width()} * res->bitmap.Height(), int64_t{1} << 26);
            } else {
                ++otherRefused;
            }
            continue;
        }
        ++valid;
        ASSERT_TRUE(res->ok);
        ASSERT_EQ(res->bitmap.Width(), r.width);
        ASSERT_EQ(res->bitmap.Height(), r.height);
        const Bytes got = RGBA8(res->bitmap, res->mask.get());
        if (Sha256(got) == r.hash) {
            ++exact;
            continue;
        }
        // Reached only after the hash differs, so a listed file that does match exactly is counted
        // as exact and needs no tool.
        const auto known = kKnownDifferences.find(r.file);
        ASSERT_NE(known, kKnownDifferences.end()) << "differs from its reference";
        const Bytes ref = ReferenceRGBA(r.tool, kDir + r.file);
        if (ref.empty()) {
            // Without the tool there is nothing to measure the difference against; the file is
            // counted as unchecked and does not fail.
            ++skipped;
            continue;
        }
        // Ties the tool's output to the manifest first. With another tool version the comparison
        // below could otherwise pass or fail against a picture that is not the recorded reference.
        ASSERT_EQ(Sha256(ref), r.hash) << "the tool no longer gives the reference";
        Bytes cmp = got;
        // The size condition in the loop keeps it from reading past the end of ref. When the sizes
        // differ nothing is copied and MaxDiff returns 1000, which fails.
        if (known->second.ignoreAlpha)
            for (size_t k = 3; k < cmp.size() && cmp.size() == ref.size(); k += 4)
                cmp[k] = ref[k];
        EXPECT_LE(MaxDiff(cmp, ref), known->second.tolerance);
        ++withinTolerance;
    }
    // For the log only: a run with unchecked files passes, and this line is where that shows.
    std::printf("BMP conformance: %d valid files: %d exact, %d within the stated tolerance, %d unchecked "
                "(tool missing); questionable and bad files: %d decoded, %d refused; decoded otherwise than "
                "their reference:%s\n",
                valid, exact, withinTolerance, skipped, otherDecoded, otherRefused, differing.c_str());
}

// The questionable files that have a reference and that we decode: how many match it.
TEST_F(BMPCodec, QuestionableFilesThatMatchTheirReference) {
    // Unlike the conformance test, which only reports such files, this list makes a match
    // compulsory, so a change that alters one of these decodings fails here.
    for (const char* f : {"pal8offs.bmp", "pal8os2sp.bmp", "rgb24largepal.bmp", "rgb24prof.bmp",
                          "rgb24lprof.bmp", "rgb24prof2.bmp", "rgb32-xbgr.bmp", "pal1p1.bmp", "rgba32-1.bmp",
                          "pal8os2-hs.bmp", "pal8os2-sz.bmp", "pal8os2v2-sz.bmp", "pal8os2v2-40sz.bmp",
                          "image-rs/lenient/V5_A8_R8_G8_B8_Rgb_BadMask.bmp"}) {
        SCOPED_TRACE(f);
        for (const TTsvRow& r : Manifest()) {
            // The comparison runs for the row with exactly this name, so a file that is renamed
            // has to be renamed in the manifest and in the list above.
            if (r.file != f)
                continue;
            auto res = ReadBytes(ReadFile(kDir + f), !ReferenceHasAlpha(r.mode));
            ASSERT_TRUE(res->ok);
            EXPECT_EQ(Sha256(RGBA8(res->bitmap, res->mask.get())), r.hash);
        }
    }
}

// Compressions and layouts this reader does not decode fail with the abort flag and
// allocate nothing.
TEST_F(BMPCodec, UndecodedKindsFailCleanly) {
    for (const char* f :
         {"rgb24jpeg.bmp", "rgb24png.bmp", "rgb24rle24.bmp", "pal1huffmsb.bmp", "rgba64.bmp",
          "bad-gen-bitcount_7.bmp", "bad-gen-header_only.bmp", "bad-gen-height_neg_2pow31.bmp",
          "bad-gen-width_2pow31-1.bmp", "bad-gen-truncated_50pct.bmp", "bad-gen-offbits_beyond_eof.bmp",
          "bad-reallybig.bmp", "bad-shortfile.bmp", "bad-badbitcount.bmp", "bad-badwidth.bmp"}) {
        SCOPED_TRACE(f);
        auto res = ReadBytes(ReadFile(kDir + f));
        EXPECT_FALSE(res->ok);
        // ReadBytes starts with an empty bitmap, so a bitmap that is still empty shows that the
        // failure came before the allocation.
        EXPECT_TRUE(res->bitmap.IsEmpty());
    }
}

// ---------------------------------------------------------------------------
// Built headers: the reader's rules

TEST_F(BMPCodec, TopDownAndBottomUpRows) {
    // A positive height means the bottom row is stored first, a negative one the top row.
    for (int32_t h : {3, -3}) {
        SCOPED_TRACE(h);
        // One 24-bit pixel takes 3 bytes and rows are padded to a multiple of 4, hence the fourth
        // byte 0 in each row below.
        Bytes d = InfoHeader(1, h, 24, BI_RGB);
        for (uint8_t v : {10, 20, 30})
            d.insert(d.end(), {v, v, v, 0});
        auto r = ReadBytes(FileOf(d, 40));
        ASSERT_TRUE(r->ok);
        // Bitmap and parameters report 3 for both signs; the sign only says how the rows are
        // ordered.
        ASSERT_EQ(r->bitmap.Height(), 3);
        EXPECT_EQ(r->params.Height(), 3);
        // The stored rows are 10, 20, 30. With height 3 the last one stored is the top row, so row
        // 0 is 30; with -3 row 0 is 10.
        EXPECT_EQ(r->bitmap.GetPixels(0, 0).r, h < 0 ? 10 : 30);
        EXPECT_EQ(r->bitmap.GetPixels(0, 2).r, h < 0 ? 30 : 10);
    }
}

// The fourth byte becomes a mask only when it tells something: 0 throughout is taken as an unused
// byte and 255 throughout as opaque, and neither gives a mask.
TEST_F(BMPCodec, ThirtyTwoBitAlpha) {
    struct Case {
        const char* name;
        std::vector<uint8_t> alpha; // of the three pixels, stored order
        int32_t h;
        bool mask;
    };
    const Case cases[] = {
        {"all_zero", {0, 0, 0}, 3, false},
        {"all_255", {255, 255, 255}, 3, false},
        {"mixed", {0, 128, 255}, 3, true},
        {"mixed_top_down", {0, 128, 255}, -3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 32 bits a pixel fills 4 bytes, so the rows need no padding.
        Bytes d = InfoHeader(1, c.h, 32, BI_RGB);
        for (uint8_t a : c.alpha)
            d.insert(d.end(), {1, 2, 3, a});
        auto r = ReadBytes(FileOf(d, 40));
        ASSERT_TRUE(r->ok);
        ASSERT_EQ(r->mask != nullptr, c.mask);
        // Describes the layout of the file, so it is 4 even where no mask results.
        EXPECT_EQ(r->params.SamplesPerPixel(), 4);
        if (c.mask) {
            for (int k = 0; k < 3; ++k) {
                // Maps the stored row k to its place in the image. Bottom-up, the first stored
                // alpha (k = 0) belongs to row 2; top-down it belongs to row 0.
                const int32_t y = c.h < 0 ? k : 2 - k;
                EXPECT_EQ(static_cast<const uint8_t*>(r->mask->GetScanLine(y))[0], c.alpha[k]);
            }
        }
        // Ignored on request.
        EXPECT_EQ(ReadBytes(FileOf(d, 40), true)->mask, nullptr);
    }
}

TEST_F(BMPCodec, OneBitTables) {
    // The colour count in this header is 0, which stands for the full table of the depth, here 2
    // entries. The pixels therefore start at 40 + 2 * 4 = 48.
    auto oneBit = [](uint32_t c0, uint32_t c1) {
        Bytes d = InfoHeader(3, 1, 1, BI_RGB);
        Put32(d, c0);
        Put32(d, c1);
        d.insert(d.end(), {0x40, 0, 0, 0}); // indices 0, 1, 0
        return FileOf(d, 48);
    };
    // The members run blue, green, red, so red has its 255 in last place.
    const TRGB white{255, 255, 255}, black{0, 0, 0}, red{0, 0, 255}, blue{255, 0, 0};
    {
        auto r = ReadBytes(oneBit(0x00FFFFFF, 0)); // white, black: inverted
        ASSERT_TRUE(r->ok);
        EXPECT_EQ(r->bitmap.PixelFormat(), TRSPixelFormat::rs1g);
        EXPECT_EQ(r->bitmap.GetPixels(0, 0), white);
        EXPECT_EQ(r->bitmap.GetPixels(1, 0), black);
    }
    {
        auto r = ReadBytes(oneBit(0, 0x00FFFFFF)); // black, white: kept
        EXPECT_EQ(r->bitmap.PixelFormat(), TRSPixelFormat::rs1g);
        EXPECT_EQ(r->bitmap.GetPixels(0, 0), black);
        EXPECT_EQ(r->bitmap.GetPixels(1, 0), white);
    }
    // Other two-colour tables keep their colours.
    for (bool native : {false, true}) {
        // Entries read as 0x00RRGGBB: the first is red, the second blue. The grey one-bit format
        // cannot show them, so the reader gives indices with a palette when native formats are
        // asked for and 24-bit colours otherwise.
        auto r = ReadBytes(oneBit(0x00FF0000, 0x000000FF), false, native);
        EXPECT_EQ(r->bitmap.PixelFormat(), native ? TRSPixelFormat::rs8p : TRSPixelFormat::rs24RGB);
        EXPECT_EQ(r->bitmap.GetPixels(0, 0), red);
        EXPECT_EQ(r->bitmap.GetPixels(1, 0), blue);
        // The header states 0 colours; the count of 2 follows from the depth of 1 bit.
        EXPECT_EQ(r->params.ColorMapCount(), 2);
    }
}

TEST_F(BMPCodec, PaletteCounts) {
    struct Case {
        int bits;
        uint32_t clrUsed;
        int32_t expected;
    };
    // 300 is cut to the 256 that 8 bits can address, 0 at 4 bits means all 16, the table of a
    // 24-bit file is not counted, and 3 is taken as stated.
    for (const Case& c : {Case{8, 300, 256}, Case{4, 0, 16}, Case{24, 5, 0}, Case{8, 3, 3}}) {
        SCOPED_TRACE(c.clrUsed);
        Bytes d = InfoHeader(1, 1, c.bits, BI_RGB, c.clrUsed);
        // The entries really present in the file. At 24 bits the 5 stated entries are there
        // although the expected count is 0, so the pixels start at 40 + 20 = 60. For the stated
        // 300 only 256 are written, which puts them at 1064.
        const uint32_t tableEntries = c.bits <= 8 ? static_cast<uint32_t>(c.expected) : c.clrUsed;
        d.resize(d.size() + 4 * tableEntries, 0x11);
        // One row of 4 bytes holding index 0, which is within the table even for the case with 3
        // entries.
        d.resize(d.size() + 4, 0);
        auto r = ReadBytes(FileOf(d, 40 + 4 * tableEntries));
        ASSERT_TRUE(r->ok);
        EXPECT_EQ(r->params.ColorMapCount(), c.expected);
    }
}

TEST_F(BMPCodec, BitFieldsAreScaledFromTheirMasks) {
    struct Case {
        const char* name;
        int bits;
        // In the order red, green, blue, alpha; 0 means that the channel has no field.
        uint32_t masks[4];
        uint32_t pixel;
        TRGB colour;
        int alpha; // -1: no alpha
    };
    // 565_mid traced: 0x8410 holds red 16, green 32, blue 16. 16 * 255 / 31 = 131.6 gives 132 and
    // 32 * 255 / 63 = 129.5 gives 130. In 4444 the pixel 0x8F05 has alpha 8, red 15, green 0, blue
    // 5, which times 17 are 136, 255, 0, 85. In wide_24bit_field 0x800000 of 0xFFFFFF is just over
    // one half, so it rounds up to 128.
    const Case cases[] = {
        {"565_white", 16, {0xF800, 0x07E0, 0x001F, 0}, 0xFFFF, TRGB{255, 255, 255}, -1},
        {"555_white", 16, {0x7C00, 0x03E0, 0x001F, 0}, 0x7FFF, TRGB{255, 255, 255}, -1},
        {"565_mid", 16, {0xF800, 0x07E0, 0x001F, 0}, 0x8410, TRGB{132, 130, 132}, -1},
        {"4444", 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x8F05, TRGB{85, 0, 255}, 136},
        {"narrow_2bit", 16, {0x0030, 0x000C, 0x0003, 0}, 0x0015, TRGB{85, 85, 85}, -1},
        {"zero_mask", 16, {0, 0x07E0, 0x001F, 0}, 0xFFFF, TRGB{255, 255, 0}, -1},
        {"1010102", 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, 0xFFF003FF, TRGB{255, 0, 255}, 255},
        {"xbgr", 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, 0xAA0000FF, TRGB{0, 0, 255}, -1},
        {"wide_24bit_field", 32, {0xFFFFFF00, 0, 0, 0}, 0x80000000, TRGB{0, 0, 128}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In a version 4 header, and after a 40-byte header as bit fields.
        for (bool v4 : {true, false}) {
            // A 40-byte header with BI_BITFIELDS is followed by three masks; the fourth needs
            // BI_ALPHABITFIELDS. The version 4 header has its own alpha mask field, so
            // BI_BITFIELDS is enough there.
            const bool alphaMask = c.masks[3] != 0;
            Bytes d = InfoHeader(1, 1, c.bits, v4 || !alphaMask ? BI_BITFIELDS : BI_ALPHABITFIELDS, 0,
                                 v4 ? 108 : 40);
            for (int i = 0; i < 4; ++i)
                for (int b = 0; b < 4; ++b) {
                    // The version 4 header contains the masks at bytes 40 to 55, lowest byte
                    // first. They overwrite the zeros that InfoHeader padded with, so the size of
                    // the header does not change.
                    if (v4)
                        d[40 + 4 * i + b] = static_cast<uint8_t>(c.masks[i] >> (8 * b));
                }
            // Here the masks come after the header and make the DIB longer, so the pixels start at
            // 52 with three masks and at 56 with four.
            if (!v4)
                for (int i = 0; i < (alphaMask ? 4 : 3); ++i)
                    Put32(d, c.masks[i]);
            // Has to be taken after the masks and before the pixel, as it is the position where
            // the pixel starts.
            const uint32_t offset = static_cast<uint32_t>(d.size());
            if (c.bits == 16) {
                // The second value pads the 2-byte row to 4 bytes.
                Put16(d, c.pixel);
                Put16(d, 0);
            } else {
                Put32(d, c.pixel);
            }
            auto r = ReadBytes(FileOf(d, offset));
            ASSERT_TRUE(r->ok);
            EXPECT_EQ(r->bitmap.GetPixels(0, 0), c.colour);
            // A single pixel: any alpha other than 0 and 255 gives a mask.
            if (c.alpha > 0 && c.alpha < 255) {
                // Fatal, because the next line follows the pointer.
                ASSERT_NE(r->mask, nullptr);
                EXPECT_EQ(static_cast<const uint8_t*>(r->mask->GetScanLine(0))[0], c.alpha);
            } else {
                // Also covers the case 1010102: its alpha field is full (255), and an opaque
                // channel gives no mask.
                EXPECT_EQ(r->mask, nullptr);
            }
        }
    }
}

TEST_F(BMPCodec, ResolutionAndParameters) {
    // Overwrites both resolution fields, at 24 and 28 of the info header, with the same value.
    // Negative values are stored by their bit pattern.
    auto withPpm = [](int32_t ppm) {
        Bytes d = InfoHeader(1, 1, 24, BI_RGB);
        for (int i = 0; i < 4; ++i) {
            d[24 + i] = static_cast<uint8_t>(ppm >> (8 * i));
            d[28 + i] = static_cast<uint8_t>(ppm >> (8 * i));
        }
        d.resize(d.size() + 4, 0);
        return FileOf(d, 40);
    };
    // 3780 * 0.0254 = 96.01, so 96 dpi. Zero and negative resolutions say nothing usable, and the
    // defaults of the global settings take their place.
    EXPECT_EQ(ReadBytes(withPpm(3780))->params.DpiX(), 96);
    EXPECT_EQ(ReadBytes(withPpm(0))->params.DpiY(), GetGlobalSettings()->DefaultDPIY());
    EXPECT_EQ(ReadBytes(withPpm(-5))->params.DpiX(), GetGlobalSettings()->DefaultDPIX());
    auto r = ReadBytes(ReadFile(kDir + "pal8os2.bmp"), false, true);
    ASSERT_TRUE(r->ok);
    // These files differ in the kind of info header they carry, and the reader reports which kind
    // it met.
    EXPECT_EQ(r->params.BMP_Version(), TIOBMPVersion::ioBMP_BMOS2V1);
    EXPECT_EQ(r->bitmap.PixelFormat(), TRSPixelFormat::rs8p);
    EXPECT_EQ(r->params.BitsPerSample(), 8);
    EXPECT_EQ(r->params.SamplesPerPixel(), 1);
    EXPECT_EQ(r->params.ImageCount(), 1);
    EXPECT_EQ(ReadBytes(ReadFile(kDir + "pal8v5.bmp"))->params.BMP_Version(), TIOBMPVersion::ioBMP_V5);
    EXPECT_EQ(ReadBytes(ReadFile(kDir + "pal8v4.bmp"))->params.BMP_Version(), TIOBMPVersion::ioBMP_V4);
    EXPECT_EQ(ReadBytes(ReadFile(kDir + "pal8.bmp"))->params.BMP_Version(), TIOBMPVersion::ioBMP_BM3);
    EXPECT_EQ(ReadBytes(ReadFile(kDir + "pal8os2v2.bmp"))->params.BMP_Version(),
              TIOBMPVersion::ioBMP_BMOS2V2);
    auto rle = ReadBytes(ReadFile(kDir + "pal8rle.bmp"), false, true);
    // The compression is reported as it was in the file, though the bitmap itself holds plain
    // indices.
    EXPECT_EQ(rle->params.BMP_Compression(), TIOBMPCompression::ioBMP_RLE);
    EXPECT_EQ(rle->bitmap.PixelFormat(), TRSPixelFormat::rs8p);
    // Preview: the parameters only.
    auto p = ReadBytes(ReadFile(kDir + "rgb24.bmp"), false, false, true);
    EXPECT_TRUE(p->ok);
    EXPECT_EQ(p->params.Width(), 127);
    EXPECT_EQ(p->params.Height(), 64);
    // A preview succeeds with the size filled in and leaves the bitmap without pixels, so a caller
    // must not take success as proof of an image.
    EXPECT_TRUE(p->bitmap.IsEmpty());
}

// The file's own pixel formats (indices with their palette, 16-bit grey) show the same
// colours as the default ones.
TEST_F(BMPCodec, NativePixelFormats) {
    for (const char* f : {"pal1.bmp", "pal1bg.bmp", "pal4.bmp", "pal4rle.bmp", "pal8.bmp", "pal8rle.bmp",
                          "pal8os2.bmp", "pal8topdown.bmp", "pal2color.bmp", "rgb24.bmp"}) {
        SCOPED_TRACE(f);
        const Bytes file = ReadFile(kDir + f);
        auto plain = ReadBytes(file);
        // The third argument asks for the native format, the only difference between the two
        // reads.
        auto native = ReadBytes(file, false, true);
        ASSERT_TRUE(native->ok);
        EXPECT_EQ(Sha256(RGBA8(native->bitmap, nullptr)), Sha256(RGBA8(plain->bitmap, nullptr)));
    }
    // 16-bit grey: a mask of all 32 bits.
    Bytes d = InfoHeader(2, 1, 16, BI_BITFIELDS);
    // Three equal masks make all channels read the same field, which is grey. They follow the
    // 40-byte header, so the pixels start at 52.
    Put32(d, 0xFFFFFFFF);
    Put32(d, 0xFFFFFFFF);
    Put32(d, 0xFFFFFFFF);
    Put16(d, 0x1234);
    Put16(d, 0xFF00);
    auto grey = ReadBytes(FileOf(d, 52), false, true);
    ASSERT_TRUE(grey->ok);
    // Fatal, since the cast below is right only for a format with 16-bit samples.
    ASSERT_EQ(grey->bitmap.PixelFormat(), TRSPixelFormat::rs16g);
    // The sample keeps its full 16 bits; nothing is scaled in the native format.
    EXPECT_EQ(static_cast<const uint16_t*>(grey->bitmap.GetScanLine(0))[0], 0x1234);
    auto rgb = ReadBytes(FileOf(d, 52));
    ASSERT_EQ(rgb->bitmap.PixelFormat(), TRSPixelFormat::rs24RGB);
    // The 8-bit value is the high byte of the sample: 0xFF00 gives 255, where scaling by 255 /
    // 65535 would give 254.
    EXPECT_EQ(rgb->bitmap.GetPixels(1, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(rgb->bitmap.GetPixels(0, 0), (TRGB{0x12, 0x12, 0x12}));
}

// A DIB without file header (resources, scanners).
TEST_F(BMPCodec, BareDIB) {
    Bytes d = InfoHeader(2, 1, 24, BI_RGB);
    // Two pixels of 3 bytes and 2 bytes of padding. The stored order blue, green, red is also that
    // of TRGB, so the second pixel is {4, 5, 6}.
    d.insert(d.end(), {1, 2, 3, 4, 5, 6, 0, 0});
    auto r = ReadBytes(d, false, false, false, true);
    ASSERT_TRUE(r->ok);
    EXPECT_EQ(r->bitmap.GetPixels(1, 0), (TRGB{4, 5, 6}));
    EXPECT_FALSE(ReadBytes(d)->ok); // without the flag it is no BMP file
}

// Headers that lie fail before anything is allocated; the bitmap keeps what it had.
TEST_F(BMPCodec, LyingHeadersAllocateNothing) {
    struct Case {
        const char* name;
        Bytes file;
    };
    // Claims about 30 GB of rows and brings 64 bytes.
    Bytes huge = InfoHeader(100000, 100000, 24, BI_RGB);
    huge.resize(huge.size() + 64, 0);
    // Claims 400 million pixels. The 1024 zero bytes are the table of 256 entries; the two runs
    // after it cover 510 pixels before the end-of-bitmap code 0, 1.
    Bytes bomb = InfoHeader(20000, 20000, 8, BI_RLE8);
    bomb.resize(bomb.size() + 1024, 0);
    bomb.insert(bomb.end(), {255, 1, 255, 1, 0, 1});
    // A row takes 300 bytes, so 100 rows need 30000 and only the first is there.
    Bytes shortRows = InfoHeader(100, 100, 24, BI_RGB);
    shortRows.resize(shortRows.size() + 300, 0);
    // The header and the row are in order. The case gets its lie from FileOf, where the offset
    // 4000 becomes 4014 in a file of 58 bytes.
    Bytes offBeyond = InfoHeader(1, 1, 24, BI_RGB);
    offBeyond.resize(offBeyond.size() + 4, 0);
    Bytes bigHeader = InfoHeader(1, 1, 24, BI_RGB);
    // Changes the low byte of the header size, 40 to 240, while the DIB has only 44 bytes.
    bigHeader[0] = 0xF0; // larger than the stream
    bigHeader.resize(bigHeader.size() + 4, 0);
    const Case cases[] = {
        {"100000x100000", FileOf(huge, 40)},
        {"rle_bomb", FileOf(bomb, 40 + 1024)},
        {"short_rows", FileOf(shortRows, 40)},
        {"offset_beyond_end", FileOf(offBeyond, 4000)},
        {"header_beyond_end", FileOf(bigHeader, 40)},
        {"not_bm", Bytes{'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        s.WriteBuffer(c.file.data(), static_cast<int64_t>(c.file.size()));
        s.SetPosition(0);
        // ReadBytes is not used here because its bitmap starts empty. This one has a size and
        // format of its own, so a reader that touched it before checking the header would show.
        TRSBitmap b(3, 3, TRSPixelFormat::rs8g);
        TIOParams p;
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        std::unique_ptr<TRSMask> mask;
        ReadBMPStream(s, b, 0, p, prog, false, false, mask, false);
        EXPECT_TRUE(aborting);
        EXPECT_EQ(b.Width(), 3);
        EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs8g);
    }
}

// Streams that cannot tell their size (pipes, 7 bytes a read): data are staged before the
// allocation.
TEST_F(BMPCodec, StreamsThatCannotTellTheirSize) {
    for (const char* f : {"rgb24.bmp", "pal8rle.bmp", "pal4rle.bmp", "pal8offs.bmp", "rgba32-1.bmp"}) {
        SCOPED_TRACE(f);
        const Bytes file = ReadFile(kDir + f);
        auto whole = ReadBytes(file);
        // Decoding must not depend on how the data arrive: with 7 bytes a read, headers, table
        // entries and RLE codes are split at arbitrary places.
        test::PipeStream pipe(file, 7, true, true);
        TRSBitmap b;
        TIOParams p;
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        std::unique_ptr<TRSMask> mask;
        ReadBMPStream(pipe, b, 0, p, prog, false, false, mask, false);
        ASSERT_FALSE(aborting);
        EXPECT_EQ(Sha256(RGBA8(b, mask.get())), Sha256(RGBA8(whole->bitmap, whole->mask.get())));
    }
    // A short pipe fails without allocating the claimed size.
    Bytes big = InfoHeader(30000, 30000, 24, BI_RGB);
    big.resize(big.size() + 1000, 0);
    test::PipeStream pipe(FileOf(big, 40), 7, true, true);
    TRSBitmap b(2, 2, TRSPixelFormat::rs8g);
    TIOParams p;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    std::unique_ptr<TRSMask> mask;
    ReadBMPStream(pipe, b, 0, p, prog, false, false, mask, false);
    EXPECT_TRUE(aborting);
    // Still the 2 x 2 bitmap from above: the claimed size was not allocated before the data ran
    // out.
    EXPECT_EQ(b.Width(), 2);
}

// The progress event can stop the rows; those read stay.
TEST_F(BMPCodec, AbortFromTheProgressEventKeepsTheRowsRead) {
    const Bytes file = ReadFile(kDir + "rgb24.bmp");
    TMemoryStream s;
    s.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    s.SetPosition(0);
    TRSBitmap b;
    TIOParams p;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    int calls = 0;
    // Sets the same flag that prog points to, so the reader sees the request when the event
    // returns. It captures locals by reference and must not be called after the test has ended.
    prog.OnProgress = [&](TObject*, int32_t per) {
        ++calls;
        if (per >= 50)
            aborting = true;
    };
    std::unique_ptr<TRSMask> mask;
    ReadBMPStream(s, b, 0, p, prog, false, false, mask, false);
    EXPECT_TRUE(aborting);
    // Shows that progress is reported again and again during the 64 rows and not just at the end.
    EXPECT_GT(calls, 10);
    // An abort is no refusal: the bitmap has its full size, and the rows not reached are simply
    // not filled from the file.
    EXPECT_EQ(b.Width(), 127);
    auto whole = ReadBytes(file);
    // The file is stored bottom-up, so row 63 comes first and was read long before the stop at 50
    // percent.
    EXPECT_EQ(b.GetPixels(5, 63), whole->bitmap.GetPixels(5, 63)); // the bottom row was read
}

// ---------------------------------------------------------------------------
// The writer

TEST_F(BMPCodec, RLERowEncoding) {
    struct Case {
        const char* name;
        bool four;
        Bytes row;
        Bytes expected;
    };
    // A run is count, value and holds at most 255 pixels, so 300 equal ones become 255 + 45. A
    // literal is 0, count, values, padded to an even length: 1, 2, 3 gives 0 3 1 2 3 0. Literals
    // need at least 3 pixels, since 0 1 and 0 2 are codes of their own; 1, 2 is therefore two runs
    // of one. An RLE4 run alternates two colours, so 1, 2 fits in 2 0x12. Each row ends with 0 0.
    const Case cases[] = {
        {"rle8_300_equal", false, Bytes(300, 7), {255, 7, 45, 7, 0, 0}},
        {"rle8_123", false, {1, 2, 3}, {0, 3, 1, 2, 3, 0, 0, 0}},
        {"rle8_12", false, {1, 2}, {1, 1, 1, 2, 0, 0}},
        {"rle4_123", true, {1, 2, 3}, {0, 3, 0x12, 0x30, 0, 0}},
        {"rle4_555", true, {5, 5, 5}, {3, 0x55, 0, 0}},
        {"rle4_12", true, {1, 2}, {2, 0x12, 0, 0}},
        {"rle8_literal_then_run", false, {1, 2, 3, 4, 4}, {0, 3, 1, 2, 3, 0, 2, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        const int32_t n = c.four ? EncodeBMPRLE4Row(c.row.data(), static_cast<int32_t>(c.row.size()), out)
                                 : EncodeBMPRLE8Row(c.row.data(), static_cast<int32_t>(c.row.size()), out);
        EXPECT_EQ(out, c.expected);
        // The returned length equals the size here because out starts empty.
        EXPECT_EQ(n, static_cast<int32_t>(out.size()));
    }
    // Long literal stretches are cut at 255 pixels and decode back.
    Bytes row(700);
    // Odd places get 0 to 12 and even places 9 to 15, so equal neighbours are rare and the row
    // consists chiefly of literals. The values already fit 4 bits, so the RLE4 pass encodes the
    // same row.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<uint8_t>(i % 2 ? i % 13 : 15 - i % 7);
    for (bool four : {false, true}) {
        Bytes r = row;
        if (four)
            for (auto& v : r)
                v &= 0x0F;
        Bytes rle;
        four ? EncodeBMPRLE4Row(r.data(), 700, rle) : EncodeBMPRLE8Row(r.data(), 700, rle);
        // The row encoders end a row with 0 0 only; the end-of-bitmap code 0 1 is up to whoever
        // puts the rows together.
        rle.insert(rle.end(), {0, 1});
        Bytes d = InfoHeader(700, 1, four ? 4 : 8, four ? BI_RLE4 : BI_RLE8);
        const uint32_t entries = four ? 16 : 256;
        // A grey ramp: multiplying by 0x010101 puts i into blue, green and red and leaves the
        // fourth byte 0.
        for (uint32_t i = 0; i < entries; ++i)
            Put32(d, i * 0x010101);
        const uint32_t offset = static_cast<uint32_t>(d.size());
        d.insert(d.end(), rle.begin(), rle.end());
        // Read natively so that the bitmap holds the palette indices, one byte a pixel also for 4
        // bits, and they can be compared with the row that was encoded.
        auto back = ReadBytes(FileOf(d, offset), false, true);
        ASSERT_TRUE(back->ok);
        for (int32_t x = 0; x < 700; ++x)
            ASSERT_EQ(static_cast<const uint8_t*>(back->bitmap.GetScanLine(0))[x], r[static_cast<size_t>(x)]);
    }
}

TRSBitmap ColourImage(int32_t w, int32_t h) {
    // The casts keep the low byte only, so the ramps wrap: blue is 252 at x = 36 and 3 at x = 37.
    // Callers need a varied picture, not a smooth one.
    TRSBitmap b(w, h, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *b.GetPPixels_rs24RGB(x, y) = TRGB{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 11),
                                               static_cast<uint8_t>((x / 4) * 40)};
    return b;
}

TEST_F(BMPCodec, WriterHeaders) {
    TRSBitmap b = ColourImage(5, 3);
    TIOParams p;
    p.SetDpiX(96);
    p.SetDpiY(300);
    p.SetBitsPerSample(8);
    p.SetSamplesPerPixel(3);
    // The offsets below count from the start of the file, 14 more than in the info header.
    Bytes f = Written(b, p, false);
    EXPECT_EQ(Get16(f, 0), 0x4D42);
    EXPECT_EQ(Get32(f, 2), f.size());
    EXPECT_EQ(Get32(f, 10), 54u);
    EXPECT_EQ(Get32(f, 14), 40u);
    EXPECT_EQ(Get16(f, 28), 24);
    EXPECT_EQ(Get32(f, 34), f.size() - 54); // biSizeImage
    // 96 / 0.0254 = 3779.5 is rounded to 3780, and 300 / 0.0254 to 11811.
    EXPECT_EQ(Get32(f, 38), 3780u);
    EXPECT_EQ(Get32(f, 42), 11811u);
    EXPECT_EQ(Get32(f, 46), 0u); // no colour table
    EXPECT_EQ(Get32(f, 50), 0u); // biClrImportant: every colour
    // 5 pixels take 15 bytes and are padded to 16; three rows make 48, which is also the image
    // size checked above.
    EXPECT_EQ(f.size(), 54u + 3 * 16);
    // 8 bits with RLE: compression 1, end of bitmap last.
    p.SetSamplesPerPixel(1);
    // The parameters are carried from one part of the test to the next, so each part changes only
    // what differs and inherits the rest.
    p.SetBMP_Compression(TIOBMPCompression::ioBMP_RLE);
    f = Written(b, p, false);
    EXPECT_EQ(Get16(f, 28), 8);
    EXPECT_EQ(Get32(f, 30), 1u);
    EXPECT_EQ(Get32(f, 46), 256u);
    EXPECT_EQ(Get32(f, 50), 0u);
    // The table has 256 entries of 4 bytes, although the picture has no more than 15 colours.
    EXPECT_EQ(Get32(f, 10), 54u + 1024);
    EXPECT_EQ(f[f.size() - 2], 0);
    EXPECT_EQ(f[f.size() - 1], 1);
    // The core header with RLE asked: uncompressed rows after RGBTRIPLE entries.
    p.SetBMP_Version(TIOBMPVersion::ioBMP_BMOS2V1);
    f = Written(b, p, false);
    // The core header is 12 bytes long: size 4, then width, height, planes and bits with 2 each.
    // That puts the bit count at 24 instead of 28.
    EXPECT_EQ(Get32(f, 14), 12u);
    EXPECT_EQ(Get16(f, 24), 8);
    // RGBTRIPLE entries have 3 bytes, so 256 of them take 768.
    EXPECT_EQ(Get32(f, 10), 14u + 12 + 768);
    // Rows of 5 indices are padded to 8 bytes. The exact size proves that the RLE request, still
    // set in the parameters, was dropped for this header.
    EXPECT_EQ(f.size(), 14u + 12 + 768 + 8 * 3);
    // The OS/2 2.x header: 64 bytes.
    p.SetBMP_Version(TIOBMPVersion::ioBMP_BMOS2V2);
    // Has to be reset, because the RLE setting from above would otherwise apply to this header.
    p.SetBMP_Compression(TIOBMPCompression::ioBMP_UNCOMPRESSED);
    f = Written(b, p, false);
    EXPECT_EQ(Get32(f, 14), 64u);
    EXPECT_EQ(Get32(f, 10), 14u + 64 + 1024);
}

TEST_F(BMPCodec, WriterAlphaNeverChangesTheCallersBitmap) {
    TRSBitmap b = ColourImage(4, 2);
    *b.GetPPixels_rs24RGB(0, 0) = TRGB{0, 0, 0};
    b.AlphaChannel()->SetPixels_rs8(0, 0, 0);   // transparent black
    b.AlphaChannel()->SetPixels_rs8(1, 0, 128); // half
    b.SyncAlphaChannel(false);
    TIOParams p;
    // Without SaveAlpha: 24 bits merged over white.
    Bytes f = Written(b, p, false);
    EXPECT_EQ(Get16(f, 28), 24);
    auto r = ReadBytes(f);
    ASSERT_TRUE(r->ok);
    // Black with alpha 0 merged over white leaves pure white.
    EXPECT_EQ(r->bitmap.GetPixels(0, 0), (TRGB{255, 255, 255}));
    EXPECT_TRUE(b.HasAlphaChannel());
    // The merge took place on other memory: the caller's pixel is still black and the alpha
    // channel still there.
    EXPECT_EQ(b.GetPixels(0, 0), (TRGB{0, 0, 0}));
    // With SaveAlpha: 32 bits carrying the alpha; biClrImportant 0.
    f = Written(b, p, true);
    EXPECT_EQ(Get16(f, 28), 32);
    EXPECT_EQ(Get32(f, 50), 0u);
    r = ReadBytes(f);
    ASSERT_NE(r->mask, nullptr);
    // The pixel set to 128 comes back unchanged, and a pixel that was not set, in the second row,
    // is opaque.
    EXPECT_EQ(static_cast<const uint8_t*>(r->mask->GetScanLine(0))[1], 128);
    EXPECT_EQ(static_cast<const uint8_t*>(r->mask->GetScanLine(1))[1], 255);
}

// A picture with transparency written without it stores, byte for byte, what its copy merged
// over white stores, whether its rows are merged one at a time (24 bits from a layout the rule
// keeps) or a palette or one bit is chosen from the merged copy: every alpha from 0 to 255.
TEST_F(BMPCodec, WriterWithoutAlphaStoresTheMergedPicture) {
    // A fixed seed gives the same pictures in each run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (const TRSPixelFormat pf : {TRSPixelFormat::rs1g, TRSPixelFormat::rs8g, TRSPixelFormat::rs16g,
                                    TRSPixelFormat::rs24RGB, TRSPixelFormat::rs48RGB, TRSPixelFormat::rs8p}) {
        TRSBitmap b(256, 5, pf);
        // Fills the raw rows, padding included, so the samples take arbitrary values whatever the
        // format. The alpha x + 51 * y runs through all 256 values in each row of 256 pixels, and
        // the step of 51 shifts it against the columns from row to row.
        for (int32_t y = 0; y < b.Height(); ++y) {
            auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
            for (int64_t i = 0; i < b.RowLen64(); ++i)
                row[i] = static_cast<uint8_t>(rng());
            for (int32_t x = 0; x < b.Width(); ++x)
                b.AlphaChannel()->SetPixels_rs8(x, y, static_cast<uint8_t>(x + 51 * y));
        }
        // Declared outside the call so that a merged picture held by it lives as long as flat is
        // used.
        std::unique_ptr<TRSBitmap> copy;
        TRSBitmap* flat = FlattenedOntoWhite(b, copy);
        ASSERT_NE(flat, nullptr);
        for (const int bits : {24, 8, 1}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(pf)) + " at " + std::to_string(bits) + " bits");
            TIOParams p;
            // Bit counts are set as bits per sample times samples: 24 is 8 x 3, 8 is 8 x 1 and 1
            // is 1 x 1.
            p.SetBitsPerSample(bits == 24 ? 8 : bits);
            p.SetSamplesPerPixel(bits == 24 ? 3 : 1);
            // Compares complete files, so headers, table order and padding have to agree as well
            // as the pixels.
            EXPECT_EQ(Sha256(Written(b, p, false)), Sha256(Written(*flat, p, false)));
        }
        EXPECT_TRUE(b.HasAlphaChannel());
    }
}

TEST_F(BMPCodec, WriterTwoColourImageAtOneBit) {
    TRSBitmap b(9, 2, TRSPixelFormat::rs24RGB);
    const TRGB red{0, 0, 255}, blue{255, 0, 0};
    // The first row starts with blue and has it again at 3 and 6, the second row is blue
    // throughout. Both colours occur, so the table needs both entries.
    for (int32_t x = 0; x < 9; ++x) {
        *b.GetPPixels_rs24RGB(x, 0) = x % 3 ? red : blue;
        *b.GetPPixels_rs24RGB(x, 1) = blue;
    }
    TIOParams p;
    p.SetBitsPerSample(1);
    p.SetSamplesPerPixel(1);
    const Bytes f = Written(b, p, false);
    EXPECT_EQ(Get16(f, 28), 1);
    // The darker (blue) first.
    EXPECT_EQ(Get32(f, 54), 0x000000FFu);
    // The table starts at 54, right after the headers, with entries read as 0x00RRGGBB: 0x000000FF
    // is blue, 0x00FF0000 red. The order does not depend on which colour comes first in the
    // picture.
    EXPECT_EQ(Get32(f, 58), 0x00FF0000u);
    auto r = ReadBytes(f);
    ASSERT_TRUE(r->ok);
    EXPECT_EQ(Sha256(RGBA8(r->bitmap, nullptr)), Sha256(RGBA8(b, nullptr)));
}

// Every kind we write reads back equal (indices where the palette holds the colours).
TEST_F(BMPCodec, WriterRoundTrips) {
    // A width of 13 leaves padding at each depth used: 2 of 4 bytes at 1 bit, 7 of 8 at 4 bits, 13
    // of 16 at 8 bits and 39 of 40 at 24 bits.
    TRSBitmap grey(13, 5, TRSPixelFormat::rs8g);
    TRSBitmap pal(13, 5, TRSPixelFormat::rs8p);
    TRSBitmap bw(13, 5, TRSPixelFormat::rs1g);
    for (int i = 0; i < 256; ++i)
        pal.SetPalette(
            i, TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 13; ++x) {
            grey.SetPixels_rs8(x, y, static_cast<uint8_t>(x * 19 + y));
            // Uses only the indices 0 to 15, so the same bitmap can be written at 4 bits without
            // losing colours.
            pal.SetPixels_rs8(x, y, static_cast<uint8_t>((x * 3 + y) % 16));
            bw.SetPixels_rs1g(x, y, (x + y) % 3 == 0);
        }
    struct Case {
        const char* name;
        TRSBitmap* b;
        int bps, spp;
        TIOBMPVersion version;
        TIOBMPCompression compression;
        int bitCount;
        // The value expected in the header: 0 for plain rows, 1 for RLE with 8 bits, 2 for RLE
        // with 4 bits.
        uint32_t biCompression;
    };
    using V = TIOBMPVersion;
    using C = TIOBMPCompression;
    const Case cases[] = {
        {"1bit", &bw, 1, 1, V::ioBMP_BM3, C::ioBMP_UNCOMPRESSED, 1, 0},
        {"4bit", &pal, 4, 1, V::ioBMP_BM3, C::ioBMP_UNCOMPRESSED, 4, 0},
        {"4bit_rle", &pal, 4, 1, V::ioBMP_BM3, C::ioBMP_RLE, 4, 2},
        {"8bit_grey", &grey, 8, 1, V::ioBMP_BM3, C::ioBMP_UNCOMPRESSED, 8, 0},
        {"8bit_rle", &pal, 8, 1, V::ioBMP_BM3, C::ioBMP_RLE, 8, 1},
        {"8bit_os2v1", &pal, 8, 1, V::ioBMP_BMOS2V1, C::ioBMP_UNCOMPRESSED, 8, 0},
        {"8bit_os2v2_rle", &grey, 8, 1, V::ioBMP_BMOS2V2, C::ioBMP_RLE, 8, 1},
        {"24bit_os2v1", &pal, 8, 3, V::ioBMP_BMOS2V1, C::ioBMP_UNCOMPRESSED, 24, 0},
        {"24bit", &grey, 8, 3, V::ioBMP_BM3, C::ioBMP_UNCOMPRESSED, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIOParams p;
        p.SetBitsPerSample(c.bps);
        p.SetSamplesPerPixel(c.spp);
        p.SetBMP_Version(c.version);
        p.SetBMP_Compression(c.compression);
        const Bytes f = Written(*c.b, p, false);
        // The core header has its bit count at 24 and no compression field at all, so offset 30
        // would fall into the colour table or the pixels.
        const bool core = c.version == V::ioBMP_BMOS2V1;
        EXPECT_EQ(core ? Get16(f, 24) : Get16(f, 28), c.bitCount);
        if (!core) {
            EXPECT_EQ(Get32(f, 30), c.biCompression);
        }
        // Read with the default formats and compared as colours, so the format that comes back
        // need not be the one that was written.
        auto r = ReadBytes(f);
        ASSERT_TRUE(r->ok);
        EXPECT_EQ(Sha256(RGBA8(r->bitmap, nullptr)), Sha256(RGBA8(*c.b, nullptr)));
    }
}

// A stream that takes only so many bytes: the abort flag, and the caller's bitmap as it was.
class ShortStream : public TStream {
  public:
    explicit ShortStream(int64_t Room) : fRoom(Room) {}
    // Reports the end of the data at once; the writer under test needs nothing but Write and Seek.
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override {
        // Takes what still fits and returns that smaller count. With room 10, a write of 14 bytes
        // takes 10 and the next one 0. A position beyond the room makes n negative, which the
        // check below turns into 0.
        const int64_t n = std::min(Count, fRoom - fPos);
        if (n <= 0)
            return 0;
        // Grows only when the write passes the end, so going back to fill in a header field
        // neither shortens the data nor adds to them.
        if (fData.size() < static_cast<size_t>(fPos + n))
            fData.resize(static_cast<size_t>(fPos + n));
        std::memcpy(fData.data() + fPos, Buffer, static_cast<size_t>(n));
        fPos += n;
        return n;
    }
    // Clamps at the start but allows positions past the end; a later write there fills the gap
    // with zeros through resize. The end is that of the data taken so far, not of the room.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        const int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                             : Origin == TSeekOrigin::soCurrent ? fPos
                                                                : static_cast<int64_t>(fData.size());
        fPos = std::max<int64_t>(base + Offset, 0);
        return fPos;
    }

  private:
    Bytes fData;
    // Counted from the start of the stream, so overwriting earlier bytes uses up no further room.
    int64_t fRoom;
    int64_t fPos = 0;
};

TEST_F(BMPCodec, ShortWritesSetTheAbortFlag) {
    TRSBitmap b = ColourImage(64, 64);
    // One pixel that is not opaque forces the writer to merge over white, which is the work that
    // could damage the caller's bitmap when the write fails halfway.
    b.AlphaChannel()->SetPixels_rs8(3, 3, 7);
    const std::string before = Sha256(RGBA8(b, nullptr));
    // Nothing at all, a stop inside the 14-byte file header, one just after the 54 bytes of
    // headers, and one well into the data. At 24 bits the complete file would have 54 + 64 * 192 =
    // 12342 bytes.
    for (int64_t room : {0, 10, 60, 5000}) {
        SCOPED_TRACE(room);
        ShortStream s(room);
        TIOParams p;
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        WriteBMPStream(s, b, p, false, prog);
        EXPECT_TRUE(aborting);
        EXPECT_TRUE(b.HasAlphaChannel());
        // The hash leaves out the alpha, which the line above checks for presence.
        EXPECT_EQ(Sha256(RGBA8(b, nullptr)), before);
    }
}

// ---------------------------------------------------------------------------
// The I/O component

TEST_F(BMPCodec, ThroughTheIOComponent) {
    test::TempDir tmp;
    TRastrumIO io;
    TRSBitmap b;
    // The component loads into this bitmap and saves from it, so b has to outlive io.
    io.SetAttachedRSBitmap(&b);
    // The number 5 selects BMP, here and in SaveToFile below.
    ASSERT_TRUE(io.LoadFromFile(kDir + "pal8.bmp", 5));
    EXPECT_EQ(b.Width(), 127);
    EXPECT_EQ(io.Params().FileType(), 5);
    const std::string ref = Sha256(RGBA8(b, nullptr));
    // Alpha only when asked for.
    ASSERT_TRUE(io.LoadFromFileBMP(kDir + "rgba32-1.bmp"));
    EXPECT_FALSE(b.HasAlphaChannel());
    io.Params().SetBMP_HandleTransparency(true);
    ASSERT_TRUE(io.LoadFromFileBMP(kDir + "rgba32-1.bmp"));
    EXPECT_TRUE(b.HasAlphaChannel());
    // The parameters stay with the component from one load to the next, so the setting is put back
    // for the loads that follow.
    io.Params().SetBMP_HandleTransparency(false);
    // By stream, by name with detection, and a save that reads back.
    const Bytes file = ReadFile(kDir + "pal8.bmp");
    TMemoryStream s;
    s.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    s.SetPosition(0);
    ASSERT_TRUE(io.LoadFromStreamBMP(s));
    EXPECT_EQ(Sha256(RGBA8(b, nullptr)), ref);
    // The type of the second argument picks the overload: with a bool the format is detected, with
    // a number it is given.
    ASSERT_TRUE(io.LoadFromFile(kDir + "pal8.bmp", false));
    EXPECT_EQ(Sha256(RGBA8(b, nullptr)), ref);
    // The loads above left the parameters of an 8-bit palette file; 8 bits and 3 samples make the
    // save a 24-bit file.
    io.Params().SetBitsPerSample(8);
    io.Params().SetSamplesPerPixel(3);
    io.SaveToFile(tmp.File("out.bmp"), 5);
    EXPECT_FALSE(io.Aborting());
    TRSBitmap back;
    // A second component with its own bitmap, so the result can come only from the saved file and
    // not from what the first one holds.
    TRastrumIO io2;
    io2.SetAttachedRSBitmap(&back);
    ASSERT_TRUE(io2.LoadFromFile(tmp.File("out.bmp"), false));
    EXPECT_EQ(Sha256(RGBA8(back, nullptr)), ref);
    // A bad file: false with the abort flag.
    EXPECT_FALSE(io2.LoadFromFileBMP(kDir + "bad-gen-truncated_50pct.bmp"));
    EXPECT_TRUE(io2.Aborting());
}

// ---------------------------------------------------------------------------
// Other programs

// Files ImageMagick writes read pixel-exact against its own decode.
TEST_F(BMPCodec, ReadsWhatImageMagickWrites) {
    const std::string convert = test::FindTool("convert");
    // Ends the test as skipped when the program is missing; below this point convert is a usable
    // path.
    RS_REQUIRE_TOOLS("convert");
    test::TempDir tmp;
    const std::string src = kDir + "rgb24.bmp";
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    // The last string of each case is an output format prefix, not an option. In bmp4_alpha the
    // expression i/w makes the alpha rise from 0 at the left edge, so the channel is neither 0 nor
    // 255 throughout and the reader has to give a mask.
    const Case cases[] = {
        {"bmp3_24", {"-type", "TrueColor", "BMP3:"}},
        {"bmp3_palette", {"-type", "Palette", "BMP3:"}},
        {"bmp3_palette_rle", {"-type", "Palette", "-compress", "RLE", "BMP3:"}},
        {"bmp3_grey", {"-type", "Grayscale", "BMP3:"}},
        {"bmp3_bilevel", {"-type", "Bilevel", "BMP3:"}},
        {"bmp2_palette", {"-type", "Palette", "BMP2:"}},
        {"bmp4_alpha",
         {"-alpha", "on", "-channel", "A", "-fx", "i/w", "+channel", "-type", "TrueColorAlpha", "BMP:"}},
        {"bmp4_16bit", {"-define", "bmp:subtype=RGB565", "BMP:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = tmp.File(std::string(c.name) + ".bmp");
        std::vector<std::string> args = {convert, src};
        // Leaves out the last string, which is joined with the file name instead: "BMP3:" + path
        // makes ImageMagick write that BMP version.
        args.insert(args.end(), c.options.begin(), c.options.end() - 1);
        args.push_back(c.options.back() + out);
        ASSERT_EQ(test::RunTool(args), 0);
        const Bytes ref = ReferenceRGBA("imagemagick", out);
        ASSERT_FALSE(ref.empty());
        // Decided by the case name, so a new case with transparency needs "alpha" in its name or
        // its mask is ignored.
        const bool alpha = std::string(c.name).find("alpha") != std::string::npos;
        auto r = ReadBytes(ReadFile(out), !alpha);
        ASSERT_TRUE(r->ok);
        // 5- and 6-bit fields: ImageMagick scales them with its own rounding.
        EXPECT_LE(MaxDiff(RGBA8(r->bitmap, r->mask.get()), ref), std::string(c.name) == "bmp4_16bit" ? 1 : 0);
    }
}

// A pixel offset inside the headers, or inside the colour table with exactly the stored
// rows after the whole table (writers that leave the table out of the offset), is not
// followed: the rows start after the table. Files made by ImageMagick with the offset
// moved back read as ImageMagick and Pillow read the files as written. A table stated
// longer than the offset allows is cut there (the rows start at the offset), as the OS/2
// files with a short table are read.
TEST_F(BMPCodec, APixelOffsetInsideTheHeadersOrTableIsOnlyFollowedForAShortTable) {
    std::string convert;
    ASSERT_TRUE(test::FoundTool("convert-im6.q16", convert));
    RS_REQUIRE_PYTHON("PIL.Image");
    test::TempDir tmp;
    const std::string src = kDir + "rgb24.bmp";
    const std::vector<std::vector<std::string>> kinds = {{"-type", "Bilevel"},
                                                         {"-colors", "16", "-type", "Palette"},
                                                         {"-colors", "100", "-type", "Palette"},
                                                         {"-type", "TrueColor"}};
    for (const auto& kind : kinds) {
        // The exclamation mark forces 23 x 9 regardless of proportions. An odd width makes the row
        // length differ from the pixel bytes at 1, 8 and 24 bits (23 against 24 at 8 bits), so
        // rows started at a wrong place show.
        std::vector<std::string> args = {convert, src, "-resize", "23x9!", "-compress", "None"};
        args.insert(args.end(), kind.begin(), kind.end());
        const std::string good = tmp.File("good.bmp");
        args.push_back("BMP3:" + good);
        ASSERT_EQ(test::RunTool(args), 0);
        const Bytes file = ReadFile(good);
        // The pixel offset is at byte 10 and the bit count at byte 28 of the file.
        const uint32_t offset = Get32(file, 10);
        const uint32_t bits = Get16(file, 28);
        SCOPED_TRACE(std::to_string(bits) + " bits");
        ASSERT_GE(offset, 54u);
        const Bytes magick = ReferenceRGBA("imagemagick", good), pillow = ReferenceRGBA("pillow", good);
        ASSERT_FALSE(magick.empty());
        // Once both programs agree on the untouched file, one of them is enough as the reference
        // for the changed ones.
        ASSERT_EQ(magick, pillow);
        // The start of the info header, inside it, the start of the table, inside an entry.
        std::vector<uint32_t> bad = {14, 30};
        // Only files with a colour table get these two: without one the rows do start at 54, and
        // the offset would be right. With 16 entries, for example, the rows start at 118, and 116
        // lies inside the last entry.
        if (offset > 54)
            bad.insert(bad.end(), {54, offset - 2});
        for (const uint32_t at : bad) {
            SCOPED_TRACE("offset " + std::to_string(at));
            // Only the 4 offset bytes change, so table and rows stay where they were and the
            // picture must come out the same.
            Bytes moved = file;
            for (int i = 0; i < 4; ++i)
                moved[10 + static_cast<size_t>(i)] = static_cast<uint8_t>(at >> (8 * i));
            auto r = ReadBytes(moved);
            ASSERT_TRUE(r->ok);
            EXPECT_EQ(RGBA8(r->bitmap, nullptr), magick);
        }
        if (bits == 8) {
            SCOPED_TRACE("a table cut after the last colour used, stated 8 entries longer");
            // Rows are padded to 4 bytes: 23 indices take 24.
            const uint32_t w = Get32(file, 18), h = Get32(file, 22), rowLen = (w + 3) / 4 * 4;
            uint32_t used = 0;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    used = std::max<uint32_t>(used, file[offset + y * rowLen + x] + 1u);
            // The stated count must stay within 256; otherwise the limit for 8 bits would shorten
            // the table and not the pixel offset, which is what this part is about.
            ASSERT_LE(used + 8, 256u);
            // Keeps the headers and the entries in use and puts the rows directly after them.
            Bytes cut(file.begin(), file.begin() + 54 + 4 * used);
            cut.insert(cut.end(), file.begin() + offset, file.end());
            auto put32 = [&](size_t At, uint32_t V) {
                for (int i = 0; i < 4; ++i)
                    cut[At + static_cast<size_t>(i)] = static_cast<uint8_t>(V >> (8 * i));
            };
            // File size, pixel offset and colour count. With used = 100 the rows start at 454,
            // while the 108 stated entries would end at 486, 32 bytes into the rows.
            put32(2, static_cast<uint32_t>(cut.size()));
            put32(10, 54 + 4 * used);
            put32(46, used + 8);
            auto r = ReadBytes(cut);
            ASSERT_TRUE(r->ok);
            EXPECT_EQ(RGBA8(r->bitmap, nullptr), magick);
            // The count after the cut, not the stated one, which is 8 higher.
            EXPECT_EQ(r->params.ColorMapCount(), static_cast<int32_t>(used));
        }
    }
}

// What we write opens in Pillow and ImageMagick with our bit count and compression and the
// same pixels.
TEST_F(BMPCodec, OurFilesOpenInPillowAndImageMagick) {
    const std::string py = test::FindPython("PIL.Image");
    const std::string convert = test::FindTool("convert");
    RS_REQUIRE_TOOLS("convert");
    RS_REQUIRE_PYTHON("PIL.Image");
    test::TempDir tmp;
    TRSBitmap colour = ColourImage(37, 19);
    // One partly and one fully transparent pixel: the 24-bit cases have to merge them over white,
    // the 32-bit case has to keep their alpha.
    colour.AlphaChannel()->SetPixels_rs8(4, 4, 60);
    colour.AlphaChannel()->SetPixels_rs8(5, 4, 0);
    TRSBitmap bw(37, 19, TRSPixelFormat::rs1g);
    for (int32_t y = 0; y < 19; ++y)
        for (int32_t x = 0; x < 37; ++x)
            bw.SetPixels_rs1g(x, y, (x * y) % 5 == 0);
    TRSBitmap pal16(37, 19, TRSPixelFormat::rs8p);
    for (int i = 0; i < 16; ++i)
        pal16.SetPalette(i, TRGB{static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i * 5), 200});
    // In each row the left 20 pixels share one index and the right 17 change from pixel to pixel,
    // so the RLE cases contain both runs and literals.
    for (int32_t y = 0; y < 19; ++y)
        for (int32_t x = 0; x < 37; ++x)
            pal16.SetPixels_rs8(x, y, static_cast<uint8_t>(x < 20 ? (y / 3) % 16 : (x + y) % 16));
    using V = TIOBMPVersion;
    using C = TIOBMPCompression;
    struct Case {
        const char* name;
        TRSBitmap* b;
        int bps, spp;
        V version;
        C compression;
        // Passed to the writer as SaveAlpha and, inverted, to the reader as IgnoreAlpha.
        bool alpha;
        int bitCount;
        uint32_t biCompression;
    };
    const Case cases[] = {
        {"1bit", &bw, 1, 1, V::ioBMP_BM3, C::ioBMP_UNCOMPRESSED, false, 1, 0},
        {"4bit", &pal16, 4, 1, V::ioBMP_BM3, C::ioBMP_UNCOMPRESSED, false, 4, 0},
        {"8bit", &pal16, 8, 1, V::ioBMP_BM3, C::ioBMP_UNCOMPRESSED, false, 8, 0},
        {"rle4", &pal16, 4, 1, V::ioBMP_BM3, C::ioBMP_RLE, false, 4, 2},
        {"rle8", &pal16, 8, 1, V::ioBMP_BM3, C::ioBMP_RLE, false, 8, 1},
        {"24bit", &colour, 8, 3, V::ioBMP_BM3, C::ioBMP_UNCOMPRESSED, false, 24, 0},
        {"32bit", &colour, 8, 3, V::ioBMP_BM3, C::ioBMP_UNCOMPRESSED, true, 32, 0},
        {"os2v1_8bit", &pal16, 8, 1, V::ioBMP_BMOS2V1, C::ioBMP_UNCOMPRESSED, false, 8, 0},
        {"os2v1_24bit", &colour, 8, 3, V::ioBMP_BMOS2V1, C::ioBMP_UNCOMPRESSED, false, 24, 0},
        {"os2v2_8bit", &pal16, 8, 1, V::ioBMP_BMOS2V2, C::ioBMP_UNCOMPRESSED, false, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIOParams p;
        p.SetBitsPerSample(c.bps);
        p.SetSamplesPerPixel(c.spp);
        p.SetBMP_Version(c.version);
        p.SetBMP_Compression(c.compression);
        const Bytes f = Written(*c.b, p, c.alpha);
        const std::string name = tmp.File(std::string(c.name) + ".bmp");
        WriteFile(name, f);
        // What we read back is what we wrote (the alpha, for 32 bits, as a mask).
        auto ours = ReadBytes(f, !c.alpha);
        ASSERT_TRUE(ours->ok);
        // The common yardstick for both programs: each is compared with our own reading of the
        // file.
        const Bytes mine = RGBA8(ours->bitmap, ours->mask.get());
        if (!py.empty()) {
            // Pillow's own view of the header: bit count and compression.
            std::string info;
            const std::string prog = "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                     "print(im.info.get('compression'), im.size[0], im.size[1])\n";
            ASSERT_EQ(test::RunToolCapture({py, "-c", prog, name}, info), 0);
            EXPECT_EQ(info, std::to_string(c.biCompression) + " 37 19\n");
            // Pillow keeps the fourth byte of a 32-bit BI_RGB file out of its colours.
            Bytes pil = ReferenceRGBA("pillow", name);
            // Copies our alpha into Pillow's data so that only the colours are compared in the
            // 32-bit case. The other cases are opaque on both sides and need no change.
            if (c.alpha)
                for (size_t i = 3; i < pil.size(); i += 4)
                    pil[i] = mine[i];
            // Pillow's RLE4 decoding differs from the suite's own rendering of pal4rle.bmp
            // too, so its pixels are not compared for RLE4.
            if (c.biCompression != BI_RLE4) {
                EXPECT_EQ(MaxDiff(pil, mine), 0) << "Pillow";
            }
        }
        if (!convert.empty()) {
            std::string info;
            ASSERT_EQ(test::RunToolCapture({convert, name, "-format", "%C %z %w %h", "info:"}, info), 0);
            // ImageMagick reports bits per channel: the index depth for palette and one-bit files,
            // but 8 for files with 24 and 32 bits.
            const int depth =
                c.bitCount <= 8 && c.b->PixelFormat() != TRSPixelFormat::rs24RGB ? c.bitCount : 8;
            EXPECT_EQ(info,
                      std::string(c.biCompression ? "RLE " : "None ") + std::to_string(depth) + " 37 19");
            // ImageMagick misreads the colour table after a 64-byte header (the suite's
            // pal8os2v2.bmp too), so those pixels are not compared.
            if (c.version != V::ioBMP_BMOS2V2) {
                EXPECT_EQ(MaxDiff(ReferenceRGBA("imagemagick", name), mine), 0) << "ImageMagick";
            }
        }
        const bool core = c.version == V::ioBMP_BMOS2V1;
        EXPECT_EQ(core ? Get16(f, 24) : Get16(f, 28), c.bitCount);
    }
}

} // namespace bmp_test
} // namespace rs
