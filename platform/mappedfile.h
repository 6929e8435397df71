#pragma once
// A file's bytes mapped into memory for reading, safe against the file shrinking meanwhile.
//
// A plain mapping of a file that another process truncates raises SIGBUS at the first read of
// a page past the new end, which ends the program. A TRSMappedFile's pages that lose their
// file read as zeros instead: the process-wide bus-error handler (installed at the first
// mapping, passing every other fault on to the handler it replaced) puts anonymous zero pages
// over the rest of the mapping, and the mapping remembers it. A reader checks Shrunk after
// it is done with the bytes and fails cleanly: what it read past the cut was zeros, not the
// file.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace rs {

class TRSMappedFile {
  public:
    // Maps Size bytes of the open descriptor Fd from offset 0 (Size > 0); nullptr when the
    // system refuses (errno tells why) or every guarded slot is taken. The mapping keeps a
    // descriptor of its own: Fd may be closed afterwards.
    static std::unique_ptr<TRSMappedFile> Map(int Fd, size_t Size);
    ~TRSMappedFile();
    TRSMappedFile(const TRSMappedFile&) = delete;
    TRSMappedFile& operator=(const TRSMappedFile&) = delete;

    const uint8_t* Data() const { return fData; }
    size_t Size() const { return fSize; }
    // Whether the file is now shorter than the mapping, or a read met a page the file had
    // left (it read zeros). Once true, stays true.
    bool Shrunk() const;

  private:
    TRSMappedFile(uint8_t* Data, size_t Size, int Slot, int Fd)
        : fData(Data), fSize(Size), fSlot(Slot), fFd(Fd) {}
    uint8_t* fData;
    size_t fSize;
    int fSlot;
    int fFd;
};

} // namespace rs
