#pragma once
// The components' shared vocabulary: pixel formats and pixel records, the progress
// record, the exception class, the enumerations several subsystems share, the
// double-precision geometry records, and the small routines that go with them (format
// tables, row length, bit and byte order, colour packing, clamping, progress).
//
// Every routine here is free of allocation and locking and may be called from any thread.
// Apart from RandomColor (the class library's random generator), ResolveSystemColor and
// the colour routines built on it (the system-colour table) and the progress routines
// (which call the caller's event), each depends only on its arguments.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "pixelformat_vcl.h"
#include "rsmath.h"
#include "sysutils.h"
#include "tset.h"
#include "uitypes.h"

namespace rs {

class TStream; // the class library's stream (classes.h)

// ---------------------------------------------------------------------------
// Pixel formats. The ordinal is stored in streams and files.
enum class TRSPixelFormat : uint8_t {
    rsNull = 0,   // no pixels (empty container)
    rs1g = 1,     // 1 bit per pixel, black and white, first pixel in the most significant bit
    rs8p = 2,     // 8-bit index into a palette of 256 TRGB
    rs8g = 3,     // 8-bit grey
    rs16g = 4,    // 16-bit grey
    rs24RGB = 5,  // true colour, TRGB
    rs32f = 6,    // one Single per pixel
    rsCMYK = 7,   // TCMYK
    rs48RGB = 8,  // true colour, 16 bits per channel, TRGB48
    rsCIELab = 9, // TCIELab
    rs32RGB = 10, // true colour with a fourth byte, TRGBA
};
constexpr int TRSPixelFormatCount = 11;
static_assert(static_cast<int>(TRSPixelFormat::rs32RGB) + 1 == TRSPixelFormatCount);
using TRSPixelFormatSet = TSet<TRSPixelFormat, 16>;

// ---------------------------------------------------------------------------
// Pixel records, fields in memory order.
#pragma pack(push, 1)
struct TRGB {
    uint8_t b = 0, g = 0, r = 0;
    friend constexpr bool operator==(const TRGB&, const TRGB&) = default;
};
struct TRGBA {
    uint8_t b = 0, g = 0, r = 0, a = 0;
    friend constexpr bool operator==(const TRGBA&, const TRGBA&) = default;
};
struct TRGB48 {
    uint16_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(const TRGB48&, const TRGB48&) = default;
};
struct TCMYK {
    uint8_t c = 0, m = 0, y = 0, k = 0;
    friend constexpr bool operator==(const TCMYK&, const TCMYK&) = default;
};
struct TCIELab {
    uint8_t l = 0;
    int8_t a = 0, b = 0;
    friend constexpr bool operator==(const TCIELab&, const TCIELab&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3 && sizeof(TRGBA) == 4 && sizeof(TRGB48) == 6);
static_assert(sizeof(TCMYK) == 4 && sizeof(TCIELab) == 3);

using PRGB = TRGB*;
using PRGBA = TRGBA*;
using PRGB48 = TRGB48*;
using PRGBROW = TRGB*;
using TRGBROW = std::span<TRGB>;
using TRSArrayOfTRGB = std::vector<TRGB>;

// ---------------------------------------------------------------------------
// Storage vocabulary of the pixel container and the file buffer.
enum class TRSLocation : uint8_t { rsMemory = 0, rsFile = 1, rsTBitmap = 2 };
enum class TRSBitmapOrigin : uint8_t { rsboBOTTOMLEFT = 0, rsboTOPLEFT = 1 };
enum class TRSDataAccessItem : uint8_t { rsdRead = 0, rsdWrite = 1 };
using TRSDataAccess = TSet<TRSDataAccessItem, 8>;
enum class TRSMemoryAllocator : uint8_t { rsmaVCL = 0, rsmaSystem = 1, rsmaAuto = 2 };
enum class TRSDitherMethod : uint8_t { rsOrdered = 0, rsThreshold = 1, rsDithering = 2 };

// ---------------------------------------------------------------------------
// Progress record: carried by reference through every long loop.
//
// A loop over U units sets per1 to 100 / U and, after each unit i, calls
// DoProgress(Progress, Trunc(i * per1)); it stops when DoProgress returns false.
// A loop of P passes sets tot = P, val = 0, per1 = 100 / (U * P), reports
// Trunc(i * per1 + per1 * val * U) and increments val after each pass.
using TRSProgressEvent = std::function<void(TObject* Sender, int32_t per)>;
using TNotifyEvent = std::function<void(TObject* Sender)>;
using pboolean = bool*;

struct TProgressRec {
    TRSProgressEvent OnProgress; // the caller's event, or empty
    TObject* Sender = nullptr;   // first argument of the event
    int32_t val = 0;             // caller's counters: current pass ...
    int32_t tot = 0;             // ... and number of passes
    double per1 = 0.0;           // percent that one unit of work is worth
    double per2 = 0.0;           // a second scale factor of the caller
    pboolean Aborting = nullptr; // the caller's abort flag, or null
};
using PProgressRec = TProgressRec*;

// Raises an abort flag, when there is one: how a codec reports bad data.
inline void SetAbortFlag(pboolean Aborting) {
    if (Aborting)
        *Aborting = true;
}
inline void SetAbort(TProgressRec& Progress) {
    SetAbortFlag(Progress.Aborting);
}
// Whether the caller's abort flag is raised.
inline bool Aborted(const TProgressRec& Progress) {
    return Progress.Aborting && *Progress.Aborting;
}

// ---------------------------------------------------------------------------
// The components' exception class: fixed English messages for programming errors and
// unsupported requests.
class ERSException : public Exception {
  public:
    using Exception::Exception;
};

// ---------------------------------------------------------------------------
// Double-precision and integer geometry records.
struct TDPoint {
    double X = 0.0;
    double Y = 0.0;
    friend constexpr bool operator==(const TDPoint&, const TDPoint&) = default;
};
using TDPointArray = std::span<TDPoint>;
using PDPointArray = TDPoint*;
using TRSDPointArray = std::vector<TDPoint>;

struct TDRect {
    double Left = 0.0;
    double Top = 0.0;
    double Right = 0.0;
    double Bottom = 0.0;
    // The first and the second coordinate pair as points.
    constexpr TDPoint TopLeft() const { return {Left, Top}; }
    constexpr TDPoint BottomRight() const { return {Right, Bottom}; }
    constexpr void SetTopLeft(const TDPoint& p) {
        Left = p.X;
        Top = p.Y;
    }
    constexpr void SetBottomRight(const TDPoint& p) {
        Right = p.X;
        Bottom = p.Y;
    }
    friend constexpr bool operator==(const TDRect&, const TDRect&) = default;
};
using TDRectArray = std::vector<TDRect>;

struct TRSPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend constexpr bool operator==(const TRSPoint&, const TRSPoint&) = default;
};
using TRSPointArray = std::span<TRSPoint>;
using PRSPointArray = TRSPoint*;

struct TRSRectangle {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend constexpr bool operator==(const TRSRectangle&, const TRSRectangle&) = default;
};

// The four corners of a quadrilateral.
struct TRSQuadCoords {
    int32_t x0 = 0, y0 = 0;
    int32_t x1 = 0, y1 = 0;
    int32_t x2 = 0, y2 = 0;
    int32_t x3 = 0, y3 = 0;
    friend constexpr bool operator==(const TRSQuadCoords&, const TRSQuadCoords&) = default;
};

// ---------------------------------------------------------------------------
// Array and pointer types. Dynamic arrays are vectors; open arrays are spans over the
// caller's elements and their pointer types point at the first element.
using TRSArrayOfByte = std::vector<uint8_t>;
using TRSArrayOfInteger = std::vector<int32_t>;
using TRSArrayOfDWord = std::vector<uint32_t>;
using TRSArrayOfDouble = std::vector<double>;
using TRSArrayOfSingle = std::vector<float>;
using TRSArrayOfPointer = std::vector<void*>;
using TRSArrayOfAnsiChar = std::vector<char>;
using TRSArrayOfTPoint = std::vector<TPoint>;

using IntegerArray = std::span<int32_t>;
using int64array = std::span<int64_t>;
using TDoubleArray = std::span<double>;
using TPointerArray = std::span<void*>;
using TPointArray = std::span<TPoint>;
using pIntegerArray = int32_t*;
using pint64array = int64_t*;
using PDoubleArray = double*;
using PPointerArray = void**;
using PPointArray = TPoint*;

// ---------------------------------------------------------------------------
// Enumerations several subsystems share. Values in their fixed order.

// How a layer or a source pixel is combined with what lies below (see the blend unit).
enum class TRSRenderOperation : uint8_t {
    rslNormal = 0,
    rslAdd = 1,
    rslSub = 2,
    rslDiv = 3,
    rslMul = 4,
    rslOR = 5,
    rslAND = 6,
    rslXOR = 7,
    rslMAX = 8,
    rslMIN = 9,
    rslAverage = 10,
    rslScreen = 11,
    rslNegation = 12,
    rslExclusion = 13,
    rslOverlay = 14,
    rslHardLight = 15,
    rslSoftLight = 16,
    rslXFader = 17,
    rslColorEdge = 18,
    rslColorBurn = 19,
    rslInverseColorDodge = 20,
    rslInverseColorBurn = 21,
    rslSoftDodge = 22,
    rslSoftBurn = 23,
    rslReflect = 24,
    rslGlow = 25,
    rslFreeze = 26,
    rslEat = 27,
    rslSubtractive = 28,
    rslInterpolation = 29,
    rslStamp = 30,
    rslRed = 31,
    rslGreen = 32,
    rslBlue = 33,
    rslHue = 34,
    rslSaturation = 35,
    rslColor = 36,
    rslLuminosity = 37,
    rslStereoBW = 38,
    rslStereoColor = 39,
    rslStereoColorDubois = 40,
    rslStereoEven = 41,
    rslStereoOdd = 42,
    rslLuminosity2 = 43,
};
constexpr int TRSRenderOperationCount = 44;
static_assert(static_cast<int>(TRSRenderOperation::rslLuminosity2) + 1 == TRSRenderOperationCount);

enum class TResampleFilter : uint8_t {
    rfNone = 0,
    rfTriangle = 1,
    rfHermite = 2,
    rfBell = 3,
    rfBSpline = 4,
    rfLanczos3 = 5,
    rfMitchell = 6,
    rfNearest = 7,
    rfLinear = 8,
    rfFastLinear = 9,
    rfBilinear = 10,
    rfBicubic = 11,
    rfProjectBW = 12,
    rfProjectWB = 13,
    rfWICNearestNeighbor = 14,
    rfWICLinear = 15,
    rfWICCubic = 16,
    rfWICFant = 17,
    rfWICCubicHQ = 18,
};
constexpr int TResampleFilterCount = 19;
static_assert(static_cast<int>(TResampleFilter::rfWICCubicHQ) + 1 == TResampleFilterCount);

enum class TRSAntialiasMode : uint8_t { rsrNone, rsrFast, rsrBilinear, rsrBicubic };
enum class TFlipDir : uint8_t { fdHorizontal = 0, fdVertical = 1, fdNone = 2 };
constexpr int TFlipDirCount = 3;
static_assert(static_cast<int>(TFlipDir::fdNone) + 1 == TFlipDirCount);
enum class TRSHAlign : uint8_t { rshLeft, rshCenter, rshRight };
enum class TRSVAlign : uint8_t { rsvTop, rsvCenter, rsvBottom };
enum class TRSAlignment : uint8_t { rsjLeft = 0, rsjRight = 1, rsjCenter = 2, rsjJustify = 3 };
constexpr int TRSAlignmentCount = 4;
static_assert(static_cast<int>(TRSAlignment::rsjJustify) + 1 == TRSAlignmentCount);

enum class TRSChannel : uint8_t { rscRed, rscGreen, rscBlue };
using TRSChannels = TSet<TRSChannel, 8>;

enum class TRSCropAlgorithm : uint8_t { rscaSkewedDocument, rscaAngledPhoto };

enum class TRSShowFormats : uint8_t {
    rssfImagesAndVideos,
    rssfImagesOnly,
    rssfVideosOnly,
    rssfAllOnly,
    rssfLayerFormatsOnly,
    rssfLayerFormatsPriority,
    rssfMultiImagesAndVideos,
    rssfMultiImagesOnly,
};

enum class TRSFolderFileTypes : uint8_t { rsfAllImages, rsfAllImagesAndVideos, rsfAllFiles, rsfCustom };

// Element type of TRSFileDragDropActions.
enum class TRSFileDragDropActionsItem : uint8_t { rsdaCopy, rsdaMove };
using TRSFileDragDropActions = TSet<TRSFileDragDropActionsItem, 8>;

enum class TRSBackgroundStyle : uint8_t {
    rsbsSolid,
    rsbsHorizontal,
    rsbsVertical,
    rsbsFDiagonal,
    rsbsBDiagonal,
    rsbsCross,
    rsbsDiagCross,
    rsbsChessboard,
    rsbsDiagonals,
    rsbsCropped,
    rsbsCropShadow,
    rsbsGradient,
    rsbsSoftShadow,
    rsbsPhotoLike,
    rsbsBlurredImage,
};

enum class TRSGradientDir : uint8_t { gdHorizontal, gdVertical };

enum class TRSGDIPlusGradient : uint8_t {
    gpgNone = 0,
    gpgHorizontal = 1,
    gpgVertical = 2,
    gpgHorzCenter = 3,
    gpgVertCenter = 4,
    gpgDiagonal = 5,
    gpgDiagonal2 = 6,
    gpgDiagCenter = 7,
    gpgDiagCenter2 = 8,
    gpgLeft = 9,
    gpgRight = 10,
    gpgTop = 11,
    gpgBottom = 12,
    gpgTopLeft = 13,
    gpgTopRight = 14,
    gpgBottomLeft = 15,
    gpgBottomRight = 16,
};
constexpr int TRSGDIPlusGradientCount = 17;
static_assert(static_cast<int>(TRSGDIPlusGradient::gpgBottomRight) + 1 == TRSGDIPlusGradientCount);

enum class TRSUnits : uint8_t {
    rsuPixels = 0,
    rsuInches = 1,
    rsuKM = 2,
    rsuMeters = 3,
    rsuCentimeters = 4,
    rsuMillimeters = 5,
    rsuMicrons = 6,
    rsuNanometers = 7,
    rsuFeet = 8,
    rsuYards = 9,
    rsuMiles = 10,
};
constexpr int TRSUnitsCount = 11;
static_assert(static_cast<int>(TRSUnits::rsuMiles) + 1 == TRSUnitsCount);
// A display name for each unit, indexed by the TRSUnits ordinal.
using TRSMeasureUnits = std::array<std::string, TRSUnitsCount>;

enum class THistogramScale : uint8_t { rshsLinear, rshsLinearClipped, rshsLogarithmic };

enum class TRSKeyboardShortcut : uint8_t {
    rssLeftAlign,
    rssCenterAlign,
    rssRightAlign,
    rssJustified,
    rssCopy,
    rssCut,
    rssPaste,
    rssFontSelect,
    rssBold,
    rssItalic,
    rssUnderline,
    rssBackColorSelect,
    rssIncreaseFontSize,
    rssDecreaseFontSize,
    rssClearFormatting,
    rssSelectAll,
    rssProperties,
    rssDelete,
    rssSendBackward,
    rssBringForward,
    rssEditText,
    rssIncreaseBorder,
    rssDecreaseBorder,
    rssIncreaseCurve,
    rssDecreaseCurve,
    rssInvertAngle,
    rssFind,
    rssFindNext,
    rssReplace,
    rssRename,
    rssRefresh,
    rssOpenParent,
    rssSystemMenu,
};
constexpr int TRSKeyboardShortcutCount = 33;
static_assert(static_cast<int>(TRSKeyboardShortcut::rssSystemMenu) + 1 == TRSKeyboardShortcutCount);
// One shortcut for each command, indexed by the TRSKeyboardShortcut ordinal.
using TRSKeyboardShortcuts = std::array<TShortCut, TRSKeyboardShortcutCount>;

enum class TRSOpSys : uint8_t {
    rsosWin95,
    rsosWin98,
    rsosWinME,
    rsosWinNT4,
    rsosWin2000,
    rsosWinXP,
    rsosWin2003,
    rsosWinVista,
    rsosWin7,
    rsosWin8,
    rsosWin10,
    rsosUnknown,
};

enum class TMsgLanguage : uint8_t {
    msSystem,
    msEnglish,
    msItalian,
    msGerman,
    msSpanish,
    msFrench,
    msPortuguese,
    msGreek,
    msRussian,
    msDutch,
    msSwedish,
    msPolish,
    msJapanese,
    msCzech,
    msFinnish,
    msFarsi,
    msChinese,
    msChineseTraditional,
    msDanish,
    msTurkish,
    msKorean,
    msHungarian,
    msArabic,
    msSerbian,
    msNorwegian,
    msSlovenian,
    msUser,
};
constexpr int TMsgLanguageCount = 27;
static_assert(static_cast<int>(TMsgLanguage::msUser) + 1 == TMsgLanguageCount);
using TMsgLanguages = std::vector<TMsgLanguage>;

// Element type of TPreviewParams.
enum class TPreviewParamsItem : uint8_t {
    ppALL,
    ppAUTO,
    ppJPEG,
    ppTIFF,
    ppGIF,
    ppBMP,
    ppPCX,
    ppPNG,
    ppTGA,
    ppJ2000,
};
using TPreviewParams = TSet<TPreviewParamsItem, 16>;

// Element type of TIOPreviewsParams.
enum class TIOPreviewsParamsItem : uint8_t { ioppDefaultLockPreview, ioppApplyButton };
using TIOPreviewsParams = TSet<TIOPreviewsParamsItem, 8>;

// Layer and vector-object shapes. The ordinal is stored in layer and vector-object files,
// so the order never changes and new values only ever go at the end.
enum class TRSShape : uint8_t {
    rssEllipse,
    rssHalfEllipse,
    rssQuarterEllipse,
    rssEllipseSegment,
    rssRectangle,
    rssRoundRect,
    rssTriangle,
    rssCorner,
    rssDiamond,
    rssPentagon,
    rssHexagon,
    rssHeptagon,
    rssOctagon,
    rssCustomShape,
    rssStar5,
    rssStar6,
    rssCustomStar,
    rssArrowLeft,
    rssArrowRight,
    rssArrowUp,
    rssArrowDown,
    rssArrowLeftRight,
    rssArrowUpDown,
    rssArrowNW,
    rssArrowNE,
    rssArrowSW,
    rssArrowSE,
    rssFatArrowLeft,
    rssFatArrowRight,
    rssFatArrowUp,
    rssFatArrowDown,
    rssShootingArrowNW,
    rssShootingArrowNE,
    rssShootingArrowSW,
    rssShootingArrowSE,
    rssLightningLeft,
    rssLightningRight,
    rssExplosion,
    rssCustomExplosion,
    rssCross,
    rssHeart,
    rssDoubleHeart,
    rssCloud,
    rssMoon,
    rssSpeechBubbleLeftInShort,
    rssSpeechBubbleLeftOutShort,
    rssSpeechBubbleRightInShort,
    rssSpeechBubbleRightOutShort,
    rssSpeechBubbleLeftInLong,
    rssSpeechBubbleLeftOutLong,
    rssSpeechBubbleRightInLong,
    rssSpeechBubbleRightOutLong,
    rssThoughtBubbleLeft,
    rssThoughtBubbleRight,
    rssShield,
    rssBadge,
    rssNamePlate,
    rssFrame,
    rssNarrowFrame,
    rssFatFrame,
    rssCircularFrame,
    rssPinLeft,
    rssPinRight,
    rssMarker,
    rssRainDrop,
    rssBanner,
    rssFemale,
    rssMale,
    rssMusic,
    rssPower,
    rssSmile,
    rssRainbow,
    rssCandy,
    rssSun,
    rssBrooch,
    rssCog,
    rssCog2,
    rssCustomCog,
    rssAsterisk,
    rssCustomAsterisk,
    rssClover,
    rssFlower,
    rssFlower2,
    rssCustomFlower,
    rssRadiance,
    rssCustomRadiance,
    rssCustomRadiance2,
    rssSplat,
    rssCrown,
    rssEnvelope,
    rssHandPointLeft,
    rssHandPointRight,
    rssTagLeft,
    rssTagRight,
    rssTagUp,
    rssTagDown,
    rssTag2Left,
    rssTag2Right,
    rssTag2Up,
    rssTag2Down,
    rssChevronLeft,
    rssChevronRight,
    rssChevronUp,
    rssChevronDown,
    rssSimpleArrowLeft,
    rssSimpleArrowRight,
    rssSimpleArrowUp,
    rssSimpleArrowDown,
    rssSimpleArrowNW,
    rssSimpleArrowNE,
    rssSimpleArrowSW,
    rssSimpleArrowSE,
};
constexpr int TRSShapeCount = 112;
static_assert(static_cast<int>(TRSShape::rssSimpleArrowSE) + 1 == TRSShapeCount);
// Spot checks on the stored ordinals.
static_assert(static_cast<int>(TRSShape::rssCustomShape) == 13);
static_assert(static_cast<int>(TRSShape::rssCloud) == 42);
static_assert(static_cast<int>(TRSShape::rssCog) == 75);
static_assert(static_cast<int>(TRSShape::rssTagLeft) == 92);

// Enumerations that one subsystem uses.
enum class TRSEnabled : uint8_t { enFalse, enTrue, enAuto };
enum class TRSMagnifyStyle : uint8_t { rsmRectangle = 0, rsmEllipse = 1 };
constexpr int TRSMagnifyStyleCount = 2;
static_assert(static_cast<int>(TRSMagnifyStyle::rsmEllipse) + 1 == TRSMagnifyStyleCount);
enum class TRSMagnifySource : uint8_t { rsmBackgroundLayer = 0, rsmCanvas = 1 };
constexpr int TRSMagnifySourceCount = 2;
static_assert(static_cast<int>(TRSMagnifySource::rsmCanvas) + 1 == TRSMagnifySourceCount);
enum class TRSCMSColorSpace : uint8_t {
    rscmsRGB,
    rscmsBGR,
    rscmsCMYK,
    rscmsCMYK6,
    rscmsCIELab,
    rscmsGray8,
    rscmsGray16,
    rscmsRGB48,
    rscmsRGB48_SE,
    rscmsYCBCR,
};
enum class TRSDefaultFolder : uint8_t {
    rsdfNone,
    rsdfDesktop,
    rsdfDrives,
    rsdfRootDir,
    rsdfMyDocuments,
    rsdfMyPictures,
    rsdfMyVideos,
    rsdfDevices,
    rsdfAppExe,
    rsdfSpecified,
};
enum class TRSFontQuality : uint8_t {
    rsfqAntialiased,
    rsfqClearType,
    rsfqClearTypeNatural,
    rsfqDefault,
    rsfqDraft,
    rsfqNonAntialiased,
    rsfqProof,
};
enum class TRSLayout : uint8_t { rslTop = 0, rslBottom = 1, rslCenter = 2 };
constexpr int TRSLayoutCount = 3;
static_assert(static_cast<int>(TRSLayout::rslCenter) + 1 == TRSLayoutCount);
enum class TRSCurve : uint8_t { rscNone, rscEllipse, rscCosine, rscVertical, rscHorizontal, rscArc };
enum class TRSMTruncSide : uint8_t { rsmtsLeft, rsmtsRight };
enum class TRSMediaFountationNotifyType : uint8_t { rsmfnFRAME, rsmfnSTARTINGCAPTURE, rsmfnENDOFSTREAM };

// ---------------------------------------------------------------------------
// Records that go with the enumerations above.

struct TRSLayerMagnification {
    bool Enabled = false;
    double Rate = 0.0;
    TRSMagnifyStyle Style = TRSMagnifyStyle::rsmRectangle;
    TRSMagnifySource Source = TRSMagnifySource::rsmBackgroundLayer;
    friend constexpr bool operator==(const TRSLayerMagnification&, const TRSLayerMagnification&) = default;
};

// Header of a device-independent bitmap followed by a two-entry palette (enough for a
// 1-bit image). In memory only: files read and write it field by field.
struct TBitmapInfoHeader256 {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
    TRGBA Palette[2] = {}; // b, g, r, reserved
};
static_assert(sizeof(TBitmapInfoHeader256) == 48);

// Colour-management colour values (one colour in one colour space), all Words.
struct TRSCMSRGBCOLOR {
    uint16_t red, green, blue;
};
struct TRSCMSCMYKCOLOR {
    uint16_t cyan, magenta, yellow, black;
};
struct TRSCMSXYZCOLOR {
    uint16_t X, Y, Z;
};
struct TRSCMSYxyCOLOR {
    uint16_t Y, x, y_;
};
struct TRSCMSLabCOLOR {
    uint16_t L, a, b;
};
struct TRSCMSGENERIC3CHANNEL {
    uint16_t ch1, ch2, ch3;
};
struct TRSCMSNAMEDCOLOR {
    uint32_t dwIndex;
};
struct TRSCMSHiFiCOLOR {
    uint8_t channel[8];
};
// The eight bytes of one colour, seen through the record of its colour space.
// A value-initialised TRSCMSCOLOR{} is all zero.
union TRSCMSCOLOR {
    uint16_t gray;
    TRSCMSRGBCOLOR rgb;
    TRSCMSCMYKCOLOR cmyk;
    TRSCMSXYZCOLOR XYZ;
    TRSCMSYxyCOLOR Yxy;
    TRSCMSLabCOLOR Lab;
    TRSCMSGENERIC3CHANNEL gen3ch;
    TRSCMSNAMEDCOLOR named;
    TRSCMSHiFiCOLOR hifi;
};
static_assert(sizeof(TRSCMSCOLOR) == 8);

// The window system's gesture configuration entry.
struct TRSGESTURECONFIG {
    uint32_t dwID = 0;
    uint32_t dwWant = 0;
    uint32_t dwBlock = 0;
};

// ---------------------------------------------------------------------------
// Procedure types held as hooks in the global settings.

// Compresses the pixel rows of a GIF frame (Width x Height bytes, one index per byte,
// rows top-down) into the stream at its position.
using TGIFLZWCompFunc = std::function<void(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced,
                                           uint8_t* FData, int32_t BitsPerPixel)>;
// Decompresses a GIF frame from the stream into the caller's Width x Height bytes.
using TGIFLZWDecompFunc = std::function<void(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced,
                                             uint8_t* FData, bool rawDecompress)>;
// Decompresses TIFF strip data one row at a time. Id carries the decoder state between
// calls (null on the first call); a call with a null CompBuf frees it. The result points
// at a row owned by the state, or is null when decoding failed.
using TTIFFLZWDecompFunc =
    std::function<uint8_t*(const uint8_t* CompBuf, int32_t CompBufLen, int32_t linesCount, int32_t LineSize,
                           void*& Id, int32_t FillOrder)>;
// Compresses TIFF strip data into the stream, one row per call; id carries the encoder
// state; a call with a null indata ends the code stream and frees the state.
using TTIFFLZWCompFunc =
    std::function<void(const uint8_t* indata, int32_t inputlen, TStream& outstream, void*& id)>;

// Places a dialog window (an opaque window object of the platform layer).
using TRSDialogCenter = std::function<void(void* Wnd)>;

// ---------------------------------------------------------------------------
// Interfaces.

// A selection mask as its users see it.
class IRSMask {
  public:
    virtual ~IRSMask() = default;
    virtual void SetPixel(int32_t x, int32_t y, int32_t Alpha) = 0;
    virtual int32_t GetPixel(int32_t x, int32_t y) = 0;
};

// A component that reloads every text it shows when the message language changes.
class IRSLanguageUpdatable {
  public:
    virtual ~IRSLanguageUpdatable() = default;
    virtual void UpdateLanguage() = 0;
};

// ---------------------------------------------------------------------------
// Pixel-format facts: one layout record per format. Code that needs to know how a format
// stores its pixels asks its record (PixelLayout) instead of switching over the formats.

// What the samples of a format stand for.
enum class TRSPixelKind : uint8_t {
    rspkNone,    // rsNull: no pixels
    rspkBilevel, // one bit per pixel: set is white
    rspkIndexed, // an index into the bitmap's palette
    rspkGrey,    // grey levels, integer samples
    rspkColour,  // red, green and blue, integer samples
    rspkFloat,   // one Single, 0 .. 1 the displayed range
    rspkCMYK,    // four bytes, each 255 minus an ink amount
    rspkLab,     // L*a*b*: l a byte, a and b signed bytes
};

// How one sample is stored.
enum class TRSSampleType : uint8_t { rsstNone, rsstBit, rsstByte, rsstWord, rsstSingle };

// Where the alpha of a pixel lives.
enum class TRSAlphaRule : uint8_t {
    rsarChannel,    // only in the bitmap's separate alpha channel
    rsarFourthByte, // also in the pixel's fourth byte, which colour writes keep (rs32RGB)
};

struct TRSPixelLayout {
    TRSPixelFormat Format = TRSPixelFormat::rsNull;
    const char* Name = ""; // the format's name as written in code ("rs24RGB")
    TRSPixelKind Kind = TRSPixelKind::rspkNone;
    TRSSampleType Sample = TRSSampleType::rsstNone;
    int32_t BitsPerPixel = 0;
    int32_t Channels = 0;       // samples per pixel (the fourth byte of rs32RGB counts)
    int32_t BytesPerSample = 0; // 0 for 1-bit pixels
    int32_t BytesPerPixel = 0;  // 0 for 1-bit pixels
    bool Palette = false;       // colours come from the bitmap's palette
    TRSAlphaRule Alpha = TRSAlphaRule::rsarChannel;
    // Sample index of red, green and blue in a colour pixel; -1 for the other kinds.
    int8_t Red = -1, Green = -1, Blue = -1;
    // The largest integer sample (the white of grey and colour kinds); 0 without one.
    uint32_t MaxSample = 0;
    // The bits per sample and samples per pixel that image parameters take from the format.
    int32_t ParamsBitsPerSample = 8;
    int32_t ParamsSamplesPerPixel = 3;
    // How colour management reads and writes rows of the format (a TRSCMSColorSpace); -1
    // for formats it does not convert.
    int8_t CMSLayout = -1;
};

namespace layoutdetail {

// The records, each filled by its format's name (a record left out keeps Format rsNull and
// fails its check below).
constexpr std::array<TRSPixelLayout, TRSPixelFormatCount> MakePixelLayouts() {
    using enum TRSPixelFormat;
    using K = TRSPixelKind;
    using S = TRSSampleType;
    std::array<TRSPixelLayout, TRSPixelFormatCount> t{};
    auto set = [&t](const TRSPixelLayout& L) { t[static_cast<std::size_t>(L.Format)] = L; };
    auto Cms = [](TRSCMSColorSpace C) { return static_cast<int8_t>(C); };
    set({.Format = rsNull, .Name = "rsNull", .ParamsBitsPerSample = 8, .ParamsSamplesPerPixel = 3});
    set({.Format = rs1g,
         .Name = "rs1g",
         .Kind = K::rspkBilevel,
         .Sample = S::rsstBit,
         .BitsPerPixel = 1,
         .Channels = 1,
         .MaxSample = 1,
         .ParamsBitsPerSample = 1,
         .ParamsSamplesPerPixel = 1});
    set({.Format = rs8p,
         .Name = "rs8p",
         .Kind = K::rspkIndexed,
         .Sample = S::rsstByte,
         .BitsPerPixel = 8,
         .Channels = 1,
         .BytesPerSample = 1,
         .BytesPerPixel = 1,
         .Palette = true,
         .MaxSample = 255,
         .ParamsBitsPerSample = 8,
         .ParamsSamplesPerPixel = 1});
    set({.Format = rs8g,
         .Name = "rs8g",
         .Kind = K::rspkGrey,
         .Sample = S::rsstByte,
         .BitsPerPixel = 8,
         .Channels = 1,
         .BytesPerSample = 1,
         .BytesPerPixel = 1,
         .MaxSample = 255,
         .ParamsBitsPerSample = 8,
         .ParamsSamplesPerPixel = 1,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsGray8)});
    set({.Format = rs16g,
         .Name = "rs16g",
         .Kind = K::rspkGrey,
         .Sample = S::rsstWord,
         .BitsPerPixel = 16,
         .Channels = 1,
         .BytesPerSample = 2,
         .BytesPerPixel = 2,
         .MaxSample = 65535,
         .ParamsBitsPerSample = 16,
         .ParamsSamplesPerPixel = 1,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsGray16)});
    set({.Format = rs24RGB,
         .Name = "rs24RGB",
         .Kind = K::rspkColour,
         .Sample = S::rsstByte,
         .BitsPerPixel = 24,
         .Channels = 3,
         .BytesPerSample = 1,
         .BytesPerPixel = 3,
         .Red = 2,
         .Green = 1,
         .Blue = 0,
         .MaxSample = 255,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsBGR)});
    set({.Format = rs32f,
         .Name = "rs32f",
         .Kind = K::rspkFloat,
         .Sample = S::rsstSingle,
         .BitsPerPixel = 32,
         .Channels = 1,
         .BytesPerSample = 4,
         .BytesPerPixel = 4});
    set({.Format = rsCMYK,
         .Name = "rsCMYK",
         .Kind = K::rspkCMYK,
         .Sample = S::rsstByte,
         .BitsPerPixel = 32,
         .Channels = 4,
         .BytesPerSample = 1,
         .BytesPerPixel = 4,
         .MaxSample = 255,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsCMYK)});
    set({.Format = rs48RGB,
         .Name = "rs48RGB",
         .Kind = K::rspkColour,
         .Sample = S::rsstWord,
         .BitsPerPixel = 48,
         .Channels = 3,
         .BytesPerSample = 2,
         .BytesPerPixel = 6,
         .Red = 0,
         .Green = 1,
         .Blue = 2,
         .MaxSample = 65535,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsRGB48)});
    set({.Format = rsCIELab,
         .Name = "rsCIELab",
         .Kind = K::rspkLab,
         .Sample = S::rsstByte,
         .BitsPerPixel = 24,
         .Channels = 3,
         .BytesPerSample = 1,
         .BytesPerPixel = 3,
         .MaxSample = 255,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsCIELab)});
    set({.Format = rs32RGB,
         .Name = "rs32RGB",
         .Kind = K::rspkColour,
         .Sample = S::rsstByte,
         .BitsPerPixel = 32,
         .Channels = 4,
         .BytesPerSample = 1,
         .BytesPerPixel = 4,
         .Alpha = TRSAlphaRule::rsarFourthByte,
         .Red = 2,
         .Green = 1,
         .Blue = 0,
         .MaxSample = 255,
         .ParamsBitsPerSample = 8,
         .ParamsSamplesPerPixel = 4});
    return t;
}

} // namespace layoutdetail

