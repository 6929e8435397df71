// The peer benchmark program (bench/rastrum_peerbench) run as a whole process: its exit
// statuses, and its output whenever it says it is done.
//
// An operation answers 3 ("not built yet") while the library has no reader or writer of a
// format it needs; these tests accept 0 or 3 where that depends on the codecs and then
// check what each answer promises: with 3 a reason and no output file, with 0 the image
// the operation makes. So they stay right when the codecs land.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "file_util.h"
#include "required_tool.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test {
namespace peerbench_test {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kNotBuilt = 3;

struct TRun {
    int Status = -1;
    std::string Err; // what the program wrote to stderr
};

// Runs the program with Args; its stderr goes through a file of Dir.
TRun Peer(const TempDir& Dir, std::vector<std::string> Args) {
    Args.insert(Args.begin(), RS_PEERBENCH_PATH);
    const std::string err = Dir.File("stderr.txt");
    TRun r;
    r.Status = RunTool(Args, "/dev/null", err);
    r.Err = ReadAll(err);
    return r;
}

// A binary portable anymap (P4, P5, P6) as read back from a file.
struct TPnm {
    std::string Magic;
    int32_t Width = 0, Height = 0, MaxVal = 0;
    std::vector<uint8_t> Raster;
};

// Parses a binary PNM with a maxval below 256 (comments allowed in the header); false when
// the file is not one or the raster is short.
bool ReadPnm(const std::string& File, TPnm& P) {
    const std::vector<uint8_t> b = ReadBytes(File);
    size_t i = 0;
    const auto token = [&]() {
        std::string t;
        for (;;) {
            while (i < b.size() && std::isspace(b[i]))
                ++i;
            if (i < b.size() && b[i] == '#') {
                while (i < b.size() && b[i] != '\n' && b[i] != '\r')
                    ++i;
                continue;
            }
            break;
        }
        while (i < b.size() && !std::isspace(b[i]))
            t += static_cast<char>(b[i++]);
        return t;
    };
    P.Magic = token();
    if (P.Magic != "P4" && P.Magic != "P5" && P.Magic != "P6")
        return false;
    P.Width = std::atoi(token().c_str());
    P.Height = std::atoi(token().c_str());
    P.MaxVal = P.Magic == "P4" ? 1 : std::atoi(token().c_str());
    if (P.Width <= 0 || P.Height <= 0 || P.MaxVal <= 0 || P.MaxVal > 255 || i >= b.size())
        return false;
    ++i; // the one separator before the raster
    const size_t row = P.Magic == "P4"   ? (static_cast<size_t>(P.Width) + 7) / 8
                       : P.Magic == "P5" ? static_cast<size_t>(P.Width)
                                         : static_cast<size_t>(P.Width) * 3;
    const size_t need = row * static_cast<size_t>(P.Height);
    if (b.size() - i < need)
        return false;
    P.Raster.assign(b.begin() + static_cast<std::ptrdiff_t>(i),
                    b.begin() + static_cast<std::ptrdiff_t>(i + need));
    return true;
}

std::string PnmText(const char* Magic, int32_t W, int32_t H, const std::vector<uint8_t>& Raster) {
    std::string s = std::string(Magic) + " " + std::to_string(W) + " " + std::to_string(H) +
                    (std::string(Magic) == "P4" ? "\n" : " 255\n");
    s.append(Raster.begin(), Raster.end());
    return s;
}

// A 5 x 3 colour image whose every sample differs: sample i of the raster is 10 + 7 i.
std::vector<uint8_t> ColourRaster() {
    std::vector<uint8_t> r(5 * 3 * 3);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(10 + 7 * i);
    return r;
}

// The fixtures every case may use, written into the test's folder.
struct TInputs {
    std::string Ppm, Pgm, Pbm, Jpeg, Png, Text;
    explicit TInputs(const TempDir& Dir)
        : Ppm(Dir.File("in.ppm")), Pgm(Dir.File("in.pgm")), Pbm(Dir.File("in.pbm")),
          Jpeg(std::string(RS_TEST_DATA) + "/detect/jpeg_1x1.jpg"),
          Png(std::string(RS_TEST_DATA) + "/detect/png_gray2.png"), Text(Dir.File("notes.txt")) {
        WriteAll(Ppm, PnmText("P6", 5, 3, ColourRaster()));
        std::vector<uint8_t> grey(6 * 9);
        for (size_t i = 0; i < grey.size(); ++i)
            grey[i] = static_cast<uint8_t>(i * 4);
        WriteAll(Pgm, PnmText("P5", 6, 9, grey));
        // 10 x 2 bits: row 0 has only pixel 0 black, row 1 only pixel 9.
        WriteAll(Pbm, PnmText("P4", 10, 2, {0x80, 0x00, 0x00, 0x40}));
        WriteAll(Text, "not an image at all, just some words\n");
    }
};

// Pixel (x, y) of a P6 raster, as three bytes.
std::vector<uint8_t> Rgb(const TPnm& P, int32_t x, int32_t y) {
    const size_t at = (static_cast<size_t>(y) * P.Width + x) * 3;
    return {P.Raster[at], P.Raster[at + 1], P.Raster[at + 2]};
}

bool PbmBlack(const TPnm& P, int32_t x, int32_t y) {
    const size_t row = (static_cast<size_t>(P.Width) + 7) / 8;
    return (P.Raster[y * row + x / 8] >> (7 - x % 8)) & 1;
}

// Checks the outcome of a request the program must either do or call not built yet.
// Check (when given) looks at the output file once the program says it is done.
void ExpectDoneOrNotBuilt(const TRun& R, const std::string& Output,
                          const std::function<void(const std::string&)>& Check) {
    ASSERT_TRUE(R.Status == kDone || R.Status == kNotBuilt) << "exit " << R.Status << ": " << R.Err;
    if (R.Status == kNotBuilt) {
        EXPECT_NE(R.Err.find("not built yet: "), std::string::npos) << R.Err;
        EXPECT_GT(R.Err.size(), std::string("rastrum_peerbench: not built yet: \n").size())
            << "no reason given";
        if (Output != "-") {
            EXPECT_FALSE(std::filesystem::exists(Output)) << "an output file was made";
        }
        return;
    }
    EXPECT_TRUE(R.Err.empty()) << R.Err;
    if (Output != "-" && Check)
        Check(Output);
}

TEST(PeerBench, BadCommandLinesExit2) {
    TempDir dir;
    const TInputs in(dir);
    const std::string out = dir.File("out.ppm");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"start", in.Ppm},
        {"start", in.Ppm, out, "extra"},
        {"no-such-operation", in.Ppm, out},
        {"--threads"},
        {"--threads", "x", "start", in.Ppm, out},
        {"--threads", "-1", "start", in.Ppm, out},
        {"--threads", "2x", "start", in.Ppm, out},
        {"start", in.Ppm, "-"},                            // start writes a file
        {"ppm-read", in.Ppm, out},                         // ppm-read writes nothing
        {"jpeg-decode-only", in.Jpeg, out},                // nor does a decode-only
        {"ppm-copy", in.Ppm, dir.File("out.no-such-ext")}, // no format has that extension
        {"jpeg-decode", in.Ppm, out},                      // INPUT is no JPEG
        {"png-decode-only", in.Jpeg, "-"},                 // INPUT is no PNG
        {"psd-decode-only", in.Png, "-"},                  // INPUT is no PSD
        {"ppm-read", in.Pgm, "-"},                         // a graymap is no pixmap
        {"pbm-rotate90", in.Ppm, dir.File("out.pbm")},     // a pixmap is no bitmap
        {"pgm-resize-lanczos3-down", in.Pbm, dir.File("out.pgm")},
        {"jpeg-decode", in.Jpeg, dir.File("out.pgm")}, // OUTPUT must be a PPM
        {"png-encode", in.Ppm, dir.File("out.jpg")},   // OUTPUT must be a PNG
        {"jpeg-encode", in.Ppm, out},                  // OUTPUT must be a JPEG
        {"grey", in.Ppm, out},                         // OUTPUT must be a PGM
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args)
            line += " " + a;
        SCOPED_TRACE(line);
        const TRun r = Peer(dir, args);
        EXPECT_EQ(r.Status, kUsage) << r.Err;
        EXPECT_FALSE(r.Err.empty());
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(PeerBench, UnreadableInputsExit1) {
    TempDir dir;
    const TInputs in(dir);
    for (const std::string& input : {dir.File("missing.ppm"), in.Text}) {
        SCOPED_TRACE(input);
        const TRun r = Peer(dir, {"ppm-copy", input, dir.File("out.ppm")});
        EXPECT_EQ(r.Status, kFailed) << r.Err;
        EXPECT_NE(r.Err.find(input), std::string::npos) << r.Err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.ppm")));
    }
}

