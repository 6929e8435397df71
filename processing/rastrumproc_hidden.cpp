// Data hidden in the least significant bits of the colour bytes of an rs24RGB image.
//
// The carrier is the sequence of the used colour bytes of every row (blue, green, red per
// pixel), rows from the top. Stream byte j lives in carrier bytes 8j .. 8j + 7, least
// significant bit first. The stream is an 8-byte header (marker 00 00 00 00, or FF FF FF FF
// for a block marked invalid; length as signed 32-bit little-endian) and the data bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "rastrumproc.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// The formats that carry hidden data as they are.
const TRSPixelFormatSet& CarrierFormats() {
    return ProcOp(TRSProcOperation::WriteHiddenData).Formats;
}
constexpr int32_t kHeaderSize = 8;

// Walks the carrier bytes of an rs24RGB bitmap in order.
class TCarrier {
  public:
    explicit TCarrier(TRSBitmap& B) : fB(B), fRowLen(static_cast<int64_t>(B.Width()) * 3) {}
    // Carrier bytes in the whole image.
    int64_t Size() const { return fRowLen * fB.Height(); }
    // Stream bytes that fit.
    int64_t StreamCapacity() const { return Size() / 8; }

    // Writes Count stream bytes from Src, starting at stream byte 0.
    void Write(const uint8_t* Src, int64_t Count) {
        Reset();
        for (int64_t j = 0; j < Count; ++j) {
            const uint8_t v = Src[j];
            for (int k = 0; k < 8; ++k) {
                uint8_t& b = Next();
                const uint8_t bit = (v >> k) & 1;
                if ((b & 1) != bit)
                    b = b == 255 ? 254 : static_cast<uint8_t>(b + 1);
            }
        }
    }
    // Reads Count stream bytes from the current position into Dst.
    void Read(uint8_t* Dst, int64_t Count) {
        for (int64_t j = 0; j < Count; ++j) {
            uint8_t v = 0;
            for (int k = 0; k < 8; ++k)
                v = static_cast<uint8_t>(v | ((Next() & 1) << k));
            Dst[j] = v;
        }
    }
    void Reset() {
        fRow = -1;
        fRowPtr = nullptr;
        fCol = fRowLen;
    }

  private:
    uint8_t& Next() {
        if (fCol >= fRowLen) {
            ++fRow;
            fRowPtr = static_cast<uint8_t*>(fB.GetScanLine(fRow));
            fCol = 0;
        }
        return fRowPtr[fCol++];
    }

    TRSBitmap& fB;
    int64_t fRowLen;
    int32_t fRow = -1;
    uint8_t* fRowPtr = nullptr;
    int64_t fCol = 0;
};

int32_t CapacityOf(TRSBitmap& B) {
    const int64_t c = TCarrier(B).StreamCapacity() - kHeaderSize;
    return static_cast<int32_t>(std::clamp<int64_t>(c, 0, INT32_MAX));
}

} // namespace

int32_t TRastrumProc::GetHiddenDataSpace() {
    // Only the size counts: nothing is converted to answer.
    if (!GetWorkBitmap(TRSPixelFormatSet{}, false) || fRSBitmap->IsEmpty() ||
        !FormatAcceptable(CarrierFormats()))
        return 0;
    return CapacityOf(*fRSBitmap);
}

