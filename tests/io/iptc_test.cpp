// IPTC record list: the standard block (with and without the "Photoshop 3.0" wrapper), its
// parsing, the stream form, the text encoding rule, the rewriting of an existing block, and
// cross-checks with exiftool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "classes.h"
#include "codepage.h"
#include "file_util.h"
#include "required_tool.h"
#include "rsmarkers.h"
#include "temp_dir.h"
#include "tool_runner.h"

using namespace rs;
using rs::test::AsString;

namespace {

// The length comes from GetItemLength, not from a terminator, so zero bytes inside binary items
// survive. GetItemData answers null for an index outside the list, and that becomes an empty
// string here, so the -1 of a failed IndexOf can be passed in directly.
std::string ItemBytes(const TRSIPTCInfoList& L, int32_t i) {
    const uint8_t* d = L.GetItemData(i);
    return d ? std::string(reinterpret_cast<const char*>(d), static_cast<size_t>(L.GetItemLength(i)))
             : std::string();
}

// "record:dataset=bytes" of every item.
std::vector<std::string> Dump(const TRSIPTCInfoList& L) {
    // The numbers are part of each entry, so one vector comparison checks record, dataset, bytes,
    // order and item count together. The bytes are the stored ones: a text item shows its encoded
    // form, not what GetStrings would return.
    std::vector<std::string> r;
    for (int32_t i = 0; i < L.Count(); ++i)
        r.push_back(std::to_string(L.GetRecordNumber(i)) + ":" + std::to_string(L.GetDataSet(i)) + "=" +
                    ItemBytes(L, i));
    return r;
}

// The texts (or stored bytes) of every item with these numbers, in order.
std::vector<std::string> Items(const TRSIPTCInfoList& L, int32_t Record, int32_t DataSet, bool Raw) {
    // Raw selects between the two views of an item. ItemBytes shows how the list encoded a text,
    // GetStrings shows what it decodes to. The encoding tests call both on the same list.
    std::vector<std::string> r;
    for (int32_t i = 0; i < L.Count(); ++i)
        if (L.GetRecordNumber(i) == Record && L.GetDataSet(i) == DataSet)
            r.push_back(Raw ? ItemBytes(L, i) : L.GetStrings(i));
    return r;
}

// Does no bounds check: the four bytes from At on must lie inside the vector.
uint32_t BE32(const std::vector<uint8_t>& B, size_t At) {
    return GetCardinalBE(B.data() + At);
}

// The explicit length is needed because the literal holds zero bytes. 14 bytes of signature with
// its terminator, 4 of "8BIM", 2 of resource id and 2 of empty padded name make 22. The resource
// size therefore sits at offset 22 and the data starts at 26, the two offsets used in the tests
// below.
const std::string kWrapperHead = std::string("Photoshop 3.0\0"
                                             "8BIM\x04\x04\0\0",
                                             22);

// A "Photoshop 3.0" resource: signature, id, empty name, size, data and pad.
std::string Resource(uint16_t Id, const std::string& Data, const std::string& Name = "") {
    // The name length is written as one byte, so Name must stay below 256 characters. Both
    // paddings are computed here, which lets tests pass data and names of odd length.
    std::string r = "8BIM";
    r.push_back(static_cast<char>(Id >> 8));
    r.push_back(static_cast<char>(Id & 0xFF));
    r.push_back(static_cast<char>(Name.size()));
    r += Name;
    // The length byte counts towards the padding: an empty name gives 1 byte and is padded to 2,
    // while "nm" gives 3 and is padded to 4.
    if ((1 + Name.size()) % 2 != 0)
        r.push_back('\0');
    // Writes the size as four bytes, highest first. It is the unpadded size: one byte of data
    // gives 00 00 00 01 although two bytes follow.
    for (int i = 3; i >= 0; --i)
        r.push_back(static_cast<char>(Data.size() >> (8 * i)));
    r += Data;
    if (Data.size() % 2 != 0)
        r.push_back('\0');
    return r;
}

// ---------------------------------------------------------------- JPEG segments

struct TSegment {
    // Code is the byte after 0xFF in the marker. Payload leaves out the two length bytes, which
    // JoinJpeg computes again, so a payload can be exchanged for one of another size.
    uint8_t Code = 0;
    std::string Payload;
};

// The segments between SOI and the first SOS, and everything from the SOS on.
bool SplitJpeg(const std::string& F, std::vector<TSegment>& Segs, std::string& Rest) {
    // Returns true only when an SOS marker is reached. On false, Segs may already hold the
    // segments read so far and Rest is left as the caller passed it.
    Segs.clear();
    if (F.size() < 4 || static_cast<uint8_t>(F[0]) != 0xFF || static_cast<uint8_t>(F[1]) != 0xD8)
        return false;
    size_t p = 2;
    // Four bytes are the least a step needs: two for the marker and two for the length.
    while (p + 4 <= F.size()) {
        // Segments have to follow each other directly. A byte other than 0xFF at this place ends
        // the split with false instead of a search for the next marker.
        if (static_cast<uint8_t>(F[p]) != 0xFF)
            return false;
        const uint8_t code = static_cast<uint8_t>(F[p + 1]);
        // The compressed image data after SOS is not divided into length-prefixed segments, so the
        // walk stops here and the remainder is carried along untouched.
        if (code == 0xDA) {
            Rest = F.substr(p);
            return true;
        }
        // The length field counts its own two bytes but not the marker. A value of 18 therefore
        // means 16 payload bytes and a step of 20.
        const size_t len = GetWordBE(F.data() + p + 2);
        // A length below 2 would make len - 2 wrap around to a huge unsigned value, and one beyond
        // the file would yield a shortened payload.
        if (len < 2 || p + 2 + len > F.size())
            return false;
        Segs.push_back({code, F.substr(p + 4, len - 2)});
        p += 2 + len;
    }
    return false;
}

// The inverse of SplitJpeg: with unchanged segments it rebuilds the same bytes. The length field
// has 16 bits, so a payload may hold at most 65533 bytes.
std::string JoinJpeg(const std::vector<TSegment>& Segs, const std::string& Rest) {
    std::string f("\xFF\xD8", 2);
    for (const TSegment& s : Segs) {
        f.push_back('\xFF');
        f.push_back(static_cast<char>(s.Code));
        // The field includes its own two bytes, matching the len - 2 in SplitJpeg.
        const size_t len = s.Payload.size() + 2;
        f.push_back(static_cast<char>(len >> 8));
        f.push_back(static_cast<char>(len & 0xFF));
        f += s.Payload;
    }
    return f + Rest;
}

// ---------------------------------------------------------------- exiftool -j

// The values of Key in exiftool's JSON (a string, a number or an array of them).
std::vector<std::string> JsonValues(const std::string& Json, const std::string& Key) {
    std::vector<std::string> out;
    // With the quotes and the colon in the search text, a key is found only under its whole name.
    // The first occurrence counts. A missing key gives an empty vector, which differs from a key
    // with an empty value.
    const std::string k = "\"" + Key + "\":";
    size_t p = Json.find(k);
    if (p == std::string::npos)
        return out;
    p += k.size();
    // Both lambdas capture p by reference and move the same cursor, so the order of the calls
    // below is the order in which the text is consumed.
    auto skipWs = [&] {
        while (p < Json.size() && (Json[p] == ' ' || Json[p] == '\n' || Json[p] == '\r' || Json[p] == '\t'))
            ++p;
    };
    // Returns the value as text whatever its JSON type: a quoted string is unescaped, while a
    // number or a bare true is copied as written. This is why the callers can compare with "true"
    // as a string.
    auto value = [&]() -> std::string {
        skipWs();
        std::string v;
        if (p < Json.size() && Json[p] == '"') {
            for (++p; p < Json.size() && Json[p] != '"'; ++p) {
                // Handling the backslash together with the character after it keeps an escaped
                // quote from ending the string.
                if (Json[p] == '\\' && p + 1 < Json.size()) {
                    const char e = Json[++p];
                    if (e == 'u' && p + 4 < Json.size()) {
                        AppendUTF8(v, static_cast<char32_t>(std::stoul(Json.substr(p + 1, 4), nullptr, 16)));
                        p += 4;
                    } else {
                        // Besides \n and \t, the character after the backslash is taken as it is,
                        // which covers the escaped quote, backslash and slash.
                        v.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                    }
                } else {
                    v.push_back(Json[p]);
                }
            }
            // Steps over the closing quote, so that the array loop finds the comma or bracket
            // next.
            ++p;
        } else {
            // A bare value has no closing mark of its own and ends at the comma, brace, bracket or
            // line end after it. That character is left for the caller to look at.
            while (p < Json.size() && Json[p] != ',' && Json[p] != '}' && Json[p] != ']' && Json[p] != '\n')
                v.push_back(Json[p++]);
        }
        return v;
    };
    skipWs();
    // exiftool prints a list tag with several entries as an array and one with a single entry as a
    // plain value. Both forms end up as a vector here.
    if (p < Json.size() && Json[p] == '[') {
        ++p;
        for (;;) {
            out.push_back(value());
            skipWs();
            if (p >= Json.size() || Json[p] != ',')
                break;
            ++p;
        }
    } else {
        out.push_back(value());
    }
    return out;
}

} // namespace

