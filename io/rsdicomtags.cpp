/*
 * Keeps DICOM tags as a list of owned records, each with its value as raw little-endian bytes and,
 * for sequences, nested lists of the same class. The typed setters take the value type from the
 * installed dictionary function, turn the value into bytes and end in InsertDicomTag, which
 * decides position and replacement; the getters decode the bytes by the type stored in the tag.
 * Copying, nested search and the stream form recurse through the nested lists. The dictionary has
 * to be installed before the setters are used: without it numbers become dvFD, texts dvCS, and
 * AnonymizeTag deletes the tag.
 */
#include "rsdicomtags.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "codepage.h"
#include "rsdefs.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsstreamcheck_p.h"

namespace rs {

using io_detail::CheckStoredCount;

namespace {

using enum TRSDicomTagType;

// Indexed by the enum's numeric value, which SaveToStream also writes as the type byte, so
// reordering entries breaks both the names and stored data. "SS" stands twice because dvUSorSS has
// no code of its own.
constexpr std::array<const char*, TRSDicomTagTypeCount> kTypeNames = {
    "AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT",
    "OB", "OF", "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "TM", "UI", "UL",
    "UN", "UR", "US", "UT", "SS", "??", "OD", "OL", "OV", "SV", "UC", "UV"};

// Process-wide and shared by all tag lists. The release store and acquire load let one thread
// install the function while others look tags up.
std::atomic<TRSDicomDictionaryLookup> gLookup{nullptr};

// Null means either that no dictionary is installed or that it does not know the tag; callers
// treat both alike.
const TRSDicomDictEntry* Lookup(uint16_t Group, uint16_t Element) {
    const TRSDicomDictionaryLookup f = gLookup.load(std::memory_order_acquire);
    return f ? f(Group, Element) : nullptr;
}

// AnonymizeTag zeroes these types. dvAT and the 64-bit integer types are left out, so it deletes
// such tags instead.
bool IsNumericType(TRSDicomTagType T) {
    return T == dvFD || T == dvFL || T == dvSL || T == dvSS || T == dvUL || T == dvUS || T == dvUSorSS;
}

bool IsStringType(TRSDicomTagType T) {
    return IsDicomTextType(T);
}

// Being noreturn, it lets the setters call it in a default branch or a type check without a return
// after it.
[[noreturn]] void CannotBe(uint16_t Group, uint16_t Element, const char* What) {
    throw ERSException(SDicomTagCannotBe(Group, Element, What));
}

std::string IntText(int64_t V) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, V);
    return std::string(buf, r.ptr);
}

// Fixed-point with 6 decimals; beyond 18 integer digits the exponent form.
std::string FixedText(double V) {
    // NaN and the infinities get fixed spellings here, so the size test below sees finite values
    // only.
    if (std::isnan(V))
        return "NAN";
    if (std::isinf(V))
        return V < 0 ? "-INF" : "INF";
    char buf[64];
    std::to_chars_result r;
    // Below 1e18 the fixed form needs at most 26 characters (sign, 18 digits, point, 6 decimals)
    // and fits the buffer; 1e300 in that form would need over 300. Example: 1.5 gives "1.500000".
    if (std::fabs(V) >= 1e18) {
        r = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::scientific, 17);
        std::replace(buf, r.ptr, 'e', 'E');
    } else {
        r = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::fixed, 6);
    }
    return std::string(buf, r.ptr);
}

// Deep copy: Assign calls back into this function for each tag of a nested list, so the copy
// shares no item with the source and either can be changed or freed alone.
std::unique_ptr<TRSDicomTag> DuplicateDicomTag(const TRSDicomTag& Src) {
    auto t = std::make_unique<TRSDicomTag>();
    t->Group = Src.Group;
    t->Element = Src.Element;
    t->DataType = Src.DataType;
    t->Data = Src.Data;
    t->DataLen = Src.DataLen;
    for (const auto& item : Src.Children) {
        auto copy = std::make_unique<TRSDicomTags>();
        copy->Assign(item.get());
        t->Children.push_back(std::move(copy));
    }
    return t;
}

// Nesting deeper than this in a stored form is taken as bad data.
constexpr int32_t kMaxStoredDepth = 256;

} // namespace

