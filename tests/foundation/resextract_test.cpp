// The resource extractor on real DLLs built with the mingw-w64 tool chain (PE32 and PE32+,
// checked in under tests/data/pe/ with their inputs), on DLLs rebuilt and dumped by that
// tool chain when it is installed, on mutated copies (lying headers, sections, trees and
// groups) and on small modules built here around a hand-made resource section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "byteorder.h"
#include "codepage.h"
#include "file_util.h"
#include "required_tool.h"
#include "rsstreams.h"
#include "rsutils.h"
#include "temp_dir.h"
#include "tool_runner.h"

using namespace rs;

namespace resextract_test {

using Bytes = std::vector<uint8_t>;

const std::string kPEData = std::string(RS_TEST_DATA) + "/pe/";
const char* const kDlls[] = {"res32.dll", "res64.dll"};

std::unique_ptr<TRSResourceExtractor> FromBytes(const Bytes& B) {
    TRSMemStream s(B.data(), static_cast<int64_t>(B.size()));
    return std::make_unique<TRSResourceExtractor>(s);
}

Bytes ToBytes(const void* P, int32_t Len) {
    if (P == nullptr)
        return {};
    const auto* b = static_cast<const uint8_t*>(P);
    return Bytes(b, b + Len);
}

// Calls Get (one of the extractor's buffer getters, given the length to set) and copies
// the bytes it hands out; a nil buffer comes with length 0.
template <class Getter> Bytes Take(Getter Get) {
    int32_t len = -1;
    const void* p = Get(len);
    EXPECT_GE(len, 0);
    if (p == nullptr) {
        EXPECT_EQ(len, 0);
    }
    return ToBytes(p, len);
}

Bytes Buffer(const TRSResourceExtractor& E, int32_t T, int32_t N) {
    return Take([&](int32_t& L) { return E.GetBuffer(T, N, L); });
}

Bytes Buffer(const TRSResourceExtractor& E, const std::string& Type, const std::string& Name) {
    return Take([&](int32_t& L) { return E.GetBuffer(Type, Name, L); });
}

Bytes FrameBuffer(const TRSResourceExtractor& E, int32_t T, int32_t N, int32_t F) {
    return Take([&](int32_t& L) { return E.GetFrameBuffer(T, N, F, L); });
}

Bytes Buffer(const TRSResourceExtractor& E, const TRSResourceBookmark* B) {
    return Take([&](int32_t& L) { return E.GetBuffer(B, L); });
}

Bytes Slice(const Bytes& B, size_t From, size_t Len = SIZE_MAX) {
    Len = std::min(Len, B.size() - From);
    return Bytes(B.begin() + static_cast<ptrdiff_t>(From), B.begin() + static_cast<ptrdiff_t>(From + Len));
}

// A frame of an icon or cursor file: its directory entry and image bytes.
struct IconFileFrame {
    int32_t Width, Height;   // 0 meaning 256
    uint16_t Field4, Field6; // planes and bits (icon), hot spot X and Y (cursor)
    Bytes Image;
};

std::vector<IconFileFrame> ReadIconFile(const Bytes& F) {
    std::vector<IconFileFrame> r;
    const uint16_t count = GetWordLE(F.data() + 4);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = F.data() + 6 + 16 * i;
        r.push_back({e[0], e[1], GetWordLE(e + 4), GetWordLE(e + 6),
                     Slice(F, GetCardinalLE(e + 12), GetCardinalLE(e + 8))});
    }
    return r;
}

// Every answer of the extractor, and every byte of every buffer it hands out, so that the
// sanitizers see any read past what it holds. Returns a sum of what it saw.
uint64_t TouchEverything(TRSResourceExtractor& E) {
    uint64_t sum = 0;
    for (int32_t t = -1; t <= E.TypesCount(); ++t) {
        sum += E.GetTypes(t).size() + E.GetFriendlyTypes(t).size() + E.GetIsGroup(t) + E.GetIsGrouped(t);
        if (t >= 0 && t < E.TypesCount()) {
            EXPECT_GE(E.IndexOfType(E.GetTypes(t)), 0);
        }
        for (int32_t n = -1; n <= E.GetNamesCount(t); ++n) {
            sum += E.GetNames(t, n).size();
            sum += Buffer(E, t, n).size();
            const int32_t frames = E.GetGroupCountFrames(t, n);
            EXPECT_GE(frames, 0);
            for (int32_t f = -1; f <= frames; ++f) {
                sum += static_cast<uint64_t>(E.GetGroupFrameWidth(t, n, f) + E.GetGroupFrameHeight(t, n, f) +
                                             E.GetGroupFrameDepth(t, n, f));
                sum += E.GetGroupFrameName(t, n, f).size();
                sum += FrameBuffer(E, t, n, f).size();
                sum += Buffer(E, E.GetResourceBookmark(t, n, f)).size();
            }
            int32_t gt = -7, g = -7, gf = -7;
            E.GetGroupAndFrame(t, n, gt, g, gf);
            sum += static_cast<uint64_t>(gt + g + gf);
        }
    }
    return sum;
}

// Every (type string, name string) of the extractor with its bytes (empty when missing).
std::map<std::pair<std::string, std::string>, Bytes> Contents(const TRSResourceExtractor& E) {
    std::map<std::pair<std::string, std::string>, Bytes> r;
    for (int32_t t = 0; t < E.TypesCount(); ++t)
        for (int32_t n = 0; n < E.GetNamesCount(t); ++n) {
            r[{E.GetTypes(t), E.GetNames(t, n)}] = Buffer(E, t, n);
        }
    return r;
}

// The inputs the test DLLs were built from.
struct Inputs {
    std::vector<IconFileFrame> Icon, Cursor;
    Bytes Bmp, Blob, En, De;
    Inputs() {
        const std::string src = kPEData + "src/";
        Icon = ReadIconFile(test::ReadBytes(src + "icon.ico"));
        Cursor = ReadIconFile(test::ReadBytes(src + "cursor.cur"));
        Bmp = test::ReadBytes(src + "image.bmp");
        Blob = test::ReadBytes(src + "blob.bin");
        En = test::ReadBytes(src + "en.bin");
        De = test::ReadBytes(src + "de.bin");
    }
};

const Inputs& In() {
    static const Inputs in;
    return in;
}

int32_t NameIndex(const TRSResourceExtractor& E, const std::string& Type, const std::string& Name) {
    const int32_t t = E.IndexOfType(Type);
    for (int32_t n = 0; n < E.GetNamesCount(t); ++n)
        if (E.GetNames(t, n) == Name)
            return n;
    return -1;
}