inline constexpr std::array<TRSPixelLayout, TRSPixelFormatCount> PixelLayouts =
    layoutdetail::MakePixelLayouts();

// The record of F; rsNull's for an ordinal outside the enumeration.
constexpr const TRSPixelLayout& PixelLayout(TRSPixelFormat F) {
    const auto i = static_cast<std::size_t>(F);
    return i < PixelLayouts.size() ? PixelLayouts[i] : PixelLayouts[0];
}

// A record agrees with itself: it sits at its format's ordinal, and bits, bytes, samples
// and channel positions fit together.
constexpr bool PixelLayoutRowValid(TRSPixelFormat F) {
    const TRSPixelLayout& L = PixelLayouts[static_cast<std::size_t>(F)];
    if (L.Format != F || L.Name[0] != 'r')
        return false;
    if (F == TRSPixelFormat::rsNull)
        return L.BitsPerPixel == 0 && L.Channels == 0 && L.Kind == TRSPixelKind::rspkNone;
    if (L.Sample == TRSSampleType::rsstBit)
        return L.BitsPerPixel == 1 && L.BytesPerPixel == 0 && L.Kind == TRSPixelKind::rspkBilevel;
    const int32_t sampleBytes = L.Sample == TRSSampleType::rsstByte     ? 1
                                : L.Sample == TRSSampleType::rsstWord   ? 2
                                : L.Sample == TRSSampleType::rsstSingle ? 4
                                                                        : 0;
    const bool colour = L.Kind == TRSPixelKind::rspkColour;
    const bool channelsPlaced =
        colour ? (L.Red >= 0 && L.Green >= 0 && L.Blue >= 0 && L.Red < L.Channels && L.Green < L.Channels &&
                  L.Blue < L.Channels && L.Red != L.Green && L.Green != L.Blue && L.Red != L.Blue)
               : (L.Red < 0 && L.Green < 0 && L.Blue < 0);
    const bool maxFits = L.Sample == TRSSampleType::rsstSingle ? L.MaxSample == 0
                                                               : L.MaxSample == (1u << (8 * sampleBytes)) - 1;
    return sampleBytes == L.BytesPerSample && L.BytesPerPixel == L.Channels * L.BytesPerSample &&
           L.BitsPerPixel == 8 * L.BytesPerPixel && channelsPlaced && maxFits &&
           L.Palette == (L.Kind == TRSPixelKind::rspkIndexed) &&
           (L.Alpha == TRSAlphaRule::rsarChannel || (colour && L.Channels == 4));
}
static_assert(PixelLayoutRowValid(TRSPixelFormat::rsNull));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs1g));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs8p));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs8g));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs16g));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs24RGB));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs32f));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rsCMYK));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs48RGB));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rsCIELab));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs32RGB));
static_assert(TRSPixelFormatCount == 11, "a new format needs its layout record and its check above");

