// The command-line program as a person calls it: help, wrong calls, files that are missing or
// are folders, outputs that cannot be written, every extension of the format registry written
// from an RGBA PNG (read-only formats included) and read back, the bits per pixel a file
// holds, and a TIFF made from a JPEG with EXIF data read by libtiff, ImageMagick and
// exiftool. Each call's exit code and the first line it printed (standard output, else
// standard error) are checked; the table of them is printed for the record.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hostile_pdf.h"
#include "metafile_writer.h"
#include "minimal_pdf.h"
#include "required_tool.h"
#include "rsmath.h"
#include "tool_runner.h"

namespace rs::test {
namespace rastrum_cli_test {

struct TCall {
    int Code = -1;
    std::string Out, Err;
    // The first line of standard output, else of standard error.
    std::string FirstLine() const {
        const std::string& s = Out.empty() ? Err : Out;
        return s.substr(0, s.find('\n'));
    }
};

std::string ReadFile(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A binary pixmap's size and samples (a header without comments, as both writers make it).
struct TPpm {
    int W = 0, H = 0;
    std::string Px;
};
TPpm ReadPpm(const std::string& Path) {
    std::istringstream in(ReadFile(Path));
    std::string magic;
    int maxval = 0;
    TPpm p;
    in >> magic >> p.W >> p.H >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || !in)
        return {};
    p.Px.assign(std::istreambuf_iterator<char>(in), {});
    if (p.Px.size() != static_cast<size_t>(p.W) * p.H * 3)
        return {};
    return p;
}

class RastrumCli : public ::testing::Test {
  protected:
    void SetUp() override {
        fDir = ::testing::TempDir() + "rastrum_cli_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(fDir);
        std::filesystem::create_directories(fDir);
    }
    void TearDown() override { std::filesystem::remove_all(fDir); }

    std::string File(const std::string& Name) const { return fDir + "/" + Name; }

    TCall Run(std::vector<std::string> Args) const {
        Args.insert(Args.begin(), RS_RASTRUM_PATH);
        TCall c;
        c.Code = RunTool(Args, File("stdout.txt"), File("stderr.txt"));
        c.Out = ReadFile(File("stdout.txt"));
        c.Err = ReadFile(File("stderr.txt"));
        return c;
    }

    // A 24 x 16 RGBA PNG with a transparent corner and a half-transparent row, 8 bits a
    // sample (ImageMagick writes it).
    std::string RgbaPng() const {
        const std::string path = File("rgba.png");
        EXPECT_EQ(RunTool({"convert", "-size", "24x16", "gradient:#ff0000-#0000ff", "-alpha", "set", "-fill",
                           "rgba(0,255,0,0.5)", "-draw", "rectangle 0,4 23,5", "-fill", "none", "-draw",
                           "color 0,0 point", "-depth", "8", "PNG32:" + path}),
                  0);
        return path;
    }

