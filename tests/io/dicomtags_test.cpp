// DICOM tag list: ordering, typed setters against the data dictionary, text and number
// reads, deletion, nested search, copy and anonymisation, and the stream form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "rsdicomtags.h"

using namespace rs;
using enum TRSDicomTagType;

namespace {

// The rows of the data dictionary these tests use (its real entries).
constexpr TRSDicomDictEntry kRows[] = {
    {0x0002, 0x0001, dvOB, false},                                    // File Meta Information Version
    {0x0008, 0x0018, dvUI, false},                                    // SOP Instance UID
    {0x0008, 0x0060, dvCS, false},                                    // Modality
    {0x0008, 0x1140, dvSQ, false},                                    // Referenced Image Sequence
    {0x0008, 0x1163, dvFD, false},                                    // Time Range
    {0x0010, 0x0010, dvPN, false},                                    // Patient's Name
    {0x0010, 0x0020, dvLO, false},                                    // Patient ID
    {0x0018, 0x0050, dvDS, false},                                    // Slice Thickness
    {0x0018, 0x9445, dvUnknown, true}, {0x0020, 0x0013, dvIS, false}, // Instance Number
    {0x0028, 0x0010, dvUS, false},                                    // Rows
    {0x0028, 0x0106, dvUSorSS, false},                                // Smallest Image Pixel Value
    {0x0028, 0x9099, dvUS, true},      {0x0040, 0xA30A, dvDS, false},
    {0x0054, 0x1330, dvUS, false}, // Image Index
    {0x0072, 0x0062, dvSL, false},     {0x0072, 0x0074, dvFD, false},
    {0x0072, 0x0076, dvFL, false},     {0x0072, 0x0078, dvUL, false},
    {0x7FE0, 0x0010, dvOW, false}, // Pixel Data
};

const TRSDicomDictEntry* TestLookup(uint16_t Group, uint16_t Element) {
    for (const auto& r : kRows)
        if (r.Group == Group && r.Element == Element)
            return &r;
    return nullptr;
}

class DicomTags : public ::testing::Test {
  protected:
    void SetUp() override {
        fSaved = GetDicomDictionaryLookup();
        SetDicomDictionaryLookup(&TestLookup);
    }
    void TearDown() override { SetDicomDictionaryLookup(fSaved); }
    TRSDicomDictionaryLookup fSaved = nullptr;
};

std::string Key(const TRSDicomTag* T) {
    char b[16];
    std::snprintf(b, sizeof b, "%04X,%04X", T->Group, T->Element);
    return b;
}

std::vector<std::string> Keys(const TRSDicomTags& L) {
    std::vector<std::string> r;
    for (int32_t i = 0; i < L.Count(); ++i)
        r.push_back(Key(L.GetTag(i)));
    return r;
}

std::string Value(const TRSDicomTag* T) {
    return T && T->DataLen > 0 ? std::string(reinterpret_cast<const char*>(T->Data.data()), T->DataLen)
                               : std::string();
}

// A full textual picture of a list with its nested items, for round-trip comparisons.
std::string Picture(const TRSDicomTags& L) {
    std::string s = "[";
    for (int32_t i = 0; i < L.Count(); ++i) {
        const TRSDicomTag* t = L.GetTag(i);
        s +=
            Key(t) + " " + DicomTagTypeToStr(t->DataType) + " " + std::to_string(t->DataLen) + ":" + Value(t);
        for (const auto& item : t->Children)
            s += Picture(*item);
        s += ";";
    }
    return s + "]";
}

std::unique_ptr<TRSDicomTags> Item(std::initializer_list<std::pair<uint16_t, std::string>> Tags) {
    auto l = std::make_unique<TRSDicomTags>();
    for (const auto& [el, v] : Tags)
        l->AddTag(0x0008, el, dvUI, v.data(), static_cast<int32_t>(v.size()));
    return l;
}

} // namespace

