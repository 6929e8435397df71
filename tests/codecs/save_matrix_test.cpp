// Saving keeps what was loaded: sources of few colours, with and without transparency, made
// at test time by Pillow, ImageMagick and icotool, are loaded by the I/O component and saved
// again in every format that can hold them; Pillow and ImageMagick read each written file
// and must see the source's pixels exactly (alpha included; the colour of fully transparent
// pixels is not compared, as GIF and the AND mask of icons do not store it). The tools come
// with scripts/test.sh (python3-pil, imagemagick, icoutils): a missing one fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsioparams.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace save_matrix_test {

using Bytes = std::vector<uint8_t>;

// The sources, written by Pillow into the folder given as the first argument (37 x 23, odd
// sizes so that packed rows end inside a byte).
constexpr const char* kMakeSources = R"PY(
import sys
from PIL import Image
d = sys.argv[1] + '/'
W, H = 37, 23
def pal_img(n):
    im = Image.new('P', (W, H))
    pal = []
    for i in range(n):
        pal += [(i * 97 + 13) % 256, (i * 57 + 200) % 256, (i * 31 + 77) % 256]
    im.putpalette(pal)
    im.putdata([(x * 7 + y * 3) % n for y in range(H) for x in range(W)])
    return im
for bits in (1, 2, 4, 8):
    n = 1 << bits
    im = pal_img(n)
    im.save(d + 'pal%d.png' % bits, bits=bits)
    im.save(d + 'pal%d_trns.png' % bits, bits=bits,
            transparency=bytes([(i * 53) % 256 if i % 3 else 0 for i in range(n)]))
# Two colours that are not black and white (ImageMagick makes the palette TIFF of it).
two = pal_img(2)
two.save(d + 'two.gif')
# 200 colours and a transparent index.
g = pal_img(201)
g.save(d + 'pal200_transp.gif', transparency=0)
# Grey with alpha; a 1-bit grey image with a transparent level.
la = Image.new('LA', (W, H))
la.putdata([((x * 11 + y) % 256, (x * 5 + y * 9) % 256) for y in range(H) for x in range(W)])
la.save(d + 'grey_alpha.png')
bw = Image.new('1', (W, H))
bw.putdata([255 if (x * y) % 3 else 0 for y in range(H) for x in range(W)])
bw.save(d + 'bw.png')
bw.save(d + 'grey1_trns.png', transparency=0)
# Sixteen grey levels (made 4-bit grey by ImageMagick), and the icon and cursor sources.
gr = Image.new('L', (W, H))
gr.putdata([((x + y) % 16) * 17 for y in range(H) for x in range(W)])
gr.save(d + 'grey16_src.png')
m = Image.new('RGBA', (W, H))
m.putdata([((255, 255, 255, 255) if (x + y) % 3 else (0, 0, 0, 255)) if (x * y) % 5 else (0, 0, 0, 0)
           for y in range(H) for x in range(W)])
m.save(d + 'mask_src.png')
c = Image.new('RGBA', (W, H))
c.putdata([((x * 7) % 256, (y * 11) % 256, (x * y) % 256, (x * 13 + y * 5) % 256)
           for y in range(H) for x in range(W)])
c.save(d + 'cursor_src.png')
)PY";

// Each file named on the command line decoded by Pillow as 8-bit RGBA into <file>.pil.
constexpr const char* kPillowDecode = R"PY(
import sys
from PIL import Image
for f in sys.argv[1:]:
    try:
        im = Image.open(f)
        data = im.convert('RGBA').tobytes()
        open(f + '.pil', 'wb').write(data)
    except Exception as e:
        open(f + '.pilerr', 'w').write(str(e))
)PY";

enum class TAlpha : uint8_t { None, Binary, Partial };

struct TSource {
    const char* File;
    TAlpha Alpha;
    bool Grey;       // only grey levels
    bool BlackWhite; // only black and white
    int32_t Colours; // distinct colours
};

