#pragma once
// The TIFF directory machinery shared by the TIFF codec, the EXIF and maker-note code, the
// camera RAW reader and the annotation check.
//
// - Byte-order helpers: read 16-, 32- and 64-bit values from a stream in either order,
//   align output to even positions, and the element size of each TIFF data type.
// - TRSTIFFIFDReader walks the chain of image file directories of a classic TIFF or a
//   BigTIFF stream (either byte order), loads the directory of one image and serves its
//   tags as typed values, reading out-of-line data from the stream on demand.
// - TRSTIFFIFDWriter collects classic, little-endian directory entries while the caller
//   writes their out-of-line values to the output stream, and writes the directory.
// - TRSTagsHandler holds an EXIF maker note: the raw bytes, the maker recognised by the
//   note's signature, and a normalised self-contained copy of its directory in memory
//   (Data) from which it serves tag values and which it writes back at another place.
// - TRSTagsHandlerRelocator shifts the data offsets of a maker note lying in a stream after
//   the EXIF block around it has moved.
// - TRSTIFTagsReader is a read-only front end over one directory of a TIFF file or stream,
//   or over a sub-directory (EXIF, GPS ...) of another such reader.
//
// Everything read from a stream is checked against the bytes the stream holds before any
// allocation: a count, length or offset that cannot be true gives the read's default (or
// false), never a large allocation. Values are host-independent: numbers are assembled
// byte by byte in the stated order.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "sysutils.h"

namespace rs {

// ---------------------------------------------------------------------------
// TIFF data types and file records.

// The TIFF data type numbers.
constexpr uint16_t TIFF_BYTE = 1;
constexpr uint16_t TIFF_ASCII = 2;
constexpr uint16_t TIFF_SHORT = 3;
constexpr uint16_t TIFF_LONG = 4;
constexpr uint16_t TIFF_RATIONAL = 5;
constexpr uint16_t TIFF_SBYTE = 6;
constexpr uint16_t TIFF_UNDEFINED = 7;
constexpr uint16_t TIFF_SSHORT = 8;
constexpr uint16_t TIFF_SLONG = 9;
constexpr uint16_t TIFF_SRATIONAL = 10;
constexpr uint16_t TIFF_FLOAT = 11;
constexpr uint16_t TIFF_DOUBLE = 12;
constexpr uint16_t TIFF_IFD = 13;
constexpr uint16_t TIFF_LONG8 = 16;
constexpr uint16_t TIFF_SLONG8 = 17;
constexpr uint16_t TIFF_IFD8 = 18;

// Bytes per element of a TIFF data type (1 to 18); 0 for every other number.
int32_t TIFFDataTypeSize(int32_t DataType);

// The 8-byte header of a classic TIFF stream: byte order mark ("II" = 0x4949, "MM" =
// 0x4D4D), version (42) and the offset of the first directory.
struct TTIFFHeader {
    uint16_t Id = 0;
    uint16_t Ver = 0;
    uint32_t PosIFD = 0;
    friend constexpr bool operator==(const TTIFFHeader&, const TTIFFHeader&) = default;
};

constexpr uint16_t TIFF_II = 0x4949;
constexpr uint16_t TIFF_MM = 0x4D4D;

// One classic directory entry (12 bytes in a file). In memory, tag, type and count are
// numbers. The value field DataPos is a number when it holds an offset; when it holds the
// value itself (count x element size at most 4) it keeps the file's four bytes unchanged,
// byte k of the field being bits 8k..8k+7 of DataPos.
struct TTIFFTAG {
    uint16_t IdTag = 0;
    uint16_t DataType = 0;
    uint32_t DataNum = 0;
    uint32_t DataPos = 0;
    friend constexpr bool operator==(const TTIFFTAG&, const TTIFFTAG&) = default;
};
using PTIFFTAG = TTIFFTAG*;

// One BigTIFF directory entry (20 bytes in a file): the value field holds 8 bytes, with the
// same convention as TTIFFTAG.
struct TBigTIFFTAG {
    uint16_t IdTag = 0;
    uint16_t DataType = 0;
    uint64_t DataNum = 0;
    uint64_t DataPos = 0;
    friend constexpr bool operator==(const TBigTIFFTAG&, const TBigTIFFTAG&) = default;
};

// ---------------------------------------------------------------------------
// Byte-order helpers. "swap" means: the stream is big-endian (the machine order of these
// structures is little-endian). Short reads give zero bytes for what was not delivered,
// never undefined values.

uint16_t SwapWordIf(uint16_t value, bool swap);
uint32_t SwapDWordIf(uint32_t value, bool swap);
int64_t SwapQWordIf(int64_t value, bool swap);
uint16_t ReadWordSwapped(TStream& Stream, bool swap);
uint32_t ReadDWordSwapped(TStream& Stream, bool swap);
int64_t ReadQWordSwapped(TStream& Stream, bool swap);

// When the stream position is odd, writes one zero byte (through SafeStreamWrite, which
// sets Aborting on a short write) and returns the position plus one; otherwise returns the
// position.
int64_t AlignStreamToWord(TStream& Stream, bool& Aborting);
// Writes the bytes of s, then CR LF.
void WriteLineToStream(TStream& Stream, const std::string& s);
// Writes the single byte.
void WriteByteToStream(TStream& Stream, uint8_t b);

// ---------------------------------------------------------------------------
// TRSTIFFIFDReader

// Reads one image file directory of a TIFF structure. All fields are public; set Stream,
// StreamBase, LittleEndian and (for BigTIFF) IsBigTIFF and DataPosSize, then ReadIFD.
class TRSTIFFIFDReader : public TObject {
  public:
    TRSTIFFIFDReader() = default;
    ~TRSTIFFIFDReader() override = default;
    TRSTIFFIFDReader(const TRSTIFFIFDReader&) = delete;
    TRSTIFFIFDReader& operator=(const TRSTIFFIFDReader&) = delete;

