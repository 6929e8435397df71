// Saving and loading an object block of 10,000 mixed objects (lines, boxes, ellipses,
// polylines of 12 points, texts, memos and pictures sharing 8 pictures of 96 x 64).
//
// Rows:
// - Save: the whole block into memory (records, deflate, the pictures as PNG).
// - Load: the block read back into an empty store.
// - Parts/deflate+png: what the save cannot do without: the same object section deflated by
//   zlib alone plus the 8 pictures encoded as PNG alone.
// - Parts/inflate+png: the same section inflated by zlib alone plus the 8 PNG decoded alone.
// - Parts/inflate-whole+png: the same, the section inflated in one call by the one-call
//   deflate library (zwhole.h), as the load inflates it when the library is there.
// The targets: Save within 1.5 x of deflate+png, Load within 1.5 x of inflate+png. Read the
// medians of --benchmark_repetitions=5.
//
// Every row frees what it made in each round. glibc gives a freed heap top back to the
// system above a threshold that follows the largest block freed so far: the load's store
// (about 7 MB with its blocks) goes back at each round and is faulted in again at the next,
// the baselines' 1.6 MB buffer stays. On a virtual machine where a first touch costs some
// microseconds a page that decides the figures; run also with
// GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=268435456
// (every row then reuses its memory) to compare the work alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "classes.h"
#include "rastrumio.h"
#include "rsvectfile.h"
#include "rsvectobjects.h"
#include "rsxbitmaps.h"
#include "zcompress.h"
#include "zwhole.h"

using namespace rs;

namespace rs::bench::vector_file_bench {

constexpr int32_t kObjects = 10000, kPictures = 8;

TRSBitmap MakePicture(int32_t Seed) {
    TRSBitmap B;
    B.Allocate(96, 64, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 64; ++y) {
        auto* p = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < 96 * 3; ++x)
            p[x] = static_cast<uint8_t>((x * (Seed + 3)) ^ (y * 5));
    }
    return B;
}

TRSVObjectStore& Store() {
    static std::unique_ptr<TRSVObjectStore> S = [] {
        StartCodecUnits();
        auto St = std::make_unique<TRSVObjectStore>();
        std::mt19937 rng(11);
        const auto U = [&](int32_t a, int32_t b) {
            return std::uniform_int_distribution<int32_t>(a, b)(rng);
        };
        std::vector<TRSBitmap> pics;
        for (int32_t i = 0; i < kPictures; ++i)
            pics.push_back(MakePicture(i));
        using enum TRSVObjectKind;
        const TRSVObjectKind kinds[] = {rskLINE, rskBOX,  rskELLIPSE, rskPOLYLINE,
                                        rskTEXT, rskMEMO, rskBITMAP};
        for (int32_t i = 0; i < kObjects; ++i) {
            const int32_t x = U(0, 4000), y = U(0, 3000);
            const TRSVObjectKind K = kinds[i % 7];
            const int32_t o =
                St->AddNewObject(K, {x, y, x + U(10, 300), y + U(10, 300)}, uint32_t(U(0, 0xFFFFFF)), false);
            St->SetObjPenWidth(o, 1 + i % 5);
            if (K == rskPOLYLINE) {
                std::vector<TPoint> pts;
                for (int k = 0; k < 12; ++k)
                    pts.push_back({U(0, 500), U(0, 500)});
                St->SetObjPolylinePoints(o, pts);
            } else if (K == rskTEXT || K == rskMEMO) {
                St->SetObjText(o,
                               u"object " + std::u16string(1, char16_t(u'A' + i % 26)) + u" of the drawing");
            } else if (K == rskBITMAP) {
                St->SetObjBitmap(o, &pics[static_cast<size_t>(i % kPictures)]);
            }
        }
        return St;
    }();
    return *S;
}