const TSource kSources[] = {
    {"pal1.png", TAlpha::None, false, false, 2},
    {"pal1_trns.png", TAlpha::Partial, false, false, 2},
    {"pal2.png", TAlpha::None, false, false, 4},
    {"pal2_trns.png", TAlpha::Partial, false, false, 4},
    {"pal4.png", TAlpha::None, false, false, 16},
    {"pal4_trns.png", TAlpha::Partial, false, false, 16},
    {"pal8.png", TAlpha::None, false, false, 256},
    {"pal8_trns.png", TAlpha::Partial, false, false, 256},
    {"two.gif", TAlpha::None, false, false, 2},
    {"two.tif", TAlpha::None, false, false, 2},
    {"pal200_transp.gif", TAlpha::Binary, false, false, 200},
    {"grey_alpha.png", TAlpha::Partial, true, false, 256},
    {"bw.png", TAlpha::None, true, true, 2},
    {"grey1_trns.png", TAlpha::Binary, true, true, 2},
    {"grey4.png", TAlpha::None, true, false, 16},
    {"mask1.ico", TAlpha::Binary, true, true, 2},
    {"cursor32.cur", TAlpha::Partial, false, false, 4096},
};

struct TWriter {
    const char* Name;
    const char* Ext; // nullptr: the portable anymap kind of the source
    bool (*Holds)(const TSource&);
};

bool Anything(const TSource&) {
    return true;
}
bool Opaque(const TSource& S) {
    return S.Alpha == TAlpha::None;
}
bool GifHolds(const TSource& S) {
    return S.Alpha != TAlpha::Partial && S.Colours <= 256;
}

const TWriter kWriters[] = {
    {"PNG", ".png", Anything}, {"GIF", ".gif", GifHolds}, {"TIFF", ".tif", Anything}, {"BMP", ".bmp", Opaque},
    {"PNM", nullptr, Opaque},  {"ICO", ".ico", Anything}, {"TGA", ".tga", Anything},  {"PCX", ".pcx", Opaque},
};

// Cells where a reader is known to differ from the others, with the reason.
struct TKnownDifference {
    const char* Source;
    const char* Writer;
    const char* Reader;
    const char* Reason;
};
const TKnownDifference kKnown[] = {
    {"bw.png", "PCX", "ImageMagick",
     "ImageMagick 6 reads every 1-bit PCX inverted (Pillow's own too) and never writes one itself"},
};

const char* KnownReason(const TSource& S, const TWriter& W, const char* Reader) {
    for (const TKnownDifference& k : kKnown)
        if (std::string(k.Source) == S.File && std::string(k.Writer) == W.Name &&
            std::string(k.Reader) == Reader)
            return k.Reason;
    return nullptr;
}

// The extension of the anymap kind that holds the source: bitmap, grey map or pixmap.
const char* PnmExt(const TSource& S) {
    return S.BlackWhite ? ".pbm" : S.Grey ? ".pgm" : ".ppm";
}

// Where two decodings differ: empty when they are equal (alpha everywhere, colour where
// the alpha is not 0), else the first differing pixel.
std::string Difference(const Bytes& Want, const Bytes& Got, int32_t Width) {
    if (Got.size() != Want.size())
        return "size " + std::to_string(Got.size()) + " instead of " + std::to_string(Want.size());
    for (size_t i = 0; i + 3 < Want.size(); i += 4) {
        const bool same = Want[i + 3] == Got[i + 3] &&
                          (Want[i + 3] == 0 ||
                           (Want[i] == Got[i] && Want[i + 1] == Got[i + 1] && Want[i + 2] == Got[i + 2]));
        if (!same) {
            std::ostringstream s;
            const size_t px = i / 4;
            s << "pixel (" << px % static_cast<size_t>(Width) << ", " << px / static_cast<size_t>(Width)
              << "): ";
            s << "want " << +Want[i] << "," << +Want[i + 1] << "," << +Want[i + 2] << "," << +Want[i + 3];
            s << " got " << +Got[i] << "," << +Got[i + 1] << "," << +Got[i + 2] << "," << +Got[i + 3];
            return s.str();
        }
    }
    return {};
}

