// Icon and cursor files: reading (real files against their reference decodes and against
// ImageMagick, hand-made entries for the size rules, masks, palettes, cursors, the large-icon
// checks, malformed files), writing (entry layout, round trips, checked writes, files that
// Pillow and ImageMagick open with every size) and icons handed over by the desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "byte_fields.h"
#include "classes.h"
#include "hash.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsico.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstartup.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "shellicons.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace ico_test {

// The trailing slash lets the tests append names such as "ico/smile.ico" directly.
const std::string kData = std::string(RS_TEST_DATA) + "/";

// A file that can't be opened gives an empty vector and no error. MagickEntries passes such a
// result on, and it then fails the size check in ExpectSameVisible.
std::vector<uint8_t> ReadFileBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using test::Put16;
using test::Put32;
// Reads little-endian, as the directory fields are stored: the bytes 2C 01 give 300. The caller
// must make sure that two bytes are there.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// The top byte is widened to unsigned before the shift, because p[3] << 24 as an int would run
// into the sign bit from 0x80 upwards.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// The image data of a bitmap entry: header (height doubled), palette, colour rows and AND
// mask rows, both bottom row first. Pixel(x, y) gives the palette index, or for 24 and 32
// bits the colour as 0xAARRGGBB; Transparent(x, y) the AND bit. HeaderW/HeaderH override
// the header's width and (undoubled) height.
std::vector<uint8_t> DibEntry(int32_t w, int32_t h, int32_t bc, const std::vector<TRGB>& Palette,
                              const std::function<uint32_t(int32_t, int32_t)>& Pixel,
                              const std::function<bool(int32_t, int32_t)>& Transparent, int32_t HeaderW = -1,
                              int32_t HeaderH = -1) {
    std::vector<uint8_t> d;
    // The fields up to the six zeros add up to the 40 bytes announced here: 4 + 4 + 4 + 2 + 2 + 6
    // * 4. A test that finds pixel data at entry + 40 depends on this length.
    Put32(d, 40);
    // Only a negative HeaderW means "use w", so 0 can be forced as well. The rows below are still
    // laid out for w and h, which lets a test claim one size and store another.
    Put32(d, static_cast<uint32_t>(HeaderW >= 0 ? HeaderW : w));
    // An icon's header counts the colour rows and the mask rows together, hence twice the height:
    // a 13-row image is stored as 26.
    Put32(d, static_cast<uint32_t>(2 * (HeaderH >= 0 ? HeaderH : h)));
    Put16(d, 1);
    Put16(d, static_cast<uint32_t>(bc));
    // Compression, image size, the two resolutions and the two colour counts. Zero stands for
    // uncompressed data and, in the colour count, for a full palette of 2^bc entries.
    for (int i = 0; i < 6; ++i)
        Put32(d, 0);
    // Palette entries are four bytes, stored blue, green, red and a reserved zero. The caller has
    // to pass as many colours as the depth implies, since nothing here pads the table.
    for (const TRGB& c : Palette) {
        d.push_back(c.b);
        d.push_back(c.g);
        d.push_back(c.r);
        d.push_back(0);
    }
    // Rows are padded to whole 32-bit words. Five pixels of 4 bits are 20 bits, and (20 + 31) / 32
    // * 4 gives 4 bytes.
    const size_t rowLen = static_cast<size_t>((w * bc + 31) / 32 * 4);
    for (int32_t y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowLen, 0);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = Pixel(x, y);
            switch (bc) {
            case 1:
                // The leftmost pixel sits in the highest bit. Pixel 10 goes into byte 1 at shift 7
                // - 2 = 5, that is 0x20.
                row[x / 8] |= static_cast<uint8_t>((p & 1) << (7 - x % 8));
                break;
            case 4:
                // Even columns take the high half of the byte and odd columns the low half, so
                // pixels 0 and 1 with indices 3 and 12 make 0x3C.
                row[x / 2] |= static_cast<uint8_t>((p & 15) << (x % 2 ? 0 : 4));
                break;
            case 8:
                row[x] = static_cast<uint8_t>(p);
                break;
            case 24:
                // Writing the low byte of 0xAARRGGBB first gives the stored order blue, green,
                // red.
                for (int k = 0; k < 3; ++k)
                    row[3 * x + k] = static_cast<uint8_t>(p >> (8 * k));
                break;
            default:
                // Same order as for 24 bits, with the alpha byte as the fourth. Any depth not
                // named above ends up here, and rowLen is only wide enough for it at 32 bits.
                for (int k = 0; k < 4; ++k)
                    row[4 * x + k] = static_cast<uint8_t>(p >> (8 * k));
            }
        }
        d.insert(d.end(), row.begin(), row.end());
    }
    // Mask rows hold one bit a pixel and have their own padding to 32 bits: 20 pixels take 4
    // bytes, 48 pixels take 8. They are present for 32-bit entries too.
    const size_t maskLen = static_cast<size_t>((w + 31) / 32 * 4);
    for (int32_t y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskLen, 0);
        // A set bit means transparent, so the row starts out wholly opaque and only transparent
        // pixels are marked.
        for (int32_t x = 0; x < w; ++x)
            if (Transparent(x, y))
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        d.insert(d.end(), row.begin(), row.end());
    }
    return d;
}

// One directory record and the image data it points to. IconFile writes the fields exactly as
// given and never compares them with Data, so a test can let the directory and the bitmap header
// disagree. A size of 256 is written as 0, because the directory has one byte for each side.
struct TTestEntry {
    uint8_t W = 0, H = 0, Colors = 0;
    uint16_t Planes = 1, BitCount = 0; // cursors: hot spot
    std::vector<uint8_t> Data;
};

// A whole icon (Type 1) or cursor (Type 2) file.
std::vector<uint8_t> IconFile(uint16_t Type, const std::vector<TTestEntry>& Entries) {
    std::vector<uint8_t> f;
    Put16(f, 0);
    Put16(f, Type);
    Put16(f, static_cast<uint32_t>(Entries.size()));
    // The image data begins after the 6-byte file header and 16 bytes for each record: with two
    // entries the first offset is 6 + 32 = 38.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * Entries.size());
    for (const TTestEntry& e : Entries) {
        f.push_back(e.W);
        f.push_back(e.H);
        f.push_back(e.Colors);
        // The reserved byte of the record.
        f.push_back(0);
        Put16(f, e.Planes);
        Put16(f, e.BitCount);
        Put32(f, static_cast<uint32_t>(e.Data.size()));
        Put32(f, offset);
        // Offsets are summed in the order of Entries, so the loop below must append the data in
        // that same order and without gaps.
        offset += static_cast<uint32_t>(e.Data.size());
    }
    for (const TTestEntry& e : Entries)
        f.insert(f.end(), e.Data.begin(), e.Data.end());
    return f;
}

// What one read leaves behind. Params serves both ways: Setup fills in the request before the
// read, and afterwards it holds the facts the reader reported. Mask stays null when the reader
// hands none back.
struct TReadResult {
    bool Ok = false;
    TRSBitmap Bitmap;
    std::unique_ptr<TRSMask> Mask;
    TIOParams Params;
};

// Reads Bytes with the icon (or cursor) reader; Setup adjusts the parameters first.
std::unique_ptr<TReadResult> ReadBytes(const std::vector<uint8_t>& Bytes, bool Cursor = false,
                                       const std::function<void(TIOParams&)>& Setup = {},
                                       int32_t Type = RSIcoNoCheck, bool Preview = false) {
    auto r = std::make_unique<TReadResult>();
    // An empty Setup can't be called, so the default {} has to be tested for first.
    if (Setup)
        Setup(r->Params);
    TRSMemStream s(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    // The reader reports failure through this flag and not through a return value. It has to
    // outlive the call, because prog holds only its address.
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    // The cursor reader takes no large-icon argument, so Type has no effect when Cursor is set.
    if (Cursor)
        ReadCURStream(s, r->Bitmap, r->Params, prog, Preview, r->Mask, false);
    else
        ReadICOStream(s, r->Bitmap, r->Params, prog, Preview, r->Mask, false, Type);
    r->Ok = !aborting;
    return r;
}

// The image as 8-bit RGBA, top row first; alpha from the mask, else the alpha channel,
// else 255.
std::vector<uint8_t> ToRGBA(TRSBitmap& b, TRSMask* Mask = nullptr) {
    std::vector<uint8_t> out;
    // HasAlphaChannel is asked first because AlphaChannel can be called on a bitmap that has none
    // yet, as MakeAlphaImage does to get one. A mask that was passed in takes precedence over the
    // bitmap's own channel.
    TRSBitmap* alpha = !Mask && b.HasAlphaChannel() ? b.AlphaChannel() : nullptr;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const TRGB c = b.GetPixels(x, y);
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
            out.push_back(Mask    ? static_cast<uint8_t>(Mask->GetPixel(x, y))
                          : alpha ? static_cast<const uint8_t*>(alpha->GetScanLine(y))[x]
                                  : 255);
        }
    return out;
}

// The codecs registered and the settings there, for each test.
struct TCodecsRegistered {
    TCodecsRegistered() { RegisterCodecsUnits(); }
};

// GoogleTest builds a new fixture for each test. Members are constructed in the order declared, so
// the codecs are registered before fStarted begins its scope, and they are destroyed in reverse.
class IcoTest : public ::testing::Test {
  protected:
    TCodecsRegistered fRegistered;
    TRSStaticUnitsScope fStarted;
};

// Number 8 is the PNG format. Both directions must be present, because the tests that ask this
// either read PNG entries or write them and read them back. Call it from a test body, where the
// fixture has already registered the codecs.
bool HavePNGCodec() {
    return static_cast<bool>(FindIOCodec(8).Read) && static_cast<bool>(FindIOCodec(8).Write);
}

// ImageMagick's decode of each of the Count entries of an icon or cursor file as RGBA8;
// empty when it fails.
std::vector<std::vector<uint8_t>> MagickEntries(const std::string& Path, int32_t Count,
                                                const test::TempDir& Tmp) {
    // The explicit prefix tells ImageMagick which decoder to use. The length test comes first
    // because size() - 4 would wrap around for a shorter path.
    const std::string coder = Path.size() > 4 && Path.substr(Path.size() - 4) == ".cur" ? "cur:" : "ico:";
    // Hashing the path gives each source file its own stem, so several files decoded into the same
    // temporary folder don't overwrite each other's output.
    const std::string stem = Tmp.File(std::to_string(std::hash<std::string>()(Path)));
    // With +adjoin each entry goes to a file of its own, and %d becomes its index counted from 0,
    // which is the name the loop below rebuilds.
    if (test::RunTool({"convert", coder + Path, "-depth", "8", "+adjoin", "rgba:" + stem + "-%d.rgba"}) != 0)
        return {};
    // The result has Count elements whenever the tool succeeded. An entry that ImageMagick did not
    // write appears as an empty vector, so a caller's check of refs.size() catches only a failed
    // run.
    std::vector<std::vector<uint8_t>> r;
    for (int32_t i = 0; i < Count; ++i)
        r.push_back(ReadFileBytes(stem + "-" + std::to_string(i) + ".rgba"));
    return r;
}

