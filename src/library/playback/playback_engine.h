#pragma once

// The session's player engine: its creation and set-up, the media it opens, the commands it is sent and
// the events it reports.

#include <QObject>

namespace zelv {

class PlaybackProvider;

class PlaybackEngine final : public QObject {
    Q_OBJECT

public:
    explicit PlaybackEngine(PlaybackProvider& playback);

private:
    PlaybackProvider& m_playback;
};

} // namespace zelv
