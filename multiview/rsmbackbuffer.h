#pragma once
// The thumbnail view's back buffer (TRSMBackBuffer), a part of it: the window's paint goes
// through a 24-bit bitmap of the client's size, which the view's paint pass fills and the
// window copies to the screen. While painting is locked nothing is painted; while updates are
// locked the buffer shows what it showed before; a running transition shows its own frame.
//
// It asks its holder (IRSMBackBufferHost: the thumbnail view) for the client's extent, the
// locks, the paint pass, a transition's frame and the copy to the screen.
#include <cstdint>
#include <memory>

#include "graphics_types.h"

namespace rs {

class TBitmap;
class TCanvas;

class IRSMBackBufferHost {
  public:
    virtual ~IRSMBackBufferHost() = default;
    virtual TPoint BufferExtent() = 0;
    // Painting locked (nothing is painted); updates locked (the buffer keeps its picture).
    virtual bool PaintLocked() = 0;
    virtual bool UpdateLocked() = 0;
    // The view's paint pass of the area Rect into Dest.
    virtual void PaintPass(TBitmap& Dest, const TRect& Rect) = 0;
    // The frame of a running transition, or nullptr.
    virtual const TBitmap* TransitionShown() = 0;
    virtual void CopyToScreen(const TBitmap& Picture, const TRect& Rect) = 0;
};

class TRSMBackBuffer {
  public:
    explicit TRSMBackBuffer(IRSMBackBufferHost& Host);
    ~TRSMBackBuffer();
    TRSMBackBuffer(const TRSMBackBuffer&) = delete;
    TRSMBackBuffer& operator=(const TRSMBackBuffer&) = delete;

    const TBitmap& Buffer() const { return *fBuffer; }
    // Sizes the buffer to the client and paints Rect into it unless updates are locked;
    // false when painting is locked or the client is empty (the buffer is left alone).
    bool Prepare(const TRect& Rect);
    // The window's paint: a transition's frame, else the buffer prepared for Rect.
    void PaintWindow(const TRect& Rect);
    // The buffer prepared for Rect, drawn at the canvas's origin.
    void PaintToCanvas(TCanvas& Dest, const TRect& Rect);

  private:
    IRSMBackBufferHost& fHost;
    std::unique_ptr<TBitmap> fBuffer;
};

} // namespace rs
