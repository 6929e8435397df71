#pragma once
// The process-wide settings object: defaults for new objects, limits and thresholds,
// facts about the system read once, hooks that other units install, codec engine
// choices, toolbar and context-menu layouts and the version of the components.
//
// One object, created on first use by GetGlobalSettings() and freed by
// FreeGlobalSettings() (the stop chain). Nothing of it is read from or written to disk.
// The object is not locked: the main thread changes it, worker threads only read it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rsdefs.h"
#include "rsfieldtable.h"
#include "rssettings_types.h"
#include "rstoolbarparams.h"

namespace rs {

class TPen;              // class-library pen (drawing layer)
class TFont;             // class-library font (drawing layer)
class TBitmap;           // class-library bitmap (drawing layer)
class TImageList;        // class-library image list (drawing layer)
class TComponent;        // class-library component (base of the image list)
class TRSFileFormatInfo; // entry of the file-format registry (I/O subsystem)

// A plain property of the settings object: the field table's member (field fName with its
// default, Name(), SetName(v), every value of the type). Small records that dialogs or
// streams reach field by field are declared as field tables (below) instead.
#define RS_PROPERTY(Type, Name, ...) RS_FIELD_MEMBER(Type, Name, ::rs::kAnyValue, __VA_ARGS__)
#define RS_PROPERTY_REF(Type, Name, ...) RS_FIELD_MEMBER(Type, Name, ::rs::kAnyValue, __VA_ARGS__)

// ---------------------------------------------------------------------------
// Subsidiary objects owned by the settings.

// Text and font of the word transition effect.
#define RS_WORDTRANSITIONPARAMS_FIELDS(F)                                                                    \
    F(std::string, Word, kAnyValue, "A")                                                                     \
    F(std::string, FontName, kAnyValue, "Arial")                                                             \
    F(TFontStyles, Style, kAnyValue, TFontStyles{TFontStyle::fsBold})                                        \
    F(uint16_t, Quality, kAnyValue, 200)

class TRSWordTransitionParams : public TObject {
    RS_FIELD_TABLE(TRSWordTransitionParams, RS_WORDTRANSITIONPARAMS_FIELDS)
};

// Colours of the components' custom hints. Transparency below 255 draws the box half
// transparent.
#define RS_HINTSTYLE_FIELDS(F)                                                                               \
    F(TColor, BorderColor, kColorValue, cl3DDkShadow)                                                        \
    F(TColor, FillColor, kColorValue, clWhite)                                                               \
    F(int32_t, Transparency, kAnyValue, 128)

class TRSHintStyle : public TObject {
    RS_FIELD_TABLE(TRSHintStyle, RS_HINTSTYLE_FIELDS)
};

// Defaults that a new image parameters object takes.
#define RS_IOPARAMDEFAULTS_FIELDS(F)                                                                         \
    F(bool, EnableAdjustOrientation, kAnyValue, false)                                                       \
    F(bool, RAW_AutoAdjustColors, kAnyValue, false)                                                          \
    F(bool, RAW_HalfSize, kAnyValue, false)                                                                  \
    F(bool, RAW_GetEmbeddedJpeg, kAnyValue, false)                                                           \
    F(int32_t, RAW_EmbeddedJpegMinWidth, kAnyValue, 800)                                                     \
    F(int32_t, RAW_EmbeddedJpegMinHeight, kAnyValue, 800)                                                    \
    F(TRSRAWEmbeddedJpegLoading, RAW_EmbeddedJpegLoading, kAnyValue, TRSRAWEmbeddedJpegLoading::rsrlDefault) \
    F(TRSRAWInterpolation, RAW_Interpolation, kAnyValue, TRSRAWInterpolation::rsRAWInterpolationLinear)      \
    F(bool, RAW_QuickInterpolate, kAnyValue, true)                                                           \
    F(bool, RAW_UseAutoWB, kAnyValue, false)                                                                 \
    F(bool, RAW_UseCameraWB, kAnyValue, false)                                                               \
    F(TIOJPEGDctMethod, JPEG_DCTMethod, kAnyValue, TIOJPEGDctMethod::ioJPEG_ISLOW)                           \
    F(int32_t, JPEG_Quality, kAnyValue, 80)                                                                  \
    F(TIOJPEGScale, JPEG_Scale, kAnyValue, TIOJPEGScale::ioJPEG_FULLSIZE)                                    \
    F(bool, PSD_LoadLayers, kAnyValue, false)                                                                \
    F(TRSDicomRange, DICOM_Range, kAnyValue, TRSDicomRange::rsdrAdjust)

class TIOParamDefaults : public TObject {
    RS_FIELD_TABLE(TIOParamDefaults, RS_IOPARAMDEFAULTS_FIELDS)
};

// Defaults of the PDF viewer.
#define RS_PDFVIEWERDEFAULTS_FIELDS(F)                                                                       \
    F(TColor, SelectionColor, kColorValue, ToColor(0xFF901E))                                                \
    F(int32_t, SelectionMerging, kAnyValue, 3)                                                               \
    F(TColor, HighlightColor, kColorValue, ToColor(0x328EFE))                                                \
    F(TColor, FormFieldColor, kColorValue, ToColor(0xFF901E))                                                \
    F(int32_t, FormFieldAlpha, kAnyValue, 25)                                                                \
    F(TRSPdfOptions, Options, kAnyValue,                                                                     \
      TRSPdfOptions{TRSPdfOption::rspoAutoButtons, TRSPdfOption::rspoAnnotations,                            \
                    TRSPdfOption::rspoOptimizeForLCD})                                                       \
    F(int32_t, DPI, kAnyValue, 72)

class TRSPdfViewerDefaults : public TObject {
    RS_FIELD_TABLE(TRSPdfViewerDefaults, RS_PDFVIEWERDEFAULTS_FIELDS)
};

// A toolbar that registers with the settings so that layout changes reach it. The
// toolbar component implements it; the settings only keep references.
class IRSRegisteredToolbar {
  public:
    // True while the toolbar is shown; hidden toolbars are not asked to rebuild.
    virtual bool ToolbarVisible() const = 0;
    // Requests a rebuild (deferred by the toolbar); FullUpdate forces a full one.
    virtual void UpdateToolbar(bool FullUpdate) = 0;

