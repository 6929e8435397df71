/*
 * Checks the stream classes and CopyStreamWithProgress by what a caller can see: file contents on
 * disk, returned counts, positions, digests and exception messages. The streams also serve as each
 * other's source and sink, so a memory stream feeds the copy routine, a file stream feeds the hash
 * stream and a counting stream takes the output of large copies. File tests work in their own
 * temporary folder and put file streams in inner blocks, because the end of the block is what
 * closes the file and, for a new file, decides its fate. The random inputs come from fixed seeds,
 * so a failing case fails again with the same bytes.
 */
#include "rsstreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "file_util.h"
#include "required_tool.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace rsstreams_test {

using test::ReadAll;
using test::WriteAll;

// Each character keeps the low 8 bits of one generator draw, so the text can hold zero bytes.
// Compare it by length, as std::string does, not as a C string.
std::string RandomText(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

// ---------------------------------------------------------------- TRSWideFileStream

TEST(TRSWideFileStream, CreateKeepsTheOldFileUntilTheNewContentIsComplete) {
    test::TempDir dir;
    const std::string name = dir.File("image.bin");
    WriteAll(name, "old content");
    {
        TRSWideFileStream f(name, fmCreate);
        EXPECT_EQ(f.FileName(), name);
        f.WriteBuffer("new", 3);
        // Until the stream is closed the name still gives the old content, although Size already
        // counts the 3 new bytes.
        EXPECT_EQ(ReadAll(name), "old content");
        EXPECT_EQ(f.Size(), 3);
    }
    // Leaving the block normally, without Commit, is enough to put the new content in place. The
    // folder listing then shows that no second file stays behind.
    EXPECT_EQ(ReadAll(name), "new");
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"image.bin"});
}

TEST(TRSWideFileStream, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    test::TempDir dir;
    const std::string name = dir.File("image.bin");
    WriteAll(name, "old content");
    try {
        TRSWideFileStream f(name, fmCreate);
        f.WriteBuffer("half", 4);
        // The exception destroys f while the stack unwinds, and this must drop the 4 bytes. The
        // same destructor publishes the content at a normal end of scope, so it has to tell the
        // two cases apart.
        throw std::runtime_error("encoder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadAll(name), "old content");
    {
        TRSWideFileStream f(name, fmCreate);
        f.WriteBuffer("dropped", 7);
        // After Discard even a normal end of scope leaves the old file as it was.
        f.Discard();
    }
    EXPECT_EQ(ReadAll(name), "old content");
    {
        TRSWideFileStream f(name, fmCreate);
        f.WriteBuffer("committed", 9);
        // Commit publishes at once, so the next line can read the new content while f still
        // exists.
        f.Commit();
        EXPECT_EQ(ReadAll(name), "committed");
        f.Discard(); // too late: nothing changes
    }
    EXPECT_EQ(ReadAll(name), "committed");
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"image.bin"});
}

TEST(TRSWideFileStream, OpenModesReadAndUpdateInPlace) {
    test::TempDir dir;
    const std::string name = dir.File("data.bin");
    WriteAll(name, "0123456789");
    {
        TRSWideFileStream f(name, fmOpenRead | fmShareDenyWrite);
        char buf[4] = {};
        f.ReadBuffer(buf, 4);
        EXPECT_EQ(std::string(buf, 4), "0123");
        // On a stream opened for reading, Write reports 0 bytes instead of raising.
        EXPECT_EQ(f.Write("x", 1), 0);
    }
    {
        TRSWideFileStream f(name, fmOpenReadWrite);
        // Two bytes at offset 2 replace "23" and leave the rest alone, so the size stays 10 and
        // the file becomes "01" + "ab" + "456789".
        f.SetPosition(2);
        f.WriteBuffer("ab", 2);
        EXPECT_EQ(f.Size(), 10);
    }
    EXPECT_EQ(ReadAll(name), "01ab456789");
}

