/*
 * Checks a settings object four ways: its default values, the setters that do more than store, its
 * registry of toolbars, and the lifetime of the one global instance. Most default tests build a
 * local object and compare it with literals; the longest does so through a table of reader
 * functions and wanted values, both brought to one variant type. Tests that work on the global
 * instance free it before they start and after they end, so a setting changed in one cannot reach
 * the next. The registry tests use a fake toolbar that counts its update calls and can run a hook
 * in the middle of one.
 */
#include "rssettings.h"

#include "graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace rs {
namespace rssettings_test {

using S = TRSRastrumGlobalSettings;

// A value read from the settings, in a form the table can compare and print.
struct SetBits {
    // Kept in a struct of its own so that a set and a plain integer with the same bits are
    // different variant alternatives and never compare equal.
    unsigned long long bits;
    bool operator==(const SetBits&) const = default;
};
using Value = std::variant<int64_t, double, std::string, SetBits>;

// Integers, Booleans and enumerations compare by their numeric value.
template <typename E>
requires std::is_integral_v<E> || std::is_enum_v<E> Value V(E e) {
    // A Boolean becomes 0 or 1 and an enumeration its ordinal, so a getter and a literal of
    // different integer types still meet in the same alternative.
    return static_cast<int64_t>(e);
}
// Sets of every element type and size share the SetBits form. The braces refuse a narrowing
// conversion, so a ToBits result too wide for the field would not compile.
template <typename T, std::size_t N> Value V(const TSet<T, N>& s) {
    return SetBits{s.ToBits()};
}
// The comparison is exact, without a tolerance: a row such as 0.01 matches only if the getter
// yields the very same double.
Value V(double d) {
    return d;
}
// Covers getters that return text; the variant holds its own copy, so a row does not depend on the
// string it was read from.
Value V(const std::string& s) {
    return s;
}
// Turns the literals of the table into the same alternative as string getters, so that text is
// compared and not addresses.
Value V(const char* s) {
    return std::string(s);
}

// Makes the text for a failure message, because the variant itself has no stream output.
std::string Show(const Value& v) {
    std::ostringstream o;
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The choice is made at compile time because SetBits has no stream operator, so the
            // last branch must not be compiled for it. Strings get quotes so that an empty one is
            // visible. The hex mode stays on the stream, but the stream is local and receives a
            // single value.
            if constexpr (std::is_same_v<T, SetBits>)
                o << "set 0x" << std::hex << x.bits;
            else if constexpr (std::is_same_v<T, std::string>)
                o << '"' << x << '"';
            else
                o << x;
        },
        v);
    return o.str();
}

// One row of the defaults table. Rows for getters of quite different types fit in one vector
// because the type is hidden behind the function and the variant.
struct DefaultCase {
    // Printed when the row fails; the loop has no other way to say which property was read.
    const char* name;
    // Takes the object as a parameter, so the table can be built before any settings object
    // exists, and takes it as const, so only const getters fit.
    std::function<Value(const S&)> read;
    // Must land in the same alternative as the result of the reader: variants holding different
    // alternatives are unequal whatever their values.
    Value expected;
};

// Builds a row from a getter's name, which serves both as the printed text and as the call. The
// expected value is evaluated outside the lambda, so it may use locals such as mmx. A braced list
// with commas needs parentheses around it, or the preprocessor would split it into several macro
// arguments.
#define CASE(prop, expected)                                                                                 \
    DefaultCase {                                                                                            \
#prop, [](const S& s) { return V(s.prop()); }, V(expected)                                           \
    }

