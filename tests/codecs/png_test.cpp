// The PNG codec: the conformance files (PngSuite, libpng's and image-rs's test images)
// against the reference RGBA8 hashes of their manifest, the corrupt ones refused cleanly,
// the reader's layouts and parameters, and our files checked by other programs (pngcheck,
// Pillow, ImageMagick's identify, exiftool, python's zlib). Tests that need a program fail
// when it is missing (Debian packages pngcheck, python3-pil, imagemagick,
// libimage-exiftool-perl).
#include <gtest/gtest.h>
#include <zlib.h>

#include "byteorder.h"
#include "codecs_started.h"
#include "manifest_tsv.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../common/trickle_stream.h"
#include "classes.h"
#include "hash.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsplugins.h"
#include "rspng.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace png_test {

using Bytes = std::vector<uint8_t>;
using enum TRSPixelFormat;

const std::string kDir = std::string(RS_TEST_DATA) + "/png/";

Bytes ReadFile(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteFile(const std::string& Name, const Bytes& B) {
    std::ofstream out(Name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
}
std::string Sha256(const Bytes& v) {
    return HashToHex(THashAlgorithm::haSHA256, v.data(), v.size());
}
uint32_t Get32BE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The chunks of a PNG file in order: type and data.
struct Chunk {
    std::string type;
    Bytes data;
};
std::vector<Chunk> Chunks(const Bytes& F) {
    std::vector<Chunk> r;
    size_t at = 8;
    while (at + 12 <= F.size()) {
        const uint32_t len = Get32BE(F.data() + at);
        if (at + 12 + len > F.size())
            break;
        r.push_back({std::string(F.begin() + at + 4, F.begin() + at + 8),
                     Bytes(F.begin() + at + 8, F.begin() + at + 8 + len)});
        at += 12 + len;
    }
    return r;
}
const Chunk* FindChunk(const std::vector<Chunk>& C, const std::string& Type) {
    for (const Chunk& c : C)
        if (c.type == Type)
            return &c;
    return nullptr;
}

// The image as 8-bit RGBA, top row first, alpha from the alpha channel (255 without one).
// 16-bit grey is brought to 8 bits by ImageMagick's rule (v / 257, truncated) when
// Divided16, else by its high byte.
Bytes RGBA8(TRSBitmap& B, bool Divided16 = false) {
    Bytes v;
    v.reserve(static_cast<size_t>(B.Width()) * B.Height() * 4);
    TRSBitmap* alpha = B.HasAlphaChannel() ? B.AlphaChannel() : nullptr;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanLine(y)) : nullptr;
        const void* row = B.GetScanLine(y);
        for (int32_t x = 0; x < B.Width(); ++x) {
            TRGB c;
            if (B.PixelFormat() == rs24RGB) {
                c = static_cast<const TRGB*>(row)[x];
            } else if (B.PixelFormat() == rs16g) {
                const uint16_t s = static_cast<const uint16_t*>(row)[x];
                const auto g = static_cast<uint8_t>(Divided16 ? s / 257 : s >> 8);
                c = TRGB{g, g, g};
            } else {
                c = B.GetPixels(x, y);
            }
            v.insert(v.end(), {c.r, c.g, c.b, static_cast<uint8_t>(a ? a[x] : 255)});
        }
    }
    return v;
}

// What a read gave.
struct ReadResult {
    bool ok = false;
    TRSBitmap bitmap;
    TIOParams params;
    int32_t progressCalls = 0;
    int32_t lastPercent = -1;
};

std::unique_ptr<ReadResult> ReadStream(TStream& S, bool Native = false, bool Preview = false) {
    auto r = std::make_unique<ReadResult>();
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    prog.OnProgress = [p = r.get()](TObject*, int32_t Percent) {
        ++p->progressCalls;
        p->lastPercent = Percent;
    };
    r->params.SetNativePixelFormat(Native);
    ReadPNGStream(S, r->bitmap, r->params, prog, Preview);
    r->ok = !aborting;
    return r;
}

std::unique_ptr<ReadResult> ReadBytes(const Bytes& b, bool Native = false, bool Preview = false) {
    TMemoryStream s;
    if (!b.empty())
        s.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    s.SetPosition(0);
    return ReadStream(s, Native, Preview);
}

Bytes Written(TRSBitmap& B, TIOParams& P, TRSMask* Mask = nullptr, bool* Ok = nullptr) {
    TMemoryStream s;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    WritePNGStream(s, B, P, prog, Mask);
    if (Ok)
        *Ok = !aborting;
    else
        EXPECT_FALSE(aborting);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

// A colourful rs24RGB test image: gradients with a few flat areas.
TRSBitmap ColourImage(int32_t W, int32_t H) {
    TRSBitmap b(W, H, rs24RGB);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 255 / std::max(W - 1, 1));
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / std::max(H - 1, 1));
            row[3 * x + 2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
        }
    }
    return b;
}

// A mask with a transparent left quarter, a half-transparent band and the rest opaque.
std::unique_ptr<TRSMask> TestMask(int32_t W, int32_t H) {
    auto m = std::make_unique<TRSMask>();
    m->AllocateBits(W, H, 8, true);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(m->GetScanLine(y));
        for (int32_t x = 0; x < W; ++x)
            row[x] = x < W / 4 ? 0 : x < W / 2 ? 128 : 255;
    }
    m->SetFull(false);
    return m;
}

// Starts the components for each test.
using PNGCodec = rs::test::CodecsStarted;

// ---------------------------------------------------------------------------
// The conformance files

using rs::test::TTsvRow;

std::vector<TTsvRow> Manifest() {
    return rs::test::ReadManifestTsv(kDir + "manifest.tsv");
}

// The reference decodes grey 16-bit files by ImageMagick's rule (v / 257, truncated);
// those are read in their own layout and brought to 8 bits the same way.
bool DividedGrey16Reference(const TTsvRow& R, const Bytes& File) {
    if (R.tool.rfind("imagemagick", 0) != 0 || File.size() < 26)
        return false;
    return File[24] == 16 && File[25] == 0; // IHDR: depth 16, colour type 0
}

// Valid files whose reference differs from a correct decoding, and why: the colours are
// compared with the reference and the transparency is checked on its own.
//  - Grey of 2 and 4 bits with tRNS: Pillow compares the unscaled tRNS level with the
//    scaled samples, so its reference is opaque; here the pixels of that level are
//    transparent.
//  - Grey of 16 bits with tRNS: ImageMagick's reference (used for 16-bit grey) leaves the
//    tRNS out for these files.
const std::map<std::string, const char*> kTransparencyDiffers = {
    {"libpng-testpngs/gray-1-tRNS.png", "Pillow"},
    {"libpng-testpngs/gray-1-sRGB-tRNS.png", "Pillow"},
    {"libpng-testpngs/gray-2-tRNS.png", "Pillow"},
    {"libpng-testpngs/gray-2-sRGB-tRNS.png", "Pillow"},
    {"libpng-testpngs/gray-4-tRNS.png", "Pillow"},
    {"libpng-testpngs/gray-4-sRGB-tRNS.png", "Pillow"},
    {"pngsuite/tbbn0g04.png", "Pillow"},
    {"libpng-testpngs/gray-16-tRNS.png", "ImageMagick"},
    {"libpng-testpngs/gray-16-1.8-tRNS.png", "ImageMagick"},
    {"libpng-testpngs/gray-16-linear-tRNS.png", "ImageMagick"},
    {"libpng-testpngs/gray-16-sRGB-tRNS.png", "ImageMagick"},
};
// Palette indices beyond the palette: Pillow shows the grey ramp there (index 255 white),
// the PNG library black. Nothing in the format says which; this file is compared by size
// only.
const std::set<std::string> kIndexBeyondPalette = {"image-png-bugfixes/invalid_palette_index.png"};

