#pragma once
// A touch gesture's step as the views offer it to the application (TRSRastrumGestureEvent)
// under the names a view's header needs, without the gesture options (rsviewgestures.h, which
// defines the enumerations).
#include <cstdint>
#include <functional>

#include "graphics_types.h"
#include "tset.h"

namespace rs {

class TObject;

enum class TRSGestureFlag : uint8_t;
using TRSGestureFlags = TSet<TRSGestureFlag, 8>;
enum class TRSGestureID : uint8_t;
using TRSRastrumGestureEvent = std::function<void(
    TObject* Sender, TRSGestureFlags Flags, TRSGestureID ID, TPoint Location, int32_t Value, int32_t InertiaX,
    int32_t InertiaY, int32_t PressAndTapDistance, bool& Handled)>;

} // namespace rs
