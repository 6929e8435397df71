/*
 * Tests the buffered read and write wrappers by comparing them with direct access to the same
 * data. Small fixed cases cover origins, end flags, short transfers, misuse and destruction, while
 * seeded random sequences check longer mixes of calls against a plain stream or a simple position
 * model. Helper streams imitate a source that reports too large a size and a target that runs
 * full. Many tests put the wrapper in an inner scope because its destructor still acts on the
 * wrapped stream, which must therefore outlive it.
 */
#include "rsbufstreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "trickle_stream.h"

namespace rs {
namespace rsbufstreams_test {

// The same seed gives the same bytes on every run and platform, so a failing case can be repeated.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

TBytesStream StreamOf(const std::vector<uint8_t>& v) {
    return TBytesStream(v);
}

// Built from iterators, so zero bytes within the data are kept instead of ending the string.
std::string AsString(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// A trickling stream that claims a larger size than the data it has (a file truncated
// behind the reader's back).
class LyingSizeStream : public test::TrickleStream {
  public:
    // The chunk limit of 1048576 is far above the data used here, so only the false size is under
    // test and not the splitting of reads.
    LyingSizeStream(const std::vector<uint8_t>& data, int64_t claim)
        : TrickleStream(AsString(data), 1 << 20), claim_(claim) {}
    // Only the reported size is changed; reads still end where the real data ends.
    int64_t Size() override { return claim_; }

  private:
    int64_t claim_;
};

// A stream that accepts at most Limit bytes in all and then refuses.
class FullDiskStream : public TMemoryStream {
  public:
    explicit FullDiskStream(int64_t limit) : limit_(limit) {}
    // Accepts what still fits and reports the shortened count: with a limit of 50 and 48 bytes
    // held, a write of 16 stores 2, and the next one returns 0. The room is worked out from the
    // size, not the position, so overwriting old bytes needs room as well.
    int64_t Write(const void* Buffer, int64_t Count) override {
        int64_t n = std::min(Count, limit_ - Size());
        return n <= 0 ? 0 : TMemoryStream::Write(Buffer, n);
    }

  private:
    int64_t limit_;
};

// ---------------------------------------------------------------- read stream: edge cases

TEST(TRSBufferedReadStream, RelativePositionsCountFromWhereTheWrappedStreamStood) {
    auto data = RandomBytes(1000, 1);
    auto s = StreamOf(data);
    // Has to come before the reader is created, because the reader takes its origin from the
    // position it finds then. With 1000 bytes and an origin of 100, it reports a size of 900.
    s.SetPosition(100);
    TRSBufferedReadStream r(s, 64, true);
    EXPECT_EQ(r.Position(), 0);
    EXPECT_EQ(r.Size(), 900);
    r.Seek(50, TSeekOrigin::soBeginning);
    EXPECT_EQ(r.Seek(0, TSeekOrigin::soBeginning), 0);
    uint8_t b = 0;
    ASSERT_EQ(r.Read(&b, 1), 1);
    EXPECT_EQ(b, data[100]);
    // Nothing lies before the origin: a seek before it stops there.
    EXPECT_EQ(r.Seek(-500, TSeekOrigin::soCurrent), 0);
    EXPECT_EQ(r.Seek(-5, TSeekOrigin::soBeginning), 0);
}

TEST(TRSBufferedReadStream, SeekFromEndIgnoresTheSignAndTheEndSetsOverPosition) {
    auto data = RandomBytes(300, 2);
    auto s = StreamOf(data);
    TRSBufferedReadStream r(s, 32, false);
    // An offset from the end is taken as a distance back whatever its sign, so -10 and 10 both
    // lead to 290.
    EXPECT_EQ(r.Seek(-10, TSeekOrigin::soEnd), 290);
    EXPECT_FALSE(r.OverPosition());
    EXPECT_EQ(r.Seek(10, TSeekOrigin::soEnd), 290);
    EXPECT_EQ(r.Seek(0, TSeekOrigin::soEnd), 300);
    EXPECT_TRUE(r.OverPosition());
    uint8_t buf[16];
    EXPECT_EQ(r.Read(buf, 16), 0);
    EXPECT_EQ(r.Read(buf, 1), 0);
    EXPECT_TRUE(r.OverPosition());
    // A target past the end is limited to the size and sets the flag, just as landing exactly on
    // the end does.
    EXPECT_EQ(r.Seek(5000, TSeekOrigin::soBeginning), 300);
    EXPECT_TRUE(r.OverPosition());
    // Absurd offsets saturate instead of overflowing.
    EXPECT_EQ(r.Seek(INT64_MAX, TSeekOrigin::soCurrent), 300);
    // INT64_MIN has no positive counterpart in 64 bits, so its distance from the end must be
    // limited rather than simply negated.
    EXPECT_EQ(r.Seek(INT64_MIN, TSeekOrigin::soEnd), 0);
    EXPECT_EQ(r.Seek(INT64_MIN, TSeekOrigin::soCurrent), 0);
}

TEST(TRSBufferedReadStream, ShortReadIsCutAndTheFlagClearsOnTheNextCall) {
    auto data = RandomBytes(100, 3);
    auto s = StreamOf(data);
    TRSBufferedReadStream r(s, 16, false);
    // Four bytes remain from 96, so the request for 10 is cut and the flag goes up.
    r.Seek(96, TSeekOrigin::soBeginning);
    uint8_t buf[10] = {};
    EXPECT_EQ(r.Read(buf, 10), 4);
    EXPECT_TRUE(r.OverPosition());
    EXPECT_EQ(0, std::memcmp(buf, data.data() + 96, 4));
    r.Seek(0, TSeekOrigin::soBeginning);
    EXPECT_FALSE(r.OverPosition());
    EXPECT_EQ(r.Read(buf, 10), 10);
    EXPECT_FALSE(r.OverPosition());
}

TEST(TRSBufferedReadStream, ReadSpanningManyBuffersReturnsEverythingInOrder) {
    auto data = RandomBytes(10000, 4);
    // The sizes run from a single byte, where almost any read needs many refills, to 4096, where
    // the 10000 bytes still do not fit into one buffer.
    for (int32_t bufSize : {1, 3, 64, 4096}) {
        auto s = StreamOf(data);
        TRSBufferedReadStream r(s, bufSize, false);
        uint8_t first[5];
        // Reading five bytes first leaves the larger buffers partly used, so the long read must
        // join what is left over to newly read data.
        ASSERT_EQ(r.Read(first, 5), 5);
        std::vector<uint8_t> rest(data.size() - 5);
        ASSERT_EQ(r.Read(rest.data(), static_cast<int64_t>(rest.size())), static_cast<int64_t>(rest.size()));
        EXPECT_EQ(0, std::memcmp(first, data.data(), 5)) << bufSize;
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), data.begin() + 5)) << bufSize;
        EXPECT_FALSE(r.OverPosition());
    }
}

