// EXIF maker notes (TRSTagsHandler), their relocation, and the TIF tags reader.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "byteorder.h"
#include "rsxclasses.h"

namespace rs {

namespace {

using enum TRSMakerNoteBase;
using enum TRSMakerNoteHeaderType;
using enum TRSMakerNoteByteOrder;

// Members that are not set here, such as sigbypass and TIFFHeader, keep the defaults of the
// struct.
TRSEXIFMakerNoteDeviceInfo Row(std::string_view Signature, TRSMakerNoteBase Base,
                               TRSMakerNoteHeaderType Header, TRSMakerNoteByteOrder Order) {
    TRSEXIFMakerNoteDeviceInfo r;
    r.signature = std::string(Signature);
    r.base = Base;
    r.headerType = Header;
    r.byteOrder = Order;
    return r;
}

using namespace std::string_view_literals;

// The sv suffix matters because many signatures contain zero bytes, at which a plain C string
// would end. The order of the rows matters too: IdentifyMakerNote takes the first that matches,
// and a short note can match several.
const std::array<TRSEXIFMakerNoteDeviceInfo, 12>& Table() {
    static const std::array<TRSEXIFMakerNoteDeviceInfo, 12> table = {
        Row("SONY CAM \0\0\0"sv, rsmnAbsolute, rsmnNONE, rsboFromEXIF),
        Row("SONY DSC \0\0\0"sv, rsmnAbsolute, rsmnNONE, rsboFromEXIF),
        Row("Nikon\0\x02\x10\0\0"sv, rsmnTIFFHeader, rsmnTIFF, rsboFromTIFFHeader),
        Row("QVC\0\0\0"sv, rsmnAbsolute, rsmnNONE, rsboBigEndian),
        Row("EPSON\0\x01\0"sv, rsmnAbsolute, rsmnNONE, rsboFromEXIF),
        Row("Nikon\0\x01\0"sv, rsmnAbsolute, rsmnNONE, rsboFromEXIF),
        Row("Panasonic\0\0\0"sv, rsmnAbsolute, rsmnNONE, rsboFromEXIF),
        Row("FUJIFILM"sv, rsmnTIFFHeader, rsmnIFDOFFSET, rsboLittleEndian),
        Row("LEICA\0\0\0"sv, rsmnTIFFHeader, rsmnNONE, rsboFromEXIF),
        Row("OLYMP\0\x02\0"sv, rsmnEXIFSegment, rsmnNONE, rsboFromEXIF),
        Row("Nikon\0\x02\x11\0\0"sv, rsmnTIFFHeader, rsmnTIFF, rsboFromTIFFHeader),
        Row("Nikon\0\x02\0\0\0"sv, rsmnTIFFHeader, rsmnTIFF, rsboFromTIFFHeader),
    };
    return table;
}

// In these four helpers le is the byte order of the note, which may differ from that of the file
// around it.
uint16_t GetTag16(const uint8_t* p, bool le) {
    return le ? GetWordLE(p) : GetWordBE(p);
}
uint32_t GetTag32(const uint8_t* p, bool le) {
    return le ? GetCardinalLE(p) : GetCardinalBE(p);
}
void PutTag16(uint8_t* p, uint16_t v, bool le) {
    if (le)
        PutWordLE(p, v);
    else
        PutWordBE(p, v);
}
void PutTag32(uint8_t* p, uint32_t v, bool le) {
    if (le)
        PutCardinalLE(p, v);
    else
        PutCardinalBE(p, v);
}

// Where the directory of a note lies and in which byte order its values are, as read from
// its first bytes.
struct TNoteLayout {
    int64_t dirPos = 0;    // offset of the entry count from the note's start
    int64_t headerPos = 0; // what rsmnTIFFHeader offsets count from, from the note's start
    bool littleEndian = true;
};

// False when the note's bytes do not hold the header its maker's layout announces.
bool NoteLayout(TRSEXIFMakerNoteDeviceInfo& Info, const uint8_t* Note, int64_t Size, bool ExifLittleEndian,
                TNoteLayout& Layout) {
    // d runs along the note: first to the end of the signature and the bytes skipped after it,
    // then to the directory.
    int64_t d = static_cast<int64_t>(Info.signature.size()) + Info.sigbypass;
    Layout.headerPos = 0;
    switch (Info.headerType) {
    case rsmnTIFF: {
        if (d > Size - 8)
            return false;
        const uint8_t* h = Note + d;
        // Both byte-order marks consist of two equal letters, so they read the same in either
        // order. The mark then sets the order for the rest of the header.
        Info.TIFFHeader.Id = GetWordLE(h);
        const bool hle = Info.TIFFHeader.Id == TIFF_II;
        Info.TIFFHeader.Ver = GetTag16(h + 2, hle);
        Info.TIFFHeader.PosIFD = GetTag32(h + 4, hle);
        Layout.headerPos = d;
        // The directory lies where the note's own header says (8: right after it).
        if (Info.TIFFHeader.PosIFD < 8)
            return false;
        // The offset counts from the note's own header: with a signature of 10 bytes, nothing
        // skipped and PosIFD 8, the directory is at 18.
        d += Info.TIFFHeader.PosIFD;
        break;
    }
    case rsmnIFDOFFSET:
        if (d > Size - 4)
            return false;
        // Takes the signature length off again, so that offsets count from the signature, or from
        // behind the skipped bytes if there are any.
        Layout.headerPos = d - static_cast<int64_t>(Info.signature.size());
        // The directory lies v bytes from the note's start.
        d = Layout.headerPos + GetCardinalLE(Note + d);
        break;
    case rsmnNONE:
        break;
    }
    switch (Info.byteOrder) {
    // Relies on the rsmnTIFF branch having filled in TIFFHeader; the table uses this byte order
    // just in rows with that header type.
    case rsboFromTIFFHeader:
        Layout.littleEndian = Info.TIFFHeader.Id == TIFF_II;
        break;
    case rsboLittleEndian:
        Layout.littleEndian = true;
        break;
    case rsboBigEndian:
        Layout.littleEndian = false;
        break;
    case rsboFromEXIF:
        Layout.littleEndian = ExifLittleEndian;
        break;
    }
    Layout.dirPos = d;
    // The two bytes of the entry count must fit, since callers read them at dirPos without a test
    // of their own.
    return d >= 0 && d <= Size - 2;
}

// ReadFromStream and Relocate refuse a directory that announces more entries than this.
constexpr int32_t kMaxNoteEntries = 256;
// Limit in bytes for the whole note made by WriteToStream, signature, header and directory
// included.
constexpr int32_t kMaxWrittenNote = 65000;

} // namespace

// The span refers to a static table, so it stays valid after the call.
std::span<const TRSEXIFMakerNoteDeviceInfo> MakerNoteDeviceTable() {
    return Table();
}

// Returns a copy of the matching row, so NoteLayout may fill in its TIFFHeader without changing
// the table. Empty input or an unknown signature gives a default description.
TRSEXIFMakerNoteDeviceInfo IdentifyMakerNote(const uint8_t* Data, int64_t Size) {
    if (!Data || Size <= 0)
        return {};
    for (const auto& row : Table()) {
        const size_t n =
            static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(Size, 0), row.signature.size()));
        // A note shorter than a signature matches on the bytes it has, as the table is read.
        if (std::memcmp(Data, row.signature.data(), n) == 0)
            return row;
    }
    return {};
}