// The start-up figure: a tiny pixmap in, the same pixmap out.
TEST(PeerBench, StartWritesThePixmapItRead) {
    TempDir dir;
    const TInputs in(dir);
    for (const char* threads : {"1", "4", "0"}) {
        SCOPED_TRACE(threads);
        const std::string out = dir.File(std::string("start") + threads + ".ppm");
        const TRun r = Peer(dir, {"--threads", threads, "start", in.Ppm, out});
        ExpectDoneOrNotBuilt(r, out, [&](const std::string& File) {
            TPnm got, want;
            ASSERT_TRUE(ReadPnm(in.Ppm, want));
            ASSERT_TRUE(ReadPnm(File, got));
            EXPECT_EQ(got.Magic, "P6");
            EXPECT_EQ(got.Width, want.Width);
            EXPECT_EQ(got.Height, want.Height);
            EXPECT_EQ(got.MaxVal, 255);
            EXPECT_EQ(got.Raster, want.Raster);
        });
    }
}

// Every operation on a small input of its kind: done with the expected image, or not
// built yet.
TEST(PeerBench, OperationsDoTheirWorkOrSayNotBuiltYet) {
    TempDir dir;
    const TInputs in(dir);
    TPnm src;
    ASSERT_TRUE(ReadPnm(in.Ppm, src));
    const auto pnm = [](const std::string& File) {
        TPnm p;
        EXPECT_TRUE(ReadPnm(File, p)) << File << " is no binary PNM";
        return p;
    };
    const auto size = [&](int32_t W, int32_t H) {
        return [&, W, H](const std::string& File) {
            const TPnm p = pnm(File);
            EXPECT_EQ(p.Width, W);
            EXPECT_EQ(p.Height, H);
        };
    };
    const auto startsWith = [](const std::string& Magic) {
        return [Magic](const std::string& File) {
            EXPECT_EQ(ReadAll(File).substr(0, Magic.size()), Magic) << File;
        };
    };
    struct TCase {
        std::string Op, Input, Output;
        std::function<void(const std::string&)> Check;
    };
    const std::vector<TCase> cases = {
        {"ppm-read", in.Ppm, "-", nullptr},
        {"ppm-copy", in.Ppm, dir.File("copy.ppm"),
         [&](const std::string& F) { EXPECT_EQ(pnm(F).Raster, src.Raster); }},
        {"jpeg-decode-only", in.Jpeg, "-", nullptr},
        {"jpeg-decode", in.Jpeg, dir.File("jpeg.ppm"), size(1, 1)},
        {"jpeg-encode", in.Ppm, dir.File("enc.jpg"), startsWith("\xFF\xD8\xFF")},
        {"png-decode-only", in.Png, "-", nullptr},
        {"psd-decode-only", std::string(RS_TEST_DATA) + "/psd/generated/im_2layers.psd", "-", nullptr},
        {"png-decode", in.Png, dir.File("png.ppm"), [&](const std::string& F) { pnm(F); }},
        {"png-encode", in.Ppm, dir.File("enc.png"), startsWith("\x89PNG\r\n\x1A\n")},
        {"resize-lanczos3-down", in.Ppm, dir.File("down.ppm"), size(2, 1)},
        {"resize-lanczos3-up", in.Ppm, dir.File("up.ppm"), size(10, 6)},
        {"resize-bilinear-down", in.Ppm, dir.File("bdown.ppm"), size(2, 1)},
        {"rotate30-bilinear", in.Ppm, dir.File("rot30.ppm"),
         [&](const std::string& F) {
             // The bounding box of the turned 5 x 3 rectangle: about 5.8 x 5.1.
             const TPnm p = pnm(F);
             EXPECT_GE(p.Width, 5);
             EXPECT_LE(p.Width, 7);
             EXPECT_GE(p.Height, 4);
             EXPECT_LE(p.Height, 6);
         }},
        {"flip-h", in.Ppm, dir.File("flip.ppm"),
         [&](const std::string& F) {
             const TPnm p = pnm(F);
             ASSERT_EQ(p.Width, 5);
             ASSERT_EQ(p.Height, 3);
             for (int32_t y = 0; y < 3; ++y)
                 for (int32_t x = 0; x < 5; ++x)
                     EXPECT_EQ(Rgb(p, x, y), Rgb(src, 4 - x, y)) << x << "," << y;
         }},
        {"rotate90", in.Ppm, dir.File("rot90.ppm"),
         [&](const std::string& F) {
             // Clockwise: source (x, y) lands on (H - 1 - y, x).
             const TPnm p = pnm(F);
             ASSERT_EQ(p.Width, 3);
             ASSERT_EQ(p.Height, 5);
             for (int32_t y = 0; y < 3; ++y)
                 for (int32_t x = 0; x < 5; ++x)
                     EXPECT_EQ(Rgb(p, 2 - y, x), Rgb(src, x, y)) << x << "," << y;
         }},
        {"blur-gauss3", in.Ppm, dir.File("blur.ppm"), size(5, 3)},
        {"grey", in.Ppm, dir.File("grey.pgm"),
         [&](const std::string& F) {
             // What a user runs: the settings' weights 21/71/8 per cent, truncated, of every
             // pixel, the bytes `rastrum convert x.ppm x.pgm` writes.
             const TPnm p = pnm(F);
             ASSERT_EQ(p.Magic, "P5");
             ASSERT_EQ(p.Width, 5);
             ASSERT_EQ(p.Height, 3);
             for (int32_t y = 0; y < 3; ++y)
                 for (int32_t x = 0; x < 5; ++x) {
                     const std::vector<uint8_t> c = Rgb(src, x, y);
                     EXPECT_EQ(p.Raster[static_cast<size_t>(y) * 5 + x],
                               (21 * c[0] + 71 * c[1] + 8 * c[2]) / 100)
                         << x << "," << y;
                 }
             const std::string converted = dir.File("converted.pgm");
             ASSERT_EQ(RunTool({RS_RASTRUM_PATH, "convert", in.Ppm, converted}, "/dev/null",
                               dir.File("convert.err")),
                       0);
             EXPECT_EQ(ReadAll(converted), ReadAll(F));
         }},
        {"quantise256", in.Ppm, dir.File("q.png"), startsWith("\x89PNG\r\n\x1A\n")},
        {"pbm-rotate90", in.Pbm, dir.File("rot.pbm"),
         [&](const std::string& F) {
             const TPnm p = pnm(F);
             ASSERT_EQ(p.Magic, "P4");
             ASSERT_EQ(p.Width, 2);
             ASSERT_EQ(p.Height, 10);
             // Black (0, 0) goes to (1, 0); black (9, 1) to (0, 9); nothing else is black.
             for (int32_t y = 0; y < 10; ++y)
                 for (int32_t x = 0; x < 2; ++x)
                     EXPECT_EQ(PbmBlack(p, x, y), (x == 1 && y == 0) || (x == 0 && y == 9)) << x << "," << y;
         }},
        {"pgm-resize-lanczos3-down", in.Pgm, dir.File("pgm.pgm"),
         [&](const std::string& F) {
             const TPnm p = pnm(F);
             EXPECT_EQ(p.Magic, "P5");
             EXPECT_EQ(p.Width, 2);
             EXPECT_EQ(p.Height, 3);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Op);
        const TRun r = Peer(dir, {"--threads", "2", c.Op, c.Input, c.Output});
        ExpectDoneOrNotBuilt(r, c.Output, c.Check);
    }
}

// quantise256 writes an 8-bit palette PNG that Pillow reads: an image of fewer colours than
// the palette keeps them exactly (there is no error to diffuse); one of 2048 colours comes
// out in at most 256, near its own colours, the diffusion keeping the mean of every channel.
// The JPEG rows go from the reader straight to the writer where they can, the whole image
// is loaded where they cannot (a graymap in, CMYK data in): the same files either way, and a
// pixmap cut short fails with the output left as it was.
TEST(PeerBench, JpegRowsStreamOrGoTheWholeWay) {
    TempDir dir;
    const TInputs in(dir);
    const std::string data = std::string(RS_TEST_DATA) + "/jpeg/generated/";
    struct TCase {
        std::string Op, Input, Output;
        int Status;
    };
    WriteAll(dir.File("cut.ppm"), PnmText("P6", 5, 3, ColourRaster()).substr(0, 30));
    const std::vector<TCase> cases = {
        {"jpeg-encode", in.Ppm, dir.File("p6.jpg"), kDone},
        {"jpeg-encode", in.Pgm, dir.File("p5.jpg"), kDone},
        {"jpeg-decode", data + "cjpeg_420.jpg", dir.File("ycc.ppm"), kDone},
        {"jpeg-decode", data + "im_cmyk_adobe.jpg", dir.File("cmyk.ppm"), kDone},
        {"jpeg-encode", dir.File("cut.ppm"), dir.File("cut.jpg"), kFailed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Op + " " + c.Input);
        WriteAll(c.Output, "old");
        const TRun r = Peer(dir, {c.Op, c.Input, c.Output});
        ASSERT_EQ(r.Status, c.Status) << r.Err;
        if (c.Status != kDone) {
            EXPECT_EQ(ReadAll(c.Output), "old");
            continue;
        }
        // A pixmap of the input's size (the codecs' tests hold the bytes against a load and a
        // save); an encoded file decodes to the input's size.
        TPnm got;
        if (c.Op == "jpeg-decode") {
            ASSERT_TRUE(ReadPnm(c.Output, got));
            EXPECT_EQ(got.Magic, "P6");
            EXPECT_GT(got.Raster.size(), 0u);
        } else {
            EXPECT_EQ(ReadAll(c.Output).substr(0, 3), "\xFF\xD8\xFF");
            const TRun back = Peer(dir, {"jpeg-decode", c.Output, dir.File("back.ppm")});
            ASSERT_EQ(back.Status, kDone) << back.Err;
            ASSERT_TRUE(ReadPnm(dir.File("back.ppm"), got));
            TPnm src;
            ASSERT_TRUE(ReadPnm(c.Input, src));
            EXPECT_EQ(got.Width, src.Width);
            EXPECT_EQ(got.Height, src.Height);
        }
    }
}

TEST(PeerBench, Quantise256WritesADiffusedPalettePng) {
    std::string py;
    ASSERT_TRUE(FoundPython("PIL.Image", py));
    TempDir dir;
    const TInputs in(dir);
    std::vector<uint8_t> many(64 * 32 * 3);
    for (size_t y = 0; y < 32; ++y)
        for (size_t x = 0; x < 64; ++x) {
            uint8_t* p = &many[(y * 64 + x) * 3];
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = static_cast<uint8_t>(255 - x * 2 - y * 3);
        }
    const std::string manyPpm = dir.File("many.ppm");
    WriteAll(manyPpm, PnmText("P6", 64, 32, many));
    const std::string script = dir.File("compare.py");
    WriteAll(script, "import sys\n"
                     "from PIL import Image\n"
                     "a = list(Image.open(sys.argv[1]).convert('RGB').getdata())\n"
                     "b = list(Image.open(sys.argv[2]).convert('RGB').getdata())\n"
                     "n = len(a)\n"
                     "worst = max(abs(x[c] - y[c]) for x, y in zip(a, b) for c in range(3))\n"
                     "mean = max(abs(sum(x[c] for x in a) - sum(y[c] for y in b)) / n for c in range(3))\n"
                     "print(len(set(b)), worst, mean)\n");
    const struct {
        std::string Input;
        int Colours, Worst;
    } cases[] = {{in.Ppm, 15, 0}, {manyPpm, 256, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        const std::string out = dir.File("q.png");
        const TRun r = Peer(dir, {"quantise256", c.Input, out});
        ASSERT_EQ(r.Status, kDone) << r.Err;
        const std::string png = ReadAll(out);
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(png[24], 8) << "bit depth";
        EXPECT_EQ(png[25], 3) << "colour type: palette";
        std::string text;
        ASSERT_EQ(RunToolCapture({py, script, c.Input, out}, text), 0);
        int colours = -1, worst = -1;
        double mean = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "%d %d %lf", &colours, &worst, &mean), 3) << text;
        EXPECT_LE(colours, c.Colours);
        EXPECT_LE(worst, c.Worst);
        EXPECT_LT(mean, 1.0);
    }
}

