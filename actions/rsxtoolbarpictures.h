#pragma once
// The pictures of the toolbars and context menus: the resources 2000 to 2132 (PNG, RT_RCDATA),
// compiled into the library from actions/res/toolbar/ (made by scripts/make_toolbar_pictures.py).
//
// Each picture comes at 24 pixels, registered under its number, and at 36 pixels, registered
// under SizedPictureResourceName (number, 36), "2005@36"; FillImageListFromResources takes the
// form drawn for the list's size (layers/rsxcanvasutils_pickers.h).
#include <cstddef>
#include <cstdint>
#include <span>

namespace rs {

// One compiled picture.
struct TRSToolbarPictureData {
    int32_t Number; // 2000 .. 2132
    int32_t Size;   // its width and height in pixels: 24 or 36
    const uint8_t* Png;
    size_t Bytes;
};

// Every compiled picture, ordered by number and then size.
std::span<const TRSToolbarPictureData> ToolbarPictureData();

// Registers the compiled pictures as resources (RT_RCDATA), the native form under its number
// and the others under their sized names; the toolbars call it before they fill their picture
// lists. A number under which the application has registered a picture of its own (before or
// since) keeps it, and the sized forms of ours are then removed, so the application's picture
// serves every size. Later calls only mend what changed; any thread may call it.
void RegisterToolbarPictures();

} // namespace rs
