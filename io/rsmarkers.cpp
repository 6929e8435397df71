/*
 * Holds an image's JPEG markers and IPTC items as editable lists and converts them to and from
 * byte blocks. A marker list owns one memory stream per payload and orders its items for writing
 * in Sort. The IPTC list keeps raw dataset bytes: text passes through TextToBytes on the way in
 * and GetStrings on the way out, and both depend on whether the list declares UTF-8. Its blocks
 * are built from EncodeDatasets, while reading and in-place replacement share
 * WalkPhotoshopResources to find resource boundaries. Stream loaders fill a separate vector and
 * move it in last, so an exception leaves the old items in place.
 */
#include "rsmarkers.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "codepage.h"
#include "rsmessages.h"
#include "rsstreamcheck_p.h"

namespace rs {

using io_detail::CheckStoredCount;

namespace {

[[noreturn]] void IndexError(int32_t idx) {
    throw EListError(SListIndexError(idx));
}

// An APP1 payload that begins with the zero-terminated text "Exif".
bool IsExifPayload(const uint8_t* Data, int64_t Length) {
    // The length test comes first, so a short or null payload is never compared. A payload of
    // exactly four bytes counts as Exif although it has no terminator.
    if (Length < 4 || Data == nullptr || std::memcmp(Data, "Exif", 4) != 0)
        return false;
    return Length == 4 || Data[4] == 0;
}

// The sequence number of an APP2 ICC profile chunk, or -1 when the payload is none.
int32_t IccChunkNumber(uint8_t Code, const TMemoryStream& Data) {
    // Being an array, sizeof counts the NUL too, so the comparison covers 12 bytes and the
    // sequence number sits at offset 12.
    static constexpr char kIcc[] = "ICC_PROFILE"; // with its NUL: 12 bytes
    const auto* p = static_cast<const uint8_t*>(Data.Memory());
    // More than 13 bytes means the sequence byte at 12 and the byte after it both exist. The code
    // and size tests run before memcmp, so an empty stream's memory is not read.
    if (Code != JPEG_APP2 || const_cast<TMemoryStream&>(Data).Size() <= 13 ||
        std::memcmp(p, kIcc, sizeof kIcc) != 0)
        return -1;
    return p[12];
}

// False means plain ASCII, whose bytes are the same in UTF-8 and Windows-1252 and need no
// conversion. The cast matters because char may be signed, which would make 0xE9 compare as
// negative.
bool HasHighBytes(std::string_view S) {
    return std::any_of(S.begin(), S.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
}

// Datasets of record 2 that hold binary values, never text.
bool IsBinaryDataSet(int32_t Record, int32_t DataSet) {
    return Record == IPTC_RECORD_APPLICATION &&
           (DataSet == 0 || DataSet == 125 || DataSet == 200 || DataSet == 201 || DataSet == 202);
}

// Most significant byte first: 0x00000104 is appended as 00 00 01 04.
void AppendBE32(std::string& Out, uint32_t V) {
    for (int i = 3; i >= 0; --i)
        Out.push_back(static_cast<char>(V >> (8 * i)));
}

constexpr char kPhotoshopHeader[] = "Photoshop 3.0"; // 13 bytes and the NUL that follows
constexpr int32_t kPhotoshopHeaderSize = 14;
constexpr uint16_t kIPTCResource = 0x0404;

// One resource of a "Photoshop 3.0" block: [Start, End) holds signature, id, name, size
// and data; [DataStart, DataEnd) the data (DataEnd may be cut by the block's end), End the
// next resource (after the pad byte).
struct TPSResource {
    // All positions are offsets from the start of the whole block, not from the resource.
    int64_t Start = 0;
    uint16_t Id = 0;
    int64_t DataStart = 0;
    int64_t DataEnd = 0;
    int64_t End = 0;
    bool Complete = true;
};

// Reads four bytes, so the caller must have checked that they lie inside the block.
bool IsResourceSignature(const uint8_t* p) {
    static constexpr const char* kSigs[] = {"8BIM", "PHUT", "AgHg", "DCSR", "MeSa"};
    return std::any_of(std::begin(kSigs), std::end(kSigs),
                       [p](const char* s) { return std::memcmp(p, s, 4) == 0; });
}

// Accepts 13 bytes without the NUL; WalkPhotoshopResources tests the NUL itself, so a block can
// pass here and still fail to walk.
bool HasPhotoshopHeader(const uint8_t* b, int64_t Len) {
    return Len >= 13 && std::memcmp(b, kPhotoshopHeader, 13) == 0;
}

// Walks the resources of a "Photoshop 3.0" block. Returns false when a resource header is
// malformed; a resource whose data runs past the end is kept with Complete false and ends
// the walk. Trailing zero bytes after the last resource are accepted.
bool WalkPhotoshopResources(const uint8_t* b, int64_t Len, std::vector<TPSResource>& Out) {
    Out.clear();
    int64_t pos = kPhotoshopHeaderSize;
    if (Len < pos || b[13] != 0)
        return false;
    while (pos < Len) {
        // With fewer than four bytes left the signature is not tested, which keeps the read inside
        // the block. Whatever remains must be all zeros, otherwise the block is malformed.
        if (Len - pos < 4 || !IsResourceSignature(b + pos)) {
            // Padding at the very end is no resource.
            return std::all_of(b + pos, b + Len, [](uint8_t c) { return c == 0; });
        }
        TPSResource r;
        r.Start = pos;
        // Signature (4), id (2) and the name's length byte (1) must be present before they are
        // read.
        if (Len - pos < 7)
            return false;
        r.Id = GetWordBE(b + pos + 4);
        // The name is a length byte plus its characters, rounded up to an even total. An empty
        // name takes (1 + 0 + 1) & ~1 = 2 bytes, a four-character name (1 + 4 + 1) & ~1 = 6.
        const int64_t nameField = (1 + int64_t(b[pos + 6]) + 1) & ~int64_t(1);
        const int64_t sizeAt = pos + 6 + nameField;
        if (sizeAt + 4 > Len)
            return false;
        const uint32_t size = GetCardinalBE(b + sizeAt);
        r.DataStart = sizeAt + 4;
        // Data cut off by the block's end is still recorded, so a reader can use the part that is
        // there, while ReplaceInStandardBuffer refuses such a block because of Complete.
        if (int64_t(size) > Len - r.DataStart) {
            r.DataEnd = Len;
            r.End = Len;
            r.Complete = false;
            Out.push_back(r);
            return true;
        }
        r.DataEnd = r.DataStart + size;
        // Odd data is followed by a pad byte: 5 bytes of data move End 6 past DataStart. The min
        // covers a last resource whose pad byte is absent, so End never passes Len.
        r.End = std::min<int64_t>(r.DataEnd + (size & 1), Len);
        Out.push_back(r);
        pos = r.End;
    }
    return true;
}

} // namespace

// ===========================================================================
// TRSMarkerList

TRSMarkerList::TRSMarkerList() = default;
TRSMarkerList::~TRSMarkerList() = default;

// Copies the bytes into a new stream, so the caller keeps ownership of Data. A null pointer gives
// an empty payload whatever Length says. The stream is rewound because writing leaves its position
// at the end.
TRSMarkerList::TItem TRSMarkerList::MakeItem(uint8_t Code, const void* Data, int64_t Length) {
    TItem it;
    it.Code = Code;
    it.Data = std::make_unique<TMemoryStream>();
    if (Length > 0 && Data != nullptr)
        it.Data->WriteBuffer(Data, Length);
    it.Data->SetPosition(0);
    return it;
}

void TRSMarkerList::CheckIndex(int32_t idx) const {
    if (idx < 0 || idx >= Count())
        IndexError(idx);
}

int32_t TRSMarkerList::AddMarker(uint8_t marker, const void* data, uint16_t datalen) {
    fItems.push_back(MakeItem(marker, data, datalen));
    return Count() - 1;
}

void TRSMarkerList::InsertMarker(int32_t idx, const void* data, uint8_t marker, uint16_t datalen) {
    // Count() itself is allowed here, unlike in CheckIndex, and appends. Note that data comes
    // before marker in this method's parameters, the reverse of AddMarker and SetMarker.
    if (idx < 0 || idx > Count())
        IndexError(idx);
    fItems.insert(fItems.begin() + idx, MakeItem(marker, data, datalen));
}

void TRSMarkerList::SetMarker(int32_t idx, uint8_t marker, const void* data, uint16_t datalen) {
    CheckIndex(idx);
    // The new item is complete before the old one is released, so data may point into the payload
    // being replaced.
    fItems[static_cast<size_t>(idx)] = MakeItem(marker, data, datalen);
}

void TRSMarkerList::DeleteMarker(int32_t idx) {
    CheckIndex(idx);
    fItems.erase(fItems.begin() + idx);
}

void TRSMarkerList::DeleteMarkerInstances(uint8_t markerType) {
    std::erase_if(fItems, [markerType](const TItem& it) { return it.Code == markerType; });
}

// An empty types list matches no code and therefore removes every marker.
void TRSMarkerList::ClearExcept(std::span<const uint8_t> types) {
    std::erase_if(fItems, [types](const TItem& it) {
        return std::find(types.begin(), types.end(), it.Code) == types.end();
    });
}

void TRSMarkerList::Clear() {
    fItems.clear();
}

int32_t TRSMarkerList::IndexOf(uint8_t marker) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (fItems[static_cast<size_t>(i)].Code == marker)
            return i;
    return -1;
}

uint8_t TRSMarkerList::GetMarkerType(int32_t idx) const {
    CheckIndex(idx);
    return fItems[static_cast<size_t>(idx)].Code;
}

uint16_t TRSMarkerList::GetMarkerLength(int32_t idx) const {
    CheckIndex(idx);
    const int64_t size = fItems[static_cast<size_t>(idx)].Data->Size();
    // A payload can grow past 65,535 bytes through the stream that GetMarkerStream hands out.
    // Clamping reports 70,000 bytes as 65,535, where a bare cast would wrap to 4,464.
    return static_cast<uint16_t>(std::min<int64_t>(size, 0xFFFF));
}

const uint8_t* TRSMarkerList::GetMarkerData(int32_t idx) const {
    CheckIndex(idx);
    return static_cast<const uint8_t*>(fItems[static_cast<size_t>(idx)].Data->Memory());
}

// Each call rewinds the stream, so a position left by an earlier user of the same pointer is lost.
// Writes through the pointer change the marker itself.
TMemoryStream* TRSMarkerList::GetMarkerStream(int32_t idx) {
    CheckIndex(idx);
    TMemoryStream* s = fItems[static_cast<size_t>(idx)].Data.get();
    s->SetPosition(0);
    return s;
}

void TRSMarkerList::Assign(const TRSMarkerList* Source) {
    if (Source == nullptr || Source == this)
        return;
    // The payloads are copied, not shared, and the old markers go only after every copy has been
    // made. Each copy is limited to 65,535 bytes.
    std::vector<TItem> items;
    items.reserve(Source->fItems.size());
    for (const TItem& it : Source->fItems)
        items.push_back(MakeItem(it.Code, it.Data->Memory(), std::min<int64_t>(it.Data->Size(), 0xFFFF)));
    fItems = std::move(items);
}

void TRSMarkerList::SaveToStream(TStream& Stream) const {
    WriteByte(Stream, 0);
    WriteInt32LE(Stream, Count());
    for (const TItem& it : fItems) {
        const int64_t len = it.Data->Size();
        WriteByte(Stream, it.Code);
        WriteInt32LE(Stream, static_cast<int32_t>(len));
        if (len > 0)
            Stream.WriteBuffer(it.Data->Memory(), len);
    }
}

void TRSMarkerList::LoadFromStream(TStream& Stream) {
    ReadByte(Stream); // version, not used
    const int32_t n = ReadInt32LE(Stream);
    // The smallest stored marker takes 5 bytes: its code and a four-byte length of zero. The count
    // has to be checked before reserve uses it.
    CheckStoredCount(Stream, n, 5);
    std::vector<TItem> items;
    items.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t code = ReadByte(Stream);
        const int32_t len = ReadInt32LE(Stream);
        // A marker payload never exceeds what a JPEG length field can carry.
        if (len < 0 || len > 0xFFFF)
            throw EReadError(SReadError());
        const std::string bytes = ReadStreamBytes(Stream, len);
        items.push_back(MakeItem(code, bytes.data(), len));
    }
    fItems = std::move(items);
}

