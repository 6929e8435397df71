#pragma once
// JPEG application and comment markers of an image (TRSMarkerList) and its IPTC-IIM
// records (TRSIPTCInfoList): the two metadata containers every TIOParams owns. The JPEG,
// TIFF and PSD readers and writers fill and read them; the parameters stream keeps both
// through their stream forms.
//
// Stream forms (little-endian, no padding):
//   markers: version byte (0), Int32 count N, N x { code byte, Int32 length L, L bytes }
//   IPTC:    Int32 version (0), Int32 count N, N x { Int32 record, Int32 dataset,
//            Int32 length L, L bytes }
// Readers check every count and length against the bytes the stream has left before they
// allocate anything; a short or lying form raises EReadError "Stream read error" and
// leaves the list as it was.
//
// Text of IPTC items. Items hold their bytes exactly as they stand in the IIM block. The
// text accessors work in UTF-8 (as every string in memory): a list that holds the coded
// character set record 1:90 with the value ESC % G is a UTF-8 list and its texts are UTF-8;
// in any other list a text that is valid UTF-8 is read as UTF-8, anything else as
// Windows-1252. A text is stored as it is when it is plain ASCII or the list is a UTF-8
// list; otherwise in Windows-1252 when that code page holds it exactly (and the bytes
// cannot be mistaken for UTF-8); otherwise the list becomes a UTF-8 list: the 1:90 record
// is appended (or an existing 1:90 set to ESC % G) and the texts of record 2 that are
// stored in Windows-1252 are recoded to UTF-8 (the binary datasets 2:0, 2:125, 2:200, 2:201
// and 2:202 are never touched). No index of an existing item moves. So no character is
// ever lost, and readers that follow the standard see the right characters. The blocks
// are written with the records in ascending order (record 1, holding 1:90, first).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "classes.h"
#include "sysutils.h"

namespace rs {

// Marker codes (the second byte of a JPEG marker) the components use.
constexpr uint8_t JPEG_APP0 = 0xE0;
constexpr uint8_t JPEG_APP1 = 0xE1;  // EXIF, XMP, annotation blocks
constexpr uint8_t JPEG_APP2 = 0xE2;  // ICC profile chunks
constexpr uint8_t JPEG_APP13 = 0xED; // IPTC in a "Photoshop 3.0" block
constexpr uint8_t JPEG_COM = 0xFE;

// ---------------------------------------------------------------------------
// TRSMarkerList

// The JPEG markers of an image in file order: a code and a payload each (the bytes after
// the marker's two-byte length field). A marker added through the methods holds at most
// 65,535 bytes. Index arguments outside 0..Count()-1 raise EListError "List index out of
// bounds (<index>)".
class TRSMarkerList : public TObject {
  public:
    TRSMarkerList();
    ~TRSMarkerList() override;
    TRSMarkerList(const TRSMarkerList&) = delete;
    TRSMarkerList& operator=(const TRSMarkerList&) = delete;

    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }

    // Appends a copy of datalen bytes under the code; returns the new index.
    int32_t AddMarker(uint8_t marker, const void* data, uint16_t datalen);
    // Inserts a copy at idx (0..Count()).
    void InsertMarker(int32_t idx, const void* data, uint8_t marker, uint16_t datalen);
    // Replaces code and payload at idx with a fresh copy.
    void SetMarker(int32_t idx, uint8_t marker, const void* data, uint16_t datalen);
    void DeleteMarker(int32_t idx);
    // Deletes every marker with the code.
    void DeleteMarkerInstances(uint8_t markerType);
    // Deletes every marker whose code is not among types; the rest keep their order.
    void ClearExcept(std::span<const uint8_t> types);
    void ClearExcept(std::initializer_list<uint8_t> types) {
        ClearExcept(std::span<const uint8_t>(types.begin(), types.size()));
    }
    void Clear();

    // First index with the code, -1 when there is none.
    int32_t IndexOf(uint8_t marker) const;
    uint8_t GetMarkerType(int32_t idx) const;
    uint16_t GetMarkerLength(int32_t idx) const;
    // The payload bytes, valid until the marker is changed or deleted (null when empty).
    const uint8_t* GetMarkerData(int32_t idx) const;
    // The payload stream itself, owned by the list, positioned at 0.
    TMemoryStream* GetMarkerStream(int32_t idx);

    // Null source: nothing. Otherwise a copy of every marker of Source.
    void Assign(const TRSMarkerList* Source);

    void SaveToStream(TStream& Stream) const;
    // Replaces the markers by those of the stream form (see the file comment).
    void LoadFromStream(TStream& Stream);

    // Orders the markers for writing: by ascending code (APP0 first, COM last), keeping
    // the order of markers with equal codes, except that the chunks of an ICC profile
    // (APP2 "ICC_PROFILE") take their places among themselves in sequence-number order and
    // that the first EXIF APP1 block moves in front of the other APP1 markers.
    void Sort();

  private:
    struct TItem {
        uint8_t Code = 0;
        std::unique_ptr<TMemoryStream> Data;
    };
    static TItem MakeItem(uint8_t Code, const void* Data, int64_t Length);
    void CheckIndex(int32_t idx) const;
    std::vector<TItem> fItems;
};

