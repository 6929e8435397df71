#pragma once
// Large and global memory blocks: the allocators behind bitmap rows, fragments and file
// buffer windows.
//
// Every block returned here starts on a 64-byte boundary (cache line, widest vector
// register) and is zero-filled, whatever its size and wherever it comes from. Sizes are
// 64-bit and overflow-checked: a negative or unrepresentable size gives nullptr.
//
// Two sources:
//  - global memory (AllocGlobalMemory): the C runtime's calloc, which for large blocks
//    maps fresh zero pages from the kernel, so a huge zero-filled image costs no memset;
//  - the heap (the heap branch of AllocLargeMemory): operator new, i.e. the same heap
//    as ordinary C++ objects, for small blocks that are allocated and freed often.
// The blocks of AllocLargeMemory record which source they came from, so
// FreeLargeMemory always returns a block to the right place.
#include <cstdint>

#include "rsdefs.h"

namespace rs {

// Alignment of every block these routines return.
constexpr int64_t RSMemoryAlignment = 64;
// Blocks of this size and more come from global memory in AllocLargeMemory.
constexpr int64_t RSLargeMemoryThreshold = 1048576;

// A zero-filled block of Size bytes from global memory; nullptr on failure (Size < 0 or
// too large). Size 0 gives a valid, distinct block.
void* AllocGlobalMemory(int64_t Size);
// Frees a block of AllocGlobalMemory and sets P to nullptr; nullptr is ignored.
void FreeGlobalMemory(void*& P);

// A zero-filled block of Size bytes. With ForceGlobal, or when Size is 1 MiB or more, it
// comes from global memory; otherwise from the heap, falling back to global memory when
// the heap is exhausted. nullptr when no memory could be had.
void* AllocLargeMemory(bool ForceGlobal, int64_t Size);
// Frees a block of AllocLargeMemory by the source it came from; P becomes nullptr.
void FreeLargeMemory(void*& P);

// Source of a block of these routines: 0 = heap, 1 = global memory, -1 for nullptr or a
// block already freed. P must be nullptr or a block of these routines.
int32_t LargeMemoryMarker(const void* P);

// A block of Size bytes from the class library's heap (operator new), aligned and
// zero-filled like the others; nullptr instead of an out-of-memory exception.
void* AllocHeapMemory(int64_t Size);
void FreeHeapMemory(void*& P);

// Commits the pages of [Addr, Addr + Len) now, in one call per range, instead of one page
// fault per page as they are first written. Large blocks are committed lazily (a reader
// commits only what it decodes); work that is about to write every byte of a range asks
// for it here, where the system can (elsewhere, and on any failure, the pages are simply
// committed as they are written). Ranges below 64 KiB are left to the faults. Work split
// into bands commits each band's slice of a block on the band's thread.
void CommitMemoryRange(void* Addr, int64_t Len);

// Gives the system back the pages of block P (of AllocLargeMemory or AllocGlobalMemory) past
// its first Keep bytes, for content that shrank in place: the block then costs only what it
// keeps. It stays valid and is freed as ever; pages given back read as zero if written
// again. A block that is no mapping of its own (below a few megabytes) keeps its pages.
void ReleaseBlockTail(void* P, int64_t Keep);

// Overflow-checked products and sums of non-negative sizes: false when the result does
// not fit in int64_t.
bool CheckedMulSize(int64_t a, int64_t b, int64_t& result);
bool CheckedAddSize(int64_t a, int64_t b, int64_t& result);

} // namespace rs
