// TIFF reading: the fixture corpus against its reference decodings, a matrix of files made
// at test time with the libtiff tools against tiff2rgba, hand-built files for the tag rules
// and the strip decoders, bad files that must fail cleanly, and threads that must not
// change the pixels.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsfileframes.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rstiff.h"
#include "rstiffwrite.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "stored_raster_test_util.h"
#include "tiff_test_util.h"

namespace rs {
namespace tiff_test {

using namespace rs::test;
using namespace rs::test::stored;
using namespace rs::test::tiff;
using enum TRSPixelFormat;

class TiffReadTest : public CodecTest {};

// Files whose decoding differs from the manifest's reference on purpose, and why.
const std::map<std::string, std::string> kJustified = {
    {"tiff/generated/im_cmyk_lzw.tif", "CMYK goes to RGB through the library's colour conversion (the CMYK "
                                       "profile), not through the references' 255 - (C + K) formula"},
    {"tiff/libtiffpic/depth/flower-separated-contig-08.tif", "CMYK, as above"},
    {"tiff/libtiff/webp_lossless_rgba_alpha_fully_opaque.tif",
     "WebP compression is not decoded here: the load fails with the abort flag instead of giving an empty "
     "image"},
};

// Valid files this reader does not decode, and why.
const std::map<std::string, std::string> kCannotLoad = {
    {"tiff/image-tiff/logluv-3c-16b.tiff", "SGI LogLuv compression (34676) is not decoded"},
    {"tiff/libtiffpic/off_l16.tif", "SGI LogL compression (34676) is not decoded"},
    {"tiff/libtiffpic/text.tif", "ThunderScan compression (32809) is not decoded"},
    {"tiff/libtiffpic/ycbcr-cat.tif",
     "YCbCr subsampled 2 x 2 outside JPEG is not decoded (refused, no blank image)"},
};

// Every valid file of the corpus on which the reference tools agree decodes to their
// reference; every other valid file loads, unless it is listed with its reason. Each file is
// decoded once (the sanitizers watch); the files the manifest calls bad are decoded and
// checked by BadFilesFailCleanly.
TEST_F(TiffReadTest, CorpusFilesDecodeAsTheReference) {
    int compared = 0, matched = 0;
    std::string mismatches, report, failed;
    for (const TConformanceRow& row : ReadManifest("tiff/read")) {
        if (row.Expect != "valid")
            continue;
        SCOPED_TRACE(row.Path);
        auto r = ReadTiffBytes(FileBytes(DataPath("tiff/read/" + row.Path)));
        if (row.RefTool.find("identical") == std::string::npos) {
            // The reference tools disagree (or only one decodes the file): it must load.
            std::string note = r->Ok ? "loaded" : "failed";
            if (r->Ok && !row.Sha256.empty() && row.RefTool.starts_with("pillow")) {
                const auto ref = PillowRGBA(DataPath("tiff/read/" + row.Path));
                const Bytes got = RGBA8(r->Bitmap, r->Alpha.get());
                size_t first = 0;
                note += got.size() == ref.size()
                            ? ", max difference to Pillow " + std::to_string(MaxDifference(got, ref, first))
                            : ", size differs from Pillow's";
            }
            report += row.Path + ": " + note + "\n";
            if (!r->Ok && !kCannotLoad.count(row.Path))
                failed += row.Path + "\n";
            continue;
        }
        if (row.Sha256.empty())
            continue;
        ++compared;
        if (!r->Ok) {
            if (!kJustified.count(row.Path))
                mismatches += row.Path + " (failed)\n";
            continue;
        }
        const Bytes got = RGBA8(r->Bitmap, r->Alpha.get());
        if (Sha256Hex(got) == row.Sha256) {
            ++matched;
        } else if (!kJustified.count(row.Path)) {
            const auto ref = PillowRGBA(DataPath("tiff/read/" + row.Path));
            size_t first = 0;
            const int most = MaxDifference(got, ref, first);
            mismatches += row.Path + " (max difference " + std::to_string(most) + " at byte " +
                          std::to_string(first) + ", sizes " + std::to_string(got.size()) + "/" +
                          std::to_string(ref.size()) + ")\n";
        }
    }
    EXPECT_TRUE(mismatches.empty()) << mismatches;
    std::printf("corpus: %d of %d reference decodings matched\n", matched, compared);
    std::printf("%s", report.c_str());
    EXPECT_TRUE(failed.empty()) << failed;
}

// Files the manifest calls invalid that load here, and why.
const std::map<std::string, std::string> kLoadsThoughInvalid = {
    {"bad/tiff/image-tiff-fuzz/divide_by_zero/id=000024,sig=06,src=000183+000196,op=splice,rep=2",
     "RowsPerStrip 0 is read as one strip of the image's height and the strip holds the image "
     "(tiff2rgba reads it too)"},
    {"bad/tiff/libtiff/testfax3_bug_513.tiff",
     "a Group 3 row that runs past its width is cut at the width (tiff2rgba reads the file too)"},
};

// Bad files, each against the manifest: an invalid file fails with the abort flag; a
// questionable one with a reference on which the tools agree loads as that reference; one
// with a reference of one tool loads at the reference's size; one without a reference (a
// bomb beyond the limits) fails.
TEST_F(TiffReadTest, BadFilesFailCleanly) {
    std::string report, wrong;
    int checked = 0;
    for (const TConformanceRow& row : ReadManifest("tiff/read")) {
        if (row.Expect == "valid")
            continue;
        ++checked;
        auto r = ReadTiffBytes(FileBytes(DataPath("tiff/read/" + row.Path)));
        const std::string size = std::to_string(r->Bitmap.Width()) + "x" + std::to_string(r->Bitmap.Height());
        report += (r->Ok ? "loaded " : "failed ") + row.Path + " " + size + "\n";
        const bool hasRef = !row.Sha256.empty();
        if (row.Expect == "invalid" || !hasRef) {
            if (r->Ok && !kLoadsThoughInvalid.count(row.Path))
                wrong += row.Path + ": loaded (" + size + "), the manifest expects a failure\n";
            continue;
        }
        if (!r->Ok) {
            wrong += row.Path + ": failed, the manifest has a reference decoding\n";
            continue;
        }
        if (r->Bitmap.Width() != row.Width || r->Bitmap.Height() != row.Height)
            wrong += row.Path + ": " + size + ", the reference is " + std::to_string(row.Width) + "x" +
                     std::to_string(row.Height) + "\n";
        else if (row.RefTool.find("identical") != std::string::npos &&
                 Sha256Hex(RGBA8(r->Bitmap, r->Alpha.get())) != row.Sha256)
            wrong += row.Path + ": pixels differ from the reference the tools agree on\n";
    }
    std::printf("%s", report.c_str());
    EXPECT_GT(checked, 30);
    EXPECT_TRUE(wrong.empty()) << wrong;
}

// ---------------------------------------------------------------------------
// Hand-built files: header and tag rules.

Bytes GreyFile(int32_t W, int32_t H, Bytes Strip, const std::function<void(TiffBuilder::Page&)>& More = {},
               bool BigEndian = false, int32_t Bits = 8, int32_t Compression = 1) {
    TiffBuilder b(BigEndian);
    auto& p = b.SimplePage(W, H, Bits, 1, 1, Compression);
    p.Strips.push_back(std::move(Strip));
    if (More)
        More(p);
    return b.Build();
}

TEST_F(TiffReadTest, HeaderAndTagRules) {
    using B = TiffBuilder;
    // Byte order and header forms.
    {
        auto r = ReadTiffBytes(GreyFile(2, 1, {10, 20}, {}, true));
        ASSERT_TRUE(r->Ok);
        EXPECT_EQ(r->Params.TIFF_ByteOrder(), TIOByteOrder::ioBigEndian);
        EXPECT_FALSE(r->Params.TIFF_BigTIFF());
        auto big = ReadTiffBytes(FileBytes(DataPath("tiff/BigTIFF.tif")));
        EXPECT_TRUE(big->Ok);
        EXPECT_TRUE(big->Params.TIFF_BigTIFF());
        Bytes f = GreyFile(2, 1, {10, 20});
        f[2] = 41; // another version word is taken as classic
        EXPECT_TRUE(ReadTiffBytes(f)->Ok);
        f[2] = 43; // BigTIFF must go on with 8 and 0
        EXPECT_FALSE(ReadTiffBytes(f)->Ok);
    }
    // Page index beyond the last page fails; the page count is still told.
    {
        TiffBuilder b;
        for (int i = 0; i < 3; ++i)
            b.SimplePage(1, 1, 8, 1, 1).Strips.push_back({uint8_t(i)});
        const Bytes f = b.Build();
        auto r = ReadTiffBytes(f, false, 3);
        EXPECT_FALSE(r->Ok);
        EXPECT_EQ(r->Pages, 3);
        auto last = ReadTiffBytes(f, true, 2);
        ASSERT_TRUE(last->Ok);
        EXPECT_EQ(static_cast<const uint8_t*>(last->Bitmap.GetScanLine(0))[0], 2);
    }
    struct Case {
        const char* Name;
        std::function<void(B::Page&)> Tags;
        std::function<void(ReadResult&)> Check;
    };
    const Case cases[] = {
        {"differing BitsPerSample fail",
         [](B::Page& p) {
             B::Set(p, 258, 3, {8, 16});
             B::Set(p, 277, 3, {2});
         },
         [](ReadResult& r) { EXPECT_FALSE(r.Ok); }},
        {"BitsPerSample values beyond the samples are not looked at",
         [](B::Page& p) {
             B::Set(p, 258, 3, {8, 16, 16});
         },
         [](ReadResult& r) {
             EXPECT_TRUE(r.Ok);
             EXPECT_EQ(r.Params.BitsPerSample(), 8);
         }},
        {"equal BitsPerSample read as one",
         [](B::Page& p) {
             B::Set(p, 258, 3, {8, 8, 8});
         },
         [](ReadResult& r) { EXPECT_EQ(r.Params.BitsPerSample(), 8); }},
        {"RowsPerStrip all ones is one strip", [](B::Page& p) { B::Set(p, 278, 4, {0xFFFFFFFF}); },
         [](ReadResult& r) {
             ASSERT_TRUE(r.Ok);
             EXPECT_EQ(static_cast<const uint8_t*>(r.Bitmap.GetScanLine(1))[1], 4);
         }},
        {"RowsPerStrip above the height is one strip", [](B::Page& p) { B::Set(p, 278, 4, {1000}); },
         [](ReadResult& r) { EXPECT_EQ(static_cast<const uint8_t*>(r.Bitmap.GetScanLine(1))[0], 3); }},
        {"FillOrder 3 reads as 1", [](B::Page& p) { B::Set(p, 266, 3, {3}); },
         [](ReadResult& r) { EXPECT_EQ(r.Params.TIFF_FillOrder(), 1); }},
        {"centimetres become dots per inch",
         [](B::Page& p) {
             B::Set(p, 296, 3, {3});
             B::Set(p, 282, 5, {11811, 100});
         },
         [](ReadResult& r) {
             EXPECT_EQ(r.Params.DpiX(), 300);
             EXPECT_NEAR(r.Params.EXIF_XResolution(), 300, 0.5);
         }},
        {"texts and page number",
         [](B::Page& p) {
             B::SetRaw(p, 270, 2, {'h', 'e', 'l', 'l', 'o', 0});
             B::SetRaw(p, 285, 2, {'p', 'g', 0});
             B::Set(p, 297, 3, {2, 7});
         },
         [](ReadResult& r) {
             EXPECT_EQ(r.Params.TIFF_ImageDescription(), "hello");
             EXPECT_EQ(r.Params.TIFF_PageName(), "pg");
             EXPECT_EQ(r.Params.TIFF_PageNumber(), 2);
             EXPECT_EQ(r.Params.TIFF_PageCount(), 7);
         }},
        {"an unknown compression is reported and not decoded", [](B::Page& p) { B::Set(p, 259, 3, {34712}); },
         [](ReadResult& r) {
             EXPECT_EQ(r.Params.TIFF_Compression(), TIOTIFFCompression::ioTIFF_UNKNOWN);
             EXPECT_FALSE(r.Ok);
         }},
        {"strip data beyond the end fail",
         [](B::Page& p) {
             p.Strips.clear();
             B::Set(p, 273, 4, {100000});
             B::Set(p, 279, 4, {4});
         },
         [](ReadResult& r) { EXPECT_FALSE(r.Ok); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TiffBuilder b;
        auto& p = b.SimplePage(2, 2, 8, 1, 1);
        p.Strips.push_back({1, 2, 3, 4});
        c.Tags(p);
        auto r = ReadTiffBytes(b.Build(), true);
        c.Check(*r);
    }
    // Compression 3 as one- or two-dimensional by T4Options.
    for (uint32_t t4 : {0u, 1u}) {
        auto r = ReadTiffBytes(GreyFile(
                                   8, 1, {0, 0}, [&](B::Page& p) { B::Set(p, 292, 4, {t4}); }, false, 1, 3),
                               false, 0, true);
        EXPECT_EQ(r->Params.TIFF_Compression(),
                  t4 ? TIOTIFFCompression::ioTIFF_G3FAX2D : TIOTIFFCompression::ioTIFF_G3FAX1D);
    }
}

// Palettes: 8-bit values read as they are, 16-bit ones by their high byte; a map shorter
// than the bit depth asks for gives only the entries it holds.
TEST_F(TiffReadTest, ColorMapRules) {
    auto file = [](std::vector<uint32_t> map, int32_t bits) {
        TiffBuilder b;
        auto& p = b.SimplePage(2, 1, bits, 1, 3);
        p.Strips.push_back({0, bits == 8 ? uint8_t(1) : uint8_t(0x01)});
        TiffBuilder::Set(p, 320, 3, std::move(map));
        return b.Build();
    };
    std::vector<uint32_t> small(3 * 256), scaled(3 * 256);
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t c = 0; c < 3; ++c) {
            small[c * 256 + i] = (i * (c + 1)) & 0xFF;
            scaled[c * 256 + i] = small[c * 256 + i] * 257;
        }
    auto a = ReadTiffBytes(file(small, 8), true), b = ReadTiffBytes(file(scaled, 8), true);
    ASSERT_TRUE(a->Ok && b->Ok);
    ASSERT_EQ(a->Params.ColorMapCount(), 256);
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_EQ(a->Params.ColorMap()[i], b->Params.ColorMap()[i]) << i;
    // Six values for an 8-bit image: two entries, nothing read beyond the tag.
    auto shortMap = ReadTiffBytes(file({10, 20, 30, 40, 50, 60}, 8));
    EXPECT_EQ(shortMap->Params.ColorMapCount(), 2);
    const Bytes px = RGBA8(shortMap->Bitmap, nullptr);
    EXPECT_EQ((Bytes{px[4], px[5], px[6]}), (Bytes{20, 40, 60})); // entry 1
}

// Sample layouts and decompression rules with one-row files.
TEST_F(TiffReadTest, RowDecodingRules) {
    // PackBits: 128 is skipped, 0xFE 0x41 gives three 0x41, 1 copies two bytes.
    {
        auto r = ReadTiffBytes(GreyFile(5, 1, {0x80, 0xFE, 0x41, 0x01, 7, 9}, {}, false, 8, 32773), true);
        ASSERT_TRUE(r->Ok);
        const auto* row = static_cast<const uint8_t*>(r->Bitmap.GetScanLine(0));
        EXPECT_EQ(Bytes(row, row + 5), (Bytes{0x41, 0x41, 0x41, 7, 9}));
    }
    // 4-bit grey 0x0F gives 0 and 255; 7-bit grey is scaled to 0..255 (rounded).
    {
        auto r = ReadTiffBytes(GreyFile(2, 1, {0x0F}, {}, false, 4));
        const Bytes px = RGBA8(r->Bitmap, nullptr);
        EXPECT_EQ(px[0], 0);
        EXPECT_EQ(px[4], 255);
        // 7-bit samples 1, 100: 0000001 1100100 -> 0x03 0x90
        auto s = ReadTiffBytes(GreyFile(2, 1, {0x03, 0x90}, {}, false, 7));
        const Bytes p7 = RGBA8(s->Bitmap, nullptr);
        EXPECT_EQ(p7[0], 2);
        EXPECT_EQ(p7[4], 201);
    }
    // 16-bit grey: the high byte, or bits 4..11 for the one program that writes 12 bits so.
    for (bool molli : {false, true}) {
        auto r = ReadTiffBytes(GreyFile(
            1, 1, {0xF0, 0x0F},
            [&](TiffBuilder::Page& p) {
                if (molli)
                    TiffBuilder::SetRaw(
                        p, 305, 2,
                        {'L', 'o', 'o', 'k', '@', 'M', 'o', 'l', 'l', 'i', ' ', 'v', '1', '.', '1', 0});
            },
            false, 16));
        EXPECT_EQ(static_cast<const uint8_t*>(r->Bitmap.GetScanLine(0))[0], molli ? 255 : 15);
    }
    // Associated alpha is un-premultiplied; unassociated alpha keeps the colours.
    for (uint32_t extra : {1u, 2u}) {
        TiffBuilder b;
        auto& p = b.SimplePage(2, 1, 8, 4, 2);
        TiffBuilder::Set(p, 338, 3, {extra});
        p.Strips.push_back({100, 50, 0, 128, 10, 20, 30, 255});
        auto r = ReadTiffBytes(b.Build());
        ASSERT_TRUE(r->Ok);
        ASSERT_TRUE(r->Alpha);
        const Bytes px = RGBA8(r->Bitmap, r->Alpha.get());
        EXPECT_EQ(px, extra == 1 ? (Bytes{199, 99, 0, 128, 10, 20, 30, 255})
                                 : (Bytes{100, 50, 0, 128, 10, 20, 30, 255}));
    }
    // Floating-point predictor: above 1 and NaN become 1, negatives 0.
    {
        const float v[4] = {0.25f, 7.0f, std::nanf(""), -3.0f};
        Bytes planes(16);
        for (int i = 0; i < 4; ++i) {
            uint32_t u;
            std::memcpy(&u, &v[i], 4);
            for (int j = 0; j < 4; ++j)
                planes[size_t(j * 4 + i)] = uint8_t(u >> (8 * (3 - j))); // most significant plane first
        }
        for (size_t i = planes.size() - 1; i > 0; --i) // difference the bytes
            planes[i] = uint8_t(planes[i] - planes[i - 1]);
        Bytes z(compressBound(16));
        uLongf zn = z.size();
        compress(z.data(), &zn, planes.data(), 16);
        z.resize(zn);
        TiffBuilder b;
        auto& p = b.SimplePage(4, 1, 32, 1, 1, 8);
        TiffBuilder::Set(p, 339, 3, {3});
        TiffBuilder::Set(p, 317, 3, {3});
        p.Strips.push_back(z);
        auto r = ReadTiffBytes(b.Build(), true, 0, false,
                               [](TIOParams& P) { P.SetTIFF_Normalize32fImages(false); });
        ASSERT_TRUE(r->Ok);
        ASSERT_EQ(r->Bitmap.PixelFormat(), rs32f);
        const auto* f = static_cast<const float*>(r->Bitmap.GetScanLine(0));
        EXPECT_EQ((std::vector<float>(f, f + 4)), (std::vector<float>{0.25f, 1.0f, 1.0f, 0.0f}));
    }
}

// Tiles: edge tiles are cut to the image; TIFF_GetTile reads one tile at its own size.
TEST_F(TiffReadTest, TilesCoverTheImage) {
    TiffBuilder b;
    auto& p = b.SimplePage(300, 200, 8, 1, 1);
    p.Tags.erase(278);
    TiffBuilder::Set(p, 322, 3, {256});
    TiffBuilder::Set(p, 323, 3, {256});
    p.Tiles = true;
    for (int t = 0; t < 2; ++t) {
        Bytes tile(256 * 256);
        for (size_t i = 0; i < tile.size(); ++i)
            tile[i] = uint8_t(1 + t * 100 + (i % 256) % 50);
        p.Strips.push_back(tile);
    }
    const Bytes f = b.Build();
    auto r = ReadTiffBytes(f, true);
    ASSERT_TRUE(r->Ok);
    ASSERT_EQ(r->Bitmap.Width(), 300);
    ASSERT_EQ(r->Bitmap.Height(), 200);
    for (int32_t y = 0; y < 200; ++y) {
        const auto* row = static_cast<const uint8_t*>(r->Bitmap.GetScanLine(y));
        for (int32_t x = 0; x < 300; ++x)
            ASSERT_EQ(row[x], uint8_t(1 + (x / 256) * 100 + (x % 256) % 50)) << x << "," << y;
    }
    auto one = ReadTiffBytes(f, true, 0, false, [](TIOParams& P) { P.SetTIFF_GetTile(1); });
    ASSERT_TRUE(one->Ok);
    EXPECT_EQ(one->Bitmap.Width(), 256);
    EXPECT_EQ(static_cast<const uint8_t*>(one->Bitmap.GetScanLine(0))[0], 101);
    // Preview: the page count and size, the bitmap untouched.
    auto pre = ReadTiffBytes(f, true, 0, true);
    EXPECT_TRUE(pre->Ok);
    EXPECT_EQ(pre->Pages, 1);
    EXPECT_EQ(pre->Params.Width(), 300);
    EXPECT_TRUE(pre->Bitmap.IsEmpty());
}

// Directory chains that loop end: on the page itself and through another page.
TEST_F(TiffReadTest, DirectoryCyclesEnd) {
    for (int32_t pages : {1, 2}) {
        TiffBuilder b;
        for (int i = 0; i < pages; ++i)
            b.SimplePage(1, 1, 8, 1, 1).Strips.push_back({uint8_t(i)});
        auto r = ReadTiffBytes(b.Build(0));
        EXPECT_TRUE(r->Ok);
        EXPECT_EQ(r->Pages, pages);
    }
    for (const char* f : {"tiff/bad-test_ifd_loop_to_self.tif", "tiff/bad-test_ifd_loop_to_first.tif",
                          "tiff/bad-test_ifd_loop_subifd.tif", "tiff/bad-gen-ifd_self_loop.tif"})
        EXPECT_TRUE(ReadTiffBytes(FileBytes(DataPath(f)))->Ok) << f;
}

// A Deflate strip that would inflate far beyond its block stops at the block's size.
TEST_F(TiffReadTest, DeflateBombStopsAtTheBlockSize) {
    const Bytes zeros(64 << 20, 0);
    Bytes z(compressBound(zeros.size()));
    uLongf zn = z.size();
    ASSERT_EQ(compress2(z.data(), &zn, zeros.data(), zeros.size(), 9), Z_OK);
    z.resize(zn);
    std::vector<uint8_t> out;
    EXPECT_EQ(InflateToBuffer(z.data(), int64_t(z.size()), out, 4096), 4096);
    EXPECT_EQ(out.size(), 4096u);
    // In a file: a 64 x 64 grey page whose one strip holds the 64 MiB.
    auto r = ReadTiffBytes(GreyFile(64, 64, z, {}, false, 8, 8), true);
    EXPECT_TRUE(r->Ok);
    EXPECT_EQ(r->Bitmap.Width(), 64);
    // The obsolete Deflate code reads as the current one.
    auto old = ReadTiffBytes(GreyFile(64, 64, z, {}, false, 8, 32946), true);
    EXPECT_TRUE(old->Ok);
    EXPECT_EQ(old->Params.TIFF_Compression(), TIOTIFFCompression::ioTIFF_ZIP);
    EXPECT_EQ(r->Params.TIFF_Compression(), TIOTIFFCompression::ioTIFF_DEFLATE);
    EXPECT_EQ(RGBA8(old->Bitmap, nullptr), RGBA8(r->Bitmap, nullptr));
    // The corpus' 60000 x 60000 bilevel bomb is refused before anything is allocated.
    EXPECT_FALSE(
        ReadTiffBytes(FileBytes(DataPath("tiff/read/bad/tiff/generated/bomb_60000x60000_1bit_deflate.tif")))
            ->Ok);
}

// A strip whose stream is whole inflates in one call; one cut short or with a damaged check
// value still gives every byte before the fault, as streaming inflation always did.
TEST_F(TiffReadTest, DeflateStripsGiveTheBytesBeforeAFault) {
    Bytes plain(200000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t((i * 7) ^ (i >> 9));
    Bytes z(compressBound(plain.size()));
    uLongf zn = z.size();
    ASSERT_EQ(compress2(z.data(), &zn, plain.data(), plain.size(), 6), Z_OK);
    z.resize(zn);
    Bytes badCheck = z;
    badCheck.back() ^= 0x55;
    struct Case {
        const char* Name;
        Bytes Stream;
        int64_t Limit;
        int64_t AtLeast, AtMost; // bytes the inflation must give
    };
    const Case cases[] = {
        {"whole", z, int64_t(plain.size()), int64_t(plain.size()), int64_t(plain.size())},
        {"whole, rows shorter than the stream", z, 4096, 4096, 4096},
        {"cut in half", Bytes(z.begin(), z.begin() + z.size() / 2), int64_t(plain.size()), 1,
         int64_t(plain.size()) - 1},
        {"damaged check value", badCheck, int64_t(plain.size()), int64_t(plain.size()),
         int64_t(plain.size())},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        const int64_t n = InflateToBuffer(c.Stream.data(), int64_t(c.Stream.size()), out, c.Limit);
        EXPECT_GE(n, c.AtLeast) << c.Name;
        EXPECT_LE(n, c.AtMost) << c.Name;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + std::min<int64_t>(n, c.Limit), plain.begin()))
            << c.Name;
    }
}

// Hostile shapes: tiny files declaring huge images, blocks the file does not hold, zlib and
// LZW data far too short for the declared image, fax pages of a few bytes, blocks that all
// point at the same bytes. Each fails with the abort flag, delivers no bitmap and does not
// grow the process by more than 64 MiB; with RS_TIFF_SEED_DIR set they are also written
// there (the fuzz corpus' seeds were made so).
Bytes Deflated(size_t Zeros) {
    const Bytes zeros(Zeros, 0);
    Bytes z(compressBound(zeros.size()));
    uLongf zn = z.size();
    EXPECT_EQ(compress2(z.data(), &zn, zeros.data(), zeros.size(), 9), Z_OK);
    z.resize(zn);
    return z;
}

int64_t PeakRSSKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A size tag must hold one integer: a LONG of count 4609 (whose first value, read from
// wherever its offset points, gave a side of millions) or a rational is no size, and the
// page is refused as libtiff refuses it; one SHORT, LONG or BYTE is a size.
TEST_F(TiffReadTest, SizeTagsOfAnotherTypeOrCountAreRefused) {
    using B = TiffBuilder;
    struct Case {
        const char* Name;
        uint16_t Tag, Type;
        std::vector<uint32_t> Values;
        bool Loads;
    } const cases[] = {
        {"length LONG x 1", 257, 4, {2}, true},
        {"length SHORT x 1", 257, 3, {2}, true},
        {"length BYTE x 1", 257, 1, {2}, true},
        {"length LONG x 4609", 257, 4, std::vector<uint32_t>(4609, 2771273), false},
        {"length SHORT x 2", 257, 3, {2, 2}, false},
        {"length RATIONAL", 257, 5, {2, 1}, false},
        {"width ASCII", 256, 2, {'3', 0}, false},
        {"width LONG x 0", 256, 4, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes f =
            GreyFile(3, 2, Bytes(6, 0x80), [&](B::Page& p) { B::Set(p, c.Tag, c.Type, c.Values); });
        for (bool native : {false, true}) {
            auto r = ReadTiffBytes(f, native);
            EXPECT_EQ(r->Ok, c.Loads);
            if (c.Loads) {
                EXPECT_EQ(r->Bitmap.Width(), 3);
                EXPECT_EQ(r->Bitmap.Height(), 2);
            } else {
                EXPECT_TRUE(r->Bitmap.IsEmpty());
            }
        }
    }
}

// Multi-byte samples are in the file's byte order, 24-bit ones too (as libtiff reads them);
// an extra sample that ExtraSamples calls unspecified is data, not alpha; 12-bit grey keeps
// its bits (the high 8 when delivered as 8 bits).
TEST_F(TiffReadTest, SampleByteOrderExtraSamplesAndTwelveBitGrey) {
    using B = TiffBuilder;
    const uint32_t v24[] = {0x000000, 0x123456, 0x800000, 0xFFFFFF};
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "big-endian" : "little-endian");
        Bytes strip;
        for (uint32_t v : v24)
            if (be)
                strip.insert(strip.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
            else
                strip.insert(strip.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
        auto r = ReadTiffBytes(GreyFile(4, 1, strip, {}, be, 24));
        ASSERT_TRUE(r->Ok);
        const Bytes px = RGBA8(r->Bitmap, r->Alpha.get());
        const uint8_t want[] = {0x00, 0x12, 0x80, 0xFF};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(px[size_t(i) * 4], want[i]) << i;
    }
    {
        // 0x00F 0x010 0x7FF 0xFF7, packed most significant bit first.
        auto r = ReadTiffBytes(GreyFile(4, 1, Bytes{0x00, 0xF0, 0x10, 0x7F, 0xFF, 0xF7}, {}, false, 12));
        ASSERT_TRUE(r->Ok);
        const Bytes px = RGBA8(r->Bitmap, r->Alpha.get());
        const uint8_t want[] = {0x00, 0x01, 0x7F, 0xFF};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(px[size_t(i) * 4], want[i]) << i;
        auto n =
            ReadTiffBytes(GreyFile(4, 1, Bytes{0x00, 0xF0, 0x10, 0x7F, 0xFF, 0xF7}, {}, false, 12), true);
        ASSERT_TRUE(n->Ok);
        ASSERT_EQ(n->Bitmap.PixelFormat(), TRSPixelFormat::rs16g);
        const auto* w = static_cast<const uint16_t*>(n->Bitmap.GetScanLine(0));
        EXPECT_EQ(w[0], 0x00F0);
        EXPECT_EQ(w[3], 0xFF70);
    }
    for (uint32_t extra : {0u, 1u, 2u}) {
        SCOPED_TRACE(extra);
        TiffBuilder b;
        auto& p = b.SimplePage(2, 1, 8, 2, 1);
        B::Set(p, 338, 3, {extra});
        p.Strips.push_back(Bytes{10, 0, 20, 128});
        auto r = ReadTiffBytes(b.Build());
        ASSERT_TRUE(r->Ok);
        const Bytes px = RGBA8(r->Bitmap, r->Alpha.get());
        EXPECT_EQ(px[3], extra == 0 ? 255 : 0);
        EXPECT_EQ(px[7], extra == 0 ? 255 : 128);
    }
}

TEST_F(TiffReadTest, HostileShapesFailCleanly) {
    using B = TiffBuilder;
    struct Shape {
        const char* Name;
        std::function<Bytes()> Make;
    };
    auto page = [](int32_t W, int32_t H, int32_t Bits, int32_t Compression, std::vector<Bytes> Strips,
                   const std::function<void(B::Page&)>& More = {}) {
        B b;
        auto& p = b.SimplePage(W, H, Bits, 1, 1, Compression);
        p.Strips = std::move(Strips);
        if (More)
            More(p);
        return b.Build();
    };
    const Shape shapes[] = {
        {"32768 x 32768 stored, no strip data",
         [&] { return page(32768, 32768, 8, 1, {}, [](B::Page& p) { B::Set(p, 273, 4, {100000}); }); }},
        {"32768 x 32768 stored, 16 bytes of strip", [&] { return page(32768, 32768, 8, 1, {Bytes(16, 7)}); }},
        {"1 x 2^30 stored, 16 bytes of strip", [&] { return page(1, 1 << 30, 8, 1, {Bytes(16, 7)}); }},
        {"1 x 2^30 deflate, one small strip", [&] { return page(1, 1 << 30, 8, 8, {Deflated(4096)}); }},
        {"32768 x 32768 RGB deflate, one small strip",
         [&] {
             B b;
             auto& p = b.SimplePage(32768, 32768, 8, 3, 2, 8);
             p.Strips = {Deflated(1 << 16)};
             return b.Build();
         }},
        {"32768 x 32768 1-bit palette deflate (24-bit when delivered)",
         [&] {
             return page(32768, 32768, 1, 8, {Deflated(1 << 16)}, [](B::Page& p) {
                 B::Set(p, 262, 3, {3});
                 B::Set(p, 320, 3, {0, 65535, 0, 65535, 0, 65535});
             });
         }},
        {"tiles whose offsets lie past the end",
         [&] {
             return page(16384, 16384, 8, 1, {}, [](B::Page& p) {
                 B::Set(p, 322, 3, {256});
                 B::Set(p, 323, 3, {256});
                 B::Set(p, 324, 4, std::vector<uint32_t>(64 * 64, 0x7FFFFFF0));
                 B::Set(p, 325, 4, std::vector<uint32_t>(64 * 64, 65536));
             });
         }},
        {"one tile far larger than the image",
         [&] {
             return page(1, 1, 8, 8, {Deflated(64)}, [](B::Page& p) {
                 B::Set(p, 322, 4, {32768});
                 B::Set(p, 323, 4, {32768});
                 p.Tiles = true;
             });
         }},
        {"zlib bomb: 130 KB of zlib for a 20000 x 20000 page",
         [&] { return page(20000, 20000, 8, 8, {Deflated(size_t{128} << 20)}); }},
        {"LZW data: 130 KB for a 20000 x 20000 page",
         [&] {
             Bytes lzw(130000, 0);
             lzw[0] = 0x80; // a clear code, then whatever
             return page(20000, 20000, 8, 5, {lzw});
         }},
        {"G4 page of 4 bytes, 10000 x 30000",
         [&] {
             return page(10000, 30000, 1, 4, {Bytes{0x00, 0x10, 0x01, 0x00}});
         }},
        {"G3 page of 4 bytes, 20000 x 20000",
         [&] {
             return page(20000, 20000, 1, 3, {Bytes{0x00, 0x10, 0x01, 0x00}});
         }},
        {"4096 strips sharing one small deflate strip",
         [&] {
             B b;
             auto& p = b.SimplePage(16384, 16384, 8, 1, 1, 8);
             B::Set(p, 278, 4, {4});
             p.Strips = {Deflated(1 << 16)};
             p.Repeat = 4096;
             return b.Build();
         }},
    };
    const char* seedDir = std::getenv("RS_TIFF_SEED_DIR");
    int n = 0;
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(sh.Name);
        const Bytes f = sh.Make();
        if (seedDir && f.size() < 4096) {
            std::FILE* out =
                std::fopen((std::string(seedDir) + "/hostile_" + std::to_string(n) + ".tif").c_str(), "wb");
            if (out) {
                std::fwrite(f.data(), 1, f.size(), out);
                std::fclose(out);
            }
        }
        ++n;
        const int64_t before = PeakRSSKiB();
        for (bool native : {false, true}) {
            auto r = ReadTiffBytes(f, native);
            EXPECT_FALSE(r->Ok) << f.size() << " bytes";
            EXPECT_EQ(r->Bitmap.Width(), 0);
        }
        EXPECT_LT(PeakRSSKiB() - before, 64 * 1024) << "KiB more at the peak";
    }
}

// Strips and tiles decoded on several threads give the pixels of one thread.
TEST_F(TiffReadTest, ThreadsGiveTheSamePixels) {
    std::optional<test::TBands> bands; // the processing threads, as the settings give them
    std::mt19937 rng(1);
    for (bool tiles : {false, true}) {
        TiffBuilder b;
        const int32_t W = 203, H = 190;
        auto& p = b.SimplePage(W, H, 8, 3, 2, 32773);
        TiffBuilder::Set(p, 278, 4, {7});
        if (tiles) {
            p.Tags.erase(278);
            TiffBuilder::Set(p, 322, 3, {32});
            TiffBuilder::Set(p, 323, 3, {16});
            p.Tiles = true;
        }
        const int32_t bw = tiles ? 32 : W, bh = tiles ? 16 : 7;
        const int32_t blocks = tiles ? ((W + 31) / 32) * ((H + 15) / 16) : (H + 6) / 7;
        for (int32_t i = 0; i < blocks; ++i) {
            Bytes blk;
            for (int32_t r = 0; r < bh; ++r) {
                const int32_t n = bw * 3;
                for (int32_t k = 0; k < n; k += 128) {
                    const int32_t m = std::min(128, n - k);
                    blk.push_back(uint8_t(m - 1));
                    for (int32_t j = 0; j < m; ++j)
                        blk.push_back(uint8_t(rng()));
                }
            }
            p.Strips.push_back(blk);
        }
        const Bytes f = b.Build();
        bands.emplace(1);
        auto one = ReadTiffBytes(f);
        bands.emplace(8);
        auto many = ReadTiffBytes(f);
        bands.reset();
        ASSERT_TRUE(one->Ok && many->Ok);
        EXPECT_EQ(RGBA8(one->Bitmap, nullptr), RGBA8(many->Bitmap, nullptr)) << (tiles ? "tiles" : "strips");
    }
}

// Every common layout decodes to the same pixels (and alpha) on one thread and on eight:
// one-row strips (as libtiff writes them), strips of many rows, a stored strip larger than
// the pieces it is read in, tiles and separate planes (made with tiffcp when it is
// there), each stored, LZW with the predictor, Deflate and PackBits. Files with a damaged
// strip fail on every thread count.
TEST_F(TiffReadTest, EveryLayoutDecodesTheSameOnAnyThreadCount) {
    std::optional<test::TBands> bands; // the processing threads, as the settings give them
    const int32_t W = 700, H = 600;    // 1.2 MiB of RGB: more than one read piece
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(W, H, rs24RGB));
    std::mt19937 rng(7);
    for (int32_t y = 0; y < H; ++y) {
        auto* r = static_cast<uint8_t*>(src.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            r[3 * x] = uint8_t(x + (rng() & 3));
            r[3 * x + 1] = uint8_t(y * 3);
            r[3 * x + 2] = uint8_t((x ^ y) & 0xF0);
        }
    }
    const Bytes want = RGBA8(src, nullptr);
    struct Made {
        std::string Name;
        Bytes File;
        bool Alpha;
    };
    std::vector<Made> files;
    auto write = [&](const std::string& Name, TIOTIFFCompression C, int32_t Strips, bool Alpha) {
        TRSBitmap b;
        b.Assign(&src);
        if (Alpha) {
            TRSBitmap* a = b.AlphaChannel();
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    static_cast<uint8_t*>(a->GetScanLine(y))[x] = uint8_t(x + 2 * y);
        }
        TIOParams p;
        p.SetTIFF_Compression(C);
        p.SetTIFF_StripCount(Strips);
        TMemoryStream m;
        bool ab = false;
        TProgressRec pr;
        pr.Aborting = &ab;
        ASSERT_EQ(WriteTIFFStream(m, false, &b, pr, p), 1) << Name;
        const auto* d = static_cast<const uint8_t*>(m.Memory());
        files.push_back({Name, Bytes(d, d + m.Size()), Alpha});
    };
    using enum TIOTIFFCompression;
    for (auto [c, name] :
         std::vector<std::pair<TIOTIFFCompression, std::string>>{{ioTIFF_UNCOMPRESSED, "none"},
                                                                 {ioTIFF_LZW, "lzw"},
                                                                 {ioTIFF_ZIP, "zip"},
                                                                 {ioTIFF_PACKBITS, "packbits"}}) {
        write(name + " one-row strips", c, H, false);
        write(name + " 7 strips", c, 7, false);
        write(name + " one strip", c, 1, false);
    }
    write("lzw alpha", ioTIFF_LZW, 50, true);
    write("none alpha one strip", ioTIFF_UNCOMPRESSED, 1, true);
    // Tiles and planes through tiffcp.
    const std::string tiffcp = FindTool("tiffcp");
    TempDir dir;
    if (!tiffcp.empty()) {
        const std::string plain = dir.File("plain.tif");
        {
            TMemoryStream m;
            m.WriteBuffer(files[0].File.data(), int64_t(files[0].File.size()));
            m.SaveToFile(plain);
        }
        const std::vector<std::pair<std::string, std::vector<std::string>>> variants = {
            {"tiles lzw", {"-t", "-w", "64", "-l", "48", "-c", "lzw:2"}},
            {"tiles zip", {"-t", "-w", "128", "-l", "128", "-c", "zip"}},
            {"tiles none", {"-t", "-w", "96", "-l", "32", "-c", "none"}},
            {"planes zip", {"-p", "separate", "-c", "zip", "-r", "16"}},
            {"planes lzw one-row", {"-p", "separate", "-c", "lzw:2", "-r", "1"}},
        };
        for (const auto& [name, args] : variants) {
            std::vector<std::string> cmd = {tiffcp};
            cmd.insert(cmd.end(), args.begin(), args.end());
            const std::string out = dir.File("v.tif");
            cmd.push_back(plain);
            cmd.push_back(out);
            ASSERT_EQ(RunTool(cmd), 0) << name;
            files.push_back({name, FileBytes(out), false});
        }
    } else {
        std::cout << "tiffcp is missing: tiles and planes are left out\n";
    }
    for (const Made& f : files) {
        SCOPED_TRACE(f.Name);
        bands.emplace(1);
        auto one = ReadTiffBytes(f.File);
        bands.emplace(8);
        auto many = ReadTiffBytes(f.File);
        bands.reset();
        ASSERT_TRUE(one->Ok && many->Ok);
        EXPECT_TRUE(RGBA8(one->Bitmap, nullptr) == want);
        EXPECT_TRUE(RGBA8(many->Bitmap, many->Alpha.get()) == RGBA8(one->Bitmap, one->Alpha.get()));
        EXPECT_EQ(bool(many->Alpha), f.Alpha);
    }
    // A damaged LZW strip in the middle (a code not yet defined) and a strip outside the
    // file: the read fails, whatever the thread count.
    Bytes bad = files[3].File; // lzw one-row strips
    {
        TMemoryStream m;
        m.WriteBuffer(bad.data(), int64_t(bad.size()));
        TRSTIFFIFDReader r;
        int32_t n = 0;
        m.SetPosition(0);
        ASSERT_TRUE(LoadTIFFIFDChain(m, n, 0, r, false));
        const int64_t off = r.ReadInteger(273, H / 2, 0);
        ASSERT_GT(off, 0);
        // Clear, then code 500: not defined right after a Clear.
        bad[size_t(off)] = 0x80;
        bad[size_t(off) + 1] = 0x7D;
        bad[size_t(off) + 2] = 0x00;
        Bytes outside = files[3].File;
        const int64_t at = r.GetDataPos(r.FindTAG(273)) + 4 * (H - 1);
        for (int k = 0; k < 4; ++k)
            outside[size_t(at + k)] = 0xFF;
        for (int32_t threads : {1, 8}) {
            bands.emplace(threads);
            EXPECT_FALSE(ReadTiffBytes(bad)->Ok) << threads;
            EXPECT_FALSE(ReadTiffBytes(outside)->Ok) << threads;
        }
        bands.reset();
    }
}

// Through the I/O component: by file name and by stream, with the page count.
TEST_F(TiffReadTest, LoadsThroughTheIOComponent) {
    const std::string path = DataPath("tiff/im_multipage_3.tif");
    TRSBitmap b;
    auto io = TRastrumIO::CreateFromBitmap(&b);
    io->Params().SetTIFF_ImageIndex(2);
    EXPECT_EQ(io->LoadFromFileTIFF(path), 3);
    EXPECT_FALSE(io->Aborting());
    EXPECT_EQ(b.Width(), 70);
    EXPECT_EQ(GetTIFFFileImageCount(path), 3);
    TRSBitmap c;
    auto io2 = TRastrumIO::CreateFromBitmap(&c);
    TMemoryStream s;
    const Bytes f = FileBytes(path);
    s.WriteBuffer(f.data(), int64_t(f.size()));
    s.SetPosition(0);
    EXPECT_TRUE(io2->LoadFromStream(s, 1));
    auto ref = ReadTiffBytes(f);
    EXPECT_EQ(RGBA8(c, nullptr), RGBA8(ref->Bitmap, nullptr));
}

// ---------------------------------------------------------------------------
// Files made at test time with ImageMagick and tiffcp, against tiff2rgba.

class TiffMatrixTest : public CodecTest {
  protected:
    void SetUp() override { RS_REQUIRE_TOOLS("tiffcp", "tiff2rgba", "convert"); }
    std::string Run(std::vector<std::string> Args, const std::string& Out) {
        Args.push_back(Out);
        EXPECT_EQ(RunTool(Args), 0) << Out;
        return Out;
    }
    TempDir fDir;
};

// The bytes of the strips of page 0 of an uncompressed file, in order (the test's own small
// reader: offsets and counts from the directory, nothing decoded).
Bytes RawStrips(const std::string& Path, int32_t* W = nullptr, int32_t* H = nullptr, bool* BE = nullptr) {
    const Bytes file = FileBytes(Path);
    TMemoryStream s;
    s.WriteBuffer(file.data(), int64_t(file.size()));
    s.SetPosition(0);
    TRSTIFFIFDReader r;
    int32_t count = 0;
    if (!LoadTIFFIFDChain(s, count, 0, r, true)) {
        ADD_FAILURE() << "no directory in " << Path;
        return {};
    }
    std::vector<int64_t> off, cnt;
    r.ReadArrayIntegers(off, 273);
    r.ReadArrayIntegers(cnt, 279);
    Bytes out;
    for (size_t i = 0; i < off.size() && i < cnt.size(); ++i)
        out.insert(out.end(), file.begin() + off[i], file.begin() + off[i] + cnt[i]);
    if (W)
        *W = int32_t(r.ReadInteger(256, 0, 0));
    if (H)
        *H = int32_t(r.ReadInteger(257, 0, 0));
    if (BE)
        *BE = !r.LittleEndian;
    return out;
}

// tiff2rgba's decoding as 8-bit RGBA rows, top first.
Bytes Tiff2Rgba(const std::string& Path, TempDir& Dir) {
    const std::string out = Dir.File("ref_rgba.tif");
    if (RunTool({FindTool("tiff2rgba"), "-c", "none", Path, out}) != 0)
        return {};
    return RawStrips(out);
}

std::string Compare(const Bytes& Got, const Bytes& Ref, int Tolerance, bool OpaqueOnly = false) {
    if (Got.size() != Ref.size())
        return "sizes " + std::to_string(Got.size()) + " and " + std::to_string(Ref.size());
    for (size_t i = 0; i < Got.size(); ++i) {
        if (OpaqueOnly && i % 4 != 3 && (Ref[i | 3] != 255 || Got[i | 3] != 255))
            continue;
        if (std::abs(int(Got[i]) - int(Ref[i])) > Tolerance)
            return "pixel " + std::to_string(i / 4) + " sample " + std::to_string(i % 4) + ": " +
                   std::to_string(Got[i]) + " and " + std::to_string(Ref[i]);
    }
    return "";
}

// Every compression, strip and tile layout, planar data, byte order and BigTIFF of an RGB
// photo, and the grey, palette, 16-bit and CMYK sources, decode as tiff2rgba decodes them.
TEST_F(TiffMatrixTest, LibtiffVariantsDecodeAsTiff2rgba) {
    const std::string convert = FindTool("convert"), tiffcp = FindTool("tiffcp");
    const std::string photo = fDir.File("photo.miff");
    ASSERT_EQ(RunTool({convert, "-size", "97x73", "-seed", "3", "plasma:fractal", photo}), 0);
    struct Source {
        std::string Name;
        std::vector<std::string> Options;
    };
    const Source sources[] = {
        {"rgb8", {"-depth", "8", "-type", "TrueColor"}},
        {"grey8", {"-colorspace", "gray", "-depth", "8", "-type", "Grayscale"}},
        {"grey4", {"-colorspace", "gray", "-depth", "4", "-type", "Grayscale"}},
        {"grey2", {"-colorspace", "gray", "-depth", "2", "-type", "Grayscale"}},
        {"palette", {"-colors", "200", "-type", "Palette", "-depth", "8"}},
        {"palette16", {"-colors", "16", "-type", "Palette", "-depth", "4"}},
        {"rgb16", {"-depth", "16", "-type", "TrueColor"}},
        {"grey16", {"-colorspace", "gray", "-depth", "16", "-type", "Grayscale"}},
        {"rgba8",
         {"-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "-depth", "8", "-type",
          "TrueColorAlpha"}},
        {"bilevel", {"-colorspace", "gray", "-threshold", "50%", "-type", "Bilevel"}},
    };
    struct Variant {
        std::string Name;
        std::vector<std::string> Options;
        bool Rgb8Only = false;
        bool BilevelOnly = false;
    };
    std::vector<Variant> variants;
    for (std::string c : {"none", "lzw:2", "zip:2", "packbits"})
        for (const auto& [n, o] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"rows1", {"-r", "1"}},
                 {"rows1000", {"-r", "1000"}},
                 {"tiles", {"-t", "-w", "16", "-l", "32"}},
                 {"big-endian", {"-B", "-r", "5"}},
                 {"bigtiff", {"-8", "-r", "9"}},
             }) {
            std::vector<std::string> opts = {"-c", c};
            opts.insert(opts.end(), o.begin(), o.end());
            variants.push_back({c + " " + n, opts});
        }
    variants.push_back({"separate lzw", {"-p", "separate", "-c", "lzw:2", "-r", "8"}, true});
    variants.push_back({"separate none", {"-p", "separate", "-c", "none", "-B"}, true});
    variants.push_back(
        {"separate tiles", {"-p", "separate", "-c", "zip", "-t", "-w", "32", "-l", "16"}, true});
    variants.push_back({"jpeg", {"-c", "jpeg", "-r", "16"}, true});
    variants.push_back({"jpeg tiles", {"-c", "jpeg", "-t", "-w", "32", "-l", "32"}, true});
    variants.push_back({"jpeg raw rgb", {"-c", "jpeg:r", "-r", "8"}, true});
    for (std::string c : {"g3", "g3:2d", "g4"})
        variants.push_back({c, {"-c", c, "-r", "20"}, false, true});
    int n = 0, checked = 0;
    for (const Source& src : sources) {
        std::vector<std::string> args = {convert, photo};
        args.insert(args.end(), src.Options.begin(), src.Options.end());
        std::string base;
        if (src.Name == "bilevel") {
            // ImageMagick writes bilevel TIFF pages as 16-bit grey; through PBM they stay 1-bit.
            const std::string pbm = Run(args, fDir.File("bilevel.pbm"));
            base = Run({convert, pbm, "-compress", "none"}, fDir.File("bilevel.tif"));
        } else {
            args.insert(args.end(), {"-compress", "none"});
            base = Run(args, fDir.File(src.Name + ".tif"));
        }
        for (const Variant& v : variants) {
            if ((v.Rgb8Only && src.Name != "rgb8") || (v.BilevelOnly && src.Name != "bilevel"))
                continue;
            SCOPED_TRACE(src.Name + " " + v.Name);
            std::vector<std::string> a = {tiffcp};
            a.insert(a.end(), v.Options.begin(), v.Options.end());
            // libtiff has no horizontal predictor for samples below 8 bits.
            if (src.Name == "grey4" || src.Name == "grey2" || src.Name == "palette16" ||
                src.Name == "bilevel")
                for (auto& o : a)
                    if (o.ends_with(":2"))
                        o.resize(o.size() - 2);
            a.push_back(base);
            const std::string f = Run(a, fDir.File("v" + std::to_string(n++) + ".tif"));
            Bytes ref = Tiff2Rgba(f, fDir);
            ASSERT_FALSE(ref.empty());
            if (src.Name == "grey16" && v.Name.ends_with("tiles")) {
                // tiff2rgba misplaces the samples of 16-bit grey edge tiles below their first
                // row: the reference is the high byte of the source's samples.
                const Bytes raw = RawStrips(base);
                ref.clear();
                for (size_t i = 1; i < raw.size(); i += 2)
                    ref.insert(ref.end(), {raw[i], raw[i], raw[i], 255});
            }
            auto r = ReadTiffBytes(FileBytes(f));
            ASSERT_TRUE(r->Ok);
            // tiff2rgba premultiplies the colours by alpha: only opaque colours compare.
            // 16-bit RGB goes through the colour converter, which rounds where tiff2rgba
            // takes the high byte.
            EXPECT_EQ(Compare(RGBA8(r->Bitmap, r->Alpha.get()), ref, src.Name == "rgb16" ? 1 : 0,
                              src.Name == "rgba8"),
                      "");
            ++checked;
        }
    }
    std::printf("matrix: %d files compared with tiff2rgba\n", checked);
}

