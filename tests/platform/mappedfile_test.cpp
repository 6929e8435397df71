#include "mappedfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_util.h"
#include "temp_dir.h"

namespace rs {
namespace mappedfile_test {

using test::TempDir;
using test::WriteAll;

// A file of Size bytes, each its offset's low byte plus one (no zero among the first 255).
std::vector<uint8_t> Numbered(size_t Size) {
    std::vector<uint8_t> b(Size);
    for (size_t i = 0; i < Size; ++i)
        b[i] = static_cast<uint8_t>(i % 255 + 1);
    return b;
}

std::unique_ptr<TRSMappedFile> MapFile(const std::string& Path) {
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    std::unique_ptr<TRSMappedFile> m = TRSMappedFile::Map(fd, static_cast<size_t>(size));
    ::close(fd); // the mapping outlives the descriptor
    return m;
}

// A file cut shorter (or emptied) under its mapping reads as itself up to the page the cut
// lies in and as zeros from the next page on, without the bus error a plain mapping raises;
// the mapping says so, and a second mapping of another file is not touched by it.
TEST(MappedFile, AFileCutUnderTheMappingReadsAsZerosPastTheCut) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t size = 5 * page + 123;
    struct TCase {
        const char* What;
        size_t Cut;
    };
    const TCase cases[] = {
        {"emptied", 0},
        {"cut inside the third page", 2 * page + 17},
        {"cut at a page boundary", 4 * page},
        {"not cut", size},
    };
    TempDir dir;
    const std::vector<uint8_t> bytes = Numbered(size);
    WriteAll(dir.File("other"), bytes);
    const std::unique_ptr<TRSMappedFile> other = MapFile(dir.File("other"));
    ASSERT_NE(other, nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string path = dir.File("cut");
        WriteAll(path, bytes);
        const std::unique_ptr<TRSMappedFile> m = MapFile(path);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->Size(), size);
        EXPECT_EQ(m->Data()[size - 1], bytes[size - 1]); // read once before the cut
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.Cut)), 0);
        // Every byte, in order: the file's up to the cut, zeros from the first page it left.
        const size_t kept = (c.Cut + page - 1) / page * page;
        size_t wrong = 0;
        for (size_t i = 0; i < size; ++i) {
            const uint8_t want = i < c.Cut ? bytes[i] : 0;
            wrong += m->Data()[i] != want && (i < c.Cut || i >= kept);
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(m->Shrunk(), c.Cut < size);
    }
    EXPECT_FALSE(other->Shrunk());
    EXPECT_EQ(other->Data()[size - 1], bytes[size - 1]);
}

// A bus error outside every guarded mapping still ends the program, as it would without the
// handler: a plain mapping of a cut file is no concern of it.
TEST(MappedFileDeathTest, AFaultOutsideTheGuardedMappingsStillEndsTheProgram) {
    TempDir dir;
    const std::string path = dir.File("plain");
    WriteAll(path, Numbered(3 * 4096));
    // The handler is in place once a guarded mapping was made.
    ASSERT_NE(MapFile(path), nullptr);
    EXPECT_DEATH(
        {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            auto* p =
                static_cast<volatile uint8_t*>(::mmap(nullptr, 3 * 4096, PROT_READ, MAP_PRIVATE, fd, 0));
            if (::truncate(path.c_str(), 0) == 0)
                (void)p[2 * 4096];
        },
        "");
}

} // namespace mappedfile_test
} // namespace rs
