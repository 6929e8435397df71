// TIFF writing: every compression with every photometric interpretation read back by the
// libtiff tools (tiffinfo -D finds no error, tiff2rgba gives our pixels) and by our reader;
// the normalisation of the parameters; straight alpha; metadata as exiftool lists it;
// inserting pages; failing writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "classes.h"
#include "hash.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsexif.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rsmarkers.h"
#include "rsmask.h"
#include "rsstreams.h"
#include "rstiff.h"
#include "rstiffwrite.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "stored_raster_test_util.h"
#include "tiff_test_util.h"

namespace rs {
namespace tiffwrite_test {

using namespace rs::test;
using namespace rs::test::stored;
using namespace rs::test::tiff;
using enum TRSPixelFormat;
using TIOC = TIOTIFFCompression;
using TIOPh = TIOTIFFPhotometInterpret;

class TiffWriteTest : public CodecTest {};

// Test images: gradients and patterns that make every compression work.
std::unique_ptr<TRSBitmap> MakeImage(TRSPixelFormat F, int32_t W = 37, int32_t H = 29) {
    auto b = std::make_unique<TRSBitmap>();
    EXPECT_TRUE(b->Allocate(W, H, F));
    for (int32_t y = 0; y < H; ++y) {
        auto* r = static_cast<uint8_t*>(b->GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            switch (F) {
            case rs1g:
                // A byte is cleared when its first pixel is reached, because the bits are then
                // only ORed in. The unused bits after the last pixel of a row thus end up zero.
                if (x % 8 == 0)
                    r[x / 8] = 0;
                // The leftmost pixel is the highest bit. On row 0 the pattern sets pixels 0 to 2
                // and leaves 3 to 7 clear, so the first byte is 0xE0.
                if (((x / 3 + y / 2) % 3 == 0) || (x > W / 2 && y > H / 2))
                    r[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                break;
            case rs8g:
                r[x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
                break;
            case rs16g:
                // Large coordinates wrap: at the default size the last pixel would be 36 * 1500 +
                // 28 * 700 = 73600, which is stored as 8064.
                reinterpret_cast<uint16_t*>(r)[x] = static_cast<uint16_t>(x * 1500 + y * 700);
                break;
            case rs24RGB: // blocks of repeated colour and a ramp
                r[3 * x] = static_cast<uint8_t>(x * 6);
                r[3 * x + 1] = static_cast<uint8_t>(y * 8);
                // The first ten columns are a constant 200, which gives the coders a run, while
                // the rest is a ramp that differs from pixel to pixel.
                r[3 * x + 2] = static_cast<uint8_t>(x < 10 ? 200 : (x + y) * 3);
                break;
            case rs48RGB:
                for (int k = 0; k < 3; ++k)
                    reinterpret_cast<uint16_t*>(r)[3 * x + k] =
                        static_cast<uint16_t>(x * 1700 + y * 900 + k * 5000);
                break;
            case rsCMYK:
                r[4 * x] = static_cast<uint8_t>(255 - x * 5);
                r[4 * x + 1] = static_cast<uint8_t>(255 - y * 7);
                r[4 * x + 2] = static_cast<uint8_t>(200 + (x % 50));
                // CMYK samples are held as 255 minus the ink, so 255 means no black and 180 means
                // a black of 75.
                r[4 * x + 3] = static_cast<uint8_t>(x < 20 ? 255 : 180);
                break;
            case rs32f:
                // The sum stays below 1.25, so some samples lie above 1.0 and would be damaged by
                // clamping to the usual range.
                reinterpret_cast<float*>(r)[x] =
                    static_cast<float>(x) / W + static_cast<float>(y) / (4.0f * H);
                break;
            default:
                break;
            }
        }
    }
    return b;
}

// A colour image of a few colours (a palette keeps them exactly).
std::unique_ptr<TRSBitmap> MakeFewColours(int32_t Colours) {
    auto b = std::make_unique<TRSBitmap>();
    EXPECT_TRUE(b->Allocate(41, 17, rs24RGB));
    for (int32_t y = 0; y < 17; ++y) {
        auto* r = static_cast<TRGB*>(b->GetScanLine(y));
        for (int32_t x = 0; x < 41; ++x) {
            // The index changes every 5 columns and 3 rows. x / 5 goes up to 8 and y / 3 up to 5,
            // so the sums reach 13 and a count of up to 12 colours is used in full.
            const int32_t i = (x / 5 + y / 3) % Colours;
            // The middle component, 255 - i * 20, differs for i from 0 to 11, so the colours stay
            // distinct even though the other two wrap past 255.
            r[x] = TRGB{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 20),
                        static_cast<uint8_t>(i * 90)};
        }
    }
    return b;
}

// 8-bit RGBA of a bitmap as the libtiff RGBA interface shows it (CMYK through its
// (255 - k) (255 - c) / 255 form, 16-bit colour samples scaled to 8 bits by rounding,
// 16-bit grey by its high byte).
std::vector<uint8_t> ExpectedRGBA(TRSBitmap& B) {
    if (B.PixelFormat() == rsCMYK) {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < B.Height(); ++y) {
            const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
            for (int32_t x = 0; x < B.Width(); ++x) {
                const int k = r[4 * x + 3]; // stored as 255 - ink
                // With both values already held as 255 minus ink the formula is one product: black
                // 180 with colour 255 gives 180, and with colour 128 it gives 90, rounded down.
                for (int c = 0; c < 3; ++c)
                    out.push_back(static_cast<uint8_t>(k * r[4 * x + c] / 255));
                out.push_back(255);
            }
        }
        return out;
    }
    if (B.PixelFormat() == rs48RGB) {
        std::vector<uint8_t> out;
        const int n = 3;
        for (int32_t y = 0; y < B.Height(); ++y) {
            const auto* r = static_cast<const uint16_t*>(B.GetScanLine(y));
            for (int32_t x = 0; x < B.Width(); ++x) {
                // Adding half the divisor rounds to the nearest: a sample of 128 gives 0, 129
                // gives 1 and 65535 gives 255.
                for (int c = 0; c < 3; ++c)
                    out.push_back(static_cast<uint8_t>((r[n * x + c] * 255 + 32767) / 65535));
                out.push_back(255);
            }
        }
        return out;
    }
    // The remaining formats need no libtiff-specific arithmetic here.
    return ToRGBA8(B);
}

// P is taken by reference because the writer puts the values it settled on back into it, and
// several tests read them afterwards. With Ok left null the helper itself expects one page and no
// abort.
std::string WriteToFile(TempDir& Dir, const std::string& Name, TRSBitmap* B, TIOParams& P,
                        bool* Ok = nullptr) {
    TMemoryStream m;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    const int32_t pages = WriteTIFFStream(m, false, B, pr, P);
    if (Ok)
        *Ok = !aborting && pages == 1;
    else
        EXPECT_TRUE(!aborting && pages == 1) << Name;
    // The bitmap is written to memory first and saved as a file afterwards, so the tools see a
    // finished file. A name used again in a loop replaces the previous file.
    const std::string path = Dir.File(Name);
    m.SaveToFile(path);
    return path;
}

// tiffinfo -D output, with the exit status and any message on stderr.
struct ToolView {
    // Differs from the 0 of a successful run until the tool's status is stored.
    int rc = -1;
    std::string out, err;
};
ToolView TiffInfo(TempDir& Dir, const std::string& Path) {
    ToolView v;
    // Both files are reused by each call, so their text is copied into the result at once.
    const std::string o = Dir.File("info.out"), e = Dir.File("info.err");
    v.rc = RunTool({FindTool("tiffinfo"), "-D", Path}, o, e);
    v.out = ReadFileBytes(o);
    v.err = ReadFileBytes(e);
    return v;
}

std::vector<uint8_t> Tiff2RGBA(TempDir& Dir, const std::string& Path) {
    const std::string out = Dir.File("rgba.tif");
    // A failed conversion returns an empty vector, which then fails the caller's comparison with
    // the expected pixels.
    if (RunTool({FindTool("tiff2rgba"), "-c", "none", Path, out}) != 0)
        return {};
    return PillowRGBA(out);
}

struct WriteCase {
    const char* Name;
    TRSPixelFormat Format;
    int32_t Bits, Samples;
    TIOPh Photometric;
    TIOC Compression;
    // Tags 259 and 262 as they must stand in the file. They can differ from what was asked, as
    // with the CCITT rows, which ask for black-is-zero and get 0.
    int32_t WantCompressionTag, WantPhotometricTag;
};

// Reads tags of page 0 of our own output with the directory reader.
int64_t TagOf(const std::string& Path, uint16_t Tag, int64_t Index = 0) {
    // Opens the file afresh for a single value. The result is -1 when the chain cannot be read or
    // the tag or index is absent, so tests also use -1 to show that a tag was not written.
    TFileStream f(Path, fmOpenRead);
    TRSTIFFIFDReader r;
    int32_t count = 0;
    if (!LoadTIFFIFDChain(f, count, 0, r, false))
        return -1;
    return r.ReadInteger(Tag, Index, -1);
}

TEST_F(TiffWriteTest, EveryCompressionAndPhotometricReadsBackInLibtiff) {
    RS_REQUIRE_TOOLS("tiffinfo", "tiff2rgba");
    RS_REQUIRE_PYTHON("PIL.Image");
    // Both Deflate names lead to the same code 8, and the bilevel CCITT coders lead to photometric
    // 0 whichever sense is asked for.
    const std::vector<WriteCase> cases = {
        {"rgb-none", rs24RGB, 8, 3, TIOPh::ioTIFF_RGB, TIOC::ioTIFF_UNCOMPRESSED, 1, 2},
        {"rgb-lzw", rs24RGB, 8, 3, TIOPh::ioTIFF_RGB, TIOC::ioTIFF_LZW, 5, 2},
        {"rgb-packbits", rs24RGB, 8, 3, TIOPh::ioTIFF_RGB, TIOC::ioTIFF_PACKBITS, 32773, 2},
        {"rgb-zip", rs24RGB, 8, 3, TIOPh::ioTIFF_RGB, TIOC::ioTIFF_ZIP, 8, 2},
        {"rgb-deflate", rs24RGB, 8, 3, TIOPh::ioTIFF_RGB, TIOC::ioTIFF_DEFLATE, 8, 2},
        {"rgb48-none", rs48RGB, 16, 3, TIOPh::ioTIFF_RGB, TIOC::ioTIFF_UNCOMPRESSED, 1, 2},
        {"rgb48-lzw", rs48RGB, 16, 3, TIOPh::ioTIFF_RGB, TIOC::ioTIFF_LZW, 5, 2},
        {"rgb48-zip", rs48RGB, 16, 3, TIOPh::ioTIFF_RGB, TIOC::ioTIFF_ZIP, 8, 2},
        {"grey-none", rs8g, 8, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_UNCOMPRESSED, 1, 1},
        {"grey-lzw", rs8g, 8, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_LZW, 5, 1},
        {"grey-packbits", rs8g, 8, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_PACKBITS, 32773, 1},
        {"grey-zip", rs8g, 8, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_ZIP, 8, 1},
        {"grey16-lzw", rs16g, 16, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_LZW, 5, 1},
        {"cmyk-none", rsCMYK, 8, 4, TIOPh::ioTIFF_CMYK, TIOC::ioTIFF_UNCOMPRESSED, 1, 5},
        {"cmyk-lzw", rsCMYK, 8, 4, TIOPh::ioTIFF_CMYK, TIOC::ioTIFF_LZW, 5, 5},
        {"cmyk-packbits", rsCMYK, 8, 4, TIOPh::ioTIFF_CMYK, TIOC::ioTIFF_PACKBITS, 32773, 5},
        {"cmyk-zip", rsCMYK, 8, 4, TIOPh::ioTIFF_CMYK, TIOC::ioTIFF_ZIP, 8, 5},
        {"bw-none", rs1g, 1, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_UNCOMPRESSED, 1, 1},
        {"bw-lzw", rs1g, 1, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_LZW, 5, 1},
        {"bw-packbits", rs1g, 1, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_PACKBITS, 32773, 1},
        {"bw-zip", rs1g, 1, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_ZIP, 8, 1},
        {"bw-mh", rs1g, 1, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_CCITT1D, 2, 0},
        {"bw-g3", rs1g, 1, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_G3FAX1D, 3, 0},
        {"bw-g3-2d", rs1g, 1, 1, TIOPh::ioTIFF_BLACKISZERO, TIOC::ioTIFF_G3FAX2D, 3, 0},
        {"bw-g4", rs1g, 1, 1, TIOPh::ioTIFF_WHITEISZERO, TIOC::ioTIFF_G4FAX, 4, 0},
    };
    TempDir dir;
    for (size_t ci = 0; ci < cases.size(); ++ci) {
        const WriteCase& c = cases[ci];
        // One strip of all rows, and (every other case) several with a short last one.
        for (int32_t strips : {ci % 2 ? 5 : 0}) {
            // A strip count of 5 for 29 rows means 29 / 5 = 5 rows per strip, so six strips come
            // out and the last has 4 rows.
            SCOPED_TRACE(std::string(c.Name) + (strips ? " 5 strips" : ""));
            auto bmp = MakeImage(c.Format);
            TIOParams p;
            p.SetBitsPerSample(c.Bits);
            p.SetSamplesPerPixel(c.Samples);
            p.SetTIFF_PhotometInterpret(c.Photometric);
            p.SetTIFF_Compression(c.Compression);
            p.SetTIFF_StripCount(strips);
            const std::string path = WriteToFile(dir, std::string(c.Name) + ".tif", bmp.get(), p);
            const ToolView info = TiffInfo(dir, path);
            EXPECT_EQ(info.rc, 0);
            EXPECT_EQ(info.err, "") << info.err;
            EXPECT_EQ(TagOf(path, 259), c.WantCompressionTag);
            EXPECT_EQ(TagOf(path, 262), c.WantPhotometricTag);
            // The expected pixels come from the bitmap alone, not from our reader, so an error
            // shared by our writer and reader cannot hide here.
            EXPECT_EQ(Tiff2RGBA(dir, path), ExpectedRGBA(*bmp));
            // Our own reader gives the samples back.
            auto back = ReadTiffBytes(FileBytes(path), true);
            ASSERT_TRUE(back->Ok);
            // The rows are compared as raw bytes below, which makes sense just for equal formats.
            ASSERT_EQ(back->Bitmap.PixelFormat(), bmp->PixelFormat());
            if (c.Format == rs1g) {
                // Bilevel rows are compared as pixels because 37 pixels fill 5 bytes with 3 bits
                // to spare, and those bits carry no picture.
                EXPECT_EQ(ToRGBA8(back->Bitmap), ToRGBA8(*bmp));
                continue;
            }
            // The length covers the samples and no row padding: for 48-bit colour it is 37 * 2 * 3
            // = 222 bytes.
            for (int32_t y = 0; y < bmp->Height(); ++y)
                ASSERT_EQ(std::memcmp(back->Bitmap.GetScanLine(y), bmp->GetScanLine(y),
                                      static_cast<size_t>(c.Format == rs1g
                                                              ? (bmp->Width() + 7) / 8
                                                              : bmp->Width() * (c.Bits / 8) * c.Samples)),
                          0)
                    << "row " << y;
        }
    }
}

TEST_F(TiffWriteTest, PalettesAndLowBitGreyFromColourImages) {
    RS_REQUIRE_TOOLS("tiffinfo", "tiff2rgba");
    RS_REQUIRE_PYTHON("PIL.Image");
    struct Case {
        int32_t Colours, Bits;
        TIOC Compression;
        int32_t WantBits, WantCompression, WantPhotometric;
    };
    // Each picture has no more colours than its palette can hold, 12 for 4 bits, 3 for 2 and 2 for
    // 1, so the comparison of pixels can be exact.
    const std::vector<Case> cases = {
        {12, 8, TIOC::ioTIFF_UNCOMPRESSED, 8, 1, 3}, {12, 8, TIOC::ioTIFF_LZW, 8, 5, 3},
        {12, 8, TIOC::ioTIFF_PACKBITS, 8, 32773, 3}, {12, 8, TIOC::ioTIFF_ZIP, 8, 8, 3},
        {12, 8, TIOC::ioTIFF_DEFLATE, 8, 8, 3}, // palettes take LZW, PackBits and Deflate (either name)
        {12, 4, TIOC::ioTIFF_LZW, 4, 5, 3},          {3, 2, TIOC::ioTIFF_UNCOMPRESSED, 2, 1, 3},
        {2, 1, TIOC::ioTIFF_UNCOMPRESSED, 1, 1, 3},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Colours) + " colours, " + std::to_string(c.Bits) + " bits");
        auto bmp = MakeFewColours(c.Colours);
        TIOParams p;
        p.SetBitsPerSample(c.Bits);
        p.SetSamplesPerPixel(1);
        // One sample of a colour picture leads to a palette even when RGB is asked for. At 1 bit
        // the palette is asked for by name.
        p.SetTIFF_PhotometInterpret(c.Bits == 1 ? TIOPh::ioTIFF_RGBPALETTE : TIOPh::ioTIFF_RGB);
        p.SetTIFF_Compression(c.Compression);
        const std::string path = WriteToFile(dir, "pal.tif", bmp.get(), p);
        EXPECT_EQ(TagOf(path, 258), c.WantBits);
        EXPECT_EQ(TagOf(path, 259), c.WantCompression);
        EXPECT_EQ(TagOf(path, 262), c.WantPhotometric);
        // The writer reports the palette back in the caller's parameters, which had asked for RGB
        // in the cases above 1 bit.
        EXPECT_EQ(p.TIFF_PhotometInterpret(), TIOPh::ioTIFF_RGBPALETTE);
        const ToolView info = TiffInfo(dir, path);
        EXPECT_EQ(info.err, "") << info.err;
        EXPECT_EQ(Tiff2RGBA(dir, path), ExpectedRGBA(*bmp));
    }
    // A grey image asked for as one 8-bit sample is written black-is-zero.
    auto grey = MakeImage(rs8g);
    auto grey24 = std::make_unique<TRSBitmap>();
    ASSERT_TRUE(grey24->Allocate(grey->Width(), grey->Height(), rs24RGB));
    for (int32_t y = 0; y < grey->Height(); ++y)
        for (int32_t x = 0; x < grey->Width(); ++x) {
            // Dropping the low four bits leaves at most 16 grey levels, few enough for a palette,
            // so the choice of plain grey below is not forced by the number of colours.
            const uint8_t v = static_cast<const uint8_t*>(grey->GetScanLine(y))[x] & 0xF0;
            static_cast<TRGB*>(grey24->GetScanLine(y))[x] = TRGB{v, v, v};
        }
    TIOParams p;
    p.SetBitsPerSample(8);
    p.SetSamplesPerPixel(1);
    const std::string path = WriteToFile(dir, "grey24.tif", grey24.get(), p);
    // No photometric interpretation was set. The writer must see that the three components of each
    // pixel are equal and choose 1 instead of the palette's 3.
    EXPECT_EQ(TagOf(path, 262), 1);
    EXPECT_EQ(Tiff2RGBA(dir, path), ExpectedRGBA(*grey24));
}