TEST(TRSWideFileStream, BadModesAndMissingFilesRaiseWithTheFullPath) {
    test::TempDir dir;
    const std::string name = dir.File("data.bin");
    WriteAll(name, "x");
    const std::string missing = dir.File("missing.bin");
    // The first two cases name an existing file, so just the mode can make them fail. The last two
    // use a good mode on a missing file and on a folder.
    struct Case {
        std::string file;
        uint16_t mode;
    } cases[] = {{name, 3}, {name, 0x50}, {missing, fmOpenRead}, {dir.Path(), fmOpenRead}};
    for (const auto& c : cases) {
        try {
            TRSWideFileStream f(c.file, c.mode);
            ADD_FAILURE() << "opened " << c.file << " mode " << c.mode;
        } catch (const EFOpenError& e) {
            // rfind with start 0 looks for the prefix at index 0 and nowhere else, so 0 means that
            // the message starts with it. The reason that follows the prefix is not compared.
            EXPECT_EQ(e.Message().rfind("Cannot open file \"" + c.file + "\". ", 0), 0u) << e.Message();
        }
    }
    try {
        TRSWideFileStream f(dir.File("no/such/folder.bin"), fmCreate);
        ADD_FAILURE() << "created in a missing folder";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message().rfind("Cannot create file \"" + dir.File("no/such/folder.bin") + "\". ", 0), 0u)
            << e.Message();
    }
}

// ---------------------------------------------------------------- TRSMemStream, TNulStream

TEST(TRSMemStream, ReadsTheCallersMemoryAndNeverWritesOrResizesIt) {
    char block[16] = "abcdefghijklmno";
    // The stream covers the first 10 of the 16 bytes, 'a' to 'j', so a read that passed its end
    // would bring back 'k' and later letters.
    TRSMemStream s(block, 10);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Write("0123456789", 10), 0);
    EXPECT_EQ(std::string(block), "abcdefghijklmno");
    // Write reports the refusal as a count of 0, while WriteBuffer turns the same refusal into an
    // exception.
    EXPECT_THROW(s.WriteBuffer("x", 1), EWriteError);
    s.SetSize(0);
    EXPECT_EQ(s.Size(), 10);
    // Three before the end of 10 is position 7, so a request for 8 bytes gets the 3 that remain.
    // The zeros already in out end the string.
    s.Seek(-3, TSeekOrigin::soEnd);
    char out[8] = {};
    EXPECT_EQ(s.Read(out, 8), 3);
    EXPECT_EQ(std::string(out), "hij");
    EXPECT_EQ(s.Memory(), static_cast<void*>(block));
}

TEST(TNulStream, CountsWithoutStoring) {
    TNulStream s;
    // A null buffer will do because the stream does not look at the data, just at the count.
    EXPECT_EQ(s.Write(nullptr, 100), 100);
    EXPECT_EQ(s.Seek(10, TSeekOrigin::soBeginning), 10);
    // Writing 5 at position 10 ends at 15, inside the size of 100 reached before, so the size does
    // not change.
    EXPECT_EQ(s.Write(nullptr, 5), 5);
    EXPECT_EQ(s.Position(), 15);
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(s.Seek(-30, TSeekOrigin::soEnd), 70);
    // From the end, the offset counts backwards with either sign: 30 and -30 both give 100 - 30 =
    // 70.
    EXPECT_EQ(s.Seek(30, TSeekOrigin::soEnd), 70);
    char buf[4];
    // The request is larger than buf, which works because Read leaves the buffer alone. Position
    // 70 + 40 = 110 passes the old size of 100 and raises it.
    EXPECT_EQ(s.Read(buf, 40), 40); // reading counts too
    EXPECT_EQ(s.Size(), 110);
    // A seek past the end raises the size as well: 110 + 50 = 160. A seek below zero stops at 0
    // and keeps the size.
    EXPECT_EQ(s.Seek(50, TSeekOrigin::soCurrent), 160);
    EXPECT_EQ(s.Size(), 160);
    EXPECT_EQ(s.Seek(-1000, TSeekOrigin::soCurrent), 0);
    EXPECT_EQ(s.Write(nullptr, -5), 0);
    EXPECT_EQ(s.Size(), 160);
    // Writing a whole stream through it measures that stream.
    TNulStream measure;
    TStringStream text("twelve bytes");
    measure.CopyFrom(text, 0);
    EXPECT_EQ(measure.Size(), 12);
}

// ---------------------------------------------------------------- TRSHashStream

