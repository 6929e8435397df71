// CRW heaps written here (both byte orders): the description, the smallest JPEG as the EXIF
// thumbnail, the largest as the image, the two camera records as a maker note of 16-bit
// values; and heaps that claim too many entries, name themselves or nest too deep, which
// must end cleanly. The JPEGs are made by ImageMagick at test time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_util.h"
#include "formats_started.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscrw.h"
#include "rsioparams.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace crw_test {

using namespace rs::test;

class CRW : public FormatsStarted {};

// One entry of a heap: a value, a value stored in the entry (8 bytes), or a sub-heap.
struct Entry {
    uint16_t Tag = 0;
    std::vector<uint8_t> Value;
    bool InEntry = false;
    std::vector<Entry> Heap; // used when IsHeap
    bool IsHeap = false;
    uint32_t ClaimedCount = 0; // a heap's table count, when not 0
};

Entry V(uint16_t Tag, std::vector<uint8_t> Value, bool InEntry = false) {
    Entry e;
    e.Tag = Tag;
    e.Value = std::move(Value);
    e.InEntry = InEntry;
    return e;
}

Entry Sub(uint16_t Tag, std::vector<Entry> Heap, uint32_t ClaimedCount = 0) {
    Entry e;
    e.Tag = Tag;
    e.IsHeap = true;
    e.Heap = std::move(Heap);
    e.ClaimedCount = ClaimedCount;
    return e;
}

class Writer {
  public:
    explicit Writer(bool Little) : fLittle(Little) {}
    void Put16(std::vector<uint8_t>& B, uint32_t V) const {
        if (fLittle)
            B.insert(B.end(), {static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8)});
        else
            B.insert(B.end(), {static_cast<uint8_t>(V >> 8), static_cast<uint8_t>(V)});
    }
    void Put32(std::vector<uint8_t>& B, uint32_t V) const {
        if (fLittle) {
            Put16(B, V & 0xFFFF);
            Put16(B, V >> 16);
        } else {
            Put16(B, V >> 16);
            Put16(B, V & 0xFFFF);
        }
    }
    std::vector<uint8_t> Words(std::initializer_list<uint32_t> W) const {
        std::vector<uint8_t> b;
        for (uint32_t w : W)
            Put16(b, w);
        return b;
    }
    std::vector<uint8_t> DWords(std::initializer_list<uint32_t> W) const {
        std::vector<uint8_t> b;
        for (uint32_t w : W)
            Put32(b, w);
        return b;
    }
    std::vector<uint8_t> Floats(std::initializer_list<float> F) const {
        std::vector<uint8_t> b;
        for (float f : F) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            Put32(b, u);
        }
        return b;
    }
    // The heap: values, then the table, then the table's offset.
    std::vector<uint8_t> Heap(const std::vector<Entry>& Entries, uint32_t ClaimedCount = 0) const {
        std::vector<uint8_t> data;
        std::vector<uint8_t> table;
        Put16(table, ClaimedCount != 0 ? ClaimedCount : static_cast<uint32_t>(Entries.size()));
        for (const Entry& e : Entries) {
            const std::vector<uint8_t> v = e.IsHeap ? Heap(e.Heap, e.ClaimedCount) : e.Value;
            if (e.InEntry) {
                Put16(table, 0x4000u | e.Tag);
                std::vector<uint8_t> eight = v;
                eight.resize(8, 0);
                table.insert(table.end(), eight.begin(), eight.end());
            } else {
                Put16(table, e.Tag);
                Put32(table, static_cast<uint32_t>(v.size()));
                Put32(table, static_cast<uint32_t>(data.size()));
                data.insert(data.end(), v.begin(), v.end());
            }
        }
        const uint32_t tableOffset = static_cast<uint32_t>(data.size());
        data.insert(data.end(), table.begin(), table.end());
        Put32(data, tableOffset);
        return data;
    }
    std::vector<uint8_t> File(const std::vector<Entry>& Root, uint32_t ClaimedCount = 0) const {
        std::vector<uint8_t> f{static_cast<uint8_t>(fLittle ? 'I' : 'M'),
                               static_cast<uint8_t>(fLittle ? 'I' : 'M')};
        Put32(f, 26);
        const char* sig = "HEAPCCDR";
        f.insert(f.end(), sig, sig + 8);
        f.resize(26, 0); // the header may be longer than its 14 bytes
        const std::vector<uint8_t> h = Heap(Root, ClaimedCount);
        f.insert(f.end(), h.begin(), h.end());
        return f;
    }

  private:
    bool fLittle;
};

