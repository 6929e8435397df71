#pragma once
// Icons of the desktop: a named icon of the freedesktop icon theme, and the icon the desktop
// shows for a file (the icon of its MIME type), as RGBA pixels.
//
// The theme is the desktop's; where the platform names none (a headless session) the
// system's default theme (the one the "default" theme inherits from) is used, then
// "hicolor", searched in the base folders of freedesktop icon themes (~/.icons, the XDG
// data folders' "icons", /usr/share/pixmaps). Icons come at the size asked for: the theme's
// image of that size, a larger one scaled down, or, when the theme only has smaller ones,
// the largest of those at the top-left corner of a transparent square of the size asked
// for (as a desktop's list of extra-large icons holds small ones).
//
// Qt renders icons on its GUI (main) thread only. The icon of a file's type is rendered
// once per MIME type and size and kept, so any thread can take it afterwards: on another
// thread the loaders answer only from what the main thread has rendered and never touch
// Qt's icons (a theme icon by name: false there), and LookupRenderedFileIcon tells a
// worker whether the main thread still has to render its type's icon. The loaders are
// hooks that the GUI part fills when a program starts it (RegisterGuiPlatform); without it
// there is no desktop to ask and they answer false (Missing).
#include <cstdint>
#include <string>
#include <vector>

namespace rs {

// An icon as pixels: Width x Height pixels of 4 bytes (red, green, blue, alpha; alpha not
// premultiplied), top row first, no padding. Mask, when not empty, holds one byte per
// pixel in the same order, non-zero where the icon is transparent (the mask bitmap of an
// icon whose colour image has no alpha); when empty, pixels of alpha 0 are transparent.
struct TRSIconPixels {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Rgba;
    std::vector<uint8_t> Mask;

    bool IsEmpty() const {
        return Width <= 0 || Height <= 0 || Rgba.size() != static_cast<size_t>(Width) * Height * 4;
    }
};

// The icon IconName ("folder", "text-x-generic" ...) of the icon theme at Size x Size
// (1..1024) into Icon; false (Icon untouched) when the theme has no such icon.
bool LoadThemeIconPixels(const std::string& IconName, int32_t Size, TRSIconPixels& Icon);

// The icon of FileName's MIME type (from its name and content; a folder is a folder), else
// the generic icon of that type, else the theme's generic file icon, at Size x Size;
// false when none of them exists.
bool LoadFileIconPixels(const std::string& FileName, int32_t Size, TRSIconPixels& Icon);

// The answer of LookupRenderedFileIcon.
enum class TRSIconLookup {
    Found,       // Icon holds the icon of the file's type
    Missing,     // the type has no icon (or there is no desktop)
    NotRendered, // the main thread has not rendered the type's icon at that size yet
};

// Any thread, never rendering: the icon of FileName's type at Size x Size from those the
// main thread has rendered (LoadFileIconPixels there renders and keeps it).
TRSIconLookup LookupRenderedFileIcon(const std::string& FileName, int32_t Size, TRSIconPixels& Icon);

// The hooks behind the loaders (nullptr: none).
using TIconPixelsLoader = bool (*)(const std::string& Name, int32_t Size, TRSIconPixels& Icon);
using TIconPixelsLookup = TRSIconLookup (*)(const std::string& Name, int32_t Size, TRSIconPixels& Icon);
void SetShellIconLoaders(TIconPixelsLoader Theme, TIconPixelsLoader File, TIconPixelsLookup Rendered);

// The Qt loaders (GUI part).
bool QtLoadThemeIconPixels(const std::string& IconName, int32_t Size, TRSIconPixels& Icon);
bool QtLoadFileIconPixels(const std::string& FileName, int32_t Size, TRSIconPixels& Icon);
TRSIconLookup QtLookupRenderedFileIcon(const std::string& FileName, int32_t Size, TRSIconPixels& Icon);

} // namespace rs
