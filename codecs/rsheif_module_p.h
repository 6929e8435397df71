#pragma once
// The HEIF/AVIF module (rsheif_module.cpp, built as rsheif.so): libheif and its decoders
// (x265, libde265, dav1d, aom and what they need) are mapped at the first HEIF or AVIF file a
// program reads. Its one entry returns the table of the libheif entry points rsheif.cpp calls;
// there they keep their names (rsmodulelib_p.h). Content tests need no module.
#include <libheif/heif.h>

#include <cstdint>

#include "rsmodulelib_p.h"

#define RS_HEIF_ENTRIES(X)                                                                                   \
    X(heif_init)                                                                                             \
    X(heif_get_version)                                                                                      \
    X(heif_context_alloc)                                                                                    \
    X(heif_context_free)                                                                                     \
    X(heif_context_read_from_memory_without_copy)                                                            \
    X(heif_context_get_number_of_top_level_images)                                                           \
    X(heif_context_get_list_of_top_level_image_IDs)                                                          \
    X(heif_context_get_primary_image_ID)                                                                     \
    X(heif_context_get_image_handle)                                                                         \
    X(heif_image_handle_release)                                                                             \
    X(heif_image_handle_get_width)                                                                           \
    X(heif_image_handle_get_height)                                                                          \
    X(heif_image_handle_has_alpha_channel)                                                                   \
    X(heif_image_handle_get_luma_bits_per_pixel)                                                             \
    X(heif_image_handle_get_number_of_metadata_blocks)                                                       \
    X(heif_image_handle_get_list_of_metadata_block_IDs)                                                      \
    X(heif_image_handle_get_metadata_content_type)                                                           \
    X(heif_image_handle_get_metadata_size)                                                                   \
    X(heif_image_handle_get_metadata)                                                                        \
    X(heif_image_handle_get_color_profile_type)                                                              \
    X(heif_image_handle_get_raw_color_profile_size)                                                          \
    X(heif_image_handle_get_raw_color_profile)                                                               \
    X(heif_image_handle_get_number_of_thumbnails)                                                            \
    X(heif_image_handle_get_list_of_thumbnail_IDs)                                                           \
    X(heif_image_handle_get_thumbnail)                                                                       \
    X(heif_decoding_options_alloc)                                                                           \
    X(heif_decoding_options_free)                                                                            \
    X(heif_decode_image)                                                                                     \
    X(heif_image_release)                                                                                    \
    X(heif_image_get_plane_readonly)                                                                         \
    X(heif_image_get_width)                                                                                  \
    X(heif_image_get_height)                                                                                 \
    X(heif_image_get_bits_per_pixel_range)

extern "C" {
typedef struct TRsHeifTable {
    uint32_t Size; // sizeof(TRsHeifTable) of the module's build
    RS_HEIF_ENTRIES(RS_MODULE_TABLE_FIELD)
} TRsHeifTable;
}

namespace rs {

struct THeifModule {
    using Table = TRsHeifTable;
    static constexpr const char* File = "rsheif.so";
    static constexpr const char* Entry = "RsHeifTable";
};

#define RS_HEIF_CALL(Name) RS_MODULE_CALL(THeifModule, Name)
RS_HEIF_ENTRIES(RS_HEIF_CALL)
#undef RS_HEIF_CALL

} // namespace rs
