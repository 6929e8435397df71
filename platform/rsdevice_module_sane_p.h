/*
 * Declares the scanner calls as free functions around an opaque RsDevScanner pointer, which Open
 * hands out through its second parameter and the calls other than List take.
 */
#pragma once
// The scanner entries of the device module (rsdevice_module_sane.cpp), gathered into the
// module's table by rsdevice_module.cpp.
#include "rsdevice_module_p.h"

namespace rsdevice_sane {

int32_t List(int32_t LocalOnly, char** List, size_t* Length);
int32_t Open(const char* Name, RsDevScanner** Scanner);
void Close(RsDevScanner* Scanner);
int32_t OptionCount(RsDevScanner* Scanner, int32_t* Count);
int32_t Describe(RsDevScanner* Scanner, int32_t Index, RsDevScanOption* Option, char** Text, size_t* Length);
// Number is a double, which holds any int32_t exactly, so whole 32-bit values pass through it
// unrounded.
int32_t GetValue(RsDevScanner* Scanner, int32_t Index, double* Number, char** Text);
int32_t SetValue(RsDevScanner* Scanner, int32_t Index, double Number, const char* Text, int32_t* Info);
int32_t Start(RsDevScanner* Scanner);
int32_t Parameters(RsDevScanner* Scanner, RsDevScanParameters* Parameters);
// Inside a definition that keeps the parameter name Read, the parameter hides the function.
int32_t Read(RsDevScanner* Scanner, uint8_t* Data, int32_t Max, int32_t* Read);
void Cancel(RsDevScanner* Scanner);

} // namespace rsdevice_sane