// The string of entry Index of a string-table block (16 strings, each a length and UTF-16).
std::string TableString(const Bytes& Block, int Index) {
    size_t p = 0;
    for (int i = 0;; ++i) {
        if (p + 2 > Block.size())
            return "<short>";
        const size_t chars = GetWordLE(Block.data() + p);
        if (p + 2 + 2 * chars > Block.size())
            return "<short>";
        if (i == Index)
            return UTF16LEBytesToUTF8(Block.data() + p + 2, 2 * chars);
        p += 2 + 2 * chars;
    }
}

// Everything the DLLs built from tests/data/pe/src/resources.rc hold.
void CheckFixture(TRSResourceExtractor& E) {
    ASSERT_TRUE(E.IsValid());
    const std::vector<std::string> types = {"MYTYPE",         "INTRESOURCE:1", "INTRESOURCE:2",
                                            "INTRESOURCE:3",  "INTRESOURCE:6", "INTRESOURCE:10",
                                            "INTRESOURCE:12", "INTRESOURCE:14"};
    const std::vector<std::string> friendly = {"MYTYPE", "Cursor", "Bitmap",      "Icon",
                                               "String", "RCData", "GroupCursor", "GroupIcon"};
    ASSERT_EQ(E.TypesCount(), static_cast<int32_t>(types.size()));
    for (int32_t t = 0; t < E.TypesCount(); ++t) {
        EXPECT_EQ(E.GetTypes(t), types[static_cast<size_t>(t)]);
        EXPECT_EQ(E.GetFriendlyTypes(t), friendly[static_cast<size_t>(t)]);
        EXPECT_EQ(E.GetIsGroup(t), t >= 6) << t;
        EXPECT_EQ(E.GetIsGrouped(t), t == 1 || t == 3) << t;
    }
    // Types by string, by friendly name, and ignoring case as the system does.
    EXPECT_EQ(E.IndexOfType("GroupIcon"), 7);
    EXPECT_EQ(E.IndexOfType("INTRESOURCE:14"), 7);
    EXPECT_EQ(E.IndexOfType("groupicon"), 7);
    EXPECT_EQ(E.IndexOfType("MyType"), 0);
    EXPECT_EQ(E.IndexOfType("INTRESOURCE:4"), -1);
    EXPECT_EQ(E.IndexOfType("Menu"), -1);

    // Icon groups: the named one first, each with the four frames of icon.ico.
    const int32_t gi = E.IndexOfType("GroupIcon"), icon = E.IndexOfType("Icon");
    ASSERT_EQ(E.GetNamesCount(gi), 2);
    EXPECT_EQ(E.GetNames(gi, 0), "MAINICON");
    EXPECT_EQ(E.GetNames(gi, 1), "INTRESOURCE:1");
    ASSERT_EQ(E.GetNamesCount(icon), 8);
    for (int32_t n = 0; n < 2; ++n) {
        ASSERT_EQ(E.GetGroupCountFrames(gi, n), 4);
        for (int32_t f = 0; f < 4; ++f) {
            const IconFileFrame& want = In().Icon[static_cast<size_t>(f)];
            EXPECT_EQ(E.GetGroupFrameWidth(gi, n, f), want.Width == 0 ? 256 : want.Width);
            EXPECT_EQ(E.GetGroupFrameHeight(gi, n, f), want.Height == 0 ? 256 : want.Height);
            EXPECT_EQ(E.GetGroupFrameDepth(gi, n, f), want.Field6);
            // Frame names are among the icons; the frame's bytes are the icon file's image.
            const std::string frameName = E.GetGroupFrameName(gi, n, f);
            bool listed = false;
            for (int32_t i = 0; i < E.GetNamesCount(icon); ++i)
                listed = listed || E.GetNames(icon, i) == frameName;
            EXPECT_TRUE(listed) << frameName;
            EXPECT_EQ(FrameBuffer(E, gi, n, f), want.Image) << n << " " << f;
            // And back from the icon to its group.
            int32_t gt = -1, g = -1, gf = -1;
            E.GetGroupAndFrame(icon, NameIndex(E, "Icon", frameName), gt, g, gf);
            EXPECT_EQ(gt, gi);
            EXPECT_EQ(g, n);
            EXPECT_EQ(gf, f);
        }
        EXPECT_EQ(E.GetGroupFrameWidth(gi, n, 4), 0);
        EXPECT_EQ(E.GetGroupFrameName(gi, n, 4), "");
        EXPECT_TRUE(FrameBuffer(E, gi, n, -1).empty());
    }
    EXPECT_EQ(E.GetGroupFrameWidth(gi, 0, 3), 256); // width byte 0

    // The cursor group: heights stored twice over, frames with their hot spot first.
    const int32_t gc = E.IndexOfType("GroupCursor");
    ASSERT_EQ(E.GetNamesCount(gc), 1);
    EXPECT_EQ(E.GetNames(gc, 0), "INTRESOURCE:5");
    ASSERT_EQ(E.GetGroupCountFrames(gc, 0), 2);
    for (int32_t f = 0; f < 2; ++f) {
        const IconFileFrame& want = In().Cursor[static_cast<size_t>(f)];
        EXPECT_EQ(E.GetGroupFrameWidth(gc, 0, f), want.Width);
        EXPECT_EQ(E.GetGroupFrameHeight(gc, 0, f), want.Height);
        Bytes expect(4);
        PutWordLE(expect.data(), want.Field4);
        PutWordLE(expect.data() + 2, want.Field6);
        expect.insert(expect.end(), want.Image.begin(), want.Image.end());
        EXPECT_EQ(FrameBuffer(E, gc, 0, f), expect);
    }

    // The bitmap is the file without its 14-byte file header.
    EXPECT_EQ(Buffer(E, "Bitmap", "INTRESOURCE:7"), Slice(In().Bmp, 14));
    // Raw data by name (stored in capitals, found ignoring case), by number, of a named
    // type, and the English one of two languages.
    EXPECT_EQ(Buffer(E, "RCData", "DATA1"), In().Blob);
    EXPECT_EQ(Buffer(E, "RCData", "Data1"), In().Blob);
    EXPECT_EQ(Buffer(E, "INTRESOURCE:10", "GR\xC3\xBCN BILD"), In().Blob);
    EXPECT_EQ(Buffer(E, "RCData", "Gr\xC3\xBCn Bild"), In().Blob);
    EXPECT_EQ(Buffer(E, "MyType", "Custom"), In().Blob);
    EXPECT_EQ(Buffer(E, "RCData", "INTRESOURCE:42"), In().En);
    EXPECT_TRUE(Buffer(E, "RCData", "INTRESOURCE:43").empty());
    EXPECT_TRUE(Buffer(E, "Menu", "INTRESOURCE:1").empty());
    // The string table block of strings 0 to 15.
    const Bytes block = Buffer(E, "String", "INTRESOURCE:1");
    EXPECT_EQ(TableString(block, 0), "");
    EXPECT_EQ(TableString(block, 1), "Hello");
    EXPECT_EQ(TableString(block, 2), "W\xC3\xB6rld");

    // A bitmap belongs to no group: nothing is set.
    int32_t gt = -5, g = -5, gf = -5;
    E.GetGroupAndFrame(E.IndexOfType("Bitmap"), 0, gt, g, gf);
    EXPECT_EQ(gt, -5);
    EXPECT_EQ(g, -5);
    EXPECT_EQ(gf, -5);
    // Bookmarks of a resource and of a frame.
    const TRSResourceBookmark* whole = E.GetResourceBookmark(gi, 1, -1);
    const TRSResourceBookmark* frame = E.GetResourceBookmark(gi, 1, 2);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->TypeIndex(), gi);
    EXPECT_EQ(frame->NameIndex(), 1);
    EXPECT_EQ(frame->FrameIndex(), 2);
    EXPECT_EQ(Buffer(E, whole), Buffer(E, gi, 1));
    EXPECT_EQ(Buffer(E, frame), In().Icon[2].Image);
    int32_t len = 5;
    EXPECT_EQ(E.GetBuffer(nullptr, len), nullptr);
    EXPECT_EQ(len, 0);
}

