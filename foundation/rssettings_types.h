#pragma once
// Enumerations, sets and hook types that the global settings hold on behalf of the
// higher subsystems (codecs, PDF viewer, layers, dialogs, toolbars and menus). They are
// declared here, at the bottom of the dependency order, so that every subsystem speaks
// the same types.
#include <cstdint>
#include <functional>
#include <string>

#include "rsdefs.h"
#include "rsmviewbuttons.h"
#include "tset.h"
#include "uitypes.h"

namespace rs {

class TIOParams; // image parameters of the I/O subsystem
class TRSBitmap; // pixel container of the bitmap subsystem

// ---------------------------------------------------------------------------
// Image parameter defaults (I/O subsystem). Ordinals are stored in parameter streams.

// DCT method of the JPEG decoder and encoder.
enum class TIOJPEGDctMethod : uint8_t { ioJPEG_ISLOW = 0, ioJPEG_IFAST = 1, ioJPEG_FLOAT = 2 };

// Scale at which a JPEG is decoded; ioJPEG_AUTOCALC picks it from the wanted size.
enum class TIOJPEGScale : uint8_t {
    ioJPEG_AUTOCALC = 0,
    ioJPEG_FULLSIZE = 1,
    ioJPEG_HALF = 2,
    ioJPEG_QUARTER = 3,
    ioJPEG_EIGHTH = 4,
};

// Demosaicing of camera RAW files.
enum class TRSRAWInterpolation : uint8_t {
    rsRAWInterpolationLinear = 0,
    rsRAWInterpolationVNG = 1,
    rsRAWInterpolationPPG = 2,
    rsRAWInterpolationAHD = 3,
    rsRAWInterpolationDCB = 4,
};

// How the JPEG embedded in a camera RAW file is decoded.
enum class TRSRAWEmbeddedJpegLoading : uint8_t { rsrlDefault = 0, rsrlScaled = 1, rsrlWIC = 2 };

// How DICOM values are mapped to displayable ones.
enum class TRSDicomRange : uint8_t { rsdrAdjust = 0, rsdrSetBlackWhite = 1 };

// Where the DICOM reader takes its value window from when the file gives none.
enum class TRSDICOMWindowingStrategy : uint8_t {
    rswsUseProvidedPixelRanges = 0,
    rswsCalculateFromBitsStored = 1,
    rswsCalculateFromActualPixels = 2,
};

// What the JPEG reader does with an EXIF interoperability index "R03".
enum class TRSEXIFInteroperabilityIndexUsage : uint8_t {
    rsiiNone = 0,
    rsiiApplyOnly = 1,
    rsiiApplyAndReset = 2,
};

// How EXIF maker notes are read and written.
enum class TRSEXIFMakerNotesHandling : uint8_t {
    rsmhDiscard = 0,
    rsmhDecodeOrDiscardRaw = 1,
    rsmhDecodeOrMaintainRaw = 2,
    rsmhDecodeAndSaveRaw = 3,
    rsmhMaintainRawOnly = 4,
};

// ---------------------------------------------------------------------------
// Codec engines and plug-ins.

// Which implementation decodes a format. rsenAuto lets the system choose.
enum class TRSImagingEngine : uint8_t {
    rsenAuto = 0,
    rsenNative = 1, // the components' own codec
    rsenDLL = 2,    // the codec plug-in library
    rsenWIC = 3,    // the operating system's imaging component
    rsenLegacy = 4, // an older built-in path
};

// Optional plug-in libraries; the settings' ActivePlugIns holds those that loaded.
enum class TRSPlugIn : uint8_t {
    rspiRSLib = 0,
    rspiDEVaroru = 1,
    rspiLanguages = 2,
    rspiPDFium = 3,
    rspiImageMagick = 4,
};
using TRSPlugIns = TSet<TRSPlugIn, 8>;

// ---------------------------------------------------------------------------
// PDF viewer.
enum class TRSPdfOption : uint8_t {
    rspoAutoButtons = 0,
    rspoAnnotations = 1,
    rspoOptimizeForLCD = 2,
    rspoGrayScale = 3,
    rspoNoNativeText = 4,
    rspoForceHalfTone = 5,
    rspoPrinting = 6,
    rspoNoSmoothing = 7,
};
using TRSPdfOptions = TSet<TRSPdfOption, 8>;

// ---------------------------------------------------------------------------
// Layers, dialogs, clipboard.

// What layers leave out while the view draws fast.
enum class TRSLayerFastDrawingEffect : uint8_t {
    rsleNoAntiAlias = 0,
    rsleNoImageFilters = 1,
    rsleNoFeathering = 2,
    rsleNoMasks = 3,
    rsleNoRotationFilter = 4,
    rsleNoSoftShadows = 5,
    rsleNoTextSmoothing = 6,
    rsleNoUpdateWhileSizing = 7,
};
using TRSLayerFastDrawingEffects = TSet<TRSLayerFastDrawingEffect, 8>;

// Background of the components' dialogs.
enum class TRSDialogBackgroundStyle : uint8_t {
    rsdbDefault = 0,
    rsdbPaper = 1,
    rsdbMetal = 2,
    rsdbCustom = 3,
};

// Scaling of control sizes by the display's DPI. Only rsdsEnabled scales the components'
// own pixel sizes; rsdsDisabledInternalEx also keeps the DPI factor at 1.
enum class TRSDPIScaling : uint8_t {
    rsdsDisabled = 0,
    rsdsEnabled = 1,
    rsdsDisabledInternal = 2,
    rsdsDisabledInternalEx = 3,
};

// Extra formats that a copy to the clipboard writes.
enum class TRSClipboardCopyFormat : uint8_t { rsfRastrum = 0, rsfPNG = 1 };
using TRSClipboardCopyFormats = TSet<TRSClipboardCopyFormat, 8>;

// ---------------------------------------------------------------------------
// Toolbars and context menus. Sets keep a fixed bit order (bit i = ordinal i).

// Where a hover toolbar sits relative to its control.
enum class TRSToolbarPosition : uint8_t {
    rspAbove = 0,
    rspBelow = 1,
    rspTop = 2,
    rspBottom = 3,
    rspAboveSelection = 4,
    rspBelowSelection = 5,
};

// Button groups of an image view's toolbar and context menu (a 32-bit set).
enum class TRastrumViewButton : uint8_t {
    ivbImageOpen = 0,
    ivbImageSave = 1,
    ivbImageSeek = 2,
    ivbImagePrint = 3,
    ivbImageZoom = 4,
    ivbImageClipboard = 5,
    ivbMouseZoomAndScroll = 6,
    ivbMouseSelect = 7,
    ivbMouseMeasure = 8,
    ivbMouseLayerEditing = 9,
    ivbImageEditRotate = 10,
    ivbImageEditFlip = 11,
    ivbImageEditOther = 12,
    ivbImageEditDialogPreview = 13,
    ivbImageEditColors = 14,
    ivbImageEditColorPreview = 15,
    ivbImageEditTools = 16,
    ivbImageEditUndo = 17,
    ivbLayersOpenSave = 18,
    ivbLayersEdit = 19,
    ivbLayersEditCurrent = 20,
    ivbLayersGroup = 21,
    ivbLayersStyle = 22,
    ivbLayersRotate = 23,
    ivbLayersOther = 24,
    ivbLayersSize = 25,
    ivbLayersFont = 26,
    ivbLayersFontStyle = 27,
    ivbLayersFontAlignment = 28,
    ivbLayersProps = 29,
    ivbLayersPropsDlg = 30,
    ivbLayersMoveAndAlign = 31,
};
using TRastrumViewButtons = TSet<TRastrumViewButton, 32>;

// Button groups of a rich edit's toolbar and context menu (a 16-bit set).
enum class TRSRichEditButton : uint8_t {
    irbRichEditNew = 0,
    irbRichEditOpen = 1,
    irbRichEditSave = 2,
    irbRichEditPrint = 3,
    irbRichEditFont = 4,
    irbRichEditFontStyle = 5,
    irbRichEditAlignment = 6,
    irbRichEditBullets = 7,
    irbRichEditSelect = 8,
    irbRichEditClipboard = 9,
    irbRichEditOther = 10,
    irbRichEditUndo = 11,
    irbFindAndReplace = 12,
    irbObjects = 13,
    irbRichEditView = 14,
    irbRichEditSpellChecking = 15,
};
using TRSRichEditButtons = TSet<TRSRichEditButton, 16>;

// Item groups of a multi-image or folder view's context menu.
enum class TRastrumMViewButton : uint8_t {
    imbSelect = 0,
    imbViewStyle = 1,
    imbViewColumns = 2,
    imbViewOther = 3,
    imbSorting = 4,
    imbFolderRefresh = 5,
    imbFolderOpen = 6,
    imbFolderEdit = 7,
    imbFolderProperties = 8,
    imbImagePrint = 9,
    imbImageRotate = 10,
    imbImageFlip = 11,
    imbImageEditDialogPreview = 12,
    imbImageImageColorPreview = 13,
    imbFileExecute = 14,
    imbFileClipboard = 15,
    imbFileEdit = 16,
    imbFileProperties = 17,
};

// Item groups of a layer list's context menu.
enum class TRastrumLayerMViewButton : uint8_t {
    ilbSelect = 0,
    ilbViewStyle = 1,
    ilbViewColumns = 2,
    ilbViewOther = 3,
    ilbLayersEdit = 4,
    ilbLayersEditCurrent = 5,
    ilbLayersGroup = 6,
    ilbLayersRename = 7,
    ilbLayersProps = 8,
    ilbLayersUndo = 9,
};

// Events through which an application removes, adds or handles toolbar buttons and
// menu items.
using TRSActionEvent = std::function<void(TObject* Sender, int32_t ButtonID, bool& Handled)>;
using TRSAddButtonEvent =
    std::function<void(TObject* Sender, int32_t ToolbarID, int32_t ButtonID, bool& Include)>;
using TRSAddButtonImageEvent =
    std::function<void(TObject* Sender, int32_t ButtonImageID, TRSBitmap*& Bitmap)>;
using TRSAddCustomButtonEvent =
    std::function<void(TObject* Sender, int32_t BeforeButtonID, bool& AddButton, int32_t& BtnID,
                       std::string& BtnCaption, std::string& BtnHint, int32_t& BtnImgID)>;

// ---------------------------------------------------------------------------
// Colour conversion hook of the codecs.

// Row colour converter: converts ImageWidth pixels of InputScanline, laid out as
// InputColorSpace, into OutputScanline laid out as OutputColorSpace.
using TRSConvertColorFunction =
    std::function<void(const void* InputScanline, TRSCMSColorSpace InputColorSpace, void* OutputScanline,
                       TRSCMSColorSpace OutputColorSpace, int32_t ImageWidth, TIOParams* IOParams)>;

// ---------------------------------------------------------------------------
// Build description of the components.

// Modules built into the components.
enum class TRastrumModule : uint8_t {
    rsmoRSView,
    rsmoRSVect,
    rsmoRSIntegrateRSVect,
    rsmoMultiView,
    rsmoFolderMView,
    rsmoMViewAnimation,
    rsmoShellComponents,
    rsmoLayers,
    rsmoLayerProps,
    rsmoInteractiveTools,
    rsmoPdfViewer,
    rsmoAcquisition,
    rsmoWPD,
    rsmoDB,
    rsmoIPDialog,
    rsmoOpenSaveDialogs,
    rsmoIODialog,
    rsmoPrinting,
    rsmoPrintDialogs,
    rsmoWIC,
    rsmoDirectShow,
    rsmoMMF,
    rsmoCMS,
    rsmoTransitionEffects,
    rsmoExtraTransitionEffects,
    rsmoPresetImages,
    rsmoRegisterQR,
    rsmoBufferedStream,
    rsmoNeuralNet,
    rsmoResourceExtractor,
    rsmoImagingAnnot,
    rsmoDiverezUzuvo,
    rsmoTiffHandler,
    rsmoFFT,
    rsmoRFBProtocol,
    rsmoUseGdiPlus,
    rsmoSlippyMap,
    rsmoShellThumbnails,
    rsmoActions,
    rsmoEquirectangularRenderer,
    rsmoHashing,
    rsmoVFW,
    rsmoRichText,
    rsmoRichEditObjectSupport,
    rsmoRichEditFindAndReplace,
    rsmoToolbars,
    rsmoPopups,
    rsmoExtraControls,
    rsmoTGraphic,
    rsmoCanRegisterTPicture,
    rsmoRSPenSupport,
    rsmoRawFormats,
    rsmoDicom,
    rsmoRSN,
    rsmoMetaFiles,
    rsmoICOWriting,
    rsmoSVGWriting,
    rsmoPSD,
    rsmoZLib,
    rsmoAVI,
    rsmoMiscPlugins,
    rsmoNativeJPEG,
    rsmoPNG,
    rsmoNativePNG,
    rsmoJPEG2000,
    rsmoNativeJPEG2000,
    rsmoPDF,
    rsmoTwainTaskWindows,
    rsmoRegisterTPicture,
    rsmoCheckRSLibVersion,
    rsmoTIFFAdditionalChannel,
    rsmoRSUseFileDialogClass,
    rsmoOptimizeRSMView,
};
constexpr int TRastrumModuleCount = 73;
static_assert(static_cast<int>(TRastrumModule::rsmoOptimizeRSMView) + 1 == TRastrumModuleCount);
using TRastrumModules = TSet<TRastrumModule, 128>;

} // namespace rs