// Equal alpha everywhere and equal colour wherever the pixel is not wholly transparent
// (what a transparent pixel holds is each decoder's own business). The first difference
// is reported.
void ExpectSameVisible(const std::vector<uint8_t>& Ours, const std::vector<uint8_t>& Ref,
                       const std::string& What) {
    // An ASSERT leaves only this function. The calling test goes on with its next entry, and the
    // failure is still recorded.
    ASSERT_EQ(Ours.size(), Ref.size()) << What;
    for (size_t i = 0; i < Ours.size(); i += 4) {
        // Alpha must be equal in every pixel. The three colour bytes are compared only if the
        // reference alpha is not 0, so a pixel with alpha 1 still has to match exactly.
        const bool same = Ours[i + 3] == Ref[i + 3] &&
                          (Ref[i + 3] == 0 || std::memcmp(Ours.data() + i, Ref.data() + i, 3) == 0);
        // The int casts print the samples as numbers, since uint8_t would be streamed as
        // characters. The pixel number divided by the image width gives the row, and the remainder
        // the column.
        ASSERT_TRUE(same) << What << ": pixel " << i / 4 << " ours " << int(Ours[i]) << ","
                          << int(Ours[i + 1]) << "," << int(Ours[i + 2]) << "," << int(Ours[i + 3])
                          << " reference " << int(Ref[i]) << "," << int(Ref[i + 1]) << "," << int(Ref[i + 2])
                          << "," << int(Ref[i + 3]);
    }
}

// ---------------------------------------------------------------------------
// Reading real files

struct TRefCase {
    const char* File;
    int32_t Index;
    int32_t Width, Height;
    const char* Sha256; // RGBA8 of the entry, top row first
};

// Entries of true-colour icons, whose reference decodes keep every colour, against the
// conformance set's RGBA8 hashes.
TEST_F(IcoTest, TrueColourEntriesMatchTheReferenceHashes) {
    // The first two cases share a hash: one picture stored as 24 bits with an AND mask and as 32
    // bits with alpha must decode to the same RGBA bytes.
    const TRefCase cases[] = {
        {"ico/bmp-24bpp-mask.ico", 0, 32, 32,
         "1c36e9d46fe44582f94be4db7d79d58ea259b0b2a59c7f3328974d0222bfaa97"},
        {"ico/bmp-32bpp-alpha.ico", 0, 32, 32,
         "1c36e9d46fe44582f94be4db7d79d58ea259b0b2a59c7f3328974d0222bfaa97"},
        {"ico/bmp-32bpp-conflicting-and-mask.ico", 0, 16, 16,
         "59632de4546909b95e9f153acb3b9a67a1c1a3e10f94cbc6dcd047858af8dfbe"},
        {"ico/truncated_mask_32bpp.ico", 0, 64, 64,
         "c34fb4331b2d031d7c644860b54a678424c66ef12352fc165a91dc09840d98fd"},
        {"cur/icotool_rgba32_hot3x5.cur", 0, 32, 32,
         "2f0ad14ba460ddd5be515c97ae4ad8e7e3d1c95e0c3eb0ff374e632e2d727661"},
    };
    for (const TRefCase& c : cases) {
        TRastrumIO io;
        // The file name decides the format number passed on: 7 for cursors, 6 for icons.
        const bool cursor = std::strstr(c.File, ".cur") != nullptr;
        // The entry has to be chosen before the load, because the reader takes it from the
        // parameters.
        io.Params().SetImageIndex(c.Index);
        ASSERT_TRUE(io.LoadFromFile(kData + c.File, cursor ? 7 : 6)) << c.File;
        TRSBitmap& b = *io.RSBitmap();
        ASSERT_EQ(b.Width(), c.Width) << c.File;
        ASSERT_EQ(b.Height(), c.Height) << c.File;
        // No mask is passed here: a load through TRastrumIO delivers transparency as the bitmap's
        // alpha channel, whereas ReadBytes returns a separate mask.
        const std::vector<uint8_t> rgba = ToRGBA(b);
        EXPECT_EQ(HashToHex(THashAlgorithm::haSHA256, rgba.data(), rgba.size()), c.Sha256) << c.File;
    }
    // A version 5 header (124 bytes) with a colour profile after the pixels, where the AND
    // mask should be: the colours are those after the whole header (the reference decode,
    // taken opaque).
    auto r = ReadBytes(ReadFileBytes(kData + "ico/bmp_v5_with_icc.ico"));
    ASSERT_TRUE(r->Ok);
    ASSERT_EQ(r->Bitmap.Width(), 127);
    // The mask in r is deliberately left out, so a bitmap without an alpha channel of its own is
    // hashed with alpha 255 throughout.
    const std::vector<uint8_t> rgb = ToRGBA(r->Bitmap);
    EXPECT_EQ(HashToHex(THashAlgorithm::haSHA256, rgb.data(), rgb.size()),
              "ac4dbaf6110c3f2c88edb4221e90dd2567525b25cd1c1c736aafd584b206d053");
}

// Every bitmap entry of every valid icon and cursor file against ImageMagick's decode of
// that entry.
TEST_F(IcoTest, EveryBitmapEntryMatchesImageMagick) {
    RS_REQUIRE_TOOLS("convert");
    test::TempDir tmp;
    const char* files[] = {"ico/bmp-24bpp-mask.ico",
                           "ico/bmp-32bpp-alpha.ico",
                           "ico/bmp-32bpp-conflicting-and-mask.ico",
                           "ico/icotool_1bit.ico",
                           "ico/icotool_pal4_pal8_rgba.ico",
                           "ico/im_multisize_16_32_48.ico",
                           "ico/multiple_entries_with_different_bit_depth.ico",
                           "ico/smile.ico",
                           "ico/truncated_mask_32bpp.ico",
                           "ico/two-entry-order-test.ico",
                           "ico/icotool_raw_png_256.ico",
                           "cur/icotool_1bit_32.cur",
                           "cur/icotool_multi_16_48.cur",
                           "cur/icotool_pal8_32.cur",
                           "cur/icotool_rgba32_hot3x5.cur"};
    int32_t compared = 0;
    for (const char* f : files) {
        const std::vector<uint8_t> bytes = ReadFileBytes(kData + f);
        const bool cursor = std::strstr(f, ".cur") != nullptr;
        // The number of entries is the 16-bit field at byte 4 of the file, after the reserved word
        // and the type.
        const int32_t count = Get16(bytes.data() + 4);
        const std::vector<std::vector<uint8_t>> refs = MagickEntries(kData + f, count, tmp);
        ASSERT_EQ(refs.size(), size_t(count)) << f;
        for (int32_t i = 0; i < count; ++i) {
            // Record i starts at 6 + 16 * i and keeps the data offset in its bytes 12 to 15. For
            // entry 1 that is byte 34.
            const uint32_t offset = Get32(bytes.data() + 6 + 16 * i + 12);
            // 0x89 is the first byte of the PNG signature, while a bitmap entry starts with the
            // length of its header.
            if (bytes[offset] == 0x89)
                continue; // a PNG entry: see PngEntriesGoThroughThePNGCodec
            auto r = ReadBytes(bytes, cursor, [&](TIOParams& p) { p.SetImageIndex(i); });
            const std::string what = std::string(f) + "[" + std::to_string(i) + "]";
            ASSERT_TRUE(r->Ok) << what;
            ExpectSameVisible(ToRGBA(r->Bitmap, r->Mask.get()), refs[static_cast<size_t>(i)], what);
            ++compared;
        }
    }
    // The fixed total guards the loop: entries skipped as PNG, or a data file with fewer entries
    // than before, would otherwise reduce the coverage without a failure. Adding a file to the
    // list means changing this number.
    EXPECT_EQ(compared, 30);
}

// ImageMagick's own multi-size icon (256 as PNG, 48, 32 and 16 as bitmaps): each entry
// equals ImageMagick's decode of that entry.
TEST_F(IcoTest, ImageMagickMultiSizeIconEntriesMatchItsDecode) {
    RS_REQUIRE_TOOLS("convert");
    test::TempDir tmp;
    const std::string png = tmp.File("src.png"), ico = tmp.File("multi.ico");
    // 8 bits a sample: the PNG reader cuts 16-bit samples to their high byte (as Pillow
    // does), where ImageMagick rounds them.
    ASSERT_EQ(test::RunTool({"convert", "-size", "256x256", "radial-gradient:#ff8000-#0040ff00", "-alpha",
                             "on", "-fill", "#10c020", "-draw", "circle 128,128 128,60", "-depth", "8", png}),
              0);
    // The entries come out in the order listed, so index 0 is the 256-pixel one.
    ASSERT_EQ(test::RunTool({"convert", png, "-define", "icon:auto-resize=256,48,32,16", ico}), 0);
    const std::vector<uint8_t> bytes = ReadFileBytes(ico);
    ASSERT_EQ(Get16(bytes.data() + 4), 4);
    const std::vector<std::vector<uint8_t>> refs = MagickEntries(ico, 4, tmp);
    ASSERT_EQ(refs.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t offset = Get32(bytes.data() + 6 + 16 * i + 12);
        auto r = ReadBytes(bytes, false, [&](TIOParams& p) { p.SetImageIndex(i); });
        const bool isPng = bytes[offset] == 0x89;
        // ICO_Sizes reports the directory, where a width byte of 0 means 256. The check stands
        // before the PNG branch because the sizes are expected even when the entry itself can't be
        // decoded.
        EXPECT_EQ(r->Params.ICO_Sizes()[static_cast<size_t>(i)].Width,
                  bytes[6 + 16 * i] ? bytes[6 + 16 * i] : 256);
        // Only this entry is given up. The three bitmap entries are still compared, and the skip
        // is announced after the loop.
        if (isPng && !HavePNGCodec()) {
            EXPECT_FALSE(r->Ok) << "a PNG entry without a PNG codec fails";
            continue;
        }
        ASSERT_TRUE(r->Ok) << i;
        EXPECT_EQ(r->Params.ICO_Format(), isPng ? TIOICOFormat::rsifPNG : TIOICOFormat::rsifICO);
        ExpectSameVisible(ToRGBA(r->Bitmap, r->Mask.get()), refs[static_cast<size_t>(i)],
                          "entry " + std::to_string(i));
    }
    if (!HavePNGCodec())
        GTEST_SKIP() << "the 256 entry (PNG) is checked once a PNG codec is registered";
}