TEST(ResourceExtractorTest, ReadsTheTestDlls) {
    for (const char* dll : kDlls) {
        SCOPED_TRACE(dll);
        TRSResourceExtractor e(kPEData + dll);
        CheckFixture(e);
        TouchEverything(e);
    }
}

TEST(ResourceExtractorTest, IntResourceNames) {
    EXPECT_EQ(IntResourceName(0), "INTRESOURCE:0");
    EXPECT_EQ(IntResourceName(14), "INTRESOURCE:14");
    EXPECT_EQ(IntResourceName(65535), "INTRESOURCE:65535");
}

TEST(ResourceExtractorTest, BuffersOutliveTheSource) {
    Bytes dll = test::ReadBytes(kPEData + "res64.dll");
    auto e = FromBytes(dll);
    std::fill(dll.begin(), dll.end(), uint8_t{0xEE});
    dll.clear();
    dll.shrink_to_fit();
    CheckFixture(*e);
}

TEST(ResourceExtractorTest, FilesThatAreNoModules) {
    test::TempDir dir;
    test::WriteAll(dir.File("empty.dll"), std::string());
    const std::string cases[] = {
        dir.File("missing.dll"),
        dir.File("empty.dll"),
        dir.Path(),               // a folder
        kPEData + "src/icon.ico", // not a module
        kPEData + "src/resources.rc",
    };
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        TRSResourceExtractor e(name);
        EXPECT_FALSE(e.IsValid());
        EXPECT_EQ(e.TypesCount(), 0);
        EXPECT_EQ(e.GetTypes(0), "");
        EXPECT_EQ(e.GetNamesCount(0), 0);
        EXPECT_EQ(e.IndexOfType("GroupIcon"), -1);
        int32_t len = 5;
        EXPECT_EQ(e.GetBuffer("GroupIcon", "INTRESOURCE:1", len), nullptr);
        EXPECT_EQ(len, 0);
        EXPECT_EQ(e.GetResourceBookmark(0, 0, -1), nullptr);
        TouchEverything(e);
    }
}

// Positions of the structures of a PE file the tool chain built (valid by construction),
// to aim mutations at.
struct PEMap {
    const Bytes& F;
    uint32_t NtPos, OptPos, OptSize, SectionTable, SectionCount, ResourceDirPos;
    uint32_t RsrcEntry = 0; // the section table entry of the resource section
    uint32_t Tree = 0;      // file position of the root directory

    explicit PEMap(const Bytes& File) : F(File) {
        NtPos = GetCardinalLE(&F[0x3C]);
        OptPos = NtPos + 24;
        OptSize = GetWordLE(&F[NtPos + 20]);
        SectionCount = GetWordLE(&F[NtPos + 6]);
        SectionTable = OptPos + OptSize;
        ResourceDirPos = OptPos + (GetWordLE(&F[OptPos]) == 0x20B ? 112 : 96) + 16;
        const uint32_t rva = GetCardinalLE(&F[ResourceDirPos]);
        for (uint32_t i = 0; i < SectionCount; ++i) {
            const uint32_t e = SectionTable + 40 * i;
            if (std::memcmp(&F[e], ".rsrc", 5) == 0)
                RsrcEntry = e;
        }
        Tree = RvaToFile(rva);
    }
    uint32_t RvaToFile(uint32_t Rva) const {
        for (uint32_t i = 0; i < SectionCount; ++i) {
            const uint32_t e = SectionTable + 40 * i;
            const uint32_t va = GetCardinalLE(&F[e + 12]), size = GetCardinalLE(&F[e + 8]);
            if (Rva >= va && Rva < va + size)
                return GetCardinalLE(&F[e + 20]) + (Rva - va);
        }
        ADD_FAILURE() << "RVA outside the sections";
        return 0;
    }
    // The entry of a directory whose name is Id (a number) or Name (a string), by file position.
    uint32_t Entry(uint32_t Dir, uint32_t Id, const std::string& Name = "") const {
        const uint32_t n = uint32_t{GetWordLE(&F[Dir + 12])} + GetWordLE(&F[Dir + 14]);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t e = Dir + 16 + 8 * i, name = GetCardinalLE(&F[e]);
            if (Name.empty() ? name == Id
                             : (name & 0x80000000u) != 0 &&
                                   UTF16LEBytesToUTF8(&F[Tree + (name & 0x7FFFFFFF) + 2],
                                                      2 * GetWordLE(&F[Tree + (name & 0x7FFFFFFF)])) == Name)
                return e;
        }
        ADD_FAILURE() << "no entry " << Id << Name;
        return 0;
    }
    uint32_t Sub(uint32_t EntryPos) const { return Tree + (GetCardinalLE(&F[EntryPos + 4]) & 0x7FFFFFFF); }
    // The directory entry of a type, and of a name in it.
    uint32_t TypeEntry(uint32_t Type, const std::string& Name = "") const { return Entry(Tree, Type, Name); }
    uint32_t NameEntry(uint32_t Type, uint32_t Id, const std::string& Name = "") const {
        return Entry(Sub(TypeEntry(Type)), Id, Name);
    }
    // The data entry (16 bytes: RVA, size, code page, reserved) of a name's language.
    uint32_t DataEntry(uint32_t Type, uint32_t Id, const std::string& Name = "",
                       uint32_t Lang = 0x409) const {
        return Tree + GetCardinalLE(&F[Entry(Sub(NameEntry(Type, Id, Name)), Lang) + 4]);
    }
};

enum class Expect { Invalid, NoTypes, Check };