TEST_F(PNGCodec, ConformanceFilesMatchTheirReferences) {
    const std::vector<TTsvRow> rows = Manifest();
    ASSERT_GT(rows.size(), 300u);
    int valid = 0, matched = 0, colourMatched = 0, refused = 0, invalid = 0;
    std::string mismatches, invalidRead;
    for (const TTsvRow& r : rows) {
        SCOPED_TRACE(r.file);
        const Bytes file = ReadFile(kDir + r.file);
        ASSERT_FALSE(file.empty());
        const bool divided = DividedGrey16Reference(r, file);
        auto res = ReadBytes(file, divided);
        if (r.expect == "invalid") {
            ++invalid;
            if (res->ok)
                invalidRead += " " + r.file;
            else
                ++refused;
            continue;
        }
        if (r.expect != "valid" || r.hash.empty())
            continue; // questionable: a clean refusal or a sane image, never a sanitizer report
        ++valid;
        if (!res->ok) {
            mismatches += " " + r.file + "(refused)";
            continue;
        }
        EXPECT_EQ(res->bitmap.Width(), r.width);
        EXPECT_EQ(res->bitmap.Height(), r.height);
        const Bytes ours = RGBA8(res->bitmap, divided);
        if (Sha256(ours) == r.hash) {
            ++matched;
        } else if (kTransparencyDiffers.count(r.file)) {
            // The reference's colours with its alpha made opaque.
            Bytes opaque = ours;
            for (size_t i = 3; i < opaque.size(); i += 4)
                opaque[i] = 255;
            if (Sha256(opaque) == r.hash && res->bitmap.HasAlphaChannel())
                ++colourMatched;
            else
                mismatches += " " + r.file;
        } else if (!kIndexBeyondPalette.count(r.file)) {
            mismatches += " " + r.file;
        }
    }
    EXPECT_TRUE(mismatches.empty()) << "differ from their reference:" << mismatches;
    EXPECT_EQ(refused, invalid) << "invalid files read without the abort flag:" << invalidRead;
    std::cout << "[ PNG      ] " << matched << " of " << valid << " valid files equal their reference, "
              << colourMatched << " more in their colours (tRNS the reference leaves out); " << refused
              << " of " << invalid << " invalid files refused\n";
}

// A million random bytes after the signature, and the same with a valid header in front:
// refused, nothing huge allocated.
TEST_F(PNGCodec, RandomBytesAfterTheSignatureFailCleanly) {
    std::mt19937 rng(16);
    Bytes f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (int i = 0; i < 1000000; ++i)
        f.push_back(static_cast<uint8_t>(rng()));
    auto r = ReadBytes(f);
    EXPECT_FALSE(r->ok);

    Bytes valid = ReadFile(kDir + "pngsuite/basn2c08.png");
    ASSERT_GT(valid.size(), 33u);
    Bytes headed(valid.begin(), valid.begin() + 33); // signature and IHDR
    headed.insert(headed.end(), f.begin() + 8, f.end());
    r = ReadBytes(headed);
    EXPECT_FALSE(r->ok);
}

// Data that end before the last row: the rows that came stay and the abort flag is set.
// Data that end after the last row (IEND cut off) read as complete.
TEST_F(PNGCodec, TruncatedFilesKeepTheirRowsAndEndingsAfterTheImageAreAccepted) {
    TRSBitmap src = ColourImage(64, 256);
    TIOParams p;
    p.SetSamplesPerPixel(3);
    p.SetBitsPerSample(8);
    p.SetPNG_Compression(0); // stored: the rows sit in the file in order
    const Bytes full = Written(src, p);
    auto whole = ReadBytes(full);
    ASSERT_TRUE(whole->ok);

    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2));
    auto half = ReadBytes(cut);
    EXPECT_FALSE(half->ok);
    ASSERT_EQ(half->bitmap.Height(), 256);
    EXPECT_EQ(std::memcmp(half->bitmap.GetScanLine(10), whole->bitmap.GetScanLine(10), 64 * 3), 0)
        << "the rows decoded before the end stay";

    const Bytes noEnd(full.begin(), full.end() - 12); // without IEND
    auto tail = ReadBytes(noEnd);
    EXPECT_TRUE(tail->ok);
    EXPECT_EQ(Sha256(RGBA8(tail->bitmap)), Sha256(RGBA8(whole->bitmap)));
}

// The layouts the reader gives, by file and option.
TEST_F(PNGCodec, ReaderLayouts) {
    struct Case {
        const char* file;
        bool native;
        TRSPixelFormat format;
        bool alpha;
        int32_t bits, samples;
    };
    const Case cases[] = {
        {"pngsuite/tbbn3p08.png", true, rs8p, true, 8, 1},     // palette with tRNS
        {"pngsuite/tbbn3p08.png", false, rs24RGB, true, 8, 1}, // the same expanded
        {"pngsuite/basn3p08.png", true, rs8p, false, 8, 1},
        {"pngsuite/basn0g16.png", true, rs16g, false, 16, 1},
        {"pngsuite/basn0g16.png", false, rs24RGB, false, 8, 1}, // the bits delivered
        {"pngsuite/basn0g08.png", true, rs8g, false, 8, 1},
        {"pngsuite/basn0g01.png", false, rs1g, false, 1, 1},
        {"pngsuite/tbbn0g04.png", false, rs24RGB, true, 4, 1},        // grey with a transparent level
        {"libpng-testpngs/gray-1-tRNS.png", false, rs1g, true, 1, 1}, // bilevel keeps its tRNS
        {"pngsuite/basn3p01.png", false, rs24RGB, false, 8, 1},       // 1-bit palette: its colours
        {"pngsuite/basn3p02.png", true, rs24RGB, false, 8, 1},        // native only from 8 bits
        {"pngsuite/basn2c16.png", true, rs48RGB, false, 16, 3},
        {"pngsuite/basn2c16.png", false, rs24RGB, false, 8, 3},
        {"pngsuite/basn4a08.png", false, rs24RGB, true, 8, 2},
        {"pngsuite/basn6a16.png", true, rs24RGB, true, 8, 4},
        {"pngsuite/tbrn2c08.png", false, rs24RGB, true, 8, 3}, // RGB with a tRNS colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.native ? " native" : ""));
        auto r = ReadBytes(ReadFile(kDir + c.file), c.native);
        ASSERT_TRUE(r->ok);
        EXPECT_EQ(r->bitmap.PixelFormat(), c.format);
        EXPECT_EQ(r->bitmap.HasAlphaChannel(), c.alpha);
        if (c.alpha) {
            EXPECT_FALSE(r->bitmap.AlphaChannel()->Full());
        }
        EXPECT_EQ(r->params.BitsPerSample(), c.bits);
        EXPECT_EQ(r->params.SamplesPerPixel(), c.samples);
        EXPECT_EQ(r->params.ImageCount(), 1);
    }
}

// Pixels of the native layouts: the palette and its alpha, 16-bit samples in host order
// (checked against the 8-bit decode of the same file), 1-bit palettes in their colours.
TEST_F(PNGCodec, NativeLayoutsKeepTheFilesValues) {
    auto pal = ReadBytes(ReadFile(kDir + "pngsuite/tbbn3p08.png"), true);
    auto rgb = ReadBytes(ReadFile(kDir + "pngsuite/tbbn3p08.png"), false);
    ASSERT_TRUE(pal->ok && rgb->ok);
    EXPECT_EQ(RGBA8(pal->bitmap), RGBA8(rgb->bitmap));
    ASSERT_GT(pal->params.ColorMapCount(), 0);
    EXPECT_EQ(pal->bitmap.GetPalette(0), pal->params.ColorMap()[0]);

    for (const char* f : {"pngsuite/basn0g16.png", "pngsuite/basn2c16.png"}) {
        SCOPED_TRACE(f);
        auto wide = ReadBytes(ReadFile(kDir + f), true);
        auto narrow = ReadBytes(ReadFile(kDir + f), false);
        ASSERT_TRUE(wide->ok && narrow->ok);
        bool allHigh = true, someLow = false;
        for (int32_t y = 0; y < wide->bitmap.Height(); ++y) {
            const auto* w = static_cast<const uint16_t*>(wide->bitmap.GetScanLine(y));
            const auto* n = static_cast<const uint8_t*>(narrow->bitmap.GetScanLine(y));
            for (int32_t x = 0; x < wide->bitmap.Width(); ++x) {
                const uint16_t s = w[wide->bitmap.PixelFormat() == rs16g ? x : 3 * x]; // grey or red
                allHigh &= (s >> 8) == n[3 * x + 2];
                someLow |= (s & 0xFF) != 0;
            }
        }
        EXPECT_TRUE(allHigh) << "the high byte of each sample is the 8-bit decode";
        EXPECT_TRUE(someLow) << "the low bytes are kept";
    }
}