TEST_F(TiffWriteTest, StraightAlphaIsOneMoreUnassociatedSample) {
    RS_REQUIRE_TOOLS("convert");
    TempDir dir;
    for (TRSPixelFormat f : {rs24RGB, rs48RGB, rsCMYK}) {
        for (TIOC comp :
             {TIOC::ioTIFF_UNCOMPRESSED, TIOC::ioTIFF_LZW, TIOC::ioTIFF_PACKBITS, TIOC::ioTIFF_ZIP}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(f)) + "/" + std::to_string(static_cast<int>(comp)));
            auto bmp = MakeImage(f);
            // Asking for the alpha channel creates it, and the loop then replaces its values.
            TRSBitmap* a = bmp->AlphaChannel();
            for (int32_t y = 0; y < a->Height(); ++y)
                for (int32_t x = 0; x < a->Width(); ++x)
                    static_cast<uint8_t*>(a->GetScanLine(y))[x] = static_cast<uint8_t>(x * 7);
            // The parameters count the colour samples alone. The sample for alpha is added by the
            // writer, which raises the count to 4 or 5.
            TIOParams p;
            p.SetBitsPerSample(f == rs48RGB ? 16 : 8);
            p.SetSamplesPerPixel(f == rsCMYK ? 4 : 3);
            p.SetTIFF_PhotometInterpret(f == rsCMYK ? TIOPh::ioTIFF_CMYK : TIOPh::ioTIFF_RGB);
            p.SetTIFF_Compression(comp);
            const std::string path = WriteToFile(dir, "alpha.tif", bmp.get(), p);
            // The extra sample also has its own entry in BitsPerSample, so index samples - 1 below
            // reads the one that belongs to alpha.
            const int32_t samples = f == rsCMYK ? 5 : 4;
            EXPECT_EQ(TagOf(path, 277), samples);
            EXPECT_EQ(TagOf(path, 338), 2); // unassociated: the colours are not premultiplied
            EXPECT_EQ(TagOf(path, 258, samples - 1), f == rs48RGB ? 16 : 8); // one value per sample
            EXPECT_EQ(TagOf(path, 317), -1);                                 // no predictor with alpha
            EXPECT_EQ(p.SamplesPerPixel(), samples);
            // The other two formats are left to our own reader, since ImageMagick's result would
            // need its own conversion to be comparable.
            if (f == rs24RGB) {
                // The colours come from the bitmap and the alpha bytes are filled in from the
                // formula. i % Width() is the column: pixel 40 is column 3 of the second row, so
                // its alpha is 21.
                std::vector<uint8_t> want = ToRGBA8(*bmp);
                for (size_t i = 0; i < want.size() / 4; ++i)
                    want[4 * i + 3] = static_cast<uint8_t>((i % bmp->Width()) * 7);
                EXPECT_EQ(ImageMagickRGBA(path), want);
            }
            auto back = ReadTiffBytes(FileBytes(path));
            ASSERT_TRUE(back->Ok);
            ASSERT_TRUE(back->Alpha);
            // Column 5 gives 5 * 7 = 35 on any row. This also holds for the 16-bit pages, where
            // the 8-bit value has to survive widening and narrowing.
            EXPECT_EQ(static_cast<const uint8_t*>(back->Alpha->GetScanLine(3))[5], 35);
            // The caller's bitmap keeps its alpha channel.
            EXPECT_TRUE(bmp->HasAlphaChannel());
        }
    }
    // A fully opaque alpha channel writes no alpha sample and stays on the bitmap.
    auto bmp = MakeImage(rs24RGB);
    // Nothing is written into the new channel, so it keeps the opaque value it starts with.
    bmp->AlphaChannel();
    TIOParams p;
    const std::string path = WriteToFile(dir, "opaque.tif", bmp.get(), p);
    EXPECT_EQ(TagOf(path, 277), 3);
    EXPECT_EQ(TagOf(path, 338), -1);
    EXPECT_TRUE(bmp->HasAlphaChannel());
}

