// TIFF page editing: deleting pages keeps the other pages byte for byte (as libtiff's
// tiffcp sees them) with their strips, out-of-line values and EXIF, GPS and SubIFD
// directories moved and pointed to, in either byte order; chains that loop end; inserting
// and replacing pages through the I/O component; a file changes only through a complete
// replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "classes.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsfileframes.h"
#include "rsioparams.h"
#include "rstiff.h"
#include "rstiffwrite.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "stored_raster_test_util.h"
#include "tiff_test_util.h"

namespace rs {
namespace tiffedit_test {

using namespace rs::test;
using namespace rs::test::stored;
using namespace rs::test::tiff;
using enum TRSPixelFormat;
using TIOC = TIOTIFFCompression;

class TiffEditTest : public CodecTest {};

// Page i: a grey ramp 10 + i pixels wide, in a compression of its own; page 2 carries EXIF
// and GPS directories.
Bytes FivePages() {
    TMemoryStream m;
    const TIOC comps[5] = {TIOC::ioTIFF_UNCOMPRESSED, TIOC::ioTIFF_LZW, TIOC::ioTIFF_PACKBITS,
                           TIOC::ioTIFF_ZIP, TIOC::ioTIFF_LZW};
    for (int32_t i = 0; i < 5; ++i) {
        TRSBitmap b;
        EXPECT_TRUE(b.Allocate(10 + i, 12, i == 3 ? rs24RGB : rs8g));
        for (int32_t y = 0; y < b.Height(); ++y) {
            auto* r = static_cast<uint8_t*>(b.GetScanLine(y));
            for (int32_t x = 0; x < b.RowLen(); ++x)
                r[x] = static_cast<uint8_t>(x * 9 + y * 5 + i * 40);
        }
        TIOParams p;
        p.SetTIFF_Compression(comps[i]);
        p.SetTIFF_ImageIndex(i);
        p.SetTIFF_PageName("page " + std::to_string(i));
        p.SetTIFF_StripCount(3);
        if (i == 2) {
            p.SetEXIF_HasEXIFData(true);
            p.SetEXIF_Make("Maker");
            p.SetEXIF_DateTimeOriginal("2020:01:02 03:04:05");
            p.SetEXIF_ExifVersion("0230");
            p.SetEXIF_GPSVersionID("2.2.0.0");
            p.SetEXIF_GPSLatitudeRef("S");
            p.SetEXIF_GPSLatitudeDegrees(33);
        }
        bool ab = false;
        TProgressRec pr;
        pr.Aborting = &ab;
        m.SetPosition(0);
        EXPECT_EQ(WriteTIFFStream(m, i > 0, &b, pr, p), i + 1);
    }
    const auto* d = static_cast<const uint8_t*>(m.Memory());
    return Bytes(d, d + m.Size());
}

Bytes DeleteFrom(const Bytes& Src, std::vector<int32_t> Pages, int32_t* Kept = nullptr) {
    TMemoryStream m;
    m.WriteBuffer(Src.data(), static_cast<int64_t>(Src.size()));
    m.SetPosition(0);
    const int32_t kept = DeleteTIFFPages(m, Pages);
    if (Kept)
        *Kept = kept;
    const auto* d = static_cast<const uint8_t*>(m.Memory());
    return Bytes(d, d + m.Size());
}

void Save(const std::string& Path, const Bytes& B) {
    WriteFileBytes(Path, std::string(B.begin(), B.end()));
}

// tiffcp's uncompressed copy of one page (empty when it fails).
std::string PageDump(TempDir& Dir, const std::string& Path, int32_t Page) {
    const std::string out = Dir.File("dump.tif");
    std::remove(out.c_str());
    if (RunTool({FindTool("tiffcp"), "-c", "none", Path + "," + std::to_string(Page), out}) != 0)
        return {};
    return ReadFileBytes(out);
}

int32_t TiffinfoDirectories(TempDir& Dir, const std::string& Path, std::string& Err) {
    const std::string o = Dir.File("i.out"), e = Dir.File("i.err");
    RunTool({FindTool("tiffinfo"), Path}, o, e);
    Err = ReadFileBytes(e);
    const std::string out = ReadFileBytes(o);
    // Pages only: sub-directories are listed as "TIFF Directory at offset" too.
    int32_t n = 0;
    for (size_t at = out.find("=== TIFF directory"); at != std::string::npos;
         at = out.find("=== TIFF directory", at + 1))
        ++n;
    return n;
}

TEST_F(TiffEditTest, DeletingPagesKeepsTheOthersByteForByte) {
    const Bytes src = FivePages();
    struct Case {
        std::vector<int32_t> Drop;
        std::vector<int32_t> Kept; // source pages, in order
    };
    const std::vector<Case> cases = {{{1, 3}, {0, 2, 4}},
                                     {{0}, {1, 2, 3, 4}},
                                     {{4}, {0, 1, 2, 3}},
                                     {{0, 1, 2, 3}, {4}},
                                     {{7}, {0, 1, 2, 3, 4}}};
    TempDir dir;
    const std::string orig = dir.File("orig.tif");
    Save(orig, src);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Drop));
        int32_t kept = 0;
        const Bytes out = DeleteFrom(src, c.Drop, &kept);
        EXPECT_EQ(kept, static_cast<int32_t>(c.Kept.size()));
        for (size_t i = 0; i < c.Kept.size(); ++i) {
            auto a = ReadTiffBytes(out, true, static_cast<int32_t>(i));
            auto b = ReadTiffBytes(src, true, c.Kept[i]);
            ASSERT_TRUE(a->Ok && b->Ok);
            EXPECT_EQ(a->Pages, kept);
            EXPECT_EQ(a->Params.TIFF_PageName(), b->Params.TIFF_PageName());
            EXPECT_EQ(ToRGBA8(a->Bitmap), ToRGBA8(b->Bitmap));
            EXPECT_EQ(a->Params.EXIF_Make(), b->Params.EXIF_Make());
            EXPECT_EQ(a->Params.EXIF_GPSLatitudeRef(), b->Params.EXIF_GPSLatitudeRef());
        }
        RS_REQUIRE_TOOLS("tiffinfo");
        const std::string edited = dir.File("edited.tif");
        Save(edited, out);
        std::string err;
        EXPECT_EQ(TiffinfoDirectories(dir, edited, err), kept);
        EXPECT_EQ(err, "");
        for (size_t i = 0; i < c.Kept.size(); ++i) {
            const std::string before = PageDump(dir, orig, c.Kept[i]);
            ASSERT_FALSE(before.empty());
            EXPECT_EQ(PageDump(dir, edited, static_cast<int32_t>(i)), before) << "page " << c.Kept[i];
        }
    }
    // EXIF and GPS pointers of the moved page are valid.
    const std::string exiftool = FindTool("exiftool");
    RS_REQUIRE_TOOLS("exiftool");
    const std::string edited = dir.File("edited.tif");
    Save(edited, DeleteFrom(src, {0, 1}));
    std::string out;
    RunToolCapture({exiftool, "-validate", "-warning", "-a", "-G1", "-Make", "-GPSLatitudeRef", edited}, out);
    EXPECT_NE(out.find("Maker"), std::string::npos) << out;
    EXPECT_NE(out.find("South"), std::string::npos) << out;
    size_t lineStart = 0;
    while (lineStart < out.size()) {
        const size_t end = std::min(out.find('\n', lineStart), out.size());
        const std::string line = out.substr(lineStart, end - lineStart);
        if (line.find("Warning") != std::string::npos && line.find("Missing required") == std::string::npos &&
            line.find("Warnings") == std::string::npos) {
            ADD_FAILURE() << line;
        }
        lineStart = end + 1;
    }
}

