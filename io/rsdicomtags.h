#pragma once
// The data elements of a DICOM file: TRSDicomTags, a list of tag records kept sorted by
// group and element, with one nested list per item of a sequence. The DICOM reader fills
// it, the DICOM writer and the tag injector read it, and TIOParams keeps one (DICOM_Tags)
// in its parameters stream.
//
// Values are kept as their bytes; numbers (FD, FL, SL, UL, SS, US) in little-endian order.
// Texts are kept as the bytes given (UTF-8 from our setters); GetTagString gives a value
// that is valid UTF-8 as it is and any other as Windows-1252 turned into UTF-8.
//
// Value representations for the setters come from the DICOM data dictionary, which the
// DICOM format unit installs with SetDicomDictionaryLookup when it starts; without a
// dictionary every tag takes the setter's default representation.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "sysutils.h"

namespace rs {

// Value representations; the ordinal is what records and streams hold.
enum class TRSDicomTagType : uint8_t {
    dvAE = 0,
    dvAS = 1,
    dvAT = 2,
    dvCS = 3,
    dvDA = 4,
    dvDS = 5,
    dvDT = 6,
    dvFD = 7,
    dvFL = 8,
    dvIS = 9,
    dvLO = 10,
    dvLT = 11,
    dvOB = 12,
    dvOF = 13,
    dvOW = 14,
    dvPN = 15,
    dvSH = 16,
    dvSL = 17,
    dvSQ = 18,
    dvSS = 19,
    dvST = 20,
    dvTM = 21,
    dvUI = 22,
    dvUL = 23,
    dvUN = 24,
    dvUR = 25,
    dvUS = 26,
    dvUT = 27,
    dvUSorSS = 28, // the dictionary allows US or SS
    dvUnknown = 29,
    // Representations added to the standard later; they follow dvUnknown so that the
    // ordinals above keep their meaning in stored forms.
    dvOD = 30,
    dvOL = 31,
    dvOV = 32,
    dvSV = 33,
    dvUC = 34,
    dvUV = 35,
};
constexpr int32_t TRSDicomTagTypeCount = 36;
static_assert(static_cast<int32_t>(TRSDicomTagType::dvUV) + 1 == TRSDicomTagTypeCount);

// "AE" ... "UV" to the value of that name, anything else to dvUnknown.
TRSDicomTagType StrToDicomTagType(const std::string& S);
// Whether values of the representation are texts (AE ... UT, UC and UR).
bool IsDicomTextType(TRSDicomTagType T);
// Back to the two letters; dvSS and dvUSorSS give "SS", dvUnknown "??".
std::string DicomTagTypeToStr(TRSDicomTagType T);

// One row of the DICOM data dictionary.
struct TRSDicomDictEntry {
    uint16_t Group = 0;
    uint16_t Element = 0;
    TRSDicomTagType VR = TRSDicomTagType::dvUnknown;
    bool Retired = false;
};
// The dictionary row of a tag, or null when the dictionary has none.
using TRSDicomDictionaryLookup = const TRSDicomDictEntry* (*)(uint16_t Group, uint16_t Element);
// Installs the dictionary (null removes it). Safe to call from any thread.
void SetDicomDictionaryLookup(TRSDicomDictionaryLookup Lookup);
TRSDicomDictionaryLookup GetDicomDictionaryLookup();

class TRSDicomTags;
// The items of a sequence: one nested list each.
using TRSDicomTagItems = std::vector<std::unique_ptr<TRSDicomTags>>;

// One data element.
struct TRSDicomTag {
    uint16_t Group = 0;
    uint16_t Element = 0;
    TRSDicomTagType DataType = TRSDicomTagType::dvUnknown;
    // The value: DataLen bytes and a terminating zero byte (so texts are NUL-terminated);
    // empty when the tag has no value (DataLen 0).
    std::vector<uint8_t> Data;
    int32_t DataLen = 0;
    // One nested list per sequence item; empty when the element has none.
    TRSDicomTagItems Children;

    TRSDicomTag();
    ~TRSDicomTag();
    TRSDicomTag(TRSDicomTag&&) noexcept;
    TRSDicomTag& operator=(TRSDicomTag&&) noexcept;
    TRSDicomTag(const TRSDicomTag&) = delete;
    TRSDicomTag& operator=(const TRSDicomTag&) = delete;

    // The value bytes (null when none).
    const uint8_t* Value() const { return Data.empty() ? nullptr : Data.data(); }
    // Sets the value to a copy of Length bytes (none for a null pointer or Length <= 0).
    void SetValue(const void* Bytes, int32_t Length);
};
using PRSDicomTag = TRSDicomTag*;

class TRSDicomTags : public TObject {
  public:
    TRSDicomTags();
    ~TRSDicomTags() override;
    TRSDicomTags(const TRSDicomTags&) = delete;
    TRSDicomTags& operator=(const TRSDicomTags&) = delete;

