// JPEG reading and writing: the fixture corpus against its reference decodings, a decode
// matrix made with cjpeg against djpeg (also scaled and with every DCT method), CMYK and
// YCCK against ImageMagick, bad files, the reader's marker, resolution, ICC and thumbnail
// rules, and the writer checked with djpeg, identify and exiftool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rastrumio.h"
#include "required_tool.h"
#include "rsexif.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rsjpegfilt.h"
#include "rsmarkers.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxicc.h"
#include "stored_raster_test_util.h"

namespace rs {
namespace jpeg_test {

using namespace rs::test;
using namespace rs::test::stored;
using enum TRSPixelFormat;

class JpegTest : public CodecTest {};

// A binary PGM or PPM (what djpeg writes): samples in file order.
struct Pnm {
    int32_t Width = 0, Height = 0, Channels = 0;
    std::vector<uint8_t> Samples;
};

Pnm ParsePnm(const std::string& Data) {
    Pnm p;
    size_t at = 0;
    auto token = [&]() {
        while (at < Data.size() && (std::isspace(static_cast<unsigned char>(Data[at])) || Data[at] == '#')) {
            if (Data[at] == '#')
                while (at < Data.size() && Data[at] != '\n')
                    ++at;
            else
                ++at;
        }
        const size_t from = at;
        while (at < Data.size() && !std::isspace(static_cast<unsigned char>(Data[at])))
            ++at;
        return Data.substr(from, at - from);
    };
    const std::string magic = token();
    if (magic != "P5" && magic != "P6")
        return p;
    p.Channels = magic == "P5" ? 1 : 3;
    p.Width = std::atoi(token().c_str());
    p.Height = std::atoi(token().c_str());
    token(); // maxval
    ++at;
    p.Samples.assign(Data.begin() + static_cast<std::ptrdiff_t>(std::min(at, Data.size())), Data.end());
    return p;
}

// djpeg's decoding of a file with extra options; Ok false when djpeg is missing or fails.
struct DjpegResult {
    bool Ok = false;
    Pnm Image;
    std::string Stderr;
};

DjpegResult Djpeg(const std::string& Path, std::vector<std::string> Options) {
    DjpegResult r;
    const std::string djpeg = FindTool("djpeg");
    if (djpeg.empty())
        return r;
    TempDir dir;
    std::vector<std::string> args{djpeg};
    args.insert(args.end(), Options.begin(), Options.end());
    args.push_back("-pnm");
    args.push_back("-outfile");
    args.push_back(dir.File("out.pnm"));
    args.push_back(Path);
    r.Ok = RunTool(args, "/dev/null", dir.File("err.txt")) == 0;
    r.Image = ParsePnm(ReadFileBytes(dir.File("out.pnm")));
    r.Stderr = ReadFileBytes(dir.File("err.txt"));
    r.Ok = r.Ok && r.Image.Width > 0;
    return r;
}

// Our pixels as the samples djpeg writes: grey bytes for rs8g, R, G, B for rs24RGB.
std::vector<uint8_t> AsPnmSamples(TRSBitmap& B) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x) {
            if (B.PixelFormat() == rs8g)
                out.push_back(r[x]);
            else
                out.insert(out.end(), {r[3 * x + 2], r[3 * x + 1], r[3 * x]});
        }
    }
    return out;
}

// Reads a file with the codec routine and the parameters given.
struct ReadOutcome {
    int32_t Rows = 0;
    bool Aborting = false;
};

ReadOutcome ReadFile(const std::string& Path, TRSBitmap& B, TIOParams& P, bool Preview = false,
                     int32_t MaxRows = -1) {
    TMemoryStream s;
    LoadText(s, ReadFileBytes(Path));
    Progress pr;
    ReadOutcome r;
    r.Rows = ReadJPEGStream(s, nullptr, B, P, pr.Rec, Preview, false, true, false, true, true, MaxRows,
                            P.NativePixelFormat());
    r.Aborting = pr.Aborting;
    return r;
}

ReadOutcome ReadBytes(const std::string& Data, TRSBitmap& B, TIOParams& P, bool Preview = false,
                      int32_t MaxRows = -1) {
    TMemoryStream s;
    LoadText(s, Data);
    Progress pr;
    ReadOutcome r;
    r.Rows = ReadJPEGStream(s, nullptr, B, P, pr.Rec, Preview, false, true, false, true, true, MaxRows,
                            P.NativePixelFormat());
    r.Aborting = pr.Aborting;
    return r;
}

std::string WriteBytes(TRSBitmap& B, TIOParams& P) {
    TMemoryStream s;
    Progress pr;
    WriteJPEGStream(s, B, P, pr.Rec);
    EXPECT_FALSE(pr.Aborting);
    return StreamText(s);
}

// A 24-bit test image with gradients and edges (odd size: partial blocks and MCUs).
void MakePicture(TRSBitmap& B, int32_t W = 61, int32_t H = 43) {
    B.Allocate(W, H, rs24RGB);
    for (int32_t y = 0; y < H; ++y) {
        auto* r = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            r[3 * x] = static_cast<uint8_t>(x * 255 / W);
            r[3 * x + 1] = static_cast<uint8_t>(y * 255 / H);
            r[3 * x + 2] = static_cast<uint8_t>(((x / 8 + y / 8) & 1) ? 220 : 30);
        }
    }
}

// The marker segments before the first SOS: code and payload.
struct Segment {
    uint8_t Code;
    std::string Data;
};

std::vector<Segment> Segments(const std::string& J) {
    std::vector<Segment> out;
    size_t at = 2;
    while (at + 4 <= J.size() && static_cast<uint8_t>(J[at]) == 0xFF) {
        const auto code = static_cast<uint8_t>(J[at + 1]);
        const size_t len = (static_cast<uint8_t>(J[at + 2]) << 8) | static_cast<uint8_t>(J[at + 3]);
        out.push_back({code, J.substr(at + 4, len - 2)});
        if (code == 0xDA)
            break;
        at += 2 + len;
    }
    return out;
}

// A segment as bytes: FF, the code, the length and the payload.
std::string SegmentBytes(uint8_t Code, const std::string& Payload) {
    std::string s{'\xFF', static_cast<char>(Code)};
    const size_t len = Payload.size() + 2;
    s += static_cast<char>(len >> 8);
    s += static_cast<char>(len & 0xFF);
    return s + Payload;
}

// Inserts segments right after SOI.
std::string InsertAfterSOI(const std::string& J, const std::string& Segments) {
    return J.substr(0, 2) + Segments + J.substr(2);
}

std::string ICCChunk(uint8_t N, uint8_t Count, const std::string& Bytes) {
    return SegmentBytes(0xE2, std::string("ICC_PROFILE", 11) + '\0' + static_cast<char>(N) +
                                  static_cast<char>(Count) + Bytes);
}

// ---------------------------------------------------------------------------
// The corpus

