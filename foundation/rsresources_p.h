#pragma once
// The table of built-in resources (rsresources_data.cpp), read by the registry.
#include <cstddef>
#include <cstdint>
#include <span>

namespace rs {

struct TRSBuiltinResource {
    int32_t Type; // resource type number (RT_*)
    int32_t Id;   // resource number
    const uint8_t* Data;
    size_t Size;
};

std::span<const TRSBuiltinResource> BuiltinResources();

} // namespace rs
