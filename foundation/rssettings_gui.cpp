// The settings' members that make class-library objects of the platform's GUI part: kept out
// of the settings' own unit, so programs that draw nothing link no GUI library.
#include "imglist.h"
#include "rsmenupictures.h"
#include "rssettings.h"

namespace rs {

namespace {

constexpr int32_t kMenuPictureSide = 22;

struct TMenuPictureHook {
    TRSPopupMenuPictureFiller Filler;
    const TImageList* Filled = nullptr; // the list the filler last filled
};

TMenuPictureHook& MenuPictureHook() {
    static TMenuPictureHook h;
    return h;
}

} // namespace

void SetPopupMenuPictureFiller(TRSPopupMenuPictureFiller Filler) {
    MenuPictureHook() = {std::move(Filler), nullptr};
}

TImageList* TRSRastrumGlobalSettings::PopupMenuImageList() {
    constexpr int32_t kNoPictures = -900;
    TMenuPictureHook& hook = MenuPictureHook();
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
        hook.Filled = nullptr;
    }
    auto* list = static_cast<TImageList*>(fPopupMenuImageList.get());
    if (list && hook.Filled != list) {
        // A new list, or a filler set since the list was made: (re)filled in place, so menus
        // that show the list keep it.
        list->Clear();
        if (hook.Filler)
            hook.Filler(*list, fPopupMenuImageHue);
        hook.Filled = list;
    }
    return list;
}

} // namespace rs