// Every readable file of the corpus decodes to its reference. CMYK files differ by design
// (see below); lossless (SOF3) and 12-bit files are beyond the 8-bit library and must fail
// cleanly.
TEST_F(JpegTest, CorpusFilesDecodeAsTheReference) {
    int compared = 0;
    for (const TConformanceRow& row : ReadManifest("jpeg")) {
        if (row.Path.starts_with("bad/") || row.Expect == "invalid")
            continue;
        SCOPED_TRACE(row.Path);
        const std::string path = DataPath("jpeg/" + row.Path);
        TRSBitmap b;
        auto io = TRastrumIO::CreateFromBitmap(&b);
        const bool ok = io->LoadFromFile(path, 0);
        if (row.Sha256.empty()) {
            // Lossless and 12-bit coding: no reference and no decoding here.
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok || row.Expect == "questionable");
        if (!ok)
            continue;
        EXPECT_EQ(b.Width(), row.Width);
        EXPECT_EQ(b.Height(), row.Height);
        if (io->Params().JPEG_ColorSpace() == TIOJPEGColorspace::ioJPEG_CMYK ||
            io->Params().JPEG_ColorSpace() == TIOJPEGColorspace::ioJPEG_YCbCrK)
            continue; // converted through the CMYK profile, not by the reference's formula
        EXPECT_EQ(Sha256Hex(ToRGBA8(b)), row.Sha256);
        ++compared;
    }
    EXPECT_GT(compared, 50);
}

// Bad files never crash: they fail with the abort flag, or decode partially with it set or
// with warnings counted, from a file and from a stream; those with a reference decoding
// equal it.
TEST_F(JpegTest, BadFilesFailCleanly) {
    for (const TConformanceRow& row : ReadManifest("jpeg")) {
        if (!row.Path.starts_with("bad/"))
            continue;
        SCOPED_TRACE(row.Path);
        const std::string path = DataPath("jpeg/" + row.Path);
        TRSBitmap b;
        auto io = TRastrumIO::CreateFromBitmap(&b);
        const bool ok = io->LoadFromFile(path, 0);
        if (row.Expect == "invalid" && row.Sha256.empty()) {
            EXPECT_FALSE(ok);
        }
        if (ok) {
            EXPECT_GT(b.Width(), 0);
            // Damaged data decode as the reference tools decode them with the same library
            // (CMYK aside, converted through the profile).
            const TIOJPEGColorspace cs = io->Params().JPEG_ColorSpace();
            if (!row.Sha256.empty() && cs != TIOJPEGColorspace::ioJPEG_CMYK &&
                cs != TIOJPEGColorspace::ioJPEG_YCbCrK) {
                EXPECT_EQ(Sha256Hex(ToRGBA8(b)), row.Sha256);
            }
        }
        TIOParams p;
        TRSBitmap b2;
        ReadFile(path, b2, p);
        ReadFile(path, b2, p, true);
    }
}

// ---------------------------------------------------------------------------
// Decode matrix against djpeg

struct MatrixCase {
    const char* Name;
    std::vector<std::string> Cjpeg;
};