TEST(TRSBufferedReadStream, DestroyLeavesTheWrappedStreamAfterTheLastByteDelivered) {
    auto data = RandomBytes(200000, 5);
    auto s = StreamOf(data);
    s.SetPosition(1000);
    {
        // The buffer could hold far more than the three bytes asked for. On destruction the
        // wrapped stream must stand at 1000 + 3, with any bytes read ahead given back.
        TRSBufferedReadStream r(s, 65536, true);
        uint8_t buf[3];
        ASSERT_EQ(r.Read(buf, 3), 3);
    }
    EXPECT_EQ(s.Position(), 1003);
}

TEST(TRSBufferedReadStream, ZeroBufferPassesStraightThroughWithoutRelativeOrigin) {
    auto data = RandomBytes(500, 6);
    auto s = StreamOf(data);
    s.SetPosition(100);
    {
        // The relative flag has no effect without a buffer: position and size are those of the
        // wrapped stream, 100 and 500, not 0 and 400.
        TRSBufferedReadStream r(s, 0, true);
        EXPECT_EQ(r.Position(), 100);
        EXPECT_EQ(r.Size(), 500);
        EXPECT_EQ(r.Seek(-10, TSeekOrigin::soEnd), 490);
        uint8_t buf[20];
        EXPECT_EQ(r.Read(buf, 20), 10);
    }
    // The reads moved the wrapped stream; freeing the reader does not move it back.
    EXPECT_EQ(s.Position(), 500);
}

