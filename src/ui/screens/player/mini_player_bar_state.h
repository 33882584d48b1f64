#pragma once

// What the mini player bar shows of the docked playback: whether it shows at all, its labels,
// whether it hosts the session's picture, and its progress strip. The bar's values follow the
// session; the strip alone follows the position, so position ticks repaint only the strip.
// restore() is the one way back to the full player.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class RouterPort;

// The docked playback back in full view: the cast remote while casting; else the player takes
// the video surface and "/tv/watch" opens for live playback on the television, "/player" with
// the item otherwise. Nothing without a current item. The one way back from the mini player.
void pushMiniPlayerRestore(RouterPort& router, PlaybackProvider& playback, bool casting);
// The cast remote page: nothing while it shows; over the player it replaces it.
void pushCastRemote(RouterPort& router);

class MiniPlayerBarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY playbackChanged)
    // A current item outside picture-in-picture.
    Q_PROPERTY(bool present READ present NOTIFY barChanged)
    Q_PROPERTY(bool minimized READ minimized NOTIFY barChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY barChanged)
    Q_PROPERTY(bool hostsVideo READ hostsVideo NOTIFY barChanged)
    Q_PROPERTY(bool casting READ casting NOTIFY barChanged)
    Q_PROPERTY(bool live READ live NOTIFY barChanged)
    Q_PROPERTY(QString title READ title NOTIFY barChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY barChanged)
    Q_PROPERTY(QString artUrl READ artUrl NOTIFY barChanged)
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY barChanged)
    // The play/pause button's identity: built anew when the item, channel or state changes.
    Q_PROPERTY(QString playPauseKey READ playPauseKey NOTIFY barChanged)
    Q_PROPERTY(double stripFraction READ stripFraction NOTIFY stripChanged)
    Q_PROPERTY(bool stripBehindLive READ stripBehindLive NOTIFY stripChanged)

public:
    explicit MiniPlayerBarState(QObject* parent = nullptr);
    ~MiniPlayerBarState() override;

    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);
    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);

    bool present() const { return m_present; }
    bool minimized() const { return m_minimized; }
    bool playing() const { return m_playing; }
    bool hostsVideo() const { return m_hostsVideo; }
    // The playing item is on a receiver.
    bool casting() const;
    bool live() const { return m_live; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString artUrl() const { return m_artUrl; }
    QString logoUrl() const { return m_logoUrl; }
    QString playPauseKey() const { return m_playPauseKey; }
    double stripFraction() const { return m_fraction; }
    bool stripBehindLive() const { return m_behindLive; }

    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void stop();
    // Back to the full player (or the cast remote); nothing without a current item.
    Q_INVOKABLE void restore();

Q_SIGNALS:
    void playbackChanged();
    void barChanged();
    void stripChanged();

private:
    void refreshBar();
    void refreshStrip();

    QPointer<PlaybackProvider> m_playback;
    QPointer<LibraryProvider> m_library;
    QList<QMetaObject::Connection> m_connections;
    bool m_present = false;
    bool m_minimized = false;
    bool m_playing = false;
    bool m_hostsVideo = false;
    bool m_live = false;
    QString m_title, m_subtitle, m_artUrl, m_logoUrl, m_playPauseKey;
    double m_fraction = 0;
    bool m_behindLive = false;
    TaskScope m_scope;
};

} // namespace zelv