    std::string fDir;
};

TEST_F(RastrumCli, HelpWrongCallsAndFailuresNameTheFileAndWhy) {
    RS_REQUIRE_TOOLS("convert");
    const std::string png = RgbaPng();
    std::filesystem::create_directories(File("folder"));
    ASSERT_EQ(::mkfifo(File("pipe.png").c_str(), 0600), 0);
    std::ofstream(File("l.rsn")) << "layers\n";
    std::ofstream(File("empty.png")).close();
    std::filesystem::create_directories(File("locked"));
    ::chmod(File("locked").c_str(), 0500);
    struct TCase {
        std::vector<std::string> Args;
        int Code;
        // Text the first line holds; with Usage the usage also goes to standard error alone.
        std::string FirstLineHas;
        bool UsageOnStderr;
    };
    const std::string usage = "Usage: rastrum [--threads T] [--pixel-budget P] [COMMAND [ARGUMENTS]]";
    const std::string overBudget =
        ": Image exceeds the pixel budget: 24 x 16 is 384 pixels, the budget 383 pixels (raise it with "
        "--pixel-budget)";
    const std::string heif = std::string(RS_TEST_DATA) + "/heic/grid/";
    const std::string damagedHeif =
        ": the image could not be read (damaged or unsupported High Efficiency Image File data)";
    const std::vector<TCase> cases = {
        {{"--help"}, 0, usage, false},
        {{"help"}, 0, usage, false},
        {{"-h"}, 0, usage, false},
        {{"load", "--help"}, 0, usage, false},
        {{"convert", "--help"}, 0, usage, false},
        {{"--threads", "2", "help"}, 0, usage, false},
        {{"lod", png}, 2, "rastrum: unknown command \"lod\"", true},
        {{"--version"}, 0, std::string("rastrum ") + RS_PROJECT_VERSION, false},
        {{"--frob", "load", png}, 2, "rastrum: unknown option \"--frob\"", true},
        {{"load", "-x", png}, 2, "rastrum: unknown option \"-x\"", true},
        {{"load", "--page", "1", png}, 2, "rastrum: unknown option \"--page\"", true},
        {{"convert", "--page", "0", png, File("p.png")},
         2,
         "rastrum: 0: not a page number (pages count from 1)",
         true},
        {{"convert", png, File("p.png"), "--page"}, 2, "rastrum: --page needs a page number", true},
        {{"convert", "--page", "2", png, File("p.png")}, 1, png + ": no page 2: the file has 1 page", false},
        {{"convert", "--dpi", "0", png, File("p.png")},
         2,
         "rastrum: 0: not a resolution (dots per inch, 1 to 9600)",
         true},
        {{"convert", "--dpi", "9601", png, File("p.png")},
         2,
         "rastrum: 9601: not a resolution (dots per inch, 1 to 9600)",
         true},
        {{"convert", "--dpi", "150dpi", png, File("p.png")},
         2,
         "rastrum: 150dpi: not a resolution (dots per inch, 1 to 9600)",
         true},
        {{"convert", png, File("p.png"), "--dpi"}, 2, "rastrum: --dpi needs a resolution", true},
        {{"convert", "--dpi", "72", "--dpi", "96", png, File("p.png")},
         2,
         "rastrum: unknown option \"--dpi\"",
         true},
        {{"load", "--dpi", "72", png}, 2, "rastrum: unknown option \"--dpi\"", true},
        {{"load"}, 2, "rastrum: missing arguments: rastrum load FILE", true},
        {{"convert", png},
         2,
         "rastrum: missing arguments: rastrum convert [--page N] [--dpi D] IN OUT",
         true},
        {{"load", png, png}, 2, "rastrum: too many arguments: rastrum load FILE", true},
        {{"frame", png, "x", File("f.png")}, 2, "rastrum: x: not a frame number", true},
        {{"--threads", "many", "load", png}, 2, "rastrum: many: not a thread count", true},
        {{"--threads"}, 2, "rastrum: --threads needs a count", true},
        {{"--pixel-budget", "-5", "load", png}, 2, "rastrum: -5: not a number of pixels", true},
        {{"--threads", "1", "--pixel-budget"}, 2, "rastrum: --pixel-budget needs a number of pixels", true},
        {{"--pixel-budget", "383", "load", png}, 1, png + overBudget, false},
        {{"--threads", "1", "--pixel-budget", "383", "convert", png, File("out.ppm")},
         1,
         png + overBudget,
         false},
        {{"--pixel-budget", "384", "convert", png, File("out.ppm")}, 0, "", false},
        {{"load", File("missing.png")}, 1, File("missing.png") + ": no such file", false},
        {{"load", File("folder")}, 1, File("folder") + ": a folder, not a file", false},
        {{"load", File("pipe.png")}, 1, File("pipe.png") + ": not a regular file", false},
        {{"convert", "/dev/null", File("out.png")}, 1, "/dev/null: not a regular file", false},
        {{"convert", png, File("folder")}, 1, File("folder") + ": no image format has this extension", false},
        {{"convert", png, File("nowhere/out.png")},
         1,
         File("nowhere/out.png") + ": the image could not be written: Cannot create file",
         false},
        {{"convert", png, File("out.xyz")},
         1,
         File("out.xyz") + ": no image format has this extension",
         false},
        {{"load", png}, 0, png + ": 24 x 16, 32 bits per pixel", false},
        // A layer file: the painter opens it (the view's format, which this program does not have).
        {{"load", File("l.rsn")},
         1,
         File("l.rsn") + ": a layer file, which this program does not read; open it in the painter "
                         "(rastrum-painter)",
         false},
        {{"convert", File("l.rsn"), File("l.png")},
         1,
         File("l.rsn") + ": a layer file, which this program does not read; open it in the painter",
         false},
        // An empty file holds no format's data, whatever its extension says.
        {{"load", File("empty.png")}, 1, File("empty.png") + ": the file is empty", false},
        {{"convert", File("empty.png"), File("e.ppm")}, 1, File("empty.png") + ": the file is empty", false},
        // The frames of a file of pictures are its pictures, not a video's.
        {{"frame", png, "1", File("f.png")}, 1, png + ": no frame 1: the file has 1 frame (0 to 0)", false},
        {{"frame", png, "0", File("f.png")}, 0, "", false},
        // HEIF files refused before the library parses or decodes them: more items than it parses
        // in time, an overlay canvas far beyond the data it is made from.
        {{"load", heif + "items-5000-thumbnails.heic"},
         1,
         heif + "items-5000-thumbnails.heic" + damagedHeif,
         false},
        {{"load", heif + "overlay-4096-one-tile.heic"},
         1,
         heif + "overlay-4096-one-tile.heic" + damagedHeif,
         false},
    };
    std::string table;
    for (const TCase& c : cases) {
        std::string line;
        for (const std::string& a : c.Args)
            line += " " + a;
        SCOPED_TRACE(line);
        const TCall r = Run(c.Args);
        EXPECT_EQ(r.Code, c.Code) << r.Out << r.Err;
        EXPECT_NE(r.FirstLine().find(c.FirstLineHas), std::string::npos) << r.FirstLine();
        if (c.UsageOnStderr) {
            EXPECT_TRUE(r.Out.empty()) << r.Out;
            EXPECT_NE(r.Err.find(usage), std::string::npos) << r.Err;
            EXPECT_NE(r.Err.find("Exit codes:"), std::string::npos);
        }
        if (c.Code == 0 && c.FirstLineHas == usage) {
            for (const char* part :
                 {"--threads T", "--pixel-budget P", "load FILE", "convert [--page N] [--dpi D] IN OUT",
                  "frame VIDEO N OUT", "formats", "--version",
                  "Exit codes:", "  2  unknown command or option, or wrong arguments"})
                EXPECT_NE(r.Out.find(part), std::string::npos) << part;
        }
        table += std::to_string(r.Code) + " |" + line + " | " + r.FirstLine() + "\n";
    }
    // As root every folder is writable: the locked folder says nothing then.
    if (::geteuid() != 0) {
        const TCall r = Run({"convert", png, File("locked/out.png")});
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.FirstLine(),
                  File("locked/out.png") + ": the image could not be written: the folder is not writable");
        table += std::to_string(r.Code) + " | convert rgba.png locked/out.png | " + r.FirstLine() + "\n";
    }
    ::chmod(File("locked").c_str(), 0700);
    std::printf("%s", table.c_str());
}

// Every failure of a conversion names the file at fault: the input when it is missing or its
// data are damaged (by the streaming path, TIFF and PNG to PNG, JPEG or PPM, and by the
// whole-image path, to BMP), with the reader's reason where it gave one; the output when its
// folder is missing or locked or its format is not written. A JPEG cut short is written as
// far as it reads, with a warning that names the input. The other file goes unnamed, and a
// failed conversion leaves no output.
TEST_F(RastrumCli, ConversionErrorsBlameTheInputOrTheOutput) {
    RS_REQUIRE_TOOLS("convert");
    for (const char* name : {"in.tif", "in.png", "in.jpg"})
        ASSERT_EQ(RunTool({"convert", "-size", "256x192", "plasma:red-blue", "-seed", "7", "-depth", "8",
                           File(name)}),
                  0);
    // The first part of a file, as a copy cut short would leave it.
    auto cut = [&](const std::string& From, const std::string& To, double Part) {
        const std::string bytes = ReadFile(File(From));
        std::ofstream(File(To), std::ios::binary)
            << bytes.substr(0, static_cast<size_t>(static_cast<double>(bytes.size()) * Part));
        return File(To);
    };
    const std::string cutPng = cut("in.png", "cut.png", 0.5), cutTif = cut("in.tif", "cut.tif", 0.5);
    const std::string cutJpg = cut("in.jpg", "cut.jpg", 0.6);
    // A PNG with a byte of its compressed image data changed: the reader names the chunk.
    std::string png = ReadFile(File("in.png"));
    const size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    png[idat + 20] = static_cast<char>(png[idat + 20] ^ 0x55);
    std::ofstream(File("bad.png"), std::ios::binary) << png;
    const std::string badPng = File("bad.png");
    std::filesystem::create_directories(File("locked"));
    ::chmod(File("locked").c_str(), 0500);
    struct TCase {
        std::string In, Out;
        int Code;
        bool BlameInput;
        // Text the message holds after the name of the file at fault.
        std::string Has;
    };
    const std::string damaged = "could not be read (damaged or unsupported ";
    std::vector<TCase> cases = {
        {cutPng, File("o1.png"), 1, true, damaged + "Portable Network Graphics data)"},
        {cutPng, File("o2.jpg"), 1, true, damaged + "Portable Network Graphics data)"},
        {cutPng, File("o3.ppm"), 1, true, damaged + "Portable Network Graphics data)"},
        {cutPng, File("o4.bmp"), 1, true, damaged + "Portable Network Graphics data)"},
        {badPng, File("o15.png"), 1, true, damaged + "Portable Network Graphics data): IDAT: "},
        {badPng, File("o16.bmp"), 1, true, damaged + "Portable Network Graphics data): IDAT: "},
        {cutTif, File("o5.png"), 1, true, damaged + "TIFF Image data)"},
        {cutTif, File("o6.bmp"), 1, true, damaged + "TIFF Image data)"},
        {File("missing.tif"), File("o7.png"), 1, true, "no such file"},
        {File("in.tif"), File("nowhere/o8.png"), 1, false,
         "the image could not be written: Cannot create file"},
        {File("in.png"), File("nowhere/o9.bmp"), 1, false,
         "the image could not be written: Cannot create file"},
        {File("in.png"), File("o10.cr2"), 1, false, "the Camera Raw Image format cannot be written"},
        {cutJpg, File("o11.png"), 0, true, "warning: the file is truncated"},
        {cutJpg, File("o12.bmp"), 0, true, "warning: the file is truncated"},
    };
    // As root every folder is writable: the locked folder says nothing then.
    if (::geteuid() != 0) {
        cases.push_back({File("in.tif"), File("locked/o13.png"), 1, false,
                         "the image could not be written: the folder is not writable"});
        cases.push_back({File("in.png"), File("locked/o14.bmp"), 1, false,
                         "the image could not be written: the folder is not writable"});
    }
    std::string table;
    for (const TCase& c : cases) {
        const std::string& blamed = c.BlameInput ? c.In : c.Out;
        const std::string& other = c.BlameInput ? c.Out : c.In;
        SCOPED_TRACE(c.In + " -> " + c.Out);
        const TCall r = Run({"convert", c.In, c.Out});
        EXPECT_EQ(r.Code, c.Code) << r.Err;
        const std::string line = r.Err.substr(0, r.Err.find('\n'));
        EXPECT_EQ(line.rfind(blamed + ": ", 0), 0u) << line;
        EXPECT_NE(line.find(c.Has), std::string::npos) << line;
        EXPECT_EQ(r.Err.find(other), std::string::npos) << r.Err;
        EXPECT_EQ(std::filesystem::exists(c.Out), c.Code == 0);
        table += std::to_string(r.Code) + " | " + line + "\n";
    }
    ::chmod(File("locked").c_str(), 0700);
    std::printf("%s", table.c_str());
}

// Multi-page inputs (a 3-page TIFF and a 3-frame GIF from ImageMagick, a 3-page PDF the
// program writes from that TIFF): every page reaches an output format that holds several,
// each in its colour, in order; a single-image output gets page 1 and a warning on standard
// error; --page N writes page N. A frame past a video's end names the frame count.
TEST_F(RastrumCli, MultiPageInputsKeepEveryPage) {
    RS_REQUIRE_TOOLS("convert", "identify", "tiffinfo", "pdfinfo", "ffmpeg");
    const std::vector<std::string> colours = {"red", "lime", "blue"};
    const std::vector<std::string> expected = {"srgb(255,0,0)", "srgb(0,255,0)", "srgb(0,0,255)"};
    std::vector<std::string> make = {"convert", "-size", "40x30"};
    for (const std::string& c : colours)
        make.push_back("xc:" + c);
    make.push_back(File("three.tif"));
    ASSERT_EQ(RunTool(make), 0);
    make.back() = File("three.gif");
    ASSERT_EQ(RunTool(make), 0);
    ASSERT_EQ(Run({"convert", File("three.tif"), File("three.pdf")}).Code, 0);
    // The pages of a written file, through ImageMagick (a PDF through its page count).
    auto pages = [&](const std::string& Path) {
        std::string out;
        if (Path.ends_with(".pdf")) {
            EXPECT_EQ(RunToolCapture({"pdfinfo", Path}, out), 0) << out;
            const size_t at = out.find("Pages:");
            return at == std::string::npos ? -1 : std::stoi(out.substr(at + 6));
        }
        EXPECT_EQ(RunToolCapture({"identify", Path}, out), 0) << out;
        return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    };
    // The colour in the middle of page Index of a raster file.
    auto colour = [&](const std::string& Path, int Index) {
        std::string out;
        EXPECT_EQ(RunToolCapture({"convert", Path + "[" + std::to_string(Index) + "]", "-gravity", "center",
                                  "-crop", "1x1+0+0", "-format", "%[pixel:p{0,0}]", "info:"},
                                 out),
                  0);
        return out;
    };
    std::string table;
    for (const char* in : {"three.tif", "three.gif", "three.pdf"}) {
        for (const char* ext : {"tif", "gif", "pdf", "ico", "dcx"}) {
            const std::string out = File(std::string("all-") + in + "." + ext);
            SCOPED_TRACE(out);
            const TCall r = Run({"convert", File(in), out});
            ASSERT_EQ(r.Code, 0) << r.Err;
            EXPECT_EQ(r.FirstLine(), out + ": 3 pages written");
            if (std::string(ext) != "dcx") { // ImageMagick counts a DCX's pages only with its own reader
                EXPECT_EQ(pages(out), 3);
            }
            // The picture of a PDF page fills part of it; a TIFF or GIF page is the picture.
            if (std::string(in) != "three.pdf" && (std::string(ext) == "tif" || std::string(ext) == "gif")) {
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(colour(out, i), expected[i]) << i;
            }
            table += std::string(in) + " -> " + ext + " | " + r.FirstLine() + "\n";
        }
        // One image: page 1, and the warning.
        const std::string png = File(std::string("one-") + in + ".png");
        const TCall one = Run({"convert", File(in), png});
        EXPECT_EQ(one.Code, 0) << one.Err;
        EXPECT_EQ(one.Out, "");
        EXPECT_NE(one.Err.find("rastrum: warning: " + File(in) + " has 3 pages and " + png +
                               " holds one image: page 1 written"),
                  std::string::npos)
            << one.Err;
        // Page 2 alone, into a single-image and a multi-page format.
        const TCall second = Run({"convert", "--page", "2", File(in), File("p2.png")});
        EXPECT_EQ(second.Code, 0) << second.Err;
        EXPECT_EQ(second.Err, "");
        ASSERT_EQ(Run({"convert", File(in), File("p2.tif"), "--page", "2"}).Code, 0);
        EXPECT_EQ(pages(File("p2.tif")), 1);
        if (std::string(in) != "three.pdf") {
            EXPECT_EQ(colour(png, 0), expected[0]);
            EXPECT_EQ(colour(File("p2.png"), 0), expected[1]);
            EXPECT_EQ(colour(File("p2.tif"), 0), expected[1]);
        }
        const TCall past = Run({"convert", "--page", "4", File(in), File("p4.png")});
        EXPECT_EQ(past.Code, 1);
        EXPECT_EQ(past.FirstLine(), File(in) + ": no page 4: the file has 3 pages");
    }
    std::printf("%s", table.c_str());
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10",
                       "-frames:v", "6", "-c:v", "mpeg4", File("clip.avi")}),
              0);
    const TCall frame = Run({"frame", File("clip.avi"), "9", File("f.png")});
    EXPECT_EQ(frame.Code, 1);
    EXPECT_EQ(frame.FirstLine(), File("clip.avi") + ": no frame 9: the video has 6 frames (0 to 5)");
}

