#pragma once
// The registration keys of the view's interaction tools and what the view needs to know of
// each (the modes it serves, its setup, its order). The view keeps no list of its own: it
// learns the tools from RegisterViewToolKinds, which RegisterViewTools calls, and a library
// or a test may register further kinds under keys of its own (numbers from
// kFirstFreeToolKey up).
#include "rsxuserinteractions.h"

namespace rs {

inline constexpr TRSInteractionTool rsitCrop{0};
inline constexpr TRSInteractionTool rsitBrush{1};
inline constexpr TRSInteractionTool rsitRetouch{2};
inline constexpr TRSInteractionTool rsitClone{3};
inline constexpr TRSInteractionTool rsitRotate{4};
inline constexpr TRSInteractionTool rsitFill{5};
inline constexpr TRSInteractionTool rsitLayerCreate{6};
inline constexpr TRSInteractionTool rsitLayerPoints{7};
inline constexpr TRSInteractionTool rsitButtonParams{8};
inline constexpr TRSInteractionTool rsitPdfViewer{9};
// The view's cursors the tools show: the four turning cursors by the quarter the pointer is
// in, and the move cursor.
inline constexpr int32_t kToolCursorUpperLeft = 1814, kToolCursorLowerLeft = 1811,
                         kToolCursorUpperRight = 1812, kToolCursorLowerRight = 1813, kToolCursorMove = 1790;
// The turning cursor for a pointer at (X, Y) around the centre; 0 exactly on an axis.
inline int32_t ToolRotateCursor(double X, double Y, double CenterX, double CenterY) {
    if (X == CenterX || Y == CenterY)
        return 0;
    const bool left = X < CenterX, up = Y < CenterY;
    return left ? (up ? kToolCursorUpperLeft : kToolCursorLowerLeft)
                : (up ? kToolCursorUpperRight : kToolCursorLowerRight);
}

// Keys below this number are this library's.
inline constexpr int kFirstFreeToolKey = 32;

// Registers the kinds of the tools above (crop, brush, retouch, clone, rotate, fill, layer
// creation, layer points, overlay buttons, PDF viewer, in that order: the order a view makes
// and drives them), with no factories; the tools' own registrations add those.
void RegisterViewToolKinds();

// The modes the tools serve as rows of the command registry (rscommands.h), "tool.<mode>",
// category "view tools", captioned with message words: each puts an image view (the target)
// into its mode; enabled when the mode's tool is at hand, checked while the view is in it.
// RegisterViewTools registers them.
void RegisterViewToolCommands();

} // namespace rs