// Bits per pixel of F (0 for rsNull and for an ordinal outside the enumeration).
constexpr int32_t PixelFormatToBitsPerPixel(TRSPixelFormat F) {
    return PixelLayout(F).BitsPerPixel;
}
// Channels of F (0 for rsNull and for an ordinal outside the enumeration).
constexpr int32_t PixelFormatToChannelCount(TRSPixelFormat F) {
    return PixelLayout(F).Channels;
}

// The bits per sample and samples per pixel that image parameters take from a pixel
// format: rs1g 1,1; rs8p and rs8g 8,1; rs16g 16,1; rs32RGB 8,4; every other format 8,3
// (rs48RGB included: its parameters say 8 bits).
void PixelFormatToBitsAndSamples(TRSPixelFormat F, int32_t& BitsPerSample, int32_t& SamplesPerPixel);

// The same pair for the bit count of a device-independent bitmap header: 1 gives 1,1;
// 4 gives 4,1; 8 gives 8,1; 15 gives 5,3; 32 with alpha 8,4; any other count 8,3.
void BitCountToBitsAndSamples(int32_t BitCount, bool HasAlpha, int32_t& BitsPerSample,
                              int32_t& SamplesPerPixel);

// Bytes of one row of Width pixels of BitsPerPixel bits, padded to a multiple of
// AlignBits bits. AlignBits is 8 (byte-aligned rows) or 32 (DWORD-aligned rows, as
// device-independent bitmaps require). Computed in 64 bits, so very wide rows never wrap.
// A Width or BitsPerPixel of 0 or less gives 0. An alignment that is not a positive
// multiple of 8 is taken as the next multiple of 8 (at least 8), so a row always holds
// its pixels.
int64_t CalcRowLength(int32_t Width, int32_t BitsPerPixel, int32_t AlignBits);

