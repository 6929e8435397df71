// TIFF sample layouts: a matrix of files written at test time by tifffile (whole-byte
// integers, signed integers, 16/32/64-bit floats, planar data, white-is-zero, alpha) and by
// ImageMagick (-depth N packed samples, fill order 2), each decoded with the file's own pixel
// format and compared with the writer's samples (or ImageMagick's decoding) through the
// reader's mapping; where libtiff reads the layout, the 24-bit decoding is compared with
// tiff2rgba as well. A layout with no decoding must fail with the abort flag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "manifest_tsv.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rstiff.h"
#include "rsxbitmaps.h"
#include "stored_raster_test_util.h"
#include "temp_dir.h"
#include "tiff_test_util.h"
#include "tool_runner.h"

namespace rs {
namespace tiff_layout_test {

using namespace rs::test;
using namespace rs::test::stored;
using namespace rs::test::tiff;
using enum TRSPixelFormat;

class TiffLayoutTest : public CodecTest {};

struct TCase {
    std::string Name, File, Expect, Format, Ref, Rgba;
};

std::vector<TCase> ReadCases(const std::string& Path) {
    std::vector<TCase> out;
    std::ifstream in(Path);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTsvLine(line, 6);
        out.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
    }
    return out;
}

// The bitmap's rows without padding (1-bit rows: whole bytes, the bits past the width
// cleared).
Bytes PackedRows(TRSBitmap& B) {
    const int32_t bpp = B.BitCount();
    const size_t len = (size_t(B.Width()) * size_t(bpp) + 7) / 8;
    Bytes out;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        out.insert(out.end(), r, r + len);
        if (bpp == 1 && B.Width() % 8)
            out.back() &= uint8_t(0xFF00 >> (B.Width() % 8));
    }
    return out;
}

const char* FormatName(TRSPixelFormat F) {
    switch (F) {
    case rs1g:
        return "rs1g";
    case rs8g:
        return "rs8g";
    case rs16g:
        return "rs16g";
    case rs24RGB:
        return "rs24RGB";
    case rs48RGB:
        return "rs48RGB";
    case rs32f:
        return "rs32f";
    case rs8p:
        return "rs8p";
    default:
        return "other";
    }
}

// The first difference of two byte strings of samples of Size bytes (little-endian), more
// than Tolerance apart; empty when none.
std::string FirstDifference(const Bytes& Got, const Bytes& Ref, int Size, int64_t Tolerance) {
    if (Got.size() != Ref.size())
        return "sizes " + std::to_string(Got.size()) + " and " + std::to_string(Ref.size());
    for (size_t i = 0; i + size_t(Size) <= Got.size(); i += size_t(Size)) {
        int64_t g = 0, r = 0;
        for (int k = Size - 1; k >= 0; --k) {
            g = (g << 8) | Got[i + size_t(k)];
            r = (r << 8) | Ref[i + size_t(k)];
        }
        if (std::llabs(g - r) > Tolerance)
            return "sample " + std::to_string(i / size_t(Size)) + ": " + std::to_string(g) + " and " +
                   std::to_string(r);
    }
    return "";
}

