// Every row of the operations table, run through the frame: the same bytes with 1 to 8 bands,
// an undo entry with the row's code that brings the image back, a stop from the progress handler
// that leaves the image as it was without an entry, and refused calls (a format the row does not
// take with conversion off, no image at all) that change nothing and record nothing.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "bitmap_test_util.h"
#include "clipboard.h"
#include "proc_test_util.h"
#include "random.h"
#include "rastrumprocops.h"
#include "rsconvolve.h"
#include "rsedges.h"
#include "rsfft.h"
#include "rsfieldrecord.h"
#include "rsmorph.h"

namespace rs {
namespace opstable_test {

using test::Bytes;
using test::TTestView;

// Walks ProcOps() and runs each row through the entry of the same name in Cases(), which pairs an
// optional preparation with a call. TOpRun builds a fresh view, component, clipboard and patterned
// image, applies the preparation and then stores the image's bytes, so that a test can tell what
// the call itself changed. Rows flagged ofAnalysis must leave image and undo list alone; the
// others must leave an entry that leads back to the stored bytes. A new row needs a case here,
// since the tests look it up by name.
const test::TConversionInstalled kConv;
// The coordinates in Cases() are chosen for this size: the quadrilateral crop, for example, has a
// corner at 37,30. A smaller image would put such points outside.
constexpr int32_t kW = 40, kH = 32;

// The component on a view of one kW x kH layer, undo in memory.
struct TRun {
    // View has to stand before Proc: members are built in this order, and Proc is given the view's
    // address. On the way out Proc goes first, while the view still exists.
    TTestView View{kW, kH};
    TRastrumProc Proc{&View};
    TRun() {
        Proc.SetAttachedRastrum(&View);
        Proc.SetUndoLocation(TRSLocation::rsMemory);
        // The band test goes back to the oldest entry, so the limit must not be smaller than the
        // number of entries one call makes.
        Proc.SetUndoLimit(10);
    }
    // Goes through the view and not through the component, so it still reaches the image after a
    // test has detached the component from it.
    TRSBitmap& Image() { return *View.GetRSBitmap(); }
    // Writes the rectangle into the view's mask and then switches the selection on. The corners
    // are inclusive: 4,4 to 20,18 selects 17 x 15 pixels.
    void Select(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        View.Mask().SetRectangle(x1, y1, x2, y2, 255);
        View.Select(true);
    }
};

// How a row is called: Prepare (optional) sets the image or the clipboard up, Call runs the
// operation with arguments that change the test image.
struct TCase {
    // Runs before the bytes for comparison are stored, so what it does to the image counts as the
    // starting state. It must not leave an undo entry on the run's component, because Unchanged()
    // expects none. An empty function means there is nothing to prepare.
    std::function<void(TRun&)> Prepare;
    // Values the operations return are dropped; the tests judge a call by the image, the undo list
    // and the events.
    std::function<void(TRun&)> Call;
};

// Gives images of the test image's size, which the merge by mask needs of its source.
std::unique_ptr<TRSBitmap> Image24(uint32_t Seed) {
    return test::MakeImage(kW, kH, TRSPixelFormat::rs24RGB, Seed);
}

// A clipboard of its own holding a 12 x 9 image while a paste runs.
void PutImageOnClipboard() {
    // Writes to whatever clipboard is installed, so it belongs in a Prepare step, which TOpRun
    // runs after installing its own. The ASSERT below leaves only this helper: on failure the case
    // still goes on to its call, with the failure already noted.
    auto src = test::MakeImage(12, 9, TRSPixelFormat::rs24RGB, 77);
    auto p = TRastrumProc::CreateFromBitmap(src.get());
    ASSERT_TRUE(p->CopyToClipboard(TRSCopyPasteType::rscpFullImage));
}

std::shared_ptr<TRSFtImage> Transform() {
    auto src = Image24(5);
    auto p = TRastrumProc::CreateFromBitmap(src.get());
    // Ownership moves from the returned pointer into the shared one. The transform has to outlive
    // the image and the component it was made from, as both end with this function.
    return std::shared_ptr<TRSFtImage>(p->FTCreateImage(TRSFtImageType::rsitRGB, -1, -1).release());
}

void WithAlpha(TRun& R) {
    TRSBitmap* a = R.Image().AlphaChannel();
    // Gives the alpha channel varied values and clears its full flag, so that the alpha rows have
    // something to work on.
    test::FillPattern(*a, 31);
    a->SetFull(false);
}

// Returns one map that is built at the first call and lives to the end of the program. The lambdas
// use src, grey and ft without capturing them, which works because these are statics, and they
// must be defined before the map's users run. A second case under an existing name would be
// dropped silently by the map.
const std::map<std::string_view, TCase>& Cases() {
    using enum TRSPixelFormat;
    static const auto src = std::shared_ptr<TRSBitmap>(Image24(11));
    // Serves as the mask of MergeWithMask, so it has to be rs8g and as large as the image.
    static const auto grey = std::shared_ptr<TRSBitmap>(test::MakeImage(kW, kH, rs8g, 12));
    // One transform is shared by the runs of both rows that read it. A call that altered it would
    // make later runs start from different data.
    static const auto ft = Transform();
    static const std::map<std::string_view, TCase> cases{
        {"Clear", {{}, [](TRun& R) { R.Proc.Clear(); }}},
        {"ClearSel", {[](TRun& R) { R.Select(4, 4, 20, 18); }, [](TRun& R) { R.Proc.ClearSel(true, 0); }}},
        {"CropSel", {[](TRun& R) { R.Select(4, 4, 20, 18); }, [](TRun& R) { R.Proc.CropSel(false); }}},
        {"CastColor",
         {{},
          [](TRun& R) {
              R.Proc.CastColor(10, 10, TRGB{1, 2, 3}, 90, 1, false);
          }}},
        {"CastAlpha", {{}, [](TRun& R) { R.Proc.CastAlpha(10, 10, 128, 90, 1, false, clNone); }}},
        {"Fill",
         {{},
          [](TRun& R) {
              R.Proc.Fill(TRGB{10, 200, 30});
          }}},
        {"GradientFill",
         {{}, [](TRun& R) { R.Proc.GradientFill(0x0000FF, 0xFF0000, TRSGradientDir::gdHorizontal); }}},
        {"AlphaFill", {{}, [](TRun& R) { R.Proc.AlphaFill(100); }}},
        {"AlphaGradientFill", {{}, [](TRun& R) { R.Proc.AlphaFill(10, 250, TRSGradientDir::gdVertical); }}},
        {"SetTransparentColors",
         {{},
          [](TRun& R) {
              R.Proc.SetTransparentColors(TRGB{0, 0, 0}, TRGB{128, 128, 128}, 0);
          }}},
        {"RemoveChromaKey", {{}, [](TRun& R) { R.Proc.RemoveChromaKey(16, 0, 60.0, 0, 0, 0); }}},
        {"FeatherAlphaEdges", {WithAlpha, [](TRun& R) { R.Proc.FeatherAlphaEdges(3); }}},
        {"GuessChromaKeyColor",
         {[](TRun& R) { R.Select(2, 2, 30, 20); },
          [](TRun& R) {
              double tol = 0;
              R.Proc.GuessChromaKeyColor(&tol);
          }}},
        {"ConvertToGray", {{}, [](TRun& R) { R.Proc.ConvertToGray(); }}},
        {"ConvertToColors", {{}, [](TRun& R) { R.Proc.ConvertTo(16, TRSDitherMethod::rsDithering); }}},
        {"ConvertToPalette",
         {{},
          [](TRun& R) {
              TRGB pal[8];
              R.Proc.ConvertToPalette(8, pal, TRSDitherMethod::rsDithering);
          }}},
        {"ConvertToBWOrdered", {{}, [](TRun& R) { R.Proc.ConvertToBWOrdered(); }}},
        {"ConvertToBWThreshold", {{}, [](TRun& R) { R.Proc.ConvertToBWThreshold(128); }}},
        {"ConvertTo24Bit", {{}, [](TRun& R) { R.Proc.ConvertTo24Bit(); }}},
        {"ConvertToFormat", {{}, [](TRun& R) { R.Proc.ConvertTo(rs8g, false); }}},
        {"ConvertToBW_FloydSteinberg", {{}, [](TRun& R) { R.Proc.ConvertToBW_FloydSteinberg(); }}},
        {"ConvertToBWLocalThreshold",
         {{}, [](TRun& R) { R.Proc.ConvertToBWLocalThreshold(7, TRSThreshMode::rstMean, 0); }}},
        {"RemoveIsolatedPixels", {{}, [](TRun& R) { R.Proc.RemoveIsolatedPixels(0, 3, true); }}},
        {"RemoveNoise", {{}, [](TRun& R) { R.Proc.RemoveNoise(1, false); }}},
        {"Resample", {{}, [](TRun& R) { R.Proc.Resample(30, 20, TResampleFilter::rfTriangle, false); }}},
        {"ResampleTo",
         {{},
          [](TRun& R) {
              // The result goes into a bitmap that ends with the lambda; the tests look at the
              // component's own image alone.
              TRSBitmap t;
              R.Proc.ResampleTo(t, 20, 10, TResampleFilter::rfTriangle, false);
          }}},
        {"ImageResize",
         {{}, [](TRun& R) { R.Proc.ImageResize(50, 40, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, 255); }}},
        {"FlipHorizontal", {{}, [](TRun& R) { R.Proc.Flip(TFlipDir::fdHorizontal); }}},
        {"FlipVertical", {{}, [](TRun& R) { R.Proc.Flip(TFlipDir::fdVertical); }}},
        {"Rotate", {{}, [](TRun& R) { R.Proc.Rotate(30.0, TRSAntialiasMode::rsrBilinear, clNone); }}},
        {"CutFullImage",
         {{}, [](TRun& R) { R.Proc.CutToClipboard(TRSCopyPasteType::rscpFullImage, false, false); }}},
        {"DeleteFullImage",
         {{}, [](TRun& R) { R.Proc.CutToClipboard(TRSCopyPasteType::rscpFullImage, false, true); }}},
        {"CutSelection",
         {[](TRun& R) { R.Select(4, 4, 20, 18); },
          [](TRun& R) { R.Proc.CutToClipboard(TRSCopyPasteType::rscpSelection, false, false); }}},
        {"DeleteSelection",
         {[](TRun& R) { R.Select(4, 4, 20, 18); },
          [](TRun& R) { R.Proc.CutToClipboard(TRSCopyPasteType::rscpSelection, false, true); }}},
        {"PasteFullImage",
         {[](TRun&) { PutImageOnClipboard(); },
          [](TRun& R) { R.Proc.PasteFromClipboard(TRSCopyPasteType::rscpFullImage, false, false, false); }}},
        {"PasteFit",
         {[](TRun& R) {
              PutImageOnClipboard();
              // The box is 27 x 17 for a 12 x 9 picture. The ratios, 2.25 across and 1.89 down,
              // differ, so a fit that keeps proportions and a full stretch are different pictures.
              R.Select(4, 4, 30, 20);
          },
          [](TRun& R) { R.Proc.PasteFromClipboard(TRSCopyPasteType::rscpSelection, false, true, false); }}},
        {"PasteStretch",
         {[](TRun& R) {
              PutImageOnClipboard();
              R.Select(4, 4, 30, 20);
          },
          [](TRun& R) { R.Proc.PasteFromClipboard(TRSCopyPasteType::rscpSelection, false, false, true); }}},
        {"PointPasteFromClip",
         {[](TRun&) { PutImageOnClipboard(); }, [](TRun& R) { R.Proc.PointPasteFromClip(5, 5, false); }}},
        {"HSLvar", {{}, [](TRun& R) { R.Proc.HSLvar(20, 10, 5); }}},
        {"HSVvar", {{}, [](TRun& R) { R.Proc.HSVvar(20, 10, 5); }}},
        {"Contrast", {{}, [](TRun& R) { R.Proc.Contrast(1.5); }}},
        {"IntensityRGBAll", {{}, [](TRun& R) { R.Proc.IntensityRGBAll(10, -10, 20); }}},
        {"Threshold",
         {{},
          [](TRun& R) {
              R.Proc.Threshold(TRGB{50, 50, 50}, TRGB{200, 200, 200}, TRGB{0, 0, 0}, TRGB{255, 255, 255});
          }}},
        {"Threshold2", {{}, [](TRun& R) { R.Proc.Threshold2(60, 180, true, true, true); }}},
        {"HistAutoEqualize", {{}, [](TRun& R) { R.Proc.HistAutoEqualize(); }}},
        {"HistEqualize",
         {{},
          [](TRun& R) {
              R.Proc.HistEqualize(TRGB{10, 10, 10}, TRGB{240, 240, 240});
          }}},
        {"AdjustLevels", {{}, [](TRun& R) { R.Proc.AdjustLevels(10, 128, 240, 0, 255); }}},
        {"Negative", {{}, [](TRun& R) { R.Proc.Negative(); }}},
        {"CastColorRange",
         {{},
          [](TRun& R) {
              R.Proc.CastColorRange(TRGB{0, 0, 0}, TRGB{128, 128, 128}, TRGB{255, 0, 0});
          }}},
        {"MatchHSVRange",
         {{},
          [](TRun& R) {
              R.Proc.MatchHSVRange(0, 180, 0, 99, 0, 99, true, TRGB{0, 0, 255}, false, {});
          }}},
        {"ConvertToSepia", {{}, [](TRun& R) { R.Proc.ConvertToSepia(20); }}},
        {"ChannelImages", {{}, [](TRun& R) { R.Proc.GetRGBChannel(0); }}},
        {"SetFromRGBChannels",
         {{},
          [](TRun& R) {
              // The three channels come from different seeds and stay alive until the call
              // returns, as they are passed by reference.
              auto r = Image24(1), g = Image24(2), b = Image24(3);
              R.Proc.SetFromRGBChannels(*r, *g, *b);
          }}},
        {"CalcAverageRGB", {{}, [](TRun& R) { R.Proc.CalcAverageRGB(0); }}},
        {"CalcStdDev", {{}, [](TRun& R) { R.Proc.CalcStdDev(); }}},
        {"CalcImageTransparency", {WithAlpha, [](TRun& R) { R.Proc.CalcImageTransparency(128); }}},
        {"SkewDetection", {{}, [](TRun& R) { R.Proc.SkewDetection(40, 10, 1.0, false); }}},
        {"Convolve",
         {{},
          [](TRun& R) {
              // The nine weights add up to 16, the divisor, so a flat area keeps its brightness.
              R.Proc.Convolve({1, 2, 1, 2, 4, 2, 1, 2, 1}, 3, 3, 16.0);
          }}},
        {"ApplyFilter",
         {{},
          [](TRun& R) {
              TGraphFilter f;
              // Four times -1 around a 5 adds up to 1, the same as the divisor, so with corners of
              // zero a flat area keeps its value while differences between neighbours grow. The
              // corners are left as TGraphFilter makes them.
              f.Values[0][1] = f.Values[1][0] = f.Values[1][2] = f.Values[2][1] = -1;
              f.Values[1][1] = 5;
              f.Divisor = 1;
              R.Proc.ApplyFilter(f);
          }}},
        {"Blur", {{}, [](TRun& R) { R.Proc.Blur(2.0); }}},
        {"MotionBlur", {{}, [](TRun& R) { R.Proc.MotionBlur(30.0, 3, 2); }}},
        {"Maximum", {{}, [](TRun& R) { R.Proc.Maximum(3); }}},
        {"Minimum", {{}, [](TRun& R) { R.Proc.Minimum(3); }}},
        {"Opening", {{}, [](TRun& R) { R.Proc.Opening(3); }}},
        {"Closing", {{}, [](TRun& R) { R.Proc.Closing(3); }}},
        {"Sharpen", {{}, [](TRun& R) { R.Proc.Sharpen(50, 1); }}},
        {"UnsharpMask", {{}, [](TRun& R) { R.Proc.UnsharpMask(2.0, 1.0, 0); }}},
        {"EdgeDetect_Sobel", {{}, [](TRun& R) { R.Proc.EdgeDetect_Sobel(); }}},
        {"MedianFilter",
         {{}, [](TRun& R) { R.Proc.MedianFilter(3, 3, 0, 0, 1, 0, TRSMedFilType::mfMedianFilter); }}},
        {"SymmetricNearestNeighbour", {{}, [](TRun& R) { R.Proc.SymmetricNearestNeighbour(2); }}},
        {"Deinterlace", {{}, [](TRun& R) { R.Proc.Deinterlace(TRSDeinterlaceMode::rsdIntelliMerge); }}},
        {"Merge", {{}, [](TRun& R) { R.Proc.Merge(src.get(), 50); }}},
        {"MergeWithMask", {{}, [](TRun& R) { R.Proc.Merge(src.get(), grey.get()); }}},
        {"Lens", {{}, [](TRun& R) { R.Proc.Lens(20, 15, 20, 20, 2.0); }}},
        {"Wave", {{}, [](TRun& R) { R.Proc.Wave(3, 6, 0, false); }}},
        {"BumpMapping",
         {{},
          [](TRun& R) {
              R.Proc.BumpMapping(20, 15, 10, 10, 50, TRGB{0, 0, 255});
          }}},
        {"FTCreateImage", {{}, [](TRun& R) { R.Proc.FTCreateImage(TRSFtImageType::rsitRGB, -1, -1); }}},
        {"FTConvertFrom", {{}, [](TRun& R) { R.Proc.FTConvertFrom(*ft); }}},
        {"FTDisplayFrom", {{}, [](TRun& R) { R.Proc.FTDisplayFrom(*ft); }}},
        {"WriteHiddenData", {{}, [](TRun& R) { R.Proc.WriteHiddenText("hidden"); }}},
        {"ReadHiddenData", {{}, [](TRun& R) { R.Proc.ReadHiddenText(); }}},
        {"TextOut",
         {{}, [](TRun& R) { R.Proc.TextOut(2, 2, "Ab", "DejaVu Sans", 10, clBlack, {}, 0, true, false); }}},
        {"EdgeDetect_ShenCastan", {{}, [](TRun& R) { R.Proc.EdgeDetect_ShenCastan(0.9, 0.9, 10, 1, true); }}},
        {"WallisFilter", {{}, [](TRun& R) { R.Proc.WallisFilter(7, 7, 128, 40, 1.0, 1, 255, false); }}},
        {"AutoSharp", {{}, [](TRun& R) { R.Proc.AutoSharp(50, 0.5); }}},
        {"FTClearZone", {{}, [](TRun& R) { R.Proc.FTClearZone(2, 2, 10, 10, false); }}},
        {"AddSoftShadow", {{}, [](TRun& R) { R.Proc.AddSoftShadow(2.0, 3, 2, false, 0x000000, 80, 10); }}},
        {"AddInnerShadow", {{}, [](TRun& R) { R.Proc.AddInnerShadow(2.0, 2, 2, 0x000000); }}},
        {"Encrypt",
         {{},
          [](TRun& R) { R.Proc.Encrypt(std::string("0123456789abcdef"), TRSEncryptionAlgorithm::rseaTEA); }}},
        {"Decrypt",
         {{},
          [](TRun& R) { R.Proc.Decrypt(std::string("0123456789abcdef"), TRSEncryptionAlgorithm::rseaTEA); }}},
        {"PencilSketch",
         {{},
          [](TRun& R) {
              // RandSeed is global and moves on as numbers are drawn. Setting it right before the
              // call gives each band count the same sequence; otherwise the runs would differ for
              // a reason that has nothing to do with bands.
              RandSeed = 99;
              R.Proc.PencilSketch(false, 4, 3, 2, 1.0, 1.0, 0.5, 0.8, 0.5, 0.5, false);
          }}},
        {"Pixelize", {{}, [](TRun& R) { R.Proc.Pixelize(10); }}},
        {"Random",
         {{},
          [](TRun& R) {
              // Seeded here for the same reason as in PencilSketch: the runs are compared byte for
              // byte.
              RandSeed = 1234;
              R.Proc.Random(0, 20);
          }}},
        {"PaintMark",
         {{},
          [](TRun& R) {
              R.Proc.PaintMark(3, TRGB{0, 0, 255});
          }}},
        {"RoundImage", {{}, [](TRun& R) { R.Proc.RoundImage(8, 8); }}},
        {"Reflection", {{}, [](TRun& R) { R.Proc.Reflection(0, 255, 100); }}},
        {"Crop", {{}, [](TRun& R) { R.Proc.Crop(3, 2, 30, 25); }}},
        {"CropQuadrilateral",
         {{},
          [](TRun& R) {
              // The array type is written out to select the overload that takes four corners
              // instead of a rectangle. The corners go round in order, starting near 0,0 and
              // continuing along the top edge.
              R.Proc.Crop(
                  std::array<TDPoint, 4>{TDPoint{2, 3}, TDPoint{35, 1}, TDPoint{37, 30}, TDPoint{1, 28}});
          }}},
        {"RotateAndCrop",
         {{},
          [](TRun& R) {
              R.Proc.RotateAndCrop(20.0, TRSAntialiasMode::rsrNone, 1.0, TRSCropAlgorithm::rscaAngledPhoto);
          }}},
        {"MakeTile", {{}, [](TRun& R) { R.Proc.MakeTile(2, 2); }}},
        {"PerspectiveDraw",
         {{}, [](TRun& R) { R.Proc.PerspectiveDraw(src.get(), 2, 2, 30, 4, 28, 25, 3, 28, -1, -1, true); }}},
        {"ProjectDraw",
         {{},
          [](TRun& R) {
              R.Proc.ProjectDraw(src.get(), 20, 16, 30, 20, 500.0, 0, 0, 20.0, 10.0, -1, -1, true);
          }}},
        {"GammaCorrect",
         {{},
          [](TRun& R) {
              R.Proc.GammaCorrect(1.8,
                                  TRSChannels{TRSChannel::rscRed, TRSChannel::rscGreen, TRSChannel::rscBlue});
          }}},
        {"AdjustGainOffset", {{}, [](TRun& R) { R.Proc.AdjustGainOffset(); }}},
        {"AdjustSaturation", {{}, [](TRun& R) { R.Proc.AdjustSaturation(40); }}},
        {"AdjustTint", {{}, [](TRun& R) { R.Proc.AdjustTint(40); }}},
        {"AdjustBrightnessContrastSaturation",
         {{}, [](TRun& R) { R.Proc.AdjustBrightnessContrastSaturation(10, 20, 30); }}},
        {"AdjustTemperature", {{}, [](TRun& R) { R.Proc.AdjustTemperature(3000); }}},
        {"Intensity", {{}, [](TRun& R) { R.Proc.Intensity(10, 200, 30, false, true, true, true); }}},
        {"Contrast3", {{}, [](TRun& R) { R.Proc.Contrast3(40, 128, true, true, true); }}},
        {"DisposeChannels", {{}, [](TRun& R) { R.Proc.DisposeChannels("rgb"); }}},
        {"ShiftChannel", {{}, [](TRun& R) { R.Proc.ShiftChannel(3, 2, TRSChannel::rscRed, -1); }}},
        {"MapGrayToColor",
         {{},
          [](TRun& R) {
              // Gives each of the 256 levels a colour of its own: level 0 becomes 255,0,9 and
              // level 255 becomes 0,255,9. Two levels mixed up would therefore show in the bytes.
              std::array<TRGB, 256> map{};
              for (int i = 0; i < 256; ++i)
                  map[i] = TRGB{static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i), 9};
              R.Proc.MapGrayToColor(map.data(), 256);
          }}},
        {"Colorize", {{}, [](TRun& R) { R.Proc.Colorize(120, 99, 1.0); }}},
        {"Contrast2", {{}, [](TRun& R) { R.Proc.Contrast2(1.0); }}},
        {"AdjustLumSatHistogram", {{}, [](TRun& R) { R.Proc.AdjustLumSatHistogram(1.0, 1.0); }}},
        {"RemoveRedEyes", {{}, [](TRun& R) { R.Proc.RemoveRedEyes(); }}},
        {"RadialStretch",
         {{}, [](TRun& R) { R.Proc.RadialStretch(0, 0, 0.1, 0.9, 0, 0, 0, 1, 0, 0, -0.1, 1.1); }}},
        {"WhiteBalance_Coef", {{}, [](TRun& R) { R.Proc.WhiteBalance_Coef(1.2, 1.0, 0.8); }}},
        {"WhiteBalance_GrayWorld", {{}, [](TRun& R) { R.Proc.WhiteBalance_GrayWorld(); }}},
        {"WhiteBalance_WhiteAt", {{}, [](TRun& R) { R.Proc.WhiteBalance_WhiteAt(5, 5); }}},
        {"WhiteBalance_AutoWhite", {{}, [](TRun& R) { R.Proc.WhiteBalance_AutoWhite(); }}},
        {"ComputeImageEquality",
         {{},
          [](TRun& R) {
              // Room for the ten measures the call takes. Their values are not looked at here;
              // what counts is that comparing leaves the image and the undo list alone.
              double v[10];
              R.Proc.ComputeImageEquality(*src, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
          }}},
        {"CompareWith", {{}, [](TRun& R) { R.Proc.CompareWith(*src, nullptr); }}},
        {"CompareHistogramWith",
         {{}, [](TRun& R) { R.Proc.CompareHistogramWith(*src, TRSCmpMode::rscmpRMSE, false); }}},
        {"GetDominantColor",
         {{},
          [](TRun& R) {
              TRGB c;
              R.Proc.GetDominantColor(c);
          }}},
        {"CalcDensityHistogram",
         {{},
          [](TRun& R) {
              std::vector<int32_t> v, h;
              R.Proc.CalcDensityHistogram(v, h, 100, 100);
          }}},
        {"CalcOrientation", {{}, [](TRun& R) { R.Proc.CalcOrientation(); }}},
        {"SkewDetectionFine", {{}, [](TRun& R) { R.Proc.SkewDetectionFine(0, 0.5, 10, false); }}},
        {"AutoVevirUdhance1", {{}, [](TRun& R) { R.Proc.AutoVevirUdhance1(20, 45, 50, 1); }}},
        {"AutoVevirUdhance2", {{}, [](TRun& R) { R.Proc.AutoVevirUdhance2(3, 2, 2.0, 40, false); }}},
        {"AutoVevirUdhance3", {{}, [](TRun& R) { R.Proc.AutoVevirUdhance3(2.2, 120); }}},
        {"SeparateObjects", {{}, [](TRun& R) { R.Proc.SeparateObjects(1, true); }}},
    };
    return cases;
}

// A scope with an in-memory clipboard of its own.
struct TClipboardScope {
    // SetClipboard hands back the clipboard that was installed before, and this member keeps it
    // until the scope ends. Nested scopes have to end in reverse order to restore the right one.
    std::unique_ptr<TClipboard> Previous = SetClipboard(std::make_unique<TMemoryClipboard>());
    // The call returns the scope's own clipboard, and since that result is dropped, it is
    // destroyed here.
    ~TClipboardScope() { SetClipboard(std::move(Previous)); }
};

// The format a row is run in: rs24RGB when it takes it as it is, else its first format.
TRSPixelFormat FormatFor(const TRSProcOp& Op) {
    // An empty set names no format to insist on, so such a row is run in rs24RGB as well.
    // RefusedCallsRecordNothing skips its format part for the same rows.
    if (Op.Formats.Empty() || Op.Formats.Contains(TRSPixelFormat::rs24RGB))
        return TRSPixelFormat::rs24RGB;
    // Tries the enumerators from 0 upwards, so the first format is the one with the lowest value,
    // which keeps the choice the same in each run.
    for (int i = 0; i < TRSPixelFormatCount; ++i)
        if (Op.Formats.Contains(static_cast<TRSPixelFormat>(i)))
            return static_cast<TRSPixelFormat>(i);
    // Not reached as long as the enumerators lie below TRSPixelFormatCount: the set is not empty
    // here, so the loop finds a member.
    return TRSPixelFormat::rs24RGB;
}

// A run of one row: the image in the row's format (pattern Seed), Prepare, then Call.
struct TOpRun : TRun {
    // Built after the base's view and component but before the constructor body, so the clipboard
    // is already replaced when Prepare runs. It is restored before the component and the view are
    // destroyed.
    TClipboardScope Board;
    std::vector<uint8_t> Before;
    // Convert is turned off by the refusal test alone, where the component must turn a format down
    // instead of converting the image. The allocation is checked with EXPECT because a fatal
    // ASSERT returns from its function and cannot be used in a constructor.
    TOpRun(const TCase& Case, TRSPixelFormat Format, bool Convert = true) {
        Proc.SetAutoConvertFormat(Convert);
        EXPECT_TRUE(Image().Allocate(kW, kH, Format));
        // The seed is fixed, so runs with different band counts start from the same bytes.
        test::FillPattern(Image(), 4711);
        if (Case.Prepare)
            Case.Prepare(*this);
        // Taken after Prepare, so that its changes are not mistaken for those of the call.
        Before = Bytes(Image());
    }
    // Asks for both conditions: a call that left the bytes as they were but recorded an entry
    // counts as a change too.
    bool Unchanged() { return Bytes(Image()) == Before && Proc.UndoCount() == 0; }
    bool HasEntryOf(const TRSProcOp& Op) {
        // Looks through the whole list, since the row's entry need not be the newest one when a
        // call records more than once.
        for (int32_t i = 0; i < Proc.UndoCount(); ++i) {
            TRSUndoSource s;
            // Set anew for each entry, so that a code read from the previous one cannot be taken
            // for this one's.
            int32_t code = -1;
            Proc.GetUndoInfo(i, s, code);
            if (code == static_cast<int32_t>(Op.ID))
                return true;
        }
        return false;
    }
};

bool Records(const TRSProcOp& Op) {
    return !Op.Has(TRSProcOpFlag::ofAnalysis);
}

TEST(OperationsTable, EveryRowHasACaseAndAWellFormedRow) {
    std::set<std::string_view> names;
    for (const TRSProcOp& op : ProcOps()) {
        SCOPED_TRACE(std::string(op.Name));
        EXPECT_TRUE(names.insert(op.Name).second) << "two rows of one name";
        // Compares addresses: looking a row up by its operation must lead to the table's own row,
        // not to an equal copy or to another row of the same operation.
        EXPECT_EQ(&ProcOp(op.Operation), &op);
        // Uses count() and a non-fatal check, so that one run lists the missing cases together,
        // where at() would throw at the first.
        EXPECT_TRUE(Cases().count(op.Name)) << "no case for the row";
        // Reading rows record nothing; the others have a caption.
        if (op.Has(TRSProcOpFlag::ofAnalysis))
            EXPECT_EQ(op.ID, TRSProcOpID::opNone);
        else
            EXPECT_FALSE(ProcCaption(op.Caption).empty());
    }
    // The names are unique and have a case each by now, so equal sizes mean that no case is left
    // over, for example after a row was renamed.
    EXPECT_EQ(names.size(), Cases().size()) << "a case without a row";
}

// Every row names its parameter record: one made from the row holds the defaults of its
// table and takes values by name, so a dialog page, a command or a test can be made from the
// row alone.
TEST(OperationsTable, EveryRowNamesItsParameterRecord) {
    std::map<std::string_view, std::string_view> withFields;
    for (const TRSProcOp& op : ProcOps()) {
        SCOPED_TRACE(std::string(op.Name));
        // Fatal, because the pointer is dereferenced in the next statement.
        ASSERT_NE(op.Params, nullptr);
        const TRSRecordInstance made(*op.Params);
        const TRSFieldRecord rec = made.Record();
        for (std::size_t i = 0; i < rec.Count(); ++i)
            EXPECT_EQ(rec.GetText(i), rec.DefaultText(i)) << rec.Facts(i).Name;
        // Rows with fields are collected for the comparison with the fixed list below; a row
        // without any has to name the shared empty record instead of one of its own.
        if (rec.Count() > 0)
            withFields[op.Name] = op.Params->Name;
        else
            EXPECT_EQ(op.Params->Name, "TRSNoParams");
    }
    // Lists the rows that have parameter fields. Comparing whole maps catches a missing row, an
    // extra one and a wrong record name alike, so giving another row a record means adding it
    // here.
    const std::map<std::string_view, std::string_view> expected = {
        {"AutoSharp", "TRSAutoSharpParams"},
        {"AutoVevirUdhance1", "TRSAutoEnhance1Params"},
        {"EdgeDetect_ShenCastan", "TRSShenCastanParams"},
        {"PencilSketch", "TRSPencilSketchParams"},
        {"WallisFilter", "TRSWallisParams"}};
    EXPECT_EQ(withFields, expected);

    // The record made from the row is the operation's own type.
    const TRSRecordInstance made(*ProcOp(TRSProcOperation::WallisFilter).Params);
    const TRSFieldRecord rec = made.Record();
    const int32_t mean = rec.IndexOf("mean");
    // An index of -1 would turn into a huge number in the casts to size_t below, so the test has
    // to end here.
    ASSERT_GE(mean, 0);
    EXPECT_TRUE(rec.SetText(static_cast<std::size_t>(mean), "70"));
    // Text that is not a number is refused, and the next check shows that the 70 set before
    // survives it.
    EXPECT_FALSE(rec.SetText(static_cast<std::size_t>(mean), "seventy"));
    // Reads the member of the real struct, which proves that SetText wrote into it and not into a
    // copy of the text. The cast is valid only while the row names TRSWallisParams.
    EXPECT_EQ(static_cast<const TRSWallisParams*>(rec.Object())->Mean, 70);
    EXPECT_EQ(rec.IndexOf("NoSuchField"), -1);
}

// Same bytes with 1 to 8 bands; the row's undo entry brings the image back.
TEST(OperationsTable, EveryOperationGivesTheSameBytesWithOneToEightBands) {
    for (const TRSProcOp& op : ProcOps()) {
        SCOPED_TRACE(std::string(op.Name));
        // at() throws for a row without a case, which fails the test instead of skipping the row.
        const TCase& c = Cases().at(op.Name);
        std::vector<uint8_t> first;
        for (int32_t bands = 1; bands <= 8; ++bands) {
            SCOPED_TRACE(bands);
            // Has a name so that it lasts to the end of the loop body; an unnamed temporary would
            // be gone before the operation runs.
            test::TBands b(bands);
            // A new run for each band count, so neither the result nor the undo list of the
            // previous one can carry over.
            TOpRun run(c, FormatFor(op));
            c.Call(run);
            // Copied before the undo below, which overwrites the image.
            const std::vector<uint8_t> after = Bytes(run.Image());
            // The run with one band is the reference for the other seven. The vectors are compared
            // inside EXPECT_TRUE, so a failure prints the message and not thousands of byte
            // values.
            if (bands == 1)
                first = after;
            else
                EXPECT_TRUE(after == first) << "bands change the result";
            if (!Records(op)) {
                // Checked for each band count; reading rows then skip the undo part, as they have
                // no entry to go back to.
                EXPECT_TRUE(run.Unchanged()) << "a reading operation changed the image or recorded";
                continue;
            }
            EXPECT_TRUE(run.HasEntryOf(op)) << "no undo entry with the row's code";
            // The oldest entry holds the image as it was before the call.
            run.Proc.UndoAt(run.Proc.UndoCount() - 1, true);
            EXPECT_TRUE(Bytes(run.Image()) == run.Before) << "undo did not bring the image back";
        }
    }
}

// A progress handler that stops at its first call: the image stays as it was, no entry stays.
// Operations that report nothing before they finish cannot be stopped; for them the stop comes
// with the finish and the result stays, with its entry.
TEST(OperationsTable, AStopLeavesTheImageAsItWas) {
    for (const TRSProcOp& op : ProcOps()) {
        SCOPED_TRACE(std::string(op.Name));
        const TCase& c = Cases().at(op.Name);
        test::TBands b(4);
        TOpRun run(c, FormatFor(op));
        bool finished = false;
        // callsAtFinish keeps the number of reports made by the time OnFinishWork fires. If the
        // finish's 100 was the first report it is 1; if a report of, say, 50 came before it, it is
        // at least 2 and the stop should have worked.
        int32_t calls = 0, callsAtFinish = 0;
        run.Proc.OnFinishWork = [&](TObject*) {
            finished = true;
            callsAtFinish = calls;
        };
        run.Proc.OnProgress = [&](TObject*, int32_t) {
            // Asks for the stop once; later reports are merely counted.
            if (++calls == 1)
                run.Proc.SetAborting(true);
        };
        c.Call(run);
        if (!Records(op)) {
            EXPECT_TRUE(run.Unchanged()) << "a reading operation changed the image or recorded";
            continue;
        }
        // Two outcomes need no further check: no report came, so no stop was ever asked for, or
        // the stop worked and left neither a change nor an entry.
        if (calls == 0 || run.Unchanged())
            continue;
        // Otherwise the operation reported nothing before it finished: the stop came with the
        // finish's own report of 100, and there was nothing left to stop.
        EXPECT_TRUE(finished && callsAtFinish == 1)
            << "a stopped operation changed the image or left an entry";
    }
}

// A format the row does not take, with conversion off, and no image at all: nothing changes,
// nothing is recorded, nothing finishes.
TEST(OperationsTable, RefusedCallsRecordNothing) {
    for (const TRSProcOp& op : ProcOps()) {
        SCOPED_TRACE(std::string(op.Name));
        const TCase& c = Cases().at(op.Name);
        if (!op.Formats.Empty()) {
            // rs32f serves as the format to be refused, which holds only while no row with a
            // format list includes it. The last argument turns conversion off; with it on, the
            // image might be converted and the call go through.
            TOpRun run(c, TRSPixelFormat::rs32f, false);
            bool finished = false;
            run.Proc.OnFinishWork = [&](TObject*) { finished = true; };
            // Stands outside a try block, so a wrong format has to be refused quietly; an
            // exception would fail the test.
            c.Call(run);
            EXPECT_TRUE(run.Unchanged()) << "a refused format changed the image or recorded";
            EXPECT_FALSE(finished);
        }
        // The run above ended with its block, so its clipboard has been put back before this one
        // installs another.
        TOpRun run(c, FormatFor(op));
        // View and bitmap are both detached, and the ASSERT confirms that no image is left;
        // otherwise the call would simply run and the checks below would blame the operation.
        run.Proc.SetAttachedRastrum(nullptr);
        run.Proc.SetAttachedRSBitmap(nullptr);
        ASSERT_EQ(run.Proc.AttachedRSBitmap(), nullptr);
        bool finished = false;
        run.Proc.OnFinishWork = [&](TObject*) { finished = true; };
        // Without an image an operation may either return or throw ERSException. Other exceptions
        // are not caught and fail the test.
        try {
            c.Call(run);
        } catch (const ERSException&) {
            // "Active layer does not contain bitmap"
        }
        EXPECT_EQ(run.Proc.UndoCount(), 0);
        EXPECT_FALSE(finished);
        // Image() still finds the bitmap through the view, so a component that had kept a pointer
        // to it and written there would be noticed.
        EXPECT_TRUE(Bytes(run.Image()) == run.Before) << "the view's image changed after it was detached";
    }
}

} // namespace opstable_test
} // namespace rs