TEST(DicomTagType, NamesBothWays) {
    EXPECT_EQ(StrToDicomTagType("AE"), dvAE);
    EXPECT_EQ(StrToDicomTagType("UT"), dvUT);
    EXPECT_EQ(StrToDicomTagType("SS"), dvSS);
    EXPECT_EQ(StrToDicomTagType("ss"), dvUnknown);
    EXPECT_EQ(StrToDicomTagType("??"), dvUnknown);
    EXPECT_EQ(StrToDicomTagType(""), dvUnknown);
    for (int32_t i = 0; i < TRSDicomTagTypeCount; ++i) {
        const auto t = static_cast<TRSDicomTagType>(i);
        if (t != dvUSorSS && t != dvUnknown) {
            EXPECT_EQ(StrToDicomTagType(DicomTagTypeToStr(t)), t);
        }
    }
    // The later representations keep their own codes.
    EXPECT_EQ(StrToDicomTagType("UC"), dvUC);
    EXPECT_EQ(DicomTagTypeToStr(dvOV), "OV");
    EXPECT_EQ(DicomTagTypeToStr(dvUSorSS), "SS");
    EXPECT_EQ(DicomTagTypeToStr(dvUnknown), "??");
}

TEST_F(DicomTags, InsertionKeepsGroupAndElementOrder) {
    TRSDicomTags L;
    L.AddTag(0x0010, 0x0020, dvLO, "ID", 2);
    L.AddTag(0x0008, 0x0060, dvCS, "CT", 2);
    L.AddTag(0x7FE0, 0x0010, dvOW, "px", 2);
    EXPECT_EQ(Keys(L), (std::vector<std::string>{"0008,0060", "0010,0020", "7FE0,0010"}));
    L.AddTag(0x8001, 0x0001, dvUN, nullptr, 0);
    L.AddTag(0xFFFE, 0xE000, dvUnknown, nullptr, 0);
    L.AddTag(0x0010, 0x0010, dvPN, "A", 1);
    EXPECT_EQ(Keys(L), (std::vector<std::string>{"0008,0060", "0010,0010", "0010,0020", "7FE0,0010",
                                                 "8001,0001", "FFFE,E000"}));
    // Unsorted: appended.
    L.SetSorted(false);
    EXPECT_EQ(L.AddTag(0x0002, 0x0001, dvOB, "v", 1), 6);
}

TEST_F(DicomTags, DuplicatesWithAndWithoutReplace) {
    TRSDicomTags L;
    L.AddTag(0x0010, 0x0020, dvLO, "one", 3);
    EXPECT_EQ(L.AddTag(0x0010, 0x0020, dvLO, "two", 3), 1);
    EXPECT_EQ(L.AddTag(0x0010, 0x0020, dvLO, "three", 5), 1); // right after the first
    EXPECT_EQ(L.Count(), 3);
    EXPECT_EQ(L.GetTagString(1), "three");
    L.SetTagString(0x0010, 0x0020, "only", true);
    EXPECT_EQ(L.Count(), 1);
    EXPECT_EQ(L.GetTagString(0x0010, 0x0020), "only");

    // Three instances deleted at once; one instance at a time.
    for (int i = 0; i < 3; ++i)
        L.AddTag(0x0008, 0x0060, dvCS, "MR", 2);
    L.DeleteTag(0x0008, 0x0060, false);
    EXPECT_EQ(L.Count(), 3);
    L.DeleteTag(0x0008, 0x0060, true);
    EXPECT_EQ(Keys(L), (std::vector<std::string>{"0010,0020"}));
    L.DeleteTag(5);
    L.DeleteTag(-1);
    EXPECT_EQ(L.Count(), 1);
}

