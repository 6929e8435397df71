// The imaging layer (HEIF/AVIF, WebP, DDS): the corpus files decode as their references and
// the bad ones fail cleanly; files made at test time by each library's own tools decode
// exactly as those tools decode them; what we write reads back in ImageMagick; hostile
// headers are refused before anything is allocated; the layer answers detection, frame
// counts and the registry for its codes, and code 99 takes AVIF only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "byteorder.h"
#include "classes.h"
#include "file_util.h"
#include "pcxtga_test_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsimaging.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsxbitmaps.h"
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
    {"dds/oiio/dds_bc7.dds", "BC7 is refused: the block library has no BC7"},
    {"dds/oiio/dds_dxgi_bc7_srgb.dds", "BC7 is refused: the block library has no BC7"},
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
                else if (KnownDifference(path)->MagickWithin >= 0)
                    EXPECT_LE(MaxDifference(RGBA8(b),
                                            MagickRGBA(FindTool("convert"), CodecDataDir(format) + row.Path)),
                              KnownDifference(path)->MagickWithin);
            } else if (row.Expect == "invalid") {
                EXPECT_TRUE(!ok || IsKnownDifference(path));
            } else if (ok && !row.Sha256.empty()) {
                // Questionable files: refused, or read as the reference reads them.
                EXPECT_EQ(RGBA8Hash(b), row.Sha256);
            }
        }
    }
}

} // namespace imaging_test
} // namespace rs