    bool LittleEndian = true;        // byte order of the stream
    TStream* Stream = nullptr;       // the stream read; not owned
    std::vector<TTIFFTAG> IFD;       // the loaded classic directory (empty: none)
    std::vector<TBigTIFFTAG> BigIFD; // the loaded BigTIFF directory (empty: none)
    int32_t NumTags = 0;             // entries of the loaded directory
    int64_t StreamBase = 0;          // stream position of the TIFF header
    bool IsBigTIFF = false;          // directories and offsets use the BigTIFF layout
    int32_t DataPosSize = 4;         // size of the value field: 4 classic, 8 BigTIFF

    // Drops the loaded directory.
    void Clear();
    // Copies the settings and a private copy of the directory of Source.
    void Assign(const TRSTIFFIFDReader& Source);

    // Walks the directory chain from Offset (relative to StreamBase), loads the directory of
    // image ImageIndex (0-based; empty directories are skipped and not counted) and sets
    // ImageCount to the number of directories in the chain. The walk never visits an offset
    // twice (full 64-bit offsets), never follows an offset below 8 or outside the stream,
    // and ends at a directory whose entries do not fit in the stream. True when the
    // directory was loaded. Pass an index no directory has (-1) to count only.
    bool ReadIFD(int32_t ImageIndex, int64_t Offset, int32_t& ImageCount);

    // Index of the first entry with that id; -1 when absent or nothing is loaded.
    int32_t FindTAG(uint16_t tagID) const;
    // Count, type and value field of an entry; 0 for an index outside the table.
    int64_t GetDataNum(int32_t tagIndex) const;
    uint16_t GetDataType(int32_t tagIndex) const;
    int64_t GetDataPos(int32_t tagIndex) const;
    // Count x element size, saturated at INT64_MAX.
    int64_t GetDataLengthInBytes(int32_t tagIndex) const;

    // Element dataIndex of an entry as a 64-bit value: 0 beyond the count or outside the
    // stream. Signed types (SBYTE, SSHORT, SLONG, SLONG8) are sign-extended, the others
    // zero-extended, in both byte orders; a RATIONAL or SRATIONAL holds the numerator in the
    // low and the denominator in the high 32 bits; FLOAT and DOUBLE give their bit pattern.
    int64_t GetItem(int32_t tagIndex, int64_t dataIndex) const;