// An interlaced image equals its non-interlaced twin; progress counts seven passes.
TEST_F(PNGCodec, InterlacedFilesEqualTheirTwins) {
    for (const auto& [plain, interlaced] : std::vector<std::pair<const char*, const char*>>{
             {"pngsuite/basn6a08.png", "pngsuite/basi6a08.png"},
             {"pngsuite/basn2c16.png", "pngsuite/basi2c16.png"},
             {"pngsuite/basn3p04.png", "pngsuite/basi3p04.png"},
             {"pngsuite/basn0g01.png", "pngsuite/basi0g01.png"}}) {
        SCOPED_TRACE(interlaced);
        auto a = ReadBytes(ReadFile(kDir + plain));
        auto b = ReadBytes(ReadFile(kDir + interlaced));
        ASSERT_TRUE(a->ok && b->ok);
        EXPECT_TRUE(b->params.PNG_Interlaced());
        EXPECT_FALSE(a->params.PNG_Interlaced());
        EXPECT_EQ(Sha256(RGBA8(a->bitmap)), Sha256(RGBA8(b->bitmap)));
        EXPECT_EQ(a->progressCalls, a->bitmap.Height());
        EXPECT_EQ(b->progressCalls, 7 * b->bitmap.Height());
        EXPECT_EQ(b->lastPercent, 100);
    }
}

// An interlaced image whose data end early keeps the passes that came in, with the abort
// flag: every pixel is the whole image's or, where no pass reached it, zero (clear with
// alpha). Rows no pass reached are left as the bitmap starts them.
TEST_F(PNGCodec, InterlacedImagesCutShortKeepThePassesThatCameIn) {
    for (const char* file : {"pngsuite/basi6a08.png", "pngsuite/basi2c08.png", "pngsuite/basi3p08.png"}) {
        SCOPED_TRACE(file);
        const Bytes whole = ReadFile(kDir + file);
        auto full = ReadBytes(whole);
        ASSERT_TRUE(full->ok);
        // The image data again in chunks of 64 bytes (the library reads a chunk whole), cut
        // after the chunk where 40% of them have come: the first passes are there.
        Bytes idat;
        for (const Chunk& c : Chunks(whole))
            if (c.type == "IDAT")
                idat.insert(idat.end(), c.data.begin(), c.data.end());
        ASSERT_GT(idat.size(), 100u);
        Bytes cut(whole.begin(), whole.begin() + 33); // signature and header chunk
        for (const Chunk& c : Chunks(whole))
            if (c.type == "PLTE" || c.type == "tRNS") {
                const size_t at = cut.size();
                cut.resize(at + 8);
                PutCardinalBE(cut.data() + at, static_cast<uint32_t>(c.data.size()));
                std::memcpy(cut.data() + at + 4, c.type.data(), 4);
                cut.insert(cut.end(), c.data.begin(), c.data.end());
                const uint32_t crc = static_cast<uint32_t>(
                    crc32(crc32(0, cut.data() + at + 4, 4), c.data.data(), static_cast<uInt>(c.data.size())));
                cut.resize(cut.size() + 4);
                PutCardinalBE(cut.data() + cut.size() - 4, crc);
            }
        for (size_t i = 0; i < idat.size() * 4 / 10; i += 64) {
            const size_t n = std::min<size_t>(64, idat.size() - i);
            const size_t at = cut.size();
            cut.resize(at + 8);
            PutCardinalBE(cut.data() + at, static_cast<uint32_t>(n));
            std::memcpy(cut.data() + at + 4, "IDAT", 4);
            cut.insert(cut.end(), idat.begin() + static_cast<std::ptrdiff_t>(i),
                       idat.begin() + static_cast<std::ptrdiff_t>(i + n));
            const uint32_t crc =
                static_cast<uint32_t>(crc32(0, cut.data() + at + 4, static_cast<uInt>(n + 4)));
            cut.resize(cut.size() + 4);
            PutCardinalBE(cut.data() + cut.size() - 4, crc);
        }
        auto part = ReadBytes(cut);
        EXPECT_FALSE(part->ok);
        ASSERT_EQ(part->bitmap.Width(), full->bitmap.Width());
        const std::vector<uint8_t> a = RGBA8(full->bitmap), b = RGBA8(part->bitmap);
        ASSERT_EQ(a.size(), b.size());
        const bool alpha = full->bitmap.HasAlphaChannel();
        size_t kept = 0, zero = 0;
        for (size_t i = 0; i < a.size(); i += 4) {
            const bool same = std::equal(a.begin() + i, a.begin() + i + 4, b.begin() + i);
            const bool none = b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 0 && b[i + 3] == (alpha ? 0 : 255);
            ASSERT_TRUE(same || none) << "pixel " << i / 4;
            kept += same;
            zero += none && !same;
        }
        // Pass 1 reached (0, 0); more than half of the pixels (passes 6 and 7) are still empty.
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + 4, b.begin()));
        EXPECT_GT(kept, 16u);
        EXPECT_GT(zero, a.size() / 4 / 2);
    }
}

// Resolution, text chunks (tEXt, zTXt, iTXt) in order, background, palette; a preview fills
// them without pixels.
TEST_F(PNGCodec, ParametersFromTheChunks) {
    GetGlobalSettings()->SetDefaultDPIX(123);
    GetGlobalSettings()->SetDefaultDPIY(77);
    auto none = ReadBytes(ReadFile(kDir + "pngsuite/basn2c08.png"));
    ASSERT_TRUE(none->ok);
    EXPECT_EQ(none->params.DpiX(), 123) << "no pHYs: the default";
    EXPECT_EQ(none->params.DpiY(), 77);

    auto phys = ReadBytes(ReadFile(kDir + "pngsuite/cdfn2c08.png")); // 1 x 4 pixels per unit, no metre
    ASSERT_TRUE(phys->ok);
    EXPECT_EQ(phys->params.DpiX(), 123);
    auto metre = ReadBytes(ReadFile(kDir + "pngsuite/cdun2c08.png")); // 1000 per metre
    ASSERT_TRUE(metre->ok);
    EXPECT_EQ(metre->params.DpiX(), 25);
    EXPECT_EQ(metre->params.DpiY(), 25);

    auto text = ReadBytes(ReadFile(kDir + "pngsuite/ct1n0g04.png"), false, true);
    EXPECT_TRUE(text->ok);
    EXPECT_TRUE(text->bitmap.IsEmpty()) << "preview";
    ASSERT_EQ(text->params.PNG_TextKeys()->Count(), 6);
    EXPECT_EQ(text->params.PNG_TextKeys()->Strings(0), "Title");
    EXPECT_EQ(text->params.PNG_TextValues()->Strings(0), "PngSuite");
    EXPECT_EQ(text->params.PNG_TextKeys()->Strings(5), "Disclaimer");
    auto ztxt = ReadBytes(ReadFile(kDir + "pngsuite/ctzn0g04.png"), false, true);
    EXPECT_EQ(ztxt->params.PNG_TextKeys()->Count(), 6);
    EXPECT_EQ(ztxt->params.PNG_TextValues()->Strings(0), "PngSuite");
    auto itxt = ReadBytes(ReadFile(kDir + "pngsuite/cten0g04.png"), false, true);
    ASSERT_GT(itxt->params.PNG_TextValues()->Count(), 0);
    EXPECT_EQ(itxt->params.PNG_TextKeys()->Strings(0), "Title");

    struct Bg {
        const char* file;
        TRGB colour;
    };
    for (const Bg& c :
         {Bg{"pngsuite/bgwn6a08.png", TRGB{255, 255, 255}}, Bg{"pngsuite/bgbn4a08.png", TRGB{0, 0, 0}},
          Bg{"pngsuite/bggn4a16.png", TRGB{0xab, 0xab, 0xab}},
          Bg{"pngsuite/bgyn6a16.png", TRGB{0, 255, 255}}}) {
        SCOPED_TRACE(c.file);
        auto r = ReadBytes(ReadFile(kDir + c.file), false, true);
        EXPECT_EQ(r->params.PNG_Background(), c.colour);
    }
    auto nobg = ReadBytes(ReadFile(kDir + "pngsuite/basn2c08.png"), false, true);
    EXPECT_EQ(nobg->params.PNG_Background(), TRGB{}) << "unchanged without bKGD";

    auto pal = ReadBytes(ReadFile(kDir + "pngsuite/basn3p04.png"), false, true);
    EXPECT_EQ(pal->params.ColorMapCount(), 15);
    EXPECT_EQ(pal->params.BitsPerSample(), 8);
}