  protected:
    ~IRSRegisteredToolbar() = default;
};

// Version of the components.
struct TRSVersion {
    int32_t Version = 0;                  // the version number written without its points
    std::string VersionStr;               // dotted text of three numbers
    int32_t Day = 0, Month = 0, Year = 0; // build date
    std::string DateStr;                  // the build date as text
    std::string RSLibVersionStr;          // plug-in version the loaders require
};

// Non-owning view of the file-format registry (the registry owns its entries).
using TRSFileFormatList = std::vector<TRSFileFormatInfo*>;

// ---------------------------------------------------------------------------
class TRSRastrumGlobalSettings : public TObject {
  public:
    // Sets every default, reads the system facts and creates the subsidiary objects.
    TRSRastrumGlobalSettings();
    ~TRSRastrumGlobalSettings() override;
    TRSRastrumGlobalSettings(const TRSRastrumGlobalSettings&) = delete;
    TRSRastrumGlobalSettings& operator=(const TRSRastrumGlobalSettings&) = delete;
    // Frees the object that GetGlobalSettings returns (same as FreeGlobalSettings).
    static void DestroySingletonInstance();

    // --- Language of the message words ------------------------------------------
    // msSystem follows the language of the user's locale.
    TMsgLanguage MsgLanguage() const { return fMsgLanguage; }
    void SetMsgLanguage(TMsgLanguage v);

    // --- System facts, read once at construction (see ReadSystemFacts) --------------
    // Windows version; rsosUnknown on every system that is not Windows.
    RS_PROPERTY(TRSOpSys, OpSys, TRSOpSys::rsosUnknown)
    // True when OpSys is later than rsosWinME.
    RS_PROPERTY(bool, UnicodeOS, false)
    RS_PROPERTY(int32_t, SystemColors, 0) // bits per pixel of the screen
    RS_PROPERTY(int32_t, SystemDPIX, 0)   // logical pixels per inch of the screen
    RS_PROPERTY(int32_t, SystemDPIY, 0)
    RS_PROPERTY(bool, IsRemoteSession, false)
    RS_PROPERTY(bool, MMX, false)  // the processor reports MMX
    RS_PROPERTY(int32_t, EdgeX, 0) // 3-D edge width and height
    RS_PROPERTY(int32_t, EdgeY, 0)
    RS_PROPERTY(int32_t, BorderX, 0) // window border width and height
    RS_PROPERTY(int32_t, BorderY, 0)
    RS_PROPERTY(int32_t, VScrollWidth, 0)  // width of a vertical scroll bar
    RS_PROPERTY(int32_t, HScrollHeight, 0) // height of a horizontal scroll bar

    // --- Processor ---------------------------------------------------------------
    // Cache of the physical core count; -1 until first counted.
    RS_PROPERTY(int32_t, DefaultCoresCount, -1)
    // Physical processor cores (counted once, cached in DefaultCoresCount).
    int32_t CoreCount() const;
    // Pointer devices (touch, pen) the system reports; 0 when it cannot tell.
    int32_t PointerDeviceCount() const;

