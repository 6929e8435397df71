// EXIF maker notes: every maker layout of the table read, served and written back, byte
// for byte against notes built here; relocation after the EXIF block moved; damaged notes;
// exiftool reading the notes we write; and the TIF tags reader.
#include <gtest/gtest.h>

#include <cstring>

#include "file_util.h"
#include "required_tool.h"
#include "rsstreams.h"
#include "rsxclasses.h"
#include "temp_dir.h"
#include "tiff_test_util.h"
#include "tool_runner.h"

using namespace rs;
using namespace rs::test;

namespace {

const std::string kMakernoteData = std::string(RS_TEST_DATA) + "/";

enum class THead { None, Tiff, IfdOffset };
enum class TBase { Abs, Header, Segment };
enum class TOrd { FromExif, FromHeader, LE, BE };

struct TKind {
    const char* name;
    std::string sig;
    THead head;
    TBase base;
    TOrd ord;
    const char* make; // for exiftool
};

const std::vector<TKind>& Kinds() {
    using namespace std::string_literals;
    static const std::vector<TKind> k = {
        {"SonyCam", "SONY CAM \0\0\0"s, THead::None, TBase::Abs, TOrd::FromExif, "SONY"},
        {"SonyDsc", "SONY DSC \0\0\0"s, THead::None, TBase::Abs, TOrd::FromExif, "SONY"},
        {"Nikon3", "Nikon\0\x02\x10\0\0"s, THead::Tiff, TBase::Header, TOrd::FromHeader, "NIKON CORPORATION"},
        {"Casio", "QVC\0\0\0"s, THead::None, TBase::Abs, TOrd::BE, "CASIO COMPUTER CO.,LTD."},
        {"Epson", "EPSON\0\x01\0"s, THead::None, TBase::Abs, TOrd::FromExif, "SEIKO EPSON CORP."},
        {"Nikon1", "Nikon\0\x01\0"s, THead::None, TBase::Abs, TOrd::FromExif, "NIKON"},
        {"Panasonic", "Panasonic\0\0\0"s, THead::None, TBase::Abs, TOrd::FromExif, "Panasonic"},
        {"Fujifilm", "FUJIFILM"s, THead::IfdOffset, TBase::Header, TOrd::LE, "FUJIFILM"},
        {"Leica", "LEICA\0\0\0"s, THead::None, TBase::Header, TOrd::FromExif, "LEICA"},
        {"Olympus", "OLYMP\0\x02\0"s, THead::None, TBase::Segment, TOrd::FromExif, "OLYMPUS OPTICAL CO.,LTD"},
        {"Nikon3b", "Nikon\0\x02\x11\0\0"s, THead::Tiff, TBase::Header, TOrd::FromHeader,
         "NIKON CORPORATION"},
        {"Nikon3c", "Nikon\0\x02\0\0\0"s, THead::Tiff, TBase::Header, TOrd::FromHeader, "NIKON CORPORATION"},
        {"Plain", ""s, THead::None, TBase::Abs, TOrd::FromExif, "Canon"},
    };
    return k;
}

// The byte order a note of this kind is stored in when the EXIF around it is ExifLE (for
// notes with their own header, HeaderLE is the header's order).
bool NoteLE(const TKind& k, bool ExifLE, bool HeaderLE) {
    switch (k.ord) {
    case TOrd::FromExif:
        return ExifLE;
    case TOrd::FromHeader:
        return HeaderLE;
    case TOrd::LE:
        return true;
    case TOrd::BE:
        return false;
    }
    return true;
}

struct TNoteEntry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> data; // in the note's order
};

// The entries every test note holds: values inline and out of line, of several types.
std::vector<TNoteEntry> NoteEntries(bool le) {
    TOrder o{le};
    auto ent = [&](uint16_t tag, uint16_t type, std::vector<uint64_t> v) {
        TTestEntry e = Ent(o, tag, type, std::move(v));
        return TNoteEntry{tag, type, static_cast<uint32_t>(e.count), e.data};
    };
    auto str = [](uint16_t tag, uint16_t type, const std::string& s) {
        return TNoteEntry{tag, type, static_cast<uint32_t>(s.size()),
                          std::vector<uint8_t>(s.begin(), s.end())};
    };
    using namespace std::string_literals;
    return {
        str(0x0001, 7, "0210"),                         // UNDEFINED, inline
        ent(0x0002, 3, {0, 200}),                       // SHORT pair, inline
        str(0x0004, 2, "NORMAL \0"s),                   // ASCII, out of line
        ent(0x0005, 5, {7, 2}),                         // RATIONAL, out of line
        ent(0x0007, 3, {1, 2, 3}),                      // SHORT array, out of line (odd length)
        ent(0x0010, 4, {123456}),                       // LONG, inline
        ent(0x0084, 5, {18, 1, 55, 1, 35, 10, 56, 10}), // RATIONAL array, out of line
    };
}

