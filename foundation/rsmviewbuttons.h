#pragma once
// The item groups of a view's context menu under the names the thumbnail view's header
// needs, without the settings' other types (rssettings_types.h, which defines the
// enumeration).
#include <cstdint>

#include "tset.h"

namespace rs {

enum class TRastrumMViewButton : uint8_t;
using TRastrumMViewButtons = TSet<TRastrumMViewButton, 32>;
// The item groups of a layer list's context menu.
enum class TRastrumLayerMViewButton : uint8_t;
using TRastrumLayerMViewButtons = TSet<TRastrumLayerMViewButton, 16>;

} // namespace rs