    // Element idx of the tag; def when absent. A RATIONAL gives its value truncated toward
    // zero.
    int64_t ReadInteger(uint16_t tagID, int64_t idx, int64_t def) const;
    // Element idx as signed (ReadRational) or unsigned (ReadURational) numerator over
    // denominator, a denominator of 0 read as 1; defaultValue when absent. On an integer
    // tag the element's value.
    double ReadRational(uint16_t tagID, int32_t idx, double defaultValue) const;
    double ReadURational(uint16_t tagID, int32_t idx, double defaultValue) const;
    // Every element (as GetItem) into ar; returns the count. 0 and ar untouched when the tag
    // is absent or its data do not lie in the stream.
    int32_t ReadArrayIntegers(std::vector<int64_t>& ar, uint16_t tagID) const;
    // The count bytes at the value field taken as an offset; empty when the tag is absent
    // or the bytes do not lie in the stream.
    TRSArrayOfByte ReadRawDataAsArrayOfByte(uint16_t tagID) const;
    // As ReadRawDataAsArrayOfByte, but nothing (std::nullopt) when the tag is absent, its
    // count is not below the stream's size or the bytes do not lie in the stream.
    std::optional<TRSArrayOfByte> ReadRawData(uint16_t tagID) const;
    // The count bytes of the value (inline or out of line) as a byte string; with truncToEZ
    // cut before the first NUL. Empty when absent or the count is not below the stream's
    // size. The bytes are returned as stored (no code-page conversion).
    std::string ReadString(uint16_t tagID, bool truncToEZ) const;
    // The byte elements read as UTF-16LE units, (count - 2) div 2 of them (none below a
    // count of 4), returned as UTF-8.
    std::string ReadWideString(uint16_t tagID) const;

  private:
    // Loads the bytes of an entry's value (inline or out of line) when they lie in the
    // stream; false otherwise.
    bool ReadValueBytes(int32_t tagIndex, TRSArrayOfByte& Bytes) const;
    // Decodes element i of type DataType from its bytes in the stream's order.
    int64_t DecodeElement(const uint8_t* p, uint16_t DataType) const;
    int64_t StreamSize() const;
};

// ---------------------------------------------------------------------------
// TRSTIFFIFDWriter

// Collects classic directory entries for a little-endian TIFF. The Write... routines that
// take a stream write the value at an even position of it (AlignStreamToWord) and store
// that position in the entry, so the caller writes the TIFF header at stream position 0.
// A position beyond 32 bits cannot be stored: Aborting is set and the entry is not added.
// A filter (writeIfInList) skips the entry unless the tag is in it; null writes always.
class TRSTIFFIFDWriter : public TObject {
  public:
    TRSTIFFIFDWriter() = default;
    ~TRSTIFFIFDWriter() override = default;
    TRSTIFFIFDWriter(const TRSTIFFIFDWriter&) = delete;
    TRSTIFFIFDWriter& operator=(const TRSTIFFIFDWriter&) = delete;

    std::vector<TTIFFTAG> Items;

    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    // Raises ERSException "List index out of bounds (<Index>)" outside the list.
    TTIFFTAG& GetTag(int32_t Index);

    void AddTag(uint16_t IdTag, uint16_t DataType, int32_t DataNum, uint32_t DataPos);
    // Sorts the entries by ascending tag (stable: equal tags keep their order).
    void ReorderTags();

    void WriteSingleLong(uint16_t tag, uint32_t val);
    void WriteSingleUndefined(uint16_t tag, uint32_t val, const TRSArrayOfInteger* writeIfInList = nullptr);
    // The value in the low 16 bits of the value field.
    void WriteSingleShort(uint16_t tag, int32_t val, const TRSArrayOfInteger* writeIfInList = nullptr);
    void WriteSingleByte(uint16_t tag, uint8_t val);
    // Count = length of ss; the first min(4, length) bytes inline, the rest of the field 0.
    void WriteMiniString(uint16_t tag, const std::string& ss);
    void WriteMiniByteString(uint16_t tag, const std::string& ss);
    // Values become fractions (FloatToFraction, accuracy 5e-9) written as numerator and
    // denominator, 32 bits each.
    void WriteSingleRational(TStream& Stream, uint16_t tag, double value, bool& Aborting,
                             const TRSArrayOfInteger* writeIfInList = nullptr);
    void WriteMultiRational(TStream& Stream, uint16_t tag, std::span<const double> values, bool& Aborting);
    // ss as stored bytes. 1 to 4 bytes: WriteMiniString (inline, no NUL); longer: out of
    // line with a NUL, count length + 1. An empty string writes nothing.
    void WriteString(TStream& Stream, uint16_t tag, const std::string& ss, bool& Aborting);
    // ss (UTF-8) as UTF-16LE units and a zero unit, type BYTE, count 2 x units + 2; one unit
    // inline, more out of line. An empty string writes nothing.
    void WriteWideString(TStream& Stream, uint16_t tag, const std::string& ss, bool& Aborting);
    // The bytes with the given type and count = length: out of line, except when they fit
    // the value field (count x element size at most 4), where any reader looks for them.
    // An empty buffer writes nothing.
    void WriteArrayOfByte(TStream& Stream, uint16_t Tag, uint16_t DataType, std::span<const uint8_t> Buffer,
                          bool& Aborting);
    // LONG values: one in the value field, more out of line.
    void WriteMultiLongEx(TStream& Stream, uint16_t tag, std::span<const uint32_t> arr, bool& Aborting);
    // SHORT values: one or two inline, more out of line.
    void WriteMultiShort(TStream& Stream, uint16_t tag, std::span<const uint16_t> vals, bool& Aborting);

