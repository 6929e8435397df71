#pragma once
// The transition engine's events, its timing curves and the name of its camera moves, for
// headers that pass them on (a view's events and its transition calls) without the table of
// effects (rstransitiontypes.h, which defines the camera moves).
#include <cstdint>
#include <functional>

namespace rs {

class TBitmap;
class TObject;
class TRSTransitionEffects;

// A step of a running transition (0 to 1024).
using TRSTransitionStepEvent = std::function<void(TObject* Sender, int32_t Step)>;
// A frame drawn into Bitmap, before it goes to the owner's canvas.
using TRSOnTransitionPaint = std::function<void(TObject* Sender, const TBitmap* Bitmap,
                                                TRSTransitionEffects* Transition, int32_t Step)>;

// How a transition's steps are spread over its duration.
enum class TRSTransitionTiming : uint8_t { rsttLinear = 0, rsttExponential = 1, rsttLogarithmic = 2 };

enum class TRSPanZoomType : uint8_t;

} // namespace rs
