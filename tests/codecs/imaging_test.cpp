// The imaging layer (HEIF/AVIF, WebP, DDS): the corpus files decode as their references and
// the bad ones fail cleanly; files made at test time by each library's own tools decode
// exactly as those tools decode them; what we write reads back in ImageMagick; hostile
// headers are refused before anything is allocated; the layer answers detection, frame
// counts and the registry for its codes, and code 99 takes AVIF only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "bitmap_test_util.h"
#include "byteorder.h"
#include "classes.h"
#include "file_util.h"
#include "isolated.h"
#include "pcxtga_test_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsbcblocks_p.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsheifgrid.h"
#include "rsimaging.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace imaging_test {

using namespace rs::test;

class ImagingLayer : public CodecsStarted {};

// Reads a file through the layer (FileType as given) into B; true without the abort flag.
bool ReadFile(const std::string& File, int32_t FileType, TRSBitmap& B, TIOParams& P) {
    TRSWideFileStream s(File, fmOpenRead);
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    ReadImagingLayerStream(s, FileType, B, P, prog, false);
    return !aborted && !B.IsEmpty();
}

std::vector<uint8_t> ReadRGBA(const std::string& File, int32_t FileType, bool Native = false,
                              int32_t Index = 0, TIOParams* Out = nullptr) {
    TRSBitmap b;
    TIOParams p;
    p.SetNativePixelFormat(Native);
    p.SetImageIndex(Index);
    if (!ReadFile(File, FileType, b, p))
        return {};
    if (Out)
        Out->Assign(p);
    return RGBA8(b);
}

std::vector<uint8_t> Bytes(const std::string& S) {
    return std::vector<uint8_t>(S.begin(), S.end());
}

// The RGBA samples of a PAM file (dwebp -pam).
std::vector<uint8_t> PamRGBA(const std::string& File) {
    const std::string all = ReadAll(File);
    const size_t end = all.find("ENDHDR\n");
    if (all.compare(0, 3, "P7\n") != 0 || end == std::string::npos)
        return {};
    return Bytes(all.substr(end + 7));
}

// A test picture: a gradient with a plasma-like pattern, optionally with a soft alpha.
void MakePicture(const std::string& Convert, const std::string& File, int W, int H, bool Alpha,
                 int Seed = 1) {
    std::vector<std::string> args = {Convert,
                                     "-size",
                                     std::to_string(W) + "x" + std::to_string(H),
                                     "-seed",
                                     std::to_string(Seed),
                                     "plasma:fractal",
                                     "-depth",
                                     "8"};
    if (Alpha) {
        args.insert(args.end(),
                    {"(", "-size", std::to_string(W) + "x" + std::to_string(H), "gradient:white-black", ")",
                     "-alpha", "off", "-compose", "CopyOpacity", "-composite"});
    }
    args.push_back(File);
    ASSERT_EQ(RunTool(args), 0);
}

// The RGBA samples heif-convert gives for image Index of a HEIF file.
std::vector<uint8_t> HeifConvertRGBA(const std::string& File, int Index = 0) {
    std::string tool, python;
    EXPECT_TRUE(FoundTool("heif-convert", tool));
    EXPECT_TRUE(FoundPython("PIL.Image", python));
    TempDir dir;
    if (tool.empty() || python.empty() || RunTool({tool, File, dir.File("out.png")}) != 0)
        return {};
    // One image gives the name asked for, several a numbered name each.
    const std::string numbered = dir.File("out-" + std::to_string(Index + 1) + ".png");
    return PillowRGBA(python,
                      Index == 0 && !std::filesystem::exists(numbered) ? dir.File("out.png") : numbered);
}

// ---------------------------------------------------------------------------
// The corpus

// Files whose reference we do not equal, with the reason. With MagickWithin >= 0 the file
// must still equal ImageMagick's decode within that many levels per sample.
struct TKnownDifference {
    const char* Path;
    const char* Why;
    int MagickWithin = -1;
};

constexpr TKnownDifference kKnownDifferences[] = {
    {"dds/oiio/dds_r5g6b5.dds", "the reference truncates v x 255 / max, we round it", 1},
    {"dds/oiio/dds_rgb5a1.dds", "the reference truncates v x 255 / max, we round it", 1},
    {"dds/oiio/dds_rgb332.dds", "the reference gives the stored byte as grey, not the 3-3-2 channels"},
    {"dds/oiio/dds_rgb10a2.dds", "the reference does not take the 10-bit channel masks"},
    {"heic/bad/generated/corrupted_payload.heic",
     "the damage lies in HEVC slice data that the decoder conceals; both reference tools read it too"},
};

const TKnownDifference* KnownDifference(const std::string& Path) {
    for (const auto& k : kKnownDifferences)
        if (Path == k.Path)
            return &k;
    return nullptr;
}

bool IsKnownDifference(const std::string& Path) {
    return KnownDifference(Path) != nullptr;
}

// The largest difference of two sample arrays of one size (256 when the sizes differ).
int MaxDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
    if (A.size() != B.size())
        return 256;
    int d = 0;
    for (size_t i = 0; i < A.size(); ++i)
        d = std::max(d, std::abs(int{A[i]} - int{B[i]}));
    return d;
}

