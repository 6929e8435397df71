#pragma once
// DICOM files (file type 28): the built-in data dictionary, the element parser that fills a
// parameter object's tag list, and the decoding of one frame of pixel data into a bitmap.
//
// Reading is bounded by the file: a value is read only when it lies wholly inside the bytes
// left and inside the sequence or item that holds it (otherwise the walk ends there),
// sequences nest at most kDicomMaxDepth deep, and image sizes (rows x columns x frames) pass
// CheckImageHeader before anything is allocated. Transfer syntaxes this reader cannot decode
// (JPEG-LS, deflated data sets, video, lossless JPEG without its decoder) fail cleanly
// through the abort flag instead of being taken for native pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "rsdicomtags.h"

namespace rs {

class TRSBitmap;
class TIOParams;

// ---- data dictionary ----
// The rows, sorted by group then element (unsigned), one per tag.
extern const TRSDicomDictEntry DicomDictionary[];
extern const int32_t DicomDictionaryCount;
// The row of a tag (binary search), or null.
const TRSDicomDictEntry* LookupDicomTag(uint16_t Group, uint16_t Element);

// Sequences (and indirect palette segments) nested deeper than this end the walk.
inline constexpr int32_t kDicomMaxDepth = 32;

// The state of one read: the parser's picks of the data set, then one frame per GetImage.
class TDicomReadContext : public TObject {
  public:
    // Over the caller's stream from its current position; the stream stays the caller's.
    TDicomReadContext(TStream& Stream_, const TProgressRec& Progress_);
    ~TDicomReadContext() override;
    TDicomReadContext(const TDicomReadContext&) = delete;
    TDicomReadContext& operator=(const TDicomReadContext&) = delete;

    // Skips the 128-byte preamble and the "DICM" marker; without them reading starts at the
    // first byte and Implicit is set.
    void ReadHeader();
    // Reads the elements into Params.DICOM_Tags up to the pixel data (or the end).
    void ReadTags(TIOParams& Params);
    // The frames the file holds, as ReadTags then GetImage would give them: the same walk,
    // keeping no tag and passing over every value but the transfer syntax and the number of
    // frames (0 when no pixel data is found).
    int32_t CountFrames();
    // Decodes frame Params.ImageIndex into DstBitmap (only the parameters with Preview);
    // ImageStream, when given, receives the frame's bytes as stored. Failures set the abort
    // flag; "Unexpected read error" (ERSException) when the stored bytes cannot be copied.
    void GetImage(TRSBitmap& DstBitmap, TIOParams& Params, bool Preview, TStream* ImageStream);

    TIOParams* IOParams = nullptr;
    TRSBitmap* Bitmap = nullptr;
    TProgressRec Progress;
    TStream* Stream = nullptr;
    int64_t StreamSize = 0;
    int32_t SamplesPerPixel = 1;
    std::string PhotometricInterpretation;
    int32_t PlanarConfiguration = 0;
    int32_t FrameCount = 1;
    int32_t PixelRepresentation = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsAllocated = 0;
    int32_t BitsStored = 0;
    std::vector<uint16_t> RMap, GMap, BMap;
    double WindowCenter = 10000000.0;
    double WindowWidth = 10000000.0;
    double RescaleIntercept = 0.0;
    double RescaleSlope = 1.0;
    int32_t SmallestImagePixelValue = 2147483647;
    int32_t LargestImagePixelValue = 2147483647;
    bool InsideSharedFunctional = false;
    int32_t PaletteEntriesCount = 0;
    int32_t PaletteFirstMapped[3] = {0, 0, 0};
    int32_t PaletteDepth = 0;
    bool Implicit = false;
    bool LittleEndian = true;
    std::string TransferSyntax;
    int64_t ThumbPos = -1;
    int64_t ImagePos = -1;

  private:
    struct TImpl;
    friend struct TImpl;
    // The elements from the stream's position up to the pixel data (or the end): into Tags, or
    // only the picks of the frame count when Counting.
    void WalkElements(TRSDicomTags& Tags, bool Counting);
};

// The unset window value.
inline constexpr double kDicomUnsetWindow = 10000000.0;

// The format's reader: header, tags and the frame Params.ImageIndex. Errors set the abort flag.
void ReadDICOMStream(TStream& Stream, TIOParams& Params, TRSBitmap& Bitmap, bool Preview,
                     TProgressRec& Progress);
// Frames of the file at the stream's position (0 when it cannot be read); position restored.
int32_t GetDICOMImageCount(TStream& Stream);
int32_t GetDICOMFileImageCount(const std::string& FileName);

// ---- writing ----
// One file in three calls: the preamble, "DICM" and the tags of Params.DICOM_Tags (made to
// describe the image first when PrepareTags is set); ImagesCount frames, each a bitmap
// encoded in the transfer syntax or bytes read before (EncodedFrame); the end of the pixel
// data. Lengths are filled in by seeking back: the stream must be seekable. Values are
// written with even lengths; a value too long for a 16-bit length refuses the save; big-endian
// output swaps the values of numeric representations and 16-bit samples too.
struct TRSDicomWriteContext;
TRSDicomWriteContext* BeginDICOMStream(TStream& Stream, TIOParams& Params, int32_t ImagesCount,
                                       bool PrepareTags, TProgressRec& Progress);
void AddDICOMFrame(TRSDicomWriteContext* Context, TRSBitmap* Bitmap, TMemoryStream* EncodedFrame);
// Closes the pixel data and frees the context (null: nothing).
void EndDICOMStream(TRSDicomWriteContext* Context);
// One image (rs1g, rs8g, rs16g or rs24RGB) as the I/O component saves it.
void WriteDICOMStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress);
// Rewrites a single-frame file with Tags (null: none) and the input's own image description
// and encoded image bytes. False (nothing written) when the input cannot be read.
bool InjectDICOMTags(TStream& InputStream, const TRSDicomTags* Tags, TStream& OutputStream);

// Binds the reader to the DICOM record and installs the dictionary and the frame count.
void RegisterDICOMCodec();
void UnregisterDICOMCodec();

} // namespace rs
