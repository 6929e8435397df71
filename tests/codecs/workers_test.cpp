// Every parallel path of the codecs gives the same bytes on 1 to 8 worker threads: TIFF
// writing (several compressions and strip layouts), TIFF reading (strips, tiles, planes and
// JPEG blocks, made by our writer and by tiffcp) and PNG writing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "classes.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rspng.h"
#include "rstiff.h"
#include "rstiffwrite.h"
#include "rsxbitmaps.h"
#include "stored_raster_test_util.h"
#include "temp_dir.h"
#include "tiff_test_util.h"

namespace rs {
namespace workers_test {

using namespace rs::test;
using namespace rs::test::tiff;
using enum TRSPixelFormat;
using TIOC = TIOTIFFCompression;
using F = TIOPNGFilter;

// A photograph-like image: gradients with noise (so that no coder finds it trivial), an
// alpha channel with Alpha.
std::unique_ptr<TRSBitmap> MakeSource(TRSPixelFormat Format, int32_t W, int32_t H, bool Alpha) {
    // The caller owns the bitmap. The same arguments give the same bytes on each call, as the
    // pixels depend only on their position and on a generator with a fixed seed. Allocate is
    // checked with EXPECT_TRUE because the ASSERT macros of GoogleTest need a function that
    // returns void.
    auto b = std::make_unique<TRSBitmap>();
    EXPECT_TRUE(b->Allocate(W, H, Format));
    std::mt19937 rng(11);
    // The bytes of a row that carry pixels. At width 401 a 1-bit row takes (401 + 7) / 8 = 51,
    // rs8g 401 and rs48RGB 2406; a format not named here counts as three bytes a pixel, so 1203.
    const int32_t rowBytes = Format == rs1g ? (W + 7) / 8
                                            : W * (Format == rs48RGB ? 6
                                                   : Format == rs8g  ? 1
                                                                     : 3);
    for (int32_t y = 0; y < H; ++y) {
        auto* r = static_cast<uint8_t*>(b->GetScanLine(y));
        // In a 1-bit image three bytes of four are 0xF0 and the fourth is noise, and the noisy
        // places move by one byte every nine rows. Otherwise a byte is a gradient plus 0 to 7, cut
        // to eight bits: i = 600 and y = 100 give 300, stored as 44 plus the noise.
        for (int32_t i = 0; i < rowBytes; ++i)
            r[i] = Format == rs1g ? static_cast<uint8_t>(((i + y / 9) & 3) ? 0xF0 : rng())
                                  : static_cast<uint8_t>(i / 3 + y + (rng() & 7));
    }
    if (Alpha) {
        TRSBitmap* a = b->AlphaChannel();
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                static_cast<uint8_t*>(a->GetScanLine(y))[x] = static_cast<uint8_t>(x * 3 + y);
    }
    return b;
}

// Copies from the start of the memory block, so the position a writer leaves the stream at does
// not matter.
Bytes StreamBytes(TMemoryStream& M) {
    const auto* d = static_cast<const uint8_t*>(M.Memory());
    return Bytes(d, d + M.Size());
}

// A writer case: the file it makes from a source.
struct WriteCase {
    std::string Name;
    TRSPixelFormat Format;
    bool Alpha;
    std::function<Bytes(TRSBitmap&)> Write;
};

// The returned function holds copies of the arguments, so it may outlive this call. It makes new
// parameters on each run, so nothing a save leaves in them reaches the run with the next worker
// count.
std::function<Bytes(TRSBitmap&)> TiffWriter(TIOC C, int32_t Strips, bool OneBit = false) {
    return [=](TRSBitmap& B) {
        TIOParams p;
        p.SetTIFF_Compression(C);
        p.SetTIFF_StripCount(Strips);
        if (OneBit) {
            p.SetBitsPerSample(1);
            p.SetSamplesPerPixel(1);
        }
        return WriteTiffBytes(B, p);
    };
}

std::function<Bytes(TRSBitmap&)> PngWriter(F Filter, bool Interlaced, int32_t Level = 6) {
    return [=](TRSBitmap& B) {
        TIOParams p;
        p.SetPNG_Filter(Filter);
        p.SetPNG_Interlaced(Interlaced);
        p.SetPNG_Compression(Level);
        TMemoryStream m;
        // The progress record holds a pointer to this flag, so the flag has to live until the
        // write has returned.
        bool ab = false;
        TProgressRec pr;
        pr.Aborting = &ab;
        WritePNGStream(m, B, p, pr, nullptr);
        EXPECT_FALSE(ab);
        return StreamBytes(m);
    };
}

// The decoded pixels (8-bit RGBA with the alpha) of TIFF bytes.
Bytes TiffPixels(const Bytes& File) {
    auto r = ReadTiffBytes(File);
    EXPECT_TRUE(r->Ok);
    return RGBA8(r->Bitmap, r->Alpha.get());
}

class WorkersTest : public stored::CodecTest {};

// The run with one worker sets the reference, and the runs with 2 to 8 must match it byte for
// byte. Pixels are never compared with the source, so a mistake that is the same at every worker
// count passes here.
TEST_F(WorkersTest, OneToEightWorkersGiveTheSameBytes) {
    RS_REQUIRE_TOOLS("tiffcp");
    // The sides leave partly filled tiles: 401 = 6 * 64 + 17, so tiles 64 wide end in a column
    // with 17 used pixels. H also serves as the strip count of the one-row cases.
    constexpr int32_t W = 401, H = 293;
    // The first entry has to stay an uncompressed TIFF, since its bytes become reads[0], the input
    // of tiffcp. The start of a name matters too: "tiff" sends the file on to the read loop.
    const std::vector<WriteCase> writes = {
        {"tiff none, default strips", rs24RGB, false, TiffWriter(TIOC::ioTIFF_UNCOMPRESSED, 0)},
        {"tiff none, one-row strips", rs24RGB, false, TiffWriter(TIOC::ioTIFF_UNCOMPRESSED, H)},
        {"tiff lzw, 13 strips", rs24RGB, false, TiffWriter(TIOC::ioTIFF_LZW, 13)},
        {"tiff lzw alpha, one-row strips", rs24RGB, true, TiffWriter(TIOC::ioTIFF_LZW, H)},
        {"tiff zip, 40 strips", rs24RGB, false, TiffWriter(TIOC::ioTIFF_ZIP, 40)},
        {"tiff deflate grey, 7 strips", rs8g, false, TiffWriter(TIOC::ioTIFF_DEFLATE, 7)},
        {"tiff packbits alpha, 50 strips", rs24RGB, true, TiffWriter(TIOC::ioTIFF_PACKBITS, 50)},
        {"tiff lzw 48-bit, 31 strips", rs48RGB, false, TiffWriter(TIOC::ioTIFF_LZW, 31)},
        {"tiff g4, 20 strips", rs1g, false, TiffWriter(TIOC::ioTIFF_G4FAX, 20, true)},
        {"tiff g3 2d, 9 strips", rs1g, false, TiffWriter(TIOC::ioTIFF_G3FAX2D, 9, true)},
        {"tiff jpeg", rs24RGB, false, TiffWriter(TIOC::ioTIFF_JPEG, 0)},
        {"png all filters", rs24RGB, false, PngWriter(F::ioPNG_FILTER_ALL, false)},
        {"png paeth alpha", rs24RGB, true, PngWriter(F::ioPNG_FILTER_PAETH, false)},
        {"png interlaced grey", rs8g, false, PngWriter(F::ioPNG_FILTER_ALL, true, 1)},
        {"png 48-bit", rs48RGB, false, PngWriter(F::ioPNG_FILTER_SUB, false)},
    };
    // The TIFF files the reads take: every TIFF written above, and tiles, planes and JPEG
    // blocks from tiffcp.
    struct ReadCase {
        std::string Name;
        Bytes File;
    };
    std::vector<ReadCase> reads;
    for (const WriteCase& c : writes) {
        SCOPED_TRACE(c.Name);
        auto src = MakeSource(c.Format, W, H, c.Alpha);
        Bytes first;
        for (int32_t workers = 1; workers <= 8; ++workers) {
            // The object lives to the end of this pass, so the worker count is in place for the
            // whole save.
            TBands scope(workers);
            const Bytes out = c.Write(*src);
            ASSERT_FALSE(out.empty());
            if (workers == 1)
                first = out;
            else
                EXPECT_TRUE(out == first) << workers << " workers";
        }
        if (c.Name.starts_with("tiff"))
            reads.push_back({c.Name, first});
    }
    TempDir dir;
    const std::string plain = dir.File("plain.tif");
    {
        TMemoryStream m;
        m.WriteBuffer(reads[0].File.data(), int64_t(reads[0].File.size()));
        m.SaveToFile(plain);
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> variants = {
        {"tiles lzw", {"-t", "-w", "64", "-l", "48", "-c", "lzw:2"}},
        {"tiles zip", {"-t", "-w", "128", "-l", "128", "-c", "zip"}},
        {"tiles none", {"-t", "-w", "96", "-l", "32", "-c", "none"}},
        {"tiles jpeg", {"-t", "-w", "64", "-l", "64", "-c", "jpeg:75"}},
        {"tiles jpeg ycbcr", {"-t", "-w", "128", "-l", "64", "-c", "jpeg:r", "-r", "16"}},
        {"strips jpeg", {"-c", "jpeg:90", "-r", "16"}},
        {"planes zip", {"-p", "separate", "-c", "zip", "-r", "16"}},
        {"planes lzw one-row", {"-p", "separate", "-c", "lzw:2", "-r", "1"}},
    };
    for (const auto& [name, args] : variants) {
        std::vector<std::string> cmd = {FindTool("tiffcp")};
        cmd.insert(cmd.end(), args.begin(), args.end());
        const std::string out = dir.File("v.tif");
        cmd.push_back(plain);
        cmd.push_back(out);
        ASSERT_EQ(RunTool(cmd), 0) << name;
        // Each variant overwrites the same v.tif, so its bytes are taken into memory before the
        // next run of tiffcp.
        reads.push_back({name, FileBytes(out)});
    }
    for (const ReadCase& c : reads) {
        SCOPED_TRACE("read " + c.Name);
        Bytes first;
        for (int32_t workers = 1; workers <= 8; ++workers) {
            TBands scope(workers);
            // The lossy JPEG files can be compared exactly too, because each is measured against
            // its own decoding with one worker.
            const Bytes px = TiffPixels(c.File);
            ASSERT_FALSE(px.empty());
            if (workers == 1)
                first = px;
            else
                EXPECT_TRUE(px == first) << workers << " workers";
        }
    }
}

} // namespace workers_test
} // namespace rs
