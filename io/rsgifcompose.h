#pragma once
// GIF frames composed as a viewer shows them: each frame drawn on a canvas of the logical
// screen after the previous frame's disposal (restore the background of its area, or the
// picture before it). The I/O component composes the frame it is asked for; the multi-image
// I/O component stores every composed frame.
#include <cstdint>
#include <memory>

#include "graphics_types.h"
#include "rsioparams.h"

namespace rs {

class TRSBitmap;

// What one frame leaves for the next: the canvas (rs24RGB with an alpha channel), the
// picture a "restore previous" disposal goes back to, and the frame's disposal and area.
struct TRSGIFComposeState {
    std::unique_ptr<TRSBitmap> Canvas;
    std::unique_ptr<TRSBitmap> Saved;
    TRSGIFAction Action = TRSGIFAction::ioGIF_None;
    TRect Area{};
};

// Disposes of the previous frame, then draws Frame (as read with Params: its position,
// disposal, background and logical screen; its alpha channel, if any, is its transparency)
// on State's canvas, which a new canvas starts transparent in the background colour and a
// larger frame enlarges (the new area opaque background). Params then describe a full-screen
// frame (ioGIF_DrawBackground at 0, 0). False when the canvas would exceed the readers' pixel
// budget or, larger than Frame, what DataBytes of file data can fill, or Frame cannot become
// rs24RGB.
bool ComposeGIFFrameOnto(TRSGIFComposeState& State, TRSBitmap& Frame, TIOParams& Params, int64_t DataBytes);

} // namespace rs
