#pragma once
// What the view's interaction tools tell the application (OnUserInteraction) and how pen
// input is reported, without the tools themselves (rsxuserinteractions.h): the names the
// view's events need.
#include <cstdint>
#include <functional>

namespace rs {

class TObject;

// What a tool tells the application through the view's OnUserInteraction, in this order.
enum class TRSUserInteractionEvent : uint8_t {
    rsiCropCreating,
    rsiCropSizing,
    rsiCropMoving,
    rsiCropRotating,
    rsiCropEnacted,
    rsiCropCanceled,
    rsiPaintStart,
    rsiPainting,
    rsiPaintEnd,
    rsiPaintCanceled,
    rsiCloneStart,
    rsiCloning,
    rsiCloneEnd,
    rsiCloneCanceled,
    rsiRetouchStart,
    rsiRetouching,
    rsiRetouchEnd,
    rsiRetouchCanceled,
    rsiRotateStart,
    rsiRotating,
    rsiRotateEnd,
    rsiFlipped,
    rsiRotateCanceled,
    rsiLayerCreateStart,
    rsiLayerCreating,
    rsiLayerCreateEnacted,
    rsiLayerCreateCanceled,
    rsiLayerPointsStart,
    rsiLayerPointAdded,
    rsiLayerPointMoving,
    rsiLayerPointRemoved,
    rsiLayerPointsCreated,
    rsiLayerPointsEdited,
    rsiLayerPointsCanceled,
    rsiMeasuringLength,
    rsiMeasuringArea,
    rsiColorFill,
    rsiAlphaFill,
    rsiColorPickerHover,
    rsiColorPickerClick,
    rsiPdfAction,
    rsiPdfDocChanged,
    rsiPdfFormChanged,
    rsiPdfFieldChanged,
    rsiPdfDocLoaded,
    rsiPdfPageLoaded,
    rsiPdfError,
    rsiPdfViewChanged,
    rsiPdfSelChanged,
    rsiPdfClickedLink,
    rsiPdfFieldEnter,
    rsiPdfFieldLeave,
    rsiPdfHoverText,
    rsiPdfHoverLink,
    rsiPdfHoverField,
    rsiPdfHoverOther,
    rsiPdfPrintPage,
    rsiPdfPrintEnd,
};
inline constexpr int TRSUserInteractionEventCount = 58;
static_assert(static_cast<int>(TRSUserInteractionEvent::rsiPdfPrintEnd) + 1 == TRSUserInteractionEventCount);

using TRSUserInteractionNotify =
    std::function<void(TObject* Sender, TRSUserInteractionEvent Event, int32_t Info)>;

// Pen input as the view reports it (pressure 0..1024): touching, moving in contact, lifted,
// hovering in range, anything else.
enum class TRSPointerEventType : uint8_t { rspeDown, rspeMove, rspeUp, rspeHover, rspeOther };

} // namespace rs