// ===========================================================================
// The standard block

TEST(IPTCBlock, EmptyListGivesNoBlock) {
    // A list without items gives an empty vector in both forms, not a frame with nothing in it.
    // The next test shows the contrast: items that carry no data still produce the frame.
    TRSIPTCInfoList L;
    EXPECT_TRUE(L.SaveToStandardBuffer(true).empty());
    EXPECT_TRUE(L.SaveToStandardBuffer(false).empty());
}

// Neither item reaches the output: the version is written by the list itself and an empty text is
// left out. The wrapped form is then 22 bytes of head and a zero size. The bare form is the 7-byte
// version dataset, holding 2 and not the 4 supplied here, plus one zero byte to make the length
// even.
TEST(IPTCBlock, OnlyVersionAndEmptyItemsGiveTheBareFrame) {
    TRSIPTCInfoList L;
    L.AddBufferItem(2, 0, "\0\4", 2);
    L.AddStringItem(2, 120, "");
    const auto withHeader = L.SaveToStandardBuffer(true);
    ASSERT_EQ(withHeader.size(), 26u);
    EXPECT_EQ(AsString(withHeader).substr(0, 22), kWrapperHead);
    EXPECT_EQ(BE32(withHeader, 22), 0u);
    const auto bare = L.SaveToStandardBuffer(false);
    EXPECT_EQ(AsString(bare), std::string("\x1C\x02\x00\x00\x02\x00\x02\x00", 8));
}

TEST(IPTCBlock, CaptionSizesAndPadding) {
    // A dataset costs 5 bytes before its data: marker, record, dataset number and a two-byte
    // length. "Hello" gives 5 + 5 = 10 and "Hell" 5 + 4 = 9. Total counts the pad byte, SizeField
    // does not.
    const struct {
        std::string Caption;
        size_t Total;
        uint32_t SizeField;
    } cases[] = {
        {"Hello", 36, 10}, // 26 + 10, even
        {"Hell", 36, 9},   // 26 + 9 = 35, one pad byte not counted in the size field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        TRSIPTCInfoList L;
        L.AddStringItem(2, 120, c.Caption);
        const auto b = L.SaveToStandardBuffer(true);
        ASSERT_EQ(b.size(), c.Total);
        EXPECT_EQ(BE32(b, 22), c.SizeField);
        EXPECT_EQ(AsString(b).substr(26, 5 + c.Caption.size()),
                  std::string("\x1C\x02\x78\x00", 4) + static_cast<char>(c.Caption.size()) + c.Caption);
        // The reload must give exactly one item. The wrapped form carries no version dataset, and
        // the pad byte must not be taken for one.
        TRSIPTCInfoList R;
        EXPECT_TRUE(R.LoadFromStandardBuffer(b));
        EXPECT_EQ(Dump(R), (std::vector<std::string>{"2:120=" + c.Caption}));
    }
}