TEST_F(JpegTest, DecodeMatrixEqualsDjpegAtEveryScale) {
    const std::string cjpeg = FindTool("cjpeg");
    RS_REQUIRE_TOOLS("cjpeg", "djpeg");
    const std::vector<MatrixCase> cases = {
        {"baseline", {}},
        {"progressive", {"-progressive"}},
        {"optimised", {"-optimize"}},
        {"restart every row", {"-restart", "1"}},
        {"restart every 3 blocks", {"-restart", "3B"}},
        {"grey", {"-grayscale"}},
        {"rgb", {"-rgb"}},
        {"420", {"-sample", "2x2"}},
        {"422", {"-sample", "2x1"}},
        {"440", {"-sample", "1x2"}},
        {"444", {"-sample", "1x1"}},
        {"progressive 444 q95", {"-progressive", "-sample", "1x1", "-quality", "95"}},
        {"arithmetic", {"-arithmetic"}},
    };
    const std::vector<std::pair<TIOJPEGScale, const char*>> scales = {{TIOJPEGScale::ioJPEG_FULLSIZE, "1/1"},
                                                                      {TIOJPEGScale::ioJPEG_HALF, "1/2"},
                                                                      {TIOJPEGScale::ioJPEG_QUARTER, "1/4"},
                                                                      {TIOJPEGScale::ioJPEG_EIGHTH, "1/8"}};
    const std::vector<std::pair<TIOJPEGDctMethod, const char*>> dcts = {
        {TIOJPEGDctMethod::ioJPEG_ISLOW, "int"},
        {TIOJPEGDctMethod::ioJPEG_IFAST, "fast"},
        {TIOJPEGDctMethod::ioJPEG_FLOAT, "float"}};
    TempDir dir;
    int compared = 0;
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir.File("m.jpg");
        std::vector<std::string> args{cjpeg};
        args.insert(args.end(), c.Cjpeg.begin(), c.Cjpeg.end());
        args.insert(args.end(), {"-outfile", file, DataPath("pnm/testorig.ppm")});
        ASSERT_EQ(RunTool(args), 0);
        for (const auto& [scale, scaleText] : scales) {
            for (const auto& [dct, dctText] : dcts) {
                SCOPED_TRACE(std::string(scaleText) + " " + dctText);
                const DjpegResult ref = Djpeg(file, {"-scale", scaleText, "-dct", dctText});
                ASSERT_TRUE(ref.Ok) << ref.Stderr;
                for (const bool native : {false, true}) {
                    TRSBitmap b;
                    TIOParams p;
                    p.SetJPEG_Scale(scale);
                    p.SetJPEG_DCTMethod(dct);
                    p.SetNativePixelFormat(native);
                    const ReadOutcome r = ReadFile(file, b, p);
                    ASSERT_FALSE(r.Aborting);
                    ASSERT_EQ(b.Width(), ref.Image.Width);
                    ASSERT_EQ(b.Height(), ref.Image.Height);
                    EXPECT_EQ(r.Rows, b.Height());
                    EXPECT_EQ(p.Width(), b.Width());
                    EXPECT_EQ(p.OriginalWidth(), 227);
                    EXPECT_EQ(p.OriginalHeight(), 149);
                    std::vector<uint8_t> ours = AsPnmSamples(b);
                    if (ref.Image.Channels == 1 && b.PixelFormat() == rs24RGB) {
                        // Grey read into 24 bits: every sample three times.
                        std::vector<uint8_t> grey;
                        for (size_t i = 0; i < ours.size(); i += 3) {
                            EXPECT_TRUE(ours[i] == ours[i + 1] && ours[i] == ours[i + 2]);
                            grey.push_back(ours[i]);
                        }
                        ours = grey;
                    }
                    EXPECT_EQ(b.PixelFormat(), native && ref.Image.Channels == 1 ? rs8g : rs24RGB);
                    EXPECT_TRUE(ours == ref.Image.Samples);
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 13 * 4 * 3 * 2);
}

// CMYK files: the native read keeps the stored samples (255 = no ink), which are the
// inverse of the ink amounts ImageMagick reports; YCCK comes out as the same CMYK.
TEST_F(JpegTest, CmykAndYcckKeepTheirSamples) {
    const std::string convert = FindTool("convert");
    RS_REQUIRE_TOOLS("convert");
    TempDir dir;
    // ImageMagick stores CMYK as YCCK (Adobe transform 2).
    const std::string ycck = dir.File("ycck.jpg");
    ASSERT_EQ(RunTool({convert, DataPath("pnm/testorig.ppm"), "-colorspace", "CMYK", "-quality", "90", ycck}),
              0);
    struct Case {
        std::string Path;
        TIOJPEGColorspace Space;
    };
    for (const Case& c :
         {Case{ycck, TIOJPEGColorspace::ioJPEG_YCbCrK},
          Case{DataPath("jpeg/generated/im_cmyk_progressive.jpg"), TIOJPEGColorspace::ioJPEG_YCbCrK},
          Case{DataPath("jpeg/jpeg-decoder/ycck.jpg"), TIOJPEGColorspace::ioJPEG_YCbCrK},
          Case{DataPath("jpeg/jpeg-decoder/mozilla/jpg-cmyk-1.jpg"), TIOJPEGColorspace::ioJPEG_CMYK},
          Case{DataPath("jpeg/jpeg-decoder/mozilla/jpg-cmyk-2.jpg"), TIOJPEGColorspace::ioJPEG_CMYK}}) {
        SCOPED_TRACE(c.Path);
        const std::string raw = dir.File("ref.cmyk");
        ASSERT_EQ(RunTool({convert, c.Path, "-depth", "8", "cmyk:" + raw}), 0);
        const std::string ref = ReadFileBytes(raw);
        TRSBitmap b;
        TIOParams p;
        p.SetNativePixelFormat(true);
        ASSERT_FALSE(ReadFile(c.Path, b, p).Aborting);
        EXPECT_EQ(p.JPEG_ColorSpace(), c.Space);
        EXPECT_EQ(p.SamplesPerPixel(), 4);
        ASSERT_EQ(b.PixelFormat(), rsCMYK);
        ASSERT_EQ(ref.size(), static_cast<size_t>(b.Width()) * b.Height() * 4);
        int most = 0;
        for (int32_t y = 0; y < b.Height(); ++y) {
            const auto* r = static_cast<const uint8_t*>(b.GetScanLine(y));
            for (int32_t i = 0; i < b.Width() * 4; ++i)
                most = std::max(
                    most,
                    std::abs(255 - int(r[i]) -
                             int(static_cast<uint8_t>(ref[static_cast<size_t>(y) * b.Width() * 4 + i]))));
        }
        EXPECT_EQ(most, 0);
        // Without the native format: 24 bits through the colour conversion.
        TRSBitmap rgb;
        TIOParams p2;
        ASSERT_FALSE(ReadFile(c.Path, rgb, p2).Aborting);
        EXPECT_EQ(rgb.PixelFormat(), rs24RGB);
        EXPECT_EQ(rgb.Width(), b.Width());
    }
}

// ---------------------------------------------------------------------------
// Reader rules

TEST_F(JpegTest, StartIsFoundWithin149Bytes) {
    TRSBitmap pic;
    MakePicture(pic);
    TIOParams wp;
    const std::string jpeg = WriteBytes(pic, wp);
    for (const auto& [lead, found] :
         std::vector<std::pair<size_t, bool>>{{0, true}, {149, true}, {150, false}}) {
        SCOPED_TRACE(lead);
        TRSBitmap b;
        TIOParams p;
        const ReadOutcome r = ReadBytes(std::string(lead, 'x') + jpeg, b, p);
        EXPECT_EQ(r.Aborting, !found);
        EXPECT_EQ(b.Width(), found ? 61 : 0);
    }
}

TEST_F(JpegTest, EmptyAndCutStreams) {
    TRSBitmap pic;
    MakePicture(pic, 200, 160);
    TIOParams wp;
    const std::string jpeg = WriteBytes(pic, wp);
    {
        TRSBitmap b;
        TIOParams p;
        EXPECT_TRUE(ReadBytes("", b, p).Aborting);
        EXPECT_TRUE(ReadBytes(jpeg.substr(0, 3), b, p).Aborting);
    }
    // Cut in the entropy-coded data: the library sees an end of image, decodes every row
    // (the missing ones grey), counts the warning, and the read is not aborted.
    TRSBitmap b;
    TIOParams p;
    const ReadOutcome r = ReadBytes(jpeg.substr(0, jpeg.size() / 2), b, p);
    EXPECT_FALSE(r.Aborting);
    EXPECT_EQ(r.Rows, 160);
    EXPECT_GT(p.JPEG_WarningTot(), 0);
    // Cut inside the headers: no image.
    TRSBitmap b2;
    TIOParams p2;
    EXPECT_TRUE(ReadBytes(jpeg.substr(0, 40), b2, p2).Aborting);
}

// MaxRows stops early without an abort (the library is not asked to finish a short
// image); a progress abort keeps the rows read and sets the flag.
TEST_F(JpegTest, EarlyStops) {
    TRSBitmap pic;
    MakePicture(pic, 64, 100);
    TIOParams wp;
    const std::string jpeg = WriteBytes(pic, wp);
    TRSBitmap b;
    TIOParams p;
    const ReadOutcome r = ReadBytes(jpeg, b, p, false, 40);
    EXPECT_FALSE(r.Aborting);
    EXPECT_EQ(r.Rows, 40);
    EXPECT_EQ(b.Height(), 100);

    TMemoryStream s;
    LoadText(s, jpeg);
    Progress pr;
    int calls = 0;
    pr.Rec.OnProgress = [&](TObject*, int32_t) {
        if (++calls == 3)
            pr.Aborting = true;
    };
    TRSBitmap b2;
    TIOParams p2;
    const int32_t rows =
        ReadJPEGStream(s, nullptr, b2, p2, pr.Rec, false, false, true, false, true, true, -1, false);
    EXPECT_TRUE(pr.Aborting);
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 100);
}

TEST_F(JpegTest, PreviewAndScaledSizes) {
    TRSBitmap pic;
    MakePicture(pic, 400, 300);
    TIOParams wp;
    const std::string jpeg = WriteBytes(pic, wp);
    TRSBitmap b;
    TIOParams p;
    p.SetJPEG_Scale(TIOJPEGScale::ioJPEG_QUARTER);
    const ReadOutcome pre = ReadBytes(jpeg, b, p, true);
    EXPECT_EQ(pre.Rows, 0);
    EXPECT_FALSE(pre.Aborting);
    EXPECT_EQ(p.Width(), 400);
    EXPECT_EQ(p.Height(), 300);
    EXPECT_TRUE(b.IsEmpty());
    const ReadOutcome full = ReadBytes(jpeg, b, p);
    EXPECT_EQ(full.Rows, 75);
    EXPECT_EQ(p.Width(), 100);
    EXPECT_EQ(p.Height(), 75);
    EXPECT_EQ(p.OriginalWidth(), 400);
    EXPECT_EQ(p.JPEG_Scale_Used(), 4);
    // Automatic: the box fitted to the image, the largest reduction still covering it.
    TIOParams a;
    a.SetJPEG_Scale(TIOJPEGScale::ioJPEG_AUTOCALC);
    a.SetLoadToWidth(100);
    a.SetLoadToHeight(100);
    ReadBytes(jpeg, b, a);
    EXPECT_EQ(a.JPEG_Scale_Used(), 4);
    EXPECT_EQ(b.Width(), 100);
}

TEST_F(JpegTest, CalcJPEGScaleTable) {
    struct Case {
        int32_t W, H, WantW, WantH, Expected;
    };
    for (const Case& c :
         {Case{4000, 3000, 400, 400, 8}, Case{4000, 3000, 0, 400, 1}, Case{4000, 3000, 600, 600, 4},
          Case{4000, 3000, 1000, 1000, 4}, Case{4000, 3000, 1500, 1500, 2}, Case{4000, 3000, 3000, 3000, 1},
          Case{4000, 3000, 5000, 5000, 1}, Case{100, 100, 13, 13, 4}, Case{100, 100, 12, 12, 8},
          Case{7, 7, 1, 1, 4}}) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " into " + std::to_string(c.WantW));
        EXPECT_EQ(CalcJPEGScale(c.W, c.H, c.WantW, c.WantH), c.Expected);
    }
}