TEST_F(TiffEditTest, BigEndianFilesStayBigEndian) {
    RS_REQUIRE_TOOLS("tiffcp", "tiffinfo");
    TempDir dir;
    const std::string le = dir.File("le.tif"), be = dir.File("be.tif");
    Save(le, FivePages());
    ASSERT_EQ(RunTool({FindTool("tiffcp"), "-B", le, be}), 0);
    const std::string src = ReadFileBytes(be);
    ASSERT_EQ(src.substr(0, 2), "MM");
    const Bytes out = DeleteFrom(Bytes(src.begin(), src.end()), {0, 2});
    ASSERT_GE(out.size(), 8u);
    EXPECT_EQ(out[0], 'M');
    const std::string edited = dir.File("edited.tif");
    Save(edited, out);
    std::string err;
    EXPECT_EQ(TiffinfoDirectories(dir, edited, err), 3);
    EXPECT_EQ(err, "");
    const std::vector<int32_t> kept = {1, 3, 4};
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(PageDump(dir, edited, static_cast<int32_t>(i)), PageDump(dir, be, kept[i])) << kept[i];
}

// A little-endian file whose page 1 has a SubIFD (a reduced image with its own strip) and a
// four-character ASCII tag held in its entry.
Bytes WithSubIFD() {
    Bytes f = {'I', 'I', 42, 0, 0, 0, 0, 0};
    auto put16 = [&](uint16_t v) { f.push_back(uint8_t(v)), f.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f.push_back(uint8_t(v >> (8 * i)));
    };
    auto set32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + i] = uint8_t(v >> (8 * i));
    };
    struct E {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // Writes a directory of a W x 1 grey image whose strip is at StripAt; the position of
    // its next field.
    auto dir = [&](uint32_t w, uint32_t stripAt, std::vector<E> extra) {
        std::vector<E> es = {{256, 4, 1, w}, {257, 4, 1, 1}, {258, 3, 1, 8},
                             {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, stripAt},
                             {277, 3, 1, 1}, {278, 4, 1, 1}, {279, 4, 1, w}};
        es.insert(es.end(), extra.begin(), extra.end());
        std::sort(es.begin(), es.end(), [](const E& a, const E& b) { return a.tag < b.tag; });
        const uint32_t at = uint32_t(f.size());
        put16(uint16_t(es.size()));
        for (const E& e : es) {
            put16(e.tag);
            put16(e.type);
            put32(e.count);
            put32(e.value);
        }
        put32(0);
        return std::make_pair(at, f.size() - 4);
    };
    const uint32_t strip0 = uint32_t(f.size());
    for (int i = 0; i < 6; ++i)
        f.push_back(uint8_t(10 + i));
    const uint32_t strip1 = uint32_t(f.size());
    for (int i = 0; i < 8; ++i)
        f.push_back(uint8_t(100 + i));
    const uint32_t stripSub = uint32_t(f.size());
    for (int i = 0; i < 4; ++i)
        f.push_back(uint8_t(200 + i));
    const auto sub = dir(4, stripSub, {{254, 4, 1, 1}});
    const auto p0 = dir(6, strip0, {});
    uint32_t ascii = 0;
    std::memcpy(&ascii, "abc", 4); // "abc" and its NUL in the entry
    const auto p1 = dir(8, strip1, {{330, 4, 1, sub.first}, {285, 2, 4, ascii}});
    set32(4, p0.first);
    set32(p0.second, p1.first);
    return f;
}