void TRSMarkerList::Sort() {
    // By code, keeping the order of equal codes (several COM, APP1 XMP and its extension
    // parts, APP2 chunks of other kinds).
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const TItem& a, const TItem& b) { return a.Code < b.Code; });

    // The ICC profile chunks take the places they hold now, in sequence-number order.
    std::vector<size_t> slots;
    for (size_t i = 0; i < fItems.size(); ++i)
        if (IccChunkNumber(fItems[i].Code, *fItems[i].Data) >= 0)
            slots.push_back(i);
    if (slots.size() > 1) {
        std::vector<TItem> chunks;
        // Moving the items out leaves null Data pointers in these slots until the loop below
        // refills them, so nothing may inspect fItems in between.
        for (size_t s : slots)
            chunks.push_back(std::move(fItems[s]));
        std::stable_sort(chunks.begin(), chunks.end(), [](const TItem& a, const TItem& b) {
            return IccChunkNumber(a.Code, *a.Data) < IccChunkNumber(b.Code, *b.Data);
        });
        for (size_t k = 0; k < slots.size(); ++k)
            fItems[slots[k]] = std::move(chunks[k]);
    }

    // The first EXIF block goes to the first APP1 place; the APP1 markers it passes keep
    // their order.
    auto first =
        std::find_if(fItems.begin(), fItems.end(), [](const TItem& it) { return it.Code == JPEG_APP1; });
    if (first == fItems.end())
        return;
    auto exif = std::find_if(first, fItems.end(), [](const TItem& it) {
        return it.Code == JPEG_APP1 &&
               IsExifPayload(static_cast<const uint8_t*>(it.Data->Memory()), it.Data->Size());
    });
    // After the sort by code the APP1 markers stand together, so this range holds nothing else.
    // Rotating turns XMP, other, Exif into Exif, XMP, other, where a plain swap would reverse the
    // two that are passed.
    if (exif != fItems.end() && exif != first)
        std::rotate(first, exif, exif + 1);
}

