#pragma once
// Streams the components use beside the class library's own: a file stream that saves
// safely, a read-only stream over caller-owned memory, a counting stream that stores
// nothing, a write-only stream that computes a message digest, and a block copy with
// progress.
#include <cstdint>
#include <memory>
#include <string>

#include "classes.h"
#include "hash.h"
#include "rsdefs.h"
#include "safesave.h"

namespace rs {

// A file stream over a descriptor it owns.
//
// Mode fmCreate ($FF00) prepares a new content for FileName: the bytes go to a temporary
// file in the same folder (created exclusively, mode 0600, unpredictable name), and only
// Commit puts it in place of FileName, with the permissions of the file it replaces. An
// existing file is therefore never truncated before the new content is complete, and a
// failed save leaves it as it was. The destructor commits a stream that was neither
// committed nor discarded, unless it runs while an exception unwinds (then it discards);
// it cannot report a failure, so savers call Commit themselves.
//
// Any other Mode opens an existing file with the access in bits 0-1 (0 read, 1 write,
// 2 read and write); the sharing bits 4-7 are checked for validity ($00-$40) but lock
// nothing (POSIX has no share modes).
//
// Failures raise EFCreateError "Cannot create file "<full path>". <system text>" or
// EFOpenError "Cannot open file "<full path>". <system text>".
class TRSWideFileStream : public TFileStream {
  public:
    // Create mode saves through the class library's file stream (a new file that replaces
    // FileName only on Commit); the open modes ignore the bits above the sharing ones.
    TRSWideFileStream(const std::string& AFileName, uint16_t Mode);
};

// A read-only stream over a block of memory the caller owns and keeps alive; the stream
// never allocates, grows or frees it. Write writes nothing and returns 0 (so WriteBuffer
// raises the write error); SetSize does nothing.
class TRSMemStream : public TCustomMemoryStream {
  public:
    TRSMemStream(const void* Ptr, int64_t ASize);
    int64_t Write(const void* Buffer, int64_t Count) override;
    void SetSize(int64_t NewSize) override;
};

// A stream that stores nothing and counts: Read and Write move the position by Count
// without touching the buffer, and the size is the highest position ever reached. It
// measures how many bytes a writer would produce.
class TNulStream : public TStream {
  public:
    TNulStream() = default;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // From the beginning the position becomes Offset, from the current position Offset is
    // added (both raise the size when they pass it); from the end the position becomes
    // the size less |Offset|. Positions never go below 0.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

  private:
    int64_t fposition = 0;
    int64_t fsize = 0;
};

// Algorithm identifiers accepted by TRSHashStream.
constexpr uint32_t CALG_MD5 = 0x8003;
constexpr uint32_t CALG_SHA1 = 0x8004;
constexpr uint32_t CALG_SHA_256 = 0x800C;
constexpr uint32_t CALG_SHA_384 = 0x800D;
constexpr uint32_t CALG_SHA_512 = 0x800E;

// A write-only stream that feeds a message digest.
//
// Buffered, it keeps everything written (or loaded) in memory, can be read, sought, saved
// and loaded, and hashes the whole content in GetHash. Not buffered, it hashes on the fly
// and keeps nothing; Read, Seek (and so Position and Size), SaveToStream and LoadFromStream
// raise. Failures raise ERSException.
class TRSHashStream : public TStream {
  public:
    // AlgId one of the CALG_ constants; any other raises "Unable to create Crypto Hash".
    TRSHashStream(uint32_t AlgId, bool Buffered);
    ~TRSHashStream() override;

    int64_t Read(void* Buffer, int64_t Count) override;
    // Raises "Unable to add hash data" after GetHash.
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    // Finishes the digest and returns it as lower-case hexadecimal text (40 characters for
    // SHA-1). Later calls return the same text; nothing can be written after the first.
    std::string GetHash();

    bool Buffered() const { return m_MemStream != nullptr; }
    void SaveToStream(TStream& Stream);
    void SaveToFile(const std::string& FileName);
    // Replaces the kept bytes by the whole content of Stream (from its start) or of a file.
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const std::string& FileName);

  private:
    std::unique_ptr<TMemoryStream> m_MemStream;
    THash m_CryptHash;
    std::string fDigest; // set by the first GetHash
};

// Copies Count bytes from the current position of Source to Dest, or, when Count is 0, the
// whole of Source from position 0; never more than Source has left (except for hash
// streams, whose size cannot be asked). Copies in blocks of at most 196,607 bytes. When
// OnProgress is set and the copy is at least 10 MiB, reports the percentage of whole
// 10 MiB units done each time it changes. Returns the number of bytes copied; the read
// and write errors of ReadBuffer and WriteBuffer pass to the caller.
int64_t CopyStreamWithProgress(TStream& Dest, TStream& Source, int64_t Count, TObject* Sender,
                               const TRSProgressEvent& OnProgress);

} // namespace rs
