// The bridge to the external imaging library: its rows in the registry beside the system's
// PDF and PostScript entries, every writable row written and read back, formats the
// system's policy forbids failing cleanly, page counts by pinging, and names that mean
// something to the library meaning nothing here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsdictionary.h"
#include "rsformats.h"
#include "rsformats_register.h"
#include "rsioparams.h"
#include "rsmagick.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace magick_test {

using namespace rs::test;

class ImageMagickBridge : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterFormatsUnits();
        RegisterImageMagickUnits();
        fStarted = std::make_unique<TRSStaticUnitsScope>();
        ASSERT_TRUE(
            RegisterPlugIns({TRSPlugIn::rspiImageMagick}, false).Contains(TRSPlugIn::rspiImageMagick));
    }
    void TearDown() override { fStarted.reset(); }

  private:
    std::unique_ptr<TRSStaticUnitsScope> fStarted;
};

void Pattern(TRSBitmap& B, int W, int H) {
    ASSERT_TRUE(B.Allocate(W, H, TRSPixelFormat::rs24RGB));
    for (int y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int x = 0; x < W; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 5);
            row[3 * x + 1] = static_cast<uint8_t>(y * 7);
            row[3 * x + 2] = static_cast<uint8_t>((x ^ y) * 3);
        }
    }
}

bool Write(TRSBitmap& B, int32_t Type, TMemoryStream& S) {
    TIOParams p;
    p.SetFileType(Type);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    WriteImageMagickStream(S, B, p, prog);
    return !aborting;
}

bool Read(TStream& S, int32_t Type, TRSBitmap& B, TIOParams& P) {
    P.SetFileType(Type);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    ReadImageMagickStream(S, B, P, prog, false);
    return !aborting && !B.IsEmpty();
}

// The rows join the registry, but the videos stay with our own media module, and the vector,
// page and printer rows are reached only by their code: no content test, and their extensions
// name another entry or none.
TEST_F(ImageMagickBridge, RowsJoinTheRegistryBesideTheSystemEntries) {
    const std::vector<int32_t> dropped = {8204, 8208};
    const std::vector<int32_t> byCodeOnly = {8195, 8196, 8209, 8211, 8214, 8216};
    for (int i = 0; i < ImageMagickFormatCount; ++i) {
        const TRSImageMagickFormat& f = ImageMagickFormats()[i];
        SCOPED_TRACE(f.FileType);
        const TRSFileFormatInfo* e = FileFormatInfoByType(f.FileType);
        if (std::find(dropped.begin(), dropped.end(), f.FileType) != dropped.end()) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Extensions, f.Extensions);
        EXPECT_FALSE(e->InternalFormat);
        const bool explicitOnly =
            std::find(byCodeOnly.begin(), byCodeOnly.end(), f.FileType) != byCodeOnly.end();
        EXPECT_EQ(e->ExplicitOnly, explicitOnly);
        EXPECT_EQ(e->TryFunction == nullptr, explicitOnly);
        std::string ext = f.Extensions;
        ext = ext.substr(0, ext.find(';'));
        const TRSFileFormatInfo* byExt = FileFormatInfoByExtension(ext);
        if (explicitOnly) {
            EXPECT_TRUE(byExt == nullptr || byExt->FileType != f.FileType) << ext;
        }
    }
    // The video extensions name our media module's code.
    for (const char* ext : {"mpg", "mpeg"})
        EXPECT_EQ(RegistryFileTypeOfExtension(ext), ft::MPEG) << ext;
    // The system's PostScript and PDF entries stay.
    EXPECT_NE(FileFormatInfoByType(ft::PS), nullptr);
    EXPECT_NE(FileFormatInfoByType(ft::PDF), nullptr);
    EXPECT_TRUE(GetGlobalSettings()->ActivePlugIns().Contains(TRSPlugIn::rspiImageMagick));
}