    // Writes the directory at the next even position: the count (16 bits), the entries
    // sorted by tag, then NextIFD. Returns the directory's position (0 with Aborting set
    // when it does not fit in 32 bits).
    int64_t WriteIFD(TStream& Stream, uint32_t NextIFD, bool& Aborting);

  private:
    // Aligns, writes the bytes and returns the position they went to; -1 (Aborting set)
    // when the position cannot be stored in a value field.
    int64_t WriteAligned(TStream& Stream, const void* Data, int64_t Size, bool& Aborting);
    // Count values whose little-endian bytes are Bytes: in the value field when they fit
    // (every reader takes them from there), out of line otherwise.
    void WriteValues(TStream& Stream, uint16_t Tag, uint16_t DataType, std::span<const uint8_t> Bytes,
                     size_t Count, bool& Aborting);
};

// ---------------------------------------------------------------------------
// TRSTagsHandler: EXIF maker notes

// What the data offsets of a maker note count from.
enum class TRSMakerNoteBase : uint8_t {
    rsmnAbsolute = 0,    // the surrounding EXIF's TIFF header (positions in the stream read)
    rsmnTIFFHeader = 1,  // the note's own TIFF header, or the note's start without one
    rsmnEXIFSegment = 2, // a stream position the caller gives (exifSegmentPos)
};
// What follows the signature of a maker note.
enum class TRSMakerNoteHeaderType : uint8_t {
    rsmnNONE = 0,     // the directory itself
    rsmnTIFF = 1,     // an 8-byte TIFF header of the note's own
    rsmnIFDOFFSET = 2 // a 32-bit little-endian offset of the directory from the note's start
};
// The byte order of a maker note.
enum class TRSMakerNoteByteOrder : uint8_t {
    rsboFromEXIF = 0,       // the surrounding EXIF's
    rsboFromTIFFHeader = 1, // the note's own header's ("II" little-endian, else big)
    rsboLittleEndian = 2,
    rsboBigEndian = 3,
};

// The layout of one maker's notes.
struct TRSEXIFMakerNoteDeviceInfo {
    std::string signature;  // the bytes the note starts with (empty: no maker recognised)
    uint32_t sigbypass = 0; // bytes skipped after the signature
    TRSMakerNoteBase base = TRSMakerNoteBase::rsmnAbsolute;
    TRSMakerNoteHeaderType headerType = TRSMakerNoteHeaderType::rsmnNONE;
    TTIFFHeader TIFFHeader; // the note's own header as read
    TRSMakerNoteByteOrder byteOrder = TRSMakerNoteByteOrder::rsboFromEXIF;
    friend bool operator==(const TRSEXIFMakerNoteDeviceInfo&, const TRSEXIFMakerNoteDeviceInfo&) = default;
};

// The maker table in search order, and the row a note's bytes match (the empty record when
// none: plain directory at the note's start, absolute offsets, the EXIF's byte order).
std::span<const TRSEXIFMakerNoteDeviceInfo> MakerNoteDeviceTable();
TRSEXIFMakerNoteDeviceInfo IdentifyMakerNote(const uint8_t* Data, int64_t Size);

// Called by ReadFromStream for every entry before it is converted: the entry's position in
// the stream, the note's byte order and the entry's 12 bytes as stored (may be changed).
using TRSTagsHandlerAddTagFunc =
    std::function<void(int64_t tagPosition, bool littleEndian, uint8_t (&tag)[12])>;

// An EXIF maker note (the UNDEFINED value of EXIF tag 37500).
//
// Data, the normalised block: the entry count (16 bits) at 0, then the entries (12 bytes:
// tag, type, count, value field, little-endian numbers; a value field holding the value
// itself keeps the note's bytes verbatim), then the out-of-line data blocks one after
// another, unchanged (in the note's byte order); such an entry's value field holds the
// block's position in Data. Whoever changes Data directly calls Update afterwards.
class TRSTagsHandler : public TObject {
  public:
    TRSTagsHandler();
    ~TRSTagsHandler() override;
    TRSTagsHandler(const TRSTagsHandler&) = delete;
    TRSTagsHandler& operator=(const TRSTagsHandler&) = delete;

