/*
 * Merges a picture's samples with white in proportion to its alpha channel, for writers of formats
 * without transparency. The whole-picture path copies the bitmap, turns unsupported layouts into
 * 24-bit colour, merges and then removes the alpha channel. The row path leaves the picture alone
 * and merges one row at a time in a buffer, so the layout and alpha size must be checked before it
 * is constructed. Both paths hand back the original pixels where nothing is transparent, and share
 * the same rounding helpers for grey and 48-bit colour.
 */
#include "rsalphaflatten.h"

#include <cstdint>
#include <cstring>

#include "rsdefs.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// white + floor((v - white) x a / Scale), a the alpha scaled to Scale.
template <class T, int64_t White, int64_t Scale> T OverWhite(T V, int64_t A) {
    // V never exceeds White, so d is zero or negative, and C++ division would round it up towards
    // zero; taking 1 off when there is a remainder gives the floor. Black at alpha 128 in 8 bits:
    // -32640 / 256 gives -127, then -128, so 127. The floor also keeps opaque samples exact
    // although alpha stops at 255: 254 gives -255 / 256, hence -1, and stays 254.
    const int64_t d = (static_cast<int64_t>(V) - White) * A;
    return static_cast<T>(White + d / Scale - (d % Scale != 0 ? 1 : 0));
}

// Every sample of a row of Samples per pixel merged over white with the alpha row.
template <class T, int64_t White>
void MergeRow(T* Row, const uint8_t* Alpha, int32_t Width, int32_t Samples) {
    for (int32_t x = 0; x < Width; ++x) {
        // Times 257 stretches 0..255 onto exactly 0..65535.
        const int64_t a = White == 255 ? Alpha[x] : Alpha[x] * 257;
        for (int32_t c = 0; c < Samples; ++c)
            Row[x * Samples + c] = White == 255 ? OverWhite<T, White, 256>(Row[x * Samples + c], a)
                                                : OverWhite<T, White, 65536>(Row[x * Samples + c], a);
    }
}

// A row of grey of 1, 8 or 16 bits or of 48-bit colour merged over white in place.
void MergeKeptRow(TRSPixelFormat Format, void* Row, const uint8_t* Alpha, int32_t Width) {
    using enum TRSPixelFormat;
    // 24-bit rows must not come here: the default case takes three 16-bit samples per pixel and
    // would run past their end.
    switch (Format) {
    case rs1g: {
        // A bit stays black only where the merged grey is still below the middle.
        auto* bits = static_cast<uint8_t*>(Row);
        for (int32_t x = 0; x < Width; ++x) {
            const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
            const uint8_t v = (bits[x >> 3] & mask) ? 255 : 0;
            // Bits are only ever set, as white merges to white. A black pixel turns white up to
            // alpha 127 (merged 128) and stays black from 128 (merged 127).
            if (OverWhite<uint8_t, 255, 256>(v, Alpha[x]) >= 128)
                bits[x >> 3] |= mask;
        }
        break;
    }
    case rs8g:
        MergeRow<uint8_t, 255>(static_cast<uint8_t*>(Row), Alpha, Width, 1);
        break;
    case rs16g:
        MergeRow<uint16_t, 65535>(static_cast<uint16_t*>(Row), Alpha, Width, 1);
        break;
    default: // rs48RGB
        MergeRow<uint16_t, 65535>(static_cast<uint16_t*>(Row), Alpha, Width, 3);
        break;
    }
}

// The bytes of a row of Width pixels in one of the layouts the rule keeps; 0 for another.
int64_t KeptRowBytes(TRSPixelFormat Format, int32_t Width) {
    using enum TRSPixelFormat;
    switch (Format) {
    case rs1g:
        return (int64_t{Width} + 7) / 8;
    case rs8g:
        return Width;
    case rs16g:
        return int64_t{Width} * 2;
    case rs24RGB:
        return int64_t{Width} * 3;
    case rs48RGB:
        return int64_t{Width} * 6;
    default:
        return 0;
    }
}

// Whether Bitmap has nothing to merge: no alpha channel or an opaque one.
bool OpaqueAlready(TRSBitmap& Bitmap) {
    return !Bitmap.HasAlphaChannel() || Bitmap.AlphaChannel()->SyncFull();
}

} // namespace

TRSBitmap* FlattenedOntoWhite(TRSBitmap& Bitmap, std::unique_ptr<TRSBitmap>& Copy) {
    if (OpaqueAlready(Bitmap))
        return &Bitmap;
    Copy = std::make_unique<TRSBitmap>();
    Copy->SetMinFileSize(Bitmap.MinFileSize());
    Copy->Assign(&Bitmap);
    // A failed copy shows only in its state, so size and alpha channel are checked before the
    // channel is dereferenced below.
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
    for (int32_t y = 0; y < Copy->Height(); ++y)
        MergeKeptRow(Copy->PixelFormat(), Copy->GetScanLine(y),
                     static_cast<const uint8_t*>(alpha.GetScanLine(y)), Copy->Width());
    // The samples are merged by now; merging again would lighten them twice, taking
    // half-transparent black from 127 to 191.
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

bool OverWhiteRowsFit(TRSBitmap& Picture) {
    if (OpaqueAlready(Picture))
        return true;
    const TRSBitmap* alpha = Picture.AlphaChannel();
    // A width of 1 merely probes the layout: kept ones need at least one byte, others give 0. The
    // alpha size must match because merging reads one alpha byte for each pixel.
    return KeptRowBytes(Picture.PixelFormat(), 1) > 0 && alpha->PixelFormat() == TRSPixelFormat::rs8g &&
           alpha->Width() == Picture.Width() && alpha->Height() == Picture.Height();
}

TRSOverWhiteRows::TRSOverWhiteRows(TRSBitmap& Picture)
    : fPicture(Picture), fAlpha(OpaqueAlready(Picture) ? nullptr : Picture.AlphaChannel()) {
    // Opacity is judged once, here, so the picture must outlive this object and keep its layout,
    // width and alpha channel.
    if (fAlpha)
        fRow.resize(static_cast<size_t>(KeptRowBytes(Picture.PixelFormat(), Picture.Width())));
}

const void* TRSOverWhiteRows::Row(int32_t Y) {
    const void* own = fPicture.GetScanLine(Y);
    if (!fAlpha || !own)
        return own;
    // Merging works in place, so it is done on a copy of the row to keep the picture unchanged.
    std::memcpy(fRow.data(), own, fRow.size());
    const auto* a = static_cast<const uint8_t*>(fAlpha->GetScanLine(Y));
    if (!a)
        return nullptr;
    const int32_t w = fPicture.Width();
    if (fPicture.PixelFormat() == TRSPixelFormat::rs24RGB)
        MergeRow<uint8_t, 255>(fRow.data(), a, w, 3);
    else
        MergeKeptRow(fPicture.PixelFormat(), fRow.data(), a, w);
    return fRow.data();
}

} // namespace rs
