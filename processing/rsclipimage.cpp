#include "rsclipimage.h"

#include "clipboard.h"
#include "rsdibhelpers.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_raw.h"
#include "sysutils.h"

namespace rs {

uint32_t RastrumRawClipboardFormat() {
    static const uint32_t id = RegisterClipboardFormat("RASTRUM RAW FORMAT");
    return id;
}

uint32_t RastrumLayerClipboardFormat() {
    static const uint32_t id = RegisterClipboardFormat("RASTRUM LAYER FORMAT");
    return id;
}

uint32_t PNGClipboardFormat() {
    static const uint32_t id = RegisterClipboardFormat("image/png");
    return id;
}

bool DecodeClipboardImage(uint32_t Format, const std::vector<uint8_t>& Block, TRSBitmap& Dest,
                          TRSClipImageInfo* Info) {
    if (Block.empty())
        return false;
    if (Format == RastrumRawClipboardFormat()) {
        // The record's reader checks every field and the declared size against the block
        // before it allocates; a failure leaves Dest as it was.
        return LoadRAWFromBufferOrStream(Dest, Block.data(), static_cast<int64_t>(Block.size()), nullptr);
    }
    if (Format == CF_DIB || Format == CF_DIBV5) {
        TRSDIBInfo dib;
        if (CopyDIBToBitmap(Block.data(), Block.size(), &Dest, nullptr, 0, &dib) == 0)
            return false;
        if (Info != nullptr) {
            Info->DpiX = dib.DpiX;
            Info->DpiY = dib.DpiY;
        }
        return true;
    }
    if (Format == PNGClipboardFormat()) {
        // Through the I/O component's PNG codec; without one the block cannot be read.
        TRSBitmap tmp;
        try {
            if (!tmp.Read(Block.data(), static_cast<int64_t>(Block.size()), 8) || tmp.IsEmpty())
                return false;
        } catch (const std::exception&) {
            return false;
        }
        Dest.AssignEx(&tmp, false);
        return true;
    }
    return false;
}

} // namespace rs
