#pragma once
// The JPEG 2000 library module (rsjpeg2000_module.cpp, built as the shared object
// kJ2000ModuleFile): OpenJPEG is mapped only by a program that reads or writes its first JPEG
// 2000 image, not by every program that links the formats library. The module's one entry
// returns a table of the library's own calls, which rsjpeg2000.cpp makes through it; the
// table's types are the library's (no type of ours crosses it), and the library is plain C,
// so nothing is thrown across it. The reader's stream callbacks catch what our streams raise.
#include <cstdint>

#include <openjpeg.h>

// Every library call the reader and writer make, listed once. A table member has the call's name
// without the library's prefix and its exact type.
#define RS_J2000_LIBRARY_CALLS(X)                                                                            \
    X(create_decompress)                                                                                     \
    X(create_compress)                                                                                       \
    X(destroy_codec)                                                                                         \
    X(set_info_handler)                                                                                      \
    X(set_warning_handler)                                                                                   \
    X(set_error_handler)                                                                                     \
    X(set_default_decoder_parameters)                                                                        \
    X(set_default_encoder_parameters)                                                                        \
    X(setup_decoder)                                                                                         \
    X(setup_encoder)                                                                                         \
    X(decoder_set_strict_mode)                                                                               \
    X(codec_set_threads)                                                                                     \
    X(read_header)                                                                                           \
    X(get_cstr_info)                                                                                         \
    X(destroy_cstr_info)                                                                                     \
    X(set_decoded_resolution_factor)                                                                         \
    X(decode)                                                                                                \
    X(end_decompress)                                                                                        \
    X(image_create)                                                                                          \
    X(image_destroy)                                                                                         \
    X(start_compress)                                                                                        \
    X(encode)                                                                                                \
    X(end_compress)                                                                                          \
    X(stream_create)                                                                                         \
    X(stream_destroy)                                                                                        \
    X(stream_set_user_data)                                                                                  \
    X(stream_set_user_data_length)                                                                           \
    X(stream_set_read_function)                                                                              \
    X(stream_set_write_function)                                                                             \
    X(stream_set_skip_function)                                                                              \
    X(stream_set_seek_function)

extern "C" {

typedef struct TRsJ2000Table {
    uint32_t Size; // sizeof(TRsJ2000Table) of the module's build
#define RS_J2000_TABLE_MEMBER(Name) decltype(&::opj_##Name) Name;
    RS_J2000_LIBRARY_CALLS(RS_J2000_TABLE_MEMBER)
#undef RS_J2000_TABLE_MEMBER
} TRsJ2000Table;

// The module's one entry: its table.
typedef const void* (*TRsJ2000TableProc)(void);
}

namespace rs {

inline constexpr const char* kJ2000ModuleFile = "rsjpeg2000.so";
inline constexpr const char* kJ2000TableEntry = "RsJPEG2000Table";

} // namespace rs