// Decides which types SetTagString accepts and which AnonymizeTag overwrites with text. A type
// added here gains both behaviours; sequences, byte types and dvUnknown give false.
bool IsDicomTextType(TRSDicomTagType T) {
    switch (T) {
    case dvAE:
    case dvAS:
    case dvCS:
    case dvDA:
    case dvDS:
    case dvDT:
    case dvIS:
    case dvLO:
    case dvLT:
    case dvPN:
    case dvSH:
    case dvST:
    case dvTM:
    case dvUI:
    case dvUT:
    case dvUC:
    case dvUR:
        return true;
    default:
        return false;
    }
}

TRSDicomTagType StrToDicomTagType(const std::string& S) {
    for (int32_t i = 0; i < TRSDicomTagTypeCount; ++i)
        if (i != static_cast<int32_t>(dvUSorSS) && i != static_cast<int32_t>(dvUnknown) &&
            S == kTypeNames[static_cast<size_t>(i)])
            return static_cast<TRSDicomTagType>(i);
    return dvUnknown;
}

std::string DicomTagTypeToStr(TRSDicomTagType T) {
    const auto i = static_cast<size_t>(T);
    return i < kTypeNames.size() ? kTypeNames[i] : "??";
}

void SetDicomDictionaryLookup(TRSDicomDictionaryLookup Lookup) {
    gLookup.store(Lookup, std::memory_order_release);
}

