/*
 * Wraps a TStream in a reference-counted object that a C caller drives through a table of function
 * pointers. CreateStreamProvider allocates the object and hands out its interface; each table
 * function that needs the object casts that pointer back and forwards to the stream. Stream
 * exceptions are caught inside these functions and become a status or an empty result. A global
 * counter follows creation and the final release.
 */
#include "rsstreamprovider.h"

#include <atomic>

#include "classes.h"

namespace rs {

namespace {

std::atomic<int32_t> gProvidersAlive{0};

// The provider: the interface first, so the engine's pointer is the object's.
struct TRSVCLStreamProvider {
    TRSStreamProviderIntf Intf;
    std::atomic<uint32_t> RefCount{1};
    TStream* m_stream;
};

// Valid only while Intf stays the first member, since the cast applies no offset.
TRSVCLStreamProvider* ProviderOf(TRSStreamProviderIntf* Self) {
    return reinterpret_cast<TRSVCLStreamProvider*>(Self);
}

// The count the stream is asked for: the low 32 bits of Count, nothing when it is negative.
int64_t ProviderCount(int64_t Count) {
    // For example, 0x100000005 gives 5, and 0x100000000 gives 0, so nothing is transferred.
    return Count < 0 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(Count) & 0xFFFFFFFFu);
}

extern "C" {

int32_t ProviderQueryInterface(TRSStreamProviderIntf*, const void*, void** Obj) {
    if (Obj)
        *Obj = nullptr;
    // No interface is handed out, so the reference count stays as it was.
    return RS_E_NOINTERFACE;
}

uint32_t ProviderAddRef(TRSStreamProviderIntf* Self) {
    return ProviderOf(Self)->RefCount.fetch_add(1) + 1;
}

uint32_t ProviderRelease(TRSStreamProviderIntf* Self) {
    TRSVCLStreamProvider* p = ProviderOf(Self);
    // fetch_sub returns the old value, so exactly one caller sees the count reach 0 and deletes.
    // The result is kept in a local because p may be gone by the return.
    const uint32_t left = p->RefCount.fetch_sub(1) - 1;
    if (left == 0) {
        delete p;
        --gProvidersAlive;
    }
    return left;
}

int32_t ProviderSize(TRSStreamProviderIntf* Self, int64_t* Size) {
    try {
        const int64_t s = ProviderOf(Self)->m_stream->Size();
        if (!Size)
            return RS_E_UNEXPECTED;
        *Size = s;
        return RS_S_OK;
    } catch (...) {
        return RS_E_UNEXPECTED;
    }
}

int32_t ProviderSeek(TRSStreamProviderIntf* Self, int64_t Offset, int32_t Origin) {
    // Checked before the cast below, so only 0, 1 and 2 become a TSeekOrigin.
    if (Origin < 0 || Origin > 2)
        return RS_S_OK; // another origin does nothing
    try {
        TStream* s = ProviderOf(Self)->m_stream;
        // A seek before the start stops at the start: the engine never sees a negative
        // position.
        if (s->Seek(Offset, static_cast<TSeekOrigin>(Origin)) < 0 && Offset < 0)
            s->Seek(0, TSeekOrigin::soBeginning); // (a stream that cannot seek answers -1 to both)
        return RS_S_OK;
    } catch (...) {
        return RS_E_UNEXPECTED;
    }
}

int32_t ProviderTell(TRSStreamProviderIntf* Self, int64_t* Position) {
    try {
        const int64_t p = ProviderOf(Self)->m_stream->Position();
        if (!Position)
            return RS_E_UNEXPECTED;
        *Position = p;
        return RS_S_OK;
    } catch (...) {
        return RS_E_UNEXPECTED;
    }
}

int32_t ProviderRead(TRSStreamProviderIntf* Self, void* Buffer, int64_t Count, int64_t* Done) {
    int64_t got = 0;
    const int64_t n = ProviderCount(Count);
    if (n > 0 && Buffer) {
        try {
            got = ProviderOf(Self)->m_stream->Read(Buffer, n);
            // Keeps the reported count within 0..n, whatever the stream answers.
            got = got < 0 ? 0 : got > n ? n : got;
        } catch (...) {
            got = 0;
        }
    }
    if (Done)
        *Done = got;
    return RS_S_OK;
}

int32_t ProviderWrite(TRSStreamProviderIntf* Self, const void* Buffer, int64_t Count, int64_t* Done) {
    int64_t put = 0;
    const int64_t n = ProviderCount(Count);
    if (n > 0 && Buffer) {
        try {
            put = ProviderOf(Self)->m_stream->Write(Buffer, n);
            put = put < 0 ? 0 : put > n ? n : put;
        } catch (...) {
            put = 0;
        }
    }
    // The status is success even for a short or failed write, so this count is the caller's only
    // sign of one.
    if (Done)
        *Done = put;
    return RS_S_OK;
}

int32_t ProviderGetc(TRSStreamProviderIntf* Self, int32_t* Value) {
    int32_t v = -1;
    try {
        uint8_t b = 0;
        // The byte is unsigned, so 0xFF yields 255 and stays distinct from the -1 of no data.
        if (ProviderOf(Self)->m_stream->Read(&b, 1) == 1)
            v = b;
    } catch (...) {
        v = -1;
    }
    if (Value)
        *Value = v;
    return RS_S_OK;
}

int32_t ProviderEof(TRSStreamProviderIntf* Self, int32_t* AtEnd) {
    try {
        TStream* s = ProviderOf(Self)->m_stream;
        // Equality only: a position beyond the size counts as not at the end. True is reported as
        // -1.
        const bool end = s->Position() == s->Size();
        if (!AtEnd)
            return RS_E_UNEXPECTED;
        *AtEnd = end ? -1 : 0;
        return RS_S_OK;
    } catch (...) {
        return RS_E_UNEXPECTED;
    }
}

} // extern "C"

// The engine calls by slot, so this order must match the fields of TRSStreamProviderVtbl.
constexpr TRSStreamProviderVtbl kProviderVtbl = {
    ProviderQueryInterface, ProviderAddRef, ProviderRelease, ProviderSize, ProviderSeek,
    ProviderTell,           ProviderRead,   ProviderWrite,   ProviderGetc, ProviderEof};

} // namespace

TRSStreamProviderIntf* CreateStreamProvider(TStream& Stream) {
    auto* p = new TRSVCLStreamProvider{{&kProviderVtbl}, {}, &Stream};
    // The empty braces above override the member's default of 1, so the caller's reference is set
    // here.
    p->RefCount = 1;
    ++gProvidersAlive;
    return &p->Intf;
}

int32_t StreamProvidersAlive() {
    return gProvidersAlive.load();
}

} // namespace rs