    // --- Storage of new bitmaps ----------------------------------------------------
    // Memory limit of a new bitmap; -1 lets each bitmap derive it from the physical
    // memory.
    RS_PROPERTY(int64_t, DefMinFileSize, -1)
    RS_PROPERTY(bool, AutoLocateOnDisk, true)
    RS_PROPERTY(bool, AutoFragmentBitmap, true)
    // Folder of temporary files; empty means the system's temporary folder.
    RS_PROPERTY_REF(std::string, DefTempPath)
    RS_PROPERTY(bool, UseRelativeStreams, false)
    // Buffer size of the buffered read stream.
    RS_PROPERTY(int32_t, BufferedReadStreamSize, 1024)
    // Milliseconds by which deferred rebuilds (toolbars, previews) are delayed.
    RS_PROPERTY(int32_t, ProcessingDelayInterval, 100)
    RS_PROPERTY(bool, UseGDIPlus, true)

    // --- Resampling and rendering ----------------------------------------------------
    RS_PROPERTY(TResampleFilter, DefaultResampleFilter, TResampleFilter::rfFastLinear)
    RS_PROPERTY(TResampleFilter, DefaultPreviewsZoomFilter, TResampleFilter::rfFastLinear)
    RS_PROPERTY(TResampleFilter, PanZoomQualityFilter, TResampleFilter::rfNone)
    RS_PROPERTY(TRSAntialiasMode, DefaultRotateAntiAlias, TRSAntialiasMode::rsrFast)
    RS_PROPERTY(bool, ApplyColorProfileOnRendering, true)
    RS_PROPERTY(bool, EnableCMS, false)
    RS_PROPERTY(bool, UseCMYKProfile, true)
    // Row colour converter of the codecs; the bitmap unit installs its default at start.
    RS_PROPERTY_REF(TRSConvertColorFunction, ConvertColorFunction)
    // Weights in percent of red, green and blue in a grey level.
    RS_PROPERTY(int32_t, RedToGrayCoef, 21)
    RS_PROPERTY(int32_t, GreenToGrayCoef, 71)
    RS_PROPERTY(int32_t, BlueToGrayCoef, 8)
    // -1 lets the quantiser choose.
    RS_PROPERTY(int32_t, ColorReductionAlgorithm, -1)
    RS_PROPERTY(int32_t, ColorReductionQuality, -1)

    // --- Parallel processing -----------------------------------------------------------
    // Largest number of processing threads; the setter stores values below 1 as 1.
    int32_t ImageProcMaxThreads() const { return fImageProcMaxThreads; }
    void SetImageProcMaxThreads(int32_t v) { fImageProcMaxThreads = v < 1 ? 1 : v; }
    // Pixels below which processing runs on one thread.
    RS_PROPERTY(int64_t, ImageProcThreadsMinSize, 65536)

    // --- View grid, guides, selection, hints ---------------------------------------------
    // Zoom percent from which the view's automatic grid mode draws the pixel grid.
    RS_PROPERTY(int32_t, MinZoomDisplayGrid, 400)
    // Pen of the pixel grid: created by the constructor (mode pmNot, style psSolid,
    // width 1) and owned by the settings; the image view's start routine sets it up.
    // Setting another pen makes the settings only reference that one.
    RS_PROPERTY(TPen*, GridPen, nullptr)
    RS_PROPERTY(int32_t, GridMajorStep, 0)
    RS_PROPERTY(int32_t, GuidelineCount, 5)
    RS_PROPERTY(TColor, SelectionGridColor, ToColor(0xA0A0A0))
    RS_PROPERTY(int32_t, CustomHintTimeout, 10000) // milliseconds
    TRSHintStyle* HintStyle() const { return fHintStyle.get(); }

    // --- Resolution and measurement ---------------------------------------------------
    RS_PROPERTY(int32_t, DefaultDPIX, 300)
    RS_PROPERTY(int32_t, DefaultDPIY, 300)
    RS_PROPERTY(bool, AutoAdjustDPI, false)
    RS_PROPERTY(TRSUnits, DefaultMeasureUnit, TRSUnits::rsuPixels)
    RS_PROPERTY(int32_t, MeasureDecimalPlaces, 2)
    // Unit captions of measurements, indexed by TRSUnits.
    RS_PROPERTY_REF(TRSMeasureUnits, MeasureUnits,
                    TRSMeasureUnits{"pixels", "inches", "km", "m", "cm", "mm", "microns", "nanometers",
                                    "feet", "yards", "miles"})
    const std::string& MeasureUnit(TRSUnits Unit) const;
    void SetMeasureUnit(TRSUnits Unit, const std::string& Caption);
    RS_PROPERTY(int32_t, PolygonAutoCloseDistance, 10) // pixels

