#pragma once

// The text of the slow-load quality prompt every control set shows: empty unless the session
// suggests a lower media-server quality and one exists.

#include <QString>

namespace zelv {

class PlaybackProvider;

QString slowLoadPromptText(const PlaybackProvider* playback);

} // namespace zelv