    int32_t Count() const { return static_cast<int32_t>(fTags.size()); }
    // True after Create: new tags are inserted in group and element order.
    bool Sorted() const { return fSorted; }
    void SetSorted(bool Value) { fSorted = Value; }

    void Clear();

    // Adds a tag holding a copy of DataLen bytes (no value for a null Data or a DataLen of
    // 0 or less) and taking the nested lists; inserted without replacing. Returns its index.
    int32_t AddTag(uint16_t Group, uint16_t Element, TRSDicomTagType DataType, const void* Data,
                   int32_t DataLen, TRSDicomTagItems Children = {});

    // First matching tag, -1 when absent.
    int32_t IndexOf(uint16_t Group, uint16_t Element) const;
    // Null when out of range or absent.
    TRSDicomTag* GetTag(int32_t Index) const;
    TRSDicomTag* GetTag(uint16_t Group, uint16_t Element) const;
    // Null when the tag is absent or has no nested items.
    TRSDicomTagItems* GetTagChildren(int32_t Index) const;
    TRSDicomTagItems* GetTagChildren(uint16_t Group, uint16_t Element) const;

    // The value as text: empty for a missing tag or value; AT, SL and USorSS as a signed
    // decimal of their 32-bit value (a 2-byte USorSS value as its signed 16-bit number), UL
    // unsigned, SS signed and US unsigned 16-bit, FD and FL fixed-point with 6 decimals
    // ("." as separator); any other representation the bytes up to the first NUL.
    std::string GetTagString(int32_t Index) const;
    std::string GetTagString(uint16_t Group, uint16_t Element) const;
    // The numeric value of an FD, FL, SL, SS, UL or US tag; Default otherwise.
    double GetTagNumeric(int32_t Index, double Default) const;
    double GetTagNumeric(uint16_t Group, uint16_t Element, double Default) const;

    // Store a value with the dictionary's representation (defaults FD, CS and OB). A
    // representation that cannot hold the value raises ERSException "Tag GGGG,EEEE cannot be
    // a number" (".. a string", ".. a byte string") and changes nothing.
    void SetTagNumeric(uint16_t Group, uint16_t Element, double Value, bool ReplaceIfExist);
    void SetTagString(uint16_t Group, uint16_t Element, const std::string& Value, bool ReplaceIfExist);
    void SetTagByteBuffer(uint16_t Group, uint16_t Element, const void* Buffer, int32_t Length,
                          bool ReplaceIfExist);

    // Out of range: nothing.
    void DeleteTag(int32_t Index);
    void DeleteTag(uint16_t Group, uint16_t Element, bool DeleteAllInstances);
    void DeleteGroup(uint16_t Group);

    // Depth-first search of StartFrom (this list when null) and its nested items: the list
    // holding the first match, with Index its position; null and Index -1 when none.
    TRSDicomTags* FindNestedTag(uint16_t Group, uint16_t Element, int32_t& Index,
                                TRSDicomTags* StartFrom = nullptr);
    TRSDicomTags* FindNestedTag(uint16_t Group, uint16_t Element, int32_t& Index,
                                const TRSDicomTagItems& StartFrom);

    // A deep copy of the source's tag, replacing this list's tags of that key; when the
    // source tag is missing or has no value, this list's tags of that key are deleted.
    void CopyTag(const TRSDicomTags& SourceTags, int32_t Index);
    void CopyTag(const TRSDicomTags& SourceTags, uint16_t Group, uint16_t Element);

    // Numbers become 0 and texts AnonymizeStr (every instance); any other tag, one the
    // dictionary lacks included, is deleted; nothing for a tag absent from the list.
    void AnonymizeTag(uint16_t Group, uint16_t Element, const std::string& AnonymizeStr);

    // Deep copy (null: nothing).
    void Assign(const TRSDicomTags* Source);

    // Version byte 3, Int32 count, 20-byte records each followed by the value and the
    // nested items (Int32 count, then each item's own form). Little-endian.
    void SaveToStream(TStream& Stream) const;
    // Appends the tags of the stream form in stream order (versions 0 to 3 and above).
    // Counts and lengths are checked against the bytes left; a short or lying form raises
    // EReadError "Stream read error" and leaves the list as it was.
    void LoadFromStream(TStream& Stream);

  private:
    int32_t InsertDicomTag(std::unique_ptr<TRSDicomTag> Tag, bool Replace);
    // A new tag with a copy of the value bytes, inserted with InsertDicomTag.
    void SetValueTag(uint16_t Group, uint16_t Element, TRSDicomTagType VR, const void* Bytes, int32_t Length,
                     bool Replace);
    void ReadFrom(TStream& Stream, int32_t Depth);
    std::vector<std::unique_ptr<TRSDicomTag>> fTags;
    bool fSorted = true;
};

} // namespace rs