int32_t TRastrumProc::WriteHiddenData(const uint8_t* Data, int32_t Count) {
    // Everything is checked before anything changes: a block that does not fit whole is
    // refused rather than cut, so a reader never sees a length it cannot read back.
    if (Count < -1 || (Count > 0 && Data == nullptr))
        return 0;
    if (!GetWorkBitmap(TRSPixelFormatSet{}, false) || fRSBitmap->IsEmpty() ||
        !FormatAcceptable(CarrierFormats()))
        return 0;
    const int64_t streamLen = Count < 0 ? kHeaderSize - 1 : static_cast<int64_t>(kHeaderSize) + Count;
    if (streamLen > TCarrier(*fRSBitmap).StreamCapacity())
        return 0;
    // The undo entry keeps the image as it was, before the frame converts it.
    TRSProcRequest r(TRSProcOperation::WriteHiddenData);
    r.Rule = [&](TRSProcFrame& F) {
        TCarrier carrier(*F.Bitmap);
        std::vector<uint8_t> stream(static_cast<size_t>(kHeaderSize) + (Count > 0 ? Count : 0));
        const uint32_t len = static_cast<uint32_t>(Count);
        const uint8_t marker = Count < 0 ? 0xFF : 0x00;
        for (int i = 0; i < 4; ++i) {
            stream[i] = marker;
            stream[4 + i] = static_cast<uint8_t>(len >> (8 * i));
        }
        if (Count > 0)
            std::memcpy(stream.data() + kHeaderSize, Data, static_cast<size_t>(Count));
        carrier.Write(stream.data(), streamLen);
        return true;
    };
    return RunRecorded(r) ? Count : 0;
}

int32_t TRastrumProc::WriteHiddenText(const std::string& Text) {
    if (Text.size() > static_cast<size_t>(INT32_MAX))
        return 0;
    return WriteHiddenData(reinterpret_cast<const uint8_t*>(Text.data()), static_cast<int32_t>(Text.size()));
}

int32_t TRastrumProc::ReadHiddenData(uint8_t* Data, int32_t MaxLen) {
    int32_t result = 0;
    // Reading never changes the image: another format is read through an rs24RGB copy.
    TRSAnalysisRequest r(TRSProcOperation::ReadHiddenData);
    r.Body = [&](TRSProcFrame& F) {
        if (F.Bitmap->IsEmpty() || !FormatAcceptable(CarrierFormats()))
            return false;
        TRSBitmap converted;
        TRSBitmap* carrierBitmap = F.Bitmap;
        if (!CarrierFormats().Contains(F.Bitmap->PixelFormat())) {
            converted.Assign(F.Bitmap);
            if (!converted.CheckFormat(CarrierFormats(), true))
                return false;
            carrierBitmap = &converted;
        }
        TRSBitmap& B = *carrierBitmap;
        TCarrier carrier(B);
        // The whole header is read even on narrow images (a length query needs all of it).
        if (carrier.StreamCapacity() >= kHeaderSize) {
            carrier.Reset();
            uint8_t h[kHeaderSize];
            carrier.Read(h, kHeaderSize);
            const int32_t len = static_cast<int32_t>(
                static_cast<uint32_t>(h[4]) | (static_cast<uint32_t>(h[5]) << 8) |
                (static_cast<uint32_t>(h[6]) << 16) | (static_cast<uint32_t>(h[7]) << 24));
            // A block longer than the capacity was never written here: random low bits.
            const bool valid =
                h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] == 0 && len >= 0 && len <= CapacityOf(B);
            if (valid) {
                result = len;
                const int32_t n = Data != nullptr ? std::min(std::max(MaxLen, 0), len) : 0;
                if (n > 0)
                    carrier.Read(Data, n);
            }
        }
        return true;
    };
    RunAnalysis(r);
    return result;
}

std::string TRastrumProc::ReadHiddenText() {
    const int32_t n = ReadHiddenData(nullptr, 0);
    if (n <= 0)
        return {};
    std::string s(static_cast<size_t>(n), '\0');
    const int32_t got = ReadHiddenData(reinterpret_cast<uint8_t*>(s.data()), n);
    if (got != n)
        return {};
    return s;
}

void TRastrumProc::ClearHiddenText() {
    // An image too small for a header has nothing to clear (WriteHiddenData refuses).
    const int32_t space = GetHiddenDataSpace();
    if (space > 0) {
        const std::vector<uint8_t> zeros(static_cast<size_t>(space), 0);
        WriteHiddenData(zeros.data(), space);
    }
    WriteHiddenData(nullptr, 0); // each write finishes for itself
}

} // namespace rs
