/*
 * Checks the stream classes and their helpers: memory, byte, string, file and handle streams, the
 * fixed-width and ten-byte field functions, and path expansion. Tests write known bytes, move the
 * position, read back and compare, so position and size after each call matter as much as the
 * content. Two small streams derived from the memory stream force partial or refused transfers,
 * which drives the repeat and error paths of the buffer calls. The tests share no state: file
 * tests work in a temporary directory held by their fixture, and the rest build their streams
 * locally.
 */
#include "classes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace rs {
namespace classes_stream_test {

// Since 31 is odd, the sequence runs through all 256 byte values before repeating: 7, 38, 69 and
// so on, with index 8 giving 255 and index 9 wrapping to 30. Data displaced by 1 to 255 bytes
// therefore differs at every position, which a constant fill would hide.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 31 + 7) & 0xFF);
    return v;
}

// E is named by the caller and F is deduced. Only E and types derived from it are caught; another
// exception passes through and fails the test. When nothing is thrown, the returned placeholder
// matches no expected message, so the comparison fails with a readable text.
template <typename E, typename F> std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return "<no exception>";
}

// A stream that hands out at most 3 bytes per call and accepts at most 2.
class TrickleStream : public TMemoryStream {
  public:
    // Only the count is cut; the base class still does the copying and moves the position. A
    // 100-byte ReadBuffer thus needs 34 calls, the last one for a single byte.
    int64_t Read(void* b, int64_t c) override { return TMemoryStream::Read(b, std::min<int64_t>(c, 3)); }
    int64_t Write(const void* b, int64_t c) override {
        return TMemoryStream::Write(b, std::min<int64_t>(c, 2));
    }
};

// A stream that refuses every write.
class FullStream : public TMemoryStream {
  public:
    // Zero accepted bytes means no progress, so WriteBuffer has to give up with an error here
    // instead of repeating the call as it does for a short write.
    int64_t Write(const void*, int64_t) override { return 0; }
};

TEST(MemoryStream, WriteReadSeek) {
    TMemoryStream m;
    auto data = Pattern(1000);
    EXPECT_EQ(m.Write(data.data(), 1000), 1000);
    EXPECT_EQ(m.Size(), 1000);
    EXPECT_EQ(m.Position(), 1000);
    EXPECT_GE(m.Capacity(), 1000);
    // 1000 - 10 = 990, then five back from there is 985, which leaves 15 bytes for the 20-byte
    // read below.
    EXPECT_EQ(m.Seek(-10, TSeekOrigin::soEnd), 990);
    EXPECT_EQ(m.Seek(-5, TSeekOrigin::soCurrent), 985);
    uint8_t buf[20];
    EXPECT_EQ(m.Read(buf, 20), 15) << "reads stop at the end";
    EXPECT_EQ(std::memcmp(buf, data.data() + 985, 15), 0);
    EXPECT_EQ(m.Read(buf, 20), 0);
    m.SetPosition(2000);
    EXPECT_EQ(m.Read(buf, 1), 0) << "beyond the end reads nothing";
    m.SetPosition(-4);
    EXPECT_EQ(m.Read(buf, 1), 0) << "before the start reads nothing";
    // The position is still -4, because the failed read did not move it. The write must leave size
    // and content alone, as the next two checks confirm.
    EXPECT_EQ(m.Write(buf, 1), 0) << "before the start writes nothing";
    EXPECT_EQ(m.Size(), 1000);
    EXPECT_EQ(std::memcmp(m.Memory(), data.data(), 1000), 0);
}

TEST(MemoryStream, GapAfterSeekPastEndIsZeroAndSizeFollows) {
    TMemoryStream m;
    uint8_t x = 0xAB;
    m.WriteBuffer(&x, 1);
    m.SetPosition(10);
    m.WriteBuffer(&x, 1);
    ASSERT_EQ(m.Size(), 11);
    const auto* p = static_cast<const uint8_t*>(m.Memory());
    // The first write filled index 0 and the second index 10, so indices 1 to 9 were never written
    // and must have been cleared when the stream grew.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(p[10], 0xAB);

    m.SetSize(5);
    EXPECT_EQ(m.Size(), 5);
    EXPECT_EQ(m.Position(), 5) << "position clamped to the new end";
    m.SetSize(8);
    EXPECT_EQ(static_cast<const uint8_t*>(m.Memory())[7], 0) << "regrown bytes are zero, not stale";
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Position(), 0);
    EXPECT_EQ(m.Capacity(), 0);
    EXPECT_EQ(m.Memory(), nullptr);
}

