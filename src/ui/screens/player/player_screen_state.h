#pragma once

// The full player of one item (route "/player"): on arrival it opens the item or adopts the
// playback that already plays it, claims the video plane, and leaves by docking a healthy
// playback into the mini player or stopping an unsettled one. Disposal without its own leave
// paths stops what it showed in full. It owns no playback state; it reads the PlaybackProvider.

#include "foundation/async/task_scope.h"
#include "models/media_item.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelv {

class PlaybackProvider;
class RouterPort;

// "/home" when leaving would stay on "/player" (it was the only page), else none.
std::optional<QString> playerLeaveHomeFallback(const QString& path);

class PlayerScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    Q_PROPERTY(bool opening READ opening NOTIFY changed)
    Q_PROPERTY(bool handedOff READ handedOff NOTIFY changed)
    // Docked elsewhere after arrival: the page shows nothing and leaves.
    Q_PROPERTY(bool showHandoff READ showHandoff NOTIFY changed)
    Q_PROPERTY(bool unsettled READ unsettled NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    // The engine's error as the card shows it: scrubbed of credentials.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The text means a DRM-protected stream: the card says so instead.
    Q_PROPERTY(bool errorIsDrm READ errorIsDrm NOTIFY changed)
    Q_PROPERTY(bool loadingShown READ loadingShown NOTIFY changed)
    Q_PROPERTY(QString loadingLabel READ loadingLabel NOTIFY changed)
    Q_PROPERTY(QString loadingArtwork READ loadingArtwork NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    // Picture-in-picture runs: the page shows the picture alone.
    Q_PROPERTY(bool inPip READ inPip NOTIFY changed)
    // ... as the desktop mini window, with its own controls.
    Q_PROPERTY(bool desktopMini READ desktopMini NOTIFY changed)

public:
    explicit PlayerScreenState(QObject* parent = nullptr);
    // Disposal: stops (or leaves docked) what this page showed, and releases the plane.
    ~PlayerScreenState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    // The router the leave paths use; the application's by default.
    void setRouter(RouterPort* router) { m_router = router; }
    // The item to play; the current route's item when none is given before start().
    void setItem(MediaItem item) { m_item = std::move(item); }
    const std::optional<MediaItem>& item() const { return m_item; }

    bool opening() const { return m_opening; }
    bool handedOff() const { return m_handedOff; }
    bool showHandoff() const;
    bool unsettled() const;
    bool hasError() const;
    QString errorText() const;
    bool errorIsDrm() const;
    bool loadingShown() const;
    QString loadingLabel() const;
    QString loadingArtwork() const;
    QString title() const;
    bool live() const;
    bool inPip() const;
    bool desktopMini() const;

    // The page exists: claims the plane now and runs the arrival on the next pass of the loop.
    Q_INVOKABLE void start();
    // The one back action of the page (Back, the controls' minimise, Escape while unsettled).
    Q_INVOKABLE void leavePlayer();
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void stopAndLeave();
    Q_INVOKABLE void retry();
    // Escape at the page: leaves only while playback is unsettled.
    Q_INVOKABLE bool escapePressed();
    // The docked hand-off, after a frame: leaves once the playback is docked and idle.
    Q_INVOKABLE void handOff();
    // The screen's orientation, after each change: without the desktop interface, turning to
    // landscape turns cinema mode on and back to portrait off (the first report only turns it on).
    Q_INVOKABLE void orientationReported(bool landscape);

    // The same work, awaitable.
    QCoro::Task<> arrive();
    QCoro::Task<> leave();
    QCoro::Task<> minimizeAndLeave();
    QCoro::Task<> stopThenLeave();

Q_SIGNALS:
    void playbackChanged();
    void changed();
    // A pop of the route from elsewhere (another element's back): the page's own Back rule
    // answers it, so a healthy playback docks instead of stopping.
    void backRequested();

private:
    RouterPort* router() const;
    void claimOnce();
    void leaveFullPlayerRoute();
    MediaItem shownItem() const;

    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_connection;
    RouterPort* m_router = nullptr;
    std::optional<MediaItem> m_item;
    bool m_started = false;
    bool m_opening = true;
    bool m_handedOff = false;
    bool m_surfaceClaimed = false;
    bool m_routeLeft = false;
    std::optional<bool> m_lastLandscape;
    TaskScope m_scope;
};

} // namespace zelv