TEST(TRSHashStream, BufferedAndUnbufferedGiveThePublishedDigests) {
    struct Case {
        uint32_t alg;
        const char* abc;
    } cases[] = {
        {CALG_MD5, "900150983cd24fb0d6963f7d28e17f72"},
        {CALG_SHA1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {CALG_SHA_256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {CALG_SHA_384,
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {CALG_SHA_512,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3"
         "feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& c : cases) {
        for (bool buffered : {false, true}) {
            TRSHashStream h(c.alg, buffered);
            h.WriteBuffer("a", 1);
            h.WriteBuffer("bc", 2);
            // The move is made on the buffered stream alone, since an unbuffered one keeps no
            // content to move in and raises when asked for its position.
            if (buffered)
                h.SetPosition(1); // the digest covers the whole content, wherever the position
            EXPECT_EQ(h.GetHash(), c.abc) << c.alg << " buffered " << buffered;
            // Asking again must give the same digest. The first call closes the hash, which is why
            // the write after it is refused.
            EXPECT_EQ(h.GetHash(), c.abc);
            EXPECT_THROW(h.Write("x", 1), ERSException);
        }
    }
}

TEST(TRSHashStream, FailuresRaiseTheExactMessages) {
    // Returns the message of the exception that f raises. A call that raises nothing gives a text
    // that matches no expected message, so it fails the comparison instead of passing unseen.
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const ERSException& e) {
            return e.Message();
        }
        return std::string("no exception");
    };
    TRSHashStream h(CALG_SHA1, false);
    TMemoryStream m;
    char b;
    EXPECT_EQ(message([&] { h.Read(&b, 1); }),
              "Read error. Hash stream not Buffered, please create Buffered stream.");
    EXPECT_EQ(message([&] { h.Position(); }),
              "Seek error. Hash stream not Buffered, please create Buffered stream.");
    EXPECT_EQ(message([&] { h.SaveToStream(m); }),
              "SaveToStream error. Hash stream not Buffered, please create Buffered stream.");
    // The message is that of SaveToStream and not a file error, so the check for a buffer comes
    // before the file is created.
    EXPECT_EQ(message([&] { h.SaveToFile("/nonexistent/x"); }),
              "SaveToStream error. Hash stream not Buffered, please create Buffered stream.");
    EXPECT_EQ(message([&] { h.LoadFromStream(m); }),
              "LoadFromStream error. Hash stream not Buffered, please create Buffered stream.");
    EXPECT_EQ(message([&] { TRSHashStream bad(0x8001, true); }), "Unable to create Crypto Hash");
    // Has to come before the last check: the unbuffered stream accepts data until its digest has
    // been taken.
    h.GetHash();
    EXPECT_EQ(message([&] { h.Write("x", 1); }), "Unable to add hash data");
}

TEST(TRSHashStream, BufferedStreamSavesAndLoadsItsBytes) {
    test::TempDir dir;
    const std::string text = RandomText(5000, 3);
    TRSHashStream a(CALG_SHA_256, true);
    a.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    a.SaveToFile(dir.File("saved.bin"));
    EXPECT_EQ(ReadAll(dir.File("saved.bin")), text);
    TRSHashStream b(CALG_SHA_256, true);
    // These 8 bytes must vanish when the file is loaded. Had they been kept, the size would be
    // 5008.
    b.WriteBuffer("replaced", 8);
    b.LoadFromFile(dir.File("saved.bin"));
    EXPECT_EQ(b.Size(), 5000);
    EXPECT_EQ(b.GetHash(), a.GetHash());
    EXPECT_EQ(a.GetHash(), HashToHex(THashAlgorithm::haSHA256, text.data(), text.size()));
}

// Digests of random files, fed through CopyStreamWithProgress, equal those of the system's
// checksum tools.
TEST(TRSHashStream, EqualsTheSystemChecksumToolsOnRandomFiles) {
    struct Tool {
        uint32_t alg;
        const char* program;
    } tools[] = {{CALG_MD5, "md5sum"},
                 {CALG_SHA1, "sha1sum"},
                 {CALG_SHA_256, "sha256sum"},
                 {CALG_SHA_512, "sha512sum"}};
    RS_REQUIRE_TOOLS("md5sum", "sha1sum", "sha256sum", "sha512sum");
    test::TempDir dir;
    // Sizes at which block handling can slip: 55 bytes is the most that still fits with its
    // padding in one 64-byte block of MD5, SHA-1 or SHA-256, 64 is a full block, and 196608 is 3 *
    // 65536 with 196607 one short of it.
    const size_t sizes[] = {0, 1, 55, 64, 1000, 196607, 196608, (1u << 20) + 3};
    uint32_t seed = 100;
    for (size_t size : sizes) {
        const std::string name = dir.File("r" + std::to_string(size) + ".bin");
        WriteAll(name, RandomText(size, ++seed));
        for (const auto& t : tools) {
            for (bool buffered : {false, true}) {
                TRSHashStream h(t.alg, buffered);
                TRSWideFileStream f(name, fmOpenRead | fmShareDenyWrite);
                ASSERT_EQ(CopyStreamWithProgress(h, f, 0, nullptr, nullptr), static_cast<int64_t>(size));
                std::string out;
                ASSERT_EQ(test::RunToolCapture({t.program, name}, out), 0) << t.program;
                // The tools print the digest, a space and then the file name, so the text before
                // the first space is the digest.
                EXPECT_EQ(h.GetHash(), out.substr(0, out.find(' '))) << t.program << " " << size;
            }
        }
    }
}

// ---------------------------------------------------------------- CopyStreamWithProgress

TEST(CopyStreamWithProgress, CountZeroCopiesEverythingAndCountsAreCutToWhatRemains) {
    const std::string text = RandomText(1000, 4);
    TRSMemStream src(text.data(), 1000);
    // The source stands at its end, yet a count of 0 still copies 1000 bytes: that count means the
    // whole source and goes back to its start. Other counts start at the current position.
    src.Seek(0, TSeekOrigin::soEnd);
    TMemoryStream dst;
    EXPECT_EQ(CopyStreamWithProgress(dst, src, 0, nullptr, nullptr), 1000);
    EXPECT_EQ(std::string(static_cast<char*>(dst.Memory()), 1000), text);
    src.SetPosition(900);
    TMemoryStream dst2;
    // 100 bytes remain after position 900, so the count of 5000 is cut to 100 and nothing is
    // raised.
    EXPECT_EQ(CopyStreamWithProgress(dst2, src, 5000, nullptr, nullptr), 100);
    EXPECT_EQ(std::string(static_cast<char*>(dst2.Memory()), 100), text.substr(900));
    EXPECT_EQ(CopyStreamWithProgress(dst2, src, 10, nullptr, nullptr), 0); // at the end
    EXPECT_EQ(CopyStreamWithProgress(dst2, src, -7, nullptr, nullptr), 0);
}

TEST(CopyStreamWithProgress, ReportsWholeTenMebibyteUnits) {
    struct Case {
        int64_t size;
        // Whole units of 10 MiB set the steps. 25 MiB holds two, giving 0, 1/2 and 2/2, and the
        // last 5 MiB report nothing. A single unit reports 100 without a 0 before it, and less
        // than one unit reports nothing.
        std::vector<int32_t> reports;
    } cases[] = {
        {25 << 20, {0, 50, 100}},
        {9 << 20, {}},
        {10 << 20, {100}},
        {31 << 20, {0, 33, 67, 100}}, // MulDiv rounds 200/3 to 67
    };
    // As large as the biggest case. Each source is a view of its first bytes, so no case needs a
    // buffer of its own.
    std::vector<uint8_t> zeros(31 << 20);
    for (const auto& c : cases) {
        TRSMemStream src(zeros.data(), c.size);
        TNulStream dst;
        std::vector<int32_t> got;
        TObject sender;
        TObject* seen = nullptr;
        TRSProgressEvent ev = [&](TObject* s, int32_t per) {
            seen = s;
            got.push_back(per);
        };
        EXPECT_EQ(CopyStreamWithProgress(dst, src, 0, &sender, ev), c.size);
        EXPECT_EQ(dst.Size(), c.size);
        EXPECT_EQ(got, c.reports) << c.size;
        if (!got.empty()) {
            EXPECT_EQ(seen, &sender);
        }
    }
}

TEST(CopyStreamWithProgress, ReadAndWriteErrorsPassToTheCaller) {
    const std::string text = RandomText(100, 5);
    TRSMemStream src(text.data(), 100);
    char fixed[10];
    TRSMemStream readOnly(fixed, 10);
    EXPECT_THROW(CopyStreamWithProgress(readOnly, src, 0, nullptr, nullptr), EWriteError);
    TRSHashStream unsized(CALG_SHA1, true); // size not asked: a short source raises
    unsized.WriteBuffer("abc", 3);
    // Back to the start, so 3 bytes can be read where 10 are asked for. The copy raises instead of
    // returning 3, and the empty destination shows that no part of the short block was written.
    unsized.SetPosition(0);
    TMemoryStream dst;
    EXPECT_THROW(CopyStreamWithProgress(dst, unsized, 10, nullptr, nullptr), EReadError);
    EXPECT_EQ(dst.Size(), 0);
}

} // namespace rsstreams_test
} // namespace rs