    // --- Layers ----------------------------------------------------------------------------
    RS_PROPERTY(TRSShape, DefaultLayerShape, TRSShape::rssEllipse)
    RS_PROPERTY_REF(std::string, DefaultLayerText)
    RS_PROPERTY(bool, DefaultLayerEnableFormatting, false)
    RS_PROPERTY(int32_t, LayerCurveQuality, 4)
    RS_PROPERTY_REF(TRSLayerFastDrawingEffects, LayerFastDrawingEffects,
                    TRSLayerFastDrawingEffects{TRSLayerFastDrawingEffect::rsleNoAntiAlias,
                                               TRSLayerFastDrawingEffect::rsleNoImageFilters,
                                               TRSLayerFastDrawingEffect::rsleNoFeathering,
                                               TRSLayerFastDrawingEffect::rsleNoRotationFilter,
                                               TRSLayerFastDrawingEffect::rsleNoSoftShadows,
                                               TRSLayerFastDrawingEffect::rsleNoUpdateWhileSizing})
    RS_PROPERTY(int32_t, LayerShadowAlphaThreshold, 50)
    RS_PROPERTY(int32_t, LayerRotationGripMaxDist, 70)
    RS_PROPERTY(bool, LayerPropertiesAdvancedTab, false)
    RS_PROPERTY(int32_t, LayerPropertiesDialogWidth, 0) // 0: the dialog's own size
    RS_PROPERTY(int32_t, LayerPropertiesDialogHeight, 0)
    RS_PROPERTY(bool, RSVectBeingUsed, false)

    // --- Dialogs ---------------------------------------------------------------------------
    // Replaces the default dialog placement when assigned.
    RS_PROPERTY_REF(TRSDialogCenter, DefDialogCenter)
    // Shared dialog font; created and freed by the utilities. Not owned here.
    RS_PROPERTY(TFont*, DefaultDialogFont, nullptr)
    RS_PROPERTY(double, DefaultDialogFont_Height, 0.0)
    RS_PROPERTY(bool, UseButtonGlyphsInDialogs, false)
    // rsdbCustom needs a background image with a size; without one it reads rsdbDefault.
    TRSDialogBackgroundStyle DialogBackgroundStyle() const;
    void SetDialogBackgroundStyle(TRSDialogBackgroundStyle v) { fDialogBackgroundStyle = v; }
    // Image of the custom dialog background, owned by the settings (nullptr: none).
    // Setting copies the image; nullptr removes it.
    TBitmap* DialogBackgroundImage() const { return fDialogBackgroundImage.get(); }
    void SetDialogBackgroundImage(const TBitmap* v);
    RS_PROPERTY(TRSBackgroundStyle, PreviewImageBackgroundStyle, TRSBackgroundStyle::rsbsSolid)
    RS_PROPERTY(TColor, PreviewImageBackgroundColor, clBtnFace)
    RS_PROPERTY(THistogramScale, DefaultPreviewHistogramScale, THistogramScale::rshsLinearClipped)
    RS_PROPERTY(int32_t, IOPreviewsDialogWidth, 0)
    RS_PROPERTY(int32_t, IOPreviewsDialogHeight, 0)
    RS_PROPERTY(bool, UseWindowsOpenSaveDialogs, false)
    RS_PROPERTY(int32_t, OpenDialogMaxMultiSelFiles, 1000)
    RS_PROPERTY(double, PrintDialogMarginsIncrement, 0.01)
    RS_PROPERTY(double, PrintDialogMarginsMinValue, 0.0)
    // Custom colours of the colour dialog, one "ColorX=BBGGRR" line each, CR LF
    // separated. While nothing is stored the getter answers the sixteen default colours.
    std::string ColorDialogCustomColors() const;
    void SetColorDialogCustomColors(const std::string& v) { fColorDialogCustomColors = v; }
    RS_PROPERTY(TRSDPIScaling, AutoScale, TRSDPIScaling::rsdsEnabled)
    RS_PROPERTY(bool, EnableTheming, true)

