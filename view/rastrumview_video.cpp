// The view's video messages: a new frame and a graph event of a playing graph, and a source
// reader's notification, each naming its object by its registered number.
#include "rastrumview.h"
#include "videonotify.h"

namespace rs {

bool TRastrumView::VideoNotice(int32_t Msg, int32_t Param) {
    if (Msg == WM_VIEWMFNOTIFY) {
        TObject* reader = LiveVideoObject(static_cast<int32_t>(static_cast<uint32_t>(Param) >> 8));
        if (reader && OnMediaFoundationNotify)
            OnMediaFoundationNotify(this, reader, static_cast<TRSMediaFountationNotifyType>(Param & 0xFF));
        return true;
    }
    if (Msg != WM_VIEWDSHOWNEWFRAME && Msg != WM_VIEWDSHOWEVENT)
        return false;
    // A message of a graph destroyed since it was posted finds nothing.
    auto* graph = dynamic_cast<IRSVideoGraph*>(LiveVideoObject(Param));
    if (!graph)
        return true;
    if (Msg == WM_VIEWDSHOWNEWFRAME) {
        // No new frame is told while the handler runs.
        graph->SetAcceptNextFrame(false);
        if (graph->Connected() && OnDShowNewFrame)
            OnDShowNewFrame(this);
        if (LiveVideoObject(Param))
            graph->SetAcceptNextFrame(true);
        return true;
    }
    if (!graph->Connected())
        return true;
    if (OnDShowEvent) {
        OnDShowEvent(this);
        return true;
    }
    int32_t event = 0;
    if (graph->GetEventCode(event) && event == 1)
        graph->SetEndOfStream(true);
    return true;
}

} // namespace rs
