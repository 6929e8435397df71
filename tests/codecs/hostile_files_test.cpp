// Files built to make a reader commit gigabytes or loop for minutes, loaded through the I/O
// component as a user's file would be: each must fail cleanly (the abort flag, no
// exception, no image) or decode what it really holds, and the process's resident memory
// must grow little while it does. Every case runs in a forked child whose peak resident
// growth is measured; a watchdog ends the child at 1 GiB, so that a regression fails the
// test instead of the machine.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "byte_fields.h"
#include "classes.h"
#include "file_util.h"
#include "forked_child.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsformats.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tiff_test_util.h"

namespace rs {
namespace hostile_files_test {

using test::Append;
using test::Bytes;
using test::Put16;
using test::Put32;
using test::PutBE16;
using test::PutBE32;

constexpr int64_t kMiB = int64_t{1} << 20;
// The most a load of any of these files may grow the resident set by (the sanitizer's
// own bookkeeping included).
constexpr int64_t kGrowthBudget = 64 * kMiB;
constexpr int64_t kWatchdogCap = 1024 * kMiB;

// ---------------------------------------------------------------- GIF

// Packs LZW codes least significant bit first, with the widths a GIF decoder expects.
Bytes GifCodes(int MinSize, const std::vector<int>& Codes) {
    Bytes out;
    uint32_t acc = 0;
    int bits = 0, width = MinSize + 1, next = (1 << MinSize) + 2;
    bool first = true;
    for (const int c : Codes) {
        acc |= static_cast<uint32_t>(c) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
        if (c == 1 << MinSize) {
            width = MinSize + 1;
            next = (1 << MinSize) + 2;
            first = true;
        } else if (first) {
            first = false;
        } else if (next < 4096 && ++next == 1 << width && width < 12) {
            ++width;
        }
    }
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(acc));
    return out;
}

// The codes of Count pixels of index 0 at the best ratio LZW allows: the table fills with
// ever longer runs, then its longest run repeats.
std::vector<int> RunCodes(int64_t Pixels) {
    std::vector<int> codes = {4, 0};
    int64_t done = 1;
    for (int code = 6; code <= 4095 && done < Pixels; ++code) {
        codes.push_back(code);
        done += code - 4;
    }
    while (done < Pixels) {
        codes.push_back(4095);
        done += 4091;
    }
    return codes;
}

struct GifFrame {
    int X, Y, W, H;
    Bytes Data; // LZW codes, minimum code size 2
};

// Black and White: a global table of those two colours (frames decode to 1 bit a pixel),
// else of four.
Bytes Gif(int ScreenW, int ScreenH, const std::vector<GifFrame>& Frames, bool BlackAndWhite = false) {
    Bytes v = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(v, ScreenW);
    Put16(v, ScreenH);
    if (BlackAndWhite)
        Append(v, {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    else
        Append(v, {0x81, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}); // 4 colours
    for (const GifFrame& f : Frames) {
        Append(v, {0x21, 0xF9, 4, 0, 10, 0, 0, 0});
        v.push_back(0x2C);
        Put16(v, f.X);
        Put16(v, f.Y);
        Put16(v, f.W);
        Put16(v, f.H);
        Append(v, {0, 2});
        for (size_t i = 0; i < f.Data.size(); i += 255) {
            const size_t n = std::min<size_t>(255, f.Data.size() - i);
            v.push_back(static_cast<uint8_t>(n));
            v.insert(v.end(), f.Data.begin() + static_cast<ptrdiff_t>(i),
                     f.Data.begin() + static_cast<ptrdiff_t>(i + n));
        }
        v.push_back(0);
    }
    v.push_back(0x3B);
    return v;
}

// Indices as literal codes, each after a clear code, so every code is 3 bits wide.
Bytes GifLiterals(const std::vector<int>& Indices) {
    std::vector<int> codes;
    for (const int i : Indices) {
        codes.push_back(4);
        codes.push_back(i);
    }
    codes.push_back(5);
    return GifCodes(2, codes);
}

// ---------------------------------------------------------------- PNG

void Chunk(Bytes& v, const char* Kind, const Bytes& Data) {
    PutBE32(v, static_cast<uint32_t>(Data.size()));
    Bytes body(Kind, Kind + 4);
    Append(body, Data);
    Append(v, body);
    PutBE32(v, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

Bytes Png(uint32_t W, uint32_t H, int Depth, int Colour, bool Interlaced, const std::vector<Bytes>& Idat,
          const Bytes& Text = {}) {
    Bytes v = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutBE32(ihdr, W);
    PutBE32(ihdr, H);
    Append(ihdr, {static_cast<uint8_t>(Depth), static_cast<uint8_t>(Colour), 0, 0,
                  static_cast<uint8_t>(Interlaced)});
    Chunk(v, "IHDR", ihdr);
    if (!Text.empty())
        Chunk(v, "tEXt", Text);
    for (const Bytes& d : Idat)
        Chunk(v, "IDAT", d);
    Chunk(v, "IEND", {});
    return v;
}

// Rows of zeros (each with its filter byte) deflated, the rows fed one at a time.
Bytes DeflatedZeroRows(int64_t RowBytes, int64_t Rows) {
    z_stream z{};
    deflateInit(&z, 9);
    const Bytes row(static_cast<size_t>(RowBytes + 1), 0);
    Bytes out;
    uint8_t buf[65536];
    for (int64_t y = 0; y <= Rows; ++y) {
        const bool last = y == Rows;
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// ---------------------------------------------------------------- JPEG

Bytes Segment(uint8_t Marker, const Bytes& Data) {
    Bytes v = {0xFF, Marker};
    PutBE16(v, static_cast<uint32_t>(Data.size() + 2));
    Append(v, Data);
    return v;
}

// SOI, tables and a one-component frame header; the Huffman tables code only category 0
// (DC) and the end of block (AC), each as the bit 0.
Bytes JpegHead(uint16_t W, uint16_t H, bool Progressive) {
    Bytes v = {0xFF, 0xD8};
    Bytes dqt = {0};
    dqt.insert(dqt.end(), 64, 1);
    Append(v, Segment(0xDB, dqt));
    Bytes sof = {8};
    PutBE16(sof, H);
    PutBE16(sof, W);
    Append(sof, {1, 1, 0x11, 0});
    Append(v, Segment(Progressive ? 0xC2 : 0xC0, sof));
    Bytes dht = {0x00, 1};
    dht.insert(dht.end(), 15, 0);
    dht.push_back(0);
    Append(dht, {0x10, 1});
    dht.insert(dht.end(), 15, 0);
    dht.push_back(0);
    Append(v, Segment(0xC4, dht));
    return v;
}

// A progressive Side x Side grey image: a DC scan (one bit of zero difference per block),
// then Scans empty AC scans.
Bytes JpegScans(int Scans, int32_t Side = 1024) {
    Bytes v = JpegHead(Side, Side, true);
    Append(v, Segment(0xDA, {1, 1, 0, 0, 0, 0}));
    v.insert(v.end(), static_cast<size_t>(Side) * Side / 512, 0);
    const Bytes ac = Segment(0xDA, {1, 1, 0, 1, 63, 0});
    for (int i = 0; i < Scans; ++i) {
        Append(v, ac);
        v.push_back(0);
    }
    Append(v, {0xFF, 0xD9});
    return v;
}

// ---------------------------------------------------------------- BMP, PCX, others

Bytes RleBmp(int32_t W, int32_t H, int Bits, const Bytes& Data) {
    const uint32_t palette = 4u << Bits;
    const uint32_t offset = 14 + 40 + palette;
    Bytes v = {'B', 'M'};
    Put32(v, offset + static_cast<uint32_t>(Data.size()));
    Put32(v, 0);
    Put32(v, offset);
    Put32(v, 40);
    Put32(v, static_cast<uint32_t>(W));
    Put32(v, static_cast<uint32_t>(H));
    Put16(v, 1);
    Put16(v, static_cast<uint32_t>(Bits));
    Put32(v, Bits == 4 ? 2 : 1);
    Put32(v, static_cast<uint32_t>(Data.size()));
    Put32(v, 2835);
    Put32(v, 2835);
    Put32(v, 0);
    Put32(v, 0);
    v.insert(v.end(), palette, 0);
    Append(v, Data);
    return v;
}

Bytes Pcx(int W, int H, int Bits, int Planes, const Bytes& Data) {
    int bpl = (W * Bits + 7) / 8;
    bpl += bpl & 1;
    Bytes v = {10, 5, 1, static_cast<uint8_t>(Bits)};
    Put16(v, 0);
    Put16(v, 0);
    Put16(v, static_cast<uint32_t>(W - 1));
    Put16(v, static_cast<uint32_t>(H - 1));
    Put16(v, 72);
    Put16(v, 72);
    v.insert(v.end(), 48, 0);
    v.push_back(0);
    v.push_back(static_cast<uint8_t>(Planes));
    Put16(v, static_cast<uint32_t>(bpl));
    Put16(v, 1);
    v.insert(v.end(), 58, 0);
    Append(v, Data);
    return v;
}

Bytes Tga(uint8_t Type, uint16_t W, uint16_t H, uint8_t Bits, const Bytes& Data) {
    Bytes v = {0, 0, Type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(v, W);
    Put16(v, H);
    v.push_back(Bits);
    v.push_back(0x20);
    Append(v, Data);
    return v;
}

Bytes Text(const std::string& S) {
    return Bytes(S.begin(), S.end());
}

// ---------------------------------------------------------------- loading

struct LoadResult {
    bool Ok = false;
    int32_t Width = 0, Height = 0;
};

// Loads Data through the component, the format found by content, in this process.
LoadResult Load(const Bytes& Data, TRSBitmap& Bitmap) {
    TMemoryStream s;
    s.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    s.SetPosition(0);
    const std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&Bitmap);
    LoadResult r;
    r.Ok = io->LoadFromStream(s, 0) && !io->Aborting();
    r.Width = Bitmap.Width();
    r.Height = Bitmap.Height();
    return r;
}

class HostileFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        RegisterCodecsUnits();
        RegisterRastrumIOForBitmaps();
    }
    TRSStaticUnitsScope fUnits;
};

struct HostileCase {
    const char* name;
    std::function<Bytes()> make;
    // 0 x 0: the load must fail; else the size it must decode to.
    int32_t width = 0, height = 0;
};

std::vector<HostileCase> Cases() {
    const Bytes onePixel = GifCodes(2, {4, 0, 5});
    return {
        {"GIF: two 1x1 frames on a 32768x32768 screen",
         [=] {
             return Gif(32768, 32768, {{0, 0, 1, 1, onePixel}, {1, 1, 1, 1, onePixel}});
         }},
        {"GIF: two 1x1 frames on a 16384x16384 screen",
         [=] {
             return Gif(16384, 16384, {{0, 0, 1, 1, onePixel}, {1, 1, 1, 1, onePixel}});
         }},
        {"GIF: one 1x1 frame inside a 32768x32768 screen",
         [=] {
             return Gif(32768, 32768, {{5, 5, 1, 1, onePixel}});
         }},
        {"GIF: an 8000x8000 frame of one pixel's data",
         [=] {
             return Gif(8000, 8000, {{0, 0, 8000, 8000, onePixel}});
         }},
        {"GIF: LZW bomb of 20000x20000 (beyond the pixel budget)",
         [] {
             return Gif(20000, 20000, {{0, 0, 20000, 20000, GifCodes(2, RunCodes(int64_t{20000} * 20000))}});
         }},
        {"PNG: 16100x16100 RGB without pixel data",
         [] {
             return Png(16100, 16100, 8, 2, false, {},
                        Text(std::string("Comment\0", 8) + std::string(22, 'x')));
         }},
        {"PNG: 2000x2000 RGBA, an empty IDAT", [] { return Png(2000, 2000, 8, 6, false, {{}}); }},
        {"PNG: zlib bomb of 32768x32768 1-bit grey",
         [] { return Png(32768, 32768, 1, 0, false, {DeflatedZeroRows(4096, 32768)}); }},
        {"PNG: 2300x2300 interlaced RGB, four rows of data",
         [] { return Png(2300, 2300, 8, 2, true, {DeflatedZeroRows(3 * 2300, 4)}); }},
        {"JPEG: 32768x32768 grey, 585 KB of comments and 16 bytes of scan",
         [] {
             Bytes v = JpegHead(32768, 32768, false);
             for (int i = 0; i < 9; ++i)
                 Append(v, Segment(0xFE, Bytes(65000, 0)));
             Append(v, Segment(0xDA, {1, 1, 0, 0, 63, 0}));
             v.insert(v.end(), 16, 0);
             Append(v, {0xFF, 0xD9});
             return v;
         }},
        {"JPEG: 4000x4000, 8 bytes of scan",
         [] {
             Bytes v = JpegHead(4000, 4000, false);
             Append(v, Segment(0xDA, {1, 1, 0, 0, 63, 0}));
             v.insert(v.end(), 8, 0);
             Append(v, {0xFF, 0xD9});
             return v;
         }},
        {"JPEG: progressive, 600 empty scans", [] { return JpegScans(600); }},
        {"PCX: 8192x4096 of four 1-bit planes, 16 bytes of runs",
         [] { return Pcx(8192, 4096, 1, 4, Bytes(8, 0xFF)); }},
        {"PCX: 4000x1400 24-bit, 16 bytes of runs", [] { return Pcx(4000, 1400, 8, 3, Bytes(16, 0xFF)); }},
        {"PPM: 30000x30000, 16 bytes of pixels",
         [] {
             Bytes v = Text("P6\n30000 30000\n255\n");
             v.insert(v.end(), 16, 0);
             return v;
         }},
        {"PGM: 32767x32767 16-bit, no pixels", [] { return Text("P5\n32767 32767\n65535\n"); }},
        {"TGA: 30000x30000 24-bit, no pixels", [] { return Tga(2, 30000, 30000, 24, {}); }},
        {"TGA: 2000x2000 32-bit RLE, one run",
         [] {
             return Tga(10, 2000, 2000, 32, {0xFF, 0, 0, 0, 0});
         }},
        {"WBMP: 32767x32767, no pixels", [] { return Bytes{0, 0, 0x81, 0xFF, 0x7F, 0x81, 0xFF, 0x7F}; }},
        {"BMP: 30000x30000 RLE8 of 200 deltas",
         [] {
             Bytes d;
             for (int i = 0; i < 200; ++i)
                 Append(d, {0, 2, 0xFF, 0xFF});
             Append(d, {0, 1});
             return RleBmp(30000, 30000, 8, d);
         }},
        {"BMP: 8192x4096 RLE4, end of bitmap at once",
         [] {
             return RleBmp(8192, 4096, 4, {0, 1});
         }},
        {"BMP: 4096x4096 RLE8, end of bitmap at once",
         [] {
             return RleBmp(4096, 4096, 8, {0, 1});
         }},
        {"GIF: a 65535x255 frame of two pixels and an end code",
         [] {
             return Gif(16, 1, {{0, 0, 65535, 255, GifCodes(2, {4, 1, 1, 5})}});
         }},
        // A valid 12000x12000 black-and-white frame from 64 KB of codes: decoded row by row
        // into its 17 MiB of 1-bit rows, never into a byte a pixel first.
        {"GIF: 12000x12000 two colours, an LZW bomb its data fill",
         [] {
             return Gif(12000, 12000, {{0, 0, 12000, 12000, GifCodes(2, RunCodes(int64_t{12000} * 12000))}},
                        true);
         },
         12000, 12000},
        // What a small file does hold decodes, committing only the rows the data reach.
        {"BMP: 2048x2048 RLE8, end of bitmap at once",
         [] {
             return RleBmp(2048, 2048, 8, {0, 1});
         },
         2048, 2048},
    };
}

TEST_F(HostileFiles, FailCleanlyOrDecodeWithLittleMemory) {
    EXPECT_EQ(ImagePixelBudget(), RSDefaultImagePixelBudget); // the real limits
    for (const HostileCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.make();
        const test::ChildOutcome r = test::RunInChild(
            [&] {
                TRSBitmap b;
                const LoadResult l = Load(file, b);
                if (c.width == 0) // a reader may keep the rows it read, with the flag
                    return l.Ok ? 1 : 0;
                return l.Ok && l.Width == c.width && l.Height == c.height ? 0 : 2;
            },
            kWatchdogCap);
        std::printf("[  figure  ] %s (%zu bytes): peak resident growth %.1f MiB\n", c.name, file.size(),
                    static_cast<double>(r.PeakGrowth) / static_cast<double>(kMiB));
        ASSERT_TRUE(r.Exited) << "killed by signal " << r.Signal;
        ASSERT_NE(r.ExitCode, test::kRssCapExit) << "committed more than 1 GiB";
        EXPECT_EQ(r.ExitCode, 0) << (r.ExitCode == 1 ? "taken as an image" : "not decoded as it should");
        // The figure arrived (a child whose resident set shrank while it ran reports less than 0).
        EXPECT_NE(r.PeakGrowth, -1) << "the child reported no figure";
        EXPECT_LT(r.PeakGrowth, kGrowthBudget);
    }
}

// Pages of 8192 x 8192 in one strip, a 1-bit palette page from 8 KB of Deflate data and a grey
// page from 50 KB of LZW codes, converted to PNG as `rastrum convert` converts them (the
// component's conversion, rows from reader to writer): the strip's rows go to the writer a
// band at a time from one decoder, so the conversion never holds the page's 192 MiB of 24-bit
// rows, nor its decoded strip. A small picture is converted in this process first, so that what
// a conversion starts once (the writer's library, the worker threads) is not the child's figure.
TEST_F(HostileFiles, PagesInOneStripConvertABandAtATime) {
    constexpr int32_t kSide = 8192;
    struct TCase {
        const char* Name;
        int32_t Bits, Compression, Photometric;
        Bytes Strip;
    };
    const TCase cases[] = {
        {"1-bit palette, Deflate", 1, 8, 3,
         [] {
             const Bytes zeros(size_t{kSide} * kSide / 8, 0);
             Bytes z(compressBound(static_cast<uLong>(zeros.size())));
             uLongf n = static_cast<uLongf>(z.size());
             EXPECT_EQ(compress2(z.data(), &n, zeros.data(), static_cast<uLong>(zeros.size()), 9), Z_OK);
             z.resize(n);
             return z;
         }()},
        {"8-bit grey, LZW", 8, 5, 1, test::tiff::LzwCodes(test::tiff::LzwZeroCodes(int64_t{kSide} * kSide))},
    };
    test::TempDir dir;
    // Converts In (format Code) to PNG; whether it went by rows, the bitmap untouched.
    auto convert = [&](const std::string& In, int32_t Code, int32_t Width) {
        TRSBitmap none;
        const std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&none);
        return io->ConvertFile(In, Code, dir.File("out.png"), ft::PNG) ==
                   TRastrumIO::TConvertResult::crDone &&
               none.IsEmpty() && io->Params().Width() == Width;
    };
    test::WriteAll(dir.File("small.ppm"), "P6\n64 64\n255\n" + std::string(64 * 64 * 3, '\x40'));
    ASSERT_TRUE(convert(dir.File("small.ppm"), ft::PXM, 64));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        test::tiff::TiffBuilder b;
        auto& p = b.SimplePage(kSide, kSide, c.Bits, 1, c.Photometric, c.Compression);
        if (c.Photometric == 3)
            test::tiff::TiffBuilder::Set(p, 320, 3, {0xFFFF, 0, 0xFFFF, 0, 0x8000, 0});
        p.Strips.push_back(c.Strip);
        test::WriteAll(dir.File("in.tif"), b.Build());
        const test::ChildOutcome r = test::RunInChild(
            [&] { return convert(dir.File("in.tif"), ft::TIFF, kSide) ? 0 : 1; }, kWatchdogCap);
        std::printf(
            "[  figure  ] TIFF in one strip, %s (%zu bytes of data) to PNG: peak resident growth %.1f MiB\n",
            c.Name, c.Strip.size(), static_cast<double>(r.PeakGrowth) / static_cast<double>(kMiB));
        ASSERT_TRUE(r.Exited) << "killed by signal " << r.Signal;
        ASSERT_NE(r.ExitCode, test::kRssCapExit) << "committed more than 1 GiB";
        EXPECT_EQ(r.ExitCode, 0) << "not converted by rows";
        EXPECT_NE(r.PeakGrowth, -1);
        // A band, the rows the PNG writer gathers and what the sanitizer keeps of freed blocks
        // (about 60 MiB together): under half the page's 24-bit rows, which one band held whole.
        EXPECT_LT(r.PeakGrowth, int64_t{kSide} * kSide * 3 / 2);
    }
}

// A HEIF grid of 8 x 8 tile items of 512 x 512 pixels over the data of one tile: its 4096 x 4096
// canvas is weighed against the 1.6 KB of that tile, not the file's 200 KB, and refused before
// the library makes it (heif-convert decodes it at 103 MiB). So is an overlay's canvas of
// 4096 x 4096 over one 64 x 64 tile in a file of 200 KB, and a file of 5,000 thumbnail items is refused
// before the library's parsing (which grows with the square of the item count) starts. The HEIF module and
// its decoders are started in this process first (a whole 2 x 2 grid), so that the child's figure is the
// load's own.
TEST_F(HostileFiles, AHeifGridOverTheDataOfOneTileIsRefusedWithLittleMemory) {
    const std::string dir = std::string(RS_TEST_DATA) + "/heic/grid/";
    TRSBitmap whole;
    const LoadResult w = Load(test::ReadBytes(dir + "grid-2x2.heic"), whole);
    ASSERT_TRUE(w.Ok);
    EXPECT_EQ(w.Width, 100);
    for (const char* name :
         {"grid-8x8-one-large-tile.heic", "overlay-4096-one-tile.heic", "items-5000-thumbnails.heic"}) {
        SCOPED_TRACE(name);
        const Bytes file = test::ReadBytes(dir + name);
        const test::ChildOutcome r = test::RunInChild(
            [&] {
                TRSBitmap b;
                return Load(file, b).Ok ? 1 : 0;
            },
            kWatchdogCap);
        std::printf("[  figure  ] HEIF %s (%zu bytes): peak resident growth %.1f MiB\n", name, file.size(),
                    static_cast<double>(r.PeakGrowth) / static_cast<double>(kMiB));
        ASSERT_TRUE(r.Exited) << "killed by signal " << r.Signal;
        EXPECT_EQ(r.ExitCode, 0) << "taken as an image";
        EXPECT_NE(r.PeakGrowth, -1);
        EXPECT_LT(r.PeakGrowth, kGrowthBudget);
    }
}

// The scan limit: a progressive file of 400 scans (beyond any real one, within the limit)
// still decodes, to the grey that its zero coefficients give (Pillow decodes it to 128
// everywhere); one of 600 is refused (in the table above). Larger images get a share of
// the same work: 125 scans at 2048 x 2048 (4 megapixels), never fewer than 100.
TEST_F(HostileFiles, ScansUpToTheLimitDecode) {
    TRSBitmap b;
    const LoadResult l = Load(JpegScans(400), b);
    ASSERT_TRUE(l.Ok);
    ASSERT_EQ(l.Width, 1024);
    ASSERT_EQ(l.Height, 1024);
    for (const int32_t y : {0, 511, 1023}) {
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
        for (const int32_t x : {0, 700, 1023})
            EXPECT_EQ(row[3 * x], 128) << x << "," << y;
    }
    struct TCase {
        int Scans;
        int32_t Side;
        bool Ok;
    };
    for (const TCase c :
         {TCase{120, 2048, true}, TCase{130, 2048, false}, TCase{99, 2560, true}, TCase{102, 2560, false}}) {
        SCOPED_TRACE(std::to_string(c.Scans) + " scans at " + std::to_string(c.Side));
        TRSBitmap big;
        EXPECT_EQ(Load(JpegScans(c.Scans, c.Side), big).Ok, c.Ok);
    }
}

// A single GIF frame that does not cover its logical screen is shown on the screen, as an
// animation's frames are: the frame at its place, the rest transparent.
TEST_F(HostileFiles, OneGifFrameIsComposedOnItsScreen) {
    TRSBitmap b;
    const LoadResult l = Load(Gif(4, 3, {{1, 1, 2, 2, GifLiterals({1, 0, 0, 1})}}), b);
    ASSERT_TRUE(l.Ok);
    ASSERT_EQ(l.Width, 4);
    ASSERT_EQ(l.Height, 3);
    ASSERT_TRUE(b.HasAlphaChannel());
    for (int32_t y = 0; y < 3; ++y) {
        const auto* a = static_cast<const uint8_t*>(b.AlphaChannel()->GetScanLine(y));
        for (int32_t x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x <= 2 && y >= 1;
            EXPECT_EQ(a[x], inside ? 255 : 0) << x << "," << y;
            if (inside) {
                const TRGB p = b.GetPixels(x, y);
                const uint8_t want = (x - 1) == (y - 1) ? 255 : 0; // indices 1 0 / 0 1
                EXPECT_EQ(p.r, want) << x << "," << y;
            }
        }
    }
    // A frame that covers its screen is the picture itself.
    TRSBitmap c;
    const LoadResult m = Load(Gif(2, 2, {{0, 0, 2, 2, GifLiterals({1, 0, 0, 1})}}), c);
    ASSERT_TRUE(m.Ok);
    EXPECT_EQ(m.Width, 2);
    EXPECT_FALSE(c.HasAlphaChannel());
}

} // namespace hostile_files_test
} // namespace rs
