#pragma once
// The components' shared vocabulary without its routines: pixel formats and pixel records,
// the progress record, the exception class, the enumerations several subsystems share, the
// double-precision geometry records, the callback types and the small interfaces. Headers
// that only name these include this one; rsdefs.h adds the format tables and the routines.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "graphics_types.h"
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

} // namespace rs
