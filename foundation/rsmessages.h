#pragma once
// The texts of the components' exceptions, each declared once (see msgtext.h for the form
// and the compile-time check of placeholders against argument types). Throw sites name a
// text and pass its values:
//
//     throw ERSException(SInvalidRecordSize(RecordSize));
//
// The texts are part of the behaviour (callers and tests compare them) and stay English;
// a text never changes once written. Conditions the class-library layer also raises (a
// short stream read, a list index out of range, out of memory) use its texts, which this
// header brings in (rtlconsts.h). A new subsystem adds its texts in a section of its own.
//
// Texts that users read in dialogs, hints and menus are message words (rsmsgwords.h):
// those are translated, these are not.
#include <cstdint>
#include <string_view>

#include "msgtext.h"
#include "rtlconsts.h"

namespace rs {

// ---------------------------------------------------------------------------
// foundation/

// ---- buffered and hash streams
inline constexpr TMsgText<> SInvalidBufferSize{"Invalid buffer size"};
inline constexpr TMsgText<> SBufferedReadStreamCannotWrite{"TRSBufferedReadStream cannot write!"};
inline constexpr TMsgText<> SBufferedWriteStreamCannotRead{"TRSBufferedWriteStream cannot read!"};
inline constexpr TMsgText<> SCryptoHashCreateError{"Unable to create Crypto Hash"};
inline constexpr TMsgText<> SHashCreateError{"Unable to create hash"};
// The refused operation ("Read", "Seek", "SaveToStream", "LoadFromStream").
inline constexpr TMsgText<std::string_view> SHashStreamNotBuffered{
    "%s error. Hash stream not Buffered, please create Buffered stream."};

// ---- image header checks
// The image's width, height and pixels, and the pixel budget.
inline constexpr TMsgText<int64_t, int64_t, int64_t, int64_t> SImageOverPixelBudget{
    "Image exceeds the pixel budget: %d x %d is %d pixels, the budget %d pixels"};
// The pixel budget (the image's own size is known to the drawing engine alone).
inline constexpr TMsgText<int64_t> SDrawnImageOverPixelBudget{
    "The page draws an image larger than the pixel budget of %d pixels"};
// The picture's width and height, and the pixels its drawing may fill.
inline constexpr TMsgText<int64_t, int64_t, int64_t> SDrawingOverWorkBound{
    "The drawing exceeds the work bound: a picture of %d x %d pixels may fill %d pixels in its "
    "drawing, and this one asks for more"};
// The picture's width and height, and the seconds of processor time its drawing may take.
inline constexpr TMsgText<int64_t, int64_t, double> SDrawingOverTimeBound{
    "The drawing exceeds the time bound: a picture of %d x %d pixels may take %g s to draw, and "
    "this one takes longer"};

// ---- lists and dictionaries
inline constexpr TMsgText<int32_t> SInvalidRecordSize{"Invalid record size (%d)"};
inline constexpr TMsgText<int32_t> SInvalidBucketCount{"Invalid bucket count (%d)"};
inline constexpr TMsgText<int64_t> SInvalidSize{"Invalid size (%d)"};
// The class name of the object.
inline constexpr TMsgText<std::string_view> SCannotCloneObject{"Cannot clone object \"%s\""};
inline constexpr TMsgText<std::string_view> SKeyNotFound{"Key \"%s\" not found"};
inline constexpr TMsgText<> SNotIntegerValue{"Not integer value"};
inline constexpr TMsgText<> SNullExecutor{"Cannot add a null executor to a thread pool"};

// ---- files, resources, units
// The file name.
inline constexpr TMsgText<std::string_view> SUnableToCreate{"Unable to create %s"};
inline constexpr TMsgText<> SInvalidResourceId{"Invalid resource identifier"};
inline constexpr TMsgText<> SDPINotSet{"Cannot convert pixels. DPI not set"};
// The file name of the language library.
inline constexpr TMsgText<std::string_view> SLanguageLibraryMissing{
    "A library file (%s) required for language support was not found"};

// ---- plug-in libraries
inline constexpr TMsgText<> SPlugInVersionError{"The plug-in library could not report its version"};
// The folder as given.
inline constexpr TMsgText<std::string_view> SPlugInFolderNotAbsolute{
    "The plug-in folder must be an absolute path: %s"};
inline constexpr TMsgText<> SPlugInLoadedByUnit{"This plug-in is loaded by the plug-in unit itself"};

// ---- the command registry
inline constexpr TMsgText<> SCommandRowIncomplete{"A command needs a name"};
// The command's name.
inline constexpr TMsgText<std::string_view> SCommandNotRegistered{"No command is registered as \"%s\""};
inline constexpr TMsgText<std::string_view> SCommandParamsOfOtherKind{
    "The command \"%s\" was given parameters of another kind than its own"};

// ---- start and stop of the components; the print log
inline constexpr TMsgText<> SStartStopReentered{
    "The components cannot be started or stopped from a start or stop routine"};
inline constexpr TMsgText<> SStartStepBuiltIn{"This step of the start chain is built in"};
inline constexpr TMsgText<> SStartStepNoRoutine{"This step of the start chain has no start routine"};
inline constexpr TMsgText<> SRegisterWhileStarted{
    "A unit cannot be registered while the components are started"};
inline constexpr TMsgText<> SUnregisterWhileStarted{
    "A unit cannot be unregistered while the components are started"};
// The file name of the log.
inline constexpr TMsgText<std::string_view> SPrintLogCreateError{"Cannot create the print log file %s"};
inline constexpr TMsgText<std::string_view> SPrintLogOpenError{"Cannot open the print log file %s"};
inline constexpr TMsgText<std::string_view> SPrintLogWriteError{"Cannot write to the print log file %s"};
// ---- shell links
// The file name.
inline constexpr TMsgText<std::string_view> SNotAShortcut{"Not a shortcut: %s"};

// ---------------------------------------------------------------------------
// bitmap/

// ---- the pixel container
inline constexpr TMsgText<> SBitAlignmentInvalid{"Bit alignment must be a positive multiple of 8"};
inline constexpr TMsgText<> SConversionNotAvailable{"Pixel format conversion not available"};
inline constexpr TMsgText<> SColorMapSize{"Color map must have 256 entries"};
inline constexpr TMsgText<> SUnknownSourceType{"Unknown source type"};
inline constexpr TMsgText<> SImageIONotAvailable{"Image input/output not available"};
inline constexpr TMsgText<> SDestMustBe24{"Dest bitmap must be rs24RGB"};
inline constexpr TMsgText<> SDestMustBe1Bit{"Destination must be a 1-bit bitmap of the source's size"};
// The format's name as the storage refuses it ("rs32f", "rsCMYK", "rsRGB48", "rsCIELab").
inline constexpr TMsgText<std::string_view> SFormatNotInTBitmap{
    "%s pixel format not allowed when RSBitmap.Location=rsTBitmap"};
inline constexpr TMsgText<> SPixelFormatNotInTBitmap{
    "Pixel format not allowed when RSBitmap.Location=rsTBitmap"};
// The source format's short name ("CMYK", "RGB48", "CIELab").
inline constexpr TMsgText<std::string_view> SNoTBitmapCopy{"%s to TBitmap not supported"};

// ---- memory of whole-image operations
inline constexpr TMsgText<> SResampleOutOfMemory{"Not enough memory to resample the image"};
inline constexpr TMsgText<> SResampleAlphaOutOfMemory{"Not enough memory to resample the alpha channel"};
inline constexpr TMsgText<> SMergedResampleOutOfMemory{"Not enough memory to resample the merged bitmap"};

// ---- device-independent bitmaps, palettes, quantizer
inline constexpr TMsgText<> SCannotResizeDib{"Cannot resize TRSDibBitmap"};
inline constexpr TMsgText<> SInvalidBitCount{"Invalid bit count"};
inline constexpr TMsgText<> SInvalidPalette{"Invalid Palette!"};
inline constexpr TMsgText<> SNoSourceBitmap{"No source bitmap"};
inline constexpr TMsgText<> SInvalidPaletteColorCount{"Invalid number of palette colours"};

// ---- pixel walks
inline constexpr TMsgText<> SPixelWalkTooManySources{"A pixel walk reads at most four other bitmaps"};

// ---- the antialiased drawing surface
inline constexpr TMsgText<> SCanvasCreateError{
    "Cannot create TRSCanvas. Ensure GDI+ is installed on system."};
inline constexpr TMsgText<> SPenCreateError{"Cannot create TRSPen. Ensure GDI+ is installed on system."};
// Which brush failed: 1 solid or clear, 2 hatched, 3 linear gradient.
inline constexpr TMsgText<int32_t> SBrushCreateError{
    "Cannot create TRSBrush (%d). Ensure GDI+ is installed on system."};

// ---------------------------------------------------------------------------
// io/

// ---- the I/O component
inline constexpr TMsgText<> SUnsupportedFileFormat{"Unsupported file format"};
inline constexpr TMsgText<> SUnsupportedOperation{"Unsupported operation"};
inline constexpr TMsgText<> SNoBitmapInLayer{"Active layer does not contain bitmap"};
inline constexpr TMsgText<> SWorkerWaitsForOwnCall{
    "A worker cannot wait for an unfinished call of its own component"};
inline constexpr TMsgText<> SDicomSaveFormat{"DICOM saving: unsupported pixel format"};
inline constexpr TMsgText<> SDicomFrameSizesDiffer{"DICOM saving: Frame sizes do not match"};
inline constexpr TMsgText<> SDicomFramePixelFormatsDiffer{"DICOM saving: Frame pixel formats do not match"};
inline constexpr TMsgText<> SWICLoadingError{"WIC Loading Error"};
// Layer files are written from the layers of an image view.
inline constexpr TMsgText<> SRSNNeedsView{"Must be attached to a TRastrumView to save in RSN format"};
inline constexpr TMsgText<> SAVIAudioOnlyWAV{"Only WAV supported for AVI audio"};
// A video given to LoadFromFile: its frames are read one by one.
inline constexpr TMsgText<> SVideoFramesByMediaFile{
    "A video is read frame by frame: OpenMediaFile, then LoadFromMediaFile for each frame"};

// ---- image annotations
inline constexpr TMsgText<> STargetNotRastrumView{"Target not a TRastrumView"};
inline constexpr TMsgText<> STargetNotRastrumVect{"Target not a TRastrumVect"};
inline constexpr TMsgText<> SAnnotationTooLarge{"Annotation block too large"};

// ---- the file-format registry and plug-ins
inline constexpr TMsgText<> SRegistryNotStarted{"The file-format registry is not started"};
inline constexpr TMsgText<> SNoFormatToRegister{"No file format to register"};
inline constexpr TMsgText<> SObsoletePlugIn{"brenmar.dll is no longer supported. Use veroz32.dll instead!"};

// ---- parameters and metadata
inline constexpr TMsgText<> SNotMultiParams{"Not a TIOMultiParams"};
inline constexpr TMsgText<> SNotAFraction{"Not a fraction"};
inline constexpr TMsgText<> SInvalidIOParamsStream{
    "Invalid TIOParams stream. You cannot use TIOParams.LoadFromStream or LoadFromFile to load parameters "
    "from "
    "image files."};
// The text as given.
inline constexpr TMsgText<std::string_view> SInvalidAperture{"'%s' is not a valid aperture"};
inline constexpr TMsgText<std::string_view> SInvalidExposureTime{"'%s' is not a valid exposure time"};
// Group, element and what the tag cannot be ("a sequence" ...).
inline constexpr TMsgText<uint16_t, uint16_t, std::string_view> SDicomTagCannotBe{
    "Tag %.4x,%.4x cannot be %s"};
inline constexpr TMsgText<uint16_t, uint16_t> SDicomTagTooLong{"Tag %.4x,%.4x value too long"};
// ---- documents of pages, acquisition, tag injection
inline constexpr TMsgText<> SPostScriptDocumentAlreadyOpen{"A PostScript document is already open"};
inline constexpr TMsgText<> SNoPostScriptDocumentOpen{"No PostScript document is open"};
inline constexpr TMsgText<> SPdfDocumentAlreadyOpen{"A PDF document is already open"};
inline constexpr TMsgText<> SNoPdfDocumentOpen{"No PDF document is open"};
inline constexpr TMsgText<> SInjectReadError{"Read Error"};
inline constexpr TMsgText<> SInvalidRawDeviceString{"Invalid Raw Device String"};

// ---------------------------------------------------------------------------
// codecs/

// ---- PNG
inline constexpr TMsgText<> SErrorCreatingPNG{"Error on creating PNG"};
// The version the codec library must have.
inline constexpr TMsgText<std::string_view> SRequiredLibraryFile{
    "A required library file (devaroru.dll, devaroru32.dll, rslib.dll or veroz32.dll) was not found, or is "
    "outdated (Version expected: %s)"};

// ---- JPEG lossless transforms and their data checks (the JPEG library's own texts)
inline constexpr TMsgText<> SJpegUnsupportedTransform{"Unsupported lossless transform"};
inline constexpr TMsgText<> SJpegImproperCall{"Improper call to JPEG library"};
inline constexpr TMsgText<> SJpegBogusColorspace{"Bogus JPEG colorspace"};
inline constexpr TMsgText<> SJpegUnsupportedColorConversion{"Unsupported color conversion request"};
inline constexpr TMsgText<> SJpegInvalidCrop{"Invalid crop request"};
inline constexpr TMsgText<> SJpegCorruptData{"Corrupt JPEG data"};
inline constexpr TMsgText<> SJpegImageTooLarge{"Image too large for its data"};
// A fatal error of the JPEG library that left no text of its own.
inline constexpr TMsgText<> SJpegCorrupted{"Corrupted"};

// ---- raw pixels
inline constexpr TMsgText<> SFormatUnsupported{"Format unsupported"};

// ---------------------------------------------------------------------------
// layers/

// ---- the shape catalogue
inline constexpr TMsgText<> SUnexpectedShape{"Unexpected Shape"};
// The number of points the outline would need.
inline constexpr TMsgText<int32_t> STooManyShapePoints{"Too many points to generate shape array (%d)"};
inline constexpr TMsgText<> SUnexpectedSweepAngle{"Unexpected SweepAngle"};
// Points added, then the length the outline was sized to.
inline constexpr TMsgText<int32_t, int32_t> SUnexpectedPointCount{"Unexpected point count (%d<>%d)"};
inline constexpr TMsgText<int32_t, int32_t> SUnexpectedRadialPointCount{"Unexpected point count (%d<>%d))"};
// The number of points the outline needs.
inline constexpr TMsgText<int32_t> SShapePointArrayTooSmall{"Shape point array too small (%d)"};
inline constexpr TMsgText<> SShapeBoxOutOfRange{"Shape box out of range"};

// ---- the layer classes
inline constexpr TMsgText<> SLayersMustBeOfSameType{"Layers must be of same type"};
inline constexpr TMsgText<> SBaseConversinError{"Base Conversin Error"};
// Layer records: a version newer than this program reads, a record that does not hold
// what it declares, an angle record older than the kind, a legacy record without a view.
inline constexpr TMsgText<> SUnsupportedRSNVersion{
    "Unsupported RSN file version. Update software to newer version"};
inline constexpr TMsgText<> SRSNFileCorrupted{"RSN File has been corrupted"};
inline constexpr TMsgText<> SUnexpectedVersion{"Unexpected version"};
inline constexpr TMsgText<> SOwnerNotAssigned{"Owner not assigned"};
// Point lists and indexes of the line, polyline and angle layers.
inline constexpr TMsgText<> SInvalidPointsArray{"Invalid Points array"};
inline constexpr TMsgText<> SInvalidPointsArrayIndex{"Invalid Points array index"};
inline constexpr TMsgText<> SInvalidPointsArraySize{"Invalid Points array size"};
inline constexpr TMsgText<> SInvalidObjectIndex{"Invalid object index"};
inline constexpr TMsgText<> SArrayLengthInvalid{"Array length invalid"};
inline constexpr TMsgText<> SLayerDrawingNoCanvas{"Layer drawing has no canvas"};
inline constexpr TMsgText<> SMaskLayersTooFarApart{"Mask layers too far apart to merge"};
// The file name.
inline constexpr TMsgText<std::string_view> SCannotLoadTextFile{"Cannot load text file: %s"};
inline constexpr TMsgText<std::string_view> SCannotLoadWordDocument{"Cannot load Word document: %s"};

// ---------------------------------------------------------------------------
// view/
// A view's processing component is asked for before the processing library started.
inline constexpr TMsgText<> SProcessingNotAvailable{"Image processing not available"};
// A transition is run (or prepared) before the transition engine can render one.
inline constexpr TMsgText<> STransitionNotPrepared{"Transition has not been prepared!"};
// The index asked for.
inline constexpr TMsgText<int32_t> SInvalidLayerIndex{"Invalid layer index: %d"};
// A layer of a kind the view cannot make.
inline constexpr TMsgText<int32_t> SLayerInsertionInvalidType{"Layer insertion error - Invalid Type: %d"};
// The insertion at the end gave an index outside the list.
inline constexpr TMsgText<int32_t> SFailedToAddLayer{"Failed to add layer #%d"};
// A selection arc whose radius is below one pixel.
inline constexpr TMsgText<> SCannotGenerateSelectionCurve{"Cannot generate selection curve"};
// The opacity given.
inline constexpr TMsgText<int32_t> SMaskOpacityOutOfRange{"Mask opacity out of range (0 to 255): %d"};
// Unit conversions of the view.
inline constexpr TMsgText<> SInvalidUnit{"Invalid TRSUnit"};
inline constexpr TMsgText<> SViewDPINotSet{"DPI not set"};
inline constexpr TMsgText<> SInvalidScaleValue{"Invalid scale value"};
// Selection transfers: a destination the call does not know, a source without alpha.
inline constexpr TMsgText<> SInvalidDest{"Invalid Dest"};
inline constexpr TMsgText<> SBitmapHasNoAlpha{"Bitmap does not have an alpha channel"};
inline constexpr TMsgText<> SInvalidFrameInterval{"Invalid frame interval"};
// The view's open and save commands: a file the reader refused, a write the writer refused
// (the reason follows after a colon when the component gives one).
inline constexpr TMsgText<std::string_view> SCannotOpenImageFile{"Cannot open the image file %s"};
inline constexpr TMsgText<std::string_view> SCannotSaveImageFile{"Cannot save the image file %s"};

// ---------------------------------------------------------------------------
// viewtools/
// A rotate-tool drag on a view that holds no image bitmap.
inline constexpr TMsgText<> SRotateOnlyImageLayers{"Rotate only supported for image layers"};
inline constexpr TMsgText<> SBrushOnlyImageLayers{"Brush only supported for image layers"};
inline constexpr TMsgText<> SCropOnlyImageLayers{"Cropping only supported for image layers"};
inline constexpr TMsgText<> SUnexpectedPixelFormat{"Unexpected PixelFormat"};

// ---------------------------------------------------------------------------
// processing/
inline constexpr TMsgText<> SPixelFormatMustBe24{"Pixel format must be 24bit"};
inline constexpr TMsgText<> SBitmapsNot24Bit{"Bitmaps are not 24bit"};
inline constexpr TMsgText<> SBitmapsNotSameSize{"Bitmaps are not same size"};
inline constexpr TMsgText<> SStartBitmapNotAssigned{"StartBitmap not assigned"};
inline constexpr TMsgText<> SEndBitmapNotAssigned{"EndBitmap not assigned"};
inline constexpr TMsgText<> SDestBitmapMustBe24RGB{"Dest bitmap must be rs24RGB"};

// ---------------------------------------------------------------------------
// dialogs/
// The control name asked for.
inline constexpr TMsgText<std::string_view> SUnknownControl{"Unknown control %s"};

// ---------------------------------------------------------------------------
// formats/

// ---- DICOM
inline constexpr TMsgText<> SDicomUnexpectedReadError{"Unexpected read error"};
// Group and element of the tag.
inline constexpr TMsgText<uint16_t, uint16_t> SDicomValueTooLong{
    "DICOM saving: the value of tag %.4x,%.4x is too long for its representation"};
inline constexpr TMsgText<> SDicomSaveSampleLayout{
    "DICOM saving: unsupported SamplesPerPixel and/or BitsPerSample"};
inline constexpr TMsgText<> SDicomSaveBlackWhiteRange{
    "DICOM_Range = rsdrSetBlackWhite not supported for saving"};
inline constexpr TMsgText<> SDicomInjectMultiFrame{"Tags cannot be injected into multi-frame DICOM files"};
inline constexpr TMsgText<> SDicomImageUnreadable{"Image content could not be read"};
inline constexpr TMsgText<> SDicomTagOnlyNeedsContent{
    "Tag only dicom files require \"Content Sequence\" attribute"};

// ---------------------------------------------------------------------------
// transitions/
inline constexpr TMsgText<> SUnknownTransition{"Unknown Transition!"};
inline constexpr TMsgText<> STooLargeForRandomArray{"Too large for random array"};

// ---------------------------------------------------------------------------
// pdfwrite/
inline constexpr TMsgText<> SInvalidPageIndex{"Invalid page index"};
inline constexpr TMsgText<> SPdfDocumentHasNoPage{"PDF document has no page"};
inline constexpr TMsgText<> SPdfDocumentAlreadyWritten{"PDF document already written"};
inline constexpr TMsgText<> SStreamDataAlreadyCached{"Stream data already cached"};
inline constexpr TMsgText<> STooManyPostScriptPages{"Too many PostScript pages"};

// ---------------------------------------------------------------------------
// pdfview/
inline constexpr TMsgText<> SPdfBitmapNeedsBuffer{"A PDF bitmap needs a buffer"};
// The attachment's name.
inline constexpr TMsgText<std::string_view> SPdfAttachmentAddFailed{"Cannot add the PDF attachment, \"%s\""};
// The attachment's index.
inline constexpr TMsgText<int32_t> SPdfAttachmentDeleteFailed{"Cannot delete the PDF attachment #%d"};
inline constexpr TMsgText<> SPdfAttachmentContentFailed{"Cannot set PDF attachment content"};
// The attachment's name.
inline constexpr TMsgText<std::string_view> SPdfAttachmentDescriptionFailed{
    "Cannot set the description of the PDF attachment, \"%s\""};
// The attachment's name and the decoding budget in bytes.
inline constexpr TMsgText<std::string_view, int64_t> SPdfAttachmentOverBudget{
    "The PDF attachment \"%s\" decodes to more than %d bytes"};
// The file's name ("stream" for a stream).
inline constexpr TMsgText<std::string_view> SPdfFileTooLarge{"PDF file \"%s\" is too large"};
inline constexpr TMsgText<> SPdfUnknownError{"Unknown error"};
inline constexpr TMsgText<> SPdfViewerNotActive{"PdfViewer not active"};
inline constexpr TMsgText<> SPdfDocumentNotOpen{"PDF document is not open"};
inline constexpr TMsgText<> SPdfPageAccessError{"Page access error"};
inline constexpr TMsgText<> SPdfPageTooLarge{"Page too large"};
inline constexpr TMsgText<> SPdfViewNotAssigned{"TRastrumView not assigned"};
// The page index.
inline constexpr TMsgText<int32_t> SPdfPageLoadError{"Load Error on %d"};
inline constexpr TMsgText<> SClipboardCannotBeAccessed{"Clipboard cannot be accessed"};

// ---------------------------------------------------------------------------
// acquire/
// The destination file.
inline constexpr TMsgText<std::string_view> SUnableToCopyTo{"Unable to copy to: %s"};
inline constexpr TMsgText<> SNoDeviceAvailable{"No device available"};
inline constexpr TMsgText<> SCannotAccessDevice{"Cannot access device"};
inline constexpr TMsgText<> SInvalidVideoInputIndex{"Invalid video input index"};
// The backend's error number (negative).
inline constexpr TMsgText<int32_t> SDeviceListRefreshFailed{"Failed to refresh device list (%d)"};

// ---------------------------------------------------------------------------
// dialogs/
// The control's name.
inline constexpr TMsgText<std::string_view> SNoControl{"No control %s"};
inline constexpr TMsgText<std::string_view> SNoControlNamed{"No control named %s"};

// ---------------------------------------------------------------------------
// multiview/
inline constexpr TMsgText<> SMultiInvalidIndex{"Invalid Index"};
inline constexpr TMsgText<> SMViewInvalidIndex{"Invalid index"};
inline constexpr TMsgText<> SMultiInvalidImage{"Invalid image"};
inline constexpr TMsgText<> SMultiBitmapNotAvailable{"Bitmap not available"};
inline constexpr TMsgText<> SMultiCannotAccessImage{"Cannot access image"};
inline constexpr TMsgText<> SVirtualMultiBitmapUnsupported{"Unsupported operation for virtual multi-bitmap"};
inline constexpr TMsgText<> SVirtualMultiBitmapsNotAvailable{"Not available for virtual multi-bitmaps"};
inline constexpr TMsgText<> SMultiUnrecognizedSource{"Unrecognized source"};
inline constexpr TMsgText<> SMultiInvalidPanZoomIndex{"Invalid index for rsttPanZoom"};
inline constexpr TMsgText<> SMViewInvalidSource{"Invalid source"};
inline constexpr TMsgText<> SMViewInvalidTextPos{"Invalid Pos"};
inline constexpr TMsgText<> SNotAMultiImageView{"Not a multi-image view"};
inline constexpr TMsgText<> SGetImageEventNotAssigned{"GetImageEvent not assigned"};
inline constexpr TMsgText<> SMultiNoTemporaryFile{"no temporary file"};
// The folder.
inline constexpr TMsgText<std::string_view> SDiskCacheFolderCreateError{
    "Cannot create disk cache folder: %s"};
// The device layer's last error.
inline constexpr TMsgText<std::string_view> SUnableToNavigateToFolder{"Unable to navigate to folder: %s"};
// The error number (2: no such file, 31: no program opens it).
inline constexpr TMsgText<int32_t> SShellExecuteError{"Shell execute error #%d"};
inline constexpr TMsgText<> SFolderWatchNoPath{"No Path!"};
// The watched folder and the error code.
inline constexpr TMsgText<std::string_view, int32_t> SFolderWatchCreateError{
    "Error trying to create file handle for \"%s\". Error code: %d"};

// ---------------------------------------------------------------------------
// vector/
inline constexpr TMsgText<> SInvalidObjectHeap{"Invalid Object Heap"};
inline constexpr TMsgText<> SVectorPictureWriteError{"Cannot write the picture of a vector object"};

// ---------------------------------------------------------------------------
// adjustdialogs/
inline constexpr TMsgText<> SUnsupportedCurveFormat{"Unsupported curve format"};
// The row's or field's name.
inline constexpr TMsgText<std::string_view> SNoLayerPropertyRow{"No layer property row %s"};
inline constexpr TMsgText<std::string_view> SNoLayerPropertyField{"No layer property field %s"};
// The button's name.
inline constexpr TMsgText<std::string_view> SNoColourButton{"No colour button %s"};
inline constexpr TMsgText<> SEffectsPageRowsOutOfOrder{"The effects dialog's page rows are out of order"};
inline constexpr TMsgText<> SEffectsDialogNoParameters{"The effects dialog has no parameters"};

} // namespace rs
