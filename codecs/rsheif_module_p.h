#pragma once
// The HEIF/AVIF module (rsheif_module.cpp, built as rsheif.so): libheif and its decoders
// (x265, libde265, dav1d, aom and what they need) are mapped at the first HEIF or AVIF file a
// program reads. Its one entry returns the table of the libheif entry points rsheif.cpp calls;
// there they keep their names (rsmodulelib_p.h). Content tests need no module.
//
// The module also makes the HEVC decoder's memory come zero-filled before the first decode
// (rsheif_module_zerofill.cpp): the decoder leaves the parts of a damaged picture it never
// reaches as whatever memory held, and the library reports the picture whole.
#include <libheif/heif.h>

#include <cstdint>

#include "rsmodulelib_p.h"

extern "C" {
// Points the HEVC decoder library's allocations at zero-filling ones; 1 when done (0: the
// library is not loaded or its imports could not be changed).
int RsHeifZeroFillDecoderMemory(void);
}

#define RS_HEIF_ENTRIES(X, A)                                                                                \
    X(A, heif_init)                                                                                          \
    X(A, heif_get_version)                                                                                   \
    X(A, heif_context_alloc)                                                                                 \
    X(A, heif_context_free)                                                                                  \
    X(A, heif_context_read_from_memory_without_copy)                                                         \
    X(A, heif_context_set_maximum_image_size_limit)                                                          \
    X(A, heif_context_get_number_of_top_level_images)                                                        \
    X(A, heif_context_get_list_of_top_level_image_IDs)                                                       \
    X(A, heif_context_get_primary_image_ID)                                                                  \
    X(A, heif_context_get_image_handle)                                                                      \
    X(A, heif_image_handle_release)                                                                          \
    X(A, heif_image_handle_get_width)                                                                        \
    X(A, heif_image_handle_get_height)                                                                       \
    X(A, heif_image_handle_get_ispe_width)                                                                   \
    X(A, heif_image_handle_get_ispe_height)                                                                  \
    X(A, heif_image_handle_has_alpha_channel)                                                                \
    X(A, heif_image_handle_get_luma_bits_per_pixel)                                                          \
    X(A, heif_image_handle_get_number_of_metadata_blocks)                                                    \
    X(A, heif_image_handle_get_list_of_metadata_block_IDs)                                                   \
    X(A, heif_image_handle_get_metadata_content_type)                                                        \
    X(A, heif_image_handle_get_metadata_size)                                                                \
    X(A, heif_image_handle_get_metadata)                                                                     \
    X(A, heif_image_handle_get_color_profile_type)                                                           \
    X(A, heif_image_handle_get_raw_color_profile_size)                                                       \
    X(A, heif_image_handle_get_raw_color_profile)                                                            \
    X(A, heif_image_handle_get_number_of_thumbnails)                                                         \
    X(A, heif_image_handle_get_list_of_thumbnail_IDs)                                                        \
    X(A, heif_image_handle_get_thumbnail)                                                                    \
    X(A, heif_decoding_options_alloc)                                                                        \
    X(A, heif_decoding_options_free)                                                                         \
    X(A, heif_decode_image)                                                                                  \
    X(A, heif_image_release)                                                                                 \
    X(A, heif_image_get_plane_readonly)                                                                      \
    X(A, heif_image_get_width)                                                                               \
    X(A, heif_image_get_height)                                                                              \
    X(A, heif_image_get_bits_per_pixel_range)                                                                \
    X(A, RsHeifZeroFillDecoderMemory)

RS_DECLARE_LIBRARY_MODULE(TRsHeifTable, THeifModule, "rsheif.so", "RsHeifTable", RS_HEIF_ENTRIES)