TEST_F(TiffWriteTest, JPEGPagesDecodeInLibtiffAsTheirOwnStream) {
    RS_REQUIRE_TOOLS("tiffinfo", "tiff2rgba");
    RS_REQUIRE_PYTHON("PIL.Image");
    struct Case {
        TRSPixelFormat Format;
        TIOJPEGColorspace Space;
        int32_t Samples, WantPhotometric, WantSamples;
    };
    // Photometric 6 stands for YCbCr, 2 for RGB and 1 for grey. The stream's colour space has to
    // agree with this tag or libtiff would convert the wrong way.
    const std::vector<Case> cases = {
        {rs24RGB, TIOJPEGColorspace::ioJPEG_YCbCr, 3, 6, 3},
        {rs24RGB, TIOJPEGColorspace::ioJPEG_RGB, 3, 2, 3},
        {rs24RGB, TIOJPEGColorspace::ioJPEG_YCbCr, 4, 6, 3}, // 4 samples asked: 3 written
        {rs24RGB, TIOJPEGColorspace::ioJPEG_GRAYLEV, 3, 1, 1}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Space));
        // Both sides are multiples of 16, so the JPEG blocks fill the page even with halved chroma
        // and no padding at the edges comes into play.
        auto bmp = MakeImage(c.Format, 48, 32);
        TIOParams p;
        p.SetTIFF_Compression(TIOC::ioTIFF_JPEG);
        p.SetTIFF_JPEGColorSpace(c.Space);
        p.SetSamplesPerPixel(c.Samples);
        p.SetTIFF_JPEGQuality(90);
        const std::string path = WriteToFile(dir, "jpeg.tif", bmp.get(), p);
        EXPECT_EQ(TagOf(path, 259), 7);
        EXPECT_EQ(TagOf(path, 262), c.WantPhotometric);
        EXPECT_EQ(TagOf(path, 277), c.WantSamples);
        const ToolView info = TiffInfo(dir, path);
        EXPECT_EQ(info.rc, 0);
        EXPECT_EQ(info.err, "") << info.err;
        const std::vector<uint8_t> libtiff = Tiff2RGBA(dir, path);
        ASSERT_EQ(libtiff.size(), size_t{48} * 32 * 4);
        // The strip is a complete JPEG stream: libtiff's pixels are that stream's pixels.
        const std::vector<uint8_t> file = FileBytes(path);
        // Index 0 of the strip offsets and byte counts is enough because the page is one strip.
        const size_t at = static_cast<size_t>(TagOf(path, 273)), len = static_cast<size_t>(TagOf(path, 279));
        ASSERT_LE(at + len, file.size());
        const std::string jpg = dir.File("strip.jpg");
        // The strip's bytes are saved unchanged as a JPEG file. That Pillow opens it shows that
        // the tables are in the stream and not in a separate tag.
        WriteFileBytes(jpg, std::string(file.begin() + at, file.begin() + at + len));
        const std::vector<uint8_t> direct = PillowRGBA(jpg);
        ASSERT_EQ(direct.size(), libtiff.size());
        int worst = 0;
        for (size_t i = 0; i < direct.size(); ++i)
            worst = std::max(worst, std::abs(int(libtiff[i]) - int(direct[i])));
        // Two decoders may round the colour conversion differently, so a difference of one step is
        // allowed.
        EXPECT_LE(worst, 1);
        auto back = ReadTiffBytes(FileBytes(path));
        ASSERT_TRUE(back->Ok);
        EXPECT_EQ(back->Bitmap.Width(), 48);
    }
}

TEST_F(TiffWriteTest, BilevelSenseFollowsTheCompression) {
    TempDir dir;
    auto bmp = MakeImage(rs1g);
    // For this picture the byte is 0xE0; written inverted it would be 0x1F, so one byte is enough
    // to tell the two senses apart.
    const uint8_t first = static_cast<const uint8_t*>(bmp->GetScanLine(0))[0];
    // Asked white-is-zero uncompressed: written black-is-zero with the bits as held.
    TIOParams p;
    p.SetBitsPerSample(1);
    p.SetSamplesPerPixel(1);
    p.SetTIFF_PhotometInterpret(TIOPh::ioTIFF_WHITEISZERO);
    const std::string plain = WriteToFile(dir, "plain.tif", bmp.get(), p);
    EXPECT_EQ(TagOf(plain, 262), 1);
    const std::vector<uint8_t> bytes = FileBytes(plain);
    // Tag 273 gives the offset of the strip, so this is the first byte of picture data in the
    // file.
    EXPECT_EQ(bytes[static_cast<size_t>(TagOf(plain, 273))], first);
    // Group 4: white-is-zero, the coded rows inverted (checked through the decoders above).
    p.SetTIFF_Compression(TIOC::ioTIFF_G4FAX);
    const std::string g4 = WriteToFile(dir, "g4.tif", bmp.get(), p);
    EXPECT_EQ(TagOf(g4, 262), 0);
    // Tag 293 holds the Group 4 options; 0 says that the uncompressed mode is not used.
    EXPECT_EQ(TagOf(g4, 293), 0);
    // A CCITT compression for a colour page falls back to none.
    auto rgb = MakeImage(rs24RGB);
    TIOParams q;
    q.SetTIFF_Compression(TIOC::ioTIFF_G4FAX);
    const std::string fallback = WriteToFile(dir, "rgbg4.tif", rgb.get(), q);
    EXPECT_EQ(TagOf(fallback, 259), 1);
    // The fallback is visible to the caller too, not just in the file.
    EXPECT_EQ(q.TIFF_Compression(), TIOC::ioTIFF_UNCOMPRESSED);
}