// A note laid out as the handler writes it: signature, header, directory, a zero
// next-directory offset, then the out-of-line blocks in entry order, each padded to an even
// length from the note's start. NotePos is the note's stream position, SegPos the position
// rsmnEXIFSegment offsets count from.
std::vector<uint8_t> BuildNote(const TKind& k, bool le, int64_t NotePos, int64_t SegPos,
                               std::vector<TNoteEntry> entries = {}, int32_t countOverride = -1) {
    if (entries.empty())
        entries = NoteEntries(le);
    TOrder o{le};
    std::vector<uint8_t> b(k.sig.begin(), k.sig.end());
    int64_t headerPos = 0;
    if (k.head == THead::Tiff) {
        headerPos = static_cast<int64_t>(b.size());
        const uint8_t ii[] = {'I', 'I', 42, 0, 8, 0, 0, 0}, mm[] = {'M', 'M', 0, 42, 0, 0, 0, 8};
        b.insert(b.end(), le ? ii : mm, (le ? ii : mm) + 8);
    } else if (k.head == THead::IfdOffset) {
        TOrder{true}.Put(b, b.size() + 4, 4);
    }
    const size_t dir = b.size();
    o.Put(b, countOverride >= 0 ? uint64_t(countOverride) : entries.size(), 2);
    b.resize(b.size() + 12 * entries.size() + 4, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        std::vector<uint8_t> ent;
        o.Put(ent, e.tag, 2);
        o.Put(ent, e.type, 2);
        o.Put(ent, e.count, 4);
        if (e.data.size() <= 4) {
            ent.insert(ent.end(), e.data.begin(), e.data.end());
            ent.resize(12, 0);
        } else {
            const auto place = static_cast<int64_t>(b.size());
            int64_t value = 0;
            switch (k.base) {
            case TBase::Abs:
                value = NotePos + place;
                break;
            case TBase::Header:
                value = place - headerPos;
                break;
            case TBase::Segment:
                value = NotePos + place - SegPos;
                break;
            }
            o.Put(ent, static_cast<uint64_t>(value), 4);
            b.insert(b.end(), e.data.begin(), e.data.end());
            if (b.size() & 1)
                b.push_back(0);
        }
        std::memcpy(b.data() + dir + 2 + 12 * i, ent.data(), 12);
    }
    return b;
}

// A stream with Pos filler bytes, the note, and some bytes after it.
std::unique_ptr<TMemoryStream> NoteStream(const std::vector<uint8_t>& note, int64_t Pos) {
    std::vector<uint8_t> b(static_cast<size_t>(Pos), 0xA5);
    b.insert(b.end(), note.begin(), note.end());
    b.resize(b.size() + 9, 0x5A);
    auto s = StreamOf(b);
    s->SetPosition(Pos);
    return s;
}

void ExpectNoteValues(const TRSTagsHandler& h) {
    EXPECT_EQ(h.TagsCount(), 7);
    EXPECT_EQ(h.GetMiniString(0x0001), "0210");
    EXPECT_EQ(h.GetDataType(0x0001), 7);
    EXPECT_EQ(h.GetIntegerIndexed(0x0002, 0), 0);
    EXPECT_EQ(h.GetIntegerIndexed(0x0002, 1), 200);
    EXPECT_EQ(h.GetString(0x0004), std::string("NORMAL \0", 8));
    EXPECT_EQ(h.TagLength(0x0004), 8);
    EXPECT_DOUBLE_EQ(h.GetRational(0x0005, -1), 3.5);
    std::vector<int64_t> a;
    EXPECT_EQ(h.GetIntegerArray(0x0007, a), 3);
    EXPECT_EQ(a, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(h.GetInteger(0x0010), 123456);
    EXPECT_DOUBLE_EQ(h.GetRationalIndexed(0x0084, 2, -1), 3.5);
    EXPECT_DOUBLE_EQ(h.GetRationalIndexed(0x0084, 3, -1), 5.6);
    auto raw = h.GetRawData(0x0004);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->size(), 8u);
    EXPECT_FALSE(h.TagExists(0x0099));
    EXPECT_EQ(h.GetDataType(0x0099), 0);
    EXPECT_EQ(h.GetInteger(0x0099), 0);
    EXPECT_DOUBLE_EQ(h.GetRational(0x0099, 4.5), 4.5);
}

struct TCase {
    const TKind* kind;
    bool exifLE;
    bool headerLE;
};

std::vector<TCase> AllCases() {
    std::vector<TCase> c;
    for (const auto& k : Kinds())
        for (bool exif : {true, false})
            for (bool head : {true, false}) {
                if (k.head != THead::Tiff && !head)
                    continue;
                c.push_back({&k, exif, head});
            }
    return c;
}

void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.kind->name << (c.exifLE ? " in II" : " in MM") << (c.headerLE ? "" : ", note MM");
}

std::string CaseName(const TCase& c) {
    return std::string(c.kind->name) + (c.exifLE ? "_ExifII" : "_ExifMM") +
           (c.kind->head == THead::Tiff ? (c.headerLE ? "_NoteII" : "_NoteMM") : "");
}

} // namespace