TEST(TRSBufferedReadStream, MisuseRaisesWithTheExactMessages) {
    TMemoryStream s;
    TRSBufferedReadStream r(s, 8, false);
    uint8_t b = 1;
    // Caught by hand because the text is checked as well as the type. FAIL reports the case where
    // nothing is thrown.
    try {
        r.Write(&b, 1);
        FAIL() << "write accepted";
    } catch (const ERSException& e) {
        EXPECT_EQ(e.Message(), "TRSBufferedReadStream cannot write!");
    }
    // A negative buffer size is refused by the constructor itself, unlike 0, which is a valid
    // size.
    EXPECT_THROW(TRSBufferedReadStream(s, -1, false), ERSException);
}

TEST(TRSBufferedReadStream, WrappedShortReadsAreRepeatedAndMissingDataReadsAsTheEnd) {
    auto data = RandomBytes(5000, 7);
    {
        // Chunks of at most 7 bytes still fill whole buffers.
        test::TrickleStream s(AsString(data), 7);
        TRSBufferedReadStream r(s, 512, false);
        std::vector<uint8_t> got(data.size());
        // Filling 512 bytes in chunks of 7 takes at least 74 reads, so a reader that took the
        // first short read for the end would return too little.
        ASSERT_EQ(r.Read(got.data(), 3000), 3000);
        ASSERT_EQ(r.Read(got.data() + 3000, 2000), 2000);
        EXPECT_EQ(got, data);
    }
    {
        // The stream claims 8000 bytes but has 5000: reads stop at the real end.
        LyingSizeStream s(data, 8000);
        TRSBufferedReadStream r(s, 512, false);
        std::vector<uint8_t> got(8000, 0xEE);
        EXPECT_EQ(r.Read(got.data(), 8000), 5000);
        EXPECT_TRUE(r.OverPosition());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
        uint8_t b;
        // Lies within the claimed 8000 but beyond the real 5000, so the missing data only comes to
        // light at the read.
        r.Seek(6000, TSeekOrigin::soBeginning);
        EXPECT_EQ(r.Read(&b, 1), 0);
        EXPECT_TRUE(r.OverPosition());
        // Running into the real end must not disable the reader: after a seek back to 4990 it
        // delivers the last 10 bytes.
        r.Seek(4990, TSeekOrigin::soBeginning);
        EXPECT_EQ(r.Read(got.data(), 100), 10);
        EXPECT_TRUE(r.OverPosition());
    }
}

TEST(TRSBufferedReadStream, SizeIsASnapshotTakenAtCreation) {
    auto data = RandomBytes(100, 8);
    auto s = StreamOf(data);
    TRSBufferedReadStream r(s, 16, false);
    s.Seek(0, TSeekOrigin::soEnd);
    // The append leaves the wrapped stream at 150. The reader still has to deliver its 100 bytes,
    // so it cannot rely on the wrapped position staying where it was.
    s.WriteBuffer(data.data(), 50);
    EXPECT_EQ(r.Size(), 100);
    std::vector<uint8_t> buf(200);
    EXPECT_EQ(r.Read(buf.data(), 200), 100);
}

// ---------------------------------------------------------------- read stream vs a plain file

// Drives a buffered reader and a plain file stream through the same seeded sequence of
// seeks and reads; the reader must deliver exactly the bytes, positions and end flags
// that the plain reads imply.
struct RandomCase {
    int32_t bufferSize;
    // Chooses whether positions count from the random starting point or from the beginning of the
    // file.
    bool relative;
    int64_t fileSize;
    uint32_t seed;
};

class BufferedVsPlain : public ::testing::TestWithParam<RandomCase> {};

