/*
 * Keeps a byte store, on disk or in memory, and lends out private memory copies of ranges of it.
 * AllocateFile picks the kind of store, Map fills a window and lists it in fMapped, and UnMap
 * takes it off the list and writes it back through WriteAt if it was mapped for writing. Released
 * blocks pass through Recycle, which keeps one small block in fSpare for the next Map of the same
 * size. Both CopyTo methods release the windows first, so that pending changes are part of what is
 * copied.
 */
#include "rsfilebuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "handleio.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsutils_mem.h"
#include "sysinfo.h"

namespace rs {

namespace {

constexpr int64_t kCopyChunk = 1048576;

// Reads Count bytes at Pos; returns the bytes read (short at the end of the store).
int64_t ReadAt(TStream& S, int64_t Pos, void* Buf, int64_t Count) {
    auto* b = static_cast<uint8_t*>(Buf);
    int64_t done = 0;
    // A handle stream is read with the offset passed in each call, so this branch does not set the
    // stream's position; other streams are positioned first and read on from there.
    if (auto* h = dynamic_cast<THandleStream*>(&S)) {
        while (done < Count) {
            const int64_t r = HandleRead(h->Handle(), b + done, Count - done, Pos + done);
            if (r < 0)
                throw EReadError(SReadError());
            if (r == 0)
                break;
            done += r;
        }
        return done;
    }
    S.SetPosition(Pos);
    while (done < Count) {
        const int64_t r = S.Read(b + done, Count - done);
        if (r <= 0)
            break;
        done += r;
    }
    return done;
}

void WriteAt(TStream& S, int64_t Pos, const void* Buf, int64_t Count) {
    auto* b = static_cast<const uint8_t*>(Buf);
    if (auto* h = dynamic_cast<THandleStream*>(&S)) {
        int64_t done = 0;
        while (done < Count) {
            const int64_t r = HandleWrite(h->Handle(), b + done, Count - done, Pos + done);
            // A result of 0 counts as a failure too: the loop would make no progress and never
            // end.
            if (r <= 0)
                throw EWriteError(SWriteError());
            done += r;
        }
        return;
    }
    S.SetPosition(Pos);
    S.WriteBuffer(b, Count);
}

std::string RandomHex8() {
    std::random_device rd;
    const uint32_t v = rd();
    // Eight digits and the closing zero; small values are padded, so 255 gives 000000FF.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// The folder part without its final slash: "/tmp/a.tmp" gives "/tmp", "/a.tmp" gives "/", and a
// bare "a.tmp" gives ".".
std::string FolderOf(const std::string& FileName) {
    const auto slash = FileName.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return FileName.substr(0, slash);
}

std::string BaseOf(const std::string& FileName) {
    const auto slash = FileName.find_last_of('/');
    return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

// A private temporary file in Folder: no directory entry (O_TMPFILE), or, on file
// systems without it, a random mkstemp name removed at once. -1 on failure.
int CreateUnnamedFile(const std::string& Folder, const std::string& Prefix) {
#ifdef O_TMPFILE
    int fd = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // With these errors the folder itself cannot be used, so a named file would fail there as
    // well. Other errors fall through to the mkostemp route.
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES)
        return -1;
#endif
    std::string tmpl = Folder;
    if (tmpl.empty() || tmpl.back() != '/')
        tmpl += '/';
    tmpl += Prefix.empty() ? std::string("rs") : Prefix;
    tmpl += "XXXXXX";
    // mkostemp replaces the six X in place, so it needs a writable, zero-terminated copy of the
    // template.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd2 = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd2 < 0)
        return -1;
    ::unlink(name.data());
    ::fchmod(fd2, 0600);
    return fd2;
}

} // namespace

std::string RSTempFolder() {
    std::string dir = GetGlobalSettings()->DefTempPath();
    if (dir.empty())
        return GetSystemTempFolder();
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

// ---------------------------------------------------------------------------
// TRSTemporaryFileStream

TRSTemporaryFileStream::TRSTemporaryFileStream(const std::string& FileName) {
    std::string prefix = BaseOf(FileName);
    // For "/tmp/rows-0000002A.tmp" the prefix passed on is "rows-0000002A-".
    if (prefix.size() > 4 && prefix.compare(prefix.size() - 4, 4, ".tmp") == 0)
        prefix.resize(prefix.size() - 4);
    const int fd = CreateUnnamedFile(FolderOf(FileName), prefix + "-");
    if (fd < 0)
        throw EInOutError(SUnableToCreate(FileName));
    SetHandle(fd, true);
}

TRSTemporaryFileStream::~TRSTemporaryFileStream() = default;

// ---------------------------------------------------------------------------
// TRSFileBuffer

TRSFileBuffer::TRSFileBuffer() = default;

TRSFileBuffer::~TRSFileBuffer() {
    DeAllocate();
    // DeAllocate returns at once when there is no store, so windows mapped without one are still
    // listed here.
    for (Window& w : fMapped)
        FreeLargeMemory(w.Ptr);
    FreeLargeMemory(fSpare);
}

bool TRSFileBuffer::AllocateFile(int64_t InSize, const std::string& Descriptor, bool UseDisk) {
    // The old store goes first, so a failed call leaves the buffer unallocated, even for a
    // negative size.
    DeAllocate();
    if (InSize < 0)
        return false;
    try {
        fFileName = RSTempFolder() + Descriptor + "-" + RandomHex8() + ".tmp";
        std::unique_ptr<TStream> store;
        if (UseDisk) {
            auto f = std::make_unique<TRSTemporaryFileStream>(fFileName);
            const int fd = f->Handle();
            f->SetSize(InSize);
            // Reserve the blocks now, so that a full disk fails here and not at a later
            // row write. File systems without the call keep the sparse file.
            if (InSize > 0) {
                if (::fallocate(fd, 0, 0, InSize) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
                    return false;
            }
            store = std::move(f);
        } else {
            auto m = std::make_unique<TMemoryStream>();
            m->SetSize(InSize);
            store = std::move(m);
        }
        // fSimFile is set only once the store has its full size; an early return or an exception
        // destroys the half-made store through its local owner.
        fSimFile = std::move(store);
        return true;
    } catch (...) {
        fSimFile.reset();
        return false;
    }
}

void TRSFileBuffer::ReAllocateFile(int64_t NewSize) {
    if (fSimFile && NewSize >= 0)
        fSimFile->SetSize(NewSize);
}

void TRSFileBuffer::DeAllocate() {
    if (!fSimFile)
        return;
    // The store is discarded: its windows are freed without being written back (nothing
    // could read what they would write).
    for (Window& w : fMapped)
        FreeLargeMemory(w.Ptr);
    fMapped.clear();
    FreeLargeMemory(fSpare);
    fSimFile.reset();
}

int64_t TRSFileBuffer::StoreSize() const {
    return fSimFile ? fSimFile->Size() : 0;
}

void* TRSFileBuffer::Map(int64_t InPos, int64_t InSize, TRSDataAccess DataAccess) {
    if (InPos < 0 || InSize < 0)
        return nullptr;
    // Row-at-a-time callers release a window and map the next one of the same size: the
    // released block is reused instead of going back to the allocator.
    void* p = nullptr;
    bool fresh = true;
    // Only an exact size match is reused. Such a block still holds the bytes of its last window,
    // so fresh is cleared and the code below zeroes what the read does not fill.
    if (fSpare && fSpareSize == InSize) {
        p = fSpare;
        fSpare = nullptr;
        fresh = false;
    } else {
        p = AllocLargeMemory(false, InSize); // zero-filled
        if (!p)
            return nullptr;
    }
    try {
        if (fSimFile && DataAccess.Contains(TRSDataAccessItem::rsdRead)) {
            const int64_t got = ReadAt(*fSimFile, InPos, p, InSize);
            // In a 100-byte store, a 64-byte window at 80 reads 20 bytes; a reused block needs the
            // other 44 cleared, while a new block is zero already.
            if (!fresh && got < InSize)
                std::memset(static_cast<uint8_t*>(p) + got, 0, static_cast<size_t>(InSize - got));
        } else if (!fresh) {
            std::memset(p, 0, static_cast<size_t>(InSize));
        }
        fMapped.push_back(Window{InPos, InSize, p, DataAccess});
    } catch (...) {
        // Covers a failed read and a failed push_back: the block is not listed yet, so nothing
        // else would free it.
        FreeLargeMemory(p);
        throw;
    }
    return p;
}

void TRSFileBuffer::Recycle(void* p, int64_t Size) {
    if (!fSpare && Size < RSLargeMemoryThreshold) {
        fSpare = p;
        fSpareSize = Size;
    } else {
        FreeLargeMemory(p);
    }
}

int32_t TRSFileBuffer::IndexOfWindow(void* ptr) const {
    for (size_t i = 0; i < fMapped.size(); ++i)
        if (fMapped[i].Ptr == ptr)
            return static_cast<int32_t>(i);
    return -1;
}

void TRSFileBuffer::Release(int32_t index) {
    const Window w = fMapped[static_cast<size_t>(index)];
    // The window leaves the list before the write, so a failed write still ends it: the block is
    // recycled, the exception goes on, and UnMapAll does not meet the window again.
    fMapped.erase(fMapped.begin() + index);
    try {
        if (fSimFile && w.Access.Contains(TRSDataAccessItem::rsdWrite))
            WriteAt(*fSimFile, w.Pos, w.Ptr, w.Size);
    } catch (...) {
        Recycle(w.Ptr, w.Size);
        throw;
    }
    Recycle(w.Ptr, w.Size);
}

void TRSFileBuffer::UnMap(void* ptr) {
    if (!ptr)
        return;
    const int32_t i = IndexOfWindow(ptr);
    if (i < 0)
        throw EListError(SListIndexError(-1));
    Release(i);
}

void TRSFileBuffer::UnMapAll() {
    if (!fSimFile)
        return;
    while (!fMapped.empty())
        Release(static_cast<int32_t>(fMapped.size()) - 1);
}

void TRSFileBuffer::CopyTo(TRSFileBuffer* Dest, int64_t InPos, int64_t InSize) {
    if (!Dest || Dest == this || !fSimFile || !Dest->fSimFile || InPos < 0 || InSize <= 0)
        return;
    // Pending writes of this buffer must reach the store before it is read, and windows of Dest
    // must not be written back later over the copied bytes. Pointers from Map on either buffer are
    // invalid afterwards.
    UnMapAll();
    Dest->UnMapAll();
    std::vector<uint8_t> buf(static_cast<size_t>(std::min(InSize, kCopyChunk)));
    for (int64_t done = 0; done < InSize;) {
        // 2,500,000 bytes go as two chunks of 1,048,576 and one of 402,848.
        const int64_t n = std::min(kCopyChunk, InSize - done);
        const int64_t got = ReadAt(*fSimFile, InPos + done, buf.data(), n);
        // Past the end of this store the copy continues with zeros, so Dest still receives InSize
        // bytes.
        if (got < n)
            std::memset(buf.data() + got, 0, static_cast<size_t>(n - got));
        WriteAt(*Dest->fSimFile, InPos + done, buf.data(), n);
        done += n;
    }
}

void TRSFileBuffer::CopyTo(TStream* Dest, int64_t InPos, int64_t InSize) {
    if (!Dest || !fSimFile)
        return;
    UnMapAll();
    fSimFile->SetPosition(InPos);
    Dest->CopyFrom(*fSimFile, InSize);
}

void TRSFileBuffer::CopyFrom(int64_t DestPos, const void* Source, int64_t Size) {
    if (!fSimFile || !Source || Size <= 0 || DestPos < 0)
        return;
    // Open windows are not touched: one over this range keeps its old contents, and if mapped for
    // writing it puts them back over these bytes on release.
    WriteAt(*fSimFile, DestPos, Source, Size);
}

} // namespace rs