    // --- File formats ----------------------------------------------------------------------
    // The file-format registry; nil until the I/O unit's start routine fills it. The
    // settings do not own it.
    RS_PROPERTY(TRSFileFormatList*, FileFormats, nullptr)
    // Number of registered formats (0 while there is no registry).
    int32_t FileFormatCount() const;
    // Entry Index of the registry; raises EListError for an index out of range.
    TRSFileFormatInfo* GetFileFormat(int32_t Index) const;
    RS_PROPERTY_REF(std::string, WICFileTypes)
    RS_PROPERTY_REF(std::string, PreviewAdditionalMultipageExts, "mpg,mpeg,wmv,avi")
    RS_PROPERTY_REF(std::string, MViewExplorerThumbnailExts,
                    "*.AVI;*.MPG;*.MPE;*.MPEG;*.WMV;*.ASF;*.IVF;*.WM;*.MP4;*.MOV;*.QT;*.RM;"
                    "*.M2TS;*.MTS;*.MOD;")
    RS_PROPERTY(int32_t, ThumbnailSize, 250)
    RS_PROPERTY(bool, UseDefaultFileExists, false)
    RS_PROPERTY(bool, AutoSetBitDepth, false)

    // --- Metadata and formats --------------------------------------------------------------
    RS_PROPERTY(bool, UseEXIFDateTime, false)
    RS_PROPERTY(TRSEXIFInteroperabilityIndexUsage, EXIFInteroperabilityIndexUsage,
                TRSEXIFInteroperabilityIndexUsage::rsiiApplyAndReset)
    RS_PROPERTY(TRSEXIFMakerNotesHandling, EXIFMakerNotesHandling,
                TRSEXIFMakerNotesHandling::rsmhDecodeOrDiscardRaw)
    // TIFF tag that carries vector objects.
    RS_PROPERTY(int32_t, ObjectsTIFFTag, 40101)
    RS_PROPERTY(bool, UTF8EncodeImagingAnnot, true)
    RS_PROPERTY(TColor, DefEMFBackgroundColor, clNone)
    RS_PROPERTY(int32_t, MaxImageEMFSize, 8000)
    RS_PROPERTY(int32_t, MaxImageEMFMatrixSize, 64000000)
    RS_PROPERTY(bool, DICOMKeepMainImageTag, false)
    RS_PROPERTY(TRSDICOMWindowingStrategy, DICOMWindowingStrategy,
                TRSDICOMWindowingStrategy::rswsCalculateFromActualPixels)
    RS_PROPERTY(int32_t, JPEG2000SliceMemoryThreshold, 300000000)
    TIOParamDefaults* IOParamDefaults() const { return fIOParamDefaults.get(); }
    // LZW coders of GIF and TIFF; the bitmap unit installs the built-in ones at start.
    RS_PROPERTY_REF(TGIFLZWDecompFunc, DefGIF_LZWDECOMPFUNC)
    RS_PROPERTY_REF(TGIFLZWCompFunc, DefGIF_LZWCOMPFUNC)
    RS_PROPERTY_REF(TTIFFLZWDecompFunc, DefTIFF_LZWDECOMPFUNC)
    RS_PROPERTY_REF(TTIFFLZWCompFunc, DefTIFF_LZWCOMPFUNC)
    RS_PROPERTY_REF(TRSClipboardCopyFormats, ClipboardCopyFormats,
                    TRSClipboardCopyFormats{TRSClipboardCopyFormat::rsfRastrum})

    // --- URL loading -------------------------------------------------------------------------
    RS_PROPERTY_REF(std::string, ProxyAddress)
    RS_PROPERTY_REF(std::string, ProxyUser)
    // Proxy password: kept as given (it is configuration), never written to logs,
    // dumps or any text form of the settings. The old value is wiped from memory when
    // replaced and when the settings are freed.
    const std::string& ProxyPassword() const { return fProxyPassword; }
    void SetProxyPassword(const std::string& v);
    // Largest resource a download accepts, in bytes (0 or less: the built-in 512 MiB).
    RS_PROPERTY(int64_t, DownloadMaxSize, int64_t{512} * 1024 * 1024)
    // Seconds a whole download may take, however steadily its data arrive (0 or less: no
    // limit); a server trickling its reply cannot hold a load open for longer.
    RS_PROPERTY(int32_t, DownloadTimeout, 60)
    // A PEM file of certificate authorities that downloads trust in addition to the
    // system's (empty: the system's only). Certificates are always verified.
    RS_PROPERTY_REF(std::string, DownloadCAFile)