std::vector<uint8_t> Text(const std::string& S) {
    return std::vector<uint8_t>(S.begin(), S.end() + 0);
}
std::vector<uint8_t> Texts(const std::string& A, const std::string& B) {
    std::vector<uint8_t> v(A.begin(), A.end());
    v.push_back(0);
    v.insert(v.end(), B.begin(), B.end());
    v.push_back(0);
    return v;
}

std::vector<uint8_t> MakeJPEG(const TempDir& Dir, int W, int H) {
    const std::string f = Dir.File("j" + std::to_string(W) + ".jpg");
    EXPECT_EQ(
        RunTool({"convert", "-size", std::to_string(W) + "x" + std::to_string(H), "gradient:red-blue", f}),
        0);
    return ReadBytes(f);
}

TMemoryStream* Fill(TMemoryStream& S, const std::vector<uint8_t>& B) {
    S.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
    S.SetPosition(0);
    return &S;
}

// A camera file: the large JPEG in the root, the thumbnail and the description in sub-heaps.
std::vector<uint8_t> CameraFile(const Writer& W, const std::vector<uint8_t>& Large,
                                const std::vector<uint8_t>& Small) {
    Entry make = V(0x080A, Texts("Maker Co", "Model Seven"));
    Entry desc = V(0x0805, Text("a scene"));
    Entry firmware = V(0x080B, Text("Firmware 1.0"));
    Entry iso = V(0x101C, W.Words({200}), true);
    Entry focal = V(0x1029, W.Words({0, 32 * 50, 0, 0}), true);
    Entry settings = V(0x102A, W.Words({1, 2, 3, 0xFFFF, 5, 6}));
    Entry shot = V(0x102D, W.Words({7, 8}));
    Entry time = V(0x180E, W.DWords({1000000000}));
    Entry size = V(0x1810, W.DWords({3000, 2000}));
    Entry exposure = V(0x1818, W.Floats({0.f, 7.f, 5.5f}));
    Entry thumb = V(0x2008, Small);
    Entry large = V(0x2007, Large);
    const Entry inner =
        Sub(0x300A, {make, desc, firmware, iso, focal, settings, shot, time, size, exposure, thumb});
    return W.File({Sub(0x2807, {inner}), large});
}

TEST_F(CRW, FillsTheDescriptionThumbnailAndMakerNoteInBothByteOrders) {
    RS_REQUIRE_TOOLS("convert");
    TempDir dir;
    const std::vector<uint8_t> large = MakeJPEG(dir, 320, 240);
    const std::vector<uint8_t> small = MakeJPEG(dir, 160, 120);
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        Writer w(little);
        const std::vector<uint8_t> file = CameraFile(w, large, small);
        TMemoryStream s;
        // The heap starts where the stream stands, not at the stream's start.
        const uint8_t lead[5] = {9, 9, 9, 9, 9};
        s.WriteBuffer(lead, 5);
        s.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
        s.SetPosition(5);
        TIOParams p;
        ParseCRWHeap(s, p);
        EXPECT_EQ(s.Position(), 5);
        EXPECT_EQ(p.EXIF_Make(), "Maker Co");
        EXPECT_EQ(p.EXIF_Model(), "Model Seven");
        EXPECT_EQ(p.EXIF_ImageDescription(), "a scene");
        EXPECT_EQ(p.EXIF_Software(), "Firmware 1.0");
        EXPECT_EQ(p.EXIF_ISOSpeedRatings(0), 200);
        EXPECT_DOUBLE_EQ(p.EXIF_FocalLength(), 50.0);
        EXPECT_EQ(p.EXIF_ExifImageWidth(), 3000);
        EXPECT_EQ(p.EXIF_ExifImageHeight(), 2000);
        EXPECT_DOUBLE_EQ(p.EXIF_ShutterSpeedValue(), 7.0);
        EXPECT_DOUBLE_EQ(p.EXIF_ApertureValue(), 5.5);
        // 1,000,000,000 s after 1970: 2001-09-09 01:46:40 UTC.
        EXPECT_NEAR(p.EXIF_DateTime2(), 37143.0 + (1 * 3600 + 46 * 60 + 40) / 86400.0, 1e-6);
        ASSERT_NE(p.EXIF_Bitmap(), nullptr);
        EXPECT_EQ(p.EXIF_Bitmap()->Width(), 160);
        EXPECT_EQ(p.EXIF_Bitmap()->Height(), 120);
        // Maker note: tag 4 with the six words (size 12 / 2), tag 1 with two.
        TRSTagsHandler* note = p.EXIF_MakerNote();
        ASSERT_NE(note, nullptr);
        ASSERT_EQ(note->TagsCount(), 2);
        std::vector<int64_t> v;
        ASSERT_EQ(note->GetIntegerArray(4, v), 6);
        EXPECT_EQ(v, (std::vector<int64_t>{1, 2, 3, 0xFFFF, 5, 6}));
        ASSERT_EQ(note->GetIntegerArray(1, v), 2);
        EXPECT_EQ(v, (std::vector<int64_t>{7, 8}));

        s.SetPosition(5);
        TRSBitmap b;
        ASSERT_TRUE(LoadCRWLargestJPEG(b, s));
        EXPECT_EQ(b.Width(), 320);
        EXPECT_EQ(b.Height(), 240);
        EXPECT_EQ(s.Position(), 5);
    }
}