class MakerNoteKinds : public ::testing::TestWithParam<TCase> {};

// A note of each kind is recognised, read in its own byte order with its own offset base,
// serves its values, and is written back byte for byte as such a note is laid out at the new
// place; what was written reads back the same.
TEST_P(MakerNoteKinds, ReadServeWriteReadBack) {
    const TCase c = GetParam();
    const TKind& k = *c.kind;
    const bool le = NoteLE(k, c.exifLE, c.headerLE);
    const int64_t pos = 101, seg = 7;
    const auto note = BuildNote(k, le, pos, seg);
    auto s = NoteStream(note, pos);

    TRSTagsHandler h;
    ASSERT_TRUE(h.ReadFromStream(*s, static_cast<int32_t>(note.size()), c.exifLE, seg, true));
    EXPECT_EQ(h.EXIFMakerInfo().signature, k.sig);
    EXPECT_EQ(h.LittleEndian(), le);
    EXPECT_EQ(h.UnparsedData(), note);
    ExpectNoteValues(h);

    // Written elsewhere (an odd position, another segment base): the layout of that place.
    for (int64_t at : {int64_t(0), int64_t(37), int64_t(1000)}) {
        SCOPED_TRACE(at);
        TMemoryStream out;
        std::vector<uint8_t> fill(static_cast<size_t>(at), 0);
        if (at)
            out.WriteBuffer(fill.data(), at);
        const int32_t len = h.WriteToStream(out, 3);
        EXPECT_EQ(len, static_cast<int32_t>(note.size()));
        EXPECT_EQ(out.Position(), at + len);
        auto bytes = BytesOf(out);
        bytes.erase(bytes.begin(), bytes.begin() + at);
        EXPECT_EQ(bytes, BuildNote(k, le, at, 3));

        TRSTagsHandler back;
        out.SetPosition(at);
        ASSERT_TRUE(back.ReadFromStream(out, len, c.exifLE, 3, true));
        ExpectNoteValues(back);
        EXPECT_EQ(BytesOf(back.Data()), BytesOf(h.Data()));
    }

    // A deep copy serves the same values and writes the same bytes.
    TRSTagsHandler copy;
    copy.Assign(h);
    h.Clear();
    ExpectNoteValues(copy);
    EXPECT_EQ(copy.UnparsedData(), note);
    EXPECT_EQ(h.TagsCount(), 0);
    EXPECT_EQ(h.UnparsedDataLength(), 0);
    TMemoryStream out;
    EXPECT_EQ(copy.WriteToStream(out, seg), static_cast<int32_t>(note.size()));
}

// The EXIF block around a note moves: after the relocator, the note's bytes are those of
// a note written at the new place (offsets that count from the note itself stay), and it
// reads back to the same data, byte for byte.
TEST_P(MakerNoteKinds, RelocationIsByteExact) {
    const TCase c = GetParam();
    const TKind& k = *c.kind;
    const bool le = NoteLE(k, c.exifLE, c.headerLE);
    const int64_t at = 40;
    for (int64_t move : {int64_t(6), int64_t(1001), int64_t(70000)}) {
        SCOPED_TRACE(move);
        TRSTagsHandler h;
        auto src = NoteStream(BuildNote(k, le, at, 0), at);
        ASSERT_TRUE(h.ReadFromStream(*src, static_cast<int32_t>(src->Size() - at - 9), c.exifLE, 0, true));

        // The block written at 'at', then moved by 'move' bytes with the reference point
        // (the header the offsets count from) staying at 0.
        TMemoryStream block;
        std::vector<uint8_t> fill(static_cast<size_t>(at), 0x11);
        block.WriteBuffer(fill.data(), at);
        const int32_t len = h.WriteToStream(block, 0);
        ASSERT_GT(len, 0);
        std::vector<uint8_t> moved(static_cast<size_t>(move), 0x22);
        const auto bb = BytesOf(block);
        moved.insert(moved.end(), bb.begin(), bb.end());
        auto ms = StreamOf(moved);
        TRSTagsHandlerRelocator rel(*ms, at + move, move, c.exifLE);
        const int32_t changed = rel.Relocate();
        EXPECT_EQ(changed, k.base == TBase::Header ? 0 : 4);

        // Oracle: the note written right at the new place.
        TMemoryStream direct;
        std::vector<uint8_t> fill2(static_cast<size_t>(at + move), 0);
        direct.WriteBuffer(fill2.data(), at + move);
        ASSERT_EQ(h.WriteToStream(direct, 0), len);
        auto got = BytesOf(*ms);
        auto want = BytesOf(direct);
        EXPECT_TRUE(std::equal(got.begin() + at + move, got.end(), want.begin() + at + move, want.end()));
        // Nothing else changed.
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + at + move, moved.begin()));

        TRSTagsHandler back;
        ms->SetPosition(at + move);
        ASSERT_TRUE(back.ReadFromStream(*ms, len, c.exifLE, 0, true));
        EXPECT_EQ(BytesOf(back.Data()), BytesOf(h.Data()));
        ExpectNoteValues(back);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MakerNoteKinds, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return CaseName(info.param); });