// Reads a newly built object row by row; a changed default has to be changed here too.
TEST(RSSettingsDefaults, EveryPropertyHasItsDefault) {
    using enum TRSShape;
#if defined(__i386__) || defined(__x86_64__)
    // The expected value depends on the target of the build, so the MMX row wants 1 on x86 and 0
    // elsewhere.
    const bool mmx = true; // every x86 processor this code runs on has MMX
#else
    const bool mmx = false;
#endif
    // Functions, pointers and events have no V overload, so their rows are written by hand and
    // reduce the property to a Boolean or a size. No reader runs until the loop below the table.
    const std::vector<DefaultCase> cases = {
        CASE(MsgLanguage, TMsgLanguage::msSystem),
        CASE(OpSys, TRSOpSys::rsosUnknown),
        CASE(UnicodeOS, true),
        CASE(SystemColors, 24),
        CASE(SystemDPIX, 96),
        CASE(SystemDPIY, 96),
        CASE(IsRemoteSession, false),
        CASE(MMX, mmx),
        CASE(EdgeX, 2),
        CASE(EdgeY, 2),
        CASE(BorderX, 1),
        CASE(BorderY, 1),
        CASE(VScrollWidth, 17),
        CASE(HScrollHeight, 17),
        CASE(DefaultCoresCount, -1),
        CASE(PointerDeviceCount, 0),
        CASE(DefMinFileSize, -1),
        CASE(AutoLocateOnDisk, true),
        CASE(AutoFragmentBitmap, true),
        CASE(DefTempPath, ""),
        CASE(UseRelativeStreams, false),
        CASE(BufferedReadStreamSize, 1024),
        CASE(ProcessingDelayInterval, 100),
        CASE(UseGDIPlus, true),
        CASE(DefaultResampleFilter, TResampleFilter::rfFastLinear),
        CASE(DefaultPreviewsZoomFilter, TResampleFilter::rfFastLinear),
        CASE(PanZoomQualityFilter, TResampleFilter::rfNone),
        CASE(DefaultRotateAntiAlias, TRSAntialiasMode::rsrFast),
        CASE(ApplyColorProfileOnRendering, true),
        CASE(EnableCMS, false),
        CASE(UseCMYKProfile, true),
        {"ConvertColorFunction", [](const S& s) { return V(static_cast<bool>(s.ConvertColorFunction())); },
         V(false)},
        CASE(RedToGrayCoef, 21),
        CASE(GreenToGrayCoef, 71),
        CASE(BlueToGrayCoef, 8),
        CASE(ColorReductionAlgorithm, -1),
        CASE(ColorReductionQuality, -1),
        CASE(ImageProcMaxThreads, 4),
        CASE(ImageProcThreadsMinSize, 65536),
        CASE(MinZoomDisplayGrid, 400),
        // A new pen: mode pmNot, style psSolid, width 1.
        {"GridPen",
         [](const S& s) {
             // The null test comes first, so a missing pen fails the row and does not crash the
             // test. All conditions fold into one Boolean: the message says 0 instead of 1, not
             // which attribute differs.
             const TPen* p = s.GridPen();
             return V(p != nullptr && p->Mode() == TPenMode::pmNot && p->Style() == TPenStyle::psSolid &&
                      p->Width() == 1);
         },
         V(true)},
        CASE(GridMajorStep, 0),
        CASE(GuidelineCount, 5),
        CASE(SelectionGridColor, 0xA0A0A0),
        CASE(CustomHintTimeout, 10000),
        CASE(DefaultDPIX, 300),
        CASE(DefaultDPIY, 300),
        CASE(AutoAdjustDPI, false),
        CASE(DefaultMeasureUnit, TRSUnits::rsuPixels),
        CASE(MeasureDecimalPlaces, 2),
        CASE(PolygonAutoCloseDistance, 10),
        CASE(DefaultLayerShape, rssEllipse),
        CASE(DefaultLayerText, ""),
        CASE(DefaultLayerEnableFormatting, false),
        CASE(LayerCurveQuality, 4),
        CASE(LayerFastDrawingEffects,
             (TRSLayerFastDrawingEffects{
                 TRSLayerFastDrawingEffect::rsleNoAntiAlias, TRSLayerFastDrawingEffect::rsleNoImageFilters,
                 TRSLayerFastDrawingEffect::rsleNoFeathering, TRSLayerFastDrawingEffect::rsleNoRotationFilter,
                 TRSLayerFastDrawingEffect::rsleNoSoftShadows,
                 TRSLayerFastDrawingEffect::rsleNoUpdateWhileSizing})),
        CASE(LayerShadowAlphaThreshold, 50),
        CASE(LayerRotationGripMaxDist, 70),
        CASE(LayerPropertiesAdvancedTab, false),
        CASE(LayerPropertiesDialogWidth, 0),
        CASE(LayerPropertiesDialogHeight, 0),
        CASE(RSVectBeingUsed, false),
        {"DefDialogCenter", [](const S& s) { return V(static_cast<bool>(s.DefDialogCenter())); }, V(false)},
        {"DefaultDialogFont", [](const S& s) { return V(s.DefaultDialogFont() == nullptr); }, V(true)},
        CASE(DefaultDialogFont_Height, 0.0),
        CASE(UseButtonGlyphsInDialogs, false),
        CASE(DialogBackgroundStyle, TRSDialogBackgroundStyle::rsdbDefault),
        CASE(PreviewImageBackgroundStyle, TRSBackgroundStyle::rsbsSolid),
        CASE(PreviewImageBackgroundColor, ToColor(0xFF00000F)),
        CASE(DefaultPreviewHistogramScale, THistogramScale::rshsLinearClipped),
        CASE(IOPreviewsDialogWidth, 0),
        CASE(IOPreviewsDialogHeight, 0),
        CASE(UseWindowsOpenSaveDialogs, false),
        CASE(OpenDialogMaxMultiSelFiles, 1000),
        CASE(PrintDialogMarginsIncrement, 0.01),
        CASE(PrintDialogMarginsMinValue, 0.0),
        CASE(AutoScale, TRSDPIScaling::rsdsEnabled),
        CASE(EnableTheming, true),
        {"FileFormats", [](const S& s) { return V(s.FileFormats() == nullptr); }, V(true)},
        CASE(FileFormatCount, 0),
        CASE(WICFileTypes, ""),
        CASE(PreviewAdditionalMultipageExts, "mpg,mpeg,wmv,avi"),
        CASE(MViewExplorerThumbnailExts,
             "*.AVI;*.MPG;*.MPE;*.MPEG;*.WMV;*.ASF;*.IVF;*.WM;*.MP4;*.MOV;*.QT;*.RM;*.M2TS;*.MTS;*.MOD;"),
        CASE(ThumbnailSize, 250),
        CASE(UseDefaultFileExists, false),
        CASE(AutoSetBitDepth, false),
        CASE(UseEXIFDateTime, false),
        CASE(EXIFInteroperabilityIndexUsage, TRSEXIFInteroperabilityIndexUsage::rsiiApplyAndReset),
        CASE(EXIFMakerNotesHandling, TRSEXIFMakerNotesHandling::rsmhDecodeOrDiscardRaw),
        CASE(ObjectsTIFFTag, 40101),
        CASE(UTF8EncodeImagingAnnot, true),
        CASE(DefEMFBackgroundColor, clNone),
        CASE(MaxImageEMFSize, 8000),
        CASE(MaxImageEMFMatrixSize, 64000000),
        CASE(DICOMKeepMainImageTag, false),
        CASE(DICOMWindowingStrategy, TRSDICOMWindowingStrategy::rswsCalculateFromActualPixels),
        CASE(JPEG2000SliceMemoryThreshold, 300000000),
        {"DefGIF_LZWDECOMPFUNC", [](const S& s) { return V(static_cast<bool>(s.DefGIF_LZWDECOMPFUNC())); },
         V(false)},
        {"DefGIF_LZWCOMPFUNC", [](const S& s) { return V(static_cast<bool>(s.DefGIF_LZWCOMPFUNC())); },
         V(false)},
        {"DefTIFF_LZWDECOMPFUNC", [](const S& s) { return V(static_cast<bool>(s.DefTIFF_LZWDECOMPFUNC())); },
         V(false)},
        {"DefTIFF_LZWCOMPFUNC", [](const S& s) { return V(static_cast<bool>(s.DefTIFF_LZWCOMPFUNC())); },
         V(false)},
        CASE(ClipboardCopyFormats, TRSClipboardCopyFormats{TRSClipboardCopyFormat::rsfRastrum}),
        CASE(ProxyAddress, ""),
        CASE(ProxyUser, ""),
        CASE(ProxyPassword, ""),
        CASE(EnableDLLMode, false),
        CASE(JPEGEngine, TRSImagingEngine::rsenAuto),
        CASE(PNGEngine, TRSImagingEngine::rsenAuto),
        CASE(JPEG2000Engine, TRSImagingEngine::rsenAuto),
        CASE(CameraRawEngine, TRSImagingEngine::rsenAuto),
        CASE(ResolvedJPEGEngine, TRSImagingEngine::rsenAuto),
        CASE(ResolvedPNGEngine, TRSImagingEngine::rsenAuto),
        CASE(ResolvedJPEG2000Engine, TRSImagingEngine::rsenAuto),
        CASE(ResolvedCameraRawEngine, TRSImagingEngine::rsenAuto),
        CASE(ActivePlugIns, TRSPlugIns{}),
        CASE(DLLLoadingLog, ""),
        CASE(ReleaseTwainResources, false),
        CASE(ReuseTwainWindowHandle, false),
        CASE(TwainTransferBufferSize, 1048576),
        CASE(TwainCropBufferedTransferedImage, true),
        CASE(ModelessSelectTwainSource, false),
        CASE(IsInsideTwain, false),
        CASE(TransitionsDrawAlternative, false),
        CASE(TransitionsDrawShape, rssStar6),
        CASE(ToolbarsAllowExtraControls, true),
        {"ToolbarList", [](const S& s) { return V(static_cast<int64_t>(s.ToolbarList().size())); }, V(0)},
        {"OnAddToolbarButton", [](const S& s) { return V(static_cast<bool>(s.OnAddToolbarButton)); },
         V(false)},
        {"OnAddToolbarButtonImage",
         [](const S& s) { return V(static_cast<bool>(s.OnAddToolbarButtonImage)); }, V(false)},
        {"OnAddCustomToolbarButton",
         [](const S& s) { return V(static_cast<bool>(s.OnAddCustomToolbarButton)); }, V(false)},
        {"OnAddPopupMenuItem", [](const S& s) { return V(static_cast<bool>(s.OnAddPopupMenuItem)); },
         V(false)},
        {"OnAddCustomPopupMenuItem",
         [](const S& s) { return V(static_cast<bool>(s.OnAddCustomPopupMenuItem)); }, V(false)},
        {"OnToolbarButtonExecute", [](const S& s) { return V(static_cast<bool>(s.OnToolbarButtonExecute)); },
         V(false)},
        {"OnToolbarButtonUpdate", [](const S& s) { return V(static_cast<bool>(s.OnToolbarButtonUpdate)); },
         V(false)},
        CASE(ImageViewingPopupMenu,
             (TRastrumViewButtons{TRastrumViewButton::ivbImagePrint, TRastrumViewButton::ivbImageZoom})),
        CASE(ImageEditingPopupMenu,
             (TRastrumViewButtons{TRastrumViewButton::ivbImageZoom, TRastrumViewButton::ivbImageClipboard,
                                  TRastrumViewButton::ivbImageEditRotate,
                                  TRastrumViewButton::ivbImageEditOther,
                                  TRastrumViewButton::ivbImageEditUndo})),
        CASE(ImageSelectionPopupMenu, (TRastrumViewButtons{TRastrumViewButton::ivbImageClipboard,
                                                           TRastrumViewButton::ivbImageEditOther})),
        CASE(LayerEditingPopupMenu,
             (TRastrumViewButtons{TRastrumViewButton::ivbImageZoom, TRastrumViewButton::ivbImageClipboard,
                                  TRastrumViewButton::ivbImageEditUndo, TRastrumViewButton::ivbLayersEdit})),
        CASE(LayerSelectionPopupMenu,
             (TRastrumViewButtons{TRastrumViewButton::ivbLayersStyle, TRastrumViewButton::ivbLayersRotate,
                                  TRastrumViewButton::ivbLayersSize, TRastrumViewButton::ivbLayersProps,
                                  TRastrumViewButton::ivbLayersPropsDlg})),
        CASE(PdfViewingPopupMenu,
             (TRastrumViewButtons{TRastrumViewButton::ivbImagePrint, TRastrumViewButton::ivbImageZoom})),
        CASE(PdfEditingPopupMenu,
             (TRastrumViewButtons{TRastrumViewButton::ivbImagePrint, TRastrumViewButton::ivbImageZoom,
                                  TRastrumViewButton::ivbImageEditRotate,
                                  TRastrumViewButton::ivbImageEditOther})),
        CASE(MViewDefaultPopupMenu,
             (TRastrumMViewButtons{TRastrumMViewButton::imbViewStyle, TRastrumMViewButton::imbViewColumns,
                                   TRastrumMViewButton::imbSorting})),
        CASE(MViewSelectionPopupMenu,
             (TRastrumMViewButtons{TRastrumMViewButton::imbSelect, TRastrumMViewButton::imbImagePrint,
                                   TRastrumMViewButton::imbImageRotate})),
        CASE(FolderMViewDefaultPopupMenu,
             (TRastrumMViewButtons{TRastrumMViewButton::imbViewStyle, TRastrumMViewButton::imbViewColumns,
                                   TRastrumMViewButton::imbSorting, TRastrumMViewButton::imbFolderRefresh,
                                   TRastrumMViewButton::imbFolderEdit,
                                   TRastrumMViewButton::imbFolderProperties})),
        CASE(FolderMViewSelectionPopupMenu,
             (TRastrumMViewButtons{TRastrumMViewButton::imbImagePrint, TRastrumMViewButton::imbImageRotate,
                                   TRastrumMViewButton::imbFileExecute, TRastrumMViewButton::imbFileClipboard,
                                   TRastrumMViewButton::imbFileProperties})),
        CASE(LayerMViewDefaultPopupMenu,
             (TRastrumLayerMViewButtons{
                 TRastrumLayerMViewButton::ilbViewStyle, TRastrumLayerMViewButton::ilbViewColumns,
                 TRastrumLayerMViewButton::ilbLayersEdit, TRastrumLayerMViewButton::ilbLayersUndo})),
        CASE(LayerMViewSelectionPopupMenu,
             (TRastrumLayerMViewButtons{
                 TRastrumLayerMViewButton::ilbLayersEditCurrent, TRastrumLayerMViewButton::ilbLayersGroup,
                 TRastrumLayerMViewButton::ilbLayersRename, TRastrumLayerMViewButton::ilbLayersProps})),
        CASE(
            TextEditorPopupMenu,
            (TRSRichEditButtons{TRSRichEditButton::irbRichEditSelect, TRSRichEditButton::irbRichEditClipboard,
                                TRSRichEditButton::irbRichEditOther, TRSRichEditButton::irbRichEditUndo})),
        CASE(RichEditorPopupMenu, (TRSRichEditButtons{TRSRichEditButton::irbRichEditSelect,
                                                      TRSRichEditButton::irbRichEditClipboard,
                                                      TRSRichEditButton::irbRichEditUndo})),
        CASE(PopupMenuImageHue, 0),
    };
    // One object serves all rows, which works because the readers see it as const and no setter is
    // called between them.
    S s;
    // EXPECT_EQ lets the loop go on after a mismatch, so one run lists all wrong defaults. The
    // reader is called again only to build the message of a failing row.
    for (const DefaultCase& c : cases)
        EXPECT_EQ(c.read(s), c.expected)
            << c.name << ": got " << Show(c.read(s)) << ", want " << Show(c.expected);
}
#undef CASE