TEST(MemoryStream, CapacityGrowsByDoubling) {
    TMemoryStream m;
    std::vector<int64_t> caps;
    uint8_t b = 1;
    for (int i = 0; i < 5000; ++i) {
        m.WriteBuffer(&b, 1);
        // Records a capacity only when it changes, so the list holds the growth steps and not 5000
        // entries. The starting capacity is left open; only the ratio between steps is fixed.
        if (caps.empty() || caps.back() != m.Capacity())
            caps.push_back(m.Capacity());
    }
    ASSERT_GE(caps.size(), 2u);
    for (size_t i = 1; i < caps.size(); ++i)
        EXPECT_EQ(caps[i], caps[i - 1] * 2);
    // The request for 1 is raised to the 5000 bytes in use, and the spare room from doubling is
    // given up.
    m.SetCapacity(1); // never below the size
    EXPECT_EQ(m.Capacity(), 5000);
}

TEST(StreamBuffers, ExactCountsOrTheClassLibraryErrors) {
    TMemoryStream m;
    m.WriteBuffer("abc", 3);
    m.SetPosition(0);
    char buf[8] = {};
    // Three bytes are there and four are asked: ReadBuffer is all or nothing, where Read would
    // have returned 3.
    EXPECT_EQ(MessageOf<EReadError>([&] { m.ReadBuffer(buf, 4); }), "Stream read error");
    FullStream full;
    EXPECT_EQ(MessageOf<EWriteError>([&] { full.WriteBuffer("x", 1); }), "Stream write error");
    // A count of zero is already satisfied, so even a stream that takes nothing raises no error.
    EXPECT_NO_THROW(full.WriteBuffer("x", 0));
    // Errors are stream errors and class-library exceptions.
    EXPECT_THROW(m.ReadBuffer(buf, 100), EStreamError);
    // buf has 8 bytes while 100 are asked for. That works only because m holds 3 bytes in all;
    // giving it more than 8 would overrun the array.
    EXPECT_THROW(m.ReadBuffer(buf, 100), Exception);

    // Short reads and writes are repeated until done.
    TrickleStream t;
    auto data = Pattern(100);
    t.WriteBuffer(data.data(), 100);
    t.SetPosition(0);
    std::vector<uint8_t> back(100);
    t.ReadBuffer(back.data(), 100);
    EXPECT_EQ(back, data);
}

TEST(StreamCopy, CopyFromCases) {
    auto data = Pattern(200000); // several copy blocks
    TMemoryStream src;
    src.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));

    { // Count 0: the whole source from its start, even from its end position
        TMemoryStream dst;
        // Writing left src at its end, so a copy from the current position would yield nothing. A
        // count of 0 has to rewind the source first.
        EXPECT_EQ(dst.CopyFrom(src, 0), 200000);
        ASSERT_EQ(dst.Size(), 200000);
        EXPECT_EQ(std::memcmp(dst.Memory(), data.data(), data.size()), 0);
    }
    { // a part from the current position
        src.SetPosition(1000);
        TMemoryStream dst;
        EXPECT_EQ(dst.CopyFrom(src, 70000), 70000);
        EXPECT_EQ(src.Position(), 71000);
        EXPECT_EQ(std::memcmp(dst.Memory(), data.data() + 1000, 70000), 0);
    }
    { // more than remains: the read error, what was copied stays
        // Ten bytes remain of the 20 asked for.
        src.SetPosition(199990);
        TMemoryStream dst;
        EXPECT_THROW(dst.CopyFrom(src, 20), EReadError);
    }
    { // empty source
        TMemoryStream empty, dst;
        EXPECT_EQ(dst.CopyFrom(empty, 0), 0);
    }
}