// ---------------------------------------------------------------------------
// Edge cases and damaged notes

TEST(MakerNote, IdentifiesByThePrefixOnly) {
    EXPECT_EQ(MakerNoteDeviceTable().size(), 12u);
    const std::string fuji = "FUJIFILM\x0c\0\0\0";
    auto i = IdentifyMakerNote(reinterpret_cast<const uint8_t*>(fuji.data()), 12);
    EXPECT_EQ(i.signature, "FUJIFILM");
    EXPECT_EQ(i.headerType, TRSMakerNoteHeaderType::rsmnIFDOFFSET);
    EXPECT_EQ(i.byteOrder, TRSMakerNoteByteOrder::rsboLittleEndian);
    const std::string canon = "\x05\x00\x01\x00";
    i = IdentifyMakerNote(reinterpret_cast<const uint8_t*>(canon.data()), 4);
    EXPECT_TRUE(i.signature.empty());
    EXPECT_EQ(i.base, TRSMakerNoteBase::rsmnAbsolute);
    EXPECT_EQ(i.byteOrder, TRSMakerNoteByteOrder::rsboFromEXIF);
    EXPECT_TRUE(IdentifyMakerNote(nullptr, 0).signature.empty());
}

// Nikon type 3 with a big-endian header in a little-endian EXIF: read big-endian, written
// with the same signature, an "MM" header pointing 8 bytes on, offsets from that header.
TEST(MakerNote, NikonBigEndianHeader) {
    const TKind& k = Kinds()[2];
    const auto note = BuildNote(k, false, 0, 0);
    auto s = NoteStream(note, 500);
    TRSTagsHandler h;
    ASSERT_TRUE(h.ReadFromStream(*s, static_cast<int32_t>(note.size()), true, 0, true));
    EXPECT_FALSE(h.LittleEndian());
    EXPECT_EQ(h.EXIFMakerInfo().TIFFHeader.Id, TIFF_MM);
    EXPECT_EQ(h.EXIFMakerInfo().TIFFHeader.Ver, 42);
    TMemoryStream out;
    out.WriteBuffer("0123456789", 10);
    ASSERT_GT(h.WriteToStream(out, 0), 0);
    const auto b = BytesOf(out);
    EXPECT_EQ(std::string(b.begin() + 10, b.begin() + 20), k.sig);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 20, b.begin() + 28),
              (std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}));
    EXPECT_EQ(h.EXIFMakerInfo().TIFFHeader.PosIFD, 8u);
}

// FUJIFILM: little-endian, directory at the offset after the signature; written with 12.
TEST(MakerNote, FujifilmOffsetIsTwelve) {
    const TKind& k = Kinds()[7];
    const auto note = BuildNote(k, true, 0, 0);
    auto s = NoteStream(note, 3);
    TRSTagsHandler h;
    ASSERT_TRUE(h.ReadFromStream(*s, static_cast<int32_t>(note.size()), false, 0, true));
    EXPECT_TRUE(h.LittleEndian());
    TMemoryStream out;
    ASSERT_GT(h.WriteToStream(out, 0), 0);
    const auto b = BytesOf(out);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), (std::vector<uint8_t>{12, 0, 0, 0}));
}

// A note of no known maker in a big-endian EXIF is read big-endian; it keeps that order when
// written, so that it still reads as the same note.
TEST(MakerNote, UnknownNoteKeepsItsByteOrder) {
    const TKind& k = Kinds().back();
    const auto note = BuildNote(k, false, 64, 0);
    auto s = NoteStream(note, 64);
    TRSTagsHandler h;
    ASSERT_TRUE(h.ReadFromStream(*s, static_cast<int32_t>(note.size()), false, 0, true));
    EXPECT_FALSE(h.LittleEndian());
    TMemoryStream out;
    out.WriteBuffer(std::vector<uint8_t>(64, 0).data(), 64);
    ASSERT_GT(h.WriteToStream(out, 0), 0);
    auto b = BytesOf(out);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 64, b.end()), note);
}