// ---------------------------------------------------------------------------
// TRSTagsHandler

TRSTagsHandler::TRSTagsHandler()
    : fData(std::make_unique<TMemoryStream>()), fIFD(std::make_unique<TRSTIFFIFDReader>()) {
    // Must run after both members exist, because it ties the reader to fData.
    Clear();
}

TRSTagsHandler::~TRSTagsHandler() = default;

// Resetting the reader's tables is not enough: its byte order, base and layout survive
// TRSTIFFIFDReader::Clear and are set back one by one. The layout is classic TIFF with offsets
// from the start of fData.
void TRSTagsHandler::Clear() {
    fIFD->Clear();
    fIFD->Stream = fData.get();
    fIFD->LittleEndian = true;
    fIFD->StreamBase = 0;
    fIFD->IsBigTIFF = false;
    fIFD->DataPosSize = 4;
    fUnparsedData.clear();
    fEXIFMakerInfo = {};
    fData->Clear();
}

// Copies the bytes and lets Update build the tags again. Copying the reader itself would leave its
// Stream pointing to the fData of the source.
void TRSTagsHandler::Assign(const TRSTagsHandler& Source) {
    if (&Source == this)
        return;
    Clear();
    if (Source.fData->Size() > 0)
        fData->WriteBuffer(Source.fData->Memory(), Source.fData->Size());
    // Clear has set this to true, and Update leaves it alone, so it has to be carried over by hand
    // or the values would be decoded in the wrong order.
    fIFD->LittleEndian = Source.fIFD->LittleEndian;
    Update();
    fUnparsedData = Source.fUnparsedData;
    fEXIFMakerInfo = Source.fEXIFMakerInfo;
}