// Checks the default caption of each unit, then that a caption can be replaced.
TEST(RSSettingsDefaults, MeasureUnitCaptions) {
    S s;
    // The captions stand in the order of the enumeration. The loop runs to TRSUnitsCount and not
    // to the array's size, so a new unit needs an entry here at its ordinal.
    const char* expected[] = {"pixels",  "inches",     "km",   "m",     "cm",   "mm",
                              "microns", "nanometers", "feet", "yards", "miles"};
    for (int i = 0; i < TRSUnitsCount; ++i)
        EXPECT_EQ(s.MeasureUnit(static_cast<TRSUnits>(i)), expected[i]) << "unit " << i;
    // Written through the single setter and read back through the whole list, which is indexed by
    // the unit's ordinal; both must reach the same stored caption.
    s.SetMeasureUnit(TRSUnits::rsuMeters, "metres");
    EXPECT_EQ(s.MeasureUnits()[static_cast<int>(TRSUnits::rsuMeters)], "metres");
}

// Checks the default key of each command and that a new key replaces it.
TEST(RSSettingsDefaults, KeyboardShortcuts) {
    using enum TRSKeyboardShortcut;
    // Modifiers are single high bits and the key code sits in the low byte, so adding them cannot
    // carry: Ctrl + 'L' is 0x4000 + 0x4C = 0x404C. Letters are written in upper case because their
    // key codes equal the upper-case characters.
    constexpr TShortCut Ctrl = 0x4000, Shift = 0x2000, Alt = 0x8000;
    // Values need not be unique. Ctrl + 0xBE stands for both rssIncreaseFontSize and
    // rssIncreaseBorder, and 0x71 for both rssEditText and rssRename, so a search by value would
    // be ambiguous.
    const struct {
        TRSKeyboardShortcut k;
        TShortCut v;
    } cases[] = {
        {rssLeftAlign, Ctrl + 'L'},
        {rssCenterAlign, Ctrl + 'E'},
        {rssRightAlign, Ctrl + 'R'},
        {rssJustified, Ctrl + 'J'},
        {rssCopy, Ctrl + 'C'},
        {rssCut, Ctrl + 'X'},
        {rssPaste, Ctrl + 'V'},
        {rssFontSelect, Ctrl + 'D'},
        {rssBold, Ctrl + 'B'},
        {rssItalic, Ctrl + 'I'},
        {rssUnderline, Ctrl + 'U'},
        {rssBackColorSelect, Ctrl + 'G'},
        {rssIncreaseFontSize, Ctrl + 0xBE},
        {rssDecreaseFontSize, Ctrl + 0xBC},
        {rssClearFormatting, Ctrl + 0x20},
        {rssSelectAll, Ctrl + 'A'},
        {rssProperties, Alt + 0x0D},
        {rssDelete, 0x2E},
        {rssSendBackward, Ctrl + 0xDB},
        {rssBringForward, Ctrl + 0xDD},
        {rssEditText, 0x71},
        {rssIncreaseBorder, Ctrl + 0xBE},
        {rssDecreaseBorder, Ctrl + 0xBC},
        {rssIncreaseCurve, Alt + 0x26},
        {rssDecreaseCurve, Alt + 0x28},
        {rssInvertAngle, Alt + 'I'},
        {rssFind, Ctrl + 'F'},
        {rssFindNext, Shift + 0x73},
        {rssReplace, Ctrl + 'H'},
        {rssRename, 0x71},
        {rssRefresh, 0x74},
        {rssOpenParent, Alt + 0x25},
        {rssSystemMenu, Shift + 0x79},
    };
    // A shortcut added to the enumeration without a row here stops the build. Only the number of
    // rows is compared, so each key must be listed once: a repeated key would hide one left out.
    static_assert(std::size(cases) == TRSKeyboardShortcutCount);
    S s;
    for (const auto& c : cases)
        EXPECT_EQ(s.KeyboardShortcuts(c.k), c.v) << "shortcut " << static_cast<int>(c.k);
    // The setter goes by another name than the getter used in the loop. Reading the new value back
    // through both getters shows that the two names share one store.
    s.SetMemoShortCuts(rssFind, Ctrl + 'K');
    EXPECT_EQ(s.GetMemoShortCuts(rssFind), Ctrl + 'K');
    EXPECT_EQ(s.KeyboardShortcuts(rssFind), Ctrl + 'K');
}

