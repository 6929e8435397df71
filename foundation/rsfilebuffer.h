#pragma once
// Backing store for data too large to keep in memory (the rows of a bitmap in file
// storage, image caches): one growable byte store, a private temporary file or a
// memory stream, with memory windows onto ranges of it.
//
// A window is an ordinary aligned memory block (AllocLargeMemory): filled from the store
// when mapped with rsdRead, written back when released after being mapped with rsdWrite.
// Windows are private copies, not views of a memory-mapped file: two windows on
// overlapping ranges do not see each other, and the one released last wins. Whole-store
// operations (CopyTo, DeAllocate) first write back and release every window.
//
// Temporary files never have a guessable name and never outlive the process: they are
// created with O_TMPFILE (no directory entry at all) or, where the file system lacks it,
// with mkstemp and unlinked at once; mode 0600 either way. Killing the process therefore
// leaves nothing in the temporary folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "rsdefs.h"

namespace rs {

// A handle stream on a private, unnamed temporary file that the system deletes when it
// is closed.
class TRSTemporaryFileStream : public THandleStream {
  public:
    // Creates the file in the folder of FileName (the name itself is never created;
    // its base name is only used as a prefix where a short-lived name is needed).
    // Raises EInOutError "Unable to create " + FileName when the system refuses.
    explicit TRSTemporaryFileStream(const std::string& FileName);
    ~TRSTemporaryFileStream() override;
};

class TRSFileBuffer : public TObject {
  public:
    TRSFileBuffer();
    ~TRSFileBuffer() override;
    TRSFileBuffer(const TRSFileBuffer&) = delete;
    TRSFileBuffer& operator=(const TRSFileBuffer&) = delete;

    bool IsAllocated() const { return fSimFile != nullptr; }

    // Deallocates any previous store, then makes a new one of InSize bytes: a temporary
    // file in the temporary folder (the global settings' DefTempPath, else the system's)
    // when UseDisk, else a memory stream. Every failure gives false, never an exception.
    bool AllocateFile(int64_t InSize, const std::string& Descriptor, bool UseDisk);
    // Sets the store's size; the contents up to the smaller size stay.
    void ReAllocateFile(int64_t NewSize);
    // Frees every window and the store (a temporary file disappears with it). Windows
    // are not written back: nothing could read the store afterwards.
    void DeAllocate();

    // A window of InSize bytes at InPos: filled from the store with rsdRead (bytes past
    // the end of the store read as zero), written back on UnMap with rsdWrite. nullptr
    // when the window memory cannot be had or the range is invalid.
    void* Map(int64_t InPos, int64_t InSize, TRSDataAccess DataAccess);
    // Releases a window; nullptr is ignored; a pointer that is not a window of this
    // buffer raises EListError.
    void UnMap(void* ptr);
    // Releases every window, the last mapped first.
    void UnMapAll();
    int32_t MappedCount() const { return static_cast<int32_t>(fMapped.size()); }

    // Copies InSize bytes at InPos to the same position of Dest's store, 1 MiB at a time
    // (both buffers must be allocated; otherwise nothing happens).
    void CopyTo(TRSFileBuffer* Dest, int64_t InPos, int64_t InSize);
    // Copies InSize bytes from InPos to Dest (InSize 0: the whole store).
    void CopyTo(TStream* Dest, int64_t InPos, int64_t InSize);
    // Writes Size bytes from Source at DestPos (the store grows as needed).
    void CopyFrom(int64_t DestPos, const void* Source, int64_t Size);

    // Size of the store in bytes; 0 when unallocated.
    int64_t StoreSize() const;
    // Label of the store made by the last AllocateFile: folder, Descriptor, a hyphen, 8
    // hexadecimal digits and ".tmp". No file of that name exists: the store is unnamed.
    const std::string& FileName() const { return fFileName; }
    // The store itself (nullptr while unallocated).
    TStream* Store() const { return fSimFile.get(); }

  private:
    struct Window {
        int64_t Pos;
        int64_t Size;
        void* Ptr;
        TRSDataAccess Access;
    };
    int32_t IndexOfWindow(void* ptr) const;
    void Release(int32_t index);
    void Recycle(void* p, int64_t Size);

    std::unique_ptr<TStream> fSimFile;
    std::string fFileName;
    std::vector<Window> fMapped;
    void* fSpare = nullptr; // one released window kept for reuse
    int64_t fSpareSize = 0;
};

// The folder for temporary files: the global settings' DefTempPath when set, else the
// system's temporary folder; always ends with '/'.
std::string RSTempFolder();

} // namespace rs