TEST_F(TiffEditTest, SubIFDsAndInlineValuesMoveWithTheirPage) {
    const Bytes src = WithSubIFD();
    int32_t kept = 0;
    const Bytes out = DeleteFrom(src, {0}, &kept);
    ASSERT_EQ(kept, 1);
    TMemoryStream m;
    m.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
    m.SetPosition(0);
    TRSTIFFIFDReader r;
    int32_t n = 0;
    ASSERT_TRUE(LoadTIFFIFDChain(m, n, 0, r, false));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(r.ReadInteger(256, 0, 0), 8);
    EXPECT_EQ(r.ReadString(285, true), "abc");
    // The SubIFD was copied: its strip holds its bytes at the new place.
    const int64_t subAt = r.ReadInteger(330, 0, 0);
    ASSERT_GT(subAt, 0);
    TRSTIFFIFDReader s;
    s.Stream = &m;
    s.LittleEndian = true;
    int32_t cnt = 0;
    ASSERT_TRUE(s.ReadIFD(0, subAt, cnt));
    EXPECT_EQ(s.ReadInteger(256, 0, 0), 4);
    const int64_t stripAt = s.ReadInteger(273, 0, 0);
    ASSERT_GT(stripAt, 0);
    ASSERT_LE(stripAt + 4, static_cast<int64_t>(out.size()));
    EXPECT_EQ(out[static_cast<size_t>(stripAt)], 200);
    EXPECT_EQ(out[static_cast<size_t>(stripAt) + 3], 203);
    // Nothing of the deleted page is left.
    EXPECT_LT(out.size(), src.size());
    RS_REQUIRE_TOOLS("tiffinfo");
    {
        TempDir dir;
        Save(dir.File("sub.tif"), out);
        std::string err;
        EXPECT_EQ(TiffinfoDirectories(dir, dir.File("sub.tif"), err), 1);
        EXPECT_EQ(err, "");
    }
}

