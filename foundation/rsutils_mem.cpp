#include "rsutils_mem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "sysinfo.h"

namespace rs {

namespace {

// Bookkeeping kept just below every payload.
struct BlockHeader {
    uint64_t magic;
    void* base;     // what the source returned
    int64_t size;   // payload bytes
    int32_t marker; // 0 heap, 1 global
    int32_t mapped; // 1: a private mapping of mapLength bytes at base
    int64_t mapLength;
};
static_assert(sizeof(BlockHeader) <= RSMemoryAlignment);

constexpr uint64_t kMagic = 0x52534D454D424C4BULL;
constexpr int32_t kHeap = 0;
constexpr int32_t kGlobal = 1;
// Room for the header and the alignment slack in front of every payload.
constexpr int64_t kOverhead = 2 * RSMemoryAlignment;
// No process can address more than this (user address space of 64-bit Linux); larger
// requests fail at once instead of reaching the allocator.
constexpr int64_t kMaxBlock = int64_t{1} << 47;
// Global blocks from this size on are private mappings of their own, aligned to huge
// pages (used where the system offers them). Their pages are committed as they are first
// written, never up front: a reader that allocates an image for what a header declares
// commits only the rows its data fill, and a bitmap of which only a band is ever touched
// costs only that band.
constexpr int64_t kMapThreshold = int64_t{4} << 20;
constexpr int64_t kHugePage = int64_t{2} << 20;
// The smallest range CommitMemoryRange commits.
constexpr int64_t kCommitMinimum = int64_t{64} << 10;

// Whether a block of Size bytes can be had at all. Neither the allocator nor committing
// the pages tells: with overcommit an impossible request is granted, and committing it
// (or touching it later) has the out-of-memory killer end this or another process rather
// than fail the call. So a large block is refused up front when it exceeds what the system
// (and the process's control group) can still give, less a sixteenth kept for everything
// else. Unknown figures refuse nothing.
bool MemoryCanHold(int64_t Size) {
    if (Size < kMapThreshold)
        return true;
    const uint64_t room = GetAllocatableMemory();
    return room == 0 || static_cast<uint64_t>(Size) <= room - room / 16;
}

// The bytes from the start of a mapped block of Used bytes that are asked for as huge pages.
// A small page first written costs a fault of its own, and on a virtual machine a fault costs
// far more than clearing the page (12 to 17 us a 4 KiB page where a 2 MiB page is cleared in
// about 100 us), so the block's tail is one more huge page as well when that adds at most an
// eighth of the block in memory that is never used; otherwise it stays in small pages.
int64_t HugePagedBytes(int64_t Used) {
    const int64_t down = Used & ~(kHugePage - 1);
    const int64_t up = down == Used ? Used : down + kHugePage;
    return up - Used <= Used / 8 ? up : down;
}

BlockHeader* HeaderOf(const void* P) {
    return reinterpret_cast<BlockHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(P)) -
                                          sizeof(BlockHeader));
}

void* Place(void* base, int64_t size, int32_t marker) {
    const auto start = reinterpret_cast<uintptr_t>(base) + sizeof(BlockHeader);
    const uintptr_t payload =
        (start + (RSMemoryAlignment - 1)) & ~static_cast<uintptr_t>(RSMemoryAlignment - 1);
    auto* h = reinterpret_cast<BlockHeader*>(payload - sizeof(BlockHeader));
    h->magic = kMagic;
    h->base = base;
    h->size = size;
    h->marker = marker;
    h->mapped = 0;
    h->mapLength = 0;
    return reinterpret_cast<void*>(payload);
}

bool TotalSize(int64_t Size, size_t& total) {
    int64_t t = 0;
    if (Size < 0 || Size > kMaxBlock || !CheckedAddSize(Size, kOverhead, t))
        return false;
    if (static_cast<uint64_t>(t) > static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max()))
        return false;
    total = static_cast<size_t>(t);
    return true;
}

