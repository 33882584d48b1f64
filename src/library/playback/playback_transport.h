#pragma once

// Transport controls and player preferences.

#include <QObject>

namespace zelv {

class PlaybackProvider;

class PlaybackTransport final : public QObject {
    Q_OBJECT

public:
    explicit PlaybackTransport(PlaybackProvider& playback);

private:
    PlaybackProvider& m_playback;
};

} // namespace zelv
