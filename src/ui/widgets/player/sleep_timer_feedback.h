#pragma once

// Wraps a playing screen: once the sleep timer has paused playback, the fired mark is cleared
// after the frame and the messenger says so, once per firing (the mark is cleared also when no
// message can be shown).

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class PlaybackProvider;

class SleepTimerFeedback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)

public:
    using QObject::QObject;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);

Q_SIGNALS:
    void playbackChanged();

private:
    void check();
    void acknowledge();

    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_connection;
    bool m_queued = false;
};

} // namespace zelv