TEST_P(BufferedVsPlain, RandomSeekAndReadSequencesMatch) {
    const RandomCase c = GetParam();
    test::TempDir dir;
    const std::string name = dir.File("data.bin");
    auto data = RandomBytes(static_cast<size_t>(c.fileSize), c.seed);
    {
        // The inner scope closes the file before it is opened again for reading.
        TFileStream f(name, fmCreate);
        f.WriteBuffer(data.data(), c.fileSize);
    }
    TFileStream wrapped(name, fmOpenRead);
    // A second handle with its own position, so that reading the expected bytes does not move the
    // stream under the reader.
    TFileStream plain(name, fmOpenRead);
    std::mt19937 rng(c.seed * 7919u + 1);
    // An empty file is handled apart because the remainder by zero is undefined.
    const int64_t start =
        c.fileSize == 0 ? 0 : static_cast<int64_t>(rng() % static_cast<uint32_t>(c.fileSize));
    wrapped.SetPosition(start);
    const int64_t origin = c.relative ? start : 0;
    const int64_t size = c.fileSize;

    TRSBufferedReadStream r(wrapped, c.bufferSize, c.relative);
    int64_t pos = start; // expected absolute position
    std::vector<uint8_t> got, want;
    // Mixes single bytes, small reads, sizes around one and three buffers, and reads that may pass
    // the end of the file.
    auto randomCount = [&]() -> int64_t {
        switch (rng() % 6) {
        case 0:
            return 1;
        case 1:
            return rng() % 16;
        case 2:
            return rng() % 200;
        case 3:
            // Ranges from 25 below the buffer size to 24 above it. With a buffer of 1 that is -24
            // to 25, so zero and negative counts occur as well.
            return c.bufferSize + static_cast<int64_t>(rng() % 50) - 25;
        case 4:
            return 3 * c.bufferSize + static_cast<int64_t>(rng() % 7);
        default:
            return static_cast<int64_t>(rng() % static_cast<uint32_t>(size + 20));
        }
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (rng() % 3 == 0) {
            // Relies on the three origins having the values 0 to 2.
            const auto origin_kind = static_cast<TSeekOrigin>(rng() % 3);
            int64_t off = static_cast<int64_t>(rng() % static_cast<uint32_t>(size + 40)) - 20;
            if (origin_kind == TSeekOrigin::soCurrent)
                off = static_cast<int64_t>(rng() % 400) - 200;
            // Models the seek in absolute positions. The result is limited to the range from
            // origin to size, and the origin is subtracted only for the comparison with the
            // reader. With size 3001 and origin 100, an end offset of -15 leads to 2986, and Seek
            // must return 2886.
            int64_t p = origin_kind == TSeekOrigin::soBeginning ? origin + off
                        : origin_kind == TSeekOrigin::soCurrent ? pos + off
                                                                : size - std::abs(off);
            p = std::max(p, origin);
            const bool over = p >= size;
            p = std::min(p, size);
            ASSERT_EQ(r.Seek(off, origin_kind), p - origin);
            ASSERT_EQ(r.OverPosition(), over);
            pos = p;
        } else {
            const int64_t n = randomCount();
            // At least one element is allocated, so a negative count is not turned into a huge
            // size and data() has a byte to point at.
            got.assign(static_cast<size_t>(std::max<int64_t>(n, 1)), 0);
            want.assign(got.size(), 0);
            plain.SetPosition(pos);
            const int64_t expected = n <= 0 ? 0 : plain.Read(want.data(), n);
            const int64_t actual = r.Read(got.data(), n);
            ASSERT_EQ(actual, expected);
            // Uses the position before the read, so pos may only be advanced afterwards. A read
            // that ends exactly at the end leaves the flag down, while a seek to the same place
            // sets it.
            ASSERT_EQ(r.OverPosition(), n > size - pos);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + actual, want.begin()));
            pos += actual;
        }
        // Position and Size are queried only now and then, so most seeks and reads follow one
        // another without such a call in between.
        if (step % 97 == 0) {
            ASSERT_EQ(r.Position(), pos - origin);
            ASSERT_EQ(r.Size(), size - origin);
        }
    }
}

// The cases include a one-byte buffer, a file of exactly one buffer and a one-byte file far
// smaller than its buffer.
INSTANTIATE_TEST_SUITE_P(Seeded, BufferedVsPlain,
                         ::testing::Values(RandomCase{1, false, 700, 11}, RandomCase{7, true, 3001, 12},
                                           RandomCase{64, false, 10000, 13}, RandomCase{64, true, 10000, 14},
                                           RandomCase{8192, true, 50000, 15},
                                           RandomCase{8192, false, 8192, 16}, RandomCase{4096, true, 1, 17},
                                           RandomCase{65536, false, 200000, 18}),
                         [](const ::testing::TestParamInfo<RandomCase>& i) {
                             const RandomCase& c = i.param;
                             // Test names must be unique and may hold only letters, digits and
                             // underscores, so the relative flag is spelled out to tell the two
                             // 64-byte cases apart.
                             return "buffer" + std::to_string(c.bufferSize) +
                                    (c.relative ? "_relative" : "_absolute") + "_size" +
                                    std::to_string(c.fileSize);
                         });

// ---------------------------------------------------------------- write stream