std::string Block() {
    TMemoryStream M;
    SaveObjectsRSV(Store(), 1.0, M, RSV_ALL);
    return std::string(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
}

void BM_Save(benchmark::State& state) {
    for (auto _ : state) {
        TMemoryStream M;
        SaveObjectsRSV(Store(), 1.0, M, RSV_ALL);
        benchmark::DoNotOptimize(M.Memory());
    }
}

void BM_Load(benchmark::State& state) {
    const std::string b = Block();
    // The block is read from one stream in memory (loading leaves its bytes alone); the
    // loaded store is freed inside the loop, as the baseline frees what it inflated.
    TMemoryStream M;
    M.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    for (auto _ : state) {
        TRSVObjectStore S;
        M.SetPosition(0);
        double scale = 0;
        if (!LoadObjectsRSV(S, M, false, scale))
            state.SkipWithError("load failed");
    }
}

// The object section as the writer fills it (the records of every object, uncompressed):
// the inflated form of the saved block's section.
// The writer puts it right after the pictures: walk the header and the PNG chunks.
std::vector<uint8_t> Section() {
    const std::string all = Block();
    size_t at = 16;
    int32_t n = 0;
    std::memcpy(&n, all.data() + at, 4);
    at += 4;
    for (int32_t i = 0; i < n; ++i) {
        int32_t uses = 0;
        std::memcpy(&uses, all.data() + at, 4);
        at += 4;
        if (uses <= 0)
            continue;
        at += 8;
        for (;;) {
            const auto* p = reinterpret_cast<const uint8_t*>(all.data() + at);
            const uint32_t len =
                (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
            const bool end = all.compare(at + 4, 4, "IEND") == 0;
            at += 12 + len;
            if (end)
                break;
        }
    }
    TZDecompressionStream D(all.data() + at, all.size() - at);
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    for (int64_t got; (got = D.Read(buf, sizeof buf)) > 0;)
        out.insert(out.end(), buf, buf + got);
    return out;
}

void BM_PartsDeflatePng(benchmark::State& state) {
    const std::vector<uint8_t> sec = Section();
    std::vector<TRSBitmap> pics;
    for (int32_t i = 0; i < kPictures; ++i)
        pics.push_back(MakePicture(i));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZCompress(sec.data(), sec.size()));
        for (TRSBitmap& p : pics) {
            TRastrumIO IO;
            IO.SetAttachedRSBitmap(&p);
            TMemoryStream M;
            IO.SaveToStreamPNG(M);
            benchmark::DoNotOptimize(M.Memory());
        }
    }
    state.counters["section_bytes"] = static_cast<double>(sec.size());
}

template <bool Whole> void BM_PartsInflatePng(benchmark::State& state) {
    const std::vector<uint8_t> sec = Section();
    const std::vector<uint8_t> z = ZCompress(sec.data(), sec.size());
    std::vector<std::string> pngs;
    for (int32_t i = 0; i < kPictures; ++i) {
        TRSBitmap p = MakePicture(i);
        TRastrumIO IO;
        IO.SetAttachedRSBitmap(&p);
        TMemoryStream M;
        IO.SaveToStreamPNG(M);
        pngs.emplace_back(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
    }
    for (auto _ : state) {
        std::vector<uint8_t> out;
        if constexpr (Whole) {
            out.resize(sec.size());
            size_t made = 0;
            if (ZInflateWhole(z.data(), z.size(), out.data(), out.size(), made) != TZWholeResult::zwOk)
                state.SkipWithError("the one-call deflate library is missing");
        } else {
            ZDecompress(z.data(), z.size(), sec.size(), out);
        }
        benchmark::DoNotOptimize(out.data());
        for (const std::string& s : pngs) {
            TRSBitmap b;
            TRastrumIO IO;
            IO.SetAttachedRSBitmap(&b);
            TMemoryStream M;
            M.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
            M.SetPosition(0);
            IO.LoadFromStreamPNG(M);
            benchmark::DoNotOptimize(b.GetScanLine(0));
        }
    }
}

BENCHMARK(BM_Save)->Name("Save")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Name("Load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartsDeflatePng)->Name("Parts/deflate+png")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartsInflatePng<false>)->Name("Parts/inflate+png")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartsInflatePng<true>)->Name("Parts/inflate-whole+png")->Unit(benchmark::kMillisecond);

} // namespace rs::bench::vector_file_bench
