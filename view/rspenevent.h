#pragma once
// Pen input as the image view offers it to the application (TRSPointerEvent,
// TRSPointerExEvent) and what the view keeps between pen updates, without the gesture options
// (rsviewgestures.h).
#include <cstdint>
#include <functional>

#include "graphics_types.h"
#include "rsinteractevents.h"
#include "tset.h"
#include "uitypes.h"

namespace rs {

class TObject;
struct TPenPointerInfo;

// The pointer flags of a pen update, bit by bit.
enum class TRSPointerFlag : uint8_t {
    ptrNew,
    ptrInRange,
    ptrContact,
    ptrPrimaryAction,
    ptrSecondaryAction,
    ptrThirdButton,
    ptrFourthButton,
    ptrFifthButton,
    ptrPrimaryPointer,
    ptrConfident,
    ptrCanceled,
};
using TRSPointerFlags = TSet<TRSPointerFlag, 16>;

using TRSPointerEvent = std::function<void(TObject* Sender, TRSPointerEventType Event, TMouseButton Button,
                                           TShiftState Shift, int32_t X, int32_t Y, int32_t Pressure)>;
// The handler may change Event, Button and Shift for what follows (the cursor tools).
using TRSPointerExEvent = std::function<void(
    TObject* Sender, TRSPointerEventType& Event, TMouseButton& Button, TShiftState& Shift, int32_t X,
    int32_t Y, int32_t Pressure, TRSPointerFlags Flags, const TPenPointerInfo& Info)>;

// What the view keeps between pen updates.
inline constexpr uint32_t kNoPenPressure = 99999;
struct TRSPenState {
    bool PointerDown = false;
    TPoint LastPenPos{0, 0};
    uint32_t LastPenPres = kNoPenPressure;
};

} // namespace rs
