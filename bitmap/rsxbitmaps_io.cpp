// TRSBitmap: reading and writing image files through the I/O component, and loading a
// program resource. The I/O component lives in the library above this one and installs
// the routines these calls go through (SetBitmapIOHooks).
#include <mutex>

#include "rsmessages.h"
#include "rsresources.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Forwards file, stream and buffer access to a process-wide set of routines. The set and its mutex
// are function-local statics, created on first use, so installation may happen during static
// initialisation. A call copies the set under the lock and runs the routine after releasing it, so
// slow input or output does not block other threads.
std::mutex& HooksLock() {
    static std::mutex m;
    return m;
}

TRSBitmapIOHooks& IOHooks() {
    static TRSBitmapIOHooks h;
    return h;
}

TRSBitmapIOHooks CurrentIOHooks() {
    std::lock_guard guard(HooksLock());
    return IOHooks();
}

template <typename Proc> Proc Require(Proc P) {
    // An empty routine means no I/O component is installed; the call ends in an exception, not in
    // a false result.
    if (!P)
        throw ERSException(SImageIONotAvailable());
    return P;
}

} // namespace

void SetBitmapIOHooks(const TRSBitmapIOHooks& Hooks) {
    std::lock_guard guard(HooksLock());
    IOHooks() = Hooks;
}

bool TRSBitmap::Read(const std::string& FileName, TIOParams* IOParams, bool bCheckUnknown) {
    // Checked before the format is touched, so a missing routine leaves the bitmap unchanged.
    auto read = Require(CurrentIOHooks().ReadFile);
    // A bitmap without a format is given rs24RGB before the routine sees it.
    if (fPixelFormat == TRSPixelFormat::rsNull)
        SetPixelFormat(TRSPixelFormat::rs24RGB);
    return read(*this, FileName, IOParams, bCheckUnknown);
}

bool TRSBitmap::Read(TStream& Stream, int32_t FileType, TIOParams* IOParams) {
    auto read = Require(CurrentIOHooks().ReadStream);
    if (fPixelFormat == TRSPixelFormat::rsNull)
        SetPixelFormat(TRSPixelFormat::rs24RGB);
    return read(*this, Stream, FileType, IOParams);
}

bool TRSBitmap::Read(const void* Buffer, int64_t BufferSize, int32_t FileType, TIOParams* IOParams) {
    auto read = Require(CurrentIOHooks().ReadBuffer);
    if (fPixelFormat == TRSPixelFormat::rsNull)
        SetPixelFormat(TRSPixelFormat::rs24RGB);
    return read(*this, Buffer, BufferSize, FileType, IOParams);
}

bool TRSBitmap::Write(const std::string& FileName, int32_t FileType, TIOParams* IOParams) {
    return Require(CurrentIOHooks().WriteFile)(*this, FileName, FileType, IOParams);
}

bool TRSBitmap::Write(const std::string& FileName, TIOParams* IOParams) {
    return Write(FileName, -1, IOParams);
}

bool TRSBitmap::Write(TStream& Stream, int32_t FileType, TIOParams* IOParams) {
    return Require(CurrentIOHooks().WriteStream)(*this, Stream, FileType, IOParams);
}

void TRSBitmap::LoadFromResource(const TRSResourceName& ResName, const TRSResourceName& ResType,
                                 int32_t Format) {
    std::unique_ptr<TRSResourceStream> stream = OpenResource(ResName, ResType);
    if (!stream)
        throw EResNotFound(SResNotFound(ResName.ToString()));
    // The flag is raised only while Read runs and is lowered on both the normal and the exception
    // path, so it cannot stay set after a failed load.
    fIsResource = true;
    try {
        Read(*stream, Format, nullptr);
    } catch (...) {
        fIsResource = false;
        throw;
    }
    fIsResource = false;
}

} // namespace rs