TEST_F(DicomTags, NumbersTakeTheDictionaryRepresentation) {
    const struct {
        uint16_t Group, Element;
        double Value;
        TRSDicomTagType Type;
        std::string Bytes;
        std::string Text;
        double Read;
    } cases[] = {
        {0x0028, 0x0106, -5, dvSS, std::string("\xFB\xFF", 2), "-5", -5},
        {0x0028, 0x0106, 7, dvUS, std::string("\x07\x00", 2), "7", 7},
        {0x0028, 0x0010, 70000.9, dvUS, std::string("\x70\x11", 2), "4464", 4464}, // truncated to 16 bits
        {0x0072, 0x0062, -3.9, dvSL, std::string("\xFD\xFF\xFF\xFF", 4), "-3", -3},
        {0x0072, 0x0078, 3000000000.0, dvUL, std::string("\x00\x5E\xD0\xB2", 4), "3000000000", 3000000000.0},
        {0x0072, 0x0074, 1.5, dvFD, std::string("\0\0\0\0\0\0\xF8\x3F", 8), "1.500000", 1.5},
        {0x0072, 0x0076, 0.25, dvFL, std::string("\0\0\x80\x3E", 4), "0.250000", 0.25},
        {0x0099, 0x0001, -2.5, dvFD, std::string("\0\0\0\0\0\0\x04\xC0", 8), "-2.500000",
         -2.5}, // not in the dictionary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TRSDicomTags L;
        L.SetTagNumeric(c.Group, c.Element, c.Value, true);
        const TRSDicomTag* t = L.GetTag(c.Group, c.Element);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->DataType, c.Type);
        EXPECT_EQ(Value(t), c.Bytes);
        EXPECT_EQ(t->Data.back(), 0); // terminating byte after the value
        EXPECT_EQ(L.GetTagString(c.Group, c.Element), c.Text);
        EXPECT_EQ(L.GetTagNumeric(c.Group, c.Element, 99), c.Read);
    }
}

TEST_F(DicomTags, StringsArePaddedToEvenLengths) {
    const struct {
        uint16_t Group, Element;
        std::string Text;
        TRSDicomTagType Type;
        std::string Stored;
    } cases[] = {
        {0x0010, 0x0010, "Doe", dvPN, "Doe "},
        {0x0008, 0x0018, "1.2", dvUI, std::string("1.2\0", 4)},
        {0x0008, 0x0018, "", dvUI, std::string("\0\0", 2)},
        {0x0010, 0x0020, "", dvLO, "  "},
        {0x0010, 0x0020, "AB", dvLO, "AB"},
        {0x0099, 0x0010, "X", dvCS, "X "},                     // not in the dictionary
        {0x0010, 0x0010, "M\u00fcller", dvPN, "M\u00fcller "}, // the bytes as given (UTF-8)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TRSDicomTags L;
        L.SetTagString(c.Group, c.Element, c.Text, false);
        const TRSDicomTag* t = L.GetTag(c.Group, c.Element);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->DataType, c.Type);
        EXPECT_EQ(Value(t), c.Stored);
        EXPECT_EQ(t->DataLen, static_cast<int32_t>(c.Stored.size()));
    }
    TRSDicomTags L;
    L.SetTagString(0x0010, 0x0010, "M\u00fcller", false);
    EXPECT_EQ(L.GetTagString(0x0010, 0x0010), "M\u00fcller ");
    L.AddTag(0x0010, 0x0020, dvLO, "Ren\xe9", 4); // 8-bit bytes from a file
    EXPECT_EQ(L.GetTagString(0x0010, 0x0020), "Ren\u00e9");
}