// The resolution: JFIF in dots per inch as stored, dots per centimetre rounded, no unit
// (an aspect ratio) or no JFIF: the EXIF resolution, else what the parameters held.
TEST_F(JpegTest, ResolutionRules) {
    const std::string exiftool = FindTool("exiftool");
    TRSBitmap pic;
    MakePicture(pic);
    TIOParams wp;
    const std::string plain = WriteBytes(pic, wp);
    // JFIF header fields: unit at 13, X density at 14, Y density at 16.
    auto withJfif = [](std::string j, uint8_t unit, uint16_t x, uint16_t y) {
        j[13] = static_cast<char>(unit);
        j[14] = static_cast<char>(x >> 8);
        j[15] = static_cast<char>(x & 0xFF);
        j[16] = static_cast<char>(y >> 8);
        j[17] = static_cast<char>(y & 0xFF);
        return j;
    };
    ASSERT_EQ(plain.substr(6, 5), std::string("JFIF\0", 5));
    std::string withExif72;
    if (!exiftool.empty()) {
        TempDir dir;
        WriteFileBytes(dir.File("a.jpg"), plain);
        ASSERT_EQ(RunTool({exiftool, "-q", "-overwrite_original", "-EXIF:XResolution=72",
                           "-EXIF:YResolution=72", "-EXIF:ResolutionUnit=inches", dir.File("a.jpg")}),
                  0);
        withExif72 = ReadFileBytes(dir.File("a.jpg"));
        ASSERT_EQ(withExif72.substr(6, 5), std::string("JFIF\0", 5));
    }
    struct Case {
        const char* Name;
        std::string Data;
        int32_t DpiX, DpiY;
    };
    std::vector<Case> cases = {
        {"unit 1", withJfif(plain, 1, 300, 150), 300, 150},
        {"unit 2 rounds", withJfif(plain, 2, 118, 40), 300, 102},
        {"unit 0 is no resolution", withJfif(plain, 0, 1, 1), 123, 45},
        {"unit 0 aspect 2:1", withJfif(plain, 0, 2, 1), 123, 45},
        {"no JFIF", plain.substr(0, 2) + plain.substr(20), 123, 45},
    };
    if (!withExif72.empty()) {
        cases.push_back({"unit 0 and EXIF 72", withJfif(withExif72, 0, 1, 1), 72, 72});
        cases.push_back({"JFIF 300 wins over EXIF", withJfif(withExif72, 1, 300, 300), 300, 300});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSBitmap b;
        TIOParams p;
        p.SetDpiX(123);
        p.SetDpiY(45);
        ASSERT_FALSE(ReadBytes(c.Data, b, p).Aborting);
        EXPECT_EQ(p.DpiX(), c.DpiX);
        EXPECT_EQ(p.DpiY(), c.DpiY);
    }
    RS_REQUIRE_TOOLS("exiftool");
}

// The marker list keeps every saved marker in file order except the first APP0.
TEST_F(JpegTest, MarkerListKeepsAllButTheJfifHeader) {
    TRSBitmap pic;
    MakePicture(pic);
    TIOParams wp;
    const std::string plain = WriteBytes(pic, wp);
    // After the library's JFIF header (20 bytes from the start).
    const std::string extra = SegmentBytes(0xE0, std::string("JFXX\0\x10", 6) + "thumb") +
                              SegmentBytes(0xE5, "five") + SegmentBytes(0xFE, "a comment") +
                              SegmentBytes(0xE5, "five again");
    const std::string j = plain.substr(0, 20) + extra + plain.substr(20);
    TRSBitmap b;
    TIOParams p;
    ASSERT_FALSE(ReadBytes(j, b, p).Aborting);
    const TRSMarkerList& m = *p.JPEG_MarkerList();
    ASSERT_EQ(m.Count(), 4);
    const std::vector<std::pair<uint8_t, std::string>> expected = {
        {0xE0, std::string("JFXX\0\x10", 6) + "thumb"},
        {0xE5, "five"},
        {0xFE, "a comment"},
        {0xE5, "five again"}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m.GetMarkerType(i), expected[i].first);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.GetMarkerData(i)), m.GetMarkerLength(i)),
                  expected[i].second);
    }
}

// ICC chunks: joined in chunk order; chunk 0, a chunk above the count, a repeated chunk, a
// count that disagrees and a segment too short for the chunk header are ignored (taken at
// face value they would index outside the chunk table or give a negative payload).
TEST_F(JpegTest, IccChunksAreJoinedSafely) {
    TRSBitmap pic;
    MakePicture(pic);
    TIOParams wp;
    const std::string plain = WriteBytes(pic, wp);
    TRSICC srgb;
    srgb.Assign_sRGBProfile();
    ASSERT_GT(srgb.RawLength(), 300);
    const std::string prof(reinterpret_cast<const char*>(srgb.Raw()), srgb.RawLength());
    const size_t third = prof.size() / 3;
    const std::string a = prof.substr(0, third), b = prof.substr(third, third), c = prof.substr(2 * third);
    struct Case {
        const char* Name;
        std::string Segments;
        bool Loaded;
    };
    const std::vector<Case> cases = {
        {"in order", ICCChunk(1, 3, a) + ICCChunk(2, 3, b) + ICCChunk(3, 3, c), true},
        {"out of order", ICCChunk(3, 3, c) + ICCChunk(1, 3, a) + ICCChunk(2, 3, b), true},
        {"with bad chunks",
         ICCChunk(0, 3, "zero") + ICCChunk(2, 3, b) + ICCChunk(4, 3, "four") + ICCChunk(9, 200, "x") +
             SegmentBytes(0xE2, std::string("ICC_PROFILE\0", 12)) + ICCChunk(1, 3, a) +
             ICCChunk(2, 3, "again") + ICCChunk(3, 3, c),
         true},
        {"only bad chunks", ICCChunk(0, 0, "zero") + ICCChunk(5, 3, "five"), false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.Name);
        const std::string j = InsertAfterSOI(plain, cs.Segments);
        for (const bool viaStream : {false, true}) {
            TIOParams p;
            if (viaStream) {
                TMemoryStream s;
                LoadText(s, j);
                ReadJPEGICCProfile(s, p);
                EXPECT_EQ(s.Position(), 0);
            } else {
                TRSBitmap bm;
                ASSERT_FALSE(ReadBytes(j, bm, p).Aborting);
            }
            ASSERT_EQ(p.InputICCProfile_Assigned() && p.InputICCProfile()->RawLength() > 0, cs.Loaded);
            if (cs.Loaded) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.InputICCProfile()->Raw()),
                                      p.InputICCProfile()->RawLength()),
                          prof);
            }
        }
    }
}

TEST_F(JpegTest, MissingExternalLibraryRaises) {
    auto* s = GetGlobalSettings();
    const TRSImagingEngine was = s->ResolvedJPEGEngine();
    s->SetResolvedJPEGEngine(TRSImagingEngine::rsenDLL);
    TRSBitmap pic;
    MakePicture(pic);
    TIOParams p;
    TMemoryStream m;
    m.WriteBuffer("xyz", 3);
    m.SetPosition(1);
    Progress pr;
    try {
        ReadJPEGStream(m, nullptr, pic, p, pr.Rec, false, false, true, false, true, true, -1, false);
        ADD_FAILURE() << "no exception";
    } catch (const ERSJpegException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "A required library file (devaroru.dll, devaroru32.dll, rslib.dll or "
                  "veroz32.dll) was not found, or is outdated (Version expected: 6.0.1.0)");
    }
    EXPECT_EQ(m.Position(), 1); // the stream was not touched
    EXPECT_THROW(WriteJPEGStream(m, pic, p, pr.Rec), ERSJpegException);
    s->SetResolvedJPEGEngine(was);
}

