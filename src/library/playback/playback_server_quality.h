#pragma once

// Picking the transcoding quality of a media-server stream while it plays: offered for items of
// a media server, and carried out by reopening the item at that quality where it stood.

#include "models/playback_preferences.h"

#include <QCoro/QCoroTask>

namespace zelv {

class PlaybackProvider;

bool canPickMediaServerQuality(const PlaybackProvider& playback);
// Nothing without a media-server item; the same quality reopens nothing.
QCoro::Task<> reopenWithMediaServerQuality(PlaybackProvider& playback, MediaServerStreamQuality quality);

} // namespace zelv
