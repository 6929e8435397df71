// rastrum_peerbench: one image operation per process, so that our figures can be timed
// beside other programs doing the same job, whole process against whole process
// (bench/peerbench.sh runs it beside libvips, ImageMagick, Pillow and libjpeg-turbo).
//
//   rastrum_peerbench [--threads N] OP INPUT OUTPUT
//
// INPUT's format is found by its content, OUTPUT's by its extension; OUTPUT is "-" for
// the operations that write nothing. Any format the library reads and writes will do
// where the operation does not name one, so ppm-copy also converts between formats.
// --threads N caps the band threads of the image operations (0: every core; the library
// never uses more bands than physical cores).
//
// Exit status: 0 done; 1 failed (INPUT unreadable or bad, the save failed); 2 a bad
// command line or a file of the wrong kind for OP; 3 not built yet: the library cannot do
// OP like for like yet, or has no reader for INPUT's format or no writer for OUTPUT's yet
// ("not built yet" and the reason on stderr; no output file is made).
//
// The comparisons (psnr) read OUTPUT as the second image and print their figures on
// stdout instead of writing a file.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classes.h"
#include "graphics_types.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rsbitmapflip.h"
#include "rsblur.h"
#include "rscodecs_register.h"
#include "rsdibhelpers.h"
#include "rsformats.h"
#include "rsformats_register.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsresample.h"
#include "rsrotate.h"
#include "rsrowpipe.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstartup.h"
#include "rsstreams.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotBuilt = 3;

// What an operation reads or writes.
enum class TKind : uint8_t {
    Any,  // any format the library reads (writes)
    None, // nothing: OUTPUT is "-"
    PPM,  // portable pixmap (P3, P6; written as P6)
    PGM,  // portable graymap (P2, P5)
    PBM,  // portable bitmap (P1, P4)
    JPEG,
    PNG,
    BMP,
    TIFF,
    PSD,
    WebP,
    HEIF,
    JXR,
    Second, // OUTPUT names a second image, read and compared, not written
};