struct Mutation {
    const char* Name;
    std::function<void(Bytes&, const PEMap&)> Apply;
    Expect Outcome;
    std::function<void(TRSResourceExtractor&)> Check = nullptr;
};

void Put32(Bytes& B, uint32_t Pos, uint32_t V) {
    PutCardinalLE(&B[Pos], V);
}
void Put16(Bytes& B, uint32_t Pos, uint16_t V) {
    PutWordLE(&B[Pos], V);
}

// Lying headers, sections, trees and groups: each fails cleanly and costs only what it
// corrupts.
TEST(ResourceExtractorTest, MutatedModulesFailCleanly) {
    const Mutation cases[] = {
        {"no MZ", [](Bytes& b, const PEMap&) { b[0] = 'X'; }, Expect::Invalid},
        {"PE header offset at the end",
         [](Bytes& b, const PEMap&) { Put32(b, 0x3C, uint32_t(b.size()) - 4); }, Expect::Invalid},
        {"PE header offset huge", [](Bytes& b, const PEMap&) { Put32(b, 0x3C, 0xFFFFFFF0u); },
         Expect::Invalid},
        {"PE signature", [](Bytes& b, const PEMap& m) { b[m.NtPos + 2] = 1; }, Expect::Invalid},
        {"optional header magic", [](Bytes& b, const PEMap& m) { Put16(b, m.OptPos, 0x107); },
         Expect::Invalid},
        {"optional header shorter than its fixed part",
         [](Bytes& b, const PEMap& m) { Put16(b, m.NtPos + 20, 90); }, Expect::Invalid},
        {"optional header size beyond the file",
         [](Bytes& b, const PEMap& m) { Put16(b, m.NtPos + 20, 0xFFFF); }, Expect::Invalid},
        {"section count beyond the file", [](Bytes& b, const PEMap& m) { Put16(b, m.NtPos + 6, 0xFFFF); },
         Expect::Invalid},
        {"two data directories", [](Bytes& b, const PEMap& m) { Put32(b, m.ResourceDirPos - 20, 2); },
         Expect::NoTypes},
        {"resource directory address 0", [](Bytes& b, const PEMap& m) { Put32(b, m.ResourceDirPos, 0); },
         Expect::NoTypes},
        {"resource directory in no section",
         [](Bytes& b, const PEMap& m) { Put32(b, m.ResourceDirPos, 0x7FFF0000u); }, Expect::NoTypes},
        {"no sections", [](Bytes& b, const PEMap& m) { Put16(b, m.NtPos + 6, 0); }, Expect::NoTypes},
        {"resource section data beyond the file",
         [](Bytes& b, const PEMap& m) { Put32(b, m.RsrcEntry + 20, uint32_t(b.size()) + 512); },
         Expect::NoTypes},
        {"resource section of 64 bytes", [](Bytes& b, const PEMap& m) { Put32(b, m.RsrcEntry + 8, 64); },
         Expect::NoTypes},
        {"resource section raw size huge",
         [](Bytes& b, const PEMap& m) { Put32(b, m.RsrcEntry + 16, 0xFFFFFFFFu); }, Expect::Check,
         [](TRSResourceExtractor& e) { CheckFixture(e); }},
        {"resource section raw size huge, no virtual size",
         [](Bytes& b, const PEMap& m) {
             Put32(b, m.RsrcEntry + 16, 0xFFFFFFFFu);
             Put32(b, m.RsrcEntry + 8, 0);
         },
         Expect::Check, [](TRSResourceExtractor& e) { CheckFixture(e); }},
        {"root directory counts", [](Bytes& b, const PEMap& m) { Put32(b, m.Tree + 12, 0xFFFFFFFFu); },
         Expect::NoTypes},
        {"a type's directory beyond the tree",
         [](Bytes& b, const PEMap& m) { Put32(b, m.TypeEntry(14) + 4, 0xFFFFFFF0u); }, Expect::Check,
         [](TRSResourceExtractor& e) {
             EXPECT_EQ(e.TypesCount(), 7);
             EXPECT_EQ(e.IndexOfType("GroupIcon"), -1);
             EXPECT_EQ(Buffer(e, "RCData", "DATA1"), In().Blob);
         }},
        {"a type that points at data", [](Bytes& b, const PEMap& m) { b[m.TypeEntry(2) + 7] &= 0x7F; },
         Expect::Check, [](TRSResourceExtractor& e) { EXPECT_EQ(e.IndexOfType("Bitmap"), -1); }},
        {"a type that loops back to the root",
         [](Bytes& b, const PEMap& m) { Put32(b, m.TypeEntry(2) + 4, 0x80000000u); }, Expect::Check,
         [](TRSResourceExtractor& e) {
             EXPECT_EQ(e.TypesCount(), 7);
             EXPECT_EQ(e.IndexOfType("Bitmap"), -1);
         }},
        {"a name that loops back to the root",
         [](Bytes& b, const PEMap& m) { Put32(b, m.NameEntry(10, 42) + 4, 0x80000000u); }, Expect::Check,
         [](TRSResourceExtractor& e) {
             EXPECT_EQ(e.GetNamesCount(e.IndexOfType("RCData")), 2);
             EXPECT_TRUE(Buffer(e, "RCData", "INTRESOURCE:42").empty());
             EXPECT_EQ(Buffer(e, "RCData", "DATA1"), In().Blob);
         }},
        {"a name that loops back to its type's directory",
         [](Bytes& b, const PEMap& m) {
             Put32(b, m.NameEntry(10, 42) + 4, GetCardinalLE(&b[m.TypeEntry(10) + 4]));
         },
         Expect::Check,
         [](TRSResourceExtractor& e) { EXPECT_EQ(NameIndex(e, "RCData", "INTRESOURCE:42"), -1); }},
        {"two types share a directory",
         [](Bytes& b, const PEMap& m) {
             Put32(b, m.TypeEntry(2) + 4, GetCardinalLE(&b[m.TypeEntry(1) + 4]));
         },
         Expect::Check,
         [](TRSResourceExtractor& e) {
             EXPECT_EQ(e.IndexOfType("Bitmap"), -1);
             EXPECT_EQ(e.GetNamesCount(e.IndexOfType("Cursor")), 2);
         }},
        {"a language that is a directory",
         [](Bytes& b, const PEMap& m) { b[m.Entry(m.Sub(m.NameEntry(2, 7)), 0x409) + 7] |= 0x80; },
         Expect::Check,
         [](TRSResourceExtractor& e) {
             EXPECT_EQ(NameIndex(e, "Bitmap", "INTRESOURCE:7"), 0);
             EXPECT_TRUE(Buffer(e, "Bitmap", "INTRESOURCE:7").empty());
         }},
        {"a type name longer than the tree",
         [](Bytes& b, const PEMap& m) {
             Put16(b, m.Tree + (GetCardinalLE(&b[m.Tree + 16]) & 0x7FFFFFFF), 0xFFFF);
         },
         Expect::Check, [](TRSResourceExtractor& e) { EXPECT_EQ(e.IndexOfType("MYTYPE"), -1); }},
        {"a name string beyond the tree",
         [](Bytes& b, const PEMap& m) { Put32(b, m.NameEntry(10, 0, "DATA1"), 0xFFFFFFF0u); }, Expect::Check,
         [](TRSResourceExtractor& e) {
             EXPECT_EQ(e.GetNamesCount(e.IndexOfType("RCData")), 2);
             EXPECT_EQ(Buffer(e, "RCData", "INTRESOURCE:42"), In().En);
         }},
        {"a data entry beyond the tree",
         [](Bytes& b, const PEMap& m) {
             Put32(b, m.Entry(m.Sub(m.NameEntry(10, 0, "DATA1")), 0x409) + 4, 0x7FFFFFF0u);
         },
         Expect::Check,
         [](TRSResourceExtractor& e) {
             EXPECT_GE(NameIndex(e, "RCData", "DATA1"), 0);
             EXPECT_TRUE(Buffer(e, "RCData", "DATA1").empty());
         }},
        {"data in no section",
         [](Bytes& b, const PEMap& m) { Put32(b, m.DataEntry(10, 0, "DATA1"), 0x7FFF0000u); }, Expect::Check,
         [](TRSResourceExtractor& e) {
             EXPECT_TRUE(Buffer(e, "RCData", "DATA1").empty());
             EXPECT_EQ(Buffer(e, "RCData", "INTRESOURCE:42"), In().En);
         }},
        {"data past its section",
         [](Bytes& b, const PEMap& m) { Put32(b, m.DataEntry(10, 0, "DATA1") + 4, 0x10000); }, Expect::Check,
         [](TRSResourceExtractor& e) { EXPECT_TRUE(Buffer(e, "RCData", "DATA1").empty()); }},
        {"data size 2^32 - 1",
         [](Bytes& b, const PEMap& m) { Put32(b, m.DataEntry(10, 0, "DATA1") + 4, 0xFFFFFFFFu); },
         Expect::Check, [](TRSResourceExtractor& e) { EXPECT_TRUE(Buffer(e, "RCData", "DATA1").empty()); }},
        {"data address wraps",
         [](Bytes& b, const PEMap& m) {
             const uint32_t d = m.DataEntry(10, 0, "DATA1");
             Put32(b, d + 4, 0xFFFFFFFFu - GetCardinalLE(&b[d]) + 2);
         },
         Expect::Check, [](TRSResourceExtractor& e) { EXPECT_TRUE(Buffer(e, "RCData", "DATA1").empty()); }},
        {"empty data", [](Bytes& b, const PEMap& m) { Put32(b, m.DataEntry(10, 0, "DATA1") + 4, 0); },
         Expect::Check, [](TRSResourceExtractor& e) { EXPECT_TRUE(Buffer(e, "RCData", "DATA1").empty()); }},
        {"icon group count 65535",
         [](Bytes& b, const PEMap& m) {
             Put16(b, m.RvaToFile(GetCardinalLE(&b[m.DataEntry(14, 1)])) + 4, 0xFFFF);
         },
         Expect::Check,
         [](TRSResourceExtractor& e) {
             const int32_t gi = e.IndexOfType("GroupIcon");
             EXPECT_EQ(e.GetGroupCountFrames(gi, 1), 4);
             EXPECT_EQ(e.GetGroupFrameWidth(gi, 1, 4), 0);
             EXPECT_EQ(e.GetGroupFrameName(gi, 1, 100), "");
             EXPECT_TRUE(FrameBuffer(e, gi, 1, 4).empty());
             EXPECT_EQ(FrameBuffer(e, gi, 1, 3), In().Icon[3].Image);
         }},
        {"icon group holding two and a half entries",
         [](Bytes& b, const PEMap& m) { Put32(b, m.DataEntry(14, 1) + 4, 6 + 14 * 2 + 7); }, Expect::Check,
         [](TRSResourceExtractor& e) {
             const int32_t gi = e.IndexOfType("GroupIcon");
             EXPECT_EQ(e.GetGroupCountFrames(gi, 1), 2);
             EXPECT_EQ(e.GetGroupFrameWidth(gi, 1, 1), 32);
             EXPECT_EQ(e.GetGroupFrameWidth(gi, 1, 2), 0);
             EXPECT_EQ(e.GetGroupFrameDepth(gi, 1, 2), 0);
         }},
        {"cursor group count 65535 in a group cut after its header",
         [](Bytes& b, const PEMap& m) {
             Put16(b, m.RvaToFile(GetCardinalLE(&b[m.DataEntry(12, 5)])) + 4, 0xFFFF);
             Put32(b, m.DataEntry(12, 5) + 4, 6 + 14 + 3);
         },
         Expect::Check,
         [](TRSResourceExtractor& e) {
             const int32_t gc = e.IndexOfType("GroupCursor");
             EXPECT_EQ(e.GetGroupCountFrames(gc, 0), 1);
             EXPECT_EQ(e.GetGroupFrameHeight(gc, 0, 0), 32);
             EXPECT_EQ(e.GetGroupFrameHeight(gc, 0, 1), 0);
             EXPECT_EQ(e.GetGroupFrameDepth(gc, 0, 1), 0);
             EXPECT_EQ(e.GetGroupFrameName(gc, 0, 1), "");
         }},
        {"icon group with reserved word set",
         [](Bytes& b, const PEMap& m) { b[m.RvaToFile(GetCardinalLE(&b[m.DataEntry(14, 1)]))] = 1; },
         Expect::Check,
         [](TRSResourceExtractor& e) { EXPECT_EQ(e.GetGroupCountFrames(e.IndexOfType("GroupIcon"), 1), 0); }},
        {"icon group of cursor kind",
         [](Bytes& b, const PEMap& m) { b[m.RvaToFile(GetCardinalLE(&b[m.DataEntry(14, 1)])) + 2] = 2; },
         Expect::Check,
         [](TRSResourceExtractor& e) {
             const int32_t gi = e.IndexOfType("GroupIcon");
             EXPECT_EQ(e.GetGroupCountFrames(gi, 1), 0);
             EXPECT_EQ(e.GetGroupFrameWidth(gi, 1, 0), 0);
             EXPECT_TRUE(FrameBuffer(e, gi, 1, 0).empty());
         }},
        {"icon frame naming a missing icon",
         [](Bytes& b, const PEMap& m) {
             Put16(b, m.RvaToFile(GetCardinalLE(&b[m.DataEntry(14, 1)])) + 6 + 14 + 12, 999);
         },
         Expect::Check,
         [](TRSResourceExtractor& e) {
             const int32_t gi = e.IndexOfType("GroupIcon"), icon = e.IndexOfType("Icon");
             EXPECT_EQ(e.GetGroupFrameName(gi, 1, 1), "INTRESOURCE:999");
             EXPECT_TRUE(FrameBuffer(e, gi, 1, 1).empty());
             // The icon that frame used to name is now listed by no group.
             int32_t gt = -1, g = -1, gf = -1;
             e.GetGroupAndFrame(icon, NameIndex(e, "Icon", "INTRESOURCE:2"), gt, g, gf);
             EXPECT_EQ(gt, gi);
             EXPECT_EQ(g, 2);
             EXPECT_EQ(gf, -1);
         }},
        {"English replaced by another language: the first is taken",
         [](Bytes& b, const PEMap& m) { Put32(b, m.Entry(m.Sub(m.NameEntry(10, 42)), 0x409), 0x0C09); },
         Expect::Check,
         [](TRSResourceExtractor& e) { EXPECT_EQ(Buffer(e, "RCData", "INTRESOURCE:42"), In().De); }},
        {"German made neutral: the neutral one is taken",
         [](Bytes& b, const PEMap& m) { Put32(b, m.Entry(m.Sub(m.NameEntry(10, 42)), 0x407), 0); },
         Expect::Check,
         [](TRSResourceExtractor& e) { EXPECT_EQ(Buffer(e, "RCData", "INTRESOURCE:42"), In().De); }},
    };
    for (const char* dll : kDlls) {
        const Bytes original = test::ReadBytes(kPEData + dll);
        ASSERT_FALSE(original.empty());
        for (const Mutation& c : cases) {
            SCOPED_TRACE(std::string(dll) + ": " + c.Name);
            Bytes b = original;
            c.Apply(b, PEMap(original));
            auto e = FromBytes(b);
            switch (c.Outcome) {
            case Expect::Invalid:
                EXPECT_FALSE(e->IsValid());
                EXPECT_EQ(e->TypesCount(), 0);
                break;
            case Expect::NoTypes:
                EXPECT_TRUE(e->IsValid());
                EXPECT_EQ(e->TypesCount(), 0);
                break;
            case Expect::Check:
                EXPECT_TRUE(e->IsValid());
                c.Check(*e);
                break;
            }
            TouchEverything(*e);
        }
    }
}

