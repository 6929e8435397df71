#pragma once
// The view's side of its playback clock (rastrumview_play.cpp), its transitions
// (rastrumview_transition.cpp) and its layer text editor (rastrumview_texteditor.cpp), made
// by the view's constructor.
#include <cstdint>
#include <memory>

#include "rslayertexteditor.h"
#include "rsplaybackclock.h"
#include "rstransitionplayer.h"

namespace rs {

class TRastrumView;

// The window timer the playback clock runs on.
constexpr int32_t kPlayTimerId = 1;
// The private notice that places the text editor once after the origin or the zoom changed.
constexpr int32_t WM_VIEWPLACETEXTEDITOR = 8090;

std::unique_ptr<IRSPlaybackHost> NewPlaybackHost(TRastrumView& View);
std::unique_ptr<IRSTransitionPlayerHost> NewTransitionHost(TRastrumView& View);
std::unique_ptr<IRSLayerTextHost> NewLayerTextHost(TRastrumView& View);

} // namespace rs
