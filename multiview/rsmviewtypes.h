#pragma once
// Names the thumbnail view's header shares with the multi-image container and the animated
// display: what a container asks of the view that owns it, the events about entries and what
// an entry is to a file browser, so that the view's header names them without the
// container's and the animation's headers.
#include <cstdint>
#include <functional>
#include <string>

namespace rs {

class TObject;
class TRSCustomMultiBitmap;

using TRSMViewImageNotifyEvent = std::function<void(TObject* Sender, int32_t idx)>;
// The text the animation shows for an entry.
using TRSAnimationTextEvent = std::function<void(TObject* Sender, int32_t imageIndex, std::string& text)>;

// What a container asks of the component that owns it (RS_Owner): the multi-image view
// implements it, refreshes itself on Update and loads entries with its own loader.
class IRSMultiBitmapOwner {
  public:
    virtual ~IRSMultiBitmapOwner() = default;
    // Repaint after a change of the container (UpdateEx outside an update lock).
    virtual void MultiBitmapUpdate() = 0;
    // Loads entry idx into the container now (a container never loads it itself then).
    virtual void MultiBitmapObtainImageNow(int32_t idx) = 0;
    // The container that holds the owner's images (a view assigned to a container hands its
    // images over through it); nullptr when it has none.
    virtual TRSCustomMultiBitmap* MultiBitmapImages() { return nullptr; }
};

// What an entry is to a file browser.
enum class TRSFolderImageType : uint8_t { rsftSupportedImage, rsftFolder, rsftFile };

} // namespace rs