TEST_F(TiffWriteTest, StripsAndPredictor) {
    TempDir dir;
    // Seven rows do not divide evenly by 2, so the cases include a short last strip.
    auto bmp = MakeImage(rs24RGB, 40, 7);
    struct Case {
        int32_t StripCount, WantRowsPerStrip, WantStrips;
    };
    // A count above the height clamps to one row per strip (never RowsPerStrip 0).
    for (const Case& c : std::vector<Case>{{0, 7, 1}, {2, 3, 3}, {7, 1, 7}, {100, 1, 7}, {-3, 7, 1}}) {
        TIOParams p;
        p.SetTIFF_Compression(TIOC::ioTIFF_LZW);
        p.SetTIFF_StripCount(c.StripCount);
        const std::string path = WriteToFile(dir, "strips.tif", bmp.get(), p);
        // The height is divided by the count and rounded down, with one row as the least: 7 / 2 =
        // 3 and 7 / 100 becomes 1. Zero and negative counts mean the default size, which here
        // holds the whole page.
        EXPECT_EQ(TagOf(path, 278), c.WantRowsPerStrip) << c.StripCount;
        TFileStream f(path, fmOpenRead);
        TRSTIFFIFDReader r;
        int32_t n = 0;
        ASSERT_TRUE(LoadTIFFIFDChain(f, n, 0, r, false));
        // The number of strips is the number of offsets stored. For a count of 2 it is 3, with
        // strips of 3, 3 and 1 rows, so the parameter is a request and not the exact result.
        EXPECT_EQ(r.GetDataNum(r.FindTAG(273)), c.WantStrips);
        EXPECT_EQ(r.ReadInteger(317, 0, -1), 2); // LZW on 8-bit RGB takes the predictor
        auto back = ReadTiffBytes(FileBytes(path));
        EXPECT_EQ(ToRGBA8(back->Bitmap), ToRGBA8(*bmp));
    }
}

