#pragma once
// The pictures of the settings' context-menu list (TRSRastrumGlobalSettings::PopupMenuImageList):
// the settings make the list, a higher library that ships the pictures fills it.
#include <cstdint>
#include <functional>

namespace rs {

class TImageList;

// Fills the menu picture list List (22 x 22, 32-bit, empty) for the hue Hue: the hue
// PopupMenuImageHue it is made for. The settings call it once for every list they make; a new
// filler (or none) also applies to the list that exists, at its next read.
using TRSPopupMenuPictureFiller = std::function<void(TImageList& List, int32_t Hue)>;
void SetPopupMenuPictureFiller(TRSPopupMenuPictureFiller Filler);

} // namespace rs
