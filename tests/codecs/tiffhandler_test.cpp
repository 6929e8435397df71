// The TIFF page and tag editor (TRSTIFFHandler) and the EXIF injection built on it: files
// read and written back keep every page, tag and strip; pages move; typed tag access;
// exact rationals; directory loops end; the byte order of the file is kept and never mixed;
// directories and values land on even offsets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes.h"
#include "rastrumio.h"
#include "rsioparams.h"
#include "rstiff.h"
#include "rstiffwrite.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "rsxclasses_handler.h"
#include "stored_raster_test_util.h"
#include "tiff_test_util.h"

namespace rs {
namespace tiffhandler_test {

using namespace rs::test;
using namespace rs::test::stored;
using namespace rs::test::tiff;
using enum TRSPixelFormat;
using TIOC = TIOTIFFCompression;

class TiffHandlerTest : public CodecTest {};

// Three pages of different widths and compressions; page 1 with EXIF.
Bytes ThreePages() {
    TMemoryStream m;
    // One compression for each page, so that whatever the handler copies includes raw, LZW and
    // Deflate strips of different lengths.
    const TIOC comps[3] = {TIOC::ioTIFF_UNCOMPRESSED, TIOC::ioTIFF_LZW, TIOC::ioTIFF_ZIP};
    for (int32_t i = 0; i < 3; ++i) {
        TRSBitmap b;
        // The widths are 11, 12 and 13, and later tests tell the pages apart by them after a
        // delete, move or insert.
        EXPECT_TRUE(b.Allocate(11 + i, 7, rs24RGB));
        // The fill runs over all RowLen() bytes of a row, not just the pixels, and i * 50 shifts
        // the values so that no two pages share a picture.
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < b.RowLen(); ++x)
                static_cast<uint8_t*>(b.GetScanLine(y))[x] = static_cast<uint8_t>(x * 3 + y * 11 + i * 50);
        TIOParams p;
        p.SetTIFF_Compression(comps[i]);
        p.SetTIFF_ImageIndex(i);
        // Seven rows at a strip count of 2 give 7 / 2 = 3 rows per strip, hence strips of 3, 3 and
        // 1 rows. Each page therefore has several offsets and byte counts to carry over.
        p.SetTIFF_StripCount(2);
        // Only the middle page gets an EXIF directory. The injection test relies on this to see
        // that its neighbours' tags are left alone.
        if (i == 1) {
            p.SetEXIF_HasEXIFData(true);
            p.SetEXIF_Model("Old model");
            p.SetEXIF_ExifVersion("0230");
        }
        bool ab = false;
        TProgressRec pr;
        pr.Aborting = &ab;
        // An insert expects the TIFF to start at position 0, and the previous write has moved the
        // position.
        m.SetPosition(0);
        // The first pass creates the file and the later ones insert at index i, which is then the
        // end. The return value is the page count after the write, so it must be i + 1.
        EXPECT_EQ(WriteTIFFStream(m, i > 0, &b, pr, p), i + 1);
    }
    const auto* d = static_cast<const uint8_t*>(m.Memory());
    return Bytes(d, d + m.Size());
}

// With the default of -1 the whole file is written; a page index writes a file of that page alone.
Bytes Written(TRSTIFFHandler& H, int32_t Page = -1) {
    TMemoryStream m;
    H.WriteStream(m, Page);
    const auto* d = static_cast<const uint8_t*>(m.Memory());
    return Bytes(d, d + m.Size());
}

// The stream dies when this helper returns, so anything a test writes later must come from data
// the handler holds itself. ASSERT_TRUE needs a void function and leaves just this helper, not the
// calling test.
void Load(TRSTIFFHandler& H, const Bytes& B) {
    TMemoryStream m;
    m.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
    m.SetPosition(0);
    ASSERT_TRUE(H.ReadStream(m));
}

// Every directory offset and every out-of-line value offset of the file (main chain and
// sub-directories) is even.
void ExpectEvenOffsets(const Bytes& B) {
    TMemoryStream m;
    m.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
    m.SetPosition(0);
    TRSTIFFIFDReader r;
    int32_t pages = 0;
    // This pass is there for the page count; the directories are read again below, one by one,
    // with a reader set up by hand.
    ASSERT_TRUE(LoadTIFFIFDChain(m, pages, 0, r, false));
    for (int32_t p = 0; p < pages; ++p) {
        int32_t n = 0;
        // ReadIFD is called directly here, so the stream and the byte order have to be set first.
        // The order comes from the first header byte, 'I' for little-endian.
        TRSTIFFIFDReader d;
        d.Stream = &m;
        d.LittleEndian = B[0] == 'I';
        // Bytes 4 to 7 of the header hold the offset of the first directory, put together in the
        // file's own order: 08 00 00 00 after 'II' and 00 00 00 08 after 'MM' both give 8.
        ASSERT_TRUE(d.ReadIFD(p,
                              (B[0] == 'I') ? (B[4] | B[5] << 8 | B[6] << 16 | B[7] << 24)
                                            : (B[7] | B[6] << 8 | B[5] << 16 | B[4] << 24),
                              n));
        for (int32_t t = 0; t < d.NumTags; ++t) {
            // A value of up to 4 bytes sits inside its directory entry and has no offset to check.
            // Tag 34665 is named separately because it is a 4-byte value that is itself the offset
            // of the EXIF directory, which the length test would pass over.
            if (d.GetDataLengthInBytes(t) > 4 || d.IFD[static_cast<size_t>(t)].IdTag == 34665) {
                EXPECT_EQ(d.GetDataPos(t) % 2, 0)
                    << "page " << p << " tag " << d.IFD[static_cast<size_t>(t)].IdTag;
            }
        }
    }
}

TEST_F(TiffHandlerTest, ReadAndWriteBackKeepsPagesTagsAndPixels) {
    const Bytes src = ThreePages();
    TRSTIFFHandler h;
    Load(h, src);
    ASSERT_EQ(h.GetPagesCount(), 3);
    const Bytes out = Written(h);
    ExpectEvenOffsets(out);
    for (int32_t i = 0; i < 3; ++i) {
        // Source and result go through the same reader, so a difference between the two comes from
        // the handler's read and write.
        auto a = ReadTiffBytes(src, false, i), b = ReadTiffBytes(out, false, i);
        ASSERT_TRUE(a->Ok && b->Ok) << i;
        EXPECT_EQ(b->Pages, 3);
        EXPECT_EQ(ToRGBA8(a->Bitmap), ToRGBA8(b->Bitmap)) << i;
    }
    auto exif = ReadTiffBytes(out, false, 1);
    EXPECT_EQ(exif->Params.EXIF_Model(), "Old model");
    // Read again, the handler holds the same tags.
    TRSTIFFHandler again;
    Load(again, out);
    for (int32_t p = 0; p < 3; ++p) {
        // The counts are asserted first because the loop below uses one index for both handlers.
        // It also holds the tags to the same order.
        ASSERT_EQ(again.GetTagsCount(p), h.GetTagsCount(p));
        for (int32_t t = 0; t < h.GetTagsCount(p); ++t) {
            EXPECT_EQ(again.GetTagCode(p, t), h.GetTagCode(p, t));
            EXPECT_EQ(again.GetTagLengthInBytes(p, t), h.GetTagLengthInBytes(p, t));
        }
    }
    // An extra check where libtiff's tools are installed; without them the test still stands on
    // the comparisons above.
    if (!FindTool("tiffinfo").empty()) {
        TempDir dir;
        WriteFileBytes(dir.File("o.tif"), std::string(out.begin(), out.end()));
        // With -D tiffinfo decodes the image data as well as listing the tags. Its messages go to
        // file "e", which must stay empty.
        EXPECT_EQ(RunTool({FindTool("tiffinfo"), "-D", dir.File("o.tif")}, "/dev/null", dir.File("e")), 0);
        EXPECT_EQ(ReadFileBytes(dir.File("e")), "");
    }
}

TEST_F(TiffHandlerTest, PagesMoveAndOnePageWrites) {
    const Bytes src = ThreePages();
    TRSTIFFHandler h;
    Load(h, src);
    // Followed by width, the pages go from 11, 12, 13 to 11, 13 here and to 13, 11 after the
    // exchange.
    h.DeletePage(1);
    h.ExchangePage(0, 1);
    const Bytes out = Written(h);
    auto p0 = ReadTiffBytes(out, false, 0), p1 = ReadTiffBytes(out, false, 1);
    EXPECT_EQ(p0->Pages, 2);
    EXPECT_EQ(p0->Bitmap.Width(), 13);
    EXPECT_EQ(p1->Bitmap.Width(), 11);
    // Moving page 1 to the front restores the order 11, 13, so the single page written next, index
    // 1, is the one 13 wide.
    h.MovePage(1, 0);
    EXPECT_EQ(ReadTiffBytes(Written(h), false, 0)->Bitmap.Width(), 11);
    const Bytes one = Written(h, 1);
    auto single = ReadTiffBytes(one);
    EXPECT_EQ(single->Pages, 1);
    EXPECT_EQ(single->Bitmap.Width(), 13);
    // A page copied from another handler.
    TRSTIFFHandler other;
    Load(other, src);
    // Page 1 of the other handler, 12 wide, goes in at index 0, which gives 12, 11, 13.
    h.InsertPage(0, other, 1);
    EXPECT_EQ(h.GetPagesCount(), 3);
    EXPECT_EQ(ReadTiffBytes(Written(h), false, 0)->Bitmap.Width(), 12);
    // Changing a page that does not exist throws, whereas looking up tags on one just returns -1
    // or 0, as the typed access test shows.
    EXPECT_THROW(h.DeletePage(7), EListError);
}

TEST_F(TiffHandlerTest, TypedTagAccess) {
    TRSTIFFHandler h;
    const int32_t p = h.InsertPage();
    // 2.5 is exactly 5/2, and the raw bytes below must show that pair.
    h.SetValue(p, 282, TIFF_RATIONAL, 2.5);
    const int32_t t = h.FindTag(p, 282);
    ASSERT_GE(t, 0);
    EXPECT_EQ(h.GetFloat(p, t, 0), 2.5);
    // The nearest fraction, not the value times 10,000.
    EXPECT_EQ(h.GetInteger(p, t, 0), 0); // rationals are no integers
    const uint8_t* raw = h.GetValueRAW(p, t, 0);
    ASSERT_NE(raw, nullptr);
    // A rational is two 32-bit numbers, numerator at byte 0 and denominator at byte 4. The bytes
    // are joined low byte first, so this also expects a new handler to be little-endian.
    EXPECT_EQ(raw[0] | raw[1] << 8, 5);
    EXPECT_EQ(raw[4] | raw[5] << 8, 2);
    h.SetValue(p, 283, TIFF_RATIONAL, 1.0 / 3.0);
    // A fixed denominator of 10,000 would give 0.3333 here and fail; the fraction has to match the
    // double to within a few units in the last place.
    EXPECT_DOUBLE_EQ(h.GetFloat(p, h.FindTag(p, 283), 0), 1.0 / 3.0);
    h.SetValue(p, 300, TIFF_SRATIONAL, -0.75);
    EXPECT_EQ(h.GetFloat(p, h.FindTag(p, 300), 0), -0.75);
    h.SetValue(p, 256, TIFF_SHORT, 640);
    EXPECT_EQ(h.GetInteger(p, h.FindTag(p, 256), 0), 640);
    h.SetValue(p, 301, TIFF_DOUBLE, 1.25);
    EXPECT_EQ(h.GetFloat(p, h.FindTag(p, 301), 0), 1.25);
    // Six bytes with one NUL inside and two at the end. GetString must drop the trailing ones and
    // keep the inner one, which leaves four characters.
    const char text[] = {'a', 'b', 0, 'c', 0, 0};
    h.SetValueRAW(p, 270, TIFF_ASCII, 6, text);
    EXPECT_EQ(h.GetString(p, h.FindTag(p, 270)), std::string("ab\0c", 4));
    h.SetValue(p, 305, std::string("writer"));
    EXPECT_EQ(h.GetString(p, h.FindTag(p, 305)), "writer");
    // The stored length counts the closing NUL: six letters and one more byte.
    EXPECT_EQ(h.GetTagLength(p, h.FindTag(p, 305)), 7);
    EXPECT_EQ(TRSTIFFHandler::GetTagDescription(290), "GratResponseUnit");
    EXPECT_EQ(TRSTIFFHandler::GetTagDescription(32932), "Imaging Wang annot.");
    EXPECT_EQ(TRSTIFFHandler::GetTagDescription(1000), "Unknown");
    EXPECT_EQ(h.FindTag(5, 256), -1);
    EXPECT_EQ(h.GetTagsCount(5), 0);
    // The index is looked up anew before each change, so the test does not depend on where the
    // handler keeps a tag.
    h.ChangeTagCode(p, h.FindTag(p, 305), 306);
    EXPECT_GE(h.FindTag(p, 306), 0);
    h.DeleteTag(p, h.FindTag(p, 306));
    EXPECT_EQ(h.FindTag(p, 306), -1);
    // The values survive a write and a read.
    TRSTIFFHandler back;
    Load(back, Written(h));
    EXPECT_EQ(back.GetFloat(0, back.FindTag(0, 282), 0), 2.5);
    EXPECT_EQ(back.GetString(0, back.FindTag(0, 270)), std::string("ab\0c", 4));
}

TEST_F(TiffHandlerTest, LoopsAndSelfReferencesEnd) {
    for (int32_t loopTo : {0, 1}) {
        TiffBuilder tb;
        for (int i = 0; i < 2; ++i) {
            auto& pg = tb.SimplePage(2, 1, 8, 1, 1);
            // Two bytes make up the strip of a page of 2 by 1 pixels at 8 bits.
            pg.Strips.push_back({uint8_t(i), 2});
        }
        TRSTIFFHandler h;
        // The last of the two pages names page 0 or itself as the next directory. Either way the
        // chain must stop with both pages counted once.
        Load(h, tb.Build(loopTo));
        EXPECT_EQ(h.GetPagesCount(), 2);
    }
    // An EXIF directory that points to itself, and one that points back to the page.
    TiffBuilder tb;
    auto& pg = tb.SimplePage(2, 1, 8, 1, 1);
    pg.Strips.push_back({1, 2});
    // The EXIF pointer is set to offset 8, the first byte after the TIFF header, so following it
    // leads back into the file's own structure instead of to a separate EXIF directory.
    TiffBuilder::Set(pg, 34665, TIFF_LONG, {8});
    const Bytes b = tb.Build();
    TRSTIFFHandler h;
    Load(h, b);
    EXPECT_EQ(h.GetPagesCount(), 1);
    // Writing has its own walk over the directories that were read, so it must come to an end as
    // well. Nothing is checked but the return.
    Written(h); // ends too
}

TEST_F(TiffHandlerTest, ByteOrderIsKeptAndNeverMixed) {
    if (FindTool("tiffcp").empty())
        GTEST_FAIL() << "tiffcp is missing (scripts/deps.txt lists it)";
    TempDir dir;
    const Bytes src = ThreePages();
    WriteFileBytes(dir.File("le.tif"), std::string(src.begin(), src.end()));
    // tiffcp -B rewrites the file in big-endian order, which gives a source made by libtiff and
    // not by the writer under test.
    ASSERT_EQ(RunTool({FindTool("tiffcp"), "-B", dir.File("le.tif"), dir.File("be.tif")}), 0);
    TRSTIFFHandler h(dir.File("be.tif"));
    ASSERT_EQ(h.GetPagesCount(), 3);
    EXPECT_FALSE(h.LittleEndian());
    h.WriteFile(dir.File("be2.tif"));
    const Bytes out = FileBytes(dir.File("be2.tif"));
    EXPECT_EQ(out[0], 'M');
    ExpectEvenOffsets(out);
    // The pixels are compared with the little-endian original, so a value written in the wrong
    // order inside the big-endian file would show up here.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(ToRGBA8(ReadTiffBytes(out, false, i)->Bitmap),
                  ToRGBA8(ReadTiffBytes(src, false, i)->Bitmap));
    // A little-endian file is not inserted into big-endian pages; an empty handler takes it.
    EXPECT_FALSE(h.InsertTIFFFile(dir.File("le.tif"), 0));
    EXPECT_EQ(h.GetPagesCount(), 3);
    // A handler without pages has no order to protect and takes that of the first file inserted.
    TRSTIFFHandler empty;
    EXPECT_TRUE(empty.InsertTIFFFile(dir.File("le.tif"), 0));
    EXPECT_TRUE(empty.LittleEndian());
    // Copying tags between handlers of different order does nothing.
    const int32_t before = h.GetTagsCount(0);
    h.CopyTag(1, 0, empty, 0);
    EXPECT_EQ(h.GetTagsCount(0), before);
    EXPECT_FALSE(TRSTIFFHandler().ReadFile(dir.File("missing.tif")));
}

