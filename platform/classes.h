#pragma once
// The class library's streams: the abstract TStream and its handle, file and memory
// kinds, the stream exceptions, and byte-order helpers that read and write numbers
// field by field.
//
// Counts, sizes and positions are 64-bit throughout.
#include <cstdint>
#include <string>
#include <vector>

#include "byteorder.h"
#include "safesave.h"
#include "sysutils.h"

namespace rs {

// Stream errors of the class library.
class EStreamError : public Exception {
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};

// Where a Seek offset counts from.
enum class TSeekOrigin : uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// File-mode word of TFileStream: one access mode, optionally or-ed with one share mode;
// or fmCreate alone, which creates (or truncates) the file for reading and writing.
constexpr uint16_t fmCreate = 0xFF00;
// With fmCreate: a target that is a device, a pipe or a socket is written in place (without
// it such a target is refused: a save never writes into one by accident).
constexpr uint16_t fmWriteSpecial = 0x0008;
// With fmOpenRead: a device, a pipe or a socket is opened and read as it is (the open may wait
// for a writer). Without it, opening for reading takes regular files only: anything else is
// refused at once ("Not a regular file"), so a FIFO with a picture's name never blocks a reader.
constexpr uint16_t fmReadSpecial = 0x0004;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// Abstract stream: a sequence of bytes with a position.
//
// Read and Write move at most Count bytes and return how many moved (0 at the end, on an
// error, or for a negative Count). ReadBuffer and WriteBuffer move exactly Count bytes or
// raise. Seek returns the new position, or -1 when the stream cannot seek.
class TStream : public TObject {
  public:
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }
    // Size through Seek; the position is kept.
    virtual int64_t Size();
    // Changes the size where the stream supports it; the base stream does nothing.
    virtual void SetSize(int64_t NewSize);

    // Reads exactly Count bytes (repeating short reads); raises EReadError
    // "Stream read error" when the stream ends first.
    void ReadBuffer(void* Buffer, int64_t Count);
    // Reads up to Count bytes, repeating short reads; returns how many arrived (fewer only
    // at the end of the stream or on an error).
    int64_t ReadFully(void* Buffer, int64_t Count);
    // Writes exactly Count bytes; raises EWriteError "Stream write error" otherwise.
    void WriteBuffer(const void* Buffer, int64_t Count);

    // Copies Count bytes from the current position of Source; Count 0 (or less) copies the
    // whole of Source from its start. Raises the read or write error when fewer bytes can
    // be moved. Returns the number of bytes copied.
    int64_t CopyFrom(TStream& Source, int64_t Count);
};

// A stream over an open POSIX file descriptor. The descriptor is closed on destruction
// only when the stream was told it owns it.
class THandleStream : public TStream {
  public:
    explicit THandleStream(int AHandle, bool OwnsHandle = false)
        : fHandle(AHandle), fOwnsHandle(OwnsHandle) {}
    ~THandleStream() override;
    THandleStream(const THandleStream&) = delete;
    THandleStream& operator=(const THandleStream&) = delete;

    int Handle() const { return fHandle; }

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override;
    // Truncates or extends the file (extension reads as zeros); raises EStreamError with
    // the system's text when the file cannot be resized. The position is kept unless it
    // lies beyond the new end, where it moves to the end.
    void SetSize(int64_t NewSize) override;

  protected:
    THandleStream() = default;
    void SetHandle(int AHandle, bool OwnsHandle) {
        fHandle = AHandle;
        fOwnsHandle = OwnsHandle;
    }

  private:
    int fHandle = -1;
    bool fOwnsHandle = false;
};

// A stream over a file it opens and owns.
//
// Mode fmCreate (alone or with share bits) writes a new content for the file, open for
// reading and writing, through a safe save (safesave.h): the bytes go to a temporary file
// beside it, and only Commit (or the destructor) puts that in place of the file, with the
// permissions of the file it replaces, or 0644 less the umask for a new one. The old
// content therefore stays whole until the new one is complete, and a save that fails or is
// killed leaves it as it was. A device, a pipe or a socket is written as it is; an existing
// file in a folder that takes no new file has its new content staged elsewhere and copied
// over it on Commit (room reserved first), as nothing else can save it. A symbolic link is
// saved through to the file it names, which a dangling link creates. Otherwise the low two bits choose the
// access (fmOpenRead, fmOpenWrite, fmOpenReadWrite) of an existing file; the share bits are checked for
// validity but do not lock the file (POSIX has no share modes). Failure raises EFCreateError "Cannot create
// file \"<full path>\". <system text>" or EFOpenError "Cannot open file \"<full path>\". <system text>"; a
// folder cannot be opened, and for reading only a regular file can, unless fmReadSpecial is given
// (OpenRegularFile, sysutils.h). The descriptor is close-on-exec.
class TFileStream : public THandleStream {
  public:
    TFileStream(const std::string& AFileName, uint16_t Mode);
    // Commits a pending create, unless an exception is unwinding (then discards); a
    // failure cannot be reported here, so savers call Commit themselves.
    ~TFileStream() override;
    const std::string& FileName() const { return fFileName; }

    // fmCreate: puts the written content in place of the file; raises EFCreateError when
    // that fails (the file keeps its old content). Nothing in the open modes, when the
    // file was written in place, or after a Commit or Discard.
    void Commit();
    // fmCreate: drops the written content; the file keeps its old content.
    void Discard();

  private:
    std::string fFileName;
    TSafeSaveFile fSave;   // fmCreate
    bool fPending = false; // fmCreate, neither committed nor discarded
    int fUncaught = 0;
};