TEST(TRSBufferedWriteStream, FullBuffersGoOutAtOnceTheRestOnSeekOrDestroy) {
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    TMemoryStream target;
    {
        TRSBufferedWriteStream w(target, 4);
        // Two full buffers of 4 reach the target and the last two bytes wait.
        EXPECT_EQ(w.Write(bytes, 10), 10);
        EXPECT_EQ(target.Size(), 8);
        EXPECT_EQ(w.Pending(), 2);
        EXPECT_EQ(w.Position(), 10); // Position seeks, so it flushes
        EXPECT_EQ(target.Size(), 10);
        EXPECT_EQ(w.Write(bytes, 3), 3);
        EXPECT_EQ(target.Size(), 10);
    }
    // The last three bytes arrived only when the writer was destroyed at the end of the scope.
    ASSERT_EQ(target.Size(), 13);
    EXPECT_EQ(0, std::memcmp(target.Memory(), bytes, 10));
    EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(target.Memory()) + 10, bytes, 3));
}

TEST(TRSBufferedWriteStream, RandomWritesAndSeeksEqualDirectWrites) {
    std::mt19937 rng(21);
    for (int32_t bufSize : {0, 1, 5, 256, 8192}) {
        TMemoryStream direct, buffered;
        {
            TRSBufferedWriteStream w(buffered, bufSize);
            for (int i = 0; i < 500; ++i) {
                // Between 0 and 599 bytes, so empty chunks occur, and so do chunks larger than the
                // smaller buffers.
                auto chunk = RandomBytes(rng() % 600, rng());
                if (rng() % 10 == 0) {
                    // The end itself is a possible target, and the added 1 also keeps the divisor
                    // from being zero while nothing has been written.
                    int64_t p = rng() % static_cast<uint32_t>(direct.Size() + 1);
                    direct.SetPosition(p);
                    ASSERT_EQ(w.Seek(p, TSeekOrigin::soBeginning), p);
                }
                direct.WriteBuffer(chunk.data(), static_cast<int64_t>(chunk.size()));
                w.WriteBuffer(chunk.data(), static_cast<int64_t>(chunk.size()));
            }
            // Flushing first means the size comparison does not depend on whether Size counts
            // bytes that are still waiting.
            w.FlushBuffer();
            EXPECT_EQ(w.Size(), direct.Size());
        }
        ASSERT_EQ(buffered.Size(), direct.Size()) << bufSize;
        EXPECT_EQ(0, std::memcmp(buffered.Memory(), direct.Memory(), static_cast<size_t>(direct.Size())))
            << bufSize;
    }
}

TEST(TRSBufferedWriteStream, RefusedBytesAreReportedNotCountedAsWritten) {
    auto data = RandomBytes(100, 22);
    FullDiskStream disk(50);
    TRSBufferedWriteStream w(disk, 16);
    // Three buffers of 16 make 48 bytes, so the limit of 50 falls inside the fourth, which is
    // accepted only in part.
    EXPECT_THROW(w.WriteBuffer(data.data(), 100), EWriteError);
    EXPECT_EQ(disk.Size(), 50);
    EXPECT_GT(w.Pending(), 0);
    // Refused bytes stay pending, so a further flush meets the same refusal and raises again.
    EXPECT_THROW(w.FlushBuffer(), EWriteError);
    // A seek flushes before it moves, so even an offset of 0 raises while bytes are waiting.
    EXPECT_THROW(w.Seek(0, TSeekOrigin::soCurrent), EWriteError);
    EXPECT_EQ(0, std::memcmp(disk.Memory(), data.data(), 50));
    // The destructor tries once more and keeps quiet about the failure.
}

TEST(TRSBufferedWriteStream, MisuseRaisesWithTheExactMessages) {
    TMemoryStream s;
    TRSBufferedWriteStream w(s, 8);
    uint8_t b;
    try {
        w.Read(&b, 1);
        FAIL() << "read accepted";
    } catch (const ERSException& e) {
        EXPECT_EQ(e.Message(), "TRSBufferedWriteStream cannot read!");
    }
    // Zero and negative counts are not errors: nothing is taken from the buffer and the result is
    // 0.
    EXPECT_EQ(w.Write(&b, 0), 0);
    EXPECT_EQ(w.Write(&b, -5), 0);
    EXPECT_THROW(TRSBufferedWriteStream(s, -1), ERSException);
}

} // namespace rsbufstreams_test
} // namespace rs
