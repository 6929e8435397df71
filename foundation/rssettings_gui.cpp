// The settings' members that make class-library objects of the platform's GUI part: kept out
// of the settings' own unit, so programs that draw nothing link no GUI library.
#include "imglist.h"
#include "rssettings.h"

namespace rs {

TImageList* TRSRastrumGlobalSettings::PopupMenuImageList() {
    constexpr int32_t kNoPictures = -900;
    constexpr int32_t kMenuPictureSide = 22;
    if (fPopupMenuImageHue == kNoPictures ||
        (fPopupMenuImageList &&
         static_cast<TImageList*>(fPopupMenuImageList.get())->Tag() != fPopupMenuImageHue))
        fPopupMenuImageList.reset();
    if (!fPopupMenuImageList && fPopupMenuImageHue != kNoPictures) {
        auto list = std::make_unique<TImageList>();
        list->SetSize(kMenuPictureSide, kMenuPictureSide);
        list->SetColorDepth(TColorDepth::cd32Bit);
        list->SetTag(fPopupMenuImageHue);
        fPopupMenuImageList = std::move(list);
    }
    return static_cast<TImageList*>(fPopupMenuImageList.get());
}

} // namespace rs