// ===========================================================================
// TRSIPTCInfoList

TRSIPTCInfoList::TRSIPTCInfoList() = default;
TRSIPTCInfoList::~TRSIPTCInfoList() = default;

void TRSIPTCInfoList::CheckIndex(int32_t idx) const {
    if (idx < 0 || idx >= Count())
        IndexError(idx);
}

// Only the first 1:90 item counts, and its data must equal the three-byte UTF-8 value exactly.
bool TRSIPTCInfoList::IsUTF8() const {
    const int32_t i = IndexOf(IPTC_RECORD_ENVELOPE, IPTC_DATASET_CODEDCHARSET);
    return i >= 0 && fItems[static_cast<size_t>(i)].Data == IPTC_CHARSET_UTF8;
}

void TRSIPTCInfoList::SwitchToUTF8() {
    for (TItem& it : fItems) {
        // Only text of record 2 is recoded; changing bytes in the binary datasets would corrupt
        // their values.
        if (it.RecordNumber != IPTC_RECORD_APPLICATION || IsBinaryDataSet(it.RecordNumber, it.DataSet))
            continue;
        // Data that is already valid UTF-8 stays as it is, since GetStrings was reading it as
        // UTF-8 before the switch; converting it again would encode it twice.
        if (HasHighBytes(it.Data) && !IsValidUTF8(it.Data))
            it.Data = Win1252ToUTF8(it.Data);
    }
    const int32_t i = IndexOf(IPTC_RECORD_ENVELOPE, IPTC_DATASET_CODEDCHARSET);
    if (i >= 0)
        fItems[static_cast<size_t>(i)].Data = IPTC_CHARSET_UTF8;
    else
        fItems.push_back({IPTC_RECORD_ENVELOPE, IPTC_DATASET_CODEDCHARSET, IPTC_CHARSET_UTF8});
}