    // --- Engines and plug-ins -------------------------------------------------------------
    RS_PROPERTY(bool, EnableDLLMode, false)
    // Configured engine per format. The setters also forget the resolved engine, so the
    // next query resolves the choice again.
    TRSImagingEngine JPEGEngine() const { return fJPEGEngine; }
    void SetJPEGEngine(TRSImagingEngine v);
    TRSImagingEngine PNGEngine() const { return fPNGEngine; }
    void SetPNGEngine(TRSImagingEngine v);
    TRSImagingEngine JPEG2000Engine() const { return fJPEG2000Engine; }
    void SetJPEG2000Engine(TRSImagingEngine v);
    TRSImagingEngine CameraRawEngine() const { return fCameraRawEngine; }
    void SetCameraRawEngine(TRSImagingEngine v);
    // Sets the four engines, in the order camera RAW, JPEG, PNG, JPEG 2000.
    void SetImagingEngines(TRSImagingEngine Engine);
    // Engines after resolution (rsenAuto: not resolved yet); written by the plug-in
    // unit's engine resolution.
    RS_PROPERTY(TRSImagingEngine, ResolvedJPEGEngine, TRSImagingEngine::rsenAuto)
    RS_PROPERTY(TRSImagingEngine, ResolvedPNGEngine, TRSImagingEngine::rsenAuto)
    RS_PROPERTY(TRSImagingEngine, ResolvedJPEG2000Engine, TRSImagingEngine::rsenAuto)
    RS_PROPERTY(TRSImagingEngine, ResolvedCameraRawEngine, TRSImagingEngine::rsenAuto)
    // Plug-ins that loaded successfully.
    RS_PROPERTY_REF(TRSPlugIns, ActivePlugIns)
    // Log of plug-in loading.
    RS_PROPERTY_REF(std::string, DLLLoadingLog)
    TRSPdfViewerDefaults* PdfViewerDefaults() const { return fPdfViewerDefaults.get(); }

    // --- Scanner acquisition ------------------------------------------------------------------
    RS_PROPERTY(bool, ReleaseTwainResources, false)
    RS_PROPERTY(bool, ReuseTwainWindowHandle, false)
    RS_PROPERTY(uint32_t, TwainTransferBufferSize, 1048576)
    RS_PROPERTY(bool, TwainCropBufferedTransferedImage, true)
    RS_PROPERTY(bool, ModelessSelectTwainSource, false)
    RS_PROPERTY(bool, IsInsideTwain, false)

    // --- Transitions ---------------------------------------------------------------------------
    TRSWordTransitionParams* WordTransitionParams() const { return fWordTransitionParams.get(); }
    RS_PROPERTY(bool, TransitionsDrawAlternative, false)
    RS_PROPERTY(TRSShape, TransitionsDrawShape, TRSShape::rssStar6)

    // --- Keyboard shortcuts ------------------------------------------------------------------
    TShortCut KeyboardShortcuts(TRSKeyboardShortcut Shortcut) const;
    void SetKeyboardShortcuts(TRSKeyboardShortcut Shortcut, TShortCut v);
    TShortCut GetMemoShortCuts(TRSKeyboardShortcut Shortcut) const { return KeyboardShortcuts(Shortcut); }
    void SetMemoShortCuts(TRSKeyboardShortcut Shortcut, TShortCut v) { SetKeyboardShortcuts(Shortcut, v); }

    // --- Toolbars ------------------------------------------------------------------------------
    TRastrumViewToolbarParams* ImageViewingToolbar() const { return fImageViewingToolbar.get(); }
    TRastrumViewToolbarParams* ImageEditingToolbar() const { return fImageEditingToolbar.get(); }
    TRastrumViewToolbarParams* ImageSelectionToolbar() const { return fImageSelectionToolbar.get(); }
    TRastrumViewToolbarParams* LayerEditingToolbar() const { return fLayerEditingToolbar.get(); }
    TRastrumViewToolbarParams* LayerSelectionToolbar() const { return fLayerSelectionToolbar.get(); }
    TRastrumViewToolbarParams* PdfViewingToolbar() const { return fPdfViewingToolbar.get(); }
    TRastrumViewToolbarParams* PdfEditingToolbar() const { return fPdfEditingToolbar.get(); }
    TRSRichEditToolbarParams* RichEditorToolbar() const { return fRichEditorToolbar.get(); }
    RS_PROPERTY(bool, ToolbarsAllowExtraControls, true)

    // Registers a toolbar (the settings keep a reference, not ownership).
    void AddToolbar(IRSRegisteredToolbar* aToolbar);
    // Unregisters a toolbar; nothing happens when it is not registered.
    void RemoveToolbar(IRSRegisteredToolbar* aToolbar);
    // Asks every registered, visible toolbar to rebuild.
    void UpdateToolbars(bool FullUpdate);
    // Registered toolbars in registration order.
    const std::vector<IRSRegisteredToolbar*>& ToolbarList() const { return fToolbarList; }