// Strips are coded on several threads and written in file order: the file is the same
// for any thread count, for every coder and layout (one-row strips, pages of many strips,
// straight alpha), and reads back as the source.
TEST_F(TiffWriteTest, ParallelStripsGiveTheSameBytes) {
    std::optional<test::TBands> bands; // the processing threads, as the settings give them
    struct Case {
        const char* Name;
        TRSPixelFormat Format;
        int32_t W, H;
        TIOC Compression;
        int32_t StripCount; // 0: the default strips of about 512 KiB
        bool Alpha;
    };
    // A count of 37 for 400 rows gives 10 rows per strip and 40 strips; 11 gives 36 rows and 12
    // strips, the last with 4. The pages of 1100 by 900 hold nearly 3 MB and so split into several
    // default strips.
    const std::vector<Case> cases = {
        {"rgb lzw", rs24RGB, 300, 400, TIOC::ioTIFF_LZW, 37, false},
        {"rgb zip", rs24RGB, 300, 400, TIOC::ioTIFF_ZIP, 37, false},
        {"rgb packbits", rs24RGB, 300, 400, TIOC::ioTIFF_PACKBITS, 37, false},
        {"rgb none, one-row strips", rs24RGB, 300, 400, TIOC::ioTIFF_UNCOMPRESSED, 400, false},
        {"rgb lzw, one-row strips", rs24RGB, 300, 400, TIOC::ioTIFF_LZW, 400, false},
        {"rgb zip, default strips", rs24RGB, 1100, 900, TIOC::ioTIFF_ZIP, 0, false},
        {"rgb none, default strips", rs24RGB, 1100, 900, TIOC::ioTIFF_UNCOMPRESSED, 0, false},
        {"rgba lzw", rs24RGB, 300, 400, TIOC::ioTIFF_LZW, 37, true},
        {"rgba zip", rs24RGB, 300, 400, TIOC::ioTIFF_ZIP, 11, true},
        {"grey zip", rs8g, 300, 400, TIOC::ioTIFF_ZIP, 37, false},
        {"bilevel g4", rs1g, 300, 400, TIOC::ioTIFF_G4FAX, 37, false},
        {"bilevel g3 2d", rs1g, 300, 400, TIOC::ioTIFF_G3FAX2D, 400, false},
        {"rgb48 lzw", rs48RGB, 300, 400, TIOC::ioTIFF_LZW, 37, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto bmp = MakeImage(c.Format, c.W, c.H);
        if (c.Alpha) {
            TRSBitmap* a = bmp->AlphaChannel();
            for (int32_t y = 0; y < a->Height(); ++y)
                for (int32_t x = 0; x < a->Width(); ++x)
                    static_cast<uint8_t*>(a->GetScanLine(y))[x] = static_cast<uint8_t>(x * 7 + y);
        }
        std::vector<uint8_t> first;
        for (int32_t threads : {1, 4, 8}) {
            // emplace destroys the previous object before it builds the next, so two thread
            // settings never overlap.
            bands.emplace(threads);
            TIOParams p;
            p.SetTIFF_Compression(c.Compression);
            p.SetTIFF_StripCount(c.StripCount);
            // The CCITT coders need a page of one 1-bit sample; with the default colour parameters
            // the compression would fall back.
            if (c.Format == rs1g) {
                p.SetBitsPerSample(1);
                p.SetSamplesPerPixel(1);
            }
            const std::vector<uint8_t> out = WriteTiffBytes(*bmp, p);
            // The single-threaded file is the reference, so 1 must stay first in the list.
            if (threads == 1)
                first = out;
            else
                EXPECT_TRUE(out == first) << threads << " threads";
        }
        // The thread setting is dropped before reading, so the check of the pixels does not depend
        // on the last count tried.
        bands.reset();
        auto back = ReadTiffBytes(first, true);
        ASSERT_TRUE(back->Ok);
        EXPECT_EQ(ToRGBA8(back->Bitmap), ToRGBA8(*bmp));
        if (c.Alpha) {
            ASSERT_TRUE(back->Alpha);
            // The last pixel of the last row, part of the last strip. For 300 by 400 the value is
            // 299 * 7 + 399 = 2492, stored as 188.
            EXPECT_EQ(static_cast<const uint8_t*>(back->Alpha->GetScanLine(c.H - 1))[c.W - 1],
                      static_cast<uint8_t>((c.W - 1) * 7 + c.H - 1));
        }
    }
    bands.reset();
}

// Stored (uncompressed) pages, pinned by the SHA-256 of the whole file: their rows are made
// and written in blocks that are not the strips, so the offsets, byte counts and rows across
// strip ends are held here to the bytes, on one and eight threads, from rows in memory and
// from rows the bitmap keeps in a file; libtiff (tiffinfo -D) finds no fault, and Pillow and
// our reader give the source's pixels back.
TEST_F(TiffWriteTest, StoredPagesKeepTheirBytes) {
    RS_REQUIRE_TOOLS("tiffinfo");
    RS_REQUIRE_PYTHON("PIL.Image");
    std::optional<test::TBands> bands; // the processing threads, as the settings give them
    struct Case {
        const char* Name;
        TRSPixelFormat Format;
        int32_t W, H;
        int32_t StripCount; // 0: the default strips of about 512 KiB
        bool Alpha;
        int32_t Bits, Samples;
        TIOPh Photometric;
        // Covers the whole file, tags and their order included. An intended change of the layout
        // therefore needs new values here, while an unintended one is caught.
        const char* Sha256;
    };
    // The odd sizes leave short last strips: 203 rows at a count of 6 are six strips of 33 and one
    // of 5, and 201 rows at 4 are four strips of 50 and one of 1.
    const std::vector<Case> cases = {
        {"rgb, default strips", rs24RGB, 1100, 900, 0, false, 8, 3, TIOPh::ioTIFF_RGB,
         "bba1dac7b3af8d41072c606e3e0e51311c0d85c6a089c2ba3bfecab97948618e"},
        {"rgb, short last strip", rs24RGB, 301, 203, 6, false, 8, 3, TIOPh::ioTIFF_RGB,
         "c60feb072ce5a3643a8ef49655404816564118852b0f072168562cdb53e86d73"},
        {"rgb, one-row strips", rs24RGB, 53, 41, 41, false, 8, 3, TIOPh::ioTIFF_RGB,
         "e99e7302a9beb5022084ffd6aab99b7cee373f514c609fbf81f2cfe1947bf38e"},
        {"rgb, one pixel", rs24RGB, 1, 1, 0, false, 8, 3, TIOPh::ioTIFF_RGB,
         "289d264bce8cce5061227cb567179da1bbafca681f5a588abc4232e0cd38fbd1"},
        {"rgba", rs24RGB, 301, 203, 6, true, 8, 3, TIOPh::ioTIFF_RGB,
         "e029280231d571d6f0c1431015413976a4ca65e54ff91d163dec0cf0610f0f5c"},
        {"grey, default strips", rs8g, 1001, 777, 0, false, 8, 1, TIOPh::ioTIFF_BLACKISZERO,
         "75e518690fc2eec907c524894535b345a8c947f8b9732aa1b0b2c93a0a9cdf43"},
        {"bilevel", rs1g, 333, 201, 4, false, 1, 1, TIOPh::ioTIFF_BLACKISZERO,
         "7c8204f6ec3336dd811335a4e331ac919a18ea4edf98f350ae35dd9715a770cd"},
        {"rgb48", rs48RGB, 257, 130, 3, false, 16, 3, TIOPh::ioTIFF_RGB,
         "a95467188bbf591d1583a492d9cdd71087f59711d272baa09a83965cae7eca66"},
        {"cmyk", rsCMYK, 131, 97, 2, false, 8, 4, TIOPh::ioTIFF_CMYK,
         "6ee92cced67cd9ee9b84942a82505292bd20673b208da21227b11af8a86d3fa5"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto mem = MakeImage(c.Format, c.W, c.H);
        if (c.Alpha) {
            TRSBitmap* a = mem->AlphaChannel();
            for (int32_t y = 0; y < a->Height(); ++y)
                for (int32_t x = 0; x < a->Width(); ++x)
                    static_cast<uint8_t*>(a->GetScanLine(y))[x] = static_cast<uint8_t>(x * 5 + y * 3);
        }
        // The same picture with its rows kept in a file.
        TRSBitmap file;
        // With a threshold of one byte even the page of a single pixel goes to a file.
        file.SetMinFileSize(1);
        ASSERT_TRUE(file.Allocate(c.W, c.H, c.Format));
        // Without this check a bitmap that stayed in memory would pass and the path for rows kept
        // in a file would go untested.
        ASSERT_EQ(file.Location(), TRSLocation::rsFile);
        // Copied row by row, since the two bitmaps keep their rows in different places and need
        // not share one block.
        for (int32_t y = 0; y < c.H; ++y)
            std::memcpy(file.GetScanLine(y), mem->GetScanLine(y), static_cast<size_t>(mem->RowLen()));
        if (c.Alpha)
            file.AlphaChannel()->Assign(mem->AlphaChannel());
        std::vector<uint8_t> first;
        // Four writes in all: memory and file rows, each on one and on eight threads. The first
        // one fills the reference that the other three must equal.
        for (TRSBitmap* b : {mem.get(), &file}) {
            for (int32_t threads : {1, 8}) {
                bands.emplace(threads);
                TIOParams p;
                p.SetTIFF_Compression(TIOC::ioTIFF_UNCOMPRESSED);
                p.SetTIFF_StripCount(c.StripCount);
                p.SetBitsPerSample(c.Bits);
                p.SetSamplesPerPixel(c.Samples);
                p.SetTIFF_PhotometInterpret(c.Photometric);
                const std::vector<uint8_t> out = WriteTiffBytes(*b, p);
                if (first.empty())
                    first = out;
                else
                    EXPECT_TRUE(out == first) << (b == &file ? "file rows, " : "") << threads << " threads";
            }
        }
        bands.reset();
        // One hash is enough, because the other files were already compared with this one byte by
        // byte.
        EXPECT_EQ(HashToHex(THashAlgorithm::haSHA256, first.data(), first.size()), c.Sha256);
        const std::string path = dir.File("stored.tif");
        stored::WriteFileBytes(path, std::string(first.begin(), first.end()));
        const ToolView info = TiffInfo(dir, path);
        EXPECT_EQ(info.rc, 0);
        EXPECT_EQ(info.err, "") << info.err;
        auto back = ReadTiffBytes(first, true);
        ASSERT_TRUE(back->Ok);
        ASSERT_EQ(back->Bitmap.PixelFormat(), c.Format);
        // A bilevel row of 333 pixels is compared as (333 + 7) / 8 = 42 bytes, with its 3 spare
        // bits, which MakeImage leaves at zero.
        for (int32_t y = 0; y < c.H; ++y)
            ASSERT_EQ(std::memcmp(back->Bitmap.GetScanLine(y), mem->GetScanLine(y),
                                  static_cast<size_t>(c.Format == rs1g ? (c.W + 7) / 8 : mem->RowLen())),
                      0)
                << "row " << y;
        if (c.Format == rs48RGB || c.Format == rsCMYK)
            continue; // Pillow has its own view of these layouts
        // The colours are taken from the source and the alpha bytes are then overwritten with the
        // formula used above. The index is widened before the multiplication.
        std::vector<uint8_t> want = ToRGBA8(*mem);
        if (c.Alpha)
            for (int32_t y = 0; y < c.H; ++y)
                for (int32_t x = 0; x < c.W; ++x)
                    want[4 * (static_cast<size_t>(y) * c.W + x) + 3] = static_cast<uint8_t>(x * 5 + y * 3);
        EXPECT_TRUE(PillowRGBA(path) == want);
    }
}

// A save stopped by its progress handler part-way ends cleanly on every thread count: the
// abort flag is set, no strip after the stop goes out and the page gets no directory.
TEST_F(TiffWriteTest, StoppedSaveEndsOnEveryThreadCount) {
    std::optional<test::TBands> bands; // the processing threads, as the settings give them
    auto bmp = MakeImage(rs24RGB, 400, 600);
    for (int32_t threads : {1, 8}) {
        bands.emplace(threads);
        TIOParams p;
        p.SetTIFF_Compression(TIOC::ioTIFF_ZIP);
        // One row per strip gives 600 strips, so there is plenty of work still open when the stop
        // comes.
        p.SetTIFF_StripCount(600);
        TMemoryStream m;
        bool ab = false;
        int32_t last = -1;
        TProgressRec pr;
        pr.Aborting = &ab;
        // The handler stops the save the way a user would, through the flag that the progress
        // record points to. It also notes the last percentage it was given.
        pr.OnProgress = [&](TObject*, int32_t Percent) {
            last = Percent;
            if (Percent >= 30)
                ab = true;
        };
        WriteTIFFStream(m, false, bmp.get(), pr, p);
        EXPECT_TRUE(ab) << threads;
        // Exactly 30 means two things: the progress did not jump over that value, and no call came
        // after the flag was set, even with other threads at work.
        EXPECT_EQ(last, 30) << threads;
        const auto* d = static_cast<const uint8_t*>(m.Memory());
        // The bytes written so far are no readable TIFF, because the directory goes out after the
        // strips and was never written.
        EXPECT_FALSE(ReadTiffBytes(std::vector<uint8_t>(d, d + m.Size()))->Ok) << threads;
    }
    bands.reset();
}

TEST_F(TiffWriteTest, MetadataListedByExiftool) {
    const std::string exiftool = FindTool("exiftool");
    RS_REQUIRE_TOOLS("exiftool");
    TempDir dir;
    auto bmp = MakeImage(rs24RGB);
    TIOParams p;
    p.SetEXIF_HasEXIFData(true);
    p.SetEXIF_Make("Maker Co");
    p.SetEXIF_Model("Model 7");
    p.SetEXIF_Artist("Ann Author");
    p.SetEXIF_DateTimeOriginal("2024:05:06 07:08:09");
    p.SetEXIF_ExposureTime(0.004);
    p.SetEXIF_FNumber(2.8);
    // The ISO value is a list in EXIF, and index 0 is its first entry.
    p.SetEXIF_ISOSpeedRatings(0, 400);
    p.SetEXIF_ExifVersion("0230");
    p.SetEXIF_FlashPixVersion("0100");
    p.SetEXIF_ColorSpace(1);
    p.SetDpiX(150);
    p.SetDpiY(150);
    p.SetEXIF_GPSVersionID("2.2.0.0");
    p.SetEXIF_GPSLatitudeRef("N");
    // 45 degrees, 30 minutes and 15 seconds are 45 + 30 / 60 + 15 / 3600 = 45.50416..., the
    // decimal form expected below. The longitude likewise becomes 9 + 10 / 60 + 30 / 3600 = 9.175.
    p.SetEXIF_GPSLatitudeDegrees(45);
    p.SetEXIF_GPSLatitudeMinutes(30);
    p.SetEXIF_GPSLatitudeSeconds(15);
    p.SetEXIF_GPSLongitudeRef("E");
    p.SetEXIF_GPSLongitudeDegrees(9);
    p.SetEXIF_GPSLongitudeMinutes(10);
    p.SetEXIF_GPSLongitudeSeconds(30);
    // Record 2, dataset 120 is the IPTC caption and dataset 5 the object name.
    p.IPTC_Info()->AddStringItem(2, 120, "An IPTC caption");
    p.IPTC_Info()->AddStringItem(2, 5, "Object name");
    p.SetXMP_Info(
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
        "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator><rdf:Seq><rdf:li>XMP Creator</rdf:li>"
        "</rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>");
    p.SetTIFF_PageName("First page");
    p.SetTIFF_DocumentName("The document");
    const std::string path = WriteToFile(dir, "meta.tif", bmp.get(), p);
    std::string out;
    // -G1 puts the group before each tag, which proves the directory it was written to. -a keeps
    // duplicates, -s gives tag names and -n gives plain numbers, so 0.004 is not shown as a
    // fraction.
    ASSERT_EQ(RunToolCapture({exiftool, "-G1", "-a", "-s", "-n", path}, out), 0);
    // The spaces are part of the match, as they follow exiftool's column layout.
    const std::vector<std::string> want = {
        "[IFD0]          Make                            : Maker Co",
        "[IFD0]          Model                           : Model 7",
        "[IFD0]          Artist                          : Ann Author",
        "[IFD0]          PageName                        : First page",
        "[IFD0]          DocumentName                    : The document",
        "[ExifIFD]       DateTimeOriginal                : 2024:05:06 07:08:09",
        "[ExifIFD]       ExposureTime                    : 0.004",
        "[ExifIFD]       FNumber                         : 2.8",
        "[ExifIFD]       ISO                             : 400",
        "[GPS]           GPSLatitudeRef                  : N",
        "[GPS]           GPSLatitude                     : 45.5041666666667",
        "[GPS]           GPSLongitude                    : 9.175",
        "[IPTC]          Caption-Abstract                : An IPTC caption",
        "[IPTC]          ObjectName                      : Object name",
        "[XMP-dc]        Creator                         : XMP Creator",
    };
    for (const std::string& line : want)
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The structure is sound: no warning other than tags these parameters do not hold.
    std::string validate;
    RunToolCapture({exiftool, "-validate", "-warning", "-a", path}, validate);
    size_t lineStart = 0;
    while (lineStart < validate.size()) {
        // find returns npos when the last line has no newline; min turns that into the end of the
        // text, and the loop then stops.
        const size_t end = std::min(validate.find('\n', lineStart), validate.size());
        const std::string line = validate.substr(lineStart, end - lineStart);
        // rfind with position 0 tests for the start of the line alone, so the word elsewhere in a
        // line does not count.
        if (line.rfind("Warning ", 0) == 0) {
            EXPECT_NE(line.find("Missing required"), std::string::npos) << line;
        }
        lineStart = end + 1;
    }
}

TEST_F(TiffWriteTest, IPTCCountIsInWholeLongs) {
    TempDir dir;
    auto bmp = MakeImage(rs8g);
    std::set<size_t> remainders;
    // Four lengths in a row, so that the block's size falls both on and between multiples of four.
    for (const std::string text : {"abc", "abcd", "abcde", "abcdef"}) {
        TIOParams p;
        p.IPTC_Info()->AddStringItem(2, 120, text); // 5 bytes of record 2:0 + 5 header + text, padded even
        // The same block as the writer stores, made here to know its length in bytes.
        const std::vector<uint8_t> block = p.IPTC_Info()->SaveToStandardBuffer(false);
        const std::string path = WriteToFile(dir, "iptc.tif", bmp.get(), p);
        TFileStream f(path, fmOpenRead);
        TRSTIFFIFDReader r;
        int32_t n = 0;
        ASSERT_TRUE(LoadTIFFIFDChain(f, n, 0, r, false));
        const int32_t t = r.FindTAG(33723);
        ASSERT_GE(t, 0);
        EXPECT_EQ(r.GetDataType(t), 4);
        // The tag has type LONG, so its count is in units of 4 bytes, rounded up: a block of 14
        // bytes takes (14 + 3) / 4 = 4 units and two bytes of padding.
        EXPECT_EQ(r.GetDataNum(t), static_cast<int64_t>((block.size() + 3) / 4));
        remainders.insert(block.size() % 4);
        auto back = ReadTiffBytes(FileBytes(path));
        // The padding must not end up in the text that is read back.
        EXPECT_EQ(back->Params.IPTC_Photoshop(120), text);
    }
    EXPECT_EQ(remainders.size(), 2u); // whole and padded units both seen
}

TEST_F(TiffWriteTest, InsertPutsThePageAtItsIndex) {
    RS_REQUIRE_TOOLS("tiffinfo");
    TempDir dir;
    // Pages told apart by their width.
    auto page = [](int32_t w) { return MakeImage(rs8g, w, 9); };
    TMemoryStream m;
    bool ab = false;
    TProgressRec pr;
    pr.Aborting = &ab;
    TIOParams p;
    auto first = page(10);
    ASSERT_EQ(WriteTIFFStream(m, false, first.get(), pr, p), 1);
    struct Step {
        int32_t Index, Width, WantCount;
    };
    // By width the file grows from 10 to 11, 10, then 11, 12, 10. Index 99 is past the end and
    // appends 13, and index 4 equals the page count and appends 14.
    for (const Step& s : std::vector<Step>{{0, 11, 2}, {1, 12, 3}, {99, 13, 4}, {4, 14, 5}}) {
        auto b = page(s.Width);
        TIOParams q;
        q.SetTIFF_ImageIndex(s.Index);
        // The position is wherever the previous write left it, so it is set back to the start of
        // the file.
        m.SetPosition(0);
        EXPECT_EQ(WriteTIFFStream(m, true, b.get(), pr, q), s.WantCount);
        EXPECT_FALSE(ab);
    }
    const std::vector<int32_t> order = {11, 12, 10, 13, 14};
    const std::vector<uint8_t> bytes(static_cast<const uint8_t*>(m.Memory()),
                                     static_cast<const uint8_t*>(m.Memory()) + m.Size());
    for (size_t i = 0; i < order.size(); ++i) {
        auto r = ReadTiffBytes(bytes, false, static_cast<int32_t>(i));
        ASSERT_TRUE(r->Ok) << i;
        // Read for each index, so the count must be right whichever page is asked for.
        EXPECT_EQ(r->Pages, 5);
        EXPECT_EQ(r->Bitmap.Width(), order[i]) << i;
    }
    {
        const std::string path = dir.File("pages.tif");
        m.SaveToFile(path);
        const ToolView info = TiffInfo(dir, path);
        EXPECT_EQ(info.err, "");
        size_t dirs = 0;
        // tiffinfo prints one such heading per directory, so libtiff must follow the rebuilt chain
        // through all five pages.
        for (size_t at = info.out.find("TIFF Directory"); at != std::string::npos;
             at = info.out.find("TIFF Directory", at + 1))
            ++dirs;
        EXPECT_EQ(dirs, 5u);
    }
    // Insertion needs a little-endian TIFF from position 0.
    for (const std::string& bad : {std::string("MM\0*\0\0\0\x08", 8), std::string("not a tiff")}) {
        TMemoryStream s;
        // The length comes from the string object, not from a terminator, because the big-endian
        // header contains NUL bytes.
        s.WriteBuffer(bad.data(), static_cast<int64_t>(bad.size()));
        bool a2 = false;
        TProgressRec p2;
        p2.Aborting = &a2;
        auto b = page(5);
        TIOParams q;
        EXPECT_EQ(WriteTIFFStream(s, true, b.get(), p2, q), 0);
        EXPECT_TRUE(a2);
        // The refusal comes before anything is written, so the caller's data is still as it was.
        EXPECT_EQ(s.Size(), static_cast<int64_t>(bad.size()));
    }
}

TEST_F(TiffWriteTest, InsertIntoALoopingChainEnds) {
    // Two pages whose second points back to the first.
    TiffBuilder tb;
    for (int i = 0; i < 2; ++i) {
        auto& pg = tb.SimplePage(2, 1, 8, 1, 1);
        pg.Strips.push_back({1, 2});
    }
    Bytes bytes = tb.Build(0); // the last page points back to the first
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    bool ab = false;
    TProgressRec pr;
    pr.Aborting = &ab;
    auto b = MakeImage(rs8g, 3, 3);
    TIOParams q;
    // An index past the end asks for an append. The writer must find the last page to do so, which
    // a chain without an end makes impossible unless repeats are noticed.
    q.SetTIFF_ImageIndex(10);
    // Two pages and the new one. A loop followed once too often would give a higher count.
    EXPECT_EQ(WriteTIFFStream(m, true, b.get(), pr, q), 3);
    m.SetPosition(0);
    // The result is the number of pages left, so the chain written by the insert has a proper end.
    EXPECT_EQ(DeleteTIFFPage(m, 0), 2);
}

TEST_F(TiffWriteTest, FailedWritesAbortAndLeaveTheBitmap) {
    // Stored rows go out in several blocks of their own (the page is about 540 KiB).
    auto bmp = MakeImage(rs24RGB, 300, 600);
    for (TIOC comp : {TIOC::ioTIFF_LZW, TIOC::ioTIFF_UNCOMPRESSED}) {
        // The size of a complete file is measured first, separately for each compression, and the
        // limits below are taken from it.
        int64_t full = 0;
        {
            TMemoryStream m;
            bool ab = false;
            TProgressRec pr;
            pr.Aborting = &ab;
            TIOParams p;
            p.SetTIFF_Compression(comp);
            ASSERT_EQ(WriteTIFFStream(m, false, bmp.get(), pr, p), 1);
            full = m.Size();
        }
        // The limits stop the write before the 8-byte header, inside it, right after it, among the
        // strips, and one byte before the end.
        for (int64_t limit :
             {int64_t{0}, int64_t{4}, int64_t{8}, int64_t{100}, full / 3, full / 2, full - 1}) {
            FullStream s(limit);
            bool ab = false;
            TProgressRec pr;
            pr.Aborting = &ab;
            TIOParams p;
            p.SetTIFF_Compression(comp);
            EXPECT_EQ(WriteTIFFStream(s, false, bmp.get(), pr, p), 0) << limit;
            // A failure shows in two ways, a page count of 0 and the abort flag, and callers may
            // look at either.
            EXPECT_TRUE(ab) << limit;
        }
    }
    // A page whose offsets would pass 32 bits is refused; stored rows are not even written.
    for (TIOC comp : {TIOC::ioTIFF_LZW, TIOC::ioTIFF_UNCOMPRESSED}) {
        TNulStream s;
        // Starts 1000 bytes below the highest 32-bit offset, so a page of 540,000 bytes is bound
        // to cross it.
        const int64_t start = 0xFFFFFFFFLL - 1000;
        s.SetPosition(start);
        bool ab = false;
        TProgressRec pr;
        pr.Aborting = &ab;
        TIOParams p;
        p.SetTIFF_Compression(comp);
        EXPECT_EQ(WriteTIFFStream(s, false, bmp.get(), pr, p), 0);
        EXPECT_TRUE(ab);
        // The size of stored rows is known before any is made, so the refusal can come at once.
        // For LZW it depends on the coded strips, and nothing is said here about how much was
        // written.
        if (comp == TIOC::ioTIFF_UNCOMPRESSED) {
            EXPECT_LT(s.Size(), start + 4096);
        }
    }
    // An empty bitmap is refused.
    TRSBitmap empty;
    TMemoryStream m;
    bool ab = false;
    TProgressRec pr;
    pr.Aborting = &ab;
    TIOParams p;
    // This bitmap was never allocated. It differs from a null bitmap, which is accepted as a page
    // of tags alone.
    EXPECT_EQ(WriteTIFFStream(m, false, &empty, pr, p), 0);
    EXPECT_TRUE(ab);
}

TEST_F(TiffWriteTest, FloatPagesKeepTheirSamples) {
    RS_REQUIRE_TOOLS("tiffinfo");
    auto bmp = MakeImage(rs32f);
    TempDir dir;
    // Nothing is set, so the float layout follows from the bitmap's format. Tag 339 with the value
    // 3 marks the samples as IEEE floating point.
    TIOParams p;
    const std::string path = WriteToFile(dir, "float.tif", bmp.get(), p);
    EXPECT_EQ(TagOf(path, 339), 3);
    EXPECT_EQ(TagOf(path, 258), 32);
    EXPECT_EQ(TiffInfo(dir, path).err, "");
    // The strip holds the floats as they are (little-endian).
    TFileStream f(path, fmOpenRead);
    TRSTIFFIFDReader r;
    int32_t n = 0;
    ASSERT_TRUE(LoadTIFFIFDChain(f, n, 0, r, false));
    const int64_t at = r.ReadInteger(273, 0, 0);
    float v[2];
    // Row 3, column 2 of a page 37 wide: 4 * (37 * 3 + 2) = 452 bytes after the start of the
    // strip.
    f.SetPosition(at + 4 * (bmp->Width() * 3 + 2));
    f.ReadBuffer(v, 8);
    // Compared without tolerance, because the samples are stored and not computed.
    EXPECT_EQ(v[0], static_cast<const float*>(bmp->GetScanLine(3))[2]);
    EXPECT_EQ(v[1], static_cast<const float*>(bmp->GetScanLine(3))[3]);
}

TEST_F(TiffWriteTest, MetadataOnlyPage) {
    TIOParams p;
    p.SetTIFF_ImageDescription("only tags");
    TMemoryStream m;
    bool ab = false;
    TProgressRec pr;
    pr.Aborting = &ab;
    // A null bitmap asks for a page of tags without a picture, and it still counts as one page.
    EXPECT_EQ(WriteTIFFStream(m, false, nullptr, pr, p), 1);
    m.SetPosition(0);
    TRSTIFFIFDReader r;
    int32_t n = 0;
    ASSERT_TRUE(LoadTIFFIFDChain(m, n, 0, r, false));
    EXPECT_EQ(r.ReadString(270, true), "only tags");
    // Neither strip offsets nor a width may be present, since a reader would take them for a
    // picture.
    EXPECT_EQ(r.FindTAG(273), -1);
    EXPECT_EQ(r.FindTAG(256), -1);
}

TEST_F(TiffWriteTest, ThroughTheIOComponent) {
    auto bmp = MakeImage(rs24RGB);
    TempDir dir;
    const std::string path = dir.File("io.tif");
    {
        // The component lives in its own block, so it is gone before the next one works on the
        // same file.
        TRastrumIO io;
        io.SetAttachedRSBitmap(bmp.get());
        io.Params().SetTIFF_Compression(TIOC::ioTIFF_LZW);
        io.SaveToFile(path, 1);
        EXPECT_FALSE(io.Aborting());
    }
    {
        auto second = MakeImage(rs8g, 20, 10);
        TRastrumIO io;
        io.SetAttachedRSBitmap(second.get());
        // Index 0 puts the grey page in front and moves the first picture to index 1, which the
        // two loads below confirm.
        io.Params().SetTIFF_ImageIndex(0);
        EXPECT_EQ(io.InsertToFileTIFF(path), 2);
    }
    TRastrumIO io;
    ASSERT_TRUE(io.LoadFromFile(path, 1));
    EXPECT_EQ(io.RSBitmap()->Width(), 20);
    // The same component is used for the second load; the index in its parameters chooses the
    // page.
    io.Params().SetImageIndex(1);
    ASSERT_TRUE(io.LoadFromFile(path, 1));
    EXPECT_EQ(ToRGBA8(*io.RSBitmap()), ToRGBA8(*bmp));
    // Saved by stream too.
    TMemoryStream m;
    TRastrumIO w;
    w.SetAttachedRSBitmap(bmp.get());
    w.SaveToStream(m, 1);
    const std::vector<uint8_t> bytes(static_cast<const uint8_t*>(m.Memory()),
                                     static_cast<const uint8_t*>(m.Memory()) + m.Size());
    auto back = ReadTiffBytes(bytes);
    ASSERT_TRUE(back->Ok);
    EXPECT_EQ(ToRGBA8(back->Bitmap), ToRGBA8(*bmp));
}

// Old-style JPEG pages: one JPEG stream of the whole page, copied as it stands;
// JPEGInterchangeFormat and its length cover it, the one strip is its scan. libtiff
// (tiffinfo -D, tiff2rgba) reads them without error (it only warns that the compression is
// deprecated) and with our reader's pixels; Pillow reads the colour pages the same; exiftool
// lists the stream. Colour is written as YCbCr (libtiff takes RGB data for YCbCr), with
// vertical chroma subsampling only for even heights (libtiff reads whole chroma rows).
TEST_F(TiffWriteTest, OldStyleJPEGPages) {
    RS_REQUIRE_TOOLS("tiffinfo", "tiff2rgba", "exiftool");
    RS_REQUIRE_PYTHON("PIL.Image");
    struct Case {
        const char* Name;
        TRSPixelFormat Format;
        TIOJPEGColorspace Space;
        int32_t W, H;
        // A grey stream has no chroma, so the tag is expected to be absent; the check below turns
        // 0 into the -1 that TagOf returns.
        int32_t WantPhotometric, WantSamples, WantSubH, WantSubV; // no subsampling tag: 0
    };
    // The odd size of 45 by 31 is the case for vertical factor 1, and the RGB request shows that
    // the writer changes it to YCbCr, photometric 6.
    const Case cases[] = {
        {"YCbCr, even height", rs24RGB, TIOJPEGColorspace::ioJPEG_YCbCr, 48, 32, 6, 3, 2, 2},
        {"YCbCr, odd size", rs24RGB, TIOJPEGColorspace::ioJPEG_YCbCr, 45, 31, 6, 3, 2, 1},
        {"RGB asked", rs24RGB, TIOJPEGColorspace::ioJPEG_RGB, 48, 32, 6, 3, 2, 2},
        {"grey asked", rs24RGB, TIOJPEGColorspace::ioJPEG_GRAYLEV, 45, 31, 1, 1, 0, 0},
        {"grey bitmap", rs8g, TIOJPEGColorspace::ioJPEG_YCbCr, 40, 24, 1, 1, 0, 0},
    };
    TempDir dir;
    const std::string exiftool = FindTool("exiftool");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto bmp = MakeImage(c.Format, c.W, c.H);
        TIOParams p;
        p.SetTIFF_Compression(TIOC::ioTIFF_OLDJPEG);
        p.SetTIFF_JPEGColorSpace(c.Space);
        p.SetTIFF_JPEGQuality(92);
        const std::string path = WriteToFile(dir, "ojpeg.tif", bmp.get(), p);
        // The compression was kept, so the page did not fall back to uncompressed as the CMYK one
        // below does.
        EXPECT_EQ(p.TIFF_Compression(), TIOC::ioTIFF_OLDJPEG);
        EXPECT_EQ(p.SamplesPerPixel(), c.WantSamples);
        // The tags and the layout.
        EXPECT_EQ(TagOf(path, 259), 6);
        EXPECT_EQ(TagOf(path, 262), c.WantPhotometric);
        EXPECT_EQ(TagOf(path, 277), c.WantSamples);
        // Tag 512 names the JPEG process, where 1 is baseline.
        EXPECT_EQ(TagOf(path, 512), 1);
        EXPECT_EQ(TagOf(path, 278), c.H);
        EXPECT_EQ(TagOf(path, 530, 0), c.WantSubH ? c.WantSubH : -1);
        EXPECT_EQ(TagOf(path, 530, 1), c.WantSubV ? c.WantSubV : -1);
        const std::vector<uint8_t> file = FileBytes(path);
        // Tags 513 and 514 give the offset and length of the whole stream. Tags 273 and 279
        // describe the strip, which is the tail of the same bytes.
        const int64_t j = TagOf(path, 513), len = TagOf(path, 514);
        const int64_t strip = TagOf(path, 273), count = TagOf(path, 279);
        ASSERT_GT(j, 0);
        ASSERT_LE(j + len, int64_t(file.size()));
        EXPECT_EQ(j % 2, 0);
        // A complete stream begins with the marker FF D8 and ends with FF D9, so these four bytes
        // show that offset and length fit it exactly.
        EXPECT_EQ(file[size_t(j)], 0xFF);
        EXPECT_EQ(file[size_t(j) + 1], 0xD8);
        EXPECT_EQ(file[size_t(j + len) - 2], 0xFF);
        EXPECT_EQ(file[size_t(j + len) - 1], 0xD9);
        // The strip must begin behind the stream's start, because the headers and tables come
        // before the scan.
        ASSERT_GT(strip, j);
        EXPECT_EQ(strip + count, j + len) << "the strip ends with the stream";
        EXPECT_EQ(file[size_t(strip)], 0xFF);
        EXPECT_EQ(file[size_t(strip) + 1], 0xDA) << "the strip starts at the scan";
        // libtiff.
        const ToolView info = TiffInfo(dir, path);
        EXPECT_EQ(info.rc, 0);
        size_t lineStart = 0;
        // Each line on stderr must be the known deprecation warning; any other message fails,
        // which a plain search of the text would miss.
        while (lineStart < info.err.size()) {
            const size_t end = std::min(info.err.find('\n', lineStart), info.err.size());
            EXPECT_NE(
                info.err.substr(lineStart, end - lineStart).find("Deprecated and troublesome old-style JPEG"),
                std::string::npos)
                << info.err;
            lineStart = end + 1;
        }
        auto back = ReadTiffBytes(file);
        ASSERT_TRUE(back->Ok);
        ASSERT_EQ(back->Bitmap.Width(), c.W);
        ASSERT_EQ(back->Bitmap.Height(), c.H);
        const std::vector<uint8_t> ours = ToRGBA8(back->Bitmap);
        // Exact, because both sides decode the same JPEG data; the loss against the source is
        // looked at separately below.
        EXPECT_EQ(Tiff2RGBA(dir, path), ours);
        if (c.WantPhotometric == 6) {
            EXPECT_EQ(PillowRGBA(path), ours);
        }
        // Close to the source (JPEG at quality 92; the test image has sharp colour edges).
        const std::vector<uint8_t> src = ToRGBA8(*bmp);
        ASSERT_EQ(src.size(), ours.size());
        double sum = 0;
        // When the result is grey, the colour bytes cannot be compared with a colour source, so
        // just the alpha bytes are added up. The sum is still divided by the full length.
        for (size_t i = 0; i < src.size(); ++i)
            if (c.WantSamples == 3 || i % 4 == 3) // grey of a colour source: alpha only
                sum += std::abs(int(src[i]) - int(ours[i]));
        EXPECT_LT(sum / double(src.size()), 6.0);
        {
            std::string out;
            ASSERT_EQ(RunToolCapture({exiftool, "-G1", "-a", "-s", "-n", path}, out), 0);
            // The offsets are built into the expected text, so exiftool must find the stream
            // exactly where our directory reader does.
            for (const std::string& line :
                 {std::string("[IFD0]          Compression                     : 6"),
                  "[IFD0]          OtherImageStart                 : " + std::to_string(j),
                  "[IFD0]          OtherImageLength                : " + std::to_string(len)})
                EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        }
    }
    // Formats a JPEG stream does not hold are written uncompressed.
    auto cmyk = MakeImage(rsCMYK);
    TIOParams p;
    p.SetTIFF_Compression(TIOC::ioTIFF_OLDJPEG);
    const std::string path = WriteToFile(dir, "cmyk.tif", cmyk.get(), p);
    EXPECT_EQ(TagOf(path, 259), 1);
    // With the fallback no JPEG tag may be left behind, or a reader would look for a stream that
    // is not there.
    EXPECT_EQ(TagOf(path, 513), -1);
}

// An old-style JPEG page inserted into a file and saved through the I/O component reads
// back in our reader; deleting the page before it keeps it readable, also in libtiff.
TEST_F(TiffWriteTest, OldStyleJPEGThroughTheIOComponentAndPageEdits) {
    auto first = MakeImage(rs8g, 20, 10);
    auto photo = MakeImage(rs24RGB, 33, 18);
    TempDir dir;
    const std::string path = dir.File("pages.tif");
    {
        TRastrumIO io;
        io.SetAttachedRSBitmap(first.get());
        io.SaveToFile(path, 1);
        // The tests below depend on this file, so a failed save ends the test here.
        ASSERT_FALSE(io.Aborting());
    }
    {
        TRastrumIO io;
        io.SetAttachedRSBitmap(photo.get());
        io.Params().SetTIFF_Compression(TIOC::ioTIFF_OLDJPEG);
        io.Params().SetTIFF_ImageIndex(1);
        // Index 1 is the end of the one-page file, so the photo becomes the second page.
        ASSERT_EQ(io.InsertToFileTIFF(path), 2);
    }
    TRastrumIO io;
    io.Params().SetImageIndex(1);
    ASSERT_TRUE(io.LoadFromFile(path, 1));
    EXPECT_EQ(io.Params().TIFF_Compression(), TIOC::ioTIFF_OLDJPEG);
    // JPEG loses detail, so this first decoded picture and not the source is what the page must
    // still give after the edit.
    const std::vector<uint8_t> ours = ToRGBA8(*io.RSBitmap());
    ASSERT_EQ(ours.size(), size_t{33} * 18 * 4);
    TFileStream f(path, fmOpenReadWrite);
    // Returns the one page left. Offsets inside an old-style JPEG page must still point at its
    // stream once the page before it is gone.
    ASSERT_EQ(DeleteTIFFPage(f, 0), 1);
    f.SetPosition(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(f.Size()));
    f.ReadBuffer(bytes.data(), f.Size());
    auto back = ReadTiffBytes(bytes);
    ASSERT_TRUE(back->Ok);
    EXPECT_EQ(ToRGBA8(back->Bitmap), ours);
    // The tools are asked for this late so that the checks with our own reader run even where they
    // are missing.
    RS_REQUIRE_TOOLS("tiff2rgba");
    RS_REQUIRE_PYTHON("PIL.Image");
    // libtiff gets a copy, because the original is still open for writing in this test.
    const std::string rebuilt = dir.File("rebuilt.tif");
    WriteFileBytes(rebuilt, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(Tiff2RGBA(dir, rebuilt), ours);
}

// The EXIF thumbnail is an old-style JPEG directory of the EXIF block (IFD1 with the JPEG
// stream and its length, no strips): exiftool reads it as the thumbnail, byte for byte.
TEST_F(TiffWriteTest, EXIFThumbnailIsAnOldStyleJPEGDirectory) {
    const std::string exiftool = FindTool("exiftool");
    RS_REQUIRE_TOOLS("exiftool");
    TIOParams p;
    p.SetEXIF_HasEXIFData(true);
    p.SetEXIF_Make("Maker Co");
    // The bitmap is handed over as a temporary unique_ptr, so the parameters own it from here on.
    p.SetEXIF_Bitmap(MakeImage(rs24RGB, 40, 30));
    TRSArrayOfByte exif;
    SaveEXIFToBuffer(p, exif, true);
    // The TIFF part begins after the 6 bytes of the EXIF prefix, so the reads below start at + 6
    // and offsets found in the tags count from there.
    ASSERT_GT(exif.size(), 6u);
    // The thumbnail directory.
    TRSMemStream s(exif.data() + 6, int64_t(exif.size()) - 6);
    TRSTIFFIFDReader r;
    int32_t pages = 0;
    // Index 1 loads the second directory, the thumbnail's; the first one belongs to the main
    // image.
    ASSERT_TRUE(LoadTIFFIFDChain(s, pages, 1, r, false));
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(r.ReadInteger(259, 0, -1), 6);
    const int64_t at = r.ReadInteger(513, 0, -1), len = r.ReadInteger(514, 0, -1);
    ASSERT_GT(at, 0);
    // The prefix is added again, as the offset is relative to the TIFF header and the size is that
    // of the whole buffer.
    ASSERT_LE(6 + at + len, int64_t(exif.size()));
    // No strip offsets: the stream can be found through tags 513 and 514 alone.
    EXPECT_EQ(r.ReadInteger(273, 0, -1), -1);
    const std::string thumb(exif.begin() + 6 + at, exif.begin() + 6 + at + len);
    // In a JPEG file's APP1 segment.
    auto bmp = MakeImage(rs24RGB, 16, 16);
    TMemoryStream m;
    TIOParams jp;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    WriteJPEGStream(m, *bmp, jp, pr);
    const auto* jb = static_cast<const uint8_t*>(m.Memory());
    // The first two bytes are the start marker, which must stay in front; the segment goes in
    // right behind it.
    std::string jpeg(jb, jb + 2);
    // The segment marker FF E1 is followed by a length with its high byte first. It counts its own
    // two bytes but not the marker, hence the + 2.
    jpeg += {char(0xFF), char(0xE1), char((exif.size() + 2) >> 8), char((exif.size() + 2) & 0xFF)};
    jpeg.append(exif.begin(), exif.end());
    jpeg.append(jb + 2, jb + m.Size());
    TempDir dir;
    const std::string file = dir.File("thumb.jpg");
    WriteFileBytes(file, jpeg);
    const std::string out = dir.File("thumb.out");
    // -b writes the raw thumbnail, so the output file can be compared byte for byte with the
    // stream cut out above.
    ASSERT_EQ(RunTool({exiftool, "-b", "-ThumbnailImage", file}, out), 0);
    EXPECT_EQ(ReadFileBytes(out), thumb);
    // Our reader takes the directory as an old-style JPEG page.
    TMemoryStream t;
    t.WriteBuffer(exif.data() + 6, int64_t(exif.size()) - 6);
    t.SetPosition(0);
    TRSBitmap page;
    TIOParams tp;
    // The reader picks the page through this index, and page 1 is the thumbnail directory.
    tp.SetTIFF_ImageIndex(1);
    std::unique_ptr<TRSMask> alpha;
    int32_t numi = 0;
    bool ab = false;
    TProgressRec tpr;
    tpr.Aborting = &ab;
    ReadTIFFStream(t, page, numi, tp, tpr, false, alpha, true, true, true, true, nullptr);
    EXPECT_FALSE(ab);
    // The size given to the thumbnail bitmap, so the reader found the JPEG stream without any
    // strip to lead it there.
    EXPECT_EQ(page.Width(), 40);
    EXPECT_EQ(page.Height(), 30);
}

} // namespace tiffwrite_test
} // namespace rs