// Chooses the bytes to store and may change the whole list on the way, through SwitchToUTF8.
// Callers therefore check their index first and touch fItems only after it returns.
std::string TRSIPTCInfoList::TextToBytes(const std::string& Value) {
    if (!HasHighBytes(Value))
        return Value;
    if (!IsValidUTF8(Value)) {
        // Bytes of an 8-bit code page handed in as they are: kept, unless the list is
        // UTF-8, where they are read as Windows-1252 and recoded.
        return IsUTF8() ? Win1252ToUTF8(Value) : Value;
    }
    if (IsUTF8())
        return Value;
    std::string cp = UTF8ToWin1252(Value);
    // The round trip proves that no character was lost. The second test rejects bytes that
    // GetStrings would take for UTF-8: "é" becomes E9, which is not valid UTF-8 and is stored, but
    // "Ã©" becomes C3 A9, which would read back as "é", so the list switches to UTF-8 instead.
    if (Win1252ToUTF8(cp) == Value && !IsValidUTF8(cp))
        return cp;
    SwitchToUTF8();
    return Value;
}

int32_t TRSIPTCInfoList::AddStringItem(int32_t ARecordNumber, int32_t ADataSet, const std::string& Value) {
    // The conversion may append a 1:90 item ahead of the new one. In an empty list that item gets
    // index 0 and the text index 1, which is what the method returns.
    std::string bytes = TextToBytes(Value);
    fItems.push_back({ARecordNumber, ADataSet, std::move(bytes)});
    fUserChanged = true;
    return Count() - 1;
}

