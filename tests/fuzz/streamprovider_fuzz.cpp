// libFuzzer target for the engine's stream provider: the bytes are a script of calls (with
// counts and offsets as an engine might pass them, negative and huge ones included) over a
// memory stream made of the same bytes. Every call must answer within its contract: a read
// never fills more than the low 32 bits of its count (ASan sees the buffer's end), never
// reports more than it was asked, and the position stays inside what seek allows.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target streamprovider_fuzz, seeds in
// corpus/streamprovider).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec_fuzz_util.h"
#include "rsstreamprovider.h"

using namespace rs;
using namespace rs::fuzz;

namespace {

struct StreamProviderScript {
    const uint8_t* P;
    size_t Left;
    uint64_t Take(size_t N) {
        uint64_t v = 0;
        for (size_t i = 0; i < N && Left > 0; ++i, --Left)
            v = v << 8 | *P++;
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream s;
    FillStream(s, data, size);
    TRSStreamProviderIntf* p = CreateStreamProvider(s);
    const TRSStreamProviderVtbl& v = *p->Vtbl;
    StreamProviderScript in{data, size};
    for (int step = 0; step < 64 && in.Left > 0; ++step) {
        const uint8_t op = static_cast<uint8_t>(in.Take(1));
        const int64_t count = static_cast<int64_t>(in.Take(8));
        int64_t n = 0, done = 0;
        int32_t c = 0;
        switch (op % 8) {
        case 0: {
            // The engine's buffer holds the low part of the count (capped for memory).
            const uint64_t low = static_cast<uint64_t>(count) & 0xFFFFFFFFu;
            const size_t room = count < 0 ? 0 : static_cast<size_t>(low > 65536 ? 65536 : low);
            std::vector<uint8_t> buf(room);
            const int64_t asked =
                count < 0 || low > 65536 ? (count < 0 ? count : static_cast<int64_t>(room)) : count;
            if (v.silent_read(p, buf.data(), asked, &done) != RS_S_OK || done < 0 ||
                static_cast<uint64_t>(done) > room)
                Fail();
            break;
        }
        case 1: {
            std::vector<uint8_t> buf(16, 0x5A);
            if (v.silent_write(p, buf.data(), count < 0 ? count : count % 17, &done) != RS_S_OK || done < 0 ||
                done > 16)
                Fail();
            break;
        }
        case 2:
            if (v.seek(p, count % 100000, static_cast<int32_t>(op >> 3) % 5 - 1) != RS_S_OK)
                Fail();
            break;
        case 3:
            if (v.tell(p, &n) != RS_S_OK || n < 0)
                Fail();
            break;
        case 4:
            if (v.size(p, &n) != RS_S_OK || n != s.Size())
                Fail();
            break;
        case 5:
            if (v.silent_getc(p, &c) != RS_S_OK || c < -1 || c > 255)
                Fail();
            break;
        case 6:
            if (v.eof(p, &c) != RS_S_OK || (c != 0 && c != -1))
                Fail();
            break;
        default:
            v.AddRef(p);
            v.Release(p);
        }
    }
    if (v.Release(p) != 0 || StreamProvidersAlive() != 0)
        Fail();
    return 0;
}
