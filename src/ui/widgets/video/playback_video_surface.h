#pragma once

// The video plane of the playback session as a host places it: black, with the session's one
// video view at the rectangle its aspect mode gives. The view is made once per playback state
// (its key) and moves between the hosts that show it (full player, mini players, the television
// overlay) without being made again, so its render context and pictures go along. Exactly one
// host holds it: the last one that asked for it while shown; when that one goes, the one before.
// Children of the host (the audio-only stage, the controls) stand over the picture.

#include "models/playback_preferences.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class PlaybackProvider;
class VideoPlane;
class VideoSurface;

class PlaybackVideoSurface : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_MOC_INCLUDE("ui/widgets/video/video_surface.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    // A VideoAspectMode that replaces the session's own; -1 for none.
    Q_PROPERTY(int aspectLock READ aspectLock WRITE setAspectLock NOTIFY layoutChanged)
    // The host crops the picture to its box (the thumbnails): the audio-only stage is compact.
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)
    // The host asks for the view; it holds it only while shown as well.
    Q_PROPERTY(bool hostsVideo READ hostsVideo WRITE setHostsVideo NOTIFY hostsVideoChanged)
    Q_PROPERTY(bool showingVideo READ showingVideo NOTIFY showingVideoChanged)
    Q_PROPERTY(QRectF videoRect READ videoRect NOTIFY layoutChanged)
    Q_PROPERTY(zelv::VideoSurface* videoItem READ videoItem NOTIFY showingVideoChanged)
    // What the audio-only stage shows.
    Q_PROPERTY(bool audioOnly READ audioOnly NOTIFY sessionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY sessionChanged)
    Q_PROPERTY(QString stageTitle READ stageTitle NOTIFY sessionChanged)
    Q_PROPERTY(QString stageSubtitle READ stageSubtitle NOTIFY sessionChanged)
    Q_PROPERTY(QString artUrl READ artUrl NOTIFY sessionChanged)

public:
    // The aspect modes a host can lock the picture to, as QML names them.
    enum AspectLock {
        NoLock = -1,
        LockFit = int(VideoAspectMode::fit),
        LockFill = int(VideoAspectMode::fill),
        LockZoom = int(VideoAspectMode::zoom),
        Lock16x9 = int(VideoAspectMode::ratio16x9),
        Lock4x3 = int(VideoAspectMode::ratio4x3),
    };
    Q_ENUM(AspectLock)

    explicit PlaybackVideoSurface(QQuickItem* parent = nullptr);
    ~PlaybackVideoSurface() override;

    // The session's one video view, made on the first call; it goes with the playback state.
    static VideoSurface* forSession(PlaybackProvider* playback);

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    int aspectLock() const { return m_aspectLock; }
    void setAspectLock(int mode);
    bool cover() const { return m_cover; }
    void setCover(bool cover);
    bool hostsVideo() const { return m_hostsVideo; }
    void setHostsVideo(bool hosts);
    bool showingVideo() const;
    QRectF videoRect() const { return m_videoRect; }
    VideoSurface* videoItem() const;

    VideoAspectMode aspectMode() const;
    bool audioOnly() const;
    bool loading() const;
    QString stageTitle() const;
    QString stageSubtitle() const;
    QString artUrl() const;

    // Shown, in a window and asking: the plane may come here.
    bool wantsPlane() const;

Q_SIGNALS:
    void playbackChanged();
    void layoutChanged();
    void coverChanged();
    void hostsVideoChanged();
    void showingVideoChanged();
    void sessionChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void releaseResources() override;

private:
    friend class VideoPlane;
    void onSessionChanged();
    void relayout();
    void wantChanged();
    VideoPlane* plane() const;

    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_sessionConnection;
    int m_aspectLock = -1;
    bool m_cover = false;
    bool m_hostsVideo = true;
    bool m_wanted = false;
    QRectF m_videoRect;
    VideoAspectMode m_lastMode = VideoAspectMode::fit;
    bool m_leavingScene = false;
};

} // namespace zelv