TEST_F(DicomTags, RepresentationsThatCannotHoldTheValueRaise) {
    const struct {
        const char* Name;
        void (*Do)(TRSDicomTags&);
        const char* Message;
    } cases[] = {
        {"string on FD", [](TRSDicomTags& T) { T.SetTagString(0x0008, 0x1163, "1.5", true); },
         "Tag 0008,1163 cannot be a string"},
        {"number on PN", [](TRSDicomTags& T) { T.SetTagNumeric(0x0010, 0x0010, 1, true); },
         "Tag 0010,0010 cannot be a number"},
        {"number on SQ", [](TRSDicomTags& T) { T.SetTagNumeric(0x0008, 0x1140, 1, true); },
         "Tag 0008,1140 cannot be a number"},
        {"bytes on OW", [](TRSDicomTags& T) { T.SetTagByteBuffer(0x7FE0, 0x0010, "ab", 2, true); },
         "Tag 7FE0,0010 cannot be a byte string"},
        {"bytes on US", [](TRSDicomTags& T) { T.SetTagByteBuffer(0x0028, 0x0010, "ab", 2, true); },
         "Tag 0028,0010 cannot be a byte string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSDicomTags T;
        T.AddTag(0x0010, 0x0020, dvLO, "ID", 2);
        try {
            c.Do(T);
            ADD_FAILURE() << "no exception";
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        EXPECT_EQ(Keys(T), (std::vector<std::string>{"0010,0020"}));
    }
}

TEST_F(DicomTags, ByteBuffers) {
    TRSDicomTags L;
    L.SetTagByteBuffer(0x0002, 0x0001, "\x00\x01\x02", 3, true);
    const TRSDicomTag* t = L.GetTag(0x0002, 0x0001);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->DataType, dvOB);
    EXPECT_EQ(Value(t), std::string("\x00\x01\x02\x00", 4));
    EXPECT_EQ(t->Data.size(), 5u);
    L.SetTagByteBuffer(0x0099, 0x0002, "ab", 2, true); // no dictionary row: OB
    EXPECT_EQ(L.GetTag(0x0099, 0x0002)->DataType, dvOB);
}

TEST_F(DicomTags, ReadsOfMissingShortAndOtherValues) {
    TRSDicomTags L;
    EXPECT_EQ(L.GetTagString(0x0010, 0x0010), "");
    EXPECT_EQ(L.GetTagNumeric(0x0010, 0x0010, 42), 42);
    EXPECT_EQ(L.GetTag(0), nullptr);
    EXPECT_EQ(L.GetTag(-1), nullptr);
    L.AddTag(0x0028, 0x0106, dvUSorSS, "\xFE\xFF", 2); // a 2-byte US-or-SS value
    L.AddTag(0x0028, 0x0107, dvUSorSS, "\xFE\xFF\xFF\xFF", 4);
    L.AddTag(0x0028, 0x0108, dvUL, "\x01", 1); // too short for its type
    L.AddTag(0x0028, 0x0109, dvFD, "\x01\x02\x03", 3);
    L.AddTag(0x0028, 0x010A, dvCS, "AB\0CD", 5);
    L.AddTag(0x0028, 0x010B, dvAT, "\x28\x00\x10\x00", 4);
    L.AddTag(0x0028, 0x010C, dvDS, nullptr, 4);
    L.AddTag(0x0028, 0x010D, dvDS, "1.5", -1);
    EXPECT_EQ(L.GetTagString(0x0028, 0x0106), "-2");
    EXPECT_EQ(L.GetTagNumeric(0x0028, 0x0106, 7), 7); // not a number type
    EXPECT_EQ(L.GetTagString(0x0028, 0x0107), "-2");
    EXPECT_EQ(L.GetTagString(0x0028, 0x0108), "");
    EXPECT_EQ(L.GetTagNumeric(0x0028, 0x0108, 7), 7);
    EXPECT_EQ(L.GetTagString(0x0028, 0x0109), "");
    EXPECT_EQ(L.GetTagString(0x0028, 0x010A), "AB");
    EXPECT_EQ(L.GetTagString(0x0028, 0x010B), "1048616");
    EXPECT_EQ(L.GetTagString(0x0028, 0x010C), "");
    EXPECT_EQ(L.GetTag(0x0028, 0x010D)->DataLen, 0);
}

TEST_F(DicomTags, NestedSearchIsDepthFirst) {
    TRSDicomTags L;
    TRSDicomTagItems items;
    items.push_back(Item({{0x1150, "a1"}, {0x1155, "a2"}}));
    auto second = Item({{0x1150, "b1"}});
    TRSDicomTagItems deep;
    deep.push_back(Item({{0x1160, "deep"}}));
    second->AddTag(0x0008, 0x1199, dvSQ, nullptr, 0, std::move(deep));
    items.push_back(std::move(second));
    L.AddTag(0x0008, 0x1140, dvSQ, nullptr, 0, std::move(items));
    L.AddTag(0x0008, 0x1160, dvUI, "top", 3);

    int32_t idx = 99;
    TRSDicomTags* found = L.FindNestedTag(0x0008, 0x1155, idx);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(found->GetTagString(idx), "a2");
    // (0008,1160) exists in a nested item before the top-level one: the nested one wins.
    found = L.FindNestedTag(0x0008, 0x1160, idx);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTagString(idx), "deep");
    EXPECT_EQ(L.FindNestedTag(0x0009, 0x0001, idx), nullptr);
    EXPECT_EQ(idx, -1);
    ASSERT_NE(L.GetTagChildren(0x0008, 0x1140), nullptr);
    found = L.FindNestedTag(0x0008, 0x1150, idx, *L.GetTagChildren(0x0008, 0x1140));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTagString(idx), "a1");
    EXPECT_EQ(L.GetTagChildren(0x0008, 0x1160), nullptr);
}