TEST_F(TiffHandlerTest, InsertAnyImageAsAPage) {
    TRSTIFFHandler h;
    Load(h, ThreePages());
    TMemoryStream ppm;
    // The smallest useful PPM: 4 by 3 pixels of 3 bytes are 36 bytes after the header.
    const std::string text = "P6\n4 3\n255\n" + std::string(36, '\x7F');
    ppm.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    ppm.SetPosition(0);
    EXPECT_TRUE(h.InsertPageAsStream(ppm, 1));
    EXPECT_EQ(h.GetPagesCount(), 4);
    // The new page stands between the former pages 0 and 1, so index 1 must now be 4 wide.
    auto page = ReadTiffBytes(Written(h), false, 1);
    ASSERT_TRUE(page->Ok);
    EXPECT_EQ(page->Bitmap.Width(), 4);
    TMemoryStream junk;
    junk.WriteBuffer("junk", 4);
    junk.SetPosition(0);
    EXPECT_FALSE(h.InsertPageAsStream(junk, 0));
}

TEST_F(TiffHandlerTest, InsertTheImageOfAnIOComponent) {
    TRSTIFFHandler h;
    Load(h, ThreePages());
    TRSBitmap bmp;
    bmp.Allocate(5, 2, TRSPixelFormat::rs24RGB);
    // Three different values, so that swapped red and blue would be noticed when the page is read
    // back.
    bmp.Fill(TRGBA{30, 20, 10, 255}); // b, g, r, a
    TRastrumIO io;
    io.SetAttachedRSBitmap(&bmp);
    EXPECT_TRUE(h.InsertPageAsImage(&io, 0));
    ASSERT_EQ(h.GetPagesCount(), 4);
    auto page = ReadTiffBytes(Written(h), false, 0);
    ASSERT_TRUE(page->Ok);
    EXPECT_EQ(page->Bitmap.Width(), 5);
    EXPECT_EQ(page->Bitmap.Height(), 2);
    // The last pixel of the last row, which also shows that the whole 5 by 2 area arrived.
    const TRGB* px = page->Bitmap.GetPPixels_rs24RGB(4, 1);
    EXPECT_EQ(px->r, 10);
    EXPECT_EQ(px->g, 20);
    EXPECT_EQ(px->b, 30);
    // Anything but an I/O component, or an empty image, inserts nothing.
    TObject other;
    EXPECT_FALSE(h.InsertPageAsImage(&other, 0));
    EXPECT_FALSE(h.InsertPageAsImage(nullptr, 0));
    TRSBitmap empty;
    io.SetAttachedRSBitmap(&empty);
    EXPECT_FALSE(h.InsertPageAsImage(&io, 0));
    EXPECT_EQ(h.GetPagesCount(), 4);
}