// More entries than 256 or than the note's size allows: not parsed; the raw bytes stay
// unless clearOnFail.
TEST(MakerNote, UnparseableNotes) {
    const TKind& k = Kinds().back();
    std::vector<TNoteEntry> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({static_cast<uint16_t>(i), 3, 1, {1, 0}});
    const auto note = BuildNote(k, true, 0, 0, many);
    for (bool clear : {false, true}) {
        auto s = NoteStream(note, 0);
        TRSTagsHandler h;
        EXPECT_FALSE(h.ReadFromStream(*s, static_cast<int32_t>(note.size()), true, 0, clear));
        EXPECT_EQ(h.TagsCount(), 0);
        EXPECT_EQ(h.Data().Size(), 0);
        EXPECT_EQ(h.UnparsedDataLength(), clear ? 0 : static_cast<int32_t>(note.size()));
    }
    // A count beyond what 40 bytes can hold; a Nikon note too short for its header; 1 byte.
    std::vector<uint8_t> liar = {0xFF, 0x00};
    liar.resize(40, 0);
    const std::string shortNikon("Nikon\0\x02\x10\0\0MM\0", 13);
    for (const auto& bytes :
         {liar, std::vector<uint8_t>(shortNikon.begin(), shortNikon.end()), std::vector<uint8_t>{7}}) {
        auto s = NoteStream(bytes, 0);
        TRSTagsHandler h;
        EXPECT_FALSE(h.ReadFromStream(*s, static_cast<int32_t>(bytes.size()), true, 0, false));
        EXPECT_EQ(h.TagsCount(), 0);
    }
    TRSTagsHandler h;
    auto s = NoteStream({1}, 0);
    h.ReadFromStream(*s, 1, true, 0, false);
    EXPECT_EQ(h.UnparsedDataLength(), 0); // a note of one byte leaves the handler empty
}

// A note that ends before all the entries its count announces: the table holds the entries
// actually read, and Data announces no more than that.
TEST(MakerNote, CountMatchesTheEntriesRead) {
    const TKind& k = Kinds()[1];
    auto note = BuildNote(k, true, 0, 0);
    // Keep the signature, the count (7) and six whole entries plus half of the seventh:
    // room enough for the count's entries (84 bytes) but not where they start.
    note.resize(12 + 2 + 6 * 12 + 6);
    auto s = NoteStream(note, 0);
    TRSTagsHandler h;
    ASSERT_TRUE(h.ReadFromStream(*s, static_cast<int32_t>(note.size()), true, 0, true));
    EXPECT_EQ(h.TagsCount(), 6);
    const auto d = BytesOf(h.Data());
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d[0] | (d[1] << 8), 6);
    EXPECT_EQ(h.GetMiniString(0x0001), "0210");
    EXPECT_EQ(h.GetInteger(0x0010), 123456);
    EXPECT_FALSE(h.TagExists(0x0084));
    // Out-of-line data lay beyond the cut: such entries keep tag and type, count and value 0.
    EXPECT_TRUE(h.TagExists(0x0004));
    EXPECT_EQ(h.TagLength(0x0004), 0);
    EXPECT_EQ(h.GetString(0x0004), "");
    // Written back: six entries.
    TMemoryStream out;
    ASSERT_GT(h.WriteToStream(out, 0), 0);
    TRSTagsHandler back;
    out.SetPosition(0);
    ASSERT_TRUE(back.ReadFromStream(out, static_cast<int32_t>(out.Size()), true, 0, true));
    EXPECT_EQ(back.TagsCount(), 6);
    EXPECT_EQ(back.GetIntegerIndexed(0x0002, 1), 200);
}

// Entries whose data lie outside the note, and entries that all claim the whole note: the
// copies stay bounded.
TEST(MakerNote, DataOutsideTheNoteAndOverlaps) {
    const TKind& k = Kinds().back();
    auto note = BuildNote(k, true, 0, 0, {{0x20, 7, 8, std::vector<uint8_t>(8, 'z')}});
    TOrder o{true};
    std::vector<uint8_t> b;
    o.Put(b, 256, 2);
    for (int i = 0; i < 256; ++i) {
        o.Put(b, static_cast<uint64_t>(i), 2);
        o.Put(b, 7, 2);
        o.Put(b, 2 + 256 * 12 + 4 + 16, 4); // every entry claims the whole note
        o.Put(b, 0, 4);
    }
    o.Put(b, 0, 4);
    b.resize(b.size() + 16, 'q');
    const int64_t noteSize = static_cast<int64_t>(b.size());
    auto s = NoteStream(b, 0);
    TRSTagsHandler h;
    ASSERT_TRUE(h.ReadFromStream(*s, static_cast<int32_t>(noteSize), true, 0, true));
    EXPECT_EQ(h.TagsCount(), 256);
    EXPECT_LE(h.Data().Size(), 2 + 256 * 12 + 2 * noteSize);
    EXPECT_EQ(h.TagLength(0), noteSize);
    EXPECT_EQ(h.TagLength(255), 0); // beyond the bound: count and value 0

    // Absolute offsets that point before the note (laid out for position 0, read at 50).
    auto s2 = NoteStream(note, 50);
    TRSTagsHandler h2;
    ASSERT_TRUE(h2.ReadFromStream(*s2, static_cast<int32_t>(note.size()), true, 0, true));
    EXPECT_TRUE(h2.TagExists(0x20));
    EXPECT_EQ(h2.TagLength(0x20), 0);
    EXPECT_FALSE(h2.GetRawData(0x20).has_value() && !h2.GetRawData(0x20)->empty());
}