// Our own decoding as 8-bit RGBA.
Bytes OurRGBA(TRSBitmap& B) {
    TRSBitmap rgb;
    rgb.AssignEx(&B, false);
    rgb.RemoveAlphaChannel(false, 0);
    rgb.SetPixelFormat(TRSPixelFormat::rs24RGB);
    TRSBitmap* alpha = B.HasAlphaChannel() ? B.AlphaChannel() : nullptr;
    Bytes v;
    for (int32_t y = 0; y < rgb.Height(); ++y) {
        const auto* row = static_cast<const TRGB*>(rgb.GetScanLine(y));
        const auto* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < rgb.Width(); ++x)
            v.insert(v.end(), {row[x].r, row[x].g, row[x].b, a ? a[x] : uint8_t{255}});
    }
    return v;
}

class SaveMatrix : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        fStarted = std::make_unique<TRSStaticUnitsScope>();
        ASSERT_TRUE(test::FoundPython("PIL.Image", fPython));
        ASSERT_TRUE(test::FoundTool("convert-im6.q16", fConvert));
        ASSERT_TRUE(test::FoundTool("icotool", fIcotool));
    }
    void TearDown() override { fStarted.reset(); }

    // ImageMagick's decoding as 8-bit RGBA (the first image of the file).
    Bytes Magick(const std::string& File) {
        const std::string out = File + ".im";
        if (test::RunTool({fConvert, File + "[0]", "-depth", "8", "RGBA:" + out}) != 0)
            return {};
        return test::ReadBytes(out);
    }

    std::string fPython, fConvert, fIcotool;

  private:
    std::unique_ptr<TRSStaticUnitsScope> fStarted;
};