TEST_F(ImagingLayer, EveryCorpusFileDecodesAsItsReferenceAndEveryBadOneFailsCleanly) {
    for (const std::string format : {"webp", "heic", "dds"}) {
        for (const TConformanceRow& row : ReadManifest(format)) {
            const std::string path = format + "/" + row.Path;
            SCOPED_TRACE(path);
            TRSBitmap b;
            TIOParams p;
            const bool ok = ReadFile(CodecDataDir(format) + row.Path, 0, b, p);
            if (row.Expect == "valid" && !row.Sha256.empty()) {
                if (!ok) {
                    EXPECT_TRUE(IsKnownDifference(path)) << "not read";
                    continue;
                }
                EXPECT_EQ(b.Width(), row.Width);
                EXPECT_EQ(b.Height(), row.Height);
                if (format == "heic")
                    // The reference converts YCbCr by ImageMagick's own rules; the HEIF
                    // library's own tool is the reference of ours.
                    EXPECT_EQ(RGBA8(b), HeifConvertRGBA(CodecDataDir(format) + row.Path));
                else if (!IsKnownDifference(path))
                    EXPECT_EQ(RGBA8Hash(b), row.Sha256);
                else if (KnownDifference(path)->MagickWithin >= 0) {
                    EXPECT_LE(MaxDifference(RGBA8(b),
                                            MagickRGBA(FindTool("convert"), CodecDataDir(format) + row.Path)),
                              KnownDifference(path)->MagickWithin);
                }
            } else if (row.Expect == "invalid") {
                EXPECT_TRUE(!ok || IsKnownDifference(path));
            } else if (ok && !row.Sha256.empty()) {
                // Questionable files: refused, or read as the reference reads them.
                EXPECT_EQ(RGBA8Hash(b), row.Sha256);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Files made by the libraries' own tools decode as those tools decode them

// A still WebP cwebp made of a test picture, and the RGBA samples dwebp decodes from it.
struct TWebPStill {
    std::string Name;
    std::string File;
    bool Alpha = false;
    std::vector<uint8_t> Want;
};

// The four kinds cwebp makes of a W x H picture: lossy and lossless, each without and with
// alpha. Empty when a tool failed (the failure is reported).
std::vector<TWebPStill> MakeWebPStills(TempDir& Dir, int W, int H, int Seed) {
    const std::string convert = FindTool("convert"), cwebp = FindTool("cwebp"), dwebp = FindTool("dwebp");
    MakePicture(convert, Dir.File("rgb.png"), W, H, false, Seed);
    MakePicture(convert, Dir.File("rgba.png"), W, H, true, Seed);
    struct TKind {
        const char* Name;
        const char* Source;
        std::vector<std::string> Options;
        bool Alpha;
    };
    const TKind kinds[] = {
        {"lossy", "rgb.png", {"-q", "80"}, false},
        {"lossless", "rgb.png", {"-lossless"}, false},
        {"lossy_alpha", "rgba.png", {"-q", "70", "-alpha_q", "60"}, true},
        {"lossless_alpha", "rgba.png", {"-lossless", "-exact"}, true},
    };
    std::vector<TWebPStill> stills;
    for (const TKind& k : kinds) {
        TWebPStill still{k.Name, Dir.File(std::string(k.Name) + ".webp"), k.Alpha, {}};
        const std::string pam = Dir.File(std::string(k.Name) + ".pam");
        std::vector<std::string> args = {cwebp, "-quiet"};
        args.insert(args.end(), k.Options.begin(), k.Options.end());
        args.insert(args.end(), {Dir.File(k.Source), "-o", still.File});
        EXPECT_EQ(RunTool(args), 0);
        EXPECT_EQ(RunTool({dwebp, "-quiet", still.File, "-pam", "-o", pam}), 0);
        still.Want = PamRGBA(pam);
        EXPECT_EQ(still.Want.size(), size_t(W) * H * 4);
        if (still.Want.size() != size_t(W) * H * 4)
            return {};
        stills.push_back(std::move(still));
    }
    return stills;
}

TEST_F(ImagingLayer, WebPStillsEqualDwebp) {
    RS_REQUIRE_TOOLS("convert", "cwebp", "dwebp");
    TempDir dir;
    const std::vector<TWebPStill> stills = MakeWebPStills(dir, 67, 43, 1);
    ASSERT_EQ(stills.size(), 4u);
    for (const TWebPStill& c : stills) {
        SCOPED_TRACE(c.Name);
        const std::string& webp = c.File;
        const std::vector<uint8_t>& want = c.Want;
        TIOParams p;
        EXPECT_EQ(ReadRGBA(webp, 34, false, 0, &p), want);
        EXPECT_EQ(p.SamplesPerPixel(), c.Alpha ? 4 : 3);
        EXPECT_EQ(p.ImageCount(), 1);
        EXPECT_EQ(p.FileType(), 34);
        // Native: the alpha stays in the fourth bytes as well as in the alpha channel.
        TRSBitmap b;
        TIOParams np;
        np.SetNativePixelFormat(true);
        ASSERT_TRUE(ReadFile(webp, 34, b, np));
        EXPECT_EQ(b.PixelFormat(), c.Alpha ? TRSPixelFormat::rs32RGB : TRSPixelFormat::rs24RGB);
        EXPECT_EQ(RGBA8(b), want);
        if (c.Alpha) {
            EXPECT_EQ(static_cast<const TRGBA*>(b.GetScanLine(5))[7].a, want[(5 * 67 + 7) * 4 + 3]);
        }
    }
}

// A still decodes straight into the bitmap's rows when they lie in one block (bottom-up, the
// usual order, through the library's flip; top-down as they are) and through a buffer when they
// do not (file storage), on one thread or on libwebp's worker: each way gives dwebp's pixels,
// with and without alpha, native or not. The sides are odd so rows end in padding.
TEST_F(ImagingLayer, WebPStillsDecodeAlikeOnEveryRowLayoutAndThreadCount) {
    RS_REQUIRE_TOOLS("convert", "cwebp", "dwebp");
    TempDir dir;
    const std::vector<TWebPStill> stills = MakeWebPStills(dir, 203, 157, 7);
    ASSERT_EQ(stills.size(), 4u);
    struct TTarget {
        const char* Name;
        TRSBitmapOrigin Origin;
        bool InFile;
    };
    const TTarget targets[] = {
        {"bottom_up", TRSBitmapOrigin::rsboBOTTOMLEFT, false},
        {"top_down", TRSBitmapOrigin::rsboTOPLEFT, false},
        {"file_stored", TRSBitmapOrigin::rsboBOTTOMLEFT, true},
    };
    for (const TWebPStill& f : stills) {
        const std::string& webp = f.File;
        const std::vector<uint8_t>& want = f.Want;
        for (const TTarget& t : targets)
            for (const int32_t threads : {1, 4})
                for (const bool native : {false, true}) {
                    SCOPED_TRACE(f.Name + " " + t.Name + " threads " + std::to_string(threads) +
                                 (native ? " native" : ""));
                    TBands bands(threads);
                    TRSBitmap b;
                    b.SetOrigin(t.Origin);
                    if (t.InFile)
                        b.SetMinFileSize(1);
                    TIOParams p;
                    p.SetNativePixelFormat(native);
                    ASSERT_TRUE(ReadFile(webp, 34, b, p));
                    EXPECT_EQ(b.Origin(), t.Origin);
                    EXPECT_EQ(b.Location(), t.InFile ? TRSLocation::rsFile : TRSLocation::rsMemory);
                    EXPECT_EQ(b.PixelFormat(),
                              f.Alpha && native ? TRSPixelFormat::rs32RGB : TRSPixelFormat::rs24RGB);
                    EXPECT_EQ(b.HasAlphaChannel(), f.Alpha);
                    EXPECT_EQ(RGBA8(b), want);
                }
    }
}

TEST_F(ImagingLayer, WebPAnimationFramesEqualPillowsComposedFrames) {
    RS_REQUIRE_TOOLS("convert", "img2webp");
    std::string python;
    ASSERT_TRUE(FoundPython("PIL.Image", python));
    const std::string convert = FindTool("convert");
    TempDir dir;
    // Frames with holes, so that each frame is drawn over the one before.
    for (int i = 0; i < 3; ++i)
        MakePicture(convert, dir.File("f" + std::to_string(i) + ".png"), 48, 40, i > 0, i + 3);
    const std::string anim = dir.File("anim.webp");
    ASSERT_EQ(RunTool({FindTool("img2webp"), "-loop", "0", "-lossless", dir.File("f0.png"), "-lossy", "-q",
                       "60", dir.File("f1.png"), "-lossless", dir.File("f2.png"), "-o", anim}),
              0);
    EXPECT_EQ(GetFileFrameCount(anim), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> want = PillowRGBA(python, anim, i);
        // On one thread and on libwebp's worker alike.
        for (const int32_t threads : {1, 4}) {
            SCOPED_TRACE("frame " + std::to_string(i) + " threads " + std::to_string(threads));
            TBands bands(threads);
            TIOParams p;
            const std::vector<uint8_t> ours = ReadRGBA(anim, 34, false, i, &p);
            ASSERT_FALSE(ours.empty());
            EXPECT_EQ(ours, want);
            EXPECT_EQ(p.ImageCount(), 3);
        }
    }
    // A frame past the last one is no picture.
    EXPECT_TRUE(ReadRGBA(anim, 34, false, 3).empty());
}

TEST_F(ImagingLayer, HEIFImagesEqualHeifConvert) {
    RS_REQUIRE_TOOLS("convert", "heif-enc", "heif-convert", "heif-info");
    const std::string convert = FindTool("convert"), enc = FindTool("heif-enc");
    TempDir dir;
    MakePicture(convert, dir.File("rgb.png"), 66, 42, false);
    MakePicture(convert, dir.File("rgb2.png"), 66, 42, false, 7);
    MakePicture(convert, dir.File("rgba.png"), 66, 42, true);
    struct TCase {
        const char* Name;
        std::vector<std::string> Inputs;
        std::vector<std::string> Options;
        int32_t Frames;
    };
    const TCase cases[] = {
        {"q50.heic", {"rgb.png"}, {"-q", "50"}, 1},
        {"alpha.heic", {"rgba.png"}, {"-q", "70"}, 1},
        {"thumb.heic", {"rgb.png"}, {"-t", "24"}, 1},
        {"two.heic", {"rgb.png", "rgb2.png"}, {}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> args = {enc};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        for (const auto& in : c.Inputs)
            args.push_back(dir.File(in));
        args.insert(args.end(), {"-o", dir.File(c.Name)});
        ASSERT_EQ(RunTool(args), 0);
        EXPECT_EQ(GetFileFrameCount(dir.File(c.Name)), c.Frames);
        for (int32_t i = 0; i < c.Frames; ++i) {
            TIOParams p;
            const std::vector<uint8_t> ours = ReadRGBA(dir.File(c.Name), 33, false, i, &p);
            ASSERT_FALSE(ours.empty());
            EXPECT_EQ(ours, HeifConvertRGBA(dir.File(c.Name), i));
            EXPECT_EQ(p.ImageCount(), c.Frames);
        }
    }
    // The thumbnail stands for the image when asked for; the frame keeps its size as the
    // original size.
    TRSBitmap thumb;
    TIOParams tp;
    tp.SetGetThumbnail(true);
    ASSERT_TRUE(ReadFile(dir.File("thumb.heic"), 33, thumb, tp));
    std::string info;
    ASSERT_EQ(RunToolCapture({FindTool("heif-info"), dir.File("thumb.heic")}, info), 0);
    EXPECT_NE(info.find("thumbnail: " + std::to_string(thumb.Width()) + "x" + std::to_string(thumb.Height())),
              std::string::npos)
        << info;
    EXPECT_EQ(thumb.Width(), 24);
    EXPECT_EQ(tp.OriginalWidth(), 66);
    EXPECT_EQ(tp.Width(), 24);
}

TEST_F(ImagingLayer, TenBitHEIFKeepsItsSamplesInNativeMode) {
    RS_REQUIRE_TOOLS("convert", "heif-enc", "heif-convert");
    const std::string convert = FindTool("convert");
    TempDir dir;
    ASSERT_EQ(RunTool({convert, "-size", "40x30", "-seed", "5", "plasma:fractal", "-depth", "16",
                       dir.File("in.png")}),
              0);
    ASSERT_EQ(RunTool({FindTool("heif-enc"), "-b", "10", "-q", "90", dir.File("in.png"), "-o",
                       dir.File("ten.heic")}),
              0);
    ASSERT_EQ(RunTool({FindTool("heif-convert"), dir.File("ten.heic"), dir.File("out.png")}), 0);
    std::string raw;
    ASSERT_EQ(RunToolCapture({convert, dir.File("out.png"), "-depth", "16", "-endian", "MSB", "rgb:-"}, raw),
              0);
    ASSERT_EQ(raw.size(), size_t{40} * 30 * 6);
    TRSBitmap b;
    TIOParams p;
    p.SetNativePixelFormat(true);
    ASSERT_TRUE(ReadFile(dir.File("ten.heic"), 33, b, p));
    ASSERT_EQ(b.PixelFormat(), TRSPixelFormat::rs48RGB);
    EXPECT_EQ(p.BitsPerSample(), 16);
    // The tool shifts the 10-bit samples to the top; we repeat their high bits below them
    // (white stays 65535): the 10-bit samples themselves are the same.
    int mismatches = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const TRGB48 c = static_cast<const TRGB48*>(b.GetScanLine(y))[x];
            const uint8_t* t = reinterpret_cast<const uint8_t*>(raw.data()) + (y * 40 + x) * 6;
            const uint16_t want[3] = {static_cast<uint16_t>(t[0] << 8 | t[1]),
                                      static_cast<uint16_t>(t[2] << 8 | t[3]),
                                      static_cast<uint16_t>(t[4] << 8 | t[5])};
            const uint16_t got[3] = {c.r, c.g, c.b};
            for (int i = 0; i < 3; ++i)
                if (got[i] >> 6 != want[i] >> 6 || (got[i] & 63) != (got[i] >> 10))
                    ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
    // Without native mode the same file gives 8-bit colour.
    TRSBitmap e;
    TIOParams ep;
    ASSERT_TRUE(ReadFile(dir.File("ten.heic"), 33, e, ep));
    EXPECT_EQ(e.PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(ep.BitsPerSample(), 8);
}

// AVIF is read under code 99 only while the setting lists it; nothing else is read there.
TEST_F(ImagingLayer, CodeNinetyNineTakesAVIFOnlyWhenListed) {
    RS_REQUIRE_TOOLS("convert", "heif-enc", "heif-convert");
    const std::string convert = FindTool("convert");
    TempDir dir;
    MakePicture(convert, dir.File("rgb.png"), 32, 24, false);
    ASSERT_EQ(RunTool({FindTool("heif-enc"), "-A", dir.File("rgb.png"), "-o", dir.File("a.avif")}), 0);
    auto* st = GetGlobalSettings();
    const std::string saved = st->WICFileTypes();
    st->SetWICFileTypes("");
    EXPECT_TRUE(ReadRGBA(dir.File("a.avif"), 99).empty());
    EXPECT_TRUE(ReadRGBA(dir.File("a.avif"), 33).empty());
    {
        TRSWideFileStream s(dir.File("a.avif"), fmOpenRead);
        EXPECT_FALSE(IsWICStream(s, 99));
    }
    st->SetWICFileTypes("*.jxl;*.avif");
    EXPECT_EQ(ReadRGBA(dir.File("a.avif"), 99), HeifConvertRGBA(dir.File("a.avif")));
    {
        TRSWideFileStream s(dir.File("a.avif"), fmOpenRead);
        EXPECT_TRUE(IsWICStream(s, 99));
        EXPECT_FALSE(IsWICStream(s, 33));
        EXPECT_EQ(s.Position(), 0);
    }
    // A PNG, a JPEG or a TIFF is never handed to a decoder through 99.
    for (const char* other : {"x.png", "x.jpg", "x.tif"}) {
        SCOPED_TRACE(other);
        ASSERT_EQ(RunTool({convert, dir.File("rgb.png"), dir.File(other)}), 0);
        EXPECT_TRUE(ReadRGBA(dir.File(other), 99).empty());
        TRSWideFileStream s(dir.File(other), fmOpenRead);
        EXPECT_FALSE(IsWICStream(s, 99));
    }
    st->SetWICFileTypes(saved);
}

TEST_F(ImagingLayer, ImageMagickDDSFilesEqualImageMagicksDecode) {
    RS_REQUIRE_TOOLS("convert");
    const std::string convert = FindTool("convert");
    TempDir dir;
    MakePicture(convert, dir.File("rgba.png"), 36, 20, true);
    MakePicture(convert, dir.File("rgb.png"), 36, 20, false);
    for (const char* compression : {"none", "dxt1", "dxt5"})
        for (const char* source : {"rgb.png", "rgba.png"})
            for (const char* mips : {"0", "3"}) {
                const std::string dds = dir.File(std::string(compression) + source + mips + ".dds");
                SCOPED_TRACE(dds);
                ASSERT_EQ(RunTool({convert, dir.File(source), "-define",
                                   std::string("dds:compression=") + compression, "-define",
                                   std::string("dds:mipmaps=") + mips, dds}),
                          0);
                const std::vector<uint8_t> want = MagickRGBA(convert, dds);
                ASSERT_EQ(want.size(), size_t{36} * 20 * 4);
                EXPECT_EQ(ReadRGBA(dds, 32), want);
            }
}

// ---------------------------------------------------------------------------
// What we write

// The peak signal-to-noise ratio of two RGBA sample arrays, in dB.
double PSNR(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
    if (A.size() != B.size() || A.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < A.size(); ++i)
        sum += (double(A[i]) - B[i]) * (double(A[i]) - B[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * A.size() / sum);
}

TEST_F(ImagingLayer, OurDDSFilesOpenInImageMagick) {
    RS_REQUIRE_TOOLS("convert");
    const std::string convert = FindTool("convert");
    TempDir dir;
    for (const bool alpha : {false, true}) {
        MakePicture(convert, dir.File("src.png"), 37, 21, alpha);
        const std::vector<uint8_t> source = MagickRGBA(convert, dir.File("src.png"));
        for (const bool lossless : {true, false}) {
            SCOPED_TRACE(std::string(alpha ? "alpha " : "") + (lossless ? "lossless" : "blocks"));
            TRastrumIO io;
            ASSERT_TRUE(io.LoadFromFile(dir.File("src.png"), 0));
            io.Params().SetHDP_Lossless(lossless);
            const std::string dds = dir.File("out.dds");
            io.SaveToFile(dds, 32);
            ASSERT_FALSE(io.Aborting());
            const std::vector<uint8_t> magick = MagickRGBA(convert, dds);
            const std::vector<uint8_t> ours = ReadRGBA(dds, 32);
            EXPECT_EQ(magick, ours);
            if (lossless)
                EXPECT_EQ(magick, source);
            else // blocks of four colours over a noisy picture
                EXPECT_GE(PSNR(magick, source), 26.0);
        }
    }
    // HEIC and WebP stay read-only.
    TRastrumIO io;
    io.RSBitmap()->Allocate(4, 4, TRSPixelFormat::rs24RGB);
    io.SaveToFile(dir.File("x.webp"), 34);
    EXPECT_TRUE(io.Aborting());
}

// 8-bit luminance whose masks name the high byte of a 32-bit word, as some writers store
// them: the mask lies outside the pixel, so the grey is the pixel's byte (as Pillow and
// ImageMagick read it), not black.
TEST_F(ImagingLayer, DDSLuminanceWithItsMaskOutsideThePixelIsThePixelsByte) {
    std::string python;
    ASSERT_TRUE(FoundPython("PIL.Image", python));
    const std::string file = CodecDataDir("dds") + "made/luminance8_high_mask.dds";
    TRSBitmap b;
    TIOParams p;
    ASSERT_TRUE(ReadFile(file, 0, b, p));
    const std::vector<uint8_t> ours = RGBA8(b);
    EXPECT_EQ(ours, PillowRGBA(python, file));
    EXPECT_EQ(ours, MagickRGBA(FindTool("convert"), file));
}

// ---------------------------------------------------------------------------
// Hostile headers

std::vector<uint8_t> DDSHeader(uint32_t W, uint32_t H, uint32_t Mips, const char* FourCC, uint32_t Bits = 0) {
    std::vector<uint8_t> h(128, 0);
    std::memcpy(h.data(), "DDS ", 4);
    PutCardinalLE(h.data() + 4, 124);
    PutCardinalLE(h.data() + 8, 0x1007 | 0x20000);
    PutCardinalLE(h.data() + 12, H);
    PutCardinalLE(h.data() + 16, W);
    PutCardinalLE(h.data() + 28, Mips);
    PutCardinalLE(h.data() + 76, 32);
    if (FourCC) {
        PutCardinalLE(h.data() + 80, 4);
        std::memcpy(h.data() + 84, FourCC, 4);
    } else {
        PutCardinalLE(h.data() + 80, 0x41);
        PutCardinalLE(h.data() + 88, Bits);
        PutCardinalLE(h.data() + 92, 0xFF0000);
        PutCardinalLE(h.data() + 96, 0xFF00);
        PutCardinalLE(h.data() + 100, 0xFF);
        PutCardinalLE(h.data() + 104, 0xFF000000);
    }
    return h;
}

// Reads the bytes from memory; true when the read was aborted.
bool ReadBytesAborted(const std::vector<uint8_t>& Bytes, int32_t FileType, TRSBitmap& B, TIOParams& P) {
    TMemoryStream s;
    LoadBytes(s, Bytes);
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    ReadImagingLayerStream(s, FileType, B, P, prog, false);
    return aborted;
}

bool ReadBytesFail(const std::vector<uint8_t>& Bytes, int32_t FileType) {
    TRSBitmap b;
    TIOParams p;
    return ReadBytesAborted(Bytes, FileType, b, p) && b.IsEmpty();
}

TEST_F(ImagingLayer, HostileDDSHeadersFailBeforeDecoding) {
    auto with = [](std::vector<uint8_t> H, size_t Data) {
        H.resize(H.size() + Data, 0x55);
        return H;
    };
    EXPECT_TRUE(ReadBytesFail(with(DDSHeader(0x7FFFFFFF, 0x7FFFFFFF, 1, "DXT1"), 4096), 32));
    EXPECT_TRUE(ReadBytesFail(with(DDSHeader(1u << 31, 4, 1, "DXT5"), 4096), 32));
    // Sizes the data cannot hold: 16384 x 16384 stored pixels, blocks past the end.
    EXPECT_TRUE(ReadBytesFail(with(DDSHeader(16384, 16384, 1, nullptr, 32), 200), 32));
    EXPECT_TRUE(ReadBytesFail(with(DDSHeader(64, 64, 1, "DXT1"), 2047), 32));
    // A mip chain longer than the halvings of the sides.
    EXPECT_TRUE(ReadBytesFail(with(DDSHeader(4, 4, 40, "DXT1"), 4096), 32));
    // Float and unknown layouts are refused, not guessed; BC6H and BC7 blocks short of the
    // surface too.
    std::vector<uint8_t> dx10 = DDSHeader(4, 4, 1, "DX10");
    dx10.resize(148 + 64, 0);
    for (const uint32_t dxgi : {2u, 10u, 100u}) {
        PutCardinalLE(dx10.data() + 128, dxgi);
        EXPECT_TRUE(ReadBytesFail(dx10, 32)) << dxgi;
    }
    dx10 = DDSHeader(8, 4, 1, "DX10");
    dx10.resize(148 + 31, 0);
    for (const uint32_t dxgi : {95u, 96u, 98u}) {
        PutCardinalLE(dx10.data() + 128, dxgi);
        EXPECT_TRUE(ReadBytesFail(dx10, 32)) << dxgi;
    }
    // Complete headers read.
    EXPECT_FALSE(ReadBytesFail(with(DDSHeader(64, 64, 1, "DXT1"), 2048), 32));
    EXPECT_FALSE(ReadBytesFail(with(DDSHeader(4, 4, 3, "DXT1"), 8), 32));
}

// Grey and grey + alpha surfaces with their masks written out and left empty (some writers
// leave them empty) read as Pillow reads them; a layout whose masks say nothing is refused
// rather than read as black.
TEST_F(ImagingLayer, LuminanceSurfacesReadTheirGreyWithOrWithoutMasks) {
    std::string python;
    ASSERT_TRUE(FoundPython("PIL.Image", python));
    TempDir dir;
    constexpr uint32_t kW = 24, kH = 20;
    struct TCase {
        const char* Name;
        uint32_t Flags, Bits, Grey, Alpha;
    };
    const TCase cases[] = {
        {"l8", 0x20000, 8, 0xFF, 0},          {"l8_no_mask", 0x20000, 8, 0, 0},
        {"l8a8", 0x20001, 16, 0xFF, 0xFF00},  {"l8a8_no_grey_mask", 0x20001, 16, 0, 0xFF00},
        {"l8a8_no_masks", 0x20001, 16, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> f = DDSHeader(kW, kH, 1, nullptr, c.Bits);
        PutCardinalLE(f.data() + 80, c.Flags);
        PutCardinalLE(f.data() + 92, c.Grey);
        PutCardinalLE(f.data() + 96, 0);
        PutCardinalLE(f.data() + 100, 0);
        PutCardinalLE(f.data() + 104, c.Alpha);
        for (uint32_t i = 0; i < kW * kH; ++i) {
            f.push_back(static_cast<uint8_t>(i * 7 + 3));
            if (c.Bits == 16)
                f.push_back(static_cast<uint8_t>(255 - i));
        }
        const std::string file = dir.File(std::string(c.Name) + ".dds");
        WriteAll(file, f);
        const std::vector<uint8_t> ours = ReadRGBA(file, 32);
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(ours, PillowRGBA(python, file));
    }
    // RGB flags with every mask empty.
    std::vector<uint8_t> empty = DDSHeader(4, 4, 1, nullptr, 32);
    for (const size_t at : {92, 96, 100, 104})
        PutCardinalLE(empty.data() + at, 0);
    empty.resize(empty.size() + 64, 0x80);
    EXPECT_TRUE(ReadBytesFail(empty, 32));
}

// A layout that carries alpha gives an alpha channel only when some pixel is not opaque, as
// the writer decides; so a surface read, written losslessly and read again is the same, alpha
// or none (a grey + alpha column of opaque pixels once came back without the alpha it had).
TEST_F(ImagingLayer, DDSAlphaLayoutsKeepAlphaOnlyWhenTranslucentAndRoundTrip) {
    struct TCase {
        const char* Name;
        uint32_t W, H, Flags, Bits, Grey, Alpha;
        bool Translucent;
    };
    const TCase cases[] = {
        {"l8a8 opaque 1x20", 1, 20, 0x20001, 16, 0xFF, 0xFF00, false},
        {"l8a8 one translucent", 1, 20, 0x20001, 16, 0xFF, 0xFF00, true},
        {"rgba32 opaque", 4, 3, 0x41, 32, 0, 0xFF000000, false},
        {"rgba32 one translucent", 4, 3, 0x41, 32, 0, 0xFF000000, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> f = DDSHeader(c.W, c.H, 1, nullptr, c.Bits);
        PutCardinalLE(f.data() + 80, c.Flags);
        if (c.Grey != 0)
            PutCardinalLE(f.data() + 92, c.Grey);
        PutCardinalLE(f.data() + 104, c.Alpha);
        const uint32_t bytes = c.Bits / 8;
        for (uint32_t i = 0; i < c.W * c.H; ++i)
            for (uint32_t k = 0; k < bytes; ++k)
                f.push_back(k == bytes - 1 ? uint8_t{0xFF} : static_cast<uint8_t>(i * 37 + k * 11));
        if (c.Translucent)
            f[128 + bytes * (c.W * c.H / 2) + bytes - 1] = 0x40;
        TRSBitmap image;
        TIOParams p;
        ASSERT_FALSE(ReadBytesAborted(f, 32, image, p));
        ASSERT_EQ(image.AlphaChannelOpt() != nullptr, c.Translucent);
        TIOParams out;
        out.SetHDP_Lossless(true);
        TMemoryStream w;
        bool aborted = false;
        TProgressRec prog;
        prog.Aborting = &aborted;
        WriteImagingLayerStream(w, 32, image, out, prog);
        ASSERT_FALSE(aborted);
        w.SetPosition(0);
        TRSBitmap back;
        TIOParams q;
        ReadImagingLayerStream(w, 32, back, q, prog, false);
        ASSERT_FALSE(aborted);
        EXPECT_EQ(RGBA8(back), RGBA8(image));
        EXPECT_EQ(back.AlphaChannelOpt() != nullptr, c.Translucent);
    }
}

TEST_F(ImagingLayer, HostileHEIFAndWebPSizesFailBeforeDecoding) {
    for (const char* file :
         {"heic/bad/generated/ispe_2pow31-1.heic", "webp/bad/generated/vp8x_canvas_16384.webp"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(ReadBytesFail(ReadBytes(std::string(RS_TEST_DATA) + "/" + file), 0));
    }
    // A tiny file may not make a large decode: the layer's bound is max(64 MiB, 1024 x N).
    std::vector<uint8_t> webp =
        ReadBytes(std::string(RS_TEST_DATA) + "/webp/bad/generated/vp8x_canvas_16384.webp");
    ASSERT_GT(webp.size(), 30u);
    // The same file with a canvas of 5000 x 5000 (24-bit sides less one at 24 and 27): 25
    // megapixels from a few hundred bytes.
    for (const size_t at : {size_t{24}, size_t{27}}) {
        webp[at] = 4999 & 0xFF;
        webp[at + 1] = 4999 >> 8;
        webp[at + 2] = 0;
    }
    EXPECT_TRUE(ReadBytesFail(webp, 34));
}

// A HEIF file loads at Width x Height with the pixels heif-convert gives.
void ExpectAsHeifConvert(const std::string& Path, int32_t Width, int32_t Height) {
    SCOPED_TRACE(Path);
    TRSBitmap b;
    TIOParams p;
    ASSERT_TRUE(ReadFile(Path, 33, b, p));
    EXPECT_EQ(b.Width(), Width);
    EXPECT_EQ(b.Height(), Height);
    EXPECT_EQ(RGBA8(b), HeifConvertRGBA(Path));
}

// Grid pictures (tests/data/heic/make_grids.py builds them from two 64 x 64 tiles that
// heif-enc wrote). A whole grid decodes as heif-convert decodes it; a grid is weighed against
// the coded tile data it holds before the library makes its canvas or decodes a tile.
TEST_F(ImagingLayer, HEIFGridsAreWeighedAgainstTheTileDataTheyHold) {
    const std::string dir = std::string(RS_TEST_DATA) + "/heic/grid/";
    const std::vector<uint8_t> whole = ReadBytes(dir + "grid-2x2.heic");
    const std::vector<THeifGridInfo> grids = ReadHeifGrids(whole.data(), whole.size(), 1);
    ASSERT_EQ(grids.size(), 1u);
    const THeifGridInfo& g = grids[0];
    EXPECT_TRUE(g.Valid);
    EXPECT_EQ(g.Rows, 2);
    EXPECT_EQ(g.Columns, 2);
    EXPECT_EQ(g.Width, 100);
    EXPECT_EQ(g.Height, 120);
    EXPECT_EQ(g.TileWidth, 64);
    EXPECT_EQ(g.TileHeight, 64);
    EXPECT_EQ(g.Tiles, 4);
    const int64_t a = static_cast<int64_t>(ReadBytes(dir + "tile-a.heic").size());
    // Four coded tiles of a few hundred bytes each, less than their files (which add boxes).
    EXPECT_GT(g.TileBytes, 4 * 100);
    EXPECT_LT(g.TileBytes, 4 * a);
    EXPECT_TRUE(HeifGridFits(g, 12));
    ExpectAsHeifConvert(dir + "grid-2x2.heic", 100, 120);
    // Not a grid: nothing to weigh.
    const std::vector<uint8_t> tile = ReadBytes(dir + "tile-a.heic");
    EXPECT_TRUE(ReadHeifGrids(tile.data(), tile.size(), 1).empty());

    // 1600 tile items over the data of two: the data count once, so the 2560 x 2560 canvas
    // (75 MiB at the decode's 12 bytes a pixel) is weighed against a few hundred bytes, where
    // the file's 98 KiB would let it through.
    const std::vector<uint8_t> reused = ReadBytes(dir + "grid-40x40-two-tiles.heic");
    const std::vector<THeifGridInfo> r = ReadHeifGrids(reused.data(), reused.size(), 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].Valid);
    EXPECT_EQ(r[0].Tiles, 40 * 40);
    EXPECT_LT(r[0].TileBytes, 2 * a);
    EXPECT_LT(int64_t{2560} * 2560 * 12, static_cast<int64_t>(reused.size()) * 1024);
    EXPECT_FALSE(HeifGridFits(r[0], 12));

    struct TCase {
        const char* File;
        bool Valid; // the boxes agree (the refusal is then for the sizes)
    };
    for (const TCase c : {TCase{"grid-40x40-two-tiles.heic", true},
                          // 8 x 8 tiles of 512 x 512 over the data of one, the file padded
                          TCase{"grid-8x8-one-large-tile.heic", true},
                          // tiles 3 and 4 point past the end of the file
                          TCase{"grid-2x2-tiles-missing.heic", false},
                          // its data claim 16 x 16 tiles, it references 4
                          TCase{"grid-claims-16x16.heic", false},
                          // 8 x 8 tiles of 64 pixels for a 64 x 64 picture
                          TCase{"grid-8x8-for-one-tile.heic", true}}) {
        SCOPED_TRACE(c.File);
        const std::vector<uint8_t> bytes = ReadBytes(dir + c.File);
        const std::vector<THeifGridInfo> info = ReadHeifGrids(bytes.data(), bytes.size(), 1);
        ASSERT_EQ(info.size(), 1u);
        EXPECT_EQ(info[0].Valid, c.Valid);
        EXPECT_FALSE(HeifGridFits(info[0], 12));
        EXPECT_TRUE(ReadBytesFail(bytes, 33));
    }
    // Cut anywhere, the boxes are never read past their end (the sanitizer watches) and a
    // grid cut inside its tile data is no longer whole.
    for (size_t n = 0; n < whole.size(); n += 7) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        for (const THeifGridInfo& i : ReadHeifGrids(cut.data(), cut.size(), 1))
            EXPECT_FALSE(i.Valid && i.TileBytes > static_cast<int64_t>(n)) << n;
    }
}

// Overlays are weighed as grids are: their canvas against the coded data of the images they
// reference, each input against its own data, once per reference. A small overlay decodes as
// heif-convert decodes it.
TEST_F(ImagingLayer, HEIFOverlaysAreWeighedAsGridsAre) {
    const std::string dir = std::string(RS_TEST_DATA) + "/heic/grid/";
    const std::vector<uint8_t> small = ReadBytes(dir + "overlay-2.heic");
    const std::vector<THeifGridInfo> o = ReadHeifGrids(small.data(), small.size(), 2);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_TRUE(o[0].Valid);
    EXPECT_TRUE(o[0].Overlay);
    EXPECT_EQ(o[0].Width, 100);
    EXPECT_EQ(o[0].Height, 80);
    EXPECT_EQ(o[0].Tiles, 2);
    EXPECT_EQ(o[0].TileWidth, 64);
    EXPECT_TRUE(HeifGridFits(o[0], 12));
    ExpectAsHeifConvert(dir + "overlay-2.heic", 100, 80);

    const std::vector<uint8_t> big = ReadBytes(dir + "overlay-4096-one-tile.heic");
    const std::vector<THeifGridInfo> g = ReadEveryHeifGrid(big.data(), big.size());
    ASSERT_EQ(g.size(), 1u);
    EXPECT_TRUE(g[0].Valid);
    EXPECT_EQ(g[0].Width, 4096);
    // The file's 200 KB would let the canvas through at the decode's 12 bytes a pixel: it is
    // refused for the few hundred bytes of data it is made from.
    EXPECT_LE(int64_t{4096} * 4096 * 12, static_cast<int64_t>(big.size()) * 1024);
    EXPECT_FALSE(HeifGridFits(g[0], 12));
    EXPECT_TRUE(ReadBytesFail(big, 33));

    // One input referenced far more often than its data may make: each reference is a decode
    // (4,000 decodes of 64 x 64 are 16 megapixels, within the 64 MiB floor; 60,000 are not).
    THeifGridInfo many = o[0];
    many.Tiles = many.Columns = 4000;
    EXPECT_TRUE(HeifGridFits(many, 12));
    many.Tiles = many.Columns = 60000;
    EXPECT_FALSE(HeifGridFits(many, 12));

    // Cut anywhere, the boxes are never read past their end.
    for (size_t n = 0; n < small.size(); ++n) {
        const std::vector<uint8_t> cut(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(n));
        for (const THeifGridInfo& i : ReadEveryHeifGrid(cut.data(), cut.size()))
            EXPECT_FALSE(i.Valid && i.TileBytes > static_cast<int64_t>(n)) << n;
    }
}

// The library's parsing grows with the square of the item count: files with more items,
// references or property associations than it parses in time are refused before it sees them.
TEST_F(ImagingLayer, HEIFFilesWithTooManyItemsAreRefusedBeforeParsing) {
    const std::string dir = std::string(RS_TEST_DATA) + "/heic/grid/";
    struct TCase {
        const char* File;
        int64_t Items, References, Associations;
        bool Fits;
    };
    for (const TCase c : {TCase{"tile-a.heic", 1, 0, -1, true}, TCase{"overlay-2.heic", 2, 2, -1, true},
                          TCase{"items-2000-thumbnails.heic", 2001, 2000, -1, true},
                          TCase{"items-5000-thumbnails.heic", 5001, 5000, -1, false},
                          TCase{"grid-40x40-two-tiles.heic", 1601, 1600, -1, true}}) {
        SCOPED_TRACE(c.File);
        const std::vector<uint8_t> bytes = ReadBytes(dir + c.File);
        const THeifItemCounts n = ReadHeifItemCounts(bytes.data(), bytes.size());
        EXPECT_TRUE(n.Found);
        EXPECT_EQ(n.Items, c.Items);
        EXPECT_EQ(n.References, c.References);
        EXPECT_GE(n.Associations, n.Items);
        EXPECT_EQ(HeifItemCountsFit(n), c.Fits);
    }
    // Each limit on its own.
    for (const THeifItemCounts n : {THeifItemCounts{true, kHeifMostItems + 1, 0, 0},
                                    THeifItemCounts{true, 1, kHeifMostReferences + 1, 0},
                                    THeifItemCounts{true, 1, 0, kHeifMostAssociations + 1}})
        EXPECT_FALSE(HeifItemCountsFit(n));
    EXPECT_TRUE(
        HeifItemCountsFit(THeifItemCounts{true, kHeifMostItems, kHeifMostReferences, kHeifMostAssociations}));
    // Within the count, a file of many thumbnails loads its picture; past it, it is refused.
    TRSBitmap b;
    TIOParams p;
    ASSERT_TRUE(ReadFile(dir + "items-2000-thumbnails.heic", 33, b, p));
    EXPECT_EQ(b.Width(), 64);
    EXPECT_TRUE(ReadBytesFail(ReadBytes(dir + "items-5000-thumbnails.heic"), 33));
    // Not a HEIF file, or cut before its meta box: nothing counted, nothing refused here.
    const std::vector<uint8_t> none(100, 0);
    EXPECT_FALSE(ReadHeifItemCounts(none.data(), none.size()).Found);
    EXPECT_TRUE(HeifItemCountsFit(ReadHeifItemCounts(none.data(), none.size())));
}

// ---------------------------------------------------------------------------
// Registration, detection and metadata

TEST_F(ImagingLayer, TheLayerAnswersTheRegistryDetectionAndFrameCounts) {
    EXPECT_TRUE(IsWICAvailable());
    for (const int32_t code : {29, 32, 33, 34, 99}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(FindIOCodec(code).Read);
    }
    EXPECT_TRUE(FindIOCodec(32).Write);
    EXPECT_FALSE(FindIOCodec(33).Write);
    EXPECT_FALSE(FindIOCodec(34).Write);
    const std::string data = std::string(RS_TEST_DATA) + "/";
    EXPECT_EQ(DetectFileFormat(data + "webp/generated/img2webp_anim3.webp", 0), 34);
    EXPECT_EQ(GetFileFrameCount(data + "webp/generated/img2webp_anim3.webp"), 3);
    EXPECT_EQ(DetectFileFormat(data + "heic/libheif/example.heic", 0), 33);
    EXPECT_EQ(GetFileFrameCount(data + "heic/libheif/example.heic"), 2);
    EXPECT_EQ(DetectFileFormat(data + "dds/generated/im_dxt5_64x32_mips.dds", 0), 32);
    EXPECT_EQ(GetFileFrameCount(data + "dds/generated/im_dxt5_64x32_mips.dds"), 1);
    // Through the I/O component: frame 1 of the two images, the count and the file type.
    TRastrumIO io;
    io.Params().SetImageIndex(1);
    ASSERT_TRUE(io.LoadFromFile(data + "heic/libheif/example.heic", 0));
    EXPECT_EQ(io.Params().ImageCount(), 2);
    EXPECT_EQ(io.Params().FileType(), 33);
    EXPECT_EQ(io.Params().WIC_CodecInfo().Name, "HEIF decoder (libheif)");
    EXPECT_EQ(RGBA8(*io.RSBitmap()), HeifConvertRGBA(data + "heic/libheif/example.heic", 1));
}

TEST_F(ImagingLayer, MetadataComesWithTheFramesAndOrientationIsAppliedOnce) {
    RS_REQUIRE_TOOLS("convert", "exiftool", "heif-enc", "heif-convert", "cwebp");
    const std::string convert = FindTool("convert");
    TempDir dir;
    MakePicture(convert, dir.File("src.png"), 40, 24, false);
    ASSERT_EQ(RunTool({convert, dir.File("src.png"), "-quality", "95", dir.File("src.jpg")}), 0);
    // Turned a quarter; a GPS position on the equator at the prime meridian, with an altitude.
    ASSERT_EQ(RunTool({FindTool("exiftool"), "-q", "-overwrite_original", "-Orientation#=6",
                       "-Model=Rastrum Cam", "-GPSLatitude=0", "-GPSLatitudeRef=N", "-GPSLongitude=0",
                       "-GPSLongitudeRef=E", "-GPSAltitude=123", "-GPSMapDatum=WGS-84", dir.File("src.jpg")}),
              0);
    ASSERT_EQ(RunTool({FindTool("heif-enc"), "-q", "90", dir.File("src.jpg"), "-o", dir.File("m.heic")}), 0);
    ASSERT_EQ(RunTool({FindTool("cwebp"), "-quiet", "-metadata", "exif", dir.File("src.jpg"), "-o",
                       dir.File("m.webp")}),
              0);
    for (const char* file : {"m.heic", "m.webp"}) {
        SCOPED_TRACE(file);
        TRSBitmap b;
        TIOParams p;
        ASSERT_TRUE(ReadFile(dir.File(file), 0, b, p));
        EXPECT_EQ(p.EXIF_Model(), "Rastrum Cam");
        EXPECT_EQ(p.EXIF_GPSMapDatum(), "WGS-84");
        EXPECT_DOUBLE_EQ(p.EXIF_GPSAltitude(), 123.0);
        EXPECT_EQ(p.EXIF_Orientation(), 1);
    }
    // The container's rotation is applied by the library, and only by it.
    TRSBitmap h;
    TIOParams hp;
    ASSERT_TRUE(ReadFile(dir.File("m.heic"), 33, h, hp));
    EXPECT_EQ(RGBA8(h), HeifConvertRGBA(dir.File("m.heic")));
}

// A plain maker-note directory whose data offsets count from the note's start: an image
// type and an owner name out of line, a model number in its value field. exiftool's -F moves
// the offsets to the TIFF header, as a camera's notes have them.
std::vector<uint8_t> PlainMakerNote(const std::string& Type, const std::string& Owner, uint32_t Model) {
    std::vector<uint8_t> out;
    auto u16 = [&out](uint16_t v) {
        out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    };
    auto u32 = [&](uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    };
    const std::string type = Type + '\0', owner = Owner + std::string(32 - Owner.size(), '\0');
    const uint32_t data = 2 + 3 * 12 + 4;
    u16(3);
    for (const auto& [tag, text, at] : {std::tuple{uint16_t{0x0006}, &type, data},
                                        std::tuple{uint16_t{0x0009}, &owner, data + uint32_t(type.size())}}) {
        u16(tag);
        u16(2);
        u32(static_cast<uint32_t>(text->size()));
        u32(at);
    }
    u16(0x0010);
    u16(4);
    u32(1);
    u32(Model);
    u32(0);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), owner.begin(), owner.end());
    return out;
}

std::string CutAtNul(const std::string& S) {
    return S.substr(0, S.find('\0'));
}

// HEIF and WebP files made from a JPEG whose EXIF exiftool gave a maker note and a
// thumbnail: the load reads both out of the frame's EXIF block as exiftool reads them (the
// note's values at their offsets, the thumbnail's very bytes), the thumbnail turned upright
// by the block's orientation.
TEST_F(ImagingLayer, MakerNotesAndThumbnailsComeWithTheExif) {
    RS_REQUIRE_TOOLS("convert", "exiftool", "heif-enc", "cwebp");
    const std::string convert = FindTool("convert"), exiftool = FindTool("exiftool");
    TempDir dir;
    MakePicture(convert, dir.File("src.png"), 40, 24, false);
    ASSERT_EQ(RunTool({convert, dir.File("src.png"), "-quality", "95", dir.File("src.jpg")}), 0);
    MakePicture(convert, dir.File("thumb.png"), 16, 10, false, 2);
    ASSERT_EQ(RunTool({convert, dir.File("thumb.png"), "-quality", "90", dir.File("thumb.jpg")}), 0);
    WriteAll(dir.File("note.bin"), PlainMakerNote("IMG:TEST JPEG", "Ann Owner", 1234567));
    // A camera's notes are in its EXIF's byte order: little-endian here, as the note is built.
    ASSERT_EQ(RunTool({exiftool, "-q", "-overwrite_original", "-ExifByteOrder=II", "-Make=Canon",
                       "-Orientation#=6", "-MakerNoteCanon<=" + dir.File("note.bin"),
                       "-ThumbnailImage<=" + dir.File("thumb.jpg"), dir.File("src.jpg")}),
              0);
    ASSERT_EQ(RunTool({exiftool, "-q", "-q", "-F", "-overwrite_original", "-Software=Rastrum",
                       dir.File("src.jpg")}),
              0);
    ASSERT_EQ(RunTool({FindTool("heif-enc"), "-q", "90", dir.File("src.jpg"), "-o", dir.File("m.heic")}), 0);
    ASSERT_EQ(RunTool({FindTool("cwebp"), "-quiet", "-metadata", "exif", dir.File("src.jpg"), "-o",
                       dir.File("m.webp")}),
              0);
    const std::vector<uint8_t> thumb = ReadBytes(dir.File("thumb.jpg"));
    for (const char* file : {"m.heic", "m.webp"}) {
        SCOPED_TRACE(file);
        std::string seen, thumbnail;
        ASSERT_EQ(RunToolCapture({exiftool, "-n", "-p",
                                  "${Canon:CanonImageType}|${Canon:OwnerName}|${Canon:CanonModelID}|"
                                  "${IFD1:ThumbnailLength}",
                                  dir.File(file)},
                                 seen),
                  0);
        ASSERT_EQ(seen, "IMG:TEST JPEG|Ann Owner|1234567|" + std::to_string(thumb.size()) + "\n");
        ASSERT_EQ(RunToolCapture({exiftool, "-b", "-ThumbnailImage", dir.File(file)}, thumbnail), 0);
        ASSERT_EQ(Bytes(thumbnail), thumb);

        TRSBitmap b;
        TIOParams p;
        ASSERT_TRUE(ReadFile(dir.File(file), 0, b, p));
        const TRSTagsHandler& note = *p.EXIF_MakerNote();
        EXPECT_EQ(note.TagsCount(), 3);
        EXPECT_EQ(CutAtNul(note.GetString(0x0006)) + "|" + CutAtNul(note.GetString(0x0009)) + "|" +
                      std::to_string(note.GetInteger(0x0010)) + "|" +
                      std::to_string(p.EXIF_ThumbnailJPEG().size()) + "\n",
                  seen);
        EXPECT_EQ(p.EXIF_ThumbnailJPEG(), thumb);
        ASSERT_NE(p.EXIF_Bitmap(), nullptr);
        EXPECT_EQ(p.EXIF_Bitmap()->Width(), 10);
        EXPECT_EQ(p.EXIF_Bitmap()->Height(), 16);
        // The image itself is not turned again by the block's orientation.
        EXPECT_EQ(p.EXIF_Orientation(), 1);
    }
}

// ---------------------------------------------------------------------------
// JPEG XR

// The samples of a TIFF as tifffile reads them: rows of interleaved samples, 8-bit or
// 16-bit little-endian.
std::vector<uint8_t> TiffSamples(const std::string& Python, const std::string& File) {
    std::string out;
    const std::string prog = "import sys, tifffile\na = tifffile.imread(sys.argv[1])\n"
                             "sys.stdout.buffer.write(a.astype(a.dtype.newbyteorder('<')).tobytes())\n";
    if (RunToolCapture({Python, "-c", prog, File}, out) != 0)
        return {};
    return Bytes(out);
}

// A bitmap's samples in the same layout: grey, R G B, or R G B A (alpha from the channel).
std::vector<uint8_t> Samples(TRSBitmap& B) {
    std::vector<uint8_t> v;
    TRSBitmap* alpha = B.AlphaChannelOpt();
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x) {
            switch (B.PixelFormat()) {
            case TRSPixelFormat::rs8g:
                v.push_back(row[x]);
                break;
            case TRSPixelFormat::rs16g:
            case TRSPixelFormat::rs48RGB: {
                const int n = B.PixelFormat() == TRSPixelFormat::rs16g ? 1 : 3;
                for (int i = 0; i < 2 * n; ++i)
                    v.push_back(row[2 * n * x + i]);
                break;
            }
            default: {
                const TRGB c = B.GetPixels(x, y);
                v.insert(v.end(), {c.r, c.g, c.b});
                if (alpha)
                    v.push_back(alpha->GetPixels_rs8(x, y));
            }
            }
        }
    }
    return v;
}

// Test pictures as uncompressed TIFFs (the encoder's input): 24-bit colour, colour with
// alpha, 48-bit colour, 8- and 16-bit grey.
void MakeJxrSources(const std::string& Convert, TempDir& Dir) {
    MakePicture(Convert, Dir.File("p.png"), 41, 29, false, 4);
    MakePicture(Convert, Dir.File("pa.png"), 41, 29, true, 4);
    const std::vector<std::vector<std::string>> outs = {
        {Dir.File("p.png"), "-depth", "8", "-type", "TrueColor", Dir.File("bgr24.tif")},
        {Dir.File("pa.png"), "-depth", "8", "-type", "TrueColorAlpha", Dir.File("bgra32.tif")},
        {Dir.File("p.png"), "-depth", "16", "-type", "TrueColor", Dir.File("rgb48.tif")},
        {Dir.File("p.png"), "-colorspace", "gray", "-depth", "8", Dir.File("grey8.tif")},
        {Dir.File("p.png"), "-colorspace", "gray", "-depth", "16", Dir.File("grey16.tif")},
    };
    for (auto args : outs) {
        args.insert(args.begin(), Convert);
        args.insert(args.end() - 1, {"-compress", "none"});
        ASSERT_EQ(RunTool(args), 0);
    }
}

// Source's TIFF (MakeJxrSources) coded by JxrEncApp at Quality into Dir's
// "<source><quality>.jxr", and JxrDecApp's samples of that file (empty when a tool failed,
// which is reported).
std::vector<uint8_t> JxrToolRoundTrip(TempDir& Dir, const std::string& Python, const std::string& Source,
                                      const char* Quality) {
    const std::string jxr = Dir.File(Source + Quality + ".jxr");
    const std::string back = Dir.File(Source + Quality + ".out.tif");
    EXPECT_EQ(RunTool({FindTool("JxrEncApp"), "-i", Dir.File(Source + ".tif"), "-o", jxr, "-q", Quality}), 0);
    EXPECT_EQ(RunTool({FindTool("JxrDecApp"), "-i", jxr, "-o", back}), 0);
    return TiffSamples(Python, back);
}

TEST_F(ImagingLayer, JxrEncAppFilesEqualJxrDecApp) {
    RS_REQUIRE_TOOLS("convert", "JxrEncApp", "JxrDecApp");
    std::string python;
    ASSERT_TRUE(FoundPython("tifffile", python));
    const std::string convert = FindTool("convert");
    TempDir dir;
    MakeJxrSources(convert, dir);
    for (const char* source : {"bgr24", "bgra32", "rgb48", "grey8", "grey16"})
        for (const char* quality : {"1", "0.9"}) {
            const std::string jxr = dir.File(std::string(source) + quality + ".jxr");
            SCOPED_TRACE(jxr);
            const std::vector<uint8_t> want = JxrToolRoundTrip(dir, python, source, quality);
            ASSERT_FALSE(want.empty());
            TRSBitmap b;
            TIOParams p;
            p.SetNativePixelFormat(true);
            ASSERT_TRUE(ReadFile(jxr, 29, b, p));
            EXPECT_EQ(Samples(b), want);
            EXPECT_EQ(p.FileType(), 29);
            // Detected by content and read through the I/O component.
            TRastrumIO io;
            ASSERT_TRUE(io.LoadFromFile(jxr, 0));
            EXPECT_EQ(io.RSBitmap()->Width(), 41);
        }
}

// A W x H colour picture coded by JxrEncApp at Quality, as Dir's "p.jxr" and its bytes
// (empty when a tool failed, which is reported).
std::vector<uint8_t> JxrEncAppFile(TempDir& Dir, int W, int H, const char* Quality) {
    MakePicture(FindTool("convert"), "BMP3:" + Dir.File("p.bmp"), W, H, false);
    EXPECT_EQ(
        RunTool({FindTool("JxrEncApp"), "-i", Dir.File("p.bmp"), "-o", Dir.File("p.jxr"), "-q", Quality}), 0);
    return ReadBytes(Dir.File("p.jxr"));
}

// The layouts whose rows are the bitmap's own (24-bit colour, grey kept native) stream from
// the decoding child into the bitmap's rows, whatever their order and storage (a file by the
// size rule too); the other layouts take the way through a block of the decode's own. Every
// way gives JxrDecApp's samples.
TEST_F(ImagingLayer, JxrRowsStreamIntoTheBitmapInEveryOrderAndStorage) {
    RS_REQUIRE_TOOLS("convert", "JxrEncApp", "JxrDecApp");
    std::string python;
    ASSERT_TRUE(FoundPython("tifffile", python));
    TempDir dir;
    MakeJxrSources(FindTool("convert"), dir);
    enum class TBitmapKind { BottomUp, TopDown, File };
    for (const char* source : {"bgr24", "grey8", "grey16", "rgb48"})
        for (const char* quality : {"1", "0.9"}) {
            const std::string jxr = dir.File(std::string(source) + quality + ".jxr");
            const std::vector<uint8_t> want = JxrToolRoundTrip(dir, python, source, quality);
            ASSERT_FALSE(want.empty());
            for (const TBitmapKind kind : {TBitmapKind::BottomUp, TBitmapKind::TopDown, TBitmapKind::File}) {
                SCOPED_TRACE(jxr + " kind " + std::to_string(static_cast<int>(kind)));
                TRSBitmap b;
                b.SetMinFileSize(kind == TBitmapKind::File ? 0 : INT64_MAX);
                if (kind == TBitmapKind::TopDown)
                    b.SetOrigin(TRSBitmapOrigin::rsboTOPLEFT);
                TIOParams p;
                p.SetNativePixelFormat(true);
                ASSERT_TRUE(ReadFile(jxr, 29, b, p));
                EXPECT_EQ(Samples(b), want);
                EXPECT_EQ(b.Location(),
                          kind == TBitmapKind::File ? TRSLocation::rsFile : TRSLocation::rsMemory);
                EXPECT_EQ(b.Origin(), kind == TBitmapKind::TopDown ? TRSBitmapOrigin::rsboTOPLEFT
                                                                   : TRSBitmapOrigin::rsboBOTTOMLEFT);
            }
        }
}

// Damaged code streams decode to something or fail with an empty bitmap; the library's
// stops (its assertions) stay in the child, whichever way the rows go. A file cut short
// always fails: with what was decoded kept (the library reads the missing bytes as though
// they were there) or nothing, as a short JPEG does.
TEST_F(ImagingLayer, DamagedJxrCodeStreamsFailCleanly) {
    RS_REQUIRE_TOOLS("convert", "JxrEncApp");
    TempDir dir;
    const std::vector<uint8_t> good = JxrEncAppFile(dir, 72, 50, "0.8");
    ASSERT_GT(good.size(), 400u);
    int failed = 0, cases = 0;
    for (const bool native : {false, true})
        for (size_t at = 200; at < good.size(); at += std::max<size_t>(1, good.size() / 40))
            for (const int cut : {0, 1}) {
                std::vector<uint8_t> bad = good;
                if (cut)
                    bad.resize(at);
                else
                    for (size_t i = at; i < std::min(bad.size(), at + 16); ++i)
                        bad[i] = static_cast<uint8_t>(bad[i] * 37 + 101);
                TRSBitmap b;
                TIOParams p;
                p.SetNativePixelFormat(native);
                ++cases;
                const bool aborted = ReadBytesAborted(bad, 29, b, p);
                EXPECT_TRUE(aborted || !cut) << at;
                if (aborted) {
                    ++failed;
                    if (cut) {
                        EXPECT_TRUE(b.IsEmpty() || (b.Width() == 72 && b.Height() == 50)) << at;
                    } else {
                        EXPECT_TRUE(b.IsEmpty()) << at;
                    }
                } else {
                    EXPECT_EQ(b.Width(), 72);
                    EXPECT_EQ(b.Height(), 50);
                }
            }
    // Some of the damage is found (the library refuses or stops on it).
    EXPECT_GT(failed, 0) << cases;
}

// The size and pixel layout come from the container, read by our own parser before the
// decoding child starts; a code stream that disagrees with them is refused, however the
// library itself would read it (JxrDecApp decodes the code stream's size).
TEST_F(ImagingLayer, JxrContainerAndCodeStreamMustAgree) {
    RS_REQUIRE_TOOLS("convert", "JxrEncApp");
    TempDir dir;
    const std::vector<uint8_t> good = JxrEncAppFile(dir, 48, 32, "1");
    TRSBitmap b;
    TIOParams p;
    ASSERT_TRUE(ReadFile(dir.File("p.jxr"), 29, b, p));
    EXPECT_EQ(b.Width(), 48);
    EXPECT_EQ(b.Height(), 32);
    // The container's width (0xBC80) and height (0xBC81), each made smaller and larger.
    struct TCase {
        uint16_t Tag;
        uint32_t Value;
    };
    for (const TCase& c : {TCase{0xBC80, 40}, TCase{0xBC80, 64}, TCase{0xBC81, 16}, TCase{0xBC81, 33}}) {
        SCOPED_TRACE(std::to_string(c.Tag) + "=" + std::to_string(c.Value));
        std::vector<uint8_t> bad = good;
        const uint32_t ifd = GetCardinalLE(&bad[4]);
        ASSERT_LT(ifd + 2, bad.size());
        bool patched = false;
        for (uint32_t i = 0; i < GetWordLE(&bad[ifd]); ++i) {
            uint8_t* e = &bad[ifd + 2 + 12 * i];
            if (GetWordLE(e) == c.Tag) {
                ASSERT_EQ(GetWordLE(e + 2), 4); // LONG
                PutCardinalLE(e + 8, c.Value);
                patched = true;
            }
        }
        ASSERT_TRUE(patched);
        EXPECT_TRUE(ReadBytesFail(bad, 29));
    }
}

// What a child writes into a shared block is there for the parent once the child ended; the
// rest of the child's memory stays its own.
TEST_F(ImagingLayer, SharedBlocksCarryTheChildsResult) {
    TRSSharedBlock block(1 << 20);
    ASSERT_TRUE(block.Valid());
    ASSERT_EQ(block.Size(), size_t{1} << 20);
    EXPECT_EQ(std::count(block.Data(), block.Data() + block.Size(), 0), 1 << 20);
    std::vector<uint8_t> own(16, 1), out;
    EXPECT_TRUE(RunIsolated(
        [&](std::vector<uint8_t>&) {
            std::memset(block.Data(), 9, block.Size());
            own.assign(16, 2);
            return true;
        },
        16, 60000, out));
    EXPECT_EQ(std::count(block.Data(), block.Data() + block.Size(), 9), 1 << 20);
    EXPECT_EQ(own, std::vector<uint8_t>(16, 1));
    EXPECT_FALSE(TRSSharedBlock(0).Valid());
}

TEST_F(ImagingLayer, OurJxrFilesOpenInJxrDecApp) {
    RS_REQUIRE_TOOLS("convert", "JxrDecApp");
    std::string python;
    ASSERT_TRUE(FoundPython("tifffile", python));
    const std::string convert = FindTool("convert");
    TempDir dir;
    MakeJxrSources(convert, dir);
    for (const char* source : {"bgr24", "bgra32", "rgb48", "grey8", "grey16"}) {
        SCOPED_TRACE(source);
        TRastrumIO io;
        io.Params().SetNativePixelFormat(true);
        ASSERT_TRUE(io.LoadFromFile(dir.File(std::string(source) + ".tif"), 0));
        TRSBitmap& src = *io.RSBitmap();
        const std::vector<uint8_t> original = Samples(src);
        for (const bool lossless : {true, false}) {
            TIOParams p;
            p.SetHDP_Lossless(lossless);
            p.SetHDP_ImageQuality(0.9);
            TRSWideFileStream out(dir.File("ours.jxr"), fmCreate);
            bool aborted = false;
            TProgressRec prog;
            prog.Aborting = &aborted;
            WriteImagingLayerStream(out, 29, src, p, prog);
            ASSERT_FALSE(aborted);
            out.Commit();
            const std::string back = dir.File("ours.out.tif");
            ASSERT_EQ(RunTool({FindTool("JxrDecApp"), "-i", dir.File("ours.jxr"), "-o", back}), 0);
            const std::vector<uint8_t> decoded = TiffSamples(python, back);
            if (lossless) {
                EXPECT_EQ(decoded, original);
            } else if (std::string(source) == "rgb48" || std::string(source) == "grey16") {
                EXPECT_EQ(decoded.size(), original.size());
            } else {
                EXPECT_GE(PSNR(decoded, original), 35.0);
            }
        }
    }
}

// The bytes of an entry's data in a JPEG XR container: the image (offset 0xBCC0, count
// 0xBCC1) or the planar alpha (0xBCC2, 0xBCC3), cut at the end of the file (the library,
// in its own tool's files as in ours, records the alpha's count as the file's whole size).
// Empty when the entries are missing or the offset lies outside the file.
std::vector<uint8_t> JxrCodeStream(const std::vector<uint8_t>& File, uint16_t OffsetTag) {
    if (File.size() < 8)
        return {};
    const uint32_t ifd = GetCardinalLE(&File[4]);
    if (ifd > File.size() - 2)
        return {};
    const uint32_t count = GetWordLE(&File[ifd]);
    int64_t offset = -1, size = -1;
    for (uint32_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= File.size(); ++i) {
        const uint8_t* e = &File[ifd + 2 + 12 * i];
        const uint32_t v = GetWordLE(e + 2) == 3 ? GetWordLE(e + 8) : GetCardinalLE(e + 8);
        if (GetWordLE(e) == OffsetTag)
            offset = v;
        if (GetWordLE(e) == OffsetTag + 1)
            size = v;
    }
    if (offset < 0 || size <= 0 || offset >= static_cast<int64_t>(File.size()))
        return {};
    size = std::min<int64_t>(size, static_cast<int64_t>(File.size()) - offset);
    return std::vector<uint8_t>(File.begin() + offset, File.begin() + offset + size);
}

// The encoder is fed a macroblock row (16 rows) at a time; what it codes must be what the
// library's own tool codes from the whole image at the same settings (frequency order,
// progressive, 4:4:4, one level of overlap; quantiser 1 for lossless, 15 for quality 0.9:
// 1 + (1 - 0.9) x 150 comes out just below 16 in doubles and is cut). The picture has several
// macroblock rows and a partial last one. Grey, 48-bit and 24-bit BGR rows go to the encoder
// as the bitmap holds them, colour with alpha as BGRA with planar alpha (on the same quantiser).
TEST_F(ImagingLayer, OurJxrCodeStreamsEqualJxrEncAppsAtTheSameSettings) {
    RS_REQUIRE_TOOLS("convert", "JxrEncApp");
    const std::string convert = FindTool("convert");
    TempDir dir;
    MakePicture(convert, dir.File("p.png"), 83, 53, false, 5);
    MakePicture(convert, dir.File("pa.png"), 83, 53, true, 5);
    struct TSource {
        const char* Name;
        std::vector<std::string> Convert; // the source, then the options before the output
        const char* File;
        bool Alpha;
    };
    const TSource sources[] = {
        {"bgr24", {dir.File("p.png"), "-type", "TrueColor"}, "bgr24.bmp", false},
        {"bgra32",
         {dir.File("pa.png"), "-depth", "8", "-type", "TrueColorAlpha", "-compress", "none"},
         "bgra32.tif",
         true},
        {"rgb48",
         {dir.File("p.png"), "-depth", "16", "-type", "TrueColor", "-compress", "none"},
         "rgb48.tif",
         false},
        {"grey8",
         {dir.File("p.png"), "-colorspace", "gray", "-depth", "8", "-compress", "none"},
         "grey8.tif",
         false},
        {"grey16",
         {dir.File("p.png"), "-colorspace", "gray", "-depth", "16", "-compress", "none"},
         "grey16.tif",
         false},
    };
    struct TQuality {
        bool Lossless;
        const char* Quantiser;
    };
    for (const TSource& src : sources) {
        std::vector<std::string> args = {convert};
        args.insert(args.end(), src.Convert.begin(), src.Convert.end());
        args.push_back(std::string(std::string(src.File).ends_with(".bmp") ? "BMP3:" : "") +
                       dir.File(src.File));
        ASSERT_EQ(RunTool(args), 0);
        TRastrumIO io;
        io.Params().SetNativePixelFormat(true);
        ASSERT_TRUE(io.LoadFromFile(dir.File(src.File), 0));
        for (const TQuality& q : {TQuality{true, "1"}, TQuality{false, "15"}}) {
            SCOPED_TRACE(std::string(src.Name) + " quantiser " + q.Quantiser);
            const std::string theirs = dir.File("theirs.jxr"), ours = dir.File("ours.jxr");
            ASSERT_EQ(RunTool({FindTool("JxrEncApp"), "-i", dir.File(src.File), "-o", theirs, "-q",
                               q.Quantiser, "-Q", q.Quantiser, "-d", "3", "-l", "1", "-a", "2"}),
                      0);
            TIOParams p;
            p.SetHDP_Lossless(q.Lossless);
            p.SetHDP_ImageQuality(0.9);
            TRSWideFileStream out(ours, fmCreate);
            bool aborted = false;
            TProgressRec prog;
            prog.Aborting = &aborted;
            WriteImagingLayerStream(out, 29, *io.RSBitmap(), p, prog);
            ASSERT_FALSE(aborted);
            out.Commit();
            const std::vector<uint8_t> a = ReadBytes(ours), b = ReadBytes(theirs);
            const std::vector<uint8_t> image = JxrCodeStream(a, 0xBCC0);
            ASSERT_FALSE(image.empty());
            EXPECT_TRUE(image == JxrCodeStream(b, 0xBCC0));
            if (src.Alpha) {
                const std::vector<uint8_t> planar = JxrCodeStream(a, 0xBCC2);
                ASSERT_FALSE(planar.empty());
                EXPECT_TRUE(planar == JxrCodeStream(b, 0xBCC2));
            }
        }
    }
}

// The component's imaging loads take the format of the data for code 0.
TEST_F(ImagingLayer, TheImagingLoadsDetectTheFormatForCodeZero) {
    const std::string data = std::string(RS_TEST_DATA) + "/";
    TRastrumIO io;
    ASSERT_TRUE(io.LoadFromFileWIC(data + "webp/libwebp-test-data/small_31x13.webp", 0));
    EXPECT_EQ(io.RSBitmap()->Width(), 31);
    EXPECT_EQ(io.Params().FileType(), 34);
    TRSWideFileStream s(data + "dds/oiio/dds_bc1.dds", fmOpenRead);
    ASSERT_TRUE(io.LoadFromStreamWIC(s, 0));
    EXPECT_EQ(io.RSBitmap()->Width(), 16);
    // A core format goes to its own codec.
    ASSERT_TRUE(io.LoadFromFileWIC(data + "pcx/im_rgb24.pcx", 0));
    EXPECT_GT(io.RSBitmap()->Width(), 0);
}

// TIFF and JPEG through the imaging loads: their own codecs fill the metadata, and with the
// format's orientation flag the picture comes upright (as ImageMagick's auto-orient turns
// it) with the orientation reading 1; without the flag it stays as stored.
TEST_F(ImagingLayer, TheImagingLoadsOfTiffAndJpegTurnUprightByTheOrientationFlag) {
    RS_REQUIRE_TOOLS("convert", "exiftool");
    TempDir dir;
    const std::string convert = FindTool("convert");
    struct TCase {
        const char* File;
        int32_t FileType;
    };
    for (const TCase& c : {TCase{"o.tif", 1}, TCase{"o.jpg", 3}}) {
        const std::string file = dir.File(c.File);
        ASSERT_EQ(RunTool({convert, "-size", "40x20", "gradient:red-blue", "-depth", "8", "-type",
                           "TrueColor", "-quality", "100", file}),
                  0);
        ASSERT_EQ(
            RunTool({FindTool("exiftool"), "-overwrite_original", "-n", "-Orientation=6", "-Make=Cam", file}),
            0);
        std::string upright;
        ASSERT_EQ(RunToolCapture({convert, file, "-auto-orient", "-depth", "8", "rgb:-"}, upright), 0);
        for (bool adjust : {false, true}) {
            SCOPED_TRACE(std::string(c.File) + (adjust ? " upright" : " as stored"));
            TRastrumIO io;
            io.Params().SetTIFF_EnableAdjustOrientation(adjust);
            io.Params().SetJPEG_EnableAdjustOrientation(adjust);
            TRSWideFileStream s(file, fmOpenRead);
            ASSERT_TRUE(io.LoadFromStreamWIC(s, 0));
            TRSBitmap& b = *io.RSBitmap();
            EXPECT_EQ(io.Params().FileType(), c.FileType);
            EXPECT_EQ(io.Params().EXIF_Make(), "Cam");
            EXPECT_EQ(b.Width(), adjust ? 20 : 40);
            EXPECT_EQ(b.Height(), adjust ? 40 : 20);
            EXPECT_EQ(io.Params().EXIF_Orientation(), adjust ? 1 : 6);
            if (adjust && c.FileType == 1) {
                EXPECT_EQ(Samples(b), Bytes(upright));
            }
        }
    }
}

// Work that stops its process (as the JPEG XR library does on bad data) costs the caller
// nothing; what finishes hands its bytes back, within the limit.
TEST_F(ImagingLayer, IsolatedWorkSurvivesAbortsAndKeepsItsLimits) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(RunIsolated(
        [](std::vector<uint8_t>& O) {
            O.assign(100000, 7);
            return true;
        },
        1 << 20, 60000, out));
    EXPECT_EQ(out, std::vector<uint8_t>(100000, 7));
    EXPECT_FALSE(RunIsolated([](std::vector<uint8_t>&) -> bool { std::abort(); }, 1 << 20, 60000, out));
    EXPECT_FALSE(RunIsolated([](std::vector<uint8_t>&) { return false; }, 1 << 20, 60000, out));
    EXPECT_FALSE(RunIsolated(
        [](std::vector<uint8_t>& O) {
            O.assign(5000, 1);
            return true;
        },
        4000, 60000, out));
    EXPECT_FALSE(RunIsolated(
        [](std::vector<uint8_t>&) {
            ::sleep(30);
            return true;
        },
        100, 200, out));
    EXPECT_TRUE(out.empty());
}
// A streamed child's bytes arrive in order as the parent asks for them; a child that ends,
// fails, sends more than was asked for, or runs out of time, and a parent that stops
// reading, all give false, and the child is gone.
TEST_F(ImagingLayer, StreamedIsolationTakesExactlyWhatTheChildSends) {
    const auto send = [](size_t N, bool Result) {
        return [N, Result](TRSIsolatedWriter& Out) {
            std::vector<uint8_t> b(N);
            for (size_t i = 0; i < N; ++i)
                b[i] = static_cast<uint8_t>(i * 7);
            return Out.Write(b.data(), b.size()) && Result;
        };
    };
    // Two megabytes (many times a pipe's room), taken in uneven pieces.
    const size_t big = size_t{2} << 20;
    std::vector<uint8_t> got(big);
    const auto takeAll = [&got](TRSIsolatedReader& In) {
        for (size_t at = 0; at < got.size();) {
            const size_t n = std::min<size_t>(got.size() - at, 1000 + at % 7777);
            if (!In.Read(got.data() + at, n))
                return false;
            at += n;
        }
        return true;
    };
    EXPECT_TRUE(RunIsolatedStreamed(send(big, true), takeAll, 60000));
    bool same = true;
    for (size_t i = 0; i < big; ++i)
        same = same && got[i] == static_cast<uint8_t>(i * 7);
    EXPECT_TRUE(same);
    struct TCase {
        const char* Name;
        std::function<bool(TRSIsolatedWriter&)> Work;
        std::function<bool(TRSIsolatedReader&)> Take;
        int32_t TimeoutMs;
    };
    const TCase cases[] = {
        {"the work fails after sending", send(big, false), takeAll, 60000},
        {"more than asked for", send(big + 1, true), takeAll, 60000},
        {"less than asked for", send(big - 1, true), takeAll, 60000},
        {"the child stops",
         [](TRSIsolatedWriter& Out) -> bool {
             Out.Write("ab", 2);
             std::abort();
         },
         takeAll, 60000},
        {"the parent stops reading", send(big, true),
         [](TRSIsolatedReader& In) {
             uint8_t b[10];
             return In.Read(b, sizeof b) && false;
         },
         60000},
        {"out of time",
         [](TRSIsolatedWriter& Out) {
             Out.Write("ab", 2);
             ::sleep(30);
             return true;
         },
         takeAll, 300},
        {"out of time after the stream",
         [](TRSIsolatedWriter&) {
             ::sleep(30);
             return true;
         },
         [](TRSIsolatedReader&) { return true; }, 300},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(RunIsolatedStreamed(c.Work, c.Take, c.TimeoutMs));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
}

// ---------------------------------------------------------------------------
// BC6H and BC7 blocks

// A DDS file with the extension header: W x H pixels of DXGI format Dxgi, then the blocks.
std::vector<uint8_t> DDSWithBlocks(uint32_t W, uint32_t H, uint32_t Dxgi,
                                   const std::vector<uint8_t>& Blocks) {
    std::vector<uint8_t> f = DDSHeader(W, H, 1, "DX10");
    f.resize(148, 0);
    PutCardinalLE(f.data() + 128, Dxgi);
    PutCardinalLE(f.data() + 132, 3); // a 2D texture
    PutCardinalLE(f.data() + 140, 1); // one array element
    f.insert(f.end(), Blocks.begin(), Blocks.end());
    return f;
}

// A block written bit by bit from bit 0, as the formats lay their fields.
struct TBlockBits {
    std::vector<uint8_t> Bytes = std::vector<uint8_t>(16, 0);
    int Pos = 0;
    void Put(uint32_t V, int Count) {
        for (int i = 0; i < Count; ++i, ++Pos)
            if ((V >> i) & 1)
                Bytes[Pos >> 3] |= static_cast<uint8_t>(1 << (Pos & 7));
    }
    // Bit B of V alone.
    void PutBit(uint32_t V, int B) { Put(V >> B, 1); }
};

constexpr int kWeights2[4] = {0, 21, 43, 64};
constexpr int kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr int kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

int Blend(int E0, int E1, int W) {
    return ((64 - W) * E0 + W * E1 + 32) >> 6;
}

// A half float's bits as a float.
double HalfValue(uint16_t H) {
    const int e = (H >> 10) & 31, m = H & 0x3FF;
    const double v = e == 0 ? std::ldexp(m, -24) : std::ldexp(1024 + m, e - 25);
    return (H & 0x8000) ? -v : v;
}

// A half float's bits as the byte the reader gives for linear RGB: the gamma of float TIFF
// pages (1 / 2.19921875, 2.2 in 8.8 fixed point), times 255, rounded half to even.
uint8_t HalfByte(uint16_t H) {
    const double v = std::min(std::pow(std::max(0.0, HalfValue(H)), 256.0 / 563.0) * 255.0, 255.0);
    const double f = std::floor(v);
    return static_cast<uint8_t>(v - f > 0.5 || (v - f == 0.5 && std::fmod(f, 2.0) != 0) ? f + 1 : f);
}

std::vector<uint8_t> ReadDDSBytes(const std::vector<uint8_t>& File) {
    TRSBitmap b;
    TIOParams p;
    if (ReadBytesAborted(File, 32, b, p))
        return {};
    return RGBA8(b);
}

// Blocks built field by field from the formats' bit layouts, each pixel's value worked out
// here from the layout's rules: BC7 modes with one, two and three subsets, p-bits per
// endpoint and shared, two index sets with the channel rotation; BC6H unsigned and signed
// with one region, a mode whose endpoint's top bits lie reversed, and a two-region mode.
TEST_F(ImagingLayer, BC7AndBC6HBlocksGiveTheValuesTheirLayoutDefines) {
    struct TCase {
        const char* Name;
        uint32_t Dxgi;
        std::vector<uint8_t> Block;
        uint8_t Want[64];
    };
    std::vector<TCase> cases;
    auto add = [&](const char* Name, uint32_t Dxgi, const TBlockBits& B, const uint8_t(&Px)[16][4]) {
        TCase c{Name, Dxgi, B.Bytes, {}};
        std::memcpy(c.Want, Px, 64);
        cases.push_back(c);
    };
    uint8_t px[16][4];
    { // BC7 mode 6: one subset, 7-bit RGBA endpoints with a p-bit each, 4-bit indices.
        TBlockBits b;
        b.Put(1 << 6, 7);
        const uint32_t e[2][4] = {{0x20, 0x7F, 0x10, 0x7F}, {0x70, 0x00, 0x50, 0x40}};
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 2; ++i)
                b.Put(e[i][c], 7);
        b.Put(1, 1);
        b.Put(0, 1);
        int idx[16];
        for (int i = 0; i < 16; ++i) {
            idx[i] = i == 0 ? 5 : (i * 7 + 3) % 16;
            b.Put(idx[i], i == 0 ? 3 : 4);
        }
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 4; ++c)
                px[i][c] = static_cast<uint8_t>(Blend(e[0][c] << 1 | 1, e[1][c] << 1, kWeights4[idx[i]]));
        add("BC7 mode 6", 98, b, px);
    }
    { // BC7 mode 5, rotation 2 (alpha and green change places): 7-bit colour, 8-bit alpha,
        // two sets of 2-bit indices.
        TBlockBits b;
        b.Put(1 << 5, 6);
        b.Put(2, 2);
        const uint32_t e[2][3] = {{0x05, 0x7A, 0x33}, {0x66, 0x12, 0x40}};
        const uint32_t a[2] = {0xF0, 0x0F};
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 2; ++i)
                b.Put(e[i][c], 7);
        b.Put(a[0], 8);
        b.Put(a[1], 8);
        int ci[16], ai[16];
        for (int i = 0; i < 16; ++i) {
            ci[i] = i == 0 ? 1 : i % 4;
            b.Put(ci[i], i == 0 ? 1 : 2);
        }
        for (int i = 0; i < 16; ++i) {
            ai[i] = i == 0 ? 0 : 3 - i % 4;
            b.Put(ai[i], i == 0 ? 1 : 2);
        }
        auto widen7 = [](uint32_t V) { return static_cast<int>(V << 1 | V >> 6); };
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c)
                px[i][c] = static_cast<uint8_t>(Blend(widen7(e[0][c]), widen7(e[1][c]), kWeights2[ci[i]]));
            px[i][3] = static_cast<uint8_t>(Blend(a[0], a[1], kWeights2[ai[i]]));
            std::swap(px[i][1], px[i][3]);
        }
        add("BC7 mode 5, rotated", 98, b, px);
    }
    { // BC7 mode 1, shape 13 (rows 0-1 subset 0, rows 2-3 subset 1, pixel 15 the second
        // anchor): 6-bit endpoints, a p-bit shared by each subset's two, 3-bit indices.
        TBlockBits b;
        b.Put(1 << 1, 2);
        b.Put(13, 6);
        const uint32_t e[4][3] = {
            {0x3F, 0x00, 0x15}, {0x01, 0x2A, 0x30}, {0x10, 0x20, 0x30}, {0x3E, 0x07, 0x00}};
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 4; ++i)
                b.Put(e[i][c], 6);
        const uint32_t p[2] = {1, 0};
        b.Put(p[0], 1);
        b.Put(p[1], 1);
        int idx[16];
        for (int i = 0; i < 16; ++i) {
            const bool anchor = i == 0 || i == 15;
            idx[i] = anchor ? i % 4 : (i * 3) % 8;
            b.Put(idx[i], anchor ? 2 : 3);
        }
        for (int i = 0; i < 16; ++i) {
            const int s = i < 8 ? 0 : 1;
            for (int c = 0; c < 3; ++c) {
                const int e0 = static_cast<int>(e[2 * s][c] << 1 | p[s]),
                          e1 = static_cast<int>(e[2 * s + 1][c] << 1 | p[s]);
                px[i][c] =
                    static_cast<uint8_t>(Blend(e0 << 1 | e0 >> 6, e1 << 1 | e1 >> 6, kWeights3[idx[i]]));
            }
            px[i][3] = 255;
        }
        add("BC7 mode 1, two subsets", 99, b, px);
    }
    { // BC7 mode 2, shape 8 (rows 0-1 subset 0, row 2 subset 1, row 3 subset 2), 5-bit
        // endpoints, 2-bit indices.
        TBlockBits b;
        b.Put(1 << 2, 3);
        b.Put(8, 6);
        uint32_t e[6][3];
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 3; ++c)
                e[i][c] = static_cast<uint32_t>((i * 11 + c * 7 + 3) % 32);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 6; ++i)
                b.Put(e[i][c], 5);
        // Shape 8's second subset starts at pixel 8, its third at pixel 12: their anchors are
        // 8 and 15 (the second subset's listed anchor, and the third's).
        int idx[16];
        for (int i = 0; i < 16; ++i) {
            const bool anchor = i == 0 || i == 8 || i == 15;
            idx[i] = anchor ? 1 : (i + 2) % 4;
            b.Put(idx[i], anchor ? 1 : 2);
        }
        for (int i = 0; i < 16; ++i) {
            const int s = i < 8 ? 0 : i < 12 ? 1 : 2;
            for (int c = 0; c < 3; ++c) {
                const int e0 = static_cast<int>(e[2 * s][c]), e1 = static_cast<int>(e[2 * s + 1][c]);
                px[i][c] =
                    static_cast<uint8_t>(Blend(e0 << 3 | e0 >> 2, e1 << 3 | e1 >> 2, kWeights2[idx[i]]));
            }
            px[i][3] = 255;
        }
        add("BC7 mode 2, three subsets", 98, b, px);
    }
    // BC6H: the byte of an interpolated unsigned or signed 16-bit value.
    auto unsignedByte = [](int V) { return HalfByte(static_cast<uint16_t>((V * 31) >> 6)); };
    auto signedByte = [](int V) {
        return HalfByte(V < 0 ? static_cast<uint16_t>(0x8000 | ((-V * 31) >> 5))
                              : static_cast<uint16_t>((V * 31) >> 5));
    };
    { // BC6H mode 11 (code 00011), unsigned: two 10-bit endpoints, 4-bit indices. Endpoint
        // 495 widens to 495 * 64 + 32, whose 31/64 is the half 1.0.
        TBlockBits b;
        b.Put(0x03, 5);
        const int e[2][3] = {{0, 100, 300}, {495, 600, 0}};
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 3; ++c)
                b.Put(static_cast<uint32_t>(e[i][c]), 10);
        int idx[16];
        for (int i = 0; i < 16; ++i) {
            idx[i] = i == 0 ? 7 : 15 - i;
            b.Put(idx[i], i == 0 ? 3 : 4);
        }
        auto widen = [](int V) { return V == 0 ? 0 : V == 1023 ? 0xFFFF : ((V << 16) + 0x8000) >> 10; };
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c)
                px[i][c] = unsignedByte(Blend(widen(e[0][c]), widen(e[1][c]), kWeights4[idx[i]]));
            px[i][3] = 255;
        }
        add("BC6H mode 11, unsigned", 95, b, px);
    }
    { // The same mode signed: endpoints in two's complement, negative values black.
        TBlockBits b;
        b.Put(0x03, 5);
        const int e[2][3] = {{-200, 511, -511}, {300, -1, 240}};
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 3; ++c)
                b.Put(static_cast<uint32_t>(e[i][c]) & 0x3FF, 10);
        int idx[16];
        for (int i = 0; i < 16; ++i) {
            idx[i] = i == 0 ? 2 : i;
            b.Put(idx[i], i == 0 ? 3 : 4);
        }
        auto widen = [](int V) {
            const int a = std::abs(V);
            const int w = a == 0 ? 0 : a >= 511 ? 0x7FFF : ((a << 15) + 0x4000) >> 9;
            return V < 0 ? -w : w;
        };
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c)
                px[i][c] = signedByte(Blend(widen(e[0][c]), widen(e[1][c]), kWeights4[idx[i]]));
            px[i][3] = 255;
        }
        add("BC6H mode 11, signed", 96, b, px);
    }
    { // BC6H mode 14 (code 01111), unsigned: a 16-bit endpoint whose bits 10 to 15 follow
        // the second endpoint's 4-bit difference, highest bit first.
        TBlockBits b;
        b.Put(0x0F, 5);
        const int e0[3] = {0x7B21, 0x1234, 0x4000}, d[3] = {-8, 7, -1};
        for (int c = 0; c < 3; ++c)
            b.Put(static_cast<uint32_t>(e0[c]) & 0x3FF, 10);
        for (int c = 0; c < 3; ++c) {
            b.Put(static_cast<uint32_t>(d[c]) & 0xF, 4);
            for (int k = 15; k >= 10; --k)
                b.PutBit(static_cast<uint32_t>(e0[c]), k);
        }
        int idx[16];
        for (int i = 0; i < 16; ++i) {
            idx[i] = i == 0 ? 6 : (i * 5) % 16;
            b.Put(idx[i], i == 0 ? 3 : 4);
        }
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c)
                px[i][c] = unsignedByte(Blend(e0[c], (e0[c] + d[c]) & 0xFFFF, kWeights4[idx[i]]));
            px[i][3] = 255;
        }
        add("BC6H mode 14, reversed top bits", 95, b, px);
    }
    { // BC6H mode 12 (code 00111), signed: an 11-bit first endpoint and 9-bit differences;
        // the second endpoint is the sum kept to 11 bits, then read with its sign.
        TBlockBits b;
        b.Put(0x07, 5);
        const int e0[3] = {-256, 1000, -1024}, d[3] = {5, -200, 255};
        for (int c = 0; c < 3; ++c)
            b.Put(static_cast<uint32_t>(e0[c]) & 0x3FF, 10);
        for (int c = 0; c < 3; ++c) {
            b.Put(static_cast<uint32_t>(d[c]) & 0x1FF, 9);
            b.PutBit(static_cast<uint32_t>(e0[c]), 10);
        }
        int idx[16];
        for (int i = 0; i < 16; ++i) {
            idx[i] = i == 0 ? 7 : 15 - (i * 3) % 16;
            b.Put(idx[i], i == 0 ? 3 : 4);
        }
        auto widen = [](int V) {
            const int a = std::abs(V);
            const int w = a == 0 ? 0 : a >= 1023 ? 0x7FFF : ((a << 15) + 0x4000) >> 10;
            return V < 0 ? -w : w;
        };
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c) {
                int e1 = (e0[c] + d[c]) & 0x7FF;
                if (e1 >= 1024)
                    e1 -= 2048;
                px[i][c] = signedByte(Blend(widen(e0[c]), widen(e1), kWeights4[idx[i]]));
            }
            px[i][3] = 255;
        }
        add("BC6H mode 12, signed differences", 96, b, px);
    }
    { // BC6H mode 10 (code 11110), unsigned: two regions of 6-bit endpoints stored whole,
        // their bits spread as the layout lists them; shape 13 (rows 0-1 region 0), 3-bit
        // indices with the anchors at pixels 0 and 15.
        TBlockBits b;
        b.Put(0x1E, 5);
        // Endpoints r, g, b of region 0 (0, 1) and region 1 (2, 3).
        const uint32_t r[4] = {10, 63, 0, 40}, g[4] = {20, 5, 33, 62}, bl[4] = {63, 1, 17, 48};
        b.Put(r[0], 6);
        b.PutBit(g[3], 4);
        b.PutBit(bl[3], 0);
        b.PutBit(bl[3], 1);
        b.PutBit(bl[2], 4);
        b.Put(g[0], 6);
        b.PutBit(g[2], 5);
        b.PutBit(bl[2], 5);
        b.PutBit(bl[3], 2);
        b.PutBit(g[2], 4);
        b.Put(bl[0], 6);
        b.PutBit(g[3], 5);
        b.PutBit(bl[3], 3);
        b.PutBit(bl[3], 5);
        b.PutBit(bl[3], 4);
        b.Put(r[1], 6);
        b.Put(g[2], 4);
        b.Put(g[1], 6);
        b.Put(g[3], 4);
        b.Put(bl[1], 6);
        b.Put(bl[2], 4);
        b.Put(r[2], 6);
        b.Put(r[3], 6);
        ASSERT_EQ(b.Pos, 77);
        b.Put(13, 5);
        int idx[16];
        for (int i = 0; i < 16; ++i) {
            const bool anchor = i == 0 || i == 15;
            idx[i] = anchor ? 3 : (i * 3 + 1) % 8;
            b.Put(idx[i], anchor ? 2 : 3);
        }
        ASSERT_EQ(b.Pos, 128);
        auto widen = [](uint32_t V) {
            return V == 0 ? 0 : V == 63 ? 0xFFFF : static_cast<int>(((V << 16) + 0x8000) >> 6);
        };
        const uint32_t* ch[3] = {r, g, bl};
        for (int i = 0; i < 16; ++i) {
            const int s = i < 8 ? 0 : 1;
            for (int c = 0; c < 3; ++c)
                px[i][c] =
                    unsignedByte(Blend(widen(ch[c][2 * s]), widen(ch[c][2 * s + 1]), kWeights3[idx[i]]));
            px[i][3] = 255;
        }
        add("BC6H mode 10, two regions", 95, b, px);
    }
    { // Reserved modes: BC7's byte 0 of zeros is transparent black, BC6H's code 10011 black.
        TBlockBits b7;
        b7.Bytes.assign(16, 0xA5);
        b7.Bytes[0] = 0;
        std::memset(px, 0, sizeof px);
        add("BC7 reserved mode", 98, b7, px);
        TBlockBits b6;
        b6.Bytes.assign(16, 0xFF);
        b6.Bytes[0] = 0xF3;
        for (auto& p : px)
            p[3] = 255;
        add("BC6H reserved mode", 95, b6, px);
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The block four times, as the 8 x 8 surface's blocks; a 6 x 5 surface crops it.
        std::vector<uint8_t> blocks;
        for (int k = 0; k < 4; ++k)
            blocks.insert(blocks.end(), c.Block.begin(), c.Block.end());
        for (const auto& [w, h] : {std::pair<int, int>{8, 8}, {6, 5}}) {
            const std::vector<uint8_t> got = ReadDDSBytes(DDSWithBlocks(w, h, c.Dxgi, blocks));
            ASSERT_EQ(got.size(), static_cast<size_t>(w * h * 4));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(int{got[(y * w + x) * 4 + k]}, int{c.Want[((y % 4) * 4 + x % 4) * 4 + k]})
                            << w << " x " << h << " at " << x << ", " << y << " channel " << k;
        }
    }
}