// A module cut short anywhere: what is still listed with bytes has the original bytes.
TEST(ResourceExtractorTest, TruncatedModules) {
    for (const char* dll : kDlls) {
        SCOPED_TRACE(dll);
        const Bytes original = test::ReadBytes(kPEData + dll);
        const auto full = Contents(*FromBytes(original));
        const PEMap m(original);
        int32_t withBytes = 0;
        for (size_t len = 0; len <= original.size(); len += (len < 1024 ? 1 : 61)) {
            SCOPED_TRACE(len);
            const Bytes cut(original.begin(), original.begin() + static_cast<ptrdiff_t>(len));
            auto e = FromBytes(cut);
            EXPECT_EQ(e->IsValid(), len >= m.SectionTable + 40 * m.SectionCount);
            for (const auto& [key, bytes] : Contents(*e)) {
                ASSERT_TRUE(full.count(key)) << key.first << " " << key.second;
                if (!bytes.empty()) {
                    EXPECT_EQ(bytes, full.at(key)) << key.first << " " << key.second;
                    ++withBytes;
                }
            }
            TouchEverything(*e);
        }
        EXPECT_GT(withBytes, 0);
    }
}

// Random damage to the resource section: never a crash, a hang or a read past the data.
TEST(ResourceExtractorTest, DamagedResourceSections) {
    for (const char* dll : kDlls) {
        SCOPED_TRACE(dll);
        const Bytes original = test::ReadBytes(kPEData + dll);
        const PEMap m(original);
        const uint32_t start = m.Tree, size = GetCardinalLE(&original[m.RsrcEntry + 8]);
        uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int round = 0; round < 300; ++round) {
            Bytes b = original;
            const int hits = 1 + static_cast<int>(next() % 8);
            for (int i = 0; i < hits; ++i) {
                // Mostly in the directory tables at the start, where offsets and counts live.
                const uint32_t span = next() % 4 == 0 ? size : std::min<uint32_t>(size, 0x200);
                b[start + next() % span] = static_cast<uint8_t>(next());
            }
            auto e = FromBytes(b);
            EXPECT_TRUE(e->IsValid());
            TouchEverything(*e);
        }
    }
}

