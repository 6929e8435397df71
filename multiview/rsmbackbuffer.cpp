// The thumbnail view's back buffer.
#include "rsmbackbuffer.h"

#include "graphics.h"

namespace rs {

TRSMBackBuffer::TRSMBackBuffer(IRSMBackBufferHost& Host)
    : fHost(Host), fBuffer(std::make_unique<TBitmap>()) {}

TRSMBackBuffer::~TRSMBackBuffer() = default;

bool TRSMBackBuffer::Prepare(const TRect& Rect) {
    const TPoint size = fHost.BufferExtent();
    if (fHost.PaintLocked() || size.X <= 0 || size.Y <= 0)
        return false;
    if (fBuffer->Width() != size.X || fBuffer->Height() != size.Y ||
        fBuffer->PixelFormat() != TPixelFormat::pf24bit) {
        fBuffer->SetPixelFormat(TPixelFormat::pf24bit);
        fBuffer->SetSize(size.X, size.Y);
    }
    // While updates are locked the buffer shows what it showed before.
    if (!fHost.UpdateLocked())
        fHost.PaintPass(*fBuffer, Rect);
    return true;
}

void TRSMBackBuffer::PaintWindow(const TRect& Rect) {
    // A running transition shows its own frames (painting is locked meanwhile).
    if (const TBitmap* frame = fHost.TransitionShown()) {
        fHost.CopyToScreen(*frame, TRect{0, 0, frame->Width(), frame->Height()});
        return;
    }
    if (Prepare(Rect))
        fHost.CopyToScreen(*fBuffer, TRect{0, 0, fBuffer->Width(), fBuffer->Height()});
}

void TRSMBackBuffer::PaintToCanvas(TCanvas& Dest, const TRect& Rect) {
    if (Prepare(Rect))
        Dest.Draw(0, 0, *fBuffer);
}

} // namespace rs
