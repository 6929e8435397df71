#include "rsalphaflatten.h"

#include <cstdint>

#include "rsdefs.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// white + floor((v - white) x a / Scale), a the alpha scaled to Scale.
template <class T, int64_t White, int64_t Scale> T OverWhite(T V, int64_t A) {
    const int64_t d = (static_cast<int64_t>(V) - White) * A;
    return static_cast<T>(White + d / Scale - (d % Scale != 0 ? 1 : 0));
}

// Every sample of a row of Samples per pixel merged over white with the alpha row.
template <class T, int64_t White>
void MergeRow(T* Row, const uint8_t* Alpha, int32_t Width, int32_t Samples) {
    for (int32_t x = 0; x < Width; ++x) {
        const int64_t a = White == 255 ? Alpha[x] : Alpha[x] * 257;
        for (int32_t c = 0; c < Samples; ++c)
            Row[x * Samples + c] = White == 255 ? OverWhite<T, White, 256>(Row[x * Samples + c], a)
                                                : OverWhite<T, White, 65536>(Row[x * Samples + c], a);
    }
}

} // namespace

TRSBitmap* FlattenedOntoWhite(TRSBitmap& Bitmap, std::unique_ptr<TRSBitmap>& Copy) {
    if (!Bitmap.HasAlphaChannel() || Bitmap.AlphaChannel()->SyncFull())
        return &Bitmap;
    Copy = std::make_unique<TRSBitmap>();
    Copy->SetMinFileSize(Bitmap.MinFileSize());
    Copy->Assign(&Bitmap);
    if (Copy->IsEmpty() || Copy->Width() != Bitmap.Width() || Copy->Height() != Bitmap.Height() ||
        !Copy->HasAlphaChannel())
        return nullptr;
    using enum TRSPixelFormat;
    const TRSPixelFormat pf = Copy->PixelFormat();
    if (pf != rs1g && pf != rs8g && pf != rs16g && pf != rs24RGB && pf != rs48RGB)
        Copy->SetPixelFormat(rs24RGB);
    if (Copy->PixelFormat() == rs24RGB) {
        Copy->RemoveAlphaChannel(true, 0x00FFFFFF);
        return Copy->HasAlphaChannel() ? nullptr : Copy.get();
    }
    TRSBitmap& alpha = *Copy->AlphaChannel();
    const int32_t w = Copy->Width();
    for (int32_t y = 0; y < Copy->Height(); ++y) {
        void* row = Copy->GetScanLine(y);
        const auto* a = static_cast<const uint8_t*>(alpha.GetScanLine(y));
        switch (Copy->PixelFormat()) {
        case rs1g: {
            // A bit stays black only where the merged grey is still below the middle.
            auto* bits = static_cast<uint8_t*>(row);
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
                const uint8_t v = (bits[x >> 3] & mask) ? 255 : 0;
                if (OverWhite<uint8_t, 255, 256>(v, a[x]) >= 128)
                    bits[x >> 3] |= mask;
            }
            break;
        }
        case rs8g:
            MergeRow<uint8_t, 255>(static_cast<uint8_t*>(row), a, w, 1);
            break;
        case rs16g:
            MergeRow<uint16_t, 65535>(static_cast<uint16_t*>(row), a, w, 1);
            break;
        default: // rs48RGB
            MergeRow<uint16_t, 65535>(static_cast<uint16_t*>(row), a, w, 3);
            break;
        }
    }
    Copy->RemoveAlphaChannel(false, 0x00FFFFFF);
    return Copy->HasAlphaChannel() ? nullptr : Copy.get();
}

TRSBitmap* OpaquePictureToWrite(TRSBitmap& Picture, std::unique_ptr<TRSBitmap>& Copy,
                                TProgressRec& Progress) {
    TRSBitmap* Out = Picture.IsEmpty() ? nullptr : FlattenedOntoWhite(Picture, Copy);
    if (!Out)
        SetAbort(Progress);
    return Out;
}

} // namespace rs
