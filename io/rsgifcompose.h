#pragma once
// GIF frames composed as a viewer shows them: each frame drawn on a canvas of the logical
// screen after the previous frame's disposal (restore the background of its area, or the
// picture before it). The I/O component composes the frame it is asked for; the multi-image
// I/O component stores every composed frame.
//
// A frame is drawn either as a bitmap (ComposeGIFFrameOnto) or row by row as its colour
// indices come from the decoder (BeginGIFFrame, DrawGIFFrameRow, EndGIFFrame), so that a
// large frame is never held beside the canvas it is drawn on.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "graphics_types.h"
#include "rsformats.h"
#include "rsioparams.h"

namespace rs {

class TRSBitmap;

// What one frame leaves for the next: the canvas (rs24RGB with an alpha channel), what a
// "restore previous" disposal puts back, and the frame's disposal and area; while a frame is
// drawn by rows, its colours.
struct TRSGIFComposeState {
    std::unique_ptr<TRSBitmap> Canvas;
    // Restore previous: the part of the canvas under the frame that asked for it, as it was
    // before that frame (rs24RGB with alpha; none when nothing of the canvas lay under it),
    // where it goes, the canvas's size then (0 x 0: there was no canvas yet) and whether its
    // alpha was all opaque.
    std::unique_ptr<TRSBitmap> Saved;
    TRect SavedArea{};
    int32_t SavedWidth = 0, SavedHeight = 0;
    bool SavedFull = false;
    bool HasSaved = false;
    TRSGIFAction Action = TRSGIFAction::ioGIF_None;
    TRect Area{};
    // The frame being drawn by rows: its colours and transparent index (-1: none); whether the
    // frame read last was drawn so, and the format its bitmap would have had.
    std::array<TRGB, 256> Colours{};
    int32_t Transparent = -1;
    bool Drawn = false;
    TRSPixelFormat DrawnFormat = TRSPixelFormat::rs24RGB;
    // When set, a new canvas is stored where this bitmap stores its image (its location and
    // file-size rule): the bitmap the canvas is handed over to.
    const TRSBitmap* StoredLike = nullptr;
};

// A copy of State (canvas and saved part included), for a composite kept to go on from.
TRSGIFComposeState CopyGIFComposeState(const TRSGIFComposeState& State);

// Disposes of the previous frame and makes the canvas ready for a frame of FrameWidth x
// FrameHeight that Params describe (its position, disposal, background and logical screen):
// a new canvas starts transparent in the background colour and a larger frame enlarges it
// (the new area opaque background). False when the canvas would exceed the readers' pixel
// budget or, larger than the frame, what DataBytes of file data can fill; nothing is drawn.
bool BeginGIFFrame(TRSGIFComposeState& State, int32_t FrameWidth, int32_t FrameHeight,
                   const TIOParams& Params, int64_t DataBytes);
// Sets the colours of the frame begun (Count of them, the rest black) and its transparent
// index (-1: none), for DrawGIFFrameRow.
void SetGIFFrameColours(TRSGIFComposeState& State, const TRGB* Colours, int32_t Count, int32_t Transparent);
// Draws row Y of the frame begun from its colour indices (the frame's width of them): every
// pixel but the transparent ones becomes its colour, opaque; the canvas clips.
void DrawGIFFrameRow(TRSGIFComposeState& State, int32_t Y, const uint8_t* Indices);
// Ends the frame begun: the canvas's alpha marked full when every pixel is opaque, the
// frame's disposal and area kept for the next one, and Params then describing a full-screen
// frame (ioGIF_DrawBackground at 0, 0).
void EndGIFFrame(TRSGIFComposeState& State, TIOParams& Params);

// The rows of the next frame read, for the decoder (TRSIndexedFrameRows): drawn on State's
// canvas as they come (BeginGIFFrame with Params, which the read fills, and DataBytes; the read
// fails when it refuses), unless Take (when given) declines the frame of that size, which is
// then read into the bitmap. State.Drawn tells afterwards whether the frame was drawn.
TRSIndexedFrameRows GIFCanvasRows(TRSGIFComposeState& State, const TIOParams& Params, int64_t DataBytes,
                                  std::function<bool(int32_t Width, int32_t Height)> Take = {});

// The three steps for a frame read as a bitmap: Frame (its alpha channel, if any, is its
// transparency) drawn on State's canvas. False as BeginGIFFrame, or when Frame cannot become
// rs24RGB.
bool ComposeGIFFrameOnto(TRSGIFComposeState& State, TRSBitmap& Frame, TIOParams& Params, int64_t DataBytes);

} // namespace rs