// Keeps the raw note without parsing it. The size is cut to what the stream has left, and a zero
// or negative Size gives an empty note.
void TRSTagsHandler::ReadFromStreamUnparse(TStream& Stream, int32_t Size) {
    Clear();
    const int64_t left = Stream.Size() - Stream.Position();
    const int64_t n = std::min<int64_t>(Size, std::max<int64_t>(left, 0));
    if (n <= 0)
        return;
    fUnparsedData.resize(static_cast<size_t>(n));
    // The second resize cuts the array to what was really read; a negative result counts as 0.
    fUnparsedData.resize(static_cast<size_t>(std::max<int64_t>(Stream.Read(fUnparsedData.data(), n), 0)));
}

// Parses a note into a form of its own in fData: entry count, entries, then the data blocks, with
// offsets from the start of fData. The entry fields are stored little-endian, but the values keep
// the note's byte order, which goes to fIFD->LittleEndian for decoding. fUnparsedData keeps the
// raw note. exifSegmentPos is the stream position from which rsmnEXIFSegment offsets count.
bool TRSTagsHandler::ReadFromStream(TStream& Stream, int32_t size, bool littleEndian, int64_t exifSegmentPos,
                                    bool clearOnFail, const TRSTagsHandlerAddTagFunc& addTagFunc) {
    Clear();
    if (size <= 1)
        return false;
    // Taken before the note is read, because reading moves the stream and absolute offsets are
    // turned into note offsets with it.
    const int64_t startPos = Stream.Position();
    // A note cut by the end of the stream is taken as far as it goes.
    ReadFromStreamUnparse(Stream, size);
    const auto noteSize = static_cast<int64_t>(fUnparsedData.size());
    // Without clearOnFail the raw bytes and the maker's description survive. They are set aside
    // first because Clear empties both.
    auto fail = [&]() {
        if (clearOnFail) {
            Clear();
        } else {
            TRSArrayOfByte raw = std::move(fUnparsedData);
            TRSEXIFMakerNoteDeviceInfo info = fEXIFMakerInfo;
            Clear();
            fUnparsedData = std::move(raw);
            fEXIFMakerInfo = info;
        }
        return false;
    };
    if (noteSize <= 1)
        return fail();
    // Points into fUnparsedData, which must therefore not change size until the blocks have been
    // copied.
    uint8_t* note = fUnparsedData.data();

    fEXIFMakerInfo = IdentifyMakerNote(note, noteSize);
    TNoteLayout layout;
    if (!NoteLayout(fEXIFMakerInfo, note, noteSize, littleEndian, layout))
        return fail();
    const bool le = layout.littleEndian;
    int64_t d = layout.dirPos;
    const int32_t n = GetTag16(note + d, le);
    d += 2;
    // For a note of 100 bytes more than 8 entries are refused, before anything is gathered.
    if (n > kMaxNoteEntries || int64_t(n) * 12 > noteSize)
        return fail();

    // Entries and data are gathered first, so that the count written is the number of
    // entries the note really holds. Data blocks lie inside the note; their total is kept
    // to twice the note's size so that overlapping blocks cannot multiply it.
    std::vector<TTIFFTAG> entries;
    std::vector<int64_t> blockAt; // offset in the data area, -1 for values in the field
    TRSArrayOfByte blocks;
    const int64_t maxBlocks = 2 * noteSize;
    // The second condition ends the loop where the next entry would leave the note, so fewer than
    // n entries may be gathered.
    for (int32_t i = 0; i < n && d <= noteSize - 12; ++i, d += 12) {
        uint8_t* e = note + d;
        uint8_t raw[12];
        std::memcpy(raw, e, 12);
        // The callback gets the entry's position in the stream, the byte order and the 12 raw
        // bytes. It runs before the entry is decoded from raw.
        if (addTagFunc)
            addTagFunc(startPos + d, le, raw);
        TTIFFTAG t;
        t.IdTag = GetTag16(raw, le);
        t.DataType = GetTag16(raw + 2, le);
        t.DataNum = GetTag32(raw + 4, le);
        const int64_t es = TIFFDataTypeSize(t.DataType);
        // Calculated in 64 bits, as a 32-bit count times 8 would overflow an int.
        const int64_t len = int64_t(t.DataNum) * es;
        int64_t at = -1;
        if (len > 4) {
            const int64_t value = GetTag32(raw + 8, le);
            int64_t place = 0;
            // Turns the stored offset into one from the note's start. With the note at 1000, an
            // absolute 1200 gives 200; with headerPos 10, a header-relative 90 gives 100; with the
            // segment at 12, a segment-relative 1100 gives 112.
            switch (fEXIFMakerInfo.base) {
            case rsmnAbsolute:
                place = value - startPos;
                break;
            case rsmnTIFFHeader:
                place = value + layout.headerPos;
                break;
            case rsmnEXIFSegment:
                place = value + exifSegmentPos - startPos;
                break;
            }
            if (place < 0 || place > noteSize || len > noteSize - place ||
                len > maxBlocks - static_cast<int64_t>(blocks.size())) {
                // The tag stays in the list with count 0, so it is still found by TagExists but
                // has no data.
                t.DataNum = 0;
                t.DataPos = 0;
            } else {
                // Kept relative to the block area, because the start of that area depends on the
                // number of entries, known after the loop.
                at = static_cast<int64_t>(blocks.size());
                blocks.insert(blocks.end(), note + place, note + place + len);
            }
        } else {
            // The value itself: its bytes stay as the note stores them.
            t.DataPos = GetCardinalLE(raw + 8);
        }
        entries.push_back(t);
        blockAt.push_back(at);
    }

    const auto m = static_cast<int64_t>(entries.size());
    // There is no link after the entries. With 3 entries the data starts at 38, and a block at 10
    // in the data area gets DataPos 48.
    const int64_t dataStart = 2 + 12 * m;
    TRSArrayOfByte out(static_cast<size_t>(dataStart) + blocks.size());
    PutWordLE(out.data(), static_cast<uint16_t>(m));
    for (int64_t i = 0; i < m; ++i) {
        TTIFFTAG& t = entries[static_cast<size_t>(i)];
        if (blockAt[static_cast<size_t>(i)] >= 0)
            t.DataPos = static_cast<uint32_t>(dataStart + blockAt[static_cast<size_t>(i)]);
        uint8_t* e = out.data() + 2 + 12 * i;
        // Little-endian whatever the note uses, because Update reads the entry fields that way.
        PutWordLE(e, t.IdTag);
        PutWordLE(e + 2, t.DataType);
        PutCardinalLE(e + 4, t.DataNum);
        PutCardinalLE(e + 8, t.DataPos);
    }
    if (!blocks.empty())
        std::memcpy(out.data() + dataStart, blocks.data(), blocks.size());
    fData->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
    // Set after the Clear in ReadFromStreamUnparse, which would have put it back to true.
    fIFD->LittleEndian = le;
    Update();
    return true;
}