// PNG entries are read by the registered PNG codec; without one the read fails cleanly.
TEST_F(IcoTest, PngEntriesGoThroughThePNGCodec) {
    const std::vector<uint8_t> bytes = ReadFileBytes(kData + "ico/png-32bpp-alpha.ico");
    auto r = ReadBytes(bytes);
    if (!HavePNGCodec()) {
        EXPECT_FALSE(r->Ok);
        // A failed read must not leave a partly filled image behind.
        EXPECT_TRUE(r->Bitmap.IsEmpty());
        GTEST_SKIP() << "no PNG codec registered: PNG entries fail with the abort flag";
    }
    ASSERT_TRUE(r->Ok);
    EXPECT_EQ(r->Params.ICO_Format(), TIOICOFormat::rsifPNG);
    EXPECT_EQ(r->Params.ImageCount(), 1);
    const std::vector<uint8_t> rgba = ToRGBA(r->Bitmap, r->Mask.get());
    // The hash is the one of the 24-bit and 32-bit bitmap icons in
    // TrueColourEntriesMatchTheReferenceHashes: all three store the same picture, so PNG has to
    // give the same bytes.
    EXPECT_EQ(HashToHex(THashAlgorithm::haSHA256, rgba.data(), rgba.size()),
              "1c36e9d46fe44582f94be4db7d79d58ea259b0b2a59c7f3328974d0222bfaa97");
}

// Malformed files fail with the abort flag and allocate nothing large.
TEST_F(IcoTest, MalformedFilesFailCleanly) {
    struct TBad {
        const char* File;
        int32_t Index;
    } const bad[] = {
        {"ico/bad/count_65535.ico", 3},     {"ico/bad/entry_offset_beyond_eof.ico", 0},
        {"ico/bad/truncated_50pct.ico", 2}, {"cur/bad/bitmap_width_huge.cur", 0},
        {"cur/bad/truncated_50pct.cur", 0},
    };
    for (const TBad& b : bad) {
        const bool cursor = std::strstr(b.File, ".cur") != nullptr;
        auto r =
            ReadBytes(ReadFileBytes(kData + b.File), cursor, [&](TIOParams& p) { p.SetImageIndex(b.Index); });
        // Ok is false only if the reader set the abort flag, so an image returned without it would
        // fail the test here.
        EXPECT_FALSE(r->Ok) << b.File;
    }
    // A header that claims 100000 x 100000 fails before allocating.
    TTestEntry e;
    e.W = 16;
    e.H = 16;
    e.BitCount = 32;
    // The data is that of a single pixel, 40 + 4 + 4 = 48 bytes, while the header promises 100000
    // x 100000. At 4 bytes a pixel that would be 40 GB, so the reader has to refuse from the
    // header alone.
    e.Data = DibEntry(
        1, 1, 32, {}, [](int32_t, int32_t) { return 0xFF000000u; }, [](int32_t, int32_t) { return false; },
        100000, 100000);
    auto r = ReadBytes(IconFile(1, {e}));
    EXPECT_FALSE(r->Ok);
    EXPECT_TRUE(r->Bitmap.IsEmpty());
    // The whole stream read through the I/O component: detection refuses what is no icon.
    TRastrumIO io;
    TMemoryStream s;
    // The six listed bytes form a correct header for one icon. The initialiser fills the other 16
    // with zeros, so the only directory record has no data length and no offset.
    const uint8_t junk[22] = {0, 0, 1, 0, 1, 0};
    s.WriteBuffer(junk, sizeof junk);
    // Writing leaves the position at the end, so the stream is rewound before anything can be read
    // from it.
    s.SetPosition(0);
    EXPECT_FALSE(IsICOStream(s));
    EXPECT_FALSE(io.LoadFromStream(s, 6));
}

// ---------------------------------------------------------------------------
// Reading hand-made entries

// The size rule between the directory bytes and the header.
TEST_F(IcoTest, EntrySizeFollowsDirectoryOrHeader) {
    // W and H go into the directory, BW and BH into the bitmap header, and ExpW and ExpH are the
    // size the reader must settle on. In each case the header's size is the expected one, whether
    // the directory agrees or not.
    struct TCase {
        uint8_t W, H;
        int32_t BW, BH; // header width and undoubled height
        int32_t ExpW, ExpH;
    } const cases[] = {
        {0, 0, 256, 256, 256, 256}, // 0 bytes: the header's 256
        {48, 48, 32, 32, 32, 32},   // the header's plausible size wins
        {16, 16, 16, 16, 16, 16},   {40, 30, 40, 30, 40, 30},
        {16, 16, 300, 20, 300, 20}, // a header wider than 255
    };
    for (const TCase& c : cases) {
        TTestEntry e;
        e.W = c.W;
        e.H = c.H;
        e.BitCount = 24;
        // The rows are built for the expected size, so a reader that picked the other one would
        // find a wrong amount of data or wrong pixels.
        e.Data = DibEntry(
            c.ExpW, c.ExpH, 24, {}, [](int32_t x, int32_t y) { return uint32_t(x * 7 + y); },
            [](int32_t, int32_t) { return false; }, c.BW, c.BH);
        auto r = ReadBytes(IconFile(1, {e}));
        ASSERT_TRUE(r->Ok) << int(c.W);
        EXPECT_EQ(r->Bitmap.Width(), c.ExpW);
        EXPECT_EQ(r->Bitmap.Height(), c.ExpH);
        EXPECT_EQ(r->Params.Width(), c.ExpW);
        EXPECT_EQ(r->Params.OriginalHeight(), c.ExpH);
        // The directory's own figure is kept apart from the decoded size: in the second case
        // ICO_Sizes says 48 while Width says 32.
        EXPECT_EQ(r->Params.ICO_Sizes()[0].Width, c.W ? c.W : 256);
        // The bottom right pixel exposes errors in row length and row order. For 256 x 256 its
        // value is 255 * 7 + 255 = 2040 = 0x7F8, of which blue is the low byte, 0xF8.
        EXPECT_EQ(r->Bitmap.GetPixels(c.ExpW - 1, c.ExpH - 1).b, uint8_t((c.ExpW - 1) * 7 + c.ExpH - 1));
        EXPECT_EQ(r->Mask, nullptr) << "no transparent pixel: no mask";
    }
}

