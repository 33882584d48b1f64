/*
 * Decides which host item carries the session's video view and where the picture stands in it.
 * Each PlaybackVideoSurface works out from its visibility, window and flags whether it wants the
 * view, and wantChanged() passes only the changes on to the VideoPlane as want() or drop(). The
 * plane picks the newest host that still qualifies, moves the view under it and tells the old and
 * the new holder. Rectangles are computed by each host in relayout(), but only the holder applies
 * its own to the view.
 */
#include "ui/widgets/video/playback_video_surface.h"

#include "l10n/localization_scope.h"
#include "l10n/ui_copy_l10n.h"
#include "library/core/library_provider.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/playback/playback_audio_only.h"
#include "library/playback/playback_provider.h"
#include "ui/widgets/ui_localization.h"
#include "ui/widgets/video/video_aspect_layout.h"
#include "ui/widgets/video/video_surface.h"

#include <QQuickWindow>
#include <QSGSimpleRectNode>

namespace zelv {

using namespace Qt::StringLiterals;

// The session's view and the hosts that asked for it, newest last. A child of the playback
// state, so the view lives exactly as long as it.
class VideoPlane final : public QObject {
public:
    // The view belongs to the plane as a QObject, while its parent item changes with the host. It
    // therefore outlives the hosts, and stays hidden until reassign() gives it one.
    explicit VideoPlane(PlaybackProvider* playback) : QObject(playback) {
        m_view = new VideoSurface();
        m_view->setParent(this);
        m_view->setVisible(false);
        m_view->setPlayback(playback);
    }

    VideoSurface* view() const { return m_view; }
    PlaybackVideoSurface* owner() const { return m_owner; }

    // Asking again moves a host to the end, so the newest request wins: with hosts A, B a further
    // want(A) gives B, A. Entries whose host is gone have turned null and are swept out here.
    void want(PlaybackVideoSurface* host) {
        m_hosts.removeAll(host);
        m_hosts.removeAll(nullptr);
        m_hosts.append(host);
        reassign();
    }

    void drop(PlaybackVideoSurface* host) {
        m_hosts.removeAll(host);
        m_hosts.removeAll(nullptr);
        reassign();
    }