// A stream that cannot seek or tell its size (a pipe) reads as a memory stream does, and
// the reader leaves a stream right after the image.
TEST_F(PNGCodec, PipesAndStreamPositions) {
    const Bytes f = ReadFile(kDir + "pngsuite/basi6a16.png");
    auto mem = ReadBytes(f);
    ASSERT_TRUE(mem->ok);
    test::PipeStream pipe(f.data(), f.size(), 5);
    auto piped = ReadStream(pipe);
    ASSERT_TRUE(piped->ok);
    EXPECT_EQ(Sha256(RGBA8(piped->bitmap)), Sha256(RGBA8(mem->bitmap)));

    TMemoryStream s;
    s.WriteBuffer("lead", 4);
    s.WriteBuffer(f.data(), static_cast<int64_t>(f.size()));
    s.WriteBuffer("tail", 4);
    s.SetPosition(4);
    auto at = ReadStream(s);
    ASSERT_TRUE(at->ok);
    EXPECT_EQ(s.Position(), static_cast<int64_t>(4 + f.size()));
}

// An abort from the progress event stops reading and writing between rows: the rows read
// before stay, and a write ends without the end chunk.
TEST_F(PNGCodec, AnAbortFromTheProgressEventStopsTheRows) {
    TRSBitmap src = ColourImage(32, 100);
    TIOParams wp;
    wp.SetSamplesPerPixel(3);
    const Bytes full = Written(src, wp);

    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "writing" : "reading");
        bool aborting = false;
        int32_t calls = 0;
        TProgressRec prog;
        prog.Aborting = &aborting;
        prog.OnProgress = [&](TObject*, int32_t) {
            if (++calls == 10)
                aborting = true;
        };
        TMemoryStream s;
        TRSBitmap b;
        TIOParams p;
        p.SetSamplesPerPixel(3);
        if (writing) {
            WritePNGStream(s, src, p, prog, nullptr);
            const auto* m = static_cast<const uint8_t*>(s.Memory());
            EXPECT_FALSE(FindChunk(Chunks(Bytes(m, m + s.Size())), "IEND"));
        } else {
            s.WriteBuffer(full.data(), static_cast<int64_t>(full.size()));
            s.SetPosition(0);
            ReadPNGStream(s, b, p, prog, false);
            ASSERT_EQ(b.Height(), 100);
            EXPECT_EQ(std::memcmp(b.GetScanLine(5), src.GetScanLine(5), 32 * 3), 0);
            EXPECT_NE(std::memcmp(b.GetScanLine(50), src.GetScanLine(50), 32 * 3), 0);
        }
        EXPECT_TRUE(aborting);
        EXPECT_EQ(calls, 10);
    }
}

// The external engines do not exist here: choosing one raises the missing-library error.
TEST_F(PNGCodec, OtherEnginesRaiseTheMissingLibraryError) {
    auto* s = GetGlobalSettings();
    const TRSImagingEngine saved = ActivePNGEngine();
    s->SetResolvedPNGEngine(TRSImagingEngine::rsenDLL);
    TMemoryStream m;
    TRSBitmap b;
    TIOParams p;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    try {
        ReadPNGStream(m, b, p, prog, false);
        ADD_FAILURE() << "no exception";
    } catch (const ERSPNGException& e) {
        EXPECT_NE(std::string(e.what()).find("Version expected: 6.0.1.0"), std::string::npos) << e.what();
    }
    TRSBitmap src = ColourImage(4, 4);
    EXPECT_THROW(WritePNGStream(m, src, p, prog, nullptr), ERSPNGException);
    s->SetResolvedPNGEngine(saved);
}

// ---------------------------------------------------------------------------
// Writing