// Checks the defaults of the parameter objects that hang off the settings.
TEST(RSSettingsDefaults, SubsidiaryObjects) {
    S s;
    // The pointer is dereferenced without a null test, here and for the objects below, so a newly
    // built settings object must already have them.
    const TRSWordTransitionParams& w = *s.WordTransitionParams();
    EXPECT_EQ(w.Word(), "A");
    EXPECT_EQ(w.FontName(), "Arial");
    // Compared as a set: exactly this one style is on, and an extra one would fail the test as
    // well.
    EXPECT_EQ(w.Style(), TFontStyles{TFontStyle::fsBold});
    EXPECT_EQ(w.Quality(), 200);

    const TRSHintStyle& h = *s.HintStyle();
    EXPECT_EQ(h.BorderColor(), ToColor(0xFF000015));
    EXPECT_EQ(h.FillColor(), ToColor(0xFFFFFF));
    EXPECT_EQ(h.Transparency(), 128);

    // None of these checks is fatal, so a wrong reader default does not keep the PDF viewer
    // defaults further down from being checked.
    const TIOParamDefaults& io = *s.IOParamDefaults();
    EXPECT_FALSE(io.EnableAdjustOrientation());
    EXPECT_FALSE(io.RAW_AutoAdjustColors());
    EXPECT_FALSE(io.RAW_HalfSize());
    EXPECT_FALSE(io.RAW_GetEmbeddedJpeg());
    EXPECT_EQ(io.RAW_EmbeddedJpegMinWidth(), 800);
    EXPECT_EQ(io.RAW_EmbeddedJpegMinHeight(), 800);
    EXPECT_EQ(io.RAW_EmbeddedJpegLoading(), TRSRAWEmbeddedJpegLoading::rsrlDefault);
    EXPECT_EQ(io.RAW_Interpolation(), TRSRAWInterpolation::rsRAWInterpolationLinear);
    EXPECT_TRUE(io.RAW_QuickInterpolate());
    EXPECT_FALSE(io.RAW_UseAutoWB());
    EXPECT_FALSE(io.RAW_UseCameraWB());
    EXPECT_EQ(io.JPEG_DCTMethod(), TIOJPEGDctMethod::ioJPEG_ISLOW);
    EXPECT_EQ(io.JPEG_Quality(), 80);
    EXPECT_EQ(io.JPEG_Scale(), TIOJPEGScale::ioJPEG_FULLSIZE);
    EXPECT_FALSE(io.PSD_LoadLayers());
    EXPECT_EQ(io.DICOM_Range(), TRSDicomRange::rsdrAdjust);

    const TRSPdfViewerDefaults& p = *s.PdfViewerDefaults();
    EXPECT_EQ(p.SelectionColor(), ToColor(0xFF901E));
    EXPECT_EQ(p.SelectionMerging(), 3);
    EXPECT_EQ(p.HighlightColor(), ToColor(0x328EFE));
    EXPECT_EQ(p.FormFieldColor(), ToColor(0xFF901E));
    EXPECT_EQ(p.FormFieldAlpha(), 25);
    // Set equality ignores the order of the names but demands the exact members, so a newly
    // enabled option shows up here.
    EXPECT_EQ(p.Options(), (TRSPdfOptions{TRSPdfOption::rspoAutoButtons, TRSPdfOption::rspoAnnotations,
                                          TRSPdfOption::rspoOptimizeForLCD}));
    EXPECT_EQ(p.DPI(), 72);
}

