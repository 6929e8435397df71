// Morph frames of the component's image.
#include <algorithm>
#include <climits>

#include "rastrumproc.h"
#include "rsmorph.h"
#include "rsprocpixel_p.h"
#include "rsxbitmaps.h"

namespace rs {

bool TRastrumProc::CreateMorphWarpFrames(std::span<const TRSMorphLine> SrcLines,
                                         std::span<const TRSMorphLine> DstLines,
                                         std::vector<std::unique_ptr<TRSBitmap>>& Frames,
                                         int32_t FramesCount) {
    if (!GetWorkBitmap({}, true))
        return false;
    TRSBitmap* image = AttachedRSBitmap();
    if (image == nullptr || image->IsEmpty())
        return false;
    const auto lines =
        static_cast<int32_t>(std::min<size_t>(std::min(SrcLines.size(), DstLines.size()), INT32_MAX));
    if (procpixel::InFormats(*image, MorphSourceFormats()))
        return rs::CreateMorphWarpFrames(*image, SrcLines, DstLines, Frames, FramesCount, lines);
    // Frames of another format are made from a converted copy; the image stays as it is.
    TRSBitmap copy(image);
    if (copy.Width() != image->Width() || copy.Height() != image->Height() ||
        !procpixel::ConvertInto(copy, MorphSourceFormats()))
        return false;
    return rs::CreateMorphWarpFrames(copy, SrcLines, DstLines, Frames, FramesCount, lines);
}

} // namespace rs
