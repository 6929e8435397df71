/*
 * Describes each image operation as data and derives the enum, the table and the parameter lookup
 * from one macro list. RS_PROC_OPS is expanded once here into TRSProcOperation and once in the
 * source file into the array of TRSProcOp, so an operation's enum value is also its index in the
 * table. RS_PROC_OP_PARAMS adds a record type to a few rows. A caller takes a row through ProcOp
 * or walks them through ProcOps, then reads the undo code, caption, formats and flags from it. The
 * rows are constant and shared, so they hold no state of a running operation.
 */
#pragma once
// The table of the processing component's operations. One row per operation (an overload
// that differs in formats or undo code has a row of its own): its name, the undo operation
// code, the undo caption word, the pixel formats it works on as they are (empty: any; others
// are converted by the frame when automatic conversion is on) and how the frame runs it.
// Every operation builds its frame request from its row, so a code, a caption or a format set
// is written in one place, and the operations test walks the same rows.
#include <cstdint>
#include <span>
#include <string_view>

#include "rsdefs.h"
#include "rsmsgwords.h"
#include "tset.h"

namespace rs {

// A forward declaration is enough because TRSProcOp holds just a pointer. Code that reads the
// record's fields has to include rsfieldrecord.h.
struct TRSRecordType;

// The undo operation codes: the number recorded with an undo entry and reported by
// GetUndoInfo / GetRedoInfo. The values are public (callers and stored sessions compare them).
enum class TRSProcOpID : int32_t {
    // Zero does not identify an operation. The analysis rows carry it too, SaveUndoOfLayer and
    // SaveRedoOfLayer record it, and GetUndoInfo gives it for a negative position, where the
    // source is rsuUnknown.
    opNone = 0, // the Fourier transform's image replacements
    opInnerShadow = 1,
    opSoftShadow = 2,
    opBrightnessContrastSaturation = 3,
    // AdjustGainOffset takes 48-bit images as they are, so their depth is not reduced to 24 bits
    // first.
    opGainOffset = 4,
    opLumSatHistogram = 5,
    opSaturation = 6,
    opTemperature = 7,
    opTint = 8,
    // Recorded by ApplyFilter. Convolve has its own code, 37, and its own caption.
    opFilter = 9,
    // The three automatic enhancements share one caption, so in an undo list just the codes 10, 11
    // and 12 tell them apart. The first is also the one with a parameter record.
    opAutoEnhance1 = 10,
    opAutoEnhance2 = 11,
    opAutoEnhance3 = 12,
    opAutoSharpen = 13,
    opBlur = 14,
    opBumpMap = 15,
    // Recorded by the CastAlpha row, which takes 24-bit images alone, while CastColor also takes
    // rs32RGB.
    opAlphaFloodFill = 16,
    opFloodFill = 17,
    opCastColorRange = 18,
    // Shared by Clear and DeleteFullImage, which also have the same caption. They differ in flags:
    // DeleteFullImage is silent, so its body has to report the change. The value 19 on the very
    // first row shows that codes do not follow the row order.
    opClear = 19,
    // Belongs to ClearSel and is not the same as opDeleteSelection, 131. ClearSel raises without
    // an image, DeleteSelection is refused quietly.
    opClearSelection = 20,
    // Closing, opening, maximum and minimum accept 1-bit images directly, so a black and white
    // scan keeps its format through them.
    opClosing = 21,
    opColorize = 22,
    // The three contrast codes have one caption in common. Contrast accepts rs32RGB as well,
    // whereas Contrast2 and Contrast3 take rs24RGB alone.
    opContrast = 23,
    opContrast2 = 24,
    opContrast3 = 25,
    // The row ignores the selection, since a bitmap has one pixel format and one palette for all
    // its pixels.
    opConvertToColors = 26,
    // Runs on the target itself as well as over the whole image, unlike the other conversions to a
    // fixed format, which have the whole-image flag alone.
    opConvertToFormat = 27,
    opConvertTo24Bit = 28,
    // The number 29 is not assigned. The values are written out so that such a gap, or a new entry
    // in the middle, shifts no later code.
    opBWFloydSteinberg = 30,
    // The four black and white conversions, 30 to 33, show the same Monochrome caption, so a
    // caller that must know the method has to compare the code.
    opBWLocalThreshold = 31,
    opBWOrdered = 32,
    opBWThreshold = 33,
    // Has no whole-image flag, so unlike the palette and black and white conversions it can be
    // limited to a selection.
    opConvertToGray = 34,
    opConvertToPalette = 35,
    opSepia = 36,
    opConvolve = 37,
    // Stands for both Crop and CropQuadrilateral, with one caption. The rows are separate because
    // the quadrilateral form accepts a limited format set while Crop takes any.
    opCrop = 38,
    // The CropSel row runs as a recorded body, so it does not carry ofChangesSize, which speaks
    // about a pixel rule.
    opCropToSelection = 39,
    opDecrypt = 40,
    opDeinterlace = 41,
    opReorderChannels = 42,
    // Takes 24-bit images and a parameter record. The Sobel row has the same caption and flags but
    // takes any format and has no record.
    opEdgeShenCastan = 43,
    opEdgeSobel = 44,
    opEncrypt = 45,
    opFeatherEdges = 46,
    // Four rows record this code: Fill, GradientFill, AlphaFill and AlphaGradientFill. An undo
    // entry with 47 therefore does not say whether colour or alpha was filled.
    opFill = 47,
    opFlipHorizontal = 48,
    opFlipVertical = 49,
    // An ordinary pixel rule on 24-bit images, while FTConvertFrom and FTDisplayFrom are recorded
    // bodies with code 0.
    opFTClearZone = 50,
    opGamma = 51,
    opHistAutoEqualize = 52,
    opHistEqualize = 53,
    opHSL = 54,
    opHSV = 55,
    opIntensity = 56,
    // Shares its caption with opSetFromRGBChannels, 133, so the code is what separates the two.
    opIntensityRGB = 57,
    opLens = 58,
    opTile = 59,
    opMapGrayToColor = 60,
    opMatchHSVRange = 61,
    opMaximum = 62,
    opMedian = 63,
    opMerge = 64,
    opMergeWithMask = 65,
    opMinimum = 66,
    opMotionBlur = 67,
    opNegative = 68,
    opOpening = 69,
    opPaintMark = 70,
    // The paste codes 71, 73, 88 and 89 share the Paste caption, and their rows are all recorded
    // and silent.
    opPaste = 71,
    opPerspectiveDraw = 72,
    opPointPaste = 73,
    opProjectDraw = 74,
    opRadialStretch = 75,
    opRandomize = 76,
    // Reflection changes the image size without the whole-image or in-place flag, the one row with
    // this combination.
    opReflection = 77,
    opRemoveChromaKey = 78,
    // This row and RemoveNoise accept 1-bit images and nothing else, so other formats depend on
    // the automatic conversion.
    opRemoveIsolatedPixels = 79,
    opRemoveNoise = 80,
    opRemoveRedEyes = 81,
    // Resample raises when there is no image, whereas ImageResize, code 83, has the same flags
    // plus ofQuiet and is refused without an error.
    opResample = 82,
    opCanvasResize = 83,
    opRotate = 84,
    // Although Rotate and Crop are pixel rules, the combined row is a recorded body that reports
    // its own changes.
    opRotateAndCrop = 85,
    opRoundImage = 86,
    // For a cut of the selection. Cutting the full image is recorded as opCut, 111, with another
    // caption.
    opCutSelection = 87,
    opPasteFit = 88,
    opPasteStretch = 89,
    opTransparentColor = 90,
    opSharpen = 91,
    opShiftChannel = 92,
    opInsertText = 93,
    opThreshold = 94,
    // Shares its caption with opThreshold but takes 24-bit images alone, without rs32RGB.
    opThreshold2 = 95,
    // The numbers 96 to 99 are not assigned, and neither are 112 to 130, 132 and 134 further down.
    // A new code needs a number that no entry here has, because two equal values compile without
    // complaint.
    opUnsharpMask = 100,
    opWallis = 101,
    opWave = 102,
    // The four white balance codes, 103 to 106, share one caption, so the caption alone does not
    // name the method.
    opWhiteBalanceAuto = 103,
    opWhiteBalanceCoef = 104,
    opWhiteBalanceGrayWorld = 105,
    opWhiteBalanceWhiteAt = 106,
    // Writing alters pixels and so makes an undo entry. ReadHiddenData is an analysis row with
    // code 0.
    opWriteHiddenData = 107,
    opSNNSmoothing = 108,
    // Pixelize is the one row that works in place without ignoring the selection, so its rule
    // meets the full target and has to keep to the selected area.
    opPixelize = 109,
    opPencilSketch = 110,
    opCut = 111,
    opDeleteSelection = 131,
    opSetFromRGBChannels = 133,
    opLevels = 135,
};

// How the frame runs an operation.
enum class TRSProcOpFlag : uint8_t {
    // Independent of ofInPlace: ConvertToColors has this flag alone, Pixelize has the other alone,
    // and FlipHorizontal has both.
    ofWholeImage = 0,  // the selection is ignored
    ofInPlace = 1,     // works on the target itself, never on a copy of the mask's box
    ofChangesSize = 2, // the rule may give the image another size (see TRSProcRequest)
    // In the rows it is combined with ofSilent and ofQuiet but with none of the first three flags,
    // which describe how a pixel rule runs.
    ofRecorded = 3,    // no pixel rule over a rectangle: RunRecorded (undo entry, body, finish)
    // The rows with this flag all have code opNone and caption None, as they record nothing. The
    // reverse does not hold: FTConvertFrom has opNone but a caption and an undo entry.
    ofAnalysis = 4,    // reads only: RunAnalysis (no undo entry, no write-back)
    ofQuiet = 5,       // without an image the call is refused quietly instead of raising
    // Appears in the rows together with ofRecorded. A body run this way that forgets to report
    // leaves the display without an update.
    ofSilent = 6,      // the frame neither updates nor finishes: the body reports its changes
};
// Counts the flags 0 to 6 and has to be raised by hand with a new one. The set type below is
// declared with 8, one more than this.
constexpr int TRSProcOpFlagCount = 7;
using TRSProcOpFlags = TSet<TRSProcOpFlag, 8>;

// The rows: X(Name, code, caption word (None for one that records nothing), format set, flags). Names are the
// members'; the format sets and flag sets are spelled in rastrumprocops.cpp.
#define RS_PROC_OPS(X)                                                                                       \
    /* selections and fills */                                                                               \
    X(Clear, opClear, RSMSG_CLEAR, fsAny, fgRecorded)                                                        \
    X(ClearSel, opClearSelection, RSMsg_CLEARSEL, fsAny, fgRecorded)                                         \
    X(CropSel, opCropToSelection, RSMsg_CropToSelection, fsAny, fgRecorded)                                  \
    X(CastColor, opFloodFill, RSMsg_FloodFill, fsRGB, fgNone)                                                \
    X(CastAlpha, opAlphaFloodFill, RSMsg_AlphaFill, fs24, fgNone)                                            \
    X(Fill, opFill, RSMsg_FILL, fsAny, fgNone)                                                               \
    X(GradientFill, opFill, RSMsg_FILL, fsAny, fgNone)                                                       \
    /* alpha and transparency */                                                                             \
    X(AlphaFill, opFill, RSMsg_FILL, fsAny, fgNone)                                                          \
    X(AlphaGradientFill, opFill, RSMsg_FILL, fsAny, fgNone)                                                  \
    X(SetTransparentColors, opTransparentColor, RSMSG_TRANSPARENTCOLOR, fsTransparent, fgNone)               \
    X(RemoveChromaKey, opRemoveChromaKey, RSMsg_REMOVECHROMAKEY, fs24, fgNone)                               \
    X(FeatherAlphaEdges, opFeatherEdges, RSMsg_FEATHEREDGES, fsAny, fgWholeInPlace)                          \
    X(GuessChromaKeyColor, opNone, None, fs24, fgAnalysis)                                                   \
    /* conversions */                                                                                        \
    X(ConvertToGray, opConvertToGray, RSMsg_ConvertToGray, fs24, fgNone)                                     \
    X(ConvertToColors, opConvertToColors, RSMSG_ConvertToXColors, fs24, fgWhole)                             \
    X(ConvertToPalette, opConvertToPalette, RSMsg_CONVERTTOPALETTE, fs24, fgWhole)                           \
    X(ConvertToBWOrdered, opBWOrdered, RSMsg_Monochrome, fs24, fgWhole)                                      \
    X(ConvertToBWThreshold, opBWThreshold, RSMsg_Monochrome, fs24, fgWhole)                                  \
    X(ConvertTo24Bit, opConvertTo24Bit, RSMsg_CONVERTTO24BIT, fs1, fgWhole)                                  \
    X(ConvertToFormat, opConvertToFormat, RSMsg_CONVERTTO, fsConvertible, fgWholeInPlace)                    \
    X(ConvertToBW_FloydSteinberg, opBWFloydSteinberg, RSMsg_Monochrome, fs24, fgWhole)                       \
    X(ConvertToBWLocalThreshold, opBWLocalThreshold, RSMsg_Monochrome, fs24, fgWhole)                        \
    X(RemoveIsolatedPixels, opRemoveIsolatedPixels, RSMsg_REMOVEISOLATEDPIXELS, fs1, fgNone)                 \
    X(RemoveNoise, opRemoveNoise, RSMsg_REMOVENOISE, fs1, fgNone)                                            \
    /* geometry */                                                                                           \
    X(Resample, opResample, RSMsg_ResizeImage, fsAny, fgResize)                                              \
    X(ResampleTo, opNone, None, fsAny, fgAnalysisWholeQuiet)                                                 \
    X(ImageResize, opCanvasResize, RSMsg_RESIZECANVASXX, fsAny, fgResizeQuiet)                               \
    X(FlipHorizontal, opFlipHorizontal, RSMsg_FlipHorizontal, fsAny, fgWholeInPlace)                         \
    X(FlipVertical, opFlipVertical, RSMsg_FlipVertical, fsAny, fgWholeInPlace)                               \
    X(Rotate, opRotate, RSMSG_ROTATE, fsAny, fgResize)                                                       \
    /* clipboard */                                                                                          \
    X(CutFullImage, opCut, RSMsg_Cut, fsAny, fgRecordedSilent)                                               \
    X(DeleteFullImage, opClear, RSMSG_CLEAR, fsAny, fgRecordedSilent)                                        \
    X(CutSelection, opCutSelection, RSMsg_CutSelection, fsAny, fgRecordedSilentQuiet)                        \
    X(DeleteSelection, opDeleteSelection, RSMsg_DeleteSelection, fsAny, fgRecordedSilentQuiet)               \
    X(PasteFullImage, opPaste, RSMsg_Paste, fsAny, fgRecordedSilent)                                         \
    X(PasteFit, opPasteFit, RSMsg_Paste, fsAny, fgRecordedSilent)                                            \
    X(PasteStretch, opPasteStretch, RSMsg_Paste, fsAny, fgRecordedSilent)                                    \
    X(PointPasteFromClip, opPointPaste, RSMsg_Paste, fsAny, fgRecordedSilent)                                \
    /* adjustments */                                                                                        \
    X(HSLvar, opHSL, RSMSG_AdjustHSL, fsRGB, fgNone)                                                         \
    X(HSVvar, opHSV, RSMSG_AdjustHSV, fsRGB, fgNone)                                                         \
    X(Contrast, opContrast, RSMSG_CONTRAST, fsRGB, fgNone)                                                   \
    X(IntensityRGBAll, opIntensityRGB, RSMSG_AdjustRGB, fsRGB, fgNone)                                       \
    X(Threshold, opThreshold, RSMSG_THRESHOLD, fsRGB, fgNone)                                                \
    X(Threshold2, opThreshold2, RSMSG_THRESHOLD, fs24, fgNone)                                               \
    X(HistAutoEqualize, opHistAutoEqualize, RSMsg_HISTAUTOEQUALIZE, fs24, fgNone)                            \
    X(HistEqualize, opHistEqualize, RSMSG_EQUALIZATION, fsRGB, fgNone)                                       \
    X(AdjustLevels, opLevels, RSMSG_LEVELS, fsRGB, fgNone)                                                   \
    X(Negative, opNegative, RSMsg_Negative, fsAny, fgNone)                                                   \
    X(CastColorRange, opCastColorRange, RSMsg_CASTCOLORRANGE, fs24, fgNone)                                  \
    X(MatchHSVRange, opMatchHSVRange, RSMsg_MATCHHSVRANGE, fs24, fgNone)                                     \
    X(ConvertToSepia, opSepia, RSMsg_CONVERTTOSEPIA, fs24, fgNone)                                           \
    /* channels */                                                                                           \
    X(ChannelImages, opNone, None, fs24, fgAnalysisWhole)                                                    \
    X(SetFromRGBChannels, opSetFromRGBChannels, RSMSG_AdjustRGB, fsAny, fgWhole)                             \
    X(CalcAverageRGB, opNone, None, fs24, fgAnalysis)                                                        \
    X(CalcStdDev, opNone, None, fs24, fgAnalysis)                                                            \
    X(CalcImageTransparency, opNone, None, fs1or24, fgAnalysis)                                              \
    X(SkewDetection, opNone, None, fs1or24, fgAnalysis)                                                      \
    /* filters */                                                                                            \
    X(Convolve, opConvolve, RSMsg_CONVOLVE, fs24, fgNone)                                                    \
    X(ApplyFilter, opFilter, RSMSG_FILTER, fs24, fgNone)                                                     \
    X(Blur, opBlur, RSMsg_BLUR, fsGrayOr24, fgNone)                                                          \
    X(MotionBlur, opMotionBlur, RSMsg_MOTIONBLUR, fsGrayOr24, fgNone)                                        \
    X(Maximum, opMaximum, RSMSG_MAXIMUM, fs1or24, fgNone)                                                    \
    X(Minimum, opMinimum, RSMSG_MINIMUM, fs1or24, fgNone)                                                    \
    X(Opening, opOpening, RSMSG_OPENING, fs1or24, fgNone)                                                    \
    X(Closing, opClosing, RSMSG_CLOSING, fs1or24, fgNone)                                                    \
    X(Sharpen, opSharpen, RSMSG_SHARPEN, fsRGB, fgNone)                                                      \
    X(UnsharpMask, opUnsharpMask, RSMsg_UNSHARPEN, fs24, fgNone)                                             \
    X(EdgeDetect_Sobel, opEdgeSobel, RSMsg_EDGEDETECT, fsAny, fgWholeInPlace)                                \
    X(MedianFilter, opMedian, RSMsg_MEDIANFILTER, fs24, fgNone)                                              \
    X(SymmetricNearestNeighbour, opSNNSmoothing, RSMsg_SNNSmoothing, fs24, fgNone)                           \
    X(Deinterlace, opDeinterlace, RSMsg_DEINTERLACE, fs24, fgWholeInPlace)                                   \
    /* merge, distortions, Fourier transform, hidden data */                                                 \
    X(Merge, opMerge, RSMsg_MERGE, fs24, fgNone)                                                             \
    X(MergeWithMask, opMergeWithMask, RSMsg_MERGEWITHMASK, fs24, fgNone)                                     \
    X(Lens, opLens, RSMSG_LENS, fs24, fgNone)                                                                \
    X(Wave, opWave, RSMSG_WAVE, fsWave, fgNone)                                                              \
    X(BumpMapping, opBumpMap, RSMSG_BUMPMAP, fs24, fgNone)                                                   \
    X(FTCreateImage, opNone, None, fs24, fgAnalysisWhole)                                                    \
    X(FTConvertFrom, opNone, RSMSG_FFT, fsAny, fgRecorded)                                                   \
    X(FTDisplayFrom, opNone, RSMSG_FREQUENCYDOMAINIMAGE, fsAny, fgRecorded)                                  \
    X(WriteHiddenData, opWriteHiddenData, RSMsg_WRITEHIDDENDATA, fs24, fgRecordedQuiet)                      \
    X(ReadHiddenData, opNone, None, fsAny, fgAnalysisWholeQuiet)                                             \
    X(TextOut, opInsertText, RSMsg_InsertText, fsAny, fgRecorded)                                            \
    /* edges */                                                                                              \
    X(EdgeDetect_ShenCastan, opEdgeShenCastan, RSMsg_EDGEDETECT, fs24, fgWholeInPlace)                       \
    X(WallisFilter, opWallis, RSMsg_WALLISFILTER, fs24, fgNone)                                              \
    X(AutoSharp, opAutoSharpen, RSMsg_AUTOSHARPEN, fs24, fgNone)                                             \
    X(FTClearZone, opFTClearZone, RSMsg_FTCLEARZONE, fs24, fgNone)                                           \
    /* shadows */                                                                                            \
    X(AddSoftShadow, opSoftShadow, RSMsg_AddSoftShadow, fsAny, fgWholeInPlace)                               \
    X(AddInnerShadow, opInnerShadow, RSMsg_ADDINNERSHADOW, fsAny, fgWholeInPlace)                            \
    /* effects */                                                                                            \
    X(Encrypt, opEncrypt, RSMsg_ENCRYPT, fsAny, fgWholeInPlace)                                              \
    X(Decrypt, opDecrypt, RSMsg_DECRYPT, fsAny, fgWholeInPlace)                                              \
    X(PencilSketch, opPencilSketch, RSMsg_PencilSketch, fs24, fgNone)                                        \
    X(Pixelize, opPixelize, RSMsg_Pixelize, fs24, fgInPlace)                                                 \
    X(Random, opRandomize, RSMsg_RANDOMIZE, fsRandom, fgNone)                                                \
    X(PaintMark, opPaintMark, RSMsg_PAINTMARK, fs24, fgNone)                                                 \
    X(RoundImage, opRoundImage, RSMsg_ROUNDIMAGE, fsAny, fgNone)                                             \
    X(Reflection, opReflection, RSMsg_REFLECTION, fs24, fgChangesSize)                                       \
    /* cropping, tiling, perspective drawing */                                                              \
    X(Crop, opCrop, RSMSG_CropImage, fsAny, fgResize)                                                        \
    X(CropQuadrilateral, opCrop, RSMSG_CropImage, fsQuadrilateral, fgResize)                                 \
    X(RotateAndCrop, opRotateAndCrop, RSMsg_ROTATEANDCROP, fsAny, fgRecordedSilent)                          \
    X(MakeTile, opTile, RSMSG_TileImage, fsAny, fgResize)                                                    \
    X(PerspectiveDraw, opPerspectiveDraw, RSMsg_PERSPECTIVEDRAW, fs24, fgNone)                               \
    X(ProjectDraw, opProjectDraw, RSMsg_PROJECTDRAW, fs24, fgNone)                                           \
    /* colour corrections and comparisons */                                                                 \
    X(GammaCorrect, opGamma, RSMSG_GAMMACORRECTION, fsGamma, fgNone)                                         \
    X(AdjustGainOffset, opGainOffset, RSMsg_ADJUSTGAINOFFSET, fs24or48, fgNone)                              \
    X(AdjustSaturation, opSaturation, RSMSG_SATURATION, fs24, fgNone)                                        \
    X(AdjustTint, opTint, RSMsg_ADJUSTTINT, fs24, fgNone)                                                    \
    X(AdjustBrightnessContrastSaturation, opBrightnessContrastSaturation,                                    \
      RSMsg_ADJUSTBRIGHTNESSCONTRASTSATURATION, fs24, fgNone)                                                \
    X(AdjustTemperature, opTemperature, RSMsg_ADJUSTTEMPERATURE, fs24, fgNone)                               \
    X(Intensity, opIntensity, RSMsg_INTENSITY, fs24, fgNone)                                                 \
    X(Contrast3, opContrast3, RSMSG_CONTRAST, fs24, fgNone)                                                  \
    X(DisposeChannels, opReorderChannels, RSMsg_ReorderColorChannels, fs24or48, fgNone)                      \
    X(ShiftChannel, opShiftChannel, RSMsg_SHIFTCHANNEL, fs24or48, fgNone)                                    \
    X(MapGrayToColor, opMapGrayToColor, RSMsg_MAPGRAYTOCOLOR, fs24, fgNone)                                  \
    X(Colorize, opColorize, RSMsg_COLORIZE, fs8por24, fgNone)                                                \
    X(Contrast2, opContrast2, RSMSG_CONTRAST, fs24, fgNone)                                                  \
    X(AdjustLumSatHistogram, opLumSatHistogram, RSMsg_AdjustLuminanceSaturation, fs24, fgNone)               \
    X(RemoveRedEyes, opRemoveRedEyes, RSMsg_RemoveRedEyes, fs24, fgNone)                                     \
    X(RadialStretch, opRadialStretch, RSMsg_RADIALSTRETCH, fs24, fgNone)                                     \
    X(WhiteBalance_Coef, opWhiteBalanceCoef, RSMsg_WHITEBALANCE, fs24, fgNone)                               \
    X(WhiteBalance_GrayWorld, opWhiteBalanceGrayWorld, RSMsg_WHITEBALANCE, fs24, fgNone)                     \
    X(WhiteBalance_WhiteAt, opWhiteBalanceWhiteAt, RSMsg_WHITEBALANCE, fs24, fgNone)                         \
    X(WhiteBalance_AutoWhite, opWhiteBalanceAuto, RSMsg_WHITEBALANCE, fs24, fgNone)                          \
    X(ComputeImageEquality, opNone, None, fsAny, fgAnalysisWholeQuiet)                                       \
    X(CompareWith, opNone, None, fsAny, fgAnalysisWholeQuiet)                                                \
    X(CompareHistogramWith, opNone, None, fs24, fgAnalysisWholeQuiet)                                        \
    X(GetDominantColor, opNone, None, fsAny, fgAnalysisWholeQuiet)                                           \
    X(CalcDensityHistogram, opNone, None, fsAny, fgAnalysis)                                                 \
    /* orientation, enhancement, objects */                                                                  \
    X(CalcOrientation, opNone, None, fsAny, fgAnalysisWhole)                                                 \
    X(SkewDetectionFine, opNone, None, fs1or24, fgAnalysis)                                                  \
    X(AutoVevirUdhance1, opAutoEnhance1, RSMsg_AutoEnhance, fs24, fgNone)                                    \
    X(AutoVevirUdhance2, opAutoEnhance2, RSMsg_AutoEnhance, fs24, fgNone)                                    \
    X(AutoVevirUdhance3, opAutoEnhance3, RSMsg_AutoEnhance, fs24, fgNone)                                    \
    X(SeparateObjects, opNone, None, fsAny, fgAnalysis)

// The rows whose operation takes a parameter record (a field table: rsfieldtable.h):
// P(row name, record type). Every other row's record is TRSNoParams (no fields). A dialog
// page, a command or a test is made from a row through its record type (TRSProcOp::Params).
// A new operation whose arguments are a record adds its line here.
#define RS_PROC_OP_PARAMS(P)                                                                                 \
    P(EdgeDetect_ShenCastan, TRSShenCastanParams)                                                            \
    P(WallisFilter, TRSWallisParams)                                                                         \
    P(PencilSketch, TRSPencilSketchParams)                                                                   \
    P(AutoSharp, TRSAutoSharpParams)                                                                         \
    P(AutoVevirUdhance1, TRSAutoEnhance1Params)

// The row names: TRSProcOperation::Blur is the row of Blur.
enum class TRSProcOperation : uint16_t {
// Keeps just the first argument of a row. The other four are dropped unexpanded, so the format and
// flag set names need not be known here, though they exist in the source file alone.
#define RS_PROC_OP_NAME(Name, ID, Caption, Formats, Flags) Name,
    // Values run from 0 in row order: Clear is 0, ClearSel 1, CropSel 2. A row inserted in the
    // middle renumbers those after it, so anything stored should use the undo code, not this
    // value.
    RS_PROC_OPS(RS_PROC_OP_NAME)
#undef RS_PROC_OP_NAME
};

// One row of the table.
struct TRSProcOp {
    // Equal to the row's own index in the table, which is what ProcOp relies on.
    TRSProcOperation Operation;
    // The exact spelling of the macro row, also where that spelling is odd, so it changes when the
    // row is renamed.
    std::string_view Name;
    // Not a key: several rows can carry one code, such as 47 for four fills, so a row cannot be
    // found from it without ambiguity.
    TRSProcOpID ID;
    // None, value 0, on the rows that leave no undo entry.
    TMsgLanguageWords Caption;
    // Test for the empty set before looking for a format in it. Empty contains no format, yet it
    // means that all are accepted.
    TRSPixelFormatSet Formats; // accepted as they are; empty: any
    // Flags combine freely in the type, and the named sets in the source file are the combinations
    // in use.
    TRSProcOpFlags Flags;
    // The operation's parameter record (never null; TRSNoParams's type for an operation
    // without one): its name and fields, and a record made with the defaults
    // (TRSRecordInstance). See rsfieldrecord.h.
    const TRSRecordType* Params;
    // Tests one flag. A question about two, such as whole image and in place, takes two calls.
    bool Has(TRSProcOpFlag F) const { return Flags.Contains(F); }
};

// Every row, in the order of RS_PROC_OPS.
std::span<const TRSProcOp> ProcOps();
// The reference points into the constant table, so it may be kept for as long as the program runs.
// Operation must be one of the named rows, as the lookup indexes without a check.
const TRSProcOp& ProcOp(TRSProcOperation Operation);

} // namespace rs