// What each colour type and depth writes, read back by us.
TEST_F(PNGCodec, WriterChoosesTheColourTypeAndDepth) {
    TRSBitmap colour = ColourImage(40, 30);
    TRSBitmap grey24(40, 30, rs24RGB);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            grey24.SetPixels(
                x, y,
                TRGB{static_cast<uint8_t>(x * 6), static_cast<uint8_t>(x * 6), static_cast<uint8_t>(x * 6)});
    TRSBitmap grey8(40, 30, rs8g), grey16(40, 30, rs16g), bw(40, 30, rs1g), pal(40, 30, rs8p);
    for (int32_t y = 0; y < 30; ++y) {
        auto* g8 = static_cast<uint8_t*>(grey8.GetScanLine(y));
        auto* g16 = static_cast<uint16_t*>(grey16.GetScanLine(y));
        auto* p8 = static_cast<uint8_t*>(pal.GetScanLine(y));
        auto* b1 = static_cast<uint8_t*>(bw.GetScanLine(y));
        for (int32_t x = 0; x < 40; ++x) {
            g8[x] = static_cast<uint8_t>(x * 6 + y);
            g16[x] = static_cast<uint16_t>(x * 1601 + y * 7);
            p8[x] = static_cast<uint8_t>((x + y) % 5);
            if ((x + y) & 1)
                b1[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    for (int32_t i = 0; i < 256; ++i)
        pal.SetPalette(i, TRGB{static_cast<uint8_t>(i * 40), static_cast<uint8_t>(255 - i * 40), 77});
    TRSBitmap rgb48(40, 30, rs48RGB);
    for (int32_t y = 0; y < 30; ++y) {
        auto* row = static_cast<TRGB48*>(rgb48.GetScanLine(y));
        for (int32_t x = 0; x < 40; ++x)
            row[x] = TRGB48{static_cast<uint16_t>(x * 1601), static_cast<uint16_t>(y * 2111 + 1),
                            static_cast<uint16_t>(x * y * 37)};
    }

    struct Case {
        const char* name;
        TRSBitmap* bitmap;
        int32_t bits, samples;
        int colourType, depth; // as the IHDR says
        bool same;             // read back, the same pixels
    };
    const Case cases[] = {
        {"rgb", &colour, 8, 3, 2, 8, true},
        {"palette from colours", &colour, 8, 1, 3, 8, false}, // more than 256 colours
        {"grey from grey colours", &grey24, 8, 1, 0, 8, true},
        {"grey 16 from grey colours", &grey24, 16, 1, 0, 16, true},
        {"rs8g", &grey8, 8, 1, 0, 8, true},
        {"rs8g at 16 bits", &grey8, 16, 1, 0, 16, true},
        {"rs16g", &grey16, 16, 1, 0, 16, true},
        {"rs16g at 8 bits", &grey16, 8, 1, 0, 8, false},
        {"rs1g", &bw, 1, 1, 0, 1, true},
        {"rs1g with 3 samples asked at 1 bit", &bw, 1, 3, 0, 1, true},
        {"colours at 1 bit", &colour, 1, 1, 0, 1, false},
        {"rs8p", &pal, 8, 1, 3, 8, true},
        {"4 bits become 8", &pal, 4, 1, 3, 8, true},
        {"rs48RGB", &rgb48, 16, 3, 2, 16, true},
        {"rs48RGB at 8 bits", &rgb48, 8, 3, 2, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIOParams p;
        p.SetBitsPerSample(c.bits);
        p.SetSamplesPerPixel(c.samples);
        const Bytes f = Written(*c.bitmap, p);
        ASSERT_GT(f.size(), 33u);
        EXPECT_EQ(f[24], c.depth);
        EXPECT_EQ(f[25], c.colourType);
        EXPECT_EQ(p.BitsPerSample(), c.bits == 4 ? 8 : c.bits) << "the depth the writer used";
        auto back = ReadBytes(f, true);
        ASSERT_TRUE(back->ok);
        ASSERT_EQ(back->bitmap.Width(), 40);
        if (c.same) {
            EXPECT_EQ(Sha256(RGBA8(back->bitmap)), Sha256(RGBA8(*c.bitmap)));
        }
    }
    // 16-bit grey and 48-bit RGB come back exactly, both bytes of every sample.
    for (TRSBitmap* b : {&grey16, &rgb48}) {
        TIOParams p;
        p.SetBitsPerSample(16);
        p.SetSamplesPerPixel(b == &grey16 ? 1 : 3);
        auto back = ReadBytes(Written(*b, p), true);
        ASSERT_TRUE(back->ok);
        ASSERT_EQ(back->bitmap.PixelFormat(), b->PixelFormat());
        const size_t used = b == &grey16 ? 80 : 240;
        for (int32_t y = 0; y < 30; ++y)
            ASSERT_EQ(std::memcmp(back->bitmap.GetScanLine(y), b->GetScanLine(y), used), 0) << "row " << y;
    }
}

// At 1 bit an image of two colours keeps them apart, whatever their grey levels: the
// lighter becomes white, the darker black.
TEST_F(PNGCodec, TwoColoursAtOneBitKeepTheirColours) {
    TRSBitmap b(10, 2, rs24RGB);
    for (int32_t x = 0; x < 10; ++x) {
        b.SetPixels(x, 0, x & 1 ? TRGB{0, 0, 200} : TRGB{140, 0, 0}); // red and blue
        b.SetPixels(x, 1, TRGB{140, 0, 0});
    }
    TIOParams p;
    p.SetBitsPerSample(1);
    p.SetSamplesPerPixel(1);
    const Bytes f = Written(b, p);
    EXPECT_EQ(f[24], 1) << "bit depth";
    EXPECT_EQ(f[25], 3) << "a palette";
    auto back = ReadBytes(f);
    ASSERT_TRUE(back->ok);
    for (int32_t x = 0; x < 10; ++x) {
        EXPECT_EQ(back->bitmap.GetPixels(x, 0), b.GetPixels(x, 0)) << x;
        EXPECT_EQ(back->bitmap.GetPixels(x, 1), b.GetPixels(x, 1)) << x;
    }
    // Black and white stays 1-bit grey.
    TRSBitmap bw(10, 1, rs24RGB);
    for (int32_t x = 0; x < 10; ++x)
        bw.SetPixels(x, 0, x & 1 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
    const Bytes g = Written(bw, p);
    EXPECT_EQ(g[24], 1);
    EXPECT_EQ(g[25], 0) << "grey";
}

// Transparency: RGBA from the mask, palettes whose entry 0 is the transparent background.
TEST_F(PNGCodec, WriterTransparency) {
    TRSBitmap colour = ColourImage(64, 16);
    auto mask = TestMask(64, 16);
    {
        TIOParams p;
        p.SetSamplesPerPixel(3);
        p.SetBitsPerSample(8);
        const Bytes f = Written(colour, p, mask.get());
        EXPECT_EQ(f[25], 6);
        auto back = ReadBytes(f);
        ASSERT_TRUE(back->ok);
        ASSERT_TRUE(back->bitmap.HasAlphaChannel());
        for (int32_t y = 0; y < 16; ++y)
            EXPECT_EQ(std::memcmp(back->bitmap.AlphaChannel()->GetScanLine(y), mask->GetScanLine(y), 64), 0);
        EXPECT_EQ(std::memcmp(back->bitmap.GetScanLine(3), colour.GetScanLine(3), 64 * 3), 0);
    }
    {
        // A full mask means no transparency.
        TIOParams p;
        p.SetSamplesPerPixel(3);
        TRSMask full;
        full.AllocateBits(64, 16, 8, true);
        full.Fill(255);
        full.SetFull(true);
        EXPECT_EQ(Written(colour, p, &full)[25], 2);
    }
    {
        TIOParams p;
        p.SetSamplesPerPixel(1);
        p.SetBitsPerSample(8);
        p.SetPNG_Background(TRGB{10, 20, 30});
        const Bytes f = Written(colour, p, mask.get());
        EXPECT_EQ(f[25], 3);
        const auto chunks = Chunks(f);
        const Chunk* plte = FindChunk(chunks, "PLTE");
        const Chunk* trns = FindChunk(chunks, "tRNS");
        ASSERT_TRUE(plte && trns);
        EXPECT_EQ(plte->data.size(), 256u * 3);
        EXPECT_EQ((Bytes{plte->data[0], plte->data[1], plte->data[2]}), (Bytes{30, 20, 10}))
            << "background, R G B";
        EXPECT_EQ(trns->data, Bytes{0});
        auto back = ReadBytes(f, true);
        ASSERT_TRUE(back->ok);
        for (int32_t x = 0; x < 64; ++x) {
            const uint8_t idx = static_cast<const uint8_t*>(back->bitmap.GetScanLine(5))[x];
            EXPECT_EQ(idx == 0, x < 32) << x; // mask below 225: index 0
        }
    }
    {
        // An rs8p image of more than 256 colour and alpha pairs (the exact palette does not
        // fit) keeps its palette; opaque pixels of index 0 move to the nearest entry.
        TRSBitmap pal(32, 10, rs8p);
        for (int32_t i = 0; i < 256; ++i)
            pal.SetPalette(i,
                           TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
        pal.SetPalette(0, TRGB{200, 200, 200});
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 32; ++x)
                static_cast<uint8_t*>(pal.GetScanLine(y))[x] = static_cast<uint8_t>(x + 32 * y);
        auto m = std::make_unique<TRSMask>();
        m->AllocateBits(32, 10, 8, true);
        m->Fill(255);
        static_cast<uint8_t*>(m->GetScanLine(1))[0] = 0;
        static_cast<uint8_t*>(m->GetScanLine(1))[1] = 0;
        m->SetFull(false);
        TIOParams p;
        p.SetSamplesPerPixel(1);
        p.SetBitsPerSample(8);
        auto back = ReadBytes(Written(pal, p, m.get()), true);
        ASSERT_TRUE(back->ok);
        const auto* r0 = static_cast<const uint8_t*>(back->bitmap.GetScanLine(0));
        const auto* r1 = static_cast<const uint8_t*>(back->bitmap.GetScanLine(1));
        EXPECT_EQ(r0[0], 200) << "index 0 opaque: the nearest other entry";
        EXPECT_EQ(r1[0], 0) << "transparent";
        EXPECT_EQ(back->bitmap.GetPalette(5), (TRGB{5, 5, 5}));
        EXPECT_EQ(static_cast<const uint8_t*>(back->bitmap.AlphaChannel()->GetScanLine(1))[0], 0);
    }
    {
        // Grey images keep their levels in a palette with a transparent entry 0.
        TRSBitmap grey(8, 1, rs8g);
        auto* row = static_cast<uint8_t*>(grey.GetScanLine(0));
        for (int32_t x = 0; x < 8; ++x)
            row[x] = static_cast<uint8_t>(x * 30);
        auto m = std::make_unique<TRSMask>();
        m->AllocateBits(8, 1, 8, true);
        m->Fill(255);
        static_cast<uint8_t*>(m->GetScanLine(0))[7] = 0;
        m->SetFull(false);
        TIOParams p;
        p.SetSamplesPerPixel(1);
        p.SetBitsPerSample(8);
        auto back = ReadBytes(Written(grey, p, m.get()));
        ASSERT_TRUE(back->ok);
        for (int32_t x = 1; x < 7; ++x)
            EXPECT_EQ(back->bitmap.GetPixels(x, 0).g, x * 30) << x;
        EXPECT_EQ(static_cast<const uint8_t*>(back->bitmap.AlphaChannel()->GetScanLine(0))[7], 0);
    }
}

// A resolution past what pHYs holds (a JPEG may state 162 million dots per inch) is stored
// as the largest value the chunk takes.
TEST_F(PNGCodec, ResolutionBeyondThePhysChunkIsClamped) {
    TRSBitmap colour = ColourImage(4, 3);
    TIOParams p;
    p.SetSamplesPerPixel(3);
    p.SetBitsPerSample(8);
    p.SetDpiX(162111493);
    p.SetDpiY(300);
    const auto chunks = Chunks(Written(colour, p));
    const Chunk* phys = FindChunk(chunks, "pHYs");
    ASSERT_TRUE(phys);
    EXPECT_EQ(Get32BE(phys->data.data()), 0x7FFFFFFFu);
    EXPECT_EQ(Get32BE(phys->data.data() + 4), 11811u);
}

// Resolution, background, text, filters, compression and interlacing in the chunks.
TEST_F(PNGCodec, WriterChunks) {
    TRSBitmap colour = ColourImage(50, 20);
    TIOParams p;
    p.SetSamplesPerPixel(3);
    p.SetBitsPerSample(8);
    p.SetDpiX(96);
    p.SetDpiY(300);
    p.SetPNG_Background(TRGB{1, 2, 3});
    p.PNG_TextKeys()->Add("Title");
    p.PNG_TextKeys()->Add("Author");
    p.PNG_TextValues()->Add("Caf\xc3\xa9");
    p.PNG_TextValues()->Add("\xe2\x82\xac uro"); // not Latin-1: iTXt
    p.PNG_TextValues()->Add("no key");
    const Bytes f = Written(colour, p);
    const auto chunks = Chunks(f);
    const Chunk* phys = FindChunk(chunks, "pHYs");
    ASSERT_TRUE(phys);
    EXPECT_EQ(Get32BE(phys->data.data()), 3780u);
    EXPECT_EQ(Get32BE(phys->data.data() + 4), 11811u);
    EXPECT_EQ(phys->data[8], 1);
    const Chunk* bkgd = FindChunk(chunks, "bKGD");
    ASSERT_TRUE(bkgd);
    EXPECT_EQ(bkgd->data, (Bytes{0, 3, 0, 2, 0, 1}));
    int texts = 0;
    for (const Chunk& c : chunks)
        texts += c.type == "tEXt" || c.type == "iTXt" || c.type == "zTXt";
    EXPECT_EQ(texts, 2) << "two keys and three values: two chunks";
    const Chunk* text = FindChunk(chunks, "tEXt");
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->data.begin(), text->data.end()), std::string("Title\0Caf\xe9", 10));
    EXPECT_TRUE(FindChunk(chunks, "iTXt"));

    auto back = ReadBytes(f, false, true);
    EXPECT_EQ(back->params.DpiX(), 96);
    EXPECT_EQ(back->params.DpiY(), 300);
    EXPECT_EQ(back->params.PNG_Background(), (TRGB{1, 2, 3}));
    ASSERT_EQ(back->params.PNG_TextKeys()->Count(), 2);
    EXPECT_EQ(back->params.PNG_TextValues()->Strings(0), "Caf\xc3\xa9");
    EXPECT_EQ(back->params.PNG_TextValues()->Strings(1), "\xe2\x82\xac uro");

    // Every filter and level reads back the same; interlaced too, with 7 passes of progress.
    const Bytes ref = RGBA8(colour);
    for (TIOPNGFilter filter :
         {TIOPNGFilter::ioPNG_FILTER_NONE, TIOPNGFilter::ioPNG_FILTER_SUB, TIOPNGFilter::ioPNG_FILTER_UP,
          TIOPNGFilter::ioPNG_FILTER_AVG, TIOPNGFilter::ioPNG_FILTER_PAETH, TIOPNGFilter::ioPNG_FILTER_ALL}) {
        for (const bool interlaced : {false, true}) {
            TIOParams q;
            q.SetSamplesPerPixel(3);
            q.SetPNG_Filter(filter);
            q.SetPNG_Compression(interlaced ? 9 : 1);
            q.SetPNG_Interlaced(interlaced);
            const Bytes g = Written(colour, q);
            EXPECT_EQ(g[28], interlaced ? 1 : 0);
            auto r = ReadBytes(g);
            ASSERT_TRUE(r->ok);
            EXPECT_EQ(RGBA8(r->bitmap), ref);
        }
    }
}

// A stream that takes too few bytes: the abort flag, and the bitmap unchanged.
TEST_F(PNGCodec, ShortWritesSetTheAbortFlag) {
    class TShortStream : public TMemoryStream {
      public:
        int64_t Write(const void* Buffer, int64_t Count) override {
            const int64_t n = std::min<int64_t>(Count, std::max<int64_t>(0, 100 - Size()));
            return n > 0 ? TMemoryStream::Write(Buffer, n) : 0;
        }
    };
    TRSBitmap colour = ColourImage(300, 300);
    const Bytes before = RGBA8(colour);
    TShortStream s;
    TIOParams p;
    p.SetSamplesPerPixel(1);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    WritePNGStream(s, colour, p, prog, nullptr);
    EXPECT_TRUE(aborting);
    EXPECT_EQ(RGBA8(colour), before);
    EXPECT_EQ(colour.PixelFormat(), rs24RGB);
}

// Through the I/O component: by file name and by stream, detection included, alpha kept.
TEST_F(PNGCodec, ThroughTheIOComponent) {
    test::TempDir tmp;
    TRSBitmap src = ColourImage(33, 17);
    src.AlphaChannel();
    auto mask = TestMask(33, 17);
    src.AlphaChannel()->CopyFromTRSMask(mask.get());
    src.SyncAlphaChannel(false);
    const std::string file = tmp.File("a.png");
    {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&src);
        io.SaveToFile(file, 0);
        EXPECT_FALSE(io.Aborting());
    }
    TRSBitmap back;
    {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&back);
        EXPECT_TRUE(io.LoadFromFile(file, 0));
        EXPECT_EQ(io.Params().FileType(), 8);
    }
    EXPECT_EQ(RGBA8(back), RGBA8(src));

    TMemoryStream s;
    {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&src);
        io.SaveToStreamPNG(s);
        EXPECT_FALSE(io.Aborting());
    }
    s.SetPosition(0);
    TRSBitmap back2;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&back2);
    EXPECT_TRUE(io.LoadFromStream(s, 0));
    EXPECT_EQ(RGBA8(back2), RGBA8(src));
}

