// HEIF files whose HEVC data is damaged so that the decoder never reaches parts of the picture
// (tests/data/heic/damaged-hevc/, found by mutating the coded data of generated files). Such a
// file once decoded to whatever the process's memory held in those parts: two reads in one
// process gave other pixels, and a server converting files would have put pieces of earlier
// ones into its output. Read as a program reads a file, each gives one picture whatever the
// heap held before: the same after the heap was filled with one pattern and with another, and
// the same as in every other process (the pinned digest).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "hash.h"
#include "rastrumio.h"
#include "rsxbitmaps.h"

namespace rs {
namespace heif_damaged_stream_test {

// Blocks of many sizes filled with Pattern and freed: the next allocations of the process
// find Pattern wherever they reuse them.
void FillFreedHeap(uint8_t Pattern) {
    std::vector<void*> blocks;
    for (int round = 0; round < 3; ++round)
        for (size_t size = 16; size <= (size_t{1} << 20); size = size * 3 / 2 + 8) {
            void* p = std::malloc(size);
            if (!p)
                continue;
            std::memset(p, Pattern, size);
            blocks.push_back(p);
        }
    for (void* p : blocks)
        std::free(p);
}

// The picture's size and colours, as a digest.
std::string PictureDigest(TRSBitmap& B) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB c = B.GetPixels(x, y);
            v.insert(v.end(), {c.r, c.g, c.b});
        }
    return std::to_string(B.Width()) + "x" + std::to_string(B.Height()) + " " +
           HashToHex(THashAlgorithm::haSHA256, v.data(), v.size()).substr(0, 16);
}

struct TDamagedFile {
    const char* Name;
    const char* Digest; // size and the first 16 hex digits of the SHA-256 of the RGB samples
};

using HeifDamagedStream = test::CodecsStarted;

TEST_F(HeifDamagedStream, UndecodedPartsHoldNothingOfEarlierMemory) {
    const TDamagedFile files[] = {
        {"damaged-hevc-oddsize-01.heic", "97x73 bfe5311c0cedb0ec"},
        {"damaged-hevc-q60-11.heic", "97x73 a246c04c29a1c5eb"},
        {"damaged-hevc-gray-20.heic", "70x46 68ad3892403056a0"},
    };
    for (const TDamagedFile& f : files) {
        const std::string path = std::string(RS_TEST_DATA) + "/heic/damaged-hevc/" + f.Name;
        std::vector<std::string> digests;
        for (const uint8_t pattern : {uint8_t{0xAB}, uint8_t{0x54}}) {
            FillFreedHeap(pattern);
            TRSBitmap image;
            auto io = TRastrumIO::CreateFromBitmap(&image);
            ASSERT_TRUE(io->LoadFromFile(path, 0)) << f.Name;
            ASSERT_FALSE(io->Aborting()) << f.Name;
            digests.push_back(PictureDigest(image));
        }
        EXPECT_EQ(digests[0], digests[1]) << f.Name << ": the picture depends on what the heap held";
        EXPECT_EQ(digests[0], f.Digest) << f.Name;
    }
}

} // namespace heif_damaged_stream_test
} // namespace rs