// 2 ^ (BitsPerSample * SamplesPerPixel) in 32-bit arithmetic: each factor is
// 1 shl (BitsPerSample mod 32) and the product wraps (so 8 bits x 4 samples gives 0).
// 1 when SamplesPerPixel <= 0.
int32_t CalcColorCount(int32_t BitsPerSample, int32_t SamplesPerPixel);

// How the pixel container sees a wrapped class-library bitmap: pf1bit is rs1g, pf4bit and
// pf8bit are rs8p, everything else rs24RGB.
TRSPixelFormat TBitmapFormatToPixelFormat(TPixelFormat F);
// Row bytes of a class-library bitmap (DWORD-aligned rows).
int64_t TBitmapRowLength(int32_t Width, TPixelFormat F);

// ---------------------------------------------------------------------------
// Bits and bytes.

// Width of a bit field mask: the run of set bits that starts at the lowest set bit
// (0 for a zero mask). $F800 gives 5, $07E0 gives 6.
int32_t MaskBitCount(uint32_t Mask);
// 1-based position of the lowest set bit, 0 for a zero mask ($F800 gives 12).
int32_t LowestSetBitPosition(uint32_t Mask);
// Bits needed to index Value colours: -1 for 0, the bit index for a power of two, else
// the index of the highest set bit plus 1 (1 -> 0, 3 -> 2, 256 -> 8, 257 -> 9). A negative
// Value is seen as its 32-bit pattern.
int32_t CeilLog2(int32_t Value);