// Modules built here around a hand-made resource section: one section ".rsrc" at RVA
// $1000, file position $200.
Bytes MakeModule(const Bytes& Rsrc, bool Plus = false) {
    const uint32_t optSize = Plus ? 240 : 224, fixed = Plus ? 112 : 96;
    Bytes f(0x200, 0);
    f[0] = 'M';
    f[1] = 'Z';
    PutCardinalLE(&f[0x3C], 0x40);
    std::memcpy(&f[0x40], "PE\0\0", 4);
    PutWordLE(&f[0x44], Plus ? 0x8664 : 0x14C);
    PutWordLE(&f[0x46], 1);
    PutWordLE(&f[0x54], static_cast<uint16_t>(optSize));
    const uint32_t opt = 0x58;
    PutWordLE(&f[opt], Plus ? 0x20B : 0x10B);
    PutCardinalLE(&f[opt + fixed - 4], 16);
    PutCardinalLE(&f[opt + fixed + 16], 0x1000);
    PutCardinalLE(&f[opt + fixed + 20], static_cast<uint32_t>(Rsrc.size()));
    const uint32_t sec = opt + optSize;
    std::memcpy(&f[sec], ".rsrc", 5);
    PutCardinalLE(&f[sec + 8], static_cast<uint32_t>(Rsrc.size()));
    PutCardinalLE(&f[sec + 12], 0x1000);
    PutCardinalLE(&f[sec + 16], static_cast<uint32_t>(Rsrc.size()));
    PutCardinalLE(&f[sec + 20], 0x200);
    f.insert(f.end(), Rsrc.begin(), Rsrc.end());
    return f;
}

// Writes a directory header with the given entry counts at Off.
void PutDir(Bytes& R, uint32_t Off, uint16_t Named, uint16_t Ids) {
    PutWordLE(&R[Off + 12], Named);
    PutWordLE(&R[Off + 14], Ids);
}
void PutEntry(Bytes& R, uint32_t Dir, uint32_t Index, uint32_t Name, uint32_t Data) {
    PutCardinalLE(&R[Dir + 16 + 8 * Index], Name);
    PutCardinalLE(&R[Dir + 16 + 8 * Index + 4], Data);
}

