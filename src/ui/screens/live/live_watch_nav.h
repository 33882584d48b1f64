#pragma once

// The one way a screen starts watching a live channel: the copy to play is settled (the
// quality prompt), then the television shell opens it and shows the live overlay at
// "/tv/watch"; everywhere else "/player" is pushed with it. A screen that went away during the
// prompt gets nothing.

#include "foundation/async/liveness.h"
#include "models/media_item.h"
#include "ui/widgets/live_quality_prompt.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class RouterPort;

// What a navigation takes from the view it starts in.
struct MediaNavContext {
    QPointer<LibraryProvider> library{};
    QPointer<PlaybackProvider> playback{};
    RouterPort* router = nullptr;
    // The calling view; empty: it is gone.
    LivenessToken view{};
    // Asks which copy of a channel to play in the "ask" quality mode; none: the window's dialog
    // (LiveQualityPrompt::current()).
    LiveQualityPrompt* qualityPrompt = nullptr;
};

// Completes once the navigation is issued (on the television shell after the open). Errors of
// the prompt, the resolution or the open reach the caller, and nothing navigates then.
QCoro::Task<> openLivePlayback(MediaNavContext ctx, MediaItem item);

} // namespace zelv