TEST_F(DicomTags, CopyTagAndAssignAreDeep) {
    TRSDicomTags S;
    TRSDicomTagItems items;
    items.push_back(Item({{0x1150, "x"}}));
    S.AddTag(0x0008, 0x1140, dvSQ, nullptr, 0, std::move(items));
    S.SetTagString(0x0010, 0x0010, "Doe", true);
    S.AddTag(0x0010, 0x0020, dvLO, nullptr, 0);

    TRSDicomTags D;
    D.SetTagString(0x0010, 0x0010, "Old", false);
    D.SetTagString(0x0010, 0x0010, "Older", false);
    D.SetTagString(0x0010, 0x0020, "ID", true);
    D.SetTagString(0x0008, 0x0060, "CT", true);
    D.CopyTag(S, 0x0010, 0x0010);            // replaces both instances
    D.CopyTag(S, 0x0010, 0x0020);            // source without value: deleted here
    D.CopyTag(S, 0x0008, 0x0060);            // absent from the source: deleted here
    D.CopyTag(S, S.IndexOf(0x0008, 0x1140)); // a sequence is copied with its items
    EXPECT_EQ(Picture(D), "[0008,1140 SQ 0:[0008,1150 UI 1:x;];0010,0010 PN 4:Doe ;]");
    S.GetTagChildren(0x0008, 0x1140)->front()->SetTagString(0x0008, 0x1150, "changed", true);
    EXPECT_EQ(D.GetTagChildren(0x0008, 0x1140)->front()->GetTagString(0x0008, 0x1150), "x");

    TRSDicomTags A;
    A.Assign(&S);
    EXPECT_EQ(Picture(A), Picture(S));
    A.Assign(nullptr);
    A.Assign(&A);
    EXPECT_EQ(Picture(A), Picture(S));
}

TEST_F(DicomTags, Anonymisation) {
    TRSDicomTags L;
    L.SetTagString(0x0010, 0x0010, "Doe^John", false);
    L.SetTagString(0x0010, 0x0010, "Doe^Jane", false);
    L.SetTagNumeric(0x0028, 0x0106, -7, true);
    L.SetTagByteBuffer(0x0002, 0x0001, "\x00\x01", 2, true);
    L.AddTag(0x0099, 0x0001, dvLO, "private", 7);
    L.AddTag(0x0018, 0x9445, dvUnknown, "zz", 2);
    L.AnonymizeTag(0x0010, 0x0010, "ANON");
    L.AnonymizeTag(0x0028, 0x0106, "ANON");
    L.AnonymizeTag(0x0002, 0x0001, "ANON"); // OB: deleted
    L.AnonymizeTag(0x0099, 0x0001, "ANON"); // not in the dictionary: private data, deleted
    L.AnonymizeTag(0x0018, 0x9445, "ANON"); // no usable type: deleted
    L.AnonymizeTag(0x0010, 0x0020, "ANON"); // absent: nothing
    EXPECT_EQ(Picture(L), "[0010,0010 PN 4:ANON;0028,0106 US 2:" + std::string(2, '\0') + ";]");
}