// Every row the library writes reads back at its size and with its picture; rows it cannot
// write (read-only coders, missing delegates, the policy's forbidden formats) fail cleanly.
TEST_F(ImageMagickBridge, WritableRowsRoundTrip) {
    TRSBitmap colour, grey;
    Pattern(colour, 40, 24);
    Pattern(grey, 40, 24);
    for (int y = 0; y < 24; ++y) {
        auto* row = static_cast<uint8_t*>(grey.GetScanLine(y));
        for (int x = 0; x < 40; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2];
    }
    // The library's FITS coder keeps one plane: it gets a grey picture.
    const int32_t greyOnly = 8193;
    // PCL is written, but reading it back needs an interpreter the library does not have.
    const int32_t writeOnly = 8195;
    // Lossless rows must give the pixels back exactly; the others must stay close.
    const std::vector<int32_t> exact = {8193, 8201, 8206, 8207, 8213};
    // Refused: this machine's MATLAB coder module calls a function its library lacks; SVG is
    // written only by tracing, whose delegate the library lacks; fonts, videos, embroidery and
    // GIMP images are read-only or need programs; PDF, PostScript and XPS the policy forbids.
    const std::vector<int32_t> refused = {8205, 8209, 8214, 8196, 8200, 8204, 8208, 8210, 8211, 8215, 8216};
    for (int i = 0; i < ImageMagickFormatCount; ++i) {
        const int32_t type = ImageMagickFormats()[i].FileType;
        SCOPED_TRACE(type);
        TRSBitmap& b = type == greyOnly ? grey : colour;
        TMemoryStream s;
        const bool wrote = Write(b, type, s);
        const bool mustRefuse = std::find(refused.begin(), refused.end(), type) != refused.end();
        if (!wrote) {
            EXPECT_EQ(s.Size(), 0);
            EXPECT_TRUE(mustRefuse) << "a row the library should write";
            continue;
        }
        EXPECT_FALSE(mustRefuse);
        s.SetPosition(0);
        TRSBitmap back;
        TIOParams p;
        if (type == writeOnly) {
            EXPECT_FALSE(Read(s, type, back, p));
            continue;
        }
        if (!Read(s, type, back, p)) {
            ADD_FAILURE() << "written but not read back";
            continue;
        }
        if (type == 8194)
            continue; // Photo CD has fixed sizes of its own
        ASSERT_EQ(back.Width(), 40);
        ASSERT_EQ(back.Height(), 24);
        if (back.PixelFormat() != TRSPixelFormat::rs24RGB)
            back.SetPixelFormat(TRSPixelFormat::rs24RGB);
        double diff = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
                diff += std::abs(static_cast<uint8_t*>(back.GetScanLine(y))[x] -
                                 static_cast<uint8_t*>(b.GetScanLine(y))[x]);
        const bool lossless = std::find(exact.begin(), exact.end(), type) != exact.end();
        std::printf("row %d: %lld bytes, mean difference %.2f\n", type, static_cast<long long>(s.Size()),
                    diff / (24 * 120));
        if (lossless) {
            EXPECT_EQ(diff, 0);
        } else if (type != 8197 && type != 8202 && type != 8212) { // bilevel formats
            EXPECT_LT(diff / (24 * 120), 12.0);
        }
    }
}

// The system's policy forbids PDF, PostScript and XPS: reading them fails cleanly.
TEST_F(ImageMagickBridge, PolicyForbiddenFormatsFailCleanly) {
    const std::string pdf =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]"
        "/Count 1>>endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>endobj\ntrailer"
        "<</Root 1 0 R>>\n%%EOF\n";
    const std::string ps =
        "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\nnewpath 0 0 moveto 10 10 lineto stroke\nshowpage\n";
    for (const auto& [type, text] : {std::pair<int32_t, std::string>{8196, pdf}, {8211, ps}, {8216, pdf}}) {
        SCOPED_TRACE(type);
        TMemoryStream s;
        s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        s.SetPosition(0);
        TRSBitmap b;
        TIOParams p;
        EXPECT_FALSE(Read(s, type, b, p));
        EXPECT_TRUE(b.IsEmpty());
    }
}