// Float pages (which tiff2rgba refuses) against their raw samples: grey floats kept as they
// are, RGB floats through the gamma mapping to 8 bits; uncompressed, LZW with the
// horizontal and Deflate with the floating-point predictor.
TEST_F(TiffMatrixTest, FloatPagesEqualTheirRawSamples) {
    const std::string convert = FindTool("convert"), tiffcp = FindTool("tiffcp");
    const std::string photo = fDir.File("photo.miff");
    ASSERT_EQ(RunTool({convert, "-size", "61x37", "-seed", "5", "plasma:fractal", photo}), 0);
    int n = 0;
    for (bool rgb : {false, true}) {
        std::vector<std::string> args = {convert, photo};
        if (!rgb)
            args.insert(args.end(), {"-colorspace", "gray", "-type", "Grayscale"});
        args.insert(args.end(),
                    {"-define", "quantum:format=floating-point", "-depth", "32", "-compress", "none"});
        // ImageMagick reports an error about the predictor tag it cannot set, and writes the page.
        const std::string src = fDir.File(rgb ? "frgb.tif" : "fgrey.tif");
        args.push_back(src);
        RunTool(args);
        ASSERT_FALSE(FileBytes(src).empty());
        const std::string plain = Run({tiffcp, "-c", "none", "-r", "1000", src}, fDir.File("fplain.tif"));
        bool be = false;
        const Bytes raw = RawStrips(plain, nullptr, nullptr, &be);
        ASSERT_FALSE(be);
        std::vector<float> f(raw.size() / 4);
        std::memcpy(f.data(), raw.data(), f.size() * 4);
        for (std::string c : {"none", "lzw:2", "zip:3", "lzw:3"}) {
            SCOPED_TRACE(std::string(rgb ? "rgb " : "grey ") + c);
            const std::string file =
                Run({tiffcp, "-c", c, "-r", "5", src}, fDir.File("f" + std::to_string(n++) + ".tif"));
            const bool floatPredictor = c.ends_with(":3");
            auto expect = [&](float v) {
                // The floating-point predictor's reading clamps to 0..1.
                if (floatPredictor)
                    v = !(v >= 0.0f) ? 0.0f : (v > 1.0f || !std::isfinite(v) ? 1.0f : v);
                return v;
            };
            if (!rgb) {
                auto r = ReadTiffBytes(FileBytes(file), true, 0, false,
                                       [](TIOParams& P) { P.SetTIFF_Normalize32fImages(false); });
                ASSERT_TRUE(r->Ok);
                ASSERT_EQ(r->Bitmap.PixelFormat(), rs32f);
                size_t bad = 0;
                for (int32_t y = 0; y < r->Bitmap.Height(); ++y) {
                    const auto* row = static_cast<const float*>(r->Bitmap.GetScanLine(y));
                    for (int32_t x = 0; x < r->Bitmap.Width(); ++x)
                        bad += row[x] != expect(f[size_t(y) * size_t(r->Bitmap.Width()) + size_t(x)]);
                }
                EXPECT_EQ(bad, 0u);
            } else {
                auto r = ReadTiffBytes(FileBytes(file));
                ASSERT_TRUE(r->Ok);
                const Bytes got = RGBA8(r->Bitmap, nullptr);
                size_t bad = 0;
                for (size_t i = 0; i < f.size(); ++i) {
                    const double g = std::pow(std::max(0.0, double(expect(f[i]))), 0.4547069271758437);
                    const int want = int(std::clamp<int64_t>(Round(g * 255.0), 0, 255));
                    bad += got[i / 3 * 4 + i % 3] != want;
                }
                EXPECT_EQ(bad, 0u);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Old-style JPEG (compression 6): the layouts of the interchange stream and the strips.

// A JPEG stream cut at its first scan: the tables and frame header (from the start of
// image), the start-of-scan segment, and the entropy-coded data up to the end of image.
struct JPEGParts {
    Bytes Head, ScanHeader, Data;
};

JPEGParts SplitJPEG(const Bytes& J) {
    JPEGParts p;
    size_t at = 2;
    while (at + 4 <= J.size() && !(J[at] == 0xFF && J[at + 1] == 0xDA))
        at += 2 + ((size_t(J[at + 2]) << 8) | J[at + 3]);
    if (at + 4 > J.size()) {
        ADD_FAILURE() << "no scan in the JPEG stream";
        return p;
    }
    const size_t len = (size_t(J[at + 2]) << 8) | J[at + 3];
    p.Head.assign(J.begin(), J.begin() + std::ptrdiff_t(at));
    p.ScanHeader.assign(J.begin() + std::ptrdiff_t(at), J.begin() + std::ptrdiff_t(at + 2 + len));
    const size_t end = J.size() >= 2 && J[J.size() - 2] == 0xFF && J.back() == 0xD9 ? J.size() - 2 : J.size();
    p.Data.assign(J.begin() + std::ptrdiff_t(at + 2 + len), J.begin() + std::ptrdiff_t(end));
    return p;
}

// Rows [Y, Y + N) of a bitmap encoded by our JPEG writer (YCbCr 4:2:0).
Bytes EncodeBand(TRSBitmap& B, int32_t Y, int32_t N) {
    TRSBitmap band;
    EXPECT_TRUE(band.Allocate(B.Width(), N, rs24RGB));
    for (int32_t r = 0; r < N; ++r)
        std::memcpy(band.GetScanLine(r), B.GetScanLine(Y + r), size_t(B.Width()) * 3);
    TIOParams p;
    p.SetJPEG_Quality(85);
    TMemoryStream m;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    WriteJPEGStream(m, band, p, pr);
    EXPECT_FALSE(aborting);
    const auto* b = static_cast<const uint8_t*>(m.Memory());
    return Bytes(b, b + m.Size());
}

// A JPEG stream decoded with its chroma samples repeated (as TIFF readers upsample
// old-style JPEG), as 8-bit RGBA.
Bytes DecodeRepeatingChroma(const Bytes& J) {
    TMemoryStream m;
    m.WriteBuffer(J.data(), int64_t(J.size()));
    m.SetPosition(0);
    TRSBitmap b;
    TIOParams p;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    ReadJPEGStream(m, nullptr, b, p, pr, false, false, false, false, true, false, -1, false, false);
    EXPECT_FALSE(aborting);
    return RGBA8(b, nullptr);
}

Bytes WithFrameHeight(Bytes Head, int32_t H) {
    for (size_t i = 2; i + 9 <= Head.size(); i += 2 + ((size_t(Head[i + 2]) << 8) | Head[i + 3]))
        if (Head[i] == 0xFF && Head[i + 1] == 0xC0) {
            Head[i + 5] = uint8_t(H >> 8);
            Head[i + 6] = uint8_t(H);
            return Head;
        }
    ADD_FAILURE() << "no frame header";
    return Head;
}

Bytes Cat(std::initializer_list<Bytes> Parts) {
    Bytes out;
    for (const Bytes& p : Parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kEOI = {0xFF, 0xD9};

// An old-style JPEG page of YCbCr 4:2:0 data: the interchange stream (JPEGInterchangeFormat
// and its length; kept as the value of a private tag so that it lies inside the file), the
// strips, and whatever More changes.
Bytes OldJPEGFile(int32_t W, int32_t H, int32_t RowsPerStrip, const Bytes& Interchange,
                  std::vector<Bytes> Strips, const std::function<void(TiffBuilder::Page&)>& More = {}) {
    auto build = [&](uint32_t At) {
        TiffBuilder b;
        auto& p = b.SimplePage(W, H, 8, 3, 6, 6);
        TiffBuilder::Set(p, 278, 4, {uint32_t(RowsPerStrip)});
        TiffBuilder::Set(p, 512, 3, {1});
        TiffBuilder::Set(p, 530, 3, {2, 2});
        if (!Interchange.empty()) {
            TiffBuilder::SetRaw(p, 65000, 7, Interchange);
            TiffBuilder::Set(p, 513, 4, {At});
            TiffBuilder::Set(p, 514, 4, {uint32_t(Interchange.size())});
        }
        p.Strips = Strips;
        if (More)
            More(p);
        return b.Build();
    };
    const Bytes first = build(0);
    if (Interchange.empty())
        return first;
    const auto it = std::search(first.begin(), first.end(), Interchange.begin(), Interchange.end());
    EXPECT_NE(it, first.end());
    return build(uint32_t(it - first.begin()));
}

// The layouts of old-style JPEG data: strips coded independently (the scan header in the
// first strip only, in every strip, or in the interchange stream), one scan cut into
// strips, and a whole JPEG stream in the interchange format with the strip at its scan.
// Each decodes as its JPEG data mean, with the chroma repeated, and as libtiff decodes it.
TEST_F(TiffReadTest, OldStyleJPEGLayouts) {
    const int32_t W = 45, H = 40, rps = 16; // a short last strip; odd width
    auto img = std::make_unique<TRSBitmap>();
    ASSERT_TRUE(img->Allocate(W, H, rs24RGB));
    for (int32_t y = 0; y < H; ++y) {
        auto* r = static_cast<uint8_t*>(img->GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            r[3 * x] = uint8_t(x * 5 + y);
            r[3 * x + 1] = uint8_t((x / 4 + y / 3) % 2 ? 200 : 40);
            r[3 * x + 2] = uint8_t(y * 6);
        }
    }
    // Independent strips: three JPEG streams of the bands with the same tables.
    std::vector<JPEGParts> bands;
    Bytes bandPixels;
    for (int32_t y = 0; y < H; y += rps) {
        const Bytes j = EncodeBand(*img, y, std::min(rps, H - y));
        bands.push_back(SplitJPEG(j));
        const Bytes px = DecodeRepeatingChroma(j);
        bandPixels.insert(bandPixels.end(), px.begin(), px.end());
    }
    ASSERT_EQ(bands.size(), 3u);
    for (const JPEGParts& b : bands)
        ASSERT_EQ(WithFrameHeight(b.Head, H), WithFrameHeight(bands[0].Head, H)) << "tables differ";
    const Bytes head = WithFrameHeight(bands[0].Head, H);
    const Bytes whole = EncodeBand(*img, 0, H);
    const JPEGParts w = SplitJPEG(whole);
    const Bytes wholePixels = DecodeRepeatingChroma(whole);
    const size_t third = w.Data.size() / 3;
    const Bytes cut1(w.Data.begin(), w.Data.begin() + std::ptrdiff_t(third));
    const Bytes cut2(w.Data.begin() + std::ptrdiff_t(third), w.Data.begin() + std::ptrdiff_t(2 * third));
    const Bytes cut3(w.Data.begin() + std::ptrdiff_t(2 * third), w.Data.end());
    struct Case {
        const char* Name;
        Bytes File;
        const Bytes& Want;
        bool LibtiffReadsIt; // libtiff's reader takes only the layouts that writers use
    };
    const Case cases[] = {
        {"scan header in the first strip",
         OldJPEGFile(W, H, rps, head,
                     {Cat({bands[0].ScanHeader, bands[0].Data}), bands[1].Data, Cat({bands[2].Data, kEOI})}),
         bandPixels, true},
        {"scan header in every strip",
         OldJPEGFile(W, H, rps, head,
                     {Cat({bands[0].ScanHeader, bands[0].Data}), Cat({bands[1].ScanHeader, bands[1].Data}),
                      Cat({bands[2].ScanHeader, bands[2].Data})}),
         bandPixels, false},
        {"scan header in the interchange stream",
         OldJPEGFile(W, H, rps, Cat({head, bands[0].ScanHeader}),
                     {bands[0].Data, bands[1].Data, bands[2].Data}),
         bandPixels, true},
        {"one scan cut into strips",
         OldJPEGFile(W, H, rps, w.Head, {Cat({w.ScanHeader, cut1}), cut2, Cat({cut3, kEOI})}), wholePixels,
         false},
        {"whole stream, the strip at its scan",
         OldJPEGFile(W, H, H, whole, {Cat({w.ScanHeader, w.Data, kEOI})}), wholePixels, true},
    };
    TempDir dir;
    const bool libtiff = !FindTool("tiff2rgba").empty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto r = ReadTiffBytes(c.File);
        ASSERT_TRUE(r->Ok);
        ASSERT_EQ(r->Params.TIFF_Compression(), TIOTIFFCompression::ioTIFF_OLDJPEG);
        const Bytes got = RGBA8(r->Bitmap, nullptr);
        EXPECT_EQ(Compare(got, c.Want, 0), "");
        if (libtiff && c.LibtiffReadsIt) {
            const std::string path = dir.File("ojpeg.tif");
            WriteFileBytes(path, std::string(c.File.begin(), c.File.end()));
            EXPECT_EQ(Compare(got, Tiff2Rgba(path, dir), 0), "");
        }
    }
}

// Old-style JPEG fixtures decode as the manifest's reference (libtiff's decoding, which
// Pillow shares): the independently coded strips of one, the studio-range YCbCr
// (ReferenceBlackWhite 16..235, 16..240) of the tables-only single strip of the other.
TEST_F(TiffReadTest, OldStyleJPEGFixturesMatchTheirReference) {
    for (const std::string name : {"tiff/libtiff/ojpeg_chewey_subsamp21_multi_strip.tiff",
                                   "tiff/libtiff/ojpeg_single_strip_no_rowsperstrip.tiff"}) {
        SCOPED_TRACE(name);
        std::string want;
        for (const TConformanceRow& row : ReadManifest("tiff/read"))
            if (row.Path == name)
                want = row.Sha256;
        ASSERT_FALSE(want.empty());
        auto r = ReadTiffBytes(FileBytes(DataPath("tiff/read/" + name)));
        ASSERT_TRUE(r->Ok);
        EXPECT_EQ(Sha256Hex(RGBA8(r->Bitmap, nullptr)), want);
    }
}

// The file with the inline LONG value of a tag of its first (little-endian) directory
// replaced.
Bytes WithEntry(Bytes File, uint16_t Tag, uint32_t Value) {
    auto u16 = [&](size_t at) { return uint32_t(File[at]) | uint32_t(File[at + 1]) << 8; };
    const size_t dir = u16(4) | size_t(u16(6)) << 16;
    for (size_t i = 0; i < u16(dir); ++i) {
        const size_t e = dir + 2 + 12 * i;
        if (u16(e) == Tag) {
            for (int k = 0; k < 4; ++k)
                File[e + 8 + size_t(k)] = uint8_t(Value >> (8 * k));
            return File;
        }
    }
    ADD_FAILURE() << "no tag " << Tag;
    return File;
}

// Broken old-style JPEG pages fail with the abort flag (or load what there is), never read
// outside the stream and never allocate the declared size before checking it.
TEST_F(TiffReadTest, BrokenOldStyleJPEGFailsCleanly) {
    const int32_t W = 32, H = 32;
    auto img = std::make_unique<TRSBitmap>();
    ASSERT_TRUE(img->Allocate(W, H, rs24RGB));
    img->Fill(TRGBA{10, 200, 30, 255});
    const Bytes j = EncodeBand(*img, 0, H);
    const JPEGParts p = SplitJPEG(j);
    const Bytes strip = Cat({p.ScanHeader, p.Data, kEOI});
    struct Case {
        const char* Name;
        Bytes File;
        bool MayLoad;
    };
    auto set = [](uint16_t Tag, std::vector<uint32_t> V) {
        return [Tag, V](TiffBuilder::Page& pg) { TiffBuilder::Set(pg, Tag, 4, V); };
    };
    const Bytes good = OldJPEGFile(W, H, H, p.Head, {strip});
    const Case cases[] = {
        {"interchange stream beyond the end", OldJPEGFile(W, H, H, p.Head, {strip}, set(513, {0x7FFFFFF0})),
         false},
        {"interchange length beyond the end", OldJPEGFile(W, H, H, p.Head, {strip}, set(514, {0x7FFFFFF0})),
         true},
        {"strip beyond the end", WithEntry(good, 273, 0x7FFFFFF0), false},
        {"strip count beyond the end", WithEntry(good, 279, 0x7FFFFFF0), true},
        {"strip count 0: to the end of the stream", WithEntry(good, 279, 0), true},
        {"strip cut short (missing rows grey, as a cut JPEG)",
         OldJPEGFile(W, H, H, p.Head, {Bytes(strip.begin(), strip.begin() + 20)}), true},
        {"interchange stream that is no JPEG", OldJPEGFile(W, H, H, Bytes(64, 0x55), {strip}), false},
        {"no interchange stream, strip without tables", OldJPEGFile(W, H, H, {}, {strip}), false},
        {"huge declared size",
         OldJPEGFile(W, H, H, p.Head, {strip},
                     [](TiffBuilder::Page& pg) {
                         TiffBuilder::Set(pg, 256, 4, {60000});
                         TiffBuilder::Set(pg, 257, 4, {60000});
                     }),
         false},
        {"many strips of one row", OldJPEGFile(W, H, 1, p.Head, std::vector<Bytes>(32, strip)), true},
        {"zero rows per strip", OldJPEGFile(W, H, H, p.Head, {strip}, set(278, {0})), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto r = ReadTiffBytes(c.File);
        if (!c.MayLoad) {
            EXPECT_FALSE(r->Ok);
        }
        EXPECT_LE(int64_t(r->Bitmap.Width()) * r->Bitmap.Height(), int64_t{W} * H);
    }
}

} // namespace tiff_test
} // namespace rs
