// Both LZW decoders on truncated and mutated streams, in a seeded loop: no crash, no
// read or write outside the buffers (the sanitizers watch), no hang, and the documented
// outcome: a GIF stream is either consumed or put back, a TIFF row is a full row or null.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "classes.h"
#include "rsgiflzw.h"
#include "rstifflzw.h"

namespace rs {
namespace lzw_mutation_test {

using Bytes = std::vector<uint8_t>;

// Draws both the run bias (0 to 99) and the pixels from the caller's generator. The whole loop
// shares that one sequence, so adding or removing a draw changes every later iteration.
Bytes Pixels(std::mt19937& rng, size_t N, int Bpp) {
    Bytes r(N);
    const int bias = static_cast<int>(rng() % 100);
    uint8_t cur = 0;
    for (auto& p : r) {
        if (static_cast<int>(rng() % 100) >= bias)
            cur = static_cast<uint8_t>(rng() & ((1u << Bpp) - 1));
        p = cur;
    }
    return r;
}

// One random damage: cut, bit flips, byte runs overwritten, bytes inserted or removed.
void Mutate(std::mt19937& rng, Bytes& b) {
    // An earlier cut or removal may have left nothing, and the modulo operations below would then
    // divide by zero.
    if (b.empty())
        return;
    switch (rng() % 5) {
    case 0:
        // The new length is 0 to size - 1, so a cut really shortens the data and may empty it.
        b.resize(rng() % b.size());
        break;
    case 1:
        for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i)
            b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
    case 2: {
        const size_t at = rng() % b.size();
        // The limit is drawn again on each step, so runs are 1 to 16 bytes long but lean towards
        // short ones: the first byte is always replaced, the ninth is reached only if eight
        // earlier draws allowed it.
        for (size_t i = at; i < b.size() && i < at + 1 + rng() % 16; ++i)
            b[i] = static_cast<uint8_t>(rng());
        break;
    }
    case 3:
        b.insert(b.begin() + static_cast<ptrdiff_t>(rng() % b.size()), static_cast<uint8_t>(rng()));
        break;
    default:
        b.erase(b.begin() + static_cast<ptrdiff_t>(rng() % b.size()));
        break;
    }
}

TEST(LZWMutation, GIFDecoderSurvivesDamagedFrames) {
    std::mt19937 rng(20261212);
    for (int iter = 0; iter < 1500; ++iter) {
        const int32_t w = 1 + static_cast<int32_t>(rng() % 40);
        const int32_t h = 1 + static_cast<int32_t>(rng() % 40);
        const int bpp = 1 + static_cast<int>(rng() % 8);
        const bool interlaced = rng() % 2 != 0;
        Bytes pix = Pixels(rng, static_cast<size_t>(w) * static_cast<size_t>(h), bpp);
        TMemoryStream enc;
        GIFLZWCompress(enc, h, w, interlaced, pix.data(), bpp);
        const auto* p = static_cast<const uint8_t*>(enc.Memory());
        Bytes data(p, p + enc.Size());
        // One to three damages are stacked on a valid stream, so much of it often stays
        // well-formed and the decoder gets past its first codes.
        for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k)
            Mutate(rng, data);
        const bool raw = rng() % 8 == 0;

        auto s = std::make_unique<TMemoryStream>();
        if (!data.empty())
            s->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
        // Writing leaves the position at the end, so the decoder would find nothing to read
        // without this.
        s->SetPosition(0);
        // The buffer has exactly w * h bytes, so a pixel written past the frame leaves the
        // allocation and the address sanitizer reports it.
        Bytes out(pix.size(), 0);
        GIFLZWDecompress(*s, h, w, interlaced, out.data(), raw);
        const int64_t pos = s->Position();
        // Only the stream position is checked. Damaged data may rightly decode to other pixels, so
        // comparing them with pix would prove nothing.
        ASSERT_TRUE(pos >= 0 && pos <= static_cast<int64_t>(data.size())) << "iteration " << iter;
    }
}