// Sides past the library's default limit of a million are written as the format allows and
// read back (the save raised "Error on creating PNG").
TEST_F(PNGCodec, SidesBeyondAMillionAreWritten) {
    TRSBitmap src;
    src.Allocate(1, 1100000, TRSPixelFormat::rs24RGB);
    src.Fill(static_cast<double>(0x336699));
    TMemoryStream s;
    {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&src);
        io.SaveToStreamPNG(s);
        EXPECT_FALSE(io.Aborting());
    }
    s.SetPosition(0);
    TRSBitmap back;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&back);
    ASSERT_TRUE(io.LoadFromStream(s, 0));
    EXPECT_EQ(back.Width(), 1);
    EXPECT_EQ(back.Height(), 1100000);
    EXPECT_EQ(back.GetPixels(0, 1099999), src.GetPixels(0, 1099999));
}

// ---------------------------------------------------------------------------
// Our files read by other programs

struct WrittenCase {
    std::string name;
    TRSBitmap bitmap;
    int32_t bits, samples;
    std::unique_ptr<TRSMask> mask;
    bool interlaced = false;
};

std::vector<WrittenCase> WrittenCases() {
    std::vector<WrittenCase> v;
    auto add = [&v](std::string Name, TRSBitmap B, int32_t Bits, int32_t Samples, bool Mask,
                    bool Interlaced) {
        WrittenCase c{std::move(Name), std::move(B), Bits, Samples, nullptr, Interlaced};
        if (Mask)
            c.mask = TestMask(c.bitmap.Width(), c.bitmap.Height());
        v.push_back(std::move(c));
    };
    add("rgb8", ColourImage(61, 23), 8, 3, false, false);
    add("rgba8", ColourImage(61, 23), 8, 3, true, true);
    add("palette", ColourImage(61, 23), 8, 1, false, false);
    add("palette-alpha", ColourImage(61, 23), 8, 1, true, false);
    TRSBitmap g8(61, 23, rs8g), g16(61, 23, rs16g), bw(61, 23, rs1g), rgb48(61, 23, rs48RGB);
    for (int32_t y = 0; y < 23; ++y) {
        for (int32_t x = 0; x < 61; ++x) {
            static_cast<uint8_t*>(g8.GetScanLine(y))[x] = static_cast<uint8_t>(x * 4 + y);
            static_cast<uint16_t*>(g16.GetScanLine(y))[x] = static_cast<uint16_t>(x * 1000 + y * 3);
            static_cast<TRGB48*>(rgb48.GetScanLine(y))[x] =
                TRGB48{static_cast<uint16_t>(x * 1000 + 1), static_cast<uint16_t>(y * 2000 + 2),
                       static_cast<uint16_t>(x * y * 41)};
            if ((x * y) % 3 == 0)
                static_cast<uint8_t*>(bw.GetScanLine(y))[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    add("grey8", std::move(g8), 8, 1, false, false);
    add("grey16", std::move(g16), 16, 1, false, true);
    add("bw", std::move(bw), 1, 1, false, false);
    add("rgb48", std::move(rgb48), 16, 3, false, false);
    add("rgba48", TRSBitmap(), 16, 3, false, false);
    v.back().bitmap.Allocate(61, 23, rs48RGB);
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 61; ++x)
            static_cast<TRGB48*>(v.back().bitmap.GetScanLine(y))[x] =
                TRGB48{static_cast<uint16_t>(x * 999), 77, static_cast<uint16_t>(y * 2500)};
    v.back().mask = TestMask(61, 23);
    return v;
}

// The pixels Pillow decodes, as 8-bit RGBA for 8-bit files or 16-bit samples (I;16 grey,
// or the raw 16-bit RGB(A) rows) for 16-bit ones; empty when it fails.
std::string PillowPixels(const std::string& Py, const std::string& File) {
    const std::string prog = "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                             "if im.mode in ('I', 'I;16', 'I;16B'):\n"
                             "    import struct\n"
                             "    d = list(im.getdata())\n"
                             "    sys.stdout.buffer.write(struct.pack('<%dH' % len(d), *d)); sys.exit(0)\n"
                             "if im.mode in ('RGB', 'RGBA') and im.info.get('bits16'):\n"
                             "    sys.exit(3)\n"
                             "sys.stdout.buffer.write(im.convert('RGBA').tobytes())\n";
    std::string out;
    if (test::RunToolCapture({Py, "-c", prog, File}, out) != 0)
        return {};
    return out;
}

TEST_F(PNGCodec, OurFilesPassPngcheckAndPillowReadsTheSamePixels) {
    const std::string pngcheck = test::FindTool("pngcheck");
    const std::string py = test::FindPython("PIL.Image");
    RS_REQUIRE_TOOLS("pngcheck");
    RS_REQUIRE_PYTHON("PIL.Image");
    test::TempDir tmp;
    for (WrittenCase& c : WrittenCases()) {
        SCOPED_TRACE(c.name);
        TIOParams p;
        p.SetBitsPerSample(c.bits);
        p.SetSamplesPerPixel(c.samples);
        p.SetPNG_Interlaced(c.interlaced);
        p.SetPNG_Filter(TIOPNGFilter::ioPNG_FILTER_ALL);
        p.PNG_TextKeys()->Add("Comment");
        p.PNG_TextValues()->Add("written by the test");
        const Bytes f = Written(c.bitmap, p, c.mask.get());
        const std::string file = tmp.File(c.name + ".png");
        WriteFile(file, f);
        std::string out;
        EXPECT_EQ(test::RunToolCapture({pngcheck, "-v", file}, out), 0) << out;
        EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;

        // Pillow's pixels against ours, read back in our own layout.
        auto back = ReadBytes(f, true);
        ASSERT_TRUE(back->ok);
        const std::string pil = PillowPixels(py, file);
        if (c.bitmap.PixelFormat() == rs16g) {
            ASSERT_EQ(pil.size(), size_t{61} * 23 * 2);
            for (int32_t y = 0; y < 23; ++y)
                ASSERT_EQ(std::memcmp(pil.data() + y * 122, c.bitmap.GetScanLine(y), 122), 0) << "row " << y;
            continue;
        }
        if (c.bitmap.PixelFormat() == rs48RGB) {
            // Pillow reads 16-bit RGB as 8 bits (the high bytes).
            auto narrow = ReadBytes(f, false);
            ASSERT_TRUE(narrow->ok);
            EXPECT_EQ(pil, std::string(reinterpret_cast<const char*>(RGBA8(narrow->bitmap).data()),
                                       RGBA8(narrow->bitmap).size()));
            continue;
        }
        const Bytes ours = RGBA8(back->bitmap);
        EXPECT_EQ(pil, std::string(ours.begin(), ours.end()));
    }
}

// The image data of a file (every IDAT joined) inflated by python's zlib, which checks the
// stream as a whole (its blocks, its end, its Adler-32), and deflated again as one stream at
// Level with Strategy: "<our bytes> <one stream's bytes>", exit 2 when the stream is bad.
bool OneStreamSizes(const std::string& Py, const std::string& File, int Level, int Strategy, size_t& Ours,
                    size_t& One) {
    const std::string prog =
        "import sys, zlib, struct\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "pos, z = 8, b''\n"
        "while pos + 12 <= len(d):\n"
        "    n = struct.unpack('>I', d[pos:pos + 4])[0]\n"
        "    if d[pos + 4:pos + 8] == b'IDAT':\n"
        "        z += d[pos + 8:pos + 8 + n]\n"
        "    pos += 12 + n\n"
        "o = zlib.decompressobj()\n"
        "raw = o.decompress(z)\n"
        "if not o.eof or o.unused_data:\n"
        "    sys.exit(2)\n"
        "c = zlib.compressobj(int(sys.argv[2]), zlib.DEFLATED, 15, 8, int(sys.argv[3]))\n"
        "print(len(z), len(c.compress(raw) + c.flush()))\n";
    std::string out;
    if (test::RunToolCapture({Py, "-c", prog, File, std::to_string(Level), std::to_string(Strategy)}, out) !=
        0)
        return false;
    std::istringstream in(out);
    in >> Ours >> One;
    return !in.fail();
}

// A photograph-like image: gradients with noise, so that no filter or level finds it trivial.
TRSBitmap NoisyImage(int32_t W, int32_t H, TRSPixelFormat F) {
    TRSBitmap b(W, H, F);
    std::mt19937 rng(5);
    const int32_t bytes = F == rs48RGB ? 6 * W : F == rs8g ? W : 3 * W;
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t i = 0; i < bytes; ++i)
            row[i] = static_cast<uint8_t>(i * 255 / bytes + y / 3 + (rng() & 15));
    }
    return b;
}

