#pragma once
// The view's side of its playback clock (rastrumview_play.cpp), its transitions
// (rastrumview_transition.cpp), its layer text editor (rastrumview_texteditor.cpp) and the
// work other threads hand it (rastrumview_handoff.cpp), made by the view's constructor.
#include <cstdint>
#include <memory>

#include "rshandedwork.h"
#include "rslayertexteditor.h"
#include "rsplaybackclock.h"
#include "rstransitionplayer.h"

namespace rs {

class TRastrumView;

// The window timer the playback clock runs on.
constexpr int32_t kPlayTimerId = 1;
// The private notice that places the text editor once after the origin or the zoom changed.
constexpr int32_t WM_VIEWPLACETEXTEDITOR = 8090;
// The private notice and the poll timer of the work handed by other threads.
constexpr int32_t WM_VIEWHANDEDWORK = 8091;
constexpr int32_t kHandedWorkTimerId = 33;

std::unique_ptr<IRSPlaybackHost> NewPlaybackHost(TRastrumView& View);
std::unique_ptr<IRSTransitionPlayerHost> NewTransitionHost(TRastrumView& View);
std::unique_ptr<IRSLayerTextHost> NewLayerTextHost(TRastrumView& View);
std::unique_ptr<IRSHandedWorkHost> NewHandedWorkHost(TRastrumView& View);

} // namespace rs