// Byte with its bit order reversed, indexed by the byte.
extern const std::array<uint8_t, 256> ReverseBitsTable;
// Reverses the bit order of B in place (bit 7 becomes bit 0 and so on).
inline void ReverseBits(uint8_t& B) {
    B = ReverseBitsTable[B];
}
// Reverses the bit order of a 32-bit value in place.
void ReverseBits32(uint32_t& V);

constexpr uint16_t ByteSwap16(uint16_t V) {
    return static_cast<uint16_t>((V >> 8) | (V << 8));
}
constexpr uint32_t ByteSwap32(uint32_t V) {
    return (V >> 24) | ((V >> 8) & 0x0000FF00u) | ((V << 8) & 0x00FF0000u) | (V << 24);
}
constexpr int64_t ByteSwap64(int64_t V) {
    auto u = static_cast<uint64_t>(V);
    uint64_t r = (static_cast<uint64_t>(ByteSwap32(static_cast<uint32_t>(u))) << 32) |
                 ByteSwap32(static_cast<uint32_t>(u >> 32));
    return static_cast<int64_t>(r);
}
// Swap the bytes of each of Count 16-bit (32-bit) values at P in place; P need not be
// aligned. Count <= 0 does nothing.
void ByteSwap16Array(void* P, int32_t Count);
void ByteSwap32Array(void* P, int32_t Count);