// Images of many rows are filtered and deflated in blocks on several threads and joined into
// one zlib stream: pngcheck finds no error, python's zlib inflates the stream whole, the size
// stays within 1 % of one deflate stream over the same rows at the same level, and we and
// Pillow read the source's pixels back.
TEST_F(PNGCodec, ImagesOfManyBlocksAreOneValidStreamNearOneStreamsSize) {
    std::string pngcheck, py;
    ASSERT_TRUE(test::FoundTool("pngcheck", pngcheck));
    ASSERT_TRUE(test::FoundPython("PIL.Image, zlib", py));
    using F = TIOPNGFilter;
    struct Case {
        const char* Name;
        TRSPixelFormat Format;
        int32_t W, H;
        int32_t Bits, Samples;
        F Filter;
        int32_t Level;
        bool Mask;
    };
    const std::vector<Case> cases = {
        {"rgb all 6", rs24RGB, 640, 480, 8, 3, F::ioPNG_FILTER_ALL, 6, false},
        {"rgb none 6", rs24RGB, 640, 480, 8, 3, F::ioPNG_FILTER_NONE, 6, false},
        {"rgb paeth 9", rs24RGB, 640, 480, 8, 3, F::ioPNG_FILTER_PAETH, 9, false},
        {"rgb avg 1", rs24RGB, 640, 480, 8, 3, F::ioPNG_FILTER_AVG, 1, false},
        {"rgb up 0", rs24RGB, 300, 400, 8, 3, F::ioPNG_FILTER_UP, 0, false},
        {"rgba sub 6", rs24RGB, 500, 300, 8, 3, F::ioPNG_FILTER_SUB, 6, true},
        {"grey all 6", rs8g, 1200, 700, 8, 1, F::ioPNG_FILTER_ALL, 6, false},
        {"rgb48 all 6", rs48RGB, 300, 300, 16, 3, F::ioPNG_FILTER_ALL, 6, false},
        {"rgba48 all 6", rs48RGB, 300, 300, 16, 3, F::ioPNG_FILTER_ALL, 6, true},
    };
    test::TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSBitmap src = NoisyImage(c.W, c.H, c.Format);
        std::unique_ptr<TRSMask> mask = c.Mask ? TestMask(c.W, c.H) : nullptr;
        TIOParams p;
        p.SetBitsPerSample(c.Bits);
        p.SetSamplesPerPixel(c.Samples);
        p.SetPNG_Filter(c.Filter);
        p.SetPNG_Compression(c.Level);
        const Bytes f = Written(src, p, mask.get());
        const std::string file = tmp.File("blocks.png");
        WriteFile(file, f);
        std::string out;
        EXPECT_EQ(test::RunToolCapture({pngcheck, "-v", file}, out), 0) << out;
        EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;

        size_t ours = 0, one = 0;
        const int strategy = c.Filter == F::ioPNG_FILTER_NONE ? 0 : 1; // Z_DEFAULT_STRATEGY, Z_FILTERED
        ASSERT_TRUE(OneStreamSizes(py, file, c.Level, strategy, ours, one));
        EXPECT_LE(static_cast<double>(ours), 1.01 * static_cast<double>(one)) << ours << " against " << one;

        if (c.Format == rs48RGB && !mask) {
            // Read in its own layout: every byte of every sample.
            auto back = ReadBytes(f, true);
            ASSERT_TRUE(back->ok);
            ASSERT_EQ(back->bitmap.PixelFormat(), rs48RGB);
            for (int32_t y = 0; y < c.H; ++y)
                ASSERT_EQ(std::memcmp(back->bitmap.GetScanLine(y), src.GetScanLine(y), size_t{6} * c.W), 0)
                    << "row " << y;
            continue;
        }
        auto back = ReadBytes(f);
        ASSERT_TRUE(back->ok);
        Bytes want = RGBA8(src);
        if (mask)
            for (int32_t y = 0; y < c.H; ++y)
                for (int32_t x = 0; x < c.W; ++x)
                    want[(size_t(y) * c.W + x) * 4 + 3] =
                        static_cast<const uint8_t*>(mask->GetScanLine(y))[x];
        EXPECT_TRUE(RGBA8(back->bitmap) == want);
        if (c.Bits == 8) {
            EXPECT_EQ(PillowPixels(py, file), std::string(want.begin(), want.end()));
        }
    }
}

