#pragma once
// The 12-bit JPEG decoder module (rsjpeg12_module.cpp, built as the shared object
// kJPEG12ModuleFile): its library chain maps tens of megabytes of text-conversion data at
// load, so a program maps it only when it decodes the first 12-bit frame. The module's
// one entry has a plain C form: no exception and no type of ours crosses it.
#include <cstdint>

extern "C" {
// Decodes the whole JPEG Data (Size bytes, which the decoder may not keep) into Out, OutBytes bytes of 16-bit
// samples with the components interleaved. YCbCr nonzero: the data are YCbCr, turned into RGB. Returns 0 on
// success, nonzero for data the decoder refuses (and for a failed allocation).
typedef int32_t (*TRSJPEG12DecodeProc)(uint8_t* Data, uint32_t Size, uint16_t* Out, uint32_t OutBytes,
                                       int32_t YCbCr);
}

namespace rs {

inline constexpr const char* kJPEG12ModuleFile = "rsjpeg12.so";
inline constexpr const char* kJPEG12DecodeEntry = "RsJPEG12Decode";

} // namespace rs