TEST(ByteStreams, BytesAndStringStreams) {
    TBytesStream b(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(b.Size(), 3);
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(ReadByte(b), 1);
    // After the one-byte read the position is 1, and writing there would overwrite the 2 and the
    // 3. Moving to the end makes the write append.
    b.Seek(0, TSeekOrigin::soEnd);
    WriteWordLE(b, 0x0504);
    EXPECT_EQ(b.Size(), 5);
    // The buffer may be longer than the content, hence the lower bound only. TakeBytes, in
    // contrast, returns exactly the five bytes of content.
    EXPECT_GE(b.Bytes().size(), 5u);
    std::vector<uint8_t> taken = b.TakeBytes();
    EXPECT_EQ(taken, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(b.Size(), 0);
    WriteByte(b, 9); // usable again after being emptied
    EXPECT_EQ(b.TakeBytes(), std::vector<uint8_t>{9});

    TStringStream s("hello");
    EXPECT_EQ(s.Position(), 0);
    s.Seek(0, TSeekOrigin::soEnd);
    s.WriteBuffer(", world", 7);
    EXPECT_EQ(s.DataString(), "hello, world");
    s.SetSize(4);
    EXPECT_EQ(s.DataString(), "hell");
}

class FileStreamTest : public ::testing::Test {
  protected:
    // The framework builds a new fixture object for each test, so each has its own directory and
    // file names can repeat between tests.
    test::TempDir dir;
};

TEST_F(FileStreamTest, CreateWriteReopenRead) {
    std::string name = dir.File("a.bin");
    auto data = Pattern(5000);
    {
        TFileStream f(name, fmCreate);
        EXPECT_EQ(f.FileName(), name);
        f.WriteBuffer(data.data(), 5000);
        EXPECT_EQ(f.Size(), 5000);
    }
    // The umask can only be read by setting it, so the second call puts the old value back at
    // once.
    mode_t old = ::umask(022);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    // The expected mode follows the umask of the environment: 0644 stays 0644 under 022 and
    // becomes 0600 under 077.
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~old);
    {
        TFileStream f(name, fmOpenRead | fmShareDenyWrite);
        std::vector<uint8_t> back(5000);
        f.ReadBuffer(back.data(), 5000);
        EXPECT_EQ(back, data);
        EXPECT_EQ(f.Write("x", 1), 0) << "read-only access";
        EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
    }
    { // read-write in place
        TFileStream f(name, fmOpenReadWrite);
        f.SetPosition(10);
        WriteCardinalBE(f, 0xDEADBEEF);
        f.SetPosition(10);
        EXPECT_EQ(ReadCardinalBE(f), 0xDEADBEEFu);
        f.SetSize(100);
        EXPECT_EQ(f.Size(), 100);
        // The four bytes read from position 10 left it at 14, and a resize to 100 does not disturb
        // a position that still lies inside the file.
        EXPECT_EQ(f.Position(), 14);
        f.SetPosition(200);
        f.SetSize(50);
        EXPECT_EQ(f.Position(), 50) << "position beyond the new end moves to it";
    }
    { // fmCreate truncates an existing file
        TFileStream f(name, fmCreate);
        EXPECT_EQ(f.Size(), 0);
    }
}

TEST_F(FileStreamTest, OpenAndCreateErrorsCarryFullPathAndSystemText) {
    std::string missing = dir.File("missing.bin");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(missing, fmOpenRead); }),
              "Cannot open file \"" + missing + "\". No such file or directory");
    std::string badDir = dir.File("no/such/dir.bin");
    EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream f(badDir, fmCreate); }),
              "Cannot create file \"" + badDir + "\". No such file or directory");
    // A relative name is reported as a full path.
    std::string cwdMsg = MessageOf<EFOpenError>([&] { TFileStream f("rs-no-such-file.xyz", fmOpenRead); });
    // The working directory is unknown here, so only the two ends of the quoted path are checked:
    // it starts at the root and ends with the given name.
    EXPECT_NE(cwdMsg.find("\"/"), std::string::npos) << cwdMsg;
    EXPECT_NE(cwdMsg.find("/rs-no-such-file.xyz\""), std::string::npos) << cwdMsg;

    std::string existing = dir.File("e.bin");
    { TFileStream f(existing, fmCreate); }
    // The file exists and could be opened, so the refusal must come from the mode itself: access
    // value 3, or share bits 0x50 and 0xF0.
    for (uint16_t mode : {uint16_t(3), uint16_t(fmOpenRead | 0x50), uint16_t(fmOpenReadWrite | 0xF0)})
        EXPECT_THROW(TFileStream(existing, mode), EFOpenError) << "mode " << mode;
    // Every valid share mode opens.
    for (uint16_t share :
         {fmShareCompat, fmShareExclusive, fmShareDenyWrite, fmShareDenyRead, fmShareDenyNone})
        EXPECT_NO_THROW(TFileStream(existing, static_cast<uint16_t>(fmOpenRead | share))) << share;

    // On Linux a plain read-only open of a directory succeeds, so the stream has to detect this
    // case itself and supply the system text.
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(dir.Path(), fmOpenRead); }),
              "Cannot open file \"" + dir.Path() + "\". Is a directory");
}

