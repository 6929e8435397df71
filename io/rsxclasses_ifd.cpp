// The TIFF directory reader and writer and the byte-order helpers.
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "byteorder.h"
#include "codepage.h"
#include "rsdrawhelpers.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsutils_text.h"
#include "rsxclasses.h"

namespace rs {

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Count x element size without overflow (INT64_MAX when it does not fit).
int64_t ByteLength(uint64_t Count, int32_t ElementSize) {
    // A data type without a known size has element size 0 here, so its length comes out as 0 and
    // callers see an empty value.
    if (ElementSize <= 0)
        return 0;
    // The limit is tested by division because the product itself could wrap. With 8-byte elements
    // the largest Count that passes is 1152921504606846975; one more gives INT64_MAX, which then
    // fails the range test in ReadValueBytes.
    if (Count > static_cast<uint64_t>(kInt64Max) / static_cast<uint64_t>(ElementSize))
        return kInt64Max;
    return static_cast<int64_t>(Count * static_cast<uint64_t>(ElementSize));
}

// Reads up to Count bytes; what the stream does not deliver stays zero.
void ReadZeroFilled(TStream& Stream, void* Buffer, int64_t Count) {
    // Count must not be negative and Buffer must hold that many bytes, since the whole range is
    // cleared before reading starts.
    std::memset(Buffer, 0, static_cast<size_t>(Count));
    int64_t done = 0;
    // Read may deliver less than was asked for, so the loop goes on from where it stopped. A
    // result of zero or below ends it and leaves the rest cleared.
    while (done < Count) {
        const int64_t got = Stream.Read(static_cast<uint8_t*>(Buffer) + done, Count - done);
        if (got <= 0)
            break;
        done += got;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Data types and byte order

int32_t TIFFDataTypeSize(int32_t DataType) {
    // Indexed by the TIFF type code: code 3 gives 2 bytes, code 5 gives 8. Codes outside 1..18
    // give 0, which the callers use as the sign of an unknown type.
    static constexpr int32_t sizes[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 1, 1, 8, 8, 8};
    return DataType >= 1 && DataType <= 18 ? sizes[DataType] : 0;
}

// The shifted operand is promoted to int, so the cast is needed to drop the bits above 15: 0x1234
// becomes 0x3412.
uint16_t SwapWordIf(uint16_t value, bool swap) {
    return swap ? static_cast<uint16_t>((value >> 8) | (value << 8)) : value;
}

uint32_t SwapDWordIf(uint32_t value, bool swap) {
    if (!swap)
        return value;
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// Works on the unsigned value so that the right shift brings in no copies of the sign bit. The
// halves are swapped singly and then trade places: 0x0102030405060708 becomes 0x0807060504030201.
int64_t SwapQWordIf(int64_t value, bool swap) {
    if (!swap)
        return value;
    const auto u = static_cast<uint64_t>(value);
    const uint64_t r = (uint64_t(SwapDWordIf(static_cast<uint32_t>(u), true)) << 32) |
                       SwapDWordIf(static_cast<uint32_t>(u >> 32), true);
    return static_cast<int64_t>(r);
}

// Here swap means that the stored data is big-endian; the bytes are assembled by value, not
// reordered in memory. If the stream ends after one byte 0x12, the result is 0x1200 with swap and
// 0x0012 without.
uint16_t ReadWordSwapped(TStream& Stream, bool swap) {
    uint8_t b[2];
    ReadZeroFilled(Stream, b, 2);
    return swap ? GetWordBE(b) : GetWordLE(b);
}

uint32_t ReadDWordSwapped(TStream& Stream, bool swap) {
    uint8_t b[4];
    ReadZeroFilled(Stream, b, 4);
    return swap ? GetCardinalBE(b) : GetCardinalLE(b);
}

// A stored value above INT64_MAX comes back negative. ReadIFD refuses such a number as an offset
// and casts it back to unsigned when it is an entry count.
int64_t ReadQWordSwapped(TStream& Stream, bool swap) {
    uint8_t b[8];
    ReadZeroFilled(Stream, b, 8);
    return static_cast<int64_t>(swap ? GetUInt64BE(b) : GetUInt64LE(b));
}

// TIFF wants values and directories on even offsets. At position 7 one zero byte is written and 8
// is returned; at position 8 nothing is written. The result is computed, not read back from the
// stream, so look at Aborting as well.
int64_t AlignStreamToWord(TStream& Stream, bool& Aborting) {
    const int64_t pos = Stream.Position();
    if (pos & 1) {
        const uint8_t zero = 0;
        SafeStreamWrite(Stream, Aborting, &zero, 1);
        return pos + 1;
    }
    return pos;
}

void WriteLineToStream(TStream& Stream, const std::string& s) {
    if (!s.empty())
        Stream.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
    Stream.WriteBuffer("\r\n", 2);
}

void WriteByteToStream(TStream& Stream, uint8_t b) {
    Stream.WriteBuffer(&b, 1);
}

// ---------------------------------------------------------------------------
// TRSTIFFIFDReader

void TRSTIFFIFDReader::Clear() {
    // Drops the tables but leaves the stream, byte order, base and BigTIFF settings alone. ReadIFD
    // relies on this, as it calls Clear first and then works with those settings.
    IFD.clear();
    IFD.shrink_to_fit();
    BigIFD.clear();
    BigIFD.shrink_to_fit();
    // Must go to zero together with the tables, because the lookups test indexes against NumTags
    // and not against the vector sizes.
    NumTags = 0;
}

// The self-test comes first because Clear would empty the source. Stream is copied as a pointer,
// so both readers then move the position of one and the same stream.
void TRSTIFFIFDReader::Assign(const TRSTIFFIFDReader& Source) {
    if (&Source == this)
        return;
    Clear();
    LittleEndian = Source.LittleEndian;
    Stream = Source.Stream;
    NumTags = Source.NumTags;
    StreamBase = Source.StreamBase;
    IsBigTIFF = Source.IsBigTIFF;
    DataPosSize = Source.DataPosSize;
    IFD = Source.IFD;
    BigIFD = Source.BigIFD;
}

int64_t TRSTIFFIFDReader::StreamSize() const {
    return Stream ? Stream->Size() : 0;
}

// Walks the chain of directories from Offset, loads the one numbered ImageIndex (from 0) and walks
// on to the end to get ImageCount. With three directories and ImageIndex 1, the second is loaded
// and ImageCount ends as 3. The result tells whether the wanted directory was loaded, not whether
// the chain ended cleanly. Stream, LittleEndian, StreamBase, IsBigTIFF and DataPosSize must be set
// before the call.
bool TRSTIFFIFDReader::ReadIFD(int32_t ImageIndex, int64_t Offset, int32_t& ImageCount) {
    Clear();
    ImageCount = 0;
    if (!Stream)
        return false;
    const int64_t size = StreamSize();
    const bool swap = !LittleEndian;
    // The sizes follow the two layouts: a classic entry is 2 + 2 + 4 + 4 = 12 bytes, a BigTIFF
    // entry 2 + 2 + 8 + 8 = 20.
    const int64_t countSize = IsBigTIFF ? 8 : 2;
    const int64_t entrySize = IsBigTIFF ? 20 : 12;
    const int64_t nextSize = IsBigTIFF ? 8 : 4;
    const int32_t valueSize = IsBigTIFF ? 8 : 4;

    // Offsets are kept whole: BigTIFF offsets that differ only above bit 31 are different
    // directories, and a cycle through any of them still ends the walk.
    std::unordered_set<int64_t> visited;
    // The start offset goes in first, so that a link back to the first directory is caught too.
    visited.insert(Offset);

    // Directory position for an offset, or -1 when its entry count cannot be read.
    auto dirPos = [&](int64_t off) -> int64_t {
        // Written as a subtraction because StreamBase + off could overflow for a large BigTIFF
        // offset. The sum below is formed after the test has bounded it.
        if (off < 0 || StreamBase < 0 || off > size - StreamBase)
            return -1;
        const int64_t pos = StreamBase + off;
        // The entry count must fit as well: in a classic stream of 100 bytes the last usable
        // position is 98.
        return pos <= size - countSize ? pos : -1;
    };
    auto readNext = [&]() -> int64_t {
        return IsBigTIFF ? ReadQWordSwapped(*Stream, swap)
                         : static_cast<int64_t>(ReadDWordSwapped(*Stream, swap));
    };

    bool loaded = false;
    int64_t off = Offset;
    for (;;) {
        const int64_t pos = dirPos(off);
        if (pos < 0)
            break;
        Stream->SetPosition(pos);
        const uint64_t n = IsBigTIFF ? static_cast<uint64_t>(ReadQWordSwapped(*Stream, swap))
                                     : ReadWordSwapped(*Stream, swap);
        const int64_t entriesPos = pos + countSize;
        // Such a directory takes no number, so ImageIndex counts just the ones that have entries.
        if (n == 0) {
            // An empty directory is neither counted nor loaded; the chain goes on after it.
            if (entriesPos > size - nextSize)
                break;
            // The count has just been read, so the stream already stands at the link to the next
            // directory.
            const int64_t next = readNext();
            if (next == 0 || !visited.insert(next).second)
                break;
            off = next;
            continue;
        }
        // Entries that do not fit in the stream end the walk (no allocation for them).
        if (n > static_cast<uint64_t>((size - entriesPos) / entrySize) ||
            n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            break;
        // Cannot overflow, since the entries were just shown to fit in the stream. A classic
        // directory at 8 with 3 entries has them from 10 to 46, and its link is at 46.
        const int64_t after = entriesPos + static_cast<int64_t>(n) * entrySize;
        // ImageCount is still the number of directories counted before this one, which makes it
        // the index of the current one.
        if (ImageCount == ImageIndex) {
            std::vector<uint8_t> raw(static_cast<size_t>(n * static_cast<uint64_t>(entrySize)));
            // Besides filling raw, this moves the stream to the end of the entries, where readNext
            // expects it. The other branch gets there by SetPosition.
            ReadZeroFilled(*Stream, raw.data(), static_cast<int64_t>(raw.size()));
            NumTags = static_cast<int32_t>(n);
            if (IsBigTIFF)
                BigIFD.resize(n);
            else
                IFD.resize(n);
            // Count and value field are 4 bytes wide in classic TIFF, 8 in BigTIFF.
            auto field = [&](const uint8_t* p, bool fileOrder) -> uint64_t {
                if (IsBigTIFF)
                    return fileOrder && swap ? GetUInt64BE(p) : GetUInt64LE(p);
                return fileOrder && swap ? GetCardinalBE(p) : GetCardinalLE(p);
            };
            for (uint64_t i = 0; i < n; ++i) {
                const uint8_t* e = raw.data() + i * static_cast<uint64_t>(entrySize);
                const uint16_t tag = swap ? GetWordBE(e) : GetWordLE(e);
                const uint16_t type = swap ? GetWordBE(e + 2) : GetWordLE(e + 2);
                // The count is needed before the value field can be read, because count times type
                // size decides whether that field is an offset or the value itself. A big-endian
                // SHORT 5 is stored as 00 05 00 00; its length 2 fits, so pos becomes 0x00000500,
                // and GetItem later takes the bytes 00 05 out again and decodes them as 5.
                const uint64_t num = field(e + 4, true);
                // An offset becomes a number; a value in the field keeps the file's bytes.
                const uint64_t pos =
                    field(e + 4 + valueSize, ByteLength(num, TIFFDataTypeSize(type)) > valueSize);
                // The casts in the classic branch lose nothing, because both numbers came from
                // 4-byte fields.
                if (IsBigTIFF)
                    BigIFD[i] = TBigTIFFTAG{tag, type, num, pos};
                else
                    IFD[i] = TTIFFTAG{tag, type, static_cast<uint32_t>(num), static_cast<uint32_t>(pos)};
            }
            loaded = true;
        } else {
            Stream->SetPosition(after);
        }
        // Entries that end at the end of the stream: the walk ends, this one uncounted.
        if (after >= size)
            break;
        // When the stream has no room for the link, it counts as 0, and the current directory is
        // still counted below.
        int64_t next = after <= size - nextSize ? readNext() : 0;
        if (next != 0 && !visited.insert(next).second)
            next = 0;
        // An offset inside the first 8 bytes, which a classic header fills, or at or behind the
        // end of the stream ends the chain just like a zero link.
        if (next < 8 || StreamBase < 0 || next >= size - StreamBase)
            next = 0;
        // Counted after the comparison with ImageIndex; moving it up would shift the numbering by
        // one.
        ++ImageCount;
        if (next == 0)
            break;
        off = next;
    }
    return loaded;
}

// A linear search, so the entries need not be sorted, and of several entries with the same tag the
// first is found. The -1 for a missing tag may be passed on to the methods that take an index,
// which treat it as out of range.
int32_t TRSTIFFIFDReader::FindTAG(uint16_t tagID) const {
    for (int32_t i = 0; i < NumTags; ++i) {
        const uint16_t id =
            IsBigTIFF ? BigIFD[static_cast<size_t>(i)].IdTag : IFD[static_cast<size_t>(i)].IdTag;
        if (id == tagID)
            return i;
    }
    return -1;
}

// A BigTIFF count above INT64_MAX is held at that limit so that it cannot turn negative and slip
// through the comparisons of the callers.
int64_t TRSTIFFIFDReader::GetDataNum(int32_t tagIndex) const {
    if (tagIndex < 0 || tagIndex >= NumTags)
        return 0;
    if (IsBigTIFF) {
        const uint64_t n = BigIFD[static_cast<size_t>(tagIndex)].DataNum;
        return n > static_cast<uint64_t>(kInt64Max) ? kInt64Max : static_cast<int64_t>(n);
    }
    return IFD[static_cast<size_t>(tagIndex)].DataNum;
}

uint16_t TRSTIFFIFDReader::GetDataType(int32_t tagIndex) const {
    if (tagIndex < 0 || tagIndex >= NumTags)
        return 0;
    return IsBigTIFF ? BigIFD[static_cast<size_t>(tagIndex)].DataType
                     : IFD[static_cast<size_t>(tagIndex)].DataType;
}

// The number has two meanings. If the value is longer than DataPosSize it is an offset from
// StreamBase; otherwise it holds the value's own bytes, byte k in bits 8k to 8k+7. A BigTIFF
// number with the top bit set comes back negative, so callers refuse it as an offset and cast it
// to unsigned as a value.
int64_t TRSTIFFIFDReader::GetDataPos(int32_t tagIndex) const {
    if (tagIndex < 0 || tagIndex >= NumTags)
        return 0;
    if (IsBigTIFF)
        return static_cast<int64_t>(BigIFD[static_cast<size_t>(tagIndex)].DataPos);
    return IFD[static_cast<size_t>(tagIndex)].DataPos;
}

int64_t TRSTIFFIFDReader::GetDataLengthInBytes(int32_t tagIndex) const {
    if (tagIndex < 0 || tagIndex >= NumTags)
        return 0;
    const uint64_t n = IsBigTIFF ? BigIFD[static_cast<size_t>(tagIndex)].DataNum
                                 : IFD[static_cast<size_t>(tagIndex)].DataNum;
    return ByteLength(n, TIFFDataTypeSize(GetDataType(tagIndex)));
}

// p must point to as many bytes as TIFFDataTypeSize gives for the type. Floating types come back
// as their bit pattern and not as a number; ElementAsDouble turns them into one.
int64_t TRSTIFFIFDReader::DecodeElement(const uint8_t* p, uint16_t DataType) const {
    const bool be = !LittleEndian;
    switch (DataType) {
    case TIFF_SBYTE:
        return static_cast<int8_t>(p[0]);
    case TIFF_SHORT:
        return be ? GetWordBE(p) : GetWordLE(p);
    case TIFF_SSHORT:
        return be ? GetInt16BE(p) : GetInt16LE(p);
    case TIFF_LONG:
    case TIFF_IFD:
    case TIFF_FLOAT:
        return be ? GetCardinalBE(p) : GetCardinalLE(p);
    case TIFF_SLONG:
        return be ? GetInt32BE(p) : GetInt32LE(p);
    // The fraction 1/2 comes back as 0x0000000200000001; ReadRational and ReadURational take it
    // apart again.
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL: {
        // Numerator in the low half, denominator in the high half.
        const uint32_t num = be ? GetCardinalBE(p) : GetCardinalLE(p);
        const uint32_t den = be ? GetCardinalBE(p + 4) : GetCardinalLE(p + 4);
        return static_cast<int64_t>((uint64_t(den) << 32) | num);
    }
    case TIFF_DOUBLE:
    case TIFF_LONG8:
    case TIFF_SLONG8:
    case TIFF_IFD8:
        return static_cast<int64_t>(be ? GetUInt64BE(p) : GetUInt64LE(p));
    default:
        return p[0];
    }
}

// Gives the bytes of the whole value in file order, from the value field or from the stream. A
// value that does not lie wholly in the stream is refused and Bytes stays as it was. An entry with
// count 0 or an unknown type succeeds with no bytes.
bool TRSTIFFIFDReader::ReadValueBytes(int32_t tagIndex, TRSArrayOfByte& Bytes) const {
    if (tagIndex < 0 || tagIndex >= NumTags)
        return false;
    const int64_t len = GetDataLengthInBytes(tagIndex);
    if (len <= DataPosSize) {
        // Undoes the packing done by ReadIFD, lowest byte first, which gives back the order in the
        // file whatever its byte order.
        const auto field = static_cast<uint64_t>(GetDataPos(tagIndex));
        Bytes.resize(static_cast<size_t>(len));
        for (int64_t k = 0; k < len; ++k)
            Bytes[static_cast<size_t>(k)] = static_cast<uint8_t>(field >> (8 * k));
        return true;
    }
    if (!Stream)
        return false;
    const int64_t size = StreamSize();
    const int64_t off = GetDataPos(tagIndex);
    // The tests run from left to right so that no subtraction can overflow: StreamBase and off are
    // known to be in range before they are taken from size.
    if (off < 0 || StreamBase < 0 || off > size - StreamBase || len > size - StreamBase - off)
        return false;
    // Allocated after the range test, so a huge count in a damaged entry cannot ask for more
    // memory than the stream has bytes.
    Bytes.resize(static_cast<size_t>(len));
    // Although the method is const, it moves the position of the shared stream and does not put it
    // back.
    Stream->SetPosition(StreamBase + off);
    ReadZeroFilled(*Stream, Bytes.data(), len);
    return true;
}

// Reads one element without loading the array. A bad index, an unknown type or data outside the
// stream gives 0, which cannot be told from a stored 0.
int64_t TRSTIFFIFDReader::GetItem(int32_t tagIndex, int64_t dataIndex) const {
    if (tagIndex < 0 || tagIndex >= NumTags)
        return 0;
    if (dataIndex < 0 || dataIndex >= GetDataNum(tagIndex))
        return 0;
    const uint16_t type = GetDataType(tagIndex);
    const int32_t es = TIFFDataTypeSize(type);
    if (es == 0)
        return 0;
    // Eight bytes hold an element of the largest known type.
    uint8_t b[8] = {};
    const int64_t len = GetDataLengthInBytes(tagIndex);
    if (len > DataPosSize) {
        if (!Stream)
            return 0;
        const int64_t size = StreamSize();
        const int64_t off = GetDataPos(tagIndex);
        if (off < 0 || StreamBase < 0 || off > size - StreamBase)
            return 0;
        // The requested element alone has to lie in the stream, so an array cut short still yields
        // its leading elements, where ReadValueBytes refuses it.
        const int64_t avail = size - StreamBase - off;
        // Tested before the multiplication so that rel cannot overflow. With avail 10 and es 4,
        // index 2 passes here, but rel is 8 and the 4 bytes do not fit in the 2 left, so the next
        // test refuses it.
        if (dataIndex > avail / es)
            return 0;
        const int64_t rel = dataIndex * es;
        if (es > avail - rel)
            return 0;
        Stream->SetPosition(StreamBase + off + rel);
        ReadZeroFilled(*Stream, b, es);
    } else {
        const auto field = static_cast<uint64_t>(GetDataPos(tagIndex));
        // For the second SHORT in the field first is 2, so the bytes come from bits 16 and 24.
        const int64_t first = dataIndex * es;
        for (int32_t k = 0; k < es; ++k)
            b[k] = static_cast<uint8_t>(field >> (8 * (first + k)));
    }
    return DecodeElement(b, type);
}

// def is returned when the tag is missing; a tag that is present but lacks element idx gives 0. A
// RATIONAL is divided and cut toward zero: 7/2 gives 3.
int64_t TRSTIFFIFDReader::ReadInteger(uint16_t tagID, int64_t idx, int64_t def) const {
    const int32_t t = FindTAG(tagID);
    if (t < 0)
        return def;
    if (GetDataType(t) == TIFF_RATIONAL) {
        // ReadRational takes a 32-bit index, and a larger one would wrap in the cast.
        if (idx < 0 || idx > std::numeric_limits<int32_t>::max())
            return 0;
        return Trunc(ReadRational(tagID, static_cast<int32_t>(idx), 0.0));
    }
    return GetItem(t, idx);
}

namespace {

// The value of element Item of a non-rational type as a double.
double ElementAsDouble(int64_t Item, uint16_t DataType) {
    // The low 32 bits are the stored bit pattern, copied into a float and not converted:
    // 0x3F800000 gives 1.0.
    if (DataType == TIFF_FLOAT) {
        const auto u = static_cast<uint32_t>(Item);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    if (DataType == TIFF_DOUBLE) {
        double d;
        std::memcpy(&d, &Item, 8);
        return d;
    }
    // Values with the top bit set arrive negative from DecodeElement, so they go back to unsigned
    // before the conversion.
    if (DataType == TIFF_LONG8 || DataType == TIFF_IFD8)
        return static_cast<double>(static_cast<uint64_t>(Item));
    return static_cast<double>(Item);
}

} // namespace

// Takes both halves as signed, even for the unsigned type; ReadURational is the counterpart for
// unsigned values. A numerator of 0xFFFFFFFF over 1 gives -1 here and 4294967295 there.
// defaultValue is used just for a missing tag, and other types are converted as they are.
double TRSTIFFIFDReader::ReadRational(uint16_t tagID, int32_t idx, double defaultValue) const {
    const int32_t t = FindTAG(tagID);
    if (t < 0)
        return defaultValue;
    const uint16_t type = GetDataType(t);
    const int64_t item = GetItem(t, idx);
    if (type != TIFF_RATIONAL && type != TIFF_SRATIONAL)
        return ElementAsDouble(item, type);
    const auto num = static_cast<int32_t>(static_cast<uint32_t>(item));
    int32_t den = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(item) >> 32));
    // A zero denominator counts as 1, so 5/0 gives 5, and an element that could not be read gives
    // 0 instead of a division by zero.
    if (den == 0)
        den = 1;
    return static_cast<double>(num) / static_cast<double>(den);
}

double TRSTIFFIFDReader::ReadURational(uint16_t tagID, int32_t idx, double defaultValue) const {
    const int32_t t = FindTAG(tagID);
    if (t < 0)
        return defaultValue;
    const uint16_t type = GetDataType(t);
    const int64_t item = GetItem(t, idx);
    if (type != TIFF_RATIONAL && type != TIFF_SRATIONAL)
        return ElementAsDouble(item, type);
    const auto num = static_cast<uint32_t>(item);
    uint32_t den = static_cast<uint32_t>(static_cast<uint64_t>(item) >> 32);
    if (den == 0)
        den = 1;
    return static_cast<double>(num) / static_cast<double>(den);
}

// A result of 0 for a missing tag or unreadable data leaves ar as it was, so a caller that reuses
// a vector must go by the result and not by its size.
int32_t TRSTIFFIFDReader::ReadArrayIntegers(std::vector<int64_t>& ar, uint16_t tagID) const {
    const int32_t t = FindTAG(tagID);
    if (t < 0)
        return 0;
    const uint16_t type = GetDataType(t);
    const int32_t es = TIFFDataTypeSize(type);
    const int64_t count = GetDataNum(t);
    if (es == 0 || count > std::numeric_limits<int32_t>::max())
        return 0;
    TRSArrayOfByte bytes;
    if (!ReadValueBytes(t, bytes))
        return 0;
    // Sized after the bytes have been read, when the count is known to be backed by real data.
    ar.assign(static_cast<size_t>(count), 0);
    for (int64_t i = 0; i < count; ++i)
        ar[static_cast<size_t>(i)] = DecodeElement(bytes.data() + i * es, type);
    return static_cast<int32_t>(count);
}

// FindTAG may give -1 here, which ReadValueBytes refuses. A missing tag and an empty value both
// give an empty array; use ReadRawData to tell them apart.
TRSArrayOfByte TRSTIFFIFDReader::ReadRawDataAsArrayOfByte(uint16_t tagID) const {
    TRSArrayOfByte bytes;
    if (!ReadValueBytes(FindTAG(tagID), bytes))
        bytes.clear();
    return bytes;
}

std::optional<TRSArrayOfByte> TRSTIFFIFDReader::ReadRawData(uint16_t tagID) const {
    const int32_t t = FindTAG(tagID);
    // A count as large as the whole stream cannot be genuine, as the header and the directory take
    // up room too.
    if (t < 0 || GetDataNum(t) >= StreamSize())
        return std::nullopt;
    TRSArrayOfByte bytes;
    if (!ReadValueBytes(t, bytes))
        return std::nullopt;
    return bytes;
}

// Without truncToEZ the zeros stay in the result: the stored bytes "AB" and a zero give size 3,
// with it size 2. The bytes are passed on without any code page conversion.
std::string TRSTIFFIFDReader::ReadString(uint16_t tagID, bool truncToEZ) const {
    const int32_t t = FindTAG(tagID);
    if (t < 0 || GetDataNum(t) >= StreamSize())
        return {};
    const uint16_t type = GetDataType(t);
    const int32_t es = TIFFDataTypeSize(type);
    TRSArrayOfByte bytes;
    // An unknown type must stop here: ReadValueBytes would succeed with no bytes, and the loop
    // below would read past the end of the array.
    if (es == 0 || !ReadValueBytes(t, bytes))
        return {};
    const int64_t count = GetDataNum(t);
    std::string s(static_cast<size_t>(count), '\0');
    for (int64_t i = 0; i < count; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(
            es == 1 ? bytes[static_cast<size_t>(i)] : DecodeElement(bytes.data() + i * es, type) & 0xFF);
    if (truncToEZ) {
        const size_t z = s.find('\0');
        if (z != std::string::npos)
            s.resize(z);
    }
    return s;
}

// Takes the value as UTF-16 with the low byte first, whatever the byte order of the file, and
// returns UTF-8. The count includes a two-byte terminator, so below 4 there is no character to
// read.
std::string TRSTIFFIFDReader::ReadWideString(uint16_t tagID) const {
    const int32_t t = FindTAG(tagID);
    if (t < 0 || GetDataNum(t) >= StreamSize())
        return {};
    const int64_t count = GetDataNum(t);
    if (count < 4)
        return {};
    const uint16_t type = GetDataType(t);
    const int32_t es = TIFFDataTypeSize(type);
    TRSArrayOfByte bytes;
    if (es == 0 || !ReadValueBytes(t, bytes))
        return {};
    auto element = [&](int64_t i) -> uint8_t {
        return es == 1 ? bytes[static_cast<size_t>(i)]
                       : static_cast<uint8_t>(DecodeElement(bytes.data() + i * es, type) & 0xFF);
    };
    std::u16string units;
    // Leaves out the terminator: a count of 10 gives at most 4 units.
    const int64_t chars = (count - 2) / 2;
    units.reserve(static_cast<size_t>(chars));
    for (int64_t i = 0; i < chars; ++i) {
        const auto u = static_cast<char16_t>(element(2 * i) | (element(2 * i + 1) << 8));
        if (u == 0) // the text ends at its terminator (writers may pad after it)
            break;
        units.push_back(u);
    }
    return UTF16ToUTF8(units);
}

// ---------------------------------------------------------------------------
// TRSTIFFIFDWriter

TTIFFTAG& TRSTIFFIFDWriter::GetTag(int32_t Index) {
    if (Index < 0 || Index >= Count())
        throw ERSException(SListIndexError(Index));
    return Items[static_cast<size_t>(Index)];
}

// DataPos is stored as given, be it a value or an offset; the caller must already have decided
// which. Tags that are already present are not looked for.
void TRSTIFFIFDWriter::AddTag(uint16_t IdTag, uint16_t DataType, int32_t DataNum, uint32_t DataPos) {
    Items.push_back(TTIFFTAG{IdTag, DataType, static_cast<uint32_t>(DataNum), DataPos});
}

// TIFF wants the entries in ascending tag order. The sort is stable, so of two entries with the
// same tag the one added first stays first, and that is the one FindTAG finds.
void TRSTIFFIFDWriter::ReorderTags() {
    std::stable_sort(Items.begin(), Items.end(),
                     [](const TTIFFTAG& a, const TTIFFTAG& b) { return a.IdTag < b.IdTag; });
}

namespace {

// A null list lets every tag through, while an empty list lets none through.
bool Passes(uint16_t tag, const TRSArrayOfInteger* writeIfInList) {
    return !writeIfInList ||
           std::find(writeIfInList->begin(), writeIfInList->end(), int32_t(tag)) != writeIfInList->end();
}

// The first four bytes of S as a value field (byte k in bits 8k..8k+7).
uint32_t InlineBytes(const void* Data, size_t Size) {
    const auto* p = static_cast<const uint8_t*>(Data);
    uint32_t v = 0;
    // Fewer than four bytes leave the upper bits zero. "AB" gives 0x4241, which WriteIFD writes
    // out little-endian as 41 42 00 00.
    for (size_t k = 0; k < Size && k < 4; ++k)
        v |= uint32_t(p[k]) << (8 * k);
    return v;
}

} // namespace

// Writes a block at an even position and returns that position for use as DataPos. It is the
// position in the stream itself, so offsets count from the start of the stream. On -1 callers add
// no tag.
int64_t TRSTIFFIFDWriter::WriteAligned(TStream& Stream, const void* Data, int64_t Size, bool& Aborting) {
    const int64_t pos = AlignStreamToWord(Stream, Aborting);
    // Classic TIFF holds offsets in 32 bits, so a block that starts further on could not be
    // referred to.
    if (pos < 0 || pos > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
        Aborting = true;
        return -1;
    }
    const auto* p = static_cast<const uint8_t*>(Data);
    while (Size > 0) {
        // The chunk size is a 32-bit int, so 1.5 GiB goes out as 1073741824 and then 536870912
        // bytes.
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(Size, 1 << 30));
        SafeStreamWrite(Stream, Aborting, p, chunk);
        p += chunk;
        Size -= chunk;
    }
    return pos;
}

void TRSTIFFIFDWriter::WriteSingleLong(uint16_t tag, uint32_t val) {
    AddTag(tag, TIFF_LONG, 1, val);
}

void TRSTIFFIFDWriter::WriteSingleUndefined(uint16_t tag, uint32_t val,
                                            const TRSArrayOfInteger* writeIfInList) {
    if (Passes(tag, writeIfInList))
        AddTag(tag, TIFF_UNDEFINED, 1, val);
}

// The mask keeps the upper half of the value field zero for negative values as well: -1 is stored
// as 65535.
void TRSTIFFIFDWriter::WriteSingleShort(uint16_t tag, int32_t val, const TRSArrayOfInteger* writeIfInList) {
    if (Passes(tag, writeIfInList))
        AddTag(tag, TIFF_SHORT, 1, static_cast<uint32_t>(val) & 0xFFFFu);
}

void TRSTIFFIFDWriter::WriteSingleByte(uint16_t tag, uint8_t val) {
    AddTag(tag, TIFF_BYTE, 1, val);
}

// ss must have at most four bytes: the count is its full size, but InlineBytes packs no more than
// four.
void TRSTIFFIFDWriter::WriteMiniString(uint16_t tag, const std::string& ss) {
    AddTag(tag, TIFF_ASCII, static_cast<int32_t>(ss.size()), InlineBytes(ss.data(), ss.size()));
}

void TRSTIFFIFDWriter::WriteMiniByteString(uint16_t tag, const std::string& ss) {
    AddTag(tag, TIFF_BYTE, static_cast<int32_t>(ss.size()), InlineBytes(ss.data(), ss.size()));
}

void TRSTIFFIFDWriter::WriteSingleRational(TStream& Stream, uint16_t tag, double value, bool& Aborting,
                                           const TRSArrayOfInteger* writeIfInList) {
    // Tested before anything is written, so that a tag left out by the list leaves no stray block
    // in the stream.
    if (!Passes(tag, writeIfInList))
        return;
    const double one[1] = {value};
    WriteMultiRational(Stream, tag, one, Aborting);
}

// A rational takes 8 bytes and cannot fit in the value field, so even one value goes to the
// stream. Three values make a block of 24 bytes, numerator before denominator, with count 3. An
// empty span adds no tag.
void TRSTIFFIFDWriter::WriteMultiRational(TStream& Stream, uint16_t tag, std::span<const double> values,
                                          bool& Aborting) {
    if (values.empty())
        return;
    std::vector<uint8_t> data(values.size() * 8);
    for (size_t i = 0; i < values.size(); ++i) {
        int32_t num = 0, den = 1;
        FloatToFraction(num, den, values[i], 5e-9);
        PutInt32LE(data.data() + 8 * i, num);
        PutInt32LE(data.data() + 8 * i + 4, den);
    }
    const int64_t pos = WriteAligned(Stream, data.data(), static_cast<int64_t>(data.size()), Aborting);
    if (pos >= 0)
        AddTag(tag, TIFF_RATIONAL, static_cast<int32_t>(values.size()), static_cast<uint32_t>(pos));
}

void TRSTIFFIFDWriter::WriteString(TStream& Stream, uint16_t tag, const std::string& ss, bool& Aborting) {
    if (ss.empty())
        return;
    if (ss.size() <= 4) {
        WriteMiniString(tag, ss);
        return;
    }
    // The terminating zero is written and counted, which is why c_str and size + 1 are used:
    // "hello" takes 6 bytes with count 6.
    const int64_t pos = WriteAligned(Stream, ss.c_str(), static_cast<int64_t>(ss.size()) + 1, Aborting);
    if (pos >= 0)
        AddTag(tag, TIFF_ASCII, static_cast<int32_t>(ss.size() + 1), static_cast<uint32_t>(pos));
}

// Stores the text as UTF-16, low byte first, under the type BYTE, so the count is in bytes and
// includes the terminator. ReadWideString is its counterpart.
void TRSTIFFIFDWriter::WriteWideString(TStream& Stream, uint16_t tag, const std::string& ss, bool& Aborting) {
    const std::u16string units = UTF8ToUTF16(ss);
    if (units.empty())
        return;
    const auto count = static_cast<int32_t>(2 * units.size() + 2);
    // One unit and its terminator just fill the field: "A" gives 0x00000041 with count 4, the
    // upper half being the terminator.
    if (units.size() == 1) {
        AddTag(tag, TIFF_BYTE, count, static_cast<uint32_t>(units[0]));
        return;
    }
    std::vector<uint8_t> data(2 * units.size() + 2, 0);
    for (size_t i = 0; i < units.size(); ++i)
        PutWordLE(data.data() + 2 * i, units[i]);
    const int64_t pos = WriteAligned(Stream, data.data(), static_cast<int64_t>(data.size()), Aborting);
    if (pos >= 0)
        AddTag(tag, TIFF_BYTE, count, static_cast<uint32_t>(pos));
}

void TRSTIFFIFDWriter::WriteArrayOfByte(TStream& Stream, uint16_t Tag, uint16_t DataType,
                                        std::span<const uint8_t> Buffer, bool& Aborting) {
    if (Buffer.empty())
        return;
    // The count goes into the tag through a 32-bit int, which a larger buffer would overflow.
    if (Buffer.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        Aborting = true;
        return;
    }
    // Up to four bytes can only be in the value field: every reader takes them from there.
    if (Buffer.size() * static_cast<size_t>(std::max(TIFFDataTypeSize(DataType), 1)) <= 4) {
        AddTag(Tag, DataType, static_cast<int32_t>(Buffer.size()), InlineBytes(Buffer.data(), Buffer.size()));
        return;
    }
    const int64_t pos = WriteAligned(Stream, Buffer.data(), static_cast<int64_t>(Buffer.size()), Aborting);
    if (pos >= 0)
        AddTag(Tag, DataType, static_cast<int32_t>(Buffer.size()), static_cast<uint32_t>(pos));
}

// Bytes holds Count elements that are already little-endian. The byte length, not Count, decides
// where they go: two SHORTs fit in the field, three take 6 bytes and go to the stream.
void TRSTIFFIFDWriter::WriteValues(TStream& Stream, uint16_t Tag, uint16_t DataType,
                                   std::span<const uint8_t> Bytes, size_t Count, bool& Aborting) {
    if (Count == 0)
        return;
    if (Bytes.size() <= 4) {
        AddTag(Tag, DataType, static_cast<int32_t>(Count), InlineBytes(Bytes.data(), Bytes.size()));
        return;
    }
    const int64_t pos = WriteAligned(Stream, Bytes.data(), static_cast<int64_t>(Bytes.size()), Aborting);
    if (pos >= 0)
        AddTag(Tag, DataType, static_cast<int32_t>(Count), static_cast<uint32_t>(pos));
}

// One value ends up in the value field, two or more in the stream; an empty span adds no tag.
void TRSTIFFIFDWriter::WriteMultiLongEx(TStream& Stream, uint16_t tag, std::span<const uint32_t> arr,
                                        bool& Aborting) {
    std::vector<uint8_t> data(arr.size() * 4);
    for (size_t i = 0; i < arr.size(); ++i)
        PutCardinalLE(data.data() + 4 * i, arr[i]);
    WriteValues(Stream, tag, TIFF_LONG, data, arr.size(), Aborting);
}

void TRSTIFFIFDWriter::WriteMultiShort(TStream& Stream, uint16_t tag, std::span<const uint16_t> vals,
                                       bool& Aborting) {
    std::vector<uint8_t> data(vals.size() * 2);
    for (size_t i = 0; i < vals.size(); ++i)
        PutWordLE(data.data() + 2 * i, vals[i]);
    WriteValues(Stream, tag, TIFF_SHORT, data, vals.size(), Aborting);
}

// Writes the directory and returns its position, which the caller needs for the header or for the
// link in the previous directory. Blocks from the other methods must be written earlier, as their
// offsets are already in the tags. A NextIFD of 0 ends the chain.
int64_t TRSTIFFIFDWriter::WriteIFD(TStream& Stream, uint32_t NextIFD, bool& Aborting) {
    const int64_t pos = AlignStreamToWord(Stream, Aborting);
    // The entry count has 16 bits and offsets have 32. On a breach nothing but the alignment byte
    // has been written.
    if (pos > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()) || Count() > 0xFFFF) {
        Aborting = true;
        return 0;
    }
    // This changes the order of Items, so an index used with GetTag before may mean another tag
    // afterwards.
    ReorderTags();
    // Count, entries and link: 3 tags take 2 + 36 + 4 = 42 bytes.
    std::vector<uint8_t> data(2 + 12 * Items.size() + 4);
    PutWordLE(data.data(), static_cast<uint16_t>(Items.size()));
    for (size_t i = 0; i < Items.size(); ++i) {
        uint8_t* e = data.data() + 2 + 12 * i;
        PutWordLE(e, Items[i].IdTag);
        PutWordLE(e + 2, Items[i].DataType);
        PutCardinalLE(e + 4, Items[i].DataNum);
        PutCardinalLE(e + 8, Items[i].DataPos);
    }
    PutCardinalLE(data.data() + data.size() - 4, NextIFD);
    SafeStreamWrite(Stream, Aborting, data.data(), static_cast<int32_t>(data.size()));
    return pos;
}

} // namespace rs