    // Walks from the newest host back and skips those that do not qualify now, without removing
    // them: with A, B, C and C hidden, B gets the view.
    void reassign() {
        PlaybackVideoSurface* next = nullptr;
        for (auto it = m_hosts.crbegin(); it != m_hosts.crend(); ++it)
            if (*it && (*it)->wantsPlane()) {
                next = *it;
                break;
            }
        if (next == m_owner) return;
        QPointer<PlaybackVideoSurface> previous = m_owner;
        // Set before relayout() and the signals, because showingVideo() compares against it: with
        // the old owner still in place, next->relayout() would leave the view at its former size.
        m_owner = next;
        if (next) {
            // Moved, never remade: the render node goes along within the window.
            // Below the host's other children (the stage, the controls), above its black fill.
            m_view->setParentItem(next);
            // A newly parented item comes last among the children and would paint over its
            // siblings, so it goes before the first one. As the only child it needs no move.
            const QList<QQuickItem*> children = next->childItems();
            if (children.size() > 1 && children.first() != m_view) m_view->stackBefore(children.first());
            m_view->setVisible(true);
            m_view->setKeepAwake(true);
            next->relayout();
        } else {
            // Parked hidden in the same window: leaving the scene would end its render context,
            // and the engine draws only into the first one.
            m_view->setKeepAwake(false);
            m_view->setVisible(false);
            // Not while the window itself goes: its root has left it already.
            QQuickWindow* window = previous ? previous->window() : nullptr;
            QQuickItem* root = window ? window->contentItem() : nullptr;
            if (root && root->window() == window) m_view->setParentItem(root);
        }
        if (previous) Q_EMIT previous->showingVideoChanged();
        if (next) Q_EMIT next->showingVideoChanged();
    }

private:
    VideoSurface* m_view = nullptr;
    QList<QPointer<PlaybackVideoSurface>> m_hosts;
    QPointer<PlaybackVideoSurface> m_owner;
};

namespace {

VideoPlane* findPlane(PlaybackProvider* playback) {
    return playback ? playback->findChild<VideoPlane*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

VideoPlane* ensurePlane(PlaybackProvider* playback) {
    if (!playback) return nullptr;
    if (VideoPlane* plane = findPlane(playback)) return plane;
    return new VideoPlane(playback);
}

std::optional<MediaItem> stageItem(const PlaybackProvider* playback) {
    if (!playback) return std::nullopt;
    if (playback->item()) return playback->item();
    return playback->liveChannel();
}

} // namespace

PlaybackVideoSurface::PlaybackVideoSurface(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setClip(true);
}

// Gives the view up while the host still is a complete item with its children. Left to
// ~QQuickItem, the view would lose its parent item and drop out of the scene.
PlaybackVideoSurface::~PlaybackVideoSurface() {
    if (VideoPlane* p = plane()) p->drop(this);
}

VideoSurface* PlaybackVideoSurface::forSession(PlaybackProvider* playback) {
    VideoPlane* p = ensurePlane(playback);
    return p ? p->view() : nullptr;
}

VideoPlane* PlaybackVideoSurface::plane() const {
    return findPlane(m_playback);
}

void PlaybackVideoSurface::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    // Must come before m_playback changes, as plane() looks through that pointer and would
    // afterwards ask the new session.
    if (VideoPlane* p = plane()) p->drop(this);
    // Cleared so that wantChanged() below sees a change and asks in the new session, even for a
    // host that was shown all along.
    m_wanted = false;
    disconnect(m_sessionConnection);
    m_playback = playback;
    if (playback)
        m_sessionConnection = connect(playback, &PlaybackProvider::sessionChanged, this,
                                      &PlaybackVideoSurface::onSessionChanged);
    Q_EMIT playbackChanged();
    Q_EMIT sessionChanged();
    wantChanged();
    relayout();
}

void PlaybackVideoSurface::setAspectLock(int mode) {
    if (mode < -1 || mode > int(VideoAspectMode::ratio4x3)) mode = -1;
    if (mode == m_aspectLock) return;
    m_aspectLock = mode;
    relayout();
}

void PlaybackVideoSurface::setCover(bool cover) {
    if (cover == m_cover) return;
    m_cover = cover;
    Q_EMIT coverChanged();
}

void PlaybackVideoSurface::setHostsVideo(bool hosts) {
    if (hosts == m_hostsVideo) return;
    m_hostsVideo = hosts;
    Q_EMIT hostsVideoChanged();
    wantChanged();
}

bool PlaybackVideoSurface::wantsPlane() const {
    return m_playback && m_hostsVideo && isVisible() && window() && !m_leavingScene;
}

bool PlaybackVideoSurface::showingVideo() const {
    VideoPlane* p = plane();
    return p && p->owner() == this;
}

VideoSurface* PlaybackVideoSurface::videoItem() const {
    return showingVideo() ? plane()->view() : nullptr;
}

void PlaybackVideoSurface::wantChanged() {
    const bool wanted = wantsPlane();
    // Repeated calls with the same answer stop here. Otherwise a visibility or scene event could
    // send want() again and move this host ahead of newer ones.
    if (wanted == m_wanted) return;
    m_wanted = wanted;
    if (wanted)
        ensurePlane(m_playback)->want(this);
    else if (VideoPlane* p = plane())
        p->drop(this);
}

VideoAspectMode PlaybackVideoSurface::aspectMode() const {
    if (m_aspectLock >= 0) return static_cast<VideoAspectMode>(m_aspectLock);
    return m_playback ? m_playback->state().videoAspectMode : VideoAspectMode::fit;
}

bool PlaybackVideoSurface::audioOnly() const {
    return m_playback && m_playback->hasCurrentItem() && isAudioOnly(*m_playback);
}

bool PlaybackVideoSurface::loading() const {
    // A compact stage never shows the loading state.
    return !m_cover && m_playback && m_playback->isLoading() && !m_playback->error();
}

QString PlaybackVideoSurface::stageTitle() const {
    const auto item = stageItem(m_playback);
    if (!item) return {};
    if ((item->kind() == MediaKind::live || item->kind() == MediaKind::catchup) && m_playback->library())
        return m_playback->library()->epg().catchup().liveOrCatchupDisplayTitle(*item);
    return item->title();
}

// Falls back step by step: the localized subtitle, the stored text if the localizer gives nothing,
// the trimmed group, and last the radio label.
QString PlaybackVideoSurface::stageSubtitle() const {
    const auto item = stageItem(m_playback);
    if (!item) return {};
    const QString subtitle = item->subtitle().value_or(QString()).trimmed();
    if (!subtitle.isEmpty())
        return localizePersistedSubtitle(uiLocalization().catalogue(), subtitle).value_or(subtitle).trimmed();
    const QString group = item->group().value_or(QString()).trimmed();
    if (!group.isEmpty()) return group;
    return uiLocalization().message(u"radio"_s);
}

QString PlaybackVideoSurface::artUrl() const {
    const auto item = stageItem(m_playback);
    if (!item) return {};
    return item->artUrl().value_or(QString()).trimmed();
}

void PlaybackVideoSurface::onSessionChanged() {
    Q_EMIT sessionChanged();
    relayout();
}

void PlaybackVideoSurface::relayout() {
    int frameWidth = 0, frameHeight = 0;
    if (m_playback) {
        if (audioOnly()) {
            // Sound alone has no frame to measure: 1 by 1 yields a ratio of 1.0, while the 0 by 0
            // left without a session ends up as 16:9.
            frameWidth = frameHeight = 1;
        } else {
            frameWidth = m_playback->videoFrameWidth();
            frameHeight = m_playback->videoFrameHeight();
        }
    }
    const VideoAspectMode mode = aspectMode();
    const QRectF rect = VideoAspectLayout::destinationRect(mode, size(), frameWidth, frameHeight);
    if (rect != m_videoRect) {
        m_videoRect = rect;
        Q_EMIT layoutChanged();
    } else if (mode != m_lastMode) {
        Q_EMIT layoutChanged();
    }
    m_lastMode = mode;
    // The rectangle is in this host's coordinates, which fit the view only while it is a child
    // here; a host without the view must not touch it.
    if (showingVideo()) {
        VideoSurface* view = plane()->view();
        view->setPosition(rect.topLeft());
        view->setSize(rect.size());
    }
}

void PlaybackVideoSurface::releaseResources() {
    // Called while this host still is in its window, before its children leave it: the view
    // moves on first.
    m_leavingScene = true;
    // wantsPlane() is false from here until the scene change although window() is still set, so
    // the plane passes the view on now.
    wantChanged();
    QQuickItem::releaseResources();
}

void PlaybackVideoSurface::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        relayout();
        update();
    }
}

void PlaybackVideoSurface::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // The flag only bridges the time from releaseResources() to the scene change; kept longer, a
    // host put into another window could never ask again.
    if (change == ItemSceneChange) m_leavingScene = false;
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) wantChanged();
}

// The scene graph owns the node and hands it back on later calls, so it is made once and then only
// resized. The cast holds because the node comes from here alone.
QSGNode* PlaybackVideoSurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGSimpleRectNode*>(old);
    if (!node) node = new QSGSimpleRectNode(boundingRect(), Qt::black);
    node->setRect(boundingRect());
    return node;
}

} // namespace zelv