// One RCDATA resource 1 of language 0 whose data entry sits at 0x48 and data at 0x60.
Bytes OneResource(const Bytes& Data) {
    Bytes r(0x60, 0);
    PutDir(r, 0x00, 0, 1);
    PutEntry(r, 0x00, 0, 10, 0x80000018);
    PutDir(r, 0x18, 0, 1);
    PutEntry(r, 0x18, 0, 1, 0x80000030);
    PutDir(r, 0x30, 0, 1);
    PutEntry(r, 0x30, 0, 0, 0x48);
    PutCardinalLE(&r[0x48], 0x1060);
    PutCardinalLE(&r[0x4C], static_cast<uint32_t>(Data.size()));
    r.insert(r.end(), Data.begin(), Data.end());
    return r;
}

TEST(ResourceExtractorTest, HandMadeModules) {
    const Bytes data = {1, 2, 3, 4, 5};
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus);
        auto e = FromBytes(MakeModule(OneResource(data), plus));
        ASSERT_TRUE(e->IsValid());
        ASSERT_EQ(e->TypesCount(), 1);
        EXPECT_EQ(e->GetFriendlyTypes(0), "RCData");
        EXPECT_EQ(Buffer(*e, 0, 0), data);
    }
    // The file read through its name gives the same.
    test::TempDir dir;
    test::WriteAll(dir.File("one.dll"), MakeModule(OneResource(data)));
    TRSResourceExtractor byName(dir.File("one.dll"));
    EXPECT_EQ(Buffer(byName, "RCData", "INTRESOURCE:1"), data);
}

TEST(ResourceExtractorTest, NamesAreDecodedFromUTF16) {
    // Type named "Ab\u20AC" and a name with an unpaired surrogate.
    Bytes r(0x80, 0);
    PutDir(r, 0x00, 1, 0);
    PutEntry(r, 0x00, 0, 0x80000060, 0x80000018);
    PutDir(r, 0x18, 1, 0);
    PutEntry(r, 0x18, 0, 0x80000070, 0x80000030);
    PutDir(r, 0x30, 0, 1);
    PutEntry(r, 0x30, 0, 0x409, 0x48);
    PutCardinalLE(&r[0x48], 0x1000);
    PutCardinalLE(&r[0x4C], 4);
    const uint16_t type[] = {3, 'A', 'b', 0x20AC}, name[] = {2, 'x', 0xD800};
    for (int i = 0; i < 4; ++i)
        PutWordLE(&r[0x60 + 2 * i], type[i]);
    for (int i = 0; i < 3; ++i)
        PutWordLE(&r[0x70 + 2 * i], name[i]);
    auto e = FromBytes(MakeModule(r));
    ASSERT_EQ(e->TypesCount(), 1);
    EXPECT_EQ(e->GetTypes(0), "Ab\xE2\x82\xAC");
    EXPECT_EQ(e->GetFriendlyTypes(0), "Ab\xE2\x82\xAC");
    EXPECT_EQ(e->GetNames(0, 0), "x\xEF\xBF\xBD");
    EXPECT_EQ(e->IndexOfType("AB\xE2\x82\xAC"), 0);
    EXPECT_EQ(Buffer(*e, 0, 0).size(), 4u);
}

// Trees whose entries all point at the same directory or string, or at overlapping ones:
// the walk reads each directory once and no more table and string bytes than the section
// holds, so such a file costs what its size costs.
TEST(ResourceExtractorTest, SharedAndOverlappingTreesStayBounded) {
    // 8000 names, each with its own language directory, all naming one string of 30,000
    // characters: decoded for each, they would hold 240 MB.
    constexpr uint32_t kNames = 8000;
    constexpr uint16_t kChars = 30000;
    const uint32_t namesDir = 0x18, langBase = namesDir + 16 + 8 * kNames;
    const uint32_t str = langBase + 40 * kNames; // each: a directory of one entry, a data entry
    Bytes r(str + 2 + 2 * kChars, 0);
    PutDir(r, 0, 0, 1);
    PutEntry(r, 0, 0, 10, 0x80000000 | namesDir);
    PutDir(r, namesDir, kNames, 0);
    for (uint32_t i = 0; i < kNames; ++i) {
        const uint32_t lang = langBase + 40 * i;
        PutEntry(r, namesDir, i, 0x80000000 | str, 0x80000000 | lang);
        PutDir(r, lang, 0, 1);
        PutEntry(r, lang, 0, 0, lang + 24);
        PutCardinalLE(&r[lang + 24], 0x1000);
        PutCardinalLE(&r[lang + 28], 16);
    }
    PutWordLE(&r[str], kChars);
    for (uint32_t i = 0; i < kChars; ++i)
        PutWordLE(&r[str + 2 + 2 * i], 'a' + i % 26);
    auto e = FromBytes(MakeModule(r));
    ASSERT_EQ(e->TypesCount(), 1);
    EXPECT_GE(e->GetNamesCount(0), 1);
    size_t total = 0;
    for (int32_t n = 0; n < e->GetNamesCount(0); ++n)
        total += e->GetNames(0, n).size();
    EXPECT_LE(total, r.size()); // no more string bytes than the section holds

    // Every name pointing at one language directory: it is read once, for the first.
    for (uint32_t i = 0; i < kNames; ++i)
        PutEntry(r, namesDir, i, i + 1, 0x80000000 | langBase);
    e = FromBytes(MakeModule(r));
    ASSERT_EQ(e->TypesCount(), 1);
    EXPECT_EQ(e->GetNamesCount(0), 1);

    // Overlapping directories: 2000 type directories one entry apart, each claiming the
    // rest of the section. Read in full they would be 2000 x 20,000 entries; the first one
    // spends the byte budget.
    constexpr uint32_t kTypes = 2000;
    const uint32_t base = 16 + 8 * kTypes;
    Bytes o(base + 8 * 20000, 0);
    PutDir(o, 0, 0, kTypes);
    for (uint32_t i = 0; i < kTypes; ++i) {
        const uint32_t d = base + 8 * i;
        PutEntry(o, 0, i, i + 1, 0x80000000 | d);
        const uint32_t fit = static_cast<uint32_t>((o.size() - d - 16) / 8);
        PutWordLE(&o[d + 14], static_cast<uint16_t>(std::min<uint32_t>(fit, 0xFFFF)));
    }
    auto f = FromBytes(MakeModule(o));
    ASSERT_TRUE(f->IsValid());
    EXPECT_LE(f->TypesCount(), 2);
}