// Compares the toolbar layouts that a new settings object sets up with the full list of their
// button groups.
TEST(RSSettingsDefaults, ToolbarLayouts) {
    using enum TRastrumViewButton;
    using P = TRSToolbarPosition;
    // Must stand before the table, whose rows take their pointers from it while they are built,
    // and must outlive the loop that follows them.
    S s;
    const struct {
        const char* name;
        // Points into the settings and is not a copy, so what is checked is the layout the
        // settings really hand out.
        const TRastrumViewToolbarParams* params;
        TRastrumViewButtons buttons;
        // The main toolbars sit at the bottom, while the two selection toolbars float above the
        // selection.
        P position;
    } cases[] = {
        {"ImageViewingToolbar",
         s.ImageViewingToolbar(),
         {ivbImageOpen, ivbImageSave, ivbImageSeek, ivbImagePrint, ivbImageZoom, ivbMouseZoomAndScroll,
          ivbMouseMeasure},
         P::rspBottom},
        {"ImageEditingToolbar",
         s.ImageEditingToolbar(),
         {ivbImageOpen, ivbImageSave, ivbImageZoom, ivbImageClipboard, ivbMouseZoomAndScroll, ivbMouseSelect,
          ivbImageEditRotate, ivbImageEditFlip, ivbImageEditOther, ivbImageEditDialogPreview,
          ivbImageEditColors, ivbImageEditColorPreview, ivbImageEditTools, ivbImageEditUndo},
         P::rspBottom},
        {"ImageSelectionToolbar",
         s.ImageSelectionToolbar(),
         {ivbImageClipboard, ivbImageEditOther, ivbImageEditDialogPreview, ivbImageEditColors,
          ivbImageEditColorPreview},
         P::rspAboveSelection},
        {"LayerEditingToolbar",
         s.LayerEditingToolbar(),
         {ivbImageZoom, ivbImageClipboard, ivbMouseZoomAndScroll, ivbMouseLayerEditing, ivbImageEditUndo,
          ivbLayersOpenSave, ivbLayersEdit, ivbLayersEditCurrent, ivbLayersGroup, ivbLayersStyle,
          ivbLayersRotate, ivbLayersSize, ivbLayersFont, ivbLayersFontStyle, ivbLayersFontAlignment,
          ivbLayersProps, ivbLayersPropsDlg, ivbLayersMoveAndAlign},
         P::rspBottom},
        {"LayerSelectionToolbar",
         s.LayerSelectionToolbar(),
         {ivbLayersStyle, ivbLayersRotate, ivbLayersSize, ivbLayersFont, ivbLayersFontStyle, ivbLayersProps,
          ivbLayersPropsDlg},
         P::rspAboveSelection},
        {"PdfViewingToolbar",
         s.PdfViewingToolbar(),
         {ivbImageOpen, ivbImageSeek, ivbImagePrint, ivbImageZoom, ivbMouseZoomAndScroll, ivbMouseSelect},
         P::rspBottom},
        {"PdfEditingToolbar",
         s.PdfEditingToolbar(),
         {ivbImageOpen, ivbImageSave, ivbImageSeek, ivbImagePrint, ivbImageZoom, ivbImageClipboard,
          ivbMouseZoomAndScroll, ivbMouseSelect, ivbImageEditRotate, ivbImageEditOther},
         P::rspBottom},
    };
    for (const auto& c : cases) {
        // Fatal, because the lines after it dereference the pointer. It ends the whole test, so
        // rows after a null one are not looked at.
        ASSERT_NE(c.params, nullptr) << c.name;
        EXPECT_EQ(c.params->Buttons(), c.buttons) << c.name;
        EXPECT_EQ(c.params->Position(), c.position) << c.name;
        // Alignment, hue and width are not in the table because all seven layouts must agree on
        // them.
        EXPECT_EQ(c.params->Alignment(), TAlignment::taCenter) << c.name;
        EXPECT_EQ(c.params->ImageHue(), 0) << c.name;
        EXPECT_FALSE(c.params->WideToolbar()) << c.name;
    }
    // The layer editing layout holds every layer group except ivbLayersOther.
    EXPECT_FALSE(s.LayerEditingToolbar()->Buttons().Contains(ivbLayersOther));

    using enum TRSRichEditButton;
    // Checked apart from the table because it has its own parameter type and button enumeration.
    // It also differs in place: above the editor and left-justified, where the others are centred.
    const TRSRichEditToolbarParams& r = *s.RichEditorToolbar();
    EXPECT_EQ(r.Buttons(), (TRSRichEditButtons{irbRichEditFont, irbRichEditFontStyle, irbRichEditAlignment,
                                               irbRichEditBullets, irbRichEditClipboard, irbRichEditUndo,
                                               irbFindAndReplace, irbObjects, irbRichEditSpellChecking}));
    EXPECT_EQ(r.Position(), P::rspAbove);
    EXPECT_EQ(r.Alignment(), TAlignment::taLeftJustify);
    EXPECT_EQ(r.ImageHue(), 0);
    EXPECT_FALSE(r.WideToolbar());
}

// Parameter objects made on their own have no buttons and the position rspAbove. The filled
// layouts at rspBottom checked earlier therefore come from the settings object, not from the
// class.
TEST(RSSettingsDefaults, ToolbarParamsCreatedPlainHaveBaseDefaults) {
    TRastrumViewToolbarParams v;
    EXPECT_TRUE(v.Buttons().Empty());
    EXPECT_EQ(v.Position(), TRSToolbarPosition::rspAbove);
    EXPECT_EQ(v.Alignment(), TAlignment::taCenter);
    EXPECT_EQ(v.ImageHue(), 0);
    EXPECT_FALSE(v.WideToolbar());
    TRSRichEditToolbarParams r;
    EXPECT_TRUE(r.Buttons().Empty());
}