// The processing operations on small inputs: the sizes and formats they promise, and the
// exact bytes where the rule is plain arithmetic.
TEST(PeerBench, ProcessingOperations) {
    TempDir dir;
    const TInputs in(dir);
    TPnm src, grey;
    ASSERT_TRUE(ReadPnm(in.Ppm, src));
    ASSERT_TRUE(ReadPnm(in.Pgm, grey));
    const auto run = [&](const std::string& Op, const std::string& Input, const std::string& Output) {
        const TRun r = Peer(dir, {"--threads", "2", Op, Input, Output});
        EXPECT_EQ(r.Status, kDone) << Op << ": " << r.Err;
        TPnm p;
        EXPECT_TRUE(ReadPnm(Output, p)) << Op << ": " << Output << " is no binary PNM";
        return p;
    };
    // Same size and kind as the input.
    for (const char* op : {"median3", "median5", "unsharp-s2", "hist-equalise", "gamma2.2", "levels"}) {
        const TPnm p = run(op, in.Ppm, dir.File(std::string(op) + ".ppm"));
        EXPECT_EQ(p.Magic, "P6") << op;
        EXPECT_EQ(p.Width, 5) << op;
        EXPECT_EQ(p.Height, 3) << op;
    }
    // negate: 255 - v; conv3x3: 5 v - the four neighbours, edges repeated, limited to 0..255.
    {
        const TPnm p = run("negate", in.Ppm, dir.File("neg.ppm"));
        ASSERT_EQ(p.Raster.size(), src.Raster.size());
        for (size_t i = 0; i < p.Raster.size(); ++i)
            EXPECT_EQ(p.Raster[i], 255 - src.Raster[i]) << i;
    }
    {
        const TPnm p = run("conv3x3", in.Ppm, dir.File("conv.ppm"));
        ASSERT_EQ(p.Raster.size(), src.Raster.size());
        const auto at = [&](int32_t x, int32_t y, int32_t c) {
            x = std::min(std::max(x, 0), 4);
            y = std::min(std::max(y, 0), 2);
            return static_cast<int32_t>(src.Raster[(static_cast<size_t>(y) * 5 + x) * 3 + c]);
        };
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t v = 5 * at(x, y, c) - at(x - 1, y, c) - at(x + 1, y, c) - at(x, y - 1, c) -
                                      at(x, y + 1, c);
                    EXPECT_EQ(p.Raster[(static_cast<size_t>(y) * 5 + x) * 3 + c],
                              std::min(std::max(v, 0), 255))
                        << x << "," << y << "," << c;
                }
    }
    // sobel: a graymap in, a graymap out with a black border; the ramp of the fixture
    // (4 a column, 24 a row: gx = 4 x 2 x 4, gy = 4 x 2 x 24) gives sqrt(32^2 + 192^2) / 4
    // = 48.7, 48 inside.
    {
        const TPnm p = run("sobel", in.Pgm, dir.File("sobel.pgm"));
        EXPECT_EQ(p.Magic, "P5");
        ASSERT_EQ(p.Width, 6);
        ASSERT_EQ(p.Height, 9);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const bool border = x == 0 || y == 0 || x == 5 || y == 8;
                EXPECT_EQ(p.Raster[static_cast<size_t>(y) * 6 + x], border ? 0 : 48) << x << "," << y;
            }
        EXPECT_EQ(Peer(dir, {"sobel", in.Ppm, dir.File("s.pgm")}).Status, kUsage); // a pixmap is no graymap
    }
    // Binarisation: bitmaps of the input's size.
    for (const char* op : {"bw-threshold", "bw-floyd"}) {
        const TPnm p = run(op, in.Ppm, dir.File(std::string(op) + ".pbm"));
        EXPECT_EQ(p.Magic, "P4") << op;
        EXPECT_EQ(p.Width, 5) << op;
        EXPECT_EQ(p.Height, 3) << op;
    }
    EXPECT_EQ(Peer(dir, {"bw-threshold", in.Ppm, dir.File("bw.ppm")}).Status, kUsage);
    // autocrop: a 7 x 6 white picture with the colour fixture at (1, 2) gives the fixture.
    {
        std::vector<uint8_t> framed(7 * 6 * 3, 255);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    framed[((static_cast<size_t>(y) + 2) * 7 + x + 1) * 3 + c] =
                        src.Raster[(static_cast<size_t>(y) * 5 + x) * 3 + c];
        const std::string input = dir.File("framed.ppm");
        WriteAll(input, PnmText("P6", 7, 6, framed));
        const TPnm p = run("autocrop", input, dir.File("crop.ppm"));
        EXPECT_EQ(p.Width, 5);
        EXPECT_EQ(p.Height, 3);
        EXPECT_EQ(p.Raster, src.Raster);
    }
    // perspective: a picture of some size, whatever the corners give.
    {
        std::vector<uint8_t> big(64 * 48 * 3);
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<uint8_t>(i * 13);
        const std::string input = dir.File("big.ppm");
        WriteAll(input, PnmText("P6", 64, 48, big));
        const TPnm p = run("perspective", input, dir.File("persp.ppm"));
        EXPECT_GE(p.Width, 40);
        EXPECT_LE(p.Width, 80);
        EXPECT_GE(p.Height, 30);
        EXPECT_LE(p.Height, 60);
    }
    // psnr: OUTPUT is the second image, read and never written; the figures go to stdout.
    {
        std::vector<uint8_t> off = src.Raster;
        off[0] = static_cast<uint8_t>(off[0] + 15); // one red sample 15 higher: MSE 15^2 / 15
        const std::string second = dir.File("off.ppm");
        WriteAll(second, PnmText("P6", 5, 3, off));
        const std::string before = ReadAll(second);
        const std::string out = dir.File("psnr.txt");
        const int status = RunTool({RS_PEERBENCH_PATH, "psnr", in.Ppm, second}, out, dir.File("err.txt"));
        EXPECT_EQ(status, kDone) << ReadAll(dir.File("err.txt"));
        // Red: MSE 15, 10 log10(255^2 / 15) = 36.3699 dB; green and blue are identical,
        // which the library reports as PSNR 0 and MSE 0.
        EXPECT_EQ(ReadAll(out), "PSNR 0.0000 .. 36.3699 dB (MSE 0.0000 .. 15.0000)\n");
        EXPECT_EQ(ReadAll(second), before);
        struct TBad {
            std::vector<std::string> Args;
            int Status;
        };
        const std::vector<TBad> bad = {
            {{"psnr", in.Ppm, "-"}, kUsage},                      // no second image
            {{"psnr", in.Ppm, in.Text}, kFailed},                 // not an image
            {{"psnr", in.Ppm, dir.File("missing.ppm")}, kFailed}, // no such file
            {{"psnr", in.Ppm, in.Pgm}, kUsage},                   // 5 x 3 against 6 x 9
        };
        for (const TBad& b : bad)
            EXPECT_EQ(Peer(dir, b.Args).Status, b.Status) << b.Args[2];
    }
}

} // namespace peerbench_test
} // namespace rs::test