// Pillow's decode of an icon's (largest) entry as RGBA8; empty when it fails.
std::vector<uint8_t> PillowEntry(const std::string& Python, const std::string& Path) {
    std::string out;
    // The script writes raw bytes to standard output, which are captured in a string that may
    // contain zeros. An empty result fails the size check in ExpectSameVisible, so a failed run
    // can't pass for a match.
    if (test::RunToolCapture({Python, "-c",
                              "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                              "sys.stdout.buffer.write(im.convert('RGBA').tobytes())\n",
                              Path},
                             out) != 0)
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Some writers put the colour and mask rows together (twice the image height) into the
// directory, as the bitmap header does. Such entries read at the header's height, as
// ImageMagick (the smaller of the two) and Pillow (the header's) read them; cursors too.
TEST_F(IcoTest, ADirectoryHeightOfColourAndMaskRowsReadsAsOtherReadersReadIt) {
    std::string py;
    ASSERT_TRUE(test::FoundPython("PIL.Image", py));
    RS_REQUIRE_TOOLS("convert-im6.q16");
    test::TempDir tmp;
    const int32_t w = 20, h = 13;
    std::vector<TRGB> pal(256);
    // The products wrap at 256, but 255 - i is different for each i, so no two palette entries are
    // equal and a wrong index always shows as a wrong colour.
    for (int i = 0; i < 256; ++i)
        pal[static_cast<size_t>(i)] = TRGB{uint8_t(i * 5), uint8_t(255 - i), uint8_t(i * 3)};
    for (const int32_t bc : {1, 4, 8, 24, 32}) {
        for (const bool cursor : {false, true}) {
            const std::string what = std::to_string(bc) + (cursor ? " bits, cursor" : " bits, icon");
            SCOPED_TRACE(what);
            TTestEntry e;
            e.W = w;
            // The directory says 26 rows, the same number as the doubled height in the header, and
            // the image has 13.
            e.H = 2 * h;
            // In a cursor this field is the hot spot's y, so it can't carry the depth. The reader
            // has to take that from the bitmap header.
            e.BitCount = static_cast<uint16_t>(cursor ? 3 : bc);
            // The colour count is one byte: 2 and 16 fit, while the 256 colours of an 8-bit entry
            // are written as 0, as is the absence of a palette.
            e.Colors = bc <= 4 ? static_cast<uint8_t>(1 << bc) : 0;
            const std::vector<TRGB> p(pal.begin(), pal.begin() + (bc <= 8 ? (1 << bc) : 0));
            // Up to 8 bits the callback returns an index kept below 2^bc. Otherwise it returns a
            // colour with alpha 255: i is at most 19 * 3 + 12 * 7 = 141, and 141 * 0x010305 stays
            // below 2^24, so the product never reaches the alpha byte.
            e.Data = DibEntry(
                w, h, bc, p,
                [&](int32_t x, int32_t y) {
                    const uint32_t i = static_cast<uint32_t>(x * 3 + y * 7);
                    return bc <= 8 ? i % (1u << bc) : 0xFF000000u | (i * 0x010305u);
                },
                [](int32_t x, int32_t y) { return (x + 2 * y) % 5 == 0; });
            const std::vector<uint8_t> file = IconFile(cursor ? 2 : 1, {e});
            auto r = ReadBytes(file, cursor);
            ASSERT_TRUE(r->Ok);
            EXPECT_EQ(r->Bitmap.Width(), w);
            EXPECT_EQ(r->Bitmap.Height(), h);
            EXPECT_EQ(r->Params.Height(), h);
            // The two names are reused for each depth; opening the file for output truncates what
            // the round before left.
            const std::string path = tmp.File(cursor ? "doubled.cur" : "doubled.ico");
            {
                // The inner block closes the stream, so the whole file is on disk before
                // ImageMagick or Pillow opens it.
                std::ofstream out(path, std::ios::binary);
                out.write(reinterpret_cast<const char*>(file.data()),
                          static_cast<std::streamsize>(file.size()));
            }
            const std::vector<uint8_t> ours = ToRGBA(r->Bitmap, r->Mask.get());
            std::string magick;
            ASSERT_EQ(
                test::RunToolCapture(
                    {"convert-im6.q16", (cursor ? "cur:" : "ico:") + path, "-depth", "8", "rgba:-"}, magick),
                0);
            ExpectSameVisible(ours, std::vector<uint8_t>(magick.begin(), magick.end()),
                              what + " / ImageMagick");
            if (!cursor)
                ExpectSameVisible(ours, PillowEntry(py, path), what + " / Pillow");
        }
    }
}

// 32-bit entries: the alpha bytes, the AND mask when every alpha byte is 0, no mask when
// every pixel is opaque.
TEST_F(IcoTest, ThirtyTwoBitTransparency) {
    // Alpha depends on the column alone: even columns get AlphaOf0, odd ones AlphaOf1. The AND
    // mask marks only pixel (3, 0), an odd column, so that pixel tells which of the two sources
    // the reader used.
    auto read = [](uint8_t AlphaOf0, uint8_t AlphaOf1) {
        TTestEntry e;
        e.W = 4;
        e.H = 2;
        e.BitCount = 32;
        e.Data = DibEntry(
            4, 2, 32, {},
            [&](int32_t x, int32_t) { return (uint32_t(x & 1 ? AlphaOf1 : AlphaOf0) << 24) | 0x102030u; },
            [](int32_t x, int32_t y) { return x == 3 && y == 0; });
        return ReadBytes(IconFile(1, {e}));
    };
    auto partial = read(0, 128);
    ASSERT_TRUE(partial->Ok);
    ASSERT_NE(partial->Mask, nullptr);
    EXPECT_EQ(partial->Mask->GetPixel(0, 0), 0);
    EXPECT_EQ(partial->Mask->GetPixel(1, 1), 128);
    EXPECT_EQ(partial->Mask->GetPixel(3, 0), 128) << "the alpha bytes win over the AND mask";
    EXPECT_EQ(partial->Params.BitsPerSample(), 8);
    EXPECT_EQ(partial->Params.SamplesPerPixel(), 4);
    // With alpha 0 everywhere the channel is taken as unused. Pixel (3, 0) is then transparent
    // because of its AND bit, and its neighbour (2, 0) is opaque in spite of alpha 0.
    auto zero = read(0, 0);
    ASSERT_TRUE(zero->Ok);
    ASSERT_NE(zero->Mask, nullptr);
    EXPECT_EQ(zero->Mask->GetPixel(3, 0), 0) << "all alpha 0: the AND mask";
    EXPECT_EQ(zero->Mask->GetPixel(2, 0), 255);
    auto opaque = read(255, 255);
    ASSERT_TRUE(opaque->Ok);
    // The AND bit of (3, 0) is set here too. Alpha 255 overrules it, so the image counts as opaque
    // and no mask is returned.
    EXPECT_EQ(opaque->Mask, nullptr);
    EXPECT_EQ(opaque->Bitmap.GetPixels(0, 0).r, 0x10);
}

// 1-bit entries: what the icon shows over the background; the mask marks transparency.
TEST_F(IcoTest, OneBitTransparentPixelsFollowTheBackground) {
    // Pixel 0: opaque black, 1: opaque white, 2: transparent (colour 0), 3: inverting (colour 1).
    TTestEntry e;
    e.W = 4;
    e.H = 1;
    e.Colors = 2;
    e.BitCount = 1;
    // The colour bits are 0 1 0 1 and the mask bits 0 0 1 1, so the four pixels cover each
    // combination once.
    e.Data = DibEntry(
        4, 1, 1, {TRGB{0, 0, 0}, TRGB{255, 255, 255}}, [](int32_t x, int32_t) { return x & 1; },
        [](int32_t x, int32_t) { return x >= 2; });
    const std::vector<uint8_t> file = IconFile(1, {e});
    // No background is set here, and the expected bits show that the default is white. Transparent
    // pixels show their colour bit combined by exclusive or with the background: over white, 0
    // becomes 1 and 1 becomes 0, which gives 0110.
    auto white = ReadBytes(file);
    ASSERT_TRUE(white->Ok);
    ASSERT_EQ(white->Bitmap.PixelFormat(), TRSPixelFormat::rs1g);
    EXPECT_EQ(static_cast<const uint8_t*>(white->Bitmap.GetScanLine(0))[0] & 0xF0, 0x60)
        << "0 1 1 0 over white";
    ASSERT_NE(white->Mask, nullptr);
    EXPECT_EQ(white->Mask->GetPixel(2, 0), 0);
    EXPECT_EQ(white->Mask->GetPixel(1, 0), 255);
    // Over black the exclusive or changes nothing, so the row keeps its colour bits 0101. Only the
    // high four bits are compared, as the image is four pixels wide and the rest is padding.
    auto black = ReadBytes(file, false, [](TIOParams& p) { p.SetICO_Background(TRGB{0, 0, 0}); });
    ASSERT_TRUE(black->Ok);
    EXPECT_EQ(static_cast<const uint8_t*>(black->Bitmap.GetScanLine(0))[0] & 0xF0, 0x50)
        << "0 1 0 1 over black";
}

// Palette entries: colours with the background for transparent pixels, or indices and the
// palette with NativePixelFormat; a 4-bit row of 5 pixels holds exactly 5.
TEST_F(IcoTest, PaletteEntries) {
    std::vector<TRGB> pal(16);
    for (int i = 0; i < 16; ++i)
        pal[static_cast<size_t>(i)] = TRGB{uint8_t(i * 16), uint8_t(255 - i), uint8_t(i)};
    TTestEntry e;
    e.W = 5;
    e.H = 3;
    e.Colors = 16;
    e.BitCount = 4;
    // The indices run from 0 to 14 through the 15 pixels, so each pixel has a colour of its own.
    // The transparent one, (4, 2), would have index 14 and must show the background instead.
    e.Data = DibEntry(
        5, 3, 4, pal, [](int32_t x, int32_t y) { return uint32_t(x + 5 * y) & 15; },
        [](int32_t x, int32_t y) { return x == 4 && y == 2; });
    const std::vector<uint8_t> file = IconFile(1, {e});
    auto colour = ReadBytes(file, false, [](TIOParams& p) { p.SetICO_Background(TRGB{1, 2, 3}); });
    ASSERT_TRUE(colour->Ok);
    ASSERT_EQ(colour->Bitmap.PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(colour->Params.ColorMapCount(), 16);
    EXPECT_EQ(colour->Params.BitsPerSample(), 4);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const TRGB want = x == 4 && y == 2 ? TRGB{1, 2, 3} : pal[static_cast<size_t>((x + 5 * y) & 15)];
            const TRGB got = colour->Bitmap.GetPixels(x, y);
            EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << x << "," << y;
        }
    // In native form the pixels stay indices and no background is painted in, so transparency is
    // told by the mask alone.
    auto native = ReadBytes(file, false, [](TIOParams& p) { p.SetNativePixelFormat(true); });
    ASSERT_TRUE(native->Ok);
    ASSERT_EQ(native->Bitmap.PixelFormat(), TRSPixelFormat::rs8p);
    EXPECT_EQ(native->Bitmap.PaletteUsed(), 16);
    // Pixel (4, 1) has index 4 + 5 * 1 = 9. A reader that treated the 4-bit row as having an even
    // number of pixels would be off by one from the second row on.
    EXPECT_EQ(static_cast<const uint8_t*>(native->Bitmap.GetScanLine(1))[4], 9);
    // TRGB lists its values in the order b, g, r, so entry 9, built as {144, 246, 9}, has 9 in r.
    EXPECT_EQ(native->Bitmap.GetPalette(9).r, 9);
    EXPECT_EQ(native->Mask->GetPixel(4, 2), 0);
}

// Directory facts, the chosen index, files that are bitmaps, a stream not at position 0,
// resource data and Preview.
TEST_F(IcoTest, DirectoryIndexesAndSources) {
    auto entry = [](uint8_t Size, int32_t Bits, uint32_t Colour) {
        TTestEntry e;
        e.W = e.H = Size;
        e.BitCount = static_cast<uint16_t>(Bits);
        e.Data = DibEntry(
            Size, Size, Bits, {}, [=](int32_t, int32_t) { return Colour; },
            [](int32_t, int32_t) { return false; });
        return e;
    };
    // Colours are given as 0xAARRGGBB: blue, opaque green and red. Sizes and depths differ too, so
    // a wrong entry can't be mistaken for the right one.
    const std::vector<uint8_t> file =
        IconFile(1, {entry(16, 24, 0x0000FF), entry(32, 32, 0xFF00FF00), entry(8, 24, 0xFF0000)});
    const int32_t widths[] = {16, 32, 8};
    for (int32_t i = 0; i < 3; ++i) {
        auto r = ReadBytes(file, false, [&](TIOParams& p) { p.SetICO_ImageIndex(i); });
        ASSERT_TRUE(r->Ok);
        EXPECT_EQ(r->Params.ImageCount(), 3);
        EXPECT_EQ(r->Bitmap.Width(), widths[i]);
        EXPECT_EQ(r->Params.ICO_Sizes()[1].Width, 32);
        EXPECT_EQ(r->Params.ICO_BitCount()[1], 32);
        // The list has slots beyond the file's entries. Those past the count must read 0.
        EXPECT_EQ(r->Params.ICO_Sizes()[3].Width, 0);
    }
    // The valid indices are 0 to 2. The count itself and -1 must fail and not be moved to the
    // nearest entry.
    EXPECT_FALSE(ReadBytes(file, false, [](TIOParams& p) { p.SetICO_ImageIndex(3); })->Ok);
    EXPECT_FALSE(ReadBytes(file, false, [](TIOParams& p) { p.SetICO_ImageIndex(-1); })->Ok);
    auto preview = ReadBytes(
        file, false, [](TIOParams& p) { p.SetICO_ImageIndex(1); }, RSIcoNoCheck, true);
    EXPECT_TRUE(preview->Ok);
    // A preview fills in the parameters and leaves the bitmap empty, although the read succeeds.
    EXPECT_TRUE(preview->Bitmap.IsEmpty());
    EXPECT_EQ(preview->Params.Width(), 32);
    // At a later stream position, through the I/O component.
    TMemoryStream s;
    // Offsets in the directory count from the start of the icon and not of the stream. With five
    // bytes in front, a reader that seeks to the bare offset would land five bytes too early.
    const uint8_t lead[5] = {1, 2, 3, 4, 5};
    s.WriteBuffer(lead, 5);
    s.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    s.SetPosition(5);
    TRastrumIO io;
    io.Params().SetImageIndex(2);
    ASSERT_TRUE(io.LoadFromStreamICO(s));
    EXPECT_EQ(io.RSBitmap()->Width(), 8);
    EXPECT_EQ(io.RSBitmap()->GetPixels(0, 0).r, 0xFF);
    // Resource data: the entry alone.
    auto res = ReadBytes(entry(8, 24, 0x00FF00).Data, false, [](TIOParams& p) { p.SetIsResource(true); });
    ASSERT_TRUE(res->Ok);
    EXPECT_EQ(res->Bitmap.Width(), 8);
    // Without a directory the size can only come from the bitmap header, whose stored height of 16
    // has to be halved to 8.
    EXPECT_EQ(res->Params.ICO_Sizes()[0].Height, 8);
    // A bitmap file named as an icon is read as a bitmap.
    if (FindIOCodec(5).Read) {
        TRSBitmap b(3, 2, TRSPixelFormat::rs24RGB);
        b.Fill(TRGBA{10, 20, 30, 255});
        TRastrumIO w;
        w.SetAttachedRSBitmap(&b);
        TMemoryStream bmp;
        w.SaveToStream(bmp, 5);
        // Saving leaves the position at the end. The stream is rewound, and its bytes are then
        // copied into a vector, because ReadBytes takes a vector.
        bmp.SetPosition(0);
        auto r = ReadBytes(std::vector<uint8_t>(static_cast<const uint8_t*>(bmp.Memory()),
                                                static_cast<const uint8_t*>(bmp.Memory()) + bmp.Size()));
        ASSERT_TRUE(r->Ok);
        EXPECT_EQ(r->Bitmap.Width(), 3);
    }
}

// Covers a cursor's hot spot, its pixels and mask, and the bare resource form. The entry e is
// reused throughout: the later parts replace only its image data.
TEST_F(IcoTest, CursorsGiveTheirHotSpotAndPixels) {
    TTestEntry e;
    e.W = 8;
    e.H = 4;
    e.Colors = 2;
    e.Planes = 5;   // hot spot x
    e.BitCount = 7; // hot spot y
    e.Data = DibEntry(
        8, 4, 1, {TRGB{0, 0, 0}, TRGB{255, 255, 255}}, [](int32_t x, int32_t) { return x < 4; },
        [](int32_t x, int32_t) { return x == 7; });
    const std::vector<uint8_t> file = IconFile(2, {e});
    // IsCURStream is given an lvalue here. The temporary owner lives until the end of the full
    // expression, which is long enough for the call.
    EXPECT_TRUE(IsCURStream(*std::make_unique<TRSMemStream>(file.data(), int64_t(file.size()))));
    auto r = ReadBytes(file, true);
    ASSERT_TRUE(r->Ok);
    EXPECT_EQ(r->Params.CUR_XHotSpot(), 5);
    // The y value of 7 lies below the 4-row image and is still reported as stored.
    EXPECT_EQ(r->Params.CUR_YHotSpot(), 7);
    EXPECT_EQ(r->Bitmap.PixelFormat(), TRSPixelFormat::rs1g);
    // The colour bits are 1111 0000. Pixel 7 is transparent with colour 0 and shows the default
    // white, so the last bit turns to 1 and the byte is 0xF1.
    EXPECT_EQ(static_cast<const uint8_t*>(r->Bitmap.GetScanLine(0))[0], 0xF1)
        << "white, then black, pixel 7 over white";
    ASSERT_NE(r->Mask, nullptr);
    EXPECT_EQ(r->Mask->GetPixel(7, 2), 0);
    // The mask comes back even when every pixel is opaque; an index past the end fails.
    e.Data = DibEntry(
        8, 4, 24, {}, [](int32_t, int32_t) { return 0x123456u; }, [](int32_t, int32_t) { return false; });
    auto opaque = ReadBytes(IconFile(2, {e}), true);
    ASSERT_TRUE(opaque->Ok);
    // This is where cursors differ from icons: for a wholly opaque icon the reader returns no
    // mask, for a cursor it returns a full one.
    ASSERT_NE(opaque->Mask, nullptr);
    EXPECT_TRUE(opaque->Mask->Full());
    EXPECT_FALSE(ReadBytes(IconFile(2, {e}), true, [](TIOParams& p) { p.SetCUR_ImageIndex(1); })->Ok);
    // Resource form: the hot spot, then the entry.
    std::vector<uint8_t> res = {3, 0, 9, 0};
    // The four bytes in front are two little-endian 16-bit numbers, x = 3 and y = 9. The bitmap
    // header follows at once, without a directory.
    res.insert(res.end(), e.Data.begin(), e.Data.end());
    auto rr = ReadBytes(res, true, [](TIOParams& p) { p.SetIsResource(true); });
    ASSERT_TRUE(rr->Ok);
    EXPECT_EQ(rr->Params.CUR_XHotSpot(), 3);
    EXPECT_EQ(rr->Params.CUR_YHotSpot(), 9);
    EXPECT_EQ(rr->Bitmap.Width(), 8);
    EXPECT_EQ(rr->Bitmap.Height(), 4);
}

// A 256-pixel 32-bit icon whose content lies in its top-left corner, in a file without a
// small entry: kept, refused or cropped by Type.
TEST_F(IcoTest, LargeIconsWithLittleContent) {
    // ContentRows sets how far down the opaque block of 48 columns reaches, and WithSmall adds a
    // 16-pixel entry. The other pixels have alpha 0, so the block is the only visible content.
    auto file = [](bool WithSmall, int32_t ContentRows) {
        TTestEntry big;
        // 0 in the directory stands for 256.
        big.W = big.H = 0;
        big.BitCount = 32;
        big.Data = DibEntry(
            256, 256, 32, {},
            [=](int32_t x, int32_t y) { return x < 48 && y < ContentRows ? 0xFF336699u : 0x00000000u; },
            [](int32_t, int32_t) { return false; });
        std::vector<TTestEntry> entries = {big};
        if (WithSmall) {
            TTestEntry small;
            small.W = small.H = 16;
            small.BitCount = 24;
            small.Data = DibEntry(
                16, 16, 24, {}, [](int32_t, int32_t) { return 0u; }, [](int32_t, int32_t) { return false; });
            entries.push_back(small);
        }
        return IconFile(1, entries);
    };
    const std::vector<uint8_t> little = file(false, 48);
    auto none = ReadBytes(little, false, {}, RSIcoNoCheck);
    ASSERT_TRUE(none->Ok);
    EXPECT_EQ(none->Bitmap.Width(), 256);
    // The same file that reads at full size without a check is refused here, since its 256-pixel
    // entry holds only a 48 x 48 picture.
    EXPECT_FALSE(ReadBytes(little, false, {}, RSIcoFailLarge)->Ok);
    auto crop = ReadBytes(little, false, {}, RSIcoCropLarge);
    ASSERT_TRUE(crop->Ok);
    EXPECT_EQ(crop->Bitmap.Width(), 48);
    EXPECT_EQ(crop->Bitmap.Height(), 48);
    ASSERT_NE(crop->Mask, nullptr);
    // Image and mask have to be cropped together, otherwise transparency would no longer line up
    // with the pixels.
    EXPECT_EQ(crop->Mask->Width(), 48);
    // (47, 47) is the last pixel of the block, so the crop kept the whole content and did not
    // shift it.
    EXPECT_EQ(crop->Bitmap.GetPixels(47, 47).b, 0x99);
    EXPECT_TRUE(ReadBytes(file(true, 48), false, {}, RSIcoFailLarge)->Ok) << "a small entry exists";
    EXPECT_TRUE(ReadBytes(file(false, 100), false, {}, RSIcoFailLarge)->Ok) << "content below row 66";
}

// ---------------------------------------------------------------------------
// Writing

// An rs24RGB image with alpha: left half opaque red-to-blue, right half transparent, one
// half-transparent pixel.
TRSBitmap MakeAlphaImage(int32_t w, int32_t h) {
    TRSBitmap b(w, h, TRSPixelFormat::rs24RGB);
    // TRGB lists b, g, r: the first value rises from left to right and the last falls from top to
    // bottom. Pixels therefore differ by column and by row, and a flipped or mirrored image is
    // noticed.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *b.GetPPixels_rs24RGB(x, y) = TRGB{uint8_t(x * 255 / w), 40, uint8_t(255 - y * 255 / h)};
    // The new bitmap has no alpha channel yet, and asking for it supplies one whose rows can be
    // written.
    TRSBitmap* a = b.AlphaChannel();
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(a->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            row[x] = x < w / 2 ? 255 : 0;
    }
    // The one value between 0 and 255. It makes the alpha partial, which an AND mask of one bit
    // can't express.
    static_cast<uint8_t*>(a->GetScanLine(0))[0] = 128;
    b.SyncAlphaChannel(false);
    return b;
}

// Writes an icon into memory and returns its bytes. Bits and Sizes are parallel: element i of both
// describes entry i. A failed write is reported only through Ok, so a caller that passes none has
// to notice it from the bytes.
std::vector<uint8_t> WriteIcon(TRSBitmap& b, TIOParams& p, std::vector<int32_t> Bits,
                               std::vector<TIOICOSize> Sizes, bool* Ok = nullptr) {
    TMemoryStream s;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    WriteICOStream(s, b, p, Bits, Sizes, prog);
    if (Ok)
        *Ok = !aborting;
    // The memory belongs to the stream, which ends with this function, so the bytes are copied
    // out.
    const auto* m = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(m, m + s.Size());
}

// Checks the written bytes by offset and without the reader, so an error shared by reader and
// writer can't hide. Only the last part reads the file back.
TEST_F(IcoTest, WrittenEntriesFollowTheIconLayout) {
    TRSBitmap b = MakeAlphaImage(32, 32);
    TIOParams p;
    bool ok = false;
    const std::vector<uint8_t> f = WriteIcon(b, p, {8, 32}, {{16, 16}, {32, 32}}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(Get16(f.data() + 2), 1);
    ASSERT_EQ(Get16(f.data() + 4), 2);
    // The directory follows the 6-byte header, and its second record starts 16 bytes later, at 22.
    const uint8_t* d0 = f.data() + 6;
    const uint8_t* d1 = f.data() + 22;
    EXPECT_EQ(d0[0], 16);
    EXPECT_EQ(d0[2], 0) << "256 colours: colour count 0";
    EXPECT_EQ(Get16(d0 + 4), 1);
    EXPECT_EQ(Get16(d0 + 6), 8);
    // 6 + 2 * 16 = 38, the first byte after the directory.
    EXPECT_EQ(Get32(d0 + 12), 38u);
    // The second entry begins where the first ends, and the sum below must equal the file size:
    // there are no gaps and nothing is left over.
    EXPECT_EQ(Get32(d1 + 12), 38 + Get32(d0 + 8));
    EXPECT_EQ(Get16(d1 + 6), 32);
    EXPECT_EQ(Get32(d1 + 12) + Get32(d1 + 8), f.size());
    // Entry 0: 8 bits, palette starting with black, transparent pixels index 0, AND mask set.
    const uint8_t* e0 = f.data() + Get32(d0 + 12);
    // Twice the 16 rows, for colour and mask.
    EXPECT_EQ(Get32(e0 + 8), 32u);
    EXPECT_EQ(Get16(e0 + 14), 8);
    // A row of 16 pixels takes 16 bytes of indices and 2 bytes of mask padded to 4, and there are
    // 16 rows.
    EXPECT_EQ(Get32(e0 + 20), (16u + 4u) * 16u) << "colour rows and mask rows";
    EXPECT_EQ(Get32(e0 + 32), 0u);
    EXPECT_EQ(Get32(e0 + 40), 0u) << "palette entry 0 is black";
    // The palette is always written in full, 256 * 4 = 1024 bytes, since the count of used colours
    // in the header is 0.
    const uint8_t* rows0 = e0 + 40 + 1024;
    const uint8_t* mask0 = rows0 + 16 * 16;
    for (int32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(rows0[k * 16 + 15], 0) << "transparent pixel, index 0";
        EXPECT_NE(rows0[k * 16 + 2], 0);
        // Reducing 32 columns to 16 puts the edge between opaque and transparent at column 8.
        // Column 0 takes in the half-transparent pixel and column 7 lies next to the edge, so 0x7E
        // leaves both out.
        EXPECT_EQ(mask0[k * 4] & 0x7E, 0x00) << "columns 1..6 opaque (0 and 7 mix with their neighbours)";
        EXPECT_EQ(mask0[k * 4 + 1], 0xFF);
    }
    // Entry 1: 32 bits with the alpha channel's bytes and an AND mask below 255.
    const uint8_t* e1 = f.data() + Get32(d1 + 12);
    const uint8_t* rows1 = e1 + 40;
    const uint8_t* top = rows1 + 31 * 128; // the top image row is stored last
    // The alpha bytes are the source's own, because this entry has the size of the image: 128 in
    // the corner, 255 in the left half and 0 in the right.
    EXPECT_EQ(top[3], 128);
    EXPECT_EQ(top[4 * 5 + 3], 255);
    EXPECT_EQ(top[4 * 20 + 3], 0);
    const uint8_t* mask1 = rows1 + 32 * 128;
    // The top row is the last of the mask rows too. Its first byte covers pixels 0 to 7, of which
    // only pixel 0 has an alpha below 255.
    EXPECT_EQ(mask1[31 * 4], 0x80) << "the half-transparent pixel counts as transparent";
    // It reads back.
    auto r = ReadBytes(f, false, [](TIOParams& q) { q.SetICO_ImageIndex(1); });
    ASSERT_TRUE(r->Ok);
    EXPECT_EQ(r->Mask->GetPixel(0, 0), 128);
    EXPECT_EQ(r->Bitmap.GetPixels(10, 10).r, b.GetPixels(10, 10).r);
    // The caller's image is untouched and the parameters lost their palette.
    EXPECT_EQ(b.Width(), 32);
    EXPECT_TRUE(b.HasAlphaChannel());
    // The 8-bit entry needed a palette while it was written. It must not stay in the caller's
    // parameters, where a later save could pick it up.
    EXPECT_EQ(p.ColorMapCount(), 0);
}

// Depths and sizes: 256 as 0 bytes, 15 as 24, 0 as the parameters' depth; each reads back.
TEST_F(IcoTest, WrittenDepthsAndSizesReadBack) {
    // Bits is the depth asked for, EntryBits the depth the directory must show, and ColourCount
    // its colour byte.
    struct TCase {
        int32_t Bits;
        TIOICOSize Size;
        int32_t EntryBits;
        uint8_t ColourCount;
    } const cases[] = {
        {1, {16, 16}, 1, 2}, {4, {24, 20}, 4, 16},  {8, {48, 48}, 8, 0},
        {15, {7, 5}, 24, 0}, {24, {32, 32}, 24, 0}, {32, {256, 256}, 32, 0},
    };
    // One 40 x 40 source serves all the cases, so each of them goes through scaling as well.
    TRSBitmap src = MakeAlphaImage(40, 40);
    for (const TCase& c : cases) {
        TIOParams p;
        bool ok = false;
        const std::vector<uint8_t> f = WriteIcon(src, p, {c.Bits}, {c.Size}, &ok);
        ASSERT_TRUE(ok) << c.Bits;
        EXPECT_EQ(f[6], c.Size.Width == 256 ? 0 : c.Size.Width);
        EXPECT_EQ(f[8], c.ColourCount);
        EXPECT_EQ(Get16(f.data() + 12), c.EntryBits);
        auto r = ReadBytes(f);
        ASSERT_TRUE(r->Ok) << c.Bits;
        EXPECT_EQ(r->Bitmap.Width(), c.Size.Width);
        EXPECT_EQ(r->Bitmap.Height(), c.Size.Height);
        ASSERT_NE(r->Mask, nullptr) << c.Bits;
        // The two probes lie in the bottom row at the far right and near the left, away from the
        // half-transparent corner and from the edge in the middle. They hold at every size, down
        // to 7 x 5.
        EXPECT_EQ(r->Mask->GetPixel(c.Size.Width - 1, c.Size.Height - 1), 0);
        EXPECT_EQ(r->Mask->GetPixel(1, c.Size.Height - 1), 255);
    }
    // Bit count 0 of an rs1g image: 1 bit.
    TRSBitmap mono(9, 9, TRSPixelFormat::rs1g);
    // The byte covers pixels 0 to 7 of row 4. (3, 4) must come back white and (3, 5) black, which
    // also shows that the rows keep their order.
    static_cast<uint8_t*>(mono.GetScanLine(4))[0] = 0xFF;
    TIOParams p;
    const std::vector<uint8_t> f = WriteIcon(mono, p, {0}, {{9, 9}});
    EXPECT_EQ(Get16(f.data() + 12), 1);
    auto r = ReadBytes(f);
    ASSERT_TRUE(r->Ok);
    ASSERT_EQ(r->Bitmap.PixelFormat(), TRSPixelFormat::rs1g);
    EXPECT_EQ(r->Bitmap.GetPixels(3, 4).r, 255);
    EXPECT_EQ(r->Bitmap.GetPixels(3, 5).r, 0);
    EXPECT_EQ(r->Mask, nullptr);
    // A 32-bit entry of an image without alpha: alpha bytes 255, AND mask zeros.
    TRSBitmap plain(4, 4, TRSPixelFormat::rs24RGB);
    const std::vector<uint8_t> g = WriteIcon(plain, p, {32}, {{4, 4}});
    // Byte 18 is 6 + 12, the data offset of the first record.
    const uint8_t* e = g.data() + Get32(g.data() + 18);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(e[40 + 4 * i + 3], 255);
    // After the header and 4 * 4 * 4 = 64 bytes of pixels come four mask rows of 4 bytes each.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(e[40 + 64 + i], 0);
}

// A stream that refuses bytes beyond a limit.
class TLimitedStream : public TMemoryStream {
  public:
    explicit TLimitedStream(int64_t Limit) : fLimit(Limit) {}
    int64_t Write(const void* Buffer, int64_t Count) override {
        // The room left is counted from the current position and held at 0, so a position beyond
        // the limit can't give a negative count.
        const int64_t room = std::max<int64_t>(0, fLimit - Position());
        // Beyond the limit the write is cut short and the smaller count returned, which is all the
        // writer gets to know of the failure.
        return TMemoryStream::Write(Buffer, std::min(Count, room));
    }

  private:
    int64_t fLimit;
};

// Each short write must set the abort flag, wherever in the file it happens, and so must a size
// outside 1 to 256.
TEST_F(IcoTest, ShortWritesAndBadSizesSetTheAbortFlag) {
    TRSBitmap b = MakeAlphaImage(16, 16);
    TIOParams p;
    TMemoryStream full;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    const std::vector<int32_t> bits = {4, 32};
    const std::vector<TIOICOSize> sizes = {{16, 16}, {8, 8}};
    // The complete write comes first: it proves that the arguments are good and gives the full
    // length for the last limit.
    WriteICOStream(full, b, p, bits, sizes, prog);
    ASSERT_FALSE(aborting);
    // The limits fall at the very start, inside the 6-byte header, inside the directory (which
    // ends at 38), inside the image data, and one byte before the end.
    for (int64_t limit : {int64_t{0}, int64_t{5}, int64_t{30}, int64_t{100}, full.Size() - 1}) {
        TLimitedStream s(limit);
        // The flag is shared by all the rounds through prog. Without the reset the first failure
        // would make each later check pass.
        aborting = false;
        WriteICOStream(s, b, p, bits, sizes, prog);
        EXPECT_TRUE(aborting) << limit;
    }
    for (TIOICOSize bad : {TIOICOSize{0, 16}, TIOICOSize{257, 16}, TIOICOSize{16, -1}}) {
        TMemoryStream s;
        aborting = false;
        const std::vector<TIOICOSize> one = {bad};
        WriteICOStream(s, b, p, std::vector<int32_t>{8}, one, prog);
        EXPECT_TRUE(aborting);
    }
}

// ICO_Format asks for PNG at a size that would otherwise be a bitmap. Without a codec the writer
// falls back to a bitmap entry and does not fail.
TEST_F(IcoTest, PngFormatWritesPngEntriesOnlyWithAPNGCodec) {
    TRSBitmap b = MakeAlphaImage(32, 32);
    TIOParams p;
    p.SetICO_Format(TIOICOFormat::rsifPNG);
    bool ok = false;
    const std::vector<uint8_t> f = WriteIcon(b, p, {32}, {{32, 32}}, &ok);
    ASSERT_TRUE(ok);
    const uint8_t* e = f.data() + Get32(f.data() + 18);
    if (!HavePNGCodec()) {
        // A bitmap entry starts with its header length of 40, a PNG entry with its signature.
        EXPECT_EQ(Get32(e), 40u) << "without a PNG codec the entry is a bitmap";
        GTEST_SKIP() << "no PNG codec registered: bitmap entries were written";
    }
    EXPECT_EQ(e[0], 0x89);
    EXPECT_EQ(Get16(f.data() + 10), 1);
    EXPECT_EQ(Get16(f.data() + 12), 32);
    auto r = ReadBytes(f);
    ASSERT_TRUE(r->Ok);
    EXPECT_EQ(r->Params.ICO_Format(), TIOICOFormat::rsifPNG);
}

// Entries of 256 pixels are PNG streams whatever ICO_Format says (smaller ones stay
// bitmaps); the multi-image writer stores an image with a side of 256 or more as PNG too.
// Both read back with their transparency.
TEST_F(IcoTest, LargeEntriesAreWrittenAsPng) {
    if (!HavePNGCodec())
        GTEST_SKIP() << "no PNG codec registered";
    TRSBitmap b = MakeAlphaImage(64, 64);
    TIOParams p;
    bool ok = false;
    const std::vector<uint8_t> f = WriteIcon(b, p, {32, 32}, {{256, 256}, {32, 32}}, &ok);
    ASSERT_TRUE(ok);
    const uint8_t* e0 = f.data() + Get32(f.data() + 6 + 12);
    const uint8_t* e1 = f.data() + Get32(f.data() + 22 + 12);
    EXPECT_EQ(e0[0], 0x89) << "256: PNG";
    // The directory still states the depth of a PNG entry, here 32 because of the alpha.
    EXPECT_EQ(Get16(f.data() + 6 + 6), 32);
    EXPECT_EQ(Get32(e1), 40u) << "32: a bitmap entry";
    for (int32_t i = 0; i < 2; ++i) {
        auto r = ReadBytes(f, false, [&](TIOParams& q) { q.SetICO_ImageIndex(i); });
        ASSERT_TRUE(r->Ok) << i;
        EXPECT_EQ(r->Params.ICO_Format(), i == 0 ? TIOICOFormat::rsifPNG : TIOICOFormat::rsifICO);
        const int32_t side = i == 0 ? 256 : 32;
        ASSERT_EQ(r->Bitmap.Width(), side);
        ASSERT_NE(r->Mask, nullptr) << i;
        EXPECT_EQ(r->Mask->GetPixel(side - 1, side - 1), 0);
        // The transparent right half and the opaque left half must survive in both forms, PNG and
        // bitmap.
        EXPECT_EQ(r->Mask->GetPixel(1, side - 1), 255);
    }

    TRSBitmap big(300, 200, TRSPixelFormat::rs24RGB);
    big.Fill(TRGBA{200, 100, 50, 255});
    TIOParams pb;
    pb.SetBitsPerSample(8);
    pb.SetSamplesPerPixel(3);
    // The list holds addresses only, so the bitmap and its parameters must live until the write is
    // done.
    const TRSIconEntryImage images[] = {{&big, &pb}};
    TMemoryStream s;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    WriteMultiICOStream(s, images, prog);
    ASSERT_FALSE(aborting);
    const std::vector<uint8_t> m(static_cast<const uint8_t*>(s.Memory()),
                                 static_cast<const uint8_t*>(s.Memory()) + s.Size());
    EXPECT_EQ(m[Get32(m.data() + 6 + 12)], 0x89);
    // 8 bits a sample times 3 samples gives the 24 in the directory.
    EXPECT_EQ(Get16(m.data() + 12), 24);
    auto r = ReadBytes(m);
    ASSERT_TRUE(r->Ok);
    // The directory can't express 300, so this width has to come from the PNG stream.
    EXPECT_EQ(r->Bitmap.Width(), 300);
    EXPECT_EQ(r->Bitmap.GetPixels(150, 100), (TRGB{200, 100, 50}));
}

// Three images with different sources for their depth: the first takes it from its parameters, the
// other two, with untouched parameters, from the image itself.
TEST_F(IcoTest, MultiImageIconsKeepEachImagesSizeAndDepth) {
    TRSBitmap big(300, 200, TRSPixelFormat::rs24RGB);
    big.Fill(TRGBA{200, 100, 50, 255});
    TRSBitmap partial = MakeAlphaImage(20, 10);
    TRSBitmap mono(16, 16, TRSPixelFormat::rs1g);
    TIOParams pb, pp, pm;
    // One sample of 8 bits asks for an 8-bit entry, although the image is rs24RGB.
    pb.SetBitsPerSample(8);
    pb.SetSamplesPerPixel(1);
    const TRSIconEntryImage images[] = {{&big, &pb}, {&partial, &pp}, {&mono, &pm}};
    TMemoryStream s;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    WriteMultiICOStream(s, images, prog);
    ASSERT_FALSE(aborting);
    std::vector<uint8_t> f(static_cast<const uint8_t*>(s.Memory()),
                           static_cast<const uint8_t*>(s.Memory()) + s.Size());
    EXPECT_EQ(f[6], 0);
    EXPECT_EQ(f[7], 0) << "300 x 200: both bytes 0";
    // The depth fields lie 6 bytes into each record: 6 + 6 = 12, 22 + 6 = 28 and 38 + 6 = 44.
    EXPECT_EQ(Get16(f.data() + 12), 8);
    EXPECT_EQ(Get16(f.data() + 28), 32) << "partial alpha: 32 bits";
    EXPECT_EQ(Get16(f.data() + 44), 1) << "rs1g: 1 bit";
    const int32_t widths[] = {300, 20, 16}, heights[] = {200, 10, 16};
    for (int32_t i = 0; i < 3; ++i) {
        auto r = ReadBytes(f, false, [&](TIOParams& q) { q.SetICO_ImageIndex(i); });
        ASSERT_TRUE(r->Ok) << i;
        EXPECT_EQ(r->Bitmap.Width(), widths[i]);
        EXPECT_EQ(r->Bitmap.Height(), heights[i]);
    }
    auto r0 = ReadBytes(f);
    // The fill {200, 100, 50} is in the order b, g, r, so blue is 200. A single colour survives
    // the reduction to 8 bits exactly.
    EXPECT_EQ(r0->Bitmap.GetPixels(150, 100).b, 200);
}

// Saved through the I/O component with four sizes: Pillow finds every size, ImageMagick
// reads every entry like we do.
TEST_F(IcoTest, SavedMultiSizeIconOpensInPillowAndImageMagick) {
    test::TempDir tmp;
    const std::string path = tmp.File("out.ico");
    TRSBitmap b = MakeAlphaImage(64, 64);
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    const TIOICOSize sizes[] = {{64, 64}, {48, 48}, {32, 32}, {16, 16}};
    const int32_t bits[] = {32, 24, 8, 4};
    // Entry i takes its size from one list and its depth from the other, so the two have to be
    // filled in step.
    for (int i = 0; i < 4; ++i) {
        io.Params().ICO_Sizes()[static_cast<size_t>(i)] = sizes[i];
        io.Params().ICO_BitCount()[static_cast<size_t>(i)] = bits[i];
    }
    io.SaveToFile(path, 0);
    ASSERT_FALSE(io.Aborting());
    // Our own reader, by name and by content.
    TRSBitmap back;
    TRastrumIO in;
    in.SetAttachedRSBitmap(&back);
    in.Params().SetImageIndex(1);
    ASSERT_TRUE(in.LoadFromFile(path, 0));
    EXPECT_EQ(back.Width(), 48);
    EXPECT_EQ(in.Params().ImageCount(), 4);
    // A 24-bit entry has no alpha bytes. Its transparency comes from the AND mask and still
    // arrives as an alpha channel.
    EXPECT_TRUE(back.HasAlphaChannel());
    std::string py;
    ASSERT_TRUE(test::FoundPython("PIL.Image", py));
    std::string out;
    // Setting im.size selects the entry that load() decodes, so the loop forces Pillow through
    // each of them and a damaged one ends the script with an error.
    ASSERT_EQ(test::RunToolCapture({py, "-c",
                                    "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                                    "print(im.format, sorted(im.info['sizes']))\n"
                                    "for s in sorted(im.info['sizes']):\n"
                                    "  im.size=s; im.load(); print(s, im.mode)\n",
                                    path},
                                   out),
              0);
    EXPECT_NE(out.find("ICO [(16, 16), (32, 32), (48, 48), (64, 64)]"), std::string::npos) << out;
    // ImageMagick is asked for only now, after the checks that need nothing but Pillow.
    RS_REQUIRE_TOOLS("convert");
    std::string ident;
    ASSERT_EQ(test::RunToolCapture({"identify", "-format", "%w %z\n", path}, ident), 0);
    // %z gives bits a sample, not bits a pixel, so the 32-bit, 24-bit and 8-bit entries all show
    // 8.
    EXPECT_EQ(ident, "64 8\n48 8\n32 8\n16 4\n");
    const std::vector<std::vector<uint8_t>> refs = MagickEntries(path, 4, tmp);
    ASSERT_EQ(refs.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        auto r = ReadBytes(ReadFileBytes(path), false, [&](TIOParams& q) { q.SetICO_ImageIndex(i); });
        ASSERT_TRUE(r->Ok);
        ExpectSameVisible(ToRGBA(r->Bitmap, r->Mask.get()), refs[static_cast<size_t>(i)],
                          "saved entry " + std::to_string(i));
    }
}

// ---------------------------------------------------------------------------
// Icons of the desktop

TRSIconPixels MakeIcon(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& RGBA) {
    // The callback returns 0xRRGGBBAA, unlike the 0xAARRGGBB of DibEntry. The loop takes the
    // highest byte first, which gives the order R, G, B, A. Mask stays empty unless the caller
    // fills it.
    TRSIconPixels i;
    i.Width = w;
    i.Height = h;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = RGBA(x, y);
            for (int k = 3; k >= 0; --k)
                i.Rgba.push_back(static_cast<uint8_t>(c >> (8 * k)));
        }
    return i;
}

// The conversion has to choose between the alpha bytes and the mask, apply the large-icon check,
// and clear the target when there is no icon.
TEST_F(IcoTest, IconPixelsBecomeBitmapsWithAlpha) {
    const TRSIconPixels icon =
        MakeIcon(32, 32, [](int32_t x, int32_t y) { return 0x20406000u | uint32_t((x + y) * 4 & 0xFF); });
    TRSBitmap b;
    ASSERT_TRUE(IconHandleToBitmap(&icon, b, RSIcoNoCheck));
    EXPECT_EQ(b.Width(), 32);
    EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs24RGB);
    ASSERT_TRUE(b.HasAlphaChannel());
    // The alpha is (x + y) * 4, so the pixel at (5, 3) has 32.
    EXPECT_EQ(static_cast<const uint8_t*>(b.AlphaChannel()->GetScanLine(3))[5], 32);
    EXPECT_EQ(b.GetPixels(5, 3).g, 0x40);
    // All alpha 0: the mask bitmap decides.
    TRSIconPixels masked = MakeIcon(8, 8, [](int32_t, int32_t) { return 0xFF000000u; });
    masked.Mask.assign(64, 0);
    // The mask has one byte a pixel, row by row: 9 is row 1, column 1 of an icon 8 wide. A value
    // other than 0 means transparent.
    masked.Mask[9] = 1;
    ASSERT_TRUE(IconHandleToBitmap(&masked, b, RSIcoNoCheck));
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(static_cast<const uint8_t*>(b.AlphaChannel()->GetScanLine(1))[1], 0);
    EXPECT_EQ(static_cast<const uint8_t*>(b.AlphaChannel()->GetScanLine(1))[2], 255);
    EXPECT_EQ(b.GetPixels(2, 1).r, 0xFF);
    // Content only in the top-left 48 x 48 of 256 x 256.
    const TRSIconPixels jumbo =
        MakeIcon(256, 256, [](int32_t x, int32_t y) { return x < 48 && y < 48 ? 0x11223344u : 0u; });
    EXPECT_FALSE(IconHandleToBitmap(&jumbo, b, RSIcoFailLarge));
    ASSERT_TRUE(IconHandleToBitmap(&jumbo, b, RSIcoCropLarge));
    EXPECT_EQ(b.Width(), 48);
    EXPECT_EQ(b.Height(), 48);
    // No icon.
    TRSBitmap none(4, 4, TRSPixelFormat::rs24RGB);
    // The bitmap gets an alpha channel first, so that the check below can show that a failed
    // conversion removes it.
    none.AlphaChannel();
    EXPECT_FALSE(IconHandleToBitmap(nullptr, none, RSIcoNoCheck));
    EXPECT_FALSE(none.HasAlphaChannel());
    // An icon that exists but has no pixels must fail in the same way as a null pointer.
    EXPECT_FALSE(IconHandleToBitmap(&*std::make_unique<TRSIconPixels>(), none, RSIcoNoCheck));
}