    // Events of toolbars and menus (unassigned by default).
    TRSAddButtonEvent OnAddToolbarButton;
    TRSAddButtonImageEvent OnAddToolbarButtonImage;
    TRSAddCustomButtonEvent OnAddCustomToolbarButton;
    TRSAddButtonEvent OnAddPopupMenuItem;
    TRSAddCustomButtonEvent OnAddCustomPopupMenuItem;
    TRSActionEvent OnToolbarButtonExecute;
    TRSActionEvent OnToolbarButtonUpdate;

    // --- Context menus -------------------------------------------------------------------------
    RS_PROPERTY_REF(TRastrumViewButtons, ImageViewingPopupMenu,
                    TRastrumViewButtons{TRastrumViewButton::ivbImagePrint, TRastrumViewButton::ivbImageZoom})
    RS_PROPERTY_REF(TRastrumViewButtons, ImageEditingPopupMenu,
                    TRastrumViewButtons{
                        TRastrumViewButton::ivbImageZoom, TRastrumViewButton::ivbImageClipboard,
                        TRastrumViewButton::ivbImageEditRotate, TRastrumViewButton::ivbImageEditOther,
                        TRastrumViewButton::ivbImageEditUndo})
    RS_PROPERTY_REF(TRastrumViewButtons, ImageSelectionPopupMenu,
                    TRastrumViewButtons{TRastrumViewButton::ivbImageClipboard,
                                        TRastrumViewButton::ivbImageEditOther})
    RS_PROPERTY_REF(TRastrumViewButtons, LayerEditingPopupMenu,
                    TRastrumViewButtons{
                        TRastrumViewButton::ivbImageZoom, TRastrumViewButton::ivbImageClipboard,
                        TRastrumViewButton::ivbImageEditUndo, TRastrumViewButton::ivbLayersEdit})
    RS_PROPERTY_REF(TRastrumViewButtons, LayerSelectionPopupMenu,
                    TRastrumViewButtons{TRastrumViewButton::ivbLayersStyle,
                                        TRastrumViewButton::ivbLayersRotate,
                                        TRastrumViewButton::ivbLayersSize, TRastrumViewButton::ivbLayersProps,
                                        TRastrumViewButton::ivbLayersPropsDlg})
    RS_PROPERTY_REF(TRastrumViewButtons, PdfViewingPopupMenu,
                    TRastrumViewButtons{TRastrumViewButton::ivbImagePrint, TRastrumViewButton::ivbImageZoom})
    RS_PROPERTY_REF(TRastrumViewButtons, PdfEditingPopupMenu,
                    TRastrumViewButtons{TRastrumViewButton::ivbImagePrint, TRastrumViewButton::ivbImageZoom,
                                        TRastrumViewButton::ivbImageEditRotate,
                                        TRastrumViewButton::ivbImageEditOther})
    RS_PROPERTY_REF(TRastrumMViewButtons, MViewDefaultPopupMenu,
                    TRastrumMViewButtons{TRastrumMViewButton::imbViewStyle,
                                         TRastrumMViewButton::imbViewColumns,
                                         TRastrumMViewButton::imbSorting})
    RS_PROPERTY_REF(TRastrumMViewButtons, MViewSelectionPopupMenu,
                    TRastrumMViewButtons{TRastrumMViewButton::imbSelect, TRastrumMViewButton::imbImagePrint,
                                         TRastrumMViewButton::imbImageRotate})
    RS_PROPERTY_REF(TRastrumMViewButtons, FolderMViewDefaultPopupMenu,
                    TRastrumMViewButtons{
                        TRastrumMViewButton::imbViewStyle, TRastrumMViewButton::imbViewColumns,
                        TRastrumMViewButton::imbSorting, TRastrumMViewButton::imbFolderRefresh,
                        TRastrumMViewButton::imbFolderEdit, TRastrumMViewButton::imbFolderProperties})
    RS_PROPERTY_REF(TRastrumMViewButtons, FolderMViewSelectionPopupMenu,
                    TRastrumMViewButtons{
                        TRastrumMViewButton::imbImagePrint, TRastrumMViewButton::imbImageRotate,
                        TRastrumMViewButton::imbFileExecute, TRastrumMViewButton::imbFileClipboard,
                        TRastrumMViewButton::imbFileProperties})
    RS_PROPERTY_REF(TRastrumLayerMViewButtons, LayerMViewDefaultPopupMenu,
                    TRastrumLayerMViewButtons{
                        TRastrumLayerMViewButton::ilbViewStyle, TRastrumLayerMViewButton::ilbViewColumns,
                        TRastrumLayerMViewButton::ilbLayersEdit, TRastrumLayerMViewButton::ilbLayersUndo})
    RS_PROPERTY_REF(TRastrumLayerMViewButtons, LayerMViewSelectionPopupMenu,
                    TRastrumLayerMViewButtons{TRastrumLayerMViewButton::ilbLayersEditCurrent,
                                              TRastrumLayerMViewButton::ilbLayersGroup,
                                              TRastrumLayerMViewButton::ilbLayersRename,
                                              TRastrumLayerMViewButton::ilbLayersProps})
    RS_PROPERTY_REF(TRSRichEditButtons, TextEditorPopupMenu,
                    TRSRichEditButtons{
                        TRSRichEditButton::irbRichEditSelect, TRSRichEditButton::irbRichEditClipboard,
                        TRSRichEditButton::irbRichEditOther, TRSRichEditButton::irbRichEditUndo})
    RS_PROPERTY_REF(TRSRichEditButtons, RichEditorPopupMenu,
                    TRSRichEditButtons{TRSRichEditButton::irbRichEditSelect,
                                       TRSRichEditButton::irbRichEditClipboard,
                                       TRSRichEditButton::irbRichEditUndo})
    // Hue of the context-menu pictures; -900 means no pictures.
    RS_PROPERTY(int32_t, PopupMenuImageHue, 0)
    // Pictures of the context-menu items, 22 x 22 with 32-bit depth, owned by the settings and
    // made on first use; its Tag is the hue it was made for, and a read after the hue changed
    // makes a new list (the old one is freed, and menus that reference it let go of it). nullptr
    // while the hue is -900. The pictures come from the filler a higher library sets (see
    // rsmenupictures.h); without one the list starts empty and a program adds its own.
    TImageList* PopupMenuImageList();

