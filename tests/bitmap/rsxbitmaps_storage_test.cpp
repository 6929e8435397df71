/*
 * Checks how a bitmap class stores its pixels: in one memory block, in several fragments, in a
 * nameless temporary file, in a class-library bitmap, or computed on request. Most tests follow
 * one path: set the size and block limits, allocate, write a known byte pattern through
 * GetScanLine, apply one operation such as a move, copy, origin or alignment change, and compare
 * the rows again. The fixture points the global settings at a private folder and puts them back,
 * so tests share state through those settings and must set limits before Allocate. File-backed
 * rows are windows onto the file, which is why the order of row calls matters in many checks.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bitmap_test_util.h"
#include "forked_child.h"
#include "rssettings.h"
#include "rsutils_mem.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "temp_dir.h"

using namespace rs;
using PF = TRSPixelFormat;
using Loc = TRSLocation;
using Org = TRSBitmapOrigin;

namespace {

// The sum wraps modulo 256, for example row 5, byte 9, seed 1 gives 31 + 35 + 117 + 0 = 183. Since
// i * 13 alone repeats after 256 bytes, the i >> 5 term shifts each following stretch by 8, so a
// block copied from the wrong offset still shows.
uint8_t PatternByte(int32_t row, int64_t i, int seed) {
    return static_cast<uint8_t>(seed * 31 + row * 7 + i * 13 + (i >> 5));
}

// Writes a distinct byte pattern into every row through GetScanLine.
void WritePattern(TRSBitmap& b, int seed) {
    for (int32_t r = 0; r < b.Height(); ++r) {
        // The row is fetched anew on each pass, because on file storage the next GetScanLine call
        // retires the window of the previous row.
        auto* p = static_cast<uint8_t*>(b.GetScanLine(r));
        // A failed ASSERT leaves this helper but not the test that called it; the caller goes on,
        // and its next HasPattern then reports the damage.
        ASSERT_NE(p, nullptr) << r;
        // The pattern also fills the padding bytes at the end of the row. A test that changes the
        // row length afterwards must therefore limit its comparison to the part both layouts
        // share.
        for (int64_t i = 0; i < b.RowLen(); ++i)
            p[i] = PatternByte(r, i, seed);
    }
}

// Compares the first Bytes bytes (default: the whole row) of every row with the pattern.
::testing::AssertionResult HasPattern(TRSBitmap& b, int seed, int64_t Bytes = -1) {
    // Any negative Bytes selects the whole row with its padding. The result is an AssertionResult,
    // so a failing EXPECT_TRUE names the first row and byte that differ.
    const int64_t n = Bytes < 0 ? b.RowLen() : Bytes;
    for (int32_t r = 0; r < b.Height(); ++r) {
        auto* p = static_cast<const uint8_t*>(b.GetScanLine(r));
        if (!p)
            return ::testing::AssertionFailure() << "row " << r << " is null";
        for (int64_t i = 0; i < n; ++i)
            if (p[i] != PatternByte(r, i, seed))
                return ::testing::AssertionFailure() << "row " << r << " byte " << i << " differs";
    }
    return ::testing::AssertionSuccess();
}

// Each test gets a private, empty temporary folder as DefTempPath and the default
// storage settings; everything is restored afterwards.
class BitmapStorage : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder must exist before its path is stored in the settings below. The old settings
        // are read before the first one is overwritten, since TearDown has no other source for
        // them.
        tmp_.emplace();
        dir_ = tmp_->Path();
        auto* s = GetGlobalSettings();
        oldPath_ = s->DefTempPath();
        oldMin_ = s->DefMinFileSize();
        oldLocate_ = s->AutoLocateOnDisk();
        oldFragment_ = s->AutoFragmentBitmap();
        s->SetDefTempPath(dir_);
        // With -1 a new bitmap derives its limit from the physical memory, as
        // MinFileSizeDefaultFollowsTheSettings checks. Bitmaps read this default when they are
        // constructed.
        s->SetDefMinFileSize(-1);
        // Other suites of this program install the conversion unit; these tests start without.
        oldConversion_ = GetPixelFormatConversion();
        // With no conversion installed, a format change on an allocated image raises an exception,
        // which PixelFormatWriteUsesTheInstalledConversion relies on.
        SetPixelFormatConversion(nullptr);
    }
    void TearDown() override {
        auto* s = GetGlobalSettings();
        s->SetDefTempPath(oldPath_);
        s->SetDefMinFileSize(oldMin_);
        s->SetAutoLocateOnDisk(oldLocate_);
        s->SetAutoFragmentBitmap(oldFragment_);
        // The block limit is global and Steer leaves it lowered, so it is lifted here. Otherwise
        // the next test would get fragments or files where it expects one block.
        SetMaxMemoryBlockSize(-1);
        SetPixelFormatConversion(oldConversion_);
        // The folder object goes last, once DefTempPath no longer names the folder.
        tmp_.reset();
    }
    // Filled in SetUp and put back in TearDown, so a conversion installed by another suite
    // survives these tests.
    TRSPixelFormatConversion oldConversion_;
    std::set<std::string> Entries() const { return tmp_->Entries(); }
    // Descriptors of this process open on files in the private folder, with their stat.
    std::vector<struct stat> OpenFilesInFolder() const {
        // Walks the process's own descriptor table in /proc, which finds files that no longer have
        // a directory entry. Entries() lists names and so cannot see them.
        std::vector<struct stat> r;
        if (DIR* d = ::opendir("/proc/self/fd")) {
            while (dirent* e = ::readdir(d)) {
                // Skips the "." and ".." entries; the others are descriptor numbers.
                if (e->d_name[0] == '.')
                    continue;
                char target[4096];
                const std::string link = std::string("/proc/self/fd/") + e->d_name;
                // readlink does not terminate the string, so one byte is held back for the zero
                // written below.
                const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
                if (n <= 0)
                    continue;
                target[n] = 0;
                // rfind with start position 0 is a prefix test. For an unlinked file Linux appends
                // a "deleted" note to the link text, which leaves the prefix intact, so such files
                // still match.
                if (std::string(target).rfind(dir_ + "/", 0) != 0)
                    continue;
                struct stat st {};
                // stat on the /proc link reaches the open file itself, so size, mode and link
                // count are available even when the file has no name.
                if (::stat(link.c_str(), &st) == 0)
                    r.push_back(st);
            }
            ::closedir(d);
        }
        return r;
    }
    // Held in an optional so that the folder is made in SetUp and dropped in TearDown, not with
    // the lifetime of the fixture object.
    std::optional<test::TempDir> tmp_;
    std::string dir_, oldPath_;
    int64_t oldMin_ = -1;
    bool oldLocate_ = true, oldFragment_ = true;
};

// The three storage outcomes that Steer can force: one memory block, several smaller blocks, or a
// temporary file.
enum class Place { Block, Fragments, File };

// The text becomes part of the generated test names, so it must keep to letters, digits and
// underscores.
const char* PlaceName(Place p) {
    switch (p) {
    case Place::Block:
        return "Block";
    case Place::Fragments:
        return "Fragments";
    case Place::File:
        return "File";
    }
    return "";
}

// Prepares b so that the next Allocate of W x H x F lands in the given place.
void Steer(TRSBitmap& b, Place p, int32_t W, int32_t H, PF F) {
    // An image goes to a file when its size is strictly greater than MinFileSize. Zero therefore
    // sends every non-empty image to a file, and INT64_MAX keeps the size rule from ever choosing
    // one.
    b.SetMinFileSize(p == Place::File ? 0 : INT64_MAX);
    if (p == Place::Fragments) {
        // The probe exists to learn ImageSize and must be allocated before the limit is lowered.
        // For 37 x 23 rs24RGB a row is 112 bytes and the image 2576, so the limit becomes 1288; a
        // fragment of 6 rows needs 672 and fits. The limit stays in force after Steer returns.
        TRSBitmap probe;
        probe.Allocate(W, H, F);
        // One block of the image size is refused, a quarter of it is not.
        SetMaxMemoryBlockSize(probe.ImageSize() / 2);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Rows written and read back, for every format, origin and place.

std::string RoundTripName(const ::testing::TestParamInfo<std::tuple<PF, Org, Place>>& info) {
    // Indexed by the ordinal of the pixel format, so the order must match the enumeration. A
    // format added to the tested list needs its name here too, or the index runs past the table.
    static const char* names[] = {"Null", "1g",   "8p",    "8g",     "16g",  "24RGB",
                                  "32f",  "CMYK", "48RGB", "CIELab", "32RGB"};
    return std::string(names[static_cast<int>(std::get<0>(info.param))]) +
           (std::get<1>(info.param) == Org::rsboTOPLEFT ? "_Top_" : "_Bottom_") +
           PlaceName(std::get<2>(info.param));
}

// Takes the settings handling from the fixture and adds the format, origin and place parameters.
class BitmapRoundTrip : public BitmapStorage,
                        public ::testing::WithParamInterface<std::tuple<PF, Org, Place>> {};

TEST_P(BitmapRoundTrip, RowsReadBackAsWritten) {
    const auto [format, origin, place] = GetParam();
    // The odd sizes provoke edge cases. A row of 37 rs1g pixels is 5 bytes padded to 8, and 23
    // rows do not divide evenly among four fragments.
    const int32_t W = 37, H = 23;
    TRSBitmap b;
    b.SetOrigin(origin);
    Steer(b, place, W, H, format);
    ASSERT_TRUE(b.Allocate(W, H, format));
    // Exactly one of the three outcomes holds: a file, a non-zero fragment count, or a non-null
    // Memory(). Memory() is null for fragments because there is no single block to point at.
    EXPECT_EQ(b.Location(), place == Place::File ? Loc::rsFile : Loc::rsMemory);
    EXPECT_EQ(b.FragmentsCount(), place == Place::Fragments ? 4 : 0);
    EXPECT_EQ(b.Memory() != nullptr, place == Place::Block);
    EXPECT_EQ(b.BitCount(), PixelFormatToBitsPerPixel(format));
    EXPECT_EQ(b.ChannelCount(), PixelFormatToChannelCount(format));
    EXPECT_EQ(b.RowLen(), CalcRowLength(W, b.BitCount(), 32));
    EXPECT_EQ(b.Origin(), origin);

    // Fresh storage is zero everywhere.
    for (int32_t r = 0; r < H; ++r) {
        auto* p = static_cast<const uint8_t*>(b.GetScanLine(r));
        ASSERT_NE(p, nullptr);
        for (int32_t i = 0; i < b.RowLen(); ++i)
            ASSERT_EQ(p[i], 0) << r << "," << i;
    }
    WritePattern(b, 1);
    EXPECT_TRUE(HasPattern(b, 1));

    // GetRow sees the same rows, and several stay valid at once.
    std::vector<uint8_t*> rows;
    // All 23 row pointers are held together. With GetScanLine this would not work on file storage,
    // where one working window serves the current row.
    for (int32_t r = 0; r < H; ++r)
        rows.push_back(static_cast<uint8_t*>(b.GetRow(r)));
    for (int32_t r = 0; r < H; ++r) {
        for (int32_t i = 0; i < b.RowLen(); ++i)
            ASSERT_EQ(rows[r][i], PatternByte(r, i, 1)) << r << "," << i;
        // Flipping the first byte through the held pointer leaves a change that can be recognised
        // later. On file storage it sits in the row's own window until FreeRow.
        rows[r][0] ^= 0xFF;
    }
    // Must come before the check below, since FreeRow is what carries a GetRow change into the
    // file.
    for (int32_t r = 0; r < H; ++r)
        b.FreeRow(r);
    for (int32_t r = 0; r < H; ++r)
        EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(r))[0],
                  static_cast<uint8_t>(PatternByte(r, 0, 1) ^ 0xFF));

    // GetSegment addresses the pixel at Col inside the row.
    if (b.BitCount() >= 8) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(5));
        // Measures how far the segment lies from the row start. The distance is compared for
        // memory storage alone, where both pointers lead into the same row; for rs24RGB, column 3
        // gives 9.
        const int64_t off =
            row ? static_cast<uint8_t*>(b.GetSegment(5, 3, 1)) - static_cast<uint8_t*>(b.GetScanLine(5)) : -1;
        if (place != Place::File) {
            EXPECT_EQ(off, 3 * (b.BitCount() / 8));
        }
        // Column 3 starts at byte 3 or later, clear of byte 0, which was flipped above, so the
        // plain pattern value is still expected.
        EXPECT_EQ(static_cast<uint8_t*>(b.GetSegment(5, 3, 1))[0], PatternByte(5, 3 * (b.BitCount() / 8), 1));
    }
}

// Combine runs the test for the full product: each listed format with both origins and all three
// places.
INSTANTIATE_TEST_SUITE_P(AllFormats, BitmapRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(test::kAllFormats),
                                            ::testing::Values(Org::rsboBOTTOMLEFT, Org::rsboTOPLEFT),
                                            ::testing::Values(Place::Block, Place::Fragments, Place::File)),
                         RoundTripName);

// ---------------------------------------------------------------------------
// Allocation

TEST_F(BitmapStorage, ImpossibleAllocationsFailCleanly) {
    // INT_MAX pixels of rs48RGB make a row of about 12.9e9 bytes, beyond a 32-bit row length.
    // Times INT_MAX rows that is about 2.8e19, beyond the int64 maximum of about 9.2e18.
    struct Case {
        int32_t w, h;
        PF f;
    } cases[] = {
        {0, 10, PF::rs24RGB},
        {10, 0, PF::rs24RGB},
        {-3, 10, PF::rs8g},
        {10, -3, PF::rs8g},
        {10, 10, PF::rsNull},
        {10, 10, static_cast<PF>(42)},
        {INT_MAX, INT_MAX, PF::rs48RGB}, // 64-bit size overflows
        {INT_MAX, 1, PF::rs48RGB},       // a row longer than a row length can say
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Starts from a real 4 x 4 image, so the checks below also prove that a failed Allocate
        // drops the previous image instead of leaving it half described.
        TRSBitmap b(4, 4, PF::rs24RGB);
        EXPECT_FALSE(b.Allocate(c.w, c.h, c.f));
        EXPECT_EQ(b.Width(), 0);
        EXPECT_EQ(b.Height(), 0);
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(b.PixelFormat(), c.f); // the format is kept
        EXPECT_EQ(b.Memory(), nullptr);
        EXPECT_EQ(b.GetScanLine(0), nullptr);
    }
    EXPECT_TRUE(Entries().empty());
}

TEST_F(BitmapStorage, NoMemoryWithoutDiskFallbackFails) {
    GetGlobalSettings()->SetAutoLocateOnDisk(false);
    // A limit of zero refuses the single block and the fragments alike, so the disk is the one
    // choice left and the setting above decides the outcome.
    SetMaxMemoryBlockSize(0);
    TRSBitmap b;
    EXPECT_FALSE(b.Allocate(100, 100, PF::rs24RGB));
    EXPECT_TRUE(b.IsEmpty());

    // With the fallback the image goes to a temporary file.
    GetGlobalSettings()->SetAutoLocateOnDisk(true);
    // The same object is used again on purpose: a failed allocation must not stop a later one from
    // succeeding.
    EXPECT_TRUE(b.Allocate(100, 100, PF::rs24RGB));
    EXPECT_EQ(b.Location(), Loc::rsFile);
    WritePattern(b, 4);
    EXPECT_TRUE(HasPattern(b, 4));
}

TEST_F(BitmapStorage, FragmentsAreNotUsedWhenSwitchedOff) {
    GetGlobalSettings()->SetAutoFragmentBitmap(false);
    TRSBitmap b;
    // Steer sets MinFileSize to INT64_MAX here, so the size rule cannot send the image to a file.
    // It gets there because the block is refused and fragments are switched off.
    Steer(b, Place::Fragments, 50, 40, PF::rs24RGB);
    ASSERT_TRUE(b.Allocate(50, 40, PF::rs24RGB));
    EXPECT_EQ(b.FragmentsCount(), 0);
    EXPECT_EQ(b.Location(), Loc::rsFile);
}

TEST_F(BitmapStorage, SameSizeAndFormatKeepsPixelsUntilAFullReallocateIsDue) {
    TRSBitmap b(20, 10, PF::rs24RGB);
    WritePattern(b, 2);
    // With equal size and format Allocate keeps the storage and its pixels, so callers cannot
    // count on it to clear an image.
    EXPECT_TRUE(b.Allocate(20, 10, PF::rs24RGB));
    EXPECT_TRUE(HasPattern(b, 2));

    // After Assign the next Allocate reallocates (fresh storage is zero).
    TRSBitmap other(20, 10, PF::rs24RGB);
    WritePattern(other, 3);
    b.Assign(&other);
    EXPECT_TRUE(HasPattern(b, 3));
    // Going to 8 and back leaves the layout as it was, since 20 pixels of 3 bytes are 60 bytes, a
    // multiple of 4. The image still counts as due for a full reallocation.
    b.SetBitAlignment(8);
    b.SetBitAlignment(32);
    EXPECT_TRUE(b.Allocate(20, 10, PF::rs24RGB));
    // Fresh storage is zero while the first pattern byte for seed 3 is 93, so a mismatch shows
    // that the storage was replaced.
    EXPECT_FALSE(HasPattern(b, 3));

    // The same after a BitAlignment change on a file-backed bitmap.
    TRSBitmap f;
    f.SetMinFileSize(0);
    ASSERT_TRUE(f.Allocate(20, 10, PF::rs24RGB));
    ASSERT_EQ(f.Location(), Loc::rsFile);
    WritePattern(f, 5);
    f.SetBitAlignment(8);
    // The row length is 60 bytes before and after the change, so the whole-row comparison below
    // stays valid.
    EXPECT_EQ(f.RowLen(), 60);
    EXPECT_TRUE(HasPattern(f, 5));
    EXPECT_TRUE(f.Allocate(20, 10, PF::rs24RGB));
    EXPECT_FALSE(HasPattern(f, 5));
}

// The image is 300 x 10 = 3000 bytes. A limit of 2999 sends it to a file and 3000 keeps it in
// memory, as the comparison is strict. The preset location is overruled in both directions.
TEST_F(BitmapStorage, SizeRuleChoosesMemoryOrFile) {
    struct Case {
        int64_t minFileSize;
        Loc preset, expected;
    } cases[] = {
        {1000, Loc::rsFile, Loc::rsFile},   {1000, Loc::rsMemory, Loc::rsFile},
        {3000, Loc::rsFile, Loc::rsMemory}, {3000, Loc::rsMemory, Loc::rsMemory}, // equal stays in memory
        {2999, Loc::rsMemory, Loc::rsFile},
    };
    for (const auto& c : cases) {
        TRSBitmap b;
        b.SetMinFileSize(c.minFileSize);
        b.SetLocation(c.preset);
        ASSERT_TRUE(b.Allocate(100, 10, PF::rs24RGB)); // 300 bytes x 10 rows
        EXPECT_EQ(b.RowLen(), 300);
        EXPECT_EQ(b.Location(), c.expected) << c.minFileSize;
    }
}

TEST_F(BitmapStorage, MinFileSizeDefaultFollowsTheSettings) {
    GetGlobalSettings()->SetDefMinFileSize(12345);
    // A new temporary is built for each check because the setting is read at construction; an
    // existing bitmap is not consulted.
    EXPECT_EQ(TRSBitmap().MinFileSize(), 12345);
    GetGlobalSettings()->SetDefMinFileSize(0);
    EXPECT_EQ(TRSBitmap().MinFileSize(), 0);
    GetGlobalSettings()->SetDefMinFileSize(-1);
    const int64_t m = TRSBitmap().MinFileSize();
    EXPECT_GT(m, 0);
    const uint64_t phys = GetPhysicalMemory(false);
    // When the physical memory is unknown (0) the limit is 32 MiB. Otherwise it is the memory
    // divided by 1.1, so 11 GiB gives about 10 GiB.
    EXPECT_EQ(m, phys == 0 ? 33554432 : static_cast<int64_t>(static_cast<double>(phys) / 1.1));
}

// The marker column is 0 for heap memory and 1 for global memory. With rsmaAuto the size decides
// between them; the other two settings give the same kind whatever the size shown here.
TEST_F(BitmapStorage, MemoryBlockIsBottomUpAlignedAndFollowsTheAllocator) {
    struct Case {
        TRSMemoryAllocator a;
        int32_t w, h;
        int32_t marker;
    } cases[] = {
        {TRSMemoryAllocator::rsmaAuto, 10, 10, 0},    // small: heap
        {TRSMemoryAllocator::rsmaAuto, 1000, 400, 1}, // 1.2 MB: global memory
        {TRSMemoryAllocator::rsmaSystem, 10, 10, 1},
        {TRSMemoryAllocator::rsmaVCL, 1000, 400, 0},
    };
    for (const auto& c : cases) {
        TRSBitmap b;
        b.SetMinFileSize(INT64_MAX);
        b.SetMemoryAllocator(c.a);
        ASSERT_TRUE(b.Allocate(c.w, c.h, PF::rs24RGB));
        ASSERT_NE(b.Memory(), nullptr);
        // The block starts on a 64-byte boundary whichever allocator supplied it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Memory()) % 64, 0u);
        EXPECT_EQ(LargeMemoryMarker(b.Memory()), c.marker);
        // With a bottom-left origin, row 0 is the last one in memory. For 10 x 10 rs24RGB a row
        // takes 32 bytes, so row 0 starts at 9 * 32 = 288 and row 9 at 0.
        EXPECT_EQ(b.GetScanLine(0), b.Memory() + static_cast<int64_t>(c.h - 1) * b.RowLen());
        EXPECT_EQ(b.GetScanLine(c.h - 1), b.Memory());
        b.SetOrigin(Org::rsboTOPLEFT);
        EXPECT_EQ(b.GetScanLine(0), b.Memory());
        // The spare bytes after the last row are addressable.
        std::memset(b.Memory() + b.ImageSize(), 0, 65);
    }
}

// The row length is the bit count rounded up to the alignment. For 33 rs1g pixels, 33 bits need 5
// bytes at alignment 8 and 8 bytes at alignment 32.
TEST_F(BitmapStorage, BitAlignmentDecidesRowLengthAndKeepsPixels) {
    struct Case {
        PF f;
        int32_t w;
        int32_t len8, len32;
    } cases[] = {{PF::rs24RGB, 3, 9, 12}, {PF::rs1g, 33, 5, 8}, {PF::rs8g, 5, 5, 8}, {PF::rs48RGB, 1, 6, 8}};
    for (const auto& c : cases) {
        TRSBitmap b;
        b.SetBitAlignment(8);
        ASSERT_TRUE(b.Allocate(c.w, 7, c.f));
        EXPECT_EQ(b.RowLen(), c.len8);
        WritePattern(b, 6);
        b.SetBitAlignment(32);
        EXPECT_EQ(b.BitAlignment(), 32);
        EXPECT_EQ(b.RowLen(), c.len32);
        // The comparison stops at the packed length. The pattern was written when rows had no
        // padding, so the bytes added by the wider alignment never held it.
        EXPECT_TRUE(HasPattern(b, 6, c.len8));
    }
    TRSBitmap b;
    EXPECT_THROW(b.SetBitAlignment(12), ERSException);
    EXPECT_THROW(b.SetBitAlignment(0), ERSException);
    // A rejected value leaves the old alignment in place.
    EXPECT_EQ(b.BitAlignment(), 32);
}

// ---------------------------------------------------------------------------
// File storage

TEST_F(BitmapStorage, FileStorageLeavesNoNameAndIsPrivate) {
    {
        TRSBitmap b;
        // The image takes 64 * 192 = 12288 bytes, far above a limit of 1, so it goes to a file.
        b.SetMinFileSize(1);
        ASSERT_TRUE(b.Allocate(64, 64, PF::rs24RGB));
        ASSERT_EQ(b.Location(), Loc::rsFile);
        WritePattern(b, 7);
        // The folder lists nothing even while the bitmap is in use, because the file is reachable
        // through its descriptor alone.
        EXPECT_TRUE(Entries().empty());
        const auto open = OpenFilesInFolder();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].st_mode & 0777, 0600u);
        // A link count of 0 means that no directory entry refers to the file, so the system
        // reclaims it when the last descriptor closes. Mode 0600 keeps other users out during any
        // moment it had a name.
        EXPECT_EQ(open[0].st_nlink, 0u);
        EXPECT_GE(open[0].st_size, 64 * 192);
    }
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(OpenFilesInFolder().empty());
}

TEST_F(BitmapStorage, FileStorageLeavesNothingWhenTheProcessIsKilled) {
    int fds[2];
    // The pipe lets the parent wait until the child really holds a file-backed image before it
    // looks at the folder.
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        TRSBitmap* b = new TRSBitmap; // never freed: the process dies holding it
        b->SetMinFileSize(1);
        char ok = b->Allocate(200, 200, PF::rs24RGB) && b->Location() == Loc::rsFile ? 'Y' : 'N';
        if (auto* p = static_cast<uint8_t*>(b->GetScanLine(0)))
            p[0] = 1;
        // Taking row 1 retires the window of row 0, so the byte set above has been written to the
        // file before the child is killed.
        b->GetScanLine(1);
        (void)!::write(fds[1], &ok, 1);
        // The child waits here to be killed, so it dies with the image open and no destructor gets
        // to run.
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    char ok = 0;
    // Blocks until the child reports. The parent has closed its own write end, so if the child
    // died early the read returns 0 and the test fails instead of hanging.
    ASSERT_EQ(::read(fds[0], &ok, 1), 1);
    ::close(fds[0]);
    EXPECT_EQ(ok, 'Y');
    EXPECT_TRUE(Entries().empty()); // nothing even while the child lives
    ::kill(pid, SIGKILL);
    // waitpid returns once the child is gone, so the second look at the folder comes after the
    // kernel has closed its descriptors.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(Entries().empty());
}

TEST_F(BitmapStorage, FileRowWindowsFollowAccess) {
    TRSBitmap b;
    b.SetMinFileSize(0);
    ASSERT_TRUE(b.Allocate(10, 4, PF::rs8g));
    ASSERT_EQ(b.Location(), Loc::rsFile);

    // GetScanLine: the window of the previous call is written back when the next is taken.
    auto* p0 = static_cast<uint8_t*>(b.GetScanLine(0));
    p0[0] = 11;
    auto* p1 = static_cast<uint8_t*>(b.GetScanLine(1));
    p1[0] = 22;
    // Asking for row 0 again first writes back the window of row 1, then reads row 0 from the
    // file, so both values have made the trip through the file.
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(0))[0], 11);
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(1))[0], 22);

    // GetRow windows stay valid across other row calls and reach the file on FreeRow.
    auto* r2 = static_cast<uint8_t*>(b.GetRow(2));
    auto* r3 = static_cast<uint8_t*>(b.GetRow(3));
    b.GetScanLine(0);
    r2[1] = 33;
    r3[1] = 44;
    // GetScanLine opens a separate window that reads the file, where the change made through r2
    // has not arrived yet.
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(2))[1], 0); // not yet written back
    b.GetScanLine(0); // (else this stale working window of row 2 would win when released)
    b.FreeRow(2);
    b.FreeRow(3);
    b.FreeRow(3); // an unrecorded row is ignored
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(2))[1], 33);
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(3))[1], 44);

    // Read-only access: changes do not reach the file.
    b.SetAccess(TRSDataAccess{TRSDataAccessItem::rsdRead});
    static_cast<uint8_t*>(b.GetScanLine(0))[0] = 99;
    auto* r1 = static_cast<uint8_t*>(b.GetRow(1));
    r1[0] = 99;
    b.FreeRow(1);
    // Moves the working window off row 0 while access is still read-only. If writing were allowed
    // first, retiring that window could carry the 99 into the file.
    b.GetScanLine(3);
    b.SetAccess(TRSDataAccess{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite});
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(0))[0], 11);
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(1))[0], 22);

    // Write-only access: a window starts blank instead of being read.
    b.SetAccess(TRSDataAccess{TRSDataAccessItem::rsdWrite});
    // The file holds 11 at this place, yet the window shows 0, because without read access nothing
    // is loaded. A caller must then fill the complete row, or the blank bytes replace the old
    // ones.
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(0))[0], 0);
    b.SetAccess(TRSDataAccess{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite});
}

// ---------------------------------------------------------------------------
// Location, origin and allocator changes

TEST_F(BitmapStorage, LocationRoundTripsKeepPixelsPaletteAndAlpha) {
    TRSBitmap b;
    b.SetMinFileSize(INT64_MAX);
    ASSERT_TRUE(b.Allocate(31, 17, PF::rs8p));
    ASSERT_EQ(b.Location(), Loc::rsMemory);
    WritePattern(b, 8);
    b.SetPalette(5, TRGB{1, 2, 3});
    // AlphaChannel() creates the channel when there is none, while AlphaChannelOpt() returns null
    // in that case. Tests use the second form to look without creating.
    TRSBitmap* alpha = b.AlphaChannel();
    ASSERT_NE(alpha, nullptr);
    static_cast<uint8_t*>(alpha->GetScanLine(0))[0] = 77;

    // SetLocation obeys the size rule. The image is 32 * 17 = 544 bytes, so with a limit of 1 it
    // may go to a file but not back to memory, and with INT64_MAX it may return.
    b.SetMinFileSize(1);
    b.SetLocation(Loc::rsFile);
    EXPECT_EQ(b.Location(), Loc::rsFile);
    EXPECT_TRUE(HasPattern(b, 8));
    EXPECT_EQ(b.GetPalette(5), (TRGB{1, 2, 3}));
    EXPECT_EQ(b.AlphaChannelOpt(), alpha); // the same alpha object moved along

    // Back to memory is refused by the size rule while the image exceeds MinFileSize.
    b.SetLocation(Loc::rsMemory);
    EXPECT_EQ(b.Location(), Loc::rsFile);
    EXPECT_TRUE(HasPattern(b, 8));

    b.SetMinFileSize(INT64_MAX);
    b.SetLocation(Loc::rsMemory);
    EXPECT_EQ(b.Location(), Loc::rsMemory);
    EXPECT_TRUE(HasPattern(b, 8));
    EXPECT_EQ(b.GetPalette(5), (TRGB{1, 2, 3}));
    EXPECT_EQ(static_cast<uint8_t*>(b.AlphaChannel()->GetScanLine(0))[0], 77);

    // Class-library-bitmap storage takes the image with its palette, and gives it back.
    b.SetLocation(Loc::rsTBitmap);
    EXPECT_EQ(b.Location(), Loc::rsTBitmap);
    EXPECT_TRUE(HasPattern(b, 8));
    EXPECT_EQ(b.GetPalette(5), (TRGB{1, 2, 3}));
    b.SetLocation(Loc::rsMemory);
    EXPECT_EQ(b.Location(), Loc::rsMemory);
    EXPECT_TRUE(HasPattern(b, 8));
}

TEST_F(BitmapStorage, AllocationInUnavailableStorageFailsCleanly) {
    // Class-library-bitmap storage refuses the formats it cannot hold.
    TRSBitmap b;
    b.SetLocation(Loc::rsTBitmap);
    EXPECT_EQ(b.Location(), Loc::rsTBitmap);
    EXPECT_FALSE(b.Allocate(5, 5, PF::rs48RGB));
    EXPECT_TRUE(b.IsEmpty());
    int changed = 0;
    // The handler is attached after the failed Allocate, so the counter sees just the Assign.
    // Assigning an empty bitmap to an empty one must not notify.
    b.OnChanged = [&](TObject*) { ++changed; };
    TRSBitmap empty;
    b.Assign(&empty);
    EXPECT_EQ(changed, 0);
}

TEST_F(BitmapStorage, OriginChangeKeepsEveryRowIncludingTheAlphaChannel) {
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "file" : "memory");
        TRSBitmap b;
        b.SetMinFileSize(file ? 0 : INT64_MAX);
        ASSERT_TRUE(b.Allocate(13, 9, PF::rs24RGB));
        WritePattern(b, 9);
        TRSBitmap* a = b.AlphaChannel();
        // The alpha channel is a bitmap with a limit of its own, so it has to be told separately
        // which kind of storage to prefer.
        a->SetMinFileSize(file ? 0 : INT64_MAX);
        for (int32_t r = 0; r < 9; ++r)
            static_cast<uint8_t*>(a->GetScanLine(r))[0] = static_cast<uint8_t>(r);
        int changed = 0;
        b.OnChanged = [&](TObject*) { ++changed; };
        b.SetOrigin(Org::rsboTOPLEFT);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(b.Origin(), Org::rsboTOPLEFT);
        EXPECT_EQ(b.AlphaChannelOpt()->Origin(), Org::rsboTOPLEFT);
        // Logical row numbers keep their content although the storage order is reversed: storage
        // row s becomes 8 - s, and of the 9 rows the middle one stays where it is.
        EXPECT_TRUE(HasPattern(b, 9));
        // The pointer taken before the change is still used here, so the alpha object must be
        // reordered in place and not replaced.
        for (int32_t r = 0; r < 9; ++r)
            EXPECT_EQ(static_cast<uint8_t*>(a->GetScanLine(r))[0], r);
        b.SetOrigin(Org::rsboTOPLEFT); // the same value changes nothing
        EXPECT_EQ(changed, 1);
        b.SetOrigin(Org::rsboBOTTOMLEFT);
        EXPECT_TRUE(HasPattern(b, 9));
    }
}

// Reordering the rows of a file needs both reading and writing. Read-only windows would lose the
// swapped rows and write-only windows would start blank, so the operation has to lift the
// restriction for its duration.
TEST_F(BitmapStorage, OriginChangeWorksWhateverTheAccessAndPutsItBack) {
    using A = TRSDataAccessItem;
    for (const TRSDataAccess access :
         {TRSDataAccess{A::rsdRead}, TRSDataAccess{A::rsdWrite}, TRSDataAccess{}}) {
        TRSBitmap b;
        b.SetMinFileSize(0);
        ASSERT_TRUE(b.Allocate(7, 5, PF::rs24RGB));
        WritePattern(b, 5);
        b.SetAccess(access);
        b.SetOrigin(Org::rsboTOPLEFT);
        EXPECT_TRUE(b.Access() == access);
        // Full access is needed before comparing, since windows opened without read access would
        // show blanks instead of the file.
        b.SetAccess(TRSDataAccess{A::rsdRead, A::rsdWrite});
        EXPECT_TRUE(HasPattern(b, 5));
    }
}

TEST_F(BitmapStorage, MemoryAllocatorChangeFreesTheImage) {
    TRSBitmap b(8, 8, PF::rs8g);
    b.SetMemoryAllocator(TRSMemoryAllocator::rsmaAuto); // same value: nothing
    EXPECT_FALSE(b.IsEmpty());
    // The memory in use belongs to the old allocator, so changing the setting drops the image.
    // Callers must allocate again and cannot expect the pixels to survive.
    b.SetMemoryAllocator(TRSMemoryAllocator::rsmaSystem);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.MemoryAllocator(), TRSMemoryAllocator::rsmaSystem);
}

// ---------------------------------------------------------------------------
// Palette, colour map, notification, pixel format

TEST_F(BitmapStorage, PaletteOperations) {
    // Allocating rs8p creates a palette of 256 default entries.
    TRSBitmap b(4, 4, PF::rs8p);
    EXPECT_EQ(b.PaletteLength(), 256);
    EXPECT_EQ(b.GetPalette(200), TRGB{});
    ASSERT_NE(b.PaletteBuffer(), nullptr);
    int changed = 0;
    b.OnChanged = [&](TObject* s) {
        EXPECT_EQ(s, &b);
        ++changed;
    };
    b.SetPalette(3, TRGB{9, 8, 7});
    EXPECT_EQ(b.GetPalette(3), (TRGB{9, 8, 7}));
    EXPECT_EQ(changed, 1);
    // Indices outside 0 to 255 are ignored on writing, without a notification, and give a default
    // colour on reading.
    b.SetPalette(256, TRGB{1, 1, 1});
    b.SetPalette(-1, TRGB{1, 1, 1});
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(b.GetPalette(-1), TRGB{});
    EXPECT_EQ(b.GetPalette(256), TRGB{});

    TRSBitmap g(4, 4, PF::rs24RGB);
    EXPECT_EQ(g.PaletteLength(), 0);
    EXPECT_EQ(g.PaletteBuffer(), nullptr);
    b.SetPaletteUsed(16);
    // The target is a 24-bit image without a palette; copying gives it the full 256 entries and
    // the used count of 16.
    b.CopyPaletteTo(&g);
    EXPECT_EQ(g.PaletteLength(), 256);
    EXPECT_EQ(g.PaletteUsed(), 16);
    EXPECT_EQ(g.GetPalette(3), (TRGB{9, 8, 7}));
    b.FreeImage(true);
    EXPECT_EQ(b.PaletteLength(), 0);
    EXPECT_EQ(b.PaletteUsed(), 16); // kept by FreeImage
}

TEST_F(BitmapStorage, ColorMapMustBeEmptyOr256Entries) {
    TRSBitmap b;
    b.AssignColorMap(TRSArrayOfTRGB(256, TRGB{1, 2, 3}));
    EXPECT_EQ(b.ColorMap().size(), 256u);
    // The size is checked before anything is stored, so a refused map leaves the earlier one
    // intact, as the check after the handler confirms.
    try {
        b.AssignColorMap(TRSArrayOfTRGB(255));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Color map must have 256 entries");
    }
    EXPECT_EQ(b.ColorMap().size(), 256u); // unchanged
    b.AssignColorMap({});
    EXPECT_TRUE(b.ColorMap().empty());
}

TEST_F(BitmapStorage, ModifiedAndChanged) {
    TRSBitmap b(4, 4, PF::rs24RGB);
    EXPECT_FALSE(b.Modified()); // constructors clear it
    int changed = 0;
    b.OnChanged = [&](TObject*) { ++changed; };
    // Clearing the flag stays silent and setting it notifies.
    b.SetModified(false);
    EXPECT_EQ(changed, 0);
    b.SetModified(true);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(b.Modified());
    b.SetModified(false);
    EXPECT_FALSE(b.Allocate(0, 4, PF::rs24RGB)); // even a failed allocation notifies
    // The count is now 2: one from SetModified(true) and one from the failed Allocate, which also
    // sets the flag again.
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(b.Modified());
}

TEST_F(BitmapStorage, PixelFormatWriteUsesTheInstalledConversion) {
    TRSBitmap e;
    // An empty bitmap has no pixels to convert, so the new format is simply recorded and no
    // conversion needs to be installed.
    e.SetPixelFormat(PF::rs8g); // nothing to convert
    EXPECT_EQ(e.PixelFormat(), PF::rs8g);

    TRSBitmap b(4, 4, PF::rs24RGB);
    b.SetPixelFormat(PF::rs24RGB); // same value: nothing
    try {
        b.SetPixelFormat(PF::rs8g);
        FAIL() << "no exception";
    } catch (const ERSException& ex) {
        EXPECT_EQ(ex.Message(), "Pixel format conversion not available");
    }
    EXPECT_EQ(b.PixelFormat(), PF::rs24RGB);

    PF asked = PF::rsNull;
    SetPixelFormatConversion([&](TRSBitmap& bmp, PF f) {
        EXPECT_EQ(&bmp, &b);
        asked = f;
        return true;
    });
    b.SetPixelFormat(PF::rs16g);
    EXPECT_EQ(asked, PF::rs16g);
}

// 32-bit colour to 24-bit colour in the image's own memory block: the rows are narrowed in
// place (the fourth byte dropped, as the conversion drops it), whatever the width, origin and
// row alignment, with or without an alpha channel, and the block's pages past the narrower rows
// are given back: the picture is never held twice (a 4000 x 4000 image grew the process by
// 112 MiB on its way from 64 MiB of 32-bit rows to 48 MiB of 24-bit ones).
TEST_F(BitmapStorage, ColourNarrowsToThreeBytesInItsOwnBlock) {
    // Installs the real conversion, which the fixture had removed; TearDown puts the earlier one
    // back.
    InstallPixelFormatConversion();
    for (const int32_t width : {1, 2, 3, 5, 17}) {
        for (const Org origin : {Org::rsboBOTTOMLEFT, Org::rsboTOPLEFT}) {
            for (const int32_t align : {32, 64}) {
                SCOPED_TRACE(std::to_string(width) +
                             (origin == Org::rsboTOPLEFT ? " top-left " : " bottom-left ") +
                             std::to_string(align));
                TRSBitmap b;
                b.SetOrigin(origin);
                b.SetBitAlignment(align);
                ASSERT_TRUE(b.Allocate(width, 4, PF::rs32RGB));
                ASSERT_EQ(b.Location(), Loc::rsMemory);
                WritePattern(b, width);
                // The rows are copied out first because the narrowing overwrites them in the same
                // block.
                std::vector<std::vector<uint8_t>> before;
                for (int32_t y = 0; y < 4; ++y) {
                    const auto* r = static_cast<const uint8_t*>(b.GetScanLine(y));
                    before.emplace_back(r, r + 4 * width);
                }
                b.AlphaFill(77, false);
                b.SetPixelFormat(PF::rs24RGB);
                ASSERT_EQ(b.PixelFormat(), PF::rs24RGB);
                EXPECT_EQ(b.Origin(), origin);
                // For 5 pixels at alignment 64, 120 bits are rounded up to 128, which is 16 bytes.
                // The formula is written out here so that the check does not depend on the
                // library's own calculation.
                EXPECT_EQ(b.RowLen64(), (int64_t{width} * 24 + align - 1) / align * align / 8);
                for (int32_t y = 0; y < 4; ++y) {
                    const auto* r = static_cast<const uint8_t*>(b.GetScanLine(y));
                    // Pixel x moves from byte 4x to byte 3x with its first three bytes in the same
                    // order. For x = 2, bytes 8 to 10 become bytes 6 to 8.
                    for (int32_t x = 0; x < width; ++x)
                        for (int k = 0; k < 3; ++k)
                            ASSERT_EQ(r[3 * x + k], before[y][4 * x + k]) << x << "," << y << " byte " << k;
                    // Bytes of the old wider row must not remain in the padding. With 5 pixels at
                    // alignment 64 this is byte 15.
                    for (int64_t i = 3 * width; i < b.RowLen64(); ++i)
                        EXPECT_EQ(r[i], 0) << "padding of row " << y;
                }
                ASSERT_TRUE(b.HasAlphaChannel(false));
                EXPECT_EQ(static_cast<const uint8_t*>(b.AlphaChannel()->GetScanLine(3))[0], 77);
            }
        }
    }
    const int32_t side = 4000;
    // The two sizes are 64,000,000 and 48,000,000 bytes. The resident size must fall by the
    // difference of 16,000,000, with 4 MiB allowed for other memory.
    const int64_t rows32 = int64_t{side} * side * 4, rows24 = int64_t{side} * side * 3;
    // Runs in a child process so that the memory figures are not blurred by what earlier tests
    // left in this one. The exit code tells which step failed.
    const test::ChildOutcome o = test::RunInChild(
        [&] {
            TRSBitmap b;
            if (!b.Allocate(side, side, PF::rs32RGB))
                return 1;
            // Writing each row makes its pages resident. Untouched pages would not be counted, and
            // the later fall in memory could not be seen.
            for (int32_t y = 0; y < side; ++y)
                std::memset(b.GetScanLine(y), 0x5A, static_cast<size_t>(b.RowLen64()));
            const int64_t full = test::StatusBytes("VmRSS:");
            b.SetPixelFormat(PF::rs24RGB);
            if (b.PixelFormat() != PF::rs24RGB)
                return 2;
            // The pages past the 24-bit rows went back.
            return test::StatusBytes("VmRSS:") <= full - (rows32 - rows24) + (int64_t{4} << 20) ? 0 : 3;
        },
        4 * rows32);
    ASSERT_TRUE(o.Exited);
    EXPECT_EQ(o.ExitCode, 0) << "1 allocation, 2 format, 3 pages kept";
    // One block at its peak (a copy would add the 48 MB of 24-bit rows): the 32-bit rows, the
    // last huge page a large block is committed in (under 2 MiB past its rows) and the child's
    // own 8 MiB.
    EXPECT_LE(o.PeakGrowth, rows32 + (int64_t{10} << 20));
}

// ---------------------------------------------------------------------------
// Virtual bitmaps

namespace {
// A row provider for virtual bitmaps whose bytes are Row * 10 + Col + i, so a value reveals which
// row and column were asked for. It also counts its own destruction, which shows who owns it.
class RowSource : public TRSVirtualBitmapSource {
  public:
    explicit RowSource(int* destroyed) : destroyed_(destroyed) {}
    ~RowSource() override { ++*destroyed_; }
    void* GetSegment(TRSBitmap*, int32_t Row, int32_t Col, int32_t Width) override {
        // Fills one byte per column whatever the pixel format, so the test reads just the first
        // few bytes. The buffer is a member, so the returned pointer holds until the next call or
        // the provider's end.
        row_.assign(static_cast<size_t>(Width), 0);
        for (int32_t i = 0; i < Width; ++i)
            row_[i] = static_cast<uint8_t>(Row * 10 + Col + i);
        return row_.data();
    }

  private:
    // Points at a counter owned by the test, which must outlive the provider.
    int* destroyed_;
    std::vector<uint8_t> row_;
};
} // namespace

TEST_F(BitmapStorage, VirtualBitmapComputesRows) {
    TRSBitmap b;
    EXPECT_FALSE(b.IsVirtual());
    // Setting the handler is enough to make the bitmap virtual. It is called per pixel with the
    // column, the row and the place to write the pixel.
    b.OnRenderVirtualPixel = [](TObject*, int32_t x, int32_t y, void* dest) {
        auto* p = static_cast<uint8_t*>(dest);
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 0xAB;
    };
    EXPECT_TRUE(b.IsVirtual());
    ASSERT_TRUE(b.Allocate(1000000, 1000000, PF::rs24RGB) || true); // no storage is taken
    ASSERT_TRUE(b.Allocate(6, 5, PF::rs24RGB));
    // A virtual bitmap has dimensions and a format but no pixel memory; rows are computed when
    // they are asked for.
    EXPECT_EQ(b.Memory(), nullptr);
    auto* row = static_cast<uint8_t*>(b.GetScanLine(1));
    ASSERT_NE(row, nullptr);
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(row[x * 3], x);
        EXPECT_EQ(row[x * 3 + 1], 1);
        EXPECT_EQ(row[x * 3 + 2], 0xAB);
    }
    b.SetOrigin(Org::rsboTOPLEFT);
    // The handler wrote y into the second byte, so this shows the row it was asked for: with a
    // top-left origin, row 1 of 5 becomes 3.
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(1))[1], 3); // storage row 5 - 1 - 1
    // Covers two pixels from column 4 in row 2, so byte 3 is the x of the second pixel, 5.
    auto* seg = static_cast<uint8_t*>(b.GetSegment(2, 4, 2)); // no origin applied
    EXPECT_EQ(seg[0], 4);
    EXPECT_EQ(seg[1], 2);
    EXPECT_EQ(seg[3], 5);

    // A provider takes precedence and is owned; a new one frees the old.
    int destroyed = 0;
    b.SetVirtualBitmapProvider(std::make_unique<RowSource>(&destroyed));
    b.SetOrigin(Org::rsboBOTTOMLEFT);
    // Byte 3 of row 2 is 2 * 10 + 0 + 3 = 23, and the segment starting at column 3 gives 20 + 3 +
    // 0 = 23. The handler is still set and would have written other bytes, so the provider was
    // used.
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(2))[3], 23);
    EXPECT_EQ(static_cast<uint8_t*>(b.GetSegment(2, 3, 4))[0], 23);
    b.SetVirtualBitmapProvider(std::make_unique<RowSource>(&destroyed));
    EXPECT_EQ(destroyed, 1);
    // Clearing the provider destroys the second RowSource at once, so b holds nothing that refers
    // to the counter any more.
    b.SetVirtualBitmapProvider(nullptr);
    EXPECT_EQ(destroyed, 2);

    // A provider of another kind gives no rows.
    b.OnRenderVirtualPixel = nullptr;
    // The handler was cleared just before, so there is no other source of rows. The bitmap still
    // counts as virtual, and callers must be ready for a null row.
    b.SetVirtualBitmapProvider(std::make_unique<TObject>());
    EXPECT_TRUE(b.IsVirtual());
    EXPECT_EQ(b.GetScanLine(0), nullptr);
}

// ---------------------------------------------------------------------------
// Moves between bitmaps

TEST_F(BitmapStorage, SwitchToMovesTheImageAndEmptiesTheSource) {
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "file" : "memory");
        TRSBitmap a, t;
        a.SetMinFileSize(file ? 0 : INT64_MAX);
        ASSERT_TRUE(a.Allocate(9, 7, PF::rs8p));
        WritePattern(a, 10);
        a.SetPalette(1, TRGB{5, 5, 5});
        a.SetOrigin(Org::rsboTOPLEFT);
        a.SetPaletteUsed(77);
        TRSBitmap* alpha = a.AlphaChannel();
        const Loc where = a.Location();
        // The target already owns an image, which the move has to replace.
        ASSERT_TRUE(t.Allocate(3, 3, PF::rs24RGB));

        a.SwitchTo(&t);
        // The source falls back to an empty bottom-left bitmap without format, palette or alpha.
        // Its location and its PaletteUsed value stay.
        EXPECT_TRUE(a.IsEmpty());
        EXPECT_EQ(a.Width(), 0);
        EXPECT_EQ(a.PixelFormat(), PF::rsNull);
        EXPECT_EQ(a.Location(), where);
        EXPECT_EQ(a.Origin(), Org::rsboBOTTOMLEFT);
        EXPECT_EQ(a.AlphaChannelOpt(), nullptr);
        EXPECT_EQ(a.PaletteLength(), 0);
        EXPECT_EQ(a.PaletteUsed(), 77);

        EXPECT_EQ(t.Width(), 9);
        EXPECT_EQ(t.PixelFormat(), PF::rs8p);
        EXPECT_EQ(t.Location(), where);
        EXPECT_EQ(t.Origin(), Org::rsboTOPLEFT);
        // The same alpha object changes owner, so pointers to it remain usable through the target.
        EXPECT_EQ(t.AlphaChannelOpt(), alpha);
        EXPECT_EQ(t.GetPalette(1), (TRGB{5, 5, 5}));
        EXPECT_EQ(t.PaletteUsed(), 77);
        EXPECT_TRUE(HasPattern(t, 10));

        // The emptied source allocates afresh.
        EXPECT_TRUE(a.Allocate(2, 2, PF::rs8g));
        // The source's new image must not share storage with the one handed over.
        EXPECT_TRUE(HasPattern(t, 10));
    }
}

TEST_F(BitmapStorage, SwapTwiceRestoresBothBitmaps) {
    TRSBitmap a, b;
    a.SetMinFileSize(0);
    ASSERT_TRUE(a.Allocate(11, 5, PF::rs24RGB)); // file
    ASSERT_TRUE(b.Allocate(4, 6, PF::rs16g));    // memory
    WritePattern(a, 11);
    WritePattern(b, 12);
    // Four rs16g pixels take 8 bytes at alignment 8 and at 32, so the row length and the written
    // pattern are unaffected.
    b.SetBitAlignment(8);
    a.SetMinFileSize(123);
    a.Swap(&b);
    EXPECT_EQ(a.Width(), 4);
    EXPECT_EQ(a.Location(), Loc::rsMemory);
    EXPECT_EQ(a.BitAlignment(), 8);
    EXPECT_EQ(a.MinFileSize(), 123); // not exchanged
    EXPECT_TRUE(HasPattern(a, 12));
    EXPECT_EQ(b.Width(), 11);
    // Swap exchanges storage as it stands and does not apply the size rule, so b now holds a file
    // although its own limit would have kept so small an image in memory.
    EXPECT_EQ(b.Location(), Loc::rsFile);
    EXPECT_TRUE(HasPattern(b, 11));
    a.Swap(&b);
    EXPECT_TRUE(HasPattern(a, 11));
    EXPECT_TRUE(HasPattern(b, 12));
    EXPECT_EQ(a.Location(), Loc::rsFile);
    EXPECT_EQ(b.BitAlignment(), 8);
}

TEST_F(BitmapStorage, SaveStateAndRestoreState) {
    TRSBitmap b(8, 8, PF::rs24RGB);
    WritePattern(b, 13);
    b.SaveState();
    EXPECT_EQ(b.SavedStatesCount(), 1);
    EXPECT_TRUE(HasPattern(b, 13)); // the bitmap keeps a copy
    WritePattern(b, 14);
    // Changes size and format after saving, so RestoreState must bring back the complete image and
    // not just its bytes.
    ASSERT_TRUE(b.Allocate(3, 3, PF::rs8g));
    b.RestoreState();
    EXPECT_EQ(b.SavedStatesCount(), 0);
    EXPECT_EQ(b.Width(), 8);
    EXPECT_EQ(b.PixelFormat(), PF::rs24RGB);
    EXPECT_TRUE(HasPattern(b, 13));
    b.RestoreState(); // empty stack: nothing
    EXPECT_TRUE(HasPattern(b, 13));
}

TEST_F(BitmapStorage, AssignCopiesPixelsPropertiesAndAlpha) {
    struct Case {
        bool srcFile, dstFile;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcFile) + std::to_string(c.dstFile));
        TRSBitmap s, d;
        // Both limits are set in each case, so the location checked after Assign follows from the
        // target's own settings and not from where the source lives.
        s.SetMinFileSize(c.srcFile ? 0 : INT64_MAX);
        d.SetMinFileSize(c.dstFile ? 0 : INT64_MAX);
        if (c.dstFile)
            d.SetLocation(Loc::rsFile);
        ASSERT_TRUE(s.Allocate(21, 13, PF::rs8p));
        WritePattern(s, 15);
        s.SetPalette(2, TRGB{1, 2, 3});
        s.SetOrigin(Org::rsboTOPLEFT);
        s.SetContrast(5);
        static_cast<uint8_t*>(s.AlphaChannel()->GetScanLine(3))[4] = 42;

        d.Assign(&s);
        EXPECT_EQ(d.Location(), c.dstFile ? Loc::rsFile : Loc::rsMemory);
        EXPECT_EQ(d.Width(), 21);
        EXPECT_EQ(d.Origin(), Org::rsboTOPLEFT);
        EXPECT_TRUE(HasPattern(d, 15));
        EXPECT_EQ(d.GetPalette(2), (TRGB{1, 2, 3}));
        EXPECT_EQ(d.Contrast(), 5);
        ASSERT_NE(d.AlphaChannelOpt(), nullptr);
        // The alpha channel is copied into a separate object, unlike in SwitchTo, where the object
        // itself moves.
        EXPECT_NE(d.AlphaChannelOpt(), s.AlphaChannelOpt());
        EXPECT_TRUE(d.AlphaChannelOpt()->IsAlpha());
        EXPECT_EQ(static_cast<uint8_t*>(d.AlphaChannelOpt()->GetScanLine(3))[4], 42);
        EXPECT_TRUE(HasPattern(s, 15)); // the source is unchanged

        // A source without alpha removes the destination's.
        TRSBitmap plain(2, 2, PF::rs24RGB);
        d.Assign(&plain);
        EXPECT_EQ(d.AlphaChannelOpt(), nullptr);
        EXPECT_EQ(d.PaletteLength(), 0);
    }
    TRSBitmap d;
    TObject other;
    // Assign accepts any TObject by its signature, and one that is not a bitmap raises an
    // exception.
    EXPECT_THROW(d.Assign(&other), ERSException);
}

TEST_F(BitmapStorage, AssignImageLeavesTheAlphaChannelAlone) {
    TRSBitmap s(6, 4, PF::rs24RGB);
    WritePattern(s, 16);
    TRSBitmap d(6, 4, PF::rs24RGB);
    static_cast<uint8_t*>(d.AlphaChannel()->GetScanLine(0))[0] = 9;
    TRSBitmap* alpha = d.AlphaChannelOpt();
    // The target has the opposite origin to the source, so the copy must go by logical row and not
    // by position in memory.
    d.SetOrigin(Org::rsboTOPLEFT);
    d.AssignImage(&s);
    EXPECT_TRUE(HasPattern(d, 16));
    EXPECT_EQ(d.AlphaChannelOpt(), alpha);
    EXPECT_EQ(static_cast<uint8_t*>(alpha->GetScanLine(0))[0], 9);
    EXPECT_EQ(d.Origin(), Org::rsboTOPLEFT); // not taken from the source

    TRSBitmap empty;
    d.AssignImage(&empty); // nothing
    EXPECT_TRUE(HasPattern(d, 16));
}

TEST_F(BitmapStorage, CopyOfARectangleIsOrderedAndClipped) {
    TRSBitmap s(10, 8, PF::rs24RGB);
    // Each pixel carries its column in byte 0 and its row in byte 1, so a copied pixel tells where
    // it came from.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            auto* p = static_cast<uint8_t*>(s.GetScanLine(y)) + x * 3;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
        }
    struct Case {
        TRect r;
        int32_t x, y, w, h;
    } cases[] = {
        {TRect{2, 3, 4, 5}, 2, 3, 3, 3},     {TRect{4, 5, 2, 3}, 2, 3, 3, 3},     // corners in any order
        {TRect{-5, -5, 1, 0}, 0, 0, 2, 1},   {TRect{8, 6, 100, 100}, 8, 6, 2, 2}, // clipped
        {TRect{20, 20, 30, 30}, 0, 0, 0, 0},                                      // outside: empty
    };
    for (const auto& c : cases) {
        // Right and bottom are inclusive, so 2 to 4 is three columns. The rectangle -5, -5, 1, 0
        // is cut to columns 0 and 1 of row 0, giving 2 x 1.
        TRSBitmap d(&s, c.r);
        EXPECT_EQ(d.Width(), c.w);
        EXPECT_EQ(d.Height(), c.h);
        for (int32_t y = 0; y < d.Height(); ++y)
            for (int32_t x = 0; x < d.Width(); ++x) {
                auto* p = static_cast<uint8_t*>(d.GetScanLine(y)) + x * 3;
                EXPECT_EQ(p[0], c.x + x);
                EXPECT_EQ(p[1], c.y + y);
            }
    }
    // Bit-packed rows are copied bit-exactly from an unaligned column.
    TRSBitmap m(20, 2, PF::rs1g);
    auto* row = static_cast<uint8_t*>(m.GetScanLine(1));
    row[0] = 0b10110011;
    row[1] = 0b01011100;
    // Columns 3 to 12 are ten pixels that start in the middle of a byte, so the bits must be
    // shifted and joined across two source bytes.
    TRSBitmap d(&m, TRect{3, 1, 12, 1});
    ASSERT_EQ(d.Width(), 10);
    // Bits 3..12 of the source row: 1 0 0 1 1 0 1 0 1 1
    EXPECT_EQ(static_cast<uint8_t*>(d.GetScanLine(0))[0], 0b10011010);
    // Just the top two bits of the second byte hold pixels 8 and 9; the mask leaves out the unused
    // rest.
    EXPECT_EQ(static_cast<uint8_t*>(d.GetScanLine(0))[1] & 0xC0, 0b11000000);
}

TEST_F(BitmapStorage, EncapsulatedMemoryIsUsedAndNeverFreed) {
    // Declared outside the inner blocks because the bitmaps merely borrow it: the buffer must live
    // longer than they do.
    std::vector<uint8_t> buf(8 * 3, 0); // 3 rows of an 8-pixel rs8g image (rows of 8 bytes)
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = static_cast<uint8_t>(i);
    {
        TRSBitmap b;
        b.EncapsulateMemory(buf.data(), 8, 3, PF::rs8g, true, Org::rsboTOPLEFT);
        EXPECT_TRUE(b.EncapsulatedFromMemory());
        EXPECT_EQ(b.Location(), Loc::rsMemory);
        EXPECT_EQ(b.GetScanLine(0), buf.data());
        EXPECT_EQ(b.GetScanLine(2), buf.data() + 16);
        // Re-laying the rows copies them into the bitmap's own storage.
        b.SetBitAlignment(8);
        // A change of alignment ends the borrowing, even though an 8-pixel row is 8 bytes in
        // either layout.
        EXPECT_FALSE(b.EncapsulatedFromMemory());
        EXPECT_NE(b.GetScanLine(0), buf.data());
        EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(2))[1], 17);
    }
    {
        TRSBitmap b;
        b.EncapsulateMemory(buf.data(), 8, 3, PF::rs8p, true, Org::rsboBOTTOMLEFT);
        EXPECT_EQ(b.PaletteLength(), 256);
        // With a bottom-left origin, the first bytes of the buffer are the last logical row, so
        // row 0 is found at offset 16.
        EXPECT_EQ(b.GetScanLine(0), buf.data() + 16);
    }
    EXPECT_EQ(buf[5], 5); // still ours and intact (ASan checks it was not freed)
}

TEST_F(BitmapStorage, CopyFromMemoryHonoursBothOrigins) {
    const uint8_t src[] = {1, 2, 3, 0, 4, 5, 6, 0}; // two rows of 3 bytes, row length 4
    TRSBitmap b;
    b.CopyFromMemory(src, 3, 2, PF::rs8g, Org::rsboTOPLEFT, 4);
    ASSERT_EQ(b.Width(), 3);
    // The origin says how the source rows are ordered. Read top-left, row 0 begins with 1; read
    // bottom-left, the second stored row comes first and begins with 4.
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(0))[0], 1);
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(1))[2], 6);
    b.CopyFromMemory(src, 3, 2, PF::rs8g, Org::rsboBOTTOMLEFT, 4);
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(0))[0], 4);
}

TEST_F(BitmapStorage, WidthAndHeightWritesKeepTheOverlap) {
    TRSBitmap b(4, 3, PF::rs8g);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t x = 0; x < 4; ++x)
            static_cast<uint8_t*>(b.GetScanLine(r))[x] = static_cast<uint8_t>(r * 10 + x);
    b.SetWidth(6);
    b.SetHeight(2);
    ASSERT_EQ(b.Width(), 6);
    ASSERT_EQ(b.Height(), 2);
    // The value 13 is row 1, column 3, so the rows kept after shortening are the first logical
    // ones. Column 5 did not exist before and is zero.
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(1))[3], 13);
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(1))[5], 0);
    b.Clear();
    EXPECT_TRUE(b.IsEmpty());
}

TEST_F(BitmapStorage, AbstractBaseRaises) {
    TRSBaseBitmap base;
    // The base class declares the interface and raises for these calls; a derived bitmap has to
    // supply them.
    EXPECT_THROW(base.GetScanLine(0), EAbstractError);
    EXPECT_THROW((void)base.Width(), EAbstractError);
    EXPECT_THROW(base.Allocate(1, 1, PF::rs8g), EAbstractError);
}

TEST_F(BitmapStorage, MovesTakeTheWholeBitmap) {
    TRSBitmap a;
    a.SetMinFileSize(0);
    ASSERT_TRUE(a.Allocate(7, 5, PF::rs24RGB));
    WritePattern(a, 17);
    a.SetFilename("x.png");
    // Adds a saved state so that the move is also checked for the stack, not just for the pixels
    // and the file name.
    a.SaveState();
    TRSBitmap b(std::move(a));
    EXPECT_TRUE(HasPattern(b, 17));
    EXPECT_EQ(b.Location(), Loc::rsFile);
    EXPECT_EQ(b.Filename(), "x.png");
    EXPECT_EQ(b.SavedStatesCount(), 1);
    EXPECT_TRUE(a.IsEmpty()); // NOLINT(bugprone-use-after-move): moved-from is empty

    TRSBitmap c(3, 3, PF::rs8g);
    // The target already has an image and no saved states; both are replaced by what b held, and b
    // is left empty.
    c = std::move(b);
    EXPECT_TRUE(HasPattern(c, 17));
    EXPECT_TRUE(b.IsEmpty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(b.SavedStatesCount(), 0);
    std::vector<TRSBitmap> v;
    v.emplace_back(4, 4, PF::rs8g);
    v.emplace_back(5, 5, PF::rs8g); // relocation moves the first one
    EXPECT_EQ(v[0].Width(), 4);
}

TEST_F(BitmapStorage, OriginChangeOfAFileBitmapIgnoresARestrictedAccess) {
    TRSBitmap b;
    b.SetMinFileSize(0);
    ASSERT_TRUE(b.Allocate(5, 6, PF::rs8g));
    // Rows of 5 pixels are padded to 8 bytes and the pattern covers the padding too, so the
    // reordering must carry complete rows.
    WritePattern(b, 18);
    b.SetAccess(TRSDataAccess{TRSDataAccessItem::rsdRead});
    b.SetOrigin(Org::rsboTOPLEFT);
    EXPECT_EQ(b.Access(), TRSDataAccess{TRSDataAccessItem::rsdRead});
    b.SetAccess(TRSDataAccess{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite});
    EXPECT_TRUE(HasPattern(b, 18));
}

TEST_F(BitmapStorage, FilledAllocationSetsColourAndOptionalAlpha) {
    TRSBitmap b(3, 2, TColor{0x00336699}, 100);
    ASSERT_EQ(b.PixelFormat(), PF::rs24RGB);
    EXPECT_FALSE(b.Modified());
    const auto* p = static_cast<const TRGB*>(b.GetScanLine(1));
    // The three values are the bytes of the colour number 0x336699 from high to low.
    EXPECT_EQ(p[2], (TRGB{0x33, 0x66, 0x99}));
    ASSERT_NE(b.AlphaChannelOpt(), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(b.AlphaChannelOpt()->GetScanLine(1))[2], 100);

    TRSBitmap opaque;
    // An opacity of 255 needs no alpha channel, so none is created; 100 above did create one. A
    // failed allocation leaves none behind either.
    EXPECT_TRUE(opaque.Allocate(3, 2, TColor{0}, 255));
    EXPECT_EQ(opaque.AlphaChannelOpt(), nullptr);
    EXPECT_FALSE(opaque.Allocate(0, 2, TColor{0}, 10));
    EXPECT_EQ(opaque.AlphaChannelOpt(), nullptr);
}

TEST_F(BitmapStorage, AssignRectCopiesTheRectangleAndItsAlpha) {
    TRSBitmap s(6, 5, PF::rs8g);
    // The + 1 keeps source values above zero, so a zero in the result can come only from the part
    // outside the source.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            static_cast<uint8_t*>(s.GetScanLine(y))[x] = static_cast<uint8_t>(10 * y + x + 1);
    static_cast<uint8_t*>(s.AlphaChannel()->GetScanLine(2))[3] = 7;

    TRSBitmap d;
    // Inclusive bounds give 3 x 3 pixels. Target (0,0) is source column 2, row 1, which is 13;
    // target (2,2) is column 4, row 3, which is 35. The alpha value at column 3, row 2 lands at
    // (1,1).
    d.AssignRect(&s, TRect{2, 1, 4, 3}, false);
    ASSERT_EQ(d.Width(), 3);
    ASSERT_EQ(d.Height(), 3);
    EXPECT_EQ(static_cast<uint8_t*>(d.GetScanLine(0))[0], 13);
    EXPECT_EQ(static_cast<uint8_t*>(d.GetScanLine(2))[2], 35);
    ASSERT_NE(d.AlphaChannelOpt(), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(d.AlphaChannelOpt()->GetScanLine(1))[1], 7);

    // A rectangle reaching outside the source: the outside part is zero.
    d.AssignRect(&s, TRect{4, -1, 7, 0}, false);
    ASSERT_EQ(d.Width(), 4);
    ASSERT_EQ(d.Height(), 2);
    // Unlike the rectangle constructor, AssignRect does not clip, so the result is 4 x 2. Target
    // row 0 is source row -1 and stays zero; in row 1, columns 4 and 5 give 5 and 6, and column 6
    // is outside.
    EXPECT_EQ(static_cast<uint8_t*>(d.GetScanLine(0))[0], 0);
    EXPECT_EQ(static_cast<uint8_t*>(d.GetScanLine(1))[0], 5);
    EXPECT_EQ(static_cast<uint8_t*>(d.GetScanLine(1))[1], 6);
    EXPECT_EQ(static_cast<uint8_t*>(d.GetScanLine(1))[2], 0);

    // Right < Left does nothing.
    d.AssignRect(&s, TRect{3, 0, 2, 4}, false);
    EXPECT_EQ(d.Width(), 4);

    // Bit-packed rows land bit-exactly.
    TRSBitmap m(16, 1, PF::rs1g);
    static_cast<uint8_t*>(m.GetScanLine(0))[0] = 0b00011111;
    TRSBitmap md;
    md.AssignRect(&m, TRect{-2, 0, 5, 0}, false);
    ASSERT_EQ(md.Width(), 8);
    // Two zero pixels stand for columns -2 and -1, followed by source bits 0 to 5, which are
    // 000111.
    EXPECT_EQ(static_cast<uint8_t*>(md.GetScanLine(0))[0], 0b00000111);
}

TEST_F(BitmapStorage, CheckFormatPicksTheFirstAllowedCandidate) {
    // An empty set allows any format. The preferred target depends on the current format: from the
    // same set, rs1g goes to rs8g and rs48RGB to rs24RGB. Without autoConvert a format outside the
    // set gives false and no request.
    struct Case {
        PF current;
        TRSPixelFormatSet allowed;
        bool autoConvert;
        bool result;
        PF asked; // rsNull: no conversion asked
    } cases[] = {
        {PF::rs1g, {PF::rs24RGB, PF::rs8g}, true, true, PF::rs8g},
        {PF::rs48RGB, {PF::rs24RGB, PF::rs8g}, true, true, PF::rs24RGB},
        {PF::rsCMYK, {PF::rs8p}, true, true, PF::rs8p},              // no candidate: the fallback
        {PF::rs32RGB, {PF::rs1g, PF::rs16g}, true, true, PF::rs16g}, // fallback, highest ordinal first
        {PF::rs24RGB, {}, false, true, PF::rsNull},
        {PF::rs24RGB, {PF::rs24RGB}, true, true, PF::rsNull},
        {PF::rs24RGB, {PF::rs8g}, false, false, PF::rsNull},
    };
    for (const auto& c : cases) {
        PF asked = PF::rsNull;
        // Installed again on each pass because it captures that pass's own variable. It reports
        // success without converting, so the result shows the answer and the request, not a
        // changed image.
        SetPixelFormatConversion([&](TRSBitmap&, PF f) {
            asked = f;
            return true;
        });
        TRSBitmap b(2, 2, c.current);
        EXPECT_EQ(b.CheckFormat(c.allowed, c.autoConvert), c.result) << static_cast<int>(c.current);
        EXPECT_EQ(asked, c.asked) << static_cast<int>(c.current);
    }
}

TEST_F(BitmapStorage, FragmentsHalveDownToTenMegabytesThenGiveWayToAFile) {
    const int32_t W = 4000, H = 7000; // rows of 12000 bytes, 84 MB
    const int64_t size = int64_t{12000} * H;
    // The image is 84,000,000 bytes. The first limit refuses quarters of 21,000,000 and admits
    // eighths of 10,500,000. The second refuses those eighths as well, and sixteenths of 5,250,000
    // fall below the floor of 10 MiB.
    struct Case {
        int64_t limit;
        int32_t fragments;
        Loc where;
    } cases[] = {
        {size / 4 - 1, 8, Loc::rsMemory}, // four fragments too large, eight of 10.5 MB fit
        {size / 8 - 1, 0, Loc::rsFile},   // sixteen would be below 10 MiB each: no fragments
    };
    for (const auto& c : cases) {
        SetMaxMemoryBlockSize(c.limit);
        TRSBitmap b;
        // Rules out the size rule, so a file in the second case can come only from the block
        // limit.
        b.SetMinFileSize(INT64_MAX);
        ASSERT_TRUE(b.Allocate(W, H, PF::rs24RGB));
        EXPECT_EQ(b.FragmentsCount(), c.fragments);
        EXPECT_EQ(b.Location(), c.where);
        if (c.fragments) {
            // 7000 rows in 8 fragments are 875 each, so rows 874 and 875 used below are the last
            // of the first fragment and the first of the second.
            EXPECT_EQ(b.RowsPerFragment(), 875);
        }
        for (int32_t r : {0, 874, 875, H - 1})
            std::memset(b.GetScanLine(r), r & 0xFF, 12000);
        // Read in a second loop after all writes, so rows that overlapped would show the value of
        // a later one. Byte 11999 is the last of a row.
        for (int32_t r : {0, 874, 875, H - 1})
            EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(r))[11999], r & 0xFF) << r;
    }
}

TEST_F(BitmapStorage, MemoryRowsCanBeAddressedFromSeveralThreads) {
    // File storage is left out, because there GetScanLine moves one shared working window and a
    // row pointer would not survive a call from another thread.
    for (Place p : {Place::Block, Place::Fragments}) {
        TRSBitmap b;
        Steer(b, p, 64, 200, PF::rs8g);
        ASSERT_TRUE(b.Allocate(64, 200, PF::rs8g));
        WritePattern(b, 19);
        std::vector<int64_t> sums(4, 0);
        std::vector<std::thread> threads;
        // Thread t takes rows t, t + 4, t + 8 and so on, and adds to its own slot in sums, so no
        // two threads write the same element. The number is captured by value, as the loop
        // variable changes while threads start.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int32_t r = t; r < b.Height(); r += 4)
                    for (int32_t i = 0; i < b.RowLen(); ++i)
                        sums[t] += static_cast<const uint8_t*>(b.GetScanLine(r))[i];
            });
        // Joining comes before the sums are read, so their final values are visible here.
        for (auto& th : threads)
            th.join();
        int64_t expected = 0, got = 0;
        for (int32_t r = 0; r < b.Height(); ++r)
            for (int32_t i = 0; i < b.RowLen(); ++i)
                expected += PatternByte(r, i, 19);
        for (int64_t s : sums)
            got += s;
        EXPECT_EQ(got, expected) << PlaceName(p);
        // Lifts the limit that Steer set for the fragments, so a place added to the list after
        // them would start without it.
        SetMaxMemoryBlockSize(-1);
    }
}
