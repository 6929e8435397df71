#pragma once
// The file-format registry: every image format the system knows, named by an integer
// file-type code, with its display name, file-name extensions, save-parameter page and
// the three routines (read, write, content test) through which the formats that the I/O
// component does not handle itself are reached.
//
// The registry is process-wide plain data. It is filled by one explicit call,
// StartBitmapsUnit (the bitmap unit's step of the start chain), and emptied by
// StopBitmapsUnit; other subsystems and codec plug-ins add and remove entries in between,
// on the main thread only (there is no lock; worker threads only read). The registry owns
// its entries; the settings' FileFormats list is a non-owning view of them in registration
// order, and every lookup takes the first match in that order.
//
// Every format has a record (TRSFormatDescriptor) beside its codec: the codec units and the
// formats library register theirs, the formats whose code lives in io/ have theirs in
// rsioformats.h, and a codec plug-in gets one per format. The registry's
// entries are made from the records in their fixed order (Place):
//   1 TIFF, 2 GIF, 3 JPEG, 4 PCX, 5 BMP, 21 raw pixels, 6 ICO, 7 CUR, 8 PNG, 28 DICOM,
//   9 WMF, 10 EMF, 11 TGA, 12 PBM/PGM/PPM, 16 WBMP, 13 JP2, 14 J2K, 17 PostScript, 18 PDF,
//   19 DCX, 20 camera RAW, 24 PSD/PSB, 25 vector objects, 27 vector objects with layers,
//   26 layer files, 31 SVG (write only).
// With the imaging component: 29 HD Photo after 26, and 32 DDS, 33 HEIC, 34 WebP and 99
// (every other format it decodes) at the end. Codes never registered: 0 (none), 15 AVI,
// 22 WMV, 23 MPEG. Codec plug-ins take 4097 and up, the external image library 8193..8216.
//
// Text is UTF-8; extensions are compared without case (ASCII letters).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "rsframes.h"
#include "rsmask.h"
#include "rsrowsink.h"

namespace rs {

class TRSBitmap;
class TIOParams;

// The routine shapes of every registered reader, writer and content test.
//
// A reader reads one image from the stream's current position into Bitmap and fills
// IOParams; with Preview only the parameters. A writer writes Bitmap at the stream's
// position with the options of IOParams. Both report bad data or a short write by setting
// the flag Progress.Aborting points to, and look at it to stop early. Before calling an
// entry's reader or writer the caller sets IOParams.FileType to the entry's FileType.
// A content test answers whether the stream holds format TryingFormat (the entry's own
// code, so one routine can serve many entries) and leaves the position where it was.
using TRSReadImageStream = void (*)(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams,
                                    TProgressRec& Progress, bool Preview);
using TRSWriteImageStream = void (*)(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams,
                                     TProgressRec& Progress);
using TRSTryImageStream = bool (*)(TStream& Stream, int32_t TryingFormat);

// One entry of the registry.
class TRSFileFormatInfo : public TObject {
  public:
    TRSFileFormatInfo() = default;
    TRSFileFormatInfo(int32_t AFileType, std::string AFullName, std::string AExtensions, bool AInternalFormat,
                      TPreviewParams ADialogPage, TRSReadImageStream AReadFunction,
                      TRSWriteImageStream AWriteFunction, TRSTryImageStream ATryFunction);

    int32_t FileType = 0; // the code
    std::string FullName; // display name, used in dialog filters
    // Extensions without dot, separated by ";", case as registered; may be empty (code 21).
    // For code 99 it is refreshed from the WICFileTypes setting on lookups.
    std::string Extensions;
    // True for the built-in formats, which the I/O component reads and writes itself by
    // code (their routines are placeholders); False when the routines below do the work.
    bool InternalFormat = false;
    TPreviewParams DialogPage;                   // the save-parameter page; empty: none
    TRSReadImageStream ReadFunction = nullptr;   // nullptr: cannot be read
    TRSWriteImageStream WriteFunction = nullptr; // nullptr: cannot be written
    TRSTryImageStream TryFunction = nullptr;     // the content test, may be nullptr
    // True for a format that only a caller naming its code reaches: neither an extension
    // (FileFormatInfoByExtension and every lookup over it) nor content detection picks it.
    // Formats whose data are programs or documents that may reference other files are
    // registered so (the imaging library's vector and page formats).
    bool ExplicitOnly = false;