// The rows our blocks filter are the rows libpng filters (its adaptive choice among the five
// filters, through ImageMagick's PNG writer): the inflated image data are the same bytes,
// rows at the edges of the blocks included (a block filters its first row against a row it
// made again). Also for 16-bit samples, whose bytes we order ourselves.
TEST_F(PNGCodec, BlocksFilterTheRowsAsLibpngDoes) {
    std::string convert, py;
    ASSERT_TRUE(test::FoundTool("convert", convert));
    ASSERT_TRUE(test::FoundPython("zlib", py));
    const std::string prog = "import sys, zlib, struct\n"
                             "def rows(path):\n"
                             "    d = open(path, 'rb').read()\n"
                             "    pos, z = 8, b''\n"
                             "    while pos + 12 <= len(d):\n"
                             "        n = struct.unpack('>I', d[pos:pos + 4])[0]\n"
                             "        if d[pos + 4:pos + 8] == b'IDAT':\n"
                             "            z += d[pos + 8:pos + 8 + n]\n"
                             "        pos += 12 + n\n"
                             "    return zlib.decompress(z)\n"
                             "a, b = rows(sys.argv[1]), rows(sys.argv[2])\n"
                             "print('same' if a == b else 'differ %d %d' % (len(a), len(b)))\n";
    test::TempDir tmp;
    for (const TRSPixelFormat format : {rs24RGB, rs48RGB}) {
        SCOPED_TRACE(format == rs24RGB ? "8 bits" : "16 bits");
        TRSBitmap src = NoisyImage(500, 400, format);
        const bool wide = format == rs48RGB;
        // The same pixels as a PPM for ImageMagick.
        std::string ppm = "P6\n500 400\n" + std::string(wide ? "65535" : "255") + "\n";
        for (int32_t y = 0; y < 400; ++y) {
            const auto* row = static_cast<const uint8_t*>(src.GetScanLine(y));
            for (int32_t x = 0; x < 500; ++x)
                for (int k = 0; k < 3; ++k) {
                    if (wide) {
                        const uint16_t v = reinterpret_cast<const uint16_t*>(row)[3 * x + k];
                        ppm += static_cast<char>(v >> 8);
                        ppm += static_cast<char>(v & 0xFF);
                    } else {
                        ppm += static_cast<char>(row[3 * x + 2 - k]);
                    }
                }
        }
        const std::string in = tmp.File("src.ppm"), ref = tmp.File("ref.png"), ours = tmp.File("ours.png");
        WriteFile(in, Bytes(ppm.begin(), ppm.end()));
        ASSERT_EQ(test::RunTool({convert, in, "-define", "png:compression-filter=5", "-define",
                                 "png:compression-level=6", "-define", "png:compression-strategy=1",
                                 wide ? "PNG48:" + ref : "PNG24:" + ref}),
                  0);
        TIOParams p;
        p.SetSamplesPerPixel(3);
        p.SetBitsPerSample(wide ? 16 : 8);
        p.SetPNG_Filter(TIOPNGFilter::ioPNG_FILTER_ALL);
        WriteFile(ours, Written(src, p));
        std::string out;
        ASSERT_EQ(test::RunToolCapture({py, "-c", prog, ours, ref}, out), 0) << out;
        EXPECT_EQ(out, "same\n");
    }
}

TEST_F(PNGCodec, IdentifyReadsTheResolutionAndExiftoolTheText) {
    const std::string identify = test::FindTool("identify");
    const std::string exiftool = test::FindTool("exiftool");
    RS_REQUIRE_TOOLS("identify", "exiftool");
    test::TempDir tmp;
    TRSBitmap colour = ColourImage(20, 10);
    TIOParams p;
    p.SetSamplesPerPixel(3);
    p.SetDpiX(150);
    p.SetDpiY(72);
    p.PNG_TextKeys()->Add("Title");
    p.PNG_TextKeys()->Add("Software");
    p.PNG_TextValues()->Add("Test image");
    p.PNG_TextValues()->Add("Rastrum");
    const std::string file = tmp.File("res.png");
    WriteFile(file, Written(colour, p));
    std::string out;
    ASSERT_EQ(test::RunToolCapture({identify, "-units", "PixelsPerInch", "-format",
                                    "%[fx:round(resolution.x)] "
                                    "%[fx:round(resolution.y)]",
                                    file},
                                   out),
              0);
    EXPECT_EQ(out, "150 72") << out;
    ASSERT_EQ(test::RunToolCapture({exiftool, "-PNG:all", "-s", file}, out), 0);
    EXPECT_NE(out.find("Title"), std::string::npos) << out;
    EXPECT_NE(out.find("Test image"), std::string::npos) << out;
    EXPECT_NE(out.find("Rastrum"), std::string::npos) << out;
}

} // namespace png_test
} // namespace rs
