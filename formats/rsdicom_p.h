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

// PackBits: decodes from Src (SrcLen bytes) until Want bytes are in Dst or the source ends;
// returns the bytes produced and sets Consumed.
int64_t UnpackBits(const uint8_t* Src, int64_t SrcLen, uint8_t* Dst, int64_t Want, int64_t& Consumed);

} // namespace rs::dicom_detail