TEST_F(DicomTags, WithoutDictionaryTheDefaultsApply) {
    SetDicomDictionaryLookup(nullptr);
    TRSDicomTags L;
    L.SetTagNumeric(0x0028, 0x0010, 5, true);
    L.SetTagString(0x0008, 0x1163, "1", true);
    L.SetTagByteBuffer(0x7FE0, 0x0010, "px", 2, true);
    EXPECT_EQ(L.GetTag(0x0028, 0x0010)->DataType, dvFD);
    EXPECT_EQ(L.GetTag(0x0008, 0x1163)->DataType, dvCS);
    EXPECT_EQ(L.GetTag(0x7FE0, 0x0010)->DataType, dvOB);
    // Nothing tells what the tag holds: anonymising removes it.
    L.AnonymizeTag(0x0028, 0x0010, "x");
    EXPECT_EQ(L.IndexOf(0x0028, 0x0010), -1);
}

TEST_F(DicomTags, StreamFormRoundTrip) {
    TRSDicomTags L;
    L.SetTagString(0x0010, 0x0010, "Doe", true);
    L.SetTagNumeric(0x0028, 0x0010, 512, true);
    L.AddTag(0x0010, 0x0020, dvLO, nullptr, 0);
    TRSDicomTagItems items;
    items.push_back(Item({{0x1150, "1.2.3"}, {0x1155, "4.5"}}));
    items.push_back(std::make_unique<TRSDicomTags>()); // an empty item
    L.AddTag(0x0008, 0x1140, dvSQ, nullptr, 0, std::move(items));
    TMemoryStream s;
    L.SaveToStream(s);
    const auto* b = static_cast<const uint8_t*>(s.Memory());
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(GetInt32LE(b + 1), 4);
    // first record: (0008,1140) SQ, no value, then 2 items
    EXPECT_EQ(GetWordLE(b + 5), 0x0008);
    EXPECT_EQ(GetWordLE(b + 7), 0x1140);
    EXPECT_EQ(b[9], static_cast<uint8_t>(dvSQ));
    EXPECT_EQ(GetInt32LE(b + 17), 0);
    EXPECT_EQ(GetInt32LE(b + 25), 2);

    s.SetPosition(0);
    TRSDicomTags R;
    R.AddTag(0x0002, 0x0001, dvOB, "v", 1); // loading appends
    R.LoadFromStream(s);
    EXPECT_EQ(s.Position(), s.Size());
    EXPECT_EQ(Picture(R), "[0002,0001 OB 1:v;" + Picture(L).substr(1));
}