TEST_F(TiffLayoutTest, EveryLayoutDecodesOrIsRefused) {
    std::string python;
    ASSERT_TRUE(FoundPython("tifffile", python));
    RS_REQUIRE_TOOLS("convert", "tiff2rgba");
    TempDir dir;
    ASSERT_EQ(RunTool({python, DataPath("tiff/make_layouts.py"), dir.Path()}), 0);
    const std::vector<TCase> cases = ReadCases(dir.File("cases.tsv"));
    ASSERT_GT(cases.size(), 80u);
    int equal = 0, withinOne = 0, refused = 0, rgbaChecked = 0;
    std::string failures;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes file = FileBytes(dir.File(c.File));
        auto r =
            ReadTiffBytes(file, true, 0, false, [](TIOParams& p) { p.SetTIFF_Normalize32fImages(false); });
        if (c.Expect == "refuse") {
            if (r->Ok)
                failures += c.Name + ": loaded, a refusal with the abort flag was expected\n";
            else
                ++refused;
            continue;
        }
        if (!r->Ok) {
            failures += c.Name + ": failed\n";
            continue;
        }
        const Bytes ref = FileBytes(dir.File(c.Ref));
        std::string diff;
        bool exact = true;
        if (c.Format == "rgb16a") {
            // 16-bit RGB with associated alpha: the mask takes the alpha's high byte and the
            // colours are the straight ones (through the colour converter to 8 bits).
            EXPECT_EQ(r->Bitmap.PixelFormat(), rs24RGB);
            ASSERT_TRUE(r->Alpha);
            const Bytes got = RGBA8(r->Bitmap, r->Alpha.get());
            Bytes want;
            for (size_t i = 0; i + 1 < ref.size(); i += 2) {
                const int v = ref[i] | (ref[i + 1] << 8);
                want.push_back(uint8_t(((i / 2) % 4 == 3) ? v >> 8 : (v * 255 + 32767) / 65535));
            }
            diff = FirstDifference(got, want, 1, 1);
            exact = FirstDifference(got, want, 1, 0).empty();
        } else if (c.Format == "rs8pa") {
            // Palette indices with an unassociated alpha sample: the alpha as it stands.
            EXPECT_EQ(r->Bitmap.PixelFormat(), rs8p);
            ASSERT_TRUE(r->Alpha);
            Bytes got;
            for (int32_t y = 0; y < r->Bitmap.Height(); ++y) {
                const auto* row = static_cast<const uint8_t*>(r->Bitmap.GetScanLine(y));
                const auto* a = static_cast<const uint8_t*>(r->Alpha->GetScanLine(y));
                for (int32_t x = 0; x < r->Bitmap.Width(); ++x)
                    got.insert(got.end(), {row[x], a[x]});
            }
            diff = FirstDifference(got, ref, 1, 0);
            EXPECT_EQ(r->Bitmap.GetPalette(1).r, 255);
            EXPECT_EQ(r->Bitmap.GetPalette(3).b, 255);
        } else {
            if (FormatName(r->Bitmap.PixelFormat()) != c.Format) {
                failures += c.Name + ": pixel format " + FormatName(r->Bitmap.PixelFormat()) + ", " +
                            c.Format + " expected\n";
                continue;
            }
            const Bytes got = PackedRows(r->Bitmap);
            const int size = c.Format == "rs16g" || c.Format == "rs48RGB" ? 2 : c.Format == "rs32f" ? 4 : 1;
            // Floats through the curve may land one step apart where the power function's
            // last bit differs between libraries.
            const bool curve = c.Name.starts_with("float-rgb");
            diff = FirstDifference(got, ref, size, curve ? 1 : 0);
            exact = FirstDifference(got, ref, size, 0).empty();
            // The parameters describe the bitmap delivered.
            const int bits = c.Format == "rs1g" ? 1 : size * 8;
            EXPECT_EQ(r->Params.BitsPerSample(), bits);
            EXPECT_EQ(r->Params.SamplesPerPixel(), c.Format == "rs24RGB" || c.Format == "rs48RGB" ? 3 : 1);
        }
        if (!diff.empty()) {
            failures += c.Name + ": " + diff + "\n";
            continue;
        }
        ++(exact ? equal : withinOne);
        if (c.Rgba == "yes") {
            // The 8-bit decoding against libtiff's.
            const std::string out = dir.File(c.Name + "_rgba.tif");
            ASSERT_EQ(RunTool({FindTool("tiff2rgba"), "-c", "none", dir.File(c.File), out}), 0);
            Bytes lib;
            {
                auto t = ReadTiffBytes(FileBytes(out));
                ASSERT_TRUE(t->Ok);
                lib = RGBA8(t->Bitmap, t->Alpha.get());
            }
            auto e = ReadTiffBytes(file);
            ASSERT_TRUE(e->Ok);
            const Bytes got = RGBA8(e->Bitmap, e->Alpha.get());
            // 16-bit samples: libtiff rounds to 8 bits, the reader takes the high byte.
            const std::string d =
                FirstDifference(got, lib, 1, c.Name.find("u2") != std::string::npos ? 1 : 0);
            if (!d.empty())
                failures += c.Name + " (tiff2rgba): " + d + "\n";
            ++rgbaChecked;
        }
    }
    std::printf("TIFF layouts: %zu files, %d equal, %d within one step (float curve), %d refused with the "
                "abort flag, %d also equal to tiff2rgba\n",
                cases.size(), equal, withinOne, refused, rgbaChecked);
    EXPECT_TRUE(failures.empty()) << failures;
}