// The bits per pixel the file holds, not what the pixels in memory use.
TEST_F(RastrumCli, LoadReportsTheBitsPerPixelOfTheFile) {
    RS_REQUIRE_TOOLS("convert");
    struct TCase {
        const char* Name;
        std::vector<std::string> Make;
        int Bits;
    };
    const std::vector<TCase> cases = {
        {"rgb8.png", {"-depth", "8", "PNG24:"}, 24},
        {"rgba8.png", {"-alpha", "set", "-depth", "8", "PNG32:"}, 32},
        {"rgb16.png", {"-depth", "16", "PNG48:"}, 48},
        {"rgba16.png", {"-alpha", "set", "-depth", "16", "PNG64:"}, 64},
        {"gray8.png", {"-colorspace", "gray", "-depth", "8", "PNG8:"}, 8},
        {"rgb16.tif", {"-depth", "16", "TIFF:"}, 48},
        {"rgb8.jpg", {"-depth", "8", "JPEG:"}, 24},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> make = {"convert", "-size", "8x6", "gradient:#102030-#f0e0d0"};
        make.insert(make.end(), c.Make.begin(), c.Make.end() - 1);
        make.push_back(c.Make.back() + File(c.Name));
        ASSERT_EQ(RunTool(make), 0);
        const TCall r = Run({"load", File(c.Name)});
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(r.FirstLine(), File(c.Name) + ": 8 x 6, " + std::to_string(c.Bits) + " bits per pixel");
    }
}