// The page count comes from pinging the data: no program runs.
TEST_F(ImageMagickBridge, PageCountByPinging) {
    RS_REQUIRE_TOOLS("convert");
    TempDir d;
    ASSERT_EQ(RunTool({"convert", "-size", "8x6", "xc:red", "xc:green", "xc:blue", d.File("three.miff")}), 0);
    const std::vector<uint8_t> bytes = ReadBytes(d.File("three.miff"));
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    EXPECT_EQ(GetImageMagickPageCount(s, 8206), 3);
    // Each frame through the scene range; none past the last.
    for (const int32_t index : {0, 1, 2, 3}) {
        SCOPED_TRACE(index);
        s.SetPosition(0);
        TRSBitmap b;
        TIOParams p;
        p.SetImageIndex(index);
        if (index == 3) {
            EXPECT_FALSE(Read(s, 8206, b, p));
            continue;
        }
        ASSERT_TRUE(Read(s, 8206, b, p));
        const auto* px = static_cast<const uint8_t*>(b.GetScanLine(0));
        EXPECT_EQ(px[2], index == 0 ? 255 : 0); // red
        EXPECT_EQ(px[1], index == 1 ? 128 : 0); // green (the colour name is half green)
        EXPECT_EQ(px[0], index == 2 ? 255 : 0); // blue
    }
    s.SetPosition(0);
    EXPECT_TRUE(TryImageMagickStream(s, 8206));
    EXPECT_FALSE(TryImageMagickStream(s, 8193));
}

// File names the library would take as commands or coders are only names here.
TEST_F(ImageMagickBridge, SpecialNamesRunNothing) {
    RS_REQUIRE_TOOLS("convert");
    TempDir d;
    ASSERT_EQ(RunTool({"convert", "-size", "8x6", "xc:red", d.File("red.miff")}), 0);
    const std::vector<uint8_t> bytes = ReadBytes(d.File("red.miff"));
    const std::string marker = "rs_magick_marker";
    for (const std::string& name :
         std::vector<std::string>{"|touch " + marker, "msl:f", "ephemeral:red.miff"}) {
        SCOPED_TRACE(name);
        const std::string file = d.Folder() + name;
        WriteAll(file, bytes);
        TRSBitmap b;
        TRastrumIO io;
        io.SetAttachedRSBitmap(&b);
        EXPECT_TRUE(io.LoadFromFile(file, 8206));
        EXPECT_EQ(b.Width(), 8);
        EXPECT_FALSE(std::filesystem::exists(marker));
        EXPECT_TRUE(std::filesystem::exists(d.File("red.miff")));
    }
}

// A header declaring more than the data can make is refused before decoding.
TEST_F(ImageMagickBridge, HugeHeadersAreRefused) {
    const std::string miff = "id=ImageMagick  version=1.0\nclass=DirectClass  colors=0  matte=False\n"
                             "columns=200000  rows=200000  depth=8\ncolorspace=sRGB\n\f\n:\x1A";
    TMemoryStream s;
    s.WriteBuffer(miff.data(), static_cast<int64_t>(miff.size()));
    s.SetPosition(0);
    TRSBitmap b;
    TIOParams p;
    EXPECT_FALSE(Read(s, 8206, b, p));
    EXPECT_TRUE(b.IsEmpty());
}

} // namespace magick_test
} // namespace rs