// Base raised to Exponent.
// - Exponent an integer N with |N| < 2147483647: a zero Base gives 1 for N = 0 and 0 for
//   every other N (negative ones too); otherwise exact repeated squaring, and for N < 0 the
//   reciprocal of Base ^ |N|.
// - Exponent not an integer: 2 ^ (Exponent * log2 Base) at extended precision; a zero base
//   gives 0 or +inf, a negative base NaN (no exception is raised).
// - |Exponent| >= 2147483647 (or NaN): 0 for a zero Base, otherwise the formula above.
double FloatPower(double Base, double Exponent);

// ---------------------------------------------------------------------------
// Colour values.

constexpr TRGB CreateRGB(uint8_t R, uint8_t G, uint8_t B) {
    return TRGB{B, G, R};
}
constexpr TRGB48 CreateRGB48(uint16_t R, uint16_t G, uint16_t B) {
    return TRGB48{R, G, B};
}
constexpr TRGBA CreateRGBA(uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
    return TRGBA{B, G, R, A};
}
// The 32-bit value of a TRGBA: b in bits 0-7, g 8-15, r 16-23, a 24-31.
constexpr uint32_t RGBAToValue(TRGBA C) {
    return C.b | (static_cast<uint32_t>(C.g) << 8) | (static_cast<uint32_t>(C.r) << 16) |
           (static_cast<uint32_t>(C.a) << 24);
}