    // The first extension in lower case ("jpeg" for JPEG); empty when there is none.
    std::string SuitableExtension() const;
};

// A frame's rows as colour indices, handed to a reader that draws them where it wants them
// (GIF frames composed on their canvas) instead of made into the bitmap read into.
struct TRSIndexedFrameRows {
    enum class TChoice : uint8_t {
        ifrRows,   // the rows go to Row; the bitmap is not touched and no mask is made
        ifrBitmap, // the frame is read into the bitmap as without this
        ifrRefuse  // the read fails (abort flag set), nothing made
    };
    // Once the frame's parameters are set and its data checked, before anything is made: its
    // size, its 256 colours (black beyond its table), its transparent index (-1: none or
    // ignored) and the format the bitmap would get.
    std::function<TChoice(int32_t Width, int32_t Height, const TRGB* Colours, int32_t Transparent,
                          TRSPixelFormat Format)>
        Begin;
    // Row Y of the frame (Width indices), every row once, in the order coded.
    std::function<void(int32_t Y, const uint8_t* Indices)> Row;
};

// What the built-in readers take and give beside the registry's core arguments.
struct TRSCodecReadArgs {
    // In. PCX: the bytes of image data from the stream's position.
    int64_t DataLength = -1;
    // In. BMP: leave the alpha channel of 32-bit files out.
    bool IgnoreAlpha = false;
    // In. TIFF: directory offsets count from the position where the TIFF data begins
    // (true) or from position 0 of the stream (false).
    bool TranslateBase = true;
    // Out. Transparency as an 8-bit mask (0 transparent, 255 opaque) of the image's size,
    // or none; the I/O component copies it into the bitmap's alpha channel.
    std::unique_ptr<TRSMask> AlphaMask;
    // Out. TIFF, GIF, DCX: the number of pages or frames of the file.
    int32_t PageCount = 0;
    // In. GIF: where the frame's rows go instead of the bitmap; nullptr: into the bitmap.
    const TRSIndexedFrameRows* FrameRows = nullptr;
};

// What the built-in writers take and give beside the registry's core arguments.
struct TRSCodecWriteArgs {
    // In. TGA, PNG: the transparency to write, the bitmap's alpha channel (rs8g, its rows read
    // in place), or nullptr.
    TRSBitmap* AlphaChannel = nullptr;
    // In. TIFF, GIF, DCX: the stream holds an existing file from position 0 (readable and
    // writable); the writer inserts the image as page IOParams.ImageIndex and finishes the
    // file as its format needs.
    bool Insert = false;
    // Out. With Insert: the file's page count afterwards.
    int32_t PageCount = 0;
    // In. What the codec's Snapshot took for this save on the thread that asked for it, or
    // nullptr (the codec has none, or there was nothing to take).
    std::shared_ptr<void> Snapshot;
    // In. A save to a file: its name (PostScript writes an encapsulated picture for ".eps");
    // empty for a stream.
    std::string FileName;
};

// A reader reads one image from the stream's position into Bitmap and fills IOParams
// (with Preview only IOParams); a writer writes Bitmap at the stream's position. Both
// report bad data and short writes through *Progress.Aborting. DeletePage removes page
// Index from the file the stream holds (readable and writable), false when it cannot.
using TRSCodecReadProc = std::function<void(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams,
                                            TProgressRec& Progress, bool Preview, TRSCodecReadArgs& Args)>;
using TRSCodecWriteProc = std::function<void(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams,
                                             TProgressRec& Progress, TRSCodecWriteArgs& Args)>;
using TRSCodecDeletePageProc = std::function<bool(TStream& Stream, int32_t Index)>;
// What a writer reads beyond the working bitmap and the parameters (the layers of the image
// view attached to the component), copied on the thread that asks for the save, which owns
// that view: a save handed to a worker writes what the view held at the call, whatever the
// view does meanwhile. The writer finds it in TRSCodecWriteArgs::Snapshot; nullptr when
// there is nothing to take.
using TRSCodecSnapshotProc = std::function<std::shared_ptr<void>(TIOParams& IOParams)>;

struct TRSIOCodec {
    TRSCodecReadProc Read;             // empty: the format cannot be read
    TRSCodecWriteProc Write;           // empty: the format cannot be written
    TRSCodecDeletePageProc DeletePage; // empty: pages cannot be removed
    // The row capability (rsrowsink.h): a reader that delivers the rows in order, a writer
    // that takes them, and what the save does to the parameters before that writer. nullptr:
    // whole images only.
    TRSReadRows ReadRows = nullptr;
    TRSCreateRowSink CreateRowSink = nullptr;
    TRSPrepareRowSave PrepareRowSave = nullptr;
    // What the writer copies of an attached view before the save starts; empty: the writer
    // reads nothing beyond the bitmap and the parameters.
    TRSCodecSnapshotProc Snapshot = nullptr;
    // The frames capability of a multi-frame format (rsframes.h): count, read frame by frame,
    // write frame after frame, insert.
    TRSFramesCodec Frames{};
};

// The placeholders of the built-in entries: reading and writing do nothing (they only
// mark that the format can be read or written), the content test always answers false, so
// built-in formats never match in the registry pass of detection (they have their own
// tests there).
void PlaceholderRead(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                     bool Preview);
void PlaceholderWrite(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);
bool PlaceholderTry(TStream& Stream, int32_t TryingFormat);

// --- The built-in formats ----------------------------------------------------------------

// Named codes of the built-in formats (the numbers are stored in files and parameter
// streams, and plug-ins see them).
namespace ft {
inline constexpr int32_t TIFF = 1, GIF = 2, JPEG = 3, PCX = 4, BMP = 5, ICO = 6, CUR = 7, PNG = 8, WMF = 9,
                         EMF = 10, TGA = 11, PXM = 12, JP2 = 13, J2K = 14, AVI = 15, WBMP = 16, PS = 17,
                         PDF = 18, DCX = 19, RAW = 20, BMPRAW = 21, WMV = 22, MPEG = 23, PSD = 24, RSV = 25,
                         RSN = 26, ALL = 27, DICOM = 28, HDP = 29, SVG = 31, DDS = 32, HEIC = 33, WEBP = 34,
                         WIC = 99, SVGPlugIn = 4118, PDFPlugIn = 8196, SVGImageLibrary = 8214,
                         PDFPlugInPages = 8222;
} // namespace ft

// How a save prepares the image for its writer (always on a copy).
enum class TRSSaveConvert : uint8_t {
    scNone,      // as it is
    scTo24,      // rs24RGB unless rs24RGB or rs1g
    scTo24Or48,  // rs24RGB unless rs24RGB, rs1g or rs48RGB
    scPXMFile,   // the portable anymap's own layouts (rs1g, rs8g, rs16g, rs24RGB, rs48RGB), else rs24RGB
    scPXMStream, // as scPXMFile, and rs48RGB to rs24RGB
    scPXMNoBits, // as scPXMFile, and rs1g to rs24RGB (grey or colour kinds of a bilevel image)
    scJ2000,     // one of rs1g, rs8g, rs16g, rs24RGB, rs48RGB (CheckFormat's choice)
    scDICOM,     // rs1g, rs8g, rs16g or rs24RGB, else ERSException
};

// Whether a built-in format has a registry entry.
enum class TRSFormatListing : uint8_t {
    rsflAlways,               // always
    rsflWithImagingComponent, // only while the system's imaging component is available
    rsflNever,                // a code that names files but has no entry (video, plug-in PDF)
};

// Where the I/O component's SaveToFile/SaveToStream send a built-in format.
enum class TRSSaveRoute : uint8_t {
    rssrRegistry,         // the registry entry's writer (or nothing)
    rssrCodec,            // the component's own save through the codec of the code
    rssrImagingComponent, // the imaging component
    rssrUnsupported,      // a subsystem this build does not have: "Unsupported file format"
    rssrSVGDocument,      // the SVG document of the view's layers (write only)
    rssrLayers,           // the layer file of the view
};

// How the I/O component's LoadFromFile/LoadFromStream read a built-in format.
enum class TRSLoadRoute : uint8_t {
    rslrRegistry,         // the registry entry's reader (or nothing)
    rslrCodec,            // the component's own load through the codec of the code
    rslrCodecPages,       // as rslrCodec, for the formats whose members answer a page count
    rslrCodecStreamOnly,  // as rslrCodec from streams; a file goes to the registry entry
    rslrImagingComponent, // the imaging component
    rslrVectorObjects,    // the vector-object view
    rslrLayers,           // the layer file of the view
    rslrUnsupported,      // a subsystem this build does not have: "Unsupported file format"
    rslrMetafile,         // a metafile imported at the load size through the bound player
    rslrPDF,              // a page of a PDF document at the load size (LoadFromFilePDF); streams
                          // only through a PDF viewer, which this build does not have yet
};

// How the frame delay of the parameters (TIOParams::ImageDelayTime, in milliseconds) is kept
// for a format.
enum class TRSFrameDelay : uint8_t {
    rsfdNone,  // none: 0, a new value is ignored
    rsfdGIF,   // GIF_DelayTime, in hundredths of a second
    rsfdAVI,   // AVI_FrameDelayTime
    rsfdMedia, // MEDIAFILE_FrameDelayTime
    rsfdDICOM, // the frame time of the DICOM tags
};

// How the I/O component's stream load finds a format's data after a stream block header.
enum class TRSBlockHeaderLoad : uint8_t {
    rsbhNone, // no header is read
    rsbhTIFF, // through an 8 KB buffer; with stream headers a "TIFF" header is required, and
              // directory offsets count from the buffer's start
    rsbhJFIF, // a "JFIF" header is recognised on every stream load
    rsbhPCX,  // the data length: to the stream's end, or with stream headers a "PCX2" header
              // (or the legacy "PCX" and one byte, the data up to the end) is required
};

// How GetFileFrameCount counts the frames of a file of a built-in format.
enum class TRSFrameCount : uint8_t {
    rsfcOne,              // one image
    rsfcTIFF,             // the directories
    rsfcGIF,              // the frames
    rsfcICO,              // the icon directory
    rsfcCUR,              // the cursor directory
    rsfcDCX,              // the page table
    rsfcPDF,              // the PDF hook
    rsfcDICOM,            // the DICOM hook
    rsfcImagingComponent, // the imaging component's hook
    rsfcMedia,            // the media hook (video)
};

// The places of the content tests in the fixed detection order (DetectStreamFormat runs the
// records' tests by place, lowest first; equal places in registry order). The registry pass
// runs the content tests of the registry's entries (plug-ins and other subsystems' formats)
// in registry order.
inline constexpr int32_t kDetectRegistryPass = 260;
// The registry place of external records (plug-ins): after every built-in format, in the
// order they are registered.
inline constexpr int32_t kExternalPlace = INT32_MAX;

// A content test of a record, at its place in the detection order.
struct TRSDetectStep {
    int32_t Place;
    TRSTryImageStream Test; // answers for the record's code; leaves the position as it was
};

// Content of another format that a file named with a record's extension is taken as: the
// camera-raw formats take TIFF-structured content whatever the mode, and the imaging
// component's content when the name counts (modes 1 and 2 of DetectFileFormat).
struct TRSContentClaim {
    int32_t Content;
    bool ByContentOnly; // also in mode 0
};

// The record of a format: everything the registry, detection, the I/O component's load and
// save, the name table, the frame counts and the multi-image lists know of it. A codec unit
// owns the records of its formats and registers them with one call from the codecs' start
// routine; the formats whose code lives in io/ have theirs in rsioformats.cpp; a codec
// plug-in gets one per format it offers. The registry's order is the records' Place order.
struct TRSFormatDescriptor {
    int32_t FileType = 0;
    std::string FullName{};
    std::string Extensions{}; // ";"-separated; empty with ComputedExtensions
    TPreviewParams DialogPage{};
    bool CanRead = false, CanWrite = false;
    TRSFormatListing Listing = TRSFormatListing::rsflAlways;
    TRSSaveRoute SaveRoute = TRSSaveRoute::rssrRegistry;
    TRSSaveConvert FileConvert = TRSSaveConvert::scNone; // what the component's save does to the pixels
    TRSSaveConvert StreamConvert = TRSSaveConvert::scNone;
    int32_t AdaptCode = 0;            // the code its save gives AdaptParamsToBitmap, 0: none
    const char* BlockMagic = nullptr; // stream block header of the stream forms, or nullptr
    int32_t FileReadBuffer = 0;       // buffered read of the file form, 0: none
    bool MultiImageRead = false, MultiImageWrite = false; // read and written as multi-frame files
    TRSLoadRoute LoadRoute = TRSLoadRoute::rslrRegistry;  // where the component's loads send it
    TRSFrameCount FrameCount = TRSFrameCount::rsfcOne;    // how its files' frames are counted
    // The "*.ext" patterns FileNameToFileType knows it by (";"-separated), nullptr: none.
    const char* NamePatterns = nullptr;
    bool WriteAlphaMask = false;                        // its writer takes the alpha channel to write
    TRSFrameDelay FrameDelay = TRSFrameDelay::rsfdNone; // where its frame delay is kept
    TRSBlockHeaderLoad BlockHeaderLoad = TRSBlockHeaderLoad::rsbhNone; // its stream load's block header
    // The detail its type text (TIOParams::FileTypeStr) gives after the extension, "" for
    // none ("LZW" for a TIFF file); nullptr: none.
    std::string (*InfoDetail)(const TIOParams& Params) = nullptr;

