#pragma once
// A reproducible pseudo-random generator and a guard that masks floating-point
// exceptions around calls into code the components do not control.
#include <cstdint>
#include <string_view>

#include "sysutils.h"
#include "tset.h"

namespace rs {

// Marsaglia's xorshift128. The whole sequence follows from the four state words, so the
// same seeds give the same sequence on every machine. Not for secrets: the state can be
// recovered from four outputs. No lock: each generator belongs to one thread. A copy
// continues the same sequence independently.
class TRSRandomGenerator : public TObject {
  public:
    // x = Seed xor 123456789, y = (Seed shl 8) xor 362436069,
    // z = (Seed shl 16) xor 521288629, w = (Seed shl 24) xor 88675123.
    explicit TRSRandomGenerator(uint32_t Seed = 0);
    // Starts from the state of seed 0 and folds every byte c of the text in:
    // x ^= c, y ^= c shl 8, z ^= c shl 16, w ^= c shl 24. The bytes are not mixed, so
    // texts holding the same bytes in another order give the same state.
    explicit TRSRandomGenerator(std::string_view Seed);
    // The state words as given.
    TRSRandomGenerator(uint32_t Seed1, uint32_t Seed2, uint32_t Seed3, uint32_t Seed4);

    // One xorshift128 step; returns the new w.
    uint32_t NextDWORD();
    // Two steps: the first result is the low, the second the high 32 bits.
    int64_t NextINT64();

    uint32_t x() const { return fX; }
    uint32_t y() const { return fY; }
    uint32_t z() const { return fZ; }
    uint32_t w() const { return fW; }

  private:
    uint32_t fX, fY, fZ, fW;
};

// The processor's arithmetic exceptions, as the class library names them.
enum class TArithmeticException : uint8_t {
    exInvalidOp = 0,
    exDenormalized = 1,
    exZeroDivide = 2,
    exOverflow = 3,
    exUnderflow = 4,
    exPrecision = 5,
};
using TArithmeticExceptionMask = TSet<TArithmeticException, 6>;

// The exceptions that are currently masked (do not trap) on this thread. Denormalised
// operands are never trapped on this platform, so exDenormalized is always reported masked.
TArithmeticExceptionMask GetExceptionMask();

// Masks every floating-point exception of the calling thread for its lifetime; the
// destructor restores the mask found at construction and clears the exception flags
// that were raised inside (a pending flag would otherwise trap at the next instruction
// once unmasked). The mask is per thread: destroy the guard on the thread that created
// it, nested guards in reverse order (a scoped object does both).
class TRSFPExceptionsDisabler : public TObject {
  public:
    TRSFPExceptionsDisabler();
    ~TRSFPExceptionsDisabler() override;
    TRSFPExceptionsDisabler(const TRSFPExceptionsDisabler&) = delete;
    TRSFPExceptionsDisabler& operator=(const TRSFPExceptionsDisabler&) = delete;

    // The mask as it was before this guard was created.
    TArithmeticExceptionMask PrevExceptionMask() const { return fPrevExceptionMask; }

  private:
    TArithmeticExceptionMask fPrevExceptionMask;
    int fPrevEnabled = 0; // traps enabled before, in <fenv.h> bits
    int fPrevFlags = 0;   // exception flags set before, in <fenv.h> bits
};

} // namespace rs