TEST_F(TiffHandlerTest, InjectEXIFChangesOnlyThatPage) {
    const Bytes src = ThreePages();
    TIOParams p;
    p.SetEXIF_HasEXIFData(true);
    p.SetEXIF_Make("New make");
    p.SetEXIF_Model("New model");
    p.SetEXIF_DateTimeOriginal("2021:02:03 04:05:06");
    p.SetEXIF_GPSVersionID("2.2.0.0");
    p.SetEXIF_GPSLatitudeRef("N");
    p.SetEXIF_GPSLatitudeDegrees(10);
    TMemoryStream in, out;
    in.WriteBuffer(src.data(), static_cast<int64_t>(src.size()));
    in.SetPosition(0);
    // The file names stay empty because both streams are given; page 2 is the one to change.
    ASSERT_TRUE(InjectTIFFEXIFTags(&in, &out, "", p, 2, ""));
    const Bytes res(static_cast<const uint8_t*>(out.Memory()),
                    static_cast<const uint8_t*>(out.Memory()) + out.Size());
    auto page2 = ReadTiffBytes(res, false, 2);
    EXPECT_EQ(page2->Params.EXIF_Make(), "New make");
    EXPECT_EQ(page2->Params.EXIF_DateTimeOriginal(), "2021:02:03 04:05:06");
    EXPECT_EQ(page2->Params.EXIF_GPSLatitudeRef(), "N");
    auto page1 = ReadTiffBytes(res, false, 1);
    // Page 1 keeps its own model and gains no make, so the new values did not spill over from page
    // 2.
    EXPECT_EQ(page1->Params.EXIF_Model(), "Old model");
    EXPECT_EQ(page1->Params.EXIF_Make(), "");
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(ToRGBA8(ReadTiffBytes(res, false, i)->Bitmap),
                  ToRGBA8(ReadTiffBytes(src, false, i)->Bitmap));
    // The same stream in and out: rewritten in place and cut to size.
    in.SetPosition(0);
    // Source and target are the same object, so the source must be fully taken in before it is
    // overwritten.
    ASSERT_TRUE(InjectTIFFEXIFTags(&in, &in, "", p, 0, ""));
    const Bytes same(static_cast<const uint8_t*>(in.Memory()),
                     static_cast<const uint8_t*>(in.Memory()) + in.Size());
    EXPECT_EQ(ReadTiffBytes(same, false, 0)->Params.EXIF_Make(), "New make");
    EXPECT_EQ(ReadTiffBytes(same)->Pages, 3);
    // Nothing to write into: no page 9, no TIFF.
    TMemoryStream none;
    in.SetPosition(0);
    EXPECT_FALSE(InjectTIFFEXIFTags(&in, &none, "", p, 9, ""));
    EXPECT_EQ(none.Size(), 0);
    TMemoryStream junk;
    junk.WriteBuffer("junk", 4);
    junk.SetPosition(0);
    EXPECT_FALSE(InjectTIFFEXIFTags(&junk, &none, "", p, 0, ""));
    // Files: through a complete replacement.
    TempDir dir;
    WriteFileBytes(dir.File("f.tif"), std::string(src.begin(), src.end()));
    // With null streams the file names count, and here both name the same file.
    ASSERT_TRUE(InjectTIFFEXIFTags(nullptr, nullptr, dir.File("f.tif"), p, 1, dir.File("f.tif")));
    EXPECT_EQ(ReadTiffBytes(FileBytes(dir.File("f.tif")), false, 1)->Params.EXIF_Make(), "New make");
}

} // namespace tiffhandler_test
} // namespace rs