int32_t TRSIPTCInfoList::AddBufferItem(int32_t ARecordNumber, int32_t ADataSet, const void* Buffer,
                                       int32_t BufferLength) {
    // The bytes skip text conversion and are stored unchanged. A null buffer or a length of zero
    // or less still adds an item, with empty data.
    TItem it{ARecordNumber, ADataSet, {}};
    if (Buffer != nullptr && BufferLength > 0)
        it.Data.assign(static_cast<const char*>(Buffer), static_cast<size_t>(BufferLength));
    fItems.push_back(std::move(it));
    fUserChanged = true;
    return Count() - 1;
}

void TRSIPTCInfoList::InsertStringItem(int32_t idx, int32_t ARecordNumber, int32_t ADataSet,
                                       const std::string& Value) {
    if (idx < 0 || idx > Count())
        IndexError(idx);
    // Converted before begin() is taken, because a 1:90 item appended by the switch can reallocate
    // the vector. The index stays in range, as the list can only have grown.
    std::string bytes = TextToBytes(Value);
    fItems.insert(fItems.begin() + idx, TItem{ARecordNumber, ADataSet, std::move(bytes)});
    fUserChanged = true;
}

std::string TRSIPTCInfoList::GetStrings(int32_t idx) const {
    if (idx < 0 || idx >= Count())
        return {};
    const std::string& b = fItems[static_cast<size_t>(idx)].Data;
    // Accepted in either kind of list, which also covers ASCII and empty data.
    if (IsValidUTF8(b))
        return b;
    // Invalid bytes in a list that declares UTF-8 are cleaned up rather than reinterpreted; in any
    // other list a lone E9 is read as "é".
    return IsUTF8() ? SanitizeUTF8(b) : Win1252ToUTF8(b);
}

void TRSIPTCInfoList::SetStrings(int32_t idx, const std::string& Value) {
    CheckIndex(idx);
    std::string bytes = TextToBytes(Value);
    fItems[static_cast<size_t>(idx)].Data = std::move(bytes);
    fUserChanged = true;
}

const uint8_t* TRSIPTCInfoList::GetItemData(int32_t idx) const {
    if (idx < 0 || idx >= Count() || fItems[static_cast<size_t>(idx)].Data.empty())
        return nullptr;
    // The pointer refers to the item's own storage and lasts only until the item or the list
    // changes.
    return reinterpret_cast<const uint8_t*>(fItems[static_cast<size_t>(idx)].Data.data());
}

int32_t TRSIPTCInfoList::GetItemLength(int32_t idx) const {
    if (idx < 0 || idx >= Count())
        return 0;
    return static_cast<int32_t>(fItems[static_cast<size_t>(idx)].Data.size());
}

int32_t TRSIPTCInfoList::GetRecordNumber(int32_t idx) const {
    CheckIndex(idx);
    return fItems[static_cast<size_t>(idx)].RecordNumber;
}

void TRSIPTCInfoList::SetRecordNumber(int32_t idx, int32_t Value) {
    CheckIndex(idx);
    fItems[static_cast<size_t>(idx)].RecordNumber = Value;
    fUserChanged = true;
}

int32_t TRSIPTCInfoList::GetDataSet(int32_t idx) const {
    CheckIndex(idx);
    return fItems[static_cast<size_t>(idx)].DataSet;
}

void TRSIPTCInfoList::SetDataSet(int32_t idx, int32_t Value) {
    CheckIndex(idx);
    fItems[static_cast<size_t>(idx)].DataSet = Value;
    fUserChanged = true;
}

int32_t TRSIPTCInfoList::IndexOf(int32_t ARecordNumber, int32_t ADataSet) const {
    for (int32_t i = 0; i < Count(); ++i) {
        const TItem& it = fItems[static_cast<size_t>(i)];
        if (it.RecordNumber == ARecordNumber && it.DataSet == ADataSet)
            return i;
    }
    return -1;
}

void TRSIPTCInfoList::DeleteItem(int32_t idx) {
    CheckIndex(idx);
    fItems.erase(fItems.begin() + idx);
    fUserChanged = true;
}