TEST(ResourceExtractorTest, GroupSearchOnSharedGroupsStaysBounded) {
    // 3999 icon groups share one group of 4000 frames; the last group has its own single
    // frame naming icon 7. Searching every shared copy would take 16 million comparisons:
    // the search reads no more group entries than the file holds bytes, so it gives up
    // before the last group.
    constexpr uint32_t kGroups = 4000;
    constexpr uint32_t kFrames = 4000;
    const uint32_t namesDir = 0x28, langBase = namesDir + 16 + 8 * kGroups;
    const uint32_t shared = langBase + 40 * kGroups, own = shared + 6 + 14 * kFrames;
    const uint32_t iconNames = own + 6 + 14, iconLang = iconNames + 24, iconData = iconLang + 24;
    Bytes r(iconData + 16 + 4, 0);
    PutDir(r, 0, 0, 2);
    PutEntry(r, 0, 0, 3, 0x80000000 | iconNames);
    PutEntry(r, 0, 1, 14, 0x80000000 | namesDir);
    PutDir(r, namesDir, 0, static_cast<uint16_t>(kGroups));
    for (uint32_t i = 0; i < kGroups; ++i) {
        const uint32_t lang = langBase + 40 * i;
        const bool last = i + 1 == kGroups;
        PutEntry(r, namesDir, i, i + 1, 0x80000000 | lang);
        PutDir(r, lang, 0, 1);
        PutEntry(r, lang, 0, 0, lang + 24);
        PutCardinalLE(&r[lang + 24], 0x1000 + (last ? own : shared));
        PutCardinalLE(&r[lang + 28], last ? 6 + 14 : 6 + 14 * kFrames);
    }
    PutWordLE(&r[shared + 2], 1);
    PutWordLE(&r[shared + 4], static_cast<uint16_t>(kFrames));
    for (uint32_t i = 0; i < kFrames; ++i)
        PutWordLE(&r[shared + 6 + 14 * i + 12], static_cast<uint16_t>(i + 10));
    PutWordLE(&r[own + 2], 1);
    PutWordLE(&r[own + 4], 1);
    PutWordLE(&r[own + 6 + 12], 7);
    PutDir(r, iconNames, 0, 1);
    PutEntry(r, iconNames, 0, 7, 0x80000000 | iconLang);
    PutDir(r, iconLang, 0, 1);
    PutEntry(r, iconLang, 0, 0, iconData);
    PutCardinalLE(&r[iconData], 0x1000 + iconData + 16);
    PutCardinalLE(&r[iconData + 4], 4);
    auto e = FromBytes(MakeModule(r));
    ASSERT_EQ(e->TypesCount(), 2);
    ASSERT_EQ(e->GetNamesCount(1), static_cast<int32_t>(kGroups));
    EXPECT_EQ(e->GetGroupCountFrames(1, 0), static_cast<int32_t>(kFrames));
    EXPECT_EQ(e->GetGroupFrameName(1, kGroups - 1, 0), "INTRESOURCE:7");
    int32_t gt = -1, g = -1, gf = -1;
    e->GetGroupAndFrame(0, 0, gt, g, gf);
    EXPECT_EQ(gt, 1);
    EXPECT_EQ(g, static_cast<int32_t>(kGroups));
    EXPECT_EQ(gf, -1);
}

// With the mingw-w64 tool chain: the DLLs rebuilt from the checked-in inputs read the same,
// and the tool chain's own resource dump of each DLL lists the same resources and bytes.
struct ResEntry {
    std::string Type, Name;
    Bytes Data;
};

// A name or type field of a .res file: $FFFF and a number, or a zero-terminated UTF-16 name.
std::string ResField(const Bytes& R, size_t& P) {
    if (GetWordLE(&R[P]) == 0xFFFF) {
        const uint16_t id = GetWordLE(&R[P + 2]);
        P += 4;
        return IntResourceName(id);
    }
    std::u16string s;
    while (GetWordLE(&R[P]) != 0) {
        s.push_back(static_cast<char16_t>(GetWordLE(&R[P])));
        P += 2;
    }
    P += 2;
    return UTF16ToUTF8(s);
}

std::vector<ResEntry> ReadResFile(const Bytes& R) {
    std::vector<ResEntry> r;
    size_t p = 0;
    while (p + 8 <= R.size()) {
        const uint32_t dataSize = GetCardinalLE(&R[p]), headerSize = GetCardinalLE(&R[p + 4]);
        size_t q = p + 8; // type and name; then version, flags, language ... up to HeaderSize
        ResEntry e;
        e.Type = ResField(R, q);
        e.Name = ResField(R, q);
        e.Data = Slice(R, p + headerSize, dataSize);
        if (dataSize != 0 || e.Type != "INTRESOURCE:0")
            r.push_back(e);
        p = (p + headerSize + dataSize + 3) & ~size_t{3};
    }
    return r;
}

TEST(ResourceExtractorTest, MatchesTheToolChain) {
    const std::pair<const char*, const char*> arches[] = {{"i686", "res32.dll"}, {"x86_64", "res64.dll"}};
    RS_REQUIRE_TOOLS("i686-w64-mingw32-windres", "i686-w64-mingw32-gcc", "x86_64-w64-mingw32-windres",
                     "x86_64-w64-mingw32-gcc");
    test::TempDir dir;
    ASSERT_EQ(test::RunTool({"sh", kPEData + "src/build_dlls.sh", kPEData + "src", dir.Path()}), 0);
    for (const auto& [arch, dll] : arches) {
        SCOPED_TRACE(dll);
        TRSResourceExtractor rebuilt(dir.File(dll));
        CheckFixture(rebuilt);
        // The tool chain's dump of the checked-in DLL: every resource, in every language.
        const std::string res = dir.File(std::string(dll) + ".res");
        ASSERT_EQ(test::RunTool({std::string(arch) + "-w64-mingw32-windres", "-i", kPEData + dll, "-O", "res",
                                 "-o", res}),
                  0);
        const std::vector<ResEntry> dump = ReadResFile(test::ReadBytes(res));
        TRSResourceExtractor e(kPEData + dll);
        // The dump does not keep languages (it writes 0 for all): a name in several
        // languages must give the bytes of one of them (which one is checked above).
        std::map<std::pair<std::string, std::string>, std::vector<Bytes>> expect;
        for (const ResEntry& r : dump)
            expect[{r.Type, r.Name}].push_back(r.Data);
        EXPECT_EQ(dump.size(), expect.size() + 1); // resource 42 in two languages
        const auto got = Contents(e);
        ASSERT_EQ(got.size(), expect.size());
        for (const auto& [key, bytes] : got) {
            ASSERT_TRUE(expect.count(key)) << key.first << " " << key.second;
            const auto& candidates = expect.at(key);
            EXPECT_NE(std::find(candidates.begin(), candidates.end(), bytes), candidates.end())
                << key.first << " " << key.second;
        }
    }
}

} // namespace resextract_test