TEST(LZWMutation, TIFFDecoderSurvivesDamagedStrips) {
    std::mt19937 rng(424242);
    for (int iter = 0; iter < 1500; ++iter) {
        const int32_t lineSize = 1 + static_cast<int32_t>(rng() % 64);
        const int32_t lines = 1 + static_cast<int32_t>(rng() % 32);
        const Bytes img = Pixels(rng, static_cast<size_t>(lineSize) * static_cast<size_t>(lines), 8);
        TMemoryStream enc;
        void* eid = nullptr;
        for (int32_t r = 0; r < lines; ++r)
            TIFFLZWCompress(img.data() + static_cast<size_t>(r) * static_cast<size_t>(lineSize), lineSize,
                            enc, eid);
        TIFFLZWCompress(nullptr, 0, enc, eid);
        const auto* p = static_cast<const uint8_t*>(enc.Memory());
        Bytes data(p, p + enc.Size());
        for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k)
            Mutate(rng, data);
        // A zero first byte and a set low bit in the second select the old-style path, which
        // random damage would seldom reach.
        if (rng() % 6 == 0 && data.size() >= 2) { // make it look old-style
            data[0] = 0;
            data[1] |= 1;
        }
        // Cutting and erasing leave spare capacity, where a read past the end could go unnoticed.
        // Shrinking asks for a block that ends at the last byte.
        data.shrink_to_fit();
        const int32_t fillOrder = rng() % 4 == 0 ? 2 : 1;

        void* id = nullptr;
        // Asks for one row more than the strip holds, to exercise a call after the last row. Null
        // is an accepted answer at any row and ends the loop.
        for (int32_t r = 0; r < lines + 1; ++r) {
            // Null data means the closing call, and an empty vector may return a null pointer. An
            // empty strip is therefore passed as a valid pointer with size 0.
            const uint8_t* row =
                TIFFLZWDecompress(data.empty() ? img.data() : data.data(), static_cast<int32_t>(data.size()),
                                  lines, lineSize, id, fillOrder);
            if (row == nullptr)
                break;
            // The whole row must be readable.
            unsigned sum = 0;
            // Reading each byte lets the sanitizers catch a row pointer with fewer than lineSize
            // bytes behind it.
            for (int32_t i = 0; i < lineSize; ++i)
                sum += row[i];
            (void)sum;
        }
        // The closing call is made after a failed row too, and it must reset id to null.
        TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1);
        ASSERT_EQ(id, nullptr) << "iteration " << iter;
    }
}

// Pure noise as code data, at every GIF code size and in both TIFF fill orders.
TEST(LZWMutation, RandomBytesDecodeWithoutHarm) {
    std::mt19937 rng(7);
    for (int iter = 0; iter < 600; ++iter) {
        Bytes noise(rng() % 2000);
        for (auto& b : noise)
            b = static_cast<uint8_t>(rng());
        const int32_t w = 1 + static_cast<int32_t>(rng() % 50), h = 1 + static_cast<int32_t>(rng() % 50);
        Bytes out(static_cast<size_t>(w) * static_cast<size_t>(h));
        // Code sizes run from 2 to 9 in turn, and every third frame is interlaced. The decoder
        // must accept each size; any other result is allowed for noise.
        const auto r =
            GIFLZWDecodeCodes(noise.data(), noise.size(), 2 + iter % 8, h, w, iter % 3 == 0, out.data());
        ASSERT_NE(r, TGIFLZWDecodeResult::BadCodeSize);

        // The same noise is then read as a TIFF strip, with fill order 1 on even iterations and 2
        // on odd ones. As above, an empty buffer is replaced by a non-null pointer with size 0.
        void* id = nullptr;
        for (int32_t row = 0; row < h; ++row)
            if (TIFFLZWDecompress(noise.empty() ? out.data() : noise.data(),
                                  static_cast<int32_t>(noise.size()), h, w, id, 1 + iter % 2) == nullptr)
                break;
        TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1);
    }
}

} // namespace lzw_mutation_test
} // namespace rs
