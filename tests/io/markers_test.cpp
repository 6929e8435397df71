// JPEG marker list: editing, the order Sort gives for writing, and the stream form with
// lying counts and lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes.h"
#include "rsmarkers.h"

using namespace rs;

namespace {

// Builds the string from pointer and length, so zero bytes inside a payload survive and take part
// in the comparisons.
std::string Payload(const TRSMarkerList& L, int32_t i) {
    return std::string(reinterpret_cast<const char*>(L.GetMarkerData(i)), L.GetMarkerLength(i));
}

// The length is narrowed to 16 bits, so Data must stay within 65535 bytes; 65536 would wrap to a
// length of 0.
void Add(TRSMarkerList& L, uint8_t Code, const std::string& Data) {
    L.AddMarker(Code, Data.data(), static_cast<uint16_t>(Data.size()));
}

// "code:payload" of every marker, in order.
std::vector<std::string> MarkerDump(const TRSMarkerList& L) {
    std::vector<std::string> r;
    for (int32_t i = 0; i < L.Count(); ++i)
        r.push_back(std::to_string(L.GetMarkerType(i)) + ":" + Payload(L, i));
    return r;
}

// Lays out the 12-byte name, then the sequence number at offset 12 and the total at offset 13.
// Icc(2, 3) is chunk 2 of 3.
std::string Icc(uint8_t Seq, uint8_t Total) {
    std::string s("ICC_PROFILE", 12); // with its NUL
    s.push_back(static_cast<char>(Seq));
    s.push_back(static_cast<char>(Total));
    s += "profile-bytes";
    return s;
}

// The explicit lengths keep the zero bytes in these literals; without them each string would end
// at its first NUL. Here 4 letters, 2 zeros and 4 bytes of TIFF header make 10.
const std::string kExif = std::string("Exif\0\0II*\0", 10);
const std::string kXmp = std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);
const std::string kXmpExt1 = std::string("http://ns.adobe.com/xmp/extension/\0part1", 40);
const std::string kXmpExt2 = std::string("http://ns.adobe.com/xmp/extension/\0part2", 40);

} // namespace

TEST(MarkerList, EditingKeepsCodesAndPayloadsParallel) {
    TRSMarkerList L;
    Add(L, JPEG_APP0, "JFIF");
    Add(L, JPEG_COM, "one");
    // InsertMarker takes the payload before the code, while SetMarker and AddMarker take the code
    // first.
    L.InsertMarker(1, "mid", JPEG_APP1, 3);
    EXPECT_EQ(MarkerDump(L), (std::vector<std::string>{"224:JFIF", "225:mid", "254:one"}));
    L.SetMarker(0, JPEG_APP2, "xyz!", 4);
    EXPECT_EQ(L.GetMarkerType(0), JPEG_APP2);
    EXPECT_EQ(Payload(L, 0), "xyz!");
    EXPECT_EQ(L.IndexOf(JPEG_COM), 2);
    EXPECT_EQ(L.IndexOf(JPEG_APP13), -1);

    // The payload stream is the list's own, positioned at 0.
    TMemoryStream* s = L.GetMarkerStream(2);
    s->SetPosition(2);
    // This second call does the rewinding: it returns the same stream but moves it from 2 back to
    // 0, which the next check relies on.
    EXPECT_EQ(L.GetMarkerStream(2), s);
    EXPECT_EQ(s->Position(), 0);

    Add(L, JPEG_COM, "two");
    Add(L, JPEG_APP13, "iptc");
    // The two comments sit next to each other at indexes 2 and 3, so a deletion loop that steps
    // past the element moving into a freed slot would leave "two" behind.
    L.DeleteMarkerInstances(JPEG_COM);
    EXPECT_EQ(MarkerDump(L), (std::vector<std::string>{"226:xyz!", "225:mid", "237:iptc"}));
    // The codes are given in the opposite order to the list, showing that they act as a set and
    // the survivors keep their list order.
    L.ClearExcept({JPEG_APP13, JPEG_APP2});
    EXPECT_EQ(MarkerDump(L), (std::vector<std::string>{"226:xyz!", "237:iptc"}));
    L.DeleteMarker(0);
    EXPECT_EQ(MarkerDump(L), (std::vector<std::string>{"237:iptc"}));
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
}