TEST_F(CRW, LoadJpegFromFileCRWNamesTheFile) {
    RS_REQUIRE_TOOLS("convert");
    TempDir dir;
    const std::vector<uint8_t> large = MakeJPEG(dir, 320, 240);
    const std::vector<uint8_t> small = MakeJPEG(dir, 160, 120);
    const std::string name = dir.File("shot.crw");
    WriteAll(name, CameraFile(Writer(true), large, small));
    // The same JPEG read on its own gives the same pixels.
    TRSBitmap direct;
    {
        std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&direct);
        ASSERT_TRUE(io->LoadFromFileJpeg(dir.File("j320.jpg")));
    }
    TRSBitmap b;
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&b);
    ASSERT_TRUE(io->LoadJpegFromFileCRW(name));
    EXPECT_EQ(io->Params().FileType(), 20);
    EXPECT_EQ(io->Params().FileName(), name);
    ASSERT_EQ(b.Width(), 320);
    for (int32_t y = 0; y < b.Height(); ++y)
        ASSERT_EQ(std::memcmp(b.GetScanLine(y), direct.GetScanLine(y), 320 * 3), 0) << y;
    // A file without a heap fails.
    WriteAll(name, std::vector<uint8_t>(100, 7));
    EXPECT_FALSE(io->LoadJpegFromFileCRW(name));
    EXPECT_TRUE(io->Aborting());
}

TEST_F(CRW, BoundsTheWalk) {
    Writer w(true);
    struct Case {
        const char* Name;
        std::vector<uint8_t> File;
        std::string Description; // expected, empty for none
    };
    // 1,000 entries claimed, 300 written: the description at entry 300 is never read, the
    // one at entry 10 is.
    std::vector<Entry> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(V(static_cast<uint16_t>(0x0100 + i), {}, true));
    many[10] = V(0x0805, Text("early"), true);
    many.push_back(V(0x0805, Text("late"), true));
    // A heap naming itself: its entry's offset and size are the heap's own.
    std::vector<uint8_t> self = w.File({V(0x0805, Text("self"), true)});
    {
        // Root heap at 26 of length size-26: one entry pointing at 0 with that length.
        std::vector<uint8_t> h;
        w.Put16(h, 2);
        w.Put16(h, 0x300A);
        w.Put32(h, 0); // size patched below
        w.Put32(h, 0);
        w.Put16(h, 0x4805);
        const std::string t = "self";
        h.insert(h.end(), t.begin(), t.end());
        h.resize(h.size() + 4, 0);
        w.Put32(h, 0);
        std::vector<uint8_t> f(self.begin(), self.begin() + 26);
        f.insert(f.end(), h.begin(), h.end());
        const uint32_t len = static_cast<uint32_t>(h.size());
        f[26 + 4] = static_cast<uint8_t>(len);
        f[26 + 5] = static_cast<uint8_t>(len >> 8);
        self = f;
    }
    // Heaps 20 deep, a description in each: the deepest read is the one at the limit.
    Entry chain = V(0x0805, Text("depth 20"), true);
    for (int d = 19; d >= 0; --d)
        chain = Sub(0x300A, {V(0x0805, Text("depth " + std::to_string(d)), true), chain});
    std::vector<Case> cases = {
        {"thousand_entries", w.File(many, 1000), "early"},
        {"heap_in_itself", self, "self"},
        {"deep_nesting", w.File({chain}), "depth " + std::to_string(kCRWMaxHeapDepth - 1)},
        {"table_past_end",
         {'I', 'I', 14, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', 0, 0, 0, 0x7F},
         ""},
        {"tiff", {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {"header_only", {'M', 'M', 0, 0, 0, 14, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream s;
        TIOParams p;
        ParseCRWHeap(*Fill(s, c.File), p);
        EXPECT_EQ(p.EXIF_ImageDescription(), c.Description);
        EXPECT_EQ(s.Position(), 0);
        TRSBitmap b;
        EXPECT_FALSE(LoadCRWLargestJPEG(b, s));
        EXPECT_TRUE(b.IsEmpty());
    }
}

} // namespace crw_test
} // namespace rs