TRSDicomDictionaryLookup GetDicomDictionaryLookup() {
    return gLookup.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// TRSDicomTag

TRSDicomTag::TRSDicomTag() = default;
TRSDicomTag::~TRSDicomTag() = default;
TRSDicomTag::TRSDicomTag(TRSDicomTag&&) noexcept = default;
TRSDicomTag& TRSDicomTag::operator=(TRSDicomTag&&) noexcept = default;

// Sets bytes and length together and drops the old value first, so Bytes must not point into this
// tag's own Data. A null pointer or a length of 0 or less leaves the value empty.
void TRSDicomTag::SetValue(const void* Bytes, int32_t Length) {
    Data.clear();
    DataLen = 0;
    if (Bytes == nullptr || Length <= 0)
        return;
    const auto* b = static_cast<const uint8_t*>(Bytes);
    Data.assign(b, b + Length);
    // One zero byte follows the value and is not counted in DataLen: 4 value bytes give
    // Data.size() 5 and DataLen 4. Use DataLen, not Data.size(), as the value's length.
    Data.push_back(0);
    DataLen = Length;
}

// ---------------------------------------------------------------------------
// TRSDicomTags

TRSDicomTags::TRSDicomTags() = default;
TRSDicomTags::~TRSDicomTags() = default;

void TRSDicomTags::Clear() {
    fTags.clear();
}

// Takes ownership of Tag, which must not be null, and returns its final index. In a sorted list
// the tag goes before the first one with a higher group and element; in an unsorted list it goes
// to the end. With Replace, other tags of the same number are removed; without it they stay.
int32_t TRSDicomTags::InsertDicomTag(std::unique_ptr<TRSDicomTag> Tag, bool Replace) {
    const uint16_t g = Tag->Group;
    const uint16_t e = Tag->Element;
    // Remembered before Tag is moved from, to tell the new tag from older ones of the same number
    // and to find it again at the end.
    const TRSDicomTag* self = Tag.get();
    size_t pos = fTags.size();
    if (fSorted) {
        for (size_t i = 0; i < fTags.size(); ++i) {
            const TRSDicomTag& t = *fTags[i];
            if ((t.Group == g && t.Element >= e) || t.Group > g) {
                pos = i;
                break;
            }
        }
    }
    if (pos == fTags.size()) {
        fTags.push_back(std::move(Tag));
    } else if (fTags[pos]->Group == g && fTags[pos]->Element == e) {
        // Example: a sorted list holds (0010,0010) and (0010,0020). Inserting another (0010,0010)
        // finds position 0; with Replace it takes that slot, otherwise it goes to index 1,
        // directly behind the equal tag.
        if (Replace)
            fTags[pos] = std::move(Tag);
        else
            fTags.insert(fTags.begin() + static_cast<std::ptrdiff_t>(pos) + 1, std::move(Tag));
    } else {
        fTags.insert(fTags.begin() + static_cast<std::ptrdiff_t>(pos), std::move(Tag));
    }
    // Clears remaining duplicates, which a list filled without Replace or by loading may hold. In
    // an unsorted list this is also what removes the old tag, as the new one was simply appended.
    if (Replace)
        std::erase_if(fTags, [&](const std::unique_ptr<TRSDicomTag>& t) {
            return t.get() != self && t->Group == g && t->Element == e;
        });
    // Searched by pointer because the erase above may have shifted the position.
    for (size_t i = 0; i < fTags.size(); ++i)
        if (fTags[i].get() == self)
            return static_cast<int32_t>(i);
    return -1;
}

// Unlike the typed setters it takes the type as given, without asking the dictionary, and keeps
// existing tags of the same number.
int32_t TRSDicomTags::AddTag(uint16_t Group, uint16_t Element, TRSDicomTagType DataType, const void* Data,
                             int32_t DataLen, TRSDicomTagItems Children) {
    auto t = std::make_unique<TRSDicomTag>();
    t->Group = Group;
    t->Element = Element;
    t->DataType = DataType;
    t->SetValue(Data, DataLen);
    t->Children = std::move(Children);
    return InsertDicomTag(std::move(t), false);
}

// Scans the whole list, since order is not guaranteed when fSorted is off or after loading. With
// duplicates the first one counts. Nested lists are not searched.
int32_t TRSDicomTags::IndexOf(uint16_t Group, uint16_t Element) const {
    for (size_t i = 0; i < fTags.size(); ++i)
        if (fTags[i]->Group == Group && fTags[i]->Element == Element)
            return static_cast<int32_t>(i);
    return -1;
}

// The list keeps ownership; the pointer is valid until the tag is deleted or replaced.
// Out-of-range indexes give null, so the -1 of IndexOf can be passed straight in.
TRSDicomTag* TRSDicomTags::GetTag(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        return nullptr;
    return fTags[static_cast<size_t>(Index)].get();
}

TRSDicomTag* TRSDicomTags::GetTag(uint16_t Group, uint16_t Element) const {
    return GetTag(IndexOf(Group, Element));
}

// Null stands both for a missing tag and for one without items.
TRSDicomTagItems* TRSDicomTags::GetTagChildren(int32_t Index) const {
    TRSDicomTag* t = GetTag(Index);
    return (t && !t->Children.empty()) ? &t->Children : nullptr;
}

TRSDicomTagItems* TRSDicomTags::GetTagChildren(uint16_t Group, uint16_t Element) const {
    return GetTagChildren(IndexOf(Group, Element));
}

// Numbers are decoded from the first value only, and a value too short for its type gives an empty
// string. A 32-bit type holding just 2 or 3 bytes is read as 16 bits.
std::string TRSDicomTags::GetTagString(int32_t Index) const {
    const TRSDicomTag* t = GetTag(Index);
    if (t == nullptr || t->DataLen <= 0 || t->Data.empty())
        return {};
    const uint8_t* v = t->Data.data();
    const int32_t n = t->DataLen;
    switch (t->DataType) {
    case dvAT:
    case dvSL:
    case dvUSorSS:
        if (n >= 4)
            return IntText(GetInt32LE(v));
        return n >= 2 ? IntText(GetInt16LE(v)) : std::string();
    case dvUL:
        if (n >= 4)
            return IntText(GetCardinalLE(v));
        return n >= 2 ? IntText(GetWordLE(v)) : std::string();
    case dvSS:
        return n >= 2 ? IntText(GetInt16LE(v)) : std::string();
    case dvUS:
        return n >= 2 ? IntText(GetWordLE(v)) : std::string();
    case dvFD:
        return n >= 8 ? FixedText(GetDoubleLE(v)) : std::string();
    case dvFL:
        return n >= 4 ? FixedText(GetSingleLE(v)) : std::string();
    default: {
        // Text ends at the first zero byte, which drops zero padding; padding spaces stay. Bytes
        // that are not valid UTF-8 are taken as Windows-1252, so the result is UTF-8 either way.
        const auto* end = static_cast<const uint8_t*>(std::memchr(v, 0, static_cast<size_t>(n)));
        std::string s(reinterpret_cast<const char*>(v),
                      end ? static_cast<size_t>(end - v) : static_cast<size_t>(n));
        return IsValidUTF8(s) ? s : Win1252ToUTF8(s);
    }
    }
}

std::string TRSDicomTags::GetTagString(uint16_t Group, uint16_t Element) const {
    return GetTagString(IndexOf(Group, Element));
}

// Stricter than GetTagString: the value must have the full size of its type. Text types, numbers
// written as text (dvDS, dvIS) and dvUSorSS give Default.
double TRSDicomTags::GetTagNumeric(int32_t Index, double Default) const {
    const TRSDicomTag* t = GetTag(Index);
    if (t == nullptr || t->DataLen <= 0 || t->Data.empty())
        return Default;
    const uint8_t* v = t->Data.data();
    const int32_t n = t->DataLen;
    switch (t->DataType) {
    case dvFD:
        return n >= 8 ? GetDoubleLE(v) : Default;
    case dvFL:
        return n >= 4 ? GetSingleLE(v) : Default;
    case dvSL:
        return n >= 4 ? GetInt32LE(v) : Default;
    case dvUL:
        return n >= 4 ? GetCardinalLE(v) : Default;
    case dvSS:
        return n >= 2 ? GetInt16LE(v) : Default;
    case dvUS:
        return n >= 2 ? GetWordLE(v) : Default;
    default:
        return Default;
    }
}

double TRSDicomTags::GetTagNumeric(uint16_t Group, uint16_t Element, double Default) const {
    return GetTagNumeric(IndexOf(Group, Element), Default);
}

void TRSDicomTags::SetValueTag(uint16_t Group, uint16_t Element, TRSDicomTagType VR, const void* Bytes,
                               int32_t Length, bool Replace) {
    auto t = std::make_unique<TRSDicomTag>();
    t->Group = Group;
    t->Element = Element;
    t->DataType = VR;
    t->SetValue(Bytes, Length);
    InsertDicomTag(std::move(t), Replace);
}

// Unknown tags are stored as dvFD. For dvUSorSS the sign chooses: 5 becomes dvUS, -5 becomes dvSS,
// so the stored tag has a definite type that GetTagNumeric can read.
void TRSDicomTags::SetTagNumeric(uint16_t Group, uint16_t Element, double Value, bool ReplaceIfExist) {
    const TRSDicomDictEntry* d = Lookup(Group, Element);
    TRSDicomTagType vr = d ? d->VR : dvFD;
    if (vr == dvUSorSS)
        vr = Value >= 0 ? dvUS : dvSS;
    uint8_t bytes[8] = {};
    int32_t len = 0;
    switch (vr) {
    case dvFD:
        PutDoubleLE(bytes, Value);
        len = 8;
        break;
    case dvFL:
        PutSingleLE(bytes, static_cast<float>(Value));
        len = 4;
        break;
    case dvSL:
    case dvUL:
        PutCardinalLE(bytes, static_cast<uint32_t>(static_cast<uint64_t>(Trunc(Value))));
        len = 4;
        break;
    case dvSS:
    case dvUS:
        // Going through a 64-bit integer keeps the two's complement bits of negative numbers: -2
        // is stored as the bytes FE FF.
        PutWordLE(bytes, static_cast<uint16_t>(static_cast<uint64_t>(Trunc(Value))));
        len = 2;
        break;
    default:
        CannotBe(Group, Element, "a number");
    }
    SetValueTag(Group, Element, vr, bytes, len, ReplaceIfExist);
}

// Raises ERSException when the dictionary gives the tag a type that is no text type; an unknown
// tag becomes dvCS.
void TRSDicomTags::SetTagString(uint16_t Group, uint16_t Element, const std::string& Value,
                                bool ReplaceIfExist) {
    const TRSDicomDictEntry* d = Lookup(Group, Element);
    const TRSDicomTagType vr = d ? d->VR : dvCS;
    if (!IsStringType(vr))
        CannotBe(Group, Element, "a string");
    std::string s = Value;
    // Values are brought to an even length, UIDs with a zero byte and other texts with a space:
    // "ABC" is stored as "ABC " with length 4. An empty text becomes two pad characters, so the
    // tag still has a value.
    const char pad = (vr == dvUI || vr == dvOB) ? '\0' : ' ';
    if (s.empty())
        s.assign(2, pad);
    else if (s.size() % 2 != 0)
        s.push_back(pad);
    if (s.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw ERSException(SDicomTagTooLong(Group, Element));
    SetValueTag(Group, Element, vr, s.data(), static_cast<int32_t>(s.size()), ReplaceIfExist);
}

// Accepts only tags that the dictionary lists as dvOB or does not know. A null or empty buffer
// stores a tag without value; an odd length gets a zero byte added.
void TRSDicomTags::SetTagByteBuffer(uint16_t Group, uint16_t Element, const void* Buffer, int32_t Length,
                                    bool ReplaceIfExist) {
    const TRSDicomDictEntry* d = Lookup(Group, Element);
    const TRSDicomTagType vr = d ? d->VR : dvOB;
    if (vr != dvOB)
        CannotBe(Group, Element, "a byte string");
    std::vector<uint8_t> bytes;
    if (Buffer != nullptr && Length > 0) {
        const auto* b = static_cast<const uint8_t*>(Buffer);
        bytes.assign(b, b + Length);
        if (bytes.size() % 2 != 0) {
            // The pad byte would push the length past what the 32-bit DataLen can hold.
            if (bytes.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
                throw ERSException(SDicomTagTooLong(Group, Element));
            bytes.push_back(0);
        }
    }
    SetValueTag(Group, Element, vr, bytes.data(), static_cast<int32_t>(bytes.size()), ReplaceIfExist);
}

void TRSDicomTags::DeleteTag(int32_t Index) {
    if (Index < 0 || Index >= Count())
        return;
    fTags.erase(fTags.begin() + Index);
}

void TRSDicomTags::DeleteTag(uint16_t Group, uint16_t Element, bool DeleteAllInstances) {
    int32_t i = IndexOf(Group, Element);
    while (i >= 0) {
        DeleteTag(i);
        if (!DeleteAllInstances)
            break;
        // Searched afresh after each deletion, since erasing shifts the indexes behind it.
        i = IndexOf(Group, Element);
    }
}

void TRSDicomTags::DeleteGroup(uint16_t Group) {
    std::erase_if(fTags, [Group](const std::unique_ptr<TRSDicomTag>& t) { return t->Group == Group; });
}

// Depth first: returns the list that directly holds the tag, with Index counted in that list. The
// items of an earlier sequence are searched before later tags of the same level, so a nested match
// can win over a later one further up. With StartFrom given, this object's own tags are not
// searched.
TRSDicomTags* TRSDicomTags::FindNestedTag(uint16_t Group, uint16_t Element, int32_t& Index,
                                          TRSDicomTags* StartFrom) {
    TRSDicomTags* list = StartFrom ? StartFrom : this;
    Index = -1;
    for (size_t i = 0; i < list->fTags.size(); ++i) {
        TRSDicomTag& t = *list->fTags[i];
        if (t.Group == Group && t.Element == Element) {
            Index = static_cast<int32_t>(i);
            return list;
        }
        if (!t.Children.empty()) {
            if (TRSDicomTags* found = FindNestedTag(Group, Element, Index, t.Children))
                return found;
        }
    }
    Index = -1;
    return nullptr;
}

TRSDicomTags* TRSDicomTags::FindNestedTag(uint16_t Group, uint16_t Element, int32_t& Index,
                                          const TRSDicomTagItems& StartFrom) {
    Index = -1;
    for (const auto& item : StartFrom) {
        if (!item)
            continue;
        // Each item is passed as its own starting point, so the search goes one level down through
        // the other overload.
        if (TRSDicomTags* found = item->FindNestedTag(Group, Element, Index, item.get()))
            return found;
    }
    Index = -1;
    return nullptr;
}

// Makes this list match the source for one tag: a filled tag replaces those of the same number
// here, while one with neither value nor items removes them. An index out of range changes
// nothing.
void TRSDicomTags::CopyTag(const TRSDicomTags& SourceTags, int32_t Index) {
    const TRSDicomTag* src = SourceTags.GetTag(Index);
    if (src == nullptr)
        return;
    // A sequence carries its value in its items: it is copied too.
    if ((src->DataLen > 0 && !src->Data.empty()) || !src->Children.empty()) {
        if (&SourceTags == this)
            return; // the tag is already here
        InsertDicomTag(DuplicateDicomTag(*src), true);
    } else {
        const uint16_t g = src->Group;
        const uint16_t e = src->Element;
        DeleteTag(g, e, true);
    }
}

// A tag missing in the source is removed here as well. Of several with the same number, the first
// is copied.
void TRSDicomTags::CopyTag(const TRSDicomTags& SourceTags, uint16_t Group, uint16_t Element) {
    const int32_t i = SourceTags.IndexOf(Group, Element);
    if (i < 0)
        DeleteTag(Group, Element, true);
    else
        CopyTag(SourceTags, i);
}

void TRSDicomTags::AnonymizeTag(uint16_t Group, uint16_t Element, const std::string& AnonymizeStr) {
    // The setters below would add a missing tag, so absent ones are left absent. Only this level
    // is looked at, not the items of sequences.
    if (IndexOf(Group, Element) < 0)
        return;
    // A tag the dictionary does not know (private data of a vendor) may hold anything, patient
    // data included: it goes.
    const TRSDicomDictEntry* d = Lookup(Group, Element);
    if (d == nullptr)
        DeleteTag(Group, Element, true);
    else if (IsNumericType(d->VR))
        SetTagNumeric(Group, Element, 0, true);
    else if (IsStringType(d->VR))
        SetTagString(Group, Element, AnonymizeStr, true);
    else
        DeleteTag(Group, Element, true);
}

// Copies in the source's order and does not take over its fSorted setting; a null source changes
// nothing.
void TRSDicomTags::Assign(const TRSDicomTags* Source) {
    if (Source == nullptr || Source == this)
        return;
    // The copy is completed before the old tags are freed. An exception on the way leaves this
    // list unchanged, and Source may even be a list nested inside it.
    std::vector<std::unique_ptr<TRSDicomTag>> tags;
    tags.reserve(Source->fTags.size());
    for (const auto& t : Source->fTags)
        tags.push_back(DuplicateDicomTag(*t));
    fTags = std::move(tags);
}

// Stored form: version byte 3, Int32 count, then per tag a 20-byte record, the value bytes, an
// Int32 item count and the items, each a complete list with its own version byte. ReadFrom has to
// follow any change here.
void TRSDicomTags::SaveToStream(TStream& Stream) const {
    WriteByte(Stream, 3);
    WriteInt32LE(Stream, Count());
    for (const auto& tp : fTags) {
        const TRSDicomTag& t = *tp;
        // Group is at offset 0, element at 2, type at 4 and value length at 12; the other bytes
        // are written as zero. The extra zero byte behind the value in memory is not stored.
        uint8_t rec[20] = {};
        PutWordLE(rec, t.Group);
        PutWordLE(rec + 2, t.Element);
        rec[4] = static_cast<uint8_t>(t.DataType);
        const int32_t len = t.Data.empty() ? 0 : t.DataLen;
        PutInt32LE(rec + 12, len);
        Stream.WriteBuffer(rec, sizeof rec);
        if (len > 0)
            Stream.WriteBuffer(t.Data.data(), len);
        WriteInt32LE(Stream, static_cast<int32_t>(t.Children.size()));
        for (const auto& item : t.Children)
            item->SaveToStream(Stream);
    }
}

// Appends tags in stored order without InsertDicomTag, so neither sorting nor replacing takes
// place. An error partway leaves the tags read so far, which is why LoadFromStream reads into a
// temporary list.
void TRSDicomTags::ReadFrom(TStream& Stream, int32_t Depth) {
    // The top list has depth 0. The limit keeps nested data from driving the recursion until the
    // stack runs out.
    if (Depth > kMaxStoredDepth)
        throw EReadError(SReadError());
    const uint8_t version = ReadByte(Stream);
    // Version 0 is an empty list: no count follows.
    if (version == 0)
        return;
    const int32_t n = ReadInt32LE(Stream);
    // 20 bytes is the fixed record, the least a stored tag takes.
    CheckStoredCount(Stream, n, 20);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t rec[20];
        Stream.ReadBuffer(rec, sizeof rec);
        auto t = std::make_unique<TRSDicomTag>();
        t->Group = GetWordLE(rec);
        t->Element = GetWordLE(rec + 2);
        // A type byte outside the enum is read as dvUnknown, and the tag's value is still kept.
        t->DataType = rec[4] < TRSDicomTagTypeCount ? static_cast<TRSDicomTagType>(rec[4]) : dvUnknown;
        const int32_t len = GetInt32LE(rec + 12);
        if (len > 0) {
            const std::string bytes = ReadStreamBytes(Stream, len);
            t->SetValue(bytes.data(), len);
        }
        // Version 1 has no item count, version 2 stores it in one byte, version 3 and later in an
        // Int32.
        int32_t items = 0;
        if (version == 2)
            items = ReadByte(Stream);
        else if (version >= 3)
            items = ReadInt32LE(Stream);
        // An item takes at least its version byte, hence the minimum of 1.
        CheckStoredCount(Stream, items, 1);
        for (int32_t k = 0; k < items; ++k) {
            auto item = std::make_unique<TRSDicomTags>();
            item->ReadFrom(Stream, Depth + 1);
            t->Children.push_back(std::move(item));
        }
        fTags.push_back(std::move(t));
    }
}

// Adds to the tags already present; call Clear first to replace them. Since the temporary list is
// filled completely before anything is moved over, a read error leaves this list as it was.
void TRSDicomTags::LoadFromStream(TStream& Stream) {
    TRSDicomTags read;
    read.ReadFrom(Stream, 0);
    for (auto& t : read.fTags)
        fTags.push_back(std::move(t));
}

} // namespace rs