// Depends on an installed icon theme and checks sizes and alpha only. Which picture a file gets is
// checked in FileIconsAreTheThemesImagesOfTheirTypes.
TEST_F(IcoTest, DesktopIconsOfFilesAndThemes) {
    test::TempDir tmp;
    const std::string txt = tmp.File("notes.txt");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // its icon is asked for.
    std::ofstream(txt) << "hello\n";
    TRSIconPixels probe;
    // The theme is probed first, so a machine without one gets a message naming the package and
    // not a puzzling failure further down.
    ASSERT_TRUE(LoadThemeIconPixels("text-x-generic", 32, probe))
        << test::NotInstalled("a freedesktop icon theme with text-x-generic", "adwaita-icon-theme");
    EXPECT_EQ(probe.Width, 32);
    std::unique_ptr<TRSIconPixels> icon = GetFileShellIcon(txt, 32);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Width, 32);
    EXPECT_EQ(icon->Height, 32);
    TRSBitmap b;
    ASSERT_TRUE(FileShellIconToBitmap(txt, b));
    EXPECT_EQ(b.Width(), 32);
    EXPECT_TRUE(b.HasAlphaChannel());
    // The extra-large list: a theme without 256-pixel images gives its largest one in the
    // corner, which the large-icon check crops (or refuses).
    std::unique_ptr<TRSIconPixels> jumbo = GetFileShellIcon(tmp.Path(), 256);
    ASSERT_NE(jumbo, nullptr);
    EXPECT_EQ(jumbo->Width, 256);
    TRSBitmap j;
    ASSERT_TRUE(IconHandleToBitmap(jumbo.get(), j, RSIcoCropLarge));
    EXPECT_LE(j.Width(), 256);
    EXPECT_FALSE(LoadThemeIconPixels("no-such-icon-anywhere", 32, probe));
}

