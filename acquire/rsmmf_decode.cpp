// Video samples into 24-bit bitmaps: one decoder per subtype, every plane read at the
// sample's row pitch and every read checked against the buffer's length first.
#include <algorithm>
#include <cstring>

#include "rsdibhelpers.h"
#include "rsmmf.h"

namespace rs {

bool TRSMediaFoundationVideoSampleDecoder::Decode(uint32_t Width, uint32_t Height, int32_t Stride,
                                                  const void* Buffer, uint32_t BufferLen,
                                                  TRSBitmap* DestBitmap) const {
    if (!DestBitmap || !Buffer || Stride == 0 || Width == 0 || Height == 0 || Width > 0x7FFFFFFF ||
        Height > 0x7FFFFFFF)
        return false;
    const int64_t pitch = Stride < 0 ? -int64_t{Stride} : Stride;
    const int64_t need = NeededBytes(Width, Height, pitch);
    // The frame must lie in the buffer before anything is allocated: a short buffer (or sizes
    // that claim more than it holds) is refused with the bitmap untouched.
    if (need < 0 || need > BufferLen)
        return false;
    const auto* data = static_cast<const uint8_t*>(Buffer);
    // A bitmap that has the frame's size and format already (the previous frame of a stream)
    // takes the pixels in place: with the frame checked against the buffer, a decode cannot
    // fail any more. Any other is replaced only once the frame is decoded.
    if (DestBitmap->Width() == static_cast<int32_t>(Width) &&
        DestBitmap->Height() == static_cast<int32_t>(Height) &&
        DestBitmap->PixelFormat() == TRSPixelFormat::rs24RGB)
        return DecodeInto(data, BufferLen, static_cast<int32_t>(pitch), Stride > 0, *DestBitmap);
    TRSBitmap frame;
    if (!frame.Allocate(static_cast<int32_t>(Width), static_cast<int32_t>(Height), TRSPixelFormat::rs24RGB))
        return false;
    if (!DecodeInto(data, BufferLen, static_cast<int32_t>(pitch), Stride > 0, frame))
        return false;
    DestBitmap->Swap(&frame);
    return true;
}

namespace {

// Rows of 3- or 4-byte pixels, blue, green, red first; the fourth byte is dropped.
template <int32_t BytesPerPixel>
bool RGBDecodeInto(const uint8_t* Buffer, int32_t Pitch, bool TopDown, TRSBitmap& Dest) {
    const int32_t w = Dest.Width(), h = Dest.Height();
    for (int32_t i = 0; i < h; ++i) {
        const uint8_t* s = Buffer + int64_t{i} * Pitch;
        auto* o = static_cast<uint8_t*>(Dest.GetScanLine(TopDown ? i : h - 1 - i));
        if constexpr (BytesPerPixel == 3)
            std::memcpy(o, s, static_cast<size_t>(w) * 3);
        else
            for (int32_t x = 0; x < w; ++x, s += 4, o += 3) {
                o[0] = s[0];
                o[1] = s[1];
                o[2] = s[2];
            }
    }
    return true;
}

} // namespace

template <TRSMFSampleLayout Layout>
std::string TRSMediaFoundationVideoSampleDecoderOf<Layout>::GetSubType() const {
    using enum TRSMFSampleLayout;
    switch (Layout) {
    case slRGB24:
        return "RGB24";
    case slRGB32:
        return "RGB32";
    case slYUY2:
        return "YUY2";
    case slI420:
        return "I420";
    case slNV12:
        return "NV12";
    }
    return {};
}

template <TRSMFSampleLayout Layout>
int64_t TRSMediaFoundationVideoSampleDecoderOf<Layout>::NeededBytes(int64_t Width, int64_t Height,
                                                                    int64_t Pitch) const {
    using enum TRSMFSampleLayout;
    if constexpr (Layout == slRGB24 || Layout == slRGB32 || Layout == slYUY2) {
        const int64_t row = Layout == slYUY2 ? (Width + 1) / 2 * 4 : Width * (Layout == slRGB24 ? 3 : 4);
        return Pitch < row ? -1 : Pitch * (Height - 1) + row;
    } else if constexpr (Layout == slI420) {
        // The luma plane at the pitch, then the U and the V plane at half of it.
        if (Pitch < Width || Pitch / 2 < (Width + 1) / 2)
            return -1;
        return Pitch * Height + 2 * (Pitch / 2) * ((Height + 1) / 2);
    } else {
        // The luma plane, then the interleaved chroma plane, both at the pitch.
        if (Pitch < Width || Pitch < (Width + 1) / 2 * 2)
            return -1;
        return Pitch * Height + Pitch * ((Height + 1) / 2 - 1) + (Width + 1) / 2 * 2;
    }
}

template <TRSMFSampleLayout Layout>
bool TRSMediaFoundationVideoSampleDecoderOf<Layout>::DecodeInto(const uint8_t* Buffer, size_t Len,
                                                                int32_t Pitch, bool TopDown,
                                                                TRSBitmap& Dest) const {
    using enum TRSMFSampleLayout;
    if constexpr (Layout == slRGB24 || Layout == slRGB32)
        return RGBDecodeInto < Layout == slRGB24 ? 3 : 4 > (Buffer, Pitch, TopDown, Dest);
    else if constexpr (Layout == slYUY2)
        return DecodeYUY2Rows(Buffer, Len, &Dest, TopDown, Pitch);
    else if constexpr (Layout == slI420)
        return DecodeI420Rows(Buffer, Len, &Dest, TopDown, Pitch, Pitch / 2);
    else
        return DecodeNV12(Buffer, Len, &Dest, TopDown, Pitch, Pitch);
}

template class TRSMediaFoundationVideoSampleDecoderOf<TRSMFSampleLayout::slRGB24>;
template class TRSMediaFoundationVideoSampleDecoderOf<TRSMFSampleLayout::slRGB32>;
template class TRSMediaFoundationVideoSampleDecoderOf<TRSMFSampleLayout::slYUY2>;
template class TRSMediaFoundationVideoSampleDecoderOf<TRSMFSampleLayout::slI420>;
template class TRSMediaFoundationVideoSampleDecoderOf<TRSMFSampleLayout::slNV12>;

const std::vector<std::unique_ptr<TRSMediaFoundationVideoSampleDecoder>>& MFVideoSampleDecoders() {
    static const auto list = [] {
        std::vector<std::unique_ptr<TRSMediaFoundationVideoSampleDecoder>> l;
        l.push_back(std::make_unique<TRSMediaFoundationVideoSampleDecoder_RGB24>());
        l.push_back(std::make_unique<TRSMediaFoundationVideoSampleDecoder_YUY2>());
        l.push_back(std::make_unique<TRSMediaFoundationVideoSampleDecoder_I420>());
        l.push_back(std::make_unique<TRSMediaFoundationVideoSampleDecoder_NV12>());
        l.push_back(std::make_unique<TRSMediaFoundationVideoSampleDecoder_RGB32>());
        return l;
    }();
    return list;
}

const TRSMediaFoundationVideoSampleDecoder* FindMFVideoSampleDecoder(std::string_view SubType) {
    for (const auto& d : MFVideoSampleDecoders())
        if (d->GetSubType() == SubType)
            return d.get();
    return nullptr;
}

bool TRSMFReceivedSample::DecodeSample(TRSBitmap* DestBitmap) const {
    if (StreamType != "Video" || !MediaType || Buffers.empty())
        return false;
    const auto description = DescribeMediaType(MediaType.get());
    const std::string subType = MediaType->SubType ? MFSubTypeName(*MediaType->SubType) : std::string();
    const uint64_t size = MediaType->FrameSize.value_or(0);
    const int32_t stride =
        description->HasKey(mfkey::DefaultStride) ? description->GetInteger(mfkey::DefaultStride) : 0;
    if (stride == 0)
        return false;
    const auto* decoder = FindMFVideoSampleDecoder(subType);
    if (!decoder)
        return false;
    // One contiguous buffer: a single buffer as it is, several joined.
    std::vector<uint8_t> joined;
    const std::vector<uint8_t>* data = &Buffers.front();
    if (Buffers.size() > 1) {
        for (const auto& b : Buffers)
            joined.insert(joined.end(), b.begin(), b.end());
        data = &joined;
    }
    if (data->empty() || data->size() > 0xFFFFFFFFu)
        return false;
    return decoder->Decode(static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size), stride,
                           data->data(), static_cast<uint32_t>(data->size()), DestBitmap);
}

} // namespace rs
