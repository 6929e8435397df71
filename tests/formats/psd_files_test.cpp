// Layered documents from other tools: every corpus file decodes as its reference, or as the
// reference tool's own decode by a rule listed here with its reason; bad files fail cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats_started.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rsxbitmaps.h"

namespace rs {
namespace psd_files_test {

using namespace rs::test;

// Checks a corpus of PSD and PSB files against a manifest. Each file is loaded through TRastrumIO;
// one not marked valid must fail with the abort flag set, and a valid one must have the manifest's
// size. Its RGBA hash must then equal the manifest's, unless kDifferences lists its path. A listed
// file must miss that hash and goes to CheckDifference, which picks the comparison by the entry's
// rule, mostly against pixels another tool decodes during the test.
class PSDFiles : public FormatsStarted {};

// How a file whose decode is not its manifest reference is checked instead.
enum class TRule {
    Magick,       // equal to ImageMagick's decode of frame Frame within Tolerance
    MagickColour, // the colour equal to ImageMagick's within Tolerance, the alpha not compared
    PillowColour, // the colour equal to Pillow's, the alpha not compared
    FloatCurve,   // ImageMagick's linear floats through our 1/2.2 curve, within Tolerance
    CMYKSamples,  // the native CMYK samples are 255 - ImageMagick's ink amounts
    SizeOnly,     // only the size is compared
};

struct TDifference {
    // Must equal the manifest row's path exactly, since the lookup compares whole strings; both
    // are relative to the codec data directory.
    const char* Path;
    TRule Rule;
    // Read only by the two Magick rules; FloatCurve and CMYKSamples ask for frame 0 whatever
    // stands here.
    int Frame;
    // The largest difference allowed in any one compared 8-bit sample, not an average over the
    // picture.
    int Tolerance;
    const char* Why;
};

// The listed differences.
const TDifference kDifferences[] = {
    {"generated/im_rgba8.psd", TRule::Magick, 1, 1,
     "ImageMagick's frame 0 of its own file mixes up the merged channels; its one layer (frame 1) is the "
     "picture, and the layer's transparency is ours; 16-bit samples rounded once more"},
    {"psd-tools/16bit5x5.psb", TRule::Magick, 0, 1, "16-bit samples reduced to 8 bits by our converter"},
    {"psd-tools/16bit5x5.psd", TRule::Magick, 0, 1, "16-bit samples reduced to 8 bits by our converter"},
    {"psd-tools/colormodes/4x4_16bit_rgb.psd", TRule::Magick, 0, 1, "as above"},
    {"psd-tools/colormodes/4x4_16bit_grayscale.psd", TRule::Magick, 0, 1, "as above"},
    {"psd-tools/32bit.psd", TRule::FloatCurve, 0, 2, "float samples go through the 1/2.2 curve"},
    {"psd-tools/32bit5x5.psd", TRule::FloatCurve, 0, 2, "as above"},
    {"psd-tools/colormodes/4x4_32bit_rgb.psd", TRule::FloatCurve, 0, 2, "as above"},
    {"psd-tools/colormodes/4x4_32bit_grayscale.psd", TRule::FloatCurve, 0, 2, "as above"},
    {"generated/im_cmyk8.psd", TRule::CMYKSamples, 0, 0,
     "CMYK becomes RGB through our colour conversion, not the reference's formula: the samples are compared"},
    {"psd-tools/colormodes/4x4_8bit_cmyk.psd", TRule::CMYKSamples, 0, 0, "as above"},
    {"psd-tools/colormodes/4x4_16bit_cmyk.psd", TRule::CMYKSamples, 0, 0, "as above, the high byte"},
    {"psd-tools/colormodes/4x4_8bit_lab.psd", TRule::Magick, 0, 6, "our Lab to RGB formula"},
    {"psd-tools/colormodes/4x4_16bit_lab.psd", TRule::Magick, 0, 6, "as above"},
    {"psd-tools/colormodes/4x4_1bit_bitmap.psd", TRule::Magick, 0, 0,
     "the reference tool disagrees with ImageMagick, which we equal"},
    {"psd-tools/note.psd", TRule::Magick, 0, 0,
     "its version resource says there is no merged picture: the layers are composed, as ImageMagick does"},
    {"psd-tools/transparency/fill-opacity.psd", TRule::MagickColour, 0, 1,
     "one layer: the image's transparency is that layer's, placed at its position; the merged colours "
     "lose the white the document was flattened onto, as ImageMagick's do"},
    {"psd-tools/colormodes/4x4_16bit_multichannel.psd", TRule::SizeOnly, 0, 0,
     "multichannel inks are shown as the grey of the first one; the reference tools mix them as colours"},
};

// Gives the first entry with this path, or null, which tells the caller to demand the exact
// reference hash.
const TDifference* ListedDifference(const std::string& Path) {
    for (const TDifference& d : kDifferences)
        if (Path == d.Path)
            return &d;
    return nullptr;
}

// Largest difference between two samples at the same place in RGBA bytes, where every fourth byte
// is alpha and is skipped unless Alpha is set. Only the common length is compared and empty input
// gives 0, so callers assert equal sizes first.
int MaxDiff(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B, bool Alpha) {
    int m = 0;
    for (size_t i = 0; i < A.size() && i < B.size(); ++i)
        if (Alpha || i % 4 != 3)
            m = std::max(m, std::abs(int(A[i]) - int(B[i])));
    return m;
}

// A failed ASSERT leaves only this function: the caller's loop goes on with the next file.
void CheckDifference(const TDifference& D, const std::string& File, TRSBitmap& Ours) {
    SCOPED_TRACE(D.Why);
    std::string convert, python;
    switch (D.Rule) {
    case TRule::Magick:
    case TRule::MagickColour: {
        ASSERT_TRUE(FoundTool("convert", convert));
        const std::vector<uint8_t> ref = MagickRGBA(convert, File, D.Frame);
        const std::vector<uint8_t> ours = RGBA8(Ours);
        ASSERT_EQ(ref.size(), ours.size());
        // The rule itself decides whether alpha counts: Magick compares all four samples,
        // MagickColour only the first three.
        EXPECT_LE(MaxDiff(ours, ref, D.Rule == TRule::Magick), D.Tolerance);
        break;
    }
    case TRule::PillowColour: {
        ASSERT_TRUE(FoundPython("PIL.Image", python));
        std::string out;
        ASSERT_EQ(
            RunToolCapture({python, "-c",
                            "import sys\nfrom PIL import Image\n"
                            "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\n",
                            File},
                           out),
            0);
        const std::vector<uint8_t> ref(out.begin(), out.end());
        const std::vector<uint8_t> ours = RGBA8(Ours);
        ASSERT_EQ(ref.size(), ours.size());
        EXPECT_EQ(MaxDiff(ours, ref, false), 0);
        break;
    }
    case TRule::FloatCurve: {
        ASSERT_TRUE(FoundTool("convert", convert));
        std::string out;
        ASSERT_EQ(RunToolCapture({convert, File + "[0]", "-depth", "16", "-endian", "MSB", "rgba:-"}, out),
                  0);
        const std::vector<uint8_t> ours = RGBA8(Ours);
        // The tool writes 16 bits per sample against our 8, hence twice the bytes.
        ASSERT_EQ(out.size(), ours.size() * 2);
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            // Alpha is left out because the curve below applies to colour only.
            if (i % 4 == 3)
                continue;
            const double lin = ((uint8_t(out[2 * i]) << 8) | uint8_t(out[2 * i + 1])) / 65535.0;
            // The linear value is encoded and rounded to 8 bits: 0.25 becomes about 0.533, times
            // 255 is 135.8, so 136 is expected.
            const int expect = int(std::pow(lin, 1 / 2.2) * 255 + 0.5);
            worst = std::max(worst, std::abs(expect - ours[i]));
        }
        EXPECT_LE(worst, D.Tolerance);
        break;
    }
    case TRule::CMYKSamples: {
        ASSERT_TRUE(FoundTool("convert", convert));
        // The file is loaded again because Ours came from a load without the native format, and
        // its ink samples can't be read from there. The setting must precede the load.
        TRastrumIO io;
        io.Params().SetNativePixelFormat(true);
        ASSERT_TRUE(io.LoadFromFilePSD(File));
        TRSBitmap& b = *io.RSBitmap();
        ASSERT_EQ(b.PixelFormat(), TRSPixelFormat::rsCMYK);
        std::string out;
        ASSERT_EQ(RunToolCapture({convert, File + "[0]", "-depth", "16", "-endian", "MSB", "cmyk:-"}, out),
                  0);
        // Eight bytes per pixel: four inks of 16 bits each.
        ASSERT_EQ(out.size(), size_t(b.Width()) * b.Height() * 8);
        int worst = 0;
        for (int32_t y = 0; y < b.Height(); ++y) {
            const auto* s = static_cast<const uint8_t*>(b.GetScanLine(y));
            for (int32_t x = 0; x < b.Width() * 4; ++x) {
                // x counts samples, not pixels. In a picture 4 wide, y = 1 and x = 3 give sample
                // 19, at byte 38.
                const size_t at = (size_t(y) * b.Width() * 4 + x) * 2;
                // Only the high byte is kept, without rounding: 0x80FF gives ink 128, so our
                // sample should be 127.
                const int ink = ((uint8_t(out[at]) << 8) | uint8_t(out[at + 1])) >> 8;
                worst = std::max(worst, std::abs(255 - ink - s[x]));
            }
        }
        EXPECT_LE(worst, D.Tolerance);
        break;
    }
    case TRule::SizeOnly:
        // Nothing left to do, as the caller has compared width and height already.
        break;
    }
}

TEST_F(PSDFiles, EveryFileDecodesAsItsReferenceOrAListedDifferenceAndBadOnesFailCleanly) {
    for (const TConformanceRow& row : ReadManifest("psd")) {
        SCOPED_TRACE(row.Path);
        const std::string file = CodecDataDir("psd") + row.Path;
        TRastrumIO io;
        const bool ok = io.LoadFromFilePSD(file);
        if (row.Expect != "valid") {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(io.Aborting());
            // A rejected file has no picture to compare, so the checks below are skipped.
            continue;
        }
        // Stops the whole test, not just this file, since everything after it needs a loaded
        // bitmap.
        ASSERT_TRUE(ok);
        TRSBitmap& b = *io.RSBitmap();
        EXPECT_EQ(b.Width(), row.Width);
        EXPECT_EQ(b.Height(), row.Height);
        if (const TDifference* d = ListedDifference(row.Path)) {
            // Keeps the list honest: once a listed file decodes exactly as its reference, this
            // fails until the entry is removed.
            EXPECT_NE(RGBA8Hash(b), row.Sha256) << "listed as a difference but equal to the reference";
            CheckDifference(*d, file, b);
        } else {
            EXPECT_EQ(RGBA8Hash(b), row.Sha256);
        }
    }
}

} // namespace psd_files_test
} // namespace rs