// With EnableAdjustOrientation the EXIF orientation turns the image upright.
TEST_F(JpegTest, ExifOrientationIsApplied) {
    const std::string path = DataPath("jpeg/generated/exif_orientation_6.jpg");
    TRSBitmap b;
    TIOParams p;
    p.SetJPEG_EnableAdjustOrientation(true);
    const auto turned = ReadFile(path, b, p);
    ASSERT_FALSE(turned.Aborting);
    EXPECT_EQ(b.Width(), 73);
    EXPECT_EQ(b.Height(), 97);
    EXPECT_EQ(turned.Rows, 97); // whole rows of the turned image, not the 73 decoded ones
    EXPECT_EQ(p.EXIF_Orientation(), 1);
    TRSBitmap asIs;
    TIOParams q;
    ASSERT_FALSE(ReadFile(path, asIs, q).Aborting);
    EXPECT_EQ(asIs.Width(), 97);
    EXPECT_EQ(q.EXIF_Orientation(), 6);
}

// The EXIF thumbnail mode gives the thumbnail when there is one, else a small decoding.
TEST_F(JpegTest, ExifThumbnailMode) {
    const std::string exiftool = FindTool("exiftool");
    RS_REQUIRE_TOOLS("exiftool");
    TempDir dir;
    TRSBitmap pic, thumb;
    MakePicture(pic, 640, 480);
    MakePicture(thumb, 32, 24);
    TIOParams wp;
    WriteFileBytes(dir.File("big.jpg"), WriteBytes(pic, wp));
    WriteFileBytes(dir.File("thumb.jpg"), WriteBytes(thumb, wp));
    ASSERT_EQ(RunTool({exiftool, "-q", "-overwrite_original", "-Make=Test",
                       "-ThumbnailImage<=" + dir.File("thumb.jpg"), dir.File("big.jpg")}),
              0);
    TRSBitmap b;
    TIOParams p;
    p.SetJPEG_GetExifThumbnail(true);
    EXPECT_EQ(ReadFile(dir.File("big.jpg"), b, p).Rows, 0);
    EXPECT_EQ(b.Width(), 32);
    EXPECT_EQ(b.Height(), 24);
    // No thumbnail: a reduced decoding of the image for a 300 x 300 box.
    TRSBitmap c;
    TIOParams q;
    q.SetJPEG_GetExifThumbnail(true);
    WriteFileBytes(dir.File("plain.jpg"), WriteBytes(pic, wp));
    EXPECT_EQ(ReadFile(dir.File("plain.jpg"), c, q).Rows, 0);
    EXPECT_EQ(c.Width(), 320);
    EXPECT_EQ(c.Height(), 240);
    EXPECT_TRUE(q.JPEG_GetExifThumbnail());
}

// An abbreviated image with its tables in another stream (JPEG inside TIFF) decodes like
// the whole file.
TEST_F(JpegTest, TablesFromASeparateStream) {
    TRSBitmap pic;
    MakePicture(pic, 50, 30);
    TIOParams wp;
    const std::string full = WriteBytes(pic, wp);
    std::string tables = "\xFF\xD8", image = "\xFF\xD8";
    size_t at = 2;
    for (const Segment& s : Segments(full)) {
        const std::string bytes = full.substr(at, s.Data.size() + 4);
        at += bytes.size();
        if (s.Code == 0xDB || s.Code == 0xC4)
            tables += bytes;
        else if (s.Code != 0xDA)
            image += bytes;
    }
    tables += "\xFF\xD9";
    image += full.substr(at - Segments(full).back().Data.size() - 4);
    TRSBitmap whole, split, alone;
    TIOParams p1, p2, p3;
    ASSERT_FALSE(ReadBytes(full, whole, p1).Aborting);
    TMemoryStream ts, is;
    LoadText(ts, tables);
    LoadText(is, image);
    Progress pr;
    EXPECT_EQ(ReadJPEGStream(is, &ts, split, p2, pr.Rec, false, false, true, false, true, true, -1, false),
              30);
    EXPECT_FALSE(pr.Aborting);
    EXPECT_EQ(ToRGBA8(split), ToRGBA8(whole));
    // Without the tables the image cannot be decoded.
    EXPECT_TRUE(ReadBytes(image, alone, p3).Aborting);
}

// The engine ends a compression or decompression stopped early without an error and
// without pretending the image is complete: no end-of-image marker is written.
TEST_F(JpegTest, EngineStopsEarlyWithoutFinishing) {
    std::unique_ptr<TRSGenericJPEG> J = CreateJPEGEngine(false);
    bool aborting = false;
    TMemoryStream out;
    J->Comp_AllocCompStruct();
    J->CreateErrorManager(&aborting);
    J->Comp_SetErrorManager();
    J->Comp_CreateCompress();
    J->Comp_SetupWriteStream(&out, &aborting);
    J->Comp_SetImageWidth(16);
    J->Comp_SetImageHeight(32);
    J->Comp_SetInColorSpace(RSJ_COLOR_SPACE::RSJCS_RGB);
    J->Comp_SetInputComponents(3);
    J->Comp_SetDefaults();
    J->Comp_StartCompress(true);
    std::vector<uint8_t> row(16 * 3, 128);
    uint8_t* rows[1] = {row.data()};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(J->Comp_WriteScanlines(rows, 1), 1u);
    EXPECT_NO_THROW(J->Comp_FinishCompress());
    J->Comp_DestroyCompress();
    J->Comp_CleanupWriteStream();
    J->FreeErrorManager();
    J->Comp_FreeCompStruct();
    EXPECT_FALSE(aborting);
    const std::string bytes = StreamText(out);
    EXPECT_EQ(bytes.find("\xFF\xD9"), std::string::npos);
    // A library error inside an operation comes out as ERSJpegException with its text, and
    // sets the abort flag.
    std::unique_ptr<TRSGenericJPEG> D = CreateJPEGEngine(false);
    bool dAbort = false;
    TMemoryStream in;
    LoadText(in, "\xFF\xD8\xFF\xC0\x00\x02garbage");
    D->Decomp_AllocDecompStruct();
    D->CreateErrorManager(&dAbort);
    D->Decomp_SetErrorManager();
    D->Decomp_CreateDecompress();
    D->Decomp_SetupReadStream(&in, &dAbort);
    try {
        D->Decomp_ReadHeader(true);
        ADD_FAILURE() << "no error raised";
    } catch (const ERSJpegException& e) {
        EXPECT_NE(std::string(e.what()), "");
    }
    EXPECT_TRUE(dAbort);
    D->Decomp_DestroyDecompress();
    D->Decomp_CleanupReadStream();
    D->FreeErrorManager();
    D->Decomp_FreeDecompStruct();
}