TEST(MarkerList, IndexesOutsideTheListRaise) {
    TRSMarkerList L;
    Add(L, JPEG_APP0, "a");
    EXPECT_THROW(L.GetMarkerType(1), EListError);
    EXPECT_THROW(L.GetMarkerLength(-1), EListError);
    EXPECT_THROW(L.GetMarkerData(1), EListError);
    EXPECT_THROW(L.GetMarkerStream(1), EListError);
    EXPECT_THROW(L.DeleteMarker(1), EListError);
    EXPECT_THROW(L.SetMarker(1, JPEG_APP0, "a", 1), EListError);
    // With one marker, insertion accepts indexes 0 and 1, one more than the accessors do, so 2 is
    // the first index rejected.
    EXPECT_THROW(L.InsertMarker(2, "a", JPEG_APP0, 1), EListError);
    L.InsertMarker(1, "b", JPEG_APP0, 1); // at the end is allowed
    EXPECT_EQ(L.Count(), 2);
}

TEST(MarkerList, LargestAndEmptyPayloads) {
    TRSMarkerList L;
    const std::string big(65535, 'x');
    Add(L, JPEG_APP1, big);
    // A null data pointer is accepted together with length 0 and still adds a marker.
    L.AddMarker(JPEG_COM, nullptr, 0);
    EXPECT_EQ(L.GetMarkerLength(0), 65535);
    EXPECT_EQ(Payload(L, 0), big);
    EXPECT_EQ(L.GetMarkerLength(1), 0);
}

TEST(MarkerList, SortOrdersByCodeIccChunksBySequenceExifFirst) {
    // The worked case: chunk 2, XMP, APP0, EXIF, chunk 1.
    TRSMarkerList L;
    Add(L, JPEG_APP2, Icc(2, 2));
    Add(L, JPEG_APP1, kXmp);
    Add(L, JPEG_APP0, "JFIF");
    Add(L, JPEG_APP1, kExif);
    Add(L, JPEG_APP2, Icc(1, 2));
    L.Sort();
    EXPECT_EQ(MarkerDump(L), (std::vector<std::string>{"224:JFIF", "225:" + kExif, "225:" + kXmp,
                                                       "226:" + Icc(1, 2), "226:" + Icc(2, 2)}));
}

// The four APP2 markers arrive as chunk 3, other, chunk 1, chunk 2. The other block holds the
// second APP2 place while the chunks fill the first, third and fourth in sequence. A plain
// pairwise comparison can't express this: the other block would equal both chunk 3 and chunk 1,
// yet those two differ.
TEST(MarkerList, SortKeepsTheOrderOfEqualCodes) {
    // Extended XMP parts must follow the main packet in their order, several comments keep
    // their order, and an APP2 block of another kind keeps its place among the ICC chunks.
    TRSMarkerList L;
    Add(L, JPEG_COM, "c1");
    Add(L, JPEG_APP1, kXmp);
    Add(L, JPEG_APP2, Icc(3, 3));
    Add(L, JPEG_APP1, kXmpExt1);
    Add(L, JPEG_COM, "c2");
    Add(L, JPEG_APP2, "MPF-other");
    Add(L, JPEG_APP1, kXmpExt2);
    Add(L, JPEG_APP2, Icc(1, 3));
    Add(L, JPEG_APP1, kExif);
    Add(L, JPEG_COM, "c3");
    Add(L, JPEG_APP2, Icc(2, 3));
    for (int i = 0; i < 3; ++i) { // sorting again changes nothing
        L.Sort();
        EXPECT_EQ(MarkerDump(L), (std::vector<std::string>{
                                     "225:" + kExif, "225:" + kXmp, "225:" + kXmpExt1, "225:" + kXmpExt2,
                                     "226:" + Icc(1, 3), "226:MPF-other", "226:" + Icc(2, 3),
                                     "226:" + Icc(3, 3), "254:c1", "254:c2", "254:c3"}));
    }
}

TEST(MarkerList, ExifRecognisedOnlyByItsZeroTerminatedName) {
    TRSMarkerList L;
    Add(L, JPEG_APP1, kXmp);
    // Shares the four letters but has 'x' where the zero must be, and the next payload is too
    // short to hold the name. Neither may move ahead of the XMP packet.
    Add(L, JPEG_APP1, "Exifx-not");
    Add(L, JPEG_APP1, "Exi");
    L.Sort();
    EXPECT_EQ(Payload(L, 0), kXmp);
    // Five bytes, the name and one zero with nothing behind them, are enough to be recognised and
    // sorted first.
    Add(L, JPEG_APP1, std::string("Exif\0", 5));
    L.Sort();
    EXPECT_EQ(Payload(L, 0), std::string("Exif\0", 5));
    EXPECT_EQ(Payload(L, 1), kXmp);
}