    // Empty: no raw bytes, no maker, no entries, little-endian, Data empty.
    void Clear();
    // A deep copy of Source (Data, byte order, raw bytes, maker record).
    void Assign(const TRSTagsHandler& Source);

    // Clear, then reads Size bytes into the raw block without parsing them.
    void ReadFromStreamUnparse(TStream& Stream, int32_t Size);
    // Reads a note of size bytes at the stream's position: keeps the raw bytes, recognises
    // the maker and copies its directory and data into Data. littleEndian is the byte order
    // of the surrounding EXIF; exifSegmentPos is the stream position that the offsets of
    // rsmnEXIFSegment makers count from (reading and writing alike). When the note cannot be parsed (no room
    // for its header, more than 256 entries or more than its size allows) the handler keeps only the raw
    // bytes, or nothing with clearOnFail. Entries whose data lie outside the note keep their
    // tag and type with count 0 and value 0; Data holds only the entries actually read.
    // Returns true when the note was parsed.
    bool ReadFromStream(TStream& Stream, int32_t size, bool littleEndian, int64_t exifSegmentPos,
                        bool clearOnFail, const TRSTagsHandlerAddTagFunc& addTagFunc = {});
    // Writes the note at the stream's position, in the note's own byte order, with its data
    // offsets rebased the way that maker's notes expect, and returns its length. A note over
    // 65,000 bytes is not written: the stream goes back and the result is 0.
    int32_t WriteToStream(TStream& Stream, int64_t exifSegmentPos);
    // Reloads the entry table from Data.
    void Update();

    // The raw bytes of the note as read.
    const TRSArrayOfByte& UnparsedData() const { return fUnparsedData; }
    void SetUnparsedData(TRSArrayOfByte Value) { fUnparsedData = std::move(Value); }
    int32_t UnparsedDataLength() const { return static_cast<int32_t>(fUnparsedData.size()); }

    TMemoryStream& Data() { return *fData; }
    const TRSEXIFMakerNoteDeviceInfo& EXIFMakerInfo() const { return fEXIFMakerInfo; }
    // Byte order of the note's values (of the entries' inline values and data blocks).
    bool LittleEndian() const { return fIFD->LittleEndian; }
    void SetLittleEndian(bool Value) { fIFD->LittleEndian = Value; }
    // Number of entries of the table.
    int32_t TagsCount() const { return fIFD->NumTags; }
    const TRSTIFFIFDReader& IFD() const { return *fIFD; }

    bool TagExists(uint16_t Tag) const;
    // The value's byte size; 0 when absent.
    int32_t TagLength(uint16_t Tag) const;
    int32_t GetInteger(uint16_t Tag) const;
    int32_t GetIntegerIndexed(uint16_t Tag, int32_t index) const;
    double GetRational(uint16_t Tag, double defaultValue) const;
    double GetRationalIndexed(uint16_t Tag, int32_t index, double defVal) const;
    int32_t GetIntegerArray(uint16_t Tag, std::vector<int64_t>& ar) const;
    std::optional<TRSArrayOfByte> GetRawData(uint16_t Tag) const;
    std::string GetString(uint16_t Tag) const;
    std::string GetMiniString(uint16_t Tag) const;
    // The TIFF type of the tag; 0 when absent.
    int32_t GetDataType(uint16_t Tag) const;