const char* KindName(TKind K) {
    switch (K) {
    case TKind::Any:
        return "an image";
    case TKind::None:
        return "nothing";
    case TKind::PPM:
        return "a PPM file";
    case TKind::PGM:
        return "a PGM file";
    case TKind::PBM:
        return "a PBM file";
    case TKind::JPEG:
        return "a JPEG file";
    case TKind::PNG:
        return "a PNG file";
    case TKind::BMP:
        return "a BMP file";
    case TKind::TIFF:
        return "a TIFF file";
    case TKind::PSD:
        return "a PSD file";
    case TKind::WebP:
        return "a WebP file";
    case TKind::HEIF:
        return "a HEIF file";
    case TKind::JXR:
        return "a JPEG XR file";
    case TKind::Second:
        return "a second image (compared)";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// The operations

// The work between load and save on the loaded image and the parameters its save uses.
using TWork = void (*)(TRSBitmap& Image, TIOParams& Params);
// A comparison of two loaded images that prints its figures; false when it was refused.
using TCompare = bool (*)(TRSBitmap& First, TRSBitmap& Second);

struct TOp {
    const char* Name;
    TKind In;
    TKind Out;
    TWork Work; // nullptr: the image goes out as it came in
    // Why the library cannot do the operation like for like yet; nullptr when it can.
    const char* Missing;
    TCompare Compare = nullptr; // set exactly when Out is TKind::Second
    // The rows may go from the reader straight to the writer (Work, if any, only sets the
    // save's parameters): where both formats and the image allow it, no bitmap of the
    // whole image is made.
    bool Rows = false;
    // The work is a clockwise quarter turn whose rows go straight from the turn to the
    // writer (for bilevel images): no turned bitmap is made.
    bool TurnRows = false;
    // The work is the 30-degree rotation, its rows straight from the rotation to the writer
    // (for 24-bit colour images): no rotated bitmap is made.
    bool RotateRows = false;
};

// Resamples to Scale times the size (each side Round, at least 1).
void ResizeBy(TRSBitmap& Image, TResampleFilter Filter, double Scale) {
    const auto side = [Scale](int32_t v) {
        const int64_t s = Round(static_cast<double>(v) * Scale);
        return static_cast<int32_t>(s < 1 ? 1 : s);
    };
    ResampleBitmapInPlace(Image, Filter, side(Image.Width()), side(Image.Height()));
}

void JpegEncode(TRSBitmap&, TIOParams& P) {
    // Quality 90, 4:2:0, baseline, the standard Huffman tables (what cjpeg does by default).
    P.SetJPEG_Quality(90);
    P.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_YCbCr);
    P.SetJPEG_CromaSubsampling(TIOJPEGCromaSubsampling::ioJPEG_HIGH);
    P.SetJPEG_Progressive(false);
    P.SetJPEG_OptimalHuffman(false);
    P.SetJPEG_Smooth(0);
    P.SetJPEG_DCTMethod(TIOJPEGDctMethod::ioJPEG_ISLOW);
}

void PngEncode(TRSBitmap&, TIOParams& P) {
    // 8-bit RGB, zlib level 6, the filter chosen row by row.
    P.SetBitsPerSample(8);
    P.SetSamplesPerPixel(3);
    P.SetPNG_Interlaced(false);
    P.SetPNG_Compression(6);
    P.SetPNG_Filter(TIOPNGFilter::ioPNG_FILTER_ALL);
}

void J2kEncode(TRSBitmap&, TIOParams& P) {
    // Lossless (reversible 5/3), what opj_compress writes without options.
    P.SetJ2000_Rate(1.0);
}

void LanczosDown(TRSBitmap& Image, TIOParams&) {
    ResizeBy(Image, TResampleFilter::rfLanczos3, 1.0 / 3.0);
}
void LanczosUp(TRSBitmap& Image, TIOParams&) {
    ResizeBy(Image, TResampleFilter::rfLanczos3, 2.0);
}

// The peers' "bilinear" reduction is the triangle kernel widened by the reduction factor,
// which is our rfTriangle; rfBilinear reduces by the plain area average.
void BilinearDown(TRSBitmap& Image, TIOParams&) {
    ResizeBy(Image, TResampleFilter::rfTriangle, 1.0 / 3.0);
}

// 30 degrees anticlockwise, the canvas grown to the bounding box, black outside.
constexpr double kRotateDegrees = 30.0;
void Rotate30(TRSBitmap& Image, TIOParams&) {
    RotateAntialiased(Image, clBlack, TRSAntialiasMode::rsrBilinear, nullptr, nullptr, kRotateDegrees);
}

// The same rotation made row by row straight into the writer (the rotated image is never
// held whole, as the peers write theirs): the rows come in the bitmaps' B, G, R order and go
// to the writer in the file's R, G, B.
bool Rotate30Rows(TRSBitmap& Image, int32_t RotatedWidth, TRSRowSink& Sink) {
    const int32_t w = RotatedWidth;
    return RotateAntialiasedToRows(Image, clBlack, TRSAntialiasMode::rsrBilinear, kRotateDegrees,
                                   [&Sink, w](uint8_t* const* Rows, int32_t Count) {
                                       for (int32_t i = 0; i < Count; ++i)
                                           SwapRGB(Rows[i], w);
                                       return Sink.Put(Rows, Count);
                                   });
}

void FlipH(TRSBitmap& Image, TIOParams&) {
    FlipBitmap(Image, TFlipDir::fdHorizontal);
}

void Rotate90(TRSBitmap& Image, TIOParams&) {
    TRSBitmap turned;
    RotateQuarter(Image, turned, true);
    turned.SwitchTo(&Image);
}

void BlurGauss3(TRSBitmap& Image, TIOParams&) {
    // The blur takes rs8g and rs24RGB only.
    if (Image.PixelFormat() != TRSPixelFormat::rs8g && Image.PixelFormat() != TRSPixelFormat::rs24RGB)
        Image.SetPixelFormat(TRSPixelFormat::rs24RGB);
    BlurBitmap(Image, nullptr, nullptr, 3.0);
}

// A binary graymap loads as rs8g (the native layout), an ASCII one as grey rs24RGB: the
// resampler works on one channel once it is rs8g, as the peers do with a graymap. The
// parameters still say one sample per pixel, so the save writes a graymap again.
void PgmLanczosDown(TRSBitmap& Image, TIOParams& P) {
    if (P.SamplesPerPixel() == 1 && P.BitsPerSample() == 8 && Image.PixelFormat() == TRSPixelFormat::rs24RGB)
        Image.SetPixelFormat(TRSPixelFormat::rs8g);
    ResizeBy(Image, TResampleFilter::rfLanczos3, 1.0 / 3.0);
}

// The grey weights of the peers' conversions to grey (0.299, 0.587, 0.114) in the whole
// per cent the library keeps (the settings' RedToGrayCoef, GreenToGrayCoef and
// BlueToGrayCoef; it truncates): 30/59/11 is the nearest (same work; a level may differ by
// up to two from theirs).
void Rec601GreyWeights() {
    TRSRastrumGlobalSettings* s = GetGlobalSettings();
    s->SetRedToGrayCoef(30);
    s->SetGreenToGrayCoef(59);
    s->SetBlueToGrayCoef(11);
}

// The graymap writer takes each colour row to grey as it writes it, by the same weights as
// a conversion of the image: the colour image is read once and no grey copy of it is made
// first. A pixmap or a JPEG streams (its rows go from the reader through the grey writer:
// no bitmap of the image); other formats (a bitmap) become grey first. The weights are the
// settings' own (RedToGrayCoef 21, GreenToGrayCoef 71, BlueToGrayCoef 8), as `rastrum
// convert x.ppm x.pgm` takes them: the row times what a user runs, and its check column gives
// the PSNR against the peers' 0.299/0.587/0.114 (the same work per pixel).
void Grey(TRSBitmap& Image, TIOParams&) {
    if (!Image.IsEmpty() && Image.PixelFormat() != TRSPixelFormat::rs24RGB &&
        Image.PixelFormat() != TRSPixelFormat::rs8g)
        Image.SetPixelFormat(TRSPixelFormat::rs8g);
}

// A GIF of the image's own colours (the input holds at most 256): 8 bits, not interlaced.
void GifEncode(TRSBitmap&, TIOParams& P) {
    P.SetBitsPerSample(8);
    P.SetGIF_Interlaced(false);
}

// TIFF pages of the three common compressions (8-bit RGB, LZW with the horizontal
// predictor; strips of about 512 KiB, encoded on the band threads).
void TiffEncodeNone(TRSBitmap&, TIOParams& P) {
    P.SetTIFF_Compression(TIOTIFFCompression::ioTIFF_UNCOMPRESSED);
}
void TiffEncodeLZW(TRSBitmap&, TIOParams& P) {
    P.SetTIFF_Compression(TIOTIFFCompression::ioTIFF_LZW);
}
void TiffEncodeZip(TRSBitmap&, TIOParams& P) {
    P.SetTIFF_Compression(TIOTIFFCompression::ioTIFF_ZIP);
    P.SetTIFF_ZIPCompression(1); // zlib's default level, as the peers'
}

// ---- processing operations, run through the processing component as an application
//      would (no undo, no selection: the whole image) ----

// The component on the loaded image: no owner, so no undo entries are recorded.
std::unique_ptr<TRastrumProc> Proc(TRSBitmap& Image) {
    if (Image.PixelFormat() != TRSPixelFormat::rs24RGB)
        Image.SetPixelFormat(TRSPixelFormat::rs24RGB);
    return TRastrumProc::CreateFromBitmap(&Image);
}

// The library's median filter with threshold 0: every pixel away from the borders becomes
// the window pixel whose colour lies nearest to the mean of the others (one pixel of the
// window, chosen on all three channels together; the peers take the median of each
// channel on its own). The outer Size / 2 rows and columns stay.
void Median3(TRSBitmap& Image, TIOParams&) {
    Proc(Image)->MedianFilter(3, 3, 50, 50, 50, 0, TRSMedFilType::mfMedianFilter);
}
void Median5(TRSBitmap& Image, TIOParams&) {
    Proc(Image)->MedianFilter(5, 5, 50, 50, 50, 0, TRSMedFilType::mfMedianFilter);
}

// A 3 x 3 sharpening kernel of integers summing to 1, factor 1: the result is an integer
// before clamping, so every program that repeats the edge should give the same bytes.
constexpr std::array<double, 9> kConv3x3 = {0, -1, 0, -1, 5, -1, 0, -1, 0};
void Conv3x3(TRSBitmap& Image, TIOParams&) {
    Proc(Image)->Convolve(std::vector<double>(kConv3x3.begin(), kConv3x3.end()), 3, 3, 1.0);
}

// v + (v - Gaussian(sigma 2)) x 1, every sample (threshold 0).
void UnsharpS2(TRSBitmap& Image, TIOParams&) {
    Proc(Image)->UnsharpMask(2.0, 1.0, 0.0);
}

// The automatic equalisation: the grey histogram spread over 256 levels, each pixel
// mapped by its own level's range and the 3 x 3 mean around it.
void HistEqualise(TRSBitmap& Image, TIOParams&) {
    Proc(Image)->HistAutoEqualize();
}

// 255 x (v / 255)^(1 / 2.2) on each channel.
void Gamma22(TRSBitmap& Image, TIOParams&) {
    Proc(Image)->GammaCorrect(2.2,
                              TRSChannels{TRSChannel::rscRed, TRSChannel::rscGreen, TRSChannel::rscBlue});
}

// Input levels 20 .. 235 stretched over 0 .. 255, mid-tone 128 (linear).
void Levels(TRSBitmap& Image, TIOParams&) {
    Proc(Image)->AdjustLevels(20, 128, 235, 0, 255);
}

void Negate(TRSBitmap& Image, TIOParams&) {
    Proc(Image)->Negative();
}

// The Sobel gradient magnitude / 4 of a grey image (the border rows and columns 0).
void Sobel(TRSBitmap& Image, TIOParams& P) {
    // An ASCII graymap arrives as grey rs24RGB, a 16-bit one as rs16g: both become rs8g.
    if (P.SamplesPerPixel() == 1 && Image.PixelFormat() != TRSPixelFormat::rs8g) {
        Image.SetPixelFormat(TRSPixelFormat::rs8g);
        P.SetBitsPerSample(8);
    }
    TRastrumProc::CreateFromBitmap(&Image)->EdgeDetect_Sobel();
}

// The quadrilateral of the perspective crop, in fractions of the input's width and height
// (top-left, top-right, bottom-right, bottom-left); peerbench.sh uses the same corners.
constexpr double kQuad[4][2] = {{0.06, 0.08}, {0.95, 0.03}, {0.97, 0.94}, {0.03, 0.97}};
void Perspective(TRSBitmap& Image, TIOParams&) {
    const double W = Image.Width(), H = Image.Height();
    std::array<TDPoint, 4> q;
    for (size_t i = 0; i < 4; ++i)
        q[i] = TDPoint{kQuad[i][0] * W, kQuad[i][1] * H};
    Proc(Image)->Crop(q);
}

// Crops away the white (exactly 255, 255, 255) margins.
void AutoCropWhite(TRSBitmap& Image, TIOParams&) {
    TRGB white;
    white.r = white.g = white.b = 255;
    Proc(Image)->AutoCrop(0, white, true);
}

// 1-bit by the fixed threshold: white where the grey level is at least 128.
void BwThreshold(TRSBitmap& Image, TIOParams& P) {
    Rec601GreyWeights();
    Proc(Image)->ConvertToBWThreshold(128);
    P.SetBitsPerSample(1);
    P.SetSamplesPerPixel(1);
}

// 1-bit by serpentine Floyd-Steinberg diffusion of the grey levels.
void BwFloyd(TRSBitmap& Image, TIOParams& P) {
    Rec601GreyWeights();
    Proc(Image)->ConvertToBW_FloydSteinberg();
    P.SetBitsPerSample(1);
    P.SetSamplesPerPixel(1);
}

// Per-channel PSNR of the two images (the lowest and the highest of the three, dB).
bool Psnr(TRSBitmap& First, TRSBitmap& Second) {
    if (First.PixelFormat() != TRSPixelFormat::rs24RGB)
        First.SetPixelFormat(TRSPixelFormat::rs24RGB);
    if (Second.PixelFormat() != TRSPixelFormat::rs24RGB)
        Second.SetPixelFormat(TRSPixelFormat::rs24RGB);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double psnr[2] = {nan, nan}, mse[2], rmse[2], pae[2], mae[2];
    // False for unequal images too; a refusal leaves the figures untouched.
    TRastrumProc::CreateFromBitmap(&First)->ComputeImageEquality(
        Second, psnr[0], psnr[1], mse[0], mse[1], rmse[0], rmse[1], pae[0], pae[1], mae[0], mae[1]);
    if (std::isnan(psnr[0]))
        return false;
    std::printf("PSNR %.4f .. %.4f dB (MSE %.4f .. %.4f)\n", psnr[0], psnr[1], mse[0], mse[1]);
    return true;
}

// ---- the format libraries' rows (bench/peerbench.sh, format_peer_commands) ----

// Lossless JPEG XR (quantiser 1), what JxrEncApp -q 1 writes.
void JxrEncodeLossless(TRSBitmap&, TIOParams& P) {
    P.SetHDP_Lossless(true);
}

// 256 colours: the quantiser's palette of the image, every pixel the nearest entry after
// Floyd-Steinberg error diffusion (left to right on every row), written as an 8-bit palette
// PNG without compression (zlib level 0), as the peers are asked.
void Quantise256(TRSBitmap& Image, TIOParams& P) {
    Proc(Image)->ConvertTo(256, TRSDitherMethod::rsDithering);
    P.SetBitsPerSample(8);
    P.SetSamplesPerPixel(1);
    P.SetPNG_Compression(0);
}

// The palette alone: the same 256 colours, every pixel its nearest entry, no diffusion (the
// image stays 24-bit with at most 256 colours, written as the same palette PNG).
void Quantise256NoDither(TRSBitmap& Image, TIOParams& P) {
    Proc(Image)->ConvertTo(256, TRSDitherMethod::rsThreshold);
    P.SetBitsPerSample(8);
    P.SetSamplesPerPixel(1);
    P.SetPNG_Compression(0);
}

// clang-format off
constexpr TOp kOps[] = {
    {"start",                    TKind::PPM,  TKind::PPM,  nullptr,        nullptr},
    {"ppm-read",                 TKind::PPM,  TKind::None, nullptr,        nullptr},
    {"ppm-copy",                 TKind::Any,  TKind::Any,  nullptr,        nullptr},
    {"jpeg-decode-only",         TKind::JPEG, TKind::None, nullptr,        nullptr},
    {"jpeg-decode",              TKind::JPEG, TKind::PPM,  nullptr,        nullptr, nullptr, true},
    {"jpeg-encode",              TKind::Any,  TKind::JPEG, JpegEncode,     nullptr, nullptr, true},
    {"png-decode-only",          TKind::PNG,  TKind::None, nullptr,        nullptr},
    {"png-decode",               TKind::PNG,  TKind::PPM,  nullptr,        nullptr},
    {"png-encode",               TKind::Any,  TKind::PNG,  PngEncode,      nullptr},
    {"resize-lanczos3-down",     TKind::Any,  TKind::Any,  LanczosDown,    nullptr},
    {"resize-lanczos3-up",       TKind::Any,  TKind::Any,  LanczosUp,      nullptr},
    {"resize-bilinear-down",     TKind::Any,  TKind::Any,  BilinearDown,   nullptr},
    {"rotate30-bilinear",        TKind::Any,  TKind::Any,  Rotate30,       nullptr, nullptr, false, false, true},
    {"flip-h",                   TKind::Any,  TKind::Any,  FlipH,          nullptr},
    {"rotate90",                 TKind::Any,  TKind::Any,  Rotate90,       nullptr},
    {"blur-gauss3",              TKind::Any,  TKind::Any,  BlurGauss3,     nullptr},
    {"grey",                     TKind::Any,  TKind::PGM,  Grey,           nullptr, nullptr, true},
    {"quantise256",              TKind::Any,  TKind::PNG,  Quantise256,    nullptr},
    {"quantise256-nodither",     TKind::Any,  TKind::PNG,  Quantise256NoDither, nullptr},
    {"pbm-rotate90",             TKind::PBM,  TKind::Any,  Rotate90,       nullptr, nullptr, false, true},
    {"pgm-resize-lanczos3-down", TKind::PGM,  TKind::Any,  PgmLanczosDown, nullptr},
    {"bmp-read",                 TKind::BMP,  TKind::None, nullptr,        nullptr},
    {"bmp-copy",                 TKind::BMP,  TKind::BMP,  nullptr,        nullptr},
    {"gif-encode",               TKind::PPM,  TKind::Any,  GifEncode,      nullptr},
    {"tiff-decode-none",         TKind::TIFF, TKind::None, nullptr,        nullptr},
    {"tiff-decode-lzw",          TKind::TIFF, TKind::None, nullptr,        nullptr},
    {"tiff-decode-zip",          TKind::TIFF, TKind::None, nullptr,        nullptr},
    {"psd-decode-only",          TKind::PSD,  TKind::None, nullptr,        nullptr},
    {"webp-decode",              TKind::WebP, TKind::PPM,  nullptr,        nullptr},
    {"heif-decode",              TKind::HEIF, TKind::PNG,  PngEncode,      nullptr},
    {"jxr-decode",               TKind::JXR,  TKind::BMP,  nullptr,        nullptr},
    {"j2k-encode",               TKind::Any,  TKind::Any,  J2kEncode,      nullptr},
    {"tiff-encode-none",         TKind::Any,  TKind::Any,  TiffEncodeNone, nullptr},
    {"tiff-encode-lzw",          TKind::Any,  TKind::Any,  TiffEncodeLZW,  nullptr},
    {"tiff-encode-zip",          TKind::Any,  TKind::Any,  TiffEncodeZip,  nullptr},
    {"median3",                  TKind::Any,  TKind::Any,  Median3,        nullptr},
    {"median5",                  TKind::Any,  TKind::Any,  Median5,        nullptr},
    {"conv3x3",                  TKind::Any,  TKind::Any,  Conv3x3,        nullptr},
    {"unsharp-s2",               TKind::Any,  TKind::Any,  UnsharpS2,      nullptr},
    {"hist-equalise",            TKind::Any,  TKind::Any,  HistEqualise,   nullptr},
    {"gamma2.2",                 TKind::Any,  TKind::Any,  Gamma22,        nullptr},
    {"levels",                   TKind::Any,  TKind::Any,  Levels,         nullptr},
    {"negate",                   TKind::Any,  TKind::Any,  Negate,         nullptr},
    {"sobel",                    TKind::PGM,  TKind::PGM,  Sobel,          nullptr},
    {"perspective",              TKind::Any,  TKind::Any,  Perspective,    nullptr},
    {"autocrop",                 TKind::Any,  TKind::Any,  AutoCropWhite,  nullptr},
    {"bw-threshold",             TKind::Any,  TKind::PBM,  BwThreshold,    nullptr},
    {"bw-floyd",                 TKind::Any,  TKind::PBM,  BwFloyd,        nullptr},
    {"psnr",                     TKind::Any,  TKind::Second, nullptr,      nullptr, Psnr},
    // The format libraries' rows.
    {"j2k-decode",               TKind::Any,  TKind::PPM,  nullptr,        nullptr},
    {"jxr-encode",               TKind::Any,  TKind::Any,  JxrEncodeLossless, nullptr},
};
// clang-format on

const TOp* FindOp(std::string_view Name) {
    for (const TOp& op : kOps)
        if (Name == op.Name)
            return &op;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Messages

void Usage() {
    std::fputs("usage: rastrum_peerbench [--threads N] OP INPUT OUTPUT\n"
               "  INPUT's format is found by its content, OUTPUT's by its extension; OUTPUT is - when\n"
               "  OP writes nothing. N caps the band threads (0: every core). Exit 0 done, 1 failed,\n"
               "  2 bad command line or file kind, 3 not built yet.\n"
               "operations:\n",
               stderr);
    for (const TOp& op : kOps)
        std::fprintf(stderr, "  %-26s %s -> %s\n", op.Name, KindName(op.In), KindName(op.Out));
}

int Fail(int Code, const std::string& Text) {
    std::fprintf(stderr, "rastrum_peerbench: %s\n", Text.c_str());
    return Code;
}

int NotBuilt(const std::string& Reason) {
    return Fail(kExitNotBuilt, "not built yet: " + Reason);
}

// ---------------------------------------------------------------------------
// What this build reads and writes

enum class TAbility : uint8_t {
    Ready,    // the reader (writer) is there
    NotBuilt, // the format's codec is not registered yet
    Never,    // the library does not read (write) the format at all
};

// Whether this build reads (Write false) or writes files of format Code, and why not. A
// registry entry marks what its format can do; a built-in format is served by its codec,
// which the codecs library registers with the I/O component, a plug-in format by the
// entry's own routines. Every operation asks this for its input and its output.
TAbility CodecAbility(int32_t Code, bool Write, std::string& Why) {
    const char* verb = Write ? "written" : "read";
    const TRSFileFormatInfo* e = FileFormatInfoByType(Code);
    if (!e) {
        Why = "file type " + std::to_string(Code) + " is not registered";
        return TAbility::Never;
    }
    if (!(Write ? e->WriteFunction != nullptr : e->ReadFunction != nullptr)) {
        Why = e->FullName + " files cannot be " + verb + " by the library";
        return TAbility::Never;
    }
    if (e->InternalFormat) {
        const TRSIOCodec codec = FindIOCodec(Code);
        if (!(Write ? static_cast<bool>(codec.Write) : static_cast<bool>(codec.Read))) {
            Why = "no " + std::string(Write ? "writer" : "reader") + " of " + e->FullName +
                  " files is registered";
            return TAbility::NotBuilt;
        }
    }
    return TAbility::Ready;
}

// The kind of a PXM file by its magic (the first header token).
TKind PxmKind(TStream& Stream) {
    Stream.SetPosition(0);
    std::string magic = ReadPXMToken(Stream, 8);
    while (!magic.empty() && magic[0] == '#')
        magic = ReadPXMToken(Stream, 8);
    if (magic == "P1" || magic == "P4")
        return TKind::PBM;
    if (magic == "P2" || magic == "P5")
        return TKind::PGM;
    return TKind::PPM;
}

// The kind of an input of format Code.
TKind InputKind(int32_t Code, TStream& Stream) {
    switch (Code) {
    case ft::TIFF:
        return TKind::TIFF;
    case ft::PSD:
        return TKind::PSD;
    case ft::WEBP:
        return TKind::WebP;
    case ft::HEIC:
        return TKind::HEIF;
    case ft::HDP:
        return TKind::JXR;
    case ft::JPEG:
        return TKind::JPEG;
    case ft::PNG:
        return TKind::PNG;
    case ft::BMP:
        return TKind::BMP;
    case ft::PXM:
        return PxmKind(Stream);
    default:
        return TKind::Any;
    }
}

// The kind of an output of format Code named FileName.
TKind OutputKind(int32_t Code, const std::string& FileName) {
    switch (Code) {
    case ft::JPEG:
        return TKind::JPEG;
    case ft::PNG:
        return TKind::PNG;
    case ft::BMP:
        return TKind::BMP;
    case ft::PXM: {
        const std::string ext = ExtractFileExtLower(FileName, true);
        return ext == ".pbm"   ? TKind::PBM
               : ext == ".pgm" ? TKind::PGM
               : ext == ".ppm" ? TKind::PPM
                               : TKind::Any;
    }
    default:
        return TKind::Any;
    }
}

// ---------------------------------------------------------------------------
// One run

struct TArgs {
    int32_t Threads = 0;
    std::string Op, Input, Output;
};

bool ParseArgs(int argc, char** argv, TArgs& A) {
    int i = 1;
    if (i < argc && std::string_view(argv[i]) == "--threads") {
        if (i + 1 >= argc)
            return false;
        const std::string_view n = argv[i + 1];
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), A.Threads);
        if (ec != std::errc() || end != n.data() + n.size() || A.Threads < 0)
            return false;
        i += 2;
    }
    if (argc - i != 3)
        return false;
    A.Op = argv[i];
    A.Input = argv[i + 1];
    A.Output = argv[i + 2];
    return true;
}

