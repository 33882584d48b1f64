#pragma once

// The stream statistics box of the full player: a reading of the engine once a second (the
// engine reports far more often; the box needs no more), shown as the snapshot's lines. Kept
// alive while hidden, so switching it on costs no rebuild of the page.

#include "models/stream_stats_snapshot.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <functional>
#include <memory>

namespace zelv {

class LoopTimer;
class PlaybackProvider;

// The engine's observed properties as one reading: "video-params", the selected video entry
// of "track-list", "audio-params", "audio-bitrate", "demuxer-cache-time" and "time-pos".
PlayerStreamState playerStreamStateFrom(const std::function<QVariant(const QString&)>& property);

class StreamStatsOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    // The window showing it: its changes wait for the frame the render thread is swapping.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    // The user's switch (kept on the device by the playback).
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)

public:
    static constexpr std::chrono::milliseconds kRefresh{1000};

    explicit StreamStatsOverlayState(QObject* parent = nullptr);
    ~StreamStatsOverlayState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    bool enabled() const;
    QStringList lines() const { return m_lines; }
    int refreshCount() const { return m_refreshes; }

    // A new reading now.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void playbackChanged();
    void windowChanged();
    void enabledChanged();
    void linesChanged();

private:
    QPointer<PlaybackProvider> m_playback;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_connection;
    bool m_enabled = false;
    QStringList m_lines;
    int m_refreshes = 0;
    std::unique_ptr<LoopTimer> m_ticker;
};

} // namespace zelv