namespace rs {
namespace magick_test {

// Grey pictures keep their levels (the library would make them bilevel if asked); bilevel
// ones load as rs1g; 16-bit grey keeps 16 bits with NativePixelFormat.
TEST_F(ImageMagickBridge, GreyKeepsItsLevels) {
    RS_REQUIRE_TOOLS("convert");
    TempDir d;
    ASSERT_EQ(RunTool({"convert", "-size", "16x4", "gradient:black-white", "-colorspace", "Gray", "-depth",
                       "8", d.File("grey.miff")}),
              0);
    ASSERT_EQ(RunTool({"convert", "-size", "16x4", "pattern:checkerboard", "-monochrome", d.File("bw.miff")}),
              0);
    ASSERT_EQ(RunTool({"convert", "-size", "16x4", "gradient:black-white", "-colorspace", "Gray", "-depth",
                       "16", d.File("grey16.miff")}),
              0);
    struct Case {
        const char* File;
        bool Native;
        TRSPixelFormat Format;
    };
    for (const Case& c :
         {Case{"grey.miff", false, TRSPixelFormat::rs8g}, Case{"bw.miff", false, TRSPixelFormat::rs1g},
          Case{"grey16.miff", true, TRSPixelFormat::rs16g}}) {
        SCOPED_TRACE(c.File);
        const std::vector<uint8_t> bytes = ReadBytes(d.File(c.File));
        TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(0);
        TRSBitmap b;
        TIOParams p;
        p.SetNativePixelFormat(c.Native);
        ASSERT_TRUE(Read(s, 8206, b, p));
        EXPECT_EQ(b.PixelFormat(), c.Format);
        if (c.Format == TRSPixelFormat::rs8g) {
            // Top row black, bottom row white, levels between.
            EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(0))[3], 0);
            EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(3))[3], 255);
            const int mid = static_cast<uint8_t*>(b.GetScanLine(1))[3];
            EXPECT_GT(mid, 0);
            EXPECT_LT(mid, 255);
        }
    }
}

// The bitmap B read from the SVG file Svg is the picture the renderer's own program draws at
// Zoom (its PNG unpacked to RGBA by the imaging library's program): the same size, an alpha
// channel, and within one level everywhere (no colour counts under full transparency).
void ExpectAsTheRenderersProgram(TRSBitmap& B, const std::string& Svg, const std::string& Zoom,
                                 const TempDir& D) {
    const std::string ref = D.File("ref.png");
    ASSERT_EQ(RunTool({"rsvg-convert", "-x", Zoom, "-y", Zoom, "-o", ref, Svg}), 0);
    std::string rgba, size;
    ASSERT_EQ(RunToolCapture({"convert", ref, "-format", "%w %h", "info:-"}, size), 0);
    ASSERT_EQ(RunToolCapture({"convert", ref, "-depth", "8", "rgba:-"}, rgba), 0);
    EXPECT_EQ(std::to_string(B.Width()) + " " + std::to_string(B.Height()), size);
    ASSERT_TRUE(B.HasAlphaChannel());
    std::string ours;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB px = B.GetPixels(x, y);
            const uint8_t a = static_cast<uint8_t*>(B.AlphaChannel()->GetScanLine(y))[x];
            ours += {static_cast<char>(px.r), static_cast<char>(px.g), static_cast<char>(px.b),
                     static_cast<char>(a)};
        }
    ASSERT_EQ(ours.size(), rgba.size());
    size_t differences = 0;
    for (size_t i = 0; i < ours.size(); i += 4)
        for (size_t k = 0; k < 4; ++k)
            if ((k == 3 || rgba[i + 3] != 0) &&
                std::abs(int(uint8_t(ours[i + k])) - int(uint8_t(rgba[i + k]))) > 1)
                ++differences;
    EXPECT_EQ(differences, 0u);
}