// Qt renders icons on its GUI thread only: another thread gets a file type's icon only
// after the main thread has rendered it, and never a theme icon by name.
TEST_F(IcoTest, DesktopIconsOnOtherThreadsOnlyOnceRendered) {
    test::TempDir tmp;
    const std::string tex = tmp.File("paper.tex");
    std::ofstream(tex) << "\\documentclass{article}\n";
    constexpr int32_t kSize = 23; // a size no other case asks for: nothing rendered yet
    // Theme starts as true and Kept as Missing, values the test never expects. If the thread did
    // not set them, the checks would fail.
    struct TAnswer {
        bool Loaded = false, Theme = true;
        TRSIconLookup Kept = TRSIconLookup::Missing;
        TRSIconPixels Icon;
    };
    const auto onThread = [&] {
        TAnswer a;
        // The thread is joined before the function returns, so its references to a and to the
        // test's variables remain valid throughout.
        std::thread([&] {
            TRSIconPixels p;
            // The lookup comes before the load, so its answer can't be influenced by anything the
            // load might do.
            a.Kept = LookupRenderedFileIcon(tex, kSize, p);
            a.Loaded = LoadFileIconPixels(tex, kSize, a.Icon);
            a.Theme = LoadThemeIconPixels("text-x-generic", kSize, p);
        }).join();
        return a;
    };
    const TAnswer before = onThread();
    EXPECT_EQ(before.Kept, TRSIconLookup::NotRendered);
    EXPECT_FALSE(before.Loaded);
    EXPECT_FALSE(before.Theme);
    TRSIconPixels rendered;
    // This call runs on the test's own thread and is the one that renders the icon. It must stay
    // between the two onThread calls, because the difference between their answers is what is
    // being tested.
    ASSERT_TRUE(LoadFileIconPixels(tex, kSize, rendered))
        << test::NotInstalled("a freedesktop icon theme with text-x-generic", "adwaita-icon-theme");
    const TAnswer after = onThread();
    EXPECT_EQ(after.Kept, TRSIconLookup::Found);
    ASSERT_TRUE(after.Loaded);
    EXPECT_EQ(after.Icon.Width, kSize);
    // The other thread must get the very pixels rendered here, not just an icon of the right size.
    EXPECT_EQ(after.Icon.Rgba, rendered.Rgba);
    EXPECT_FALSE(after.Theme);
    TRSIconPixels p;
    EXPECT_EQ(LookupRenderedFileIcon(tmp.File("missing.tex"), kSize, p), TRSIconLookup::Found)
        << "by type: a file of the same name pattern shares the icon";
}

