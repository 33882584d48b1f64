#pragma once

// Switches to another stream of the same title from inside the player: a media server's
// transcoding quality (the pick also becomes the profile's default) and a film's editions, one
// per quality, reopened at the same relative place. Every such switch runs as a retune, which
// keeps the session loading while it runs. Holds nothing of its own: the session's fields are
// the state, so one can be made wherever the session is at hand.

#include "models/media_item.h"
#include "models/playback_preferences.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace zelv {

class PlaybackProvider;

class PlaybackQuality {
public:
    explicit PlaybackQuality(PlaybackProvider& playback) : m_playback(playback) {}

    // The session's item streams from a media server.
    bool canPickMediaServerQuality() const;
    std::optional<MediaServerStreamQuality> nextLowerMediaServerQuality() const;
    // Saves the quality as the profile's default, then reopens the item at it (where it stood).
    QCoro::Task<> reopenWithMediaServerQuality(MediaServerStreamQuality quality);
    QCoro::Task<> tryLowerMediaServerQuality();

    // One edition per quality, best first; none for an episode, a live channel, or a family of
    // a single quality.
    QList<MediaItem> editionQualitySiblings() const;
    // Opens the edition at the session's relative place (3 %–94 %), or at its own progress in
    // the first two seconds; the audio and subtitle picks carry over.
    QCoro::Task<> openEditionKeepingPosition(MediaItem edition);

    // The session counts as loading while the action runs; nested retunes are counted.
    QCoro::Task<> runQualityRetune(QCoro::Task<> action);

private:
    PlaybackProvider& m_playback;
};

} // namespace zelv
