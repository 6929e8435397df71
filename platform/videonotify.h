#pragma once
// Video objects that tell an image view of new frames, graph events and reader notifications.
// A notice carries a number, not the object: objects register while they live, and the view
// finds the number's object (or nothing, for one destroyed meanwhile) on the main thread.
#include <cstdint>
#include <functional>
#include <vector>

#include "sysutils.h"

namespace rs {

// Notice targets kept by number in place of a window handle (the image views register
// themselves): a number never given to another target, valid until unregistered.
uintptr_t RegisterNoticeTarget(std::function<void(int32_t Msg, int32_t Param)> Post);
void UnregisterNoticeTarget(uintptr_t Handle);
// From any thread: posts to the target of Handle while it is registered; false (nothing
// posted) for 0 or a target gone meanwhile. The post runs under the lock unregistering takes.
bool PostNoticeTo(uintptr_t Handle, int32_t Msg, int32_t Param);

// The notice numbers of the view's video messages.
inline constexpr int32_t WM_VIEWDSHOWNEWFRAME = 8044;
inline constexpr int32_t WM_VIEWDSHOWEVENT = 8045;
inline constexpr int32_t WM_VIEWMFNOTIFY = 8054;

// What the view asks of a playing graph when its messages arrive.
class IRSVideoGraph {
  public:
    virtual ~IRSVideoGraph() = default;
    virtual bool Connected() const = 0;
    virtual void SetAcceptNextFrame(bool Value) = 0;
    virtual bool GetEventCode(int32_t& Event) = 0;
    virtual void SetEndOfStream(bool Value) = 0;
    // Whether the view shows the graph's video over its image (a renderer asked for, the
    // graph running or paused), and the picture to show: Width x Height pixels, blue, green,
    // red, rows packed top row first. Main thread.
    virtual bool RendersVideo() const { return false; }
    virtual bool RenderedFrame(int32_t& Width, int32_t& Height, std::vector<uint8_t>& Rows) {
        (void)Width, (void)Height, (void)Rows;
        return false;
    }
};

// Registration of live video objects, from any thread: a number above 0 that no other object
// gets (at most 2^23 - 1 of them, so a reader notice packs its number with the kind's byte);
// 0 when the numbers are used up.
int32_t RegisterVideoObject(TObject* Object);
void UnregisterVideoObject(int32_t Id);
// The live object of Id, or nullptr. Safe to use only on the thread that destroys the objects
// (the main thread).
TObject* LiveVideoObject(int32_t Id);

// A reader notice's parameter: the reader's number and the notification kind in the low byte.
constexpr int32_t PackReaderNotice(int32_t Id, uint8_t Kind) {
    return static_cast<int32_t>((static_cast<uint32_t>(Id) << 8) | Kind);
}

} // namespace rs
