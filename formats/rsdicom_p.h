#pragma once
// Helpers shared by the DICOM reader's units.
#include <cstdint>
#include <string>

#include "rsdicomtags.h"

namespace rs::dicom_detail {

uint16_t Swap16(uint16_t v);
uint32_t Swap32(uint32_t v);
// Explicit representations with a reserved word and a 32-bit length.
bool HasLongLength(TRSDicomTagType T);
// Without leading and trailing spaces and control bytes.
std::string TrimText(const std::string& S);
// The text up to the first backslash as a number (either decimal separator), else Default.
double FirstDicomValue(const std::string& S, double Default);

// A PackBits segment decoded a piece at a time: each Read continues where the previous one
// stopped, also inside a run, so a frame's segments can be decoded row by row side by side.
class TPackBitsReader {
  public:
    TPackBitsReader() = default;
    TPackBitsReader(const uint8_t* Src, int64_t SrcLen) : fSrc(Src), fLen(SrcLen) {}
    // Fills Dst with up to N bytes; fewer only when the source ends.
    int64_t Read(uint8_t* Dst, int64_t N);

  private:
    const uint8_t* fSrc = nullptr;
    int64_t fLen = 0, fAt = 0;
    int64_t fLiteral = 0; // literal bytes still to copy from fSrc + fAt
    int64_t fRepeat = 0;  // copies of fValue still to produce
    uint8_t fValue = 0;
};

} // namespace rs::dicom_detail