void TRSIPTCInfoList::Clear() {
    fItems.clear();
    // Set even when the list was already empty. LoadFromStandardBuffer starts by calling this and
    // resets the flag once it has parsed a block.
    fUserChanged = true;
}

void TRSIPTCInfoList::Assign(const TRSIPTCInfoList* Source) {
    if (Source == nullptr)
        return;
    // Assigning a list to itself copies nothing but still marks it as changed.
    if (Source != this)
        fItems = Source->fItems;
    fUserChanged = true;
}

void TRSIPTCInfoList::SaveToStream(TStream& Stream) const {
    // The version is a full Int32 here, while the marker list stores a single byte, so the two
    // forms cannot share a reader.
    WriteInt32LE(Stream, 0);
    WriteInt32LE(Stream, Count());
    for (const TItem& it : fItems) {
        WriteInt32LE(Stream, it.RecordNumber);
        WriteInt32LE(Stream, it.DataSet);
        WriteInt32LE(Stream, static_cast<int32_t>(it.Data.size()));
        if (!it.Data.empty())
            Stream.WriteBuffer(it.Data.data(), static_cast<int64_t>(it.Data.size()));
    }
}

void TRSIPTCInfoList::LoadFromStream(TStream& Stream) {
    ReadInt32LE(Stream); // version, not used
    const int32_t n = ReadInt32LE(Stream);
    // The smallest stored item is three Int32 values, 12 bytes, with no data.
    CheckStoredCount(Stream, n, 12);
    std::vector<TItem> items;
    items.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        TItem it;
        it.RecordNumber = ReadInt32LE(Stream);
        it.DataSet = ReadInt32LE(Stream);
        const int32_t len = ReadInt32LE(Stream);
        // A negative length is refused before it reaches the read. Unlike marker payloads, item
        // data has no 65,535-byte limit here.
        if (len < 0)
            throw EReadError(SReadError());
        it.Data = ReadStreamBytes(Stream, len);
        items.push_back(std::move(it));
    }
    fItems = std::move(items);
    fUserChanged = true;
}

// ---------------------------------------------------------------- IIM blocks

namespace {

// One dataset: 0x1C, record, dataset, the length (2 bytes up to 32,767, else the extended
// form 0x80 0x04 and 4 bytes), the data.
void AppendDataset(std::string& Out, int32_t Record, int32_t DataSet, const std::string& Data) {
    Out.push_back('\x1C');
    Out.push_back(static_cast<char>(Record & 0xFF));
    Out.push_back(static_cast<char>(DataSet & 0xFF));
    const size_t len = Data.size();
    // 32,767 is 0x7FFF, the largest length that leaves the top bit clear; a set top bit announces
    // the extended form. A length of 32,768 is written as 80 04 00 00 80 00, which makes the
    // header 9 bytes instead of 5.
    if (len <= 32767) {
        Out.push_back(static_cast<char>(len >> 8));
        Out.push_back(static_cast<char>(len & 0xFF));
    } else {
        Out.push_back('\x80');
        Out.push_back('\x04');
        AppendBE32(Out, static_cast<uint32_t>(len));
    }
    Out += Data;
}

} // namespace

// Sorts pointers instead of items, so the list's own order and indexes are untouched. Items 2:0
// are left out because SaveToStandardBuffer supplies its own version dataset in the bare form.
std::string TRSIPTCInfoList::EncodeDatasets() const {
    // The standard wants the records in ascending order (the envelope record 1, which
    // holds the coded character set, before the application record 2); items of one
    // record keep their list order.
    std::vector<const TItem*> order;
    for (const TItem& it : fItems)
        if (!(it.RecordNumber == IPTC_RECORD_APPLICATION && it.DataSet == 0) && !it.Data.empty())
            order.push_back(&it);
    std::stable_sort(order.begin(), order.end(), [](const TItem* a, const TItem* b) {
        // Compares the low byte because AppendDataset writes only that; the order then matches the
        // record numbers that appear in the output.
        return (a->RecordNumber & 0xFF) < (b->RecordNumber & 0xFF);
    });
    std::string out;
    for (const TItem* it : order)
        AppendDataset(out, it->RecordNumber, it->DataSet, it->Data);
    return out;
}