// A FIFO with a picture's name: opening it for reading is refused at once, where a plain open
// waited for a writer for good. The open runs on another thread, bounded: if it is still waiting
// after 30 s, the test opens the writing end itself so that it ends (and fails).
TEST_F(FileStreamTest, ReadingTakesRegularFilesOnlyUnlessSpecialFilesAreAsked) {
    const std::string fifo = dir.File("photo.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto opening = std::async(std::launch::async, [&] {
        return MessageOf<EFOpenError>([&] { TFileStream f(fifo, fmOpenRead | fmShareDenyWrite); });
    });
    // Kept before the loop below, which can release a stuck open and would make a late result look
    // prompt.
    const bool prompt = opening.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // A non-blocking open of the writing end fails while no reader is waiting, so it is retried
    // every 100 ms. Without this release, a stuck open would also block the future's destructor
    // and the test would never end.
    while (opening.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); w >= 0)
            ::close(w);
    EXPECT_TRUE(prompt) << "the open waited for a writer";
    EXPECT_EQ(opening.get(), "Cannot open file \"" + fifo + "\". Not a regular file");

    // The other special files too, and a link is judged by what it names.
    ASSERT_EQ(::symlink("/dev/zero", dir.File("zero.png").c_str()), 0);
    for (const std::string& name : {std::string("/dev/null"), dir.File("zero.png")})
        EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(name, fmOpenRead); }),
                  "Cannot open file \"" + name + "\". Not a regular file");
    // A regular file behind a link opens; writing modes are as they were.
    { TFileStream f(dir.File("real.bin"), fmCreate); }
    // The link's target is relative and resolves against the link's own directory, not the working
    // directory.
    ASSERT_EQ(::symlink("real.bin", dir.File("link.bin").c_str()), 0);
    EXPECT_NO_THROW(TFileStream(dir.File("link.bin"), fmOpenRead));
    EXPECT_NO_THROW(TFileStream("/dev/null", fmOpenWrite));
    // Asked for: a device is read as it is.
    TFileStream zero("/dev/zero", fmOpenRead | fmReadSpecial);
    // Filled with ones so that a read which leaves the buffer untouched sums to 4 and fails.
    uint8_t b[4] = {1, 1, 1, 1};
    zero.ReadBuffer(b, 4);
    EXPECT_EQ(b[0] + b[1] + b[2] + b[3], 0);
}

TEST_F(FileStreamTest, SizesBeyond4GiB) {
    std::string name = dir.File("big.bin");
    TFileStream f(name, fmCreate);
    // 5 GiB + 3 is 5368709123. Cut to 32 bits it would be 1073741827, so a narrowed size or offset
    // shows up. The cast comes before the shift because 5 << 30 does not fit an int.
    const int64_t big = (int64_t(5) << 30) + 3; // sparse on every usual file system
    f.SetSize(big);
    EXPECT_EQ(f.Size(), big);
    EXPECT_EQ(f.Seek(-1, TSeekOrigin::soEnd), big - 1);
    WriteByte(f, 0x5A);
    EXPECT_EQ(f.Seek(big - 1, TSeekOrigin::soBeginning), big - 1);
    EXPECT_EQ(ReadByte(f), 0x5A);
    f.SetSize(0);
}

TEST_F(FileStreamTest, MemoryStreamFileRoundTrip) {
    std::string name = dir.File("m.bin");
    auto data = Pattern(3000);
    TMemoryStream m;
    m.WriteBuffer(data.data(), 3000);
    m.SetPosition(1234); // saving writes everything, whatever the position
    m.SaveToFile(name);
    TMemoryStream back;
    // Old content and a position of 4 are set up so that loading has to replace the one and reset
    // the other.
    back.WriteBuffer("junk", 4);
    back.LoadFromFile(name);
    EXPECT_EQ(back.Size(), 3000);
    EXPECT_EQ(back.Position(), 0);
    EXPECT_EQ(std::memcmp(back.Memory(), data.data(), 3000), 0);
    EXPECT_THROW(back.LoadFromFile(dir.File("none")), EFOpenError);
    // This holds only if the file is opened before the old content is dropped.
    EXPECT_EQ(back.Size(), 3000) << "a failed load keeps the content";
}

TEST(HandleStream, OwnershipAndPipes) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        THandleStream w(fds[1]); // not owned
        w.WriteBuffer("pipe!", 5);
        EXPECT_EQ(w.Seek(0, TSeekOrigin::soCurrent), -1) << "a pipe cannot seek";
    }
    // F_GETFD serves as a probe: it returns -1 for a descriptor that is not open.
    EXPECT_NE(::fcntl(fds[1], F_GETFD), -1) << "a stream that does not own the handle leaves it open";
    { THandleStream w(fds[1], true); }
    // Nothing may open a descriptor between the close and this probe, since the system would hand
    // out the freed number again and the check would see it as open.
    EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1) << "an owning stream closes it";
    THandleStream r(fds[0], true);
    char buf[6] = {};
    r.ReadBuffer(buf, 5);
    EXPECT_STREQ(buf, "pipe!");
    // End of stream appears only because the last writing end is closed. Were it still open, this
    // read would wait for data for good.
    EXPECT_THROW(r.ReadBuffer(buf, 1), EReadError) << "writer closed: end of stream";
}