// Every extension the registry lists, written from an RGBA PNG: a writable format gives a
// file the program reads back at the same size; a read-only one (or one whose writer is not
// part of the build) says so and leaves no file.
TEST_F(RastrumCli, EveryExtensionOfTheRegistryFromAnRgbaPng) {
    RS_REQUIRE_TOOLS("convert");
    const std::string png = RgbaPng();
    const TCall formats = Run({"formats"});
    ASSERT_EQ(formats.Code, 0) << formats.Err;
    std::istringstream lines(formats.Out);
    std::string table;
    int written = 0, refused = 0;
    std::set<std::string> formatsRead; // each format read back once (its first extension)
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string ext, read, write, name;
        std::getline(fields, ext, '\t');
        std::getline(fields, read, '\t');
        std::getline(fields, write, '\t');
        std::getline(fields, name);
        SCOPED_TRACE(line);
        const std::string out = File("out." + ext);
        const TCall r = Run({"convert", png, out});
        table += std::to_string(r.Code) + " | convert rgba.png out." + ext + " | " + r.FirstLine() + "\n";
        if (write == "write") {
            ++written;
            EXPECT_EQ(r.Code, 0) << r.Err;
            EXPECT_TRUE(std::filesystem::exists(out));
            if (read == "read" && r.Code == 0 && formatsRead.insert(name).second) {
                const TCall back = Run({"load", out});
                EXPECT_EQ(back.Code, 0) << back.Err;
                // Icons and cursors may hold the picture in a standard icon size; a PDF
                // holds it on a page of the default paper (A4), read back as that page at
                // 72 dots an inch.
                if (ext == "pdf") {
                    EXPECT_NE(back.FirstLine().find(": 595 x 842, "), std::string::npos) << back.FirstLine();
                } else if (ext != "ico" && ext != "cur") {
                    EXPECT_NE(back.FirstLine().find(": 24 x 16, "), std::string::npos) << back.FirstLine();
                }
                table += std::to_string(back.Code) + " | load out." + ext + " | " + back.FirstLine() + "\n";
            }
        } else {
            ++refused;
            EXPECT_EQ(r.Code, 1);
            EXPECT_EQ(r.FirstLine(), out + ": the " + name + " format cannot be written");
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
    // The registry holds both kinds (WebP and HEIF are read-only, PNG and JPEG are written).
    EXPECT_GT(written, 10);
    EXPECT_GT(refused, 2);
    for (const char* ext :
         {"\nwebp\tread\t-\t", "\nheic\tread\t-\t", "\npng\tread\twrite\t", "\njpg\tread\twrite\t"})
        EXPECT_NE(("\n" + formats.Out).find(ext), std::string::npos) << ext;
    std::printf("%s", table.c_str());
}

// --dpi draws PDF pages at the resolution asked: an A4 page (595 x 842 points) at 150 dots an
// inch is Round(points x 150 / 72) pixels, the pixels poppler's own pdftoppm draws at that
// resolution; 72 is the default; an image of pixels is not scaled by it.
TEST_F(RastrumCli, DpiDrawsPdfPagesAtTheResolutionAsked) {
    RS_REQUIRE_TOOLS("convert", "pdftoppm");
    const std::string png = RgbaPng();
    ASSERT_EQ(Run({"convert", png, File("a4.pdf")}).Code, 0);
    struct TCase {
        std::vector<std::string> Options;
        const char* Size;
        const char* PdftoppmDpi; // nullptr: no comparison
    };
    const TCase cases[] = {
        {{}, "595 x 842", "72"},
        {{"--dpi", "72"}, "595 x 842", nullptr},
        {{"--dpi", "150"}, "1240 x 1754", "150"},
        {{"--dpi", "37"}, "306 x 433", nullptr},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.push_back(File("a4.pdf"));
        args.push_back(File("page.ppm"));
        SCOPED_TRACE(c.Size);
        const TCall r = Run(args);
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        const TCall back = Run({"load", File("page.ppm")});
        EXPECT_NE(back.FirstLine().find(std::string(": ") + c.Size + ", "), std::string::npos)
            << back.FirstLine();
        if (c.PdftoppmDpi) {
            // pdftoppm rounds a side up where we round it: the pixels both draw agree within
            // one level (the engine's 32-bit and 24-bit drawing may round a blend apart).
            ASSERT_EQ(RunTool({"pdftoppm", "-r", c.PdftoppmDpi, "-singlefile", File("a4.pdf"), File("peer")}),
                      0);
            const TPpm ours = ReadPpm(File("page.ppm")), peer = ReadPpm(File("peer.ppm"));
            ASSERT_GT(ours.W, 0);
            ASSERT_GT(peer.W, 0);
            EXPECT_LE(std::abs(ours.W - peer.W), 1);
            EXPECT_LE(std::abs(ours.H - peer.H), 1);
            int most = 0;
            for (int y = 0; y < std::min(ours.H, peer.H); ++y)
                for (int x = 0; x < std::min(ours.W, peer.W) * 3; ++x)
                    most = std::max(
                        most,
                        std::abs(static_cast<uint8_t>(ours.Px[static_cast<size_t>(y) * ours.W * 3 + x]) -
                                 static_cast<uint8_t>(peer.Px[static_cast<size_t>(y) * peer.W * 3 + x])));
            EXPECT_LE(most, 1);
        }
    }
    // An image of pixels ignores the resolution.
    ASSERT_EQ(Run({"convert", "--dpi", "300", png, File("same.ppm")}).Code, 0);
    EXPECT_NE(Run({"load", File("same.ppm")}).FirstLine().find(": 24 x 16, "), std::string::npos);
}

// Every page of a PDF document is drawn at the resolution asked, each side pt x dpi / 72 rounded
// half to even: three pages of 200 x 150 points at 150 dots an inch are 416.67 x 312.5, so
// 417 x 312 each, in a multi-page output as on their own (the pages after the first were once
// fitted into the size of the page before, 416 x 312).
TEST_F(RastrumCli, EveryPdfPageOfARunIsRoundedTheSameWay) {
    const std::vector<uint8_t> doc = MakePdf({{200, 150, "one"}, {200, 150, "two"}, {200, 150, "three"}});
    std::ofstream(File("three.pdf"), std::ios::binary)
        .write(reinterpret_cast<const char*>(doc.data()), static_cast<std::streamsize>(doc.size()));
    constexpr int kDpi = 150;
    const int w = static_cast<int>(Round(200.0 * kDpi / 72)), h = static_cast<int>(Round(150.0 * kDpi / 72));
    ASSERT_EQ(w, 417);
    ASSERT_EQ(h, 312);
    const TCall all = Run({"convert", "--dpi", std::to_string(kDpi), File("three.pdf"), File("three.tif")});
    ASSERT_EQ(all.Code, 0) << all.Err;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        // The page as written into the TIFF, and the page drawn alone.
        ASSERT_EQ(Run({"convert", "--page", std::to_string(page), File("three.tif"), File("tif.ppm")}).Code,
                  0);
        ASSERT_EQ(Run({"convert", "--dpi", std::to_string(kDpi), "--page", std::to_string(page),
                       File("three.pdf"), File("alone.ppm")})
                      .Code,
                  0);
        for (const char* ppm : {"tif.ppm", "alone.ppm"}) {
            const TPpm p = ReadPpm(File(ppm));
            EXPECT_EQ(p.W, w) << ppm;
            EXPECT_EQ(p.H, h) << ppm;
        }
    }
}

// The PDF pages one run draws count against the pixel budget together, before the first is
// drawn: 20 A4 pages at 600 dots an inch (4958 x 7017 each, 695,805,720 pixels) from a document
// of a few kilobytes are refused by default, where each page alone fits; four pages of 417 x 312
// (520,416 pixels) are refused by a budget of 500,000 and written with one of 520,416. The
// refusal names both numbers and the option that raises the budget, and writes nothing. The
// help says so.
TEST_F(RastrumCli, ThePdfPagesOfOneRunCountAgainstThePixelBudgetTogether) {
    const auto write = [&](const std::string& Name, const std::vector<TPageSpec>& Pages) {
        const std::vector<uint8_t> doc = MakePdf(Pages);
        std::ofstream(File(Name), std::ios::binary)
            .write(reinterpret_cast<const char*>(doc.data()), static_cast<std::streamsize>(doc.size()));
    };
    write("a4.pdf", std::vector<TPageSpec>(20, TPageSpec{595, 842, "A4"}));
    write("four.pdf", std::vector<TPageSpec>(4, TPageSpec{200, 150, "small"}));
    const std::string raise = " for one run (raise it with --pixel-budget)";
    struct TCase {
        std::vector<std::string> Args;
        int Code;
        std::string Err; // the refusal; empty: written
    };
    const TCase cases[] = {
        {{"convert", "--dpi", "600", File("a4.pdf"), File("out.tif")},
         1,
         File("a4.pdf") +
             ": 20 pages at 600 dpi are 695805720 pixels together, over the pixel budget of "
             "268435456 pixels" +
             raise},
        {{"convert", "--dpi", "600", File("a4.pdf"), File("out.pdf")},
         1,
         File("a4.pdf") +
             ": 20 pages at 600 dpi are 695805720 pixels together, over the pixel budget of "
             "268435456 pixels" +
             raise},
        {{"--pixel-budget", "500000", "convert", "--dpi", "150", File("four.pdf"), File("out.tif")},
         1,
         File("four.pdf") +
             ": 4 pages at 150 dpi are 520416 pixels together, over the pixel budget of 500000 "
             "pixels" +
             raise},
        {{"--pixel-budget", "520416", "convert", "--dpi", "150", File("four.pdf"), File("out.tif")}, 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args[c.Args.size() - 2]);
        std::filesystem::remove(File("out.tif"));
        std::filesystem::remove(File("out.pdf"));
        const TCall r = Run(c.Args);
        EXPECT_EQ(r.Code, c.Code) << r.Err;
        if (c.Code != 0) {
            EXPECT_EQ(r.Err, c.Err + "\n");
            EXPECT_FALSE(std::filesystem::exists(c.Args.back())) << "nothing is written";
        } else {
            EXPECT_EQ(r.FirstLine(), File("out.tif") + ": 4 pages written");
        }
    }
    const TCall help = Run({"--help"});
    EXPECT_NE(help.Out.find("of one run count against the pixel budget together"), std::string::npos)
        << help.Out;
}

