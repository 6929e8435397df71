#pragma once
// Buffered streams: a block of memory in front of another stream.
//
// TRSBufferedReadStream serves the many small reads of the format readers from memory and
// can present positions relative to where the wrapped stream stood when it was wrapped, so
// that an image embedded in a larger stream reads as if it began at position 0.
// TRSBufferedWriteStream gathers small writes into blocks. Neither owns the wrapped stream.
#include <cstdint>
#include <vector>

#include "classes.h"
#include "rsdefs.h"

namespace rs {

// Read-only buffered view of a stream.
//
// The size of the wrapped stream is read once, at creation; data appended later is not
// seen. While the reader lives the wrapped stream's own position is undefined (each refill
// moves it); the destructor leaves it just after the last byte delivered.
//
// Reads past the end are cut to the bytes available and set OverPosition, which the next
// Read or Seek clears first. When the wrapped stream delivers fewer bytes than its size
// promised (a file truncated meanwhile, a short read), only the bytes actually received
// are served; the rest reads as the end of the data.
//
// A buffer size of 0 makes the reader a pass-through: Read, Seek and Size go straight to
// the wrapped stream, without the relative origin.
class TRSBufferedReadStream : public TStream {
  public:
    // Raises ERSException "Invalid buffer size" for a negative BufferSize.
    TRSBufferedReadStream(TStream& InputStream, int32_t BufferSize, bool UseRelativePosition);
    ~TRSBufferedReadStream() override;
    TRSBufferedReadStream(const TRSBufferedReadStream&) = delete;
    TRSBufferedReadStream& operator=(const TRSBufferedReadStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    // Raises ERSException "TRSBufferedReadStream cannot write!".
    int64_t Write(const void* Buffer, int64_t Count) override;
    // soBeginning counts from the relative origin, soEnd backwards from the end whatever
    // the sign of Offset (10 and -10 both mean ten bytes before the end). The target is
    // kept between the relative origin and the end; reaching or passing the end sets
    // OverPosition. Returns the position less the relative origin.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // The wrapped size (as read at creation) less the relative origin; does not move the
    // position nor touch OverPosition.
    int64_t Size() override;

    // True when the last Read or Seek was cut at the end of the data.
    bool OverPosition() const { return fOverPosition; }

  private:
    void FillBuffer();

    TStream* fStream;
    int32_t fBufferSize = 0;
    std::vector<uint8_t> fMemory;
    int64_t fPosition = 0;    // absolute position of the next byte delivered
    int32_t fPositionBuf = 0; // index of that byte in fMemory
    int32_t fValid = 0;       // bytes of fMemory that hold data
    int64_t fSize = 0;
    int64_t fRelativePosition = 0;
    bool fOverPosition = false;
};

// Write-only buffered front of a stream.
//
// Pending bytes reach the wrapped stream when the buffer is full, on FlushBuffer, on Seek
// (so also through Position and Size) and, as a last resort, in the destructor. Write
// returns the bytes it took into the buffer; when the wrapped stream refuses bytes, the
// refused ones stay pending and Write takes nothing more (so WriteBuffer raises). Call
// FlushBuffer before the end to learn whether everything was written: the destructor
// flushes too but cannot report a failure.
//
// A buffer size of 0 makes the writer a pass-through.
class TRSBufferedWriteStream : public TStream {
  public:
    // Raises ERSException "Invalid buffer size" for a negative BufferSize.
    TRSBufferedWriteStream(TStream& InputStream, int32_t BufferSize);
    ~TRSBufferedWriteStream() override;
    TRSBufferedWriteStream(const TRSBufferedWriteStream&) = delete;
    TRSBufferedWriteStream& operator=(const TRSBufferedWriteStream&) = delete;

    // Raises ERSException "TRSBufferedWriteStream cannot read!".
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Flushes, then seeks the wrapped stream with the same arguments.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    // Writes the pending bytes; raises EWriteError "Stream write error" when the wrapped
    // stream does not take them all (those it refused stay pending).
    void FlushBuffer();
    // Number of bytes waiting in the buffer.
    int32_t Pending() const { return fBufferPos; }

  private:
    bool TryFlush();

    TStream* fStream;
    std::vector<uint8_t> fMemory;
    int32_t fBufferSize = 0;
    int32_t fBufferPos = 0;
};

} // namespace rs