// 12-bit data (DICOM frames): the 12-bit values as DCMTK's own converter gives them, the
// 8-bit layouts their high eight bits; 8-bit and damaged data fail cleanly.
TEST_F(JpegTest, TwelveBitReader) {
    const std::string path = DataPath("jpeg/libjpeg-turbo/monkey12.jpg");
    auto read12 = [](const std::string& Data, TRSBitmap& B, TIOParams& P, bool Native) {
        TMemoryStream s;
        LoadText(s, Data);
        Progress pr;
        const int32_t rows = ReadJPEG12Stream(s, B, P, pr.Rec, Native);
        return std::make_pair(rows, pr.Aborting);
    };
    const std::string data = ReadFileBytes(path);
    TRSBitmap b;
    TIOParams p;
    const auto [rows, aborted] = read12(data, b, p, true);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(rows, 227);
    ASSERT_EQ(b.PixelFormat(), rs48RGB);
    EXPECT_EQ(b.Width(), 149);
    EXPECT_EQ(b.Height(), 227);
    EXPECT_EQ(p.BitsPerSample(), 12);
    EXPECT_EQ(p.SamplesPerPixel(), 3);
    EXPECT_EQ(p.JPEG_ColorSpace(), TIOJPEGColorspace::ioJPEG_YCbCr);
    std::vector<uint16_t> ours;
    for (int32_t y = 0; y < b.Height(); ++y) {
        const auto* r = static_cast<const uint16_t*>(b.GetScanLine(y));
        ours.insert(ours.end(), r, r + 3 * b.Width());
    }
    EXPECT_LE(*std::max_element(ours.begin(), ours.end()), 4095);
    // Without the native format: the high eight bits in B, G, R order.
    TRSBitmap b8;
    TIOParams p8;
    ASSERT_FALSE(read12(data, b8, p8, false).second);
    ASSERT_EQ(b8.PixelFormat(), rs24RGB);
    for (int32_t y = 0; y < b8.Height(); y += 17) {
        const auto* r = static_cast<const uint8_t*>(b8.GetScanLine(y));
        for (int32_t x = 0; x < b8.Width(); ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(r[3 * x + 2 - c], ours[(static_cast<size_t>(y) * 149 + x) * 3 + c] >> 4);
    }
    // 8-bit data, a cut file and no JPEG at all.
    for (const std::string& bad :
         {ReadFileBytes(DataPath("jpeg/libjpeg-turbo/testorig.jpg")), data.substr(0, data.size() / 3),
          data.substr(0, 200), std::string("nothing")}) {
        TRSBitmap x;
        TIOParams q;
        EXPECT_TRUE(read12(bad, x, q, true).second);
    }
    const std::string img2dcm = FindTool("img2dcm"), dcmj2pnm = FindTool("dcmj2pnm");
    RS_REQUIRE_TOOLS("img2dcm", "dcmj2pnm");
    TempDir dir;
    ASSERT_EQ(RunTool({img2dcm, path, dir.File("m.dcm")}), 0);
    ASSERT_EQ(RunTool({dcmj2pnm, "+opn", "12", dir.File("m.dcm"), dir.File("ref.ppm")}), 0);
    std::stringstream ref(ReadFileBytes(dir.File("ref.ppm")));
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    ref >> magic >> w >> h >> maxval;
    ASSERT_EQ(magic, "P3");
    ASSERT_EQ(w, 149);
    ASSERT_EQ(h, 227);
    std::vector<uint16_t> expected;
    int v = 0;
    while (ref >> v)
        expected.push_back(static_cast<uint16_t>(v));
    EXPECT_TRUE(expected == ours);
}

// Through the I/O component by stream: detection, the parameters-only read (full size,
// no pixels), and a save read back; a failing save leaves nothing claimed.
TEST_F(JpegTest, StreamsThroughTheIOComponent) {
    TRSBitmap pic;
    MakePicture(pic, 90, 70);
    auto io = TRastrumIO::CreateFromBitmap(&pic);
    io->Params().SetJPEG_Quality(95);
    io->Params().SetDpiX(200);
    io->Params().SetDpiY(200);
    TMemoryStream s;
    io->SaveToStream(s, 3);
    ASSERT_FALSE(io->Aborting());
    for (const int32_t format : {3, 0}) {
        SCOPED_TRACE(format);
        s.SetPosition(0);
        TRSBitmap b;
        auto in = TRastrumIO::CreateFromBitmap(&b);
        in->Params().SetJPEG_Scale(TIOJPEGScale::ioJPEG_HALF);
        ASSERT_TRUE(in->ParamsFromStream(s, format));
        EXPECT_EQ(in->Params().Width(), 90);
        EXPECT_EQ(in->Params().Height(), 70);
        EXPECT_EQ(in->Params().DpiX(), 200);
        s.SetPosition(0);
        ASSERT_TRUE(in->LoadFromStream(s, format));
        EXPECT_EQ(b.Width(), 45);
        EXPECT_EQ(in->Params().OriginalWidth(), 90);
        EXPECT_EQ(in->Params().JPEG_Scale_Used(), 2);
    }
    FullStream full(1000);
    io->SaveToStream(full, 3);
    EXPECT_TRUE(io->Aborting());
}

// ---------------------------------------------------------------------------
// Writer

// Quality, sampling, resolution and progressive mode as asked; djpeg decodes the file
// without a warning.
TEST_F(JpegTest, WriterOptionsAsToolsSeeThem) {
    const std::string identify = FindTool("identify");
    const std::string exiftool = FindTool("exiftool");
    RS_REQUIRE_TOOLS("identify", "exiftool", "djpeg");
    TempDir dir;
    TRSBitmap pic;
    MakePicture(pic, 101, 67);
    struct Case {
        int32_t Quality;
        TIOJPEGCromaSubsampling Sub;
        bool Progressive, Optimal;
        TIOJPEGDctMethod Dct;
        const char* Sampling;
    };
    using S = TIOJPEGCromaSubsampling;
    using D = TIOJPEGDctMethod;
    for (const Case& c : {Case{90, S::ioJPEG_HIGH, false, false, D::ioJPEG_ISLOW, "2x2,1x1,1x1"},
                          Case{75, S::ioJPEG_MEDIUM, true, false, D::ioJPEG_IFAST, "2x1,1x1,1x1"},
                          Case{100, S::ioJPEG_NONE, false, true, D::ioJPEG_FLOAT, "1x1,1x1,1x1"},
                          Case{30, S::ioJPEG_HIGH, true, true, D::ioJPEG_ISLOW, "2x2,1x1,1x1"}}) {
        SCOPED_TRACE(c.Quality);
        TIOParams p;
        p.SetJPEG_Quality(c.Quality);
        p.SetJPEG_CromaSubsampling(c.Sub);
        p.SetJPEG_Progressive(c.Progressive);
        p.SetJPEG_OptimalHuffman(c.Optimal);
        p.SetJPEG_DCTMethod(c.Dct);
        p.SetDpiX(240);
        p.SetDpiY(120);
        const std::string file = dir.File("w.jpg");
        WriteFileBytes(file, WriteBytes(pic, p));
        const DjpegResult d = Djpeg(file, {});
        EXPECT_TRUE(d.Ok);
        EXPECT_EQ(d.Stderr, "");
        std::string out;
        ASSERT_EQ(RunToolCapture({identify, "-format", "%Q|%[jpeg:sampling-factor]|%[interlace]", file}, out),
                  0);
        EXPECT_EQ(out,
                  std::to_string(c.Quality) + "|" + c.Sampling + "|" + (c.Progressive ? "JPEG" : "None"));
        ASSERT_EQ(RunToolCapture({exiftool, "-s3", "-JFIF:XResolution", "-JFIF:YResolution",
                                  "-JFIF:ResolutionUnit", file},
                                 out),
                  0);
        EXPECT_EQ(out, "240\n120\ninches\n");
    }
    // A resolution of 0 writes the default.
    TIOParams p;
    p.SetDpiX(0);
    p.SetDpiY(0);
    const std::string j = WriteBytes(pic, p);
    EXPECT_EQ((static_cast<uint8_t>(j[14]) << 8) | static_cast<uint8_t>(j[15]),
              GetGlobalSettings()->DefaultDPIX());
}

// Colour spaces: what the file says it holds and which header markers the library adds;
// RGB keeps the components in R, G, B order; the pixels come back through djpeg.
TEST_F(JpegTest, WriterColourSpaces) {
    TRSBitmap pic;
    MakePicture(pic, 40, 24);
    using CS = TIOJPEGColorspace;
    struct Case {
        CS Space;
        bool Jfif, Adobe;
        int32_t Components;
    };
    for (const Case& c : {Case{CS::ioJPEG_YCbCr, true, false, 3}, Case{CS::ioJPEG_RGB, false, true, 3},
                          Case{CS::ioJPEG_GRAYLEV, true, false, 1}, Case{CS::ioJPEG_CMYK, true, true, 4},
                          Case{CS::ioJPEG_YCbCrK, false, true, 4}}) {
        SCOPED_TRACE(static_cast<int>(c.Space));
        TIOParams p;
        p.SetJPEG_ColorSpace(c.Space);
        p.SetJPEG_Quality(100);
        p.SetJPEG_CromaSubsampling(TIOJPEGCromaSubsampling::ioJPEG_NONE);
        const std::string j = WriteBytes(pic, p);
        bool jfif = false, adobe = false;
        int32_t components = 0;
        for (const Segment& s : Segments(j)) {
            jfif |= s.Code == 0xE0 && s.Data.starts_with(std::string("JFIF\0", 5));
            adobe |= s.Code == 0xEE && s.Data.starts_with("Adobe");
            if (s.Code == 0xC0)
                components = static_cast<uint8_t>(s.Data[5]);
        }
        EXPECT_EQ(jfif, c.Jfif);
        EXPECT_EQ(adobe, c.Adobe);
        EXPECT_EQ(components, c.Components);
        TRSBitmap back;
        TIOParams q;
        ASSERT_FALSE(ReadBytes(j, back, q).Aborting);
        EXPECT_EQ(q.JPEG_ColorSpace(), c.Space);
        if (c.Space == CS::ioJPEG_RGB || c.Space == CS::ioJPEG_YCbCr) {
            // Quality 100 without subsampling: every sample within a few levels.
            size_t first = 0;
            EXPECT_LE(MaxDifference(ToRGBA8(back), ToRGBA8(pic), first), 4);
        }
        if (c.Space == CS::ioJPEG_RGB && !FindTool("djpeg").empty()) {
            TempDir dir;
            WriteFileBytes(dir.File("rgb.jpg"), j);
            const DjpegResult d = Djpeg(dir.File("rgb.jpg"), {});
            ASSERT_TRUE(d.Ok);
            EXPECT_TRUE(d.Image.Samples == AsPnmSamples(back));
        }
    }
    // A CMYK bitmap written as CMYK keeps its samples.
    TRSBitmap cmyk;
    cmyk.Allocate(16, 16, rsCMYK);
    for (int32_t y = 0; y < 16; ++y) {
        auto* r = static_cast<uint8_t*>(cmyk.GetScanLine(y));
        for (int32_t i = 0; i < 64; ++i)
            r[i] = static_cast<uint8_t>(i % 4 == 3 ? 200 : 40 + 8 * (i % 4) + y);
    }
    TIOParams p;
    p.SetJPEG_ColorSpace(CS::ioJPEG_CMYK);
    p.SetJPEG_Quality(100);
    const std::string j = WriteBytes(cmyk, p);
    TRSBitmap back;
    TIOParams q;
    q.SetNativePixelFormat(true);
    ASSERT_FALSE(ReadBytes(j, back, q).Aborting);
    ASSERT_EQ(back.PixelFormat(), rsCMYK);
    int most = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t i = 0; i < 64; ++i)
            most = std::max(most, std::abs(int(static_cast<uint8_t*>(back.GetScanLine(y))[i]) -
                                           int(static_cast<uint8_t*>(cmyk.GetScanLine(y))[i])));
    EXPECT_LE(most, 2);
}