// A file refused by a bound is not called damaged: the refusal names the bound and its figure,
// and the exit code stays 1. Sound files each: a page whose MediaBox is past the pixel budget; a
// page that draws an 80000 x 80000 image (its data 800 MB of zeros in about 780 KB); a Windows
// metafile of 1000 x 1000 pixels that fills 40,000 triangles of half its picture; a page whose
// content is 120 MB of whitespace (one stream of 60 MB named twice), which the engine would lex
// without asking its abort check for longer than the page may take.
TEST_F(RastrumCli, ARefusalByABoundNamesTheBoundAndItsFigure) {
    const auto write = [&](const std::string& Name, const std::vector<uint8_t>& Bytes) {
        std::ofstream(File(Name), std::ios::binary)
            .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
        return File(Name);
    };
    const std::string mediaBox = write("mediabox.pdf", MakePdf({{20000, 20000, "large"}}));
    TPdfBuilder image;
    image.Object("<< /Type /Catalog /Pages 2 0 R >>");
    image.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    image.Object(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << "
        "/I 5 0 R >> >> >>");
    const std::string draw = "q 612 0 0 792 0 0 cm /I Do Q";
    image.Object("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
    const std::string bits = ZerosDeflated(uint64_t{10000} * 80000);
    image.Object("<< /Type /XObject /Subtype /Image /Width 80000 /Height 80000 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 1 /Filter /FlateDecode /Length " +
                 std::to_string(bits.size()) + " >>\nstream\n" + bits + "\nendstream");
    const std::string largeImage = write("image.pdf", image.Bytes());
    TWmfWriter triangles(1000, 1000);
    triangles.Brush(0, 0x0000FF).Select(0);
    for (int i = 0; i < 40000; ++i)
        triangles.Poly(0x0324, {{0, 0}, {1000, 0}, {0, 1000}});
    const std::string wmf = write("triangles.wmf", triangles.Finish());
    TPdfBuilder run;
    run.Object("<< /Type /Catalog /Pages 2 0 R >>");
    run.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    run.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 4 0 R] >>");
    const std::string zeros = ZerosDeflated(uint64_t{60} << 20);
    run.Object("<< /Filter /FlateDecode /Length " + std::to_string(zeros.size()) + " >>\nstream\n" + zeros +
               "\nendstream");
    const std::string longRun = write("run.pdf", run.Bytes());

    const std::string raise = " (raise it with --pixel-budget)";
    const std::string costly = " (the file may be sound, but it is too costly to draw)";
    struct TCase {
        std::string In;
        std::string Err; // the line of standard error that names the file, whole
    } cases[] = {
        {mediaBox, mediaBox +
                       ": Image exceeds the pixel budget: 20000 x 20000 is 400000000 pixels, the budget "
                       "268435456 pixels" +
                       raise},
        {largeImage,
         largeImage + ": The page draws an image larger than the pixel budget of 268435456 pixels" + raise},
        {wmf, wmf +
                  ": The drawing exceeds the work bound: a picture of 1000 x 1000 pixels may fill 125000000 "
                  "pixels in its drawing, and this one asks for more" +
                  costly},
        {longRun, longRun +
                      ": The drawing exceeds the time bound: a picture of 612 x 792 pixels may take 1 s to "
                      "draw, and this one takes longer" +
                      costly},
    };
    std::string table;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.In);
        const TCall r = Run({"convert", c.In, File("out.png")});
        EXPECT_EQ(r.Code, 1);
        // The metafile players start Qt, which may warn of the environment first.
        std::string line;
        for (std::istringstream err(r.Err); std::getline(err, line);)
            if (line.starts_with(c.In + ":"))
                break;
        EXPECT_EQ(line, c.Err) << r.Err;
        EXPECT_FALSE(std::filesystem::exists(File("out.png")));
        table += line + "\n";
    }
    std::printf("%s", table.c_str());
}

// A PDF page is drawn by the light page module: the converter maps poppler's core and the
// libraries it needs, never the viewer's module with its Qt binding and qpdf (whose binding at load
// cost a small conversion twice poppler's own pdftoppm), nor the camera-raw decoder, which the
// detection of the input's format once asked before it looked for the PDF signature. The dynamic
// loader names every file it maps (LD_DEBUG=files).
TEST_F(RastrumCli, APdfPageIsDrawnWithoutTheViewersLibraries) {
    const std::string log = File("ld");
    ASSERT_EQ(RunTool({"env", "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + log, RS_RASTRUM_PATH, "convert",
                       "--page", "2", std::string(RS_TEST_DATA) + "/pdf/gs_3pages.pdf", File("page.ppm")}),
              0);
    std::string mapped;
    for (const auto& e : std::filesystem::directory_iterator(fDir))
        if (e.path().filename().string().starts_with("ld."))
            mapped += ReadFile(e.path().string());
    // Our modules are opened through their file descriptors (the trust check reads what it
    // opens): the engine's libraries name them.
    ASSERT_NE(mapped.find("libpoppler.so"), std::string::npos) << mapped;
    for (const char* lib : {"libpoppler-qt6", "libQt6", "libqpdf", "libgnutls", "libraw"})
        EXPECT_EQ(mapped.find(lib), std::string::npos) << lib;
    EXPECT_NE(Run({"load", File("page.ppm")}).FirstLine().find(": 612 x 792, "), std::string::npos);
}