// The work between load and save, and the layout the output's kind promises.
void PrepareSave(const TOp& Op, TRSBitmap& Image, TIOParams& P) {
    if (Op.Work)
        Op.Work(Image, P);
    // A pixmap or graymap output holds the samples its kind promises, whatever the input
    // held (a grey JPEG still gives a pixmap).
    if (Op.Out == TKind::PPM || Op.Out == TKind::PGM) {
        P.SetBitsPerSample(8);
        P.SetSamplesPerPixel(Op.Out == TKind::PPM ? 3 : 1);
    }
}

int Run(const TOp& Op, const TArgs& A) {
    const bool second = Op.Out == TKind::Second;
    const bool writes = Op.Out != TKind::None && !second;
    if ((writes || second) == (A.Output == "-"))
        return Fail(kExitUsage, std::string(Op.Name) + (writes   ? ": OUTPUT must name a file"
                                                        : second ? ": OUTPUT must name the second image"
                                                                 : ": OUTPUT must be -"));

    // The input: readable, of a format the library knows, of the kind the operation takes.
    int32_t inCode = 0;
    TKind inKind = TKind::Any;
    {
        TRSWideFileStream file(A.Input, fmOpenRead | fmShareDenyWrite);
        inCode = DetectStreamFormat(file);
        if (inCode == 0)
            return Fail(kExitFailed, A.Input + ": not an image format the library knows");
        inKind = InputKind(inCode, file);
    }
    if (Op.In != TKind::Any && Op.In != inKind)
        return Fail(kExitUsage, std::string(Op.Name) + ": INPUT must be " + KindName(Op.In));

    // The second image of a comparison: readable, of a format the library knows.
    int32_t outCode = 0;
    if (second) {
        TRSWideFileStream file(A.Output, fmOpenRead | fmShareDenyWrite);
        outCode = DetectStreamFormat(file);
        if (outCode == 0)
            return Fail(kExitFailed, A.Output + ": not an image format the library knows");
    }
    // The output: a format the library knows by the extension, of the operation's kind.
    if (writes) {
        outCode = TRastrumIO::FileNameToFileType(A.Output, false, true);
        if (outCode == 0)
            return Fail(kExitUsage, A.Output + ": no image format has this extension");
        if (Op.Out != TKind::Any && Op.Out != OutputKind(outCode, A.Output))
            return Fail(kExitUsage, std::string(Op.Name) + ": OUTPUT must be " + KindName(Op.Out));
    }

    if (Op.Missing)
        return NotBuilt(Op.Missing);
    // What the build lacks for the request, all of it in one message.
    std::string lacking;
    for (const bool write : {false, true}) {
        if (write && !writes && !second)
            continue;
        std::string why;
        // The second image of a comparison is read, not written.
        switch (CodecAbility(write ? outCode : inCode, write && !second, why)) {
        case TAbility::Ready:
            break;
        case TAbility::NotBuilt:
            lacking += (lacking.empty() ? "" : "; ") + why;
            break;
        case TAbility::Never:
            return Fail(kExitUsage, (write ? A.Output : A.Input) + ": " + why);
        }
    }
    if (!lacking.empty())
        return NotBuilt(lacking);

    if (Op.Rows && writes) {
        TRSBitmap none;
        const std::unique_ptr<TRastrumIO> pipeIO = TRastrumIO::CreateFromBitmap(&none);
        const auto prepare = [&Op, &none](TIOParams& P) { PrepareSave(Op, none, P); };
        switch (PipeImageFile(A.Input, inCode, A.Output, outCode, pipeIO->Params(), prepare)) {
        case TRSRowReadResult::rrrDone:
            return kExitDone;
        case TRSRowReadResult::rrrFailed:
            return Fail(kExitFailed, A.Input + " -> " + A.Output + ": the image could not be converted");
        case TRSRowReadResult::rrrDeclined:
            break; // the whole image, below
        }
    }

    TRSBitmap image;
    const std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&image);
    // The graymap operations take the grey rows as they are (rs8g), not spread to colour
    // and narrowed again.
    if (Op.In == TKind::PGM)
        io->Params().SetNativePixelFormat(true);
    if (!io->LoadFromFile(A.Input, inCode) || io->Aborting())
        return Fail(kExitFailed, A.Input + ": the image could not be read");
    if (second) {
        TRSBitmap other;
        const std::unique_ptr<TRastrumIO> io2 = TRastrumIO::CreateFromBitmap(&other);
        if (!io2->LoadFromFile(A.Output, outCode) || io2->Aborting())
            return Fail(kExitFailed, A.Output + ": the image could not be read");
        if (!Op.Compare(image, other))
            return Fail(kExitUsage,
                        std::string(Op.Name) + ": the images cannot be compared (size or format)");
        return kExitDone;
    }
    // The turns whose rows go straight to the writer: the size and layout of the result, and
    // the routine that hands its rows to the writer.
    int32_t rowsW = 0, rowsH = 0;
    TRSPixelFormat rowsFormat = TRSPixelFormat::rs24RGB;
    std::function<bool(TRSRowSink&)> makeRows;
    if (Op.TurnRows && image.PixelFormat() == TRSPixelFormat::rs1g) {
        rowsW = image.Height();
        rowsH = image.Width();
        rowsFormat = TRSPixelFormat::rs1g;
        makeRows = [&image](TRSRowSink& Sink) {
            return RotateQuarterToRows(
                image, true, [&Sink](uint8_t* const* Rows, int32_t Count) { return Sink.Put(Rows, Count); });
        };
    } else if (Op.RotateRows && image.PixelFormat() == TRSPixelFormat::rs24RGB &&
               RotatedAntialiasedSize(image, kRotateDegrees, rowsW, rowsH)) {
        makeRows = [&image, rowsW](TRSRowSink& Sink) { return Rotate30Rows(image, rowsW, Sink); };
    }
    if (makeRows && writes) {
        switch (SaveRowsToFile(A.Output, outCode, rowsW, rowsH, rowsFormat, io->Params(), makeRows)) {
        case TRSRowReadResult::rrrDone:
            return kExitDone;
        case TRSRowReadResult::rrrFailed:
            return Fail(kExitFailed, A.Output + ": the image could not be written");
        case TRSRowReadResult::rrrDeclined:
            break; // the turned bitmap, below
        }
    }
    PrepareSave(Op, image, io->Params());
    if (writes) {
        io->SaveToFile(A.Output, outCode);
        if (io->Aborting())
            return Fail(kExitFailed, A.Output + ": the image could not be written");
    }
    return kExitDone;
}

} // namespace

int main(int argc, char** argv) {
    TArgs args;
    if (!ParseArgs(argc, argv, args)) {
        Usage();
        return kExitUsage;
    }
    const TOp* op = FindOp(args.Op);
    if (!op) {
        Usage();
        return Fail(kExitUsage, "unknown operation \"" + args.Op + "\"");
    }
    RegisterCodecsUnits();
    RegisterFormatsUnits();
    RegisterRastrumIOForBitmaps();
    TRSStaticUnitsScope components;
    GetGlobalSettings()->SetImageProcMaxThreads(args.Threads > 0 ? args.Threads : GetCoreCount());
    try {
        return Run(*op, args);
    } catch (const ERSException& e) {
        // A format whose subsystem this build does not have yet.
        if (e.Message() == kRSIOUnsupportedFormat)
            return NotBuilt(e.Message());
        return Fail(kExitFailed, e.Message());
    } catch (const std::exception& e) {
        return Fail(kExitFailed, e.what());
    }
}