// The callback sees every entry with its stream position and its stored bytes.
TEST(MakerNote, AddTagCallback) {
    const TKind& k = Kinds()[0];
    const auto note = BuildNote(k, false, 20, 0);
    auto s = NoteStream(note, 20);
    std::vector<std::pair<int64_t, uint16_t>> seen;
    TRSTagsHandler h;
    ASSERT_TRUE(h.ReadFromStream(*s, static_cast<int32_t>(note.size()), false, 0, true,
                                 [&](int64_t pos, bool le, uint8_t(&tag)[12]) {
                                     EXPECT_FALSE(le);
                                     seen.emplace_back(pos, static_cast<uint16_t>((tag[0] << 8) | tag[1]));
                                 }));
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0], (std::pair<int64_t, uint16_t>{20 + 12 + 2, 1}));
    EXPECT_EQ(seen[6], (std::pair<int64_t, uint16_t>{20 + 12 + 2 + 6 * 12, 0x84}));
}

TEST(MakerNote, TooLargeToWrite) {
    const TKind& k = Kinds().back();
    const auto note = BuildNote(k, true, 0, 0, {{0x20, 7, 70000, std::vector<uint8_t>(70000, 1)}});
    auto s = NoteStream(note, 0);
    TRSTagsHandler h;
    ASSERT_TRUE(h.ReadFromStream(*s, static_cast<int32_t>(note.size()), true, 0, true));
    EXPECT_EQ(h.TagLength(0x20), 70000);
    TMemoryStream out;
    out.WriteBuffer("abc", 3);
    EXPECT_EQ(h.WriteToStream(out, 0), 0);
    EXPECT_EQ(out.Size(), 3);
    EXPECT_EQ(out.Position(), 3);
}

TEST(MakerNote, UnparsedReadAndSetter) {
    auto s = NoteStream({1, 2, 3, 4, 5}, 2);
    TRSTagsHandler h;
    h.ReadFromStreamUnparse(*s, 100); // more than the stream has: what there is
    EXPECT_EQ(h.UnparsedDataLength(), 5 + 9);
    h.SetUnparsedData({9, 9});
    EXPECT_EQ(h.UnparsedData(), (TRSArrayOfByte{9, 9}));
    h.SetUnparsedData({});
    EXPECT_EQ(h.UnparsedDataLength(), 0);
}

// Data written directly (as the camera RAW reader does) is served after Update.
TEST(MakerNote, DataFilledDirectly) {
    TRSTagsHandler h;
    TOrder o{true};
    std::vector<uint8_t> d;
    o.Put(d, 2, 2);
    for (auto [tag, n, pos] : {std::tuple{1, 3, 26}, std::tuple{2, 1, 0x0005}}) {
        o.Put(d, static_cast<uint64_t>(tag), 2);
        o.Put(d, 3, 2);
        o.Put(d, static_cast<uint64_t>(n), 4);
        o.Put(d, static_cast<uint64_t>(pos), 4);
    }
    for (uint64_t v : {10, 20, 30})
        o.Put(d, v, 2);
    h.Data().WriteBuffer(d.data(), static_cast<int64_t>(d.size()));
    h.Update();
    EXPECT_EQ(h.TagsCount(), 2);
    EXPECT_EQ(h.GetIntegerIndexed(1, 2), 30);
    EXPECT_EQ(h.GetInteger(2), 5);
    // A count word that promises more than Data holds is cut to what it holds.
    d[0] = 200;
    h.Data().SetSize(0);
    h.Data().WriteBuffer(d.data(), static_cast<int64_t>(d.size()));
    h.Update();
    EXPECT_EQ(h.TagsCount(), 2);
}

// ---------------------------------------------------------------------------
// The relocator reads only the note's head and directory.

namespace {

class TCountingStream : public TStream {
  public:
    explicit TCountingStream(TStream& Inner) : fInner(Inner) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t n = fInner.Read(Buffer, Count);
        fRead += std::max<int64_t>(n, 0);
        fLargest = std::max(fLargest, Count);
        return n;
    }
    int64_t Write(const void* Buffer, int64_t Count) override { return fInner.Write(Buffer, Count); }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return fInner.Seek(Offset, Origin); }
    int64_t fRead = 0;
    int64_t fLargest = 0;

  private:
    TStream& fInner;
};

} // namespace

TEST(MakerNoteRelocator, ReadsOnlyWhatItNeeds) {
    const TKind& k = Kinds()[1];
    const int64_t at = 4'000'000;
    auto note = BuildNote(k, false, at, 0);
    std::vector<uint8_t> big(static_cast<size_t>(at), 0);
    big.insert(big.end(), note.begin(), note.end());
    big.resize(big.size() + 4'000'000, 0);
    auto inner = StreamOf(big);
    TCountingStream cs(*inner);
    TRSTagsHandlerRelocator rel(cs, at, 100, false);
    EXPECT_EQ(rel.Relocate(), 4);
    EXPECT_LT(cs.fRead, 256);
    EXPECT_LT(cs.fLargest, 256);
    // The big-endian offsets moved by 100: the note is the one laid out for 100 bytes on.
    const auto got = BytesOf(*inner);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + at, got.begin() + at + static_cast<int64_t>(note.size())),
              BuildNote(k, false, at + 100, 0));
}