// A stream over a block of memory; the block belongs to the derived class (or its caller).
// The position may be set beyond the end; reading there gives nothing.
class TCustomMemoryStream : public TStream {
  public:
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return fSize; }

    void* Memory() const { return fMemory; }

    // Writes the whole content (regardless of the position) to Stream at its position.
    void SaveToStream(TStream& Stream);
    // Writes the whole content to FileName through a safe save (TFileStream, fmCreate).
    void SaveToFile(const std::string& FileName);

  protected:
    void SetPointer(void* Ptr, int64_t ASize) {
        fMemory = static_cast<uint8_t*>(Ptr);
        fSize = ASize;
    }
    int64_t DataSize() const { return fSize; }
    int64_t fPosition = 0;

  private:
    uint8_t* fMemory = nullptr;
    int64_t fSize = 0;
};

// A growable stream in memory. Capacity grows by doubling; bytes exposed by growing the
// size are zero. Raises EStreamError "Out of memory while expanding memory stream" when
// memory cannot be had.
class TMemoryStream : public TCustomMemoryStream {
  public:
    TMemoryStream() = default;
    ~TMemoryStream() override;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    int64_t Write(const void* Buffer, int64_t Count) override;
    // Resizes the content; a position beyond the new end moves to the end.
    void SetSize(int64_t NewSize) override;

    int64_t Capacity() const { return fCapacity; }
    // Reserves room; a capacity below the size is raised to the size.
    void SetCapacity(int64_t NewCapacity);

    // Empties the stream and releases its memory.
    void Clear();
    // Replaces the content by the whole of Stream (read from its start; a stream that
    // cannot tell its size, such as a pipe, from where it stands to its end); position 0.
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const std::string& FileName);

  protected:
    // Storage hook: makes the block NewCapacity bytes long, keeping the first bytes, and
    // returns it (nullptr for 0 bytes). Raises on failure.
    virtual void* Realloc(int64_t NewCapacity);
    // For destructors of classes that override Realloc: forget the block (which the
    // derived class frees itself) so that this class does not free it.
    void ForgetStorage();

  private:
    void Grow(int64_t Needed);
    int64_t fCapacity = 0;
};

// A memory stream whose storage is a byte vector that can be taken over without copying.
class TBytesStream : public TMemoryStream {
  public:
    TBytesStream() = default;
    explicit TBytesStream(std::vector<uint8_t> ABytes);
    ~TBytesStream() override;
    // The storage; its length is the capacity and may exceed Size().
    const std::vector<uint8_t>& Bytes() const { return fBytes; }
    // Moves the content out (exactly Size() bytes) and empties the stream.
    std::vector<uint8_t> TakeBytes();

  protected:
    void* Realloc(int64_t NewCapacity) override;

  private:
    std::vector<uint8_t> fBytes;
};

// A memory stream over a string, for text built or parsed in memory.
class TStringStream : public TMemoryStream {
  public:
    TStringStream() = default;
    explicit TStringStream(const std::string& AString);
    ~TStringStream() override;
    // The content as a string (exactly Size() bytes).
    std::string DataString() const;

  protected:
    void* Realloc(int64_t NewCapacity) override;

  private:
    std::string fData;
};

// Numbers read from or written to a stream field by field in a stated byte order. Reads
// raise EReadError at the end of the stream, writes EWriteError.
uint8_t ReadByte(TStream& S);
int8_t ReadInt8(TStream& S);
uint16_t ReadWordLE(TStream& S);
uint16_t ReadWordBE(TStream& S);
int16_t ReadInt16LE(TStream& S);
int16_t ReadInt16BE(TStream& S);
uint32_t ReadCardinalLE(TStream& S);
uint32_t ReadCardinalBE(TStream& S);
int32_t ReadInt32LE(TStream& S);
int32_t ReadInt32BE(TStream& S);
uint64_t ReadUInt64LE(TStream& S);
uint64_t ReadUInt64BE(TStream& S);
int64_t ReadInt64LE(TStream& S);
int64_t ReadInt64BE(TStream& S);
float ReadSingleLE(TStream& S);
float ReadSingleBE(TStream& S);
double ReadDoubleLE(TStream& S);
double ReadDoubleBE(TStream& S);
double ReadExtendedLE(TStream& S); // 10-byte extended, see GetExtendedLE

void WriteByte(TStream& S, uint8_t V);
void WriteInt8(TStream& S, int8_t V);
void WriteWordLE(TStream& S, uint16_t V);
void WriteWordBE(TStream& S, uint16_t V);
void WriteInt16LE(TStream& S, int16_t V);
void WriteInt16BE(TStream& S, int16_t V);
void WriteCardinalLE(TStream& S, uint32_t V);
void WriteCardinalBE(TStream& S, uint32_t V);
void WriteInt32LE(TStream& S, int32_t V);
void WriteInt32BE(TStream& S, int32_t V);
void WriteUInt64LE(TStream& S, uint64_t V);
void WriteUInt64BE(TStream& S, uint64_t V);
void WriteInt64LE(TStream& S, int64_t V);
void WriteInt64BE(TStream& S, int64_t V);
void WriteSingleLE(TStream& S, float V);
void WriteSingleBE(TStream& S, float V);
void WriteDoubleLE(TStream& S, double V);
void WriteDoubleBE(TStream& S, double V);
void WriteExtendedLE(TStream& S, double V);

} // namespace rs

// The rest of the class library's general classes.
#include "component.h"
#include "lists.h"
#include "stringlist.h"
