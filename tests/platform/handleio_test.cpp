#include "handleio.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "file_size_limit.h"
#include "temp_dir.h"

namespace rs {
namespace handleio_test {

using test::TempDir;

std::vector<uint8_t> Pattern(size_t n, uint32_t Seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 131 + Seed + (i >> 9)) & 0xFF);
    return v;
}

std::vector<uint8_t> FileBytes(int Fd) {
    std::vector<uint8_t> r(static_cast<size_t>(::lseek(Fd, 0, SEEK_END)));
    EXPECT_EQ(::pread(Fd, r.data(), r.size(), 0), static_cast<ssize_t>(r.size()));
    return r;
}

// Writes and reads of every size around the staged blocks and their pieces, at the file position
// and at an offset: the same bytes in the same places, the position moved only by the
// former, and a read past the end short by what the file lacks.
TEST(HandleIo, LargeAndSmallTransfersMoveTheSameBytes) {
    TempDir dir;
    const int64_t piece = kStagedIoBytes, above = kStagedIoAbove;
    const int64_t sizes[] = {1,        piece + 1, above, above + 1, above + piece, above + 3 * piece + 1000,
                             3 * above};
    for (const int64_t size : sizes) {
        for (const int64_t offset : {int64_t{-1}, int64_t{777}}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " offset " << offset);
            const std::string name = dir.File("f" + std::to_string(size) + "_" + std::to_string(offset));
            const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            const std::vector<uint8_t> data = Pattern(static_cast<size_t>(size), static_cast<uint32_t>(size));
            ASSERT_EQ(::write(fd, "head", 4), 4);
            ASSERT_EQ(HandleWrite(fd, data.data(), size, offset), size);
            const int64_t at = offset < 0 ? 4 : offset;
            EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), offset < 0 ? 4 + size : 4) << "the position";
            const std::vector<uint8_t> file = FileBytes(fd);
            ASSERT_EQ(static_cast<int64_t>(file.size()), at + size);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + at));

            // Read back from where it was written, asking for 100 bytes more than are there.
            std::vector<uint8_t> back(static_cast<size_t>(size + 100), 0xEE);
            ASSERT_EQ(::lseek(fd, at, SEEK_SET), at);
            EXPECT_EQ(HandleRead(fd, back.data(), size + 100, offset < 0 ? -1 : at), size);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
            EXPECT_EQ(back[static_cast<size_t>(size)], 0xEE) << "nothing past what was read";
            EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), offset < 0 ? at + size : at);
            ::close(fd);
        }
    }
}

// A write the system cuts short (a file size limit standing for a full disk) reports the
// bytes that went out, then the failure; a closed descriptor fails at once either way.
TEST(HandleIo, ShortWritesAndFailuresAreReported) {
    TempDir dir;
    const std::string name = dir.File("limited");
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const int64_t limit = 2 * kStagedIoBytes + 5000;
    const std::vector<uint8_t> data = Pattern(static_cast<size_t>(kStagedIoAbove + 4 * kStagedIoBytes), 3);
    test::FileSizeLimit fileLimit(static_cast<uint64_t>(limit));
    ASSERT_TRUE(fileLimit.Held());
    const int64_t first = HandleWrite(fd, data.data(), static_cast<int64_t>(data.size()));
    errno = 0;
    const int64_t second = HandleWrite(fd, data.data() + first, static_cast<int64_t>(data.size()) - first);
    const int err = errno;
    fileLimit.Lift();
    EXPECT_EQ(first, limit) << "the bytes up to the limit, no more";
    EXPECT_EQ(second, -1);
    EXPECT_EQ(err, EFBIG);
    const std::vector<uint8_t> file = FileBytes(fd);
    ASSERT_EQ(static_cast<int64_t>(file.size()), limit);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), data.begin()));
    ::close(fd);

    std::vector<uint8_t> buf(static_cast<size_t>(kStagedIoAbove + 1));
    for (const int64_t count : {int64_t{10}, static_cast<int64_t>(buf.size())}) {
        SCOPED_TRACE(count);
        errno = 0;
        EXPECT_EQ(HandleWrite(fd, buf.data(), count), -1);
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        EXPECT_EQ(HandleRead(fd, buf.data(), count, 0), -1);
        EXPECT_EQ(errno, EBADF);
    }
}

// A pipe is read once, as it is: a large read returns the bytes waiting without waiting for
// more; a large write into a pipe delivers every byte in order.
TEST(HandleIo, PipesAreReadOnceAndWrittenWhole) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(fds[1], "ten bytes!", 10), 10);
    std::vector<uint8_t> buf(static_cast<size_t>(kStagedIoAbove + 1));
    EXPECT_EQ(HandleRead(fds[0], buf.data(), static_cast<int64_t>(buf.size())), 10);
    EXPECT_EQ(std::memcmp(buf.data(), "ten bytes!", 10), 0);

    const std::vector<uint8_t> data =
        Pattern(static_cast<size_t>(kStagedIoAbove + 3 * kStagedIoBytes + 3), 9);
    std::vector<uint8_t> got;
    std::thread reader([&] {
        uint8_t b[4096];
        for (ssize_t n; (n = ::read(fds[0], b, sizeof b)) > 0;)
            got.insert(got.end(), b, b + n);
    });
    EXPECT_EQ(HandleWrite(fds[1], data.data(), static_cast<int64_t>(data.size())),
              static_cast<int64_t>(data.size()));
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_TRUE(got == data);
}

} // namespace handleio_test
} // namespace rs