// Blocks of random bits in every BC7 mode and every BC6H mode decode as Pillow decodes them:
// BC7 through the reader, equal. BC6H's half floats, which Pillow scales to bytes without a
// gamma (clamped to [0, 1], times 255, truncated), are compared before our gamma mapping, within
// 1: Pillow interpolates the endpoints without the format's rounding term (+32 before the shift
// by 6), so a value near a step can fall one below. Signed BC6H only in the two modes whose
// endpoints are stored whole: in the other twelve Pillow leaves an endpoint made from the first
// one and a difference without its sign (a negative endpoint comes out as the largest positive
// one); the hand-built signed block of mode 12 above holds the format's rule.
TEST_F(ImagingLayer, BC7AndBC6HBlocksOfEveryModeDecodeAsPillowDecodesThem) {
    std::string python;
    ASSERT_TRUE(FoundPython("PIL.Image", python));
    TempDir dir;
    std::mt19937 rng(53);
    constexpr uint32_t kW = 32, kH = 16, kBlocks = kW / 4 * kH / 4;
    struct TCase {
        std::string Name;
        uint32_t Dxgi;
        uint32_t Code, CodeBits;
    };
    std::vector<TCase> cases;
    for (uint32_t m = 0; m < 8; ++m)
        cases.push_back({"BC7 mode " + std::to_string(m), 98, 1u << m, m + 1});
    const uint32_t bc6[14] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12,
                              0x16, 0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F};
    for (const uint32_t dxgi : {95u, 96u})
        for (int m = 0; m < 14; ++m)
            if (dxgi == 95 || m == 9 || m == 10)
                cases.push_back(
                    {std::string(dxgi == 95 ? "unsigned" : "signed") + " BC6H mode " + std::to_string(m + 1),
                     dxgi, bc6[m], m < 2 ? 2u : 5u});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> blocks(kBlocks * 16);
        for (auto& v : blocks)
            v = static_cast<uint8_t>(rng());
        for (uint32_t k = 0; k < kBlocks; ++k) {
            uint8_t& b0 = blocks[k * 16];
            const uint8_t mask = static_cast<uint8_t>((1u << c.CodeBits) - 1);
            b0 = static_cast<uint8_t>((b0 & ~mask) | c.Code);
        }
        const std::string file = dir.File("blocks.dds");
        WriteAll(file, DDSWithBlocks(kW, kH, c.Dxgi, blocks));
        const std::vector<uint8_t> pillow = PillowRGBA(python, file);
        ASSERT_EQ(pillow.size(), kW * kH * 4);
        if (c.Dxgi == 98) {
            EXPECT_EQ(ReadRGBA(file, 32), pillow);
            continue;
        }
        std::vector<uint8_t> linear(pillow.size(), 255);
        for (uint32_t k = 0; k < kBlocks; ++k) {
            uint16_t halves[48];
            DecodeBC6HBlockHalves(blocks.data() + k * 16, c.Dxgi == 96, halves);
            for (int i = 0; i < 16; ++i)
                for (int ch = 0; ch < 3; ++ch) {
                    const float f = std::clamp(static_cast<float>(HalfValue(halves[i * 3 + ch])), 0.0f, 1.0f);
                    const size_t x = k % (kW / 4) * 4 + i % 4, y = k / (kW / 4) * 4 + i / 4;
                    linear[(y * kW + x) * 4 + ch] = static_cast<uint8_t>(f * 255.0f);
                }
        }
        EXPECT_LE(MaxDifference(linear, pillow), 1);
        // And the reader gives those halves through the gamma.
        const std::vector<uint8_t> ours = ReadRGBA(file, 32);
        ASSERT_EQ(ours.size(), pillow.size());
        for (uint32_t k = 0; k < kBlocks; ++k) {
            uint16_t halves[48];
            DecodeBC6HBlockHalves(blocks.data() + k * 16, c.Dxgi == 96, halves);
            const size_t x = k % (kW / 4) * 4, y = k / (kW / 4) * 4;
            EXPECT_EQ(ours[(y * kW + x) * 4], HalfByte(halves[0]));
        }
    }
}

} // namespace imaging_test
} // namespace rs