// An alpha channel is merged over white in a copy: the caller's bitmap keeps it.
TEST_F(JpegTest, WriterLeavesTheCallersBitmapAlone) {
    TRSBitmap pic;
    MakePicture(pic, 16, 16);
    pic.AlphaChannel()->Fill(0);
    ASSERT_TRUE(pic.HasAlphaChannel());
    const std::vector<uint8_t> before = ToRGBA8(pic);
    TIOParams p;
    p.SetJPEG_Quality(100);
    p.SetJPEG_CromaSubsampling(TIOJPEGCromaSubsampling::ioJPEG_NONE);
    const std::string j = WriteBytes(pic, p);
    EXPECT_TRUE(pic.HasAlphaChannel());
    EXPECT_EQ(ToRGBA8(pic), before);
    EXPECT_EQ(static_cast<uint8_t*>(pic.AlphaChannel()->GetScanLine(0))[0], 0);
    TRSBitmap back;
    TIOParams q;
    ReadBytes(j, back, q);
    const auto* r = static_cast<const uint8_t*>(back.GetScanLine(5));
    EXPECT_GE(r[0], 250); // fully transparent: white
    EXPECT_GE(r[2], 250);
    // A grey bitmap goes through a 24-bit copy; the caller's stays grey.
    TRSBitmap grey;
    grey.Allocate(8, 8, rs8g);
    WriteBytes(grey, p);
    EXPECT_EQ(grey.PixelFormat(), rs8g);
}

TEST_F(JpegTest, WriterFailuresSetTheAbortFlag) {
    TRSBitmap empty;
    TIOParams p;
    {
        TMemoryStream s;
        Progress pr;
        WriteJPEGStream(s, empty, p, pr.Rec);
        EXPECT_TRUE(pr.Aborting);
        EXPECT_EQ(s.Size(), 0);
    }
    TRSBitmap pic;
    MakePicture(pic, 300, 300);
    for (const int64_t limit : {0, 100, 5000}) {
        SCOPED_TRACE(limit);
        FullStream s(limit);
        Progress pr;
        WriteJPEGStream(s, pic, p, pr.Rec);
        EXPECT_TRUE(pr.Aborting);
    }
    // A marker too long for one segment is a library error that passes to the caller.
    TIOParams big;
    const std::string huge(65535, 'x');
    big.JPEG_MarkerList()->AddMarker(0xE5, huge.data(), 65535);
    TMemoryStream s;
    Progress pr;
    EXPECT_THROW(WriteJPEGStream(s, pic, big, pr.Rec), ERSJpegException);
    EXPECT_TRUE(pr.Aborting);
}