// The icon theme's own image for a MIME type, found the way the freedesktop standards
// say, without Qt: the type from the shared MIME database's globs (a folder is
// inode/directory), its icon name ("image/png" gives "image-png"), else its generic icon
// from the database, else "<media>-x-generic"; the image of that name in the 32-pixel folders
// of the system's default theme, then of hicolor. Empty when none is there.
std::string ThemeFileForType(const std::string& Path, bool Folder) {
    namespace fs = std::filesystem;
    std::string type;
    if (Folder) {
        type = "inode/directory";
    } else {
        // The globs are written like "*.png", so the extension with its dot is put behind a star
        // to be compared as a whole.
        const std::string ext = "*" + fs::path(Path).extension().string();
        std::ifstream globs("/usr/share/mime/globs2");
        // The first matching line ends the search, because type is tested before another line is
        // read.
        for (std::string line; type.empty() && std::getline(globs, line);) {
            // A line reads weight:type:glob. In "50:image/png:*.png" the text between the first
            // and the last colon is the type. Comment lines and lines with a further field after
            // the glob don't match.
            const size_t a = line.find(':'), b = line.rfind(':');
            if (a != std::string::npos && b > a && line.substr(b + 1) == ext)
                type = line.substr(a + 1, b - a - 1);
        }
    }
    if (type.empty())
        return {};
    std::vector<std::string> names{type};
    // Icon names can't contain the slash of a type, so it becomes a dash. Only the copy in names
    // is changed, since type itself is still needed for the lookup below.
    std::replace(names[0].begin(), names[0].end(), '/', '-');
    std::string generic;
    // Lines read type:icon. The colon is part of the prefix compared, so a type that merely begins
    // with the same text is not taken.
    std::ifstream icons("/usr/share/mime/generic-icons");
    for (std::string line; std::getline(icons, line);)
        if (line.rfind(type + ":", 0) == 0)
            generic = line.substr(type.size() + 1);
    // Without an entry in the database the name is built from the media part: "image/png" gives
    // "image-x-generic".
    names.push_back(generic.empty() ? type.substr(0, type.find('/')) + "-x-generic" : generic);
    // hicolor remains when the file with the default theme is missing or names none.
    std::string theme = "hicolor";
    std::ifstream def("/usr/share/icons/default/index.theme");
    // "Inherits=" is 9 characters long, and only the first theme of the list is taken: in
    // "Inherits=Adwaita,hicolor" the comma is at 16, so 7 characters are kept.
    for (std::string line; std::getline(def, line);)
        if (line.rfind("Inherits=", 0) == 0)
            theme =
                line.substr(9, line.find(',') == std::string::npos ? std::string::npos : line.find(',') - 9);
    // The name is the outer loop, so a specific icon in hicolor is preferred to a generic one in
    // the default theme. Folder icons are found under "places", the others under "mimetypes".
    for (const std::string& name : names)
        for (const std::string& t : {theme, std::string("hicolor")})
            for (const char* context : {"mimetypes", "places"}) {
                const std::string f = "/usr/share/icons/" + t + "/32x32/" + context + "/" + name + ".png";
                if (fs::exists(f))
                    return f;
            }
    return {};
}

