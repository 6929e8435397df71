/*
 * Steps a four-word xorshift state to produce numbers, and switches floating-point traps off for a
 * scope. The constructors only set the state words; NextDWORD advances them and NextINT64 draws
 * from it twice, so both consume one sequence. The guard reads the mask, traps and flags before it
 * disables anything, and on destruction clears newly raised flags before traps come back.
 */
#include "rsrandom.h"

#include <cfenv>
#include <fenv.h>

namespace rs {

namespace {
constexpr uint32_t kX0 = 123456789u, kY0 = 362436069u, kZ0 = 521288629u, kW0 = 88675123u;
} // namespace

TRSRandomGenerator::TRSRandomGenerator(uint32_t Seed)
    : fX(Seed ^ kX0), fY((Seed << 8) ^ kY0), fZ((Seed << 16) ^ kZ0), fW((Seed << 24) ^ kW0) {}

TRSRandomGenerator::TRSRandomGenerator(std::string_view Seed) : fX(kX0), fY(kY0), fZ(kZ0), fW(kW0) {
    for (const char ch : Seed) {
        // The cast keeps bytes above 127 positive; a signed char would sign-extend and flip bits
        // above the byte.
        const uint32_t c = static_cast<uint8_t>(ch);
        fX ^= c;
        fY ^= c << 8;
        fZ ^= c << 16;
        fW ^= c << 24;
    }
}

TRSRandomGenerator::TRSRandomGenerator(uint32_t Seed1, uint32_t Seed2, uint32_t Seed3, uint32_t Seed4)
    : fX(Seed1), fY(Seed2), fZ(Seed3), fW(Seed4) {}

uint32_t TRSRandomGenerator::NextDWORD() {
    // From state (1, 0, 0, 0): t = 1 ^ 2048 = 2049, and the new fW is 2049 ^ 8 = 2057.
    const uint32_t t = fX ^ (fX << 11);
    fX = fY;
    fY = fZ;
    fZ = fW;
    fW = fW ^ (fW >> 19) ^ t ^ (t >> 8);
    return fW;
}

int64_t TRSRandomGenerator::NextINT64() {
    // Separate statements fix which draw is the low half; two calls in one expression could run in
    // either order.
    const uint64_t lo = NextDWORD();
    const uint64_t hi = NextDWORD();
    return static_cast<int64_t>((hi << 32) | lo);
}

// ---------------------------------------------------------------------------

namespace {

struct TFEMap {
    int Bit;
    TArithmeticException Exc;
};
constexpr TFEMap kFEMap[] = {
    {FE_INVALID, TArithmeticException::exInvalidOp}, {FE_DIVBYZERO, TArithmeticException::exZeroDivide},
    {FE_OVERFLOW, TArithmeticException::exOverflow}, {FE_UNDERFLOW, TArithmeticException::exUnderflow},
    {FE_INEXACT, TArithmeticException::exPrecision},
};

// The traps enabled on this thread, in <fenv.h> bits (0 where traps cannot be queried).
int EnabledTraps() {
#if defined(__GLIBC__)
    const int e = fegetexcept();
    return e < 0 ? 0 : e;
#else
    return 0;
#endif
}

} // namespace

TArithmeticExceptionMask GetExceptionMask() {
    const int enabled = EnabledTraps();
    TArithmeticExceptionMask mask;
    mask.Include(TArithmeticException::exDenormalized);
    for (const auto& m : kFEMap)
        if ((enabled & m.Bit) == 0)
            mask.Include(m.Exc);
    return mask;
}

TRSFPExceptionsDisabler::TRSFPExceptionsDisabler()
    : fPrevExceptionMask(GetExceptionMask()), fPrevEnabled(EnabledTraps()),
      fPrevFlags(std::fetestexcept(FE_ALL_EXCEPT)) {
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

TRSFPExceptionsDisabler::~TRSFPExceptionsDisabler() {
    // Flags raised while masked must not trap once the traps come back.
    std::feclearexcept(FE_ALL_EXCEPT & ~fPrevFlags);
#if defined(__GLIBC__)
    // Traps that the guarded code enabled itself are removed too, leaving exactly the earlier set.
    fedisableexcept(FE_ALL_EXCEPT & ~fPrevEnabled);
    if (fPrevEnabled != 0)
        feenableexcept(fPrevEnabled);
#endif
}

} // namespace rs