// ---------------------------------------------------------------------------
// TRSIPTCInfoList

// IIM record numbers and datasets the components name.
constexpr int32_t IPTC_RECORD_ENVELOPE = 1;
constexpr int32_t IPTC_RECORD_APPLICATION = 2;
constexpr int32_t IPTC_DATASET_CODEDCHARSET = 90; // record 1
constexpr int32_t IPTC_DATASET_KEYWORDS = 25;     // record 2
constexpr int32_t IPTC_DATASET_CAPTION = 120;     // record 2
// The value of 1:90 that declares UTF-8: ESC % G.
inline constexpr char IPTC_CHARSET_UTF8[] = "\x1B%G";

// The IPTC-IIM items of an image: record number, dataset number and data bytes each, in
// list order. Index arguments outside 0..Count()-1 raise EListError, except in
// GetStrings, GetItemData and GetItemLength, which answer empty.
class TRSIPTCInfoList : public TObject {
  public:
    TRSIPTCInfoList();
    ~TRSIPTCInfoList() override;
    TRSIPTCInfoList(const TRSIPTCInfoList&) = delete;
    TRSIPTCInfoList& operator=(const TRSIPTCInfoList&) = delete;

    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }

    // False after Create and after LoadFromStandardBuffer read a block; True after every
    // other change. A JPEG writer rebuilds the APP13 marker when it is True.
    bool UserChanged() const { return fUserChanged; }
    void SetUserChanged(bool Value) { fUserChanged = Value; }

    // Appends an item holding the text (see the file comment for its bytes); returns the
    // new index.
    int32_t AddStringItem(int32_t ARecordNumber, int32_t ADataSet, const std::string& Value);
    // Appends an item holding a copy of BufferLength bytes (a negative length: none).
    int32_t AddBufferItem(int32_t ARecordNumber, int32_t ADataSet, const void* Buffer, int32_t BufferLength);
    void InsertStringItem(int32_t idx, int32_t ARecordNumber, int32_t ADataSet, const std::string& Value);

    // The item's data as UTF-8 text; empty for an index outside the list.
    std::string GetStrings(int32_t idx) const;
    // Replaces the item's data by the text.
    void SetStrings(int32_t idx, const std::string& Value);

    // The data bytes (null outside the list or when empty) and their count (0 outside).
    const uint8_t* GetItemData(int32_t idx) const;
    int32_t GetItemLength(int32_t idx) const;

    int32_t GetRecordNumber(int32_t idx) const;
    void SetRecordNumber(int32_t idx, int32_t Value);
    int32_t GetDataSet(int32_t idx) const;
    void SetDataSet(int32_t idx, int32_t Value);

    // First item with both numbers, -1 when absent.
    int32_t IndexOf(int32_t ARecordNumber, int32_t ADataSet) const;
    void DeleteItem(int32_t idx);
    void Clear();
    // Null source: nothing. Otherwise a copy of every item of Source.
    void Assign(const TRSIPTCInfoList* Source);

    // True when the list declares UTF-8 (1:90 = ESC % G).
    bool IsUTF8() const;

    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

    // The standard IPTC block: with WriteHeader the "Photoshop 3.0" image-resource block
    // holding one 8BIM resource 0x0404 (the APP13 marker of a JPEG file), without it the
    // bare IIM datasets led by the record version 2:0 (the IPTC tag of a TIFF page, the
    // IPTC resource of a PSD file). Items 2:0 and empty items are not written; a length of
    // 32,768 bytes or more uses the extended length form. The block is padded to an even
    // length. An empty list gives an empty block.
    std::vector<uint8_t> SaveToStandardBuffer(bool WriteHeader) const;
    // Replaces the items by those of a block: bare IIM datasets, or a "Photoshop 3.0"
    // image-resource block whose first 0x0404 resource holds them. Never reads past
    // BufferLength; a dataset that would run past the end ends the parse. True when at
    // least one item was read; UserChanged is False afterwards (except for an empty
    // buffer).
    bool LoadFromStandardBuffer(const void* Buffer, int32_t BufferLength);
    bool LoadFromStandardBuffer(std::span<const uint8_t> Buffer);

    // Rebuilds a "Photoshop 3.0" block (an APP13 payload) that already exists: every
    // resource of it is kept byte for byte and in order, except that the first 0x0404
    // resource gets this list's datasets (further 0x0404 resources are dropped). Without a
    // 0x0404 resource the list's resource is appended; an empty list removes it (and a
    // block left with no resource at all gives an empty result). A block that is not a
    // well-formed "Photoshop 3.0" block is replaced by SaveToStandardBuffer(true).
    std::vector<uint8_t> ReplaceInStandardBuffer(const void* Buffer, int32_t BufferLength) const;

  private:
    struct TItem {
        int32_t RecordNumber = 0;
        int32_t DataSet = 0;
        std::string Data;
    };
    void CheckIndex(int32_t idx) const;
    // The bytes to store for a text, switching the list to UTF-8 when it must.
    std::string TextToBytes(const std::string& Value);
    void SwitchToUTF8();
    // The bare datasets (no version dataset, no pad) and their byte count.
    std::string EncodeDatasets() const;
    std::vector<TItem> fItems;
    bool fUserChanged = false;
};

} // namespace rs