void* MappedBlock(int64_t Size) {
    // Room to put the header at a huge-page boundary and for a last huge page that runs
    // past the payload (only address space: pages nobody touches cost nothing).
    int64_t len = 0;
    if (!CheckedAddSize(Size, RSMemoryAlignment + 2 * kHugePage, len))
        return nullptr;
    void* m =
        ::mmap(nullptr, static_cast<size_t>(len), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    // The header sits at a huge-page boundary; the payload follows it (64-byte aligned).
    const auto start =
        (reinterpret_cast<uintptr_t>(m) + kHugePage - 1) & ~static_cast<uintptr_t>(kHugePage - 1);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(start), static_cast<size_t>(HugePagedBytes(Size + RSMemoryAlignment)),
              MADV_HUGEPAGE);
#endif
    void* p = Place(reinterpret_cast<void*>(start + RSMemoryAlignment - sizeof(BlockHeader)), Size, 1);
    BlockHeader* h = HeaderOf(p);
    h->base = m;
    h->mapped = 1;
    h->mapLength = len;
    return p;
}

void* GlobalBlock(int64_t Size) {
    size_t total = 0;
    if (!TotalSize(Size, total) || !MemoryCanHold(Size))
        return nullptr;
    if (Size >= kMapThreshold) {
        if (void* p = MappedBlock(Size))
            return p;
    }
    // calloc hands out fresh zero pages for large requests without touching them.
    void* base = std::calloc(1, total);
    if (!base)
        return nullptr;
    return Place(base, Size, kGlobal);
}

void* HeapBlock(int64_t Size) {
    size_t total = 0;
    if (!TotalSize(Size, total) || !MemoryCanHold(Size))
        return nullptr;
    void* base = ::operator new(total, std::nothrow);
    if (!base)
        return nullptr;
    void* p = Place(base, Size, kHeap);
    std::memset(p, 0, static_cast<size_t>(Size));
    return p;
}

void Release(void*& P) {
    if (!P)
        return;
    BlockHeader* h = HeaderOf(P);
    if (h->magic != kMagic)
        std::abort(); // not one of ours: never corrupt the heap
    h->magic = 0;
    void* base = h->base;
    if (h->mapped)
        ::munmap(base, static_cast<size_t>(h->mapLength));
    else if (h->marker == kGlobal)
        std::free(base);
    else
        ::operator delete(base);
    P = nullptr;
}

} // namespace

bool CheckedMulSize(int64_t a, int64_t b, int64_t& result) {
    if (a < 0 || b < 0)
        return false;
    return !__builtin_mul_overflow(a, b, &result);
}

bool CheckedAddSize(int64_t a, int64_t b, int64_t& result) {
    if (a < 0 || b < 0)
        return false;
    return !__builtin_add_overflow(a, b, &result);
}

void* AllocGlobalMemory(int64_t Size) {
    return GlobalBlock(Size);
}

void FreeGlobalMemory(void*& P) {
    Release(P);
}

void* AllocLargeMemory(bool ForceGlobal, int64_t Size) {
    if (ForceGlobal || Size >= RSLargeMemoryThreshold)
        return GlobalBlock(Size);
    void* p = HeapBlock(Size);
    return p ? p : GlobalBlock(Size);
}

void FreeLargeMemory(void*& P) {
    Release(P);
}

int32_t LargeMemoryMarker(const void* P) {
    if (!P)
        return -1;
    const BlockHeader* h = HeaderOf(P);
    return h->magic == kMagic ? h->marker : -1;
}

void* AllocHeapMemory(int64_t Size) {
    return HeapBlock(Size);
}

void FreeHeapMemory(void*& P) {
    Release(P);
}

void ReleaseBlockTail(void* P, int64_t Keep) {
    if (!P || Keep < 0)
        return;
    const BlockHeader* h = HeaderOf(P);
    if (h->magic != kMagic || !h->mapped || Keep >= h->size)
        return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t from =
        (reinterpret_cast<uintptr_t>(P) + static_cast<uintptr_t>(Keep) + page - 1) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(h->base) + static_cast<uintptr_t>(h->mapLength);
    if (from < end)
        ::madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
}

void CommitMemoryRange(void* Addr, int64_t Len) {
#ifdef MADV_POPULATE_WRITE
    // A few pages are left to their faults: the call would cost about as much.
    if (!Addr || Len < kCommitMinimum)
        return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto lo = reinterpret_cast<uintptr_t>(Addr) & ~(page - 1);
    const auto hi =
        (reinterpret_cast<uintptr_t>(Addr) + static_cast<uintptr_t>(Len) + page - 1) & ~(page - 1);
    // A failure (an old kernel, memory short) leaves the pages to be committed as written.
    (void)::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
#else
    (void)Addr;
    (void)Len;
#endif
}

} // namespace rs
