#pragma once
// The JPEG XR module (rsjxr_module.cpp, built as rsjxr.so): jxrlib's glue and codec libraries
// are mapped at the first JPEG XR file a program reads or writes. Its one entry returns the
// table of the jxrlib functions rsjxr.cpp calls; there they keep their names
// (rsmodulelib_p.h). The decoder's and encoder's own members are function pointers of the
// library's objects and need no entry. Include this header after the standard ones: the
// library's headers define min and max as macros (undone here).
#include <cstdint>

#include "rsmodulelib_p.h"

#include <JXRGlue.h>
#undef min
#undef max

#define RS_JXR_ENTRIES(X, A)                                                                                 \
    X(A, CreateWS_Memory)                                                                                    \
    X(A, PKImageDecode_Create_WMP)                                                                           \
    X(A, PKImageEncode_Create_WMP)

RS_DECLARE_LIBRARY_MODULE(TRsJxrTable, TJxrModule, "rsjxr.so", "RsJxrTable", RS_JXR_ENTRIES)

namespace rs {

// The pixel-format identifiers we read and write. They are part of the format (the container
// stores them, tag 0xBC01), so they are constants here rather than the library's data; a test
// compares them with the library's.
#define RS_JXR_FORMAT(Name, Last)                                                                            \
    inline constexpr PKPixelFormatGUID Name{                                                                 \
        0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, Last}};
RS_JXR_FORMAT(GUID_PKPixelFormatBlackWhite, 0x05)
RS_JXR_FORMAT(GUID_PKPixelFormat8bppGray, 0x08)
RS_JXR_FORMAT(GUID_PKPixelFormat16bppGray, 0x0b)
RS_JXR_FORMAT(GUID_PKPixelFormat24bppBGR, 0x0c)
RS_JXR_FORMAT(GUID_PKPixelFormat24bppRGB, 0x0d)
RS_JXR_FORMAT(GUID_PKPixelFormat32bppBGR, 0x0e)
RS_JXR_FORMAT(GUID_PKPixelFormat32bppBGRA, 0x0f)
RS_JXR_FORMAT(GUID_PKPixelFormat48bppRGB, 0x15)
RS_JXR_FORMAT(GUID_PKPixelFormat64bppRGBA, 0x16)
#undef RS_JXR_FORMAT
inline constexpr PKPixelFormatGUID GUID_PKPixelFormat32bppRGBA{
    0xf5c7ad2d, 0x6a8d, 0x43dd, {0xa7, 0xa8, 0xa2, 0x99, 0x35, 0x26, 0x1a, 0xe9}};

} // namespace rs