// Signed 8-, 16- and 32-bit grey (SampleFormat 2) at the ends of their ranges, written by
// tifffile and read back by it: we load v + 2^(b-1), the range moved up by half, scaled to the
// delivered depth and rounded (halves up). 8 bits load as v + 128, so -1 is 127, not the 255 an
// unsigned reading makes (ImageMagick 6 reads signed bytes that way); 16 and 32 bits load as
// 16-bit grey in native mode and as its high byte otherwise (grey without native mode as RGB).
TEST_F(TiffLayoutTest, SignedSamplesMoveUpByHalfTheirRange) {
    std::string python;
    ASSERT_TRUE(FoundPython("tifffile", python));
    TempDir dir;
    const std::string script =
        "import sys, numpy as np, tifffile\n"
        "d = np.dtype(sys.argv[1]); i = np.iinfo(d)\n"
        "v = np.array([[i.min, i.min + 1, -1, 0, 1, i.max // 2, i.max - 1, i.max]], d)\n"
        "tifffile.imwrite(sys.argv[2], v, photometric='minisblack')\n"
        "print(' '.join(str(int(x)) for x in tifffile.imread(sys.argv[2]).ravel()))\n";
    for (const auto& [dtype, bits] : {std::pair<const char*, int>{"i1", 8}, {"i2", 16}, {"i4", 32}}) {
        SCOPED_TRACE(dtype);
        const std::string file = dir.File(std::string(dtype) + ".tif");
        std::string out;
        ASSERT_EQ(RunToolCapture({python, "-c", script, dtype, file}, out), 0);
        std::vector<int64_t> peer;
        std::istringstream in(out);
        for (int64_t v; in >> v;)
            peer.push_back(v);
        ASSERT_EQ(peer.size(), 8u);
        EXPECT_EQ(peer[2], -1);
        const uint64_t maxv = (uint64_t{1} << bits) - 1;
        auto scaled = [maxv, bits = bits](int64_t V, uint64_t To) {
            const uint64_t u = static_cast<uint64_t>(V + (int64_t{1} << (bits - 1)));
            return static_cast<int64_t>((static_cast<unsigned __int128>(u) * To + maxv / 2) / maxv);
        };
        for (const bool native : {true, false}) {
            SCOPED_TRACE(native ? "native" : "8 bits");
            auto r = ReadTiffBytes(FileBytes(file), native);
            ASSERT_TRUE(r->Ok);
            ASSERT_EQ(r->Bitmap.Width(), 8);
            const bool wide = native && bits > 8;
            ASSERT_EQ(r->Bitmap.PixelFormat(), wide ? rs16g : native ? rs8g : rs24RGB);
            for (int x = 0; x < 8; ++x) {
                int64_t got;
                if (wide)
                    got = static_cast<const uint16_t*>(r->Bitmap.GetScanLine(0))[x];
                else if (r->Bitmap.PixelFormat() == rs8g)
                    got = static_cast<const uint8_t*>(r->Bitmap.GetScanLine(0))[x];
                else
                    got = static_cast<const uint8_t*>(r->Bitmap.GetScanLine(0))[x * 3];
                const int64_t want = wide        ? scaled(peer[size_t(x)], 65535)
                                     : bits == 8 ? peer[size_t(x)] + 128
                                                 : scaled(peer[size_t(x)], 65535) >> 8;
                EXPECT_EQ(got, want) << "sample " << x << " (" << peer[size_t(x)] << ")";
            }
        }
    }
}

} // namespace tiff_layout_test
} // namespace rs
