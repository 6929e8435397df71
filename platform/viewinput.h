#pragma once
// Pen and touch input of a view control, as records in the shape the window system's pointer
// and gesture messages have: a pen update with its pointer flags, screen position and
// pressure; a gesture step with its id, flags, location and 64-bit argument; and the list
// of gestures a window asks for. The Qt side (tablet events, pinch and pan gestures) is
// translated into these in platform/viewinput.cpp.
#include <cstdint>
#include <vector>

#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

// The pointer flags of a pen update (bit values of the pointer messages).
inline constexpr uint32_t kPointerFlagNew = 0x1, kPointerFlagInRange = 0x2, kPointerFlagInContact = 0x4,
                          kPointerFlagFirstButton = 0x10, kPointerFlagSecondButton = 0x20,
                          kPointerFlagThirdButton = 0x40, kPointerFlagFourthButton = 0x80,
                          kPointerFlagFifthButton = 0x100, kPointerFlagPrimary = 0x2000,
                          kPointerFlagConfidence = 0x4000, kPointerFlagCanceled = 0x8000;
// The largest pen pressure.
inline constexpr uint32_t kPenPressureMax = 1024;

// One update of a pen over the control.
struct TPenPointerInfo {
    uint32_t PointerFlags = 0;
    TPoint ScreenPos;      // screen pixels
    uint32_t Pressure = 0; // 0 .. kPenPressureMax
    int32_t Rotation = 0;  // degrees, 0 .. 359
    int32_t TiltX = 0;     // degrees, -90 .. 90
    int32_t TiltY = 0;
    TShiftState Shift; // Shift, Ctrl and Alt as the update found them
};

// Gesture ids and flags (values of the gesture messages).
inline constexpr uint32_t kGestureIdBegin = 1, kGestureIdEnd = 2, kGestureIdZoom = 3, kGestureIdPan = 4,
                          kGestureIdRotate = 5, kGestureIdTwoFingerTap = 6, kGestureIdPressAndTap = 7;
inline constexpr uint32_t kGestureFlagBegin = 1, kGestureFlagInertia = 2, kGestureFlagEnd = 4;

// One step of a gesture. Zoom: Arguments is the distance between the fingers. Pan: Location
// is where the fingers are now. Rotate: Arguments is the angle turned since the begin, coded
// as RotateArgumentFromAngle does.
struct TGestureInfo {
    uint32_t Flags = 0;
    uint32_t ID = 0;
    TPoint Location; // screen pixels
    uint64_t Arguments = 0;
};

// What a window asks for: gesture ID, the forms it wants and those it blocks.
struct TGestureConfig {
    uint32_t ID = 0;
    uint32_t Want = 0;
    uint32_t Block = 0;
    friend bool operator==(const TGestureConfig&, const TGestureConfig&) = default;
};

// The angle code of a rotate step: (Radians + 2 pi) / (4 pi) x 65535, within 0 .. 65535; and
// back (Argument / 65535 x 4 pi - 2 pi).
uint64_t RotateArgumentFromAngle(double Radians);
double RotateAngleFromArgument(uint64_t Argument);

// A gesture as the platform's recognisers report it, for the translation into steps and for
// tests that send one.
enum class TTouchGestureKind : uint8_t { tgPinch, tgPan };
enum class TTouchGesturePhase : uint8_t { tpStarted, tpUpdated, tpFinished };
struct TTouchGesture {
    TTouchGestureKind Kind = TTouchGestureKind::tgPinch;
    TTouchGesturePhase Phase = TTouchGesturePhase::tpStarted;
    TPoint Point;             // pinch: the centre; pan: where it started (screen pixels)
    double ScaleFactor = 1.0; // pinch: the scale since the start
    double RotationAngle = 0; // pinch: degrees turned since the start
    TPoint Offset;            // pan: the move since the start
};
// The distance a pinch's scale 1 stands for (the recognisers give scales, not distances).
inline constexpr int32_t kPinchUnitDistance = 1000;
// The steps a gesture gives: a pinch gives a zoom and a rotate step, a pan a pan step; the
// start carries the begin flag, the finish the end flag.
std::vector<TGestureInfo> GestureSteps(const TTouchGesture& Gesture);

// How a synthesised pen update moves (tests and automation).
enum class TTabletAction : uint8_t { taPress, taMove, taRelease, taHover };

} // namespace rs