TEST(MakerNoteRelocator, BadPositions) {
    auto s = StreamOf(std::vector<uint8_t>(20, 0xFF));
    EXPECT_EQ(TRSTagsHandlerRelocator(*s, 50, 10, true).Relocate(), -1);
    EXPECT_EQ(TRSTagsHandlerRelocator(*s, -1, 10, true).Relocate(), -1);
    EXPECT_EQ(TRSTagsHandlerRelocator(*s, 0, 10, true).Relocate(), -1); // 0xFFFF entries
    const auto b = BytesOf(*s);
    EXPECT_EQ(b, std::vector<uint8_t>(20, 0xFF));
}

// ---------------------------------------------------------------------------
// exiftool reads the notes we write inside an EXIF block, also after the block moved.

namespace {

// A little-endian EXIF TIFF structure: IFD0 (Make, Model, resolutions), an EXIF
// sub-directory with the required fields and the maker note written by the handler.
// With Displace, the EXIF sub-directory and the note are built in a block of their own from
// position 0, then appended to the output and moved there (directory offsets displaced,
// the note relocated), as a writer assembles a file.
std::vector<uint8_t> ExifWithNote(TRSTagsHandler& h, const std::string& Make, bool Displace) {
    bool ab = false;
    TMemoryStream out;
    out.WriteBuffer("II*\0\0\0\0\0", 8);

    TMemoryStream block;
    TMemoryStream& sub = Displace ? block : out;
    TRSTIFFIFDWriter ew;
    const uint8_t cc[4] = {1, 2, 3, 0};
    const uint8_t v230[4] = {'0', '2', '3', '0'}, v100[4] = {'0', '1', '0', '0'};
    ew.WriteArrayOfByte(sub, 36864, TIFF_UNDEFINED, v230, ab);
    ew.WriteArrayOfByte(sub, 37121, TIFF_UNDEFINED, cc, ab);
    ew.WriteArrayOfByte(sub, 40960, TIFF_UNDEFINED, v100, ab);
    ew.WriteSingleShort(40961, 1);
    ew.WriteSingleShort(40962, 1);
    ew.WriteSingleShort(40963, 1);
    const int64_t notePos = AlignStreamToWord(sub, ab);
    const int32_t len = h.WriteToStream(sub, 0);
    EXPECT_GT(len, 0);
    ew.AddTag(37500, TIFF_UNDEFINED, len, static_cast<uint32_t>(notePos));
    int64_t exifDir = ew.WriteIFD(sub, 0, ab);
    if (Displace) {
        const int64_t d = AlignStreamToWord(out, ab);
        // Offsets of the block's entries move by d; then the block goes to d.
        auto bytes = BytesOf(block);
        const size_t n = bytes[static_cast<size_t>(exifDir)] | (bytes[static_cast<size_t>(exifDir) + 1] << 8);
        for (size_t i = 0; i < n; ++i) {
            uint8_t* e = bytes.data() + exifDir + 2 + 12 * i;
            const uint32_t type = e[2] | (e[3] << 8), count = GetCardinalLE(e + 4);
            if (int64_t(count) * TIFFDataTypeSize(static_cast<int32_t>(type)) > 4)
                PutCardinalLE(e + 8, GetCardinalLE(e + 8) + static_cast<uint32_t>(d));
        }
        out.SetPosition(d);
        out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        TRSTagsHandlerRelocator rel(out, d + notePos, d, true);
        EXPECT_GE(rel.Relocate(), 0);
        exifDir += d;
        out.Seek(0, TSeekOrigin::soEnd);
    }
    TRSTIFFIFDWriter w;
    w.WriteString(out, 271, Make, ab);
    w.WriteString(out, 272, "Test body", ab);
    w.WriteSingleRational(out, 282, 72, ab);
    w.WriteSingleRational(out, 283, 72, ab);
    w.WriteSingleShort(296, 2);
    w.WriteSingleShort(531, 1);
    w.WriteSingleLong(34665, static_cast<uint32_t>(exifDir));
    const int64_t ifd0 = w.WriteIFD(out, 0, ab);
    EXPECT_FALSE(ab);
    out.SetPosition(4);
    uint8_t off[4];
    PutCardinalLE(off, static_cast<uint32_t>(ifd0));
    out.WriteBuffer(off, 4);
    return BytesOf(out);
}

} // namespace