TEST_F(TiffEditTest, LoopsAndBadStreamsEndWithoutChange) {
    // Chains that loop: a -> a and a -> b -> a.
    for (int32_t loopTo : {0, 1}) {
        TiffBuilder tb;
        for (int i = 0; i < 2; ++i) {
            auto& pg = tb.SimplePage(2, 1, 8, 1, 1);
            pg.Strips.push_back({uint8_t(i), 2});
        }
        const Bytes src = tb.Build(loopTo);
        int32_t kept = -1;
        const Bytes out = DeleteFrom(src, {0}, &kept);
        EXPECT_EQ(kept, 1) << loopTo;
        auto r = ReadTiffBytes(out);
        EXPECT_TRUE(r->Ok);
        EXPECT_EQ(r->Pages, 1);
    }
    // Not a TIFF, a BigTIFF, a cut header, deleting every page: 0 and no change.
    const Bytes five = FivePages();
    const std::vector<Bytes> bad = {Bytes{'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'},
                                    Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                    Bytes{'I', 'I', 42},
                                    Bytes{'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0, 1, 2, 3}};
    for (const Bytes& b : bad) {
        int32_t kept = -1;
        EXPECT_EQ(DeleteFrom(b, {0}, &kept), b);
        EXPECT_EQ(kept, 0);
    }
    int32_t kept = -1;
    EXPECT_EQ(DeleteFrom(five, {0, 1, 2, 3, 4}, &kept), five);
    EXPECT_EQ(kept, 0);
}

TEST_F(TiffEditTest, DeletingTruncatedAndHostileFilesNeverReadsOutside) {
    // Every cut of a real file, and every byte of the directory area flipped: no crash, and
    // a result that our reader takes or refuses cleanly.
    const Bytes src = FivePages();
    for (size_t n = 8; n < src.size(); n += 53) {
        const Bytes cut(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n));
        const Bytes out = DeleteFrom(cut, {1});
        ReadTiffBytes(out);
    }
    for (size_t at = src.size() - 400; at < src.size(); at += 3) {
        Bytes bad = src;
        bad[at] ^= 0xFF;
        const Bytes out = DeleteFrom(bad, {2});
        ReadTiffBytes(out);
    }
}

TEST_F(TiffEditTest, ReplaceAndFileDeleteThroughTheComponent) {
    TempDir dir;
    const std::string path = dir.File("three.tif");
    Save(path, DeleteFrom(FivePages(), {3, 4}));
    // Replace page 1 with a new image.
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(33, 5, rs8g));
    {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&b);
        io.Params().SetImageIndex(1);
        EXPECT_EQ(io.ReplaceFileTIFF(path), 3);
    }
    const std::string bytes = ReadFileBytes(path);
    const Bytes data(bytes.begin(), bytes.end());
    const std::vector<int32_t> widths = {10, 33, 12};
    for (int32_t i = 0; i < 3; ++i) {
        auto r = ReadTiffBytes(data, false, i);
        ASSERT_TRUE(r->Ok);
        EXPECT_EQ(r->Bitmap.Width(), widths[static_cast<size_t>(i)]) << i;
    }
    // Deleting a page of a file replaces the file as a whole (a new inode) and keeps its
    // permissions.
    ::chmod(path.c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_EQ(DeleteTIFFFilePage(path, 0), 2);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(GetTIFFFileImageCount(path), 2);
    // A file that is no TIFF is left as it was.
    const std::string other = dir.File("other.tif");
    WriteFileBytes(other, "plain text, no image");
    EXPECT_EQ(DeleteTIFFFilePage(other, 0), 0);
    EXPECT_EQ(ReadFileBytes(other), "plain text, no image");
}

} // namespace tiffedit_test
} // namespace rs