constexpr TColor RGBToColor(TRGB C) {
    return static_cast<TColor>(C.r | (static_cast<uint32_t>(C.g) << 8) | (static_cast<uint32_t>(C.b) << 16));
}
constexpr TColor MakeColor(uint8_t R, uint8_t G, uint8_t B) {
    return static_cast<TColor>(R | (static_cast<uint32_t>(G) << 8) | (static_cast<uint32_t>(B) << 16));
}

// C with a system colour replaced by its current RGB value; other colours unchanged.
TColor ResolveSystemColor(TColor C);
// TRGB of the resolved colour.
TRGB ColorToTRGB(TColor C);
// The resolved colour as a 32-bit value in TRGBA byte order (b, g, r, then the colour's
// top byte as a); fills 32-bit rows.
uint32_t ColorToRGBAValue(TColor C);

constexpr bool SameRGB(TRGB A, TRGB B) {
    return A.r == B.r && A.g == B.g && A.b == B.b;
}

// Delta added to each channel, clamped only on the side Delta moves toward: at 0 when
// Delta is negative, at 255 otherwise.
constexpr TRGB OffsetRGB(int32_t Delta, TRGB C) {
    auto one = [Delta](uint8_t v) -> uint8_t {
        int64_t n = static_cast<int64_t>(v) + Delta;
        if (Delta < 0)
            return static_cast<uint8_t>(n < 0 ? 0 : n);
        return static_cast<uint8_t>(n > 255 ? 255 : n);
    };
    return TRGB{one(C.b), one(C.g), one(C.r)};
}