TEST(MakerNoteExifTool, NotesWeWriteReadInExifTool) {
    RS_REQUIRE_TOOLS("exiftool");
    TempDir tmp;
    const auto jpeg = ReadBytes(kMakernoteData + "exif/im_1x1.jpg");
    ASSERT_FALSE(jpeg.empty());
    // Makers whose notes exiftool decodes with these tag numbers, in both byte orders
    // where the note follows the EXIF's.
    const struct {
        int kind;
        bool le;
        const char* group;
    } cases[] = {{2, false, "Nikon"},   {2, true, "Nikon"},   {1, true, "Sony"}, {6, true, "Panasonic"},
                 {7, true, "FujiFilm"}, {9, true, "Olympus"}, {0, true, "Sony"}};
    for (const auto& c : cases) {
        const TKind& k = Kinds()[static_cast<size_t>(c.kind)];
        for (bool displace : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (c.le ? " II" : " MM") + (displace ? " moved" : ""));
            const bool le = NoteLE(k, true, c.le);
            auto src = NoteStream(BuildNote(k, le, 0, 0), 0);
            TRSTagsHandler h;
            ASSERT_TRUE(h.ReadFromStream(*src, static_cast<int32_t>(src->Size() - 9), true, 0, true));
            const std::string file = tmp.File(std::string(k.name) + ".jpg");
            WriteAll(file, JpegWithExif(jpeg, ExifWithNote(h, k.make, displace)));

            std::string warn;
            ASSERT_TRUE(ExifTool({"-validate", "-warning", "-a"}, file, warn));
            EXPECT_NE(warn.find("Validate"), std::string::npos) << warn;
            EXPECT_EQ(warn.find("Warning"), std::string::npos) << warn;
            EXPECT_NE(warn.find(": OK"), std::string::npos) << warn;

            std::string json;
            ASSERT_TRUE(ExifTool({"-j", "-n", "-u", "-G1", "-MakerNotes:all"}, file, json));
            // The out-of-line rational array (tag 0x0084, Lens for Nikon) must come out whole.
            EXPECT_NE(json.find("\"" + std::string(c.group)), std::string::npos) << json;
            EXPECT_NE(json.find("18 55 3.5 5.6"), std::string::npos) << json;
            EXPECT_NE(json.find("NORMAL"), std::string::npos) << json;
        }
    }
}

// ---------------------------------------------------------------------------
// TIF tags reader

TEST(TifTagsReader, FilesStreamsAndSubDirectories) {
    const std::string dir = kMakernoteData + "tiff/";
    auto r = TRSTIFTagsReader::CreateFromFile(dir + "im_multipage_3.tif", 1);
    EXPECT_EQ(r->ImageCount(), 3);
    EXPECT_TRUE(r->Loaded());
    EXPECT_EQ(r->GetInteger(262), 3);
    EXPECT_EQ(r->GetIntegerIndexed(297, 0), 1);
    EXPECT_EQ(r->TagLength(320), 768 * 2);
    std::vector<int64_t> map;
    EXPECT_EQ(r->GetIntegerArray(320, map), 768);
    EXPECT_NEAR(r->GetRationalIndexed(318, 0, 0), 0.3127, 1e-8);
    EXPECT_THROW(TRSTIFTagsReader::CreateFromFile(dir + "missing.tif", 0), EFOpenError);

    auto big = TRSTIFTagsReader::CreateFromFile(dir + "BigTIFFMotorola.tif", 0);
    EXPECT_EQ(big->ImageCount(), 1);
    EXPECT_EQ(big->GetInteger(256), 64);

    // An EXIF sub-directory reached through its tag, in a stream at a non-zero position
    // whose offsets count from 0.
    TOrder o{false};
    std::vector<uint64_t> offs;
    auto tiff = BuildTiff(
        false, false,
        {TTestDir{{Ent(o, 256, 3, {9}), Ent(o, 34665, 4, {0})}},
         TTestDir{{Ent(o, 33434, 5, {1, 250}), Bytes(36867, 2, std::string("2021:03:04 05:06:07\0", 20))}}},
        {-1, -1}, &offs);
    o.Set(tiff, offs[0] + 2 + 12 + 8, offs[1], 4); // 34665 points at the second directory
    auto s = StreamOf(tiff);
    auto main = TRSTIFTagsReader::CreateFromStream(*s, 0);
    EXPECT_EQ(main->ImageCount(), 1);
    EXPECT_EQ(main->GetInteger(256), 9);
    auto exif = TRSTIFTagsReader::CreateFromIFD(*main, 34665);
    EXPECT_TRUE(exif->Loaded());
    EXPECT_DOUBLE_EQ(exif->GetRational(33434, 0), 0.004);
    EXPECT_EQ(exif->GetString(36867), std::string("2021:03:04 05:06:07\0", 20));
    auto none = TRSTIFTagsReader::CreateFromIFD(*main, 34853);
    EXPECT_FALSE(none->Loaded());
    EXPECT_EQ(none->GetInteger(1), 0);

    auto bad = StreamOf({'X', 'X', 0, 0});
    auto rb = TRSTIFTagsReader::CreateFromStream(*bad, 0);
    EXPECT_FALSE(rb->Loaded());
    EXPECT_EQ(rb->ImageCount(), 0);
}
