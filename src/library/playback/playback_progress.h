#pragma once

// The position tick, progress recording and the end of on-demand playback.

#include <QObject>

namespace zelv {

class PlaybackProvider;

class PlaybackProgress final : public QObject {
    Q_OBJECT

public:
    explicit PlaybackProgress(PlaybackProvider& playback);

private:
    PlaybackProvider& m_playback;
};

} // namespace zelv