// A GIF and a TIFF converted into their own format are written back frame by frame as the
// bytes they were read from: every GIF frame's blocks and every TIFF page's strips are the
// input's, and Pillow reads the same frames. A frame whose codes a decode refuses is not
// passed on as bytes: the conversion fails naming it, as it did when frames were decoded, and
// the file it would have replaced stays as it was.
TEST_F(RastrumCli, FramesOfTheSameFormatAreWrittenBackAsTheirBytes) {
    std::string py, tiffcp;
    ASSERT_TRUE(FoundPython("PIL.Image", py));
    ASSERT_TRUE(FoundTool("tiffcp", tiffcp));
    ASSERT_EQ(
        RunTool({py, "-c",
                 "import sys\nfrom PIL import Image, ImageDraw\n"
                 "fr = []\n"
                 "for k in range(5):\n"
                 "    im = Image.new('RGB', (64, 48), (250, 240 - 30 * k, 20 * k))\n"
                 "    d = ImageDraw.Draw(im)\n"
                 "    d.rectangle([k * 9, k * 5, k * 9 + 15, k * 5 + 11], fill=(30, 30 * k, 200))\n"
                 "    d.line([0, 47 - k, 63, k], fill=(10 * k, 90, 20))\n"
                 "    fr.append(im)\n"
                 "p = [f.quantize(32 + k) for k, f in enumerate(fr)]\n"
                 "p[0].save(sys.argv[1], save_all=True, append_images=p[1:], duration=[40, 0, 90, 30, 60],"
                 " loop=0)\n"
                 "fr[0].save(sys.argv[2], save_all=True, append_images=fr[1:4])\n",
                 File("in.gif"), File("plain.tif")}),
        0);
    ASSERT_EQ(RunTool({tiffcp, "-c", "lzw:2", "-r", "5", File("plain.tif"), File("in.tif")}), 0);
    // Per frame: the RGBA pixels Pillow composes and, for a TIFF page, its compression and
    // strips as the file holds them, digested.
    const std::string frames = "import hashlib, sys\nfrom PIL import Image, ImageSequence\n"
                               "data = open(sys.argv[1], 'rb').read()\n"
                               "im = Image.open(sys.argv[1])\n"
                               "for k, f in enumerate(ImageSequence.Iterator(im)):\n"
                               "    px = hashlib.sha1(f.convert('RGBA').tobytes()).hexdigest()\n"
                               "    own = []\n"
                               "    if im.format == 'TIFF':\n"
                               "        t = f.tag_v2\n"
                               "        own = [t[259]] + [data[o:o + n] for o, n in zip(t[273], t[279])]\n"
                               "    print(k, px, hashlib.sha1(repr(own).encode()).hexdigest())\n";
    const auto described = [&](const std::string& Path) {
        std::string out;
        EXPECT_EQ(RunToolCapture({py, "-c", frames, Path}, out), 0) << out;
        return out;
    };
    for (const char* ext : {"gif", "tif"}) {
        SCOPED_TRACE(ext);
        const std::string in = File(std::string("in.") + ext), out = File(std::string("out.") + ext);
        const TCall r = Run({"convert", in, out});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(r.FirstLine(),
                  out + (std::string(ext) == "gif" ? ": 5 pages written" : ": 4 pages written"));
        EXPECT_EQ(described(out), described(in));
    }
    // The TIFF pages had no page numbers (Pillow writes none): each page written carries its
    // own number and the count, not "page 0 of 0".
    std::string tiffinfo, info;
    ASSERT_TRUE(FoundTool("tiffinfo", tiffinfo));
    ASSERT_EQ(RunToolCapture({tiffinfo, File("out.tif")}, info), 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(info.find("Page Number: " + std::to_string(k) + "-4\n"), std::string::npos) << k << info;
    // A file we wrote, written back again, comes out byte for byte (a frame without a graphic
    // control block got one the first time, for its delay).
    ASSERT_EQ(Run({"convert", File("out.gif"), File("again.gif")}).Code, 0);
    EXPECT_EQ(ReadFile(File("again.gif")), ReadFile(File("out.gif")));

    // Frame 3 with a code size the decoder refuses (its image data's first byte).
    ASSERT_EQ(RunTool({py, "-c",
                       "import sys\nd = bytearray(open(sys.argv[1], 'rb').read())\n"
                       "p = 13 + (3 << ((d[10] & 7) + 1) if d[10] & 0x80 else 0)\n"
                       "n = 0\n"
                       "while True:\n"
                       "    if d[p] == 0x21:\n"
                       "        p += 2\n"
                       "        while d[p]:\n"
                       "            p += d[p] + 1\n"
                       "        p += 1\n"
                       "        continue\n"
                       "    p += 10 + (3 << ((d[p + 9] & 7) + 1) if d[p + 9] & 0x80 else 0)\n"
                       "    if n == 2:\n"
                       "        d[p] = 12\n"
                       "        break\n"
                       "    p += 1\n"
                       "    while d[p]:\n"
                       "        p += d[p] + 1\n"
                       "    p += 1\n"
                       "    n += 1\n"
                       "open(sys.argv[2], 'wb').write(d)\n",
                       File("in.gif"), File("bad.gif")}),
              0);
    // The output it would have replaced is kept as it was, not the part written.
    const std::string kept = ReadFile(File("in.gif"));
    ASSERT_EQ(RunTool({"cp", File("in.gif"), File("bad-out.gif")}), 0);
    const TCall bad = Run({"convert", File("bad.gif"), File("bad-out.gif")});
    EXPECT_EQ(bad.Code, 1);
    EXPECT_NE(bad.Err.find("page 3 could not be read"), std::string::npos) << bad.Err;
    EXPECT_EQ(ReadFile(File("bad-out.gif")), kept);
}

// A frame or page written back as its bytes is one whose data decoded whole: a GIF frame or a
// TIFF strip whose codes break off (a code not yet defined, data that end before the last
// pixel) fails the conversion naming it, as gifsicle and tiffcp fail on the same files, and
// leaves the output that was there. Read into another format, the damaged file still shows
// what it holds.
TEST_F(RastrumCli, DamagedFramesAreNotWrittenBackAsTheirBytes) {
    RS_REQUIRE_TOOLS("gifsicle", "tiffcp");
    std::string py;
    ASSERT_TRUE(FoundPython("PIL.Image", py));
    // Three frames; frame 2's image data damaged as the case says: "xor" turns 40 bytes of
    // its codes, "cut" keeps only the first 12 bytes of its codes (complete sub-blocks, too
    // few pixels).
    const std::string make =
        "import sys\nfrom PIL import Image, ImageDraw\n"
        "ext, how = sys.argv[2], sys.argv[3]\n"
        "fr = []\n"
        "for k in range(3):\n"
        "    im = Image.new('RGB', (96, 64), (250, 240 - 60 * k, 30 * k))\n"
        "    d = ImageDraw.Draw(im)\n"
        "    for i in range(12):\n"
        "        d.line([0, i * 5 + k, 95, 63 - i * 3], fill=(20 * i, 90 + 10 * k, 200 - 15 * i))\n"
        "    fr.append(im)\n"
        "if ext == 'gif':\n"
        "    p = [f.quantize(64) for f in fr]\n"
        "    p[0].save(sys.argv[1], save_all=True, append_images=p[1:], duration=50, loop=0)\n"
        "else:\n"
        "    fr[0].save(sys.argv[1], save_all=True, append_images=fr[1:], compression=ext)\n"
        "d = bytearray(open(sys.argv[1], 'rb').read())\n"
        "if ext == 'gif':\n"
        "    p = 13 + (3 << ((d[10] & 7) + 1) if d[10] & 0x80 else 0)\n"
        "    n = 0\n"
        "    while True:\n"
        "        if d[p] == 0x21:\n"
        "            p += 2\n"
        "            while d[p]:\n"
        "                p += d[p] + 1\n"
        "            p += 1\n"
        "            continue\n"
        "        p += 11 + (3 << ((d[p + 9] & 7) + 1) if d[p + 9] & 0x80 else 0)\n"
        "        if n == 1:\n"
        "            break\n"
        "        while d[p]:\n"
        "            p += d[p] + 1\n"
        "        p += 1\n"
        "        n += 1\n"
        "    end = p\n"
        "    while d[end]:\n"
        "        end += d[end] + 1\n"
        "    if how == 'cut':\n"
        "        d = d[:p] + bytes([12]) + d[p + 1:p + 13] + bytes([0]) + d[end + 1:]\n"
        "    else:\n"
        "        for i in range(p + 30, p + 70):\n"
        "            d[i] ^= 0x5A\n"
        "else:\n"
        "    im = Image.open(sys.argv[1])\n"
        "    im.seek(1)\n"
        "    o, c = im.tag_v2[273][0], im.tag_v2[279][0]\n"
        "    for i in range(o + c // 3, o + c // 3 + 50):\n"
        "        d[i] ^= 0x5A\n"
        "open(sys.argv[1], 'wb').write(d)\n";
    struct TCase {
        const char* Name;
        const char* Kind; // gif, or the TIFF compression as Pillow names it
        const char* How;
        const char* Peer;
        bool Shows; // a read into another format shows the page (a GIF code beyond the table fails it)
    };
    const TCase cases[] = {
        {"codes.gif", "gif", "xor", "gifsicle", false},
        {"short.gif", "gif", "cut", "gifsicle", true},
        {"lzw.tif", "tiff_lzw", "xor", "tiffcp", true},
        {"deflate.tif", "tiff_adobe_deflate", "xor", "tiffcp", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string in = File(c.Name);
        ASSERT_EQ(RunTool({py, "-c", make, in, c.Kind, c.How}), 0);
        const bool gif = std::string(c.Kind) == "gif";
        const std::string out = File(std::string("out-") + c.Name);
        // The peer refuses the file too.
        EXPECT_EQ(RunTool(gif ? std::vector<std::string>{c.Peer, in, "-o", File("peer.gif")}
                              : std::vector<std::string>{c.Peer, in, File("peer.tif")},
                          "/dev/null", File("peer-err.txt")),
                  1)
            << ReadFile(File("peer-err.txt"));
        ASSERT_EQ(RunTool({"cp", File("peer-err.txt"), out}), 0); // an output already there
        const std::string before = ReadFile(out);
        const TCall r = Run({"convert", in, out});
        EXPECT_EQ(r.Code, 1) << r.Out;
        EXPECT_NE(r.Err.find(in + ": page 2 could not be read"), std::string::npos) << r.Err;
        EXPECT_EQ(ReadFile(out), before);
        // Into another format the page reads as before: what its data hold.
        const TCall png = Run({"convert", "--page", "2", in, File("page2.png")});
        EXPECT_EQ(png.Code, c.Shows ? 0 : 1) << png.Err;
    }
}

// The converter saves PDF and PostScript pages with its own writers (no GUI library at start,
// which the image-only test checks): the PDF page holds the picture's exact samples and
// passes qpdf; the PostScript file is one page that ghostscript draws.
TEST_F(RastrumCli, PdfAndPostScriptPagesOfAnImage) {
    RS_REQUIRE_TOOLS("convert", "qpdf", "pdfinfo", "pdfimages", "gs", "compare");
    const std::string png = File("in.png");
    ASSERT_EQ(RunTool({"convert", "-size", "100x40", "gradient:#ff0000-#0000ff", "-depth", "8", png}), 0);
    const TCall pdf = Run({"convert", png, File("out.pdf")});
    ASSERT_EQ(pdf.Code, 0) << pdf.Err;
    std::string out;
    EXPECT_EQ(RunToolCapture({"qpdf", "--check", File("out.pdf")}, out), 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    ASSERT_EQ(RunToolCapture({"pdfinfo", File("out.pdf")}, out), 0) << out;
    EXPECT_NE(out.find("Pages:           1\n"), std::string::npos) << out;
    ASSERT_EQ(RunTool({"pdfimages", "-png", File("out.pdf"), File("img")}), 0);
    // compare and the bounding-box device answer on standard error.
    EXPECT_EQ(RunTool({"compare", "-metric", "AE", File("img-000.png"), png, "null:"}, "/dev/null",
                      File("err.txt")),
              0);
    EXPECT_EQ(ReadFile(File("err.txt")), "0");
    const TCall ps = Run({"convert", png, File("out.ps")});
    ASSERT_EQ(ps.Code, 0) << ps.Err;
    EXPECT_EQ(ReadFile(File("out.ps")).rfind("%!PS-Adobe-3.0\r\n", 0), 0u);
    ASSERT_EQ(RunTool({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=bbox", File("out.ps")},
                      "/dev/null", File("err.txt")),
              0);
    out = ReadFile(File("err.txt"));
    EXPECT_NE(out.find("%%BoundingBox"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
}

// PDF pages are compressed: a photograph from a JPEG as DCT (the PDF within 1.2 times the
// JPEG's size; it was 34 times), a picture from a PNG losslessly; an alpha channel that is all
// opaque gives no soft mask, a transparent one keeps it.
TEST_F(RastrumCli, PdfPagesAreCompressedAndOpaqueAlphaHasNoMask) {
    RS_REQUIRE_TOOLS("convert", "pdfimages", "compare");
    const std::string jpg = File("photo.jpg");
    ASSERT_EQ(RunTool({"convert", "-seed", "4", "-size", "640x480", "plasma:fractal", "-blur", "0x2",
                       "-quality", "85", jpg}),
              0);
    struct TCase {
        std::vector<std::string> Make; // ImageMagick's arguments before the file name, empty: the JPEG
        const char* Name;
        const char* Encoding; // pdfimages' "enc" column of the picture
        bool SoftMask;
    };
    const TCase cases[] = {
        {{}, "photo.jpg", "jpeg", false},
        {{"-size", "300x200", "gradient:red-blue", "-alpha", "set", "PNG32:"}, "opaque.png", "image", false},
        {{"-size", "300x200", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-evaluate", "set",
          "50%", "+channel", "PNG32:"},
         "half.png",
         "image",
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string in = File(c.Name), pdf = in + ".pdf";
        if (!c.Make.empty()) {
            std::vector<std::string> make = {"convert"};
            make.insert(make.end(), c.Make.begin(), c.Make.end() - 1);
            make.push_back(c.Make.back() + in);
            ASSERT_EQ(RunTool(make), 0);
        }
        const TCall r = Run({"convert", in, pdf});
        ASSERT_EQ(r.Code, 0) << r.Err;
        std::string list;
        ASSERT_EQ(RunToolCapture({"pdfimages", "-list", pdf}, list), 0);
        std::istringstream rows(list);
        std::string line, encoding;
        int images = 0, masks = 0;
        std::getline(rows, line);
        std::getline(rows, line);
        while (std::getline(rows, line)) {
            std::istringstream f(line);
            std::string page, num, type, width, height, color, comp, bpc, enc;
            f >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
            if (type == "smask") {
                ++masks;
            } else {
                ++images;
                encoding = enc;
            }
        }
        EXPECT_EQ(images, 1) << list;
        EXPECT_EQ(masks, c.SoftMask ? 1 : 0) << list;
        EXPECT_EQ(encoding, c.Encoding) << list;
        const auto size = std::filesystem::file_size(pdf), input = std::filesystem::file_size(in);
        if (std::string(c.Encoding) == "jpeg") {
            EXPECT_LT(static_cast<double>(size), 1.2 * static_cast<double>(input)) << size << " vs " << input;
        } else {
            // Lossless: the picture's colour samples come back exactly (compare answers on
            // standard error).
            EXPECT_LT(size, 300u * 200u * 3u / 2u) << list;
            ASSERT_EQ(RunTool({"pdfimages", "-png", pdf, File("img")}), 0);
            ASSERT_EQ(RunTool({"convert", in, "-alpha", "off", "PNG24:" + File("rgb.png")}), 0);
            RunTool({"compare", "-metric", "AE", File("img-000.png"), File("rgb.png"), "null:"}, "/dev/null",
                    File("err.txt"));
            EXPECT_EQ(ReadFile(File("err.txt")), "0");
        }
    }
}

// Windows and enhanced metafiles convert (the players' module is mapped at the first
// metafile; the program's start stays without the GUI libraries, which the image-only test
// checks): the picture at its size, red where the metafile fills red and only there, the
// right way up.
TEST_F(RastrumCli, MetafilesConvertThroughThePlayersModule) {
    constexpr uint32_t kRed = 0x0000FF; // a COLORREF: red in the low byte
    struct TCase {
        const char* Name;
        Bytes File;
        const char* Size; // as `load` prints it
        bool TopOnly;     // red in the top left quarter only, else in the left half
    };
    const TCase cases[] = {
        // 72 units an inch at 72 pixels an inch: 40 x 30 pixels, the left half red.
        {"f.wmf", TWmfWriter(40, 30).Brush(0, kRed).Select(0).Rectangle(0, 0, 20, 30).Finish(), ": 40 x 30, ",
         false},
        // A frame of 254 x 127 pixels at 254 dots an inch (an inch by half an inch): 300 x 150
        // at the default 300 dots an inch.
        {"f.emf", TEmfWriter(254, 127).Brush(1, kRed).Select(1).Rectangle(0, 0, 127, 127).Finish(),
         ": 300 x 150, ", false},
        {"top.wmf", TWmfWriter(40, 30).Brush(0, kRed).Select(0).Rectangle(0, 0, 20, 15).Finish(),
         ": 40 x 30, ", true},
        {"top.emf", TEmfWriter(254, 127).Brush(1, kRed).Select(1).Rectangle(0, 0, 127, 63).Finish(),
         ": 300 x 150, ", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ofstream(File(c.Name), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.File.data()), static_cast<std::streamsize>(c.File.size()));
        const TCall r = Run({"convert", File(c.Name), File("out.png")});
        ASSERT_EQ(r.Code, 0) << r.Err;
        const TCall back = Run({"load", File("out.png")});
        EXPECT_EQ(back.Code, 0);
        EXPECT_NE(back.FirstLine().find(c.Size), std::string::npos) << back.FirstLine();
        // The pixels: through a binary PPM (P6, maximum 255).
        ASSERT_EQ(Run({"convert", File("out.png"), File("out.ppm")}).Code, 0);
        std::istringstream ppm(ReadFile(File("out.ppm")));
        std::string magic;
        int w = 0, h = 0, max = 0;
        ppm >> magic >> w >> h >> max;
        ppm.get();
        std::string px((std::istreambuf_iterator<char>(ppm)), std::istreambuf_iterator<char>());
        ASSERT_EQ(magic, "P6");
        ASSERT_EQ(px.size(), size_t(w) * h * 3);
        auto at = [&](int x, int y) {
            const size_t i = (size_t(y) * w + x) * 3;
            return std::vector<int>{uint8_t(px[i]), uint8_t(px[i + 1]), uint8_t(px[i + 2])};
        };
        const std::vector<int> red{255, 0, 0};
        EXPECT_EQ(at(w / 4, c.TopOnly ? h / 4 : h / 2), red);
        EXPECT_NE(at(w - 2, h / 2), red);
        if (c.TopOnly) {
            EXPECT_NE(at(w / 4, 3 * h / 4), red);
        }
    }
}

// A TIFF made from a JPEG whose EXIF data has only main-directory tags (no EXIF directory)
// and from one with an EXIF directory: libtiff and ImageMagick read it without a complaint,
// and exiftool finds the JPEG's EXIF values in it.
TEST_F(RastrumCli, TiffFromAJpegWithExifCarriesTheSameTags) {
    RS_REQUIRE_TOOLS("convert", "exiftool", "tiffinfo", "identify");
    struct TCase {
        const char* Name;
        std::vector<std::string> Tags;
    };
    const std::vector<TCase> cases = {
        {"main-only", {"-Make=TestMake", "-Model=TestModel", "-Artist=me"}},
        {"with-exif-dir",
         {"-Make=TestMake", "-DateTimeOriginal=2020:01:02 03:04:05", "-ExposureTime=1/125", "-FNumber=2.8",
          "-ISO=200", "-UserComment=hello"}},
    };
    // The tags compared: the EXIF group's values the JPEG has, but the ones that describe the
    // file's own layout (the TIFF writer decides resolution, orientation and sample layout).
    const std::string fields = "-s -s -G1 -EXIF:Make -EXIF:Model -EXIF:Artist -EXIF:DateTimeOriginal "
                               "-EXIF:ExposureTime -EXIF:FNumber -EXIF:ISO -EXIF:UserComment";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string jpg = File(std::string(c.Name) + ".jpg"), tif = File(std::string(c.Name) + ".tif");
        ASSERT_EQ(RunTool({"convert", "-size", "32x24", "gradient:red-blue", jpg}), 0);
        std::vector<std::string> tag = {"exiftool", "-q", "-overwrite_original"};
        tag.insert(tag.end(), c.Tags.begin(), c.Tags.end());
        tag.push_back(jpg);
        ASSERT_EQ(RunTool(tag), 0);
        const TCall r = Run({"convert", jpg, tif});
        ASSERT_EQ(r.Code, 0) << r.Err;
        // libtiff and ImageMagick: no error, no warning.
        ASSERT_EQ(RunTool({"tiffinfo", tif}, File("tiffinfo.out"), File("tiffinfo.err")), 0);
        EXPECT_EQ(ReadFile(File("tiffinfo.err")), "");
        ASSERT_EQ(RunTool({"identify", tif}, File("identify.out"), File("identify.err")), 0);
        EXPECT_EQ(ReadFile(File("identify.err")), "");
        std::string validate;
        RunToolCapture({"exiftool", "-validate", "-warning", "-a", "-s", tif}, validate);
        EXPECT_EQ(validate.find("zero"), std::string::npos) << validate;
        // The same values, each group name aside (IFD0 and ExifIFD in both).
        std::vector<std::string> read = {"exiftool"};
        std::istringstream f(fields);
        for (std::string a; f >> a;)
            read.push_back(a);
        std::string fromJpeg, fromTiff;
        read.push_back(jpg);
        ASSERT_EQ(RunToolCapture(read, fromJpeg), 0);
        read.back() = tif;
        ASSERT_EQ(RunToolCapture(read, fromTiff), 0);
        EXPECT_FALSE(fromJpeg.empty());
        EXPECT_EQ(fromTiff, fromJpeg);
    }
}

// A file cut short is read as far as its data go: load, as convert does, says so.
TEST_F(RastrumCli, LoadAndConvertWarnOfAFileCutShort) {
    RS_REQUIRE_TOOLS("convert");
    const std::string whole = File("whole.jpg"), cut = File("cut.jpg");
    ASSERT_EQ(RunTool({"convert", "-size", "320x240", "gradient:red-blue", "-quality", "90", whole}), 0);
    const std::string bytes = ReadFile(whole);
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 7 / 10);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"load", cut}, std::vector<std::string>{"convert", cut, File("cut.png")}}) {
        SCOPED_TRACE(args[0]);
        const TCall r = Run(args);
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_NE(r.Err.find(cut + ": warning: the file is truncated"), std::string::npos) << r.Err;
    }
    // The whole file: no warning.
    const TCall r = Run({"load", whole});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Err, "");
}

// An animated GIF's frames by number from 0: each one the picture ImageMagick reads as that frame.
TEST_F(RastrumCli, FrameTakesThePicturesOfAFileOfPictures) {
    RS_REQUIRE_TOOLS("convert", "compare");
    const std::string gif = File("anim.gif");
    ASSERT_EQ(RunTool({"convert", "-size", "20x10", "xc:red", "xc:lime", "xc:blue", gif}), 0);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::string out = File("frame" + std::to_string(frame) + ".png");
        const TCall r = Run({"frame", gif, std::to_string(frame), out});
        ASSERT_EQ(r.Code, 0) << r.Err;
        // compare's exit code: 0 when no pixel differs (-metric AE -fuzz 0).
        EXPECT_EQ(
            RunTool({"compare", "-metric", "AE", gif + "[" + std::to_string(frame) + "]", out, "null:"}), 0);
    }
    const TCall r = Run({"frame", gif, "3", File("frame3.png")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.FirstLine(), gif + ": no frame 3: the file has 3 frames (0 to 2)");
}

// The painter's desktop file passes the chosen files on and names the MIME type of every
// extension the library reads: as this machine's MIME database knows it, and as the image types
// KDE's MIME data adds (Debian libkf5coreaddons-data, brought in by any KDE program) know it,
// so that a desktop with or without that data offers the painter for every such file.
TEST_F(RastrumCli, TheDesktopFileListsTheTypeOfEveryReadableExtension) {
    RS_REQUIRE_TOOLS("desktop-file-validate");
    const std::string desktop = std::string(RS_SOURCE_DIR) + "/app/rastrum-painter.desktop";
    ASSERT_EQ(RunTool({"desktop-file-validate", desktop}), 0);
    const std::string text = ReadFile(desktop);
    EXPECT_NE(text.find("\nExec=rastrum-painter %F\n"), std::string::npos);
    const size_t at = text.find("\nMimeType=");
    ASSERT_NE(at, std::string::npos);
    const std::string listed = ";" + text.substr(at + 10, text.find('\n', at + 1) - at - 10);
    // The shared MIME database (shared-mime-info): "weight:type:*.ext" lines.
    const std::string globs = ReadFile("/usr/share/mime/globs2");
    ASSERT_FALSE(globs.empty()) << "/usr/share/mime/globs2 is missing (Debian package shared-mime-info)";
    std::map<std::string, std::vector<std::string>> typesOf;
    std::istringstream g(globs);
    for (std::string line; std::getline(g, line);) {
        const size_t a = line.find(':'), b = line.find(':', a + 1);
        if (line.empty() || line[0] == '#' || b == std::string::npos)
            continue;
        std::string pattern = line.substr(b + 1);
        pattern = pattern.substr(0, pattern.find(':'));
        if (pattern.compare(0, 2, "*.") == 0)
            typesOf[pattern.substr(2)].push_back(line.substr(a + 1, b - a - 1));
    }
    // KDE's image types (its kde5.xml), whether or not this machine has them.
    const std::pair<const char*, std::vector<const char*>> kKdeTypes[] = {
        {"image/x-kde-raw", {"bay", "bmq", "cs1", "cs2", "erf", "fff", "hrd", "mdc", "mos", "pnx", "rdc"}},
        {"image/x-hdr", {"hdr", "pic"}},
        {"image/x-pic", {"pic"}},
    };
    for (const auto& [type, extensions] : kKdeTypes)
        for (const char* ext : extensions)
            typesOf[ext].push_back(type);
    const TCall formats = Run({"formats"});
    ASSERT_EQ(formats.Code, 0);
    std::istringstream lines(formats.Out);
    int checked = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::string ext = line.substr(0, line.find('\t'));
        if (line.find("\tread\t") == std::string::npos || ext == "vda" || ext == "vst")
            continue; // the Targa "vda" and "vst" are also a drawing program's types
        for (const std::string& type : typesOf[ext]) {
            ++checked;
            EXPECT_NE(listed.find(";" + type + ";"), std::string::npos) << ext << ": " << type;
        }
    }
    EXPECT_GT(checked, 30);
}

} // namespace rastrum_cli_test
} // namespace rs::test