// A document with what draws in the renderer's threads and through the fonts (a blur, a
// gradient, a pattern, a group at half opacity, references and text) comes out as the
// renderer's own program draws it: rendering in a child changes nothing.
TEST_F(ImageMagickBridge, ARichSVGRendersAsTheRenderersProgramDrawsIt) {
    RS_REQUIRE_TOOLS("convert", "rsvg-convert");
    TempDir d;
    const std::string svg = d.File("rich.svg");
    WriteAll(
        svg,
        std::string(
            R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="160" height="120">
<defs>
<linearGradient id="g"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f" stop-opacity="0.5"/></linearGradient>
<pattern id="p" width="8" height="8" patternUnits="userSpaceOnUse"><rect width="4" height="4" fill="green"/></pattern>
<filter id="b"><feGaussianBlur stdDeviation="3"/></filter>
<circle id="c" r="12" fill="orange"/>
</defs>
<rect x="4" y="4" width="150" height="40" fill="url(#g)"/>
<rect x="4" y="50" width="60" height="60" fill="url(#p)"/>
<g opacity="0.5" filter="url(#b)"><use xlink:href="#c" x="100" y="80"/><use xlink:href="#c" x="130" y="90"/></g>
<text x="70" y="70" font-family="DejaVu Sans" font-size="14">Rastrum</text>
</svg>
)svg"));
    TMemoryStream s;
    const std::vector<uint8_t> bytes = ReadBytes(svg);
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    TRSBitmap b;
    TIOParams p;
    ASSERT_TRUE(Read(s, 8214, b, p));
    ExpectAsTheRenderersProgram(b, svg, "1", d);
}

// An SVG whose rendering would take more than half an hour (nested references to a large blur,
// tests/data/svg/use-bomb-blur.svg) is ended at the time limit and the read fails cleanly,
// whichever way the reader is reached; the limit is a figure of the order of ten seconds, the
// bound here is generous for a loaded machine.
TEST_F(ImageMagickBridge, SVGRenderingIsEndedAtItsTimeLimit) {
    const std::string bomb = std::string(RS_TEST_DATA) + "/svg/use-bomb-blur.svg";
    ASSERT_TRUE(std::filesystem::exists(bomb));
    EXPECT_EQ(SVGRenderTimeLimit(), kDefaultSVGRenderTimeLimit);
    const std::vector<uint8_t> bytes = ReadBytes(bomb);
    using TClock = std::chrono::steady_clock;
    auto seconds = [](TClock::time_point Since) {
        return std::chrono::duration<double>(TClock::now() - Since).count();
    };
    {
        const auto start = TClock::now();
        TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(0);
        TRSBitmap b;
        TIOParams p;
        EXPECT_FALSE(Read(s, 8214, b, p));
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_LT(seconds(start), 60.0);
    }
    // Through the I/O component by the extension and by the content, with a shorter limit; and
    // a document whose style sheet alone takes the parser most of a minute (15,000 rules, each
    // matched against 15,000 elements under forty levels of groups): parsing runs under the
    // limit too.
    TempDir d;
    const std::string sheet = d.File("style-sheet.svg");
    {
        std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><style>";
        for (int i = 0; i < 15000; ++i)
            doc += "g g g g g g g g .c" + std::to_string(i) + "{fill:red}\n";
        doc += "</style>";
        for (int i = 0; i < 40; ++i)
            doc += "<g>";
        for (int i = 0; i < 15000; ++i)
            doc += "<rect class='x' width='1' height='1'/>";
        for (int i = 0; i < 40; ++i)
            doc += "</g>";
        WriteAll(sheet, doc + "</svg>");
    }
    SetSVGRenderTimeLimit(1000);
    for (const std::string& file : {bomb, sheet})
        for (const bool byExtension : {true, false}) {
            SCOPED_TRACE(file + (byExtension ? " by its extension" : " by its content"));
            const auto start = TClock::now();
            TRSBitmap b;
            TRastrumIO io;
            io.SetAttachedRSBitmap(&b);
            bool loaded = false;
            try {
                loaded = byExtension ? io.LoadFromFile(file, false) : io.LoadFromFileAuto(file);
            } catch (const std::exception&) {
            }
            EXPECT_FALSE(loaded);
            EXPECT_TRUE(io.Aborting());
            EXPECT_LT(seconds(start), 60.0);
        }
    SetSVGRenderTimeLimit(0);
    EXPECT_EQ(SVGRenderTimeLimit(), kDefaultSVGRenderTimeLimit);
}

// SVG renders at the density the dictionary asks for, directly or as a scale or a wanted size
// (the density that size is at the document's resolution, 96 to the inch), and keeps its
// uncovered areas transparent; the pixels are those the renderer's own program gives at
// that zoom. The load reports its progress in two halves, rendering and transfer, rising
// to 100.
TEST_F(ImageMagickBridge, DensityScaleSizeKeysAndTransparentSVG) {
    RS_REQUIRE_TOOLS("convert", "rsvg-convert");
    TempDir d;
    const std::string svg = d.File("t.svg");
    WriteAll(svg, std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
                              "<rect x=\"0\" y=\"0\" width=\"50\" height=\"50\" fill=\"red\"/></svg>"));
    const std::vector<uint8_t> bytes = ReadBytes(svg);
    // The page is 100 x 50 CSS pixels, 96 to the inch.
    struct TCase {
        const char* Name;
        std::vector<std::pair<const char*, std::string>> Texts;
        std::vector<std::pair<const char*, int32_t>> Integers;
        int32_t LoadToWidth;
        const char* Density;   // compared with the library's program at this density
        int32_t Width, Height; // or only the size, for the wanted-size keys
    };
    const TCase cases[] = {
        {"nothing asked", {}, {}, 0, "", 0, 0},
        {"a density", {{"ImageMagick:Density", "144"}}, {}, 0, "144", 0, 0},
        {"the PDF key first", {{"PDF:Density", "120"}, {"ImageMagick:Density", "10"}}, {}, 0, "120", 0, 0},
        {"a scale", {}, {{"ImageMagick:Scale", 2}}, 0, "192", 0, 0},
        {"a width", {}, {{"ImageMagick:Width", 300}}, 0, nullptr, 300, 150},
        {"a height", {}, {{"ImageMagick:Height", 25}}, 0, nullptr, 50, 25},
        {"a box kept in proportion",
         {},
         {{"ImageMagick:Width", 300}, {"ImageMagick:Height", 300}, {"ImageMagick:AspectRatio", 1}},
         0,
         nullptr,
         300,
         150},
        {"a box as it stands",
         {},
         {{"ImageMagick:Width", 300}, {"ImageMagick:Height", 300}},
         0,
         nullptr,
         300,
         300},
        {"the load width", {}, {}, 200, nullptr, 200, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(0);
        TRSBitmap b;
        TIOParams p;
        for (const auto& [k, v] : c.Texts)
            p.Dict()->Insert(k, v);
        for (const auto& [k, v] : c.Integers)
            p.Dict()->Insert(k, v);
        if (c.LoadToWidth > 0) {
            p.SetAutoScaleImport(true);
            p.SetLoadToWidth(c.LoadToWidth);
        }
        p.SetFileType(8214);
        bool aborting = false;
        std::vector<int32_t> seen;
        TProgressRec prog;
        prog.Aborting = &aborting;
        prog.OnProgress = [&seen](TObject*, int32_t per) { seen.push_back(per); };
        ReadImageMagickStream(s, b, p, prog, false);
        ASSERT_FALSE(aborting);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), 100);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        if (!c.Density) {
            EXPECT_EQ(b.Width(), c.Width);
            EXPECT_EQ(b.Height(), c.Height);
            continue;
        }
        // The renderer's own program at the zoom that density gives (the document's own
        // resolution is 96 to the inch).
        const std::string zoom = std::to_string((*c.Density ? std::atof(c.Density) : 96.0) / 96.0);
        ExpectAsTheRenderersProgram(b, svg, zoom, d);
        // Transparent where nothing was drawn: red on the left, clear on the right.
        EXPECT_EQ(static_cast<uint8_t*>(b.AlphaChannel()->GetScanLine(0))[b.Width() - 1], 0);
        EXPECT_EQ(static_cast<uint8_t*>(b.AlphaChannel()->GetScanLine(0))[0], 255);
    }
    // A density that would render beyond the memory bound, and texts that are no density,
    // fail before the library renders anything.
    for (const char* density : {"60000", "abc", "0", "144x", "-5"}) {
        SCOPED_TRACE(density);
        TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(0);
        TRSBitmap b;
        TIOParams p;
        p.Dict()->Insert("ImageMagick:Density", std::string(density));
        EXPECT_FALSE(Read(s, 8214, b, p));
        EXPECT_TRUE(b.IsEmpty());
    }
}

} // namespace magick_test
} // namespace rs