    // --- Version of the components ------------------------------------------------------------
    TRSVersion RastrumVersion() const;
    // Modules built into the components; describes the build, never changes.
    TRastrumModules RastrumModules() const;

  private:
    TMsgLanguage fMsgLanguage = TMsgLanguage::msSystem;
    int32_t fImageProcMaxThreads = 4;
    TRSDialogBackgroundStyle fDialogBackgroundStyle = TRSDialogBackgroundStyle::rsdbDefault;
    std::string fColorDialogCustomColors;
    std::string fProxyPassword;
    TRSImagingEngine fJPEGEngine = TRSImagingEngine::rsenAuto;
    TRSImagingEngine fPNGEngine = TRSImagingEngine::rsenAuto;
    TRSImagingEngine fJPEG2000Engine = TRSImagingEngine::rsenAuto;
    TRSImagingEngine fCameraRawEngine = TRSImagingEngine::rsenAuto;
    TRSKeyboardShortcuts fKeyboardShortcuts{};

    std::unique_ptr<TPen> fGridPenStore;
    std::unique_ptr<TBitmap> fDialogBackgroundImage;
    // A TImageList (made in rssettings_gui.cpp), held by its base so that the settings' own
    // unit, which programs without a GUI link, never names the GUI class.
    std::unique_ptr<TComponent> fPopupMenuImageList;
    std::unique_ptr<TRSHintStyle> fHintStyle;
    std::unique_ptr<TRSWordTransitionParams> fWordTransitionParams;
    std::unique_ptr<TIOParamDefaults> fIOParamDefaults;
    std::unique_ptr<TRSPdfViewerDefaults> fPdfViewerDefaults;
    std::unique_ptr<TRastrumViewToolbarParams> fImageViewingToolbar;
    std::unique_ptr<TRastrumViewToolbarParams> fImageEditingToolbar;
    std::unique_ptr<TRastrumViewToolbarParams> fImageSelectionToolbar;
    std::unique_ptr<TRastrumViewToolbarParams> fLayerEditingToolbar;
    std::unique_ptr<TRastrumViewToolbarParams> fLayerSelectionToolbar;
    std::unique_ptr<TRastrumViewToolbarParams> fPdfViewingToolbar;
    std::unique_ptr<TRastrumViewToolbarParams> fPdfEditingToolbar;
    std::unique_ptr<TRSRichEditToolbarParams> fRichEditorToolbar;
    std::vector<IRSRegisteredToolbar*> fToolbarList;

    void ReadSystemFacts();
    void SetDefaultKeyboardShortcuts();
    void CreateToolbarParams();
};

#undef RS_PROPERTY
#undef RS_PROPERTY_REF

// The settings object, created on the first call; the same object until freed.
// Creation is safe from any thread; the object itself is not locked.
TRSRastrumGlobalSettings* GetGlobalSettings();
// The settings object when it exists, else nil (never creates it).
TRSRastrumGlobalSettings* GlobalSettingsIfCreated();
// Frees the settings object; the next GetGlobalSettings creates a new one with every
// default again. Called by the stop chain.
void FreeGlobalSettings();

} // namespace rs