std::vector<uint8_t> TRSIPTCInfoList::SaveToStandardBuffer(bool WriteHeader) const {
    if (fItems.empty())
        return {};
    const std::string datasets = EncodeDatasets();
    std::string out;
    if (WriteHeader) {
        out.append(kPhotoshopHeader, 13);
        out.push_back('\0');
        out += "8BIM";
        out.push_back(static_cast<char>(kIPTCResource >> 8));
        out.push_back(static_cast<char>(kIPTCResource & 0xFF));
        // The two zero bytes are an empty name: a zero length byte and its pad. The header comes
        // to 14 + 4 + 2 + 2 + 4 = 26 bytes, so the final pad below depends only on the datasets'
        // length, and the size field leaves that pad out.
        out.append(2, '\0');
        AppendBE32(out, static_cast<uint32_t>(datasets.size()));
        out += datasets;
    } else {
        // The record version 2:0 leads the application record, after any envelope datasets.
        static constexpr char kVersion[] = "\x1C\x02\x00\x00\x02\x00\x02";
        size_t at = 0;
        // EncodeDatasets sorts by record and emits whole datasets of at least 5 bytes, so at lands
        // on a dataset start or on the end, and the header bytes read here exist.
        while (at < datasets.size() && static_cast<uint8_t>(datasets[at + 1]) < IPTC_RECORD_APPLICATION) {
            // Skip one dataset of record 0 or 1.
            const auto* p = reinterpret_cast<const uint8_t*>(datasets.data() + at);
            // The step is the header plus the data: 9 bytes of header in the extended form, 5
            // otherwise. A 1:90 item with its three-byte value advances at by 8.
            at += (p[3] & 0x80) ? 9 + GetCardinalBE(p + 5) : 5 + GetWordBE(p + 3);
        }
        out = datasets.substr(0, at);
        // The length is given explicitly because the bytes contain zeros, at which a C-string
        // append would stop.
        out.append(kVersion, 7);
        out += datasets.substr(at);
    }
    if (out.size() % 2 != 0)
        out.push_back('\0');
    return std::vector<uint8_t>(out.begin(), out.end());
}

bool TRSIPTCInfoList::LoadFromStandardBuffer(std::span<const uint8_t> Buffer) {
    // Clamped so that the narrowing to int32_t cannot give a negative length, which the other
    // overload would treat as an empty buffer.
    const size_t n = std::min<size_t>(Buffer.size(), std::numeric_limits<int32_t>::max());
    return LoadFromStandardBuffer(Buffer.data(), static_cast<int32_t>(n));
}

bool TRSIPTCInfoList::LoadFromStandardBuffer(const void* Buffer, int32_t BufferLength) {
    // The old items are gone even if parsing fails. For a null or empty buffer the method returns
    // with the changed flag still set by Clear.
    Clear();
    if (Buffer == nullptr || BufferLength <= 0)
        return false;
    const auto* b = static_cast<const uint8_t*>(Buffer);
    int64_t p = 0;
    int64_t limit = BufferLength;
    bool exactStart = false;
    if (HasPhotoshopHeader(b, BufferLength)) {
        // The datasets are the data of the first 0x0404 resource.
        std::vector<TPSResource> res;
        if (WalkPhotoshopResources(b, BufferLength, res)) {
            auto it = std::find_if(res.begin(), res.end(),
                                   [](const TPSResource& r) { return r.Id == kIPTCResource; });
            if (it == res.end()) {
                fUserChanged = false;
                return false;
            }
            p = it->DataStart;
            // DataEnd stops at the block's end for a truncated resource, so the complete datasets
            // in front of the cut are still read.
            limit = it->DataEnd;
            exactStart = true;
        } else {
            // Resource headers that do not walk: look for the resource's signature and id.
            static constexpr uint8_t kSig[] = {'8', 'B', 'I', 'M', 0x04, 0x04};
            const uint8_t* end = b + BufferLength;
            const uint8_t* f = std::search(b, end, std::begin(kSig), std::end(kSig));
            // Skips the signature and id only; the name and size that follow are passed over by
            // the scan for 0x1C below. When nothing is found, p equals the limit and no dataset is
            // parsed.
            p = (f == end) ? BufferLength : (f - b) + 6;
        }
    }
    // Where the resource walk gave the start of the data, the first dataset is there (its
    // record number may itself be 0x1C). Otherwise it is the last of the first run of 0x1C
    // bytes (a size field ending in 0x1C is passed over).
    if (!exactStart || p >= limit || b[p] != 0x1C) {
        // A resource size of 00 00 00 1C followed by 1C 02 05 shows why the run matters: stopping
        // at the first 0x1C would take the size byte for the dataset marker.
        while (p < limit && b[p] != 0x1C)
            ++p;
        while (p + 1 < limit && b[p + 1] == 0x1C)
            ++p;
    }

    bool result = false;
    // Five bytes are the smallest dataset header, so the record, dataset and length bytes are all
    // inside the limit. Any other byte where 0x1C is due ends the parse.
    while (p < limit && b[p] == 0x1C && p + 5 <= limit) {
        const int32_t record = b[p + 1];
        const int32_t dataSet = b[p + 2];
        uint64_t length = 0;
        int64_t dataStart = 0;
        if (b[p + 3] & 0x80) {
            // Extended form: the low 15 bits count the length bytes that follow.
            const int32_t count = GetWordBE(b + p + 3) & 0x7FFF;
            // At most 8 length bytes fit into the 64-bit length. The bounds test also keeps
            // dataStart within the limit.
            if (count < 1 || count > 8 || p + 5 + count > limit)
                break;
            for (int32_t i = 0; i < count; ++i)
                length = (length << 8) | b[p + 5 + i];
            dataStart = p + 5 + count;
        } else {
            length = GetWordBE(b + p + 3);
            dataStart = p + 5;
        }
        // Compared with the space left rather than added to dataStart, so a huge stored length
        // cannot overflow. Items read before the break are kept.
        if (length > static_cast<uint64_t>(limit - dataStart))
            break;
        fItems.push_back(
            {record, dataSet, std::string(reinterpret_cast<const char*>(b + dataStart), length)});
        result = true;
        p = dataStart + static_cast<int64_t>(length);
    }
    fUserChanged = false;
    return result;
}

