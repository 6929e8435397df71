#pragma once
// The stream provider of the external codec engine: our streams behind the engine's C
// interface of seven calls. The engine holds a pointer to TRSStreamProviderIntf, whose first
// member is its function table, and calls through it with the pointer as first argument,
// as it calls any interface of its own. The three reference-counting calls come first; the
// last Release frees the provider, never the stream.
//
// Every call returns a 32-bit status (0 success) and its value through an out parameter.
// Nothing is ever thrown across: reads, writes and single-byte reads report a failing stream
// as 0 bytes or -1 with success; size, seek, tell and eof report it as E_UNEXPECTED and leave
// the out parameter unwritten. A count of bytes uses only its low 32 bits, and a negative
// count reads or writes nothing.
#include <cstdint>

namespace rs {

class TStream;

inline constexpr int32_t RS_S_OK = 0;
inline constexpr int32_t RS_E_UNEXPECTED = static_cast<int32_t>(0x8000FFFFu);
inline constexpr int32_t RS_E_NOINTERFACE = static_cast<int32_t>(0x80004002u);

extern "C" {

struct TRSStreamProviderIntf;

// The function table, in the engine's order.
struct TRSStreamProviderVtbl {
    int32_t (*QueryInterface)(TRSStreamProviderIntf* Self, const void* IID, void** Obj);
    uint32_t (*AddRef)(TRSStreamProviderIntf* Self);
    uint32_t (*Release)(TRSStreamProviderIntf* Self);
    int32_t (*size)(TRSStreamProviderIntf* Self, int64_t* Size);
    int32_t (*seek)(TRSStreamProviderIntf* Self, int64_t Offset, int32_t Origin);
    int32_t (*tell)(TRSStreamProviderIntf* Self, int64_t* Position);
    int32_t (*silent_read)(TRSStreamProviderIntf* Self, void* Buffer, int64_t Count, int64_t* Done);
    int32_t (*silent_write)(TRSStreamProviderIntf* Self, const void* Buffer, int64_t Count, int64_t* Done);
    int32_t (*silent_getc)(TRSStreamProviderIntf* Self, int32_t* Value);
    int32_t (*eof)(TRSStreamProviderIntf* Self, int32_t* AtEnd);
};

struct TRSStreamProviderIntf {
    const TRSStreamProviderVtbl* Vtbl;
};

} // extern "C"

// A new provider over Stream (not owned; it must outlive the provider), holding one
// reference for the caller, who hands it to the engine and releases its own.
TRSStreamProviderIntf* CreateStreamProvider(TStream& Stream);

// Providers alive now (created and not yet freed by their last Release).
int32_t StreamProvidersAlive();

} // namespace rs
