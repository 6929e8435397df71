#pragma once
// The camera RAW decoder module (rscameraraw_module.cpp, built as the shared object
// kRAWModuleFile): LibRaw and what it pulls in (OpenMP's run time, the colour management
// library) are mapped only by a program that reads or tests its first camera RAW file. The
// module's one entry returns a table of plain C calls over one decoder. A decoder is the
// library's data record (libraw_data_t), whose fields the reader reads as it did the library
// object's; the calls are the library object's members of the same purpose. No type of ours
// crosses the table, and every call catches what the library throws (a failure code, a null
// result). The progress callback is the reader's and must not throw.
#include <cstddef>
#include <cstdint>

#include <libraw/libraw_types.h>

extern "C" {

// Input read in place, without a copy: Read fills Buffer with up to Bytes bytes from Position
// (counted from the input's start) and returns how many it gave (0 at the end), or -1 on a
// failure. It must not throw.
typedef struct TRsRAWSource {
    void* Context;
    int64_t (*Read)(void* Context, int64_t Position, void* Buffer, int64_t Bytes);
    int64_t Size;
} TRsRAWSource;

typedef struct TRsRAWTable {
    uint32_t Size; // sizeof(TRsRAWTable) of the module's build

    // A new decoder with the library's option Flags; null when it cannot be made.
    libraw_data_t* (*Create)(unsigned Flags);
    void (*Free)(libraw_data_t* Decoder);
    // Progress: Callback(Context, ...) at each stage; nonzero stops the decode.
    void (*SetProgressHandler)(libraw_data_t* Decoder, progress_callback Callback, void* Context);
    // LIBRAW_SUCCESS or the library's error code: Source is read in place and must outlive
    // the decoder.
    int (*OpenSource)(libraw_data_t* Decoder, const TRsRAWSource* Source);
    // The size and layout of the image the processing step would make.
    void (*GetMemImageFormat)(libraw_data_t* Decoder, int* Width, int* Height, int* Colors, int* Bps);
    int (*Unpack)(libraw_data_t* Decoder);
    int (*UnpackThumb)(libraw_data_t* Decoder);
    int (*DcrawProcess)(libraw_data_t* Decoder);
    // The processed image or the preview in memory, freed by ClearMem; null on failure (Error
    // then holds the code).
    libraw_processed_image_t* (*MakeMemImage)(libraw_data_t* Decoder, int* Error);
    libraw_processed_image_t* (*MakeMemThumb)(libraw_data_t* Decoder, int* Error);
    void (*ClearMem)(libraw_processed_image_t* Image);
    // The processed image written straight into the caller's rows (the layout GetMemImageFormat
    // gives; Stride bytes from one row's start to the next, negative for rows stored bottom
    // up; Bgr: blue first), without an intermediate image: LIBRAW_SUCCESS or the error code.
    int (*CopyMemImage)(libraw_data_t* Decoder, void* Scan0, int Stride, int Bgr);
    // Releases what processing has consumed, once the image is processed: the input (the
    // caller's data may then go) and the unpacked raw samples.
    void (*ReleaseInput)(libraw_data_t* Decoder);
    // The number of worker threads the library's parallel steps use in the calling thread's
    // later calls (at least 1).
    void (*SetThreads)(int Threads);
} TRsRAWTable;

// The module's one entry: its table.
typedef const void* (*TRsRAWTableProc)(void);
}

namespace rs {

inline constexpr const char* kRAWModuleFile = "rscameraraw.so";
inline constexpr const char* kRAWTableEntry = "RsCameraRAWTable";

} // namespace rs