TEST(IPTCBlock, LengthFormsAtTheLimit) {
    // The top bit of the length word marks the extended form, so 32767 (0x7FFF) is the longest
    // data the short form can express and 32768 is the first to need the other.
    const struct {
        size_t Length;
        bool Extended;
    } cases[] = {{32767, false}, {32768, true}, {40000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Length);
        // Distinct first and last bytes make a copy that is shifted or cut short by one visible,
        // which a run of equal bytes would hide.
        std::string data(c.Length, 'd');
        data[0] = 'A';
        data.back() = 'Z';
        TRSIPTCInfoList L;
        L.AddBufferItem(2, 202, data.data(), static_cast<int32_t>(data.size()));
        const auto b = L.SaveToStandardBuffer(false);
        // version dataset, then this one
        const size_t at = 7;
        EXPECT_EQ(b[at], 0x1C);
        EXPECT_EQ(b[at + 1], 2);
        EXPECT_EQ(b[at + 2], 202);
        if (c.Extended) {
            // 0x80 0x04 is a length word with the top bit set and a count of 4, which says that
            // four bytes of real length follow.
            EXPECT_EQ(b[at + 3], 0x80);
            EXPECT_EQ(b[at + 4], 0x04);
            EXPECT_EQ(BE32(b, at + 5), c.Length);
        } else {
            EXPECT_EQ(GetWordBE(b.data() + at + 3), c.Length);
        }
        const auto h = L.SaveToStandardBuffer(true);
        // The extended header takes 9 bytes: the usual 5 and the four length bytes. For 32768
        // bytes of data the resource size is therefore 32777.
        EXPECT_EQ(BE32(h, 22), (c.Extended ? 9 : 5) + c.Length);
        for (const auto* block : {&b, &h}) {
            TRSIPTCInfoList R;
            EXPECT_TRUE(R.LoadFromStandardBuffer(*block));
            // The version dataset of the bare form comes back as an item of its own, 2:0, in front
            // of the tested one. The wrapped form has none.
            ASSERT_EQ(R.Count(), block == &b ? 2 : 1);
            EXPECT_EQ(ItemBytes(R, R.Count() - 1), data);
        }
    }
}

TEST(IPTCBlock, EnvelopeRecordsGoFirst) {
    // The coded character set (record 1) stands before the application record in the block
    // even when it comes later in the list; without the wrapper the record version leads the
    // application record.
    TRSIPTCInfoList L;
    L.AddStringItem(2, 25, "k");
    L.AddStringItem(1, 90, "\x1B%G");
    L.AddStringItem(2, 120, "c");
    // The datasets take 8 + 7 + 6 + 6 = 27 bytes and a zero byte makes it 28. "c" stands in a
    // separate literal because it is a hex digit and would otherwise be read as part of the \x01
    // escape before it.
    EXPECT_EQ(AsString(L.SaveToStandardBuffer(false)), std::string("\x1C\x01\x5A\x00\x03\x1B%G"
                                                                   "\x1C\x02\x00\x00\x02\x00\x02"
                                                                   "\x1C\x02\x19\x00\x01k"
                                                                   "\x1C\x02\x78\x00\x01"
                                                                   "c\0",
                                                                   28));
    const auto h = L.SaveToStandardBuffer(true);
    EXPECT_EQ(AsString(h).substr(26, 8), std::string("\x1C\x01\x5A\x00\x03\x1B%G", 8));
}

// ===========================================================================
// Parsing