// Markers: sorted by code after the library's own, the list's Adobe marker left out, and a
// valid unapplied profile as APP2 chunks of 32,000 bytes that exiftool joins byte for byte.
TEST_F(JpegTest, WriterMarkersAndIccChunks) {
    TRSBitmap pic;
    MakePicture(pic, 20, 20);
    TRSICC srgb;
    srgb.Assign_sRGBProfile();
    // A 70,000-byte profile: the sRGB profile with its size field raised and padding after.
    std::string prof(reinterpret_cast<const char*>(srgb.Raw()), srgb.RawLength());
    prof.resize(70000, '\0');
    prof[0] = 0, prof[1] = 1, prof[2] = static_cast<char>(0x11), prof[3] = static_cast<char>(0x70);
    TIOParams p;
    p.InputICCProfile()->LoadFromBuffer(prof.data(), static_cast<int32_t>(prof.size()));
    if (!p.InputICCProfile()->IsValid())
        GTEST_SKIP() << "the colour engine refuses the padded profile";
    TRSMarkerList& m = *p.JPEG_MarkerList();
    m.AddMarker(0xFE, "note", 4);
    m.AddMarker(0xE2, "old app2", 8);
    m.AddMarker(0xEE, "Adobe?", 6);
    m.AddMarker(0xE5, "five", 4);
    m.AddMarker(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>", 34);
    const std::string j = WriteBytes(pic, p);
    std::vector<uint8_t> codes;
    std::vector<std::string> icc;
    for (const Segment& s : Segments(j)) {
        codes.push_back(s.Code);
        if (s.Code == 0xE2)
            icc.push_back(s.Data);
    }
    ASSERT_GE(codes.size(), 8u);
    const std::vector<uint8_t> head(codes.begin(), codes.begin() + 7);
    EXPECT_EQ(head, (std::vector<uint8_t>{0xE0, 0xE1, 0xE2, 0xE2, 0xE2, 0xE5, 0xFE}));
    ASSERT_EQ(icc.size(), 3u);
    const std::vector<size_t> sizes = {32000, 32000, 6000};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(icc[k].size(), sizes[k] + 14);
        EXPECT_EQ(icc[k][12], static_cast<char>(k + 1));
        EXPECT_EQ(icc[k][13], 3);
    }
    const std::string exiftool = FindTool("exiftool");
    RS_REQUIRE_TOOLS("exiftool");
    TempDir dir;
    WriteFileBytes(dir.File("icc.jpg"), j);
    std::string out;
    ASSERT_EQ(RunToolCapture({exiftool, "-icc_profile", "-b", dir.File("icc.jpg")}, out), 0);
    EXPECT_TRUE(out == prof);
    // Read back by us: the same profile.
    TRSBitmap back;
    TIOParams q;
    ReadBytes(j, back, q);
    ASSERT_TRUE(q.InputICCProfile_Assigned());
    EXPECT_EQ(q.InputICCProfile()->RawLength(), 70000);
}

// Through the I/O component: metadata tagged by exiftool survives our load and save.
TEST_F(JpegTest, MetadataSurvivesLoadAndSave) {
    const std::string exiftool = FindTool("exiftool");
    RS_REQUIRE_TOOLS("exiftool");
    TempDir dir;
    TRSBitmap pic;
    MakePicture(pic, 64, 48);
    TIOParams wp;
    const std::string src = dir.File("src.jpg");
    WriteFileBytes(src, WriteBytes(pic, wp));
    ASSERT_EQ(RunTool({exiftool,
                       "-q",
                       "-overwrite_original",
                       "-EXIF:Make=Maker",
                       "-EXIF:Model=Model 7",
                       "-EXIF:Artist=Someone",
                       "-EXIF:DateTimeOriginal=2020:01:02 03:04:05",
                       "-EXIF:ExposureTime=1/125",
                       "-EXIF:FNumber=5.6",
                       "-EXIF:ISO=200",
                       "-GPSLatitude=48.5",
                       "-GPSLatitudeRef=N",
                       "-GPSLongitude=11.25",
                       "-GPSLongitudeRef=E",
                       "-IPTC:Keywords=alpha",
                       "-IPTC:Keywords=beta",
                       "-IPTC:City=Somewhere",
                       "-XMP-dc:Title=A title",
                       "-Photoshop:XResolution=72",
                       "-Photoshop:YResolution=72",
                       src}),
              0);
    TRSBitmap b;
    auto io = TRastrumIO::CreateFromBitmap(&b);
    ASSERT_TRUE(io->LoadFromFile(src, 0));
    const std::string dst = dir.File("dst.jpg");
    io->SaveToFile(dst, 3);
    ASSERT_FALSE(io->Aborting());
    auto tags = [&](const std::string& f) {
        std::string out;
        RunToolCapture({exiftool, "-a", "-G1", "-s", "-EXIF:all", "-GPS:all", "-IPTC:all", "-XMP:all",
                        "-Photoshop:all", "-x", "FileModifyDate", f},
                       out);
        return out;
    };
    const std::string before = tags(src), after = tags(dst);
    // The whole listings, apart from what a new file and a new encoding change.
    auto lines = [](const std::string& all) {
        std::set<std::string> out;
        std::stringstream s(all);
        std::string l;
        while (std::getline(s, l))
            out.insert(l);
        return out;
    };
    {
        std::string a, z;
        RunToolCapture({exiftool, "-a", "-G1", "-s", src}, a);
        RunToolCapture({exiftool, "-a", "-G1", "-s", dst}, z);
        const std::set<std::string> la = lines(a), lz = lines(z);
        std::vector<std::string> lost, gained;
        std::set_difference(la.begin(), la.end(), lz.begin(), lz.end(), std::back_inserter(lost));
        std::set_difference(lz.begin(), lz.end(), la.begin(), la.end(), std::back_inserter(gained));
        // Only the file's own facts differ (name, size, dates); every tag of the image's
        // groups is the same.
        for (const auto& l : lost)
            EXPECT_TRUE(l.starts_with("[System]") || l.starts_with("[File]")) << "lost: " << l;
        for (const auto& l : gained)
            EXPECT_TRUE(l.starts_with("[System]") || l.starts_with("[File]")) << "gained: " << l;
        EXPECT_GT(la.size(), 40u);
    }
    for (const char* t : {"Make", "Model", "Artist", "DateTimeOriginal", "ExposureTime", "FNumber", "ISO",
                          "GPSLatitude ", "GPSLongitude ", "Keywords", "City", "Title", "XResolution"}) {
        SCOPED_TRACE(t);
        auto line = [&](const std::string& all) {
            std::vector<std::string> found;
            size_t at = 0;
            while ((at = all.find(t, at)) != std::string::npos) {
                const size_t bol = all.rfind('\n', at) + 1;
                const size_t eol = all.find('\n', at);
                found.push_back(all.substr(bol, eol - bol));
                at = eol;
            }
            return found;
        };
        EXPECT_FALSE(line(before).empty());
        EXPECT_EQ(line(before), line(after));
    }
}

// The EXIF thumbnail coder is installed: a thumbnail bitmap is encoded and decoded.
TEST_F(JpegTest, ExifThumbnailCoderRoundTrip) {
    TRSBitmap pic;
    MakePicture(pic, 160, 120);
    TIOParams p;
    p.SetEXIF_HasEXIFData(true);
    p.SetEXIF_Make("Maker");
    auto thumb = std::make_unique<TRSBitmap>();
    MakePicture(*thumb, 40, 30);
    p.SetEXIF_Bitmap(std::move(thumb));
    TRSArrayOfByte block;
    SaveEXIFToBuffer(p, block, true);
    TIOParams q;
    ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), q, true));
    ASSERT_NE(q.EXIF_Bitmap(), nullptr);
    EXPECT_EQ(q.EXIF_Bitmap()->Width(), 40);
    EXPECT_EQ(q.EXIF_Bitmap()->Height(), 30);
    EXPECT_FALSE(q.EXIF_ThumbnailJPEG().empty());
}

} // namespace jpeg_test
} // namespace rs