constexpr TRGB AverageRGB(TRGB A, TRGB B) {
    return TRGB{static_cast<uint8_t>((A.b + B.b) >> 1), static_cast<uint8_t>((A.g + B.g) >> 1),
                static_cast<uint8_t>((A.r + B.r) >> 1)};
}
// The average of two colours (system colours resolved first).
TColor AverageColors(TColor A, TColor B);

// A random colour: red, green and blue drawn in that order from the class library's
// generator (random.h), each 105..254 when Light, else 0..254. The generator is one global
// without a lock, so call it from one thread at a time; not for anything secret.
TColor RandomColor(bool Light);

// ---------------------------------------------------------------------------
// Minimum, maximum, clamping.

constexpr int32_t MinInteger(int32_t A, int32_t B) {
    return A < B ? A : B;
}
constexpr int32_t MaxInteger(int32_t A, int32_t B) {
    return A > B ? A : B;
}
constexpr uint32_t MaxCardinal(uint32_t A, uint32_t B) {
    return A > B ? A : B;
}
constexpr int64_t MinInt64(int64_t A, int64_t B) {
    return A < B ? A : B;
}
constexpr int64_t MaxInt64(int64_t A, int64_t B) {
    return A > B ? A : B;
}
constexpr uint64_t MinUInt64(uint64_t A, uint64_t B) {
    return A < B ? A : B;
}
// B when B <= A, else A (so A when either is a NaN).
constexpr double MinDouble(double A, double B) {
    return B <= A ? B : A;
}
// B when B >= A, else A (so A when either is a NaN).
constexpr double MaxDouble(double A, double B) {
    return B >= A ? B : A;
}

// Min when Value <= Min, else Max when Value >= Max, else Value. The Min test comes
// first, so with Min > Max a Value at or below Min gives Min and any other gives Max.
constexpr int32_t ClampInteger(int32_t Value, int32_t Min, int32_t Max) {
    if (Value <= Min)
        return Min;
    if (Value >= Max)
        return Max;
    return Value;
}
// Min when Value < Min or either is a NaN, else Value when Value <= Max, else Max.
constexpr double ClampDouble(double Value, double Min, double Max) {
    if (!(Value >= Min))
        return Min;
    if (Value <= Max)
        return Value;
    return Max;
}
constexpr uint8_t ClampByte(int32_t Value) {
    return static_cast<uint8_t>(Value < 0 ? 0 : (Value > 255 ? 255 : Value));
}
constexpr uint16_t ClampWord(int32_t Value) {
    return static_cast<uint16_t>(Value < 0 ? 0 : (Value > 65535 ? 65535 : Value));
}

// Exchanges X1 and X2 when X2 < X1, and Y1 and Y2 when Y2 < Y1.
void OrderCorners(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2);

// ---------------------------------------------------------------------------
// Points and rectangles.

constexpr TDPoint MakeDPoint(double X, double Y) {
    return TDPoint{X, Y};
}
constexpr TDPoint PointToDPoint(TPoint P) {
    return TDPoint{static_cast<double>(P.X), static_cast<double>(P.Y)};
}
// Each coordinate rounded to the nearest integer, halves to even.
TPoint RoundDPoint(TDPoint P);
void OffsetDPoint(TDPoint& P, double DX, double DY);
void EmptyDPoint(TDPoint& P);
// DX added to Left and Right, DY to Top and Bottom.
void OffsetDRect(TDRect& R, double DX, double DY);
void EmptyDRect(TDRect& R);
// Each of the four coordinates rounded (halves to even).
TRect DRectToRect(const TDRect& R);
// True when all four coordinates are 0.
constexpr bool IsRectZero(const TRect& R) {
    return R.Left == 0 && R.Right == 0 && R.Top == 0 && R.Bottom == 0;
}

// ---------------------------------------------------------------------------
// Progress.

// Stores Sender, Aborting and OnProgress; val, tot, per1 and per2 stay as they are.
void SetupProgress(TObject* Sender, pboolean Aborting, TProgressRec& Progress, TRSProgressEvent OnProgress);
// The same with the abort flag given by reference.
void SetupProgress(TObject* Sender, bool& Aborting, TProgressRec& Progress, TRSProgressEvent OnProgress);

// No event and no sender, only the abort flag; when Reset the flag is first set to false.
void SetupProgressAbortOnly(bool& Aborting, bool Reset, TProgressRec& Progress);
// The same; a null Aborting is stored as it is and never written.
void SetupProgressAbortOnly(pboolean Aborting, bool Reset, TProgressRec& Progress);

// Reports Percent through the event (when set) and returns false when the abort flag is
// set. An exception raised by the event never reaches the caller.
bool DoProgress(TProgressRec& Progress, int32_t Percent);
// As DoProgress, but the event fires only when Percent differs from LastPercent, which is
// then updated (not when the event raised). Start LastPercent at a value that is no
// percent (such as -1).
bool DoProgressIfChanged(TProgressRec& Progress, int32_t Percent, int32_t& LastPercent);

} // namespace rs