TEST_F(SaveMatrix, EveryWriterThatCanHoldTheSourceKeepsItsPixels) {
    test::TempDir dir;
    const std::string d = dir.Path();
    ASSERT_EQ(test::RunTool({fPython, "-c", kMakeSources, d}), 0);
    ASSERT_EQ(test::RunTool({fConvert, d + "/grey16_src.png", "-depth", "4", "-define", "png:bit-depth=4",
                             "-define", "png:color-type=0", d + "/grey4.png"}),
              0);
    ASSERT_EQ(test::RunTool({fConvert, d + "/two.gif", "-type", "Palette", d + "/two.tif"}), 0);
    ASSERT_EQ(test::RunTool({fIcotool, "-c", "-b", "1", "-o", d + "/mask1.ico", d + "/mask_src.png"}), 0);
    ASSERT_EQ(test::RunTool({fIcotool, "-c", "--cursor", "-X", "3", "-Y", "4", "-b", "32", "-o",
                             d + "/cursor32.cur", d + "/cursor_src.png"}),
              0);

    // Load and save every pair.
    struct TCell {
        const TSource* Source;
        const TWriter* Writer;
        std::string File;
        std::string Failure; // a load or save that did not succeed
    };
    std::vector<TCell> cells;
    std::map<std::string, Bytes> ours;
    std::vector<std::string> decode;
    for (const TSource& s : kSources) {
        const std::string src = d + "/" + s.File;
        decode.push_back(src);
        {
            TRSBitmap b;
            TRastrumIO io;
            io.SetAttachedRSBitmap(&b);
            EXPECT_TRUE(io.LoadFromFile(src, 0)) << s.File;
            ours[s.File] = OurRGBA(b);
        }
        for (const TWriter& w : kWriters) {
            if (!w.Holds(s))
                continue;
            TCell c{&s, &w, src + "." + w.Name + (w.Ext ? w.Ext : PnmExt(s)), {}};
            TRSBitmap b;
            TRastrumIO io;
            io.SetAttachedRSBitmap(&b);
            if (!io.LoadFromFile(src, 0)) {
                c.Failure = "load failed";
            } else {
                io.SaveToFile(c.File, 0);
                if (io.Aborting())
                    c.Failure = "save aborted";
                else
                    decode.push_back(c.File);
            }
            cells.push_back(std::move(c));
        }
    }
    std::vector<std::string> args{fPython, "-c", kPillowDecode};
    args.insert(args.end(), decode.begin(), decode.end());
    ASSERT_EQ(test::RunTool(args), 0);

    // The source as Pillow sees it is the reference; ImageMagick and our reader must agree.
    std::map<std::string, Bytes> reference;
    const int32_t width = 37;
    for (const TSource& s : kSources) {
        const std::string src = d + "/" + s.File;
        reference[s.File] = test::ReadBytes(src + ".pil");
        ASSERT_FALSE(reference[s.File].empty()) << s.File << ": " << test::ReadAll(src + ".pilerr");
        EXPECT_EQ(Difference(reference[s.File], Magick(src), width), "") << s.File << " ImageMagick";
        EXPECT_EQ(Difference(reference[s.File], ours[s.File], width), "") << s.File << " our reader";
    }

    std::ostringstream table;
    int32_t equal = 0, justified = 0;
    for (const TCell& c : cells) {
        const Bytes& want = reference[c.Source->File];
        std::string pillow = c.Failure, magick = c.Failure;
        if (c.Failure.empty()) {
            const Bytes p = test::ReadBytes(c.File + ".pil");
            pillow =
                p.empty() ? "unreadable: " + test::ReadAll(c.File + ".pilerr") : Difference(want, p, width);
            magick = Difference(want, Magick(c.File), width);
        }
        // A known difference must still be one (so that a mended reader shows up here).
        for (auto [result, reader] : {std::pair{&pillow, "Pillow"}, std::pair{&magick, "ImageMagick"}}) {
            if (const char* why = KnownReason(*c.Source, *c.Writer, reader)) {
                EXPECT_NE(*result, "")
                    << c.Source->File << " as " << c.Writer->Name << ": " << reader << " now agrees";
                *result = "justified: " + std::string(why);
                ++justified;
            } else {
                EXPECT_EQ(*result, "") << c.Source->File << " as " << c.Writer->Name << ", " << reader;
            }
        }
        if (pillow.empty() && magick.empty())
            ++equal;
        if (c.Writer->Ext == nullptr && c.Failure.empty()) {
            // The anymap kind follows the name.
            const std::string magic = test::ReadAll(c.File).substr(0, 2);
            EXPECT_EQ(magic, c.Source->BlackWhite ? "P4" : c.Source->Grey ? "P5" : "P6") << c.File;
        }
        table << c.Source->File << "\t" << c.Writer->Name << "\t" << (pillow.empty() ? "equal" : pillow)
              << "\t" << (magick.empty() ? "equal" : magick) << "\n";
    }
    std::printf("source\twriter\tPillow\tImageMagick\n%s%d of %zu files equal to both readers, %d readings "
                "differ for a stated reason\n",
                table.str().c_str(), equal, cells.size(), justified);
}