TEST(FieldHelpers, ByteOrderAndRoundTrips) {
    TMemoryStream m;
    WriteWordLE(m, 0x1234);
    WriteWordBE(m, 0x1234);
    WriteInt32LE(m, -2);
    WriteCardinalBE(m, 0x01020304);
    WriteInt64LE(m, -0x0102030405060708LL);
    WriteSingleLE(m, 1.5f);
    WriteDoubleBE(m, -2.25);
    // The negative 64-bit value is 0xFEFDFCFBFAF9F8F8 in two's complement, stored low byte first.
    // 1.5f is 0x3FC00000, also low byte first, and -2.25 is 0xC002000000000000, high byte first.
    const uint8_t expected[] = {0x34, 0x12, 0x12, 0x34, 0xFE, 0xFF, 0xFF, 0xFF, 1,    2,    3,
                                4,    0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0x00, 0x00,
                                0xC0, 0x3F, 0xC0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(m.Size(), static_cast<int64_t>(sizeof expected));
    EXPECT_EQ(std::memcmp(m.Memory(), expected, sizeof expected), 0);
    m.SetPosition(0);
    EXPECT_EQ(ReadWordLE(m), 0x1234);
    EXPECT_EQ(ReadWordBE(m), 0x1234);
    EXPECT_EQ(ReadInt32LE(m), -2);
    EXPECT_EQ(ReadCardinalBE(m), 0x01020304u);
    EXPECT_EQ(ReadInt64LE(m), -0x0102030405060708LL);
    EXPECT_EQ(ReadSingleLE(m), 1.5f);
    EXPECT_EQ(ReadDoubleBE(m), -2.25);
    EXPECT_THROW(ReadByte(m), EReadError);
    m.SetPosition(m.Size() - 1);
    EXPECT_THROW(ReadInt16BE(m), EReadError) << "one byte short";
}

TEST(FieldHelpers, ExtendedTenByteForm) {
    struct Case {
        double v;
        uint8_t bytes[10];
    };
    // Eight mantissa bytes come first, low byte first, with the leading 1 stored explicitly; then
    // a 15-bit exponent biased by 16383, with the sign on top. 0.75 is 1.5 x 2^-1, so the mantissa
    // starts with 0xC0 and the exponent is 0x3FFE. For -2.0 the exponent 0x4000 plus the sign bit
    // gives 0xC000.
    const Case cases[] = {
        {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0.75, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFE, 0x3F}},
        {std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        uint8_t out[10];
        PutExtendedLE(out, c.v);
        EXPECT_EQ(std::memcmp(out, c.bytes, 10), 0) << c.v;
        EXPECT_EQ(GetExtendedLE(c.bytes), c.v);
    }
    // The 64-bit mantissa and wider exponent hold every finite double exactly, so equality is
    // required rather than a tolerance. Even 1e-310 has a normal form here and must become
    // subnormal again on the way back.
    for (double v : {3.141592653589793, -1e300, 1e-310 /* subnormal double */, 123456789.125}) {
        uint8_t out[10];
        PutExtendedLE(out, v);
        EXPECT_EQ(GetExtendedLE(out), v);
    }
    const uint8_t nan[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F};
    // A NaN is unequal even to itself, so it cannot go through the equality table above.
    EXPECT_TRUE(std::isnan(GetExtendedLE(nan)));
    // A finite value too large for a double has to come back as infinity.
    const uint8_t huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F}; // ~1e4932
    EXPECT_TRUE(std::isinf(GetExtendedLE(huge)));
}

TEST(SysUtils, ExpandFileNameAndErrorText) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The rows cover a dropped ".", a doubled slash, ".." removing the part before it, ".." at the
    // root having nothing to remove, and a trailing slash that is kept.
    const Case cases[] = {
        {"/a/b/c", "/a/b/c"}, {"/a/./b//c", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/../x", "/x"},
        {"/", "/"},           {"/a/b/", "/a/b/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandFileName(c.in), c.out) << c.in;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    std::string base = cwd;
    // In the root directory the base is already "/", and joining it as it stands would expect
    // "//x.txt".
    EXPECT_EQ(ExpandFileName("x.txt"), (base == "/" ? "" : base) + "/x.txt");
    EXPECT_EQ(SysErrorMessage(ENOENT), "No such file or directory");
}

} // namespace classes_stream_test
} // namespace rs
