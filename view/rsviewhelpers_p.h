#pragma once
// Helpers the units of the image view and of its parts share, without the view itself.
#include <cstdint>
#include <memory>

#include "graphics.h"

namespace rs {

// A 24-bit window buffer of W x H, made or resized as needed (its content is then undefined).
inline TBitmap& SizedWindowBuffer(std::unique_ptr<TBitmap>& Buffer, int32_t W, int32_t H) {
    if (!Buffer)
        Buffer = std::make_unique<TBitmap>();
    if (Buffer->Width() != W || Buffer->Height() != H || Buffer->PixelFormat() != TPixelFormat::pf24bit) {
        Buffer->SetPixelFormat(TPixelFormat::pf24bit);
        Buffer->SetSize(W, H);
    }
    return *Buffer;
}

// Puts a value back when the scope ends (construct with the variable and the value to put
// back).
template <class T> struct TRestore {
    T& Ref;
    T Old;
    ~TRestore() { Ref = Old; }
};

} // namespace rs