TEST_F(DicomTags, OlderStreamVersions) {
    // Version 0: an empty list, nothing more is read.
    {
        TMemoryStream s;
        WriteByte(s, 0);
        WriteByte(s, 0xEE);
        s.SetPosition(0);
        TRSDicomTags L;
        L.LoadFromStream(s);
        EXPECT_EQ(L.Count(), 0);
        EXPECT_EQ(s.Position(), 1);
    }
    auto record = [](TStream& S, uint16_t El, const std::string& V) {
        uint8_t rec[20] = {};
        PutWordLE(rec, 0x0008);
        PutWordLE(rec + 2, El);
        rec[4] = static_cast<uint8_t>(dvUI);
        PutInt32LE(rec + 12, static_cast<int32_t>(V.size()));
        S.WriteBuffer(rec, 20);
        S.WriteBuffer(V.data(), static_cast<int64_t>(V.size()));
    };
    // Version 1: no item counts.
    {
        TMemoryStream s;
        WriteByte(s, 1);
        WriteInt32LE(s, 2);
        record(s, 0x0018, "1.2");
        record(s, 0x0016, "3.4");
        s.SetPosition(0);
        TRSDicomTags L;
        L.LoadFromStream(s);
        EXPECT_EQ(Picture(L), "[0008,0018 UI 3:1.2;0008,0016 UI 3:3.4;]"); // stream order, not sorted
    }
    // Version 2: the item count is one byte.
    {
        TMemoryStream s;
        WriteByte(s, 2);
        WriteInt32LE(s, 1);
        record(s, 0x1140, "");
        WriteByte(s, 1);
        WriteByte(s, 2);
        WriteInt32LE(s, 1);
        record(s, 0x1150, "ab");
        WriteByte(s, 0);
        s.SetPosition(0);
        TRSDicomTags L;
        L.LoadFromStream(s);
        EXPECT_EQ(Picture(L), "[0008,1140 UI 0:[0008,1150 UI 2:ab;];]");
    }
}

TEST_F(DicomTags, LyingStreamFormsFailCleanly) {
    auto head = [](TStream& S, uint8_t Version, int32_t Count) {
        WriteByte(S, Version);
        WriteInt32LE(S, Count);
    };
    auto rec = [](TStream& S, int32_t Len) {
        uint8_t r[20] = {};
        r[4] = 200; // an out-of-range type reads as unknown
        PutInt32LE(r + 12, Len);
        S.WriteBuffer(r, 20);
    };
    const struct {
        const char* Name;
        void (*Build)(TStream&);
    } cases[] = {
        {"count far above the bytes left",
         [](TStream& S) {
             WriteByte(S, 3);
             WriteInt32LE(S, 0x7FFFFFFF);
         }},
        {"negative count",
         [](TStream& S) {
             WriteByte(S, 3);
             WriteInt32LE(S, -1);
         }},
        {"value longer than the stream",
         [](TStream& S) {
             WriteByte(S, 3);
             WriteInt32LE(S, 1);
             uint8_t r[20] = {};
             PutInt32LE(r + 12, 0x7FFFFFF0);
             S.WriteBuffer(r, 20);
             S.WriteBuffer("abc", 3);
         }},
        {"item count far above the bytes left",
         [](TStream& S) {
             WriteByte(S, 3);
             WriteInt32LE(S, 1);
             uint8_t r[20] = {};
             S.WriteBuffer(r, 20);
             WriteInt32LE(S, 0x40000000);
             WriteByte(S, 0);
         }},
        {"record cut short",
         [](TStream& S) {
             WriteByte(S, 3);
             WriteInt32LE(S, 1);
             S.WriteBuffer("12345678", 8);
         }},
        {"nesting without end",
         [](TStream& S) {
             // Each level: version 3, one record, one item.
             for (int i = 0; i < 400; ++i) {
                 WriteByte(S, 3);
                 WriteInt32LE(S, 1);
                 uint8_t r[20] = {};
                 S.WriteBuffer(r, 20);
                 WriteInt32LE(S, 1);
             }
             WriteByte(S, 0);
         }},
    };
    (void)head;
    (void)rec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream s;
        c.Build(s);
        s.SetPosition(0);
        TRSDicomTags L;
        L.SetTagString(0x0010, 0x0010, "Kept", true);
        EXPECT_THROW(L.LoadFromStream(s), EReadError);
        EXPECT_EQ(Picture(L), "[0010,0010 PN 4:Kept;]");
    }
    // An unknown type byte is read as unknown.
    TMemoryStream s;
    head(s, 3, 1);
    rec(s, 0);
    WriteInt32LE(s, 0);
    s.SetPosition(0);
    TRSDicomTags L;
    L.LoadFromStream(s);
    EXPECT_EQ(L.GetTag(0)->DataType, dvUnknown);
}
