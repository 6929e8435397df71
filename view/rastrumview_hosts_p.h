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
#include "rsviewmessages.h"

namespace rs {

class TRastrumView;

// The view's private notices and window timers are the messages part's (rsviewmessages.h).

std::unique_ptr<IRSPlaybackHost> NewPlaybackHost(TRastrumView& View);
std::unique_ptr<IRSTransitionPlayerHost> NewTransitionHost(TRastrumView& View);
std::unique_ptr<IRSLayerTextHost> NewLayerTextHost(TRastrumView& View);
std::unique_ptr<IRSHandedWorkHost> NewHandedWorkHost(TRastrumView& View);

} // namespace rs