TEST(IPTCParse, WorkedCases) {
    // The cases separate two ways of finding the first dataset. In a bare block leading garbage is
    // skipped and the last 0x1C of a run is the marker, so 1C 1C 02 78 is 2:120. Inside an IPTC
    // resource the start is known, so 1C 1C 5A is record 28, dataset 90. A dataset with an
    // impossible length ends the parsing but keeps those before it: length 9 with 5 bytes left
    // still returns true with 2:25.
    const struct {
        const char* Name;
        std::string Block;
        bool Result;
        std::vector<std::string> Items;
    } cases[] = {
        {"a run of 0x1C before the first dataset",
         std::string("\x1C\x1C\x02\x78\x00\x02"
                     "ab",
                     8),
         true,
         {"2:120=ab"}},
        {"wrapper without the IPTC resource",
         std::string("Photoshop 3.0\0", 14) + Resource(0x040A, "\x01") + Resource(0x040B, "http://a"),
         false,
         {}},
        {"wrapper text only", std::string("Photoshop 3.0\0", 14), false, {}},
        {"leading garbage", std::string("zz\x1C\x02\x19\x00\x01k", 8), true, {"2:25=k"}},
        {"no dataset", std::string("no datasets here"), false, {}},
        {"resource size ending in 0x1C",
         std::string("Photoshop 3.0\0", 14) +
             Resource(0x0404, std::string("\x1C\x02\x19\x00\x17", 5) + std::string(23, 'k')),
         true,
         {"2:25=" + std::string(23, 'k')}},
        {"record 0x1C first in the IPTC resource",
         std::string("Photoshop 3.0\0", 14) + Resource(0x0404, std::string("\x1C\x1C\x5A\x00\x01x", 6)),
         true,
         {"28:90=x"}},
        {"IPTC resource data not starting with a dataset",
         std::string("Photoshop 3.0\0", 14) + Resource(0x0404, std::string("\0\0\x1C\x02\x19\x00\x01k", 8)),
         true,
         {"2:25=k"}},
        {"dataset running past the end keeps the ones before",
         std::string("\x1C\x02\x19\x00\x01k\x1C\x02\x78\x00\x09short", 16),
         true,
         {"2:25=k"}},
        {"extended length with a 2-byte count",
         std::string("\x1C\x02\xCA\x80\x02\x00\x03xyz", 10),
         true,
         {"2:202=xyz"}},
        {"extended length with the top bit set",
         std::string("\x1C\x02\x19\x00\x01k\x1C\x02\xCA\x80\x04\xFF\xFF\xFF\xF0xx", 17),
         true,
         {"2:25=k"}},
        {"extended length with a zero count", std::string("\x1C\x02\xCA\x80\x00xx", 7), false, {}},
        {"dataset with no data at the very end",
         std::string("\x1C\x02\x19\x00\x01k\x1C\x02\x78\x00\x00", 11),
         true,
         {"2:25=k", "2:120="}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSIPTCInfoList L;
        // The item added beforehand shows that a load replaces the content. It has to be gone even
        // in the cases that return false, where the expected list is empty.
        L.AddStringItem(2, 5, "old");
        EXPECT_EQ(L.LoadFromStandardBuffer(c.Block.data(), static_cast<int32_t>(c.Block.size())), c.Result);
        EXPECT_EQ(Dump(L), c.Items);
        // The addition above had set the flag, so this shows that the load resets it, also when no
        // dataset was found.
        EXPECT_FALSE(L.UserChanged());
    }
}

TEST(IPTCParse, ResourceSizeHoldingA1CByteIsNotMistakenForData) {
    // 7,168 bytes of caption make the resource size 0x00001C05: a search for the first 0x1C
    // after the resource id lands inside the size field. The resource walk does not.
    TRSIPTCInfoList L;
    // The caption dataset takes 5 + 7168 = 7173 bytes (0x1C05) and the keyword 7 more. The size
    // field thus reads 00 00 1C 0C, with the 0x1C at offset 24, two bytes before the data.
    const std::string caption(7168, 'c');
    L.AddStringItem(2, 120, caption);
    L.AddStringItem(2, 25, "kw");
    const auto b = L.SaveToStandardBuffer(true);
    ASSERT_EQ(BE32(b, 22), 0x1C05u + 7u);
    // Also with the IPTC resource behind another one whose data holds 0x1C bytes.
    const std::string other = Resource(0x040B, "\x1C\x1C\x02\x19\x00\x01x");
    // substr(14) drops the block's own "Photoshop 3.0" signature, so the other resource can be
    // placed between a single signature and the IPTC resource.
    const std::string block = std::string("Photoshop 3.0\0", 14) + other + AsString(b).substr(14);
    for (const std::string& blk : {AsString(b), block}) {
        TRSIPTCInfoList R;
        EXPECT_TRUE(R.LoadFromStandardBuffer(blk.data(), static_cast<int32_t>(blk.size())));
        EXPECT_EQ(Dump(R), (std::vector<std::string>{"2:120=" + caption, "2:25=kw"}));
    }
}

TEST(IPTCParse, EveryCutOfABlockStaysInside) {
    TRSIPTCInfoList L;
    L.AddStringItem(2, 25, "alpha");
    L.AddStringItem(2, 25, "beta");
    // The temporary string lives only until the end of this statement. The later saves work
    // because the list holds its own copy of the bytes.
    L.AddBufferItem(2, 202, std::string(33000, 'p').data(), 33000);
    L.AddStringItem(2, 120, "caption");
    for (const bool header : {true, false}) {
        const auto b = L.SaveToStandardBuffer(header);
        // Cuts advance one byte at a time over the first 60 bytes. These hold the wrapper, the two
        // keywords and the extended length header, so each of those fields is split at each of its
        // positions. Strides of 997 then cross the long data without thousands of runs.
        for (size_t cut = 0; cut <= b.size(); cut += (cut < 60 || cut + 60 > b.size()) ? 1 : 997) {
            // A heap copy of exactly the cut bytes: AddressSanitizer sees any read past it.
            std::vector<uint8_t> part(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(cut));
            TRSIPTCInfoList R;
            // The result is not checked, since it depends on whether a complete dataset lies
            // before the cut.
            R.LoadFromStandardBuffer(part);
            // The list has four items, and the bare form adds the version dataset as a fifth. A
            // higher count would mean that items were made up from partial data.
            EXPECT_LE(R.Count(), header ? 4 : 5);
        }
    }
}

TEST(IPTCParse, UserChangedFollowsTheOperations) {
    const std::string block = std::string("\x1C\x02\x19\x00\x01k", 6);
    using Op = void (*)(TRSIPTCInfoList&);
    // The flag follows the kind of operation, not a comparison of contents: clearing a list that
    // is already empty sets it. Loading a block with data leaves it false, while an empty block or
    // the stream form sets it to true.
    const struct {
        const char* Name;
        Op Do;
        bool Expected;
    } cases[] = {
        {"create", [](TRSIPTCInfoList&) {}, false},
        {"load block", [](TRSIPTCInfoList& L) { L.LoadFromStandardBuffer("\x1C\x02\x19\x00\x01k", 6); },
         false},
        {"load empty block", [](TRSIPTCInfoList& L) { L.LoadFromStandardBuffer("", 0); }, true},
        {"add", [](TRSIPTCInfoList& L) { L.AddStringItem(2, 25, "x"); }, true},
        {"add buffer", [](TRSIPTCInfoList& L) { L.AddBufferItem(2, 25, "x", 1); }, true},
        {"insert", [](TRSIPTCInfoList& L) { L.InsertStringItem(0, 2, 25, "x"); }, true},
        {"clear", [](TRSIPTCInfoList& L) { L.Clear(); }, true},
        {"assign",
         [](TRSIPTCInfoList& L) {
             TRSIPTCInfoList S;
             L.Assign(&S);
         },
         true},
        {"load stream",
         [](TRSIPTCInfoList& L) {
             TRSIPTCInfoList S;
             TMemoryStream m;
             S.SaveToStream(m);
             // Saving leaves the position at the end of what was written, so the stream has to be
             // rewound before it can be read.
             m.SetPosition(0);
             L.LoadFromStream(m);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSIPTCInfoList L;
        c.Do(L);
        EXPECT_EQ(L.UserChanged(), c.Expected);
    }
    // The setters and deletion on a freshly loaded list.
    const std::vector<Op> edits = {
        [](TRSIPTCInfoList& L) { L.SetStrings(0, "y"); }, [](TRSIPTCInfoList& L) { L.SetRecordNumber(0, 3); },
        [](TRSIPTCInfoList& L) { L.SetDataSet(0, 3); }, [](TRSIPTCInfoList& L) { L.DeleteItem(0); }};
    for (Op e : edits) {
        TRSIPTCInfoList L;
        L.LoadFromStandardBuffer(block.data(), static_cast<int32_t>(block.size()));
        // Without a false starting value, the check after the edit would prove nothing.
        ASSERT_FALSE(L.UserChanged());
        e(L);
        EXPECT_TRUE(L.UserChanged());
    }
}

// ===========================================================================
// Items, stream form

TEST(IPTCList, AccessAndIndexRules) {
    TRSIPTCInfoList L;
    EXPECT_EQ(L.AddStringItem(2, 25, "one"), 0);
    EXPECT_EQ(L.AddBufferItem(2, 202, "\x00\x01\x02", 3), 1);
    // Inserting at 1 moves the binary item from index 1 to 2, where the next checks look for it.
    L.InsertStringItem(1, 2, 120, "cap");
    EXPECT_EQ(L.IndexOf(2, 120), 1);
    EXPECT_EQ(L.IndexOf(2, 121), -1);
    EXPECT_EQ(L.GetItemLength(2), 3);
    EXPECT_EQ(ItemBytes(L, 2), std::string("\x00\x01\x02", 3));
    // Out of range: empty answers from these three, errors from the rest.
    EXPECT_EQ(L.GetStrings(3), "");
    EXPECT_EQ(L.GetStrings(-1), "");
    EXPECT_EQ(L.GetItemData(3), nullptr);
    EXPECT_EQ(L.GetItemLength(-1), 0);
    EXPECT_THROW(L.GetRecordNumber(3), EListError);
    EXPECT_THROW(L.SetDataSet(-1, 1), EListError);
    EXPECT_THROW(L.SetStrings(3, "x"), EListError);
    EXPECT_THROW(L.DeleteItem(3), EListError);
    // The list has three items at this point, so 4 is beyond its end even for an insertion.
    EXPECT_THROW(L.InsertStringItem(4, 2, 25, "x"), EListError);
    // The comparison after this deletion also shows that the rejected calls above changed nothing:
    // exactly the two other items remain, in order.
    L.DeleteItem(0);
    EXPECT_EQ(Dump(L), (std::vector<std::string>{"2:120=cap", std::string("2:202=\0\1\2", 9)}));
}

TEST(IPTCList, StreamFormRoundTripAndAssign) {
    TRSIPTCInfoList L;
    L.AddStringItem(2, 25, "k1");
    // 70000 does not fit in 16 bits, so the round trip fails if the stream form stores lengths in
    // a word.
    L.AddBufferItem(2, 202, std::string(70000, '\xAB').data(), 70000);
    L.AddStringItem(2, 120, "");
    // The stream form keeps numbers that do not fit in a byte. -7 and 300 must come back
    // unchanged, which Dump compares.
    L.AddStringItem(-7, 300, "odd numbers");
    TMemoryStream s;
    L.SaveToStream(s);
    const auto* b = static_cast<const uint8_t*>(s.Memory());
    // The layout is a run of little-endian 32-bit values: a zero, the item count, and then for
    // each item its record, dataset and length followed by the data. The 2 at offset 16 is the
    // length of "k1".
    EXPECT_EQ(GetInt32LE(b), 0);
    EXPECT_EQ(GetInt32LE(b + 4), 4);
    EXPECT_EQ(GetInt32LE(b + 8), 2);
    EXPECT_EQ(GetInt32LE(b + 12), 25);
    EXPECT_EQ(GetInt32LE(b + 16), 2);
    s.SetPosition(0);
    TRSIPTCInfoList R;
    R.LoadFromStream(s);
    EXPECT_EQ(Dump(R), Dump(L));
    TRSIPTCInfoList C;
    C.Assign(&L);
    EXPECT_EQ(Dump(C), Dump(L));
    // Changing the source after Assign shows that the copy has its own data. With shared items, C
    // would read "changed" too.
    L.SetStrings(0, "changed");
    EXPECT_EQ(C.GetStrings(0), "k1");
}

TEST(IPTCList, LyingStreamFormsFailCleanly) {
    // Builds a stream with exactly one item, while Count and Len are written as given. They can
    // therefore contradict the bytes that really follow.
    auto form = [](int32_t Count, int32_t Len, const std::string& Data) {
        TMemoryStream s;
        WriteInt32LE(s, 0);
        WriteInt32LE(s, Count);
        WriteInt32LE(s, 2);
        WriteInt32LE(s, 25);
        WriteInt32LE(s, Len);
        s.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
        return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    };
    // In "second item missing" the first item is complete and the error comes only when the next
    // one is read, so it checks that a partly successful load does not leak into the list. A
    // length of 0x7FFFFFF0 would overflow a 32-bit sum of position and length.
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"count far above the bytes left", form(0x7FFFFFFF, 1, "a")},
        {"negative count", form(-3, 1, "a")},
        {"negative length", form(1, -1, "a")},
        {"length far beyond the end", form(1, 0x7FFFFFF0, "abc")},
        {"length one beyond the end", form(1, 4, "abc")},
        {"second item missing", form(2, 3, "abc")},
        {"cut in the header", std::string("\0\0\0\0\1\0", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSIPTCInfoList L;
        L.AddStringItem(2, 120, "kept");
        // Adding the item had set the flag. Clearing it first lets the last check tell whether the
        // failed load touched it.
        L.SetUserChanged(false);
        TMemoryStream s;
        s.WriteBuffer(c.Bytes.data(), static_cast<int64_t>(c.Bytes.size()));
        s.SetPosition(0);
        // Loading is all or nothing: on EReadError the list keeps both its old items and its flag.
        EXPECT_THROW(L.LoadFromStream(s), EReadError);
        EXPECT_EQ(Dump(L), (std::vector<std::string>{"2:120=kept"}));
        EXPECT_FALSE(L.UserChanged());
    }
}

// ===========================================================================
// Text encoding

TEST(IPTCText, StoredBytesFollowTheRule) {
    const struct {
        const char* Name;
        std::vector<std::string> Texts; // added as 2:120 in order
        bool UTF8;                      // the list declares UTF-8 afterwards
        std::vector<std::string> Stored;
    } cases[] = {
        {"ASCII as it is", {"plain"}, false, {"plain"}},
        {"Windows-1252 text in that code page",
         {"Caf\u00e9 \u20ac5"},
         false,
         {"Caf\xe9 \x80"
          "5"}},
        {"beyond Windows-1252: UTF-8 and the declaration",
         {"\u041f\u0440\u0438\u0432\u0435\u0442"},
         true,
         {"\u041f\u0440\u0438\u0432\u0435\u0442"}},
        {"earlier 8-bit texts are recoded when the list turns UTF-8",
         {"Caf\u00e9", "\u65e5\u672c"},
         true,
         {"Caf\u00e9", "\u65e5\u672c"}},
        {"8-bit bytes that would read as UTF-8 are not stored so", {"\u00c3\u00a9"}, true, {"\u00c3\u00a9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSIPTCInfoList L;
        for (const std::string& t : c.Texts)
            L.AddStringItem(2, 120, t);
        EXPECT_EQ(L.IsUTF8(), c.UTF8);
        EXPECT_EQ(Items(L, 2, 120, true), c.Stored);
        EXPECT_EQ(Items(L, 2, 120, false), c.Texts);
        // The declaration is appended (no index moves) and written in front of record 2.
        if (c.UTF8) {
            // The declaration is an ordinary item, 1:90, which the list adds by itself. None of
            // the cases puts it in.
            EXPECT_EQ(ItemBytes(L, L.IndexOf(1, 90)), "\x1B%G");
            if (c.Texts.size() > 1) {
                EXPECT_EQ(L.GetRecordNumber(0), 2); // earlier items keep their indexes
            }
            const auto b = L.SaveToStandardBuffer(true);
            EXPECT_EQ(AsString(b).substr(26, 8), std::string("\x1C\x01\x5A\x00\x03\x1B%G", 8));
        }
        // Loading the block gives the same texts back.
        TRSIPTCInfoList R;
        // The bare form also brings back the version dataset, which Items leaves out because it
        // asks for 2:120 only.
        ASSERT_TRUE(R.LoadFromStandardBuffer(L.SaveToStandardBuffer(false)));
        EXPECT_EQ(Items(R, 2, 120, false), c.Texts);
    }
}

TEST(IPTCText, SwitchingLeavesBinaryDatasetsAndOtherRecordsAlone) {
    TRSIPTCInfoList L;
    // E9 and 80 are both characters in Windows-1252, so a recoding that did not spare this dataset
    // would change these bytes.
    const std::string preview("\xFF\xD8\xE9\x80", 4);
    L.AddBufferItem(2, 202, preview.data(), 4);
    L.AddBufferItem(2, 0, "\x00\x04", 2);
    L.AddBufferItem(3, 10, "\xE9", 1);
    L.AddStringItem(2, 25, "Stra\u00dfe"); // Windows-1252
    EXPECT_EQ(ItemBytes(L, 3), "Stra\xdf"
                               "e");
    L.SetStrings(3, "\u0394\u03b5\u03bb\u03c4\u03b1"); // Greek: the list turns UTF-8
    EXPECT_TRUE(L.IsUTF8());
    EXPECT_EQ(ItemBytes(L, 0), preview);
    EXPECT_EQ(ItemBytes(L, 2), "\xE9");
    // Index 3 still names the same item because the declaration went to the end of the list.
    EXPECT_EQ(L.GetStrings(3), "\u0394\u03b5\u03bb\u03c4\u03b1");
    L.InsertStringItem(0, 2, 25, "na\u00efve"); // now stored as UTF-8
    EXPECT_EQ(ItemBytes(L, 0), "na\u00efve");
}

TEST(IPTCText, ReadingHonoursTheDeclaration) {
    // Without a declaration the bytes decide: C3 A9 is valid UTF-8 and is read as such, while a
    // lone E9 is not and is read as an 8-bit character. With the declaration there is no such
    // fallback, and the broken byte becomes U+FFFD.
    const struct {
        const char* Name;
        std::string Block;
        std::string Text;
    } cases[] = {
        {"8-bit without declaration",
         std::string("\x1C\x02\x78\x00\x04"
                     "Caf\xe9",
                     9),
         "Caf\u00e9"},
        {"UTF-8 without declaration",
         std::string("\x1C\x02\x78\x00\x05"
                     "Caf\xc3\xa9",
                     10),
         "Caf\u00e9"},
        {"UTF-8 declared",
         std::string("\x1C\x01\x5A\x00\x03\x1B%G\x1C\x02\x78\x00\x05"
                     "Caf\xc3\xa9",
                     18),
         "Caf\u00e9"},
        {"declared UTF-8 but broken bytes",
         std::string("\x1C\x01\x5A\x00\x03\x1B%G\x1C\x02\x78\x00\x04"
                     "Caf\xe9",
                     17),
         "Caf\ufffd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSIPTCInfoList L;
        ASSERT_TRUE(L.LoadFromStandardBuffer(c.Block.data(), static_cast<int32_t>(c.Block.size())));
        // The caption is looked up by its numbers because a declared block has the 1:90 item in
        // front of it.
        EXPECT_EQ(L.GetStrings(L.IndexOf(2, 120)), c.Text);
    }
}

// ===========================================================================
// Rewriting an existing Photoshop block

TEST(IPTCRewrite, OtherResourcesAreKeptByteForByte) {
    // Binary data with zero bytes, so the explicit length is needed to keep all 16 bytes.
    const std::string res03ED = Resource(0x03ED, std::string("\x01\x2C\0\0\0\1\0\1\x01\x2C\0\0\0\1\0\1", 16));
    const std::string res040A = Resource(0x040A, "\x01");           // odd size, padded
    const std::string res040B = Resource(0x040B, "http://x", "nm"); // with a name
    const std::string oldIptc = Resource(0x0404, std::string("\x1C\x02\x19\x00\x03old", 8));
    const std::string head("Photoshop 3.0\0", 14);

    TRSIPTCInfoList L;
    L.AddStringItem(2, 25, "new");
    L.AddStringItem(2, 120, "cap");
    // Two datasets of 5 + 3 bytes make 16. No version dataset stands in front, since these bytes
    // are the content of a wrapped resource.
    const std::string datasets("\x1C\x02\x19\x00\x03new\x1C\x02\x78\x00\x03"
                               "cap",
                               16);

    // The new IPTC resource takes the place of the first old one and later ones disappear; without
    // an old one it goes to the end. Zero padding after the last resource is accepted on input but
    // not written again.
    const struct {
        const char* Name;
        std::string Block;
        std::string Expected;
    } cases[] = {
        {"replaced in place", head + res03ED + oldIptc + res040A + res040B,
         head + res03ED + Resource(0x0404, datasets) + res040A + res040B},
        {"appended when absent", head + res03ED + res040A,
         head + res03ED + res040A + Resource(0x0404, datasets)},
        {"second IPTC resource dropped", head + oldIptc + res040A + oldIptc,
         head + Resource(0x0404, datasets) + res040A},
        {"trailing zero padding accepted", head + res040A + oldIptc + std::string(3, '\0'),
         head + res040A + Resource(0x0404, datasets)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto out = L.ReplaceInStandardBuffer(c.Block.data(), static_cast<int32_t>(c.Block.size()));
        EXPECT_EQ(AsString(out), c.Expected);
        TRSIPTCInfoList R;
        EXPECT_TRUE(R.LoadFromStandardBuffer(out));
        // Reading the result back guards against an expected string that was put together with the
        // same mistake as the output.
        EXPECT_EQ(Dump(R), Dump(L));
    }
}

TEST(IPTCRewrite, EmptyListAndMalformedBlocks) {
    const std::string head("Photoshop 3.0\0", 14);
    const std::string res040A = Resource(0x040A, "\x01");
    const std::string oldIptc = Resource(0x0404, std::string("\x1C\x02\x19\x00\x03old", 8));
    TRSIPTCInfoList Empty;
    std::string blk = head + oldIptc + res040A;
    // With nothing to store, the IPTC resource is removed instead of being written with size 0,
    // and the other resource stays.
    EXPECT_EQ(AsString(Empty.ReplaceInStandardBuffer(blk.data(), static_cast<int32_t>(blk.size()))),
              head + res040A);
    blk = head + oldIptc;
    // When the removed resource was the only one, the result is an empty vector and not a
    // signature without resources.
    EXPECT_TRUE(Empty.ReplaceInStandardBuffer(blk.data(), static_cast<int32_t>(blk.size())).empty());

    TRSIPTCInfoList L;
    L.AddStringItem(2, 25, "k");
    // These blocks lack the signature or break off inside a resource, so there is nothing to walk
    // through reliably. The result is then the same fresh block that SaveToStandardBuffer(true)
    // gives, and nothing of the input is carried over.
    for (const std::string& bad :
         {std::string("no photoshop block"), head + "8BIM\x04", head + "8BIM\x04\x04\0\0\0\0\1\0"}) {
        EXPECT_EQ(L.ReplaceInStandardBuffer(bad.data(), static_cast<int32_t>(bad.size())),
                  L.SaveToStandardBuffer(true));
    }
    // No existing block at all is handled the same way as a malformed one.
    EXPECT_EQ(L.ReplaceInStandardBuffer(nullptr, 0), L.SaveToStandardBuffer(true));
}

// ===========================================================================
// Cross-checks with exiftool

namespace {

std::string DataFile(const std::string& Name) {
    return std::string(RS_TEST_DATA) + "/jpeg/" + Name;
}

// Runs exiftool -j on a file; empty when it fails.
std::string ExiftoolJson(const std::string& File, const std::vector<std::string>& Extra = {}) {
    std::vector<std::string> args = {"exiftool", "-j"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    args.push_back(File);
    std::string out;
    // A non-zero exit code drops whatever was captured, so callers can tell failure by an empty
    // string.
    return rs::test::RunToolCapture(args, out) == 0 ? out : std::string();
}

// The file with an APP13 segment put right after SOI (replacing any APP13 it had).
std::string WithApp13(const std::string& Jpeg, const std::vector<uint8_t>& Payload) {
    std::vector<TSegment> segs;
    std::string rest;
    // EXPECT_TRUE marks the test as failed but does not stop it: the code below then goes on with
    // whatever SplitJpeg had collected.
    EXPECT_TRUE(SplitJpeg(Jpeg, segs, rest));
    // Old APP13 segments have to go first, otherwise the file would carry two blocks and a reader
    // might pick or merge the wrong one.
    std::erase_if(segs, [](const TSegment& s) { return s.Code == JPEG_APP13; });
    segs.insert(segs.begin(), TSegment{JPEG_APP13, AsString(Payload)});
    return JoinJpeg(segs, rest);
}

// Returns the payload of the first APP13 segment without looking at its content. An empty result
// means that there is none, so callers assert on it before parsing.
std::string App13Of(const std::string& Jpeg) {
    std::vector<TSegment> segs;
    std::string rest;
    EXPECT_TRUE(SplitJpeg(Jpeg, segs, rest));
    for (const TSegment& s : segs)
        if (s.Code == JPEG_APP13)
            return s.Payload;
    return {};
}

// The resources of a "Photoshop 3.0" block other than 0x0404, as their raw bytes.
std::vector<std::string> OtherResources(const std::string& Block) {
    std::vector<std::string> r;
    // Skips the 14 bytes of "Photoshop 3.0" with its terminator, which the caller must know to be
    // there.
    size_t p = 14;
    // 12 bytes are the smallest resource: signature 4, id 2, empty padded name 2 and size 4. The
    // walk ends at the first place without "8BIM", trailing padding included.
    while (p + 12 <= Block.size() && Block.compare(p, 4, "8BIM") == 0) {
        const uint16_t id = GetWordBE(Block.data() + p + 4);
        // Rounds the length byte plus name up to an even number: a name of 0 gives 2 and a name of
        // 2 gives 4. The size field can only be found after this.
        const size_t nameField = (1 + static_cast<uint8_t>(Block[p + 6]) + 1) & ~size_t(1);
        const size_t size = GetCardinalBE(Block.data() + p + 6 + nameField);
        // size & 1 adds the pad byte of odd data. A resource with no name and one byte of data
        // thus ends 6 + 2 + 4 + 1 + 1 = 14 bytes after its start.
        const size_t end = p + 6 + nameField + 4 + size + (size & 1);
        if (id != 0x0404)
            r.push_back(Block.substr(p, end - p));
        p = end;
    }
    return r;
}

} // namespace

TEST(IPTCExiftool, OurBlockReadsBackInExiftool) {
    RS_REQUIRE_TOOLS("exiftool");
    const std::string base = rs::test::ReadAll(DataFile("im_1x1.jpg"));
    ASSERT_FALSE(base.empty());
    // The three cases cover the encodings a list can end up with: plain ASCII, undeclared
    // Windows-1252 and declared UTF-8. exiftool takes undeclared IPTC text as Windows Latin 1 by
    // default, so the second case needs no 1:90 item.
    const struct {
        const char* Name;
        std::string Caption;
        std::vector<std::string> Keywords;
    } cases[] = {
        {"ASCII", "A plain caption", {"alpha", "beta", "gamma"}},
        {"Windows-1252 text", "Caf\u00e9 cr\u00e8me \u20ac", {"na\u00efve", "\u00dcber"}},
        {"text beyond Windows-1252",
         "\u041f\u0440\u0438\u0432\u0435\u0442, \u4e16\u754c",
         {"\u00e9t\u00e9", "\u03b1\u03b2"}},
    };
    rs::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSIPTCInfoList L;
        for (const std::string& k : c.Keywords)
            L.AddStringItem(2, 25, k);
        L.AddStringItem(2, 120, c.Caption);
        const std::string file = dir.File("ours.jpg");
        rs::test::WriteAll(file, WithApp13(base, L.SaveToStandardBuffer(true)));
        const std::string json = ExiftoolJson(file);
        ASSERT_FALSE(json.empty());
        EXPECT_EQ(JsonValues(json, "Keywords"), c.Keywords);
        EXPECT_EQ(JsonValues(json, "Caption-Abstract"), std::vector<std::string>{c.Caption});
    }
}

TEST(IPTCExiftool, ExiftoolBlockParsesAndIsRewrittenKeepingItsResources) {
    RS_REQUIRE_TOOLS("exiftool");
    rs::test::TempDir dir;
    const std::string file = dir.File("tool.jpg");
    rs::test::WriteAll(file, rs::test::ReadAll(DataFile("im_1x1.jpg")));
    // The two Photoshop tags make exiftool write resources next to the IPTC one, which gives the
    // rewrite below something to preserve.
    ASSERT_EQ(
        rs::test::RunTool({"exiftool", "-q", "-overwrite_original", "-Keywords=a", "-Keywords=b",
                           "-Caption-Abstract=x \u00e9", "-XMP-dc:Title=t", "-Photoshop:CopyrightFlag=true",
                           "-Photoshop:URL=http://example.org/x", file}),
        0);
    const std::string app13 = App13Of(rs::test::ReadAll(file));
    ASSERT_FALSE(app13.empty());

    TRSIPTCInfoList L;
    ASSERT_TRUE(L.LoadFromStandardBuffer(app13.data(), static_cast<int32_t>(app13.size())));
    const std::vector<std::string> keywords = Items(L, 2, 25, false);
    EXPECT_EQ(keywords, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(L.GetStrings(L.IndexOf(2, 120)), "x \u00e9");

    // Change the records and rewrite: the copyright flag and URL resources stay as they were.
    L.AddStringItem(2, 25, "c");
    L.SetStrings(L.IndexOf(2, 120), "y");
    const auto rewritten = L.ReplaceInStandardBuffer(app13.data(), static_cast<int32_t>(app13.size()));
    // Asserts that the tool really wrote both extra resources. Without this, the next comparison
    // could pass with two empty vectors.
    ASSERT_EQ(OtherResources(app13).size(), 2u);
    EXPECT_EQ(OtherResources(AsString(rewritten)), OtherResources(app13));

    // The same file is read and overwritten in one statement. This works because the argument,
    // with its ReadAll, is evaluated completely before WriteAll starts.
    rs::test::WriteAll(file, WithApp13(rs::test::ReadAll(file), rewritten));
    const std::string json = ExiftoolJson(file);
    EXPECT_EQ(JsonValues(json, "Keywords"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(JsonValues(json, "Caption-Abstract"), std::vector<std::string>{"y"});
    EXPECT_EQ(JsonValues(json, "URL"), std::vector<std::string>{"http://example.org/x"});
    EXPECT_EQ(JsonValues(json, "CopyrightFlag"), std::vector<std::string>{"true"});
}

TEST(IPTCExiftool, RealFileAgreesWithExiftool) {
    // A JPEG from another project's test images whose APP13 block was made by other software.
    const std::string jpeg = rs::test::ReadAll(DataFile("iptc.jpg"));
    const std::string app13 = App13Of(jpeg);
    ASSERT_FALSE(app13.empty());
    TRSIPTCInfoList L;
    ASSERT_TRUE(L.LoadFromStandardBuffer(app13.data(), static_cast<int32_t>(app13.size())));
    // Read before the tool is asked, so that the list's own result is compared with exiftool's and
    // neither side depends on keywords written into the test.
    const std::vector<std::string> keywords = Items(L, 2, 25, false);
    EXPECT_EQ(L.GetStrings(L.IndexOf(2, 90)), "Budapest");
    EXPECT_EQ(L.GetStrings(L.IndexOf(2, 101)), "Hungary");
    EXPECT_EQ(keywords.size(), 7u);
    // Stands after the parser checks, so those come first and do not depend on exiftool.
    RS_REQUIRE_TOOLS("exiftool");
    const std::string json = ExiftoolJson(DataFile("iptc.jpg"));
    EXPECT_EQ(JsonValues(json, "Keywords"), keywords);
    EXPECT_EQ(JsonValues(json, "City"), std::vector<std::string>{"Budapest"});
    EXPECT_EQ(JsonValues(json, "Country-PrimaryLocationName"), std::vector<std::string>{"Hungary"});
}