std::vector<uint8_t> TRSIPTCInfoList::ReplaceInStandardBuffer(const void* Buffer,
                                                              int32_t BufferLength) const {
    const auto* b = static_cast<const uint8_t*>(Buffer);
    std::vector<TPSResource> res;
    // The tests run in order: the header is read only from a non-null buffer, and res is examined
    // only after a successful walk. If any of them fails, nothing of the old block is carried
    // over.
    if (b == nullptr || BufferLength <= 0 || !HasPhotoshopHeader(b, BufferLength) ||
        !WalkPhotoshopResources(b, BufferLength, res) ||
        std::any_of(res.begin(), res.end(), [](const TPSResource& r) { return !r.Complete; }))
        return SaveToStandardBuffer(true);

    const std::string datasets = EncodeDatasets();
    std::string out(kPhotoshopHeader, 13);
    out.push_back('\0');
    // The length of the bare header, 14, used at the end to tell whether any resource was written.
    const size_t empty = out.size();
    // Takes everything in front of the size field, then writes the size without the pad byte that
    // follows odd data.
    auto appendIPTC = [&](const uint8_t* SigIdName, size_t SigIdNameLen) {
        out.append(reinterpret_cast<const char*>(SigIdName), SigIdNameLen);
        AppendBE32(out, static_cast<uint32_t>(datasets.size()));
        out += datasets;
        if (datasets.size() % 2 != 0)
            out.push_back('\0');
    };
    bool written = false;
    for (const TPSResource& r : res) {
        if (r.Id != kIPTCResource) {
            // Copies from the signature up to End, including the pad byte. Zero bytes after the
            // last resource belong to no resource and are not carried over.
            out.append(reinterpret_cast<const char*>(b + r.Start), static_cast<size_t>(r.End - r.Start));
            // A resource whose pad byte the block's end cut off gets it back.
            if ((r.End - r.Start) % 2 != 0)
                out.push_back('\0');
            continue;
        }
        // Skipping drops the old resource: a second 0x0404 once the first is written, or every one
        // when there are no datasets to store.
        if (written || datasets.empty())
            continue;
        // Keep the resource's signature and name; the size and data are new.
        appendIPTC(b + r.Start, static_cast<size_t>(r.DataStart - 4 - r.Start));
        written = true;
    }
    if (!written && !datasets.empty()) {
        // The same 8-byte form for a block without an IPTC resource: signature, id 0x0404 and an
        // empty padded name.
        static constexpr uint8_t kHead[] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0x00, 0x00};
        appendIPTC(kHead, sizeof kHead);
    }
    if (out.size() == empty)
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

} // namespace rs
