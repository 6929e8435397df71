// The engine's stream provider: each call over a healthy stream, a failing one, odd counts
// and origins, and the reference count that frees the provider but not the stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "classes.h"
#include "rsstreamprovider.h"

namespace rs {
namespace streamprovider_test {

// A stream whose every call raises, as a broken file or connection.
class BrokenStream : public TStream {
  public:
    int64_t Read(void*, int64_t) override { throw EReadError("Stream read error"); }
    int64_t Write(const void*, int64_t) override { throw EWriteError("Stream write error"); }
    int64_t Seek(int64_t, TSeekOrigin) override { throw EStreamError("Stream seek error"); }
};

// The engine's side: one reference held, released at the end.
struct Engine {
    TRSStreamProviderIntf* P;
    explicit Engine(TStream& S) : P(CreateStreamProvider(S)) {}
    ~Engine() {
        if (P)
            P->Vtbl->Release(P);
    }
    const TRSStreamProviderVtbl& operator*() const { return *P->Vtbl; }
};

TEST(StreamProvider, CallsOverAHealthyStream) {
    TMemoryStream s;
    const uint8_t data[] = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    s.WriteBuffer(data, sizeof data);
    s.SetPosition(0);
    Engine e(s);
    const TRSStreamProviderVtbl& v = *e;
    int64_t n = -7;
    EXPECT_EQ(v.size(e.P, &n), RS_S_OK);
    EXPECT_EQ(n, 20);
    int32_t c = 0;
    EXPECT_EQ(v.silent_getc(e.P, &c), RS_S_OK);
    EXPECT_EQ(c, 255);
    EXPECT_EQ(v.tell(e.P, &n), RS_S_OK);
    EXPECT_EQ(n, 1);

    // Only the low 32 bits of a count: 0x1_0000_0010 reads 16 bytes.
    uint8_t buf[32] = {};
    int64_t done = -1;
    EXPECT_EQ(v.silent_read(e.P, buf, 0x100000010LL, &done), RS_S_OK);
    EXPECT_EQ(done, 16);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[15], 16);
    // A negative count reads nothing, whatever its low part says.
    EXPECT_EQ(v.seek(e.P, 0, 0), RS_S_OK);
    std::memset(buf, 0xAA, sizeof buf);
    for (const int64_t count : {int64_t{-1}, static_cast<int64_t>(0xFFFFFFFF00000010ULL), INT64_MIN}) {
        EXPECT_EQ(v.silent_read(e.P, buf, count, &done), RS_S_OK);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(buf[0], 0xAA);
        EXPECT_EQ(v.silent_write(e.P, buf, count, &done), RS_S_OK);
        EXPECT_EQ(done, 0);
    }
    EXPECT_EQ(s.Position(), 0);

    // Origins 0, 1, 2; any other does nothing and succeeds.
    EXPECT_EQ(v.seek(e.P, 5, 0), RS_S_OK);
    EXPECT_EQ(v.seek(e.P, 2, 1), RS_S_OK);
    EXPECT_EQ(s.Position(), 7);
    EXPECT_EQ(v.seek(e.P, 99, 3), RS_S_OK);
    EXPECT_EQ(v.seek(e.P, 99, -1), RS_S_OK);
    EXPECT_EQ(s.Position(), 7);
    // Before the start, from any origin, stops at the start.
    for (const int32_t origin : {0, 1, 2}) {
        EXPECT_EQ(v.seek(e.P, 3, 0), RS_S_OK);
        EXPECT_EQ(v.seek(e.P, -50, origin), RS_S_OK);
        EXPECT_EQ(v.tell(e.P, &n), RS_S_OK);
        EXPECT_EQ(n, 0) << origin;
    }
    EXPECT_EQ(v.seek(e.P, INT64_MIN, 1), RS_S_OK);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(v.seek(e.P, 7, 0), RS_S_OK);
    int32_t end = 5;
    EXPECT_EQ(v.eof(e.P, &end), RS_S_OK);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(v.seek(e.P, -1, 2), RS_S_OK);
    EXPECT_EQ(v.silent_getc(e.P, &c), RS_S_OK);
    EXPECT_EQ(c, 19);
    EXPECT_EQ(v.eof(e.P, &end), RS_S_OK);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(v.silent_getc(e.P, &c), RS_S_OK);
    EXPECT_EQ(c, -1);

    // Writing goes to the stream.
    const uint8_t more[3] = {7, 8, 9};
    EXPECT_EQ(v.silent_write(e.P, more, 3, &done), RS_S_OK);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(s.Size(), 23);
}

TEST(StreamProvider, OneByteStreamGivesItsByteThenEnd) {
    TMemoryStream s;
    const uint8_t b = 0xFF;
    s.WriteBuffer(&b, 1);
    s.SetPosition(0);
    Engine e(s);
    int32_t c = 0, end = 0;
    EXPECT_EQ((*e).silent_getc(e.P, &c), RS_S_OK);
    EXPECT_EQ(c, 255);
    EXPECT_EQ((*e).eof(e.P, &end), RS_S_OK);
    EXPECT_EQ(end, -1);
}

// A raising stream: reads, writes and getc report nothing with success; size, seek, tell and
// eof report E_UNEXPECTED and leave their out value alone. Nothing is thrown.
TEST(StreamProvider, FailingStreamNeverThrows) {
    BrokenStream s;
    Engine e(s);
    const TRSStreamProviderVtbl& v = *e;
    uint8_t buf[8];
    int64_t done = 99;
    EXPECT_EQ(v.silent_read(e.P, buf, 8, &done), RS_S_OK);
    EXPECT_EQ(done, 0);
    done = 99;
    EXPECT_EQ(v.silent_write(e.P, buf, 8, &done), RS_S_OK);
    EXPECT_EQ(done, 0);
    int32_t c = 0;
    EXPECT_EQ(v.silent_getc(e.P, &c), RS_S_OK);
    EXPECT_EQ(c, -1);
    int64_t n = 42;
    EXPECT_EQ(v.size(e.P, &n), RS_E_UNEXPECTED);
    EXPECT_EQ(v.tell(e.P, &n), RS_E_UNEXPECTED);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(v.seek(e.P, 1, 0), RS_E_UNEXPECTED);
    int32_t end = 42;
    EXPECT_EQ(v.eof(e.P, &end), RS_E_UNEXPECTED);
    EXPECT_EQ(end, 42);
    void* obj = &end;
    EXPECT_EQ(v.QueryInterface(e.P, nullptr, &obj), RS_E_NOINTERFACE);
    EXPECT_EQ(obj, nullptr);
}

// The last Release frees the provider; the stream lives on.
TEST(StreamProvider, LastReleaseFreesTheProviderOnly) {
    const int32_t before = StreamProvidersAlive();
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    TRSStreamProviderIntf* p = CreateStreamProvider(s);
    EXPECT_EQ(StreamProvidersAlive(), before + 1);
    EXPECT_EQ(p->Vtbl->AddRef(p), 2u);
    EXPECT_EQ(p->Vtbl->Release(p), 1u);
    EXPECT_EQ(StreamProvidersAlive(), before + 1);
    EXPECT_EQ(p->Vtbl->Release(p), 0u);
    EXPECT_EQ(StreamProvidersAlive(), before);
    EXPECT_EQ(s.Size(), 3);
    s.SetPosition(0);
    char back[3];
    s.ReadBuffer(back, 3);
    EXPECT_EQ(std::memcmp(back, "abc", 3), 0);
}

} // namespace streamprovider_test
} // namespace rs