// Checks that the version fields agree with each other, and which modules are reported as present.
TEST(RSSettingsDefaults, VersionAndModules) {
    S s;
    const TRSVersion v = s.RastrumVersion();
    EXPECT_EQ(v.RSLibVersionStr, "6.0.1.0");
    // The version number is the dotted text without its points.
    std::string digits;
    // A text of "1.2.3" gives "123", which must match a Version of 123. The first part may not be
    // zero: "0.9.1" would give "091", while the number prints as "91".
    for (char c : v.VersionStr)
        if (c != '.')
            digits += c;
    EXPECT_EQ(std::to_string(v.Version), digits);
    // Two points mean exactly three parts. The comparison of digits alone would also accept the
    // same digits split in another way.
    EXPECT_EQ(std::count(v.VersionStr.begin(), v.VersionStr.end(), '.'), 2);
    // The build date is not fixed, so only its range can be tested; the comparison with the date
    // text then ties the fields together.
    EXPECT_GE(v.Month, 1);
    EXPECT_LE(v.Month, 12);
    EXPECT_GE(v.Day, 1);
    EXPECT_LE(v.Day, 31);
    EXPECT_FALSE(v.DateStr.empty());
    // The date text is day/month/year of the same build date, whatever the locale.
    char date[16];
    // Day and month are padded to two digits, so 5 March 2024 becomes 05/03/2024. That takes 10
    // characters and the terminator, which fits in 16, and snprintf would cut a longer text rather
    // than overrun the array. The casts give %d the int it requires, whatever the width of the
    // fields.
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", static_cast<int>(v.Day), static_cast<int>(v.Month),
                  static_cast<int>(v.Year));
    EXPECT_EQ(v.DateStr, date);

    using enum TRastrumModule;
    const TRastrumModules m = s.RastrumModules();
    // This count and the six absences checked next belong together: if six named modules are
    // missing and the set is six short of the total, all the others must be in it. A new optional
    // module changes both the number and the list.
    EXPECT_EQ(m.Count(), static_cast<std::size_t>(TRastrumModuleCount - 6));
    for (TRastrumModule x : {rsmoCMS, rsmoRegisterQR, rsmoNeuralNet, rsmoRegisterTPicture,
                             rsmoTIFFAdditionalChannel, rsmoRSUseFileDialogClass})
        EXPECT_FALSE(m.Contains(x)) << static_cast<int>(x);
    // Already implied by the count and the absences; as separate checks they name the module that
    // went missing.
    for (TRastrumModule x : {rsmoRSView, rsmoLayers, rsmoToolbars, rsmoOptimizeRSMView})
        EXPECT_TRUE(m.Contains(x)) << static_cast<int>(x);
}

// ---------------------------------------------------------------------------
// Properties with logic.

TEST(RSSettingsProperties, ImageProcMaxThreadsStoresAtLeastOne) {
    // Everything below 1 is raised to 1, and larger values pass unchanged. INT32_MIN is included
    // because it has no positive counterpart, so code that negated the value would overflow on it.
    const struct { int32_t set, want; } cases[] = {{0, 1}, {-5, 1}, {INT32_MIN, 1}, {1, 1}, {2, 2}, {64, 64}};
    S s;
    for (const auto& c : cases) {
        // The same object takes all rows, so each call also has to replace what the row before it
        // left.
        s.SetImageProcMaxThreads(c.set);
        EXPECT_EQ(s.ImageProcMaxThreads(), c.want) << "set " << c.set;
    }
}

// The custom style takes effect only while there is an image to draw, and the getter falls back to
// the default style otherwise.
TEST(RSSettingsProperties, CustomDialogBackgroundNeedsAnImage) {
    using enum TRSDialogBackgroundStyle;
    S s;
    // Accepted without an error although there is no image; the fallback shows only on reading.
    s.SetDialogBackgroundStyle(rsdbCustom);
    EXPECT_EQ(s.DialogBackgroundStyle(), rsdbDefault);
    // The other styles need no image and read back as set.
    for (TRSDialogBackgroundStyle st : {rsdbDefault, rsdbPaper, rsdbMetal}) {
        s.SetDialogBackgroundStyle(st);
        EXPECT_EQ(s.DialogBackgroundStyle(), st);
    }
    // With an image that has a size the custom style stays; the settings keep a copy.
    s.SetDialogBackgroundStyle(rsdbCustom);
    // A bitmap without a size counts as no image, so passing a non-null pointer is not enough.
    TBitmap empty;
    s.SetDialogBackgroundImage(&empty);
    EXPECT_EQ(s.DialogBackgroundStyle(), rsdbDefault);
    // One pixel is enough. The style is not set again here, so the earlier request for rsdbCustom
    // must have been kept while the getter was answering rsdbDefault.
    TBitmap one(1, 1);
    s.SetDialogBackgroundImage(&one);
    ASSERT_NE(s.DialogBackgroundImage(), nullptr);
    // A different address shows that the settings hold their own bitmap, so the caller may change
    // or destroy the one passed in.
    EXPECT_NE(s.DialogBackgroundImage(), &one);
    EXPECT_EQ(s.DialogBackgroundStyle(), rsdbCustom);
    // Emptying the source must not reach the copy; if the bitmap data were shared, the style would
    // fall back here.
    one.SetSize(0, 0);
    EXPECT_EQ(s.DialogBackgroundStyle(), rsdbCustom);
    // Null removes the copy, and the style falls back again though it is still stored as custom.
    s.SetDialogBackgroundImage(nullptr);
    EXPECT_EQ(s.DialogBackgroundImage(), nullptr);
    EXPECT_EQ(s.DialogBackgroundStyle(), rsdbDefault);
}

TEST(RSSettingsProperties, ColorDialogCustomColors) {
    S s;
    // Kept as a separate string so that it survives the two changes below and can be compared with
    // the restored text.
    const std::string def = s.ColorDialogCustomColors();
    // Sixteen entries, ColorA to ColorP, joined by CR LF with none after the last. The text is
    // compared as a whole, so order, case and line ends all count.
    EXPECT_EQ(def, "ColorA=D670DA\r\nColorB=8B3D48\r\nColorC=FF901E\r\nColorD=ED9564\r\n"
                   "ColorE=EBCE87\r\nColorF=908070\r\nColorG=4F4F2F\r\nColorH=2F6B55\r\n"
                   "ColorI=008080\r\nColorJ=7FFF00\r\nColorK=00FC7C\r\nColorL=32CD9A\r\n"
                   "ColorM=B9DAFF\r\nColorN=00D7FF\r\nColorO=20A5DA\r\nColorP=1E69D2");
    // The setter replaces the whole text and does not merge: after one entry is set, the other
    // fifteen are gone and not filled in from the defaults.
    s.SetColorDialogCustomColors("ColorA=000000");
    EXPECT_EQ(s.ColorDialogCustomColors(), "ColorA=000000");
    // Clearing the text brings the defaults back.
    s.SetColorDialogCustomColors("");
    EXPECT_EQ(s.ColorDialogCustomColors(), def);
}