// Compares the desktop's icon with the theme's PNG file, which ThemeFileForType finds
// independently, pixel by pixel.
TEST_F(IcoTest, FileIconsAreTheThemesImagesOfTheirTypes) {
    test::TempDir tmp;
    const std::string png = tmp.File("picture.png"), pdf = tmp.File("paper.pdf"), folder = tmp.File("album");
    // The length is passed explicitly for the 8 bytes of the PNG signature. Content and extension
    // then point to the same type, whichever of them is looked at.
    std::ofstream(png, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8);
    std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n%%EOF\n";
    std::filesystem::create_directory(folder);
    for (const auto& [path, isFolder] : {std::pair{png, false}, {pdf, false}, {folder, true}}) {
        SCOPED_TRACE(path);
        const std::string themeFile = ThemeFileForType(path, isFolder);
        ASSERT_FALSE(themeFile.empty())
            << test::NotInstalled("the icon themes", "adwaita-icon-theme hicolor-icon-theme");
        std::unique_ptr<TRSIconPixels> icon = GetFileShellIcon(path, 32);
        ASSERT_NE(icon, nullptr);
        ASSERT_FALSE(icon->IsEmpty());
        TRSBitmap want;
        TRastrumIO io;
        io.SetAttachedRSBitmap(&want);
        ASSERT_TRUE(io.LoadFromFile(themeFile, 0)) << themeFile;
        // The sizes must agree before the loop, which indexes the icon's pixels with the
        // coordinates of the theme image.
        ASSERT_EQ(want.Width(), icon->Width) << themeFile;
        ASSERT_EQ(want.Height(), icon->Height) << themeFile;
        ASSERT_TRUE(want.HasAlphaChannel()) << themeFile;
        int wrong = 0, opaque = 0;
        for (int32_t y = 0; y < want.Height(); ++y)
            for (int32_t x = 0; x < want.Width(); ++x) {
                // Rgba holds rows from the top without padding, 4 bytes a pixel. The product is
                // computed as size_t.
                const uint8_t* p = icon->Rgba.data() + (static_cast<size_t>(y) * icon->Width + x) * 4;
                const TRGB c = want.GetPixels_rs24RGB(x, y);
                const int alpha = want.AlphaChannel()->GetPixels_rs8(x, y);
                // Colours count where the pixel shows (premultiplied storage rounds faint ones).
                const int tol = alpha >= 128 ? 2 : 255;
                opaque += alpha == 255;
                // Alpha may be off by 1. Colours may be off by 2 from alpha 128 upwards; below
                // that the tolerance of 255 accepts any value, since two bytes can't differ by
                // more.
                if (std::abs(p[3] - alpha) > 1 || std::abs(p[0] - c.r) > tol || std::abs(p[1] - c.g) > tol ||
                    std::abs(p[2] - c.b) > tol)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << themeFile;
        // Two blank images would agree as well, so more than 200 of the pixels, 1024 in a 32 x 32
        // icon, must be fully opaque.
        EXPECT_GT(opaque, 200) << themeFile;
        std::cout << "[ figure ] " << std::filesystem::path(path).filename().string() << ": " << themeFile
                  << ", " << wrong << " of " << want.Width() * want.Height() << " pixels differ\n";
    }
}

} // namespace ico_test
} // namespace rs