  private:
    TRSArrayOfByte fUnparsedData;
    TRSEXIFMakerNoteDeviceInfo fEXIFMakerInfo;
    std::unique_ptr<TMemoryStream> fData;
    std::unique_ptr<TRSTIFFIFDReader> fIFD;
};

// Shifts by Offset the data offsets of the maker note at Position in Stream (in place),
// after the EXIF block around it has moved by Offset. Only the note's header and directory
// are read. Notes whose offsets count from their own start (or their own TIFF header) do
// not move with the block and are left as they are; entries whose value fits in the value
// field are left too.
class TRSTagsHandlerRelocator : public TObject {
  public:
    TRSTagsHandlerRelocator(TStream& Stream_, int64_t Position_, int64_t Offset_, bool LittleEndian_);
    ~TRSTagsHandlerRelocator() override = default;
    TRSTagsHandlerRelocator(const TRSTagsHandlerRelocator&) = delete;
    TRSTagsHandlerRelocator& operator=(const TRSTagsHandlerRelocator&) = delete;

    TStream* Stream;
    int64_t Position;
    int64_t Offset;
    bool LittleEndian; // byte order of the EXIF around the note

    // Returns the number of entries changed (-1 when no directory could be read).
    int32_t Relocate();
};

// ---------------------------------------------------------------------------
// TRSTIFTagsReader

// Read-only access to one directory of a TIFF file or stream.
class TRSTIFTagsReader : public TObject {
  public:
    // Opens the file for reading (others may not write) and loads image ImageIndex; raises
    // the file-open error when the file cannot be opened.
    static std::unique_ptr<TRSTIFTagsReader> CreateFromFile(const std::string& FileName, int32_t ImageIndex);
    // The same on a stream the caller owns and keeps alive; the header is read at the
    // stream's position and offsets count from position 0.
    static std::unique_ptr<TRSTIFTagsReader> CreateFromStream(TStream& Stream, int32_t ImageIndex);
    // The sub-directory whose offset is the value of tag IFDTag of tagReader (34665 EXIF,
    // 34853 GPS ...): same stream and byte order, stream base 0, classic layout.
    static std::unique_ptr<TRSTIFTagsReader> CreateFromIFD(const TRSTIFTagsReader& tagReader, int32_t IFDTag);

    ~TRSTIFTagsReader() override;
    TRSTIFTagsReader(const TRSTIFTagsReader&) = delete;
    TRSTIFTagsReader& operator=(const TRSTIFTagsReader&) = delete;

    // Number of directories in the chain.
    int32_t ImageCount() const { return fNumi; }
    // True when the requested directory was loaded.
    bool Loaded() const { return fIFD->NumTags > 0; }
    const TRSTIFFIFDReader& IFD() const { return *fIFD; }

    bool TagExists(uint16_t Tag) const;
    int32_t TagLength(uint16_t Tag) const;
    int64_t GetInteger(uint16_t Tag) const;
    int64_t GetIntegerIndexed(uint16_t Tag, int32_t index) const;
    double GetRational(uint16_t Tag, double defaultValue) const;
    double GetRationalIndexed(uint16_t Tag, int32_t index, double defVal) const;
    int32_t GetIntegerArray(uint16_t Tag, std::vector<int64_t>& ar) const;
    std::optional<TRSArrayOfByte> GetRawData(uint16_t Tag) const;
    std::string GetString(uint16_t Tag) const;
    std::string GetMiniString(uint16_t Tag) const;

  private:
    TRSTIFTagsReader();
    std::unique_ptr<TFileStream> fFileStream;
    TStream* fStream = nullptr;
    std::unique_ptr<TRSTIFFIFDReader> fIFD;
    int32_t fNumi = 0;
};

// Reads the TIFF header at the stream's position (classic "II"/"MM" version 42, or BigTIFF
// version 43 with 8-byte offsets), sets up Reader (stream, base = the header's position
// when RelativeToHeader, else 0; byte order; layout) and loads directory ImageIndex. False
// for anything else than those headers, a first offset of 0 or a directory not loaded;
// ImageCount receives the chain's length.
bool LoadTIFFIFDChain(TStream& Stream, int32_t& ImageCount, int32_t ImageIndex, TRSTIFFIFDReader& Reader,
                      bool RelativeToHeader);

} // namespace rs
