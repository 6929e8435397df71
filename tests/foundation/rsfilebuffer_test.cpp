/*
 * Tests a temporary byte store that lives either in a nameless disk file or in memory, and the
 * windows through which its bytes are read and changed. Most tests run on a fixture that points
 * the global DefTempPath at an empty folder, so a stray file shows up as an entry there. The usual
 * path is AllocateFile, then Map to get a window, then UnMap, which writes the bytes back if the
 * access includes writing. Checks read the store again through a fresh read-only window, so they
 * see what was stored and not the caller's copy. The last two tests drive the underlying file
 * stream directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "classes.h"
#include "rsfilebuffer.h"
#include "rssettings.h"
#include "temp_dir.h"

using namespace rs;

namespace {

// A private, empty temporary folder used as DefTempPath for the duration of a test.
class TempFolderFixture : public ::testing::Test {
  protected:
    // The old path is saved before it is replaced, because DefTempPath is a global setting that
    // outlives the test.
    void SetUp() override {
        tmp_.emplace();
        dir_ = tmp_->Path();
        oldPath_ = GetGlobalSettings()->DefTempPath();
        GetGlobalSettings()->SetDefTempPath(dir_);
    }
    void TearDown() override {
        // The setting is restored before tmp_ is destroyed, so DefTempPath does not refer to the
        // fixture's folder after its owner is gone.
        GetGlobalSettings()->SetDefTempPath(oldPath_);
        tmp_.reset();
    }
    std::set<std::string> Entries() const { return tmp_->Entries(); }
    std::optional<test::TempDir> tmp_;
    std::string dir_;
    std::string oldPath_;
};

// The i >> 8 term keeps the bytes from repeating every 256: with seed 3, v[0] is 3 and v[256] is 3
// + 1792 + 1, which is 4 modulo 256.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

// The bytes are copied out before UnMap, since the window's memory may be reused afterwards. The
// range must be one that Map accepts, because the result is used unchecked.
std::vector<uint8_t> ReadStore(TRSFileBuffer& fb, int64_t pos, int64_t n) {
    void* w = fb.Map(pos, n, TRSDataAccess{TRSDataAccessItem::rsdRead});
    std::vector<uint8_t> r(static_cast<const uint8_t*>(w), static_cast<const uint8_t*>(w) + n);
    fb.UnMap(w);
    return r;
}

const TRSDataAccess kRead{TRSDataAccessItem::rsdRead};
const TRSDataAccess kWrite{TRSDataAccessItem::rsdWrite};
const TRSDataAccess kReadWrite{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite};

} // namespace

using FileBuffer = TempFolderFixture;

TEST_F(FileBuffer, DiskStoreIsUnnamedPrivateAndGoneAfterDeAllocate) {
    TRSFileBuffer fb;
    EXPECT_FALSE(fb.IsAllocated());
    ASSERT_TRUE(fb.AllocateFile(0, "IMG", true));
    EXPECT_TRUE(fb.IsAllocated());
    EXPECT_EQ(fb.StoreSize(), 0);

    // The label has the documented shape, but no file of that name (nor any other) exists.
    const std::string base = fb.FileName().substr(fb.FileName().find_last_of('/') + 1);
    EXPECT_EQ(base.rfind("IMG-", 0), 0u) << base;
    // "IMG-", eight characters and ".tmp" make 16.
    EXPECT_EQ(base.size(), 4u + 8u + 4u);
    EXPECT_EQ(base.substr(base.size() - 4), ".tmp");
    EXPECT_EQ(fb.FileName().rfind(dir_, 0), 0u);
    EXPECT_TRUE(Entries().empty());

    // Only the owner may open it.
    auto* hs = dynamic_cast<THandleStream*>(fb.Store());
    ASSERT_NE(hs, nullptr);
    struct stat st {};
    ASSERT_EQ(::fstat(hs->Handle(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u); // no directory entry anywhere

    fb.DeAllocate();
    EXPECT_FALSE(fb.IsAllocated());
    EXPECT_TRUE(Entries().empty());
}

TEST_F(FileBuffer, MemoryStoreKeepsDataInMemoryAndStillMakesAName) {
    TRSFileBuffer fb;
    ASSERT_TRUE(fb.AllocateFile(1000, "IMG", false));
    // The cast gives null because a memory store has no file handle behind it.
    EXPECT_EQ(dynamic_cast<THandleStream*>(fb.Store()), nullptr);
    EXPECT_FALSE(fb.FileName().empty());
    EXPECT_EQ(fb.StoreSize(), 1000);
    fb.DeAllocate();
    EXPECT_TRUE(Entries().empty());
}

TEST_F(FileBuffer, WindowAccessDecidesReadAndWriteBack) {
    for (bool disk : {true, false}) {
        SCOPED_TRACE(disk ? "disk" : "memory");
        TRSFileBuffer fb;
        ASSERT_TRUE(fb.AllocateFile(4096, "IMG", disk));
        const auto pat = Pattern(100, 3);

        // Write-only: the bytes land at the window's position when it is released.
        void* w = fb.Map(1000, 100, kWrite);
        ASSERT_NE(w, nullptr);
        std::memcpy(w, pat.data(), pat.size());
        fb.UnMap(w);
        EXPECT_EQ(ReadStore(fb, 1000, 100), pat);
        // The byte just before the window is still zero, so the write-back did not start too
        // early.
        EXPECT_EQ(ReadStore(fb, 999, 1)[0], 0);

        // Read-only: filled from the store; changes are dropped.
        w = fb.Map(1000, 100, kRead);
        EXPECT_EQ(std::memcmp(w, pat.data(), pat.size()), 0);
        std::memset(w, 0xEE, 100);
        fb.UnMap(w);
        EXPECT_EQ(ReadStore(fb, 1000, 100), pat);

        // Overlapping windows are private copies: the one released last wins.
        void* a = fb.Map(0, 10, kReadWrite);
        void* b = fb.Map(5, 10, kReadWrite);
        std::memset(a, 0x11, 10);
        std::memset(b, 0x22, 10);
        EXPECT_EQ(fb.MappedCount(), 2);
        // Window a covers bytes 0 to 9 and b covers 5 to 14. Releasing b first and a second turns
        // bytes 5 to 9 from 0x22 into 0x11, while 10 to 14 keep 0x22.
        fb.UnMap(b);
        fb.UnMap(a);
        const auto head = ReadStore(fb, 0, 15);
        EXPECT_EQ(head[4], 0x11);
        EXPECT_EQ(head[9], 0x11);
        EXPECT_EQ(head[10], 0x22);
        EXPECT_EQ(fb.MappedCount(), 0);
    }
}

TEST_F(FileBuffer, WindowsPastTheEndReadZeroAndBadRequestsFail) {
    TRSFileBuffer fb;
    ASSERT_TRUE(fb.AllocateFile(16, "IMG", true));
    void* w = fb.Map(8, 32, kRead);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(w)[i], 0);
    // Dirties the window so that reused memory would show 0x7F below.
    std::memset(w, 0x7F, 32);
    fb.UnMap(w);
    // A released window's memory may serve the next one: it must not show old bytes.
    for (const TRSDataAccess& acc : {kRead, kWrite}) {
        w = fb.Map(8, 32, acc);
        // Window offset 8 is store offset 16, the allocated end. The read pass goes first because
        // its 0x7F bytes are dropped on release.
        for (int i = 8; i < 32; ++i)
            EXPECT_EQ(static_cast<uint8_t*>(w)[i], 0) << i;
        std::memset(w, 0x7F, 32);
        fb.UnMap(w);
    }
    EXPECT_EQ(fb.Map(-1, 4, kRead), nullptr);
    EXPECT_EQ(fb.Map(0, -4, kRead), nullptr);
    EXPECT_EQ(fb.Map(0, int64_t{1} << 60, kRead), nullptr);
    fb.UnMap(nullptr); // ignored
    int notAWindow = 0;
    EXPECT_THROW(fb.UnMap(&notAWindow), EListError);
    // The failed call also gives up the 16-byte store allocated above.
    EXPECT_FALSE(fb.AllocateFile(-5, "IMG", true));
    EXPECT_FALSE(fb.IsAllocated());
}

TEST_F(FileBuffer, UnMapAllWritesBackEveryWindow) {
    TRSFileBuffer fb;
    ASSERT_TRUE(fb.AllocateFile(64, "IMG", true));
    for (int i = 0; i < 4; ++i)
        std::memset(fb.Map(i * 16, 16, kWrite), i + 1, 16);
    fb.UnMapAll();
    EXPECT_EQ(fb.MappedCount(), 0);
    const auto all = ReadStore(fb, 0, 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(all[i], i / 16 + 1) << i;
}

TEST_F(FileBuffer, CopyToBufferMovesWholeChunksAndTheRemainder) {
    const int64_t n = 2621440; // two full chunks and a half one
    TRSFileBuffer a, b;
    ASSERT_TRUE(a.AllocateFile(n, "IMG", true));
    ASSERT_TRUE(b.AllocateFile(n, "IMG", true));
    const auto pat = Pattern(static_cast<size_t>(n), 9);
    a.CopyFrom(0, pat.data(), n);
    // A pending window of the destination is written back before the copy, then overwritten.
    std::memset(b.Map(0, 10, kWrite), 0x55, 10);
    // If the pending window were flushed after the copy, the first ten bytes would read 0x55.
    a.CopyTo(&b, 0, n);
    EXPECT_EQ(b.MappedCount(), 0);
    EXPECT_EQ(ReadStore(b, 0, n), pat);
}

TEST_F(FileBuffer, CopyToStreamWithSizeZeroCopiesTheWholeStore) {
    TRSFileBuffer fb;
    ASSERT_TRUE(fb.AllocateFile(300, "IMG", true));
    const auto pat = Pattern(300, 1);
    fb.CopyFrom(0, pat.data(), 300);
    TMemoryStream all;
    fb.CopyTo(&all, 0, 0);
    ASSERT_EQ(all.Size(), 300);
    EXPECT_EQ(std::memcmp(all.Memory(), pat.data(), 300), 0);

    TMemoryStream part;
    fb.CopyTo(&part, 100, 50);
    ASSERT_EQ(part.Size(), 50);
    EXPECT_EQ(std::memcmp(part.Memory(), pat.data() + 100, 50), 0);
}

TEST_F(FileBuffer, ReAllocateKeepsTheCommonPrefix) {
    TRSFileBuffer fb;
    ASSERT_TRUE(fb.AllocateFile(100, "IMG", true));
    const auto pat = Pattern(100, 5);
    fb.CopyFrom(0, pat.data(), 100);
    fb.ReAllocateFile(40);
    EXPECT_EQ(fb.StoreSize(), 40);
    fb.ReAllocateFile(200);
    const auto r = ReadStore(fb, 0, 200);
    EXPECT_TRUE(std::equal(pat.begin(), pat.begin() + 40, r.begin()));
    // The old byte here was 5 + 280, or 29 modulo 256, so zero proves that shrinking discarded it.
    EXPECT_EQ(r[40], 0);
    EXPECT_EQ(r[199], 0);
}

TEST_F(FileBuffer, AnImpossibleSizeFailsWithoutAnException) {
    TRSFileBuffer fb;
    EXPECT_FALSE(fb.AllocateFile(std::numeric_limits<int64_t>::max(), "IMG", true));
    EXPECT_FALSE(fb.IsAllocated());
    EXPECT_TRUE(Entries().empty());
}

TEST(TemporaryFileStream, MissingFolderRaisesUnableToCreate) {
    const std::string path = "/nonexistent-rs-folder/sub/IMG-00000000.tmp";
    try {
        TRSTemporaryFileStream s(path);
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Unable to create " + path);
    }
}

TEST_F(FileBuffer, TemporaryFileStreamReadsBackWhatItWrote) {
    TRSTemporaryFileStream s(dir_ + "/X-1.tmp");
    const auto pat = Pattern(5000, 2);
    s.WriteBuffer(pat.data(), 5000);
    EXPECT_EQ(s.Size(), 5000);
    // Writing leaves the position at the end, so it must go back to 0 before reading.
    s.SetPosition(0);
    std::vector<uint8_t> back(5000);
    s.ReadBuffer(back.data(), 5000);
    EXPECT_EQ(back, pat);
    // The stream is still open here, so the file has no entry even while in use.
    EXPECT_TRUE(Entries().empty());
}