// Choosing an engine makes the earlier resolution for that format stale, so the setter has to put
// it back to rsenAuto.
TEST(RSSettingsProperties, EngineSettersForgetTheResolvedEngine) {
    using enum TRSImagingEngine;
    S s;
    // Each resolved engine starts at something other than rsenAuto, so that a reset can be told
    // from a value never set.
    s.SetResolvedJPEGEngine(rsenNative);
    s.SetResolvedPNGEngine(rsenNative);
    s.SetResolvedJPEG2000Engine(rsenDLL);
    s.SetResolvedCameraRawEngine(rsenLegacy);

    s.SetJPEGEngine(rsenDLL);
    EXPECT_EQ(s.JPEGEngine(), rsenDLL);
    EXPECT_EQ(s.ResolvedJPEGEngine(), rsenAuto);
    EXPECT_EQ(s.ResolvedPNGEngine(), rsenNative); // other formats untouched

    // The common setter has to do for all four formats what the single one does, including the
    // reset. The resolved JPEG engine is not checked again because it is already rsenAuto from the
    // step before.
    s.SetImagingEngines(rsenWIC);
    EXPECT_EQ(s.JPEGEngine(), rsenWIC);
    EXPECT_EQ(s.PNGEngine(), rsenWIC);
    EXPECT_EQ(s.JPEG2000Engine(), rsenWIC);
    EXPECT_EQ(s.CameraRawEngine(), rsenWIC);
    EXPECT_EQ(s.ResolvedPNGEngine(), rsenAuto);
    EXPECT_EQ(s.ResolvedJPEG2000Engine(), rsenAuto);
    EXPECT_EQ(s.ResolvedCameraRawEngine(), rsenAuto);
}

TEST(RSSettingsProperties, FileFormatRegistryIsReferencedNotOwned) {
    S s;
    // Without a list even index 0 is out of range and raises the list error; no null entry is
    // returned.
    EXPECT_THROW(s.GetFileFormat(0), EListError); // no registry yet
    // Entries are opaque to the settings: any distinct addresses will do.
    alignas(8) char a[8], b[8];
    // The casts only produce two different addresses. The bytes behind them are not format
    // records, so nothing may follow these pointers.
    TRSFileFormatList list{reinterpret_cast<TRSFileFormatInfo*>(a), reinterpret_cast<TRSFileFormatInfo*>(b)};
    // The settings refer to this local list, so it has to be detached before the list goes out of
    // scope.
    s.SetFileFormats(&list);
    EXPECT_EQ(s.FileFormatCount(), 2);
    EXPECT_EQ(s.GetFileFormat(1), reinterpret_cast<TRSFileFormatInfo*>(b));
    // One index below the range, the first one past the end (equal to the count of 2) and the
    // largest possible value.
    for (int32_t bad : {-1, 2, INT32_MAX}) {
        try {
            s.GetFileFormat(bad);
            // Reached only if nothing was thrown; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no error for index " << bad;
        } catch (const EListError& e) {
            // The message carries the rejected index, for example "List index out of bounds (2)",
            // and keeps the sign of a negative one.
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
        }
    }
    s.SetFileFormats(nullptr); // the registry's owner frees it, not the settings
    EXPECT_EQ(s.FileFormatCount(), 0);
}

TEST(RSSettingsProperties, ProxyPasswordIsKeptAsGiven) {
    S s;
    // The text holds a two-byte UTF-8 character and a space, so any conversion or trimming on the
    // way in or out would show.
    s.SetProxyPassword("s3cr\xC3\xABt pass");
    EXPECT_EQ(s.ProxyPassword(), "s3cr\xC3\xABt pass");
    // Were the getter to return a reference to the stored text, the setter would receive its own
    // store as the argument and must not clear it before reading.
    s.SetProxyPassword(s.ProxyPassword()); // self-assignment keeps the value
    EXPECT_EQ(s.ProxyPassword(), "s3cr\xC3\xABt pass");
    // An empty text is a valid value that replaces the old one; it is not taken as a request to
    // leave the password alone.
    s.SetProxyPassword("");
    EXPECT_EQ(s.ProxyPassword(), "");
}

TEST(RSSettingsProperties, CoreCountIsCachedInDefaultCoresCount) {
    // A fresh instance has -1 as its DefaultCoresCount, so the value checked below can only come
    // from the CoreCount call.
    FreeGlobalSettings();
    TRSRastrumGlobalSettings* g = GetGlobalSettings();
    // The first call works out the number and stores it; the getter then reports that number in
    // place of -1.
    const int32_t n = g->CoreCount();
    EXPECT_GE(n, 1);
    EXPECT_EQ(g->DefaultCoresCount(), n);
    // Drops the cached count for later tests. The checks above are not fatal, so this line is
    // reached even when one fails.
    FreeGlobalSettings();
}

// ---------------------------------------------------------------------------
// Toolbar registry.

class FakeToolbar : public IRSRegisteredToolbar {
  public:
    // The answer given to the registry; a test sets it to false to play a hidden toolbar.
    bool visible = true;
    // The first counts all calls and the second only the full ones: one full and one plain call
    // leave 2 and 1.
    int updates = 0, fullUpdates = 0;
    // Runs inside the update call, so a test can change the registry while it is being walked.
    // Empty unless a test sets it.
    std::function<void()> onUpdate;
    bool ToolbarVisible() const override { return visible; }
    void UpdateToolbar(bool FullUpdate) override {
        // Counted before the hook runs, so the call is on record even if the hook removes this
        // toolbar from the registry.
        ++updates;
        if (FullUpdate)
            ++fullUpdates;
        // Calling an empty std::function throws, so the hook is tested first.
        if (onUpdate)
            onUpdate();
    }
};

// Gives each registry test a global instance with no toolbars and untouched layouts.
class RSSettingsToolbars : public ::testing::Test {
  protected:
    void SetUp() override { FreeGlobalSettings(); }
    // The toolbars are locals of the test body and are gone by now, though some are still
    // registered. Freeing the settings must therefore drop those pointers without calling through
    // them.
    void TearDown() override { FreeGlobalSettings(); }
};

TEST_F(RSSettingsToolbars, RemoveOfUnknownToolbarDoesNothing) {
    S* s = GetGlobalSettings();
    FakeToolbar a, b;
    // The registry has had no entry yet, so removal must cope with an empty list as well as with a
    // missing entry.
    s->RemoveToolbar(&a); // before any AddToolbar
    EXPECT_TRUE(s->ToolbarList().empty());
    s->AddToolbar(&b);
    s->RemoveToolbar(&a); // never added
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(s->ToolbarList().size(), 1u);
    EXPECT_EQ(s->ToolbarList()[0], &b);
}