// The portable-anymap kind follows the file name (.pbm, .pgm, .ppm) unless the caller set the
// sample layout; grey bitmaps are written from their own rows.
TEST_F(SaveMatrix, AnymapKindFollowsTheNameUnlessTheCallerSetIt) {
    using enum TRSPixelFormat;
    struct TCase {
        TRSPixelFormat Format;
        const char* Name;
        int32_t Bits, Samples; // 0: the caller sets nothing
        const char* Header;    // the file's header up to the raster
    };
    const TCase cases[] = {
        {rs24RGB, "a.ppm", 0, 0, "P6 5 3 255\n"}, {rs24RGB, "a.pgm", 0, 0, "P5 5 3 255\n"},
        {rs24RGB, "a.pbm", 0, 0, "P4 5 3\n"},     {rs1g, "a.ppm", 0, 0, "P6 5 3 255\n"},
        {rs1g, "a.pgm", 0, 0, "P5 5 3 255\n"},    {rs8g, "a.pgm", 0, 0, "P5 5 3 255\n"},
        {rs16g, "a.pgm", 0, 0, "P5 5 3 65535\n"}, {rs8g, "a.ppm", 0, 0, "P6 5 3 255\n"},
        {rs24RGB, "a.ppm", 8, 1, "P5 5 3 255\n"}, {rs8g, "a.pgm", 1, 1, "P4 5 3\n"},
        {rs24RGB, "a.pxm", 0, 0, "P6 5 3 255\n"},
    };
    test::TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " of format " + std::to_string(static_cast<int>(c.Format)) +
                     (c.Bits ? " with the layout set" : ""));
        TRSBitmap b(5, 3, c.Format);
        for (int32_t y = 0; y < 3; ++y) {
            auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
            for (int64_t i = 0; i < b.RowLen64(); ++i)
                row[i] = static_cast<uint8_t>(i * 37 + y * 101);
        }
        TRastrumIO io;
        io.SetAttachedRSBitmap(&b);
        if (c.Bits) {
            io.Params().SetBitsPerSample(c.Bits);
            io.Params().SetSamplesPerPixel(c.Samples);
        }
        const std::string file = dir.File(c.Name);
        io.SaveToFile(file, 0);
        ASSERT_FALSE(io.Aborting());
        const std::string data = test::ReadAll(file);
        ASSERT_EQ(data.substr(0, std::string(c.Header).size()), c.Header);
        if (c.Format == rs8g && data[1] == '5') { // the bitmap's own bytes
            for (int32_t y = 0; y < 3; ++y)
                EXPECT_EQ(data.substr(std::string(c.Header).size() + 5 * static_cast<size_t>(y), 5),
                          std::string(static_cast<const char*>(b.GetScanLine(y)), 5));
        }
    }
}

// An icon saved without sizes takes the image's own size, a larger image scaled to 256 on its
// longer side with its aspect kept, at the image's own depth.
TEST_F(SaveMatrix, IconsWithoutSizesKeepAspectAndDepth) {
    using enum TRSPixelFormat;
    struct TCase {
        int32_t Width, Height;
        TRSPixelFormat Format;
        bool PartialAlpha;
        int32_t EntryWidth, EntryHeight, BitCount;
    };
    const TCase cases[] = {
        {300, 100, rs24RGB, false, 256, 85, 24}, {100, 300, rs24RGB, false, 85, 256, 24},
        {40, 20, rs24RGB, false, 40, 20, 24},    {40, 20, rs24RGB, true, 40, 20, 32},
        {40, 20, rs1g, false, 40, 20, 1},
    };
    test::TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        TRSBitmap b(c.Width, c.Height, c.Format);
        for (int32_t y = 0; y < c.Height; ++y) {
            auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
            for (int64_t i = 0; i < b.RowLen64(); ++i)
                row[i] = static_cast<uint8_t>(i * 7 + y * 3);
            if (c.PartialAlpha)
                for (int32_t x = 0; x < c.Width; ++x)
                    static_cast<uint8_t*>(b.AlphaChannel()->GetScanLine(y))[x] = static_cast<uint8_t>(x * 5);
        }
        TRastrumIO io;
        io.SetAttachedRSBitmap(&b);
        const std::string file = dir.File("a.ico");
        io.SaveToFile(file, 0);
        ASSERT_FALSE(io.Aborting());
        const Bytes f = test::ReadBytes(file);
        ASSERT_GT(f.size(), 22u);
        EXPECT_EQ(f[6], c.EntryWidth & 255);
        EXPECT_EQ(f[7], c.EntryHeight & 255);
        EXPECT_EQ(f[12] | f[13] << 8, c.BitCount);
        std::string size;
        ASSERT_EQ(test::RunToolCapture({fPython, "-c",
                                        "import sys\nfrom PIL import Image\nprint('%d %d' % "
                                        "Image.open(sys.argv[1]).size)",
                                        file},
                                       size),
                  0);
        EXPECT_EQ(size, std::to_string(c.EntryWidth) + " " + std::to_string(c.EntryHeight) + "\n");
    }
}

} // namespace save_matrix_test
} // namespace rs