// Rebuilds the tag table from the bytes in fData; call it after fData has changed. LittleEndian is
// left alone, since it describes the values and cannot be told from fData. Fewer than 2 bytes
// leave the table empty.
void TRSTagsHandler::Update() {
    fIFD->Clear();
    fIFD->Stream = fData.get();
    fIFD->StreamBase = 0;
    fIFD->IsBigTIFF = false;
    fIFD->DataPosSize = 4;
    const int64_t size = fData->Size();
    if (size < 2)
        return;
    const auto* p = static_cast<const uint8_t*>(fData->Memory());
    // The table never announces more entries than Data holds.
    const int64_t n = std::min<int64_t>(GetWordLE(p), (size - 2) / 12);
    fIFD->IFD.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* e = p + 2 + 12 * i;
        TTIFFTAG& t = fIFD->IFD[static_cast<size_t>(i)];
        t.IdTag = GetWordLE(e);
        t.DataType = GetWordLE(e + 2);
        t.DataNum = GetCardinalLE(e + 4);
        t.DataPos = GetCardinalLE(e + 8);
    }
    fIFD->NumTags = static_cast<int32_t>(n);
}

// Builds the note in memory and writes it in one go, so a 0 result means that the stream is
// untouched. Otherwise the result is the number of bytes written. The stream must already stand
// where the note is to go, because absolute offsets are made from that position.
int32_t TRSTagsHandler::WriteToStream(TStream& Stream, int64_t exifSegmentPos) {
    const int64_t start = Stream.Position();
    const TRSEXIFMakerNoteDeviceInfo& info = fEXIFMakerInfo;
    // The note keeps its own byte order: its data blocks and inline values are stored in it,
    // and a reader recognises the maker's notes by it.
    bool le = fIFD->LittleEndian;
    if (info.headerType == rsmnTIFF)
        le = info.TIFFHeader.Id == TIFF_II;

    TRSArrayOfByte out(info.signature.begin(), info.signature.end());
    // The bytes skipped on reading are not kept, so zeros take their place to hold the layout.
    out.resize(out.size() + info.sigbypass, 0);
    int64_t headerPos = 0;
    if (info.headerType == rsmnTIFF) {
        headerPos = static_cast<int64_t>(out.size());
        const size_t h = out.size();
        out.resize(h + 8);
        PutWordLE(out.data() + h, info.TIFFHeader.Id);
        PutTag16(out.data() + h + 2, info.TIFFHeader.Ver, le);
        // The directory follows the 8-byte header directly, wherever it was in the note that was
        // read, and the stored description is brought into line.
        PutTag32(out.data() + h + 4, 8, le);
        fEXIFMakerInfo.TIFFHeader.PosIFD = 8;
    } else if (info.headerType == rsmnIFDOFFSET) {
        const size_t h = out.size();
        out.resize(h + 4);
        // The directory comes right after this field: a signature of 8 bytes with nothing skipped
        // gives 12.
        PutCardinalLE(out.data() + h, static_cast<uint32_t>(h + 4));
    }

    const int32_t n = fIFD->NumTags;
    const int64_t dirPos = static_cast<int64_t>(out.size());
    // The last 4 bytes stay zero as the link to a next directory, meaning there is none.
    out.resize(out.size() + 2 + 12 * static_cast<size_t>(n) + 4, 0);
    PutTag16(out.data() + dirPos, static_cast<uint16_t>(n), le);
    // Kept equal to the size of out throughout the loop. With a 10-byte signature, an 8-byte
    // header and 3 entries, the directory is at 18 and the data starts at 60.
    int64_t dataPos = static_cast<int64_t>(out.size()); // from the note's start
    const auto* data = static_cast<const uint8_t*>(fData->Memory());
    const int64_t dataSize = fData->Size();
    for (int32_t i = 0; i < n; ++i) {
        const TTIFFTAG& t = fIFD->IFD[static_cast<size_t>(i)];
        const int64_t len = int64_t(t.DataNum) * TIFFDataTypeSize(t.DataType);
        uint8_t* e = out.data() + dirPos + 2 + 12 * i;
        PutTag16(e, t.IdTag, le);
        PutTag16(e + 2, t.DataType, le);
        PutTag32(e + 4, t.DataNum, le);
        if (len <= 4) {
            PutCardinalLE(e + 8, t.DataPos); // the value's bytes as stored
            continue;
        }
        // Tested before out grows, so a huge count in an entry causes no large allocation.
        if (dataPos + len > kMaxWrittenNote)
            return 0; // too large to be written; nothing reached the stream
        int64_t value = 0;
        // The reverse of the conversion in ReadFromStream. With dataPos 60 and headerPos 10 the
        // header-relative value is 50, and reading adds the 10 again.
        switch (info.base) {
        case rsmnAbsolute:
            value = start + dataPos;
            break;
        case rsmnTIFFHeader:
            // Counted from the note's own header (or its start) as the note is read.
            value = dataPos - headerPos;
            break;
        case rsmnEXIFSegment:
            value = start + dataPos - exifSegmentPos;
            break;
        }
        if (value < 0 || value > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
            return 0;
        PutTag32(e + 8, static_cast<uint32_t>(value), le);
        const size_t at = out.size();
        // The room is zeroed first, so a block that does not lie inside fData is written as zeros
        // of the announced length.
        out.resize(at + static_cast<size_t>(len), 0);
        if (t.DataPos <= dataSize && len <= dataSize - t.DataPos)
            std::memcpy(out.data() + at, data + t.DataPos, static_cast<size_t>(len));
        dataPos += len;
        // Keeps the blocks on even offsets from the note's start; out and dataPos must grow
        // together here.
        if (dataPos & 1) {
            out.push_back(0);
            ++dataPos;
        }
    }
    // The loop tests just the entries with a data block, so a directory that is too large by
    // itself is caught here.
    if (static_cast<int64_t>(out.size()) > kMaxWrittenNote)
        return 0;
    Stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
    return static_cast<int32_t>(out.size());
}

bool TRSTagsHandler::TagExists(uint16_t Tag) const {
    return fIFD->FindTAG(Tag) >= 0;
}

// Length in bytes, not elements. A missing tag gives 0, because the reader takes the index -1 as
// out of range.
int32_t TRSTagsHandler::TagLength(uint16_t Tag) const {
    const int64_t len = fIFD->GetDataLengthInBytes(fIFD->FindTAG(Tag));
    return static_cast<int32_t>(std::min<int64_t>(len, std::numeric_limits<int32_t>::max()));
}

// Cut to 32 bits, so a LONG of 4294967295 comes out as -1. A missing tag gives 0.
int32_t TRSTagsHandler::GetInteger(uint16_t Tag) const {
    return static_cast<int32_t>(fIFD->ReadInteger(Tag, 0, 0));
}

int32_t TRSTagsHandler::GetIntegerIndexed(uint16_t Tag, int32_t index) const {
    return static_cast<int32_t>(fIFD->ReadInteger(Tag, index, 0));
}

// defaultValue stands in for a missing tag; a present tag with unreadable data gives 0.
double TRSTagsHandler::GetRational(uint16_t Tag, double defaultValue) const {
    return fIFD->ReadRational(Tag, 0, defaultValue);
}

double TRSTagsHandler::GetRationalIndexed(uint16_t Tag, int32_t index, double defVal) const {
    return fIFD->ReadRational(Tag, index, defVal);
}

// Passes on the reader's rule: on a failure with result 0, ar keeps its old contents.
int32_t TRSTagsHandler::GetIntegerArray(uint16_t Tag, std::vector<int64_t>& ar) const {
    return fIFD->ReadArrayIntegers(ar, Tag);
}

std::optional<TRSArrayOfByte> TRSTagsHandler::GetRawData(uint16_t Tag) const {
    return fIFD->ReadRawData(Tag);
}

// Zero bytes in the stored value, such as a terminator, are kept in the result.
std::string TRSTagsHandler::GetString(uint16_t Tag) const {
    return fIFD->ReadString(Tag, false);
}

std::string TRSTagsHandler::GetMiniString(uint16_t Tag) const {
    return fIFD->ReadString(Tag, false);
}

int32_t TRSTagsHandler::GetDataType(uint16_t Tag) const {
    const int32_t t = fIFD->FindTAG(Tag);
    return t < 0 ? 0 : fIFD->GetDataType(t);
}

// ---------------------------------------------------------------------------
// TRSTagsHandlerRelocator

TRSTagsHandlerRelocator::TRSTagsHandlerRelocator(TStream& Stream_, int64_t Position_, int64_t Offset_,
                                                 bool LittleEndian_)
    : Stream(&Stream_), Position(Position_), Offset(Offset_), LittleEndian(LittleEndian_) {}

// Adjusts the offsets of a note in place after the data around it has moved by Offset. The data
// blocks are neither read nor moved. Returns the number of offsets changed, 0 if none needed it,
// or -1 if the note cannot be read.
int32_t TRSTagsHandlerRelocator::Relocate() {
    const int64_t size = Stream->Size();
    if (Position < 0 || Position >= size)
        return -1;
    // Only the head of the note (signature and header) and its directory are read.
    uint8_t head[64] = {};
    // The head may be shorter near the end of the stream, and ReadBuffer must not be asked for
    // more than is there.
    const int64_t headLen = std::min<int64_t>(sizeof head, size - Position);
    Stream->SetPosition(Position);
    Stream->ReadBuffer(head, headLen);
    TRSEXIFMakerNoteDeviceInfo info = IdentifyMakerNote(head, headLen);
    // Offsets counted from the note itself (or its own header) do not change when the block
    // around it moves.
    if (info.base == rsmnTIFFHeader)
        return 0;
    TNoteLayout layout;
    // Gets the head's length and not the note's, so a directory whose count lies beyond these 64
    // bytes is refused.
    if (!NoteLayout(info, head, headLen, LittleEndian, layout))
        return -1;
    const bool le = layout.littleEndian;
    const int64_t dir = Position + layout.dirPos;
    const int32_t n = GetTag16(head + layout.dirPos, le);
    // The entries must lie wholly in the stream before they are allocated and read; there is no
    // partial result as in ReadFromStream.
    if (n > kMaxNoteEntries || int64_t(n) * 12 > size - dir - 2)
        return -1;
    TRSArrayOfByte entries(static_cast<size_t>(n) * 12);
    Stream->SetPosition(dir + 2);
    Stream->ReadBuffer(entries.data(), static_cast<int64_t>(entries.size()));
    int32_t changed = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* e = entries.data() + 12 * i;
        const int64_t len = int64_t(GetTag32(e + 4, le)) * TIFFDataTypeSize(GetTag16(e + 2, le));
        // Up to 4 bytes are the value itself, and adding Offset would corrupt it.
        if (len <= 4)
            continue;
        // Calculated in 64 bits because Offset may be negative: 1200 with Offset -200 gives 1000.
        // A result that does not fit in 32 bits leaves the entry as it was and uncounted.
        const int64_t value = int64_t(GetTag32(e + 8, le)) + Offset;
        if (value < 0 || value > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
            continue;
        PutTag32(e + 8, static_cast<uint32_t>(value), le);
        // Writes back just the value field: for entry 2 of a directory at 1000 that is 1000 + 2 +
        // 24 + 8 = 1034.
        Stream->SetPosition(dir + 2 + 12 * i + 8);
        Stream->WriteBuffer(e + 8, 4);
        ++changed;
    }
    return changed;
}

// ---------------------------------------------------------------------------
// TIFF headers and TRSTIFTagsReader

bool LoadTIFFIFDChain(TStream& Stream, int32_t& ImageCount, int32_t ImageIndex, TRSTIFFIFDReader& Reader,
                      bool RelativeToHeader) {
    ImageCount = 0;
    Reader.Clear();
    // The header is expected at the current position. RelativeToHeader decides whether offsets
    // count from here or from the start of the stream.
    const int64_t pos = Stream.Position();
    uint8_t h[16] = {};
    // Asks for the 16 bytes of a BigTIFF header, but 8 are enough for a classic one, so a short
    // read is refused later and just for BigTIFF.
    const int64_t got = Stream.Read(h, 16);
    if (got < 8)
        return false;
    const uint16_t id = GetWordLE(h);
    if (id != TIFF_II && id != TIFF_MM)
        return false;
    const bool le = id == TIFF_II;
    const uint16_t ver = GetTag16(h + 2, le);
    int64_t first = 0;
    bool big = false;
    if (ver == 43) {
        // BigTIFF: offset size 8, a zero word, then the 64-bit offset.
        if (got < 16 || GetTag16(h + 4, le) != 8 || GetTag16(h + 6, le) != 0)
            return false;
        big = true;
        first = static_cast<int64_t>(le ? GetUInt64LE(h + 8) : GetUInt64BE(h + 8));
    } else {
        first = GetTag32(h + 4, le);
    }
    // These settings must be in place before ReadIFD, which uses them from its first read. They
    // stay set even if no directory can be loaded.
    Reader.Stream = &Stream;
    Reader.StreamBase = RelativeToHeader ? pos : 0;
    Reader.LittleEndian = le;
    Reader.IsBigTIFF = big;
    Reader.DataPosSize = big ? 8 : 4;
    if (first == 0)
        return false;
    return Reader.ReadIFD(ImageIndex, first, ImageCount);
}

TRSTIFTagsReader::TRSTIFTagsReader() : fIFD(std::make_unique<TRSTIFFIFDReader>()) {}

TRSTIFTagsReader::~TRSTIFTagsReader() = default;

// The reader owns the file stream, and fStream is a plain pointer to it. The result of loading is
// not passed on: a file that is not a TIFF still gives a reader, one without tags.
std::unique_ptr<TRSTIFTagsReader> TRSTIFTagsReader::CreateFromFile(const std::string& FileName,
                                                                   int32_t ImageIndex) {
    std::unique_ptr<TRSTIFTagsReader> r(new TRSTIFTagsReader());
    r->fFileStream = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    r->fStream = r->fFileStream.get();
    LoadTIFFIFDChain(*r->fStream, r->fNumi, ImageIndex, *r->fIFD, false);
    return r;
}

// The stream is borrowed and must outlive the reader. The header is read at its current position,
// while offsets count from the start of the stream.
std::unique_ptr<TRSTIFTagsReader> TRSTIFTagsReader::CreateFromStream(TStream& Stream, int32_t ImageIndex) {
    std::unique_ptr<TRSTIFTagsReader> r(new TRSTIFTagsReader());
    r->fStream = &Stream;
    LoadTIFFIFDChain(Stream, r->fNumi, ImageIndex, *r->fIFD, false);
    return r;
}

// Opens the directory that a tag of another reader points to. The stream is shared and not owned,
// so a reader made by CreateFromFile must outlive the one returned here. If the tag is missing or
// its offset is unusable, the result is a reader without tags, not a null pointer.
std::unique_ptr<TRSTIFTagsReader> TRSTIFTagsReader::CreateFromIFD(const TRSTIFTagsReader& tagReader,
                                                                  int32_t IFDTag) {
    std::unique_ptr<TRSTIFTagsReader> r(new TRSTIFTagsReader());
    r->fStream = tagReader.fStream;
    const TRSTIFFIFDReader& src = *tagReader.fIFD;
    TRSTIFFIFDReader& ifd = *r->fIFD;
    ifd.Stream = src.Stream;
    ifd.LittleEndian = src.LittleEndian;
    // A sub-directory has the layout of the file it lies in.
    ifd.IsBigTIFF = src.IsBigTIFF;
    ifd.DataPosSize = src.DataPosSize;
    ifd.StreamBase = src.StreamBase;
    // FindTAG takes 16 bits, so a larger number would wrap and could hit another tag.
    if (IFDTag < 0 || IFDTag > 0xFFFF || !src.Stream)
        return r;
    const int32_t t = src.FindTAG(static_cast<uint16_t>(IFDTag));
    if (t < 0)
        return r;
    // Takes the first offset if the tag holds several. GetItem gives 0 for an element it cannot
    // read, which the test below refuses.
    const int64_t offset = src.GetItem(t, 0);
    if (offset > 0)
        ifd.ReadIFD(0, offset, r->fNumi);
    return r;
}

bool TRSTIFTagsReader::TagExists(uint16_t Tag) const {
    return fIFD->FindTAG(Tag) >= 0;
}

// Length in bytes, held at INT32_MAX; a missing tag gives 0.
int32_t TRSTIFTagsReader::TagLength(uint16_t Tag) const {
    const int64_t len = fIFD->GetDataLengthInBytes(fIFD->FindTAG(Tag));
    return static_cast<int32_t>(std::min<int64_t>(len, std::numeric_limits<int32_t>::max()));
}

// Passes on the full 64 bits, so an unsigned LONG stays positive here, unlike in TRSTagsHandler.
int64_t TRSTIFTagsReader::GetInteger(uint16_t Tag) const {
    return fIFD->ReadInteger(Tag, 0, 0);
}

int64_t TRSTIFTagsReader::GetIntegerIndexed(uint16_t Tag, int32_t index) const {
    return fIFD->ReadInteger(Tag, index, 0);
}

double TRSTIFTagsReader::GetRational(uint16_t Tag, double defaultValue) const {
    return fIFD->ReadRational(Tag, 0, defaultValue);
}

double TRSTIFTagsReader::GetRationalIndexed(uint16_t Tag, int32_t index, double defVal) const {
    return fIFD->ReadRational(Tag, index, defVal);
}

int32_t TRSTIFTagsReader::GetIntegerArray(uint16_t Tag, std::vector<int64_t>& ar) const {
    return fIFD->ReadArrayIntegers(ar, Tag);
}

// No value means a missing tag or unreadable data, while an empty array means a present tag
// without data.
std::optional<TRSArrayOfByte> TRSTIFTagsReader::GetRawData(uint16_t Tag) const {
    return fIFD->ReadRawData(Tag);
}

// Zeros in the stored value stay in the string, so a terminator counts toward its size.
std::string TRSTIFTagsReader::GetString(uint16_t Tag) const {
    return fIFD->ReadString(Tag, false);
}

std::string TRSTIFTagsReader::GetMiniString(uint16_t Tag) const {
    return fIFD->ReadString(Tag, false);
}

} // namespace rs