    // Its place in the registry's order; records of equal place keep their registration
    // order, and entries without a record come after every record.
    int32_t Place = 0;
    // The extensions are the camera-raw list (code 20) or the WICFileTypes setting (99).
    bool ComputedExtensions = false;
    // Its content tests at their places in the detection order (none: detection never
    // names it).
    std::vector<TRSDetectStep> Detect{};
    // The test that confirms a file named with one of its extensions (DetectFileFormat) and
    // answers ContentMatchesFileType; nullptr: any of the Detect tests.
    TRSTryImageStream Confirm = nullptr;
    // Content of other formats its extensions take (see TRSContentClaim).
    std::vector<TRSContentClaim> Claims{};
    // When the content must agree with the name (mode 1 of DetectFileFormat), content of
    // this format is taken as the format the name gives (icons and cursors).
    bool YieldsToExtension = false;

    // The I/O component's routines (reader, writer, page deletion); empty: none yet.
    TRSIOCodec Codec{};
    // An external format (a plug-in): the registry entry's own routines, which the component
    // calls by the registry route; the reader's and writer's presence gives CanRead/CanWrite.
    bool External = false;
    TRSReadImageStream ReadFunction = nullptr;
    TRSWriteImageStream WriteFunction = nullptr;
    TRSTryImageStream TryFunction = nullptr;
};

// Names[Value], "" past the end: the detail of an enumerated parameter (InfoDetail).
template <typename E, std::size_t N> std::string InfoDetailName(const char* const (&Names)[N], E Value) {
    const auto i = static_cast<std::size_t>(Value);
    return i < N ? Names[i] : "";
}

// Registers a format's record (a copy) and, while the registry is filled, its entry at the
// place the record gives (an internal record only when its listing allows; an external
// one at the end). A second record for a code replaces the first. An external record
// needs the filled registry: without it ERSException "The file-format registry is not
// started" is raised and nothing is registered. Main thread only.
void RegisterFormatRecord(TRSFormatDescriptor Record);
// Removes the record of the code and its registry entry; nothing when there is none.
void UnregisterFormatRecord(int32_t FileType);
// Every record, in registry (Place) order. The pointers stay valid until their record is
// unregistered.
std::vector<const TRSFormatDescriptor*> FormatRecords();
// The record of a code; nullptr when there is none.
const TRSFormatDescriptor* FormatRecord(int32_t FileType);

// Replaces the routines of the record of a file type (a codec's record brings its own; tests
// and harnesses put stand-ins there). Thread-safe; a load running on a worker keeps the
// routines it found. Nothing for a code without record.
void RegisterIOCodec(int32_t FileType, TRSIOCodec Codec);
// Empties the routines of the record of a file type.
void UnregisterIOCodec(int32_t FileType);
// The routines of a file type; all empty when it has none (or no record).
TRSIOCodec FindIOCodec(int32_t FileType);

// --- Registration -----------------------------------------------------------------------

// Appends Info to the registry, which owns it from then on. A second entry with a code
// already registered is accepted but never found by code. Raises ERSException "The
// file-format registry is not started" when the registry is not filled (before
// StartBitmapsUnit or after StopBitmapsUnit) and for a null Info.
void RegisterFileFormat(std::unique_ptr<TRSFileFormatInfo> Info);
// Removes and frees the first entry with that code; nothing when there is none.
void UnregisterFileFormat(int32_t FileType);
// Registers a built-in entry: internal, placeholder routines (reader and writer only when
// CanRead, CanWrite).
void AddBuiltInFormat(int32_t FileType, const std::string& FullName, const std::string& Extensions,
                      TPreviewParams DialogPage, bool CanRead, bool CanWrite);
// Creates the registry with the entries of the internal records, in their order (those
// listed only with the imaging component while it is available), and publishes it in the
// settings. A registry that exists already is freed first.
void FillFileFormats();
// Frees every entry and sets the settings' list to nullptr. Nothing when not filled.
void FreeFileFormats();
// True while the registry is filled.
bool FileFormatsFilled();

// The bitmap unit's registry part of the start chain: FillFileFormats and the file-type
// extension hook of the dialog helpers; the stop empties both. Called by the bitmap unit's
// start and stop routines (codecs/rscodecs_register.cpp).
void StartBitmapsUnit();
void StopBitmapsUnit();

// --- Lookups (never raise; nullptr, 0 or "" when nothing matches) ------------------------

// The first entry with that code; nullptr for 0. For code 99 the entry's Extensions is
// first refreshed from WICExtensionList.
TRSFileFormatInfo* FileFormatInfoByType(int32_t FileType);
// The entry of an extension (with or without its dot, any case): the code-99 entry when
// the extension is listed in the WICFileTypes setting and that entry exists; otherwise the
// first entry, in registry order, listing it that is not ExplicitOnly.
TRSFileFormatInfo* FileFormatInfoByExtension(const std::string& Ext);
// The Index-th (from 0) extension of the type as stored; empty past the last or for a
// type without an entry.
std::string FileFormatExtension(int32_t FileType, int32_t Index);
// The number of extensions of the type.
int32_t FileFormatExtensionCount(int32_t FileType);
// The extensions of the WICFileTypes setting ("*.jxl;*.xyz" gives "JXL;XYZ"): every
// character but "*" and "." upper-cased, in order.
std::string WICExtensionList();

// The code of an extension (any case, dot optional): the registry's, else 23 for
// .mpe/.mpg/.mpeg, 22 for .wmv, else 0.
int32_t RegistryFileTypeOfExtension(const std::string& Ext);
// RegistryFileTypeOfExtension of the file name's extension.
int32_t RegistryFileTypeOfFileName(const std::string& FileName);
// For .avi, .mpe, .mpg, .mpeg and .wmv names IncludeVideoFiles; otherwise true when the
// registry has an entry for the extension that can be read.
bool IsKnownFileFormat(const std::string& FileName, bool IncludeVideoFiles);
// The code of a file name's extension by the fixed extension table (the WICFileTypes
// list first, when the imaging component's entry exists), ".avi" only when AllowAVI, then
// any registry extension when UseRegistry; 0 when unknown or without extension.
int32_t FileNameToFileType(const std::string& FileName, bool AllowAVI = false, bool UseRegistry = true);

// The file type that reads PDF: 18 when the PDF renderer plug-in is available from the
// program's folder, else 8222 or 8196 when a plug-in format of that code is registered,
// else 0.
int32_t ActivePDFPlugIn();

// The codes the multi-image I/O component reads and writes as multi-frame files.
bool IsMultiImageReadableType(int32_t FileType);
bool IsMultiImageWritableType(int32_t FileType);
// The number of frames of the file at the stream's position by the frames capability of the
// code's record, never more than its bytes can hold; 1 for a format without a count (or
// without record), 0 for a file the count cannot read. The position is restored; nothing
// raises.
int32_t FormatFrameCount(int32_t FileType, TStream& Stream);

// --- Decoders of higher libraries -------------------------------------------------------
// The system's imaging component lives in a higher library (none on this platform yet); it
// installs its answers here when it starts. The registry asks it whether to add the entries
// it serves; detection asks it about streams.

// Whether the imaging component is available, and its test of a stream for a file type
// (99: any format it decodes). Empty functions: no imaging component.
struct TRSImagingComponentProbe {
    std::function<bool()> Available;
    std::function<bool(TStream& Stream, int32_t FileType)> IsStream;
};
void SetImagingComponentProbe(TRSImagingComponentProbe Probe);
bool IsWICAvailable();
// The imaging component's test; false without it. The position is restored.
bool IsWICStream(TStream& Stream, int32_t FileType);

// Whether the PDF renderer plug-in is available from the program's folder (loaded on the
// first question, through the plug-in unit's gate).
bool PDFRendererAvailable();

// A routine StopBitmapsUnit runs before it empties the registry (the codec plug-in unit
// installs its unload there when it loads a library, so that its formats go first);
// nullptr: none. Main thread only.
void SetRegistryStopHook(void (*Hook)());

// --- File-dialog filters and pattern lists ----------------------------------------------

// The filter text of the open and save dialogs ("Description (*.a;*.b)|*.a;*.b|..."), built
// from the registry: for ShowFormats' format groups in the fixed order, then the remaining
// registry entries, the video entries, and ExtendedFilters (description and pattern pairs
// separated by "|"). Opening: the all-images pair (its description listing the first
// pattern of the first five formats), the all-files pair, then the formats; or, when
// DefaultFileType names an offered format, that pair first. Saving: that pair alone (plus
// ExtendedFilters) when DefaultFileType is offered, else all formats. AllListLimit (0: no
// limit) caps the patterns one format gives to the all-images list.
std::string BuildFileDialogFilter(bool ForSave, TRSShowFormats ShowFormats, int32_t DefaultFileType,
                                  int32_t AllListLimit, const std::string& ExtendedFilters);
// "*.ext" patterns of every registry entry with extensions that can be written (ForWrite)
// or read (ForRead), joined by ";"; IncludeVideo appends "*.AVI;*.MPE;*.MPG;*.MPEG;*.WMV"
// when ForRead, else "*.AVI".
std::string FormatsExtensionMask(bool ForRead, bool ForWrite, bool IncludeVideo);
// "*." + each extension of the type in lower case, joined by ";".
std::string FileTypeExtensionMask(int32_t FileType);

} // namespace rs