TEST(MarkerList, StreamFormRoundTrip) {
    TRSMarkerList L;
    Add(L, JPEG_APP13, "iptc");
    Add(L, JPEG_APP0, "JFIF");
    L.AddMarker(JPEG_COM, nullptr, 0);
    Add(L, JPEG_APP1, std::string(65535, 'q'));
    TMemoryStream s;
    L.SaveToStream(s);
    // version 0, count, then code, length, payload per marker
    const auto* b = static_cast<const uint8_t*>(s.Memory());
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(GetInt32LE(b + 1), 4);
    EXPECT_EQ(b[5], JPEG_APP13);
    EXPECT_EQ(GetInt32LE(b + 6), 4);
    // 5 bytes of version and count, 5 bytes of code and length for each of 4 markers, then the
    // payloads: 65568 in all.
    EXPECT_EQ(s.Size(), 5 + 4 * 5 + 4 + 4 + 0 + 65535);

    s.SetPosition(0);
    TRSMarkerList R;
    // Loading replaces what the list held, so this marker must not appear in the result.
    Add(R, JPEG_COM, "old");
    R.LoadFromStream(s);
    EXPECT_EQ(MarkerDump(R), MarkerDump(L));
    // The load consumes exactly the bytes that were saved, so data following the list in a stream
    // would be next to read.
    EXPECT_EQ(s.Position(), s.Size());
}

TEST(MarkerList, LyingStreamFormsFailCleanly) {
    // Writes the count and lengths as given, independent of the data actually supplied, so each
    // can contradict the bytes that follow.
    auto form = [](int32_t Count, std::vector<std::pair<int32_t, std::string>> Entries) {
        TMemoryStream s;
        WriteByte(s, 0);
        WriteInt32LE(s, Count);
        for (auto& [len, data] : Entries) {
            WriteByte(s, JPEG_COM);
            WriteInt32LE(s, len);
            s.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
        }
        return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    };
    // The cases with a valid first entry matter for the unchanged list: a loader filling it
    // directly would have altered it before failing. The 65536 case supplies all its bytes, so
    // just the 16-bit length limit can reject it.
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"count far above the bytes left", form(0x7FFFFFFF, {{1, "a"}})},
        {"negative count", form(-1, {})},
        {"one entry more than present", form(2, {{1, "a"}})},
        {"negative length", form(1, {{-5, "abcde"}})},
        {"length beyond the end", form(1, {{1000000, "abc"}})},
        {"length above a marker's limit", form(1, {{65536, std::string(65536, 'z')}})},
        {"cut in the count", std::string("\0\1\0", 3)},
        {"nothing", std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSMarkerList L;
        Add(L, JPEG_APP0, "kept");
        TMemoryStream s;
        s.WriteBuffer(c.Bytes.data(), static_cast<int64_t>(c.Bytes.size()));
        s.SetPosition(0);
        EXPECT_THROW(L.LoadFromStream(s), EReadError);
        // A failed load leaves the earlier contents in place.
        EXPECT_EQ(MarkerDump(L), (std::vector<std::string>{"224:kept"}));
    }
}

TEST(MarkerList, AssignCopiesDeeply) {
    TRSMarkerList A, B;
    Add(A, JPEG_APP1, kExif);
    Add(A, JPEG_COM, "note");
    Add(B, JPEG_APP0, "gone");
    B.Assign(&A);
    EXPECT_EQ(MarkerDump(B), MarkerDump(A));
    // Changing the source after the copy would show through in B if the two lists shared payload
    // streams.
    A.SetMarker(0, JPEG_COM, "changed", 7);
    EXPECT_EQ(Payload(B, 0), kExif);
    // Assigning null leaves the list as it is instead of clearing it, and assigning a list to
    // itself must not empty it before copying.
    B.Assign(nullptr);
    EXPECT_EQ(B.Count(), 2);
    B.Assign(&B);
    EXPECT_EQ(B.Count(), 2);
}