TEST_F(RSSettingsToolbars, UpdateReachesVisibleRegisteredToolbarsOnly) {
    S* s = GetGlobalSettings();
    FakeToolbar shown, hidden, removed;
    // Set before registering, but registration does not look at it: the hidden toolbar is still
    // listed and is merely passed over on updates.
    hidden.visible = false;
    s->AddToolbar(&shown);
    s->AddToolbar(&hidden);
    s->AddToolbar(&removed);
    s->AddToolbar(&shown); // registering twice keeps one entry
    s->RemoveToolbar(&removed);
    // Three toolbars were added, the repeated one did not count, and one was removed, which leaves
    // shown and hidden.
    EXPECT_EQ(s->ToolbarList().size(), 2u);

    s->UpdateToolbars(false);
    // A single update also confirms that the second registration made no second entry, which would
    // have given 2.
    EXPECT_EQ(shown.updates, 1);
    EXPECT_EQ(shown.fullUpdates, 0);
    EXPECT_EQ(hidden.updates, 0);
    EXPECT_EQ(removed.updates, 0);

    // Removal releases the reference only: the toolbar lives on, untouched.
    s->RemoveToolbar(&shown);
    // A full update this time, yet the count stays at 1 because the toolbar is no longer listed.
    s->UpdateToolbars(true);
    EXPECT_EQ(shown.updates, 1);
}

TEST_F(RSSettingsToolbars, ToolbarMayUnregisterDuringUpdate) {
    S* s = GetGlobalSettings();
    FakeToolbar first, second;
    // The hook empties the registry from inside the update loop. That loop must therefore stand a
    // list that shrinks under it, and must not call a toolbar that was removed after the loop
    // began.
    first.onUpdate = [&] {
        s->RemoveToolbar(&first);
        s->RemoveToolbar(&second);
    };
    // The order matters: first has to be reached before second, or second would have its update
    // before the hook could remove it.
    s->AddToolbar(&first);
    s->AddToolbar(&second);
    s->UpdateToolbars(true);
    // The toolbar that removes itself finishes the call it is in and gets no other.
    EXPECT_EQ(first.updates, 1);
    EXPECT_EQ(second.updates, 0); // unregistered before its turn
    EXPECT_TRUE(s->ToolbarList().empty());
}

TEST_F(RSSettingsToolbars, LayoutChangesRequestFullUpdatesOnlyWhenChanged) {
    S* s = GetGlobalSettings();
    FakeToolbar t;
    s->AddToolbar(&t);
    // A reference to the layout inside the settings, so the setters below act on the global object
    // and not on a copy.
    TRastrumViewToolbarParams& p = *s->ImageViewingToolbar();

    // Each of these three calls stores the value already there; an unneeded refresh of all
    // toolbars would show in the count.
    p.SetImageHue(0); // unchanged
    p.SetWideToolbar(false);
    p.SetButtons(p.Buttons());
    EXPECT_EQ(t.updates, 0);

    // Four real changes follow: hue, width, buttons, and the buttons of another layout. Each one
    // asks for its own full update, so both counters reach 4.
    p.SetImageHue(120);
    p.SetWideToolbar(true);
    p.SetButtons(TRastrumViewButtons{TRastrumViewButton::ivbImageOpen});
    // The fake toolbar is not tied to any layout, yet a change to the rich editor's layout reaches
    // it too: the update goes to the whole registry.
    s->RichEditorToolbar()->SetButtons(TRSRichEditButtons{TRSRichEditButton::irbRichEditNew});
    EXPECT_EQ(t.updates, 4);
    EXPECT_EQ(t.fullUpdates, 4);

    // Position and alignment are plain fields.
    p.SetPosition(TRSToolbarPosition::rspTop);
    // Neither this nor the new position asks for an update, so a caller who wants the toolbars
    // refreshed afterwards has to do so separately.
    p.SetAlignment(TAlignment::taRightJustify);
    EXPECT_EQ(t.updates, 4);
    EXPECT_EQ(p.Position(), TRSToolbarPosition::rspTop);
    EXPECT_EQ(p.Alignment(), TAlignment::taRightJustify);
}

TEST_F(RSSettingsToolbars, StandaloneParamsDoNotCreateTheSettings) {
    TRastrumViewToolbarParams p;
    // This is a real change, from 0 to 30, which would normally ask for an update. With no global
    // instance there are no toolbars to tell, and the setter must not create one just to find that
    // out.
    p.SetImageHue(30);
    EXPECT_EQ(GlobalSettingsIfCreated(), nullptr);
    EXPECT_EQ(p.ImageHue(), 30);
}

// ---------------------------------------------------------------------------
// Lifetime of the global object.

class RSSettingsLifetime : public ::testing::Test {
  protected:
    // An instance left by an earlier test would make the null checks fail and the first use no
    // longer the first.
    void SetUp() override { FreeGlobalSettings(); }
    void TearDown() override { FreeGlobalSettings(); }
};

TEST_F(RSSettingsLifetime, SameObjectUntilFreedThenFreshDefaults) {
    // Asking whether the object exists must not create it; only GetGlobalSettings does that.
    EXPECT_EQ(GlobalSettingsIfCreated(), nullptr);
    S* a = GetGlobalSettings();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetGlobalSettings(), a);
    EXPECT_EQ(GlobalSettingsIfCreated(), a);

    // Each value differs from its default, for example 9 threads against 4, so any setting that
    // survived the free would be noticed.
    a->SetImageProcMaxThreads(9);
    a->SetThumbnailSize(100);
    a->SetMsgLanguage(TMsgLanguage::msEnglish); // always available, unlike languages needing the library
    a->SetDefTempPath("/somewhere/");
    // Changes a nested object too, to show that the layouts are rebuilt together with the
    // settings.
    a->ImageViewingToolbar()->SetImageHue(45);

    // The class function and the free function used below end the same instance, so either may be
    // called first.
    TRSRastrumGlobalSettings::DestroySingletonInstance();
    EXPECT_EQ(GlobalSettingsIfCreated(), nullptr);
    FreeGlobalSettings(); // freeing twice is harmless

    // Only values are compared from here on: the new object may well be placed at the address of
    // the old one, so different pointers cannot be expected.
    S* b = GetGlobalSettings();
    EXPECT_EQ(b->ImageProcMaxThreads(), 4);
    EXPECT_EQ(b->ThumbnailSize(), 250);
    EXPECT_EQ(b->MsgLanguage(), TMsgLanguage::msSystem);
    EXPECT_EQ(b->DefTempPath(), "");
    EXPECT_EQ(b->ImageViewingToolbar()->ImageHue(), 0);
}

// Lets several threads race for the first call and checks that all of them got the same object.
TEST_F(RSSettingsLifetime, ConcurrentFirstUseCreatesOneObject) {
    constexpr int kThreads = 8;
    // Sized before the threads start, so the storage does not move. Each thread writes only its
    // own element, which needs no lock.
    std::vector<S*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetGlobalSettings(); });
    // Joining makes the threads' writes visible to the checks below, and a thread destroyed while
    // still joinable would end the program.
    for (std::thread& t : threads)
        t.join();
    // A second object created in the race would show as a pointer that differs from the one now
    // registered as global.
    for (S* p : seen)
        EXPECT_EQ(p, GlobalSettingsIfCreated());
}

} // namespace rssettings_test
} // namespace rs
